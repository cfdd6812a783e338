#pragma once
#include <QDateEdit>

namespace ui {

// Date picker shown and typed as dd/mm/yyyy, with a calendar popup. It can hold no date
// (shown blank): value() is then a null QDate. A year typed with two digits is read through
// the 1910 window (ParseDate): 05 -> 2005, 15 -> 1915.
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

signals:
    void focusLeft();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
