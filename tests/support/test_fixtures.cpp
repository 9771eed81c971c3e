// The test-database fixtures and the demo hospital data: both fixtures and their variants load,
// Thai text kept in the tis620 patient table comes back intact through the client, and the demo
// rows hang together (every document names a real visit and a real scan table, the rights and
// settings the login road reads are there).
#include "platform/connection.h"
#include "platform/sqlquery.h"
#include "support/testdb.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

using kelvo::Connection;
using kelvo::SqlQuery;
using kelvo::test::TestDatabases;

namespace {

// Names are lowercased, so callers test membership with lowercase table names whatever case the
// server reports.
QSet<QString> tablesOf(QSqlDatabase db) {
    QSet<QString> out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("show tables")));
    while (q.next())
        out.insert(q.value(0).toString().toLower());
    return out;
}

// The first column of "show columns" is the field name. Names are lowercased and kept in table
// order, so callers can compare whole lists.
QStringList columnsOf(QSqlDatabase db, const QString& table) {
    QStringList out;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("show columns from `%1`").arg(table)));
    while (q.next())
        out << q.value(0).toString().toLower();
    return out;
}

// This is empty when the column does not exist, because scalar then returns an invalid QVariant.
// It is also empty for columns that have no character set.
QString columnCharset(QSqlDatabase db, const QString& table, const QString& column) {
    return TestDatabases::scalar(db,
                                 QStringLiteral("select CHARACTER_SET_NAME from information_schema.COLUMNS "
                                                "where TABLE_SCHEMA = database() and TABLE_NAME = ? "
                                                "and COLUMN_NAME = ?"),
                                 {table, column})
        .toString();
}

// A connection of the system's own kind on the HOSxP test database.
void openHis(Connection& c, const TestDatabases& dbs) {
    // server() throws when the environment does not name a test server, which ends the calling
    // test.
    const kelvo::test::ServerInfo s = kelvo::test::server();
    c.Server = s.host;
    c.Port = s.port;
    c.Username = s.user;
    c.Password = s.password;
    c.Database = dbs.hisName();
    // All fields are set before connecting, so the connection opens straight onto this fixture's
    // hospital database.
    c.setConnected(true);
}

// KELVO_SOURCE_DIR is a string literal that the build supplies, so the path is joined at compile
// time.
QString demoFile(const char* name) {
    return QStringLiteral(KELVO_SOURCE_DIR "/scripts/") + QLatin1String(name);
}

} // namespace

TEST(Fixtures, BothDatabasesHoldEveryTableTheProgramReads) {
    TestDatabases dbs;
    const QSet<QString> his = tablesOf(dbs.his());
    for (const char* t : {"patient",       "patient_image",
                          "ptcardno",      "occupation",
                          "pttype",        "marrystatus",
                          "ovst",          "vn_stat",
                          "clinic",        "clinic_visit",
                          "hospcode",      "visit_type",
                          "spclty",        "doctor",
                          "opduser",       "onlineuser",
                          "screen_doctor", "er_regist",
                          "vn_lock",       "sys_var",
                          "smoking_type",  "drinking_type",
                          "opdscreen",     "pe_image",
                          "dt_list",       "lab_items_group",
                          "lab_items",     "lab_head",
                          "lab_order",     "drugusage",
                          "s_drugitems",   "opitemrece",
                          "er_oper_code",  "er_regist_oper",
                          "icd101",        "icd9cm1",
                          "icd10_risk",    "diagtype",
                          "ovstdiag",      "opd_allergy",
                          "xray_items",    "xray_type",
                          "xray_side",     "xray_report",
                          "ipt",           "ward"})
        EXPECT_TRUE(his.contains(QLatin1String(t))) << "HOSxP fixture lacks " << t;

    // These are the scan-side tables that the base scan fixture must create.
    const QSet<QString> pdf = tablesOf(dbs.pdf());
    for (const char* t : {"tb_opd", "tb_opd_doctype", "tb_opd_detail", "tb_opd_detail_2", "tb_ipd",
                          "tb_ipd_doctype", "tb_ipd_doctype_detail", "tb_ipd_detail_2", "tb_opd_login",
                          "tb_ipd_login", "tb_opd_logfile", "tb_ipd_logfile"})
        EXPECT_TRUE(pdf.contains(QLatin1String(t))) << "scan fixture lacks " << t;
    // The program creates its own pin and mark tables; a fresh site has none.
    for (const char* t : {"tb_opd_mark", "tb_ipd_mark", "tb_drug_mark"})
        EXPECT_FALSE(pdf.contains(QLatin1String(t))) << t;
    // The base scan fixture already has the admit column. The first-run variant below checks a
    // database without it.
    EXPECT_TRUE(columnsOf(dbs.pdf(), QStringLiteral("tb_opd")).contains(QStringLiteral("admit")));
    // The patient names must be stored in tis620 so the Thai round-trip test below crosses a
    // character-set boundary.
    EXPECT_EQ(columnCharset(dbs.his(), QStringLiteral("patient"), QStringLiteral("fname")),
              QStringLiteral("tis620"));
}

