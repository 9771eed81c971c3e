#pragma once
// The OPD scan sheet of the record window: every scanned outpatient document of the patient, a
// filter by document type and one by doctor, pins (green rows), admissions (red rows), and the
// chosen document in the sheet's viewer.

#include "viewer/documentsheet.h"

#include <QColor>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QAction;

namespace kelvo {

class OPDScanSheet : public QWidget {
    Q_OBJECT
public:
    // Page index of the sheet in the record window's page control.
    static constexpr int PageIndex = 10;
    // The value of the "all" row of each filter combo.
    static const QString AllText;

    OPDScanSheet(DocumentSheetHost& host, QWidget* parent = nullptr);

    // Loads the sheet for the HN in the HN box and opens the head of the list.
    void Load_OPDScan();

    // Grid positions of the document list row; the handlers read values by position.
    enum Position { Admit, Dater, Vn, Hn, DoctypeId, DocTypeName, Vstdate, Ishiden, Tbl, Doctype };

    // The text colour of a list row: green when pinned, else red when admit is not "0", else
    // black. The pins are read once per list load and per pin change; drawing never queries.
    QColor rowColour(int row) const;
    // Reads of the list's pins since the sheet was made.
    int pinChecks() const { return pins_.reads(); }

    // Handlers, bound to the grid, the combos and the popup menu.
    void cxGridDBTableView10FocusedRecordChanged();
    void cxLookupComboBox2PropertiesChange();
    void CboDoctorPropertiesChange();
    void PopupOpdPinClick();
    void PopupOpdUnPinClick();

    // Selects a combo row by its value (type id, doctor text); the change handler runs as on a
    // user's choice. An unknown value clears the combo's text.
    void setTypeValue(int doctypeId);
    void setDoctorValue(const QString& doctor);

    PdfViewer* OPDView = nullptr;
    QLineEdit* currentPageEdit = nullptr; // object name cxTextEdit1
    QLineEdit* pageCountEdit = nullptr;   // object name cxTextEdit2
    QComboBox* CboPDFDoctype = nullptr;
    QComboBox* CboDoctor = nullptr;
    DataGrid* OPDPDFGrid = nullptr;
    QMenu* PopupOPD = nullptr;
    QAction* PopupOpdPin = nullptr;
    QAction* PopupOpdUnPin = nullptr;

private:
    SqlQuery* list() const;
    // The type combo's value (-1 for "all"); null when its text is empty or its row has no id.
    QVariant typeValue() const;
    QString doctorValue() const;
    void fillTypeCombo();
    void fillDoctorCombo();
    void setListFilter(const QString& condition);
    // Opens the list's current row after a filter; false when the question was refused.
    bool openHeadOfList();
    void refreshView();
    void pinCurrent(bool pin);
    // Reads the pins of every document of the list (one statement) and repaints it; a list
    // load asks for it once its action has done its own work.
    void loadPins();

    DocumentSheetHost& host_;
    ListPins pins_;
};

} // namespace kelvo
