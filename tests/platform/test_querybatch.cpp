// Several queries opened in one round trip: each takes its own rows with one reset, a failing
// statement stays its query's own failure while the others load, the queries of two connections
// each go to their own server session, and a connection lost in the middle of a batch costs no
// query its rows.
#include "platform/errors.h"
#include "platform/querybatch.h"
#include "support/testdb.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace kelvo;
using kelvo::test::TestDatabases;

namespace {

class QueryBatchDb : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TestDatabases>();
        his = connect("His", db->hisName());
        pdf = connect("Pdf", db->pdfName());
        TestDatabases::exec(db->pdf(), "create table items (id int primary key, name varchar(50))");
        TestDatabases::exec(db->pdf(), "insert into items values (1,'หนึ่ง'),(2,'two'),(3,'three')");
        TestDatabases::exec(db->his(), "create table notes (id int, note varchar(50))");
        TestDatabases::exec(db->his(), "insert into notes values (7,'seven')");
    }
    std::unique_ptr<Connection> connect(const char* name, const QString& database) {
        auto c = std::make_unique<Connection>(QString::fromLatin1(name));
        kelvo::test::pointAt(*c, kelvo::test::server(), database);
        c->setConnected(true);
        return c;
    }
    std::unique_ptr<SqlQuery> query(const char* name, Connection* c, const char* sql) {
        auto q = std::make_unique<SqlQuery>(QString::fromLatin1(name), c);
        q->setSql(QString::fromUtf8(sql));
        return q;
    }
    std::unique_ptr<TestDatabases> db;
    std::unique_ptr<Connection> his, pdf;
};

} // namespace

TEST_F(QueryBatchDb, EachQueryTakesItsOwnRowsOnceAndAFailureStaysItsOwn) {
    struct Case {
        const char* second; // the middle query's text
        bool fails;
    };
    const Case cases[] = {{"select note from notes where id = :id", false},
                          {"select note from no_such_table where id = :id", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        auto first = query("First", pdf.get(), "select id, name from items where id >= :low order by id");
        auto middle = query("Middle", his.get(), c.second);
        auto last = query("Last", pdf.get(), "select name from items where name = :name -- a comment");
        first->setParam("low", 2);
        middle->setParam("id", 7);
        last->setParam("name", QStringLiteral("หนึ่ง"));
        QSignalSpy firstResets(first.get(), &SqlQuery::reset);
        QSignalSpy lastResets(last.get(), &SqlQuery::reset);
        QSignalSpy lastMoves(last.get(), &SqlQuery::currentChanged);

        QueryBatch batch({first.get(), middle.get(), last.get()});
        batch.fetch();
        EXPECT_EQ(firstResets.count(), 0) << "nothing shows before it is delivered";
        EXPECT_EQ(batch.failed(1), c.fails);
        batch.deliver(0);
        if (c.fails) {
            EXPECT_THROW(batch.deliver(1), DatabaseError);
            EXPECT_FALSE(middle->active());
        } else {
            batch.deliver(1);
            EXPECT_EQ(middle->text("note"), "seven");
        }
        batch.deliver(2);
        EXPECT_EQ(first->recordCount(), 2);
        EXPECT_EQ(first->text("name"), "two");
        EXPECT_EQ(last->recordCount(), 1);
        EXPECT_EQ(last->text("name"), QStringLiteral("หนึ่ง"));
        EXPECT_EQ(firstResets.count(), 1);
        EXPECT_EQ(lastResets.count(), 1);
        EXPECT_EQ(lastMoves.count(), 1);
    }
}

TEST_F(QueryBatchDb, StatementsAfterAFailingOneAreSentAgain) {
    std::vector<std::unique_ptr<SqlQuery>> queries;
    const char* texts[] = {"select id from items", "select id from gone_a",
                           "select name from items where id = 2", "select id from gone_b",
                           "select count(*) as n from items"};
    QVector<SqlQuery*> list;
    for (const char* t : texts) {
        queries.push_back(query("Q", pdf.get(), t));
        list << queries.back().get();
    }
    QueryBatch batch(list);
    batch.fetch();
    QStringList outcome;
    for (int i = 0; i < batch.size(); ++i) {
        try {
            batch.deliver(i);
            outcome << QString::number(list[i]->recordCount());
        } catch (const DatabaseError& e) {
            outcome << (e.message().contains(QStringLiteral("gone_")) ? "missing" : e.message());
        }
    }
    EXPECT_EQ(outcome, QStringList({"3", "missing", "1", "missing", "1"}));
    EXPECT_EQ(list[2]->text("name"), "two");
}

TEST_F(QueryBatchDb, AClosedConnectionFailsEachQueryOnItsOwn) {
    auto a = query("QryA", his.get(), "select 1 as x");
    auto b = query("QryB", his.get(), "select 2 as x");
    his->setConnected(false);
    QueryBatch batch({a.get(), b.get()});
    batch.fetch();
    ASSERT_TRUE(batch.failed(0) && batch.failed(1));
    try {
        batch.deliver(1);
        FAIL() << "no failure";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith("QryB")) << e.message().toStdString();
    }
}

