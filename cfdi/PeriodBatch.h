#pragma once
// A whole period's receipts at once: which employees get one, and the run that stamps them one
// after another on a worker thread while the caller's thread reserves folios, records outcomes
// and prints. Every guard of a single receipt applies to each employee, and an employee refused
// by a guard takes no folio.
#include "cfdi/ReceiptIssuer.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>

namespace cfdi {

struct BatchPeriod {
    QString periodicity;  // the employees' periodicity text, "04  -  Quincenal"
    QDate start;
    QDate end;
    QDate payment;
    int daysPaid = 0;
};

struct BatchItem {
    ReceiptRequest request;
    QString problem;                  // why it cannot be stamped; empty when it can
    QList<db::IssuedReceipt> issued;  // receipts of the same pay already stamped or pending
};

// The periodicity texts the employees have, in the order first met.
QStringList PeriodicitiesOf(const QList<ReceiptEmployee>& employees);

// Every employee of the periodicity with stored lines, in code order, each with his request
// (company, account, period, his lines and overtime) and what would stop his receipt.
QList<BatchItem> PlanBatch(const BatchPeriod& period, const ReceiptCompany& company, const StampingAccount& account,
                           const QString& folder, const ReceiptIssuer& issuer);

struct BatchEntry {
    IssueResult result;
    bool skipped = false;  // already stamped for the period, and not asked again
    QString pdf;           // the receipt's PDF, when printed
};

class BatchRun : public QObject {
    Q_OBJECT
public:
    // `print` writes a stamped receipt's PDF on the caller's thread (while the next receipt is
    // being stamped) and returns its file, or empty when it could not.
    BatchRun(ReceiptIssuer issuer, std::function<QString(const IssueResult&)> print, QObject* parent = nullptr);

    // Starts the run; `restampIssued` stamps again the employees who already have a receipt of
    // the period. Returns at once; progress() and finished() follow from the event loop.
    void start(QList<BatchItem> items, bool restampIssued);
    // The receipt being stamped is finished; no other is started.
    void cancel();
    bool running() const { return running_; }
    bool cancelled() const { return cancelled_; }
    const QList<BatchEntry>& entries() const { return entries_; }
    qint64 elapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }

signals:
    // `done` of `total` settled; `name` is the employee being stamped now (empty at the end).
    void progress(int done, int total, const QString& name);
    void finished();

private:
    void launchNext();
    void stamped(const ReceiptIssuer::Reservation& reservation, const ReceiptOutcome& outcome);
    void settle(BatchEntry entry);
    void finishIfIdle();

    ReceiptIssuer issuer_;
    std::function<QString(const IssueResult&)> print_;
    QList<BatchItem> items_;
    QList<BatchEntry> entries_;
    qsizetype next_ = 0;
    bool restamp_ = false;
    bool inFlight_ = false;
    bool settling_ = false;  // a stamped receipt is still to be printed and counted
    bool running_ = false;
    bool cancelled_ = false;
    QElapsedTimer clock_;
};

}  // namespace cfdi