// Each TestDatabases lives in its own block, so its destructor drops its two databases before the
// next variant creates its own.
TEST(Fixtures, VariantsLoadOnTopOfTheBase) {
    {
        TestDatabases firstRun({}, {QStringLiteral("scan-before-first-run.sql")});
        EXPECT_FALSE(columnsOf(firstRun.pdf(), QStringLiteral("tb_opd")).contains(QStringLiteral("admit")));
    }
    {
        TestDatabases oldMarks({}, {QStringLiteral("scan-old-drug-mark.sql")});
        const QStringList cols = columnsOf(oldMarks.pdf(), QStringLiteral("tb_drug_mark"));
        // The old drug-mark layout has exactly these columns in this order, and the variant fills
        // two rows.
        EXPECT_EQ(cols, (QStringList{QStringLiteral("vn1"), QStringLiteral("hn"), QStringLiteral("vn2")}));
        EXPECT_EQ(TestDatabases::count(oldMarks.pdf(), QStringLiteral("tb_drug_mark")), 2);
    }
}

TEST(Fixtures, ThaiTextInTis620PatientColumnsComesBackIntact) {
    TestDatabases dbs;
    Connection conn(QStringLiteral("Conn_HIS"));
    openHis(conn, dbs);

    struct Case {
        QString hn, pname, fname, lname, allergy, clinic;
    };
    // The third case has an empty allergy and clinic, which exercises the if() fallback in the
    // header query and a null-free empty illness.
    const QList<Case> cases = {
        {"000000001", "นาย", "สมชาย", "ใจดี", "Penicillin (ผื่นคันทั้งตัว)", "เบาหวาน, ความดันโลหิตสูง"},
        // tone marks stacked on upper vowels, the rare letters and Thai digits
        {"000000002", "นางสาว", "กุ้งนางฟ้า", "ฤๅษีเฒ่าฃฅ", "ยา ๑๒๓ ฿", "ไตเรื้อรัง"},
        {"000000003", "ด.ช.", "O'Neil", "ณ อยุธยา", "", ""},
    };
    // Each statement is set up once and rebound per case, so the loop also checks that parameters
    // are replaced between executions.
    SqlQuery ins(QStringLiteral("ins"), &conn);
    ins.setSql(QStringLiteral("insert into patient (hn, pname, fname, lname, sex, drugallergy, clinic) "
                              "values (:hn, :pname, :fname, :lname, '1', :allergy, :clinic)"));
    SqlQuery visit(QStringLiteral("visit"), &conn);
    visit.setSql(QStringLiteral("insert into ovst (vn, hn, vstdate, vsttime) values (:vn, :hn, '2024-01-02', "
                                "'08:30:00')"));
    for (const Case& c : cases) {
        ins.setParam(QStringLiteral("hn"), c.hn);
        ins.setParam(QStringLiteral("pname"), c.pname);
        ins.setParam(QStringLiteral("fname"), c.fname);
        ins.setParam(QStringLiteral("lname"), c.lname);
        ins.setParam(QStringLiteral("allergy"), c.allergy);
        ins.setParam(QStringLiteral("clinic"), c.clinic);
        ins.execSql();
        // Each visit number is a fixed prefix plus the last digit of the hn, so hn "000000001"
        // gives vn "670102083001". Each case gets one visit of its own.
        visit.setParam(QStringLiteral("vn"), QStringLiteral("67010208300") + c.hn.right(1));
        visit.setParam(QStringLiteral("hn"), c.hn);
        visit.execSql();
    }

    // The header's expressions mix the tis620 columns with utf8mb4 literals; the visit list joins
    // the tis620 patient table to the utf8mb4 visit table.
    SqlQuery q(QStringLiteral("QryPatient"), &conn);
    // Every case is inserted with sex '1', so the sex expression must always yield its first
    // literal.
    q.setSql(QStringLiteral("select fname, concat(pname,fname,' ',lname) as fullname, "
                            "if(drugallergy='','ไม่ได้ระบุ',drugallergy) as drugallergy, "
                            "if(patient.sex=1,'ชาย','หญิง') as sex from patient where patient.hn = :hn"));
    SqlQuery opd(QStringLiteral("QryOPD"), &conn);
    opd.setSql(
        QStringLiteral("select ovst.vn, p.clinic as illness from ovst left join patient p on ovst.hn = p.hn "
                       "where ovst.hn = :hn"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hn.toStdString());
        q.setParam(QStringLiteral("hn"), c.hn);
        q.open();
        // ASSERT_EQ ends the whole test on a miss, because a missing row would make the field
        // checks below meaningless.
        ASSERT_EQ(q.recordCount(), 1);
        EXPECT_EQ(q.text(QStringLiteral("fname")), c.fname);
        EXPECT_EQ(q.text(QStringLiteral("fullname")), c.pname + c.fname + QLatin1Char(' ') + c.lname);
        EXPECT_EQ(q.text(QStringLiteral("drugallergy")),
                  c.allergy.isEmpty() ? QStringLiteral("ไม่ได้ระบุ") : c.allergy);
        EXPECT_EQ(q.text(QStringLiteral("sex")), QStringLiteral("ชาย"));
        opd.setParam(QStringLiteral("hn"), c.hn);
        opd.open();
        ASSERT_EQ(opd.recordCount(), 1);
        EXPECT_EQ(opd.text(QStringLiteral("illness")), c.clinic);
    }
    // A Thai search value bound as a parameter finds the tis620 row.
    EXPECT_EQ(TestDatabases::scalar(dbs.his(), QStringLiteral("select hn from patient where lname = ?"),
                                    {QStringLiteral("ฤๅษีเฒ่าฃฅ")})
                  .toString(),
              QStringLiteral("000000002"));
}

