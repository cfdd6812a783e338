// Startup conventions and the delivered data files: built when missing, checked without a
// write, backed up once a day, and the program ended with a plain word when they are unusable.
#include "../db/DamagedFile.h"
#include "../db/OldDatabase.h"
#include "MenPrinFrm.h"
#include "ui/AppData.h"
#include "ui/Format.h"
#include "ui/Messages.h"
#include "Zelqor.h"
#include "ZelqorVersion.h"

#include "db/Backup.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Migration.h"
#include "db/Paso.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs `step` with `folder` as the working folder, as the program finds it.
template <typename Step>
auto inFolder(const QString& folder, Step step)
{
    // The working folder is changed for the whole process, so it is put back right after `step`
    // returns.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    auto result = step();
    QDir::setCurrent(previous);
    return result;
}

// A failed build aborts the whole run, since every caller needs the file.
QString builtDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
    QString error;
    if (!db::BuildDatabase(path, {}, &error))
        qFatal("cannot build the test database: %s", qPrintable(error));
    return path;
}

QString todaysBackup(const QString& database)
{
    // The path MakeDailyBackup would use for today's date.
    return db::BackupPath(database, QDate::currentDate());
}

bool mainWindowShown()
{
    // Only a visible TForm1 counts: a hidden or closed main window does not.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TForm1*>(widget) && widget->isVisible())
            return true;
    return false;
}

int mode(const QString& path)
{
    struct stat st {};
    // Permission bits only (07777), e.g. 0600 for a file only its owner can read and write. -1
    // when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

qint64 changedNs(const QString& path)
{
    struct stat st {};
    // Modification time in nanoseconds, e.g. 10 s and 5 ns give 10000000005, so a rewrite within
    // the same second is still seen. -1 when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0
               ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
               : -1;
}

// Readies the data files of `folder` expecting the program to end there with one stop message,
// whose text goes to `text`.
void expectStop(const QString& folder, const ui::MessageRecorder& recorder, QString* text)
{
    // A failed QVERIFY returns only from this helper, so callers check QTest::currentTestFailed
    // before they go on.
    QVERIFY(!app::EnsureDataFiles(folder));
    QCOMPARE(recorder.shown().size(), size_t(1));
    QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Stop);
    *text = recorder.shown()[0].text;
}

QString joined(const ui::MessageRecorder& recorder)
{
    QStringList texts;
    for (const auto& message : recorder.shown())
        texts << message.text;
    // The separator keeps several messages apart in the failure output.
    return texts.join(QStringLiteral("\n----\n"));
}
}  // namespace

