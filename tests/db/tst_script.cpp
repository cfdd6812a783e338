#include "Fixture.h"
#include "db/Queries.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

const QStringList kPeriodicities = {
    "01  -  Diario", "02  -  Semanal", "03  -  Catorcenal", "04  -  Quincenal",
    "05  -  Mensual", "06  -  Bimestral", "07  -  Unidad obra", "08  -  Comision",
    "09  -  Precio alzado", "10  -  Decenal", "99  -  Otra Periodicidad"};
const QStringList kRegimes = {"02 - Sueldos", "03 - Jubilados", "04 - Pensionados",
                              "09 - Asimilados Honorarios"};
const QStringList kRiskClasses = {"  <Ninguno>", "1 - Clase I ", "2 - Clase II",
                                  "3 - Clase III", "4 - Clase IV", "5 - Clase V",
                                  "99 - No Aplica"};

QStringList column(const db::Rows& rows, int index)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.value(index).toString();
    return out;
}

// Codes of one simple type in one of SAT's catalogue schemas.
QStringList satCodes(const QString& schema, const QString& type)
{
    QFile file(QStringLiteral(ZELQOR_SHARED_DIR "/sat/www.sat.gob.mx/sitio_internet/cfd/catalogos/")
               + schema);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("<xs:simpleType name=\"%1\">").arg(type));
    const qsizetype end = text.indexOf(QStringLiteral("</xs:simpleType>"), start);
    if (start < 0 || end < 0)
        return {};
    static const QRegularExpression value(QStringLiteral("<xs:enumeration value=\"([^\"]*)\""));
    QStringList codes;
    auto it = value.globalMatch(QStringView(text).mid(start, end - start));
    while (it.hasNext())
        codes << it.next().captured(1);
    return codes;
}

} // namespace

class ScriptTest : public QObject {
    Q_OBJECT
private slots:
    void everyTableExists_data();
    void everyTableExists();
    void isrTable();
    void states();
    void banksOrderedByCode();
    void catalogsMatchSat_data();
    void catalogsMatchSat();
    void companyRow();
    void employeesAreConsistentWithTheLists();
    void scriptIsUtf8AndStoredAsCp1252();
};

void ScriptTest::everyTableExists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("Empresa") << "Empresa" << QStringList{
        "Rfc", "Nombre", "TipoCfdi", "RegPatron", "Calle", "NoExt", "NoInt", "Colonia", "cp",
        "ciudad", "Municipio", "Estado", "Pais", "RegimenId", "Regimen", "Regimentxt", "Telefono",
        "LugarExped", "Clave", "Tipocompro", "MetPago", "MetPagoTxt", "cveprodNum", "cveprodtxt",
        "cveunidad", "descrip", "tiponom", "tiponomtxt", "riesgopatn", "riesgopatx", "Serie",
        "Folioint", "SalarioMinimo", "ValorUma", "Ruta_cer", "Ruta_key", "Ruta_Logo", "version_cfdi",
        "inicio_semana"};
    QTest::newRow("Empleados") << "Empleados" << QStringList{
        "Codigo", "Nombre", "rfc", "curp", "fch_alta", "nss", "tipoemp", "jornada", "tipo_cont",
        "depto", "puesto", "sbc", "sdi", "banco", "bancotxt", "periodo", "periodotxt", "cta_bco",
        "regcontrat", "regcontran", "Edosern", "EdoserTxt", "PaisContra", "zona_frontera", "cp_fiscal",
        "premio_puntualidad", "tasa_puntualidad", "premio_asistencia", "tasa_asistencia", "vales", "tasa_vales"};
    QTest::newRow("Nom_proc") << "Nom_proc" << QStringList{
        "codigo", "concepto", "desc_concepto", "tipo_conc", "dias", "impte_grab", "impte_exe",
        "importe", "TotalPerce", "TotalDeduc", "NetoPago", "subsidio_causado", "fch_pago", "periodo"};
    QTest::newRow("Nom_periodo") << "Nom_periodo" << QStringList{
        "periodo", "codigo", "concepto", "desc_concepto", "tipo_conc", "dias", "impte_grab", "impte_exe",
        "importe", "TotalPerce", "TotalDeduc", "NetoPago", "subsidio_causado", "fch_pago", "a_mano"};
    QTest::newRow("TiempoExtra") << "TiempoExtra" << QStringList{
        "codigo", "Concepto", "dia1", "dia2", "dia3", "tipo1", "tipo2", "tipo3", "hora1",
        "hora2", "hora3", "impte1", "impte2", "impte3"};
    QTest::newRow("Isr") << "Isr" << QStringList{
        "Renglon", "Liminfe", "limsupe", "cuotaFija", "Excedente", "liminfe_sub", "limsupe_sub",
        "Subsidio", "Vigente", "Anio"};
    QTest::newRow("Cifras_anuales") << "Cifras_anuales" << QStringList{
        "vigencia", "uma", "salario_minimo", "salario_minimo_frontera", "subsidio_mensual", "tope_subsidio"};
    const QStringList conceptColumns{"Concepto", "desc_conc", "grupo", "cvepropia", "tipo_cap",
                              "gravable", "formula", "formula1", "operador1", "valor1"};
    QTest::newRow("Conc_per") << "Conc_per" << conceptColumns;
    QTest::newRow("Conc_ded") << "Conc_ded" << conceptColumns;
    QTest::newRow("formulas") << "formulas" << QStringList{
        "cve", "descrip", "valor1", "valor2", "valor3", "valor4", "valor5"};
    QTest::newRow("bancos") << "bancos" << QStringList{"cvebanco", "descripcio"};
    QTest::newRow("estados") << "estados" << QStringList{"cvestado", "cvepais", "nombredo"};
    QTest::newRow("Periodos") << "Periodos" << QStringList{
        "id", "periodicidad", "anio", "numero", "tipo", "fch_ini", "fch_fin", "fch_pago", "estado", "descripcion"};
    QTest::newRow("Periodos_cambios") << "Periodos_cambios" << QStringList{"periodo", "estado", "momento", "motivo"};
    QTest::newRow("Periodos_sin_pago") << "Periodos_sin_pago" << QStringList{"periodo", "codigo", "motivo", "momento"};
}

