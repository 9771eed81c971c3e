/*
 * Shows a patient's IPD scanned documents as a tree grouped by admission header, beside a viewer
 * of the shown document. Every reset of QryIPDDetail rebuilds the tree; each document item keeps
 * its list row, and a focus change moves the list onto that row before the focus handler opens the
 * document through the host. Load_IPDScan opens the list for the HN box, writes an audit row and
 * focuses the first document while the host's loading flag keeps the focus handler quiet. Pins are
 * read per list load or pin change into pins_, which the row delegate reads to draw pinned
 * documents green.
 */
#include "viewer/ipdscansheet.h"

#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvo {

// A document whose doctype text equals this one opens only after the host's confidential-document
// question passes.
const QString IPDScanSheet::ConfidentialType = QStringLiteral("999");

namespace {

// Each document item stores its QryIPDDetail row under this role; group items store none, so
// reading it on them gives an invalid value.
constexpr int ListRowRole = Qt::UserRole + 1;

// Text colours of pinned and unpinned documents.
const QColor Green(0x00, 0x80, 0x00);
const QColor Black(0x00, 0x00, 0x00);

} // namespace

IPDScanSheet::IPDScanSheet(DocumentSheetHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabIPD"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("W7Panel13"));
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel->setPalette(black);

    IPDView = makeSheetViewer(QStringLiteral("IPDView"), host_.shownDocument(), panel);
    PageBar* bar = makeSheetPageBar(
        QStringLiteral("IPD"), IPDView, [this] { host_.showPreview(); }, panel);
    // The bar lies on the black panel: its label reads in white.
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        QPalette white = label->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(white);
    }
    TxtIPDStart = bar->currentPageBox();
    TxtIPDStart->setObjectName(QStringLiteral("TxtIPDStart"));
    TxtIPDEnd = bar->pageCountBox();
    TxtIPDEnd->setObjectName(QStringLiteral("TxtIPDEnd"));

    auto* side = new QWidget(panel);
    side->setObjectName(QStringLiteral("Panel10"));
    side->setFixedWidth(368);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({QStringLiteral("ประเภทเอกสาร")});
    IPDGrid = new QTreeView(side);
    IPDGrid->setObjectName(QStringLiteral("IPDGrid"));
    IPDGrid->setModel(model_);
    IPDGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IPDGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    IPDGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    IPDGrid->setUniformRowHeights(true);
    IPDGrid->header()->setStretchLastSection(true);
    IPDGrid->setColumnWidth(0, 287);
    // The highlight is set for the active and the inactive state, so the focused document stays
    // marked when the tree loses focus; the delegate still picks each document's text colour.
    QPalette pal = IPDGrid->palette();
    pal.setColor(QPalette::Highlight, QColor(0xCC, 0xE4, 0xF7));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xDD, 0xEB, 0xF5));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    IPDGrid->setPalette(pal);
    // The delegate reads each item's list row from ListRowRole; group rows carry none and keep the
    // tree's colour.
    IPDGrid->setItemDelegate(
        new RowColourDelegate([this](int row) { return rowColour(row); }, ListRowRole, IPDGrid));
    sideLayout->addWidget(IPDGrid);

    PopupIPD = new QMenu(this);
    PopupIPD->setObjectName(QStringLiteral("PopupIPD"));
    PopupIpdPin = PopupIPD->addAction(QStringLiteral("ทำเครื่องหมาย"));
    PopupIpdPin->setObjectName(QStringLiteral("PopupIpdPin"));
    PopupIpdUnPin = PopupIPD->addAction(QStringLiteral("ยกเลิกการทำเครื่องหมาย"));
    PopupIpdUnPin->setObjectName(QStringLiteral("PopupIpdUnPin"));
    // Both items are always offered, and each acts on the list's current row, not on the item
    // under the cursor.
    IPDGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(IPDGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupIPD->popup(IPDGrid->viewport()->mapToGlobal(pos)); });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(IPDView, 1);
    body->addWidget(side);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(bar);
    panelLayout->addLayout(body, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    // Whatever opens or reopens the list, its reset rebuilds the tree.
    connect(list(), &SqlQuery::reset, this, &IPDScanSheet::rebuild);
    connect(IPDGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            guardedSlot([this](const QModelIndex&, const QModelIndex&) { onCurrentChanged(); }));
    connect(PopupIpdPin, &QAction::triggered, this, guardedSlot([this](bool) { PopupIpdPinClick(); }));
    connect(PopupIpdUnPin, &QAction::triggered, this, guardedSlot([this](bool) { PopupIpdUnPinClick(); }));
}

