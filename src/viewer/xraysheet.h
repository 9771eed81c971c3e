#pragma once
// The X-ray sheet ("X-Ray"): the patient's X-ray requests, newest first, with request and report
// details, the radiologist's report for users with the X-ray right, and the PACS button that
// opens the hospital's PACS web viewer on the patient.

#include "platform/widgets/datagrid.h"
#include "viewer/sheetcontext.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace kelvo {

class XraySheet : public QWidget {
    Q_OBJECT
public:
    XraySheet(const SheetContext& context, QWidget* parent = nullptr);

    // Fills the sheet for the HN in the record window's box; empties the list and the date
    // labels when the patient has no visits.
    void Load_XrayData();
    // Opens the PACS web viewer on the patient. When the stored address is no web address, a
    // message names the setting that holds it, and nothing is opened.
    void BtnPacsClick();

    // The PACS address for a stored base address and an HN: base + "?hn=" + HN, with what an
    // address cannot hold as it stands percent-encoded, and "http://" in front of a host written
    // without a scheme. Only an http or https address with a host is opened: any other text (a
    // missing setting, a program or file path, another scheme) gives an empty URL.
    static QUrl pacsAddress(const QString& base, const QString& hn);
    // The message for a stored address that cannot be opened: it names the HOSxP system variable
    // PAC_WEB_SERVER, where the address is kept.
    static QString pacsAddressMessage(const QString& base);

    // Opens a URL in the desktop's browser; tests put their own here.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    DataGrid* ListXray;
    QTabWidget* PagesXray;
    QLabel* lbl_xray_date;
    QLabel* lbl_xray_report_date;
    QPushButton* BtnPacs;
    QGroupBox* GroupReport;
    QPlainTextEdit* reportMemo; // "cxDBMemo4", the radiologist's report

private:
    void showCurrent();
    QLabel* boundLabel(const QString& field, QWidget* parent);
    QPlainTextEdit* boundMemo(const QString& field, QWidget* parent);

    SheetContext ctx_;
    UrlOpener opener_;
    QVector<std::pair<QString, QLabel*>> labels_;
    QVector<std::pair<QString, QPlainTextEdit*>> memos_;
};

} // namespace kelvo
