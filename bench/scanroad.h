#pragma once
// What the benchmarks that open documents through the document road share: a database of scanned
// OPD documents on the benchmark server, the data module connected to it, the wait for the drawn
// pages, and the process's peak memory.

#include "benchserver.h"
#include "data/datamodule.h"
#include "platform/drawingprocess.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/documentroad.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

namespace kelvo::bench {

// The process's peak resident memory since the last reset, in kilobytes.
inline long peakKilobytes() {
    return peakKilobytesOf(QCoreApplication::applicationPid());
}

// A new database NAME with the document types (1 is "EKG"), the OPD scans and the audit log, on a
// server that takes packets of 256 MB. Returns a connection to it, opened after the packet size was
// raised so that the larger size counts for it. Throws when the server refuses.
inline QSqlDatabase createScanDatabase(const Server& s, const QString& name) {
    QSqlDatabase admin = openDatabase(s, QString());
    exec(admin, QStringLiteral("set global max_allowed_packet = 268435456"));
    exec(admin, QStringLiteral("create database %1 character set utf8mb4").arg(name));
    QSqlDatabase db = openDatabase(s, name);
    exec(db, QStringLiteral("create table tb_opd_doctype (doctype_id int primary key, DocTypeName "
                            "varchar(255), doctype varchar(200))"));
    exec(db, QStringLiteral("insert into tb_opd_doctype values (1, 'EKG', 'EKG')"));
    exec(db, QStringLiteral("create table tb_opd_detail (id int auto_increment primary key, vn varchar(20), "
                            "hn varchar(9), doctype_id int, imagescan longblob, key (vn, doctype_id))"));
    exec(db, QStringLiteral("create table tb_opd_logfile (id int auto_increment primary key, username "
                            "varchar(255), logtype char(1), program varchar(50), actions varchar(50), "
                            "details varchar(500), ldate datetime, ipaddr varchar(50))"));
    return db;
}

inline void dropDatabase(const Server& s, const QString& name) {
    exec(openDatabase(s, QString()), QStringLiteral("drop database %1").arg(name));
}

// Stores PDF as the EKG of visit VN of patient 000000001.
inline void insertScan(QSqlDatabase db, const QString& vn, const QByteArray& pdf) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into tb_opd_detail (vn, hn, doctype_id, imagescan) values (?, "
                             "'000000001', 1, ?)"));
    q.addBindValue(vn);
    q.addBindValue(pdf);
    if (!q.exec())
        throw std::runtime_error(("insert failed: " + q.lastError().text()).toStdString());
}

// The data module's document connection to database NAME, as a workstation at 192.168.10.25.
inline void connectScans(TDataModule1& dm, const Server& s, const QString& name) {
    dm.Conn_PDF->Server = s.host;
    dm.Conn_PDF->Port = s.port;
    dm.Conn_PDF->Username = s.user;
    dm.Conn_PDF->Password = s.password;
    dm.Conn_PDF->Database = name;
    dm.Conn_PDF->setConnected(true);
    dm.hosxp_ipaddress = QStringLiteral("192.168.10.25");
}

// Paints the viewer as the screen would and waits until the pages in view are drawn.
inline void drawShownPages(PdfViewer& viewer) {
    viewer.viewport()->grab();
    while (viewer.isDrawing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    viewer.viewport()->grab();
}

// The document road as the record window holds it: the data module connected to database NAME,
// the shown and the work document, a 1000 x 800 viewer on screen and the page fields; the current
// directory is a temporary folder of its own while it lives.
struct RoadBench {
    RoadBench(const Server& s, const QString& name) {
        connectScans(dm, s, name);
        QDir::setCurrent(work.path());
        viewer.resize(1000, 800);
        viewer.show();
    }
    ~RoadBench() { QDir::setCurrent(previous); }
    RoadBench(const RoadBench&) = delete;
    RoadBench& operator=(const RoadBench&) = delete;

    // Opens the EKG of visit VN of patient 000000001.
    void open(const QString& vn) {
        theRoad.Load_PDF(&viewer, &start, &end, QStringLiteral("1"), QStringLiteral("tb_opd_detail"), vn,
                         QStringLiteral("000000001"));
    }

    TDataModule1 dm;
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    PdfDocument shown, workDoc;
    DocumentRoad theRoad{&dm, &shown, &workDoc};
    PdfViewer viewer;
    QLineEdit start, end;
};

} // namespace kelvo::bench
