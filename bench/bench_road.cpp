// Times the document road from the database row to the first drawn page (drawn by the drawing
// process, its time included), against the floor of the same work without stamp, protection,
// audit row or drawing process, with the best code there is: read the same row, open the plain
// PDF from memory, draw its first page with poppler in this process and paint it. Scan-like
// documents of 1, 20 and 100 pages (each page a full-page picture), stored as blobs. Prints the
// figures, their ratio, and the peak memory of the road (one opening, to its drawn first page and
// its written protected copy, in a process of its own) and of its drawing process.
//
// Needs a MariaDB server: KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD, else the tests'
// KELVO_TEST_DB_ ones. Run it with `scripts/db start DIR PORT` and those variables set.
// Usage: bench_road [runs per size]
#include "benchserver.h"
#include "data/datamodule.h"
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "scanlike.h"
#include "viewer/documentroad.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>

#include <poppler-qt6.h>

#include <algorithm>
#include <cstdio>

using namespace kelvo;

namespace {

// The process's peak resident memory since the last reset, in kilobytes.
long peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Paints the viewer as the screen would and waits until the pages in view are drawn.
void drawShownPages(PdfViewer& viewer) {
    viewer.viewport()->grab();
    while (viewer.isDrawing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    viewer.viewport()->grab();
}

// The floor's drawing, as the program drew before it had a drawing process: poppler in this
// process opening the bytes from memory (a copy when small, else read in place) and measuring
// every page, the first page drawn on a worker thread at the viewer's resolution and handed back
// to this thread, then painted where the viewer would paint it.
void drawFirstPageHere(const QByteArray& bytes, PdfViewer& viewer) {
    QBuffer device;
    std::unique_ptr<Poppler::Document> doc;
    if (bytes.size() <= 2 * 1024 * 1024) {
        doc = Poppler::Document::loadFromData(bytes);
    } else {
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        doc = Poppler::Document::load(&device);
    }
    if (!doc || doc->isLocked()) {
        std::fprintf(stderr, "poppler cannot open the floor's document\n");
        std::exit(1);
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    QVector<QSizeF> sizes;
    for (int i = 0; i < doc->numPages(); ++i)
        sizes << doc->page(i)->pageSizeF();
    viewer.viewport()->grab();
    const double dpi = viewer.logicalDpiY() > 0 ? viewer.logicalDpiY() : 96;
    QImage page;
    bool drawn = false;
    QThreadPool::globalInstance()->start([&] {
        QImage image = doc->page(0)->renderToImage(dpi, dpi);
        QMetaObject::invokeMethod(
            qApp,
            [&, image] {
                page = image;
                drawn = true;
            },
            Qt::QueuedConnection);
    });
    while (!drawn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QImage screen(viewer.viewport()->size(), QImage::Format_RGB32);
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    painter.drawImage(QRect(QPoint(8, 8), sizes.value(0).toSize() * dpi / 72), page);
}

void exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--one-opening DATABASE PAGES": one opening of the road in a process of its own, which
    // prints its peak memory in kilobytes; the road's own peak, nothing of the floor's in it.
    const bool oneOpening = argc > 3 && qstrcmp(argv[1], "--one-opening") == 0;
    const int runs = !oneOpening && argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    bench::Server server;
    try {
        server = bench::serverFromEnv();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const QString dbName = oneOpening
                               ? QString::fromLocal8Bit(argv[2])
                               : QStringLiteral("kelvo_bench_%1").arg(QCoreApplication::applicationPid());

    if (!oneOpening) {
        QSqlDatabase admin =
            QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_admin"));
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        admin.setPassword(server.password);
        if (!admin.open()) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(admin.lastError().text()));
            return 1;
        }
        exec(admin, QStringLiteral("create database %1 character set utf8mb4").arg(dbName));
        exec(admin, QStringLiteral("use %1").arg(dbName));
        exec(admin, QStringLiteral("create table tb_opd_doctype (doctype_id int primary key, DocTypeName "
                                   "varchar(255), doctype varchar(200))"));
        exec(admin, QStringLiteral("insert into tb_opd_doctype values (1, 'EKG', 'EKG')"));
        exec(admin,
             QStringLiteral("create table tb_opd_detail (id int auto_increment primary key, vn varchar(20), "
                            "hn varchar(9), doctype_id int, imagescan longblob, key (vn, doctype_id))"));
        exec(admin, QStringLiteral("create table tb_opd_logfile (id int auto_increment primary key, username "
                                   "varchar(255), logtype char(1), program varchar(50), actions varchar(50), "
                                   "details varchar(500), ldate datetime, ipaddr varchar(50))"));
        exec(admin, QStringLiteral("set global max_allowed_packet = 268435456"));
        admin.close(); // the larger packet counts for new sessions
        admin.setDatabaseName(dbName);
        admin.open();
    }

    TDataModule1 dm;
    dm.Conn_PDF->Server = server.host;
    dm.Conn_PDF->Port = server.port;
    dm.Conn_PDF->Username = server.user;
    dm.Conn_PDF->Password = server.password;
    dm.Conn_PDF->Database = dbName;
    dm.Conn_PDF->setConnected(true);
    dm.hosxp_ipaddress = QStringLiteral("192.168.10.25");
    dm.hosxp_username = QStringLiteral("HOSxP bench");

    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    writeNoScanPlaceholder(road::kNoScanFile);

    PdfDocument shown, workDoc;
    DocumentRoad theRoad(&dm, &shown, &workDoc);
    PdfViewer viewer;
    viewer.resize(1000, 800);
    viewer.show();
    QLineEdit start, end;

    if (oneOpening) {
        theRoad.Load_PDF(&viewer, &start, &end, QStringLiteral("1"), QStringLiteral("tb_opd_detail"),
                         QStringLiteral("bench%1").arg(atoi(argv[3])), QStringLiteral("000000001"));
        drawShownPages(viewer);
        theRoad.finishSave();
        std::printf("%ld %ld\n", peakKilobytes(), DrawingProcess::instance().peakKilobytes());
        QDir::setCurrent(previous);
        return 0;
    }

    std::printf("%-6s %9s %12s %12s %7s %12s %12s\n", "pages", "blob MB", "floor ms", "road ms", "ratio",
                "peak MB", "drawing MB");
    for (const int pages : {1, 20, 100}) {
        const QByteArray pdf = bench::scanLikePdf(pages, 150);
        const QString vn = QStringLiteral("bench%1").arg(pages);
        {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_admin")));
            q.prepare(QStringLiteral("insert into tb_opd_detail (vn, hn, doctype_id, imagescan) values (?, "
                                     "'000000001', 1, ?)"));
            q.addBindValue(vn);
            q.addBindValue(pdf);
            if (!q.exec()) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        }
        QVector<double> floor, roadTimes;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            // The floor: the same row read, the plain document opened, its first page drawn.
            viewer.reset();
            shown.reset();
            t.start();
            dm.QryPDFOPD->setSql(opdDocumentSql(QStringLiteral("tb_opd_detail")));
            dm.QryPDFOPD->setParam(QStringLiteral("vn"), vn);
            dm.QryPDFOPD->setParam(QStringLiteral("doctype"), QStringLiteral("1"));
            dm.QryPDFOPD->setParam(QStringLiteral("hn"), QStringLiteral("000000001"));
            const QByteArray plain = *readStoredScan(dm.QryPDFOPD);
            shown.loadFromData(plain, QStringLiteral("plain.pdf"));
            drawFirstPageHere(plain, viewer);
            floor << t.nsecsElapsed() / 1e6;
            shown.reset();
            dm.QryPDFOPD->close();

            // The road, to the same drawn first page.
            t.restart();
            theRoad.Load_PDF(&viewer, &start, &end, QStringLiteral("1"), QStringLiteral("tb_opd_detail"), vn,
                             QStringLiteral("000000001"));
            drawShownPages(viewer);
            roadTimes << t.nsecsElapsed() / 1e6;
            theRoad.finishSave();
            if (end.text() != QString::number(pages)) {
                std::fprintf(stderr, "the road showed %s pages of %d\n", qPrintable(end.text()), pages);
                return 1;
            }
            viewer.reset();
            shown.reset();
            dm.QryPDFOPD->close();
        }
        QProcess alone;
        alone.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one-opening"), dbName, QString::number(pages)});
        alone.waitForFinished(-1);
        const QList<QByteArray> peaks = alone.readAllStandardOutput().trimmed().split(' ');
        const long peak = peaks.value(0).toLong(), drawingPeak = peaks.value(1).toLong();
        const double f = bench::median(floor), r = bench::median(roadTimes);
        std::printf("%-6d %9.1f %12.1f %12.1f %7.2f %12.1f %12.1f\n", pages, pdf.size() / 1e6, f, r, r / f,
                    peak / 1024.0, drawingPeak / 1024.0);
        std::fflush(stdout);
    }

    QDir::setCurrent(previous);
    exec(QSqlDatabase::database(QStringLiteral("bench_admin")),
         QStringLiteral("drop database %1").arg(dbName));
    return 0;
}
