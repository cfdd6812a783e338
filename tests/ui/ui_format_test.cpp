#include "ui/Format.h"

#include <QTest>

class FormatTest : public QObject {
    Q_OBJECT
private slots:
    void formatPicture_data();
    void formatPicture();
    void formatAmount_data();
    void formatAmount();
    void roundHalfAway_data();
    void roundHalfAway();
    void parsePicture_data();
    void parsePicture();
    void parseReadsBackWhatFormatShows_data();
    void parseReadsBackWhatFormatShows();
    void fitsPicture_data();
    void fitsPicture();
    void padLeft_data();
    void padLeft();
    void parseDate_data();
    void parseDate();
    void formatDate();
};

void FormatTest::formatPicture_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain amount") << 1234.5 << "999999.99" << "  1234.50";
    QTest::newRow("millions grouped") << 1234567.8 << "99,999,999.99" << " 1,234,567.80";
    QTest::newRow("separators blank left of digits") << 999.99 << "99,999,999.99" << "       999.99";
    QTest::newRow("report amount 1000") << 1000.0 << "999,999,999.99" << "      1,000.00";
    QTest::newRow("day count") << 15.0 << "9999" << "  15";
    QTest::newRow("footer picture") << 6250.2 << "9999,999.99" << "   6,250.20";
    QTest::newRow("separator only where picture has it") << 1234567.0 << "9999,999.99" << "1234,567.00";
    QTest::newRow("hash digit positions") << 1234.5 << "##,###,###.##" << "     1,234.50";
    QTest::newRow("zero keeps a units digit") << 0.0 << "999,999.99" << "      0.00";
    QTest::newRow("no integer positions") << 0.5 << ".99" << ".50";
    QTest::newRow("half rounds up") << 0.125 << "9.99" << "0.13";
    QTest::newRow("binary half as typed") << 1.005 << "9.99" << "1.01";
    QTest::newRow("imss deduction to cents") << 117.0684 << "999,999.99" << "    117.07";
    QTest::newRow("below half rounds down") << 0.0449 << "9.99" << "0.04";
    QTest::newRow("no decimals rounds half up") << 2.5 << "9999" << "   3";
    QTest::newRow("negative half away from zero") << -2.675 << "999.99" << " -2.68";
    QTest::newRow("negative sign left of digits") << -5.0 << "999.99" << " -5.00";
    QTest::newRow("negative sign may take separator slot") << -123.0 << "9,999.99" << " -123.00";
    QTest::newRow("tiny negative shows no sign") << -0.001 << "9.99" << "0.00";
    QTest::newRow("empty picture shows the number") << 89.62 << "" << "89.62";
    // Wider than the picture: shown whole, never cut.
    QTest::newRow("overflow, no separators") << 99999999.99 << "999999.99" << "99999999.99";
    QTest::newRow("overflow goes on grouping") << 1000000.0 << "999,999.99" << "1,000,000.00";
    QTest::newRow("overflow fills a short leftmost group first")
        << 1234567890.12 << "99,999,999.99" << "1,234,567,890.12";
    QTest::newRow("overflow of a wide leftmost group adds no comma")
        << 12345678.9 << "9999,999.99" << "12345,678.90";
    QTest::newRow("overflow rounded to the picture") << 1234567.891 << "999999.99" << "1234567.89";
    QTest::newRow("rounding carries into overflow") << 999.995 << "999.99" << "1000.00";
    QTest::newRow("negative without room for sign") << -999.0 << "999.99" << "-999.00";
    QTest::newRow("negative overflow grouped") << -1234567.0 << "999,999.99" << "-1,234,567.00";
    QTest::newRow("overflow without integer positions") << 5.5 << ".99" << "5.50";
    QTest::newRow("overflow keeps the literal on its left") << 1234567.0 << "$9,999.99" << "$1,234,567.00";
    QTest::newRow("no digits for infinity") << qInf() << "999.99" << "******";
}

void FormatTest::formatPicture()
{
    QFETCH(double, value);
    QFETCH(QString, picture);
    QFETCH(QString, expected);
    QCOMPARE(ui::FormatPicture(value, picture), expected);
}

void FormatTest::formatAmount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("one decimal") << 7.5 << "7.50";
    QTest::newRow("no separators") << 1234567.5 << "1234567.50";
    QTest::newRow("rounds half away") << 2.675 << "2.68";
    QTest::newRow("negative") << -3.456 << "-3.46";
}

void FormatTest::formatAmount()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(ui::FormatAmount(value), expected);
}

void FormatTest::roundHalfAway_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    QTest::newRow("binary half up") << 1.005 << 2 << 1.01;
    QTest::newRow("binary half negative") << -1.005 << 2 << -1.01;
    QTest::newRow("cents of imss") << 117.0684 << 2 << 117.07;
    QTest::newRow("carry through nines") << 9.995 << 2 << 10.0;
    QTest::newRow("whole half up") << 2.5 << 0 << 3.0;
    QTest::newRow("whole half negative") << -2.5 << 0 << -3.0;
    QTest::newRow("below half") << 123.454 << 2 << 123.45;
    QTest::newRow("already short") << 7.5 << 2 << 7.5;
    QTest::newRow("negative decimals mean whole") << 1234.5678 << -1 << 1235.0;
}

