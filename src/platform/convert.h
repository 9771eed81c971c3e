#pragma once
// The platform's string-to-integer conversion: decimal digits with an optional sign, nothing
// else (no blanks around them); anything else throws ConvertError with the text it could not read.

#include <QString>

namespace kelvo {

int strToInt(const QString& text);
// The same for a 64-bit integer.
qint64 strToInt64(const QString& text);

} // namespace kelvo
