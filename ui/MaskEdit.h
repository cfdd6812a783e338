#pragma once
#include <QLineEdit>

namespace ui {

// Masked numeric edit box. Not focused, it shows value() through its picture (FormatPicture),
// right-aligned; focused, it shows the plain number for editing ("1234.50") with all selected.
// Typing accepts only digits and a point that fit the picture (FitsPicture) and, when set, the
// maximum length; a value outside the picture cannot be typed. A value given by setValue that
// is wider than the picture is shown whole and kept as it is unless the operator types another.
// An empty picture takes any plain number and shows it as typed (FormatNumber).
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);
    explicit MaskEdit(const QString& picture, QWidget* parent = nullptr);

    void setPicture(const QString& picture);
    QString picture() const { return m_picture; }

    // Characters the operator may type (digits and point; blanks and commas do not count);
    // 0 means no limit. Hides QLineEdit::setMaxLength on purpose: that one would also cut the
    // formatted text, whose blanks and separators are not typed.
    void setMaxLength(int chars);
    int maxLength() const { return m_maxLength; }

    // The number shown, or being typed while focused.
    double value() const { return m_value; }
    void setValue(double value);

signals:
    void valueEdited(double value);
    // The focus moved to another control of the same window.
    void focusLeft();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showValue();
    void fitPicture();
    QString editText() const;

    QString m_picture;
    int m_maxLength = 0;
    double m_value = 0;
    bool m_editing = false;
};

// Edit box whose text can be forced to upper case as it is typed.
class TextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TextEdit(QWidget* parent = nullptr);
    void setUpperCase(bool on);
    bool upperCase() const { return m_upper; }

signals:
    void focusLeft();

private:
    bool m_upper = false;
};

}  // namespace ui
