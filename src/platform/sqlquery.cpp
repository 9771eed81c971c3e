#include "platform/sqlquery.h"
#include "platform/errors.h"
#include "platform/guard.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTime>

#include <utility>

namespace kelvo {
namespace {

bool isIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// "Illegal mix of collations" for two, three or more operands: the server refuses to compare
// texts of two character sets when one side cannot be converted to the other without loss. It
// refuses while reading the statement, before anything runs.

// The character sets named in such an error, e.g. "tis620" from "(tis620_thai_ci,IMPLICIT)";
// those that hold every character (the values' own utf8mb4, utf16, utf32, binary) are left out.
QStringList narrowCharsets(const QString& message) {
    static const QRegularExpression collation(QStringLiteral(
        "\\(([a-z0-9]+)(?:_[a-z0-9_]+)?,(?:EXPLICIT|IMPLICIT|COERCIBLE|SYSCONST|NUMERIC|IGNORABLE|NONE)\\)"));
    QStringList out;
    auto it = collation.globalMatch(message);
    while (it.hasNext()) {
        const QString cs = it.next().captured(1);
        if (cs != QLatin1String("utf8mb4") && cs != QLatin1String("utf16") &&
            cs != QLatin1String("utf16le") && cs != QLatin1String("utf32") && cs != QLatin1String("binary") &&
            !out.contains(cs))
            out << cs;
    }
    return out;
}

bool isTextValue(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
        return true;
    default:
        return false;
    }
}

} // namespace

// A text value that a column's character set cannot hold (an emoji, a letter of another script, a
// byte-order mark against a Thai column) equals nothing stored in that column. The server refuses
// such a comparison as a whole instead; this finds, on the server, which text values the character
// sets named in its refusal cannot hold, and turns them into NULL, which compares equal to nothing,
// so the statement runs and finds nothing for them. Returns false when no value was changed (the
// refusal is then about something else, and stands).
bool SqlQuery::dropUnholdableValues(QVariantList& values, const QString& refusal) {
    bool changed = false;
    for (const QString& cs : narrowCharsets(refusal)) {
        QStringList checks;
        QVector<int> at;
        for (int i = 0; i < values.size(); ++i) {
            if (!isTextValue(values[i]))
                continue;
            const QString lit = sqlLiteral(values[i]);
            checks << QStringLiteral(
                          "cast(convert(convert(%1 using %2) using utf8mb4) as binary) = cast(%1 as binary)")
                          .arg(lit, cs);
            at << i;
        }
        if (checks.isEmpty())
            continue;
        QSqlQuery q = connection_->exec(QStringLiteral("select ") + checks.join(QStringLiteral(", ")),
                                        Connection::Read, objectName());
        if (!q.next())
            continue;
        for (int k = 0; k < at.size(); ++k) {
            if (!q.value(k).toBool()) {
                values[at[k]] = QVariant();
                changed = true;
            }
        }
    }
    return changed;
}

// "hh:mm:ss" as the server writes a TIME value; an invalid time for anything else (a negative or
// longer duration, fractions). Read by hand: a format-driven parse per value costs more than the
// rest of reading a row.
QTime timeOfDay(const QString& text) {
    if (text.size() != 8 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':'))
        return {};
    auto number = [&text](int at) {
        const QChar a = text.at(at), b = text.at(at + 1);
        if (!a.isDigit() || !b.isDigit() || a.unicode() > 127 || b.unicode() > 127)
            return -1;
        return (a.unicode() - '0') * 10 + (b.unicode() - '0');
    };
    const int h = number(0), m = number(3), s = number(6);
    if (h < 0 || m < 0 || s < 0)
        return {};
    return QTime(h, m, s); // invalid past 23:59:59
}

bool isCollationRefusal(int nativeCode) {
    return nativeCode == 1267 || nativeCode == 1270 || nativeCode == 1271;
}

