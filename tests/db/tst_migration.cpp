#include "Fixture.h"
#include "OldDatabase.h"
#include "db/Backup.h"
#include "db/Migration.h"
#include "db/Payroll.h"
#include "db/PrivateFiles.h"
#include "db/Receipts.h"

#include "DamagedFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

class MigrationTest : public QObject {
    Q_OBJECT
private slots:
    void stepsAreNumberedAndTheScriptBuildsTheNewest();
    void oldDatabaseIsBroughtUpToDateWithEveryRowKept();
    void oldDatabaseGainsTheYearlyFiguresBesideItsOwn();
    void oldDatabaseKeepsIssuingItsVersionAndGainsThePostalCode();
    void oldLinesReadTheSameWithoutACalculationDate();
    void scriptAndStepsMakeTheSameSchema();
    void newerDatabaseIsRefusedUntouched();
    void failingStepChangesNothing_data();
    void failingStepChangesNothing();
    void noStepRunsWithoutTheCopy();
    void filesAreTheUsersAlone();
};

namespace {

const QDateTime kWhen(QDate(2024, 6, 3), QTime(14, 5, 9));

// A database as an older installation brings it, in the fixture's place.
void makeOld(DbFixture& f)
{
    QVERIFY(QFile::remove(f.path));
    QString error;
    QVERIFY2(olddb::build(f.path, &error), qPrintable(error));
    QCOMPARE(db::StoredSchemaVersion(f.path), 0);
}

QStringList tablesOf(const QString& path)
{
    db::DataSource ds(path);
    QStringList names;
    for (const auto& row : ds.QueryArray(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        names << row[0].toString();
    return names;
}

// Every value of every row of `tables`, quoted by SQLite itself so types and
// bytes both count. With `before`, an older copy of the database, only the
// rows and columns it had: what the steps added is left out, so the rows the
// operator had dump as they did.
QStringList dump(const QString& path, const QStringList& tables, const QString& before = {})
{
    db::DataSource ds(path);
    db::DataSource old(before.isEmpty() ? path : before);
    QStringList out;
    for (const QString& table : tables) {
        QStringList quoted;
        for (const auto& column : old.QueryArray(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            quoted << QStringLiteral("quote(\"%1\")").arg(column[0].toString());
        const qint64 lastRow =
            old.QueryArray(QStringLiteral("SELECT ifnull(max(rowid), 0) FROM \"%1\"").arg(table))[0][0].toLongLong();
        const auto rows = ds.QueryArray(
            QStringLiteral("SELECT %1 FROM \"%2\" WHERE rowid <= ? ORDER BY rowid")
                .arg(quoted.join(QStringLiteral(" || '|' || ")), table),
            {lastRow});
        for (const auto& row : rows)
            out << table + QLatin1Char(':') + row[0].toString();
    }
    return out;
}

// Every object of the schema, its text with blanks normalised.
QStringList schema(const QString& path)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression aroundPunctuation(QStringLiteral(" ?([(),]) ?"));
    db::DataSource ds(path);
    QStringList out;
    for (const auto& row : ds.QueryArray(
             QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"))) {
        QString sql = row[3].toString();
        sql.replace(blanks, QStringLiteral(" "));
        sql.replace(aroundPunctuation, QStringLiteral("\\1"));
        out << QStringList{row[0].toString(), row[1].toString(), row[2].toString(), sql.trimmed()}.join(u'|');
    }
    return out;
}

int mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// What "untouched" means: the same bytes, the same time of change, nothing new beside it.
struct Snapshot {
    QByteArray bytes;
    qint64 changedNs = 0;
    QStringList around;

    explicit Snapshot(const QString& path)
        : bytes(damage::contents(path))
        , around(damage::listing(QFileInfo(path).absolutePath()))
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            changedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
};

void compareSnapshots(const Snapshot& now, const Snapshot& before)
{
    QVERIFY(now.bytes == before.bytes);
    QCOMPARE(now.changedNs, before.changedNs);
    QCOMPARE(now.around, before.around);
}

int companyFolio(const QString& path)
{
    db::DataSource ds(path);
    return ds.QueryArray(QStringLiteral("SELECT Folioint FROM Empresa"))[0][0].toInt();
}

struct UmaskGuard {
    mode_t previous;
    explicit UmaskGuard(mode_t mask) : previous(::umask(mask)) {}
    ~UmaskGuard() { ::umask(previous); }
};

} // namespace

void MigrationTest::stepsAreNumberedAndTheScriptBuildsTheNewest()
{
    const auto& steps = db::MigrationSteps();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QCOMPARE(steps[i].version, int(i) + 1);
        QVERIFY(!steps[i].what.isEmpty());
        QVERIFY(steps[i].run);
    }
    QCOMPARE(db::NewestVersion(), db::kSchemaVersion);
    DbFixture f;
    QCOMPARE(db::StoredSchemaVersion(f.path), db::kSchemaVersion);
    QCOMPARE(int(db::MigrateDatabase(f.path).outcome), int(db::MigrationOutcome::UpToDate));
    QVERIFY(!QFileInfo::exists(db::BackupFolder(f.path)));
}

void MigrationTest::oldDatabaseIsBroughtUpToDateWithEveryRowKept()
{
    DbFixture f;
    makeOld(f);
    const QStringList tables = tablesOf(f.path);
    QCOMPARE(tables.size(), 10);
    const QStringList rows = dump(f.path, tables);
    for (const QString& table : tables)
        QVERIFY2(!rows.filter(QRegularExpression(QLatin1Char('^') + table + QLatin1Char(':'))).isEmpty(),
                 qPrintable(table));

    const db::MigrationResult result = db::MigrateDatabase(f.path, db::MigrationSteps(), kWhen);
    QCOMPARE(int(result.outcome), int(db::MigrationOutcome::Migrated));
    QCOMPARE(result.found, 0);
    QCOMPARE(result.reached, db::kSchemaVersion);
    QCOMPARE(result.newest, db::kSchemaVersion);
    QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
    QCOMPARE(result.backup, f.dir.filePath(QStringLiteral("Respaldos/FastZelqor-antes-v%1-20240603-140509.db")
                                               .arg(db::kSchemaVersion)));
    QCOMPARE(result.backup, db::MigrationBackupPath(f.path, db::kSchemaVersion, kWhen));

    QCOMPARE(db::StoredSchemaVersion(f.path), db::kSchemaVersion);
    QCOMPARE(dump(f.path, tables, result.backup), rows);
    QStringList withReceipts =
        tables + QStringList{"Cifras_anuales", "Nom_periodo", "Periodos", "Periodos_cambios", "Periodos_sin_pago",
                             "Recibos_cambios", "Recibos_emitidos"};
    withReceipts.sort();
    QCOMPARE(tablesOf(f.path), withReceipts);

    // The copy is the database as it was.
    QCOMPARE(int(db::CheckDatabase(result.backup).health), int(db::Health::Good));
    QCOMPARE(db::StoredSchemaVersion(result.backup), 0);
    QCOMPARE(tablesOf(result.backup), tables);
    QCOMPARE(dump(result.backup, tables), rows);

    // It is no daily backup: the rotation neither counts nor removes it.
    QVERIFY(db::Backups(f.path).isEmpty());
    for (int day = 4; day <= 6; ++day)
        QVERIFY(db::MakeDailyBackup(f.path, QDate(2024, 6, day), 1).outcome == db::BackupOutcome::Made);
    QCOMPARE(db::Backups(f.path).size(), 1);
    QVERIFY(QFileInfo::exists(result.backup));

    // The program works on it: the operator's serie and folio carry on.
    {
        db::DataSource ds(f.path);
        db::IssuedReceipt receipt;
        receipt.codigo = 7;
        QString error;
        QCOMPARE(int(db::ReserveFolio(ds, &receipt, nullptr, &error)), int(db::ReserveResult::Reserved));
        QCOMPARE(receipt.serie, QStringLiteral("NÓM"));
        QCOMPARE(receipt.folio, qint64(41));
    }

    // A second start finds nothing to do and makes no copy.
    const QStringList copies = damage::listing(db::BackupFolder(f.path));
    const db::MigrationResult again = db::MigrateDatabase(f.path, db::MigrationSteps(), kWhen.addSecs(60));
    QCOMPARE(int(again.outcome), int(db::MigrationOutcome::UpToDate));
    QVERIFY(again.backup.isEmpty());
    QCOMPARE(damage::listing(db::BackupFolder(f.path)), copies);
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join(u'\n')));
}

void MigrationTest::oldDatabaseGainsTheYearlyFiguresBesideItsOwn()
{
    DbFixture built;
    DbFixture f;
    makeOld(f);
    {
        // The operator's own figures in the company row become 2021's.
        db::DataSource ds(f.path);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET SalarioMinimo = 141.7, ValorUma = 88.36")));
    }
    QCOMPARE(int(db::MigrateDatabase(f.path, db::MigrationSteps(), kWhen).outcome), int(db::MigrationOutcome::Migrated));
    db::DataSource ds(f.path);
    auto rows = [&ds](const char* sql) { return ds.QueryArray(QString::fromLatin1(sql)); };

    // The tariff kept is 2021's, whole; 2026's is the delivered one, beside it.
    QCOMPARE(rows("SELECT Anio, count(*) FROM Isr GROUP BY Anio"), (db::Rows{{2021, 11}, {2026, 11}}));
    QCOMPARE(dump(f.path, {QStringLiteral("Isr")}), dump(built.path, {QStringLiteral("Isr")}));
    const db::Rows tariff2026 = rows("SELECT Liminfe, limsupe, cuotaFija, Excedente FROM Isr WHERE Anio = 2026 "
                                     "ORDER BY Renglon");
    QCOMPARE(tariff2026.first(), (QVariantList{0.01, 844.59, 0.0, 1.92}));
    QCOMPARE(tariff2026[3], (QVariantList{12598.03, 14644.64, 1011.68, 16.0}));
    QCOMPARE(tariff2026.last(), (QVariantList{425642.0, 99999999.99, 133488.54, 35.0}));

    // 2021 from the company row and without subsidy; 2026 as delivered.
    QCOMPARE(rows("SELECT vigencia, uma, salario_minimo, salario_minimo_frontera, subsidio_mensual, tope_subsidio "
                  "FROM Cifras_anuales ORDER BY vigencia"),
             (db::Rows{{QDate(2021, 1, 1), 88.36, 141.7, 213.39, QVariant(), QVariant()},
                       {QDate(2026, 1, 1), 113.14, 315.04, 440.87, 536.21, 11492.66},
                       {QDate(2026, 2, 1), 117.31, 315.04, 440.87, 535.65, 11492.66}}));
    const QStringList figures{QStringLiteral("Cifras_anuales")};
    QCOMPARE(dump(f.path, figures).mid(1), dump(built.path, figures).mid(1));

    // No employee is marked for the border and no stored line caused a subsidy.
    QCOMPARE(rows("SELECT count(*) FROM Empleados WHERE zona_frontera IS NULL"), rows("SELECT count(*) FROM Empleados"));
    QCOMPARE(rows("SELECT count(*) FROM Nom_proc WHERE subsidio_causado IS NULL"), rows("SELECT count(*) FROM Nom_proc"));
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join(u'\n')));
}

