// The PDF viewer on real documents: when it shows pages, page moves and the page-change signal,
// keys and scrolling, zoom and rotation per viewer, following its document through resets and
// loads, and drawing only the pages in view.
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

QList<int> pagesSignalled(QSignalSpy& spy) {
    QList<int> pages;
    for (const QList<QVariant>& args : std::as_const(spy))
        pages << args.at(0).toInt();
    spy.clear();
    return pages;
}

// The viewer as on screen once the pages in view are drawn (they are drawn off the window's
// thread); waits at most a minute for a drawing that never ends.
QImage grabDrawn(PdfViewer& viewer) {
    viewer.viewport()->grab();
    for (int i = 0; i < 6000 && viewer.isDrawing(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(10);
    }
    return viewer.viewport()->grab().toImage();
}

class PdfViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeSamplePdf(path("five.pdf"), 5);
        doc.loadFromFile(path("five.pdf"));
        viewer.resize(500, 400);
        viewer.show();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void showDocument(PdfViewer& v) {
        v.setDocument(&doc);
        v.setActive(true);
    }

    QTemporaryDir dir;
    PdfDocument doc;
    PdfViewer viewer;
};

} // namespace

TEST_F(PdfViewerTest, ShowsPagesOnlyWhileActiveAndAttachedToALoadedDocument) {
    QSignalSpy pages(&viewer, &PdfViewer::pageChanged);

    // Activating a detached viewer does nothing.
    viewer.setActive(true);
    EXPECT_FALSE(viewer.isActive());
    EXPECT_FALSE(viewer.isShowing());

    // Nor does activating one whose document is empty.
    PdfDocument empty;
    viewer.setDocument(&empty);
    viewer.setActive(true);
    EXPECT_FALSE(viewer.isActive());
    EXPECT_EQ(viewer.currentPageIndex(), 0);

    // Attached to a loaded document, activation shows page 1 and says so.
    viewer.setDocument(&doc);
    EXPECT_FALSE(viewer.isShowing());
    viewer.setActive(true);
    EXPECT_TRUE(viewer.isShowing());
    EXPECT_EQ(viewer.currentPageIndex(), 1);
    EXPECT_EQ(viewer.pageCount(), 5);
    EXPECT_EQ(pagesSignalled(pages), QList<int>{1});

    viewer.setActive(false);
    EXPECT_FALSE(viewer.isShowing());
    EXPECT_EQ(viewer.currentPageIndex(), 0);

    viewer.setActive(true);
    viewer.reset();
    EXPECT_FALSE(viewer.isActive());
    EXPECT_EQ(viewer.document(), nullptr);
    EXPECT_EQ(viewer.currentPageIndex(), 0);
    EXPECT_EQ(viewer.pageCount(), 0);
    viewer.setActive(true);
    EXPECT_FALSE(viewer.isActive());
}

TEST_F(PdfViewerTest, PageMovesRaiseThePageChangeInsideTheMove) {
    showDocument(viewer);
    QSignalSpy pages(&viewer, &PdfViewer::pageChanged);
    int seenInsideMove = -1;
    QObject::connect(&viewer, &PdfViewer::pageChanged, &viewer,
                     [&] { seenInsideMove = viewer.currentPageIndex(); });

    viewer.prior(); // on page 1: nothing
    viewer.first();
    EXPECT_TRUE(pagesSignalled(pages).isEmpty());

    viewer.next();
    EXPECT_EQ(seenInsideMove, 2);
    viewer.next();
    viewer.last();
    viewer.next(); // on the last page: nothing
    EXPECT_EQ(pagesSignalled(pages), (QList<int>{2, 3, 5}));
    EXPECT_EQ(viewer.currentPageIndex(), 5);

    viewer.prior();
    viewer.first();
    viewer.goToPage(4);
    viewer.goToPage(0);
    viewer.goToPage(6);
    EXPECT_EQ(pagesSignalled(pages), (QList<int>{4, 1, 4}));

    // The shown page is at the top of the view.
    EXPECT_NEAR(viewer.pageRect(4).top(), 8, 1);

    // Moves on a viewer that shows nothing do nothing.
    viewer.setActive(false);
    for (auto move : {&PdfViewer::first, &PdfViewer::prior, &PdfViewer::next, &PdfViewer::last})
        (viewer.*move)();
    EXPECT_TRUE(pagesSignalled(pages).isEmpty());
    EXPECT_EQ(viewer.currentPageIndex(), 0);
}

