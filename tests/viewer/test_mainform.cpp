// The record window shell: layout at creation, the HN search with its padding and messages, the
// patient header, the search audit row, the sheets' on-show loaders and closing.
#include "platform/pdfdocument.h"
#include "platform/widgets/boundwidgets.h"
#include "platform/widgets/datagrid.h"
#include "viewer/recordfixture.h"
#include "viewer/visitsheet.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace kelvo;
using kelvo::test::RecordWindowTest;
using kelvo::test::TestDatabases;

namespace {
const QString kTooLong = QStringLiteral("จำนวนหลัก HN มากกว่าที่กำหนดไว้");
const QString kNotFound = QStringLiteral("ไม่พบข้อมูล");
} // namespace

TEST_F(RecordWindowTest, CreationShowsTheShellWithTwelveHiddenSheets) {
    dm->tab_other = QStringLiteral("พยาธิวิทยา");
    delete form.data();
    form = new TMainForm;
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(form->windowTitle(), dm->iversion);
    EXPECT_EQ(form->titleLabel->text(), "Quorvan Electronic Medical Record");
    EXPECT_EQ(form->hnCaption->text(), "HN ");
    EXPECT_EQ(form->BtnFind->text(), QStringLiteral("ค้นหา"));
    EXPECT_EQ(form->Action2->shortcut(), QKeySequence(Qt::Key_F10));

    const char* names[] = {"TabEMR",    "TabDiag",  "TabLab", "TabDrug",  "TabXray",       "TabEKG",
                           "TabLabout", "TabRefer", "TabUS",  "TabPatho", "TabOPDScanPDF", "TabIPD"};
    const QStringList captions = {"Patient EMR", "Diag",  "Lab", "Drug",     "X-Ray",   "EKG",
                                  "LAB_OUT",     "Refer", "U/S", "พยาธิวิทยา", "OPDScan", "IPDScan"};
    QTabWidget* pc = form->cxPageControl1;
    ASSERT_EQ(pc->count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pc->widget(i)->objectName(), names[i]);
        EXPECT_EQ(pc->tabText(i), captions[i]);
        EXPECT_EQ(form->page(i), pc->widget(i));
    }
    EXPECT_FALSE(pc->isVisible());
    EXPECT_EQ(pc->currentIndex(), TMainForm::PagePatho);
    EXPECT_TRUE(form->FlgonLoad);
    EXPECT_FALSE(form->flgLoad);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(form->sheetBuilt(i)) << "sheet " << i << " waits for its first showing";
    EXPECT_TRUE(form->visitSheet()->AdvScrollBox1->isVisibleTo(form->TabEMR));
    EXPECT_TRUE(dialogs.requests().isEmpty());
}

TEST_F(RecordWindowTest, SearchPadsTheHnToItsLength) {
    struct Case {
        QString length;
        QString typed;
        QString searched;
        bool tooLong;
    };
    const Case cases[] = {
        {"9", "123", "000000123", false},        // four zeros... and more: padded to nine
        {"9", "00123", "000000123", false},      // leading zeros typed count as characters
        {"9", "", "000000000", false},           // an empty box searches nine zeros
        {"9", "000000123", "000000123", false},  // exactly the length: untouched, no message
        {"9", "0000001234", "0000001234", true}, // one too many: message, searched as typed
        {"0", "12", "12", true},                 // length 0: nothing added, any text is too long
        {"0", "", "", false},
        {"12", "123", "000000000123", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(("length " + c.length + " typed '" + c.typed + "'").toStdString());
        dialogs.clear();
        dm->AppConfig.HN_LENGTH = c.length;
        search(c.typed);
        EXPECT_EQ(form->TxtHN->text(), c.searched);
        EXPECT_EQ(dm->QryPatient->param("hn").toString(), c.searched);
        EXPECT_EQ(dm->QryOPD->param("hn").toString(), c.searched);
        const QStringList shown = dialogs.messages();
        EXPECT_EQ(shown.contains(kTooLong), c.tooLong);
        if (c.tooLong) {
            EXPECT_EQ(shown.indexOf(kTooLong), 0) << "the length message comes before the search";
        }
        EXPECT_EQ(shown.contains(kNotFound), c.searched != "000000123");
        EXPECT_TRUE(form->flgLoad);
    }
}

TEST_F(RecordWindowTest, EnterStartsTheSearchWhateverTheShiftState) {
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        dm->QryPatient->close();
        form->TxtHN->setText(QStringLiteral("123"));
        QTest::keyClick(form->TxtHN, Qt::Key_Return, mods);
        EXPECT_EQ(form->TxtHN->text(), "000000123");
        EXPECT_EQ(dm->QryPatient->recordCount(), 1);
    }
    form->TxtHN->setText(QStringLiteral("456"));
    QTest::keyClick(form->TxtHN, Qt::Key_Enter); // the keypad's Enter
    EXPECT_EQ(dm->QryPatient->text("hn"), "000000456");
    EXPECT_EQ(opdLogRows(), 4);
}

