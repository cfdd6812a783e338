// The bridge bound to the real CfdiDoc beside the program: the shapes it assumes must be the
// library's, or the stack is read wrongly. Skips when the library or SAT's test CSD is absent.
#include "cfdi/Cfdi33.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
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
    // "Probar conexión" through the real library: the offline sandbox answers at once, and a
    // name that is no service is told apart.
    void probingTheService()
    {
        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        CfdiDoc_SetPACInfo(h, QStringLiteral("usuario"), QStringLiteral("clave"));
        CfdiDoc_SetStampingService(h, QStringLiteral("sandbox"));
        QCOMPARE(CfdiDoc_ProbarServicio(h), 0);
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        const QString message = CfdiDoc_GetValue(h, 2);
        QVERIFY2(message.contains(QStringLiteral("sin conexión (sandbox)")), qPrintable(message));
        QVERIFY(!message.contains(QStringLiteral("clave")));

        constexpr int service = 9;
        CfdiDoc_SetStampingService(h, QStringLiteral("otro-pac"));
        QCOMPARE(CfdiDoc_ProbarServicio(h), service);
        QVERIFY(CfdiDoc_GetValue(h, 2).contains(QStringLiteral("otro-pac")));
        CfdiDoc_Free(h);
        constexpr int unknownHandle = 1;
        QCOMPARE(CfdiDoc_ProbarServicio(h), unknownHandle);
    }

    // The flag arrives as a number the library reads as "on", and a taken name is refused
    // before the (missing) CSD is even opened.
    void existingReceiptIsKeptAndPendingFilesAreRead()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString xmlPath = folder.filePath(QStringLiteral("X-A15.XML"));
        QFile older(xmlPath);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("recibo anterior");
        older.close();

        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        CfdiDoc_SetNoOverwrite(h);
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));
        constexpr int outputExists = 19;
        QCOMPARE(CfdiDoc_ProcesaDocumento(h, QStringLiteral("/nonexistent/a.cer"), QStringLiteral("/nonexistent/a.key"),
                                          QStringLiteral("x"), xmlPath),
                 outputExists);
        QVERIFY(CfdiDoc_GetValue(h, 2).contains(QStringLiteral("X-A15.XML")));
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("recibo anterior"));

        constexpr int argument = 2;
        QCOMPARE(CfdiDoc_LeePendiente(h, xmlPath + QStringLiteral(".pendiente")), argument);
        QVERIFY(CfdiDoc_GetValue(h, 2).contains(QStringLiteral("No existe")));
        constexpr int document = 8;
        QCOMPARE(CfdiDoc_LeePendiente(h, xmlPath), document);
        QVERIFY(!LastCallFailed());
        CfdiDoc_Free(h);
    }

    // One receipt in the order the stamping handler uses, through the library's offline
    // service: every operation reaches its export with its texts in the right places.
    void receiptIsStampedAndWritten()
    {
        QFile passwordFile(m_csd + QStringLiteral("/EKU9003173C9.password.txt"));
        if (!passwordFile.open(QIODevice::ReadOnly))
            QSKIP("SAT's test CSD is not available");
        const QString password = QString::fromLatin1(passwordFile.readAll()).trimmed();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString xmlPath = folder.filePath(QStringLiteral("EKU9003173C9-A15.XML"));
        const QDate today = QDate::currentDate();
        const QString now = QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        const QString start = today.addDays(-14).toString(Qt::ISODate);
        const QString end = today.toString(Qt::ISODate);

        const int h = CfdiDoc_New(QStringLiteral("3.3"));
        CfdiDoc_SetPACInfo(h, QStringLiteral("usuario"), QStringLiteral("clave"));
        CfdiDoc_SetStampingService(h, QStringLiteral("sandbox"));
        CfdiDoc_SetComprobanteInfo_cfdi33(h, QStringLiteral("A"), QStringLiteral("15"), now, QStringLiteral("99"),
            QString(), QStringLiteral("1000.00"), QStringLiteral("150.50"), QStringLiteral("MXN"), QString(),
            QStringLiteral("849.50"), QStringLiteral("N"), QStringLiteral("PUE"), QStringLiteral("06300"), QString());
        CfdiDoc_SetEmisorInfo_cfdi33(h, QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE SA DE CV"),
                                     QStringLiteral("  601"));
        CfdiDoc_SetReceptorInfo_cfdi33(h, QStringLiteral("XOJI740919U48"), QStringLiteral("INGRID XODAR JIMENEZ"),
                                       QString(), QString(), QStringLiteral("P01"));
        CfdiDoc_AddConcepto_cfdi33(h, QStringLiteral("84111505"), QString(), QStringLiteral("1"), QStringLiteral("ACT"),
            QString(), QStringLiteral("Pago de nómina"), QStringLiteral("1000.00"), QStringLiteral("1000.00"),
            QStringLiteral("150.50"));
        CfdiDoc_SetNomina12(h, QStringLiteral("O"), end, start, end, QStringLiteral("15"), QStringLiteral("1000.00"),
                            QStringLiteral("150.50"), QStringLiteral("0.00"));
        CfdiDoc_Nomina12SetEmisor(h, QString(), QStringLiteral("B5510768108"), QString(), QString(), QString());
        CfdiDoc_Nomina12SetReceptor(h, QStringLiteral("XOJI740919MDFDMN05"), QStringLiteral("12345678901"),
            QStringLiteral("2020-01-01"), QStringLiteral("P51W"), QStringLiteral("01"), QString(), QStringLiteral("01"),
            QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("VENTAS"), QStringLiteral("CAJERA"),
            QStringLiteral("  1"), QStringLiteral("04"), QStringLiteral("002"), QStringLiteral("1234567890"), QString(),
            QStringLiteral("   350.00"), QStringLiteral("CMX"));
        CfdiDoc_Nomina12SetPercepciones(h, QStringLiteral("1000.00"), QString(), QString(), QStringLiteral("1000.00"),
                                        QStringLiteral("0.00"));
        CfdiDoc_Nomina12AddPercepcion(h, QStringLiteral("P01"), QStringLiteral("001"), QStringLiteral("Sueldo"),
                                      QStringLiteral("1000.00"), QStringLiteral("0.00"));
        CfdiDoc_Nomina12SetDeducciones(h, QStringLiteral("30.00"), QStringLiteral("120.50"));
        CfdiDoc_Nomina12AddOtroPago(h, QStringLiteral("002"), QStringLiteral("PSU"), QStringLiteral("SUBSIDIO AL EMPLEO"),
                                    QStringLiteral("0.00"), {}, {}, {}, QStringLiteral("0.00"));
        CfdiDoc_Nomina12AddDeduccion(h, QStringLiteral("002"), QStringLiteral("002"), QStringLiteral("ISR"),
                                     QStringLiteral("120.50"));
        CfdiDoc_Nomina12AddDeduccion(h, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("IMSS"),
                                     QStringLiteral("30.00"));
        QVERIFY2(!LastCallFailed(), qPrintable(LastBridgeError()));

        const int result = CfdiDoc_ProcesaDocumento(h, m_csd + QStringLiteral("/EKU9003173C9.cer"),
                                                    m_csd + QStringLiteral("/EKU9003173C9.key"), password, xmlPath);
        const QString reason = CfdiDoc_GetValue(h, 2);
        const QString uuid = CfdiDoc_GetValue(h, 1);
        const QString writtenTo = CfdiDoc_GetValue(h, 19);
        CfdiDoc_Free(h);
        constexpr int certificateNotValidToday = 7;
        if (result == certificateNotValidToday)
            QSKIP("SAT's test certificate is not valid today");
        QVERIFY2(result == 0, qPrintable(reason));
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(writtenTo, xmlPath);

        QFile xml(xmlPath);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(xml.readAll());
        QVERIFY(content.contains(QStringLiteral("Descripcion=\"Pago de nómina\"")));
        QVERIFY(content.contains(QStringLiteral("TotalImpuestosRetenidos=\"120.50\"")));
        QVERIFY(content.contains(QStringLiteral("SalarioDiarioIntegrado=\"350.00\"")));
        QVERIFY(QFile::exists(xmlPath + QStringLiteral(".bmp")));
    }
};

QTEST_GUILESS_MAIN(TestBridgeReal)
#include "tst_bridge_real.moc"
