// The connection-settings dialog: its controls, the show that reads the settings file and
// connects, the two connection tests, the save with run at logon and restart, and cancel.
#include "data/config.h"
#include "data/datamodule.h"
#include "data/widgets/settingsdialog.h"
#include "platform/ansi.h"
#include "platform/autostart.h"
#include "platform/connection.h"
#include "platform/inifile.h"
#include "platform/rc4cipher.h"
#include "platform/restart.h"
#include "platform/widgets/choicegroups.h"
#include "support/scripteddialogs.h"
#include "support/testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;
using kelvo::test::TestDatabases;

namespace {

// The exact texts the dialog shows when no sheet is ticked at save, and when a connection fails at
// show.
const QString kNoTab = QStringLiteral("ไม่สามารถปิด Tab ทั้งหมดได้");
const QString kNoConnection = QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้ กรุณาตรวจสอบการตั้งค่า");

// A TCP port on the test host where nothing listens.
int closedPort() {
    // Port 1, unless the test server itself listens there; then port 2.
    return test::server().port == 1 ? 2 : 1;
}

// Points the run-at-logon folders into a temporary directory and swaps the restart hooks for
// recorders, so a save never starts or ends a real process.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        iniPath = dir.filePath(QStringLiteral("QRVNotify.ini"));
        autostartDir = dir.filePath(QStringLiteral("autostart"));
        userAutostartDir = dir.filePath(QStringLiteral("home/.config/autostart"));
        ASSERT_TRUE(QDir().mkpath(autostartDir));
        // setFolders returns the folders it replaces; TearDown puts them back so later tests see
        // the original ones.
        previousFolders = autostart::setFolders({autostartDir, userAutostartDir});
        restart::Hooks hooks;
        hooks.startDetached = [this](const QString& exe) {
            started << exe;
            // Reports startSucceeds, so a test can make the relaunch fail.
            return startSucceeds;
        };
        hooks.terminate = [this] { ++terminated; };
        // The previous hooks are kept so TearDown can restore them.
        previousHooks = restart::setHooks(hooks);
    }
    void TearDown() override {
        autostart::setFolders(previousFolders);
        restart::setHooks(previousHooks);
        // form is a QPointer and turns null once the dialog has freed itself, so only a live
        // dialog is deleted here.
        if (form)
            delete form.data();
    }

    // The dialog as the launcher makes it, on this test's settings file, shown.
    TConnectionSettingForm* show() {
        // settingsPath is set after construction but before show, because show reads the file at
        // that path.
        form = new TConnectionSettingForm();
        form->settingsPath = iniPath;
        form->show();
        return form;
    }
    // Runs pending deferred deletes, so a test can see whether the dialog freed itself.
    static void freeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Settings that reach both test databases.
    SettingsFormValues reachable(const TestDatabases& dbs) const {
        SettingsFormValues v;
        dbs.fillConfig(v);
        v.HN_LENGTH = QStringLiteral("9");
        v.VN_LENGTH = QStringLiteral("12");
        v.Startup = 0;
        v.VisibleTab = QStringLiteral(";0,1,9");
        // StartTab holds the start sheet by value, not by index; in the range test below, "12"
        // selects item 11.
        v.StartTab = QStringLiteral("10");
        return v;
    }
    void writeIni(const SettingsFormValues& v) const { writeConfig(iniPath, v); }
    QByteArray fileBytes(const QString& path) const {
        QFile f(path);
        // A missing file reads as "<missing>", so comparing it with real content fails visibly
        // instead of matching empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The run-at-logon entry in the machine-wide folder.
    QString entryFile() const { return QDir(autostartDir).filePath(QStringLiteral("Kelvo.desktop")); }

    QTemporaryDir dir;
    QString iniPath;
    QString autostartDir;     // machine-wide
    QString userAutostartDir; // the user's own
    autostart::Folders previousFolders;
    restart::Hooks previousHooks;
    QStringList started;
    bool startSucceeds = true;
    int terminated = 0;
    QPointer<TConnectionSettingForm> form;
};

