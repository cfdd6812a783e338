#include "reports/Reimprime.h"

#include "db/DataSource.h"
#include "db/Receipts.h"
#include "ui/ArrayBrowse.h"
#include "ui/Controls.h"
#include "ui/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kFolder = QStringLiteral("Recibos");
const QString kTestPrefix = QStringLiteral("Pruebas/");

// Fields of a listing row: the grid shows the name, the date, the employee and the period; the
// size, time and attributes have hidden columns.
enum { kName = 0, kSize = 1, kDate = 2, kTime = 3, kAttributes = 4, kEmployee = 5, kPeriod = 6 };

struct ReceiptOf {
    QString employee;
    QString period;
};

// Who and which period each PDF of the record of receipts is, by its file name: the operator
// looks for a person and a fortnight, not for an RFC and a folio.
QHash<QString, ReceiptOf> receiptsByPdf()
{
    db::DataSource source;
    QHash<qint64, QString> names;
    for (const QVariantList& row : source.QueryArray(QStringLiteral("Select Codigo, Nombre from Empleados")))
        names.insert(row.value(0).toLongLong(), row.value(1).toString().trimmed());
    QHash<QString, ReceiptOf> out;
    for (const db::IssuedReceipt& r : db::ReceiptsInState(source, db::ReceiptState::Stamped)) {
        if (r.pdfFile.isEmpty())
            continue;
        const QString shown = QStringLiteral("dd/MM/yyyy");
        out.insert(QFileInfo(r.pdfFile).fileName().toUpper(),
                   {QStringLiteral("%1 %2").arg(r.codigo).arg(names.value(r.codigo)).trimmed(),
                    QStringLiteral("%1 al %2").arg(r.start.toString(shown), r.end.toString(shown))});
    }
    return out;
}

// Whether `a` comes before `b`: letters without regard to case, runs of digits by their value
// (Qt's collator only does that with ICU, which the program does not require).
bool namesInOrder(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i;
            const qsizetype startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros aside, the longer run is the larger number.
            const QStringView runA = QStringView(a).mid(startA, i - startA);
            const QStringView runB = QStringView(b).mid(startB, j - startB);
            const auto trimmed = [](QStringView run) {
                qsizetype k = 0;
                while (k + 1 < run.size() && run[k] == u'0')
                    ++k;
                return run.mid(k);
            };
            const QStringView valueA = trimmed(runA);
            const QStringView valueB = trimmed(runB);
            if (valueA.size() != valueB.size())
                return valueA.size() < valueB.size();
            if (const int c = valueA.compare(valueB); c != 0)
                return c < 0;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b;  // the same but for case or zeros: any fixed order
}

QString attributesOf(const QFileInfo& info)
{
    QString out;
    if (!info.isWritable())
        out += u'R';
    out += info.isDir() ? u'D' : u'A';
    return out;
}

// The program carries no printer picture and the desktop's icon theme may have none, so the
// button draws its own.
QIcon printerIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 6, 28, 18));
    p.setBrush(QColor(0x3b, 0x5b, 0x9a));
    p.drawRoundedRect(QRectF(6, 22, 52, 24), 5, 5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(16, 38, 32, 20));
    p.setPen(QPen(QColor(0x88, 0x88, 0x88), 2));
    p.drawLine(QPointF(21, 45), QPointF(43, 45));
    p.drawLine(QPointF(21, 51), QPointF(38, 51));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7c, 0xe0, 0x7c));
    p.drawEllipse(QPointF(49, 29), 2.5, 2.5);
    return QIcon(pixmap);
}
}  // namespace

FrmReimpresionCfdi::FrmReimpresionCfdi(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmReimpresionCfdi"));
    setWindowTitle(QStringLiteral("Re-Impresion de CFDI"));
    buildControls();
    CargaPDf();
}

