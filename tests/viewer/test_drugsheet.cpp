// The drug comparison sheet against real HOSxP and scanned-document databases.
#include "platform/errors.h"
#include "support/scripteddialogs.h"
#include "viewer/drugsheet.h"
#include "viewer/sheetenv.h"
#include "viewer/sheetformat.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;
using kelvo::test::SheetEnv;
using kelvo::test::TestDatabases;

namespace {

// A patient with four visits, each with drug lines of its own; V2 and V4 are chronic-clinic
// visits. Every header reads "วันที่ <date>  เวลา <time> น.".
struct DrugEnv : SheetEnv {
    QString hn = "000000401";
    DrugEnv() {
        createMarkTable();
        his("insert into s_drugitems (icode, name, strength, units) values ('1001', 'Metformin', '500 mg', "
            "'tab'), "
            "('1002', 'Amlodipine', '5 mg', 'tab'), ('1003', 'Paracetamol', '500 mg', 'tab')");
        his("insert into drugusage (drugusage, name1, name2, name3) values ('U1', 'รับประทาน', 'ครั้งละ 1 เม็ด', "
            "'หลังอาหารเช้า')");
        visit("V1", hn, "2024-01-10", "08:00:00");
        visit("V2", hn, "2024-02-10", "09:00:00");
        visit("V3", hn, "2024-03-10", "10:00:00");
        visit("V4", hn, "2024-04-10", "11:30:00");
        his("insert into clinic_visit (vn, clinic, hn) values ('V2', '001', ?), ('V4', '001', ?), ('V4', "
            "'002', ?)",
            {hn, hn, hn});
        line("V1", "1001");
        line("V2", "1002");
        line("V3", "1003");
        line("V4", "1001");
        line("V4", "9999"); // an item without a drug record is still listed
        search(hn);
    }
    void line(const QString& vn, const QString& icode) {
        his("insert into opitemrece (vn, hn, icode, qty, unitprice, sum_price, drugusage, rxdate) values "
            "(?, ?, ?, 2, 1.5, 3.0, 'U1', '2024-01-01')",
            {vn, hn, icode});
    }
};

QString header(DrugSheet& sheet, const QString& date, const QTime& time) {
    return "วันที่ " + date + "  เวลา " + longTimeText(time, sheet.locale()) + " น.";
}

// The VN of the drug lines a grid shows, or "" when it shows none.
QString linesOf(SqlQuery* q) {
    return q->active() && q->recordCount() > 0 ? q->text("vn") : QString();
}

int rowOf(SqlQuery* list, const QString& vn) {
    for (int r = 0; r < list->recordCount(); ++r) {
        if (list->textAt(r, "vn") == vn)
            return r;
    }
    return -1;
}

} // namespace

