// A whole period through "Timbrar todos" as the operator runs it: the receipt form stamps every
// fortnightly employee through the offline sandbox (CFDI 4.0, demo CSD), prints each PDF and the
// joined one. The time per receipt is set beside one bare receipt of the library (through
// cfdi::IssueReceipt, no database, no printing) plus one bare PDF page painted by hand, measured
// in the same run, so the figure reads the same on a slow and a fast computer.
//
//   bench_period [employees=1000]
#include "cfdi/FrmProceso.h"
#include "cfdi/Recibo.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Paso.h"
#include "db/Secret.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kAimRatio = 1.5;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident and peak memory of this process, in MB.
double memoryMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QString firstLine(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).trimmed() : QString();
}

bool layOut(const QDir& run, QString* password)
{
    const QDir csd(QStringLiteral(ZELQOR_DEMO_CSD_DIR));
    *password = firstLine(csd.filePath(QStringLiteral("demo.password.txt")));
    QString error;
    if (password->isEmpty() || !db::BuildDatabase(run.filePath(QStringLiteral("FastZelqor.db")), *password, &error) ||
        !db::Paso::create(run.path(), &error)) {
        std::fprintf(stderr, "bench_period: cannot lay out the run folder: %s\n", qPrintable(error));
        return false;
    }
    run.mkpath(QStringLiteral("csd"));
    run.mkpath(QStringLiteral("Reportes"));
    for (const char* file : {"demo.cer", "demo.key"})
        QFile::copy(csd.filePath(QLatin1String(file)), run.filePath(QStringLiteral("csd/") + QLatin1String(file)));
    const QDir templates(QStringLiteral(ZELQOR_REPORTS_DIR));
    for (const QString& name : templates.entryList(QDir::Files))
        QFile::copy(templates.filePath(name), run.filePath(QStringLiteral("Reportes/") + name));
    return true;
}

// Employees 1001.. as copies of the fortnightly demo employee, each with a fortnight's lines.
bool addEmployees(int count)
{
    db::DataSource source;
    QStringList others;
    for (const QVariantList& column : source.QueryArray(QStringLiteral("Pragma table_info(Empleados)")))
        if (column.value(1).toString().compare(QStringLiteral("Codigo"), Qt::CaseInsensitive) != 0
            && column.value(1).toString().compare(QStringLiteral("Nombre"), Qt::CaseInsensitive) != 0)
            others << column.value(1).toString();
    const QString copy = QStringLiteral("Insert into Empleados (Codigo, Nombre, %1) select ?, ?, %1 from Empleados "
                                        "where Codigo = 1")
                             .arg(others.join(QStringLiteral(", ")));
    db::Transaction transaction(source);
    for (int i = 0; i < count; ++i) {
        const qint64 code = 1001 + i;
        if (!source.Execute(copy, {code, QStringLiteral("EMPLEADO DE PRUEBA %1").arg(code)}))
            return false;
        if (!source.Execute(QStringLiteral("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, "
                                           "impte_grab, impte_exe, importe) values "
                                           "(?, '001', 'Sueldos, Salarios Rayas y Jornales', ?, 15, 4500, 0, 4500), "
                                           "(?, '029', 'Vales de despensa', ?, 15, 100, 50, 150), "
                                           "(?, '001', 'Seguridad social', ?, 15, 0, 0, 117.07), "
                                           "(?, '002', 'ISR', ?, 15, 0, 0, 420.25)"),
                            {code, QStringLiteral("Percepción"), code, QStringLiteral("Percepción"), code,
                             QStringLiteral("Deducción"), code, QStringLiteral("Deducción")}))
            return false;
    }
    // The demo employee 1 himself is left out of the period: his copies are the payroll.
    return source.Execute(QStringLiteral("Update Empleados set periodotxt = '99  -  Otra Periodicidad' "
                                         "where Codigo < 1000")) &&
           transaction.commit();
}

// One receipt as the library alone makes it: build, seal, sandbox stamp, XML and QR.
double bareReceiptMs(int rounds, const QString& folder)
{
    cfdi::ReceiptRequest r;
    cfdi::ReadReceiptCompany(&r.company);
    r.employee = cfdi::ReadReceiptEmployees().value(0);
    r.employee.periodoTxt = QStringLiteral("04  -  Quincenal");
    r.lines = {{1, QStringLiteral("001"), QStringLiteral("Sueldos"), 4500, 0, QStringLiteral("001"),
                cfdi::kPerceptionKind, 4500},
               {1, QStringLiteral("002"), QStringLiteral("ISR"), 420.25, 0, QStringLiteral("002"),
                cfdi::kDeductionKind, 420.25}};
    r.end = QDate::currentDate();
    r.start = r.end.addDays(-14);
    r.payment = r.end;
    r.daysPaid = QStringLiteral("15");
    r.account.service = QStringLiteral("sandbox");
    r.folder = folder;
    static qint64 folio = 900000;  // every bare receipt a name of its own: nothing is written over
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        r.company.folio = ++folio;
        r.issuedAt = QDateTime::currentDateTime();
        const auto start = Clock::now();
        const cfdi::ReceiptOutcome outcome = cfdi::IssueReceipt(r);
        total += millisecondsSince(start);
        if (!outcome.ok) {
            std::fprintf(stderr, "bench_period: the bare receipt failed: %s\n", qPrintable(outcome.error));
            return 0;
        }
    }
    return total / rounds;
}

