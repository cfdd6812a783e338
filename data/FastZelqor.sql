-- Zelqor payroll database: tables and the rows delivered with the program.
-- Kept in UTF-8 here; the database builder converts the whole script to
-- Windows-1252 before running it, because every text is stored as cp1252 bytes.
-- Declared types matter: a column declared DATE is read back as a date, and
-- INTEGER/REAL affinity turns a numeric-looking text such as '007' into 7.

CREATE TABLE Empresa (
  Rfc           TEXT,
  Nombre        TEXT,
  TipoCfdi      INTEGER,
  RegPatron     TEXT,
  Calle         TEXT,
  NoExt         TEXT,
  NoInt         TEXT,
  Colonia       TEXT,
  cp            TEXT,
  ciudad        TEXT,
  Municipio     TEXT,
  Estado        TEXT,
  Pais          TEXT,
  RegimenId     INTEGER,
  Regimen       INTEGER,
  Regimentxt    TEXT,
  Telefono      TEXT,
  LugarExped    TEXT,
  Clave         TEXT,
  Tipocompro    TEXT,
  MetPago       INTEGER,
  MetPagoTxt    TEXT,
  cveprodNum    INTEGER,
  cveprodtxt    TEXT,
  cveunidad     TEXT,
  descrip       TEXT,
  tiponom       INTEGER,
  tiponomtxt    TEXT,
  riesgopatn    INTEGER,
  riesgopatx    TEXT,
  Serie         TEXT,
  Folioint      INTEGER,
  SalarioMinimo REAL,
  ValorUma      REAL,
  Ruta_cer      TEXT,
  Ruta_key      TEXT,
  Ruta_Logo     TEXT,
  version_cfdi  TEXT,
  inicio_semana INTEGER DEFAULT 1
);

-- zona_frontera: 1 when the employee works in the northern border zone, whose minimum wage
-- is then his.
CREATE TABLE Empleados (
  Codigo     INTEGER,
  Nombre     TEXT,
  rfc        TEXT,
  curp       TEXT,
  fch_alta   DATE,
  nss        TEXT,
  tipoemp    INTEGER,
  jornada    INTEGER,
  tipo_cont  INTEGER,
  depto      TEXT,
  puesto     TEXT,
  sbc        REAL,
  sdi        REAL,
  banco      INTEGER,
  bancotxt   TEXT,
  periodo    INTEGER,
  periodotxt TEXT,
  cta_bco    TEXT,
  regcontrat TEXT,
  regcontran INTEGER,
  Edosern    INTEGER,
  EdoserTxt  TEXT,
  PaisContra TEXT,
  zona_frontera INTEGER,
  cp_fiscal  TEXT,
  premio_puntualidad INTEGER DEFAULT 0,
  tasa_puntualidad   TEXT DEFAULT '10',
  premio_asistencia  INTEGER DEFAULT 0,
  tasa_asistencia    TEXT DEFAULT '10',
  vales              INTEGER DEFAULT 0,
  tasa_vales         TEXT DEFAULT '40'
);

-- subsidio_causado: on the ISR line, the employment subsidy caused in the period, which was
-- credited against the ISR and which the receipt reports.
CREATE TABLE Nom_proc (
  codigo        INTEGER,
  concepto      TEXT,
  desc_concepto TEXT,
  tipo_conc     TEXT,
  dias          INTEGER,
  impte_grab    REAL,
  impte_exe     REAL,
  importe       REAL,
  TotalPerce    TEXT,
  TotalDeduc    TEXT,
  NetoPago      REAL,
  subsidio_causado REAL,
  fch_pago      DATE,
  periodo       INTEGER
);
CREATE INDEX Nom_proc_codigo ON Nom_proc (codigo);

CREATE TABLE TiempoExtra (
  codigo   INTEGER,
  Concepto TEXT,
  dia1     TEXT,
  dia2     TEXT,
  dia3     TEXT,
  tipo1    TEXT,
  tipo2    TEXT,
  tipo3    TEXT,
  hora1    INTEGER,
  hora2    INTEGER,
  hora3    INTEGER,
  impte1   REAL,
  impte2   REAL,
  impte3   REAL
);

-- Monthly ISR tariff of each year (Anio). 2021's rows also hold that year's monthly
-- employment-subsidy table, side by side; the subsidy in force is in Cifras_anuales.
CREATE TABLE Isr (
  Renglon     INTEGER,
  Liminfe     REAL,
  limsupe     REAL,
  cuotaFija   REAL,
  Excedente   REAL,
  liminfe_sub REAL,
  limsupe_sub REAL,
  Subsidio    REAL,
  Vigente     TEXT,
  Anio        INTEGER
);

-- The figures the law sets, each row in force from its date (a day number) until the next
-- row's: daily UMA, daily minimum wages (general and northern border), and the employment
-- subsidy's monthly amount and the monthly income up to which it is caused (none when NULL).
CREATE TABLE Cifras_anuales (
  vigencia                DATE NOT NULL UNIQUE,
  uma                     REAL,
  salario_minimo          REAL,
  salario_minimo_frontera REAL,
  subsidio_mensual        REAL,
  tope_subsidio           REAL
);

CREATE TABLE Conc_per (
  Concepto  TEXT,
  desc_conc TEXT,
  grupo     TEXT,
  cvepropia TEXT,
  tipo_cap  TEXT,
  gravable  TEXT,
  formula   TEXT,
  formula1  TEXT,
  operador1 TEXT,
  valor1    TEXT
);

