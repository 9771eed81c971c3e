#pragma once
// The texts that grids and bound controls show for a field's value. A time of day is written one
// way everywhere: in the workstation's long time format (hours, minutes and seconds, in the order
// and with the separators of its short time format: 8:05:03 AM in the US, 08:05:03 in Thailand).

#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>

namespace kelvo {

// A time in the workstation's long time format, no time zone.
QString longTimeText(const QTime& time, const QLocale& locale = QLocale());

// What a grid cell or a bound control shows for a value: a time of day in the long time format,
// a date and time as yyyy-MM-dd followed by the time in that format, anything else as
// SqlQuery::asText (null gives ""). Values compared or sent to the database keep using asText.
QString displayText(const QVariant& value, const QLocale& locale = QLocale());

} // namespace kelvo
