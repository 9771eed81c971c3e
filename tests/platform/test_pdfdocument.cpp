// The PDF document object on real files: loading and its failures, the watermark on every page of
// mixed and rotated documents, the protection at save, and releasing the file.
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/readingprobe.h"
#include "support/samplepdf.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const QString kPassword = QStringLiteral("wimelorupaqesh");
const QString kStampText = QStringLiteral("10.1.2.3 12/12/2569 13:45:07");

class PdfDocumentTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    // The document road's work: stamp every page, protect, save.
    void stampAndProtect(const QString& in, const QString& out) {
        // Loads in, stamps kStampText on the range from 1 to the page count, turns on 128-bit AES
        // with an empty owner password and kPassword as the user password, and saves to out;
        // several tests build their protected files through it.
        PdfDocument work;
        work.loadFromFile(in);
        TextWatermark stamp;
        stamp.text = kStampText;
        // For five pages the range is "1-5", so every page is included.
        work.insertWatermark(stamp, QStringLiteral("1-%1").arg(work.pageCount()));
        PdfEncryption& e = work.encryption();
        e.enabled = true;
        e.level = PdfEncryption::Level::Aes128Bit;
        e.ownerPassword.clear();
        e.userPassword = kPassword;
        work.saveToFile(out);
    }

    QTemporaryDir dir;
};

// Where the reddish stamp pixels lie on a drawn page, and how they spread.
struct RedPixels {
    int count = 0;
    // The smallest rectangle holding every red pixel; it stays null when none is found.
    QRect bounds;
    int topLeftQuarter = 0;  // pixels in the upper-left quarter of the bounds
    int topRightQuarter = 0; // pixels in the upper-right quarter of the bounds
};

// A pixel counts when its red exceeds 200 and exceeds both green and blue by more than 40:
// (230,150,150) counts, (230,200,150) does not, since its green margin is only 30.
RedPixels findRed(const QImage& image) {
    RedPixels red;
    QVector<QPoint> points;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.red() - c.green() > 40 && c.red() - c.blue() > 40)
                points << QPoint(x, y);
        }
    }
    red.count = int(points.size());
    for (const QPoint& p : points)
        red.bounds = red.bounds.isNull() ? QRect(p, QSize(1, 1)) : red.bounds.united(QRect(p, QSize(1, 1)));
    // The quarters are split at the centre of the red bounds, not of the image.
    const QPoint centre = red.bounds.center();
    for (const QPoint& p : points) {
        // Only pixels above the centre are tallied; a line rising left to right puts its upper
        // half on the right.
        if (p.y() < centre.y())
            (p.x() < centre.x() ? red.topLeftQuarter : red.topRightQuarter)++;
    }
    return red;
}

} // namespace

TEST_F(PdfDocumentTest, LoadsMixedPagesWithTheirDisplayedSizes) {
    writeSamplePdf(path("mixed.pdf"), mixedSamplePages());
    PdfDocument doc;
    // Attached before loading, so the single loaded signal is caught.
    QSignalSpy loaded(&doc, &PdfDocument::loaded);
    EXPECT_FALSE(doc.isLoaded());
    EXPECT_EQ(doc.pageCount(), 0);

    doc.loadFromFile(path("mixed.pdf"));
    EXPECT_TRUE(doc.isLoaded());
    EXPECT_EQ(doc.pageCount(), 5);
    EXPECT_EQ(doc.fileName(), path("mixed.pdf"));
    EXPECT_EQ(loaded.count(), 1);
    // A loaded document has a nonzero render key; reset() returns it to zero in a later test.
    EXPECT_NE(doc.renderKey(), 0u);

    // A4 portrait, A5 landscape, Letter shown turned (its /Rotate 90), A4, A3.
    const QSizeF expected[] = {{595, 842}, {595, 420}, {792, 612}, {595, 842}, {842, 1191}};
    // Pages are numbered from 1, and sizes in points are compared within 1.5 to allow for
    // rounding.
    for (int page = 1; page <= 5; ++page) {
        const QSizeF size = doc.pageSize(page);
        EXPECT_NEAR(size.width(), expected[page - 1].width(), 1.5) << "page " << page;
        EXPECT_NEAR(size.height(), expected[page - 1].height(), 1.5) << "page " << page;
    }
    // Page numbers outside 1 to 5 give an empty size instead of throwing.
    EXPECT_TRUE(doc.pageSize(0).isEmpty());
    EXPECT_TRUE(doc.pageSize(6).isEmpty());
    // At 72 dpi one point is one pixel, so the 595-point A4 page draws about 595 pixels wide.
    const QImage image = doc.renderPage(1, 72);
    EXPECT_NEAR(image.width(), 595, 1);
    EXPECT_TRUE(doc.renderPage(6, 72).isNull());
}

