// Pages drawn by the drawing process, on hostile documents as an attacker would store them: a
// drawing that takes all memory or never ends costs a drawing process, never the program; the
// page shows the notice, and the next document draws. A page far larger than the screen is drawn
// in the tiles in view, once.
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The viewer as on screen once the pages in view are drawn or given up; a minute at most.
QImage grabDrawn(PdfViewer& viewer) {
    viewer.viewport()->grab();
    for (int i = 0; i < 6000 && viewer.isDrawing(); ++i)
        QTest::qWait(10);
    return viewer.viewport()->grab().toImage();
}

// How many pixels of the page's part in view are of the colour.
int pixelsOf(const QImage& shown, const QRect& page, QColor colour) {
    int count = 0;
    const QRect seen = page & shown.rect();
    for (int y = seen.top(); y <= seen.bottom(); y += 3) {
        for (int x = seen.left(); x <= seen.right(); x += 3)
            count += shown.pixelColor(x, y) == colour;
    }
    return count;
}

// What a /proc descriptor link names ("pipe:[1234]", a path), as the kernel writes it.
QByteArray linkTarget(const QString& link) {
    char target[256];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return n > 0 ? QByteArray(target, int(n)) : QByteArray();
}

// Whether the page shows the given-up notice: its dark red text.
bool showsNotice(const QImage& shown, const QRect& page) {
    const QRect seen = page & shown.rect();
    for (int y = seen.top(); y <= seen.bottom(); ++y) {
        for (int x = seen.left(); x <= seen.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() > 80 && c.red() > c.green() + 60 && c.red() > c.blue() + 60)
                return true;
        }
    }
    return false;
}

class DrawingProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeSamplePdf(dir.filePath(QStringLiteral("five.pdf")), 5);
        viewer.resize(600, 500);
        viewer.show();
        viewer.setDocument(&doc);
        viewer.setActive(true);
    }

    // An ordinary document after the hostile ones: its first page is drawn, with its text.
    void expectOrdinaryDocumentDraws() {
        doc.loadFromFile(dir.filePath(QStringLiteral("five.pdf")));
        viewer.setActive(true);
        const QImage shown = grabDrawn(viewer);
        EXPECT_TRUE(viewer.givenUpPages().isEmpty());
        const QRect page = viewer.pageRect(1);
        EXPECT_EQ(shown.pixelColor(page.left() + 5, page.top() + 5), QColor(Qt::white));
        EXPECT_GT(pixelsOf(shown, page, QColor(Qt::black)), 10) << "the page's text is drawn";
    }

    QTemporaryDir dir;
    PdfDocument doc;
    PdfViewer viewer;
};

} // namespace

