// "Probar conexión" of the company form against the local fake stamping provider over TLS: each
// outcome the operator can meet is said beside the button, and trying stores and stamps nothing.
#include "FormFixture.h"

#include "../cfdidoc/fakepac_support.h"

#include "cfdi/Cfdi33.h"
#include "cfdi/StampingAccount.h"
#include "masterdata/DatosFiscales.h"
#include "ui/ComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
// Where the library is pointed: the fake trusting its certificate, the fake with a certificate
// of no relation trusted instead, or a port nobody listens on.
enum Reach { Fake, OtherCa, ClosedPort };

// A port on 127.0.0.1 that was free a moment ago, so nothing answers there.
QByteArray closedPortUrl()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0
                       && ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (s >= 0)
        ::close(s);
    return bound ? "https://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port)) : QByteArray();
}

const QString kStored = QStringLiteral("(guardada)");
}  // namespace

class DatosFiscalesPacTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    std::unique_ptr<fakepac::Server> m_fake;

private slots:
    void initTestCase()
    {
        const std::string why = fakepac::unavailableReason();
        if (!why.empty())
            QSKIP(why.c_str());
        m_fake = std::make_unique<fakepac::Server>(m_work.filePath(QStringLiteral("fake")).toStdString());
        cfdi::SetLibraryPath(QStringLiteral(ZELQOR_FAKEPAC_LIBRARY_DIR));
    }

    void init()
    {
        qputenv("CFDIDOC_TEST_PAC_URL", QByteArray::fromStdString(m_fake->url()));
        qputenv("CFDIDOC_TEST_PAC_CA", QByteArray::fromStdString(m_fake->ca()));
        qputenv("CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS", "3000");
        qputenv("CFDIDOC_TEST_PAC_TIMEOUT_MS", "10000");
        qputenv("CFDIDOC_TEST_PAC_RETRY_DELAY_MS", "0");
    }

    void connectionTestSaysEachOutcome_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("password");  // kStored: the box left empty, the stored one used
        QTest::addColumn<int>("reach");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("accepted");
        const QString right = QString::fromUtf8(fakepac::kPassword);
        QTest::newRow("connected") << "finkok-demo" << right << int(Fake) << "Conexión correcta con Finkok" << true;
        QTest::newRow("connected with the stored password")
            << "sw-test" << kStored << int(Fake) << "Conexión correcta con SW" << true;
        QTest::newRow("wrong account") << "finkok" << "Equivocada-Contraseña-4417" << int(Fake)
                                       << "Usuario y contraseña inválidos" << false;
        QTest::newRow("no network") << "sw" << right << int(ClosedPort) << "No se pudo conectar" << false;
        QTest::newRow("server certificate not trusted")
            << "finkok" << right << int(OtherCa) << "no es de confianza" << false;
    }

    void connectionTestSaysEachOutcome()
    {
        QFETCH(QString, service);
        QFETCH(QString, password);
        QFETCH(int, reach);
        QFETCH(QString, said);
        QFETCH(bool, accepted);
        FormFixture f;
        const QString user = QString::fromUtf8(fakepac::kUser);
        const bool stored = password == kStored;
        if (stored)
            QVERIFY(cfdi::SaveStampingSettings(service, user, QString::fromUtf8(fakepac::kPassword)));
        const cfdi::StampingSettings before = cfdi::LoadStampingSettings();
        if (reach == OtherCa)
            qputenv("CFDIDOC_TEST_PAC_CA", QByteArray::fromStdString(m_fake->otherCa()));
        if (reach == ClosedPort) {
            const QByteArray url = closedPortUrl();
            QVERIFY(!url.isEmpty());
            qputenv("CFDIDOC_TEST_PAC_URL", url);
        }
        const int requestsBefore = m_fake->count("REQUEST");
        const int stampsBefore = m_fake->count("STAMP");

        FrmDatosFiscales form;
        QVERIFY(showActive(&form));
        child<ui::ComboBox>(&form, "oCmbboxServicioTimbrado")->setText(service);
        child<QLineEdit>(&form, "oUsuarioTimbrado")->setText(user);
        if (!stored)
            child<QLineEdit>(&form, "oPassTimbrado")->setText(password);
        QTest::mouseClick(child<QPushButton>(&form, "oBtnProbarConexion"), Qt::LeftButton);

        auto* answer = child<QLabel>(&form, "oLblProbarConexion");
        QVERIFY2(answer->text().contains(said), qPrintable(answer->text()));
        QVERIFY2(answer->styleSheet().contains(accepted ? QStringLiteral("#006000") : QStringLiteral("#b00000")),
                 qPrintable(answer->styleSheet()));
        for (const QString& secret : {QString::fromUtf8(fakepac::kPassword), password, user})
            QVERIFY2(!answer->text().contains(secret), qPrintable(answer->text()));
        QVERIFY(f.messages.shown().empty());
        // Only the fake, when reached, was asked; and only asked, never given a receipt.
        QCOMPARE(m_fake->count("REQUEST") - requestsBefore, reach == Fake ? 1 : 0);
        QCOMPARE(m_fake->count("STAMP"), stampsBefore);
        // Trying keeps nothing: the account stays as stored, the typed password in its box.
        const cfdi::StampingSettings after = cfdi::LoadStampingSettings();
        QCOMPARE(after.service, before.service);
        QCOMPARE(after.user, before.user);
        QCOMPARE(after.protectedPassword, before.protectedPassword);
        QCOMPARE(child<QLineEdit>(&form, "oPassTimbrado")->text(), stored ? QString() : password);
    }
};

QTEST_MAIN(DatosFiscalesPacTest)
#include "tst_datosfiscales_pac.moc"