// ---- controls -------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, IsABorderlessCentredDialogWithEveryCaption) {
    TDataModule1 dm;
    dm.tab_other = QStringLiteral("พยาธิ");
    // DataModule1 is set only while the dialog is built, which is when it takes tab_other and
    // settingsPath from it. It is cleared at once so no later test sees this local module.
    DataModule1 = &dm;
    form = new TConnectionSettingForm();
    DataModule1 = nullptr;

    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->size(), QSize(588, 521));
    const QPoint offCentre =
        form->geometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    // Within 2 pixels of the primary screen's centre, which allows for whole-pixel rounding.
    EXPECT_LE(offCentre.manhattanLength(), 2);
    EXPECT_EQ(form->settingsPath, dm.settingsPath);

    // Looked up by the names the controls carry.
    EXPECT_EQ(form->findChild<QTabWidget*>("cxPageControl1"), form->pages);
    EXPECT_EQ(form->findChild<QWidget*>("cxTabSheet1"), form->connectionSheet);
    EXPECT_EQ(form->findChild<QWidget*>("cxTabSheet2"), form->tabSheet);
    ASSERT_EQ(form->pages->count(), 2);
    EXPECT_EQ(form->pages->tabText(0), QString("Connection Setting"));
    EXPECT_EQ(form->pages->tabText(1), QString("Tab Configuration"));
    EXPECT_EQ(form->pages->currentIndex(), 0);

    QStringList labels;
    for (const QLabel* l : form->findChildren<QLabel*>())
        labels << l->text();
    for (const char* caption : {"ตั้งค่าการเชื่อมต่อ", "กำหนดค่า", "เลือก Tab ที่ต้องการแสดง", "เลือก Tab แรกเมื่อเปิดKelvo",
                                "ความยาว HN", "ความยาว VN"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    // One Password label in each server group.
    EXPECT_EQ(labels.count(QStringLiteral("Password")), 2);

    QStringList groups;
    for (const QGroupBox* g : form->findChildren<QGroupBox*>())
        groups << g->title();
    for (const char* title : {"Image Server", "HIS Server", "เลือก Tab ที่ต้องการแสดง", "เลือก Tab เริ่มต้น"})
        EXPECT_TRUE(groups.contains(QString::fromUtf8(title))) << title;

    EXPECT_EQ(form->BtnConnectImage->text(), QString("ทดสอบการเชื่อมต่อ"));
    EXPECT_EQ(form->BtnConnectHis->text(), QString("ทดสอบการเชื่อมต่อ"));
    EXPECT_EQ(form->BtnSave->text(), QString("บันทึก"));
    EXPECT_EQ(form->BtnCancel->text(), QString("ยกเลิก"));
    EXPECT_EQ(form->ChkStartup->text(), QString("เปิดใช้งานเมื่อ windows เริ่มต้น"));
    // Partially checked means the settings file has not been read yet; show replaces it with
    // checked or unchecked.
    EXPECT_EQ(form->ChkStartup->checkState(), Qt::PartiallyChecked); // undetermined before reading

    // Ten empty free-text edits, the two passwords masked.
    const QList<QLineEdit*> edits = {form->TxtHost,    form->TxtDB,      form->TxtUser,  form->TxtPass,
                                     form->TxtPort,    form->TxtHISHost, form->TxtHISDB, form->TxtHISUser,
                                     form->TxtHISPass, form->TxtHISPort};
    for (QLineEdit* e : edits) {
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
        const bool password = e == form->TxtPass || e == form->TxtHISPass;
        EXPECT_EQ(e->echoMode(), password ? QLineEdit::Password : QLineEdit::Normal)
            << e->objectName().toStdString();
        // No edit has a validator, so any text can be typed into a port; bad ports are caught
        // later, when converted.
        EXPECT_EQ(e->validator(), nullptr);
    }

    const QStringList sheets = {"Patient EMR", "Diag",  "Lab", "Drug",    "X-Ray",   "EKG",
                                "LAB_OUT",     "Refer", "U/S", "OPDScan", "IPDScan", "Patho"};
    ASSERT_EQ(form->VisibleTab->count(), 12);
    ASSERT_EQ(form->StartTab->count(), 12);
    for (int i = 0; i < 12; ++i) {
        // The last visible-tab caption comes from tab_other and not from the fixed list.
        // Visible-tab captions carry four leading blanks, start-tab captions none.
        const QString expected = i == 11 ? QStringLiteral("    พยาธิ") : QStringLiteral("    ") + sheets[i];
        EXPECT_EQ(form->VisibleTab->item(i)->text(), expected);
        EXPECT_FALSE(form->VisibleTab->item(i)->isChecked());
        EXPECT_EQ(form->StartTab->item(i)->text(), sheets[i]);
    }
    EXPECT_EQ(form->StartTab->itemIndex(), 0);
    // Three columns, filled one after the other.
    for (QGroupBox* group :
         {static_cast<QGroupBox*>(form->VisibleTab), static_cast<QGroupBox*>(form->StartTab)}) {
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        ASSERT_NE(grid, nullptr);
        for (int i = 0; i < 12; ++i) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            // Each group names its items item0 to item11. They fill four rows down a column before
            // moving right, so item 5 sits at row 1, column 1.
            grid->getItemPosition(grid->indexOf(group->findChild<QWidget*>(QStringLiteral("item%1").arg(i))),
                                  &row, &column, &rowSpan, &columnSpan);
            EXPECT_EQ(row, i % 4);
            EXPECT_EQ(column, i / 4);
        }
    }
}

