// The scanned-document sheets inside the real record window: the search and the page changes run
// their loaders, and the window's flag keeps their grids quiet meanwhile.
#include "viewer/mainform.h"
#include "viewer/scanwindow.h"

#include <QCoreApplication>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Fixture order: the databases are seeded and connected, and DataModule1 is set before the window
// is built; teardown deletes the window and flushes its deferred deletions before DataModule1 is
// cleared.
struct ScanSheetsInWindowTest : ::testing::Test {
    WorkDir work;
    TestDatabases db;
    TDataModule1 dm;
    ScriptedDialogs dialogs;
    TMainForm* form = nullptr;

    void SetUp() override {
        seedDocuments(db);
        db.connect(dm);
        dm.CheckTable();
        DataModule1 = &dm;
        dm.AppConfig.HN_LENGTH = QStringLiteral("9");
        dm.hosxp_username = QStringLiteral("HOSxP ทดสอบ");
        dm.hosxp_ipaddress = QStringLiteral("10.0.0.7");
        form = new TMainForm;
    }
    void TearDown() override {
        delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataModule1 = nullptr;
    }
    // Counts the rows of the given action in the given audit table.
    int rows(const char* table, const char* action) { return auditRows(db, table, action); }
};

} // namespace

TEST_F(ScanSheetsInWindowTest, SearchAndPageChangesRunTheSheetsLoaders) {
    ASSERT_NE(form->opdScanSheet(), nullptr);
    ASSERT_NE(form->ipdScanSheet(), nullptr);
    // The window starts quiet: FlgonLoad is set when it is shown.
    EXPECT_TRUE(form->FlgonLoad);

    // The OPD scan page is chosen before the search, so the search itself loads that sheet: seven
    // scan rows, one View row, a page count of "3", and FlgonLoad cleared.
    form->cxPageControl1->setCurrentIndex(TMainForm::PageOPDScan);
    form->cxPageControl1->show();
    form->TxtHN->setText("101");
    form->BtnFind->click();
    EXPECT_EQ(form->TxtHN->text(), HnA);
    EXPECT_EQ(dm.QryScanList->recordCount(), 7);
    EXPECT_EQ(rows("tb_opd_logfile", "View"), 1);
    EXPECT_EQ(form->opdScanSheet()->pageCountEdit->text(), "3");
    EXPECT_FALSE(form->FlgonLoad);

    // A page change with no new search runs that sheet's loader. The EKG page adds a second View
    // row to tb_opd_logfile; the IPD page writes one Search and one View row to tb_ipd_logfile.
    form->cxPageControl1->setCurrentIndex(TMainForm::PageEKG);
    EXPECT_EQ(dm.QryDoctypeList->recordCount(), 2);
    EXPECT_EQ(rows("tb_opd_logfile", "View"), 2);
    EXPECT_EQ(form->ekgSheet()->txtEnd->text(), "3");

    form->cxPageControl1->setCurrentIndex(TMainForm::PageIPD);
    EXPECT_EQ(rows("tb_ipd_logfile", "Search"), 1);
    EXPECT_EQ(rows("tb_ipd_logfile", "View"), 1);
    EXPECT_EQ(form->ipdScanSheet()->TxtIPDEnd->text(), "1");
    // On failure, every error box text is printed, one per line.
    EXPECT_TRUE(dialogs.errors().isEmpty()) << dialogs.errors().join("\n").toStdString();
}
