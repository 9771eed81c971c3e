#include "platform/convert.h"
#include "platform/errors.h"

namespace kelvo {

int strToInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed() == text ? text.toInt(&ok, 10) : 0;
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

qint64 strToInt64(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed() == text ? text.toLongLong(&ok, 10) : 0;
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace kelvo