ParsedSql parseNamedParameters(const QString& sql) {
    ParsedSql out;
    out.text.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Copy a quoted literal or identifier whole; a doubled quote or a backslash escape
            // stays inside it.
            out.text += c;
            for (++i; i < n; ++i) {
                const QChar d = sql.at(i);
                out.text += d;
                if (d == QLatin1Char('\\') && c != QLatin1Char('`') && i + 1 < n) {
                    out.text += sql.at(++i);
                } else if (d == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        out.text += sql.at(++i);
                    } else {
                        break;
                    }
                }
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            const int stop = end < 0 ? n : end;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql.at(i + 1)) &&
            (i == 0 || (sql.at(i - 1) != QLatin1Char(':') && !isIdentChar(sql.at(i - 1))))) {
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j)))
                ++j;
            out.names << sql.mid(i + 1, j - i - 1);
            out.positions << int(out.text.size());
            out.text += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out.text += c;
    }
    return out;
}

QString sqlLiteral(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return QLatin1Char('\'') + value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    case QMetaType::QTime:
        return QLatin1Char('\'') + value.toTime().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('\'');
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
               QLatin1Char('\'');
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QStringLiteral("''")
                               : QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return utf8.isEmpty() ? QStringLiteral("''")
                              : QStringLiteral("_utf8mb4 X'%1'").arg(QString::fromLatin1(utf8.toHex()));
    }
    }
}

QString inlineParameters(const ParsedSql& parsed, const QVariantList& values) {
    QString out;
    out.reserve(parsed.text.size() + 32 * parsed.positions.size());
    int from = 0;
    for (int k = 0; k < parsed.positions.size(); ++k) {
        const int at = parsed.positions[k];
        out += QStringView(parsed.text).mid(from, at - from);
        out += sqlLiteral(k < values.size() ? values[k] : QVariant());
        from = at + 1;
    }
    out += QStringView(parsed.text).mid(from);
    return out;
}

QString joinCondition(const QString& sql, const QString& condition) {
    if (condition.trimmed().isEmpty())
        return sql;
    // Find, at nesting level 0 and outside quotes, the WHERE keyword and the first clause that
    // must come after the WHERE clause.
    const QString lower = sql.toLower();
    const int n = int(sql.size());
    int depth = 0;
    int wherePos = -1;
    int tailPos = -1;
    auto wordAt = [&](int i, const char* word) {
        const QString w = QLatin1String(word);
        if (!lower.mid(i).startsWith(w))
            return false;
        const bool before = i == 0 || !isIdentChar(lower.at(i - 1));
        const int e = i + int(w.size());
        const bool after = e >= n || !isIdentChar(lower.at(e));
        return before && after;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = lower.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            for (++i; i < n && lower.at(i) != c; ++i) {
                if (lower.at(i) == QLatin1Char('\\'))
                    ++i;
            }
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (depth != 0)
            continue;
        if (wordAt(i, "where") && wherePos < 0 && tailPos < 0)
            wherePos = i;
        else if (tailPos < 0 &&
                 (wordAt(i, "group") || wordAt(i, "having") || wordAt(i, "order") || wordAt(i, "limit")) &&
                 (wherePos >= 0 || !wordAt(i, "where")))
            tailPos = i;
        else if (wordAt(i, "union")) {
            // A union has no single WHERE to extend; wrap the whole text.
            return QStringLiteral("select * from (%1) kelvo_filtered where (%2)").arg(sql, condition);
        }
    }
    const QString glue = wherePos >= 0 ? QStringLiteral(" and (%1) ") : QStringLiteral(" where (%1) ");
    if (tailPos < 0)
        return sql + glue.arg(condition);
    return sql.left(tailPos) + glue.arg(condition) + sql.mid(tailPos);
}

SqlQuery::SqlQuery(const QString& objectName, Connection* connection, QObject* parent)
    : QObject(parent), connection_(connection) {
    setObjectName(objectName);
}

void SqlQuery::setSql(const QString& sql) {
    close();
    sql_ = sql;
}

