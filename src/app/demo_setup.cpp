// Prepares a workstation for the demo hospital: writes the settings file (passwords enciphered
// as the program stores them) that points at the demo databases, stores a scan for every listed
// demo document that has pages (multi-page PDFs drawn here, kept as blobs in the detail table
// that the document's list row names), puts a few pins on demo documents, and writes the
// "no scan" placeholder into the work folder.
//
//   kelvo_demo_setup --host H --port P --user U --password W --his-db D1 --pdf-db D2 --ini FILE --work DIR
//
// Draws with Qt's PDF writer, so it needs a GUI platform; the demo runs it with
// QT_QPA_PLATFORM=offscreen.
#include "data/config.h"
#include "data/datamodule.h"
#include "platform/errors.h"
#include "viewer/documentroad.h"

#include <QBuffer>
#include <QColor>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <stdexcept>

namespace {

// What one page of a demo scan shows.
struct ScanText {
    QString title;   // the document type's name
    QString patient; // "HN 000012345"
    QString visit;   // "VN ..." or "AN ..."
    QString date;    // the document's date as text
};

QFont thaiFont(int pointSize, bool bold) {
    QFont f(QStringLiteral("Garuda"));
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// A PDF of the given number of A4 pages that looks like a scanned hospital form: an off-white
// sheet, the hospital's heading, the document's title, patient and visit, ruled lines with
// handwriting-like strokes, and the page number.
QByteArray drawScan(const ScanText& text, int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(150);
    writer.setTitle(text.title);
    QPainter p(&writer);
    const QRect page(0, 0, writer.width(), writer.height());
    const int margin = 90;
    for (int n = 1; n <= pages; ++n) {
        if (n > 1)
            writer.newPage();
        p.fillRect(page, QColor(0xFB, 0xF8, 0xF0));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3));
        p.drawRect(page.adjusted(margin / 2, margin / 2, -margin / 2, -margin / 2));
        p.setFont(thaiFont(16, true));
        p.drawText(QRect(margin, margin, page.width() - 2 * margin, 70), Qt::AlignCenter,
                   QStringLiteral("โรงพยาบาลนาดีสุข  จังหวัดอุบลราชธานี"));
        p.setFont(thaiFont(14, true));
        p.drawText(QRect(margin, margin + 80, page.width() - 2 * margin, 60), Qt::AlignCenter, text.title);
        p.setFont(thaiFont(11, false));
        p.drawText(
            QRect(margin, margin + 170, page.width() - 2 * margin, 40), Qt::AlignLeft | Qt::AlignVCenter,
            text.patient + QStringLiteral("     ") + text.visit + QStringLiteral("     วันที่ ") + text.date);
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
        for (int y = margin + 260; y < page.height() - margin - 120; y += 70)
            p.drawLine(margin, y, page.width() - margin, y);
        // Handwriting-like strokes on some lines, different on every page.
        p.setPen(QPen(QColor(0x1A, 0x2A, 0x80), 3));
        for (int line = 0, y = margin + 250; y < page.height() - margin - 200; y += 70, ++line) {
            if ((line + n) % 3 == 2)
                continue;
            QPainterPath path(QPointF(margin + 20, y));
            const int length = 300 + ((line * 97 + n * 53) % 700);
            for (int x = 0; x < length; x += 24)
                path.quadTo(margin + 20 + x + 12, y - 18 + ((x / 24 + line) % 2) * 30, margin + 20 + x + 24,
                            y);
            p.drawPath(path);
        }
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.setFont(thaiFont(11, false));
        p.drawText(QRect(margin, page.height() - margin - 90, page.width() - 2 * margin, 40), Qt::AlignRight,
                   QStringLiteral("หน้า %1 / %2").arg(n).arg(pages));
    }
    p.end();
    return bytes;
}

