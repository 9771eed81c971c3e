#pragma once
// Real PDF files for tests: pages of chosen sizes, each with a big page number drawn on it, some
// carrying their own rotation, some covered edge to edge by a picture as a scan is.

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVector>

namespace kelvo::test {

struct SamplePage {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int rotate = 0;                // the page's own /Rotate, in degrees
    bool coverWithPicture = false; // an opaque grey picture over the whole page, as a scan
};

// Writes the pages to the file (replacing it). Page N shows the text "Page N".
void writeSamplePdf(const QString& fileName, const QVector<SamplePage>& pages);
// Writes count A4 portrait pages.
void writeSamplePdf(const QString& fileName, int count);
// The pages used by the mixed-document tests: A4 portrait, A5 landscape, Letter with /Rotate 90,
// A4 covered by a picture, and A3 portrait.
QVector<SamplePage> mixedSamplePages();

// A PDF built by hand from its numbered objects (object 1 is the catalogue), with a correct
// cross-reference table.
QByteArray pdfOfObjects(const QVector<QByteArray>& objects);
// The text of a stream object: the dictionary's entries, its /Length and the data.
QByteArray streamObject(const QByteArray& dict, const QByteArray& data);

// Hostile documents, as an attacker would store them, each small and with a proper
// cross-reference table.
enum class HostilePdf {
    DeepPageTree,         // one page under a page tree nested deeper than any scan (depth given)
    NoPages,              // a page tree without any page
    ManyPages,            // more pages than any scan (count given)
    HugePicture,          // one page whose picture declares far more pixels than any scan
    HugePage,             // one page 1,000 inches wide
    SlowContent,          // one page whose drawing takes minutes: a few KB that unpack to endless paths
    ManyObjects,          // one page naming a given count of tiny objects, each reached when it is written
    ManyObjectsUnindexed, // the same without cross-references: a reader has to search the file
    PackedNumbers,        // an object stream of a few KB that unpacks to a given count of numbers
    SharedResources,      // pages (count given) sharing one resources dictionary naming 400 pictures
    LongPath,             // one page filled by a single path of 200,000 segments: gigabytes to draw
    NestedSaves,          // one page of 10 million nested saves of the drawing state: gigabytes to draw
    StuckPicture,         // one page with an inline picture of 200,000 x 200,000 pixels: minutes to draw
};
QByteArray hostilePdf(HostilePdf kind, int size = 0);

// One ordinary page of the size in points, blue edge to edge with a white grid every inch.
QByteArray bluePagePdf(double widthPoints, double heightPoints);

// Exit code and standard output of a command-line tool run to its end.
struct ToolResult {
    int exitCode = -1;
    QString output;
};
ToolResult runTool(const QString& program, const QStringList& arguments);

} // namespace kelvo::test
