// The double-click road against a real HOSxP database, a real scanned-document database and
// real running processes: its three messages, what it leaves in the data module, the admission
// column, the pin tables and the rights.
#include "data/config.h"
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/guard.h"
#include "platform/widgets/boundwidgets.h"
#include "support/scripteddialogs.h"
#include "support/standinprocess.h"
#include "support/testdb.h"
#include "viewer/mainform.h"
#include "viewer/scanwindow.h"
#include "viewer/visitsheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;
using kelvo::test::StandInProcess;
using kelvo::test::TestDatabases;
using kelvo::test::uniqueProgramName;

namespace {

const QString kNoClient = QStringLiteral("กรุณาเปิด HOSxP ก่อนคะ");
const QString kNoLogin = QStringLiteral("กรุณา login  HOSxP ก่อนคะ");
const QString kNoRight = QStringLiteral("กรุณาตรวจสอบสิทธิ์ในการเข้าถึงของท่านใน Hosxp");

bool tableExists(QSqlDatabase db, const QString& table) {
    return TestDatabases::scalar(db,
                                 "select count(*) from information_schema.tables where table_schema = "
                                 "database() and table_name = ?",
                                 {table})
               .toInt() == 1;
}

bool hasAdmitColumn(QSqlDatabase db) {
    return TestDatabases::scalar(db, "select count(*) from information_schema.columns where table_schema = "
                                     "database() and table_name = 'tb_opd' and column_name = 'admit'")
               .toInt() == 1;
}

class LoginRoad : public ::testing::Test {
protected:
    explicit LoginRoad(const QStringList& pdfFixtures = {}, const QStringList& hisFixtures = {})
        : db(hisFixtures, pdfFixtures) {
        DataModule1 = &dm;
        db.connect(dm);
        dm.settingsPath = work.filePath(QStringLiteral("QRVNotify.ini"));
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        TNotifyForm::HosxpClientExe = uniqueProgramName(QStringLiteral("Hq"), QStringLiteral(".exe"));
    }
    ~LoginRoad() override {
        if (TNotifyForm::FormExists(MainForm))
            delete MainForm;
        MainForm = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(oldCwd);
        TNotifyForm::HosxpClientExe = QStringLiteral("HosMy.exe");
        DataModule1 = nullptr;
    }

    // The HOSxP client runs here, as a compatibility layer shows it: with its Windows path.
    void startClient() {
        client = std::make_unique<StandInProcess>(QStringLiteral("C:\\Program Files\\HOSxP\\") +
                                                  TNotifyForm::HosxpClientExe.toLower());
    }
    void addUser(const QString& login, const QString& name, const QString& rights) {
        TestDatabases::exec(db.his(), "insert into opduser (loginname, name, accessright) values (?, ?, ?)",
                            {login, name, rights});
    }
    void logIn(const QString& login, const QString& computer = localComputerName()) {
        TestDatabases::exec(db.his(), "insert into onlineuser (kskloginname, servername) values (?, ?)",
                            {login, computer});
    }
    void doubleClick() {
        guarded([this] { form.AdvShaper1DblClick(); });
    }

