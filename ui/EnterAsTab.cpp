#include "ui/EnterAsTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace ui {
namespace {

// focusNextPrevChild is protected; a pointer to it formed through a derived class may be
// called on any widget. Calling it on the window (not the focused widget) skips per-widget
// overrides such as QDateTimeEdit's, which would move between date sections instead.
struct FocusAccess : QWidget {
    static auto next() { return &FocusAccess::focusNextPrevChild; }
};

QPushButton* defaultButton(QWidget* window)
{
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b->isDefault() && b->isEnabled() && b->isVisible() && b->window() == window)
            return b;
    return nullptr;
}

// A grid or one of its cell editors (which live in its viewport); a grid's filter boxes sit in
// its header and take Enter as Tab like any edit box.
bool gridOrCellEditor(QWidget* w)
{
    QWidget* child = nullptr;
    for (QWidget* p = w; p; child = p, p = p->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(p))
            return child == nullptr || child == view->viewport();
        if (p->isWindow())
            break;
    }
    return false;
}

// A program's own form derives from QDialog directly; Qt's dialogs (QMessageBox, QFileDialog,
// ...) rely on their auto-default buttons and are left alone.
bool isFormDialog(const QDialog* dialog)
{
    const QMetaObject* mo = dialog->metaObject();
    if (mo == &QDialog::staticMetaObject)
        return true;
    while (mo->superClass() && mo->superClass() != &QDialog::staticMetaObject)
        mo = mo->superClass();
    const char* name = mo->className();
    return !(name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z');
}

void dropAutoDefaults(QDialog* dialog)
{
    const auto buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (!b->isDefault())
            b->setAutoDefault(false);
}

}  // namespace

EnterAsTab::EnterAsTab(QObject* parent) : QObject(parent) {}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // Runs before QDialog picks an auto-default button to promote.
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && isFormDialog(dialog))
            dropAutoDefaults(dialog);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // An ignored key event travels up the parents; act once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || watched != focus || QApplication::activePopupWidget())
        return false;
    if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || gridOrCellEditor(focus))
        return false;
    if (auto* push = qobject_cast<QPushButton*>(focus)) {
        if (push->autoDefault())
            return false;  // QPushButton clicks itself
        push->click();
        return true;
    }

    QWidget* window = focus->window();
    if (QPushButton* button = defaultButton(window)) {
        if (qobject_cast<QDialog*>(window))
            return false;  // the dialog presses its default button itself
        button->click();
        return true;
    }
    (window->*FocusAccess::next())(true);
    return true;
}

}  // namespace ui