// Run with QTEST_MAIN, so a full QApplication exists and app::Run can show its windows.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Done once, before any test touches the data files or the messages.
    void initTestCase() { app::StartUp(*qApp); }

    void datesAndTitle()
    {
        QCOMPARE(ui::DateEpoch(), 1910);
        // With the epoch at 1910, a two-digit year falls in 1910–2009: "05" becomes 2005 and "15"
        // becomes 1915.
        QCOMPARE(ui::ParseDate("03/04/05"), QDate(2005, 4, 3));
        QCOMPARE(ui::ParseDate("03/04/15"), QDate(1915, 4, 3));
        QCOMPARE(ui::FormatDate(QDate(2021, 1, 15)), QStringLiteral("15/01/2021"));
        QCOMPARE(ui::applicationTitle(), QStringLiteral("Zelqor"));
    }

    void appDataKeysInOrderWithInitialValues()
    {
        auto& data = AppData::instance();
        // The order matters as well as the names.
        QCOMPARE(data.keys(), (QStringList{"nNumEmpleado", "cConcepto", "nTotExtra", "LogoEmp", "dFchIni",
                                           "dFchFin", "dFchPago", "Version", "Anio"}));
        QCOMPARE(data.value("nNumEmpleado").toInt(), 0);
        QCOMPARE(data.value("cConcepto").toString(), QString());
        QCOMPARE(data.value("nTotExtra").toInt(), 0);
        QCOMPARE(data.value("LogoEmp").toString(), QString());
        for (const char* key : {"dFchIni", "dFchFin", "dFchPago"}) {
            QCOMPARE(data.value(key).metaType().id(), QMetaType::QDate);
            QVERIFY(data.value(key).toDate().isNull());
        }
        QCOMPARE(data.value("Version").toString(), QStringLiteral(ZELQOR_VERSION));
        QCOMPARE(data.value("Anio").toString(), QStringLiteral("2021"));

        // A key holds whatever was assigned last, of any type.
        data.setValue("dFchIni", QStringLiteral("01/01/2021"));
        QCOMPARE(data.value("dFchIni").toString(), QStringLiteral("01/01/2021"));
        // Run again after the assignment, because the singleton keeps its values for the rest of
        // the run.
        data.createKeys();
    }

    void failedStatementIsShownAsAnAlert()
    {
        QTemporaryDir dir;
        // The recorder collects the messages shown from its construction on; the checks read them
        // through shown().
        ui::MessageRecorder recorder;
        // Opened on a file that has no tables, so any query fails.
        db::DataSource source(dir.filePath("FastZelqor.db"));
        QVERIFY(source.QueryArray(QStringLiteral("Select x from NoSuchTable")).isEmpty());
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Alert);
        QCOMPARE(recorder.shown()[0].caption, QStringLiteral("Zelqor"));
        QVERIFY(recorder.shown()[0].text.startsWith(QStringLiteral("SQLITE:")));
        QVERIFY(recorder.shown()[0].text.contains(QStringLiteral("NoSuchTable")));
    }

    void missingDatabaseIsBuiltAndTheOperatorTold()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles());
        QDir::setCurrent(previous);
        // Checked before the count, so a failure prints every message that was shown.
        QVERIFY2(!recorder.shown().empty() && recorder.shown()[0].text.contains(QStringLiteral("No se encontró")),
                 qPrintable(joined(recorder)));

        QVERIFY(QFileInfo::exists(dir.filePath("FastZelqor.db")));
        // The report image file is created along with the database.
        QVERIFY(db::Paso::exists(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Information);
        QVERIFY(recorder.shown()[0].text.contains(QStringLiteral("FastZelqor.db")));

        // The built file is a usable database, not an empty one.
        db::DataSource source(dir.filePath("FastZelqor.db"));
        const auto rows = source.QueryArray(QStringLiteral("Select Rfc from Empresa"));
        // The built database comes with one company row, so the file is not empty.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(recorder.shown().size(), size_t(1));

        // A second start finds it and says nothing.
        QDir::setCurrent(dir.path());
        QVERIFY(app::EnsureDataFiles());
        QDir::setCurrent(previous);
        QCOMPARE(recorder.shown().size(), size_t(1));
    }

    void emptyDatabaseIsRebuiltAndCalledEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("FastZelqor.db");
        {
            // A zero-byte file at the database path.
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        const ui::ShownMessage& shown = recorder.shown()[0];
        QCOMPARE(shown.kind, ui::MessageKind::Information);
        QVERIFY2(shown.text.contains(QStringLiteral("vacía")), qPrintable(shown.text));
        // Reported as empty, not as missing, although both cases lead to a rebuild.
        QVERIFY2(!shown.text.contains(QStringLiteral("no se encontró"), Qt::CaseInsensitive), qPrintable(shown.text));
        QVERIFY(shown.text.contains(QStringLiteral("FastZelqor.db")));
        QVERIFY(shown.text.contains(QStringLiteral("datos de entrega")));
        db::DataSource source(path);
        // The rebuilt file carries the delivered tariff rows, 22 of them in all.
        QCOMPARE(source.QueryArray(QStringLiteral("Select count(*) from Isr"))[0][0], QVariant(22));  // 2021's and 2026's tariffs
    }

    void damagedDatabaseEndsTheProgramAndIsLeftAlone_data()
    {
        // kind picks the damage, withBackups decides whether dated backups exist, and problem is
        // the phrase the stop message must use.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withBackups");
        QTest::addColumn<QString>("problem");
        QTest::newRow("pages 2-7, backups") << int(damage::Kind::Pages) << true << "está dañado";
        QTest::newRow("pages 2-7, no backup") << int(damage::Kind::Pages) << false << "está dañado";
        QTest::newRow("whole file, backups") << int(damage::Kind::WholeFile) << true << "no es una base de datos";
        QTest::newRow("whole file, no backup") << int(damage::Kind::WholeFile) << false << "no es una base de datos";
    }

    void damagedDatabaseEndsTheProgramAndIsLeftAlone()
    {
        QFETCH(int, kind);
        QFETCH(bool, withBackups);
        QFETCH(QString, problem);

        QTemporaryDir dir;
        const QString path = builtDatabase(dir);
        // The Paso is made first, so the database is the only thing at fault.
        QVERIFY(db::Paso::create(dir.path()));
        QString newest;
        if (withBackups) {
            // Made out of date order: 2 May, then 30 May, then 14 May. The newest by date, 30 May,
            // must be named, not the one made last.
            QVERIFY(db::MakeDailyBackup(path, QDate(2024, 5, 2)).outcome == db::BackupOutcome::Made);
            const db::BackupResult latest = db::MakeDailyBackup(path, QDate(2024, 5, 30));
            QVERIFY(latest.outcome == db::BackupOutcome::Made);
            QVERIFY(db::MakeDailyBackup(path, QDate(2024, 5, 14)).outcome == db::BackupOutcome::Made);
            newest = latest.file;
        }
        QVERIFY(damage::corrupt(path, damage::Kind(kind)));
        // Snapshots of the damaged file, the folder listing and the backups, compared after the
        // check to prove nothing was written.
        const QByteArray before = damage::contents(path);
        const QStringList around = damage::listing(dir.path());
        const QStringList backups = db::Backups(path);

        ui::MessageRecorder recorder;
        QString text;
        expectStop(dir.path(), recorder, &text);
        // expectStop failed and already recorded why; the checks below would only add noise.
        if (QTest::currentTestFailed())
            return;
        // Paths reach the operator with the platform's separators.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains(problem), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("se cerrará")), qPrintable(text));
        if (withBackups) {
            QVERIFY2(text.contains(QDir::toNativeSeparators(newest)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("30/05/2024")), qPrintable(text));
            // The backup made last but dated earlier stays out of the message.
            QVERIFY(!text.contains(QStringLiteral("FastZelqor-20240514.db")));
            QVERIFY2(text.contains(QStringLiteral("Cierre")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Copie ese respaldo")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("con el nombre FastZelqor.db")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Abra de nuevo el programa")), qPrintable(text));
        } else {
            QVERIFY2(text.contains(QStringLiteral("No hay respaldos")), qPrintable(text));
        }
        // SQLite's own English stays out of the operator's way.
        QVERIFY2(!text.contains(QStringLiteral("malformed")) && !text.contains(QStringLiteral("not a database")),
                 qPrintable(text));

        // Nothing written: not the file, no journal, WAL or shared-memory file, no backup.
        QCOMPARE(damage::contents(path), before);
        QCOMPARE(damage::listing(dir.path()), around);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QVERIFY(!QFile::exists(path + QLatin1String(suffix)));
        QCOMPARE(db::Backups(path), backups);

        // The entry routine ends there, with no main window.
        recorder.clear();
        // The entry routine returns 1 when the data files are unusable.
        const int code = inFolder(dir.path(), [] { return app::Run(*qApp); });
        QCOMPARE(code, 1);
        QVERIFY(!mainWindowShown());
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(damage::contents(path), before);
    }

    void unbuildableDatabaseEndsTheProgram_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        // where picks what stands at the folder's path; reason is the phrase the message must
        // give.
        QTest::newRow("read-only folder") << "read-only" << "permiso para escribir";
        QTest::newRow("folder that does not exist") << "missing" << "no existe";
        QTest::newRow("a file where the folder should be") << "file" << "no una carpeta";
    }

    void unbuildableDatabaseEndsTheProgram()
    {
        QFETCH(QString, where);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        QString folder = dir.filePath("programa");
        if (where == "read-only") {
            // Root ignores the missing write permission, so the case cannot arise for root.
            if (geteuid() == 0)
                QSKIP("root writes in a read-only folder anyway");
            QVERIFY(QDir(dir.path()).mkdir("programa"));
            // Read and enter for everyone, write for no one.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                      | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        } else if (where == "file") {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = QDir(folder).filePath("FastZelqor.db");

        ui::MessageRecorder recorder;
        const bool ok = app::EnsureDataFiles(folder);
        // Write permission is given back before any check can return, so QTemporaryDir can still
        // remove the folder.
        if (where == "read-only")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        QCOMPARE(recorder.shown().size(), size_t(1));
        const ui::ShownMessage& shown = recorder.shown()[0];
        QCOMPARE(shown.kind, ui::MessageKind::Stop);
        const QString& text = shown.text;
        QVERIFY2(text.contains(QStringLiteral("No se pudo crear la base de datos")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Qué hacer")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("pueda escribir")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("se cerrará")), qPrintable(text));
        // The underlying English error text must not reach the operator.
        QVERIFY2(!text.contains(QStringLiteral("unable to open")) && !text.contains(QStringLiteral("Cannot")),
                 qPrintable(text));
        QVERIFY(!QFile::exists(path));
        // No half-built temporary file is left behind either.
        QVERIFY(!QFile::exists(path + ".tmp"));
    }

    void readOnlyFolderEndsTheEntryRoutine()
    {
        if (geteuid() == 0)
            QSKIP("root writes in a read-only folder anyway");
        QTemporaryDir dir;
        // The working folder itself is read-only, so Run cannot build the database there.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        ui::MessageRecorder recorder;
        const int code = inFolder(dir.path(), [] { return app::Run(*qApp); });
        // Restored before the checks, for the same cleanup reason as above.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(code, 1);
        QVERIFY(!mainWindowShown());
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Stop);
    }

    void pasoThatCannotBeMadeEndsTheProgram()
    {
        QTemporaryDir dir;
        builtDatabase(dir);
        // A folder, with something in it, where the memo file has to go.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Paso.dbt/dentro")));

        ui::MessageRecorder recorder;
        QVERIFY(!app::EnsureDataFiles(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        const ui::ShownMessage& shown = recorder.shown()[0];
        QCOMPARE(shown.kind, ui::MessageKind::Stop);
        // The message names the table file even though the memo file is the one blocked.
        QVERIFY2(shown.text.contains(QStringLiteral("Paso.dbf")), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("recibos")), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("hay una carpeta")), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QDir::toNativeSeparators(dir.path())), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("se cerrará")), qPrintable(shown.text));
        // No half-made Paso is left behind.
        QVERIFY(!db::Paso::exists(dir.path()));
    }

    void goodDatabaseIsBackedUpOnceADay()
    {
        QTemporaryDir dir;
        const QString path = builtDatabase(dir);

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        // A healthy database starts with no message at all.
        QVERIFY2(recorder.shown().empty(), qPrintable(joined(recorder)));
        QCOMPARE(db::Backups(path), QStringList{todaysBackup(path)});
        // The backup itself must pass the health check.
        QCOMPARE(int(db::CheckDatabase(todaysBackup(path)).health), int(db::Health::Good));
        QVERIFY(db::Paso::exists(dir.path()));
        const QByteArray first = damage::contents(todaysBackup(path));

        // Work done later the same day does not make or change a backup.
        {
            db::DataSource source(path);
            QVERIFY(source.Execute(QStringLiteral("UPDATE Empresa SET Folioint = 500")));
        }
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QVERIFY2(recorder.shown().empty(), qPrintable(joined(recorder)));
        QCOMPARE(db::Backups(path), QStringList{todaysBackup(path)});
        // Byte-for-byte the same as this morning's backup.
        QCOMPARE(damage::contents(todaysBackup(path)), first);
        // Only today's file is there, with no temporary copy left over.
        QCOMPARE(damage::listing(db::BackupFolder(path)), QStringList{QFileInfo(todaysBackup(path)).fileName()});

        // The entry routine goes on to the main window.
        bool shownThere = false;
        // Fires once Run's event loop is running: it records whether the main window is up, then
        // closes it and quits so Run returns.
        QTimer::singleShot(0, qApp, [&] {
            shownThere = mainWindowShown();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<TForm1*>(widget))
                    widget->close();
            QCoreApplication::quit();
        });
        const int code = inFolder(dir.path(), [] { return app::Run(*qApp); });
        QCOMPARE(code, 0);
        QVERIFY(shownThere);
        QVERIFY2(recorder.shown().empty(), qPrintable(joined(recorder)));
    }

    void eleventhBackupRemovesTheOldest()
    {
        QTemporaryDir dir;
        const QString path = builtDatabase(dir);
        const QDate today = QDate::currentDate();
        // Ten backups, dated 10 days ago down to yesterday.
        for (int back = 10; back >= 1; --back)
            QVERIFY(db::MakeDailyBackup(path, today.addDays(-back)).outcome == db::BackupOutcome::Made);
        QCOMPARE(db::Backups(path).size(), 10);

        ui::MessageRecorder recorder;
        // Today's backup makes eleven, so the oldest, 10 days back, is removed.
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QVERIFY2(recorder.shown().empty(), qPrintable(joined(recorder)));
        const QStringList kept = db::Backups(path);
        QCOMPARE(kept.size(), 10);
        // Backups lists newest first.
        QCOMPARE(kept.first(), todaysBackup(path));
        QCOMPARE(kept.last(), db::BackupPath(path, today.addDays(-9)));
        QVERIFY(!QFile::exists(db::BackupPath(path, today.addDays(-10))));
    }

    void failedBackupIsToldOnceAndTheProgramGoesOn()
    {
        QTemporaryDir dir;
        const QString path = builtDatabase(dir);
        const QString folder = db::BackupFolder(path);
        {
            // A plain file where the backup folder should be makes every backup fail.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
        }

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        const ui::ShownMessage& shown = recorder.shown()[0];
        // An alert, not a stop: a backup that cannot be made does not end the program.
        QCOMPARE(shown.kind, ui::MessageKind::Alert);
        QVERIFY2(shown.text.contains(QStringLiteral("No se pudo hacer el respaldo")), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QDir::toNativeSeparators(folder)), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("no una carpeta")), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(QStringLiteral("Puede seguir trabajando")), qPrintable(shown.text));
        QVERIFY(QFileInfo(folder).isFile());
        // The rest of the startup still runs after the failed backup.
        QVERIFY(db::Paso::exists(dir.path()));

        // The main window still opens.
        recorder.clear();
        bool shownThere = false;
        QTimer::singleShot(0, qApp, [&] {
            shownThere = mainWindowShown();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<TForm1*>(widget))
                    widget->close();
            QCoreApplication::quit();
        });
        QCOMPARE(inFolder(dir.path(), [] { return app::Run(*qApp); }), 0);
        QVERIFY(shownThere);
        // Run checks the data files again, so the same alert shows once more.
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Alert);
    }

    // A company folder laid out just now for the operator's own company opens its fiscal data
    // over the main window, to be filled before anything else.
    void newCompanyOpensItsFiscalDataFirst()
    {
        QTemporaryDir dir;
        builtDatabase(dir);
        ui::MessageRecorder recorder;
        QString opened;
        bool overTheMainWindow = false;
        // On the heap, because the lambda stops and deletes the timer itself once a dialog
        // appears.
        auto* poll = new QTimer(qApp);
        connect(poll, &QTimer::timeout, qApp, [&, poll] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            poll->stop();
            poll->deleteLater();
            opened = modal->objectName();
            // The dialog must have the main window as its parent, not open on its own.
            overTheMainWindow = mainWindowShown() && qobject_cast<TForm1*>(modal->parentWidget());
            modal->close();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<TForm1*>(widget))
                    widget->close();
            QCoreApplication::quit();
        });
        // Polls every 10 ms until a modal dialog is active.
        poll->start(10);
        // Called with true, Run has to open FrmDatosFiscales over the main window; the result is
        // checked below.
        QCOMPARE(inFolder(dir.path(), [] { return app::Run(*qApp, true); }), 0);
        QCOMPARE(opened, QStringLiteral("FrmDatosFiscales"));
        QVERIFY(overTheMainWindow);
    }

    void oldDatabaseIsBroughtUpToDateAtStartUp()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
        QString error;
        QVERIFY2(olddb::build(path, &error), qPrintable(error));
        // Readable by everyone, as an older version left it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QCOMPARE(recorder.shown().size(), size_t(1));
        const ui::ShownMessage& shown = recorder.shown()[0];
        QCOMPARE(shown.kind, ui::MessageKind::Information);
        // The version number is said in full, from 0 to the current one.
        QVERIFY2(shown.text.contains(QStringLiteral("se actualizó de la versión 0 a la versión %1").arg(db::kSchemaVersion)),
                 qPrintable(shown.text));
        QCOMPARE(db::StoredSchemaVersion(path), db::kSchemaVersion);

        // The copy from before, named to the operator, beside the day's backup of the new state.
        const QDir backups(db::BackupFolder(path));
        const QStringList copies = backups.entryList({QStringLiteral("FastZelqor-antes-v%1-*.db").arg(db::kSchemaVersion)},
                                                     QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = backups.filePath(copies[0]);
        QVERIFY2(shown.text.contains(QDir::toNativeSeparators(copy)), qPrintable(shown.text));
        // The copy keeps the old schema, so the operator can go back to it.
        QCOMPARE(db::StoredSchemaVersion(copy), 0);
        QCOMPARE(db::Backups(path), QStringList{todaysBackup(path)});
        // The day's backup is taken after the migration and holds the new state.
        QCOMPARE(db::StoredSchemaVersion(todaysBackup(path)), db::kSchemaVersion);
        {
            db::DataSource source(path);
            QCOMPARE(source.QueryArray(QStringLiteral("Select Serie, Folioint from Empresa"))[0],
                     (QVariantList{QStringLiteral("NÓM"), 41}));
            // The table added by the migration starts out empty.
            QCOMPARE(source.QueryArray(QStringLiteral("Select count(*) from Recibos_emitidos"))[0][0], QVariant(0));
        }

        // Everything of the payroll is the user's alone.
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(copy), 0600);
        QCOMPARE(mode(backups.path()), 0700);
        QCOMPARE(mode(dir.filePath(QStringLiteral("Recibos"))), 0700);

        // The next start has nothing to say.
        recorder.clear();
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QVERIFY2(recorder.shown().empty(), qPrintable(joined(recorder)));
        // Just the copy from before and the day's backup: no new file on the second start.
        QCOMPARE(backups.entryList(QDir::Files).size(), 2);
    }

    // A start killed in the middle of a step of the migration leaves its change half written.
    // The next start undoes it and migrates before anything works on the database.
    void interruptedMigrationIsFinishedBeforeAnythingElse()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
        QString error;
        QVERIFY2(olddb::build(path, &error), qPrintable(error));
        // The child is killed during the migration, leaving the file half written; the parent then
        // checks what the next start does with it.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Alerts are silenced in the child, so no box stops it before the kill.
            db::setAlertHandler([](const QString&) {});
            QList<db::MigrationStep> steps = db::MigrationSteps();
            // Only step 2 is wrapped; the earlier steps run as they are.
            const auto run = steps[2].run;
            // Enough written that SQLite's cache spills into the file before the kill.
            steps[2].run = [run](db::DataSource& source) {
                run(source);
                // A cache of 2 pages forces SQLite to write changed pages into the database file
                // before the commit.
                source.Execute(QStringLiteral("PRAGMA cache_size = 2"));
                // About 20000 rows of 128 hex characters each, far more than the cache holds.
                source.Execute(QStringLiteral("CREATE TABLE Relleno AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                              "SELECT i + 1 FROM n WHERE i < 20000) SELECT i, hex(randomblob(64)) AS "
                                              "t FROM n"));
                ::kill(::getpid(), SIGKILL);
                // Never reached: the kill comes first.
                return false;
            };
            db::MigrateDatabase(path, steps);
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The child has to die by the kill, not end normally.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The rollback journal of the unfinished change is still beside the file.
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        QCOMPARE(db::StoredSchemaVersion(path), -1);  // what the half-made change hides

        ui::MessageRecorder recorder;
        // This start must roll back the half-written change and then migrate fully.
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QCOMPARE(db::StoredSchemaVersion(path), db::kSchemaVersion);
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Information);
        QVERIFY2(recorder.shown()[0].text.contains(QStringLiteral("a la versión %1").arg(db::kSchemaVersion)),
                 qPrintable(joined(recorder)));
        db::DataSource source(path);
        QCOMPARE(source.QueryArray(QStringLiteral("Select count(*) from Periodos"))[0][0], QVariant(0));
        // The filler table was part of the rolled-back change, so it is gone.
        QVERIFY(source.QueryArray(QStringLiteral("Select name from sqlite_master where name = 'Relleno'")).isEmpty());
        QCOMPARE(recorder.shown().size(), size_t(1));
    }

    // Copies a program killed while copying left behind are removed at the next start; a copy
    // being made right now, and anything else in the folder, stay.
    void staleBackupCopiesAreRemovedAtStart()
    {
        QTemporaryDir dir;
        const QString path = builtDatabase(dir);
        const QDir backups(db::BackupFolder(path));
        QVERIFY(QDir().mkpath(backups.path()));
        // Stale by name and by age: a copy from before a migration and its journal, both set an
        // hour back.
        const QStringList stale{QStringLiteral("FastZelqor-antes-v5-20240101-101010.db.tmp"),
                                QStringLiteral("FastZelqor-antes-v5-20240101-101010.db.tmp-journal")};
        // The first is a daily backup still being made (its time stays current). The second does
        // not follow the backup naming, so it stays even though it is old.
        const QStringList kept{QStringLiteral("FastZelqor-20990101.db.tmp"), QStringLiteral("notas.tmp")};
        for (const QString& name : stale + kept) {
            QFile file(backups.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // Flushed before the time is set, so closing the file cannot write again and change
            // the time.
            QVERIFY(file.flush());
            // Every file except the one being made gets a modification time an hour ago.
            if (name != kept.first())
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        for (const QString& name : stale)
            QVERIFY2(!backups.exists(name), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(backups.exists(name), qPrintable(name));
    }

    // An older version's folder: its receipts and report image file were open to everyone.
    void upgradedFolderKeepsReceiptsAndPasoPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("FastZelqor.db"));
        QString error;
        QVERIFY2(olddb::build(path, &error), qPrintable(error));
        const QString receipts = dir.filePath(QStringLiteral("Recibos"));
        QVERIFY(QDir().mkpath(receipts + QStringLiteral("/Pruebas")));
        const QStringList files{receipts + QStringLiteral("/EKU9003173C9-A1.XML"),
                                receipts + QStringLiteral("/EKU9003173C9-A1.PDF"),
                                receipts + QStringLiteral("/Pruebas/EKU9003173C9-PRUEBA1.XML")};
        for (const QString& name : files) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0644) == 0);
        }
        // Both folders open to everyone, as an older version left them.
        for (const QString& folder : {receipts, receipts + QStringLiteral("/Pruebas")})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(db::Paso::create(dir.path()));
        // Both Paso files, the table and the memo, made readable by everyone.
        for (const char* paso : {db::Paso::kTableFile, db::Paso::kMemoFile})
            QVERIFY(::chmod(QFile::encodeName(dir.filePath(QLatin1String(paso))).constData(), 0644) == 0);

        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        QCOMPARE(mode(receipts), 0700);
        QCOMPARE(mode(receipts + QStringLiteral("/Pruebas")), 0700);
        for (const QString& name : files)
            QCOMPARE(mode(name), 0600);
        for (const char* paso : {db::Paso::kTableFile, db::Paso::kMemoFile})
            QCOMPARE(mode(dir.filePath(QLatin1String(paso))), 0600);
    }

    // The report image file holds the last receipt's QR: the user's alone from the start.
    void pasoIsTheUsersAlone()
    {
        QTemporaryDir dir;
        ui::MessageRecorder recorder;
        QVERIFY(app::EnsureDataFiles(dir.path()));
        // A 700-byte QR value written through writeField; the files must still be owner-only
        // afterwards.
        QVERIFY(db::Paso::writeField(dir.path(), QString::fromLatin1(db::Paso::kQrField), QByteArray(700, 'q')));
        for (const char* paso : {db::Paso::kTableFile, db::Paso::kMemoFile})
            QCOMPARE(mode(dir.filePath(QLatin1String(paso))), 0600);
    }

    void newerDatabaseEndsTheProgramUntouched()
    {
        QTemporaryDir dir;
        const QString path = builtDatabase(dir);
        // One version past what this program knows.
        const int newer = db::kSchemaVersion + 1;
        {
            db::DataSource source(path);
            QVERIFY(source.Execute(QStringLiteral("PRAGMA user_version = %1").arg(newer)));
        }
        const QByteArray before = damage::contents(path);
        // Taken in nanoseconds, so even a rewrite of identical bytes would show.
        const qint64 changed = changedNs(path);
        const QStringList around = damage::listing(dir.path());

        ui::MessageRecorder recorder;
        QString text;
        expectStop(dir.path(), recorder, &text);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(text.contains(QStringLiteral("Versión de la base de datos: %1").arg(newer)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Versión con la que trabaja este programa: %1").arg(db::kSchemaVersion)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("más nueva")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("no modificó el archivo")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("se cerrará")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));

        QVERIFY(damage::contents(path) == before);
        // Not even touched: the modification time is the same.
        QCOMPARE(changedNs(path), changed);
        QCOMPARE(damage::listing(dir.path()), around);

        recorder.clear();
        // The entry routine ends with 1, as for a damaged file.
        QCOMPARE(inFolder(dir.path(), [] { return app::Run(*qApp); }), 1);
        QVERIFY(!mainWindowShown());
        QCOMPARE(recorder.shown().size(), size_t(1));
        QVERIFY(damage::contents(path) == before);
        QCOMPARE(changedNs(path), changed);
    }
};

// QTEST_MAIN creates a QApplication, which the main window and dialogs need.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
