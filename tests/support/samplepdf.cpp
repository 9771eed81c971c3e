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

void writeSamplePdf(const QString& fileName, const QVector<SamplePage>& pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter;
        for (int i = 0; i < pages.size(); ++i) {
            const SamplePage& page = pages.at(i);
            writer.setPageLayout(QPageLayout(page.size, page.orientation, QMarginsF(0, 0, 0, 0)));
            if (i == 0)
                painter.begin(&writer);
            else
                writer.newPage();
            const QRect area(QPoint(0, 0), writer.pageLayout().fullRectPixels(72).size());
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
            painter.drawText(area.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("Page %1").arg(i + 1));
        }
        painter.end();
    }
    const QByteArray bytes = buffer.data();

    QPDF pdf;
    pdf.processMemoryFile("sample", bytes.constData(), size_t(bytes.size()));
    const std::vector<QPDFObjectHandle>& all = pdf.getAllPages();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).rotate != 0)
            QPDFObjectHandle(all.at(size_t(i)))
                .replaceKey("/Rotate", QPDFObjectHandle::newInteger(pages.at(i).rotate));
    }
    QPDFWriter out(pdf);
    out.setOutputMemory();
    out.write();
    std::shared_ptr<Buffer> written = out.getBufferSharedPointer();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write sample PDF " + fileName.toStdString());
    file.write(reinterpret_cast<const char*>(written->getBuffer()), qint64(written->getSize()));
}

void writeSamplePdf(const QString& fileName, int count) {
    writeSamplePdf(fileName, QVector<SamplePage>(count));
}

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
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

} // namespace kelvo::test
