// Sealing with the CSD and the whole ProcesaDocumento: each failing step has its own code and
// message and leaves no XML behind; a success writes a stamped, schema-valid receipt.
#include "cadena.h"
#include "document_fixture.h"
#include "encoding.h"
#include "messages.h"
#include "read_file.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <regex>
#include <system_error>
#include <thread>

namespace {

namespace fs = fixture::fs;
namespace crypto = cfdidoc::crypto;

// Frees the library handle when the test's scope ends, including when a failed ASSERT returns
// early.
struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

// Throws instead of returning empty, so a missing file cannot quietly compare equal to an empty
// attribute.
std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (!cfdidoc::readFile(path, &bytes)) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// ---------------------------------------------------------------------------------------
// Both CSDs seal, and the seal verifies with the certificate's public key.

struct CsdCase {
    const char* name;
    // A function rather than a value, so the files are looked up when the test runs; satTestCsd
    // can then report absent reference files with an empty cer.
    std::function<fixture::CsdFiles()> csd;
};

class Sealing : public ::testing::TestWithParam<CsdCase> {};

// Checks four things: that the root carries the certificate's number and exact DER bytes; that
// rebuilding the cadena from the sealed XML gives the one that was signed; that the Sello verifies
// with the certificate's public key; and that one extra space in the cadena makes verification
// fail, showing the check is not vacuous.
TEST_P(Sealing, SelloVerifiesWithTheCertificate) {
    fixture::CsdFiles csd = GetParam().csd();
    if (csd.cer.empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    Handle doc(fixture::newReceipt());
    cfdidoc::Document::Sealed sealed = fixture::seal(doc.h, csd);

    cfdidoc::XmlDocPtr xml = cfdidoc::xmlFromString(sealed.xml);
    ASSERT_TRUE(xml);
    xmlNodePtr root = xmlDocGetRootElement(xml.get());
    EXPECT_EQ(cfdidoc::xmlAttribute(root, "NoCertificado"), csd.number);
    EXPECT_EQ(crypto::base64Decode(cfdidoc::xmlAttribute(root, "Certificado")), fileBytes(csd.cer));
    EXPECT_EQ(cfdidoc::cadenaOriginalCfdi33(xml.get()), sealed.cadena);

    crypto::X509Ptr cert = crypto::certificateFromDer(fileBytes(csd.cer));
    auto signature = crypto::base64Decode(cfdidoc::xmlAttribute(root, "Sello"));
    ASSERT_TRUE(signature);
    EXPECT_TRUE(crypto::verifySha256(X509_get0_pubkey(cert.get()), sealed.cadena, *signature));
    EXPECT_FALSE(crypto::verifySha256(X509_get0_pubkey(cert.get()), sealed.cadena + " ", *signature));
}

TEST_P(Sealing, CertificateAndKeyMatch) {
    fixture::CsdFiles csd = GetParam().csd();
    if (csd.cer.empty()) GTEST_SKIP() << "SAT reference files (ZELQOR_SHARED_DIR) absent";
    // A bare handle with no receipt is enough for the check. Value 2 carries the message and must
    // be empty on success.
    Handle doc(CfdiDoc_New("3.3"));
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str()),
              CFDIDOC_OK)
        << CfdiDoc_GetValue(doc.h, 2);
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 2), "");
}

// One instantiation per CSD. The SAT case skips itself when the reference files are absent.
const CsdCase kCsds[] = {
    {"build_demo_csd", fixture::demoCsd},
    {"sat_test_csd", fixture::satTestCsd},
};

