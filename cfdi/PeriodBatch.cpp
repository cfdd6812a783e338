#include "cfdi/PeriodBatch.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace cfdi {

QStringList PeriodicitiesOf(const QList<ReceiptEmployee>& employees)
{
    QStringList out;
    for (const ReceiptEmployee& e : employees)
        if (!e.periodoTxt.trimmed().isEmpty() && !out.contains(e.periodoTxt))
            out << e.periodoTxt;
    return out;
}

QList<BatchItem> PlanBatch(const BatchPeriod& period, const ReceiptCompany& company, const StampingAccount& account,
                           const QString& folder, const ReceiptIssuer& issuer)
{
    QList<BatchItem> items;
    for (const ReceiptEmployee& e : ReadReceiptEmployees()) {
        if (e.periodoTxt != period.periodicity)
            continue;
        BatchItem item;
        ReceiptRequest& r = item.request;
        r.lines = StoredReceiptLines(e.codigo);
        if (r.lines.isEmpty())
            continue;  // nothing calculated for him this period
        r.employee = e;
        r.company = company;
        r.account = account;
        r.start = period.start;
        r.end = period.end;
        r.payment = period.payment;
        r.daysPaid = QString::number(period.daysPaid);
        r.folder = folder;
        r.overtime = ReadOvertime(e.codigo);
        if (const QString days = DaysPaidProblem(period.daysPaid); !days.isEmpty())
            item.problem = days;
        else if (const QString receiver = ReceiverProblem(e, company.version); !receiver.isEmpty())
            item.problem = receiver;
        else
            item.problem = OvertimeProblem(r.lines, r.overtime, period.daysPaid);
        item.issued = issuer.SamePay(e.codigo, period.start, period.end);
        items << item;
    }
    return items;
}

namespace {
// A run keeps an entry per employee for its result list. The QR picture, the library's values and
// the lines are printed by now: holding them for a thousand employees would grow with the run.
void keepForList(IssueResult& result)
{
    result.outcome.qrBmp = QByteArray();
    result.outcome.values = QStringList();
    result.record.request = QString();
    result.request.lines = {};
    result.request.overtime = {};
}
}  // namespace

BatchRun::BatchRun(ReceiptIssuer issuer, std::function<QString(const IssueResult&)> print, QObject* parent)
    : QObject(parent), issuer_(std::move(issuer)), print_(std::move(print))
{
}

void BatchRun::start(QList<BatchItem> items, bool restampIssued)
{
    items_ = std::move(items);
    entries_.clear();
    next_ = 0;
    restamp_ = restampIssued;
    cancelled_ = false;
    running_ = true;
    clock_.start();
    launchNext();
}

void BatchRun::cancel() { cancelled_ = true; }

void BatchRun::launchNext()
{
    while (!inFlight_ && !cancelled_ && next_ < items_.size()) {
        BatchItem& item = items_[next_++];
        emit progress(int(entries_.size()), int(items_.size()), item.request.employee.nombre.trimmed());
        if (!item.issued.isEmpty() && !restamp_) {
            BatchEntry entry;
            entry.skipped = true;
            entry.result.kind = IssueResult::Kind::Blocked;
            entry.result.record = item.issued.last();
            entry.result.request = item.request;
            entry.result.request.account.password.clear();
            keepForList(entry.result);
            entry.result.message = QStringLiteral("Ya tiene recibo del periodo (%1%2, %3).")
                                       .arg(entry.result.record.serie.trimmed())
                                       .arg(entry.result.record.folio)
                                       .arg(db::ReceiptStateText(entry.result.record.state));
            entries_ << entry;
            continue;
        }
        if (!item.problem.isEmpty()) {
            BatchEntry entry;
            entry.result.kind = IssueResult::Kind::Blocked;
            entry.result.request = item.request;
            entry.result.request.account.password.clear();
            entry.result.message = item.problem;
            entries_ << entry;
            continue;
        }
        ReceiptRequest request = item.request;
        // The lines travel with the request from here on; the plan need not hold them too.
        item.request.lines = {};
        item.request.overtime = {};
        // Each receipt is dated when it is issued: a long run spans minutes.
        request.issuedAt = QDateTime::currentDateTime();
        ReceiptIssuer::Reservation reservation = issuer_.Reserve(std::move(request));
        if (!reservation.ready) {
            entries_ << BatchEntry{reservation.result, false, {}};
            continue;
        }
        // The library works on the pool's thread; the answer comes back through the event loop
        // to this thread, which alone touches the database and prints.
        inFlight_ = true;
        QPointer<BatchRun> self(this);
        const ReceiptIssuer* issuer = &issuer_;
        QThreadPool::globalInstance()->start([self, issuer, reservation] {
            const ReceiptOutcome outcome = issuer->Stamp(reservation);
            QMetaObject::invokeMethod(
                self.data(), [self, reservation, outcome] {
                    if (self)
                        self->stamped(reservation, outcome);
                },
                Qt::QueuedConnection);
        });
    }
    finishIfIdle();
}

void BatchRun::stamped(const ReceiptIssuer::Reservation& reservation, const ReceiptOutcome& outcome)
{
    inFlight_ = false;
    BatchEntry entry{issuer_.Complete(reservation, outcome), false, {}};
    // The next receipt is stamped while this one prints: both cores work.
    settling_ = true;
    launchNext();
    settling_ = false;
    settle(std::move(entry));
}

void BatchRun::settle(BatchEntry entry)
{
    if (entry.result.kind == IssueResult::Kind::Stamped && print_) {
        entry.pdf = print_(entry.result);
        if (!entry.pdf.isEmpty())
            issuer_.RecordPdf(entry.result.record, entry.pdf);
    }
    keepForList(entry.result);
    entries_ << std::move(entry);
    emit progress(int(entries_.size()), int(items_.size()), QString());
    finishIfIdle();
}

void BatchRun::finishIfIdle()
{
    if (!running_ || inFlight_ || settling_)
        return;
    if (!cancelled_ && next_ < items_.size())
        return;
    running_ = false;
    // The requests carry the account's password for the calls: none is left once the run is over.
    for (BatchItem& item : items_)
        item.request.account.password.fill(u'\0');
    items_.clear();
    emit finished();
}

}  // namespace cfdi