void ScriptTest::everyTableExists()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    DbFixture f;
    db::DataSource ds(f.path);
    const auto info = ds.QueryArray(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QCOMPARE(column(info, 0), columns);
}

void ScriptTest::isrTable()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const auto all = ds.QueryArray(QString::fromLatin1(db::queries::kIsrTable));
    QCOMPARE(all.size(), 22);
    // 2021's tariff and subsidy table first, then 2026's tariff.
    const auto rows = all.mid(0, 11);
    const auto rows2026 = all.mid(11);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(rows[i][9], QVariant(2021));
        QCOMPARE(rows2026[i][9], QVariant(2026));
        QCOMPARE(rows2026[i][0], QVariant(i + 1));
        QVERIFY(rows2026[i][7].isNull());
        if (i > 0)
            QCOMPARE(qRound64(rows2026[i][1].toDouble() * 100), qRound64(rows2026[i - 1][2].toDouble() * 100) + 1);
    }
    const double top2026[3] = {425642.00, 133488.54, 35.00};
    QCOMPARE(rows2026[10][1].toDouble(), top2026[0]);
    QCOMPARE(rows2026[10][3].toDouble(), top2026[1]);
    QCOMPARE(rows2026[10][4].toDouble(), top2026[2]);
    QCOMPARE(rows2026[1][3].toDouble(), 16.22);
    // The brackets the withholding example is worked with.
    const double firstFour[4][3] = {
        {0.01, 0.00, 1.92}, {644.59, 12.38, 6.40}, {5470.93, 321.26, 10.88}, {9614.67, 772.10, 16.00}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(rows[i][0], QVariant(i + 1));
        QCOMPARE(rows[i][1].toDouble(), firstFour[i][0]);
        QCOMPARE(rows[i][3].toDouble(), firstFour[i][1]);
        QCOMPARE(rows[i][4].toDouble(), firstFour[i][2]);
    }
    QCOMPARE(rows[10][3].toDouble(), 101876.90);
    QCOMPARE(rows[10][4].toDouble(), 35.00);
    QCOMPARE(rows[0][7].toDouble(), 407.02);
    QCOMPARE(rows[10][7].toDouble(), 0.0);
    for (int i = 1; i < rows.size(); ++i) {
        // Each bracket starts a cent above the previous one's end, in both tables.
        QCOMPARE(qRound64(rows[i][1].toDouble() * 100), qRound64(rows[i - 1][2].toDouble() * 100) + 1);
        QCOMPARE(qRound64(rows[i][5].toDouble() * 100), qRound64(rows[i - 1][6].toDouble() * 100) + 1);
        QVERIFY(rows[i][3].toDouble() > rows[i - 1][3].toDouble());
        QVERIFY(rows[i][7].toDouble() <= rows[i - 1][7].toDouble());
        QVERIFY(rows[i][8].isValid());
    }
}

