/*
 * Drives the ui widgets with real key and mouse events on shown windows. The areas covered are
 * Enter-as-Tab, MaskEdit's picture display and typing rules, DatePicker's two-digit years, typed
 * and refused dates and calendar popup, ComboBox lookup, TextEdit upper-casing, screenshots,
 * fitting forms to the smallest screen area, and amount box width. initTestCase sets the date
 * epoch and installs the EnterAsTab filter once, so every later test runs under both. Most tests
 * build a dialog with the widget under test followed by a plain QLineEdit, so leaving the widget
 * by Tab, Enter or a click has a known place for focus to land. showAndFocus waits until the
 * window is active before any key is sent.
 */
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/EnterAsTab.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"
#include "ui/ScreenFit.h"
#include "ui/Screenshot.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A form: first edit, an optional push button in the middle of the tab order, second edit.
struct Form {
    // Owns every control through Qt parenting. The raw pointers stay valid while window lives,
    // including after Form is returned by value, since moving the unique_ptr keeps the same
    // widget.
    std::unique_ptr<QWidget> window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPushButton* button = nullptr;
};

// Plain is a non-default button. The three Default variants are default buttons that are enabled,
// disabled or hidden.
enum class ButtonKind { None, Plain, Default, DefaultDisabled, DefaultHidden };

Form makeForm(bool dialog, ButtonKind kind)
{
    Form f;
    // Both a QDialog and a bare QWidget are built, so Enter handling is tested outside dialogs
    // too.
    f.window.reset(dialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(f.window.get());
    f.first = new QLineEdit(f.window.get());
    f.first->setObjectName("first");
    layout->addWidget(f.first);
    if (kind != ButtonKind::None) {
        f.button = new QPushButton(QStringLiteral("Grabar"), f.window.get());
        layout->addWidget(f.button);
        // Default for every kind except Plain, disabled only for DefaultDisabled, hidden only for
        // DefaultHidden.
        f.button->setDefault(kind != ButtonKind::Plain);
        f.button->setEnabled(kind != ButtonKind::DefaultDisabled);
        f.button->setVisible(kind != ButtonKind::DefaultHidden);
    }
    f.second = new QLineEdit(f.window.get());
    f.second->setObjectName("second");
    layout->addWidget(f.second);
    return f;
}

// Returns false when the window never became active or the focus did not land. Tests wrap the call
// in QVERIFY so keys are never sent to an inactive window.
bool showAndFocus(QWidget* window, QWidget* focus)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    focus->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == focus;
}

// A form with an empty date picker and the control after it; focusLeft records the value the
// form's handler would read.
struct DateForm {
    QDialog dialog;
    ui::DatePicker* picker;
    QLineEdit* next;
    // Holds the picker's value at each focusLeft emission, that is, what the form's handler reads
    // at the moment of leaving.
    QList<QDate> leftWith;
    DateForm()
    {
        auto* layout = new QVBoxLayout(&dialog);
        picker = new ui::DatePicker(&dialog);
        next = new QLineEdit(&dialog);
        layout->addWidget(picker);
        layout->addWidget(next);
        // Starts empty. A default-constructed picker shows today's date, as datePickerEmpty
        // checks.
        picker->setValue(QDate());
        QObject::connect(picker, &ui::DatePicker::focusLeft, picker,
                         [this] { leftWith.append(picker->value()); });
    }
    // The picker's inner line edit, taken as its first QLineEdit child.
    QLineEdit* line() const { return picker->findChild<QLineEdit*>(); }
    QLabel* shownHint() const
    {
        auto* label = picker->findChild<QLabel*>(QStringLiteral("dateHint"));
        // Null both when the label is absent and when it is hidden, so tests can check visibility
        // through the pointer alone.
        return label && label->isVisible() ? label : nullptr;
    }
};

}  // namespace

