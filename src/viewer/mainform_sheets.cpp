// The record window's sheets: each sheet class is created here, placed into its page and, when it
// loads data, hooked to its loader.
#include "viewer/historysheets.h"
#include "viewer/mainform.h"
#include "viewer/scansheets.h"
#include "viewer/visitsheet.h"

namespace kelvo {

void TMainForm::createSheets() {
    visitSheet = new VisitSheet(this);
    setSheetContent(PageEMR, visitSheet);
    attachHistorySheets(*this);
    attachScanSheets(*this);
}

} // namespace kelvo
