#include "DamagedFile.h"
#include "Fixture.h"
#include "db/Backup.h"

#include <QDate>
#include <QFileInfo>

class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void checkTellsWhatIsWrongAndTouchesNothing_data();
    void checkTellsWhatIsWrongAndTouchesNothing();
    void interruptedChangeIsNotDamage();
    void folderNamesNeedNoCare_data();
    void folderNamesNeedNoCare();
    void backupIsMadeOncePerDay();
    void eleventhBackupRemovesTheOldest();
    void staleTemporaryCopyIsNotABackup();
    void failedBackupLeavesNothingThatLooksLikeOne_data();
    void failedBackupLeavesNothingThatLooksLikeOne();
    void backupNamesFollowTheDatabase_data();
    void backupNamesFollowTheDatabase();
};

namespace {

QString company(const QString& path)
{
    db::DataSource ds(path);
    const auto rows = ds.QueryArray(QStringLiteral("SELECT Serie, Folioint FROM Empresa"));
    return rows.isEmpty() ? QString()
                          : rows[0][0].toString() + QLatin1Char('/') + rows[0][1].toString();
}

void touch(const QString& path, const QByteArray& bytes = "not a real backup")
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

} // namespace

void BackupTest::checkTellsWhatIsWrongAndTouchesNothing_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("health");
    QTest::addColumn<QString>("reason");
    QTest::newRow("good") << "good" << int(db::Health::Good) << "";
    QTest::newRow("pages 2 to 7 overwritten") << "pages" << int(db::Health::Damaged) << "dañado";
    QTest::newRow("whole file overwritten") << "whole" << int(db::Health::NotADatabase)
                                            << "no es una base de datos";
    QTest::newRow("a folder in its place") << "folder" << int(db::Health::Unreadable)
                                           << "hay una carpeta";
    QTest::newRow("missing") << "missing" << int(db::Health::Unreadable) << "no existe";
}

void BackupTest::checkTellsWhatIsWrongAndTouchesNothing()
{
    QFETCH(QString, state);
    QFETCH(int, health);
    QFETCH(QString, reason);

    DbFixture f;
    if (state == "pages")
        QVERIFY(damage::corrupt(f.path, damage::Kind::Pages));
    else if (state == "whole")
        QVERIFY(damage::corrupt(f.path, damage::Kind::WholeFile));
    else if (state == "folder" || state == "missing")
        QVERIFY(QFile::remove(f.path));
    if (state == "folder")
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("FastZelqor.db")));

    const QByteArray before = damage::contents(f.path);
    const QStringList around = damage::listing(f.dir.path());

    const db::HealthReport report = db::CheckDatabase(f.path);
    QCOMPARE(int(report.health), health);
    QVERIFY2(report.reason.contains(reason), qPrintable(report.reason));
    if (report.health != db::Health::Good) {
        QVERIFY(report.code != 0);
        QVERIFY(!report.detail.isEmpty());
    }
    QCOMPARE(damage::contents(f.path), before);
    QCOMPARE(damage::listing(f.dir.path()), around);
    QVERIFY(f.alerts.isEmpty());
}

