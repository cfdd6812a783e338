#include "seal.h"

#include "CfdiDoc.h"
#include "failure.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace cfdidoc {
namespace {

// Documents carry the local time of the place of issue; central Mexico is UTC-6 all year.
constexpr std::time_t kIssueZoneOffset = 6 * 3600;

std::string utcDate(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

}  // namespace

bool readFile(const std::string& path, std::string* contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

Credential openCredential(const std::string& cerPath, const std::string& keyPath,
                          const std::string& password, const std::string& shownCer,
                          const std::string& shownKey) {
    Credential c;
    if (!readFile(cerPath, &c.certificateDer))
        throw Failure(CFDIDOC_E_CERTIFICATE,
                      "No se pudo leer el archivo del certificado (.cer): " + shownCer);
    c.certificate = crypto::certificateFromDer(c.certificateDer);
    if (!c.certificate)
        throw Failure(CFDIDOC_E_CERTIFICATE,
                      "El archivo " + shownCer + " no es un certificado X.509 en formato DER (.cer).");
    c.number = crypto::satCertificateNumber(c.certificate.get());

    std::string keyDer;
    if (!readFile(keyPath, &keyDer))
        throw Failure(CFDIDOC_E_KEY,
                      "No se pudo leer el archivo de la llave privada (.key): " + shownKey);
    crypto::KeyOpenError why = crypto::KeyOpenError::None;
    c.key = crypto::openPkcs8Der(keyDer, password, &why);
    crypto::wipe(keyDer);
    if (why == crypto::KeyOpenError::WrongPassword)
        throw Failure(CFDIDOC_E_PASSWORD,
                      "La contrase\xC3\xB1" "a de la llave privada no es correcta.");
    if (!c.key)
        throw Failure(CFDIDOC_E_KEY, "El archivo " + shownKey +
                                         " no es una llave privada PKCS#8 cifrada (.key).");
    if (!crypto::keyMatchesCertificate(c.key.get(), c.certificate.get()))
        throw Failure(CFDIDOC_E_KEY_MISMATCH,
                      "La llave privada no corresponde al certificado " + c.number + ".");
    return c;
}

void checkValidOn(const Credential& credential, const std::string& fecha) {
    std::tm tm{};
    char tail = 0;
    int n = std::sscanf(fecha.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon,
                        &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
    if (n != 6 || fecha.size() != 19)
        throw Failure(CFDIDOC_E_DOCUMENT, "El atributo Fecha de cfdi:Comprobante (" + fecha +
                                              ") no tiene la forma AAAA-MM-DDThh:mm:ss.");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
#ifdef _WIN32
    std::time_t local = _mkgmtime(&tm);
#else
    std::time_t local = timegm(&tm);
#endif
    std::time_t utc = local + kIssueZoneOffset;
    std::time_t from = crypto::certificateNotBefore(credential.certificate.get());
    std::time_t to = crypto::certificateNotAfter(credential.certificate.get());
    if (utc < from || utc > to)
        throw Failure(CFDIDOC_E_CERTIFICATE_DATE,
                      "La Fecha " + fecha + " del comprobante no est\xC3\xA1 dentro de la vigencia "
                      "del certificado " + credential.number + " (" + utcDate(from) + " a " +
                      utcDate(to) + ").");
}

}  // namespace cfdidoc
