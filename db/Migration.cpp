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

// Version 2: the figures the law sets each year, by date. The ISR tariff is keyed by year (the
// rows delivered so far are 2021's); a table of yearly figures valid from a date carries the UMA,
// the minimum wages and the employment subsidy; each employee gets the northern-border mark and
// each payroll line the subsidy it caused. Texts and rows as in the delivered script.
const char* const kYearlyFiguresSchema[] = {
    "ALTER TABLE Isr ADD COLUMN Anio INTEGER",
    "UPDATE Isr SET Anio = 2021",
    "CREATE TABLE Cifras_anuales (\n"
    "  vigencia                DATE NOT NULL UNIQUE,\n"
    "  uma                     REAL,\n"
    "  salario_minimo          REAL,\n"
    "  salario_minimo_frontera REAL,\n"
    "  subsidio_mensual        REAL,\n"
    "  tope_subsidio           REAL\n"
    ")",
    "ALTER TABLE Empleados ADD COLUMN zona_frontera INTEGER",
    "ALTER TABLE Nom_proc ADD COLUMN subsidio_causado REAL",
};

// The 2026 monthly tariff: lower limit, upper limit, fixed fee, rate.
const double k2026Tariff[][4] = {
    {0.01, 844.59, 0.00, 1.92},
    {844.60, 7168.51, 16.22, 6.40},
    {7168.52, 12598.02, 420.95, 10.88},
    {12598.03, 14644.64, 1011.68, 16.00},
    {14644.65, 17533.64, 1339.14, 17.92},
    {17533.65, 35362.83, 1856.84, 21.36},
    {35362.84, 55736.68, 5665.16, 23.52},
    {55736.69, 106410.50, 10457.09, 30.00},
    {106410.51, 141880.66, 25659.23, 32.00},
    {141880.67, 425641.99, 37009.69, 34.00},
    {425642.00, 99999999.99, 133488.54, 35.00},
};

// Figures from a date (a day number): UMA, minimum wage, border minimum wage, monthly subsidy and
// its monthly ceiling. 2021 carries no subsidy: the withholding of that year stays as it was.
struct FiguresFrom {
    int day;
    double uma, minimumWage, borderMinimumWage, subsidy, ceiling;
};
const FiguresFrom k2026Figures[] = {
    {46023, 113.14, 315.04, 440.87, 536.21, 11492.66},  // 2026-01-01
    {46054, 117.31, 315.04, 440.87, 535.65, 11492.66},  // 2026-02-01
};

bool addYearlyFigures(DataSource& source)
{
    for (const char* statement : kYearlyFiguresSchema)
        if (!source.Execute(QString::fromLatin1(statement)))
            return false;
    // 2021 keeps the UMA and minimum wage the company row holds; the border wage is that year's.
    if (!source.Execute(QStringLiteral("INSERT INTO Cifras_anuales (vigencia, uma, salario_minimo, "
                                       "salario_minimo_frontera) SELECT 44197, ValorUma, SalarioMinimo, 213.39 "
                                       "FROM Empresa ORDER BY Rfc LIMIT 1")))
        return false;
    int renglon = 0;
    for (const auto& b : k2026Tariff)
        if (!source.Execute(QStringLiteral("INSERT INTO Isr (Renglon, Liminfe, limsupe, cuotaFija, Excedente, "
                                           "Vigente, Anio) VALUES (?, ?, ?, ?, ?, 'S', 2026)"),
                            {++renglon, b[0], b[1], b[2], b[3]}))
            return false;
    for (const FiguresFrom& f : k2026Figures)
        if (!source.Execute(QStringLiteral("INSERT INTO Cifras_anuales (vigencia, uma, salario_minimo, "
                                           "salario_minimo_frontera, subsidio_mensual, tope_subsidio) "
                                           "VALUES (?, ?, ?, ?, ?, ?)"),
                            {f.day, f.uma, f.minimumWage, f.borderMinimumWage, f.subsidy, f.ceiling}))
            return false;
    return true;
}

// Version 3: what CFDI 4.0 asks of the receiver and the company's choice of version.
bool addCfdi40(DataSource& source)
{
    return source.Execute(QStringLiteral("ALTER TABLE Empleados ADD COLUMN cp_fiscal TEXT"))
           && source.Execute(QStringLiteral("ALTER TABLE Empresa ADD COLUMN version_cfdi TEXT"))
           && source.Execute(QStringLiteral("UPDATE Empresa SET version_cfdi = '3.3'"));
}