void SqlQuery::setParam(const QString& name, const QVariant& value) {
    params_[name.toLower()] = value;
}

QVariant SqlQuery::param(const QString& name) const {
    return params_.value(name.toLower());
}

void SqlQuery::clearParams() {
    params_.clear();
}

QStringList SqlQuery::paramNames() const {
    QStringList names;
    for (const QString& n : parseNamedParameters(effectiveSql()).names) {
        if (!names.contains(n, Qt::CaseInsensitive))
            names << n;
    }
    return names;
}

void SqlQuery::setFilterCondition(const QString& condition) {
    filter_ = condition;
    if (active_ && filtered_)
        refresh();
}

void SqlQuery::setFiltered(bool on) {
    if (filtered_ == on)
        return;
    filtered_ = on;
    if (active_)
        refresh();
}

QString SqlQuery::effectiveSql() const {
    return filtered_ ? joinCondition(sql_, filter_) : sql_;
}

QSqlQuery SqlQuery::run(const QString& text, bool forRows) {
    if (!connection_)
        throw DatabaseError(QStringLiteral("%1: no connection").arg(objectName()));
    const ParsedSql parsed = parseNamedParameters(text);
    QVariantList values = paramValues(parsed);
    // One round trip per statement: the values go in as literals that cannot be read as SQL.
    const Connection::StatementKind kind = forRows ? Connection::Read : Connection::Write;
    for (int round = 0;; ++round) {
        try {
            return connection_->exec(inlineParameters(parsed, values), kind, objectName());
        } catch (const DatabaseError& e) {
            // Each round settles the character set of one refused comparison.
            if (round >= 4 || !isCollationRefusal(e.nativeCode()) ||
                !dropUnholdableValues(values, e.message()))
                throw;
        }
    }
}

QVariantList SqlQuery::paramValues(const ParsedSql& parsed) const {
    QVariantList values;
    for (const QString& name : parsed.names) {
        const auto it = params_.constFind(name.toLower());
        values << (it == params_.constEnd() ? QVariant() : *it);
    }
    return values;
}

void SqlQuery::takeMasterValue() {
    if (master_)
        setParam(detailParam_, master_->value(masterField_));
}

QString SqlQuery::openingStatement() {
    takeMasterValue();
    const ParsedSql parsed = parseNamedParameters(effectiveSql());
    return inlineParameters(parsed, paramValues(parsed));
}

SqlQuery::Rows SqlQuery::fetchRows() {
    takeMasterValue();
    QSqlQuery q = run(effectiveSql(), true);
    return readRows(q);
}

