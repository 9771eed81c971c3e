/*
 * Shows a query read-only in a table view and keeps the view's current row and the query's record
 * number in step both ways. syncing_ is raised while one side writes the other, so the change
 * coming back is ignored instead of looping. Column visibility and widths come from the model's
 * GridColumn list at construction and again after each model reset.
 */
#include "viewer/sheetgrid.h"

#include <QHeaderView>

namespace kelvo {

// A supplied model without a parent is adopted so the grid frees it; a default model is made with
// the grid as its parent.
SheetGrid::SheetGrid(SqlQuery* query, const QVector<GridColumn>& columns, QWidget* parent,
                     QueryTableModel* model)
    : QTableView(parent), query_(query), model_(model ? model : new QueryTableModel(query, this)) {
    if (!model_->parent())
        model_->setParent(this);
    model_->setColumns(columns);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    applyColumns();

    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        followQuery(query_->recNo());
    });
    connect(query_, &SqlQuery::currentChanged, this, &SheetGrid::followQuery);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (syncing_ || !current.isValid())
                    return;
                syncing_ = true;
                query_->setRecNo(current.row());
                syncing_ = false;
            });
}

void SheetGrid::applyColumns() {
    const auto& cols = model_->columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].visible);
        if (cols[i].visible)
            setColumnWidth(i, cols[i].width);
    }
}

void SheetGrid::followQuery(int row) {
    if (syncing_)
        return;
    syncing_ = true;
    // A record number outside the rows, such as -1 on an empty query, clears the selection.
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
    } else if (currentIndex().row() != row) {
        // The current index goes in the first visible column so scrollTo does not aim at a hidden
        // one; with every column hidden, qMin clamps to the last column.
        int column = 0;
        while (column < model_->columnCount() && isColumnHidden(column))
            ++column;
        const QModelIndex index = model_->index(row, qMin(column, model_->columnCount() - 1));
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    syncing_ = false;
}

void SheetGrid::setCaption(int column, const QString& caption) {
    QVector<GridColumn> cols = model_->columns();
    // An out-of-range column or an unchanged caption returns before setColumns, so the model is
    // left untouched.
    if (column < 0 || column >= cols.size() || cols[column].caption == caption)
        return;
    cols[column].caption = caption;
    model_->setColumns(cols);
}

QString SheetGrid::caption(int column) const {
    const auto& cols = model_->columns();
    return column >= 0 && column < cols.size() ? cols[column].caption : QString();
}

void SheetGrid::setRowIndicator(bool on) {
    verticalHeader()->setVisible(on);
}

} // namespace kelvo