// The member dbs is built before SetUp runs, so the demo scripts load on top of freshly created
// base fixtures. Each test gets its own pair of databases.
class DemoData : public ::testing::Test {
protected:
    void SetUp() override {
        TestDatabases::execFile(dbs.his(), demoFile("demo-hosxp.sql"));
        TestDatabases::execFile(dbs.pdf(), demoFile("demo-scan.sql"));
    }
    QVariant his(const QString& sql, const QVariantList& values = {}) {
        return TestDatabases::scalar(dbs.his(), sql, values);
    }
    QVariant pdf(const QString& sql, const QVariantList& values = {}) {
        return TestDatabases::scalar(dbs.pdf(), sql, values);
    }
    TestDatabases dbs;
};

TEST_F(DemoData, DocumentRowsNameRealVisitsTypesAndScanTables) {
    const QSet<QString> tables = tablesOf(dbs.pdf());
    // A document's table name must be a plain identifier, letters, digits and underscores only,
    // and must name a table that exists in the scan database.
    const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    for (const char* listTable : {"tb_opd", "tb_ipd"}) {
        QSqlQuery q(dbs.pdf());
        ASSERT_TRUE(q.exec(QStringLiteral("select distinct tbl from %1").arg(QLatin1String(listTable))));
        int n = 0;
        while (q.next()) {
            const QString tbl = q.value(0).toString();
            EXPECT_TRUE(plain.match(tbl).hasMatch()) << tbl.toStdString();
            EXPECT_TRUE(tables.contains(tbl.toLower())) << tbl.toStdString();
            ++n;
        }
        // At least two distinct tables per list table means the demo scans are not all kept in one
        // place.
        EXPECT_GE(n, 2) << listTable << " should spread its scans over more than one table";
    }
    const QString h = dbs.hisName();
    // Both databases live on one server, so the scan database reaches the hospital tables by
    // qualifying them with the hospital database's name. Zero means every scan row names an
    // existing visit of the same patient.
    EXPECT_EQ(pdf(QStringLiteral("select count(*) from tb_opd o where not exists (select 1 from `%1`.ovst v "
                                 "where v.vn = o.vn and v.hn = o.hn)")
                      .arg(h))
                  .toInt(),
              0);
    EXPECT_EQ(pdf(QStringLiteral("select count(*) from tb_ipd d where not exists (select 1 from `%1`.ipt i "
                                 "where i.an = d.an and i.hn = d.hn)")
                      .arg(h))
                  .toInt(),
              0);
    // A left join with a null doctype finds documents whose type is missing from the type table.
    // None may exist.
    EXPECT_EQ(pdf(QStringLiteral("select count(*) from tb_opd o left join tb_opd_doctype t on "
                                 "o.doctype_id = t.doctype_id where t.doctype_id is null"))
                  .toInt(),
              0);
    // admit follows the visit's admission number
    EXPECT_EQ(pdf(QStringLiteral("select count(*) from tb_opd o join `%1`.ovst v on v.vn = o.vn "
                                 "where o.admit <> if(ifnull(v.an,'') = '', '0', '1')")
                      .arg(h))
                  .toInt(),
              0);
    // Each of these doctype codes needs at least one document so that every sheet has something to
    // show.
    for (const char* code : {"EKG", "LAB", "REF", "ULT", "PAT"})
        EXPECT_GT(pdf(QStringLiteral("select count(*) from tb_opd o join tb_opd_doctype t on "
                                     "o.doctype_id = t.doctype_id where t.doctype = ?"),
                      {QString::fromLatin1(code)})
                      .toInt(),
                  0)
            << "no document for the " << code << " sheet";
    // The demo must include hidden documents and admission documents of doctype '999'.
    EXPECT_GT(pdf(QStringLiteral("select count(*) from tb_opd where ishiden = '1'")).toInt(), 0);
    EXPECT_GT(pdf(QStringLiteral("select count(*) from tb_ipd where doctype = '999'")).toInt(), 0);
}

