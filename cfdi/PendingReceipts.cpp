#include "cfdi/PendingReceipts.h"

#include "cfdi/ReceiptIssuer.h"
#include "cfdi/ReceiptReport.h"
#include "cfdi/StampingAccount.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace cfdi {

namespace {
// Where the receipt form puts them, beside the database.
const QString kReceiptsFolder = QStringLiteral("Recibos");

QString nameOf(const db::IssuedReceipt& r) { return r.serie.trimmed() + QString::number(r.folio); }

// Prints a stamped receipt to its PDF and records it; what to tell, after "quedó timbrado (UUID x)".
QString printed(const ReceiptIssuer& issuer, const IssueResult& r)
{
    // One recorded without its request (an older version's) has no lines to print from.
    if (r.record.request.isEmpty())
        return QStringLiteral("; su XML es ") + QDir::toNativeSeparators(QFileInfo(r.outcome.basePath + ".XML").absoluteFilePath());
    const std::unique_ptr<ui::Report> report = ReceiptReport(r);
    const QString pdf = r.outcome.basePath + QStringLiteral(".PDF");
    if (!report->DoExport(QStringLiteral("PDFEXPORT")))
        return QStringLiteral("; no se pudo generar su PDF");
    issuer.RecordPdf(r.record, pdf);
    return QStringLiteral("; su PDF es ") + QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath());
}

QString outcomeLine(const ReceiptIssuer& issuer, const IssueResult& r)
{
    const QString name = nameOf(r.record);
    switch (r.kind) {
    case IssueResult::Kind::Stamped:
        return QStringLiteral("%1, empleado %2: quedó timbrado (UUID %3)%4.")
            .arg(name)
            .arg(r.record.codigo)
            .arg(r.record.uuid, printed(issuer, r));
    case IssueResult::Kind::Pending:
        return QStringLiteral("%1, empleado %2: sigue pendiente (%3).").arg(name).arg(r.record.codigo).arg(r.record.reason);
    case IssueResult::Kind::Blocked:
        return QStringLiteral("%1, empleado %2: %3").arg(name).arg(r.record.codigo).arg(r.message);
    default:
        return QStringLiteral("%1, empleado %2: no quedó timbrado (%3); puede timbrarlo de nuevo.")
            .arg(name)
            .arg(r.record.codigo)
            .arg(r.record.reason.isEmpty() ? r.message : r.record.reason);
    }
}
}  // namespace

bool ConfirmAccountForOlderPending(const QList<db::IssuedReceipt>& pending, const StampingAccount& account)
{
    db::DataSource source;
    QList<QPair<QString, QString>> accounts = db::RecordedAccounts(source);
    accounts.removeAll(QPair<QString, QString>(account.service, account.user));
    if (accounts.isEmpty())
        return true;
    QStringList names, others;
    for (const db::IssuedReceipt& r : pending)
        names << nameOf(r);
    for (const auto& [service, user] : accounts)
        others << QStringLiteral("servicio \"%1\", usuario \"%2\"").arg(service, user);
    return ui::MsgNoYes(QStringLiteral("Los recibos pendientes %1 son de una versión anterior del programa, que no "
                                       "anotó a qué cuenta de timbrado se enviaron. La cuenta en uso es la del servicio "
                                       "\"%2\", usuario \"%3\"; también se han usado: %4.\n\n¿Preguntar por ellos con la "
                                       "cuenta en uso? Si se enviaron con otra, responda No y ponga esa cuenta en "
                                       "Datos Fiscales.")
                            .arg(names.join(QStringLiteral(", ")), account.service, account.user,
                                 others.join(QStringLiteral("; "))));
}

void SettlePendingAtStart()
{
    ReceiptIssuer issuer;
    issuer.Reconcile();
    QStringList told;
    bool problem = false;

    // Receipts on disk the record does not know: an older version's, or a database rebuilt.
    ReceiptCompany company;
    if (ReadReceiptCompany(&company)) {
        const ReceiptIssuer::Adoption adoption =
            issuer.Adopt({kReceiptsFolder, ReceiptsFolderFor(kReceiptsFolder, kSandboxService)}, company.rfc);
        for (const db::IssuedReceipt& r : adoption.adopted)
            if (r.state == db::ReceiptState::Stamped)
                told << QStringLiteral("%1, empleado %2: se encontró timbrado (UUID %3) y se anotó en el registro de "
                                       "recibos.")
                            .arg(nameOf(r))
                            .arg(r.codigo)
                            .arg(r.uuid);
        for (const QString& refused : adoption.refused)
            told << QStringLiteral("No se anotó el archivo %1").arg(refused);
        problem = !adoption.refused.isEmpty();
    }

    // Pending receipts whose stamped XML is in place need no service.
    for (const IssueResult& r : issuer.SettleStamped())
        told << outcomeLine(issuer, r);

    const QList<db::IssuedReceipt> pending = issuer.Pending();
    if (!pending.isEmpty()) {
        StampingAccount account;
        QString reason;
        if (!OpenStampingAccount(&account, &reason)) {
            told << QStringLiteral("Hay %1 recibos pendientes de saber si quedaron timbrados, pero no se pudo abrir la "
                                   "cuenta de timbrado: %2")
                        .arg(pending.size())
                        .arg(reason);
            problem = true;
        } else {
            QList<db::IssuedReceipt> older;
            issuer.confirmAccount = [&](const QList<db::IssuedReceipt>& unknown, const StampingAccount& a) {
                older = unknown;
                return ConfirmAccountForOlderPending(unknown, a);
            };
            const ReceiptIssuer::PendingRound round = issuer.SettlePending(account);
            account.password.fill(u'\0');
            for (const IssueResult& r : round.settled) {
                const bool wasOlder = std::any_of(older.begin(), older.end(),
                                                  [&](const db::IssuedReceipt& o) { return o.id == r.record.id; });
                QString line = outcomeLine(issuer, r);
                if (wasOlder)
                    line += QStringLiteral(" Quedó pendiente en una versión anterior; se preguntó con la cuenta en uso "
                                           "(servicio \"%1\", usuario \"%2\").")
                                .arg(r.record.service, r.record.user);
                told << line;
            }
            for (const QString& other : round.elsewhere)
                told << QStringLiteral("%1: sólo la cuenta con la que se envió puede resolverlo; póngala en Datos "
                                       "Fiscales.")
                            .arg(other);
        }
    }

    // Stamped and left without its PDF by a program that ended first.
    for (const IssueResult& r : issuer.StampedWithoutPdf())
        told << QStringLiteral("%1, empleado %2: quedó timbrado (UUID %3) sin su PDF%4.")
                    .arg(nameOf(r.record))
                    .arg(r.record.codigo)
                    .arg(r.record.uuid, printed(issuer, r).replace(QStringLiteral("; su PDF es"),
                                                                   QStringLiteral("; se generó ahora:")));

    if (told.isEmpty())
        return;
    const QString text = QStringLiteral("Recibos de la última vez:\n\n") + told.join(u'\n');
    if (problem)
        ui::MsgAlert(text);
    else
        ui::MsgInfo(text);
}

}  // namespace cfdi
