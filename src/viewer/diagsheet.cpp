/*
 * Builds the summary sheet: a grid over the QryDiag query beside a read-only panel of
 * physical-examination rows and a PE memo. Load_Diag reruns QryDiag for the patient's HN and the
 * viewer's login name. Each currentChanged of that query calls showCurrent, which copies the
 * current row's flags and notes into the panel. The exam_ rows are built once in the constructor,
 * and showCurrent finds each row's columns through the row's field name.
 */
#include "viewer/diagsheet.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>

namespace kelvo {

namespace {

QCheckBox* displayOnlyCheckBox(const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    // The record window only displays: the box follows the row and takes no clicks.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Mouse transparency only stops clicks; without NoFocus a focused box could still be toggled
    // with the Space key.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

} // namespace

// The constructor ends by calling showCurrent, so the panel at once matches whatever row QryDiag
// already sits on.
DiagSheet::DiagSheet(const SheetContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("TabDiagContent"));
    SqlQuery* q = ctx_.dm->QryDiag;
    GridDiaglist = new DataGrid(q,
                                {{"vstdate", QStringLiteral("วันที่"), 90},
                                 {"temperature", QStringLiteral("T"), 60},
                                 {"pulse", QStringLiteral("P"), 60},
                                 {"rr", QStringLiteral("R"), 40},
                                 {"bp", QStringLiteral("BP"), 100},
                                 {"fbs", QStringLiteral("FBS"), 50},
                                 {"BW", QStringLiteral("BW"), 55},
                                 {"HEIGHT", QStringLiteral("HEIGHT"), 65},
                                 {"BMI", QStringLiteral("BMI"), 45},
                                 {"cc", QStringLiteral("CC"), 220},
                                 {"dx", QStringLiteral("Dx"), 250}},
                                this);
    GridDiaglist->setObjectName(QStringLiteral("GridDiaglist"));

    auto* panel = new QGroupBox(this);
    auto* grid = new QGridLayout(panel);
    // Each pair is a caption and a QryDiag column. The column holds the row's flag, and the same
    // name plus "_text" holds its note, e.g. pe_heart and pe_heart_text.
    const std::pair<const char*, const char*> rows[] = {{"HEENT", "pe_heent"}, {"HEART", "pe_heart"},
                                                        {"LUNG", "pe_lung"},   {"AB", "pe_ab"},
                                                        {"Ext", "pe_ext"},     {"Neuro", "pe_neuro"}};
    int r = 0;
    for (const auto& [caption, field] : rows) {
        ExamRow row;
        row.caption = QString::fromLatin1(caption);
        row.field = QString::fromLatin1(field);
        auto* label = new QLabel(row.caption, panel);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        row.normal = displayOnlyCheckBox(QStringLiteral("N"), panel);
        row.abnormal = displayOnlyCheckBox(QStringLiteral("A"), panel);
        row.text = new QLineEdit(panel);
        row.text->setReadOnly(true);
        // Object names are built from the caption: HEART gives ChkHEARTN, ChkHEARTA and TxtHEART.
        row.normal->setObjectName(QStringLiteral("Chk%1N").arg(row.caption));
        row.abnormal->setObjectName(QStringLiteral("Chk%1A").arg(row.caption));
        row.text->setObjectName(QStringLiteral("Txt%1").arg(row.caption));
        grid->addWidget(label, r, 0);
        grid->addWidget(row.normal, r, 1);
        grid->addWidget(row.abnormal, r, 2);
        grid->addWidget(row.text, r, 3);
        exam_ << row;
        ++r;
    }
    // After the loop r is 6, so the PE memo takes the seventh grid row across columns 1 to 3 and
    // all spare height.
    auto* peLabel = new QLabel(QStringLiteral("PE"), panel);
    QFont bold = peLabel->font();
    bold.setBold(true);
    peLabel->setFont(bold);
    MemoPE = new QPlainTextEdit(panel);
    MemoPE->setObjectName(QStringLiteral("MemoPE"));
    MemoPE->setReadOnly(true);
    grid->addWidget(peLabel, r, 0, Qt::AlignTop);
    grid->addWidget(MemoPE, r, 1, 1, 3);
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(3, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(GridDiaglist);
    split->addWidget(panel);
    // The grid gets three parts of any extra width for each part the panel gets; 1100 and 450 are
    // the starting widths.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({1100, 450});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    connect(q, &SqlQuery::currentChanged, this, &DiagSheet::showCurrent);
    showCurrent();
}

void DiagSheet::Load_Diag() {
    SqlQuery* q = ctx_.dm->QryDiag;
    if (!ctx_.hasVisits()) {
        // No visits: show no rows rather than an earlier patient's.
        q->close();
        return;
    }
    // The query is closed before its parameters change; open() then runs it with the new ones.
    q->close();
    q->setParam(QStringLiteral("hn"), ctx_.hnText());
    // The viewer's HOSxP login name; without a known login no risk diagnosis is shown.
    SqlQuery* online = ctx_.dm->QryOnlineUser;
    // The login is used only when QryOnlineUser is open, has the kskloginname column and sits on a
    // row (recNo() >= 0). Otherwise loginname is bound as a string-typed QVariant with no value.
    const bool known =
        online->active() && online->hasField(QStringLiteral("kskloginname")) && online->recNo() >= 0;
    q->setParam(QStringLiteral("loginname"), known ? online->value(QStringLiteral("kskloginname"))
                                                   : QVariant(QMetaType(QMetaType::QString)));
    q->open();
}

void DiagSheet::showCurrent() {
    SqlQuery* q = ctx_.dm->QryDiag;
    // With no current row (recNo() < 0, e.g. after Load_Diag closed the query), every box is
    // unchecked and every text emptied.
    const bool row = q->recNo() >= 0;
    for (ExamRow& e : exam_) {
        const QString flag = row ? q->text(e.field) : QString();
        // "N" checks the normal box and "Y" checks the box captioned "A"; any other flag, empty
        // included, leaves both unchecked.
        e.normal->setChecked(flag == QLatin1String("N"));
        e.abnormal->setChecked(flag == QLatin1String("Y"));
        e.text->setText(row ? q->text(e.field + QStringLiteral("_text")) : QString());
        // Puts the cursor at the start so a long note shows its beginning rather than its end.
        e.text->setCursorPosition(0);
    }
    MemoPE->setPlainText(row ? q->text(QStringLiteral("pe")) : QString());
}

} // namespace kelvo
