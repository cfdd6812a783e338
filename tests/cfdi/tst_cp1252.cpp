#include "cfdi/Cp1252.h"

#include <QtTest>

using namespace cfdi;

class TestCp1252 : public QObject {
    Q_OBJECT

private slots:
    void toBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("RFC-A15") << QByteArray("RFC-A15");
        QTest::newRow("accented Latin-1") << QStringLiteral("Percepción Deducción ñÑü")
                                          << QByteArray("Percepci\xf3n Deducci\xf3n \xf1\xd1\xfc");
        QTest::newRow("the 0x80 block differs from Latin-1") << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
            << QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f");
        QTest::newRow("outside the code page") << QStringLiteral("a中b") << QByteArray("a?b");
        QTest::newRow("a pair of surrogates is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
        QTest::newRow("a Latin-1 control is not the euro sign") << QString(QChar(0x80)) << QByteArray("?");
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void toBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1252(text), bytes);
    }

    void everyByteSurvivesARoundTrip()
    {
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            all.append(char(b));
        const QString text = fromCp1252(all);
        QCOMPARE(text.size(), all.size());
        QCOMPARE(toCp1252(text), all);
        QCOMPARE(fromCp1252(QByteArray("\x80\xf3")), QStringLiteral("€ó"));
    }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