TEST(ChoiceGroups, RadioGroupValuesCompareAsNumbersAndTheLastAsText) {
    // Items valued 1, 10 and the text "12". setValue matches the numeric items as numbers, so
    // "010" finds 10 and "1.0" finds 1. The text item matches only as text, so "012" finds
    // nothing. A miss gives index -1 and an empty value.
    RadioGroup group(
        QStringLiteral("g"),
        {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 10}, {QStringLiteral("c"), QStringLiteral("12")}},
        3);
    const struct {
        const char* text;
        int index;
    } cases[] = {{"1", 0},    {"10", 1},  {"12", 2}, {"010", 1}, {"1.0", 0},
                 {"012", -1}, {"13", -1}, {"", -1},  {"abc", -1}};
    for (const auto& c : cases) {
        // Reset to item 0 each time, so a miss shows up as -1 rather than a value left over from
        // the last case.
        group.setItemIndex(0);
        group.setValue(QString::fromLatin1(c.text));
        EXPECT_EQ(group.itemIndex(), c.index) << c.text;
        const QStringList values = {"1", "10", "12"};
        EXPECT_EQ(group.value(), c.index < 0 ? QString() : values[c.index]) << c.text;
    }
}

TEST(ChoiceGroups, CheckGroupValueListsTheTickedIndices) {
    CheckGroup group(QStringLiteral("g"), QStringList(12, QStringLiteral("x")), 3);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{";0,1,2,3,4,5,6,7,8,9,10", ";0,1,2,3,4,5,6,7,8,9,10"},
                 {";11,0,5", ";0,5,11"},
                 {";0,1,2,3,4,5,6,7,8,9,10,11", ";0,1,2,3,4,5,6,7,8,9,10,11"},
                 {"", ""},
                 {";", ""},
                 {"0,1", ""},
                 {";2,x,12,-1,3", ";2,3"}};
    for (const auto& c : cases) {
        group.setValue(QString::fromLatin1(c.in));
        EXPECT_EQ(group.value(), QString::fromLatin1(c.out)) << c.in;
    }
}

// ---- show -----------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, WithoutASettingsFileTheEmptyPortIsReportedOnceAndTheControlsAreEmpty) {
    ScriptedDialogs boxes;
    show();
    // With no file the empty port fails to convert, giving one error box and no connection
    // message.
    EXPECT_EQ(boxes.errors().size(), 1);
    EXPECT_TRUE(boxes.messages().isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->TxtHost->text().isEmpty());
    EXPECT_TRUE(form->TxtPort->text().isEmpty());
    EXPECT_TRUE(form->TxtHNLength->editText().isEmpty());
    EXPECT_EQ(form->ChkStartup->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form->VisibleTab->value().isEmpty());
    EXPECT_EQ(form->StartTab->itemIndex(), 0);
    EXPECT_FALSE(form->Conn_PDF->connected());
    EXPECT_FALSE(form->Conn_HIS->connected());
    // Showing writes nothing, so the missing file stays missing.
    EXPECT_FALSE(QFile::exists(iniPath)); // showing writes nothing
}

TEST_F(SettingsDialogTest, ShowFillsTheControlsAndConnectsItsOwnConnections) {
    TestDatabases dbs;
    SettingsFormValues v = reachable(dbs);
    v.Startup = 1;
    writeIni(v);
    ScriptedDialogs boxes;
    show();
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(form->TxtHost->text(), v.DB_SERVER);
    EXPECT_EQ(form->TxtDB->text(), v.DB_NAME);
    EXPECT_EQ(form->TxtPass->text(), v.PASSWORD);
    EXPECT_EQ(form->TxtHISDB->text(), v.HIS_DB_NAME);
    EXPECT_EQ(form->TxtHISPass->text(), v.HIS_PASSWORD);
    EXPECT_EQ(form->TxtHISPort->text(), v.HIS_DB_PORT);
    EXPECT_EQ(form->TxtHNLength->editText(), QString("9"));
    EXPECT_EQ(form->TxtVNLength->editText(), QString("12"));
    EXPECT_EQ(form->ChkStartup->checkState(), Qt::Checked);
    EXPECT_EQ(form->VisibleTab->value(), QString(";0,1,9"));
    EXPECT_EQ(form->StartTab->value(), QString("10"));
    // These are the dialog's own connections, filled from the file at show.
    EXPECT_TRUE(form->Conn_PDF->connected());
    EXPECT_TRUE(form->Conn_HIS->connected());
    EXPECT_EQ(form->Conn_PDF->Database, dbs.pdfName());
    EXPECT_EQ(form->Conn_HIS->Database, dbs.hisName());
}

