#pragma once
// Date and time texts that the record window's sheets build themselves, in the workstation's
// own formats.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>

namespace kelvo {

// The separator of the workstation's short date format ("/" for d/M/yy, "." for dd.MM.yy);
// "/" when the format has none.
QString dateSeparator(const QLocale& locale);

// A laboratory column caption: day and month, two digits each, each followed by the date
// separator, then the year in the Buddhist era (23 June 2019 -> 23/06/2562 with "/").
QString buddhistCaption(const QDate& date, const QLocale& locale);

// Reads a date delivered by the database: a date value, or its text as yyyy-MM-dd (a time part
// is ignored). Throws ConvertError when it is neither.
QDate dateFromDatabase(const QVariant& value);

// A time in the workstation's long time format: hours, minutes and seconds in the order and with
// the separators of its short time format (8:05:03 AM in the US, 08:05:03 in Thailand), no zone.
QString longTimeText(const QTime& time, const QLocale& locale);

} // namespace kelvo
