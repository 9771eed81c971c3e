/*
 * Shows a PDF document as a vertical column of pages in a scroll area, drawing them lazily off the
 * GUI thread through the document's renderer. setDocument and setActive decide when showing
 * starts: startShowing reads the page sizes, lays out the page rectangles and scrolls to page 1,
 * and stopShowing clears them all. paintEvent works out the pieces in view (whole pages or tiles),
 * paints those already held in a process-wide cache and queues the rest. One drawing runs at a
 * time on a thread pool; its result returns as a queued call to onPageReady, or onDrawTimeout
 * abandons it, and then the next waiting piece still in view starts.
 */
#include "platform/widgets/pdfviewer.h"

#include "drawing/protocol.h"
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/readingprobe.h"

#include <QCache>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace kelvo {

namespace {

constexpr int kMargin = 8; // around the pages
constexpr int kGap = 8;    // between pages
// Once more documents than this have drawn pieces cached, the least recently drawn one loses all
// of its pieces.
constexpr int kCachedDocuments = 10;
// The drawn pages kept, in kilobytes; every drawing fits many times over, so a drawing is always
// kept and never has to be drawn again for the next paint.
constexpr int kCacheKilobytes = 256 * 1024;
// The side of the tiles that a page too large to be drawn whole is drawn in, only those in view.
constexpr int kTile = 1024;

// Identifies one drawn piece. dpiHundredths already folds in zoom and device pixel ratio, so a
// zoom change produces new keys instead of reusing images at the wrong scale.
struct PageKey {
    quint64 document;
    int page;
    int quarterTurns;
    int dpiHundredths;
    int tileX; // -1 for the whole page
    int tileY;
    bool operator==(const PageKey& o) const {
        return document == o.document && page == o.page && quarterTurns == o.quarterTurns &&
               dpiHundredths == o.dpiHundredths && tileX == o.tileX && tileY == o.tileY;
    }
};

// Hashes all six fields, the same ones operator== compares.
size_t qHash(const PageKey& k, size_t seed = 0) noexcept {
    return qHashMulti(seed, k.document, k.page, k.quarterTurns, k.dpiHundredths, k.tileX, k.tileY);
}

// The key of a drawn piece of a page: the whole page for a null part, else the tile at its corner.
PageKey keyOf(quint64 document, int page, int quarterTurns, int dpiHundredths, const QRect& part) {
    return PageKey{document,
                   page,
                   quarterTurns,
                   dpiHundredths,
                   part.isNull() ? -1 : part.x(),
                   part.isNull() ? -1 : part.y()};
}

// Drawn pages of the latest documents, shared by every viewer: switching back and forth between
// viewers of one document, or scrolling back, does not draw a page twice.
class PageCache {
public:
    static PageCache& instance() {
        static PageCache cache;
        return cache;
    }

    // Copies the image out of the cache, because QCache may delete its stored object on a later
    // insert.
    bool find(const PageKey& key, QImage* image) {
        if (const QImage* found = images_.object(key)) {
            *image = *found;
            return true;
        }
        return false;
    }

    void insert(const PageKey& key, const QImage& image) {
        touch(key.document);
        // The cost is the image size in kilobytes, at least 1, counted against kCacheKilobytes;
        // for example, an image of 4,000,000 bytes costs 3906. The document is touched first, so
        // an eviction of older documents cannot remove this piece.
        images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }

    void dropDocument(quint64 document) {
        documents_.removeAll(document);
        // Works on a copy of the keys so the cache can be changed inside the loop.
        const QList<PageKey> keys = images_.keys();
        for (const PageKey& key : keys) {
            if (key.document == document)
                images_.remove(key);
        }
    }

private:
    PageCache() : images_(kCacheKilobytes) {}

    void touch(quint64 document) {
        // Drawing again for the most recent document leaves the order as it is.
        if (!documents_.isEmpty() && documents_.front() == document)
            return;
        documents_.removeAll(document);
        documents_.prepend(document);
        // dropDocument also removes the evicted id from documents_, which is what makes this loop
        // end.
        while (documents_.size() > kCachedDocuments)
            dropDocument(documents_.back());
    }

