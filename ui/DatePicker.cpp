#include "ui/DatePicker.h"

#include "ui/FocusLeave.h"
#include "ui/Format.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

#include <functional>

namespace ui {
namespace {
// The empty date is the picker's minimum, shown as the special (blank) text. No payroll date
// is that old, and Qt's own calendar starts its Gregorian dates there.
const QDate kEmpty(1752, 9, 14);

// While typing, the text is laid on this mask: day at 0-1, month at 3-4, year at 6-9.
const QString kBlankMask = QStringLiteral("  /  /    ");
constexpr int kMaskSize = 10;

bool isSlashPosition(int pos) { return pos == 2 || pos == 5; }
bool isFieldStart(int pos) { return pos == 0 || pos == 3 || pos == 6; }
int fieldStart(int pos) { return pos < 3 ? 0 : pos < 6 ? 3 : 6; }
int fieldEnd(int pos) { return pos < 3 ? 2 : pos < 6 ? 5 : kMaskSize; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isMask(const QString& text)
{
    if (text.size() != kMaskSize || text[2] != u'/' || text[5] != u'/')
        return false;
    for (int i = 0; i < kMaskSize; ++i)
        if (!isSlashPosition(i) && !isAsciiDigit(text[i]) && text[i] != u' ')
            return false;
    return true;
}

// The mask being typed and the cursor in it.
struct Typing {
    QString mask = kBlankMask;
    int pos = 0;

    void digit(QChar d)
    {
        if (isSlashPosition(pos))
            ++pos;
        if (pos >= kMaskSize)
            return;
        // A field typed from its start is typed anew: "05" over a year 2021 must not leave "0521".
        if (isFieldStart(pos))
            blank(pos, fieldEnd(pos));
        mask[pos++] = d;
        if (isSlashPosition(pos))
            ++pos;
    }

    // Closes a day or month typed with one digit ("3/" is "03/"). Right after a full field the
    // cursor already stands past the slash, so the '/' the operator types there is no new step.
    void slash()
    {
        if (pos >= 6 || isFieldStart(pos))
            return;
        const int start = fieldStart(pos);
        const QString typed = mask.mid(start, 2).trimmed();
        if (typed.size() == 1)
            mask.replace(start, 2, u'0' + typed);
        pos = start + 3;
    }

    void blank(int from, int to)
    {
        for (int i = from; i < to && i < kMaskSize; ++i)
            if (!isSlashPosition(i))
                mask[i] = u' ';
    }

    void backspace()
    {
        if (pos <= 0)
            return;
        if (isSlashPosition(--pos))
            --pos;
        blank(pos, pos + 1);
    }

    void del()
    {
        const int at = isSlashPosition(pos) ? pos + 1 : pos;
        blank(at, at + 1);
    }

    void type(const QString& text)
    {
        for (QChar c : text) {
            if (isAsciiDigit(c))
                digit(c);
            else if (c == u'/')
                slash();
        }
    }
};

// Any text the line edit may hold, laid on the mask as if typed (a pasted "3/4/05" too).
QString onMask(const QString& text)
{
    if (isMask(text))
        return text;
    Typing t;
    t.type(text);
    return t.mask;
}

// The date a typed text means; *blank tells a text with no digits at all (the empty date).
QDate readTyped(const QString& text, bool* blank)
{
    const QString mask = onMask(text);
    *blank = mask == kBlankMask;
    if (*blank)
        return {};
    const QDate d = ParseDate(mask.left(2).trimmed() + u'/' + mask.mid(3, 2).trimmed() + u'/'
                              + mask.mid(6).trimmed());
    return d > kEmpty ? d : QDate();
}

class EventGate : public QObject {
public:
    EventGate(QObject* parent, std::function<bool(QObject*, QEvent*)> filter)
        : QObject(parent), m_filter(std::move(filter))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_filter(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_filter;
};

}  // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(kEmpty);
    setSpecialValueText(QStringLiteral(" "));
    // The value changes when the typed text is taken, not at every key.
    setKeyboardTracking(false);
    setDate(QDate::currentDate());
    detail::emitFocusLeft(this);

    m_lineKeys = new EventGate(this, [this](QObject*, QEvent* event) {
        return event->type() == QEvent::KeyPress && typeKey(static_cast<QKeyEvent*>(event));
    });
    lineEdit()->installEventFilter(m_lineKeys);
    // The spin box follows the cursor from date section to date section and, leaving one,
    // reads it back into the value: a half-typed "1 /" would come back as the old day.
    // stepBy() finds the section under the cursor itself.
    disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
    m_enterGate = new EventGate(this, [this](QObject* watched, QEvent* event) {
        return enterPressed(watched, event);
    });

    if (QCalendarWidget* calendar = calendarWidget()) {
        // An empty picker would open its calendar on its blank date's month, September 1752.
        calendar->installEventFilter(new EventGate(this, [this, calendar](QObject*, QEvent* event) {
            if (event->type() == QEvent::Show && isEmpty())
                calendar->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
            return false;
        }));
        // A date picked equal to the value changes nothing, so it would not replace a typed text.
        auto picked = [this] { QTimer::singleShot(0, this, [this] { showValueText(); }); };
        connect(calendar, &QCalendarWidget::clicked, this, picked);
        connect(calendar, &QCalendarWidget::activated, this, picked);
    }
}

QDate DatePicker::value() const
{
    const QDate d = date();
    return d == kEmpty ? QDate() : d;
}

void DatePicker::setValue(const QDate& d)
{
    clearHint();
    setDate(d.isValid() && d > kEmpty ? d : kEmpty);
    showValueText();
}

bool DatePicker::isEmpty() const
{
    return date() == kEmpty;
}

QString DatePicker::dateText() const
{
    return FormatDate(value());
}

QValidator::State DatePicker::validate(QString& input, int&) const
{
    if (input.size() > kMaskSize)
        return QValidator::Invalid;
    for (QChar c : input)
        if (!isAsciiDigit(c) && c != u'/' && c != u' ')
            return QValidator::Invalid;
    // Only the text of a value is final. Were a half-typed "1 /12/20" taken, the spin box
    // would rewrite it as "01/12/1920" under the operator's next key.
    if (input.trimmed().isEmpty())
        return QValidator::Acceptable;
    bool blank = false;
    const QDate d = readTyped(input, &blank);
    return d.isValid() && input == FormatDate(d) ? QValidator::Acceptable : QValidator::Intermediate;
}

QDateTime DatePicker::dateTimeFromText(const QString& text) const
{
    bool blank = false;
    const QDate d = readTyped(text, &blank);
    if (blank)
        return QDateTime(kEmpty, time());
    return QDateTime(d.isValid() ? d : date(), time());
}

void DatePicker::fixup(QString& input) const
{
    bool blank = false;
    const QDate d = readTyped(input, &blank);
    if (blank)
        input = specialValueText();
    else if (d.isValid())
        input = FormatDate(d);
}

// Edits the text as a mask; true when the key was used (or deliberately swallowed).
bool DatePicker::typeKey(QKeyEvent* event)
{
    QLineEdit* line = lineEdit();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (takeTyped())
            return false;  // the spin box (and a dialog's default button) go on with it
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (line->text() == valueText())
            return false;  // nothing typed: Escape is the form's
        clearHint();
        showValueText();
        line->selectAll();
        event->accept();
        return true;
    }

