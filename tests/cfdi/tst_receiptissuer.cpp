// The road of a receipt from its request to a settled record, with the library's answers
// scripted and a failure injected between each two steps: every folio has at most one UUID, no
// receipt file is ever written over, and a pending receipt stays pending until its own service
// settles it.
#include "../masterdata/FormFixture.h"

#include "cfdi/ReceiptIssuer.h"

#include <QCryptographicHash>
#include <QUuid>

using namespace cfdi;

namespace {
// What the scripted library does with the next call.
enum class Answer { Stamp, Unknown, Refuse, BadPassword, AccountRefused, OtherAccount };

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
        xml.write("<cfdi:Comprobante><tfd:TimbreFiscalDigital UUID=\"" + uuid.toLatin1() + "\"/></cfdi:Comprobante>");
        QFile::remove(PendingPath(base));
        o.ok = true;
        o.values = QStringList{uuid};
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
            writeFile(PendingPath(base), "sellado");
            o.code = 14;
            o.error = QStringLiteral("sin respuesta del servicio");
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
                return answer(next(), BasePath(r.folder, r.company.rfc, r.company.serie, r.company.folio));
            },
            [this](const QString& base, const StampingAccount&) {
                ++recoveries;
                return answer(next(), base);
            });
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
