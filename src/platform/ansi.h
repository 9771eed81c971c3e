#pragma once
// The workstation's 8-bit ANSI code page: Windows-874 (Thai). Settings values are held and
// stored in it; characters it cannot represent become "?", its default character.
//
// Bytes that Windows-874 leaves undefined (0x81, 0xDB, 0xFF ...) read as the private-use
// characters U+F700 + byte and convert back to the same byte, so a value read from the settings
// file and written back unchanged keeps every byte it had.

#include <QByteArray>
#include <QString>

namespace kelvo::ansi {

// UTF-16 to Windows-874, one byte per character (a surrogate pair is one character).
QByteArray fromUnicode(const QString& text);
// Windows-874 to UTF-16, one character per byte.
QString toUnicode(const QByteArray& bytes);

} // namespace kelvo::ansi