SqlQuery* IPDScanSheet::list() const {
    return host_.dataModule()->QryIPDDetail;
}

// For headers "A", "B", "A" in list rows 0 to 2, the tree shows "AN : B" holding row 1, then "AN :
// A" holding rows 0 and 2.
void IPDScanSheet::rebuild() {
    // One group per admission header, highest header text first; inside a group the rows keep
    // the order of the list.
    QMap<QString, QVector<int>> groups;
    SqlQuery* q = list();
    for (int r = 0; r < q->recordCount(); ++r)
        groups[q->textAt(r, QStringLiteral("an_header"))].append(r);
    // Blocking the selection model keeps the clearing and refilling from raising focus changes
    // that would open documents.
    const QSignalBlocker block(IPDGrid->selectionModel());
    model_->removeRows(0, model_->rowCount());
    for (auto it = groups.constEnd(); it != groups.constBegin();) {
        --it;
        auto* group = new QStandardItem(QStringLiteral("AN : ") + it.key());
        group->setData(it.key(), Qt::UserRole);
        for (int r : it.value()) {
            auto* doc = new QStandardItem(q->textAt(r, QStringLiteral("doctypename")));
            doc->setData(r, ListRowRole);
            group->appendRow(doc);
        }
        model_->appendRow(group);
    }
    // The pins of the new rows are read once the action that loaded them has done its own work.
    pins_.due(this, q->recordCount(), [this] { loadPins(); });
}

// Keys are built in list order, so the n-th answer belongs to list row n; an, hn and doctype are
// upper-cased first. An empty list clears the pins without a query, and the repaint recolours the
// rows.
void IPDScanSheet::loadPins() {
    SqlQuery* q = list();
    QVector<TDataModule1::IpdPinKey> docs;
    for (int r = 0; r < q->recordCount(); ++r)
        docs.append({q->textAt(r, QStringLiteral("an")).toUpper(),
                     q->textAt(r, QStringLiteral("hn")).toUpper(),
                     q->textAt(r, QStringLiteral("doctype")).toUpper()});
    if (docs.isEmpty())
        pins_.clear(0);
    else
        pins_.read(docs.size(), [&] { return host_.dataModule()->CheckPinsIPD(docs); });
    IPDGrid->viewport()->update();
}

// Gives -1 when nothing is focused or the focus is on a group row.
int IPDScanSheet::focusedListRow() const {
    const QModelIndex current = IPDGrid->currentIndex();
    const QVariant row = current.isValid() ? current.data(ListRowRole) : QVariant();
    return row.isValid() ? row.toInt() : -1;
}

// The group texts as shown, "AN : " plus the header, highest header first.
QStringList IPDScanSheet::groupHeaders() const {
    QStringList out;
    for (int g = 0; g < model_->rowCount(); ++g)
        out << model_->item(g)->text();
    return out;
}

// List rows of the group at that position, in tree order; a position past the end gives an empty
// list.
QVector<int> IPDScanSheet::groupRows(int group) const {
    QVector<int> rows;
    if (QStandardItem* g = model_->item(group)) {
        for (int i = 0; i < g->rowCount(); ++i)
            rows << g->child(i)->data(ListRowRole).toInt();
    }
    return rows;
}

// Focuses the first item holding listRow; the focus change this raises may open its document. A
// row found nowhere changes nothing.
void IPDScanSheet::focusListRow(int listRow) {
    for (int g = 0; g < model_->rowCount(); ++g) {
        QStandardItem* group = model_->item(g);
        for (int i = 0; i < group->rowCount(); ++i) {
            if (group->child(i)->data(ListRowRole).toInt() == listRow) {
                IPDGrid->setCurrentIndex(group->child(i)->index());
                return;
            }
        }
    }
}

void IPDScanSheet::onCurrentChanged() {
    // The list's current row follows the focused document; a group row leaves it where it is.
    const int row = focusedListRow();
    if (row >= 0)
        list()->setRecNo(row);
    IPDGridDBTableView2FocusedRecordChanged();
}

