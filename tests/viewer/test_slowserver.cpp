// The database server misbehaves under the running record window: its default is not to commit,
// it freezes (SIGSTOP) in the middle of an action, a side connection reaches another server, it
// holds every detail table locked, it keeps a scan larger than any real one. In each case: how
// long the window waits, how many boxes it shows, and the audit rows against the looks the user
// was shown.
#include "platform/actionscope.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/ipdscansheet.h"
#include "viewer/pagebar.h"
#include "viewer/serverfixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>
#include <atomic>
#include <iostream>
#include <thread>

using namespace kelvo;
using kelvo::test::PrivateServer;
using kelvo::test::ServerTest;
using kelvo::test::TestDatabases;

namespace {

// The client's read limit in these tests: the server ends a statement after 2 s and gives up on
// a lock after 1 s; a side connection waits 3 s at most.
constexpr int ReadLimit = 3;

class SlowServer : public ServerTest {
protected:
    SlowServer() { reconnect(ReadLimit); }
    ~SlowServer() override {
        // A check that failed while the server was frozen leaves it able to drop the databases.
        try {
            server.resume();
        } catch (...) {
        }
        ActionScope::budgetMs = ActionScope::DefaultBudgetMs;
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase("slow-holder");
    }

    // Opens the program's connections again (new sessions), with the given read limit.
    void reconnect(int readTimeout) {
        for (Connection* c : {dm.Conn_PDF, dm.Conn_HIS}) {
            c->setConnected(false);
            c->readTimeout = readTimeout;
            c->setConnected(true);
        }
    }

    // A session of another program that holds a table locked until release().
    void hold(QSqlDatabase database, const QString& tables) {
        locker = QSqlDatabase::cloneDatabase(database, "slow-holder");
        ASSERT_TRUE(locker.open());
        ASSERT_TRUE(QSqlQuery(locker).exec("lock tables " + tables));
    }
    void release() {
        QSqlQuery(locker).exec("unlock tables");
        locker.close();
    }

