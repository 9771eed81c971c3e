// The page bar of the document viewers and its commands.
#include "viewer/pagebar.h"

#include "platform/guard.h"
#include "platform/widgets/pdfviewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kelvo {

namespace {

const QColor kIconColour(45, 70, 110);

// The bar's icons, drawn here: arrows for the moves, a magnifier for zoom, a turning arrow for
// the quarter turns, a page with a magnifier for preview.
QIcon barIcon(const QString& name) {
    // Every coordinate below assumes this 48 pixel square, and the mirror in turn translates by
    // size as well.
    const int size = 48; // drawn large, scaled down by the button
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared first; a name matching no branch
    // returns this blank pixmap as the icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kIconColour);
    // Draws a solid triangle with its tip at (tipX, 24) and an upright base 16 to the side, from y
    // 10 to 38; triangle(14, true) has its base at x 30, the mirror of next's triangle(34, false)
    // about x 24.
    const auto triangle = [&](double tipX, bool pointsLeft) {
        QPainterPath path;
        const double baseX = pointsLeft ? tipX + 16 : tipX - 16;
        path.moveTo(tipX, 24);
        path.lineTo(baseX, 10);
        path.lineTo(baseX, 38);
        path.closeSubpath();
        p.drawPath(path);
    };
    // Outlines a lens of radius 13 at (20, 20) with a handle down to the right and a minus bar;
    // plus adds the upright bar, making a plus sign.
    const auto magnifier = [&](bool plus) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kIconColour, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(20, 20), 13, 13);
        p.drawLine(QPointF(30, 30), QPointF(42, 42));
        p.drawLine(QPointF(13, 20), QPointF(27, 20));
        if (plus)
            p.drawLine(QPointF(20, 13), QPointF(20, 27));
    };
    // For anticlockwise, translate then scale maps x to 48 - x, mirroring the clockwise drawing,
    // and restore undoes it. Arc angles are in sixteenths of a degree: from 180 (left), a span of
    // -270 runs clockwise over the top and ends at the bottom point (24, 41), where the head's tip
    // sits.
    const auto turn = [&](bool clockwise) {
        p.save();
        if (!clockwise) {
            p.translate(size, 0);
            p.scale(-1, 1);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kIconColour, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(9, 11, 30, 30), 180 * 16, -270 * 16); // from the left, over the top, round
        p.setPen(Qt::NoPen);
        p.setBrush(kIconColour);
        QPainterPath head; // arrow head at the arc's end, pointing left along the bottom
        head.moveTo(16, 41);
        head.lineTo(27, 33);
        head.lineTo(27, 49);
        head.closeSubpath();
        p.drawPath(head);
        p.restore();
    };
    // First and last add an upright bar beyond two triangles; for first the bar spans x 8 to 13
    // and the tips sit at 14 and 26.
    if (name == QLatin1String("first")) {
        p.drawRect(QRectF(8, 10, 5, 28));
        triangle(14, true);
        triangle(26, true);
    } else if (name == QLatin1String("previous")) {
        triangle(14, true);
    } else if (name == QLatin1String("next")) {
        triangle(34, false);
    } else if (name == QLatin1String("last")) {
        triangle(22, false);
        triangle(34, false);
        p.drawRect(QRectF(35, 10, 5, 28));
    } else if (name == QLatin1String("zoomin")) {
        magnifier(true);
    } else if (name == QLatin1String("zoomout")) {
        magnifier(false);
    } else if (name == QLatin1String("clockwise")) {
        turn(true);
    } else if (name == QLatin1String("anticlockwise")) {
        turn(false);
    } else if (name == QLatin1String("preview")) {
        p.setBrush(Qt::white);
        p.setPen(QPen(kIconColour, 3.5));
        p.drawRect(QRectF(7, 5, 26, 34));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kIconColour, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(28, 28), 9, 9);
        p.drawLine(QPointF(35, 35), QPointF(43, 43));
    }
    return QIcon(pixmap);
}

} // namespace

// Each addButton appends to this layout, so the order of the calls below is the left-to-right
// order, and the layout must exist before the first of them.
PageBar::PageBar(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(3);
    // The sheets' bars keep their controls at the right-hand edge, the preview's at the left.
    if (kind_ == Kind::Sheet)
        layout->addStretch(1);

    rotateAnti_ = addButton(QStringLiteral("anticlockwise"), QStringLiteral("หมุนทวนเข็มนาฬิกา"),
                            &PageBar::RotateAntiClockwise);
    rotateClock_ =
        addButton(QStringLiteral("clockwise"), QStringLiteral("หมุนตามเข็มนาฬิกา"), &PageBar::RotateClockwise);
    preview_ = addButton(QStringLiteral("preview"), QStringLiteral("Preview"), &PageBar::Preview);
    first_ = addButton(QStringLiteral("first"), QStringLiteral("หน้าแรก"), &PageBar::First);
    prev_ = addButton(QStringLiteral("previous"), QStringLiteral("หน้าก่อน"), &PageBar::Previous);

    // Both boxes start with the same text, so until the page-count box is written, Next finds them
    // equal and leaves the box as it is.
    const QString initial = kind_ == Kind::Sheet ? QStringLiteral("0") : QStringLiteral("1");
    start_ = new QLineEdit(initial, this);
    start_->setAlignment(Qt::AlignCenter);
    start_->setFixedWidth(52);
    layout->addWidget(start_);
    of_ = new QLabel(QStringLiteral("จาก"), this);
    layout->addWidget(of_);
    end_ = new QLineEdit(initial, this);
    end_->setAlignment(Qt::AlignCenter);
    end_->setFixedWidth(52);
    end_->setReadOnly(true);
    end_->setFocusPolicy(Qt::NoFocus);
    end_->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgb(192,192,192); border: 1px solid gray; }"));
    layout->addWidget(end_);

    next_ = addButton(QStringLiteral("next"), QStringLiteral("หน้าถัดไป"), &PageBar::Next);
    last_ = addButton(QStringLiteral("last"), QStringLiteral("หน้าสุดท้าย"), &PageBar::Last);
    zoomOut_ = addButton(QStringLiteral("zoomout"), QStringLiteral("ย่อ"), &PageBar::ZoomOut);
    zoomIn_ = addButton(QStringLiteral("zoomin"), QStringLiteral("ขยาย"), &PageBar::ZoomIn);

    // The buttons are hidden rather than left out, so their accessors and nameControls still reach
    // real widgets.
    if (kind_ == Kind::Preview) {
        // The preview window offers neither a preview of its own nor zoom.
        preview_->hide();
        zoomOut_->hide();
        zoomIn_->hide();
        layout->addStretch(1);
    }
}