void FormatTest::roundHalfAway()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    QCOMPARE(ui::RoundHalfAway(value, decimals), expected);
}

void FormatTest::parsePicture_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("ok");
    QTest::newRow("formatted millions") << " 1,234,567.80" << 1234567.8 << true;
    QTest::newRow("empty is zero") << "" << 0.0 << true;
    QTest::newRow("blanks are zero") << "     " << 0.0 << true;
    QTest::newRow("negative") << "   -5.00" << -5.0 << true;
    QTest::newRow("not a number") << "12a" << 0.0 << false;
    QTest::newRow("stars") << "******" << 0.0 << false;
}

void FormatTest::parsePicture()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QFETCH(bool, ok);
    bool parsed = !ok;
    QCOMPARE(ui::ParsePicture(text, &parsed), expected);
    QCOMPARE(parsed, ok);
}

void FormatTest::parseReadsBackWhatFormatShows_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("picture");
    QTest::newRow("cents") << 6250.2 << "9999,999.99";
    QTest::newRow("rounded") << 117.0684 << "999,999.99";
    QTest::newRow("whole") << 15.4 << "9999";
    QTest::newRow("negative") << -1234.567 << "99,999,999.99";
    QTest::newRow("wider than the picture") << 99999999.99 << "999999.99";
    QTest::newRow("wider, grouped") << -1234567.891 << "999,999.99";
}

void FormatTest::parseReadsBackWhatFormatShows()
{
    QFETCH(double, value);
    QFETCH(QString, picture);
    const int decimals = ui::ShapeOfPicture(picture).decimals;
    QCOMPARE(ui::ParsePicture(ui::FormatPicture(value, picture)), ui::RoundHalfAway(value, decimals));
}

void FormatTest::fitsPicture_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("fits");
    QTest::newRow("eight digits and cents") << "12345678.99" << "99,999,999.99" << true;
    QTest::newRow("nine integer digits") << "123456789" << "99,999,999.99" << false;
    QTest::newRow("three decimals") << "1.234" << "999.99" << false;
    QTest::newRow("two points") << "1.2.3" << "999.99" << false;
    QTest::newRow("minus") << "-5" << "999.99" << false;
    QTest::newRow("letter") << "12a" << "999.99" << false;
    QTest::newRow("empty") << "" << "999.99" << true;
    QTest::newRow("commas and blanks ignored") << "  1,234.5" << "99,999.99" << true;
    QTest::newRow("point in whole picture") << "12.5" << "9999" << false;
    QTest::newRow("excedente picture") << "1000" << "999.99" << false;
    QTest::newRow("no picture takes any number") << "123456789.125" << "" << true;
}

void FormatTest::fitsPicture()
{
    QFETCH(QString, text);
    QFETCH(QString, picture);
    QFETCH(bool, fits);
    QCOMPARE(ui::FitsPicture(text, picture), fits);
}

void FormatTest::padLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded") << "1234.50" << 9 << "  1234.50";
    QTest::newRow("zero amount") << "0.00" << 9 << "     0.00";
    QTest::newRow("exact") << "123456.78" << 9 << "123456.78";
    QTest::newRow("cut to first characters") << "1234567.89" << 9 << "1234567.8";
    QTest::newRow("empty") << "" << 3 << "   ";
}

void FormatTest::padLeft()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(ui::PadLeft(text, width), expected);
}

void FormatTest::parseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("05 is 2005") << "15/03/05" << QDate(2005, 3, 15);
    QTest::newRow("15 is 1915") << "15/03/15" << QDate(1915, 3, 15);
    QTest::newRow("09 is 2009") << "01/01/09" << QDate(2009, 1, 1);
    QTest::newRow("10 is 1910") << "01/01/10" << QDate(1910, 1, 1);
    QTest::newRow("99 is 1999") << "31/12/99" << QDate(1999, 12, 31);
    QTest::newRow("00 is 2000") << "29/02/00" << QDate(2000, 2, 29);
    QTest::newRow("four digits as typed") << "01/02/2021" << QDate(2021, 2, 1);
    QTest::newRow("single digit day and month") << " 1/2/2021 " << QDate(2021, 2, 1);
    QTest::newRow("day that does not exist") << "31/02/2021" << QDate();
    QTest::newRow("iso order is not read") << "2021-02-01" << QDate();
    QTest::newRow("three digit year") << "01/02/202" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("empty mask") << "  /  /    " << QDate();
    QTest::newRow("day before month, not US order") << "13/01/2021" << QDate(2021, 1, 13);
}

void FormatTest::parseDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QCOMPARE(ui::ParseDate(text), expected);
}

void FormatTest::formatDate()
{
    QCOMPARE(ui::FormatDate(QDate(2021, 3, 5)), QStringLiteral("05/03/2021"));
    QCOMPARE(ui::FormatDate(QDate()), QString());
}

QTEST_GUILESS_MAIN(FormatTest)
#include "ui_format_test.moc"
