#include "db/Dates.h"

#include <QTest>
#include <QVariant>

class DatesTest : public QObject {
    Q_OBJECT
private slots:
    void dayNumbers_data();
    void dayNumbers();
    void isoText_data();
    void isoText();
    void storedText_data();
    void storedText();
};

void DatesTest::dayNumbers_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("day");
    QTest::newRow("epoch") << QDate(1899, 12, 30) << qint64(0);
    QTest::newRow("day one") << QDate(1899, 12, 31) << qint64(1);
    QTest::newRow("hire date 15/01/2021") << QDate(2021, 1, 15) << qint64(44211);
    QTest::newRow("leap day") << QDate(2020, 2, 29) << qint64(43890);
    QTest::newRow("1900 has no Feb 29") << QDate(1900, 3, 1) << qint64(61);
}

void DatesTest::dayNumbers()
{
    QFETCH(QDate, date);
    QFETCH(qint64, day);
    QCOMPARE(db::dayNumber(date), day);
    QCOMPARE(db::dateFromDayNumber(double(day)), date);
    // A time of day in the fraction does not move the date.
    QCOMPARE(db::dateFromDayNumber(double(day) + 0.75), date);
}

void DatesTest::isoText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("hyphens") << "2021-01-15" << QDate(2021, 1, 15);
    QTest::newRow("slashes") << "2021/01/15" << QDate(2021, 1, 15);
    QTest::newRow("mixed separators") << "2021-01/15" << QDate();
    QTest::newRow("anything after the day") << "2021-01-15 " << QDate();
    QTest::newRow("invalid day") << "2021-02-30" << QDate();
    QTest::newRow("empty date text") << QString::fromLatin1(db::kEmptyDateText) << QDate();
    QTest::newRow("a code") << "0001234567" << QDate();
}

void DatesTest::isoText()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(db::isoDateText(text), date);
}

void DatesTest::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("date") << "2021-01-15" << QVariant(QDate(2021, 1, 15));
    QTest::newRow("date and time") << "2021-01-15 10:30:05"
                                   << QVariant(QDateTime(QDate(2021, 1, 15), QTime(10, 30, 5)));
    QTest::newRow("T separator") << "2021-01-15T08:00"
                                 << QVariant(QDateTime(QDate(2021, 1, 15), QTime(8, 0)));
    QTest::newRow("empty date") << QString::fromLatin1(db::kEmptyDateText) << QVariant(QDate());
    QTest::newRow("garbage") << "hello world" << QVariant(QDate());
}

void DatesTest::storedText()
{
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const QVariant got = db::dateFromStoredText(text);
    QCOMPARE(got.typeId(), value.typeId());
    QCOMPARE(got, value);
}

QTEST_GUILESS_MAIN(DatesTest)
#include "tst_dates.moc"
