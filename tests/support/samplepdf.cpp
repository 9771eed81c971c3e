/*
 * Builds PDF files for tests, as bytes or on disk. writeSamplePdf paints labelled pages with Qt's
 * PDF writer into memory, reopens the result with qpdf to set each page's /Rotate, and writes the
 * file. pdfOfObjects assembles a minimal PDF by hand from object bodies and a classic
 * cross-reference table, and streamObject wraps data as a stream body. hostilePdf and bluePagePdf
 * use these two to build malformed, huge or slow-to-draw documents. runTool runs an outside
 * program and collects its exit code and standard output.
 */
#include "support/samplepdf.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace kelvo::test {

// The inner block keeps the writer and painter scoped, so painting is ended and the writer gone
// before the buffer's bytes are read.
void writeSamplePdf(const QString& fileName, const QVector<SamplePage>& pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one device pixel is one PDF point, so fullRectPixels(72) gives the
        // page size in points, e.g. 595×842 for A4.
        writer.setResolution(72);
        QPainter painter;
        for (int i = 0; i < pages.size(); ++i) {
            const SamplePage& page = pages.at(i);
            // The layout has to be set before begin() or newPage(), because it applies to the page
            // those calls open; set afterwards, the page would take the previous page's size.
            writer.setPageLayout(QPageLayout(page.size, page.orientation, QMarginsF(0, 0, 0, 0)));
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            const QRect area(QPoint(0, 0), writer.pageLayout().fullRectPixels(72).size());
            // The picture is stretched over the whole page, so a 200×280 grey image fills any page
            // size.
            if (page.coverWithPicture) {
                QImage picture(200, 280, QImage::Format_RGB32);
                picture.fill(QColor(200, 200, 200));
                QPainter p(&picture);
                p.setPen(Qt::black);
                p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("SCAN"));
                p.end();
                painter.drawImage(area, picture);
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(40);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // The label sits 20 pixels in from the top left corner and numbers pages from 1.
            painter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("Page %1").arg(i + 1));
        }
        painter.end();
    }
    const QByteArray bytes = buffer.data();

    QPDF pdf;
    // qpdf parses the in-memory bytes; the name "sample" only labels them in its messages.
    pdf.processMemoryFile("sample", bytes.constData(), size_t(bytes.size()));
    // qpdf's pages are matched to the requested pages by index; at() throws std::out_of_range if
    // qpdf finds fewer pages.
    const std::vector<QPDFObjectHandle>& all = pdf.getAllPages();
    for (int i = 0; i < pages.size(); ++i) {
        // Only nonzero rotations are written; the temporary handle refers to the page object
        // inside pdf, so replaceKey changes the page that is written out.
        if (pages.at(i).rotate != 0)
            QPDFObjectHandle(all.at(size_t(i)))
                .replaceKey("/Rotate", QPDFObjectHandle::newInteger(pages.at(i).rotate));
    }
    QPDFWriter out(pdf);
    out.setOutputMemory();
    out.write();
    std::shared_ptr<Buffer> written = out.getBufferSharedPointer();
    // Throws std::runtime_error if the file cannot be opened, after the PDF was already built in
    // memory.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write sample PDF " + fileName.toStdString());
    file.write(reinterpret_cast<const char*>(written->getBuffer()), qint64(written->getSize()));
}

// Writes count pages, each built by SamplePage's default constructor.
void writeSamplePdf(const QString& fileName, int count) {
    writeSamplePdf(fileName, QVector<SamplePage>(count));
}

// Five pages: default, A5 landscape, Letter with /Rotate 90, default covered by a picture, and A3.
QVector<SamplePage> mixedSamplePages() {
    QVector<SamplePage> pages(5);
    pages[1].size = QPageSize(QPageSize::A5);
    pages[1].orientation = QPageLayout::Landscape;
    pages[2].size = QPageSize(QPageSize::Letter);
    pages[2].rotate = 90;
    pages[3].coverWithPicture = true;
    pages[4].size = QPageSize(QPageSize::A3);
    return pages;
}

ToolResult runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    // Waits at most 60 seconds; on timeout or a failed start, the default ToolResult is returned
    // unchanged.
    if (!process.waitForFinished(60000))
        return result;
    // A crash reports -1 instead of an exit code; standard error is not collected.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

