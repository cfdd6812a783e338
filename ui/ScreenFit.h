#pragma once
// Forms are drawn for a roomy screen; a laptop's 1366x768 must still show all of each, with the
// main window's explorer bar beside it.
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The smallest screen a form must fit, and what the main window keeps of it: its explorer bar on
// the left and a title bar above each window.
inline constexpr QSize kSmallestScreen{1366, 768};
inline constexpr int kDesktopPanelHeight = 32;
inline constexpr int kExplorerBarWidth = 198;
inline constexpr int kTitleBarHeight = 32;

// Where a form opened from the main window may lie on a screen whose free area is `screen`:
// right of the explorer bar, below a title bar.
QRect FormArea(const QRect& screen);
// The same on the smallest screen, less a desktop panel.
QRect SmallestFormArea();

// Makes `window` fit `area`: sized down to it, and when its controls cannot shrink that far its
// contents scroll (a scroll area named "oScrollForm" takes over its layout). Moved inside `area`
// when it would stick out. An empty `area` means the free area of the window's screen.
void FitToScreen(QWidget* window, QRect area = {});

}  // namespace ui
