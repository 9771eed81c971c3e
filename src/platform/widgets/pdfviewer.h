#pragma once
// The PDF viewer control: shows a PdfDocument's pages one under the other on a grey ground.
//
// Several viewers may show one document; zoom and rotation belong to each viewer. A viewer shows
// pages only while it is active and attached to a loaded document; activating a viewer without a
// document, or whose document is empty, has no effect. Pages are drawn only when they come into
// view, and drawn pages are kept in a cache shared by all viewers for the ten latest documents,
// within a byte budget. A page whose image at the zoom would be larger than a screen is drawn in
// tiles, and only the tiles in view.
//
// Pages are drawn by the program's drawing process, waited for off the window's thread, so the
// window answers while a page draws: a page being drawn shows blank until it is ready, a page that
// takes longer than drawTimeLimit() or cannot be drawn (the drawing process died over it) is given
// up and shows a short notice instead, and showing another document (or none), or the viewer's
// end, stops the drawing of the last one at once.
//
// Pages are numbered from 1. pageChanged() is raised whenever the shown page changes: inside
// first(), prior(), next(), last() and goToPage() before they return, when the user scrolls into
// another page, on the Page Up, Page Down, Home and End keys, and when the viewer starts showing
// a document (on page 1).

#include "platform/pdfdocument.h"

#include <QAbstractScrollArea>
#include <QSet>

#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

namespace kelvo {

class PdfViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PdfViewer(QWidget* parent = nullptr);
    ~PdfViewer() override;

    // Attaches the viewer to a document (nullptr detaches it). The viewer follows the document:
    // a new load shows its first page unturned, an emptied document shows nothing.
    void setDocument(PdfDocument* document);
    PdfDocument* document() const { return document_; }

    // Ignored while there is no document attached or the attached one is empty.
    void setActive(bool active);
    bool isActive() const { return active_; }
    // Active, attached, and the document is loaded: pages are on screen.
    bool isShowing() const;

    // Detaches the viewer and makes it inactive.
    void reset();

    // Page moves; they do nothing while nothing is shown or when already at the limit.
    void first();
    void prior();
    void next();
    void last();
    void goToPage(int page);
    // The page shown, from 1; 0 while nothing is shown. With several pages on screen it is the
    // one at the middle of the view.
    int currentPageIndex() const { return isShowing() ? currentPage_ : 0; }
    int pageCount() const;

    // One step of the zoom table; the shown page stays in place.
    void zoomIn();
    void zoomOut();
    // The scale: 1.0 shows a page at its printed size.
    double zoom() const;
    static const QVector<double>& zoomSteps();

    // A quarter turn of all shown pages; four turns the same way restore the start.
    void rotateClockwise90();
    void rotateAntiClockwise90();
    // Quarter turns clockwise, 0 to 3.
    int quarterTurns() const { return quarterTurns_; }

    // Dragging with the mouse moves the pages (on by default).
    void setHandMode(bool on);
    bool handMode() const { return handMode_; }

    // Where a page lies, in viewport coordinates; an empty rect while nothing is shown.
    QRect pageRect(int page) const;

    // True while a page is being drawn or waits to be.
    bool isDrawing() const { return drawing_.has_value() || !waiting_.isEmpty(); }
    // How long a page may take to draw before it is given up (the drawing process is then ended
    // and a fresh one started); 5 seconds unless set.
    void setDrawTimeLimit(int milliseconds) { drawTimeLimit_ = milliseconds; }
    int drawTimeLimit() const { return drawTimeLimit_; }
    // The pages given up since the document was shown.
    QVector<int> givenUpPages() const;
    // The notice shown on a page given up.
    static QString givenUpNotice();

signals:
    void pageChanged(int page);
    // A page drawn off the window's thread is ready (or was given up).
    void pageDrawn(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onDocumentLoaded();
    void onDocumentEmptied();
    void onDocumentContentChanged();
    // Starts showing from page 1 when the viewer has just become able to show.
    void startShowing();
    void stopShowing();
    void readPageSizes();
    void updateLayout();
    void scrollToPage(int page);
    void setCurrentPage(int page);
    int pageAtViewCentre() const;
    double dotsPerInch() const;
    // The resolution pages are drawn at now (the screen's, zoomed, in device pixels), in
    // hundredths of dots per inch.
    int dpiHundredths() const;
    QRect contentRect(int page) const; // in content coordinates
    // Drawing off the window's thread: one piece (a page, or a tile of it) at a time, the others
    // wait their turn. A null part is the whole page.
    struct Piece {
        int page;
        int quarterTurns;
        int dpiHundredths;
        QRect part;
        bool operator==(const Piece& o) const {
            return page == o.page && quarterTurns == o.quarterTurns && dpiHundredths == o.dpiHundredths &&
                   part == o.part;
        }
    };
    void requestPiece(const Piece& piece);
    void startNextDrawing();
    // Whether a piece would still be seen: pieces scrolled out of view are not drawn.
    bool pieceInView(const Piece& piece) const;
    // Where a piece of a page lies in viewport coordinates.
    QRectF pieceTarget(int page, const QSize& image, const QRect& part) const;
    void onPageReady(quint64 job, const QImage& image);
    void onDrawTimeout(quint64 job);
    // Stops the drawing of the last document, forgets its given-up pages and draws from the
    // renderer from now on (null: nothing).
    void drawFrom(std::shared_ptr<const PdfPageRenderer> renderer);

    QPointer<PdfDocument> document_;
    QVector<QMetaObject::Connection> connections_;
    bool active_ = false;
    bool showing_ = false;
    int currentPage_ = 0;
    int zoomIndex_;
    int quarterTurns_ = 0;
    bool handMode_ = true;
    bool scrollingByCode_ = false;
    QVector<QSizeF> pageSizes_; // points, as the document displays them
    QVector<QRect> pageRects_;  // content coordinates, at the current zoom and rotation
    QSize contentSize_;
    quint64 shownKey_ = 0;
    QPoint dragStart_;
    QPoint dragScrollStart_;
    bool dragging_ = false;

    struct Drawing {
        quint64 job;
        Piece piece;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    std::shared_ptr<const PdfPageRenderer> renderer_;
    std::optional<Drawing> drawing_;
    QVector<Piece> waiting_;
    QSet<int> givenUp_;
    int drawTimeLimit_ = kDrawTimeLimitMs;
};

} // namespace kelvo