TEST_F(PdfDocumentTest, UnreadableFilesGiveAClearErrorAndLeaveTheDocumentEmpty) {
    writeSamplePdf(path("good.pdf"), 2);
    // A file of zero bytes.
    QFile(path("empty.pdf")).open(QIODevice::WriteOnly);
    {
        QFile text(path("text.pdf"));
        text.open(QIODevice::WriteOnly);
        text.write("this is a letter, not a PDF document\n");
    }
    {
        QFile good(path("good.pdf"));
        good.open(QIODevice::ReadOnly);
        const QByteArray bytes = good.readAll();
        QFile cut(path("header-only.pdf"));
        cut.open(QIODevice::WriteOnly);
        // Only the first 16 bytes of a valid file: the header with no body after it.
        cut.write(bytes.left(16));
    }
    // A protected copy that opens only with kPassword.
    stampAndProtect(path("good.pdf"), path("locked.pdf"));

    struct Case {
        const char* name;
        QString file;
        QString password;
        QString messagePart;
    } cases[] = {
        {"missing file", path("nothing-here.pdf"), {}, QStringLiteral("not found")},
        {"empty file", path("empty.pdf"), {}, QStringLiteral("is empty")},
        {"not a PDF", path("text.pdf"), {}, QStringLiteral("not a PDF")},
        {"header only", path("header-only.pdf"), {}, QStringLiteral("not a readable PDF")},
        {"locked, no password", path("locked.pdf"), {}, QStringLiteral("password")},
        {"locked, wrong password", path("locked.pdf"), QStringLiteral("Wimelorupaqesh"),
         QStringLiteral("password")},
    };
    // Each row first loads good.pdf, so the failed load must also drop the document that was
    // already there.
    for (const Case& c : cases) {
        PdfDocument doc;
        doc.loadFromFile(path("good.pdf"));
        // Attached after the good load, so only the emptying caused by the failed load is counted.
        QSignalSpy emptied(&doc, &PdfDocument::emptied);
        try {
            doc.loadFromFile(c.file, c.password);
            // Reached only when the load did not throw.
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const PdfError& e) {
            EXPECT_TRUE(e.message().contains(c.messagePart)) << c.name << ": " << e.message().toStdString();
            EXPECT_EQ(e.className(), QStringLiteral("EPdfError"));
        }
        EXPECT_FALSE(doc.isLoaded()) << c.name;
        EXPECT_EQ(doc.pageCount(), 0) << c.name;
        EXPECT_EQ(emptied.count(), 1) << c.name;
        EXPECT_TRUE(doc.renderPage(1, 72).isNull()) << c.name;
        // An emptied document refuses to save or stamp instead of acting on nothing.
        EXPECT_THROW(doc.saveToFile(path("out.pdf")), PdfError) << c.name;
        EXPECT_THROW(doc.insertWatermark(TextWatermark(), QStringLiteral("1-1")), PdfError) << c.name;
    }
}

