// The five document-type sheets on a real database with real scans: the loader's branches, the
// focus handler's own-sheet and loading guards, and the refusal rules of the members.
#include "viewer/scanwindow.h"

#include <QToolButton>

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct DocTypeSheetTest : ::testing::Test {
    WorkDir work;
    TestDatabases db;
    ScanWindow w{db};
    ScriptedDialogs dialogs;

    void SetUp() override { seedDocuments(db); }

    SqlQuery* list() { return w.dm.QryDoctypeList; }
    bool load(DocTypeSheet* s) {
        w.activate(s->member().pageIndex);
        return guarded([&] { s->load(); });
    }
    void focusRow(DocTypeSheet* s, int row) { s->grid->setCurrentIndex(s->grid->model()->index(row, 6)); }
    int opdViews() { return auditRows(db, "tb_opd_logfile", "View"); }
};

} // namespace

TEST_F(DocTypeSheetTest, MembersTable) {
    QStringList rows;
    for (const DocTypeMember& m : docTypeMembers())
        rows << QStringLiteral("%1 %2 %3 %4").arg(m.sheet).arg(m.pageIndex).arg(m.docCode).arg(m.viewer);
    EXPECT_EQ(rows,
              QStringList({"TabEKG 5 EKG EKGView", "TabLabout 6 LAB LabView", "TabRefer 7 REF ReferView",
                           "TabUS 8 ULT USView", "TabPatho 9 PAT PatView"}));
    // Only the shown date column is visible, with its caption.
    DocTypeSheet* ekg = w.docSheet("EKG");
    int visible = 0;
    for (int c = 0; c < ekg->grid->model()->columnCount(); ++c)
        visible += ekg->grid->isColumnHidden(c) ? 0 : 1;
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(ekg->grid->model()->headerData(DocTypeSheet::Datelist, Qt::Horizontal).toString(),
              "วันที่มารับบริการ");
}

// Every page-bar button of the seven document sheets carries its own name, the irregular ones
// included.
TEST_F(DocTypeSheetTest, PageBarButtonsCarryTheirNames) {
    const QList<QPair<QWidget*, QStringList>> sheets = {
        {w.docSheet("EKG"),
         {"BtnEKGFirst", "BtnEKGPrev", "BtnEKGNext", "BtnEKGLast", "BtnEKGZoomin", "BtnEKGZoomout",
          "BtnEKGRotateClockwise", "BtnEKGCounterclockwise", "BtnEKGPreview"}},
        {w.docSheet("LAB"),
         {"BtnLABFirst", "BtnLABPrev", "BtnLABNext", "BtnLABLast", "BtnLABZoomIn", "BtnLABZoomOut",
          "BtnLABRotateClockwise", "BtnLABCounterclockwise", "BtnLABPreview"}},
        {w.docSheet("REF"),
         {"BtnREFFirst", "BtnREFPrev", "BtnREFNext", "BtnREFLast", "BtnREFZoomIn", "BtnREFZoomOut",
          "BtnReferRotateClockwise", "BtnReferCounterclockwise", "BtnREFPreview"}},
        {w.docSheet("ULT"),
         {"BtnUSFirst", "BtnUSPrev", "BtnUSNext", "BtnUSLast", "BtnUSZoomIn", "BtnUSZoomOut",
          "BtnUSRotateClockwise", "BtnUSCounterclockwise", "BtnUSPreview"}},
        {w.docSheet("PAT"),
         {"BtnPatFirst", "BtnPatPrev", "BtnPatNext", "BtnPatLast", "BtnPatZoomIn", "BtnPatZoomOut",
          "BtnPatRotateClockwise", "BtnPATCounterclockwise", "BtnPatPreviewClick"}},
        {w.opd,
         {"BtnOPDPDFFirst", "BtnOPDPDFPrev", "BtnOPDPDFNext", "BtnOPDPDFLast", "BtnOPDPDFZoomIn",
          "BtnOPDPDFZoomout", "BtnOPDRotateClockwise", "BtnOPDCounterclockwise", "BtnOPDPDFPreview"}},
        {w.ipd,
         {"BtnIPDFirst", "BtnIPDPrev", "BtnIPDNext", "BtnIPDLast", "BtnIPDZoomIn", "BtnIPDZoomOut",
          "BtnIPDRotateClockwise", "BtnIPDCounterclockwise", "BtnIPDPreview"}},
    };
    for (const auto& [sheet, names] : sheets) {
        ASSERT_NE(sheet, nullptr);
        SCOPED_TRACE(sheet->objectName().toStdString());
        QStringList found;
        for (QToolButton* b : sheet->findChildren<QToolButton*>())
            found << b->objectName();
        found.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(found, expected);
    }
}

