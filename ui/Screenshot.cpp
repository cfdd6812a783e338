#include "ui/Screenshot.h"

#include <QPixmap>
#include <QWidget>

namespace ui {

bool SaveScreenshot(QWidget* widget, const QString& path)
{
    if (!widget)
        return false;
    if (!widget->isVisible())
        widget->ensurePolished();
    const QPixmap picture = widget->grab();
    return !picture.isNull() && picture.save(path, "PNG");
}

}  // namespace ui
