#include "Fixture.h"
#include "db/Queries.h"
#include "db/Secret.h"

#include <QDate>
#include <QElapsedTimer>
#include <QStandardPaths>

class DataSourceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void datesThroughDateColumn_data();
    void datesThroughDateColumn();
    void codeTypedWithZerosIsANumber();
    void apostropheInName();
    void lineKindKeepsItsCp1252Byte_data();
    void lineKindKeepsItsCp1252Byte();
    void nullReadsBackAsEmptyValue();
    void paddedIsrTextIsStoredAsANumber_data();
    void paddedIsrTextIsStoredAsANumber();
    void failedQueryAlertsAndGivesNothing_data();
    void failedQueryAlertsAndGivesNothing();
    void textAfterTheStatementRunsNothing_data();
    void textAfterTheStatementRunsNothing();
    void emptyTableGivesNoRowsAndNoAlert();
    void companyUpdateWithoutRowChangesNothing();
    void busyDatabaseIsRetriedUntilFree();
    void busyDatabaseGivesUpAfterRetryTime();
    void longQueryLetsEventsThroughBetweenBatches();
    void transactionAllOrNothing_data();
    void transactionAllOrNothing();
    void buildLeavesNoHalfFile();
    void ensureBuildsOnlyWhenMissing();
    void demoPasswordIsBound();

private:
    // Builds given a password protect it; their key stays in here.
    QTemporaryDir keys_;
};

void DataSourceTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(keys_.isValid());
    db::secret::SetKeyFolder(keys_.filePath(QStringLiteral("Zelqor")));
}

void DataSourceTest::cleanupTestCase()
{
    db::secret::SetKeyFolder({});
}

void DataSourceTest::datesThroughDateColumn_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QString>("storedValue"); // quote() of the stored value
    QTest::addColumn<QVariant>("readBack");

    const QDate hire(2021, 1, 15);
    QTest::newRow("date") << QVariant(hire) << "integer" << "44211" << QVariant(hire);
    QTest::newRow("iso text") << QVariant(QStringLiteral("2021-01-15")) << "integer" << "44211"
                              << QVariant(hire);
    QTest::newRow("slashed text") << QVariant(QStringLiteral("2021/01/15")) << "integer"
                                  << "44211" << QVariant(hire);
    QTest::newRow("day number") << QVariant(44211) << "integer" << "44211" << QVariant(hire);
    QTest::newRow("real day number") << QVariant(44211.5) << "real" << "44211.5"
                                     << QVariant(hire);
    QTest::newRow("empty date") << QVariant(QDate()) << "text" << "'    -  -  '"
                                << QVariant(QDate());
    QTest::newRow("text with time")
        << QVariant(QStringLiteral("2021-01-15 10:30:00")) << "text" << "'2021-01-15 10:30:00'"
        << QVariant(QDateTime(hire, QTime(10, 30)));
    QTest::newRow("invalid date text stays text")
        << QVariant(QStringLiteral("2021-02-30")) << "text" << "'2021-02-30'" << QVariant(QDate());
    QTest::newRow("null") << QVariant() << "null" << "NULL" << QVariant(QDate());
}

void DataSourceTest::datesThroughDateColumn()
{
    QFETCH(QVariant, written);
    QFETCH(QString, storedType);
    QFETCH(QString, storedValue);
    QFETCH(QVariant, readBack);

    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empleados SET fch_alta = ? WHERE Codigo = ?"),
                       {written, 1}));
    const auto raw = ds.QueryArray(
        QStringLiteral("SELECT typeof(fch_alta), quote(fch_alta) FROM Empleados WHERE Codigo = 1"));
    QCOMPARE(raw.size(), 1);
    QCOMPARE(raw[0][0].toString(), storedType);
    QCOMPARE(raw[0][1].toString(), storedValue);

    const auto rows = ds.QueryArray(QString::fromLatin1(db::queries::kEmployees));
    QCOMPARE(rows.size(), 3);
    const QVariant got = rows[0][4];
    QCOMPARE(got.typeId(), readBack.typeId());
    QCOMPARE(got, readBack);
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join('\n')));
}

