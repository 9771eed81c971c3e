#pragma once
// A settings file in the Windows INI text format, read and written with the semantics of the
// Windows profile functions, at the level of bytes (the file is in the ANSI code page; see ansi.h).
//
// Reading:
//  - "[name]" opens a section; "key=value" holds one value; other lines are ignored.
//  - Section and key names match ASCII case-insensitively, blanks around them ignored.
//  - Only the first section of a name counts, and in it the first line of a key.
//  - A value is the text after the first "=", with blanks around it removed and one pair of
//    matching enclosing quotes ("..." or '...') removed; a key present with nothing after its
//    "=" gives the empty value, a missing key the caller's default.
// Writing:
//  - An existing value is replaced in place (the line keeps everything up to its "="); a missing
//    key is added after the last line of its section, a missing section at the end of the file.
//  - Every other byte of the file is kept, line ends included; new lines take the line end the
//    file already uses (CRLF in a new file).
//  - Writes change the copy in memory; save() puts it on disk in one piece.

#include <QByteArray>
#include <QString>

namespace kelvo {

class IniFile {
public:
    // Loads the file. A missing file reads as empty (every key gives its default); a file that
    // exists but cannot be read throws FileError.
    explicit IniFile(const QString& path);

    const QString& path() const { return path_; }
    // The file's bytes with the writes made so far.
    const QByteArray& contents() const { return data_; }

    bool sectionExists(const QByteArray& section) const;
    bool valueExists(const QByteArray& section, const QByteArray& key) const;
    QByteArray readString(const QByteArray& section, const QByteArray& key, const QByteArray& def) const;
    // The value as a 32-bit signed integer: optional sign, then decimal digits or a hexadecimal
    // number after "$" or "0x". Anything else, out of range values included, gives def.
    int readInteger(const QByteArray& section, const QByteArray& key, int def) const;

    // A section or key name holding a line break, "=" (key) or "]" (section), or a value holding
    // a line break or NUL, would corrupt the file's other entries: throws FileError.
    void writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void writeInteger(const QByteArray& section, const QByteArray& key, int value);

    // Writes the file when a write changed it (the directory's temporary file and a rename when
    // the folder allows it, else in place). Throws FileError when the file cannot be written.
    void save();
    bool isModified() const { return modified_; }

private:
    struct Line {
        qsizetype start = 0; // first byte of the line
        qsizetype end = 0;   // end of its text (before "\r\n" or "\n")
        qsizetype next = 0;  // first byte of the following line
    };
    struct Location {
        qsizetype sectionLine = -1; // index into the lines, -1 when the section is missing
        qsizetype keyLine = -1;     // -1 when the key is missing from the section
        qsizetype lastLine = -1;    // last non-blank line of the section (its header at least)
    };

    QList<Line> lines() const;
    Location locate(const QList<Line>& lines, const QByteArray& section, const QByteArray& key) const;
    QByteArray lineEnd() const;

    QString path_;
    QByteArray data_;
    bool modified_ = false;
};

} // namespace kelvo
