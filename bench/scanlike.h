/*
 * Builds the whole PDF in memory, with a QPdfWriter writing into a QBuffer over the returned
 * QByteArray. A single greyscale image is reused for every page: it is refilled, lettered with 60
 * lines and then painted to cover the page. As a result, each PDF page holds one raster the size
 * of an A4 scan at the given resolution.
 */
#pragma once
// Scan-like test documents for the benchmarks: A4 pages, each covered by a greyscale picture
// with lines of text, as a document scanner makes them.

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kelvo::bench {

inline QByteArray scanLikePdf(int pages, int ppi) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(ppi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Scales the 300 ppi A4 pixel size of 2480 x 3508, so at 150 ppi the image is 1240 x 1754.
    const int width = 2480 * ppi / 300;
    const int height = 3508 * ppi / 300;
    QImage scan(width, height, QImage::Format_Grayscale8);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        scan.fill(QColor(238, 238, 232));
        QPainter p(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(42 * ppi / 300);
        p.setFont(font);
        for (int line = 0; line < 60; ++line)
            p.drawText(180 * ppi / 300, (260 + line * 52) * ppi / 300,
                       QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                           .arg(page + 1)
                           .arg(line + 1));
        // The image's painter ends here, before the image is drawn into the PDF, so the page
        // receives the finished lines.
        p.end();
        painter.drawImage(QRect(0, 0, width, height), scan);
    }
    painter.end();
    return bytes;
}

} // namespace kelvo::bench
