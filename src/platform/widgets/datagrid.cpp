#include "platform/widgets/datagrid.h"
#include "platform/guard.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kelvo {
namespace {

// Keeps a cell's own text colour when its row is selected, so colour rules stay readable.
class ColourKeepingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant fg = index.data(Qt::ForegroundRole);
        if (fg.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, fg.value<QBrush>());
    }
};

} // namespace

DataGrid::DataGrid(SqlQuery* query, const QVector<GridColumn>& columns, QWidget* parent,
                   QueryTableModel* model)
    : QTableView(parent), query_(query), model_(model ? model : new QueryTableModel(query, this)) {
    if (!model_->parent())
        model_->setParent(this);
    setModel(model_);
    setItemDelegate(new ColourKeepingDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setVisible(false);

    // A light selection with dark text, so that per-cell colours stay legible on the current row.
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, QColor(0xCC, 0xE4, 0xF7));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xDD, 0xEB, 0xF5));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(pal);

    connect(query_, &SqlQuery::currentChanged, this, &DataGrid::followQuery);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { showRow(query_->recNo()); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { followView(current); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT cellClicked(index.row(), index.column());
    });
    if (!columns.isEmpty())
        setColumns(columns);
    // A grid made for a query that is already open starts on its current row, in a shown column
    // (the row was first placed before the hidden columns were hidden).
    selectionModel()->clearCurrentIndex();
    showRow(query_->recNo());
}

void DataGrid::setColumns(const QVector<GridColumn>& columns) {
    model_->setColumns(columns);
    applyColumns();
}

void DataGrid::applyColumns() {
    const auto& cols = model_->columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].visible);
        setColumnWidth(i, cols[i].width);
    }
}

void DataGrid::setTextColour(QueryTableModel::ColourFn fn) {
    model_->setTextColour(std::move(fn));
    viewport()->update();
}

void DataGrid::setRowIndicator(bool on) {
    model_->setRowIndicator(on);
    verticalHeader()->setVisible(on);
    if (on) {
        verticalHeader()->setMinimumWidth(16);
        verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
        const int width =
            std::max(16, verticalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("\u25B6")) + 8);
        model_->setRowIndicatorSize(QSize(width, verticalHeader()->defaultSectionSize()));
    }
}

QString DataGrid::displayText(int row, const QString& field) const {
    const int col = model_->columnOf(field);
    if (col < 0 || row < 0 || row >= model_->rowCount())
        return {};
    return model_->data(model_->index(row, col), Qt::DisplayRole).toString();
}

int DataGrid::currentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int DataGrid::firstVisibleColumn() const {
    for (int i = 0; i < model_->columnCount(); ++i) {
        if (!isColumnHidden(i))
            return i;
    }
    return 0;
}

void DataGrid::followQuery(int row) {
    showRow(row);
    // Closing the query is no focus change; the reopening that follows is.
    if (query_->active())
        Q_EMIT focusedRowChanged(row);
}

void DataGrid::showRow(int row) {
    if (!syncing_) {
        syncing_ = true;
        if (row < 0 || row >= model_->rowCount()) {
            selectionModel()->clear();
        } else if (currentRow() != row) {
            const QModelIndex index = model_->index(row, firstVisibleColumn());
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            scrollTo(index);
        } else if (!selectionModel()->isRowSelected(row, {})) {
            selectRow(row);
        }
        syncing_ = false;
    }
}

void DataGrid::followView(const QModelIndex& current) {
    if (syncing_ || !current.isValid() || current.row() == query_->recNo())
        return;
    // Moving the query reopens its linked detail queries, which may fail: report and go on. They
    // are held until the move's own handlers have run, so a handler that loads them itself does
    // not load them twice.
    DetailHold hold(query_);
    guarded([&] { query_->setRecNo(current.row()); });
}

void DataGrid::setCaption(int column, const QString& caption) {
    QVector<GridColumn> cols = model_->columns();
    if (column < 0 || column >= cols.size() || cols[column].caption == caption)
        return;
    cols[column].caption = caption;
    setColumns(cols);
}

QString DataGrid::caption(int column) const {
    const auto& cols = model_->columns();
    return column >= 0 && column < cols.size() ? cols[column].caption : QString();
}

} // namespace kelvo
