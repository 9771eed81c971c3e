// The document road end to end on a real database and real PDFs: a harness plays a sheet (its
// viewer and its two page boxes) and opens stored scans, documents without a scan, broken blobs
// and rows naming bad tables, on both the OPD and the IPD road; the work files, the protected
// copy, the watermark, the audit rows and the cursor are checked afterwards. Also the
// confidential-document question.
#include "data/datamodule.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"
#include "support/scripteddialogs.h"
#include "support/testdb.h"
#include "viewer/documentroad.h"
#include "viewer/pagebar.h"
#include "viewer/sheetformat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <optional>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Every stored OPD scan, IPD scan and list row is keyed on these three numbers, and the road's
// queries are called with the same values, so one patient, visit and admission serve all tests.
const QString kHn = QStringLiteral("000012345");
const QString kVn = QStringLiteral("650914084819");
const QString kAn = QStringLiteral("660001234");

// Returns the whole file, or an empty array when the file cannot be opened. A missing file
// therefore compares unequal to any real content instead of throwing.
QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a PDF of the given page count into a throwaway folder and returns its bytes for storing
// as a blob. The read happens before dir leaves scope and removes the folder.
QByteArray samplePdfBytes(int pages) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("scan.pdf"));
    writeSamplePdf(name, pages);
    return readFile(name);
}

// A sheet as the document road sees it: a viewer under its page bar with the two page boxes.
struct SheetHarness {
    // The initialiser list can pass &widget because widget is declared before bar and is built
    // first. The layout puts the page bar above the viewer, which takes the stretch. setViewer
    // ties the bar's two boxes to that viewer. The widget is shown so the viewer is really on
    // screen, as on a sheet.
    SheetHarness() : bar(PageBar::Kind::Sheet, &widget) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(&bar);
        viewer = makeDocumentViewer(QStringLiteral("PDFView"), &widget);
        layout->addWidget(viewer, 1);
        bar.setViewer(viewer);
        widget.resize(700, 500);
        widget.show();
    }
    // These are the two edits the road fills: the current page and the page count. boxes() reads
    // them as one pair so that a single comparison checks both.
    QLineEdit* start() const { return bar.currentPageBox(); }
    QLineEdit* end() const { return bar.pageCountBox(); }
    QStringList boxes() const { return {start()->text(), end()->text()}; }

    QWidget widget;
    PageBar bar;
    PdfViewer* viewer;
};

// The fixture gives each test its own folder, data module, pair of documents and road. Member
// order matters: theRoad is declared last, so it is built after, and destroyed before, the module
// and documents it points to.
class DocumentRoadTest : public ::testing::Test {
protected:
    // The road reads the placeholder by its relative name when a visit has no scan, so it is
    // written into the fresh current folder first. The pinned clock makes the stamped watermark
    // the same in every run, and stampText rebuilds it from the same values.
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        previousDir = QDir::currentPath();
        // The road writes its work files in the current directory.
        QDir::setCurrent(work.path());
        writeNoScanPlaceholder(road::kNoScanFile);
        db.connect(dm);
        dm.hosxp_username = QStringLiteral("HOSxP ทดสอบ ระบบ");
        dm.hosxp_ipaddress = QStringLiteral("10.1.2.3");
        theRoad.currentDate = [] { return QDate(2026, 12, 12); };
        theRoad.currentTime = [] { return QTime(13, 45, 7); };
    }
    // The previous folder is restored before work is destroyed, so the process never stays inside
    // a removed directory.
    void TearDown() override { QDir::setCurrent(previousDir); }

    // The table name goes in through arg because a bind placeholder cannot stand for a table. The
    // blob is a QVariant so that a test can also store NULL.
    void storeOpdScan(const QString& table, const QString& vn, int doctype, const QVariant& blob) {
        TestDatabases::exec(
            db.pdf(),
            QStringLiteral("insert into %1 (vn, hn, doctype_id, imagescan) values (?, ?, ?, ?)").arg(table),
            {vn, kHn, doctype, blob});
    }
    // IPD detail rows are keyed on the admission number and a text doctype, and they have no hn
    // column.
    void storeIpdScan(const QString& table, const QString& an, const QString& doctype, const QVariant& blob) {
        TestDatabases::exec(
            db.pdf(), QStringLiteral("insert into %1 (an, doctype, imagescan) values (?, ?, ?)").arg(table),
            {an, doctype, blob});
    }
    // The IPD document list with one admission whose documents lie in the given table.
    void openIpdList(const QString& table) {
        // One list row for the admission. Its tbl column names the detail table, and the IPD road
        // takes its table from this row, not from its arguments.
        TestDatabases::exec(
            db.pdf(),
            "insert into tb_ipd (hn, an, doctype, ishiden, tbl, indate) values (?, ?, '1', '0', ?, "
            "'2023-05-01')",
            {kHn, kAn, table});
        // The list query is given a minimal statement with the columns the road reads. Opening it
        // makes this admission the current row.
        dm.QryIPDDetail->setSql(QStringLiteral("select hn, an, doctype, tbl from tb_ipd where hn = :hn"));
        dm.QryIPDDetail->setParam(QStringLiteral("hn"), kHn);
        dm.QryIPDDetail->open();
    }
    int auditRows(const QString& table) { return TestDatabases::count(db.pdf(), table); }
    // Returns each audit row in insertion order as "actions|details". For every row it also checks
    // the user name and address against the data module, and the log type and program against
    // fixed values, so one call covers the whole table.
    QStringList auditDetails(const QString& table) {
        QStringList details;
        QSqlQuery q(db.pdf());
        q.exec(
            QStringLiteral("select actions, details, username, ipaddr, logtype, program from %1 order by id")
                .arg(table));
        while (q.next()) {
            details << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
            EXPECT_EQ(q.value(2).toString(), dm.hosxp_username);
            EXPECT_EQ(q.value(3).toString(), dm.hosxp_ipaddress);
            EXPECT_EQ(q.value(4).toString(), "W");
            EXPECT_EQ(q.value(5).toString(), "Kelvo");
        }
        return details;
    }
    // An opening refused with one error box that says the message, and nothing on screen.
    void expectRefused(const ScriptedDialogs& boxes, const SheetHarness& sheet, const char* message) {
        ASSERT_EQ(boxes.errors().size(), 1);
        EXPECT_TRUE(boxes.errors().first().contains(QLatin1String(message)))
            << boxes.errors().first().toStdString();
        EXPECT_FALSE(sheet.viewer->isShowing());
        EXPECT_FALSE(shownDoc.isLoaded());
        EXPECT_FALSE(workDoc.isLoaded());
    }
    // Uses the same address, date and time that SetUp pinned, so the text equals what the road
    // stamped on each page.
    QString stampText() const {
        return watermarkText(dm.hosxp_ipaddress, QDate(2026, 12, 12), QTime(13, 45, 7));
    }

    // Checks the protected copy in the current directory: opens only with the user password,
    // allows everything, AES-128, and carries the stamp on each of its pages.
    void expectProtectedCopy(int pages) {
        const QString file = QDir::current().filePath(road::kShownFile);
        // qpdf --check exits 0 only when it can open and parse the file. With the user password
        // that must happen. The next two calls show that no password, or a wrong one, does not
        // open it.
        EXPECT_EQ(runTool("qpdf", {"--check", "--password=" + road::kUserPassword, file}).exitCode, 0);
        EXPECT_NE(runTool("qpdf", {"--check", file}).exitCode, 0) << "opens without the password";
        EXPECT_NE(runTool("qpdf", {"--check", "--password=WIMELORUPAQESH", file}).exitCode, 0);
        const QString shown =
            runTool("qpdf", {"--show-encryption", "--password=" + road::kUserPassword, file}).output;
        EXPECT_TRUE(shown.contains("P = -4")) << shown.toStdString(); // all permissions
        EXPECT_TRUE(shown.contains("stream encryption method: AESv2")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("R = 4")) << shown.toStdString(); // 128-bit key
        // The pattern needs blanks before the number and a line break after it, so an expected 3
        // matches neither "13" nor "30".
        const QString info = runTool("pdfinfo", {"-upw", road::kUserPassword, file}).output;
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
            << info.toStdString();
        // Each page is extracted on its own with -f and -l, so a missing stamp names its page.
        // simplified() on both sides folds the line breaks and runs of blanks that extraction may
        // insert.
        for (int page = 1; page <= pages; ++page) {
            const QString text =
                runTool("pdftotext", {"-raw", "-upw", road::kUserPassword, "-f", QString::number(page), "-l",
                                      QString::number(page), file, "-"})
                    .output;
            EXPECT_TRUE(text.simplified().contains(stampText().simplified()))
                << "page " << page << ": " << text.toStdString();
        }
    }

    QTemporaryDir work;
    QString previousDir;
    TestDatabases db;
    TDataModule1 dm;
    PdfDocument shownDoc;
    PdfDocument workDoc;
    // The road gets the data module and both documents by pointer. The tests can then watch the
    // documents' signals and state directly, and can check which document a viewer holds.
    DocumentRoad theRoad{&dm, &shownDoc, &workDoc};
};

} // namespace

