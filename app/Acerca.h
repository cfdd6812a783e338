#pragma once
#include <QDialog>

class QLineEdit;

// About box; a click anywhere on its surface closes it.
class FrmAcerca : public QDialog {
    Q_OBJECT
public:
    explicit FrmAcerca(QWidget* parent = nullptr);

    void CargaDatos();
    void Termina();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLineEdit* oVersion = nullptr;
    QLineEdit* oAnio = nullptr;
};
