// The road of a receipt from its request to a settled record, with the library's answers
// scripted and a failure injected between each two steps: every folio has at most one UUID, no
// receipt file is ever written over, and a pending receipt stays pending until its own service
// settles it.
#include "../masterdata/FormFixture.h"

#include "cfdi/ReceiptIssuer.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUuid>

using namespace cfdi;

namespace {
// What the scripted library does with the next call.
enum class Answer { Stamp, Unknown, Refuse, BadPassword, AccountRefused, OtherAccount, StampedNotWritten };

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A stand-in for the library that acts as it does on disk: a stamped receipt's XML, a pending
// file kept while no verdict came, nothing for a refusal.
struct ScriptedLibrary {
    QList<Answer> answers;  // one per call; Stamp when none is left
    int issues = 0;
    int recoveries = 0;
    QStringList uuids;  // every UUID handed out

    Answer next() { return answers.isEmpty() ? Answer::Stamp : answers.takeFirst(); }

    // The sealed receipt of `base` as a file holds it (what a pending file keeps), its stamp added
    // when given: serie and folio from the name, the employee and period of the last request.
    QByteArray receipt(const QString& base, const QString& uuid = {}) const
    {
        const QString name = QFileInfo(base).fileName();  // RFC-A15
        const QString serieFolio = name.section(u'-', 1);
        const qsizetype digits = serieFolio.indexOf(QRegularExpression(QStringLiteral("[0-9]+$")));
        const QByteArray stamp = uuid.isEmpty() ? QByteArray()
                                                : "<tfd:TimbreFiscalDigital UUID=\"" + uuid.toLatin1() + "\"/>";
        return "<cfdi:Comprobante xmlns:cfdi=\"http://www.sat.gob.mx/cfd/4\" "
               "xmlns:nomina12=\"http://www.sat.gob.mx/nomina12\" "
               "xmlns:tfd=\"http://www.sat.gob.mx/TimbreFiscalDigital\" Version=\"4.0\" Serie=\"" + serieFolio.left(digits).toLatin1() + "\" Folio=\"" +
               serieFolio.mid(digits).toLatin1() + "\" Sello=\"sello-" + name.toLatin1() +
               "\"><cfdi:Emisor Rfc=\"" + name.section(u'-', 0, 0).toLatin1() +
               "\"/><cfdi:Complemento><nomina12:Nomina FechaPago=\"" + payment.toString(Qt::ISODate).toLatin1() +
               "\" FechaInicialPago=\"" + start.toString(Qt::ISODate).toLatin1() + "\" FechaFinalPago=\"" +
               end.toString(Qt::ISODate).toLatin1() + "\"><nomina12:Receptor NumEmpleado=\"" +
               QByteArray::number(employee) + "\"/></nomina12:Nomina>" + stamp +
               "</cfdi:Complemento></cfdi:Comprobante>";
    }
    qint64 employee = 0;
    QDate start, end, payment;

    ReceiptOutcome stamp(const QString& base)
    {
        ReceiptOutcome o;
        o.basePath = base;
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        uuids << uuid;
        // Written only where nothing is, as the library does when asked never to overwrite.
        QFile xml(base + QStringLiteral(".XML"));
        if (!xml.open(QIODevice::NewOnly)) {
            o.code = 19;
            o.error = QStringLiteral("ya existe");
            return o;
        }
        xml.write(receipt(base, uuid));
        QFile::remove(PendingPath(base));
        o.ok = true;
        o.values = QStringList{uuid};
        return o;
    }

    // The library's reading of a stamped XML: its UUID, serie and folio, when it has a stamp.
    static ReceiptOutcome read(const QString& xmlPath)
    {
        ReceiptOutcome o;
        const ReceiptFileFacts facts = ReadReceiptFileFacts(xmlPath);
        if (facts.uuid.isEmpty()) {
            o.code = 8;
            o.error = QStringLiteral("no lleva timbre");
            return o;
        }
        o.ok = true;
        o.values.fill(QString(), 21);
        o.values[0] = facts.uuid;
        o.values[12] = facts.serie;
        o.values[13] = QString::number(facts.folio);
        return o;
    }

