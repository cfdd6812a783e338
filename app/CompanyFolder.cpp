#include "CompanyFolder.h"

#include "Zelqor.h"

#include "cfdi/PendingReceipts.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/PrivateFiles.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace app {
namespace {
const char* const kDatabase = "FastZelqor.db";
const char* const kManual = "MANUAL ZELQOR.PDF";
const char* const kRecentKey = "Empresas/recientes";
const char* const kDemoCsd[] = {"demo.cer", "demo.key"};

QString databaseIn(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(kDatabase));
}

bool hasDatabase(const QString& folder)
{
    const QFileInfo file(databaseIn(folder));
    return file.isFile() && file.size() > 0;
}

// The same settings file the stamping account uses: the user's own.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelqor"), QStringLiteral("Zelqor"));
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The demo key's password, as the build left it beside the demo CSD: one line.
bool readDemoPassword(const QString& demoFolder, QString* password)
{
    QFile file(QDir(demoFolder).filePath(QStringLiteral("demo.password.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *password = QString::fromUtf8(file.readAll()).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    return !password->isEmpty();
}

LayoutResult failed(const QString& reason)
{
    LayoutResult result;
    result.reason = reason;
    return result;
}
}  // namespace

QString DeliveredFolder(const QString& programFolder)
{
    const QString folder = QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral("../share/zelqor")));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString DeliveredFolder()
{
    return QCoreApplication::instance() ? DeliveredFolder(QCoreApplication::applicationDirPath()) : QString();
}

QString CompaniesRoot()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("Zelqor"));
}

QString DefaultCompanyFolder(const QStringList& recent, const QString& root)
{
    for (const QString& folder : recent)
        if (hasDatabase(folder))
            return folder;
    const QDir companies(root);
    for (const QString& name : companies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (hasDatabase(companies.filePath(name)))
            return companies.filePath(name);
    return companies.filePath(QStringLiteral("Empresa"));
}

QString CompanyFolderFromArguments(const QStringList& arguments, QString* error)
{
    const QString option = QStringLiteral("--empresa");
    for (int i = 1; i < arguments.size(); ++i) {
        QString folder;
        if (arguments[i] == option) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                *error = QStringLiteral("Falta la carpeta de la empresa después de --empresa, por ejemplo:\n"
                                        "    zelqor --empresa ~/Zelqor/MiEmpresa");
                return {};
            }
            folder = arguments[i + 1];
        } else if (arguments[i].startsWith(option + QLatin1Char('='))) {
            folder = arguments[i].mid(option.size() + 1);
        } else {
            continue;
        }
        return QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    }
    return DefaultCompanyFolder(RecentCompanies(), CompaniesRoot());
}

