/*
 * Builds the X-ray sheet over the data module's QryXray and opens the PACS web viewer for the
 * patient. boundLabel and boundMemo record field-and-widget pairs, which showCurrent copies from
 * the query's current row whenever QryXray reports a row change. Load_XrayData reopens the query
 * for the patient's HN, or for an empty HN when there are no visits. BtnPacsClick reads the
 * PAC_WEB_SERVER system variable, turns it into an address with pacsAddress, and either opens it
 * through opener_ or shows pacsAddressMessage.
 */
#include "viewer/xraysheet.h"
#include "platform/dialogs.h"
#include "platform/displaytext.h"
#include "platform/guard.h"
#include "viewer/sheetformat.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSplitter>
#include <QVBoxLayout>

namespace kelvo {

// By default, opener_ hands the address to the desktop's browser; setUrlOpener replaces it.
XraySheet::XraySheet(const SheetContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("TabXrayContent"));
    SqlQuery* q = ctx_.dm->QryXray;
    ListXray = new DataGrid(q,
                            {{"rep_date", QStringLiteral("วันที่"), 85},
                             {"request_time", QStringLiteral("เวลา"), 70},
                             {"xray_items_name", QStringLiteral("ชื่อรายการ"), 200},
                             {"xray_type_name", QStringLiteral("ท่า"), 90},
                             {"xray_side_name", QStringLiteral("ด้าน"), 70}},
                            this);
    ListXray->setObjectName(QStringLiteral("cxGridDBTableView12"));
    ListXray->setRowIndicator(true);
    fitTimeColumns(ListXray, {"request_time"});

    PagesXray = new QTabWidget(this);
    auto* general = new QWidget(PagesXray);
    auto* generalForm = new QFormLayout(general);
    // The zero dates are design placeholders until a load or a row change sets the labels.
    lbl_xray_date = new QLabel(QStringLiteral("0000-00-00"), general);
    lbl_xray_date->setObjectName(QStringLiteral("lbl_xray_date"));
    lbl_xray_report_date = new QLabel(QStringLiteral("0000-00-00"), general);
    lbl_xray_report_date->setObjectName(QStringLiteral("lbl_xray_report_date"));
    generalForm->addRow(QStringLiteral("วันที่สั่ง"), lbl_xray_date);
    // Each bound label joins labels_, so showCurrent refreshes it from the field named here.
    generalForm->addRow(QStringLiteral("เวลา "), boundLabel(QStringLiteral("request_time"), general));
    generalForm->addRow(QStringLiteral("แพทย์ผู้สั่ง"), boundLabel(QStringLiteral("doctor_name"), general));
    generalForm->addRow(QStringLiteral("วันที่รายงาน"), lbl_xray_report_date);
    generalForm->addRow(QStringLiteral("เวลา "), boundLabel(QStringLiteral("report_time"), general));
    BtnPacs = new QPushButton(QStringLiteral("Pacs"), general);
    BtnPacs->setObjectName(QStringLiteral("BtnPacs"));
    BtnPacs->setFixedWidth(120);
    generalForm->addRow(QString(), BtnPacs);
    generalForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    PagesXray->addTab(general, QStringLiteral("ข้อมูลทั่วไป"));

    auto* request = new QWidget(PagesXray);
    auto* requestForm = new QFormLayout(request);
    requestForm->addRow(QStringLiteral("Clinical Infomation"),
                        boundMemo(QStringLiteral("clinical_information"), request));
    requestForm->addRow(QStringLiteral("Request note"), boundMemo(QStringLiteral("request_note"), request));
    PagesXray->addTab(request, QStringLiteral("ข้อมูลการสั่ง"));

    // The report group always shows; only the memo inside it is hidden by Load_XrayData for users
    // without the X-ray right.
    GroupReport = new QGroupBox(QStringLiteral("การอ่านผล"), this);
    auto* reportLayout = new QVBoxLayout(GroupReport);
    reportMemo = boundMemo(QStringLiteral("report_text"), GroupReport);
    reportMemo->setObjectName(QStringLiteral("cxDBMemo4"));
    reportLayout->addWidget(reportMemo);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(PagesXray);
    rightLayout->addWidget(GroupReport, 1);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(ListXray);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);

    // Every current-row change of QryXray refreshes all bound labels and memos, together with the
    // two date labels.
    connect(q, &SqlQuery::currentChanged, this, &XraySheet::showCurrent);
    connect(BtnPacs, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnPacsClick(); }));
}

// The label is selectable but not editable and is named "lbl_" plus the field, for example
// "lbl_request_time".
QLabel* XraySheet::boundLabel(const QString& field, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lbl_") + field);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labels_.push_back({field, label});
    return label;
}

