#include "db/Cp1252.h"

#include <QTest>

class Cp1252Test : public QObject {
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void everyByteRoundTrips();
};

void Cp1252Test::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("ISR 002") << QByteArray("ISR 002");
    QTest::newRow("accented kind") << QStringLiteral("Percepción")
                                   << QByteArray("Percepci\xF3n");
    QTest::newRow("enye") << QStringLiteral("MUÑOZ año") << QByteArray("MU\xD1OZ a\xF1o");
    QTest::newRow("euro and quotes from the 0x80 block")
        << QStringLiteral("€ “x” –") << QByteArray("\x80 \x93x\x94 \x96");
    QTest::newRow("the whole 0x80 block")
        << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95"
                      "\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("outside the code page") << QStringLiteral("Ω→") << QByteArray("??");
    QTest::newRow("surrogate pair is one character")
        << QString::fromUtf8("a\xF0\x9F\x98\x80" "b") << QByteArray("a?b");
    QTest::newRow("C1 control without a cp1252 letter is kept") << QString(QChar(0x81))
                                                                << QByteArray("\x81");
    QTest::newRow("C1 control with a cp1252 letter is not") << QString(QChar(0x80))
                                                            << QByteArray("?");
}

void Cp1252Test::encodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(db::toCp1252(text), bytes);
    if (!bytes.contains('?'))
        QCOMPARE(db::fromCp1252(bytes), text);
}

void Cp1252Test::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString decoded = db::fromCp1252(all);
    QCOMPARE(decoded.size(), 256);
    QCOMPARE(db::toCp1252(decoded), all);
}

QTEST_GUILESS_MAIN(Cp1252Test)
#include "tst_codec.moc"
