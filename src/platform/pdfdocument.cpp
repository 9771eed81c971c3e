#include "platform/pdfdocument.h"

#include "drawing/protocol.h"
#include "platform/drawingprocess.h"
#include "platform/readingprobe.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace kelvo {

namespace {

quint64 nextRenderKey() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// A whole file read into memory: qpdf and the drawing both work from the bytes, so the file itself
// is released as soon as it has been read.
QByteArray readWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.exists())
        throw PdfError(QStringLiteral("File \"%1\" not found").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw PdfError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PdfError(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    return bytes;
}

// Streams are copied as they are stored: nothing is decoded and encoded again, so a stream that
// unpacks to gigabytes costs no more than its stored bytes, and writing costs little more than
// copying.
void copyStreamsAsStored(QPDFWriter& writer) {
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
}

// The bytes of a qpdf document written out as they stand now, unencrypted.
QByteArray writeToMemory(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    copyStreamsAsStored(writer);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Writes into an open file through a buffer of its own, so a large copy is never held in memory
// whole and the many small pieces that the writer hands over become few system calls. A failed
// write (a full disk) is recorded, never thrown: an exception cannot pass every frame of qpdf's
// writer, and would end the program. Once failed or abandoned it takes the rest without writing.
class FilePipeline : public Pipeline {
public:
    FilePipeline(int fd, const std::atomic<bool>* abandon)
        : Pipeline("file", nullptr), fd_(fd), abandon_(abandon) {
        buffer_.reserve(kBuffer);
    }
    void write(unsigned char const* data, size_t len) override {
        if (stopped())
            return;
        if (buffer_.size() + len > kBuffer)
            flush();
        if (len >= kBuffer)
            writeAll(reinterpret_cast<const char*>(data), len);
        else
            buffer_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override { flush(); }

    // Why a write failed; empty when none did.
    const std::string& error() const { return error_; }
    bool abandoned() const { return abandoned_; }

private:
    static constexpr size_t kBuffer = 1 << 20;
    bool stopped() {
        if (!abandoned_ && abandon_ && abandon_->load())
            abandoned_ = true;
        return abandoned_ || !error_.empty();
    }
    void flush() {
        if (!stopped())
            writeAll(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void writeAll(const char* data, size_t len) {
        while (len > 0) {
            const ssize_t n = ::write(fd_, data, len);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = n < 0 ? std::strerror(errno) : "nothing written";
                return;
            }
            data += n;
            len -= size_t(n);
        }
    }
    int fd_;
    const std::atomic<bool>* abandon_;
    std::string buffer_;
    std::string error_;
    bool abandoned_ = false;
};

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PdfOutputFile::PdfOutputFile(const QString& finalName) : finalName_(finalName) {
    const QFileInfo info(finalName);
    if (info.isDir() && !info.isSymLink())
        throw FileError(
            QStringLiteral("Cannot create file \"%1\": a folder of that name is in the way").arg(finalName));
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString name =
            info.dir().filePath(QStringLiteral(".%1.%2.%3.tmp")
                                    .arg(info.fileName())
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        path_ = QFile::encodeName(name);
        fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = errno;
        if (fd_ < 0 && error != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw FileError(QStringLiteral("Cannot create file \"%1\": %2").arg(finalName, systemError(error)));
}

PdfOutputFile::~PdfOutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!kept_)
        ::unlink(path_.constData());
}

void PdfOutputFile::replaceFinal() {
    const int fd = fd_;
    fd_ = -1;
    if (fd < 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": it was closed already").arg(finalName_));
    if (::close(fd) != 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(finalName_, systemError(errno)));
    if (::rename(path_.constData(), QFile::encodeName(finalName_).constData()) != 0)
        throw FileError(QStringLiteral("Cannot replace file \"%1\": %2").arg(finalName_, systemError(errno)));
    kept_ = true;
}

namespace {

// PDF passwords of the 40- and 128-bit schemes are bytes in the PDF's own single-byte encoding.
std::string pdfPassword(const QString& password) {
    std::string encoded;
    if (QUtil::utf8_to_pdf_doc(password.toStdString(), encoded))
        return encoded;
    return password.toStdString();
}

// One page of PDF holding the stamp, cut to the stamp's bounds, drawn with Qt's PDF writer (which
// embeds the font). Text is drawn as text, so the stamp stays findable by text extraction.
QByteArray drawStamp(const TextWatermark& watermark) {
    // The writer works at 72 dots per inch, so one unit is one point and a pixel-sized font of N
    // is N points on paper.
    QFont font = watermark.font;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    font.setPixelSize(std::max(1, int(std::lround(points))));
    const QFontMetricsF metrics(font);
    const double width = std::max(1.0, metrics.horizontalAdvance(watermark.text));
    const double height = metrics.ascent() + metrics.descent();
    const double radians = watermark.angle * M_PI / 180.0;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const double strokeWidth = std::max(0.5, points / 40.0);
    const double margin = 2 * strokeWidth + 1;
    const double pageWidth = width * c + height * s + 2 * margin;
    const double pageHeight = width * s + height * c + 2 * margin;

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Kelvo"));
        writer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        if (!painter.isActive())
            throw PdfError(QStringLiteral("Cannot draw the watermark"));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(std::clamp(watermark.opacity, 0.0, 1.0));
        painter.translate(pageWidth / 2, pageHeight / 2);
        painter.rotate(-watermark.angle); // the painter turns clockwise; the stamp rises anticlockwise
        const QPointF baseline(-width / 2, -height / 2 + metrics.ascent());
        painter.setFont(font);
        if (watermark.renderMode != TextWatermark::RenderMode::Stroke) {
            painter.setPen(watermark.fillColor);
            painter.drawText(baseline, watermark.text);
        }
        if (watermark.renderMode != TextWatermark::RenderMode::Fill) {
            QPainterPath outline;
            outline.addText(baseline, font, watermark.text);
            painter.strokePath(outline, QPen(watermark.strokeColor, strokeWidth));
        }
    }
    buffer.close();
    return buffer.data();
}

// The stamp's font, drawn and embedded once per process: a page of PDF with every printable
// ASCII character, drawn by Qt's PDF writer, which embeds a subset of the font with one glyph
// number per character in the order drawn. A stamp whose text uses only these characters is
// then written as a few text operators that name those glyphs, instead of drawing and embedding
// the font again for every opening.
struct StampFont {
    QString fontKey;
    QByteArray pdfBytes;      // the page with the alphabet
    QHash<QChar, int> glyphs; // character -> glyph number in the embedded subset
    std::string fontResource; // the font's name in that page's resources
    double ascent = 0, descent = 0;
};

const StampFont* stampFontFor(const QFont& requested) {
    static std::vector<std::unique_ptr<StampFont>> cache;
    for (const auto& f : cache) {
        if (f->fontKey == requested.key())
            return f->pdfBytes.isEmpty() ? nullptr : f.get();
    }
    auto made = std::make_unique<StampFont>();
    made->fontKey = requested.key();
    QString alphabet;
    for (char16_t c = 32; c < 127; ++c)
        alphabet += QChar(c);
    const QFontMetricsF metrics(requested);
    made->ascent = metrics.ascent();
    made->descent = metrics.descent();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(metrics.horizontalAdvance(alphabet) + 20, 100),
                                                   QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        if (painter.isActive()) {
            painter.setFont(requested);
            painter.drawText(QPointF(10, 50), alphabet);
        }
    }
    buffer.close();
    try {
        // The glyph numbers are checked against the font's own character map: a font that shares
        // a glyph between characters, or numbers them otherwise, is not used this way.
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("stamp font", buffer.data().constData(), size_t(buffer.data().size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        QPDFObjectHandle fonts = pages.at(0).getAttribute("/Resources", false).getKey("/Font");
        if (!fonts.isDictionary() || fonts.getKeys().size() != 1)
            throw std::runtime_error("no single font");
        made->fontResource = *fonts.getKeys().begin();
        QPDFObjectHandle toUnicode = fonts.getKey(made->fontResource).getKey("/ToUnicode");
        if (!toUnicode.isStream())
            throw std::runtime_error("no character map");
        const std::shared_ptr<Buffer> map = toUnicode.getStreamData();
        const QByteArray cmap(reinterpret_cast<const char*>(map->getBuffer()), qsizetype(map->getSize()));
        QHash<int, int> unicodeOf; // glyph -> character
        static const QRegularExpression range(
            QStringLiteral("<([0-9a-fA-F]+)>\\s*<([0-9a-fA-F]+)>\\s*<([0-9a-fA-F]+)>"));
        const QString text = QString::fromLatin1(cmap);
        const int rangesAt = text.indexOf(QLatin1String("beginbfrange"));
        const int rangesEnd = text.indexOf(QLatin1String("endbfrange"));
        if (rangesAt < 0 || rangesEnd < rangesAt)
            throw std::runtime_error("unexpected character map");
        auto it = range.globalMatch(text.mid(rangesAt, rangesEnd - rangesAt));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const int from = m.captured(1).toInt(nullptr, 16), to = m.captured(2).toInt(nullptr, 16);
            const int first = m.captured(3).toInt(nullptr, 16);
            for (int g = from; g <= to && g - from < 256; ++g)
                unicodeOf[g] = first + (g - from);
        }
        for (int i = 0; i < alphabet.size(); ++i) {
            const int glyph = i + 1;
            const int u = unicodeOf.value(glyph, -1);
            // Qt's writer records the blank's glyph under the tab character.
            if (u != alphabet.at(i).unicode() && !(alphabet.at(i) == QLatin1Char(' ') && u == 9))
                throw std::runtime_error("glyph numbers differ");
            made->glyphs.insert(alphabet.at(i), glyph);
        }
        made->pdfBytes = buffer.data();
    } catch (const std::exception&) {
        made->pdfBytes.clear();
    }
    cache.push_back(std::move(made));
    return cache.back()->pdfBytes.isEmpty() ? nullptr : cache.back().get();
}

// Number text for content streams: plain decimals, never an exponent.
QByteArray num(double v) {
    return QByteArray::number(std::abs(v) < 1e-9 ? 0.0 : v, 'f', 4);
}

// The stamp as a form in the target document, from the font embedded once per process; null
// when the text has a character outside that font's alphabet. The parsed font page is handed
// back to be kept alive with the document, whose written copy reads the font from it.
QPDFObjectHandle stampFormFromCachedFont(QPDF& target, const TextWatermark& watermark, QByteArray* keepBytes,
                                         std::unique_ptr<QPDF>* keepPdf) {
    QFont font = watermark.font;
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    font.setPixelSize(std::max(1, int(std::lround(points))));
    const StampFont* cached = stampFontFor(font);
    if (!cached)
        return QPDFObjectHandle::newNull();
    for (const QChar c : watermark.text) {
        if (!cached->glyphs.contains(c))
            return QPDFObjectHandle::newNull();
    }
    const QFontMetricsF metrics(font);
    QVector<double> advances;
    double width = 0;
    for (const QChar c : watermark.text) {
        advances << metrics.horizontalAdvance(c);
        width += advances.back();
    }
    width = std::max(1.0, width);
    const double height = cached->ascent + cached->descent;
    const double radians = watermark.angle * M_PI / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const double strokeWidth = std::max(0.5, points / 40.0);
    const double margin = 2 * strokeWidth + 1;
    const double boxWidth = width * std::abs(c) + height * std::abs(s) + 2 * margin;
    const double boxHeight = width * std::abs(s) + height * std::abs(c) + 2 * margin;

    *keepBytes = cached->pdfBytes;
    auto fontPdf = std::make_unique<QPDF>();
    fontPdf->setSuppressWarnings(true);
    fontPdf->processMemoryFile("stamp font", keepBytes->constData(), size_t(keepBytes->size()));
    QPDFObjectHandle fontDict = QPDFPageDocumentHelper(*fontPdf)
                                    .getAllPages()
                                    .at(0)
                                    .getAttribute("/Resources", false)
                                    .getKey("/Font")
                                    .getKey(cached->fontResource);
    QPDFObjectHandle copiedFont = target.copyForeignObject(fontDict);
    *keepPdf = std::move(fontPdf);

    auto rgb = [](const QColor& colour) {
        return num(colour.redF()) + ' ' + num(colour.greenF()) + ' ' + num(colour.blueF());
    };
    const int renderMode = watermark.renderMode == TextWatermark::RenderMode::Fill     ? 0
                           : watermark.renderMode == TextWatermark::RenderMode::Stroke ? 1
                                                                                       : 2;
    QByteArray content = "q /GS0 gs " + rgb(watermark.fillColor) + " rg " + rgb(watermark.strokeColor) +
                         " RG " + num(strokeWidth) + " w BT /F0 " + num(points) + " Tf " +
                         QByteArray::number(renderMode) + " Tr " + num(c) + ' ' + num(s) + ' ' + num(-s) +
                         ' ' + num(c) + ' ' + num(boxWidth / 2) + ' ' + num(boxHeight / 2) + " Tm " +
                         num(-width / 2) + ' ' + num(height / 2 - cached->ascent) + " Td";
    for (int i = 0; i < watermark.text.size(); ++i) {
        if (i > 0)
            content += ' ' + num(advances.at(i - 1)) + " 0 Td";
        char glyph[8];
        std::snprintf(glyph, sizeof glyph, "%04x", cached->glyphs.value(watermark.text.at(i)));
        content += " <" + QByteArray(glyph) + "> Tj";
    }
    content += " ET Q\n";

    const double opacity = std::clamp(watermark.opacity, 0.0, 1.0);
    QPDFObjectHandle form = QPDFObjectHandle::newStream(&target, content.toStdString());
    QPDFObjectHandle dict = form.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, boxWidth, boxHeight)));
    QPDFObjectHandle state = QPDFObjectHandle::newDictionary();
    state.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    state.replaceKey("/ca", QPDFObjectHandle::newReal(opacity, 4));
    state.replaceKey("/CA", QPDFObjectHandle::newReal(opacity, 4));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F0", copiedFont);
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/GS0", state);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/ExtGState", states);
    dict.replaceKey("/Resources", resources);
    return form;
}