TEST_F(SettingsDialogTest, AnUnreachableDatabaseAtShowIsReportedOnce) {
    TestDatabases dbs;
    const struct {
        bool pdfDown;
        bool hisDown;
        bool pdfOpen;
        bool hisOpen;
    } cases[] = {{true, false, false, false}, {false, true, true, false}, {true, true, false, false}};
    for (const auto& c : cases) {
        SettingsFormValues v = reachable(dbs);
        if (c.pdfDown)
            v.DB_PORT = QString::number(closedPort());
        if (c.hisDown)
            v.HIS_PASSWORD = QStringLiteral("wrong");
        writeIni(v);
        ScriptedDialogs boxes;
        show();
        EXPECT_EQ(boxes.messages(), QStringList{kNoConnection});
        EXPECT_TRUE(boxes.errors().isEmpty());
        EXPECT_EQ(form->Conn_PDF->connected(), c.pdfOpen);
        EXPECT_EQ(form->Conn_HIS->connected(), c.hisOpen); // not tried after the first failure
        // The password edit still shows the stored value after a failed connect.
        EXPECT_EQ(form->TxtHISPass->text(), v.HIS_PASSWORD);
        // Freed between cases, so every show builds a fresh dialog.
        delete form.data();
    }
}

TEST_F(SettingsDialogTest, StartupAndStartTabValuesOutsideTheItems) {
    const struct {
        const char* startup;
        Qt::CheckState shown;
        const char* startTab;
        int chosen;
    } cases[] = {{"1", Qt::Checked, "12", 11},
                 {"0", Qt::Unchecked, "1", 0},
                 {"2", Qt::Unchecked, "13", -1},
                 {"-1", Qt::Unchecked, "", -1},
                 {"yes", Qt::Unchecked, "x", -1}};
    for (const auto& c : cases) {
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written by hand to store values writeConfig may not produce. DB_PORT=x keeps show from
        // reaching a server, so only Startup and StartTab are exercised.
        f.write("[SECURITY]\r\nDB_PORT=x\r\nStartup=" + QByteArray(c.startup) +
                "\r\n[Option]\r\nVisibleTab=;0\r\nStartTab=" + QByteArray(c.startTab) + "\r\n");
        f.close();
        ScriptedDialogs boxes;
        show();
        EXPECT_EQ(form->ChkStartup->checkState(), c.shown) << c.startup;
        EXPECT_EQ(form->startupValue(), c.shown == Qt::Checked ? 1 : 0) << c.startup;
        EXPECT_EQ(form->StartTab->itemIndex(), c.chosen) << c.startTab;
        delete form.data();
    }
}

// ---- the two test buttons -------------------------------------------------------------------

