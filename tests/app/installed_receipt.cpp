// Run from an unpacked package's bin/ folder, beside the installed zelqor, by the package test:
// the program's own code finds its library, templates and manual from there as the installed
// program does. It opens the company folder of "--empresa DIR" (a new company starts blank),
// gives the company the demo company's data and CSD and its employees as an operator would
// in "Datos Fiscales" and "Empleados", issues the first employee's receipt through the
// forms (the sandbox stamps it) and opens the manual. It prints what it found:
//   biblioteca: <the CfdiDoc the bridge loaded>
//   manual: <the file the manual's menu item opens>
//   mensaje: <any message other than information>
// and ends with 0 when the folder opened and no such message was shown.
#include "CompanyFolder.h"
#include "DemoReceipt.h"
#include "MenPrinFrm.h"
#include "Zelqor.h"

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Secret.h"
#include "ui/Messages.h"
#include "ui/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// The library as the dynamic loader mapped it.
QString loadedLibrary()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int at = line.indexOf('/');
        if (at >= 0 && line.contains("libCfdiDoc"))
            return QString::fromLocal8Bit(line.mid(at));
    }
    return {};
}

// The demo company's data and employees, taken from a demo database built aside.
bool giveDemoCompany()
{
    QTemporaryDir aside;
    const QString demo = aside.filePath(QStringLiteral("demo.db"));
    if (!aside.isValid() || !db::BuildDatabase(demo))
        return false;
    db::DataSource source;
    return source.Execute(QStringLiteral("ATTACH DATABASE ? AS demo"), {demo})
           && source.Execute(QStringLiteral(
               "UPDATE Empresa SET (Rfc, Nombre, RegPatron, Calle, NoExt, NoInt, Colonia, cp, ciudad, Municipio, "
               "Estado, Telefono, LugarExped, Ruta_cer, Ruta_key) = (SELECT Rfc, Nombre, RegPatron, Calle, NoExt, "
               "NoInt, Colonia, cp, ciudad, Municipio, Estado, Telefono, LugarExped, Ruta_cer, Ruta_key "
               "FROM demo.Empresa)"))
           && source.Execute(QStringLiteral("INSERT INTO Empleados SELECT * FROM demo.Empleados"))
           && source.Execute(QStringLiteral("DETACH DATABASE demo"));
}

bool giveDemoCsd()
{
    const QDir demo(QDir(app::DeliveredFolder()).filePath(QStringLiteral("demo")));
    for (const char* name : {"demo.cer", "demo.key"})
        if (!QFile::copy(demo.filePath(QLatin1String(name)), QStringLiteral("csd/") + QLatin1String(name)))
            return false;
    QFile file(demo.filePath(QStringLiteral("demo.password.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString error;
    const QString stored = db::secret::Protect(QString::fromUtf8(file.readAll().trimmed()), &error);
    return !stored.isEmpty()
           && db::DataSource().Execute(QStringLiteral("UPDATE Empresa SET Clave = ?"), {stored});
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::StartUp(application);
    ui::MessageRecorder messages;
    QString error;
    const QString folder = app::CompanyFolderFromArguments(QApplication::arguments(), &error);
    bool ok = !folder.isEmpty() && app::OpenCompany(folder) && giveDemoCompany() && giveDemoCsd();
    if (ok) {
        app::StoreFirstEmployeeLines();
        app::StampFirstEmployee(QDate::currentDate());
        std::printf("biblioteca: %s\n", qPrintable(loadedLibrary()));
        TForm1 window;
        ui::SetShellOpenHook([](const QString& name) { std::printf("manual: %s\n", qPrintable(name)); });
        window.findChild<QMenuBar*>(QStringLiteral("oMenu1"))->actions().at(1)->trigger();
        ui::SetShellOpenHook({});
    }
    for (const ui::ShownMessage& m : messages.shown()) {
        if (m.kind == ui::MessageKind::Information)
            continue;
        std::printf("mensaje: %s\n", qPrintable(QString(m.text).replace(u'\n', u' ')));
        ok = false;
    }
    return ok ? 0 : 1;
}
