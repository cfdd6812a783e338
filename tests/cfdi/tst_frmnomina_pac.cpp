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

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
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

private:
    // Stamps the fortnight of the fortnightly employees with lines, from folio `from` on, the
    // provider answering as `plan` says; the result list is closed.
    void stampFrom(FormFixture& f, FrmNomina& form, qint64 from, int generation, const QString& plan)
    {
        QVERIFY(f.exec("Update Empresa set Folioint = ?", {from}));
        steer(fakeFolder(), generation, plan);
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        delete result;  // the next run's list is found by its name
    }

    bool setUpCompany(FormFixture& f)
    {
        QString password;
        if (!layOutReceiptFiles(f, &password))
            return false;
        storeLines(f, 1);
        return cfdi::SaveStampingSettings(QStringLiteral("finkok-demo"), QString::fromUtf8(fakepac::kUser),
                                          QString::fromUtf8(fakepac::kPassword));
    }

    QString stateOf(FormFixture& f, qint64 n)
    {
        const auto rows = f.query("Select estado from Recibos_emitidos where folio = ?", {n});
        return rows.isEmpty() ? QString() : rows[0][0].toString();
    }

    int uuidsAtProvider(qint64 n)
    {
        return int(m_fake->uuidsFor("finkok", QStringLiteral("A-%1").arg(n).toStdString()).size());
    }

