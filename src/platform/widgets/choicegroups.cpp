/*
 * Builds framed choice widgets and a text-holding spin edit. Both groups place their item widgets
 * through one shared column-major grid helper. The check group's value text lists the indices of
 * its ticked items. Each radio button's id in its QButtonGroup equals its item index, so the group
 * reports the chosen index directly and the item's value is looked up from it. setValue reads back
 * the text that value gives. The spin edit leaves free text in its line edit and only treats it as
 * a number when stepping.
 */
#include "platform/widgets/choicegroups.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace kelvo {
namespace {

// Column-major placement: the first column gets the first ceil(n / columns) items.
template <class W> void arrange(QGroupBox* box, const QList<W*>& widgets, int columns) {
    // The grid becomes the box's layout, so it is built after every item widget has been created.
    auto* grid = new QGridLayout(box);
    columns = std::max(1, columns);
    // Rounds up. For example, 7 items in 3 columns give perColumn 3, so items 0-2 fill column 0,
    // items 3-5 fill column 1 and item 6 sits alone in column 2. Four items in 3 columns give
    // perColumn 2 and use only two columns.
    const int perColumn = std::max<int>(1, (int(widgets.size()) + columns - 1) / columns);
    for (int i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], i % perColumn, i / perColumn);
}

} // namespace

CheckGroup::CheckGroup(const QString& title, const QStringList& captions, int columns, QWidget* parent)
    : QGroupBox(title, parent) {
    for (int i = 0; i < captions.size(); ++i) {
        auto* box = new QCheckBox(captions[i], this);
        // Object names item0, item1, … follow the caption order and match the indices that value()
        // reports.
        box->setObjectName(QStringLiteral("item%1").arg(i));
        items_ << box;
    }
    arrange(this, items_, columns);
}

QString CheckGroup::value() const {
    QStringList ticked;
    for (int i = 0; i < items_.size(); ++i) {
        if (items_[i]->isChecked())
            ticked << QString::number(i);
    }
    // Ticked items 0 and 2 give ";0,2". With none ticked the result is empty, with no leading ';'.
    return ticked.isEmpty() ? QString() : u';' + ticked.join(u',');
}

void CheckGroup::setValue(const QString& value) {
    // Starts with every item unticked, so any item the value does not name ends up cleared rather
    // than left as it was.
    QList<bool> tick(items_.size(), false);
    if (value.startsWith(u';')) {
        // With three items, ";2,x,9" ticks only item 2: "x" fails toInt and 9 is out of range. An
        // index listed twice ticks its item once.
        const QStringList parts = value.mid(1).split(u',');
        for (const QString& part : parts) {
            bool ok = false;
            const int index = part.toInt(&ok);
            if (ok && index >= 0 && index < items_.size())
                tick[index] = true;
        }
    }
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setChecked(tick[i]);
}

RadioGroup::RadioGroup(const QString& title, const QList<Item>& items, int columns, QWidget* parent)
    : QGroupBox(title, parent), items_(items), group_(new QButtonGroup(this)) {
    for (int i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(items_[i].caption, this);
        button->setObjectName(QStringLiteral("item%1").arg(i));
        // The id given here is the item index, which is what checkedId later returns to itemIndex.
        group_->addButton(button, i);
        buttons_ << button;
    }
    arrange(this, buttons_, columns);
}

int RadioGroup::itemIndex() const {
    // checkedId gives -1 when no button is checked.
    return group_->checkedId();
}

// Any index outside 0..count-1, including -1, clears the choice.
void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < buttons_.size()) {
        buttons_[index]->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its chosen button.
    group_->setExclusive(false);
    for (QRadioButton* b : std::as_const(buttons_))
        b->setChecked(false);
    // Exclusivity is restored after clearing, so checking a button later unchecks the previous
    // choice again.
    group_->setExclusive(true);
}

QString RadioGroup::value() const {
    const int index = itemIndex();
    if (index < 0)
        return {};
    return items_[index].value.toString();
}

void RadioGroup::setValue(const QString& text) {
    for (int i = 0; i < items_.size(); ++i) {
        const QVariant& v = items_[i].value;
        bool match = false;
        // Integer items compare numerically. For example, " 3 " and "3.0" both choose an item
        // whose value is 3, while "3.5" or "abc" match nothing.
        if (v.typeId() == QMetaType::Int) {
            bool ok = false;
            const double number = text.trimmed().toDouble(&ok);
            match = ok && number == v.toInt();
        } else {
            match = text == v.toString();
        }
        if (match) {
            setItemIndex(i);
            return;
        }
    }
    setItemIndex(-1);
}

TextSpinEdit::TextSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {}

void TextSpinEdit::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, so setRange(5, 2) gives the range 5..5.
    maximum_ = std::max(minimum, maximum);
}

QString TextSpinEdit::editText() const {
    return lineEdit()->text();
}

void TextSpinEdit::setEditText(const QString& text) {
    lineEdit()->setText(text);
}

void TextSpinEdit::stepBy(int steps) {
    bool ok = false;
    const qint64 number = editText().toLongLong(&ok);
    // Text that does not parse, such as "" or "ab", jumps to the minimum instead of stepping. The
    // result is then clamped, so "150" stepped up with maximum 99 becomes 99.
    const qint64 stepped = ok ? number + steps : minimum_;
    setEditText(QString::number(std::clamp<qint64>(stepped, minimum_, maximum_)));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TextSpinEdit::stepEnabled() const {
    bool ok = false;
    const qint64 number = editText().toLongLong(&ok);
    // Non-numeric text enables both arrows, so the user can still step it onto the minimum.
    if (!ok)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (number < maximum_)
        enabled |= StepUpEnabled;
    if (number > minimum_)
        enabled |= StepDownEnabled;
    return enabled;
}

} // namespace kelvo