// Needed so ButtonKind can be a QTest data column.
Q_DECLARE_METATYPE(ButtonKind)

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Under this epoch the rows below expect two-digit year 15 to read as 1915 and 05 as 2005.
        ui::SetDateEpoch(1910);  // as the program starts
        // Parented to qApp, the filter lasts for the whole run and applies to every widget of
        // every test.
        qApp->installEventFilter(new ui::EnterAsTab(qApp));
    }

    void enterAsTab_data();
    void enterAsTab();
    void enterInMultiLineEditIsNewLine();
    void enterInDatePickerLeavesThePicker();

    void maskEditShowsPictureWhenNotEditing();
    void maskEditTyping_data();
    void maskEditTyping();
    void maskEditFocusLeftOnlyWithinWindow();
    void maskEditValueWiderThanPicture_data();
    void maskEditValueWiderThanPicture();

    void datePickerEmpty();
    void datePickerTwoDigitYear_data();
    void datePickerTwoDigitYear();
    void datePickerTypedIntoEmpty_data();
    void datePickerTypedIntoEmpty();
    void datePickerRefusesDateThatDoesNotExist_data();
    void datePickerRefusesDateThatDoesNotExist();
    void datePickerClickAwayDropsRefusedText();
    void datePickerClearedIsEmpty();
    void datePickerCalendarOfEmptyPicker();

    void comboPositionAndTypedText();
    void textEditUpperCase();
    void screenshotWritesPng();
    void tallFormScrollsOnTheSmallestScreen();
    void amountBoxShowsEveryDigitItHolds();
};

// Enter presses the default button only when it is enabled and visible, in a dialog or a plain
// window; otherwise it moves to the next control.
void WidgetsTest::enterAsTab_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<ButtonKind>("kind");
    QTest::addColumn<bool>("pressesButton");

    QTest::newRow("dialog without button: next control") << true << ButtonKind::None << false;
    QTest::newRow("dialog, plain button is not a default") << true << ButtonKind::Plain << false;
    QTest::newRow("dialog with default button: pressed") << true << ButtonKind::Default << true;
    QTest::newRow("dialog, disabled default: next control") << true << ButtonKind::DefaultDisabled << false;
    QTest::newRow("dialog, hidden default: next control") << true << ButtonKind::DefaultHidden << false;
    QTest::newRow("plain window with default button: pressed") << false << ButtonKind::Default << true;
    QTest::newRow("plain window without button: next control") << false << ButtonKind::None << false;
}

void WidgetsTest::enterAsTab()
{
    QFETCH(bool, dialog);
    QFETCH(ButtonKind, kind);
    QFETCH(bool, pressesButton);

    Form f = makeForm(dialog, kind);
    if (f.button)
        f.button->setFocusPolicy(Qt::NoFocus);  // so "next control" means the second edit
    QVERIFY(showAndFocus(f.window.get(), f.first));
    int clicks = 0;
    if (f.button)
        connect(f.button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

    // The key goes to the first edit itself, which the application-wide filter sees before the
    // edit does.
    QTest::keyClick(f.first, Qt::Key_Return);

    QCOMPARE(clicks, pressesButton ? 1 : 0);
    // Pressing the button leaves the focus where it was.
    QCOMPARE(QApplication::focusWidget(), pressesButton ? f.first : f.second);

    // The keypad's Enter behaves as Return.
    if (!pressesButton) {
        f.first->setFocus();
        QTest::keyClick(f.first, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), f.second);
    }
}

void WidgetsTest::enterInMultiLineEditIsNewLine()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* memo = new QPlainTextEdit(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(memo);
    layout->addWidget(next);
    // A multi-line editor keeps Return as a newline, so "a", Return, "b" gives "a\nb" and the
    // focus stays put.
    QVERIFY(showAndFocus(&dialog, memo));
    QTest::keyClicks(memo, "a");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "b");
    QCOMPARE(memo->toPlainText(), QStringLiteral("a\nb"));
    QCOMPARE(QApplication::focusWidget(), memo);
}

void WidgetsTest::enterInDatePickerLeavesThePicker()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* date = new ui::DatePicker(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(date);
    layout->addWidget(next);
    QVERIFY(showAndFocus(&dialog, date));
    // Return is sent to the picker itself.
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), next);  // not the picker's month section
}

