// The double-click road: HOSxP login, rights and opening the record window.
#include "launcher/notifyform.h"

namespace kelvo {

void TNotifyForm::AdvShaper1DblClick() {}

} // namespace kelvo
