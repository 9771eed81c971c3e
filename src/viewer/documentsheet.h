#pragma once
// What the scanned-document sheets (OPD scans, the five document-type sheets, IPD scans) need
// from the record window around them, and the small pieces they share.
//
// The record window owns the shown document, the document road (copy out, watermark, protect,
// show, audit row), the confidential-document question, the HN box, the page control and the
// flags that keep the document grids' focus handlers quiet while a loader or a filter moves
// their lists. The sheets reach all of it through DocumentSheetHost only.

#include "data/datamodule.h"
#include "platform/sqlquery.h"

#include <QString>
#include <QVariant>
#include <QVector>

class QLineEdit;
class QWidget;

namespace kelvo {

class PdfDocument;
class PdfViewer;
class DataGrid;

enum class DocumentSide { OPD, IPD };

class DocumentSheetHost {
public:
    virtual ~DocumentSheetHost() = default;

    virtual TDataModule1* dataModule() const = 0;
    // The window's FlgonLoad: a document loader or filter is at work; the document grids' focus
    // handlers do nothing while it is set.
    virtual bool& loadingDocuments() = 0;
    // flgCboTypeChage and flgCboDoctorChage: the OPD type filter, the OPD doctor filter is at work.
    virtual bool& typeFilterAtWork() = 0;
    virtual bool& doctorFilterAtWork() = 0;
    // Page index of the active sheet of the page control; -1 without one.
    virtual int activePageIndex() const = 0;
    // The text of the HN box as it stands.
    virtual QString hnText() const = 0;
    // The shown document that every sheet viewer is attached to.
    virtual PdfDocument* shownDocument() const = 0;
    // Opens one OPD document in the viewer and fills the two page edits (Load_PDF).
    virtual void loadOpdDocument(PdfViewer* view, QLineEdit* start, QLineEdit* end, const QString& doctypeId,
                                 const QString& tbl, const QString& vn, const QString& hn) = 0;
    // Opens the IPD document of the IPD list's current row with the given type (Load_IPDPDF).
    virtual void loadIpdDocument(const QString& doctype) = 0;
    // The confidential-document question; true when the answer passed.
    virtual bool askDocumentPassword(DocumentSide side) = 0;
};

// The value of a field in a row of a list, as text for opening a document. A NULL value cannot
// be read as text: throws ConvertError naming the field, so the handler that reads it ends in
// the default error box before anything is opened.
QString requiredText(const SqlQuery* query, int row, const QString& field);
// The same, but NULL (or no row) reads as empty text.
QString optionalText(const SqlQuery* query, int row, const QString& field);

// The page bar along the top of a document sheet, with the current-page and page-count edits.
struct PageBarParts {
    QWidget* bar = nullptr;
    QLineEdit* start = nullptr;
    QLineEdit* end = nullptr;
};
PageBarParts makePageBar(const QString& member, PdfViewer* viewer, QWidget* parent);

// A viewer set up as the document sheets use it: grey ground, hand mode, no context menu, the
// shown document as its document.
PdfViewer* makeDocumentViewer(const QString& objectName, PdfDocument* document, QWidget* parent);

} // namespace kelvo
