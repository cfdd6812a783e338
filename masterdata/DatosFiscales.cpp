#include "masterdata/DatosFiscales.h"

#include "masterdata/Fields.h"
#include "masterdata/Resources.h"

#include "cfdi/Cfdi33.h"
#include "cfdi/StampingAccount.h"
#include "db/DataSource.h"
#include "db/MasterData.h"
#include "db/Paso.h"
#include "db/Queries.h"
#include "db/Receipts.h"
#include "db/Secret.h"
#include "db/TaxYears.h"
#include "payroll/Calculo.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/DatePicker.h"
#include "ui/FileDialog.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Columns of the company query, in select-list order.
enum Col {
    kRfc, kNombre, kTipoCfdi, kRegPatron, kCalle, kNoExt, kNoInt, kColonia, kCp, kCiudad,
    kMunicipio, kEstado, kPais, kRegimenId, kTelefono, kLugarExped, kClave, kRutaCer, kRutaKey,
    kRutaLogo, kTipoCompro, kMetPago, kCveProdNum, kCveUnidad, kDescrip, kTipoNom, kRiesgoPatn,
    kSerie, kFolioint, kSalarioMinimo, kValorUma, kVersionCfdi
};

// Pages of the folder, in order.
enum Page { kPageFiscal, kPageCertificates, kPageLogo, kPageGallery, kPageStamping, kPagePrimas };

const QString kStoredPasswordHint = QStringLiteral("•••••••• (guardada)");

QVariantList companyRow()
{
    db::DataSource source;
    const db::Rows rows = source.QueryArray(QString::fromLatin1(db::queries::kCompany));
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// Overwrites a clear secret before its memory is given back.
void wipe(QString& secret)
{
    secret.fill(u'\0');
    secret.clear();
}

QLabel* pathLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(360);
    return label;
}
// The library's answer when a file of the pair has not been chosen yet.
constexpr int kFileMissing = 2;

// What the company's CSD says of `password`, in the operator's words; `result` is the library's
// answer: 0 when the key opens with it and belongs to the certificate.
QString keyVerdict(const QVariantList& company, const QString& password, int* result)
{
    const QVariant handle = cfdi::CfdiDoc_New(QStringLiteral("3.3"));
    *result = cfdi::CfdiDoc_CerKeyMatch(handle, company.value(kRutaCer).toString(),
                                        company.value(kRutaKey).toString(), password);
    const QString reason = cfdi::CfdiDoc_GetValue(handle, 2);
    cfdi::CfdiDoc_Free(handle);

    QString verdict;
    switch (*result) {
    case 0:
        verdict = QStringLiteral("Correcta: la llave privada abre con esta contraseña y corresponde al certificado.");
        break;
    case kFileMissing:
        verdict = QStringLiteral("Falta seleccionar el archivo .CER o el archivo .KEY.");
        break;
    case 3:
        verdict = QStringLiteral("El certificado (.cer) no sirve: %1").arg(reason);
        break;
    case 4:
        verdict = QStringLiteral("La llave privada (.key) no sirve: %1").arg(reason);
        break;
    case 5:
        verdict = QStringLiteral("Contraseña incorrecta: la llave privada no abre con ella.");
        break;
    case 6:
        verdict = QStringLiteral("La llave privada es de otro certificado: %1").arg(reason);
        break;
    case 7:
        verdict = QStringLiteral("El certificado no está vigente: %1").arg(reason);
        break;
    default:
        verdict = QStringLiteral("No se pudo validar la contraseña: %1").arg(reason);
        break;
    }
    return verdict;
}

}  // namespace

FrmDatosFiscales::FrmDatosFiscales(QWidget* parent) : QDialog(parent)
{
    masterdata::InitResources();
    setObjectName(QStringLiteral("FrmDatosFiscales"));
    setWindowTitle(QStringLiteral("Datos Fiscales"));
    buildControls();
    Carga_datos();

    const QVariantList company = companyRow();
    if (company.isEmpty()) {
        ui::MsgStop(QStringLiteral("La base de datos no tiene el registro de la empresa, así que no hay "
                                   "datos fiscales que mostrar ni guardar.\nRestaure la base de datos "
                                   "FastZelqor.db desde un respaldo o reinstale la base de datos de "
                                   "entrega."));
        return;
    }
    const db::secret::Unprotected password = db::secret::Unprotect(company.value(kClave).toString());
    if (password.status == db::secret::Status::Unreadable)
        ui::MsgAlert(QStringLiteral("La contraseña guardada de la llave privada no se puede leer con este "
                                    "usuario (%1).\nEscríbala de nuevo en \"Clave Privada (Archivo .Key)\" "
                                    "de la página \"Certificados SAT\" y pulse \"Aceptar\".")
                         .arg(password.reason));
}

// ---------------------------------------------------------------------------------------------
void FrmDatosFiscales::buildControls()
{
    oFolder = new QTabWidget(this);
    oFolder->setObjectName(QStringLiteral("oFolder"));
    oFolder->addTab(buildFiscalPage(), QStringLiteral("Datos Fiscales"));
    oFolder->addTab(buildCertificatesPage(), QStringLiteral("Certificados SAT"));
    oFolder->addTab(buildLogoPage(), QStringLiteral("Agregar Logo"));
    oFolder->addTab(buildGalleryPage(), QStringLiteral("Galeria Formatos Facturas"));
    oFolder->addTab(buildStampingPage(), QStringLiteral("Detalles de Timbrados"));
    oFolder->addTab(buildIsrPage(), QStringLiteral("Primas IMSS e ISR"));
    oFolder->setCurrentIndex(kPageLogo);

    oBtnBmp1 = ui::NewButton(this, "oBtnBmp1", QStringLiteral("Aceptar"), QIcon(QStringLiteral(":/masterdata/Aceptar")));
    oBtnSalConf = ui::NewButton(this, "oBtnSalConf", QStringLiteral("Terminar"), QIcon(QStringLiteral(":/images/Elimina2")));
    connect(oBtnBmp1, &QPushButton::clicked, this, &FrmDatosFiscales::Graba_Fiscales);
    connect(oBtnSalConf, &QPushButton::clicked, this, &FrmDatosFiscales::Termina);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(oBtnBmp1);
    buttons->addWidget(oBtnSalConf);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oFolder, 1);
    layout->addLayout(buttons);
    resize(980, 640);
}


