#pragma once
// The five document-type sheets of the record window (EKG, outside laboratory, referral,
// ultrasound, pathology): one family that differs only in its members. Each sheet lists the
// patient's OPD documents of its type group, newest first, and shows the focused one.
//
// All five grids show the one list query QryDoctypeList, so they always hold the rows of its last
// run; only the grid of the active sheet opens documents.

#include "viewer/documentsheet.h"

#include <QWidget>

namespace kelvo {

// What a refused confidential-document answer does to the viewer when the list's focus moves.
enum class RefusalRule {
    ClearViewer, // the viewer goes inactive: the document shown before disappears
    KeepViewer,  // the viewer is left as it is: the document shown before stays
};

// One member of the family.
struct DocTypeMember {
    const char* sheet;   // object name of the sheet
    const char* caption; // tab caption (Patho: the data module's tab_other)
    int pageIndex;       // position in the record window's page control
    const char* docCode; // type group code: the DocType parameter of the list
    const char* buttons; // the page bar's name part (BtnEKGFirst ...)
    const char* grid;    // object names of the grid, its view, the viewer and the page edits
    const char* gridView;
    const char* viewer;
    const char* startEdit;
    const char* endEdit;
    RefusalRule refusal;
};

// The five members, in page order.
const QVector<DocTypeMember>& docTypeMembers();

class DataGrid;

class DocTypeSheet : public QWidget {
    Q_OBJECT
public:
    DocTypeSheet(const DocTypeMember& member, DocumentSheetHost& host, QWidget* parent = nullptr);

    const DocTypeMember& member() const { return member_; }

    // The loader (Load_EKGData, Load_LaboutData, Load_ReferData, Load_UsData, Load_PatData).
    void load();
    // The list focus handler (cxGridDBTableView15/16/17/18/7FocusedRecordChanged).
    void focusedRecordChanged();

    // Grid positions of the document list row.
    enum Position { Admit, Dater, Vn, Hn, DoctypeId, DocTypeName, Datelist, Ishiden, Tbl };

    DataGrid* grid = nullptr;
    PdfViewer* view = nullptr;
    QLineEdit* txtStart = nullptr;
    QLineEdit* txtEnd = nullptr;

private:
    const DocTypeMember& member_;
    DocumentSheetHost& host_;
};

} // namespace kelvo