void WidgetsTest::maskEditShowsPictureWhenNotEditing()
{
    ui::MaskEdit edit(QStringLiteral("99,999,999.99"));
    edit.setValue(1234567.8);
    // The text is right-aligned and padded to the 13-character picture: " 1,234,567.80" has one
    // leading space, and zero shows as nine spaces before "0.00".
    QCOMPARE(edit.text(), QStringLiteral(" 1,234,567.80"));
    QVERIFY(edit.alignment() & Qt::AlignRight);
    edit.setValue(0);
    QCOMPARE(edit.text(), QStringLiteral("         0.00"));
}

void WidgetsTest::maskEditTyping_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shownAfter");

    // The picture caps each part. In "999,999.99" six integer digits fit, so "1234567" keeps
    // 123456, and "12.345" keeps 12.34. A picture without a point refuses the point, so "12.5"
    // gives 125. The maximum length 3 cuts "12345" to 123 even though the picture holds ten
    // digits. With no picture the text stays unpadded.
    QTest::newRow("amount") << "99,999,999.99" << 13 << "1234.5" << 1234.5 << "     1,234.50";
    QTest::newRow("integer digits stop at picture") << "999,999.99" << 10 << "1234567" << 123456.0 << "123,456.00";
    QTest::newRow("decimals stop at picture") << "999,999.99" << 10 << "12.345" << 12.34 << "     12.34";
    QTest::newRow("letters and minus refused") << "999,999.99" << 10 << "-1a2" << 12.0 << "     12.00";
    QTest::newRow("whole picture refuses point") << "9999" << 4 << "12.5" << 125.0 << " 125";
    QTest::newRow("maximum length") << "9999999999" << 3 << "12345" << 123.0 << "       123";
    QTest::newRow("no picture") << "" << 0 << "89.62" << 89.62 << "89.62";
}

void WidgetsTest::maskEditTyping()
{
    QFETCH(QString, picture);
    QFETCH(int, maxLength);
    QFETCH(QString, keys);
    QFETCH(double, value);
    QFETCH(QString, shownAfter);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new ui::MaskEdit(picture, &dialog);
    edit->setMaxLength(maxLength);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(next);
    QVERIFY(showAndFocus(&dialog, edit));
    QTest::keyClicks(edit, keys);  // the text is all selected on entry, so typing replaces it
    // The value can already be read while typing, before the edit is left.
    QCOMPARE(edit->value(), value);
    next->setFocus(Qt::TabFocusReason);
    // Leaving reformats the text into the picture, and the value is unchanged by it.
    QCOMPARE(edit->text(), shownAfter);
    QCOMPARE(edit->value(), value);
}

void WidgetsTest::maskEditFocusLeftOnlyWithinWindow()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new ui::MaskEdit(QStringLiteral("999.99"), &dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(next);
    // focusLeft fires only when the focus moves to another control of the same window.
    QSignalSpy left(edit, &ui::MaskEdit::focusLeft);
    QVERIFY(showAndFocus(&dialog, edit));

    QDialog other;  // a message box of a handler takes the focus to another window
    auto* otherEdit = new QLineEdit(&other);
    // The focus going to another window must not count as leaving.
    QVERIFY(showAndFocus(&other, otherEdit));
    QCOMPARE(left.count(), 0);
    other.hide();

    // After returning to the dialog, tabbing to the next control emits focusLeft exactly once.
    QVERIFY(showAndFocus(&dialog, edit));
    next->setFocus(Qt::TabFocusReason);
    QCOMPARE(left.count(), 1);
}

void WidgetsTest::maskEditValueWiderThanPicture_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    // A value wider than its picture is shown whole: "999999.99" shows eight integer digits, and a
    // grouped picture adds the extra group, as in "99,999,999.99".
    QTest::newRow("ISR grid picture") << "999999.99" << 99999999.99 << "99999999.99";
    QTest::newRow("grouped picture") << "999,999.99" << 99999999.99 << "99,999,999.99";
}

