#pragma once
// The road of one payroll receipt from a request to a settled record: its folio is reserved and
// the company's next folio advanced before anything is stamped, the library is asked never to
// write over an earlier receipt, and what became of it is recorded. A receipt that reached a
// stamping service without a verdict stays pending under its folio until that same service and
// account say what became of it. The receipt form and a period's batch both go through here;
// nothing here shows anything.
#include "cfdi/Recibo.h"
#include "db/Receipts.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace cfdi {

struct IssueResult {
    enum class Kind {
        Stamped,     // stamped and recorded
        Pending,     // the service may have stamped it: kept pending under its folio
        Refused,     // the service (or SAT's rules) refused it; its folio stays used
        NotStamped,  // it failed before reaching a service; its folio stays used
        Blocked,     // refused before a folio was taken, or a pending one that cannot be settled here
        Interrupted  // a test stopped the road between two steps, as a killed program would
    };
    Kind kind = Kind::Blocked;
    QString message;            // for the operator, in Spanish; empty when stamped
    db::IssuedReceipt record;   // the receipt's row as it now stands (id 0 when no folio was taken)
    ReceiptOutcome outcome;     // the library's answer, when it was called
    ReceiptRequest request;     // what was issued: for a settled receipt, its own stored request
};

// The request as stored with its receipt, without the account's password or the key password.
QString RequestToJson(const ReceiptRequest& request);
// False when the text is not a stored request.
bool RequestFromJson(const QString& json, ReceiptRequest* request);

class ReceiptIssuer {
public:
    // The library's two calls; tests put scripted ones in their place.
    using IssueCall = std::function<ReceiptOutcome(const ReceiptRequest&)>;
    using RecoverCall = std::function<ReceiptOutcome(const QString& basePath, const StampingAccount&)>;
    // Why the company's CSD cannot seal (CsdProblem); empty when it can.
    using CsdCall = std::function<QString(const ReceiptCompany&)>;
    // A stamped XML read back once its seal and stamp hold (ReadStampedReceipt).
    using ReadCall = std::function<ReceiptOutcome(const QString& xmlPath)>;

    ReceiptIssuer();
    // Scripted calls; without a CSD call every CSD is taken as sound, without a read call no
    // stamped XML is taken for one.
    ReceiptIssuer(IssueCall issue, RecoverCall recover, CsdCall csd = {}, ReadCall read = {});

    // Asked before pending receipts that do not say which service and account they went to (an
    // older version's) are sent through `account`; without it they are sent. False leaves them
    // pending.
    std::function<bool(const QList<db::IssuedReceipt>&, const StampingAccount&)> confirmAccount;

    // Test seam between the steps: returning false stops the road there, as if the program had
    // been killed, with nothing more recorded.
    enum class Step { FolioReserved, LibraryAnswered };
    std::function<bool(Step)> stepHook;

    // Receipts left "en proceso" by a program that ended between stamping and recording (for
    // longer than `quietFor`, so a receipt another copy of the program is stamping right now is
    // left alone) are settled from what their folder holds: the XML, a pending file or nothing.
    void Reconcile(qint64 quietForSeconds = 300) const;

    // Receipts in `folders` the record does not know (an older version's, or those of a database
    // rebuilt beside them) are recorded: a stamped XML of the company's RFC, once its seal and
    // stamp hold, as "timbrado" with the serie, folio, employee, period and UUID it holds; a
    // pending file as "pendiente" (an older one without the service it went to is settled
    // through the account in force). The company's next folio moves past each.
    struct Adoption {
        QList<db::IssuedReceipt> adopted;
        // "<file>: <why>" for a receipt's XML whose seal or stamp does not hold; not recorded, but
        // the company's next folio moves past its name too.
        QStringList refused;
    };
    Adoption Adopt(const QStringList& folders, const QString& companyRfc) const;

    // Pending receipts whose stamped XML is in place, settled from it whatever else waits
    // beside it and whichever account they went to: a program ended between placing the XML
    // and removing the pending file.
    QList<IssueResult> SettleStamped();

    // Stamped receipts without a recorded PDF, read back from their XML for printing (their
    // stored request and the library's values); those that cannot be read are left out.
    QList<IssueResult> StampedWithoutPdf() const;

    // The employee's receipts of the same period that are or may be stamped (timbrado,
    // pendiente, en proceso).
    QList<db::IssuedReceipt> SamePay(qint64 codigo, const QDate& start, const QDate& end) const;

    // Receipts waiting for a verdict, oldest first.
    QList<db::IssuedReceipt> Pending() const;

    // Reserves the next folio for the request, stamps it and records the outcome. A CSD that does
    // not open with its stored password is refused first (Blocked): no folio is taken. The request's
    // serie and folio are the reserved ones, whatever it held.
    IssueResult Issue(ReceiptRequest request);

    // The same road in three parts, for a caller that stamps on another thread: Reserve and
    // Complete touch the database (the caller's thread), Stamp only the library (any thread;
    // each call has a document of its own).
    struct Reservation {
        IssueResult result;  // final unless `ready`: the receipt must not be stamped
        QString basePath;
        bool ready = false;
    };
    Reservation Reserve(ReceiptRequest request);
    ReceiptOutcome Stamp(const Reservation& reservation) const;
    IssueResult Complete(const Reservation& reservation, const ReceiptOutcome& outcome) const;

    // Settles a pending receipt with its own stored request, through the service and account it
    // was sent with; `account` must be that one (Blocked otherwise, and nothing is sent).
    IssueResult Settle(const db::IssuedReceipt& pending, const StampingAccount& account);

    // Settles every pending receipt that went to `account`'s service and user, oldest first, and
    // those that do not say where they went when `account` is a provider's (confirmAccount).
    // Those of another account are only named: they wait for their own. Any whose stamped XML is
    // in place is settled from it first (SettleStamped).
    struct PendingRound {
        QList<IssueResult> settled;  // one per receipt tried, whatever became of it
        QStringList elsewhere;       // "A12 (servicio "finkok", usuario "x")"
    };
    PendingRound SettlePending(const StampingAccount& account);

    // Records the PDF printed for a stamped receipt.
    bool RecordPdf(const db::IssuedReceipt& receipt, const QString& pdfFile) const;

private:
    IssueResult finish(IssueResult result, const QString& basePath) const;
    // Where the receipt's files are, from its stored request or, for one adopted without a
    // request, its recorded XML; empty when neither says.
    QString basePathOf(const db::IssuedReceipt& receipt, ReceiptRequest* request) const;
    // The stamped XML at `basePath`, read back; not ok when there is none or it does not hold.
    ReceiptOutcome readStamped(const QString& basePath) const;

    IssueCall issue_;
    RecoverCall recover_;
    CsdCall csd_;
    ReadCall read_;
    // The CSD last checked (its files and stored password) and what was found: a period's run
    // asks once, not once per employee.
    QString csdChecked_;
    QString csdProblem_;
};

// The UUID of the stamp in a receipt's XML, empty when there is none.
QString UuidOfReceipt(const QString& xmlPath);

}  // namespace cfdi
