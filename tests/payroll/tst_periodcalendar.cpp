// The year's periods kept in the database: a year laid out once, carried on from the year
// before, an extraordinary period added, a payment date moved; every refusal stores nothing.
#include "../db/Fixture.h"

#include "db/Periods.h"
#include "payroll/PeriodCalendar.h"
#include "payroll/Periods.h"

#include <QTest>

namespace {
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Runs COUNT(*) on the named table and returns the first column of the first row as an int. The
// table name is spliced into the SQL text.
int count(db::DataSource& source, const char* table)
{
    return source.QueryArray(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).value(0).value(0).toInt();
}
}  // namespace

class PeriodCalendarTest : public QObject {
    Q_OBJECT
private slots:
    // Semi-monthly 2026 yields 24 periods. The fourth runs from Feb 16 to 28 and is paid on its
    // last day. Every period starts open and ordinary.
    void yearIsLaidOutOnceWithItsHistory()
    {
        DbFixture f;
        db::DataSource source(f.path);
        QString reason;
        QVERIFY2(payroll::GeneratePeriods(source, payroll::kSemiMonthly, 2026, Qt::Monday, &reason), qPrintable(reason));
        const QList<db::StoredPeriod> stored = db::OrdinaryPeriods(source, payroll::kSemiMonthly, 2026);
        QCOMPARE(stored.size(), 24);
        QCOMPARE(stored[3].start, d(2026, 2, 16));
        QCOMPARE(stored[3].end, d(2026, 2, 28));
        QCOMPARE(stored[3].payment, d(2026, 2, 28));
        for (const db::StoredPeriod& p : stored) {
            QCOMPARE(p.state, db::PeriodState::Open);
            QVERIFY(!p.extraordinary);
        }
        // Each period's first state is on record.
        QCOMPARE(count(source, "Periodos_cambios"), 24);

        // A second time is refused, and nothing is added.
        QVERIFY(!payroll::GeneratePeriods(source, payroll::kSemiMonthly, 2026, Qt::Monday, &reason));
        QVERIFY2(reason.contains(QStringLiteral("ya están generados")), qPrintable(reason));
        QCOMPARE(count(source, "Periodos"), 24);
        // Another periodicity of the same year is its own.
        QVERIFY2(payroll::GeneratePeriods(source, payroll::kMonthly, 2026, Qt::Monday, &reason), qPrintable(reason));
        QCOMPARE(count(source, "Periodos"), 36);
        QVERIFY(f.alerts.isEmpty());
    }

    // Weeks start on the company's day the first time; the next year goes on from where the
    // last one ended, whatever day is asked for then.
    void weeksCarryOnAndTheCompanyKeepsItsDay()
    {
        DbFixture f;
        db::DataSource source(f.path);
        // The company's week starts on day 1 until a weekly year is first laid out. Asking for
        // Friday stores Friday as the company's day.
        QCOMPARE(db::CompanyWeekStart(source), 1);
        QString reason;
        QVERIFY2(payroll::GeneratePeriods(source, payroll::kWeekly, 2026, Qt::Friday, &reason), qPrintable(reason));
        QCOMPARE(db::CompanyWeekStart(source), int(Qt::Friday));
        const QList<db::StoredPeriod> first = db::OrdinaryPeriods(source, payroll::kWeekly, 2026);
        QCOMPARE(first.size(), 53);
        // Jan 1 2026 is a Thursday, so week 1 starts on the Friday before it, Dec 26 2025, and the
        // year spans 53 weeks.
        QCOMPARE(first.first().start, d(2025, 12, 26));
        QVERIFY2(payroll::GeneratePeriods(source, payroll::kWeekly, 2027, Qt::Monday, &reason), qPrintable(reason));
        const QList<db::StoredPeriod> next = db::OrdinaryPeriods(source, payroll::kWeekly, 2027);
        // Monday is asked for 2027, yet the year starts the day after 2026's last week ends, which
        // is still a Friday.
        QCOMPARE(next.first().start, first.last().end.addDays(1));
        QCOMPARE(next.first().start.dayOfWeek(), int(Qt::Friday));
    }

    // A year laid out before the one before it, on other days, would overlap it: refused.
    void overlapWithANeighbouringYearIsRefused()
    {
        DbFixture f;
        db::DataSource source(f.path);
        QString reason;
        // Wednesday weeks for 2027 go in first; Friday weeks for 2026 would then reach into 2027's
        // period 1.
        QVERIFY2(payroll::GeneratePeriods(source, payroll::kWeekly, 2027, Qt::Wednesday, &reason), qPrintable(reason));
        const int before = count(source, "Periodos");
        QVERIFY(!payroll::GeneratePeriods(source, payroll::kWeekly, 2026, Qt::Friday, &reason));
        QVERIFY2(reason.contains(QStringLiteral("se encimaría con el periodo 1 de 2027")), qPrintable(reason));
        // The refusal stores none of 2026's periods.
        QCOMPARE(count(source, "Periodos"), before);
    }