QString qpdfMessage(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// Walks the page tree with a list of its own, never recursing, and refuses a tree that no scan
// has: deeper than any real one, more pages than any real document, a /Pages node met twice (a
// loop), or no pages at all. Returns every node of the tree, /Pages and /Page alike.
std::vector<QPDFObjectHandle> checkedPageTree(QPDF& pdf, const QString& name) {
    QPDFObjectHandle top = pdf.getRoot().getKey("/Pages");
    if (!top.isDictionary())
        throw PdfError(
            QStringLiteral("\"%1\" is not a readable PDF document: it has no page tree").arg(name));
    std::vector<QPDFObjectHandle> nodes;
    std::vector<std::pair<QPDFObjectHandle, int>> pending{{top, 1}};
    std::set<QPDFObjGen> seenBranches;
    int pages = 0;
    auto tooManyPages = [&name] {
        return PdfError(
            QStringLiteral("\"%1\" is not opened: it has more than %2 pages, which no scanned document has")
                .arg(name)
                .arg(pdflimits::kMaxPages));
    };
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > pdflimits::kMaxTreeDepth)
            throw PdfError(QStringLiteral("\"%1\" is not opened: its page tree is more than %2 levels deep, "
                                          "which no scanned document has")
                               .arg(name)
                               .arg(pdflimits::kMaxTreeDepth));
        if (!node.isDictionary())
            continue;
        nodes.push_back(node);
        QPDFObjectHandle kids = node.getKey("/Kids");
        const bool branch =
            kids.isArray() && !(node.getKey("/Type").isName() && node.getKey("/Type").getName() == "/Page");
        if (!branch) {
            if (++pages > pdflimits::kMaxPages)
                throw tooManyPages();
            continue;
        }
        if (node.isIndirect() && !seenBranches.insert(node.getObjGen()).second)
            throw PdfError(
                QStringLiteral("\"%1\" is not a readable PDF document: its page tree loops").arg(name));
        const int n = kids.getArrayNItems();
        if (n > pdflimits::kMaxPages)
            throw tooManyPages();
        for (int i = n - 1; i >= 0; --i)
            pending.emplace_back(kids.getArrayItem(i), depth + 1);
    }
    if (pages == 0)
        throw PdfError(QStringLiteral("\"%1\" has no pages: there is nothing to show").arg(name));
    return nodes;
}

