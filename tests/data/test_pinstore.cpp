// Pins of scanned documents and drug-visit marks against a real scanned-document database.
#include "data/datamodule.h"
#include "platform/errors.h"
#include "support/testdb.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::TestDatabases;

namespace {

// "name type null key" of every column of a table, in order.
QStringList columns(QSqlDatabase db, const QString& table) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SHOW COLUMNS FROM `%1`").arg(table)));
    QStringList out;
    // SHOW COLUMNS gives Field, Type, Null and Key as its first four columns, so an entry reads
    // like "vn varchar(20) NO PRI".
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString());
    return out;
}

// Turns each result row into one "a|b|c" string, so a whole table's contents can be compared in a
// single expectation.
QStringList rows(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql));
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Every column of each mark table is in its key, so a pin is unique only as a full tuple. hn is 9
// characters in the two pin tables but 20 in tb_drug_mark.
const QStringList kOpdMark = {"vn varchar(20) NO PRI", "hn varchar(9) NO PRI", "doctype_id int(11) NO PRI"};
const QStringList kIpdMark = {"an varchar(20) NO PRI", "hn varchar(9) NO PRI", "doctype int(11) NO PRI"};
const QStringList kDrugMark = {"vn varchar(20) NO PRI", "hn varchar(20) NO PRI"};

class PinStore : public ::testing::Test {
protected:
    // The optional fixture files are loaded into the document database before the module connects,
    // so a subclass can start from a prepared schema.
    explicit PinStore(const QStringList& pdfFixtures = {}) : db({}, pdfFixtures) { db.connect(dm); }
    TestDatabases db;
    TDataModule1 dm;
};

class PinStoreOldLayout : public PinStore {
protected:
    // Starts with tb_drug_mark in an older three-column layout that CheckTable must migrate.
    PinStoreOldLayout() : PinStore({QStringLiteral("scan-old-drug-mark.sql")}) {}
};

} // namespace

TEST_F(PinStore, CheckTableCreatesTheThreeTablesAndIsIdempotent) {
    dm.CheckTable();
    EXPECT_EQ(columns(db.pdf(), "tb_opd_mark"), kOpdMark);
    EXPECT_EQ(columns(db.pdf(), "tb_ipd_mark"), kIpdMark);
    EXPECT_EQ(columns(db.pdf(), "tb_drug_mark"), kDrugMark);
    // The drug-mark table must be created with the MyISAM engine.
    EXPECT_EQ(TestDatabases::scalar(db.pdf(), "select engine from information_schema.tables where "
                                              "table_schema = database() and table_name = 'tb_drug_mark'")
                  .toString(),
              "MyISAM");

    // Rows added between the two CheckTable calls must survive, so a second run neither recreates
    // nor empties an existing table.
    dm.PinOPD("660101000001", "000000001", 3);
    dm.MarkDrug("660101000001", "000000001");
    dm.CheckTable();
    EXPECT_EQ(columns(db.pdf(), "tb_opd_mark"), kOpdMark);
    EXPECT_EQ(columns(db.pdf(), "tb_drug_mark"), kDrugMark);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_opd_mark"), 1);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_drug_mark"), 1);
}

TEST_F(PinStoreOldLayout, CheckTableMigratesTheOldDrugMarkLayoutKeepingItsRows) {
    // Three columns here confirm that the fixture really loaded the old layout before the
    // migration runs.
    ASSERT_EQ(columns(db.pdf(), "tb_drug_mark").size(), 3);
    dm.CheckTable();
    EXPECT_EQ(columns(db.pdf(), "tb_drug_mark"), kDrugMark);
    // Both old rows keep their vn and hn values through the change of layout.
    EXPECT_EQ(rows(db.pdf(), "select vn, hn from tb_drug_mark order by vn"),
              QStringList({"660215091522|000012345", "670301100012|000004521"}));
    dm.CheckTable(); // a second run finds the current layout
    EXPECT_EQ(columns(db.pdf(), "tb_drug_mark"), kDrugMark);
    // A lookup by HN finds the migrated row, so the data stays usable after migration.
    EXPECT_EQ(dm.GetPinDrugVn("000012345"), "660215091522");
}

