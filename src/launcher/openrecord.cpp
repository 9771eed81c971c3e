// The double-click road, second half: the record window on the patient of the visit that HOSxP
// holds locked on this computer, or empty on its search box without a lock.
#include "launcher/notifyform.h"

namespace kelvo {

// The record window that an earlier double-click opened closes; it frees itself once control
// is back in the event loop.
void TNotifyForm::closeRecordWindow() {
    // Filled in with the record window.
}

void TNotifyForm::openRecordWindow() {
    // Filled in with the record window.
}

} // namespace kelvo
