// The payroll printing form driven headless by its control names. What it hands the report is
// read back through a probe template that lists the datasets' values verbatim; the delivered
// register template is checked on a payroll of many pages through the PDF's text.
#include "../masterdata/FormFixture.h"
#include "../ui/report_support.h"

#include "db/DataSource.h"
#include "reports/FchImprime.h"
#include "reports/Printing.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/Format.h"
#include "ui/Report.h"

#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString kPerception = QStringLiteral("Percepción");
const QString kDeduction = QStringLiteral("Deducción");

// Amounts between brackets, so their leading blanks show.
QByteArray probeTemplate(bool withCodigo)
{
    QByteArray text =
        "{{#Empresa}}C|{{Rfc}}|{{Nombre}}|{{regpatron}}|{{FCHINI}}|{{FCHFIN}}|{{FCHPAG}}\n{{/Empresa}}"
        "{{#Empleado}}E|{{codigo}}|{{Nombre}}|[{{periodo}}]|{{Concepto}}|{{Descripcion}}|[{{Pagos}}]|[{{Descuentos}}]|"
        "{{tipoConce}}|[{{TotPago}}]|[{{TotDescto}}]|[{{Neto}}]\n{{/Empleado}}"
        "{{#Nomina}}N|{{codigo}}|{{Concepto}}|{{importe}}\n{{/Nomina}}"
        "{{#ResumenPer}}R|";
    if (withCodigo)
        text += "{{codigo}}|";
    text += "{{Concepto}}|{{Descripcion}}|[{{Percepciones}}]|[{{Deducciones}}]|[{{Neto}}]|{{Indice}}|"
            "[{{TotalPerce}}]|[{{TotalDeduc}}]|[{{NetoPago}}]\n{{/ResumenPer}}";
    return text;
}

bool useProbe(FormFixture& f, bool withCodigo)
{
    return report_test::writeFile(f.dir.filePath(QStringLiteral("Reportes/Zelqor.html")), probeTemplate(withCodigo));
}

bool useDeliveredTemplate(FormFixture& f)
{
    const QString target = f.dir.filePath(QStringLiteral("Reportes/Zelqor.html"));
    QFile::remove(target);
    return report_test::writeFile(target, report_test::readFile(QStringLiteral(ZELQOR_REPORTS_DIR "/Zelqor.html")));
}

QString shownText(const FormFixture& f)
{
    QStringList texts;
    for (const ui::ShownMessage& m : f.messages.shown())
        texts << m.text;
    return texts.join(QLatin1Char('\n'));
}

// The probe's lines of one dataset, by the letter it gives them.
QStringList linesOf(const QString& html, QChar dataset)
{
    QStringList out;
    for (const QString& line : html.split(QLatin1Char('\n')))
        if (line.startsWith(QString(dataset) + QLatin1Char('|')))
            out << line.mid(2);
    return out;
}

// Every print the form shows, as the probe expands it.
struct Previews {
    QStringList html;
    Previews()
    {
        ui::SetReportPreviewHook([this](const ui::Report& report) { html << report.html(); });
    }
    ~Previews() { ui::SetReportPreviewHook({}); }
};

void setDates(FrmFchImpresion& form, const QDate& start, const QDate& end, const QDate& payment)
{
    child<ui::DatePicker>(&form, "oDatefchini")->setValue(start);
    child<ui::DatePicker>(&form, "oDatefchfin")->setValue(end);
    child<ui::DatePicker>(&form, "oDatefchpago")->setValue(payment);
}

void print(FrmFchImpresion& form, int position)
{
    child<ui::ComboBox>(&form, "oCmbboxPeriodo")->setPosition(position);
    QTest::mouseClick(child<QPushButton>(&form, "oBtnPrint"), Qt::LeftButton);
}

// "General" printed through the form with the given dates, its preview exported to `pdf`;
// the expanded HTML too when `withHtml`.
struct Exported {
    bool exported = false;
    int pages = 0;
    QString html;
};

Exported printToPdf(const QString& pdf, const QDate& start, const QDate& end, const QDate& payment, bool withHtml)
{
    Exported out;
    ui::SetReportPreviewHook([&](const ui::Report& report) {
        out.exported = report.exportPdf(pdf);
        out.pages = report.pageCount();
        if (withHtml)
            out.html = report.html();
    });
    FrmFchImpresion form;
    setDates(form, start, end, payment);
    print(form, 1);
    ui::SetReportPreviewHook({});
    return out;
}

