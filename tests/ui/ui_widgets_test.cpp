#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/EnterAsTab.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"
#include "ui/Screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A form: first edit, an optional push button in the middle of the tab order, second edit.
struct Form {
    std::unique_ptr<QWidget> window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPushButton* button = nullptr;
};

enum class ButtonKind { None, Plain, Default, DefaultDisabled, DefaultHidden };

Form makeForm(bool dialog, ButtonKind kind)
{
    Form f;
    f.window.reset(dialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(f.window.get());
    f.first = new QLineEdit(f.window.get());
    f.first->setObjectName("first");
    layout->addWidget(f.first);
    if (kind != ButtonKind::None) {
        f.button = new QPushButton(QStringLiteral("Grabar"), f.window.get());
        layout->addWidget(f.button);
        f.button->setDefault(kind != ButtonKind::Plain);
        f.button->setEnabled(kind != ButtonKind::DefaultDisabled);
        f.button->setVisible(kind != ButtonKind::DefaultHidden);
    }
    f.second = new QLineEdit(f.window.get());
    f.second->setObjectName("second");
    layout->addWidget(f.second);
    return f;
}

bool showAndFocus(QWidget* window, QWidget* focus)
{
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    focus->setFocus(Qt::OtherFocusReason);
    return QApplication::focusWidget() == focus;
}

}  // namespace

Q_DECLARE_METATYPE(ButtonKind)

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qApp->installEventFilter(new ui::EnterAsTab(qApp)); }

    void enterAsTab_data();
    void enterAsTab();
    void enterInMultiLineEditIsNewLine();
    void enterInDatePickerLeavesThePicker();

    void maskEditShowsPictureWhenNotEditing();
    void maskEditTyping_data();
    void maskEditTyping();
    void maskEditFocusLeftOnlyWithinWindow();

    void datePickerEmpty();
    void datePickerTwoDigitYear_data();
    void datePickerTwoDigitYear();

    void comboPositionAndTypedText();
    void textEditUpperCase();
    void screenshotWritesPng();
};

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

    QTest::keyClick(f.first, Qt::Key_Return);

    QCOMPARE(clicks, pressesButton ? 1 : 0);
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
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), next);  // not the picker's month section
}

void WidgetsTest::maskEditShowsPictureWhenNotEditing()
{
    ui::MaskEdit edit(QStringLiteral("99,999,999.99"));
    edit.setValue(1234567.8);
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
    QCOMPARE(edit->value(), value);
    next->setFocus(Qt::TabFocusReason);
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
    QSignalSpy left(edit, &ui::MaskEdit::focusLeft);
    QVERIFY(showAndFocus(&dialog, edit));

    QDialog other;  // a message box of a handler takes the focus to another window
    auto* otherEdit = new QLineEdit(&other);
    QVERIFY(showAndFocus(&other, otherEdit));
    QCOMPARE(left.count(), 0);
    other.hide();

    QVERIFY(showAndFocus(&dialog, edit));
    next->setFocus(Qt::TabFocusReason);
    QCOMPARE(left.count(), 1);
}

void WidgetsTest::datePickerEmpty()
{
    ui::DatePicker picker;
    QCOMPARE(picker.displayFormat(), QStringLiteral("dd/MM/yyyy"));
    QVERIFY(picker.calendarPopup());
    QCOMPARE(picker.value(), QDate::currentDate());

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
    QCOMPARE(picker->text(), ui::FormatDate(expected));
}

void WidgetsTest::comboPositionAndTypedText()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* combo = new ui::ComboBox(&dialog);
    auto* next = new QLineEdit(&dialog);
    layout->addWidget(combo);
    layout->addWidget(next);
    combo->setItems({"01  -  Diario", "02  -  Semanal", "03  -  Catorcenal"});
    QCOMPARE(combo->position(), 0);
    QCOMPARE(combo->text(), QString());

    combo->setPosition(2);
    QCOMPARE(combo->text(), QStringLiteral("02  -  Semanal"));
    QCOMPARE(combo->position(), 2);

    QSignalSpy left(combo, &ui::ComboBox::focusLeft);
    QVERIFY(showAndFocus(&dialog, combo));
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "02  -  Semanal bis");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);  // Enter as Tab: leaves the box
    QCOMPARE(QApplication::focusWidget(), next);
    QCOMPARE(left.count(), 1);
    QCOMPARE(combo->text(), QStringLiteral("02  -  Semanal bis"));
    QCOMPARE(combo->position(), 0);
    QCOMPARE(combo->count(), 3);  // typed text never becomes an item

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
    QVERIFY(ui::SaveScreenshot(&edit, path));
    const QImage image(path);
    QCOMPARE(image.size(), QSize(120, 30));
    QVERIFY(!ui::SaveScreenshot(nullptr, dir.filePath("none.png")));
    QVERIFY(!QFile::exists(dir.filePath("none.png")));
}

QTEST_MAIN(WidgetsTest)
#include "ui_widgets_test.moc"
