/*
 * Gives each test a private pair of hospital and scan databases on the shared server, named by a
 * per-process unique tag, loaded from fixture scripts and dropped on destruction. Connections are
 * registered by name and opened lazily through one helper, so his() and pdf() reuse them. A SQL
 * splitter lets whole scripts run one statement at a time. PrivateServer starts its own database
 * server through the project's db script on a free loopback port, and can freeze and thaw it with
 * signals.
 */
#include "support/testdb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <stdexcept>

#include <csignal>
#include <sys/types.h>

namespace kelvo::test {

// ADD_FAILURE records the reason before the throw, so a test run without a configured server fails
// with that message.
ServerInfo server() {
    ServerInfo s;
    s.host = qEnvironmentVariable("KELVO_TEST_DB_HOST");
    s.port = qEnvironmentVariableIntValue("KELVO_TEST_DB_PORT");
    s.user = qEnvironmentVariable("KELVO_TEST_DB_USER");
    s.password = qEnvironmentVariable("KELVO_TEST_DB_PASSWORD");
    if (s.host.isEmpty() || s.port == 0 || s.user.isEmpty()) {
        ADD_FAILURE() << "The test database server is not set: run the suite through scripts/test, or set "
                         "KELVO_TEST_DB_HOST/PORT/USER/PASSWORD";
        throw std::runtime_error("no test database server");
    }
    return s;
}

namespace {

// A process-wide counter, so two TestDatabases in the same process never share a tag.
QAtomicInt counter;

// An already registered connection is reused and opened only if it is closed, so repeated his()
// calls cost no reconnect. An empty database name connects with no default schema.
QSqlDatabase openAdmin(const ServerInfo& s, const QString& connName, const QString& database) {
    QSqlDatabase db = QSqlDatabase::contains(connName) ? QSqlDatabase::database(connName, false)
                                                       : QSqlDatabase::addDatabase("QMYSQL", connName);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(database);
    if (!db.isOpen() && !db.open())
        throw std::runtime_error(
            ("cannot connect to the test server: " + db.lastError().text()).toStdString());
    return db;
}

QString fixturePath(const QString& name) {
    return QStringLiteral(KELVO_FIXTURES_DIR "/") + name;
}

} // namespace

QStringList splitSqlScript(const QString& script) {
    QStringList out;
    QString cur;
    const int n = int(script.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        if (c == '\'' || c == '"' || c == '`') {
            cur += c;
            for (++i; i < n; ++i) {
                cur += script.at(i);
                if (script.at(i) == '\\' && c != '`' && i + 1 < n) {
                    cur += script.at(++i);
                } else if (script.at(i) == c) {
                    break;
                }
            }
            continue;
        }
        // The scan stops on the newline, the loop's ++i skips it, and the appended newline keeps
        // the lines on either side apart.
        if (c == '-' && i + 1 < n && script.at(i + 1) == '-') {
            while (i < n && script.at(i) != '\n')
                ++i;
            cur += '\n';
            continue;
        }
        if (c == '/' && i + 1 < n && script.at(i + 1) == '*') {
            const int end = script.indexOf("*/", i + 2);
            // end+1 lands on the closing '/', which the loop's ++i then steps past. An unclosed
            // comment swallows the rest of the script.
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == ';') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// Values bind positionally to '?' placeholders in order. Any prepare or execution failure throws,
// with the error and the first 400 characters of the SQL.
void TestDatabases::exec(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw std::runtime_error(
            ("SQL failed: " + q.lastError().text() + "\n" + sql.left(400)).toStdString());
}

QVariant TestDatabases::scalar(QSqlDatabase db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw std::runtime_error(
            ("SQL failed: " + q.lastError().text() + "\n" + sql.left(400)).toStdString());
    // The result is the first column of the first row, or an invalid QVariant when there is no
    // row.
    return q.next() ? q.value(0) : QVariant();
}

int TestDatabases::count(QSqlDatabase db, const QString& table) {
    return scalar(db, QStringLiteral("select count(*) from `%1`").arg(table)).toInt();
}

// The whole file is decoded as UTF-8. Statements run in order, unprepared, and the first failure
// throws with the file name, so later statements never run.
void TestDatabases::execFile(QSqlDatabase db, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    const QString script = QString::fromUtf8(f.readAll());
    for (const QString& stmt : splitSqlScript(script)) {
        QSqlQuery q(db);
        if (!q.exec(stmt))
            throw std::runtime_error(
                ("fixture " + path + " failed: " + q.lastError().text() + "\n" + stmt.left(400))
                    .toStdString());
    }
}

TestDatabases::TestDatabases(const QStringList& extraHisFixtures, const QStringList& extraPdfFixtures)
    : TestDatabases(extraHisFixtures, extraPdfFixtures, server()) {}

TestDatabases::TestDatabases(const QStringList& extraHisFixtures, const QStringList& extraPdfFixtures,
                             const ServerInfo& server)
    : server_(server) {
    // The tag joins the pid, the process counter and eight random characters, so parallel test
    // processes on one server cannot collide, as in "t_his_4211_0_1a2b3c4d".
    const QString tag = QStringLiteral("%1_%2_%3")
                            .arg(QCoreApplication::applicationPid())
                            .arg(counter.fetchAndAddRelaxed(1))
                            .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    hisName_ = QStringLiteral("t_his_") + tag;
    pdfName_ = QStringLiteral("t_pdf_") + tag;
    hisConn_ = QStringLiteral("testdb-his-") + tag;
    pdfConn_ = QStringLiteral("testdb-pdf-") + tag;
    {
        // An admin connection without a default database is needed because the databases do not
        // exist yet.
        QSqlDatabase admin = openAdmin(server_, QStringLiteral("testdb-admin-") + tag, QString());
        exec(admin, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                        .arg(hisName_));
        exec(admin, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                        .arg(pdfName_));
        admin.close();
    }
    // removeDatabase comes after the block that holds the QSqlDatabase handle, because Qt warns
    // when a connection is removed while a handle to it is still alive.
    QSqlDatabase::removeDatabase(QStringLiteral("testdb-admin-") + tag);
    // The base fixture loads first and the extras follow in the given order, so a variant can
    // alter or drop what the base made.
    execFile(his(), fixturePath(QStringLiteral("hosxp.sql")));
    for (const QString& f : extraHisFixtures)
        execFile(his(), fixturePath(f));
    execFile(pdf(), fixturePath(QStringLiteral("scan.sql")));
    for (const QString& f : extraPdfFixtures)
        execFile(pdf(), fixturePath(f));
}

// The drop runs over the hospital connection, and both databases sit on the same server. The try
// block swallows a failed reconnect so the destructor never throws.
TestDatabases::~TestDatabases() {
    try {
        QSqlDatabase db = his();
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(hisName_));
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(pdfName_));
    } catch (...) {
    }
    // Each handle lives in its own block so that it is released before removeDatabase.
    for (const QString& c : {hisConn_, pdfConn_}) {
        {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
}

QSqlDatabase TestDatabases::his() const {
    return openAdmin(server_, hisConn_, hisName_);
}
QSqlDatabase TestDatabases::pdf() const {
    return openAdmin(server_, pdfConn_, pdfName_);
}

// This only closes the connections. The next his() or pdf() finds them closed and opens them again
// through openAdmin.
void TestDatabases::reopenAdmin() const {
    for (const QString& c : {hisConn_, pdfConn_}) {
        if (QSqlDatabase::contains(c))
            QSqlDatabase::database(c, false).close();
    }
}

namespace {

// The connection fields that the settings record and the settings dialog's values share.
template <class Settings>
void fillConnectionValues(Settings& c, const ServerInfo& s, const QString& pdfName, const QString& hisName) {
    c.DB_SERVER = s.host;
    c.DB_NAME = pdfName;
    c.USERNAME = s.user;
    c.PASSWORD = s.password;
    c.DB_PORT = QString::number(s.port);
    c.HIS_DB_SERVER = s.host;
    c.HIS_DB_NAME = hisName;
    c.HIS_USERNAME = s.user;
    c.HIS_PASSWORD = s.password;
    c.HIS_DB_PORT = QString::number(s.port);
}

} // namespace

void TestDatabases::fillConfig(TConfig& config) const {
    fillConnectionValues(config, server_, pdfName_, hisName_);
}

void TestDatabases::fillConfig(SettingsFormValues& values) const {
    fillConnectionValues(values, server_, pdfName_, hisName_);
}

// Only the connection fields are set here. Whoever calls it decides when to connect.
void pointAt(Connection& c, const ServerInfo& s, const QString& database) {
    c.Server = s.host;
    c.Port = s.port;
    c.Username = s.user;
    c.Password = s.password;
    c.Database = database;
}

// The application's configuration gets the fixture values, and both connections are dropped before
// being re-pointed, then connected again onto this pair of databases.
void TestDatabases::connect(TDataModule1& dm) const {
    fillConfig(dm.AppConfig);
    dm.Conn_PDF->setConnected(false);
    dm.Conn_HIS->setConnected(false);
    pointAt(*dm.Conn_PDF, server_, pdfName_);
    pointAt(*dm.Conn_HIS, server_, hisName_);
    dm.Conn_PDF->setConnected(true);
    dm.Conn_HIS->setConnected(true);
}

namespace {

// Output is merged so that a failure message carries both streams. A run that exceeds 120 seconds,
// crashes or exits non-zero throws.
void runDbScript(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral(KELVO_SOURCE_DIR "/scripts/db")} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            ("scripts/db " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAll()))
                .toStdString());
}

// Port 0 lets the system pick a free port. The probe closes on return, so another process can take
// the port before the server binds it.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

} // namespace

