// The payroll receipt: the rules that turn the form's lines into SAT's totals and codes, and a
// whole receipt issued through the real library against its sandbox with the demo CSD.
#include "cfdi/Cfdi33.h"
#include "cfdi/ReceiptIssuer.h"
#include "cfdi/Recibo.h"
#include "db/Secret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace cfdi;

// Registers the line and overtime types with Qt's meta-type system so the data-driven tests can
// hold lists of them in QTest columns and read them back with QFETCH.
Q_DECLARE_METATYPE(cfdi::ReceiptLine)
Q_DECLARE_METATYPE(cfdi::OvertimeBlock)

namespace {
// Builds a perception line whose own code defaults to the SAT code when `own` is empty, so
// `perception("019", 412.50, 0)` gets the own code "019". The description is "Concepto " plus the
// code, and the last field repeats the taxable amount rather than taxable plus exempt.
ReceiptLine perception(const QString& code, double taxable, double exempt, const QString& own = {})
{
    return {1, code, QStringLiteral("Concepto ") + code, taxable, exempt, own.isEmpty() ? code : own,
            kPerceptionKind, taxable};
}
// Builds a deduction line with nothing exempt, whose own code is its SAT code and whose last field
// repeats the amount; "002" lines are the ones the totals count as withheld ISR.
ReceiptLine deduction(const QString& code, double amount)
{
    return {1, code, QStringLiteral("Deduccion ") + code, amount, 0, code, kDeductionKind, amount};
}

// Every element of the XML by local name, with its attributes (repeated elements in order).
QMultiMap<QString, QXmlStreamAttributes> elementsOf(const QString& path)
{
    // Keyed by local name, so namespace prefixes are dropped and the CFDI's Receptor and the
    // payroll complement's Receptor share one key. QMultiMap::value gives the element read last
    // and values() lists newest first, which the tests rely on when they pick between repeated
    // elements.
    QMultiMap<QString, QXmlStreamAttributes> out;
    QFile file(path);
    // An unreadable file yields an empty map, so later lookups fail as missing attributes instead
    // of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            out.insert(xml.name().toString(), xml.attributes());
    return out;
}

QString readLine(const QString& path)
{
    QFile file(path);
    // Only the first line is kept, trimmed of the newline and spaces around it; a missing or
    // unreadable file gives an empty string, which whyNoLibrary takes to mean there is no demo
    // CSD.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(u'\n', 0, 0).trimmed() : QString();
}
// An employee whose data fits SAT's patterns.
ReceiptEmployee completeEmployee()
{
    // Each field is set to a value that ReceiverProblem accepts on both versions: a 13-character
    // RFC, an 18-character CURP, an 11-digit NSS, a 10-digit account, a positive daily salary and
    // a five-digit postal code. The refusal tests change one field at a time from this base.
    ReceiptEmployee e;
    e.codigo = 7;
    e.nombre = QStringLiteral("ANA");
    e.rfc = QStringLiteral("PELJ850315AB1");
    e.curp = QStringLiteral("PELJ850315HJCRPN09");
    e.nss = QStringLiteral("04018512345");
    e.ctaBco = QStringLiteral("0123456789");
    e.sdi = 300;
    e.cpFiscal = QStringLiteral("44100");
    return e;
}

// A receipt of the demo company for the demo employee, sealed with the demo CSD.
ReceiptRequest demoRequest(const QString& csd, const QString& password, const QString& folder)
{
    ReceiptRequest r;
    // The serie "A" and folio 15 here give the base name EKU9003173C9-A15 that
    // receiptIsIssuedAgainstTheSandbox expects. The key password is stored only through
    // db::secret::Protect, which depends on the key folder that initTestCase sets.
    r.company = {QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE SA DE CV"),
                 QStringLiteral("B5510768108"), 601, QStringLiteral("01000"), db::secret::Protect(password),
                 csd + QStringLiteral("/demo.cer"), csd + QStringLiteral("/demo.key"), QStringLiteral("N"),
                 QStringLiteral("84111505  Servicios de Contabilidad de sueldos y salarios"), QStringLiteral("ACT"),
                 QStringLiteral("Pago de nómina"), 2, QStringLiteral("A"), 15};
    r.employee = {1, QStringLiteral("JUAN PEREZ LOPEZ"), QStringLiteral("ADMINISTRACION"), QStringLiteral("CONTADOR"),
                  QStringLiteral("PELJ850315AB1"), QStringLiteral("PELJ850315HJCRPN09"), QStringLiteral("04018512345"),
                  QDate(2020, 1, 1), 1, 2, QStringLiteral("02 - Sueldos"), QStringLiteral("04  -  Quincenal"),
                  QStringLiteral("012-BBVA BANCOMER"), QStringLiteral("0123456789"), 320, 300,
                  QStringLiteral("MEX - JAL - Jalisco")};
    // The worked totals: perceptions 4500.00 + 412.50 = 4912.50 (SubTotal), deductions 117.0684
    // rounds to 117.07, and 117.07 + 420.25 = 537.32 (Descuento), so Total = 4912.50 - 537.32 =
    // 4375.18.
    r.lines = {perception("001", 4500, 0, QStringLiteral("P01")), perception("019", 412.50, 0),
               deduction("001", 117.0684), deduction("002", 420.25)};
    // The three overtime blocks add to 225.00 + 112.50 + 75.00 = 412.50, the same as the 019
    // perception above, so OvertimeProblem finds nothing to refuse.
    r.overtime = {{QStringLiteral("2"), QStringLiteral("01"), 3, 225.00},
                  {QStringLiteral("1"), QStringLiteral("02"), 1, 112.50},
                  {QStringLiteral("1"), QStringLiteral("03"), 2, 75.00}};
    // The period is the fourteen days before today plus today, fifteen days that match daysPaid.
    // Using today keeps the dates inside the range the sandbox accepts on any run.
    r.end = QDate::currentDate();
    r.start = r.end.addDays(-14);
    r.payment = r.end;
    r.daysPaid = QStringLiteral("15");
    // Two minutes in the past, so the issue time is never later than the moment the stamp is
    // requested.
    r.issuedAt = QDateTime::currentDateTime().addSecs(-120);
    r.account.service = QStringLiteral("sandbox");
    r.folder = folder;
    return r;
}

// The same as a CFDI 4.0, whose issuer's name goes without its regime.
ReceiptRequest demoRequest40(const QString& csd, const QString& password, const QString& folder)
{
    ReceiptRequest r = demoRequest(csd, password, folder);
    // Only the version, the issuer's name and the receiver's fiscal postal code change.
    // ReceiverProblem refuses a 4.0 receipt that has no five-digit postal code.
    r.company.version = kCfdi40;
    r.company.nombre = QStringLiteral("ESCUELA KEMPER URGATE");
    r.employee.cpFiscal = QStringLiteral("44100");
    return r;
}

// Runs xmllint with SAT's schemas; false with its complaint when the receipt does not validate.
bool validates(const QString& schema, const QString& xml, QByteArray* complaint)
{
    QProcess lint;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xmllint finds the schemas SAT's XSDs import through this catalog. With --nonet it will not
    // fetch them over the network, so validation works offline or fails.
    env.insert(QStringLiteral("XML_CATALOG_FILES"), QStringLiteral(ZELQOR_SHARED_DIR "/sat/catalog.xml"));
    lint.setProcessEnvironment(env);
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(ZELQOR_SHARED_DIR "/sat/") + schema, xml});
    // A run that takes longer than 30 seconds counts as not validating. In that case `complaint`
    // is left as the caller had it.
    if (!lint.waitForFinished(30000))
        return false;
    *complaint = lint.readAllStandardError();
    return lint.exitCode() == 0;
}
// Whether SAT's schema is at hand in ../shared/sat. A test checks its receipts against it last,
// and says it skipped the check when it is not.
bool satSchemaAt(const QString& schema) { return QFile::exists(QStringLiteral(ZELQOR_SHARED_DIR "/sat/") + schema); }
// The do/while(false) wrapper makes the macro a single statement, so it is safe after an `if`.
// QSKIP returns from the test function, so every check made before the macro has already counted
// when it skips.
#define SKIP_UNLESS_SAT_SCHEMA(schema)                                                                              \
    do {                                                                                                            \
        if (!satSchemaAt(schema))                                                                                   \
            QSKIP(qPrintable(QStringLiteral("SAT's schema %1 is not in " ZELQOR_SHARED_DIR                         \
                                            "/sat: the receipt was checked but not validated against it")         \
                                 .arg(schema)));                                                                    \
    } while (false)

