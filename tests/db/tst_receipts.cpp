/*
 * Tests the receipt ledger from db/Receipts against a fresh database made by DbFixture: state
 * texts, folio reservation and outcome recording. ReserveFolio takes the company's Serie and
 * Folioint, stores an IssuedReceipt row with a first InProgress change and advances Folioint. When
 * it refuses or fails, it leaves the folio and receipt tables as they were. RecordOutcome updates
 * the receipt and appends one Recibos_cambios row per call, and ReceiptChanges lists those rows in
 * order. The fixture's alerts list shows which outcomes are reported beyond the returned result
 * and error text.
 */
#include "Fixture.h"
#include "db/Receipts.h"

#include <QDate>

class ReceiptsTest : public QObject {
    Q_OBJECT
private slots:
    void stateTexts_data();
    void stateTexts();
    void reserveTakesTheNextFolioAndRecordsTheReceipt();
    void takenFolioIsRefusedAndNothingChanges();
    void failedReservationChangesNothing_data();
    void failedReservationChangesNothing();
    void noCompanyNoFolio();
    void recordOutcomeKeepsEveryChange();
};

namespace {

// A fixed half-month period whose payment date equals its end date.
const QDate kStart(2024, 6, 1);
const QDate kEnd(2024, 6, 15);
const QDate kPayment(2024, 6, 15);

// Builds a request that has not been reserved yet. Only codigo varies between tests, and the
// reserve test reads back every field set here.
db::IssuedReceipt request(qint64 codigo = 1)
{
    db::IssuedReceipt r;
    r.codigo = codigo;
    r.start = kStart;
    r.end = kEnd;
    r.payment = kPayment;
    r.version = QStringLiteral("4.0");
    r.service = QStringLiteral("finkok-demo");
    r.user = QStringLiteral("nómina@empresa.mx");
    return r;
}

// Updates every Empresa row, so a test controls which serie and next folio ReserveFolio will take.
void setCompany(db::DataSource& ds, const QString& serie, int folio)
{
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Serie = ?, Folioint = ?"), {serie, folio}));
}

// Reads the first Empresa row's Folioint, the next folio to be handed out.
int companyFolio(db::DataSource& ds)
{
    return ds.QueryArray(QStringLiteral("SELECT Folioint FROM Empresa"))[0][0].toInt();
}

// The table name is pasted into the SQL text, so only the literal names used in this file belong
// here.
int count(db::DataSource& ds, const char* table)
{
    return ds.QueryArray(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))[0][0].toInt();
}

} // namespace

void ReceiptsTest::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("in progress") << int(db::ReceiptState::InProgress) << "en proceso";
    QTest::newRow("stamped") << int(db::ReceiptState::Stamped) << "timbrado";
    QTest::newRow("pending") << int(db::ReceiptState::Pending) << "pendiente";
    QTest::newRow("refused") << int(db::ReceiptState::Refused) << "rechazado";
    QTest::newRow("not stamped") << int(db::ReceiptState::NotStamped) << "no timbrado";
}

void ReceiptsTest::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(db::ReceiptStateText(db::ReceiptState(state)), text);
    // Parsing inverts ReceiptStateText exactly; the next two checks show that matching is
    // case-sensitive and does not trim.
    QCOMPARE(db::ReceiptStateFromText(text), std::optional(db::ReceiptState(state)));
    QVERIFY(!db::ReceiptStateFromText(text.toUpper()));
    QVERIFY(!db::ReceiptStateFromText(text + QLatin1Char(' ')));
}