// The expected text is built from the system locale's short date and longTimeText, joined by
// single blanks, so the check holds on any workstation locale.
TEST(DocumentRoadParts, WatermarkTextUsesTheWorkstationFormatsAndSingleBlanks) {
    const QDate d(2026, 12, 12);
    const QTime t(9, 5, 7);
    const QLocale l = QLocale::system();
    EXPECT_EQ(watermarkText("10.1.2.3", d, t),
              "10.1.2.3 " + l.toString(d, QLocale::ShortFormat) + " " + longTimeText(t, l));
    // Digits only, never the time zone or the hour spelt out.
    const QString timeText = longTimeText(t, l);
    // With the time 9:05:07, both the minutes and the seconds must appear as two digits.
    EXPECT_TRUE(timeText.contains("05") && timeText.contains("07")) << timeText.toStdString();
    EXPECT_FALSE(timeText.contains("UTC"));
    // An empty address still leaves the separating blank, so the date and time keep their places.
    EXPECT_TRUE(watermarkText("", d, t).startsWith(' '));
}

// Good names are trimmed, and each part of a database.table name is quoted with backticks
// separately. Each bad name is refused with DatabaseError by all three builders. The bad names
// include empty or blank text, inner blanks, semicolons, backticks, three parts, an empty part,
// Thai letters, a line break, a comment dash and trailing words.
TEST(DocumentRoadParts, TableNamesAreCheckedAndQuotedNeverPasted) {
    const QPair<QString, QString> good[] = {
        {"tb_opd_detail_2", "`tb_opd_detail_2`"},
        {"T1", "`T1`"},
        {"tb$2569", "`tb$2569`"},
        {"scan2569.tb_opd_detail", "`scan2569`.`tb_opd_detail`"},
        {"  tb_opd_detail \t", "`tb_opd_detail`"},
        {" scan.tb ", "`scan`.`tb`"},
    };
    for (const auto& [name, quoted] : good)
        EXPECT_EQ(quotedTableName(name), quoted) << name.toStdString();
    for (const QString& bad :
         {QString(), QStringLiteral("  "), QStringLiteral("tb opd"), QStringLiteral("tb_opd;drop table x"),
          QStringLiteral("tb`x"), QStringLiteral("a.b.c"), QStringLiteral(".tb"), QStringLiteral("db."),
          QStringLiteral("db .tb"), QStringLiteral("ตาราง"), QStringLiteral("tb_opd\nx"),
          QStringLiteral("tb_opd--"), QStringLiteral("`tb`.`x`"), QStringLiteral("db.tb where 1")}) {
        EXPECT_THROW(quotedTableName(bad), DatabaseError) << bad.toStdString();
        EXPECT_THROW(opdDocumentSql(bad), DatabaseError) << bad.toStdString();
        EXPECT_THROW(ipdDocumentSql(bad), DatabaseError) << bad.toStdString();
    }
    // The scan's length comes with it, and the scan itself only within the largest one opened.
    const QString scan = "length(imagescan) as scan_size,case when length(imagescan) <= 268435456 then "
                         "imagescan end as imagescan";
    // The whole OPD statement is compared character for character, including its spacing. The
    // table is used, quoted, in the select, from, join and where parts.
    EXPECT_EQ(
        opdDocumentSql("tb_opd_detail"),
        "select `tb_opd_detail`.vn,hn,DocTypeName," + scan +
            ",`tb_opd_detail`.doctype_id from `tb_opd_detail` left join tb_opd_doctype on "
            "`tb_opd_detail`.doctype_id = tb_opd_doctype.doctype_id   where `tb_opd_detail`.vn =:vn and "
            "`tb_opd_detail`.doctype_id = :doctype and hn = :hn");
    // The IPD statement filters on admission number and doctype only. A database prefix is quoted
    // part by part here as well.
    EXPECT_EQ(ipdDocumentSql("tb_ipd_detail_2"),
              "select " + scan + " from  `tb_ipd_detail_2` where an=:an and doctype = :doctype");
    EXPECT_EQ(ipdDocumentSql("scan.tb_ipd_detail_2"),
              "select " + scan + " from  `scan`.`tb_ipd_detail_2` where an=:an and doctype = :doctype");
}

