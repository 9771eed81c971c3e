#pragma once
// Builds the summary, laboratory, drug comparison and X-ray sheets of the record window.

class QWidget;

namespace kelvo {

class TMainForm;

// The sheet of one of the pages PageDiag, PageLab, PageDrug and PageXray.
QWidget* buildHistorySheet(TMainForm& form, int page);

} // namespace kelvo