void ScriptTest::states()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const auto rows = ds.QueryArray(QString::fromLatin1(db::queries::kStates));
    QCOMPARE(rows.size(), 32);
    const QStringList codes = column(rows, 0);
    QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 32);
    QVERIFY(codes.contains(QStringLiteral("CMX")));
    QVERIFY(!codes.contains(QStringLiteral("DIF")));
    // A new employee starts on the 15th state of the list.
    QCOMPARE(codes[14], QStringLiteral("MEX"));
    for (const auto& row : rows) {
        QCOMPARE(row[0].toString().size(), 3);
        QCOMPARE(row[1].toString(), QStringLiteral("MEX"));
    }
    QCOMPARE(rows[codes.indexOf(QStringLiteral("NLE"))][2].toString(), QStringLiteral("Nuevo León"));
    const auto hex = ds.QueryArray(
        QStringLiteral("SELECT hex(nombredo) FROM estados WHERE cvestado = 'YUC'"));
    QCOMPARE(hex[0][0].toString(), QStringLiteral("59756361 74E16E").remove(u' '));
}

void ScriptTest::banksOrderedByCode()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const auto rows = ds.QueryArray(QString::fromLatin1(db::queries::kBanks));
    QVERIFY(rows.size() > 100);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("002"));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("BANAMEX"));
    static const QRegularExpression threeDigits(QStringLiteral("^\\d{3}$"));
    for (const auto& row : rows)
        QVERIFY2(threeDigits.match(row[0].toString()).hasMatch(), qPrintable(row[0].toString()));
    const QStringList codes = column(rows, 0);
    QStringList sorted = codes;
    sorted.sort();
    QCOMPARE(codes, sorted);
    QCOMPARE(rows[codes.indexOf(QStringLiteral("646"))][1].toString(), QStringLiteral("STP"));
}

void ScriptTest::catalogsMatchSat_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("satType");
    QTest::newRow("banks") << QString::fromLatin1(db::queries::kBanks) << "c_Banco";
    QTest::newRow("perceptions") << QString::fromLatin1(db::queries::kPerceptions)
                                 << "c_TipoPercepcion";
    QTest::newRow("deductions") << QString::fromLatin1(db::queries::kDeductions)
                                << "c_TipoDeduccion";
}

void ScriptTest::catalogsMatchSat()
{
    QFETCH(QString, query);
    QFETCH(QString, satType);
    const QStringList sat = satCodes(QStringLiteral("Nomina/catNomina.xsd"), satType);
    if (sat.isEmpty())
        QSKIP("SAT catalogue schemas not found beside the project (ZELQOR_SHARED_DIR)");
    DbFixture f;
    db::DataSource ds(f.path);
    const auto rows = ds.QueryArray(query);
    QCOMPARE(column(rows, 0), sat);
    for (const auto& row : rows)
        QVERIFY(!row[1].toString().trimmed().isEmpty());
}

void ScriptTest::companyRow()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const auto rows = ds.QueryArray(QStringLiteral(
        "SELECT Rfc, Nombre, RegimenId, Regimen, Regimentxt, Tipocompro, cveprodNum, cveprodtxt, "
        "cveunidad, descrip, riesgopatn, riesgopatx, Serie, Folioint, SalarioMinimo, ValorUma, "
        "Ruta_cer, Ruta_key, Clave, LugarExped, hex(descrip), TipoCfdi, MetPago, MetPagoTxt, "
        "tiponom, tiponomtxt FROM Empresa"));
    QCOMPARE(rows.size(), 1);
    const auto& r = rows[0];
    QCOMPARE(r[0].toString(), QStringLiteral("EKU9003173C9"));
    // As SAT registers it, without the company's regime: CFDI 4.0 compares the name.
    QCOMPARE(r[1].toString(), QStringLiteral("ESCUELA KEMPER URGATE"));
    QCOMPARE(r[2], QVariant(1));
    QCOMPARE(r[3], QVariant(601));
    QCOMPARE(r[4].toString().left(3).toInt(), r[3].toInt());
    QCOMPARE(r[4].toString(), QStringLiteral("601  -  General de Ley Personas Morales"));
    QCOMPARE(r[5].toString(), QStringLiteral("N"));
    QCOMPARE(r[6], QVariant(1));
    QCOMPARE(r[7].toString().left(8), QStringLiteral("84111505"));
    QCOMPARE(r[8].toString(), QStringLiteral("ACT"));
    QCOMPARE(r[9].toString(), QStringLiteral("Pago de nómina"));
    QCOMPARE(r[10], QVariant(2));
    QCOMPARE(r[11].toString(), kRiskClasses[r[10].toInt() - 1]);
    QCOMPARE(r[12].toString(), QStringLiteral("A"));
    QCOMPARE(r[13], QVariant(1));
    QCOMPARE(r[14].toDouble(), 141.70);
    QCOMPARE(r[15].toDouble(), 89.62);
    QCOMPARE(r[16].toString(), QStringLiteral("csd/demo.cer"));
    QCOMPARE(r[17].toString(), QStringLiteral("csd/demo.key"));
    QCOMPARE(r[18].toString(), QString()); // no password unless the builder is given one
    const QStringList postalCodes = satCodes(QStringLiteral("catCFDI.xsd"), QStringLiteral("c_CodigoPostal"));
    if (!postalCodes.isEmpty())
        QVERIFY2(postalCodes.contains(r[19].toString()), qPrintable(r[19].toString()));
    QCOMPARE(r[20].toString(), QStringLiteral("5061676F206465206EF36D696E61"));
    QCOMPARE(r[21], QVariant(2));
    QCOMPARE(r[22], QVariant(1));
    QCOMPARE(r[23].toString().left(3), QStringLiteral("PUE"));
    QCOMPARE(r[24], QVariant(1));
    QCOMPARE(r[25].toString().left(1), QStringLiteral("O"));
}

