#include "viewer/historysheets.h"
#include "data/datamodule.h"
#include "viewer/diagsheet.h"
#include "viewer/drugsheet.h"
#include "viewer/labsheet.h"
#include "viewer/mainform.h"
#include "viewer/xraysheet.h"

namespace kelvo {

void attachHistorySheets(TMainForm& form) {
    SheetContext ctx;
    ctx.dm = DataModule1;
    ctx.hn = [&form] { return form.TxtHN->text(); };
    ctx.setFlgLoad = [&form] { form.flgLoad = true; };

    form.diagSheet = new DiagSheet(ctx);
    form.setSheetContent(TMainForm::PageDiag, form.diagSheet);
    form.sheetLoaders.diag = [&form] { form.diagSheet->Load_Diag(); };

    form.labSheet = new LabSheet(ctx);
    form.setSheetContent(TMainForm::PageLab, form.labSheet);
    form.sheetLoaders.lab = [&form](const QString& group) { form.labSheet->Load_LabData(group); };

    form.drugSheet = new DrugSheet(ctx);
    form.setSheetContent(TMainForm::PageDrug, form.drugSheet);
    form.sheetLoaders.drug = [&form] { form.drugSheet->Load_DrugData(); };

    form.xraySheet = new XraySheet(ctx);
    form.setSheetContent(TMainForm::PageXray, form.xraySheet);
    form.sheetLoaders.xray = [&form] { form.xraySheet->Load_XrayData(); };
}

} // namespace kelvo
