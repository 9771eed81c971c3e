// The double-click road, first half: find the HOSxP client and the HOSxP user logged in on this
// computer, prepare the scanned-document database, store who is looking and from where, close
// any open record window and evaluate the user's rights. The second half opens the record window.
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace kelvo {

namespace {

// Whether the HOSxP user holds a right; the pattern goes to the server as a LIKE pattern.
bool canAccess(TDataModule1& dm, const QString& pattern) {
    dm.QryCanAccess->setParam(QStringLiteral("username"),
                              dm.QryOnlineUser->value(QStringLiteral("kskloginname")));
    dm.QryCanAccess->setParam(QStringLiteral("rightname"), pattern);
    dm.QryCanAccess->open();
    return dm.QryCanAccess->value(QStringLiteral("cc")).toLongLong() > 0;
}

} // namespace

QString TNotifyForm::HosxpClientExe = QStringLiteral("HosMy.exe");

bool TNotifyForm::processExists(const QString& exeFileName) {
    return kelvo::processExists(exeFileName);
}

void TNotifyForm::CloseAllDataset() {
    TDataModule1& dm = *DataModule1;
    for (SqlQuery* q : {dm.QryPatient, dm.QryOPD, dm.QryOPDScreen, dm.QryDraw, dm.QryDent, dm.QryScanList,
                        dm.QryOper, dm.QryDrug, dm.QryDiagText, dm.QryTest, dm.QryIPDDetail,
                        dm.QryDoctypeList, dm.QryDoctype, dm.QryDocLicense, dm.QryXray})
        q->close();
}

void TNotifyForm::AdvShaper1DblClick() {
    if (loginRoad())
        openRecordWindow();
}

// Returns true when the user may see the record window; every other ending has shown its
// message. Failures are not caught here: they end the double-click in the default error box.
bool TNotifyForm::loginRoad() {
    TDataModule1& dm = *DataModule1;

    // 1. The first work file of the document road, left by an earlier opening.
    if (QFileInfo::exists(QStringLiteral("output.pdf")))
        QFile::remove(QStringLiteral("output.pdf"));

    // 2, 3. Settings, and both connections when either is closed.
    dm.Read_INIFile();
    if (!dm.Conn_HIS->connected() || !dm.Conn_PDF->connected())
        dm.ConnectDB();

    // 4. The HOSxP client must run on this computer.
    if (!processExists(HosxpClientExe)) {
        dialogs::showMessage(QStringLiteral("กรุณาเปิด HOSxP ก่อนคะ"));
        QCoreApplication::processEvents();
        return false;
    }

    // 5. A HOSxP user must be logged in from this computer.
    dm.QryOnlineUser->setParam(QStringLiteral("compname"), localComputerName());
    dm.QryOnlineUser->open();
    if (dm.QryOnlineUser->isEmpty()) {
        dialogs::showMessage(QStringLiteral("กรุณา login  HOSxP ก่อนคะ"));
        QCoreApplication::processEvents();
        return false;
    }

    // 6. The pin and mark tables.
    dm.CheckTable();

    // 7. Who is looking, and from where: written into audit rows and watermarks.
    dm.hosxp_username = QStringLiteral("HOSxP ") + dm.QryOnlineUser->text(QStringLiteral("fullname"));
    dm.hosxp_ipaddress = localIPAddress();

    // 8. HOSxP's HN length replaces the settings file's for the rest of this run.
    QryHNDigit->setConnection(dm.Conn_HIS);
    QryHNDigit->setSql(TDataModule1::hnDigitSql());
    QryHNDigit->open();
    dm.AppConfig.HN_LENGTH = QryHNDigit->text(QStringLiteral("hn_digit")).left(2);

    // 9, 10. Any open record window closes (it frees itself later); the patient queries close.
    closeRecordWindow();
    CloseAllDataset();

    // 11. The admission flag of OPD document rows, added when missing.
    dm.QryCheckfield->setConnection(dm.Conn_PDF);
    dm.QryCheckfield->open();
    if (dm.QryCheckfield->isEmpty())
        dm.QryAddField->execSql();

    // 12. Rights.
    dm.access_view_emr = canAccess(dm, QStringLiteral("%View_EMR%"));
    dm.access_opd_scan = canAccess(dm, QStringLiteral("%VIEW_OPD_DOCUMENT_SCAN%"));
    dm.access_ipd_scan = canAccess(dm, QStringLiteral("%VIEW_IPD_DOCUMENT_SCAN%"));
    dm.access_xray = canAccess(dm, QStringLiteral("%DOCTOR%"));

    // 13. At least one viewing right.
    if (!dm.access_view_emr && !dm.access_opd_scan && !dm.access_ipd_scan) {
        dialogs::showMessage(QStringLiteral("กรุณาตรวจสอบสิทธิ์ในการเข้าถึงของท่านใน Hosxp"));
        return false;
    }
    return true;
}

} // namespace kelvo
