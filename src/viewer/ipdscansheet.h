#pragma once
// The IPD scan sheet of the record window: the patient's scanned inpatient documents grouped by
// admission (highest admission header first), pins (green rows), documents of type "999" behind
// the IPD confidential-document question, and the chosen document in the sheet's viewer.

#include "viewer/documentsheet.h"

#include <QColor>
#include <QWidget>

class QAction;
class QMenu;
class QStandardItemModel;
class QTreeView;

namespace kelvo {

class IPDScanSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageIndex = 11;
    // The document type of confidential IPD documents.
    static const QString ConfidentialType;

    IPDScanSheet(DocumentSheetHost& host, QWidget* parent = nullptr);

    // Loads the list for the HN in the HN box, writes the IPD search audit row and opens the
    // first document of the first admission.
    void Load_IPDScan();

    // Grid positions of the IPD list row.
    enum Position { An, Hn, Doctype, Doctypename, Ishiden, AnHeader, Tbl };

    // Handlers bound to the grid and its popup menu.
    void IPDGridDBTableView2FocusedRecordChanged();
    void PopupIpdPinClick();
    void PopupIpdUnPinClick();

    // The text colour of a document row of the list: green when pinned, else black. The pins are
    // read once per list load and per pin change (pinChecks() counts those reads); drawing a row
    // never queries.
    QColor rowColour(int listRow) const;
    int pinChecks() const { return pins_.reads(); }

    // The list row of the grid's focused document; -1 on a group row or without focus.
    int focusedListRow() const;
    // The group headers as the grid shows them, top to bottom, and the list rows under each.
    QStringList groupHeaders() const;
    QVector<int> groupRows(int group) const;
    // Focuses the document of a list row (as a click on it would).
    void focusListRow(int listRow);

    PdfViewer* IPDView = nullptr;
    QLineEdit* TxtIPDStart = nullptr;
    QLineEdit* TxtIPDEnd = nullptr;
    QTreeView* IPDGrid = nullptr;
    QMenu* PopupIPD = nullptr;
    QAction* PopupIpdPin = nullptr;
    QAction* PopupIpdUnPin = nullptr;

private:
    SqlQuery* list() const;
    // Rebuilds the grouped rows from the list query.
    void rebuild();
    void onCurrentChanged();
    void pinCurrent(bool pin);
    // Reads the pins of every document of the list and repaints it.
    void loadPins();

    DocumentSheetHost& host_;
    QStandardItemModel* model_ = nullptr;
    ListPins pins_;
};

} // namespace kelvo
