#pragma once
// A read-only grid over a query for the record window's sheets: columns with captions, widths and
// hidden fields, whole rows selected, and the grid's current row kept equal to the query's.

#include "platform/querymodel.h"

#include <QTableView>

namespace kelvo {

class SheetGrid : public QTableView {
    Q_OBJECT
public:
    // Uses model when given (a subclass that adds fonts or colours), else a plain one.
    SheetGrid(SqlQuery* query, const QVector<GridColumn>& columns, QWidget* parent = nullptr,
              QueryTableModel* model = nullptr);

    SqlQuery* query() const { return query_; }
    QueryTableModel* tableModel() const { return model_; }

    // Changes one column's caption; the others stay as they are.
    void setCaption(int column, const QString& caption);
    QString caption(int column) const;

    // Shows a row indicator at the left edge.
    void setRowIndicator(bool on);

private:
    void applyColumns();
    void followQuery(int row);

    SqlQuery* query_;
    QueryTableModel* model_;
    bool syncing_ = false;
};

} // namespace kelvo
