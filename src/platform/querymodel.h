#pragma once
// Presents a query's rows to a grid: a column per configured field with its caption, visibility
// and width, read-only, with an optional per-cell text colour.

#include "platform/sqlquery.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QSize>
#include <functional>

namespace kelvo {

struct GridColumn {
    QString field;
    QString caption;
    int width = 80; // pixels
    bool visible = true;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class QueryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryTableModel(SqlQuery* query, QObject* parent = nullptr);

    SqlQuery* query() const { return query_; }
    void setColumns(const QVector<GridColumn>& columns);
    const QVector<GridColumn>& columns() const { return columns_; }
    int columnOf(const QString& field) const;

    // Text colour of a cell; an invalid colour keeps the grid's own.
    using ColourFn = std::function<QColor(int row, int column)>;
    void setTextColour(ColourFn fn) { colour_ = std::move(fn); }
    // Display text of a cell; by default the field as text.
    using TextFn = std::function<QString(int row, const QString& field)>;
    void setDisplayText(TextFn fn) { text_ = std::move(fn); }
    // Vertical header: a marker on the query's current row and nothing on the others (a row
    // indicator), instead of row numbers.
    void setRowIndicator(bool on);
    // The size of a row-indicator header section, so that the header never measures 200 rows'
    // texts to find its width.
    void setRowIndicatorSize(const QSize& size) { indicatorSize_ = size; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QPointer<SqlQuery> query_;
    QVector<GridColumn> columns_;
    ColourFn colour_;
    TextFn text_;
    bool indicator_ = false;
    QSize indicatorSize_;
    int indicatedRow_ = -1;
};

} // namespace kelvo