double boxSide(QPDFObjectHandle box, int a, int b) {
    if (!box.isArray() || box.getArrayNItems() != 4)
        return 0;
    QPDFObjectHandle x = box.getArrayItem(a), y = box.getArrayItem(b);
    if (!x.isNumber() || !y.isNumber())
        return 0;
    return std::abs(x.getNumericValue() - y.getNumericValue());
}

// Refuses pages larger than any paper a scanner takes, pictures with more pixels than any scan
// of such a page (drawing them would take minutes), and pages that together name more resources,
// pictures and content pieces than any scan: stamping copies them page by page, so one large
// dictionary shared by thousands of pages would cost minutes and gigabytes. A dictionary shared
// by several pages is read once.
void checkPages(const std::vector<QPDFPageObjectHelper>& pages, const QString& name) {
    std::map<QPDFObjGen, qint64> entriesOf; // shared dictionaries already read
    auto pictureCheck = [&name](QPDFObjectHandle xobjects, int number) {
        for (const std::string& key : xobjects.getKeys()) {
            QPDFObjectHandle x = xobjects.getKey(key);
            if (!x.isStream())
                continue;
            QPDFObjectHandle dict = x.getDict();
            if (!dict.getKey("/Subtype").isNameAndEquals("/Image"))
                continue;
            QPDFObjectHandle width = dict.getKey("/Width"), height = dict.getKey("/Height");
            const double pixels = (width.isNumber() ? width.getNumericValue() : 0) *
                                  (height.isNumber() ? height.getNumericValue() : 0);
            if (pixels > double(pdflimits::kMaxPicturePixels))
                throw PdfError(QStringLiteral("\"%1\" is not opened: a picture on page %2 has %3 million "
                                              "pixels, more than any scanned page")
                                   .arg(name)
                                   .arg(number)
                                   .arg(std::llround(pixels / 1e6)));
        }
    };
    // The entries of a dictionary, its pictures checked when it is the XObject one.
    auto entries = [&](QPDFObjectHandle dict, bool pictures, int number) -> qint64 {
        if (!dict.isDictionary())
            return 0;
        if (dict.isIndirect()) {
            auto known = entriesOf.find(dict.getObjGen());
            if (known != entriesOf.end())
                return known->second;
        }
        if (pictures)
            pictureCheck(dict, number);
        const qint64 n = qint64(dict.getKeys().size());
        if (dict.isIndirect())
            entriesOf.emplace(dict.getObjGen(), n);
        return n;
    };

    qint64 named = 0;
    int number = 0;
    for (QPDFPageObjectHelper page : pages) {
        ++number;
        QPDFObjectHandle box = page.getAttribute("/MediaBox", false);
        QPDFObjectHandle unit = page.getObjectHandle().getKey("/UserUnit");
        const double scale = unit.isNumber() ? std::max(1.0, unit.getNumericValue()) : 1.0;
        const double w = boxSide(box, 0, 2) * scale, h = boxSide(box, 1, 3) * scale;
        if (w > pdflimits::kMaxPagePoints || h > pdflimits::kMaxPagePoints || !std::isfinite(w) ||
            !std::isfinite(h))
            throw PdfError(QStringLiteral("\"%1\" is not opened: page %2 measures %3 x %4 inches, larger "
                                          "than any scanned page")
                               .arg(name)
                               .arg(number)
                               .arg(std::lround(w / 72))
                               .arg(std::lround(h / 72)));
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        named += 1 + (contents.isArray() ? contents.getArrayNItems() : 0);
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (resources.isDictionary()) {
            named += entries(resources, false, number);
            named += entries(resources.getKey("/XObject"), true, number);
        }
        if (named > pdflimits::kMaxPageEntries)
            throw PdfError(QStringLiteral("\"%1\" is not opened: its pages name more than %2 resources and "
                                          "content pieces, which no scanned document does")
                               .arg(name)
                               .arg(pdflimits::kMaxPageEntries));
    }
}

