/*
 * Reports this computer's host name and first usable IPv4 address, and finds running programs by
 * reading the numbered process folders under a proc root. For each process, runningExecutableTexts
 * gathers the comm name, the Name line of status and argv0. processExists passes every gathered
 * text to executableTextMatches, which compares the last path part, or the whole text, with the
 * wanted file name after ASCII-only upper-casing.
 */
#include "platform/computerinfo.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <algorithm>

namespace kelvo {

QString localComputerName() {
    return QSysInfo::machineHostName();
}

QString localIPAddress() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        // Interfaces that are down or loopback are skipped, and interfaces are taken in the order
        // Qt lists them.
        if (!(iface.flags() & QNetworkInterface::IsUp) || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

QString asciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // Only a to z shift, by 32, so a non-ASCII letter keeps its case on both sides of a
        // comparison.
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return out;
}

bool executableTextMatches(const QString& executableText, const QString& exeFileName) {
    const QString wanted = asciiUpper(exeFileName);
    const QString whole = asciiUpper(executableText);
    // With neither separator present, the cut is -1 and mid(0) is the whole text. For example,
    // "C:\HOSxP\HosMy.exe" becomes "C:\HOSXP\HOSMY.EXE", and its part after the last "\" equals
    // "HOSMY.EXE".
    const int cut = int(std::max(whole.lastIndexOf(QLatin1Char('/')), whole.lastIndexOf(QLatin1Char('\\'))));
    return whole.mid(cut + 1) == wanted || whole == wanted;
}

namespace {

QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 KiB. A file that cannot be opened gives an empty array, so a vanished or
    // unreadable process adds nothing.
    return f.read(64 * 1024);
}

} // namespace

QStringList runningExecutableTexts(const QString& procRoot) {
    QStringList texts;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : entries) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Entries under the proc root whose names are not numbers are not processes and are
        // skipped.
        if (!numeric)
            continue;
        const QString dir = procRoot + QLatin1Char('/') + pid + QLatin1Char('/');
        // The kernel's name of the process: the file name it was started from, cut to 15 bytes.
        QByteArray commBytes = readSmallFile(dir + QStringLiteral("comm"));
        if (commBytes.endsWith('\n'))
            commBytes.chop(1);
        const QString comm = QString::fromUtf8(commBytes);
        if (!comm.isEmpty())
            texts << comm;
        const QByteArray status = readSmallFile(dir + QStringLiteral("status"));
        if (status.startsWith("Name:")) {
            const int end = status.indexOf('\n');
            // Takes the text between "Name:" and the first line break and trims it, so
            // "Name:\tHosMy.exe\n" gives "HosMy.exe". Without a line break, the rest of the file
            // is taken.
            const QString name = QString::fromUtf8(status.mid(5, end < 0 ? -1 : end - 5)).trimmed();
            if (!name.isEmpty() && name != comm)
                texts << name;
        }
        // The first command-line argument, which a Windows compatibility layer sets to the
        // program's Windows path.
        const QByteArray cmdline = readSmallFile(dir + QStringLiteral("cmdline"));
        // The arguments are separated by NUL bytes. argv0 is everything before the first NUL, or
        // the whole read when there is none.
        const int nul = cmdline.indexOf('\0');
        const QByteArray argv0 = nul < 0 ? cmdline : cmdline.left(nul);
        if (!argv0.isEmpty())
            texts << QString::fromUtf8(argv0);
    }
    return texts;
}

bool processExists(const QString& exeFileName, const QString& procRoot) {
    bool found = false;
    const QStringList texts = runningExecutableTexts(procRoot);
    for (const QString& text : texts) {
        if (executableTextMatches(text, exeFileName))
            found = true;
    }
    return found;
}

} // namespace kelvo
