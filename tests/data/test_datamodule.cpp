/*
 * Tests the data module's construction, how it turns port text into numbers, its audit rows and
 * its ConnectDB sequence, all against live test databases. TDataModule1 is built fresh in each
 * test. TestDatabases makes the document and HIS schemas. It either connects a module to them
 * directly or supplies values that writeConfig puts into the settings file that ConnectDB reads
 * from settingsPath. ScriptedDialogs records every message box, so a test can count them and
 * nothing waits for a click.
 */
#include "data/config.h"
#include "data/datamodule.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "support/scripteddialogs.h"
#include "support/testdb.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;
using kelvo::test::TestDatabases;

// Construction alone leaves both connections closed and every access flag false, yet still sets
// the tab caption and the version text.
TEST(DataModule, CreationOpensNothingAndSetsCaptions) {
    TDataModule1 dm;
    EXPECT_FALSE(dm.Conn_HIS->connected());
    EXPECT_FALSE(dm.Conn_PDF->connected());
    EXPECT_EQ(dm.tab_other, "Patho");
    EXPECT_FALSE(dm.iversion.isEmpty());
    EXPECT_FALSE(dm.access_view_emr || dm.access_opd_scan || dm.access_ipd_scan || dm.access_xray);
    // Every catalogue query exists once, on the side of its database.
    EXPECT_GE(dm.queries().size(), 37);
    // Each query is bound to the connection of its own database: patient data goes through HIS,
    // and the scan list and OPD log go through the document connection.
    EXPECT_EQ(dm.QryPatient->connection(), dm.Conn_HIS);
    EXPECT_EQ(dm.QryScanList->connection(), dm.Conn_PDF);
    EXPECT_EQ(dm.QryOPDLog->connection(), dm.Conn_PDF);
}

TEST(DataModule, PortTextConversion) {
    struct Case {
        QString text;
        bool ok;
        int value;
    };
    // The cases pin how strict strToInt is. Empty text, a trailing letter or a leading blank all
    // throw ConvertError rather than being trimmed or read as a prefix. 99999 converts even though
    // it is beyond any TCP port, so the range is checked later, when connecting.
    const Case cases[] = {{"3306", true, 3306}, {"0", true, 0},      {"", false, 0},
                          {"33a", false, 0},    {" 3306", false, 0}, {"99999", true, 99999}};
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_EQ(strToInt(c.text), c.value) << c.text.toStdString();
        } else {
            EXPECT_THROW(strToInt(c.text), ConvertError) << c.text.toStdString();
        }
    }
}

