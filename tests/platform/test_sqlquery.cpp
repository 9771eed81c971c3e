/*
 * Tests SqlQuery and the plain helpers beside it. The helpers are parseNamedParameters, timeOfDay,
 * joinCondition, sqlLiteral and inlineParameters, and they are checked on strings alone, with no
 * server. The fixture tests each get a fresh TestDatabases and a connected "TestConn" whose items
 * table holds four rows in a small parent tree, so row counts and row texts are fixed. TableHolder
 * and endSessionWhenWaiting act from a second session, holding a table lock or killing a waiting
 * statement. This lets the tests drive the lock-wait, lost-connection and timeout paths of
 * SqlQuery and check the error message for each.
 */
#include "platform/errors.h"
#include "platform/sqlquery.h"
#include "support/testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace kelvo;
using kelvo::test::TestDatabases;

// Each case gives the statement, the text expected with each parameter replaced by "?", and the
// names in order of use. A name used twice appears twice. Colons inside quotes, escaped quotes,
// backquotes and comments are left alone, and so are ":=" and "::".
TEST(NamedParameters, ParsesOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* text;
        QStringList names;
    };
    const Case cases[] = {
        {"select * from t where hn=:hn", "select * from t where hn=?", {"hn"}},
        {"where a=:hn or b=:hn", "where a=? or b=?", {"hn", "hn"}},
        {"where t='10:30' and x=:vn", "where t='10:30' and x=?", {"vn"}},
        {"where t='it''s :no' and x=:vn", "where t='it''s :no' and x=?", {"vn"}},
        {"where t='a\\':no' and x=:vn", "where t='a\\':no' and x=?", {"vn"}},
        {"select `a:b` from t -- :no\nwhere x=:vn", "select `a:b` from t -- :no\nwhere x=?", {"vn"}},
        {"select /* :no */ @v:=1, x::y", "select /* :no */ @v:=1, x::y", {}},
        {"values (:username,'W','Kelvo',:action)", "values (?,'W','Kelvo',?)", {"username", "action"}},
    };
    for (const Case& c : cases) {
        const ParsedSql p = parseNamedParameters(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// A TIME column's text becomes a time of day only when it is one; durations stay text.
TEST(TimeOfDay, ReadsOnlyAPlainTimeOfDay) {
    // Only a two-digit hour from 00 to 23 is read, with minutes and seconds from 00 to 59. A sign,
    // a third hour digit, a fraction, a one-digit hour, an empty string or non-ASCII digits all
    // give an invalid time.
    const struct {
        const char* text;
        QTime expected; // invalid: not a time of day
    } cases[] = {
        {"08:05:09", QTime(8, 5, 9)},
        {"00:00:00", QTime(0, 0, 0)},
        {"23:59:59", QTime(23, 59, 59)},
        {"24:00:00", QTime()},
        {"-01:00:00", QTime()},
        {"123:00:00", QTime()},
        {"08:05:09.5", QTime()},
        {"08:60:00", QTime()},
        {"8:05:09", QTime()},
        {"", QTime()},
        {"๐๘:๐๕:๐๙", QTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QTime t = timeOfDay(QString::fromUtf8(c.text));
        EXPECT_EQ(t.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(t, c.expected);
        }
    }
}

// The condition is wrapped in parentheses. If the statement has a where clause, the condition is
// joined to it with "and"; if not, a new where clause is made. Either way it goes before any group
// by, order by or limit. Words inside quotes and a subquery's own where and order by are skipped.
// The expected strings check the spacing exactly.
TEST(JoinCondition, PlacesTheConditionInTheWhereClause) {
    struct Case {
        const char* sql;
        const char* expected;
    };
    const Case cases[] = {
        {"select * from t where a=1", "select * from t where a=1 and (x=2) "},
        {"select * from t where a=1 order by b", "select * from t where a=1  and (x=2) order by b"},
        {"select * from t", "select * from t where (x=2) "},
        {"select * from t group by a", "select * from t  where (x=2) group by a"},
        {"select * from t where a in (select b from u where c=1 order by c) order by a",
         "select * from t where a in (select b from u where c=1 order by c)  and (x=2) order by a"},
        {"select 'order' from t where a='where' limit 3",
         "select 'order' from t where a='where'  and (x=2) limit 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinCondition(QString::fromUtf8(c.sql), "x=2"), QString::fromUtf8(c.expected)) << c.sql;
    // A condition of only blanks leaves the statement unchanged.
    EXPECT_EQ(joinCondition("select 1", "  "), "select 1");
}

class SqlQueryDb : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<TestDatabases>();
        conn_ = std::make_unique<Connection>("TestConn");
        kelvo::test::pointAt(*conn_, kelvo::test::server(), db_->pdfName());
        conn_->setConnected(true);
        TestDatabases::exec(db_->pdf(),
                            "create table items (id int primary key, name varchar(50), parent int, "
                            "d date, t time)");
        // Rows 2 and 3 have parent 1, and row 4 has parent 2; the master/detail tests count
        // children by these links. Only row 1 has a date and time to read back.
        TestDatabases::exec(db_->pdf(),
                            "insert into items values (1,'หนึ่ง',null,'2023-01-05','08:30:00'),"
                            "(2,'two',1,null,null),(3,'three',1,null,null),(4,'four',2,null,null)");
    }
    std::unique_ptr<TestDatabases> db_;
    std::unique_ptr<Connection> conn_;
};

TEST_F(SqlQueryDb, OpensRowsAndMovesTheCurrentRow) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select id, name, d, t from items where id >= :low order by id");
    q.setParam("low", 1);
    QSignalSpy resets(&q, &SqlQuery::reset);
    q.open();
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(q.recordCount(), 4);
    // Opening puts the current row at index 0, the lowest id, because of the order by.
    EXPECT_EQ(q.recNo(), 0);
    EXPECT_EQ(q.text("name"), QString("หนึ่ง"));
    // The field is found as "D" though the column is d, so lookup by name ignores case.
    EXPECT_EQ(q.text("D"), "2023-01-05");
    EXPECT_EQ(q.text("t"), "08:30:00");
    q.last();
    EXPECT_EQ(q.text("id"), "4");
    q.next();
    // Moving past the last row sets eof.
    EXPECT_TRUE(q.eof());
    // locate makes the first matching row current and returns true; a miss returns false.
    EXPECT_TRUE(q.locate("name", "two"));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.locate("name", "nobody"));
    // An unknown field name throws rather than giving an empty value.
    EXPECT_THROW(q.value("nosuchfield"), DatabaseError);
    q.close();
    EXPECT_FALSE(q.active());
    // After close there is no current row: recNo is -1 and text gives an empty string.
    EXPECT_EQ(q.recNo(), -1);
    EXPECT_EQ(q.text("name"), "");
}

// Each value is bound as a parameter and then found again by equality, exactly once. The values
// include quotes, backslashes, a value shaped like SQL, Thai text and an empty string. The final
// count proves that each insert added one row and no value ran as SQL.
TEST_F(SqlQueryDb, BindsHostileValuesExactly) {
    SqlQuery ins("Ins", conn_.get());
    ins.setSql("insert into items (id, name) values (:id, :name)");
    const QStringList hostile = {"O'Brien", "back\\slash", "\\'; drop table items; -- ", "ไทย'\\\"", ""};
    int id = 100;
    for (const QString& v : hostile) {
        ins.setParam("id", id++);
        ins.setParam("name", v);
        EXPECT_EQ(ins.execSql(), 1);
    }
    SqlQuery sel("Sel", conn_.get());
    sel.setSql("select name from items where name = :name and id >= 100");
    for (const QString& v : hostile) {
        sel.setParam("name", v);
        sel.open();
        ASSERT_EQ(sel.recordCount(), 1) << v.toStdString();
        EXPECT_EQ(sel.text("name"), v);
    }
    EXPECT_EQ(TestDatabases::count(db_->pdf(), "items"), 4 + hostile.size());
}

TEST_F(SqlQueryDb, FilterConditionIsJoinedAndBound) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select id from items where id > 0 order by id");
    q.open();
    q.setFilterCondition("name = :who");
    q.setParam("who", "two");
    // Setting the condition and its parameter changes nothing on their own.
    EXPECT_EQ(q.recordCount(), 4); // not filtered yet
    q.setFiltered(true);           // re-queries because the query is open
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("id"), "2");
    // Turning the filter off also requeries, so all four rows return.
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