TEST_F(SettingsDialogTest, TestButtonsReportTheirFourMessages) {
    TestDatabases dbs;
    writeIni(reachable(dbs));
    {
        ScriptedDialogs quiet;
        show();
    }
    const auto server = test::server();
    struct Side {
        QPushButton* button;
        Connection* connection;
        QLineEdit* pass;
        QLineEdit* port;
        QString ok;
        QString fail;
    };
    const Side sides[] = {
        {form->BtnConnectImage, form->Conn_PDF, form->TxtPass, form->TxtPort, "Connect MORDEX Successful",
         "Connect MORDEX Error"},
        {form->BtnConnectHis, form->Conn_HIS, form->TxtHISPass, form->TxtHISPort, "Connect HIS Successful",
         "Connect HIS Error"},
    };
    const struct {
        QString password;
        QString port;
        bool succeeds;
        bool convertError;
    } cases[] = {
        {server.password, QString::number(server.port), true, false},
        {QStringLiteral("wrong"), QString::number(server.port), false, false},
        {server.password, QString::number(closedPort()), false, false},
        // Beyond 16 bits: cut to 16 bits it would reach the test server itself.
        {server.password, QString::number(server.port + 65536), false, false},
        {server.password, QStringLiteral("-5"), false, false},
        {server.password, QStringLiteral("33o6"), false, true},
        {server.password, QString(), false, true},
        {server.password, QStringLiteral(" 3306"), false, true},
    };
    for (const Side& side : sides) {
        for (const auto& c : cases) {
            side.pass->setText(c.password);
            side.port->setText(c.port);
            ScriptedDialogs boxes;
            QTest::mouseClick(side.button, Qt::LeftButton);
            const std::string label = (side.ok + " " + c.password + ":" + c.port).toStdString();
            if (c.convertError) {
                EXPECT_TRUE(boxes.messages().isEmpty()) << label;
                EXPECT_EQ(boxes.errors().size(), 1) << label;
            } else {
                EXPECT_EQ(boxes.messages(), QStringList{c.succeeds ? side.ok : side.fail}) << label;
                EXPECT_TRUE(boxes.errors().isEmpty()) << label;
            }
            // A failed test leaves the side's connection closed, even though the case before it
            // opened that connection.
            EXPECT_EQ(side.connection->connected(), c.succeeds) << label;
        }
    }
}

// ---- save -----------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, SaveWritesRunAtLogonAndTheFileTestsBothAndRestarts) {
    TestDatabases dbs;
    writeIni(reachable(dbs));
    {
        ScriptedDialogs quiet;
        show();
    }
    form->TxtHNLength->setEditText(QStringLiteral("7"));
    form->ChkStartup->setChecked(true);
    form->VisibleTab->item(11)->setChecked(true);
    form->StartTab->setValue(QStringLiteral("12"));

    // Run at logon names the current directory, not the program's folder.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // The working directory is changed so that the run-at-logon Exec path shows where it comes
    // from.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    // Restored right after the click, so later steps do not depend on the changed directory.
    QDir::setCurrent(before);

    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Successful", "Connect HIS Successful"}));
    EXPECT_TRUE(boxes.errors().isEmpty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    // The relaunch is given the program's own path, and the running instance ends once.
    EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(terminated, 1);

    const QByteArray entry = fileBytes(entryFile());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.constData();
    // The Exec line is the working directory at save time joined with QRVKelvo.
    EXPECT_TRUE(entry.contains("\nExec=" + QDir(elsewhere.path()).filePath("QRVKelvo").toUtf8() + "\n"))
        << entry.constData();

    TConfig saved;
    readConfig(iniPath, settingsDialogDefaults(), saved);
    EXPECT_EQ(saved.HN_LENGTH.str(), QString("7"));
    EXPECT_EQ(saved.CheckStartup, 1);
    // Ticking item 11 adds 11 to the stored ";0,1,9".
    EXPECT_EQ(saved.Chk_VisibleTab.str(), QString(";0,1,9,11"));
    EXPECT_EQ(saved.Chk_StartTab.str(), QString("12"));
    // Read back through readConfig, the HIS password equals the plain one that was saved.
    EXPECT_EQ(saved.HIS_PASSWORD.str(), test::server().password);

    // The owner frees the dialog after a save, not the dialog itself.
    freeLater();
    EXPECT_FALSE(form.isNull());
}

// Failed connection tests are only reported; the save still goes on to relaunch.
TEST_F(SettingsDialogTest, SaveWithBothDatabasesUnreachableStillRestarts) {
    TestDatabases dbs;
    SettingsFormValues v = reachable(dbs);
    writeIni(v);
    {
        ScriptedDialogs quiet;
        show();
    }
    form->TxtPort->setText(QString::number(closedPort()));
    form->TxtHISUser->setText(QStringLiteral("nobody"));
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Error", "Connect HIS Error"}));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(terminated, 1);
    // The file said Startup 0 and the box was left alone, so no run-at-logon entry was written.
    EXPECT_FALSE(QFile::exists(entryFile()));
}

