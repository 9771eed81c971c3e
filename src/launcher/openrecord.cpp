// The double-click road, second half: the record window on the patient of the visit that HOSxP
// holds locked on this computer, or empty on its search box without a lock.
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "launcher/sheetplan.h"
#include "platform/convert.h"
#include "viewer/mainform.h"

namespace kelvo {

namespace {

// The record window's sheets by their index in the visible-sheet list.
QWidget* sheetAt(TMainForm& form, int index) {
    QWidget* const sheets[SheetCount] = {form.TabEMR,  form.TabDiag,       form.TabLab,    form.TabDrug,
                                         form.TabXray, form.TabEKG,        form.TabLabout, form.TabRefer,
                                         form.TabUS,   form.TabOPDScanPDF, form.TabIPD,    form.TabPatho};
    return sheets[index];
}

} // namespace

// The record window that an earlier double-click opened closes; it frees itself once control
// is back in the event loop. A window that has already freed itself is not among the open ones.
void TNotifyForm::closeRecordWindow() {
    if (FormExists(MainForm))
        MainForm->close();
}

void TNotifyForm::openRecordWindow() {
    TDataModule1& dm = *DataModule1;

    // 1, 2. The newest visit lock of this computer.
    dm.Conn_HIS->setConnected(true);
    QryVNLock->setConnection(dm.Conn_HIS);
    if (QryVNLock->sql().isEmpty())
        QryVNLock->setSql(TDataModule1::vnLockSql());
    QryVNLock->setParam(QStringLiteral("computername"), ComputerName);
    QryVNLock->open();
    const bool locked = !QryVNLock->isEmpty();
    const QString hn = QryVNLock->text(QStringLiteral("hn"));
    const QString vn = QryVNLock->text(QStringLiteral("vn"));

    // 3. Without a lock the window opens on its search box, with nothing loaded.
    const bool showSearch = !locked;
    if (!locked)
        CloseAllDataset();

    // 5. The window is on screen from here; its page control stays hidden until the end.
    MainForm = new TMainForm();
    TMainForm& form = *MainForm;

    // 6. Which sheets show and which opens first. A start sheet that is not a number ends the
    // double-click here, in the default error box.
    const SheetPlan plan = planSheets({dm.access_view_emr, dm.access_opd_scan, dm.access_ipd_scan},
                                      dm.AppConfig.Chk_VisibleTab, strToInt(dm.AppConfig.Chk_StartTab));

    // 7. The search box.
    form.TxtHN->setVisible(showSearch);
    form.BtnFind->setVisible(showSearch);
    form.hnCaption->setVisible(showSearch);

    // 8. Tabs.
    static constexpr int kTabOrder[] = {SheetEMR, SheetDiag,   SheetDrug, SheetLab,   SheetXray, SheetOPDScan,
                                        SheetEKG, SheetLabout, SheetUS,   SheetRefer, SheetIPD,  SheetPatho};
    for (int index : kTabOrder)
        form.cxPageControl1->setTabVisible(form.cxPageControl1->indexOf(sheetAt(form, index)),
                                           plan.visible[index]);

    // 9. The start sheet, even when its tab is hidden.
    if (plan.startSheet >= 0)
        form.cxPageControl1->setCurrentWidget(sheetAt(form, plan.startSheet));

    // 10. The locked visit's patient.
    // A patient whose look could not be audited is not shown: no sheet loads and the page
    // control stays hidden.
    if (locked) {
        DetailHold hold(dm.QryOPD); // the visit load reopens the drug lines itself
        form.TxtHN->setText(hn);
        form.Load_Data(hn);
        if (!form.searchWithheld()) {
            if (dm.access_view_emr)
                form.Load_Visit(vn);
            form.loadScanSheets(!dm.access_view_emr && dm.access_opd_scan, dm.access_ipd_scan);
        }
    }

    // 11-13.
    form.cxPageControl1->setVisible(!form.searchWithheld());
    form.show();
    form.raise();
    form.activateWindow();
    if (showSearch)
        form.TxtHN->setFocus();
}

} // namespace kelvo