void DataSourceTest::codeTypedWithZerosIsANumber()
{
    DbFixture f;
    db::DataSource ds(f.path);
    // The catalog binds the code box's text as typed.
    QVERIFY(ds.Execute(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre) VALUES (?, ?)"),
                       {QStringLiteral("007"), QStringLiteral("BOND")}));
    const auto stored = ds.QueryArray(
        QStringLiteral("SELECT typeof(Codigo), Codigo FROM Empleados WHERE Nombre = 'BOND'"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0].toString(), QStringLiteral("integer"));
    QCOMPARE(stored[0][1], QVariant(7));

    for (const QVariant& key : {QVariant(7), QVariant(QStringLiteral("007")),
                                QVariant(QStringLiteral("7"))}) {
        const auto found = ds.QueryArray(
            QStringLiteral("SELECT Nombre FROM Empleados WHERE Codigo = ?"), {key});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0][0].toString(), QStringLiteral("BOND"));
    }
    const auto all = ds.QueryArray(QString::fromLatin1(db::queries::kEmployees));
    QCOMPARE(all.last()[0], QVariant(7));
}

void DataSourceTest::apostropheInName()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const QString name = QStringLiteral("PATRICK O'BRIEN D'ARCY'); DROP TABLE Empleados; --");
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empleados SET Nombre = ? WHERE Codigo = ?"),
                       {name, 2}));
    const auto rows = ds.QueryArray(
        QStringLiteral("SELECT Codigo FROM Empleados WHERE Nombre = ?"), {name});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QVariant(2));
    QCOMPARE(ds.QueryArray(QString::fromLatin1(db::queries::kEmployees)).size(), 3);
}

void DataSourceTest::lineKindKeepsItsCp1252Byte_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("hex");
    QTest::newRow("perception") << QStringLiteral("Percepción")
                                << QStringLiteral("5065726365706369F36E");
    QTest::newRow("deduction") << QStringLiteral("Deducción")
                               << QStringLiteral("44656475636369F36E");
}

void DataSourceTest::lineKindKeepsItsCp1252Byte()
{
    QFETCH(QString, kind);
    QFETCH(QString, hex);
    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("INSERT INTO Nom_proc (codigo, concepto, tipo_conc) "
                                      "VALUES (?, ?, ?)"),
                       {1, QStringLiteral("001"), kind}));
    const auto rows = ds.QueryArray(
        QStringLiteral("SELECT hex(tipo_conc), tipo_conc, concepto FROM Nom_proc"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), hex);
    QCOMPARE(rows[0][1].toString(), kind);
    // A concept code keeps its zeros in a text column.
    QCOMPARE(rows[0][2].toString(), QStringLiteral("001"));
    // A literal in the statement text is encoded the same way.
    const auto literal = ds.QueryArray(
        QStringLiteral("SELECT count(*) FROM Nom_proc WHERE tipo_conc = '%1'").arg(kind));
    QCOMPARE(literal[0][0], QVariant(1));
}

void DataSourceTest::nullReadsBackAsEmptyValue()
{
    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empleados SET depto = ?, sbc = ? WHERE Codigo = 1"),
                       {QVariant(), QVariant()}));
    const auto rows = ds.QueryArray(
        QStringLiteral("SELECT depto, sbc, sdi FROM Empleados WHERE Codigo = 1"));
    QVERIFY(!rows[0][0].isValid());
    QVERIFY(!rows[0][1].isValid());
    QCOMPARE(rows[0][2].typeId(), QMetaType::Double);
    QCOMPARE(rows[0][2].toDouble(), 300.0);
}

void DataSourceTest::paddedIsrTextIsStoredAsANumber_data()
{
    // The ISR grid writes amounts as nine-character texts and the row as three.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("stored");
    QTest::newRow("1234.5") << "  1234.50" << "  5" << 1234.5;
    QTest::newRow("rate 30") << "    30.00" << " 11" << 30.0;
    QTest::newRow("zero") << "     0.00" << "  1" << 0.0;
}

void DataSourceTest::paddedIsrTextIsStoredAsANumber()
{
    QFETCH(QString, amount);
    QFETCH(QString, row);
    QFETCH(double, stored);
    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Isr SET Excedente = ? WHERE Renglon = ? AND Anio = 2021"), {amount, row}));
    const auto rows = ds.QueryArray(
        QStringLiteral("SELECT typeof(Excedente), Excedente FROM Isr WHERE Renglon = ? AND Anio = 2021"),
        {row.trimmed().toInt()});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("real"));
    QCOMPARE(rows[0][1].toDouble(), stored);
}

