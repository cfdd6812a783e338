#include "ui/MaskEdit.h"

#include "ui/FocusLeave.h"
#include "ui/Format.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QValidator>

#include <functional>

namespace ui {
namespace {

class PictureValidator : public QValidator {
public:
    PictureValidator(const MaskEdit* edit, std::function<QString()> untouched)
        : QValidator(const_cast<MaskEdit*>(edit)), m_edit(edit), m_untouched(std::move(untouched))
    {
    }

    State validate(QString& input, int&) const override
    {
        // A value given wider than the picture is shown whole, and leaving it as it is must
        // not count as typing a value the picture refuses (a grid would keep its editor open).
        if (input == m_untouched())
            return Acceptable;
        if (!FitsPicture(input, m_edit->picture()))
            return Invalid;
        if (m_edit->maxLength() > 0) {
            int typed = 0;
            for (QChar c : input)
                if (c != u' ' && c != u',')
                    ++typed;
            if (typed > m_edit->maxLength())
                return Invalid;
        }
        return Acceptable;
    }

private:
    const MaskEdit* m_edit;
    std::function<QString()> m_untouched;
};

}  // namespace

MaskEdit::MaskEdit(QWidget* parent) : MaskEdit(QString(), parent) {}

MaskEdit::MaskEdit(const QString& picture, QWidget* parent) : QLineEdit(parent), m_picture(picture)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new PictureValidator(this, [this] { return editText(); }));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_value = ParsePicture(text);
        emit valueEdited(m_value);
    });
    detail::emitFocusLeft(this);
    fitPicture();
    showValue();
}

void MaskEdit::setPicture(const QString& picture)
{
    m_picture = picture;
    fitPicture();
    showValue();
}

void MaskEdit::fitPicture()
{
    // The box is never narrower than the widest value its picture holds: a right-aligned amount
    // cut on the left ("0,812.53" for 10,812.53) reads as another amount.
    QString widest = m_picture;
    for (QChar& c : widest)
        if (c == u'9' || c == u'#')
            c = u'8';
    if (widest.isEmpty())
        return;
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 12;
    setMinimumWidth(std::max(minimumWidth(), fontMetrics().horizontalAdvance(widest + u'-') + frame));
}

void MaskEdit::setMaxLength(int chars)
{
    m_maxLength = chars < 0 ? 0 : chars;
}

void MaskEdit::setValue(double value)
{
    m_value = value;
    showValue();
}

QString MaskEdit::editText() const
{
    QString text = FormatPicture(m_value, m_picture);
    text.remove(u' ');
    text.remove(u',');
    return text;
}

void MaskEdit::showValue()
{
    setText(m_editing ? editText() : FormatPicture(m_value, m_picture));
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    m_editing = true;
    showValue();
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
}

void MaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or a switch to another window comes back to the same edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    m_editing = false;
    showValue();
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    // A character the picture refuses is ignored by QLineEdit and would travel on to the
    // parent: in a grid cell editor that starts a keyboard search and moves the cursor.
    if (!event->isAccepted() && !event->text().isEmpty() && event->text().at(0).isPrint())
        event->accept();
}

TextEdit::TextEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_upper)
            return;
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int cursor = cursorPosition();
        setText(upper);
        setCursorPosition(cursor);
    });
    detail::emitFocusLeft(this);
}

void TextEdit::setUpperCase(bool on)
{
    m_upper = on;
    if (on)
        setText(text().toUpper());
}

}  // namespace ui