// Three ports are tried in all: tries 0 and 1 swallow a failed start, and the third failure is
// rethrown.
PrivateServer::PrivateServer(const QString& sqlMode) : sqlMode_(sqlMode) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a directory for a private server");
    // The first start makes the data directory; a port taken meanwhile by someone else fails it,
    // and another port is tried.
    for (int tries = 0;; ++tries) {
        port_ = freeLoopbackPort();
        try {
            start();
            return;
        } catch (const std::exception&) {
            if (tries >= 2)
                throw;
        }
    }
}

PrivateServer::~PrivateServer() {
    try {
        // A stopped server cannot handle the stop, so resume comes first. Errors are swallowed
        // because destructors must not throw.
        resume(); // a test that failed while the server was paused leaves it able to stop
        stop();
    } catch (...) {
    }
}

// The private server listens on loopback at its own port, with the shared server's credentials.
ServerInfo PrivateServer::info() const {
    const ServerInfo shared = server();
    ServerInfo s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port_;
    s.user = shared.user;
    s.password = shared.password;
    return s;
}

void PrivateServer::start() {
    const ServerInfo shared = server();
    QStringList args{QStringLiteral("start"), dir_.path(), QString::number(port_)};
    if (!sqlMode_.isEmpty())
        args << sqlMode_;
    // The script reads the credentials from these environment variables, so they are set in this
    // process before the script starts.
    qputenv("KELVO_DB_USER", shared.user.toUtf8());
    qputenv("KELVO_DB_PASSWORD", shared.password.toUtf8());
    runDbScript(args);
}

