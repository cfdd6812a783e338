#include "MenPrinFrm.h"

#include "Acerca.h"
#include "CompanyFolder.h"
#include "ui/AppData.h"
#include "ClickableImage.h"
#include "ExplorerBar.h"
#include "FormRegistry.h"
#include "Resources.h"
#include "ui/FileDialog.h"
#include "ui/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QFont sansSerif(int points)
{
    QFont font(QStringLiteral("MS Sans Serif"), points, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    app::InitResources();
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(app::CompanyCaption(QDir::currentPath()));
    resize(1547, 830);

    buildMenu();

    auto* client = new QWidget(this);
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    buildExplorerBar();
    row->addWidget(oExplorerBar1);

    auto* right = new QWidget(client);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);

    auto* surface = new QWidget(right);
    auto* grid = new QGridLayout(surface);

    oImage2 = new ClickableImage(surface);
    oImage2->setObjectName(QStringLiteral("oImage2"));
    oImage2->setPixmap(QPixmap(QStringLiteral(":/images/Ayuda")).scaled(90, 90, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
    oImage2->setFixedSize(90, 90);
    oImage2->setCursor(Qt::PointingHandCursor);
    oImage2->setToolTip(QStringLiteral("<b>Manual de Ayuda</b><br>Ayuda en la operación del sistema"));
    connect(oImage2, &ClickableImage::clicked, this, &TForm1::AyudaMen);

    oImage1 = new ClickableImage(surface);
    oImage1->setObjectName(QStringLiteral("oImage1"));
    oImage1->setPixmap(QPixmap(QStringLiteral(":/images/Logo")));
    oImage1->setCursor(Qt::PointingHandCursor);
    oImage1->setToolTip(QStringLiteral("<img src=':/images/Info'>&nbsp;Acerca de...."));
    connect(oImage1, &ClickableImage::clicked, this, &TForm1::Acercade);

    grid->addWidget(oImage2, 0, 1, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(oImage1, 1, 0, 1, 2, Qt::AlignCenter);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    column->addWidget(surface, 1);

    oStatusBar1 = new QStatusBar(right);
    oStatusBar1->setObjectName(QStringLiteral("oStatusBar1"));
    oStatusBar1->setSizeGripEnabled(false);
    column->addWidget(oStatusBar1);

    row->addWidget(right, 1);
    setCentralWidget(client);

    Carga_db();
}

void TForm1::buildMenu()
{
    oMenu1 = new QMenuBar(this);
    oMenu1->setObjectName(QStringLiteral("oMenu1"));
    QMenu* archivo = oMenu1->addMenu(QStringLiteral("Archivo"));
    archivo->setObjectName(QStringLiteral("oMenuArchivo"));
    QAction* configuracion = archivo->addAction(QStringLiteral("Configuracion"));
    configuracion->setObjectName(QStringLiteral("oMenuConfiguracion"));
    connect(configuracion, &QAction::triggered, this, &TForm1::configura);
    archivo->addSeparator();
    QAction* abrir = archivo->addAction(QStringLiteral("Abrir empresa…"));
    abrir->setObjectName(QStringLiteral("oMenuAbrirEmpresa"));
    connect(abrir, &QAction::triggered, this, &TForm1::AbrirEmpresa);
    QAction* demo = archivo->addAction(QStringLiteral("Nueva empresa de demostración"));
    demo->setObjectName(QStringLiteral("oMenuEmpresaDemo"));
    connect(demo, &QAction::triggered, this, &TForm1::NuevaEmpresaDemo);
    // Listed afresh each time it opens: another window may have opened a company meanwhile.
    QMenu* recientes = archivo->addMenu(QStringLiteral("Empresas recientes"));
    recientes->setObjectName(QStringLiteral("oMenuRecientes"));
    connect(recientes, &QMenu::aboutToShow, this, [this, recientes] { listRecent(recientes); });
    // "Ayuda" is a top-level item with no drop-down.
    QAction* ayuda = oMenu1->addAction(QStringLiteral("Ayuda"));
    ayuda->setObjectName(QStringLiteral("oMenuAyuda"));
    connect(ayuda, &QAction::triggered, this, &TForm1::Ayuda);
    setMenuBar(oMenu1);
}

void TForm1::buildExplorerBar()
{
    oExplorerBar1 = new ExplorerBar(this);
    oExplorerBar1->setObjectName(QStringLiteral("oExplorerBar1"));
    oExplorerBar1->setFixedWidth(198);

    oOptionList1 = new OptionList({QStringLiteral("Empleados"), QStringLiteral("Periodos de Pago"),
                                   QStringLiteral("Conceptos Automaticos"), QStringLiteral("Timbrar Recibo")});
    oOptionList1->setObjectName(QStringLiteral("oOptionList1"));
    oOptionList1->setFont(sansSerif(10));
    connect(oOptionList1, &OptionList::optionChosen, this, [this](int index) {
        switch (index) {
        case 0: alta_emp(); break;
        case 1: Periodos(); break;
        case 2: Agrega_Conc(); break;
        case 3: ProcesaNom(); break;
        }
    });

    oOptionList2 = new OptionList({QStringLiteral("Datos Fiscales"), QStringLiteral("Conceptos Nominales")});
    oOptionList2->setObjectName(QStringLiteral("oOptionList2"));
    oOptionList2->setFont(sansSerif(8));
    connect(oOptionList2, &OptionList::optionChosen, this, [this](int index) {
        if (index == 0)
            DatFiscales();
        else
            Cap_Conceptos();
    });

    oOptionList3 = new OptionList({QStringLiteral("Impresion de Nomina"), QStringLiteral("ReImpresion de CFDI")});
    oOptionList3->setObjectName(QStringLiteral("oOptionList3"));
    oOptionList3->setFont(sansSerif(8));
    connect(oOptionList3, &OptionList::optionChosen, this, [this](int index) {
        if (index == 0)
            ImprimeNomina();
        else
            Reimprime();
    });

    oBtnBmp1 = new QPushButton(QIcon(QStringLiteral(":/images/Elimina2")), QStringLiteral("Salir de Sistema"));
    oBtnBmp1->setObjectName(QStringLiteral("oBtnBmp1"));
    oBtnBmp1->setFont(sansSerif(10));
    oBtnBmp1->setIconSize(QSize(24, 24));
    oBtnBmp1->setAutoDefault(false);
    connect(oBtnBmp1, &QPushButton::clicked, this, &TForm1::SalirSistema);

    oExplorerBar1->addGroup(QStringLiteral("Personal"), oOptionList1);
    oExplorerBar1->addGroup(QStringLiteral("Configuracion"), oOptionList2);
    oExplorerBar1->addGroup(QStringLiteral("Impresion"), oOptionList3);
    oExplorerBar1->addGroup(QStringLiteral("Terminar"), oBtnBmp1);
}

QString TForm1::statusText()
{
    return QStringLiteral("© 2021 Zelqor Sistemas de Nómina. Todos los derechos reservados.    Version: ")
           + AppData::instance().value(QStringLiteral("Version")).toString();
}

void TForm1::Carga_db() { oStatusBar1->showMessage(statusText()); }

void TForm1::openForm(const QString& name)
{
    app::OpenModalForm(name, this);
    // The company's name may have changed in it.
    setWindowTitle(app::CompanyCaption(QDir::currentPath()));
}

void TForm1::alta_emp() { openForm(QStringLiteral("FrmEmp")); }
void TForm1::Periodos() { openForm(QStringLiteral("FrmPeriodos")); }
void TForm1::Agrega_Conc() { openForm(QStringLiteral("FrmCalculo")); }
void TForm1::ProcesaNom() { openForm(QStringLiteral("FrmNomina")); }
void TForm1::DatFiscales() { openForm(QStringLiteral("FrmDatosFiscales")); }
void TForm1::configura() { openForm(QStringLiteral("FrmDatosFiscales")); }

void TForm1::DatosEmpresaNueva()
{
    // A new company has everything to fill: its fiscal data's own page first, at the RFC.
    app::OpenModalForm(QStringLiteral("FrmDatosFiscales"), this, [](QDialog* form) {
        if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("oFolder")))
            pages->setCurrentIndex(0);
        if (auto* rfc = form->findChild<QWidget*>(QStringLiteral("oRfc")))
            rfc->setFocus(Qt::OtherFocusReason);
    });
    setWindowTitle(app::CompanyCaption(QDir::currentPath()));
}
void TForm1::Cap_Conceptos() { openForm(QStringLiteral("FrmConceptos")); }
void TForm1::ImprimeNomina() { openForm(QStringLiteral("FrmFchImpresion")); }
void TForm1::Reimprime() { openForm(QStringLiteral("FrmReimpresionCfdi")); }

void TForm1::Acercade()
{
    FrmAcerca about(this);
    about.exec();
}

void TForm1::AyudaMen() { ui::ShellOpen(app::ManualPath(QDir::currentPath(), app::DeliveredFolder())); }
void TForm1::Ayuda() { AyudaMen(); }
void TForm1::SalirSistema() { close(); }

void TForm1::listRecent(QMenu* menu)
{
    menu->clear();
    const QString current = QDir::cleanPath(QDir::currentPath());
    for (const QString& folder : app::RecentCompanies()) {
        QAction* entry = menu->addAction(QDir::toNativeSeparators(folder));
        entry->setEnabled(folder != current);
        connect(entry, &QAction::triggered, this, [this, folder] { AbrirEmpresaEn(folder); });
    }
    if (menu->isEmpty())
        menu->addAction(QStringLiteral("(ninguna)"))->setEnabled(false);
}

void TForm1::AbrirEmpresa()
{
    const QString folder = ui::GetFolderName(this, QStringLiteral("Abrir empresa: elija su carpeta (o cree una nueva)"),
                                             app::CompaniesRoot());
    if (!folder.isEmpty())
        AbrirEmpresaEn(folder);
}

void TForm1::NuevaEmpresaDemo()
{
    // Always the same folder: a second time opens the demo company made the first.
    const QString folder = QDir(app::CompaniesRoot()).filePath(QStringLiteral("Demostración"));
    if (app::OpenCompany(folder, app::CompanyKind::Demo))
        setWindowTitle(app::CompanyCaption(QDir::currentPath()));
}

void TForm1::AbrirEmpresaEn(const QString& folder)
{
    bool laidOut = false;
    if (!app::OpenCompany(folder, app::CompanyKind::Own, true, &laidOut))
        return;
    setWindowTitle(app::CompanyCaption(QDir::currentPath()));
    // A new company has nothing yet: its fiscal data comes first.
    if (laidOut)
        DatosEmpresaNueva();
}
