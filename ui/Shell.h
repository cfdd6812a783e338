#pragma once
// Opening a document with the application the desktop associates with its type.
#include <QString>
#include <functional>

class QUrl;

namespace ui {

// Asks the desktop to open fileName (relative names resolve against the working directory).
// Where that cannot happen (no such file, no application for its type on this computer) the
// operator is told so with the file's path and, when the file exists, offered its folder.
void ShellOpen(const QString& fileName);

// Test seam: while set, ShellOpen hands the name here instead of to the desktop.
void SetShellOpenHook(std::function<void(const QString&)> hook);

// Test seam: while set, stands for the desktop itself; returns whether it opened the address.
void SetDesktopHook(std::function<bool(const QUrl&)> hook);

}  // namespace ui