void IPDScanSheet::Load_IPDScan() {
    TDataModule1* dm = host_.dataModule();
    bool& loading = host_.loadingDocuments();
    // The flag keeps the focus handler from opening anything while this method sets the focus
    // itself; each return below clears it.
    loading = true;
    // The file output.pdf is removed from the working directory and the viewer emptied before the
    // list opens for the new HN.
    QFile::remove(QStringLiteral("output.pdf"));
    IPDView->reset();
    list()->setParam(QStringLiteral("hn"), host_.hnText());
    list()->open();
    // Without admissions the shown document is emptied and no audit row is written.
    if (list()->isEmpty()) {
        host_.shownDocument()->reset();
        loading = false;
        return;
    }
    // The list still stands on its first row: the latest admission.
    dm->writeAuditRow(TDataModule1::AuditSide::IPD, QStringLiteral("Search"),
                      dm->QryPatient->text(QStringLiteral("fullname")) + QStringLiteral(" (") +
                          list()->text(QStringLiteral("an")) + QStringLiteral(")"));

    // Focuses the first group, then its first document, the first row of the highest admission
    // header; onCurrentChanged moves the list onto that row, so the doctype read below is that
    // document's.
    IPDGrid->expandAll();
    if (QStandardItem* first = model_->item(0)) {
        IPDGrid->setCurrentIndex(first->index());
        if (first->rowCount() > 0)
            IPDGrid->setCurrentIndex(first->child(0)->index());
    }

    const QString doctype = list()->text(QStringLiteral("doctype"));
    // A refusal leaves the viewer inactive and opens nothing.
    if (doctype == ConfidentialType && !host_.askDocumentPassword(DocumentSide::IPD)) {
        IPDView->setActive(false);
        loading = false;
        return;
    }
    host_.loadIpdDocument(doctype);
    loading = false;
}

void IPDScanSheet::IPDGridDBTableView2FocusedRecordChanged() {
    // Acts only while this sheet is the active page and no loader runs, so focus changes made by
    // Load_IPDScan open nothing here.
    if (host_.activePageIndex() != PageIndex || host_.loadingDocuments())
        return;
    const QModelIndex current = IPDGrid->currentIndex();
    if (!current.isValid()) {
        // No focused record while the list has rows: focus the first document, whose focus
        // change opens it.
        QStandardItem* first = model_->item(0);
        if (first && first->rowCount() > 0 && list()->recordCount() > 0) {
            IPDGrid->expand(first->index());
            IPDGrid->setCurrentIndex(first->child(0)->index());
        }
        return;
    }
    const int row = focusedListRow();
    if (row < 0)
        return; // an admission's group row: no document to open
    // doctype is read raw first: a NULL doctype skips the question, then requiredText throws
    // ConvertError on it and nothing opens.
    const QVariant doctype = list()->valueAt(row, QStringLiteral("doctype"));
    if (!doctype.isNull() && SqlQuery::asText(doctype) == ConfidentialType &&
        !host_.askDocumentPassword(DocumentSide::IPD)) {
        IPDView->setActive(false);
        return;
    }
    if (list()->recordCount() > 0)
        host_.loadIpdDocument(requiredText(list(), row, QStringLiteral("doctype")));
}

QColor IPDScanSheet::rowColour(int listRow) const {
    // A row outside the pins last read draws black.
    return pins_.pinned(listRow) ? Green : Black;
}

void IPDScanSheet::PopupIpdPinClick() {
    pinCurrent(true);
}

void IPDScanSheet::PopupIpdUnPinClick() {
    pinCurrent(false);
}

void IPDScanSheet::pinCurrent(bool pin) {
    // Acts on the list's current row, which onCurrentChanged keeps on the focused document; an
    // empty list does nothing. After the write through the data module the pins are read again, so
    // the tree recolours.
    if (list()->recordCount() == 0)
        return;
    const QString an = list()->text(QStringLiteral("an"));
    const QString hn = list()->text(QStringLiteral("hn"));
    const QString doctype = list()->text(QStringLiteral("doctype"));
    if (pin)
        host_.dataModule()->PinIPD(an, hn, doctype);
    else
        host_.dataModule()->UnPinIPD(an, hn, doctype);
    loadPins();
}

} // namespace kelvo
