/*
 * Builds and drives the drug comparison sheet: a visit list on the right and two drug-line grids,
 * left-hand and middle, each bound to a query of the data module. Load_DrugData and a click on the
 * visit list reopen those queries with a visit's vn and set the two header labels. Whether the
 * patient has a mark (CheckPinDrugHN) decides which side follows the chosen visit. StrPinVN,
 * shared with the visit list's model by pointer, holds the marked vn so the list draws that date
 * without a query. flgLoadDrug is set across a load, so a click on the list during it is ignored.
 */
#include "viewer/drugsheet.h"
#include "platform/dialogs.h"
#include "platform/displaytext.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "viewer/sheetformat.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// Text of a header label whose side has no visit to show.
const QString kNone = QStringLiteral("-");

// The visit list's model: the marked visit's date is drawn dark green, in the marked-date font.
class VisitListModel : public QueryTableModel {
public:
    // pinnedVn points at the sheet's StrPinVN, so a new or removed mark shows at the grid's next
    // repaint without rebuilding the model; the string must outlive the model.
    VisitListModel(SqlQuery* query, const QString* pinnedVn, QObject* parent)
        : QueryTableModel(query, parent), pinnedVn_(pinnedVn) {}

    void setMarkedFont(const QFont& font) { markedFont_ = font; }

    // Only the datelist column is coloured here: the marked visit's date gets dark green and the
    // marked font, every other date black; all other roles and columns come from the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if ((role == Qt::FontRole || role == Qt::ForegroundRole) && isPinnedDate(index)) {
            if (role == Qt::ForegroundRole)
                return QColor(0x00, 0x64, 0x00);
            return markedFont_;
        }
        if (role == Qt::ForegroundRole && index.column() == columnOf(QStringLiteral("datelist")))
            return QColor(Qt::black);
        return QueryTableModel::data(index, role);
    }

private:
    // A row counts as marked when its vn, upper-cased, equals StrPinVN as stored; StrPinVN itself
    // is not upper-cased here.
    bool isPinnedDate(const QModelIndex& index) const {
        if (!index.isValid() || !query() || index.column() != columnOf(QStringLiteral("datelist")))
            return false;
        const QString vn = query()->textAt(index.row(), QStringLiteral("vn")).toUpper();
        return vn == *pinnedVn_;
    }
    const QString* pinnedVn_;
    QFont markedFont_;
};

// One column list, built on first use and shared by both drug-line grids, so both sides show the
// same eight columns in the same widths.
const QVector<GridColumn>& drugLineColumns() {
    static const QVector<GridColumn> columns{
        {"name", QStringLiteral("ชื่อรายการ"), 220},  {"qty", QStringLiteral("จำนวน"), 50},
        {"units", QStringLiteral("หน่วยนับ"), 70},    {"name1", QStringLiteral("วิธีใช้ยา 1"), 140},
        {"name2", QStringLiteral("วิธีใช้ยา 2"), 120}, {"name3", QStringLiteral("วิธีใช้ยา 3"), 100},
        {"unitprice", QStringLiteral("ราคา"), 60},  {"sum_price", QStringLiteral("รวม"), 60}};
    return columns;
}

// A coloured bar with a bold header label over a group box "รายการยา" holding a grid.
QWidget* drugSide(QWidget* parent, const QColor& bar, const QColor& text, QLabel*& label, DataGrid* grid) {
    auto* side = new QWidget(parent);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* header = new QWidget(side);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, bar);
    header->setPalette(pal);
    // The bar keeps 30 pixels whatever its label's font, and both sides are built here, so their
    // grids start at the same height.
    header->setFixedHeight(30);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    // label is an out-parameter: the caller's header pointer is set here, before the caller names
    // it, and it starts as "-".
    label = new QLabel(kNone, header);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    QPalette labelPal = label->palette();
    labelPal.setColor(QPalette::WindowText, text);
    label->setPalette(labelPal);
    headerLayout->addWidget(label);
    layout->addWidget(header);
    auto* box = new QGroupBox(QStringLiteral("รายการยา"), side);
    auto* boxLayout = new QVBoxLayout(box);
    // The grid, created by the caller with the sheet as parent, moves into the box; the box takes
    // the side's spare height.
    grid->setParent(box);
    boxLayout->addWidget(grid);
    layout->addWidget(box, 1);
    return side;
}

} // namespace

