// The record window's sheets: each sheet class is built here, on its page's first showing or its
// loader's first run, and placed into its page; the loader hooks build their sheet when needed.
#include "viewer/diagsheet.h"
#include "viewer/doctypesheets.h"
#include "viewer/drugsheet.h"
#include "viewer/historysheets.h"
#include "viewer/ipdscansheet.h"
#include "viewer/labsheet.h"
#include "viewer/mainform.h"
#include "viewer/opdscansheet.h"
#include "viewer/scansheets.h"
#include "viewer/visitsheet.h"
#include "viewer/xraysheet.h"

namespace kelvo {

// Every hook reaches its sheet through the typed accessor, so a loader's first run builds the
// sheet through sheet() and later runs reuse it; the lab hook passes its group to
// LabSheet::Load_LabData unchanged.
void TMainForm::createSheets() {
    sheetLoaders.diag = [this] { diagSheet()->Load_Diag(); };
    sheetLoaders.lab = [this](const QString& group) { labSheet()->Load_LabData(group); };
    sheetLoaders.drug = [this] { drugSheet()->Load_DrugData(); };
    sheetLoaders.xray = [this] { xraySheet()->Load_XrayData(); };
    sheetLoaders.ekg = [this] { ekgSheet()->load(); };
    sheetLoaders.labout = [this] { laboutSheet()->load(); };
    sheetLoaders.refer = [this] { referSheet()->load(); };
    sheetLoaders.us = [this] { usSheet()->load(); };
    sheetLoaders.pat = [this] { patSheet()->load(); };
    sheetLoaders.opdScan = [this] { opdScanSheet()->Load_OPDScan(); };
    sheetLoaders.ipdScan = [this] { ipdScanSheet()->Load_IPDScan(); };
}

// Called only from sheet(), after its range check, so index lies in 0..PageCount-1; every page
// from PageEKG to PageIPD falls to the default branch and is built by buildScanSheet.
QWidget* TMainForm::buildSheet(int index) {
    switch (index) {
    case PageEMR: {
        auto* visits = new VisitSheet(this);
        visits->AdvScrollBox1->setVisible(true);
        return visits;
    }
    case PageDiag:
    case PageLab:
    case PageDrug:
    case PageXray:
        return buildHistorySheet(*this, index);
    default:
        return buildScanSheet(*this, index);
    }
}

// Builds at most once per index: the result is cached in sheets_, so a second call for PageDrug
// returns the same widget. An index outside 0..PageCount-1 yields nullptr, and when a builder
// returns nullptr the slot stays empty, so the next call builds again.
QWidget* TMainForm::sheet(int index) {
    if (index < 0 || index >= PageCount)
        return nullptr;
    if (!sheets_[index]) {
        QWidget* built = buildSheet(index);
        sheets_[index] = built;
        setSheetContent(index, built);
        // Built while its page is on screen, it must show now rather than at the next event loop.
        if (built)
            built->show();
    }
    return sheets_[index];
}

// Reads the cache only; unlike sheet() it never builds a sheet.
bool TMainForm::sheetBuilt(int index) const {
    return index >= 0 && index < PageCount && sheets_[index];
}

// Each cast holds only while buildSheet makes, for that index, the class the accessor names; a
// mismatch is not detected here.
VisitSheet* TMainForm::visitSheet() {
    return static_cast<VisitSheet*>(sheet(PageEMR));
}
DiagSheet* TMainForm::diagSheet() {
    return static_cast<DiagSheet*>(sheet(PageDiag));
}
LabSheet* TMainForm::labSheet() {
    return static_cast<LabSheet*>(sheet(PageLab));
}
DrugSheet* TMainForm::drugSheet() {
    return static_cast<DrugSheet*>(sheet(PageDrug));
}
XraySheet* TMainForm::xraySheet() {
    return static_cast<XraySheet*>(sheet(PageXray));
}
DocTypeSheet* TMainForm::ekgSheet() {
    return static_cast<DocTypeSheet*>(sheet(PageEKG));
}
DocTypeSheet* TMainForm::laboutSheet() {
    return static_cast<DocTypeSheet*>(sheet(PageLabout));
}
DocTypeSheet* TMainForm::referSheet() {
    return static_cast<DocTypeSheet*>(sheet(PageRefer));
}
DocTypeSheet* TMainForm::usSheet() {
    return static_cast<DocTypeSheet*>(sheet(PageUS));
}
DocTypeSheet* TMainForm::patSheet() {
    return static_cast<DocTypeSheet*>(sheet(PagePatho));
}
OPDScanSheet* TMainForm::opdScanSheet() {
    return static_cast<OPDScanSheet*>(sheet(PageOPDScan));
}
IPDScanSheet* TMainForm::ipdScanSheet() {
    return static_cast<IPDScanSheet*>(sheet(PageIPD));
}

} // namespace kelvo
