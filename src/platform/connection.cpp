#include "platform/connection.h"
#include "platform/actionscope.h"
#include "platform/errors.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <mysql.h>
#include <poll.h>

namespace kelvo {
namespace {

QAtomicInt connectionCounter;

// MySQL client and server error numbers the rules below act on.
constexpr int ServerGoneAway = 2006;  // the client found the connection gone before sending
constexpr int LostDuringQuery = 2013; // the connection broke after the statement was sent
constexpr int LockWaitTimedOut = 1205;
constexpr int StatementTimedOutMariaDb = 1969; // max_statement_time reached
constexpr int StatementTimedOutMySql = 3024;   // max_execution_time reached

QString driverText(const QSqlError& err) {
    const QString text = err.databaseText().isEmpty() ? err.text() : err.databaseText();
    return text.trimmed();
}

QString connectOptions(int connectTimeout, int readTimeout) {
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
        .arg(connectTimeout)
        .arg(readTimeout);
}

// Whether the text the server shows for a session it is running (the statement, or the rest of a
// text of several statements from the one running) belongs to the statement we sent.
bool isRunning(const QString& shown, const QString& statement) {
    const QString part = shown.trimmed();
    return !part.isEmpty() && statement.contains(part.left(4096));
}

// The server's identity as one text, read when a session opens and again by a side connection.
// Host name and port tell servers apart on a network, the server id a replica from its source,
// the data directory and pid file two servers of one host.
QString serverIdentity() {
    return QStringLiteral("concat_ws('|', @@hostname, @@port, @@server_id, @@datadir, @@pid_file)");
}

// What became of a failed statement, as the sentence its message gives: a read read nothing; a
// write was not saved, or may have run when it reached the server and the answer was lost.
QString outcomeText(Connection::StatementKind kind, bool mayHaveRun) {
    if (kind == Connection::Read)
        return QStringLiteral("Nothing was read.");
    return mayHaveRun ? Connection::MayHaveBeenSaved : QStringLiteral("Nothing was saved.");
}

// The error of a statement the server ended after waiting for seconds (a lock held elsewhere, its
// statement limit): before and after say what happened around "after N seconds"; it was not run
// again, and the server's own words follow.
DatabaseError endedAfterWaiting(const QString& label, const QString& before, int seconds,
                                const QString& after, Connection::StatementKind kind,
                                const QString& serverText, int code) {
    return DatabaseError(
        (QStringLiteral("%1: ") + before + QStringLiteral(" after %2 seconds") + after +
         QStringLiteral(" %3Try again in a moment. (%4)"))
            .arg(label)
            .arg(seconds)
            .arg(kind == Connection::Write ? outcomeText(kind, false) + QLatin1Char(' ') : QString(),
                 serverText),
        code);
}

// The error of a statement the server gave up on after waiting for another session's lock: the
// data is busy; such a statement is not run again.
DatabaseError lockWaitError(const QString& label, Connection::StatementKind kind, const QString& serverText) {
    return endedAfterWaiting(
        label,
        QStringLiteral("the data is busy: another user or program holds it locked, and the "
                       "server stopped waiting"),
        Connection::LockWaitTimeout, QStringLiteral("."), kind, serverText, LockWaitTimedOut);
}

} // namespace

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
    if (!connected) {
        wanted_ = false;
        sessionId_ = 0;
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
        return;
    }
    if (this->connected())
        return;
    open();
    wanted_ = true;
}

void Connection::open() {
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
    sessionId_ = 0;
    // The client library cuts a port to 16 bits: 99999 would reach port 34463, another server.
    if (Port < 0 || Port > 65535)
        throw DatabaseError(QStringLiteral("Port %1 is not a TCP port").arg(Port));
    db.setHostName(Server);
    db.setDatabaseName(Database);
    db.setUserName(Username);
    db.setPassword(Password);
    db.setPort(Port);
    db.setConnectOptions(connectOptions(ConnectTimeout, readTimeout));
    if (!db.open()) {
        const QSqlError err = db.lastError();
        throw DatabaseError(driverText(err), err.nativeErrorCode().toInt());
    }
    try {
        setupSession();
    } catch (...) {
        db.close();
        sessionId_ = 0;
        throw;
    }
}

QString Connection::sessionSqlMode(const QString& serverMode) {
    QStringList kept;
    for (const QString& flag : serverMode.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString f = flag.trimmed();
        if (f.compare(QLatin1String("ONLY_FULL_GROUP_BY"), Qt::CaseInsensitive) == 0 ||
            f.compare(QLatin1String("ANSI"), Qt::CaseInsensitive) == 0)
            continue;
        kept << f;
    }
    return kept.join(QLatin1Char(','));
}

int Connection::statementTimeLimit() const {
    return qMax(1, readTimeout - 1);
}

int Connection::lockWaitLimit() const {
    return qMin(LockWaitTimeout, qMax(1, statementTimeLimit() - 1));
}

