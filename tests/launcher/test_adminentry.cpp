// The administrator entry: F9, the password prompt, and the connection-settings dialog it opens.
#include "data/config.h"
#include "data/datamodule.h"
#include "data/widgets/settingsdialog.h"
#include "launcher/notifyform.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"
#include "platform/restart.h"
#include "platform/widgets/application.h"
#include "platform/widgets/choicegroups.h"
#include "support/scripteddialogs.h"
#include "viewer/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;

namespace {

const QString kWrong = QStringLiteral("รหัสผ่านไม่ถูกต้อง");

class AdminEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dm.settingsPath = dir.filePath(QStringLiteral("QRVNotify.ini"));
        DataModule1 = &dm;
        previousFolders = autostart::setFolders({dir.filePath(QStringLiteral("autostart")),
                                                 dir.filePath(QStringLiteral("home/.config/autostart"))});
        restart::Hooks hooks;
        hooks.startDetached = [this](const QString&) {
            ++started;
            return true;
        };
        hooks.terminate = [this] { ++terminated; };
        previousHooks = restart::setHooks(hooks);
        // The dialog is driven while shown, without a nested event loop.
        previousRunner = TConnectionSettingForm::setModalRunner([this](TConnectionSettingForm& form) {
            shownForms << &form;
            form.show();
            if (drive)
                drive(form);
            return form.result();
        });
    }
    void TearDown() override {
        TConnectionSettingForm::setModalRunner(previousRunner);
        restart::setHooks(previousHooks);
        autostart::setFolders(previousFolders);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataModule1 = nullptr;
    }
    static const dialogs::Request& prompt(const ScriptedDialogs& boxes) { return boxes.requests().first(); }

    QTemporaryDir dir;
    TDataModule1 dm;
    TNotifyForm launcher;
    autostart::Folders previousFolders;
    restart::Hooks previousHooks;
    TConnectionSettingForm::ModalRunner previousRunner;
    std::function<void(TConnectionSettingForm&)> drive;
    QList<QPointer<TConnectionSettingForm>> shownForms;
    int started = 0;
    int terminated = 0;
};

TEST_F(AdminEntryTest, AnythingButTheExactPasswordIsRefused) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"QXR7316", true}, {"Qxr7316", true}, {" qxr7316", true}, {"qxr7316 ", true},
                 {"", true},        {"qxr731", true},  {"", false},        {"wrong", false}};
    for (const auto& c : cases) {
        ScriptedDialogs boxes;
        boxes.queueInput(QString::fromUtf8(c.text), c.accepted);
        launcher.ConnSetting();
        ASSERT_EQ(boxes.requests().size(), 2) << c.text;
        const dialogs::Request& p = prompt(boxes);
        EXPECT_EQ(p.kind, dialogs::Kind::Input);
        EXPECT_EQ(p.title, QString("เฉพาะผู้ดูแลระบบ"));
        EXPECT_EQ(p.text, QString("กรุณาใส่รหัสผ่าน"));
        EXPECT_TRUE(p.masked);
        EXPECT_TRUE(p.initialText.isEmpty()); // the box starts empty every time
        EXPECT_EQ(boxes.messages(), QStringList{kWrong}) << c.text;
    }
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_TRUE(ConnectionSettingForm.isNull());
}

TEST_F(AdminEntryTest, TheRightPasswordOpensTheDialogWhicheverButtonClosedThePrompt) {
    for (const bool okPressed : {true, false}) {
        drive = [](TConnectionSettingForm& form) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(ConnectionSettingForm.data(), &form);
            EXPECT_EQ(form.settingsPath, DataModule1->settingsPath);
            QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
        };
        ScriptedDialogs boxes;
        boxes.queueInput(QStringLiteral("qxr7316"), okPressed);
        launcher.ConnSetting();
        ASSERT_EQ(shownForms.size(), 1);
        // No settings file: the show reports the empty port and nothing else.
        EXPECT_TRUE(boxes.messages().isEmpty());
        EXPECT_EQ(boxes.errors().size(), 1);
        // Cancelled: the dialog frees itself once the close has finished, the launcher leaves it.
        EXPECT_FALSE(shownForms.first().isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shownForms.first().isNull());
        EXPECT_TRUE(ConnectionSettingForm.isNull());
        EXPECT_EQ(started, 0);
        shownForms.clear();
    }
}

