#pragma once

// The fixed queries that take no values from the operator, used as they
// stand. Statements that carry values bind them as parameters ('?') and
// live with the code that runs them.
namespace db::queries {

// Employee catalog, calculation, ISR step and overtime.
inline constexpr char kEmployees[] =
    "Select Codigo,Nombre,rfc,curp,fch_alta,nss,tipoemp,jornada,tipo_cont,depto,puesto,"
    "sbc,sdi,banco,periodo,cta_bco,RegContran,Edosern,zona_frontera,cp_fiscal from Empleados order by codigo";

// Calculation form's employee grid (salaries in the other order).
inline constexpr char kEmployeesForCalculation[] =
    "Select Codigo,Nombre,rfc,curp,fch_alta,nss,depto,puesto,sdi,sbc,jornada,tipoemp,"
    "tipo_cont,banco,periodo,cta_bco,RegContran,Edosern from Empleados order by codigo";

// Receipt form: the whole texts from which the SAT codes are taken.
inline constexpr char kEmployeesForReceipt[] =
    "Select Codigo,Nombre,depto,puesto,rfc,curp,nss,fch_alta,tipo_cont,jornada,RegContrat,"
    "periodotxt,bancotxt,cta_bco,sbc,sdi,edosertxt,cp_fiscal from Empleados order by codigo";

// Company form and calculation: list positions.
inline constexpr char kCompany[] =
    "Select Rfc,Nombre,tipocfdi,regpatron,calle,noext,noint,colonia,cp,ciudad,municipio,"
    "estado,pais,regimenid,telefono,lugarexped,clave,ruta_cer,ruta_key,ruta_logo,tipocompro,"
    "metpago,cveprodnum,cveunidad,descrip,tiponom,riesgopatn,Serie,Folioint,salariominimo,"
    "valoruma,version_cfdi from Empresa order by Rfc";

// Stamping and payroll printing: SAT codes instead of positions.
inline constexpr char kCompanyForStamping[] =
    "Select Rfc,Nombre,tipocfdi,regpatron,calle,noext,noint,colonia,cp,ciudad,municipio,"
    "estado,pais,regimen,telefono,lugarexped,clave,ruta_cer,ruta_key,ruta_logo,tipocompro,"
    "metpago,cveprodtxt,cveunidad,descrip,tiponom,riesgopatn,Serie,Folioint,salariominimo,"
    "valoruma,version_cfdi from Empresa order by Rfc";

// Stamping: the whole texts of the company's lists.
inline constexpr char kCompanyTexts[] =
    "Select Rfc,Nombre,regimentxt,regpatron,TipoCompro,Descrip,Tiponomtxt,ruta_logo "
    "from Empresa order by Rfc";

inline constexpr char kBanks[] = "Select cvebanco,descripcio from bancos order by cvebanco";

inline constexpr char kStates[] = "Select cvestado,cvepais,nombredo from estados order by cvestado";

// Concepts catalog and calculation.
inline constexpr char kPerceptions[] =
    "Select Concepto,desc_conc,grupo,cvepropia,tipo_cap,gravable,formula,formula1,valor1 "
    "from Conc_per order by concepto";
inline constexpr char kDeductions[] =
    "Select Concepto,desc_conc,grupo,cvepropia,tipo_cap,formula,valor1 "
    "from Conc_ded order by concepto";

// Receipt form.
inline constexpr char kPerceptionsForReceipt[] =
    "Select Concepto,desc_conc,grupo,cvepropia from Conc_per order by concepto";
inline constexpr char kDeductionsForReceipt[] =
    "Select Concepto,desc_conc from Conc_ded order by concepto";

inline constexpr char kFormulas[] =
    "Select cve,descrip,valor1,valor2,valor3,valor4,valor5 from formulas order by cve";

// ISR withholding: the tariffs of every year, each in its row order.
inline constexpr char kIsrTable[] =
    "Select Renglon,Liminfe,LimSupe,Cuotafija,Excedente,LimInfe_sub,LimSupe_sub,Subsidio,"
    "Vigente,Anio From ISR order by Anio,Renglon";

// The years of the ISR tariff, in order.
inline constexpr char kIsrYears[] = "Select distinct Anio from Isr order by Anio";

// The yearly figures, in the order of their dates.
inline constexpr char kYearlyFigures[] =
    "Select vigencia,uma,salario_minimo,salario_minimo_frontera,subsidio_mensual,tope_subsidio "
    "from Cifras_anuales order by vigencia";

// Payroll lines of every employee (calculation, payroll printing); kept
// verbatim, trailing blank included.
inline constexpr char kPayrollLines[] =
    "Select codigo,concepto,desc_concepto,importe,tipo_conc,impte_grab,impte_exe "
    "from Nom_proc order by codigo ";

} // namespace db::queries