TEST_F(PdfDocumentTest, ATruncatedFileEitherLoadsWhatIsLeftOrFailsCleanly) {
    writeSamplePdf(path("good.pdf"), mixedSamplePages());
    QFile good(path("good.pdf"));
    good.open(QIODevice::ReadOnly);
    const QByteArray bytes = good.readAll();
    // The file is cut to 30, 60 and 90 percent of its bytes.
    for (double part : {0.3, 0.6, 0.9}) {
        QFile cut(path("cut.pdf"));
        cut.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The Truncate flag makes each shorter cut replace the previous longer one entirely.
        cut.write(bytes.left(qsizetype(bytes.size() * part)));
        cut.close();
        PdfDocument doc;
        // Either outcome passes: a failed load, or a partial document that can still be drawn,
        // stamped and saved.
        try {
            doc.loadFromFile(path("cut.pdf"));
        } catch (const PdfError&) {
            EXPECT_FALSE(doc.isLoaded());
            continue;
        }
        for (int page = 1; page <= doc.pageCount(); ++page)
            doc.renderPage(page, 36);
        // "1-" runs to the last page, so it fits however many pages survived the cut.
        doc.insertWatermark(TextWatermark(), QStringLiteral("1-"));
        doc.saveToFile(path("cut-out.pdf"));
    }
}

TEST_F(PdfDocumentTest, PageRanges) {
    struct Case {
        const char* text;
        int pageCount;
        QVector<int> pages;
    } good[] = {
        {"1-5", 5, {1, 2, 3, 4, 5}}, {"1-1", 1, {1}},    {"1-0", 0, {}},
        {"2-", 4, {2, 3, 4}},        {"3", 5, {3}},      {"1-2,4", 5, {1, 2, 4}},
        {" 1 - 2 ", 5, {1, 2}},      {"4-9", 5, {4, 5}}, {"7-9", 5, {}},
        {"2,2,1", 3, {1, 2}},        {"3-1", 5, {}},
    };
    // Blanks are ignored, an open end runs to the last page, ranges are clipped at the page count,
    // pages past the end or reversed ranges give nothing, and duplicates are merged and sorted:
    // "2,2,1" gives 1, 2.
    for (const Case& c : good)
        EXPECT_EQ(parsePageRange(QString::fromLatin1(c.text), c.pageCount), c.pages) << c.text;
    // Refused: empty text, non-numbers, page 0, a missing start, a double dash and an empty item.
    for (const char* bad : {"", "a", "0-2", "1-x", "-3", "1--2", "1,,2"})
        EXPECT_THROW(parsePageRange(QString::fromLatin1(bad), 5), PdfError) << bad;
}

TEST_F(PdfDocumentTest, TheProtectedCopyOpensOnlyWithTheUserPasswordAndAllowsEverything) {
    writeSamplePdf(path("scan.pdf"), mixedSamplePages());
    stampAndProtect(path("scan.pdf"), path("PDFOutput.pdf"));

    // qpdf --check exits 0 here only when the given password opens the file.
    EXPECT_EQ(runTool("qpdf", {"--check", "--password=" + kPassword, path("PDFOutput.pdf")}).exitCode, 0);
    // No password, the wrong case, and one letter short: each must be rejected.
    for (const QString& wrong :
         {QString(), QStringLiteral("WIMELORUPAQESH"), QStringLiteral("wimelorupaqes")})
        EXPECT_NE(runTool("qpdf", {"--check", "--password=" + wrong, path("PDFOutput.pdf")}).exitCode, 0)
            << wrong.toStdString();

    const QString shown =
        runTool("qpdf", {"--show-encryption", "--password=" + kPassword, path("PDFOutput.pdf")}).output;
    // Revision 4 of the standard security handler, with AES streams checked below.
    EXPECT_TRUE(shown.contains("R = 4")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("P = -4")) << shown.toStdString(); // every permission bit set
    EXPECT_TRUE(shown.contains("stream encryption method: AESv2")) << shown.toStdString();
    for (const char* line : {"extract for accessibility: allowed", "extract for any purpose: allowed",
                             "print low resolution: allowed", "print high resolution: allowed",
                             "modify document assembly: allowed", "modify forms: allowed",
                             "modify annotations: allowed", "modify other: allowed"})
        EXPECT_TRUE(shown.contains(QLatin1String(line))) << line;

    // The program's own loader opens the protected copy with the password and draws its first
    // page.
    PdfDocument shownDoc;
    shownDoc.loadFromFile(path("PDFOutput.pdf"), kPassword);
    EXPECT_EQ(shownDoc.pageCount(), 5);
    EXPECT_FALSE(shownDoc.renderPage(1, 36).isNull());
}