void DataSourceTest::failedQueryAlertsAndGivesNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("quoted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing table") << "Select * from NoSuchTable" << "Select * from NoSuchTable"
                                   << "no such table: NoSuchTable";
    QTest::newRow("syntax error") << "Selec Codigo from Empleados"
                                  << "Selec Codigo from Empleados" << "syntax error";
    const QString longSql =
        QStringLiteral("Select * from NoSuchTable where x = '%1'").arg(QString(5000, u'a'));
    QTest::newRow("long statement is cut") << longSql << longSql.left(4096) + QStringLiteral("...")
                                           << "no such table: NoSuchTable";
}

void DataSourceTest::failedQueryAlertsAndGivesNothing()
{
    QFETCH(QString, sql);
    QFETCH(QString, quoted);
    QFETCH(QString, reason);
    DbFixture f;
    db::DataSource ds(f.path);

    QVERIFY(ds.QueryArray(sql).isEmpty());
    QCOMPARE(f.alerts.size(), 1);
    const QString& alert = f.alerts.first();
    QVERIFY2(alert.startsWith(QStringLiteral("SQLITE: ") + quoted + QLatin1Char('\n')),
             qPrintable(alert.left(200)));
    QVERIFY2(alert.contains(reason), qPrintable(alert.right(300)));
    QVERIFY(alert.contains(QStringLiteral("Error SQLite 1")));
    // The place is this test, not the data layer.
    QVERIFY2(alert.contains(QStringLiteral("failedQueryAlertsAndGivesNothing")),
             qPrintable(alert.right(300)));
    QVERIFY(alert.contains(QStringLiteral("tst_datasource.cpp")));

    QVERIFY(!ds.Execute(sql));
    QCOMPARE(f.alerts.size(), 2);
}

void DataSourceTest::textAfterTheStatementRunsNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<QString>("stray"); // quoted in the alert when it does not run

    const QString update = QStringLiteral("UPDATE Empresa SET Folioint = 99");
    QTest::newRow("a second statement") << update + "; DROP TABLE Isr" << false << "DROP TABLE Isr";
    QTest::newRow("no blank before it") << update + ";DELETE FROM Isr" << false << "DELETE FROM Isr";
    QTest::newRow("after a comment") << update + "; -- the rest\nDELETE FROM Isr" << false
                                     << "DELETE FROM Isr";
    QTest::newRow("after a block comment") << update + "; /* ; */ DELETE FROM Isr;" << false
                                           << "DELETE FROM Isr";
    QTest::newRow("a stray word") << update + "; x" << false << "x";
    QTest::newRow("after empty statements") << update + ";;\n; DELETE FROM Isr" << false
                                            << "DELETE FROM Isr";

    QTest::newRow("final semicolon") << update + ";" << true << "";
    QTest::newRow("blanks after") << update + "; \t\r\n " << true << "";
    QTest::newRow("line comment after") << update + "; -- done" << true << "";
    QTest::newRow("block comment after") << update + " /* DELETE FROM Isr; */ ;" << true << "";
    QTest::newRow("comment left open") << update + "; /* DELETE FROM Isr" << true << "";
    QTest::newRow("several semicolons") << update + ";;\n;" << true << "";
    QTest::newRow("semicolon inside a literal") << "UPDATE Empresa SET Folioint = 99, Serie = 'a; DROP TABLE Isr'"
                                                << true << "";
}

void DataSourceTest::textAfterTheStatementRunsNothing()
{
    QFETCH(QString, sql);
    QFETCH(bool, runs);
    QFETCH(QString, stray);

    for (const bool query : {false, true}) {
        DbFixture f;
        db::DataSource ds(f.path);
        const bool ok = query ? (ds.QueryArray(sql), f.alerts.isEmpty()) : ds.Execute(sql);
        QCOMPARE(ok, runs);

        db::DataSource reader(f.path);
        QCOMPARE(reader.QueryArray(QStringLiteral("SELECT Folioint FROM Empresa"))[0][0],
                 QVariant(runs ? 99 : 1));
        QCOMPARE(reader.QueryArray(QStringLiteral("SELECT count(*) FROM Isr"))[0][0], QVariant(22));

        if (runs) {
            QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join('\n')));
            continue;
        }
        QCOMPARE(f.alerts.size(), 1);
        const QString& alert = f.alerts.first();
        QVERIFY2(alert.startsWith(QStringLiteral("SQLITE: ") + sql + QLatin1Char('\n')), qPrintable(alert));
        QVERIFY2(alert.contains(QStringLiteral("only one statement")), qPrintable(alert));
        QVERIFY2(alert.contains(QStringLiteral(": ") + stray), qPrintable(alert));
        QVERIFY(alert.contains(QStringLiteral("Error SQLite 1\n")));
        QVERIFY2(alert.contains(QStringLiteral("textAfterTheStatementRunsNothing")), qPrintable(alert));
        QCOMPARE(ds.failureCount(), 1);
    }
}