    ReceiptOutcome answer(Answer a, const QString& base)
    {
        ReceiptOutcome o;
        o.basePath = base;
        switch (a) {
        case Answer::Stamp:
            return stamp(base);
        case Answer::Unknown:
            if (!QFile::exists(PendingPath(base)))
                writeFile(PendingPath(base), receipt(base));
            o.code = 14;
            o.error = QStringLiteral("sin respuesta del servicio");
            return o;
        case Answer::StampedNotWritten:  // stamped, and the disk refused its XML: the pending file stays
            if (!QFile::exists(PendingPath(base)))
                writeFile(PendingPath(base), receipt(base));
            o.code = 11;
            o.error = QStringLiteral("No se pudo escribir el archivo: disco lleno. El comprobante sí quedó timbrado "
                                     "(UUID 0F0F0F0F-0000-4000-8000-000000000001).");
            return o;
        case Answer::Refuse:
            o.code = 15;
            o.error = QStringLiteral("el servicio rechazó el sello");
            return o;
        case Answer::BadPassword:
            o.code = 5;
            o.error = QStringLiteral("la contraseña no abre la llave");
            return o;
        case Answer::AccountRefused:  // the pending file stays: a refused login proves nothing
            o.code = 10;
            o.error = QStringLiteral("usuario o contraseña no válidos");
            return o;
        case Answer::OtherAccount:
            o.code = 20;
            o.error = QStringLiteral("otra cuenta");
            return o;
        }
        return o;
    }

    ReceiptIssuer issuer()
    {
        return ReceiptIssuer(
            [this](const ReceiptRequest& r) {
                ++issues;
                employee = r.employee.codigo;
                start = r.start;
                end = r.end;
                payment = r.payment;
                return answer(next(), BasePath(r.folder, r.company.rfc, r.company.serie, r.company.folio));
            },
            [this](const QString& base, const StampingAccount&) {
                ++recoveries;
                return answer(next(), base);
            },
            {}, &ScriptedLibrary::read);
    }
};

ReceiptRequest request(FormFixture& f, qint64 employee = 1, const QDate& start = QDate(2026, 12, 1))
{
    ReceiptRequest r;
    if (!ReadReceiptCompany(&r.company))
        qFatal("no company row");
    r.employee.codigo = employee;
    r.employee.nombre = QStringLiteral("JUAN PEREZ LOPEZ");
    r.lines = {{employee, QStringLiteral("001"), QStringLiteral("Sueldo"), 4500, 0, QStringLiteral("001"),
                kPerceptionKind, 4500}};
    r.start = start;
    r.end = start.addDays(14);
    r.payment = r.end;
    r.daysPaid = QStringLiteral("15");
    r.issuedAt = QDateTime::currentDateTime();
    r.account = {QStringLiteral("finkok"), QStringLiteral("timbrador@empresa.mx"), QStringLiteral("secreta")};
    r.folder = f.dir.filePath(QStringLiteral("Recibos"));
    QDir().mkpath(r.folder);
    return r;
}

qint64 nextFolio(FormFixture& f) { return f.query("Select Folioint from Empresa")[0][0].toLongLong(); }

db::IssuedReceipt byFolio(qint64 folio)
{
    db::DataSource source;
    return db::ReceiptBySerieFolio(source, QStringLiteral("A"), folio).value_or(db::IssuedReceipt());
}

// The XML files of the folder with their UUIDs: one UUID per folio, or the test fails.
QMap<QString, QString> uuidsOnDisk(const QString& folder)
{
    QMap<QString, QString> out;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.XML")}, QDir::Files))
        out.insert(name, UuidOfReceipt(QDir(folder).filePath(name)));
    return out;
}

// Another connection holds the database's write lock while it lives.
struct WriteLock {
    db::DataSource source;
    WriteLock() { source.Execute(QStringLiteral("BEGIN IMMEDIATE")); }
    ~WriteLock() { source.Execute(QStringLiteral("ROLLBACK")); }
};
}  // namespace

