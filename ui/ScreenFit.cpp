#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

QRect FormArea(const QRect& screen)
{
    return screen.adjusted(kExplorerBarWidth, kTitleBarHeight, 0, 0);
}

QRect SmallestFormArea()
{
    return FormArea(QRect(QPoint(0, 0), kSmallestScreen - QSize(0, kDesktopPanelHeight)));
}

void FitToScreen(QWidget* window, QRect area)
{
    if (!window)
        return;
    if (area.isEmpty()) {
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = FormArea(screen->availableGeometry());
    }
    const QSize room = area.size();
    const QSize needed = window->minimumSizeHint();
    QLayout* layout = window->layout();
    if (layout && (needed.width() > room.width() || needed.height() > room.height())
        && !window->findChild<QScrollArea*>(QStringLiteral("oScrollForm"))) {
        // The form's own layout moves into a scrolled page; its controls keep their names and order.
        auto* page = new QWidget;
        page->setLayout(layout);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("oScrollForm"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
    }
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(window->size().boundedTo(room));
    QRect frame(window->pos(), window->size());
    if (!area.contains(frame)) {
        frame.moveLeft(qBound(area.left(), frame.left(), area.right() - frame.width() + 1));
        frame.moveTop(qBound(area.top(), frame.top(), area.bottom() - frame.height() + 1));
        window->move(frame.topLeft());
    }
}

}  // namespace ui
