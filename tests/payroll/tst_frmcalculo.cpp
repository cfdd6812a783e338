// The calculation form driven headless by its control names: the automatic lines, lines added
// by hand, the ISR step and the stored payroll lines.
#include "../masterdata/FormFixture.h"

#include "payroll/FrmCalculo.h"
#include "payroll/FrmTExtra.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/MaskEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {
// Grid columns of a line.
enum { kConcepto = 2, kImporte = 4, kBaseGrav = 5, kExentos = 6, kPercepciones = 7, kDeducciones = 8, kTipo = 9 };

// A real mouse click, so the button's own state counts: a disabled button ignores the click.
void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// Clicks rather than setChecked, so the form's tick handlers run and propose their default
// fractions ("10" and "40" in the first test).
void tickAllBonuses(QWidget* form)
{
    for (const char* box : {"oChkbxPPun", "oChkbxPAsis", "oChckbxDespensa"})
        QTest::mouseClick(child<QCheckBox>(form, box), Qt::LeftButton);
}

// Each grid row becomes concept, slash and first letter of its kind, such as "001/P". The salary
// and the IMSS deduction share code 001 and differ only in that letter.
QStringList concepts(ui::ArrayBrowse* grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->cell(r, kConcepto).toString() + u'/' + grid->cell(r, kTipo).toString().left(1);
    return out;
}

// Picks the first entry whose text starts with the code. setPosition counts from 1, hence i + 1. A
// code not in the box fails the test.
void chooseConcept(QWidget* form, const QString& start)
{
    auto* box = child<ui::ComboBox>(form, "oCmbbxConceptos");
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(start)) {
            box->setPosition(i + 1);
            return;
        }
    QFAIL(qPrintable(start));
}

// Pays on a 2021 date: the 2021 figures (minimum wage 141.70, UMA 89.62) and tariff, which the
// worked examples here are computed with.
void payIn2021(QWidget* form) { child<ui::DatePicker>(form, "oFchPago")->setValue(QDate(2021, 1, 15)); }

// The ISR lines of the grid.
int isrLines(ui::ArrayBrowse* grid) { return concepts(grid).count(QStringLiteral("002/D")); }

// Returns the first ISR row's deduction rounded to cents, as the worked figures are given, or -1
// when there is no ISR row.
double isrOf(ui::ArrayBrowse* grid)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cell(r, kConcepto).toString() == QStringLiteral("002"))
            return qRound64(grid->cell(r, kDeducciones).toDouble() * 100) / 100.0;
    return -1;
}

// Answers the overtime form opened by choosing "019": 3 double, 1 triple and 2 simple hours for
// the 300.00 a day of employee 1 (412.50), then "Guardar" or "Salir".
void captureOvertime(QWidget* form, bool save, bool* opened)
{
    // The overtime form is modal, so its event loop runs inside chooseConcept below. This
    // zero-delay timer, queued first, fires in that loop and answers the form. With no overtime
    // form active, opened stays false and the caller's QVERIFY fails.
    QTimer::singleShot(0, [=] {
        auto* overtime = qobject_cast<FrmTExtra*>(QApplication::activeModalWidget());
        if (!overtime)
            return;
        *opened = true;
        child<QLineEdit>(overtime, "oDia1")->setText(QStringLiteral("2"));
        child<QLineEdit>(overtime, "odia2")->setText(QStringLiteral("1"));
        child<QLineEdit>(overtime, "odia3")->setText(QStringLiteral("1"));
        child<ui::MaskEdit>(overtime, "ohora1")->setValue(3);
        child<ui::MaskEdit>(overtime, "ohora2")->setValue(1);
        child<ui::MaskEdit>(overtime, "ohora3")->setValue(2);
        // calcTXT totals the typed days and hours before the chosen button stores the form or
        // leaves it.
        overtime->calcTXT();
        click(overtime, save ? "oButton1" : "oButton2");
    });
    // The concept box is focused before the choice and left afterwards, as an operator moves
    // through the panel.
    child<ui::ComboBox>(form, "oCmbbxConceptos")->setFocus();
    chooseConcept(form, "019");
    child<ui::MaskEdit>(form, "oImpteExento")->setFocus();
}

// By index: 0 concept, 1 description, 2 kind, 3 days, 4 taxable, 5 exempt, 6 amount, 7 to 9 the
// period totals. Rows read back in rowid order, which is the order they were inserted.
const char kStored[] = "Select concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe, importe, TotalPerce, "
                       "TotalDeduc, NetoPago from Nom_proc where codigo = ? order by rowid";

// The stored rows of an employee as "concept/kind", in order.
QStringList storedConcepts(FormFixture& f, qint64 code)
{
    QStringList out;
    for (const QVariantList& row : f.query(kStored, {code}))
        out << row[0].toString() + u'/' + row[2].toString().left(1);
    return out;
}

