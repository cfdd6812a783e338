// A whole period calculated at once through the code the periods window runs, against the pure
// payroll functions alone for the same employees and lines.
//   bench_period_calc                  1,000 and 10,000 employees, each in a child process so
//                                      that each peak of memory is its own
//   bench_period_calc --one [employees=1000]
// Each employee has 10 lines: his computed ones (salary, three bonuses, IMSS, ISR) and four
// added by hand, which a recalculation keeps. Prints milliseconds per employee of both, their
// ratio (the aim is 2x at most), the peak of resident memory (the aim is 150 MB at 10,000) and
// the machine's load.
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/MasterData.h"
#include "db/Payroll.h"
#include "db/Periods.h"
#include "payroll/Calculo.h"
#include "payroll/PayrollData.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/PeriodRun.h"
#include "payroll/Periods.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

// The four lines added by hand to an employee's period.
QList<payroll::PayrollLine> handLines(qint64 codigo, int days)
{
    QList<payroll::PayrollLine> lines;
    const char* const concepts[] = {"028", "038", "019", "005"};
    for (int i = 0; i < 4; ++i) {
        payroll::PayrollLine line = payroll::Perception(codigo, days, QLatin1String(concepts[i]),
                                                        QStringLiteral("Percepción agregada"), 100.0 + i, 100.0 + i, 0);
        line.byHand = true;
        lines << line;
    }
    return lines;
}

int runOne(int employees)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    ui::MessageRecorder quiet;
    QString error;
    if (!db::BuildDatabase(QStringLiteral("FastZelqor.db"), {}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    db::DataSource source;
    {
        db::Transaction t(source);
        for (int i = 0; i < employees; ++i)
            source.Execute(QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, rfc, sbc, sdi, periodo, "
                                          "premio_puntualidad, premio_asistencia, vales) "
                                          "VALUES (?, 'EMPLEADO DE PRUEBA', 'XAXX010101000', ?, ?, 4, 1, 1, 1)"),
                           {100 + i, 350.0 + i % 700, 330.0 + i % 700});
        source.Execute(QStringLiteral("DELETE FROM Empleados WHERE Codigo < 100"));
        if (!t.commit())
            return 1;
    }
    if (!payroll::GeneratePeriods(source, payroll::kSemiMonthly, 2026, Qt::Monday, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const db::StoredPeriod period = db::OrdinaryPeriods(source, payroll::kSemiMonthly, 2026).at(4);
    // A first calculation, then the hand-added lines, as an operator's period would have them.
    if (!payroll::CalculatePeriod(source, period.id).stored)
        return 1;
    {
        db::Transaction t(source);
        for (int i = 0; i < employees; ++i) {
            QList<db::PayrollRow> rows = db::PeriodLinesOf(source, period.id, 100 + i);
            for (const db::PayrollRow& hand : payroll::StoredRows(handLines(100 + i, 15), period.payment))
                rows.insert(1, hand);
            db::StorePeriodLines(source, period.id, 100 + i, rows);
        }
        if (!t.commit())
            return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const payroll::PeriodRunResult run = payroll::CalculatePeriod(source, period.id);
    const double windowMs = clock.nsecsElapsed() / 1e6;
    if (!run.stored) {
        std::fprintf(stderr, "%s\n", qPrintable(run.reason));
        return 1;
    }
    const int stored = source.QueryArray(QStringLiteral("SELECT COUNT(*) FROM Nom_periodo WHERE periodo = ?"),
                                         {period.id}).value(0).value(0).toInt();

    // The same employees through the payroll functions alone, their inputs already in memory.
    const payroll::TaxFigures tax = payroll::TaxFiguresOn(source, period.payment);
    const QList<db::EmployeeForPay> staff = db::EmployeesPaidBy(source, payroll::kSemiMonthly);
    clock.restart();
    qint64 lines = 0;
    for (const db::EmployeeForPay& e : staff) {
        payroll::Bonuses bonuses;
        const payroll::EmployeePay pay = payroll::PayOf(e, &bonuses);
        const double minimumWage = payroll::MinimumWageOf(tax.figures, pay.borderZone);
        QList<payroll::PayrollLine> computed = payroll::AutomaticLines(pay, bonuses, minimumWage, tax.figures.uma);
        computed << handLines(e.codigo, 15);
        computed = payroll::WithIsr(pay, computed, tax.tariff.brackets, tax.figures);
        lines += payroll::StoredRows(computed, period.payment).size();
    }
    const double pureMs = clock.nsecsElapsed() / 1e6;

    std::printf("%6d employees  %6d lines stored (%lld computed alone)  window %8.1f ms = %.4f ms/employee  "
                "functions alone %7.1f ms = %.4f ms/employee  ratio %.2f  peak %.0f MB\n",
                employees, stored, static_cast<long long>(lines), windowMs, windowMs / employees, pureMs,
                pureMs / employees, windowMs / pureMs, peakMb());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--one"))
        return runOne(args.value(2, QStringLiteral("1000")).toInt());
    std::printf("load %s\n", qPrintable(load()));
    int failed = 0;
    for (int employees : {1000, 10000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(employees)});
        child.waitForFinished(-1);
        failed += child.exitCode() != 0;
    }
    std::printf("load at the end %s\n", qPrintable(load()));
    return failed;
}
