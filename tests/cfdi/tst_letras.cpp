// The amount in words as printed on receipts, compared character for character: two blanks
// in a row are intended where they appear.
#include "cfdi/Letras.h"
#include "ui/Format.h"

#include <QtTest>

class TestLetras : public QObject {
    Q_OBJECT

private slots:
    void established_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "(CERO PESOS 00/100 M.N.)";
        QTest::newRow("1.50") << 1.50 << "( UN PESO 50/100 M.N.)";
        QTest::newRow("1.99") << 1.99 << "( UN PESO 99/100 M.N.)";
        QTest::newRow("5.05") << 5.05 << "( CINCO PESOS 5/100 M.N.)";
        QTest::newRow("21") << 21.0 << "( VEINTIUN PESOS 00/100 M.N.)";
        QTest::newRow("45.30") << 45.30 << "( CUARENTA Y CINCO PESOS 30/100 M.N.)";
        QTest::newRow("100") << 100.0 << "(CIEN  PESOS 00/100 M.N.)";
        QTest::newRow("100.50") << 100.50 << "( CIEN  PESOS 50/100 M.N.)";
        QTest::newRow("101") << 101.0 << "( CIENTO UN PESOS 00/100 M.N.)";
        QTest::newRow("115") << 115.0 << "( CIENTO QUINCE PESOS 00/100 M.N.)";
        QTest::newRow("200") << 200.0 << "( DOSCIENTOS  PESOS 00/100 M.N.)";
        QTest::newRow("2,100") << 2100.0 << "( DOS MIL CIEN  PESOS 00/100 M.N.)";
        QTest::newRow("5,000") << 5000.0 << "( CINCO MIL  PESOS 00/100 M.N.)";
        QTest::newRow("21,000") << 21000.0 << "( VEINTIUN MIL  PESOS 00/100 M.N.)";
        QTest::newRow("100,150") << 100150.0 << "( CIEN  MIL CIENTO CINCUENTA PESOS 00/100 M.N.)";
        QTest::newRow("999,999.50") << 999999.50
            << "( NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS 50/100 M.N.)";
        QTest::newRow("2,000,000") << 2000000.0 << "( DOS MILLONES DE PESOS 00/100 M.N.)";
        QTest::newRow("2,000,000.50") << 2000000.50 << "( DOS MILLONES DE PESOS 50/100 M.N.)";
        QTest::newRow("5,000,001") << 5000001.0 << "( CINCO MILLONES UN PESOS 00/100 M.N.)";
        QTest::newRow("21,000,000") << 21000000.0 << "( VEINTIUN MILLONES DE PESOS 00/100 M.N.)";
        QTest::newRow("99.999 rounds to exactly 100") << 99.999 << "(CIEN  PESOS 00/100 M.N.)";
        // Further cases of the same steps.
        QTest::newRow("teens and tens") << 1519.0 << "( MIL QUINIENTOS DIECINUEVE PESOS 00/100 M.N.)";
        QTest::newRow("round tens") << 70.0 << "( SETENTA PESOS 00/100 M.N.)";
        QTest::newRow("twenty-something") << 29.0 << "( VEINTINUEVE PESOS 00/100 M.N.)";
        QTest::newRow("hundreds with units") << 905.0 << "( NOVECIENTOS CINCO PESOS 00/100 M.N.)";
        QTest::newRow("thousands without units") << 31000.0 << "( TREINTA Y UN MIL  PESOS 00/100 M.N.)";
        QTest::newRow("millions and thousands") << 3020000.0 << "( TRES MILLONES VEINTE MIL  PESOS 00/100 M.N.)";
        QTest::newRow("millions with hundreds") << 200000000.0 << "( DOSCIENTOS  MILLONES DE PESOS 00/100 M.N.)";
        QTest::newRow("cents round half away from zero") << 2.345 << "( DOS PESOS 35/100 M.N.)";
        QTest::newRow("binary 1.005 still rounds up") << 1.005 << "( UN PESO 1/100 M.N.)";
        QTest::newRow("rounding carries into the pesos") << 1.999 << "( DOS PESOS 00/100 M.N.)";
        QTest::newRow("payroll net") << 4567.89 << "( CUATRO MIL QUINIENTOS SESENTA Y SIETE PESOS 89/100 M.N.)";
    }

    void established()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(LETRAS(amount), text);
    }

    void beyondTheEstablishedText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("below one peso") << 0.5 << "(CERO PESOS 50/100 M.N.)";
        QTest::newRow("one cent") << 0.01 << "(CERO PESOS 1/100 M.N.)";
        QTest::newRow("rounds to nothing") << 0.001 << "(CERO PESOS 00/100 M.N.)";
        QTest::newRow("rounds up to one peso") << 0.999 << "( UN PESO 00/100 M.N.)";
        QTest::newRow("negative") << -5.05 << "(MENOS CINCO PESOS 5/100 M.N.)";
        QTest::newRow("negative hundred") << -100.0 << "(MENOS CIEN  PESOS 00/100 M.N.)";
        QTest::newRow("negative below one") << -0.5 << "(MENOS CERO PESOS 50/100 M.N.)";
        QTest::newRow("negative rounding to zero") << -0.004 << "(CERO PESOS 00/100 M.N.)";
        QTest::newRow("one thousand") << 1000.0 << "( MIL  PESOS 00/100 M.N.)";
        QTest::newRow("one thousand one") << 1001.0 << "( MIL UN PESOS 00/100 M.N.)";
        QTest::newRow("one million") << 1000000.0 << "( UN MILLON DE PESOS 00/100 M.N.)";
        QTest::newRow("one million one") << 1000001.0 << "( UN MILLON UN PESOS 00/100 M.N.)";
        QTest::newRow("one million one thousand") << 1001000.0 << "( UN MILLON MIL  PESOS 00/100 M.N.)";
        QTest::newRow("thousands of millions") << 1234567890.12
            << "( MIL DOSCIENTOS TREINTA Y CUATRO MILLONES QUINIENTOS SESENTA Y SIETE MIL OCHOCIENTOS NOVENTA PESOS 12/100 M.N.)";
        QTest::newRow("round thousands of millions") << 2000000000.0 << "( DOS MIL MILLONES DE PESOS 00/100 M.N.)";
        QTest::newRow("mil un millones") << 1001000000.0 << "( MIL UN MILLONES DE PESOS 00/100 M.N.)";
        QTest::newRow("largest in words") << 999999999999.0
            << "( NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE PESOS 00/100 M.N.)";
        QTest::newRow("beyond words") << 1e12 << "(1000000000000 PESOS 00/100 M.N.)";
        QTest::newRow("not a number") << qQNaN() << "(CERO PESOS 00/100 M.N.)";
    }

    void beyondTheEstablishedText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(LETRAS(amount), text);
    }

    void centavito_data()
    {
        QTest::addColumn<double>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("no leading zero") << 5.0 << "5/100 M.N.";
        QTest::newRow("two digits") << 50.0 << "50/100 M.N.";
        QTest::newRow("zero") << 0.0 << "0/100 M.N.";
        QTest::newRow("half rounds up") << 12.5 << "13/100 M.N.";
        QTest::newRow("below half rounds down") << 12.49 << "12/100 M.N.";
        QTest::newRow("binary noise below a whole") << 4.999999999999982 << "5/100 M.N.";
    }

    void centavito()
    {
        QFETCH(double, cents);
        QFETCH(QString, text);
        QCOMPARE(CENTAVITO(cents), text);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        QTest::newRow("half up") << 2.345 << 2 << 2.35;
        QTest::newRow("half away from zero when negative") << -2.345 << 2 << -2.35;
        QTest::newRow("1.005 as written") << 1.005 << 2 << 1.01;
        QTest::newRow("below half") << 2.3449 << 2 << 2.34;
        QTest::newRow("carry") << 9.995 << 2 << 10.0;
        QTest::newRow("whole") << 0.5 << 0 << 1.0;
        QTest::newRow("negative whole") << -0.5 << 0 << -1.0;
        QTest::newRow("already short") << 7.5 << 2 << 7.5;
    }

    void rounding()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        QCOMPARE(ui::RoundHalfAway(value, decimals), expected);
    }
};

QTEST_GUILESS_MAIN(TestLetras)
#include "tst_letras.moc"
