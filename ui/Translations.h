#pragma once
// Qt's own texts (Yes/No buttons, file and print dialogs, context menus) in Spanish, from the
// translations the system ships beside Qt.
class QCoreApplication;

namespace ui {

// Installs Qt's Spanish translations on `application`; false when the system has none (the
// standard dialogs then stay in English).
bool InstallSpanishTranslations(QCoreApplication& application);

}  // namespace ui