void DataSourceTest::emptyTableGivesNoRowsAndNoAlert()
{
    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.QueryArray(QString::fromLatin1(db::queries::kPayrollLines)).isEmpty());
    QVERIFY(f.alerts.isEmpty());
}

void DataSourceTest::companyUpdateWithoutRowChangesNothing()
{
    DbFixture f;
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("DELETE FROM Empresa")));
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Folioint = ?"), {5}));
    QVERIFY(ds.QueryArray(QString::fromLatin1(db::queries::kCompany)).isEmpty());
    QVERIFY(f.alerts.isEmpty());
}

void DataSourceTest::busyDatabaseIsRetriedUntilFree()
{
    DbFixture f;
    db::DataSource other(f.path);
    QVERIFY(other.Execute(QStringLiteral("BEGIN IMMEDIATE")));
    QVERIFY(other.Execute(QStringLiteral("UPDATE Empresa SET Serie = 'B'")));

    // The other connection lets go after a few turns of the event loop.
    int calls = 0;
    db::setProcessEventsHook([&] {
        if (++calls == 5)
            other.Execute(QStringLiteral("COMMIT"));
    });

    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Folioint = ?"), {2}));
    QVERIFY(calls >= 5);
    QVERIFY2(f.alerts.isEmpty(), qPrintable(f.alerts.join('\n')));
    const auto rows = ds.QueryArray(QStringLiteral("SELECT Serie, Folioint FROM Empresa"));
    QCOMPARE(rows[0][0].toString(), QStringLiteral("B"));
    QCOMPARE(rows[0][1], QVariant(2));
}

void DataSourceTest::busyDatabaseGivesUpAfterRetryTime()
{
    DbFixture f;
    db::DataSource other(f.path);
    QVERIFY(other.Execute(QStringLiteral("BEGIN EXCLUSIVE")));
    int calls = 0;
    db::setProcessEventsHook([&] { ++calls; });

    db::DataSource ds(f.path);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(ds.QueryArray(QString::fromLatin1(db::queries::kCompany)).isEmpty());
    QVERIFY(clock.elapsed() >= db::kBusyRetryMs);
    QVERIFY(calls > 0);
    QCOMPARE(f.alerts.size(), 1);
    QVERIFY(f.alerts[0].startsWith(QStringLiteral("SQLITE: Select Rfc,Nombre")));
    QVERIFY2(f.alerts[0].contains(QStringLiteral("database is locked")), qPrintable(f.alerts[0]));
    QVERIFY(f.alerts[0].contains(QStringLiteral("Error SQLite 5")));
}

void DataSourceTest::longQueryLetsEventsThroughBetweenBatches()
{
    DbFixture f;
    int calls = 0;
    db::setProcessEventsHook([&] { ++calls; });
    db::DataSource ds(f.path);
    const auto rows = ds.QueryArray(QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2500) "
        "SELECT x FROM n"));
    QCOMPARE(rows.size(), 2500);
    QCOMPARE(rows.last()[0], QVariant(2500));
    QCOMPARE(calls, 2500 / db::kFetchBatch);
}

void DataSourceTest::transactionAllOrNothing_data()
{
    QTest::addColumn<bool>("failHalfway");
    QTest::addColumn<bool>("callCommit");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QStringList>("linesAfter");
    const QStringList before{QStringLiteral("001"), QStringLiteral("002")};
    const QStringList after{QStringLiteral("001"), QStringLiteral("010"), QStringLiteral("002")};
    QTest::newRow("all statements succeed") << false << true << true << after;
    QTest::newRow("an insert fails, commit refuses") << true << true << false << before;
    QTest::newRow("never committed") << false << false << false << before;
}