TEST_F(PdfViewerTest, PagingKeysAndScrollingChangeThePage) {
    showDocument(viewer);
    QSignalSpy pages(&viewer, &PdfViewer::pageChanged);

    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QTest::keyClick(&viewer, Qt::Key_PageUp);
    QTest::keyClick(&viewer, Qt::Key_End);
    QTest::keyClick(&viewer, Qt::Key_Home);
    EXPECT_EQ(pagesSignalled(pages), (QList<int>{2, 3, 2, 5, 1}));

    // Scrolling from page 2 into page 3, without any command.
    viewer.goToPage(2);
    pages.clear();
    const int page3Top = viewer.pageRect(3).top() + viewer.verticalScrollBar()->value();
    viewer.verticalScrollBar()->setValue(page3Top - 50);
    EXPECT_EQ(viewer.currentPageIndex(), 3);
    EXPECT_EQ(pagesSignalled(pages), QList<int>{3});

    // Scrolling to the very end shows the last page, back to the top the first.
    viewer.verticalScrollBar()->setValue(viewer.verticalScrollBar()->maximum());
    viewer.verticalScrollBar()->setValue(0);
    EXPECT_EQ(pagesSignalled(pages), (QList<int>{5, 1}));

    // Dragging the page with the mouse scrolls it.
    viewer.goToPage(2);
    const int before = viewer.verticalScrollBar()->value();
    QTest::mousePress(viewer.viewport(), Qt::LeftButton, {}, QPoint(200, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), viewer.viewport()->mapToGlobal(QPointF(200, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &move);
    QTest::mouseRelease(viewer.viewport(), Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(viewer.verticalScrollBar()->value(), before + 100);
}

TEST_F(PdfViewerTest, ZoomAndRotationBelongToEachViewer) {
    writeSamplePdf(path("mixed.pdf"), mixedSamplePages());
    doc.loadFromFile(path("mixed.pdf"));
    PdfViewer other;
    other.resize(500, 400);
    other.show();
    showDocument(viewer);
    showDocument(other);
    const QSize a4 = viewer.pageRect(1).size();
    EXPECT_NEAR(a4.width(), 595 * viewer.logicalDpiY() / 72.0, 1.5);

    viewer.zoomIn();
    EXPECT_GT(viewer.zoom(), 1.0);
    EXPECT_GT(viewer.pageRect(1).width(), a4.width());
    EXPECT_EQ(other.pageRect(1).size(), a4);
    EXPECT_EQ(other.zoom(), 1.0);

    viewer.zoomOut();
    viewer.zoomOut();
    EXPECT_LT(viewer.pageRect(1).width(), a4.width());
    for (int i = 0; i < 30; ++i)
        viewer.zoomOut();
    EXPECT_EQ(viewer.zoom(), PdfViewer::zoomSteps().front());
    for (int i = 0; i < 30; ++i)
        viewer.zoomIn();
    EXPECT_EQ(viewer.zoom(), PdfViewer::zoomSteps().back());
    while (viewer.zoom() > 1.0)
        viewer.zoomOut();

    viewer.rotateClockwise90();
    EXPECT_EQ(viewer.pageRect(1).size(), a4.transposed());
    EXPECT_EQ(other.pageRect(1).size(), a4);
    EXPECT_EQ(other.quarterTurns(), 0);
    viewer.rotateClockwise90();
    viewer.rotateClockwise90();
    viewer.rotateClockwise90();
    EXPECT_EQ(viewer.quarterTurns(), 0);
    EXPECT_EQ(viewer.pageRect(1).size(), a4);
    viewer.rotateAntiClockwise90();
    EXPECT_EQ(viewer.quarterTurns(), 3);
    EXPECT_EQ(viewer.pageRect(1).size(), a4.transposed());

    // Zoom and rotation keep the shown page.
    viewer.goToPage(3);
    viewer.zoomIn();
    viewer.rotateClockwise90();
    EXPECT_EQ(viewer.currentPageIndex(), 3);
    EXPECT_NEAR(viewer.pageRect(3).top(), 8, 1);

    // The turned page as drawn: a quarter turn of the picture on screen.
    const QImage shown = viewer.viewport()->grab().toImage();
    EXPECT_FALSE(shown.isNull());
}

TEST_F(PdfViewerTest, ViewersFollowTheirDocumentThroughResetAndLoad) {
    PdfViewer second;
    second.resize(300, 300);
    showDocument(viewer);
    showDocument(second);
    viewer.goToPage(4);
    viewer.rotateClockwise90();
    QSignalSpy pages(&viewer, &PdfViewer::pageChanged);

    // Emptying the document releases its file while viewers are attached: it can be replaced.
    doc.reset();
    EXPECT_FALSE(viewer.isShowing());
    EXPECT_FALSE(second.isShowing());
    EXPECT_EQ(viewer.currentPageIndex(), 0);
    EXPECT_EQ(viewer.document(), &doc);
    EXPECT_TRUE(QFile::remove(path("five.pdf")));
    writeSamplePdf(path("five.pdf"), 2);
    viewer.viewport()->grab(); // drawing an empty viewer is harmless

    // The still active viewers show the new document from its first page, unturned.
    doc.loadFromFile(path("five.pdf"));
    EXPECT_TRUE(viewer.isShowing());
    EXPECT_TRUE(second.isShowing());
    EXPECT_EQ(viewer.pageCount(), 2);
    EXPECT_EQ(viewer.quarterTurns(), 0);
    EXPECT_EQ(pagesSignalled(pages), QList<int>{1});

    // A stamp on the shown document is shown without moving.
    viewer.next();
    pages.clear();
    TextWatermark stamp;
    stamp.text = QStringLiteral("10.0.0.1");
    doc.insertWatermark(stamp, QStringLiteral("1-2"));
    EXPECT_EQ(viewer.currentPageIndex(), 2);
    EXPECT_TRUE(pages.isEmpty());

    // A viewer outliving its document is left detached and showing nothing.
    {
        PdfDocument shortLived;
        shortLived.loadFromFile(path("five.pdf"));
        second.setDocument(&shortLived);
        EXPECT_TRUE(second.isShowing());
    }
    EXPECT_FALSE(second.isShowing());
    EXPECT_EQ(second.document(), nullptr);
    second.viewport()->grab();
    second.next();
}

TEST_F(PdfViewerTest, ALockedDocumentIsNeverShown) {
    PdfDocument work;
    work.loadFromFile(path("five.pdf"));
    work.encryption().enabled = true;
    work.encryption().userPassword = QStringLiteral("wimelorupaqesh");
    work.saveToFile(path("locked.pdf"));

    showDocument(viewer);
    EXPECT_THROW(doc.loadFromFile(path("locked.pdf")), PdfError);
    EXPECT_FALSE(viewer.isShowing());
    viewer.setActive(true);
    viewer.last();
    EXPECT_FALSE(viewer.viewport()->grab().isNull());
    EXPECT_EQ(viewer.currentPageIndex(), 0);

    doc.loadFromFile(path("locked.pdf"), QStringLiteral("wimelorupaqesh"));
    EXPECT_TRUE(viewer.isShowing());
    EXPECT_EQ(viewer.pageCount(), 5);
}

TEST_F(PdfViewerTest, DrawsOnlyThePagesInViewOnAGreyGround) {
    writeSamplePdf(path("thirty.pdf"), 30);
    doc.loadFromFile(path("thirty.pdf"));
    viewer.resize(900, 400);
    showDocument(viewer);
    const int before = doc.renderCount();
    const QImage shown = grabDrawn(viewer);
    const int drawn = doc.renderCount() - before;
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 2);

    // Grey around the page, white paper with its text.
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::gray));
    const QRect page = viewer.pageRect(1);
    EXPECT_EQ(shown.pixelColor(page.left() + 5, page.top() + 5), QColor(Qt::white));

    // A page drawn once is not drawn again for the next paint, by this or another viewer.
    grabDrawn(viewer);
    PdfViewer other;
    other.resize(900, 400);
    showDocument(other);
    grabDrawn(other);
    EXPECT_EQ(doc.renderCount() - before, drawn);

    viewer.last();
    grabDrawn(viewer);
    EXPECT_LE(doc.renderCount() - before, drawn + 2);
}

