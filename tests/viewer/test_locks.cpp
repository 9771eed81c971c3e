// Another session holds a table that the record window needs: the patient table of the HOSxP
// database, or the audit table. The window gets the server's answer after its bounded lock wait,
// says the data is busy, leaves nothing of its own waiting on the server, writes no row late, and
// the next search after the lock is gone works.
#include "viewer/serverfixture.h"

using namespace kelvo;
using kelvo::test::ServerTest;
using kelvo::test::TestDatabases;

namespace {

class Locks : public ServerTest {
protected:
    // A session of another program that holds a table locked until release().
    void hold(QSqlDatabase database, const QString& table) {
        locker = QSqlDatabase::cloneDatabase(database, "locks-holder");
        ASSERT_TRUE(locker.open());
        QSqlQuery q(locker);
        ASSERT_TRUE(q.exec("lock tables " + table + " write"));
    }
    void release() {
        QSqlQuery(locker).exec("unlock tables");
        locker.close();
    }
    ~Locks() override {
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase("locks-holder");
    }
    QSqlDatabase locker;
};

bool saysBusy(const QString& text) {
    return text.contains("the data is busy: another user or program holds it locked");
}

} // namespace

TEST_F(Locks, ALockedPatientTableGivesTheBusyMessage) {
    TMainForm& w = openWindow();
    hold(db.his(), "patient");
    search("123");
    // The patient row waits once; the visit list (which joins the patient table) would wait as
    // long again, beyond the search's budget: it is not sent, and the search shows one box.
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("; ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("EDatabaseError Patient : QryPatient: ")) << shown[0].toStdString();
    EXPECT_TRUE(saysBusy(shown[0])) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Nothing was saved"));
    EXPECT_EQ(waitingStatements(), 0);
    EXPECT_EQ(auditRows("Search"), 0);

    release();
    boxes.clear();
    search("123");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(w.TxtPatientName->text(), dm.QryPatient->text("fullname"));
    EXPECT_EQ(auditRows("Search"), 1);
}

TEST_F(Locks, ALockedAuditTableWritesNoRowLateAndTheNextSearchWritesOne) {
    openWindow();
    hold(db.pdf(), "tb_opd_logfile");
    search("123");
    const QStringList shown = boxes.texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("; ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("EDatabaseError Patient : QryOPDLog: ")) << shown[0].toStdString();
    EXPECT_TRUE(saysBusy(shown[0])) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Nothing was saved"));
    EXPECT_EQ(waitingStatements(), 0);

    release();
    EXPECT_EQ(auditRows("Search"), 0); // nothing arrives once the lock is gone
    boxes.clear();
    search("123");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(auditRows("Search"), 1);
}
