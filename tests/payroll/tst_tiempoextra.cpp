// Pricing of one employee's overtime from his daily salary.
#include "payroll/TiempoExtra.h"

#include <QTest>

class TiempoExtraTest : public QObject {
    Q_OBJECT

private slots:
    void pricesEachBlockAtItsFactor_data()
    {
        QTest::addColumn<double>("dailySalary");
        QTest::addColumn<int>("doubles");
        QTest::addColumn<int>("triples");
        QTest::addColumn<int>("simples");
        QTest::addColumn<double>("doublesAmount");
        QTest::addColumn<double>("triplesAmount");
        QTest::addColumn<double>("simplesAmount");
        QTest::addColumn<int>("totalHours");
        QTest::addColumn<double>("totalAmount");

        // An hour is an eighth of the day: 300.00 a day is 37.50 an hour.
        QTest::newRow("one simple hour is the hour rate") << 300.0 << 0 << 0 << 1 << 0.0 << 0.0 << 37.50 << 1 << 37.50;
        QTest::newRow("double, triple and simple") << 300.0 << 3 << 1 << 2 << 225.00 << 112.50 << 75.00 << 6 << 412.50;
        // 62.6375 + 93.95625 + 31.31875 is 187.9125: the total adds the amounts as paid.
        QTest::newRow("total of the rounded amounts") << 250.55 << 1 << 1 << 1 << 62.64 << 93.96 << 31.32 << 3 << 187.92;
        QTest::newRow("no hours") << 300.0 << 0 << 0 << 0 << 0.0 << 0.0 << 0.0 << 0 << 0.0;
        QTest::newRow("no salary") << 0.0 << 4 << 4 << 4 << 0.0 << 0.0 << 0.0 << 12 << 0.0;
        QTest::newRow("beyond the box's picture") << 100000.0 << 0 << 8 << 0 << 0.0 << 300000.00 << 0.0 << 8 << 300000.00;
    }

    void pricesEachBlockAtItsFactor()
    {
        QFETCH(double, dailySalary);
        QFETCH(int, doubles);
        QFETCH(int, triples);
        QFETCH(int, simples);
        const int hours[3] = {doubles, triples, simples};
        const payroll::OvertimePrice price = payroll::PriceOvertime(dailySalary, hours);
        QTEST(price.amount[0], "doublesAmount");
        QTEST(price.amount[1], "triplesAmount");
        QTEST(price.amount[2], "simplesAmount");
        QTEST(price.totalHours, "totalHours");
        QTEST(price.totalAmount, "totalAmount");
    }
};

QTEST_GUILESS_MAIN(TiempoExtraTest)
#include "tst_tiempoextra.moc"
