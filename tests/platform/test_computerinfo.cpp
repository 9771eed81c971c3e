// The computer's name and address, and finding running programs by executable name in /proc.
#include "platform/computerinfo.h"
#include "support/standinprocess.h"

#include <QHostAddress>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::StandInProcess;
using kelvo::test::uniqueProgramName;

TEST(ComputerInfo, NameAndIPv4Address) {
    EXPECT_FALSE(localComputerName().isEmpty());
    QHostAddress ip;
    ASSERT_TRUE(ip.setAddress(localIPAddress())) << localIPAddress().toStdString();
    EXPECT_EQ(ip.protocol(), QAbstractSocket::IPv4Protocol);
}

TEST(ComputerInfo, ExecutableTextMatching) {
    struct Case {
        const char* text;
        const char* wanted;
        bool match;
    };
    const Case cases[] = {
        {"HosMy.exe", "HosMy.exe", true},
        {"HOSMY.EXE", "hosmy.exe", true},
        {"C:\\HOSxP\\HosMy.exe", "HosMy.exe", true},
        {"/home/u/.wine/drive_c/HOSxP/hosmy.exe", "HosMy.exe", true},
        {"C:\\HOSxP/sub\\HosMy.exe", "HOSMY.EXE", true},
        {"C:\\HOSxP\\HosMy.exe", "c:\\hosxp\\HOSMY.exe", true}, // the whole text
        {"C:\\HOSxP\\HosMy.exe", "HOSxP\\HosMy.exe", false},    // neither the name nor the whole text
        {"HosMy.exe.bak", "HosMy.exe", false},
        {"HosMy", "HosMy.exe", false},
        {"xHosMy.exe", "HosMy.exe", false},
        {"", "HosMy.exe", false},
        {"C:\\HOSxP\\", "", true},         // an empty file-name part equals an empty name
        {"HosMé.exe", "HOSMÉ.EXE", false}, // only ASCII letters change case
        {"HosMé.exe", "HOSMé.EXE", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(executableTextMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.wanted)), c.match)
            << c.text << " / " << c.wanted;
}

// Real processes: one whose first argument is a Windows path while the kernel knows it as
// "sleep", and one that the kernel knows by our name while its first argument is something else.
TEST(ComputerInfo, ProcessExistsFindsRunningProgramsByEitherName) {
    const QString byArg = uniqueProgramName(QStringLiteral("Kq"), QStringLiteral(".exe"));
    const QString byKernel = uniqueProgramName(QStringLiteral("Kk"), QStringLiteral(".exe"));
    const QString windowsPath = QStringLiteral("C:\\HOSxP\\") + byArg;
    {
        StandInProcess argv0(windowsPath);
        StandInProcess comm(QStringLiteral("something-else"), byKernel);

        EXPECT_TRUE(processExists(byArg));
        EXPECT_TRUE(processExists(byArg.toUpper()));
        EXPECT_TRUE(processExists(byArg.toLower()));
        EXPECT_TRUE(processExists(windowsPath.toLower())); // the whole text
        EXPECT_FALSE(processExists(QStringLiteral("HOSxP\\") + byArg));
        EXPECT_FALSE(processExists(byArg.chopped(4)));

        EXPECT_TRUE(processExists(byKernel));
        EXPECT_TRUE(processExists(byKernel.toUpper()));
        EXPECT_FALSE(processExists(QStringLiteral("x") + byKernel));
    }
    // Gone with the processes.
    EXPECT_FALSE(processExists(byArg));
    EXPECT_FALSE(processExists(byKernel));
}

TEST(ComputerInfo, UnreadableProcessListFindsNothing) {
    EXPECT_FALSE(processExists(QStringLiteral("sleep"), QStringLiteral("/nonexistent-proc")));
    EXPECT_FALSE(runningExecutableTexts().isEmpty());
}
