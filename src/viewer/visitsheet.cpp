/*
 * Builds the visit record sheet and fills it from the data module's queries. The constructor
 * places a fixed-width visit list beside a scroll area. That area stacks the header, the
 * examination panel and four detail grids. buildVisitHeader and buildExamination create the bound
 * controls and record them in headerEdits_ and exam_, which headerEdit and examRows read back.
 * Clicking a visit-list cell, or moving its focused row while the main form's flgLoad is set, runs
 * Load_Visit. Load_Visit fills the three labels from QryOPD's current row, sends the seven detail
 * queries and the allergy query as one batch, and then delivers each block in the order the
 * queries were queued.
 */
#include "viewer/visitsheet.h"
#include "data/datamodule.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/querybatch.h"
#include "platform/widgets/boundwidgets.h"
#include "platform/widgets/datagrid.h"
#include "viewer/mainform.h"
#include "viewer/sheetformat.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QTime>
#include <QVBoxLayout>

namespace kelvo {
namespace {

// Bold caption label, used for every caption of the visit header, the examination rows and the HPI
// memo.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A label that the loader sets, drawn like the read-only edits beside it.
QLabel* loaderLabel(const char* name, const char* designText, QWidget* parent) {
    // The design text stays visible until Load_Visit sets the label. Plain-text format keeps field
    // values that look like markup from being rendered as rich text.
    auto* l = new QLabel(QString::fromLatin1(designText), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFrameShape(QFrame::StyledPanel);
    l->setStyleSheet(QStringLiteral("QLabel { background: #ffffff; padding: 1px 3px; color: #0b3a6e; }"));
    return l;
}

// The time of day in the workstation's long time format.
QString timeText(const QVariant& value, const QLocale& locale) {
    // A null value, such as a visit without a time, gives an empty label.
    if (value.isNull())
        return {};
    // Accepts either a QTime or text in "HH:mm:ss". For example, "08:05:30" parses. "8:05" does
    // not match the format, so the raw value is shown through SqlQuery::asText instead.
    const QTime t = value.typeId() == QMetaType::QTime
                        ? value.toTime()
                        : QTime::fromString(value.toString(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        return SqlQuery::asText(value);
    return longTimeText(t, locale);
}

// The detail grids are created without a parent, and setParent here hands them to the group box.
// The minimum height keeps a grid with few rows from collapsing inside the scroll area.
QGroupBox* gridBox(const QString& title, DataGrid* grid, int height, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    grid->setParent(box);
    grid->setMinimumHeight(height);
    l->addWidget(grid);
    return box;
}

} // namespace

// form_ is kept so Load_Visit can reach the main form's drug-allergy line and the handlers can
// read its flgLoad flag.
VisitSheet::VisitSheet(TMainForm* form) : QWidget(form), form_(form) {
    setObjectName(QStringLiteral("VisitSheet"));
    TDataModule1* dm = DataModule1;

    GridVisit = new DataGrid(dm->QryOPD,
                             {{"an", QStringLiteral("an"), 60, false},
                              {"datelist", QStringLiteral("วันที่รับบริการ"), 105},
                              {"vsttime", QStringLiteral("เวลา"), 70},
                              {"spcltyname", QStringLiteral("แผนก"), 120},
                              {"vn", QStringLiteral("vn"), 100, false},
                              {"hn", QStringLiteral("hn"), 80, false},
                              {"pdx", QStringLiteral("pdx"), 60, false}},
                             this);
    GridVisit->setObjectName(QStringLiteral("GridVisit"));
    GridVisit->setRowIndicator(true);
    // The visit list gets a fixed width of 330 plus the value fitTimeColumns returns for the
    // vsttime column. The scroll area, added with stretch 1, therefore takes all remaining width.
    GridVisit->setFixedWidth(330 + fitTimeColumns(GridVisit, {"vsttime"}));
    // Each cell's text colour is asked per row, so every cell of a visit row gets the same colour
    // whatever its column.
    GridVisit->setTextColour([this](int row, int) { return cxGridDBTableView11CustomDrawCell(row); });
    // A click always reloads the shown visit, even when the clicked row is already current. A
    // focused-row change reloads only while flgLoad is set (see
    // cxGridDBTableView11FocusedRecordChanged).
    connect(GridVisit, &DataGrid::cellClicked, this,
            guardedSlot([this](int, int) { cxGridDBTableView11CellClick(); }));
    connect(GridVisit, &DataGrid::focusedRowChanged, this,
            guardedSlot([this](int) { cxGridDBTableView11FocusedRecordChanged(); }));

    GridOper = new DataGrid(dm->QryOper, {{"er_oper_code", QStringLiteral("รหัส"), 60},
                                          {"opername", QStringLiteral("หัตถการ"), 240},
                                          {"begin_time", QStringLiteral("เริ่มต้น"), 75},
                                          {"end_time", QStringLiteral("สิ้นสุด"), 75},
                                          {"icd9cm", QStringLiteral("icd9cm"), 70},
                                          {"oper_cost", QStringLiteral("ค่าบริการ"), 80},
                                          {"staff", QStringLiteral("แพทย์"), 180}});
    GridOper->setObjectName(QStringLiteral("GridOper"));
    // The return value is not needed here: unlike the visit list, this grid has no fixed width to
    // adjust.
    fitTimeColumns(GridOper, {"begin_time", "end_time"});
    GridDiag = new DataGrid(dm->QryDiagText, {{"icd10", QStringLiteral("รหัส ICD10"), 85},
                                              {"icd10_name", QStringLiteral("ชื่อ"), 330},
                                              {"diagtype", QStringLiteral("ประเภท"), 60},
                                              {"diagtype_name", QStringLiteral("ชื่อประเภท"), 150},
                                              {"name", QStringLiteral("ผู้วินิจฉัย"), 180}});
    GridDiag->setObjectName(QStringLiteral("GridDiag"));
    // Right alignment is applied only to the numeric drug columns: quantity, unit price and line
    // total.
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    GridDrug = new DataGrid(dm->QryDrug, {{"name", QStringLiteral("ชื่อรายการ"), 240},
                                          {"name1", QStringLiteral("วิธีใช้ยา 1"), 170},
                                          {"name2", QStringLiteral("วิธีใช้ยา 2"), 210},
                                          {"name3", QStringLiteral("วิธีใช้ยา 3"), 110},
                                          {"qty", QStringLiteral("จำนวน"), 55, true, right},
                                          {"units", QStringLiteral("หน่วยนับ"), 65},
                                          {"unitprice", QStringLiteral("ราคา"), 65, true, right},
                                          {"sum_price", QStringLiteral("รวม"), 70, true, right}});
    GridDrug->setObjectName(QStringLiteral("GridDrug"));
    GridLab = new DataGrid(dm->QryTest, {{"lab_items_name_ref", QStringLiteral("ใบสั่ง Lab"), 170},
                                         {"lab_items_name", QStringLiteral("ชื่อรายการ"), 220},
                                         {"lab_order_result", QStringLiteral("ผล"), 110},
                                         {"lab_items_unit", QStringLiteral("หน่วย"), 110},
                                         {"lab_items_normal_value", QStringLiteral("ค่าปกติ"), 150}});
    GridLab->setObjectName(QStringLiteral("GridLab"));

    // Widget-resizable makes the content follow the viewport's width, so only vertical scrolling
    // appears when the stacked sections are taller than the sheet.
    AdvScrollBox1 = new QScrollArea(this);
    AdvScrollBox1->setObjectName(QStringLiteral("AdvScrollBox1"));
    AdvScrollBox1->setWidgetResizable(true);
    AdvScrollBox1->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(4, 0, 4, 4);
    stack->setSpacing(6);
    // The two builders must run before the grids are stacked, because they create the header and
    // examination controls and fill headerEdits_ and exam_.
    stack->addWidget(buildVisitHeader());
    stack->addWidget(buildExamination());
    stack->addWidget(gridBox(QStringLiteral("หัตถการ"), GridOper, 110, content));
    stack->addWidget(gridBox(QStringLiteral("Diagnosis"), GridDiag, 130, content));
    stack->addWidget(gridBox(QStringLiteral("รายการยา"), GridDrug, 190, content));
    stack->addWidget(gridBox(QStringLiteral("รายการ Lab"), GridLab, 220, content));
    // The trailing stretch keeps the sections packed at the top when the content is shorter than
    // the viewport.
    stack->addStretch(1);
    AdvScrollBox1->setWidget(content);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(GridVisit);
    h->addWidget(AdvScrollBox1, 1);
}

QGroupBox* VisitSheet::buildVisitHeader() {
    TDataModule1* dm = DataModule1;
    auto* box = new QGroupBox;
    box->setObjectName(QStringLiteral("GroupVisit"));
    auto* g = new QGridLayout(box);
    g->setContentsMargins(6, 6, 6, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    // Each header edit is named "Edit_<field>", bound to one field of the given query, and
    // remembered in headerEdits_ so headerEdit can find it by field name later.
    auto edit = [&](SqlQuery* q, const char* field) {
        auto* e = new DBEdit(box);
        e->setObjectName(QStringLiteral("Edit_%1").arg(QString::fromLatin1(field)));
        e->setDataBinding(q, QString::fromLatin1(field));
        headerEdits_ << e;
        return e;
    };
    // Pair p puts its caption in column 2p and its value in column 2p+1, spanning pairs*2-1
    // columns. For example, put(0, 3, ..., 2) places the caption in column 6 and the value across
    // columns 7 to 9. put(5, 0, ..., 5) spans the value across columns 1 to 9.
    auto put = [&](int row, int pair, const QString& text, QWidget* value, int pairs = 1) {
        g->addWidget(caption(text, box), row, pair * 2);
        g->addWidget(value, row, pair * 2 + 1, 1, pairs * 2 - 1);
    };
    SqlQuery* opd = dm->QryOPD;
    SqlQuery* scr = dm->QryOPDScreen;

    // These three labels are not bound to a field. Only Load_Visit sets them, so they lag behind
    // the visit list's current row until it runs.
    lblvisitdate = loaderLabel("lblvisitdate", "lblvisitdate", box);
    lblTime = loaderLabel("lblTime", "00:00:00", box);
    LblPDx = loaderLabel("LblPDx", "PDX", box);
    TxtNextAppointment = new QLineEdit(box);
    TxtNextAppointment->setObjectName(QStringLiteral("TxtNextAppointment"));
    TxtNextAppointment->setReadOnly(true);
    MemoHPI = new DBMemo(box);
    MemoHPI->setObjectName(QStringLiteral("MemoHPI"));
    MemoHPI->setDataBinding(scr, QStringLiteral("hpi"));
    MemoHPI->setFixedHeight(64);

    // Five pairs to a row, read left to right and top to bottom in the order of the record.
    put(0, 0, QStringLiteral("วันที่มา "), lblvisitdate);
    put(0, 1, QStringLiteral("เวลา "), lblTime);
    put(0, 2, QStringLiteral("เวร"), edit(opd, "visit_type_name"));
    put(0, 3, QStringLiteral("ผู้ส่งตรวจ"), edit(opd, "staff"), 2);
    put(1, 0, QStringLiteral("แพทย์ผู้ตรวจ "), edit(opd, "doctor"), 2);
    put(1, 2, QStringLiteral("ผู้ซักประวัติ "), edit(opd, "screen_doctor"));
    put(1, 3, QStringLiteral("รคส."), edit(opd, "commmand_doctor"), 2);
    put(2, 0, QStringLiteral("การวินิจฉัยหลัก "), LblPDx, 2);
    put(2, 2, QStringLiteral("PROV.Dx"), edit(opd, "diag_text"), 3);
    put(3, 0, QStringLiteral("น้ำหนัก"), edit(scr, "bw"));
    put(3, 1, QStringLiteral("อุณหภูมิ"), edit(scr, "temperature"));
    put(3, 2, QStringLiteral("ชีพจร"), edit(scr, "pulse"));
    put(3, 3, QStringLiteral("อัตราหายใจ"), edit(scr, "rr"));
    put(3, 4, QStringLiteral("นัดถัดไป"), TxtNextAppointment);
    put(4, 0, QStringLiteral("ความดัน"), edit(scr, "bp"));
    put(4, 1, QStringLiteral("ส่วนสูง"), edit(scr, "height"));
    put(4, 2, QStringLiteral("FBS"), edit(scr, "fbs"));
    put(4, 3, QStringLiteral("BMI"), edit(scr, "bmi"));
    put(5, 0, QStringLiteral("ER Note"), edit(opd, "oper_note"), 5);
    put(6, 0, QStringLiteral("CC"), edit(scr, "cc"), 5);
    // The HPI caption is placed by hand and top-aligned, because the memo beside it is 64 pixels
    // high and spans the nine value columns.
    g->addWidget(caption(QStringLiteral("HPI"), box), 7, 0, Qt::AlignTop);
    g->addWidget(MemoHPI, 7, 1, 1, 9);
    put(8, 0, QStringLiteral("PMH"), edit(scr, "pmh"), 2);
    put(8, 2, QStringLiteral("FH"), edit(scr, "fh"), 3);
    // The dental note is bound to QryDent, one of the detail queries that Load_Visit re-runs for
    // the chosen visit.
    put(9, 0, QStringLiteral("Dent."), edit(dm->QryDent, "dental_note"), 5);
    // Only the odd (value) columns 1, 3, 5, 7 and 9 stretch, equally, while the caption columns
    // keep their size hint.
    for (int c = 1; c < 10; c += 2)
        g->setColumnStretch(c, 1);
    return box;
}

// Row 0 holds the free-text PE memo across all four columns. Each finding then takes one row from
// row 1 down, and the drawing sits to the right of the whole grid.
QGroupBox* VisitSheet::buildExamination() {
    SqlQuery* scr = DataModule1->QryOPDScreen;
    auto* box = new QGroupBox(QStringLiteral("PE"));
    box->setObjectName(QStringLiteral("GroupPE"));
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(6, 6, 6, 6);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(3);

    MemoPE = new DBMemo(box);
    MemoPE->setObjectName(QStringLiteral("MemoPE"));
    MemoPE->setDataBinding(scr, QStringLiteral("pe"));
    MemoPE->setFixedHeight(58);
    g->addWidget(MemoPE, 0, 0, 1, 4);

    const std::pair<const char*, const char*> rows[] = {{"HEENT", "pe_heent"}, {"HEART", "pe_heart"},
                                                        {"LUNG", "pe_lung"},   {"AB", "pe_ab"},
                                                        {"Ext", "pe_ext"},     {"Neuro", "pe_neuro"}};
    int r = 1;
    for (const auto& [text, field] : rows) {
        ExamRow row;
        row.caption = QString::fromLatin1(text);
        row.field = QString::fromLatin1(field);
        // "N" is checked on a normal finding, "A" on an abnormal one; a missing flag checks neither.
        row.normal = new DBCheckBox(QStringLiteral("N"), QStringLiteral("N"), box);
        // Both boxes are bound to the same field, differing only in their second argument. The
        // text edit is bound to the field name with "_text" added, for example "pe_heent_text".
        row.abnormal = new DBCheckBox(QStringLiteral("A"), QStringLiteral("Y"), box);
        row.text = new DBEdit(box);
        // Object names are built from the caption, for example "ChkHEENTN", "ChkHEENTA" and
        // "TxtHEENT".
        row.normal->setObjectName(QStringLiteral("Chk%1N").arg(row.caption));
        row.abnormal->setObjectName(QStringLiteral("Chk%1A").arg(row.caption));
        row.text->setObjectName(QStringLiteral("Txt%1").arg(row.caption));
        row.normal->setDataBinding(scr, row.field);
        row.abnormal->setDataBinding(scr, row.field);
        row.text->setDataBinding(scr, row.field + QStringLiteral("_text"));
        g->addWidget(caption(row.caption, box), r, 0);
        g->addWidget(row.normal, r, 1);
        g->addWidget(row.abnormal, r, 2);
        g->addWidget(row.text, r, 3);
        exam_ << row;
        ++r;
    }
    // Only the text column stretches; the caption and the two check boxes stay narrow.
    g->setColumnStretch(3, 1);
    h->addLayout(g, 1);

    // The drawing is bound to QryDraw, which Load_Visit re-runs for the chosen visit, so the
    // picture follows that load and not the list's row.
    image1 = new DBImage(box);
    image1->setObjectName(QStringLiteral("image1"));
    image1->setFixedSize(300, 225);
    image1->setFrameShape(QFrame::StyledPanel);
    image1->setStyleSheet(QStringLiteral("background: white;"));
    image1->setDataBinding(DataModule1->QryDraw, QStringLiteral("image1"));
    h->addWidget(image1, 0, Qt::AlignTop);
    return box;
}

// Linear search in creation order with a case-insensitive field comparison, so "BW" finds the "bw"
// edit. The header binds no field name twice, so the first match is the only one. Fields shown by
// memos or labels return nullptr.
DBEdit* VisitSheet::headerEdit(const QString& field) const {
    for (DBEdit* e : headerEdits_) {
        if (e->binding()->field().compare(field, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// Reads QryOPD's current row directly, so the argument plays no part. For example, pdx "J18" with
// pdxname "Pneumonia" gives the label "J18 Pneumonia".
void VisitSheet::Load_Visit(const QString&) {
    TDataModule1* dm = DataModule1;
    SqlQuery* visit = dm->QryOPD;
    lblvisitdate->setText(visit->text(QStringLiteral("datelist")));
    LblPDx->setText(visit->text(QStringLiteral("pdx")) + QLatin1Char(' ') +
                    visit->text(QStringLiteral("pdxname")));
    lblTime->setText(timeText(visit->value(QStringLiteral("vsttime")), locale()));

    // Each entry pairs a detail query with the area label used in its failure report. The array
    // order is also the batch's block order.
    const struct {
        SqlQuery* query;
        const char* area;
    } details[] = {
        {dm->QryOPDScreen, " OPDScreen : "}, {dm->QryDraw, " PE Image : "}, {dm->QryTest, " Lab : "},
        {dm->QryDent, " Dent : "},           {dm->QryDrug, " Drug : "},     {dm->QryOper, " Oper : "},
        {dm->QryDiagText, " Diag : "}};
    SqlQuery* allergy = dm->QryOpdAllergy;

    // The seven detail queries and the allergy list travel in one round trip; each is then shown,
    // or its failure reported, in its own block and in order, so one failing query leaves the
    // others loaded.
    const QString vn = visit->text(QStringLiteral("vn"));
    // The seven detail queries are queued first and the allergy query last, so allergy is block 7.
    QVector<SqlQuery*> queries;
    for (const auto& d : details) {
        d.query->setParam(QStringLiteral("vn"), vn);
        queries << d.query;
    }
    // The allergy list is keyed on the patient's hn, not on the visit number like the details.
    allergy->setParam(QStringLiteral("hn"), visit->text(QStringLiteral("hn")));
    queries << allergy;
    QueryBatch batch(queries);
    batch.fetch();

    int block = 0;
    for (const auto& d : details) {
        try {
            // block counts from 0 alongside the array, so each delivery matches the query queued
            // at the same position.
            batch.deliver(block);
        } catch (const std::exception& e) {
            reportInArea(e, QString::fromLatin1(d.area));
        }
        ++block;
    }

    // The line is emptied and then filled; it is set once, with what it ends up holding.
    QString line;
    try {
        // block is 7 here after the loop, the allergy query's position in the batch.
        batch.deliver(block);
        // With allergy rows, each agent is trimmed and joined, so " Penicillin " and "Aspirin"
        // give "Penicillin, Aspirin". With no rows, the patient's stored drugallergy text is used
        // if it is not blank; otherwise the line stays empty.
        if (allergy->recordCount() > 0) {
            QStringList agents;
            for (int r = 0; r < allergy->recordCount(); ++r)
                agents << allergy->textAt(r, QStringLiteral("agent")).trimmed();
            line = agents.join(QStringLiteral(", "));
        } else {
            const QString stored = dm->QryPatient->text(QStringLiteral("drugallergy"));
            if (!stored.trimmed().isEmpty())
                line = stored;
        }
    } catch (const std::exception& e) {
        // On failure, the allergy line is emptied before the report, and the final setText below
        // then writes whatever line holds.
        form_->Txtdrugallergy->clear();
        reportInArea(e, QStringLiteral(" DrugAllergy : "));
    }
    form_->Txtdrugallergy->setText(line);
}

void VisitSheet::cxGridDBTableView11CellClick() {
    Load_Visit(QString());
}

void VisitSheet::cxGridDBTableView11FocusedRecordChanged() {
    // flgLoad gates reloads on row movement, while a click reloads regardless.
    if (form_->flgLoad)
        Load_Visit(QString());
}

QColor VisitSheet::cxGridDBTableView11CustomDrawCell(int row) const {
    // Reads the "an" column through the grid's display text, so the colour follows what the visit
    // list shows for that row.
    return GridVisit->displayText(row, QStringLiteral("an")).isEmpty() ? QColor(0, 0, 0) : QColor(255, 0, 0);
}

} // namespace kelvo
