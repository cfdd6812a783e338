#pragma once
// The payroll printing form: the register of the period being processed, of every employee
// ("General") or of one pay periodicity, with the period and payment dates in its heading.
#include <QDialog>

#include <memory>

class QPushButton;

namespace ui {
class ComboBox;
class DatePicker;
class Report;
}  // namespace ui

class FrmFchImpresion : public QDialog {
    Q_OBJECT
public:
    explicit FrmFchImpresion(QWidget* parent = nullptr);
    ~FrmFchImpresion() override;

    void Seleimprime();

    void ImprimeNomina();
    void ImprimeDia();
    void ImprimeSem();
    void ImprimeCat();
    void ImprimeQna();
    void ImprimeMen();
    void ImprimeBim();
    void ImprimeUniD();
    void ImprimeComi();
    void ImprimePalza();
    void ImprimeDec();
    void ImprimeOtra();

private:
    void buildControls();
    // The one print routine; `periodicity` is an index of the employee catalog's list, or
    // db::kAllPeriodicities.
    void imprime(int periodicity);

    ui::ComboBox* oCmbboxPeriodo = nullptr;
    ui::DatePicker* oDatefchini = nullptr;
    ui::DatePicker* oDatefchfin = nullptr;
    ui::DatePicker* oDatefchpago = nullptr;
    QPushButton* oBtnPrint = nullptr;
    std::unique_ptr<ui::Report> oImpresionNomina;
};
