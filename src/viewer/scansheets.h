#pragma once
// The record window's scanned-document sheets (the five document-type sheets, OPD scans, IPD
// scans) and what they reach of the window: the data module, the HN box, the page control, the
// flags, the shown document and the document road.

#include "viewer/documentsheet.h"

#include <QObject>
#include <QVector>

namespace kelvo {

class TMainForm;
class DocTypeSheet;
class OPDScanSheet;
class IPDScanSheet;

class MainFormDocumentHost : public QObject, public DocumentSheetHost {
    Q_OBJECT
public:
    explicit MainFormDocumentHost(TMainForm& form);

    TDataModule1* dataModule() const override;
    bool& loadingDocuments() override;
    bool& typeFilterAtWork() override;
    bool& doctorFilterAtWork() override;
    int activePageIndex() const override;
    QString hnText() const override;
    PdfDocument* shownDocument() const override;
    void loadOpdDocument(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& doctypeId,
                         const QString& tbl, const QString& vn, const QString& hn) override;
    void loadIpdDocument(const QString& doctype) override;
    bool askDocumentPassword(DocumentSide side) override;
    void showPreview() override;

private:
    TMainForm& form_;
};

// The document sheet of a page: one of the five document-type pages, OPD scans or IPD scans.
QWidget* buildScanSheet(TMainForm& form, int page);

} // namespace kelvo