QWidget* FrmDatosFiscales::buildFiscalPage()
{
    auto* page = new QWidget;
    oRfc = ui::NewTextEdit(page, "oRfc");
    oRazonSocial = ui::NewTextEdit(page, "oRazonSocial");
    oRegPatronal = ui::NewTextEdit(page, "oRegPatronal");
    oCalle = ui::NewTextEdit(page, "oCalle");
    oNumExt = ui::NewTextEdit(page, "oNumExt");
    oNumInt = ui::NewTextEdit(page, "oNumInt");
    oColonia = ui::NewTextEdit(page, "oColonia");
    oCodPos = ui::NewTextEdit(page, "oCodPos");
    oCiudad = ui::NewTextEdit(page, "oCiudad");
    oMunicipio = ui::NewTextEdit(page, "oMunicipio");
    oEstado = ui::NewTextEdit(page, "oEstado");
    oPais = ui::NewTextEdit(page, "oPais");
    oTelefono = ui::NewTextEdit(page, "oTelefono");
    oLugarExped = ui::NewTextEdit(page, "oLugarExped");
    oCbxTipoCFDI = ui::NewComboBox(page, "oCbxTipoCFDI", masterdata::CfdiKinds());
    oCmbboxRegimen = ui::NewComboBox(page, "oCmbboxRegimen", masterdata::TaxRegimes());
    oCmbboxVersionCfdi = ui::NewComboBox(page, "oCmbboxVersionCfdi", {QStringLiteral("4.0"), QStringLiteral("3.3")});
    oCmbboxVersionCfdi->setToolTip(QStringLiteral("El SAT sólo acepta recibos de nómina CFDI 4.0 desde el 1 de abril "
                                                  "de 2023; 3.3 queda para revisar una configuración anterior."));
    connect(oCmbboxVersionCfdi, &QComboBox::currentTextChanged, this, [this] { applyNameCase(); });
    auto* nameNote = new QLabel(QStringLiteral("CFDI 4.0: la razón social tal como está en la constancia de situación "
                                               "fiscal, en mayúsculas y sin el régimen societario (sin «SA DE CV»): el "
                                               "SAT la compara con sus registros, igual que el C.P. de Lugar de "
                                               "Expedición."),
                                page);
    nameNote->setObjectName(QStringLiteral("oLblNotaNombre"));
    nameNote->setWordWrap(true);
    nameNote->setStyleSheet(QStringLiteral("color: #404040;"));

    auto* grid = new QGridLayout(page);
    int row = 0;
    auto add = [&](int column, const QString& caption, QWidget* control, int span = 1) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(control);
        grid->addWidget(label, row, column * 2);
        grid->addWidget(control, row, column * 2 + 1, 1, span);
    };
    add(0, QStringLiteral("R.F.C.:"), oRfc);
    add(1, QStringLiteral("Reg. Patronal:"), oRegPatronal);
    ++row;
    add(0, QStringLiteral("Razon Social:"), oRazonSocial, 3);
    ++row;
    grid->addWidget(nameNote, row, 1, 1, 3);
    ++row;
    add(0, QStringLiteral("Calle:"), oCalle, 3);
    ++row;
    add(0, QStringLiteral("No.Exterior."), oNumExt);
    add(1, QStringLiteral("No. Interior"), oNumInt);
    ++row;
    add(0, QStringLiteral("Colonia:"), oColonia);
    add(1, QStringLiteral("C.P."), oCodPos);
    ++row;
    add(0, QStringLiteral("Ciudad, Poblacion o Localidad"), oCiudad);
    add(1, QStringLiteral("Municipio / Delegacion"), oMunicipio);
    ++row;
    add(0, QStringLiteral("Estado:"), oEstado);
    add(1, QStringLiteral("Pais:"), oPais);
    ++row;
    add(0, QStringLiteral("Telefono:"), oTelefono);
    add(1, QStringLiteral("Lugar de Expedicion: (Solo Codigo Postal)"), oLugarExped);
    ++row;
    add(0, QStringLiteral("Tipo de Documento Electronico"), oCbxTipoCFDI);
    add(1, QStringLiteral("Versión del CFDI"), oCmbboxVersionCfdi);
    ++row;
    add(0, QStringLiteral("Regimen en el cual Tributa el Contribuyente (Requerido)"), oCmbboxRegimen, 3);
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

