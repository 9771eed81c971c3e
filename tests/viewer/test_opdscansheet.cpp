// The OPD scan sheet on a real database with real scans: its loader, the focus handler, the two
// filters, the row colours and the pins.
#include "viewer/scanwindow.h"

#include <QComboBox>
#include <QMenu>

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct OpdSheetTest : ::testing::Test {
    WorkDir work;
    TestDatabases db;
    ScanWindow w{db};
    ScriptedDialogs dialogs;

    void SetUp() override { seedDocuments(db); }

    OPDScanSheet& sheet() { return *w.opd; }
    SqlQuery* list() { return w.dm.QryScanList; }
    // Loads the sheet of A with the OPD sheet active, as showing it does.
    void loadA() {
        w.searchPatient(HnA);
        w.activate(OPDScanSheet::PageIndex);
        ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    }
    // Moves the grid's focus to a row, as a click does.
    void focusRow(int row) {
        sheet().OPDPDFGrid->setCurrentIndex(sheet().OPDPDFGrid->model()->index(row, 6));
    }
    QStringList listVns() {
        QStringList out;
        for (int r = 0; r < list()->recordCount(); ++r)
            out << list()->textAt(r, "vn") + "/" + list()->textAt(r, "doctype_id");
        return out;
    }
    int opdViews() { return auditRows(db, "tb_opd_logfile", "View"); }
    QStringList comboTexts(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
};

} // namespace

TEST_F(OpdSheetTest, LoadListsTheDocumentsAndOpensTheNewestOnce) {
    loadA();
    EXPECT_EQ(listVns(), QStringList({"660000000003/1", "660000000003/6", "650000000002/1", "640000000001/2",
                                      "640000000001/3", "630000000000/2", "620000000000/4"}));
    // The shown text: the Buddhist-era date and the type name.
    EXPECT_EQ(list()->textAt(0, "vstdate"), "01/05/2566   [EKG 12 lead]");
    EXPECT_EQ(comboTexts(sheet().CboPDFDoctype),
              QStringList({"ทั้งหมด", "EKG 12 lead", "Lab outside", "Referral", "Ultrasound", "OPD card"}));
    EXPECT_TRUE(comboTexts(sheet().CboDoctor).contains("ว." + OddDoctor));
    EXPECT_TRUE(comboTexts(sheet().CboDoctor).contains("ทั้งหมด"));
    EXPECT_EQ(sheet().CboPDFDoctype->currentText(), "");

    // The head of the list is opened exactly once: the list moves during the load opened nothing.
    EXPECT_EQ(w.opdOpenings, QStringList({"660000000003/1"}));
    EXPECT_EQ(opdViews(), 1);
    EXPECT_EQ(sheet().currentPageEdit->text(), "1");
    EXPECT_EQ(sheet().pageCountEdit->text(), "3");
    EXPECT_TRUE(sheet().OPDView->isShowing());
    EXPECT_FALSE(w.FlgonLoad);
    // The document-type list of the first document's group is what the loader left.
    EXPECT_EQ(w.dm.QryDoctypeList->recordCount(), 2);
}

TEST_F(OpdSheetTest, LoadWithoutVisitsWithoutHnOrWithoutDocuments) {
    // No visits: nothing is queried, nothing opened, the flag is cleared.
    w.searchPatient(HnC);
    w.activate(OPDScanSheet::PageIndex);
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    EXPECT_FALSE(list()->active());
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    EXPECT_FALSE(w.FlgonLoad);

    // Documents shown, then an empty HN box: the list is closed.
    loadA();
    ASSERT_TRUE(list()->active());
    w.TxtHN->clear();
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    EXPECT_FALSE(list()->active());
    EXPECT_FALSE(w.FlgonLoad);

    // Visits but no document: the shown document is emptied, the viewer shows nothing.
    loadA();
    ASSERT_TRUE(w.gtPDFDocument1.isLoaded());
    w.searchPatient(HnB);
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    EXPECT_TRUE(list()->isEmpty());
    EXPECT_FALSE(w.gtPDFDocument1.isLoaded());
    EXPECT_FALSE(sheet().OPDView->isShowing());
    EXPECT_FALSE(w.FlgonLoad);
}