TEST_F(SettingsDialogTest, NoSheetTickedStopsTheSaveAfterRunAtLogon) {
    // Covers run at logon both ticked and unticked.
    for (const bool tickStartup : {true, false}) {
        SettingsFormValues v;
        v.DB_PORT = QStringLiteral("x");
        v.VisibleTab = QStringLiteral(";3");
        writeIni(v);
        const QByteArray file = fileBytes(iniPath);
        // An existing entry pointing at /old/ shows whether the save replaces or removes it.
        autostart::writeEntry(QStringLiteral("Kelvo"), QStringLiteral("/old/QRVKelvo"), false);
        {
            ScriptedDialogs quiet;
            show();
        }
        form->ChkStartup->setChecked(tickStartup);
        form->VisibleTab->item(3)->setChecked(false);
        // The changed host must not reach the settings file.
        form->TxtHost->setText(QStringLiteral("changed"));

        ScriptedDialogs boxes;
        QTest::mouseClick(form->BtnSave, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{kNoTab});
        EXPECT_EQ(fileBytes(iniPath), file);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(started.isEmpty());
        // Run at logon has already been written or removed.
        EXPECT_EQ(QFile::exists(entryFile()), tickStartup);
        if (tickStartup) {
            EXPECT_FALSE(fileBytes(entryFile()).contains("/old/"));
        }
        delete form.data();
    }
}

TEST_F(SettingsDialogTest, RemovingAMissingRunAtLogonEntryIsSilent) {
    SettingsFormValues v;
    v.DB_PORT = QStringLiteral("x");
    writeIni(v);
    {
        ScriptedDialogs quiet;
        show();
    }
    ASSERT_FALSE(QFile::exists(entryFile()));
    ScriptedDialogs boxes;
    // Run at logon is unticked and there is no entry to remove, yet only the no-sheet message
    // appears.
    QTest::mouseClick(form->BtnSave, Qt::LeftButton); // unticked, nothing ticked
    EXPECT_EQ(boxes.texts(), QStringList{kNoTab});
}

TEST_F(SettingsDialogTest, WithoutRightsOnTheMachineWideFolderRunAtLogonGoesToTheUsersOwn) {
    // A machine-wide folder that cannot be written: its parent is a file.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    autostart::setFolders({blocker.fileName() + QStringLiteral("/autostart"), userAutostartDir});
    const QString userEntry = QDir(userAutostartDir).filePath(QStringLiteral("Kelvo.desktop"));
    SettingsFormValues v;
    v.DB_SERVER = v.HIS_DB_SERVER = QStringLiteral("127.0.0.1");
    // Ports where nothing listens make both tests fail without a server, so only the run-at-logon
    // step matters.
    v.DB_PORT = v.HIS_DB_PORT = QString::number(closedPort());
    v.VisibleTab = QStringLiteral(";0");
    writeIni(v);
    for (const bool tick : {true, false}) {
        {
            ScriptedDialogs quiet;
            show();
        }
        form->ChkStartup->setChecked(tick);
        ScriptedDialogs boxes;
        QTest::mouseClick(form->BtnSave, Qt::LeftButton);
        EXPECT_TRUE(boxes.errors().isEmpty()) << boxes.errors().join('\n').toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(QFile::exists(userEntry), tick);
        if (tick) {
            EXPECT_TRUE(
                fileBytes(userEntry).contains("\nExec=" + QDir::current().filePath("QRVKelvo").toUtf8()));
        }
        delete form.data();
    }
    // Both saves reached the relaunch.
    EXPECT_EQ(started.size(), 2);
}

