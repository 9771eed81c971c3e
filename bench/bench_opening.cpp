// Times the program's opening as a user meets it, on the demo hospital under a real X server: the
// program's start to the launcher figure painted, a double-click on the figure to the record
// window painted on its start sheet, and a double-click to the first page of a 20-page scan
// painted on the OPD scan sheet; with the launcher's memory while it waits. Prints figures only.
//
// Each opening runs in a fresh process of this program (started by itself with --child), which
// builds the program's windows as main() does and double-clicks the figure with a mouse event.
// "Painted" is the moment the event loop comes back after the window's (or the page's) first
// drawing.
//
// Usage: xvfb-run -a -s '-screen 0 1280x800x24' bench_opening [--runs N]
// Server: KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD, else KELVO_TEST_DB_HOST/PORT/USER/PASSWORD. The
// demo databases kelvo_open_his / kelvo_open_pdf are made again at every run.
#include "benchserver.h"
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inifile.h"
#include "platform/widgets/application.h"
#include "platform/widgets/pdfviewer.h"
#include "scanlike.h"
#include "viewer/mainform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::bench;

namespace {

const QString kHis = QStringLiteral("kelvo_open_his");
const QString kPdf = QStringLiteral("kelvo_open_pdf");
const QString kLockedVn = QStringLiteral("691125091012"); // the demo lock's visit

void runClient(const Server& s, const QString& db, const QByteArray& script) {
    QProcess p;
    p.start(QStringLiteral("mariadb"), clientArgs(s, db));
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error(("mariadb client failed: " + p.readAllStandardError()).toStdString());
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return f.readAll();
}

// The demo hospital, this computer logged in with the demo lock, and a 20-page scan as every stored
// scan of the locked visit (the document that the OPD scan sheet opens first).
void prepare(const Server& s, const QString& work) {
    const QString root = sourceRoot();
    runClient(
        s, QString(),
        QStringLiteral("drop database if exists %1; drop database if exists %2; "
                       "create database %1 character set utf8mb4; create database %2 character set utf8mb4;")
            .arg(kHis, kPdf)
            .toUtf8());
    runClient(s, kHis, fileBytes(root + QStringLiteral("/tests/fixtures/hosxp.sql")));
    runClient(s, kHis, fileBytes(root + QStringLiteral("/scripts/demo-hosxp.sql")));
    runClient(s, kHis,
              fileBytes(root + QStringLiteral("/scripts/demo-login.sql"))
                  .replace("@COMPUTER@", localComputerName().toUtf8()));
    runClient(s, kPdf, fileBytes(root + QStringLiteral("/tests/fixtures/scan.sql")));
    runClient(s, kPdf, fileBytes(root + QStringLiteral("/scripts/demo-scan.sql")));

    QProcess setup;
    setup.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    setup.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kelvo_demo_setup")),
                {QStringLiteral("--host"), s.host, QStringLiteral("--port"), QString::number(s.port),
                 QStringLiteral("--user"), s.user, QStringLiteral("--password"), s.password,
                 QStringLiteral("--his-db"), kHis, QStringLiteral("--pdf-db"), kPdf, QStringLiteral("--ini"),
                 QDir(work).filePath(QStringLiteral("QRVNotify.ini")), QStringLiteral("--work"), work});
    if (!setup.waitForFinished(-1) || setup.exitCode() != 0)
        throw std::runtime_error("kelvo_demo_setup failed");

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_open"));
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(kPdf);
    if (!db.open())
        throw std::runtime_error(("cannot connect: " + db.lastError().text()).toStdString());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update tb_opd_detail_2 set imagescan = ? where vn = ?"));
    q.addBindValue(bench::scanLikePdf(20, 150));
    q.addBindValue(kLockedVn);
    if (!q.exec() || q.numRowsAffected() < 1)
        throw std::runtime_error(("cannot store the 20-page scan: " + q.lastError().text()).toStdString());
}

void setStartSheet(const QString& ini, const QString& number) {
    IniFile file(ini);
    file.writeString("Option", "StartTab", number.toLatin1());
    file.save();
}

// Milliseconds since this process started (the kernel's start time of the process).
double sinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name in brackets; the start time is field 22.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Calls back once the event loop comes back after the first paint of a widget.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> done) : done_(std::move(done)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && done_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [f = std::exchange(done_, nullptr)] { f(); });
        }
        return false;
    }

private:
    std::function<void()> done_;
};

// Whether the viewer shows a drawn page: dark text pixels in the upper part of the first page.
bool pageDrawn(PdfViewer* viewer) {
    const QRect page = viewer->pageRect(1).intersected(viewer->viewport()->rect());
    if (page.width() < 20 || page.height() < 40)
        return false;
    const QRect strip(page.left(), page.top() + page.height() / 20, page.width(), page.height() / 8);
    const QImage img = viewer->viewport()->grab(strip).toImage();
    for (int y = 0; y < img.height(); y += 2) {
        for (int x = 0; x < img.width(); x += 2) {
            if (qGray(img.pixel(x, y)) < 90)
                return true;
        }
    }
    return false;
}