// Version 4: the payment date a calculation took its figures (tariff, subsidy, UMA) from, so a
// receipt paid on another date can be told apart.
bool addCalculationDate(DataSource& source)
{
    return source.Execute(QStringLiteral("ALTER TABLE Nom_proc ADD COLUMN fch_pago DATE"));
}

// Version 5: the pay periods of each year and the changes of their state, the day the company's
// weeks start on, each employee's own bonuses and vouchers (none ticked for the employees an
// older database holds, at the rates the calculation proposed), and each calculated period's
// lines (the lines stored before belong to no period: they stay the calculation form's). The
// texts are those of the delivered script.
const char* const kPeriodsSchema[] = {
    "CREATE TABLE Periodos (\n"
    "  id           INTEGER PRIMARY KEY,\n"
    "  periodicidad INTEGER NOT NULL,\n"
    "  anio         INTEGER NOT NULL,\n"
    "  numero       INTEGER NOT NULL,\n"
    "  tipo         TEXT NOT NULL DEFAULT 'O',\n"
    "  fch_ini      DATE NOT NULL,\n"
    "  fch_fin      DATE NOT NULL,\n"
    "  fch_pago     DATE NOT NULL,\n"
    "  estado       TEXT NOT NULL,\n"
    "  descripcion  TEXT,\n"
    "  UNIQUE (periodicidad, anio, tipo, numero)\n"
    ")",
    "CREATE TABLE Periodos_cambios (\n"
    "  periodo INTEGER NOT NULL REFERENCES Periodos (id),\n"
    "  estado  TEXT NOT NULL,\n"
    "  momento TEXT,\n"
    "  motivo  TEXT\n"
    ")",
    "CREATE INDEX Periodos_cambios_periodo ON Periodos_cambios (periodo)",
    "ALTER TABLE Empresa ADD COLUMN inicio_semana INTEGER DEFAULT 1",
    "ALTER TABLE Empleados ADD COLUMN premio_puntualidad INTEGER DEFAULT 0",
    "ALTER TABLE Empleados ADD COLUMN tasa_puntualidad TEXT DEFAULT '10'",
    "ALTER TABLE Empleados ADD COLUMN premio_asistencia INTEGER DEFAULT 0",
    "ALTER TABLE Empleados ADD COLUMN tasa_asistencia TEXT DEFAULT '10'",
    "ALTER TABLE Empleados ADD COLUMN vales INTEGER DEFAULT 0",
    "ALTER TABLE Empleados ADD COLUMN tasa_vales TEXT DEFAULT '40'",
    "CREATE TABLE Nom_periodo (\n"
    "  periodo       INTEGER NOT NULL REFERENCES Periodos (id),\n"
    "  codigo        INTEGER NOT NULL,\n"
    "  concepto      TEXT,\n"
    "  desc_concepto TEXT,\n"
    "  tipo_conc     TEXT,\n"
    "  dias          INTEGER,\n"
    "  impte_grab    REAL,\n"
    "  impte_exe     REAL,\n"
    "  importe       REAL,\n"
    "  TotalPerce    TEXT,\n"
    "  TotalDeduc    TEXT,\n"
    "  NetoPago      REAL,\n"
    "  subsidio_causado REAL,\n"
    "  fch_pago      DATE,\n"
    "  a_mano        INTEGER NOT NULL DEFAULT 0\n"
    ")",
    "CREATE INDEX Nom_periodo_empleado ON Nom_periodo (periodo, codigo)",
    "CREATE TABLE Periodos_sin_pago (\n"
    "  periodo INTEGER NOT NULL REFERENCES Periodos (id),\n"
    "  codigo  INTEGER NOT NULL,\n"
    "  motivo  TEXT NOT NULL,\n"
    "  momento TEXT,\n"
    "  PRIMARY KEY (periodo, codigo)\n"
    ")",
    "ALTER TABLE Nom_proc ADD COLUMN periodo INTEGER",
};

bool addPeriods(DataSource& source)
{
    for (const char* statement : kPeriodsSchema)
        if (!source.Execute(QString::fromLatin1(statement)))
            return false;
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
        {2, QStringLiteral("tarifas de ISR por año, cifras anuales y subsidio al empleo"), addYearlyFigures},
        {3, QStringLiteral("CFDI 4.0: código postal fiscal del empleado y versión del CFDI"), addCfdi40},
        {4, QStringLiteral("fecha de pago con la que se calcularon los importes"), addCalculationDate},
        {5, QStringLiteral("periodos de pago del año, sus importes y premios de cada empleado"), addPeriods},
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
