/*
 * Builds the launcher window: a frameless tool window kept above other windows. A figure is drawn
 * once into a pixmap, which serves both as the window's mask and as the painted image. The
 * constructor also sets up the F9 and F10 shortcuts, a right-click menu whose one item is the exit
 * action, and two queries created without a connection. Each time the window is shown it moves
 * near the lower-right corner of the primary screen and refreshes the global ComputerName.
 */
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/guard.h"
#include "platform/sqlquery.h"

#include <QApplication>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kelvo {

TNotifyForm* NotifyForm = nullptr;
QString ComputerName;

namespace {
// Silver is both the figure's background fill and the colour the mask is cut by, so both uses must
// keep exactly this value.
const QColor kSilver(192, 192, 192);
}

TNotifyForm::TNotifyForm(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName(QStringLiteral("NotifyForm"));
    setAttribute(Qt::WA_QuitOnClose, true);
    // The window is two rows shorter than the 120-row pixmap, and the mask is cropped to the same
    // 72 x 118. The legs, drawn from row 106 with a height of 11, end above the cut.
    setFixedSize(72, 118);
    figure_ = figurePixmap();
    // Only the figure is visible and clickable.
    setMask(QBitmap::fromImage(
        figure_.toImage().createMaskFromColor(kSilver.rgb(), Qt::MaskInColor).copy(0, 0, 72, 118)));

    adminEntryAction = new QAction(QStringLiteral("Action1"), this);
    adminEntryAction->setObjectName(QStringLiteral("Action1"));
    adminEntryAction->setShortcut(QKeySequence(Qt::Key_F9));
    // The application context makes F9 work while any of the program's windows has focus, not only
    // this one; the addAction call below registers the shortcut.
    adminEntryAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(adminEntryAction, &QAction::triggered, this, guardedSlot([this](bool) { ConnSetting(); }));
    addAction(adminEntryAction);

    exitAction = new QAction(QStringLiteral("สิ้นสุดการใช้งาน"), this);
    exitAction->setObjectName(QStringLiteral("Action2"));
    exitAction->setShortcut(QKeySequence(Qt::Key_F10));
    exitAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(exitAction, &QAction::triggered, this, guardedSlot([this](bool) { ExitApp(); }));
    addAction(exitAction);

    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // The popup item is the exit action itself, so it shares F10 and the single triggered
    // connection made above.
    exitMenuItem = exitAction;
    popupMenu->addAction(exitMenuItem);

    QryVNLock = new SqlQuery(QStringLiteral("QryVNLock"), nullptr, this);
    QryHNDigit = new SqlQuery(QStringLiteral("QryHNDigit"), nullptr, this);
}

QPixmap TNotifyForm::figurePixmap() {
    // A clinician with a record folder, drawn without antialiasing so that edge pixels are
    // exactly the figure's colours or exactly silver.
    QPixmap pm(72, 120);
    pm.fill(kSilver);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(20, 40, 80));
    // Coat
    p.setBrush(QColor(245, 248, 252));
    p.drawRoundedRect(QRect(12, 44, 48, 62), 8, 8);
    // Collar and shirt
    p.setBrush(QColor(40, 120, 170));
    p.drawPolygon(QPolygon({QPoint(28, 44), QPoint(36, 60), QPoint(44, 44)}));
    // Head
    p.setBrush(QColor(236, 196, 160));
    p.drawEllipse(QRect(20, 8, 32, 34));
    // Hair
    p.setBrush(QColor(50, 40, 35));
    p.drawChord(QRect(20, 6, 32, 26), 0, 180 * 16);
    // Eyes and smile
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRect(29, 24, 2, 3));
    p.drawRect(QRect(41, 24, 2, 3));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: starting at 200 degrees and sweeping 140 ends at 340,
    // which traces the lower part of the rectangle as a smile.
    p.drawArc(QRect(30, 26, 12, 8), 200 * 16, 140 * 16);
    // Stethoscope
    p.setPen(QPen(QColor(60, 60, 70), 2));
    p.drawArc(QRect(22, 44, 28, 30), 180 * 16, 180 * 16);
    // Record folder with a red cross
    p.setPen(QColor(20, 40, 80));
    p.setBrush(QColor(70, 150, 90));
    p.drawRect(QRect(34, 70, 30, 36));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRect(38, 74, 22, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 40));
    p.drawRect(QRect(46, 79, 6, 18));
    p.drawRect(QRect(40, 85, 18, 6));
    // Legs
    p.setPen(QColor(20, 40, 80));
    p.setBrush(QColor(50, 60, 90));
    p.drawRect(QRect(20, 106, 12, 11));
    p.drawRect(QRect(40, 106, 12, 11));
    p.end();
    return pm;
}

void TNotifyForm::FormShow() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        // The window sits 120 and 160 pixels in from the right and bottom edges, so on a 1920 x
        // 1080 screen at the origin it lands at (1800, 920). Without a primary screen the position
        // is left as it was.
        move(g.x() + g.width() - 120, g.y() + g.height() - 160);
    }
    ComputerName = localComputerName();
    raise();
}

void TNotifyForm::ExitApp() {
    QApplication::quit();
}

bool TNotifyForm::FormExists(const QWidget* apForm) {
    // Only addresses are compared and apForm is never dereferenced; only top-level windows count,
    // so a child widget gives false.
    if (!apForm)
        return false;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (w == apForm)
            return true;
    }
    return false;
}

void TNotifyForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    guarded([this] { FormShow(); });
}

void TNotifyForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, figure_);
}

void TNotifyForm::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double-clicks with other buttons are dropped and not passed to the base class.
    if (event->button() == Qt::LeftButton)
        guarded([this] { AdvShaper1DblClick(); });
}

void TNotifyForm::contextMenuEvent(QContextMenuEvent* event) {
    popupMenu->popup(event->globalPos());
}

} // namespace kelvo
