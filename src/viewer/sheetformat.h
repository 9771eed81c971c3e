#pragma once
// Date and time texts that the record window's sheets build themselves, in the workstation's
// own formats, and the widths of the grid columns that show times.

#include "platform/displaytext.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QVariant>
#include <initializer_list>

namespace kelvo {

class DataGrid;

// The separator of the workstation's short date format ("/" for d/M/yy, "." for dd.MM.yy);
// "/" when the format has none.
QString dateSeparator(const QLocale& locale);

// A laboratory column caption: day and month, two digits each, each followed by the date
// separator, then the year in the Buddhist era (23 June 2019 -> 23/06/2562 with "/").
QString buddhistCaption(const QDate& date, const QLocale& locale);

// Reads a date delivered by the database: a date value, or its text as yyyy-MM-dd (a time part
// is ignored). Throws ConvertError when it is neither.
QDate dateFromDatabase(const QVariant& value);

// Widens the named time-of-day columns of a grid to the widest time of day in the workstation's
// format (a 12-hour format adds its AM/PM text), so that no time is cut off; a column already
// wide enough keeps its width. Returns the width added in all.
int fitTimeColumns(DataGrid* grid, std::initializer_list<const char*> fields);

} // namespace kelvo