INSTANTIATE_TEST_SUITE_P(Csd, Sealing, ::testing::ValuesIn(kCsds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Certificate, SatNumberAndRfc) {
    crypto::X509Ptr cert = crypto::certificateFromDer(fileBytes(fixture::demoCsd().cer));
    ASSERT_TRUE(cert);
    EXPECT_EQ(crypto::satCertificateNumber(cert.get()), "30001000000500009999");
    EXPECT_EQ(crypto::certificateRfc(cert.get()), "EKU9003173C9");
    EXPECT_LT(crypto::certificateNotBefore(cert.get()), std::time(nullptr));
    // The demo certificate must stay valid for more than three more years: 3 * 365 * 86400 =
    // 94,608,000 seconds past now.
    EXPECT_GT(crypto::certificateNotAfter(cert.get()), std::time(nullptr) + 3L * 365 * 86400);
}

// ---------------------------------------------------------------------------------------
// Each failing step: its code, its message, no secret in it, and no file written.

struct FailureCase {
    const char* name;
    // Turns the demo CSD into the failing arguments.
    std::function<void(fixture::CsdFiles&)> spoil;
    int code;
    const char* fragment;
};

// The key is generated only when the file is missing, then reused by every later caller and run:
// 2048-bit RSA, turned into PKCS#8 DER under 3DES with the password otherpass. This needs the
// openssl command on PATH.
std::string otherKeyPath() {
    // A key of another certificate: SAT's test key when present, else a fresh one.
    std::string path = fixture::tempDir() + "/other.key";
    if (!fs::exists(path)) {
        std::string cmd = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 2>/dev/null | "
                          "openssl pkcs8 -topk8 -v2 des3 -outform DER -passout pass:otherpass -out '" +
                          path + "'";
        if (fixture::run(cmd) != 0) throw std::runtime_error("openssl failed");
    }
    return path;
}

// The demo key as a file damaged inside its encryption leaves it: it opens with its password
// and carries the certificate's public half, but its private exponent and first prime are
// wrong (n is no longer p*q), so every signature it makes is wrong.
std::string damagedKeyPath(const fixture::CsdFiles& demo) {
    // The demo key is first opened with its real password, so the damage is made after decryption
    // and the result is encrypted again below.
    const std::string path = fixture::tempDir() + "/damaged.key";
    crypto::PKeyPtr key = crypto::privateKeyFromPkcs8Der(fileBytes(demo.key), demo.password);
    if (!key) throw std::runtime_error("demo key does not open");
    // All eight RSA components are read, so the rebuilt key has every public and private part the
    // original had.
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    std::vector<BIGNUM*> numbers;
    for (const char* name : names) {
        BIGNUM* n = nullptr;
        if (EVP_PKEY_get_bn_param(key.get(), name, &n) != 1) throw std::runtime_error(name);
        const std::string which = name;
        // Only d and the first prime change, each by 2; p stays odd. n and e are untouched, so the
        // public half still matches the certificate, but p+2 times q no longer equals n.
        if (which == OSSL_PKEY_PARAM_RSA_D || which == OSSL_PKEY_PARAM_RSA_FACTOR1) BN_add_word(n, 2);
        OSSL_PARAM_BLD_push_BN(build, name, n);
        numbers.push_back(n);
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* damaged = nullptr;
    // The key is built as a keypair from the given numbers. Its parts are not checked against one
    // another here, which is what lets the inconsistent key exist.
    if (EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &damaged, EVP_PKEY_KEYPAIR, params) != 1)
        throw std::runtime_error("damaged key not built");
    BIO* out = BIO_new_file(path.c_str(), "wb");
    // Written under the demo password in the same PKCS#8 DER form, so opening it succeeds and only
    // signing goes wrong.
    i2d_PKCS8PrivateKey_bio(out, damaged, EVP_des_ede3_cbc(), nullptr, 0, nullptr,
                            const_cast<char*>(demo.password.c_str()));
    BIO_free(out);
    EVP_PKEY_free(damaged);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    // The BIGNUMs were kept until the parameters built from them had been used, and are released
    // last.
    for (BIGNUM* n : numbers) BN_free(n);
    return path;
}

// Each case spoils exactly one argument of a working demo CSD. Fragments are written in UTF-8 and
// converted to Windows-1252 before searching, because that is the form the messages are compared
// in.
const FailureCase kFailures[] = {
    {"damaged_key", [](fixture::CsdFiles& c) { c.key = damagedKeyPath(c); }, CFDIDOC_E_KEY,
     "est\xC3\xA1 da\xC3\xB1" "ada"},
    {"wrong_password", [](fixture::CsdFiles& c) { c.password = "not-the-password"; },
     CFDIDOC_E_PASSWORD, "contrase\xC3\xB1" "a"},
    {"empty_password", [](fixture::CsdFiles& c) { c.password = ""; }, CFDIDOC_E_PASSWORD,
     "contrase\xC3\xB1" "a"},
    {"key_of_another_certificate",
     [](fixture::CsdFiles& c) {
         // The other key under its own password decrypts, so the failure reported is the mismatch
         // with the certificate and not the password.
         c.key = otherKeyPath();
         c.password = "otherpass";
     },
     CFDIDOC_E_KEY_MISMATCH, "no corresponde al certificado 30001000000500009999"},
    {"missing_certificate", [](fixture::CsdFiles& c) { c.cer += ".missing"; }, CFDIDOC_E_CERTIFICATE,
     "demo.cer.missing"},
    {"missing_key", [](fixture::CsdFiles& c) { c.key += ".missing"; }, CFDIDOC_E_KEY,
     "demo.key.missing"},
    {"certificate_file_is_a_key", [](fixture::CsdFiles& c) { c.cer = c.key; }, CFDIDOC_E_CERTIFICATE,
     "no es un certificado"},
    {"key_file_is_a_certificate", [](fixture::CsdFiles& c) { c.key = c.cer; }, CFDIDOC_E_KEY,
     "no es una llave privada"},
};

class Failures : public ::testing::TestWithParam<FailureCase> {};

// The output name includes the case name, so cases never see each other's files.
TEST_P(Failures, ProcesaDocumentoStopsAndWritesNothing) {
    fixture::CsdFiles csd = fixture::demoCsd();
    GetParam().spoil(csd);
    Handle doc(fixture::newReceipt());
    std::string out = fixture::tempDir() + "/fail-" + GetParam().name + ".xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              GetParam().code);
    std::string message = CfdiDoc_GetValue(doc.h, 2);
    EXPECT_NE(message.find(cfdidoc::utf8ToCp1252(GetParam().fragment)), std::string::npos) << message;
    // An empty password is skipped because find("") always matches at position 0.
    if (!csd.password.empty()) {
        EXPECT_EQ(message.find(csd.password), std::string::npos);
    }
    // Value 1 stays empty after a failure.
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 1), "");
    // No final file, no ".part" file and no ".bmp" file may remain.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
    EXPECT_FALSE(fs::exists(out + ".bmp"));
}