// One opening in this process; prints "figure_ms window_ms page_ms idle_mb".
int child(const QString& ini, bool waitForPage) {
    installWidgetDialogs();
    int boxes = 0;
    dialogs::setHandler([&boxes](const dialogs::Request& r) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return dialogs::Answer{};
    });
    NotifyForm = new TNotifyForm();
    DataModule1 = new TDataModule1(qApp);
    DataModule1->settingsPath = ini;
    double figure = -1, window = -1, page = -1, idle = -1;
    QElapsedTimer clock;

    auto finish = [&] {
        std::printf("%.1f %.1f %.1f %.1f\n", figure, window, page, idle);
        std::fflush(stdout);
        QCoreApplication::exit(boxes == 0 ? 0 : 2);
    };
    auto doubleClick = [&] {
        const QPoint at(NotifyForm->width() / 2, NotifyForm->height() / 2);
        QMouseEvent press(QEvent::MouseButtonDblClick, at, NotifyForm->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        clock.start();
        QCoreApplication::sendEvent(NotifyForm, &press);
        if (!TNotifyForm::FormExists(MainForm)) {
            std::fprintf(stderr, "the record window did not open\n");
            QCoreApplication::exit(1);
            return;
        }
        QWidget* shown = MainForm->cxPageControl1->currentWidget();
        new PaintWatch(shown, [&] {
            window = clock.nsecsElapsed() / 1e6;
            if (!waitForPage) {
                finish();
                return;
            }
            PdfViewer* viewer = nullptr;
            for (PdfViewer* v : MainForm->findChildren<PdfViewer*>()) {
                if (v->isVisible())
                    viewer = v;
            }
            if (!viewer) {
                std::fprintf(stderr, "no document viewer on the start sheet\n");
                QCoreApplication::exit(1);
                return;
            }
            auto* poll = new QTimer(MainForm);
            poll->setInterval(2);
            QObject::connect(poll, &QTimer::timeout, [&, poll, viewer] {
                if (!pageDrawn(viewer)) {
                    if (clock.elapsed() > 20000) {
                        std::fprintf(stderr, "the first page was never drawn\n");
                        QCoreApplication::exit(1);
                    }
                    return;
                }
                page = clock.nsecsElapsed() / 1e6;
                poll->stop();
                finish();
            });
            poll->start();
        });
    };
    new PaintWatch(NotifyForm, [&] {
        figure = sinceProcessStart();
        // The launcher waiting for its double-click, as it does most of the day.
        QTimer::singleShot(500, [&] {
            idle = residentMb();
            doubleClick();
        });
    });
    NotifyForm->show();
    const int rc = Application::exec();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Kelvo"));
    const QStringList args = QCoreApplication::arguments();
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    if (childAt > 0 && childAt + 2 < args.size()) {
        QDir::setCurrent(args[childAt + 1]);
        return child(QDir(args[childAt + 1]).filePath(QStringLiteral("QRVNotify.ini")),
                     args[childAt + 2] == QStringLiteral("page"));
    }
    const int runsAt = int(args.indexOf(QStringLiteral("--runs")));
    const int runs = runsAt > 0 && runsAt + 1 < args.size() ? args[runsAt + 1].toInt() : 9;
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        std::fprintf(stderr, "bench_opening: not on an X server (%s); figures are not what a user sees\n",
                     qPrintable(QGuiApplication::platformName()));
    try {
        const Server s = serverFromEnv();
        QTemporaryDir work;
        prepare(s, work.path());
        const QString ini = QDir(work.path()).filePath(QStringLiteral("QRVNotify.ini"));

        QProcess client;
        client.start(QStringLiteral("bash"), {sourceRoot() + QStringLiteral("/scripts/hosxp-standin")});
        client.waitForStarted();
        QThread::msleep(200);

        QVector<double> figure, window, page, pageWindow, idle;
        auto run = [&](const char* mode) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), work.path(), QString::fromLatin1(mode)});
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                throw std::runtime_error(std::string("an opening failed (") + mode + ")");
            return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
        };
        setStartSheet(ini, QStringLiteral("1"));
        run("window"); // warm up the server's and the file system's caches
        for (int i = 0; i < runs; ++i) {
            const QStringList f = run("window");
            figure << f.value(0).toDouble();
            window << f.value(1).toDouble();
            idle << f.value(3).toDouble();
        }
        setStartSheet(ini, QStringLiteral("10"));
        run("page");
        for (int i = 0; i < runs; ++i) {
            const QStringList f = run("page");
            pageWindow << f.value(1).toDouble();
            page << f.value(2).toDouble();
        }
        client.kill();
        client.waitForFinished();

        auto range = [](const QVector<double>& v) {
            return QStringLiteral("%1-%2")
                .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0)
                .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
        };
        std::printf("\nOpening the program on the demo hospital (%s), medians of %d runs\n",
                    qPrintable(QGuiApplication::platformName()), runs);
        std::printf("%-62s %8s %12s\n", "", "median", "range");
        std::printf("%-62s %8.0f %12s\n", "start to launcher figure painted (ms)", median(figure),
                    qPrintable(range(figure)));
        std::printf("%-62s %8.0f %12s\n", "double-click to record window painted, start sheet 1 (ms)",
                    median(window), qPrintable(range(window)));
        std::printf("%-62s %8.0f %12s\n", "double-click to record window painted, start sheet 10 (ms)",
                    median(pageWindow), qPrintable(range(pageWindow)));
        std::printf("%-62s %8.0f %12s\n", "double-click to first page of a 20-page scan painted (ms)",
                    median(page), qPrintable(range(page)));
        std::printf("%-62s %8.1f %12s\n", "launcher idle, resident memory (MB)", median(idle),
                    qPrintable(range(idle)));
        QSqlDatabase::removeDatabase(QStringLiteral("bench_open"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_opening: %s\n", e.what());
        return 1;
    }
    return 0;
}
