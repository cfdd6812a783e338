#pragma once
#include <QDateEdit>

class QLabel;

namespace ui {

// Date picker shown and typed as dd/mm/yyyy, with a calendar popup. It can hold no date
// (shown blank): value() is then a null QDate.
//
// The operator types the date as one text, not section by section: digits fill day, month and
// year of a "  /  /    " mask and step over the slashes, and a '/' closes a day or month typed
// with one digit. So "03/04/2005", "03042005", "3/4/05" and "030405" all give 3 April 2005: a
// year typed with two digits is read through the window of ExpandTwoDigitYear (05 -> 2005,
// 15 -> 1915 with the 1910 epoch). The typed text becomes the value when the operator leaves
// the box or presses Enter; a blank text gives the empty date. A date that does not exist
// (31/02/2021) is refused: Tab and Enter keep the focus in the box, which is marked, and hint()
// is shown beside it until the operator types again. Leaving by other means (a click on another
// control) drops a refused text and keeps the previous value, as Escape does. Up and Down step
// the day, month or year under the cursor.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    // Null when empty.
    QDate value() const;
    // A null or invalid date empties the picker.
    void setValue(const QDate& date);
    bool isEmpty() const;
    // The date as shown, "dd/mm/yyyy", or an empty text.
    QString dateText() const;
    // What the operator is told about a refused text; empty while nothing is refused.
    QString hint() const { return m_hint; }

signals:
    void focusLeft();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;

private:
    bool typeKey(QKeyEvent* event);
    bool enterPressed(QObject* watched, QEvent* event);
    bool takeTyped(bool tell = true);
    QString valueText() const;
    void showValueText();
    void showHint(const QString& typed);
    void clearHint();

    QObject* m_lineKeys = nullptr;   // keys sent straight to the line edit
    QObject* m_enterGate = nullptr;  // Enter, seen before the application's Enter-as-Tab
    QLabel* m_hintLabel = nullptr;
    QString m_hint;
    QString m_toolTip;  // the form's own tool tip, back once the hint is gone
};

}  // namespace ui