void FrmReimpresionCfdi::buildControls()
{
    oArrayBrowse1 = new ui::ArrayBrowse(this);
    oArrayBrowse1->setObjectName(QStringLiteral("oArrayBrowse1"));
    oArrayBrowse1->setRecordSelector(true);
    QList<ui::BrowseColumn> columns(7);
    // The name, the employee and the period fit their longest text (and their captions) once the
    // rows are set.
    columns[kName].header = QStringLiteral("Recibo Timbrado");
    columns[kTime].hidden = true;
    columns[kAttributes].hidden = true;
    columns[kEmployee].header = QStringLiteral("Empleado");
    columns[kPeriod].header = QStringLiteral("Periodo");
    columns[kSize].header = QStringLiteral("Tamaño");
    columns[kSize].hidden = true;
    columns[kDate].header = QStringLiteral("Fecha Elaboración");
    columns[kDate].alignment = Qt::AlignCenter;
    columns[kDate].width = 170;
    oArrayBrowse1->setColumns(columns);
    oArrayBrowse1->setFilterBar(true);
    // The caption row keeps its 36 pixels; the filter boxes come on top of that.
    QHeaderView* header = oArrayBrowse1->view()->horizontalHeader();
    const QLineEdit* box = header->findChild<QLineEdit*>(QStringLiteral("filter0"));
    header->setMinimumHeight(36 + (box ? box->sizeHint().height() : QLineEdit().sizeHint().height()));

    oBtnBmp1 = ui::NewButton(this, "oBtnBmp1", QStringLiteral("Re-Impresion"), printerIcon());
    oBtnBmp1->setIconSize(QSize(32, 32));
    oBtnBmp1->setMinimumHeight(44);
    connect(oBtnBmp1, &QPushButton::clicked, this, &FrmReimpresionCfdi::ReimprimeCFDI);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(oBtnBmp1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oArrayBrowse1, 1);
    layout->addLayout(buttons);
    resize(960, 420);
}

void FrmReimpresionCfdi::CargaPDf()
{
    const QHash<QString, ReceiptOf> known = receiptsByPdf();
    QList<QVariantList> rows;
    // The sandbox's receipts, without fiscal value, are kept apart; they are listed under their
    // folder's name so that neither kind is taken for the other.
    for (const QString& prefix : {QString(), kTestPrefix}) {
        QDir folder(kFolder + u'/' + prefix);
        folder.setNameFilters({QStringLiteral("*.PDf")});
        // Folders named like a PDF are listed as well; the desktop shows them when opened.
        folder.setFilter(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        QFileInfoList entries = folder.entryInfoList();
        // By name, the folio's number as a number (A2 before A10), as a file manager shows them:
        // the file system's own order is no order at all on some disks.
        std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return namesInOrder(a.fileName(), b.fileName());
        });
        for (const QFileInfo& info : entries) {
            const QDateTime changed = info.lastModified();
            QVariantList row(7);
            const ReceiptOf receipt = known.value(info.fileName().toUpper());
            row[kEmployee] = receipt.employee;
            row[kPeriod] = receipt.period;
            row[kName] = prefix + info.fileName();
            row[kSize] = info.isDir() ? qint64(0) : info.size();
            row[kDate] = changed.date();
            row[kTime] = changed.time().toString(QStringLiteral("HH:mm:ss"));
            row[kAttributes] = attributesOf(info);
            rows.append(row);
        }
    }
    oArrayBrowse1->setArray(rows);
}

void FrmReimpresionCfdi::ReimprimeCFDI()
{
    const int row = oArrayBrowse1->currentRow();
    if (row < 0)
        return;
    // The name comes from the listing, yet only its last part is joined, so that no row can
    // point the viewer outside the receipts folder.
    const QString shown = oArrayBrowse1->cell(row, kName).toString().trimmed();
    const QString name = QFileInfo(shown).fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return;
    const QString prefix = shown.startsWith(kTestPrefix) ? kTestPrefix : QString();
    ui::ShellOpen(kFolder + u'/' + prefix + name);
}
