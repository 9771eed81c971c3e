// The INI file class: Windows profile reading rules, in-place writes that keep every other byte.
#include "platform/errors.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelvo::FileError;
using kelvo::IniFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Resolves a name inside the test's own temporary directory, so no test touches a file another
    // test wrote; every helper below builds its path this way.
    QString path(const char* name = "test.ini") const { return dir.filePath(QString::fromLatin1(name)); }
    // Creates or truncates the file so it holds exactly the given bytes, and returns its path; the
    // file closes when f leaves scope, so the bytes are on disk before the test opens it again.
    QString write(const QByteArray& bytes, const char* name = "test.ini") const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    // Returns the file's raw bytes, or the literal text "<missing>" when it cannot be opened,
    // which no expected content equals, so a missing file fails the comparison instead of
    // matching.
    QByteArray contents(const char* name = "test.ini") const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Deleted with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

// CRLF sample holding a comment, a key before any section, case variants, duplicate keys, quotes,
// 8-bit bytes and a second section of an existing name; the read and write tests both measure
// against it.
const QByteArray kSample = "; first line is a comment\r\n"
                           "Orphan=before any section\r\n"
                           "[SECURITY]\r\n"
                           "DB_SERVER=db.local\r\n"
                           "db_name = hosxp_pdf  \r\n"
                           "Path=C:\\HOSxP\\scan\\\r\n"
                           "Empty=\r\n"
                           "Blank=   \r\n"
                           "Dup=first\r\n"
                           "DUP=second\r\n"
                           "Quoted=\"  padded  \"\r\n"
                           "HalfQuoted=\"open\r\n"
                           "Thai=\xA1\xC3\xD8\xA7\r\n"
                           "Eq=a=b\r\n"
                           "\r\n"
                           "[Option]\r\n"
                           "VisibleTab=;0,1\r\n"
                           "StartTab=3\r\n"
                           "[security]\r\n"
                           "Later=in the second SECURITY section\r\n";

TEST_F(IniFileTest, ReadsValuesAsTheWindowsProfileFunctionsDo) {
    // The whole file is read at construction, and the reads below are answered from that copy.
    const IniFile ini(write(kSample));
    struct Case {
        const char* section;
        const char* key;
        QByteArray expected;
    };
    // Each row gives section, key and the expected bytes; "<default>" comes back only when the key
    // is not found, which is how a present empty value is told apart from an absent one.
    const Case cases[] = {
        {"SECURITY", "DB_SERVER", "db.local"},
        {"security", "db_server", "db.local"},     // sections and keys ignore case
        {"Security", "DB_NAME", "hosxp_pdf"},      // blanks around key and value dropped
        {"SECURITY", "Path", "C:\\HOSxP\\scan\\"}, // backslashes kept
        {"SECURITY", "Empty", ""},                 // present and empty: "", not the default
        {"SECURITY", "Blank", ""},                 //
        {"SECURITY", "Dup", "first"},              // first of duplicate keys wins
        {"SECURITY", "Quoted", "  padded  "},      // one pair of enclosing quotes removed
        {"SECURITY", "HalfQuoted", "\"open"},      //
        {"SECURITY", "Thai", "\xA1\xC3\xD8\xA7"},  // 8-bit bytes as they are
        {"SECURITY", "Eq", "a=b"},                 // the first "=" separates
        {"Option", "VisibleTab", ";0,1"},          //
        {"OPTION", "StartTab", "3"},               //
        {"SECURITY", "Later", "<default>"},        // only the first section of a name counts
        {"SECURITY", "StartTab", "<default>"},     // keys of other sections are not seen
        {"SECURITY", "Orphan", "<default>"},       // lines before any section belong to none
        {"Missing", "DB_SERVER", "<default>"},     //
    };
    // The streamed section and key name the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
    // Names match without regard to case, and a key with an empty value still counts as present.
    EXPECT_TRUE(ini.valueExists("security", "EMPTY"));
    // Later exists only in the second [security] section, which lookups never reach.
    EXPECT_FALSE(ini.valueExists("SECURITY", "Later"));
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReading) {
    // A missing path does not throw at construction, unlike the unreadable one in the next test.
    const IniFile ini(path("absent.ini"));
    EXPECT_EQ(ini.readString("SECURITY", "DB_PORT", "3306"), "3306");
    EXPECT_EQ(ini.readInteger("SECURITY", "Startup", 1), 1);
    // Reading alone never writes; only save() does.
    EXPECT_FALSE(QFile::exists(path("absent.ini")));
}

