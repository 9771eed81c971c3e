// The page bars of the sheets and the preview window on real documents: the text tests of
// Previous, Next and Last, typed text in the current-page box, page changes without a button,
// zoom and rotation per viewer, viewers without a document, and the preview windows' lifetime.
#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"
#include "support/scripteddialogs.h"
#include "viewer/pagebar.h"
#include "viewer/previewform.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// A sheet: the page bar over its viewer.
struct Sheet {
    Sheet() : bar(PageBar::Kind::Sheet, &widget) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(&bar);
        viewer = makeDocumentViewer(QStringLiteral("View"), &widget);
        layout->addWidget(viewer, 1);
        bar.setViewer(viewer);
        widget.resize(600, 450); // about one page in view
        widget.show();
    }
    // What the document road does when it opens a document.
    void open(PdfDocument* doc) {
        viewer->setDocument(doc);
        viewer->setActive(true);
        bar.currentPageBox()->setText("1");
        bar.pageCountBox()->setText(QString::number(doc->pageCount()));
    }
    QString s() const { return bar.currentPageBox()->text(); }
    QString e() const { return bar.pageCountBox()->text(); }
    void type(const QString& text) {
        bar.currentPageBox()->clear();
        QTest::keyClicks(bar.currentPageBox(), text);
    }

    QWidget widget;
    PageBar bar;
    PdfViewer* viewer;
};

class PageBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeSamplePdf(dir.filePath("one.pdf"), 1);
        writeSamplePdf(dir.filePath("five.pdf"), 5);
        one.loadFromFile(dir.filePath("one.pdf"));
        five.loadFromFile(dir.filePath("five.pdf"));
    }
    QTemporaryDir dir;
    PdfDocument one;
    PdfDocument five;
};

} // namespace

TEST_F(PageBarTest, ControlsInOrderAndStartTexts) {
    Sheet sheet;
    EXPECT_EQ(sheet.s(), "0");
    EXPECT_EQ(sheet.e(), "0");
    EXPECT_TRUE(sheet.bar.pageCountBox()->isReadOnly());
    EXPECT_FALSE(sheet.bar.currentPageBox()->isReadOnly());
    EXPECT_EQ(sheet.bar.currentPageBox()->alignment(), Qt::AlignCenter);

    // Left to right, at the right-hand edge of the bar.
    const QList<QWidget*> order = {sheet.bar.rotateAntiClockwiseButton(),
                                   sheet.bar.rotateClockwiseButton(),
                                   sheet.bar.previewButton(),
                                   sheet.bar.firstButton(),
                                   sheet.bar.previousButton(),
                                   sheet.bar.currentPageBox(),
                                   sheet.bar.findChild<QLabel*>(),
                                   sheet.bar.pageCountBox(),
                                   sheet.bar.nextButton(),
                                   sheet.bar.lastButton(),
                                   sheet.bar.zoomOutButton(),
                                   sheet.bar.zoomInButton()};
    for (int i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left()) << i;
    EXPECT_EQ(static_cast<QLabel*>(order[6])->text(), "จาก");
    EXPECT_GT(order.first()->geometry().left(), 50); // the free space lies left of the controls
    EXPECT_NEAR(order.last()->geometry().right(), sheet.bar.width(), 10);

    sheet.bar.nameControls("EKG");
    EXPECT_EQ(sheet.bar.findChild<QToolButton*>("BtnEKGFirst"), sheet.bar.firstButton());
    EXPECT_EQ(sheet.bar.findChild<QLineEdit*>("TxtEKGEnd"), sheet.bar.pageCountBox());
}

TEST_F(PageBarTest, AOnePageDocumentStaysOnItsPage) {
    Sheet sheet;
    sheet.open(&one);
    for (QToolButton* b : {sheet.bar.previousButton(), sheet.bar.nextButton(), sheet.bar.lastButton(),
                           sheet.bar.firstButton()}) {
        b->click();
        EXPECT_EQ(sheet.viewer->currentPageIndex(), 1);
        EXPECT_EQ(sheet.s(), "1");
        EXPECT_EQ(sheet.e(), "1");
    }
}