// A box as its four corners, in order; false when it is not four numbers or has no area.
bool readBox(QPDFObjectHandle box, double* x1, double* y1, double* x2, double* y2) {
    if (!box.isArray() || box.getArrayNItems() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = box.getArrayItem(i);
        if (!item.isNumber() || !std::isfinite(item.getNumericValue()))
            return false;
        v[i] = item.getNumericValue();
    }
    *x1 = std::min(v[0], v[2]);
    *x2 = std::max(v[0], v[2]);
    *y1 = std::min(v[1], v[3]);
    *y2 = std::max(v[1], v[3]);
    return *x2 > *x1 && *y2 > *y1;
}

// The size of each page in points as it is displayed: its crop box (within its media box, a US
// Letter sheet when it has none), turned by its own rotation, as the drawing measures it.
QVector<QSizeF> displayedPageSizes(const std::vector<QPDFPageObjectHelper>& pages) {
    QVector<QSizeF> sizes;
    sizes.reserve(qsizetype(pages.size()));
    for (QPDFPageObjectHelper page : pages) {
        double mx1 = 0, my1 = 0, mx2 = 612, my2 = 792;
        if (!readBox(page.getAttribute("/MediaBox", false), &mx1, &my1, &mx2, &my2)) {
            mx1 = my1 = 0;
            mx2 = 612;
            my2 = 792;
        }
        double cx1 = mx1, cy1 = my1, cx2 = mx2, cy2 = my2;
        double a, b, c, d;
        if (readBox(page.getAttribute("/CropBox", false), &a, &b, &c, &d)) {
            a = std::max(a, mx1);
            b = std::max(b, my1);
            c = std::min(c, mx2);
            d = std::min(d, my2);
            if (c > a && d > b) {
                cx1 = a;
                cy1 = b;
                cx2 = c;
                cy2 = d;
            }
        }
        QSizeF size(cx2 - cx1, cy2 - cy1);
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        const long long turn = rotate.isInteger() ? rotate.getIntValue() : 0;
        if (((turn % 360) + 360) % 360 == 90 || ((turn % 360) + 360) % 360 == 270)
            size.transpose();
        sizes.append(size);
    }
    return sizes;
}

// Where the last cross-reference section of a file starts, read from its "startxref" line; -1
// when it cannot be found.
qint64 lastXrefOffset(const QByteArray& bytes) {
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    qsizetype i = at + 9;
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes.at(i))))
        ++i;
    qint64 value = 0;
    bool any = false;
    while (i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes.at(i)))) {
        value = value * 10 + (bytes.at(i) - '0');
        any = true;
        if (value > bytes.size())
            return -1;
        ++i;
    }
    return any ? value : -1;
}

// A cheap reader of the few things the object count needs, over bytes it does not trust.
class ByteScanner {
public:
    explicit ByteScanner(const QByteArray& bytes) : b_(bytes.constData()), n_(bytes.size()) {}
    qsizetype size() const { return n_; }

