#include "Zelqor.h"

#include "CompanyFolder.h"
#include "ZelqorVersion.h"
#include "ui/AppData.h"
#include "Forms.h"
#include "MenPrinFrm.h"

#include "cfdi/PendingReceipts.h"
#include "db/Backup.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/FileProblems.h"
#include "db/Migration.h"
#include "db/PrivateFiles.h"
#include "ui/EnterAsTab.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "ui/Report.h"
#include "ui/Translations.h"
#include "db/Paso.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>

#include <cstdio>
#include <cstring>

namespace app {
namespace {
const char* const kDatabase = "FastZelqor.db";
// Where the receipt form writes each issued receipt's XML and PDF.
const char* const kReceiptsFolder = "Recibos";

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString databaseName()
{
    return QString::fromLatin1(kDatabase);
}

// The same advice for every file the program cannot write: its data lives in the folder it
// runs from, so that is the folder that has to change.
QString writableFolderAdvice(const QString& folder)
{
    return QStringLiteral("Qué hacer: Zelqor guarda sus datos en la carpeta desde la que se ejecuta, así "
                          "que esa carpeta debe existir y su usuario debe poder escribir en ella. Ejecute el "
                          "programa desde una carpeta donde usted pueda escribir (por ejemplo, en Documentos), "
                          "o pida a quien administra el equipo permiso de escritura en la carpeta\n    %1")
        .arg(shown(folder));
}

// How to put the newest backup in place of the database, or what to do without one.
QString restoreAdvice(const QString& database, const QString& newest, bool programCloses)
{
    const QString folder = QFileInfo(database).absolutePath();
    if (newest.isEmpty())
        return QStringLiteral("No hay respaldos en la carpeta\n    %1\nSi tiene una copia propia de %2, cierre el "
                              "programa, cópiela en la carpeta\n    %3\nreemplazando el archivo que hay ahí y "
                              "vuelva a abrir el programa. Si no la tiene, llame a soporte técnico.")
            .arg(shown(db::BackupFolder(database)), databaseName(), shown(folder));

    const QDate day = db::BackupDay(database, QFileInfo(newest).fileName());
    return QStringLiteral("Para recuperar sus datos con el respaldo más reciente, del %1:\n    %2\n"
                          "1. %5\n"
                          "2. Copie ese respaldo en la carpeta\n    %3\n"
                          "   con el nombre %4, reemplazando el archivo que hay ahí (si quiere, guarde antes "
                          "una copia de ese archivo para soporte técnico).\n"
                          "3. Abra de nuevo el programa.\n"
                          "Lo capturado después del %1 tendrá que capturarse otra vez.")
        .arg(ui::FormatDate(day), shown(newest), shown(folder), databaseName(),
             programCloses ? QStringLiteral("Cierre este mensaje; el programa se cerrará.")
                           : QStringLiteral("Cierre el programa."));
}

void tellBuildFailed(const QString& database, const QString& reason)
{
    ui::MsgStop(QStringLiteral("No se pudo crear la base de datos del programa.\n\n"
                               "Archivo: %1\nMotivo: %2\n\n%3\n\nEl programa se cerrará.")
                    .arg(shown(database), reason, writableFolderAdvice(QFileInfo(database).absolutePath())));
}

void tellBuilt(const QString& database, bool wasEmpty, const QString& newestBackup)
{
    const QString folder = shown(QFileInfo(database).absolutePath());
    if (!wasEmpty) {
        ui::MsgInfo(QStringLiteral("No se encontró la base de datos %1 en la carpeta del programa (%2).\n"
                                   "Se creó con los catálogos y datos de entrega; revise los Datos Fiscales "
                                   "de su empresa antes de timbrar.")
                        .arg(databaseName(), folder));
        return;
    }
    QString text = QStringLiteral("La base de datos %1 de la carpeta %2 estaba vacía (0 bytes, sin ningún dato).\n"
                                  "Se volvió a crear con los catálogos y datos de entrega; revise los Datos "
                                  "Fiscales de su empresa antes de timbrar.")
                       .arg(databaseName(), folder);
    // An empty file is what a lost database looks like; whoever had data should get it back.
    if (!newestBackup.isEmpty())
        text += QStringLiteral("\n\nSi ya tenía datos capturados, no trabaje en esta base nueva. ")
                + restoreAdvice(database, newestBackup, false);
    ui::MsgInfo(text);
}

void tellCheckFailed(const QString& database, const db::HealthReport& report)
{
    const QString headline = report.health == db::Health::Unreadable
                                 ? QStringLiteral("No se pudo leer la base de datos del programa.")
                                 : QStringLiteral("La base de datos del programa está dañada y no se puede usar.");
    ui::MsgStop(QStringLiteral("%1\n\nArchivo: %2\nProblema: %3\n\nEl programa no modificó el archivo y se "
                               "cerrará.\n\n%4")
                    .arg(headline, shown(database), report.reason,
                         restoreAdvice(database, db::NewestBackup(database), true)));
}

void tellBackupFailed(const db::BackupResult& backup)
{
    ui::MsgAlert(QStringLiteral("No se pudo hacer el respaldo de hoy de la base de datos.\n\n"
                                "Respaldo: %1\nMotivo: %2\n\n"
                                "Puede seguir trabajando; el respaldo se intentará de nuevo la próxima vez "
                                "que abra el programa. Si este aviso se repite, avise a soporte técnico.")
                     .arg(shown(backup.file), backup.reason));
}

void tellTooNew(const QString& database, const db::MigrationResult& result)
{
    ui::MsgStop(QStringLiteral("Esta versión del programa no puede usar la base de datos.\n\nArchivo: %1\n"
                               "Versión de la base de datos: %2\nVersión con la que trabaja este programa: %3\n\n"
                               "La base de datos fue actualizada por una versión más nueva de Zelqor. El programa "
                               "no modificó el archivo y se cerrará.\n\n"
                               "Qué hacer: trabaje con la versión de Zelqor que la actualizó (o una más reciente); "
                               "si no la tiene, pídala a soporte técnico.")
                    .arg(shown(database), QString::number(result.found), QString::number(result.newest)));
}

void tellMigrationFailed(const QString& database, const db::MigrationResult& result)
{
    QString text = QStringLiteral("No se pudo actualizar la base de datos de la versión %1 a la versión %2, la que "
                                  "usa este programa.\n\nArchivo: %3\nMotivo: %4\n\n")
                       .arg(QString::number(result.found), QString::number(result.newest), shown(database),
                            result.reason);
    if (result.backup.isEmpty()) {
        text += QStringLiteral("El programa no modificó el archivo y se cerrará. Si el aviso se repite, avise a "
                               "soporte técnico.");
    } else {
        text += QStringLiteral("El paso que falló no cambió nada: la base de datos quedó en la versión %1. Antes de "
                               "actualizarla se guardó una copia en\n    %2\n\nEl programa se cerrará. Avise a "
                               "soporte técnico y conserve esa copia.")
                    .arg(QString::number(result.reached), shown(result.backup));
    }
    ui::MsgStop(text);
}

void tellVersionUnknown(const QString& database, const db::MigrationResult& result)
{
    ui::MsgStop(QStringLiteral("No se pudo leer la versión de la base de datos, y el programa no trabaja con una base "
                               "de datos cuya versión no conoce.\n\nArchivo: %1\nMotivo: %2\n\nEl programa no modificó "
                               "el archivo y se cerrará. Qué hacer: cierre el programa en las demás computadoras o "
                               "ventanas que lo tengan abierto y vuelva a abrirlo. Si el aviso se repite, avise a "
                               "soporte técnico.")
                    .arg(shown(database), result.reason));
}

void tellMigrated(const db::MigrationResult& result)
{
    ui::MsgInfo(QStringLiteral("La base de datos se actualizó de la versión %1 a la versión %2 de este programa.\n"
                               "Antes de actualizarla se guardó una copia en\n    %3")
                    .arg(QString::number(result.found), QString::number(result.newest), shown(result.backup)));
}

// Takes the database up to the program's schema. False when the program must end: the
// database is newer than the program, or a step (or the copy before it) failed.
bool bringUpToDate(const QString& database)
{
    const db::MigrationResult result = db::MigrateDatabase(database);
    switch (result.outcome) {
    case db::MigrationOutcome::UpToDate:
        return true;
    case db::MigrationOutcome::Unreadable:
        // Its version unknown, the program would work on a schema it cannot name: a half-made
        // change was undone before this, so what is left is another program holding it.
        tellVersionUnknown(database, result);
        return false;
    case db::MigrationOutcome::Migrated:
        tellMigrated(result);
        return true;
    case db::MigrationOutcome::TooNew:
        tellTooNew(database, result);
        return false;
    case db::MigrationOutcome::Failed:
        tellMigrationFailed(database, result);
        return false;
    }
    return false;
}

// The database and its copies are the user's alone. A file made by an older version or copied
// in is tightened; a folder that cannot be made is told about by whatever needs it first.
void keepPrivate(const QString& folder, const QString& database)
{
    db::KeepPrivate(database);
    const QString backups = db::BackupFolder(database);
    if (QFileInfo(backups).isDir())
        db::KeepPrivate(backups);
    db::MakePrivateFolder(backups);
    // The receipts hold the employees' tax ids and pay; those an older version left open are
    // closed too.
    const QString receipts = QDir(folder).filePath(QString::fromLatin1(kReceiptsFolder));
    db::MakePrivateFolder(receipts);
    for (const QString& receiptFolder : {receipts, QDir(receipts).filePath(QStringLiteral("Pruebas"))}) {
        const QDir dir(receiptFolder);
        if (!dir.exists())
            continue;
        db::KeepPrivate(receiptFolder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            db::KeepPrivate(dir.filePath(name));
    }
    for (const char* paso : {db::Paso::kTableFile, db::Paso::kMemoFile})
        if (const QString file = QDir(folder).filePath(QString::fromLatin1(paso)); QFileInfo::exists(file))
            db::KeepPrivate(file);
}

bool ensurePaso(const QString& folder)
{
    if (db::Paso::exists(folder))
        return true;
    QString error;
    if (db::Paso::create(folder, &error))
        return true;
    QString reason = db::FileWriteProblem(QDir(folder).filePath(QString::fromLatin1(db::Paso::kMemoFile)));
    if (reason.isEmpty())
        reason = db::FileWriteProblem(QDir(folder).filePath(QString::fromLatin1(db::Paso::kTableFile)));
    // Only the system's own words are left; they are in English, but support can read them.
    if (reason.isEmpty())
        reason = QStringLiteral("El sistema no permitió escribirlo (%1).").arg(error);
    ui::MsgStop(QStringLiteral("No se pudo crear el archivo de imágenes de los recibos (%1 y %2) en la carpeta "
                               "del programa.\n\nCarpeta: %3\nMotivo: %4\n\n"
                               "Los recibos de nómina lo necesitan para el logotipo y el código QR.\n\n%5\n\n"
                               "El programa se cerrará.")
                    .arg(QString::fromLatin1(db::Paso::kTableFile), QString::fromLatin1(db::Paso::kMemoFile),
                         shown(folder), reason, writableFolderAdvice(folder)));
    return false;
}
}  // namespace

void StartUp(QApplication& application)
{
    // Dates are always shown and typed dd/mm/yyyy (ui::FormatDate, ui::DatePicker); a typed
    // two-digit year falls in the window starting 1910.
    ui::SetDateEpoch(1910);
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));