// A click runs the given command on this bar inside guardedSlot, dropping the clicked flag. The
// cast relies on the QHBoxLayout installed by the constructor.
QToolButton* PageBar::addButton(const QString& icon, const QString& toolTip, void (PageBar::*command)()) {
    auto* button = new QToolButton(this);
    button->setIcon(barIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, guardedSlot([this, command](bool) { (this->*command)(); }));
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    return button;
}

// The old viewer's pageChanged is cut from every slot on this bar first, so only the new viewer
// writes the box; null leaves the bar unbound.
void PageBar::setViewer(PdfViewer* viewer) {
    if (viewer_)
        disconnect(viewer_, &PdfViewer::pageChanged, this, nullptr);
    viewer_ = viewer;
    if (viewer_)
        connect(viewer_, &PdfViewer::pageChanged, this, guardedSlot([this](int) { PageChange(); }));
}

// The anticlockwise button takes the suffix Counterclockwise, so member OPD gives
// BtnOPDCounterclockwise beside BtnOPDRotateClockwise.
void PageBar::nameControls(const QString& member) {
    const QString b = QStringLiteral("Btn") + member;
    first_->setObjectName(b + QStringLiteral("First"));
    prev_->setObjectName(b + QStringLiteral("Prev"));
    next_->setObjectName(b + QStringLiteral("Next"));
    last_->setObjectName(b + QStringLiteral("Last"));
    zoomIn_->setObjectName(b + QStringLiteral("ZoomIn"));
    zoomOut_->setObjectName(b + QStringLiteral("ZoomOut"));
    rotateClock_->setObjectName(b + QStringLiteral("RotateClockwise"));
    rotateAnti_->setObjectName(b + QStringLiteral("Counterclockwise"));
    preview_->setObjectName(b + QStringLiteral("Preview"));
    start_->setObjectName(QStringLiteral("Txt") + member + QStringLiteral("Start"));
    end_->setObjectName(QStringLiteral("Txt") + member + QStringLiteral("End"));
}

bool PageBar::viewerShows() const {
    return viewer_ && viewer_->isShowing();
}

// Unlike the other moves it is not gated by viewerShows, so the box reads 1 even with no viewer
// bound.
void PageBar::First() {
    if (viewer_)
        viewer_->first();
    start_->setText(QStringLiteral("1"));
}

// The test is on exact text: a box reading 1 stays 1 while the viewer still steps back, but 01
// does not match and is overwritten.
void PageBar::Previous() {
    if (!viewerShows())
        return;
    viewer_->prior();
    if (start_->text() != QLatin1String("1"))
        start_->setText(QString::number(viewer_->currentPageIndex()));
}

// With both boxes reading 5 the viewer still steps, but the box keeps 5.
void PageBar::Next() {
    if (!viewerShows())
        return;
    viewer_->next();
    if (start_->text() != end_->text())
        start_->setText(QString::number(viewer_->currentPageIndex()));
}

// On a sheet the box copies the count box's text as it stands; in the preview a box of 3 with a
// count of 7 becomes 7, read from the document.
void PageBar::Last() {
    if (!viewerShows())
        return;
    viewer_->last();
    if (kind_ == Kind::Sheet)
        start_->setText(end_->text());
    else if (start_->text() != end_->text())
        start_->setText(QString::number(viewer_->document()->pageCount()));
}

// This and the three below act only on a bound viewer and write neither box.
void PageBar::ZoomIn() {
    if (viewer_)
        viewer_->zoomIn();
}

void PageBar::ZoomOut() {
    if (viewer_)
        viewer_->zoomOut();
}

void PageBar::RotateClockwise() {
    if (viewer_)
        viewer_->rotateClockwise90();
}

void PageBar::RotateAntiClockwise() {
    if (viewer_)
        viewer_->rotateAntiClockwise90();
}

// An empty std::function means no command was set; calling it would throw std::bad_function_call.
void PageBar::Preview() {
    if (previewCommand_)
        previewCommand_();
}

// Runs from the connection made in setViewer; the signal's page number is ignored and the index is
// reread from the viewer.
void PageBar::PageChange() {
    // A viewer that stops showing keeps the boxes as the last opening left them.
    if (viewerShows())
        start_->setText(QString::number(viewer_->currentPageIndex()));
}

// The caller still sets the document and binds the viewer to a bar with setViewer.
PdfViewer* makeDocumentViewer(const QString& objectName, QWidget* parent) {
    auto* viewer = new PdfViewer(parent);
    viewer->setObjectName(objectName);
    viewer->setHandMode(true);
    return viewer;
}

} // namespace kelvo
