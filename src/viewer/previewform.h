#pragma once
// The preview window: a maximised top-level window with a page bar along the top and a viewer
// showing the record window's shared document (the very object, not a copy). Every preview
// command makes a new one, which opens on page 1 and does not block the record window. Closing a
// preview window hides it; preview windows go away together with the record window that opened
// them. Zoom and rotation are this window's viewer's own.

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace kelvo {

class PageBar;
class PdfDocument;
class PdfViewer;

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    // A top-level window (no parent) showing the shared document.
    explicit TPreviewForm(PdfDocument* sharedDocument);

    PageBar* bar;
    PdfViewer* PreView;
    QLineEdit* currentPageBox; // "cxTextEdit1"
    QLineEdit* pageCountBox;   // "cxTextEdit2"

    // On show: the viewer becomes active (page 1 of a loaded document, blank on an empty one), the
    // current-page box reads "1", the page-count box the shared document's page count.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<PdfDocument> document_;
};

// The newest preview window; earlier ones stay until their record window goes.
extern QPointer<TPreviewForm> PreviewForm;

// Makes a new preview window on the shared document, tied to the record window (it is freed
// when the record window is), keeps it in PreviewForm and shows it maximised.
TPreviewForm* openPreviewWindow(PdfDocument* sharedDocument, QObject* recordWindow);

} // namespace kelvo