TEST_F(PdfDocumentTest, TheStampIsOnEveryPageCentredAndRisingAsThePageIsShown) {
    writeSamplePdf(path("scan.pdf"), mixedSamplePages());
    stampAndProtect(path("scan.pdf"), path("PDFOutput.pdf"));

    PdfDocument doc;
    doc.loadFromFile(path("PDFOutput.pdf"), kPassword);
    for (int page = 1; page <= doc.pageCount(); ++page) {
        // Every failure below is tagged with its page number.
        SCOPED_TRACE(page);
        // The text is there as text: found by extraction (only in raw order, since it is turned).
        const QString text = runTool("pdftotext", {"-raw", "-upw", kPassword, "-f", QString::number(page),
                                                   "-l", QString::number(page), path("PDFOutput.pdf"), "-"})
                                 .output;
        // simplified() folds line breaks and repeated blanks, so the stamp is found even when
        // extraction splits it across lines.
        EXPECT_TRUE(text.simplified().contains(kStampText)) << text.toStdString();

        // At 72 dpi pixels equal points, so the bounds below read as point sizes.
        const QImage image = doc.renderPage(page, 72);
        const RedPixels red = findRed(image);
        // A page without the stamp stops the test here, before the geometry checks read empty
        // bounds.
        ASSERT_GT(red.count, 200);
        // Centred on the page as shown, whatever the page's size or own rotation.
        EXPECT_NEAR(red.bounds.center().x(), image.width() / 2.0, 6);
        // Centres are compared within 6 pixels of the image's centre.
        EXPECT_NEAR(red.bounds.center().y(), image.height() / 2.0, 6);
        // Turned about 30 degrees: a 20-point line of this length spans about 230 x 150 points.
        EXPECT_GT(red.bounds.width(), 180);
        EXPECT_LT(red.bounds.width(), 420);
        // For the expected span of about 230 by 150, height over width is about 0.65, inside the
        // 0.45 to 0.8 window.
        const double ratio = double(red.bounds.height()) / red.bounds.width();
        EXPECT_GT(ratio, 0.45);
        EXPECT_LT(ratio, 0.8);
        // Rising from left to right as the reader sees the page: its upper half lies on the right.
        EXPECT_GT(red.topRightQuarter, 4 * red.topLeftQuarter);
    }
    // Light, not solid: the stamp lets the page show through.
    const QImage first = doc.renderPage(1, 72);
    // Counts pure red pixels; any one would mean the stamp was painted fully opaque.
    int solid = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            solid += first.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_EQ(solid, 0);

    // pdffonts prints two heading lines and then one line per font.
    const QString fonts = runTool("pdffonts", {"-upw", kPassword, path("PDFOutput.pdf")}).output;
    // mid(2) drops the two heading lines.
    const QStringList fontLines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    // The line must end with "yes" in the embedded column, two yes-or-no columns and two numbers.
    for (const QString& line : fontLines)
        EXPECT_TRUE(line.contains(QRegularExpression("\\syes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$")))
            << "font not embedded: " << line.toStdString();
}