TEST_F(SqlQueryDb, DetailFollowsTheMastersCurrentRow) {
    SqlQuery master("Master", conn_.get());
    master.setSql("select id from items order by id");
    SqlQuery detail("Detail", conn_.get());
    detail.setSql("select id from items where parent = :parent order by id");
    // The master's id supplies the detail's :parent parameter, and each move of the master's
    // current row requeries the detail.
    detail.setMaster(&master, "id", "parent");
    master.open();
    detail.open();
    // Master row 0 is id 1, which has children 2 and 3. Row 1 is id 2, with the single child 4.
    // Row 2 is id 3, which has no children.
    EXPECT_EQ(detail.recordCount(), 2); // children of 1
    master.setRecNo(1);
    ASSERT_EQ(detail.recordCount(), 1); // child of 2
    EXPECT_EQ(detail.text("id"), "4");
    master.setRecNo(2);
    EXPECT_EQ(detail.recordCount(), 0);
}

// A master without a current row (closed, or reopened empty) has no key to give: its detail is
// emptied without sending a statement with a NULL key, and follows again once the master has a
// row. The connection's own session counter counts what was sent.
TEST_F(SqlQueryDb, AMasterWithoutARowEmptiesItsDetailWithoutAStatement) {
    SqlQuery master("Master", conn_.get());
    master.setSql("select id from items where id <= :upto order by id");
    SqlQuery detail("Detail", conn_.get());
    detail.setSql("select id from items where parent = :parent order by id");
    detail.setMaster(&master, "id", "parent");
    // Reads the server's Questions counter for this connection's session. Every statement sent
    // counts, including this one.
    const auto questions = [this] {
        QSqlQuery q = conn_->exec("show session status like 'Questions'", Connection::Read, "count");
        q.next();
        return q.value(1).toLongLong();
    };

    master.setParam("upto", 4);
    master.open();
    detail.open();
    ASSERT_EQ(detail.recordCount(), 2);
    QSignalSpy resets(&detail, &SqlQuery::reset);

    struct Case {
        const char* name;
        std::function<void()> emptyTheMaster;
    };
    const Case cases[] = {
        {"closed", [&] { master.close(); }},
        {"reopened empty",
         [&] {
             master.setParam("upto", 0);
             master.open();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master.setParam("upto", 4);
        master.open();
        // Each case starts from a master with rows and a detail with two children, so that the
        // change is measured from the same state.
        ASSERT_EQ(detail.recordCount(), 2);
        resets.clear();
        const qint64 before = questions();
        c.emptyTheMaster();
        // Only the master's own statement, if any, and the second count itself.
        EXPECT_EQ(questions() - before, c.name == std::string("closed") ? 1 : 2);
        EXPECT_EQ(detail.recordCount(), 0);
        EXPECT_EQ(resets.count(), 1) << "the detail's grid is told";
        // The detail's key is cleared to null rather than kept from the last row.
        EXPECT_TRUE(detail.param("parent").isNull());
    }

    // A row again: the detail follows it.
    master.setParam("upto", 4);
    master.open();
    EXPECT_EQ(detail.recordCount(), 2);
    master.setRecNo(1);
    EXPECT_EQ(detail.text("id"), "4");
}

TEST_F(SqlQueryDb, ReportsServerErrorsAndClosedConnections) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select * from no_such_table");
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        // The class name reported is "EDatabaseError", and the server's text naming the table is
        // kept in the message.
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().contains("no_such_table")) << e.message().toStdString();
    }
    conn_->setConnected(false);
    q.setSql("select 1");
    // A switched-off connection fails the open with the same error type.
    EXPECT_THROW(q.open(), DatabaseError);
}

