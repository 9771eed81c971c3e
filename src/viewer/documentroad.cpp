// The document road: copy out, watermark, protect, show, audit row; the confidential-document
// question; the "no scan" placeholder.
#include "viewer/documentroad.h"
#include "viewer/sheetformat.h"

#include "data/datamodule.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/widgets/pdfviewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace kelvo {

namespace {

// The hourglass while an opening works; put back on every way out, errors included.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString()));
    file.close();
}

// The unprotected copy must not stay behind once the protected one is saved.
void removeFile(const QString& fileName) {
    QFile file(fileName);
    if (file.exists() && !file.remove())
        throw FileError(QStringLiteral("Cannot delete \"%1\": %2").arg(fileName, file.errorString()));
}

// A text parameter: an empty text is bound as the empty string, never as NULL, so that it is
// compared as text.
QString textValue(const QString& s) {
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

QString watermarkText(const QString& ipAddress, const QDate& date, const QTime& time) {
    const QLocale locale = QLocale::system();
    // The time as the workstation writes its long time: digits, no time zone.
    return ipAddress + QLatin1Char(' ') + locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
           longTimeText(time, locale);
}

void AddTextWatermark(PdfDocument& document, const QString& text, const QString& pageRange, const QFont* font,
                      const QColor& fontColor, const QColor& strokeColor, bool overlay, double x, double y,
                      double opacity, int angle) {
    // The document centres the stamp on every page by itself; the reference point is not needed.
    Q_UNUSED(x);
    Q_UNUSED(y);
    TextWatermark stamp;
    stamp.text = text;
    if (font)
        stamp.font = *font;
    stamp.fillColor = fontColor;
    stamp.strokeColor = strokeColor;
    stamp.overlay = overlay;
    stamp.opacity = opacity;
    stamp.renderMode = TextWatermark::RenderMode::FillStroke;
    stamp.angle = angle;
    document.insertWatermark(stamp, pageRange);
}

void EncryptDocument(PdfDocument& document, const QString& ownerPassword, const QString& userPassword,
                     const QString& ownerConfirmation, const QString& userConfirmation, int keyLength128,
                     bool enabled, bool allowPrint, bool allowModify, bool allowCopy, bool allowAnnotation,
                     bool allowFormFill, bool allowAccessibility, bool allowDocAssembly,
                     bool allowHighResPrint) {
    if (!document.isLoaded())
        return;
    PdfEncryption& e = document.encryption();
    e.enabled = enabled;
    e.level = keyLength128 != 0 ? PdfEncryption::Level::Aes128Bit : PdfEncryption::Level::Rc4_40Bit;
    if (ownerPassword == ownerConfirmation)
        e.ownerPassword = ownerPassword;
    if (userPassword == userConfirmation)
        e.userPassword = userPassword;
    e.permissions.print = allowPrint;
    e.permissions.modify = allowModify;
    e.permissions.copy = allowCopy;
    e.permissions.annotation = allowAnnotation;
    e.permissions.formFill = allowFormFill;
    e.permissions.accessibility = allowAccessibility;
    e.permissions.docAssembly = allowDocAssembly;
    e.permissions.highResPrint = allowHighResPrint;
}

void writeNoScanPlaceholder(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Kelvo"));
        writer.setTitle(QStringLiteral("No scanned document"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&writer);
        if (!painter.isActive())
            throw FileError(QStringLiteral("Cannot draw \"%1\"").arg(path));
        const QRectF page(0, 0, 595, 842);
        painter.fillRect(page, Qt::white);
        painter.setPen(QPen(QColor(150, 150, 150), 3));
        painter.drawRoundedRect(QRectF(90, 280, 415, 240), 16, 16);

        QFont big = TextWatermark::defaultFont(30);
        painter.setFont(big);
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(QRectF(90, 310, 415, 60), Qt::AlignCenter, QStringLiteral("ไม่มีเอกสารสแกน"));
        QFont small = TextWatermark::defaultFont(16);
        small.setBold(false);
        painter.setFont(small);
        painter.drawText(QRectF(90, 380, 415, 40), Qt::AlignCenter,
                         QStringLiteral("ไม่พบไฟล์สแกนของเอกสารนี้ในฐานข้อมูล"));
        painter.drawText(QRectF(90, 430, 415, 60), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("No scan is stored for this document."));
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

DocumentRoad::DocumentRoad(TDataModule1* dataModule, PdfDocument* shown, PdfDocument* work, QObject* parent)
    : QObject(parent), gtPDFDocument1(shown), gtPDFDocument2(work), dm_(dataModule) {
    currentDate = [] { return QDate::currentDate(); };
    currentTime = [] { return QTime::currentTime(); };
}

TDataModule1* DocumentRoad::dm() const {
    if (TDataModule1* module = dm_ ? dm_ : DataModule1)
        return module;
    throw Error(QStringLiteral("Exception"), QStringLiteral("The data module is not there"));
}

void DocumentRoad::Load_PDF(PdfViewer* PDFView, QLineEdit* TxtStart, QLineEdit* TxtEnd,
                            const QString& doctype_id, const QString& tbl, const QString& vn,
                            const QString& hn) {
    const BusyCursor busy;

    // Emptying the shown document first lets this opening replace "PDFOutput.pdf".
    PDFView->setActive(false);
    PDFView->reset();
    gtPDFDocument1->reset();

    SqlQuery* q = dm()->QryPDFOPD;
    q->setSql(opdDocumentSql(tbl)); // refuses a table name that is not a plain identifier
    q->setParam(QStringLiteral("vn"), textValue(vn));
    q->setParam(QStringLiteral("doctype"), textValue(doctype_id));
    q->setParam(QStringLiteral("hn"), textValue(hn));
    q->open();

    if (q->isEmpty()) {
        gtPDFDocument1->loadFromFile(road::kNoScanFile);
        TxtStart->setText(QStringLiteral("1"));
        TxtEnd->setText(QStringLiteral("1"));
        PDFView->setDocument(gtPDFDocument1);
        PDFView->setActive(true);
        return;
    }

    protectAndLoad(q->value(QStringLiteral("imagescan")).toByteArray());
    show(PDFView, TxtStart, TxtEnd, QStringLiteral("1"), QString::number(gtPDFDocument1->pageCount()));
    dm()->writeAuditRow(TDataModule1::AuditSide::OPD, QStringLiteral("View"),
                        QStringLiteral("hn: ") + hn + QStringLiteral(" vn: ") + vn);
}

void DocumentRoad::Load_IPDPDF(PdfViewer* IPDView, QLineEdit* TxtIPDStart, QLineEdit* TxtIPDEnd,
                               const QString& Doctype) {
    gtPDFDocument1->reset();

    SqlQuery* list = dm()->QryIPDDetail;
    const bool listHasRows = list->active() && !list->isEmpty();
    const QString table = listHasRows ? list->text(QStringLiteral("tbl")) : road::kDefaultIpdTable;
    const QString an = listHasRows ? list->text(QStringLiteral("an")) : QString();

    SqlQuery* q = dm()->QryPDFIPD;
    q->setSql(ipdDocumentSql(table)); // refuses a table name that is not a plain identifier
    q->setParam(QStringLiteral("an"), textValue(an));
    q->setParam(QStringLiteral("doctype"), textValue(Doctype));
    q->open();

    if (q->isEmpty()) {
        gtPDFDocument1->loadFromFile(road::kNoScanFile);
        TxtIPDStart->setText(QStringLiteral("1"));
        TxtIPDEnd->setText(QStringLiteral("1"));
        IPDView->setDocument(gtPDFDocument1);
        IPDView->setActive(true);
        return;
    }

    protectAndLoad(q->value(QStringLiteral("imagescan")).toByteArray());
    show(IPDView, TxtIPDStart, TxtIPDEnd, QStringLiteral("1"), QString::number(gtPDFDocument1->pageCount()));
    dm()->writeAuditRow(TDataModule1::AuditSide::IPD, QStringLiteral("View"), QStringLiteral("an: ") + an);
}

void DocumentRoad::setIpdSheet(PdfViewer* IPDView, QLineEdit* TxtIPDStart, QLineEdit* TxtIPDEnd) {
    ipdView_ = IPDView;
    ipdStart_ = TxtIPDStart;
    ipdEnd_ = TxtIPDEnd;
}

void DocumentRoad::Load_IPDPDF(const QString& Doctype) {
    if (!ipdView_ || !ipdStart_ || !ipdEnd_)
        throw Error(QStringLiteral("Exception"),
                    QStringLiteral("The IPD sheet has no viewer for the document"));
    Load_IPDPDF(ipdView_, ipdStart_, ipdEnd_, Doctype);
}

void DocumentRoad::protectAndLoad(const QByteArray& blob) {
    writeFile(road::kScanFile, blob);
    gtPDFDocument2->loadFromFile(road::kScanFile);
    if (!gtPDFDocument2->isLoaded())
        return;

    FFont = TextWatermark::defaultFont(20);
    const QDate date = currentDate();
    const QTime time = currentTime();
    AddTextWatermark(*gtPDFDocument2, watermarkText(dm()->hosxp_ipaddress, date, time),
                     QStringLiteral("1-") + QString::number(gtPDFDocument2->pageCount()), &FFont,
                     QColor(Qt::red), QColor(Qt::red), true, 450.0, 450.0, road::kStampOpacity, 30);
    EncryptDocument(*gtPDFDocument2, QString(), road::kUserPassword, QString(), road::kUserPassword, 1, true,
                    true, true, true, true, true, true, true, true);

    gtPDFDocument2->saveToFile(road::kShownFile);
    gtPDFDocument2->reset();
    removeFile(road::kScanFile);
    gtPDFDocument1->loadFromFile(road::kShownFile, road::kUserPassword);
}

void DocumentRoad::show(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& startText,
                        const QString& endText) {
    view->setDocument(gtPDFDocument1);
    view->setActive(true);
    start->setText(startText);
    end->setText(endText);
}

bool DocumentRoad::AskDocumentPassword(DocumentSide side) {
    SqlQuery* q = side == DocumentSide::OPD ? dm()->QryOPDGroup : dm()->QryIPDGroup;
    if (!q->active())
        q->open();
    const QString expected =
        q->isEmpty() ? road::kDefaultDocumentPassword : q->text(QStringLiteral("pass_secret"));
    // A password is never shown on screen as it is typed.
    const dialogs::Answer answer = dialogs::input(road::kPasswordCaption, road::kPasswordPrompt, true);
    const QString given = answer.accepted ? answer.text : QString();
    return given == expected;
}

} // namespace kelvo