private slots:
    // An older version left a receipt pending: its bare sealed XML, and no record of it. The next
    // start records it and settles it with the stamp it had; the same pay is never stamped again
    // without asking.
    void anOlderVersionsPendingReceiptIsSettledWithItsOneUuid()
    {
        FormFixture f;
        if (!setUpCompany(f))
            QSKIP("the demo CSD of this build tree is missing");
        const qint64 n = 1000;
        FrmNomina form;
        QVERIFY(showActive(&form));
        stampFrom(f, form, n, 3, QStringLiteral("\"A-%1\": \"slow\"").arg(n));
        const QString base = f.dir.filePath(QStringLiteral("Recibos/EKU9003173C9-A%1").arg(n));
        QByteArray bytes = bytesOf(cfdi::PendingPath(base));
        QVERIFY(bytes.startsWith("CFDIDOC-PENDIENTE"));
        writeBytes(cfdi::PendingPath(base), bytes.mid(bytes.indexOf("\n\n") + 2));
        QVERIFY(f.exec("Delete from Recibos_cambios"));
        QVERIFY(f.exec("Delete from Recibos_emitidos"));
        QVERIFY(f.exec("Update Empresa set Folioint = ?", {n}));

        steer(fakeFolder(), 4, QString());
        f.messages.clear();
        cfdi::SettlePendingAtStart();
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        QCOMPARE(f.messages.shown().size(), size_t(1));
        QVERIFY2(told[0].contains(QStringLiteral("quedó timbrado")) && told[0].contains(QStringLiteral("finkok-demo")),
                 qPrintable(told[0]));
        QCOMPARE(stateOf(f, n), QStringLiteral("timbrado"));
        QCOMPARE(folio(f), n + 1);
        QVERIFY(QFile::exists(base + QStringLiteral(".XML")));
        QVERIFY(!QFile::exists(cfdi::PendingPath(base)));
        QCOMPARE(uuidsAtProvider(n), 1);

        f.messages.clear();
        QWidget* again = stampPeriod(f, form);
        QVERIFY(again);
        delete again;
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 1);  // answered No
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 1);
        QCOMPARE(uuidsAtProvider(n), 1);
        QCOMPARE(uuidsAtProvider(n + 1), 0);
    }

    // Its stamp recovered and its XML in place, the program ended before the pending file went
    // (the files as such a kill leaves them): the next start records it stamped, with its PDF,
    // and says so once; nothing is sent again.
    void aRecoveredReceiptWhosePendingFileStayedIsStampedWithItsPdf()
    {
        FormFixture f;
        if (!setUpCompany(f))
            QSKIP("the demo CSD of this build tree is missing");
        const qint64 n = 2000;
        FrmNomina form;
        QVERIFY(showActive(&form));
        stampFrom(f, form, n, 5, QStringLiteral("\"A-%1\": \"slow\"").arg(n));
        const QString base = f.dir.filePath(QStringLiteral("Recibos/EKU9003173C9-A%1").arg(n));
        const QByteArray pending = bytesOf(cfdi::PendingPath(base));
        QVERIFY(!pending.isEmpty());
        steer(fakeFolder(), 6, QString());
        cfdi::StampingAccount account;
        QString reason;
        QVERIFY(cfdi::OpenStampingAccount(&account, &reason));
        QVERIFY(cfdi::RecoverReceipt(base, account).ok);
        writeBytes(cfdi::PendingPath(base), pending);
        QCOMPARE(stateOf(f, n), QStringLiteral("pendiente"));

        for (int start = 0; start < 2; ++start) {
            f.messages.clear();
            cfdi::SettlePendingAtStart();
            if (start == 1) {
                QVERIFY2(f.messages.shown().empty(), qPrintable(f.shownTexts(ui::MessageKind::Information).join('\n')));
                break;
            }
            const QStringList told = f.shownTexts(ui::MessageKind::Information);
            QCOMPARE(f.messages.shown().size(), size_t(1));
            QCOMPARE(told.size(), 1);
            QVERIFY2(told[0].contains(QStringLiteral("quedó timbrado")) && told[0].contains(QStringLiteral(".PDF")) &&
                         !told[0].contains(QStringLiteral("desconocido")),
                     qPrintable(told[0]));
        }
        QCOMPARE(stateOf(f, n), QStringLiteral("timbrado"));
        const QString pdf = f.query("Select archivo_pdf from Recibos_emitidos where folio = ?", {n})[0][0].toString();
        QVERIFY2(!pdf.isEmpty() && QFile::exists(pdf), qPrintable(pdf));
        QVERIFY(!QFile::exists(cfdi::PendingPath(base)));
        QCOMPARE(uuidsAtProvider(n), 1);
    }

    // Stamped, and the program ended before its PDF: the next start makes it and says so.
    void aStampedReceiptWithoutItsPdfGetsItAtTheNextStart()
    {
        FormFixture f;
        if (!setUpCompany(f))
            QSKIP("the demo CSD of this build tree is missing");
        const qint64 n = 3000;
        FrmNomina form;
        QVERIFY(showActive(&form));
        stampFrom(f, form, n, 7, QString());
        const QString base = f.dir.filePath(QStringLiteral("Recibos/EKU9003173C9-A%1").arg(n));
        QVERIFY(QFile::remove(base + QStringLiteral(".PDF")));
        QVERIFY(f.exec("Update Recibos_emitidos set archivo_pdf = ''"));

        f.messages.clear();
        cfdi::SettlePendingAtStart();
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("sin su PDF")) && told[0].contains(QStringLiteral("A%1").arg(n)),
                 qPrintable(told[0]));
        QVERIFY(QFile::exists(base + QStringLiteral(".PDF")));
        const QString recorded = f.query("Select archivo_pdf from Recibos_emitidos where folio = ?", {n})[0][0].toString();
        QCOMPARE(QFileInfo(recorded).absoluteFilePath(), QFileInfo(base + QStringLiteral(".PDF")).absoluteFilePath());
        f.messages.clear();
        cfdi::SettlePendingAtStart();
        QVERIFY(f.messages.shown().empty());
    }

    // The database rebuilt beside the receipts it had issued: the next start records them and
    // the next press takes a free folio at once.
    void aRebuiltDatabaseBesideItsReceiptsTakesAFreeFolioAtOnce()
    {
        FormFixture f;
        if (!setUpCompany(f))
            QSKIP("the demo CSD of this build tree is missing");
        addFortnightlyEmployees(f, 2);  // 101 and 102, whose lines come later
        QVERIFY(f.exec("Delete from Nom_proc where codigo = 102"));
        const qint64 n = 4000;
        FrmNomina form;
        QVERIFY(showActive(&form));
        stampFrom(f, form, n, 8, QString());
        QCOMPARE(stateOf(f, n + 1), QStringLiteral("timbrado"));
        QVERIFY(f.exec("Delete from Recibos_cambios"));
        QVERIFY(f.exec("Delete from Recibos_emitidos"));
        QVERIFY(f.exec("Update Empresa set Folioint = ?", {n}));

        f.messages.clear();
        cfdi::SettlePendingAtStart();
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].count(QStringLiteral("se encontró timbrado")), 2);
        QCOMPARE(folio(f), n + 2);

        storeLines(f, 102);
        f.messages.clear();
        QWidget* result = stampPeriod(f, form);
        QVERIFY(result);
        const QMap<qint64, QString> states = statesByEmployee(result);
        result->close();
        QCOMPARE(states.value(102), QStringLiteral("timbrado"));
        QCOMPARE(f.query("Select folio from Recibos_emitidos where codigo = 102")[0][0].toLongLong(), n + 2);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos where estado <> 'timbrado'")[0][0].toInt(), 0);
        for (qint64 k = n; k < n + 3; ++k)
            QCOMPARE(uuidsAtProvider(k), 1);
    }
};

QTEST_MAIN(FrmNominaPacTest)
#include "tst_frmnomina_pac.moc"
