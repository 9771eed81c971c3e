// The summary, laboratory, drug and X-ray sheets inside the record window: shown pages and
// searches run their loaders on the HN in the box, clicks reach the drug sheet.
#include "viewer/diagsheet.h"
#include "viewer/drugsheet.h"
#include "viewer/labsheet.h"
#include "viewer/recordfixture.h"
#include "viewer/visitsheet.h"
#include "viewer/xraysheet.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QTest>

using namespace kelvo;
using kelvo::test::RecordWindowTest;
using kelvo::test::TestDatabases;

TEST_F(RecordWindowTest, HistorySheetsLoadForTheSearchedPatient) {
    dm->CheckTable();
    TestDatabases::exec(db->his(), "insert into lab_items_group (lab_items_group_code, lab_items_group_name) "
                                   "values (1, 'Chemistry')");
    TestDatabases::exec(db->his(), "insert into lab_items (lab_items_code, lab_items_name, lab_items_group) "
                                   "values (101, 'FBS', 1)");
    TestDatabases::exec(db->his(), "insert into lab_head (lab_order_number, hn, order_date) values "
                                   "(11, '000000123', '2022-02-01'), (12, '000000123', '2019-06-23')");
    TestDatabases::exec(db->his(),
                        "insert into lab_order (lab_order_number, lab_items_code, lab_order_result) "
                        "values (11, 101, '131'), (12, 101, '120')");
    TestDatabases::exec(db->his(), "insert into xray_report (xn, hn, request_date, report_text) values "
                                   "(1, '000000123', '2022-02-01', 'clear')");
    form->sheetLoaders.pat = nullptr; // the pathology sheet is not under test here

    showPages(TMainForm::PageLab);
    search("123");
    EXPECT_EQ(form->TxtHN->text(), "000000123");
    LabSheet* lab = form->labSheet();
    EXPECT_EQ(lab->GridLabList->model()->rowCount(), 1);
    EXPECT_EQ(lab->GridLabList->caption(LabSheet::kFirstResultColumn + 1).right(4), "2562");

    form->cxPageControl1->setCurrentIndex(TMainForm::PageDiag);
    EXPECT_EQ(form->diagSheet()->GridDiaglist->model()->rowCount(), dm->QryDiag->recordCount());
    EXPECT_GT(dm->QryDiag->recordCount(), 0);

    dm->access_xray = false;
    form->cxPageControl1->setCurrentIndex(TMainForm::PageXray);
    EXPECT_EQ(form->xraySheet()->lbl_xray_date->text(), "01/02/2565");
    EXPECT_TRUE(form->xraySheet()->reportMemo->isHidden());

    form->flgLoad = false;
    form->cxPageControl1->setCurrentIndex(TMainForm::PageDrug);
    DrugSheet* drug = form->drugSheet();
    EXPECT_TRUE(drug->leftHeader->text().startsWith("วันที่ 01/03/2563"));
    // The visit before is the one with the next lower VN: the newest date here (a Buddhist-era
    // year as stored) has the lowest VN, so nothing stands before it.
    EXPECT_EQ(drug->middleHeader->text(), "-");
    EXPECT_TRUE(form->flgLoad);

    // A click on the oldest date of the list shows it beside the visit of the next lower VN.
    form->flgLoad = false;
    DataGrid* list = drug->GridRightDrug;
    const int oldest = dm->QryRightDrug->recordCount() - 1;
    const QRect cell = list->visualRect(list->model()->index(oldest, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(drug->leftHeader->text().startsWith("วันที่ 15/01/2565"));
    EXPECT_TRUE(drug->middleHeader->text().startsWith("วันที่ 01/03/2563"));
    EXPECT_TRUE(form->flgLoad);
    // Keys move through the list and load nothing.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(drug->leftHeader->text().startsWith("วันที่ 15/01/2565"));

    // The chronic switch carries over to the next record window.
    drug->chronicOnlyBox->setChecked(true);
    delete form.data();
    form = new TMainForm;
    EXPECT_TRUE(form->drugSheet()->chronicOnlyBox->isChecked());
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

// Under a 12-hour workstation format ("10:58:58 PM") every time of day fits its grid column:
// the visit list, the procedures, the drug sheet's visit list and the X-ray list.
TEST_F(RecordWindowTest, TimesFitTheirColumnsInATwelveHourFormat) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    delete form.data();
    form = new TMainForm;
    dm->CheckTable();
    TestDatabases::exec(db->his(), "update ovst set vsttime = '22:58:58' where hn = '000000123'");
    TestDatabases::exec(db->his(),
                        "update er_regist_oper set begin_time = '10:58:58', end_time = '22:58:58'");
    TestDatabases::exec(db->his(), "insert into xray_report (xn, hn, request_date, request_time) values "
                                   "(1, '000000123', '2022-02-01', '22:58:58')");
    form->sheetLoaders.pat = nullptr;
    showPages(TMainForm::PageEMR);
    search("123");
    ASSERT_TRUE(dm->QryOPD->locate("vn", "650201080000"));
    form->Load_Visit(QString());
    form->cxPageControl1->setCurrentIndex(TMainForm::PageDrug);
    form->cxPageControl1->setCurrentIndex(TMainForm::PageXray);

    struct Case {
        DataGrid* grid;
        const char* field;
    };
    const Case cases[] = {{form->visitSheet()->GridVisit, "vsttime"},
                          {form->visitSheet()->GridOper, "begin_time"},
                          {form->visitSheet()->GridOper, "end_time"},
                          {form->drugSheet()->GridRightDrug, "vsttime"},
                          {form->xraySheet()->ListXray, "request_time"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString() + " " + c.field);
        const int column = c.grid->tableModel()->columnOf(QString::fromLatin1(c.field));
        ASSERT_GE(column, 0);
        ASSERT_GT(c.grid->model()->rowCount(), 0);
        EXPECT_TRUE(c.grid->displayText(0, QString::fromLatin1(c.field)).endsWith("M"));
        // What the grid needs to show every row's text whole.
        const int needed = static_cast<QAbstractItemView*>(c.grid)->sizeHintForColumn(column);
        EXPECT_GE(c.grid->columnWidth(column), needed);
    }
    // The visit list is wide enough for its columns.
    DataGrid* visits = form->visitSheet()->GridVisit;
    EXPECT_FALSE(visits->horizontalScrollBar()->isVisible());
    QLocale::setDefault(previous);
}
