#include "Migration.h"

#include "Backup.h"
#include "FileProblems.h"

#include <QDir>
#include <QFileInfo>

namespace db {
namespace {

// Version 1: the record of issued receipts. The texts are those of the
// delivered script, so a migrated database and a new one have the same schema.
const char* const kReceiptsSchema[] = {
    "CREATE TABLE Recibos_emitidos (\n"
    "  id          INTEGER PRIMARY KEY,\n"
    "  serie       TEXT NOT NULL,\n"
    "  folio       INTEGER NOT NULL,\n"
    "  codigo      INTEGER,\n"
    "  fch_ini     DATE,\n"
    "  fch_fin     DATE,\n"
    "  fch_pago    DATE,\n"
    "  version     TEXT,\n"
    "  servicio    TEXT,\n"
    "  usuario     TEXT,\n"
    "  estado      TEXT NOT NULL,\n"
    "  uuid        TEXT,\n"
    "  motivo      TEXT,\n"
    "  archivo_xml TEXT,\n"
    "  archivo_pdf TEXT,\n"
    "  creado      TEXT,\n"
    "  actualizado TEXT,\n"
    "  solicitud   TEXT,\n"
    "  UNIQUE (serie, folio)\n"
    ")",
    "CREATE INDEX Recibos_emitidos_periodo ON Recibos_emitidos (codigo, fch_ini, fch_fin)",
    "CREATE TABLE Recibos_cambios (\n"
    "  recibo  INTEGER NOT NULL REFERENCES Recibos_emitidos (id),\n"
    "  estado  TEXT NOT NULL,\n"
    "  momento TEXT,\n"
    "  motivo  TEXT\n"
    ")",
    "CREATE INDEX Recibos_cambios_recibo ON Recibos_cambios (recibo)",
};

bool addReceiptsRecord(DataSource& source)
{
    for (const char* statement : kReceiptsSchema) {
        if (!source.Execute(QString::fromLatin1(statement)))
            return false;
    }
    return true;
}

int versionOn(DataSource& source)
{
    const Rows rows = source.QueryArray(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

// Runs one step and the setting of its number as one transaction. True when
// the database is at the step's version afterwards (also when another copy of
// the program got there first).
bool runStep(DataSource& source, const MigrationStep& step, QString* reason)
{
    const int failuresBefore = source.failureCount();
    Transaction transaction(source);
    bool ok = transaction.active();
    if (ok) {
        const int now = versionOn(source);
        if (now >= step.version)
            return now >= 0;
        // The number is the program's own, never the operator's: no parameter needed (and a
        // pragma takes none).
        ok = now == step.version - 1 && step.run(source)
             && source.Execute(QStringLiteral("PRAGMA user_version = %1").arg(step.version))
             && transaction.commit();
    }
    if (!ok) {
        transaction.rollback();
        *reason = source.failureCount() != failuresBefore
                      ? DescribeSqliteCode(source.lastErrorCode())
                      : QStringLiteral("El paso no se completó.");
    }
    return ok;
}

} // namespace

const QList<MigrationStep>& MigrationSteps()
{
    static const QList<MigrationStep> steps{
        {1, QStringLiteral("registro de recibos emitidos"), addReceiptsRecord},
    };
    return steps;
}

int NewestVersion(const QList<MigrationStep>& steps)
{
    return steps.isEmpty() ? 0 : steps.last().version;
}

QString MigrationBackupPath(const QString& databasePath, int version, const QDateTime& when)
{
    const QFileInfo info(databasePath);
    QString name = QStringLiteral("%1-antes-v%2-%3")
                       .arg(info.completeBaseName(), QString::number(version),
                            when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return QDir(BackupFolder(databasePath)).filePath(name);
}

MigrationResult MigrateDatabase(const QString& path, const QList<MigrationStep>& steps, const QDateTime& now)
{
    MigrationResult result;
    result.newest = NewestVersion(steps);

    HealthReport failure;
    result.found = StoredSchemaVersion(path, &failure);
    result.reached = result.found;
    if (result.found < 0) {
        result.outcome = MigrationOutcome::Unreadable;
        result.reason = failure.reason;
        return result;
    }
    if (result.found > result.newest) {
        result.outcome = MigrationOutcome::TooNew;
        result.reason = QStringLiteral("La base de datos es de la versión %1 y este programa trabaja con la "
                                       "versión %2: la actualizó una versión más nueva de Zelqor.")
                            .arg(result.found)
                            .arg(result.newest);
        return result;
    }
    if (result.found == result.newest) {
        result.outcome = MigrationOutcome::UpToDate;
        return result;
    }

    const BackupResult copy = MakeBackupCopy(path, MigrationBackupPath(path, result.newest, now));
    if (copy.outcome != BackupOutcome::Made) {
        result.reason = QStringLiteral("No se pudo hacer la copia de respaldo que se hace antes de actualizarla "
                                       "(%1). %2")
                            .arg(QDir::toNativeSeparators(copy.file), copy.reason);
        return result;
    }
    result.backup = copy.file;

    DataSource source(path);
    for (const MigrationStep& step : steps) {
        if (step.version <= result.reached)
            continue;
        QString why;
        if (!runStep(source, step, &why)) {
            result.reason = QStringLiteral("No se pudo hacer el paso a la versión %1 (%2). %3")
                                .arg(QString::number(step.version), step.what, why);
            return result;
        }
        result.reached = step.version;
    }
    result.outcome = MigrationOutcome::Migrated;
    return result;
}

} // namespace db
