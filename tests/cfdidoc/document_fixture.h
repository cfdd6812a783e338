#pragma once
// Shared by the document, cadena and seal tests: a payroll receipt built through the C
// interface, the build's demo CSD, SAT's test CSD and reference files, and a shell runner.
#include "CfdiDoc.h"
#include "crypto.h"
#include "document.h"
#include "output_files.h"
#include "registry.h"
#include "seal.h"
#include "tool_support.h"
#include "xmlutil.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fixture {

namespace fs = std::filesystem;

using tools::run;
using tools::sharedDir;
using tools::writeFile;

struct CsdFiles {
    std::string cer, key, password, number;
};

// The optional nodes a receipt can carry beyond the usual ones: EntidadSNCF, AccionesOTitulos
// and CompensacionSaldosAFavor.
inline void addEveryOptionalNode(int32_t h) {
    CfdiDoc_Nomina12SetEmisor(h, "XOJI740919MDFDMN09", "B5510768108", "EKU9003173C9", "IP", "100.00");
    CfdiDoc_Nomina12AddPercepcion(h, "P45", "045", "Acciones", "10.00", "0.00", nullptr, nullptr,
                                  nullptr, nullptr, "10.00", "5.00");
    CfdiDoc_Nomina12AddOtroPago(h, "004", "P04", "Saldo a favor", "0.00", "100.00", "2023", "50.00",
                                nullptr);
}

// A one-line text file such as a password, without its trailing line break and blanks.
inline std::string readText(const std::string& path) {
    std::string text = tools::readFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

inline CsdFiles demoCsd() {
    std::string dir = ZELQOR_DEMO_CSD_DIR;
    return {dir + "/demo.cer", dir + "/demo.key", readText(dir + "/demo.password.txt"),
            "30001000000500009999"};
}

// Empty cer when SAT's files are absent.
inline CsdFiles satTestCsd() {
    std::string dir = sharedDir();
    if (dir.empty()) return {};
    dir += "/csd";
    return {dir + "/EKU9003173C9.cer", dir + "/EKU9003173C9.key",
            readText(dir + "/EKU9003173C9.password.txt"), "30001000000500003416"};
}

// A fresh folder per test program run, removed when the program ends.
inline std::string tempDir() {
    struct Folder {
        fs::path path;
        Folder()
            : path(fs::temp_directory_path() /
                   ("zelqor-cfdidoc-" + std::to_string(static_cast<long>(::getpid())))) {
            fs::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path.string();
}

// Now in the machine's local time, as the receipt form writes Fecha.
inline std::string localNow(int minutesBack = 5) {
    std::time_t t = std::time(nullptr) - minutesBack * 60;
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// The Nómina complement both versions of the sample receipt carry.
inline void addNomina(int32_t h) {
    CfdiDoc_SetNomina12(h, "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1000.00", "150.50",
                        "0.00");
    CfdiDoc_Nomina12SetEmisor(h, "", "B5510768108", "", "", "");
    CfdiDoc_Nomina12SetReceptor(h, "XOJI740919MDFDMN09", "12345678901", "2020-01-01", "P210W", "01",
                                "", "01", "02", "15", "VENTAS", "VENDEDOR", "    1", "04", "002",
                                "1234567890", "", "    80.00", "NLE");
    CfdiDoc_Nomina12SetPercepciones(h, "1000.00", "", "", "1000.00", "0.00");
    CfdiDoc_Nomina12AddPercepcion(h, "P01", "001", "SUELDO", "1000.00", "0.00", nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    CfdiDoc_Nomina12SetDeducciones(h, "30.00", "120.50");
    CfdiDoc_Nomina12AddOtroPago(h, "002", "PSU", "SUBSIDIO AL EMPLEO", "0.00", nullptr, nullptr,
                                nullptr, "0.00");
    CfdiDoc_Nomina12AddDeduccion(h, "002", "002", "ISR", "120.50");
    CfdiDoc_Nomina12AddDeduccion(h, "001", "001", "IMSS", "30.00");
}

// The receipt of the program's stamping step: salary 1000.00, ISR 120.50, IMSS 30.00 and the
// employment subsidy at 0.00. Texts carry the blanks and Windows-1252 letters callers send.
inline int32_t newReceipt(const std::string& fecha = localNow()) {
    int32_t h = CfdiDoc_New("3.3");
    CfdiDoc_SetPACInfo(h, "demo", "demo-password");
    CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", "15", fecha.c_str(), "99", "", "1000.00", "150.50",
                                      "MXN", "", "849.50", "N", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi33(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601");
    CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "P01");
    CfdiDoc_AddConcepto_cfdi33(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1000.00",
                               "1000.00", "150.50");
    addNomina(h);
    return h;
}

// The same receipt as CFDI 4.0: no FormaPago, Exportacion 01, the employee's fiscal postal code
// and regime 605, UsoCFDI CN01 and ObjetoImp 01.
inline int32_t newReceipt40(const std::string& fecha = localNow()) {
    int32_t h = CfdiDoc_New("4.0");
    CfdiDoc_SetPACInfo(h, "demo", "demo-password");
    CfdiDoc_SetComprobanteInfo_cfdi40(h, "A", "15", fecha.c_str(), "", "", "1000.00", "150.50", "MXN", "",
                                      "849.50", "N", "01", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi40(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601", "");
    CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300", "", "", "605",
                                   "CN01");
    CfdiDoc_AddConcepto_cfdi40(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1000.00",
                               "1000.00", "150.50", "01");
    addNomina(h);
    return h;
}

// Seals the document behind h with a CSD without stamping it.
inline cfdidoc::Document::Sealed seal(int32_t h, const CsdFiles& csd) {
    cfdidoc::Document* doc = cfdidoc::documentForHandle(h);
    if (doc == nullptr) throw std::runtime_error("unknown handle");
    cfdidoc::Credential credential =
        cfdidoc::openCredential(csd.cer, csd.key, csd.password, csd.cer, csd.key);
    return doc->seal(credential);
}

// Runs a test with the library's placement hook set, and always clears it again.
struct HookGuard {
    explicit HookGuard(cfdidoc::testing::BeforePlaceHook hook) {
        cfdidoc::testing::setBeforePlaceHook(std::move(hook));
    }
    ~HookGuard() { cfdidoc::testing::setBeforePlaceHook({}); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
};

// SAT's XSLT of the CFDI version ("3.3" or "4.0") run by xsltproc over the file.
inline std::string xsltCadena(const std::string& xmlPath, const std::string& version = "3.3") {
    std::string dir = sharedDir();
    const std::string xslt = version == "4.0" ? "4/cadenaoriginal_4_0/cadenaoriginal_4_0.xslt"
                                              : "3/cadenaoriginal_3_3/cadenaoriginal_3_3.xslt";
    std::string output;
    int status = run("XML_CATALOG_FILES='" + dir + "/sat/catalog.xml' xsltproc --nonet '" + dir +
                         "/sat/www.sat.gob.mx/sitio_internet/cfd/" + xslt + "' '" + xmlPath + "' 2>/dev/null",
                     &output);
    if (status != 0) throw std::runtime_error("xsltproc failed on " + xmlPath);
    return output;
}

}  // namespace fixture