void ReceiptsTest::reserveTakesTheNextFolioAndRecordsTheReceipt()
{
    DbFixture f;
    db::DataSource ds(f.path);
    // Ñ checks that a non-ASCII serie survives the round trip; its stored bytes are checked as hex
    // below.
    setCompany(ds, QStringLiteral("Ñ"), 7);

    db::IssuedReceipt first = request(1);
    QString error;
    // ReserveFolio writes id, serie, folio, state and timestamps back into the receipt passed in.
    QCOMPARE(int(db::ReserveFolio(ds, &first, nullptr, &error)), int(db::ReserveResult::Reserved));
    QVERIFY(first.id > 0);
    QCOMPARE(first.serie, QStringLiteral("Ñ"));
    QCOMPARE(first.folio, qint64(7));
    QCOMPARE(int(first.state), int(db::ReceiptState::InProgress));
    QVERIFY(first.created.isValid());
    QCOMPARE(first.changed, first.created);
    // Folio 7 was handed out, so the company's next folio becomes 8.
    QCOMPARE(companyFolio(ds), 8);

    const std::optional<db::IssuedReceipt> stored = db::ReceiptById(ds, first.id);
    QVERIFY(stored);
    QCOMPARE(stored->serie, first.serie);
    QCOMPARE(stored->folio, first.folio);
    QCOMPARE(stored->codigo, qint64(1));
    QCOMPARE(stored->start, kStart);
    QCOMPARE(stored->end, kEnd);
    QCOMPARE(stored->payment, kPayment);
    QCOMPARE(stored->version, QStringLiteral("4.0"));
    QCOMPARE(stored->service, QStringLiteral("finkok-demo"));
    QCOMPARE(stored->user, QStringLiteral("nómina@empresa.mx"));
    QCOMPARE(int(stored->state), int(db::ReceiptState::InProgress));
    QCOMPARE(stored->created, first.created);
    QCOMPARE(stored->changed, first.changed);
    QVERIFY(stored->uuid.isEmpty() && stored->xmlFile.isEmpty());
    // Stored the way the rest of the database keeps dates and texts.
    const auto raw = ds.QueryArray(QStringLiteral(
        "SELECT typeof(fch_ini), fch_ini, hex(serie), hex(usuario), creado FROM Recibos_emitidos WHERE id = ?"),
        {first.id});
    // Dates are stored as integers, yet QueryArray still reads this one back as the start date.
    QCOMPARE(raw[0][0].toString(), QStringLiteral("integer"));
    QCOMPARE(raw[0][1].toDate(), kStart);
    // Ñ stored as the single byte D1 shows serie is not kept as UTF-8; the user's ó likewise shows
    // up as F3.
    QCOMPARE(raw[0][2].toString(), QStringLiteral("D1"));
    QVERIFY(raw[0][3].toString().contains(QStringLiteral("F3")));
    // creado holds text in this format, to the second.
    QCOMPARE(raw[0][4].toString(), first.created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));

    const QList<db::ReceiptChange> changes = db::ReceiptChanges(ds, first.id);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(int(changes[0].state), int(db::ReceiptState::InProgress));
    QCOMPARE(changes[0].when, first.created);

    // The next receipt of the same period gets the next folio; another period is apart.
    db::IssuedReceipt second = request(1);
    QCOMPARE(int(db::ReserveFolio(ds, &second, nullptr, &error)), int(db::ReserveResult::Reserved));
    QCOMPARE(second.folio, qint64(8));
    db::IssuedReceipt other = request(2);
    // codigo 2 takes folio 9 from the same company counter, so folios are shared across codigos
    // and the counter ends at 10.
    QCOMPARE(int(db::ReserveFolio(ds, &other, nullptr, &error)), int(db::ReserveResult::Reserved));
    QCOMPARE(companyFolio(ds), 10);

    // Only codigo 1 with exactly this start and end matches; results come back in reservation
    // order.
    const QList<db::IssuedReceipt> period = db::ReceiptsOfPeriod(ds, 1, kStart, kEnd);
    QCOMPARE(period.size(), 2);
    QCOMPARE(period[0].id, first.id);
    QCOMPARE(period[1].id, second.id);
    // Moving the end one day earlier matches nothing, so periods are compared exactly, not by
    // overlap.
    QVERIFY(db::ReceiptsOfPeriod(ds, 1, kStart, kEnd.addDays(-1)).isEmpty());
    QCOMPARE(db::ReceiptBySerieFolio(ds, QStringLiteral("Ñ"), 9)->id, other.id);
    QVERIFY(!db::ReceiptBySerieFolio(ds, QStringLiteral("A"), 9));
    // Counts per serie; a serie with no receipts gives 0.
    QCOMPARE(db::HighestIssuedFolio(ds, QStringLiteral("Ñ")), qint64(9));
    QCOMPARE(db::HighestIssuedFolio(ds, QStringLiteral("A")), qint64(0));
    QCOMPARE(db::ReceiptsInState(ds, db::ReceiptState::InProgress).size(), 3);
    // Successful reservations raise no alert.
    QVERIFY(f.alerts.isEmpty());
}