void PrivateServer::stop() {
    runDbScript({QStringLiteral("stop"), dir_.path()});
}

namespace {

// The pid comes from the pid file in the data directory. A missing file, a pid that is not
// positive or a failed kill all throw.
pid_t signalServer(const QString& dir, int sig) {
    QFile pidFile(dir + QStringLiteral("/mariadb.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("the private server has no pid file");
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    if (pid <= 0 || ::kill(pid, sig) != 0)
        throw std::runtime_error("cannot signal the private server");
    return pid;
}

// Whether every thread of a process has stopped.
bool allThreadsStopped(pid_t pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // a thread that has ended
        const QByteArray line = stat.readAll();
        // The state follows the command name in brackets.
        const int at = line.lastIndexOf(')');
        if (at < 0 || at + 2 >= line.size() || line[at + 2] != 'T')
            return false;
    }
    return !ids.isEmpty();
}

} // namespace

// Polling gives up after 400 rounds of 5 ms, about two seconds, and returns even if some thread is
// still running.
void PrivateServer::pause() {
    const pid_t pid = signalServer(dir_.path(), SIGSTOP);
    // A stop reaches each thread of the server on its own: a statement sent before the last one
    // stops could still be answered.
    for (int polls = 0; polls < 400 && !allThreadsStopped(pid); ++polls)
        QThread::msleep(5);
}

// SIGCONT resumes every thread of the process at once, so no wait is needed here.
void PrivateServer::resume() {
    signalServer(dir_.path(), SIGCONT);
}

} // namespace kelvo::test
