#pragma once
#include <QString>

class QApplication;

namespace app {

// Startup steps before the main window: date conventions, Enter-as-Tab, application title,
// AppData keys, data-layer hooks.
void StartUp(QApplication& application);

// Readies the data files in `folder` (the working folder when empty) before the main window
// opens: builds the database when it is missing or empty, checks it without writing to it,
// makes the day's backup, and creates the report image file "Paso" when missing. The operator
// is told of each thing done or gone wrong.
//
// False when the program must end: the database could not be built, cannot be read or is
// damaged (left exactly as it was), or "Paso" could not be created. A backup that fails does
// not stop the program.
[[nodiscard]] bool EnsureDataFiles(const QString& folder = {});

// The rest of the entry routine once StartUp has run: readies the data files of the working
// folder, where every form finds them, and shows the main window until it closes. Returns 1 at
// once, without showing any window, when EnsureDataFiles refused. `newCompany`: the folder was
// laid out for a company of the operator's own just now, so its fiscal data opens first.
int Run(QApplication& application, bool newCompany = false);

// The entry routine: runs until the main window closes. "--version" prints the version and
// ends; "--empresa DIR" works in that company folder, otherwise in the default one
// (CompanyFolder.h), laid out on first use; it becomes the working folder before Run.

int ZelqorMain(int argc, char** argv);

}  // namespace app
