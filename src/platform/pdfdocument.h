#pragma once
// The PDF document object that the document road works on and that viewers show.
//
// A document is read from bytes in memory (or a file read whole): qpdf holds the work copy (what
// gets stamped, encrypted and saved) and measures the pages; the program's drawing process draws
// what viewers show, from a copy of the bytes in a memory file handed over to it. Nothing keeps a
// file open, so a loaded file may be overwritten or deleted at once; reset() empties the document.
//
// A document is checked before any library walks it: more objects than any real scan (counted in
// the bytes before qpdf reads them), a page tree deeper than any real scan, more pages than any
// real scan, pages naming more resources and content pieces than any real scan, a page or a
// picture larger than any real scan, and a document without pages are refused with a message
// that says which. Within these bounds loading, stamping and saving take at most a few seconds.
//
// Pages are numbered from 1 throughout. Every failure is thrown as PdfError (or FileError for a
// file that cannot be written) with a message that names the file and the cause.

#include "platform/errors.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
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

// What a document may cost at most; anything beyond is refused when it is loaded.
namespace pdflimits {
inline constexpr int kMaxTreeDepth = 1000;               // levels of the page tree
inline constexpr int kMaxPages = 5000;                   // pages of one document
inline constexpr double kMaxPagePoints = 14400;          // 200 inches, a page side
inline constexpr qint64 kMaxPicturePixels = 200'000'000; // one picture on a page
inline constexpr qint64 kMaxBytes = 256LL * 1024 * 1024; // the stored document itself
inline constexpr qint64 kMaxObjects = 100'000;           // numbered objects of one document
// What qpdf may take to read a document's objects (tried first in the reading check, a process of its own).
inline constexpr qint64 kMaxReadingBytes = 200LL * 1024 * 1024;
inline constexpr int kMaxReadingSeconds = 5;
// Resources, pictures and content pieces that the pages name, each page's counted: stamping
// copies them page by page.
inline constexpr qint64 kMaxPageEntries = 1'000'000;
} // namespace pdflimits

// A new file that takes the place of a final name once it is completely written. It is created at
// once next to that name, only when nothing of its own name exists, never through a link, and
// readable by its owner only; it is removed again unless it has taken the final name's place.
// Creating it first tells whether the folder takes the file at all before anything else is done.
class PdfOutputFile {
public:
    // Throws FileError when the file cannot be created (a folder that cannot be written or is
    // gone) or the final name is a folder.
    explicit PdfOutputFile(const QString& finalName);
    ~PdfOutputFile();
    PdfOutputFile(const PdfOutputFile&) = delete;
    PdfOutputFile& operator=(const PdfOutputFile&) = delete;

    const QString& finalName() const { return finalName_; }
    int descriptor() const { return fd_; }
    // Closes the file and puts it in place of the final name (a link there is replaced, never
    // followed). Throws FileError.
    void replaceFinal();

private:
    QString finalName_;
    QByteArray path_;
    int fd_ = -1;
    bool kept_ = false;
};

// How long drawing one page may take before it is given up.
inline constexpr int kDrawTimeLimitMs = 5000;

// The drawing side of a loaded document: safe to use from any thread, and kept alive by whoever
// holds it, also after its document was emptied. Pages are drawn by the program's drawing process
// (see DrawingProcess), one drawing at a time.
class PdfPageRenderer {
public:
    virtual ~PdfPageRenderer() = default;
    // The size in pixels of the whole page image at the resolution, turned clockwise by the
    // quarter turns; empty for a page that does not exist.
    virtual QSize imageSize(int page, double dpi, int quarterTurns) const = 0;
    // Draws a part of that image (the whole page for a null part). Stops early and returns a
    // null image once *cancel becomes true (cancel may be null) or the time limit passes. A null
    // image too for a page that does not exist or cannot be drawn.
    virtual QImage render(int page, double dpi, int quarterTurns, const std::atomic<bool>* cancel,
                          const QRect& part = QRect(), int timeLimitMs = kDrawTimeLimitMs) const = 0;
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
    // The same from bytes held in memory; the name stands for the document in messages. The
    // bytes are shared, never copied.
    void loadFromData(const QByteArray& bytes, const QString& name, const QString& password = {});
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
    //
    // The copy goes to a new file in the same folder (a PdfOutputFile), which then replaces the
    // old name: a link planted under the name is replaced, never followed.
    void saveToFile(const QString& fileName) const;
    // The same work packed to run later on any thread, into a file created beforehand: it holds
    // what it needs, so the document may be emptied or loaded again meanwhile (but not stamped).
    // Once *abandon becomes true nothing more is written and the file is removed. Returns the
    // error text, empty on success and once abandoned (nothing to report); a failed write (a full
    // disk) never throws, and its file is removed.
    std::function<QString()> saveTask(std::shared_ptr<PdfOutputFile> file,
                                      std::shared_ptr<const std::atomic<bool>> abandon = nullptr) const;

    // Makes this document show what the other one holds now (its stamps included), drawn from
    // memory: this one can then be shown and drawn but not stamped or saved. The other document is
    // left as it is and may be emptied at once. Throws PdfError when the other one is empty or
    // cannot be drawn.
    void showCopyOf(const PdfDocument& other);

    // Empties the document; emits emptied() when something was loaded.
    void reset();

    // For viewers: the size of a page in points as it is displayed (its own rotation applied);
    // an empty size for a page that does not exist.
    QSizeF pageSize(int page) const;
    // Draws a page at the resolution, turned clockwise by the number of quarter turns, waiting
    // for it at most kDrawTimeLimitMs; a null image for a page that does not exist or cannot be
    // drawn.
    QImage renderPage(int page, double dpi, int quarterTurns = 0) const;
    // The drawing side, for drawing off the window's thread; null when nothing can be drawn. For a
    // stamped document, the drawing process is first asked whether it opens the stamped bytes.
    std::shared_ptr<const PdfPageRenderer> renderer() const;
    // Changes at every load and every change of the content: a key for cached drawings. 0 when
    // empty.
    quint64 renderKey() const;
    // How many pages this object and its renderers have drawn since it was made.
    int renderCount() const { return renderCount_->load(); }

signals:
    // A document was loaded.
    void loaded();
    // The loaded document was emptied.
    void emptied();
    // The content of the loaded document changed (a watermark), page count and sizes may not.
    void contentChanged();

private:
    struct Data;
    class Renderer;
    void requireLoaded(const char* operation) const;
    void requireWorkCopy(const char* operation) const;
    void ensureRenderer() const;

    std::shared_ptr<Data> d_;
    PdfEncryption encryption_;
    std::shared_ptr<std::atomic<int>> renderCount_;
};

// The pages that a range text names, in ascending order, limited to 1..pageCount. Throws
// PdfError on a malformed text.
QVector<int> parsePageRange(const QString& range, int pageCount);

} // namespace kelvo
