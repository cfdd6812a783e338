#pragma once
// Opening a document with the application the desktop associates with its type.
#include <QString>
#include <functional>

namespace ui {

// Asks the desktop to open fileName (relative names resolve against the working directory).
// The outcome is not reported: a missing file or viewer leaves everything as it was.
void ShellOpen(const QString& fileName);

// Test seam: while set, ShellOpen hands the name here instead of to the desktop.
void SetShellOpenHook(std::function<void(const QString&)> hook);

}  // namespace ui