TEST_F(SqlQueryDb, ReadRunsAgainAfterTheServerDroppedTheConnection) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select connection_id() as id");
    q.open();
    const QString first = q.text("id");
    // Another session kills this one by its id, so the next open meets a dropped connection.
    TestDatabases::exec(db_->pdf(), "kill " + first);
    q.open();
    // A new connection_id shows that the read was run again on a fresh session.
    EXPECT_NE(q.text("id"), first);
    EXPECT_TRUE(conn_->connected());
}

TEST_F(SqlQueryDb, AWriteOnAConnectionTheServerEndedIsSentOnceOnAFreshOne) {
    SqlQuery id("Id", conn_.get());
    id.setSql("select connection_id() as id");
    id.open();
    // The kill happens before the insert is sent, so the insert finds the connection already
    // ended.
    TestDatabases::exec(db_->pdf(), "kill " + id.text("id"));
    SqlQuery ins("Ins", conn_.get());
    ins.setSql("insert into items (id, name) values (50, 'once')");
    EXPECT_EQ(ins.execSql(), 1);
    // Exactly one row proves that the write was sent once on the new session and not twice.
    EXPECT_EQ(TestDatabases::scalar(db_->pdf(), "select count(*) from items where id = 50").toInt(), 1);
}

// A session of the test that holds a table locked while it lives.
class TableHolder {
public:
    TableHolder(QSqlDatabase like, const QString& table) {
        // A clone under its own connection name gives a separate session with the test database's
        // settings. A write lock there blocks every other session's reads and writes of the table.
        db_ = QSqlDatabase::cloneDatabase(like, "sqlquery-holder");
        EXPECT_TRUE(db_.open());
        EXPECT_TRUE(QSqlQuery(db_).exec("lock tables " + table + " write"));
    }
    ~TableHolder() {
        // The unlock is sent before close. db_ is emptied before removeDatabase so that no handle
        // still uses the name.
        QSqlQuery(db_).exec("unlock tables");
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase("sqlquery-holder");
    }

private:
    QSqlDatabase db_;
};

