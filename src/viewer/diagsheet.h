#pragma once
// The summary sheet ("Diag"): one row per visit date with vital signs, chief complaint and
// principal diagnosis, and the physical examination of the chosen row. A visit whose principal
// diagnosis is on the risk-diagnosis list is shown only to the user who made that diagnosis.

#include "platform/widgets/datagrid.h"
#include "viewer/sheetcontext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace kelvo {

class DiagSheet : public QWidget {
    Q_OBJECT
public:
    DiagSheet(const SheetContext& context, QWidget* parent = nullptr);

    // Fills the sheet for the HN in the record window's box; empties it when the patient has no
    // visits.
    void Load_Diag();

    DataGrid* GridDiaglist;
    QPlainTextEdit* MemoPE;

    // One examination row of the panel: the "N" and "A" boxes and the text.
    struct ExamRow {
        QString caption;
        QString field; // pe_heent, pe_heart, ...
        QCheckBox* normal = nullptr;
        QCheckBox* abnormal = nullptr;
        QLineEdit* text = nullptr;
    };
    const QVector<ExamRow>& examRows() const { return exam_; }

private:
    void showCurrent();

    SheetContext ctx_;
    QVector<ExamRow> exam_;
};

} // namespace kelvo