// Objects are numbered 1, 2, … in order, so objects[0] must be the catalogue, since the trailer's
// /Root is 1 0 R. Offsets count bytes from the start of the file; entry 0 is the free-list head,
// so two objects give "xref\n0 3" and three 20-byte rows.
QByteArray pdfOfObjects(const QVector<QByteArray>& objects) {
    QByteArray out("%PDF-1.4\n");
    QVector<qint64> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qint64 xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// /Length counts only data; the newline before endstream is not part of it.
QByteArray streamObject(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

QByteArray hostilePdf(HostilePdf kind, int size) {
    // Page object with the content in object 3, used as object 4 by several cases.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>";
    const QByteArray content = streamObject("", "0 0 1 rg 100 100 200 200 re f");
    switch (kind) {
    case HostilePdf::DeepPageTree: {
        // 1 catalogue, 2 top of the tree, 3 content, then the levels; the page at the bottom.
        QVector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}, content};
        // At least two levels. With depth 3: object 2 is the top with kid 4, object 4 has parent 2
        // and kid 5, object 5 has parent 4 and kid 6, and object 6 is the page with parent 5.
        const int depth = std::max(2, size);
        for (int level = 0; level < depth; ++level) {
            const int self = level == 0 ? 2 : 3 + level;
            const int kid = 4 + level;
            const QByteArray parent =
                level == 0 ? QByteArray()
                           : " /Parent " + QByteArray::number(level == 1 ? 2 : 2 + level) + " 0 R";
            const QByteArray node =
                "<< /Type /Pages /Kids [" + QByteArray::number(kid) + " 0 R] /Count 1" + parent + " >>";
            if (level == 0)
                objects[1] = node;
            else
                objects << node;
            Q_UNUSED(self);
        }
        // The page's parent, 3 + depth − 1, is the last level node appended above.
        objects << "<< /Type /Page /Parent " + QByteArray::number(3 + depth - 1) +
                       " 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>";
        return pdfOfObjects(objects);
    }
    case HostilePdf::NoPages:
        return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    // The same page object 4 is listed size times and /Count claims size pages, so one object
    // stands for every page.
    case HostilePdf::ManyPages: {
        QByteArray kids;
        for (int i = 0; i < size; ++i)
            kids += "4 0 R ";
        return pdfOfObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>",
             "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(size) + " >>", content,
             page});
    }
    // The image claims 200000×200000 grey pixels, but its data is only deflated 4096 zero bytes;
    // mid(4) drops the four-byte length that qCompress puts before the zlib stream.
    case HostilePdf::HugePicture:
        return pdfOfObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             streamObject("", "q 595 0 0 842 0 0 cm /Im1 Do Q"),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << "
             "/XObject << /Im1 5 0 R >> >> >>",
             streamObject("/Type /XObject /Subtype /Image /Width 200000 /Height 200000 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                          qCompress(QByteArray(4096, '\0')).mid(4))});
    // The page is 72000 points wide and 842 high.
    case HostilePdf::HugePage:
        return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                             content,
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72000 842] /Contents 3 0 R >>"});
    case HostilePdf::ManyObjects:
    case HostilePdf::ManyObjectsUnindexed: {
        // Index 3 holds an empty placeholder for the page, filled in once the references to
        // objects 5 … size+4 are built.
        QVector<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", content, {}};
        objects.reserve(size + 4);
        QByteArray refs;
        for (int i = 0; i < size; ++i) {
            refs += QByteArray::number(5 + i) + " 0 R ";
            objects << "<< /V " + QByteArray::number(i) + " >>";
        }
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << "
                     "/Properties << /All [" +
                     refs + "] >> >> >>";
        QByteArray pdf = pdfOfObjects(objects);
        // Cutting at the last "xref\n0 " drops the table and the old trailer; the new startxref
        // points far past the end of the file.
        if (kind == HostilePdf::ManyObjectsUnindexed) {
            // The cross-reference table cut away and its place pointing nowhere.
            pdf.truncate(pdf.lastIndexOf("xref\n0 "));
            pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
                   " /Root 1 0 R >>\nstartxref\n999999999\n%%EOF\n";
        }
        return pdf;
    }
    case HostilePdf::PackedNumbers: {
        // Object 5 lies in object stream 6 and is an array of the numbers; the cross-references
        // are a stream (object 7), as in files that pack their objects.
        QByteArray numbers = "5 0 [";
        numbers.reserve(qsizetype(size) * 2 + 8);
        for (int i = 0; i < size; ++i)
            numbers += "0 ";
        numbers += "]";
        const QVector<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            content,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Numbers 5 0 R >>",
            {},
            streamObject("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", qCompress(numbers, 9).mid(4))};
        QByteArray out = "%PDF-1.7\n";
        // Offsets are indexed by object number 0–7; object 5 keeps offset 0 since it lives inside
        // stream 6, and the empty placeholder at objects[4] is skipped.
        QVector<qint64> offsets(8, 0);
        for (int i = 0; i < objects.size(); ++i) {
            if (objects[i].isEmpty())
                continue;
            offsets[i + 1] = out.size();
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        offsets[7] = out.size();
        QByteArray rows;
        // Each row is six bytes, as /W [1 4 1] declares: a type byte, a four-byte big-endian field
        // and a one-byte index.
        auto row = [&rows](int type, qint64 field, int index) {
            rows += char(type);
            for (int shift = 24; shift >= 0; shift -= 8)
                rows += char((field >> shift) & 0xff);
            rows += char(index);
        };
        // Rows follow object numbers: 0 free, 1–4 by offset, 5 as type 2 at index 0 of stream 6,
        // then 6 and the cross-reference stream 7 itself by offset.
        row(0, 0, 0);
        for (int i = 1; i <= 4; ++i)
            row(1, offsets[i], 0);
        row(2, 6, 0);
        row(1, offsets[6], 0);
        row(1, offsets[7], 0);
        out += "7 0 obj\n" + streamObject("/Type /XRef /Size 8 /W [1 4 1] /Root 1 0 R", rows) +
               "\nendobj\nstartxref\n" + QByteArray::number(offsets[7]) + "\n%%EOF\n";
        return out;
    }
    case HostilePdf::SharedResources: {
        // Every page shares resources object 4, which names the same 1×1 image 400 times; page
        // objects start at 6.
        QByteArray pictures;
        for (int i = 0; i < 400; ++i)
            pictures += "/Im" + QByteArray::number(i) + " 5 0 R ";
        QVector<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>",
            {},
            content,
            "<< /XObject << " + pictures + ">> >>",
            streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                         "/DeviceGray /BitsPerComponent 8",
                         QByteArray(1, '\x80'))};
        QByteArray kids;
        for (int i = 0; i < size; ++i) {
            kids += QByteArray::number(6 + i) + " 0 R ";
            objects
                << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources 4 0 R >>";
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(size) + " >>";
        return pdfOfObjects(objects);
    }
    case HostilePdf::SlowContent: {
        // Millions of tiny blended, clipped fills: a few KB stored, minutes to draw.
        QByteArray ops = "0 0 1 rg /G1 gs\n";
        QByteArray one;
        for (int i = 0; i < 1000; ++i)
            one += "q 0 0 595 842 re W n 10 10 575 822 re f Q\n";
        QByteArray all;
        all.reserve(one.size() * 400);
        for (int i = 0; i < 400; ++i)
            all += one;
        const QByteArray packed = qCompress(ops + all, 9).mid(4); // zlib stream without Qt's length
        return pdfOfObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             streamObject("/Filter /FlateDecode", packed),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << "
             "/ExtGState << /G1 5 0 R >> >> >>",
             "<< /Type /ExtGState /BM /Multiply /ca 0.5 >>"});
    }
    case HostilePdf::LongPath: {
        // A zigzag from top to bottom and back: every row of pixels crosses every segment.
        QByteArray path = "0 0 1 rg 0 0 m\n";
        // Each appended line adds two segments in 16 bytes, so 100,000 lines give 200,000
        // segments.
        path.reserve(200'000 * 16);
        for (int i = 0; i < 100'000; ++i)
            path += "595 842 l 0 0 l\n";
        path += "f\n";
        return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                             streamObject("/Filter /FlateDecode", qCompress(path, 9).mid(4)), page});
    }
    case HostilePdf::NestedSaves: {
        // Ten million saves with no matching restore, about 20 MB before compression.
        const QByteArray saves = QByteArray("q ").repeated(10'000'000);
        return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                             streamObject("/Filter /FlateDecode", qCompress(saves, 9).mid(4)), page});
    }
    case HostilePdf::StuckPicture: {
        // The picture's data is a few bytes: the rest of its 40 billion pixels is read as nothing.
        const QByteArray picture =
            "q 595 0 0 842 0 0 cm\nBI /W 200000 /H 200000 /BPC 8 /CS /G ID \x80\x80\x80\x80\nEI Q\n";
        return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                             streamObject("", picture), page});
    }
    }
    // Reached only for a kind not handled above, giving an empty array.
    return {};
}

// A blue page with white one-point lines every 72 points in each direction; e.g. 200×100 gets
// vertical lines at 72 and 144 and one horizontal line at 72.
QByteArray bluePagePdf(double widthPoints, double heightPoints) {
    const QByteArray w = QByteArray::number(widthPoints), h = QByteArray::number(heightPoints);
    QByteArray content = "0 0 1 rg 0 0 " + w + ' ' + h + " re f 1 1 1 RG 1 w\n";
    for (int x = 72; x < widthPoints; x += 72)
        content += QByteArray::number(x) + " 0 m " + QByteArray::number(x) + ' ' + h + " l S\n";
    for (int y = 72; y < heightPoints; y += 72)
        content += "0 " + QByteArray::number(y) + " m " + w + ' ' + QByteArray::number(y) + " l S\n";
    return pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         streamObject("", content),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + ' ' + h + "] /Contents 3 0 R >>"});
}

} // namespace kelvo::test
