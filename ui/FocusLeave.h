#pragma once
// Internal to ui/: the "focus leaves the control" event that forms hang handlers on.
class QWidget;

namespace ui::detail {

// Calls `self`'s signal focusLeft() (by name) when the focus moves from `self`, its children or
// its own popups (a combo list, a calendar) to another control of the same window. Moves to
// another window (a message box, another program) do not count: a handler that shows a message
// must not fire the next control's handler too.
void emitFocusLeft(QWidget* self);

}  // namespace ui::detail
