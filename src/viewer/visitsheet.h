#pragma once
// The visit record sheet ("Patient EMR"): the patient's visit list on the left and, on the right,
// the record of the visit that Load_Visit last showed: visit header with screening vital signs
// and history, physical examination with the first drawing, procedures, diagnoses, drug orders and
// confirmed laboratory results. The same load fills the drug-allergy line of the patient header.
//
// The controls bound to the visit list (visit-header edits) and the drug grid (detail of the visit
// list) follow the list's current row at once; the three labels and the other panels change only
// when Load_Visit runs.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVector>
#include <QWidget>

namespace kelvo {

class DataGrid;
class DBCheckBox;
class DBEdit;
class DBImage;
class DBMemo;
class TMainForm;

class VisitSheet : public QWidget {
    Q_OBJECT
public:
    explicit VisitSheet(TMainForm* form);

    // Shows the current visit of the visit list (vn is not read): the three labels, the seven
    // detail loads and the allergy line. Each detail load and the allergy line report their own
    // failure ("class name + area label + message") and the load goes on.
    void Load_Visit(const QString& vn);

    // Visit list handlers.
    void cxGridDBTableView11CellClick();
    void cxGridDBTableView11FocusedRecordChanged();
    // Text colour of a visit-list cell: red for a visit with an admission number, else black.
    QColor cxGridDBTableView11CustomDrawCell(int row) const;

    DataGrid* GridVisit;
    QScrollArea* AdvScrollBox1;
    QLabel* lblvisitdate;
    QLabel* lblTime;
    QLabel* LblPDx;
    QLineEdit* TxtNextAppointment; // bound to no field: stays empty
    DBMemo* MemoHPI;
    DBMemo* MemoPE;
    DBImage* image1;
    DataGrid* GridOper;
    DataGrid* GridDiag;
    DataGrid* GridDrug;
    DataGrid* GridLab;

    // One examination row: "N" and "A" boxes and the text.
    struct ExamRow {
        QString caption;
        QString field; // pe_heent, pe_heart, ...
        DBCheckBox* normal = nullptr;
        DBCheckBox* abnormal = nullptr;
        DBEdit* text = nullptr;
    };
    const QVector<ExamRow>& examRows() const { return exam_; }
    // The edit bound to a field of the visit header (e.g. "staff", "bw"); nullptr when none.
    DBEdit* headerEdit(const QString& field) const;

private:
    QGroupBox* buildVisitHeader();
    QGroupBox* buildExamination();

    TMainForm* form_;
    QVector<ExamRow> exam_;
    QVector<DBEdit*> headerEdits_;
};

} // namespace kelvo
