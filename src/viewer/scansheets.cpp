/*
 * Connects the record window to its document sheets: MainFormDocumentHost answers the sheets' host
 * interface by forwarding each call to a widget, flag or method of the form. buildScanSheet
 * creates the sheet for a page index, with one host shared by every sheet. The flag accessors
 * return references, so a sheet that sets one writes the form's own flag.
 */
#include "viewer/scansheets.h"

#include "viewer/doctypesheets.h"
#include "viewer/ipdscansheet.h"
#include "viewer/mainform.h"
#include "viewer/opdscansheet.h"

namespace kelvo {

// The form is the host's parent, so the host goes with the form and buildScanSheet can find it as
// a child.
MainFormDocumentHost::MainFormDocumentHost(TMainForm& form) : QObject(&form), form_(form) {}

TDataModule1* MainFormDocumentHost::dataModule() const {
    return DataModule1;
}
bool& MainFormDocumentHost::loadingDocuments() {
    return form_.FlgonLoad;
}
bool& MainFormDocumentHost::typeFilterAtWork() {
    return form_.flgCboTypeChage;
}
bool& MainFormDocumentHost::doctorFilterAtWork() {
    return form_.flgCboDoctorChage;
}
int MainFormDocumentHost::activePageIndex() const {
    return form_.cxPageControl1->currentIndex();
}
QString MainFormDocumentHost::hnText() const {
    return form_.TxtHN->text();
}
PdfDocument* MainFormDocumentHost::shownDocument() const {
    return form_.gtPDFDocument1;
}

void MainFormDocumentHost::loadOpdDocument(PdfViewer* view, QLineEdit* start, QLineEdit* end,
                                           const QString& doctypeId, const QString& tbl, const QString& vn,
                                           const QString& hn) {
    form_.Load_PDF(view, start, end, doctypeId, tbl, vn, hn);
}

void MainFormDocumentHost::loadIpdDocument(const QString& doctype) {
    form_.Load_IPDPDF(doctype);
}

bool MainFormDocumentHost::askDocumentPassword(DocumentSide side) {
    return form_.AskDocumentPassword(side);
}

void MainFormDocumentHost::showPreview() {
    form_.Preview();
}

QWidget* buildScanSheet(TMainForm& form, int page) {
    // Takes the first direct child of this type, so later sheets reuse the host the first one
    // made.
    auto* host = form.findChild<MainFormDocumentHost*>(QString(), Qt::FindDirectChildrenOnly);
    if (!host)
        host = new MainFormDocumentHost(form);
    if (page == TMainForm::PageOPDScan)
        return new OPDScanSheet(*host);
    if (page == TMainForm::PageIPD) {
        auto* sheet = new IPDScanSheet(*host);
        form.documentRoad->setIpdSheet(sheet->IPDView, sheet->TxtIPDStart, sheet->TxtIPDEnd);
        return sheet;
    }
    // Any other page is matched against the document-type members; the first match wins and an
    // unknown page gives null.
    for (const DocTypeMember& m : docTypeMembers()) {
        if (m.pageIndex == page)
            return new DocTypeSheet(m, *host);
    }
    return nullptr;
}

} // namespace kelvo
