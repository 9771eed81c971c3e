// The preview window.
#include "viewer/previewform.h"

#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvo {

QPointer<TPreviewForm> PreviewForm;

TPreviewForm::TPreviewForm(PdfDocument* sharedDocument)
    : QWidget(nullptr, Qt::Window), document_(sharedDocument) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar = new PageBar(PageBar::Kind::Preview, this);
    bar->rotateAntiClockwiseButton()->setObjectName(QStringLiteral("BtnEKGCounterclockwise"));
    bar->rotateClockwiseButton()->setObjectName(QStringLiteral("BtnEKGRotateClockwise"));
    bar->firstButton()->setObjectName(QStringLiteral("cxButton2"));
    bar->previousButton()->setObjectName(QStringLiteral("cxButton3"));
    bar->nextButton()->setObjectName(QStringLiteral("cxButton5"));
    bar->lastButton()->setObjectName(QStringLiteral("cxButton4"));
    bar->zoomOutButton()->setObjectName(QStringLiteral("cxButton6"));
    bar->zoomInButton()->setObjectName(QStringLiteral("cxButton7"));
    currentPageBox = bar->currentPageBox();
    currentPageBox->setObjectName(QStringLiteral("cxTextEdit1"));
    pageCountBox = bar->pageCountBox();
    pageCountBox->setObjectName(QStringLiteral("cxTextEdit2"));
    layout->addWidget(bar);

    PreView = makeDocumentViewer(QStringLiteral("PreView"), this);
    PreView->setDocument(sharedDocument);
    bar->setViewer(PreView);
    layout->addWidget(PreView, 1);
    // Maximised: without a window manager the maximised state is not applied, so the window
    // starts at the size of the screen's work area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

void TPreviewForm::FormShow() {
    PreView->setActive(true);
    currentPageBox->setText(QStringLiteral("1"));
    pageCountBox->setText(QString::number(document_ ? document_->pageCount() : 0));
}

void TPreviewForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the program's own show, not the window system's restoring of a minimised window.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

TPreviewForm* openPreviewWindow(PdfDocument* sharedDocument, QObject* recordWindow) {
    auto* form = new TPreviewForm(sharedDocument);
    if (recordWindow)
        // Freed at once: the record window may itself be going in a deferred delete, after which
        // a later one would wait for the next turn of the event loop.
        QObject::connect(recordWindow, &QObject::destroyed, form, [form] { delete form; });
    PreviewForm = form;
    form->showMaximized();
    return form;
}

} // namespace kelvo