// Ends, from another thread, the session that runs a statement starting with prefix, once the
// server shows it waiting.
std::thread endSessionWhenWaiting(const kelvo::test::ServerInfo& s, const QString& prefix) {
    // The thread opens its own connection, because a QSqlDatabase handle belongs to the thread
    // that made it. The inner block destroys the handle before removeDatabase.
    return std::thread([s, prefix] {
        {
            QSqlDatabase watch = QSqlDatabase::addDatabase("QMYSQL", "sqlquery-watch");
            watch.setHostName(s.host);
            watch.setPort(s.port);
            watch.setUserName(s.user);
            watch.setPassword(s.password);
            if (watch.open()) {
                // Bounded only so that a fault elsewhere cannot hang the run.
                for (int polls = 0; polls < 1500; ++polls) {
                    QSqlQuery q(watch);
                    q.exec("select id from information_schema.processlist where info like '" + prefix +
                           "%' and state like '%lock%'");
                    if (q.next()) {
                        QSqlQuery(watch).exec("kill connection " + q.value(0).toString());
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                watch.close();
            }
        }
        QSqlDatabase::removeDatabase("sqlquery-watch");
    });
}

TEST_F(SqlQueryDb, AWriteCutOffAfterSendingIsNotRepeatedAndSaysSo) {
    SqlQuery ins("Ins", conn_.get());
    ins.setSql("insert into items (id, name) values (60, 'in flight')");
    {
        // The lock keeps the insert waiting on the server after it was sent, so the kill cuts it
        // off mid-statement.
        TableHolder hold(db_->pdf(), "items");
        std::thread ender = endSessionWhenWaiting(kelvo::test::server(), "insert into items");
        try {
            ins.execSql();
            ADD_FAILURE() << "expected an error";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(
                e.message().startsWith("Ins: the connection to the database server was lost while the "
                                       "statement was being sent. It may or may not have been saved, so it "
                                       "was not sent again"))
                << e.message().toStdString();
        }
        // The join comes before the block ends, so the lock is held until the kill has happened.
        ender.join();
    }
    // Still four rows: the cut-off insert was not saved and not retried.
    EXPECT_EQ(TestDatabases::count(db_->pdf(), "items"), 4);
    // The connection is open again for the next action.
    ins.setSql("insert into items (id, name) values (61, 'next')");
    // The next write succeeds on a fresh session without any call to reconnect.
    EXPECT_EQ(ins.execSql(), 1);
}

TEST_F(SqlQueryDb, ALockHeldElsewhereEndsInTheBusyMessageWithNothingLeftWaiting) {
    SqlQuery sel("Sel", conn_.get());
    sel.setSql("select count(*) as n from items");
    SqlQuery ins("Ins", conn_.get());
    ins.setSql("insert into items (id, name) values (70, 'late')");
    {
        TableHolder hold(db_->pdf(), "items");
        for (SqlQuery* q : {&sel, &ins}) {
            try {
                // The conditional runs open for the select and execSql for the insert; the void
                // cast gives both branches the same type.
                q == &sel ? q->open() : void(q->execSql());
                ADD_FAILURE() << "expected an error";
            } catch (const DatabaseError& e) {
                // 1205 is the code both statements report after waiting on the lock, and each
                // raises the same busy message.
                EXPECT_EQ(e.nativeCode(), 1205);
                EXPECT_TRUE(
                    e.message().contains(": the data is busy: another user or program holds it locked"))
                    << e.message().toStdString();
                // Only the write adds "Nothing was saved.", since the read had nothing to save.
                EXPECT_EQ(e.message().contains("Nothing was saved."), q == &ins);
            }
        }
        // No other session of this database is still running a query, so the refused statements
        // were ended and are not left waiting.
        EXPECT_EQ(TestDatabases::scalar(db_->pdf(),
                                        "select count(*) from information_schema.processlist where "
                                        "db = database() and command = 'Query' and id <> connection_id()")
                      .toInt(),
                  0);
    }
    EXPECT_EQ(TestDatabases::count(db_->pdf(), "items"), 4); // the refused insert does not run later
}

TEST_F(SqlQueryDb, AStatementTheClientGaveUpOnIsEndedOnTheServerAndNotRunAgain) {
    Connection slow("Slow");
    kelvo::test::pointAt(slow, kelvo::test::server(), db_->pdfName());
    // The client gives up after 2 seconds. The session id is saved so the test can check later
    // that the server ended it.
    slow.readTimeout = 2;
    slow.setConnected(true);
    const qint64 session = slow.sessionId();
    SqlQuery q("Slow", &slow);
    // The server would end the statement itself after a second; that limit is lifted here, so
    // that the client is the one to give up.
    q.setSql("set session max_statement_time = 0");
    q.execSql();
    q.setSql("select sleep(20) as s");
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(
            e.message().startsWith("Slow: the database server did not answer within 2 seconds (the data may "
                                   "be busy); the statement was stopped and not run again."))
            << e.message().toStdString();
    }
    // Neither that session nor any sleep(20) statement is still on the server, so the abandoned
    // statement was stopped there too.
    EXPECT_EQ(TestDatabases::scalar(db_->pdf(),
                                    "select count(*) from information_schema.processlist where id = ? or "
                                    "info like 'select sleep(20)%'",
                                    {session})
                  .toInt(),
              0);
    q.setSql("select 1 as one");
    // The same query works again afterwards, on a new session.
    q.open();
    EXPECT_EQ(q.text("one"), "1");

    // Under the session's own limit (one second below the client's), the server ends a slow
    // statement itself, and the message says so.
    q.setSql("select sleep(20) as s");
    try {
        q.open();
        ADD_FAILURE() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith("Slow: the database server stopped the statement after 1 seconds"))
            << e.message().toStdString();
    }
}

