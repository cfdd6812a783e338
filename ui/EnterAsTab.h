#pragma once
#include <QObject>

namespace ui {

// Application-wide: Enter/Return in a form moves the focus to the next control like Tab,
// unless the form (the focused widget's window) has an enabled, visible default push button,
// which Enter then presses. Install once: qApp->installEventFilter(new ui::EnterAsTab(qApp)).
//
// Enter keeps its own meaning where it already does something the operator relies on:
// multi-line text edits (new line), open popups such as a combo box list (choose the item),
// grids and their cell editors (commit the edit). A focused push button is pressed by Enter.
//
// Only an explicit default button (setDefault(true)) counts. QDialog otherwise promotes its
// first auto-default push button to default when shown, which would make Enter press e.g.
// "Grabar" from any edit box; so when a form's dialog is shown, its push buttons that are not
// the default lose auto-default. Qt's own dialogs (message boxes, file dialogs, ...) keep theirs.
class EnterAsTab : public QObject {
    Q_OBJECT
public:
    explicit EnterAsTab(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ui
