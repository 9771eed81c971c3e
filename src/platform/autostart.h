#pragma once
// Run at logon: an XDG autostart entry, a desktop file named after the entry ("Kelvo" gives
// "Kelvo.desktop"). It goes into the machine-wide autostart folder, for every user of the
// workstation, where that folder can be written (it needs an administrator's rights); otherwise
// into the user's own autostart folder, so that it starts the program at this user's logon.

#include <QString>

namespace kelvo::autostart {

// The machine-wide autostart folder: /etc/xdg/autostart unless another one was set.
QString systemFolder();
// The user's own autostart folder: $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that
// variable is unset or not an absolute path; unless another one was set.
QString userFolder();

// Folders that replace the two above (tests); an empty path stands for the default.
struct Folders {
    QString system;
    QString user;
};
// Sets the folders in use and returns the ones set before.
Folders setFolders(const Folders& folders);

// The desktop file of an entry in a folder: <folder>/<name>.desktop, or <name>Once.desktop for
// the entry that the session runs once.
QString entryPath(const QString& folder, const QString& name, bool runOnce);

// The Exec line of a desktop file that starts the program at commandPath with no arguments,
// quoted as desktop entries require (blanks, quotes, "$", "`", "\" and "%" survive).
QString execLine(const QString& commandPath);

// Writes (or replaces) the entry so that the session starts commandPath at logon, and returns
// the path of the file written. The machine-wide folder comes first; the user's entry of the same
// name, which would stand in for it, is then removed. When the machine-wide folder cannot be
// written, the entry goes into the user's folder (made when missing). Throws FileError when
// neither can be written, or when the name or the command cannot be held by a desktop file (a "/"
// in the name, a line break anywhere).
QString writeEntry(const QString& name, const QString& commandPath, bool runOnce);

// Deletes the entry (never its "Once" variant) from both folders. A missing entry, or one that
// cannot be deleted, is passed over silently.
void removeEntry(const QString& name);

} // namespace kelvo::autostart