    static bool isSpace(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }
    static bool isDelimiter(char c) { return isSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

    qsizetype skipSpace(qsizetype at) const {
        while (at < n_ && isSpace(b_[at]))
            ++at;
        return at;
    }
    bool startsWith(qsizetype at, const char* word) const {
        const size_t len = std::strlen(word);
        return at >= 0 && at + qsizetype(len) <= n_ && std::memcmp(b_ + at, word, len) == 0;
    }
    // A non-negative integer at the position (after blanks), capped far above any real count;
    // -1 when there is none. The position moves past it.
    qint64 number(qsizetype* at) const {
        qsizetype i = skipSpace(*at);
        qint64 value = 0;
        const qsizetype start = i;
        while (i < n_ && b_[i] >= '0' && b_[i] <= '9') {
            value = std::min<qint64>(value * 10 + (b_[i] - '0'), qint64(1) << 40);
            ++i;
        }
        if (i == start)
            return -1;
        *at = i;
        return value;
    }
    // Looks for the word's first byte with memchr, which scans far faster than a general search
    // over the pictures that fill most of a scan.
    qsizetype find(const char* word, qsizetype from = 0, qsizetype to = -1) const {
        const qsizetype end = to < 0 ? n_ : std::min(to, n_);
        const qsizetype len = qsizetype(std::strlen(word));
        for (qsizetype at = std::max<qsizetype>(from, 0); at + len <= end;) {
            const void* hit = std::memchr(b_ + at, word[0], size_t(end - len + 1 - at));
            if (!hit)
                return -1;
            at = static_cast<const char*>(hit) - b_;
            if (std::memcmp(b_ + at + 1, word + 1, size_t(len - 1)) == 0)
                return at;
            ++at;
        }
        return -1;
    }
    // The integer after a key ("/Size") within [from, to), the key followed by a delimiter; -1
    // when absent.
    qint64 keyNumber(const char* key, qsizetype from, qsizetype to) const {
        const size_t len = std::strlen(key);
        for (qsizetype at = find(key, from, to); at >= 0; at = find(key, at + 1, to)) {
            qsizetype after = at + qsizetype(len);
            if (after < n_ && !isDelimiter(b_[after]))
                continue;
            return number(&after);
        }
        return -1;
    }
    const char* data() const { return b_; }

private:
    const char* b_;
    qsizetype n_;
};

// How many objects a reader may find in the file, counted in its bytes before any library reads
// them: the entries its cross-reference sections declare (tables and streams, along their chain
// of earlier sections); for a file without cross-references that can be followed, which a
// reader searches whole for its objects, the objects written out in it together with those its
// object streams say they hold. What this quick count cannot see, the limited reading below
// catches. lastXref is where the file's last cross-reference section starts (lastXrefOffset()).
qint64 objectCountBound(const QByteArray& bytes, qint64 lastXref) {
    const ByteScanner s(bytes);
    const char* b = s.data();

    qint64 declared = 0;
    int sections = 0;
    std::vector<qint64> pending{lastXref};
    std::set<qint64> seen;
    while (!pending.empty() && seen.size() < 1000) {
        const qint64 offset = pending.back();
        pending.pop_back();
        if (offset < 0 || offset >= s.size() || !seen.insert(offset).second)
            continue;
        qsizetype at = s.skipSpace(qsizetype(offset));
        qsizetype dictFrom = 0, dictTo = 0;
        if (s.startsWith(at, "xref")) {
            // A table: lines of two numbers start its subsections, "trailer" ends it.
            const qsizetype trailer = s.find("trailer", at);
            const qsizetype end = trailer < 0 ? s.size() : trailer;
            at += 4;
            while (at < end) {
                const qsizetype lineEnd = [&] {
                    qsizetype i = s.skipSpace(at);
                    while (i < end && b[i] != '\n' && b[i] != '\r')
                        ++i;
                    return i;
                }();
                qsizetype i = at;
                const qint64 first = s.number(&i), count = s.number(&i);
                if (first >= 0 && count >= 0 && s.skipSpace(i) >= lineEnd) {
                    declared += count;
                    ++sections;
                }
                at = lineEnd + 1;
            }
            if (trailer < 0)
                continue;
            dictFrom = trailer;
            const qsizetype next = s.find("startxref", trailer);
            dictTo = next < 0 ? s.size() : next;
            const qint64 stream = s.keyNumber("/XRefStm", dictFrom, dictTo);
            if (stream >= 0)
                pending.push_back(stream);
        } else {
            // A cross-reference stream: "N G obj << /Type /XRef /Size n /Index [...] ... >> stream".
            qsizetype i = at;
            if (s.number(&i) < 0 || s.number(&i) < 0 || !s.startsWith(s.skipSpace(i), "obj"))
                continue;
            dictFrom = i;
            const qsizetype end = s.find("stream", i);
            dictTo = end < 0 ? s.size() : end;
            qint64 entries = std::max<qint64>(0, s.keyNumber("/Size", dictFrom, dictTo));
            const qsizetype index = s.find("/Index", dictFrom, dictTo);
            if (index >= 0) {
                qsizetype j = s.skipSpace(index + 6);
                if (j < dictTo && b[j] == '[') {
                    ++j;
                    entries = 0;
                    for (;;) {
                        const qint64 first = s.number(&j), count = s.number(&j);
                        if (first < 0 || count < 0)
                            break;
                        entries += count;
                    }
                }
            }
            declared += entries;
            ++sections;
        }
        const qint64 previous = s.keyNumber("/Prev", dictFrom, dictTo);
        if (previous >= 0)
            pending.push_back(previous);
    }
    if (sections > 0)
        return declared;

    // No cross-references to follow: a reader searches the whole file for its objects.
    qint64 written = 0;
    for (qsizetype at = s.find("obj", 1); at >= 0; at = s.find("obj", at + 3)) {
        if (ByteScanner::isSpace(b[at - 1]) && (at + 3 >= s.size() || ByteScanner::isDelimiter(b[at + 3])))
            ++written;
    }
    // Each object stream's dictionary, from its "obj" to its "stream", says how many it holds.
    for (qsizetype at = s.find("/ObjStm"); at >= 0; at = s.find("/ObjStm", at + 7)) {
        const qsizetype end = s.find("stream", at);
        qsizetype start = at;
        while (start > 0 && at - start < 4096 && !s.startsWith(start, "obj"))
            --start;
        written += std::max<qint64>(0, s.keyNumber("/N", start, end < 0 ? s.size() : end));
    }

    return written;
}

// An update section appended to the stored file: the changed objects (every page-tree node) and
// the new ones (the stamp and its placements), a cross-reference table for them and a trailer
// that points back to the file's own. Drawing the stored bytes with this section after them
// shows the stamped document without writing the whole document out again.
QByteArray updateSection(QPDF& pdf, const QByteArray& original, qint64 previousXref, int firstNewObject,
                         const std::vector<QPDFObjectHandle>& changed) {
    std::set<QPDFObjGen> ids;
    for (const QPDFObjectHandle& h : changed) {
        if (h.isIndirect())
            ids.insert(h.getObjGen());
    }
    const int highest = int(pdf.getObjectCount());
    for (int id = firstNewObject; id <= highest; ++id)
        ids.insert(QPDFObjGen(id, 0));

    QByteArray out("\n");
    std::map<QPDFObjGen, qint64> offsets;
    for (const QPDFObjGen& og : ids) {
        QPDFObjectHandle h = pdf.getObject(og);
        if (h.isNull() || h.isReserved())
            continue;
        offsets[og] = original.size() + out.size();
        out += QByteArray::number(og.getObj()) + ' ' + QByteArray::number(og.getGen()) + " obj\n";
        if (h.isStream()) {
            std::shared_ptr<Buffer> raw = h.getRawStreamData();
            QPDFObjectHandle dict = h.getDict().shallowCopy();
            dict.replaceKey("/Length", QPDFObjectHandle::newInteger(qint64(raw->getSize())));
            out += QByteArray::fromStdString(dict.unparse());
            out += "\nstream\n";
            out += QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
            out += "\nendstream";
        } else {
            out += QByteArray::fromStdString(h.unparseResolved());
        }
        out += "\nendobj\n";
    }
    const qint64 xrefAt = original.size() + out.size();
    out += "xref\n";
    for (auto it = offsets.begin(); it != offsets.end();) {
        auto end = it;
        int count = 0;
        while (end != offsets.end() && end->first.getObj() == it->first.getObj() + count) {
            ++end;
            ++count;
        }
        out += QByteArray::number(it->first.getObj()) + ' ' + QByteArray::number(count) + '\n';
        for (; it != end; ++it) {
            char line[32];
            std::snprintf(line, sizeof line, "%010lld %05d n \n", static_cast<long long>(it->second),
                          it->first.getGen());
            out += line;
        }
    }
    QPDFObjectHandle trailer = QPDFObjectHandle::newDictionary();
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(std::max<qint64>(highest + 1, 1)));
    trailer.replaceKey("/Root", pdf.getTrailer().getKey("/Root"));
    for (const char* key : {"/Info", "/ID"}) {
        if (pdf.getTrailer().hasKey(key))
            trailer.replaceKey(key, pdf.getTrailer().getKey(key));
    }
    trailer.replaceKey("/Prev", QPDFObjectHandle::newInteger(previousXref));
    out += "trailer\n" + QByteArray::fromStdString(trailer.unparse()) + "\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

// The resolution a whole page was last drawn at, in hundredths of dots per inch.
std::atomic<int> lastWholePageDpiHundredths{0};

} // namespace

