#pragma once
// Controls bound to one field of a query, following its current row (read-only: nothing here
// writes a value back).
//
// Each control shows the field's value of the query's current row and updates itself when the
// query is opened, refreshed, closed or moves to another row. With no row, a closed query, no
// binding or a field that the query does not have, the control shows the empty value. Texts are
// displayText of the value (null gives "", a time of day the workstation's long time format).
//
//   DBLabel     QLabel, the value as plain text
//   DBEdit      one-line read-only edit
//   DBMemo      multi-line read-only text
//   DBCheckBox  checked when the value equals the checked value, unchecked otherwise (also for
//               the unchecked value, null and any other value); display-only, takes no clicks
//   DBImage     the value as a picture (any format Qt reads), scaled to fit keeping its aspect;
//               a value that is no picture shows nothing
//
// Usage: auto* e = new DBEdit(parent); e->setDataBinding(dm->QryOPD, "staff");

#include "platform/sqlquery.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

namespace kelvo {

// The binding that the controls share: watches a query and calls apply with the field's value.
class FieldBinding : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(const QVariant& value)>;
    FieldBinding(QObject* owner, Apply apply);

    void bind(SqlQuery* query, const QString& field);
    SqlQuery* query() const { return query_; }
    const QString& field() const { return field_; }
    // The field's value in the current row; null when there is none.
    QVariant value() const;
    // Shows the current value again.
    void refresh();

private:
    QPointer<SqlQuery> query_;
    QString field_;
    Apply apply_;
    QVariant shown_;
    bool applied_ = false;
};

class DBLabel : public QLabel {
    Q_OBJECT
public:
    explicit DBLabel(QWidget* parent = nullptr);
    void setDataBinding(SqlQuery* query, const QString& field) { binding_->bind(query, field); }
    FieldBinding* binding() const { return binding_; }

private:
    FieldBinding* binding_;
};

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void setDataBinding(SqlQuery* query, const QString& field) { binding_->bind(query, field); }
    FieldBinding* binding() const { return binding_; }

private:
    FieldBinding* binding_;
};

class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void setDataBinding(SqlQuery* query, const QString& field) { binding_->bind(query, field); }
    FieldBinding* binding() const { return binding_; }

private:
    FieldBinding* binding_;
};

class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    DBCheckBox(const QString& caption, const QString& checkedValue, QWidget* parent = nullptr);
    void setDataBinding(SqlQuery* query, const QString& field) { binding_->bind(query, field); }
    FieldBinding* binding() const { return binding_; }
    const QString& checkedValue() const { return checkedValue_; }

protected:
    bool hitButton(const QPoint&) const override { return false; }

private:
    FieldBinding* binding_;
    QString checkedValue_;
};

class DBImage : public QLabel {
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);
    void setDataBinding(SqlQuery* query, const QString& field) { binding_->bind(query, field); }
    FieldBinding* binding() const { return binding_; }
    // The picture as read from the field (null when the value is no picture).
    const QPixmap& picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture();

    FieldBinding* binding_;
    QPixmap picture_;
};

} // namespace kelvo