TEST(DrugSheet, WhatTheTwoSidesShow) {
    DrugEnv env;
    DrugSheet sheet(env.context());
    TDataModule1& dm = env.dm;
    const QString h4 = header(sheet, "10/04/2567", {11, 30}), h3 = header(sheet, "10/03/2567", {10, 0}),
                  h2 = header(sheet, "10/02/2567", {9, 0}), h1 = header(sheet, "10/01/2567", {8, 0});
    EXPECT_EQ(sheet.leftHeader->text(), "-");
    EXPECT_EQ(sheet.middleHeader->text(), "-");

    // Load, no mark: the newest visit and the one before it.
    sheet.Load_DrugData();
    EXPECT_EQ(dm.QryRightDrug->recordCount(), 4);
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V4");
    EXPECT_EQ(dm.QryRightDrugGrid->recordCount(), 2);
    EXPECT_EQ(sheet.leftHeader->text(), h4);
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V3");
    EXPECT_EQ(sheet.middleHeader->text(), h3);
    EXPECT_EQ(env.flgLoadSets, 1);
    EXPECT_FALSE(sheet.flgLoadDrug);
    dm.QryRightDrugGrid->first();
    EXPECT_EQ(dm.QryRightDrugGrid->text("name"), "Metformin 500 mg tab");
    EXPECT_EQ(dm.QryRightDrugGrid->text("name1"), "รับประทาน");

    // Click on V2: V2 and the visit before it; on the oldest: no visit before.
    sheet.cxGridDBTableView8CellClick(rowOf(dm.QryRightDrug, "V2"));
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V2");
    EXPECT_EQ(sheet.leftHeader->text(), h2);
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V1");
    EXPECT_EQ(sheet.middleHeader->text(), h1);
    sheet.cxGridDBTableView8CellClick(rowOf(dm.QryRightDrug, "V1"));
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V1");
    EXPECT_EQ(sheet.leftHeader->text(), h1);
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "");
    EXPECT_EQ(sheet.middleHeader->text(), "-");

    // Marked V2: the marked visit on the left, the newest beside it; a click changes only the middle.
    env.pdf("insert into tb_drug_mark (vn, hn) values ('V2', ?)", {env.hn});
    sheet.Load_DrugData();
    EXPECT_EQ(sheet.StrPinVN, "V2");
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V2");
    EXPECT_EQ(sheet.leftHeader->text(), h2);
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V4");
    EXPECT_EQ(sheet.middleHeader->text(), h4);
    sheet.cxGridDBTableView8CellClick(rowOf(dm.QryRightDrug, "V1"));
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V2");
    EXPECT_EQ(sheet.leftHeader->text(), h2);
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V1");
    EXPECT_EQ(sheet.middleHeader->text(), h1);

    // A marked visit that is not the patient's: fixed words with empty date and time.
    env.pdf("update tb_drug_mark set vn = 'OTHER'");
    sheet.Load_DrugData();
    EXPECT_EQ(sheet.leftHeader->text(), "วันที่   เวลา  น.");
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "");

    // Empty HN, and a patient without visits: everything "-" and empty.
    for (const QString& hn : {QString(), QString("000000999")}) {
        env.search(hn);
        sheet.Load_DrugData();
        EXPECT_EQ(sheet.leftHeader->text(), "-");
        EXPECT_EQ(sheet.middleHeader->text(), "-");
        EXPECT_FALSE(dm.QryRightDrug->active());
        EXPECT_FALSE(dm.QryRightDrugGrid->active());
        EXPECT_FALSE(dm.QryLeftDrugGrid->active());
        EXPECT_FALSE(sheet.flgLoadDrug);
    }
}

// On a workstation with a 12-hour clock the visit list and both headers write a visit's time the
// same way.
TEST(DrugSheet, TimesFollowTheWorkstationsFormatInTheListAndTheHeaders) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        DrugEnv env;
        DrugSheet sheet(env.context());
        sheet.Load_DrugData();
        SqlQuery* list = env.dm.QryRightDrug;
        EXPECT_EQ(sheet.GridRightDrug->displayText(rowOf(list, "V4"), "vsttime"), "11:30:00 AM");
        EXPECT_EQ(sheet.GridRightDrug->displayText(rowOf(list, "V3"), "vsttime"), "10:00:00 AM");
        EXPECT_EQ(sheet.leftHeader->text(), QStringLiteral("วันที่ 10/04/2567  เวลา 11:30:00 AM น."));
        EXPECT_EQ(sheet.middleHeader->text(), QStringLiteral("วันที่ 10/03/2567  เวลา 10:00:00 AM น."));
    }
    QLocale::setDefault(before);
}

