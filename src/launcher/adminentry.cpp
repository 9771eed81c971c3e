// The administrator entry to the connection-settings dialog.
#include "launcher/notifyform.h"

namespace kelvo {

void TNotifyForm::ConnSetting() {}

} // namespace kelvo
