#pragma once
// The private test server and fresh databases made from the fixtures.
//
// The test run starts one MariaDB server and passes where it listens in KELVO_TEST_DB_HOST,
// KELVO_TEST_DB_PORT, KELVO_TEST_DB_USER and KELVO_TEST_DB_PASSWORD. Every TestDatabases object
// creates its own pair of uniquely named databases (HOSxP side and scanned-document side) from
// tests/fixtures/hosxp.sql and tests/fixtures/scan.sql and drops them when it goes away, so tests
// never see each other's rows and can run in parallel.

#include "data/datamodule.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace kelvo::test {

struct ServerInfo {
    QString host;
    int port = 0;
    QString user;
    QString password;
};
// Where the test server listens; fails the current test loudly when the variables are missing.
ServerInfo server();
// Gives a connection the server's address and account and the database to use; does not open it.
void pointAt(Connection& c, const ServerInfo& s, const QString& database = {});

// A MariaDB server of the test's own, for tests that stop the server, start it again or run it in
// another SQL mode (the shared test server serves tests in parallel and is never stopped or
// reconfigured). It listens on a free loopback port with the shared server's user and password,
// keeps its data across a stop and a start, and is stopped when the object goes away.
class PrivateServer {
public:
    // sqlMode: the server's global SQL mode (a flag list, or "mysql8" for MySQL 8's default);
    // empty keeps MariaDB's default.
    explicit PrivateServer(const QString& sqlMode = {});
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    ServerInfo info() const;
    // Shuts the server down and returns once it is gone; start() brings it back on the same port
    // with the same data.
    void stop();
    void start();
    // Freezes the server process (SIGSTOP) as a server that hangs does: connections stay open
    // and nothing is answered; resume() lets it go on (SIGCONT).
    void pause();
    void resume();

private:
    QTemporaryDir dir_;
    int port_ = 0;
    QString sqlMode_;
};

class TestDatabases {
public:
    // Creates both databases from the fixtures. extraHisSql / extraPdfSql are fixture files
    // (relative to tests/fixtures) loaded after the base ones.
    explicit TestDatabases(const QStringList& extraHisFixtures = {},
                           const QStringList& extraPdfFixtures = {});
    // The same on a given server (e.g. a PrivateServer's).
    TestDatabases(const QStringList& extraHisFixtures, const QStringList& extraPdfFixtures,
                  const ServerInfo& server);
    ~TestDatabases();
    TestDatabases(const TestDatabases&) = delete;
    TestDatabases& operator=(const TestDatabases&) = delete;

    QString hisName() const { return hisName_; }
    QString pdfName() const { return pdfName_; }

    // Administrative connections to the two databases (the test's own, not the system's).
    QSqlDatabase his() const;
    QSqlDatabase pdf() const;

    // Runs statements on a database; throws std::runtime_error with the server's text on failure.
    static void exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
    // First column of the first row, or an invalid QVariant.
    static QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
    static int count(QSqlDatabase db, const QString& table);
    // Runs every statement of a SQL file (statements end with ';' at a line end).
    static void execFile(QSqlDatabase db, const QString& path);

    // Closes the administrative connections; the next use opens them again (after the server
    // was restarted).
    void reopenAdmin() const;

    // Points a data module's connections at these databases and connects both.
    void connect(TDataModule1& dm) const;
    // Fills a data module's settings record with these databases' connection values.
    void fillConfig(TConfig& config) const;
    // The same for the settings dialog's values, as written to the settings file.
    void fillConfig(SettingsFormValues& values) const;

private:
    ServerInfo server_;
    QString hisName_;
    QString pdfName_;
    QString hisConn_;
    QString pdfConn_;
};

// Splits a SQL script into statements (ends at ';' outside quotes and comments).
QStringList splitSqlScript(const QString& script);

} // namespace kelvo::test
