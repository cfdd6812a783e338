#pragma once

// A database as the first delivered script made it (schema version 0; that
// script is kept unchanged beside this header), with the operator's rows in
// every table: what an older installation brings to a newer program.

#include "db/Cp1252.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace olddb {

inline QString scriptPath()
{
    return QStringLiteral(ZELQOR_TESTS_SOURCE_DIR "/db/FastZelqor-v0.sql");
}

// Rows the operator adds over time: payroll lines, overtime, a second employee
// with accents, the company's own serie and folio.
inline const char* const kOperatorRows = R"(
UPDATE Empresa SET Serie = 'NÓM', Folioint = 41, Nombre = 'ACME Niño & Cía';
INSERT INTO Empleados (Codigo, Nombre, rfc, curp, fch_alta, nss, sbc, sdi, depto, puesto)
  VALUES (7, 'Peña Ibáñez José', 'PEIJ800101AB1', 'PEIJ800101HJCXXX01', 44211, '12345678901',
          412.5, 400.25, 'PRODUCCIÓN', 'AYUDANTE');
INSERT INTO Nom_proc (codigo, concepto, desc_concepto, tipo_conc, dias, impte_grab, impte_exe,
  importe, TotalPerce, TotalDeduc, NetoPago) VALUES
  (7, '001', 'Sueldos, Salarios Rayas y Jornales', 'Percepción', 15, 6000.0, 0.0, 6000.0,
   '6,187.50', '412.34', 5775.16),
  (7, '002', 'ISR', 'Deducción', 15, 0, 0, 412.34, '6,187.50', '412.34', 5775.16);
INSERT INTO TiempoExtra (codigo, Concepto, dia1, dia2, dia3, tipo1, tipo2, tipo3, hora1, hora2,
  hora3, impte1, impte2, impte3) VALUES
  (7, '019', '2021-01-04', '2021-01-05', '', 'Dobles', 'Triples', '', 3, 2, 0, 150.5, 300.75, 0);
INSERT INTO formulas (cve, descrip, valor1) VALUES ('PRU', 'Fórmula de prueba', 1.5);
)";

// Builds it at `path`; false with SQLite's words in `error` when it cannot.
inline bool build(const QString& path, QString* error = nullptr)
{
    QFile file(scriptPath());
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(scriptPath());
        return false;
    }
    const QByteArray all = "BEGIN;\n" + db::toCp1252(QString::fromUtf8(file.readAll()))
                           + db::toCp1252(QString::fromUtf8(kOperatorRows)) + "\nCOMMIT;";
    sqlite3* handle = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    char* message = nullptr;
    ok = ok && sqlite3_exec(handle, all.constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(handle));
    sqlite3_free(message);
    sqlite3_close(handle);
    return ok;
}

} // namespace olddb
