// A whole period stamped from the receipt form through a stamping provider (the local fake
// provider over TLS): each employee meets his own answer, no folio is given twice, and the
// receipt left without a verdict is settled when the program next starts, with one UUID.
#include "ReceiptFixture.h"

#include "../cfdidoc/fakepac_support.h"

#include "cfdi/Cfdi33.h"
#include "cfdi/PendingReceipts.h"
#include "cfdi/StampingAccount.h"
#include "ui/AppData.h"

#include <QLabel>
#include <QTemporaryDir>

#include <memory>

using namespace receipt_test;

namespace {
// The fake's steering file: `plan` gives single receipts ("A-2") an answer of their own.
void steer(const QString& folder, int generation, const QString& plan)
{
    const QString text = QStringLiteral("{\"gen\": %1, \"mode\": \"ok\", \"slowSeconds\": 5, \"plan\": {%2}}")
                             .arg(generation)
                             .arg(plan);
    QFile file(folder + QStringLiteral("/control.json.tmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QFile::remove(folder + QStringLiteral("/control.json"));
    QVERIFY(QFile::rename(file.fileName(), folder + QStringLiteral("/control.json")));
}

QMap<qint64, QString> statesByEmployee(QWidget* result)
{
    auto* grid = child<ui::ArrayBrowse>(result, "oArrBrowResultado");
    QMap<qint64, QString> states;
    for (int r = 0; r < grid->rowCount(); ++r)
        states.insert(grid->cell(r, 0).toLongLong(), grid->cell(r, 2).toString());
    return states;
}
}  // namespace

class FrmNominaPacTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    std::unique_ptr<fakepac::Server> m_fake;

    QString fakeFolder() const { return m_work.filePath(QStringLiteral("fake")); }

private slots:
    void initTestCase()
    {
        AppData::instance().createKeys();
        const std::string why = fakepac::unavailableReason();
        if (!why.empty())
            QSKIP(why.c_str());
        m_fake = std::make_unique<fakepac::Server>(fakeFolder().toStdString());
        qputenv("CFDIDOC_TEST_PAC_URL", QByteArray::fromStdString(m_fake->url()));
        qputenv("CFDIDOC_TEST_PAC_CA", QByteArray::fromStdString(m_fake->ca()));
        qputenv("CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS", "3000");
        qputenv("CFDIDOC_TEST_PAC_TIMEOUT_MS", "2500");
        qputenv("CFDIDOC_TEST_PAC_RETRY_DELAY_MS", "0");
        cfdi::SetLibraryPath(QStringLiteral(ZELQOR_FAKEPAC_LIBRARY_DIR));
    }

    void aPeriodMeetsARefusalAndATimeOutAndTheNextStartSettlesIt()
    {
        FormFixture f;
        QString password;
        if (!layOutReceiptFiles(f, &password))
            QSKIP("the demo CSD of this build tree is missing");
        storeLines(f, 1);
        addFortnightlyEmployees(f, 4);  // 101 .. 104
        QVERIFY(cfdi::SaveStampingSettings(QStringLiteral("finkok-demo"), QString::fromUtf8(fakepac::kUser),
                                           QString::fromUtf8(fakepac::kPassword)));
        const qint64 first = folio(f);
        // In code order the second receipt is refused and the third gets no answer in time.
        steer(fakeFolder(), 1,
              QStringLiteral("\"A-%1\": \"refuse-seal\", \"A-%2\": \"slow\"").arg(first + 1).arg(first + 2));

        FrmNomina form;
        QVERIFY(showActive(&form));
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        const QMap<qint64, QString> states = statesByEmployee(result);
        QCOMPARE(states, (QMap<qint64, QString>{{1, QStringLiteral("timbrado")},
                                                {101, QStringLiteral("rechazado")},
                                                {102, QStringLiteral("pendiente")},
                                                {103, QStringLiteral("timbrado")},
                                                {104, QStringLiteral("timbrado")}}));
        auto* grid = child<ui::ArrayBrowse>(result, "oArrBrowResultado");
        QVERIFY2(!grid->cell(1, 5).toString().isEmpty(), "the refusal's reason is shown");
        QCOMPARE(folio(f), first + 5);
        const RecordedRun run = recorded(f);
        QCOMPARE(run.rows, 5);
        QCOMPARE(run.folios.size(), 5);  // no folio twice
        const QString pendingBase =
            f.dir.filePath(QStringLiteral("Recibos/EKU9003173C9-A%1").arg(first + 2));
        QVERIFY(QFile::exists(cfdi::PendingPath(pendingBase)));
        QCOMPARE(child<QPushButton>(&form, "oBtnPendientes")->text(), QStringLiteral("Pendientes: 1"));
        result->close();

        // The next start: the provider answers again, and the receipt gets the stamp it had.
        steer(fakeFolder(), 2, QString());
        f.messages.clear();
        cfdi::SettlePendingAtStart();
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("quedó timbrado")), qPrintable(told[0]));
        QCOMPARE(f.query("Select estado from Recibos_emitidos where folio = ?", {first + 2})[0][0].toString(),
                 QStringLiteral("timbrado"));
        QVERIFY(QFile::exists(pendingBase + QStringLiteral(".XML")));
        QVERIFY(QFile::exists(pendingBase + QStringLiteral(".PDF")));
        QVERIFY(!QFile::exists(cfdi::PendingPath(pendingBase)));
        // One UUID per receipt at the provider, the settled one included; the refused one none.
        for (qint64 n = first; n < first + 5; ++n)
            QCOMPARE(int(m_fake->uuidsFor("finkok", QStringLiteral("A-%1").arg(n).toStdString()).size()),
                     n == first + 1 ? 0 : 1);
    }
};

QTEST_MAIN(FrmNominaPacTest)
#include "tst_frmnomina_pac.moc"
