// The concepts catalog driven headless by its control names.
#include "FormFixture.h"

#include "masterdata/Conceptos.h"
#include "ui/ComboBox.h"
#include "ui/MaskEdit.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const char kConceptRow[] = "Select cvepropia,tipo_cap,gravable,formula,formula1,operador1,valor1 from %1 "
                           "where Concepto = ?";

QVariantList conceptRow(FormFixture& f, const char* table, const char* code)
{
    const db::Rows rows = f.query(QString::fromLatin1(kConceptRow).arg(QLatin1String(table)), {code});
    return rows.isEmpty() ? QVariantList() : rows.first();
}

int rowOf(ui::ArrayBrowse* grid, const QString& code)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cell(r, 0).toString() == code)
            return r;
    return -1;
}

void chooseItemStartingWith(ui::ComboBox* box, const QString& start)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(start)) {
            box->setPosition(i + 1);
            return;
        }
    QFAIL(qPrintable(start));
}
}  // namespace

class ConceptosTest : public QObject {
    Q_OBJECT

private slots:
    void formulaIsComposedAndStoredForTheLoadedPerception()
    {
        FormFixture f;
        QVERIFY(f.exec("Insert into formulas (cve, descrip) values ('ABC', 'Constante de prueba')"));
        FrmConceptos form;
        QVERIFY(showActive(&form));
        auto* perceptions = child<ui::ArrayBrowse>(&form, "oArrBrowPerce");
        const int row = rowOf(perceptions, "019");
        QVERIFY(row >= 0);
        doubleClickCell(perceptions, row, 1);
        QCOMPARE(child<QLineEdit>(&form, "oCveConcepto")->text(), QStringLiteral("019"));
        QCOMPARE(child<QLineEdit>(&form, "oDescConcepto")->text(), QStringLiteral("Horas extra"));

        child<QLineEdit>(&form, "oCvePropia")->setText(QStringLiteral("HE1"));
        auto* capture = child<QLineEdit>(&form, "oTipoCaptura");
        capture->setFocus();
        QTest::keyClicks(capture, QStringLiteral("variable"));
        auto* taxable = child<QLineEdit>(&form, "oGrava");
        taxable->setFocus();
        QTest::keyClicks(taxable, QStringLiteral("s"));
        chooseItemStartingWith(child<ui::ComboBox>(&form, "oCmbboxFormula1"), QStringLiteral("ABC"));
        chooseItemStartingWith(child<ui::ComboBox>(&form, "oCmbboxOperador1"), QStringLiteral("*"));
        auto* operand2 = child<ui::ComboBox>(&form, "oCmbboxFormula2");
        operand2->setFocus();
        QTest::keyClicks(operand2, QStringLiteral("30"));

        QTest::mouseClick(child<QPushButton>(&form, "oBtnAplicaFormula"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(&form, "oResul")->text(), QStringLiteral("ABC*30"));
        QCOMPARE(conceptRow(f, "Conc_per", "019"),
                 (QVariantList{"HE1", "VARIABLE", "S", "ABC*30", "ABC", "*", "30"}));
        QCOMPARE(conceptRow(f, "Conc_ded", "019")[3].toString(), QString());  // the other table untouched
        QVERIFY(f.messages.shown().empty());
        // The grid keeps what it read when the form opened.
        QCOMPARE(perceptions->cell(row, 6).toString(), QString());

        // Reopened, the form shows the stored values.
        FrmConceptos again;
        auto* grid = child<ui::ArrayBrowse>(&again, "oArrBrowPerce");
        QCOMPARE(grid->cell(rowOf(grid, "019"), 6).toString(), QStringLiteral("ABC*30"));
    }

    void deductionAfterPerceptionKeepsTheTaxableMark()
    {
        FormFixture f;
        QVERIFY(f.exec("Update Conc_per set gravable = 'S' where Concepto = '001'"));
        FrmConceptos form;
        QVERIFY(showActive(&form));
        auto* perceptions = child<ui::ArrayBrowse>(&form, "oArrBrowPerce");
        doubleClickCell(perceptions, rowOf(perceptions, "001"), 1);
        QCOMPARE(child<QLineEdit>(&form, "oGrava")->text(), QStringLiteral("S"));
        auto* deductions = child<ui::ArrayBrowse>(&form, "oArrBrowDeduc");
        doubleClickCell(deductions, rowOf(deductions, "002"), 1);
        QCOMPARE(child<QLineEdit>(&form, "oCveConcepto")->text(), QStringLiteral("002"));
        QCOMPARE(child<QLineEdit>(&form, "oGrava")->text(), QStringLiteral("S"));

        // Only the loaded concept is written, even after a single click moved the cursor.
        perceptions->selectRow(rowOf(perceptions, "002"));
        child<QLineEdit>(&form, "oCvePropia")->setText(QStringLiteral("ISR"));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnAplicaFormula"), Qt::LeftButton);
        const QVariantList isr = conceptRow(f, "Conc_ded", "002");
        QCOMPARE(isr[0].toString(), QStringLiteral("ISR"));
        QCOMPARE(isr[2].toString(), QStringLiteral("S"));
        QCOMPARE(isr[3].toString(), QString());  // no operands chosen: an empty formula
        QCOMPARE(conceptRow(f, "Conc_per", "002")[0].toString(), QString());
    }

    void emptyOperatorJoinsTheOperands()
    {
        FormFixture f;
        FrmConceptos form;
        QVERIFY(showActive(&form));
        auto* deductions = child<ui::ArrayBrowse>(&form, "oArrBrowDeduc");
        doubleClickCell(deductions, rowOf(deductions, "001"), 1);
        chooseItemStartingWith(child<ui::ComboBox>(&form, "oCmbboxFormula1"), QStringLiteral("UMA"));
        chooseItemStartingWith(child<ui::ComboBox>(&form, "oCmbboxFormula2"), QStringLiteral("SMG"));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnAplicaFormula"), Qt::LeftButton);
        const QVariantList row = conceptRow(f, "Conc_ded", "001");
        QCOMPARE(row[3].toString(), QStringLiteral("UMASMG .-Salario mínimo general"));
        QCOMPARE(row[5].toString(), QString());
        QCOMPARE(row[6].toString(), QStringLiteral("SMG .-Salario mínimo general"));
    }

    void withNoConceptLoadedNothingIsWritten()
    {
        FormFixture f;
        FrmConceptos form;
        QVERIFY(showActive(&form));
        const db::Rows before = f.query("Select * from Conc_per union all Select * from Conc_ded");
        child<QLineEdit>(&form, "oCvePropia")->setText(QStringLiteral("X"));
        QTest::mouseClick(child<QPushButton>(&form, "oBtnAplicaFormula"), Qt::LeftButton);
        QCOMPARE(f.query("Select * from Conc_per union all Select * from Conc_ded"), before);
        QVERIFY(f.alerts.isEmpty());
    }
};

QTEST_MAIN(ConceptosTest)
#include "tst_conceptos.moc"
