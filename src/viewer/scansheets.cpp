#include "viewer/scansheets.h"

#include "viewer/doctypesheets.h"
#include "viewer/ipdscansheet.h"
#include "viewer/mainform.h"
#include "viewer/opdscansheet.h"

namespace kelvo {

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

void attachScanSheets(TMainForm& form) {
    auto* host = new MainFormDocumentHost(form);
    QVector<DocTypeSheet*> sheets;
    for (const DocTypeMember& m : docTypeMembers()) {
        auto* sheet = new DocTypeSheet(m, *host);
        form.setSheetContent(m.pageIndex, sheet);
        sheets << sheet;
    }
    form.ekgSheet = sheets[0];
    form.laboutSheet = sheets[1];
    form.referSheet = sheets[2];
    form.usSheet = sheets[3];
    form.patSheet = sheets[4];
    form.sheetLoaders.ekg = [&form] { form.ekgSheet->load(); };
    form.sheetLoaders.labout = [&form] { form.laboutSheet->load(); };
    form.sheetLoaders.refer = [&form] { form.referSheet->load(); };
    form.sheetLoaders.us = [&form] { form.usSheet->load(); };
    form.sheetLoaders.pat = [&form] { form.patSheet->load(); };

    form.opdScanSheet = new OPDScanSheet(*host);
    form.setSheetContent(TMainForm::PageOPDScan, form.opdScanSheet);
    form.sheetLoaders.opdScan = [&form] { form.opdScanSheet->Load_OPDScan(); };

    form.ipdScanSheet = new IPDScanSheet(*host);
    form.setSheetContent(TMainForm::PageIPD, form.ipdScanSheet);
    form.documentRoad->setIpdSheet(form.ipdScanSheet->IPDView, form.ipdScanSheet->TxtIPDStart,
                                   form.ipdScanSheet->TxtIPDEnd);
    form.sheetLoaders.ipdScan = [&form] { form.ipdScanSheet->Load_IPDScan(); };
}

} // namespace kelvo
