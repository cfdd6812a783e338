#include "Zelqor.h"

#include "ui/AppData.h"
#include "Forms.h"
#include "MenPrinFrm.h"

#include "db/DataSource.h"
#include "db/Database.h"
#include "ui/EnterAsTab.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "db/Paso.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

namespace app {
namespace {
const char* const kDatabase = "FastZelqor.db";
}  // namespace

void StartUp(QApplication& application)
{
    // Dates are always shown and typed dd/mm/yyyy (ui::FormatDate, ui::DatePicker); a typed
    // two-digit year falls in the window starting 1910.
    ui::SetDateEpoch(1910);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));

    application.installEventFilter(new ui::EnterAsTab(&application));
    // The application name, not the display name: Qt appends a display name to every caption.
    QApplication::setApplicationName(QStringLiteral("Zelqor"));

    AppData::instance().createKeys();
    RegisterForms();

    db::setAlertHandler([](const QString& text) { ui::MsgAlert(text); });
    db::setProcessEventsHook([] { QCoreApplication::processEvents(); });
}

bool EnsureDataFiles()
{
    const QString path = QDir::current().filePath(QString::fromLatin1(kDatabase));
    QString error;
    bool built = false;
    if (!db::EnsureDatabase(path, &built, &error)) {
        ui::MsgStop(QStringLiteral("No se pudo crear la base de datos %1:\n%2").arg(QString::fromLatin1(kDatabase), error));
        return false;
    }
    if (built)
        ui::MsgInfo(QStringLiteral("No se encontró la base de datos %1 en la carpeta del programa.\n"
                                   "Se creó con los catálogos y datos de entrega; revise los Datos Fiscales "
                                   "de su empresa antes de timbrar.")
                        .arg(QString::fromLatin1(kDatabase)));
    if (!db::Paso::exists(QDir::currentPath()))
        db::Paso::create(QDir::currentPath());
    return true;
}

int ZelqorMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    StartUp(application);
    EnsureDataFiles();

    TForm1 mainWindow;
    mainWindow.showMaximized();
    return application.exec();
}

}  // namespace app