// The check without processing must give the same code and message fragment as the full processing
// does.
TEST_P(Failures, CerKeyMatchGivesTheSameAnswer) {
    fixture::CsdFiles csd = fixture::demoCsd();
    GetParam().spoil(csd);
    Handle doc(CfdiDoc_New("3.3"));
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str()),
              GetParam().code);
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find(cfdidoc::utf8ToCp1252(GetParam().fragment)),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Steps, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A CSD-like certificate and its encrypted key whose validity lies entirely in the past or
// future, written as SAT hands them out (DER certificate, PKCS#8 DER key).
fixture::CsdFiles csdValidBetween(long fromSeconds, long toSeconds, const std::string& name) {
    // Writes the certificate and key in the same DER and PKCS#8 forms the demo CSD uses, under the
    // password vencida123.
    fixture::CsdFiles csd;
    const std::string folder = fixture::tempDir();
    csd.cer = folder + "/" + name + ".cer";
    csd.key = folder + "/" + name + ".key";
    csd.password = "vencida123";
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // Version 2 is X.509 v3, because the field counts from zero.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Both dates are offsets in seconds from the current time, so the validity is always relative
    // to when the test runs.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), toSeconds);
    X509_NAME* subject = X509_get_subject_name(cert);
    // The CN holds the demo RFC. Issuer equals subject, so the certificate is self-signed with its
    // own key.
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("EKU9003173C9"), -1, -1, 0);
    X509_set_issuer_name(cert, subject);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    BIO* cerOut = BIO_new_file(csd.cer.c_str(), "wb");
    i2d_X509_bio(cerOut, cert);
    BIO_free(cerOut);
    BIO* keyOut = BIO_new_file(csd.key.c_str(), "wb");
    i2d_PKCS8PrivateKey_bio(keyOut, key, EVP_des_ede3_cbc(), nullptr, 0, nullptr,
                            const_cast<char*>(csd.password.c_str()));
    BIO_free(keyOut);
    X509_free(cert);
    EVP_PKEY_free(key);
    return csd;
}

// "expired" runs from two years ago to one day ago; "not_yet_valid" runs from one day ahead to two
// years ahead. Neither window contains now.
TEST(Failures, CerKeyMatchRefusesACertificateOutsideItsValidity) {
    const struct {
        const char* name;
        long from, to;
        const char* fragment;
    } cases[] = {
        {"expired", -2L * 365 * 86400, -86400, "venci\xC3\xB3"},
        {"not_yet_valid", 86400, 2L * 365 * 86400, "v\xC3\xA1lido hasta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::CsdFiles csd = csdValidBetween(c.from, c.to, c.name);
        Handle doc(CfdiDoc_New("3.3"));
        EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str()),
                  CFDIDOC_E_CERTIFICATE_DATE);
        EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find(cfdidoc::utf8ToCp1252(c.fragment)),
                  std::string::npos)
            << CfdiDoc_GetValue(doc.h, 2);
    }
}

// After a failed call, a successful call on the same handle must leave value 2 empty.
TEST(Failures, ErrorIsClearedByTheNextOperation) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(CfdiDoc_New("3.3"));
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, csd.cer.c_str(), csd.key.c_str(), "wrong"), CFDIDOC_E_PASSWORD);
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str()),
              CFDIDOC_OK);
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 2), "");
}