TEST_F(DocTypeSheetTest, EachSheetListsItsGroupNewestFirstAndOpensTheNewest) {
    w.searchPatient(HnA);
    struct Case {
        const char* code;
        QStringList rows; // vn/type, newest first
        QString pages;    // page-count edit after the load ("" when nothing opened)
    };
    // LAB's newest is not confidential; REF's only document has no stored scan.
    const Case cases[] = {
        {"EKG", {"660000000003/1", "650000000002/1"}, "3"},
        {"LAB", {"640000000001/2", "630000000000/2"}, "1"},
        {"REF", {"640000000001/3"}, "1"},
        {"PAT", {}, "0"},
    };
    for (const Case& c : cases) {
        DocTypeSheet* s = w.docSheet(c.code);
        w.opdOpenings.clear();
        ASSERT_TRUE(load(s)) << c.code;
        QStringList rows;
        for (int r = 0; r < list()->recordCount(); ++r)
            rows << list()->textAt(r, "vn") + "/" + list()->textAt(r, "doctype_id");
        EXPECT_EQ(rows, c.rows) << c.code;
        EXPECT_EQ(w.opdOpenings, c.rows.isEmpty() ? QStringList() : QStringList({c.rows.first()})) << c.code;
        EXPECT_EQ(s->txtEnd->text(), c.pages) << c.code;
        EXPECT_FALSE(w.FlgonLoad) << c.code;
        // All five grids show the rows of the last run.
        for (DocTypeSheet* other : w.docSheets)
            EXPECT_EQ(other->grid->model()->rowCount(), rows.size()) << c.code;
    }
    // The group without documents leaves the shown document empty and the viewer blank.
    EXPECT_FALSE(w.gtPDFDocument1.isLoaded());
    EXPECT_FALSE(w.docSheet("PAT")->view->isShowing());
    EXPECT_EQ(list()->textAt(0, "datelist"), "");
    // The Buddhist-era date of the list.
    ASSERT_TRUE(load(w.docSheet("EKG")));
    EXPECT_EQ(list()->textAt(0, "datelist"), "01/05/2566");
    // One view row per opening that found a scan (EKG twice, LAB once; REF had no scan).
    EXPECT_EQ(opdViews(), 3);
}

TEST_F(DocTypeSheetTest, WithoutVisitsTheLoaderChangesNothing) {
    w.searchPatient(HnA);
    DocTypeSheet* ekg = w.docSheet("EKG");
    ASSERT_TRUE(load(ekg));
    w.searchPatient(HnC); // documents, but no visit
    QFile("output.pdf").open(QIODevice::WriteOnly);
    w.FlgonLoad = true;
    w.opdOpenings.clear();
    ASSERT_TRUE(load(ekg));
    EXPECT_TRUE(QFile::exists("output.pdf"));
    EXPECT_TRUE(w.FlgonLoad);
    EXPECT_EQ(list()->recordCount(), 2); // still A's EKG list
    EXPECT_TRUE(ekg->view->isShowing());
    EXPECT_TRUE(w.opdOpenings.isEmpty());
}

TEST_F(DocTypeSheetTest, TheListFollowsTheHnBoxAsTyped) {
    w.searchPatient(HnA);
    w.TxtHN->setText("101"); // edited, not searched: no padding
    ASSERT_TRUE(load(w.docSheet("EKG")));
    EXPECT_EQ(list()->recordCount(), 0);
}

