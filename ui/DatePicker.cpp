#include "ui/DatePicker.h"

#include "ui/FocusLeave.h"
#include "ui/Format.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace ui {
namespace {
// The empty date is the picker's minimum, shown as the special (blank) text. No payroll date
// is that old, and Qt's own calendar starts its Gregorian dates there.
const QDate kEmpty(1752, 9, 14);

bool hasTwoDigitYear(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*\\d{1,2}/\\d{1,2}/\\d{2}\\s*$"));
    return form.match(text).hasMatch();
}
}  // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(kEmpty);
    setSpecialValueText(QStringLiteral(" "));
    setDate(QDate::currentDate());
    detail::emitFocusLeft(this);
}

QDate DatePicker::value() const
{
    const QDate d = date();
    return d == kEmpty ? QDate() : d;
}

void DatePicker::setValue(const QDate& d)
{
    setDate(d.isValid() && d > kEmpty ? d : kEmpty);
}

bool DatePicker::isEmpty() const
{
    return date() == kEmpty;
}

QString DatePicker::dateText() const
{
    return FormatDate(value());
}

QValidator::State DatePicker::validate(QString& input, int& pos) const
{
    // The four-digit display format would refuse "15/03/05"; let ParseDate read it instead.
    if (hasTwoDigitYear(input))
        return ParseDate(input).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
    // The first digit of a short year: the base parser would pad it into year 0000.
    static const QRegularExpression oneDigitYear(QStringLiteral("^\\s*\\d{1,2}/\\d{1,2}/\\d\\s*$"));
    if (oneDigitYear.match(input).hasMatch())
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

QDateTime DatePicker::dateTimeFromText(const QString& text) const
{
    if (hasTwoDigitYear(text)) {
        const QDate d = ParseDate(text);
        if (d.isValid())
            return QDateTime(d, time());
    }
    return QDateEdit::dateTimeFromText(text);
}

void DatePicker::fixup(QString& input) const
{
    if (hasTwoDigitYear(input)) {
        const QDate d = ParseDate(input);
        if (d.isValid()) {
            input = FormatDate(d);
            return;
        }
    }
    QDateEdit::fixup(input);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    // A full day or month section already jumps to the next one, so the '/' the operator
    // types after it must not jump again (it would put the month into the year).
    if (event->text() == QStringLiteral("/")) {
        const QLineEdit* line = lineEdit();
        const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        if (at > 0 && line->text().at(at - 1) == u'/') {
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

}  // namespace ui