TEST_F(DemoData, TheLoginRoadFindsItsSettingsUserAndRights) {
    // The scalar subquery returns a null instead of no row when the setting is absent, so a
    // missing setting fails the comparison and does not throw.
    EXPECT_EQ(
        his(QStringLiteral("select (select sys_value from sys_var where sys_name = 'hn_digit') as hn_digit"))
            .toString(),
        QStringLiteral("9"));
    // Every demo hn has the nine digits that the hn_digit setting declares.
    EXPECT_EQ(his(QStringLiteral("select count(*) from patient where length(hn) <> 9")).toInt(), 0);
    EXPECT_TRUE(his(QStringLiteral("select sys_value from sys_var where sys_name like 'PAC_WEB_SERVER'"))
                    .toString()
                    .startsWith(QLatin1String("http://")));
    EXPECT_EQ(his(QStringLiteral("select name from opduser where loginname = 'demo'")).toString(),
              QStringLiteral("นพ.อนุชา วงศ์ใหญ่"));
    // Each pattern is a LIKE match against the access-rights text. The demo user must hold every
    // right and regist1 must hold none.
    for (const char* right :
         {"%View_EMR%", "%VIEW_OPD_DOCUMENT_SCAN%", "%VIEW_IPD_DOCUMENT_SCAN%", "%DOCTOR%"}) {
        EXPECT_EQ(
            his(QStringLiteral("select count(*) as cc from opduser where loginname=? and accessright like ?"),
                {QStringLiteral("demo"), QString::fromLatin1(right)})
                .toInt(),
            1)
            << right;
        EXPECT_EQ(
            his(QStringLiteral("select count(*) as cc from opduser where loginname=? and accessright like ?"),
                {QStringLiteral("regist1"), QString::fromLatin1(right)})
                .toInt(),
            0)
            << right;
    }
    // The demo start logs the demo user in on its computer and locks the newest visit of the main
    // patient: that visit is free before, and the lock finds its patient through vn_stat.
    const QString lockVn = QStringLiteral("691125091012");
    // The newest visit must not be locked yet, or the lock check below would pass without the
    // login script having done anything.
    EXPECT_EQ(his(QStringLiteral("select count(*) from vn_lock where vn = ?"), {lockVn}).toInt(), 0);
    EXPECT_EQ(his(QStringLiteral("select vn from ovst where hn = '000012345' order by vstdate desc limit 1"))
                  .toString(),
              lockVn);
    QFile login(demoFile("demo-login.sql"));
    ASSERT_TRUE(login.open(QIODevice::ReadOnly));
    // The script carries a @COMPUTER@ placeholder, which is replaced by the computer name that the
    // queries below look up.
    const QString loginSql =
        QString::fromUtf8(login.readAll()).replace(QLatin1String("@COMPUTER@"), "WARD-PC-7");
    // The script is split with the same splitter the fixtures use and run statement by statement
    // through exec, which throws on the first failure.
    for (const QString& stmt : kelvo::test::splitSqlScript(loginSql))
        TestDatabases::exec(dbs.his(), stmt);
    QSqlQuery online(dbs.his());
    ASSERT_TRUE(
        online.prepare(QStringLiteral("select onlineuser.*,opduser.name as fullname from onlineuser "
                                      "left join opduser on onlineuser.kskloginname = opduser.loginname "
                                      "where servername = ?")));
    online.addBindValue(QStringLiteral("WARD-PC-7"));
    ASSERT_TRUE(online.exec());
    ASSERT_TRUE(online.next());
    EXPECT_EQ(online.value(QStringLiteral("kskloginname")).toString(), QStringLiteral("demo"));
    EXPECT_EQ(online.value(QStringLiteral("fullname")).toString(), QStringLiteral("นพ.อนุชา วงศ์ใหญ่"));
    // The lock row holds only a vn, so the patient is reached through vn_stat. The newest lock for
    // the computer must belong to the main patient.
    EXPECT_EQ(
        his(QStringLiteral("select vn_stat.hn from vn_lock left join vn_stat on vn_lock.vn = vn_stat.vn "
                           "where lock_computer = ? order by lock_date_time desc limit 1"),
            {QStringLiteral("WARD-PC-7")})
            .toString(),
        QStringLiteral("000012345"));
    // Every visit has a vn_stat row with the same hn, which the lock lookup above relies on.
    EXPECT_EQ(his(QStringLiteral("select count(*) from ovst o where not exists (select 1 from vn_stat s "
                                 "where s.vn = o.vn and s.hn = o.hn)"))
                  .toInt(),
              0);
}