// Why receipts cannot be issued through the real library here (not built beside the program,
// or no demo CSD in this build tree); empty when they can, the CSD's password then in `password`.
QString whyNoLibrary(const QString& csd, QString* password)
{
    // Needs a QCoreApplication instance for applicationDirPath, which QTEST_GUILESS_MAIN provides.
    // Any file matching *CfdiDoc.* in the program's folder counts as the library being present.
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (programDir.entryList({QStringLiteral("*CfdiDoc.*")}, QDir::Files).isEmpty())
        return QStringLiteral("CfdiDoc is not built beside the program");
    *password = readLine(csd + QStringLiteral("/demo.password.txt"));
    // The demo CSD is judged present only by a non-empty first line in demo.password.txt; the .cer
    // and .key files are not checked here.
    if (password->isEmpty())
        return QStringLiteral("the demo CSD of this build tree is missing");
    // Called only once both checks pass, so a skipped test never reaches the library setup.
    SetLibraryPath(QString());
    return {};
}

// Whether the receipt's seal verifies with the certificate over the cadena original the library
// reports, by the openssl command.
bool sealVerifies(const ReceiptOutcome& outcome, const QString& certificate)
{
    // The temporary folder and its three files are removed when `scratch` goes out of scope, after
    // both openssl runs have returned.
    QTemporaryDir scratch;
    QFile cadena(scratch.filePath(QStringLiteral("cadena.txt")));
    QFile signature(scratch.filePath(QStringLiteral("sello.bin")));
    const QString publicKey = scratch.filePath(QStringLiteral("pub.pem"));
    if (!cadena.open(QIODevice::WriteOnly) || !signature.open(QIODevice::WriteOnly))
        return false;
    // Entry 9 of the outcome's values is taken as the cadena original and entry 4 as the base64
    // seal, which is decoded to raw bytes for openssl.
    cadena.write(outcome.values.value(9).toUtf8());
    // Both files are closed before openssl runs so their contents are flushed to disk; otherwise
    // openssl could read a truncated file.
    cadena.close();
    signature.write(QByteArray::fromBase64(outcome.values.value(4).toLatin1()));
    signature.close();
    // The first command pulls the public key out of the DER certificate into pub.pem. The second
    // verifies the SHA-256 signature over the cadena with that key. `&&` skips verification when
    // the key could not be extracted, and any non-zero exit gives false.
    return QProcess::execute(QStringLiteral("openssl"),
                             {QStringLiteral("x509"), QStringLiteral("-inform"), QStringLiteral("DER"),
                              QStringLiteral("-in"), certificate, QStringLiteral("-pubkey"), QStringLiteral("-noout"),
                              QStringLiteral("-out"), publicKey}) == 0 &&
           QProcess::execute(QStringLiteral("openssl"),
                             {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"), publicKey,
                              QStringLiteral("-signature"), signature.fileName(), cadena.fileName()}) == 0;
}
}  // namespace

class TestRecibo : public QObject {
    Q_OBJECT

    QTemporaryDir m_keys;

private slots:
    // QtTest runs initTestCase before every other slot, so every Protect call in the tests uses
    // keys kept in this temporary folder. The folder is removed together with the test object.
    void initTestCase() { db::secret::SetKeyFolder(m_keys.path()); }

