#pragma once
// The payroll concepts catalog: the company's own key, capture type, taxable mark and formula
// of one perception or deduction concept at a time.
#include <QDialog>

class QPushButton;

namespace ui {
class ArrayBrowse;
class ComboBox;
class MaskEdit;
class TextEdit;
}  // namespace ui

class FrmConceptos : public QDialog {
    Q_OBJECT
public:
    explicit FrmConceptos(QWidget* parent = nullptr);

    void Carga_Datos();
    void ArrBrowPerceDblClick();
    void ChangeBrwDeduc();
    void GrabaFormulanew();
    void TerminaConceptos();

private:
    void buildControls();
    void loadConcept(ui::ArrayBrowse* grid, const char* query, const QString& type, int formulaColumn,
                     int valueColumn, int taxableColumn);

    ui::ArrayBrowse* oArrBrowPerce = nullptr;
    ui::ArrayBrowse* oArrBrowDeduc = nullptr;
    ui::TextEdit* oCveConcepto = nullptr;
    ui::TextEdit* oDescConcepto = nullptr;
    ui::TextEdit* oCvePropia = nullptr;
    ui::TextEdit* oTipoCaptura = nullptr;
    ui::MaskEdit* oVal1Formula = nullptr;
    ui::TextEdit* oGrava = nullptr;
    ui::TextEdit* oFormula = nullptr;
    ui::TextEdit* oTipoConcepto = nullptr;
    ui::ComboBox* oCmbboxFormula1 = nullptr;
    ui::ComboBox* oCmbboxOperador1 = nullptr;
    ui::ComboBox* oCmbboxFormula2 = nullptr;
    ui::TextEdit* oResul = nullptr;
    QPushButton* oBtnAplicaFormula = nullptr;
    QPushButton* oBtnBmp2 = nullptr;
};