TEST_F(RecordWindowTest, FoundPatientFillsTheHeaderAndWritesOneAuditRowPerSearch) {
    search(QStringLiteral("123"));
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
    EXPECT_TRUE(form->cxPageControl1->isEnabled());
    EXPECT_EQ(form->hnValue->text(), "000000123");
    EXPECT_EQ(form->TxtPatientName->text(), QStringLiteral("นายสมชาย ใจดี"));
    EXPECT_EQ(form->birthdayLabel->text(), "01/05/2503"); // birthday always in the Buddhist era
    EXPECT_TRUE(form->ageLabel->text().endsWith(QStringLiteral("  ปี")));
    EXPECT_EQ(form->sexLabel->text(), QStringLiteral("ชาย"));
    EXPECT_EQ(form->maritalStatusLabel->text(), QStringLiteral("สมรส"));
    EXPECT_EQ(form->occupationLabel->text(), QStringLiteral("เกษตรกร"));
    EXPECT_EQ(form->cidLabel->text(), "3341500123451");
    EXPECT_EQ(form->phoneLabel->text(), "081-234-5678");
    // Coverage of the visit list's first row (stored with a Buddhist-era year, so it sorts first).
    EXPECT_EQ(form->coverageLabel->text(), QStringLiteral("บัตรทอง"));
    EXPECT_EQ(form->coverageNumberLabel->text(), "");
    EXPECT_EQ(form->illnessLabel->text(), "DM, HT");
    EXPECT_EQ(form->mainHospitalLabel->text(), "");

    QSqlQuery q(db->pdf());
    ASSERT_TRUE(
        q.exec("select username, logtype, program, actions, details, ldate, ipaddr from tb_opd_logfile"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("HOSxP นพ.ทดสอบ ระบบ"));
    EXPECT_EQ(q.value(1).toString(), "W");
    EXPECT_EQ(q.value(2).toString(), "Kelvo");
    EXPECT_EQ(q.value(3).toString(), "Search");
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("นายสมชาย ใจดี(000000123)"));
    EXPECT_LE(qAbs(q.value(5).toDateTime().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(q.value(6).toString(), "10.0.0.7");
    EXPECT_FALSE(q.next());

    // The same patient again: a second row. A miss: none, the sheets are disabled and the
    // header empties.
    search(QStringLiteral("000000123"));
    EXPECT_EQ(opdLogRows(), 2);
    search(QStringLiteral("999"));
    EXPECT_EQ(dialogs.messages(), QStringList{kNotFound});
    EXPECT_EQ(opdLogRows(), 2);
    EXPECT_FALSE(form->cxPageControl1->isEnabled());
    EXPECT_EQ(form->TxtPatientName->text(), "");
    EXPECT_EQ(form->coverageNumberLabel->text(), "");
    EXPECT_EQ(form->Txtdrugallergy->text(), "");
    // Found again: enabled again.
    search(QStringLiteral("456"));
    EXPECT_TRUE(form->cxPageControl1->isEnabled());
    EXPECT_EQ(TestDatabases::scalar(db->pdf(), "select details from tb_opd_logfile order by id desc limit 1")
                  .toString(),
              "MrO'Neil Smith(000000456)");
}

// A search that finds nobody leaves nothing of the previous patient beside the new HN: not while
// "ไม่พบข้อมูล" is on screen and not after it. The header, the visit list and the coverage are
// empty and the sheets are disabled; after the message, an HN that HOSxP has visits for lists
// them.
TEST_F(RecordWindowTest, ASearchThatFindsNobodyShowsNothingOfThePreviousPatient) {
    showPages(TMainForm::PageEMR);
    search(QStringLiteral("000000123"));
    ASSERT_FALSE(form->TxtPatientName->text().isEmpty());
    ASSERT_EQ(form->visitSheet()->GridVisit->model()->rowCount(), 3);
    ASSERT_FALSE(form->coverageLabel->text().isEmpty());
    TestDatabases::exec(db->his(), "insert into ovst (vn, hn, vstdate, pttype) values "
                                   "('670101080000', '000000999', '2024-01-01', '20')");

    struct Case {
        const char* hn;
        int visits; // what HOSxP lists for that HN
    };
    for (const Case& c : {Case{"000000998", 0}, Case{"000000999", 1}}) {
        SCOPED_TRACE(c.hn);
        search(QStringLiteral("000000123"));
        QStringList onScreen; // what the window shows while the message is up
        const dialogs::Handler scripted = dialogs::setHandler([&](const dialogs::Request& r) {
            onScreen << form->TxtPatientName->text() + "|" + form->hnValue->text() + "|" +
                            form->coverageLabel->text() + "|" + form->coverageNumberLabel->text() + "|" +
                            QString::number(form->visitSheet()->GridVisit->model()->rowCount());
            return scripted(r);
        });
        search(QString::fromLatin1(c.hn));
        dialogs::setHandler(scripted);
        const QString coverage = c.visits ? QStringLiteral("ข้าราชการ") : QString();
        const QString expected = "||" + coverage + "||" + QString::number(c.visits);
        EXPECT_EQ(onScreen, QStringList{"||||0"});
        EXPECT_EQ(form->TxtPatientName->text() + "|" + form->hnValue->text() + "|" +
                      form->coverageLabel->text() + "|" + form->coverageNumberLabel->text() + "|" +
                      QString::number(form->visitSheet()->GridVisit->model()->rowCount()),
                  expected);
        EXPECT_FALSE(form->cxPageControl1->isEnabled());
    }
}

TEST_F(RecordWindowTest, HnTextIsOnlyEverABoundValue) {
    dm->AppConfig.HN_LENGTH = QStringLiteral("0");
    const QString quoted = QStringLiteral("A'B\\C\"1");
    const QString hostile[] = {QStringLiteral("' or '1'='1"), QStringLiteral("x\\' or 1=1 -- "),
                               QStringLiteral("0; drop table patient"), QStringLiteral("ผู้ป่วย:hn"),
                               QString(10000, QLatin1Char('9'))};
    for (const QString& hn : hostile) {
        dialogs.clear();
        search(hn);
        EXPECT_EQ(form->TxtHN->text(), hn);
        EXPECT_EQ(dialogs.messages().last(), kNotFound);
        EXPECT_TRUE(dm->QryOPD->active());
        EXPECT_EQ(dm->QryOPD->recordCount(), 0);
    }
    EXPECT_EQ(opdLogRows(), 0);
    EXPECT_EQ(TestDatabases::count(db->his(), "patient"), 4);

    // A key made of quotes and a backslash is found, with its visit, only because it is bound.
    dialogs.clear();
    search(quoted);
    EXPECT_EQ(dm->QryPatient->text("hn"), quoted);
    EXPECT_EQ(dm->QryOPD->recordCount(), 1);
    EXPECT_EQ(TestDatabases::scalar(db->pdf(), "select details from tb_opd_logfile").toString(),
              QStringLiteral("นายอัญประกาศ ทดสอบ(") + quoted + ")");
}

TEST_F(RecordWindowTest, HnLengthThatIsNoNumberStopsTheSearchInTheErrorBox) {
    QTemporaryDir work;
    const QString old = QDir::currentPath();
    QDir::setCurrent(work.path());
    QFile f(QStringLiteral("output.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    dm->AppConfig.HN_LENGTH = QStringLiteral("x9");
    form->flgLoad = true;
    search(QStringLiteral("123"));
    QDir::setCurrent(old);
    EXPECT_FALSE(QFile::exists(work.filePath("output.pdf"))) << "the work file goes first";
    ASSERT_EQ(dialogs.errors().size(), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(form->TxtHN->text(), "123");
    EXPECT_FALSE(dm->QryPatient->active());
    EXPECT_EQ(opdLogRows(), 0);
}

// The patient query failing leaves nothing of the previous patient on screen either: while the
// error box is up the header and the visit list are empty and the sheets disabled; then this
// HN's visit list loads.
TEST_F(RecordWindowTest, FailingPatientQueryIsReportedAndTheVisitListStillLoads) {
    showPages(TMainForm::PageEMR);
    search(QStringLiteral("000000456"));
    ASSERT_FALSE(form->TxtPatientName->text().isEmpty());
    ASSERT_TRUE(form->cxPageControl1->isEnabled());
    dialogs.clear();
    const int searchRows = opdLogRows();

    TestDatabases::exec(db->his(), "drop table occupation");
    QStringList onScreen;
    const dialogs::Handler scripted = dialogs::setHandler([&](const dialogs::Request& r) {
        onScreen << form->TxtPatientName->text() + "|" + form->hnValue->text() + "|" +
                        QString::number(form->visitSheet()->GridVisit->model()->rowCount()) + "|" +
                        (form->cxPageControl1->isEnabled() ? "enabled" : "disabled");
        return scripted(r);
    });
    search(QStringLiteral("123"));
    dialogs::setHandler(scripted);
    ASSERT_EQ(dialogs.messages().size(), 1);
    const QString msg = dialogs.messages().first();
    EXPECT_TRUE(msg.startsWith("EDatabaseError Patient : ")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("occupation")) << msg.toStdString();
    EXPECT_EQ(onScreen, QStringList{"||0|disabled"});
    EXPECT_EQ(opdLogRows(), searchRows);
    EXPECT_EQ(dm->QryOPD->recordCount(), 3);
    EXPECT_FALSE(form->cxPageControl1->isEnabled());
    EXPECT_TRUE(form->flgLoad);

    // And the visit list's own failure has its own label.
    dialogs.clear();
    TestDatabases::exec(db->his(), "drop table spclty");
    form->TabEMRShow();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().startsWith("EDatabaseError OPD : "));
}

// A look is audited before it is seen: when the Search row cannot be written (the table missing,
// or refusing inserts), the window shows nothing of the patient, not even the previous patient's
// sheets, and the error box says why. Once the row can be written the next search shows all.
TEST_F(RecordWindowTest, PatientIsShownOnlyAfterItsSearchRowIsWritten) {
    struct Case {
        const char* name;
        const char* breakIt;
        const char* mendIt;
        const char* why;
    } const cases[] = {
        {"table missing", "rename table tb_opd_logfile to tb_opd_logfile_away",
         "rename table tb_opd_logfile_away to tb_opd_logfile", "tb_opd_logfile"},
        {"table refuses inserts",
         "create trigger no_audit before insert on tb_opd_logfile for each row "
         "signal sqlstate '45000' set message_text = 'audit log is read-only'",
         "drop trigger no_audit", "audit log is read-only"},
    };
    showPages(TMainForm::PageEMR);
    search(QStringLiteral("456")); // an earlier patient, seen and audited
    ASSERT_EQ(opdLogRows(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        TestDatabases::exec(db->pdf(), QString::fromLatin1(c.breakIt));
        search(QStringLiteral("123"));
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.messages().join('\n').toStdString();
        EXPECT_TRUE(dialogs.messages().first().startsWith("EDatabaseError Patient : "));
        EXPECT_TRUE(dialogs.messages().first().contains(QString::fromLatin1(c.why)));
        EXPECT_EQ(form->hnValue->text(), "");
        EXPECT_EQ(form->TxtPatientName->text(), "");
        EXPECT_EQ(form->coverageLabel->text(), "");
        EXPECT_FALSE(dm->QryPatient->active());
        EXPECT_EQ(form->visitSheet()->GridVisit->model()->rowCount(), 0);
        EXPECT_FALSE(form->cxPageControl1->isVisible()) << "no sheet, not even the previous patient's";
        EXPECT_FALSE(form->cxPageControl1->isEnabled());
        EXPECT_FALSE(dm->QryOPDScreen->param("vn").toString().startsWith("65"))
            << "the visit of the unaudited patient was not loaded";

        TestDatabases::exec(db->pdf(), QString::fromLatin1(c.mendIt));
        EXPECT_EQ(opdLogRows(), 1);
        dialogs.clear();
        search(QStringLiteral("123"));
        EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
        EXPECT_EQ(opdLogRows(), 2);
        EXPECT_EQ(form->hnValue->text(), "000000123");
        EXPECT_EQ(dm->QryOPD->recordCount(), 3);
        EXPECT_TRUE(form->cxPageControl1->isVisible() && form->cxPageControl1->isEnabled());
        EXPECT_EQ(form->visitSheet()->lblvisitdate->text(), "01/03/2563") << "the active sheet loaded";
        TestDatabases::exec(db->pdf(), "delete from tb_opd_logfile where details like '%(000000123)'");
    }
}

TEST_F(RecordWindowTest, BuddhistEraVisitDatesAndCoverageFollowTheVisitList) {
    search(QStringLiteral("123"));
    SqlQuery* opd = dm->QryOPD;
    ASSERT_EQ(opd->recordCount(), 3);
    // A year already past 2400 is taken as Buddhist era and shown unchanged (and sorts first).
    EXPECT_EQ(opd->textAt(0, "datelist"), "01/03/2563");
    EXPECT_EQ(opd->textAt(1, "datelist"), "01/02/2565");
    EXPECT_EQ(opd->textAt(2, "datelist"), "15/01/2565");
    EXPECT_EQ(opd->textAt(1, "vn"), "650201080000");

    dm->AppConfig.HN_LENGTH = QStringLiteral("0");
    search(QString::fromUtf8("A'B\\C\"1"));
    EXPECT_EQ(opd->textAt(0, "datelist"), "31/12/2942"); // 2399 is below 2400: 543 added
    dm->AppConfig.HN_LENGTH = QStringLiteral("9");

    search(QStringLiteral("123"));
    EXPECT_EQ(form->coverageNumberLabel->text(), "");
    opd->setRecNo(2);
    EXPECT_EQ(form->coverageLabel->text(), QStringLiteral("ข้าราชการ"));
    EXPECT_EQ(form->coverageNumberLabel->text(), "OFC-002");
    EXPECT_EQ(form->coverageExpiryLabel->text(), "31/01/2567");
    // The user's move in the visit list moves it too.
    DataGrid* grid = form->visitSheet()->GridVisit;
    grid->setCurrentIndex(grid->model()->index(1, 1));
    EXPECT_EQ(opd->recNo(), 1);
    EXPECT_EQ(form->coverageNumberLabel->text(), "UC-001");
    EXPECT_EQ(form->coverageExpiryLabel->text(), "30/09/2566");
    EXPECT_EQ(form->mainHospitalLabel->text(), QStringLiteral("โรงพยาบาลชุมชนนาดีสุข"));
}

TEST_F(RecordWindowTest, PictureThatIsNoImageShowsNothing) {
    search(QStringLiteral("456"));
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_TRUE(form->patientPicture->picture().isNull());
    EXPECT_EQ(form->occupationLabel->text(), ""); // NULL occupation
}

TEST_F(RecordWindowTest, SearchRunsOnlyTheActiveSheetsLoaderAndShowingASheetRunsItsOwn) {
    QStringList ran;
    auto hook = [&ran](const char* name) { return [&ran, name] { ran << QString::fromLatin1(name); }; };
    TMainForm::SheetLoaders& l = form->sheetLoaders;
    l.diag = hook("diag");
    l.drug = hook("drug");
    l.xray = hook("xray");
    l.ekg = hook("ekg");
    l.labout = hook("labout");
    l.refer = hook("refer");
    l.us = hook("us");
    l.pat = hook("pat");
    l.opdScan = hook("opdScan");
    l.ipdScan = hook("ipdScan");
    l.lab = [&ran](const QString& group) { ran << "lab " + group; };

    // Showing the page control shows its active sheet: the pathology sheet at creation.
    form->cxPageControl1->show();
    EXPECT_EQ(ran, QStringList{"pat"});
    ran.clear();
    form->cxPageControl1->setCurrentIndex(TMainForm::PageOPDScan);
    EXPECT_EQ(ran, QStringList{"opdScan"});
    ran.clear();
    search(QStringLiteral("999")); // not found: the active sheet still loads
    EXPECT_EQ(ran, QStringList{"opdScan"});
    ran.clear();

    const QStringList expected = {"",       "diag",  "lab %", "drug", "xray",    "ekg",
                                  "labout", "refer", "us",    "pat",  "opdScan", "ipdScan"};
    for (int i = 1; i < TMainForm::PageCount; ++i) {
        form->cxPageControl1->setCurrentIndex(i);
        EXPECT_EQ(ran, QStringList{expected[i]}) << "showing page " << i;
        ran.clear();
        search(QStringLiteral("123"));
        EXPECT_EQ(ran, QStringList{expected[i]}) << "search on page " << i;
        ran.clear();
    }
    // The visit record sheet: showing it reopens the visit list, a search loads the visit.
    form->cxPageControl1->setCurrentIndex(TMainForm::PageEMR);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(form->visitSheet()->lblvisitdate->text(), "01/03/2563");
}

// A loader that runs at the page control's first showing (and may ask a question there) finds
// the window laid out: the tab bar at its full width, not scrolled to the last tabs.
TEST_F(RecordWindowTest, FirstShowingLaysTheTabBarOutBeforeTheSheetLoads) {
    form->resize(1280, 800);
    QTabBar* bar = form->cxPageControl1->tabBar();
    int firstTabLeft = -1;
    bool barShown = false;
    form->sheetLoaders.pat = [&] {
        firstTabLeft = bar->tabRect(0).left();
        barShown = bar->isVisible();
    };
    showPages(TMainForm::PagePatho);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(firstTabLeft, 0) << "the tab bar is drawn scrolled";
}

TEST_F(RecordWindowTest, SearchEmptiesTheShownDocument) {
    QTemporaryDir work;
    const QString pdf = work.filePath("one.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                "trailer<</Root 1 0 R>>\n%%EOF\n");
    }
    form->gtPDFDocument1->loadFromFile(pdf);
    ASSERT_TRUE(form->gtPDFDocument1->isLoaded());
    search(QStringLiteral("123"));
    EXPECT_FALSE(form->gtPDFDocument1->isLoaded());
}

TEST_F(RecordWindowTest, ClosingReleasesTheWindowOnceBackInTheEventLoop) {
    MainForm = form;
    form->close();
    EXPECT_FALSE(form.isNull()) << "still there until the event loop runs";
    EXPECT_FALSE(form->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_NE(MainForm, nullptr) << "the global keeps its last value";
    MainForm = nullptr;
}

// The window fits a 1280 x 768 screen whatever the patient's values: long header values are cut
// to the space they get, and their tooltip still tells the whole text.
TEST_F(RecordWindowTest, WindowFitsA1280By768ScreenWithLongHeaderValues) {
    search(QStringLiteral("123"));
    const QString longText = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านหนองแวงใหญ่ หมู่ที่ 12 ") +
                             QStringLiteral("ข้าราชการบำนาญ เบิกจ่ายตรงกรมบัญชีกลาง");
    for (QLabel* value :
         {static_cast<QLabel*>(form->TxtPatientName), static_cast<QLabel*>(form->occupationLabel),
          static_cast<QLabel*>(form->coverageLabel), static_cast<QLabel*>(form->illnessLabel),
          static_cast<QLabel*>(form->mainHospitalLabel), static_cast<QLabel*>(form->phoneLabel),
          form->Txtdrugallergy})
        value->setText(longText + longText);
    for (int i = 0; i < TMainForm::PageCount; ++i) {
        SCOPED_TRACE(form->page(i)->objectName().toStdString());
        showPages(i);
        const QSize min = form->minimumSizeHint();
        EXPECT_LE(min.width(), 1280);
        EXPECT_LE(min.height(), 768);
    }

    form->resize(1280, 768);
    QCoreApplication::processEvents();
    QLabel* name = form->TxtPatientName;
    EXPECT_LE(name->width(), 640);
    const QPoint inside = name->rect().center();
    QHelpEvent help(QEvent::ToolTip, inside, name->mapToGlobal(inside));
    QCoreApplication::sendEvent(name, &help);
    EXPECT_EQ(QToolTip::text(), longText + longText);
    QToolTip::hideText();
}
