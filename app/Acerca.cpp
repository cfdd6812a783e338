#include "Acerca.h"

#include "ui/AppData.h"
#include "Resources.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>

FrmAcerca::FrmAcerca(QWidget* parent) : QDialog(parent)
{
    app::InitResources();
    setObjectName(QStringLiteral("FrmAcerca"));
    setWindowTitle(QStringLiteral("Acerca de Zelqor"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/Logo")).scaledToWidth(300, Qt::SmoothTransformation));
    grid->addWidget(logo, 0, 0, 1, 2, Qt::AlignCenter);

    auto* notice = new QLabel(QStringLiteral("Zelqor: nómina y recibos CFDI para el patrón mexicano.\n"
                                             "© Zelqor Sistemas de Nómina. Todos los derechos reservados."),
                              this);
    notice->setAlignment(Qt::AlignCenter);
    grid->addWidget(notice, 1, 0, 1, 2);

    // The boxes start empty; CargaDatos fills them when the form initialises.
    oVersion = new QLineEdit(this);
    oVersion->setObjectName(QStringLiteral("oVersion"));
    oVersion->setReadOnly(true);
    oAnio = new QLineEdit(this);
    oAnio->setObjectName(QStringLiteral("oAnio"));
    oAnio->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Versión:"), this), 2, 0);
    grid->addWidget(oVersion, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Año:"), this), 3, 0);
    grid->addWidget(oAnio, 3, 1);

    auto* hint = new QLabel(QStringLiteral("Haga clic en la ventana para cerrarla."), this);
    hint->setAlignment(Qt::AlignCenter);
    grid->addWidget(hint, 4, 0, 1, 2);

    CargaDatos();
}

void FrmAcerca::CargaDatos()
{
    oVersion->setText(AppData::instance().value(QStringLiteral("Version")).toString());
    oAnio->setText(AppData::instance().value(QStringLiteral("Anio")).toString());
}

void FrmAcerca::Termina() { accept(); }

void FrmAcerca::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Termina();
    QDialog::mousePressEvent(event);
}
