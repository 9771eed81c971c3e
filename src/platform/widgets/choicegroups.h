#pragma once
// Framed groups of choices laid out in columns (items fill a column top to bottom, then the
// next): a check group whose value is the list of its ticked items, and a radio group whose
// value is the value of its chosen item.

#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QList>
#include <QStringList>
#include <QVariant>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QRadioButton;

namespace kelvo {

class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    CheckGroup(const QString& title, const QStringList& captions, int columns, QWidget* parent = nullptr);

    int count() const { return int(items_.size()); }
    QCheckBox* item(int index) const { return items_.value(index); }

    // ";" and the 0-based indices of the ticked items in ascending order, separated by commas;
    // "" when none is ticked.
    QString value() const;
    // Ticks exactly the items that a value lists. Indices that name no item, and parts that are
    // not numbers, are passed over; a text without the leading ";" ticks nothing.
    void setValue(const QString& value);

private:
    QList<QCheckBox*> items_;
};

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    struct Item {
        QString caption;
        QVariant value; // an integer or a text
    };
    RadioGroup(const QString& title, const QList<Item>& items, int columns, QWidget* parent = nullptr);

    int count() const { return int(items_.size()); }
    QRadioButton* item(int index) const { return buttons_.value(index); }
    // Index of the chosen item, -1 when none is chosen.
    int itemIndex() const;
    void setItemIndex(int index);

    // The chosen item's value as decimal text; "" when no item is chosen.
    QString value() const;
    // Chooses the first item whose value equals the text: a text value as text, an integer value
    // as a number. A text that matches no item leaves no item chosen.
    void setValue(const QString& text);

private:
    QList<Item> items_;
    QList<QRadioButton*> buttons_;
    QButtonGroup* group_;
};

// A spin edit whose text is what the settings hold, digits or not: the text is shown and given
// back exactly as the box holds it (hiding, showing and focus changes leave it alone); the arrows,
// the arrow keys and the wheel step the number it reads, within its range.
class TextSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TextSpinEdit(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    QString editText() const;
    void setEditText(const QString& text);

    // Steps the number in the box; a text that is no number steps to the minimum.
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int minimum_ = 0;
    int maximum_ = 99;
};

} // namespace kelvo
