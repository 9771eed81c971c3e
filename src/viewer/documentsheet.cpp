/*
 * Helpers shared by the record window's document sheets. Two readers pull text out of a query row:
 * one throws when the value is NULL or the row is out of range, the other returns empty text. A
 * delegate colours each row's text through a callback. Factories lay out the document list's
 * columns and build each sheet's page bar and viewer. ListPins empties its pins and refills them
 * from a read that runs at the end of the current action.
 */
#include "viewer/documentsheet.h"

#include "platform/actionscope.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/widgets/pdfviewer.h"
#include "viewer/pagebar.h"

#include <QHash>
#include <QToolButton>

namespace kelvo {

QString requiredText(const SqlQuery* query, int row, const QString& field) {
    // A row outside 0..recordCount()-1 yields an invalid QVariant, which isNull() treats as NULL,
    // so it throws the same ConvertError as a stored NULL.
    const QVariant v = row >= 0 && row < query->recordCount() ? query->valueAt(row, field) : QVariant();
    if (v.isNull()) {
        throw ConvertError(
            QStringLiteral("Could not read the empty (NULL) value of '%1' as text").arg(field));
    }
    return SqlQuery::asText(v);
}

QString optionalText(const SqlQuery* query, int row, const QString& field) {
    // A missing field or an out-of-range row gives empty text instead of an error, so callers can
    // read columns that only some queries carry.
    if (row < 0 || row >= query->recordCount() || !query->hasField(field))
        return {};
    return SqlQuery::asText(query->valueAt(row, field));
}

RowColourDelegate::RowColourDelegate(std::function<QColor(int)> colour, int rowRole, QObject* parent)
    : QStyledItemDelegate(parent), colour_(std::move(colour)), rowRole_(rowRole) {}

void RowColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    // With a negative rowRole_ the view's own row number is passed to the callback; otherwise the
    // number comes from that role, and an index without it is painted unchanged.
    const QVariant row = rowRole_ < 0 ? QVariant(index.row()) : index.data(rowRole_);
    if (row.isValid()) {
        QColor c(Qt::black);
        try {
            // If the callback throws, the text stays black.
            c = colour_(row.toInt());
        } catch (const std::exception& e) {
            // No error box inside a drawing: show it once the drawing is done.
            if (!failureShown_) {
                // failureShown_ is never reset, so only the first failure in the delegate's
                // lifetime queues an error box.
                failureShown_ = true;
                const QString text = errorText(e);
                // Queued so the box opens after painting returns; const_cast is needed because
                // paint() is const.
                QMetaObject::invokeMethod(
                    const_cast<RowColourDelegate*>(this), [text] { dialogs::showError(text); },
                    Qt::QueuedConnection);
            }
        }
        opt.palette.setColor(QPalette::Text, c);
        // Both roles get the colour so a selected row keeps it.
        opt.palette.setColor(QPalette::HighlightedText, c);
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

QVector<GridColumn> documentListColumns(const QString& dateField) {
    // Every column is captioned with its field name except the date column, whose field is chosen
    // by the caller.
    return {
        {QStringLiteral("admit"), QStringLiteral("admit"), 40, false},
        {QStringLiteral("dater"), QStringLiteral("dater"), 80, false},
        {QStringLiteral("vn"), QStringLiteral("vn"), 80, false},
        {QStringLiteral("hn"), QStringLiteral("hn"), 80, false},
        {QStringLiteral("doctype_id"), QStringLiteral("doctype_id"), 40, false},
        {QStringLiteral("DocTypeName"), QStringLiteral("DocTypeName"), 120, false},
        {dateField, QStringLiteral("วันที่มารับบริการ"), 166, true},
        {QStringLiteral("ishiden"), QStringLiteral("ishiden"), 20, false},
        {QStringLiteral("tbl"), QStringLiteral("tbl"), 80, false},
    };
}

PageBar* makeSheetPageBar(const QString& member, PdfViewer* viewer, std::function<void()> preview,
                          QWidget* parent) {
    auto* bar = new PageBar(PageBar::Kind::Sheet, parent);
    bar->setViewer(viewer);
    bar->nameControls(member);
    // The buttons whose names do not follow the member's pattern.
    static const QHash<QString, QString> irregular = {
        {QStringLiteral("BtnEKGZoomIn"), QStringLiteral("BtnEKGZoomin")},
        {QStringLiteral("BtnEKGZoomOut"), QStringLiteral("BtnEKGZoomout")},
        {QStringLiteral("BtnREFRotateClockwise"), QStringLiteral("BtnReferRotateClockwise")},
        {QStringLiteral("BtnREFCounterclockwise"), QStringLiteral("BtnReferCounterclockwise")},
        {QStringLiteral("BtnPatCounterclockwise"), QStringLiteral("BtnPATCounterclockwise")},
        {QStringLiteral("BtnPatPreview"), QStringLiteral("BtnPatPreviewClick")},
        {QStringLiteral("BtnOPDPDFZoomOut"), QStringLiteral("BtnOPDPDFZoomout")},
        {QStringLiteral("BtnOPDPDFRotateClockwise"), QStringLiteral("BtnOPDRotateClockwise")},
        {QStringLiteral("BtnOPDPDFCounterclockwise"), QStringLiteral("BtnOPDCounterclockwise")},
    };
    // Runs after nameControls() and renames only names that are keys of the table; for example,
    // BtnEKGZoomIn becomes BtnEKGZoomin.
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        const auto it = irregular.constFind(button->objectName());
        if (it != irregular.constEnd())
            button->setObjectName(*it);
    }
    bar->setPreviewCommand(std::move(preview));
    return bar;
}

PdfViewer* makeSheetViewer(const QString& objectName, PdfDocument* document, QWidget* parent) {
    PdfViewer* view = makeDocumentViewer(objectName, parent);
    view->setDocument(document);
    return view;
}

void ListPins::due(QObject* owner, int rows, std::function<void()> read) {
    clear(rows);
    // With zero rows nothing is scheduled, so the pins stay cleared.
    if (rows > 0)
        ActionScope::atEndOnce(owner, due_, std::move(read));
}

void ListPins::read(int rows, const std::function<QVector<bool>()>& ask) {
    clear(rows);
    ++reads_;
    // The pins are replaced by whatever ask() returns; its length is not checked against rows.
    pinned_ = ask();
}

} // namespace kelvo