TEST_F(SettingsDialogTest, RunAtLogonThatCannotBeWrittenStopsTheSaveBeforeTheSheetCheck) {
    // Neither the machine-wide nor the user's folder can be made: their parent is a file.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    autostart::setFolders(
        {blocker.fileName() + QStringLiteral("/autostart"), blocker.fileName() + QStringLiteral("/user")});
    SettingsFormValues v;
    v.DB_PORT = QStringLiteral("x");
    writeIni(v);
    const QByteArray file = fileBytes(iniPath);
    {
        ScriptedDialogs quiet;
        show();
    }
    form->ChkStartup->setChecked(true); // and no sheet ticked
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    // The only box is the single error naming Kelvo.desktop. The no-sheet check never runs, the
    // file is untouched, the dialog stays open and nothing relaunches.
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.errors().size(), 1);
    EXPECT_TRUE(boxes.errors().first().contains(QStringLiteral("Kelvo.desktop")))
        << boxes.errors().first().toStdString();
    EXPECT_EQ(fileBytes(iniPath), file);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(SettingsDialogTest, ASettingsFileThatCannotBeWrittenStopsTheSave) {
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        ScriptedDialogs quiet;
        show();
    }
    // Changed after show, so show read the file normally and only the save's write fails.
    form->settingsPath = blocker.fileName() + QStringLiteral("/QRVNotify.ini");
    form->VisibleTab->item(0)->setChecked(true);
    form->TxtPort->setText(QStringLiteral("3306"));
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    EXPECT_EQ(boxes.errors().size(), 1);
    // After the failed write, neither connection test runs and nothing relaunches.
    EXPECT_TRUE(boxes.messages().isEmpty()); // no connection test after a failed write
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(SettingsDialogTest, BadPortsAtSaveFollowTheWriteThenTestOrder) {
    TestDatabases dbs;
    const struct {
        QString port;
        QStringList messages;
        int errors;
        bool restarts;
    } cases[] = {
        {"33o6", {}, 1, false},
        {"", {}, 1, false},
        // Cut to 16 bits this port would reach the test server.
        {QString::number(test::server().port + 65536),
         {"Connect MORDEX Error", "Connect HIS Successful"},
         0,
         true},
    };
    for (const auto& c : cases) {
        writeIni(reachable(dbs));
        started.clear();
        {
            ScriptedDialogs quiet;
            show();
        }
        form->TxtPort->setText(c.port);
        ScriptedDialogs boxes;
        QTest::mouseClick(form->BtnSave, Qt::LeftButton);
        const std::string label = c.port.toStdString();
        EXPECT_EQ(boxes.messages(), c.messages) << label;
        EXPECT_EQ(boxes.errors().size(), c.errors) << label;
        EXPECT_EQ(!started.isEmpty(), c.restarts) << label;
        EXPECT_EQ(form->isVisible(), !c.restarts) << label;
        // The file holds the port as typed either way.
        EXPECT_EQ(IniFile(iniPath).readString("SECURITY", "DB_PORT", "<none>"), c.port.toLatin1()) << label;
        delete form.data();
    }
}

// The HN and VN length boxes hold the stored text as it is, digits or not, through switching
// the sheets and moving the focus, and the save writes it back unchanged.
TEST_F(SettingsDialogTest, LengthBoxesKeepTheirTextAcrossSheetSwitches) {
    TestDatabases dbs;
    const struct {
        const char* hn;
        const char* vn;
    } cases[] = {{"", "x9"}, {"9", "12"}, {"0", "-"}};
    for (const auto& c : cases) {
        SettingsFormValues v = reachable(dbs);
        v.HN_LENGTH = QString::fromLatin1(c.hn);
        v.VN_LENGTH = QString::fromLatin1(c.vn);
        writeIni(v);
        {
            ScriptedDialogs quiet;
            show();
        }
        // A widget in an inactive window does not take focus, so the window is activated before
        // focus moves.
        QApplication::setActiveWindow(form);
        form->TxtHNLength->setFocus();
        form->pages->setCurrentIndex(1);
        form->TxtVNLength->setFocus();
        form->pages->setCurrentIndex(0);
        form->TxtVNLength->setFocus();
        form->TxtHost->setFocus();
        EXPECT_EQ(form->TxtHNLength->editText(), QString::fromLatin1(c.hn));
        EXPECT_EQ(form->TxtVNLength->editText(), QString::fromLatin1(c.vn));

        ScriptedDialogs boxes;
        QTest::mouseClick(form->BtnSave, Qt::LeftButton);
        const IniFile file(iniPath);
        // Even a non-numeric length is written back byte for byte.
        EXPECT_EQ(file.readString("SECURITY", "HN_LENGTH", "<none>"), QByteArray(c.hn));
        EXPECT_EQ(file.readString("SECURITY", "VN_LENGTH", "<none>"), QByteArray(c.vn));
        delete form.data();
    }
}

TEST(TextSpinEdit, StepsFromItsNumberWithinItsRange) {
    TextSpinEdit spin;
    spin.setRange(0, 99);
    const struct {
        const char* text;
        int steps;
        const char* after;
    } cases[] = {{"9", 1, "10"}, {"9", -1, "8"}, {"99", 1, "99"},
                 {"0", -1, "0"}, {"", 1, "0"},   {"ab", -1, "0"}};
    for (const auto& c : cases) {
        spin.setEditText(QString::fromLatin1(c.text));
        EXPECT_EQ(spin.editText(), QString::fromLatin1(c.text));
        spin.stepBy(c.steps);
        EXPECT_EQ(spin.editText(), QString::fromLatin1(c.after)) << c.text << " " << c.steps;
    }
}

