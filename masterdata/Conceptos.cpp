#include "masterdata/Conceptos.h"

#include "masterdata/Fields.h"
#include "masterdata/Resources.h"

#include "db/DataSource.h"
#include "db/MasterData.h"
#include "db/Queries.h"
#include "ui/ArrayBrowse.h"
#include "ui/ComboBox.h"
#include "ui/Controls.h"
#include "ui/Format.h"
#include "ui/MaskEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Columns shared by both concept queries.
enum { kConcepto = 0, kDesc = 1, kCvePropia = 3, kTipoCap = 4 };
// Perception query: ... gravable, formula, formula1, valor1.
enum { kPerGravable = 5, kPerFormula = 6, kPerValor1 = 8 };
// Deduction query: ... formula, valor1.
enum { kDedFormula = 5, kDedValor1 = 6 };

const QString kPerception = QStringLiteral("P");
const QString kDeduction = QStringLiteral("D");

// The concept query's row for `code`; empty when the concept is no longer there.
QVariantList findConcept(const char* query, const QString& code)
{
    db::DataSource source;
    for (const QVariantList& row : source.QueryArray(QString::fromLatin1(query)))
        if (row.value(kConcepto).toString() == code)
            return row;
    return {};
}

double numberIn(const QVariant& value)
{
    bool ok = false;
    const double n = ui::ParsePicture(value.toString(), &ok);
    return ok ? n : 0;
}
}  // namespace

FrmConceptos::FrmConceptos(QWidget* parent) : QDialog(parent)
{
    masterdata::InitResources();
    setObjectName(QStringLiteral("FrmConceptos"));
    setWindowTitle(QStringLiteral("Registro de Conceptos Nominales"));
    buildControls();
    Carga_Datos();
}

