/*
 * Builds the OPD scan sheet and runs its load, its two filters and its pins against the data
 * module's QryScanList, reaching the window only through DocumentSheetHost. Load_OPDScan binds the
 * HN into QryDoctype, QryDocLicense, QryScanList and QryDoctypeList in turn, refills both combos
 * and opens the list's current document through the host. The two combo handlers re-filter that
 * same list and open its head through openHeadOfList; each one resets the other combo, and the
 * host's two filter-at-work flags, held by OwnFlag, make the other handler return at once. Row
 * colours come from pins read once per list reset or pin change.
 */
#include "viewer/opdscansheet.h"

#include "platform/guard.h"
#include "platform/widgets/datagrid.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelvo {

// Compared with doctorValue() and looked up with findData, so it selects a doctor row only when
// QryDocLicense returns exactly this text.
const QString OPDScanSheet::AllText = QStringLiteral("ทั้งหมด");

namespace {

const QColor Green(0x00, 0x80, 0x00);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Black(0x00, 0x00, 0x00);

// Clears a filter's own flag when the filter ends, also when it ends in a failure, so that one
// failed filter does not keep the other filter out for the rest of the session. FlgonLoad is
// not touched here: a failure leaves it set until the next loader or filter ends.
class OwnFlag {
public:
    // Raises the flag on entry and lowers it on every way out of the handler, early returns and
    // stack unwinding alike, since the object lives on the handler's stack.
    explicit OwnFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~OwnFlag() { flag_ = false; }
    OwnFlag(const OwnFlag&) = delete;
    OwnFlag& operator=(const OwnFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

OPDScanSheet::OPDScanSheet(DocumentSheetHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabOPDScanPDF"));
    TDataModule1* dm = host_.dataModule();

    OPDView = makeSheetViewer(QStringLiteral("OPDView"), host_.shownDocument(), this);
    PageBar* bar = makeSheetPageBar(
        QStringLiteral("OPDPDF"), OPDView, [this] { host_.showPreview(); }, this);
    currentPageEdit = bar->currentPageBox();
    currentPageEdit->setObjectName(QStringLiteral("cxTextEdit1"));
    pageCountEdit = bar->pageCountBox();
    pageCountEdit->setObjectName(QStringLiteral("cxTextEdit2"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("OPDScanListPanel"));
    panel->setFixedWidth(266);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(new QLabel(QStringLiteral("กรองตามประเภทเอกสาร"), panel));
    CboPDFDoctype = new QComboBox(panel);
    CboPDFDoctype->setObjectName(QStringLiteral("CboPDFDoctype"));
    panelLayout->addWidget(CboPDFDoctype);
    panelLayout->addWidget(new QLabel(QStringLiteral("กรองตาม เลข ว."), panel));
    CboDoctor = new QComboBox(panel);
    CboDoctor->setObjectName(QStringLiteral("CboDoctor"));
    panelLayout->addWidget(CboDoctor);

    // The shared nine positions, and the type code as a tenth.
    QVector<GridColumn> columns = documentListColumns(QStringLiteral("vstdate"));
    // A tenth column for the raw type code, 60 wide, after the nine shared positions;
    // Position::Doctype names it.
    columns.push_back({QStringLiteral("doctype"), QStringLiteral("doctype"), 60, false});
    OPDPDFGrid = new DataGrid(dm->QryScanList, columns, panel);
    OPDPDFGrid->setObjectName(QStringLiteral("OPDPDFGrid"));
    OPDPDFGrid->setRowIndicator(true);
    panelLayout->addWidget(OPDPDFGrid, 1);

    PopupOPD = new QMenu(this);
    PopupOPD->setObjectName(QStringLiteral("PopupOPD"));
    PopupOpdPin = PopupOPD->addAction(QStringLiteral("ทำเครื่องหมาย"));
    PopupOpdPin->setObjectName(QStringLiteral("PopupOpdPin"));
    PopupOpdUnPin = PopupOPD->addAction(QStringLiteral("ยกเลิกการทำเครื่องหมาย"));
    PopupOpdUnPin->setObjectName(QStringLiteral("PopupOpdUnPin"));
    OPDPDFGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OPDPDFGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupOPD->popup(OPDPDFGrid->viewport()->mapToGlobal(pos)); });

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(OPDView, 1);
    body->addWidget(panel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addLayout(body, 1);

    OPDPDFGrid->setItemDelegate(
        new RowColourDelegate([this](int row) { return rowColour(row); }, -1, OPDPDFGrid));

    // Every reset of the list hands the new row count and loadPins to pins_, which decides when
    // the read runs.
    connect(list(), &SqlQuery::reset, this,
            [this] { pins_.due(this, list()->recordCount(), [this] { loadPins(); }); });
    connect(OPDPDFGrid, &DataGrid::focusedRowChanged, this,
            guardedSlot([this](int) { cxGridDBTableView10FocusedRecordChanged(); }));
    connect(CboPDFDoctype, &QComboBox::currentIndexChanged, this,
            guardedSlot([this](int) { cxLookupComboBox2PropertiesChange(); }));
    connect(CboDoctor, &QComboBox::currentIndexChanged, this,
            guardedSlot([this](int) { CboDoctorPropertiesChange(); }));
    connect(PopupOpdPin, &QAction::triggered, this, guardedSlot([this](bool) { PopupOpdPinClick(); }));
    connect(PopupOpdUnPin, &QAction::triggered, this, guardedSlot([this](bool) { PopupOpdUnPinClick(); }));
}

SqlQuery* OPDScanSheet::list() const {
    return host_.dataModule()->QryScanList;
}

// The loading flag goes up first so that the grid focus changes caused by each open and filter
// below open no document; every return path lowers it again.
void OPDScanSheet::Load_OPDScan() {
    TDataModule1* dm = host_.dataModule();
    bool& loading = host_.loadingDocuments();
    loading = true;
    // With no visits in QryOPD the list and the viewer are left as they were, not even reset.
    if (dm->QryOPD->recordCount() == 0) {
        // No visits: the sheet keeps what it showed.
        loading = false;
        return;
    }
    OPDView->reset();
    const QString hn = host_.hnText();
    if (hn.isEmpty()) {
        list()->close();
        loading = false;
        return;
    }

    // QryDoctype must be open with this HN before fillTypeCombo reads it; the same holds for
    // QryDocLicense and fillDoctorCombo below.
    dm->QryDoctype->setParam(QStringLiteral("hn"), hn);
    dm->QryDoctype->open();
    fillTypeCombo();
    {
        // Clearing the type combo here is part of the load, not a user's choice: its change
        // handler must not run (it would clear FlgonLoad in the middle of the load).
        const QSignalBlocker block(CboPDFDoctype);
        CboPDFDoctype->setCurrentIndex(-1);
    }
    setListFilter(QString());
    refreshView();

    dm->QryDocLicense->setParam(QStringLiteral("hn"), hn);
    dm->QryDocLicense->open();
    fillDoctorCombo();

    list()->setParam(QStringLiteral("hn"), hn);
    list()->open();
    // An empty list also resets the shared document, so nothing of the previous patient stays on
    // screen.
    if (list()->isEmpty()) {
        host_.shownDocument()->reset();
        loading = false;
        OPDView->setActive(true);
        return;
    }

    // The list's current row after opening; its type code selects QryDoctypeList's rows, whose
    // count decides below whether any document is opened.
    const int row = list()->recNo();
    // A type without a group code (NULL, or no type row) stays NULL: it matches no group, so no
    // document of another type is opened in its place.
    dm->QryDoctypeList->setParam(QStringLiteral("DocType"),
                                 list()->hasField(QStringLiteral("doctype"))
                                     ? list()->valueAt(row, QStringLiteral("doctype"))
                                     : QVariant());
    dm->QryDoctypeList->setParam(QStringLiteral("hn"), hn);
    dm->QryDoctypeList->open();

    // A hidden document (ishiden "1") needs the password first; a refused question leaves the
    // viewer inactive and nothing is loaded.
    if (optionalText(list(), row, QStringLiteral("ishiden")) == QLatin1String("1") &&
        !host_.askDocumentPassword(DocumentSide::OPD)) {
        OPDView->setActive(false);
        loading = false;
        return;
    }
    if (dm->QryDoctypeList->recordCount() > 0) {
        host_.loadOpdDocument(
            OPDView, currentPageEdit, pageCountEdit, optionalText(list(), row, QStringLiteral("doctype_id")),
            optionalText(list(), row, QStringLiteral("tbl")), optionalText(list(), row, QStringLiteral("vn")),
            optionalText(list(), row, QStringLiteral("hn")));
    }
    OPDView->setActive(true);
    loading = false;
}

void OPDScanSheet::cxGridDBTableView10FocusedRecordChanged() {
    // Acts only when this sheet is the active page and no loader or filter holds the loading flag,
    // so the row moves made by Load_OPDScan and setListFilter open nothing.
    if (host_.activePageIndex() != PageIndex || host_.loadingDocuments())
        return;
    const int row = list()->recNo();
    if (row < 0)
        return;
    if (optionalText(list(), row, QStringLiteral("ishiden")) == QLatin1String("1") &&
        !host_.askDocumentPassword(DocumentSide::OPD)) {
        OPDView->setActive(false);
        return;
    }
    // Unlike Load_OPDScan and openHeadOfList, this path does not consult QryDoctypeList: any
    // focused row is opened.
    if (list()->recordCount() > 0) {
        const QString doctypeId = requiredText(list(), row, QStringLiteral("doctype_id"));
        const QString tbl = requiredText(list(), row, QStringLiteral("tbl"));
        const QString vn = requiredText(list(), row, QStringLiteral("vn"));
        const QString hn = requiredText(list(), row, QStringLiteral("hn"));
        host_.loadOpdDocument(OPDView, currentPageEdit, pageCountEdit, doctypeId, tbl, vn, hn);
    }
}

// Example: doctype_id "abc" gives black whatever the pins; "12" pinned gives green; "12" unpinned
// with admit "1" gives red, and with admit "0" black. Any admit text other than "0", an empty one
// included, gives red.
QColor OPDScanSheet::rowColour(int row) const {
    bool isNumber = false;
    OPDPDFGrid->displayText(row, QStringLiteral("doctype_id")).toInt(&isNumber);
    if (!isNumber)
        return Black;
    if (pins_.pinned(row))
        return Green;
    const QString admit = OPDPDFGrid->displayText(row, QStringLiteral("admit")).toUpper();
    if (admit != QLatin1String("0"))
        return Red;
    return Black;
}

// docs and rows are parallel: docs holds the keys to ask for, rows the list row each key came
// from, so the answers can be spread back by position.
void OPDScanSheet::loadPins() {
    // The keys as the list's texts hold them (upper-cased); a row without a number for its type
    // carries no pin.
    SqlQuery* q = list();
    QVector<TDataModule1::OpdPinKey> docs;
    QVector<int> rows;
    for (int r = 0; r < q->recordCount(); ++r) {
        bool isNumber = false;
        const int doctypeId = q->textAt(r, QStringLiteral("doctype_id")).toInt(&isNumber);
        if (!isNumber)
            continue;
        docs.append({q->textAt(r, QStringLiteral("vn")).toUpper(),
                     q->textAt(r, QStringLiteral("hn")).toUpper(), doctypeId});
        rows << r;
    }
    if (docs.isEmpty()) {
        pins_.clear(q->recordCount());
    } else {
        // Example: three rows where row 1's type is not a number give docs for rows 0 and 2; an
        // answer {true, false} becomes pinned {true, false, false}.
        pins_.read(q->recordCount(), [&] {
            const QVector<bool> found = host_.dataModule()->CheckPinsOPD(docs);
            QVector<bool> pinned(q->recordCount(), false);
            for (int i = 0; i < rows.size(); ++i)
                pinned[rows[i]] = found[i];
            return pinned;
        });
    }
    OPDPDFGrid->viewport()->update();
}

// The own flag is raised before the other flag is checked, so when this handler moves the doctor
// combo the doctor handler sees it and returns; an early return still lowers it through OwnFlag.
void OPDScanSheet::cxLookupComboBox2PropertiesChange() {
    bool& loading = host_.loadingDocuments();
    const OwnFlag atWork(host_.typeFilterAtWork());
    if (host_.doctorFilterAtWork())
        return; // the doctor filter changed this combo
    loading = true;
    if (!CboPDFDoctype->currentText().isEmpty()) {
        const QVariant value = typeValue();
        if (value.isNull()) {
            // A type row without an id has no name either; nothing to filter on.
        } else if (value.toInt() != -1) {
            setListFilter(QString());
            setDoctorValue(AllText);
            // The count is taken on the unfiltered list; the filtered list may then have no row,
            // which openHeadOfList accepts.
            if (list()->recordCount() > 0) {
                setListFilter(QStringLiteral("tb_opd.doctype_id = ") + QString::number(value.toInt()));
                if (!openHeadOfList()) {
                    loading = false;
                    return;
                }
                refreshView();
            }
        } else {
            setListFilter(QString());
            if (!openHeadOfList()) {
                loading = false;
                return;
            }
            refreshView();
        }
    }
    loading = false;
}

// The type handler with the roles of the two flags swapped: setTypeValue(-1) below re-enters the
// type handler, which returns because this flag is up.
void OPDScanSheet::CboDoctorPropertiesChange() {
    bool& loading = host_.loadingDocuments();
    const OwnFlag atWork(host_.doctorFilterAtWork());
    if (host_.typeFilterAtWork())
        return; // the type filter changed this combo
    loading = true;
    if (!CboDoctor->currentText().isEmpty()) {
        const QString value = doctorValue();
        // AllText only clears the filter; no document is opened and the viewer keeps what it
        // shows.
        if (value != AllText) {
            setListFilter(QString());
            setTypeValue(-1);
            QString doctor = value;
            // Every occurrence of this text, in any case, is removed before binding, so
            // tb_opd.doctor has to match what remains.
            doctor.remove(QStringLiteral("ว."), Qt::CaseInsensitive);
            // The doctor's text is bound, never pasted into the condition, so any text, quotes
            // and backslashes included, filters exactly.
            list()->setParam(QStringLiteral("filter_doctor"), doctor);
            setListFilter(QStringLiteral("tb_opd.doctor = :filter_doctor"));
            if (!openHeadOfList()) {
                loading = false;
                return;
            }
            refreshView();
        } else {
            setListFilter(QString());
            refreshView();
        }
    }
    loading = false;
}

// Opens the current row as Load_OPDScan does, using QryDoctypeList as it was last opened there;
// nothing here binds it to the new row's type.
bool OPDScanSheet::openHeadOfList() {
    const int row = list()->recNo();
    if (row < 0)
        return true; // the filter left no row: nothing to open
    if (optionalText(list(), row, QStringLiteral("ishiden")) == QLatin1String("1") &&
        !host_.askDocumentPassword(DocumentSide::OPD)) {
        OPDView->setActive(false);
        return false;
    }
    if (host_.dataModule()->QryDoctypeList->recordCount() > 0) {
        host_.loadOpdDocument(
            OPDView, currentPageEdit, pageCountEdit, optionalText(list(), row, QStringLiteral("doctype_id")),
            optionalText(list(), row, QStringLiteral("tbl")), optionalText(list(), row, QStringLiteral("vn")),
            optionalText(list(), row, QStringLiteral("hn")));
    }
    return true;
}

// Filtering stays on even with an empty condition; the move to the first row also moves the grid's
// focus, which the focus handler ignores while the loading flag is up.
void OPDScanSheet::setListFilter(const QString& condition) {
    list()->setFilterCondition(condition);
    list()->setFiltered(true);
    // A filtered list starts on its first row, which the grid then focuses.
    list()->first();
}

void OPDScanSheet::refreshView() {
    OPDView->viewport()->update();
}

void OPDScanSheet::PopupOpdPinClick() {
    pinCurrent(true);
}

void OPDScanSheet::PopupOpdUnPinClick() {
    pinCurrent(false);
}

// Works on the list's current row; with no rows nothing is written. After the write the pins of
// the whole list are read again and the grid repainted.
void OPDScanSheet::pinCurrent(bool pin) {
    if (list()->recordCount() == 0)
        return;
    const QString vn = list()->text(QStringLiteral("vn"));
    const QString hn = list()->text(QStringLiteral("hn"));
    const int doctypeId = list()->value(QStringLiteral("doctype_id")).toInt();
    if (pin)
        host_.dataModule()->PinOPD(vn, hn, doctypeId);
    else
        host_.dataModule()->UnPinOPD(vn, hn, doctypeId);
    loadPins();
}

// Example: a row added with id 7 gives QVariant(7); a row whose id was null or not a number holds
// null data and gives null, as does no selection (index -1).
QVariant OPDScanSheet::typeValue() const {
    const int i = CboPDFDoctype->currentIndex();
    if (i < 0)
        return {};
    const QVariant v = CboPDFDoctype->itemData(i);
    bool ok = false;
    const int id = v.toInt(&ok);
    return v.isNull() || !ok ? QVariant() : QVariant(id);
}

QString OPDScanSheet::doctorValue() const {
    const int i = CboDoctor->currentIndex();
    return i < 0 ? QString() : CboDoctor->itemData(i).toString();
}

// Takes the first row whose data equals the id; with no match the index becomes -1 and the text
// clears. Signals are not blocked, so the type handler runs.
void OPDScanSheet::setTypeValue(int doctypeId) {
    int found = -1;
    for (int i = 0; i < CboPDFDoctype->count(); ++i) {
        const QVariant v = CboPDFDoctype->itemData(i);
        if (!v.isNull() && v.toInt() == doctypeId) {
            found = i;
            break;
        }
    }
    CboPDFDoctype->setCurrentIndex(found);
}

void OPDScanSheet::setDoctorValue(const QString& doctor) {
    CboDoctor->setCurrentIndex(CboDoctor->findData(doctor));
}

// Signals stay blocked through the clear, the refill and the final reset to -1, so none of them
// runs the type handler.
void OPDScanSheet::fillTypeCombo() {
    const QSignalBlocker block(CboPDFDoctype);
    CboPDFDoctype->clear();
    SqlQuery* q = host_.dataModule()->QryDoctype;
    for (int r = 0; r < q->recordCount(); ++r) {
        const QVariant id = q->valueAt(r, QStringLiteral("doctype_id"));
        bool ok = false;
        const int value = id.toInt(&ok);
        CboPDFDoctype->addItem(q->textAt(r, QStringLiteral("DocTypeName")),
                               id.isNull() || !ok ? QVariant() : QVariant(value));
    }
    CboPDFDoctype->setCurrentIndex(-1);
}

void OPDScanSheet::fillDoctorCombo() {
    // The combo keeps its value across loads; a value that the new list does not hold shows no
    // text.
    const QString kept = doctorValue();
    const QSignalBlocker block(CboDoctor);
    CboDoctor->clear();
    SqlQuery* q = host_.dataModule()->QryDocLicense;
    for (int r = 0; r < q->recordCount(); ++r) {
        const QString doctor = q->textAt(r, QStringLiteral("doctor"));
        CboDoctor->addItem(doctor, doctor);
    }
    // findData gives -1 for a value the new list lacks, leaving no row chosen; signals are still
    // blocked, so no filter runs.
    CboDoctor->setCurrentIndex(kept.isEmpty() ? -1 : CboDoctor->findData(kept));
}

} // namespace kelvo
