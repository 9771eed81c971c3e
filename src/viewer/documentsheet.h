#pragma once
// What the scanned-document sheets (OPD scans, the five document-type sheets, IPD scans) need
// from the record window around them, and the small pieces they share.
//
// The record window owns the shown document, the document road (copy out, watermark, protect,
// show, audit row), the confidential-document question, the HN box, the page control and the
// flags that keep the document grids' focus handlers quiet while a loader or a filter moves
// their lists. The sheets reach all of it through DocumentSheetHost only.

#include "data/datamodule.h"
#include "platform/querymodel.h"
#include "platform/sqlquery.h"
#include "viewer/documentroad.h"

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QVector>
#include <functional>

class QLineEdit;
class QWidget;

namespace kelvo {

class PageBar;
class PdfDocument;
class PdfViewer;
class DataGrid;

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
    // Opens a preview window on the shown document.
    virtual void showPreview() = 0;
};

// The value of a field in a row of a list, as text for opening a document. A NULL value cannot
// be read as text: throws ConvertError naming the field, so the handler that reads it ends in
// the default error box before anything is opened.
QString requiredText(const SqlQuery* query, int row, const QString& field);
// The same, but NULL (or no row) reads as empty text.
QString optionalText(const SqlQuery* query, int row, const QString& field);

// Draws every cell of a document list in the colour that its sheet gives the row (also on the
// focused row), asking once per drawn cell. The row is the one the given role holds, or the
// cell's own row when the role is -1; a cell without a row keeps the grid's colour. A failure of
// the colour rule is caught: the cell is drawn black and the failure is shown once, after the
// drawing, in the default error box.
class RowColourDelegate : public QStyledItemDelegate {
public:
    RowColourDelegate(std::function<QColor(int row)> colour, int rowRole, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::function<QColor(int)> colour_;
    int rowRole_;
    mutable bool failureShown_ = false;
};

// The page bar along the top of a document sheet, bound to the sheet's viewer; its controls are
// named after the member (BtnEKGFirst ...), its preview button runs the given command.
PageBar* makeSheetPageBar(const QString& member, PdfViewer* viewer, std::function<void()> preview,
                          QWidget* parent);

// The nine positions of a document-list row, as the OPD scan grid and the document-type grids
// show them: everything hidden but the visit date, taken from dateField.
QVector<GridColumn> documentListColumns(const QString& dateField);

// A document viewer of a sheet, attached to the shown document.
PdfViewer* makeSheetViewer(const QString& objectName, PdfDocument* document, QWidget* parent);

// The pins of a document list's rows, read once per list load and per pin change, so that drawing
// a row never queries.
class ListPins {
public:
    // The list now holds rows rows, none shown pinned; read runs once the action that loaded
    // them has done its own work (at most once per action, and not once owner is gone).
    void due(QObject* owner, int rows, std::function<void()> read);
    // Reads the pins afresh (counted in reads()): every row of a list of rows rows shows unpinned
    // until ask, one statement, answers with the pins per list row.
    void read(int rows, const std::function<QVector<bool>()>& ask);
    // A list of rows rows none of which can carry a pin: nothing was read.
    void clear(int rows) { pinned_ = QVector<bool>(rows, false); }
    bool pinned(int row) const { return row >= 0 && row < pinned_.size() && pinned_[row]; }
    int reads() const { return reads_; }

private:
    QVector<bool> pinned_;
    bool due_ = false;
    int reads_ = 0;
};

} // namespace kelvo