void FrmConceptos::buildControls()
{
    auto grid = [this](const char* name, const QStringList& headers) {
        auto* g = new ui::ArrayBrowse(this);
        g->setObjectName(QLatin1String(name));
        g->setRecordSelector(true);
        QList<ui::BrowseColumn> columns;
        for (const QString& h : headers) {
            ui::BrowseColumn c;
            c.header = h;
            // SAT's descriptions run to a hundred characters; the other columns must stay in view.
            if (columns.size() == 1)
                c.width = 300;
            columns.append(c);
        }
        g->setColumns(columns);
        return g;
    };
    oArrBrowPerce = grid("oArrBrowPerce", {QStringLiteral("Concepto"), QStringLiteral("Descripción"),
                                           QStringLiteral("Grupo"), QStringLiteral("Cve Propia"),
                                           QStringLiteral("Tipo Captura"), QStringLiteral("Gravable"),
                                           QStringLiteral("Formula"), QStringLiteral("Formula 1"),
                                           QStringLiteral("Valor1")});
    oArrBrowDeduc = grid("oArrBrowDeduc", {QStringLiteral("Concepto"), QStringLiteral("Descripción"),
                                           QStringLiteral("Grupo"), QStringLiteral("Cve Propia"),
                                           QStringLiteral("Tipo_Captura"), QStringLiteral("Formula"),
                                           QStringLiteral("Valor 1")});
    connect(oArrBrowPerce, &ui::ArrayBrowse::doubleClicked, this, &FrmConceptos::ArrBrowPerceDblClick);
    connect(oArrBrowDeduc, &ui::ArrayBrowse::doubleClicked, this, &FrmConceptos::ChangeBrwDeduc);

    oCveConcepto = ui::NewTextEdit(this, "oCveConcepto", false);
    oCveConcepto->setEnabled(false);
    oDescConcepto = ui::NewTextEdit(this, "oDescConcepto", false);
    oDescConcepto->setEnabled(false);
    oCvePropia = ui::NewTextEdit(this, "oCvePropia", false);
    oTipoCaptura = ui::NewTextEdit(this, "oTipoCaptura", true);
    oVal1Formula = ui::NewMaskEdit(this, "oVal1Formula", QStringLiteral("999999.99"), 9);
    oVal1Formula->setAlignment(Qt::AlignLeft);
    oGrava = ui::NewTextEdit(this, "oGrava", true);
    oFormula = ui::NewTextEdit(this, "oFormula", true);
    oTipoConcepto = ui::NewTextEdit(this, "oTipoConcepto", false);
    oTipoConcepto->hide();
    oCmbboxFormula1 = ui::NewComboBox(this, "oCmbboxFormula1");
    oCmbboxOperador1 = ui::NewComboBox(this, "oCmbboxOperador1");
    oCmbboxOperador1->setItems(masterdata::FormulaOperators());
    oCmbboxOperador1->setPosition(1);
    oCmbboxFormula2 = ui::NewComboBox(this, "oCmbboxFormula2");
    // The second operand may be a number typed in, not only a key of the list.
    oCmbboxFormula2->setFreeText(true);
    oResul = ui::NewTextEdit(this, "oResul", false);

    const QIcon accept(QStringLiteral(":/masterdata/Aceptar"));
    oBtnAplicaFormula = ui::NewButton(this, "oBtnAplicaFormula", QStringLiteral("Aplica Formula"), accept);
    oBtnAplicaFormula->setFlat(true);
    oBtnBmp2 = ui::NewButton(this, "oBtnBmp2", QStringLiteral("Terminar"), accept);
    connect(oBtnAplicaFormula, &QPushButton::clicked, this, &FrmConceptos::GrabaFormulanew);
    connect(oBtnBmp2, &QPushButton::clicked, this, &FrmConceptos::TerminaConceptos);

    auto framed = [this](const QString& caption, QWidget* inner) {
        auto* box = new QGroupBox(caption, this);
        auto* l = new QVBoxLayout(box);
        l->addWidget(inner);
        return box;
    };
    auto* grids = new QHBoxLayout;
    grids->addWidget(framed(QStringLiteral("Percepciones"), oArrBrowPerce), 1);
    grids->addWidget(framed(QStringLiteral("Deducciones"), oArrBrowDeduc), 1);

    auto* fields = new QGridLayout;
    auto add = [&](int row, int column, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(control);
        fields->addWidget(label, row, column * 2);
        fields->addWidget(control, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("Clave Concepto:"), oCveConcepto);
    add(0, 1, QStringLiteral("Descripción Concepto"), oDescConcepto);
    add(1, 0, QStringLiteral("Clave Propia:"), oCvePropia);
    add(1, 1, QStringLiteral("Tipo de Captura:"), oTipoCaptura);
    add(2, 0, QStringLiteral("Valor"), oVal1Formula);
    add(2, 1, QStringLiteral("Gravable:"), oGrava);
    add(3, 0, QStringLiteral("Formula"), oFormula);
    fields->addWidget(oTipoConcepto, 3, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);

    auto* parameters = new QGroupBox(QStringLiteral("Parametros de Calculo:"), this);
    auto* p = new QGridLayout(parameters);
    auto addParam = [&](int column, const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption, parameters);
        label->setBuddy(control);
        p->addWidget(label, 0, column);
        p->addWidget(control, 1, column);
    };
    addParam(0, QStringLiteral("Formula 1"), oCmbboxFormula1);
    addParam(1, QStringLiteral("Operador 1"), oCmbboxOperador1);
    addParam(2, QStringLiteral("Formula 2 o Valor"), oCmbboxFormula2);
    addParam(3, QStringLiteral("Resultado:"), oResul);
    p->setColumnStretch(0, 2);
    p->setColumnStretch(2, 2);
    p->setColumnStretch(3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(oBtnAplicaFormula);
    buttons->addStretch(1);
    buttons->addWidget(oBtnBmp2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(fields);
    layout->addWidget(parameters);
    layout->addLayout(buttons);
    resize(1200, 700);
}

void FrmConceptos::Carga_Datos()
{
    db::Rows perceptions;
    db::Rows deductions;
    db::Rows formulas;
    {
        db::DataSource source;
        perceptions = source.QueryArray(QString::fromLatin1(db::queries::kPerceptions));
    }
    {
        db::DataSource source;
        deductions = source.QueryArray(QString::fromLatin1(db::queries::kDeductions));
    }
    {
        db::DataSource source;
        formulas = source.QueryArray(QString::fromLatin1(db::queries::kFormulas));
    }
    QStringList items;
    for (const QVariantList& f : formulas)
        items << masterdata::FormulaItem(f.value(0).toString(), f.value(1).toString());
    oCmbboxFormula1->setItems(items);
    oCmbboxFormula2->setItems(items);
    oArrBrowPerce->setArray(perceptions);
    oArrBrowDeduc->setArray(deductions);
}

void FrmConceptos::ArrBrowPerceDblClick()
{
    loadConcept(oArrBrowPerce, db::queries::kPerceptions, kPerception, kPerFormula, kPerValor1, kPerGravable);
}

void FrmConceptos::ChangeBrwDeduc()
{
    // Deductions have no taxable mark in their grid: "Gravable:" keeps what it shows.
    loadConcept(oArrBrowDeduc, db::queries::kDeductions, kDeduction, kDedFormula, kDedValor1, -1);
}

void FrmConceptos::loadConcept(ui::ArrayBrowse* grid, const char* query, const QString& type,
                               int formulaColumn, int valueColumn, int taxableColumn)
{
    const int current = grid->currentRow();
    if (current < 0)
        return;
    const QVariantList row = grid->record(current);
    if (findConcept(query, row.value(kConcepto).toString()).isEmpty())
        return;
    oCveConcepto->setText(row.value(kConcepto).toString());
    oDescConcepto->setText(row.value(kDesc).toString());
    oCvePropia->setText(row.value(kCvePropia).toString());
    oTipoCaptura->setText(row.value(kTipoCap).toString());
    oFormula->setText(row.value(formulaColumn).toString());
    oVal1Formula->setValue(numberIn(row.value(valueColumn)));
    if (taxableColumn >= 0)
        oGrava->setText(row.value(taxableColumn).toString());
    oTipoConcepto->setText(type);
}

void FrmConceptos::GrabaFormulanew()
{
    const QString formula = masterdata::ComposeFormula(oCmbboxFormula1->text(), oCmbboxOperador1->text(),
                                                       oCmbboxFormula2->text());
    oResul->setText(formula);
    const QString code = oCveConcepto->text();
    if (code.isEmpty())
        return;  // no concept loaded yet: there is no row to update

    db::ConceptSettings settings;
    settings.cvepropia = oCvePropia->text();
    settings.tipoCap = oTipoCaptura->text();
    settings.gravable = oGrava->text();
    settings.formula = formula;
    settings.formula1 = oCmbboxFormula1->text().left(3);
    settings.operador1 = oCmbboxOperador1->text().left(1);
    settings.valor1 = oCmbboxFormula2->text();
    db::DataSource source;
    db::UpdateConcept(source, oTipoConcepto->text() == kPerception, code, settings);
}

void FrmConceptos::TerminaConceptos() { accept(); }
