#include "platform/errors.h"
#include "platform/sqlquery.h"
#include "support/testdb.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::TestDatabases;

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
    EXPECT_EQ(joinCondition("select 1", "  "), "select 1");
}

class SqlQueryDb : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<TestDatabases>();
        conn_ = std::make_unique<Connection>("TestConn");
        const auto s = kelvo::test::server();
        conn_->Server = s.host;
        conn_->Port = s.port;
        conn_->Username = s.user;
        conn_->Password = s.password;
        conn_->Database = db_->pdfName();
        conn_->setConnected(true);
        TestDatabases::exec(db_->pdf(),
                            "create table items (id int primary key, name varchar(50), parent int, "
                            "d date, t time)");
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
    EXPECT_EQ(q.recNo(), 0);
    EXPECT_EQ(q.text("name"), QString("หนึ่ง"));
    EXPECT_EQ(q.text("D"), "2023-01-05");
    EXPECT_EQ(q.text("t"), "08:30:00");
    q.last();
    EXPECT_EQ(q.text("id"), "4");
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.locate("name", "two"));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_FALSE(q.locate("name", "nobody"));
    EXPECT_THROW(q.value("nosuchfield"), DatabaseError);
    q.close();
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.recNo(), -1);
    EXPECT_EQ(q.text("name"), "");
}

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
    EXPECT_EQ(q.recordCount(), 4); // not filtered yet
    q.setFiltered(true);           // re-queries because the query is open
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("id"), "2");
    q.setFiltered(false);
    EXPECT_EQ(q.recordCount(), 4);
}

TEST_F(SqlQueryDb, DetailFollowsTheMastersCurrentRow) {
    SqlQuery master("Master", conn_.get());
    master.setSql("select id from items order by id");
    SqlQuery detail("Detail", conn_.get());
    detail.setSql("select id from items where parent = :parent order by id");
    detail.setMaster(&master, "id", "parent");
    master.open();
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2); // children of 1
    master.setRecNo(1);
    ASSERT_EQ(detail.recordCount(), 1); // child of 2
    EXPECT_EQ(detail.text("id"), "4");
    master.setRecNo(2);
    EXPECT_EQ(detail.recordCount(), 0);
}

TEST_F(SqlQueryDb, ReportsServerErrorsAndClosedConnections) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select * from no_such_table");
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.className(), "EDatabaseError");
        EXPECT_TRUE(e.message().contains("no_such_table")) << e.message().toStdString();
    }
    conn_->setConnected(false);
    q.setSql("select 1");
    EXPECT_THROW(q.open(), DatabaseError);
}

TEST_F(SqlQueryDb, ReadRunsAgainAfterTheServerDroppedTheConnection) {
    SqlQuery q("Q", conn_.get());
    q.setSql("select connection_id() as id");
    q.open();
    const QString first = q.text("id");
    TestDatabases::exec(db_->pdf(), "kill " + first);
    q.open();
    EXPECT_NE(q.text("id"), first);
    EXPECT_TRUE(conn_->connected());
}

TEST_F(SqlQueryDb, WriteIsNotRepeatedAfterALostConnectionButTheNextActionWorks) {
    SqlQuery id("Id", conn_.get());
    id.setSql("select connection_id() as id");
    id.open();
    TestDatabases::exec(db_->pdf(), "kill " + id.text("id"));
    SqlQuery ins("Ins", conn_.get());
    ins.setSql("insert into items (id, name) values (50, 'once')");
    EXPECT_THROW(ins.execSql(), DatabaseError);
    EXPECT_EQ(TestDatabases::count(db_->pdf(), "items"), 4); // not run twice, not run at all
    ins.setSql("insert into items (id, name) values (51, 'next')");
    EXPECT_EQ(ins.execSql(), 1);
}

TEST_F(SqlQueryDb, EveryKindOfValueComesBackExactlyWhateverTheSqlMode) {
    TestDatabases::exec(db_->pdf(),
                        "create table vals (id int primary key, s varchar(200), b longblob, "
                        "d date, t time, dt datetime, n double, tis varchar(50) character set tis620)");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    const QString hostile = QString("a'b\\\"c;--\n") + QChar(0) + QString::fromUtf8("x 😀 ไทย");
    SqlQuery mode("Mode", conn_.get());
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
        ins.setParam("d", QDate(2567, 1, 31));
        ins.setParam("t", QTime(23, 59, 58));
        ins.setParam("dt", QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)));
        ins.setParam("n", 36.6);
        ins.setParam("tis", QString::fromUtf8("สมชาย ใจดี"));
        ASSERT_EQ(ins.execSql(), 1) << sqlMode;
        SqlQuery sel("Sel", conn_.get());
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
    EXPECT_EQ(sqlLiteral(QVariant()), "NULL");
    EXPECT_EQ(sqlLiteral(QString()), "''");
    EXPECT_EQ(sqlLiteral(42), "42");
    EXPECT_EQ(sqlLiteral(QString("'; drop table t; --")),
              "_utf8mb4 X'273b2064726f70207461626c6520743b202d2d'");
    EXPECT_EQ(sqlLiteral(QByteArray("\x00\xff", 2)), "X'00ff'");
    EXPECT_EQ(inlineParameters(parseNamedParameters("select ':x', :x, :y"), {1, QString("?")}),
              "select ':x', 1, _utf8mb4 X'3f'");
}
