#pragma once
// The employee catalog: look up, register, change and delete employees.
#include <QDialog>
#include <QStringList>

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

class FrmEmp : public QDialog {
    Q_OBJECT
public:
    explicit FrmEmp(QWidget* parent = nullptr);

    void CArga_Datos();
    void MuestraDatos();
    void Valida_Emp();
    void validaBco();
    void GrabaDatos();
    void DeleEmp();
    void Terminar();

private:
    void buildControls();
    void fillFromRow(const QVariantList& row);
    void prepareNewEmployee();
    void showBonuses(const db::EmployeeBonuses& bonuses);
    db::EmployeeBonuses bonuses() const;
    // The bonus rate that cannot be paid (more than 100 %), said and focused; false when none.
    bool bonusRateRefused();
    void checkSatPattern(ui::TextEdit* box, QLabel* hint, QString (*problem)(const QString&));
    // What breaks SAT's patterns in the boxes, a line each; empty when nothing does.
    QStringList dataProblems() const;

    ui::ArrayBrowse* oArrBrwEmp = nullptr;
    ui::TextEdit* oNumEmp = nullptr;
    ui::TextEdit* oNomEmp = nullptr;
    ui::TextEdit* oRfc = nullptr;
    ui::TextEdit* oCurp = nullptr;
    ui::DatePicker* oDteFchAlta = nullptr;
    ui::TextEdit* oNss = nullptr;
    ui::ComboBox* oCbxTipoEmpleado = nullptr;
    ui::ComboBox* oCbxJornada = nullptr;
    ui::ComboBox* oCbxTipoContrato = nullptr;
    ui::TextEdit* oDepto = nullptr;
    ui::TextEdit* oPuesto = nullptr;
    ui::ComboBox* oCmbboxPeriodo = nullptr;
    ui::ComboBox* oCmbboxRegimenContratado = nullptr;
    ui::ComboBox* oCmbboxEstados = nullptr;
    ui::MaskEdit* oSbc = nullptr;
    ui::MaskEdit* oSDia = nullptr;
    ui::ComboBox* oCmbboxBancos = nullptr;
    ui::TextEdit* oCtaBanco = nullptr;
    QCheckBox* oChkFrontera = nullptr;  // northern border zone
    QPushButton* oBtnBmp1 = nullptr;
    QPushButton* oBtnBmp2 = nullptr;
    QLabel* oLblAvisoRfc = nullptr;
    QLabel* oLblAvisoCurp = nullptr;
    QLabel* oLblAvisoNss = nullptr;
    ui::TextEdit* oCpFiscal = nullptr;
    QLabel* oLblAvisoCp = nullptr;
    QLabel* oLblAvisoCuenta = nullptr;
    // The bonuses and vouchers the calculation proposes for him, each with its rate.
    QCheckBox* oChkbxPPun = nullptr;
    ui::TextEdit* oValorPPun = nullptr;
    QCheckBox* oChkbxPAsis = nullptr;
    ui::TextEdit* oValorPAsis = nullptr;
    QCheckBox* oChckbxDespensa = nullptr;
    ui::TextEdit* oValorDespensa = nullptr;
};