void ReceiptsTest::takenFolioIsRefusedAndNothingChanges()
{
    DbFixture f;
    db::DataSource ds(f.path);
    setCompany(ds, QStringLiteral("A"), 7);
    db::IssuedReceipt issued = request();
    QString error;
    QCOMPARE(int(db::ReserveFolio(ds, &issued, nullptr, &error)), int(db::ReserveResult::Reserved));
    // Stamping adds the second change row counted below.
    QVERIFY(db::RecordOutcome(ds, issued.id, db::ReceiptState::Stamped, QStringLiteral("UUID-1"), {}, {}, {}));

    // The company's next folio lowered below one already given.
    setCompany(ds, QStringLiteral("A"), 7);
    db::IssuedReceipt again = request(2);
    db::IssuedReceipt existing;
    // Given an out-pointer, ReserveFolio copies out the stored receipt that already holds the
    // folio, including its stamped state and uuid.
    QCOMPARE(int(db::ReserveFolio(ds, &again, &existing, &error)), int(db::ReserveResult::FolioTaken));
    QCOMPARE(existing.id, issued.id);
    QCOMPARE(existing.folio, qint64(7));
    QCOMPARE(int(existing.state), int(db::ReceiptState::Stamped));
    QCOMPARE(existing.uuid, QStringLiteral("UUID-1"));
    QVERIFY2(error.contains(QStringLiteral("folio 7")), qPrintable(error));
    // The refused request is left untouched: no id and no folio.
    QCOMPARE(again.id, qint64(0));
    QCOMPARE(again.folio, qint64(0));
    // The folio stays at 7, and the only rows are the first receipt and its two changes.
    QCOMPARE(companyFolio(ds), 7);
    QCOMPARE(count(ds, "Recibos_emitidos"), 1);
    QCOMPARE(count(ds, "Recibos_cambios"), 2);
    // Without a caller for the receipt it is only refused.
    QCOMPARE(int(db::ReserveFolio(ds, &again, nullptr, &error)), int(db::ReserveResult::FolioTaken));
    // A taken folio is a refusal, not an alert.
    QVERIFY(f.alerts.isEmpty());
}

void ReceiptsTest::failedReservationChangesNothing_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    // Both obstacles must end in ReserveResult::Failed; reason is a fragment the error text must
    // contain.
    QTest::newRow("another connection holds the write lock") << "lock" << "Otro programa";
    QTest::newRow("a statement fails half-way") << "statement" << "código SQLite";
}

void ReceiptsTest::failedReservationChangesNothing()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    DbFixture f;
    db::DataSource ds(f.path);
    setCompany(ds, QStringLiteral("A"), 7);
    db::DataSource other(f.path);
    if (obstacle == "lock") {
        // BEGIN IMMEDIATE on a second connection takes the write lock and holds it until the
        // ROLLBACK below.
        QVERIFY(other.Execute(QStringLiteral("BEGIN IMMEDIATE")));
    } else {
        // The change row cannot be written after the receipt row was.
        QVERIFY(ds.Execute(QStringLiteral("DROP TABLE Recibos_cambios")));
    }

    db::IssuedReceipt receipt = request();
    QString error;
    QCOMPARE(int(db::ReserveFolio(ds, &receipt, nullptr, &error)), int(db::ReserveResult::Failed));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Failure messages share this prefix whatever the cause.
    QVERIFY2(error.startsWith(QStringLiteral("No se pudo apartar el folio")), qPrintable(error));
    QCOMPARE(receipt.id, qint64(0));
    // Unlike a taken folio, a failure raises exactly one alert.
    QCOMPARE(f.alerts.size(), 1);
    // Released before the final write on ds, which the held lock would otherwise block.
    if (obstacle == "lock")
        QVERIFY(other.Execute(QStringLiteral("ROLLBACK")));

    QCOMPARE(companyFolio(ds), 7);
    // In the statement case the receipt row was written before the failure, so zero rows here
    // shows it was rolled back.
    QCOMPARE(count(ds, "Recibos_emitidos"), 0);
    // The connection is left fit for the next change.
    QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Folioint = 8")));
}