    QCache<PageKey, QImage> images_;
    QList<quint64> documents_; // most recently drawn first
};

// The threads that wait for pages from the drawing process.
QThreadPool& drawingThreads() {
    // Created on first use and parented to the application object. At most four threads wait for
    // drawings at once.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// Job numbers start at 1 and only rise, so a late answer or timeout for an earlier job never
// matches the current one.
quint64 nextJob() {
    static quint64 counter = 0;
    return ++counter;
}

int defaultZoomIndex() {
    // The index of the 100% step, which is 5 with the steps listed in zoomSteps.
    return int(PdfViewer::zoomSteps().indexOf(1.0));
}

} // namespace

PdfViewer::PdfViewer(QWidget* parent) : QAbstractScrollArea(parent), zoomIndex_(defaultZoomIndex()) {
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::gray);
    pal.setColor(QPalette::Base, Qt::gray);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // Running before its first page is asked for, as is the reading check of its first document.
    DrawingProcess::instance().start();
    prepareReadingCheck();
}

PdfViewer::~PdfViewer() {
    // Passing no renderer cancels the running drawing and forgets the queue. A result arriving
    // later finds its QPointer null and is dropped.
    drawFrom(nullptr); // a drawing under way ends with the viewer
}

const QVector<double>& PdfViewer::zoomSteps() {
    static const QVector<double> steps{0.25, 0.33, 0.5, 0.67, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    return steps;
}

double PdfViewer::zoom() const {
    // zoomIn and zoomOut keep zoomIndex_ within the steps, so at() stays in range.
    return zoomSteps().at(zoomIndex_);
}

bool PdfViewer::isShowing() const {
    return showing_ && document_ && document_->isLoaded();
}

int PdfViewer::pageCount() const {
    return isShowing() ? document_->pageCount() : 0;
}

void PdfViewer::setDocument(PdfDocument* document) {
    // Setting the same document again keeps the current view and page.
    if (document == document_)
        return;
    // The previous document's signals are disconnected first, so it can no longer start or stop
    // this viewer.
    for (const QMetaObject::Connection& c : connections_)
        disconnect(c);
    connections_.clear();
    // This runs while document_ still names the old document. If its render key is unchanged, its
    // cached pieces are kept, so switching back to it does not redraw.
    stopShowing();
    document_ = document;
    if (!document)
        return;
    connections_ << connect(document, &PdfDocument::loaded, this, &PdfViewer::onDocumentLoaded)
                 << connect(document, &PdfDocument::emptied, this, &PdfViewer::onDocumentEmptied)
                 << connect(document, &PdfDocument::contentChanged, this,
                            &PdfViewer::onDocumentContentChanged)
                 << connect(document, &QObject::destroyed, this, [this] {
                        // The document is going: nothing of it may be touched any more.
                        showing_ = false;
                        currentPage_ = 0;
                        pageSizes_.clear();
                        updateLayout();
                        viewport()->update();
                    });
    // A new document is shown at once only when the viewer is active and the document is loaded;
    // otherwise onDocumentLoaded or setActive starts it later.
    if (active_ && document->isLoaded())
        startShowing();
}

void PdfViewer::setActive(bool active) {
    if (active == active_)
        return;
    if (active) {
        // Activation is refused, and active_ stays false, while there is no loaded document. A
        // later load then does not start showing by itself, because onDocumentLoaded checks
        // active_.
        if (!document_ || !document_->isLoaded())
            return;
        active_ = true;
        startShowing();
    } else {
        active_ = false;
        stopShowing();
    }
}

void PdfViewer::reset() {
    active_ = false;
    setDocument(nullptr);
    // Also clears the view when there was no document, a case in which setDocument(nullptr)
    // returns early.
    stopShowing();
}

void PdfViewer::onDocumentLoaded() {
    if (active_)
        startShowing();
}

void PdfViewer::onDocumentEmptied() {
    stopShowing();
}

void PdfViewer::onDocumentContentChanged() {
    if (!isShowing())
        return;
    // The pieces under the old render key are dropped and the new key is taken, so drawings of the
    // changed content never mix with earlier ones.
    PageCache::instance().dropDocument(shownKey_);
    drawFrom(document_->renderer());
    shownKey_ = document_->renderKey();
    readPageSizes();
    updateLayout();
    // Keeps the reader on the same page where it still exists. Page 7 of a document that now has 5
    // pages becomes page 5, and an empty document gives 1. Unlike startShowing, the rotation is
    // kept.
    setCurrentPage(std::clamp(currentPage_, 1, std::max(1, int(pageSizes_.size()))));
    viewport()->update();
}

void PdfViewer::startShowing() {
    // Pieces of another render key are dropped. Those of the same key stay, so a reactivated
    // viewer can paint without drawing again.
    if (shownKey_ != 0 && shownKey_ != document_->renderKey())
        PageCache::instance().dropDocument(shownKey_);
    drawFrom(document_->renderer());
    showing_ = true;
    shownKey_ = document_->renderKey();
    // A fresh show starts unrotated and at the top of page 1.
    quarterTurns_ = 0;
    readPageSizes();
    updateLayout();
    currentPage_ = 0;
    if (!pageSizes_.isEmpty()) {
        scrollToPage(1);
        setCurrentPage(1);
    }
    viewport()->update();
}

void PdfViewer::stopShowing() {
    // Cached pieces are kept only while the document still carries the shown key and may be shown
    // again.
    if (shownKey_ != 0 && (!document_ || document_->renderKey() != shownKey_))
        PageCache::instance().dropDocument(shownKey_);
    drawFrom(nullptr);
    showing_ = false;
    shownKey_ = 0;
    currentPage_ = 0;
    pageSizes_.clear();
    updateLayout();
    viewport()->update();
}

void PdfViewer::readPageSizes() {
    pageSizes_.clear();
    const int count = document_->pageCount();
    pageSizes_.reserve(count);
    for (int page = 1; page <= count; ++page) {
        QSizeF size = document_->pageSize(page);
        if (size.isEmpty())
            size = QSizeF(595, 842); // an A4 sheet stands in for a page that cannot be measured
        pageSizes_.append(size);
    }
}

double PdfViewer::dotsPerInch() const {
    const int dpi = logicalDpiY();
    // Falls back to 96 when the widget reports no positive logical dpi.
    return dpi > 0 ? dpi : 96;
}

int PdfViewer::dpiHundredths() const {
    // For example, 96 dpi at 125% zoom on a screen with a pixel ratio of 2 gives 96 × 1.25 × 2 ×
    // 100 = 24000.
    return int(std::lround(dotsPerInch() * zoom() * devicePixelRatioF() * 100));
}

void PdfViewer::updateLayout() {
    pageRects_.clear();
    int width = 0;
    int y = kMargin;
    // PDF sizes are in points, 72 to the inch. An A4 width of 595 points at 96 dpi and 100% zoom
    // becomes 595 × 96 / 72 ≈ 793 pixels.
    const double scale = dotsPerInch() * zoom() / 72.0;
    for (QSizeF size : std::as_const(pageSizes_)) {
        // An odd number of quarter turns swaps width and height.
        if (quarterTurns_ % 2)
            size.transpose();
        const int w = std::max(1, int(std::lround(size.width() * scale)));
        const int h = std::max(1, int(std::lround(size.height() * scale)));
        pageRects_.append(QRect(0, y, w, h));
        y += h + kGap;
        width = std::max(width, w);
    }
    // The height is the bottom of the last page plus the margin; the gap added after the last page
    // is taken back.
    contentSize_ = pageRects_.isEmpty() ? QSize() : QSize(width + 2 * kMargin, y - kGap + kMargin);
    for (QRect& r : pageRects_)
        r.moveLeft((contentSize_.width() - r.width()) / 2);

    const QSize view = viewport()->size();
    // Changing the ranges can move a scroll bar and so call scrollContentsBy. The flag keeps that
    // from changing the current page.
    scrollingByCode_ = true;
    verticalScrollBar()->setPageStep(view.height());
    // Content shorter than the viewport gives the range 0..0, so there is no scrolling.
    verticalScrollBar()->setRange(0, std::max(0, contentSize_.height() - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setRange(0, std::max(0, contentSize_.width() - view.width()));
    scrollingByCode_ = false;
}

QRect PdfViewer::contentRect(int page) const {
    if (page < 1 || page > pageRects_.size())
        return {};
    return pageRects_.at(page - 1);
}

QRect PdfViewer::pageRect(int page) const {
    if (!isShowing())
        return {};
    const QRect r = contentRect(page);
    if (r.isNull())
        return {};
    // Content narrower than the viewport is centred in it; wider content is offset by the
    // horizontal scroll instead.
    const int offsetX = std::max(0, (viewport()->width() - contentSize_.width()) / 2);
    return r.translated(offsetX - horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void PdfViewer::scrollToPage(int page) {
    const QRect r = contentRect(page);
    if (r.isNull())
        return;
    scrollingByCode_ = true;
    // Shows the margin above the page's top, so page 1 scrolls to 0. The scroll bar clamps values
    // past its maximum, so the last pages may stop short of the top.
    verticalScrollBar()->setValue(r.top() - kMargin);
    scrollingByCode_ = false;
    viewport()->update();
}

void PdfViewer::setCurrentPage(int page) {
    if (page == currentPage_)
        return;
    currentPage_ = page;
    emit pageChanged(page);
}

int PdfViewer::pageAtViewCentre() const {
    if (pageRects_.isEmpty())
        return 0;
    const QScrollBar* bar = verticalScrollBar();
    // At either end of the scroll range the first or last page counts as current, even when a
    // short last page never reaches the view centre.
    if (bar->value() <= bar->minimum())
        return 1;
    if (bar->value() >= bar->maximum())
        return int(pageRects_.size());
    const int centre = bar->value() + viewport()->height() / 2;
    for (int i = 0; i < pageRects_.size(); ++i) {
        // Each page owns the area down to half the gap below it. With kGap 8, a centre up to 4
        // pixels below a page's bottom edge still counts as that page.
        if (centre < pageRects_.at(i).bottom() + kGap / 2 + 1)
            return i + 1;
    }
    return int(pageRects_.size());
}

void PdfViewer::first() {
    goToPage(1);
}

void PdfViewer::prior() {
    if (currentPageIndex() > 1)
        goToPage(currentPageIndex() - 1);
}

void PdfViewer::next() {
    if (isShowing() && currentPageIndex() < pageCount())
        goToPage(currentPageIndex() + 1);
}

void PdfViewer::last() {
    // With nothing shown, pageCount is 0, which goToPage rejects.
    goToPage(pageCount());
}

void PdfViewer::goToPage(int page) {
    if (!isShowing() || page < 1 || page > pageCount())
        return;
    scrollToPage(page);
    // The scroll is made with scrollingByCode_ set, so the page is set here rather than taken from
    // the view centre.
    setCurrentPage(page);
}

void PdfViewer::zoomIn() {
    // Stops at the last step rather than wrapping around.
    if (zoomIndex_ + 1 >= zoomSteps().size())
        return;
    ++zoomIndex_;
    updateLayout();
    // After the content size changes, the current page is brought back to the top and the view is
    // centred horizontally.
    scrollToPage(currentPage_);
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
    viewport()->update();
}

void PdfViewer::zoomOut() {
    if (zoomIndex_ == 0)
        return;
    --zoomIndex_;
    updateLayout();
    scrollToPage(currentPage_);
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum() / 2);
    viewport()->update();
}

void PdfViewer::rotateClockwise90() {
    quarterTurns_ = (quarterTurns_ + 1) % 4;
    updateLayout();
    scrollToPage(currentPage_);
    viewport()->update();
}

void PdfViewer::rotateAntiClockwise90() {
    // Adding 3 turns back one step without going negative: 0 becomes 3.
    quarterTurns_ = (quarterTurns_ + 3) % 4;
    updateLayout();
    scrollToPage(currentPage_);
    viewport()->update();
}

void PdfViewer::setHandMode(bool on) {
    handMode_ = on;
    // Turning hand mode on or off ends any drag in progress.
    dragging_ = false;
    if (on)
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
}

void PdfViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::gray);
    if (!isShowing())
        return;
    // Computed once, so every piece in this paint shares one scale in its cache key.
    const int hundredths = dpiHundredths();
    const QRect seen = event->rect() & viewport()->rect();
    for (int page = 1; page <= pageRects_.size(); ++page) {
        const QRect r = pageRect(page);
        // Pages outside the damaged area are skipped.
        if (!r.intersects(seen))
            continue;
        painter.fillRect(r, Qt::white);
        if (givenUp_.contains(page)) {
            // In the middle of the part of the page in view, so that it is seen.
            painter.setPen(Qt::darkRed);
            painter.drawText((r & viewport()->rect()).adjusted(12, 12, -12, -12),
                             Qt::AlignCenter | Qt::TextWordWrap, givenUpNotice());
        } else if (renderer_) {
            // Only pages in view are drawn, and of a page larger than a screen only the tiles in
            // view; a drawn piece is kept for the next paint.
            const QSize whole = renderer_->imageSize(page, hundredths / 100.0, quarterTurns_);
            QVector<QRect> parts;
            if (drawing::drawnWhole(whole.width(), whole.height())) {
                // A null rectangle stands for the whole page, both in cache keys and in requests.
                parts << QRect();
            } else {
                const QRect visible = r & seen;
                // The ratios of image pixels to on-screen pixels, which differ from 1 on screens
                // with a pixel ratio above 1.
                const double sx = whole.width() / double(r.width()), sy = whole.height() / double(r.height());
                // Converts the seen part of the page into image pixels, rounds it up and widens it
                // by one pixel so that a partly seen pixel is included, then clips it to the
                // image.
                const QRect pixels =
                    QRect(int((visible.left() - r.left()) * sx), int((visible.top() - r.top()) * sy),
                          int(std::ceil(visible.width() * sx)) + 1,
                          int(std::ceil(visible.height() * sy)) + 1) &
                    QRect(QPoint(), whole);
                // Collects every tile the visible pixels touch; for example, x from 900 to 2100
                // covers tile columns 0, 1 and 2. Tiles at the edge are cut to the image, so they
                // can be smaller than kTile.
                for (int ty = pixels.top() / kTile; ty <= pixels.bottom() / kTile; ++ty) {
                    for (int tx = pixels.left() / kTile; tx <= pixels.right() / kTile; ++tx)
                        parts << (QRect(tx * kTile, ty * kTile, kTile, kTile) & QRect(QPoint(), whole));
                }
            }
            for (const QRect& part : std::as_const(parts)) {
                const PageKey key = keyOf(shownKey_, page, quarterTurns_, hundredths, part);
                QImage image;
                // A cached piece is painted at once. A missing one is requested, and the update
                // after it has been drawn paints it.
                if (PageCache::instance().find(key, &image))
                    painter.drawImage(pieceTarget(page, whole, part), image);
                else
                    requestPiece(Piece{page, quarterTurns_, hundredths, part});
            }
        }
        painter.setPen(Qt::darkGray);
        // The border is drawn one pixel outside the page's top and left edges.
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
    }
}

QRectF PdfViewer::pieceTarget(int page, const QSize& image, const QRect& part) const {
    const QRect r = pageRect(page);
    if (part.isNull() || image.isEmpty())
        return r;
    // Maps a tile from image pixels back to viewport coordinates, at the same scale as the page
    // rectangle.
    const double sx = r.width() / double(image.width()), sy = r.height() / double(image.height());
    return QRectF(r.left() + part.left() * sx, r.top() + part.top() * sy, part.width() * sx,
                  part.height() * sy);
}

bool PdfViewer::pieceInView(const Piece& piece) const {
    // A piece made for another rotation or scale, or one scrolled out of view, is no longer worth
    // drawing.
    if (!renderer_ || !isShowing() || piece.quarterTurns != quarterTurns_)
        return false;
    if (piece.dpiHundredths != dpiHundredths())
        return false;
    const QSize whole = renderer_->imageSize(piece.page, piece.dpiHundredths / 100.0, piece.quarterTurns);
    return pieceTarget(piece.page, whole, piece.part).intersects(QRectF(viewport()->rect()));
}

QString PdfViewer::givenUpNotice() {
    return QStringLiteral(
        "หน้านี้ใช้เวลาแสดงนานเกินไป จึงไม่แสดง\nThis page took too long to draw and is not shown.");
}

QVector<int> PdfViewer::givenUpPages() const {
    // Sorted because the set's iteration order is arbitrary.
    QVector<int> pages(givenUp_.begin(), givenUp_.end());
    std::sort(pages.begin(), pages.end());
    return pages;
}

void PdfViewer::requestPiece(const Piece& piece) {
    if (!renderer_)
        return;
    // The piece being drawn now is not queued a second time.
    if (drawing_ && drawing_->piece == piece)
        return;
    // Repeated paints of the same missing piece add nothing further to the queue.
    if (!waiting_.contains(piece))
        waiting_.append(piece);
    startNextDrawing();
}

void PdfViewer::startNextDrawing() {
    if (drawing_ || !renderer_)
        return;
    // Stale pieces at the front of the queue are dropped, so fast scrolling does not draw pages
    // long gone from view.
    while (!waiting_.isEmpty() && !pieceInView(waiting_.front()))
        waiting_.removeFirst();
    if (waiting_.isEmpty())
        return;
    // The cancel flag is shared with the worker, so onDrawTimeout and drawFrom can stop the
    // drawing after the viewer has moved on.
    Drawing d{nextJob(), waiting_.takeFirst(), std::make_shared<std::atomic<bool>>(false)};
    drawing_ = d;
    QPointer<PdfViewer> self(this);
    // The worker keeps its own reference to the renderer, so a switch of renderer while it runs
    // does not pull the renderer out from under it.
    std::shared_ptr<const PdfPageRenderer> renderer = renderer_;
    // The drawing process's own time limit is only a backstop: the viewer gives up first.
    const int limit = drawTimeLimit_ + 1000;
    drawingThreads().start(QRunnable::create([self, renderer, d, limit] {
        const Piece& p = d.piece;
        const QImage image =
            renderer->render(p.page, p.dpiHundredths / 100.0, p.quarterTurns, d.cancel.get(), p.part, limit);
        // The result is handed back to the GUI thread by a queued call on the application object.
        // The QPointer check skips the call if the viewer has been deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, d, image] {
                if (self)
                    self->onPageReady(d.job, image);
            },
            Qt::QueuedConnection);
    }));
    const quint64 job = d.job;
    // The timer belongs to the viewer and is keyed by the job number, so a timeout for an earlier
    // job does nothing.
    QTimer::singleShot(drawTimeLimit_, this, [this, job] { onDrawTimeout(job); });
}