// The placeholder must load as a document of exactly one page with readable text. Writing it into
// a folder that does not exist throws FileError rather than leaving no file.
TEST(DocumentRoadParts, TheNoScanPlaceholderIsOneReadablePage) {
    QTemporaryDir dir;
    const QString file = dir.filePath("noscan.pdf");
    writeNoScanPlaceholder(file);
    PdfDocument doc;
    doc.loadFromFile(file);
    EXPECT_EQ(doc.pageCount(), 1);
    const QString text = runTool("pdftotext", {file, "-"}).output;
    EXPECT_TRUE(text.contains("No scan is stored")) << text.toStdString();
    EXPECT_THROW(writeNoScanPlaceholder(dir.filePath("missing/dir/noscan.pdf")), FileError);
}

TEST_F(DocumentRoadTest, AStoredOpdScanIsStampedProtectedShownAndAuditedAtEveryOpening) {
    storeOpdScan("tb_opd_detail", kVn, 2, samplePdfBytes(3));
    storeOpdScan("tb_opd_detail_2", "660814021450", 3, samplePdfBytes(5));
    SheetHarness sheet;
    // Before any opening both boxes read "0".
    EXPECT_EQ(sheet.boxes(), (QStringList{"0", "0"}));

    // The orders of the road, seen from the documents' signals: the shown document is emptied
    // while the old protected copy is still in place, the audit row is written before anything is
    // shown, and the hourglass shows while the road works. A stale plain copy left by an
    // earlier program goes; the plain scan itself never reaches the disk.
    QFile::copy(road::kNoScanFile, road::kShownFile);
    // A plain copy left behind under the scan file name must be gone after the opening.
    QFile::copy(road::kNoScanFile, road::kScanFile);
    const QByteArray oldCopy = readFile(road::kShownFile);
    // Each optional stays empty unless its signal fired. The checks below can therefore tell
    // "never happened" apart from "happened with the wrong value".
    std::optional<bool> oldCopyInPlaceAtEmptying;
    std::optional<int> rowsWhenShown;
    std::optional<Qt::CursorShape> cursorWhileWorking;
    // The shown document starts out loaded, so the road's emptying of it is an event the handler
    // can observe.
    shownDoc.loadFromFile(road::kNoScanFile);
    QObject::connect(&shownDoc, &PdfDocument::emptied, [&] {
        // Only the first emptying is recorded. It must still find the old protected copy's bytes
        // on disk.
        if (!oldCopyInPlaceAtEmptying)
            oldCopyInPlaceAtEmptying = readFile(road::kShownFile) == oldCopy;
    });
    QObject::connect(&shownDoc, &PdfDocument::loaded, [&] {
        // The audit count is read at the moment of showing. Expecting 1 there proves the row was
        // written before the document appeared.
        rowsWhenShown = auditRows("tb_opd_logfile");
        if (const QCursor* c = QGuiApplication::overrideCursor())
            cursorWhileWorking = c->shape();
    });

    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn);

    EXPECT_EQ(oldCopyInPlaceAtEmptying, std::optional<bool>(true));
    EXPECT_EQ(rowsWhenShown, std::optional<int>(1));
    EXPECT_EQ(cursorWhileWorking, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The scan file is already absent before the save is finished. Its absence is checked again
    // after a second opening.
    EXPECT_FALSE(QFile::exists(road::kScanFile));
    // The protected copy is written by a worker, so finishSave is called before anything reads the
    // file.
    theRoad.finishSave();
    ASSERT_TRUE(QFile::exists(road::kShownFile));
    // Masking with 0x0077 keeps the group and other permission bits of QFile::Permissions. All of
    // them must be clear.
    EXPECT_EQ(QFile::permissions(road::kShownFile) & 0x0077, 0); // for its owner only
    expectProtectedCopy(3);
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "3"}));
    EXPECT_EQ(sheet.viewer->document(), &shownDoc);
    EXPECT_TRUE(sheet.viewer->isShowing());
    EXPECT_EQ(sheet.viewer->currentPageIndex(), 1);
    EXPECT_EQ(shownDoc.pageCount(), 3);
    // The work document is empty again once the opening is done. Only the shown document keeps a
    // loaded file.
    EXPECT_FALSE(workDoc.isLoaded());
    // The detail text of an OPD row is "hn: <hn> vn: <vn>", one row per opening.
    EXPECT_EQ(auditDetails("tb_opd_logfile"), QStringList{"View|hn: " + kHn + " vn: " + kVn});
    EXPECT_EQ(auditRows("tb_ipd_logfile"), 0);

    // A second document from another detail table replaces the copy; a second row.
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "3", "tb_opd_detail_2", "660814021450", kHn);
    // The five-page document comes from another detail table, and its copy replaces the three-page
    // one.
    theRoad.finishSave();
    expectProtectedCopy(5);
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "5"}));
    EXPECT_EQ(auditRows("tb_opd_logfile"), 2);

    // The same document again: one more row for one more look.
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn);
    // Opening the same document again resets the boxes to its three pages and writes a third row.
    // Views are counted per opening, not per document.
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "3"}));
    EXPECT_EQ(auditDetails("tb_opd_logfile"),
              (QStringList{"View|hn: " + kHn + " vn: " + kVn, "View|hn: " + kHn + " vn: 660814021450",
                           "View|hn: " + kHn + " vn: " + kVn}));
}

// The same admission also has a four-page scan in tb_ipd_doctype_detail. A two-page result shows
// that the table named by the list row was used.
TEST_F(DocumentRoadTest, AStoredIpdScanGoesTheSameRoadFromTheTableItsListRowNames) {
    openIpdList("tb_ipd_detail_2");
    storeIpdScan("tb_ipd_detail_2", kAn, "4", samplePdfBytes(2));
    storeIpdScan("tb_ipd_doctype_detail", kAn, "4", samplePdfBytes(4)); // not the named table
    SheetHarness sheet;

    theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "4");
    EXPECT_FALSE(QFile::exists(road::kScanFile));
    theRoad.finishSave();
    expectProtectedCopy(2);
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "2"}));
    EXPECT_TRUE(sheet.viewer->isShowing());
    EXPECT_EQ(auditDetails("tb_ipd_logfile"), QStringList{"View|an: " + kAn});
    EXPECT_EQ(auditRows("tb_opd_logfile"), 0);

    // The same through the IPD sheet's own viewer and edits.
    EXPECT_ANY_THROW(theRoad.Load_IPDPDF("4"));
    // Without a sheet set first, the one-argument overload throws. Once setIpdSheet supplies the
    // viewer and both boxes, it opens the same scan and writes a second row.
    theRoad.setIpdSheet(sheet.viewer, sheet.start(), sheet.end());
    theRoad.Load_IPDPDF("4");
    EXPECT_EQ(auditRows("tb_ipd_logfile"), 2);
}