void Connection::setupSession() {
    QSqlDatabase db = database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select connection_id(), @@session.sql_mode, @@version, ") +
                serverIdentity()) ||
        !q.next()) {
        const QSqlError err = q.lastError();
        throw DatabaseError(driverText(err), err.nativeErrorCode().toInt());
    }
    sessionId_ = q.value(0).toLongLong();
    const QString mode = sessionSqlMode(q.value(1).toString());
    mariadb_ = q.value(2).toString().contains(QLatin1String("mariadb"), Qt::CaseInsensitive);
    serverIdentity_ = q.value(3).toString();
    q.finish();
    // The mode is a list of flag names the server itself reported; it goes back as a quoted
    // literal, each flag being letters and underscores only.
    for (const QString& flag : mode.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (QChar c : flag) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127)
                throw DatabaseError(QStringLiteral("The server reports an unknown SQL mode: %1").arg(mode));
        }
    }
    // Autocommit: on a server whose default is off, every write would wait in one open
    // transaction for as long as the program runs and be rolled back at its end, and every read
    // would keep seeing the data as it was at the session's first read. MariaDB ends any statement
    // at max_statement_time (seconds); MySQL ends reads at max_execution_time (milliseconds).
    const QString statementLimit =
        mariadb_ ? QStringLiteral("session max_statement_time = if(@@session.max_statement_time > 0, "
                                  "least(@@session.max_statement_time, %1), %1)")
                       .arg(statementTimeLimit())
                 : QStringLiteral("session max_execution_time = if(@@session.max_execution_time > 0, "
                                  "least(@@session.max_execution_time, %1), %1)")
                       .arg(statementTimeLimit() * 1000);
    const QString set =
        QStringLiteral("set session autocommit = 1, session lock_wait_timeout = "
                       "least(@@session.lock_wait_timeout, %1), session innodb_lock_wait_timeout = "
                       "least(@@session.innodb_lock_wait_timeout, %1), %3, session sql_mode = '%2'")
            .arg(lockWaitLimit())
            .arg(mode, statementLimit);
    if (!q.exec(set)) {
        const QSqlError err = q.lastError();
        throw DatabaseError(driverText(err), err.nativeErrorCode().toInt());
    }
}

bool Connection::connected() const {
    return database().isOpen();
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(qtName_, false);
}

bool Connection::isConnectionLost(int nativeCode) {
    return nativeCode == ServerGoneAway || nativeCode == LostDuringQuery;
}

QString Connection::errorText(const QSqlError& err, const QString& label) {
    const QString text = driverText(err);
    return text.isEmpty() ? QStringLiteral("%1 failed").arg(label) : text;
}

void Connection::reopenFor(StatementKind kind, const QString& label, bool mayHaveRun) {
    try {
        open();
    } catch (const DatabaseError& e) {
        // open() leaves the connection closed when it fails.
        const QString message =
            QStringLiteral("%1: the connection to the database server was lost and cannot be opened "
                           "again (%2). %3 Try again when the server is back.")
                .arg(label, e.message().trimmed(), outcomeText(kind, mayHaveRun));
        // Unreachable, not answering or refusing the login: the rest of the action is not sent.
        ActionScope::abandonCurrent(message);
        throw DatabaseError(message, e.nativeCode());
    }
}

