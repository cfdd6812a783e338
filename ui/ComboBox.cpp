#include "ui/ComboBox.h"

#include "ui/FocusLeave.h"

#include <QLineEdit>

namespace ui {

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
    detail::emitFocusLeft(this);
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