// A document as the drawing process draws it: the bytes it reads and the page sizes the program
// measured itself, so nothing here needs poppler.
class PdfDocument::Renderer : public PdfPageRenderer {
public:
    Renderer(std::shared_ptr<DrawingBytes> head, QByteArray tail, QByteArray password, QVector<QSizeF> sizes,
             std::shared_ptr<std::atomic<int>> counter)
        : source_(std::make_shared<DrawingSource>(std::move(head), std::move(tail), std::move(password))),
          sizes_(std::move(sizes)), counter_(std::move(counter)) {}

    // Whether the drawing process opens the bytes and finds the pages this document has. The
    // first page is then drawn ahead, whole, at the resolution a whole page was last drawn at: it
    // is ready, or under way, when a viewer asks for it.
    bool opensWithPages() const {
        DrawingProcess::Ahead ahead;
        ahead.dpi = lastWholePageDpiHundredths.load() / 100.0;
        ahead.part = QRect(QPoint(), imageSize(1, ahead.dpi, 0));
        const bool drawAhead = ahead.dpi > 0 && drawing::drawnWhole(ahead.part.width(), ahead.part.height());
        const DrawingProcess::Loaded loaded =
            DrawingProcess::instance().load(*source_, kDrawTimeLimitMs, drawAhead ? &ahead : nullptr);
        return loaded.outcome == DrawingProcess::Outcome::Drawn && loaded.pageCount == sizes_.size();
    }

    QSize imageSize(int page, double dpi, int quarterTurns) const override {
        if (page < 1 || page > sizes_.size() || dpi <= 0)
            return {};
        QSizeF points = sizes_.at(page - 1);
        if (quarterTurns % 2)
            points.transpose();
        return QSize(std::max(1, int(std::lround(points.width() * dpi / 72))),
                     std::max(1, int(std::lround(points.height() * dpi / 72))));
    }

    QImage render(int page, double dpi, int quarterTurns, const std::atomic<bool>* cancel, const QRect& part,
                  int timeLimitMs) const override {
        const QSize whole = imageSize(page, dpi, quarterTurns);
        if (whole.isEmpty())
            return {};
        const QRect wanted = part.isNull() ? QRect(QPoint(), whole) : part & QRect(QPoint(), whole);
        if (part.isNull())
            lastWholePageDpiHundredths = int(std::lround(dpi * 100));
        if (wanted.isEmpty())
            return {};
        ++*counter_;
        QImage image;
        DrawingProcess::instance().draw(*source_, page, dpi, ((quarterTurns % 4) + 4) % 4, wanted, cancel,
                                        timeLimitMs, &image);
        return image;
    }

private:
    std::shared_ptr<DrawingSource> source_;
    QVector<QSizeF> sizes_;
    std::shared_ptr<std::atomic<int>> counter_;
};

struct PdfDocument::Data {
    QByteArray bytes;                   // the file as read; qpdf reads from it for as long as it lives
    std::unique_ptr<QPDF> pdf;          // null for a document that only shows another's copy
    std::shared_ptr<Renderer> renderer; // null while it has to be made again
    QVector<QSizeF> pageSizes;          // points, as displayed
    std::shared_ptr<DrawingBytes> drawingBytes; // the bytes as the drawing process gets them
    QByteArray password;
    QString fileName;
    int pageCount = 0;
    quint64 renderKey = 0;
    int firstNewObject = 0; // objects from this number on were added after the load
    qint64 lastXref = -1;   // where the stored file's own cross-reference section starts
    bool stamped = false;
    // Stamp documents copied into this one: their streams are read when this one is written.
    std::vector<std::pair<QByteArray, std::unique_ptr<QPDF>>> stamps;
};