TEST_F(DemoData, RecordSheetsHaveSomethingToShow) {
    // more laboratory order dates than the nine columns of the laboratory sheet
    EXPECT_GT(
        his(QStringLiteral("select count(distinct order_date) from lab_head where hn = '000012345'")).toInt(),
        9);
    // More than two test groups are needed so that the ordered tests spread over several groups.
    EXPECT_GT(
        his(QStringLiteral("select count(distinct li.lab_items_group) from lab_order lo join lab_items li on "
                           "li.lab_items_code = lo.lab_items_code"))
            .toInt(),
        2);
    // some visit dates kept with Buddhist-era years, as migrated data has them
    EXPECT_GT(his(QStringLiteral("select count(*) from ovst where year(vstdate) >= 2400")).toInt(), 0);
    // Both kinds of year must be present: years from 2400 up count as Buddhist era, and smaller
    // ones as common era.
    EXPECT_GT(his(QStringLiteral("select count(*) from ovst where year(vstdate) < 2400")).toInt(), 0);
    EXPECT_GE(his(QStringLiteral("select count(*) from ipt")).toInt(), 2);
    // Each visit that carries an admission number has an admission row for the same patient.
    EXPECT_EQ(his(QStringLiteral("select count(*) from ovst o where o.an is not null and not exists "
                                 "(select 1 from ipt i where i.an = o.an and i.hn = o.hn)"))
                  .toInt(),
              0);
    EXPECT_GT(his(QStringLiteral("select count(*) from xray_report where report_text is not null")).toInt(),
              0);
    EXPECT_GT(his(QStringLiteral("select count(*) from clinic_visit")).toInt(), 0);
    // a risk diagnosis made by the demo doctor and one made by another doctor
    EXPECT_GT(
        his(QStringLiteral("select count(distinct s.dx_doctor) from vn_stat s join icd10_risk r on r.icd10 = "
                           "s.pdx"))
            .toInt(),
        1);
    // every order line, diagnosis and screening row belongs to a visit of the same patient
    for (const char* t : {"opitemrece", "ovstdiag", "opdscreen", "lab_head", "xray_report"})
        EXPECT_EQ(his(QStringLiteral(
                          "select count(*) from %1 x where not exists (select 1 from ovst o where o.vn = "
                          "x.vn and o.hn = x.hn)")
                          .arg(QLatin1String(t)))
                      .toInt(),
                  0)
            << t;
    EXPECT_EQ(
        his(QStringLiteral("select count(*) from opitemrece x left join s_drugitems d on d.icode = x.icode "
                           "where d.icode is null"))
            .toInt(),
        0);
    // A diagnosis code may come from either the diagnosis table or the procedure table. A row is
    // orphaned only when neither has it.
    EXPECT_EQ(
        his(QStringLiteral("select count(*) from ovstdiag x left join icd101 i on i.code = x.icd10 "
                           "left join icd9cm1 p on p.code = x.icd10 where i.code is null and p.code is null"))
            .toInt(),
        0);
}
