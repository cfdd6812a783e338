// Issues receipts through the library's C exports (build, seal, sandbox stamp, XML and QR
// files), as CFDI 3.3 and as CFDI 4.0, and compares the time per receipt with this machine's
// RSA-2048 signing time, so the figure means the same on a slow and a fast computer. The aim
// is at most 3.0 signing times per receipt under either version.
//
// A 3.3 receipt, a 4.0 receipt and a reference signature are timed one after the other, so
// that a machine busy with other work slows all three alike. The stamped XML is forced to
// the disk before it takes its name, and its folder after; those waits are the disk's, not the
// library's work, and vary a hundredfold between disks (a memory-backed folder has none). The
// aim is therefore read in a memory-backed folder (/dev/shm) where there is one, and every
// other folder given is reported beside it.
//
//   bench_receipts [count per version=1000] [folder...]
//   (folders by default: /dev/shm/zelqor-bench and <temp>/zelqor-bench)
#include "CfdiDoc.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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
// Only the CFDI part differs between the versions; the Nómina calls are the same.
int issueReceipt(bool v40, int folio, const std::string& fecha, const std::string& cer, const std::string& key,
                 const std::string& password, const std::string& outPath, std::string* error) {
    const int32_t h = CfdiDoc_New(v40 ? "4.0" : "3.3");
    CfdiDoc_SetPACInfo(h, "", "");
    const std::string folioText = std::to_string(folio);
    if (v40) {
        CfdiDoc_SetComprobanteInfo_cfdi40(h, "A", folioText.c_str(), fecha.c_str(), "", "", "1230.00", "150.50",
                                          "MXN", "", "1079.50", "N", "01", "PUE", "64000", "");
        CfdiDoc_SetEmisorInfo_cfdi40(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601", "");
        CfdiDoc_SetReceptorInfo_cfdi40(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "06300", "", "", "605", "CN01");
        CfdiDoc_AddConcepto_cfdi40(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1230.00", "1230.00",
                                   "150.50", "01");
    } else {
        CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", folioText.c_str(), fecha.c_str(), "99", "", "1230.00", "150.50",
                                          "MXN", "", "1079.50", "N", "PUE", "64000", "");
        CfdiDoc_SetEmisorInfo_cfdi33(h, "EKU9003173C9", "ESCUELA KEMPER URGATE", "601");
        CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", "INGRID XODAR JIMENEZ", "", "", "P01");
        CfdiDoc_AddConcepto_cfdi33(h, "84111505", "", "1", "ACT", "", "Pago de n\xF3mina", "1230.00", "1230.00",
                                   "150.50");
    }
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
double signingMilliseconds(EVP_PKEY* key, int signatures) {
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
    return millisecondsSince(start) / signatures;
}

// The machine's load (Linux), printed with the figures: wall-clock ratios mean little on a
// machine busy with other work.
std::string loadAverage() {
    std::string text = readText("/proc/loadavg");
    return text.empty() ? "unknown" : text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    std::vector<double> ms33, ms40, ratio33, ratio40;
};

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_receipts [count per version] [folder...]\n");
        return 2;
    }
    std::vector<std::filesystem::path> folders;
    for (int i = 2; i < argc; ++i) folders.emplace_back(argv[i]);
    if (folders.empty()) {
        if (std::filesystem::is_directory("/dev/shm")) folders.emplace_back("/dev/shm/zelqor-bench");
        folders.push_back(std::filesystem::temp_directory_path() / "zelqor-bench");
    }
    const std::string csd = ZELQOR_DEMO_CSD_DIR;
    const std::string cer = csd + "/demo.cer";
    const std::string key = csd + "/demo.key";
    // A throwaway demo password made by the build; never printed.
    const std::string password = readText(csd + "/demo.password.txt");
    const std::string fecha = localNow();
    EVP_PKEY* signer = EVP_RSA_gen(2048);
    if (!signer) return 1;

    const int rounds = std::min(count, 5);
    const int perRound = count / rounds;
    std::printf("receipts per version: %d in %d rounds, each beside one reference signature; load %s\n",
                perRound * rounds, rounds, loadAverage().c_str());
    std::printf("%-32s version  ms per receipt  receipt / RSA-2048 signature (median, best round)\n", "folder");
    int folio = 1;
    for (const auto& folder : folders) {
        std::filesystem::create_directories(folder);
        auto issue = [&](bool v40) {
            const int number = folio++;
            const std::string out = (folder / ("EKU9003173C9-A" + std::to_string(number) + ".XML")).string();
            std::string error;
            const auto start = Clock::now();
            if (issueReceipt(v40, number, fecha, cer, key, password, out, &error) != CFDIDOC_OK) {
                std::fprintf(stderr, "%s receipt %d failed: %s\n", v40 ? "4.0" : "3.3", number, error.c_str());
                return -1.0;
            }
            return millisecondsSince(start);
        };
        // The first receipts open the CSD and the sandbox's certificate; no round should carry that.
        if (issue(false) < 0 || issue(true) < 0) {
            EVP_PKEY_free(signer);
            return 1;
        }
        Figures f;
        std::mt19937 order(20261214);  // fixed, so that runs compare
        std::uniform_int_distribution<int> coin(0, 1);
        for (int r = 0; r < rounds; ++r) {
            double t33 = 0, t40 = 0, signature = 0;
            for (int i = 0; i < perRound; ++i) {
                // The receipt right after the reference signature finds the caches colder than
                // the one after it, so which version takes that place is drawn for each pair.
                // Not every other time: OpenSSL renews a key's blinding every 32 signatures,
                // and with a period of two that cost always fell on the same version.
                const bool first40 = coin(order) != 0;
                const double x = issue(first40);
                const double y = x < 0 ? -1 : issue(!first40);
                const double a = first40 ? y : x;
                const double b = first40 ? x : y;
                if (a < 0 || b < 0) {
                    EVP_PKEY_free(signer);
                    return 1;
                }
                t33 += a;
                t40 += b;
                signature += signingMilliseconds(signer, 1);
            }
            f.ms33.push_back(t33 / perRound);
            f.ms40.push_back(t40 / perRound);
            f.ratio33.push_back(t33 / signature);
            f.ratio40.push_back(t40 / signature);
        }
        const std::string name = folder.string();
        std::printf("%-32s 3.3      %14.3f  %8.2f %8.2f\n", name.c_str(), median(f.ms33), median(f.ratio33),
                    *std::min_element(f.ratio33.begin(), f.ratio33.end()));
        std::printf("%-32s 4.0      %14.3f  %8.2f %8.2f\n", "", median(f.ms40), median(f.ratio40),
                    *std::min_element(f.ratio40.begin(), f.ratio40.end()));
        std::filesystem::remove_all(folder);
    }
    EVP_PKEY_free(signer);
    std::printf("load at the end: %s\n", loadAverage().c_str());
    return 0;
}
