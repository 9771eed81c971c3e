// Times the document road's PDF work on a scan-like document: load, stamp every page, protect and
// save, load the protected copy with its password, and draw a page. Prints figures only.
//
// Usage: bench_pdf [pages] [folder to keep the files in]
#include "platform/pdfdocument.h"
#include "scanlike.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace kelvo;

namespace {

// Milliseconds since the timer's last start or restart, kept below a millisecond by using the
// nanosecond count.
double ms(QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the benchmark runs without a display; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The page count comes from the first argument and is at least 1, so text that atoi reads as 0
    // becomes 1. Without the argument it is 10.
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir temp;
    // With a second argument the files go to that folder and stay after exit. Otherwise they go to
    // the temporary directory, which is removed when temp is destroyed at the end of main.
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const QString scan = folder + QStringLiteral("/output.pdf");
    const QString shown = folder + QStringLiteral("/PDFOutput.pdf");
    const QString password = QStringLiteral("wimelorupaqesh");

    QElapsedTimer t;
    t.start();
    {
        QFile out(scan);
        // The write sits in its own block so the file is closed before its size is read and before
        // it is loaded below.
        if (!out.open(QIODevice::WriteOnly) || out.write(bench::scanLikePdf(pages, 300)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(scan));
            return 1;
        }
    }
    std::printf("sample: %d pages, %.1f MB, written in %.0f ms\n", pages, QFileInfo(scan).size() / 1e6,
                ms(t));

    PdfDocument work;
    t.restart();
    work.loadFromFile(scan);
    const double load = ms(t);
    TextWatermark stamp;
    stamp.text = QStringLiteral("192.168.10.25 12/12/2569 13:45:07");
    t.restart();
    // The range covers every page, for example "1-10" for the default ten pages.
    work.insertWatermark(stamp, QStringLiteral("1-%1").arg(work.pageCount()));
    const double stampTime = ms(t);
    // Protection is switched on only after stamping, so the stamp figure leaves it out and the
    // save figure includes it.
    work.encryption().enabled = true;
    work.encryption().userPassword = password;
    t.restart();
    work.saveToFile(shown);
    const double save = ms(t);
    // The page count is read before the reset below.
    const int stamped = work.pageCount();
    work.reset();

    PdfDocument view;
    t.restart();
    // The protected copy opens only with the user password that was set before saving.
    view.loadFromFile(shown, password);
    const double reload = ms(t);
    t.restart();
    const QImage first = view.renderPage(1, 96);
    const double render96 = ms(t);
    t.restart();
    // Draws page 2 when there is one, else page 1 again, so a one-page sample still gives a
    // figure.
    view.renderPage(2 <= view.pageCount() ? 2 : 1, 96);
    const double renderNext = ms(t);
    t.restart();
    view.renderPage(1, 192);
    const double render192 = ms(t);

    std::printf("load work copy:        %8.1f ms\n", load);
    std::printf("stamp %3d pages:       %8.1f ms\n", stamped, stampTime);
    std::printf("protect and save:      %8.1f ms (%.1f MB)\n", save, QFileInfo(shown).size() / 1e6);
    // The sum of the three timed steps; writing the sample is not included.
    std::printf("open + stamp + save:   %8.1f ms\n", load + stampTime + save);
    std::printf("load protected copy:   %8.1f ms\n", reload);
    std::printf("draw page 1 at 96 dpi: %8.1f ms (%dx%d)\n", render96, first.width(), first.height());
    std::printf("draw page 2 at 96 dpi: %8.1f ms\n", renderNext);
    std::printf("draw page 1 at 192 dpi:%8.1f ms\n", render192);
    return 0;
}