void MigrationTest::oldDatabaseKeepsIssuingItsVersionAndGainsThePostalCode()
{
    DbFixture built;
    DbFixture f;
    makeOld(f);
    QCOMPARE(int(db::MigrateDatabase(f.path, db::MigrationSteps(), kWhen).outcome), int(db::MigrationOutcome::Migrated));
    auto rows = [](const QString& path, const char* sql) {
        db::DataSource ds(path);
        return ds.QueryArray(QString::fromLatin1(sql));
    };
    // An older set-up keeps issuing 3.3; its employees' postal codes are for the operator to fill.
    QCOMPARE(rows(f.path, "SELECT version_cfdi FROM Empresa"), (db::Rows{{QStringLiteral("3.3")}}));
    QCOMPARE(rows(f.path, "SELECT count(*) FROM Empleados WHERE cp_fiscal IS NULL"),
             rows(f.path, "SELECT count(*) FROM Empleados"));
    // A new database issues 4.0, its demo employees with their codes.
    QCOMPARE(rows(built.path, "SELECT version_cfdi FROM Empresa"), (db::Rows{{QStringLiteral("4.0")}}));
    QCOMPARE(rows(built.path, "SELECT count(*) FROM Empleados WHERE length(cp_fiscal) = 5"),
             rows(built.path, "SELECT count(*) FROM Empleados"));
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join(u'\n')));
}

