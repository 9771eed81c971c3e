/*
 * Shows the patient's laboratory results as a grid with one row per item and nine date columns,
 * filtered by the group chosen in a combo box. Each load checks that the HN has any results and
 * reopens the group list. It then refills the box, keeping the earlier choice, and reopens the
 * result query with the HN and a group pattern. Last, it renames the date columns from the dates
 * that query returns. The filter and reset buttons both go through Load_LabData, with a group code
 * or "%".
 */
#include "viewer/labsheet.h"
#include "platform/convert.h"
#include "platform/guard.h"
#include "viewer/sheetformat.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// The hour-glass while the pivot runs; the default cursor comes back however the load ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is barred so each override cursor pushed is restored exactly once.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

LabSheet::LabSheet(const SheetContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("TabLabContent"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("กรองตามกลุ่ม"), this));
    CboLabGroup = new QComboBox(this);
    CboLabGroup->setObjectName(QStringLiteral("CboLabGroup"));
    CboLabGroup->setMinimumWidth(260);
    CboLabGroup->setCurrentIndex(-1);
    bar->addWidget(CboLabGroup);
    BtnLabFilter = new QPushButton(QStringLiteral("กรอง"), this);
    BtnLabFilter->setObjectName(QStringLiteral("BtnLabFilter"));
    bar->addWidget(BtnLabFilter);
    BtnLabResetFilter = new QPushButton(QStringLiteral("ยกเลิกการกรอง"), this);
    BtnLabResetFilter->setObjectName(QStringLiteral("BtnLabResetFilter"));
    bar->addWidget(BtnLabResetFilter);
    bar->addStretch(1);

    QVector<GridColumn> columns{{"lab_items_code", QStringLiteral("รหัส"), 60},
                                {"lab_items_name", QStringLiteral("รายการ"), 200},
                                {"lab_items_normal_value", QStringLiteral("ค่าปกติ"), 120}};
    // With k running 1 to 9 this adds d1 to d9 at grid columns 3 to 11, the range
    // kFirstResultColumn names.
    for (int k = 1; k <= 9; ++k)
        columns.push_back({QStringLiteral("d%1").arg(k), QStringLiteral("d%1").arg(k), 85});
    GridLabList = new DataGrid(ctx_.dm->QryLab, columns, this);
    GridLabList->setObjectName(QStringLiteral("GridLabList"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(GridLabList, 1);

    connect(BtnLabFilter, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnLabFilterClick(); }));
    connect(BtnLabResetFilter, &QPushButton::clicked, this,
            guardedSlot([this](bool) { BtnLabResetFilterClick(); }));
}

void LabSheet::Load_LabData(const QString& group) {
    TDataModule1* dm = ctx_.dm;
    if (!ctx_.hasVisits()) {
        // No visits: show no rows rather than an earlier patient's.
        dm->QryLab->close();
        return;
    }
    // Set only after the no-visits return, so that path leaves the cursor alone; every later
    // return or exception restores it.
    WaitCursor wait;
    const QString hn = ctx_.hnText();
    dm->QryLabCheck->close();
    dm->QryLabCheck->setParam(QStringLiteral("hn"), hn);
    dm->QryLabCheck->open();

    dm->QryLabGroup->close();
    dm->QryLabGroup->open();
    refillGroups();

    SqlQuery* lab = dm->QryLab;
    // Closed before either branch so each one reopens the query with its own parameters.
    lab->close();
    if (dm->QryLabCheck->isEmpty()) {
        // No usable result in any group: an HN that matches no patient empties the grid; the
        // group and the captions stay as they were.
        lab->setParam(QStringLiteral("hn"), QStringLiteral("x"));
        lab->open();
        return;
    }
    lab->setParam(QStringLiteral("hn"), hn);
    lab->setParam(QStringLiteral("group"), group);
    lab->open();
    // Without a current record there are no dates to read, so the captions stay as they were.
    if (lab->recNo() < 0)
        return;
    for (int k = 1; k <= 9; ++k) {
        const QVariant date = lab->value(QStringLiteral("date%1").arg(k));
        if (date.isNull())
            continue;
        // A non-null date1 sets column 3 and date9 sets column 11; a null date skips its column.
        GridLabList->setCaption(kFirstResultColumn + k - 1,
                                buddhistCaption(dateFromDatabase(date), locale()));
    }
}

void LabSheet::refillGroups() {
    // Keeps the chosen group across the refresh of the list.
    const QVariant chosen = CboLabGroup->currentData();
    SqlQuery* groups = ctx_.dm->QryLabGroup;
    // Signals are blocked so that clearing and refilling the box emit no index-change
    // notifications.
    CboLabGroup->blockSignals(true);
    CboLabGroup->clear();
    for (int r = 0; r < groups->recordCount(); ++r) {
        CboLabGroup->addItem(groups->textAt(r, QStringLiteral("lab_items_group_name")),
                             groups->valueAt(r, QStringLiteral("lab_items_group_code")));
    }
    int index = -1;
    if (chosen.isValid()) {
        for (int i = 0; i < CboLabGroup->count(); ++i) {
            // Compared as text, so the same code matches even when the new row holds it as another
            // variant type.
            if (SqlQuery::asText(CboLabGroup->itemData(i)) == SqlQuery::asText(chosen)) {
                index = i;
                break;
            }
        }
    }
    // Index -1 when nothing was chosen or the group is gone, which leaves the box empty.
    CboLabGroup->setCurrentIndex(index);
    CboLabGroup->blockSignals(false);
}

void LabSheet::BtnLabFilterClick() {
    const QString value =
        CboLabGroup->currentIndex() < 0 ? QString() : SqlQuery::asText(CboLabGroup->currentData());
    // The code goes through strToInt64 and back to decimal text before it becomes the group
    // parameter.
    Load_LabData(QString::number(strToInt64(value)));
}

void LabSheet::BtnLabResetFilterClick() {
    Load_LabData(QStringLiteral("%"));
}

} // namespace kelvo