TEST_F(DocumentRoadTest, WithoutAStoredScanBothRoadsShowThePlaceholderAndWriteNoRow) {
    SheetHarness opd, ipd;
    // With no stored scan, the shown document loads the placeholder file, the boxes read 1 of 1,
    // and the cursor is restored.
    theRoad.Load_PDF(opd.viewer, opd.start(), opd.end(), "2", "tb_opd_detail", kVn, kHn);
    EXPECT_EQ(opd.boxes(), (QStringList{"1", "1"}));
    EXPECT_TRUE(opd.viewer->isShowing());
    EXPECT_EQ(opd.viewer->document(), &shownDoc);
    EXPECT_EQ(shownDoc.fileName(), road::kNoScanFile);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // IPD: the list names a table; then the list is empty and the road falls back to the first
    // IPD detail table, where no document of an empty admission number is found either.
    openIpdList("tb_ipd_detail_2");
    theRoad.Load_IPDPDF(ipd.viewer, ipd.start(), ipd.end(), "4");
    EXPECT_EQ(ipd.boxes(), (QStringList{"1", "1"}));
    EXPECT_TRUE(ipd.viewer->isShowing());
    EXPECT_EQ(shownDoc.fileName(), road::kNoScanFile);
    // The statement the road set on QryPDFIPD carries the list row's table, quoted.
    EXPECT_TRUE(dm.QryPDFIPD->sql().contains("`tb_ipd_detail_2`"));

    // Reopening the list for an unknown hn leaves it empty. The road then uses
    // tb_ipd_doctype_detail and binds an empty admission number.
    dm.QryIPDDetail->setParam(QStringLiteral("hn"), "nobody");
    dm.QryIPDDetail->open();
    ASSERT_TRUE(dm.QryIPDDetail->isEmpty());
    theRoad.Load_IPDPDF(ipd.viewer, ipd.start(), ipd.end(), "4");
    EXPECT_TRUE(dm.QryPDFIPD->sql().contains("`tb_ipd_doctype_detail`"));
    EXPECT_EQ(dm.QryPDFIPD->param("an").toString(), "");
    EXPECT_EQ(ipd.boxes(), (QStringList{"1", "1"}));

    // Placeholder openings write no audit row and leave neither work file behind.
    EXPECT_EQ(auditRows("tb_opd_logfile"), 0);
    EXPECT_EQ(auditRows("tb_ipd_logfile"), 0);
    EXPECT_FALSE(QFile::exists(road::kScanFile));
    EXPECT_FALSE(QFile::exists(road::kShownFile));
}

// Because the admission number is empty when there is no list row, a scan stored under the empty
// number in the fallback table is found and counted.
TEST_F(DocumentRoadTest, TheIpdFallbackTableServesAnEmptyList) {
    // With no list row the admission number is empty: a scan stored under it in the fallback table
    // is the one shown.
    storeIpdScan("tb_ipd_doctype_detail", "", "7", samplePdfBytes(2));
    SheetHarness sheet;
    theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "7");
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "2"}));
    EXPECT_EQ(auditDetails("tb_ipd_logfile"), QStringList{"View|an: "});
}

