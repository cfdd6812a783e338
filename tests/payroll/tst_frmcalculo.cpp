// The calculation form driven headless by its control names: the automatic lines, lines added
// by hand, the ISR step and the stored payroll lines.
#include "../masterdata/FormFixture.h"

#include "payroll/FrmCalculo.h"
#include "payroll/FrmTExtra.h"
#include "ui/AppData.h"
#include "ui/ComboBox.h"
#include "ui/MaskEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// Grid columns of a line.
enum { kConcepto = 2, kImporte = 4, kBaseGrav = 5, kExentos = 6, kPercepciones = 7, kDeducciones = 8, kTipo = 9 };

void click(QWidget* form, const char* name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

void tickAllBonuses(QWidget* form)
{
    for (const char* box : {"oChkbxPPun", "oChkbxPAsis", "oChckbxDespensa"})
        QTest::mouseClick(child<QCheckBox>(form, box), Qt::LeftButton);
}

QStringList concepts(ui::ArrayBrowse* grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->cell(r, kConcepto).toString() + u'/' + grid->cell(r, kTipo).toString().left(1);
    return out;
}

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

const char kStored[] = "Select concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe, importe, TotalPerce, "
                       "TotalDeduc, NetoPago from Nom_proc where codigo = ? order by rowid";
}  // namespace

class FrmCalculoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppData::instance().createKeys(); }

    void workedFortnightIsComputedTotalledAndStored()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        QVERIFY(!child<QPushButton>(&form, "oButton1")->isEnabled());
        tickAllBonuses(&form);
        QCOMPARE(child<QLineEdit>(&form, "oValorPPun")->text(), QStringLiteral("0.10"));
        QCOMPARE(child<QLineEdit>(&form, "oValorDespensa")->text(), QStringLiteral("0.40"));
        click(&form, "oBtnCalculo");

        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "010/P", "049/P", "029/P", "001/D"}));
        QCOMPARE(grid->cellText(3, kImporte), QStringLiteral("850.20"));
        QCOMPARE(grid->cellText(4, kDeducciones), QStringLiteral("117.07"));
        const QList<std::pair<int, const char*>> footers = {{kImporte, "6,367.27"}, {kBaseGrav, "6,250.20"},
                                                             {kExentos, "0.00"}, {kPercepciones, "6,250.20"},
                                                             {kDeducciones, "117.07"}};
        for (const auto& [column, text] : footers)
            QCOMPARE(grid->footerText(column), QLatin1String(text));
        QCOMPARE(child<ui::MaskEdit>(&form, "oNetoSdo")->text().trimmed(), QStringLiteral("6,133.13"));

        click(&form, "oBtnBmp1");
        QCOMPARE(concepts(grid).last(), QStringLiteral("002/D"));
        const double isr = grid->cell(5, kDeducciones).toDouble();
        QVERIFY(isr > 0);
        QVERIFY(!child<QPushButton>(&form, "oBtnBmp1")->isEnabled());
        QVERIFY(child<QPushButton>(&form, "oButton1")->isEnabled());

        click(&form, "oButton1");
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"Datos Registrados con Exito!!"});
        QVERIFY(!form.isVisible());
        const db::Rows rows = f.query(kStored, {1});
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("001"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("Percepción"));
        QCOMPARE(rows[4][2].toString(), QStringLiteral("Deducción"));
        QCOMPARE(rows[4][6].toDouble(), 117.07);            // rounded
        QCOMPARE(rows[4][4].toDouble(), 0.0);
        QCOMPARE(rows[5][6].toDouble(), qRound64(isr * 100) / 100.0);
        QCOMPARE(rows[3][6].toDouble(), 141.70 * 0.40 * 15);  // a fraction line as computed
        QCOMPARE(rows[0][3].toInt(), 15);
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
        click(&form, "oButton2");
        click(&form, "oButton2");  // twice: two equal lines
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D", "020/P", "020/P"}));
        QCOMPARE(grid->record(2), grid->record(3));
        QCOMPARE(grid->cell(2, 3).toString(), QStringLiteral("Prima dominical"));
        click(&form, "oBtnBmp1");
        QCOMPARE(grid->rowCount(), 5);

        click(&form, "oBtnCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D"}));
        QVERIFY(!child<QPushButton>(&form, "oBtnBmp1")->isEnabled());
    }

    void bonusTicksSetAndKeepTheirFractions()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        auto* punctuality = child<QCheckBox>(&form, "oChkbxPPun");
        auto* fraction = child<QLineEdit>(&form, "oValorPPun");
        QTest::mouseClick(punctuality, Qt::LeftButton);
        fraction->setText(QStringLiteral("10"));
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(grid->cell(1, kImporte).toDouble(), 45000.0);  // "10" is ten times, not ten percent

        QTest::mouseClick(punctuality, Qt::LeftButton);  // unticked: disabled, text kept, line gone
        QVERIFY(!fraction->isEnabled());
        QCOMPARE(fraction->text(), QStringLiteral("10"));
        click(&form, "oBtnCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "001/D"}));

        QTest::mouseClick(punctuality, Qt::LeftButton);  // ticked again: back to 0.10
        QCOMPARE(fraction->text(), QStringLiteral("0.10"));
    }

    void deletingTheImssLineRaisesTheNet()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        auto* net = child<ui::MaskEdit>(&form, "oNetoSdo");
        const double before = net->value();
        grid->selectRow(1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(concepts(grid), QStringList{"001/P"});
        QCOMPARE(grid->footerText(kDeducciones), QStringLiteral("0.00"));
        QCOMPARE(net->value(), before + 117.0684);
        QVERIFY(f.messages.shown().empty());
    }

    void isrBaseTakesTheAmountNotYetAdded()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        click(&form, "oBtnCalculo");
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        child<ui::MaskEdit>(&form, "oImpteGrava")->setValue(1000);
        click(&form, "oBtnBmp1");
        // The delivered 2021 table: 4,500 + 1,000 for a fortnight lies in the fourth bracket.
        const double base = 5500;
        const double expected = (base - 9614.67 / 30.4 * 15) * 16.00 / 100 + 772.10 / 30.4 * 15;
        QVERIFY(qAbs(grid->cell(2, kDeducciones).toDouble() - expected) < 1e-6);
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
        QCOMPARE(f.query(kStored, {1}).size(), 6);
        {
            FrmCalculo form;
            QVERIFY(showActive(&form));
            click(&form, "oBtnCalculo");
            click(&form, "oBtnBmp1");
            click(&form, "oButton1");
        }
        const db::Rows second = f.query(kStored, {1});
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
        QCOMPARE(f.query(kStored, {1}), second);
        QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList());
        QVERIFY(form.isVisible());
        QCOMPARE(f.alerts.size(), 1);
    }

    void overtimeChoiceOpensTheOvertimeFormAndTakesItsTotal()
    {
        FormFixture f;
        FrmCalculo form;
        QVERIFY(showActive(&form));
        QString opened;
        QTimer::singleShot(0, [&] {
            auto* overtime = qobject_cast<FrmTExtra*>(QApplication::activeModalWidget());
            if (!overtime)
                return;
            opened = overtime->windowTitle();
            child<ui::MaskEdit>(overtime, "ohora1")->setValue(3);
            child<ui::MaskEdit>(overtime, "ohora2")->setValue(1);
            child<ui::MaskEdit>(overtime, "ohora3")->setValue(2);
            overtime->calcTXT();
            overtime->reject();  // closed without storing: the total still comes back
        });
        auto* box = child<ui::ComboBox>(&form, "oCmbbxConceptos");
        box->setFocus();
        chooseConcept(&form, "019");
        child<ui::MaskEdit>(&form, "oImpteExento")->setFocus();
        QCOMPARE(opened, QStringLiteral("Registro de Tiempo Extra"));
        QCOMPARE(AppData::instance().value("nNumEmpleado").toLongLong(), 1);
        QCOMPARE(AppData::instance().value("cConcepto").toString(), QStringLiteral("019"));
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteConcepto")->value(), 412.50);
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 412.50);
        QCOMPARE(f.query("Select count(*) from TiempoExtra")[0][0].toInt(), 0);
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
        QCOMPARE(QApplication::focusWidget(), amount);
        QTest::keyClicks(amount, QStringLiteral("250.5"));
        child<ui::MaskEdit>(&form, "oImpteExento")->setFocus();
        QCOMPARE(child<ui::MaskEdit>(&form, "oImpteGrava")->value(), 250.5);
    }

    void storedLinesAreShownOnDoubleClick()
    {
        FormFixture f;
        QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, "
                       "impte_exe, importe) values (2, '001', 'Sueldo', ?, 7, 1260, 0, 1260), "
                       "(2, '002', 'ISR', ?, 7, 0, 0, 40.5)",
                       {QStringLiteral("Percepción"), QStringLiteral("Deducción")}));
        FrmCalculo form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrowEmp"), 1, 1);
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo");
        QCOMPARE(concepts(grid), (QStringList{"001/P", "002/D"}));
        QCOMPARE(grid->footerText(kDeducciones), QStringLiteral("40.50"));
        QCOMPARE(child<ui::MaskEdit>(&form, "oNetoSdo")->value(), 1219.5);
    }

    void emptyEmployeeGridMakesTheButtonsDoNothing()
    {
        FormFixture f;
        QVERIFY(f.exec("Delete from Empleados"));
        FrmCalculo form;
        QVERIFY(showActive(&form));
        for (const char* button : {"oBtnCalculo", "oButton2", "oBtnBmp1"})
            click(&form, button);
        form.grabaImptes();
        QCOMPARE(child<ui::ArrayBrowse>(&form, "oArrayBrowCalculo")->rowCount(), 0);
        QVERIFY(f.messages.shown().empty());
        QVERIFY(f.alerts.isEmpty());
    }
};

QTEST_MAIN(FrmCalculoTest)
#include "tst_frmcalculo.moc"
