/*
 * Builds and parses the sheets' date texts and sizes time columns. dateSeparator picks the
 * separator out of the locale's short date format for buddhistCaption, dateFromDatabase turns a
 * typed or ISO-text value into a QDate or throws ConvertError, and fitTimeColumns widens grid
 * columns to the widest time text.
 */
#include "viewer/sheetformat.h"
#include "platform/errors.h"
#include "platform/widgets/datagrid.h"

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

namespace kelvo {

// Apostrophes toggle quoted literal text; letters are format fields and spaces padding. The first
// other character is the separator, so d MMM yyyy, having none, gives /.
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
    // Each arg fills the lowest remaining placeholder; 5 March 2024 with . gives 05.03.2567.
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
    // An invalid typed value falls through to its text; 2019-06-23 10:15:00 is cut to its first
    // ten characters, and empty text throws.
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

int fitTimeColumns(DataGrid* grid, std::initializer_list<const char*> fields) {
    // The widest time of day as the grid's cells write it; an item view pads its text by the
    // focus frame's margin and one pixel on each side, and a grid line takes one more.
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    for (int hour = 0; hour < 24; ++hour)
        widest = std::max(widest, metrics.horizontalAdvance(longTimeText(QTime(hour, 58, 58))));
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    // A widest text of 60 and a focus margin of 2 give margin 3 and needed 60 + 6 + 1 + 2 = 69.
    const int needed = widest + 2 * margin + 1 + 2;
    int added = 0;
    for (const char* field : fields) {
        // A field the model lacks gives a negative column and is skipped; columns are only ever
        // widened.
        const int column = grid->tableModel()->columnOf(QString::fromLatin1(field));
        if (column < 0 || grid->columnWidth(column) >= needed)
            continue;
        added += needed - grid->columnWidth(column);
        grid->setColumnWidth(column, needed);
    }
    return added;
}

} // namespace kelvo