    application.installEventFilter(new ui::EnterAsTab(&application));
    // Yes/No, the file and print dialogs: Qt's own texts in Spanish too.
    ui::InstallSpanishTranslations(application);
    // The application name, not the display name: Qt appends a display name to every caption.
    QApplication::setApplicationName(QStringLiteral("Zelqor"));
    QApplication::setApplicationVersion(QStringLiteral(ZELQOR_VERSION));
    // The desktop matches the windows to the menu entry, and shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zelqor"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zelqor")));
    // A template the company folder does not have is read from the delivered ones.
    ui::SetTemplateFallbackFolder(DeliveredFolder());

    AppData::instance().createKeys();
    RegisterForms();

    db::setAlertHandler([](const QString& text) { ui::MsgAlert(text); });
    db::setProcessEventsHook([] { QCoreApplication::processEvents(); });
}

bool EnsureDataFiles(const QString& folder)
{
    const QString dir = folder.isEmpty() ? QDir::currentPath() : QDir(folder).absolutePath();
    const QString path = QDir(dir).filePath(databaseName());

    const QFileInfo before(path);
    const bool wasEmpty = before.isFile() && before.size() == 0;
    QString error;
    bool built = false;
    if (!db::EnsureDatabase(path, &built, &error)) {
        tellBuildFailed(path, error);
        return false;
    }
    if (built) {
        // Only delivered data in it: nothing to check, and nothing worth a backup that would
        // push out one of the operator's own.
        tellBuilt(path, wasEmpty, db::NewestBackup(path));
    } else {
        // Copies a killed program left half made are no backups.
        db::RemoveStaleBackupTemporaries(path);
        db::HealthReport health = db::CheckDatabase(path);
        // A change a killed program left half made (a migration's step, say) is undone first, so
        // that its version is known before anything works on it.
        if (health.health == db::Health::Undecided && db::FinishInterruptedChange(path))
            health = db::CheckDatabase(path);
        switch (health.health) {
        case db::Health::Good:
        case db::Health::Undecided:
            break;
        case db::Health::Unreadable:
        case db::Health::NotADatabase:
        case db::Health::Damaged:
            tellCheckFailed(path, health);
            return false;
        }
        // Before anything is written beside it: a newer database is left exactly as it is.
        if (!bringUpToDate(path))
            return false;
        // Only a database found sound is copied: a busy one, or one awaiting recovery, could not
        // be read for a copy either, and the program's connections cope with it.
        if (health.health == db::Health::Good) {
            const db::BackupResult backup = db::MakeDailyBackup(path);
            if (backup.outcome == db::BackupOutcome::Failed)
                tellBackupFailed(backup);
        }
    }
    keepPrivate(dir, path);
    return ensurePaso(dir);
}

int Run(QApplication& application, bool newCompany)
{
    if (!EnsureDataFiles())
        return 1;
    // A receipt that may be stamped is settled before anything else is issued.
    cfdi::SettlePendingAtStart();
    TForm1 mainWindow;
    mainWindow.showMaximized();
    if (newCompany)
        QTimer::singleShot(0, &mainWindow, &TForm1::DatosEmpresaNueva);
    return application.exec();
}

int ZelqorMain(int argc, char** argv)
{
    // Answered before any window system is needed, so it works over a plain terminal.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zelqor %s\n", ZELQOR_VERSION);
            return 0;
        }
    }
    QApplication application(argc, argv);
    StartUp(application);
    QString error;
    const QString company = CompanyFolderFromArguments(QApplication::arguments(), &error);
    if (company.isEmpty()) {
        ui::MsgStop(error);
        return 2;
    }
    bool laidOut = false;
    if (!EnterCompany(company, CompanyKind::Own, &laidOut))
        return 1;
    return Run(application, laidOut);
}

}  // namespace app