TEST_F(IniFileTest, UnreadableFileThrows) {
    // A directory with an .ini name exists but cannot be read as a file, so construction throws
    // FileError instead of treating it as missing.
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    EXPECT_THROW(IniFile ini(path("folder.ini")), FileError);
}

TEST_F(IniFileTest, ReadsIntegersOrTheDefault) {
    struct Case {
        QByteArray stored;
        int expected;
    };
    // Accepted: an optional sign, surrounding blanks, and "$" or "0x" hexadecimal, so "$1F" gives
    // 31. Out of the 32-bit signed range, empty, or not wholly one number gives the default 99.
    const Case cases[] = {
        {"1", 1},
        {"0", 0},
        {"-5", -5},
        {"+7", 7},
        {"  42  ", 42},
        {"$1F", 31},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 99},
        {"99999999999999999999", 99},
        {"", 99},
        {"abc", 99},
        {"12a", 99},
        {"1 2", 99},
        {"-", 99},
        {"0x", 99},
        {"1.0", 99},
    };
    for (const Case& c : cases) {
        // Each row writes a fresh LF file; write() truncates the previous row's bytes.
        const IniFile ini(write("[S]\nStartup=" + c.stored + "\n"));
        EXPECT_EQ(ini.readInteger("S", "Startup", 99), c.expected) << c.stored.constData();
    }
}

TEST_F(IniFileTest, WritesReplaceInPlaceAndKeepEveryOtherByte) {
    IniFile ini(write(kSample));
    // Keys match regardless of case, and the line keeps the spelling the file has (DB_SERVER);
    // only its value changes.
    ini.writeString("security", "db_server", "10.0.0.9"); // in place, name as the file has it
    ini.writeString("SECURITY", "DUP", "changed");        // the first duplicate only
    ini.writeString("SECURITY", "Empty", "now set");
    // A key new to the section goes after its last entry, Eq=a=b, and before the blank line that
    // precedes [Option].
    ini.writeString("SECURITY", "NewKey", "\xA1\xA2"); // after the last line of the section
    // An empty value still writes "StartTab=", so the key stays present and reads back as ""
    // rather than the default.
    ini.writeString("Option", "StartTab", "");         // present empty
    // A section that does not exist is appended at the end, after a blank line.
    ini.writeString("Added", "K", "v");                // new section at the end
    ini.save();

    // The expected bytes are the sample with only the targeted replacements, so any other changed
    // byte fails the comparison.
    QByteArray expected = kSample;
    expected.replace("DB_SERVER=db.local", "DB_SERVER=10.0.0.9");
    expected.replace("Dup=first", "Dup=changed");
    expected.replace("Empty=\r\n", "Empty=now set\r\n");
    expected.replace("Eq=a=b\r\n", "Eq=a=b\r\nNewKey=\xA1\xA2\r\n");
    expected.replace("StartTab=3", "StartTab=");
    expected += "\r\n[Added]\r\nK=v\r\n";
    EXPECT_EQ(contents(), expected);

    // A second object reads the saved file, confirming it parses back to the written values.
    const IniFile again(path());
    EXPECT_EQ(again.readString("SECURITY", "DB_SERVER", ""), "10.0.0.9");
    EXPECT_EQ(again.readString("SECURITY", "dup", ""), "changed");
    EXPECT_EQ(again.readString("SECURITY", "NewKey", ""), "\xA1\xA2");
    EXPECT_EQ(again.readString("Option", "StartTab", "1"), "");
}

