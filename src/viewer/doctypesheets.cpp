/*
 * Holds the table of the five family members and DocTypeSheet, which joins one member's viewer,
 * page bar and list grid. load() reruns the shared QryDoctypeList for the member's type group and
 * the current HN, then opens the first row. focusedRecordChanged() opens whichever row the grid
 * moves to. Both hand the opening itself to the host's loadOpdDocument. During load() the host's
 * loading flag is set, so the focus handler ignores row moves that the rerun causes.
 */
#include "viewer/doctypesheets.h"

#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/widgets/datagrid.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kelvo {

const QVector<DocTypeMember>& docTypeMembers() {
    // Built once, on the first call; each entry lists the DocTypeMember fields in declaration
    // order, with page indexes 5 to 9.
    static const QVector<DocTypeMember> members = {
        {"TabEKG", "EKG", 5, "EKG", "EKG", "EKGGrid", "cxGridDBTableView15", "EKGView", "TxtEKGStart",
         "TxtEKGEnd", RefusalRule::ClearViewer},
        {"TabLabout", "LAB_OUT", 6, "LAB", "LAB", "LabGrid", "cxGridDBTableView16", "LabView", "TxtLabStart",
         "TxtLabEnd", RefusalRule::KeepViewer},
        {"TabRefer", "Refer", 7, "REF", "REF", "ReferGrid", "cxGridDBTableView17", "ReferView", "TxtREFStart",
         "TxtREFEnd", RefusalRule::KeepViewer},
        {"TabUS", "U/S", 8, "ULT", "US", "USGrid", "cxGridDBTableView18", "USView", "TxtUSStart", "TxtUSEnd",
         RefusalRule::KeepViewer},
        {"TabPatho", "Patho", 9, "PAT", "Pat", "PatGrid", "cxGridDBTableView7", "PatView", "TxtPatStart",
         "TxtPatEnd", RefusalRule::KeepViewer},
    };
    return members;
}

DocTypeSheet::DocTypeSheet(const DocTypeMember& member, DocumentSheetHost& host, QWidget* parent)
    : QWidget(parent), member_(member), host_(host) {
    setObjectName(QString::fromLatin1(member.sheet));
    TDataModule1* dm = host_.dataModule();

    view = makeSheetViewer(QString::fromLatin1(member.viewer), host_.shownDocument(), this);
    // The EKG sheet previews only while the document list holds a row; the others always.
    auto preview = [this] {
        // Index 5 is EKG in the table; if EKG's pageIndex changes, this test must change with it.
        if (member_.pageIndex == 5 && host_.dataModule()->QryDoctypeList->recordCount() == 0)
            return;
        host_.showPreview();
    };
    PageBar* bar = makeSheetPageBar(QString::fromLatin1(member.buttons), view, preview, this);
    // The page bar's own current-page and page-count boxes become txtStart and txtEnd, renamed to
    // the member's edit names.
    txtStart = bar->currentPageBox();
    txtStart->setObjectName(QString::fromLatin1(member.startEdit));
    txtEnd = bar->pageCountBox();
    txtEnd->setObjectName(QString::fromLatin1(member.endEdit));

    // Every sheet's grid shows the one QryDoctypeList, so a rerun from any sheet changes all five.
    grid = new DataGrid(dm->QryDoctypeList, documentListColumns(QStringLiteral("datelist")), this);
    grid->setObjectName(QString::fromLatin1(member.grid));
    grid->setProperty("viewName", QString::fromLatin1(member.gridView));
    grid->setRowIndicator(true);
    grid->setFixedWidth(190);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(view, 1);
    body->addWidget(grid);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addLayout(body, 1);

    // The row number is dropped; the handler reads grid->currentRow() itself.
    connect(grid, &DataGrid::focusedRowChanged, this, guardedSlot([this](int) { focusedRecordChanged(); }));
}

void DocTypeSheet::load() {
    TDataModule1* dm = host_.dataModule();
    if (dm->QryOPD->recordCount() == 0)
        return;
    // Removes output.pdf from the current working directory, if there.
    QFile::remove(QStringLiteral("output.pdf"));
    view->reset();
    // loading refers to the host's flag, so each return path below clears it by hand.
    bool& loading = host_.loadingDocuments();
    loading = true;

    SqlQuery* list = dm->QryDoctypeList;
    list->setParam(QStringLiteral("DocType"), QString::fromLatin1(member_.docCode));
    list->setParam(QStringLiteral("hn"), host_.hnText());
    list->open();
    // With no documents the shown document is emptied. Per the viewer's rule, setActive(true) on
    // an empty document then has no effect, so nothing shows.
    if (list->isEmpty()) {
        host_.shownDocument()->reset();
        loading = false;
        view->setActive(true);
        return;
    }
    // Only the first row's ishiden is checked here; a refused password leaves the viewer inactive.
    if (optionalText(list, 0, QStringLiteral("ishiden")) == QLatin1String("1") &&
        !host_.askDocumentPassword(DocumentSide::OPD)) {
        view->setActive(false);
        loading = false;
        return;
    }
    host_.loadOpdDocument(view, txtStart, txtEnd, optionalText(list, 0, QStringLiteral("doctype_id")),
                          optionalText(list, 0, QStringLiteral("tbl")),
                          optionalText(list, 0, QStringLiteral("vn")),
                          optionalText(list, 0, QStringLiteral("hn")));
    view->setActive(true);
    loading = false;
}

void DocTypeSheet::focusedRecordChanged() {
    // Because all grids share the query, a list rerun moves focus in every grid. Only the active
    // sheet reacts, and not while a load runs.
    if (host_.activePageIndex() != member_.pageIndex || host_.loadingDocuments())
        return;
    SqlQuery* list = host_.dataModule()->QryDoctypeList;
    const int row = grid->currentRow();
    if (row < 0)
        return;
    if (optionalText(list, row, QStringLiteral("ishiden")) == QLatin1String("1") &&
        !host_.askDocumentPassword(DocumentSide::OPD)) {
        // EKG clears the viewer; the other members keep the earlier document on screen.
        if (member_.refusal == RefusalRule::ClearViewer)
            view->setActive(false);
        return;
    }
    // Each field of the focused row is read before the host opens the document.
    if (list->recordCount() > 0) {
        const QString doctypeId = requiredText(list, row, QStringLiteral("doctype_id"));
        const QString tbl = requiredText(list, row, QStringLiteral("tbl"));
        const QString vn = requiredText(list, row, QStringLiteral("vn"));
        const QString hn = requiredText(list, row, QStringLiteral("hn"));
        host_.loadOpdDocument(view, txtStart, txtEnd, doctypeId, tbl, vn, hn);
    }
}

} // namespace kelvo
