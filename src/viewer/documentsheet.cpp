#include "viewer/documentsheet.h"

#include "platform/errors.h"
#include "platform/widgets/pdfviewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kelvo {

QString requiredText(const SqlQuery* query, int row, const QString& field) {
    const QVariant v = row >= 0 && row < query->recordCount() ? query->valueAt(row, field) : QVariant();
    if (v.isNull()) {
        throw ConvertError(QStringLiteral("Could not read the empty (NULL) value of '%1' as text").arg(field));
    }
    return SqlQuery::asText(v);
}

QString optionalText(const SqlQuery* query, int row, const QString& field) {
    if (row < 0 || row >= query->recordCount() || !query->hasField(field))
        return {};
    return SqlQuery::asText(query->valueAt(row, field));
}

PageBarParts makePageBar(const QString& member, PdfViewer* viewer, QWidget* parent) {
    Q_UNUSED(viewer);
    PageBarParts parts;
    parts.bar = new QWidget(parent);
    parts.bar->setObjectName(member + QStringLiteral("PageBar"));
    auto* row = new QHBoxLayout(parts.bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);
    parts.start = new QLineEdit(QStringLiteral("0"), parts.bar);
    parts.start->setAlignment(Qt::AlignCenter);
    parts.start->setFixedWidth(48);
    parts.end = new QLineEdit(QStringLiteral("0"), parts.bar);
    parts.end->setAlignment(Qt::AlignCenter);
    parts.end->setReadOnly(true);
    parts.end->setFixedWidth(48);
    QPalette pal = parts.end->palette();
    pal.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    parts.end->setPalette(pal);
    row->addWidget(parts.start);
    row->addWidget(new QLabel(QStringLiteral("จาก"), parts.bar));
    row->addWidget(parts.end);
    return parts;
}

PdfViewer* makeDocumentViewer(const QString& objectName, PdfDocument* document, QWidget* parent) {
    auto* view = new PdfViewer(parent);
    view->setObjectName(objectName);
    view->setHandMode(true);
    view->setDocument(document);
    return view;
}

} // namespace kelvo