TEST_F(SettingsDialogTest, LongPasswordsAndThaiTextAreStoredWholeAndReadCut) {
    TestDatabases dbs;
    writeIni(reachable(dbs));
    {
        ScriptedDialogs quiet;
        show();
    }
    const QString thai = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านหนองบัวแดงเหนือสุดเขตแดน");
    // Over 50 bytes in the ANSI encoding, so a 50-byte cut on reading would be visible.
    ASSERT_GT(ansi::fromUnicode(thai).size(), 50);
    QString longPassword;
    for (int i = 0; i < 200; ++i)
        longPassword += QChar(u'a' + i % 26);
    for (QLineEdit* e :
         {form->TxtHost, form->TxtDB, form->TxtUser, form->TxtHISHost, form->TxtHISDB, form->TxtHISUser})
        e->setText(thai);
    form->TxtPass->setText(longPassword);
    form->TxtHISPass->setText(thai);
    form->VisibleTab->item(2)->setChecked(true);
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    // The Thai host names cannot be reached, so both tests fail and the save still relaunches.
    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Error", "Connect HIS Error"}));
    ASSERT_EQ(started.size(), 1);
    delete form.data();

    const IniFile file(iniPath);
    for (const char* key :
         {"DB_SERVER", "DB_NAME", "USERNAME", "HIS_DB_SERVER", "HIS_DB_NAME", "HIS_USERNAME"})
        EXPECT_EQ(file.readString("SECURITY", key, {}), ansi::fromUnicode(thai)) << key;
    PasswordCipher cipher;
    // Both passwords are stored encrypted with PasswordCipher and decrypt to the full values.
    EXPECT_EQ(cipher.decryptString(QString::fromLatin1(file.readString("SECURITY", "PASSWORD", {}))),
              longPassword);
    EXPECT_EQ(cipher.decryptString(QString::fromLatin1(file.readString("SECURITY", "HIS_PASSWORD", {}))),
              thai);

    // Shown again, the dialog holds what the record holds: the first 50 bytes.
    ScriptedDialogs quiet;
    show();
    EXPECT_EQ(form->TxtHost->text(), ansi::toUnicode(ansi::fromUnicode(thai).left(50)));
    EXPECT_EQ(form->TxtPass->text(), longPassword.left(50));
    // The cut values cannot connect either, giving one message at show.
    EXPECT_EQ(quiet.messages(), QStringList{kNoConnection});
}

TEST_F(SettingsDialogTest, CancelAndEscapeWriteNothingAndFreeTheDialog) {
    SettingsFormValues v;
    v.DB_PORT = QStringLiteral("x");
    v.VisibleTab = QStringLiteral(";1");
    writeIni(v);
    const QByteArray file = fileBytes(iniPath);
    autostart::writeEntry(QStringLiteral("Kelvo"), QStringLiteral("/old/QRVKelvo"), false);
    const QByteArray entry = fileBytes(entryFile());
    // The same checks, once for the Cancel button and once for the Escape key.
    for (const bool escape : {false, true}) {
        {
            ScriptedDialogs quiet;
            show();
        }
        form->TxtHost->setText(QStringLiteral("edited"));
        // Unticking must not remove the existing entry, because nothing is applied on cancel.
        form->ChkStartup->setChecked(false);
        ScriptedDialogs boxes;
        if (escape)
            QTest::keyClick(form, Qt::Key_Escape);
        else
            QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
        EXPECT_TRUE(boxes.requests().isEmpty());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->isVisible());
        freeLater();
        EXPECT_TRUE(form.isNull()); // freed by itself, once
        EXPECT_EQ(fileBytes(iniPath), file);
        // The old /old/ entry is byte-for-byte unchanged.
        EXPECT_EQ(fileBytes(entryFile()), entry);
        EXPECT_TRUE(started.isEmpty());
    }
}

TEST_F(SettingsDialogTest, ANewInstanceThatCannotStartIsReportedAndTheProgramGoesOn) {
    SettingsFormValues v;
    v.DB_PORT = QString::number(closedPort());
    v.HIS_DB_PORT = QString::number(closedPort());
    v.DB_SERVER = v.HIS_DB_SERVER = QStringLiteral("127.0.0.1");
    v.VisibleTab = QStringLiteral(";1");
    writeIni(v);
    {
        ScriptedDialogs quiet;
        show();
    }
    // Makes the relaunch fail. That gives exactly one error box, the running instance does not
    // end, and the dialog is still accepted.
    startSucceeds = false;
    ScriptedDialogs boxes;
    QTest::mouseClick(form->BtnSave, Qt::LeftButton);
    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Error", "Connect HIS Error"}));
    EXPECT_EQ(boxes.errors().size(), 1);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

} // namespace
