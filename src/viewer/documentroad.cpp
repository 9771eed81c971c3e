// The document road: copy out, watermark, protect, show, audit row; the confidential-document
// question; the "no scan" placeholder.
#include "viewer/documentroad.h"

#include "data/datamodule.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/sqlquery.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/sheetformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <mysql.h>
#include <optional>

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

void AddTextWatermark(PdfDocument& document, const WatermarkOptions& options) {
    // The document centres the stamp on every page by itself; the reference point is not needed.
    TextWatermark stamp;
    stamp.text = options.text;
    if (options.font)
        stamp.font = *options.font;
    stamp.fillColor = options.fontColor;
    stamp.strokeColor = options.strokeColor;
    stamp.overlay = options.overlay;
    stamp.opacity = options.opacity;
    stamp.renderMode = TextWatermark::RenderMode::FillStroke;
    stamp.angle = options.angle;
    document.insertWatermark(stamp, options.pageRange);
}

void EncryptDocument(PdfDocument& document, const EncryptionOptions& options) {
    if (!document.isLoaded())
        return;
    PdfEncryption& e = document.encryption();
    e.enabled = options.enabled;
    e.level = options.keyLength128 != 0 ? PdfEncryption::Level::Aes128Bit : PdfEncryption::Level::Rc4_40Bit;
    if (options.ownerPassword == options.ownerConfirmation)
        e.ownerPassword = options.ownerPassword;
    if (options.userPassword == options.userConfirmation)
        e.userPassword = options.userPassword;
    e.permissions = options.permissions;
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

// One thread that writes the protected copies in the order of their openings. A copy that a newer
// opening makes obsolete is abandoned: one still waiting is never started, the one being written
// stops writing; either way its temporary file is removed. What is released with a copy (the
// work document of a large scan) is released here, off the window's thread.
class DocumentRoad::SaveWorker {
public:
    struct Outcome {
        quint64 shownKey; // the shown copy whose protected copy it was
        QString error;
    };

    // done runs on the worker after each save that was not abandoned.
    explicit SaveWorker(std::function<void()> done) : done_(std::move(done)), thread_([this] { run(); }) {}
    ~SaveWorker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Queues a save after every earlier one, which it makes obsolete.
    void add(std::function<QString()> task, std::shared_ptr<std::atomic<bool>> abandon, quint64 shownKey) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (Job& job : queue_)
                job.abandon->store(true);
            if (running_)
                running_->store(true);
            queue_.push_back(Job{std::move(task), std::move(abandon), shownKey});
        }
        wake_.notify_all();
    }

    // Waits until every queued save has ended.
    void waitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !running_; });
    }

    // The outcomes with an error since the last call.
    std::vector<Outcome> takeErrors() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(errors_, {});
    }

private:
    struct Job {
        std::function<QString()> task;
        std::shared_ptr<std::atomic<bool>> abandon;
        quint64 shownKey;
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, nothing left
            Job job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.abandon;
            lock.unlock();
            const QString error = job.abandon->load() ? QString() : job.task();
            const bool abandoned = job.abandon->load();
            const quint64 shownKey = job.shownKey;
            job = Job{}; // the file and the work copy go here
            if (!abandoned) {
                if (!error.isEmpty()) {
                    const std::lock_guard<std::mutex> errorsLock(mutex_);
                    errors_.push_back(Outcome{shownKey, error});
                }
                done_();
            }
            lock.lock();
            running_.reset();
            if (queue_.empty())
                idle_.notify_all();
        }
    }

    std::function<void()> done_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    std::shared_ptr<std::atomic<bool>> running_; // the abandon flag of the save being written
    std::vector<Outcome> errors_;
    bool stopping_ = false;
    std::thread thread_;
};

DocumentRoad::DocumentRoad(TDataModule1* dataModule, PdfDocument* shown, PdfDocument* work, QObject* parent)
    : QObject(parent), gtPDFDocument1(shown), gtPDFDocument2(work), dm_(dataModule) {
    currentDate = [] { return QDate::currentDate(); };
    currentTime = [] { return QTime::currentTime(); };
    // The window's thread reports a failed save once it is free.
    saves_ = std::make_unique<SaveWorker>([this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { reportSaveErrors(); }); }, Qt::QueuedConnection);
    });
    // The program does not end before the last protected copy is on disk.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { guarded([this] { finishSave(); }); });
}

TDataModule1* DocumentRoad::dm() const {
    if (TDataModule1* module = dm_ ? dm_ : DataModule1)
        return module;
    throw Error(QStringLiteral("Exception"), QStringLiteral("The data module is not there"));
}

DocumentRoad::~DocumentRoad() {
    // The window does not go before the last protected copy is on disk.
    saves_->waitIdle();
}

void DocumentRoad::finishSave() {
    saves_->waitIdle();
    reportSaveErrors();
}