TEST_F(DocTypeSheetTest, FocusOpensOnlyOnTheOwnSheetAndNotWhileLoading) {
    w.searchPatient(HnA);
    DocTypeSheet* ekg = w.docSheet("EKG");
    ASSERT_TRUE(load(ekg));
    w.opdOpenings.clear();
    // Another kind of sheet is active: a move of the shared list opens nothing on any of the five.
    w.activate(OPDScanSheet::PageIndex);
    focusRow(ekg, 1);
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    // Loading: quiet too.
    w.activate(5);
    w.FlgonLoad = true;
    focusRow(ekg, 0);
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    w.FlgonLoad = false;
    // On its own sheet the move opens the focused document.
    focusRow(ekg, 1);
    EXPECT_TRUE(w.opdOpenings.isEmpty()); // row 1 is confidential: asked, refused (no answer)
    ASSERT_EQ(dialogs.requests().size(), 1);
    dialogs.queueInput(OpdPassword);
    focusRow(ekg, 0);
    focusRow(ekg, 1);
    EXPECT_EQ(w.opdOpenings, QStringList({"660000000003/1", "650000000002/1"}));
    EXPECT_EQ(ekg->txtEnd->text(), "2");
}

TEST_F(DocTypeSheetTest, RefusalClearsTheEkgViewerAndKeepsTheOthers) {
    w.searchPatient(HnA);
    struct Case {
        const char* code;
        int confidentialRow;
        bool showsAfterRefusal;
    };
    const Case cases[] = {{"EKG", 1, false}, {"LAB", 1, true}};
    for (const Case& c : cases) {
        DocTypeSheet* s = w.docSheet(c.code);
        ASSERT_TRUE(load(s));
        ASSERT_TRUE(s->view->isShowing()) << c.code;
        const int views = opdViews();
        dialogs.queueInput("wrong");
        focusRow(s, c.confidentialRow);
        EXPECT_EQ(s->view->isShowing(), c.showsAfterRefusal) << c.code;
        EXPECT_EQ(opdViews(), views) << c.code;
    }
}

TEST_F(DocTypeSheetTest, ConfidentialNewestAsksWhenTheSheetIsShown) {
    TestDatabases::exec(db.pdf(),
                        "update tb_opd set ishiden = '1' where vn = '660000000003' and doctype_id = 1");
    w.searchPatient(HnA);
    DocTypeSheet* ekg = w.docSheet("EKG");
    dialogs.queueInput("wrong");
    ASSERT_TRUE(load(ekg));
    EXPECT_EQ(dialogs.requests().size(), 1);
    EXPECT_FALSE(ekg->view->isActive());
    EXPECT_EQ(opdViews(), 0);
    EXPECT_FALSE(w.FlgonLoad);
    EXPECT_EQ(list()->recordCount(), 2); // the list stays usable
    // Showing the sheet again asks again.
    dialogs.queueInput(OpdPassword);
    ASSERT_TRUE(load(ekg));
    EXPECT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(opdViews(), 1);
}

TEST_F(DocTypeSheetTest, NullTableFailsTheLoaderAndTheFocusWithoutCrash) {
    w.searchPatient(HnA);
    DocTypeSheet* us = w.docSheet("ULT");
    // The loader passes the empty table name on; the road refuses it and the failure ends the
    // load in the error box with FlgonLoad left set.
    EXPECT_FALSE(load(us));
    EXPECT_TRUE(w.FlgonLoad);
    ASSERT_EQ(dialogs.errors().size(), 1);
    // The focus handler cannot read the NULL as text: error box, nothing opened.
    w.FlgonLoad = false;
    w.opdOpenings.clear();
    us->grid->clearSelection();
    us->grid->setCurrentIndex({});
    w.dm.QryDoctypeList->refresh();
    EXPECT_EQ(dialogs.errors().size(), 2);
    EXPECT_TRUE(dialogs.errors().last().contains("tbl"));
    EXPECT_TRUE(w.opdOpenings.isEmpty());
}
