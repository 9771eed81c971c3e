// The record window and the launcher's road on a server in MySQL 8's default SQL mode, whose
// ONLY_FULL_GROUP_BY refuses the grouped queries of the catalogue as the server's own mode; and an
// HN holding characters that the Thai patient table cannot hold.
#include "viewer/recordfixture.h"
#include "viewer/serverfixture.h"

#include <QSqlError>

using namespace kelvo;
using kelvo::test::RecordWindowTest;
using kelvo::test::ServerTest;
using kelvo::test::TestDatabases;

namespace {

class MySql8Mode : public ServerTest {
protected:
    MySql8Mode() : ServerTest(QStringLiteral("mysql8")) {}
};

} // namespace

TEST_F(MySql8Mode, EverySheetOfTheRecordWindowLoadsWithoutAnError) {
    // The server's own mode refuses the visit list as it is written.
    QSqlQuery plain(db.his());
    EXPECT_FALSE(plain.exec(QString(dm.QryOPD->sql()).replace(":hn", "'000000123'")));
    EXPECT_EQ(plain.lastError().nativeErrorCode(), "1055");

    SqlQuery mode("Mode", dm.Conn_HIS);
    mode.setSql("select @@session.sql_mode as m");
    mode.open();
    EXPECT_EQ(
        mode.text("m"),
        "STRICT_TRANS_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");

    TMainForm& w = openWindow();
    search("123");
    EXPECT_EQ(w.TxtPatientName->text(), dm.QryPatient->text("fullname"));
    EXPECT_GT(dm.QryOPD->recordCount(), 1);
    for (int page = 0; page < TMainForm::PageCount; ++page) {
        w.cxPageControl1->setCurrentIndex(page);
        search("123");
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    EXPECT_EQ(auditRows("Search"), TMainForm::PageCount + 1);
}

TEST_F(MySql8Mode, TheRoadOpensTheLockedPatientWithoutAnErrorBox) {
    prepareRoad();
    dm.Conn_HIS->setConnected(false);
    dm.Conn_PDF->setConnected(false);
    doubleClick();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("; ").toStdString();
    ASSERT_TRUE(TNotifyForm::FormExists(MainForm));
    EXPECT_EQ(MainForm->TxtHN->text(), "000000123");
    EXPECT_EQ(DataModule1->QryPatient->text("hn"), "000000123");
    EXPECT_GT(DataModule1->QryOPD->recordCount(), 1);
    EXPECT_EQ(auditRows("Search"), 1);
}

TEST_F(RecordWindowTest, AnHnTheThaiPatientTableCannotHoldIsNotFound) {
    const QStringList hns = {QString::fromUtf8("0000012😀"), QString::fromUtf8("0000012é"),
                             QString(QChar(0xFEFF)) + "123"};
    for (const QString& hn : hns) {
        dialogs.clear();
        search(hn);
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("ไม่พบข้อมูล")}) << hn.toStdString();
        EXPECT_FALSE(form->cxPageControl1->isEnabled());
    }
    EXPECT_EQ(opdLogRows(), 0);
}