TEST_F(PdfDocumentTest, AStampedCopyIsShownFromMemoryWithTheStampOnEveryPage) {
    writeSamplePdf(path("scan.pdf"), mixedSamplePages());
    QFile f(path("scan.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray intact = f.readAll();
    // The same file with its pointer to the cross-references broken: drawn from a whole copy.
    QByteArray broken = intact;
    // Nine characters of "startxref" plus its line break put the index at the offset's first
    // digits; replacing three of them with 999 leaves the pointer aimed at the wrong place.
    broken.replace(broken.lastIndexOf("startxref") + 10, 3, "999");
    // Both byte arrays go through the same steps.
    for (const auto& [what, bytes] : {std::pair{"intact", intact}, std::pair{"broken pointer", broken}}) {
        SCOPED_TRACE(what);
        PdfDocument work, shown;
        // Loads from memory; the name given labels the document.
        work.loadFromData(bytes, QStringLiteral("scan"));
        TextWatermark stamp;
        stamp.text = kStampText;
        work.insertWatermark(stamp, QStringLiteral("1-%1").arg(work.pageCount()));
        // shown copies work's stamped state and, as checked below, can be neither stamped nor
        // saved.
        shown.showCopyOf(work);
        work.reset(); // the shown copy does not need the work copy
        ASSERT_EQ(shown.pageCount(), 5);
        EXPECT_THROW(shown.insertWatermark(stamp, QStringLiteral("1")), PdfError);
        EXPECT_THROW(shown.saveToFile(path("x.pdf")), PdfError);
        for (int page = 1; page <= shown.pageCount(); ++page) {
            const RedPixels red = findRed(shown.renderPage(page, 72));
            EXPECT_GT(red.count, 200) << page;
        }
    }
}

TEST_F(PdfDocumentTest, TheLargestRealDocumentsStillOpen) {
    // A thousand pages.
    writeSamplePdf(path("thousand.pdf"), 1000);
    PdfDocument doc;
    doc.loadFromFile(path("thousand.pdf"));
    EXPECT_EQ(doc.pageCount(), 1000);
    TextWatermark stamp;
    stamp.text = kStampText;
    doc.insertWatermark(stamp, QStringLiteral("1-1000"));
    // At 36 dpi a page has a quarter of the pixels it has at 72, so the bar is lower.
    EXPECT_GT(findRed(doc.renderPage(1000, 36)).count, 20);

    // 50 MB: one page whose picture is stored without compression.
    const int side = 4096;
    QByteArray picture(side * side * 3, char(0xF0)); // light grey, as paper
    // Every 997th byte gets a value from 0 to 250, breaking up the even grey.
    for (qsizetype i = 0; i < picture.size(); i += 997)
        picture[i] = char(i % 251);
    // Catalog, page tree, one A4 page, its content drawing the image across the whole page, and
    // the uncompressed image.
    const QByteArray big = pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im "
        "5 0 R >> >> >>",
        streamObject("", "q 595 0 0 842 0 0 cm /Im Do Q"),
        streamObject("/Type /XObject /Subtype /Image /Width 4096 /Height 4096 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8",
                     picture),
    });
    ASSERT_GT(big.size(), 50'000'000);
    PdfDocument work, shown;
    work.loadFromData(big, QStringLiteral("big"));
    work.insertWatermark(stamp, QStringLiteral("1"));
    // Protection is set on work before the copy is made and before work is saved.
    work.encryption().enabled = true;
    work.encryption().userPassword = kPassword;
    shown.showCopyOf(work);
    work.saveToFile(path("big-out.pdf"));
    EXPECT_GT(findRed(shown.renderPage(1, 36)).count, 20);
    EXPECT_EQ(runTool("qpdf", {"--check", "--password=" + kPassword, path("big-out.pdf")}).exitCode, 0);
}

TEST_F(PdfDocumentTest, TheStampLiesOverAScanAndUnderItWhenAskedTo) {
    QVector<SamplePage> pages(1);
    // The page is covered by an opaque picture, so anything drawn beneath it is hidden.
    pages[0].coverWithPicture = true;
    writeSamplePdf(path("scan.pdf"), pages);
    for (bool overlay : {true, false}) {
        PdfDocument doc;
        doc.loadFromFile(path("scan.pdf"));
        TextWatermark stamp;
        stamp.text = kStampText;
        // With overlay false the stamp is drawn under the page content, where the picture hides
        // all of it.
        stamp.overlay = overlay;
        doc.insertWatermark(stamp, QStringLiteral("1-1"));
        const RedPixels red = findRed(doc.renderPage(1, 72));
        if (overlay)
            EXPECT_GT(red.count, 200);
        else
            EXPECT_EQ(red.count, 0);
    }
}

