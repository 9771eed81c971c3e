#pragma once
// Which sheets of the record window show and which one opens first, from the visible-sheet
// list, the start-sheet number and the user's three viewing rights.

#include <QString>
#include <array>

namespace kelvo {

// Sheet indices in the visible-sheet list; the start-sheet number of a sheet is its index + 1.
enum SheetIndex {
    SheetEMR = 0,
    SheetDiag = 1,
    SheetLab = 2,
    SheetDrug = 3,
    SheetXray = 4,
    SheetEKG = 5,
    SheetLabout = 6,
    SheetRefer = 7,
    SheetUS = 8,
    SheetOPDScan = 9,
    SheetIPD = 10,
    SheetPatho = 11,
    SheetCount = 12
};

// True when the visible-sheet list (";" then indices separated by ",") selects the index: index 0
// when the list contains ";0", any other when its digits stand in the list as a whole number.
bool visibleTabSelected(const QString& visibleTab, int index);

struct SheetPlan {
    std::array<bool, SheetCount> visible{};
    int startSheet = -1; // index of the sheet to open on; -1 for none
};

// The user's three viewing rights.
struct ViewingRights {
    bool viewEmr = false;
    bool opdScan = false;
    bool ipdScan = false;
};

// An OPD-document sheet (EKG, outside lab, referral, ultrasound, OPD scans, pathology) or the IPD
// sheet becomes the start sheet for a user with its right even when the list hides it; any sheet
// becomes the start sheet when it is visible.
SheetPlan planSheets(const ViewingRights& rights, const QString& visibleTab, int startNumber);

} // namespace kelvo
