// The Debian package as a machine gets it: unpacked into a temporary root (dpkg-deb -x), its
// control fields, its files, and the installed program run from there: its version, a new
// company folder laid out on first use, a receipt stamped through the sandbox into that
// folder's Recibos/, and the installed manual opened by path.
#include "../db/OldDatabase.h"
#include "ZelqorVersion.h"
#include "db/DataSource.h"
#include "db/Backup.h"
#include "db/Migration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// Taken from the build: it picks the one package file to unpack and is what both the control field
// and the `--version` output must match.
const QString kVersion = QStringLiteral(ZELQOR_VERSION);
// The folder under usr/ that holds the private library, the sandbox certificate and the helper's
// expected library path, as in "usr/%1/libCfdiDoc.so".
const QString kPrivateLibDir = QStringLiteral(ZELQOR_PRIVATE_LIBDIR);

// Outcome of one finished process: code stays -1 when it crashed or was killed, and out holds
// stdout and stderr together.
struct Run {
    int code = -1;
    QString out;
};

// Waits up to `ms` (one minute by default); on timeout it kills the process, reaps it and marks
// the output "(timed out) ". An empty `env` leaves the test's own environment in place.
Run run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {}, int ms = 60000)
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    // Merged so that any warning the tool prints ends up in `out`, which the checks print on
    // failure and which `--version` must match exactly.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(ms)) {
        process.kill();
        // Waits without a limit after the kill so the process is reaped and readAll gets whatever
        // it left in the pipe.
        process.waitForFinished();
        result.out = QStringLiteral("(timed out) ");
    }
    // A killed or crashed process has CrashExit, so it reports -1 and a stale exit code of 0 is
    // never taken for success.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out += QString::fromLocal8Bit(process.readAll());
    return result;
}

// Returns the trimmed rest of the first line that starts with `label`, or an empty string when
// none does. Example: "Version: 1.4.0" with "Version:" gives "1.4.0". Indented continuation lines
// never match.
QString fieldAfter(const QString& text, const QString& label)
{
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed();
    return {};
}
}  // namespace

// Qt Test runs the slots in the order they are declared. The receipt test stamps into m_company,
// the folder the new-company test laid out before it.
class PackageTest : public QObject {
    Q_OBJECT

    QString m_deb;
    // Owns everything the test writes (unpacked tree, home, companies). It is removed when the
    // test object is destroyed.
    QTemporaryDir m_tmp;
    QString m_root;
    // Under the temporary home but never created here: the installed program has to lay it out
    // itself.
    QString m_company;
    QProcessEnvironment m_env;

    // Maps a package path into the unpacked tree, e.g. "usr/bin/zelqor" to
    // "<tmp>/root/usr/bin/zelqor".
    QString installed(const QString& path) const { return QDir(m_root).filePath(path); }

    // Starts the installed program on `company` and ends it once `done` holds: it then waits
    // in a box that tells the operator what it did. False, with what it printed, when it ended
    // on its own or `done` never came.
    bool runUntil(const QString& company, const std::function<bool()>& done, QString* output)
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        // Always the unpacked binary, never a build's, with the isolated environment from
        // initTestCase.
        program.start(installed(QStringLiteral("usr/bin/zelqor")), {QStringLiteral("--empresa"), company});
        if (!program.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        bool reached = false;
        // Polls `done` every 100 ms, with waitForFinished acting as the sleep. It stops when
        // `done` holds, the program ends or 60 seconds pass. `reached` keeps the last answer of
        // `done`.
        while (!(reached = done()) && program.state() == QProcess::Running && clock.elapsed() < 60000)
            program.waitForFinished(100);
        // Read before the kill: a program that had already ended counts as a failure even if
        // `done` held.
        const bool stillRunning = program.state() == QProcess::Running;
        // The program does not end by itself once `done` holds, because it is waiting in its box,
        // so it is always killed here.
        program.kill();
        program.waitForFinished();
        *output = QString::fromLocal8Bit(program.readAll());
        return reached && stillRunning;
    }

private slots:
    void initTestCase()
    {
        const QDir out(QStringLiteral(ZELQOR_PACKAGE_DIR));
        const QStringList debs = out.entryList({QStringLiteral("zelqor_%1_*.deb").arg(kVersion)}, QDir::Files);
        // Exactly one package of this version: a stale or duplicate one would make the choice
        // arbitrary, so the list is shown instead.
        QVERIFY2(debs.size() == 1, qPrintable(QStringLiteral("one package of version %1 in %2: %3")
                                                  .arg(kVersion, out.path(), debs.join(u' '))));
        m_deb = out.filePath(debs.first());
        m_root = m_tmp.filePath(QStringLiteral("root"));
        // `dpkg-deb -x` unpacks the files without installing anything, so no root and no package
        // database are involved.
        const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.code == 0, qPrintable(unpack.out));