TEST_F(SqlQueryDb, EverySessionBoundsLockWaitsAndRunsWithoutOnlyFullGroupBy) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select @@session.lock_wait_timeout as l, @@session.innodb_lock_wait_timeout as i, "
             "@@session.sql_mode as m, @@global.sql_mode as g, @@session.autocommit as a, "
             "@@session.max_statement_time as t");
    q.open();
    // Both lock waits are bounded at 10 seconds, and autocommit is on.
    EXPECT_EQ(q.text("l"), "10");
    EXPECT_EQ(q.text("i"), "10");
    EXPECT_EQ(q.text("a"), "1");
    EXPECT_EQ(q.text("t").toDouble(), 11.0); // below the client's read limit of 12 s
    // The session's sql_mode is the server's global mode passed through sessionSqlMode.
    EXPECT_EQ(q.text("m"), Connection::sessionSqlMode(q.text("g")));

    struct Case {
        const char* server;
        const char* session;
    } cases[] = {
        {"ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,"
         "NO_ENGINE_SUBSTITUTION",
         "STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_"
         "SUBSTITUTION"},
        {"STRICT_TRANS_TABLES,ONLY_FULL_GROUP_BY", "STRICT_TRANS_TABLES"},
        {"ONLY_FULL_GROUP_BY", ""},
        {"", ""},
        // ANSI stands for a set of flags that holds ONLY_FULL_GROUP_BY; the server lists both.
        {"REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ONLY_FULL_GROUP_BY,ANSI",
         "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE"},
    };
    // sessionSqlMode removes ONLY_FULL_GROUP_BY and ANSI and keeps the other flags in their order.
    // An empty mode stays empty, and so does a mode left with nothing.
    for (const Case& c : cases)
        EXPECT_EQ(Connection::sessionSqlMode(c.server), c.session) << c.server;
}

