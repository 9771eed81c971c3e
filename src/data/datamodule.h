#pragma once
// The single data module: both database connections, the catalogue of queries, the settings
// record and what the launcher learns about the logged-in HOSxP user.

#include "data/config.h"
#include "platform/connection.h"
#include "platform/sqlquery.h"

#include <QObject>
#include <QString>

namespace kelvo {

class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);
    ~TDataModule1() override;

    // Connections: HOSxP (only read) and the scanned-document database (read and written).
    Connection* Conn_HIS;
    Connection* Conn_PDF;

    // Catalogue, HOSxP side.
    SqlQuery* QryPatient;
    SqlQuery* QryOPD;
    SqlQuery* QryOPDScreen;
    SqlQuery* QryDraw;
    SqlQuery* QryTest;
    SqlQuery* QryDent;
    SqlQuery* QryDrug;
    SqlQuery* QryOper;
    SqlQuery* QryDiagText;
    SqlQuery* QryOpdAllergy;
    SqlQuery* QryDiag;
    SqlQuery* QryLab;
    SqlQuery* QryLabCheck;
    SqlQuery* QryLabGroup;
    SqlQuery* QryXray;
    SqlQuery* QryExecute;
    SqlQuery* QryLeftDrug;
    SqlQuery* QryRightDrug;
    SqlQuery* QryLeftDrugGrid;
    SqlQuery* QryRightDrugGrid;
    SqlQuery* QryLeftDrug2;
    SqlQuery* QryOnlineUser;
    SqlQuery* QryCanAccess;
    // Catalogue, scanned-document side.
    SqlQuery* QryCheckfield;
    SqlQuery* QryAddField;
    SqlQuery* QryPDFOPD;
    SqlQuery* QryPDFIPD;
    SqlQuery* QryOPDGroup;
    SqlQuery* QryIPDGroup;
    SqlQuery* QryOPDLog;
    SqlQuery* QryIPDLog;
    SqlQuery* QryScanList;
    SqlQuery* QryDoctype;
    SqlQuery* QryDocLicense;
    SqlQuery* QryDoctypeList;
    SqlQuery* QryIPDDetail;
    SqlQuery* QryPDFExecute;

    TConfig AppConfig;

    // Set by the launcher's double-click; false/empty until then.
    bool access_opd_scan = false;
    bool access_ipd_scan = false;
    bool access_view_emr = false;
    bool access_xray = false;
    QString hosxp_ipaddress;
    QString hosxp_username;

    QString iversion;
    QString tab_other;

    // Where the settings file lives: beside the executable. Tests point it elsewhere.
    QString settingsPath;

    // Reads the settings file into AppConfig.
    void Read_INIFile();
    // Reads the settings and (re)connects both databases; a failure to connect is shown in one
    // message. A port that is not a number throws ConvertError.
    void ConnectDB();

    // Writes one audit row: OPD rows to tb_opd_logfile, IPD rows to tb_ipd_logfile, with the
    // logged-in user, the workstation's clock and its address. A failed insert throws.
    enum class AuditSide { OPD, IPD };
    void writeAuditRow(AuditSide side, const QString& action, const QString& detail);

    // Pins of scanned documents and drug-visit marks, kept in the scanned-document database and
    // run on QryPDFExecute. Every value is bound; none of them catches a failure.
    // Creates the pin and mark tables when missing and brings an old drug-mark table
    // (vn1, hn, vn2) to the current layout.
    void CheckTable();
    void MarkDrug(const QString& vn, const QString& hn);
    void UnMarkDrug(const QString& hn);
    bool CheckPinDrug(const QString& vn);
    bool CheckPinDrugHN(const QString& hn);
    QString GetPinDrugVn(const QString& hn);
    bool CheckPinOPD(const QString& vn, const QString& hn, int doctype_id);
    void PinOPD(const QString& vn, const QString& hn, int doctype_id);
    void UnPinOPD(const QString& vn, const QString& hn, int doctype_id);
    bool CheckPinIPD(const QString& an, const QString& hn, const QString& doctype);
    void PinIPD(const QString& an, const QString& hn, const QString& doctype);
    void UnPinIPD(const QString& an, const QString& hn, const QString& doctype);
    // CheckPinOPD / CheckPinIPD for a whole document list in one statement: element i tells
    // whether document i carries a pin, compared exactly as the single checks compare. A list's
    // colours come from here, once per load or pin change, never from a drawing.
    struct OpdPinKey {
        QString vn, hn;
        int doctypeId = 0;
    };
    struct IpdPinKey {
        QString an, hn, doctype;
    };
    QVector<bool> CheckPinsOPD(const QVector<OpdPinKey>& docs);
    QVector<bool> CheckPinsIPD(const QVector<IpdPinKey>& docs);

    // SQL of the launcher's own queries on Conn_HIS: HOSxP's number of HN digits, and the newest
    // visit lock of a computer (:computername).
    static QString hnDigitSql();
    static QString vnLockSql();

    // The drug sheet's chronic-clinic switch: gives QryRightDrug and QryLeftDrug the texts that
    // list only visits with a chronic-clinic registration (true) or every visit (false). The
    // state is kept here beside the two texts, so a new record window starts in step with them.
    void setDrugChronicOnly(bool chronicOnly);
    bool drugChronicOnly() const { return drugChronicOnly_; }

    // Every catalogue query, for tests and for closing them together.
    QList<SqlQuery*> queries() const;

private:
    bool drugChronicOnly_ = false;
    SqlQuery* makeQuery(const char* name, Connection* connection);
    void setupRecordQueries();
    void setupSummaryQueries();
    void setupDrugQueries();
    void setupScanQueries();
    void setupScanListQueries();
    void setupLoginQueries();
    void setupAuditQueries();
};

// The one instance, created at start-up right after the launcher window.
extern TDataModule1* DataModule1;

// Closes a pair of connections (scanned-document side first), gives them the settings' values
// and opens them again; a failure to connect shows the one message and leaves the HOSxP side
// untried when the document side failed. A port that is not a number throws ConvertError
// before any connect.
void connectPair(Connection* pdf, Connection* his, const TConfig& config);

// True for a plain name: one or more ASCII letters, digits, underscores or dollar signs.
bool isPlainIdentifier(const QString& name);
// A table name read from a document list row as it goes into a statement: blanks around it
// trimmed, an optional database in front ("scan2569.tb_opd_detail"), each part a plain name
// quoted as an identifier ("`scan2569`.`tb_opd_detail`"). Anything else throws DatabaseError.
QString quotedTableName(const QString& table);
// The statement that reads one scanned document from the detail table that its list row names:
// OPD by :vn, :doctype and :hn (for QryPDFOPD), IPD by :an and :doctype (for QryPDFIPD). The
// table name goes through quotedTableName() before any statement is built. Each row carries the
// stored scan's length in "scan_size" and the scan itself in "imagescan" only when it is within
// the largest scan the system opens (NULL otherwise), so an oversized scan is never transferred.
QString opdDocumentSql(const QString& table);
QString ipdDocumentSql(const QString& table);

} // namespace kelvo