        // A user of its own: home, settings and protection key inside the temporary folder.
        m_env = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_CONFIG_HOME point into the temporary folder, so the settings land in
        // home/.config/Zelqor/Zelqor.conf, where a later test reads them.
        m_env.insert(QStringLiteral("HOME"), m_tmp.filePath(QStringLiteral("home")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_tmp.filePath(QStringLiteral("home/.config")));
        // Lets the program create its windows with no display.
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed so the installed program finds its libraries without any folders set for the
        // test run.
        m_env.remove(QStringLiteral("LD_LIBRARY_PATH"));
        QDir().mkpath(m_tmp.filePath(QStringLiteral("home")));
        m_company = m_tmp.filePath(QStringLiteral("home/Empresas/Nueva"));
    }

    void controlFieldsNameVersionDependenciesAndBothLanguages()
    {
        // `dpkg-deb -f` with no field names prints every control field, one "Name: value" per
        // line.
        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb});
        QCOMPARE(fields.code, 0);
        QCOMPARE(fieldAfter(fields.out, QStringLiteral("Package:")), QStringLiteral("zelqor"));
        QCOMPARE(fieldAfter(fields.out, QStringLiteral("Version:")), kVersion);
        QVERIFY(!fieldAfter(fields.out, QStringLiteral("Maintainer:")).isEmpty());
        // Computed from the libraries: the program's Qt and the document library's libxml2.
        const QString depends = fieldAfter(fields.out, QStringLiteral("Depends:"));
        for (const char* library : {"libqt6widgets6", "libxml2", "libc6"})
            QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
        // Searched over the whole output, so the description must carry both the English and the
        // Spanish word.
        QVERIFY2(fields.out.contains(QStringLiteral("payroll")) && fields.out.contains(QStringLiteral("nómina")),
                 qPrintable(fields.out));
    }

    void filesAreWhereTheProgramLooks()
    {
        const QString triplet = kPrivateLibDir;
        for (const QString& file :
             {QStringLiteral("usr/bin/zelqor"), QStringLiteral("usr/%1/libCfdiDoc.so").arg(triplet),
              QStringLiteral("usr/%1/sandbox-pac/pac.cer").arg(triplet), QStringLiteral("usr/share/zelqor/FastZelqor.sql"),
              QStringLiteral("usr/share/zelqor/Reportes/Recibocfdi.html"), QStringLiteral("usr/share/zelqor/Reportes/Zelqor.html"),
              QStringLiteral("usr/share/zelqor/MANUAL ZELQOR.PDF"), QStringLiteral("usr/share/zelqor/demo/demo.cer"),
              QStringLiteral("usr/share/applications/zelqor.desktop"),
              QStringLiteral("usr/share/icons/hicolor/scalable/apps/zelqor.svg"),
              QStringLiteral("usr/share/icons/hicolor/48x48/apps/zelqor.png"),
              QStringLiteral("usr/share/icons/hicolor/256x256/apps/zelqor.png"),
              QStringLiteral("usr/share/doc/zelqor/copyright"), QStringLiteral("usr/share/doc/zelqor/changelog.gz"),
              QStringLiteral("usr/share/man/man1/zelqor.1.gz")})
            QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(file));
        // The binary has to keep its execute bit through packaging.
        QVERIFY(QFileInfo(installed(QStringLiteral("usr/bin/zelqor"))).isExecutable());
        // Nothing of a build's run folder or of an operator's data.
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("usr/bin/FastZelqor.db"))));
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("usr/share/zelqor/FastZelqor.db"))));

        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The desktop file is validated only where the validator is installed; elsewhere this part
        // is skipped silently.
        if (!validate.isEmpty()) {
            const Run valid = run(validate, {installed(QStringLiteral("usr/share/applications/zelqor.desktop"))});
            // Any output counts as a failure, so validator warnings fail the test too.
            QVERIFY2(valid.code == 0 && valid.out.isEmpty(), qPrintable(valid.out));
        }
    }

    void installedProgramTellsItsVersion()
    {
        const Run version = run(installed(QStringLiteral("usr/bin/zelqor")), {QStringLiteral("--version")}, m_env);
        QCOMPARE(version.code, 0);
        // The exact text, newline included. With merged channels, any stderr noise at startup
        // breaks the comparison.
        QCOMPARE(version.out, QStringLiteral("zelqor %1\n").arg(kVersion));
    }

    void installedProgramLaysOutANewCompanyFolder()
    {
        // Once the database is in place the layout is complete: the program is telling the
        // operator where the folder is.
        const QString database = QDir(m_company).filePath(QStringLiteral("FastZelqor.db"));
        QString output;
        // The database is the last piece laid out, so its appearance marks a finished folder.
        QVERIFY2(runUntil(m_company, [&] { return QFileInfo::exists(database); }, &output), qPrintable(output));

        const QDir company(m_company);
        for (const char* sub : {"Reportes", "Recibos", "Respaldos", "csd"})
            QVERIFY2(QFileInfo(company.filePath(QLatin1String(sub))).isDir(), sub);
        QVERIFY(company.entryList({QStringLiteral("*")}, QDir::Files, QDir::Name).contains(QStringLiteral("FastZelqor.db")));
        QVERIFY(QDir(company.filePath(QStringLiteral("csd"))).isEmpty());
        db::DataSource source(database);
        // A company of the operator's own: no demo data to take for its own.
        QCOMPARE(source.QueryArray(QStringLiteral("SELECT Rfc FROM Empresa")).value(0).value(0).toString(), QString());
        QCOMPARE(source.QueryArray(QStringLiteral("SELECT COUNT(*) FROM Empleados")).value(0).value(0).toInt(), 0);
        // The folder is remembered for the next start.
        QFile settings(m_tmp.filePath(QStringLiteral("home/.config/Zelqor/Zelqor.conf")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // encodeName gives the folder path as bytes, so the settings file's bytes can be searched
        // for it.
        QVERIFY(settings.readAll().contains(QFile::encodeName(m_company)));
    }

    void installedProgramMigratesAnOlderCompanyFolderKeepingItsData()
    {
        // A folder of its own, so the new company's folder and settings stay out of it.
        const QString folder = m_tmp.filePath(QStringLiteral("home/Empresas/Anterior"));
        QVERIFY(QDir().mkpath(folder));
        const QString database = QDir(folder).filePath(QStringLiteral("FastZelqor.db"));
        QString error;
        QVERIFY2(olddb::build(database, &error), qPrintable(error));
        const QDir backups(QDir(folder).filePath(QStringLiteral("Respaldos")));
        // The name given to the copy kept from before the migration, with the target schema
        // version in it, e.g. "FastZelqor-antes-v6-*.db" when kSchemaVersion is 6.
        const QString before = QStringLiteral("FastZelqor-antes-v%1-*.db").arg(db::kSchemaVersion);
        QString output;
        // Both must hold: the copy from before exists and the stored schema is current. Either
        // alone can be seen halfway through.
        QVERIFY2(runUntil(folder, [&] { return !backups.entryList({before}, QDir::Files).isEmpty()
                                               && db::StoredSchemaVersion(database) == db::kSchemaVersion; },
                          &output),
                 qPrintable(output));
        db::DataSource source(database);
        // Sample rows from the old build must survive the migration with their accented text
        // intact.
        QCOMPARE(source.QueryArray(QStringLiteral("SELECT Nombre FROM Empleados WHERE Codigo = 7")).value(0).value(0),
                 QVariant(QStringLiteral("Peña Ibáñez José")));
        QCOMPARE(source.QueryArray(QStringLiteral("SELECT Folioint FROM Empresa")).value(0).value(0).toInt(), 41);
        // Nothing laid out over the operator's folder.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("csd"))));
    }

    void receiptIsStampedIntoThatFolderWithTheInstalledFiles()
    {
        // The same program code, run from the installed program's folder.
        const QString helper = installed(QStringLiteral("usr/bin/zelqor-installed-receipt"));
        // QFile::copy refuses to overwrite, so the helper can be placed only once per unpacked
        // tree.
        QVERIFY(QFile::copy(QStringLiteral(ZELQOR_RECEIPT_HELPER), helper));
        // Two minutes, longer than the other runs: the helper stamps through the sandbox.
        const Run issued = run(helper, {QStringLiteral("--empresa"), m_company}, m_env, 120000);
        QVERIFY2(issued.code == 0, qPrintable(issued.out));

        // cleanPath removes any "./" or ".." in the path, so the comparison is made on the plain
        // path the helper prints.
        const QString library = QDir::cleanPath(installed(QStringLiteral("usr/%1/libCfdiDoc.so").arg(kPrivateLibDir)));
        QCOMPARE(fieldAfter(issued.out, QStringLiteral("biblioteca:")), library);
        QCOMPARE(fieldAfter(issued.out, QStringLiteral("manual:")), installed(QStringLiteral("usr/share/zelqor/MANUAL ZELQOR.PDF")));

        // Receipts issued against the sandbox go to Recibos/Pruebas in the company folder.
        const QDir receipts(QDir(m_company).filePath(QStringLiteral("Recibos/Pruebas")));
        const QStringList xml = receipts.entryList({QStringLiteral("*.XML")}, QDir::Files);
        QCOMPARE(xml.size(), 1);
        QFile stamped(receipts.filePath(xml.first()));
        QVERIFY(stamped.open(QIODevice::ReadOnly));
        QVERIFY(stamped.readAll().contains("TimbreFiscalDigital"));
        // Printed with the installed template: the folder has none of its own.
        QCOMPARE(receipts.entryList({QStringLiteral("*.PDF")}, QDir::Files).size(), 1);
        // The company's Reportes folder, laid out empty earlier, must still be empty after
        // printing.
        QVERIFY(QDir(QDir(m_company).filePath(QStringLiteral("Reportes"))).isEmpty());
    }
};

// A core application is enough here: every window belongs to the program run as a separate
// process.
QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
