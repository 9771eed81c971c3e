#pragma once
// The record window and the launcher's double-click road on a database server of the test's own,
// which the test may stop and start again, or start in another SQL mode. Fresh databases hold
// tests/fixtures/record-window.sql; a HOSxP user with every right is logged in on this computer
// and the stand-in HOSxP client runs; the settings file beside the program names the databases.

#include "data/config.h"
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/computerinfo.h"
#include "platform/guard.h"
#include "platform/widgets/boundwidgets.h"
#include "support/samplepdf.h"
#include "support/scripteddialogs.h"
#include "support/standinprocess.h"
#include "support/testdb.h"
#include "viewer/documentroad.h"
#include "viewer/mainform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kelvo::test {

class ServerTest : public ::testing::Test {
protected:
    explicit ServerTest(const QString& sqlMode = {})
        : server(sqlMode), db({QStringLiteral("record-window.sql")}, {}, server.info()) {
        oldCwd = QDir::currentPath();
        QDir::setCurrent(work.path());
        writeNoScanPlaceholder(QStringLiteral("noscan.pdf"));
        DataModule1 = &dm;
        dm.settingsPath = work.filePath(QStringLiteral("QRVNotify.ini"));
        SettingsFormValues settings;
        db.fillConfig(settings);
        settings.HN_LENGTH = QStringLiteral("9");
        settings.VisibleTab = kDefaultVisibleTab;
        settings.StartTab = QStringLiteral("1");
        writeConfig(dm.settingsPath, settings);
        db.connect(dm);
        dm.CheckTable();
        dm.AppConfig.HN_LENGTH = QStringLiteral("9");
        dm.hosxp_username = QStringLiteral("HOSxP นพ.ทดสอบ ระบบ");
        dm.hosxp_ipaddress = QStringLiteral("10.0.0.7");
    }

    ~ServerTest() override {
        if (TNotifyForm::FormExists(MainForm))
            delete MainForm;
        MainForm = nullptr;
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TNotifyForm::HosxpClientExe = QStringLiteral("HosMy.exe");
        DataModule1 = nullptr;
        QDir::setCurrent(oldCwd);
    }

    // A record window as the launcher leaves it, with its sheets shown.
    TMainForm& openWindow(int activeSheet = 0) {
        form = new TMainForm;
        form->cxPageControl1->setCurrentIndex(activeSheet);
        form->cxPageControl1->show();
        return *form;
    }
    void search(const QString& hn) {
        form->TxtHN->setText(hn);
        form->BtnFind->click();
    }

    // An OPD scan of two pages for a visit of the patient 000000123.
    void storeScan() {
        const QString file = work.filePath(QStringLiteral("scan.pdf"));
        writeSamplePdf(file, 2);
        QFile scan(file);
        ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
        TestDatabases::exec(db.pdf(),
                            "insert into tb_opd_detail (vn, hn, doctype_id, imagescan) values "
                            "('650201080000', '000000123', 1, ?)",
                            {scan.readAll()});
    }
    // Opens that scan as a sheet's document list does; a failure ends in the default error box.
    void openScan(PdfViewer* view, QLineEdit* page, QLineEdit* pages) {
        guarded([&] {
            form->Load_PDF(view, page, pages, QStringLiteral("1"), QStringLiteral("tb_opd_detail"),
                           QStringLiteral("650201080000"), QStringLiteral("000000123"));
        });
    }

    // The launcher's double-click, with the HOSxP client running and its user logged in here.
    void prepareRoad() {
        TNotifyForm::HosxpClientExe = uniqueProgramName(QStringLiteral("Hq"), QStringLiteral(".exe"));
        client = std::make_unique<StandInProcess>(QStringLiteral("C:\\Program Files\\HOSxP\\") +
                                                  TNotifyForm::HosxpClientExe.toLower());
        ComputerName = localComputerName();
        TestDatabases::exec(
            db.his(), "insert into opduser (loginname, name, accessright) values (?, ?, ?)",
            {QStringLiteral("doc1"), QStringLiteral("นพ.ทดสอบ"),
             QStringLiteral("[View_EMR][VIEW_OPD_DOCUMENT_SCAN][VIEW_IPD_DOCUMENT_SCAN][DOCTOR]")});
        TestDatabases::exec(db.his(), "insert into onlineuser (kskloginname, servername) values (?, ?)",
                            {QStringLiteral("doc1"), localComputerName()});
        TestDatabases::exec(
            db.his(), "insert into vn_lock (vn, lock_computer, lock_date_time) values (?, ?, ?)",
            {QStringLiteral("650201080000"), localComputerName(), QStringLiteral("2024-01-02 08:00:00")});
    }
    void doubleClick() {
        guarded([this] { launcher.AdvShaper1DblClick(); });
    }

    // Stops the server and starts it again; the test's own connections follow.
    void restartServer() {
        server.stop();
        server.start();
        db.reopenAdmin();
    }

    int auditRows(const QString& action) {
        return TestDatabases::scalar(db.pdf(), "select count(*) from tb_opd_logfile where actions = ?",
                                     {action})
            .toInt();
    }
    // The program's statements that the server is still working on or waiting with.
    int waitingStatements() {
        return TestDatabases::scalar(db.pdf(), "select count(*) from information_schema.processlist "
                                               "where command = 'Query' and id <> connection_id()")
            .toInt();
    }

    QTemporaryDir work;
    QString oldCwd;
    PrivateServer server;
    TestDatabases db;
    TDataModule1 dm;
    TNotifyForm launcher;
    ScriptedDialogs boxes;
    QPointer<TMainForm> form;
    std::unique_ptr<StandInProcess> client;
};

} // namespace kelvo::test