// The opened CSD is kept between calls; every input must still be checked against it. One
// key path whose file changes between calls, each step after a success with another input.
struct ReuseStep {
    const char* name;
    bool otherKeyInFile;  // the key file at the path now holds another certificate's key
    const char* password;  // null: the demo password
    int code;
};

// Every step copies its key over the same path and uses a new handle. With another key in the
// file, the demo password no longer decrypts it (E_PASSWORD), while its own password opens it but
// it does not match the certificate (E_KEY_MISMATCH).
TEST(CredentialReuse, EachCallChecksTheFilesAndThePasswordAgain) {
    const fixture::CsdFiles demo = fixture::demoCsd();
    const std::string keyPath = fixture::tempDir() + "/reused.key";
    const ReuseStep steps[] = {
        {"opens", false, nullptr, CFDIDOC_OK},
        {"same_again", false, nullptr, CFDIDOC_OK},
        {"wrong_password_after_success", false, "not-the-password", CFDIDOC_E_PASSWORD},
        {"empty_password_after_success", false, "", CFDIDOC_E_PASSWORD},
        {"right_password_again", false, nullptr, CFDIDOC_OK},
        {"file_replaced_old_password", true, nullptr, CFDIDOC_E_PASSWORD},
        {"file_replaced_its_password", true, "otherpass", CFDIDOC_E_KEY_MISMATCH},
        {"file_restored", false, nullptr, CFDIDOC_OK},
    };
    for (const ReuseStep& step : steps) {
        // Overwriting keeps the path fixed, so any cache keyed by the path alone would give the
        // wrong answer.
        fs::copy_file(step.otherKeyInFile ? otherKeyPath() : demo.key, keyPath,
                      fs::copy_options::overwrite_existing);
        const std::string password = step.password ? step.password : demo.password;
        Handle doc(CfdiDoc_New("3.3"));
        EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, demo.cer.c_str(), keyPath.c_str(), password.c_str()),
                  step.code)
            << step.name << ": " << CfdiDoc_GetValue(doc.h, 2);
    }
}

// One handle across three states of the certificate file: valid, replaced by text, and removed.
// Both later states must give E_CERTIFICATE.
TEST(CredentialReuse, ReplacingTheCertificateFileIsSeen) {
    const fixture::CsdFiles demo = fixture::demoCsd();
    const std::string cerPath = fixture::tempDir() + "/reused.cer";
    fs::copy_file(demo.cer, cerPath, fs::copy_options::overwrite_existing);
    Handle doc(CfdiDoc_New("3.3"));
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, cerPath.c_str(), demo.key.c_str(), demo.password.c_str()),
              CFDIDOC_OK);
    fixture::writeFile(cerPath, "not a certificate");
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, cerPath.c_str(), demo.key.c_str(), demo.password.c_str()),
              CFDIDOC_E_CERTIFICATE);
    fs::remove(cerPath);
    EXPECT_EQ(CfdiDoc_CerKeyMatch(doc.h, cerPath.c_str(), demo.key.c_str(), demo.password.c_str()),
              CFDIDOC_E_CERTIFICATE);
}

// Files that have not changed for a while are trusted by their identity (inode, size, times)
// and not read again; a change made to them afterwards must still be seen.
TEST(CredentialReuse, SettledFilesChangedInPlaceAreReadAgain) {
    const fixture::CsdFiles demo = fixture::demoCsd();
    const std::string cerPath = fixture::tempDir() + "/settled.cer";
    const std::string keyPath = fixture::tempDir() + "/settled.key";
    fs::copy_file(demo.cer, cerPath, fs::copy_options::overwrite_existing);
    fs::copy_file(demo.key, keyPath, fs::copy_options::overwrite_existing);
    // This sleep makes the test take at least 3.5 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));  // past the settling time
    Handle doc(CfdiDoc_New("3.3"));
    auto match = [&](const std::string& password) {
        return CfdiDoc_CerKeyMatch(doc.h, cerPath.c_str(), keyPath.c_str(), password.c_str());
    };
    ASSERT_EQ(match(demo.password), CFDIDOC_OK) << CfdiDoc_GetValue(doc.h, 2);
    // The second call on unchanged, settled files must still succeed.
    ASSERT_EQ(match(demo.password), CFDIDOC_OK) << "trusted by identity";
    // A wrong password must still be rejected even though the files are trusted by identity.
    EXPECT_EQ(match("not-the-password"), CFDIDOC_E_PASSWORD);
    fs::copy_file(otherKeyPath(), keyPath, fs::copy_options::overwrite_existing);  // same inode
    EXPECT_EQ(match(demo.password), CFDIDOC_E_PASSWORD) << "the key file's new content";
    EXPECT_EQ(match("otherpass"), CFDIDOC_E_KEY_MISMATCH);
    fixture::writeFile(cerPath, "not a certificate");
    EXPECT_EQ(match("otherpass"), CFDIDOC_E_CERTIFICATE);
}

