#include "platform/autostart.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kelvo::autostart {
namespace {

const QString kSystemFolder = QStringLiteral("/etc/xdg/autostart");

Folders& overrides() {
    static Folders folders;
    return folders;
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

// Writes the whole file or nothing: a half-written entry would start nothing or something else.
bool writeWhole(const QString& path, const QByteArray& text, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

QString systemFolder() {
    return overrides().system.isEmpty() ? kSystemFolder : overrides().system;
}

QString userFolder() {
    if (!overrides().user.isEmpty())
        return overrides().user;
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base =
        QDir::isAbsolutePath(config) ? config : QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
    return QDir(base).filePath(QStringLiteral("autostart"));
}

Folders setFolders(const Folders& folders) {
    const Folders previous = overrides();
    overrides() = folders;
    return previous;
}

QString entryPath(const QString& folder, const QString& name, bool runOnce) {
    return QDir(folder).filePath(name + (runOnce ? QStringLiteral("Once") : QString()) +
                                 QStringLiteral(".desktop"));
}

QString execLine(const QString& commandPath) {
    // A desktop file's Exec value: an argument with reserved characters goes in double quotes,
    // where '"', '`', '$' and '\' take a backslash; then the value's own string escaping doubles
    // every backslash. '%' starts a field code anywhere and is written "%%".
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = commandPath.isEmpty();
    for (QChar c : commandPath) {
        if (reserved.contains(c))
            quote = true;
    }
    QString arg;
    for (QChar c : commandPath) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            arg += u'\\';
        arg += c;
    }
    if (quote)
        arg = u'"' + arg + u'"';
    arg.replace(u'\\', QStringLiteral("\\\\"));
    arg.replace(u'%', QStringLiteral("%%"));
    return arg;
}

QString writeEntry(const QString& name, const QString& commandPath, bool runOnce) {
    if (name.isEmpty() || name.contains(u'/') || hasLineBreak(name))
        throw FileError(QStringLiteral("'%1' cannot name a run-at-logon entry").arg(name));
    if (hasLineBreak(commandPath))
        throw FileError(QStringLiteral("The program path holds a line break: no run-at-logon entry written"));

    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + name.toUtf8() + "\n";
    text += "Exec=" + execLine(commandPath).toUtf8() + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";

    const QString systemPath = entryPath(systemFolder(), name, runOnce);
    const QString userPath = entryPath(userFolder(), name, runOnce);
    QString systemError;
    if (writeWhole(systemPath, text, &systemError)) {
        // At logon a user's entry of the same name is run instead of the machine-wide one.
        QFile::remove(userPath);
        return systemPath;
    }
    // Without the rights for the machine-wide folder: the program starts at this user's logon.
    QDir().mkpath(userFolder());
    QString userError;
    if (writeWhole(userPath, text, &userError))
        return userPath;
    throw FileError(QStringLiteral("Cannot write the run-at-logon entry %1: %2; nor %3: %4")
                        .arg(systemPath, systemError, userPath, userError));
}

void removeEntry(const QString& name) {
    if (name.isEmpty() || name.contains(u'/'))
        return;
    QFile::remove(entryPath(systemFolder(), name, false));
    QFile::remove(entryPath(userFolder(), name, false));
}

} // namespace kelvo::autostart