void BackupTest::interruptedChangeIsNotDamage()
{
    DbFixture f;
    const QString copy = f.dir.filePath(QStringLiteral("Copia.db"));
    {
        db::DataSource ds(f.path);
        QVERIFY(ds.Execute(QStringLiteral(
            "CREATE TABLE Relleno AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
            "WHERE x < 3000) SELECT x, printf('%0100d', x) AS texto FROM n")));
        // A tiny cache makes the change reach the file before the commit, as
        // a long one does; copying the files then is what a power cut leaves.
        QVERIFY(ds.Execute(QStringLiteral("PRAGMA cache_size = 2")));
        db::Transaction tx(ds);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Relleno SET texto = 'cambiado'")));
        QVERIFY(QFile::exists(f.path + QStringLiteral("-journal")));
        QVERIFY(QFile::copy(f.path, copy));
        QVERIFY(QFile::copy(f.path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
    }
    const QByteArray before = damage::contents(copy);
    const QByteArray journal = damage::contents(copy + QStringLiteral("-journal"));

    const db::HealthReport report = db::CheckDatabase(copy);
    QCOMPARE(int(report.health), int(db::Health::Undecided));
    QCOMPARE(damage::contents(copy), before);
    QCOMPARE(damage::contents(copy + QStringLiteral("-journal")), journal);

    // A connection that may write undoes the change and finds the file sound.
    {
        db::DataSource ds(copy);
        QCOMPARE(ds.QueryArray(QStringLiteral("SELECT count(*) FROM Relleno WHERE texto = 'cambiado'"))[0][0],
                 QVariant(0));
    }
    QCOMPARE(int(db::CheckDatabase(copy).health), int(db::Health::Good));
    QVERIFY(f.alerts.isEmpty());
}

void BackupTest::folderNamesNeedNoCare_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("blanks and accents") << QStringLiteral("Nómina de año 2024");
    QTest::newRow("URI characters") << QStringLiteral("a?b#c%41&mode=rw;d");
}

void BackupTest::folderNamesNeedNoCare()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString path = QDir(dir.filePath(folder)).filePath(QStringLiteral("FastZelqor.db"));
    QString error;
    QVERIFY2(db::BuildDatabase(path, {}, &error), qPrintable(error));

    QCOMPARE(int(db::CheckDatabase(path).health), int(db::Health::Good));
    const db::BackupResult made = db::MakeDailyBackup(path, QDate(2024, 7, 1));
    QCOMPARE(int(made.outcome), int(db::BackupOutcome::Made));
    QVERIFY(made.file.startsWith(dir.filePath(folder) + QStringLiteral("/Respaldos/")));
    QCOMPARE(int(db::CheckDatabase(made.file).health), int(db::Health::Good));
    QVERIFY(damage::corrupt(path, damage::Kind::WholeFile));
    QCOMPARE(int(db::CheckDatabase(path).health), int(db::Health::NotADatabase));
    // Nothing was made anywhere else by a misread name.
    QCOMPARE(damage::listing(dir.path()), QStringList{folder});
}

void BackupTest::backupIsMadeOncePerDay()
{
    DbFixture f;
    const QDate day(2024, 3, 5);
    {
        db::DataSource ds(f.path);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Serie = 'A', Folioint = 10")));
    }
    const db::BackupResult first = db::MakeDailyBackup(f.path, day);
    QCOMPARE(int(first.outcome), int(db::BackupOutcome::Made));
    QVERIFY2(first.reason.isEmpty(), qPrintable(first.reason));
    QCOMPARE(first.file, QDir(f.dir.path()).filePath(QStringLiteral("Respaldos/FastZelqor-20240305.db")));
    QCOMPARE(int(db::CheckDatabase(first.file).health), int(db::Health::Good));
    QCOMPARE(company(first.file), QStringLiteral("A/10"));

    // Later the same day: the morning's copy stays as it was.
    {
        db::DataSource ds(f.path);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Serie = 'B', Folioint = 11")));
    }
    const db::BackupResult again = db::MakeDailyBackup(f.path, day);
    QCOMPARE(int(again.outcome), int(db::BackupOutcome::AlreadyMade));
    QCOMPARE(again.file, first.file);
    QCOMPARE(company(first.file), QStringLiteral("A/10"));
    QCOMPARE(names(db::Backups(f.path)), QStringList{QStringLiteral("FastZelqor-20240305.db")});

    const db::BackupResult next = db::MakeDailyBackup(f.path, day.addDays(1));
    QCOMPARE(int(next.outcome), int(db::BackupOutcome::Made));
    QCOMPARE(company(next.file), QStringLiteral("B/11"));
    QCOMPARE(names(db::Backups(f.path)),
             (QStringList{QStringLiteral("FastZelqor-20240306.db"), QStringLiteral("FastZelqor-20240305.db")}));
    QCOMPARE(db::NewestBackup(f.path), next.file);
    // Nothing but the backups was left in the folder.
    QCOMPARE(damage::listing(db::BackupFolder(f.path)),
             (QStringList{QStringLiteral("FastZelqor-20240305.db"), QStringLiteral("FastZelqor-20240306.db")}));
    QVERIFY(f.alerts.isEmpty());
}