void DocumentRoad::reportSaveErrors() {
    for (const SaveWorker::Outcome& failed : saves_->takeErrors()) {
        // The copy on screen has no protected copy on disk: it leaves the screen. (An empty
        // document's key is 0, which no loaded one has; emptying it again changes nothing.)
        if (gtPDFDocument1->renderKey() == failed.shownKey)
            gtPDFDocument1->reset();
        reportUncaught(FileError(failed.error));
    }
}

void DocumentRoad::Load_PDF(PdfViewer* PDFView, QLineEdit* TxtStart, QLineEdit* TxtEnd,
                            const QString& doctype_id, const QString& tbl, const QString& vn,
                            const QString& hn) {
    const BusyCursor busy;

    // The shown document is emptied first, as every opening begins.
    PDFView->setActive(false);
    PDFView->reset();
    gtPDFDocument1->reset();

    SqlQuery* q = dm()->QryPDFOPD;
    q->setSql(opdDocumentSql(tbl)); // refuses a table name that is not a plain name
    q->setParam(QStringLiteral("vn"), textValue(vn));
    q->setParam(QStringLiteral("doctype"), textValue(doctype_id));
    q->setParam(QStringLiteral("hn"), textValue(hn));
    const std::optional<QByteArray> scan = readStoredScan(q);

    if (!scan) {
        gtPDFDocument1->loadFromFile(road::kNoScanFile);
        TxtStart->setText(QStringLiteral("1"));
        TxtEnd->setText(QStringLiteral("1"));
        PDFView->setDocument(gtPDFDocument1);
        PDFView->setActive(true);
        return;
    }

    stampAndProtect(*scan);
    // The look is on record before it is seen: when the row cannot be written, nothing shows.
    auditThenSave(TDataModule1::AuditSide::OPD, QStringLiteral("hn: ") + hn + QStringLiteral(" vn: ") + vn);
    show(PDFView, TxtStart, TxtEnd, QStringLiteral("1"), QString::number(gtPDFDocument1->pageCount()));
}

void DocumentRoad::Load_IPDPDF(PdfViewer* IPDView, QLineEdit* TxtIPDStart, QLineEdit* TxtIPDEnd,
                               const QString& Doctype) {
    gtPDFDocument1->reset();

    SqlQuery* list = dm()->QryIPDDetail;
    const bool listHasRows = list->active() && !list->isEmpty();
    const QString table = listHasRows ? list->text(QStringLiteral("tbl")) : road::kDefaultIpdTable;
    const QString an = listHasRows ? list->text(QStringLiteral("an")) : QString();

    SqlQuery* q = dm()->QryPDFIPD;
    q->setSql(ipdDocumentSql(table)); // refuses a table name that is not a plain name
    q->setParam(QStringLiteral("an"), textValue(an));
    q->setParam(QStringLiteral("doctype"), textValue(Doctype));
    const std::optional<QByteArray> scan = readStoredScan(q);

    if (!scan) {
        gtPDFDocument1->loadFromFile(road::kNoScanFile);
        TxtIPDStart->setText(QStringLiteral("1"));
        TxtIPDEnd->setText(QStringLiteral("1"));
        IPDView->setDocument(gtPDFDocument1);
        IPDView->setActive(true);
        return;
    }

    stampAndProtect(*scan);
    auditThenSave(TDataModule1::AuditSide::IPD, QStringLiteral("an: ") + an);
    show(IPDView, TxtIPDStart, TxtIPDEnd, QStringLiteral("1"), QString::number(gtPDFDocument1->pageCount()));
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

namespace {

// Refuses a stored scan of more bytes than any real one holds.
void refuseScanOfSize(qint64 bytes) {
    if (bytes > pdflimits::kMaxBytes)
        throw PdfError(
            QStringLiteral("The scanned document is not opened: it holds %1 MB, more than the %2 MB "
                           "of any scanned document")
                .arg(bytes / (1024 * 1024))
                .arg(pdflimits::kMaxBytes / (1024 * 1024)));
}

// The stored scan of the first row the server returns, read straight from the client library's
// receive buffer and copied out once (the query layer would hold it twice more: the stored
// result and its own copy). The statement goes by the connection's rules as any other: sent on a
// ready connection, and a failure settled there (a timeout ends the statement on the server, a
// lost connection is opened again). Null when this way is not open (not a MariaDB/MySQL
// connection) or the connection was opened again after a loss: the caller then runs the query as
// usual. found tells whether a row came back.
std::optional<QByteArray> readScanDirectly(SqlQuery* q, bool* found) {
    Connection* connection = q->connection();
    if (!connection)
        return std::nullopt;
    const QString label = q->objectName();
    connection->beforeSending(Connection::Read, label);
    MYSQL* mysql = connection->clientHandle();
    if (!mysql)
        return std::nullopt;

    const QString text = q->openingStatement();
    const QByteArray statement = text.toUtf8();
    QElapsedTimer clock;
    clock.start();
    const auto settle = [&](int code, const QString& error) {
        connection->afterFailure(text, Connection::Read, label, code, error, clock.elapsed(), false);
    };
    if (mysql_real_query(mysql, statement.constData(), statement.size()) != 0) {
        settle(int(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)));
        return std::nullopt;
    }
    MYSQL_RES* result = mysql_use_result(mysql);
    if (!result) {
        if (mysql_errno(mysql) != 0)
            settle(int(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)));
        return std::nullopt;
    }
    auto freeResult = qScopeGuard([result] { mysql_free_result(result); });
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    int column = -1;
    int sizeColumn = -1;
    for (unsigned i = 0; i < columns; ++i) {
        if (qstricmp(fields[i].name, "imagescan") == 0)
            column = int(i);
        else if (qstricmp(fields[i].name, "scan_size") == 0)
            sizeColumn = int(i);
    }
    MYSQL_ROW row = mysql_fetch_row(result);
    if (!row || column < 0) {
        while (row && mysql_fetch_row(result)) {
        } // the rest of the reply is read off the connection
        const bool failed = mysql_errno(mysql) != 0;
        const QString error = QString::fromUtf8(mysql_error(mysql));
        const int code = int(mysql_errno(mysql));
        // The failure is settled once the result is freed: settling may close the connection.
        freeResult.dismiss();
        mysql_free_result(result);
        if (failed) {
            settle(code, error);
            return std::nullopt;
        }
        if (column < 0)
            return std::nullopt;
        *found = false;
        return QByteArray();
    }
    const unsigned long* lengths = mysql_fetch_lengths(result);
    const qint64 size = sizeColumn >= 0 && row[sizeColumn]
                            ? QByteArray(row[sizeColumn], qsizetype(lengths[sizeColumn])).toLongLong()
                            : qint64(lengths[column]);
    refuseScanOfSize(size);
    *found = true;
    QByteArray blob = row[column] ? QByteArray(row[column], qsizetype(lengths[column])) : QByteArray();
    while (mysql_fetch_row(result)) {
    } // the rest of the reply is read off the connection
    return blob;
}

} // namespace

