// Times the document road from the database row to the first drawn page (drawn by the drawing
// process, its time included), against the floor of the same work without stamp, protection,
// audit row or drawing process, with the best code there is: read the same row, open the plain
// PDF from memory, draw its first page with poppler in this process and paint it. Scan-like
// documents of 1, 20 and 100 pages (each page a full-page picture), stored as blobs. Prints the
// figures, their ratio, and the peak memory of the road (one opening, to its drawn first page and
// its written protected copy, in a process of its own) and of its drawing process.
//
// Needs a MariaDB server: KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD, else the tests'
// KELVO_TEST_DB_ ones. Run it with `scripts/db start DIR PORT` and those variables set.
// Usage: bench_road [runs per size]
#include "data/datamodule.h"
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "scanlike.h"
#include "scanroad.h"
#include "viewer/documentroad.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QThreadPool>

#include <poppler-qt6.h>

#include <algorithm>
#include <cstdio>

using namespace kelvo;

namespace {

// The floor's drawing, as the program drew before it had a drawing process: poppler in this
// process opening the bytes from memory (a copy when small, else read in place) and measuring
// every page, the first page drawn on a worker thread at the viewer's resolution and handed back
// to this thread, then painted where the viewer would paint it.
void drawFirstPageHere(const QByteArray& bytes, PdfViewer& viewer) {
    QBuffer device;
    std::unique_ptr<Poppler::Document> doc;
    if (bytes.size() <= 2 * 1024 * 1024) {
        doc = Poppler::Document::loadFromData(bytes);
    } else {
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        doc = Poppler::Document::load(&device);
    }
    if (!doc || doc->isLocked()) {
        std::fprintf(stderr, "poppler cannot open the floor's document\n");
        std::exit(1);
    }
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    QVector<QSizeF> sizes;
    for (int i = 0; i < doc->numPages(); ++i)
        sizes << doc->page(i)->pageSizeF();
    viewer.viewport()->grab();
    const double dpi = viewer.logicalDpiY() > 0 ? viewer.logicalDpiY() : 96;
    QImage page;
    bool drawn = false;
    QThreadPool::globalInstance()->start([&] {
        QImage image = doc->page(0)->renderToImage(dpi, dpi);
        QMetaObject::invokeMethod(
            qApp,
            [&, image] {
                page = image;
                drawn = true;
            },
            Qt::QueuedConnection);
    });
    while (!drawn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QImage screen(viewer.viewport()->size(), QImage::Format_RGB32);
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    painter.drawImage(QRect(QPoint(8, 8), sizes.value(0).toSize() * dpi / 72), page);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--one-opening DATABASE PAGES": one opening of the road in a process of its own, which
    // prints two peaks of memory in kilobytes: the road's own (nothing of the floor's in it), then
    // the drawing process's.
    const bool oneOpening = argc > 3 && qstrcmp(argv[1], "--one-opening") == 0;
    const int runs = !oneOpening && argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    bench::Server server;
    try {
        server = bench::serverFromEnv();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const QString dbName = oneOpening
                               ? QString::fromLocal8Bit(argv[2])
                               : QStringLiteral("kelvo_bench_%1").arg(QCoreApplication::applicationPid());

    QSqlDatabase db;
    if (!oneOpening) {
        try {
            db = bench::createScanDatabase(server, dbName);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    bench::RoadBench r(server, dbName);
    r.dm.hosxp_username = QStringLiteral("HOSxP bench");
    writeNoScanPlaceholder(road::kNoScanFile);

    if (oneOpening) {
        r.open(QStringLiteral("bench%1").arg(atoi(argv[3])));
        bench::drawShownPages(r.viewer);
        r.theRoad.finishSave();
        std::printf("%ld %ld\n", bench::peakKilobytes(), DrawingProcess::instance().peakKilobytes());
        return 0;
    }

    std::printf("%-6s %9s %12s %12s %7s %12s %12s\n", "pages", "blob MB", "floor ms", "road ms", "ratio",
                "peak MB", "drawing MB");
    for (const int pages : {1, 20, 100}) {
        const QByteArray pdf = bench::scanLikePdf(pages, 150);
        const QString vn = QStringLiteral("bench%1").arg(pages);
        try {
            bench::insertScan(db, vn, pdf);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        QVector<double> floor, roadTimes;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            // The floor: the same row read, the plain document opened, its first page drawn.
            r.viewer.reset();
            r.shown.reset();
            t.start();
            r.dm.QryPDFOPD->setSql(opdDocumentSql(QStringLiteral("tb_opd_detail")));
            r.dm.QryPDFOPD->setParam(QStringLiteral("vn"), vn);
            r.dm.QryPDFOPD->setParam(QStringLiteral("doctype"), QStringLiteral("1"));
            r.dm.QryPDFOPD->setParam(QStringLiteral("hn"), QStringLiteral("000000001"));
            const QByteArray plain = *readStoredScan(r.dm.QryPDFOPD);
            r.shown.loadFromData(plain, QStringLiteral("plain.pdf"));
            drawFirstPageHere(plain, r.viewer);
            floor << t.nsecsElapsed() / 1e6;
            r.shown.reset();
            r.dm.QryPDFOPD->close();

            // The road, to the same drawn first page.
            t.restart();
            r.open(vn);
            bench::drawShownPages(r.viewer);
            roadTimes << t.nsecsElapsed() / 1e6;
            r.theRoad.finishSave();
            if (r.end.text() != QString::number(pages)) {
                std::fprintf(stderr, "the road showed %s pages of %d\n", qPrintable(r.end.text()), pages);
                return 1;
            }
            r.viewer.reset();
            r.shown.reset();
            r.dm.QryPDFOPD->close();
        }
        QProcess alone;
        alone.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--one-opening"), dbName, QString::number(pages)});
        alone.waitForFinished(-1);
        const QList<QByteArray> peaks = alone.readAllStandardOutput().trimmed().split(' ');
        const long peak = peaks.value(0).toLong(), drawingPeak = peaks.value(1).toLong();
        const double f = bench::median(floor), r = bench::median(roadTimes);
        std::printf("%-6d %9.1f %12.1f %12.1f %7.2f %12.1f %12.1f\n", pages, pdf.size() / 1e6, f, r, r / f,
                    peak / 1024.0, drawingPeak / 1024.0);
        std::fflush(stdout);
    }

    bench::dropDatabase(server, dbName);
    return 0;
}
