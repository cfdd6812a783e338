#include "Zelqor.h"

#include "AppData.h"
#include "MenPrinFrm.h"

#include "db/DataSource.h"
#include "db/Database.h"
#include "ui/EnterAsTab.h"
#include "ui/Messages.h"
#include "db/Paso.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

namespace app {
namespace {
DateConventions& conventions()
{
    static DateConventions c;
    return c;
}

const char* const kDatabase = "FastZelqor.db";
}  // namespace

const DateConventions& dateConventions() { return conventions(); }

void StartUp(QApplication& application)
{
    // Century first: the date format follows it.
    conventions().centuryOn = true;
    conventions().epoch = 1910;
    conventions().format = conventions().centuryOn ? QStringLiteral("dd/mm/yyyy") : QStringLiteral("dd/mm/yy");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));

    application.installEventFilter(new ui::EnterAsTab(&application));
    // The application name, not the display name: Qt appends a display name to every caption.
    QApplication::setApplicationName(QStringLiteral("Zelqor"));

    AppData::instance().createKeys();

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