// Lines computed before the payment date was kept read as they did, with no date; lines stored
// from now on keep theirs.
void MigrationTest::oldLinesReadTheSameWithoutACalculationDate()
{
    DbFixture f;
    makeOld(f);
    {
        db::DataSource old(f.path);
        QVERIFY(old.Execute(QStringLiteral("INSERT INTO Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, "
                                           "impte_grab, impte_exe, importe, TotalPerce, TotalDeduc, NetoPago) VALUES "
                                           "(1, '001', 'Sueldo', ?, 15, 4500, 0, 4500, '4,500.00', '117.07', 4382.93)"),
                            {QStringLiteral("Percepción")}));
    }
    QCOMPARE(int(db::MigrateDatabase(f.path, db::MigrationSteps(), kWhen).outcome), int(db::MigrationOutcome::Migrated));
    db::DataSource source(f.path);
    const QList<db::PayrollRow> lines = db::PayrollLinesOf(source, 1);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].importe, 4500.0);
    QCOMPARE(lines[0].totalDeduc, QStringLiteral("117.07"));
    QCOMPARE(lines[0].netoPago, 4382.93);
    QVERIFY(lines[0].fchPago.isNull());

    db::PayrollRow computed = lines[0];
    computed.fchPago = QDate(2026, 4, 15);
    QVERIFY(db::ReplacePayrollLines(source, 1, {computed}));
    QCOMPARE(db::PayrollLinesOf(source, 1).value(0).fchPago, QDate(2026, 4, 15));
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join(u'\n')));
}

