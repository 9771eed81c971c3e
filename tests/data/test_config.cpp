// The settings record and "QRVNotify.ini": both readers, the writer, the enciphered passwords.
#include "data/config.h"
#include "data/datamodule.h"
#include "platform/errors.h"
#include "platform/rc4cipher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvo;

namespace {

// Each test gets its own temporary directory, removed with the fixture, so a file written by one
// test never reaches another.
class ConfigTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("QRVNotify.ini")); }
    void writeFile(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray fileBytes() const {
        QFile f(path());
        // An unreadable or absent file reads as "<missing>", so a byte comparison fails visibly
        // instead of matching empty content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The stored (enciphered) value of a key of the SECURITY section.
    QByteArray stored(const QByteArray& key) const {
        // trimmed() strips the '\r' of CRLF lines. A key not found in the file gives "<absent>".
        for (const QByteArray& line : fileBytes().split('\n'))
            if (line.startsWith(key + '='))
                return line.mid(key.size() + 1).trimmed();
        return "<absent>";
    }
    // A fresh TConfig is read each time, so no value from an earlier read can survive.
    TConfig read(const ConfigDefaults& defaults) const {
        TConfig c;
        readConfig(path(), defaults, c);
        return c;
    }
    static SettingsFormValues sample() {
        SettingsFormValues v;
        v.DB_SERVER = QStringLiteral("scan.hospital.local");
        v.DB_NAME = QStringLiteral("hosxp_pdf");
        v.USERNAME = QStringLiteral("scanner");
        v.PASSWORD = QStringLiteral("pdf-Pass#1");
        v.DB_PORT = QStringLiteral("3307");
        v.HIS_DB_SERVER = QStringLiteral("192.168.1.10");
        v.HIS_DB_NAME = QStringLiteral("hos");
        v.HIS_USERNAME = QStringLiteral("sa");
        v.HIS_PASSWORD = QStringLiteral("his secret");
        v.HIS_DB_PORT = QStringLiteral("3306");
        v.HN_LENGTH = QStringLiteral("9");
        v.VN_LENGTH = QStringLiteral("12");
        v.Startup = 1;
        v.VisibleTab = QStringLiteral(";0,2,9,10");
        v.StartTab = QStringLiteral("10");
        return v;
    }
    QTemporaryDir dir;
};

// The writer emits CRLF lines in a fixed key order, the [SECURITY] section first and [Option]
// after a blank line. The two passwords never appear as plain text. With every key present, both
// readers' defaults give the same values.
TEST_F(ConfigTest, WritesEveryKeyInOrderAndReadsItBack) {
    writeConfig(path(), sample());
    const QByteArray text = fileBytes();
    const QByteArray expectedStart = "[SECURITY]\r\nDB_SERVER=scan.hospital.local\r\nDB_NAME=hosxp_pdf\r\n"
                                     "USERNAME=scanner\r\nPASSWORD=";
    EXPECT_TRUE(text.startsWith(expectedStart)) << text.constData();
    const QByteArray expectedEnd = "\r\nHIS_DB_PORT=3306\r\nHN_LENGTH=9\r\nVN_LENGTH=12\r\nStartup=1\r\n\r\n"
                                   "[Option]\r\nVisibleTab=;0,2,9,10\r\nStartTab=10\r\n";
    EXPECT_TRUE(text.endsWith(expectedEnd)) << text.constData();
    EXPECT_FALSE(text.contains("pdf-Pass#1"));
    EXPECT_FALSE(text.contains("his secret"));

    for (const ConfigDefaults* defaults : {&dataModuleDefaults(), &settingsDialogDefaults()}) {
        const TConfig c = read(*defaults);
        EXPECT_EQ(c.DB_SERVER.str(), "scan.hospital.local");
        EXPECT_EQ(c.DB_NAME.str(), "hosxp_pdf");
        EXPECT_EQ(c.USERNAME.str(), "scanner");
        EXPECT_EQ(c.PASSWORD.str(), "pdf-Pass#1");
        EXPECT_EQ(c.DB_PORT.str(), "3307");
        EXPECT_EQ(c.HIS_DB_SERVER.str(), "192.168.1.10");
        EXPECT_EQ(c.HIS_DB_NAME.str(), "hos");
        EXPECT_EQ(c.HIS_USERNAME.str(), "sa");
        EXPECT_EQ(c.HIS_PASSWORD.str(), "his secret");
        EXPECT_EQ(c.HIS_DB_PORT.str(), "3306");
        EXPECT_EQ(c.HN_LENGTH.str(), "9");
        EXPECT_EQ(c.VN_LENGTH.str(), "12");
        EXPECT_EQ(c.CheckStartup, 1);
        EXPECT_EQ(c.Chk_VisibleTab.str(), ";0,2,9,10");
        EXPECT_EQ(c.Chk_StartTab.str(), "10");
    }
}

TEST_F(ConfigTest, BothPasswordsRoundTrip) {
    struct Case {
        QString pass, hisPass;
    };
    // Cases cover blanks at both ends, separator characters such as '=', ';' and '\', Thai text,
    // the full 50-character field, and an empty password on either side.
    const Case cases[] = {
        {QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("  spaces kept  "), QStringLiteral("x=y;z\\w")},
        {QStringLiteral("รหัสผ่าน๑๒๓"), QStringLiteral("ไทย-Thai")},
        {QString(50, u'p'), QString(50, u'h')},
        {QString(), QStringLiteral("only HOSxP")},
        {QStringLiteral("only scan"), QString()},
    };
    for (const Case& c : cases) {
        SettingsFormValues v = sample();
        v.PASSWORD = c.pass;
        v.HIS_PASSWORD = c.hisPass;
        writeConfig(path(), v);
        const TConfig r = read(dataModuleDefaults());
        EXPECT_EQ(r.PASSWORD.str(), c.pass);
        EXPECT_EQ(r.HIS_PASSWORD.str(), c.hisPass);
    }
}

// Writing keeps all 60 characters, while reading keeps only the 50 the field holds.
TEST_F(ConfigTest, PasswordsLongerThanTheFieldAreWrittenWholeAndReadCut) {
    SettingsFormValues v = sample();
    v.PASSWORD = QString(60, u'p');
    writeConfig(path(), v);
    // Sixty characters enciphered: 120 bytes, 160 Base64 characters.
    EXPECT_EQ(stored("PASSWORD").size(), 160);
    const TConfig r = read(dataModuleDefaults());
    EXPECT_EQ(r.PASSWORD.str(), QString(50, u'p'));
    EXPECT_EQ(r.HIS_PASSWORD.str(), "his secret"); // deciphered after the whole first value
}

// The stored HIS_PASSWORD depends on the length of the scan password enciphered before it: lengths
// 4 and 5 differ, while two texts of length 4 give the same bytes.
TEST_F(ConfigTest, HisPasswordDependsOnTheScanPasswordBeforeIt) {
    SettingsFormValues v = sample();
    v.PASSWORD = QStringLiteral("abcd");
    writeConfig(path(), v);
    const QByteArray his4 = stored("HIS_PASSWORD");
    v.PASSWORD = QStringLiteral("abcde");
    writeConfig(path(), v);
    EXPECT_NE(stored("HIS_PASSWORD"), his4);
    // The permutation moves the same way for any text of a length: only the length counts.
    v.PASSWORD = QStringLiteral("wxyz");
    writeConfig(path(), v);
    EXPECT_EQ(stored("HIS_PASSWORD"), his4);
    EXPECT_EQ(read(dataModuleDefaults()).HIS_PASSWORD.str(), "his secret");

    // A fresh cipher cannot read HIS_PASSWORD alone.
    EXPECT_NE(PasswordCipher().decryptString(QString::fromLatin1(stored("HIS_PASSWORD"))), "his secret");

    // With an empty scan password, HIS_PASSWORD is what a fresh cipher makes of it.
    v.PASSWORD.clear();
    writeConfig(path(), v);
    // An empty scan password is stored as an empty value, not left out.
    EXPECT_EQ(stored("PASSWORD"), "");
    EXPECT_EQ(QString::fromLatin1(stored("HIS_PASSWORD")), PasswordCipher().encryptString("his secret"));
    EXPECT_EQ(PasswordCipher().decryptString(QString::fromLatin1(stored("HIS_PASSWORD"))), "his secret");
    EXPECT_EQ(read(settingsDialogDefaults()).HIS_PASSWORD.str(), "his secret");
}

// With no file, the data module reader gives ports 3306, Startup 1 and the full tab list, while
// the settings dialog reader gives empty ports, 0 and no tabs. Both give start tab "1", and "left
// over" shows the reader overwrites fields rather than keeping old values.
TEST_F(ConfigTest, NoFileGivesEachReadersDefaults) {
    TConfig dm;
    dm.DB_SERVER = QStringLiteral("left over");
    readConfig(path(), dataModuleDefaults(), dm);
    EXPECT_EQ(dm.DB_SERVER.str(), "");
    EXPECT_EQ(dm.PASSWORD.str(), "");
    EXPECT_EQ(dm.HIS_PASSWORD.str(), "");
    EXPECT_EQ(dm.DB_PORT.str(), "3306");
    EXPECT_EQ(dm.HIS_DB_PORT.str(), "3306");
    EXPECT_EQ(dm.HN_LENGTH.str(), "");
    EXPECT_EQ(dm.CheckStartup, 1);
    EXPECT_EQ(dm.Chk_VisibleTab.str(), ";0,1,2,3,4,5,6,7,8,9,10");
    EXPECT_EQ(dm.Chk_StartTab.str(), "1");

    const TConfig dlg = read(settingsDialogDefaults());
    EXPECT_EQ(dlg.DB_PORT.str(), "");
    EXPECT_EQ(dlg.HIS_DB_PORT.str(), "");
    EXPECT_EQ(dlg.CheckStartup, 0);
    EXPECT_EQ(dlg.Chk_VisibleTab.str(), "");
    EXPECT_EQ(dlg.Chk_StartTab.str(), "1");
    // Reading never creates the file.
    EXPECT_FALSE(QFile::exists(path()));
}

// A key present with an empty value stays empty in both readers instead of taking a default. A
// Startup that is not a number, or is empty, falls back to each reader's own default (1 or 0). The
// last case shows section and key names match in any letter case.
TEST_F(ConfigTest, StoredValuesReadTheSameInBothReaders) {
    struct Case {
        const char* what;
        QByteArray file;
        QString dm_DB_PORT, dlg_DB_PORT;
        int dm_Startup, dlg_Startup;
    };
    const Case cases[] = {
        {"present empty port", "[SECURITY]\nDB_PORT=\nStartup=1\n", "", "", 1, 1},
        {"startup not a number", "[SECURITY]\nDB_PORT=3310\nStartup=yes\n", "3310", "3310", 1, 0},
        {"startup empty", "[SECURITY]\nStartup=\n", "3306", "", 1, 0},
        {"startup zero", "[security]\nstartup=0\n", "3306", "", 0, 0},
    };
    for (const Case& c : cases) {
        writeFile(c.file);
        const TConfig dm = read(dataModuleDefaults());
        const TConfig dlg = read(settingsDialogDefaults());
        EXPECT_EQ(dm.DB_PORT.str(), c.dm_DB_PORT) << c.what;
        EXPECT_EQ(dlg.DB_PORT.str(), c.dlg_DB_PORT) << c.what;
        EXPECT_EQ(dm.CheckStartup, c.dm_Startup) << c.what;
        EXPECT_EQ(dlg.CheckStartup, c.dlg_Startup) << c.what;
    }
}

// Values longer than their field are cut on reading: DB_SERVER to 50 bytes and HN_LENGTH "123" to
// "12". A backslash in StartTab is kept as written.
TEST_F(ConfigTest, TextsAreCutToTheirField) {
    const QByteArray host60 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh";
    ASSERT_EQ(host60.size(), 60);
    writeFile("[SECURITY]\r\nDB_SERVER=" + host60 +
              "\r\nHN_LENGTH=123\r\nVN_LENGTH=7\r\n[Option]\r\n"
              "VisibleTab=;0,1\r\nStartTab=\\12\r\n");
    const TConfig c = read(dataModuleDefaults());
    EXPECT_EQ(c.DB_SERVER.bytes(), host60.left(50));
    EXPECT_EQ(c.HN_LENGTH.str(), "12");
    EXPECT_EQ(c.VN_LENGTH.str(), "7");
    EXPECT_EQ(c.Chk_VisibleTab.str(), ";0,1");
    EXPECT_EQ(c.Chk_StartTab.str(), "\\12");
}

TEST_F(ConfigTest, ThaiTextIsStoredInWindows874) {
    SettingsFormValues v = sample();
    v.HIS_DB_NAME = QStringLiteral("โรงพยาบาล");
    v.DB_NAME = QStringLiteral("scan_é_中"); // outside the code page
    writeConfig(path(), v);
    // Thai letters are stored one byte each, and characters the code page lacks become '?' in the
    // file, read back as '?'.
    EXPECT_TRUE(fileBytes().contains("HIS_DB_NAME=\xE2\xC3\xA7\xBE\xC2\xD2\xBA\xD2\xC5\r\n"));
    EXPECT_TRUE(fileBytes().contains("DB_NAME=scan_?_?\r\n"));
    const TConfig c = read(dataModuleDefaults());
    EXPECT_EQ(c.HIS_DB_NAME.str(), QStringLiteral("โรงพยาบาล"));
    EXPECT_EQ(c.DB_NAME.str(), "scan_?_?");

    // Fifty-five Thai characters are 55 bytes: the field keeps 50 of them.
    const QString longThai = QString(55, QChar(0x0E01));
    // Assigning to a field cuts it as reading does.
    TConfig field;
    field.HIS_DB_SERVER = longThai;
    EXPECT_EQ(field.HIS_DB_SERVER.str(), longThai.left(50));
}

TEST_F(ConfigTest, VisibleTabAsTheWriterStoresIt) {
    QList<int> all;
    for (int i = 11; i >= 0; --i)
        all << i;
    // The writer's value sorts the indices ascending and puts ';' in front, whatever the input
    // order. An empty list gives an empty string.
    EXPECT_EQ(visibleTabValue(all), QStringLiteral(";0,1,2,3,4,5,6,7,8,9,10,11"));
    EXPECT_EQ(visibleTabValue(all), QString::fromLatin1(kDefaultVisibleTab) + ",11");
    EXPECT_EQ(visibleTabValue({}), QString());
    EXPECT_EQ(visibleTabValue({3}), QStringLiteral(";3"));

    SettingsFormValues v = sample();
    v.VisibleTab = visibleTabValue(all);
    writeConfig(path(), v);
    EXPECT_TRUE(fileBytes().contains("\r\nVisibleTab=;0,1,2,3,4,5,6,7,8,9,10,11\r\n"));
    EXPECT_EQ(read(dataModuleDefaults()).Chk_VisibleTab.str(), ";0,1,2,3,4,5,6,7,8,9,10,11");

    v.VisibleTab = visibleTabValue({});
    writeConfig(path(), v);
    EXPECT_TRUE(fileBytes().contains("\r\nVisibleTab=\r\n"));
    EXPECT_EQ(read(dataModuleDefaults()).Chk_VisibleTab.str(), ""); // present empty, not the default
}

// The writer keeps comment lines, unknown keys and other sections of an existing file. It replaces
// known keys in place, adds missing keys to the end of their section, and appends [Option] last.
// An existing file's LF line endings are kept, so no '\r' is added.
TEST_F(ConfigTest, WriterKeepsTheRestOfAnExistingFile) {
    writeFile("; workstation 12\n[SECURITY]\nDB_SERVER=old\nExtra=C:\\keep\\me\nDB_NAME=old\n\n"
              "[Other]\nX=\xA1\n");
    writeConfig(path(), sample());
    const QByteArray text = fileBytes();
    EXPECT_TRUE(text.startsWith("; workstation 12\n[SECURITY]\nDB_SERVER=scan.hospital.local\n"
                                "Extra=C:\\keep\\me\nDB_NAME=hosxp_pdf\nUSERNAME=scanner\nPASSWORD="))
        << text.constData();
    EXPECT_TRUE(
        text.contains("\nStartup=1\n\n[Other]\nX=\xA1\n\n[Option]\nVisibleTab=;0,2,9,10\nStartTab=10\n"))
        << text.constData();
    EXPECT_FALSE(text.contains('\r'));
}

TEST_F(ConfigTest, FailedWriteThrowsAndChangesNothing) {
    writeConfig(path(), sample());
    const QByteArray before = fileBytes();
    SettingsFormValues v = sample();
    v.DB_SERVER = QStringLiteral("new host");
    // A value holding a line break makes writeConfig throw FileError, and the file keeps its
    // earlier bytes.
    v.HIS_DB_SERVER = QStringLiteral("bad\nInjected=1"); // a line break would add a key
    EXPECT_THROW(writeConfig(path(), v), FileError);
    EXPECT_EQ(fileBytes(), before);

    // A target inside a directory that does not exist also throws FileError.
    EXPECT_THROW(writeConfig(dir.filePath(QStringLiteral("missing/QRVNotify.ini")), sample()), FileError);
}

TEST_F(ConfigTest, DataModuleReadsTheSettingsFile) {
    TDataModule1 dm;
    // The default settings path is the application's directory plus "/QRVNotify.ini", the same as
    // settingsFilePath.
    EXPECT_EQ(dm.settingsPath, QCoreApplication::applicationDirPath() + "/QRVNotify.ini");
    EXPECT_EQ(settingsFilePath(), dm.settingsPath);
    dm.settingsPath = path();
    // Read_INIFile reads the file at settingsPath. With no file there yet, it gives the data
    // module defaults, port 3306 and Startup 1.
    dm.Read_INIFile();
    EXPECT_EQ(dm.AppConfig.DB_PORT.str(), "3306");
    EXPECT_EQ(dm.AppConfig.CheckStartup, 1);

    writeConfig(path(), sample());
    dm.Read_INIFile();
    EXPECT_EQ(dm.AppConfig.PASSWORD.str(), "pdf-Pass#1");
    EXPECT_EQ(dm.AppConfig.HIS_PASSWORD.str(), "his secret");
    EXPECT_EQ(dm.AppConfig.Chk_StartTab.str(), "10");
}

} // namespace