// Receipts sealed one after another with the same CSD each carry their own valid seal.
TEST(CredentialReuse, SuccessiveSealsVerify) {
    // Fecha values 5 and 6 minutes back make the cadenas differ, so the two Sellos must differ.
    // previous starts empty, so the first comparison always passes.
    const fixture::CsdFiles csd = fixture::demoCsd();
    crypto::X509Ptr cert = crypto::certificateFromDer(fileBytes(csd.cer));
    std::string previous;
    for (int minutesBack : {5, 6}) {
        Handle doc(fixture::newReceipt(fixture::localNow(minutesBack)));
        cfdidoc::Document::Sealed sealed = fixture::seal(doc.h, csd);
        auto signature = crypto::base64Decode(sealed.sello);
        ASSERT_TRUE(signature);
        EXPECT_TRUE(crypto::verifySha256(X509_get0_pubkey(cert.get()), sealed.cadena, *signature));
        EXPECT_NE(sealed.sello, previous);
        previous = sealed.sello;
    }
}

// The expected code shows that a Fecha in 2019 lies outside the demo certificate's validity. The
// message must quote the Fecha back.
TEST(Failures, FechaOutsideTheCertificateValidity) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt("2019-06-01T12:00:00"));
    std::string out = fixture::tempDir() + "/fail-old-fecha.xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_E_CERTIFICATE_DATE);
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 2)).find("2019-06-01T12:00:00"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

// Null, empty and whitespace-only arguments give E_ARGUMENT. The password "x" would otherwise
// fail, so the arguments are checked before any file is opened.
TEST(Failures, MissingArguments) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt());
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, nullptr, csd.key.c_str(), "x", "o.xml"), CFDIDOC_E_ARGUMENT);
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), "", "x", "o.xml"), CFDIDOC_E_ARGUMENT);
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       "   "),
              CFDIDOC_E_ARGUMENT);
}

// A service name that is not known fails with E_SERVICE, sets a message and writes no file.
TEST(Failures, UnknownStampingService) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt());
    CfdiDoc_SetStampingService(doc.h, "no-such-service");
    std::string out = fixture::tempDir() + "/fail-service.xml";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_E_SERVICE);
    EXPECT_STRNE(CfdiDoc_GetValue(doc.h, 2), "");
    EXPECT_FALSE(fs::exists(out));
}

// ---------------------------------------------------------------------------------------
// The whole road through the offline sandbox.

TEST(Process, StampsWritesAndFillsTheValues) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt());
    std::string out = fixture::tempDir() + "/EKU9003173C9-A15.XML";
    // Removing the file first means the exists check below proves this run wrote it.
    fs::remove(out);
    ASSERT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_OK)
        << CfdiDoc_GetValue(doc.h, 2);
    ASSERT_TRUE(fs::exists(out));
    EXPECT_TRUE(fs::exists(out + ".bmp"));
    EXPECT_FALSE(fs::exists(out + ".part"));

    // Every value from 1 to 21 except 11 must be filled after stamping.
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
        EXPECT_STRNE(CfdiDoc_GetValue(doc.h, index), "") << "value " << index;
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 3), "30001000000500009999");
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 12), "3.3");
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 16), "EKU9003173C9");
    // 849.50 is 1000.00 less the 150.50 discount, the same figures the fecha case below passes to
    // SetComprobanteInfo.
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 18), "849.50");
    EXPECT_EQ(std::string(CfdiDoc_GetValue(doc.h, 19)), out);
    EXPECT_EQ(std::string(CfdiDoc_GetValue(doc.h, 20)), out + ".bmp");
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 21), "sandbox");
    // Value 9 must contain value 1.
    EXPECT_NE(std::string(CfdiDoc_GetValue(doc.h, 9)).find(CfdiDoc_GetValue(doc.h, 1)),
              std::string::npos);

    std::string stamped = fileBytes(out);
    // The Sello written to the file must equal value 5 exactly, including the quotes around it.
    EXPECT_NE(stamped.find(std::string("Sello=\"") + CfdiDoc_GetValue(doc.h, 5) + "\""),
              std::string::npos);
    EXPECT_NE(stamped.find(CfdiDoc_GetValue(doc.h, 1)), std::string::npos);
    // The schema check runs only when SAT's reference files are present.
    if (!fixture::sharedDir().empty()) {
        EXPECT_EQ(tools::satSchemaErrors(out), "");
    }

    // A document is stamped once.
    std::string again = fixture::tempDir() + "/again.XML";
    // A second processing of the same handle is refused with E_STATE and writes nothing.
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       again.c_str()),
              CFDIDOC_E_STATE);
    EXPECT_FALSE(fs::exists(again));
}

