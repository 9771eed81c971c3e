#pragma once
// The drug comparison sheet ("Drug"): the drug lines of two visits of the patient side by side.
// Without a mark the chosen visit (at first the newest) stands beside the visit before it; a
// marked visit stays on the left-hand side and the chosen visit is shown beside it. A check box
// narrows the visit list, and the choice of the visit before, to chronic-clinic visits.

#include "platform/widgets/datagrid.h"
#include "viewer/sheetcontext.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace kelvo {

class DrugSheet : public QWidget {
    Q_OBJECT
public:
    DrugSheet(const SheetContext& context, QWidget* parent = nullptr);

    // Loads the visit list, both sides and StrPinVN for the HN in the record window's box.
    void Load_DrugData();
    // The chronic switch: gives the visit queries the texts of the check box's state and loads.
    void cxCheckBox1PropertiesEditValueChanged();
    // A click on a row of the visit list: shows that visit's comparison. Failures are reported
    // as class name + " Drug : " + message and end the click.
    void cxGridDBTableView8CellClick(int row);
    // Before the visit list's popup menu opens: which of the two items it offers.
    void PopupDrugPopup();
    // "ปักหมุด": marks the list's current visit.
    void MenuItem1Click();
    // "ยกเลิก": removes the patient's mark.
    void N1Click();

    // "วันที่ " + datelist + "  เวลา " + vsttime + " น." of the query's current row.
    QString visitHeader(SqlQuery* query) const;

    bool flgLoadDrug = false;
    // VN of the patient's marked visit as last read or set; drives the date column's drawing.
    QString StrPinVN;

    QCheckBox* chronicOnlyBox; // "cxCheckBox1", the chronic switch
    DataGrid* GridRightDrug;   // the visit list
    DataGrid* leftLinesGrid;   // "cxGrid1", left-hand drug lines (QryRightDrugGrid)
    DataGrid* GridPrior;       // middle drug lines (QryLeftDrugGrid)
    QLabel* leftHeader;        // "Label52", left-hand header
    QLabel* middleHeader;      // "Label57", middle header
    QMenu* PopupDrug;
    QAction* markItem;   // "MenuItem1", "ปักหมุด"
    QAction* unmarkItem; // "MenuItem2", "ยกเลิก"

    // The marked visit's date font: the grid's font, bold, with a height (ascent plus descent) of
    // the given number of pixels, or the largest below it that the font has.
    static QFont markedDateFont(QFont font, int height);

private:
    void openLines(SqlQuery* lines, const QString& vn);
    void openVisit(SqlQuery* visit, const QString& hn, const QString& vn);
    void showVisitBefore(const QString& hn, const QString& vn);

    SheetContext ctx_;
};

} // namespace kelvo