class ReceiptIssuerTest : public QObject {
    Q_OBJECT

private slots:
    void outcomeIsRecordedUnderTheReservedFolio_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("pendingKept");
        QTest::newRow("stamped") << int(Answer::Stamp) << int(IssueResult::Kind::Stamped) << "timbrado" << false;
        QTest::newRow("no verdict") << int(Answer::Unknown) << int(IssueResult::Kind::Pending) << "pendiente" << true;
        QTest::newRow("refused by the service") << int(Answer::Refuse) << int(IssueResult::Kind::Refused) << "rechazado"
                                                << false;
        QTest::newRow("never reached a service") << int(Answer::BadPassword) << int(IssueResult::Kind::NotStamped)
                                                 << "no timbrado" << false;
    }

    void outcomeIsRecordedUnderTheReservedFolio()
    {
        QFETCH(int, answer);
        QFETCH(int, kind);
        QFETCH(QString, state);
        QFETCH(bool, pendingKept);
        FormFixture f;
        ScriptedLibrary library{{Answer(answer)}};
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        const ReceiptRequest r = request(f);
        const IssueResult result = issuer.Issue(r);
        QCOMPARE(int(result.kind), kind);
        QCOMPARE(result.request.company.folio, folio);
        QCOMPARE(nextFolio(f), folio + 1);  // used whatever became of it
        const db::IssuedReceipt row = byFolio(folio);
        QCOMPARE(db::ReceiptStateText(row.state), state);
        QCOMPARE(row.codigo, qint64(1));
        QCOMPARE(row.start, r.start);
        QCOMPARE(row.service, QStringLiteral("finkok"));
        QCOMPARE(row.user, QStringLiteral("timbrador@empresa.mx"));
        QCOMPARE(row.uuid, library.uuids.value(0));
        QCOMPARE(QFile::exists(PendingPath(BasePath(r.folder, r.company.rfc, QStringLiteral("A"), folio))), pendingKept);
        db::DataSource source;
        QCOMPARE(db::ReceiptChanges(source, row.id).size(), 2);  // en proceso, then the outcome
        // The stored request never holds a password.
        QVERIFY(!row.request.contains(QStringLiteral("secreta")));
        ReceiptRequest stored;
        QVERIFY(RequestFromJson(row.request, &stored));
        QCOMPARE(stored.lines.size(), 1);
        QCOMPARE(stored.account.user, r.account.user);
        QVERIFY(stored.account.password.isEmpty());
    }

    // A CSD the stored password does not open is refused before a folio is taken, on every
    // receipt of a run; the library is asked once for the same files and password.
    void csdThatDoesNotOpenTakesNoFolio()
    {
        FormFixture f;
        ScriptedLibrary library;
        int checks = 0;
        ReceiptIssuer issuer(
            [&](const ReceiptRequest&) {
                ++library.issues;
                return ReceiptOutcome();
            },
            {},
            [&](const ReceiptCompany&) {
                ++checks;
                return QStringLiteral("La contraseña no abre la llave privada. Corríjalo en Datos Fiscales.");
            });
        const qint64 folio = nextFolio(f);
        for (qint64 employee : {1, 2}) {
            const IssueResult result = issuer.Issue(request(f, employee));
            QCOMPARE(int(result.kind), int(IssueResult::Kind::Blocked));
            QVERIFY2(result.message.contains(QStringLiteral("no abre la llave")), qPrintable(result.message));
            QCOMPARE(result.record.id, qint64(0));
        }
        QCOMPARE(checks, 1);
        QCOMPARE(library.issues, 0);
        QCOMPARE(nextFolio(f), folio);
        QCOMPARE(f.query("Select count(*) from Recibos_emitidos")[0][0].toInt(), 0);
    }

    // The database is write-locked by another program: before the folio no receipt is issued;
    // after the stamp, the outcome waits on disk and is recorded by the next receipt.
    void writeLockNeverCostsAReceiptItsFolio()
    {
        FormFixture f;
        ScriptedLibrary library;
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        {
            WriteLock lock;
            const IssueResult blocked = issuer.Issue(request(f));
            QCOMPARE(int(blocked.kind), int(IssueResult::Kind::Blocked));
            QVERIFY2(blocked.message.contains(QStringLiteral("No se timbró nada")), qPrintable(blocked.message));
        }
        QCOMPARE(library.issues, 0);
        QCOMPARE(nextFolio(f), folio);

        std::optional<WriteLock> lock;
        issuer.stepHook = [&](ReceiptIssuer::Step step) {
            if (step == ReceiptIssuer::Step::LibraryAnswered)
                lock.emplace();
            return true;
        };
        const IssueResult stamped = issuer.Issue(request(f));
        lock.reset();
        QCOMPARE(int(stamped.kind), int(IssueResult::Kind::Stamped));
        QVERIFY2(stamped.message.contains(QStringLiteral("No se pudo anotar")), qPrintable(stamped.message));
        // Stamped all the same: said so, with the UUID the operator may need to look it up.
        QVERIFY2(stamped.message.contains(QStringLiteral("quedó timbrado")) &&
                     stamped.message.contains(library.uuids.value(0)),
                 qPrintable(stamped.message));
        QCOMPARE(byFolio(folio).state, db::ReceiptState::InProgress);

        issuer.stepHook = {};
        issuer.Reconcile(0);
        QCOMPARE(byFolio(folio).state, db::ReceiptState::Stamped);
        QCOMPARE(byFolio(folio).uuid, library.uuids.value(0));
        QCOMPARE(int(issuer.Issue(request(f, 2)).kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(uuidsOnDisk(request(f).folder).size(), 2);
        QCOMPARE(nextFolio(f), folio + 2);
    }

    // Killed between the XML and the record: the receipt keeps its folio and its file, and is
    // recorded from the file afterwards.
    void killBetweenTheXmlAndTheRecord()
    {
        FormFixture f;
        ScriptedLibrary library;
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        issuer.stepHook = [](ReceiptIssuer::Step step) { return step != ReceiptIssuer::Step::LibraryAnswered; };
        QCOMPARE(int(issuer.Issue(request(f)).kind), int(IssueResult::Kind::Interrupted));
        const QString folder = request(f).folder;
        const QByteArray first = fileBytes(QDir(folder).filePath(QStringLiteral("EKU9003173C9-A%1.XML").arg(folio)));
        QVERIFY(!first.isEmpty());

        ReceiptIssuer restarted = library.issuer();
        restarted.Reconcile(0);
        QCOMPARE(byFolio(folio).state, db::ReceiptState::Stamped);
        QCOMPARE(int(restarted.Issue(request(f, 2)).kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(fileBytes(QDir(folder).filePath(QStringLiteral("EKU9003173C9-A%1.XML").arg(folio))), first);
        QCOMPARE(byFolio(folio + 1).state, db::ReceiptState::Stamped);
        QCOMPARE(uuidsOnDisk(folder).size(), 2);

        // Killed before anything was sent: nothing on disk, so it was never stamped.
        restarted.stepHook = [](ReceiptIssuer::Step step) { return step != ReceiptIssuer::Step::FolioReserved; };
        restarted.Issue(request(f, 3));
        restarted.stepHook = {};
        restarted.Reconcile(0);
        QCOMPARE(byFolio(folio + 2).state, db::ReceiptState::NotStamped);
        // A receipt being stamped right now by another copy of the program is left alone.
        restarted.stepHook = [](ReceiptIssuer::Step step) { return step != ReceiptIssuer::Step::FolioReserved; };
        restarted.Issue(request(f, 3));
        restarted.Reconcile();
        QCOMPARE(byFolio(folio + 3).state, db::ReceiptState::InProgress);
    }

    void aLoweredFolioNeverReplacesAReceipt()
    {
        FormFixture f;
        ScriptedLibrary library;
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        QCOMPARE(int(issuer.Issue(request(f)).kind), int(IssueResult::Kind::Stamped));
        const QString xml = QDir(request(f).folder).filePath(QStringLiteral("EKU9003173C9-A%1.XML").arg(folio));
        const QByteArray first = fileBytes(xml);

        // Its row says the folio is taken.
        QVERIFY(f.exec("Update Empresa set Folioint = ?", {folio}));
        const IssueResult taken = issuer.Issue(request(f, 2));
        QCOMPARE(int(taken.kind), int(IssueResult::Kind::Blocked));
        QVERIFY2(taken.message.contains(QStringLiteral("A%1").arg(folio)) &&
                     taken.message.contains(library.uuids.first()) &&
                     taken.message.contains(QStringLiteral("el %1 o uno mayor").arg(folio + 1)),
                 qPrintable(taken.message));
        QCOMPARE(library.issues, 1);
        QCOMPARE(nextFolio(f), folio);

        // The record lost (a database rebuilt): its file still says the folio is taken.
        QVERIFY(f.exec("Delete from Recibos_cambios"));
        QVERIFY(f.exec("Delete from Recibos_emitidos"));
        const IssueResult onDisk = issuer.Issue(request(f, 2));
        QCOMPARE(int(onDisk.kind), int(IssueResult::Kind::NotStamped));
        QVERIFY2(onDisk.message.contains(QFileInfo(xml).absoluteFilePath()), qPrintable(onDisk.message));
        QCOMPARE(library.issues, 1);
        QCOMPARE(fileBytes(xml), first);
        QCOMPARE(int(issuer.Issue(request(f, 2)).kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(fileBytes(xml), first);
        QCOMPARE(uuidsOnDisk(request(f).folder).size(), 2);
    }

    void aPendingReceiptIsSettledOnlyByItsOwnAccount()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::Unknown}};
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        const ReceiptRequest r = request(f);
        QCOMPARE(int(issuer.Issue(r).kind), int(IssueResult::Kind::Pending));
        QCOMPARE(issuer.Pending().size(), 1);
        QCOMPARE(issuer.SamePay(1, r.start, r.end).size(), 1);

        // Another service or user: nothing is sent, and it stays pending.
        StampingAccount sw{QStringLiteral("sw"), QStringLiteral("timbrador@empresa.mx"), QStringLiteral("x")};
        const IssueResult elsewhere = issuer.Settle(issuer.Pending().first(), sw);
        QCOMPARE(int(elsewhere.kind), int(IssueResult::Kind::Blocked));
        QVERIFY2(elsewhere.message.contains(QStringLiteral("\"finkok\"")), qPrintable(elsewhere.message));
        QCOMPARE(library.recoveries, 0);

        // Its own account refused: that proves nothing, so it stays pending.
        library.answers = {Answer::AccountRefused};
        const IssueResult refused = issuer.Settle(issuer.Pending().first(), r.account);
        QCOMPARE(int(refused.kind), int(IssueResult::Kind::Pending));
        QCOMPARE(byFolio(folio).state, db::ReceiptState::Pending);
        QCOMPARE(nextFolio(f), folio + 1);

        // Settled with its own stored request, whatever the form shows now.
        const IssueResult settled = issuer.Settle(issuer.Pending().first(), r.account);
        QCOMPARE(int(settled.kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(settled.request.employee.codigo, qint64(1));
        QCOMPARE(settled.request.company.folio, folio);
        QCOMPARE(settled.request.lines.size(), 1);
        QCOMPARE(byFolio(folio).state, db::ReceiptState::Stamped);
        QVERIFY(issuer.Pending().isEmpty());
        QCOMPARE(library.recoveries, 2);
        QCOMPARE(library.issues, 1);
        QCOMPARE(nextFolio(f), folio + 1);
    }

    void aRoundOfPendingReceiptsGoesEachToItsOwnAccount()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::Unknown, Answer::Unknown, Answer::Stamp}};
        ReceiptIssuer issuer = library.issuer();
        ReceiptRequest viaSw = request(f, 2);
        viaSw.account.service = QStringLiteral("sw");
        issuer.Issue(request(f));  // finkok, no verdict
        issuer.Issue(viaSw);       // sw, no verdict
        QCOMPARE(issuer.Pending().size(), 2);

        const ReceiptIssuer::PendingRound round = issuer.SettlePending(request(f).account);
        QCOMPARE(round.settled.size(), 1);
        QCOMPARE(int(round.settled.first().kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(round.settled.first().request.employee.codigo, qint64(1));
        QCOMPARE(round.elsewhere.size(), 1);
        QVERIFY2(round.elsewhere.first().contains(QStringLiteral("\"sw\"")), qPrintable(round.elsewhere.first()));
        QCOMPARE(library.recoveries, 1);
        QCOMPARE(issuer.Pending().size(), 1);
    }

    // A program ended between placing a recovered receipt's XML and removing its pending file:
    // the XML settles it, with nothing sent, whichever account is in force, once.
    void aStampedXmlSettlesItsPendingReceiptWhateverLiesBesideIt()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::Unknown}};
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        const ReceiptRequest r = request(f);
        QCOMPARE(int(issuer.Issue(r).kind), int(IssueResult::Kind::Pending));
        const QString base = BasePath(r.folder, r.company.rfc, QStringLiteral("A"), folio);
        const QByteArray pendingBytes = fileBytes(PendingPath(base));
        QVERIFY(library.stamp(base).ok);  // the recovery's XML in place...
        writeFile(PendingPath(base), pendingBytes);  // ...and its pending file not yet removed

        const StampingAccount otherAccount{QStringLiteral("sw"), QStringLiteral("otro"), QStringLiteral("x")};
        for (int round = 0; round < 3; ++round) {
            const ReceiptIssuer::PendingRound settled = issuer.SettlePending(otherAccount);
            QCOMPARE(settled.settled.size(), round == 0 ? 1 : 0);
            QVERIFY(settled.elsewhere.isEmpty());
            if (round == 0) {
                QCOMPARE(int(settled.settled.first().kind), int(IssueResult::Kind::Stamped));
                QVERIFY(settled.settled.first().outcome.ok);  // read back, ready to print
            }
        }
        const db::IssuedReceipt row = byFolio(folio);
        QCOMPARE(row.state, db::ReceiptState::Stamped);
        QCOMPARE(row.uuid, library.uuids.value(0));
        QCOMPARE(library.recoveries, 0);
        QVERIFY(!QFile::exists(PendingPath(base)));
        db::DataSource source;
        QCOMPARE(db::ReceiptChanges(source, row.id).size(), 3);  // en proceso, pendiente, timbrado

        // Killed the same way while the receipt was still "en proceso".
        library.answers = {Answer::Stamp};
        issuer.stepHook = [](ReceiptIssuer::Step step) { return step != ReceiptIssuer::Step::LibraryAnswered; };
        QCOMPARE(int(issuer.Issue(request(f, 2)).kind), int(IssueResult::Kind::Interrupted));
        const QString second = BasePath(r.folder, r.company.rfc, QStringLiteral("A"), folio + 1);
        writeFile(PendingPath(second), library.receipt(second));
        issuer.Reconcile(0);
        QCOMPARE(byFolio(folio + 1).state, db::ReceiptState::Stamped);
        QVERIFY(!QFile::exists(PendingPath(second)));
    }

    // The record lost beside its receipts (a database rebuilt, or an older version's folder):
    // every receipt on disk is recorded, the folio moves past them, the next receipt is stamped
    // at once, and an older pending file is settled through the account in force.
    void receiptsOnDiskTheRecordDoesNotKnowAreAdopted()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::Stamp, Answer::Stamp, Answer::Unknown}};
        ReceiptIssuer issuer = library.issuer();
        const qint64 folio = nextFolio(f);
        const ReceiptRequest r = request(f);
        issuer.Issue(r);
        issuer.Issue(request(f, 2));
        issuer.Issue(request(f, 3));
        // A file of the company's name that is no stamped receipt, and another company's receipt.
        const QString damaged = BasePath(r.folder, r.company.rfc, QStringLiteral("A"), folio + 3) + QStringLiteral(".XML");
        writeFile(damaged, library.receipt(damaged.chopped(4)));
        writeFile(QDir(r.folder).filePath(QStringLiteral("XAXX010101000-A900.XML")),
                  library.receipt(QDir(r.folder).filePath(QStringLiteral("XAXX010101000-A900")), QStringLiteral("U")));
        QVERIFY(f.exec("Delete from Recibos_cambios"));
        QVERIFY(f.exec("Delete from Recibos_emitidos"));
        QVERIFY(f.exec("Update Empresa set Folioint = ?", {folio}));

        for (int round = 0; round < 2; ++round) {
            const ReceiptIssuer::Adoption adoption = issuer.Adopt({r.folder}, r.company.rfc);
            QCOMPARE(adoption.adopted.size(), round == 0 ? 3 : 0);
            QCOMPARE(adoption.refused.size(), 1);
            QVERIFY2(adoption.refused.first().contains(QFileInfo(damaged).fileName()), qPrintable(adoption.refused.first()));
        }
        QCOMPARE(byFolio(folio).state, db::ReceiptState::Stamped);
        QCOMPARE(byFolio(folio).uuid, library.uuids.value(0));
        QCOMPARE(byFolio(folio + 1).uuid, library.uuids.value(1));
        QCOMPARE(byFolio(folio + 2).state, db::ReceiptState::Pending);
        QCOMPARE(nextFolio(f), folio + 4);  // past the damaged file's folio too: its name is taken
        // The same pay is found, adopted or not.
        QCOMPARE(issuer.SamePay(1, r.start, r.end).size(), 1);
        QCOMPARE(issuer.SamePay(3, r.start, r.end).size(), 1);

        const IssueResult next = issuer.Issue(request(f, 4));
        QCOMPARE(int(next.kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(next.record.folio, folio + 4);

        // The older pending file does not say where it went: the account in force is asked, once
        // the operator agrees; refused, it waits.
        int asked = 0;
        issuer.confirmAccount = [&](const QList<db::IssuedReceipt>& unknown, const StampingAccount&) {
            ++asked;
            return unknown.size() == 1 && unknown.first().folio == folio + 2 && asked > 1;
        };
        ReceiptIssuer::PendingRound round = issuer.SettlePending(r.account);
        QCOMPARE(round.settled.size(), 0);
        QCOMPARE(round.elsewhere.size(), 1);
        QCOMPARE(library.recoveries, 0);
        round = issuer.SettlePending(r.account);
        QCOMPARE(round.settled.size(), 1);
        QCOMPARE(int(round.settled.first().kind), int(IssueResult::Kind::Stamped));
        QCOMPARE(library.recoveries, 1);
        const db::IssuedReceipt settled = byFolio(folio + 2);
        QCOMPARE(settled.state, db::ReceiptState::Stamped);
        QCOMPARE(settled.service, r.account.service);
        QCOMPARE(settled.user, r.account.user);
        QCOMPARE(library.issues, 4);
    }

    // Stamped, and the disk refused its XML: the message says so once, without doubting it.
    void aStampWhoseXmlWasNotWrittenIsNotCalledUnknown()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::StampedNotWritten}};
        ReceiptIssuer issuer = library.issuer();
        const IssueResult result = issuer.Issue(request(f));
        QCOMPARE(int(result.kind), int(IssueResult::Kind::Pending));
        QVERIFY2(!result.message.contains(QStringLiteral("No se sabe")), qPrintable(result.message));
        QVERIFY2(result.message.contains(QStringLiteral("quedó timbrado")), qPrintable(result.message));
    }

    void samePayIsFoundByEmployeeAndPeriod()
    {
        FormFixture f;
        ScriptedLibrary library{{Answer::Stamp, Answer::Refuse}};
        ReceiptIssuer issuer = library.issuer();
        const ReceiptRequest r = request(f);
        issuer.Issue(r);
        issuer.Issue(request(f, 1, QDate(2026, 12, 16)));  // refused: not a receipt of that pay
        QCOMPARE(issuer.SamePay(1, r.start, r.end).size(), 1);
        QCOMPARE(issuer.SamePay(1, QDate(2026, 12, 16), QDate(2026, 12, 30)).size(), 0);
        QCOMPARE(issuer.SamePay(2, r.start, r.end).size(), 0);
    }
};

QTEST_MAIN(ReceiptIssuerTest)
#include "tst_receiptissuer.moc"
