#pragma once
// What the receipt form's tests share: the demo CSD and receipt template laid out in the test's
// run folder, employees with their lines stored, and "Timbrar todos" pressed for a fortnight.
#include "../masterdata/FormFixture.h"

#include "cfdi/FrmProceso.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/Report.h"

#include <QFile>
#include <QMap>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace receipt_test {

inline void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

inline void choose(ui::ComboBox* box, const QString& start)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(start)) {
            box->setPosition(i + 1);
            return;
        }
    QFAIL(qPrintable(start));
}

// The fortnight that ends today, set on the receipt form as a mouse would set it.
inline void setFortnight(QWidget* form)
{
    const QDate end = QDate::currentDate();
    child<ui::DatePicker>(form, "oFchIniPer")->setValue(end.addDays(-14));
    child<ui::DatePicker>(form, "oFchFinPer")->setValue(end);
}

inline void storeLines(FormFixture& f, qint64 code)
{
    QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe, "
                   "importe) values (?, '001', 'Sueldos, Salarios Rayas y Jornales', ?, 15, 4500, 0, 4500), "
                   "(?, '029', 'Vales de despensa', ?, 15, 100, 50, 150), "
                   "(?, '001', 'Seguridad social', ?, 15, 0, 0, 117.07), (?, '002', 'ISR', ?, 15, 0, 0, 420.25)",
                   {code, QStringLiteral("Percepción"), code, QStringLiteral("Percepción"), code,
                    QStringLiteral("Deducción"), code, QStringLiteral("Deducción")}));
}

inline QString readLine(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).trimmed() : QString();
}

// The run folder's receipt template and the demo CSD, as the program finds them.
inline bool layOutReceiptFiles(FormFixture& f, QString* demoPassword)
{
    const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
    *demoPassword = readLine(csd + QStringLiteral("/demo.password.txt"));
    if (demoPassword->isEmpty())
        return false;
    QDir run(f.dir.path());
    run.mkdir(QStringLiteral("csd"));
    run.mkdir(QStringLiteral("Reportes"));
    for (const char* file : {"demo.cer", "demo.key"})
        QFile::copy(csd + u'/' + QLatin1String(file), run.filePath(QStringLiteral("csd/") + QLatin1String(file)));
    const QDir templates(QStringLiteral(ZELQOR_REPORTS_DIR));
    for (const QString& name : templates.entryList(QDir::Files))
        QFile::copy(templates.filePath(name), run.filePath(QStringLiteral("Reportes/") + name));
    return f.exec("Update Empresa set Clave = ?", {db::secret::Protect(*demoPassword)});
}

inline qint64 folio(FormFixture& f) { return f.query("Select Folioint from Empresa")[0][0].toLongLong(); }

// The sandbox's receipts take folios of their own serie, never the company's.
inline qint64 nextTestFolio(FormFixture& f)
{
    return f.query("Select coalesce(max(folio), 0) + 1 from Recibos_emitidos where serie = 'PRUEBA'")[0][0].toLongLong();
}

// Employees 101.. as copies of the fortnightly employee 1, each with his lines stored.
inline void addFortnightlyEmployees(FormFixture& f, int count)
{
    QStringList others;
    for (const QVariantList& column : f.query("Pragma table_info(Empleados)"))
        if (column[1].toString().compare(QStringLiteral("Codigo"), Qt::CaseInsensitive) != 0
            && column[1].toString().compare(QStringLiteral("Nombre"), Qt::CaseInsensitive) != 0)
            others << column[1].toString();
    const QString copy = QStringLiteral("Insert into Empleados (Codigo, Nombre, %1) select ?, ?, %1 from Empleados "
                                        "where Codigo = 1")
                             .arg(others.join(QStringLiteral(", ")));
    for (int i = 0; i < count; ++i) {
        const qint64 code = 101 + i;
        QVERIFY(f.exec(copy, {code, QStringLiteral("EMPLEADO %1").arg(code)}));
        storeLines(f, code);
    }
}

// Presses "Timbrar todos" for the fortnightly employees of the period; `cancelAfter` settled
// receipts, "Cancelar" is pressed.
inline QWidget* stampPeriod(FormFixture& f, FrmNomina& form, int cancelAfter = -1)
{
    Q_UNUSED(f);
    setFortnight(&form);
    choose(child<ui::ComboBox>(&form, "oCmbboPeriodicidad"), "04");
    QTimer watch;
    if (cancelAfter >= 0) {
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("oProgresoLote"));
            if (progress && progress->value() >= cancelAfter && !progress->wasCanceled())
                if (auto* cancel = progress->findChild<QPushButton*>())
                    QTest::mouseClick(cancel, Qt::LeftButton);
        });
        watch.start(1);
    }
    ui::SetReportPreviewHook([](const ui::Report&) {});
    click(&form, "oBtnTimbrarTodos");
    ui::SetReportPreviewHook({});
    return form.findChild<QDialog*>(QStringLiteral("FrmResultadoLote"));
}

// Every receipt of the record: its state, employee and folio. A stamped one without its files
// fails the calling test.
struct RecordedRun {
    QMap<qint64, int> stampedPerEmployee;
    QSet<qint64> folios;
    int rows = 0;
};
inline RecordedRun recorded(FormFixture& f)
{
    RecordedRun run;
    for (const QVariantList& row : f.query("Select estado, codigo, folio, archivo_xml, archivo_pdf, uuid from "
                                           "Recibos_emitidos")) {
        ++run.rows;
        run.folios.insert(row[2].toLongLong());
        if (row[0].toString() != QStringLiteral("timbrado"))
            continue;
        run.stampedPerEmployee[row[1].toLongLong()] += 1;
        // A stamped receipt without its XML, PDF or UUID fails the test that counted it.
        if (!QFile::exists(row[3].toString()) || !QFile::exists(row[4].toString()) || row[5].toString().isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("stamped without its files: folio %1 (XML \"%2\", PDF \"%3\", UUID "
                                                   "\"%4\")")
                                        .arg(row[2].toLongLong())
                                        .arg(row[3].toString(), row[4].toString(), row[5].toString())),
                         __FILE__, __LINE__);
    }
    return run;
}

}  // namespace receipt_test
