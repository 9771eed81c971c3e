/*
 * Builds the single data module: two connections, then the catalogue, with every query a named
 * child bound to one connection. ConnectDB reads the settings into AppConfig and hands them to
 * connectPair, which closes, reconfigures and reopens both connections. writeAuditRow fills one of
 * two audit inserts and rewrites a single kind of failure message. The global DataModule1 is
 * cleared when the instance it points to is destroyed.
 */
#include "data/datamodule.h"
#include "platform/actionscope.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace kelvo {

TDataModule1* DataModule1 = nullptr;

TDataModule1::TDataModule1(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModule1"));
    // The connections must exist before the setup calls, because makeQuery binds each query to one
    // of these pointers.
    Conn_HIS = new Connection(QStringLiteral("Conn_HIS"), this);
    Conn_PDF = new Connection(QStringLiteral("Conn_PDF"), this);
    setupRecordQueries();
    setupSummaryQueries();
    setupDrugQueries();
    setupScanQueries();
    setupLoginQueries();
    setupAuditQueries();
    // Read_INIFile uses this path, so a test can replace it after construction and before
    // connecting.
    settingsPath = settingsFilePath();
    // Creating the module opens no connection.
    iversion = QStringLiteral("Kelvo %1").arg(QStringLiteral(KELVO_VERSION));
    tab_other = QStringLiteral("Patho");
}

TDataModule1::~TDataModule1() {
    // Only the registered instance clears the global, so destroying some other module leaves
    // DataModule1 in place.
    if (DataModule1 == this)
        DataModule1 = nullptr;
}

SqlQuery* TDataModule1::makeQuery(const char* name, Connection* connection) {
    // Parenting to the module deletes the query with it and lets queries() find it.
    return new SqlQuery(QString::fromLatin1(name), connection, this);
}

QList<SqlQuery*> TDataModule1::queries() const {
    // findChildren searches recursively by default, so a SqlQuery parented to any descendant is
    // also listed.
    return findChildren<SqlQuery*>();
}

void connectPair(Connection* pdf, Connection* his, const TConfig& config) {
    pdf->setConnected(false);
    pdf->Server = config.DB_SERVER;
    pdf->Database = config.DB_NAME;
    pdf->Username = config.USERNAME;
    pdf->Password = config.PASSWORD;
    // A port that is not a number throws here after the document side has already been closed. An
    // HIS port throws at its own line, when both sides are closed.
    pdf->Port = strToInt(config.DB_PORT);

    his->setConnected(false);
    his->Server = config.HIS_DB_SERVER;
    his->Database = config.HIS_DB_NAME;
    his->Username = config.HIS_USERNAME;
    his->Password = config.HIS_PASSWORD;
    his->Port = strToInt(config.HIS_DB_PORT);

    try {
        // If the document side fails, the HOSxP connect is skipped and that side stays closed from
        // the step above. catch (...) turns any exception into the one message.
        pdf->setConnected(true);
        his->setConnected(true);
    } catch (...) {
        dialogs::showMessage(QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้ กรุณาตรวจสอบการตั้งค่า"));
    }
}

void TDataModule1::ConnectDB() {
    Read_INIFile();
    connectPair(Conn_PDF, Conn_HIS, AppConfig);
}

void TDataModule1::writeAuditRow(AuditSide side, const QString& action, const QString& detail) {
    SqlQuery* q = side == AuditSide::OPD ? QryOPDLog : QryIPDLog;
    q->setParam(QStringLiteral("username"), hosxp_username);
    q->setParam(QStringLiteral("action"), action);
    q->setParam(QStringLiteral("detail"), detail);
    // The time is taken from the workstation's clock, not from the database server.
    q->setParam(QStringLiteral("idate"), QDateTime::currentDateTime());
    q->setParam(QStringLiteral("ipaddr"), hosxp_ipaddress);
    try {
        q->execSql();
    } catch (const DatabaseError& e) {
        // A row whose fate is unknown is never sent twice; the user is told of the record of
        // the look, not of some change.
        const QString& it = Connection::MayHaveBeenSavedWords;
        // Any other failure is rethrown unchanged. Only one whose message contains
        // MayHaveBeenSavedWords gets that phrase replaced, and its native code is kept.
        if (isQuietFailure(e) || !e.message().contains(it))
            throw;
        QString message = e.message();
        message.replace(it, QStringLiteral("The record of this look may or may not have been saved"));
        throw DatabaseError(message, e.nativeCode());
    }
}

void TDataModule1::setupAuditQueries() {
    QryOPDLog = makeQuery("QryOPDLog", Conn_PDF);
    QryOPDLog->setSql(
        QStringLiteral("insert into tb_opd_logfile (username,logtype,program,actions,details,ldate,ipaddr) \n"
                       "values (:username,'W','Kelvo',:action,:detail,:idate,:ipaddr)"));
    QryIPDLog = makeQuery("QryIPDLog", Conn_PDF);
    QryIPDLog->setSql(
        QStringLiteral("insert into tb_ipd_logfile (username,logtype,program,actions,details,ldate,ipaddr) \n"
                       "values (:username,'W','Kelvo',:action,:detail,:idate,:ipaddr)"));
}

} // namespace kelvo

namespace kelvo {

void TDataModule1::Read_INIFile() {
    // A file error from readConfig passes to the caller.
    readConfig(settingsPath, dataModuleDefaults(), AppConfig);
}

} // namespace kelvo
