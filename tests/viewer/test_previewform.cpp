// The preview window's placement: maximised, also where no window manager applies that state.
#include "platform/pdfdocument.h"
#include "viewer/previewform.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace kelvo;

TEST(PreviewForm, OpensMaximisedOverTheScreensWorkAreaWithOrWithoutAWindowManager) {
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    PdfDocument empty;
    {
        // Before any window manager could act on it, the window already covers the work area.
        TPreviewForm unshown(&empty);
        EXPECT_EQ(unshown.geometry(), workArea);
    }
    QWidget record;
    TPreviewForm* form = openPreviewWindow(&empty, &record);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
}