struct Line {
    qint64 codigo;
    const char* concepto;
    const char* descripcion;
    bool perception;
    double importe;
};

bool store(db::DataSource& source, const Line& l)
{
    return source.Execute(QStringLiteral("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, "
                                         "impte_grab, impte_exe, importe) values (?, ?, ?, ?, 15, ?, 0, ?)"),
                          {l.codigo, QString::fromUtf8(l.concepto), QString::fromUtf8(l.descripcion),
                           l.perception ? kPerception : kDeduction, l.importe, l.importe});
}

bool storeLines(const QList<Line>& lines)
{
    db::DataSource source;
    for (const Line& l : lines)
        if (!store(source, l))
            return false;
    return true;
}

// The delivered employees are 1 Quincenal, 2 Semanal and 3 Mensual.
const QList<Line> kTwoEmployees{
    {1, "029", "Vales de despensa", true, 200},
    {1, "002", "ISR", false, 150.50},
    {1, "001", "Sueldos, Salarios Rayas y Jornales", true, 800},
    {1, "038", "Otros ingresos", true, 40},
    {2, "001", "Sueldos, Salarios Rayas y Jornales", true, 700},
    {2, "050", "Otros ingresos", true, 60},
    {2, "002", "ISR", false, 100},
};

}  // namespace

class FchImprimeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppData::instance().createKeys(); }

    void generalWithoutEmployeesPrintsTheCompanyAlone()
    {
        FormFixture f;
        QVERIFY(useProbe(f, false));
        QVERIFY(f.exec("Delete from Empleados"));
        Previews previews;
        FrmFchImpresion form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Fecha de Impresion"));
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxPeriodo")->text(), QStringLiteral("General"));
        setDates(form, QDate(2021, 3, 1), QDate(2021, 3, 15), QDate(2021, 3, 16));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnPrint"), Qt::LeftButton);

        QCOMPARE(previews.html.size(), 1);
        QCOMPARE(linesOf(previews.html[0], u'C'),
                 QStringList{"EKU9003173C9|ESCUELA KEMPER URGATE|B5510768108|"
                             "01/03/2021|15/03/2021|16/03/2021"});
        QCOMPARE(linesOf(previews.html[0], u'E'), QStringList());
        QCOMPARE(AppData::instance().value("dFchPago").toString(), QStringLiteral("16/03/2021"));
        QVERIFY(f.messages.shown().empty());
        QVERIFY(f.alerts.isEmpty());
    }

    void employeeRowsCarryHisLinesTotalsAndDays()
    {
        FormFixture f;
        QVERIFY(useProbe(f, true));
        QVERIFY(storeLines(kTwoEmployees));
        // Employee 3 goes on commission and has no lines.
        QVERIFY(f.exec("Update Empleados set periodo = 8 where Codigo = 3"));
        Previews previews;
        FrmFchImpresion form;

        print(form, 5);  // "04  -  Quincenal"
        QCOMPARE(previews.html.size(), 1);
        const QString totals = QStringLiteral("[      1,040.00]|[        150.50]|[        889.50]");
        QCOMPARE(linesOf(previews.html[0], u'E'),
                 (QStringList{
                     "1|JUAN PEREZ LOPEZ|[  15]|001|Sueldos, Salarios Rayas y Jornales|[        800.00]|[          0.00]|"
                     "Percepción|" + totals,
                     "1|JUAN PEREZ LOPEZ|[  15]|029|Vales de despensa|[        200.00]|[          0.00]|"
                     "Percepción|" + totals,
                     "1|JUAN PEREZ LOPEZ|[  15]|038|Otros ingresos|[         40.00]|[          0.00]|"
                     "Percepción|" + totals,
                     "1|JUAN PEREZ LOPEZ|[  15]|002|ISR|[          0.00]|[        150.50]|Deducción|" + totals}));

        print(form, 9);  // "08  -  Comision"
        QCOMPARE(previews.html.size(), 2);
        QCOMPARE(linesOf(previews.html[1], u'E'),
                 QStringList{"3|JOSE LUIS MUÑOZ DIAZ|[   0]|||[          0.00]|[]||[0]|[0]|[0]"});
        QVERIFY(f.messages.shown().empty());
    }

    void aSecondPrintReplacesTheDataAndTheSummaryFollowsThePeriodicity()
    {
        FormFixture f;
        QVERIFY(useProbe(f, false));
        QVERIFY(storeLines(kTwoEmployees));
        Previews previews;
        FrmFchImpresion form;
        setDates(form, QDate(2021, 3, 1), QDate(2021, 3, 15), QDate(2021, 3, 16));
        print(form, 1);
        QCOMPARE(previews.html.size(), 1);
        // Two concepts under one description make one row, under the lower code.
        QCOMPARE(linesOf(previews.html[0], u'R'),
                 (QStringList{
                     "001|Sueldos, Salarios Rayas y Jornales|[      1,500.00]|[          0.00]|[      1,500.00]|0|"
                     "[      1,500.00]|[          0.00]|[      1,500.00]",
                     "029|Vales de despensa|[        200.00]|[          0.00]|[        200.00]|0|"
                     "[      1,700.00]|[          0.00]|[      1,700.00]",
                     "038|Otros ingresos|[        100.00]|[          0.00]|[        100.00]|0|"
                     "[      1,800.00]|[          0.00]|[      1,800.00]",
                     "002|ISR|[          0.00]|[        250.50]|[       -250.50]|1|"
                     "[      1,800.00]|[        250.50]|[      1,549.50]"}));
        QCOMPARE(linesOf(previews.html[0], u'E').size(), 4 + 3 + 1);

        QVERIFY(useProbe(f, true));
        setDates(form, QDate(2021, 3, 8), QDate(2021, 3, 14), QDate(2021, 3, 15));
        print(form, 3);  // "02  -  Semanal": employee 2 only
        QCOMPARE(previews.html.size(), 2);
        const QString second = previews.html[1];
        QCOMPARE(linesOf(second, u'C').value(0).section(u'|', 3), QStringLiteral("08/03/2021|14/03/2021|15/03/2021"));
        QStringList codes;
        for (const QString& row : linesOf(second, u'E'))
            codes << row.section(u'|', 0, 0);
        QCOMPARE(codes, (QStringList{"2", "2", "2"}));
        QCOMPARE(linesOf(second, u'R'),
                 (QStringList{
                     "2|001|Sueldos, Salarios Rayas y Jornales|[        700.00]|[          0.00]|[        700.00]|0|"
                     "[        700.00]|[          0.00]|[        700.00]",
                     "2|050|Otros ingresos|[         60.00]|[          0.00]|[         60.00]|0|"
                     "[        760.00]|[          0.00]|[        760.00]",
                     "2|002|ISR|[          0.00]|[        100.00]|[       -100.00]|1|"
                     "[        760.00]|[        100.00]|[        660.00]"}));
        // The stored lines of every employee, whatever is printed.
        QCOMPARE(linesOf(second, u'N').size(), kTwoEmployees.size());
        QVERIFY(f.messages.shown().empty());
    }

    void eachEntryPrintsItsPeriodicity_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<QString>("days");
        const struct {
            const char* entry;
            int days;
        } entries[] = {{"01  -  Diario", 1},        {"02  -  Semanal", 7},  {"03  -  Catorcenal", 14},
                       {"04  -  Quincenal", 15},    {"05  -  Mensual", 30}, {"06  -  Bimestral", 60},
                       {"07  -  Unidad obra", 0},   {"08  -  Comision", 0}, {"09  -  Precio alzado", 0},
                       {"10  -  Decenal", 10},      {"99  -  Otra Periodicidad", 0}};
        for (int i = 0; i < int(std::size(entries)); ++i)
            QTest::newRow(entries[i].entry) << i + 2 << i + 1 << QString::number(entries[i].days).rightJustified(4);
    }

    void eachEntryPrintsItsPeriodicity()
    {
        QFETCH(int, position);
        QFETCH(int, periodicity);
        QFETCH(QString, days);
        FormFixture f;
        QVERIFY(useProbe(f, true));
        QVERIFY(storeLines(kTwoEmployees));
        // Only employee 2 has the periodicity of the entry; the others have none of the list.
        QVERIFY(f.exec("Update Empleados set periodo = case Codigo when 2 then ? else 0 end", {periodicity}));
        Previews previews;
        FrmFchImpresion form;
        print(form, position);
        QCOMPARE(previews.html.size(), 1);
        const QStringList rows = linesOf(previews.html[0], u'E');
        QCOMPARE(rows.size(), 3);
        for (const QString& row : rows) {
            QCOMPARE(row.section(u'|', 0, 0), QStringLiteral("2"));
            QCOMPARE(row.section(u'|', 2, 2), u'[' + days + u']');
        }
        QCOMPARE(linesOf(previews.html[0], u'R').size(), 3);
        QVERIFY(f.messages.shown().empty());
    }

    void nothingIsPrintedWithoutEmployeesCompanyOrEntry()
    {
        FormFixture f;
        QVERIFY(useProbe(f, true));
        QVERIFY(storeLines(kTwoEmployees));
        Previews previews;
        FrmFchImpresion form;

        print(form, 2);  // "01  -  Diario": nobody is paid daily
        QCOMPARE(f.shownTexts(ui::MessageKind::Information),
                 QStringList{"No Existen Empledos con ese tipo de Periodo de Pago"});
        QCOMPARE(f.messages.shown().front().caption, QStringLiteral("Zelqor"));

        // Typed text that is no entry of the list chooses none.
        f.messages.clear();
        auto* list = child<ui::ComboBox>(&form, "oCmbboxPeriodo");
        list->setText(QStringLiteral("Quincenal"));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnPrint"), Qt::LeftButton);
        QVERIFY(f.messages.shown().empty());

        QVERIFY(f.exec("Delete from Empresa"));
        print(form, 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QVERIFY(f.shownTexts(ui::MessageKind::Stop)[0].contains(QStringLiteral("empresa")));
        QCOMPARE(previews.html.size(), 0);
        QVERIFY(f.alerts.isEmpty());
    }

    // The delivered template over an empty payroll and over one of 60 employees with ten lines
    // each: every page carries the heading and its number, no row and no employee's block is cut
    // across two pages, and the summary closes the register.
    void deliveredTemplatePaginatesTheRegister()
    {
        FormFixture f;
        QVERIFY(useDeliveredTemplate(f));
        {
            // A payroll with nobody in it still prints.
            QVERIFY(f.exec("Delete from Empleados"));
            Previews previews;
            FrmFchImpresion form;
            print(form, 1);
            QCOMPARE(previews.html.size(), 1);
            QVERIFY(previews.html[0].contains(QStringLiteral("No hay empleados que imprimir")));
            QVERIFY2(f.messages.shown().empty(), qPrintable(shownText(f)));
        }

        const int count = 60;
        {
            db::DataSource source;
            db::Transaction transaction(source);
            for (int i = 1; i <= count; ++i) {
                QVERIFY(source.Execute(
                    QStringLiteral("Insert into Empleados (Codigo, Nombre, rfc, curp, fch_alta, nss, depto, puesto, "
                                   "sdi, sbc, periodo) values (?, ?, 'XAXX010101000', 'XAXX010101HDFXXX09', "
                                   "'2020-01-15', '12345678901', 'PRODUCCION', 'OPERADOR', 300, 320, 4)"),
                    {i, QStringLiteral("EMPLEADO %1").arg(i, 4, 10, QLatin1Char('0'))}));
                for (int j = 1; j <= 10; ++j) {
                    const bool perception = j <= 7;
                    const QByteArray code = QByteArray::number(j).rightJustified(3, '0');
                    const QByteArray description = "Concepto " + code;
                    QVERIFY(store(source, {i, code.constData(), description.constData(), perception,
                                           perception ? 10000.0 + i * 20 + j : 100.0 + i * 20 + j}));
                }
            }
            // Two without lines this period: their blocks are a heading and a note.
            QVERIFY(source.Execute(QStringLiteral("Insert into Empleados (Codigo, Nombre, periodo) values "
                                                  "(?, 'SIN LINEAS A', 5), (?, 'SIN LINEAS B', 5)"),
                                   {count + 1, count + 2}));
            QVERIFY(transaction.commit());
        }
        const QString pdf = f.dir.filePath(QStringLiteral("Zelqor.pdf"));
        const Exported printed = printToPdf(pdf, QDate(2021, 3, 1), QDate(2021, 3, 15), QDate(2021, 3, 16), true);
        const int pages = printed.pages;
        const QString& html = printed.html;
        QVERIFY2(f.messages.shown().empty(), qPrintable(shownText(f)));
        QVERIFY(printed.exported);
        QVERIFY2(pages > 5, qPrintable(QString::number(pages)));

        // The code cell that holds a block together spans exactly the rows of that block.
        const QString registro =
            html.section(QStringLiteral("</thead>"), 1, 1).section(QStringLiteral("</table>"), 0, 0);
        const QStringList rows = registro.split(QStringLiteral("<tr"), Qt::SkipEmptyParts).mid(1);
        static const QRegularExpression span(QStringLiteral("rowspan=\"(\\d+)\""));
        int blocks = 0;
        for (int r = 0; r < rows.size(); ++blocks) {
            const QRegularExpressionMatch m = span.match(rows[r]);
            QVERIFY2(m.hasMatch(), qPrintable(rows[r]));
            int next = r + 1;
            while (next < rows.size() && !rows[next].contains(QStringLiteral("rowspan")))
                ++next;
            QCOMPARE(m.captured(1).toInt(), next - r);
            r = next;
        }
        QCOMPARE(blocks, count + 2);

        if (report_test::tool(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext not installed");
        QStringList text;
        for (int page = 1; page <= pages; ++page) {
            text << report_test::pdfText(pdf, page);
            const QString& t = text.last();
            QVERIFY2(t.contains(QStringLiteral("ESCUELA KEMPER URGATE")) &&
                         t.contains(QStringLiteral("B5510768108")) &&
                         t.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)) &&
                         t.contains(QStringLiteral("01/03/2021")) && t.contains(QStringLiteral("16/03/2021")),
                     qPrintable(t));
        }
        const auto pagesShowing = [&](const QString& shown) {
            const QRegularExpression whole(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(shown)));
            QList<int> found;
            for (int page = 0; page < pages; ++page)
                for (auto it = whole.globalMatch(text[page]); it.hasNext(); it.next())
                    found << page + 1;
            return found;
        };
        const auto money = [](double value) { return ui::FormatPicture(value, reports::kAmountPicture).trimmed(); };
        for (int i = 1; i <= count; ++i) {
            const QList<int> heading = pagesShowing(QStringLiteral("EMPLEADO %1").arg(i, 4, 10, QLatin1Char('0')));
            QCOMPARE(heading.size(), 1);
            double perceptions = 0;
            for (int j = 1; j <= 10; ++j) {
                const double value = j <= 7 ? 10000.0 + i * 20 + j : 100.0 + i * 20 + j;
                if (j <= 7)
                    perceptions += value;
                QVERIFY2(pagesShowing(money(value)) == heading,
                         qPrintable(QStringLiteral("employee %1, line %2 is not whole beside his heading")
                                        .arg(i)
                                        .arg(j)));
            }
            QVERIFY2(pagesShowing(money(perceptions)) == heading,
                     qPrintable(QStringLiteral("employee %1's totals are not beside his heading").arg(i)));
        }
        QVERIFY(text.last().contains(QStringLiteral("RESUMEN DE LA NÓMINA POR CONCEPTO")));
    }

    // A payroll of 10,000 employees through the form and the delivered template: the PDF opens
    // with the pages the report counted, every page has its heading, the table's heading and
    // "Página n de m" with the true count, each employee's block is whole on one page, and the
    // grand totals on the last page are the sums of the lines in cents.
    void registerOfTenThousandEmployees()
    {
        if (report_test::tool(QStringLiteral("pdftotext")).isEmpty() ||
            report_test::tool(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdftotext or pdfinfo not installed");
        FormFixture f;
        QVERIFY(useDeliveredTemplate(f));
        const int count = 10000;
        // Amounts with cents that a sum of doubles would not keep exactly.
        const auto salary = [](int i) { return 400000 + (i % 1000) * 100 + i % 97; };
        const auto vouchers = [](int i) { return 25033 + i % 7; };
        const auto tax = [](int i) { return 31000 + 7 * (i % 13); };
        qint64 perceptions = 0;
        qint64 deductions = 0;
        {
            db::DataSource source;
            db::Transaction transaction(source);
            QVERIFY(source.Execute(QStringLiteral("Delete from Empleados")));
            for (int i = 1; i <= count; ++i) {
                QVERIFY(source.Execute(
                    QStringLiteral("Insert into Empleados (Codigo, Nombre, rfc, curp, nss, sdi, sbc, periodo) values "
                                   "(?, ?, 'XAXX010101000', 'XAXX010101HDFXXX09', '12345678901', 300, 320, 4)"),
                    {i, QStringLiteral("TRABAJADOR %1").arg(i, 5, 10, QLatin1Char('0'))}));
                QVERIFY(store(source, {i, "001", "Sueldos, Salarios Rayas y Jornales", true, salary(i) / 100.0}));
                QVERIFY(store(source, {i, "029", "Vales de despensa", true, vouchers(i) / 100.0}));
                QVERIFY(store(source, {i, "002", "ISR", false, tax(i) / 100.0}));
                perceptions += salary(i) + vouchers(i);
                deductions += tax(i);
            }
            QVERIFY(transaction.commit());
        }
        const QString pdf = f.dir.filePath(QStringLiteral("Zelqor.pdf"));
        const Exported printed = printToPdf(pdf, QDate(2026, 12, 1), QDate(2026, 12, 15), QDate(2026, 12, 15), false);
        const int pages = printed.pages;
        QVERIFY2(f.messages.shown().empty(), qPrintable(shownText(f)));
        QVERIFY(printed.exported);
        QVERIFY2(pages > count / 20, qPrintable(QString::number(pages)));
        QCOMPARE(report_test::pdfPages(pdf), pages);

        const QStringList text = report_test::pdfText(pdf).split(QLatin1Char('\f'));
        QVERIFY(text.size() >= pages);
        const auto money = [](qint64 cents) { return ui::FormatPicture(cents / 100.0, reports::kAmountPicture).trimmed(); };
        static const QRegularExpression heading(QStringLiteral("TRABAJADOR (\\d{5})"));
        int seen = 0;
        for (int page = 1; page <= pages; ++page) {
            const QString& t = text[page - 1];
            QVERIFY2(t.contains(QStringLiteral("ESCUELA KEMPER URGATE")) && t.contains(QStringLiteral("Percepciones")) &&
                         t.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages)),
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(t)));
            for (auto it = heading.globalMatch(t); it.hasNext();) {
                const int i = it.next().captured(1).toInt();
                QCOMPARE(i, seen + 1);
                seen = i;
                // His last line and his net pay: the block was not cut after the heading.
                const QString net = money(salary(i) + vouchers(i) - tax(i));
                QVERIFY2(t.contains(money(tax(i))) && t.contains(net),
                         qPrintable(QStringLiteral("employee %1's block is cut on page %2").arg(i).arg(page)));
            }
        }
        QCOMPARE(seen, count);
        const QString& last = text[pages - 1];
        QVERIFY2(last.contains(QStringLiteral("(empleados: %1)").arg(count)), qPrintable(last));
        const QString totals = last.section(QStringLiteral("Totales de la nómina"), 1).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(totals.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(2),
                 (QStringList{money(perceptions), money(deductions), money(perceptions - deductions)}));
    }

    // The screenshot of a register page, as the screenshots tool takes it in a run folder.
    void registerPageScreenshot()
    {
        FormFixture f;
        QVERIFY(useDeliveredTemplate(f));
        QVERIFY(storeLines(kTwoEmployees));
        const QString folder = f.dir.filePath(QStringLiteral("shots"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(reports::WriteRegisterPage(folder));
        const QImage page(folder + QStringLiteral("/Zelqor.png"));
        QCOMPARE(page.size(), QSize(1020, 1320));
        QVERIFY(report_test::readFile(folder + QStringLiteral("/Zelqor.pdf")).startsWith("%PDF"));
        QVERIFY(f.messages.shown().empty());

        QVERIFY(f.exec("Delete from Empresa"));
        QVERIFY(!reports::WriteRegisterPage(folder));
    }
};

QTEST_MAIN(FchImprimeTest)
#include "tst_fchimprime.moc"