TEST_F(PdfDocumentTest, OnlyThePagesOfTheRangeAreStamped) {
    writeSamplePdf(path("five.pdf"), 5);
    PdfDocument doc;
    doc.loadFromFile(path("five.pdf"));
    QSignalSpy changed(&doc, &PdfDocument::contentChanged);
    const quint64 keyBefore = doc.renderKey();
    TextWatermark stamp;
    stamp.text = kStampText;
    doc.insertWatermark(stamp, QStringLiteral("2-3,5"));
    // One signal for the whole range, not one for each page.
    EXPECT_EQ(changed.count(), 1);
    // The render key changes whenever the content does.
    EXPECT_NE(doc.renderKey(), keyBefore);
    for (int page = 1; page <= 5; ++page) {
        const bool stamped = page == 2 || page == 3 || page == 5;
        EXPECT_EQ(findRed(doc.renderPage(page, 72)).count > 200, stamped) << page;
    }
}

TEST_F(PdfDocumentTest, ProtectionSettingsAtSave) {
    writeSamplePdf(path("in.pdf"), 2);
    struct Case {
        const char* name;
        bool enabled;
        PdfEncryption::Level level;
        bool allowPrint;
        QString expected; // in qpdf's account of the encryption
        bool opensWithoutPassword;
    } cases[] = {
        {"128-bit", true, PdfEncryption::Level::Aes128Bit, true, QStringLiteral("AESv2"), false},
        {"40-bit", true, PdfEncryption::Level::Rc4_40Bit, true, QStringLiteral("R = 2"), false},
        {"no printing", true, PdfEncryption::Level::Aes128Bit, false,
         QStringLiteral("print high resolution: not allowed"), false},
        {"disabled", false, PdfEncryption::Level::Aes128Bit, true, QStringLiteral("File is not encrypted"),
         true},
    };
    // Each case starts from a freshly loaded document.
    for (const Case& c : cases) {
        PdfDocument doc;
        doc.loadFromFile(path("in.pdf"));
        PdfEncryption e;
        e.enabled = c.enabled;
        e.level = c.level;
        e.userPassword = kPassword;
        // Both printing permissions are set from the same flag.
        e.permissions.print = e.permissions.highResPrint = c.allowPrint;
        doc.setEncryption(e);
        doc.saveToFile(path("out.pdf"));
        const QString shown =
            runTool("qpdf", {"--show-encryption", "--password=" + kPassword, path("out.pdf")}).output;
        EXPECT_TRUE(shown.contains(c.expected)) << c.name << ": " << shown.toStdString();
        // Without a password, qpdf --check succeeds only for the unprotected case.
        EXPECT_EQ(runTool("qpdf", {"--check", path("out.pdf")}).exitCode == 0, c.opensWithoutPassword)
            << c.name;
    }

    // A protected copy loaded with its password and saved without protection comes out open.
    stampAndProtect(path("in.pdf"), path("locked.pdf"));
    PdfDocument doc;
    doc.loadFromFile(path("locked.pdf"), kPassword);
    // This document's encryption was not enabled, so the save comes out unprotected even though
    // its source was protected.
    doc.saveToFile(path("opened.pdf"));
    EXPECT_EQ(runTool("qpdf", {"--check", path("opened.pdf")}).exitCode, 0);
}

TEST_F(PdfDocumentTest, TheFileIsReleasedAndResetEmptiesTheDocument) {
    writeSamplePdf(path("output.pdf"), 3);
    PdfDocument work;
    work.loadFromFile(path("output.pdf"));
    QSignalSpy emptied(&work, &PdfDocument::emptied);

    // Saving over the very file that was loaded replaces it whole.
    work.encryption().enabled = true;
    work.encryption().userPassword = kPassword;
    // Saves onto the very path that was loaded.
    work.saveToFile(path("output.pdf"));
    EXPECT_EQ(runTool("qpdf", {"--check", "--password=" + kPassword, path("output.pdf")}).exitCode, 0);

    // reset() releases the file; the successful remove below shows it.
    work.reset();
    EXPECT_EQ(emptied.count(), 1);
    EXPECT_FALSE(work.isLoaded());
    EXPECT_EQ(work.pageCount(), 0);
    EXPECT_TRUE(work.fileName().isEmpty());
    EXPECT_EQ(work.renderKey(), 0u);
    EXPECT_TRUE(QFile::remove(path("output.pdf")));
    // A second reset on an already empty document emits nothing.
    work.reset();
    EXPECT_EQ(emptied.count(), 1); // emptying an empty document says nothing

    // A failed save leaves no partial file behind and reports the file.
    writeSamplePdf(path("in.pdf"), 1);
    work.loadFromFile(path("in.pdf"));
    try {
        work.saveToFile(path("no-such-folder/out.pdf"));
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const FileError& e) {
        // The error message names the target path.
        EXPECT_TRUE(e.message().contains("no-such-folder/out.pdf"));
    }
}