    // Cursor keys move in the text; the date sections would otherwise take them.
    const bool shift = mods == Qt::ShiftModifier;
    if (mods == Qt::NoModifier || shift) {
        switch (key) {
        case Qt::Key_Left:
            line->cursorBackward(shift);
            return true;
        case Qt::Key_Right:
            line->cursorForward(shift);
            return true;
        case Qt::Key_Home:
            line->home(shift);
            return true;
        case Qt::Key_End:
            line->end(shift);
            return true;
        default:
            break;
        }
    }

    QString text = event->text();
    const bool paste = event->matches(QKeySequence::Paste);
    const bool cut = event->matches(QKeySequence::Cut);
    if (paste)
        text = QApplication::clipboard()->text();
    else if (cut)
        line->copy();
    const bool erase = cut || key == Qt::Key_Backspace || key == Qt::Key_Delete;
    if (!paste && !erase) {
        if (mods & ~Qt::ShiftModifier)
            return false;  // shortcuts: select all, copy, ...
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;  // Tab, arrows up and down, F4, ...
        if (!isAsciiDigit(text.at(0)) && text.at(0) != u'/') {
            event->accept();  // no date character: nothing changes, no section jump either
            return true;
        }
    }

    Typing t;
    const QString shown = line->text();
    const bool selection = line->hasSelectedText();
    if (isMask(shown)) {
        t.mask = shown;
        t.pos = selection ? line->selectionStart() : line->cursorPosition();
        if (selection)
            t.blank(t.pos, t.pos + line->selectedText().size());
    } else if (!selection) {
        // The blank of an empty picker, or a text put in some other way: onto the mask, with
        // the cursor after what it holds.
        t.mask = onMask(shown);
        for (int i = 0; i < kMaskSize; ++i)
            if (!isSlashPosition(i) && t.mask[i] != u' ')
                t.pos = i + 1;
    }
    if (!selection && key == Qt::Key_Backspace)
        t.backspace();
    else if (!selection && key == Qt::Key_Delete)
        t.del();
    if (!erase)
        t.type(text);

