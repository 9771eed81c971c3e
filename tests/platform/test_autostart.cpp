// Run at logon: the XDG autostart desktop file, machine-wide or in the user's own folder.
#include "platform/autostart.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace kelvo;

namespace {

// Each test works on its own system and user folders inside a temporary directory, installed with
// setFolders; the folders it returns are kept so TearDown can put them back.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(systemDir()) && QDir().mkpath(userDir()));
        previous = autostart::setFolders({systemDir(), userDir()});
    }
    void TearDown() override {
        // A test may have taken write permission off the system folder; giving it back lets the
        // temporary directory's tree be removed afterwards.
        QFile::setPermissions(systemDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        autostart::setFolders(previous);
    }
    QString systemDir() const { return dir.filePath("xdg/autostart"); }
    QString userDir() const { return dir.filePath("home/.config/autostart"); }
    // Returns "<missing>" when the file cannot be opened, so an absent file and an empty one
    // differ in a failed comparison.
    static QByteArray read(const QString& folder, const QString& name) {
        QFile f(QDir(folder).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files); }
    // Points the machine-wide folder at a path that cannot be written, whoever runs the tests:
    // one below a plain file.
    void blockSystemFolder() {
        // Opening for writing creates the plain file, and a folder path below it can never be
        // created.
        QFile blocker(dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        autostart::setFolders({blocker.fileName() + "/autostart", userDir()});
    }
    QTemporaryDir dir;
    autostart::Folders previous;
};

// With no folders set, the defaults are /etc/xdg/autostart and an absolute XDG_CONFIG_HOME plus
// "/autostart", else ~/.config/autostart; the variable is saved and put back afterwards.
TEST(Autostart, DefaultFolders) {
    const autostart::Folders before = autostart::setFolders({});
    EXPECT_EQ(autostart::systemFolder(), QString("/etc/xdg/autostart"));
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/ward3/config");
    EXPECT_EQ(autostart::userFolder(), QString("/srv/ward3/config/autostart"));
    qputenv("XDG_CONFIG_HOME", "relative/config"); // not absolute: passed over
    EXPECT_EQ(autostart::userFolder(), QDir::homePath() + "/.config/autostart");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(autostart::userFolder(), QDir::homePath() + "/.config/autostart");
    if (!config.isNull())
        qputenv("XDG_CONFIG_HOME", config);
    // entryPath adds ".desktop" to the name, with "Once" in between when the last argument is
    // true.
    EXPECT_EQ(autostart::entryPath("/etc/xdg/autostart", "Kelvo", false),
              QString("/etc/xdg/autostart/Kelvo.desktop"));
    EXPECT_EQ(autostart::entryPath("/etc/xdg/autostart", "Kelvo", true),
              QString("/etc/xdg/autostart/KelvoOnce.desktop"));
    autostart::setFolders(before);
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
    // A space, double quote, dollar sign or backslash makes the whole path double-quoted with that
    // character backslash-escaped, and the file's own string escaping then doubles each backslash:
    // a\b becomes a, four backslashes, b; "%" only doubles to "%%", and Thai letters pass
    // unquoted.
    for (const auto& c : cases)
        EXPECT_EQ(autostart::execLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST_F(AutostartTest, WriteReplaceAndRemove) {
    // The older entry written first makes the second call overwrite it; writeEntry returns the
    // path it wrote.
    autostart::writeEntry("Kelvo", "/opt/old/QRVKelvo", false);
    EXPECT_EQ(autostart::writeEntry("Kelvo", "/opt/new/QRVKelvo", false), systemDir() + "/Kelvo.desktop");
    EXPECT_EQ(read(systemDir(), "Kelvo.desktop"),
              QByteArray("[Desktop Entry]\nType=Application\nName=Kelvo\nExec=/opt/new/QRVKelvo\n"
                         "Terminal=false\nX-GNOME-Autostart-enabled=true\n"));
    autostart::writeEntry("Kelvo", "/opt/new/QRVKelvo", true);
    EXPECT_TRUE(QFile::exists(QDir(systemDir()).filePath("KelvoOnce.desktop")));
    EXPECT_EQ(files(userDir()), QStringList{});

    // Only the plain entry is removed; the "Once" entry stays.
    autostart::removeEntry("Kelvo");
    EXPECT_EQ(files(systemDir()), QStringList{"KelvoOnce.desktop"}); // never the "Once" one, no stray files
    EXPECT_NO_THROW(autostart::removeEntry("Kelvo"));                // none left: silent
}

TEST_F(AutostartTest, WithoutRightsOnTheMachineWideFolderTheUsersOwnIsUsed) {
    // A machine-wide folder that this user may not write (as root every folder can be written,
    // so there a folder below a plain file stands in for it).
    if (geteuid() != 0) {
        // Leaves the system folder readable and searchable but not writable by its owner.
        ASSERT_TRUE(QFile::setPermissions(systemDir(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
    } else {
        blockSystemFolder();
    }
    // The user folder is removed so writeEntry must create it.
    ASSERT_TRUE(QDir(userDir()).removeRecursively()); // made when missing
    EXPECT_EQ(autostart::writeEntry("Kelvo", "/opt/kelvo/QRVKelvo", false), userDir() + "/Kelvo.desktop");
    EXPECT_TRUE(read(userDir(), "Kelvo.desktop").contains("\nExec=/opt/kelvo/QRVKelvo\n"));
    EXPECT_EQ(files(systemDir()), QStringList{});

    autostart::removeEntry("Kelvo");
    EXPECT_EQ(files(userDir()), QStringList{});
}

TEST_F(AutostartTest, AMachineWideEntryReplacesTheUsersOwnAndUntickingRemovesBoth) {
    // The user's entry would be run instead of the machine-wide one of the same name.
    QFile stale(QDir(userDir()).filePath("Kelvo.desktop"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[Desktop Entry]\nExec=/old/QRVKelvo\n");
    stale.close();
    QFile other(QDir(userDir()).filePath("KelvoOnce.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // Writing machine-wide deletes the user's entry of the same name but leaves other names there.
    autostart::writeEntry("Kelvo", "/opt/kelvo/QRVKelvo", false);
    EXPECT_EQ(files(systemDir()), QStringList{"Kelvo.desktop"});
    EXPECT_EQ(files(userDir()), QStringList{"KelvoOnce.desktop"});

    // Opening for writing recreates the user's entry, so removeEntry has one to delete in each
    // folder.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    autostart::removeEntry("Kelvo");
    EXPECT_EQ(files(systemDir()), QStringList{});
    EXPECT_EQ(files(userDir()), QStringList{"KelvoOnce.desktop"});
}

TEST_F(AutostartTest, WhatADesktopFileCannotHoldIsRefused) {
    // A name with a path part, an empty name, and a path whose newline would add a line to the
    // file each throw FileError before anything is written.
    EXPECT_THROW(autostart::writeEntry("../Kelvo", "/opt/QRVKelvo", false), FileError);
    EXPECT_THROW(autostart::writeEntry("", "/opt/QRVKelvo", false), FileError);
    EXPECT_THROW(autostart::writeEntry("Kelvo", "/opt/a\nExec=/bin/evil", false), FileError);
    EXPECT_EQ(files(systemDir()), QStringList{});
    EXPECT_EQ(files(userDir()), QStringList{});
}

TEST_F(AutostartTest, NeitherFolderWritableThrowsNamingBoth) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Both folders lie below a plain file, so neither can be created.
    autostart::setFolders({blocker.fileName() + "/system", blocker.fileName() + "/user"});
    try {
        autostart::writeEntry("Kelvo", "/opt/QRVKelvo", false);
        ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
        const QString text = e.message();
        EXPECT_TRUE(text.contains("system/Kelvo.desktop") && text.contains("user/Kelvo.desktop"))
            << text.toStdString();
    }
    // With neither folder present, removing is still silent.
    EXPECT_NO_THROW(autostart::removeEntry("Kelvo"));
}

} // namespace