// The employee's stored ISR is what the 2021 tariff withholds on the taxable parts of the rows
// stored with it, all of the period's days; worked out here from the tariff table itself (2021
// has no employment subsidy, and the fixture's salaries are above its minimum wage).
void compareStoredIsrWithItsLines(FormFixture& f, qint64 code, int days)
{
    // Taxable parts are summed in whole cents, so 4500 + 412.50 comes out exact. The ISR row's
    // taxable part is 0 and does not move the base.
    qint64 baseCents = 0;
    QList<double> isr;
    for (const QVariantList& row : f.query(kStored, {code})) {
        QCOMPARE(row[3].toInt(), days);
        baseCents += qRound64(row[4].toDouble() * 100);
        if (row[0].toString() == QStringLiteral("002"))
            isr << row[6].toDouble();
    }
    QCOMPARE(isr.size(), 1);
    const double base = baseCents / 100.0;
    // Brackets are read in Renglon order, and the last one whose scaled lower limit is strictly
    // below the base wins, as the calculation tests expect of CALCULAISR.
    double lower = 0, fee = 0, rate = 0;
    for (const QVariantList& bracket :
         f.query("Select Liminfe, Cuotafija, Excedente from Isr where Anio = 2021 order by Renglon")) {
        const double periodLower = bracket[0].toDouble() / 30.4 * days;
        if (periodLower < base) {
            lower = periodLower;
            fee = bracket[1].toDouble() / 30.4 * days;
            rate = bracket[2].toDouble();
        }
    }
    // For a base of 4912.50 on 15 days, the fourth bracket applies: (4912.50 - 4744.08) x 16 % +
    // 772.10 / 30.4 x 15 = 26.95 + 380.97 = 407.92.
    QCOMPARE(isr[0], qRound64(((base - lower) * rate / 100 + fee) * 100) / 100.0);
}
}  // namespace

// Employee 2 (weekly) with a salary and an ISR line stored.
void storeLinesWithIsr(FormFixture& f)
{
    // Employee 2 on 7 days: salary 1260 and ISR 40.50, so reloading them shows a net of 1219.50.
    QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, "
                   "impte_exe, importe) values (2, '001', 'Sueldo', ?, 7, 1260, 0, 1260), "
                   "(2, '002', 'ISR', ?, 7, 0, 0, 40.5)",
                   {QStringLiteral("Percepción"), QStringLiteral("Deducción")}));
}

