#pragma once
#include <QComboBox>

namespace ui {

// Drop-down combo box whose text can also be typed over to find an item. Only text some item
// contains can be typed; when the focus leaves, typed text settles on the first item that begins
// with it (else the first that contains it), and text no item holds is cleared. Typed text never
// adds an item: text() is exactly what the box shows.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    // Replaces the items; none is chosen afterwards (empty text).
    void setItems(const QStringList& items);
    QStringList items() const;

    // 1-based position of the chosen item, 0 when none. Typed text that equals an item counts
    // as choosing it; any other typed text means none.
    int position() const;
    // Chooses item n (1-based); 0 or a position past the end chooses none and empties the text.
    void setPosition(int position);

    // A box whose text is a value of its own (a constant typed as a formula's operand) takes any
    // text; by default a box keeps to its items.
    void setFreeText(bool free);

    QString text() const { return currentText(); }
    void setText(const QString& text);

signals:
    void focusLeft();

private:
    void settleOnItem();

    bool m_freeText = false;
};

}  // namespace ui