void WidgetsTest::maskEditValueWiderThanPicture()
{
    QFETCH(QString, picture);
    QFETCH(double, value);
    QFETCH(QString, shown);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new ui::MaskEdit(picture, &dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(edit);
    layout->addWidget(next);
    edit->setValue(value);
    QCOMPARE(edit->text(), shown);

    QVERIFY(showAndFocus(&dialog, edit));
    QCOMPARE(ui::ParsePicture(edit->text()), value);  // whole while editing too
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(edit->value(), value);
    QCOMPARE(edit->text(), shown);

    // Shortening it would be typing a new value the picture cannot hold.
    edit->setFocus(Qt::TabFocusReason);
    // Backspace at the end leaves the value as it was.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->value(), value);
    edit->selectAll();
    // Typing afresh is held to the picture: both pictures take six integer digits, so "12345678"
    // becomes 123456.
    QTest::keyClicks(edit, "12345678");
    QCOMPARE(edit->value(), 123456.0);
}

void WidgetsTest::datePickerEmpty()
{
    ui::DatePicker picker;
    QCOMPARE(picker.displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QVERIFY(picker.calendarPopup());
    // A default-constructed picker holds today's date, and its format is dd/MM/yyyy with a
    // calendar popup.
    QCOMPARE(picker.value(), QDate::currentDate());

    // A null QDate makes the picker empty: empty dateText and blank shown text.
    picker.setValue(QDate());
    QVERIFY(picker.isEmpty());
    QCOMPARE(picker.value(), QDate());
    QCOMPARE(picker.dateText(), QString());
    QCOMPARE(picker.text().trimmed(), QString());

    picker.setValue(QDate(2021, 3, 5));
    QVERIFY(!picker.isEmpty());
    QCOMPARE(picker.dateText(), QStringLiteral("05/03/2021"));
    QCOMPARE(picker.text(), QStringLiteral("05/03/2021"));
}

void WidgetsTest::datePickerTwoDigitYear_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<QDate>("expected");
    // byKeys types through the picker's key events starting at the day section; otherwise the
    // inner line edit's text is replaced directly. "150305" shows that keys without slashes also
    // fill day, month and a two-digit year.
    QTest::newRow("05 is 2005") << "15/03/05" << false << QDate(2005, 3, 15);
    QTest::newRow("15 is 1915") << "15/03/15" << false << QDate(1915, 3, 15);
    QTest::newRow("four digits") << "15/03/2021" << false << QDate(2021, 3, 15);
    QTest::newRow("keys, 05 is 2005") << "15/03/05" << true << QDate(2005, 3, 15);
    QTest::newRow("keys, 15 is 1915") << "15/03/15" << true << QDate(1915, 3, 15);
    QTest::newRow("keys, four digits") << "15/03/2021" << true << QDate(2021, 3, 15);
    QTest::newRow("keys without slashes") << "150305" << true << QDate(2005, 3, 15);
}

void WidgetsTest::datePickerTwoDigitYear()
{
    QFETCH(QString, typed);
    QFETCH(bool, byKeys);
    QFETCH(QDate, expected);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* picker = new ui::DatePicker(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(picker);
    layout->addWidget(next);
    QVERIFY(showAndFocus(&dialog, picker));
    auto* line = picker->findChild<QLineEdit*>();
    QVERIFY(line);
    if (byKeys) {
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(picker, typed);
    } else {
        line->selectAll();
        line->del();
        line->insert(typed);
    }
    next->setFocus(Qt::TabFocusReason);
    QCOMPARE(picker->value(), expected);
    // Leaving rewrites the text in ui::FormatDate's form, with four-digit years.
    QCOMPARE(picker->text(), ui::FormatDate(expected));
}

void WidgetsTest::datePickerTypedIntoEmpty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("intoLineEdit");
    QTest::addColumn<QDate>("expected");
    const QDate april3(2005, 4, 3);
    // Into an empty picker, with slashes, without them, with one-digit day and month, or as six
    // digits, all read as 3 April 2005. intoLineEdit sends the keys to the inner line edit instead
    // of the picker.
    QTest::newRow("with slashes") << "03/04/2005" << false << april3;
    QTest::newRow("without slashes") << "03042005" << false << april3;
    QTest::newRow("one-digit day and month, short year") << "3/4/05" << false << april3;
    QTest::newRow("six digits") << "030405" << false << april3;
    QTest::newRow("short year in the 1900s") << "15/03/15" << false << QDate(1915, 3, 15);
    QTest::newRow("keys at the line edit") << "03/04/2005" << true << april3;
    QTest::newRow("keys at the line edit, short") << "3/4/05" << true << april3;
}

void WidgetsTest::datePickerTypedIntoEmpty()
{
    QFETCH(QString, typed);
    QFETCH(bool, intoLineEdit);
    QFETCH(QDate, expected);
    DateForm f;
    QVERIFY(showAndFocus(&f.dialog, f.picker));
    QWidget* keys = intoLineEdit ? static_cast<QWidget*>(f.line()) : f.picker;
    QTest::keyClicks(keys, typed);
    QTest::keyClick(keys, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.next);
    QCOMPARE(f.picker->value(), expected);
    QCOMPARE(f.picker->text(), ui::FormatDate(expected));
    // The typed date is already the value when focusLeft fires, and no hint is left behind.
    QCOMPARE(f.leftWith, QList<QDate>{expected});  // the handler already reads the typed date
    QCOMPARE(f.picker->hint(), QString());
}

void WidgetsTest::datePickerRefusesDateThatDoesNotExist_data()
{
    QTest::addColumn<int>("leaveKey");
    // A date that does not exist is refused the same way whether the picker is left by Tab or by
    // Enter.
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void WidgetsTest::datePickerRefusesDateThatDoesNotExist()
{
    QFETCH(int, leaveKey);
    ui::MessageRecorder messages;
    DateForm f;
    QVERIFY(showAndFocus(&f.dialog, f.picker));
    QTest::keyClicks(f.picker, "31/02/2021");
    QTest::keyClick(f.picker, Qt::Key(leaveKey));

    // 31 February keeps the focus in the picker, leaves it empty and emits no focusLeft. The hint
    // label beside the box shows the refused text, and no message box appears.
    QCOMPARE(QApplication::focusWidget(), f.picker);
    QVERIFY(f.picker->isEmpty());
    QVERIFY(f.leftWith.isEmpty());
    QCOMPARE(f.picker->hint(), QStringLiteral("Fecha no válida: 31/02/2021. Escriba dd/mm/aaaa"));
    QLabel* shown = f.shownHint();
    QVERIFY(shown);
    QCOMPARE(shown->text(), f.picker->hint());
    QVERIFY(messages.shown().empty());  // told beside the box, no message box

    // The operator corrects the day only.
    QTest::keyClick(f.picker, Qt::Key_Home);
    // Typing at the start overwrites the day, giving 28/02/2021, and the hint hides as soon as
    // typing resumes.
    QTest::keyClicks(f.picker, "28");
    QVERIFY(!f.shownHint());
    QTest::keyClick(f.picker, Qt::Key(leaveKey));
    QCOMPARE(QApplication::focusWidget(), f.next);
    QCOMPARE(f.picker->value(), QDate(2021, 2, 28));
    QCOMPARE(f.picker->hint(), QString());
    QCOMPARE(f.leftWith, QList<QDate>{QDate(2021, 2, 28)});
}

void WidgetsTest::datePickerClickAwayDropsRefusedText()
{
    DateForm f;
    f.picker->setValue(QDate(2021, 3, 5));
    QVERIFY(showAndFocus(&f.dialog, f.picker));
    QTest::keyClicks(f.picker, "31/02/2021");
    QTest::keyClick(f.picker, Qt::Key_Tab);
    QVERIFY(f.shownHint());
    // A click elsewhere is not refused like Tab: the focus moves, the earlier value 05/03/2021
    // comes back, the hint clears, and focusLeft reports the restored date.
    QTest::mouseClick(f.next, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), f.next);
    QCOMPARE(f.picker->value(), QDate(2021, 3, 5));
    QCOMPARE(f.picker->text(), QStringLiteral("05/03/2021"));
    QCOMPARE(f.picker->hint(), QString());
    QVERIFY(!f.shownHint());
    QCOMPARE(f.leftWith, QList<QDate>{QDate(2021, 3, 5)});
}

void WidgetsTest::datePickerClearedIsEmpty()
{
    DateForm f;
    f.picker->setValue(QDate(2021, 3, 5));
    QVERIFY(showAndFocus(&f.dialog, f.picker));  // the whole date is selected on entry
    // The whole date is selected on entry, so one Backspace clears it, and leaving with nothing
    // typed is accepted as an empty picker.
    QTest::keyClick(f.picker, Qt::Key_Backspace);
    QTest::keyClick(f.picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.next);
    QVERIFY(f.picker->isEmpty());
    QCOMPARE(f.picker->value(), QDate());
    QCOMPARE(f.picker->dateText(), QString());
    QCOMPARE(f.picker->text().trimmed(), QString());
}

void WidgetsTest::datePickerCalendarOfEmptyPicker()
{
    DateForm f;
    QVERIFY(showAndFocus(&f.dialog, f.picker));
    // A partial date typed before opening the calendar must not move the month the calendar shows.
    QTest::keyClicks(f.picker, "12/0");
    // The drop-down arrow sits at the right end of the box.
    QTest::mouseClick(f.picker, Qt::LeftButton, {}, QPoint(f.picker->width() - 4, f.picker->height() / 2));
    QCalendarWidget* calendar = f.picker->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->yearShown(), today.year());  // not the blank date's 1752
    QCOMPARE(calendar->monthShown(), today.month());

    QWidget* days = QApplication::focusWidget();
    QVERIFY(days && calendar->isAncestorOf(days));
    // Right then Return picks a day through the calendar's key focus and closes it. Only the year
    // and month are compared, and the text is reformatted for the picked date.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    QTRY_VERIFY(!calendar->isVisible());
    const QDate picked = f.picker->value();
    QCOMPARE(QDate(picked.year(), picked.month(), 1), QDate(today.year(), today.month(), 1));
    QCOMPARE(f.picker->text(), ui::FormatDate(picked));
}

