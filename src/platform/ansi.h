#pragma once
// The workstation's 8-bit ANSI code page: Windows-874 (Thai). Settings values are held and
// stored in it; characters it cannot represent become "?".

#include <QByteArray>
#include <QString>

namespace kelvo::ansi {

QByteArray fromUnicode(const QString& text);
QString toUnicode(const QByteArray& bytes);

} // namespace kelvo::ansi
