/*
 * Checks the launcher's figure window: its window flags, size and place on the primary screen, the
 * mask cut from the figure picture, the actions shared by keys and the popup menu, and how
 * FormExists treats a widget before and after it is freed.
 */
#include "launcher/notifyform.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kelvo;

TEST(Launcher, IsASmallFramelessTopmostFigureNearTheLowerRightCorner) {
    TNotifyForm form;
    form.show();
    const Qt::WindowFlags f = form.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::Tool)); // no task-bar button
    EXPECT_EQ(form.size(), QSize(72, 118));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The screen's right() and bottom() are one less than its edges, so on a 1920x1080 screen the
    // window sits at (1800, 920).
    EXPECT_EQ(form.pos(), QPoint(screen.right() + 1 - 120, screen.bottom() + 1 - 160));
    EXPECT_FALSE(ComputerName.isEmpty());
}

TEST(Launcher, WindowIsCutToTheFigure) {
    const QImage img = TNotifyForm::figurePixmap().toImage();
    ASSERT_EQ(img.size(), QSize(72, 120));
    TNotifyForm form;
    const QRegion mask = form.mask();
    int silver = 0, figure = 0;
    // Only the window's 118 rows are compared; the picture's last two rows fall outside the
    // window.
    for (int y = 0; y < 118; ++y) {
        for (int x = 0; x < 72; ++x) {
            // Silver pixels must fall outside the mask and every other pixel inside it.
            const bool isSilver = img.pixelColor(x, y) == QColor(192, 192, 192);
            EXPECT_EQ(mask.contains(QPoint(x, y)), !isSilver) << x << "," << y;
            (isSilver ? silver : figure)++;
        }
    }
    EXPECT_GT(silver, 0);
    EXPECT_GT(figure, 1000);
}

TEST(Launcher, ExitKeyAndPopupItemShareOneAction) {
    TNotifyForm form;
    EXPECT_EQ(form.exitAction->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(form.adminEntryAction->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(form.exitAction->shortcutContext(), Qt::ApplicationShortcut);
    EXPECT_EQ(form.adminEntryAction->shortcutContext(), Qt::ApplicationShortcut);
    ASSERT_EQ(form.popupMenu->actions().size(), 1);
    EXPECT_EQ(form.popupMenu->actions().first()->text(), QString("สิ้นสุดการใช้งาน"));
    EXPECT_EQ(form.popupMenu->actions().first(), form.exitAction);
}

TEST(Launcher, FormExistsFindsOpenWindowsByIdentityOnly) {
    auto* w = new QWidget();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    // This raw address is kept past the delete: once the widget is freed, the same address must no
    // longer count as an open window.
    const QWidget* stale = w;
    EXPECT_TRUE(TNotifyForm::FormExists(stale));
    EXPECT_TRUE(TNotifyForm::IsFormExists(stale));
    QPointer<QWidget> guard(w);
    w->close();
    // WA_DeleteOnClose only posts the delete, so the posted events must be flushed before the
    // widget is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guard.isNull());
    EXPECT_FALSE(TNotifyForm::FormExists(stale));
    EXPECT_FALSE(TNotifyForm::FormExists(nullptr));
}
