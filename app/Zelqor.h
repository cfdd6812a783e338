#pragma once
#include <QString>

class QApplication;

namespace app {

// Startup steps before the main window: date conventions, Enter-as-Tab, application title,
// AppData keys, data-layer hooks, and the delivered data files when they are missing.
void StartUp(QApplication& application);

// Builds the database and the report image file in the working directory when missing and
// tells the operator. Returns false when the database could not be built.
bool EnsureDataFiles();

// The entry routine: runs until the main window closes.
int ZelqorMain(int argc, char** argv);

}  // namespace app
