// The company folder: which folder a start opens, how a new one is laid out, the recent list,
// the company's own templates and manual before the delivered ones, and two companies opened
// one after the other each keeping its own employees, folios and receipts.
#include "CompanyFolder.h"
#include "DemoReceipt.h"
#include "MenPrinFrm.h"
#include "Zelqor.h"

#include "db/DataSource.h"
#include "db/Periods.h"
#include "payroll/FrmPeriodos.h"
#include "payroll/PeriodCalendar.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/FileDialog.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

namespace {
int mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QVariant scalar(const QString& folder, const QString& sql)
{
    db::DataSource source(QDir(folder).filePath(QStringLiteral("FastZelqor.db")));
    const db::Rows rows = source.QueryArray(sql);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

QStringList files(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

QStringList problems(const ui::MessageRecorder& recorder)
{
    QStringList out;
    for (const ui::ShownMessage& m : recorder.shown())
        if (m.kind != ui::MessageKind::Information)
            out << m.text;
    return out;
}

// Calls `act` with the first modal window that opens from now on (of that name, when given).
void whenModal(std::function<void(QWidget*)> act, const QString& name = {})
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, name] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && (name.isEmpty() || modal->objectName() == name)) {
            poll->stop();
            poll->deleteLater();
            act(modal);
        }
    });
    poll->start(10);
}

// Runs `step` in `folder` as the working folder, and comes back.
template <typename Step>
void inFolder(const QString& folder, Step step)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    step();
    QDir::setCurrent(previous);
}
}  // namespace

class CompaniesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_start;