DrugSheet::DrugSheet(const SheetContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("TabDrugContent"));
    TDataModule1* dm = ctx_.dm;

    chronicOnlyBox = new QCheckBox(QStringLiteral("ดูเฉพาะ Visit โรคเรื้อรัง"), this);
    chronicOnlyBox->setObjectName(QStringLiteral("cxCheckBox1"));
    QFont bold = chronicOnlyBox->font();
    bold.setBold(true);
    chronicOnlyBox->setFont(bold);
    chronicOnlyBox->setStyleSheet(QStringLiteral("QCheckBox { color: red; }"));
    // The switch's state lives in the data module with the query texts it chose, so a new record
    // window shows the list those texts give.
    chronicOnlyBox->setChecked(dm->drugChronicOnly());

    // The left-hand grid shows QryRightDrugGrid and the middle one QryLeftDrugGrid; the load
    // methods reopen each with the vn of the visit its side stands for.
    leftLinesGrid = new DataGrid(dm->QryRightDrugGrid, drugLineColumns(), this);
    leftLinesGrid->setObjectName(QStringLiteral("cxGrid1"));
    GridPrior = new DataGrid(dm->QryLeftDrugGrid, drugLineColumns(), this);
    GridPrior->setObjectName(QStringLiteral("GridPrior"));

    auto* visitModel = new VisitListModel(dm->QryRightDrug, &StrPinVN, this);
    // Only the visit date and time show; hn, vn, vstdate and clinic stay in the model as
    // zero-width hidden columns.
    GridRightDrug = new DataGrid(dm->QryRightDrug,
                                 {{"hn", "hn", 0, false},
                                  {"vn", "vn", 0, false},
                                  {"datelist", QStringLiteral("วันที่รับบริการ"), 110},
                                  {"vstdate", "vstdate", 0, false},
                                  {"vsttime", QStringLiteral("เวลา"), 70},
                                  {"clinic", "clinic", 0, false}},
                                 this, visitModel);
    GridRightDrug->setObjectName(QStringLiteral("GridRightDrug"));
    // The marked date is as tall as the cell's text line: 16 pixels from ascent to descent.
    visitModel->setMarkedFont(markedDateFont(GridRightDrug->font(), 16));
    GridRightDrug->setRowIndicator(true);
    fitTimeColumns(GridRightDrug, {"vsttime"});
    GridRightDrug->setMinimumWidth(220);

    PopupDrug = new QMenu(this);
    PopupDrug->setObjectName(QStringLiteral("PopupDrug"));
    markItem = PopupDrug->addAction(QStringLiteral("ปักหมุด"));
    markItem->setObjectName(QStringLiteral("MenuItem1"));
    unmarkItem = PopupDrug->addAction(QStringLiteral("ยกเลิก"));
    unmarkItem->setObjectName(QStringLiteral("MenuItem2"));

    auto* left = drugSide(this, QColor(0x00, 0x80, 0x00), Qt::white, leftHeader, leftLinesGrid);
    leftHeader->setObjectName(QStringLiteral("Label52"));
    auto* middle = drugSide(this, QColor(0xFF, 0xDE, 0xAD), Qt::black, middleHeader, GridPrior);
    middleHeader->setObjectName(QStringLiteral("Label57"));

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(chronicOnlyBox);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(middle);
    split->addWidget(GridRightDrug);
    // The two drug-line sides take three parts of the width each, the visit list one part, above
    // its 220-pixel minimum.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(chronicOnlyBox, &QCheckBox::toggled, this,
            guardedSlot([this](bool) { cxCheckBox1PropertiesEditValueChanged(); }));
    // Only a click loads a visit; moving through the list with the keys does not.
    connect(GridRightDrug, &QAbstractItemView::clicked, this,
            guardedSlot([this](const QModelIndex& index) { cxGridDBTableView8CellClick(index.row()); }));
    GridRightDrug->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click first moves the list to the row under the cursor, so the menu's items act on
    // that visit; off the rows the list keeps its current row. On an empty list PopupDrugPopup
    // changes nothing, so the items keep whatever visibility they last had.
    connect(GridRightDrug, &QWidget::customContextMenuRequested, this, guardedSlot([this](const QPoint& pos) {
                const QModelIndex index = GridRightDrug->indexAt(pos);
                if (index.isValid())
                    ctx_.dm->QryRightDrug->setRecNo(index.row());
                PopupDrugPopup();
                if (markItem->isVisible() || unmarkItem->isVisible())
                    PopupDrug->popup(GridRightDrug->viewport()->mapToGlobal(pos));
            }));
    connect(markItem, &QAction::triggered, this, guardedSlot([this](bool) { MenuItem1Click(); }));
    connect(unmarkItem, &QAction::triggered, this, guardedSlot([this](bool) { N1Click(); }));
}

