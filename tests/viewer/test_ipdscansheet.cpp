// The IPD scan sheet on a real database with real scans: grouping by admission, the search and
// view audit rows, the "999" confidential rule, the focus guards and the pins.
#include "viewer/scanwindow.h"

#include <QTreeView>

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct IpdSheetTest : ::testing::Test {
    WorkDir work;
    TestDatabases db;
    ScanWindow w{db};
    ScriptedDialogs dialogs;

    void SetUp() override { seedDocuments(db); }

    IPDScanSheet& sheet() { return *w.ipd; }
    SqlQuery* list() { return w.dm.QryIPDDetail; }
    bool load(const QString& hn) {
        w.searchPatient(hn);
        w.activate(IPDScanSheet::PageIndex);
        return guarded([&] { sheet().Load_IPDScan(); });
    }
    QString focused() {
        const int r = sheet().focusedListRow();
        return r < 0 ? QString() : list()->textAt(r, "an") + "/" + list()->textAt(r, "doctype");
    }
    int searches() { return auditRows(db, "tb_ipd_logfile", "Search"); }
    int views() { return auditRows(db, "tb_ipd_logfile", "View"); }
};

} // namespace

TEST_F(IpdSheetTest, GroupsByAdmissionHeaderTextAndOpensTheFirstDocumentOfTheFirstGroup) {
    ASSERT_TRUE(load(HnA));
    // The newest admission date (2026) has the lowest header text: it comes last.
    EXPECT_EQ(sheet().groupHeaders(),
              QStringList({"AN : 680000015 - 20/01/2568", "AN : 660000412 - 14/08/2566",
                           "AN : 590000001 - 01/02/2569"}));
    // Inside a group the rows keep the list's order (by type id).
    QStringList first;
    for (int r : sheet().groupRows(0))
        first << list()->textAt(r, "doctypename");
    EXPECT_EQ(first, QStringList({"Admission note", "Secret"}));
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(sheet().IPDGrid->isExpanded(sheet().IPDGrid->model()->index(g, 0)));
    EXPECT_EQ(focused(), "680000015/1");
    EXPECT_EQ(sheet().TxtIPDStart->text(), "1");
    EXPECT_EQ(sheet().TxtIPDEnd->text(), "1");
    EXPECT_TRUE(sheet().IPDView->isShowing());
    EXPECT_FALSE(w.FlgonLoad);

    // One search row naming the list's first row (the newest admission date), one view row.
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(views(), 1);
    EXPECT_EQ(TestDatabases::scalar(db.pdf(), "select details from tb_ipd_logfile where actions = 'Search'")
                  .toString(),
              "นายทดสอบ เอกสาร (590000001)");
    EXPECT_EQ(TestDatabases::scalar(db.pdf(), "select details from tb_ipd_logfile where actions = 'View'")
                  .toString(),
              "an: 680000015");

    // Every load writes its own search row.
    ASSERT_TRUE(load(HnA));
    EXPECT_EQ(searches(), 2);
}

TEST_F(IpdSheetTest, NoDocumentsNoAuditRow) {
    ASSERT_TRUE(load(HnA));
    ASSERT_TRUE(w.gtPDFDocument1.isLoaded());
    ASSERT_TRUE(load(HnC));
    EXPECT_TRUE(sheet().groupHeaders().isEmpty());
    EXPECT_FALSE(w.gtPDFDocument1.isLoaded());
    EXPECT_FALSE(sheet().IPDView->isShowing());
    EXPECT_EQ(searches(), 1);
    EXPECT_FALSE(w.FlgonLoad);
    // Pin and unpin on the empty list do nothing.
    sheet().PopupIpdPin->trigger();
    sheet().PopupIpdUnPin->trigger();
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd_mark"), 0);
    EXPECT_TRUE(dialogs.errors().isEmpty());
}