void WidgetsTest::comboPositionAndTypedText()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* combo = new ui::ComboBox(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(combo);
    layout->addWidget(next);
    // Positions count from 1 and 0 means no item: position 2 is "02  -  Semanal", and setting 0
    // empties the text.
    combo->setItems({"01  -  Diario", "02  -  Semanal", "03  -  Catorcenal"});
    QCOMPARE(combo->position(), 0);
    QCOMPARE(combo->text(), QString());

    combo->setPosition(2);
    QCOMPARE(combo->text(), QStringLiteral("02  -  Semanal"));
    QCOMPARE(combo->position(), 2);

    QSignalSpy left(combo, &ui::ComboBox::focusLeft);
    QVERIFY(showAndFocus(&dialog, combo));
    combo->lineEdit()->selectAll();
    // Typed text that no item contains is refused, and the text stays on the last item.
    QTest::keyClicks(combo->lineEdit(), "02  -  Semanal bis");  // no item holds " bis": not typed
    QCOMPARE(combo->text(), QStringLiteral("02  -  Semanal"));
    combo->lineEdit()->selectAll();
    // A fragment found in an item without regard to case is accepted. Leaving the box settles the
    // text on that whole item, position 3, without adding an item.
    QTest::keyClicks(combo->lineEdit(), "CATOR");  // found in an item whatever the case
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);  // Enter as Tab: leaves the box
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(left.count(), 1);
    QCOMPARE(combo->text(), QStringLiteral("03  -  Catorcenal"));  // settled on the item
    QCOMPARE(combo->position(), 3);
    QCOMPARE(combo->count(), 3);  // typed text never becomes an item

    // Setting the text of an existing item also sets its position.
    combo->setText(QStringLiteral("03  -  Catorcenal"));
    QCOMPARE(combo->position(), 3);
    combo->setPosition(0);
    QCOMPARE(combo->text(), QString());
    QCOMPARE(combo->position(), 0);
}