TEST_F(OpdSheetTest, ANewestDocumentWithoutAGroupCodeOpensNoDocument) {
    // Patient B's newest document has a type whose group code is NULL, or a type with no type
    // row at all; an older one's type has the empty group code, which a NULL must never match.
    const QSqlDatabase pdf = db.pdf();
    TestDatabases::exec(
        pdf, "insert into tb_opd_doctype (doctype_id, DocTypeName, doctype) values (7,'Blank','')");
    for (const int newestType : {6, 99}) {
        SCOPED_TRACE(newestType);
        TestDatabases::exec(pdf, "delete from tb_opd where hn = '000000202'");
        TestDatabases::exec(
            pdf,
            "insert into tb_opd (hn, vn, dater, doctype_id, doctor, tbl, ishiden, admit) values "
            "('000000202','670000000001','2024-02-03',?,'1','tb_opd_detail','0','0'),"
            "('000000202','670000000001','2024-01-01',7,'1','tb_opd_detail','0','0')",
            {newestType});
        TestDatabases::exec(pdf,
                            "insert into tb_opd_detail (vn, hn, doctype_id, imagescan) values "
                            "('670000000001','000000202',?,?)",
                            {newestType, samplePdfBytes(1)});
        w.opdOpenings.clear();
        w.searchPatient(HnB);
        w.activate(OPDScanSheet::PageIndex);
        ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
        ASSERT_EQ(list()->recordCount(), 2);
        EXPECT_EQ(w.dm.QryDoctypeList->recordCount(), 0);
        EXPECT_TRUE(w.opdOpenings.isEmpty());
        EXPECT_EQ(opdViews(), 0);
        EXPECT_FALSE(w.FlgonLoad);
    }
}

TEST_F(OpdSheetTest, ConfidentialHeadAsksAtLoadAndRefusalOpensNothing) {
    // Make the newest document confidential.
    TestDatabases::exec(db.pdf(),
                        "update tb_opd set ishiden = '1' where vn = '660000000003' and doctype_id = 1");
    dialogs.queueInput("wrong");
    loadA();
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests()[0].text, "กรุณาใส่รหัสผ่าน");
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    EXPECT_EQ(opdViews(), 0);
    EXPECT_FALSE(sheet().OPDView->isActive());
    EXPECT_EQ(list()->recordCount(), 7); // the list stays loaded
    EXPECT_FALSE(w.FlgonLoad);

    dialogs.queueInput(OpdPassword);
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    EXPECT_EQ(w.opdOpenings, QStringList({"660000000003/1"}));
    EXPECT_EQ(opdViews(), 1);
}

TEST_F(OpdSheetTest, FocusOpensTheFocusedDocumentAndAsksForEveryConfidentialOne) {
    loadA();
    w.opdOpenings.clear();

    focusRow(1);
    EXPECT_EQ(w.opdOpenings, QStringList({"660000000003/6"}));
    EXPECT_EQ(sheet().pageCountEdit->text(), "1");

    // Row 2 is confidential: a wrong answer empties the viewer; a right one opens it; coming
    // back asks again.
    dialogs.queueInput("nope");
    focusRow(2);
    EXPECT_FALSE(sheet().OPDView->isActive());
    EXPECT_EQ(w.opdOpenings.size(), 1);
    focusRow(0);
    dialogs.queueInput(OpdPassword);
    focusRow(2);
    EXPECT_EQ(w.opdOpenings.last(), "650000000002/1");
    EXPECT_EQ(sheet().pageCountEdit->text(), "2");
    focusRow(0);
    dialogs.queueInput(OpdPassword);
    focusRow(2);
    EXPECT_EQ(dialogs.requests().size(), 3);

    // A document without a stored scan shows the placeholder: "1" and "1", no audit row.
    const int views = opdViews();
    focusRow(4);
    EXPECT_EQ(sheet().currentPageEdit->text(), "1");
    EXPECT_EQ(sheet().pageCountEdit->text(), "1");
    EXPECT_EQ(opdViews(), views);
}