void PdfViewer::onPageReady(quint64 job, const QImage& image) {
    if (!drawing_ || drawing_->job != job)
        return; // stopped or given up meanwhile
    const Piece p = drawing_->piece;
    drawing_.reset();
    if (!image.isNull()) {
        // Stored under the current shownKey_: a change of renderer goes through drawFrom, which
        // has already discarded the job, so the key still belongs to the document that was drawn.
        PageCache::instance().insert(keyOf(shownKey_, p.page, p.quarterTurns, p.dpiHundredths, p.part),
                                     image);
    } else {
        // A page that cannot be drawn (or killed its drawing process) is not asked for again.
        givenUp_.insert(p.page);
        waiting_.removeIf([&p](const Piece& w) { return w.page == p.page; });
    }
    viewport()->update();
    // Emitted for a failed piece too.
    emit pageDrawn(p.page);
    // Moves on to the next waiting piece, keeping to one drawing at a time.
    startNextDrawing();
}

void PdfViewer::onDrawTimeout(quint64 job) {
    if (!drawing_ || drawing_->job != job)
        return;
    // Ends the drawing process at once; a fresh one draws what comes next.
    drawing_->cancel->store(true);
    const int page = drawing_->piece.page;
    drawing_.reset();
    // A piece that ran out of time gives up its whole page, just like a failure. The page's other
    // queued pieces are dropped, so paintEvent shows the notice instead.
    givenUp_.insert(page);
    waiting_.removeIf([page](const Piece& w) { return w.page == page; });
    viewport()->update();
    emit pageDrawn(page);
    startNextDrawing();
}

