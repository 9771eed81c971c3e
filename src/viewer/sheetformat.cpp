#include "viewer/sheetformat.h"
#include "platform/errors.h"

namespace kelvo {

QString dateSeparator(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetter() || c.isSpace())
            continue;
        return QString(c);
    }
    return QStringLiteral("/");
}

QString buddhistCaption(const QDate& date, const QLocale& locale) {
    const QString sep = dateSeparator(locale);
    return QStringLiteral("%1%2%3%4%5")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(date.year() + 543);
}

QDate dateFromDatabase(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().date();
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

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

} // namespace kelvo
