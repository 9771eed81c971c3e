#pragma once
// The document road: every scanned document that the record window shows is copied out of its
// database row, stamped with a watermark naming this workstation and the time, protected with a
// user password, and only that protected copy is shown. Each opening that finds a stored scan
// writes a 'View' audit row; a document without a stored scan shows the "no scan" placeholder and
// writes none.
//
// Work files, all in the current directory of the process:
//   "output.pdf"    never written: the stored scan is worked on in memory; a stale one left by
//                   an earlier program is deleted when a protected copy is saved;
//   "PDFOutput.pdf" the stamped, protected copy; replaced at each opening by a new file (never
//                   through a link), readable by its owner only;
//   "noscan.pdf"    the placeholder shown for a document without a stored scan; only read (the
//                   demo set-up and the tests write it with writeNoScanPlaceholder()).
//
// Nothing here catches an error: a failure ends the opening, goes on to the caller and ends in
// the default error box of the caller's guard. What the opening did until then stays done. Two
// programs working in one folder each show the document they asked for: what is shown is drawn
// from memory, never read back from the shared file.

#include "data/datamodule.h"
#include "platform/pdfdocument.h"
#include "platform/sqlquery.h"
#include "platform/widgets/pdfviewer.h"

#include <QDateTime>
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// Which side a document belongs to: outpatient or inpatient.
enum class DocumentSide { OPD, IPD };

namespace road {
// The work files.
inline const QString kScanFile = QStringLiteral("output.pdf");
inline const QString kShownFile = QStringLiteral("PDFOutput.pdf");
inline const QString kNoScanFile = QStringLiteral("noscan.pdf");
// The user password of every protected copy (the owner password is empty).
inline const QString kUserPassword = QStringLiteral("wimelorupaqesh");
// The confidential-document password of a side whose password table has no row.
inline const QString kDefaultDocumentPassword = QStringLiteral("pelunor");
// The confidential-document question.
inline const QString kPasswordCaption = QStringLiteral("เอกสารลับ");
inline const QString kPasswordPrompt = QStringLiteral("กรุณาใส่รหัสผ่าน");
// The detail table of IPD scans used while the IPD document list has no row.
inline const QString kDefaultIpdTable = QStringLiteral("tb_ipd_doctype_detail");
// How strongly the stamp covers the page: light, the page stays readable under it.
inline constexpr double kStampOpacity = 0.4;
} // namespace road

// The watermark text: the address, the date in the workstation's short date format and the time
// in its long time format, joined by single blanks. An empty address leaves a leading blank.
QString watermarkText(const QString& ipAddress, const QDate& date, const QTime& time);

// What AddTextWatermark stamps: the text on the pages of the range ("1-5") in the font (the
// watermark's default bold Thai/Latin sans when none is given), filled in the font colour and
// outlined in the stroke colour, over or under the content, centred on each page, turned by the
// angle (degrees, anticlockwise). x and y are the reference point handed on with the centred
// placement; the stamp is centred whatever they are. Opacity from 0 to 1.
struct WatermarkOptions {
    QString text;
    QString pageRange;
    const QFont* font = nullptr;
    QColor fontColor = Qt::red;
    QColor strokeColor = Qt::red;
    bool overlay = true;
    double x = 0;
    double y = 0;
    double opacity = 1;
    int angle = 0;
};
void AddTextWatermark(PdfDocument& document, const WatermarkOptions& options);

// What EncryptDocument sets for the document's next save. A password is taken only when it
// equals its confirmation exactly; otherwise the earlier one stays. keyLength128 non-zero gives
// a 128-bit (AES) key, zero the old 40-bit one. Every permission is granted unless cleared.
struct EncryptionOptions {
    QString ownerPassword;
    QString userPassword;
    QString ownerConfirmation;
    QString userConfirmation;
    int keyLength128 = 1;
    bool enabled = true;
    PdfEncryption::Permissions permissions;
};
// Sets the protection that the document's next save applies. Nothing happens on an empty
// document.
void EncryptDocument(PdfDocument& document, const EncryptionOptions& options);

// Runs a document query (QryPDFOPD or QryPDFIPD, its text and values set) and returns the stored
// scan "imagescan" of the first row the server returns; nothing when it returns no row. A scan
// larger than any real one is refused with PdfError by its "scan_size": the server does not send
// it. On a MariaDB/MySQL connection the scan is copied once out of the client library's receive
// buffer, under the connection's rules for timeouts and lost connections.
std::optional<QByteArray> readStoredScan(SqlQuery* documentQuery);

// Writes the one-page placeholder PDF that says no scan is stored for the document (Thai and
// English). Throws FileError when the file cannot be written. Needs a QGuiApplication.
void writeNoScanPlaceholder(const QString& path);

