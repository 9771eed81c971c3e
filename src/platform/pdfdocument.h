#pragma once
// The PDF document object that the document road works on and that viewers show.
//
// A document is read from a file into memory: qpdf holds the work copy (what gets stamped,
// encrypted and saved) and poppler draws what viewers show. Nothing keeps the file open, so a
// loaded file may be overwritten or deleted at once; reset() empties the document.
//
// Pages are numbered from 1 throughout. Every failure is thrown as PdfError (or FileError for a
// file that cannot be written) with a message that names the file and the cause.

#include "platform/errors.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

namespace kelvo {

// A file that is not a readable PDF, a wrong password, a bad page range, or an operation on an
// empty document.
class PdfError : public Error {
public:
    explicit PdfError(const QString& message) : Error(QStringLiteral("EPdfError"), message) {}
};

// A text stamp laid on pages. The stamp is centred on every page it is put on, at its natural
// size (shrunk only when a page is smaller than the stamp), upright as the page is displayed.
struct TextWatermark {
    enum class RenderMode { Fill, Stroke, FillStroke };

    QString text;
    QFont font = defaultFont();
    QColor fillColor = Qt::red;
    QColor strokeColor = Qt::red;
    RenderMode renderMode = RenderMode::FillStroke;
    // Over the page content when true, under it when false.
    bool overlay = true;
    // 0 (invisible) to 1 (opaque), for fill and stroke alike.
    double opacity = 0.4;
    // Degrees, anticlockwise from the page's horizontal.
    double angle = 30;

    // A bold sans font with Thai and Latin glyphs, 20 points: Tahoma when installed, else the
    // first of Loma, Garuda, DejaVu Sans that is.
    static QFont defaultFont(double pointSize = 20);
};

// The protection applied when the document is saved.
struct PdfEncryption {
    enum class Level {
        Rc4_40Bit, // the old 40-bit key
        Aes128Bit, // 128-bit key, AES
    };
    struct Permissions {
        bool print = true;
        bool modify = true;
        bool copy = true;
        bool annotation = true;
        bool formFill = true;
        bool accessibility = true;
        bool docAssembly = true;
        bool highResPrint = true;
    };

    bool enabled = false;
    Level level = Level::Aes128Bit;
    QString ownerPassword;
    QString userPassword;
    Permissions permissions;
};

class PdfDocument : public QObject {
    Q_OBJECT
public:
    explicit PdfDocument(QObject* parent = nullptr);
    ~PdfDocument() override;

    // Empties the document, then reads the file opened with the password (empty for none). On
    // failure the document stays empty and PdfError says why: missing or unreadable file, empty
    // file, not a PDF, or a password that does not open it.
    void loadFromFile(const QString& fileName, const QString& password = {});
    bool isLoaded() const;
    // The number of pages; 0 when nothing is loaded.
    int pageCount() const;
    // The file last loaded; empty when nothing is loaded.
    QString fileName() const;

    // Stamps the text on the pages of the range: "1-5", "3", "2-" (to the last page), or several
    // of these separated by commas. Numbers past the last page are left out. Throws PdfError on a
    // malformed range or an empty document.
    void insertWatermark(const TextWatermark& watermark, const QString& pageRange);

    // The protection that saveToFile() applies. Kept across loads and resets.
    PdfEncryption& encryption() { return encryption_; }
    const PdfEncryption& encryption() const { return encryption_; }
    void setEncryption(const PdfEncryption& encryption) { encryption_ = encryption; }

    // Writes the document, whole (never incrementally), with the protection above; the file is
    // replaced only once it is completely written. The document itself is left as it was.
    // Without protection enabled the copy is written unencrypted. Throws PdfError or FileError.
    void saveToFile(const QString& fileName) const;

    // Empties the document; emits emptied() when something was loaded.
    void reset();

    // For viewers: the size of a page in points as it is displayed (its own rotation applied);
    // an empty size for a page that does not exist.
    QSizeF pageSize(int page) const;
    // Draws a page at the resolution, turned clockwise by the number of quarter turns; a null
    // image for a page that does not exist or cannot be drawn.
    QImage renderPage(int page, double dpi, int quarterTurns = 0) const;
    // Changes at every load and every change of the content: a key for cached drawings. 0 when
    // empty.
    quint64 renderKey() const;
    // How many pages this object has drawn since it was made.
    int renderCount() const { return renderCount_; }

signals:
    // A document was loaded.
    void loaded();
    // The loaded document was emptied.
    void emptied();
    // The content of the loaded document changed (a watermark), page count and sizes may not.
    void contentChanged();

private:
    struct Data;
    void requireLoaded(const char* operation) const;
    void ensureRenderer() const;

    std::unique_ptr<Data> d_;
    PdfEncryption encryption_;
    mutable int renderCount_ = 0;
};

// The pages that a range text names, in ascending order, limited to 1..pageCount. Throws
// PdfError on a malformed text.
QVector<int> parsePageRange(const QString& range, int pageCount);

} // namespace kelvo