// Without CheckTable the mark tables do not exist, and pin and check calls raise DatabaseError
// instead of answering false.
TEST_F(PinStore, OperationsOnMissingTablesThrow) {
    EXPECT_THROW(dm.PinOPD("1", "2", 3), DatabaseError);
    EXPECT_THROW(dm.CheckPinDrug("1"), DatabaseError);
}

// Values that break a statement that pastes them between quotes: a quote, a backslash before a
// quote (which a MySQL server reads as an escaped quote), a trailing backslash, SQL text, Thai.
TEST_F(PinStore, AnyValueRoundTripsExactly) {
    dm.CheckTable();
    const QStringList values = {"O'Neil",       "a\\'b", "x\\",    "\\",    "'",   "''",
                                "1' or '1'='1", "\\0%_", "ก'ข\\ค", "\"q\"", "-- x"};
    // Starts below zero so negative ids are covered, and each value gets an id of its own.
    int doctype = -2;
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        const QString vn = v + "vn";
        // Cut to 9 characters because hn is varchar(9) in tb_opd_mark and tb_ipd_mark.
        const QString hn = v.left(9);
        dm.PinOPD(vn, hn, doctype);
        EXPECT_TRUE(dm.CheckPinOPD(vn, hn, doctype));
        // The neighbouring doctype must not match, so the lookup compares all three key parts.
        EXPECT_FALSE(dm.CheckPinOPD(vn, hn, doctype + 1));
        // Counting through a bound query, outside the module, confirms that the stored row holds
        // exactly these vn, hn and doctype values.
        EXPECT_EQ(TestDatabases::scalar(db.pdf(),
                                        "select count(*) from tb_opd_mark where vn = ? and hn = ? and "
                                        "doctype_id = ?",
                                        {vn, hn, doctype})
                      .toInt(),
                  1);
        dm.PinIPD(vn, hn, QString::number(doctype));
        EXPECT_TRUE(dm.CheckPinIPD(vn, hn, QString::number(doctype)));
        dm.MarkDrug(vn, hn);
        EXPECT_TRUE(dm.CheckPinDrug(vn));
        EXPECT_TRUE(dm.CheckPinDrugHN(hn));
        EXPECT_EQ(dm.GetPinDrugVn(hn), vn);
        // UnMarkDrug takes only the HN, so it clears every drug mark that patient has.
        dm.UnMarkDrug(hn);
        EXPECT_FALSE(dm.CheckPinDrugHN(hn));
        dm.UnPinOPD(vn, hn, doctype);
        EXPECT_FALSE(dm.CheckPinOPD(vn, hn, doctype));
        dm.UnPinIPD(vn, hn, QString::number(doctype));
        EXPECT_FALSE(dm.CheckPinIPD(vn, hn, QString::number(doctype)));
        ++doctype;
    }
    // Every value went in and out as itself: nothing else was ever touched.
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_opd_mark"), 0);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd_mark"), 0);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_drug_mark"), 0);
}

TEST_F(PinStore, PinsAreUniqueAndUnpinsOnlyTheirOwnRow) {
    dm.CheckTable();
    dm.PinOPD("660101000001", "000000001", 0);
    dm.PinOPD("660101000001", "000000001", 0); // already pinned: nothing changes, nothing reported
    // Another doctype for the same vn and hn is a separate pin.
    dm.PinOPD("660101000001", "000000001", -7);
    dm.PinOPD("660101000001", "000000002", 0);
    EXPECT_EQ(
        rows(db.pdf(), "select vn, hn, doctype_id from tb_opd_mark order by hn, doctype_id"),
        QStringList({"660101000001|000000001|-7", "660101000001|000000001|0", "660101000001|000000002|0"}));
    dm.UnPinOPD("660101000001", "000000001", 5); // not pinned: nothing deleted
    // Removing -7 leaves two rows: doctype 0 of patient 000000001 and the row of 000000002.
    dm.UnPinOPD("660101000001", "000000001", -7);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_opd_mark"), 2);

    // PinIPD takes the doctype as text, unlike PinOPD.
    dm.PinIPD("660000123", "000000001", "4");
    dm.PinIPD("660000123", "000000001", "4");
    EXPECT_TRUE(dm.CheckPinIPD("660000123", "000000001", "4"));
    EXPECT_FALSE(dm.CheckPinIPD("660000123", "000000001", "5"));
    EXPECT_FALSE(dm.CheckPinIPD("660000123", "000000002", "4"));
    // The repeated PinIPD still left only one row.
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd_mark"), 1);
}