void MigrationTest::scriptAndStepsMakeTheSameSchema()
{
    DbFixture built;
    DbFixture migrated;
    makeOld(migrated);
    QCOMPARE(int(db::MigrateDatabase(migrated.path).outcome), int(db::MigrationOutcome::Migrated));
    const QStringList expected = schema(built.path);
    QVERIFY(expected.filter(QStringLiteral("UNIQUE(serie,folio)")).size() == 1);
    QCOMPARE(schema(migrated.path), expected);
    QCOMPARE(db::StoredSchemaVersion(migrated.path), db::StoredSchemaVersion(built.path));
}

void MigrationTest::newerDatabaseIsRefusedUntouched()
{
    DbFixture f;
    const int newer = db::kSchemaVersion + 1;
    {
        db::DataSource ds(f.path);
        QVERIFY(ds.Execute(QStringLiteral("PRAGMA user_version = %1").arg(newer)));
    }
    const Snapshot before(f.path);

    const db::MigrationResult result = db::MigrateDatabase(f.path);
    QCOMPARE(int(result.outcome), int(db::MigrationOutcome::TooNew));
    QCOMPARE(result.found, newer);
    QCOMPARE(result.reached, newer);
    QVERIFY(result.backup.isEmpty());
    QVERIFY2(result.reason.contains(QStringLiteral("versión %1").arg(newer)), qPrintable(result.reason));
    QVERIFY2(result.reason.contains(QStringLiteral("versión %1").arg(db::kSchemaVersion)), qPrintable(result.reason));
    QVERIFY2(result.reason.contains(QStringLiteral("más nueva")), qPrintable(result.reason));
    compareSnapshots(Snapshot(f.path), before);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QVERIFY(!QFile::exists(f.path + QLatin1String(suffix)));
    QVERIFY(f.alerts.isEmpty());
}

void MigrationTest::failingStepChangesNothing_data()
{
    QTest::addColumn<bool>("old");
    QTest::newRow("a new database, one step behind") << false;
    // The step before the failing one is kept: each step is whole or not at all.
    QTest::newRow("a version 0 database, two steps behind") << true;
}