TEST_F(DrawingProcessTest, TheDrawingProcessRunsUnderItsLimitsInAGroupOfItsOwn) {
    expectOrdinaryDocumentDraws();
    const qint64 pid = DrawingProcess::instance().processId();
    ASSERT_GT(pid, 0);
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(limits.readAll()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Max address space 1073741824 1073741824 bytes")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Max file size 0 0 bytes"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Max cpu time")) &&
                !text.contains(QStringLiteral("Max cpu time unlimited")));
    EXPECT_EQ(::getpgid(pid_t(pid)), pid_t(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    EXPECT_TRUE(status.readAll().contains("Seccomp:\t2")) << "a system call filter is in force";
}

// A drawing process started while the program holds a descriptor that is not close-on-exec (as
// a database client library's socket may be) does not get it.
TEST_F(DrawingProcessTest, TheDrawingProcessGetsNoneOfTheProgramsOpenFiles) {
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const QByteArray heldPipe = linkTarget(QStringLiteral("/proc/self/fd/%1").arg(held[0]));
    ASSERT_TRUE(heldPipe.startsWith("pipe:"));
    const qint64 first = DrawingProcess::instance().processId();
    ASSERT_GT(first, 0);
    ::kill(pid_t(first), SIGKILL);
    doc.loadFromFile(dir.filePath(QStringLiteral("five.pdf")));
    viewer.setActive(true);
    grabDrawn(viewer); // finds the process gone and starts a fresh one
    expectOrdinaryDocumentDraws();
    const qint64 pid = DrawingProcess::instance().processId();
    ASSERT_GT(pid, 0);
    ASSERT_NE(pid, first);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_FALSE(entries.isEmpty());
    for (const QString& fd : entries)
        EXPECT_NE(linkTarget(fds.filePath(fd)), heldPipe) << "descriptor " << fd.toStdString();
    ::close(held[0]);
    ::close(held[1]);
}

TEST_F(DrawingProcessTest, DrawingsThatTakeAllMemoryEndOnlyTheDrawingProcess) {
    const struct {
        const char* name;
        HostilePdf kind;
    } cases[] = {
        {"a path of 200,000 segments", HostilePdf::LongPath},
        {"10 million nested saves", HostilePdf::NestedSaves},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = hostilePdf(c.kind);
        EXPECT_LT(bytes.size(), 64 * 1024) << c.name;
        doc.loadFromData(bytes, QStringLiteral("hostile.pdf"));
        viewer.setDrawTimeLimit(30'000); // the memory limit ends these long before
        viewer.setActive(true);
        const int started = DrawingProcess::instance().started();
        QElapsedTimer clock;
        clock.start();
        const QImage shown = grabDrawn(viewer);
        EXPECT_EQ(viewer.givenUpPages(), QVector<int>{1}) << c.name;
        EXPECT_TRUE(showsNotice(shown, viewer.pageRect(1))) << c.name;
        EXPECT_LT(clock.elapsed(), 25'000) << c.name << ": ended by its memory limit, not by the time limit";
        EXPECT_GT(DrawingProcess::instance().started(), started) << c.name << ": a fresh process runs";
        EXPECT_GT(DrawingProcess::instance().processId(), 0) << c.name;
        viewer.setDrawTimeLimit(kDrawTimeLimitMs);
        expectOrdinaryDocumentDraws();
    }
}

TEST_F(DrawingProcessTest, FourPicturesThatNeverFinishThenAnOrdinaryDocumentDraws) {
    viewer.setDrawTimeLimit(800);
    for (int i = 0; i < 4; ++i) {
        doc.loadFromData(hostilePdf(HostilePdf::StuckPicture), QStringLiteral("stuck%1.pdf").arg(i));
        viewer.setActive(true);
        const QImage shown = grabDrawn(viewer);
        EXPECT_EQ(viewer.givenUpPages(), QVector<int>{1}) << i;
        EXPECT_TRUE(showsNotice(shown, viewer.pageRect(1))) << i;
    }
    expectOrdinaryDocumentDraws();
}

TEST_F(DrawingProcessTest, AFirstPageDrawnAheadThatNeverEndsDoesNotHoldTheNextDocument) {
    expectOrdinaryDocumentDraws(); // a whole page drawn: the next stamped document's first page is drawn
                                   // ahead
    TextWatermark stamp;
    stamp.text = QStringLiteral("192.168.1.1");
    PdfDocument stuck;
    stuck.loadFromData(hostilePdf(HostilePdf::StuckPicture), QStringLiteral("stuck.pdf"));
    stuck.insertWatermark(stamp, QStringLiteral("1"));
    ASSERT_NE(stuck.renderer(), nullptr); // its first page now draws ahead, and never ends

    // The next document is opened and drawn at once: the drawing ahead is ended for it.
    PdfDocument next;
    next.loadFromFile(dir.filePath(QStringLiteral("five.pdf")));
    next.insertWatermark(stamp, QStringLiteral("1-5"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_NE(next.renderer(), nullptr);
    EXPECT_FALSE(next.renderPage(2, 36).isNull());
    EXPECT_LT(clock.elapsed(), kDrawTimeLimitMs / 2);
}

TEST_F(DrawingProcessTest, ADrawingProcessKilledFromOutsideShowsTheNoticeThenTheNextPageDraws) {
    viewer.setDrawTimeLimit(20'000);
    doc.loadFromData(hostilePdf(HostilePdf::StuckPicture), QStringLiteral("stuck.pdf"));
    viewer.setActive(true);
    viewer.viewport()->grab();
    ASSERT_TRUE(viewer.isDrawing());
    QTest::qWait(300);
    const qint64 pid = DrawingProcess::instance().processId();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer clock;
    clock.start();
    const QImage shown = grabDrawn(viewer);
    EXPECT_LT(clock.elapsed(), 5'000) << "the death is seen at once, not at the time limit";
    EXPECT_EQ(viewer.givenUpPages(), QVector<int>{1});
    EXPECT_TRUE(showsNotice(shown, viewer.pageRect(1)));
    EXPECT_NE(DrawingProcess::instance().processId(), pid);
    expectOrdinaryDocumentDraws();
}

TEST_F(DrawingProcessTest, AnA0PageAt400PercentIsDrawnInTilesOnce) {
    doc.loadFromData(bluePagePdf(2384, 3370), QStringLiteral("a0.pdf"));
    viewer.setActive(true);
    while (viewer.zoom() < 4.0)
        viewer.zoomIn();
    const int before = doc.renderCount();
    QImage shown = grabDrawn(viewer);
    const int drawn = doc.renderCount() - before;
    EXPECT_TRUE(viewer.givenUpPages().isEmpty());
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 4) << "only the tiles in view";
    // The part in view is the page's blue, not blank paper.
    const QRect view = viewer.viewport()->rect() & viewer.pageRect(1);
    EXPECT_GT(pixelsOf(shown, view, QColor(Qt::blue)), view.width() * view.height() / 20);
    EXPECT_EQ(pixelsOf(shown, view, QColor(Qt::white)) * 5 < pixelsOf(shown, view, QColor(Qt::blue)), true);

    // Painting again and again draws nothing more: the CPU rests.
    for (int i = 0; i < 10; ++i) {
        viewer.viewport()->repaint();
        QTest::qWait(20);
    }
    EXPECT_FALSE(viewer.isDrawing());
    EXPECT_EQ(doc.renderCount() - before, drawn);
}

// The program's end while a page hangs, in a process of its own: the window's thread quits (what
// F10 does) and the process is gone within 3 seconds.
TEST(DrawingProcessEnd, TheProgramEndsWithin3SecondsWhileAPageHangs) {
    if (qEnvironmentVariableIsSet("KELVO_TEST_HANGING_PAGE")) {
        PdfDocument doc;
        PdfViewer viewer;
        viewer.resize(600, 500);
        viewer.show();
        doc.loadFromData(hostilePdf(HostilePdf::StuckPicture), QStringLiteral("stuck.pdf"));
        viewer.setDocument(&doc);
        viewer.setActive(true);
        viewer.viewport()->grab();
        QTimer::singleShot(500, [] {
            std::printf("quitting\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        return;
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVO_TEST_HANGING_PAGE"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=DrawingProcessEnd.TheProgramEndsWithin3SecondsWhileAPageHangs")});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray out;
    while (!out.contains("quitting") && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("quitting"));
    QElapsedTimer clock;
    clock.start();
    const bool ended = program.waitForFinished(10'000);
    EXPECT_TRUE(ended);
    EXPECT_LT(clock.elapsed(), 3'000);
    if (!ended)
        program.kill();
    out += program.readAllStandardOutput();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