// The road itself. It works on the record window's two documents: the shown document (every
// sheet viewer and every preview window is attached to it) and the work document; and on the data
// module's queries QryPDFOPD, QryPDFIPD, QryIPDDetail, QryOPDGroup, QryIPDGroup and the audit
// writer. The page edits are the sheet's current-page and page-count boxes of its page bar.
class DocumentRoad : public QObject {
    Q_OBJECT
public:
    // A null data module means the one instance, DataModule1, as it is at each call.
    DocumentRoad(TDataModule1* dataModule, PdfDocument* shown, PdfDocument* work, QObject* parent = nullptr);
    // Waits for the last protected copy still being written.
    ~DocumentRoad() override;

    PdfDocument* gtPDFDocument1; // the shown document
    PdfDocument* gtPDFDocument2; // the work document
    QFont FFont;                 // the font of the latest stamping

    // Opens an OPD document (five document-type sheets, OPD scan sheet). doctype_id, tbl, vn and
    // hn come from the document's list row; tbl names the detail table and must be a plain
    // identifier. Shows the hourglass cursor while it works and always puts it back.
    // On success: the viewer is attached to the shown document and active, TxtStart reads "1",
    // TxtEnd the page count (both "1" for the placeholder), an OPD 'View' row is written for a
    // stored scan. A caller that must ask the confidential-document question asks it first.
    //
    // The stored scan is read, checked and stamped in memory; the file that becomes
    // "PDFOutput.pdf" is created next (when the current folder takes none, nothing is shown and
    // no row written); the 'View' row is written before anything is shown (when it cannot be
    // written, nothing is); the stamped copy is then shown from memory while its protected copy is
    // encrypted and written on a worker thread. The next opening does not wait for that write:
    // the copies are written in order, one that a newer opening makes obsolete may be abandoned,
    // and "PDFOutput.pdf" always ends as the copy of the last document opened. A scan that is
    // refused (not a PDF, no pages, beyond what any scan costs) shows nothing and writes no row.
    void Load_PDF(PdfViewer* PDFView, QLineEdit* TxtStart, QLineEdit* TxtEnd, const QString& doctype_id,
                  const QString& tbl, const QString& vn, const QString& hn);

    // Opens the IPD document of the given type for the admission of QryIPDDetail's current row,
    // from the detail table that row names (tb_ipd_doctype_detail while the list has no row).
    // The viewer is not detached at the start; no cursor change. Writes an IPD 'View' row for a
    // stored scan.
    void Load_IPDPDF(PdfViewer* IPDView, QLineEdit* TxtIPDStart, QLineEdit* TxtIPDEnd,
                     const QString& Doctype);
    // The same on the IPD sheet's viewer and page edits, once the sheet has named them.
    void setIpdSheet(PdfViewer* IPDView, QLineEdit* TxtIPDStart, QLineEdit* TxtIPDEnd);
    void Load_IPDPDF(const QString& Doctype);

    // The confidential-document question of a side: the expected password is the first row of
    // the side's password query (opened once, then kept open: a password changed in the database
    // counts once the query is closed and opened again), or "pelunor" when it has no row. Asks in
    // an input box every time; passed only on an exact match. Cancel answers the empty text.
    bool AskDocumentPassword(DocumentSide side);

    // Waits for the protected copies being written, if any (older ones that a newer opening made
    // obsolete are abandoned). When one could not be written (a full disk), its temporary file is
    // gone, the document leaves the screen if it is still there, and the default error box says
    // why; the same happens by itself once the window's thread is free.
    void finishSave();

    // The clock of the watermark; the workstation's clock unless a test sets another.
    std::function<QDate()> currentDate;
    std::function<QTime()> currentTime;

private:
    // Steps shared by both roads once a stored scan is found: the blob into the work document,
    // stamped and given its protection; the work document is emptied again on failure.
    void stampAndProtect(const QByteArray& blob);
    // The 'View' row written once the stamped copy is ready to draw (when the row cannot be
    // written, nothing shows and the error goes on); then the stamped copy into the shown
    // document; the protected copy written on a worker thread to "PDFOutput.pdf"; the work
    // document emptied; a stale "output.pdf" deleted.
    void auditThenSave(TDataModule1::AuditSide side, const QString& detail);
    // Attaches the viewer to the shown document, makes it active and fills the page edits.
    void show(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& startText,
              const QString& endText);

    TDataModule1* dm() const;
    // Reports, on the window's thread, every save that ended in an error since the last report:
    // a copy still on screen leaves it.
    void reportSaveErrors();

    TDataModule1* dm_;
    QPointer<PdfViewer> ipdView_;
    QPointer<QLineEdit> ipdStart_;
    QPointer<QLineEdit> ipdEnd_;
    class SaveWorker;
    std::unique_ptr<SaveWorker> saves_; // the protected copies, written in order on one thread
};

} // namespace kelvo
