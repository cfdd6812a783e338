#include "ui/ComboBox.h"

#include "ui/FocusLeave.h"

#include <QLineEdit>
#include <QValidator>

namespace ui {

namespace {
// Only text found in some item can be typed: what the operator types narrows the list, it never
// becomes a value no list holds.
class ItemsValidator : public QValidator {
public:
    explicit ItemsValidator(const ComboBox* box) : QValidator(const_cast<ComboBox*>(box)), box_(box) {}

    State validate(QString& input, int&) const override
    {
        if (input.isEmpty() || box_->count() == 0)
            return Intermediate;
        if (box_->findText(input, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            return Acceptable;
        return box_->findText(input, Qt::MatchContains) >= 0 ? Intermediate : Invalid;
    }

private:
    const ComboBox* box_;
};
}  // namespace

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(20);
    // SAT's catalog texts run to a hundred characters; the box must not widen its form to them.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(20);
    setCurrentIndex(-1);
    setValidator(new ItemsValidator(this));
    // Connected before any form's handler: they see the item the typed text settled on.
    connect(this, &ComboBox::focusLeft, this, &ComboBox::settleOnItem);
    detail::emitFocusLeft(this);
}

void ComboBox::setFreeText(bool free)
{
    m_freeText = free;
    setValidator(free ? nullptr : new ItemsValidator(this));
}

void ComboBox::settleOnItem()
{
    const QString typed = currentText();
    if (m_freeText || typed.isEmpty() || position() > 0 || count() == 0)
        return;
    int at = findText(typed, Qt::MatchStartsWith);
    if (at < 0)
        at = findText(typed, Qt::MatchContains);
    if (at >= 0)
        setCurrentIndex(at);
    else
        setPosition(0);
}

void ComboBox::setItems(const QStringList& list)
{
    clear();
    addItems(list);
    setCurrentIndex(-1);
    setEditText(QString());
}

QStringList ComboBox::items() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

int ComboBox::position() const
{
    const QString shown = currentText();
    const int current = currentIndex();
    if (current >= 0 && itemText(current) == shown)
        return current + 1;
    return findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive) + 1;
}

void ComboBox::setPosition(int position)
{
    if (position >= 1 && position <= count()) {
        setCurrentIndex(position - 1);
    } else {
        setCurrentIndex(-1);
        setEditText(QString());
    }
}

void ComboBox::setText(const QString& text)
{
    const int at = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        setCurrentIndex(at);
    else
        setEditText(text);
}

}  // namespace ui