void ReceiptsTest::noCompanyNoFolio()
{
    DbFixture f;
    db::DataSource ds(f.path);
    // With no Empresa row there is no serie or folio to take.
    QVERIFY(ds.Execute(QStringLiteral("DELETE FROM Empresa")));
    db::IssuedReceipt receipt = request();
    QString error;
    QCOMPARE(int(db::ReserveFolio(ds, &receipt, nullptr, &error)), int(db::ReserveResult::NoCompany));
    // The error points the user to Datos Fiscales.
    QVERIFY2(error.contains(QStringLiteral("Datos Fiscales")), qPrintable(error));
    QCOMPARE(count(ds, "Recibos_emitidos"), 0);
    QCOMPARE(count(ds, "Recibos_cambios"), 0);
    QVERIFY(f.alerts.isEmpty());
}

void ReceiptsTest::recordOutcomeKeepsEveryChange()
{
    DbFixture f;
    db::DataSource ds(f.path);
    db::IssuedReceipt receipt = request();
    QString error;
    QCOMPARE(int(db::ReserveFolio(ds, &receipt, nullptr, &error)), int(db::ReserveResult::Reserved));

    // Each call sets the receipt's current state and fields and appends one change row.
    QVERIFY(db::RecordOutcome(ds, receipt.id, db::ReceiptState::Pending, {}, QStringLiteral("resultado desconocido"),
                              QStringLiteral("Recibos/EKU9003173C9-A1.XML.pendiente"), {}));
    QVERIFY(db::RecordOutcome(ds, receipt.id, db::ReceiptState::Refused, {},
                              QStringLiteral("CFDI33118 - Sello inválido"), {}, {}));
    QVERIFY(db::RecordOutcome(ds, receipt.id, db::ReceiptState::Stamped,
                              QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF"), {},
                              QStringLiteral("Recibos/EKU9003173C9-A1.XML"), QStringLiteral("Recibos/EKU9003173C9-A1.PDF")));

    const std::optional<db::IssuedReceipt> stored = db::ReceiptById(ds, receipt.id);
    QVERIFY(stored);
    QCOMPARE(int(stored->state), int(db::ReceiptState::Stamped));
    QCOMPARE(stored->uuid, QStringLiteral("5FB2822E-396D-4725-8521-CDC4BDD20CCF"));
    // The stamped call passed no reason, so the earlier refusal reason is not kept on the receipt.
    QVERIFY(stored->reason.isEmpty());
    QCOMPARE(stored->xmlFile, QStringLiteral("Recibos/EKU9003173C9-A1.XML"));
    QCOMPARE(stored->pdfFile, QStringLiteral("Recibos/EKU9003173C9-A1.PDF"));
    QCOMPARE(stored->created, receipt.created);
    // changed follows the latest call, while created keeps the reservation time.
    QVERIFY(stored->changed >= stored->created);

    const QList<db::ReceiptChange> changes = db::ReceiptChanges(ds, receipt.id);
    QCOMPARE(changes.size(), 4);
    const db::ReceiptState expected[] = {db::ReceiptState::InProgress, db::ReceiptState::Pending,
                                         db::ReceiptState::Refused, db::ReceiptState::Stamped};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(int(changes[i].state), int(expected[i]));
        QVERIFY(changes[i].when.isValid());
    }
    // Each change row keeps its own reason, even after the receipt's reason was cleared.
    QCOMPARE(changes[2].reason, QStringLiteral("CFDI33118 - Sello inválido"));
    // The last change's time is the receipt's changed time.
    QCOMPARE(changes[3].when, stored->changed);
    QCOMPARE(db::ReceiptsInState(ds, db::ReceiptState::Stamped).size(), 1);
    // ReceiptsInState filters by the current state, not by past changes.
    QVERIFY(db::ReceiptsInState(ds, db::ReceiptState::Pending).isEmpty());

    // No such receipt: nothing recorded.
    QVERIFY(!db::RecordOutcome(ds, receipt.id + 1, db::ReceiptState::Stamped, {}, {}, {}, {}));
    // The call that returned false added no change row.
    QCOMPARE(count(ds, "Recibos_cambios"), 4);
    QVERIFY(f.alerts.isEmpty());
}

QTEST_GUILESS_MAIN(ReceiptsTest)
#include "tst_receipts.moc"