QFont TextWatermark::defaultFont(double pointSize) {
    // The installed fonts are looked up once per process.
    static const QString family = [] {
        for (const char* candidate : {"Tahoma", "Loma", "Garuda"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QStringLiteral("DejaVu Sans");
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

QVector<int> parsePageRange(const QString& range, int pageCount) {
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d+)\\s*(?:(-)\\s*(\\d*)\\s*)?$"));
    std::set<int> pages;
    const QStringList parts = range.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            throw PdfError(QStringLiteral("Invalid page range \"%1\"").arg(range));
        bool ok = false;
        const int from = m.captured(1).toInt(&ok);
        if (!ok || from < 1)
            throw PdfError(QStringLiteral("Invalid page range \"%1\"").arg(range));
        int to = from;
        if (!m.captured(2).isEmpty()) {
            to = m.captured(3).isEmpty() ? pageCount : m.captured(3).toInt(&ok);
            if (!ok)
                throw PdfError(QStringLiteral("Invalid page range \"%1\"").arg(range));
        }
        for (int page = from; page <= std::min(to, pageCount); ++page)
            pages.insert(page);
    }
    return QVector<int>(pages.begin(), pages.end());
}

PdfDocument::PdfDocument(QObject* parent)
    : QObject(parent), d_(std::make_shared<Data>()), renderCount_(std::make_shared<std::atomic<int>>(0)) {}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::isLoaded() const {
    return d_->pdf != nullptr || d_->renderer != nullptr;
}

int PdfDocument::pageCount() const {
    return d_->pageCount;
}

QString PdfDocument::fileName() const {
    return d_->fileName;
}

quint64 PdfDocument::renderKey() const {
    return d_->renderKey;
}

void PdfDocument::requireLoaded(const char* operation) const {
    if (!isLoaded())
        throw PdfError(QStringLiteral("Cannot %1: no document is loaded").arg(QLatin1String(operation)));
}

void PdfDocument::requireWorkCopy(const char* operation) const {
    requireLoaded(operation);
    if (!d_->pdf)
        throw PdfError(
            QStringLiteral("Cannot %1: the document only shows a copy").arg(QLatin1String(operation)));
}

void PdfDocument::reset() {
    const bool wasLoaded = isLoaded();
    d_ = std::make_shared<Data>();
    if (wasLoaded)
        emit emptied();
}

void PdfDocument::loadFromFile(const QString& fileName, const QString& password) {
    reset();
    loadFromData(readWholeFile(fileName), fileName, password);
}

void PdfDocument::loadFromData(const QByteArray& bytes, const QString& name, const QString& password) {
    reset();
    auto data = std::make_shared<Data>();
    data->bytes = bytes;
    if (data->bytes.isEmpty())
        throw PdfError(QStringLiteral("File \"%1\" is empty: not a PDF document").arg(name));
    if (data->bytes.size() > pdflimits::kMaxBytes)
        throw PdfError(QStringLiteral("\"%1\" is not opened: it holds %2 MB, more than the %3 MB of any "
                                      "scanned document")
                           .arg(name)
                           .arg(data->bytes.size() / (1024 * 1024))
                           .arg(pdflimits::kMaxBytes / (1024 * 1024)));
    if (!data->bytes.left(1024).contains("%PDF-"))
        throw PdfError(QStringLiteral("File \"%1\" is not a PDF document").arg(name));
    // The drawing process's copy is made while the document is read and checked.
    data->drawingBytes = DrawingBytes::prepare(data->bytes);

    // Counted before qpdf reads the file: it keeps every object it finds in memory, scanning the
    // whole file for them when the cross-references are broken.
    const qint64 lastXref = lastXrefOffset(data->bytes);
    if (objectCountBound(data->bytes, lastXref) > pdflimits::kMaxObjects)
        throw PdfError(QStringLiteral("\"%1\" is not opened: it holds more than %2 objects, which no "
                                      "scanned document has")
                           .arg(name)
                           .arg(pdflimits::kMaxObjects));

    const std::string description = name.toStdString();
    const std::string qpdfPassword = pdfPassword(password);
    // qpdf keeps in memory every object it reads, and reads them all before a document can be
    // stamped: it unpacks object streams and searches the whole file when its cross-references
    // are broken. A file of a few hundred KB can unpack to gigabytes there, and no count made
    // beforehand in the bytes sees all that qpdf sees (names can be spelled in escapes, offsets
    // can point anywhere). So qpdf reads the bytes first in the reading check, a process of its
    // own that may take only so much memory and time; the document is read here only when it was
    // read there within them.
    switch (probeReading(*data->drawingBytes, qpdfPassword, pdflimits::kMaxReadingBytes,
                         pdflimits::kMaxReadingSeconds)) {
    case ProbeResult::Fine:
        break;
    case ProbeResult::TooLarge:
        throw PdfError(
            QStringLiteral("\"%1\" is not opened: reading it takes more than %2 MB of memory, which "
                           "no scanned document needs")
                .arg(name)
                .arg(pdflimits::kMaxReadingBytes / (1024 * 1024)));
    case ProbeResult::TooSlow:
        throw PdfError(QStringLiteral("\"%1\" is not opened: reading it takes more than %2 seconds, which no "
                                      "scanned document needs")
                           .arg(name)
                           .arg(pdflimits::kMaxReadingSeconds));
    case ProbeResult::Crashed:
        throw PdfError(QStringLiteral("File \"%1\" is not a readable PDF document").arg(name));
    }
    try {
        data->pdf = std::make_unique<QPDF>();
        data->pdf->setSuppressWarnings(true);
        data->pdf->processMemoryFile(description.c_str(), data->bytes.constData(), size_t(data->bytes.size()),
                                     qpdfPassword.c_str());
        // The tree is checked before qpdf lists the pages: its listing recurses once per level.
        checkedPageTree(*data->pdf, name);
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*data->pdf).getAllPages();
        checkPages(pages, name);
        data->pageCount = int(pages.size());
        data->pageSizes = displayedPageSizes(pages);
        data->firstNewObject = int(data->pdf->getObjectCount()) + 1;
    } catch (const PdfError&) {
        throw;
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            throw PdfError(QStringLiteral("The password does not open \"%1\"").arg(name));
        throw PdfError(QStringLiteral("File \"%1\" is not a readable PDF document: %2")
                           .arg(name, QString::fromStdString(e.getMessageDetail())));
    } catch (const std::exception& e) {
        throw PdfError(
            QStringLiteral("File \"%1\" is not a readable PDF document: %2").arg(name, qpdfMessage(e)));
    }
    if (data->pageCount == 0)
        throw PdfError(QStringLiteral("\"%1\" has no pages: there is nothing to show").arg(name));

    data->password = QByteArray::fromStdString(qpdfPassword);
    data->lastXref = data->pdf->isEncrypted() ? -1 : lastXref;
    data->fileName = name;
    data->renderKey = nextRenderKey();
    d_ = std::move(data);
    emit loaded();
}

void PdfDocument::insertWatermark(const TextWatermark& watermark, const QString& pageRange) {
    requireWorkCopy("insert a watermark");
    const QVector<int> pages = parsePageRange(pageRange, d_->pageCount);
    if (pages.isEmpty())
        return;

    QByteArray stampBytes;
    std::unique_ptr<QPDF> stampPdf;
    try {
        QPDF& pdf = *d_->pdf;
        QPDFObjectHandle form = stampFormFromCachedFont(pdf, watermark, &stampBytes, &stampPdf);
        if (form.isNull()) {
            // A text beyond the cached alphabet: the stamp is drawn with its own font.
            stampBytes = drawStamp(watermark);
            stampPdf = std::make_unique<QPDF>();
            stampPdf->setSuppressWarnings(true);
            stampPdf->processMemoryFile("watermark", stampBytes.constData(), size_t(stampBytes.size()));
            std::vector<QPDFPageObjectHelper> stampPages = QPDFPageDocumentHelper(*stampPdf).getAllPages();
            if (stampPages.empty())
                throw PdfError(QStringLiteral("Cannot draw the watermark"));
            form = pdf.copyForeignObject(stampPages.front().getFormXObjectForPage());
        }

        std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
        for (int page : pages) {
            QPDFPageObjectHelper target = all.at(size_t(page - 1));
            QPDFObjectHandle pageObject = target.getObjectHandle();
            // The page's own resources and XObject dictionaries, never ones shared with others
            // or inherited from the tree above it.
            QPDFObjectHandle resources = target.getAttribute("/Resources", false);
            resources =
                resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
            pageObject.replaceKey("/Resources", resources);
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            // Boxes and turn as the page inherits them, so the stamp sits where the page is seen.
            for (const char* key : {"/MediaBox", "/CropBox", "/Rotate"}) {
                if (!pageObject.hasKey(key)) {
                    QPDFObjectHandle inherited = target.getAttribute(key, false);
                    if (!inherited.isNull())
                        pageObject.replaceKey(key,
                                              inherited.isIndirect() ? inherited : inherited.shallowCopy());
                }
            }

            int suffix = 0;
            const std::string name = resources.getUniqueResourceName("/Fx", suffix);
            const std::string placement = target.placeFormXObject(
                form, name, target.getTrimBox().getArrayAsRectangle(), true, true, false);
            if (placement.empty())
                continue;
            xobjects.replaceKey(name, form);
            if (watermark.overlay) {
                // The page's own drawing state is closed off so the stamp starts from the page's
                // plain coordinates.
                target.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n"), true);
                target.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n" + placement + "\n"), false);
            } else {
                target.addPageContents(QPDFObjectHandle::newStream(&pdf, placement + "\n"), true);
            }
        }
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfError(
            QStringLiteral("Cannot insert the watermark into \"%1\": %2").arg(d_->fileName, qpdfMessage(e)));
    }
    d_->stamps.emplace_back(std::move(stampBytes), std::move(stampPdf));
    d_->stamped = true;
    d_->renderer.reset();
    d_->renderKey = nextRenderKey();
    emit contentChanged();
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void clearUpperVectorHalves() {
    _mm256_zeroupper();
}
#endif

// Code run before on the thread, or on the thread that started it, can leave the upper halves of
// the wide vector registers in use. The AES instructions that encrypt the copy then pay a
// transition penalty at each of their 16-byte steps, which made the write of a protected copy
// on a worker 2.5 to 4 times as slow as the same write elsewhere. Clearing them first costs
// nothing.
void prepareVectorUnit() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx"))
        clearUpperVectorHalves();
#endif
}

// Writes a qpdf document with the protection into the new file, which then replaces its final
// name; once abandoned, the file is left to be removed. Throws FileError when the file cannot be
// written.
void writeProtected(QPDF& pdf, const PdfEncryption& e, PdfOutputFile& file,
                    const std::atomic<bool>* abandon = nullptr) {
    prepareVectorUnit();
    const QString& fileName = file.finalName();
    FilePipeline out(file.descriptor(), abandon);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&out);
        copyStreamsAsStored(writer);
        if (e.enabled) {
            const std::string user = pdfPassword(e.userPassword);
            const std::string owner = pdfPassword(e.ownerPassword);
            const PdfEncryption::Permissions& p = e.permissions;
            if (e.level == PdfEncryption::Level::Aes128Bit) {
                const qpdf_r3_print_e print = p.highResPrint ? qpdf_r3p_full
                                              : p.print      ? qpdf_r3p_low
                                                             : qpdf_r3p_none;
                writer.setR4EncryptionParametersInsecure(user.c_str(), owner.c_str(), p.accessibility, p.copy,
                                                         p.docAssembly, p.annotation, p.formFill, p.modify,
                                                         print, true, true);
            } else {
                writer.setR2EncryptionParametersInsecure(
                    user.c_str(), owner.c_str(), p.print || p.highResPrint, p.modify, p.copy, p.annotation);
            }
        } else {
            writer.setPreserveEncryption(false);
        }
        writer.write();
        out.finish(); // whatever is still in its buffer
    } catch (const std::exception& ex) {
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, qpdfMessage(ex)));
    }
    if (out.abandoned())
        return;
    if (!out.error().empty())
        throw FileError(QStringLiteral("Cannot write \"%1\": %2")
                            .arg(fileName, QString::fromLocal8Bit(out.error().c_str())));
    file.replaceFinal();
}

} // namespace