LayoutResult LayOutCompanyFolder(const QString& folder, CompanyKind kind, const QString& delivered)
{
    LayoutResult result;
    // An empty database file is a company's lost database, not a new company: the start-up
    // rebuilds it and tells the operator to restore his backup.
    if (QFileInfo::exists(databaseIn(folder))) {
        result.ok = true;
        return result;
    }
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return failed(QStringLiteral("No se pudo crear la carpeta %1.").arg(shown(folder)));

    QString password;
    const QString demo = QDir(delivered).filePath(QStringLiteral("demo"));
    if (kind == CompanyKind::Demo) {
        if (delivered.isEmpty() || !readDemoPassword(demo, &password))
            return failed(QStringLiteral("No se encontró el CSD de demostración que acompaña al programa (%1).")
                              .arg(shown(demo)));
    }
    for (const char* sub : {"Reportes", "csd"})
        if (!dir.mkpath(QLatin1String(sub)))
            return failed(QStringLiteral("No se pudo crear la carpeta %1.").arg(shown(dir.filePath(QLatin1String(sub)))));
    // Receipts and database copies hold the payroll's personal data.
    for (const char* sub : {"Recibos", "Respaldos"})
        if (!db::MakePrivateFolder(dir.filePath(QLatin1String(sub))))
            return failed(QStringLiteral("No se pudo crear la carpeta %1.").arg(shown(dir.filePath(QLatin1String(sub)))));
    if (kind == CompanyKind::Demo) {
        for (const char* name : kDemoCsd) {
            const QString target = dir.filePath(QStringLiteral("csd/") + QLatin1String(name));
            if (!QFileInfo::exists(target) && !QFile::copy(QDir(demo).filePath(QLatin1String(name)), target))
                return failed(QStringLiteral("No se pudo copiar %1 en %2.")
                                  .arg(QLatin1String(name), shown(dir.filePath(QStringLiteral("csd")))));
            // Copied from a read-only installation, it must stay writable for its owner.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
    }
    QString error;
    const auto content = kind == CompanyKind::Demo ? db::DeliveredContent::Demo : db::DeliveredContent::Blank;
    if (!db::BuildDatabase(databaseIn(folder), password, &error, content))
        return failed(error);
    result.ok = true;
    result.laidOut = true;
    return result;
}

QString LaidOutNotice(const QString& folder, CompanyKind kind)
{
    QString text = QStringLiteral("Se preparó la carpeta de la empresa:\n    %1\n\n"
                                  "Ahí quedan la base de datos (%2), los recibos timbrados (Recibos), los respaldos "
                                  "de la base de datos (Respaldos), el CSD de la empresa (csd) y, si quiere "
                                  "personalizarlas, sus propias plantillas de reportes (Reportes). Respalde esa "
                                  "carpeta completa; una actualización del programa no la toca.\n\n")
                       .arg(shown(folder), QString::fromLatin1(kDatabase));
    if (kind == CompanyKind::Demo)
        text += QStringLiteral("Es la empresa de demostración, con su CSD de prueba: sus recibos no tienen validez "
                               "fiscal.");
    else
        text += QStringLiteral("Enseguida se abren los Datos Fiscales: capture los de su empresa y elija ahí los "
                               "archivos de su CSD (guárdelos en la carpeta csd). Después dé de alta a sus "
                               "empleados.");
    text += QStringLiteral("\n\nPara trabajar con otra empresa use Archivo > Abrir empresa…");
    return text;
}

QString CompanyName(const QString& folder)
{
    if (!hasDatabase(folder))
        return {};
    db::DataSource source(databaseIn(folder));
    const db::Rows rows = source.QueryArray(QStringLiteral("SELECT Nombre FROM Empresa LIMIT 1"));
    return rows.isEmpty() ? QString() : rows.first().value(0).toString().trimmed();
}

QString CompanyCaption(const QString& folder)
{
    const QString title = QStringLiteral("Zelqor de Personal");
    if (!hasDatabase(folder))
        return title;
    QString where = QDir::cleanPath(QDir(folder).absolutePath());
    const QString home = QDir::homePath();
    if (where.startsWith(home + QLatin1Char('/')))
        where = QStringLiteral("~") + where.mid(home.size());
    const QString name = CompanyName(folder);
    return name.isEmpty() ? QStringLiteral("%1 (%2)").arg(title, shown(where))
                          : QStringLiteral("%1 - %2 (%3)").arg(title, name, shown(where));
}

QStringList WithRecent(QStringList recent, const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    recent.removeAll(clean);
    recent.prepend(clean);
    while (recent.size() > kMaxRecent)
        recent.removeLast();
    return recent;
}

QStringList RecentCompanies()
{
    return userSettings().value(QLatin1String(kRecentKey)).toStringList();
}

void RememberCompany(const QString& folder)
{
    QSettings settings = userSettings();
    settings.setValue(QLatin1String(kRecentKey), WithRecent(RecentCompanies(), folder));
}

QString ManualPath(const QString& companyFolder, const QString& delivered)
{
    const QString own = QDir(companyFolder).filePath(QLatin1String(kManual));
    if (QFileInfo(own).isFile() || delivered.isEmpty())
        return own;
    return QDir(delivered).filePath(QLatin1String(kManual));
}

bool EnterCompany(const QString& folder, CompanyKind kind, bool* laidOut)
{
    if (laidOut)
        *laidOut = false;
    const LayoutResult layout = LayOutCompanyFolder(folder, kind, DeliveredFolder());
    if (!layout.ok) {
        ui::MsgStop(QStringLiteral("No se pudo preparar la carpeta de la empresa.\n\nCarpeta: %1\nMotivo: %2\n\n"
                                   "Elija una carpeta donde usted pueda escribir (por ejemplo, en su carpeta "
                                   "personal).")
                        .arg(shown(folder), layout.reason));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        ui::MsgStop(QStringLiteral("No se pudo abrir la carpeta de la empresa %1.").arg(shown(folder)));
        return false;
    }
    RememberCompany(folder);
    if (layout.laidOut)
        ui::MsgInfo(LaidOutNotice(folder, kind));
    if (laidOut)
        *laidOut = layout.laidOut;
    return true;
}

bool OpenCompany(const QString& folder, CompanyKind kind, bool settlePending, bool* laidOut)
{
    const QString previous = QDir::currentPath();
    if (!EnterCompany(folder, kind, laidOut) || !EnsureDataFiles(folder)) {
        QDir::setCurrent(previous);
        return false;
    }
    if (settlePending)
        cfdi::SettlePendingAtStart();
    return true;
}

}  // namespace app