// One line per offending node would make value 2 grow with the document: 1,000 bad Conceptos
// gave over 100 KB. The first lines are kept and the rest counted.
TEST(Process, ManyOffendingNodesGiveTheFirstLinesAndACount) {
    fixture::CsdFiles csd = fixture::demoCsd();
    for (int conceptos : {3, 1000}) {
        SCOPED_TRACE(conceptos);
        Handle doc(fixture::newReceipt());
        // The receipt already has one Concepto, so the loop adds conceptos - 1 more (999 for
        // 1000). Each added one has empty fields and is expected to be reported.
        for (int i = 1; i < conceptos; ++i)
            CfdiDoc_AddConcepto_cfdi33(doc.h, "84111505", "", "1", "ACT", "", "Otro pago", "1.00", "1.00", "");
        const std::string out = fixture::tempDir() + "/many-conceptos.XML";
        ASSERT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                           out.c_str()),
                  CFDIDOC_E_DOCUMENT);
        const std::string message = CfdiDoc_GetValue(doc.h, 2);
        const auto lines = std::count(message.begin(), message.end(), '\n') + 1;
        // With no newline, rfind returns npos and npos + 1 wraps to 0, so the whole message counts
        // as the last line.
        const std::size_t lastLine = message.rfind('\n') + 1;
        if (conceptos == 3) {
            EXPECT_LT(lines, 20) << message;
            // With only three Conceptos the list is short enough that no truncation marker
            // appears.
            EXPECT_EQ(message.find('\x85'), std::string::npos) << message;
            continue;
        }
        // 21 lines are 20 findings plus the closing count line.
        EXPECT_EQ(lines, 21) << message.substr(0, 2000);
        EXPECT_LT(message.size(), 8000u);
        // "… y N más.": N is every finding past the twentieth, at least one per extra Concepto.
        std::smatch count;
        const std::string last = message.substr(lastLine);
        ASSERT_TRUE(std::regex_match(last, count, std::regex("\x85 y ([0-9]+) m\xE1s\\."))) << last;
        // For 1000 Conceptos the counted remainder must be at least 1000 - 1 - 20 = 979.
        EXPECT_GE(std::stoi(count[1]), conceptos - 1 - 20);
    }
}

// A wrong password must leave an existing output file's bytes exactly as they were.
TEST(Process, FailureLeavesAnExistingFileUntouched) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt());
    std::string out = fixture::tempDir() + "/existing.XML";
    fixture::writeFile(out, "earlier receipt");
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), "wrong", out.c_str()),
              CFDIDOC_E_PASSWORD);
    EXPECT_EQ(fileBytes(out), "earlier receipt");
}

TEST(Process, UnwritableFolderIsAWriteFailure) {
    fixture::CsdFiles csd = fixture::demoCsd();
    Handle doc(fixture::newReceipt());
    std::string out = fixture::tempDir() + "/no-such-folder/r.XML";
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(),
                                       out.c_str()),
              CFDIDOC_E_WRITE)
        << CfdiDoc_GetValue(doc.h, 2);
    EXPECT_FALSE(fs::exists(out));
    // The file and the system's reason, each said once.
    const std::string message = CfdiDoc_GetValue(doc.h, 2);
    // The exact text is checked so that neither the path nor the system reason appears twice.
    EXPECT_EQ(message, "No se pudo escribir el archivo " + out + ": " +
                           std::generic_category().message(ENOENT) + ".");
}

// ---------------------------------------------------------------------------------------
// A huge argument gives a short message that still names the value's beginning.

struct LongValueCase {
    const char* name;
    bool isPath;  // the value is a path in the test's folder
    // Runs the failing call with the value; returns its result.
    std::function<int(int32_t h, const std::string& value)> call;
    int code;
};

std::string outPath(const std::string& name) { return fixture::tempDir() + "/long-" + name + ".XML"; }

// Always uses the demo password, so only the certificate, key or output path decides the result.
int process(int32_t h, const std::string& cer, const std::string& key, const std::string& out) {
    return CfdiDoc_ProcesaDocumento(h, cer.c_str(), key.c_str(), fixture::demoCsd().password.c_str(), out.c_str());
}