    clearHint();
    if (line->text() != t.mask)
        line->setText(t.mask);
    line->setCursorPosition(t.pos);
    event->accept();
    return true;
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    if (typeKey(event))
        return;
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::enterPressed(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Once, where the key starts; not in the calendar popup, whose Enter picks a day.
    if (watched != QApplication::focusWidget() || QApplication::activePopupWidget())
        return false;
    if (watched != this && watched != lineEdit())
        return false;
    // A refused text stops the key here, before it can move the focus on.
    return !takeTyped();
}

// The typed text becomes the value; false when it is no date, and then the operator is told
// why unless `tell` is false.
bool DatePicker::takeTyped(bool tell)
{
    bool blank = false;
    const QDate d = readTyped(lineEdit()->text(), &blank);
    if (!blank && !d.isValid()) {
        if (tell)
            showHint(lineEdit()->text());
        return false;
    }
    setValue(d);
    return true;
}

QString DatePicker::valueText() const
{
    return isEmpty() ? specialValueText() : FormatDate(date());
}

void DatePicker::showValueText()
{
    const QString text = valueText();
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    if (!takeTyped())
        return true;  // refused: the focus stays
    // Tab leaves the picker; it does not walk its day, month and year.
    return QWidget::focusNextPrevChild(next);
}

// Steps the part of the date under the cursor (the spin box no longer follows the cursor).
void DatePicker::stepBy(int steps)
{
    const int at = lineEdit()->cursorPosition();
    if (!takeTyped())
        return;
    QDate d = date();
    if (isEmpty())
        d = QDate::currentDate();  // not the blank date's 1752
    else if (at < 3)
        d = d.addDays(steps);
    else if (at < 6)
        d = d.addMonths(steps);
    else
        d = d.addYears(steps);
    if (d > kEmpty && d <= maximumDate())
        setValue(d);
    lineEdit()->setCursorPosition(at);
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    // Typing replaces the whole date, as in the other edit boxes; a click places the cursor,
    // and back from the calendar the text stays as it was.
    if (!m_hint.isEmpty())
        showHint(lineEdit()->text());  // back to a refused text: tell it again
    else if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason)
        lineEdit()->selectAll();
    // Installed last, so it sees Enter before the application's Enter-as-Tab filter does.
    qApp->removeEventFilter(m_enterGate);
    qApp->installEventFilter(m_enterGate);
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    if (m_hintLabel)
        m_hintLabel->hide();  // a window of its own, it would stay over the other window
    // The calendar popup, a context menu or another window hand the focus back later, and the
    // operator finds the text as it was left.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        const QString typed = lineEdit()->text();
        const int cursor = lineEdit()->cursorPosition();
        const QDate before = date();
        QDateEdit::focusOutEvent(event);  // puts back the value's text
        if (date() == before && lineEdit()->text() != typed) {
            lineEdit()->setText(typed);
            lineEdit()->setCursorPosition(cursor);
        }
        return;
    }
    qApp->removeEventFilter(m_enterGate);
    if (!takeTyped(false)) {
        clearHint();
        showValueText();
    }
    QDateEdit::focusOutEvent(event);
}

void DatePicker::hideEvent(QHideEvent* event)
{
    if (m_hintLabel)
        m_hintLabel->hide();
    QDateEdit::hideEvent(event);
}

void DatePicker::showHint(const QString& typed)
{
    QString shown = typed;
    shown.remove(u' ');
    while (shown.endsWith(u'/'))
        shown.chop(1);
    const QString hint =
        QStringLiteral("Fecha no válida: %1. Escriba dd/mm/aaaa").arg(shown);
    if (m_hint.isEmpty()) {
        m_toolTip = toolTip();
        QPalette marked = lineEdit()->palette();
        marked.setColor(QPalette::Base, QColor(255, 222, 222));
        marked.setColor(QPalette::Text, QColor(170, 0, 0));
        lineEdit()->setPalette(marked);
    }
    m_hint = hint;
    setToolTip(hint);

    // A window of its own beside the box: a real tool tip would vanish at the key's release.
    if (!m_hintLabel) {
        m_hintLabel = new QLabel(this, Qt::ToolTip);
        m_hintLabel->setObjectName(QStringLiteral("dateHint"));
        m_hintLabel->setAttribute(Qt::WA_ShowWithoutActivating);
        m_hintLabel->setForegroundRole(QPalette::ToolTipText);
        m_hintLabel->setBackgroundRole(QPalette::ToolTipBase);
        m_hintLabel->setPalette(QToolTip::palette());
        m_hintLabel->setAutoFillBackground(true);
        m_hintLabel->setFrameShape(QFrame::Box);
        m_hintLabel->setMargin(3);
    }
    m_hintLabel->setText(hint);
    m_hintLabel->adjustSize();
    m_hintLabel->move(mapToGlobal(QPoint(0, height() + 2)));
    if (isVisible())
        m_hintLabel->show();
}

void DatePicker::clearHint()
{
    if (m_hint.isEmpty())
        return;
    m_hint.clear();
    setToolTip(m_toolTip);
    lineEdit()->setPalette(QPalette());
    if (m_hintLabel)
        m_hintLabel->hide();
}

}  // namespace ui