// Without the placeholder file, an opening with no scan throws PdfError. The page boxes keep the
// values that were typed in, and the cursor is still restored on the way out.
TEST_F(DocumentRoadTest, AMissingPlaceholderFailsAndKeepsThePageBoxes) {
    QFile::remove(road::kNoScanFile);
    SheetHarness sheet;
    sheet.start()->setText("2");
    sheet.end()->setText("4");
    EXPECT_THROW(theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn),
                 PdfError);
    EXPECT_EQ(sheet.boxes(), (QStringList{"2", "4"}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Four kinds of unreadable blob each end in one error box. They leave no audit row and no plain
// scan on disk.
TEST_F(DocumentRoadTest, ABlobThatIsNoReadablePdfEndsInTheErrorBoxWithoutARow) {
    const QByteArray pdf = samplePdfBytes(3);
    struct Case {
        const char* what;
        QVariant blob;
    };
    const Case cases[] = {
        {"text, not a PDF", QByteArray("this is a scanned page, honestly")},
        {"empty blob", QByteArray("")},
        {"NULL blob", QVariant(QMetaType(QMetaType::QByteArray))},
        {"a PDF's first 200 bytes", pdf.left(200)},
    };
    // The counter gives each case its own visit number and IPD doctype, so rows from earlier cases
    // are never matched. The first case uses vn 67000000001 and doctype "1".
    int visit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString vn = QStringLiteral("6700000000%1").arg(++visit);
        storeOpdScan("tb_opd_detail", vn, 2, c.blob);
        // The same blob goes into the fallback table under the empty admission number, which the
        // IPD road reads because no list is open.
        storeIpdScan("tb_ipd_doctype_detail", "", QString::number(visit), c.blob);

        // OPD, as a sheet runs it: inside the guard, which shows the default error box.
        SheetHarness sheet;
        sheet.start()->setText("2");
        sheet.end()->setText("7");
        // The scan file is removed first, so its absence afterwards shows the road did not write
        // it.
        QFile::remove(road::kScanFile);
        ScriptedDialogs boxes;
        // guarded runs the opening, turns the thrown error into the default error box, and returns
        // false.
        EXPECT_FALSE(guarded([&] {
            theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", vn, kHn);
        }));
        EXPECT_EQ(boxes.errors().size(), 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // After a failure, the OPD road leaves the viewer without any document. The IPD road,
        // checked below, keeps the viewer on the emptied shown document.
        EXPECT_EQ(sheet.viewer->document(), nullptr); // left detached
        EXPECT_FALSE(sheet.viewer->isShowing());
        EXPECT_FALSE(shownDoc.isLoaded());
        EXPECT_FALSE(QFile::exists(road::kScanFile)); // the plain scan never reaches the disk
        // The OPD boxes keep the 2 and 7 typed before the opening.
        EXPECT_EQ(sheet.boxes(), (QStringList{"2", "7"}));

        // IPD: the viewer stays attached to the emptied shown document.
        SheetHarness ipd;
        ipd.viewer->setDocument(&shownDoc);
        // Outside guarded, the IPD failure reaches the test as PdfError.
        EXPECT_THROW(theRoad.Load_IPDPDF(ipd.viewer, ipd.start(), ipd.end(), QString::number(visit)),
                     PdfError);
        EXPECT_EQ(ipd.viewer->document(), &shownDoc);
        EXPECT_FALSE(ipd.viewer->isShowing());
        // The IPD boxes were never touched, so they still read 0 and 0.
        EXPECT_EQ(ipd.boxes(), (QStringList{"0", "0"}));
    }
    EXPECT_EQ(auditRows("tb_opd_logfile"), 0);
    EXPECT_EQ(auditRows("tb_ipd_logfile"), 0);
}

TEST_F(DocumentRoadTest, ARowNamingABadTableIsRefusedBeforeAnySqlRuns) {
    storeOpdScan("tb_opd_detail", kVn, 2, samplePdfBytes(1));
    SheetHarness sheet;
    // The statement is recorded before the bad names are tried. An unchanged statement afterwards
    // shows that each name was refused before any setSql.
    const QString before = dm.QryPDFOPD->sql();
    for (const QString& bad : {QString(), QStringLiteral("tb_opd_detail where 1=1 or 1"),
                               QStringLiteral("tb_opd_detail; drop table tb_opd_logfile"),
                               QStringLiteral("`tb_opd_detail`"), QStringLiteral("db.tb_opd_detail.x")}) {
        SCOPED_TRACE(bad.toStdString());
        ScriptedDialogs boxes;
        EXPECT_FALSE(
            guarded([&] { theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", bad, kVn, kHn); }));
        ASSERT_EQ(boxes.errors().size(), 1);
        EXPECT_TRUE(boxes.errors().first().contains("invalid scan table"))
            << boxes.errors().first().toStdString();
        EXPECT_EQ(dm.QryPDFOPD->sql(), before); // nothing of the name went into a statement
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // The IPD road reads the name from its list row.
    openIpdList("tb_x;delete from tb_ipd");
    // The IPD road reads the bad name from its list row and throws DatabaseError. tb_ipd still
    // holding its single row shows the appended delete never ran.
    EXPECT_THROW(theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "1"), DatabaseError);
    EXPECT_EQ(TestDatabases::count(db.pdf(), "tb_ipd"), 1);
    EXPECT_EQ(auditRows("tb_opd_logfile"), 0);
    EXPECT_EQ(auditRows("tb_ipd_logfile"), 0);
    EXPECT_EQ(sheet.boxes(), (QStringList{"0", "0"}));

    // A plain name of a table that does not exist fails in the database.
    EXPECT_THROW(theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_missing", kVn, kHn),
                 DatabaseError);
}

TEST_F(DocumentRoadTest, AListRowWithADatabaseInFrontOfItsTableOpensItsDocument) {
    const QString database = db.pdf().databaseName();
    // The column is widened so the database-qualified name fits.
    TestDatabases::exec(db.pdf(),
                        "alter table tb_ipd modify tbl varchar(100)"); // room for the test's long name
    storeOpdScan("tb_opd_detail_2", kVn, 2, samplePdfBytes(2));
    openIpdList(database + ".tb_ipd_detail_2");
    storeIpdScan("tb_ipd_detail_2", kAn, "4", samplePdfBytes(3));
    SheetHarness sheet;
    // The blanks around the name are trimmed before quoting, so the prefixed name still opens the
    // two-page scan.
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", " " + database + ".tb_opd_detail_2 ", kVn,
                     kHn);
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "2"}));
    theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "4");
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "3"}));
    EXPECT_EQ(auditRows("tb_opd_logfile"), 1);
    EXPECT_EQ(auditDetails("tb_ipd_logfile"), QStringList{"View|an: " + kAn});
}

// Each crafted scan is refused with a message naming its excess. No audit row and no work file
// remain.
TEST_F(DocumentRoadTest, HostileScansGiveAMessageAndNothingElse) {
    struct Case {
        const char* what;
        QByteArray blob;
        const char* message;
    };
    const Case cases[] = {
        {"page tree 20,000 levels deep", hostilePdf(HostilePdf::DeepPageTree, 20000), "levels deep"},
        {"no pages", hostilePdf(HostilePdf::NoPages), "has no pages"},
        {"300,000 pages", hostilePdf(HostilePdf::ManyPages, 300000), "pages, which no"},
        {"a picture of 200,000 x 200,000 pixels", hostilePdf(HostilePdf::HugePicture), "million pixels"},
        {"a page 1,000 inches wide", hostilePdf(HostilePdf::HugePage), "larger than any scanned page"},
        {"250,000 objects found only by searching the file",
         hostilePdf(HostilePdf::ManyObjectsUnindexed, 250000), "objects, which no"},
    };
    int visit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString vn = QStringLiteral("6800000000%1").arg(++visit);
        storeOpdScan("tb_opd_detail", vn, 2, c.blob);
        SheetHarness sheet;
        ScriptedDialogs boxes;
        EXPECT_FALSE(guarded([&] {
            theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", vn, kHn);
        }));
        expectRefused(boxes, sheet, c.message);
    }
    EXPECT_EQ(auditRows("tb_opd_logfile"), 0);
    EXPECT_FALSE(QFile::exists(road::kShownFile));
    EXPECT_FALSE(QFile::exists(road::kScanFile));

    // A document just inside the bounds still opens: a tree of 900 levels.
    storeOpdScan("tb_opd_detail", "690000000001", 2, hostilePdf(HostilePdf::DeepPageTree, 900));
    SheetHarness sheet;
    // A page tree 900 levels deep is within the bounds. It opens as one page and gets a full
    // protected copy.
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", "690000000001", kHn);
    EXPECT_EQ(sheet.boxes(), (QStringList{"1", "1"}));
    theRoad.finishSave();
    expectProtectedCopy(1);
}