TEST_F(PinStore, DrugMarks) {
    dm.CheckTable();
    // Without any mark, GetPinDrugVn returns an empty string and raises no error.
    EXPECT_EQ(dm.GetPinDrugVn("000000001"), "");
    EXPECT_FALSE(dm.CheckPinDrugHN("000000001"));

    dm.MarkDrug("V1", "000000001");
    dm.MarkDrug("V1", "000000001"); // the same visit again: still one row
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_drug_mark"), 1);

    dm.MarkDrug("V2", "000000001"); // a second visit of the same patient: a second row
    dm.MarkDrug("V3", "000000002");
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_drug_mark"), 3);
    EXPECT_TRUE(dm.CheckPinDrugHN("000000001"));
    const QString vn = dm.GetPinDrugVn("000000001");
    // With two visits marked for one patient, which vn is returned is not fixed, so either is
    // accepted.
    EXPECT_TRUE(vn == "V1" || vn == "V2") << vn.toStdString();
    EXPECT_TRUE(dm.CheckPinDrug("V3")); // by visit alone, whatever the patient
    EXPECT_FALSE(dm.CheckPinDrug("V4"));

    dm.UnMarkDrug("000000001");
    EXPECT_FALSE(dm.CheckPinDrugHN("000000001"));
    EXPECT_EQ(rows(db.pdf(), "select vn, hn from tb_drug_mark"), QStringList({"V3|000000002"}));
}

// A whole list's pins in one statement answer, for each document, what the single check answers:
// the same comparisons on the server (letter case, trailing blanks, a type written as text),
// repeated documents, quotes and backslashes.
TEST_F(PinStore, ListPinsAnswerAsTheSingleChecksDo) {
    dm.CheckTable();
    dm.PinIPD("650000001", "000000001", "2");
    dm.PinIPD("65'00\\2", "000000001", "7");
    dm.PinOPD("VN1", "000000001", 3);
    const QVector<TDataModule1::IpdPinKey> ipd = {
        {"650000001", "000000001", "2"},  {"650000001", "000000001", "02"},
        {"650000001 ", "000000001", "2"}, {"650000001", "000000001", "3"},
        {"650000001", "000000002", "2"},  {"65'00\\2", "000000001", "7"},
        {"650000001", "000000001", "2"},  {"", "", ""},
    };
    // Each key is first checked on its own; the batch must return the same answers in the same
    // order.
    QVector<bool> single;
    for (const auto& k : ipd)
        single << dm.CheckPinIPD(k.an, k.hn, k.doctype);
    EXPECT_EQ(dm.CheckPinsIPD(ipd), single);
    // Of the eight keys, five match: the exact one, doctype "02", the an with a trailing blank,
    // the quoted an and the repeat. Doctype 3, patient 000000002 and the empty key do not.
    EXPECT_EQ(single.count(true), 5);

    const QVector<TDataModule1::OpdPinKey> opd = {
        {"VN1", "000000001", 3}, {"vn1", "000000001", 3}, {"VN1", "000000001", 4}, {"VN2", "000000001", 3}};
    single.clear();
    for (const auto& k : opd)
        single << dm.CheckPinOPD(k.vn, k.hn, k.doctypeId);
    EXPECT_EQ(dm.CheckPinsOPD(opd), single);
    // "vn1" matches "VN1" because the server compares without regard to letter case; doctype 4 and
    // VN2 do not match.
    EXPECT_EQ(single, (QVector<bool>{true, true, false, false}));
    // An empty key list gives an empty result instead of throwing.
    EXPECT_TRUE(dm.CheckPinsOPD({}).isEmpty());
}
