/*
 * Converts text to integers by refusing text with blanks around it and reading the rest in base
 * 10; strToInt narrows the 64-bit result, and any failure throws ConvertError naming the text.
 */
#include "platform/convert.h"
#include "platform/errors.h"

#include <limits>

namespace kelvo {

namespace {
ConvertError notAnInteger(const QString& text) {
    return ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
} // namespace

qint64 strToInt64(const QString& text) {
    bool ok = false;
    // Text with surrounding blanks is never read, so ok stays false and " 5" throws.
    const qint64 value = text.trimmed() == text ? text.toLongLong(&ok, 10) : 0;
    if (!ok)
        throw notAnInteger(text);
    return value;
}

int strToInt(const QString& text) {
    const qint64 value = strToInt64(text);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw notAnInteger(text);
    return int(value);
}

} // namespace kelvo
