#pragma once
// The company's fiscal data: identity and address, CSD files and key password, receipt
// settings, logo, the yearly figures by date (UMA, minimum wages, employment subsidy) and the
// ISR tariff of each year.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace db {
class DataSource;
}

namespace ui {
class ArrayBrowse;
class ComboBox;
class DatePicker;
class MaskEdit;
class TextEdit;
}  // namespace ui

class FrmDatosFiscales : public QDialog {
    Q_OBJECT
public:
    explicit FrmDatosFiscales(QWidget* parent = nullptr);

    void Carga_datos();
    void Graba_Fiscales();
    void BuscaKey();
    void Busca_Cer();
    void VAlida_key();
    void Selec_logo();
    void Dele_Logo();
    void Termina();
    void ProbarConexion();

    // The ISR grid's cell handlers, one per editable column: the edited row and its value.
    void GrabaLimInfIsr(int row, double value);
    void GrabaLimSup(int row, double value);
    void GrabaCuotaFija(int row, double value);
    void GrabaExcede(int row, double value);
    void GrabaLiminfeSub(int row, double value);
    void GrabaLimSupeSub(int row, double value);
    void GrabaSubsidio(int row, double value);
    // "Nuevo año": the next year's tariff as a copy of the latest, shown for editing.
    void NuevoAnioIsr();

    // The figures grid: an edited cell (saved at once), a row added from a date, a row removed.
    void GrabaCifra(int row, int column, double value);
    void NuevaVigencia();
    void BorraVigencia();

private:
    void buildControls();
    QWidget* buildFiscalPage();
    QWidget* buildCertificatesPage();
    QWidget* buildLogoPage();
    QWidget* buildGalleryPage();
    QWidget* buildStampingPage();
    QWidget* buildIsrPage();
    QWidget* buildFiguresFrame(QWidget* page);
    void saveIsrCell(int row, int column, double value);
    void choosePath(int which);
    // False when receipts wait for a verdict from the account being left and the operator keeps it.
    bool pendingMayBeLeft(db::DataSource& source, const QString& service, const QString& user);
    // Shows the tariff of `year` (0: the year shown, or the latest one) and the figures.
    void loadIsrGrid(int year = 0);
    void loadFiguresGrid(db::DataSource& source);
    // "Salario Minimo" and "Valor UMA" as the calculation takes them today.
    void showFiguresInForce(db::DataSource& source);
    // For CFDI 4.0 the company name goes in capitals, as SAT registers it.
    void applyNameCase();
    // Tries the stored certificate and key with the typed password (else the stored one) and says
    // the outcome beside "Validar Contraseña". CannotTell: a file or the password is still missing.
    enum class KeyCheck { Opens, Fails, CannotTell };
    KeyCheck checkKeyFiles(QString* verdict);
    int shownIsrYear() const;
    void setCompanyAvailable(bool available);

    QTabWidget* oFolder = nullptr;
    QTabWidget* oFolderPrimas = nullptr;
    // Page 1
    ui::TextEdit* oRfc = nullptr;
    ui::TextEdit* oRazonSocial = nullptr;
    ui::TextEdit* oRegPatronal = nullptr;
    ui::TextEdit* oCalle = nullptr;
    ui::TextEdit* oNumExt = nullptr;
    ui::TextEdit* oNumInt = nullptr;
    ui::TextEdit* oColonia = nullptr;
    ui::TextEdit* oCodPos = nullptr;
    ui::TextEdit* oCiudad = nullptr;
    ui::TextEdit* oMunicipio = nullptr;
    ui::TextEdit* oEstado = nullptr;
    ui::TextEdit* oPais = nullptr;
    ui::TextEdit* oTelefono = nullptr;
    ui::TextEdit* oLugarExped = nullptr;
    ui::ComboBox* oCbxTipoCFDI = nullptr;
    ui::ComboBox* oCmbboxVersionCfdi = nullptr;
    QPushButton* oBtnProbarConexion = nullptr;
    QLabel* oLblProbarConexion = nullptr;
    ui::ComboBox* oCmbboxRegimen = nullptr;
    // Page 2
    ui::TextEdit* oSerieComprobante = nullptr;
    ui::MaskEdit* oFolioInterno = nullptr;
    QLineEdit* oPassKey = nullptr;
    QPushButton* oBtnBuscaKey = nullptr;
    QLabel* oLblRutaKey = nullptr;
    QPushButton* oBtnBuscaCer = nullptr;
    QLabel* oLblRutaCer = nullptr;
    QPushButton* oBtnValidaPass = nullptr;
    QLabel* oLblValidaPass = nullptr;
    // Page 3
    QPushButton* oBtnBmp5 = nullptr;
    QPushButton* oBtnBmp6 = nullptr;
    QLabel* oImgLogo = nullptr;
    // Page 4
    QRadioButton* oRadFactura1 = nullptr;
    // Page 5
    ui::TextEdit* oTipoComprobante = nullptr;
    ui::ComboBox* oCmbboxMetodoPago = nullptr;
    ui::ComboBox* oCmbboxCveProducto = nullptr;
    ui::TextEdit* oCveUnidad = nullptr;
    ui::TextEdit* oDescripcion = nullptr;
    ui::ComboBox* oCmbboxTipoNomina = nullptr;
    ui::ComboBox* oCmbboxRiesgoPatron = nullptr;
    ui::MaskEdit* oSalMinimo = nullptr;
    ui::MaskEdit* oValorUma = nullptr;
    QLabel* oLblCifrasHoy = nullptr;
    ui::ComboBox* oCmbboxServicioTimbrado = nullptr;
    ui::TextEdit* oUsuarioTimbrado = nullptr;
    QLineEdit* oPassTimbrado = nullptr;
    ui::ArrayBrowse* oArrBrowCifras = nullptr;
    ui::DatePicker* oFchVigencia = nullptr;
    QPushButton* oBtnNuevaVigencia = nullptr;
    // Page 6
    ui::ComboBox* oCmbbxAnioIsr = nullptr;
    QPushButton* oBtnNuevoAnio = nullptr;
    ui::ArrayBrowse* oArrBrowIsr = nullptr;
    // Buttons
    QPushButton* oBtnBmp1 = nullptr;
    QPushButton* oBtnSalConf = nullptr;
};
