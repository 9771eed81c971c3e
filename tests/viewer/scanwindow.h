#pragma once
// A window that holds the scanned-document sheets the way the record window does: the data
// module on fresh test databases, the shown and work documents with the real document road, a
// page control of twelve pages with the sheets at their page indices, the HN box and the flags.
// Tests run it in a temporary current directory that holds the "no scan" placeholder.

#include "data/datamodule.h"
#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/datagrid.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"
#include "support/scripteddialogs.h"
#include "support/testdb.h"
#include "viewer/doctypesheets.h"
#include "viewer/documentroad.h"
#include "viewer/ipdscansheet.h"
#include "viewer/opdscansheet.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kelvo::test {

// Runs the test in a temporary current directory with the placeholder in it.
class WorkDir {
public:
    WorkDir() : previous_(QDir::currentPath()) {
        EXPECT_TRUE(dir_.isValid());
        QDir::setCurrent(dir_.path());
        writeNoScanPlaceholder(QStringLiteral("noscan.pdf"));
    }
    ~WorkDir() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// A real PDF of the given number of pages, as a scan stored in a row.
inline QByteArray samplePdfBytes(int pages) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.pdf"));
    writeSamplePdf(file, pages);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class ScanWindow : public QWidget, public DocumentSheetHost {
public:
    explicit ScanWindow(const TestDatabases& db) {
        db.connect(dm);
        dm.CheckTable();
        dm.hosxp_username = QStringLiteral("HOSxP ทดสอบ");
        dm.hosxp_ipaddress = QStringLiteral("10.0.0.7");
        if (dm.QryOPD->sql().isEmpty())
            dm.QryOPD->setSql(QStringLiteral("select vn, hn from ovst where hn = :hn order by vstdate desc"));
        if (dm.QryPatient->sql().isEmpty())
            dm.QryPatient->setSql(QStringLiteral(
                "select hn, concat(pname,fname,' ',lname) as fullname from patient where patient.hn = :hn"));

        TxtHN = new QLineEdit(this);
        pages = new QTabWidget(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(TxtHN);
        layout->addWidget(pages, 1);
        for (int i = 0; i < 12; ++i)
            pages->addTab(new QWidget, QString::number(i));
        const auto place = [this](int index, QWidget* sheet) {
            auto* l = new QVBoxLayout(pages->widget(index));
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(sheet);
        };
        for (const DocTypeMember& m : docTypeMembers()) {
            auto* sheet = new DocTypeSheet(m, *this);
            docSheets << sheet;
            place(m.pageIndex, sheet);
        }
        opd = new OPDScanSheet(*this);
        place(OPDScanSheet::PageIndex, opd);
        ipd = new IPDScanSheet(*this);
        place(IPDScanSheet::PageIndex, ipd);
        resize(1200, 800);
        // As the record window's FormShow does: quiet until a loader has run.
        FlgonLoad = true;
    }

    // The patient of a search: the HN box, the patient row and the visit list.
    void searchPatient(const QString& hn) {
        TxtHN->setText(hn);
        dm.QryPatient->setParam(QStringLiteral("hn"), hn);
        dm.QryPatient->open();
        dm.QryOPD->setParam(QStringLiteral("hn"), hn);
        dm.QryOPD->open();
    }
    // Makes a sheet active without running its loader (the tests run loaders themselves).
    void activate(int pageIndex) {
        const QSignalBlocker block(pages);
        pages->setCurrentIndex(pageIndex);
    }
    DocTypeSheet* docSheet(const char* code) const {
        for (DocTypeSheet* s : docSheets) {
            if (qstrcmp(s->member().docCode, code) == 0)
                return s;
        }
        return nullptr;
    }

    TDataModule1* dataModule() const override { return const_cast<TDataModule1*>(&dm); }
    bool& loadingDocuments() override { return FlgonLoad; }
    bool& typeFilterAtWork() override { return flgCboTypeChage; }
    bool& doctorFilterAtWork() override { return flgCboDoctorChage; }
    int activePageIndex() const override { return pages->currentIndex(); }
    QString hnText() const override { return TxtHN->text(); }
    PdfDocument* shownDocument() const override { return const_cast<PdfDocument*>(&gtPDFDocument1); }
    void loadOpdDocument(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& doctypeId,
                         const QString& tbl, const QString& vn, const QString& hn) override {
        opdOpenings << vn + QLatin1Char('/') + doctypeId;
        road.Load_PDF(view, start, end, doctypeId, tbl, vn, hn);
    }
    void loadIpdDocument(const QString& doctype) override {
        road.Load_IPDPDF(ipd->IPDView, ipd->TxtIPDStart, ipd->TxtIPDEnd, doctype);
    }
    bool askDocumentPassword(DocumentSide side) override { return road.AskDocumentPassword(side); }
    void showPreview() override { ++previews; }

    TDataModule1 dm;
    PdfDocument gtPDFDocument1;
    PdfDocument gtPDFDocument2;
    DocumentRoad road{&dm, &gtPDFDocument1, &gtPDFDocument2};
    QLineEdit* TxtHN = nullptr;
    QTabWidget* pages = nullptr;
    OPDScanSheet* opd = nullptr;
    IPDScanSheet* ipd = nullptr;
    QVector<DocTypeSheet*> docSheets;
    bool FlgonLoad = false;
    bool flgCboTypeChage = false;
    bool flgCboDoctorChage = false;
    int previews = 0;
    // Every OPD opening asked of the road, as "vn/type id", in order.
    QStringList opdOpenings;
};

// Patients: A (000000101) with visits, OPD documents of several types and doctors and IPD
// documents over three admissions; B (000000202) with visits, no OPD document and a confidential
// IPD document first; C (000000303) with documents but no visit.
inline const QString HnA = QStringLiteral("000000101");
inline const QString HnB = QStringLiteral("000000202");
inline const QString HnC = QStringLiteral("000000303");
// The doctor of A's newest EKG: a quote and a backslash in a licence text.
inline const QString OddDoctor = QStringLiteral("O'Brien\\x");
inline const QString OpdPassword = QStringLiteral("opd-secret");

inline void seedDocuments(const TestDatabases& db) {
    QSqlDatabase his = db.his();
    TestDatabases::exec(his, "insert into patient (hn, pname, fname, lname) values "
                             "('000000101','นาย','ทดสอบ','เอกสาร'),('000000202','นาง','สอง','ทดสอบ'),"
                             "('000000303','นาย','สาม','ทดสอบ')");
    TestDatabases::exec(
        his, "insert into ovst (vn, hn, vstdate) values ('660000000003','000000101','2023-05-01'),"
             "('650000000002','000000101','2022-03-01'),('670000000001','000000202','2024-02-03')");
    QSqlDatabase pdf = db.pdf();
    TestDatabases::exec(pdf, "insert into tb_opd_doctype (doctype_id, DocTypeName, doctype) values "
                             "(1,'EKG 12 lead','EKG'),(2,'Lab outside','LAB'),(3,'Referral','REF'),"
                             "(4,'Ultrasound','ULT'),(5,'Pathology','PAT'),(6,'OPD card',NULL)");
    struct Opd {
        const char* hn;
        const char* vn;
        const char* dater;
        int type;
        QString doctor;
        QVariant tbl;
        const char* ishiden;
        const char* admit;
        int pages; // 0: no stored scan
    };
    const Opd opd[] = {
        {"000000101", "660000000003", "2023-05-01", 1, OddDoctor, "tb_opd_detail", "0", "0", 3},
        {"000000101", "660000000003", "2023-05-01", 6, "12345", "tb_opd_detail", "0", "1", 1},
        {"000000101", "650000000002", "2022-03-01", 1, "12345", "tb_opd_detail_2", "1", "0", 2},
        {"000000101", "640000000001", "2021-01-01", 2, "ว.999", "tb_opd_detail", "0", "0", 1},
        {"000000101", "640000000001", "2021-01-01", 3, "999", "tb_opd_detail", "0", "0", 0},
        {"000000101", "630000000000", "2020-01-01", 2, "12345", "tb_opd_detail", "1", "0", 1},
        {"000000101", "620000000000", "2019-01-01", 4, "12345", QVariant(), "0", "0", 0},
        {"000000303", "690000000009", "2026-01-01", 1, "12345", "tb_opd_detail", "0", "0", 1},
    };
    for (const Opd& d : opd) {
        TestDatabases::exec(pdf,
                            "insert into tb_opd (hn, vn, dater, doctype_id, doctor, tbl, ishiden, admit) "
                            "values (?,?,?,?,?,?,?,?)",
                            {d.hn, d.vn, d.dater, d.type, d.doctor, d.tbl, d.ishiden, d.admit});
        if (d.pages > 0) {
            TestDatabases::exec(
                pdf,
                QStringLiteral("insert into %1 (vn, hn, doctype_id, imagescan) values (?,?,?,?)")
                    .arg(d.tbl.toString()),
                {d.vn, d.hn, d.type, samplePdfBytes(d.pages)});
        }
    }
    TestDatabases::exec(pdf, "insert into tb_opd_login (group_name, pass_secret) values ('secret', ?)",
                        {OpdPassword});

    TestDatabases::exec(pdf, "insert into tb_ipd_doctype (docid, doctypename) values "
                             "(1,'Admission note'),(2,'Progress note'),(4,'Nurse note'),(999,'Secret')");
    struct Ipd {
        const char* hn;
        const char* an;
        const char* doctype;
        const char* ishiden;
        const char* tbl;
        const char* indate;
        int pages;
    };
    const Ipd ipd[] = {
        {"000000101", "660000412", "1", "0", "tb_ipd_doctype_detail", "2023-08-14", 2},
        {"000000101", "660000412", "4", "1", "tb_ipd_doctype_detail", "2023-08-14", 1},
        {"000000101", "680000015", "1", "0", "tb_ipd_detail_2", "2025-01-20", 1},
        {"000000101", "680000015", "999", "1", "tb_ipd_detail_2", "2025-01-20", 1},
        {"000000101", "590000001", "2", "0", "tb_ipd_doctype_detail", "2026-02-01", 0},
        {"000000202", "670000087", "999", "1", "tb_ipd_doctype_detail", "2024-02-03", 1},
        {"000000202", "650000001", "2", "0", "tb_ipd_doctype_detail", "2022-05-05", 1},
    };
    for (const Ipd& d : ipd) {
        TestDatabases::exec(pdf,
                            "insert into tb_ipd (hn, an, doctype, ishiden, tbl, indate) values (?,?,?,?,?,?)",
                            {d.hn, d.an, d.doctype, d.ishiden, d.tbl, d.indate});
        if (d.pages > 0) {
            TestDatabases::exec(
                pdf, QStringLiteral("insert into %1 (an, doctype, imagescan) values (?,?,?)").arg(d.tbl),
                {d.an, d.doctype, samplePdfBytes(d.pages)});
        }
    }
}

// Audit rows of one kind written so far.
inline int auditRows(const TestDatabases& db, const char* table, const char* action) {
    return TestDatabases::scalar(
               db.pdf(), QStringLiteral("select count(*) from %1 where actions = ?").arg(table), {action})
        .toInt();
}

} // namespace kelvo::test
