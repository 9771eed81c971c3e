#pragma once
// A read-only grid over a query (the grids of the record window's sheets).
//
// - Columns come from GridColumn: field, caption, width, visibility. A hidden column still
//   exists in the model, so handlers can read its display text (for example a colouring rule).
// - Whole rows are selected; nothing is edited.
// - The grid's current row and the query's current row are kept in step both ways: a click or a
//   key in the grid moves the query (and so every control bound to it and every detail query
//   linked to it), and a move or a reopening of the query moves the grid.
// - focusedRowChanged() is emitted for every change of the query's current row while the grid
//   shows it, whoever caused it: the user, code, or the reopening of the query (which lands on the
//   first row, or on none when the query is empty). Closing the query is not reported.
// - cellClicked() is emitted for every click in a data cell, also on the row already current.
// - setTextColour() gives a per-cell text colour; the colour also holds on the selected row.
//
// A move made by the user that makes a linked detail query fail is reported through the error
// guard (default error box); the grid keeps working.

#include "platform/querymodel.h"

#include <QTableView>

namespace kelvo {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    // model: a model of the caller's over the same query (one that adds fonts, say); a plain one
    // when none is given. The grid takes ownership of a model that has no parent.
    explicit DataGrid(SqlQuery* query, const QVector<GridColumn>& columns = {}, QWidget* parent = nullptr,
                      QueryTableModel* model = nullptr);

    SqlQuery* query() const { return query_; }
    QueryTableModel* tableModel() const { return model_; }

    // Replaces the columns: captions, widths and hidden columns.
    void setColumns(const QVector<GridColumn>& columns);
    // Changes one column's caption; the others stay as they are.
    void setCaption(int column, const QString& caption);
    QString caption(int column) const;
    // Text colour of a cell (row, model column); an invalid colour keeps the grid's own.
    void setTextColour(QueryTableModel::ColourFn fn);
    // A narrow row indicator at the left edge marking the current row.
    void setRowIndicator(bool on);

    // The display text of a column (by field name) in a row, hidden columns included; "" when the
    // grid has no such column or row.
    QString displayText(int row, const QString& field) const;
    // Row shown as current in the grid; -1 when none.
    int currentRow() const;

Q_SIGNALS:
    // The current row changed (user, code or reopening of the query). row is -1 when empty.
    void focusedRowChanged(int row);
    // A click in a data cell (model column).
    void cellClicked(int row, int column);

private:
    void applyColumns();
    void followQuery(int row);
    void showRow(int row);
    void followView(const QModelIndex& current);
    int firstVisibleColumn() const;

    SqlQuery* query_;
    QueryTableModel* model_;
    bool syncing_ = false;
};

} // namespace kelvo