TEST_F(DocumentRoadTest, LinksPlantedUnderTheWorkFileNamesAreReplacedNeverFollowed) {
    storeOpdScan("tb_opd_detail", kVn, 2, samplePdfBytes(2));
    QTemporaryDir elsewhere;
    const QString victimScan = elsewhere.filePath("victim-scan.txt");
    const QString victimShown = elsewhere.filePath("victim-shown.txt");
    for (const QString& victim : {victimScan, victimShown}) {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // Links with the two work-file names are planted, pointing at files outside the work folder.
    ASSERT_TRUE(QFile::link(victimScan, road::kScanFile));
    ASSERT_TRUE(QFile::link(victimShown, road::kShownFile));

    SheetHarness sheet;
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn);
    theRoad.finishSave();
    // Both targets keep their content. The work names end up as a regular protected copy, and the
    // scan name does not exist at all.
    EXPECT_EQ(readFile(victimScan), "precious");
    EXPECT_EQ(readFile(victimShown), "precious");
    EXPECT_FALSE(QFileInfo(road::kScanFile).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(road::kScanFile));
    EXPECT_FALSE(QFileInfo(road::kShownFile).isSymLink());
    EXPECT_EQ(QFile::permissions(road::kShownFile) & 0x0077, 0); // for its owner only
    expectProtectedCopy(2);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2)
        << QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ').toStdString();
}

TEST_F(DocumentRoadTest, TwoProgramsInOneFolderEachShowTheirOwnDocument) {
    // Two roads of their own, with their own connections and documents, in one current folder.
    storeOpdScan("tb_opd_detail", "700000000001", 2, samplePdfBytes(1));
    storeOpdScan("tb_opd_detail", "700000000002", 2, samplePdfBytes(4));
    // A second data module on the same databases, with its own road and documents. Both roads
    // share only the current folder.
    TDataModule1 otherModule;
    db.connect(otherModule);
    PdfDocument otherShown, otherWork;
    DocumentRoad other(&otherModule, &otherShown, &otherWork);
    SheetHarness mine, theirs;
    // Fifteen rounds alternate the two roads. Each round must leave its own page counts, 1 and 4,
    // in its own document and viewer.
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        theRoad.Load_PDF(mine.viewer, mine.start(), mine.end(), "2", "tb_opd_detail", "700000000001", kHn);
        other.Load_PDF(theirs.viewer, theirs.start(), theirs.end(), "2", "tb_opd_detail", "700000000002",
                       kHn);
        EXPECT_EQ(shownDoc.pageCount(), 1);
        EXPECT_EQ(otherShown.pageCount(), 4);
        EXPECT_EQ(mine.viewer->pageCount(), 1);
        EXPECT_EQ(theirs.viewer->pageCount(), 4);
    }
    other.finishSave();
    theRoad.finishSave();
    // 15 rounds times 2 roads gives 30 audit rows.
    EXPECT_EQ(auditRows("tb_opd_logfile"), 30);
}

// With both audit tables dropped, each road throws DatabaseError before showing anything, and
// finishSave then finds no protected copy to write.
TEST_F(DocumentRoadTest, WhenTheAuditRowCannotBeWrittenNothingIsShown) {
    storeOpdScan("tb_opd_detail", kVn, 2, samplePdfBytes(2));
    openIpdList("tb_ipd_detail_2");
    storeIpdScan("tb_ipd_detail_2", kAn, "4", samplePdfBytes(2));
    TestDatabases::exec(db.pdf(), "drop table tb_opd_logfile");
    TestDatabases::exec(db.pdf(), "drop table tb_ipd_logfile");
    SheetHarness sheet;
    EXPECT_THROW(theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn),
                 DatabaseError);
    EXPECT_FALSE(sheet.viewer->isShowing());
    EXPECT_FALSE(shownDoc.isLoaded());
    EXPECT_EQ(sheet.boxes(), (QStringList{"0", "0"}));
    EXPECT_THROW(theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "4"), DatabaseError);
    EXPECT_FALSE(shownDoc.isLoaded());
    theRoad.finishSave();
    EXPECT_FALSE(QFile::exists(road::kShownFile));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

// A small file system of its own mounted on a folder for one test, where the test may mount one.
struct TestMount {
    // A tmpfs is mounted over the folder. mounted stays false when the mount fails, for example
    // without the right to mount, and callers then fall back.
    TestMount(const QString& folder, const QString& options) : folder(folder) {
        QDir().mkpath(folder);
        mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                          options.toLatin1().constData()) == 0;
    }
    // A detached unmount also succeeds while the folder is still in use, for example as the
    // current directory.
    ~TestMount() {
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    QString folder;
    bool mounted = false;
};

// Every file in the folder, hidden ones included.
QStringList filesIn(const QString& folder) {
    // Returns every file, sorted by name, so the list can be compared directly with an expected
    // one.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A stored scan of about the given size that no compression makes smaller.
QByteArray scanOfSize(int bytes) {
    // The noise must be stored in full. The PDF's size therefore stays near the requested byte
    // count, which later tests rely on to tell documents apart.
    QByteArray noise(bytes, '\0');
    quint32 x = 12345;
    for (char& c : noise) {
        // Each byte is the top 8 bits of a 32-bit multiply-add sequence seeded with 12345. The
        // data is the same in every run and hard to compress.
        x = x * 1664525 + 1013904223;
        c = char(x >> 24);
    }
    // Five objects: a catalog, a page tree, a page, a content stream that fills one rectangle, and
    // the noise stream as object 5, referenced from the page's resources.
    return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
                         "/Properties << /Noise 5 0 R >> >> >>",
                         streamObject("", "0 0 1 rg 100 100 200 200 re f"), streamObject("", noise)});
}

} // namespace