TEST_F(PageBarTest, TheTextTestsOfPreviousNextAndLastOnAFivePageDocument) {
    Sheet sheet;
    sheet.open(&five);
    ASSERT_EQ(sheet.viewer->currentPageIndex(), 1);

    sheet.bar.nextButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 2);
    EXPECT_EQ(sheet.s(), "2");

    // Last copies the page-count box.
    sheet.bar.lastButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 5);
    EXPECT_EQ(sheet.s(), "5");
    EXPECT_EQ(sheet.e(), "5");

    // On the last page with "5": Next changes nothing.
    sheet.bar.nextButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 5);
    EXPECT_EQ(sheet.s(), "5");

    // Typed "2" moves nothing; Next then stays on page 5 and writes "5".
    sheet.type("2");
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 5);
    EXPECT_EQ(sheet.s(), "2");
    sheet.bar.nextButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 5);
    EXPECT_EQ(sheet.s(), "5");

    // Typed text is overwritten by the next page change; Previous from 5 goes to 4.
    sheet.type("3");
    sheet.bar.previousButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 4);
    EXPECT_EQ(sheet.s(), "4");

    // First; then on page 1, Previous leaves "1" and replaces "9" (or " 1") by "1".
    sheet.bar.firstButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 1);
    EXPECT_EQ(sheet.s(), "1");
    sheet.bar.previousButton()->click();
    EXPECT_EQ(sheet.s(), "1");
    for (const QString& typed : {QStringLiteral("9"), QStringLiteral(" 1")}) {
        sheet.type(typed);
        sheet.bar.previousButton()->click();
        EXPECT_EQ(sheet.viewer->currentPageIndex(), 1);
        EXPECT_EQ(sheet.s(), "1") << typed.toStdString();
    }

    // Last writes the page-count box's text whatever the viewer says.
    sheet.bar.pageCountBox()->setText("7");
    sheet.bar.lastButton()->click();
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 5);
    EXPECT_EQ(sheet.s(), "7");
}

TEST_F(PageBarTest, PageChangesWithoutAButtonWriteTheCurrentPage) {
    Sheet sheet;
    sheet.open(&five);
    sheet.viewer->goToPage(2);
    EXPECT_EQ(sheet.s(), "2");
    // Scrolling from page 2 into page 3.
    const int page3Top = sheet.viewer->pageRect(3).top() + sheet.viewer->verticalScrollBar()->value();
    sheet.viewer->verticalScrollBar()->setValue(page3Top - 50);
    EXPECT_EQ(sheet.s(), "3");
    // The viewer's own paging keys.
    QTest::keyClick(sheet.viewer, Qt::Key_End);
    EXPECT_EQ(sheet.s(), "5");
    QTest::keyClick(sheet.viewer, Qt::Key_PageUp);
    EXPECT_EQ(sheet.s(), "4");
}

TEST_F(PageBarTest, ZoomAndTurnsActOnTheBarsOwnViewerOnly) {
    Sheet a, b;
    a.open(&five);
    b.open(&five);
    const double start = a.viewer->zoom();
    a.bar.zoomInButton()->click();
    EXPECT_GT(a.viewer->zoom(), start);
    EXPECT_EQ(b.viewer->zoom(), start);
    a.bar.zoomOutButton()->click();
    a.bar.zoomOutButton()->click();
    EXPECT_LT(a.viewer->zoom(), start);

    a.bar.rotateClockwiseButton()->click();
    EXPECT_EQ(a.viewer->quarterTurns(), 1);
    EXPECT_EQ(b.viewer->quarterTurns(), 0);
    a.bar.rotateAntiClockwiseButton()->click();
    a.bar.rotateAntiClockwiseButton()->click();
    EXPECT_EQ(a.viewer->quarterTurns(), 3);
    for (int i = 0; i < 3; ++i)
        a.bar.rotateClockwiseButton()->click();
    EXPECT_EQ(a.viewer->quarterTurns(), 2);
}

TEST_F(PageBarTest, WithoutADocumentTheMovesLeaveTheBoxesAlone) {
    Sheet sheet;
    sheet.open(&five);
    sheet.bar.nextButton()->click();
    ASSERT_EQ(sheet.s(), "2");
    // A refused password or a load that found nothing leaves the viewer detached.
    sheet.viewer->reset();
    for (QToolButton* b : {sheet.bar.nextButton(), sheet.bar.lastButton(), sheet.bar.previousButton()}) {
        b->click();
        EXPECT_EQ(sheet.s(), "2");
        EXPECT_EQ(sheet.e(), "5");
    }
    sheet.bar.firstButton()->click();
    EXPECT_EQ(sheet.s(), "1");
    // Emptying the shown document writes nothing either.
    sheet.open(&five);
    five.reset();
    EXPECT_EQ(sheet.s(), "1");
    EXPECT_EQ(sheet.e(), "5");
}

