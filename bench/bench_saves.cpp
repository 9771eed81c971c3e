// Times what an opening does with a document in the program's own process, on the largest
// documents the load limits let through and on ones beyond them, and how the protected copy is
// written. Prints figures only.
//
//   bench_saves parse       the load (checks included), the stamp, the preparation for drawing and
//                           the protected copy's write, each case in a process of its own with
//                           its peak memory: a million tiny objects (with and without their
//                           cross-references), 99,000 objects, 5,000 pages, 256 MB, an array of
//                           100 million numbers written out (200 MB) and packed (0.2 MB)
//   bench_saves write       the protected copy of a 100-page scan written alone, and the same write
//                           on a worker while the window draws pages
//   bench_saves step        (needs a database server, as bench_road) a 100-page document opened,
//                           then 0.5 s later a 20-page one: the time until the second one shows
#include "data/datamodule.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "scanlike.h"
#include "scanroad.h"
#include "support/samplepdf.h"
#include "viewer/documentroad.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace kelvo;
using namespace kelvo::test;

namespace {

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Pages of their own, each with a content stream.
QByteArray manyPages(int count) {
    QVector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>", {}};
    QByteArray kids;
    for (int i = 0; i < count; ++i) {
        const int page = 3 + 2 * i;
        kids += QByteArray::number(page) + " 0 R ";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                       QByteArray::number(page + 1) + " 0 R >>";
        objects << streamObject("", "0 0 1 rg 100 100 200 200 re f");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>";
    return pdfOfObjects(objects);
}

// One page drawing a picture of nearly the largest stored size.
QByteArray largest() {
    // 196 million grey pixels and a 60 MB attachment: 256 MB less a little.
    return pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         streamObject("", "q 595 0 0 842 0 0 cm /Im1 Do Q"),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << "
         "/XObject << /Im1 5 0 R >> >> >>",
         streamObject("/Type /XObject /Subtype /Image /Width 14000 /Height 14000 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8",
                      QByteArray(14000LL * 14000, '\x80')),
         streamObject("", QByteArray(60'000'000, 'x'))});
}

// One page whose dictionary holds an array of count numbers, written out in the file.
QByteArray longArray(int count) {
    QByteArray numbers;
    numbers.reserve(qsizetype(count) * 2);
    for (int i = 0; i < count; ++i)
        numbers += "0 ";
    return pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         streamObject("", "0 0 1 rg 100 100 200 200 re f"),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Junk [" + numbers + "] >>"});
}

