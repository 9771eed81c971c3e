#pragma once
// The page bar that runs along the top of every document viewer: a quarter turn anticlockwise
// and clockwise, preview, first, previous, the current-page box, "จาก", the page-count box, next,
// last, zoom out and zoom in, in this order from left to right.
//
// One class serves every sheet's bar and the preview window's bar. A bar is bound to one viewer
// and owns its two page boxes; its commands act on that viewer and those boxes only:
//   First      viewer to page 1; the current-page box reads "1".
//   Previous   one page back; unless the box reads exactly "1", it then reads the viewer's page.
//   Next       one page on; unless the box reads exactly what the page-count box reads, it then
//              reads the viewer's page.
//   Last       viewer to the last page; on a sheet the box copies the page-count box, in the
//              preview the box reads the document's page count unless it already equals the
//              page-count box.
//   Zoom in/out, turn clockwise/anticlockwise: the viewer's own step.
//   Preview    runs the preview command set by the sheet (nothing when none is set).
// Every page change of the viewer (its moves, scrolling, its paging keys, a new document shown)
// writes the viewer's page into the current-page box. Typing into the box moves nothing; the
// typed text only takes part in the tests of Previous and Next.
// Previous, Next and Last do nothing while the viewer shows no document; First still writes "1".
// The page-count box is read-only: the document road writes it when a sheet opens a document.
//
// Every command runs inside the error guard: a failure ends in the default error box.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kelvo {

class PdfViewer;

class PageBar : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        Sheet,   // a record-window sheet: boxes start at "0", controls to the right, preview button
        Preview, // the preview window: boxes start at "1", controls to the left, no preview or zoom
    };

    explicit PageBar(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }

    // Binds the bar to its viewer: its commands move this viewer and its page changes write the
    // current-page box. A bar is bound once.
    void setViewer(PdfViewer* viewer);
    PdfViewer* viewer() const { return viewer_; }

    // What the preview button runs (a sheet's preview command, with any test it makes first).
    void setPreviewCommand(std::function<void()> command) { previewCommand_ = std::move(command); }

    QLineEdit* currentPageBox() const { return start_; }
    QLineEdit* pageCountBox() const { return end_; }

    QToolButton* rotateAntiClockwiseButton() const { return rotateAnti_; }
    QToolButton* rotateClockwiseButton() const { return rotateClock_; }
    QToolButton* previewButton() const { return preview_; }
    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return prev_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }

    // Gives the controls the names a sheet knows them by, e.g. "EKG" gives BtnEKGFirst ...
    // TxtEKGStart, TxtEKGEnd. Names a sheet spells otherwise are set on the controls directly.
    void nameControls(const QString& member);

    // The commands, as the buttons and the viewer's page change run them.
    void First();
    void Previous();
    void Next();
    void Last();
    void ZoomIn();
    void ZoomOut();
    void RotateClockwise();
    void RotateAntiClockwise();
    void Preview();
    void PageChange();

private:
    QToolButton* addButton(const QString& icon, const QString& toolTip, void (PageBar::*command)());
    bool viewerShows() const;

    Kind kind_;
    PdfViewer* viewer_ = nullptr;
    std::function<void()> previewCommand_;
    QToolButton* rotateAnti_;
    QToolButton* rotateClock_;
    QToolButton* preview_;
    QToolButton* first_;
    QToolButton* prev_;
    QLineEdit* start_;
    QLabel* of_;
    QLineEdit* end_;
    QToolButton* next_;
    QToolButton* last_;
    QToolButton* zoomOut_;
    QToolButton* zoomIn_;
};

// A viewer set up as every document viewer of the system: grey ground, the hand to drag pages,
// no context menu.
PdfViewer* makeDocumentViewer(const QString& objectName, QWidget* parent);

} // namespace kelvo
