#pragma once
// Places the summary, laboratory, drug comparison and X-ray sheets into the record window and
// hooks their loaders.

namespace kelvo {

class TMainForm;

void attachHistorySheets(TMainForm& form);

} // namespace kelvo
