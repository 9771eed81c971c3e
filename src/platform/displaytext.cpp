#include "platform/displaytext.h"
#include "platform/sqlquery.h"

namespace kelvo {

namespace {

// The workstation's hours-minutes-seconds pattern, built from its short time format: the seconds
// are added after the minutes where the short format has none, with the separator that stands
// before the minutes, and a time-zone part is dropped. The locales' long formats are not used:
// some spell the time out in words ("H นาฬิกา mm นาที ss วินาที" in Thai), beside which the sheets'
// own "น." would stand twice.
QString timeWithSeconds(const QString& shortFormat) {
    QString format;
    bool quoted = false;
    bool seconds = false;
    int minutesEnd = -1;
    QChar separator = QLatin1Char(':');
    for (int i = 0; i < shortFormat.size(); ++i) {
        const QChar c = shortFormat.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue; // time zone
        } else if (!quoted && c == QLatin1Char('s')) {
            seconds = true;
        } else if (!quoted && c == QLatin1Char('m')) {
            if (minutesEnd < 0 && !format.isEmpty() && !format.back().isLetter() && !format.back().isSpace())
                separator = format.back();
            minutesEnd = int(format.size()) + 1;
        }
        format += c;
    }
    if (!seconds && minutesEnd > 0)
        format.insert(minutesEnd, separator + QStringLiteral("ss"));
    return format.trimmed();
}

} // namespace

QString longTimeText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, timeWithSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString displayText(const QVariant& value, const QLocale& locale) {
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QTime && value.toTime().isValid())
        return longTimeText(value.toTime(), locale);
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
        const QDateTime at = value.toDateTime();
        return at.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + longTimeText(at.time(), locale);
    }
    return SqlQuery::asText(value);
}

} // namespace kelvo