void DataSourceTest::transactionAllOrNothing()
{
    QFETCH(bool, failHalfway);
    QFETCH(bool, callCommit);
    QFETCH(bool, committed);
    QFETCH(QStringList, linesAfter);

    DbFixture f;
    const QString insert = QStringLiteral(
        "INSERT INTO Nom_proc (codigo, concepto, desc_concepto, tipo_conc, importe) "
        "VALUES (?, ?, ?, ?, ?)");
    db::DataSource ds(f.path);
    QVERIFY(ds.Execute(insert, {1, "001", "Sueldos", "Percepción", 4500.0}));
    QVERIFY(ds.Execute(insert, {1, "002", "ISR", "Deducción", 191.21}));
    {
        db::Transaction tx(ds);
        QVERIFY(tx.active());
        ds.Execute(QStringLiteral("DELETE FROM Nom_proc WHERE codigo = ?"), {1});
        ds.Execute(insert, {1, "001", "Sueldos", "Percepción", 4500.0});
        ds.Execute(insert, {1, "010", "Premios por Puntualidad", "Percepción", 450.0});
        if (failHalfway)
            ds.Execute(QStringLiteral("INSERT INTO NoSuchTable VALUES (?)"), {1});
        ds.Execute(insert, {1, "002", "ISR", "Deducción", 250.0});
        if (callCommit)
            QCOMPARE(tx.commit(), committed);
    }
    // A reader on another connection sees the outcome.
    db::DataSource reader(f.path);
    const auto rows = reader.QueryArray(
        QStringLiteral("SELECT concepto FROM Nom_proc WHERE codigo = ? ORDER BY rowid"), {1});
    QStringList codes;
    for (const auto& row : rows)
        codes << row[0].toString();
    QCOMPARE(codes, linesAfter);
    QCOMPARE(f.alerts.size(), failHalfway ? 1 : 0);
}

void DataSourceTest::buildLeavesNoHalfFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing-folder/FastZelqor.db"));
    QString error;
    QVERIFY(!db::BuildDatabase(path, QStringLiteral("s3cret-pw"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!error.contains(QStringLiteral("s3cret-pw")));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));

    // A stale temporary file from an interrupted build does not get in the way.
    const QString good = dir.filePath(QStringLiteral("FastZelqor.db"));
    QFile stale(good + QStringLiteral(".tmp"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("not a database");
    stale.close();
    QVERIFY2(db::BuildDatabase(good, {}, &error), qPrintable(error));
    QVERIFY(!QFile::exists(good + QStringLiteral(".tmp")));
}

void DataSourceTest::ensureBuildsOnlyWhenMissing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
    bool built = false;
    QString error;
    QVERIFY2(db::EnsureDatabase(path, &built, &error), qPrintable(error));
    QVERIFY(built);
    {
        db::DataSource ds(path);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Folioint = 77")));
    }
    QVERIFY(db::EnsureDatabase(path, &built));
    QVERIFY(!built);
    {
        db::DataSource ds(path);
        QCOMPARE(ds.QueryArray(QStringLiteral("SELECT Folioint FROM Empresa"))[0][0], QVariant(77));
    }

    // Opening a missing file leaves an empty one behind; that counts as missing.
    const QString other = dir.filePath(QStringLiteral("Other.db"));
    { db::DataSource ds(other); }
    QVERIFY(QFile::exists(other));
    QVERIFY(db::EnsureDatabase(other, &built));
    QVERIFY(built);
    db::DataSource ds(other);
    QCOMPARE(ds.QueryArray(QStringLiteral("SELECT count(*) FROM Isr"))[0][0], QVariant(22));

    // A folder that cannot be written to: built is asked for, the build fails.
    const QString unreachable = dir.filePath(QStringLiteral("no-such-folder/FastZelqor.db"));
    QVERIFY(!db::EnsureDatabase(unreachable, &built, &error));
    QVERIFY(built);
    QVERIFY(!error.isEmpty());
}

void DataSourceTest::demoPasswordIsBound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
    // Quotes in the password must not reach the SQL text.
    const QString password = QStringLiteral("12345678a'; --");
    QVERIFY(db::BuildDatabase(path, password));
    db::DataSource ds(path);
    const auto rows = ds.QueryArray(QStringLiteral("SELECT Clave, count(*) FROM Empresa"));
    QCOMPARE(rows[0][1], QVariant(1));
    const auto stored = db::secret::Unprotect(rows[0][0].toString());
    QCOMPARE(stored.status, db::secret::Status::Opened);
    QCOMPARE(stored.clear, password);
}

QTEST_GUILESS_MAIN(DataSourceTest)
#include "tst_datasource.moc"
