// A double-click while a record window is open replaces it. The closing window is freed only once
// control is back in the event loop, but it lets go of the shared queries at once: the new
// opening sends the statements and writes the audit rows of a first opening, each once, whatever
// the old window had loaded. Statements are read from the server's general log.
#include "viewer/scanwindow.h"
#include "viewer/serverfixture.h"

#include <QRegularExpression>

using namespace kelvo;
using kelvo::test::TestDatabases;

namespace {

class ReplacedWindow : public kelvo::test::ServerTest {
protected:
    ReplacedWindow() {
        kelvo::test::seedDocuments(db);
        prepareRoad();
        TestDatabases::exec(db.his(), "insert into sys_var (sys_name, sys_value) values ('hn_digit', '9')");
        TestDatabases::exec(db.his(),
                            "insert into vn_stat (vn, hn, vstdate) values ('660000000003', ?, '2023-05-01')",
                            {kelvo::test::HnA});
        TestDatabases::exec(db.pdf(), "set global log_output = 'TABLE'");
        TestDatabases::exec(db.pdf(), "set global general_log = 'ON'");
    }

    // Patient A's visit is the newest lock of this computer.
    void lockPatientA() {
        TestDatabases::exec(db.his(),
                            "insert into vn_lock (vn, lock_computer, lock_date_time) values "
                            "('660000000003', ?, '2024-03-01 08:00:00')",
                            {localComputerName()});
    }
    void unlockAll() { TestDatabases::exec(db.his(), "delete from vn_lock"); }
    void settings(const QString& rights, const QString& start) {
        TestDatabases::exec(db.his(), "update opduser set accessright = ? where loginname = 'doc1'",
                            {rights});
        SettingsFormValues values;
        db.fillConfig(values);
        values.HN_LENGTH = QStringLiteral("9");
        values.VisibleTab = kDefaultVisibleTab;
        values.StartTab = start;
        writeConfig(dm.settingsPath, values);
    }

    void forget() {
        TestDatabases::exec(db.pdf(), "truncate table mysql.general_log");
        for (const char* table : {"tb_opd_logfile", "tb_ipd_logfile"})
            TestDatabases::exec(db.pdf(), QStringLiteral("delete from %1").arg(table));
    }
    // What the program's two sessions sent since forget(), sorted; the workstation's clock in the
    // audit rows is written as "<now>".
    QStringList statements() {
        QSqlQuery q(db.pdf());
        q.prepare("select argument from mysql.general_log where command_type = 'Query' and "
                  "thread_id in (?, ?)");
        q.addBindValue(dm.Conn_HIS->sessionId());
        q.addBindValue(dm.Conn_PDF->sessionId());
        EXPECT_TRUE(q.exec());
        static const QRegularExpression clock(QStringLiteral("'\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d'"));
        QStringList out;
        while (q.next())
            out << QString::fromUtf8(q.value(0).toByteArray()).replace(clock, QStringLiteral("<now>"));
        out.sort();
        return out;
    }
    // Audit rows since forget(): OPD Search, OPD View, IPD Search, IPD View.
    QVector<int> auditCounts() {
        return {kelvo::test::auditRows(db, "tb_opd_logfile", "Search"),
                kelvo::test::auditRows(db, "tb_opd_logfile", "View"),
                kelvo::test::auditRows(db, "tb_ipd_logfile", "Search"),
                kelvo::test::auditRows(db, "tb_ipd_logfile", "View")};
    }
    // Between two double-clicks the user's event loop runs: the window paints, and a window
    // closed earlier is freed.
    void settle() { QCoreApplication::processEvents(); }
    // The statements found in only one of two sorted lists, marked "-" (first) and "+" (second).
    static std::string difference(const QStringList& first, const QStringList& second) {
        QStringList a = first, b = second, out;
        for (const QString& s : first) {
            if (b.removeOne(s))
                a.removeOne(s);
        }
        for (const QString& s : a)
            out << "- " + s.left(300);
        for (const QString& s : b)
            out << "+ " + s.left(300);
        return out.join("\n").toStdString();
    }
    static QStringList repeated(const QStringList& sorted) {
        QStringList out;
        for (int i = 1; i < sorted.size(); ++i) {
            if (sorted[i] == sorted[i - 1] && !out.contains(sorted[i]))
                out << sorted[i];
        }
        return out;
    }
};

const QString kScanRights = QStringLiteral("[VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN]");
const QString kAllRights = QStringLiteral("[View_EMR][VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN]");

} // namespace

// Two double-clicks in a row: the second one, which replaces the first window, sends exactly the
// statements of the first and writes its audit rows, once each. The window that goes is never
// freed before the new opening has loaded (nothing runs the event loop in between).
TEST_F(ReplacedWindow, TwoDoubleClicksInARowLookOnceEach) {
    struct Case {
        const char* start;
        QVector<int> rows; // OPD Search, OPD View, IPD Search, IPD View
    };
    // Start sheet 6: the launcher's OPD load and the EKG sheet each open a document.
    const Case cases[] = {{"6", {1, 2, 1, 1}}, {"10", {1, 1, 1, 1}}};
    lockPatientA();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        settings(kScanRights, QString::fromLatin1(c.start));
        forget();
        doubleClick();
        const QStringList first = statements();
        EXPECT_EQ(auditCounts(), c.rows);
        settle();
        QPointer<TMainForm> replaced = MainForm;

        forget();
        doubleClick();
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
        EXPECT_FALSE(replaced.isNull()) << "the replaced window is freed later";
        EXPECT_NE(MainForm, replaced.data());
        EXPECT_EQ(auditCounts(), c.rows);
        EXPECT_EQ(difference(first, statements()), "");
        settle();
        EXPECT_TRUE(replaced.isNull());
    }
}

// A window whose user searched (so its visit list follows the focus) and which had loaded a visit:
// the next double-click loads the visit once, and sends nothing for the closed visit list's drug
// lines.
TEST_F(ReplacedWindow, ADoubleClickAfterASearchLoadsTheVisitOnce) {
    settings(kAllRights, QStringLiteral("1"));
    lockPatientA();
    forget();
    doubleClick();
    const QStringList reference = statements();
    ASSERT_TRUE(repeated(reference).isEmpty()) << repeated(reference).join("\n").toStdString();
    delete MainForm;

    unlockAll();
    doubleClick(); // no lock: the window opens on its search box
    settle();
    ASSERT_TRUE(MainForm->TxtHN->isVisible());
    MainForm->TxtHN->setText(kelvo::test::HnA);
    MainForm->BtnFind->click();
    settle();
    ASSERT_TRUE(MainForm->flgLoad);

    lockPatientA();
    forget();
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    const QStringList second = statements();
    EXPECT_TRUE(repeated(second).isEmpty()) << repeated(second).join("\n").toStdString();
    EXPECT_EQ(difference(reference, second), "");
    EXPECT_FALSE(second.join("\n").contains("=NULL"));
    EXPECT_EQ(auditCounts(), QVector<int>({1, 0, 1, 1}));
}
