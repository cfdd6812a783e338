#pragma once

// The schema's version and the steps that bring an older database up to it.
//
// The number lives in the file's header (PRAGMA user_version). Version 0 is
// the first delivered schema, which never set the number; each later version
// is one step of the list below. The delivered script builds the newest
// schema directly and sets its number, so a new database needs no step.
//
//   0  the payroll tables as first delivered
//   1  the record of issued receipts (Recibos_emitidos, Recibos_cambios)
//   2  yearly figures: the ISR tariff by year (Isr.Anio), the UMA, minimum wages and
//      employment subsidy by date (Cifras_anuales), the employee's northern-border mark
//      (Empleados.zona_frontera) and the subsidy caused (Nom_proc.subsidio_causado)
//   3  CFDI 4.0: the employee's fiscal postal code (Empleados.cp_fiscal, empty) and the CFDI
//      version the company issues (Empresa.version_cfdi; "3.3" for a database made before, so an
//      older set-up keeps working)
//   4  the payment date each employee's payroll lines were computed with (Nom_proc.fch_pago;
//      empty for lines computed before, which are then taken as they are)
//   5  the pay periods of each year (Periodos) with the changes of their state
//      (Periodos_cambios), the day the company's weeks start on (Empresa.inicio_semana) and each
//      employee's bonuses and vouchers with their rates (Empleados.premio_puntualidad ..
//      tasa_vales; none ticked), each calculated period's lines (Nom_periodo), the employees a
//      period does not pay (Periodos_sin_pago) and the period an
//      employee's current lines are a copy of (Nom_proc.periodo; none for the lines stored before)

#include "db/DataSource.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace db {

inline constexpr int kSchemaVersion = 5;

struct MigrationStep {
    int version = 0;  // the schema's number once the step has run
    QString what;     // what it adds, in Spanish, for the operator's message
    // Runs the step's statements on `source`, inside a transaction the
    // caller opens and commits; false when one failed.
    std::function<bool(DataSource&)> run;
};

// The program's steps in order: the step to version N follows the one to N-1.
const QList<MigrationStep>& MigrationSteps();

// The version the steps lead to (0 without steps).
int NewestVersion(const QList<MigrationStep>& steps = MigrationSteps());

enum class MigrationOutcome {
    UpToDate,    // already at the newest version: nothing done
    Migrated,    // brought up to date, after a backup copy
    TooNew,      // made by a newer program: refused, not even opened for writing
    Unreadable,  // its version could not be read (locked, or an interrupted change waits): nothing done
    Failed,      // the copy could not be made, or a step failed; see MigrationResult
};

struct MigrationResult {
    MigrationOutcome outcome = MigrationOutcome::Failed;
    int found = -1;    // the version the file had
    int reached = -1;  // the version it has now (found, when no step completed)
    int newest = 0;    // the version the program works with
    QString backup;    // the copy made before the first step; empty when none was made
    QString reason;    // for the operator, in Spanish; empty for UpToDate and Migrated
};

// Where the copy before bringing the database to `version` goes: beside the
// daily backups, under a name their rotation neither counts nor removes,
// Respaldos/FastZelqor-antes-v<version>-YYYYMMDD-HHMMSS.db.
QString MigrationBackupPath(const QString& databasePath, int version, const QDateTime& when);

// Brings the database at `path` (one that passed CheckDatabase) up to the
// newest version of `steps`. The version is read first over a read-only
// connection, so a database newer than the program is refused with nothing
// written, not even a journal. An older one is copied (MigrationBackupPath,
// with SQLite's online backup) and then taken up one step at a time, each
// step with the setting of its number in one transaction: a failing step
// changes nothing, and the steps before it stay. Without a copy no step runs.
// Statements that fail are reported through the data layer's alert handler.
MigrationResult MigrateDatabase(const QString& path, const QList<MigrationStep>& steps = MigrationSteps(),
                                const QDateTime& now = QDateTime::currentDateTime());

} // namespace db