TEST_F(OpdSheetTest, FocusIsQuietOnAnotherSheetOrWhileLoading) {
    loadA();
    w.opdOpenings.clear();
    w.activate(5);
    focusRow(1);
    w.activate(OPDScanSheet::PageIndex);
    w.FlgonLoad = true;
    focusRow(3);
    EXPECT_TRUE(w.opdOpenings.isEmpty());
}

TEST_F(OpdSheetTest, NullTableEndsTheFocusInTheErrorBoxAndOpensNothing) {
    loadA();
    w.opdOpenings.clear();
    const int views = opdViews();
    focusRow(6); // tbl is NULL
    ASSERT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(dialogs.errors()[0].contains("tbl"));
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    EXPECT_EQ(opdViews(), views);
}

TEST_F(OpdSheetTest, TypeFilterNarrowsTheListAndOpensItsHead) {
    loadA();
    w.opdOpenings.clear();
    sheet().setDoctorValue("ว.12345");
    ASSERT_EQ(list()->recordCount(), 4);
    w.opdOpenings.clear();

    // A type: the doctor combo goes back to "all", the list holds that type only, its head opens.
    sheet().setTypeValue(2);
    EXPECT_EQ(sheet().CboDoctor->currentText(), "ทั้งหมด");
    EXPECT_EQ(listVns(), QStringList({"640000000001/2", "630000000000/2"}));
    EXPECT_EQ(w.opdOpenings, QStringList({"640000000001/2"}));
    EXPECT_FALSE(w.FlgonLoad);
    EXPECT_FALSE(w.flgCboTypeChage);
    EXPECT_FALSE(w.flgCboDoctorChage);

    // "All": the whole list, its head opened.
    sheet().setTypeValue(-1);
    EXPECT_EQ(list()->recordCount(), 7);
    EXPECT_EQ(w.opdOpenings.last(), "660000000003/1");

    EXPECT_TRUE(dialogs.requests().isEmpty());

    // A type whose head is confidential and refused: nothing opens, the viewer goes empty.
    TestDatabases::exec(db.pdf(),
                        "update tb_opd set ishiden = '1' where vn = '640000000001' and doctype_id = 2");
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    w.opdOpenings.clear();
    dialogs.queueInput("no");
    sheet().setTypeValue(2);
    EXPECT_EQ(dialogs.requests().size(), 1);
    EXPECT_TRUE(w.opdOpenings.isEmpty());
    EXPECT_FALSE(sheet().OPDView->isActive());
    EXPECT_FALSE(w.FlgonLoad);
}

TEST_F(OpdSheetTest, DoctorFilterBindsTheDoctorText) {
    loadA();
    w.opdOpenings.clear();
    sheet().setTypeValue(2);
    ASSERT_EQ(list()->recordCount(), 2);

    struct Case {
        QString value;
        QStringList rows;
    };
    const Case cases[] = {
        // A quote and a backslash filter exactly.
        {"ว." + OddDoctor, {"660000000003/1"}},
        {"ว.12345", {"660000000003/6", "650000000002/1", "630000000000/2", "620000000000/4"}},
        // The prefix is removed wherever it stands: a licence text that starts with the prefix
        // itself loses it too and finds the bare number's documents.
        {"ว.ว.999", {"640000000001/3"}},
        {"ว.999", {"640000000001/3"}},
    };
    for (const Case& c : cases) {
        sheet().setDoctorValue("ทั้งหมด");
        sheet().setDoctorValue(c.value);
        EXPECT_EQ(listVns(), c.rows) << c.value.toStdString();
        EXPECT_EQ(sheet().CboPDFDoctype->currentText(), "ทั้งหมด") << c.value.toStdString();
    }
    // "All" only removes the filter; nothing is opened.
    const int openings = int(w.opdOpenings.size());
    sheet().setDoctorValue("ทั้งหมด");
    EXPECT_EQ(list()->recordCount(), 7);
    EXPECT_EQ(w.opdOpenings.size(), openings);
    EXPECT_FALSE(w.FlgonLoad);
    // A new load keeps the doctor's value and clears the type combo's text.
    sheet().setDoctorValue("ว.12345");
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    EXPECT_EQ(sheet().CboDoctor->currentText(), "ว.12345");
    EXPECT_EQ(sheet().CboPDFDoctype->currentText(), "");
    EXPECT_EQ(list()->recordCount(), 7);
}

