/*
 * Read-only controls follow one field of a query's current row. Each FieldBinding listens to its
 * query's currentChanged, reads the field's value, and passes it to a callback that its control
 * supplied. The value is passed only when it differs from the last one shown. DBImage keeps the
 * decoded picture, not the scaled one, and fits it to its room again on each resize.
 */
#include "platform/widgets/boundwidgets.h"
#include "platform/displaytext.h"

#include <QResizeEvent>

namespace kelvo {

FieldBinding::FieldBinding(QObject* owner, Apply apply) : QObject(owner), apply_(std::move(apply)) {}

void FieldBinding::bind(SqlQuery* query, const QString& field) {
    // Drops the old query's connection, so a rebind leaves a single source of updates.
    if (query_)
        disconnect(query_, nullptr, this, nullptr);
    query_ = query;
    field_ = field;
    if (query_) {
        // A reopening emits reset and then currentChanged: showing on the latter is enough.
        connect(query_, &SqlQuery::currentChanged, this, &FieldBinding::refresh);
    }
    // Shows the state at once, so a null query or a closed one clears the control.
    refresh();
}

QVariant FieldBinding::value() const {
    if (!query_ || !query_->active() || query_->recNo() < 0)
        return {};
    const int col = query_->fieldIndex(field_);
    // A missing field gives null here rather than the throw that value(field) makes.
    return col < 0 ? QVariant() : query_->valueAt(query_->recNo(), col);
}

void FieldBinding::refresh() {
    if (!apply_)
        return;
    // A control already showing this value is left alone: laying out a memo or a picture again
    // for the same text is most of a reload's drawing work.
    const QVariant v = value();
    // Type and null-ness are compared as well, so a null or a differently typed value is applied
    // again even where == alone might call it equal.
    if (applied_ && v.typeId() == shown_.typeId() && v.isNull() == shown_.isNull() && v == shown_)
        return;
    shown_ = v;
    // The first refresh always applies, even though shown_ starts null; a first null value still
    // clears the control.
    applied_ = true;
    apply_(v);
}

DBLabel::DBLabel(QWidget* parent) : QLabel(parent) {
    // Field text with markup is shown literally.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    binding_ = new FieldBinding(this, [this](const QVariant& v) { setText(kelvo::displayText(v)); });
}

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    binding_ = new FieldBinding(this, [this](const QVariant& v) {
        setText(kelvo::displayText(v));
        // Puts the start of a long value in view.
        setCursorPosition(0);
    });
}

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    binding_ = new FieldBinding(this, [this](const QVariant& v) { setPlainText(kelvo::displayText(v)); });
}

DBCheckBox::DBCheckBox(const QString& caption, const QString& checkedValue, QWidget* parent)
    : QCheckBox(caption, parent), checkedValue_(checkedValue) {
    // Display only: the box follows the row and takes no clicks or keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    binding_ = new FieldBinding(
        this, [this](const QVariant& v) { setChecked(!v.isNull() && SqlQuery::asText(v) == checkedValue_); });
}

DBImage::DBImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // Lets layouts shrink the label below the picture's size, so showPicture can scale it down.
    setMinimumSize(1, 1);
    binding_ = new FieldBinding(this, [this](const QVariant& v) {
        // Cleared first, so a null value or one that is no picture shows nothing of the previous
        // row.
        picture_ = QPixmap();
        if (!v.isNull()) {
            const QByteArray bytes = v.toByteArray();
            if (!bytes.isEmpty() && !picture_.loadFromData(bytes))
                picture_ = QPixmap();
        }
        showPicture();
    });
}

void DBImage::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showPicture();
}

void DBImage::showPicture() {
    if (picture_.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    // A picture that fits is shown at its own size and never enlarged. An 800×600 picture in a
    // 400×400 room becomes 400×300.
    if (picture_.width() <= room.width() && picture_.height() <= room.height())
        setPixmap(picture_);
    else
        setPixmap(picture_.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace kelvo