std::optional<QByteArray> readStoredScan(SqlQuery* q) {
    bool found = false;
    if (std::optional<QByteArray> blob = readScanDirectly(q, &found))
        return found ? blob : std::nullopt;
    q->open();
    if (q->isEmpty())
        return std::nullopt;
    if (q->hasField(QStringLiteral("scan_size")))
        refuseScanOfSize(q->value(QStringLiteral("scan_size")).toLongLong());
    return q->value(QStringLiteral("imagescan")).toByteArray();
}

void DocumentRoad::stampAndProtect(const QByteArray& blob) {
    // The stored scan is worked on in memory: no plain copy of it is ever written to disk.
    auto emptyWork = qScopeGuard([this] { gtPDFDocument2->reset(); });
    gtPDFDocument2->loadFromData(blob, road::kScanFile);
    if (!gtPDFDocument2->isLoaded())
        return;

    const QDate date = currentDate();
    const QTime time = currentTime();
    WatermarkOptions stamp;
    stamp.text = watermarkText(dm()->hosxp_ipaddress, date, time);
    stamp.pageRange = QStringLiteral("1-") + QString::number(gtPDFDocument2->pageCount());
    FFont = TextWatermark::defaultFont(20);
    stamp.font = &FFont;
    stamp.fontColor = QColor(Qt::red);
    stamp.strokeColor = QColor(Qt::red);
    stamp.overlay = true;
    stamp.x = 450.0;
    stamp.y = 450.0;
    stamp.opacity = road::kStampOpacity;
    stamp.angle = 30;
    AddTextWatermark(*gtPDFDocument2, stamp);

    EncryptionOptions protection;
    protection.userPassword = road::kUserPassword;
    protection.userConfirmation = road::kUserPassword;
    protection.keyLength128 = 1;
    protection.enabled = true;
    EncryptDocument(*gtPDFDocument2, protection);
    emptyWork.dismiss();
}

void DocumentRoad::auditThenSave(TDataModule1::AuditSide side, const QString& detail) {
    auto emptyWork = qScopeGuard([this] { gtPDFDocument2->reset(); });
    // Everything that can fail with the document is done before the row goes out, so the row
    // counts a look that the user then gets; and nothing shows before the row is written.
    if (!gtPDFDocument2->renderer())
        throw PdfError(QStringLiteral("\"%1\" cannot be drawn").arg(gtPDFDocument2->fileName()));
    // The file for the protected copy is made before the row too: a folder that takes no file
    // (read-only, gone, a folder of that name in the way) ends the opening here.
    auto file = std::make_shared<PdfOutputFile>(road::kShownFile);
    dm()->writeAuditRow(side, QStringLiteral("View"), detail);
    gtPDFDocument1->showCopyOf(*gtPDFDocument2);
    // The protected copy is encrypted and written while the stamped copy is already on screen.
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    saves_->add(gtPDFDocument2->saveTask(std::move(file), abandon), abandon, gtPDFDocument1->renderKey());
    // Any plain copy left behind by an earlier program goes now.
    removeFile(road::kScanFile);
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