bool plainIdentifier(const QString& name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

void exec(QSqlQuery& q, const QString& sql, const QVariantList& values = {}) {
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Stores a drawn scan for every document of the lists that has pages; a document listed with
// no pages keeps no scan (the viewer then shows the "no scan" page).
void storeScans(QSqlDatabase db) {
    QSqlQuery list(db);
    exec(list,
         QStringLiteral("select tb_opd.hn, tb_opd.vn, tb_opd.doctype_id, tb_opd.tbl, tb_opd.page_count, "
                        "DATE_FORMAT(if(year(tb_opd.dater)<2400,DATE_ADD(tb_opd.dater, INTERVAL 543 "
                        "YEAR),tb_opd.dater),'%d/%m/%Y'), tb_opd_doctype.DocTypeName from tb_opd "
                        "left join tb_opd_doctype on tb_opd.doctype_id = tb_opd_doctype.doctype_id"));
    int stored = 0;
    while (list.next()) {
        const QString table = list.value(3).toString();
        const int pages = list.value(4).toInt();
        if (pages <= 0 || !plainIdentifier(table))
            continue;
        const ScanText text{list.value(6).toString(), QStringLiteral("HN ") + list.value(0).toString(),
                            QStringLiteral("VN ") + list.value(1).toString(), list.value(5).toString()};
        QSqlQuery ins(db);
        exec(ins, QStringLiteral("delete from `%1` where vn = ? and hn = ? and doctype_id = ?").arg(table),
             {list.value(1), list.value(0), list.value(2)});
        exec(
            ins,
            QStringLiteral("insert into `%1` (vn, hn, doctype_id, imagescan) values (?, ?, ?, ?)").arg(table),
            {list.value(1), list.value(0), list.value(2), drawScan(text, pages)});
        ++stored;
    }
    QSqlQuery ipd(db);
    exec(ipd, QStringLiteral("select tb_ipd.hn, tb_ipd.an, tb_ipd.doctype, tb_ipd.tbl, tb_ipd.page_count, "
                             "DATE_FORMAT(DATE_ADD(tb_ipd.indate, INTERVAL 543 YEAR),'%d/%m/%Y'), "
                             "tb_ipd_doctype.doctypename from tb_ipd "
                             "left join tb_ipd_doctype on tb_ipd.doctype = tb_ipd_doctype.docid"));
    while (ipd.next()) {
        const QString table = ipd.value(3).toString();
        const int pages = ipd.value(4).toInt();
        if (pages <= 0 || !plainIdentifier(table))
            continue;
        const ScanText text{ipd.value(6).toString(), QStringLiteral("HN ") + ipd.value(0).toString(),
                            QStringLiteral("AN ") + ipd.value(1).toString(), ipd.value(5).toString()};
        QSqlQuery ins(db);
        exec(ins, QStringLiteral("delete from `%1` where an = ? and doctype = ?").arg(table),
             {ipd.value(1), ipd.value(2)});
        exec(ins, QStringLiteral("insert into `%1` (an, doctype, imagescan) values (?, ?, ?)").arg(table),
             {ipd.value(1), ipd.value(2), drawScan(text, pages)});
        ++stored;
    }
    std::printf("demo scans stored: %d\n", stored);
}

// Pins on a few demo documents, through the program's own pin store (which also creates the pin
// tables as the program does on its first double-click).
void pinDemoDocuments(kelvo::TDataModule1& dm) {
    dm.CheckTable();
    dm.PinOPD(QStringLiteral("660814021450"), QStringLiteral("000012345"), 1);
    dm.PinOPD(QStringLiteral("690617084458"), QStringLiteral("000012345"), 6);
    dm.PinOPD(QStringLiteral("670203142040"), QStringLiteral("000004521"), 2);
    dm.PinIPD(QStringLiteral("660000412"), QStringLiteral("000012345"), QStringLiteral("4"));
    dm.PinIPD(QStringLiteral("680000015"), QStringLiteral("000012345"), QStringLiteral("6"));
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    const QStringList names = {"host", "port", "user", "password", "his-db", "pdf-db", "ini", "work"};
    for (const QString& n : names)
        p.addOption(QCommandLineOption(n, n, n));
    p.process(app);
    for (const QString& n : names) {
        if (!p.isSet(n)) {
            std::fprintf(stderr, "missing --%s\n", qPrintable(n));
            return 2;
        }
    }
    kelvo::SettingsFormValues v;
    v.DB_SERVER = p.value("host");
    v.DB_NAME = p.value("pdf-db");
    v.USERNAME = p.value("user");
    v.PASSWORD = p.value("password");
    v.DB_PORT = p.value("port");
    v.HIS_DB_SERVER = p.value("host");
    v.HIS_DB_NAME = p.value("his-db");
    v.HIS_USERNAME = p.value("user");
    v.HIS_PASSWORD = p.value("password");
    v.HIS_DB_PORT = p.value("port");
    v.HN_LENGTH = "9";
    v.VN_LENGTH = "12";
    v.Startup = 0;
    v.VisibleTab = kelvo::visibleTabValue({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    v.StartTab = "1";
    try {
        kelvo::writeConfig(p.value("ini"), v);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(p.value("ini")), e.what());
        return 1;
    }
    QDir().mkpath(p.value("work"));

    try {
        kelvo::writeNoScanPlaceholder(QDir(p.value("work")).filePath(kelvo::road::kNoScanFile));

        kelvo::TDataModule1 dm;
        dm.Conn_PDF->Server = p.value("host");
        dm.Conn_PDF->Port = p.value("port").toInt();
        dm.Conn_PDF->Username = p.value("user");
        dm.Conn_PDF->Password = p.value("password");
        dm.Conn_PDF->Database = p.value("pdf-db");
        dm.Conn_PDF->setConnected(true);
        storeScans(dm.Conn_PDF->database());
        pinDemoDocuments(dm);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot prepare the demo scans: %s\n", e.what());
        return 1;
    }
    return 0;
}