TEST_F(AdminEntryTest, AfterASaveTheLauncherFreesTheDialogAndTheProgramRestarts) {
    drive = [](TConnectionSettingForm& form) {
        form.TxtPort->setText(QStringLiteral("1"));
        form.TxtHISPort->setText(QStringLiteral("1"));
        form.TxtHost->setText(QStringLiteral("127.0.0.1"));
        form.TxtHISHost->setText(QStringLiteral("127.0.0.1"));
        form.VisibleTab->item(0)->setChecked(true);
        QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    };
    ScriptedDialogs boxes;
    boxes.queueInput(QStringLiteral("qxr7316"));
    launcher.ConnSetting();
    ASSERT_EQ(shownForms.size(), 1);
    EXPECT_TRUE(shownForms.first().isNull()); // freed by the launcher at once
    EXPECT_TRUE(ConnectionSettingForm.isNull());
    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Error", "Connect HIS Error"}));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(terminated, 1);
}

// The real modal loops: the save ends the dialog's loop with OK, the launcher frees the dialog,
// and the program's main loop ends after that.
TEST_F(AdminEntryTest, SavingInTheRealModalLoopEndsTheProgramAfterTheDialogIsFreed) {
    TConnectionSettingForm::setModalRunner({});
    restart::Hooks hooks;
    hooks.startDetached = [this](const QString&) {
        ++started;
        return true;
    };
    restart::setHooks(hooks); // the real end of the program
    QPointer<TConnectionSettingForm> shown;
    bool freedBeforeTheEnd = false;
    ScriptedDialogs boxes;
    boxes.queueInput(QStringLiteral("qxr7316"));
    QTimer::singleShot(0, &launcher, [&] {
        // Runs in the dialog's own loop, once it is shown.
        QTimer::singleShot(0, &launcher, [&] {
            shown = ConnectionSettingForm;
            ASSERT_FALSE(shown.isNull());
            shown->TxtPort->setText(QStringLiteral("1"));
            shown->TxtHISPort->setText(QStringLiteral("1"));
            shown->TxtHost->setText(QStringLiteral("127.0.0.1"));
            shown->TxtHISHost->setText(QStringLiteral("127.0.0.1"));
            shown->VisibleTab->item(0)->setChecked(true);
            QTest::mouseClick(shown->BtnSave, Qt::LeftButton);
        });
        launcher.adminEntryAction->trigger();
        freedBeforeTheEnd = shown.isNull();
    });
    // A net against a loop that never ends; the test fails with it.
    QTimer net;
    net.setSingleShot(true);
    QObject::connect(&net, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    net.start(30000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(freedBeforeTheEnd);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(boxes.messages(), (QStringList{"Connect MORDEX Error", "Connect HIS Error"}));
}

TEST_F(AdminEntryTest, TheRecordWindowClosesBeforeTheDialogAndOnlyForTheRightPassword) {
    QPointer<TMainForm> record = new TMainForm();
    MainForm = record;
    record->show();

    {
        ScriptedDialogs boxes;
        boxes.queueInput(QStringLiteral("QXR7316"));
        launcher.ConnSetting();
        EXPECT_EQ(boxes.messages(), QStringList{kWrong});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(record.isNull());
        EXPECT_TRUE(record->isVisible());
    }

    bool recordOpenAtShow = true;
    drive = [&](TConnectionSettingForm& form) {
        recordOpenAtShow = TNotifyForm::IsFormExists(record) && record->isVisible();
        QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
    };
    ScriptedDialogs boxes;
    boxes.queueInput(QStringLiteral("qxr7316"));
    launcher.ConnSetting();
    EXPECT_FALSE(recordOpenAtShow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(record.isNull()); // freed by itself; not reopened after the cancel

    // The global still names the freed window: the next use passes it over.
    boxes.queueInput(QStringLiteral("qxr7316"));
    drive = [](TConnectionSettingForm& form) { QTest::mouseClick(form.BtnCancel, Qt::LeftButton); };
    EXPECT_NO_FATAL_FAILURE(launcher.ConnSetting());
    EXPECT_EQ(shownForms.size(), 2);
    MainForm = nullptr;
}

TEST_F(AdminEntryTest, F9ReachesTheEntryFromTheRecordWindow) {
    launcher.show();
    QPointer<TMainForm> record = new TMainForm();
    MainForm = record;
    record->show();
    QApplication::setActiveWindow(record);
    ASSERT_TRUE(QTest::qWaitForWindowActive(record));
    record->TxtHN->setFocus();
    ScriptedDialogs boxes;
    boxes.queueInput(QStringLiteral("no"));
    QTest::keyClick(record->TxtHN, Qt::Key_F9);
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(prompt(boxes).title, QString("เฉพาะผู้ดูแลระบบ"));
    EXPECT_EQ(boxes.messages(), QStringList{kWrong});
    EXPECT_TRUE(record->isVisible()); // a refused password leaves it open
    delete record.data();
    MainForm = nullptr;
}

TEST_F(AdminEntryTest, F10InTheRecordWindowIsNotAmbiguousWithTheLaunchersExitKey) {
    launcher.show();
    QPointer<TMainForm> record = new TMainForm();
    MainForm = record;
    record->show();
    QApplication::setActiveWindow(record);
    ASSERT_TRUE(QTest::qWaitForWindowActive(record));
    record->TxtHN->setFocus();
    // Count the exit commands instead of ending the test program.
    record->Action2->disconnect();
    launcher.exitAction->disconnect();
    QSignalSpy own(record->Action2, &QAction::triggered);
    QSignalSpy launchers(launcher.exitAction, &QAction::triggered);
    QTest::keyClick(record->TxtHN, Qt::Key_F10);
    EXPECT_EQ(own.count() + launchers.count(), 1);
    delete record.data();
    MainForm = nullptr;
}

// While the administrator prompt, its message or the settings dialog is open, the launcher's F9
// and F10 do nothing: no second prompt, no end of the program in the middle of an edit. Every
// modal window here is the real one, in its own modal loop.
TEST_F(AdminEntryTest, F9AndF10DoNothingWhileThePromptOrTheDialogIsOpen) {
    writeConfig(dm.settingsPath, [] {
        SettingsFormValues v; // reaches no server: one message at the dialog's show
        v.DB_SERVER = v.HIS_DB_SERVER = QStringLiteral("127.0.0.1");
        v.DB_PORT = v.HIS_DB_PORT = QStringLiteral("1");
        v.VisibleTab = QStringLiteral(";0");
        return v;
    }());
    TConnectionSettingForm::setModalRunner({}); // the dialog's real modal loop
    const dialogs::Handler scripted = dialogs::setHandler({});
    installWidgetDialogs();

    launcher.show();
    QApplication::setActiveWindow(&launcher);
    launcher.exitAction->disconnect(); // count the exit commands instead of ending the tests
    QSignalSpy exits(launcher.exitAction, &QAction::triggered);
    QSignalSpy entries(launcher.adminEntryAction, &QAction::triggered);
    // Without a modal window the keys reach the launcher.
    QTest::keyClick(&launcher, Qt::Key_F10);
    ASSERT_EQ(exits.count(), 1);

    // Presses F9 and F10 in whatever modal window is open, then answers it.
    QString password;
    QStringList opened;
    QList<QMessageBox::Icon> icons;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
        QTest::keyClick(focus, Qt::Key_F9);
        QTest::keyClick(focus, Qt::Key_F10);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            opened << box->text();
            icons << box->icon();
            box->button(QMessageBox::Ok)->click();
        } else if (auto* settings = qobject_cast<TConnectionSettingForm*>(modal)) {
            opened << QStringLiteral("settings");
            QTest::mouseClick(settings->BtnCancel, Qt::LeftButton);
        } else if (auto* prompt = qobject_cast<QDialog*>(modal)) {
            opened << QStringLiteral("prompt");
            prompt->findChild<QLineEdit*>()->setText(password);
            prompt->accept();
        }
    });
    driver.start();

    password = QStringLiteral("wrong");
    launcher.adminEntryAction->trigger();
    password = QStringLiteral("qxr7316");
    launcher.adminEntryAction->trigger();
    driver.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs::setHandler(scripted);

    // The dialog reports the unreachable servers while it is being shown.
    EXPECT_EQ(opened, (QStringList{"prompt", kWrong, "prompt",
                                   QStringLiteral("ไม่สามารถติดต่อฐานข้อมูลได้ กรุณาตรวจสอบการตั้งค่า"), "settings"}));
    EXPECT_EQ(entries.count(), 2); // the two triggers above, none from the keys
    EXPECT_EQ(exits.count(), 1);   // the one before any modal window
    // Messages are plain boxes, without an icon.
    EXPECT_EQ(icons, (QList<QMessageBox::Icon>{QMessageBox::NoIcon, QMessageBox::NoIcon}));
}

} // namespace