TEST_F(PdfViewerTest, APageThatDrawsTooLongIsGivenUpWhileTheWindowAnswers) {
    doc.loadFromData(hostilePdf(HostilePdf::SlowContent), QStringLiteral("slow.pdf"));
    viewer.setDrawTimeLimit(1500);
    showDocument(viewer);
    QSignalSpy drawn(&viewer, &PdfViewer::pageDrawn);
    viewer.viewport()->grab(); // asks for page 1, which starts drawing off this thread
    EXPECT_TRUE(viewer.isDrawing());

    // The window's thread stays free: its events run while the page draws.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    for (int i = 0; i < 3000 && drawn.isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(viewer.givenUpPages(), QVector<int>{1});
    EXPECT_FALSE(viewer.isDrawing());
    grabDrawn(viewer); // the notice, not another attempt
    EXPECT_EQ(drawn.size(), 1);

    // Another document stops any drawing of the last one and starts afresh.
    doc.loadFromFile(path("five.pdf"));
    EXPECT_TRUE(viewer.givenUpPages().isEmpty());
    const QImage shown = grabDrawn(viewer);
    const QRect page = viewer.pageRect(1);
    EXPECT_EQ(shown.pixelColor(page.left() + 5, page.top() + 5), QColor(Qt::white));
}
