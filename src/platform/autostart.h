#pragma once
// Run at logon: an XDG autostart entry for every user of the workstation, a desktop file in the
// system-wide autostart folder named after the entry ("Kelvo" gives "Kelvo.desktop"). Writing
// there needs the rights of an administrator; without them the write fails loudly.

#include <QString>

namespace kelvo::autostart {

// The system-wide autostart folder: /etc/xdg/autostart unless another one was set.
QString folder();
// Points run at logon at another folder (tests); an empty path restores the system folder.
// Returns the folder in use before.
QString setFolder(const QString& path);

// The desktop file of an entry: <folder>/<name>.desktop, or <name>Once.desktop for the entry
// that the session runs once.
QString entryPath(const QString& name, bool runOnce);

// The Exec line of a desktop file that starts the program at commandPath with no arguments,
// quoted as desktop entries require (blanks, quotes, "$", "`", "\" and "%" survive).
QString execLine(const QString& commandPath);

// Writes (or replaces) the entry so that the session starts commandPath at logon. Throws
// FileError when the file cannot be written (no rights, no folder), or when the name or the
// command cannot be held by a desktop file (a "/" in the name, a line break anywhere).
void writeEntry(const QString& name, const QString& commandPath, bool runOnce);

// Deletes the entry (never its "Once" variant). A missing entry, or one that cannot be deleted,
// is passed over silently.
void removeEntry(const QString& name);

} // namespace kelvo::autostart