    QTemporaryDir work;
    QString oldCwd;
    TestDatabases db;
    TDataModule1 dm;
    TNotifyForm form;
    ScriptedDialogs boxes;
    std::unique_ptr<StandInProcess> client;
};

// The road on to the record window: patients and visits in the HOSxP database, the settings
// file's sheet list and start sheet.
class OpenRecord : public LoginRoad {
protected:
    OpenRecord() : LoginRoad({}, {QStringLiteral("record-window.sql")}) {
        ComputerName = localComputerName();
        startClient();
        addUser("doc1", "นพ.ทดสอบ", "[View_EMR][VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN][DOCTOR]");
        logIn("doc1");
        sheets(kelvo::kDefaultVisibleTab, "1");
    }
    void sheets(const QString& visible, const QString& start) {
        SettingsFormValues settings;
        settings.VisibleTab = visible;
        settings.StartTab = start;
        writeConfig(dm.settingsPath, settings);
    }
    void lock(const QString& vn, const QString& when = "2024-01-01 08:00:00") {
        TestDatabases::exec(db.his(),
                            "insert into vn_lock (vn, lock_computer, lock_date_time) values (?, ?, ?)",
                            {vn, localComputerName(), when});
    }
    void rights(const QString& accessright) {
        TestDatabases::exec(db.his(), "update opduser set accessright = ? where loginname = 'doc1'",
                            {accessright});
    }
    QStringList visibleTabs() const {
        QStringList out;
        for (int i = 0; i < MainForm->cxPageControl1->count(); ++i) {
            if (MainForm->cxPageControl1->isTabVisible(i))
                out << MainForm->cxPageControl1->widget(i)->objectName();
        }
        return out;
    }
    int searchRows() { return TestDatabases::count(db.pdf(), "tb_opd_logfile"); }
    // Patient A, who has OPD and IPD documents, has the visit locked on this computer.
    void lockPatientWithDocuments() {
        kelvo::test::seedDocuments(db);
        kelvo::writeNoScanPlaceholder(work.filePath(QStringLiteral("noscan.pdf")));
        TestDatabases::exec(db.his(),
                            "insert into vn_stat (vn, hn, vstdate) values ('660000000003', ?, '2023-05-01')",
                            {kelvo::test::HnA});
        lock("660000000003");
    }
};

class LoginRoadFirstRun : public LoginRoad {
protected:
    LoginRoadFirstRun() : LoginRoad({QStringLiteral("scan-before-first-run.sql")}) {}
};

} // namespace

TEST_F(LoginRoad, WithoutTheHosxpClientItStopsAfterClearingTheWorkFile) {
    QFile f(work.filePath(QStringLiteral("output.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    addUser("doc1", "หมอหนึ่ง", "[View_EMR]");
    logIn("doc1");
    dm.access_view_emr = true; // a previous double-click's values stay
    dm.hosxp_username = "HOSxP earlier";

    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoClient}));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("output.pdf"))));
    EXPECT_TRUE(dm.access_view_emr);
    EXPECT_EQ(dm.hosxp_username, "HOSxP earlier");
    EXPECT_FALSE(tableExists(db.pdf(), "tb_opd_mark"));
}

TEST_F(LoginRoad, WithoutAnOnlineRowForThisComputerItAsksForALogin) {
    startClient();
    addUser("doc1", "หมอหนึ่ง", "[View_EMR]");
    logIn("doc1", localComputerName() + "-other");
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoLogin}));
    EXPECT_FALSE(tableExists(db.pdf(), "tb_drug_mark"));
    EXPECT_TRUE(dm.hosxp_username.isEmpty());
}

TEST_F(LoginRoadFirstRun, WithoutAViewingRightItPreparesTheDatabaseAndStops) {
    startClient();
    addUser("doc1", "นพ.ทดสอบ ใจดี", "[DOCTOR][OPD_ORDER]");
    logIn("doc1");
    TestDatabases::exec(db.his(), "insert into sys_var (sys_name, sys_value) values ('hn_digit', '9')");
    // A patient query left open by an earlier record window.
    const QString xraySql = dm.QryXray->sql();
    dm.QryXray->setSql("select 1 as x");
    dm.QryXray->open();
    ASSERT_TRUE(dm.QryXray->active());

    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoRight}));
    EXPECT_EQ(dm.hosxp_username, "HOSxP นพ.ทดสอบ ใจดี");
    EXPECT_EQ(dm.hosxp_ipaddress, localIPAddress());
    EXPECT_EQ(dm.AppConfig.HN_LENGTH.str(), "9");
    EXPECT_FALSE(dm.access_view_emr || dm.access_opd_scan || dm.access_ipd_scan);
    EXPECT_TRUE(dm.access_xray);
    EXPECT_TRUE(tableExists(db.pdf(), "tb_opd_mark"));
    EXPECT_TRUE(tableExists(db.pdf(), "tb_ipd_mark"));
    EXPECT_TRUE(tableExists(db.pdf(), "tb_drug_mark"));
    EXPECT_TRUE(hasAdmitColumn(db.pdf()));
    EXPECT_FALSE(dm.QryXray->active());
    dm.QryXray->setSql(xraySql);
    // The online row stays open for the summary sheet.
    EXPECT_EQ(dm.QryOnlineUser->text("kskloginname"), "doc1");
}

