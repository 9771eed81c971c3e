// The database server goes away and comes back under the running program: while it is idle,
// during a search, during a document opening and during the launcher's road. In each case: what
// the user sees, that the next action after the server is back works without a new double-click,
// and the audit rows, none lost and none doubled.
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"
#include "viewer/serverfixture.h"

#include <QLineEdit>
#include <atomic>
#include <thread>

using namespace kelvo;
using kelvo::test::ServerTest;
using kelvo::test::TestDatabases;

namespace {

using Outage = ServerTest;

bool saysUnreachable(const QString& text) {
    return text.contains("cannot be opened again") && text.contains("Try again when the server is back");
}

} // namespace

TEST_F(Outage, ARestartWhileTheWindowIsIdleGoesUnnoticed) {
    storeScan();
    TMainForm& w = openWindow();
    search("123");
    ASSERT_EQ(auditRows("Search"), 1);

    restartServer();
    search("123");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(w.TxtPatientName->text(), dm.QryPatient->text("fullname"));
    EXPECT_EQ(dm.QryPatient->text("hn"), "000000123");
    EXPECT_GT(dm.QryOPD->recordCount(), 0);
    EXPECT_EQ(auditRows("Search"), 2);

    // The scanned-document connection has been idle through another restart: the opening reads
    // the scan and writes its one row.
    restartServer();
    PageBar bar(PageBar::Kind::Sheet);
    PdfViewer* view = makeDocumentViewer("EKGView", &bar);
    bar.setViewer(view);
    openScan(view, bar.currentPageBox(), bar.pageCountBox());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(bar.pageCountBox()->text(), "2");
    EXPECT_EQ(auditRows("View"), 1);
    delete view;
}

TEST_F(Outage, ASearchWhileTheServerIsDownSaysSoAndTheNextOneAfterItIsBackWorks) {
    TMainForm& w = openWindow();
    search("123");
    ASSERT_EQ(auditRows("Search"), 1);
    boxes.clear();

    server.stop();
    search("456");
    // One box for the search: the rest of it (the visit list, the visit sheet) is not sent.
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("; ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("EDatabaseError Patient : QryPatient: ")) << shown[0].toStdString();
    EXPECT_TRUE(saysUnreachable(shown[0])) << shown[0].toStdString();

    server.start();
    db.reopenAdmin();
    boxes.clear();
    search("456");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(dm.QryPatient->text("hn"), "000000456");
    EXPECT_EQ(w.TxtPatientName->text(), dm.QryPatient->text("fullname"));
    EXPECT_EQ(auditRows("Search"), 2);
}

TEST_F(Outage, TheServerGoingAwayWhileTheViewRowIsSentIsReportedAndNotRepeated) {
    storeScan();
    openWindow();
    PageBar bar(PageBar::Kind::Sheet);
    PdfViewer* view = makeDocumentViewer("EKGView", &bar);
    bar.setViewer(view);

    // Another session holds the audit table, so the opening's row waits on the server; the
    // server is shut down while it waits.
    QSqlDatabase locker = QSqlDatabase::cloneDatabase(db.pdf(), "outage-locker");
    ASSERT_TRUE(locker.open());
    QSqlQuery(locker).exec("lock tables tb_opd_logfile write");
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        const QString name = "outage-watch";
        {
            QSqlDatabase watch = QSqlDatabase::cloneDatabase(locker, name);
            if (watch.open()) {
                // Bounded only so that a fault elsewhere cannot hang the run.
                for (int polls = 0; polls < 1500; ++polls) {
                    QSqlQuery q(watch);
                    q.exec("select count(*) from information_schema.processlist where info like "
                           "'insert into tb_opd_logfile%' and state like '%lock%'");
                    if (q.next() && q.value(0).toInt() > 0)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                watch.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        server.stop();
        stopped = true;
    });
    openScan(view, bar.currentPageBox(), bar.pageCountBox());
    stopper.join();
    ASSERT_TRUE(stopped);
    ASSERT_EQ(boxes.errors().size(), 1) << boxes.texts().join("; ").toStdString();
    EXPECT_TRUE(boxes.errors()[0].startsWith("QryOPDLog: the connection to the database server was lost"))
        << boxes.errors()[0].toStdString();
    EXPECT_TRUE(boxes.errors()[0].contains(
        "The record of this look may or may not have been saved, so it was not sent again"))
        << boxes.errors()[0].toStdString();
    locker.close();
    locker = QSqlDatabase();

    server.start();
    db.reopenAdmin();
    EXPECT_EQ(auditRows("View"), 0); // the row never ran, and it was not sent twice
    boxes.clear();
    openScan(view, bar.currentPageBox(), bar.pageCountBox());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(auditRows("View"), 1);
    delete view;
    QSqlDatabase::removeDatabase("outage-locker");
}

TEST_F(Outage, TheRoadRecoversFromARestartAndReportsAServerThatIsAway) {
    prepareRoad();
    dm.Conn_HIS->setConnected(false);
    dm.Conn_PDF->setConnected(false);
    doubleClick();
    ASSERT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(auditRows("Search"), 1);

    // Restarted between two double-clicks: the second goes through as the first did.
    restartServer();
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(MainForm->TxtHN->text(), "000000123");
    EXPECT_EQ(auditRows("Search"), 2);

    // Away: the road ends in the error box at its first statement, and the open record window
    // stays as it was.
    server.stop();
    doubleClick();
    ASSERT_EQ(boxes.errors().size(), 1) << boxes.texts().join("; ").toStdString();
    EXPECT_TRUE(boxes.errors()[0].startsWith("QryOnlineUser: ")) << boxes.errors()[0].toStdString();
    EXPECT_TRUE(saysUnreachable(boxes.errors()[0])) << boxes.errors()[0].toStdString();
    EXPECT_TRUE(TNotifyForm::FormExists(MainForm));

    // Back: the next double-click connects again from the settings file and opens the window.
    server.start();
    db.reopenAdmin();
    boxes.clear();
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(DataModule1->QryPatient->text("hn"), "000000123");
    EXPECT_EQ(auditRows("Search"), 3);
}