// Starts at the full height and shrinks one pixel at a time: if a bold 16-pixel font measured,
// say, 19 from ascent to descent, 15, 14 and so on are tried until one measures at most 16, or the
// size reaches 1.
QFont DrugSheet::markedDateFont(QFont font, int height) {
    font.setBold(true);
    int size = height;
    font.setPixelSize(size);
    while (size > 1) {
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= height)
            break;
        font.setPixelSize(--size);
    }
    return font;
}

// ---------------------------------------------------------------- loading

QString DrugSheet::visitHeader(SqlQuery* query) const {
    return QStringLiteral("วันที่ ") + query->text(QStringLiteral("datelist")) + QStringLiteral("  เวลา ") +
           displayText(query->value(QStringLiteral("vsttime"))) + QStringLiteral(" น.");
}

void DrugSheet::openLines(SqlQuery* lines, const QString& vn) {
    // Closing before setting the parameter makes the open run the statement again, so the grid
    // shows this vn's lines even when the query was already open.
    lines->close();
    lines->setParam(QStringLiteral("vn"), vn);
    lines->open();
}

void DrugSheet::openVisit(SqlQuery* visit, const QString& hn, const QString& vn) {
    visit->close();
    visit->setParam(QStringLiteral("hn"), hn);
    visit->setParam(QStringLiteral("vn"), vn);
    visit->open();
}

// The middle side without a mark: the visit before vn, or "-" and empty when there is none.
void DrugSheet::showVisitBefore(const QString& hn, const QString& vn) {
    TDataModule1* dm = ctx_.dm;
    // QryLeftDrug takes both hn and vn; its current row after opening, if any, is the middle
    // visit, and that row's own vn opens the middle lines.
    openVisit(dm->QryLeftDrug, hn, vn);
    if (!dm->QryLeftDrug->isEmpty()) {
        openLines(dm->QryLeftDrugGrid, dm->QryLeftDrug->text(QStringLiteral("vn")));
        middleHeader->setText(visitHeader(dm->QryLeftDrug));
    } else {
        // Closing the middle lines empties the middle grid instead of leaving the lines of an
        // earlier visit there.
        dm->QryLeftDrugGrid->close();
        middleHeader->setText(kNone);
    }
}

void DrugSheet::Load_DrugData() {
    TDataModule1* dm = ctx_.dm;
    const QString hn = ctx_.hnText();
    // flgLoadDrug stays set until each return below, so clicks on the visit list raised while its
    // query reloads are ignored.
    flgLoadDrug = true;
    // With no HN or no visits, all four queries close and both headers read "-"; StrPinVN keeps
    // its earlier value.
    if (hn.isEmpty() || !ctx_.hasVisits()) {
        dm->QryLeftDrug->close();
        dm->QryRightDrug->close();
        dm->QryRightDrugGrid->close();
        dm->QryLeftDrugGrid->close();
        middleHeader->setText(kNone);
        leftHeader->setText(kNone);
        flgLoadDrug = false;
        return;
    }
    // The mark is read before the list opens, so the repaint after the open already draws the
    // marked date.
    StrPinVN = ctx_.dm->GetPinDrugVn(hn);

    SqlQuery* list = dm->QryRightDrug;
    list->close();
    list->setParam(QStringLiteral("hn"), hn);
    list->open();
    GridRightDrug->viewport()->update();
    if (list->isEmpty()) {
        middleHeader->setText(kNone);
        leftHeader->setText(kNone);
        dm->QryRightDrugGrid->close();
        dm->QryLeftDrugGrid->close();
        flgLoadDrug = false;
        return;
    }
    // The list has just been opened and stands on its first row, taken as the newest visit; it
    // first fills the left-hand side.
    const QString newest = list->text(QStringLiteral("vn"));
    leftHeader->setText(visitHeader(list));
    openLines(dm->QryRightDrugGrid, newest);

    // With a mark the newest visit goes to the middle, and the marked visit then replaces it on
    // the left-hand side.
    if (ctx_.dm->CheckPinDrugHN(hn)) {
        middleHeader->setText(visitHeader(list));
        openLines(dm->QryLeftDrugGrid, newest);
        // QryPDFExecute is shared: setSql replaces whatever statement it held, and the vn of its
        // current row after opening is taken as the marked visit.
        SqlQuery* marks = dm->QryPDFExecute;
        marks->setSql(QStringLiteral("select * from  tb_drug_mark where        hn = :hn"));
        marks->setParam(QStringLiteral("hn"), hn);
        marks->open();
        const QString marked = marks->text(QStringLiteral("vn"));
        openLines(dm->QryRightDrugGrid, marked);
        // QryLeftDrug2 is opened only to give the marked visit's date and time for the left-hand
        // header.
        openVisit(dm->QryLeftDrug2, hn, marked);
        leftHeader->setText(visitHeader(dm->QryLeftDrug2));
    } else {
        // Without a mark the middle shows the visit before the newest; setFlgLoad runs only when
        // the context was given one.
        showVisitBefore(hn, newest);
        if (ctx_.setFlgLoad)
            ctx_.setFlgLoad();
        leftHeader->setText(visitHeader(list));
    }
    flgLoadDrug = false;
}

