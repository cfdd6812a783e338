#include "ui/FocusLeave.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace ui::detail {
namespace {
// Walks parents across window boundaries, so a popup parented to the control counts as inside.
bool within(const QWidget* w, const QWidget* self)
{
    for (; w; w = w->parentWidget())
        if (w == self)
            return true;
    return false;
}
}  // namespace

void emitFocusLeft(QWidget* self)
{
    QObject::connect(qApp, &QApplication::focusChanged, self, [self](QWidget* old, QWidget* now) {
        if (!old || !now || !within(old, self) || within(now, self))
            return;
        if (now->window() != self->window())
            return;
        QMetaObject::invokeMethod(self, "focusLeft", Qt::DirectConnection);
    });
}

}  // namespace ui::detail