TEST_F(DocumentRoadTest, AFolderThatTakesNoProtectedCopyShowsNothingAndWritesNoRow) {
    storeOpdScan("tb_opd_detail", kVn, 2, samplePdfBytes(1));
    openIpdList("tb_ipd_detail_2");
    storeIpdScan("tb_ipd_detail_2", kAn, "4", samplePdfBytes(1));
    const QString readOnly = work.filePath("readonly");
    // A read-only folder: its own read-only file system where one can be mounted (the owner of a
    // folder may write it whatever its mode when it is the administrator), else the folder's mode.
    TestMount readOnlyMount(readOnly, QStringLiteral("ro,size=64k"));
    if (!readOnlyMount.mounted)
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // When the mount failed and the process runs as root, the folder's mode does not stop writes.
    // The read-only case is then skipped.
    const bool readOnlyHolds = readOnlyMount.mounted || ::geteuid() != 0;

    struct Case {
        const char* what;
        std::function<QString()> enter; // makes the folder and returns it, the current folder
        const char* message;
    };
    // Three cases: a folder mounted or chmodded read-only; a folder entered and then deleted, so
    // the current directory no longer exists; and a folder holding a directory named like the
    // protected copy.
    const Case cases[] = {
        {"a read-only folder", [&] { return readOnly; }, "Cannot create file \"PDFOutput.pdf\""},
        {"a folder that is gone",
         [&] {
             const QString gone = work.filePath("gone");
             QDir().mkpath(gone);
             QDir::setCurrent(gone);
             QDir(gone).removeRecursively();
             return gone;
         },
         "Cannot create file \"PDFOutput.pdf\""},
        {"a folder named PDFOutput.pdf in the way",
         [&] {
             const QString blocked = work.filePath("blocked");
             QDir().mkpath(blocked + "/" + road::kShownFile);
             return blocked;
         },
         "a folder of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (QLatin1String(c.what) == QLatin1String("a read-only folder") && !readOnlyHolds)
            continue; // nothing here can make a folder read-only for this user
        const QString folder = c.enter();
        QDir::setCurrent(folder);
        // Each folder is tried on both roads. Each opening gets a fresh sheet and its own error
        // box record.
        for (const bool ipd : {false, true}) {
            SheetHarness sheet;
            ScriptedDialogs boxes;
            EXPECT_FALSE(guarded([&] {
                if (ipd)
                    theRoad.Load_IPDPDF(sheet.viewer, sheet.start(), sheet.end(), "4");
                else
                    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn,
                                     kHn);
            }));
            expectRefused(boxes, sheet, c.message);
            // finishSave after a refused opening must not add a second box.
            theRoad.finishSave();
            EXPECT_EQ(boxes.errors().size(), 1);
        }
        EXPECT_EQ(auditRows("tb_opd_logfile"), 0);
        EXPECT_EQ(auditRows("tb_ipd_logfile"), 0);
        // Nothing may be left in the folder, not even a temporary file.
        EXPECT_EQ(filesIn(folder), QStringList());
    }
}

TEST_F(DocumentRoadTest, AFullDiskTakesTheDocumentOffTheScreenAndTheProgramGoesOn) {
    storeOpdScan("tb_opd_detail", kVn, 2, scanOfSize(3'000'000));
    // A file system of 1 MB as the current folder where the test may mount one; else a limit on
    // the size of any file this process writes, which fails the write the same way.
    const QString full = work.filePath("full");
    // If no small file system can be mounted, the process file-size limit is set to 1,000,000
    // bytes. SIGXFSZ is ignored, so the write fails with EFBIG instead of the signal ending the
    // process.
    TestMount small(full, QStringLiteral("size=1m"));
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // The guard restores the limit and the signal's default action on every exit, including a
    // failed ASSERT.
    auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    if (!small.mounted) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1'000'000, before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    QDir::setCurrent(full);

    SheetHarness sheet;
    ScriptedDialogs boxes;
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn);
    // The row is written before the save, so the opening counts as a view even though its copy
    // fails.
    EXPECT_EQ(auditRows("tb_opd_logfile"), 1); // the look happened
    // The failure reaches the window's thread by itself once the save has ended.
    for (int i = 0; i < 3000 && boxes.errors().isEmpty(); ++i)
        QTest::qWait(10);
    // The wait is at most 3000 rounds of 10 ms, about 30 seconds.
    ASSERT_EQ(boxes.errors().size(), 1);
    EXPECT_TRUE(boxes.errors().first().contains(road::kShownFile)) << boxes.errors().first().toStdString();
    // The message quotes the system's text for ENOSPC when the disk filled, or for EFBIG when the
    // size limit applied.
    EXPECT_TRUE(boxes.errors().first().contains(
        QString::fromLocal8Bit(std::strerror(small.mounted ? ENOSPC : EFBIG))))
        << boxes.errors().first().toStdString();
    EXPECT_FALSE(shownDoc.isLoaded());
    EXPECT_FALSE(sheet.viewer->isShowing());
    // The failed save leaves no temporary file, and the shown document is unloaded.
    EXPECT_EQ(filesIn(full), QStringList()); // the temporary file is gone
    theRoad.finishSave();                    // reported once only
    EXPECT_EQ(boxes.errors().size(), 1);

    // The program goes on: with room again the next opening is shown and saved.
    restore.dismiss();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, SIG_DFL);
    // The work folder has room, so the next opening is saved and shown with no new box.
    QDir::setCurrent(work.path());
    theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail", kVn, kHn);
    theRoad.finishSave();
    EXPECT_TRUE(shownDoc.isLoaded());
    EXPECT_EQ(boxes.errors().size(), 1);
    expectProtectedCopy(1);
}

TEST_F(DocumentRoadTest, QuickOpeningsAreSavedInOrderAndTheLastOneEndsInTheProtectedCopy) {
    // Four documents told apart by their size, 2 to 8 MB: the larger ones keep the worker busy
    // while the next openings come.
    const int kMegabytes = 1'000'000;
    // Documents 1 to 4 are 2, 4, 6 and 8 MB under visits 710000000001 to 710000000004.
    for (int n = 1; n <= 4; ++n)
        storeOpdScan("tb_opd_detail", QStringLiteral("71000000000%1").arg(n), 2,
                     scanOfSize(n * 2 * kMegabytes));
    // The four series hold 2 + 4 + 8 + 1 = 15 openings, which matches the 15 audit rows expected
    // at the end.
    const QVector<QVector<int>> series = {{4, 1}, {1, 4, 3, 2}, {4, 4, 2, 3, 1, 4, 4, 3}, {3}};
    SheetHarness sheet;
    ScriptedDialogs boxes;
    for (const QVector<int>& openings : series) {
        SCOPED_TRACE(openings.size());
        for (int n : openings) {
            theRoad.Load_PDF(sheet.viewer, sheet.start(), sheet.end(), "2", "tb_opd_detail",
                             QStringLiteral("71000000000%1").arg(n), kHn);
            EXPECT_TRUE(sheet.viewer->isShowing());
        }
        theRoad.finishSave();
        const qint64 size = QFileInfo(road::kShownFile).size();
        // The copy's size must belong to the last opening of the series. For {4, 1} that is
        // document 1, so between 2,000,000 and 2,500,000 bytes.
        EXPECT_GT(size, openings.last() * 2 * kMegabytes);
        EXPECT_LT(size, openings.last() * 2 * kMegabytes + kMegabytes / 2);
        EXPECT_EQ(
            runTool("qpdf", {"--check", "--password=" + road::kUserPassword, road::kShownFile}).exitCode, 0);
        // Only the protected copy and the placeholder remain. No temporary file is left between
        // saves.
        EXPECT_EQ(filesIn(QDir::currentPath()), (QStringList{road::kShownFile, road::kNoScanFile}));
    }
    EXPECT_TRUE(boxes.errors().isEmpty()) << boxes.errors().join('\n').toStdString();
    EXPECT_EQ(auditRows("tb_opd_logfile"), 15);
}