TEST_F(PageBarTest, ThePreviewCommandRunsInsideTheGuard) {
    Sheet sheet;
    int runs = 0;
    sheet.bar.previewButton()->click(); // no command set: nothing
    sheet.bar.setPreviewCommand([&] {
        ++runs;
        throw std::runtime_error("no preview today");
    });
    ScriptedDialogs boxes;
    sheet.bar.previewButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(boxes.errors().size(), 1);
}

TEST_F(PageBarTest, APreviewWindowShowsTheSharedDocumentWithItsOwnBar) {
    QWidget record;
    TPreviewForm* form = openPreviewWindow(&five, &record);
    EXPECT_EQ(PreviewForm.data(), form);
    EXPECT_EQ(form->windowTitle(), "Preview");
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(form->isWindow());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->PreView->document(), &five);
    EXPECT_EQ(form->PreView->currentPageIndex(), 1);
    EXPECT_EQ(form->currentPageBox->text(), "1");
    EXPECT_EQ(form->pageCountBox->text(), "5");
    EXPECT_TRUE(form->bar->zoomInButton()->isHidden());
    EXPECT_TRUE(form->bar->zoomOutButton()->isHidden());
    EXPECT_TRUE(form->bar->previewButton()->isHidden());
    EXPECT_EQ(form->findChild<QToolButton*>("cxButton4"), form->bar->lastButton());

    form->PreView->goToPage(3);
    form->bar->previousButton()->click();
    EXPECT_EQ(form->PreView->currentPageIndex(), 2);
    EXPECT_EQ(form->currentPageBox->text(), "2");
    form->bar->nextButton()->click();
    EXPECT_EQ(form->PreView->currentPageIndex(), 3);
    EXPECT_EQ(form->currentPageBox->text(), "3");
    form->bar->lastButton()->click();
    EXPECT_EQ(form->PreView->currentPageIndex(), 5);
    EXPECT_EQ(form->currentPageBox->text(), "5");
    // The preview's Last writes the document's page count, not the count box's text, and only
    // when the box differs from the count box (here a stale count of a document opened since).
    form->pageCountBox->setText("7");
    form->currentPageBox->setText("2");
    form->bar->lastButton()->click();
    EXPECT_EQ(form->currentPageBox->text(), "5");
    form->currentPageBox->setText("7");
    form->bar->lastButton()->click();
    EXPECT_EQ(form->currentPageBox->text(), "7");

    // Turning a sheet's viewer leaves the preview unturned, and the reverse.
    Sheet sheet;
    sheet.open(&five);
    sheet.bar.rotateClockwiseButton()->click();
    EXPECT_EQ(form->PreView->quarterTurns(), 0);
    form->bar->rotateAntiClockwiseButton()->click();
    EXPECT_EQ(sheet.viewer->quarterTurns(), 1);
    EXPECT_EQ(form->PreView->quarterTurns(), 3);
}

TEST_F(PageBarTest, PreviewWindowsAreHiddenOnCloseAndGoWithTheirRecordWindow) {
    auto* record = new QWidget;
    PdfDocument empty;
    TPreviewForm* first = openPreviewWindow(&empty, record);
    // An empty shared document: a blank window reading "1" and "0".
    EXPECT_FALSE(first->PreView->isShowing());
    EXPECT_EQ(first->currentPageBox->text(), "1");
    EXPECT_EQ(first->pageCountBox->text(), "0");

    TPreviewForm* second = openPreviewWindow(&five, record);
    EXPECT_NE(first, second);
    EXPECT_EQ(PreviewForm.data(), second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // Closing hides; the window stays, and the other stays open.
    QPointer<TPreviewForm> firstAlive(first), secondAlive(second);
    EXPECT_TRUE(first->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(firstAlive.isNull());
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // The record window goes: its preview windows go with it.
    record->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstAlive.isNull());
    EXPECT_TRUE(secondAlive.isNull());
    EXPECT_TRUE(PreviewForm.isNull());
}
