// The bridge against a stand-in library that records the bytes and null pointers it receives.
#include "cfdi/Cfdi33.h"

#include <QtTest>

using namespace cfdi;

namespace {

// Builds the text describe() writes for the same bytes; toHex gives lowercase pairs, as %02x does.
// For example "3.3" gives "hex:332e33".
QString hex(const QByteArray& bytes)
{
    return QStringLiteral("hex:") + QString::fromLatin1(bytes.toHex());
}

// Goes through the generic CallText, which also empties the library's log. SkipEmptyParts drops
// the empty piece after the final newline.
QStringList takeLog()
{
    return CallText(QStringLiteral("FakeCfdiDoc_TakeLog"), Signature{0, 0}, {})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Joins fields the way record() does, so line("CfdiDoc_Free", {"7"}) gives "CfdiDoc_Free|7".
QString line(const QString& name, const QStringList& parts)
{
    return (QStringList{name} + parts).join(QLatin1Char('|'));
}

// Stands for the trailing texts the caller leaves out, which reach the library as null pointers.
QStringList nulls(int count)
{
    return QStringList(count, QStringLiteral("null"));
}

} // namespace

// Each test drives the bridge and compares what the recording library logged, byte for byte, with
// what the call should have sent.
class TestBridge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Points the bridge at the recording library's folder before any call.
        SetLibraryPath(QStringLiteral(FAKE_CFDIDOC_DIR));
        // A first take runs the bridge once and clears any leftover lines. Its result is checked
        // at once, so a library that cannot be reached fails here rather than in every test.
        takeLog();
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
    }
    // Empties the log before each test, so each comparison sees only that test's calls.
    void init() { takeLog(); }

    void argumentsReachTheLibrary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");

        QTest::newRow("version text of New")
            << "CfdiDoc_New" << QVariantList{QStringLiteral("3.3")}
            << line("CfdiDoc_New", {hex("3.3")});
        // Only the handle and five texts are given to an export that takes eleven texts, so the
        // other six arrive as null.
        QTest::newRow("fewer texts leave the overtime detail and the extras null")
            << "CfdiDoc_Nomina12AddPercepcion"
            << QVariantList{7, QStringLiteral("P01"), QStringLiteral("001"), QStringLiteral("Sueldo"),
                            QStringLiteral("1000.00"), QStringLiteral("0.00")}
            << line("CfdiDoc_Nomina12AddPercepcion",
                    QStringList{"7", hex("P01"), hex("001"), hex("Sueldo"), hex("1000.00"), hex("0.00")} + nulls(6));
        // A number passed where text is expected is not turned into its digits.
        QTest::newRow("a number where a text is expected is null")
            << "CfdiDoc_SetPACInfo" << QVariantList{7, 42, QStringLiteral("usuario")}
            << line("CfdiDoc_SetPACInfo", {"7", "null", hex("usuario")});
        QTest::newRow("bytes and invalid values are not text")
            << "CfdiDoc_SetPACInfo" << QVariantList{7, QByteArray("usuario"), QVariant()}
            << line("CfdiDoc_SetPACInfo", {"7", "null", "null"});
        // A null QString still crosses as an empty string, so describe prints "hex:" and not null.
        QTest::newRow("an empty text is an empty string, not null")
            << "CfdiDoc_SetPACInfo" << QVariantList{7, QString(), QStringLiteral("")}
            << line("CfdiDoc_SetPACInfo", {"7", hex(""), hex("")});
        // The expected bytes are written as escapes; the row passes only if each character becomes
        // one Windows-1252 byte, not a UTF-8 sequence.
        QTest::newRow("texts go as Windows-1252 bytes")
            << "CfdiDoc_SetReceptorInfo_cfdi33"
            << QVariantList{7, QStringLiteral("XAXX010101000"), QStringLiteral("Pago de nómina"),
                            QStringLiteral("€ “Ñ”")}
            << line("CfdiDoc_SetReceptorInfo_cfdi33",
                    QStringList{"7", hex("XAXX010101000"), hex("Pago de n\xf3mina"), hex("\x80 \x93\xd1\x94")} + nulls(2));
        // The handle is read only as a number; the string "7" is not parsed and crosses as 0.
        QTest::newRow("a handle that is no number is 0")
            << "CfdiDoc_Free" << QVariantList{QStringLiteral("7")} << line("CfdiDoc_Free", {"0"});
        QTest::newRow("a fractional handle is truncated")
            << "CfdiDoc_Free" << QVariantList{7.9} << line("CfdiDoc_Free", {"7"});
        // A value that does not fit std::int32_t crosses as 0.
        QTest::newRow("a handle beyond 32 bits is 0")
            << "CfdiDoc_Free" << QVariantList{qlonglong(1) << 40} << line("CfdiDoc_Free", {"0"});
        // SetDeducciones takes two texts, so the third one is not passed.
        QTest::newRow("surplus arguments are dropped")
            << "CfdiDoc_Nomina12SetDeducciones"
            << QVariantList{7, QStringLiteral("30.00"), QStringLiteral("120.50"), QStringLiteral("sobra")}
            << line("CfdiDoc_Nomina12SetDeducciones", {"7", hex("30.00"), hex("120.50")});
        // Distinct values r1 to r18 mean that swapping any two receptor positions changes the
        // expected line.
        QVariantList receptor{7};
        QStringList receptorSeen{"7"};
        for (int i = 1; i <= 18; ++i) {
            receptor << QStringLiteral("r%1").arg(i);
            receptorSeen << hex(QByteArray("r") + QByteArray::number(i));
        }
        QTest::newRow("eighteen texts in order")
            << "CfdiDoc_Nomina12SetReceptor" << receptor << line("CfdiDoc_Nomina12SetReceptor", receptorSeen);
    }

    void argumentsReachTheLibrary()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);

        // New is the only row with a result; the other exports are called as void.
        if (name == QLatin1String("CfdiDoc_New"))
            QCOMPARE(CallInt(name, args), 7);
        else
            CallVoid(name, args);
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        // Exactly one line is expected, so an extra or repeated call also fails.
        QCOMPARE(takeLog(), QStringList{expected});
    }

    void typedOperationsKeepTheirPositions()
    {
        // New always returns 7 from this library, which is why every later line carries "7".
        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        CfdiDoc_SetStampingService(h, QStringLiteral("pruebas"));
        // Nine texts go to an export that takes eleven, so the last two arrive as null.
        CfdiDoc_Nomina12AddPercepcion(h, QStringLiteral("P19"), QStringLiteral("019"), QStringLiteral("Horas extra"),
                                      QStringLiteral("100.00"), QStringLiteral("0.00"), QStringLiteral("1"),
                                      QStringLiteral("01"), QStringLiteral("3"), QStringLiteral("230.00"));
        // Here {} arrives as null, while a QString() given to the generic call arrives as an empty
        // string.
        CfdiDoc_Nomina12AddOtroPago(h, QStringLiteral("002"), QStringLiteral("PSU"), QStringLiteral("SUBSIDIO AL EMPLEO"),
                                    QStringLiteral("0.00"), {}, {}, {}, QStringLiteral("0.00"));
        CfdiDoc_Free(h);
        QCOMPARE(takeLog(), (QStringList{
            line("CfdiDoc_New", {hex("3.3")}),
            line("CfdiDoc_SetStampingService", {"7", hex("pruebas")}),
            line("CfdiDoc_Nomina12AddPercepcion", {"7", hex("P19"), hex("019"), hex("Horas extra"), hex("100.00"),
                                                   hex("0.00"), hex("1"), hex("01"), hex("3"), hex("230.00"), "null", "null"}),
            line("CfdiDoc_Nomina12AddOtroPago", {"7", hex("002"), hex("PSU"), hex("SUBSIDIO AL EMPLEO"), hex("0.00"),
                                                 "null", "null", "null", hex("0.00")}),
            line("CfdiDoc_Free", {"7"}),
        }));
    }

    void pendingExportsKeepTheirShapes()
    {
        // The one-argument form means enabled, which is logged as 1.
        CfdiDoc_SetNoOverwrite(7);
        CfdiDoc_SetNoOverwrite(7, false);
        QCOMPARE(CfdiDoc_LeePendiente(7, QStringLiteral("Recibos/X-A15.XML.pendiente")), 0);
        // With no path the export receives null and answers 2.
        QCOMPARE(CfdiDoc_LeePendiente(7), 2);
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        QCOMPARE(takeLog(), (QStringList{
            line("CfdiDoc_SetNoOverwrite", {"7", "1"}),
            line("CfdiDoc_SetNoOverwrite", {"7", "0"}),
            line("CfdiDoc_LeePendiente", {"7", hex("Recibos/X-A15.XML.pendiente")}),
            line("CfdiDoc_LeePendiente", {"7", "null"}),
        }));
    }

    void probeKeepsItsShape()
    {
        QCOMPARE(CfdiDoc_ProbarServicio(7), 0);
        QCOMPARE(CfdiDoc_ProbarServicio(8), 1);
        // A handle given as text is not parsed: it crosses as 0, so the library answers 1 even for
        // "7".
        QCOMPARE(CfdiDoc_ProbarServicio(QStringLiteral("7")), 1);
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        QCOMPARE(takeLog(), (QStringList{
            line("CfdiDoc_ProbarServicio", {"7"}),
            line("CfdiDoc_ProbarServicio", {"8"}),
            line("CfdiDoc_ProbarServicio", {"0"}),
        }));
    }

    void numberResults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<int>("expected");
        QTest::newRow("process succeeds") << "CfdiDoc_ProcesaDocumento" << QVariant(QStringLiteral("ok")) << 0;
        QTest::newRow("process fails with the library's code") << "CfdiDoc_ProcesaDocumento" << QVariant(QStringLiteral("mala")) << 3;
        QTest::newRow("process without password") << "CfdiDoc_ProcesaDocumento" << QVariant() << 3;
        QTest::newRow("certificate and key match") << "CfdiDoc_CerKeyMatch" << QVariant(QStringLiteral("ok")) << 0;
        QTest::newRow("certificate and key differ") << "CfdiDoc_CerKeyMatch" << QVariant(QStringLiteral("mala")) << 1;
    }

    void numberResults()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, password);
        QFETCH(int, expected);
        const QString cer = QStringLiteral("a.cer");
        const QString key = QStringLiteral("a.key");
        const int result = name == QLatin1String("CfdiDoc_CerKeyMatch")
            ? CfdiDoc_CerKeyMatch(7, cer, key, password)
            : CfdiDoc_ProcesaDocumento(7, cer, key, password, QStringLiteral("Recibos/X-A15.XML"));
        QCOMPARE(result, expected);
        QVERIFY(!LastCallFailed());
        const QStringList log = takeLog();
        QCOMPARE(log.size(), 1);
        // The password is expected as Latin-1 bytes, which is enough for "ok" and "mala"; an
        // invalid QVariant must cross as null.
        const QString seenPassword = password.isValid() ? hex(password.toString().toLatin1()) : QStringLiteral("null");
        QVERIFY2(log.first().contains(QLatin1Char('|') + seenPassword), qPrintable(log.first()));
    }

    void textResults_data()
    {
        QTest::addColumn<QVariant>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Windows-1252 text") << QVariant(1) << QStringLiteral("Timbrado en León “OK”");
        QTest::newRow("error text") << QVariant(2) << QStringLiteral("Sello inválido");
        // Index 99 makes the export return nullptr, which the bridge turns into an empty QString.
        QTest::newRow("null result is empty") << QVariant(99) << QString();
        // An index given as text crosses as 0, which falls to the export's default case.
        QTest::newRow("index that is no number asks for 0") << QVariant(QStringLiteral("1")) << QString();
    }

    void textResults()
    {
        QFETCH(QVariant, index);
        QFETCH(QString, expected);
        const QString value = CfdiDoc_GetValue(7, index);
        QCOMPARE(value, expected);
        QVERIFY(!LastCallFailed());
    }

    void textResultIsCopiedAtOnce()
    {
        // Both calls ask for index 3, whose buffer is rewritten on each call. The two values
        // differ only if each result was copied before the next call.
        const QString first = CfdiDoc_GetValue(7, 3);
        const QString second = CfdiDoc_GetValue(7, 3);
        QVERIFY(first != second);
        QVERIFY(first.startsWith(QLatin1String("valor ")));
    }

    void missingExportFailsWithoutCalling()
    {
        // The bridge looks up the name before calling; an unknown name sets the error and nothing
        // is logged.
        CallVoid(QStringLiteral("CfdiDoc_NoExiste"), {7, QStringLiteral("x")});
        QVERIFY(LastCallFailed());
        QCOMPARE(LastBridgeError(), QStringLiteral("La biblioteca CfdiDoc no tiene la función CfdiDoc_NoExiste"));
        QCOMPARE(takeLog(), QStringList());

        // A later successful call clears both the failure flag and the error text.
        CfdiDoc_Free(8);
        QVERIFY(!LastCallFailed());
        QCOMPARE(LastBridgeError(), QString());
    }

    void documentMissingAnExportIsNotProcessed()
    {
        const QString message = QStringLiteral("La biblioteca CfdiDoc no tiene la función CfdiDoc_Nomina12AddHorasExtra");
        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        // The library has no such export, so the call fails and the failure is tied to handle h.
        CfdiDoc_Nomina12AddHorasExtra(h, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("3"),
                                      QStringLiteral("230.00"));
        QCOMPARE(LastBridgeError(), message);
        // A later successful call clears LastCallFailed, but handle h keeps its failure for the
        // calls below.
        CfdiDoc_Nomina12SetDeducciones(h, QStringLiteral("0.00"));
        QVERIFY(!LastCallFailed());

        // Even with the accepted password, the document is refused with kBridgeFailure and never
        // reaches the library.
        QCOMPARE(CfdiDoc_ProcesaDocumento(h, QStringLiteral("a.cer"), QStringLiteral("a.key"),
                                          QStringLiteral("ok"), QStringLiteral("x.XML")), kBridgeFailure);
        QVERIFY(LastCallFailed());
        // Index 2 answers with the bridge's own message, not the library's error text.
        QCOMPARE(CfdiDoc_GetValue(h, 2), message);
        // Nor is its service checked: a lost setting would check another service.
        QCOMPARE(CfdiDoc_ProbarServicio(h), kBridgeFailure);
        QCOMPARE(LastBridgeError(), message);
        CfdiDoc_Free(h);
        const QStringList log = takeLog();
        QVERIFY2(!log.join(QLatin1Char('\n')).contains(QLatin1String("ProcesaDocumento")), qPrintable(log.join(' ')));
        QVERIFY2(!log.join(QLatin1Char('\n')).contains(QLatin1String("ProbarServicio")), qPrintable(log.join(' ')));
        // Free still reaches the library, so the handle is released.
        QVERIFY(log.contains(line("CfdiDoc_Free", {"7"})));

        // The same handle handed out again starts clean.
        const int again = CfdiDoc_New(QStringLiteral("3.3"));
        // New returns 7 again, so the failure recorded for this handle has to be cleared when it
        // was freed.
        QCOMPARE(again, h);
        QCOMPARE(CfdiDoc_ProcesaDocumento(again, QStringLiteral("a.cer"), QStringLiteral("a.key"),
                                          QStringLiteral("ok"), QStringLiteral("x.XML")), 0);
        // Index 2 now comes from the library itself, which shows the bridge's stored message is
        // gone.
        QCOMPARE(CfdiDoc_GetValue(again, 2), QStringLiteral("Sello inválido"));
        CfdiDoc_Free(again);
    }
};

// The bridge tests create no widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