TEST(AuditLog, WritesOneRowPerCallWithTheWorkstationClock) {
    TestDatabases db;
    TDataModule1 dm;
    db.connect(dm);
    // A Thai name with a quote shows that the user name is stored exactly as given.
    dm.hosxp_username = "HOSxP ทดสอบ O'Neil";
    dm.hosxp_ipaddress = "10.1.2.3";
    // Taken one second early, so a stored time kept to whole seconds still passes the not-earlier
    // check below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    dm.writeAuditRow(TDataModule1::AuditSide::OPD, "Search", "สมชาย ใจดี(000012345)");
    // Two identical IPD calls must give two rows: repeated audit entries are not merged.
    dm.writeAuditRow(TDataModule1::AuditSide::IPD, "View", "an: 660001234");
    dm.writeAuditRow(TDataModule1::AuditSide::IPD, "View", "an: 660001234");

    QSqlQuery q(db.pdf());
    ASSERT_TRUE(
        q.exec("select username, logtype, program, actions, details, ldate, ipaddr from tb_opd_logfile"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "HOSxP ทดสอบ O'Neil");
    // logtype "W" and program "Kelvo" come from writeAuditRow itself; the caller does not pass
    // them.
    EXPECT_EQ(q.value(1).toString(), "W");
    EXPECT_EQ(q.value(2).toString(), "Kelvo");
    EXPECT_EQ(q.value(3).toString(), "Search");
    EXPECT_EQ(q.value(4).toString(), "สมชาย ใจดี(000012345)");
    EXPECT_GE(q.value(5).toDateTime(), before);
    EXPECT_EQ(q.value(6).toString(), "10.1.2.3");
    EXPECT_FALSE(q.next());
    // The OPD row went to tb_opd_logfile and both IPD rows to tb_ipd_logfile, so the side alone
    // picks the table.
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd_logfile"), 2);
}

TEST(AuditLog, FailedInsertThrows) {
    TestDatabases db;
    TDataModule1 dm;
    db.connect(dm);
    // With the IPD log table gone the insert cannot succeed, and the failure surfaces as
    // DatabaseError instead of being ignored.
    TestDatabases::exec(db.pdf(), "drop table tb_ipd_logfile");
    EXPECT_THROW(dm.writeAuditRow(TDataModule1::AuditSide::IPD, "Search", "x"), DatabaseError);
}

namespace {

// Writes a settings file for these databases, with the given changes applied.
SettingsFormValues settingsFor(const TestDatabases& db) {
    SettingsFormValues v;
    db.fillConfig(v);
    // Fixed option values that ConnectDB does not test here; they only complete the file it reads.
    v.HN_LENGTH = "9";
    v.VN_LENGTH = "12";
    v.Startup = 0;
    v.VisibleTab = kDefaultVisibleTab;
    v.StartTab = "1";
    return v;
}

// A loopback port where nothing listens.
QString deadPort() {
    // Returned as text because it goes straight into a port field of the settings values.
    return "1";
}

} // namespace

// Gives each ConnectDB test a fresh module whose settingsPath lies in its own temporary directory,
// so no test reads another's settings file.
class ConnectDB : public ::testing::Test {
protected:
    // Set before any test body runs, because each ConnectDB call reads the file at this path.
    void SetUp() override { dm_.settingsPath = dir_.filePath("QRVNotify.ini"); }
    QTemporaryDir dir_;
    TDataModule1 dm_;
    ScriptedDialogs boxes_;
};

// After the file is rewritten, a second ConnectDB must drop the old HIS connection and open the
// new one. The database() query through QryExecute checks the live session, not just the Database
// field.
TEST_F(ConnectDB, ConnectsBothFromTheSettingsFileAndReconnectsWithNewValues) {
    TestDatabases db;
    writeConfig(dm_.settingsPath, settingsFor(db));
    dm_.ConnectDB();
    EXPECT_TRUE(boxes_.requests().isEmpty());
    ASSERT_TRUE(dm_.Conn_PDF->connected());
    ASSERT_TRUE(dm_.Conn_HIS->connected());
    EXPECT_EQ(dm_.Conn_HIS->Database, db.hisName());

    TestDatabases other;
    writeConfig(dm_.settingsPath, settingsFor(other));
    dm_.ConnectDB();
    EXPECT_TRUE(dm_.Conn_HIS->connected());
    dm_.QryExecute->setSql("select database() as d");
    dm_.QryExecute->open();
    EXPECT_EQ(dm_.QryExecute->text("d"), other.hisName());
}

// A dead document port gives exactly one message, and the HIS side stays closed as well.
TEST_F(ConnectDB, UnreachableDocumentServerShowsOneMessageAndLeavesBothClosed) {
    TestDatabases db;
    SettingsFormValues v = settingsFor(db);
    v.DB_PORT = deadPort();
    writeConfig(dm_.settingsPath, v);
    dm_.ConnectDB();
    EXPECT_EQ(boxes_.messages(), QStringList{"ไม่สามารถติดต่อฐานข้อมูลได้ กรุณาตรวจสอบการตั้งค่า"});
    EXPECT_FALSE(dm_.Conn_PDF->connected());
    EXPECT_FALSE(dm_.Conn_HIS->connected());
}

// The test server's port plus 65536 equals that port once cut to 16 bits, so a cut value would
// reach the real server. The failure proves the value is refused instead.
TEST_F(ConnectDB, APortBeyondSixteenBitsIsRefusedNotCutToAnotherServer) {
    TestDatabases db;
    SettingsFormValues v = settingsFor(db);
    v.DB_PORT = QString::number(kelvo::test::server().port + 65536); // cut: the test server's port
    writeConfig(dm_.settingsPath, v);
    dm_.ConnectDB();
    EXPECT_EQ(boxes_.messages().size(), 1);
    EXPECT_FALSE(dm_.Conn_PDF->connected());
}

// A wrong HIS password fails only that side: one message, and the document connection opened
// before it stays open.
TEST_F(ConnectDB, UnreachableHosxpServerLeavesTheDocumentConnectionOpen) {
    TestDatabases db;
    SettingsFormValues v = settingsFor(db);
    v.HIS_PASSWORD = "wrong password";
    writeConfig(dm_.settingsPath, v);
    dm_.ConnectDB();
    EXPECT_EQ(boxes_.messages().size(), 1);
    EXPECT_TRUE(dm_.Conn_PDF->connected());
    EXPECT_FALSE(dm_.Conn_HIS->connected());
}

// Both are opened first, then the HIS port becomes non-numeric. ConnectDB throws ConvertError
// without any message box, and the earlier document connection is closed as well.
TEST_F(ConnectDB, PortThatIsNoNumberThrowsBeforeAnyConnect) {
    TestDatabases db;
    writeConfig(dm_.settingsPath, settingsFor(db));
    dm_.ConnectDB();
    ASSERT_TRUE(dm_.Conn_PDF->connected());
    SettingsFormValues v = settingsFor(db);
    // "33o6" has the letter o where a zero belongs.
    v.HIS_DB_PORT = "33o6";
    writeConfig(dm_.settingsPath, v);
    EXPECT_THROW(dm_.ConnectDB(), ConvertError);
    EXPECT_TRUE(boxes_.messages().isEmpty());
    EXPECT_FALSE(dm_.Conn_PDF->connected());
    EXPECT_FALSE(dm_.Conn_HIS->connected());
}