// Each test builds its own FormFixture and form. It drives the form only through named controls,
// with answers to questions queued on the fixture, and reads results from the grid, the labels and
// Nom_proc. A question with nothing queued is taken as No, as the Esc test shows.
class FrmCalculoTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, so the AppData keys exist before a form reads or writes them.
    void initTestCase() { AppData::instance().createKeys(); }

    void workedFortnightIsComputedTotalledAndStored()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        payIn2021(&form);
        // Saving is disabled until the ISR has been made for the lines on screen.
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
        tickAllBonuses(&form);
        QCOMPARE(child<QLineEdit>(&form, "oValorPPun")->text(), QStringLiteral("10"));
        QCOMPARE(child<QLineEdit>(&form, "oValorDespensa")->text(), QStringLiteral("40"));
        // On the 2021 figures these are the worked-fortnight lines of the calculation tests: 4500,
        // 450, 450, 850.20 and IMSS 117.0684.
        click(&form, "oBtnCalculo");

        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "010/P", "049/P", "029/P", "001/D"}));
        QCOMPARE(grid->cellText(3, kImporte), QStringLiteral("850.20"));
        // Cells show two decimals while the line keeps 117.0684; the footers and the net 6,133.13
        // come from the unrounded values.
        QCOMPARE(grid->cellText(4, kDeducciones), QStringLiteral("117.07"));
        const QList<std::pair<int, const char*>> footers = {{kImporte, "6,367.27"}, {kBaseGrav, "6,250.20"},
                                                             {kExentos, "0.00"}, {kPercepciones, "6,250.20"},
                                                             {kDeducciones, "117.07"}};
        for (const auto& [column, text] : footers)
            QCOMPARE(grid->footerText(column), QLatin1String(text));
        QCOMPARE(child<ui::MaskEdit>(&form, "oNetoSdo")->text().trimmed(), QStringLiteral("6,133.13"));

        // The ISR button appends one 002 deduction and then disables itself; only now is saving
        // enabled.
        click(&form, "oBtnBmp1");
        QCOMPARE(concepts(grid).last(), QStringLiteral("002/D"));
        const double isr = grid->cell(5, kDeducciones).toDouble();
        QVERIFY(isr > 0);
        QVERIFY(!child<QPushButton>(&form, "oBtnBmp1")->isEnabled());
        QVERIFY(child<QPushButton>(&form, "oButton1")->isEnabled());

        // Saving shows the success message and hides the form; six rows are stored in grid order.
        click(&form, "oButton1");
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"Datos Registrados con Exito!!"});
        QVERIFY(!form.isVisible());
        const db::Rows rows = f.query(kStored, {1});
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("001"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("Percepción"));
        QCOMPARE(rows[4][2].toString(), QStringLiteral("Deducción"));
        // Computed amounts are stored rounded to cents (117.0684 becomes 117.07), unlike the
        // fraction line below, which keeps its computed value.
        QCOMPARE(rows[4][6].toDouble(), 117.07);            // rounded
        QCOMPARE(rows[4][4].toDouble(), 0.0);
        QCOMPARE(rows[5][6].toDouble(), qRound64(isr * 100) / 100.0);
        QCOMPARE(rows[3][6].toDouble(), 141.70 * 0.40 * 15);  // a fraction line as computed
        QCOMPARE(rows[0][3].toInt(), 15);
        // Every row repeats the period totals. Perceptions are stored as formatted text, and the
        // net takes off the unrounded IMSS and the ISR before rounding to cents.
        for (const QVariantList& row : rows) {
            QCOMPARE(row[7].toString(), QStringLiteral("6,250.20"));
            QCOMPARE(row[9].toDouble(), qRound64((6250.20 - 117.0684 - isr) * 100) / 100.0);
        }
        QVERIFY(f.alerts.isEmpty());
    }

    void recalculatingDropsAddedAndIsrLines()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        click(&form, "oBtnCalculo");
        chooseConcept(&form, "020");
        child<ui::MaskEdit>(&form, "oImpteConcepto")->setValue(100);
        child<ui::MaskEdit>(&form, "oImpteGrava")->setValue(100);
        // Agregar turns the panel into a line. A second press adds an identical line rather than
        // refusing a duplicate.
        click(&form, "oButton2");
        click(&form, "oButton2");  // twice: two equal lines
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D", "020/P", "020/P"}));
        QCOMPARE(grid->record(2), grid->record(3));
        // Column 3 holds the description taken from the chosen concept.
        QCOMPARE(grid->cell(2, 3).toString(), QStringLiteral("Prima dominical"));
        click(&form, "oBtnBmp1");
        QCOMPARE(grid->rowCount(), 5);

        // A new calculation keeps only the automatic lines: hand-added lines and the ISR are
        // dropped. With no bonus ticked, that leaves salary and IMSS.
        click(&form, "oBtnCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D"}));
        // Lines without their ISR cannot be saved; the ISR is to be made for them.
        QVERIFY(child<QPushButton>(&form, "oBtnBmp1")->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
    }

    // Every way through the capture panel to "Calcular ISR": the stored ISR is the withholding on
    // the stored lines, never on an amount that is not among them. The panel holds the worked
    // overtime (412.50 on 15 days at 300.00), saved in the overtime form.
    void storedIsrIsTheWithholdingOfTheStoredLines_data()
    {
        // Each row holds the Agregar presses after the overtime is saved, the control touched
        // afterwards, the answer to the add question, and the stored concepts and ISR expected.
        QTest::addColumn<int>("adds");        // presses of "Agregar"
        QTest::addColumn<QString>("touched");  // the panel control used after them
        QTest::addColumn<int>("answer");       // to "¿Agregar … antes de calcular el ISR?"; -1: not asked
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<double>("isr");
        const QStringList automatic = {"001/P", "001/D"};
        const QStringList withOvertime = automatic + QStringList{"019/P", "002/D"};
        // The overtime added once: a base of 4500 + 412.50 and ISR 407.92. Nothing remains
        // unadded, so no question is asked.
        QTest::newRow("added") << 1 << QString() << -1 << withOvertime << 407.92;
        // Choosing 010 afterwards leaves the panel's 412.50 under the new concept. The form asks,
        // and No keeps the lines as added.
        QTest::newRow("added, another concept chosen, not added")
            << 1 << "oCmbbxConceptos" << 0 << withOvertime << 407.92;
        // Yes adds another 412.50, under 010, before the ISR. The base of 5325 is the same as with
        // the overtime added twice, hence 473.92.
        QTest::newRow("added, another concept chosen and added on asking")
            << 1 << "oCmbbxConceptos" << 1 << automatic + QStringList{"019/P", "010/P", "002/D"} << 473.92;
        // Retyping an unchanged amount in a box does not make the added line count as unadded, so
        // no question is asked.
        QTest::newRow("added, Importe retyped") << 1 << "oImpteConcepto" << -1 << withOvertime << 407.92;
        QTest::newRow("added, Importe Gravable retyped") << 1 << "oImpteGrava" << -1 << withOvertime << 407.92;
        QTest::newRow("added, Importe Exento retyped") << 1 << "oImpteExento" << -1 << withOvertime << 407.92;
        // The overtime was never added, so the form asks; Yes adds it before the ISR, with the
        // same result as adding it by hand.
        QTest::newRow("not added, Yes") << 0 << QString() << 1 << withOvertime << 407.92;
        // No leaves the overtime out of the lines and so out of the ISR: 4500 alone gives 354.41.
        QTest::newRow("not added, No") << 0 << QString() << 0 << automatic + QStringList{"002/D"} << 354.41;
        QTest::newRow("added twice") << 2 << QString() << -1
                                     << automatic + QStringList{"019/P", "019/P", "002/D"} << 473.92;
    }

    void storedIsrIsTheWithholdingOfTheStoredLines()
    {
        QFETCH(int, adds);
        QFETCH(QString, touched);
        QFETCH(int, answer);
        QFETCH(QStringList, stored);
        QFETCH(double, isr);
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        payIn2021(&form);
        click(&form, "oBtnCalculo");
        bool opened = false;
        captureOvertime(&form, true, &opened);
        QVERIFY(opened);
        for (int i = 0; i < adds; ++i)
            click(&form, "oButton2");
        if (touched == QStringLiteral("oCmbbxConceptos")) {
            chooseConcept(&form, "010");
        } else if (!touched.isEmpty()) {
            // Typed as the operator does: the box focused (all of it selected), the same amount
            // typed again, the box left.
            auto* box = child<ui::MaskEdit>(&form, qPrintable(touched));
            const double before = box->value();
            QSignalSpy edited(box, &ui::MaskEdit::valueEdited);
            QVERIFY(showActive(&form));  // active again after the overtime form
            box->setFocus();
            QVERIFY(box->hasFocus());
            // Typing replaces the selected text. 0 is typed as "0" and other amounts with two
            // decimals, so the value ends as it began.
            QTest::keyClicks(box, before == 0 ? QStringLiteral("0") : QString::number(before, 'f', 2));
            child<QPushButton>(&form, "oButton2")->setFocus();
            // valueEdited must have fired: the form saw an edit, not just a box left alone.
            QVERIFY(!edited.isEmpty());
            QCOMPARE(box->value(), before);
        }
        // The answer is queued before the ISR press that would ask. With -1 nothing is queued, and
        // the check below expects no question.
        if (answer >= 0)
            f.messages.queueAnswer(answer == 1);
        click(&form, "oBtnBmp1");
        // The concept shown at the time of the question, used to match its text below.
        const QString chosen = child<ui::ComboBox>(&form, "oCmbbxConceptos")->text().trimmed();
        click(&form, "oButton1");
        compareStoredIsrWithItsLines(f, 1, 15);
        // A QCOMPARE in the helper returns only from the helper, so the test stops here if one
        // failed.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(storedConcepts(f, 1), stored);
        QCOMPARE(f.query("Select importe from Nom_proc where codigo = 1 and concepto = '002'")[0][0].toDouble(), isr);
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), answer >= 0 ? 1 : 0);
        // The question must name the concept on the panel and its 412.50.
        if (!asked.isEmpty())
            QVERIFY2(asked[0].contains(QStringLiteral("¿Agregar %1 antes de calcular el ISR?").arg(chosen))
                         && asked[0].contains(QStringLiteral("412.50")),
                     qPrintable(asked[0]));
    }

    void overtimeSavedAddedThenTaxedOnce()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        payIn2021(&form);
        click(&form, "oBtnCalculo");
        bool opened = false;
        captureOvertime(&form, true, &opened);
        QVERIFY(opened);
        // Saving in the overtime form puts its 412.50 in the taxable box.
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 412.50);
        click(&form, "oButton2");
        click(&form, "oBtnBmp1");
        // 15 days at 300.00 plus 412.50 of overtime: a base of 4,912.50, not 5,325.00.
        QCOMPARE(isrOf(child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo")), 407.92);
        // One TiempoExtra row for employee 1, with the 3 hours typed in ohora1.
        QCOMPARE(f.query("Select codigo, hora1 from TiempoExtra"), (db::Rows{{1, 3}}));
        QVERIFY(f.messages.shown().empty());
    }

    void overtimeLeftUnsavedNeverReachesTheCalculation()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        click(&form, "oBtnCalculo");
        bool opened = false;
        captureOvertime(&form, false, &opened);
        QVERIFY(opened);
        // Leaving the overtime form unsaved leaves the panel at 0, tells the operator it was not
        // saved and stores no TiempoExtra row.
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteConcepto")->value(), 0.0);
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 0.0);
        const QStringList told = f.shownTexts(ui::MessageKind::Information);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("no se guardó")), qPrintable(told[0]));
        QCOMPARE(f.query("Select count(*) from TiempoExtra")[0][0].toInt(), 0);
    }

    // A calculation is one employee's: clicking another employee asks before the lines go, and
    // nothing is ever stored under an employee whose lines are not all his.
    void anotherEmployeeClicked_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("keep the lines") << false;
        QTest::newRow("drop the lines") << true;
    }

    void anotherEmployeeClicked()
    {
        QFETCH(bool, drop);
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        payIn2021(&form);
        auto* employees = child<ui::ArrayBrowse>(&form, "oArrBrowEmp");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        click(&form, "oBtnCalculo");
        f.messages.queueAnswer(drop);
        // A real click on row 1, column 1 of the employee grid, so the form's own handling of a
        // change of row runs.
        QTest::mouseClick(employees->view()->viewport(), Qt::LeftButton, {},
                          employees->view()->visualRect(employees->view()->model()->index(1, 1)).center());
        const QStringList asked = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("empleado 1")) && asked[0].contains(QStringLiteral("empleado 2")),
                 qPrintable(asked[0]));
        // Its Yes loses the work on screen: an Enter pressed by habit must keep it.
        QVERIFY(f.messages.shown().back().defaultNo);
        if (drop) {
            QCOMPARE(grid->rowCount(), 0);
            // Dropping makes the clicked employee current and disables saving until a new
            // calculation and ISR.
            QCOMPARE(employees->currentRow(), 1);
            QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
            click(&form, "oBtnCalculo");  // a fresh calculation for employee 2
        } else {
            // Keeping leaves employee 1 current, so the lines on screen stay his.
            QCOMPARE(employees->currentRow(), 0);
        }
        const qint64 owner = drop ? 2 : 1;
        chooseConcept(&form, "020");
        child<ui::MaskEdit>(&form, "oImpteConcepto")->setValue(100);
        child<ui::MaskEdit>(&form, "oImpteGrava")->setValue(100);
        click(&form, "oButton2");
        click(&form, "oBtnBmp1");
        // Column 0 of every line holds the employee code: the added line and the ISR belong to the
        // owner, never to the employee clicked while the lines were kept.
        for (int r = 0; r < grid->rowCount(); ++r)
            QCOMPARE(grid->cell(r, 0).toLongLong(), owner);
        click(&form, "oButton1");
        // Only the owner's code is stored, with one ISR.
        QCOMPARE(f.query("Select distinct codigo from Nom_proc"), (db::Rows{{owner}}));
        QCOMPARE(f.query("Select count(*) from Nom_proc where concepto = '002'")[0][0].toInt(), 1);
        // The ISR is the owner's: on his lines and his period (employee 1 fortnightly, 2 weekly),
        // whoever was clicked meanwhile.
        QCOMPARE(storedConcepts(f, owner), (QStringList{"001/P", "001/D", "020/P", "002/D"}));
        // Employee 1 is fortnightly and 2 weekly, so the day check also proves the ISR used the
        // owner's period.
        compareStoredIsrWithItsLines(f, owner, owner == 1 ? 15 : 7);
    }

    void isrIsMadeAgainNeverAddedTwice()
    {
        FormFixture f;
        storeLinesWithIsr(f);
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        auto* isrButton = child<QPushButton>(&form, "oBtnBmp1");

        // After a reload the stored ISR line is replaced, not joined by a second one.
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmp"), 1, 1);
        // The double click loads employee 2's stored salary and ISR. The ISR button is on and
        // saving off, so a stored ISR is not taken as current.
        QCOMPARE(isrLines(grid), 1);
        QVERIFY(isrButton->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
        click(&form, "oBtnBmp1");
        QCOMPARE(isrLines(grid), 1);
        QCOMPARE(concepts(grid).last(), QStringLiteral("002/D"));
        QVERIFY(!isrButton->isEnabled());

        // A line added after the ISR makes it stale: the next press replaces it on the new base.
        chooseConcept(&form, "020");
        child<ui::MaskEdit>(&form, "oImpteConcepto")->setValue(100);
        child<ui::MaskEdit>(&form, "oImpteGrava")->setValue(100);
        click(&form, "oButton2");
        // Adding a line turns the ISR button back on and saving off until the ISR is made again.
        QVERIFY(isrButton->isEnabled());
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
        click(&form, "oBtnBmp1");
        QCOMPARE(isrLines(grid), 1);
        click(&form, "oButton1");
        // One stored ISR for employee 2 after the save.
        QCOMPARE(f.query("Select count(*) from Nom_proc where codigo = 2 and concepto = '002'")[0][0].toInt(), 1);
    }

    void reloadedBonusLinesAreStoredAgainAsTheyWere()
    {
        FormFixture f;
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            tickAllBonuses(&form);
            // The text is set after the tick, replacing its default: 4500 x 0.12345 = 555.525.
            child<QLineEdit>(&form, "oValorPPun")->setText(QStringLiteral("0.12345"));  // 555.525
            click(&form, "oBtnCalculo");
            click(&form, "oBtnBmp1");
            click(&form, "oButton1");
        }
        const db::Rows first = f.query(kStored, {1});
        // Stored exactly, not rounded to cents.
        QCOMPARE(first[1][6].toDouble(), 4500 * 0.12345);
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            // A second form reloads employee 1's stored lines by double click, then makes the ISR
            // and saves again.
            doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmp"), 0, 1);
            click(&form, "oBtnBmp1");
            click(&form, "oButton1");
        }
        // The lines' amounts, as stored the first time (the totals follow the stored deductions).
        auto amounts = [](const db::Rows& rows) {
            db::Rows out;
            for (const QVariantList& row : rows)
                out << row.mid(0, 7);
            return out;
        };
        // Reloading and saving must neither round nor recompute the stored lines: 555.525 stays.
        QCOMPARE(amounts(f.query(kStored, {1})), amounts(first));
    }

    void bonusTicksSetAndKeepTheirFractions()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* punctuality = child<QCheckBox>(&form, "oChkbxPPun");
        auto* fraction = child<QLineEdit>(&form, "oValorPPun");
        QTest::mouseClick(punctuality, Qt::LeftButton);
        fraction->setText(QStringLiteral("12"));
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        // 300 x 15 x 0.12 = 540.
        QCOMPARE(grid->cell(1, kImporte).toDouble(), 540.0);  // "12" beside "%" is twelve percent

        QTest::mouseClick(punctuality, Qt::LeftButton);  // unticked: disabled, text kept, line gone
        QVERIFY(!fraction->isEnabled());
        QCOMPARE(fraction->text(), QStringLiteral("12"));
        click(&form, "oBtnCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D"}));

        QTest::mouseClick(punctuality, Qt::LeftButton);  // ticked again: back to 10 %
        QCOMPARE(fraction->text(), QStringLiteral("10"));
    }

    // Esc closes the form; computed lines not yet stored are not thrown away unasked.
    void escapeAsksBeforeDroppingUnsavedLines()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        QTest::keyClick(&form, Qt::Key_Escape);  // nothing on screen: closes at once
        QVERIFY(!form.isVisible());
        QVERIFY(f.messages.shown().empty());

        QVERIFY(showActive(&form));
        click(&form, "oBtnCalculo");
        QTest::keyClick(&form, Qt::Key_Escape);  // answered No: stays with its lines
        QVERIFY(form.isVisible());
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 1);
        // No is the default button, so an Enter pressed by habit keeps the lines.
        QVERIFY(f.messages.shown().back().defaultNo);
        QVERIFY(child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo")->rowCount() > 0);

        f.messages.queueAnswer(true);
        // close() goes through the same question; with Yes queued the form closes, and two
        // questions have now been shown.
        form.close();
        QVERIFY(!form.isVisible());
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 2);
    }

    // More than the period's salary is a typing slip: nothing is computed and the box is named.
    void bonusAboveAHundredPercentComputesNothing()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        QTest::mouseClick(child<QCheckBox>(&form, "oChkbxPAsis"), Qt::LeftButton);
        child<QLineEdit>(&form, "oValorPAsis")->setText(QStringLiteral("150"));
        ui::MessageRecorder messages;
        click(&form, "oBtnCalculo");
        // A rate of 150 is refused before any line is made: the grid stays empty and the one
        // message names the attendance box.
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo")->rowCount(), 0);
        QCOMPARE(messages.shown().size(), size_t(1));
        QVERIFY2(messages.shown().front().text.contains(QStringLiteral("Premio de Asistencia")),
                 qPrintable(messages.shown().front().text));
    }

    void deletingTheImssLineRaisesTheNet()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        payIn2021(&form);
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        auto* net = child<ui::MaskEdit>(&form, "oNetoSdo");
        const double before = net->value();
        // Row 1 is the IMSS deduction. Delete on the focused grid removes it without a question.
        grid->selectRow(1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(concepts(grid), QStringList{"001/P"});
        QCOMPARE(grid->footerText(kDeducciones), QStringLiteral("0.00"));
        // The net rises by the unrounded 117.0684 that the grid showed as 117.07.
        QCOMPARE(net->value(), before + 117.0684);
        QVERIFY(f.messages.shown().empty());
    }

    void savingAgainReplacesAndAFailedSaveKeepsTheOldLines()
    {
        FormFixture f;
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            tickAllBonuses(&form);
            click(&form, "oBtnCalculo");
            click(&form, "oBtnBmp1");
            click(&form, "oButton1");
        }
        // With bonuses: salary, three bonuses, IMSS and ISR.
        QCOMPARE(f.query(kStored, {1}).size(), 6);
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            click(&form, "oBtnCalculo");
            click(&form, "oBtnBmp1");
            click(&form, "oButton1");
        }
        const db::Rows second = f.query(kStored, {1});
        // Saving again without bonuses replaces the six rows with three instead of adding to them.
        QCOMPARE(second.size(), 3);

        // The ISR insert fails: the delete and the inserts before it are undone.
        QVERIFY(f.exec("CREATE TRIGGER refuse_isr BEFORE INSERT ON Nom_proc WHEN NEW.concepto = '002' "
                       "BEGIN SELECT RAISE(FAIL, 'refused'); END"));
        f.messages.clear();
        FrmCalculo form;
        QVERIFY(showActive(&form));
        tickAllBonuses(&form);
        click(&form, "oBtnCalculo");
        click(&form, "oBtnBmp1");
        click(&form, "oButton1");
        // The test expects the whole save undone: the three earlier rows are back unchanged.
        QCOMPARE(f.query(kStored, {1}), second);
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList());
        // A failed save shows one stop message and no success message, keeps the form open and
        // records one alert.
        QVERIFY(form.isVisible());
        QCOMPARE(f.alerts.size(), 1);
    }

    void overtimeChoiceOpensTheOvertimeFormAndTakesItsTotal()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        QString opened;
        // Captures by reference. The timer fires inside the modal loop opened by chooseConcept
        // below, while these locals still exist.
        QTimer::singleShot(0, [&] {
            auto* overtime = qobject_cast<FrmTExtra*>(QApplication::activeModalWidget());
            if (!overtime)
                return;
            opened = overtime->windowTitle();
            // One day in each field, yet the total is the same 412.50 as in captureOvertime with
            // other days: the amount follows the hours.
            for (const char* days : {"oDia1", "odia2", "odia3"})
                child<QLineEdit>(overtime, days)->setText(QStringLiteral("1"));
            child<ui::MaskEdit>(overtime, "ohora1")->setValue(3);
            child<ui::MaskEdit>(overtime, "ohora2")->setValue(1);
            child<ui::MaskEdit>(overtime, "ohora3")->setValue(2);
            overtime->calcTXT();
            overtime->grabaTXT();  // stored: the total comes back with its row
        });
        auto* box = child<ui::ComboBox>(&form, "oCmbbxConceptos");
        box->setFocus();
        chooseConcept(&form, "019");
        child<ui::MaskEdit>(&form, "oImpteExento")->setFocus();
        QCOMPARE(opened, QStringLiteral("Registro de Tiempo Extra"));
        // With the overtime form opened, AppData must hold employee 1 and concept 019.
        QCOMPARE(AppData::instance().value("nNumEmpleado").toLongLong(), 1);
        QCOMPARE(AppData::instance().value("cConcepto").toString(), QStringLiteral("019"));
        // The overtime total fills both the amount and its taxable part.
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteConcepto")->value(), 412.50);
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 412.50);
        QCOMPARE(f.query("Select count(*) from TiempoExtra")[0][0].toInt(), 1);
    }

    void otherConceptMovesToTheAmountWhichFillsTheTaxablePart()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* box = child<ui::ComboBox>(&form, "oCmbbxConceptos");
        box->setFocus();
        chooseConcept(&form, "020");
        child<ui::MaskEdit>(&form, "oImpteExento")->setFocus();
        auto* amount = child<ui::MaskEdit>(&form, "oImpteConcepto");
        // Choosing 020 and moving focus on lands it on the amount box, not on the box that was
        // focused.
        QCOMPARE(QApplication::focusWidget(), amount);
        QTest::keyClicks(amount, QStringLiteral("250.5"));
        child<ui::MaskEdit>(&form, "oImpteExento")->setFocus();
        // Typing 250.5 in the amount and leaving it copies the value into the taxable part.
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 250.5);
    }

    // A double click shows what is stored; over a calculation not saved yet it asks first, and
    // the proposed answer keeps the calculation.
    void doubleClickAsksBeforeStoredLinesReplaceUnsavedOnes()
    {
        FormFixture f;
        storeLinesWithIsr(f);
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* employees = child<ui::ArrayBrowse>(&form, "oArrBrowEmp");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        // Employee 2 becomes current before anything is calculated, so nothing is asked; his new
        // calculation differs from his stored lines.
        QVERIFY(employees->selectRow(1));
        click(&form, "oBtnCalculo");
        const QStringList computed = concepts(grid);
        QVERIFY(computed != (QStringList{"001/P", "002/D"}));

        // With unsaved lines on screen the double click asks, and with nothing queued the default
        // No keeps them.
        doubleClickCell(employees, 1, 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 1);
        QVERIFY(f.messages.shown().back().defaultNo);
        QCOMPARE(concepts(grid), computed);

        f.messages.queueAnswer(true);
        // Yes replaces the calculation with his stored salary and ISR.
        doubleClickCell(employees, 1, 1);
        QCOMPARE(concepts(grid), (QStringList{"001/P", "002/D"}));
        // As stored: a third look asks nothing.
        doubleClickCell(employees, 1, 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Question).size(), 2);
    }

    // Each employee's own bonuses are proposed when he is chosen, and his calculation pays them.
    void employeesOwnBonusesAreProposed()
    {
        FormFixture f;
        // Employee 2 gets attendance at 15 % and vales at 40 %; employee 1 keeps none.
        QVERIFY(f.exec(QStringLiteral("UPDATE Empleados SET premio_asistencia = 1, tasa_asistencia = '15', vales = 1, "
                                      "tasa_vales = '40' WHERE Codigo = 2")));
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* employees = child<ui::ArrayBrowse>(&form, "oArrBrowEmp");
        auto* attendance = child<QCheckBox>(&form, "oChkbxPAsis");
        QVERIFY(!attendance->isChecked());  // employee 1 has none
        QVERIFY(employees->selectRow(1));
        // Selecting him ticks his bonuses and proposes his rates.
        QVERIFY(attendance->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "oValorPAsis")->text(), QStringLiteral("15"));
        QVERIFY(child<QCheckBox>(&form, "oChckbxDespensa")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "oChkbxPPun")->isChecked());
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QStringList paid = concepts(grid);
        // Attendance (049) is paid; punctuality (010), not his, is not.
        QVERIFY2(paid.contains(QStringLiteral("010/P")) == false && paid.contains(QStringLiteral("049/P")),
                 qPrintable(paid.join(u' ')));
        // Ticked again by hand, a bonus proposes his own rate.
        QTest::mouseClick(attendance, Qt::LeftButton);
        QVERIFY(!attendance->isChecked());
        QTest::mouseClick(attendance, Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&form, "oValorPAsis")->text(), QStringLiteral("15"));
        // Back to employee 1 (his lines dropped on asking): his own, none.
        f.messages.queueAnswer(true);
        QVERIFY(employees->selectRow(0));
        QVERIFY(!attendance->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "oChckbxDespensa")->isChecked());
    }

    void storedLinesAreShownOnDoubleClick()
    {
        FormFixture f;
        storeLinesWithIsr(f);
        FrmCalculo form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmp"), 1, 1);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "002/D"}));
        QCOMPARE(grid->footerText(kDeducciones), QStringLiteral("40.50"));
        // 1260 - 40.50 = 1219.50.
        QCOMPARE(child<ui::MaskEdit>(&form, "oNetoSdo")->value(), 1219.5);
    }

    // The worked periods through the form: the payment date picks the figures, and the stored ISR
    // line carries what is withheld and the subsidy caused.
    void storedIsrFollowsThePaymentDate_data()
    {
        QTest::addColumn<QDate>("payment");
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<double>("sdi");
        QTest::addColumn<double>("other");  // taxable income added by hand
        QTest::addColumn<bool>("border");
        QTest::addColumn<double>("withheld");
        QTest::addColumn<double>("subsidy");
        QTest::addColumn<bool>("employersImss");  // his daily salary is his zone's minimum wage
        const QDate april(2026, 4, 15);
        QTest::newRow("fortnight at 350.00") << april << 4 << 350.0 << 0.0 << false << 129.77 << 264.30 << false;
        QTest::newRow("fortnight at 400.00") << april << 4 << 400.0 << 0.0 << false << 475.67 << 0.0 << false;
        QTest::newRow("week at 330.00") << april << 2 << 330.0 << 0.0 << false << 45.33 << 123.34 << false;
        // Periodicity 5 with an SDI of 10000 / 30 gives a 30-day salary of 10000, as in the
        // calculation test's month.
        QTest::newRow("month of 10,000.00") << QDate(2026, 4, 30) << 5 << 10000.0 / 30 << 0.0 << false << 205.14
                                            << 528.60 << false;
        QTest::newRow("fortnight at 350.00 in January") << QDate(2026, 1, 15) << 4 << 350.0 << 0.0 << false << 129.49
                                                        << 264.58 << false;
        // 315.04 is the 2026 minimum wage, so IMSS falls on the employer, while the 500 added by
        // hand ends the ISR exemption.
        QTest::newRow("minimum wage plus 500.00") << april << 4 << 315.04 << 500.0 << false << 127.11 << 264.30 << true;
        QTest::newRow("minimum wage") << april << 4 << 315.04 << 0.0 << false << 0.0 << 0.0 << true;
        QTest::newRow("border minimum wage, marked") << april << 4 << 440.87 << 0.0 << true << 0.0 << 0.0 << true;
        QTest::newRow("2021 fortnight at 300.00") << QDate(2021, 1, 15) << 4 << 300.0 << 0.0 << false << 354.41 << 0.0 << false;
    }
    void storedIsrFollowsThePaymentDate()
    {
        QFETCH(QDate, payment);
        QFETCH(int, periodicity);
        QFETCH(double, sdi);
        QFETCH(double, other);
        QFETCH(bool, border);
        QFETCH(double, withheld);
        QFETCH(double, subsidy);
        QFETCH(bool, employersImss);
        FormFixture f;
        // Employee 1 is changed before the form opens, so the form reads the new SDI, SBC,
        // periodicity and border flag.
        QVERIFY(f.exec("Update Empleados set sdi = ?, sbc = ?, periodo = ?, zona_frontera = ? where Codigo = 1",
                       {sdi, sdi, periodicity, border ? 1 : 0}));
        FrmCalculo form;
        QVERIFY(showActive(&form));
        // The payment date is set before calculating, so every step uses its figures and tariff.
        child<ui::DatePicker>(&form, "oFchPago")->setValue(payment);
        click(&form, "oBtnCalculo");
        // Before any ISR, the figures label already says whether the IMSS quota is borne by the
        // employer.
        const QString imssTold = child<QLabel>(&form, "oLblCifras")->text();
        QCOMPARE(imssTold.contains(QStringLiteral("a cargo del patrón")), employersImss);
        if (other != 0) {
            chooseConcept(&form, "020");
            child<ui::MaskEdit>(&form, "oImpteConcepto")->setValue(other);
            child<ui::MaskEdit>(&form, "oImpteGrava")->setValue(other);
            click(&form, "oButton2");
        }
        click(&form, "oBtnBmp1");
        const QString told = child<QLabel>(&form, "oLblCifras")->text();
        // After the ISR, the label names the tariff year used: the payment's year.
        QVERIFY2(told.contains(QStringLiteral("Tarifa de ISR %1").arg(payment.year())), qPrintable(told));
        click(&form, "oButton1");
        const db::Rows isr = f.query("Select importe, subsidio_causado from Nom_proc where codigo = 1 and concepto = '002'");
        QCOMPARE(isr.size(), 1);
        // Compared exactly, since the form stores the cents worked out above.
        QCOMPARE(isr[0][0].toDouble(), withheld);
        QCOMPARE(isr[0][1].toDouble(), subsidy);
        const db::Rows imss = f.query("Select importe from Nom_proc where codigo = 1 and concepto = '001' and tipo_conc = ?",
                                      {QStringLiteral("Deducción")});
        QCOMPARE(imss.size(), 1);
        // The IMSS line is always stored, and it is 0 exactly when the employer bears it.
        QCOMPARE(imss[0][0].toDouble() == 0, employersImss);
        // Every line remembers the payment date whose figures it was computed with.
        QCOMPARE(f.query("Select count(*) from Nom_proc where codigo = 1 and fch_pago = ?", {payment}),
                 f.query("Select count(*) from Nom_proc where codigo = 1"));
        QVERIFY(f.alerts.isEmpty());
    }

    void changingThePaymentDateAsksForTheIsrAgain()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* date = child<ui::DatePicker>(&form, "oFchPago");
        // The date starts at today.
        QCOMPARE(date->value(), QDate::currentDate());
        date->setValue(QDate(2026, 1, 20));
        auto* figures = child<QLabel>(&form, "oLblCifras");
        // The label shows the validFrom and UMA of the figures in force, here the January 2026
        // row.
        QVERIFY2(figures->text().contains(QStringLiteral("01/01/2026")) && figures->text().contains(QStringLiteral("113.14")),
                 qPrintable(figures->text()));
        click(&form, "oBtnCalculo");
        click(&form, "oBtnBmp1");
        QVERIFY(child<QPushButton>(&form, "oButton1")->isEnabled());
        date->setValue(QDate(2026, 2, 20));
        QVERIFY2(figures->text().contains(QStringLiteral("117.31")), qPrintable(figures->text()));
        // A new date after the ISR makes it stale: saving off, ISR on.
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
        QVERIFY(child<QPushButton>(&form, "oBtnBmp1")->isEnabled());

        // A database without figures rows takes the company row's, and the tariff it has.
        QVERIFY(f.exec("Delete from Cifras_anuales"));
        // The date change reads the figures again. With no rows left, the label shows the company
        // figures, UMA 89.62 and minimum wage 141.70.
        date->setValue(QDate(2026, 2, 21));
        QVERIFY2(figures->text().startsWith(QStringLiteral("Cifras de Datos Fiscales: UMA 89.62, salario mínimo 141.70")),
                 qPrintable(figures->text()));
    }

    void emptyEmployeeGridMakesTheButtonsDoNothing()
    {
        FormFixture f;
        QVERIFY(f.exec("Delete from Empleados"));
        FrmCalculo form;
        QVERIFY(showActive(&form));
        for (const char* button : {"oBtnCalculo", "oButton2", "oBtnBmp1"})
            click(&form, button);
        // With no employee, every button and a direct grabaImptes call do nothing: no line,
        // message or alert.
        form.grabaImptes();
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo")->rowCount(), 0);
        QVERIFY(f.messages.shown().empty());
        QVERIFY(f.alerts.isEmpty());
    }
};

// Creates a QApplication, which the forms and their widgets need.
QTEST_MAIN(FrmCalculoTest)
#include "tst_frmcalculo.moc"
