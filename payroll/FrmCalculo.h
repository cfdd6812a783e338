#pragma once
// One employee's pay of the period: the automatic lines, perceptions added by hand, the ISR
// line, and their storage as the employee's payroll lines.
#include "payroll/Calculo.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace db {
struct EmployeeBonuses;
}  // namespace db

namespace ui {
class ArrayBrowse;
class ComboBox;
class DatePicker;
class MaskEdit;
class TextEdit;
}  // namespace ui

class FrmCalculo : public QDialog {
    Q_OBJECT
public:
    explicit FrmCalculo(QWidget* parent = nullptr);

    void Carga_Datos();
    void SelecEmpleado();
    void chkPPun();
    void ChkPAsis();
    void chkVale();
    void GeneraImporte();
    void ActualizaTotales();
    void AgregaNvoConcepto();
    void chkConcepto();
    void saleimpte();
    void DeleRenglon();
    void CalculaISR();
    void grabaImptes();
    void CierraCalculo();
    // Works on the employee's lines of a calculated period: shows them (the lines added by hand
    // marked as such), takes the period's payment date, and saves into the period.
    void setPeriod(qint64 periodId, qint64 codigo);

protected:
    void done(int result) override;
    void reject() override;

private:
    void buildControls();
    void toggleBonus(QCheckBox* box, ui::TextEdit* fraction, const QString& fractionWhenTicked);
    // The employee in the current row of the employee grid, read afresh; false when none.
    bool selectedEmployee(payroll::EmployeePay* employee) const;
    bool employeeOf(qint64 code, payroll::EmployeePay* employee) const;
    // The employee the lines on screen belong to; the selected one while there are none.
    bool calculationEmployee(payroll::EmployeePay* employee) const;
    void employeeRowChanged(int row);
    // Shows the figures of the new date; lines made before it are to have their ISR made again.
    void paymentDateChanged();
    // The line "Agregar" makes of the capture panel for the employee.
    payroll::PayrollLine panelLine(const payroll::EmployeePay& employee) const;
    // The panel holds an amount that is not among the lines: the same line is not there yet.
    bool panelPending(const payroll::EmployeePay& employee) const;
    QList<payroll::PayrollLine> lines() const;
    void showLines(const QList<payroll::PayrollLine>& lines);
    // Lines changed other than by the ISR step: their ISR is to be made (again) before saving.
    void isrOutOfDate();
    // Ticks and rates of the employee's own bonuses, as the employee form keeps them.
    void proposeBonusesOf(qint64 codigo);
    // The bonuses the employee form keeps for the selected employee.
    db::EmployeeBonuses selectedBonuses() const;

    ui::ArrayBrowse* oArrBrowEmp = nullptr;
    QCheckBox* oChkbxSueldo = nullptr;
    QCheckBox* oChkbxPPun = nullptr;
    ui::TextEdit* oValorPPun = nullptr;
    QCheckBox* oChkbxPAsis = nullptr;
    ui::TextEdit* oValorPAsis = nullptr;
    QCheckBox* oChckbxDespensa = nullptr;
    ui::TextEdit* oValorDespensa = nullptr;
    QPushButton* oBtnCalculo = nullptr;
    ui::ArrayBrowse* oArrayBrowCalculo = nullptr;
    ui::MaskEdit* oNetoSdo = nullptr;
    ui::ComboBox* oCmbbxConceptos = nullptr;
    ui::MaskEdit* oImpteConcepto = nullptr;
    ui::MaskEdit* oImpteGrava = nullptr;
    ui::MaskEdit* oImpteExento = nullptr;
    QPushButton* oButton2 = nullptr;
    ui::DatePicker* oFchPago = nullptr;
    QLabel* oLblCifras = nullptr;  // the figures the payment date takes, and the last withholding
    QPushButton* oBtnBmp1 = nullptr;
    QPushButton* oButton1 = nullptr;

    // Set while the employee grid is moved back to the calculation's employee.
    bool restoringEmployee_ = false;
    bool unsaved_ = false;  // lines on screen computed or changed since they were stored
    qint64 periodId_ = 0;   // the period whose lines are on screen; 0: the employee's own lines
    int periodDays_ = 0;    // that period's days
};
