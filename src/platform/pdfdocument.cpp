#include "platform/pdfdocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <atomic>
#include <cmath>
#include <set>
#include <vector>

namespace kelvo {

namespace {

quint64 nextRenderKey() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// A whole file read into memory: qpdf and poppler both work from the bytes, so the file itself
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

// The bytes of a qpdf document written out as they stand now, unencrypted.
QByteArray writeToMemory(QPDF& pdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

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

QString qpdfMessage(const std::exception& e) {
    return QString::fromStdString(e.what());
}

} // namespace

struct PdfDocument::Data {
    QByteArray bytes; // the file as read; qpdf reads from it for as long as it lives
    std::unique_ptr<QPDF> pdf;
    std::unique_ptr<Poppler::Document> renderer; // null while it has to be made again
    QByteArray rendererPassword;
    QString fileName;
    int pageCount = 0;
    quint64 renderKey = 0;
    // Stamp documents copied into this one: their streams are read when this one is written.
    std::vector<std::pair<QByteArray, std::unique_ptr<QPDF>>> stamps;
};

QFont TextWatermark::defaultFont(double pointSize) {
    QString family = QStringLiteral("DejaVu Sans");
    for (const char* candidate : {"Tahoma", "Loma", "Garuda"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(candidate))) {
            family = QString::fromLatin1(candidate);
            break;
        }
    }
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

PdfDocument::PdfDocument(QObject* parent) : QObject(parent), d_(std::make_unique<Data>()) {}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::isLoaded() const {
    return d_->pdf != nullptr;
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

void PdfDocument::reset() {
    const bool wasLoaded = isLoaded();
    d_ = std::make_unique<Data>();
    if (wasLoaded)
        emit emptied();
}

void PdfDocument::loadFromFile(const QString& fileName, const QString& password) {
    reset();
    auto data = std::make_unique<Data>();
    data->bytes = readWholeFile(fileName);
    if (data->bytes.isEmpty())
        throw PdfError(QStringLiteral("File \"%1\" is empty: not a PDF document").arg(fileName));
    if (!data->bytes.left(1024).contains("%PDF-"))
        throw PdfError(QStringLiteral("File \"%1\" is not a PDF document").arg(fileName));

    const std::string description = fileName.toStdString();
    const std::string qpdfPassword = pdfPassword(password);
    try {
        data->pdf = std::make_unique<QPDF>();
        data->pdf->setSuppressWarnings(true);
        data->pdf->processMemoryFile(description.c_str(), data->bytes.constData(), size_t(data->bytes.size()),
                                     qpdfPassword.c_str());
        data->pageCount = int(data->pdf->getAllPages().size());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            throw PdfError(QStringLiteral("The password does not open \"%1\"").arg(fileName));
        throw PdfError(QStringLiteral("File \"%1\" is not a readable PDF document: %2")
                           .arg(fileName, QString::fromStdString(e.getMessageDetail())));
    } catch (const std::exception& e) {
        throw PdfError(
            QStringLiteral("File \"%1\" is not a readable PDF document: %2").arg(fileName, qpdfMessage(e)));
    }

    data->rendererPassword = QByteArray::fromStdString(qpdfPassword);
    data->renderer =
        Poppler::Document::loadFromData(data->bytes, data->rendererPassword, data->rendererPassword);
    if (!data->renderer)
        throw PdfError(QStringLiteral("File \"%1\" is not a readable PDF document").arg(fileName));
    // A locked document must never be asked for a page: it cannot draw one.
    if (data->renderer->isLocked())
        throw PdfError(QStringLiteral("The password does not open \"%1\"").arg(fileName));
    data->renderer->setRenderHint(Poppler::Document::Antialiasing);
    data->renderer->setRenderHint(Poppler::Document::TextAntialiasing);

    data->fileName = fileName;
    data->renderKey = nextRenderKey();
    d_ = std::move(data);
    emit loaded();
}

void PdfDocument::insertWatermark(const TextWatermark& watermark, const QString& pageRange) {
    requireLoaded("insert a watermark");
    const QVector<int> pages = parsePageRange(pageRange, d_->pageCount);
    if (pages.isEmpty())
        return;

    QByteArray stampBytes = drawStamp(watermark);
    auto stampPdf = std::make_unique<QPDF>();
    try {
        stampPdf->setSuppressWarnings(true);
        stampPdf->processMemoryFile("watermark", stampBytes.constData(), size_t(stampBytes.size()));
        QPDF& pdf = *d_->pdf;
        QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
        std::vector<QPDFPageObjectHelper> stampPages = QPDFPageDocumentHelper(*stampPdf).getAllPages();
        if (stampPages.empty())
            throw PdfError(QStringLiteral("Cannot draw the watermark"));
        QPDFObjectHandle form = pdf.copyForeignObject(stampPages.front().getFormXObjectForPage());

        std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(pdf).getAllPages();
        for (int page : pages) {
            QPDFPageObjectHelper target = all.at(size_t(page - 1));
            QPDFObjectHandle pageObject = target.getObjectHandle();
            // The page's own resources and XObject dictionaries, never ones shared with others.
            QPDFObjectHandle resources = target.getAttribute("/Resources", true);
            if (!resources.isDictionary())
                resources = QPDFObjectHandle::newDictionary();
            else if (resources.isIndirect())
                resources = resources.shallowCopy();
            pageObject.replaceKey("/Resources", resources);
            QPDFObjectHandle xobjects = resources.getKey("/XObject");
            xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);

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
    d_->renderer.reset();
    d_->renderKey = nextRenderKey();
    emit contentChanged();
}

void PdfDocument::saveToFile(const QString& fileName) const {
    requireLoaded("save");
    QByteArray bytes;
    try {
        QPDFWriter writer(*d_->pdf);
        writer.setOutputMemory();
        const PdfEncryption& e = encryption_;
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
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        bytes = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        throw PdfError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, qpdfMessage(e)));
    }

    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, out.errorString()));
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, out.errorString()));
}

void PdfDocument::ensureRenderer() const {
    if (!isLoaded() || d_->renderer)
        return;
    // After a change of content the drawing side is made again from the work copy as it stands.
    try {
        d_->renderer = Poppler::Document::loadFromData(writeToMemory(*d_->pdf));
    } catch (const std::exception&) {
        d_->renderer.reset();
    }
    if (d_->renderer && d_->renderer->isLocked())
        d_->renderer.reset();
    if (d_->renderer) {
        d_->renderer->setRenderHint(Poppler::Document::Antialiasing);
        d_->renderer->setRenderHint(Poppler::Document::TextAntialiasing);
    }
}

QSizeF PdfDocument::pageSize(int page) const {
    if (page < 1 || page > pageCount())
        return {};
    ensureRenderer();
    if (!d_->renderer)
        return {};
    std::unique_ptr<Poppler::Page> p = d_->renderer->page(page - 1);
    return p ? p->pageSizeF() : QSizeF();
}

QImage PdfDocument::renderPage(int page, double dpi, int quarterTurns) const {
    if (page < 1 || page > pageCount() || dpi <= 0)
        return {};
    ensureRenderer();
    if (!d_->renderer)
        return {};
    std::unique_ptr<Poppler::Page> p = d_->renderer->page(page - 1);
    if (!p)
        return {};
    ++renderCount_;
    const auto rotation = static_cast<Poppler::Page::Rotation>(((quarterTurns % 4) + 4) % 4);
    return p->renderToImage(dpi, dpi, -1, -1, -1, -1, rotation);
}

} // namespace kelvo
