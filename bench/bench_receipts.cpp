// Issues receipts through the library's C exports (build, seal, sandbox stamp, XML and QR
// files) and compares the time per receipt with this machine's RSA-2048 signing time, so the
// figure means the same on a slow and a fast computer.
//
//   bench_receipts [count=1000] [output folder=<temp>/zelqor-bench]
#include "CfdiDoc.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// One receipt as the stamping form issues it: salary, overtime, ISR, IMSS and the subsidy.
int issueReceipt(int folio, const std::string& fecha, const std::string& cer, const std::string& key,
                 const std::string& password, const std::string& outPath, std::string* error) {
    const int32_t h = CfdiDoc_New("3.3");
    CfdiDoc_SetPACInfo(h, "", "");
    const std::string folioText = std::to_string(folio);
    CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", folioText.c_str(), fecha.c_str(), "99", "", "1230.00", "150.50",
                                      "MXN", "", "1079.50", "N", "PUE", "64000", "");
    CfdiDoc_SetEmisorInfo_cfdi33(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601");
    CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "P01");
    CfdiDoc_AddConcepto_cfdi33(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1230.00", "1230.00",
                               "150.50");
    CfdiDoc_SetNomina12(h, "O", "2024-01-15", "2024-01-01", "2024-01-15", "15", "1230.00", "150.50", "0.00");
    CfdiDoc_Nomina12SetEmisor(h, "", "B5510768108", "", nullptr, nullptr);
    CfdiDoc_Nomina12SetReceptor(h, "XOJI740919MDFDMN09", "12345678901", "2020-01-01", "P210W", "01", "", "01",
                                "02", folioText.c_str(), "VENTAS", "VENDEDOR", "1", "04", "002", "1234567890",
                                "", "   80.00", "NLE");
    CfdiDoc_Nomina12SetPercepciones(h, "1230.00", "", "", "1100.00", "130.00");
    CfdiDoc_Nomina12AddPercepcion(h, "P01", "001", "SUELDO", "1000.00", "0.00", nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
    CfdiDoc_Nomina12AddPercepcion(h, "019", "019", "HORAS EXTRA", "100.00", "130.00", "1", "01", "3", "230.00",
                                  nullptr, nullptr);
    CfdiDoc_Nomina12SetDeducciones(h, "30.00", "120.50");
    CfdiDoc_Nomina12AddOtroPago(h, "002", "PSU", "SUBSIDIO AL EMPLEO", "0.00", nullptr, nullptr, nullptr, "0.00");
    CfdiDoc_Nomina12AddDeduccion(h, "002", "002", "ISR", "120.50");
    CfdiDoc_Nomina12AddDeduccion(h, "001", "001", "IMSS", "30.00");
    const int32_t result = CfdiDoc_ProcesaDocumento(h, cer.c_str(), key.c_str(), password.c_str(), outPath.c_str());
    if (result != CFDIDOC_OK && error) {
        const char* text = CfdiDoc_GetValue(h, 2);
        *error = text ? text : "";
    }
    CfdiDoc_Free(h);
    return result;
}

// Milliseconds of one RSA-2048 PKCS#1 v1.5 SHA-256 signature of a cadena-sized text.
double signingMilliseconds(int signatures) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) return -1;
    const std::string cadena(1400, 'x');  // a payroll receipt's cadena runs to about this length
    unsigned char signature[512];
    const auto start = Clock::now();
    for (int i = 0; i < signatures; ++i) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t length = sizeof signature;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
        EVP_DigestSign(ctx, signature, &length, reinterpret_cast<const unsigned char*>(cadena.data()), cadena.size());
        EVP_MD_CTX_free(ctx);
    }
    const double ms = millisecondsSince(start) / signatures;
    EVP_PKEY_free(key);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path() / "zelqor-bench";
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_receipts [count] [folder]\n");
        return 2;
    }
    std::filesystem::create_directories(folder);
    const std::string csd = ZELQOR_DEMO_CSD_DIR;
    const std::string cer = csd + "/demo.cer";
    const std::string key = csd + "/demo.key";
    // A throwaway demo password made by the build; never printed.
    const std::string password = readText(csd + "/demo.password.txt");
    const std::string fecha = localNow();

    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        std::string error;
        const std::string out = (folder / ("EKU9003173C9-A" + std::to_string(i + 1) + ".XML")).string();
        if (issueReceipt(i + 1, fecha, cer, key, password, out, &error) != CFDIDOC_OK) {
            std::fprintf(stderr, "receipt %d failed: %s\n", i + 1, error.c_str());
            return 1;
        }
    }
    const double perReceipt = millisecondsSince(start) / count;
    const double perSignature = signingMilliseconds(count);

    std::printf("receipts:            %d\n", count);
    std::printf("ms per receipt:      %.3f\n", perReceipt);
    std::printf("ms per RSA-2048 sign: %.3f\n", perSignature);
    std::printf("receipt / signature: %.2f\n", perReceipt / perSignature);
    std::filesystem::remove_all(folder);
    return 0;
}