// One receipt-like page painted by hand: texts and a QR-sized picture, into a PDF file.
double barePageMs(int rounds, const QString& folder)
{
    QImage qr(132, 132, QImage::Format_Mono);
    qr.fill(0);
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        QPdfWriter writer(QDir(folder).filePath(QStringLiteral("bare-%1.pdf").arg(i)));
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        for (int line = 0; line < 60; ++line)
            painter.drawText(40, 40 + line * 15, QStringLiteral("Renglón %1 del recibo de nómina: concepto, gravado, "
                                                                "exento, importe 4500.00")
                                                     .arg(line));
        painter.drawImage(QRect(40, 960, 132, 132), qr);
        painter.end();
        total += millisecondsSince(start);
    }
    return total / rounds;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int employees = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
    QTemporaryDir work;
    QTemporaryDir keys;
    db::secret::SetKeyFolder(keys.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, keys.path());
    const QDir run(work.path());
    QString password;
    if (!layOut(run, &password))
        return 1;
    QDir::setCurrent(run.path());
    AppData::instance().createKeys();
    ui::MessageRecorder messages;  // the questions are answered No, the messages kept
    if (!addEmployees(employees)) {
        std::fprintf(stderr, "bench_period: cannot store the employees\n");
        return 1;
    }

    run.mkpath(QStringLiteral("bare"));
    bareReceiptMs(3, run.filePath(QStringLiteral("bare")));  // warm-up
    barePageMs(3, run.filePath(QStringLiteral("bare")));
    const double receipt = bareReceiptMs(30, run.filePath(QStringLiteral("bare")));
    const double page = barePageMs(30, run.filePath(QStringLiteral("bare")));

    FrmNomina form;
    form.resize(1280, 820);
    form.show();
    const QDate end = QDate::currentDate();
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchIniPer"))->setValue(end.addDays(-14));
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchFinPer"))->setValue(end);
    auto* periodicity = form.findChild<ui::ComboBox*>(QStringLiteral("oCmbboPeriodicidad"));
    for (int i = 0; i < periodicity->count(); ++i)
        if (periodicity->itemText(i).startsWith(QStringLiteral("04")))
            periodicity->setPosition(i + 1);
    ui::SetReportPreviewHook([](const ui::Report&) {});
    const double residentBefore = memoryMb("VmRSS:");
    const auto start = Clock::now();
    form.TimbraTodos();
    const double elapsed = millisecondsSince(start);
    const double residentAfter = memoryMb("VmRSS:");

    db::DataSource source;
    const int stamped =
        source.QueryArray(QStringLiteral("Select count(*) from Recibos_emitidos where estado = 'timbrado'")).value(0).value(0).toInt();
    const QStringList books =
        QDir(QStringLiteral("Recibos/Pruebas")).entryList({QStringLiteral("Lote-*.PDF")}, QDir::Files);
    if (stamped != employees || books.size() != 1) {
        std::fprintf(stderr, "bench_period: %d of %d receipts stamped, %lld joined files\n", stamped, employees,
                     static_cast<long long>(books.size()));
        for (const ui::ShownMessage& m : messages.shown())
            std::fprintf(stderr, "  %s\n", qPrintable(m.text));
        return 1;
    }
    const double perReceipt = elapsed / employees;
    const double ratio = perReceipt / (receipt + page);
    std::printf("period of %d receipts: %.1f s, %.2f ms a receipt (XML, PDF, record, joined file)\n", employees,
                elapsed / 1000, perReceipt);
    std::printf("bare receipt %.2f ms + bare page %.2f ms = %.2f ms\n", receipt, page, receipt + page);
    std::printf("ratio %.2f (aim <= %.1f)\n", ratio, kAimRatio);
    std::printf("memory: %.0f MB before the run, %.0f MB after, peak %.0f MB\n", residentBefore, residentAfter,
                memoryMb("VmHWM:"));
    return 0;
}