TEST_F(IniFileTest, NewLinesFollowTheFilesLineEnds) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // Each row gives the starting bytes and the result of writing A and B to S and C to T. A new
    // file gets CRLF; an existing file's own line ends are reused; new keys follow the section's
    // last entry, so blank lines before [T] stay in front of it.
    const Case cases[] = {
        {"new file: CRLF", "", "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nC=3\r\n"},
        {"LF kept", "[S]\nX=0\n", "[S]\nX=0\nA=1\nB=2\n\n[T]\nC=3\n"},
        {"no last line end", "[S]\r\nX=0", "[S]\r\nX=0\r\nA=1\r\nB=2\r\n\r\n[T]\r\nC=3\r\n"},
        {"blank lines before the next section stay there", "[S]\nX=0\n\n\n[T]\nY=9\n",
         "[S]\nX=0\nA=1\nB=2\n\n\n[T]\nY=9\nC=3\n"},
        {"empty section", "[S]\n[T]\n", "[S]\nA=1\nB=2\n[T]\nC=3\n"},
    };
    for (const Case& c : cases) {
        // An empty "before" means no file at all, so the previous row's file is removed.
        if (!c.before.isEmpty())
            write(c.before);
        else
            QFile::remove(path());
        IniFile ini(path());
        ini.writeString("S", "A", "1");
        ini.writeString("S", "B", "2");
        ini.writeString("T", "C", "3");
        ini.save();
        EXPECT_EQ(contents(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, ValuesAreWrittenWholeAndUntrimmed) {
    // No file exists yet, so save() creates it with CRLF.
    IniFile ini(path());
    ini.writeString("S", "Host", "  spaced host  ");
    ini.writeString("S", "Path", "a\\b;c=d");
    ini.writeInteger("S", "Startup", -3);
    ini.save();
    // Values are stored exactly as given: outer blanks kept, ";" "=" and backslashes unquoted; the
    // integer is written in decimal.
    EXPECT_EQ(contents(), "[S]\r\nHost=  spaced host  \r\nPath=a\\b;c=d\r\nStartup=-3\r\n");
    const IniFile again(path());
    // The value reads back whole because only the first "=" splits the line.
    EXPECT_EQ(again.readString("S", "Path", ""), "a\\b;c=d");
    EXPECT_EQ(again.readInteger("S", "Startup", 0), -3);
}

TEST_F(IniFileTest, RefusesWhatWouldCorruptOtherEntries) {
    IniFile ini(write("[S]\r\nA=1\r\n"));
    // A line break inside a value would start a new line that reads as another entry, so any such
    // value is refused.
    EXPECT_THROW(ini.writeString("S", "A", "1\r\nInjected=1"), FileError);
    EXPECT_THROW(ini.writeString("S", "A", "x\ny"), FileError);
    // A key holding "=", an empty key, or a section name holding "]" would not read back as
    // written.
    EXPECT_THROW(ini.writeString("S", "A=B", "1"), FileError);
    EXPECT_THROW(ini.writeString("S", "", "1"), FileError);
    EXPECT_THROW(ini.writeString("S]x", "A", "1"), FileError);
    // Every refused write leaves the text in memory untouched.
    EXPECT_FALSE(ini.isModified());
    EXPECT_EQ(ini.contents(), "[S]\r\nA=1\r\n");
}

TEST_F(IniFileTest, WritesNothingWhenNoValueChanged) {
    IniFile ini(write("[S]\r\nA=1\r\n"));
    // The same value under other letter case counts as no change, so nothing is marked modified.
    ini.writeString("s", "a", "1");
    EXPECT_FALSE(ini.isModified());
}

TEST_F(IniFileTest, FailedSaveThrowsAndLeavesTheFileAlone) {
    // The folder does not exist, so save() cannot create the file.
    IniFile ini(dir.filePath(QStringLiteral("no-such-folder/test.ini")));
    ini.writeString("S", "A", "1");
    EXPECT_THROW(ini.save(), FileError);

    // Nothing reaches the disk before save(): a write that fails halfway leaves the old file.
    write("[S]\r\nA=1\r\n");
    {
        // half goes out of scope without save(); the check below shows its destructor writes
        // nothing.
        IniFile half(path());
        half.writeString("S", "A", "2");
        // The accepted A=2 lives only in memory; this refused write throws before anything is
        // saved.
        EXPECT_THROW(half.writeString("S", "B", "bad\nvalue"), FileError);
    }
    EXPECT_EQ(contents(), "[S]\r\nA=1\r\n");
}

} // namespace
