/*
 * Adapts a SqlQuery's rows to a Qt table model. Rows come from the query's record count and
 * columns from the configured GridColumn list. Cell text comes from a caller's text function when
 * one is set, otherwise from the field's value. The query's reset signal resets the whole model.
 * Its currentChanged signal only repaints the vertical header sections of the rows that lose and
 * gain the current-row marker. The colour, text and indicator settings are stored here and read
 * again on each data or headerData call.
 */
#include "platform/querymodel.h"
#include "platform/displaytext.h"

#include <QBrush>
#include <QSize>

#include <utility>

namespace kelvo {

QueryTableModel::QueryTableModel(SqlQuery* query, QObject* parent)
    : QAbstractTableModel(parent), query_(query) {
    connect(query, &SqlQuery::reset, this, [this] {
        beginResetModel();
        // The query emits currentChanged right after reset, so clearing the remembered row here
        // means the first change after a reset repaints only the new current row.
        indicatedRow_ = -1;
        endResetModel();
    });
    // Only the rows that lose and gain the marker change.
    connect(query, &SqlQuery::currentChanged, this, [this](int row) {
        if (!indicator_)
            return;
        // Example: the marker moves from row 3 to row 5, so sections 3 and 5 are repainted; a
        // previous value of -1 (after a reset or a close) fails the bound check and is skipped.
        const int previous = std::exchange(indicatedRow_, row);
        for (int r : {previous, row}) {
            if (r >= 0 && r < rowCount())
                Q_EMIT headerDataChanged(Qt::Vertical, r, r);
        }
    });
}

void QueryTableModel::setRowIndicator(bool on) {
    indicator_ = on;
    // Turning the indicator on or off changes every section's text between row numbers and the
    // marker, so all sections are repainted.
    if (rowCount() > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void QueryTableModel::setColumns(const QVector<GridColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

int QueryTableModel::columnOf(const QString& field) const {
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int QueryTableModel::rowCount(const QModelIndex& parent) const {
    // query_ is a QPointer, so a destroyed query reads as null and the grid shows no rows instead
    // of touching freed memory.
    return parent.isValid() || !query_ ? 0 : query_->recordCount();
}

int QueryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryTableModel::data(const QModelIndex& index, int role) const {
    if (!query_ || !index.isValid() || index.column() >= columns_.size())
        return {};
    const GridColumn& col = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (text_)
            return text_(index.row(), col.field);
        // valueAt throws for an unknown field on an active query; this check turns a configured
        // column whose field the result lacks into an empty cell.
        if (!query_->hasField(col.field))
            return {};
        return displayText(query_->valueAt(index.row(), col.field));
    }
    case Qt::ForegroundRole: {
        if (!colour_)
            return {};
        const QColor c = colour_(index.row(), index.column());
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant(col.alignment);
    default:
        return {};
    }
}

QVariant QueryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section].caption;
    if (orientation == Qt::Vertical && indicator_ && role == Qt::DisplayRole)
        return query_ && section == query_->recNo() ? QStringLiteral("\u25B6") : QString();
    if (orientation == Qt::Vertical && indicator_ && role == Qt::SizeHintRole && indicatorSize_.isValid())
        return indicatorSize_;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueryTableModel::flags(const QModelIndex& index) const {
    // The record window only displays: no cell is editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kelvo
