// Run at logon: the XDG autostart desktop file.
#include "platform/autostart.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvo;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override { previous = autostart::setFolder(dir.path()); }
    void TearDown() override { autostart::setFolder(previous); }
    QByteArray read(const QString& name) const {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
    QString previous;
};

TEST(Autostart, SystemFolderByDefault) {
    const QString before = autostart::setFolder(QString());
    EXPECT_EQ(autostart::folder(), QString("/etc/xdg/autostart"));
    EXPECT_EQ(autostart::entryPath("Kelvo", false), QString("/etc/xdg/autostart/Kelvo.desktop"));
    EXPECT_EQ(autostart::entryPath("Kelvo", true), QString("/etc/xdg/autostart/KelvoOnce.desktop"));
    autostart::setFolder(before);
}

TEST(Autostart, ExecLineQuotesWhatTheDesktopFileWouldOtherwiseReadDifferently) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/kelvo/QRVKelvo", "/opt/kelvo/QRVKelvo"},
        {"/home/ward 3/QRVKelvo", "\"/home/ward 3/QRVKelvo\""},
        {"/srv/a\"b/QRVKelvo", "\"/srv/a\\\\\"b/QRVKelvo\""},
        {"/srv/$HOME/QRVKelvo", "\"/srv/\\\\$HOME/QRVKelvo\""},
        {"/srv/a\\b/QRVKelvo", "\"/srv/a\\\\\\\\b/QRVKelvo\""},
        {"/srv/100%/QRVKelvo", "/srv/100%%/QRVKelvo"},
        {"/srv/โรงพยาบาล/QRVKelvo", "/srv/โรงพยาบาล/QRVKelvo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autostart::execLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST_F(AutostartTest, WriteReplaceAndRemove) {
    autostart::writeEntry("Kelvo", "/opt/old/QRVKelvo", false);
    autostart::writeEntry("Kelvo", "/opt/new/QRVKelvo", false);
    const QByteArray entry = read("Kelvo.desktop");
    EXPECT_EQ(entry, QByteArray("[Desktop Entry]\nType=Application\nName=Kelvo\nExec=/opt/new/QRVKelvo\n"
                                "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
    autostart::writeEntry("Kelvo", "/opt/new/QRVKelvo", true);
    EXPECT_TRUE(QFile::exists(dir.filePath("KelvoOnce.desktop")));

    autostart::removeEntry("Kelvo");
    EXPECT_FALSE(QFile::exists(dir.filePath("Kelvo.desktop")));
    EXPECT_TRUE(QFile::exists(dir.filePath("KelvoOnce.desktop"))); // never the "Once" one
    EXPECT_NO_THROW(autostart::removeEntry("Kelvo"));              // none left: silent
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"KelvoOnce.desktop"}); // no stray files
}

TEST_F(AutostartTest, WhatADesktopFileCannotHoldIsRefused) {
    EXPECT_THROW(autostart::writeEntry("../Kelvo", "/opt/QRVKelvo", false), FileError);
    EXPECT_THROW(autostart::writeEntry("", "/opt/QRVKelvo", false), FileError);
    EXPECT_THROW(autostart::writeEntry("Kelvo", "/opt/a\nExec=/bin/evil", false), FileError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(AutostartTest, AFolderThatCannotBeWrittenThrows) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    autostart::setFolder(blocker.fileName());
    EXPECT_THROW(autostart::writeEntry("Kelvo", "/opt/QRVKelvo", false), FileError);
    EXPECT_NO_THROW(autostart::removeEntry("Kelvo"));
}

} // namespace
