#pragma once
// A query whose result rows are held client-side with a current row: the data layer that the
// catalogue, the grids and the bound controls stand on.
//
// SQL texts carry named parameters (":hn"); a name may appear more than once. A value never
// becomes SQL: each one goes to the server as a hexadecimal literal (see sqlLiteral), which no
// quote, backslash or SQL mode can end early, and which costs one round trip instead of a
// prepare and an execute. Values are kept across changes of the SQL text.

#include "platform/connection.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

namespace kelvo {

struct ParsedSql;

class SqlQuery : public QObject {
    Q_OBJECT
public:
    explicit SqlQuery(const QString& objectName, Connection* connection = nullptr, QObject* parent = nullptr);

    Connection* connection() const { return connection_; }
    void setConnection(Connection* connection) { connection_ = connection; }

    // Changing the text closes the query.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams();
    // Names of the parameters of the effective text, in order of first appearance.
    QStringList paramNames() const;

    // An extra condition joined to the text's WHERE clause with AND while filtering is on. It may
    // carry named parameters of its own, bound like the others.
    void setFilterCondition(const QString& condition);
    const QString& filterCondition() const { return filter_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    // The text that open() and execSql() send: the SQL with the active filter joined in.
    QString effectiveSql() const;

    // Runs the text and keeps its rows; the first row becomes current. Throws DatabaseError.
    void open();
    // Closes and opens again, keeping the current row number where it still exists.
    void refresh();
    void close();
    bool active() const { return active_; }
    // Runs a statement that returns no rows; returns the number of rows it affected.
    int execSql();

    // Rows read from a result: what open() keeps.
    struct Rows {
        QStringList fieldNames;
        QVector<QVector<QVariant>> rows;
        // The field of a row as text (see asText); "" when there is no such row or field.
        QString text(int row, const QString& field) const;
    };
    // Reads every row of a result positioned before its first row.
    static Rows readRows(QSqlQuery& result);
    // The statement that open() sends, every value written as a literal; a detail query takes its
    // master's field first. For sending several queries' statements together (QueryBatch).
    QString openingStatement();
    // Runs the opening statement alone and reads its rows without keeping them: the road that
    // open() takes, with its recovery for values a column's character set cannot hold.
    Rows fetchRows();
    // Takes rows read elsewhere as open() takes its own: they replace the rows, the first becomes
    // current, and reset() and currentChanged() are emitted once each.
    void openWith(Rows rows);

    int recordCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }
    // Current row, 0-based; -1 when there is none.
    int recNo() const { return current_; }
    void setRecNo(int row);
    void first() { setRecNo(0); }
    void last() { setRecNo(recordCount() - 1); }
    void next();
    void prior();
    bool eof() const { return rows_.isEmpty() || eof_; }
    // Moves to the first row whose field equals value (compared as text); false when none.
    bool locate(const QString& field, const QVariant& value);

    QStringList fieldNames() const { return fieldNames_; }
    int fieldIndex(const QString& name) const; // -1 when missing (case-insensitive)
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // Value of a field in the current row (or a given row); null when no row. Throws when the
    // field does not exist in an open query.
    QVariant value(const QString& field) const;
    QVariant valueAt(int row, const QString& field) const;
    QVariant valueAt(int row, int column) const;
    // The field as text: null gives "", dates "yyyy-MM-dd", times "hh:mm:ss".
    QString text(const QString& field) const;
    QString textAt(int row, const QString& field) const;
    static QString asText(const QVariant& v);

    // Keeps this query's parameter detailParam equal to the master's field masterField, and
    // reopens this query whenever the master's current row changes while this query is active.
    // A master without a current row (closed or empty) empties this query without a statement.
    // A reopening that fails closes this query and shows the failure in the default error box;
    // it never throws into the master's move.
    void setMaster(SqlQuery* master, const QString& masterField, const QString& detailParam);

    // While a master query holds its details, a move of its current row does not reopen them at
    // once: when the last hold ends, each detail that does not already show the master's row is
    // reopened then. A handler of the move that reopens a detail itself (a visit load) so costs one
    // opening instead of two. Holds nest; use DetailHold.
    void holdDetails() { ++detailHolds_; }
    void releaseDetails();

Q_SIGNALS:
    // Rows were replaced (opened, refreshed or closed).
    void reset();
    // The current row changed (also after reset()).
    void currentChanged(int row);

private:
    QSqlQuery run(const QString& text, bool forRows);
    bool dropUnholdableValues(QVariantList& values, const QString& refusal);
    QVariantList paramValues(const ParsedSql& parsed) const;
    // A detail query takes its master's current field as its parameter.
    void takeMasterValue();
    void followMaster();

    QPointer<Connection> connection_;
    QString sql_;
    QString filter_;
    bool filtered_ = false;
    QMap<QString, QVariant> params_; // keys lower-case
    QStringList fieldNames_;
    QVector<QVector<QVariant>> rows_;
    int current_ = -1;
    bool eof_ = false;
    bool active_ = false;
    QPointer<SqlQuery> master_;
    QString masterField_;
    QString detailParam_;
    int detailHolds_ = 0;
    QVector<QPointer<SqlQuery>> heldDetails_;
};

// Holds a master query's details for the length of a scope (see SqlQuery::holdDetails).
class DetailHold {
public:
    explicit DetailHold(SqlQuery* master) : master_(master) {
        if (master_)
            master_->holdDetails();
    }
    ~DetailHold() {
        if (master_)
            master_->releaseDetails();
    }
    DetailHold(const DetailHold&) = delete;
    DetailHold& operator=(const DetailHold&) = delete;

private:
    QPointer<SqlQuery> master_;
};

// Splits a statement text into its named parameters: returns the text with "?" in place of each
// ":name" (outside quotes and comments) and the names in order.
struct ParsedSql {
    QString text;
    QStringList names;
    QVector<int> positions; // where each "?" stands in text
};
ParsedSql parseNamedParameters(const QString& sql);

// A time of day written "hh:mm:ss" (as the server sends a TIME value); invalid for anything else.
QTime timeOfDay(const QString& text);

// True for the server's refusals of a comparison between two character sets ("Illegal mix of
// collations"): a text value that the column's character set cannot hold.
bool isCollationRefusal(int nativeCode);

// An SQL literal for a value that the server reads back exactly: NULL, a number, a quoted date or
// time, binary bytes as a hexadecimal literal, and text as a hexadecimal literal of its UTF-8 bytes
// with the utf8mb4 introducer. Hexadecimal digits cannot end a literal early, whatever the text
// holds and whatever the server's SQL mode, so a value can never become part of the statement.
QString sqlLiteral(const QVariant& value);

// The statement text with every parameter replaced by the literal of its value.
QString inlineParameters(const ParsedSql& parsed, const QVariantList& values);

// Joins a condition to a SELECT text's WHERE clause: before a trailing GROUP BY / HAVING /
// ORDER BY / LIMIT at nesting level 0, "and (condition)" when there is a WHERE at that level,
// "where (condition)" otherwise.
QString joinCondition(const QString& sql, const QString& condition);

} // namespace kelvo
