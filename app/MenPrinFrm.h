#pragma once
// The main window: every function of the program is opened from its explorer bar or menu.
#include <QMainWindow>

class ClickableImage;
class ExplorerBar;
class OptionList;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Handlers, named as the operator's manual refers to them.
    void Carga_db();
    void alta_emp();
    void Periodos();
    void Agrega_Conc();
    void ProcesaNom();
    void DatFiscales();
    void configura();
    // The fiscal data of a company laid out just now, opened on its first page.
    void DatosEmpresaNueva();
    void Cap_Conceptos();
    void ImprimeNomina();
    void Reimprime();
    void Acercade();
    void AyudaMen();
    void Ayuda();
    void SalirSistema();
    // The company folder (CompanyFolder.h): chosen in a folder dialog, the demo company's, or
    // `folder`; the window's caption then names it. A folder that cannot be used leaves the
    // program in the company it was.
    void AbrirEmpresa();
    void NuevaEmpresaDemo();
    void AbrirEmpresaEn(const QString& folder);

    static QString statusText();

private:
    void buildMenu();
    void buildExplorerBar();
    void openForm(const QString& name);
    void listRecent(QMenu* menu);

    QMenuBar* oMenu1 = nullptr;
    ExplorerBar* oExplorerBar1 = nullptr;
    OptionList* oOptionList1 = nullptr;
    OptionList* oOptionList2 = nullptr;
    OptionList* oOptionList3 = nullptr;
    QPushButton* oBtnBmp1 = nullptr;
    ClickableImage* oImage1 = nullptr;
    ClickableImage* oImage2 = nullptr;
    QStatusBar* oStatusBar1 = nullptr;
};