// Path cases start inside the temp folder so the value looks like a real path. The Fecha and
// Nombre cases fail when the document is checked.
const LongValueCase kLongValues[] = {
    {"certificate_path", true,
     [](int32_t h, const std::string& v) { return process(h, v, fixture::demoCsd().key, outPath("cer")); },
     CFDIDOC_E_CERTIFICATE},
    {"key_path", true,
     [](int32_t h, const std::string& v) { return process(h, fixture::demoCsd().cer, v, outPath("key")); },
     CFDIDOC_E_KEY},
    {"output_path", true,
     [](int32_t h, const std::string& v) { return process(h, fixture::demoCsd().cer, fixture::demoCsd().key, v); },
     CFDIDOC_E_WRITE},
    {"certificate_path_checked", true,
     [](int32_t h, const std::string& v) {
         return CfdiDoc_CerKeyMatch(h, v.c_str(), fixture::demoCsd().key.c_str(), fixture::demoCsd().password.c_str());
     },
     CFDIDOC_E_CERTIFICATE},
    {"stamping_service", false,
     [](int32_t h, const std::string& v) {
         CfdiDoc_SetStampingService(h, v.c_str());
         return process(h, fixture::demoCsd().cer, fixture::demoCsd().key, outPath("service"));
     },
     CFDIDOC_E_SERVICE},
    {"fecha", false,
     [](int32_t h, const std::string& v) {
         CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", "15", v.c_str(), "99", "", "1000.00", "150.50", "MXN", "",
                                           "849.50", "N", "PUE", "64000", "");
         return process(h, fixture::demoCsd().cer, fixture::demoCsd().key, outPath("fecha"));
     },
     CFDIDOC_E_DOCUMENT},
    {"receptor_nombre", false,
     [](int32_t h, const std::string& v) {
         CfdiDoc_SetReceptorInfo_cfdi33(h, "XOJI740919U48", v.c_str(), "", "", "P01");
         return process(h, fixture::demoCsd().cer, fixture::demoCsd().key, outPath("nombre"));
     },
     CFDIDOC_E_DOCUMENT},
};

class LongValues : public ::testing::TestWithParam<LongValueCase> {};

TEST_P(LongValues, MessageQuotesOnlyTheBeginning) {
    const LongValueCase& c = GetParam();
    const std::string start = c.isPath ? fixture::tempDir() + "/LONG-START-" : "LONG-START-";
    // The value is the start marker followed by 1 << 20 = 1,048,576 'v' characters.
    const std::string value = start + std::string(1 << 20, 'v');
    Handle doc(fixture::newReceipt());
    EXPECT_EQ(c.call(doc.h, value), c.code) << std::string(CfdiDoc_GetValue(doc.h, 2)).substr(0, 400);
    const std::string message = CfdiDoc_GetValue(doc.h, 2);
    EXPECT_LT(message.size(), 400u) << message.substr(0, 400);
    // Sixty characters of the value, then the ellipsis (byte 0x85 in Windows-1252).
    EXPECT_NE(message.find(value.substr(0, 60) + "\x85"), std::string::npos) << message.substr(0, 400);
    // The first 61 characters must not appear, which together with the check above shows exactly
    // 60 are quoted.
    EXPECT_EQ(message.find(value.substr(0, 61)), std::string::npos) << message.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Arguments, LongValues, ::testing::ValuesIn(kLongValues),
                         [](const auto& info) { return std::string(info.param.name); });

// A value of exactly 60 characters is quoted whole, with no ellipsis after it.
TEST(LongValues, ShortValuesAreQuotedWhole) {
    const std::string sixty(60, 'n');
    Handle doc(fixture::newReceipt());
    CfdiDoc_SetStampingService(doc.h, sixty.c_str());
    EXPECT_EQ(process(doc.h, fixture::demoCsd().cer, fixture::demoCsd().key, outPath("sixty")), CFDIDOC_E_SERVICE);
    EXPECT_EQ(std::string(CfdiDoc_GetValue(doc.h, 2)), "Servicio de timbrado no disponible: " + sixty);
}

// ---------------------------------------------------------------------------------------
// A certificate or key path that is no regular file of a CSD's size fails at once: a FIFO
// there would otherwise hold the call until someone writes to it, a device never ends.

struct UnusableCsdCase {
    const char* name;
    bool asKey;  // else as the certificate
    std::function<std::string(const std::string& folder)> make;
    const char* fragment;
};

std::string makeFifo(const std::string& path) {
    // Mode 0600. mkfifo fails if the path already exists, which the cleanup in FailsAtOnce
    // prevents.
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    return path;
}

// One byte past the largest CSD file the library reads.
std::string makeOversized(const std::string& path) {
    // 64 * 1024 + 1 = 65,537 bytes.
    fixture::writeFile(path, std::string(64 * 1024 + 1, '\x30'));
    return path;
}

