#pragma once
// A record window on a fresh pair of test databases holding tests/fixtures/record-window.sql,
// with the data module set up as the launcher leaves it (user, address, HN length 9).

#include "data/datamodule.h"
#include "support/scripteddialogs.h"
#include "support/testdb.h"
#include "viewer/mainform.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace kelvo::test {

class RecordWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<TestDatabases>(QStringList{QStringLiteral("record-window.sql")});
        dm = std::make_unique<TDataModule1>();
        db->connect(*dm);
        DataModule1 = dm.get();
        dm->AppConfig.HN_LENGTH = QStringLiteral("9");
        dm->hosxp_username = QStringLiteral("HOSxP นพ.ทดสอบ ระบบ");
        dm->hosxp_ipaddress = QStringLiteral("10.0.0.7");
        form = new TMainForm;
    }

    void TearDown() override {
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataModule1 = nullptr;
        dm.reset();
        db.reset();
    }

    // Types an HN and presses the search button, as the user does.
    void search(const QString& hn) {
        form->TxtHN->setText(hn);
        form->BtnFind->click();
    }

    // Shows the page control with a sheet active, as the launcher does after loading.
    void showPages(int index) {
        form->cxPageControl1->setCurrentIndex(index);
        form->cxPageControl1->show();
    }

    int opdLogRows() const { return TestDatabases::count(db->pdf(), QStringLiteral("tb_opd_logfile")); }

    std::unique_ptr<TestDatabases> db;
    std::unique_ptr<TDataModule1> dm;
    ScriptedDialogs dialogs;
    QPointer<TMainForm> form;
};

} // namespace kelvo::test
