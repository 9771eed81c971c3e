#pragma once
// What a sheet of the record window needs from the window around it: the data module, the HN in
// the search box, and the window's visit-list reload flag.

#include "data/datamodule.h"

#include <QString>
#include <functional>

namespace kelvo {

struct SheetContext {
    TDataModule1* dm = nullptr;
    // The text of the record window's HN box (padded by the search).
    std::function<QString()> hn;
    // Sets the window's flgLoad: focus changes in the visit list may load a visit again.
    std::function<void()> setFlgLoad;

    QString hnText() const { return hn ? hn() : QString(); }
    // True when the record window's visit list holds at least one visit.
    bool hasVisits() const { return dm && dm->QryOPD->recordCount() > 0; }
};

} // namespace kelvo