TEST(DrugSheet, PopupMarkAndUnmark) {
    DrugEnv env;
    DrugSheet sheet(env.context());
    TDataModule1& dm = env.dm;
    SqlQuery* list = dm.QryRightDrug;

    sheet.Load_DrugData();
    EXPECT_EQ(sheet.middleHeader->text(), header(sheet, "10/03/2567", {10, 0}));
    list->setRecNo(rowOf(list, "V3"));
    sheet.PopupDrugPopup();
    EXPECT_TRUE(sheet.markItem->isVisible());
    EXPECT_FALSE(sheet.unmarkItem->isVisible());

    // "ปักหมุด" on V3: stored with the row's own HN, the date drawn dark green and bold, the
    // left-hand lines show V3, headers and middle grid unchanged.
    const QString label52 = sheet.leftHeader->text(), label57 = sheet.middleHeader->text();
    sheet.MenuItem1Click();
    EXPECT_EQ(TestDatabases::scalar(env.db.pdf(), "select concat(vn, '|', hn) from tb_drug_mark").toString(),
              "V3|" + env.hn);
    EXPECT_EQ(sheet.StrPinVN, "V3");
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V3");
    EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V3");
    EXPECT_EQ(sheet.leftHeader->text(), label52);
    EXPECT_EQ(sheet.middleHeader->text(), label57);
    QAbstractItemModel* model = sheet.GridRightDrug->model();
    const int dateColumn = 2;
    for (int r = 0; r < list->recordCount(); ++r) {
        const QModelIndex index = model->index(r, dateColumn);
        const bool pinned = list->textAt(r, "vn") == "V3";
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(),
                  pinned ? QColor(0, 0x64, 0) : QColor(Qt::black));
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        EXPECT_EQ(index.data(Qt::FontRole).isValid() && font.bold(), pinned);
        if (pinned) {
            // Its height, ascent plus descent, is 16 pixels (or the most the font has below it).
            const QFontMetrics metrics(font);
            EXPECT_LE(metrics.ascent() + metrics.descent(), 16);
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            EXPECT_GT(QFontMetrics(larger).ascent() + QFontMetrics(larger).descent(), 16);
            EXPECT_EQ(font.family(), sheet.GridRightDrug->font().family());
        }
    }

    // While a mark exists: "ยกเลิก" only on the marked row, nothing on the others.
    list->setRecNo(rowOf(list, "V1"));
    sheet.PopupDrugPopup();
    EXPECT_FALSE(sheet.markItem->isVisible());
    EXPECT_FALSE(sheet.unmarkItem->isVisible());
    list->setRecNo(rowOf(list, "V3"));
    sheet.PopupDrugPopup();
    EXPECT_FALSE(sheet.markItem->isVisible());
    EXPECT_TRUE(sheet.unmarkItem->isVisible());

    // "ยกเลิก": every mark of the patient goes, the middle grid empties, its header stays.
    env.pdf("insert into tb_drug_mark (vn, hn) values ('V1', ?)", {env.hn});
    env.pdf("insert into tb_drug_mark (vn, hn) values ('V1', 'another')");
    sheet.N1Click();
    EXPECT_EQ(TestDatabases::count(env.db.pdf(), "tb_drug_mark"), 1);
    EXPECT_EQ(sheet.StrPinVN, "");
    EXPECT_FALSE(dm.QryLeftDrugGrid->active());
    EXPECT_EQ(sheet.middleHeader->text(), label57);
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V3");
    EXPECT_FALSE(model->index(rowOf(list, "V3"), dateColumn).data(Qt::FontRole).isValid());

    // With an empty list: "ปักหมุด" marks nothing and empties the left-hand grid, "ยกเลิก"
    // removes nothing and empties the middle grid.
    // With an empty list the popup leaves the items as they were at its previous opening.
    env.search("000000999");
    sheet.Load_DrugData();
    list->close();
    sheet.PopupDrugPopup();
    EXPECT_FALSE(sheet.markItem->isVisible());
    EXPECT_TRUE(sheet.unmarkItem->isVisible());
    sheet.MenuItem1Click();
    sheet.N1Click();
    EXPECT_EQ(TestDatabases::count(env.db.pdf(), "tb_drug_mark"), 1);
    EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "");
}

