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
    // Opens the PACS web viewer on the patient, when the stored address is a web address.
    void BtnPacsClick();

    // The PACS address for a stored base address and an HN: base + "?hn=" + HN. Only an http or
    // https address with a host is opened: any other text (a missing setting, a program path, a
    // file or another scheme) gives an empty URL, and nothing is opened.
    static QUrl pacsAddress(const QString& base, const QString& hn);

    // Opens a URL in the desktop's browser; tests put their own here.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    DataGrid* ListXray;
    QTabWidget* PagesXray;
    QLabel* lbl_xray_date;
    QLabel* lbl_xray_report_date;
    QPushButton* BtnPacs;
    QGroupBox* GroupReport;
    QPlainTextEdit* cxDBMemo4;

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
