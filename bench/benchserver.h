#pragma once
// What the benchmarks share: the database server they run against, the mariadb command-line
// client's arguments for it, and the median of repeated timings.

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <stdexcept>

namespace kelvo::bench {

struct Server {
    QString host, user, password;
    int port = 0;
};

// KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD, else the tests' KELVO_TEST_DB_ ones.
inline Server serverFromEnv() {
    auto env = [](const char* bench, const char* test) {
        const QString v = qEnvironmentVariable(bench);
        return v.isEmpty() ? qEnvironmentVariable(test) : v;
    };
    Server s;
    s.host = env("KELVO_BENCH_DB_HOST", "KELVO_TEST_DB_HOST");
    s.port = env("KELVO_BENCH_DB_PORT", "KELVO_TEST_DB_PORT").toInt();
    s.user = env("KELVO_BENCH_DB_USER", "KELVO_TEST_DB_USER");
    s.password = env("KELVO_BENCH_DB_PASSWORD", "KELVO_TEST_DB_PASSWORD");
    if (s.host.isEmpty() || s.port == 0)
        throw std::runtime_error("set KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD (or the KELVO_TEST_DB_ ones)");
    return s;
}

// The source tree's root, for the fixtures and the demo scripts.
inline QString sourceRoot() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral(".."));
}

// The command-line client's arguments for the server and a database ("" for none).
inline QStringList clientArgs(const Server& s, const QString& db) {
    QStringList a = {QStringLiteral("--no-defaults"),
                     QStringLiteral("-h") + s.host,
                     QStringLiteral("-P") + QString::number(s.port),
                     QStringLiteral("-u") + s.user,
                     QStringLiteral("-p") + s.password,
                     QStringLiteral("--default-character-set=utf8mb4")};
    if (!db.isEmpty())
        a << db;
    return a;
}

// An open connection to the server (and the database, unless db is ""), one Qt connection per
// database name, made on first use. Throws when the server refuses it.
inline QSqlDatabase openDatabase(const Server& s, const QString& db) {
    const QString name = QStringLiteral("bench_admin_") + db;
    QSqlDatabase c = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    c.setHostName(s.host);
    c.setPort(s.port);
    c.setUserName(s.user);
    c.setPassword(s.password);
    c.setDatabaseName(db);
    if (!c.isOpen() && !c.open())
        throw std::runtime_error(("cannot connect: " + c.lastError().text()).toStdString());
    return c;
}

// Runs a statement of the benchmark's own set-up; throws with the server's words when it fails.
inline void exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(
            ("SQL failed: " + q.lastError().text() + "\n" + sql.left(300)).toStdString());
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    const int n = int(values.size());
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace kelvo::bench