// The memo is read-only, named "memo_" plus the field, and recorded in memos_ for showCurrent.
QPlainTextEdit* XraySheet::boundMemo(const QString& field, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QStringLiteral("memo_") + field);
    memo->setReadOnly(true);
    memos_.push_back({field, memo});
    return memo;
}

// Values pass through displayText before being shown. While the query is not active, the date
// labels keep their previous text.
void XraySheet::showCurrent() {
    SqlQuery* q = ctx_.dm->QryXray;
    for (const auto& [field, label] : labels_)
        label->setText(displayText(q->value(field)));
    for (const auto& [field, memo] : memos_)
        memo->setPlainText(displayText(q->value(field)));
    // The date labels follow the current request like the times and names beside them.
    if (q->active()) {
        lbl_xray_date->setText(q->text(QStringLiteral("req_date")));
        lbl_xray_report_date->setText(q->text(QStringLiteral("rep_date")));
    }
}

void XraySheet::Load_XrayData() {
    SqlQuery* q = ctx_.dm->QryXray;
    // Without visits, the query is reopened with an empty HN and the date labels are cleared. It
    // returns before the report memo's visibility is touched.
    if (!ctx_.hasVisits()) {
        q->close();
        q->setParam(QStringLiteral("hn"), QString());
        q->open();
        lbl_xray_date->clear();
        lbl_xray_report_date->clear();
        return;
    }
    reportMemo->setVisible(ctx_.dm->access_xray);
    // The query is closed before the HN parameter changes and reopened afterwards. The date labels
    // are then taken from the row that is current after opening.
    q->close();
    q->setParam(QStringLiteral("hn"), ctx_.hnText());
    q->open();
    lbl_xray_date->setText(q->text(QStringLiteral("req_date")));
    lbl_xray_report_date->setText(q->text(QStringLiteral("rep_date")));
}

QUrl XraySheet::pacsAddress(const QString& base, const QString& hn) {
    // "name://" in front: the address names its scheme. "name:" without "//", and not followed by
    // a port number, is another kind of address ("mailto:", "javascript:") or a drive ("C:\").
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    QString text = base.trimmed();
    if (text.isEmpty())
        return {};
    if (!withScheme.match(text).hasMatch()) {
        // A host without a scheme ("pacs.local/viewer", "10.0.0.5:8042/web") is a web address; a
        // local path is not.
        if (otherScheme.match(text).hasMatch() || text.startsWith(u'/') || text.startsWith(u'\\'))
            return {};
        text.prepend(QStringLiteral("http://"));
    }
    // The HN is the query value: characters that would end it ('&', '#', blanks) are
    // percent-encoded. In the rest, what an address cannot hold as it stands (a blank, "|", a lone
    // "%") is percent-encoded too, and what is already encoded stays as it is.
    const QUrl url(text + QStringLiteral("?hn=") + QString::fromLatin1(QUrl::toPercentEncoding(hn)),
                   QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

QString XraySheet::pacsAddressMessage(const QString& base) {
    const QString where = QStringLiteral("กรุณาตรวจสอบค่า PAC_WEB_SERVER ในตัวแปรระบบ (sys_var) ของ HOSxP");
    // A blank setting gets the "not set" message, while any other text is quoted in the "cannot
    // open" message. Both end with the line naming where the setting is kept.
    if (base.trimmed().isEmpty())
        return QStringLiteral("ยังไม่ได้กำหนดที่อยู่ของ PACS\n") + where;
    return QStringLiteral("ไม่สามารถเปิดที่อยู่ของ PACS \"%1\" ได้\n").arg(base) + where;
}

// Nothing happens when the patient has no visits.
void XraySheet::BtnPacsClick() {
    if (!ctx_.hasVisits())
        return;
    // The shared QryExecute has its SQL text replaced here. The "like" pattern holds no wildcard,
    // so it matches only that exact variable name.
    SqlQuery* q = ctx_.dm->QryExecute;
    q->setSql(QStringLiteral("select sys_value from sys_var where sys_name like 'PAC_WEB_SERVER'"));
    q->open();
    const QString base = q->text(QStringLiteral("sys_value"));
    const QUrl url = pacsAddress(base, ctx_.hnText());
    if (url.isEmpty()) {
        dialogs::showMessage(pacsAddressMessage(base));
        return;
    }
    // An empty opener set through setUrlOpener makes the click do nothing after a valid address is
    // built.
    if (opener_)
        opener_(url);
}

} // namespace kelvo
