/*
 * Computes which sheets show and which one opens first, where each later step of planSheets may
 * overwrite a startSheet chosen by an earlier one.
 */
#include "launcher/sheetplan.h"

namespace kelvo {

bool visibleTabSelected(const QString& visibleTab, int index) {
    if (index == 0)
        return visibleTab.contains(QStringLiteral(";0"));
    const QString digits = QString::number(index);
    // An occurrence of the digits counts only when no digit touches it on either side. In ";1,12",
    // index 1 matches at position 1, while index 2 occurs only inside 12 and is rejected.
    for (int at = int(visibleTab.indexOf(digits)); at >= 0; at = int(visibleTab.indexOf(digits, at + 1))) {
        const int end = at + int(digits.size());
        const bool digitBefore = at > 0 && visibleTab.at(at - 1).isDigit();
        const bool digitAfter = end < visibleTab.size() && visibleTab.at(end).isDigit();
        if (!digitBefore && !digitAfter)
            return true;
    }
    return false;
}

SheetPlan planSheets(const ViewingRights& rights, const QString& visibleTab, int startNumber) {
    SheetPlan plan;
    static constexpr int kOpdSheets[] = {SheetEKG, SheetLabout,  SheetRefer,
                                         SheetUS,  SheetOPDScan, SheetPatho};
    if (rights.viewEmr) {
        for (int i = SheetEMR; i <= SheetXray; ++i)
            plan.visible[i] = visibleTabSelected(visibleTab, i);
    }
    if (rights.opdScan) {
        for (int i : kOpdSheets) {
            if (startNumber == i + 1)
                plan.startSheet = i;
        }
        for (int i : kOpdSheets)
            plan.visible[i] = visibleTabSelected(visibleTab, i);
    }
    if (rights.ipdScan) {
        if (startNumber == SheetIPD + 1)
            plan.startSheet = SheetIPD;
        plan.visible[SheetIPD] = visibleTabSelected(visibleTab, SheetIPD);
    }
    // This check runs last, so a visible sheet wins over the rights-only choice above. Numbers of
    // 0 or above 12 are ignored here, and with no match startSheet stays -1.
    if (startNumber >= 1 && startNumber <= SheetCount && plan.visible[startNumber - 1])
        plan.startSheet = startNumber - 1;
    return plan;
}

} // namespace kelvo
