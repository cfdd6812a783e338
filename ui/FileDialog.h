#pragma once
// Open-file dialogs go through here, so a test can choose the file (or cancel) instead of a
// modal dialog blocking the run.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

struct OpenFileRequest {
    QString caption;
    QString folder;  // where the dialog starts; empty: the dialog's own choice
    QString filter;  // "Description|*.a;*.b|Other|*.*"
};

// Asks for an existing file. The chosen file's full path, or an empty text when the operator
// cancelled.
QString GetOpenFileName(QWidget* parent, const OpenFileRequest& request);

// Asks for a folder, which may be new (the dialog can make it). Its full path, or an empty
// text when the operator cancelled.
QString GetFolderName(QWidget* parent, const QString& caption, const QString& folder);

// Test seam: while set, GetFolderName hands the caption here and returns its answer.
void SetFolderHook(std::function<QString(const QString& caption)> hook);

// Qt's filter text for a "Description|*.a;*.b|..." filter: "Description (*.a *.b);;...".
QString QtFilter(const QString& filter);

// Test seam: while set, GetOpenFileName hands the request here and returns its answer.
void SetOpenFileHook(std::function<QString(const OpenFileRequest&)> hook);

}  // namespace ui