    void amountTexts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("one decimal") << 7.5 << "7.50";
        QTest::newRow("cents halves away") << 117.0684 << "117.07";
        // 1.005 is stored in binary just below 1.005, yet "1.01" is required, so Cents must not
        // round it down the way plain truncation of the binary value would. The same holds for
        // 9.505 in the totals test.
        QTest::newRow("binary just below half") << 1.005 << "1.01";
        // Checks that large amounts get no thousands separators, and that the third decimal of
        // 1234567.891 rounds away.
        QTest::newRow("a million is whole") << 1234567.891 << "1234567.89";
    }
    void amountTexts()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(AmountText(Cents(amount)), text);
    }

    void codesFromPositions()
    {
        // Seniority is given in weeks in ISO 8601 form; a start of 1 January 2020 and an end of 31
        // December 2020 must give 51 weeks.
        QCOMPARE(SeniorityText(QDate(2020, 1, 1), QDate(2020, 12, 31)), QStringLiteral("P51W"));
        // Positions 1 to 10 map to contract codes "01" to "10", and any position past 10 gives
        // "99". Position 0 gives empty codes, as do the positions with no working day or risk
        // listed here, such as 1 and 10 for risk.
        const QList<std::tuple<int, QString, QString, QString>> cases = {
            // position, contract, working day, risk
            {1, "01", "", ""},   {2, "02", "01", "1"}, {6, "06", "05", "5"},  {7, "07", "06", "99"},
            {10, "10", "99", ""}, {11, "99", "", ""},  {0, "", "", ""},
        };
        for (const auto& [position, contract, workday, risk] : cases) {
            QCOMPARE(ContractCode(position), contract);
            QCOMPARE(WorkdayCode(position), workday);
            QCOMPARE(RiskCode(position), risk);
        }
        // The serie is trimmed of spaces before it is joined, and no padding is added to the
        // folio: folder "Recibos", RFC "X", serie " A ", folio 15 give "Recibos/X-A15".
        QCOMPARE(BasePath(QStringLiteral("Recibos"), QStringLiteral("X"), QStringLiteral(" A "), 15),
                 QStringLiteral("Recibos/X-A15"));
    }

    void totalsComeFromTheLines()
    {
        // Taxable plus exempt on every perception; the ISR split; several 002 add up.
        const ReceiptTotals t = TotalsOf({perception("001", 1000, 0), perception("022", 100, 50),
                                          perception("044", 10.004, 0), deduction("002", 120.50),
                                          deduction("002", 9.505), deduction("001", 30)});
        // Amounts are compared in cents. The perceptions are 1000.00 + 100.00 + 50.00 + 10.004
        // (10.00) = 1160.00, which is 116000 cents. Taxable is 1000 + 100 + 10 = 111000 cents and
        // exempt is 5000.
        QCOMPARE(t.perceptions, 116000);
        QCOMPARE(t.taxable, 111000);
        QCOMPARE(t.exempt, 5000);
        // Each SAT perception code feeds its own bucket: 001 gives salaries (100000), 022 gives
        // separation (taxable plus exempt, 15000) and 044 gives retirement (1000).
        QCOMPARE(t.salaries, 100000);
        QCOMPARE(t.separation, 15000);
        QCOMPARE(t.retirement, 1000);
        QCOMPARE(t.withheldIsr, 13001);  // 120.50 + 9.51: each line rounded, then added
        QCOMPARE(t.otherDeductions, 3000);
        QCOMPARE(t.deductions, 16001);
        // Net is perceptions less all deductions: 116000 - 16001 = 99999 cents.
        QCOMPARE(t.net(), 116000 - 16001);

        // hasIsr and hasOtherDeductions follow from whether a "002" line or another deduction line
        // is present. The receipt then leaves out the matching total attribute when its flag is
        // false.
        const ReceiptTotals noIsr = TotalsOf({perception("001", 500, 0), deduction("001", 30)});
        QVERIFY(!noIsr.hasIsr);
        QVERIFY(noIsr.hasOtherDeductions);
        const ReceiptTotals onlyIsr = TotalsOf({perception("001", 500, 0), deduction("002", 30)});
        QVERIFY(!onlyIsr.hasOtherDeductions);
    }

    void overtimeMustDetailTheOvertimeLines_data()
    {
        QTest::addColumn<QList<ReceiptLine>>("lines");
        QTest::addColumn<QList<OvertimeBlock>>("overtime");
        QTest::addColumn<QString>("problem");  // a word of the reason; empty when the receipt may go
        // The 019 line carries 300.00 taxable and 112.50 exempt, 412.50 in all. The captured
        // blocks add to 225.00 + 187.50 = 412.50, so this row passes.
        const QList<ReceiptLine> withOvertime{perception("001", 4500, 0), perception("019", 300, 112.50)};
        // The " 15 " days entry has spaces on purpose; it is accepted, so days are trimmed before
        // they are read as a number.
        const QList<OvertimeBlock> captured{{QStringLiteral("2"), QStringLiteral("01"), 3, 225.00},
                                            {QStringLiteral(" 15 "), QStringLiteral("03"), 5, 187.50}};
        QTest::newRow("no overtime line") << QList<ReceiptLine>{perception("001", 4500, 0)} << QList<OvertimeBlock>()
                                          << QString();
        QTest::newRow("captured, amounts and days fit") << withOvertime << captured << QString();
        QTest::newRow("nothing captured") << withOvertime << QList<OvertimeBlock>() << QStringLiteral("no hay horas");
        // Two 019 lines add up to 412.51 against 412.50 captured; the reason must quote the lines'
        // 412.51.
        QTest::newRow("another period's amounts")
            << QList<ReceiptLine>{perception("019", 412.50, 0), perception("019", 0.01, 0)} << captured
            << QStringLiteral("412.51");
        QList<OvertimeBlock> asText = captured;
        asText[0].days = QStringLiteral("lun, mar");
        QTest::newRow("days as text") << withOvertime << asText << QStringLiteral("lun, mar");
        QList<OvertimeBlock> beyond = captured;
        beyond[1].days = QStringLiteral("16");
        // Days must be a whole number from 1 up to the days paid (15 here): 16 is one past the
        // top, 0 is below it, and "lun, mar" is not a number at all.
        QTest::newRow("more days than paid") << withOvertime << beyond << QStringLiteral("de 1 a 15");
        QList<OvertimeBlock> none = captured;
        none[0].days = QStringLiteral("0");
        QTest::newRow("no day") << withOvertime << none << QStringLiteral("de 1 a 15");
    }

    void overtimeMustDetailTheOvertimeLines()
    {
        QFETCH(QList<ReceiptLine>, lines);
        QFETCH(QList<OvertimeBlock>, overtime);
        QFETCH(QString, problem);
        const QString found = OvertimeProblem(lines, overtime, 15);
        // A row with a problem only needs a key word of it in the message; the full message is
        // shown when the check fails.
        if (problem.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void extraordinaryPayrollHasNoPeriodicity_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("periodicity");
        // Position 2 chooses an extraordinary payroll "E", and any other position, 0 included,
        // gives ordinary "O". Only "E" overrides the periodicity with "99"; otherwise the code is
        // the part before the dash of the periodicity text.
        QTest::newRow("ordinary") << 1 << "O" << "04";
        QTest::newRow("extraordinary") << 2 << "E" << "99";
        QTest::newRow("none chosen") << 0 << "O" << "04";
    }

    void extraordinaryPayrollHasNoPeriodicity()
    {
        QFETCH(int, position);
        QFETCH(QString, type);
        QFETCH(QString, periodicity);
        QCOMPARE(PayrollTypeCode(position), type);
        QCOMPARE(PeriodicityCode(type, QStringLiteral("04  -  Quincenal")), periodicity);
    }

    void receipt40IsIssuedAgainstTheSandbox()
    {
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        // The early skip happens before any folder is made, so a build without the library or the
        // demo CSD reports why and passes.
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        ReceiptRequest r = demoRequest40(csd, password, work.filePath(QStringLiteral("Recibos")));
        // IssueReceipt is given an existing folder; the 3.3 sandbox test leaves it to the library
        // to create it.
        QDir().mkpath(r.folder);

        const ReceiptOutcome outcome = IssueReceipt(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const QString xml = outcome.basePath + QStringLiteral(".XML");
        const auto e = elementsOf(xml);
        const auto comprobante = e.value("Comprobante");
        QCOMPARE(comprobante.value("Version").toString(), QStringLiteral("4.0"));
        QCOMPARE(comprobante.value("Exportacion").toString(), QStringLiteral("01"));
        // A 4.0 payroll receipt is required to carry no FormaPago attribute and Exportacion "01".
        // Its Total 4375.18 is the same as the 3.3 demo receipt.
        QVERIFY(!comprobante.hasAttribute("FormaPago"));
        QCOMPARE(comprobante.value("Total").toString(), QStringLiteral("4375.18"));
        const auto receptors = e.values("Receptor");
        // Here the receiver without Curp is wanted, the CFDI's own Receptor, which carries the
        // fiscal address, regime and use. The other tests pick the payroll complement's Receptor,
        // the one that has Curp.
        const auto receptor = receptors.first().hasAttribute("Curp") ? receptors.last() : receptors.first();
        QCOMPARE(receptor.value("DomicilioFiscalReceptor").toString(), QStringLiteral("44100"));
        QCOMPARE(receptor.value("RegimenFiscalReceptor").toString(), QStringLiteral("605"));
        QCOMPARE(receptor.value("UsoCFDI").toString(), QStringLiteral("CN01"));
        QCOMPARE(e.value("Concepto").value("ObjetoImp").toString(), QStringLiteral("01"));
        QCOMPARE(e.values("HorasExtra").size(), 3);
        // The seal is checked only where openssl is installed; without it the test goes on to the
        // schema.
        if (!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QVERIFY(sealVerifies(outcome, r.company.rutaCer));
        SKIP_UNLESS_SAT_SCHEMA(QStringLiteral("cfdi40-nomina12-tfd11.xsd"));
        QByteArray complaint;
        QVERIFY2(validates(QStringLiteral("cfdi40-nomina12-tfd11.xsd"), xml, &complaint), complaint.constData());
    }

    // A stamped receipt read back (a record rebuilt, a PDF made later): its values and QR as the
    // stamp gave them; a receipt altered after its seal, or with another's stamp, is refused.
    void aStampedReceiptIsReadBackOnlyWhileItsSealAndStampHold()
    {
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        ReceiptRequest r = demoRequest40(csd, password, work.filePath(QStringLiteral("Recibos")));
        QDir().mkpath(r.folder);
        const ReceiptOutcome issued = IssueReceipt(r);
        QVERIFY2(issued.ok, qPrintable(issued.error));
        const QString xml = issued.basePath + QStringLiteral(".XML");
        QFile file(xml);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        file.close();

        const ReceiptOutcome read = ReadStampedReceipt(xml);
        QVERIFY2(read.ok, qPrintable(read.error));
        // Every value but entries 1 and 10 must be read back from the stamped XML exactly as
        // issuing gave it.
        for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17})
            QCOMPARE(read.values.value(i), issued.values.value(i));
        QCOMPARE(read.qrBmp, issued.qrBmp);
        // Reading back must produce the QR in memory only; no .bmp file may be left beside the
        // XML.
        QVERIFY(!QFile::exists(xml + QStringLiteral(".bmp")));
        // ReadReceiptFileFacts recovers the UUID, folio, employee code and period from the file
        // alone, which lets a record be rebuilt from the XML.
        const ReceiptFileFacts facts = ReadReceiptFileFacts(xml);
        QCOMPARE(facts.uuid, issued.values.value(0));
        QCOMPARE(facts.folio, r.company.folio);
        QCOMPARE(facts.codigo, r.employee.codigo);
        QCOMPARE(facts.start, r.start);
        QCOMPARE(facts.end, r.end);

        const QByteArray total = "Total=\"4375.18\"";
        QVERIFY(original.contains(total));
        const QString uuid = issued.values.value(0);
        const QList<QPair<QByteArray, QByteArray>> changes{
            {total, "Total=\"4375.19\""},                                            // altered after its seal
            {"SelloCFD=\"", "SelloCFD=\"A"},                                        // another receipt's stamp
            {"UUID=\"" + uuid.toLatin1() + "\"", "UUID=\"\""},                      // a stamp cut short
            {"</cfdi:Comprobante>", "</cfdi:Comprobante"},                          // not XML
        };
        // Each change is applied to a fresh copy of the original, so every variant carries exactly
        // one alteration. Every variant must be refused with code 8 and a message.
        for (const auto& [from, to] : changes) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The copy is needed because QByteArray::replace works in place; without it the
            // original would change and the alterations would pile up.
            file.write(QByteArray(original).replace(from, to));
            file.close();
            const ReceiptOutcome refused = ReadStampedReceipt(xml);
            QVERIFY2(!refused.ok, from.constData());
            QCOMPARE(refused.code, 8);
            QVERIFY(!refused.error.isEmpty());
        }
    }

    // SAT forbids the bank beside a CLABE; beside a plain account it is required.
    void bankIsLeftOutBesideAClabe_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("bank");
        // An 18-digit account is treated as a CLABE and must leave out Banco, while a 10-digit
        // account must carry it. In both cases the account itself is written as given.
        QTest::newRow("CLABE") << "002180700000000011" << false;
        QTest::newRow("account") << "0123456789" << true;
    }

    void bankIsLeftOutBesideAClabe()
    {
        QFETCH(QString, account);
        QFETCH(bool, bank);
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        ReceiptRequest r = demoRequest(csd, password, work.filePath(QStringLiteral("Recibos")));
        r.employee.ctaBco = account;
        QDir().mkpath(r.folder);
        const ReceiptOutcome outcome = IssueReceipt(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const auto receptors = elementsOf(outcome.basePath + QStringLiteral(".XML")).values("Receptor");
        // The receiver with Curp is the payroll complement's Receptor, which holds CuentaBancaria
        // and Banco.
        const auto receptor = receptors.first().hasAttribute("Curp") ? receptors.first() : receptors.last();
        QCOMPARE(receptor.value("CuentaBancaria").toString(), account);
        QCOMPARE(receptor.hasAttribute("Banco"), bank);
    }

    // A fortnight of 350.00 a day paid in April 2026: 394.07 of ISR less 264.30 of subsidy. The
    // subsidy is reported as caused, with a payment of 0.00, and SAT's rules accept it.
    void subsidyCausedIsReported_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("CFDI 3.3") << "3.3";
        QTest::newRow("CFDI 4.0") << "4.0";
    }
    void subsidyCausedIsReported()
    {
        QFETCH(QString, version);
        // The ISR line carries 129.77 withheld, which is 394.07 of ISR less 264.30 of subsidy. The
        // subsidy rides on that line as subsidioCausado.
        ReceiptLine isr = deduction("002", 129.77);
        isr.subsidioCausado = 264.30;
        // A fortnight of 350.00 a day is 15 × 350.00 = 5250.00 of salary, and IMSS is 131.25.
        const QList<ReceiptLine> lines = {perception("001", 5250, 0), deduction("001", 131.25), isr};
        const ReceiptTotals totals = TotalsOf(lines);
        QCOMPARE(totals.subsidyCaused, qint64(26430));
        QCOMPARE(totals.withheldIsr, qint64(12977));
        // The subsidy is not added to the net: 525000 - 13125 - 12977 = 498898 cents, the Total of
        // 4988.98 checked below.
        QCOMPARE(totals.net(), qint64(525000 - 13125 - 12977));  // the subsidy is not paid

        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        ReceiptRequest r = demoRequest(csd, password, work.filePath(QStringLiteral("Recibos")));
        r.lines = lines;
        // Clearing the overtime matters because these lines have no 019 perception for the demo
        // blocks to match.
        r.overtime.clear();
        r.company.version = version;
        r.company.nombre = QStringLiteral("ESCUELA KEMPER URGATE");
        r.employee.cpFiscal = QStringLiteral("44100");
        // The daily salary is set to the 350.00 the fortnight was worked out from.
        r.employee.sdi = 350;
        QDir().mkpath(r.folder);

        const ReceiptOutcome outcome = IssueReceipt(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));  // the sandbox checks SAT's rules
        const QString xml = outcome.basePath + QStringLiteral(".XML");
        const auto e = elementsOf(xml);
        // The subsidy shows up as exactly one OtroPago of type 002 with Importe 0.00, with
        // SubsidioCausado 264.30 inside it, so TotalOtrosPagos stays 0.00.
        QCOMPARE(e.values("OtroPago").size(), 1);
        QCOMPARE(e.value("OtroPago").value("TipoOtroPago").toString(), QStringLiteral("002"));
        QCOMPARE(e.value("OtroPago").value("Importe").toString(), QStringLiteral("0.00"));
        QCOMPARE(e.value("SubsidioAlEmpleo").value("SubsidioCausado").toString(), QStringLiteral("264.30"));
        QCOMPARE(e.value("Deducciones").value("TotalImpuestosRetenidos").toString(), QStringLiteral("129.77"));
        QCOMPARE(e.value("Nomina").value("TotalOtrosPagos").toString(), QStringLiteral("0.00"));
        QCOMPARE(e.value("Comprobante").value("Total").toString(), QStringLiteral("4988.98"));

        // The request kept for printing and settling carries the subsidy too.
        ReceiptRequest back;
        // The request is converted to JSON and back; the check is that subsidioCausado comes
        // through, since the kept request is what later printing and settling read.
        QVERIFY(RequestFromJson(RequestToJson(r), &back));
        QCOMPARE(back.lines.last().subsidioCausado, 264.30);

        const QString schema = version == QStringLiteral("4.0") ? QStringLiteral("cfdi40-nomina12-tfd11.xsd")
                                                                : QStringLiteral("cfdi33-nomina12-tfd11.xsd");
        SKIP_UNLESS_SAT_SCHEMA(schema);
        QByteArray complaint;
        QVERIFY2(validates(schema, xml, &complaint), complaint.constData());
    }

    void receiverOf40NeedsTheFiscalPostalCode_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("postalCode");
        QTest::addColumn<bool>("refused");
        // A 4.0 receiver needs exactly five digits. Empty, four digits and a letter are all
        // refused, while 3.3 needs no postal code at all.
        QTest::newRow("4.0 with its code") << "4.0" << "44100" << false;
        QTest::newRow("4.0 without") << "4.0" << "" << true;
        QTest::newRow("4.0 four digits") << "4.0" << "4410" << true;
        QTest::newRow("4.0 letters") << "4.0" << "4410A" << true;
        QTest::newRow("3.3 without") << "3.3" << "" << false;
    }

    void receiverOf40NeedsTheFiscalPostalCode()
    {
        QFETCH(QString, version);
        QFETCH(QString, postalCode);
        QFETCH(bool, refused);
        ReceiptEmployee e = completeEmployee();
        e.cpFiscal = postalCode;
        const QString problem = ReceiverProblem(e, version);
        // A refusal must name the employee by code and name and name the "C.P. Fiscal" box, so the
        // user can find what to fix.
        QCOMPARE(!problem.isEmpty(), refused);
        if (refused)
            QVERIFY2(problem.contains(QStringLiteral("7 ANA")) && problem.contains(QStringLiteral("C.P. Fiscal")),
                     qPrintable(problem));
    }

    // A PAC refuses these on any CFDI version: the receipt names the box before a folio is taken.
    void receiverWithDataOffSatPatternIsRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        // Each row breaks one field of the otherwise valid employee; `box` is the quoted label the
        // message must name, and empty means the value must be accepted.
        QTest::newRow("RFC of 5") << "rfc" << "XOJI7" << "RFC:";
        QTest::newRow("no RFC") << "rfc" << "" << "RFC:";
        QTest::newRow("CURP short") << "curp" << "XOJI740919MDFDMN0" << "CURP:";
        QTest::newRow("no CURP") << "curp" << "" << "CURP:";
        QTest::newRow("NSS letters") << "nss" << "1234567890A" << "N.S.S.:";
        QTest::newRow("account of 13") << "cuenta" << "1234567890123" << "Cuenta Bancaria:";
        // This CLABE differs from the valid one only in its last digit, so ReceiverProblem must
        // check the CLABE's check digit, not just its length.
        QTest::newRow("CLABE check digit") << "cuenta" << "002180700000000010" << "Cuenta Bancaria:";
        QTest::newRow("salary 0") << "salario" << "0" << "Salario Diario";
        QTest::newRow("valid CLABE") << "cuenta" << "002180700000000011" << "";
        // A 16-digit card number and an empty account are both accepted, while 13 digits are
        // refused.
        QTest::newRow("card of 16") << "cuenta" << "4152313012345678" << "";
        QTest::newRow("no account") << "cuenta" << "" << "";
    }

    void receiverWithDataOffSatPatternIsRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, box);
        ReceiptEmployee e = completeEmployee();
        if (field == QStringLiteral("rfc"))
            e.rfc = value;
        else if (field == QStringLiteral("curp"))
            e.curp = value;
        else if (field == QStringLiteral("nss"))
            e.nss = value;
        else if (field == QStringLiteral("cuenta"))
            e.ctaBco = value;
        else
            e.sdi = value.toDouble();
        // Each pattern is required on both versions alike, unlike the fiscal postal code, which
        // only 4.0 demands.
        for (const QString version : {QStringLiteral("3.3"), QStringLiteral("4.0")}) {
            const QString problem = ReceiverProblem(e, version);
            if (box.isEmpty()) {
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                continue;
            }
            // The message must quote the box label in double quotes and say that no folio was
            // used, because the check runs before a folio is taken.
            QVERIFY2(problem.contains(QStringLiteral("7 ANA")) && problem.contains(QLatin1Char('"') + box + QLatin1Char('"'))
                         && problem.contains(QStringLiteral("No se usó ningún folio")),
                     qPrintable(problem));
        }
    }

    void receiptIsIssuedAgainstTheSandbox()
    {
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;

        ReceiptRequest r = demoRequest(csd, password, work.filePath(QStringLiteral("Recibos")));

        const ReceiptOutcome outcome = IssueReceipt(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const QString xml = outcome.basePath + QStringLiteral(".XML");
        // The base name is RFC, dash, serie and folio, with ".XML" in capitals.
        QCOMPARE(QFileInfo(xml).fileName(), QStringLiteral("EKU9003173C9-A15.XML"));
        QVERIFY(QFile::exists(xml));
        // "BM" is the signature at the start of a BMP file, so the QR arrives as bitmap bytes in
        // memory.
        QVERIFY(outcome.qrBmp.startsWith("BM"));
        QCOMPARE(outcome.values.size(), 21);
        QVERIFY(!outcome.values[0].isEmpty());  // the UUID
        // Only the XML is written to the folder; the QR stays in outcome.qrBmp.
        QCOMPARE(QDir(r.folder).entryList(QDir::Files), QStringList{"EKU9003173C9-A15.XML"});

        const auto e = elementsOf(xml);
        const auto comprobante = e.value("Comprobante");
        QCOMPARE(comprobante.value("SubTotal").toString(), QStringLiteral("4912.50"));
        QCOMPARE(comprobante.value("Descuento").toString(), QStringLiteral("537.32"));
        QCOMPARE(comprobante.value("Total").toString(), QStringLiteral("4375.18"));
        const auto receptor = e.values("Receptor");
        const auto nominaReceptor = receptor.first().hasAttribute("Curp") ? receptor.first() : receptor.last();
        // Position 1 gives contract "01", working day "01" and risk "1". ClaveEntFed "JAL" is the
        // state part of "MEX - JAL - Jalisco".
        QCOMPARE(nominaReceptor.value("TipoContrato").toString(), QStringLiteral("01"));
        QCOMPARE(nominaReceptor.value("TipoJornada").toString(), QStringLiteral("01"));
        QCOMPARE(nominaReceptor.value("RiesgoPuesto").toString(), QStringLiteral("1"));
        QCOMPARE(nominaReceptor.value("ClaveEntFed").toString(), QStringLiteral("JAL"));
        QCOMPARE(e.value("Nomina").value("NumDiasPagados").toString(), QStringLiteral("15"));
        const auto percepciones = e.values("Percepcion");  // QMultiMap: newest first
        QCOMPARE(percepciones.size(), 2);
        // The P01 own code belongs to the first 001 line; since QMultiMap lists the newest first,
        // that line is the last entry.
        QCOMPARE(percepciones.last().value("Clave").toString(), QStringLiteral("P01"));
        QCOMPARE(percepciones.last().value("TipoPercepcion").toString(), QStringLiteral("001"));
        QCOMPARE(e.values("HorasExtra").size(), 3);
        // The "002" line gives TotalImpuestosRetenidos 420.25, and the "001" line of 117.0684
        // rounded gives TotalOtrasDeducciones 117.07.
        QCOMPARE(e.value("Deducciones").value("TotalImpuestosRetenidos").toString(), QStringLiteral("420.25"));
        QCOMPARE(e.value("Deducciones").value("TotalOtrasDeducciones").toString(), QStringLiteral("117.07"));
        QCOMPARE(e.value("OtroPago").value("TipoOtroPago").toString(), QStringLiteral("002"));

        // The seal verifies with the certificate over the cadena original the library reports.
        if (!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QVERIFY(sealVerifies(outcome, r.company.rutaCer));

        // Not a salaried worker: SAT allows him no employment subsidy, so no other payments.
        r.employee.regContrat = QStringLiteral("09 - Asimilados Honorarios");
        // These two changes go together, and both are restored after this receipt so the next ones
        // issue as salaried.
        r.employee.tipoCont = 9;  // a contract without a working relationship goes with that regime
        // Each later receipt takes a new folio because IssueReceipt refuses to write over an XML
        // already at a base name, as anEarlierReceiptIsNeverWrittenOver shows.
        r.company.folio = 17;
        const ReceiptOutcome fees = IssueReceipt(r);
        QVERIFY2(fees.ok, qPrintable(fees.error));
        const auto feesXml = elementsOf(fees.basePath + QStringLiteral(".XML"));
        QVERIFY(!feesXml.contains("OtroPago"));
        QVERIFY(!feesXml.value("Nomina").hasAttribute("TotalOtrosPagos"));
        r.employee.regContrat = QStringLiteral("02 - Sueldos");
        r.employee.tipoCont = 1;

        // An extraordinary payroll: TipoNomina E with PeriodicidadPago 99, which SAT's checks and
        // schema accept.
        r.company.tipoNom = 2;
        // TipoNomina "E" requires PeriodicidadPago "99", the same mapping
        // extraordinaryPayrollHasNoPeriodicity checks without the library.
        r.company.folio = 18;
        const ReceiptOutcome extraordinary = IssueReceipt(r);
        QVERIFY2(extraordinary.ok, qPrintable(extraordinary.error));
        const QString extraXml = extraordinary.basePath + QStringLiteral(".XML");
        const auto extra = elementsOf(extraXml);
        QCOMPARE(extra.value("Nomina").value("TipoNomina").toString(), QStringLiteral("E"));
        const auto extraReceptors = extra.values("Receptor");
        const auto extraReceptor =
            extraReceptors.first().hasAttribute("Curp") ? extraReceptors.first() : extraReceptors.last();
        QCOMPARE(extraReceptor.value("PeriodicidadPago").toString(), QStringLiteral("99"));
        // Restored so the failing issue below differs from the first receipt only in its password.
        r.company.tipoNom = 1;

        // A wrong key password: the library's reason, and nothing written.
        r.company.clave = db::secret::Protect(QStringLiteral("no-es-la-clave"));
        // Folio 16 is free, so the refusal can only come from the wrong password; the folder
        // listing then shows that nothing named A16 was written.
        r.company.folio = 16;
        const ReceiptOutcome failed = IssueReceipt(r);
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.contains(QStringLiteral("contraseña")), qPrintable(failed.error));
        QCOMPARE(QDir(r.folder).entryList(QDir::Files),
                 (QStringList{"EKU9003173C9-A15.XML", "EKU9003173C9-A17.XML", "EKU9003173C9-A18.XML"}));

        SKIP_UNLESS_SAT_SCHEMA(QStringLiteral("cfdi33-nomina12-tfd11.xsd"));
        // The first receipt and the extraordinary one are validated against the 3.3 schema; the
        // fees receipt is not.
        for (const QString& issued : {xml, extraXml}) {
            QByteArray complaint;
            QVERIFY2(validates(QStringLiteral("cfdi33-nomina12-tfd11.xsd"), issued, &complaint), complaint.constData());
        }
    }

    // The library is asked never to write over a receipt: an earlier XML at the name stays as it
    // is and nothing is sealed or stamped.
    void anEarlierReceiptIsNeverWrittenOver()
    {
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        const ReceiptRequest r = demoRequest(csd, password, work.filePath(QStringLiteral("Recibos")));
        QDir().mkpath(r.folder);
        // The earlier file is written at exactly the base name the request will produce, from the
        // same folder, RFC, serie and folio.
        const QString xml = BasePath(r.folder, r.company.rfc, r.company.serie, r.company.folio) + QStringLiteral(".XML");
        QFile earlier(xml);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("<recibo anterior/>");
        earlier.close();

        const ReceiptOutcome outcome = IssueReceipt(r);
        // The refusal must come with code 19 and name the file; the earlier content must be left
        // byte for byte and no new file may appear.
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.code, 19);
        QVERIFY2(outcome.error.contains(QFileInfo(xml).fileName()), qPrintable(outcome.error));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("<recibo anterior/>"));
        QCOMPARE(QDir(r.folder).entryList(QDir::Files), QStringList{QFileInfo(xml).fileName()});
    }

    // Whether the company's certificate and key can seal, asked before any folio is taken.
    void csdThatDoesNotOpenIsFound_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");  // a word of the reason; empty when the CSD is sound
        // The three faults are a wrong password, a key path that does not exist, and the
        // certificate given as the key. The last two must both point at the .KEY.
        QTest::newRow("sound") << "" << "";
        QTest::newRow("another password") << "password" << "contraseña";
        QTest::newRow("no key file") << "no key" << ".KEY";
        QTest::newRow("the certificate as the key") << "cer as key" << ".KEY";
    }
    void csdThatDoesNotOpenIsFound()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        // Only the company part of the demo request is used; the folder argument does not matter
        // here.
        ReceiptCompany c = demoRequest(csd, password, work.path()).company;
        if (fault == QStringLiteral("password"))
            c.clave = db::secret::Protect(QStringLiteral("no-es-la-clave"));
        else if (fault == QStringLiteral("no key"))
            c.rutaKey = work.filePath(QStringLiteral("no-existe.key"));
        else if (fault == QStringLiteral("cer as key"))
            c.rutaKey = c.rutaCer;
        const QString problem = CsdProblem(c);
        if (reason.isEmpty()) {
            QCOMPARE(problem, QString());
            return;
        }
        QVERIFY2(problem.contains(reason) && problem.contains(QStringLiteral("Datos Fiscales")), qPrintable(problem));
        // The message may name the fault and the "Datos Fiscales" screen but must never echo the
        // demo password.
        QVERIFY(!problem.contains(password));
    }

    // SAT wants every deduction above zero: one of 0.00 stays a line of the calculation and is
    // left out of the receipt and its totals; the subsidy its ISR line carries is still reported.
    void deductionOfNothingIsLeftOut_data()
    {
        QTest::addColumn<QList<ReceiptLine>>("lines");
        QTest::addColumn<qint64>("deductions");
        QTest::addColumn<bool>("isr");
        QTest::addColumn<bool>("others");
        QTest::addColumn<qint64>("subsidy");
        QTest::newRow("minimum wage: IMSS and ISR of 0.00")
            << QList<ReceiptLine>{perception("001", 4725.60, 0), deduction("001", 0), deduction("002", 0)} << qint64(0)
            << false << false << qint64(0);
        ReceiptLine offset = deduction("002", 0);
        offset.subsidioCausado = 123.34;
        // An ISR line of 0.00 is dropped from the ISR total, yet its 123.34 of subsidy is still
        // counted (12334 cents). IMSS alone gives deductions 2375 and others true.
        QTest::newRow("ISR wholly offset by the subsidy")
            << QList<ReceiptLine>{perception("001", 1000, 0), deduction("001", 23.75), offset} << qint64(2375) << false
            << true << qint64(12334);
        // 0.004 rounds to 0 cents, so that line counts as nothing, while the 10.00 ISR line
        // remains: deductions 1000, isr true, others false.
        QTest::newRow("less than half a cent") << QList<ReceiptLine>{perception("001", 1000, 0), deduction("001", 0.004),
                                                                      deduction("002", 10)}
                                               << qint64(1000) << true << false << qint64(0);
    }
    void deductionOfNothingIsLeftOut()
    {
        QFETCH(QList<ReceiptLine>, lines);
        QFETCH(qint64, deductions);
        QFETCH(bool, isr);
        QFETCH(bool, others);
        QFETCH(qint64, subsidy);
        const ReceiptTotals t = TotalsOf(lines);
        QCOMPARE(t.deductions, deductions);
        QCOMPARE(t.hasIsr, isr);
        QCOMPARE(t.hasOtherDeductions, others);
        QCOMPARE(t.subsidyCaused, subsidy);
        // Holds on every row: the ISR and other-deduction totals always add up to all deductions,
        // so dropping a zero line removes it from both places.
        QCOMPARE(t.withheldIsr + t.otherDeductions, t.deductions);
    }

    // A 4.0 receipt of a minimum-wage fortnight: nothing withheld, no deduction of 0.00, and SAT's
    // rules and schema accept it.
    void minimumWageReceiptPassesSatChecks()
    {
        const QString csd = QStringLiteral(ZELQOR_DEMO_CSD_DIR);
        QString password;
        if (const QString why = whyNoLibrary(csd, &password); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir work;
        ReceiptRequest r = demoRequest40(csd, password, work.filePath(QStringLiteral("Recibos")));
        // 315.04 × 15 = 4725.60, the salary line below. The sbc differs from the sdi.
        r.employee.sdi = 315.04;
        r.employee.sbc = 330.58;
        r.lines = {perception("001", 4725.60, 0), deduction("001", 0), deduction("002", 0)};
        r.overtime.clear();
        QDir().mkpath(r.folder);

        const ReceiptOutcome outcome = IssueReceipt(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));  // the sandbox checks SAT's rules
        const QString xml = outcome.basePath + QStringLiteral(".XML");
        const auto e = elementsOf(xml);
        // With both deductions at 0.00, the receipt must carry no Deducciones block and no
        // Descuento on the Comprobante or the Concepto, so Total equals the 4725.60 of
        // perceptions.
        QVERIFY(!e.contains("Deducciones"));
        QVERIFY(!e.contains("Deduccion"));
        QVERIFY(!e.value("Nomina").hasAttribute("TotalDeducciones"));
        QVERIFY(!e.value("Comprobante").hasAttribute("Descuento"));
        QVERIFY(!e.value("Concepto").hasAttribute("Descuento"));
        QCOMPARE(e.value("Comprobante").value("Total").toString(), QStringLiteral("4725.60"));
        // SubsidioCausado 0.00 is still written even though no ISR line carries a subsidy.
        QCOMPARE(e.value("SubsidioAlEmpleo").value("SubsidioCausado").toString(), QStringLiteral("0.00"));
        SKIP_UNLESS_SAT_SCHEMA(QStringLiteral("cfdi40-nomina12-tfd11.xsd"));
        QByteArray complaint;
        QVERIFY2(validates(QStringLiteral("cfdi40-nomina12-tfd11.xsd"), xml, &complaint), complaint.constData());
    }
};

// Runs the tests under a QCoreApplication without a GUI; whyNoLibrary needs that instance to find
// the program's folder.
QTEST_GUILESS_MAIN(TestRecibo)
#include "tst_recibo.moc"
