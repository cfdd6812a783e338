// The employee catalog driven headless by its control names.
#include "FormFixture.h"

#include "masterdata/EmpFrm.h"
#include "masterdata/Fields.h"
#include "ui/ComboBox.h"
#include "ui/DatePicker.h"
#include "ui/EnterAsTab.h"
#include "ui/MaskEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char kEmployeeRow[] =
    "Select Codigo,Nombre,rfc,curp,fch_alta,nss,tipoemp,jornada,tipo_cont,depto,puesto,sbc,sdi,"
    "banco,bancotxt,periodo,periodotxt,cta_bco,regcontrat,regcontran,Edosern,EdoserTxt,PaisContra "
    "from Empleados where Codigo = ?";

// Types into a box and moves on with Tab, as the operator does.
void typeAndLeave(QWidget* box, const QString& text)
{
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}
}  // namespace

class EmpFrmTest : public QObject {
    Q_OBJECT

private slots:
    void unknownCodeOffersANewEmployeeWithDefaults()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        // Something shown before, so the defaults are seen to replace it.
        child<ui::ArrayBrowse>(&form, "oArrBrwEmp")->selectRow(2);
        form.MuestraDatos();
        child<QLineEdit>(&form, "oNumEmp")->clear();

        f.messages.queueAnswer(true);
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("7"));

        QCOMPARE(f.messages.shown().size(), size_t(1));
        QCOMPARE(f.messages.shown()[0].kind, ui::MessageKind::Question);
        QCOMPARE(f.messages.shown()[0].caption, QStringLiteral("Empleado No Existe,!Desea dar de Alta¡"));
        QCOMPARE(f.messages.shown()[0].text, QStringLiteral("7"));

        for (const char* box : {"oNomEmp", "oRfc", "oCurp", "oDepto", "oPuesto", "oCtaBanco"})
            QVERIFY2(child<QLineEdit>(&form, box)->text().isEmpty(), box);
        QCOMPARE(child<ui::DatePicker>(&form, "oDteFchAlta")->value(), QDate::currentDate());
        QCOMPARE(child<QLineEdit>(&form, "oNss")->text(), QStringLiteral("0"));
        QCOMPARE(child<ui::MaskEdit>(&form, "oSbc")->value(), 0.0);
        QCOMPARE(child<ui::MaskEdit>(&form, "oSDia")->value(), 0.0);
        for (const char* list : {"oCbxTipoEmpleado", "oCbxJornada", "oCbxTipoContrato", "oCmbboxBancos",
                                 "oCmbboxPeriodo", "oCmbboxRegimenContratado"})
            QVERIFY2(child<ui::ComboBox>(&form, list)->position() == 1, list);
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxEstados")->position(), 15);
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxBancos")->text(), QStringLiteral("002-BANAMEX"));
    }

    void answeringNoKeepsWhatIsShown()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        child<ui::ArrayBrowse>(&form, "oArrBrwEmp")->selectRow(1);
        form.MuestraDatos();
        auto* code = child<QLineEdit>(&form, "oNumEmp");
        code->clear();
        typeAndLeave(code, QStringLiteral("40"));  // no queued answer: No
        QCOMPARE(child<QLineEdit>(&form, "oNomEmp")->text(), QStringLiteral("MARIA GONZALEZ RAMIREZ"));
    }

    void savingANewEmployeeStoresEveryColumnInOrder()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        f.messages.queueAnswer(true);
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("007"));

        typeAndLeave(child<QLineEdit>(&form, "oNomEmp"), QStringLiteral("ana o'hara ruiz"));
        typeAndLeave(child<QLineEdit>(&form, "oRfc"), QStringLiteral("ohra900101ab1"));
        typeAndLeave(child<QLineEdit>(&form, "oCurp"), QStringLiteral("oara900101mjcrzn01"));
        child<ui::DatePicker>(&form, "oDteFchAlta")->setValue(QDate(2021, 1, 15));
        auto* nss = child<QLineEdit>(&form, "oNss");
        nss->clear();
        typeAndLeave(nss, QStringLiteral(" 12345678901 "));
        child<ui::ComboBox>(&form, "oCbxTipoEmpleado")->setPosition(2);
        child<ui::ComboBox>(&form, "oCbxJornada")->setPosition(2);
        child<ui::ComboBox>(&form, "oCbxTipoContrato")->setPosition(11);
        typeAndLeave(child<QLineEdit>(&form, "oDepto"), QStringLiteral(" ventas "));
        typeAndLeave(child<QLineEdit>(&form, "oPuesto"), QStringLiteral("vendedora"));
        child<ui::MaskEdit>(&form, "oSbc")->setValue(250.5);
        child<ui::MaskEdit>(&form, "oSDia")->setValue(240);
        child<ui::ComboBox>(&form, "oCmbboxBancos")->setPosition(4);
        child<ui::ComboBox>(&form, "oCmbboxPeriodo")->setPosition(4);
        child<QLineEdit>(&form, "oCtaBanco")->setText(QStringLiteral("5550001234 "));
        child<ui::ComboBox>(&form, "oCmbboxRegimenContratado")->setPosition(4);
        child<ui::ComboBox>(&form, "oCmbboxEstados")->setPosition(14);
        typeAndLeave(child<QLineEdit>(&form, "oCpFiscal"), QStringLiteral("44100"));

        f.messages.clear();
        f.messages.queueAnswer(true);
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);

        QCOMPARE(f.messages.shown().size(), size_t(2));
        QCOMPARE(f.messages.shown()[0].caption, QStringLiteral("Desea Guardar el Registro!¡"));
        QCOMPARE(f.messages.shown()[0].text, QStringLiteral("ANA O'HARA RUIZ"));
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"DATOS GUARDADOS EXITOSAMENTE"});
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());

        const db::Rows rows = f.query(kEmployeeRow, {7});
        QCOMPARE(rows.size(), 1);
        const QVariantList expected{
            7, "ANA O'HARA RUIZ", "OHRA900101AB1", "OARA900101MJCRZN01", QDate(2021, 1, 15), "12345678901",
            2, 2, 11, "VENTAS", "VENDEDORA", 250.5, 240.0, 4, "012-BBVA BANCOMER", 4, "04  -  Quincenal",
            "5550001234", "09 - Asimilados Honorarios", 4, 14, "MEX - JAL - Jalisco", "MEX - JAL - Jalisco"};
        QCOMPARE(rows[0].size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(rows[0][i] == expected[i],
                     qPrintable(QStringLiteral("column %1: %2").arg(i).arg(rows[0][i].toString())));
        // The day number the other parts of the system read.
        QCOMPARE(f.query("Select fch_alta + 0 from Empleados where Codigo = 7")[0][0].toInt(), 44211);
        QVERIFY(f.alerts.isEmpty());
    }

    void answeringNoToSaveStoresNothingAndCloses()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        f.messages.queueAnswer(true);
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("8"));
        f.messages.clear();
        f.messages.queueAnswer(true);  // stored although incomplete
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);  // then answered No
        QCOMPARE(f.messages.shown().size(), size_t(2));
        QCOMPARE(f.messages.shown()[1].kind, ui::MessageKind::Question);
        QCOMPARE(f.messages.shown()[1].caption, QStringLiteral("Desea Guardar el Registro!¡"));
        QVERIFY(f.query(kEmployeeRow, {8}).isEmpty());
        QVERIFY(!form.isVisible());
    }

    void doubleClickOnTheNameShowsTheEmployee()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrwEmp");
        doubleClickCell(grid, 2, 0);  // the code column does nothing
        QVERIFY(child<QLineEdit>(&form, "oNumEmp")->text().isEmpty());
        doubleClickCell(grid, 2, 1);
        QCOMPARE(child<QLineEdit>(&form, "oNumEmp")->text(), QStringLiteral("3"));
        QCOMPARE(child<QLineEdit>(&form, "oNomEmp")->text(), QStringLiteral("JOSE LUIS MUÑOZ DIAZ"));
        QCOMPARE(child<ui::DatePicker>(&form, "oDteFchAlta")->value(), QDate(2015, 11, 2));
        QCOMPARE(child<ui::MaskEdit>(&form, "oSbc")->value(), 690.0);
        QCOMPARE(child<ui::MaskEdit>(&form, "oSDia")->value(), 650.0);
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxBancos")->text(), QStringLiteral("072-BANORTE"));
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxPeriodo")->text(), QStringLiteral("05  -  Mensual"));
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxEstados")->text(), QStringLiteral("MEX - NLE - Nuevo León"));
        QCOMPARE(child<QLineEdit>(&form, "oCtaBanco")->text(), QStringLiteral("0987654321"));
    }

    void savingAnExistingEmployeeUpdatesTheCodeInTheBox()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrwEmp");
        doubleClickCell(grid, 1, 1);  // employee 2
        grid->selectRow(0);           // the cursor elsewhere does not matter
        auto* name = child<QLineEdit>(&form, "oNomEmp");
        name->clear();
        typeAndLeave(name, QStringLiteral("maria gonzalez de leon"));
        child<ui::MaskEdit>(&form, "oSDia")->setValue(199.99);
        child<QLineEdit>(&form, "oCtaBanco")->setText(QStringLiteral(" 0123456789 "));

        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        QCOMPARE(f.shownTexts(ui::MessageKind::Question), QStringList());
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"DATOS GUARDADOS EXITOSAMENTE"});
        QVERIFY(!form.isVisible());
        const db::Rows two = f.query(kEmployeeRow, {2});
        QCOMPARE(two[0][1].toString(), QStringLiteral("MARIA GONZALEZ DE LEON"));
        QCOMPARE(two[0][12].toDouble(), 199.99);
        QCOMPARE(two[0][17].toString(), QStringLiteral(" 0123456789 "));  // an update stores texts as shown
        QCOMPARE(f.query(kEmployeeRow, {1})[0][1].toString(), QStringLiteral("JUAN PEREZ LOPEZ"));
        QCOMPARE(f.query("Select count(*) from Empleados")[0][0].toInt(), 3);
    }

    // The northern-border mark is shown, stored on "Grabar", and starts unset for a new employee.
    void borderZoneMarkIsShownAndStored()
    {
        FormFixture f;
        QCOMPARE(f.query("Select count(*) from Empleados where zona_frontera is null")[0][0].toInt(), 3);
        {
            FrmEmp form;
            QVERIFY(showActive(&form));
            doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);  // employee 2
            auto* border = child<QCheckBox>(&form, "oChkFrontera");
            QVERIFY(!border->isChecked());
            border->setChecked(true);
            QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        }
        QCOMPARE(f.query("Select Codigo, zona_frontera from Empleados where zona_frontera is not null"),
                 (db::Rows{{2, 1}}));
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* border = child<QCheckBox>(&form, "oChkFrontera");
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        QVERIFY(border->isChecked());
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 0, 1);
        QVERIFY(!border->isChecked());
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        f.messages.queueAnswer(true);
        child<QLineEdit>(&form, "oNumEmp")->clear();
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("8"));
        QVERIFY(!border->isChecked());
    }

    // The bonuses the company grants him are his: ticked with their rates, stored, shown again
    // for him alone, and none for a new employee; a rate above 100 % is not stored.
    void bonusesAreTheEmployeesOwn()
    {
        FormFixture f;
        {
            FrmEmp form;
            QVERIFY(showActive(&form));
            doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);  // employee 2
            auto* punctuality = child<QCheckBox>(&form, "oChkbxPPun");
            auto* rate = child<QLineEdit>(&form, "oValorPPun");
            QVERIFY(!punctuality->isChecked());
            QVERIFY(!rate->isEnabled());
            QTest::mouseClick(punctuality, Qt::LeftButton);
            QCOMPARE(rate->text(), QStringLiteral("10"));
            QVERIFY(rate->isEnabled());
            QTest::mouseClick(child<QCheckBox>(&form, "oChckbxDespensa"), Qt::LeftButton);
            child<QLineEdit>(&form, "oValorDespensa")->setText(QStringLiteral("120"));
            QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
            QCOMPARE(f.shownTexts(ui::MessageKind::Stop).size(), 1);
            QVERIFY2(f.shownTexts(ui::MessageKind::Stop)[0].startsWith(QStringLiteral("Despensa en Efectivo/Vales:")),
                     qPrintable(f.shownTexts(ui::MessageKind::Stop)[0]));
            QVERIFY(form.isVisible());
            QCOMPARE(f.query("Select count(*) from Empleados where premio_puntualidad = 1")[0][0].toInt(), 0);
            child<QLineEdit>(&form, "oValorDespensa")->setText(QStringLiteral("35"));
            QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        }
        QCOMPARE(f.query("Select Codigo, premio_puntualidad, tasa_puntualidad, premio_asistencia, vales, tasa_vales "
                         "from Empleados where premio_puntualidad = 1 or vales = 1"),
                 (db::Rows{{2, 1, QStringLiteral("10"), 0, 1, QStringLiteral("35")}}));
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* vouchers = child<QCheckBox>(&form, "oChckbxDespensa");
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        QVERIFY(vouchers->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "oValorDespensa")->text(), QStringLiteral("35"));
        QVERIFY(!child<QCheckBox>(&form, "oChkbxPAsis")->isChecked());
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 0, 1);
        QVERIFY(!vouchers->isChecked());
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        f.messages.queueAnswer(true);
        child<QLineEdit>(&form, "oNumEmp")->clear();
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("8"));
        QVERIFY(!vouchers->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "oChkbxPPun")->isChecked());
    }

    void deletingRemovesHisLinesButKeepsHisOvertime()
    {
        FormFixture f;
        for (const char* code : {"001", "002"})
            QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, tipo_conc, importe) values (?,?,?,?)",
                           {1, code, QStringLiteral("Percepción"), 100.0}));
        QVERIFY(f.exec("Insert into Nom_proc (codigo, concepto, importe) values (2, '001', 50)"));
        QVERIFY(f.exec("Insert into TiempoExtra (codigo, Concepto, hora1) values (1, '019', 3)"));

        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrwEmp");
        grid->selectRow(0);
        grid->view()->setFocus();
        f.messages.queueAnswer(true);
        QTest::keyClick(grid->view(), Qt::Key_Delete);

        QCOMPARE(f.messages.shown()[0].text, QStringLiteral("Deseas Eliminar el Registro JUAN PEREZ LOPEZ"));
        QCOMPARE(f.messages.shown()[0].caption, ui::applicationTitle());
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList{"Registro Eliminado"});
        QVERIFY(f.query(kEmployeeRow, {1}).isEmpty());
        QCOMPARE(f.query("Select count(*) from Nom_proc where codigo = 1")[0][0].toInt(), 0);
        QCOMPARE(f.query("Select count(*) from Nom_proc where codigo = 2")[0][0].toInt(), 1);
        QCOMPARE(f.query("Select count(*) from TiempoExtra where codigo = 1")[0][0].toInt(), 1);

        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->currentRow(), 0);
        auto* banks = child<ui::ComboBox>(&form, "oCmbboxBancos");
        QCOMPARE(banks->count(), f.query("Select count(*) from bancos")[0][0].toInt());
        QCOMPARE(child<ui::ComboBox>(&form, "oCmbboxEstados")->count(), 32);

        // Answering No removes nothing and reloads all the same.
        f.messages.clear();
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(f.query("Select count(*) from Empleados")[0][0].toInt(), 2);
        QCOMPARE(f.shownTexts(ui::MessageKind::Information), QStringList());
    }

    void emptyGridIgnoresDeleteAndDoubleClick()
    {
        FormFixture f;
        QVERIFY(f.exec("Delete from Empleados"));
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* grid = child<ui::ArrayBrowse>(&form, "oArrBrwEmp");
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        form.DeleEmp();
        form.MuestraDatos();
        QVERIFY(f.messages.shown().empty());
        QVERIFY(child<QLineEdit>(&form, "oNumEmp")->text().isEmpty());
    }

    void codeBoxTakesWholeNumbersOnly()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* code = child<QLineEdit>(&form, "oNumEmp");
        code->setFocus();
        QTest::keyClicks(code, QStringLiteral("12A-3"));
        QCOMPARE(code->text(), QStringLiteral("123"));
    }

    // Every item of the bank list is a real bank, the first one too: leaving the list keeps the
    // account box open, with its text, and the focus goes on in the form's order.
    void everyBankKeepsItsAccount_data()
    {
        QTest::addColumn<int>("bank");
        QTest::newRow("002-BANAMEX, the first") << 1;
        QTest::newRow("a later bank") << 3;
    }
    void everyBankKeepsItsAccount()
    {
        QFETCH(int, bank);
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 0, 1);
        auto* banks = child<ui::ComboBox>(&form, "oCmbboxBancos");
        auto* account = child<QLineEdit>(&form, "oCtaBanco");
        banks->setFocus();
        banks->setPosition(bank);
        QTest::keyClick(banks, Qt::Key_Tab);
        QVERIFY(account->isEnabled());
        QCOMPARE(account->text(), QStringLiteral("0123456789"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&form, "oCpFiscal"));
        f.messages.queueAnswer(true);  // stored although incomplete, if asked
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        QCOMPARE(f.query("Select banco, cta_bco from Empleados where Codigo = 1"),
                 (db::Rows{{bank, QStringLiteral("0123456789")}}));
    }

    void brokenSatPatternsAreShownBesideTheBox()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* hint = child<QLabel>(&form, "oLblAvisoRfc");
        typeAndLeave(child<QLineEdit>(&form, "oRfc"), QStringLiteral("PELJ85"));
        QVERIFY(hint->text().contains(QStringLiteral("12 o 13")));
        auto* rfc = child<QLineEdit>(&form, "oRfc");
        rfc->clear();
        typeAndLeave(rfc, QStringLiteral("PELJ850315AB1"));
        QVERIFY(hint->text().isEmpty());
        typeAndLeave(child<QLineEdit>(&form, "oNss"), QStringLiteral("12A"));
        QVERIFY(!child<QLabel>(&form, "oLblAvisoNss")->text().isEmpty());
        typeAndLeave(child<QLineEdit>(&form, "oCurp"), QStringLiteral("XYZ"));
        QVERIFY(child<QLabel>(&form, "oLblAvisoCurp")->text().contains(QStringLiteral("18")));
    }

    void fiscalPostalCodeIsCheckedShownAndStored()
    {
        FormFixture f;
        {
            FrmEmp form;
            QVERIFY(showActive(&form));
            doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);  // employee 2
            auto* code = child<QLineEdit>(&form, "oCpFiscal");
            auto* hint = child<QLabel>(&form, "oLblAvisoCp");
            QCOMPARE(code->text(), QStringLiteral("06700"));
            QVERIFY(hint->text().isEmpty());
            code->clear();
            typeAndLeave(code, QStringLiteral("0670"));
            QVERIFY2(hint->text().contains(QStringLiteral("5 dígitos")), qPrintable(hint->text()));
            code->clear();
            typeAndLeave(code, QString());
            QVERIFY2(hint->text().contains(QStringLiteral("4.0")), qPrintable(hint->text()));
            typeAndLeave(code, QStringLiteral("03100"));
            QVERIFY(hint->text().isEmpty());
            QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        }
        QCOMPARE(f.query("Select cp_fiscal from Empleados where Codigo = 2"), (db::Rows{{QStringLiteral("03100")}}));
    }

    // A fiscal postal code that breaks SAT's pattern is asked about before "Grabar" stores it,
    // for a new employee and an existing one alike; No goes back to the form.
    void fiscalPostalCodeOffPatternIsAskedOnBothPaths_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("an existing employee") << true;
        QTest::newRow("a new employee") << false;
    }
    void fiscalPostalCodeOffPatternIsAskedOnBothPaths()
    {
        QFETCH(bool, existing);
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        const int code = existing ? 2 : 8;
        if (existing) {
            doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        } else {
            f.messages.queueAnswer(true);
            typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("8"));
            typeAndLeave(child<QLineEdit>(&form, "oNomEmp"), QStringLiteral("PEDRO"));
            child<ui::MaskEdit>(&form, "oSDia")->setValue(300);
        }
        auto* postalCode = child<QLineEdit>(&form, "oCpFiscal");
        postalCode->clear();
        typeAndLeave(postalCode, QStringLiteral("0670"));
        f.messages.clear();
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);  // answered No

        QCOMPARE(f.messages.shown().size(), size_t(1));
        const ui::ShownMessage asked = f.messages.shown()[0];
        QCOMPARE(asked.kind, ui::MessageKind::Question);
        QCOMPARE(asked.caption, QStringLiteral("Datos incompletos"));
        QVERIFY(asked.defaultNo);
        QVERIFY2(asked.text.contains(QStringLiteral("C.P. Fiscal:")) && asked.text.contains(QStringLiteral("5 dígitos")),
                 qPrintable(asked.text));
        QVERIFY(form.isVisible());
        const QString sql = QStringLiteral("Select cp_fiscal from Empleados where Codigo = ?");
        QCOMPARE(f.query(sql, {code}), existing ? (db::Rows{{QStringLiteral("06700")}}) : db::Rows{});

        f.messages.clear();
        f.messages.queueAnswer(true);  // stored all the same
        f.messages.queueAnswer(true);  // the new employee's own question
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        QCOMPARE(f.query(sql, {code}), (db::Rows{{QStringLiteral("0670")}}));
    }

    // An empty fiscal postal code is asked about where the company issues CFDI 4.0, which
    // refuses it; a 3.3 receipt goes without it.
    void emptyPostalCodeIsAskedWhereTheCompanyIssues40_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("asked");
        QTest::newRow("CFDI 4.0") << "4.0" << true;
        QTest::newRow("CFDI 3.3") << "3.3" << false;
    }
    void emptyPostalCodeIsAskedWhereTheCompanyIssues40()
    {
        QFETCH(QString, version);
        QFETCH(bool, asked);
        FormFixture f;
        QVERIFY(f.exec(QStringLiteral("UPDATE Empresa SET version_cfdi = ?"), {version}));
        FrmEmp form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 1, 1);
        child<QLineEdit>(&form, "oCpFiscal")->clear();
        f.messages.clear();
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);  // No, when asked
        const QStringList questions = f.shownTexts(ui::MessageKind::Question);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY2(questions[0].contains(QStringLiteral("C.P. Fiscal: falta")), qPrintable(questions[0]));
        QCOMPARE(f.query("Select cp_fiscal from Empleados where Codigo = 2"),
                 (db::Rows{{asked ? QStringLiteral("06700") : QString()}}));
    }

    void hireDateTypedIntoAnEmptyPickerIsStored()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        f.messages.queueAnswer(true);
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("9"));
        typeAndLeave(child<QLineEdit>(&form, "oNomEmp"), QStringLiteral("X"));
        auto* picker = child<ui::DatePicker>(&form, "oDteFchAlta");
        picker->setValue(QDate());
        QVERIFY(picker->isEmpty());
        picker->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(picker, QStringLiteral("03/04/2005"));
        QTest::keyClick(picker, Qt::Key_Tab);
        QCOMPARE(picker->value(), QDate(2005, 4, 3));
        QVERIFY(QApplication::focusWidget() != picker);

        f.messages.queueAnswer(true);  // stored although incomplete
        f.messages.queueAnswer(true);
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        QCOMPARE(f.query(kEmployeeRow, {9})[0][4].toDate(), QDate(2005, 4, 3));
    }

    // Storing a half-done record is allowed, never unnoticed: one question lists what SAT would
    // refuse, and its default goes back to the form with everything typed still there.
    void dataOffSatPatternAsksOnceBeforeStoring()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        f.messages.queueAnswer(true);
        typeAndLeave(child<QLineEdit>(&form, "oNumEmp"), QStringLiteral("8"));
        typeAndLeave(child<QLineEdit>(&form, "oNomEmp"), QStringLiteral("PEDRO"));
        typeAndLeave(child<QLineEdit>(&form, "oRfc"), QStringLiteral("ABCDE"));
        child<ui::ComboBox>(&form, "oCmbboxBancos")->setPosition(4);
        child<QLineEdit>(&form, "oCtaBanco")->setText(QStringLiteral("002180700000000010"));
        f.messages.clear();
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);  // answered No
        QCOMPARE(f.messages.shown().size(), size_t(1));
        const ui::ShownMessage asked = f.messages.shown()[0];
        QCOMPARE(asked.kind, ui::MessageKind::Question);
        QVERIFY(asked.defaultNo);
        for (const char* named : {"RFC:", "Cuenta Bancaria:", "CLABE", "Salario Diario:"})
            QVERIFY2(asked.text.contains(QLatin1String(named)), qPrintable(asked.text));
        QVERIFY(!asked.text.contains(QStringLiteral("CURP:")));  // empty: still to be completed
        QVERIFY(form.isVisible());
        QVERIFY(f.query(kEmployeeRow, {8}).isEmpty());
        QCOMPARE(child<QLineEdit>(&form, "oRfc")->text(), QStringLiteral("ABCDE"));

        f.messages.clear();
        f.messages.queueAnswer(true);
        f.messages.queueAnswer(true);
        QTest::mouseClick(child<QPushButton>(&form, "oBtnBmp1"), Qt::LeftButton);
        QCOMPARE(f.query("Select rfc, cta_bco from Empleados where Codigo = 8"),
                 (db::Rows{{"ABCDE", "002180700000000010"}}));
    }

    void accountIsCheckedAsSatDoes()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 0, 1);
        auto* account = child<QLineEdit>(&form, "oCtaBanco");
        auto* hint = child<QLabel>(&form, "oLblAvisoCuenta");
        QVERIFY(hint->text().isEmpty());
        for (const auto& [typed, fragment] : {std::pair{"123456789012", "10 u 11"}, std::pair{"002180700000000010", "CLABE"},
                                              std::pair{"002180700000000011", ""}, std::pair{"4152313012345678", ""}}) {
            account->clear();
            typeAndLeave(account, QLatin1String(typed));
            QVERIFY2(QLatin1String(fragment).isEmpty() ? hint->text().isEmpty()
                                                       : hint->text().contains(QLatin1String(fragment)),
                     qPrintable(typed + QStringLiteral(": ") + hint->text()));
        }
    }

    // A list box keeps to its items: typing finds one, and text no item holds cannot be typed.
    void listBoxesTakeOnlyTheirItems()
    {
        FormFixture f;
        FrmEmp form;
        QVERIFY(showActive(&form));
        auto* periodicity = child<ui::ComboBox>(&form, "oCmbboxPeriodo");
        periodicity->setPosition(0);
        periodicity->setFocus();
        QTest::keyClicks(periodicity, QStringLiteral("#$@"));
        QCOMPARE(periodicity->text(), QString());
        QTest::keyClicks(periodicity, QStringLiteral("quinc"));
        QTest::keyClick(periodicity, Qt::Key_Tab);
        QCOMPARE(periodicity->text(), QStringLiteral("04  -  Quincenal"));
        QCOMPARE(periodicity->position(), 4);
    }

    // Enter reads each column top to bottom, the left one first, and reaches every box on the
    // way, whatever bank the list shows (leaving it once sent the focus off to the account).
    void enterFollowsEachColumnDown_data()
    {
        QTest::addColumn<int>("bank");
        QTest::newRow("002-BANAMEX, the first") << 1;
        QTest::newRow("a later bank") << 4;
    }
    void enterFollowsEachColumnDown()
    {
        QFETCH(int, bank);
        FormFixture f;
        ui::EnterAsTab enterAsTab;
        qApp->installEventFilter(&enterAsTab);
        FrmEmp form;
        QVERIFY(showActive(&form));
        doubleClickCell(child<ui::ArrayBrowse>(&form, "oArrBrwEmp"), 0, 1);
        child<ui::ComboBox>(&form, "oCmbboxBancos")->setPosition(bank);
        const QStringList expected{"oRfc",        "oCurp",          "oDteFchAlta",      "oNss",
                                   "oDepto",      "oPuesto",        "oCmbboxBancos",    "oCpFiscal",
                                   "oCbxTipoEmpleado", "oCbxJornada", "oCbxTipoContrato", "oCmbboxPeriodo",
                                   "oCmbboxRegimenContratado", "oCmbboxEstados", "oSbc", "oSDia",
                                   "oCtaBanco",   "oChkFrontera",
                                   // Then the bonuses he is granted (rates only for those ticked).
                                   "oChkbxPPun",  "oChkbxPAsis",    "oChckbxDespensa",  "oBtnBmp1"};
        child<QLineEdit>(&form, "oNomEmp")->setFocus();
        QStringList reached;
        // Up to "Grabar", which Enter would press.
        while (reached.size() < expected.size() && !reached.contains(QStringLiteral("oBtnBmp1"))
               && QApplication::focusWidget()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // A list box's or date picker's own edit holds the focus inside it.
            QWidget* at = QApplication::focusWidget();
            while (at && at->objectName().isEmpty())
                at = at->parentWidget();
            reached << (at ? at->objectName() : QString());
        }
        QCOMPARE(reached, expected);
    }
};

QTEST_MAIN(EmpFrmTest)
#include "tst_empfrm.moc"