TEST_F(PdfDocumentTest, DocumentsThatWouldCostMoreThanAnyScanAreRefusedBeforeTheyAreRead) {
    const QByteArray onePage = hostilePdf(HostilePdf::ManyObjects, 1);
    // Offset of the one-page file's cross-reference table, written as /Prev so each appended
    // section chains back to it.
    const QByteArray previous = QByteArray::number(onePage.lastIndexOf("xref\n0 "));
    // Update sections appended to a one-page file: what they declare is all they hold.
    const QByteArray bigTable = onePage +
                                "xref\n0 1000001\n0000000000 65535 f \ntrailer\n<< /Size 1000001 "
                                "/Root 1 0 R /Prev " +
                                previous + " >>\nstartxref\n" + QByteArray::number(onePage.size()) +
                                "\n%%EOF\n";
    // Like bigTable, which declares a million table entries but lists one, this cross-reference
    // stream declares a million entries in /Size and /Index yet holds zero bytes of data.
    const QByteArray bigStream = onePage +
                                 "9 0 obj\n<< /Type /XRef /Size 1000001 /Index [0 1000001] /W [1 4 1] "
                                 "/Root 1 0 R /Prev " +
                                 previous + " /Length 0 >>\nstream\n\nendstream\nendobj\nstartxref\n" +
                                 QByteArray::number(onePage.size()) + "\n%%EOF\n";
    // Without cross-references a reader searches the file, and takes an object stream at its word.
    QByteArray bigObjectStream =
        pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
                      streamObject("/Type /ObjStm /N 1000000 /First 4", "4 0 ")});
    // Drops the table and trailer that pdfOfObjects wrote; the new trailer's startxref of 0 points
    // at no table, so the reader searches the file.
    bigObjectStream.truncate(bigObjectStream.lastIndexOf("xref\n0 "));
    bigObjectStream += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // Each message part must appear in the PdfError: the 100000-object bound, the 200 MB reading
    // bound, or the shared resources bound.
    const Case cases[] = {
        {"a million objects", hostilePdf(HostilePdf::ManyObjects, 1'000'000), "more than 100000 objects"},
        {"a million objects without cross-references",
         hostilePdf(HostilePdf::ManyObjectsUnindexed, 1'000'000), "more than 100000 objects"},
        {"a table of a million entries", bigTable, "more than 100000 objects"},
        {"a cross-reference stream of a million entries", bigStream, "more than 100000 objects"},
        {"an object stream of a million objects, without cross-references", bigObjectStream,
         "more than 100000 objects"},
        {"an object stream of 20 KB that unpacks to 20 million numbers",
         hostilePdf(HostilePdf::PackedNumbers, 20'000'000), "reading it takes more than 200 MB of memory"},
        {"3,000 pages sharing 400 pictures", hostilePdf(HostilePdf::SharedResources, 3000),
         "resources and content pieces"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfDocument doc;
        try {
            doc.loadFromData(c.bytes, QStringLiteral("scan"));
            ADD_FAILURE() << "loaded";
        } catch (const PdfError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.message().toStdString();
        }
        // A refused document is left unloaded.
        EXPECT_FALSE(doc.isLoaded());
    }

    // Inside the bounds they open, are stamped and saved as any scan.
    for (const QByteArray& fine :
         {hostilePdf(HostilePdf::ManyObjects, 20'000), hostilePdf(HostilePdf::ManyObjectsUnindexed, 20'000),
          hostilePdf(HostilePdf::SharedResources, 2000)}) {
        // The smaller versions stay within the bounds and go through the whole load, stamp and
        // save path.
        PdfDocument doc;
        doc.loadFromData(fine, QStringLiteral("scan"));
        TextWatermark stamp;
        stamp.text = kStampText;
        doc.insertWatermark(stamp, QStringLiteral("1-"));
        doc.saveToFile(path("inside.pdf"));
        // Checked without a password, since no protection was set.
        EXPECT_EQ(runTool("qpdf", {"--check", path("inside.pdf")}).exitCode, 0);
    }
}

