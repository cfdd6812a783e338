#pragma once
// The reprint form: lists the receipt PDFs already issued into the Recibos folder and hands the
// chosen one to the desktop's PDF viewer, from which the operator prints it.
#include <QDialog>

class QPushButton;

namespace ui {
class ArrayBrowse;
}  // namespace ui

class FrmReimpresionCfdi : public QDialog {
    Q_OBJECT
public:
    explicit FrmReimpresionCfdi(QWidget* parent = nullptr);

    void CargaPDf();
    void ReimprimeCFDI();

private:
    void buildControls();

    ui::ArrayBrowse* oArrayBrowse1 = nullptr;
    QPushButton* oBtnBmp1 = nullptr;
};