void PdfDocument::saveToFile(const QString& fileName) const {
    requireWorkCopy("save");
    PdfOutputFile file(fileName);
    writeProtected(*d_->pdf, encryption_, file);
}

std::function<QString()> PdfDocument::saveTask(std::shared_ptr<PdfOutputFile> file,
                                               std::shared_ptr<const std::atomic<bool>> abandon) const {
    requireWorkCopy("save");
    std::shared_ptr<Data> data = d_;
    const PdfEncryption protection = encryption_;
    return [data, protection, file = std::move(file), abandon = std::move(abandon)]() mutable -> QString {
        QString outcome;
        try {
            writeProtected(*data->pdf, protection, *file, abandon.get());
        } catch (const std::exception& e) {
            outcome = QString::fromUtf8(e.what());
        }
        file.reset(); // an incomplete file goes at once
        return outcome;
    };
}

void PdfDocument::showCopyOf(const PdfDocument& other) {
    other.requireLoaded("show a copy");
    other.ensureRenderer();
    if (!other.d_->renderer)
        throw PdfError(QStringLiteral("\"%1\" cannot be drawn").arg(other.d_->fileName));
    reset();
    auto data = std::make_shared<Data>();
    data->renderer = other.d_->renderer;
    data->fileName = other.d_->fileName;
    data->pageCount = other.d_->pageCount;
    data->pageSizes = other.d_->pageSizes;
    data->renderKey = nextRenderKey();
    d_ = std::move(data);
    emit loaded();
}

void PdfDocument::ensureRenderer() const {
    if (!isLoaded() || d_->renderer || !d_->pdf)
        return;
    Data& d = *d_;
    // A renderer of the stamped document, kept only when the drawing process opens it.
    auto opened = [&](std::shared_ptr<DrawingBytes> head, QByteArray tail,
                      QByteArray password) -> std::shared_ptr<Renderer> {
        auto made = std::make_shared<Renderer>(std::move(head), std::move(tail), std::move(password),
                                               d.pageSizes, renderCount_);
        return made->opensWithPages() ? made : nullptr;
    };
    std::shared_ptr<Renderer> renderer;
    try {
        if (!d.stamped) {
            renderer = std::make_shared<Renderer>(d.drawingBytes, QByteArray(), d.password, d.pageSizes,
                                                  renderCount_);
        } else {
            if (d.lastXref >= 0) {
                // The stored bytes with the stamp's update section after them.
                const std::vector<QPDFObjectHandle> nodes = checkedPageTree(*d.pdf, d.fileName);
                renderer =
                    opened(d.drawingBytes,
                           updateSection(*d.pdf, d.bytes, d.lastXref, d.firstNewObject, nodes), d.password);
            }
            if (!renderer) {
                // A file whose own cross-references cannot be followed: drawn from a whole new copy.
                renderer = opened(DrawingBytes::prepare(writeToMemory(*d.pdf)), QByteArray(), QByteArray());
            }
        }
    } catch (const std::exception&) {
        renderer.reset();
    }
    d.renderer = std::move(renderer);
}

std::shared_ptr<const PdfPageRenderer> PdfDocument::renderer() const {
    ensureRenderer();
    return d_->renderer;
}

QSizeF PdfDocument::pageSize(int page) const {
    if (page < 1 || page > pageCount())
        return {};
    return page <= d_->pageSizes.size() ? d_->pageSizes.at(page - 1) : QSizeF();
}

QImage PdfDocument::renderPage(int page, double dpi, int quarterTurns) const {
    if (page < 1 || page > pageCount() || dpi <= 0)
        return {};
    ensureRenderer();
    if (!d_->renderer)
        return {};
    return d_->renderer->render(page, dpi, quarterTurns, nullptr, QRect(), kDrawTimeLimitMs);
}

} // namespace kelvo