// The reading check is a process of its own: it gets the document read-only and no other
// descriptor of the program, and when it cannot be started the document is read as before.
TEST(ReadingCheck, RunsApartFromTheProgramAndIsNotNeededToOpenADocument) {
    // A document whose reading exceeds the memory bound.
    const QByteArray packed = hostilePdf(HostilePdf::PackedNumbers, 20'000'000);
    const std::shared_ptr<DrawingBytes> bytes = DrawingBytes::prepare(packed);
    // A descriptor the program left open across programs it starts.
    int leaked[2];
    // Both ends of this pipe are open in the test process; if the check inherited them, extra
    // descriptor numbers would appear below.
    ASSERT_EQ(::pipe(leaked), 0);
    // Checks are started ahead of their documents: this one's starts while a first one reads.
    const std::shared_ptr<DrawingBytes> plain = DrawingBytes::prepare(hostilePdf(HostilePdf::NoPages));
    // This first check, on a document without pages, finishes before the watcher starts.
    ASSERT_EQ(probeReading(*plain, std::string(), pdflimits::kMaxReadingBytes, pdflimits::kMaxReadingSeconds),
              ProbeResult::Fine);

    // Watches this process's children while the check reads: the descriptors of each one that
    // is the check, by number, and whether the document is open for reading only.
    std::atomic<bool> done{false};
    // Descriptor numbers seen in any check process.
    std::set<int> seen;
    bool documentReadOnly = true;
    // Polls /proc until done is set.
    std::thread watcher([&] {
        const QString me = QString::number(::getpid());
        while (!done.load()) {
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                // In /proc stat, field 1 is the command name in parentheses and field 3 the
                // parent's pid, so only kelvo_readcheck children of this process match.
                const QList<QByteArray> fields = stat.readAll().split(' ');
                if (fields.size() < 4 || fields[1] != "(kelvo_readcheck)" || fields[3] != me.toLatin1())
                    continue;
                const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
                // Files together with System so links to pipes and other special files are listed
                // too.
                for (const QString& fd : QDir(fdDir).entryList(QDir::Files | QDir::System))
                    seen.insert(fd.toInt());
                // Descriptor 3 is expected to be the document.
                QFile info(QStringLiteral("/proc/%1/fdinfo/3").arg(pid));
                if (info.open(QIODevice::ReadOnly)) {
                    // The second line holds the open flags in octal; 0100000 masked by O_ACCMODE
                    // gives 0, which is O_RDONLY.
                    const QByteArray flags = info.readAll().split('\n').value(1); // "flags:\t0100000"
                    if (flags.startsWith("flags:") &&
                        (flags.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                        documentReadOnly = false;
                }
            }
        }
    });
    const ProbeResult checked =
        probeReading(*bytes, std::string(), pdflimits::kMaxReadingBytes, pdflimits::kMaxReadingSeconds);
    // The watcher is joined before seen and documentReadOnly are read, since it writes them
    // without a lock.
    done = true;
    watcher.join();
    ::close(leaked[0]);
    ::close(leaked[1]);
    // The check reports the packed document as too large.
    EXPECT_EQ(checked, ProbeResult::TooLarge);
    ASSERT_FALSE(seen.empty()) << "the check was never seen running";
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3})) << "standard input, output, error and the document";
    EXPECT_TRUE(documentReadOnly);

    // Without the check beside the program, the same document goes on to the program's reading.
    EXPECT_EQ(probeReading(*bytes, std::string(), pdflimits::kMaxReadingBytes, pdflimits::kMaxReadingSeconds,
                           QStringLiteral("/nonexistent/kelvo_readcheck")),
              ProbeResult::Fine);
}
