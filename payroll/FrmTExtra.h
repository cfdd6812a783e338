#pragma once
// Overtime of one employee for the period: three blocks of hours (double, triple, simple),
// priced from his daily salary; the total goes back to the calculation form through AppData.
#include <QDialog>

class QPushButton;

namespace ui {
class MaskEdit;
class TextEdit;
}  // namespace ui

class FrmTExtra : public QDialog {
    Q_OBJECT
public:
    // `periodDays`: the days of the employee's pay period, the most a block's "Dias" can say.
    explicit FrmTExtra(QWidget* parent = nullptr, int periodDays = 31);

    void calcTXT();
    void grabaTXT();
    void Salir();

private:
    void buildControls();
    // Why the typed days cannot be stored, in Spanish; empty when they can.
    QString daysProblem() const;

    int periodDays_ = 31;

    ui::TextEdit* oDia1 = nullptr;
    ui::TextEdit* odia2 = nullptr;
    ui::TextEdit* odia3 = nullptr;
    ui::TextEdit* otipo1 = nullptr;
    ui::TextEdit* otipo2 = nullptr;
    ui::TextEdit* otipo3 = nullptr;
    ui::MaskEdit* ohora1 = nullptr;
    ui::MaskEdit* ohora2 = nullptr;
    ui::MaskEdit* ohora3 = nullptr;
    ui::MaskEdit* oimpte1 = nullptr;
    ui::MaskEdit* oimpte2 = nullptr;
    ui::MaskEdit* oimpte3 = nullptr;
    ui::MaskEdit* oTotHoras = nullptr;
    ui::MaskEdit* oTotImpteTXT = nullptr;
    QPushButton* oButton1 = nullptr;
    QPushButton* oButton2 = nullptr;
};
