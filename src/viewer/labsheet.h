#pragma once
// The laboratory sheet ("Lab"): one row per laboratory item and one column for each of the
// patient's nine latest order dates, with a filter by laboratory group.

#include "platform/widgets/datagrid.h"
#include "viewer/sheetcontext.h"

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

namespace kelvo {

class LabSheet : public QWidget {
    Q_OBJECT
public:
    LabSheet(const SheetContext& context, QWidget* parent = nullptr);

    // Loads the items of the groups that match group ("%" for every group, or a group code) for
    // the HN in the record window's box. The date captions follow the patient's latest order
    // dates; a column without a date keeps the caption it had.
    void Load_LabData(const QString& group);

    // "กรอง": loads the group chosen in the box, its code read as a 64-bit integer. Without a
    // choice the value is no number and ConvertError is thrown: nothing is reloaded.
    void BtnLabFilterClick();
    // "ยกเลิกการกรอง": loads every group; the box keeps its choice.
    void BtnLabResetFilterClick();

    // Index of the first of the nine result columns in the grid.
    static constexpr int kFirstResultColumn = 3;

    QComboBox* CboLabGroup;
    QPushButton* BtnLabFilter;
    QPushButton* BtnLabResetFilter;
    DataGrid* GridLabList;

private:
    void refillGroups();

    SheetContext ctx_;
};

} // namespace kelvo
