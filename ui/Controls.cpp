#include "ui/Controls.h"

#include "ui/ComboBox.h"
#include "ui/MaskEdit.h"

#include <QIcon>
#include <QPushButton>

namespace ui {

TextEdit* NewTextEdit(QWidget* parent, const char* name, bool upperCase)
{
    auto* box = new TextEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setUpperCase(upperCase);
    return box;
}

ComboBox* NewComboBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* box = new ComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setItems(items);
    box->setPosition(items.isEmpty() ? 0 : 1);
    return box;
}

MaskEdit* NewMaskEdit(QWidget* parent, const char* name, const QString& picture, int maxLength)
{
    auto* box = new MaskEdit(picture, parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    return box;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon)
{
    auto* button = new QPushButton(icon, caption, parent);
    button->setObjectName(QLatin1String(name));
    if (!icon.isNull())
        button->setIconSize(QSize(24, 24));
    button->setAutoDefault(false);
    return button;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption)
{
    return NewButton(parent, name, caption, QIcon());
}

}  // namespace ui