bool Connection::endSessionOnServer(qint64 id, const QString& statement) const {
    if (id <= 0 || serverIdentity_.isEmpty())
        return false;
    bool ended = false;
    const QString name = qtName_ + QStringLiteral("-stop");
    {
        QSqlDatabase side = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        side.setHostName(Server);
        side.setUserName(Username);
        side.setPassword(Password);
        side.setPort(Port);
        const int limit = qMin(SideTimeout, readTimeout);
        side.setConnectOptions(connectOptions(limit, limit));
        if (side.open()) {
            // A relay or a failover address may lead the side connection to another server, where
            // the same session id names another user's session: nothing is ended there. Nor is a
            // session that has moved on from our statement.
            QSqlQuery q(side);
            const bool sameServer = q.exec(QStringLiteral("select ") + serverIdentity()) && q.next() &&
                                    q.value(0).toString() == serverIdentity_;
            q.finish();
            const bool sameStatement =
                sameServer &&
                q.exec(QStringLiteral("select info from information_schema.processlist where id = %1 "
                                      "and command = 'Query'")
                           .arg(id)) &&
                q.next() && isRunning(q.value(0).toString(), statement);
            q.finish();
            if (sameStatement && q.exec(QStringLiteral("kill connection %1").arg(id))) {
                ended = true;
                // The server ends the session on its own time; wait (briefly) until it is gone.
                for (int polls = 0; polls < 40; ++polls) {
                    QSqlQuery left(side);
                    if (!left.exec(QStringLiteral(
                                       "select count(*) from information_schema.processlist where id = %1")
                                       .arg(id)) ||
                        !left.next() || left.value(0).toInt() == 0)
                        break;
                    QThread::msleep(25);
                }
            }
            side.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ended;
}

void Connection::throwUnanswered(const QString& statement, StatementKind kind, const QString& label,
                                 int code) {
    // The client gave up waiting for an answer. The server may still be working on the statement
    // or be stopped altogether: end that session there when it can be made sure of, and open a new
    // one for the next statement.
    const qint64 id = sessionId_;
    {
        QSqlDatabase db = database();
        db.close();
    }
    sessionId_ = 0;
    const bool stopped = endSessionOnServer(id, statement);
    const QString message =
        stopped
            ? QStringLiteral("%1: the database server did not answer within %2 seconds (the data may be "
                             "busy); the statement was stopped and not run again.%3")
                  .arg(label)
                  .arg(readTimeout)
                  .arg(kind == Write ? QStringLiteral(" %1.").arg(MayHaveBeenSavedWords) : QString())
            : QStringLiteral("%1: the database server did not answer within %2 seconds, and the statement "
                             "could not be stopped there (the server could not be reached and made sure of "
                             "from a second connection): it may still run. %3 Try again when the server "
                             "answers.")
                  .arg(label)
                  .arg(readTimeout)
                  .arg(outcomeText(kind, true));
    ActionScope::abandonCurrent(message);
    throw DatabaseError(message, code);
}

st_mysql* Connection::clientHandle() const {
    const QSqlDatabase db = database();
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    // The driver hands it over as MYSQL*, which the type system names after the structure.
    const char* type = handle.typeName();
    if (qstrcmp(type, "MYSQL*") != 0 && qstrcmp(type, "st_mysql*") != 0)
        return nullptr;
    return *static_cast<MYSQL* const*>(handle.constData());
}

bool Connection::sessionEnded() {
    MYSQL* mysql = clientHandle();
    const int fd = mysql ? int(mysql_get_socket(mysql)) : -1;
    if (fd >= 0) {
        // Between statements the server sends nothing: a socket with something to read (the end
        // of the stream, or a last word before the server closed it) belongs to a session that is
        // over.
        pollfd p{};
        p.fd = fd;
        p.events = POLLIN | POLLRDHUP;
        const int ready = ::poll(&p, 1, 0);
        if (ready >= 0)
            return ready > 0;
    }
    QSqlQuery probe(database());
    if (probe.exec(QStringLiteral("do 0")))
        return false;
    const QSqlError err = probe.lastError();
    const int code = err.nativeErrorCode().toInt();
    if (isConnectionLost(code))
        return true;
    throw DatabaseError(driverText(err), code);
}

void Connection::beforeSending(StatementKind kind, const QString& label) {
    if (ActionScope* action = ActionScope::current())
        action->checkBeforeSending(label, lockWaitLimit());
    if (!connected()) {
        if (!wanted_)
            throw DatabaseError(QStringLiteral("%1: connection is closed").arg(label));
        reopenFor(kind, label, false);
    } else if (kind == Write && sessionEnded()) {
        // A connection left idle may have lost its server (a restart, a session ended there)
        // without the client knowing, and the first statement sent on it then fails as "lost
        // during query", which for a change leaves open whether it ran. That is settled before
        // the change is sent.
        reopenFor(kind, label, false);
    }
}

void Connection::afterFailure(const QString& statement, StatementKind kind, const QString& label, int code,
                              const QString& text, qint64 elapsedMs, bool retried) {
    if (code == LockWaitTimedOut) {
        // The server gave up waiting for another session's lock and rolled the statement back;
        // running it again would only wait again.
        ActionScope::addWaitedToCurrent(elapsedMs);
        throw lockWaitError(label, kind, text);
    }
    if (code == StatementTimedOutMariaDb || code == StatementTimedOutMySql) {
        ActionScope::addWaitedToCurrent(elapsedMs);
        throw endedAfterWaiting(
            label, QStringLiteral("the database server stopped the statement"), statementTimeLimit(),
            QStringLiteral(" (the data may be busy); it was not run again."), kind, text, code);
    }
    if (code == LostDuringQuery && elapsedMs >= (readTimeout - 1) * 1000LL)
        throwUnanswered(statement, kind, label, code);
    if (isConnectionLost(code)) {
        if (retried) {
            ActionScope::abandonCurrent(text);
            throw DatabaseError(text, code);
        }
        // "Gone away" is reported before anything is sent; "lost during query" after the
        // statement went out, so a change may have run.
        const bool mayHaveRun = code == LostDuringQuery;
        reopenFor(kind, label, kind == Write && mayHaveRun);
        if (kind == Read || !mayHaveRun)
            return;
        throw DatabaseError(
            QStringLiteral("%1: the connection to the database server was lost while the statement was "
                           "being sent. %2 The connection is open again. (%3)")
                .arg(label, MayHaveBeenSaved, text),
            code);
    }
    throw DatabaseError(text, code);
}

const QString Connection::MayHaveBeenSavedWords = QStringLiteral("It may or may not have been saved");
const QString Connection::MayHaveBeenSaved =
    MayHaveBeenSavedWords + QStringLiteral(", so it was not sent again.");

QSqlQuery Connection::exec(const QString& statement, StatementKind kind, const QString& label) {
    beforeSending(kind, label);
    for (bool retried = false;; retried = true) {
        QElapsedTimer clock;
        clock.start();
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (q.exec(statement))
            return q;
        const QSqlError err = q.lastError();
        afterFailure(statement, kind, label, err.nativeErrorCode().toInt(), errorText(err, label),
                     clock.elapsed(), retried);
    }
}

} // namespace kelvo