TEST(DrugSheet, ChronicSwitchNarrowsTheListAndStaysInStepAcrossWindows) {
    DrugEnv env;
    TDataModule1& dm = env.dm;
    {
        DrugSheet sheet(env.context());
        sheet.Load_DrugData();
        sheet.chronicOnlyBox->setChecked(true); // the switch reloads
        EXPECT_TRUE(dm.drugChronicOnly());
        QStringList vns;
        for (int r = 0; r < dm.QryRightDrug->recordCount(); ++r)
            vns << dm.QryRightDrug->textAt(r, "vn");
        EXPECT_EQ(vns, QStringList({"V4", "V2"})); // V4 has two clinics and stays one row
        EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V4");
        EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "V2"); // the chronic visit before, not V3
        sheet.cxGridDBTableView8CellClick(rowOf(dm.QryRightDrug, "V2"));
        EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "");
        EXPECT_EQ(sheet.middleHeader->text(), "-");

        // A marked visit without a chronic-clinic registration still stands on the left.
        env.pdf("insert into tb_drug_mark (vn, hn) values ('V3', ?)", {env.hn});
        sheet.Load_DrugData();
        EXPECT_EQ(linesOf(dm.QryRightDrugGrid), "V3");
        EXPECT_EQ(sheet.leftHeader->text(), header(sheet, "10/03/2567", {10, 0}));
        env.pdf("delete from tb_drug_mark");
    }
    // The next record window starts ticked, in step with the texts the switch left.
    {
        DrugSheet sheet(env.context());
        EXPECT_TRUE(sheet.chronicOnlyBox->isChecked());
        // A patient without chronic-clinic visits: nothing on either side.
        const QString other = "000000402";
        env.visit("W1", other, "2024-01-01");
        env.search(other);
        sheet.Load_DrugData();
        EXPECT_EQ(dm.QryRightDrug->recordCount(), 0);
        EXPECT_EQ(sheet.leftHeader->text(), "-");
        EXPECT_EQ(sheet.middleHeader->text(), "-");
        EXPECT_FALSE(dm.QryRightDrugGrid->active());

        sheet.chronicOnlyBox->setChecked(false);
        EXPECT_FALSE(dm.drugChronicOnly());
        EXPECT_EQ(dm.QryRightDrug->recordCount(), 1);
        EXPECT_EQ(linesOf(dm.QryLeftDrugGrid), "");
    }
}

TEST(DrugSheet, ClickIsIgnoredWhileLoadingAndReportsItsFailures) {
    DrugEnv env;
    DrugSheet sheet(env.context());
    sheet.Load_DrugData();
    const int row = rowOf(env.dm.QryRightDrug, "V1");
    sheet.flgLoadDrug = true;
    sheet.cxGridDBTableView8CellClick(row);
    EXPECT_EQ(linesOf(env.dm.QryRightDrugGrid), "V4");
    sheet.flgLoadDrug = false;

    ScriptedDialogs boxes;
    env.pdf("drop table tb_drug_mark");
    sheet.cxGridDBTableView8CellClick(row);
    ASSERT_EQ(boxes.messages().size(), 1);
    EXPECT_TRUE(boxes.messages().first().startsWith("EDatabaseError Drug : "))
        << boxes.messages().first().toStdString();
    EXPECT_EQ(linesOf(env.dm.QryRightDrugGrid), "V4"); // the remaining steps did not run

    // A load lets its failure through to the default error box, and clicks stay ignored.
    EXPECT_THROW(sheet.Load_DrugData(), DatabaseError);
    EXPECT_TRUE(sheet.flgLoadDrug);
}

TEST(DrugSheet, HnWithQuotesAndBackslashesIsBound) {
    SheetEnv env;
    env.createMarkTable();
    const QString hn = "0'1\\\"2";
    env.visit("Q1", hn, "2024-01-01");
    env.visit("Q2", hn, "2024-02-01");
    env.search(hn);
    DrugSheet sheet(env.context());
    sheet.Load_DrugData();
    EXPECT_EQ(env.dm.QryRightDrug->recordCount(), 2);
    sheet.MenuItem1Click();
    EXPECT_EQ(TestDatabases::scalar(env.db.pdf(), "select hn from tb_drug_mark").toString(), hn);
    sheet.Load_DrugData();
    EXPECT_EQ(sheet.StrPinVN, "Q2");
    env.dm.QryRightDrug->setRecNo(0);
    sheet.PopupDrugPopup();
    EXPECT_TRUE(sheet.unmarkItem->isVisible());
    sheet.N1Click();
    EXPECT_EQ(TestDatabases::count(env.db.pdf(), "tb_drug_mark"), 0);
}
