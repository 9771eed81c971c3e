#include "platform/connection.h"
#include "platform/errors.h"

#include <QAtomicInt>
#include <QSqlError>

namespace kelvo {
namespace {
QAtomicInt connectionCounter;
}

Connection::Connection(const QString& objectName, QObject* parent)
    : QObject(parent),
      qtName_(QStringLiteral("kelvo-%1-%2").arg(objectName).arg(connectionCounter.fetchAndAddRelaxed(1))) {
    setObjectName(objectName);
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), qtName_);
}

Connection::~Connection() {
    {
        QSqlDatabase db = QSqlDatabase::database(qtName_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(qtName_);
}

void Connection::setConnected(bool connected) {
    QSqlDatabase db = QSqlDatabase::database(qtName_, false);
    if (!connected) {
        if (db.isOpen())
            db.close();
        return;
    }
    if (db.isOpen())
        return;
    // The client library cuts a port to 16 bits: 99999 would reach port 34463, another server.
    if (Port < 0 || Port > 65535)
        throw DatabaseError(QStringLiteral("Port %1 is not a TCP port").arg(Port));
    db.setHostName(Server);
    db.setDatabaseName(Database);
    db.setUserName(Username);
    db.setPassword(Password);
    db.setPort(Port);
    // A workstation must not hang on an unreachable server; reads and writes get their own limit.
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=60"));
    if (!db.open()) {
        const QSqlError err = db.lastError();
        throw DatabaseError(err.text(), err.nativeErrorCode().toInt());
    }
}

bool Connection::connected() const {
    return QSqlDatabase::database(qtName_, false).isOpen();
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(qtName_, false);
}

namespace {
bool isConnectionLost(const QSqlError& err) {
    const int code = err.nativeErrorCode().toInt();
    return code == 2006 || code == 2013;
}
} // namespace

QSqlQuery Connection::exec(const QString& statement, StatementKind kind, const QString& label) {
    if (!connected())
        throw DatabaseError(QStringLiteral("%1: connection is closed").arg(label));
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (q.exec(statement))
            return q;
        const QSqlError err = q.lastError();
        // A read runs once more on a fresh connection when the server dropped the old one; a
        // statement that changes data is never repeated.
        if (attempt == 0 && isConnectionLost(err)) {
            try {
                reconnect();
            } catch (const DatabaseError&) {
                // The server is still away: report the original failure.
            }
            if (kind == Read && connected())
                continue;
        }
        throw DatabaseError(err.text().isEmpty() ? QStringLiteral("%1 failed").arg(label) : err.text(),
                            err.nativeErrorCode().toInt());
    }
}

void Connection::reconnect() {
    setConnected(false);
    setConnected(true);
}

} // namespace kelvo