TEST_F(SqlQueryDb, AValueAColumnsCharacterSetCannotHoldFindsNothing) {
    TestDatabases::exec(db_->pdf(), "create table thai (hn varchar(9) primary key, name varchar(50)) "
                                    "default charset=tis620");
    // The row ending in '?' exists so that a value converted with loss to tis620 would match it
    // and show the loss.
    TestDatabases::exec(db_->pdf(), "insert into thai values ('000000001', 'สมชาย'), ('00000000?', 'ไม่มี')");
    SqlQuery q("Q", conn_.get());
    q.setSql("select hn from thai where hn = :hn");
    struct Case {
        QString hn;
        QString found;
    } cases[] = {
        {"000000001", "000000001"},
        {QString::fromUtf8("00000000😀"), ""}, // a lossy conversion would make it match '00000000?'
        {QString::fromUtf8("00000000é"), ""},
        {QString(QChar(0xFEFF)) + "00000001", ""},
        {QString::fromUtf8("😀"), ""},
    };
    // Each value the tis620 column cannot hold finds no row, rather than an error or a wrong
    // match.
    for (const Case& c : cases) {
        q.setParam("hn", c.hn);
        q.open();
        EXPECT_EQ(q.text("hn"), c.found) << c.hn.toStdString();
        EXPECT_EQ(q.recordCount(), c.found.isEmpty() ? 0 : 1) << c.hn.toStdString();
    }

    // A filter, a statement that also compares with a utf8mb4 column, and a write.
    q.setSql("select hn from thai where hn like '0%'");
    q.setFilterCondition("name like :pat");
    q.setFiltered(true);
    q.setParam("pat", QString::fromUtf8("%สม%"));
    q.open();
    // The Thai pattern in the filter finds the one row holding it; the emoji pattern finds none.
    EXPECT_EQ(q.recordCount(), 1);
    q.setParam("pat", QString::fromUtf8("%😀%"));
    q.open();
    EXPECT_EQ(q.recordCount(), 0);

    q.setFiltered(false);
    // This statement also compares the utf8mb4 column items.name, so one statement holds both
    // character sets.
    q.setSql("select t.hn from thai t join items i on i.id = 1 where i.name = :name and t.hn = :hn");
    q.setParam("name", QString::fromUtf8("หนึ่ง"));
    q.setParam("hn", "000000001");
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    q.setParam("hn", QString::fromUtf8("0000000é1"));
    q.open();
    EXPECT_EQ(q.recordCount(), 0);

    SqlQuery del("Del", conn_.get());
    del.setSql("delete from thai where hn = :hn");
    del.setParam("hn", QString::fromUtf8("00000000😀"));
    // A delete with a value the column cannot hold removes nothing.
    EXPECT_EQ(del.execSql(), 0);
    EXPECT_EQ(TestDatabases::count(db_->pdf(), "thai"), 2);

    // A refusal that no value causes stands.
    TestDatabases::exec(db_->pdf(), "create table west (name varchar(50)) default charset=latin1");
    // Comparing the tis620 column with the latin1 one is refused by the server whatever the value,
    // and that error still reaches the caller.
    q.setSql("select t.hn from thai t join west w on t.name = w.name where t.hn = :hn");
    EXPECT_THROW(q.open(), DatabaseError);
}