CREATE TABLE Conc_ded (
  Concepto  TEXT,
  desc_conc TEXT,
  grupo     TEXT,
  cvepropia TEXT,
  tipo_cap  TEXT,
  gravable  TEXT,
  formula   TEXT,
  formula1  TEXT,
  operador1 TEXT,
  valor1    TEXT
);

CREATE TABLE formulas (
  cve     TEXT,
  descrip TEXT,
  valor1  REAL,
  valor2  REAL,
  valor3  REAL,
  valor4  REAL,
  valor5  REAL
);

CREATE TABLE bancos (
  cvebanco   TEXT,
  descripcio TEXT
);

CREATE TABLE estados (
  cvestado TEXT,
  cvepais  TEXT,
  nombredo TEXT
);

-- Every receipt given a folio, whatever became of it, and each change of its
-- state with its time. Dates are day numbers as everywhere here; creado,
-- actualizado and momento are local ISO-8601 date-times. Kept the same as the
-- step that adds them to an older database (db/Migration.cpp).
CREATE TABLE Recibos_emitidos (
  id          INTEGER PRIMARY KEY,
  serie       TEXT NOT NULL,
  folio       INTEGER NOT NULL,
  codigo      INTEGER,
  fch_ini     DATE,
  fch_fin     DATE,
  fch_pago    DATE,
  version     TEXT,
  servicio    TEXT,
  usuario     TEXT,
  estado      TEXT NOT NULL,
  uuid        TEXT,
  motivo      TEXT,
  archivo_xml TEXT,
  archivo_pdf TEXT,
  creado      TEXT,
  actualizado TEXT,
  solicitud   TEXT,
  UNIQUE (serie, folio)
);
CREATE INDEX Recibos_emitidos_periodo ON Recibos_emitidos (codigo, fch_ini, fch_fin);

CREATE TABLE Recibos_cambios (
  recibo  INTEGER NOT NULL REFERENCES Recibos_emitidos (id),
  estado  TEXT NOT NULL,
  momento TEXT,
  motivo  TEXT
);
CREATE INDEX Recibos_cambios_recibo ON Recibos_cambios (recibo);

-- The pay periods of each year: per periodicity (the employee's list position; 11 for the
-- extraordinary payrolls, tipo 'E') and year, numbered from 1. Dates are day numbers. estado:
-- abierto, calculado, timbrado, cerrado; every change of it is kept in Periodos_cambios.
-- Kept the same as the step that adds them to an older database (db/Migration.cpp).
CREATE TABLE Periodos (
  id           INTEGER PRIMARY KEY,
  periodicidad INTEGER NOT NULL,
  anio         INTEGER NOT NULL,
  numero       INTEGER NOT NULL,
  tipo         TEXT NOT NULL DEFAULT 'O',
  fch_ini      DATE NOT NULL,
  fch_fin      DATE NOT NULL,
  fch_pago     DATE NOT NULL,
  estado       TEXT NOT NULL,
  descripcion  TEXT,
  UNIQUE (periodicidad, anio, tipo, numero)
);

CREATE TABLE Periodos_cambios (
  periodo INTEGER NOT NULL REFERENCES Periodos (id),
  estado  TEXT NOT NULL,
  momento TEXT,
  motivo  TEXT
);
CREATE INDEX Periodos_cambios_periodo ON Periodos_cambios (periodo);

