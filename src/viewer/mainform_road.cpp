// The record window's document road, confidential-document question and preview command.
#include "viewer/documentroad.h"
#include "viewer/mainform.h"
#include "viewer/previewform.h"

namespace kelvo {

void TMainForm::createDocumentRoad() {
    // No data module of its own: the one instance, as it is when a document opens.
    documentRoad = new DocumentRoad(nullptr, gtPDFDocument1, gtPDFDocument2, this);
}

void TMainForm::Load_PDF(PdfViewer* PDFView, QLineEdit* TxtStart, QLineEdit* TxtEnd,
                         const QString& doctype_id, const QString& tbl, const QString& vn,
                         const QString& hn) {
    documentRoad->Load_PDF(PDFView, TxtStart, TxtEnd, doctype_id, tbl, vn, hn);
}

void TMainForm::Load_IPDPDF(const QString& Doctype) {
    documentRoad->Load_IPDPDF(Doctype);
}

bool TMainForm::AskDocumentPassword(DocumentSide side) {
    return documentRoad->AskDocumentPassword(side);
}

void TMainForm::Preview() {
    openPreviewWindow(gtPDFDocument1, this);
}

} // namespace kelvo