QWidget* FrmDatosFiscales::buildCertificatesPage()
{
    auto* page = new QWidget;
    auto* control = new QGroupBox(QStringLiteral("Control Interno"), page);
    oSerieComprobante = ui::NewTextEdit(control, "oSerieComprobante");
    oSerieComprobante->setAlignment(Qt::AlignRight);
    oFolioInterno = ui::NewMaskEdit(control, "oFolioInterno", QStringLiteral("99999"), 5);
    auto* form = new QFormLayout(control);
    form->addRow(QStringLiteral("Serie:"), oSerieComprobante);
    form->addRow(QStringLiteral("Folio:"), oFolioInterno);

    oPassKey = new QLineEdit(page);
    oPassKey->setObjectName(QStringLiteral("oPassKey"));
    // The stored password never comes back into the box: it stays empty and says that one is
    // stored; typing replaces it.
    oPassKey->setEchoMode(QLineEdit::Password);
    oPassKey->setAttribute(Qt::WA_InputMethodEnabled, false);
    oBtnBuscaKey = ui::NewButton(page, "oBtnBuscaKey", QStringLiteral("Selecciona Archivo .KEY"));
    oLblRutaKey = pathLabel(page, "oLblRutaKey");
    oBtnBuscaCer = ui::NewButton(page, "oBtnBuscaCer", QStringLiteral("Selecciona Archivo .CER"));
    oLblRutaCer = pathLabel(page, "oLblRutaCer");
    oBtnValidaPass = ui::NewButton(page, "oBtnValidaPass", QStringLiteral("Validar Contraseña:"));
    oLblValidaPass = new QLabel(page);
    oLblValidaPass->setObjectName(QStringLiteral("oLblValidaPass"));
    oLblValidaPass->setWordWrap(true);
    connect(oBtnBuscaKey, &QPushButton::clicked, this, &FrmDatosFiscales::BuscaKey);
    connect(oBtnBuscaCer, &QPushButton::clicked, this, &FrmDatosFiscales::Busca_Cer);
    connect(oBtnValidaPass, &QPushButton::clicked, this, &FrmDatosFiscales::VAlida_key);

    auto* grid = new QGridLayout(page);
    grid->addWidget(control, 0, 0, 1, 2);
    auto* passLabel = new QLabel(QStringLiteral("Clave Privada (Archivo .Key)"), page);
    passLabel->setBuddy(oPassKey);
    grid->addWidget(passLabel, 1, 0);
    grid->addWidget(oPassKey, 1, 1);
    grid->addWidget(oBtnBuscaKey, 2, 0);
    grid->addWidget(oLblRutaKey, 2, 1);
    grid->addWidget(oBtnBuscaCer, 3, 0);
    grid->addWidget(oLblRutaCer, 3, 1);
    grid->addWidget(oBtnValidaPass, 4, 0);
    grid->addWidget(oLblValidaPass, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* FrmDatosFiscales::buildLogoPage()
{
    auto* page = new QWidget;
    oBtnBmp5 = ui::NewButton(page, "oBtnBmp5", QStringLiteral("Seleccionar Logo"));
    oBtnBmp6 = ui::NewButton(page, "oBtnBmp6", QStringLiteral("Eliminar Logo"));
    connect(oBtnBmp5, &QPushButton::clicked, this, &FrmDatosFiscales::Selec_logo);
    connect(oBtnBmp6, &QPushButton::clicked, this, &FrmDatosFiscales::Dele_Logo);
    oImgLogo = new QLabel(page);
    oImgLogo->setObjectName(QStringLiteral("oImgLogo"));
    oImgLogo->setAlignment(Qt::AlignCenter);
    oImgLogo->setFrameShape(QFrame::StyledPanel);
    oImgLogo->setMinimumSize(361 * 8 / 10 + 20, 167 * 8 / 10 + 20);
    auto* hint = new QLabel(QStringLiteral("Tamaño del Logo 361 x 167 Formato BMP"), page);
    QFont font(QStringLiteral("MS Sans Serif"), 12);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setItalic(true);
    hint->setFont(font);
    hint->setStyleSheet(QStringLiteral("color: blue;"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(oBtnBmp5);
    buttons->addWidget(oBtnBmp6);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(buttons);
    top->addWidget(oImgLogo, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top, 1);
    layout->addWidget(hint);
    return page;
}

QWidget* FrmDatosFiscales::buildGalleryPage()
{
    auto* page = new QWidget;
    oRadFactura1 = new QRadioButton(QStringLiteral("Factura 1"), page);
    oRadFactura1->setObjectName(QStringLiteral("oRadFactura1"));
    oRadFactura1->setChecked(true);
    auto* sample = new QLabel(page);
    sample->setObjectName(QStringLiteral("oImgFactura1"));
    sample->setPixmap(QPixmap(QStringLiteral(":/masterdata/Factura1")));
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(oRadFactura1, 0, Qt::AlignTop);
    layout->addWidget(sample, 1, Qt::AlignLeft | Qt::AlignTop);
    return page;
}

QWidget* FrmDatosFiscales::buildStampingPage()
{
    auto* page = new QWidget;
    auto* frame = new QGroupBox(QStringLiteral("Registro de Parametros"), page);
    oTipoComprobante = ui::NewTextEdit(frame, "oTipoComprobante");
    oTipoComprobante->setText(QStringLiteral("N"));
    oCmbboxMetodoPago = ui::NewComboBox(frame, "oCmbboxMetodoPago", masterdata::PaymentMethods());
    oCmbboxCveProducto = ui::NewComboBox(frame, "oCmbboxCveProducto", masterdata::ProductKeys());
    // SAT's key is the first eight characters: the box is never narrower than its one item, or
    // the edit would show the item's end and cut the key.
    oCmbboxCveProducto->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    oCmbboxCveProducto->setMinimumWidth(oCmbboxCveProducto->sizeHint().width());
    oCveUnidad = ui::NewTextEdit(frame, "oCveUnidad");
    oCveUnidad->setText(QStringLiteral("ACT"));
    oDescripcion = ui::NewTextEdit(frame, "oDescripcion");
    oDescripcion->setText(QStringLiteral("Pago de Nomina"));
    oCmbboxTipoNomina = ui::NewComboBox(frame, "oCmbboxTipoNomina", masterdata::PayrollTypes());
    oCmbboxRiesgoPatron = ui::NewComboBox(frame, "oCmbboxRiesgoPatron", masterdata::RiskClasses());
    oSalMinimo = ui::NewMaskEdit(frame, "oSalMinimo", QStringLiteral("99,999.99"), 9);
    oValorUma = ui::NewMaskEdit(frame, "oValorUma", QString(), 0);
    oLblCifrasHoy = new QLabel(frame);
    oLblCifrasHoy->setObjectName(QStringLiteral("oLblCifrasHoy"));
    oLblCifrasHoy->setWordWrap(true);
    oLblCifrasHoy->setStyleSheet(QStringLiteral("color: #404040;"));
    auto* form = new QFormLayout(frame);
    form->addRow(QStringLiteral("Tipo de Comprobante"), oTipoComprobante);
    form->addRow(QStringLiteral("Metodo de Pago:"), oCmbboxMetodoPago);
    form->addRow(QStringLiteral("Clave de Producto:"), oCmbboxCveProducto);
    form->addRow(QStringLiteral("Clave Unidad:"), oCveUnidad);
    form->addRow(QStringLiteral("Descripción:"), oDescripcion);
    form->addRow(QStringLiteral("Tipo de Nomina:"), oCmbboxTipoNomina);
    form->addRow(QStringLiteral("Riesgo Patron:"), oCmbboxRiesgoPatron);
    form->addRow(QStringLiteral("Salario Minimo"), oSalMinimo);
    form->addRow(QStringLiteral("Valor UMA"), oValorUma);
    form->addRow(oLblCifrasHoy);

    // The stamping account belongs to the user running the program, not to the company row.
    auto* account = new QGroupBox(QStringLiteral("Cuenta de Timbrado"), page);
    oCmbboxServicioTimbrado =
        ui::NewComboBox(account, "oCmbboxServicioTimbrado",
                        {cfdi::kSandboxService, QStringLiteral("finkok-demo"), QStringLiteral("sw-test"),
                         QStringLiteral("finkok"), QStringLiteral("sw")});
    oCmbboxServicioTimbrado->setToolTip(QStringLiteral("\"sandbox\": timbrado de prueba sin conexión, sin validez "
                                                       "fiscal. \"finkok-demo\" y \"sw-test\": cuentas de prueba de "
                                                       "esos PAC. \"finkok\" y \"sw\": timbrado con validez fiscal."));
    oUsuarioTimbrado = ui::NewTextEdit(account, "oUsuarioTimbrado");
    oPassTimbrado = new QLineEdit(account);
    oPassTimbrado->setObjectName(QStringLiteral("oPassTimbrado"));
    oPassTimbrado->setEchoMode(QLineEdit::Password);
    oPassTimbrado->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* accountForm = new QFormLayout(account);
    accountForm->addRow(QStringLiteral("Servicio de Timbrado:"), oCmbboxServicioTimbrado);
    accountForm->addRow(QStringLiteral("Usuario:"), oUsuarioTimbrado);
    accountForm->addRow(QStringLiteral("Contraseña:"), oPassTimbrado);
    oBtnProbarConexion = ui::NewButton(account, "oBtnProbarConexion", QStringLiteral("Probar conexión"));
    oBtnProbarConexion->setToolTip(QStringLiteral("Pregunta al servicio si acepta la cuenta; no timbra nada."));
    connect(oBtnProbarConexion, &QPushButton::clicked, this, &FrmDatosFiscales::ProbarConexion);
    oLblProbarConexion = new QLabel(account);
    oLblProbarConexion->setObjectName(QStringLiteral("oLblProbarConexion"));
    oLblProbarConexion->setTextFormat(Qt::PlainText);  // the provider's own words, never markup
    oLblProbarConexion->setWordWrap(true);
    accountForm->addRow(oBtnProbarConexion, oLblProbarConexion);

    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    top->addWidget(frame, 1);
    top->addWidget(account, 1, Qt::AlignTop);
    layout->addLayout(top);
    layout->addWidget(buildFiguresFrame(page), 1);
    return page;
}

QWidget* FrmDatosFiscales::buildFiguresFrame(QWidget* page)
{
    // Next year's figures are typed here: each row is in force from its date until the next one.
    auto* frame = new QGroupBox(QStringLiteral("Cifras por Fecha (UMA, Salarios Mínimos y Subsidio al Empleo)"), page);
    oArrBrowCifras = new ui::ArrayBrowse(frame);
    oArrBrowCifras->setObjectName(QStringLiteral("oArrBrowCifras"));
    oArrBrowCifras->setRecordSelector(true);
    auto column = [](const QString& header, const QString& picture) {
        ui::BrowseColumn c;
        c.header = header;
        c.picture = picture;
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        c.editable = !picture.isEmpty();
        return c;
    };
    const QString daily = QStringLiteral("99,999.99");
    const QString monthly = QStringLiteral("999,999.99");
    oArrBrowCifras->setColumns({column(QStringLiteral("Vigente desde"), {}),
                                column(QStringLiteral("UMA diaria"), daily),
                                column(QStringLiteral("Salario Mínimo"), daily),
                                column(QStringLiteral("S.M. Frontera Norte"), daily),
                                column(QStringLiteral("Subsidio Mensual"), monthly),
                                column(QStringLiteral("Tope Mensual Subsidio"), monthly)});
    connect(oArrBrowCifras, &ui::ArrayBrowse::editorLeft, this,
            [this](int row, int column, const QVariant& value) { GrabaCifra(row, column, value.toDouble()); });
    connect(oArrBrowCifras, &ui::ArrayBrowse::deletePressed, this, &FrmDatosFiscales::BorraVigencia);
    oFchVigencia = new ui::DatePicker(frame);
    oFchVigencia->setObjectName(QStringLiteral("oFchVigencia"));
    oFchVigencia->setValue(QDate(QDate::currentDate().year() + 1, 1, 1));
    oBtnNuevaVigencia = ui::NewButton(frame, "oBtnNuevaVigencia", QStringLiteral("Agregar Vigencia"));
    oBtnNuevaVigencia->setToolTip(QStringLiteral("Agrega un renglón vigente desde la fecha indicada con las cifras "
                                                 "anteriores, para capturar las nuevas."));
    connect(oBtnNuevaVigencia, &QPushButton::clicked, this, &FrmDatosFiscales::NuevaVigencia);
    auto* adding = new QHBoxLayout;
    adding->addWidget(new QLabel(QStringLiteral("Vigente desde:"), frame));
    adding->addWidget(oFchVigencia);
    adding->addWidget(oBtnNuevaVigencia);
    adding->addStretch(1);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(oArrBrowCifras, 1);
    layout->addLayout(adding);
    return frame;
}

QWidget* FrmDatosFiscales::buildIsrPage()
{
    auto* page = new QWidget;
    oFolderPrimas = new QTabWidget(page);
    oFolderPrimas->setObjectName(QStringLiteral("oFolderPrimas"));

    auto* imss = new QWidget;
    auto* imssLayout = new QVBoxLayout(imss);
    auto* empty = new QGroupBox(QStringLiteral("Primas de Descuento IMSS,SAR e INFONAVIT"), imss);
    imssLayout->addWidget(empty, 1);

    auto* isr = new QWidget;
    // Each year has its own tariff; the one of the payment's year is the one used.
    oCmbbxAnioIsr = ui::NewComboBox(isr, "oCmbbxAnioIsr");
    oCmbbxAnioIsr->setEditable(false);
    connect(oCmbbxAnioIsr, &QComboBox::activated, this, [this] { loadIsrGrid(); });
    oBtnNuevoAnio = ui::NewButton(isr, "oBtnNuevoAnio", QStringLiteral("Nuevo año"));
    oBtnNuevoAnio->setToolTip(QStringLiteral("Agrega la tarifa del año siguiente como copia de la del último año, "
                                             "para capturar sus cambios."));
    connect(oBtnNuevoAnio, &QPushButton::clicked, this, &FrmDatosFiscales::NuevoAnioIsr);
    oArrBrowIsr = new ui::ArrayBrowse(isr);
    oArrBrowIsr->setObjectName(QStringLiteral("oArrBrowIsr"));
    oArrBrowIsr->setRecordSelector(true);
    auto column = [](const QString& header, const QString& picture, bool editable) {
        ui::BrowseColumn c;
        c.header = header;
        c.picture = picture;
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        c.editable = editable;
        return c;
    };
    const QString amount = QStringLiteral("999999.99");
    oArrBrowIsr->setColumns({
        column(QStringLiteral("Ren."), {}, false),
        column(QStringLiteral("Limite Inferior"), amount, true),
        column(QStringLiteral("Limite Superior"), amount, true),
        column(QStringLiteral("Cuota Fija"), amount, true),
        column(QStringLiteral("Excedente"), QStringLiteral("999.99"), true),
        column(QStringLiteral("Limite Inferior Subsidio"), amount, true),
        column(QStringLiteral("Limite Superior Subsidio"), amount, true),
        column(QStringLiteral("Subsidio al Empl."), amount, true),
    });
    // The edited row comes with the event: by the time it arrives a click on another row may
    // already have moved the cursor.
    connect(oArrBrowIsr, &ui::ArrayBrowse::editorLeft, this, [this](int row, int column, const QVariant& value) {
        const double amount = value.toDouble();
        switch (column) {
        case 1: GrabaLimInfIsr(row, amount); break;
        case 2: GrabaLimSup(row, amount); break;
        case 3: GrabaCuotaFija(row, amount); break;
        case 4: GrabaExcede(row, amount); break;
        case 5: GrabaLiminfeSub(row, amount); break;
        case 6: GrabaLimSupeSub(row, amount); break;
        case 7: GrabaSubsidio(row, amount); break;
        default: break;
        }
    });
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("Tarifa mensual del año:"), isr));
    yearRow->addWidget(oCmbbxAnioIsr);
    yearRow->addWidget(oBtnNuevoAnio);
    yearRow->addStretch(1);
    auto* isrLayout = new QVBoxLayout(isr);
    isrLayout->addLayout(yearRow);
    isrLayout->addWidget(oArrBrowIsr);

    oFolderPrimas->addTab(imss, QStringLiteral("Cuotas y Primas IMSS"));
    oFolderPrimas->addTab(isr, QStringLiteral("Tablas de ISR"));
    oFolderPrimas->setCurrentIndex(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(oFolderPrimas);
    return page;
}

// ---------------------------------------------------------------------------------------------
void FrmDatosFiscales::setCompanyAvailable(bool available)
{
    for (QWidget* w : std::initializer_list<QWidget*>{oBtnBmp1, oBtnBuscaKey, oBtnBuscaCer,
                                                      oBtnValidaPass, oBtnBmp5, oBtnBmp6})
        w->setEnabled(available);
}

void FrmDatosFiscales::Carga_datos()
{
    const QVariantList c = companyRow();
    setCompanyAvailable(!c.isEmpty());
    if (!c.isEmpty()) {
        oRfc->setText(c.value(kRfc).toString());
        oRazonSocial->setText(c.value(kNombre).toString());
        oCbxTipoCFDI->setPosition(c.value(kTipoCfdi).toInt());
        // A row from before the choice existed issues 3.3, as it did.
        oCmbboxVersionCfdi->setText(c.value(kVersionCfdi).toString().trimmed() == QStringLiteral("4.0")
                                        ? QStringLiteral("4.0")
                                        : QStringLiteral("3.3"));
        applyNameCase();
        oRegPatronal->setText(c.value(kRegPatron).toString());
        oCalle->setText(c.value(kCalle).toString());
        oNumExt->setText(c.value(kNoExt).toString());
        oNumInt->setText(c.value(kNoInt).toString());
        oColonia->setText(c.value(kColonia).toString());
        oCodPos->setText(c.value(kCp).toString());
        oCiudad->setText(c.value(kCiudad).toString());
        oMunicipio->setText(c.value(kMunicipio).toString());
        oEstado->setText(c.value(kEstado).toString());
        oPais->setText(c.value(kPais).toString());
        oCmbboxRegimen->setPosition(c.value(kRegimenId).toInt());
        oTelefono->setText(c.value(kTelefono).toString());
        oLugarExped->setText(c.value(kLugarExped).toString());
        oPassKey->clear();
        oPassKey->setPlaceholderText(c.value(kClave).toString().isEmpty() ? QString() : kStoredPasswordHint);
        oLblRutaCer->setText(c.value(kRutaCer).toString());
        oLblRutaKey->setText(c.value(kRutaKey).toString());
        oTipoComprobante->setText(c.value(kTipoCompro).toString());
        oCmbboxMetodoPago->setPosition(c.value(kMetPago).toInt());
        oCmbboxCveProducto->setPosition(c.value(kCveProdNum).toInt());
        oCveUnidad->setText(c.value(kCveUnidad).toString());
        oDescripcion->setText(c.value(kDescrip).toString());
        oCmbboxTipoNomina->setPosition(c.value(kTipoNom).toInt());
        oCmbboxRiesgoPatron->setPosition(c.value(kRiesgoPatn).toInt());
        oSerieComprobante->setText(c.value(kSerie).toString());
        oFolioInterno->setValue(c.value(kFolioint).toDouble());
        oSalMinimo->setValue(c.value(kSalarioMinimo).toDouble());
        oValorUma->setValue(c.value(kValorUma).toDouble());

        const QString logo = c.value(kRutaLogo).toString().trimmed();
        QPixmap picture;
        if (!logo.isEmpty()) {
            QImageReader reader(logo);
            const QImage image = reader.read();
            if (!image.isNull())
                picture = QPixmap::fromImage(image.scaled(image.size() * 8 / 10, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
        }
        oImgLogo->setPixmap(picture);
    }
    const cfdi::StampingSettings stamping = cfdi::LoadStampingSettings();
    oCmbboxServicioTimbrado->setText(stamping.service.isEmpty() ? cfdi::kSandboxService : stamping.service);
    oUsuarioTimbrado->setText(stamping.user);
    oPassTimbrado->clear();
    oPassTimbrado->setPlaceholderText(stamping.protectedPassword.isEmpty() ? QString() : kStoredPasswordHint);
    loadIsrGrid();
}

void FrmDatosFiscales::loadIsrGrid(int wanted)
{
    db::DataSource source;
    // The year shown stays through reloads; the latest one the first time.
    const int shown = wanted != 0 ? wanted : shownIsrYear();
    const QList<int> years = db::TariffYears(source);
    QStringList items;
    for (const int year : years)
        items << QString::number(year);
    oCmbbxAnioIsr->setItems(items);
    const int year = years.contains(shown) ? shown : (years.isEmpty() ? 0 : years.last());
    oCmbbxAnioIsr->setPosition(int(years.indexOf(year)) + 1);
    oArrBrowIsr->setArray(db::IsrGridRows(source, year));
    loadFiguresGrid(source);
}

void FrmDatosFiscales::loadFiguresGrid(db::DataSource& source)
{
    QList<QVariantList> rows;
    for (const db::FiguresRow& f : db::FiguresRows(source))
        rows << QVariantList{f.vigencia, f.uma, f.salarioMinimo, f.salarioMinimoFrontera, f.subsidioMensual,
                             f.topeSubsidio};
    oArrBrowCifras->setArray(rows);
    showFiguresInForce(source);
}

void FrmDatosFiscales::showFiguresInForce(db::DataSource& source)
{
    QList<payroll::Figures> rows;
    for (const db::FiguresRow& f : db::FiguresRows(source))
        rows.append(payroll::Figures{f.vigencia, f.uma, f.salarioMinimo, f.salarioMinimoFrontera, f.subsidioMensual,
                                     f.topeSubsidio});
    const QVariantList company = companyRow();
    payroll::Figures stored;
    stored.minimumWage = company.value(kSalarioMinimo).toDouble();
    stored.uma = company.value(kValorUma).toDouble();
    const payroll::Figures today = payroll::FiguresInForce(rows, QDate::currentDate(), stored);
    // Once a dated row is in force the calculation takes its figures, never these two boxes: they
    // only show them, and a change goes in the grid.
    const bool dated = today.validFrom.isValid();
    for (ui::MaskEdit* box : {oSalMinimo, oValorUma}) {
        box->setReadOnly(dated);
        // A box that takes no typing does not look like one that does.
        box->setStyleSheet(dated ? QStringLiteral("background: palette(window);") : QString());
    }
    oSalMinimo->setValue(today.minimumWage);
    oValorUma->setValue(today.uma);
    oLblCifrasHoy->setText(dated ? QStringLiteral("Salario mínimo y UMA vigentes hoy (desde el %1): se cambian en "
                                                  "\"Cifras por Fecha\".")
                                       .arg(today.validFrom.toString(QStringLiteral("dd/MM/yyyy")))
                                 : QStringLiteral("No hay cifras por fecha vigentes hoy: el cálculo toma este salario "
                                                  "mínimo y esta UMA."));
}

void FrmDatosFiscales::applyNameCase()
{
    oRazonSocial->setUpperCase(oCmbboxVersionCfdi->text().trimmed() == QStringLiteral("4.0"));
}

int FrmDatosFiscales::shownIsrYear() const { return oCmbbxAnioIsr->text().toInt(); }

void FrmDatosFiscales::Graba_Fiscales()
{
    const QVariantList stored = companyRow();
    if (stored.isEmpty()) {
        ui::MsgStop(QStringLiteral("No hay registro de la empresa en la base de datos; no se guardó nada."));
        return;
    }

    // The password reaches the database only protected: a typed one is protected now, a clear
    // one left by an older database is protected on this save, a protected one stays as it is.
    QString clave = stored.value(kClave).toString();
    QString typed = oPassKey->text();
    QString error;
    // A password that does not open the key would spend a folio on the next receipt.
    if (!typed.isEmpty()) {
        int result = 0;
        const QString verdict = keyVerdict(stored, typed, &result);
        oLblValidaPass->setText(verdict);
        if (result != 0 && !ui::MsgNoYes(QStringLiteral("La contraseña escrita no sirve para timbrar: %1\n\n"
                                                        "¿Guardarla de todos modos?")
                                             .arg(verdict),
                                         QStringLiteral("Contraseña de la llave privada"))) {
            wipe(typed);
            return;
        }
    }
    if (!typed.isEmpty()) {
        clave = db::secret::Protect(typed, &error);
        wipe(typed);
    } else if (db::secret::Unprotected legacy = db::secret::Unprotect(clave);
               legacy.status == db::secret::Status::Legacy) {
        clave = db::secret::Protect(legacy.clear, &error);
        wipe(legacy.clear);
    } else {
        wipe(legacy.clear);
    }
    if (clave.isEmpty() && !error.isEmpty()) {
        ui::MsgStop(QStringLiteral("No se pudo proteger la contraseña de la llave privada: %1\n"
                                   "No se guardó ningún cambio.")
                        .arg(error));
        return;
    }

    db::Company c;
    c.rfc = oRfc->text();
    c.tipoCfdi = oCbxTipoCFDI->position();
    c.versionCfdi = oCmbboxVersionCfdi->text().trimmed() == QStringLiteral("3.3") ? QStringLiteral("3.3")
                                                                                  : QStringLiteral("4.0");
    // SAT compares a 4.0 receipt's issuer name with its records, which are in capitals.
    c.nombre = c.versionCfdi == QStringLiteral("4.0") ? oRazonSocial->text().toUpper() : oRazonSocial->text();
    c.regPatron = oRegPatronal->text();
    c.calle = oCalle->text();
    c.noExt = oNumExt->text();
    c.noInt = oNumInt->text();
    c.colonia = oColonia->text();
    c.cp = oCodPos->text();
    c.ciudad = oCiudad->text();
    c.municipio = oMunicipio->text();
    c.estado = oEstado->text();
    c.pais = oPais->text();
    c.regimenId = oCmbboxRegimen->position();
    c.regimen = masterdata::RegimeCode(oCmbboxRegimen->text());
    c.regimentxt = oCmbboxRegimen->text().trimmed();
    c.telefono = oTelefono->text();
    c.lugarExped = oLugarExped->text();
    c.clave = clave;
    c.tipocompro = oTipoComprobante->text();
    c.metPago = oCmbboxMetodoPago->position();
    c.metPagoTxt = oCmbboxMetodoPago->text();
    c.cveprodNum = oCmbboxCveProducto->position();
    c.cveprodtxt = oCmbboxCveProducto->text();
    c.cveunidad = oCveUnidad->text();
    c.descrip = oDescripcion->text();
    c.tiponom = oCmbboxTipoNomina->position();
    c.tiponomtxt = oCmbboxTipoNomina->text();
    c.riesgopatn = oCmbboxRiesgoPatron->position();
    c.riesgopatx = oCmbboxRiesgoPatron->text();
    // Blanks around the serie would make a second serie of the same letters.
    c.serie = oSerieComprobante->text().trimmed();
    c.folioint = static_cast<qint64>(oFolioInterno->value());
    c.salarioMinimo = oSalMinimo->value();
    c.valorUma = oValorUma->value();

    if (c.folioint < 1) {
        ui::MsgStop(QStringLiteral("El folio %1 no es válido: los folios empiezan en 1. Escriba el folio del siguiente "
                                   "recibo, 1 o mayor. No se guardó ningún cambio.")
                        .arg(c.folioint));
        return;
    }
    db::DataSource source;
    // A folio already given to a receipt is never given again.
    if (const qint64 highest = db::HighestIssuedFolio(source, c.serie); c.folioint <= highest) {
        ui::MsgStop(QStringLiteral("El folio %1 de la serie \"%2\" ya se usó en un recibo: el siguiente folio debe ser "
                                   "%3 o mayor. No se guardó ningún cambio.")
                        .arg(c.folioint)
                        .arg(c.serie)
                        .arg(highest + 1));
        return;
    }
    if (!pendingMayBeLeft(source, oCmbboxServicioTimbrado->text(), oUsuarioTimbrado->text()))
        return;
    if (!db::UpdateCompany(source, c))
        return;  // the data layer has said why; the typed values, the account too, stay on screen
    oPassKey->clear();
    oPassKey->setPlaceholderText(clave.isEmpty() ? QString() : kStoredPasswordHint);

    // The account is saved only once the company row is: the two never disagree after a failure.
    QString typedAccount = oPassTimbrado->text();
    const bool accountSaved = cfdi::SaveStampingSettings(oCmbboxServicioTimbrado->text(), oUsuarioTimbrado->text(),
                                                         typedAccount, &error);
    wipe(typedAccount);
    if (!accountSaved) {
        ui::MsgStop(QStringLiteral("Los datos de la empresa se guardaron, pero no la cuenta de timbrado: %1\n"
                                   "Escríbala de nuevo y pulse \"Aceptar\".")
                        .arg(error));
        return;
    }
    oPassTimbrado->clear();
    oPassTimbrado->setPlaceholderText(cfdi::LoadStampingSettings().protectedPassword.isEmpty() ? QString()
                                                                                             : kStoredPasswordHint);
    ui::MsgInfo(QStringLiteral("Informacion Actualizada en Base de Datos"));
}

void FrmDatosFiscales::ProbarConexion()
{
    // The account as on screen: a typed password, else the stored one.
    cfdi::StampingAccount account;
    account.service = oCmbboxServicioTimbrado->text().trimmed();
    account.user = oUsuarioTimbrado->text().trimmed();
    account.password = oPassTimbrado->text();
    if (account.password.isEmpty()) {
        db::secret::Unprotected stored = db::secret::Unprotect(cfdi::LoadStampingSettings().protectedPassword);
        account.password = stored.clear;
        wipe(stored.clear);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString message;
    const bool accepted = cfdi::TestStampingService(account, &message);
    QApplication::restoreOverrideCursor();
    wipe(account.password);
    oLblProbarConexion->setStyleSheet(accepted ? QStringLiteral("color: #006000;") : QStringLiteral("color: #b00000;"));
    oLblProbarConexion->setText(message);
}

bool FrmDatosFiscales::pendingMayBeLeft(db::DataSource& source, const QString& service, const QString& user)
{
    // A receipt waiting for a verdict is settled only by the account it went to: leaving that
    // account is asked about, No by default.
    const cfdi::StampingSettings current = cfdi::LoadStampingSettings();
    const QString newService = service.trimmed().isEmpty() ? cfdi::kSandboxService : service.trimmed();
    const QString oldService = current.service.trimmed().isEmpty() ? cfdi::kSandboxService : current.service.trimmed();
    if (newService == oldService && user.trimmed() == current.user.trimmed())
        return true;
    QStringList waiting;
    for (const db::IssuedReceipt& r : db::ReceiptsInState(source, db::ReceiptState::Pending))
        if (r.service != newService || r.user != user.trimmed())
            waiting << QStringLiteral("%1%2 (servicio \"%3\", usuario \"%4\")")
                           .arg(r.serie.trimmed())
                           .arg(r.folio)
                           .arg(r.service, r.user);
    if (waiting.isEmpty())
        return true;
    return ui::MsgNoYes(QStringLiteral("Hay recibos pendientes de saber si quedaron timbrados: %1.\nSólo su servicio "
                                       "y cuenta pueden resolverlos; con otra cuenta quedarán pendientes hasta que "
                                       "vuelva a ella. Lo recomendable es timbrar de nuevo con la cuenta actual "
                                       "hasta resolverlos.\n\n¿Cambiar la cuenta de timbrado de todos modos?")
                            .arg(waiting.join(QStringLiteral(", "))));
}

void FrmDatosFiscales::choosePath(int which)
{
    ui::OpenFileRequest request;
    request.caption = which == 0 ? QStringLiteral("Selecciona Archivo .KEY") : QStringLiteral("Selecciona Archivo .CER");
    request.folder = QDir::currentPath();
    request.filter = QStringLiteral("Certificados de Timbrado|*.Key;*.Cer");
    const QString path = ui::GetOpenFileName(this, request);
    if (path.isEmpty())
        return;  // cancelled: the stored path stays
    QLabel* label = which == 0 ? oLblRutaKey : oLblRutaCer;
    label->setText(path);
    {
        db::DataSource source;
        if (!db::UpdateCompanyPath(source, which == 0 ? db::CompanyPath::Key : db::CompanyPath::Certificate, path))
            return;  // the data layer has said why
    }
    // A new file kept with the old password would otherwise go unnoticed until a stamp fails.
    QString verdict;
    if (checkKeyFiles(&verdict) == KeyCheck::Fails)
        ui::MsgAlert(QStringLiteral("El certificado (.CER), la llave privada (.KEY) y la contraseña no sirven juntos "
                                    "para timbrar:\n%1\n\nCorríjalo antes de timbrar: seleccione el archivo "
                                    "que corresponde o escriba la contraseña de esta llave y pulse \"Aceptar\".")
                         .arg(verdict),
                     QStringLiteral("Certificado y llave privada"));
}

void FrmDatosFiscales::BuscaKey() { choosePath(0); }
void FrmDatosFiscales::Busca_Cer() { choosePath(1); }

void FrmDatosFiscales::VAlida_key() { checkKeyFiles(nullptr); }

FrmDatosFiscales::KeyCheck FrmDatosFiscales::checkKeyFiles(QString* verdictOut)
{
    const QVariantList company = companyRow();
    QString password = oPassKey->text();
    QString verdict;
    KeyCheck check = KeyCheck::CannotTell;
    if (password.isEmpty()) {
        db::secret::Unprotected stored = db::secret::Unprotect(company.value(kClave).toString());
        if (stored.status == db::secret::Status::Unreadable)
            verdict = QStringLiteral("La contraseña guardada no se puede leer con este usuario (%1). Escríbala de "
                                     "nuevo y pulse \"Aceptar\".")
                          .arg(stored.reason);
        else if (stored.status == db::secret::Status::Empty)
            verdict = QStringLiteral("Escriba la contraseña de la llave privada.");
        password = stored.clear;
        wipe(stored.clear);
    }
    if (verdict.isEmpty()) {
        int result = 0;
        verdict = keyVerdict(company, password, &result);
        // With one file still to choose there is no pair to judge yet.
        check = result == 0 ? KeyCheck::Opens : result == kFileMissing ? KeyCheck::CannotTell : KeyCheck::Fails;
    }
    wipe(password);
    oLblValidaPass->setText(verdict);
    if (verdictOut)
        *verdictOut = verdict;
    return check;
}

void FrmDatosFiscales::Selec_logo()
{
    ui::OpenFileRequest request;
    request.caption = QStringLiteral("Seleccionar Logo");
    request.filter = QStringLiteral("Ficheros de imágenes|*.bmp|Todos los ficheros|*.*");
    const QString path = ui::GetOpenFileName(this, request);
    if (path.isEmpty())
        return;  // cancelled: the stored logo stays
    QString error;
    const QByteArray bmp = masterdata::PictureAsBmp(path, &error);
    if (bmp.isEmpty()) {
        // Storing the path of a file that is no picture would leave the receipt without a logo.
        ui::MsgStop(error);
        return;
    }
    {
        db::DataSource source;
        db::UpdateCompanyPath(source, db::CompanyPath::Logo, path);
    }
    if (!db::Paso::writeField(QDir::currentPath(), QString::fromLatin1(db::Paso::kLogoField), bmp, &error))
        ui::MsgStop(QStringLiteral("No se pudo guardar el logo para los recibos: %1").arg(error));
    Carga_datos();
}

void FrmDatosFiscales::Dele_Logo()
{
    {
        db::DataSource source;
        db::UpdateCompanyPath(source, db::CompanyPath::Logo, QStringLiteral(" "));
    }
    QString error;
    if (!db::Paso::writeField(QDir::currentPath(), QString::fromLatin1(db::Paso::kLogoField), " ", &error))
        ui::MsgStop(QStringLiteral("No se pudo quitar el logo de los recibos: %1").arg(error));
    Carga_datos();
}

void FrmDatosFiscales::Termina() { reject(); }

// ---------------------------------------------------------------------------------------------
void FrmDatosFiscales::saveIsrCell(int row, int column, double value)
{
    if (row < 0 || row >= oArrBrowIsr->rowCount())
        return;
    const int renglon = oArrBrowIsr->cell(row, 0).toInt();
    {
        db::DataSource source;
        db::UpdateIsrCell(source, static_cast<db::IsrColumn>(column - 1), shownIsrYear(), renglon,
                          masterdata::IsrCellText(value));
    }
    Carga_datos();
}

void FrmDatosFiscales::GrabaLimInfIsr(int row, double value) { saveIsrCell(row, 1, value); }
void FrmDatosFiscales::GrabaLimSup(int row, double value) { saveIsrCell(row, 2, value); }
void FrmDatosFiscales::GrabaCuotaFija(int row, double value) { saveIsrCell(row, 3, value); }
void FrmDatosFiscales::GrabaExcede(int row, double value) { saveIsrCell(row, 4, value); }
void FrmDatosFiscales::GrabaLiminfeSub(int row, double value) { saveIsrCell(row, 5, value); }
void FrmDatosFiscales::GrabaLimSupeSub(int row, double value) { saveIsrCell(row, 6, value); }
void FrmDatosFiscales::GrabaSubsidio(int row, double value) { saveIsrCell(row, 7, value); }

void FrmDatosFiscales::NuevoAnioIsr()
{
    db::DataSource source;
    const QList<int> years = db::TariffYears(source);
    if (years.isEmpty())
        return;
    const int next = years.last() + 1;
    if (!ui::MsgYesNo(QStringLiteral("¿Agregar la tarifa de ISR de %1 como copia de la de %2?\nDespués capture en "
                                     "la tabla las cifras que cambien.")
                          .arg(next)
                          .arg(years.last())))
        return;
    if (!db::StartTariffYear(source, next))
        return;  // the data layer has said why
    loadIsrGrid(next);
}

void FrmDatosFiscales::GrabaCifra(int row, int column, double value)
{
    if (row < 0 || row >= oArrBrowCifras->rowCount() || column < 1)
        return;
    db::DataSource source;
    db::UpdateFiguresCell(source, static_cast<db::FiguresColumn>(column - 1), oArrBrowCifras->cell(row, 0).toDate(),
                          value);
    loadFiguresGrid(source);
}

void FrmDatosFiscales::NuevaVigencia()
{
    const QDate from = oFchVigencia->value();
    if (!from.isValid()) {
        ui::MsgStop(QStringLiteral("Indique la fecha desde la que valen las nuevas cifras."));
        return;
    }
    db::DataSource source;
    if (!db::StartFiguresRow(source, from)) {
        ui::MsgStop(QStringLiteral("Ya hay cifras vigentes desde el %1: cámbielas en su renglón.")
                        .arg(oFchVigencia->dateText()));
        return;
    }
    loadFiguresGrid(source);
    for (int r = 0; r < oArrBrowCifras->rowCount(); ++r)
        if (oArrBrowCifras->cell(r, 0).toDate() == from)
            oArrBrowCifras->selectRow(r);
}

void FrmDatosFiscales::BorraVigencia()
{
    const int current = oArrBrowCifras->currentRow();
    if (current < 0)
        return;
    const QDate from = oArrBrowCifras->cell(current, 0).toDate();
    if (!ui::MsgNoYes(QStringLiteral("¿Eliminar las cifras vigentes desde el %1?").arg(oArrBrowCifras->cellText(current, 0))))
        return;
    db::DataSource source;
    db::DeleteFiguresRow(source, from);
    loadFiguresGrid(source);
}
