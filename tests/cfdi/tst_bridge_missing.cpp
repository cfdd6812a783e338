// Without the library every operation returns at once with the bridge's message and the
// receipt flow still ends in an error text to show. Runs in a process that never loads any
// CfdiDoc, because a library once loaded is found again by name.
#include "cfdi/Cfdi33.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace cfdi;

class TestBridgeMissing : public QObject {
    Q_OBJECT

    QTemporaryDir m_empty;
    const QString m_message = QStringLiteral("No se encontró la biblioteca CfdiDoc");

private slots:
    void initTestCase()
    {
        QVERIFY(m_empty.isValid());
        SetLibraryPath(m_empty.path());
    }

    void everyKindOfCallFailsCleanly()
    {
        QCOMPARE(CallInt(QStringLiteral("CfdiDoc_CerKeyMatch"), {1, QStringLiteral("a.cer")}), kBridgeFailure);
        QVERIFY(LastCallFailed());
        QCOMPARE(LastBridgeError(), m_message);

        QCOMPARE(CallText(QStringLiteral("CfdiDoc_GetValue"), {1, 1}), QString());
        QCOMPARE(LastBridgeError(), m_message);

        CallVoid(QStringLiteral("CfdiDoc_SetPACInfo"), {1, QStringLiteral("u"), QStringLiteral("p")});
        QCOMPARE(LastBridgeError(), m_message);
        CfdiDoc_Free(1);
    }

    void receiptFlowEndsInAnErrorText()
    {
        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        QCOMPARE(h, kBridgeFailure);
        CfdiDoc_SetPACInfo(h, QStringLiteral("usuario"), QStringLiteral("secreto"));
        CfdiDoc_Nomina12AddPercepcion(h, QStringLiteral("P01"), QStringLiteral("001"));
        const int result = CfdiDoc_ProcesaDocumento(h, QStringLiteral("a.cer"), QStringLiteral("a.key"),
                                                    QStringLiteral("ok"), QStringLiteral("x.XML"));
        QVERIFY(result != 0);
        QCOMPARE(CfdiDoc_GetValue(h, 2), m_message);
        QCOMPARE(CfdiDoc_GetValue(h, 1), QString());
        CfdiDoc_Free(h);
        QVERIFY(LastCallFailed());
    }

    void keyCheckWithoutLibraryIsNoMatch()
    {
        QVERIFY(CfdiDoc_CerKeyMatch(0, QStringLiteral("a.cer"), QStringLiteral("a.key"), QStringLiteral("p")) != 0);
        QCOMPARE(LastBridgeError(), m_message);
    }
};

QTEST_GUILESS_MAIN(TestBridgeMissing)
#include "tst_bridge_missing.moc"
