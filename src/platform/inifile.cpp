/*
 * Keeps the settings file's bytes in memory from the constructor on, and those bytes are the only
 * state between calls. Each read or write splits them into lines again with lines(), finds the
 * section and key with locate(), then reads the value from those bytes or edits them in place.
 * Writes set modified_, and save() puts the bytes on disk only when a write changed them. The
 * parsing helpers work on views into data_ and copy nothing until a value is returned.
 */
#include "platform/inifile.h"

#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <limits>

namespace kelvo {
namespace {

bool isBlank(char c) {
    // Line breaks are not in this set: lines are split on '\n' first, and a '\r' left at either
    // end of a view counts as blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    // An all-blank text gives an empty view, so callers test isEmpty() rather than isNull().
    return text.sliced(b, e - b);
}

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The name of a section header line, or a null view when the line is not one.
QByteArrayView sectionName(QByteArrayView lineText) {
    const QByteArrayView text = trimmed(lineText);
    if (text.isEmpty() || text[0] != '[')
        return {};
    const qsizetype close = text.indexOf(']');
    // A header without "]" takes everything after "[" as its name, so "[Patient" names "Patient";
    // "[]" gives close = 1 and an empty name.
    const QByteArrayView name = close < 0 ? text.sliced(1) : text.sliced(1, close - 1);
    // An empty name is returned as a non-null empty view, so the line still counts as a header
    // that ends the section before it.
    return name.isNull() ? QByteArrayView("", 0) : trimmed(name);
}

// The key of a "key=value" line, or a null view when the line holds no "=".
QByteArrayView keyName(QByteArrayView lineText) {
    // The first "=" splits the line, so "a=b=c" has key "a" and value "b=c".
    const qsizetype eq = lineText.indexOf('=');
    if (eq < 0)
        return {};
    const QByteArrayView key = trimmed(lineText.first(eq));
    return key.isNull() ? QByteArrayView("", 0) : key;
}

QByteArray valueOf(QByteArrayView lineText) {
    // Only lines that keyName() matched reach here, so an "=" is always found.
    QByteArrayView value = trimmed(lineText.sliced(lineText.indexOf('=') + 1));
    // One matching pair is removed: "'x'" gives x, but "\"x'" is kept as it stands.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.toByteArray();
}

bool hasLineBreak(const QByteArray& text) {
    return text.contains('\n') || text.contains('\r');
}

// Integer text: optional sign, then decimal digits or "$"/"0x" hexadecimal.
bool parseInteger(QByteArrayView text, int* out) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is refused.
    if (i >= text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * base + digit;
        // Allows one past INT_MAX so that "-2147483648" and "-0x80000000" still pass before
        // negation; the cap also keeps value * 16 within qint64.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return false;
    *out = int(value);
    return true;
}

} // namespace

IniFile::IniFile(const QString& path) : path_(path) {
    QFile file(path_);
    if (!file.exists())
        return;
    // A missing file leaves data_ empty; the first write and save() create it.
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Cannot read the settings file %1: %2").arg(path_, file.errorString()));
    data_ = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("Cannot read the settings file %1: %2").arg(path_, file.errorString()));
}

QList<IniFile::Line> IniFile::lines() const {
    QList<Line> result;
    qsizetype pos = 0;
    while (pos < data_.size()) {
        Line line;
        line.start = pos;
        const qsizetype nl = data_.indexOf('\n', pos);
        if (nl < 0) {
            // A final line without a line end has end == next, which writeString() uses to add the
            // missing break.
            line.end = data_.size();
            line.next = data_.size();
        } else {
            // For CRLF the '\r' is left out of the text but still skipped by next.
            line.end = (nl > pos && data_.at(nl - 1) == '\r') ? nl - 1 : nl;
            line.next = nl + 1;
        }
        result.append(line);
        pos = line.next;
    }
    return result;
}

IniFile::Location IniFile::locate(const QList<Line>& lines, const QByteArray& section,
                                  const QByteArray& key) const {
    Location loc;
    const QByteArrayView wantedSection = trimmed(section);
    const QByteArrayView wantedKey = trimmed(key);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView text(data_.constData() + lines[i].start, lines[i].end - lines[i].start);
        const QByteArrayView name = sectionName(text);
        // Until the section is found only headers are compared; the loop stops at the next header,
        // so a later section of the same name is never reached.
        if (loc.sectionLine < 0) {
            if (!name.isNull() && sameName(name, wantedSection)) {
                loc.sectionLine = i;
                loc.lastLine = i;
            }
            continue;
        }
        if (!name.isNull())
            break; // the next section begins
        // Blank lines do not move lastLine, so a new key goes before the section's trailing blank
        // lines.
        if (trimmed(text).isEmpty())
            continue;
        loc.lastLine = i;
        if (loc.keyLine < 0) {
            const QByteArrayView k = keyName(text);
            if (!k.isNull() && sameName(k, wantedKey))
                loc.keyLine = i;
        }
    }
    return loc;
}