// The confidential-document question, on both sides.
TEST_F(DocumentRoadTest, TheConfidentialPasswordPassesOnlyOnAnExactAnswer) {
    // accepted tells whether the dialog is confirmed or cancelled. passes is the result
    // AskDocumentPassword must give.
    struct Case {
        const char* what;
        QList<QVariant> storedRows; // pass_secret values, in insertion order (NULL allowed)
        QString answer;
        bool accepted;
        bool passes;
    };
    // A null QVariant of string type, stored as SQL NULL.
    const QVariant null(QMetaType(QMetaType::QString));
    // As the table shows, the answer must match exactly. The first non-NULL row decides. With no
    // rows, or only NULL rows, the fixed default is expected. A stored empty password passes even
    // on cancel, but a cancel with no rows does not.
    const Case cases[] = {
        {"exact", {"Lab2566"}, "Lab2566", true, true},
        {"other case", {"Lab2566"}, "lab2566", true, false},
        {"blank before", {"Lab2566"}, " Lab2566", true, false},
        {"blank after", {"Lab2566"}, "Lab2566 ", true, false},
        {"empty answer", {"Lab2566"}, "", true, false},
        {"cancel", {"Lab2566"}, "Lab2566", false, false},
        {"thai password", {"ลับมาก"}, "ลับมาก", true, true},
        {"stored empty, cancel", {""}, "anything", false, true},
        {"stored empty, empty answer", {""}, "", true, true},
        {"stored empty, text", {""}, "x", true, false},
        {"no rows, default", {}, "pelunor", true, true},
        {"no rows, other case", {}, "Pelunor", true, false},
        {"no rows, cancel", {}, "", false, false},
        {"only NULL rows, default", {null, null}, "pelunor", true, true},
        {"NULL first, then a password", {null, "abc"}, "abc", true, true},
        {"several rows, the first decides", {"first", "second"}, "second", true, false},
        {"several rows, the first passes", {"first", "second"}, "first", true, true},
    };
    for (const DocumentSide side : {DocumentSide::OPD, DocumentSide::IPD}) {
        const QString table = side == DocumentSide::OPD ? "tb_opd_login" : "tb_ipd_login";
        const QString other = side == DocumentSide::OPD ? "tb_ipd_login" : "tb_opd_login";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " + table.toStdString());
            // Both tables are emptied. The other side's table then gets the answer itself, so
            // reading the wrong table would show up as a wrong pass.
            TestDatabases::exec(db.pdf(), "delete from " + table);
            TestDatabases::exec(db.pdf(), "delete from " + other);
            // The other side's table holds the answer, which must not count here.
            TestDatabases::exec(db.pdf(), "insert into " + other + " (pass_secret) values (?)", {c.answer});
            for (const QVariant& v : c.storedRows)
                TestDatabases::exec(
                    db.pdf(), "insert into " + table + " (group_name, pass_secret) values ('g', ?)", {v});
            // Both group queries are closed so each case reads its freshly inserted rows. The next
            // test shows that an open query keeps its first reading.
            dm.QryOPDGroup->close();
            dm.QryIPDGroup->close();

            ScriptedDialogs boxes;
            // The scripted dialog returns the answer and reports it as confirmed or cancelled, as
            // the case says.
            boxes.queueInput(c.answer, c.accepted);
            EXPECT_EQ(theRoad.AskDocumentPassword(side), c.passes);
            ASSERT_EQ(boxes.requests().size(), 1);
            // Each call shows exactly one masked input box, with a fixed title and prompt and no
            // preset text.
            const dialogs::Request& r = boxes.requests().first();
            EXPECT_EQ(r.kind, dialogs::Kind::Input);
            EXPECT_EQ(r.title, "เอกสารลับ");
            EXPECT_EQ(r.text, "กรุณาใส่รหัสผ่าน");
            EXPECT_TRUE(r.initialText.isEmpty());
            EXPECT_TRUE(r.masked);
        }
    }
}

TEST_F(DocumentRoadTest, ThePasswordIsAskedEveryTimeAndReadOnceWhileItsQueryStaysOpen) {
    TestDatabases::exec(db.pdf(), "insert into tb_opd_login (group_name, pass_secret) values ('g', 'one')");
    ScriptedDialogs boxes;
    boxes.queueInput("one");
    boxes.queueInput("one");
    // The two calls each use one of the two queued answers, so the password is not remembered
    // between calls.
    EXPECT_TRUE(theRoad.AskDocumentPassword(DocumentSide::OPD));
    EXPECT_TRUE(theRoad.AskDocumentPassword(DocumentSide::OPD)); // asked again, not remembered
    EXPECT_EQ(boxes.requests().size(), 2);

    // Changed in the database: the open query keeps the first reading until it is reopened.
    TestDatabases::exec(db.pdf(), "update tb_opd_login set pass_secret = 'two'");
    boxes.queueInput("one");
    // QryOPDGroup is still open, so the old "one" still passes. After it is closed, the new value
    // "two" is read.
    EXPECT_TRUE(theRoad.AskDocumentPassword(DocumentSide::OPD));
    dm.QryOPDGroup->close();
    boxes.queueInput("one");
    EXPECT_FALSE(theRoad.AskDocumentPassword(DocumentSide::OPD));
    boxes.queueInput("two");
    EXPECT_TRUE(theRoad.AskDocumentPassword(DocumentSide::OPD));

    // A missing password table fails before any box shows.
    TestDatabases::exec(db.pdf(), "drop table tb_ipd_login");
    // The recorded requests are cleared, so the empty check below refers only to the IPD call.
    boxes.clear();
    // The missing table throws DatabaseError before the input box is requested.
    EXPECT_THROW(theRoad.AskDocumentPassword(DocumentSide::IPD), DatabaseError);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(DocumentRoadTest, WithoutItsOwnDataModuleTheRoadUsesTheOneInstance) {
    // A road built with a null module falls back to the global DataModule1 instance. With that
    // global null too, the call throws.
    DocumentRoad global(nullptr, &shownDoc, &workDoc);
    TDataModule1* const before = DataModule1;
    DataModule1 = nullptr;
    ScriptedDialogs boxes;
    EXPECT_ANY_THROW(global.AskDocumentPassword(DocumentSide::OPD));
    DataModule1 = &dm;
    boxes.queueInput("pelunor");
    EXPECT_TRUE(global.AskDocumentPassword(DocumentSide::OPD));
    // The global is restored so later tests see the instance they had.
    DataModule1 = before;
}