void ScriptTest::employeesAreConsistentWithTheLists()
{
    DbFixture f;
    db::DataSource ds(f.path);
    const auto banks = ds.QueryArray(QString::fromLatin1(db::queries::kBanks));
    const auto states = ds.QueryArray(QString::fromLatin1(db::queries::kStates));
    const auto rows = ds.QueryArray(QStringLiteral(
        "SELECT Codigo, rfc, curp, nss, banco, bancotxt, periodo, periodotxt, regcontran, "
        "regcontrat, Edosern, EdoserTxt, PaisContra, fch_alta, sbc, sdi FROM Empleados "
        "ORDER BY Codigo"));
    QVERIFY(rows.size() >= 3);

    static const QRegularExpression rfc(QStringLiteral("^[A-ZÑ&]{4}[0-9]{6}[A-Z0-9]{3}$"));
    static const QRegularExpression curp(QStringLiteral(
        "^[A-Z][AEIOUX][A-Z]{2}[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])[MH]"
        "(AS|BC|BS|CC|CS|CH|CL|CM|DF|DG|GT|GR|HG|JC|MC|MN|MS|NT|NL|OC|PL|QT|QR|SP|SL|SR|TC|TS|"
        "TL|VZ|YN|ZS|NE)[B-DF-HJ-NP-TV-Z]{3}[0-9A-Z][0-9]$"));
    static const QRegularExpression nss(QStringLiteral("^[0-9]{11}$"));
    QSet<int> periodicities;
    for (const auto& r : rows) {
        const QString who = r[0].toString();
        QVERIFY2(rfc.match(r[1].toString()).hasMatch(), qPrintable(who));
        QVERIFY2(curp.match(r[2].toString()).hasMatch(), qPrintable(who));
        QVERIFY2(nss.match(r[3].toString()).hasMatch(), qPrintable(who));
        const auto& bank = banks.at(r[4].toInt() - 1);
        QCOMPARE(r[5].toString(), bank[0].toString() + QLatin1Char('-') + bank[1].toString());
        QCOMPARE(r[7].toString(), kPeriodicities.at(r[6].toInt() - 1));
        QCOMPARE(r[9].toString(), kRegimes.at(r[8].toInt() - 1));
        const auto& state = states.at(r[10].toInt() - 1);
        const QString stateText = state[1].toString() + QStringLiteral(" - ") + state[0].toString()
            + QStringLiteral(" - ") + state[2].toString();
        QCOMPARE(r[11].toString(), stateText);
        QCOMPARE(r[11].toString().mid(6, 3), state[0].toString());
        QCOMPARE(r[12].toString(), stateText);
        QCOMPARE(r[13].typeId(), QMetaType::QDate);
        QVERIFY(r[13].toDate().isValid());
        QVERIFY(r[14].toDouble() >= r[15].toDouble());
        periodicities.insert(r[6].toInt());
    }
    QVERIFY(periodicities.size() >= 3);
}

void ScriptTest::scriptIsUtf8AndStoredAsCp1252()
{
    const QByteArray script = db::deliveredScript();
    QVERIFY(script.contains("CREATE TABLE Empresa"));
    QVERIFY(script.contains("Pago de n\xC3\xB3mina"));
    QVERIFY(!script.contains("Pago de n\xF3mina"));
    // The script does not carry a key password.
    QVERIFY(!script.contains("12345678a"));
}

QTEST_GUILESS_MAIN(ScriptTest)
#include "tst_script.moc"
