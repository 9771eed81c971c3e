/*
 * Builds the history sheet of one page, giving it the data module, an HN reader and a flgLoad
 * setter that reach into the given form.
 */
#include "viewer/historysheets.h"
#include "data/datamodule.h"
#include "viewer/diagsheet.h"
#include "viewer/drugsheet.h"
#include "viewer/labsheet.h"
#include "viewer/mainform.h"
#include "viewer/xraysheet.h"

namespace kelvo {

QWidget* buildHistorySheet(TMainForm& form, int page) {
    SheetContext ctx;
    ctx.dm = DataModule1;
    // Both lambdas hold the form by reference, so it must outlive the sheet.
    ctx.hn = [&form] { return form.TxtHN->text(); };
    ctx.setFlgLoad = [&form] { form.flgLoad = true; };
    switch (page) {
    case TMainForm::PageDiag:
        return new DiagSheet(ctx);
    case TMainForm::PageLab:
        return new LabSheet(ctx);
    case TMainForm::PageDrug:
        return new DrugSheet(ctx);
    default:
        return new XraySheet(ctx);
    }
}

} // namespace kelvo
