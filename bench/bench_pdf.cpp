// Times the document road's PDF work on a scan-like document: load, stamp every page, protect and
// save, load the protected copy with its password, and draw a page. Prints figures only.
//
// Usage: bench_pdf [pages] [folder to keep the files in]
#include "platform/pdfdocument.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace kelvo;

namespace {

// A4 pages, each covered by a 300 ppi greyscale picture with lines of text, as a scanner makes.
void writeScanLikePdf(const QString& fileName, int pages) {
    QPdfWriter writer(fileName);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QImage scan(2480, 3508, QImage::Format_Grayscale8);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        scan.fill(QColor(238, 238, 232));
        QPainter p(&scan);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(42);
        p.setFont(font);
        for (int line = 0; line < 60; ++line)
            p.drawText(180, 260 + line * 52,
                       QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                           .arg(page + 1)
                           .arg(line + 1));
        p.end();
        painter.drawImage(QRect(0, 0, 2480, 3508), scan);
    }
}

double ms(QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const QString scan = folder + QStringLiteral("/output.pdf");
    const QString shown = folder + QStringLiteral("/PDFOutput.pdf");
    const QString password = QStringLiteral("wimelorupaqesh");

    QElapsedTimer t;
    t.start();
    writeScanLikePdf(scan, pages);
    std::printf("sample: %d pages, %.1f MB, written in %.0f ms\n", pages, QFileInfo(scan).size() / 1e6,
                ms(t));

    PdfDocument work;
    t.restart();
    work.loadFromFile(scan);
    const double load = ms(t);
    TextWatermark stamp;
    stamp.text = QStringLiteral("192.168.10.25 12/12/2569 13:45:07");
    t.restart();
    work.insertWatermark(stamp, QStringLiteral("1-%1").arg(work.pageCount()));
    const double stampTime = ms(t);
    work.encryption().enabled = true;
    work.encryption().userPassword = password;
    t.restart();
    work.saveToFile(shown);
    const double save = ms(t);
    const int stamped = work.pageCount();
    work.reset();

    PdfDocument view;
    t.restart();
    view.loadFromFile(shown, password);
    const double reload = ms(t);
    t.restart();
    const QImage first = view.renderPage(1, 96);
    const double render96 = ms(t);
    t.restart();
    view.renderPage(2 <= view.pageCount() ? 2 : 1, 96);
    const double renderNext = ms(t);
    t.restart();
    view.renderPage(1, 192);
    const double render192 = ms(t);

    std::printf("load work copy:        %8.1f ms\n", load);
    std::printf("stamp %3d pages:       %8.1f ms\n", stamped, stampTime);
    std::printf("protect and save:      %8.1f ms (%.1f MB)\n", save, QFileInfo(shown).size() / 1e6);
    std::printf("open + stamp + save:   %8.1f ms\n", load + stampTime + save);
    std::printf("load protected copy:   %8.1f ms\n", reload);
    std::printf("draw page 1 at 96 dpi: %8.1f ms (%dx%d)\n", render96, first.width(), first.height());
    std::printf("draw page 2 at 96 dpi: %8.1f ms\n", renderNext);
    std::printf("draw page 1 at 192 dpi:%8.1f ms\n", render192);
    return 0;
}