TEST_F(LoginRoad, AnOnlineLoginWithoutAUserRowHasNoNameAndNoRight) {
    startClient();
    logIn("ghost");
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoRight}));
    EXPECT_EQ(dm.hosxp_username, "HOSxP ");
    EXPECT_FALSE(dm.access_view_emr || dm.access_opd_scan || dm.access_ipd_scan || dm.access_xray);
}

// A login name with quotes and backslashes goes to the server bound; the admission column that
// is already there is left alone (adding it again would fail).
TEST_F(LoginRoad, AUserWithViewingRightsPassesWithAnyLoginName) {
    startClient();
    const QString login = "o'ne\\il\\";
    addUser(login, "O'Neil", "[View_EMR][VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN][DOCTOR]");
    logIn(login);
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_TRUE(dm.access_view_emr && dm.access_opd_scan && dm.access_ipd_scan && dm.access_xray);
    EXPECT_EQ(dm.hosxp_username, "HOSxP O'Neil");
    EXPECT_TRUE(hasAdmitColumn(db.pdf()));
}

TEST_F(LoginRoad, RightsFollowTheServersLikeRules) {
    startClient();
    addUser("u1", "u", "");
    logIn("u1");
    struct Case {
        const char* rights;
        bool emr, opd, ipd, xray;
    };
    const Case cases[] = {
        {"[View_EMR]", true, false, false, false},
        {"[VIEW_EMR]", true, false, false, false}, // letter case follows the column's collation
        {"[VIEW_OPD_DOCUMENT_SCAN]", false, true, false, false},
        {"[VIEW-OPD DOCUMENTxSCAN]", false, true, false, false}, // "_" matches any one character
        {"[VIEW_IPD_DOCUMENT_SCAN]", false, false, true, false},
        {"[VIEWOPDDOCUMENTSCAN]", false, false, false, false},
        {"[DOCTORS]", false, false, false, true},
        {"View_EMRDOCTORVIEW_IPD_DOCUMENT_SCAN", true, false, true, true},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rights);
        TestDatabases::exec(db.his(), "update opduser set accessright = ? where loginname = 'u1'",
                            {QString::fromUtf8(c.rights)});
        boxes.clear();
        doubleClick();
        EXPECT_EQ(dm.access_view_emr, c.emr);
        EXPECT_EQ(dm.access_opd_scan, c.opd);
        EXPECT_EQ(dm.access_ipd_scan, c.ipd);
        EXPECT_EQ(dm.access_xray, c.xray);
        EXPECT_EQ(boxes.texts(), (c.emr || c.opd || c.ipd) ? QStringList() : QStringList({kNoRight}));
    }
}

TEST_F(LoginRoad, HnLengthComesFromHosxpCutToTwoCharacters) {
    startClient();
    addUser("u1", "u", "[DOCTOR]");
    logIn("u1");
    SettingsFormValues settings;
    settings.HN_LENGTH = "7";
    writeConfig(dm.settingsPath, settings);
    struct Case {
        const char* stored; // nullptr: no sys_var row
        const char* length;
    };
    const Case cases[] = {{"9", "9"}, {"123", "12"}, {nullptr, ""}, {"", ""}};
    for (const Case& c : cases) {
        TestDatabases::exec(db.his(), "delete from sys_var");
        if (c.stored)
            TestDatabases::exec(db.his(), "insert into sys_var (sys_name, sys_value) values ('hn_digit', ?)",
                                {QString::fromUtf8(c.stored)});
        doubleClick();
        EXPECT_EQ(dm.AppConfig.HN_LENGTH.str(), QString::fromUtf8(c.length))
            << (c.stored ? c.stored : "(none)");
    }
}

