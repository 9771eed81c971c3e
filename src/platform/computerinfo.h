#pragma once
// What the launcher learns about this computer: its name, its network address and the programs
// running on it.

#include <QString>
#include <QStringList>

namespace kelvo {

// This computer's name as the network knows it.
QString localComputerName();

// The first IPv4 address of this computer that is not a loopback address; "127.0.0.1" when it
// has none.
QString localIPAddress();

// Upper-cases the ASCII letters a to z and nothing else.
QString asciiUpper(const QString& text);

// True when an executable text names the program exeFileName: the part after the last "/" or
// "\", or the whole text, equals exeFileName, ASCII letters compared without case.
bool executableTextMatches(const QString& executableText, const QString& exeFileName);

// The executable texts of the running processes, several per process: the kernel's process
// name (/proc/PID/comm, and the Name line of /proc/PID/status) and the first command-line
// argument. A program run under a Windows compatibility layer shows as "HosMy.exe" or with a
// Windows path such as "C:\HOSxP\HosMy.exe". procRoot is "/proc" except in tests.
QStringList runningExecutableTexts(const QString& procRoot = QStringLiteral("/proc"));

// True when any running process matches exeFileName (see executableTextMatches). An unreadable
// process list gives false.
bool processExists(const QString& exeFileName, const QString& procRoot = QStringLiteral("/proc"));

} // namespace kelvo
