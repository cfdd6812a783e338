#pragma once
// Creating the controls of a form under their names, set up as every form wants them.
#include <QString>
#include <QStringList>

class QIcon;
class QPushButton;
class QWidget;

namespace ui {

class ComboBox;
class MaskEdit;
class TextEdit;

TextEdit* NewTextEdit(QWidget* parent, const char* name, bool upperCase = false);

// A list with its first item chosen (none when `items` is empty).
ComboBox* NewComboBox(QWidget* parent, const char* name, const QStringList& items = {});

// Right-aligned; maxLength 0 leaves the length to the picture.
MaskEdit* NewMaskEdit(QWidget* parent, const char* name, const QString& picture, int maxLength = 0);

// A push button with its bitmap. Never the form's default button: Enter moves between boxes.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon);
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption);

}  // namespace ui
