#pragma once
// The pay periods of the year: a year laid out for a periodicity, its periods listed with their
// dates and state, a payment date moved, an extraordinary period added.
#include <QDialog>

#include <functional>

namespace db {
struct StoredPeriod;
}  // namespace db

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace ui {
class ArrayBrowse;
class ComboBox;
class DatePicker;
class TextEdit;
}  // namespace ui

class FrmPeriodos : public QDialog {
    Q_OBJECT
public:
    explicit FrmPeriodos(QWidget* parent = nullptr);

    // What "Timbrar periodo" and "Imprimir" do with the chosen period: the receipt and printing
    // forms belong to the subsystems above this one, so the program's shell hands them in.
    // Without them the two buttons stay off.
    using PeriodAction = std::function<void(QWidget* owner, const db::StoredPeriod& period)>;
    static void SetPeriodActions(PeriodAction stamp, PeriodAction print);

    // The periodicity's (or the extraordinary payrolls') periods of the chosen year; the one
    // paying today (or the next) is the current row.
    void CargaPeriodos();
    void GeneraPeriodos();
    void CambiaFechaPago();
    void AgregaExtraordinario();
    // Calculates the current period for every employee of its periodicity, then shows its review.
    void CalculaPeriodo();
    // The current period's employees with their figures and totals.
    void CargaRevision();
    // Opens the review's current employee's lines of the period in the calculation form, where
    // they are adjusted and saved back into the period.
    void AjustaEmpleado();
    // The review's current employee is not paid by the period, for the reason typed (an empty
    // reason takes the mark away).
    void MarcaSinPago();
    // Closes the current period when each employee is stamped or marked without pay; a closed one
    // is opened again, asked first and with the reason typed on record.
    void CierraPeriodo();
    void TimbraPeriodo();
    void ImprimePeriodo();

private:
    void buildControls();
    int chosenPeriodicity() const;  // 0: the extraordinary payrolls
    qint64 currentPeriodId() const;  // 0 without a current row
    // The chosen periodicity's periods of the year, `chosen` (else the one paying today, or the
    // next) as the current row, and its review read once.
    void showPeriods(qint64 chosen);
    void currentRowChanged(int row);

    ui::ComboBox* oCmbPeriodicidad = nullptr;
    QSpinBox* oSpnAnio = nullptr;
    ui::ComboBox* oCmbInicioSemana = nullptr;
    QPushButton* oBtnGenerar = nullptr;
    ui::ArrayBrowse* oArrPeriodos = nullptr;
    ui::DatePicker* oFchPago = nullptr;
    QPushButton* oBtnFechaPago = nullptr;
    ui::DatePicker* oFchIniExtra = nullptr;
    ui::DatePicker* oFchFinExtra = nullptr;
    ui::DatePicker* oFchPagoExtra = nullptr;
    ui::TextEdit* oDescExtra = nullptr;
    QPushButton* oBtnExtra = nullptr;
    QLabel* oLblResumen = nullptr;
    ui::ArrayBrowse* oArrRevision = nullptr;
    QPushButton* oBtnCalcular = nullptr;
    QPushButton* oBtnAjustar = nullptr;
    QCheckBox* oChkExcepciones = nullptr;  // the review shows only the employees to look at
    ui::TextEdit* oMotivo = nullptr;
    QPushButton* oBtnSinPago = nullptr;
    QPushButton* oBtnCerrar = nullptr;
    QPushButton* oBtnTimbrar = nullptr;
    QPushButton* oBtnImprimir = nullptr;
    QPushButton* oBtnSalir = nullptr;
};