-- Each calculated period's lines, per employee, kept after the period is paid: the columns of
-- Nom_proc, the period, and whether the line was added by hand (a_mano 1: it survives a
-- recalculation of the period). An employee's Nom_proc rows marked with a period are a copy of
-- his lines of that period, written together with them.
CREATE TABLE Nom_periodo (
  periodo       INTEGER NOT NULL REFERENCES Periodos (id),
  codigo        INTEGER NOT NULL,
  concepto      TEXT,
  desc_concepto TEXT,
  tipo_conc     TEXT,
  dias          INTEGER,
  impte_grab    REAL,
  impte_exe     REAL,
  importe       REAL,
  TotalPerce    TEXT,
  TotalDeduc    TEXT,
  NetoPago      REAL,
  subsidio_causado REAL,
  fch_pago      DATE,
  a_mano        INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX Nom_periodo_empleado ON Nom_periodo (periodo, codigo);

-- The employees a period does not pay (on leave, left before it), with the operator's reason:
-- a period closes when each of its employees is stamped or here.
CREATE TABLE Periodos_sin_pago (
  periodo INTEGER NOT NULL REFERENCES Periodos (id),
  codigo  INTEGER NOT NULL,
  motivo  TEXT NOT NULL,
  momento TEXT,
  PRIMARY KEY (periodo, codigo)
);

-- Demo company: SAT's public test taxpayer, so a test PAC accepts its receipts.
-- Positions and whole texts follow the company form's lists. Clave stays empty
-- here: the builder fills it from a bound parameter, never from this text.
INSERT INTO Empresa (Rfc, Nombre, TipoCfdi, RegPatron, Calle, NoExt, NoInt, Colonia, cp,
  ciudad, Municipio, Estado, Pais, RegimenId, Regimen, Regimentxt, Telefono, LugarExped,
  Clave, Tipocompro, MetPago, MetPagoTxt, cveprodNum, cveprodtxt, cveunidad, descrip,
  tiponom, tiponomtxt, riesgopatn, riesgopatx, Serie, Folioint, SalarioMinimo, ValorUma,
  Ruta_cer, Ruta_key, Ruta_Logo, version_cfdi)
VALUES ('EKU9003173C9', 'ESCUELA KEMPER URGATE', 2, 'B5510768108',
  'AV. INSURGENTES SUR', '1000', '', 'SAN ANGEL', '01000',
  'CIUDAD DE MEXICO', 'ALVARO OBREGON', 'CIUDAD DE MEXICO', 'MEXICO',
  1, 601, '601  -  General de Ley Personas Morales', '5555555555', '01000',
  '', 'N', 1, 'PUE - Pago en una sola exhibición',
  1, '84111505  Servicios de Contabilidad de sueldos y salarios', 'ACT', 'Pago de nómina',
  1, 'O - Nomina ordinaria', 2, '1 - Clase I ', 'A', 1, 141.70, 89.62,
  'csd/demo.cer', 'csd/demo.key', ' ', '4.0');

INSERT INTO Isr (Renglon, Liminfe, limsupe, cuotaFija, Excedente, liminfe_sub, limsupe_sub, Subsidio, Vigente, Anio) VALUES
  ( 1,      0.01,      644.58,      0.00,  1.92,    0.01,     1768.96, 407.02, 'S', 2021),
  ( 2,    644.59,     5470.92,     12.38,  6.40, 1768.97,     2653.38, 406.83, 'S', 2021),
  ( 3,   5470.93,     9614.66,    321.26, 10.88, 2653.39,     3472.84, 406.62, 'S', 2021),
  ( 4,   9614.67,    11176.62,    772.10, 16.00, 3472.85,     3537.87, 392.77, 'S', 2021),
  ( 5,  11176.63,    13381.47,   1022.01, 17.92, 3537.88,     4446.15, 382.46, 'S', 2021),
  ( 6,  13381.48,    26988.50,   1417.12, 21.36, 4446.16,     4717.18, 354.23, 'S', 2021),
  ( 7,  26988.51,    42537.58,   4323.58, 23.52, 4717.19,     5335.42, 324.87, 'S', 2021),
  ( 8,  42537.59,    81211.25,   7980.73, 30.00, 5335.43,     6224.67, 294.63, 'S', 2021),
  ( 9,  81211.26,   108281.67,  19582.83, 32.00, 6224.68,     7113.90, 253.54, 'S', 2021),
  (10, 108281.68,   324845.01,  28245.36, 34.00, 7113.91,     7382.33, 217.61, 'S', 2021),
  (11, 324845.02, 99999999.99, 101876.90, 35.00, 7382.34, 99999999.99,   0.00, 'S', 2021),
  ( 1,      0.01,      844.59,      0.00,  1.92,    NULL,        NULL,   NULL, 'S', 2026),
  ( 2,    844.60,     7168.51,     16.22,  6.40,    NULL,        NULL,   NULL, 'S', 2026),
  ( 3,   7168.52,    12598.02,    420.95, 10.88,    NULL,        NULL,   NULL, 'S', 2026),
  ( 4,  12598.03,    14644.64,   1011.68, 16.00,    NULL,        NULL,   NULL, 'S', 2026),
  ( 5,  14644.65,    17533.64,   1339.14, 17.92,    NULL,        NULL,   NULL, 'S', 2026),
  ( 6,  17533.65,    35362.83,   1856.84, 21.36,    NULL,        NULL,   NULL, 'S', 2026),
  ( 7,  35362.84,    55736.68,   5665.16, 23.52,    NULL,        NULL,   NULL, 'S', 2026),
  ( 8,  55736.69,   106410.50,  10457.09, 30.00,    NULL,        NULL,   NULL, 'S', 2026),
  ( 9, 106410.51,   141880.66,  25659.23, 32.00,    NULL,        NULL,   NULL, 'S', 2026),
  (10, 141880.67,   425641.99,  37009.69, 34.00,    NULL,        NULL,   NULL, 'S', 2026),
  (11, 425642.00, 99999999.99, 133488.54, 35.00,    NULL,        NULL,   NULL, 'S', 2026);

-- 2021 as the company row holds it, without subsidy; 2026: minimum wages from January 1, the
-- UMA from February 1 (January keeps the previous one), and the subsidy that follows it.
INSERT INTO Cifras_anuales (vigencia, uma, salario_minimo, salario_minimo_frontera, subsidio_mensual,
  tope_subsidio) VALUES
  (44197,  89.62, 141.70, 213.39,   NULL,     NULL),  -- 2021-01-01
  (46023, 113.14, 315.04, 440.87, 536.21, 11492.66),  -- 2026-01-01
  (46054, 117.31, 315.04, 440.87, 535.65, 11492.66);  -- 2026-02-01

-- SAT c_Estado, Mexican states only; country code first in the form's whole text.
INSERT INTO estados (cvestado, cvepais, nombredo) VALUES
  ('AGU', 'MEX', 'Aguascalientes'),
  ('BCN', 'MEX', 'Baja California'),
  ('BCS', 'MEX', 'Baja California Sur'),
  ('CAM', 'MEX', 'Campeche'),
  ('CHP', 'MEX', 'Chiapas'),
  ('CHH', 'MEX', 'Chihuahua'),
  ('CMX', 'MEX', 'Ciudad de México'),
  ('COA', 'MEX', 'Coahuila'),
  ('COL', 'MEX', 'Colima'),
  ('DUR', 'MEX', 'Durango'),
  ('GUA', 'MEX', 'Guanajuato'),
  ('GRO', 'MEX', 'Guerrero'),
  ('HID', 'MEX', 'Hidalgo'),
  ('JAL', 'MEX', 'Jalisco'),
  ('MEX', 'MEX', 'Estado de México'),
  ('MIC', 'MEX', 'Michoacán'),
  ('MOR', 'MEX', 'Morelos'),
  ('NAY', 'MEX', 'Nayarit'),
  ('NLE', 'MEX', 'Nuevo León'),
  ('OAX', 'MEX', 'Oaxaca'),
  ('PUE', 'MEX', 'Puebla'),
  ('QUE', 'MEX', 'Querétaro'),
  ('ROO', 'MEX', 'Quintana Roo'),
  ('SLP', 'MEX', 'San Luis Potosí'),
  ('SIN', 'MEX', 'Sinaloa'),
  ('SON', 'MEX', 'Sonora'),
  ('TAB', 'MEX', 'Tabasco'),
  ('TAM', 'MEX', 'Tamaulipas'),
  ('TLA', 'MEX', 'Tlaxcala'),
  ('VER', 'MEX', 'Veracruz'),
  ('YUC', 'MEX', 'Yucatán'),
  ('ZAC', 'MEX', 'Zacatecas');

-- Formula constants offered by the concepts catalogue; the values are not
-- interpreted by the program.
INSERT INTO formulas (cve, descrip, valor1, valor2, valor3, valor4, valor5) VALUES
  ('DPE', 'Días del periodo', 15, 0, 0, 0, 0),
  ('SBC', 'Salario base de cotización', 0, 0, 0, 0, 0),
  ('SDI', 'Salario diario', 0, 0, 0, 0, 0),
  ('SMG', 'Salario mínimo general', 141.70, 0, 0, 0, 0),
  ('UMA', 'Unidad de Medida y Actualización', 89.62, 0, 0, 0, 0);

-- SAT c_Banco. The form lists banks by code; 002 comes first.
INSERT INTO bancos (cvebanco, descripcio) VALUES
  ('002', 'BANAMEX'),
  ('006', 'BANCOMEXT'),
  ('009', 'BANOBRAS'),
  ('012', 'BBVA BANCOMER'),
  ('014', 'SANTANDER'),
  ('019', 'BANJERCITO'),
  ('021', 'HSBC'),
  ('030', 'BAJIO'),
  ('032', 'IXE'),
  ('036', 'INBURSA'),
  ('037', 'INTERACCIONES'),
  ('042', 'MIFEL'),
  ('044', 'SCOTIABANK'),
  ('058', 'BANREGIO'),
  ('059', 'INVEX'),
  ('060', 'BANSI'),
  ('062', 'AFIRME'),
  ('072', 'BANORTE'),
  ('102', 'THE ROYAL BANK'),
  ('103', 'AMERICAN EXPRESS'),
  ('106', 'BAMSA'),
  ('108', 'TOKYO'),
  ('110', 'JP MORGAN'),
  ('112', 'BMONEX'),
  ('113', 'VE POR MAS'),
  ('116', 'ING'),
  ('124', 'DEUTSCHE'),
  ('126', 'CREDIT SUISSE'),
  ('127', 'AZTECA'),
  ('128', 'AUTOFIN'),
  ('129', 'BARCLAYS'),
  ('130', 'COMPARTAMOS'),
  ('131', 'BANCO FAMSA'),
  ('132', 'BMULTIVA'),
  ('133', 'ACTINVER'),
  ('134', 'WAL-MART'),
  ('135', 'NAFIN'),
  ('136', 'INTERCAM BANCO'),
  ('137', 'BANCOPPEL'),
  ('138', 'ABC CAPITAL'),
  ('139', 'UBS BANK'),
  ('140', 'CONSUBANCO'),
  ('141', 'VOLKSWAGEN'),
  ('143', 'CIBANCO'),
  ('145', 'BBASE'),
  ('147', 'BANKAOOL'),
  ('148', 'PAGATODO'),
  ('149', 'FORJADORES'),
  ('150', 'INMOBILIARIO'),
  ('151', 'DONDE'),
  ('152', 'BANCREA'),
  ('153', 'PROGRESO'),
  ('154', 'BANCO FINTERRA'),
  ('155', 'ICBC'),
  ('156', 'SABADELL'),
  ('157', 'SHINHAN'),
  ('158', 'MIZUHO BANK'),
  ('159', 'BANK OF CHINA'),
  ('160', 'BANCO S3'),
  ('166', 'BANSEFI'),
  ('168', 'HIPOTECARIA FEDERAL'),
  ('600', 'MONEXCB'),
  ('601', 'GBM'),
  ('602', 'MASARI'),
  ('605', 'VALUE'),
  ('606', 'ESTRUCTURADORES'),
  ('607', 'TIBER'),
  ('608', 'VECTOR'),
  ('610', 'B&B'),
  ('614', 'ACCIVAL'),
  ('615', 'MERRILL LYNCH'),
  ('616', 'FINAMEX'),
  ('617', 'VALMEX'),
  ('618', 'UNICA'),
  ('619', 'MAPFRE'),
  ('620', 'PROFUTURO'),
  ('621', 'CB ACTINVER'),
  ('622', 'OACTIN'),
  ('623', 'SKANDIA'),
  ('626', 'CBDEUTSCHE'),
  ('627', 'ZURICH'),
  ('628', 'ZURICHVI'),
  ('629', 'SU CASITA'),
  ('630', 'CB INTERCAM'),
  ('631', 'CI BOLSA'),
  ('632', 'BULLTICK CB'),
  ('633', 'STERLING'),
  ('634', 'FINCOMUN'),
  ('636', 'HDI SEGUROS'),
  ('637', 'ORDER'),
  ('638', 'AKALA'),
  ('640', 'CB JPMORGAN'),
  ('642', 'REFORMA'),
  ('646', 'STP'),
  ('647', 'TELECOMM'),
  ('648', 'EVERCORE'),
  ('649', 'SKANDIA'),
  ('651', 'SEGMTY'),
  ('652', 'ASEA'),
  ('653', 'KUSPIT'),
  ('655', 'SOFIEXPRESS'),
  ('656', 'UNAGRA'),
  ('659', 'OPCIONES EMPRESARIALES DEL NOROESTE'),
  ('670', 'LIBERTAD'),
  ('901', 'CLS'),
  ('902', 'INDEVAL');

INSERT INTO Conc_per (Concepto, desc_conc, grupo, cvepropia, tipo_cap, gravable, formula, formula1, operador1, valor1) VALUES
  ('001', 'Sueldos, Salarios Rayas y Jornales', 'P', '', '', '', '', '', '', ''),
  ('002', 'Gratificación Anual (Aguinaldo)', 'P', '', '', '', '', '', '', ''),
  ('003', 'Participación de los Trabajadores en las Utilidades PTU', 'P', '', '', '', '', '', '', ''),
  ('004', 'Reembolso de Gastos Médicos Dentales y Hospitalarios', 'P', '', '', '', '', '', '', ''),
  ('005', 'Fondo de Ahorro', 'P', '', '', '', '', '', '', ''),
  ('006', 'Caja de ahorro', 'P', '', '', '', '', '', '', ''),
  ('009', 'Contribuciones a Cargo del Trabajador Pagadas por el Patrón', 'P', '', '', '', '', '', '', ''),
  ('010', 'Premios por Puntualidad', 'P', '', '', '', '', '', '', ''),
  ('011', 'Prima de Seguro de vida', 'P', '', '', '', '', '', '', ''),
  ('012', 'Seguro de Gastos Médicos Mayores', 'P', '', '', '', '', '', '', ''),
  ('013', 'Cuotas Sindicales Pagadas por el Patrón', 'P', '', '', '', '', '', '', ''),
  ('014', 'Subsidios por incapacidad', 'P', '', '', '', '', '', '', ''),
  ('015', 'Becas para trabajadores y/o hijos', 'P', '', '', '', '', '', '', ''),
  ('019', 'Horas extra', 'P', '', '', '', '', '', '', ''),
  ('020', 'Prima dominical', 'P', '', '', '', '', '', '', ''),
  ('021', 'Prima vacacional', 'P', '', '', '', '', '', '', ''),
  ('022', 'Prima por antigüedad', 'P', '', '', '', '', '', '', ''),
  ('023', 'Pagos por separación', 'P', '', '', '', '', '', '', ''),
  ('024', 'Seguro de retiro', 'P', '', '', '', '', '', '', ''),
  ('025', 'Indemnizaciones', 'P', '', '', '', '', '', '', ''),
  ('026', 'Reembolso por funeral', 'P', '', '', '', '', '', '', ''),
  ('027', 'Cuotas de seguridad social pagadas por el patrón', 'P', '', '', '', '', '', '', ''),
  ('028', 'Comisiones', 'P', '', '', '', '', '', '', ''),
  ('029', 'Vales de despensa', 'P', '', '', '', '', '', '', ''),
  ('030', 'Vales de restaurante', 'P', '', '', '', '', '', '', ''),
  ('031', 'Vales de gasolina', 'P', '', '', '', '', '', '', ''),
  ('032', 'Vales de ropa', 'P', '', '', '', '', '', '', ''),
  ('033', 'Ayuda para renta', 'P', '', '', '', '', '', '', ''),
  ('034', 'Ayuda para artículos escolares', 'P', '', '', '', '', '', '', ''),
  ('035', 'Ayuda para anteojos', 'P', '', '', '', '', '', '', ''),
  ('036', 'Ayuda para transporte', 'P', '', '', '', '', '', '', ''),
  ('037', 'Ayuda para gastos de funeral', 'P', '', '', '', '', '', '', ''),
  ('038', 'Otros ingresos por salarios', 'P', '', '', '', '', '', '', ''),
  ('039', 'Jubilaciones, pensiones o haberes de retiro', 'P', '', '', '', '', '', '', ''),
  ('044', 'Jubilaciones, pensiones o haberes de retiro en parcialidades', 'P', '', '', '', '', '', '', ''),
  ('045', 'Ingresos en acciones o títulos valor que representan bienes', 'P', '', '', '', '', '', '', ''),
  ('046', 'Ingresos asimilados a salarios', 'P', '', '', '', '', '', '', ''),
  ('047', 'Alimentación diferente a la establecida en el Art 94 último párrafo LISR', 'P', '', '', '', '', '', '', ''),
  ('048', 'Habitación', 'P', '', '', '', '', '', '', ''),
  ('049', 'Premios por asistencia', 'P', '', '', '', '', '', '', ''),
  ('050', 'Viáticos', 'P', '', '', '', '', '', '', ''),
  ('051', 'Pagos por gratificaciones, primas, compensaciones, recompensas u otros a extrabajadores derivados de jubilación en parcialidades', 'P', '', '', '', '', '', '', ''),
  ('052', 'Pagos a extrabajadores con jubilación en parcialidades derivados de resolución judicial o laudo', 'P', '', '', '', '', '', '', ''),
  ('053', 'Pagos a extrabajadores con jubilación en una sola exhibición derivados de resolución judicial o laudo', 'P', '', '', '', '', '', '', ''),
  ('054', 'Días de descanso laborados', 'P', '', '', '', '', '', '', ''),
  ('055', 'Días de descanso obligatorios laborados', 'P', '', '', '', '', '', '', ''),
  ('056', 'Previsión social, Art 93 fracciones VIII y IX LISR', 'P', '', '', '', '', '', '', '');

INSERT INTO Conc_ded (Concepto, desc_conc, grupo, cvepropia, tipo_cap, gravable, formula, formula1, operador1, valor1) VALUES
  ('001', 'Seguridad social', 'D', '', '', '', '', '', '', ''),
  ('002', 'ISR', 'D', '', '', '', '', '', '', ''),
  ('003', 'Aportaciones a retiro, cesantía en edad avanzada y vejez', 'D', '', '', '', '', '', '', ''),
  ('004', 'Otros', 'D', '', '', '', '', '', '', ''),
  ('005', 'Aportaciones a Fondo de vivienda', 'D', '', '', '', '', '', '', ''),
  ('006', 'Descuento por incapacidad', 'D', '', '', '', '', '', '', ''),
  ('007', 'Pensión alimenticia', 'D', '', '', '', '', '', '', ''),
  ('008', 'Renta', 'D', '', '', '', '', '', '', ''),
  ('009', 'Préstamos provenientes del Fondo Nacional de la Vivienda para los Trabajadores', 'D', '', '', '', '', '', '', ''),
  ('010', 'Pago por crédito de vivienda', 'D', '', '', '', '', '', '', ''),
  ('011', 'Pago de abonos INFONACOT', 'D', '', '', '', '', '', '', ''),
  ('012', 'Anticipo de salarios', 'D', '', '', '', '', '', '', ''),
  ('013', 'Pagos hechos con exceso al trabajador', 'D', '', '', '', '', '', '', ''),
  ('014', 'Errores', 'D', '', '', '', '', '', '', ''),
  ('015', 'Pérdidas', 'D', '', '', '', '', '', '', ''),
  ('016', 'Averías', 'D', '', '', '', '', '', '', ''),
  ('017', 'Adquisición de artículos producidos por la empresa o establecimiento', 'D', '', '', '', '', '', '', ''),
  ('018', 'Cuotas para la constitución y fomento de sociedades cooperativas y de cajas de ahorro', 'D', '', '', '', '', '', '', ''),
  ('019', 'Cuotas sindicales', 'D', '', '', '', '', '', '', ''),
  ('020', 'Ausencia (Ausentismo)', 'D', '', '', '', '', '', '', ''),
  ('021', 'Cuotas obrero patronales', 'D', '', '', '', '', '', '', ''),
  ('022', 'Impuestos Locales', 'D', '', '', '', '', '', '', ''),
  ('023', 'Aportaciones voluntarias', 'D', '', '', '', '', '', '', ''),
  ('024', 'Ajuste en Gratificación Anual (Aguinaldo) Exento', 'D', '', '', '', '', '', '', ''),
  ('025', 'Ajuste en Gratificación Anual (Aguinaldo) Gravado', 'D', '', '', '', '', '', '', ''),
  ('026', 'Ajuste en Participación de los Trabajadores en las Utilidades PTU Exento', 'D', '', '', '', '', '', '', ''),
  ('027', 'Ajuste en Participación de los Trabajadores en las Utilidades PTU Gravado', 'D', '', '', '', '', '', '', ''),
  ('028', 'Ajuste en Reembolso de Gastos Médicos Dentales y Hospitalarios Exento', 'D', '', '', '', '', '', '', ''),
  ('029', 'Ajuste en Fondo de ahorro Exento', 'D', '', '', '', '', '', '', ''),
  ('030', 'Ajuste en Caja de ahorro Exento', 'D', '', '', '', '', '', '', ''),
  ('031', 'Ajuste en Contribuciones a Cargo del Trabajador Pagadas por el Patrón Exento', 'D', '', '', '', '', '', '', ''),
  ('032', 'Ajuste en Premios por puntualidad Gravado', 'D', '', '', '', '', '', '', ''),
  ('033', 'Ajuste en Prima de Seguro de vida Exento', 'D', '', '', '', '', '', '', ''),
  ('034', 'Ajuste en Seguro de Gastos Médicos Mayores Exento', 'D', '', '', '', '', '', '', ''),
  ('035', 'Ajuste en Cuotas Sindicales Pagadas por el Patrón Exento', 'D', '', '', '', '', '', '', ''),
  ('036', 'Ajuste en Subsidios por incapacidad Exento', 'D', '', '', '', '', '', '', ''),
  ('037', 'Ajuste en Becas para trabajadores y/o hijos Exento', 'D', '', '', '', '', '', '', ''),
  ('038', 'Ajuste en Horas extra Exento', 'D', '', '', '', '', '', '', ''),
  ('039', 'Ajuste en Horas extra Gravado', 'D', '', '', '', '', '', '', ''),
  ('040', 'Ajuste en Prima dominical Exento', 'D', '', '', '', '', '', '', ''),
  ('041', 'Ajuste en Prima dominical Gravado', 'D', '', '', '', '', '', '', ''),
  ('042', 'Ajuste en Prima vacacional Exento', 'D', '', '', '', '', '', '', ''),
  ('043', 'Ajuste en Prima vacacional Gravado', 'D', '', '', '', '', '', '', ''),
  ('044', 'Ajuste en Prima por antigüedad Exento', 'D', '', '', '', '', '', '', ''),
  ('045', 'Ajuste en Prima por antigüedad Gravado', 'D', '', '', '', '', '', '', ''),
  ('046', 'Ajuste en Pagos por separación Exento', 'D', '', '', '', '', '', '', ''),
  ('047', 'Ajuste en Pagos por separación Gravado', 'D', '', '', '', '', '', '', ''),
  ('048', 'Ajuste en Seguro de retiro Exento', 'D', '', '', '', '', '', '', ''),
  ('049', 'Ajuste en Indemnizaciones Exento', 'D', '', '', '', '', '', '', ''),
  ('050', 'Ajuste en Indemnizaciones Gravado', 'D', '', '', '', '', '', '', ''),
  ('051', 'Ajuste en Reembolso por funeral Exento', 'D', '', '', '', '', '', '', ''),
  ('052', 'Ajuste en Cuotas de seguridad social pagadas por el patrón Exento', 'D', '', '', '', '', '', '', ''),
  ('053', 'Ajuste en Comisiones Gravado', 'D', '', '', '', '', '', '', ''),
  ('054', 'Ajuste en Vales de despensa Exento', 'D', '', '', '', '', '', '', ''),
  ('055', 'Ajuste en Vales de restaurante Exento', 'D', '', '', '', '', '', '', ''),
  ('056', 'Ajuste en Vales de gasolina Exento', 'D', '', '', '', '', '', '', ''),
  ('057', 'Ajuste en Vales de ropa Exento', 'D', '', '', '', '', '', '', ''),
  ('058', 'Ajuste en Ayuda para renta Exento', 'D', '', '', '', '', '', '', ''),
  ('059', 'Ajuste en Ayuda para artículos escolares Exento', 'D', '', '', '', '', '', '', ''),
  ('060', 'Ajuste en Ayuda para anteojos Exento', 'D', '', '', '', '', '', '', ''),
  ('061', 'Ajuste en Ayuda para transporte Exento', 'D', '', '', '', '', '', '', ''),
  ('062', 'Ajuste en Ayuda para gastos de funeral Exento', 'D', '', '', '', '', '', '', ''),
  ('063', 'Ajuste en Otros ingresos por salarios Exento', 'D', '', '', '', '', '', '', ''),
  ('064', 'Ajuste en Otros ingresos por salarios Gravado', 'D', '', '', '', '', '', '', ''),
  ('065', 'Ajuste en Jubilaciones, pensiones o haberes de retiro en una sola exhibición Exento', 'D', '', '', '', '', '', '', ''),
  ('066', 'Ajuste en Jubilaciones, pensiones o haberes de retiro en una sola exhibición Gravado', 'D', '', '', '', '', '', '', ''),
  ('067', 'Ajuste en Pagos por separación Acumulable', 'D', '', '', '', '', '', '', ''),
  ('068', 'Ajuste en Pagos por separación No acumulable', 'D', '', '', '', '', '', '', ''),
  ('069', 'Ajuste en Jubilaciones, pensiones o haberes de retiro en parcialidades Exento', 'D', '', '', '', '', '', '', ''),
  ('070', 'Ajuste en Jubilaciones, pensiones o haberes de retiro en parcialidades Gravado', 'D', '', '', '', '', '', '', ''),
  ('071', 'Ajuste en Subsidio para el empleo (efectivamente entregado al trabajador)', 'D', '', '', '', '', '', '', ''),
  ('072', 'Ajuste en Ingresos en acciones o títulos valor que representan bienes Exento', 'D', '', '', '', '', '', '', ''),
  ('073', 'Ajuste en Ingresos en acciones o títulos valor que representan bienes Gravado', 'D', '', '', '', '', '', '', ''),
  ('074', 'Ajuste en Alimentación Exento', 'D', '', '', '', '', '', '', ''),
  ('075', 'Ajuste en Alimentación Gravado', 'D', '', '', '', '', '', '', ''),
  ('076', 'Ajuste en Habitación Exento', 'D', '', '', '', '', '', '', ''),
  ('077', 'Ajuste en Habitación Gravado', 'D', '', '', '', '', '', '', ''),
  ('078', 'Ajuste en Premios por asistencia', 'D', '', '', '', '', '', '', ''),
  ('079', 'Ajuste en Pagos distintos a los listados que no deben considerarse ingreso por sueldos, salarios o ingresos asimilados', 'D', '', '', '', '', '', '', ''),
  ('080', 'Ajuste en Viáticos gravados', 'D', '', '', '', '', '', '', ''),
  ('081', 'Ajuste en Viáticos (entregados al trabajador)', 'D', '', '', '', '', '', '', ''),
  ('082', 'Ajuste en Fondo de ahorro Gravado', 'D', '', '', '', '', '', '', ''),
  ('083', 'Ajuste en Caja de ahorro Gravado', 'D', '', '', '', '', '', '', ''),
  ('084', 'Ajuste en Prima de Seguro de vida Gravado', 'D', '', '', '', '', '', '', ''),
  ('085', 'Ajuste en Seguro de Gastos Médicos Mayores Gravado', 'D', '', '', '', '', '', '', ''),
  ('086', 'Ajuste en Subsidios por incapacidad Gravado', 'D', '', '', '', '', '', '', ''),
  ('087', 'Ajuste en Becas para trabajadores y/o hijos Gravado', 'D', '', '', '', '', '', '', ''),
  ('088', 'Ajuste en Seguro de retiro Gravado', 'D', '', '', '', '', '', '', ''),
  ('089', 'Ajuste en Vales de despensa Gravado', 'D', '', '', '', '', '', '', ''),
  ('090', 'Ajuste en Vales de restaurante Gravado', 'D', '', '', '', '', '', '', ''),
  ('091', 'Ajuste en Vales de gasolina Gravado', 'D', '', '', '', '', '', '', ''),
  ('092', 'Ajuste en Vales de ropa Gravado', 'D', '', '', '', '', '', '', ''),
  ('093', 'Ajuste en Ayuda para renta Gravado', 'D', '', '', '', '', '', '', ''),
  ('094', 'Ajuste en Ayuda para artículos escolares Gravado', 'D', '', '', '', '', '', '', ''),
  ('095', 'Ajuste en Ayuda para anteojos Gravado', 'D', '', '', '', '', '', '', ''),
  ('096', 'Ajuste en Ayuda para transporte Gravado', 'D', '', '', '', '', '', '', ''),
  ('097', 'Ajuste en Ayuda para gastos de funeral Gravado', 'D', '', '', '', '', '', '', ''),
  ('098', 'Ajuste a ingresos asimilados a salarios gravados', 'D', '', '', '', '', '', '', ''),
  ('099', 'Ajuste a ingresos por sueldos y salarios gravados', 'D', '', '', '', '', '', '', ''),
  ('100', 'Ajuste en Viáticos exentos', 'D', '', '', '', '', '', '', ''),
  ('101', 'ISR Retenido de ejercicio anterior', 'D', '', '', '', '', '', '', ''),
  ('102', 'Ajuste a pagos por gratificaciones, primas, compensaciones, recompensas u otros a extrabajadores derivados de jubilación en parcialidades, gravados', 'D', '', '', '', '', '', '', ''),
  ('103', 'Ajuste a pagos a extrabajadores con jubilación en parcialidades derivados de resolución judicial o laudo, gravados', 'D', '', '', '', '', '', '', ''),
  ('104', 'Ajuste a pagos a extrabajadores con jubilación en parcialidades derivados de resolución judicial o laudo, exentos', 'D', '', '', '', '', '', '', ''),
  ('105', 'Ajuste a pagos a extrabajadores con jubilación en una sola exhibición derivados de resolución judicial o laudo, gravados', 'D', '', '', '', '', '', '', ''),
  ('106', 'Ajuste a pagos a extrabajadores con jubilación en una sola exhibición derivados de resolución judicial o laudo, exentos', 'D', '', '', '', '', '', '', ''),
  ('107', 'Ajuste al Subsidio Causado', 'D', '', '', '', '', '', '', ''),
  ('108', 'Ajuste a días de descanso laborados gravados', 'D', '', '', '', '', '', '', ''),
  ('109', 'Ajuste a días de descanso laborados exentos', 'D', '', '', '', '', '', '', ''),
  ('110', 'Ajuste a días de descanso obligatorios laborados gravados', 'D', '', '', '', '', '', '', ''),
  ('111', 'Ajuste a días de descanso obligatorios laborados exentos', 'D', '', '', '', '', '', '', ''),
  ('112', 'Ajuste previsión social Art 93 fracciones VIII y IX LISR gravados', 'D', '', '', '', '', '', '', ''),
  ('113', 'Ajuste previsión social Art 93 fracciones VIII y IX LISR exentos', 'D', '', '', '', '', '', '', '');

-- Demo employees: fortnightly, weekly and monthly. Positions follow the
-- employee form's lists (banks and states ordered by code).
INSERT INTO Empleados (Codigo, Nombre, rfc, curp, fch_alta, nss, tipoemp, jornada, tipo_cont,
  depto, puesto, sbc, sdi, banco, bancotxt, periodo, periodotxt, cta_bco, regcontrat,
  regcontran, Edosern, EdoserTxt, PaisContra, cp_fiscal) VALUES
  (1, 'JUAN PEREZ LOPEZ', 'PELJ850315AB1', 'PELJ850315HJCRPN09', 43525, '04018512345',
   1, 2, 1, 'ADMINISTRACION', 'CONTADOR', 320.00, 300.00,
   4, '012-BBVA BANCOMER', 4, '04  -  Quincenal', '0123456789', '02 - Sueldos',
   1, 14, 'MEX - JAL - Jalisco', 'MEX - JAL - Jalisco', '44100'),
  (2, 'MARIA GONZALEZ RAMIREZ', 'GORM900722QW3', 'GORM900722MDFNMR05', 43997, '12119012345',
   2, 2, 1, 'PRODUCCION', 'OPERADORA', 188.50, 180.00,
   1, '002-BANAMEX', 2, '02  -  Semanal', '', '02 - Sueldos',
   1, 7, 'MEX - CMX - Ciudad de México', 'MEX - CMX - Ciudad de México', '06700'),
  (3, 'JOSE LUIS MUÑOZ DIAZ', 'MUDL781130K27', 'MUDL781130HNLXZS02', 42310, '43977812345',
   1, 2, 1, 'VENTAS', 'GERENTE DE VENTAS', 690.00, 650.00,
   18, '072-BANORTE', 5, '05  -  Mensual', '0987654321', '02 - Sueldos',
   1, 19, 'MEX - NLE - Nuevo León', 'MEX - NLE - Nuevo León', '64000');

-- The schema's version (db/Migration.h): this script builds the newest one.
PRAGMA user_version = 5;
