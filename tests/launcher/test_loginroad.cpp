// The double-click road against a real HOSxP database, a real scanned-document database and
// real running processes: its three messages, what it leaves in the data module, the admission
// column, the pin tables and the rights.
#include "data/config.h"
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/guard.h"
#include "support/scripteddialogs.h"
#include "support/standinprocess.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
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
    explicit LoginRoad(const QStringList& pdfFixtures = {}) : db({}, pdfFixtures) {
        DataModule1 = &dm;
        db.connect(dm);
        dm.settingsPath = work.filePath(QStringLiteral("QRVNotify.ini"));
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        TNotifyForm::HosxpClientExe = uniqueProgramName(QStringLiteral("Hq"), QStringLiteral(".exe"));
    }
    ~LoginRoad() override {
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