TEST_F(IpdSheetTest, ConfidentialFirstDocumentAsksAfterTheSearchRow) {
    dialogs.queueInput("wrong");
    ASSERT_TRUE(load(HnB));
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].title, "เอกสารลับ");
    EXPECT_EQ(focused(), "670000087/999");
    EXPECT_FALSE(sheet().IPDView->isActive());
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(views(), 0);
    EXPECT_FALSE(w.FlgonLoad);

    // With no IPD password row, the default password passes.
    dialogs.queueInput("pelunor");
    ASSERT_TRUE(load(HnB));
    EXPECT_EQ(views(), 1);
}

TEST_F(IpdSheetTest, FocusAsksForType999EveryTimeAndOnlyForIt) {
    ASSERT_TRUE(load(HnA));
    const QVector<int> g0 = sheet().groupRows(0); // 680000015: type 1, type 999
    const QVector<int> g1 = sheet().groupRows(1); // 660000412: type 1, type 4 (ishiden set)
    dialogs.queueInput("pelunor");
    sheet().focusListRow(g0[1]);
    EXPECT_EQ(views(), 2);
    sheet().focusListRow(g0[0]);
    dialogs.queueInput("wrong");
    sheet().focusListRow(g0[1]);
    EXPECT_FALSE(sheet().IPDView->isActive());
    EXPECT_EQ(views(), 3);
    EXPECT_EQ(dialogs.requests().size(), 2);
    // A document of another type opens without a question, even with ishiden set.
    sheet().focusListRow(g1[1]);
    EXPECT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(views(), 4);
    EXPECT_TRUE(sheet().IPDView->isShowing());
    EXPECT_EQ(TestDatabases::scalar(db.pdf(), "select details from tb_ipd_logfile order by id desc limit 1")
                  .toString(),
              "an: 660000412");
    // A document without a stored scan: the placeholder, no view row.
    sheet().focusListRow(sheet().groupRows(2)[0]);
    EXPECT_EQ(sheet().TxtIPDEnd->text(), "1");
    EXPECT_EQ(views(), 4);
    // A group row opens nothing.
    sheet().IPDGrid->setCurrentIndex(sheet().IPDGrid->model()->index(0, 0));
    EXPECT_EQ(views(), 4);
    EXPECT_TRUE(dialogs.errors().isEmpty());
}

TEST_F(IpdSheetTest, FocusIsQuietOnAnotherSheetOrWhileLoading) {
    ASSERT_TRUE(load(HnA));
    const int before = views();
    w.activate(10);
    sheet().focusListRow(sheet().groupRows(1)[0]);
    w.activate(IPDScanSheet::PageIndex);
    w.FlgonLoad = true;
    sheet().focusListRow(sheet().groupRows(1)[1]);
    EXPECT_EQ(views(), before);
}

TEST_F(IpdSheetTest, PinsColourEveryDocumentOfTheSameAdmissionAndType) {
    // A second document of the same admission and type.
    TestDatabases::exec(db.pdf(), "insert into tb_ipd (hn, an, doctype, ishiden, tbl, indate) values "
                                  "('000000101','660000412','1','0','tb_ipd_doctype_detail','2023-08-14')");
    ASSERT_TRUE(load(HnA));
    const QVector<int> g1 = sheet().groupRows(1);
    ASSERT_EQ(g1.size(), 3);
    const QColor green(0x00, 0x80, 0x00), black(Qt::black);
    sheet().focusListRow(g1[0]);
    sheet().PopupIpdPin->trigger();
    EXPECT_EQ(sheet().rowColour(g1[0]), green);
    EXPECT_EQ(sheet().rowColour(g1[1]), green); // same AN, HN and type
    EXPECT_EQ(sheet().rowColour(g1[2]), black);
    EXPECT_EQ(sheet().rowColour(sheet().groupRows(0)[0]), black); // same type, other admission
    sheet().PopupIpdUnPin->trigger();
    EXPECT_EQ(sheet().rowColour(g1[0]), black);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd_mark"), 0);
}