// Open connections are kept even when the settings file now names another server; closed ones
// are opened from the file, and a port that is not a number ends the double-click in the error box.
TEST_F(LoginRoad, ConnectsOnlyWhenAConnectionIsClosed) {
    SettingsFormValues settings;
    settings.DB_PORT = "1";
    settings.HIS_DB_PORT = "abc";
    writeConfig(dm.settingsPath, settings);
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoClient})); // no reconnect, so no port error
    EXPECT_TRUE(dm.Conn_HIS->connected() && dm.Conn_PDF->connected());

    boxes.clear();
    dm.Conn_HIS->setConnected(false);
    doubleClick();
    ASSERT_EQ(boxes.errors().size(), 1);
    EXPECT_TRUE(boxes.errors().first().contains("abc"));
    EXPECT_FALSE(dm.Conn_HIS->connected());
}

TEST_F(OpenRecord, ALockedVisitOpensTheWindowOnItsPatient) {
    lock("650115190000", "2024-01-01 08:00:00");
    lock("650201080000", "2024-01-02 08:00:00"); // the newest lock of this computer wins
    TestDatabases::exec(db.his(), "insert into vn_lock (vn, lock_computer, lock_date_time) values "
                                  "('660505100000', 'OTHER-PC', '2024-02-01 00:00:00')");
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    TMainForm& form = *MainForm;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.TxtHN->text(), "000000123");
    EXPECT_TRUE(form.TxtHN->isHidden() && form.BtnFind->isHidden() && form.hnCaption->isHidden());
    EXPECT_TRUE(form.cxPageControl1->isVisible());
    EXPECT_EQ(form.cxPageControl1->currentWidget(), form.TabEMR);
    EXPECT_FALSE(visibleTabs().contains("TabPatho"));
    EXPECT_EQ(visibleTabs().size(), 11);
    EXPECT_EQ(DataModule1->QryPatient->text("hn"), "000000123");
    EXPECT_TRUE(DataModule1->QryOPDScreen->active()); // the EMR right loads the visit details
    EXPECT_EQ(searchRows(), 1);
}

TEST_F(OpenRecord, WithoutALockTheWindowOpensEmptyOnItsSearchBox) {
    DataModule1->QryPatient->setParam("hn", "000000123");
    DataModule1->QryPatient->open();
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_TRUE(MainForm->TxtHN->isVisible() && MainForm->BtnFind->isVisible() &&
                MainForm->hnCaption->isVisible());
    EXPECT_EQ(MainForm->focusWidget(), MainForm->TxtHN);
    EXPECT_TRUE(MainForm->TxtHN->text().isEmpty());
    EXPECT_FALSE(DataModule1->QryPatient->active());
    EXPECT_EQ(visibleTabs().size(), 11); // the sheets follow the list and the rights all the same
    EXPECT_EQ(searchRows(), 0);
}

// A window opened without a lock after one that showed a visit shows nothing of that patient:
// the visit record sheet's diagnoses, drawing and dental note are as empty as its other panels.
TEST_F(OpenRecord, AWindowWithoutALockShowsNothingOfThePreviousPatient) {
    TestDatabases::exec(db.his(), "insert into pe_image (vn, image1) values ('650201080000', ?)",
                        {QByteArray("not a picture")});
    lock("650201080000");
    doubleClick();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    TDataModule1& data = *DataModule1;
    ASSERT_TRUE(data.QryOPD->locate("vn", "650201080000"));
    MainForm->Load_Visit(QString());
    ASSERT_EQ(data.QryDiagText->recordCount(), 2);
    ASSERT_EQ(data.QryDent->recordCount(), 1);
    ASSERT_EQ(data.QryDraw->recordCount(), 1);

    TestDatabases::exec(db.his(), "delete from vn_lock");
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    VisitSheet* visit = MainForm->visitSheet();
    EXPECT_EQ(visit->GridDiag->model()->rowCount(), 0);
    EXPECT_EQ(visit->GridDrug->model()->rowCount(), 0);
    EXPECT_EQ(visit->headerEdit("dental_note")->text(), "");
    EXPECT_TRUE(visit->image1->binding()->value().isNull());
    for (SqlQuery* q : {data.QryDiagText, data.QryDent, data.QryDraw})
        EXPECT_FALSE(q->active()) << q->objectName().toStdString();
}