SqlQuery::Rows SqlQuery::readRows(QSqlQuery& result) {
    Rows out;
    const QSqlRecord rec = result.record();
    for (int i = 0; i < rec.count(); ++i)
        out.fieldNames << rec.fieldName(i);
    // The client library hands a TIME column over as text (its range exceeds a day); a time of
    // day in it becomes a time value, as a DATE column gives dates.
    constexpr int kMysqlTimeType = 11; // MYSQL_TYPE_TIME
    QVector<bool> timeColumn(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        timeColumn[i] = rec.field(i).typeID() == kMysqlTimeType;
    while (result.next()) {
        QVector<QVariant> row(rec.count());
        for (int i = 0; i < rec.count(); ++i) {
            row[i] = result.value(i);
            if (timeColumn[i] && row[i].typeId() == QMetaType::QString) {
                const QTime time = timeOfDay(row[i].toString());
                if (time.isValid())
                    row[i] = time;
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

QString SqlQuery::Rows::text(int row, const QString& field) const {
    if (row < 0 || row >= rows.size())
        return {};
    for (int i = 0; i < fieldNames.size(); ++i) {
        if (fieldNames[i].compare(field, Qt::CaseInsensitive) == 0)
            return asText(rows[row].value(i));
    }
    return {};
}

void SqlQuery::open() {
    openWith(fetchRows());
}

void SqlQuery::openWith(Rows rows) {
    fieldNames_ = std::move(rows.fieldNames);
    rows_ = std::move(rows.rows);
    active_ = true;
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
    Q_EMIT reset();
    Q_EMIT currentChanged(current_);
}

void SqlQuery::refresh() {
    const int keep = current_;
    open();
    if (keep > 0 && keep < recordCount())
        setRecNo(keep);
}

void SqlQuery::close() {
    const bool wasActive = active_;
    active_ = false;
    rows_.clear();
    fieldNames_.clear();
    current_ = -1;
    eof_ = true;
    if (wasActive) {
        Q_EMIT reset();
        Q_EMIT currentChanged(current_);
    }
}

int SqlQuery::execSql() {
    QSqlQuery q = run(effectiveSql(), false);
    return q.numRowsAffected();
}

void SqlQuery::setRecNo(int row) {
    if (rows_.isEmpty())
        return;
    row = qBound(0, row, recordCount() - 1);
    eof_ = false;
    if (row == current_)
        return;
    current_ = row;
    Q_EMIT currentChanged(current_);
}

void SqlQuery::next() {
    if (rows_.isEmpty() || current_ >= recordCount() - 1) {
        eof_ = true;
        return;
    }
    setRecNo(current_ + 1);
}

void SqlQuery::prior() {
    if (current_ > 0)
        setRecNo(current_ - 1);
}

bool SqlQuery::locate(const QString& field, const QVariant& value) {
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    const QString wanted = asText(value);
    for (int r = 0; r < recordCount(); ++r) {
        if (asText(rows_[r][col]) == wanted) {
            setRecNo(r);
            return true;
        }
    }
    return false;
}

int SqlQuery::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldNames_.size(); ++i) {
        if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant SqlQuery::value(const QString& field) const {
    return valueAt(current_, field);
}

QVariant SqlQuery::valueAt(int row, const QString& field) const {
    const int col = fieldIndex(field);
    if (col < 0 && active_)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), field));
    return valueAt(row, col);
}

QVariant SqlQuery::valueAt(int row, int column) const {
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldNames_.size())
        return {};
    return rows_[row][column];
}

QString SqlQuery::text(const QString& field) const {
    return asText(value(field));
}

QString SqlQuery::textAt(int row, const QString& field) const {
    return asText(valueAt(row, field));
}

QString SqlQuery::asText(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

void SqlQuery::setMaster(SqlQuery* master, const QString& masterField, const QString& detailParam) {
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterField_ = masterField;
    detailParam_ = detailParam;
    if (master_) {
        connect(master_, &SqlQuery::currentChanged, this, &SqlQuery::followMaster);
    }
}

void SqlQuery::releaseDetails() {
    if (detailHolds_ == 0 || --detailHolds_ > 0)
        return;
    const QVector<QPointer<SqlQuery>> held = std::exchange(heldDetails_, {});
    for (const QPointer<SqlQuery>& detail : held) {
        if (detail)
            detail->followMaster();
    }
}

void SqlQuery::followMaster() {
    if (!active_ || !master_)
        return;
    if (master_->detailHolds_ > 0) {
        if (!master_->heldDetails_.contains(this))
            master_->heldDetails_ << this;
        return;
    }
    if (master_->recNo() < 0) {
        // A closed or empty master has no key: the detail is emptied here, as a statement with a
        // NULL key would leave it, without sending that statement. It follows the next row.
        setParam(detailParam_, QVariant());
        Rows none;
        none.fieldNames = fieldNames_;
        openWith(std::move(none));
        return;
    }
    const QVariant v = master_->value(masterField_);
    if (asText(v) == asText(param(detailParam_)))
        return;
    // This runs inside the master's signal: a failure must not escape into the master's other
    // receivers. The detail is emptied rather than left showing the previous master row's lines.
    try {
        open();
    } catch (const std::exception& e) {
        close();
        reportUncaught(e);
    }
}

} // namespace kelvo