// /dev/zero stands for a device that never ends. The folder case has an empty fragment, and
// find("") always matches, so only the code and the quoted path are checked for it.
const UnusableCsdCase kUnusable[] = {
    {"fifo_as_certificate", false, [](const std::string& folder) { return makeFifo(folder + "/fifo.cer"); },
     "no es un archivo regular"},
    {"fifo_as_key", true, [](const std::string& folder) { return makeFifo(folder + "/fifo.key"); },
     "no es un archivo regular"},
    {"endless_device_as_key", true, [](const std::string&) { return std::string("/dev/zero"); },
     "no es un archivo regular"},
    {"folder_as_certificate", false,
     [](const std::string& folder) {
         fs::create_directory(folder + "/carpeta.cer");
         return folder + "/carpeta.cer";
     },
     ""},
    {"oversized_certificate", false, [](const std::string& folder) { return makeOversized(folder + "/grande.cer"); },
     "demasiado grande"},
    {"oversized_key", true, [](const std::string& folder) { return makeOversized(folder + "/grande.key"); },
     "demasiado grande"},
};

class UnusableCsdFile : public ::testing::TestWithParam<UnusableCsdCase> {};

TEST_P(UnusableCsdFile, FailsAtOnce) {
    const UnusableCsdCase& c = GetParam();
    const std::string folder = fixture::tempDir() + "/unusable-" + c.name;
    // Clears files left by an earlier run, which would otherwise make mkfifo fail.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fixture::CsdFiles csd = fixture::demoCsd();
    const std::string path = c.make(folder);
    (c.asKey ? csd.key : csd.cer) = path;

    Handle doc(fixture::newReceipt());
    const std::string out = folder + "/x.XML";
    // Running the call on another thread lets the test notice a hang instead of blocking the whole
    // run.
    auto call = std::async(std::launch::async, [&] {
        return CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str());
    });
    // A guard against hanging the whole run, not a measurement: a blocked open is released by
    // a writer appearing at the FIFO.
    if (call.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the call waited on " << path;
        // Opening the write end without blocking releases a reader stuck in open. Closing it at
        // once then gives that reader end of file.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    // get() waits for the call to finish; after the release above it does return.
    EXPECT_EQ(call.get(), c.asKey ? CFDIDOC_E_KEY : CFDIDOC_E_CERTIFICATE);
    const std::string message = CfdiDoc_GetValue(doc.h, 2);
    EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
    // The path is expected in the shortened form shown() gives, converted to Windows-1252.
    EXPECT_NE(message.find(cfdidoc::utf8ToCp1252(cfdidoc::shown(path))), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnusableCsdFile, ::testing::ValuesIn(kUnusable),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The shared library shows the C interface and nothing else.

TEST(SharedLibrary, ExportsTheCInterfaceOnly) {
    // The library path comes from the build through ZELQOR_CFDIDOC_LIBRARY. RTLD_NOW resolves
    // every symbol at load time.
    void* lib = dlopen(ZELQOR_CFDIDOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"CfdiDoc_New", "CfdiDoc_SetPACInfo", "CfdiDoc_SetStampingService",
          "CfdiDoc_SetComprobanteInfo_cfdi33", "CfdiDoc_SetEmisorInfo_cfdi33",
          "CfdiDoc_SetReceptorInfo_cfdi33", "CfdiDoc_AddConcepto_cfdi33", "CfdiDoc_SetNomina12",
          "CfdiDoc_Nomina12SetEmisor", "CfdiDoc_Nomina12SetReceptor", "CfdiDoc_Nomina12SetPercepciones",
          "CfdiDoc_Nomina12AddPercepcion", "CfdiDoc_Nomina12AddHorasExtra",
          "CfdiDoc_Nomina12SetDeducciones", "CfdiDoc_Nomina12AddOtroPago",
          "CfdiDoc_Nomina12AddDeduccion", "CfdiDoc_ProcesaDocumento", "CfdiDoc_GetValue",
          "CfdiDoc_Free", "CfdiDoc_CerKeyMatch", "CfdiDoc_RecuperaPendiente", "CfdiDoc_SetNoOverwrite",
          "CfdiDoc_LeePendiente"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Two internal C++ functions, looked up by their mangled names, must not resolve from outside
    // the library.
    EXPECT_EQ(dlsym(lib, "_ZN7cfdidoc20cadenaOriginalCfdi33B5cxx11EP7_xmlDoc"), nullptr);
    EXPECT_EQ(dlsym(lib, "_ZN7cfdidoc6crypto4wipeERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
    // Deliberately not dlclose'd: the program never unloads it either.
}

}  // namespace