TEST_F(OpenRecord, ALockWithoutAVisitRowOpensWithAnEmptyHn) {
    lock("999999999999");
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({"ไม่พบข้อมูล"}));
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(MainForm->TxtHN->text(), "");
    EXPECT_TRUE(MainForm->cxPageControl1->isVisible());
}

TEST_F(OpenRecord, AStartSheetThatIsNotANumberLeavesTheWindowWithItsPagesHidden) {
    lock("650201080000");
    sheets(kelvo::kDefaultVisibleTab, "x");
    doubleClick();
    ASSERT_EQ(boxes.errors().size(), 1);
    EXPECT_TRUE(boxes.errors().first().contains("'x'"));
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(MainForm->cxPageControl1->isVisible());
    EXPECT_EQ(searchRows(), 0);
}

// An OPD-scan user with start sheet 12 opens on the pathology sheet although the default list
// hides it; the EMR sheets are hidden and the visit details are not loaded.
TEST_F(OpenRecord, StartSheetOfADocumentRightOpensEvenWhenHidden) {
    lock("650201080000");
    rights("[VIEW_OPD_DOCUMENT_SCAN]");
    sheets(kelvo::kDefaultVisibleTab, "12");
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(MainForm->cxPageControl1->currentWidget(), MainForm->TabPatho);
    EXPECT_EQ(visibleTabs(), QStringList({"TabEKG", "TabLabout", "TabRefer", "TabUS", "TabOPDScanPDF"}));
    EXPECT_FALSE(DataModule1->QryOPDScreen->active());
    EXPECT_EQ(searchRows(), 1);
}

// One double-click is one look: whichever sheet the window opens on, each sheet loads once and
// each audit row is written once, also when the launcher's own loads already ran that sheet's
// loader before the page control's first showing. Patient A has OPD and IPD documents.
TEST_F(OpenRecord, OneDoubleClickWritesEachAuditRowOnce) {
    lockPatientWithDocuments();
    struct Case {
        const char* name;
        const char* rights;
        QString visible;
        const char* start;
        const char* page; // the page the window shows
        int opdViews, ipdSearches, ipdViews;
    };
    const QString all = QStringLiteral("[View_EMR][VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN]");
    const Case cases[] = {
        {"start sheet 11", "all", kelvo::kDefaultVisibleTab, "11", "TabIPD", 0, 1, 1},
        {"start sheet 10", "all", kelvo::kDefaultVisibleTab, "10", "TabOPDScanPDF", 1, 1, 1},
        {"IPD-only user, start sheet 1", "[VIEW_IPD_DOCUMENT_SCAN]", kelvo::kDefaultVisibleTab, "1", "TabIPD",
         0, 1, 1},
        {"list 1,10", "all", QStringLiteral(";1,10"), "1", "TabIPD", 0, 1, 1},
        {"OPD-only user, start sheet 10", "[VIEW_OPD_DOCUMENT_SCAN]", kelvo::kDefaultVisibleTab, "10",
         "TabOPDScanPDF", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rights(QString::fromLatin1(c.rights) == "all" ? all : QString::fromLatin1(c.rights));
        sheets(c.visible, QString::fromLatin1(c.start));
        TestDatabases::exec(db.pdf(), "delete from tb_opd_logfile");
        TestDatabases::exec(db.pdf(), "delete from tb_ipd_logfile");
        boxes.clear();
        doubleClick();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
        ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
        EXPECT_EQ(MainForm->cxPageControl1->currentWidget()->objectName(), c.page);
        EXPECT_EQ(kelvo::test::auditRows(db, "tb_opd_logfile", "Search"), 1);
        EXPECT_EQ(kelvo::test::auditRows(db, "tb_opd_logfile", "View"), c.opdViews);
        EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "Search"), c.ipdSearches);
        EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "View"), c.ipdViews);
        MainForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A user with both scan rights and without the EMR right, on the OPD scan sheet: the launcher