// The flag covers only the storing of the switch; it is cleared before Load_DrugData, which sets
// it again for its own work.
void DrugSheet::cxCheckBox1PropertiesEditValueChanged() {
    flgLoadDrug = true;
    ctx_.dm->setDrugChronicOnly(chronicOnlyBox->isChecked());
    flgLoadDrug = false;
    Load_DrugData();
}

// Ignored while a load runs. A negative row leaves the list where it stands and shows its current
// visit.
void DrugSheet::cxGridDBTableView8CellClick(int row) {
    if (flgLoadDrug)
        return;
    TDataModule1* dm = ctx_.dm;
    SqlQuery* list = dm->QryRightDrug;
    if (row >= 0)
        list->setRecNo(row);
    const QString hn = ctx_.hnText();
    try {
        const QString clicked = list->text(QStringLiteral("vn"));
        // With a mark the left-hand side stays on the marked visit and only the middle follows the
        // click; without one the clicked visit takes the left-hand side and the visit before it
        // the middle.
        if (ctx_.dm->CheckPinDrugHN(hn)) {
            openLines(dm->QryLeftDrugGrid, clicked);
            middleHeader->setText(visitHeader(list));
        } else {
            openLines(dm->QryRightDrugGrid, clicked);
            showVisitBefore(hn, clicked);
            if (ctx_.setFlgLoad)
                ctx_.setFlgLoad();
            leftHeader->setText(visitHeader(list));
        }
    } catch (const std::exception& e) {
        reportInArea(e, QStringLiteral(" Drug : "));
    } catch (...) {
        dialogs::showMessage(QStringLiteral("Exception Drug : Unknown error"));
    }
}

void DrugSheet::PopupDrugPopup() {
    SqlQuery* list = ctx_.dm->QryRightDrug;
    if (list->isEmpty())
        return;
    // With a mark only "ยกเลิก" can show, and only on the marked visit's row; without one only
    // "ปักหมุด" shows.
    if (ctx_.dm->CheckPinDrugHN(ctx_.hnText())) {
        markItem->setVisible(false);
        unmarkItem->setVisible(ctx_.dm->CheckPinDrug(list->text(QStringLiteral("vn"))));
    } else {
        markItem->setVisible(true);
        unmarkItem->setVisible(false);
    }
}

// Sets StrPinVN to the current row's vn without reading the mark back, then reopens that visit's
// lines on the left-hand side; the middle keeps what it showed. The reopen and the repaint also
// run on an empty list.
void DrugSheet::MenuItem1Click() {
    SqlQuery* list = ctx_.dm->QryRightDrug;
    if (!list->isEmpty()) {
        const QString vn = list->text(QStringLiteral("vn"));
        ctx_.dm->MarkDrug(vn, list->text(QStringLiteral("hn")));
        GridPrior->viewport()->update();
        StrPinVN = vn;
    }
    openLines(ctx_.dm->QryRightDrugGrid, list->text(QStringLiteral("vn")));
    GridRightDrug->viewport()->update();
}

// Removes the mark of the current row's hn and clears StrPinVN so no date draws marked; the middle
// grid empties, while the middle header keeps its text until the next load or click.
void DrugSheet::N1Click() {
    SqlQuery* list = ctx_.dm->QryRightDrug;
    if (!list->isEmpty()) {
        ctx_.dm->UnMarkDrug(list->text(QStringLiteral("hn")));
        StrPinVN.clear();
        GridRightDrug->viewport()->update();
    }
    ctx_.dm->QryLeftDrugGrid->close();
}

} // namespace kelvo
