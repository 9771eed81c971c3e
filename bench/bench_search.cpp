// Times the patient search's statement on a Thai patient table of 100,000 patients: an HN that
// is found, one that is not, and HNs holding characters the table's character set cannot hold
// (which the server refuses as a comparison, and which then find nothing). For comparison, the
// same search with the column converted to the value's character set, which would also avoid the
// refusal but reads every row. Prints median times and the server's plan for each.
//
// Needs a MariaDB server: KELVO_BENCH_DB_HOST, _PORT, _USER, _PASSWORD, else the tests'
// KELVO_TEST_DB_ ones. Run it with `scripts/db start DIR PORT` and those variables set.
// Usage: bench_search [repetitions]
#include "benchserver.h"
#include "data/datamodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

using namespace kelvo;

namespace {

void exec(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    bench::Server server;
    try {
        server = bench::serverFromEnv();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString dbName = QStringLiteral("bench_search_%1").arg(QCoreApplication::applicationPid());
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("admin"));
        admin.setHostName(server.host);
        admin.setPort(server.port);
        admin.setUserName(server.user);
        admin.setPassword(server.password);
        if (!admin.open()) {
            std::fprintf(stderr, "no server: %s\n", qPrintable(admin.lastError().text()));
            return 1;
        }
        exec(admin, QStringLiteral("create database %1 character set utf8mb4").arg(dbName));
        exec(admin,
             QStringLiteral("create table %1.patient (hn varchar(9) not null primary key, pname "
                            "varchar(25), fname varchar(100), lname varchar(100)) default charset=tis620")
                 .arg(dbName));
        exec(admin, QStringLiteral("insert into %1.patient select lpad(seq, 9, '0'), 'นาย', concat('สมชาย', "
                                   "seq), 'ใจดี' from %1.seq_1_to_100000")
                        .arg(dbName));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));

    Connection conn(QStringLiteral("Bench"));
    conn.Server = server.host;
    conn.Port = server.port;
    conn.Username = server.user;
    conn.Password = server.password;
    conn.Database = dbName;
    conn.setConnected(true);

    const QString search = QStringLiteral(
        "select hn, concat(pname,fname,' ',lname) as fullname from patient where patient.hn = :hn");
    const QString converted =
        QStringLiteral("select hn, concat(pname,fname,' ',lname) as fullname from patient "
                       "where convert(patient.hn using utf8mb4) = :hn");
    struct Case {
        const char* name;
        QString sql;
        QString hn;
    } cases[] = {
        {"found", search, QStringLiteral("000054321")},
        {"not found", search, QStringLiteral("000154321")},
        {"emoji", search, QString::fromUtf8("0000543😀")},
        {"e-acute", search, QString::fromUtf8("00005432é")},
        {"found, column converted", converted, QStringLiteral("000054321")},
        {"emoji, column converted", converted, QString::fromUtf8("0000543😀")},
    };
    std::printf("100,000 patients, %d repetitions, median per search\n", reps);
    for (const Case& c : cases) {
        SqlQuery q(QStringLiteral("QryPatient"), &conn);
        q.setSql(c.sql);
        q.setParam(QStringLiteral("hn"), c.hn);
        QVector<double> ms;
        for (int i = 0; i < reps; ++i) {
            QElapsedTimer t;
            t.start();
            q.open();
            ms << t.nsecsElapsed() / 1e6;
        }
        SqlQuery plan(QStringLiteral("Plan"), &conn);
        plan.setSql(QStringLiteral("explain ") + c.sql);
        plan.setParam(QStringLiteral("hn"), QStringLiteral("000054321"));
        plan.open();
        std::printf("%-26s %8.3f ms  rows found %d  plan: type=%s key=%s rows=%s\n", c.name,
                    bench::median(ms), q.recordCount(), qPrintable(plan.text(QStringLiteral("type"))),
                    qPrintable(plan.text(QStringLiteral("key"))),
                    qPrintable(plan.text(QStringLiteral("rows"))));
    }
    SqlQuery drop(QStringLiteral("Drop"), &conn);
    drop.setSql(QStringLiteral("drop database ") + dbName);
    drop.execSql();
    return 0;
}
