#include "platform/autostart.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kelvo::autostart {
namespace {

const QString kSystemFolder = QStringLiteral("/etc/xdg/autostart");

QString& currentFolder() {
    static QString path;
    return path;
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
}

} // namespace

QString folder() {
    return currentFolder().isEmpty() ? kSystemFolder : currentFolder();
}

QString setFolder(const QString& path) {
    const QString previous = folder();
    currentFolder() = path;
    return previous;
}

QString entryPath(const QString& name, bool runOnce) {
    return QDir(folder()).filePath(name + (runOnce ? QStringLiteral("Once") : QString()) +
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

void writeEntry(const QString& name, const QString& commandPath, bool runOnce) {
    if (name.isEmpty() || name.contains(u'/') || hasLineBreak(name))
        throw FileError(QStringLiteral("'%1' cannot name a run-at-logon entry").arg(name));
    if (hasLineBreak(commandPath))
        throw FileError(QStringLiteral("The program path holds a line break: no run-at-logon entry written"));

    const QString path = entryPath(name, runOnce);
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + name.toUtf8() + "\n";
    text += "Exec=" + execLine(commandPath).toUtf8() + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";

    // The whole file or nothing: a half-written entry would start nothing or something else.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileError(
            QStringLiteral("Cannot write the run-at-logon entry %1: %2").arg(path, file.errorString()));
}

void removeEntry(const QString& name) {
    if (name.isEmpty() || name.contains(u'/'))
        return;
    QFile::remove(entryPath(name, false));
}

} // namespace kelvo::autostart