// The server is gone and cannot be reached again: the first statement finds that out, and the
// ones after it are not sent to wait for another connect attempt each; every query reports the
// failure under its own name. Once the server is back, the next batch loads.
TEST_F(QueryBatchDb, AServerThatCannotBeReachedIsTriedOncePerBatch) {
    kelvo::test::PrivateServer server;
    Connection c(QStringLiteral("Away"));
    kelvo::test::pointAt(c, server.info());
    c.setConnected(true);
    auto a = std::make_unique<SqlQuery>(QStringLiteral("QryA"), &c);
    auto b = std::make_unique<SqlQuery>(QStringLiteral("QryB"), &c);
    auto d = std::make_unique<SqlQuery>(QStringLiteral("QryC"), &c);
    a->setSql(QStringLiteral("select 1 as x"));
    b->setSql(QStringLiteral("select 2 as x"));
    d->setSql(QStringLiteral("select 3 as x"));
    server.stop();

    QueryBatch batch({a.get(), b.get(), d.get()});
    batch.fetch();
    const char* names[] = {"QryA", "QryB", "QryC"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(batch.failed(i));
        try {
            batch.deliver(i);
            FAIL() << "no failure";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(names[i]))) << e.message().toStdString();
            EXPECT_EQ(e.message().contains("not sent"), i > 0) << e.message().toStdString();
        }
    }

    server.start();
    QueryBatch again({a.get(), b.get(), d.get()});
    again.fetch();
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(again.failed(i)) << i;
        again.deliver(i);
    }
    EXPECT_EQ(d->text("x"), "3");
}

// The server drops the connection while the second statement runs (another session kills it):
// the first keeps the rows it had, and the second and third are sent again on a new connection.
TEST_F(QueryBatchDb, AConnectionLostMidBatchCostsNoQueryItsRows) {
    auto first = query("First", pdf.get(), "select id from items");
    auto slow = query("Slow", pdf.get(), "select sleep(1) as slept, 'kelvo-batch-victim' as tag");
    auto last = query("Last", pdf.get(), "select name from items where id = 3");
    const auto s = kelvo::test::server();
    const QString client = QStringLiteral("mariadb --no-defaults -h%1 -P%2 -u%3 -p%4 -N -B")
                               .arg(s.host)
                               .arg(s.port)
                               .arg(s.user, s.password);
    // Kills the session running the slow statement, once, as soon as it shows.
    QProcess killer;
    killer.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "for i in $(seq 1 200); do id=$(%1 -e \"select id from information_schema.processlist "
                      "where info like 'select sleep(1) as slept, %%victim%%' and info not like "
                      "'%%processlist%%'\"); if [ -n \"$id\" ]; then %1 -e \"kill $id\"; exit 0; fi; "
                      "sleep 0.02; done; exit 1")
                      .arg(client)});
    ASSERT_TRUE(killer.waitForStarted());
    QueryBatch batch({first.get(), slow.get(), last.get()});
    batch.fetch();
    ASSERT_TRUE(killer.waitForFinished(20000));
    ASSERT_EQ(killer.exitCode(), 0) << "the slow statement was never seen running";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(batch.failed(i)) << i;
    batch.deliver(0);
    batch.deliver(1);
    batch.deliver(2);
    EXPECT_EQ(first->recordCount(), 3);
    EXPECT_EQ(slow->text("tag"), "kelvo-batch-victim");
    EXPECT_EQ(last->text("name"), "three");
    EXPECT_TRUE(pdf->connected());
}