void BackupTest::eleventhBackupRemovesTheOldest()
{
    DbFixture f;
    const QDir folder(db::BackupFolder(f.path));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // Made out of order, so only the date in the name can tell the oldest.
    for (int day : {7, 1, 10, 3, 9, 2, 8, 4, 6, 5})
        touch(folder.filePath(QStringLiteral("FastZelqor-202401%1.db").arg(day, 2, 10, QLatin1Char('0'))));
    // Files of other shapes are not backups and stay whatever their age.
    const QStringList others{QStringLiteral("FastZelqor-20230101.db.tmp"), QStringLiteral("FastZelqor-2023.db"),
                             QStringLiteral("FastZelqor-20231301.db"), QStringLiteral("Otro-20230101.db"),
                             QStringLiteral("FastZelqor-20230101.db.bak"), QStringLiteral("xFastZelqor-20230101.db")};
    for (const QString& name : others)
        touch(folder.filePath(name));

    QCOMPARE(db::Backups(f.path).size(), 10);
    QCOMPARE(QFileInfo(db::NewestBackup(f.path)).fileName(), QStringLiteral("FastZelqor-20240110.db"));

    const db::BackupResult made = db::MakeDailyBackup(f.path, QDate(2024, 1, 11));
    QCOMPARE(int(made.outcome), int(db::BackupOutcome::Made));

    QStringList expected;
    for (int day = 11; day >= 2; --day)
        expected << QStringLiteral("FastZelqor-202401%1.db").arg(day, 2, 10, QLatin1Char('0'));
    QCOMPARE(names(db::Backups(f.path)), expected);
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("FastZelqor-20240101.db"))));
    for (const QString& name : others)
        QVERIFY2(QFile::exists(folder.filePath(name)), qPrintable(name));
}

void BackupTest::staleTemporaryCopyIsNotABackup()
{
    DbFixture f;
    const QDir folder(db::BackupFolder(f.path));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // What an interrupted backup leaves behind.
    touch(folder.filePath(QStringLiteral("FastZelqor-20240305.db.tmp")), "half a copy");
    QVERIFY(db::Backups(f.path).isEmpty());
    QVERIFY(db::NewestBackup(f.path).isEmpty());

    const db::BackupResult made = db::MakeDailyBackup(f.path, QDate(2024, 3, 5));
    QCOMPARE(int(made.outcome), int(db::BackupOutcome::Made));
    QCOMPARE(int(db::CheckDatabase(made.file).health), int(db::Health::Good));
    QCOMPARE(damage::listing(folder.path()), QStringList{QStringLiteral("FastZelqor-20240305.db")});
}

void BackupTest::failedBackupLeavesNothingThatLooksLikeOne_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Respaldos is a file") << "file" << "no una carpeta";
    QTest::newRow("the copy cannot be written") << "temp" << "hay una carpeta";
}

void BackupTest::failedBackupLeavesNothingThatLooksLikeOne()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    DbFixture f;
    const QString folder = db::BackupFolder(f.path);
    const QDate day(2024, 3, 5);
    if (obstacle == "file") {
        touch(folder);
    } else {
        // A folder, with something in it, where the copy is to be written.
        QVERIFY(QDir().mkpath(db::BackupPath(f.path, day) + QStringLiteral(".tmp/inside")));
    }
    const QByteArray before = damage::contents(f.path);

    const db::BackupResult result = db::MakeDailyBackup(f.path, day);
    QCOMPARE(int(result.outcome), int(db::BackupOutcome::Failed));
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QVERIFY2(result.reason.contains(QStringLiteral("Respaldos")), qPrintable(result.reason));
    QVERIFY(!QFileInfo::exists(result.file));
    QVERIFY(db::Backups(f.path).isEmpty());
    QCOMPARE(damage::contents(f.path), before);
    if (obstacle == "file")
        QVERIFY(QFileInfo(folder).isFile());
}

void BackupTest::backupNamesFollowTheDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("day");
    QTest::newRow("its own") << "FastZelqor.db" << "FastZelqor-20240229.db" << QDate(2024, 2, 29);
    QTest::newRow("not a day") << "FastZelqor.db" << "FastZelqor-20230229.db" << QDate();
    QTest::newRow("another database") << "FastZelqor.db" << "Prueba-20240229.db" << QDate();
    QTest::newRow("trailing text") << "FastZelqor.db" << "FastZelqor-20240229.db-journal" << QDate();
    QTest::newRow("dots are literal") << "FastZelqor.db" << "FastZelqor-20240229xdb" << QDate();
    QTest::newRow("other name") << "Nomina.sqlite" << "Nomina-20240101.sqlite" << QDate(2024, 1, 1);
}

void BackupTest::backupNamesFollowTheDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, name);
    QFETCH(QDate, day);
    const QString path = QStringLiteral("/datos/") + database;
    QCOMPARE(db::BackupDay(path, name), day);
    if (day.isValid())
        QCOMPARE(db::BackupPath(path, day), QStringLiteral("/datos/Respaldos/") + name);
}

QTEST_GUILESS_MAIN(BackupTest)
#include "tst_backup.moc"