QByteArray IniFile::lineEnd() const {
    // Only the first line end decides; a file with no '\n' at all, empty or one line, gets CRLF.
    const qsizetype nl = data_.indexOf('\n');
    if (nl < 0)
        return QByteArrayLiteral("\r\n");
    return (nl > 0 && data_.at(nl - 1) == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

bool IniFile::sectionExists(const QByteArray& section) const {
    return locate(lines(), section, QByteArray()).sectionLine >= 0;
}

bool IniFile::valueExists(const QByteArray& section, const QByteArray& key) const {
    return locate(lines(), section, key).keyLine >= 0;
}

QByteArray IniFile::readString(const QByteArray& section, const QByteArray& key,
                               const QByteArray& def) const {
    const QList<Line> all = lines();
    const Location loc = locate(all, section, key);
    if (loc.keyLine < 0)
        return def;
    const Line& line = all[loc.keyLine];
    return valueOf(QByteArrayView(data_.constData() + line.start, line.end - line.start));
}

int IniFile::readInteger(const QByteArray& section, const QByteArray& key, int def) const {
    const QList<Line> all = lines();
    const Location loc = locate(all, section, key);
    if (loc.keyLine < 0)
        return def;
    const Line& line = all[loc.keyLine];
    const QByteArray text = valueOf(QByteArrayView(data_.constData() + line.start, line.end - line.start));
    int value = def;
    // parseInteger() writes value only on success, so any failure returns def.
    return parseInteger(text, &value) ? value : def;
}

void IniFile::writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    const auto refuse = [&](const char* why) {
        throw FileError(QStringLiteral("Cannot write [%1] %2 to the settings file %3: %4")
                            .arg(QString::fromLatin1(section), QString::fromLatin1(key), path_,
                                 QString::fromLatin1(why)));
    };
    // Every name and value is checked before data_ is touched, so a refused write leaves the bytes
    // and modified_ as they were.
    if (trimmed(section).isEmpty() || hasLineBreak(section) || section.contains(']'))
        refuse("invalid section name");
    if (trimmed(key).isEmpty() || hasLineBreak(key) || key.contains('=') || trimmed(key).startsWith('['))
        refuse("invalid key name");
    if (hasLineBreak(value) || value.contains('\0'))
        refuse("the value holds a line break");

    const QList<Line> all = lines();
    const Location loc = locate(all, section, key);
    const QByteArray eol = lineEnd();

    if (loc.keyLine >= 0) {
        const Line& line = all[loc.keyLine];
        const qsizetype valueStart = data_.indexOf('=', line.start) + 1;
        // The old value is compared raw, blanks and quotes included: "key = 5" written with "5"
        // sees " 5", differs, and becomes "key =5".
        const QByteArrayView old(data_.constData() + valueStart, line.end - valueStart);
        if (old == value)
            return;
        // The offsets in all are stale after this, but none is used again.
        data_.replace(valueStart, line.end - valueStart, value);
    } else if (loc.sectionLine >= 0) {
        const Line& last = all[loc.lastLine];
        QByteArray insert;
        if (last.next == last.end) // the file's last line has no line end yet
            insert += eol;
        insert += trimmed(key).toByteArray() + '=' + value + eol;
        // Inserting at last.next puts the key right after the section's last non-blank line.
        data_.insert(last.next, insert);
    } else {
        QByteArray append;
        if (!data_.isEmpty()) {
            // "[A]\r\nx=1" gets "\r\n" to end its last line, then another "\r\n" as a blank line
            // before "[B]".
            if (!data_.endsWith('\n'))
                append += eol;
            if (!all.isEmpty() && !trimmed(QByteArrayView(data_.constData() + all.back().start,
                                                          all.back().end - all.back().start))
                                       .isEmpty())
                append += eol; // a blank line between sections
        }
        append += '[' + trimmed(section).toByteArray() + ']' + eol;
        append += trimmed(key).toByteArray() + '=' + value + eol;
        data_ += append;
    }
    modified_ = true;
}

void IniFile::writeInteger(const QByteArray& section, const QByteArray& key, int value) {
    writeString(section, key, QByteArray::number(value));
}

void IniFile::save() {
    if (!modified_)
        return;
    QSaveFile file(path_);
    // Without a temporary file in the folder, QSaveFile writes the target directly.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(
            QStringLiteral("Cannot write the settings file %1: %2").arg(path_, file.errorString()));
    // On failure modified_ stays true, so a later save() tries again.
    if (file.write(data_) != data_.size() || !file.commit())
        throw FileError(
            QStringLiteral("Cannot write the settings file %1: %2").arg(path_, file.errorString()));
    modified_ = false;
}

} // namespace kelvo
