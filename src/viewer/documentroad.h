#pragma once
// The document road: every scanned document that the record window shows is copied out of its
// database row, stamped with a watermark naming this workstation and the time, protected with a
// user password, and only that protected copy is shown. Each opening that finds a stored scan
// writes a 'View' audit row; a document without a stored scan shows the "no scan" placeholder and
// writes none.
//
// Work files, all in the current directory of the process:
//   "output.pdf"    the stored scan as read; deleted as soon as the protected copy is saved, left
//                   behind only when an opening fails before that;
//   "PDFOutput.pdf" the stamped, protected copy that the viewers show; replaced at each opening;
//   "noscan.pdf"    the placeholder shown for a document without a stored scan; only read (the
//                   demo set-up and the tests write it with writeNoScanPlaceholder()).
//
// Nothing here catches an error: a failure ends the opening, goes on to the caller and ends in
// the default error box of the caller's guard. What the opening did until then stays done.

#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"

#include <QDateTime>
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kelvo {

class TDataModule1;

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

// Stamps a text watermark on the pages of the range ("1-5"): the font (the watermark's default
// bold Thai/Latin sans when none is given) filled in the font colour and outlined in the stroke
// colour, over or under
// the content, centred on each page, turned by the angle (degrees, anticlockwise). x and y are
// the reference point handed on with the centred placement; the stamp is centred whatever they
// are. Opacity from 0 to 1.
void AddTextWatermark(PdfDocument& document, const QString& text, const QString& pageRange, const QFont* font,
                      const QColor& fontColor, const QColor& strokeColor, bool overlay, double x, double y,
                      double opacity, int angle);

// Sets the protection that the document's next save applies. Nothing happens on an empty
// document. A password is taken only when it equals its confirmation exactly; otherwise the
// earlier one stays. keyLength128 non-zero gives a 128-bit (AES) key, zero the old 40-bit one.
// The eight flags grant print, modify, copy, annotation, form fill, accessibility, document
// assembly and high-resolution print, in this order.
void EncryptDocument(PdfDocument& document, const QString& ownerPassword, const QString& userPassword,
                     const QString& ownerConfirmation, const QString& userConfirmation, int keyLength128,
                     bool enabled, bool allowPrint, bool allowModify, bool allowCopy, bool allowAnnotation,
                     bool allowFormFill, bool allowAccessibility, bool allowDocAssembly,
                     bool allowHighResPrint);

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

    PdfDocument* gtPDFDocument1; // the shown document
    PdfDocument* gtPDFDocument2; // the work document
    QFont FFont;                 // the font of the latest stamping

    // Opens an OPD document (five document-type sheets, OPD scan sheet). doctype_id, tbl, vn and
    // hn come from the document's list row; tbl names the detail table and must be a plain
    // identifier. Shows the hourglass cursor while it works and always puts it back.
    // On success: the viewer is attached to the shown document and active, TxtStart reads "1",
    // TxtEnd the page count (both "1" for the placeholder), an OPD 'View' row is written for a
    // stored scan. A caller that must ask the confidential-document question asks it first.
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

    // The clock of the watermark; the workstation's clock unless a test sets another.
    std::function<QDate()> currentDate;
    std::function<QTime()> currentTime;

private:
    // Steps shared by both roads once a stored scan is found: blob to "output.pdf", into the work
    // document, stamp, protect, save "PDFOutput.pdf", empty the work document, delete
    // "output.pdf", load the protected copy into the shown document.
    void protectAndLoad(const QByteArray& blob);
    // Attaches the viewer to the shown document, makes it active and fills the page edits.
    void show(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& startText,
              const QString& endText);

    TDataModule1* dm() const;

    TDataModule1* dm_;
    QPointer<PdfViewer> ipdView_;
    QPointer<QLineEdit> ipdStart_;
    QPointer<QLineEdit> ipdEnd_;
};

} // namespace kelvo
