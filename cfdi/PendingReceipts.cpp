#include "cfdi/PendingReceipts.h"

#include "cfdi/ReceiptIssuer.h"
#include "cfdi/ReceiptReport.h"
#include "cfdi/StampingAccount.h"
#include "ui/Messages.h"
#include "ui/Report.h"

#include <QFileInfo>

namespace cfdi {

void SettlePendingAtStart()
{
    ReceiptIssuer issuer;
    issuer.Reconcile();
    const QList<db::IssuedReceipt> pending = issuer.Pending();
    if (pending.isEmpty())
        return;
    StampingAccount account;
    QString reason;
    if (!OpenStampingAccount(&account, &reason)) {
        ui::MsgAlert(QStringLiteral("Hay %1 recibos pendientes de saber si quedaron timbrados, pero no se pudo abrir "
                                    "la cuenta de timbrado: %2")
                         .arg(pending.size())
                         .arg(reason));
        return;
    }
    const ReceiptIssuer::PendingRound round = issuer.SettlePending(account);
    account.password.fill(u'\0');
    QStringList told;
    for (const IssueResult& r : round.settled) {
        const QString name = r.record.serie.trimmed() + QString::number(r.record.folio);
        switch (r.kind) {
        case IssueResult::Kind::Stamped: {
            const std::unique_ptr<ui::Report> report = ReceiptReport(r);
            const QString pdf = r.outcome.basePath + QStringLiteral(".PDF");
            const bool printed = report->DoExport(QStringLiteral("PDFEXPORT"));
            if (printed)
                issuer.RecordPdf(r.record, pdf);
            told << QStringLiteral("%1, empleado %2: quedó timbrado (UUID %3)%4.")
                        .arg(name)
                        .arg(r.record.codigo)
                        .arg(r.record.uuid,
                             printed ? QStringLiteral("; su PDF es ") + QFileInfo(pdf).absoluteFilePath()
                                     : QStringLiteral("; no se pudo generar su PDF"));
            break;
        }
        case IssueResult::Kind::Pending:
            told << QStringLiteral("%1, empleado %2: sigue pendiente (%3).").arg(name).arg(r.record.codigo).arg(r.record.reason);
            break;
        default:
            told << QStringLiteral("%1, empleado %2: no quedó timbrado (%3); puede timbrarlo de nuevo.")
                        .arg(name)
                        .arg(r.record.codigo)
                        .arg(r.record.reason.isEmpty() ? r.message : r.record.reason);
            break;
        }
    }
    for (const QString& other : round.elsewhere)
        told << QStringLiteral("%1: sólo esa cuenta puede resolverlo; vuelva a ella en Datos Fiscales.").arg(other);
    ui::MsgInfo(QStringLiteral("Recibos pendientes de la última vez:\n\n") + told.join(u'\n'));
}

}  // namespace cfdi