TEST_F(OpdSheetTest, RowColoursAndPins) {
    TestDatabases::exec(db.pdf(),
                        "update tb_opd set doctype_id = NULL, admit = '1' where vn = '620000000000'");
    loadA();
    // Row 0: admit 0; row 1: admit 1; row 6: no type id (not a number) with admit 1.
    const QColor green(0x00, 0x80, 0x00), red(0xFF, 0x00, 0x00), black(Qt::black);
    struct Case {
        int row;
        bool pin;
        QColor colour;
    };
    const Case cases[] = {
        {0, false, black}, {1, false, red}, {6, false, black}, {0, true, green}, {1, true, green}};
    for (const Case& c : cases) {
        focusRow(c.row);
        w.dm.QryScanList->setRecNo(c.row);
        if (c.pin)
            sheet().PopupOpdPin->trigger();
        EXPECT_EQ(sheet().rowColour(c.row), c.colour) << c.row << " pin " << c.pin;
    }
    // Unpinning turns rows back to red or black by admit.
    focusRow(1);
    sheet().PopupOpdUnPin->trigger();
    EXPECT_EQ(sheet().rowColour(1), red);
    focusRow(0);
    sheet().PopupOpdUnPin->trigger();
    EXPECT_EQ(sheet().rowColour(0), black);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_opd_mark"), 0);

    // Drawing the list asks nothing: the pins were read with the list and at each pin change.
    const int before = sheet().pinChecks();
    sheet().OPDPDFGrid->grab();
    sheet().OPDPDFGrid->grab();
    EXPECT_EQ(sheet().pinChecks(), before);
}

TEST_F(OpdSheetTest, PinOnAnEmptyListDoesNothing) {
    w.searchPatient(HnB);
    w.activate(OPDScanSheet::PageIndex);
    ASSERT_TRUE(guarded([&] { sheet().Load_OPDScan(); }));
    sheet().PopupOpdPin->trigger();
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_opd_mark"), 0);
    EXPECT_TRUE(dialogs.errors().isEmpty());
}

TEST_F(OpdSheetTest, AFailedFilterLeavesFlgonLoadSetButNotItsOwnFlag) {
    loadA();
    TestDatabases::exec(db.pdf(), "rename table tb_opd to tb_opd_away");
    sheet().setTypeValue(2);
    ASSERT_EQ(dialogs.errors().size(), 1);
    // The document grids stay quiet until the next loader or filter ends...
    EXPECT_TRUE(w.FlgonLoad);
    // ...but the failed filter does not keep the other filter out.
    EXPECT_FALSE(w.flgCboTypeChage);
    TestDatabases::exec(db.pdf(), "rename table tb_opd_away to tb_opd");
    w.opdOpenings.clear();
    sheet().setDoctorValue("ว." + OddDoctor);
    EXPECT_EQ(list()->recordCount(), 1);
    EXPECT_EQ(w.opdOpenings, QStringList({"660000000003/1"}));
    EXPECT_FALSE(w.FlgonLoad);
}