TEST_F(SqlQueryDb, EveryKindOfValueComesBackExactlyWhateverTheSqlMode) {
    TestDatabases::exec(db_->pdf(),
                        "create table vals (id int primary key, s varchar(200), b longblob, "
                        "d date, t time, dt datetime, n double, tis varchar(50) character set tis620)");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // The text holds a quote, a backslash, a double quote, a semicolon, a comment marker, a
    // newline, a NUL character, an emoji and Thai text.
    const QString hostile = QString("a'b\\\"c;--\n") + QChar(0) + QString::fromUtf8("x 😀 ไทย");
    SqlQuery mode("Mode", conn_.get());
    // Runs once with an empty sql_mode and once with modes that change how quotes and backslashes
    // are read. Values must come back the same under both.
    for (const char* sqlMode : {"", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"}) {
        mode.setSql("set session sql_mode = :m");
        mode.setParam("m", sqlMode);
        mode.execSql();
        SqlQuery ins("Ins", conn_.get());
        ins.setSql("delete from vals");
        ins.execSql();
        ins.setSql("insert into vals values (:id, :s, :b, :d, :t, :dt, :n, :tis)");
        ins.setParam("id", 1);
        ins.setParam("s", hostile);
        ins.setParam("b", allBytes);
        // A date in the year 2567 is stored and read back unchanged.
        ins.setParam("d", QDate(2567, 1, 31));
        ins.setParam("t", QTime(23, 59, 58));
        ins.setParam("dt", QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)));
        ins.setParam("n", 36.6);
        ins.setParam("tis", QString::fromUtf8("สมชาย ใจดี"));
        ASSERT_EQ(ins.execSql(), 1) << sqlMode;
        SqlQuery sel("Sel", conn_.get());
        // The lookup binds the text, the tis620 value and all 256 bytes, so it only matches if
        // each one arrived exactly.
        sel.setSql("select * from vals where s = :s and tis = :tis and b = :b");
        sel.setParam("s", hostile);
        sel.setParam("tis", QString::fromUtf8("สมชาย ใจดี"));
        sel.setParam("b", allBytes);
        sel.open();
        ASSERT_EQ(sel.recordCount(), 1) << sqlMode;
        EXPECT_EQ(sel.text("s"), hostile);
        EXPECT_EQ(sel.value("b").toByteArray(), allBytes);
        EXPECT_EQ(sel.text("d"), "2567-01-31");
        EXPECT_EQ(sel.text("t"), "23:59:58");
        EXPECT_EQ(sel.text("dt"), "2026-12-12 08:30:15");
        EXPECT_DOUBLE_EQ(sel.value("n").toDouble(), 36.6);
        EXPECT_EQ(sel.text("tis"), QString::fromUtf8("สมชาย ใจดี"));
    }
}

TEST(SqlLiteral, NeverLeavesAValueReadableAsSql) {
    // Null becomes NULL, an empty string becomes two quotes, and a number stays bare. Non-empty
    // text becomes a hex literal marked _utf8mb4, and bytes become a plain hex literal, so no
    // quote from a value ever reaches the statement text.
    EXPECT_EQ(sqlLiteral(QVariant()), "NULL");
    EXPECT_EQ(sqlLiteral(QString()), "''");
    EXPECT_EQ(sqlLiteral(42), "42");
    EXPECT_EQ(sqlLiteral(QString("'; drop table t; --")),
              "_utf8mb4 X'273b2064726f70207461626c6520743b202d2d'");
    EXPECT_EQ(sqlLiteral(QByteArray("\x00\xff", 2)), "X'00ff'");
    // inlineParameters fills each parameter in order: 1 for :x and the hex literal for :y. The
    // quoted ':x' is left as it is.
    EXPECT_EQ(inlineParameters(parseNamedParameters("select ':x', :x, :y"), {1, QString("?")}),
              "select ':x', 1, _utf8mb4 X'3f'");
}
