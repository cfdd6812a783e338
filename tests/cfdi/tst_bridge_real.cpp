// The bridge bound to the real CfdiDoc beside the program: the shapes it assumes must be the
// library's, or the stack is read wrongly. Skips when the library or SAT's test CSD is absent.
#include "cfdi/Cfdi33.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace cfdi;

class TestBridgeReal : public QObject {
    Q_OBJECT

    QString m_csd;

private slots:
    void initTestCase()
    {
        const QDir programDir(QCoreApplication::applicationDirPath());
        if (programDir.entryList({QStringLiteral("*CfdiDoc.*")}, QDir::Files).isEmpty())
            QSKIP("CfdiDoc is not built beside the program");
        SetLibraryPath(QString());
        m_csd = QStringLiteral(ZELQOR_SHARED_DIR "/csd");
    }

    void newDocumentsHaveDistinctHandles()
    {
        const int first = CfdiDoc_New(QStringLiteral("3.3"));
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        const int second = CfdiDoc_New(QStringLiteral("3.3"));
        QVERIFY(first > 0);
        QVERIFY(second > 0);
        QVERIFY(first != second);
        CfdiDoc_Free(first);
        CfdiDoc_Free(second);
        QCOMPARE(CfdiDoc_New(QStringLiteral("9.9")), 0);
        QCOMPARE(CfdiDoc_New(), 0);
    }

    void keyCheck_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("matches");
        QTest::newRow("right password") << true << true;
        QTest::newRow("wrong password") << false << false;
    }

    void keyCheck()
    {
        QFETCH(bool, rightPassword);
        QFETCH(bool, matches);
        QFile passwordFile(m_csd + QStringLiteral("/EKU9003173C9.password.txt"));
        if (!passwordFile.open(QIODevice::ReadOnly))
            QSKIP("SAT's test CSD is not available");
        const QString password = rightPassword ? QString::fromLatin1(passwordFile.readAll()).trimmed()
                                               : QStringLiteral("no-es-la-clave");

        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        const int result = CfdiDoc_CerKeyMatch(h, m_csd + QStringLiteral("/EKU9003173C9.cer"),
                                               m_csd + QStringLiteral("/EKU9003173C9.key"), password);
        QVERIFY(!LastCallFailed());
        const QString reason = CfdiDoc_GetValue(h, 2);
        CfdiDoc_Free(h);
        QCOMPARE(result == 0, matches);
        if (!matches)
            QVERIFY(!reason.isEmpty());
    }

    void processingAnEmptyDocumentGivesAReason()
    {
        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        const int result = CfdiDoc_ProcesaDocumento(h, QStringLiteral("/nonexistent/a.cer"),
                                                    QStringLiteral("/nonexistent/a.key"),
                                                    QStringLiteral("x"), QDir::temp().filePath(QStringLiteral("zelqor-bridge.XML")));
        QVERIFY(!LastCallFailed());
        QVERIFY(result != 0);
        QVERIFY(!CfdiDoc_GetValue(h, 2).isEmpty());
        CfdiDoc_Free(h);
        // A freed handle is unknown to the library: no value, no crash.
        QCOMPARE(CfdiDoc_GetValue(h, 2), QString());
    }
};

QTEST_GUILESS_MAIN(TestBridgeReal)
#include "tst_bridge_real.moc"