void MigrationTest::failingStepChangesNothing()
{
    QFETCH(bool, old);
    DbFixture f;
    if (old)
        makeOld(f);
    const int found = old ? 0 : db::kSchemaVersion;
    const int folio = companyFolio(f.path);
    const Snapshot before(f.path);

    QList<db::MigrationStep> steps = db::MigrationSteps();
    const int failing = db::kSchemaVersion + 1;
    steps.append({failing, QStringLiteral("paso de prueba"), [](db::DataSource& ds) {
                      return ds.Execute(QStringLiteral("CREATE TABLE Prueba (a)"))
                             && ds.Execute(QStringLiteral("INSERT INTO Prueba VALUES (1)"))
                             && ds.Execute(QStringLiteral("UPDATE Empresa SET Folioint = 999"))
                             && ds.Execute(QStringLiteral("INSERT INTO NoExiste VALUES (1)"));
                  }});

    const db::MigrationResult result = db::MigrateDatabase(f.path, steps, kWhen);
    QCOMPARE(int(result.outcome), int(db::MigrationOutcome::Failed));
    QCOMPARE(result.found, found);
    QCOMPARE(result.reached, db::kSchemaVersion);
    QCOMPARE(result.newest, failing);
    QCOMPARE(result.backup, db::MigrationBackupPath(f.path, failing, kWhen));
    QCOMPARE(db::StoredSchemaVersion(result.backup), found);
    QVERIFY2(result.reason.contains(QStringLiteral("versión %1 (paso de prueba)").arg(failing)),
             qPrintable(result.reason));
    QVERIFY2(result.reason.contains(QStringLiteral("código SQLite")), qPrintable(result.reason));
    QCOMPARE(f.alerts.size(), 1);
    QVERIFY(f.alerts[0].contains(QStringLiteral("NoExiste")));

    QCOMPARE(db::StoredSchemaVersion(f.path), db::kSchemaVersion);
    QVERIFY(!tablesOf(f.path).contains(QStringLiteral("Prueba")));
    QCOMPARE(companyFolio(f.path), folio);
    if (!old)
        QVERIFY(damage::contents(f.path) == before.bytes);
    else
        QVERIFY(tablesOf(f.path).contains(QStringLiteral("Recibos_emitidos")));
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QVERIFY(!QFile::exists(f.path + QLatin1String(suffix)));
}

void MigrationTest::noStepRunsWithoutTheCopy()
{
    DbFixture f;
    makeOld(f);
    {
        QFile blocker(db::BackupFolder(f.path));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray before = damage::contents(f.path);
    const db::MigrationResult result = db::MigrateDatabase(f.path);
    QCOMPARE(int(result.outcome), int(db::MigrationOutcome::Failed));
    QVERIFY(result.backup.isEmpty());
    QCOMPARE(result.reached, 0);
    QVERIFY2(result.reason.contains(QStringLiteral("no una carpeta")), qPrintable(result.reason));
    QVERIFY(damage::contents(f.path) == before);
    QCOMPARE(db::StoredSchemaVersion(f.path), 0);
}

void MigrationTest::filesAreTheUsersAlone()
{
    // With nothing masked, only the program's own modes keep others out.
    const UmaskGuard guard(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
    QString error;
    QVERIFY2(db::BuildDatabase(path, {}, &error), qPrintable(error));
    QCOMPARE(mode(path), 0600);

    const db::BackupResult daily = db::MakeDailyBackup(path, QDate(2024, 6, 3));
    QCOMPARE(int(daily.outcome), int(db::BackupOutcome::Made));
    QCOMPARE(mode(daily.file), 0600);
    QCOMPARE(mode(db::BackupFolder(path)), 0700);

    // A database made by an older version or another tool is tightened, and its copy is private.
    const QString old = dir.filePath(QStringLiteral("Vieja.db"));
    QVERIFY2(olddb::build(old, &error), qPrintable(error));
    QVERIFY(mode(old) & 0044);
    QVERIFY(db::KeepPrivate(old));
    QCOMPARE(mode(old), 0600);
    const db::MigrationResult migrated = db::MigrateDatabase(old);
    QCOMPARE(int(migrated.outcome), int(db::MigrationOutcome::Migrated));
    QCOMPARE(mode(migrated.backup), 0600);

    const QString receipts = dir.filePath(QStringLiteral("uno/Recibos"));
    QVERIFY(db::MakePrivateFolder(receipts));
    QCOMPARE(mode(receipts), 0700);
    QVERIFY(db::MakePrivateFolder(receipts));
    QVERIFY(QFile::setPermissions(receipts, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther));
    QVERIFY(db::KeepPrivate(receipts));
    QCOMPARE(mode(receipts), 0700);
}

QTEST_GUILESS_MAIN(MigrationTest)
#include "tst_migration.moc"
