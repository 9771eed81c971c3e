// Which record-window sheets show and which opens first, from the visible-sheet list, the
// start-sheet number and the three viewing rights.
#include "launcher/sheetplan.h"
#include "platform/convert.h"
#include "platform/errors.h"

#include <QList>
#include <gtest/gtest.h>

using namespace kelvo;

namespace {
// Both lists begin with ";" because, per the first test below, index 0 is selected only when
// written as ";0"; kAll names every index up to 11, while kDefault stops at 10.
const QString kAll = QStringLiteral(";0,1,2,3,4,5,6,7,8,9,10,11");
const QString kDefault = QStringLiteral(";0,1,2,3,4,5,6,7,8,9,10");

// Turns the plan's per-sheet flags into the ascending list of shown indexes, so a case can state
// them as one QList.
QList<int> visibleOf(const SheetPlan& p) {
    QList<int> out;
    for (int i = 0; i < SheetCount; ++i) {
        if (p.visible[i])
            out << i;
    }
    return out;
}
} // namespace

TEST(SheetPlan, VisibleListSelectsWholeNumbers) {
    struct Case {
        const char* list;
        QList<int> selected;
    };
    // Matching is by whole comma-separated numbers: ";10" selects only 10 and neither 1 nor 0, and
    // an empty list selects nothing.
    const Case cases[] = {
        {";0,1,2,3,4,5,6,7,8,9,10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {";10", {10}}, // 10 holds the digits of 1 and 0, but neither as a whole number
        {";1,10", {1, 10}},
        {";11", {11}},
        {";0", {0}},
        {";5,11", {5, 11}},
        {"", {}},
        {"0,1", {1}}, // index 0 needs ";0"
    };
    for (const Case& c : cases) {
        QList<int> got;
        // Asking for each index from 0 to SheetCount - 1 in turn keeps got ascending, like the
        // expected lists.
        for (int i = 0; i < SheetCount; ++i) {
            if (visibleTabSelected(QString::fromLatin1(c.list), i))
                got << i;
        }
        EXPECT_EQ(got, c.selected) << c.list;
    }
}

// Only a plain integer, sign allowed, converts; empty text, trailing letters, a leading space or a
// decimal point each throw ConvertError.
TEST(SheetPlan, StartSheetNumberMustBeAnInteger) {
    EXPECT_EQ(strToInt("12"), 12);
    EXPECT_EQ(strToInt("-1"), -1);
    for (const char* bad : {"", "x", "1x", " 1", "1.0"})
        EXPECT_THROW(strToInt(bad), ConvertError) << bad;
}

TEST(SheetPlan, VisibilityAndStartSheetByRights) {
    struct Case {
        const char* name;
        bool emr, opd, ipd;
        QString list;
        int start;
        QList<int> visible;
        int startSheet;
    };
    const QList<int> all12 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const QList<int> defaultVisible = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Going by these cases, an EMR-only user keeps indexes 0 to 4, an OPD-scan-only user keeps 5
    // to 9, and without the IPD right index 10 drops out; start numbers 0 and 13 give -1, and
    // start 12 gives SheetPatho although index 11 is not listed.
    const Case cases[] = {
        {"index 10 alone, all rights", true, true, true, ";10", 1, {10}, -1},
        {"all selected, start 3", true, true, true, kAll, 3, all12, SheetLab},
        {"all selected, start 4", true, true, true, kAll, 4, all12, SheetDrug},
        {"all selected, start 8", true, true, true, kAll, 8, all12, SheetRefer},
        {"all selected, start 9", true, true, true, kAll, 9, all12, SheetUS},
        {"all selected, start 1", true, true, true, kAll, 1, all12, SheetEMR},
        {"default list, start 12, OPD scan", false, true, false, kDefault, 12, {5, 6, 7, 8, 9}, SheetPatho},
        {"default list, start 12, all rights", true, true, true, kDefault, 12, defaultVisible, SheetPatho},
        {"start 2 with index 1 unselected", true, true, true, ";0,2,3", 2, {0, 2, 3}, -1},
        {"start 11 without the IPD right",
         true,
         true,
         false,
         kAll,
         11,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
         -1},
        {"start 11 with the IPD right, hidden", false, false, true, ";0", 11, {}, SheetIPD},
        {"start 6 for an EMR-only user", true, false, false, kAll, 6, {0, 1, 2, 3, 4}, -1},
        {"start outside 1 to 12", true, true, true, kAll, 13, all12, -1},
        {"start 0", true, true, true, kAll, 0, all12, -1},
        {"OPD scan hidden, start 10", false, true, true, ";5,10", 10, {5, 10}, SheetOPDScan},
    };
    for (const Case& c : cases) {
        // The rights go in the order EMR, OPD, IPD, as in the Case fields.
        const SheetPlan p = planSheets({c.emr, c.opd, c.ipd}, c.list, c.start);
        EXPECT_EQ(visibleOf(p), c.visible) << c.name;
        EXPECT_EQ(p.startSheet, c.startSheet) << c.name;
    }
}