    void periodicityWithoutPeriodsIsRefused()
    {
        DbFixture f;
        db::DataSource source(f.path);
        QString reason;
        // Periodicity 7 has no ordinary periods; the reason points to extraordinary ones, and
        // nothing is stored.
        QVERIFY(!payroll::GeneratePeriods(source, 7, 2026, Qt::Monday, &reason));
        QVERIFY2(reason.contains(QStringLiteral("extraordinarios")), qPrintable(reason));
        QCOMPARE(count(source, "Periodos"), 0);
    }

    void extraordinaryPeriods_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QDate>("payment");
        // Each row either stores, or is refused with a reason containing this text.
        QTest::addColumn<QString>("problem");  // empty: stored
        QTest::newRow("aguinaldo") << d(2026, 1, 1) << d(2026, 12, 31) << d(2026, 12, 18) << "";
        QTest::newRow("paid the next January") << d(2026, 1, 1) << d(2026, 12, 31) << d(2027, 1, 8) << "no es del año";
        QTest::newRow("end before start") << d(2026, 12, 20) << d(2026, 12, 1) << d(2026, 12, 20) << "anterior a la inicial";
        QTest::newRow("no payment date") << d(2026, 12, 1) << d(2026, 12, 20) << QDate() << "fecha de pago";
    }

    void extraordinaryPeriods()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QDate, payment);
        QFETCH(QString, problem);
        DbFixture f;
        db::DataSource source(f.path);
        QString reason;
        QVERIFY(payroll::GeneratePeriods(source, payroll::kSemiMonthly, 2026, Qt::Monday, &reason));
        qint64 id = 0;
        // The description is padded with spaces to show that it is stored trimmed. id receives the
        // new period's key.
        const bool added = payroll::AddExtraordinaryPeriod(source, start, end, payment, QStringLiteral(" Aguinaldo 2026 "),
                                                           &id, &reason);
        QCOMPARE(added, problem.isEmpty());
        if (!added) {
            QVERIFY2(reason.contains(problem), qPrintable(reason));
            // A refusal adds nothing to either year.
            QVERIFY(db::ExtraordinaryPeriods(source, 2026).isEmpty());
            QVERIFY(db::ExtraordinaryPeriods(source, 2027).isEmpty());
            return;
        }
        // Over ordinary periods without conflict, numbered apart, under "Otra Periodicidad".
        const std::optional<db::StoredPeriod> stored = db::PeriodById(source, id);
        QVERIFY(stored);
        QVERIFY(stored->extraordinary);
        // The aguinaldo spans the whole year, over the semi-monthly periods, yet it is accepted
        // and numbered 1 among the extraordinary periods.
        QCOMPARE(stored->number, 1);
        QCOMPARE(stored->periodicity, payroll::kOtherPeriodicity);
        QCOMPARE(stored->description, QStringLiteral("Aguinaldo 2026"));
        // A one-day period with no description gets number 2 and the text "Nómina extraordinaria".
        QVERIFY(payroll::AddExtraordinaryPeriod(source, d(2026, 5, 1), d(2026, 5, 1), d(2026, 5, 29), {}, &id, &reason));
        QCOMPARE(db::PeriodById(source, id)->number, 2);
        QCOMPARE(db::PeriodById(source, id)->description, QStringLiteral("Nómina extraordinaria"));
    }

    void paymentDateMovesWithinItsYearUntilClosed()
    {
        DbFixture f;
        db::DataSource source(f.path);
        QString reason;
        QVERIFY(payroll::GeneratePeriods(source, payroll::kWeekly, 2026, Qt::Monday, &reason));
        const db::StoredPeriod first = db::OrdinaryPeriods(source, payroll::kWeekly, 2026).first();
        // Dec 29 2025 is the Monday on or before Jan 1 2026, so week 1 starts in the year before.
        QCOMPARE(first.start, d(2025, 12, 29));
        // Paid on the Friday of its week.
        QVERIFY2(payroll::MovePeriodPayment(source, first.id, d(2026, 1, 2), &reason), qPrintable(reason));
        QCOMPARE(db::PeriodById(source, first.id)->payment, d(2026, 1, 2));
        // Not in the year before, though the week starts there.
        QVERIFY(!payroll::MovePeriodPayment(source, first.id, d(2025, 12, 31), &reason));
        QVERIFY2(reason.contains(QStringLiteral("no es del año 2026")), qPrintable(reason));
        QCOMPARE(db::PeriodById(source, first.id)->payment, d(2026, 1, 2));

        QVERIFY(source.Execute(QStringLiteral("UPDATE Periodos SET estado = 'cerrado' WHERE id = ?"), {first.id}));
        // Once the period is marked 'cerrado' its payment cannot move, and an unknown id is
        // refused as well.
        QVERIFY(!payroll::MovePeriodPayment(source, first.id, d(2026, 1, 3), &reason));
        QVERIFY2(reason.contains(QStringLiteral("cerrado")), qPrintable(reason));
        QVERIFY(!payroll::MovePeriodPayment(source, 99999, d(2026, 1, 3), &reason));
    }
};

QTEST_GUILESS_MAIN(PeriodCalendarTest)
#include "tst_periodcalendar.moc"
