#pragma once
// The receipt form: one employee's lines of the period, adjusted by hand, the period and the
// payment date, and the button that issues his CFDI payroll receipt.
#include "cfdi/PeriodBatch.h"
#include "cfdi/ReceiptIssuer.h"

#include <memory>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Report;
class ArrayBrowse;
class ComboBox;
class DatePicker;
class MaskEdit;
class TextEdit;
}  // namespace ui

class FrmNomina : public QDialog {
    Q_OBJECT
public:
    explicit FrmNomina(QWidget* parent = nullptr);

    void Carga_datos();
    void CArgaEmpleados();
    void Carga_Conceptos();
    void SeleccionaPerce();
    void AgregaPerce();
    void SeleccionaDeduc();
    void AgregaDeduc();
    void DeleRenglon();
    void TOTALES();
    void Calcula_dias();
    void TimbraReciboCfdi();
    void TimbraTodos();
    void MuestraServicio();
    void MuestraPendientes();

private:
    void buildControls();
    QList<cfdi::ReceiptLine> lines() const;
    void showLines(const QList<cfdi::ReceiptLine>& lines);
    bool selectedEmployee(cfdi::ReceiptEmployee* employee) const;
    void addLine(bool perception);
    void settlePending(cfdi::ReceiptIssuer& issuer, const cfdi::StampingAccount& account);
    void tellAndPrint(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result);
    void printReceipt(cfdi::ReceiptIssuer& issuer, const cfdi::IssueResult& result);
    std::unique_ptr<ui::Report> receiptReport(const cfdi::IssueResult& result);
    void tellNoPdf(const cfdi::IssueResult& result);
    // False when the employee's lines were computed with another payment date's figures (tariff,
    // subsidy, UMA) than the receipt's: the operator is told, and offered to recalculate them.
    bool figuresOfThePayment(qint64 codigo);
    // False when the operator does not confirm that receipts stamped by a real PAC have fiscal value.
    bool confirmFiscalValue(const cfdi::StampingAccount& account);
    void runBatch(cfdi::ReceiptIssuer issuer, QList<cfdi::BatchItem> items, bool restamp, const QString& folder);
    void showBatchResult(const QList<cfdi::BatchEntry>& entries, const QString& book, bool cancelled);

    ui::ArrayBrowse* oArrBrowEmpleado = nullptr;
    ui::DatePicker* oFchIniPer = nullptr;
    ui::DatePicker* oFchFinPer = nullptr;
    ui::DatePicker* oFchPago = nullptr;
    ui::MaskEdit* oDiasPago = nullptr;
    ui::ComboBox* oCmbboPercep = nullptr;
    ui::TextEdit* oCvePropiaPerc = nullptr;
    ui::MaskEdit* oImpteGravPerc = nullptr;
    ui::MaskEdit* oImpteExenPerc = nullptr;
    QPushButton* oBtnBmpInserPerc = nullptr;
    ui::ComboBox* oCmbboDeduc = nullptr;
    ui::TextEdit* oCvePropiaDeduc = nullptr;
    ui::MaskEdit* oImpteDeduc = nullptr;
    QPushButton* oBtnBmp2 = nullptr;
    ui::ArrayBrowse* oArrBrowPercep = nullptr;
    QPushButton* oBtnBmp3 = nullptr;
    QLineEdit* oTotPercep = nullptr;
    QLineEdit* oTotDeduc = nullptr;
    QLineEdit* oTotalNeto = nullptr;
    QLabel* oBmpRuta = nullptr;
    ui::ComboBox* oCmbboPeriodicidad = nullptr;
    QPushButton* oBtnTimbrarTodos = nullptr;
    QPushButton* oBtnPendientes = nullptr;
    QLabel* oLblPrueba = nullptr;
};