    // Runs action while a watcher freezes the server as soon as a statement that starts with
    // statementStart waits for a lock; returns how long the action took, in milliseconds.
    qint64 pauseWhenWaiting(const QString& statementStart, const std::function<void()>& action) {
        std::atomic<bool> paused{false};
        const kelvo::test::ServerInfo info = server.info();
        std::thread watcher([&] {
            const QString name = "slow-watch";
            {
                QSqlDatabase watch = QSqlDatabase::addDatabase("QMYSQL", name);
                watch.setHostName(info.host);
                watch.setPort(info.port);
                watch.setUserName(info.user);
                watch.setPassword(info.password);
                if (watch.open()) {
                    // Bounded only so that a fault elsewhere cannot hang the run.
                    for (int polls = 0; polls < 2000 && !paused; ++polls) {
                        QSqlQuery q(watch);
                        q.prepare("select count(*) from information_schema.processlist where info like "
                                  "concat(?, '%') and state like '%lock%'");
                        q.addBindValue(statementStart);
                        if (q.exec() && q.next() && q.value(0).toInt() > 0) {
                            server.pause();
                            paused = true;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    watch.close();
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        QElapsedTimer clock;
        clock.start();
        action();
        const qint64 waited = clock.elapsed();
        watcher.join();
        EXPECT_TRUE(paused) << "the statement never waited: " << statementStart.toStdString();
        return waited;
    }

    PdfViewer* scanView() {
        if (!view) {
            bar = std::make_unique<PageBar>(PageBar::Kind::Sheet);
            view = makeDocumentViewer("EKGView", bar.get());
            bar->setViewer(view);
        }
        return view;
    }
    void openStoredScan() {
        scanView();
        openScan(view, bar->currentPageBox(), bar->pageCountBox());
    }

    QSqlDatabase locker;
    std::unique_ptr<PageBar> bar;
    PdfViewer* view = nullptr;
};

QString joined(const QStringList& texts) {
    return texts.join(" | ");
}

} // namespace

TEST_F(SlowServer, AServerThatDoesNotCommitByDefaultGetsCommittedRowsAndShowsOtherSessionsChanges) {
    TestDatabases::exec(db.pdf(), "set global autocommit = 0");
    reconnect(ReadLimit); // sessions that open now start in the server's default
    TMainForm& w = openWindow();
    search("123");
    ASSERT_TRUE(boxes.texts().isEmpty()) << joined(boxes.texts()).toStdString();
    // The test's own session (opened before the change of default) sees the row at once.
    EXPECT_EQ(auditRows("Search"), 1);

    TestDatabases::exec(db.his(), "update patient set fname = 'สมหญิง' where hn = '000000123'");
    search("123");
    EXPECT_TRUE(w.TxtPatientName->text().contains("สมหญิง")) << w.TxtPatientName->text().toStdString();
    EXPECT_EQ(auditRows("Search"), 2);

    // Nothing is left to roll back when the program's sessions end.
    dm.Conn_PDF->setConnected(false);
    dm.Conn_HIS->setConnected(false);
    EXPECT_EQ(auditRows("Search"), 2);
    TestDatabases::exec(db.pdf(), "set global autocommit = 1");
}

// The server freezes while one statement of an action waits: the search's patient read, its
// Search row, a document's scan read or its View row. The action shows one box that says the
// server did not answer, sends nothing more, and once the server goes on no row appears for a
// look the user was not shown; the same action afterwards works and writes its one row.
TEST_F(SlowServer, AServerThatFreezesMidActionCostsOneBoxAndWritesNoRowForAnUnseenLook) {
    storeScan();
    openWindow();
    struct Case {
        const char* what;
        bool search;           // else a document opening
        bool onHis;            // the held table is in the HOSxP database
        const char* table;     // held by another session so that the statement waits
        const char* statement; // how the waiting statement starts
        const char* action;    // the audit row of the action
    } cases[] = {
        {"search: patient read", true, true, "patient", "select patient.hn", "Search"},
        {"search: Search row", true, false, "tb_opd_logfile", "insert into tb_opd_logfile", "Search"},
        {"document: scan read", false, false, "tb_opd_detail", "select `tb_opd_detail`", "View"},
        {"document: View row", false, false, "tb_opd_logfile", "insert into tb_opd_logfile", "View"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int rows = auditRows(c.action);
        boxes.clear();
        hold(c.onHis ? db.his() : db.pdf(), QString(c.table) + " write");
        const auto act = [&] { c.search ? search("123") : openStoredScan(); };
        const qint64 waited = pauseWhenWaiting(c.statement, act);
        std::cout << c.what << ": window waited " << waited << " ms, boxes " << boxes.texts().size()
                  << std::endl;
        const QStringList shown = boxes.texts();
        ASSERT_EQ(shown.size(), 1) << joined(shown).toStdString();
        EXPECT_TRUE(shown[0].contains("did not answer within 3 seconds")) << shown[0].toStdString();
        // The frozen server cannot be reached to end the statement: the box does not claim it
        // was stopped.
        EXPECT_TRUE(shown[0].contains("could not be stopped there")) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains("was stopped")) << shown[0].toStdString();
        if (QString(c.statement).startsWith("insert")) {
            EXPECT_TRUE(shown[0].contains("The record of this look may or may not have been saved, so it "
                                          "was not sent again"))
                << shown[0].toStdString();
        }
        // Generous: only a wait per statement (several read limits) fails it.
        EXPECT_LT(waited, 3 * ReadLimit * 1000 + 2000);

        server.resume();
        release();
        db.reopenAdmin();
        EXPECT_EQ(auditRows(c.action), rows);

        boxes.clear();
        act();
        EXPECT_TRUE(boxes.texts().isEmpty()) << joined(boxes.texts()).toStdString();
        EXPECT_EQ(auditRows(c.action), rows + 1);
    }
}

TEST_F(SlowServer, ASearchWhileTheServerIsFrozenShowsOneBoxAndQueriesNothingMore) {
    openWindow();
    search("123");
    ASSERT_EQ(auditRows("Search"), 1);
    boxes.clear();
    server.pause();
    QElapsedTimer clock;
    clock.start();
    search("456");
    const qint64 waited = clock.elapsed();
    std::cout << "frozen server: window waited " << waited << " ms, boxes " << boxes.texts().size()
              << std::endl;
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << joined(shown).toStdString();
    EXPECT_TRUE(
        shown[0].startsWith("EDatabaseError Patient : QryPatient: the database server did not answer"))
        << shown[0].toStdString();
    EXPECT_LT(waited, 3 * ReadLimit * 1000 + 2000);
    server.resume();
    db.reopenAdmin();
    EXPECT_EQ(auditRows("Search"), 1);

    boxes.clear();
    search("456");
    EXPECT_TRUE(boxes.texts().isEmpty()) << joined(boxes.texts()).toStdString();
    EXPECT_EQ(dm.QryPatient->text("hn"), "000000456");
    EXPECT_EQ(auditRows("Search"), 2);
}

// A statement the client gave up on is ended from a side connection only when that connection
// reached the same server: here the server's address leads, by the time of the side connection,
// to another server (a failover or a relay) where a session of the same user has the same id.
TEST_F(SlowServer, ASideConnectionThatReachesAnotherServerEndsNothingThere) {
    PrivateServer other;
    const kelvo::test::ServerInfo otherInfo = other.info();
    Connection conn("Frozen");
    kelvo::test::pointAt(conn, server.info(), db.pdfName());
    conn.readTimeout = ReadLimit;
    conn.setConnected(true);
    const qint64 id = conn.sessionId();

    // Sessions on the other server until one carries the same id.
    QStringList names;
    QSqlDatabase victim;
    for (int i = 0; i < 200 && !victim.isValid(); ++i) {
        const QString name = QString("other-%1").arg(i);
        QSqlDatabase s = QSqlDatabase::addDatabase("QMYSQL", name);
        s.setHostName(otherInfo.host);
        s.setPort(otherInfo.port);
        s.setUserName(otherInfo.user);
        s.setPassword(otherInfo.password);
        ASSERT_TRUE(s.open()) << s.lastError().text().toStdString();
        names << name;
        QSqlQuery q(s);
        ASSERT_TRUE(q.exec("select connection_id()") && q.next());
        if (q.value(0).toLongLong() == id)
            victim = s;
        else if (q.value(0).toLongLong() > id)
            break;
    }
    const auto kills = [&] {
        QSqlDatabase s = QSqlDatabase::database(names.first());
        QSqlQuery q(s);
        q.exec("show global status like 'Com_kill'");
        return q.next() ? q.value(1).toInt() : -1;
    };
    const int killsBefore = kills();

    server.pause();
    conn.Port = otherInfo.port; // where the address leads now
    SqlQuery q("QryFrozen", &conn);
    q.setSql("select 1 as one");
    try {
        q.open();
        ADD_FAILURE() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("could not be stopped there")) << e.message().toStdString();
    }
    server.resume();
    EXPECT_EQ(kills(), killsBefore);
    if (victim.isValid()) {
        EXPECT_TRUE(QSqlQuery(victim).exec("select 1"));
    }
    victim = QSqlDatabase();
    for (const QString& name : names)
        QSqlDatabase::removeDatabase(name);
}

TEST_F(SlowServer, TheIpdTreeRepaintsWithTheServerFrozenWithoutAStatement) {
    TestDatabases::exec(db.pdf(), "insert into tb_ipd (hn, an, doctype, ishiden, tbl, indate) values "
                                  "('000000123','650000001','1','0','tb_ipd_doctype_detail','2022-01-15'),"
                                  "('000000123','650000001','2','0','tb_ipd_doctype_detail','2022-01-15')");
    TestDatabases::exec(db.pdf(),
                        "insert into tb_ipd_mark (an, hn, doctype) values ('650000001','000000123',2)");
    TMainForm& w = openWindow(IPDScanSheet::PageIndex);
    search("123");
    IPDScanSheet* sheet = w.ipdScanSheet();
    ASSERT_EQ(dm.QryIPDDetail->recordCount(), 2);
    EXPECT_EQ(sheet->pinChecks(), 1); // one read of the pins for the whole list
    const int pinnedRow = dm.QryIPDDetail->textAt(0, "doctype") == "2" ? 0 : 1;
    const QColor green(0x00, 0x80, 0x00), black(Qt::black);
    EXPECT_EQ(sheet->rowColour(1 - pinnedRow), black);
    EXPECT_EQ(sheet->rowColour(pinnedRow), green);
    boxes.clear();

    server.pause();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        sheet->IPDGrid->grab();
    const qint64 painted = clock.elapsed();
    server.resume();
    EXPECT_EQ(sheet->pinChecks(), 1);
    EXPECT_TRUE(boxes.texts().isEmpty()) << joined(boxes.texts()).toStdString();
    EXPECT_LT(painted, ReadLimit * 1000); // a query would have waited for the frozen server
    EXPECT_EQ(sheet->rowColour(pinnedRow), green);
}

// Every detail table of a visit is locked by another session: the first read waits for the lock
// and says the data is busy; the action's budget then holds no further wait, so the rest of the
// visit is not sent: one wait and one box instead of a wait and a box per table.
TEST_F(SlowServer, EightLockedDetailTablesCostOneActionWithinItsBudget) {
    // The budget holds one lock wait (1 s here) but not two, as 15 s holds one of 10 s.
    ActionScope::budgetMs = 1500;
    TMainForm& w = openWindow();
    search("123");
    ASSERT_TRUE(boxes.texts().isEmpty()) << joined(boxes.texts()).toStdString();
    hold(db.his(), "opdscreen write, pe_image write, lab_order write, dt_list write, opitemrece write, "
                   "er_regist_oper write, ovstdiag write, opd_allergy write");
    QElapsedTimer clock;
    clock.start();
    guarded([&] { w.Load_Visit(QString()); });
    const qint64 waited = clock.elapsed();
    release();
    const QStringList shown = boxes.texts();
    std::cout << "locked details: window waited " << waited << " ms, boxes " << shown.size() << std::endl;
    ASSERT_EQ(shown.size(), 1) << joined(shown).toStdString();
    EXPECT_TRUE(shown[0].startsWith("EDatabaseError OPDScreen : QryOPDScreen: the data is busy"))
        << shown[0].toStdString();
    EXPECT_EQ(waitingStatements(), 0);
}

// A stored scan of 300 MB on a server that sends packets of 16 MB at most: the length comes
// first, and the scan itself is never sent.
TEST_F(SlowServer, AnOversizedScanIsRefusedWithoutBeingTransferred) {
    storeScan();
    TestDatabases::exec(db.pdf(), "set global max_allowed_packet = 1073741824");
    db.reopenAdmin();
    // Grown on the server: 300 blocks of 1 MB.
    TestDatabases::exec(db.pdf(), "update tb_opd_detail set imagescan = repeat('x', 1048576) where vn = "
                                  "'650201080000'");
    for (int i = 0; i < 9; ++i)
        TestDatabases::exec(db.pdf(),
                            "update tb_opd_detail set imagescan = concat(imagescan, imagescan) where "
                            "vn = '650201080000' and length(imagescan) < 157286400");
    TestDatabases::exec(db.pdf(), "update tb_opd_detail set imagescan = concat(imagescan, left(imagescan, "
                                  "300 * 1048576 - length(imagescan))) where vn = '650201080000'");
    ASSERT_EQ(TestDatabases::scalar(db.pdf(), "select length(imagescan) from tb_opd_detail").toLongLong(),
              300LL * 1048576);
    TestDatabases::exec(db.pdf(), "set global max_allowed_packet = 16777216");
    db.reopenAdmin();
    // Measuring 300 MB on the server can take longer than the short limit of the other cases on
    // a busy machine; this case is about what is sent, not about time.
    reconnect(Connection::ReadTimeout);
    openWindow();
    const auto sent = [&] {
        return TestDatabases::scalar(db.pdf(), "select variable_value from information_schema.global_status "
                                               "where variable_name = 'BYTES_SENT'")
            .toLongLong();
    };
    boxes.clear();
    const qint64 before = sent();
    openStoredScan();
    const qint64 bytes = sent() - before;
    std::cout << "oversized scan: bytes sent by the server " << bytes << std::endl;
    ASSERT_EQ(boxes.errors().size(), 1) << joined(boxes.texts()).toStdString();
    EXPECT_TRUE(boxes.errors()[0].contains("holds 300 MB")) << boxes.errors()[0].toStdString();
    EXPECT_LT(bytes, 1024 * 1024);
    EXPECT_EQ(auditRows("View"), 0);
}
