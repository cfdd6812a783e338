#pragma once
#include <QString>

class QWidget;

namespace ui {

// Renders `widget` (shown or not) into a PNG file at `path`. False when the widget is null or
// the file cannot be written; nothing is created then.
bool SaveScreenshot(QWidget* widget, const QString& path);

}  // namespace ui