// loads the OPD list and the IPD list, and the OPD sheet shows its highlighted document (three
// pages), not the admission note (one page) that the IPD load opened.
TEST_F(OpenRecord, TheOpdSheetShowsItsOwnDocumentBesideTheIpdLoad) {
    lockPatientWithDocuments();
    rights("[VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN]");
    sheets(kelvo::kDefaultVisibleTab, "10");
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    TMainForm& window = *MainForm;
    ASSERT_EQ(window.cxPageControl1->currentWidget(), window.TabOPDScanPDF);
    OPDScanSheet* opd = window.opdScanSheet();
    const int highlighted = opd->OPDPDFGrid->currentRow();
    ASSERT_GE(highlighted, 0);
    EXPECT_EQ(opd->OPDPDFGrid->displayText(highlighted, "vn"), "660000000003");
    EXPECT_EQ(opd->OPDPDFGrid->displayText(highlighted, "doctype_id"), "1");
    EXPECT_EQ(opd->OPDView->document(), window.gtPDFDocument1);
    EXPECT_EQ(window.gtPDFDocument1->pageCount(), 3);
    EXPECT_EQ(opd->pageCountEdit->text(), "3");
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_opd_logfile", "Search"), 1);
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_opd_logfile", "View"), 1);
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "Search"), 1);
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "View"), 1);
}

// A look that cannot be audited is not shown: with the OPD audit table gone the window opens
// empty, its page control hidden, and the error box says why; no sheet loads the patient.
TEST_F(OpenRecord, WithoutTheSearchRowTheWindowOpensEmpty) {
    lockPatientWithDocuments();
    sheets(kelvo::kDefaultVisibleTab, "11");
    TestDatabases::exec(db.pdf(), "drop table tb_opd_logfile");
    doubleClick();
    ASSERT_EQ(boxes.messages().size(), 1) << boxes.texts().join("; ").toStdString();
    EXPECT_TRUE(boxes.messages().first().startsWith("EDatabaseError Patient : "));
    EXPECT_TRUE(boxes.messages().first().contains("tb_opd_logfile"));
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(MainForm->cxPageControl1->isVisible());
    EXPECT_EQ(MainForm->TxtPatientName->text(), "");
    EXPECT_FALSE(DataModule1->QryPatient->active());
    EXPECT_FALSE(DataModule1->QryOPD->active());
    EXPECT_FALSE(DataModule1->QryIPDDetail->active());
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "Search"), 0);
    EXPECT_EQ(kelvo::test::auditRows(db, "tb_ipd_logfile", "View"), 0);
    // The bars stay across the top of the window.
    MainForm->resize(1280, 800);
    QCoreApplication::processEvents();
    const QWidget* top = MainForm->findChild<QWidget*>("W7Panel1");
    const QWidget* header = MainForm->findChild<QWidget*>("W7Panel3");
    ASSERT_TRUE(top && header);
    EXPECT_EQ(top->y(), 0);
    EXPECT_EQ(header->y(), top->height());
}

TEST_F(OpenRecord, TheNextDoubleClickReplacesTheWindowAndOneWithoutARightClosesIt) {
    lock("650201080000");
    doubleClick();
    QPointer<TMainForm> first = MainForm;
    ASSERT_TRUE(first);

    // No client running: the open window stays as it is.
    client.reset();
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoClient}));
    EXPECT_TRUE(first && first->isVisible());
    EXPECT_EQ(MainForm, first.data());

    startClient();
    boxes.clear();
    doubleClick();
    QPointer<TMainForm> second = MainForm;
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // it freed itself once back in the event loop

    rights("[DOCTOR]");
    doubleClick();
    EXPECT_EQ(boxes.texts(), QStringList({kNoRight}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(TNotifyForm::FormExists(MainForm)); // the global still names the freed window
}