private slots:
    void initTestCase()
    {
        // The user's own home, settings and protection key stay out of reach.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath(QStringLiteral("config")));
        app::StartUp(*qApp);
        m_start = QDir::currentPath();
        QVERIFY2(!app::DeliveredFolder().isEmpty(), "the build lays out share/zelqor beside bin/");
    }

    void cleanup() { QDir::setCurrent(m_start); }

    void newFolderIsLaidOutOnFirstUse_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("own company") << false;
        QTest::newRow("demo company") << true;
    }

    void newFolderIsLaidOutOnFirstUse()
    {
        QFETCH(bool, demo);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("nueva/Mi Empresa"));
        const auto kind = demo ? app::CompanyKind::Demo : app::CompanyKind::Own;

        const app::LayoutResult first = app::LayOutCompanyFolder(folder, kind, app::DeliveredFolder());
        QVERIFY2(first.ok, qPrintable(first.reason));
        QVERIFY(first.laidOut);
        const QDir company(folder);
        for (const char* sub : {"Reportes", "Recibos", "Respaldos", "csd"})
            QVERIFY2(QFileInfo(company.filePath(QLatin1String(sub))).isDir(), sub);
        QCOMPARE(mode(company.filePath(QStringLiteral("Recibos"))), 0700);
        QCOMPARE(mode(company.filePath(QStringLiteral("Respaldos"))), 0700);
        QCOMPARE(mode(company.filePath(QStringLiteral("FastZelqor.db"))), 0600);
        // The company's own templates only; the delivered ones are read where installed.
        QVERIFY(files(company.filePath(QStringLiteral("Reportes")), QStringLiteral("*")).isEmpty());
        // The demo company comes with its data and employees; an own company with neither, only the
        // catalogs and the law's figures, and no certificate paths to files that are not there.
        const auto text = [&](const char* sql) { return scalar(folder, QLatin1String(sql)).toString(); };
        QCOMPARE(text("SELECT Rfc FROM Empresa"), demo ? QStringLiteral("EKU9003173C9") : QString());
        QCOMPARE(text("SELECT Nombre FROM Empresa").isEmpty(), !demo);
        QCOMPARE(text("SELECT Ruta_cer || Ruta_key FROM Empresa").isEmpty(), !demo);
        QCOMPARE(scalar(folder, QStringLiteral("SELECT COUNT(*) FROM Empresa")).toInt(), 1);
        QCOMPARE(scalar(folder, QStringLiteral("SELECT COUNT(*) FROM Empleados")).toInt() > 0, demo);
        for (const char* catalog : {"SELECT COUNT(*) FROM Conc_per", "SELECT COUNT(*) FROM Isr",
                                    "SELECT COUNT(*) FROM Cifras_anuales", "SELECT COUNT(*) FROM bancos"})
            QVERIFY2(scalar(folder, QLatin1String(catalog)).toInt() > 0, catalog);

        // The demo CSD is the demo company's alone, and its password is stored protected.
        const QStringList csd = files(company.filePath(QStringLiteral("csd")), QStringLiteral("*"));
        const QString stored = scalar(folder, QStringLiteral("SELECT Clave FROM Empresa")).toString();
        if (demo) {
            QCOMPARE(csd, (QStringList{"demo.cer", "demo.key"}));
            QVERIFY(!stored.isEmpty());
            QFile password(QDir(app::DeliveredFolder()).filePath(QStringLiteral("demo/demo.password.txt")));
            QVERIFY(password.open(QIODevice::ReadOnly));
            QVERIFY(!stored.contains(QString::fromUtf8(password.readAll().trimmed())));
        } else {
            QVERIFY(csd.isEmpty());
            QVERIFY(stored.isEmpty());
        }
        QVERIFY(app::LaidOutNotice(folder, kind).contains(QDir::toNativeSeparators(folder)));

        // A folder with a database is the operator's: a second time changes nothing.
        QVERIFY(writeFile(company.filePath(QStringLiteral("Reportes/Recibocfdi.html")), "<p>propia</p>"));
        QVERIFY(db::DataSource(company.filePath(QStringLiteral("FastZelqor.db")))
                    .Execute(QStringLiteral("UPDATE Empresa SET Nombre = 'MI EMPRESA'")));
        const app::LayoutResult again = app::LayOutCompanyFolder(folder, app::CompanyKind::Demo, app::DeliveredFolder());
        QVERIFY(again.ok);
        QVERIFY(!again.laidOut);
        QCOMPARE(scalar(folder, QStringLiteral("SELECT Nombre FROM Empresa")).toString(), QStringLiteral("MI EMPRESA"));
        QCOMPARE(files(company.filePath(QStringLiteral("csd")), QStringLiteral("*")), csd);
        QCOMPARE(files(company.filePath(QStringLiteral("Reportes")), QStringLiteral("*")), QStringList{"Recibocfdi.html"});
    }

    void folderThatCannotBeLaidOutIsRefused()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("archivo")), "x"));
        const app::LayoutResult underFile = app::LayOutCompanyFolder(dir.filePath(QStringLiteral("archivo/Empresa")),
                                                                     app::CompanyKind::Own, app::DeliveredFolder());
        QVERIFY(!underFile.ok);
        QVERIFY2(underFile.reason.contains(QStringLiteral("No se pudo crear la carpeta")), qPrintable(underFile.reason));

        // Without the delivered demo CSD no half demo company is made.
        const QString demo = dir.filePath(QStringLiteral("demo"));
        const app::LayoutResult noCsd = app::LayOutCompanyFolder(demo, app::CompanyKind::Demo, dir.filePath("nada"));
        QVERIFY(!noCsd.ok);
        QVERIFY2(noCsd.reason.contains(QStringLiteral("CSD de demostración")), qPrintable(noCsd.reason));
        QVERIFY(!QFile::exists(QDir(demo).filePath(QStringLiteral("FastZelqor.db"))));
    }

    void startOpensTheRightFolder_data()
    {
        QTest::addColumn<QStringList>("recent");  // names under the root; "-" marks one without a database
        QTest::addColumn<QStringList>("withDatabase");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing yet") << QStringList{} << QStringList{} << "Empresa";
        QTest::newRow("the most recent that still has a database")
            << QStringList{"Borrada", "Operadora", "Nominas"} << QStringList{"Nominas", "Operadora"} << "Operadora";
        QTest::newRow("no recent: the first by name with a database")
            << QStringList{} << QStringList{"Zeta", "Beta"} << "Beta";
        QTest::newRow("recent ones gone: the first with a database")
            << QStringList{"Borrada"} << QStringList{"Alfa"} << "Alfa";
    }

    void startOpensTheRightFolder()
    {
        QFETCH(QStringList, recent);
        QFETCH(QStringList, withDatabase);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Vacia")));  // no database: not a company yet
        for (const QString& name : withDatabase)
            QVERIFY(writeFile(root.filePath(name + QStringLiteral("/FastZelqor.db")), "SQLite"));
        QStringList paths;
        for (const QString& name : recent)
            paths << root.filePath(name);
        QCOMPARE(app::DefaultCompanyFolder(paths, root.path()), root.filePath(expected));
    }

    void commandLineNamesTheFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");  // relative to the working folder; "!" an error
        QTest::newRow("--empresa DIR") << QStringList{"zelqor", "--empresa", "Norte"} << "Norte";
        QTest::newRow("--empresa=DIR") << QStringList{"zelqor", "--empresa=Sur/./Uno"} << "Sur/Uno";
        QTest::newRow("absolute") << QStringList{"zelqor", "--empresa", "/srv/Nomina"} << "/srv/Nomina";
        QTest::newRow("folder missing") << QStringList{"zelqor", "--empresa"} << "!";
    }

    void commandLineNamesTheFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QString error;
        const QString folder = app::CompanyFolderFromArguments(arguments, &error);
        if (expected == QLatin1String("!")) {
            QVERIFY(folder.isEmpty());
            QVERIFY2(error.contains(QStringLiteral("--empresa")), qPrintable(error));
        } else {
            QCOMPARE(folder, QDir::cleanPath(QDir::current().absoluteFilePath(expected)));
        }
        // Without the option: the default folder, under the user's home.
        QVERIFY(app::CompanyFolderFromArguments({QStringLiteral("zelqor")}, &error)
                    .startsWith(QDir(m_home.path()).filePath(QStringLiteral("Zelqor/"))));
    }

    void recentListIsNewestFirstWithoutRepeats()
    {
        QStringList recent;
        for (int i = 0; i < app::kMaxRecent + 2; ++i)
            recent = app::WithRecent(recent, QStringLiteral("/e/%1").arg(i));
        QCOMPARE(recent.size(), app::kMaxRecent);
        QCOMPARE(recent.first(), QStringLiteral("/e/%1").arg(app::kMaxRecent + 1));
        recent = app::WithRecent(recent, QStringLiteral("/e/4/"));
        QCOMPARE(recent.first(), QStringLiteral("/e/4"));
        QCOMPARE(recent.count(QStringLiteral("/e/4")), 1);
        QCOMPARE(recent.size(), app::kMaxRecent);
    }

    void companyTemplateAndManualWinOverTheDelivered()
    {
        QTemporaryDir delivered;
        QTemporaryDir company;
        QVERIFY(writeFile(delivered.filePath(QStringLiteral("Reportes/Prueba.html")), "<p>entregada</p>"));
        QVERIFY(writeFile(delivered.filePath(QStringLiteral("MANUAL ZELQOR.PDF")), "%PDF"));
        const QString previous = ui::TemplateFallbackFolder();
        ui::SetTemplateFallbackFolder(delivered.path());
        ui::MessageRecorder recorder;
        const auto templateRead = [&] {
            QString file;
            inFolder(company.path(), [&] {
                ui::Report report(QStringLiteral(".\\Reportes\\Prueba"));
                if (report.prepare())
                    file = report.templateFile();
            });
            return file;
        };
        QCOMPARE(templateRead(), delivered.filePath(QStringLiteral("Reportes/Prueba.html")));
        QVERIFY(writeFile(company.filePath(QStringLiteral("Reportes/Prueba.html")), "<p>propia</p>"));
        QCOMPARE(templateRead(), company.filePath(QStringLiteral("Reportes/Prueba.html")));
        ui::SetTemplateFallbackFolder(previous);
        QVERIFY2(problems(recorder).isEmpty(), qPrintable(problems(recorder).join('\n')));

        QCOMPARE(app::ManualPath(company.path(), delivered.path()), delivered.filePath(QStringLiteral("MANUAL ZELQOR.PDF")));
        QVERIFY(writeFile(company.filePath(QStringLiteral("MANUAL ZELQOR.PDF")), "%PDF"));
        QCOMPARE(app::ManualPath(company.path(), delivered.path()), company.filePath(QStringLiteral("MANUAL ZELQOR.PDF")));
    }

    void twoCompaniesKeepTheirOwnEmployeesFoliosAndReceipts()
    {
        QTemporaryDir root;
        const QString a = root.filePath(QStringLiteral("Operadora"));
        const QString b = root.filePath(QStringLiteral("Nominas"));
        ui::MessageRecorder recorder;
        const QString employees = QStringLiteral("SELECT COUNT(*) FROM Empleados");
        const QString receipts = QStringLiteral("SELECT COUNT(*), MAX(folio) FROM Recibos_emitidos");

        QVERIFY(app::OpenCompany(a, app::CompanyKind::Demo));
        QCOMPARE(QDir::currentPath(), a);
        const int delivered = scalar(a, employees).toInt();
        QVERIFY(db::DataSource().Execute(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre) VALUES (900, 'SOLO EN A')")));
        app::StoreFirstEmployeeLines();
        app::StampFirstEmployee(QDate::currentDate());
        QVERIFY2(problems(recorder).isEmpty(), qPrintable(problems(recorder).join('\n')));
        const QStringList receiptsOfA = files(a + QStringLiteral("/Recibos/Pruebas"), QStringLiteral("*.XML"));
        QCOMPARE(receiptsOfA.size(), 1);
        QCOMPARE(scalar(a, receipts).toInt(), 1);

        QVERIFY(app::OpenCompany(b, app::CompanyKind::Demo));
        QCOMPARE(QDir::currentPath(), b);
        QCOMPARE(scalar(b, employees).toInt(), delivered);
        QCOMPARE(scalar(b, receipts).toInt(), 0);
        QVERIFY(files(b + QStringLiteral("/Recibos/Pruebas"), QStringLiteral("*.XML")).isEmpty());
        app::StoreFirstEmployeeLines();
        app::StampFirstEmployee(QDate::currentDate());
        QVERIFY2(problems(recorder).isEmpty(), qPrintable(problems(recorder).join('\n')));

        // Each company numbered its own receipt from its own first folio, in its own folder.
        db::DataSource inA(a + QStringLiteral("/FastZelqor.db"));
        db::DataSource inB(b + QStringLiteral("/FastZelqor.db"));
        const QString folio = QStringLiteral("SELECT serie, folio FROM Recibos_emitidos");
        QCOMPARE(inA.QueryArray(folio), inB.QueryArray(folio));
        QCOMPARE(scalar(a, employees).toInt(), delivered + 1);
        QCOMPARE(scalar(b, employees).toInt(), delivered);
        QCOMPARE(files(a + QStringLiteral("/Recibos/Pruebas"), QStringLiteral("*.XML")), receiptsOfA);
        const QStringList receiptsOfB = files(b + QStringLiteral("/Recibos/Pruebas"), QStringLiteral("*.XML"));
        QCOMPARE(receiptsOfB.size(), 1);
        QCOMPARE(files(b + QStringLiteral("/Recibos/Pruebas"), QStringLiteral("*.PDF")).size(), 1);
        // Same name, another receipt: each carries its own stamp.
        QFile xmlA(a + QStringLiteral("/Recibos/Pruebas/") + receiptsOfA.first());
        QFile xmlB(b + QStringLiteral("/Recibos/Pruebas/") + receiptsOfB.first());
        QVERIFY(xmlA.open(QIODevice::ReadOnly) && xmlB.open(QIODevice::ReadOnly));
        QVERIFY(xmlA.readAll() != xmlB.readAll());

        QCOMPARE(app::RecentCompanies().mid(0, 2), (QStringList{b, a}));
        QVERIFY(app::CompanyCaption(a).contains(QStringLiteral("ESCUELA KEMPER URGATE")));
        QVERIFY(app::CompanyCaption(a).contains(QStringLiteral("Operadora")));
    }

    // A company whose database file was emptied is not taken for a new company: the operator is
    // told it was empty, and where his backup is.
    void emptiedDatabaseIsToldNotLaidOutAsNew()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Operadora"));
        ui::MessageRecorder recorder;
        QVERIFY(app::OpenCompany(folder, app::CompanyKind::Own));
        QVERIFY(db::DataSource().Execute(QStringLiteral("UPDATE Empresa SET Nombre = 'OPERADORA DEL NORTE'")));
        QVERIFY(app::OpenCompany(folder));  // a day's backup
        {
            QFile database(QDir(folder).filePath(QStringLiteral("FastZelqor.db")));
            QVERIFY(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        recorder.clear();
        QVERIFY(app::OpenCompany(folder));
        QCOMPARE(recorder.shown().size(), size_t(1));
        const QString told = recorder.shown()[0].text;
        QVERIFY2(told.contains(QStringLiteral("vacía")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Respaldos")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("Se preparó la carpeta")), qPrintable(told));
    }

    // From the periods window: "Timbrar periodo" stamps the calculated period's receipts through
    // the receipt form on its dates and periodicity (the sandbox of the demo company), and the
    // period becomes "timbrado"; "Imprimir" opens the printing form on the same.
    void periodWindowStampsAndPrintsThroughTheirForms()
    {
        QTemporaryDir root;
        ui::MessageRecorder recorder;
        QVERIFY(app::OpenCompany(root.filePath(QStringLiteral("Demo")), app::CompanyKind::Demo));
        ui::SetReportPreviewHook([](const ui::Report&) {});
        FrmPeriodos form;
        form.show();
        form.findChild<ui::ComboBox*>(QStringLiteral("oCmbPeriodicidad"))->setPosition(3);
        form.findChild<QSpinBox*>(QStringLiteral("oSpnAnio"))->setValue(2026);
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("oBtnGenerar")), Qt::LeftButton);
        auto* periods = form.findChild<ui::ArrayBrowse*>(QStringLiteral("oArrPeriodos"));
        QVERIFY(periods->selectRow(10));  // 1 to 15 June
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("oBtnCalcular")), Qt::LeftButton);

        QString dates;
        QString periodicity;
        QStringList stamped;
        whenModal([&](QWidget* receipts) {
            const auto date = [receipts](const char* name) {
                return receipts->findChild<ui::DatePicker*>(QLatin1String(name))->value().toString(Qt::ISODate);
            };
            dates = date("oFchIniPer") + u' ' + date("oFchFinPer") + u' ' + date("oFchPago");
            periodicity = receipts->findChild<ui::ComboBox*>(QStringLiteral("oCmbboPeriodicidad"))->text();
            if (auto* result = receipts->findChild<QDialog*>(QStringLiteral("FrmResultadoLote"))) {
                auto* grid = result->findChild<ui::ArrayBrowse*>(QStringLiteral("oArrBrowResultado"));
                for (int r = 0; grid && r < grid->rowCount(); ++r)
                    stamped << grid->cell(r, 0).toString() + u'=' + grid->cell(r, 2).toString();
                result->close();
            }
            receipts->close();
        }, QStringLiteral("FrmNomina"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("oBtnTimbrar")), Qt::LeftButton);
        ui::SetReportPreviewHook({});
        QCOMPARE(dates, QStringLiteral("2026-06-01 2026-06-15 2026-06-15"));
        QVERIFY2(periodicity.startsWith(QStringLiteral("04")), qPrintable(periodicity));
        QCOMPARE(stamped, QStringList{QStringLiteral("1=timbrado")});
        QCOMPARE(periods->cellText(10, 6), QStringLiteral("timbrado"));

        QString printing;
        whenModal([&](QWidget* print) {
            printing = print->findChild<ui::ComboBox*>(QStringLiteral("oCmbboxPeriodo"))->text() + u' '
                       + print->findChild<ui::DatePicker*>(QStringLiteral("oDatefchini"))->value().toString(Qt::ISODate);
            print->close();
        }, QStringLiteral("FrmFchImpresion"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("oBtnImprimir")), Qt::LeftButton);
        QCOMPARE(printing, QStringLiteral("04  -  Quincenal 2026-06-01"));
        QVERIFY2(problems(recorder).isEmpty(), qPrintable(problems(recorder).join('\n')));
    }

    void mainWindowMenuOpensACompanyOrStaysWhereItWas()
    {
        QTemporaryDir root;
        const QString first = root.filePath(QStringLiteral("Primera"));
        ui::MessageRecorder recorder;
        QVERIFY(app::OpenCompany(first));
        recorder.clear();
        TForm1 window;
        const QString caption = window.windowTitle();
        QVERIFY2(caption.contains(QStringLiteral("Primera")), qPrintable(caption));
        auto* menu = window.findChild<QMenuBar*>(QStringLiteral("oMenu1"));
        QVERIFY(menu);
        auto* open = window.findChild<QAction*>(QStringLiteral("oMenuAbrirEmpresa"));
        QVERIFY(open);
        QCOMPARE(open->text(), QStringLiteral("Abrir empresa…"));

        QString answer = root.filePath(QStringLiteral("Segunda"));
        ui::SetFolderHook([&](const QString&) { return answer; });
        // A new company opens its fiscal data to be filled; the name given there is the window's.
        QString fiscalForm;
        int page = -1;
        whenModal([&](QWidget* form) {
            fiscalForm = form->objectName();
            if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("oFolder")))
                page = pages->currentIndex();
            QVERIFY(db::DataSource().Execute(QStringLiteral("UPDATE Empresa SET Nombre = 'NOMINAS DEL SUR'")));
            form->close();
        });
        open->trigger();
        QCOMPARE(fiscalForm, QStringLiteral("FrmDatosFiscales"));
        QCOMPARE(page, 0);  // its own data first, not the logo
        QCOMPARE(QDir::currentPath(), answer);
        QVERIFY2(window.windowTitle().contains(QStringLiteral("Segunda")), qPrintable(window.windowTitle()));
        QVERIFY2(window.windowTitle().contains(QStringLiteral("NOMINAS DEL SUR")), qPrintable(window.windowTitle()));
        // The operator is told where the new folder is.
        QCOMPARE(recorder.shown().size(), size_t(1));
        QVERIFY(recorder.shown()[0].text.contains(QDir::toNativeSeparators(answer)));

        // The recent menu offers the one before.
        auto* recent = window.findChild<QMenu*>(QStringLiteral("oMenuRecientes"));
        QVERIFY(recent);
        QMetaObject::invokeMethod(recent, "aboutToShow");
        QStringList listed;
        for (QAction* action : recent->actions())
            listed << action->text();
        QCOMPARE(listed.mid(0, 2), (QStringList{QDir::toNativeSeparators(answer), QDir::toNativeSeparators(first)}));
        recent->actions().at(1)->trigger();
        QCOMPARE(QDir::currentPath(), first);

        // A folder that cannot be made leaves the program in the company it was.
        recorder.clear();
        QVERIFY(writeFile(root.filePath(QStringLiteral("archivo")), "x"));
        answer = root.filePath(QStringLiteral("archivo/Tercera"));
        open->trigger();
        QCOMPARE(QDir::currentPath(), first);
        QCOMPARE(window.windowTitle(), caption);
        QCOMPARE(recorder.shown().size(), size_t(1));
        QCOMPARE(recorder.shown()[0].kind, ui::MessageKind::Stop);
        ui::SetFolderHook({});

        // The demo company has a folder of its own under the user's companies, with the demo CSD.
        recorder.clear();
        window.findChild<QAction*>(QStringLiteral("oMenuEmpresaDemo"))->trigger();
        const QString demo = QDir(m_home.path()).filePath(QStringLiteral("Zelqor/Demostración"));
        QCOMPARE(QDir::currentPath(), demo);
        QCOMPARE(files(demo + QStringLiteral("/csd"), QStringLiteral("*")), (QStringList{"demo.cer", "demo.key"}));
        QVERIFY2(window.windowTitle().contains(QStringLiteral("Demostración")), qPrintable(window.windowTitle()));
        QVERIFY2(problems(recorder).isEmpty(), qPrintable(problems(recorder).join('\n')));
    }
};

QTEST_MAIN(CompaniesTest)
#include "test_companies.moc"