void WidgetsTest::textEditUpperCase()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new ui::TextEdit(&dialog);
    layout->addWidget(edit);
    // Typed letters become upper case. Inserting at Home leaves the cursor just after the inserted
    // character, at position 1.
    edit->setUpperCase(true);
    QVERIFY(showAndFocus(&dialog, edit));
    QTest::keyClicks(edit, "pelj8001");
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, "x");
    QCOMPARE(edit->text(), QStringLiteral("XPELJ8001"));
    QCOMPARE(edit->cursorPosition(), 1);
}

void WidgetsTest::screenshotWritesPng()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ui::MaskEdit edit(QStringLiteral("999.99"));
    edit.resize(120, 30);
    const QString path = dir.filePath("edit.png");
    // The widget is captured at its set size even though it is never shown.
    QVERIFY(ui::SaveScreenshot(&edit, path));
    const QImage image(path);
    QCOMPARE(image.size(), QSize(120, 30));
    // A null widget returns false and writes no file.
    QVERIFY(!ui::SaveScreenshot(nullptr, dir.filePath("none.png")));
    QVERIFY(!QFile::exists(dir.filePath("none.png")));
}

// A form drawn for a roomy screen keeps every control within the smallest screen: it scrolls
// where its controls cannot shrink, and a form that fits is left as it is.
void WidgetsTest::tallFormScrollsOnTheSmallestScreen()
{
    const QRect area = ui::SmallestFormArea();
    // The area starts at (198, 32) and is 1168 by 704.
    QCOMPARE(area, QRect(198, 32, 1366 - 198, 768 - 32 - 32));

    QDialog tall;
    auto* layout = new QVBoxLayout(&tall);
    auto* totals = new QLineEdit(&tall);
    totals->setObjectName(QStringLiteral("oTotales"));
    auto* body = new QLabel(QStringLiteral("recibo"), &tall);
    // The label cannot shrink below 820, which is taller than the area's 704, so the form must
    // scroll.
    body->setMinimumHeight(820);
    layout->addWidget(body);
    layout->addWidget(totals);
    tall.resize(1280, 900);
    // FitToScreen places and sizes the dialog inside the area and moves its contents into a scroll
    // area named oScrollForm. The controls can still be found from the dialog by their names.
    ui::FitToScreen(&tall, area);
    QVERIFY(area.contains(QRect(tall.pos(), tall.size())));
    auto* scroll = tall.findChild<QScrollArea*>(QStringLiteral("oScrollForm"));
    QVERIFY(scroll);
    QCOMPARE(tall.findChild<QLineEdit*>(QStringLiteral("oTotales")), totals);  // still the form's, by name
    QVERIFY(scroll->widget()->isAncestorOf(totals));

    QDialog small;
    auto* smallLayout = new QVBoxLayout(&small);
    smallLayout->addWidget(new QLineEdit(&small));
    small.resize(400, 200);
    // A 400 by 200 form already fits, so it keeps its size and gets no scroll area.
    ui::FitToScreen(&small, area);
    QCOMPARE(small.size(), QSize(400, 200));
    QVERIFY(!small.findChild<QScrollArea*>());
}

// 10,812.53 must not read as "0,812.53": the box is as wide as its largest value.
void WidgetsTest::amountBoxShowsEveryDigitItHolds()
{
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* amount = new ui::MaskEdit(QStringLiteral("99,999,999.99"), &dialog);
    layout->addWidget(amount);
    // The largest value is set before showing. Resizing to 10 by 10 leaves the width to the box's
    // own minimum, which must still fit every character of that text.
    amount->setValue(99999999.99);
    dialog.resize(10, 10);  // as narrow as the layout lets it
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(amount->width() > amount->fontMetrics().horizontalAdvance(amount->text()),
             qPrintable(QStringLiteral("%1 px for %2").arg(amount->width()).arg(amount->text())));
}

QTEST_MAIN(WidgetsTest)
#include "ui_widgets_test.moc"