QByteArray caseBytes(const QString& name) {
    if (name == "long-array")
        return longArray(100'000'000);
    if (name == "packed-array")
        return hostilePdf(HostilePdf::PackedNumbers, 100'000'000);
    if (name == "million")
        return hostilePdf(HostilePdf::ManyObjects, 1'000'000);
    if (name == "million-broken")
        return hostilePdf(HostilePdf::ManyObjectsUnindexed, 1'000'000);
    if (name == "100k")
        return hostilePdf(HostilePdf::ManyObjects, 99'000);
    if (name == "5000pages")
        return manyPages(5000);
    if (name == "256MB")
        return largest();
    return bench::scanLikePdf(100, 150);
}

// One case in this process: the steps of an opening, timed, then the peak memory from the moment
// the document's bytes are in memory, as the row's read leaves them.
int parseCase(const QString& name) {
    const QByteArray bytes = caseBytes(name);
    // The peak counts from here: what the bytes stored in the row take, and the work on them.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    QTemporaryDir dir;
    PdfDocument work, shown;
    QElapsedTimer t;
    double load = 0, stamp = 0, prepare = 0, save = 0;
    QString outcome = QStringLiteral("shown");
    try {
        t.start();
        work.loadFromData(bytes, QStringLiteral("output.pdf"));
        load = ms(t);
        TextWatermark mark;
        mark.text = QStringLiteral("192.168.10.25 12/12/2569 13:45:07");
        t.restart();
        work.insertWatermark(mark, QStringLiteral("1-%1").arg(work.pageCount()));
        stamp = ms(t);
        work.encryption().enabled = true;
        work.encryption().userPassword = road::kUserPassword;
        t.restart();
        shown.showCopyOf(work);
        prepare = ms(t);
        std::function<QString()> task =
            work.saveTask(std::make_shared<PdfOutputFile>(dir.filePath(QStringLiteral("PDFOutput.pdf"))));
        t.restart();
        const QString error = task();
        save = ms(t);
        if (!error.isEmpty())
            outcome = QStringLiteral("save failed: ") + error;
    } catch (const std::exception& e) {
        if (load == 0)
            load = ms(t);
        outcome = QString::fromUtf8(e.what()).left(70);
    }
    std::printf("%-15s %8.1f %9.0f %9.0f %9.0f %9.0f %9.0f  %s\n", qPrintable(name), bytes.size() / 1e6, load,
                stamp, prepare, save, bench::peakKilobytes() / 1024.0, qPrintable(outcome));
    return 0;
}

// Paints the viewer's pages one after the other, as a user paging through, until done is set.
void drawUntil(PdfViewer& viewer, const std::atomic<bool>& done, int* drawn) {
    while (!done.load()) {
        viewer.next();
        if (viewer.currentPageIndex() == viewer.pageCount())
            viewer.first();
        viewer.viewport()->grab();
        while (viewer.isDrawing() && !done.load())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ++*drawn;
    }
}

// A freshly loaded copy of the scan, stamped and protected as an opening leaves it.
void prepare(PdfDocument& work, const QByteArray& bytes) {
    work.loadFromData(bytes, QStringLiteral("output.pdf"));
    TextWatermark mark;
    mark.text = QStringLiteral("192.168.10.25 12/12/2569 13:45:07");
    work.insertWatermark(mark, QStringLiteral("1-%1").arg(work.pageCount()));
    work.encryption().enabled = true;
    work.encryption().userPassword = road::kUserPassword;
}

int writeCase(int runs) {
    const QByteArray bytes = bench::scanLikePdf(100, 150);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("PDFOutput.pdf"));
    PdfDocument work, shown;
    PdfViewer viewer;
    viewer.resize(1000, 800);
    viewer.show();
    auto task = [&] { return work.saveTask(std::make_shared<PdfOutputFile>(target)); };

    QVector<double> alone, idle, drawing;
    int drawn = 0;
    for (int run = 0; run < runs; ++run) {
        // Each write is the first of its document, as at every opening.
        prepare(work, bytes);
        QElapsedTimer t;
        t.start();
        task()();
        alone << ms(t);

        for (const bool draw : {false, true}) {
            prepare(work, bytes);
            shown.showCopyOf(work);
            viewer.setDocument(&shown);
            viewer.setActive(true);
            std::function<QString()> save = task();
            std::atomic<bool> done{false};
            double took = 0;
            std::thread worker([&] {
                QElapsedTimer w;
                w.start();
                save();
                took = ms(w);
                done = true;
            });
            if (draw) {
                drawUntil(viewer, done, &drawn);
            } else {
                // The window waits in its event loop, as between two clicks.
                while (!done)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            worker.join();
            (draw ? drawing : idle) << took;
        }
    }
    const double a = bench::median(alone);
    std::printf("protected copy of a 100-page scan (%.1f MB), median of %d writes, each the first of its "
                "document:\n",
                QFileInfo(target).size() / 1e6, runs);
    std::printf("  %-50s %7.0f ms\n", "alone, on the window's thread", a);
    std::printf("  %-50s %7.0f ms  x%.2f\n", "on the worker, the window in its event loop",
                bench::median(idle), bench::median(idle) / a);
    std::printf("  %-50s %7.0f ms  x%.2f  (%d pages drawn)\n", "on the worker, the window drawing pages",
                bench::median(drawing), bench::median(drawing) / a, drawn);
    return 0;
}

int stepCase(int runs) {
    bench::Server server = bench::serverFromEnv();
    const QString dbName = QStringLiteral("kelvo_bench_saves_%1").arg(QCoreApplication::applicationPid());
    QSqlDatabase db = bench::createScanDatabase(server, dbName);
    for (int pages : {20, 100, 1000}) {
        // The long document at a lower resolution, so that it stays within the stored size limit.
        bench::insertScan(db, QStringLiteral("step%1").arg(pages),
                          bench::scanLikePdf(pages, pages > 100 ? 60 : 150));
    }

    bench::RoadBench r(server, dbName);
    auto open = [&](int pages) { r.open(QStringLiteral("step%1").arg(pages)); };
    std::printf("%-28s %14s %14s\n", "step", "second shown", "alone");
    for (int first : {100, 1000}) {
        QVector<double> stepped, alone;
        for (int run = 0; run < runs; ++run) {
            r.theRoad.finishSave();
            QElapsedTimer t;
            t.start();
            open(20);
            bench::drawShownPages(r.viewer);
            alone << ms(t);
            r.theRoad.finishSave();

            open(first);
            bench::drawShownPages(r.viewer);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            t.restart();
            open(20);
            bench::drawShownPages(r.viewer);
            stepped << ms(t);
        }
        r.theRoad.finishSave();
        std::printf("%-28s %11.0f ms %11.0f ms\n",
                    qPrintable(QStringLiteral("%1 pages, 0.5 s, 20 pages").arg(first)),
                    bench::median(stepped), bench::median(alone));
    }
    bench::dropDatabase(server, dbName);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("parse");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    try {
        if (mode == "case" && argc > 2)
            return parseCase(QString::fromLocal8Bit(argv[2]));
        if (mode == "write")
            return writeCase(runs);
        if (mode == "step")
            return stepCase(runs);
        std::printf("%-15s %8s %9s %9s %9s %9s %9s  %s\n", "document", "MB", "load ms", "stamp ms", "prep ms",
                    "save ms", "peak MB", "outcome");
        std::fflush(stdout);
        for (const char* name : {"scan100", "million", "million-broken", "100k", "5000pages", "256MB",
                                 "long-array", "packed-array"}) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedChannels);
            one.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("case"), QString::fromLatin1(name)});
            one.waitForFinished(-1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