void PdfViewer::drawFrom(std::shared_ptr<const PdfPageRenderer> renderer) {
    // Cancelling the running drawing and clearing the queue and the given-up pages keeps the
    // results of one renderer from landing on another.
    if (drawing_)
        drawing_->cancel->store(true);
    drawing_.reset();
    waiting_.clear();
    givenUp_.clear();
    renderer_ = std::move(renderer);
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The layout is rebuilt because the page steps and scroll ranges depend on the viewport size.
    updateLayout();
}

void PdfViewer::scrollContentsBy(int, int) {
    // Every scroll repaints, whether code or the user made it. Only a user scroll makes the page
    // at the view centre the current page.
    viewport()->update();
    if (scrollingByCode_ || !isShowing())
        return;
    const int page = pageAtViewCentre();
    if (page > 0)
        setCurrentPage(page);
}

void PdfViewer::keyPressEvent(QKeyEvent* event) {
    // Only plain keys are taken here; keys with modifiers and all other keys go to the scroll
    // area.
    if (isShowing() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_PageUp:
            prior();
            return;
        case Qt::Key_PageDown:
            next();
            return;
        case Qt::Key_Home:
            first();
            return;
        case Qt::Key_End:
            last();
            return;
        default:
            break;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PdfViewer::mousePressEvent(QMouseEvent* event) {
    if (handMode_ && event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragStart_ = event->position().toPoint();
        // Drags scroll relative to where they started, so repeated moves do not add up rounding
        // errors.
        dragScrollStart_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PdfViewer::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPoint delta = event->position().toPoint() - dragStart_;
        horizontalScrollBar()->setValue(dragScrollStart_.x() - delta.x());
        // The scroll bars clamp these values to their ranges.
        verticalScrollBar()->setValue(dragScrollStart_.y() - delta.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PdfViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfViewer::wheelEvent(QWheelEvent* event) {
    // Ctrl with the wheel zooms one step per event, whatever the size of the delta. A zero
    // vertical delta only accepts the event.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PdfViewer::contextMenuEvent(QContextMenuEvent* event) {
    // The viewer's menu has no items: a right-click offers nothing.
    event->accept();
}

} // namespace kelvo
