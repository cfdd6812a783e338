// The real stamping providers (Finkok over SOAP, SW over REST) against a local fake of each:
// every kind of answer they give, and never two UUIDs for one receipt.
#include "document_fixture.h"
#include "encoding.h"
#include "fakepac_support.h"
#include "json.h"
#include "messages.h"
#include "pac.h"
#include "pending.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// Names one stamping provider in the two spellings the tests need. Each TEST_P of the
// parameterised suites runs once with kFinkok and once with kSw.
struct Provider {
    const char* service;  // as CfdiDoc_SetStampingService takes it
    const char* tag;      // as the fake's event log names it
};

// Both providers use the same string for the service and for the tag. The fields stay apart
// because service goes to the library, while tag goes to the fake's uuidsFor and count.
const Provider kFinkok{"finkok", "finkok"};
const Provider kSw{"sw", "sw"};

// Frees the library handle when the test's scope ends, so a failing ASSERT that returns early
// still releases it.
struct Handle {
    int32_t h;
    explicit Handle(int32_t handle) : h(handle) {}
    ~Handle() { CfdiDoc_Free(h); }
};

// Copies the library's C string into a std::string. As the assertions read them, index 1 holds the
// UUID and index 2 the message.
std::string valueOf(int32_t h, int index) { return CfdiDoc_GetValue(h, index); }
// The library takes and gives text in Windows-1252, so the UTF-8 literals in these tests pass
// through this before they are sent or searched for in value 2.
std::string cp1252(const std::string& utf8) { return cfdidoc::utf8ToCp1252(utf8); }

// The fake runs once per test program and is stopped when the program ends.
fakepac::Server* fake() {
    // Created by the first caller and kept in a function-local static. All tests share one server,
    // with its mode, event log and counters, and it is destroyed during static destruction at
    // exit. Its files live under tempDir()/fakepac.
    static std::unique_ptr<fakepac::Server> server;
    if (!server) server = std::make_unique<fakepac::Server>(fixture::tempDir() + "/fakepac");
    return server.get();
}

// Gives a new folio on each call: "7001" first, then "7002". Receipts of different tests never
// meet in the fake's per-receipt log, while a test that wants the same receipt twice reuses
// folio_.
std::string nextFolio() {
    static int n = 0;
    return std::to_string(7000 + ++n);
}

// Picks the provider and account on a handle. The password defaults to the fake's and is converted
// from UTF-8, because CfdiDoc_SetPACInfo takes Windows-1252. The SwToken tests pass an empty user
// with a token as the password.
void useAccount(int32_t h, const Provider& p, const std::string& user = fakepac::kUser,
                const std::string& passwordUtf8 = fakepac::kPassword) {
    CfdiDoc_SetStampingService(h, p.service);
    CfdiDoc_SetPACInfo(h, user.c_str(), cp1252(passwordUtf8).c_str());
}

// A valid receipt with its own folio, for the provider.
int32_t receipt(const Provider& p, const std::string& folio, const std::string& fecha) {
    // Only this header varies between receipts. Its "849.50" becomes the Total attribute that
    // ADamagedPendingFileIsNeitherSentNorRemoved later edits. The same folio and fecha give the
    // very same receipt, which the duplicate tests rely on.
    int32_t h = fixture::newReceipt(fecha);
    CfdiDoc_SetComprobanteInfo_cfdi33(h, "A", folio.c_str(), fecha.c_str(), "99", "", "1000.00", "150.50", "MXN", "",
                                      "849.50", "N", "PUE", "64000", "");
    useAccount(h, p);
    return h;
}

int issue(int32_t h, const std::string& out) {
    // Seals with the demo CSD and sends to whatever service the handle was given. The tests then
    // look for out, out + ".bmp" and out + ".pendiente".
    const fixture::CsdFiles csd = fixture::demoCsd();
    return CfdiDoc_ProcesaDocumento(h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str());
}

int recoverWithFreshHandle(const Provider& p, const std::string& pending, const std::string& out,
                           std::map<int, std::string>* values = nullptr) {
    // This handle carries no receipt, so recovery can use only what the pending file holds. The
    // values are copied out before the Handle leaves scope and frees the handle.
    Handle doc(CfdiDoc_New("3.3"));
    useAccount(doc.h, p);
    const int code = CfdiDoc_RecuperaPendiente(doc.h, pending.c_str(), out.c_str());
    if (values)
        for (int i = 1; i <= CFDIDOC_VALUE_COUNT; ++i) (*values)[i] = valueOf(doc.h, i);
    return code;
}

// Points the library's endpoint variables at the fake: its URL and CA, a 3000 ms connect limit, a
// read limit (10000 ms unless a test shortens it) and no delay between retries, so the retry tests
// stay quick. TearDown calls it again to undo any test that changed one of them.
void pointAtFake(long timeoutMs = 10000) {
    ::setenv("CFDIDOC_TEST_PAC_URL", fake()->url().c_str(), 1);
    ::setenv("CFDIDOC_TEST_PAC_CA", fake()->ca().c_str(), 1);
    ::setenv("CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS", "3000", 1);
    ::setenv("CFDIDOC_TEST_PAC_TIMEOUT_MS", std::to_string(timeoutMs).c_str(), 1);
    ::setenv("CFDIDOC_TEST_PAC_RETRY_DELAY_MS", "0", 1);
}

// Fixture for tests that need the fake. Each test gets an emptied folder named after itself, a
// fresh folio, the current local date and the fake in "ok" mode.
class PacTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty reason means the fake can run here. Otherwise every PacTest is skipped with
        // that reason instead of failing.
        const std::string why = fakepac::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        pointAtFake();
        // The fake's mode outlives a test because the server is shared, so each test starts from
        // "ok" whatever the last one left.
        fake()->control("ok");
        // The "BAD-REQUEST" count only grows over the whole program, so TearDown compares it with
        // this baseline rather than with zero.
        badRequestsBefore_ = fake()->count("BAD-REQUEST");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised names contain slashes. For example, suite "Providers/EachProvider" and
        // test "DuplicateIsSuccessWithTheFirstUuid/sw" give the folder
        // "pac-Providers-EachProvider-DuplicateIsSuccessWithTheFirstUuid-sw", which is one
        // directory rather than nested ones.
        for (char& c : name)
            if (c == '/') c = '-';
        folder_ = fixture::tempDir() + "/pac-" + name;
        // Removing the folder first matters: a pending file or output left by an earlier run would
        // make the library refuse or recover instead of stamping.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        folio_ = nextFolio();
        fecha_ = fixture::localNow();
    }

    void TearDown() override {
        // A skipped test never took the baseline, so there is nothing to compare and nothing to
        // restore.
        if (!fakepac::unavailableReason().empty()) return;
        // Every request the library sent was byte for byte the provider's kind of request.
        EXPECT_EQ(fake()->count("BAD-REQUEST"), badRequestsBefore_);
        // Restores the URL, CA and read limit for the next test, since a test may have pointed
        // them elsewhere.
        pointAtFake();
    }

    // Every PacTest writes to this one path. The QR bitmap goes beside it with ".bmp" appended,
    // and the pending file with ".pendiente" appended.
    std::string out() const { return folder_ + "/r.XML"; }
    std::string pending() const { return out() + ".pendiente"; }
    // The fake logs stamps under "A-" and the folio, matching the series "A" set in receipt().
    std::string receiptName() const { return "A-" + folio_; }

    // A receipt sent while the fake answers with mode, one that leaves no verdict: its
    // pending file stays. Returns the file's bytes.
    std::string leavePending(const Provider& p, const std::string& mode) {
        // The mode must leave no verdict, as "http500" or "drop" do. An empty result means no
        // pending file was kept, which callers check with ASSERT_FALSE before reusing or damaging
        // it.
        fake()->control(mode);
        Handle doc(receipt(p, folio_, fecha_));
        EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
        return fs::exists(pending()) ? tools::readFile(pending()) : std::string();
    }

    // Recovery with the fake answering normally: the receipt's one stamp, the pending file gone.
    void expectRecoveredAs(const Provider& p, const std::string& uuid) {
        // Puts the fake back to "ok" first, because the test usually left it failing. A count of 1
        // from uuidsFor proves recovery got the existing stamp and did not make a second one.
        fake()->control("ok");
        std::map<int, std::string> values;
        ASSERT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_OK) << values[2];
        EXPECT_EQ(values[1], uuid);
        EXPECT_EQ(fake()->uuidsFor(p.tag, receiptName()).size(), 1u);
        EXPECT_FALSE(fs::exists(pending()));
    }

    void expectNothingWritten(const std::string& path) const {
        // A failed issue must leave neither the XML nor its bitmap, so no half-written receipt can
        // pass for a stamped one.
        EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_FALSE(fs::exists(path + ".bmp")) << path;
    }

    // folder_ is emptied in SetUp. folio_ and fecha_ are kept so that a test can build exactly the
    // same receipt twice.
    std::string folder_;
    std::string folio_;
    std::string fecha_;
    int badRequestsBefore_ = 0;
};

// Instantiated near the end of the file with kFinkok and kSw; the test names end in "/finkok" and
// "/sw".
class EachProvider : public PacTest, public ::testing::WithParamInterface<Provider> {};

// ---------------------------------------------------------------------------------- success

TEST_P(EachProvider, StampWritesTheProvidersXmlAndQr) {
    // Checks the whole success path. The fake holds one UUID and value 1 equals it, the written
    // XML carries that UUID, SelloSAT equals value 6 and SelloCFD equals value 5, value 14 is the
    // folio, value 21 the service, and value 9 contains the UUID.
    const Provider& p = GetParam();
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_OK) << valueOf(doc.h, 2);

    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);
    EXPECT_EQ(valueOf(doc.h, 1), uuids[0]);
    EXPECT_TRUE(fs::exists(out() + ".bmp"));
    EXPECT_FALSE(fs::exists(pending()));
    const std::string xml = tools::readFile(out());
    EXPECT_NE(xml.find("UUID=\"" + uuids[0] + "\""), std::string::npos);
    EXPECT_NE(xml.find("SelloSAT=\"" + valueOf(doc.h, 6) + "\""), std::string::npos);
    EXPECT_NE(xml.find("SelloCFD=\"" + valueOf(doc.h, 5) + "\""), std::string::npos);
    EXPECT_EQ(valueOf(doc.h, 8), "AAA010101AAA");
    EXPECT_EQ(valueOf(doc.h, 21), p.service);
    EXPECT_EQ(valueOf(doc.h, 14), folio_);
    // Every value from 1 to 21 except 11 must be non-empty after a stamp.
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})
        EXPECT_STRNE(CfdiDoc_GetValue(doc.h, index), "") << "value " << index;
    EXPECT_NE(valueOf(doc.h, 9).find(uuids[0]), std::string::npos);
    // The schema check runs only when the shared folder is configured, and the QR decode only when
    // zbarimg is installed, so machines without them still run the rest.
    if (!fixture::sharedDir().empty()) {
        EXPECT_EQ(tools::satSchemaErrors(out()), "");
    }
    if (tools::haveTool("zbarimg")) {
        EXPECT_EQ(tools::zbarDecode(out() + ".bmp"), valueOf(doc.h, 9));
    }
}

// These plain TESTs repeat PacTest's skip, pointAtFake and "ok" by hand, and use folders of their
// own.
TEST(SwToken, LongLivedTokenAsThePasswordSkipsTheLogIn) {
    const std::string why = fakepac::unavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    pointAtFake();
    fake()->control("ok");
    const std::string folder = fixture::tempDir() + "/pac-token";
    fs::create_directories(folder);
    const std::string folio = nextFolio();
    Handle doc(receipt(kSw, folio, fixture::localNow()));
    // An empty user with the long-lived token as password. The count of "REQUEST sw authenticate"
    // must stay where it was, proving the token was used without a log-in.
    useAccount(doc.h, kSw, "", fakepac::kLongToken);
    const int logInsBefore = fake()->count("REQUEST sw authenticate");
    ASSERT_EQ(issue(doc.h, folder + "/t.XML"), CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("REQUEST sw authenticate"), logInsBefore);
    EXPECT_EQ(fake()->uuidsFor("sw", "A-" + folio).size(), 1u);
}

TEST(SwToken, ATokenTheProviderRefusesIsAnAccountRefusal) {
    const std::string why = fakepac::unavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    pointAtFake();
    fake()->control("ok");
    const std::string folder = fixture::tempDir() + "/pac-bad-token";
    fs::create_directories(folder);
    Handle doc(receipt(kSw, nextFolio(), fixture::localNow()));
    useAccount(doc.h, kSw, "", "TOKEN-REVOCADO-0000");
    // The revoked token must be reported through AU2001 but never quoted. No pending file is kept,
    // because the refusal is a verdict.
    EXPECT_EQ(issue(doc.h, folder + "/b.XML"), CFDIDOC_E_ACCOUNT) << valueOf(doc.h, 2);
    EXPECT_EQ(valueOf(doc.h, 2).find("TOKEN-REVOCADO"), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find("AU2001"), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_FALSE(fs::exists(folder + "/b.XML.pendiente"));
}

TEST(SwToken, ALogInThatFailsLeavesTheReceiptUnsent) {
    const std::string why = fakepac::unavailableReason();
    if (!why.empty()) GTEST_SKIP() << why;
    pointAtFake();
    // "http500-login" makes the log-in fail. The stamp count must not grow, so the receipt never
    // left, and neither a pending file nor an XML appears. The mode is reset by hand because a
    // plain TEST has no TearDown.
    fake()->control("http500-login");
    const std::string folder = fixture::tempDir() + "/pac-login";
    fs::create_directories(folder);
    const std::string folio = nextFolio();
    Handle doc(receipt(kSw, folio, fixture::localNow()));
    const int stampsBefore = fake()->count("REQUEST sw stamp");
    EXPECT_EQ(issue(doc.h, folder + "/l.XML"), CFDIDOC_E_SERVICE) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("REQUEST sw stamp"), stampsBefore);
    EXPECT_FALSE(fs::exists(folder + "/l.XML.pendiente"));
    EXPECT_FALSE(fs::exists(folder + "/l.XML"));
    fake()->control("ok");
}

// SW with neither user nor password (nor token) has nothing to send the receipt with: the
// message says nothing was sent, never that SW refused anything. No fake is needed: nothing
// reaches the network.
TEST(SwWithoutAccount, NothingIsSentAndTheMessageSaysSo) {
    // Needs no fake and no skip: the missing account is found before any connection is tried.
    const fixture::CsdFiles csd = fixture::demoCsd();
    const std::string folder = fixture::tempDir() + "/sw-no-account";
    fs::create_directories(folder);
    const std::string out = folder + "/n.XML";

    Handle doc(fixture::newReceipt());
    CfdiDoc_SetStampingService(doc.h, "sw");
    CfdiDoc_SetPACInfo(doc.h, "", "");
    EXPECT_EQ(CfdiDoc_ProcesaDocumento(doc.h, csd.cer.c_str(), csd.key.c_str(), csd.password.c_str(), out.c_str()),
              CFDIDOC_E_ACCOUNT);
    const std::string message = valueOf(doc.h, 2);
    // The exact message, converted to Windows-1252. Neither the pending file nor the XML may exist
    // afterwards.
    EXPECT_EQ(message, cp1252("No hay cuenta de timbrado para SW: falta el usuario y la contrase\xC3\xB1" "a o el "
                              "token. No se envi\xC3\xB3 nada."));
    EXPECT_FALSE(fs::exists(out + cfdidoc::kPendingSuffix));
    EXPECT_FALSE(fs::exists(out));

    // The same when recovering a receipt left pending with a token: the sealed XML stays.
    Handle sealedDoc(fixture::newReceipt());
    // A pending record is built directly with formatPending: service "sw", the sealed XML and the
    // send time, but no user. The handle that recovers it gets a service and no account at all.
    cfdidoc::PendingRecord record;
    record.sealedXml = fixture::seal(sealedDoc.h, csd).xml;
    record.service = "sw";
    record.sentAt = std::time(nullptr);
    const std::string pending = out + cfdidoc::kPendingSuffix;
    const std::string bytes = cfdidoc::formatPending(record);
    tools::writeFile(pending, bytes);
    Handle again(CfdiDoc_New("3.3"));
    CfdiDoc_SetStampingService(again.h, "sw");
    // Recovery without an account returns CFDIDOC_E_ACCOUNT. Value 2 must not hold the fragment
    // passed through cp1252, must contain the fragment written with a single escaped byte, and the
    // pending file must stay byte for byte as written.
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(again.h, pending.c_str(), out.c_str()), CFDIDOC_E_ACCOUNT);
    EXPECT_EQ(valueOf(again.h, 2).find(cp1252("rechaz\xC3\xB3")), std::string::npos) << valueOf(again.h, 2);
    EXPECT_NE(valueOf(again.h, 2).find("No se envi\xF3 nada. El XML sellado se conserva en"), std::string::npos)
        << valueOf(again.h, 2);
    EXPECT_EQ(tools::readFile(pending), bytes);
}

// A provider's refusal is quoted without a full stop of its own; what the library adds after
// it starts a new sentence.
TEST(PendingMessages, TheReasonEndsInAFullStopBeforeWhatFollows) {
    const cfdidoc::PendingFile pending("/tmp/r.XML.pendiente", "r.XML.pendiente", true);
    for (const std::string reason : {"SW rechaz\xC3\xB3 la cuenta de timbrado: AU2000 - Usuario no v\xC3\xA1lido",
                                     "Resultado desconocido con SW: respondi\xC3\xB3 con el error HTTP 500."}) {
        SCOPED_TRACE(reason);
        // The first reason has no full stop and gets one, while the second already ends in "." and
        // is used as it is. The message therefore never shows ".." or lacks a stop before the
        // library's next sentence.
        const std::string stem = reason.back() == '.' ? reason : reason + ".";
        // rfind(prefix, 0) == 0 tests for a prefix: both messages must begin with the reason, its
        // stop, a space and the library's next sentence.
        EXPECT_EQ(pending.keptForRetry(reason).rfind(stem + " El XML sellado se conserva en r.XML.pendiente", 0), 0u);
        EXPECT_EQ(pending.keptForRecovery(reason).rfind(stem + " El comprobante pudo quedar timbrado", 0), 0u);
    }
}

// ---------------------------------------------------------------------------------- refusals

struct RefusalCase {
    const char* kind;  // the fake's refuse-<kind> and the key of its refusals.json
    int code;
};

// One row per refusal class. kind names the fake's "refuse-<kind>" mode and the key in its
// refusals.json, and code is what CfdiDoc_ProcesaDocumento must return.
const RefusalCase kRefusals[] = {
    {"seal", CFDIDOC_E_SEAL_REFUSED}, {"rfc", CFDIDOC_E_RFC_REFUSED},   {"date", CFDIDOC_E_DATE_REFUSED},
    {"account", CFDIDOC_E_ACCOUNT},   {"credit", CFDIDOC_E_CREDIT},     {"document", CFDIDOC_E_DOCUMENT},
};

// The provider's own words for a refusal, from the fake's wire messages.
std::string providerWords(const Provider& p, const std::string& kind) {
    // Reads the same files the fake answers from, so the expected words cannot drift from what
    // went over the wire.
    const std::string dir = fakepac::scriptDir() + "/fixtures/" + p.tag;
    // For kSw an account refusal comes from the log-in, not from the stamp call, so its words are
    // in authenticate_refused.json.
    if (std::string(p.tag) == "sw" && kind == "account") {
        const auto answer = cfdidoc::json::parse(tools::readFile(dir + "/authenticate_refused.json"));
        return answer->get("message")->string();
    }
    const auto table = cfdidoc::json::parse(tools::readFile(dir + "/refusals.json"));
    const cfdidoc::json::Value* entry = table->get(kind);
    // kSw is matched by the bare message. kFinkok is matched by code, " - " and message, the same
    // shape as the probe table's "300 - ..." text.
    if (std::string(p.tag) == "sw") return entry->get("message")->string();
    return entry->get("code")->string() + " - " + entry->get("message")->string();
}

// Every RefusalCase is combined with both providers, giving 2 × 6 = 12 tests named like
// "finkok_seal".
class Refusals : public PacTest, public ::testing::WithParamInterface<std::tuple<Provider, RefusalCase>> {};

TEST_P(Refusals, EachClassHasItsCodeAndTheProvidersWordsAndNoXml) {
    // A refusal is a verdict. The test expects the class's own code, the provider's words in the
    // message, an empty value 1, no XML or bitmap, no pending file and no stamp at the fake.
    const auto& [p, c] = GetParam();
    fake()->control(std::string("refuse-") + c.kind);
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), c.code) << valueOf(doc.h, 2);
    const std::string message = valueOf(doc.h, 2);
    EXPECT_NE(message.find(cp1252(providerWords(p, c.kind))), std::string::npos) << message;
    EXPECT_EQ(valueOf(doc.h, 1), "");
    expectNothingWritten(out());
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(fake()->uuidsFor(p.tag, receiptName()).empty());
}

TEST_P(EachProvider, WrongPasswordIsAnAccountRefusalThatNeverShowsTheAccount) {
    const Provider& p = GetParam();
    // The UTF-8 bytes of a wrong password with a non-ASCII letter, so the check also covers the
    // Windows-1252 form the library was given.
    const std::string wrong = "Equivocada-Contrase\xC3\xB1" "a-4417";
    Handle doc(receipt(p, folio_, fecha_));
    useAccount(doc.h, p, fakepac::kUser, wrong);
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_ACCOUNT) << valueOf(doc.h, 2);
    const std::string message = valueOf(doc.h, 2);
    // Neither the password, in the form the library received, nor the user may appear in the
    // message.
    EXPECT_EQ(message.find(cp1252(wrong)), std::string::npos) << message;
    EXPECT_EQ(message.find(fakepac::kUser), std::string::npos) << message;
    expectNothingWritten(out());
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_P(EachProvider, AnAccountEchoedByTheProviderIsBlankedOut) {
    const Provider& p = GetParam();
    // In "refuse-echo" mode the fake's refusal text repeats the account. The library must class it
    // as a document refusal and show "***" where the user and password were.
    fake()->control("refuse-echo");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_DOCUMENT) << valueOf(doc.h, 2);
    const std::string message = valueOf(doc.h, 2);
    EXPECT_EQ(message.find(cp1252(fakepac::kPassword)), std::string::npos) << message;
    EXPECT_EQ(message.find(fakepac::kUser), std::string::npos) << message;
    EXPECT_NE(message.find("***"), std::string::npos) << message;
}

// ------------------------------------------------------------------- no verdict, then recovery

TEST_P(EachProvider, ServerErrorIsAnUnknownResultAndRecoveryStampsTheSameBytesOnce) {
    const Provider& p = GetParam();
    // A 500 answer after sending proves nothing either way, so the result is unknown and the
    // message names the pending file. The file keeps the sealed XML, which has a Sello attribute
    // but no TimbreFiscalDigital yet.
    fake()->control("http500");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find("Resultado desconocido"), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find(cp1252(cfdidoc::shown(pending()))), std::string::npos) << valueOf(doc.h, 2);
    expectNothingWritten(out());
    ASSERT_TRUE(fs::exists(pending()));
    const std::string sentBytes = cfdidoc::parsePending(tools::readFile(pending()), pending()).sealedXml;
    EXPECT_EQ(sentBytes.find("TimbreFiscalDigital"), std::string::npos);
    EXPECT_NE(sentBytes.find("Sello=\""), std::string::npos);

    fake()->control("ok");
    ASSERT_EQ(recoverWithFreshHandle(p, pending(), out()), CFDIDOC_OK);
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(fs::exists(out() + ".bmp"));
    // The provider stamped exactly the bytes kept: its XML is them with the stamp put in.
    const std::string stamped = tools::readFile(out());
    // The stamp must be inserted just before the last </cfdi:Complemento> and nowhere else. For
    // example, if sentBytes is 5000 bytes with the tag at 4900, stamped must begin with those 4900
    // bytes and end with the same last 100.
    const std::size_t cut = sentBytes.rfind("</cfdi:Complemento>");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ(stamped.substr(0, cut), sentBytes.substr(0, cut));
    EXPECT_EQ(stamped.substr(stamped.size() - (sentBytes.size() - cut)), sentBytes.substr(cut));
    EXPECT_NE(stamped.find(uuids[0]), std::string::npos);
}

TEST_P(EachProvider, SlowAnswerIsAnUnknownResultAndRecoveryGivesTheSameUuid) {
    const Provider& p = GetParam();
    // Cuts the read limit to 1500 ms so that the library stops waiting on the "slow" answer and
    // reports an unknown result.
    pointAtFake(1500);
    fake()->control("slow", 0, 4);
    Handle doc(receipt(p, folio_, fecha_));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    // A total under 3800 ms shows the read limit cut the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3800));
    expectNothingWritten(out());
    ASSERT_TRUE(fs::exists(pending()));
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    // The fake stamped before its slow answer, so a stamp exists that the library never saw.
    // Recovery must return that stamp, not a new one.
    ASSERT_EQ(uuids.size(), 1u) << "the fake stamped before its slow answer";

    // Nothing seals this receipt again while its outcome is unknown.
    const int requestsBefore = fake()->count("REQUEST");
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT);
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);

    // Restores the 10000 ms read limit before recovering.
    pointAtFake();
    expectRecoveredAs(p, uuids[0]);
    EXPECT_NE(tools::readFile(out()).find(uuids[0]), std::string::npos);
}

TEST_P(EachProvider, DroppedConnectionIsAnUnknownResultAndRecoveryGivesTheSameUuid) {
    const Provider& p = GetParam();
    // "drop" ends the connection after the fake has stamped, so the library has no answer and
    // keeps the pending file.
    fake()->control("drop");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    expectNothingWritten(out());
    ASSERT_TRUE(fs::exists(pending()));
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);

    expectRecoveredAs(p, uuids[0]);
    // A second recovery finds nothing left to settle.
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out()), CFDIDOC_E_ARGUMENT);
}

TEST_P(EachProvider, RecoveryFillsTheValuesAsProcesaDocumentoDoes) {
    const Provider& p = GetParam();
    // The first issue leaves the receipt pending, with a stamp at the fake that the library never
    // saw.
    fake()->control("drop");
    Handle first(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(first.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(first.h, 2);

    // The very same receipt issued again: the provider answers with the first stamp.
    fake()->control("ok");
    // A second handle with the same folio and fecha is the same receipt. In "ok" mode its issue to
    // another path succeeds with the first stamp and provides the values that ProcesaDocumento
    // fills.
    Handle again(receipt(p, folio_, fecha_));
    const std::string otherOut = folder_ + "/same.XML";
    ASSERT_EQ(issue(again.h, otherOut), CFDIDOC_OK) << valueOf(again.h, 2);

    std::map<int, std::string> values;
    ASSERT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_OK) << values[2];
    // Every value must match except the two paths, which must point at the recovery's own output.
    // The two QR bitmaps must also be byte for byte equal.
    for (int index = 1; index <= CFDIDOC_VALUE_COUNT; ++index) {
        if (index == CFDIDOC_VALUE_XML_PATH || index == CFDIDOC_VALUE_QR_BMP_PATH) continue;
        EXPECT_EQ(values[index], valueOf(again.h, index)) << "value " << index;
    }
    EXPECT_EQ(values[CFDIDOC_VALUE_XML_PATH], out());
    EXPECT_EQ(values[CFDIDOC_VALUE_QR_BMP_PATH], out() + ".bmp");
    EXPECT_EQ(tools::readFile(out() + ".bmp"), tools::readFile(otherOut + ".bmp"));
    EXPECT_EQ(fake()->uuidsFor(p.tag, receiptName()).size(), 1u);
}

TEST_P(EachProvider, DuplicateIsSuccessWithTheFirstUuid) {
    const Provider& p = GetParam();
    // Two handles with the same folio and fecha send the same receipt twice. The fake logs one
    // DUPLICATE line and answers with the first stamp; the library counts that as success and
    // writes identical XML.
    Handle first(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(first.h, out()), CFDIDOC_OK) << valueOf(first.h, 2);
    Handle second(receipt(p, folio_, fecha_));
    const std::string secondOut = folder_ + "/second.XML";
    ASSERT_EQ(issue(second.h, secondOut), CFDIDOC_OK) << valueOf(second.h, 2);
    EXPECT_EQ(valueOf(second.h, 1), valueOf(first.h, 1));
    EXPECT_EQ(fake()->uuidsFor(p.tag, receiptName()).size(), 1u);
    EXPECT_EQ(fake()->count(std::string("DUPLICATE ") + p.tag + " " + receiptName()), 1);
    EXPECT_EQ(tools::readFile(secondOut), tools::readFile(out()));
}

TEST_P(EachProvider, AnEarlierStampWithAnotherSealIsNotTaken) {
    const Provider& p = GetParam();
    // In "foreign307" mode the fake answers that the receipt already has a stamp, but under a seal
    // other than this receipt's. The library must not take that stamp, so the outcome stays
    // unknown and the pending file stays.
    fake()->control("foreign307");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find("no corresponde a este comprobante"), std::string::npos) << valueOf(doc.h, 2);
    expectNothingWritten(out());
    EXPECT_TRUE(fs::exists(pending()));
}

TEST_F(PacTest, FinkokAnswering307WithoutTheStampIsAskedForIt) {
    // The first issue leaves the stamp at the fake. "307-empty" then answers the second issue with
    // a 307 that carries no stamp, and the library must make exactly one "stamped" request to
    // fetch it.
    Handle first(receipt(kFinkok, folio_, fecha_));
    ASSERT_EQ(issue(first.h, out()), CFDIDOC_OK) << valueOf(first.h, 2);
    fake()->control("307-empty");
    const int askedBefore = fake()->count("REQUEST finkok stamped");
    Handle second(receipt(kFinkok, folio_, fecha_));
    const std::string secondOut = folder_ + "/second.XML";
    ASSERT_EQ(issue(second.h, secondOut), CFDIDOC_OK) << valueOf(second.h, 2);
    EXPECT_EQ(valueOf(second.h, 1), valueOf(first.h, 1));
    EXPECT_EQ(fake()->count("REQUEST finkok stamped"), askedBefore + 1);
    EXPECT_EQ(fake()->uuidsFor("finkok", receiptName()).size(), 1u);
}

// --------------------------------------------------------------------- failures before sending

TEST_P(EachProvider, FailedHandshakesAreTriedAgainWithTheSameBytes) {
    const Provider& p = GetParam();
    // The fake fails the next two TLS handshakes and the third attempt succeeds. One UUID shows
    // the retries did not stamp twice.
    fake()->control("ok", 2);
    const int failedBefore = fake()->count("HANDSHAKE-FAILED");
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("HANDSHAKE-FAILED"), failedBefore + 2);
    EXPECT_EQ(fake()->uuidsFor(p.tag, receiptName()).size(), 1u);
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_P(EachProvider, NoConnectionAfterThreeRetriesIsNotStampedAndLeavesNothing) {
    const Provider& p = GetParam();
    // With 100 failures queued every attempt fails: one try plus three retries gives exactly 4
    // HANDSHAKE-FAILED lines. After only failed handshakes the result is CFDIDOC_E_SERVICE, with
    // no pending file and no stamp.
    fake()->control("ok", 100);
    const int failedBefore = fake()->count("HANDSHAKE-FAILED");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_SERVICE) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("HANDSHAKE-FAILED"), failedBefore + 4);
    expectNothingWritten(out());
    EXPECT_FALSE(fs::exists(pending()));
    EXPECT_TRUE(fake()->uuidsFor(p.tag, receiptName()).empty());
}

TEST_P(EachProvider, AServerCertificateNotTrustedIsRefused) {
    const Provider& p = GetParam();
    ::setenv("CFDIDOC_TEST_PAC_CA", fake()->otherCa().c_str(), 1);
    const int requestsBefore = fake()->count("REQUEST");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_SERVICE) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find("no es de confianza"), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    expectNothingWritten(out());
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_P(EachProvider, APendingNameThatIsAFolderIsRefusedBeforeSending) {
    const Provider& p = GetParam();
    // A directory at the pending path stops the library from writing the pending file. It must
    // refuse with CFDIDOC_E_WRITE before sending anything and leave the directory in place.
    fs::create_directory(pending());
    const int requestsBefore = fake()->count("REQUEST");
    Handle doc(receipt(p, folio_, fecha_));
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_WRITE) << valueOf(doc.h, 2);
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    EXPECT_TRUE(fs::is_directory(pending()));
}

// ----------------------------------------------------------------------------- recovery paths

TEST_P(EachProvider, RecoveryWithoutAConnectionKeepsThePendingFile) {
    const Provider& p = GetParam();
    fake()->control("drop");
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    const std::string kept = tools::readFile(pending());

    // During this recovery every handshake fails, so the result is unknown and the pending file
    // stays byte for byte. Back in "ok" mode, a second recovery succeeds with a single UUID.
    fake()->control("ok", 100);
    std::map<int, std::string> values;
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_UNKNOWN_RESULT) << values[2];
    EXPECT_EQ(tools::readFile(pending()), kept);
    expectNothingWritten(out());

    fake()->control("ok");
    ASSERT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_OK) << values[2];
    EXPECT_EQ(fake()->uuidsFor(p.tag, receiptName()).size(), 1u);
}

TEST_P(EachProvider, RecoveryOfAReceiptTheProviderRefusesRemovesThePendingFile) {
    const Provider& p = GetParam();
    // "http500" leaves the receipt pending with no stamp at the fake.
    fake()->control("http500");
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);

    // A date refusal during recovery is a verdict on the kept bytes, so the pending file is
    // removed and nothing is written.
    fake()->control("refuse-date");
    std::map<int, std::string> values;
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_DATE_REFUSED) << values[2];
    EXPECT_NE(values[2].find(cp1252(providerWords(p, "date"))), std::string::npos) << values[2];
    EXPECT_FALSE(fs::exists(pending()));
    expectNothingWritten(out());
    EXPECT_TRUE(fake()->uuidsFor(p.tag, receiptName()).empty());
}

TEST_P(EachProvider, RecoveryRefusedForTheAccountKeepsThePendingFile) {
    const Provider& p = GetParam();
    fake()->control("drop");
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);

    // An account refusal says nothing about the receipt, so the pending file stays for a later
    // recovery with a working account.
    fake()->control("refuse-account");
    std::map<int, std::string> values;
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_ACCOUNT) << values[2];
    EXPECT_TRUE(fs::exists(pending()));
    expectNothingWritten(out());
}

TEST_P(EachProvider, ADamagedPendingFileIsNeitherSentNorRemoved) {
    const Provider& p = GetParam();
    fake()->control("http500");
    Handle doc(receipt(p, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_E_UNKNOWN_RESULT) << valueOf(doc.h, 2);
    std::string bytes = tools::readFile(pending());
    // Changes one character of the Total in the kept XML so the bytes no longer match the header.
    // The 14 is the length of Total="849.50".
    const std::size_t at = bytes.find("Total=\"849.50\"");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 14, "Total=\"849.51\"");
    tools::writeFile(pending(), bytes);

    fake()->control("ok");
    const int requestsBefore = fake()->count("REQUEST");
    std::map<int, std::string> values;
    // The damaged file gives CFDIDOC_E_DOCUMENT with the expected fragment in value 2. No request
    // reaches the fake, and the file stays as it was for inspection.
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_DOCUMENT) << values[2];
    EXPECT_NE(values[2].find("da\xF1" "ado"), std::string::npos) << values[2];
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    EXPECT_EQ(tools::readFile(pending()), bytes);
    expectNothingWritten(out());
}

TEST_P(EachProvider, RecoveryArgumentsAreChecked) {
    const Provider& p = GetParam();
    Handle doc(CfdiDoc_New("3.3"));
    useAccount(doc.h, p);
    // Each bad argument gives CFDIDOC_E_ARGUMENT: a null pending path, an empty output path, and a
    // pending path with no file, whose message contains "No existe".
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(doc.h, nullptr, out().c_str()), CFDIDOC_E_ARGUMENT);
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(doc.h, pending().c_str(), ""), CFDIDOC_E_ARGUMENT);
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(doc.h, pending().c_str(), out().c_str()), CFDIDOC_E_ARGUMENT);
    EXPECT_NE(valueOf(doc.h, 2).find("No existe"), std::string::npos) << valueOf(doc.h, 2);
    // An existing pending file is refused when the handle's service is "sandbox", and the file
    // stays. A handle 1000 past a live one gives CFDIDOC_E_HANDLE.
    tools::writeFile(pending(), "<cfdi:Comprobante/>");
    CfdiDoc_SetStampingService(doc.h, "sandbox");
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(doc.h, pending().c_str(), out().c_str()), CFDIDOC_E_ARGUMENT);
    EXPECT_TRUE(fs::exists(pending()));
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(doc.h + 1000, pending().c_str(), out().c_str()), CFDIDOC_E_HANDLE);
}

// ------------------------------------------------------------- never over an existing receipt

TEST_P(EachProvider, AnExistingOutputIsRefusedBeforeAnythingIsSent) {
    const Provider& p = GetParam();
    // Runs for the XML and then for the bitmap. With no-overwrite set, either file being present
    // stops the issue before any request; the message names that file, which stays untouched, and
    // no pending file is kept. Each pass removes its own file so the next pass starts clean.
    for (const char* suffix : {"", ".bmp"}) {
        SCOPED_TRACE(suffix);
        const std::string taken = out() + suffix;
        tools::writeFile(taken, "recibo anterior");
        const int requestsBefore = fake()->count("REQUEST");
        Handle doc(receipt(p, folio_, fecha_));
        CfdiDoc_SetNoOverwrite(doc.h, 1);
        EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(doc.h, 2);
        EXPECT_NE(valueOf(doc.h, 2).find(cp1252(cfdidoc::shown(taken))), std::string::npos) << valueOf(doc.h, 2);
        EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
        EXPECT_EQ(tools::readFile(taken), "recibo anterior");
        EXPECT_FALSE(fs::exists(pending()));
        fs::remove(taken);
    }
}

TEST_P(EachProvider, RecoveryOntoAnExistingOutputIsRefusedBeforeSending) {
    const Provider& p = GetParam();
    // With a real pending file and an existing output, recovery under no-overwrite must stop
    // before sending and keep both files exactly as they were.
    const std::string kept = leavePending(p, "http500");
    ASSERT_FALSE(kept.empty());
    tools::writeFile(out(), "recibo anterior");

    fake()->control("ok");
    const int requestsBefore = fake()->count("REQUEST");
    Handle again(CfdiDoc_New("3.3"));
    useAccount(again.h, p);
    CfdiDoc_SetNoOverwrite(again.h, 1);
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(again.h, pending().c_str(), out().c_str()), CFDIDOC_E_OUTPUT_EXISTS)
        << valueOf(again.h, 2);
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    EXPECT_EQ(tools::readFile(out()), "recibo anterior");
    EXPECT_EQ(tools::readFile(pending()), kept);
}

// A file taking the receipt's name while the provider stamps is kept, and so is the stamp.
TEST_P(EachProvider, AFileAppearingWhileStampingIsKeptAndTheStampToo) {
    const Provider& p = GetParam();
    // When the hook gets out() as the destination and nothing is there yet, it writes a file
    // there, as another process might while the stamp is on its way. The empty error_code reports
    // no failure.
    fixture::HookGuard hook([&](const std::string& destination) {
        if (destination == out() && !fs::exists(out())) tools::writeFile(out(), "de otro proceso");
        return std::error_code();
    });
    Handle doc(receipt(p, folio_, fecha_));
    CfdiDoc_SetNoOverwrite(doc.h, 1);
    // The library must not overwrite the other file. It returns CFDIDOC_E_OUTPUT_EXISTS, keeps the
    // stamp as "r-<uuid>.XML" with its bitmap, and names both the UUID and that path in the
    // message.
    EXPECT_EQ(issue(doc.h, out()), CFDIDOC_E_OUTPUT_EXISTS) << valueOf(doc.h, 2);
    EXPECT_EQ(tools::readFile(out()), "de otro proceso");
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);
    const std::string kept = folder_ + "/r-" + uuids[0] + ".XML";
    EXPECT_NE(valueOf(doc.h, 2).find(uuids[0]), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_NE(valueOf(doc.h, 2).find(cp1252(cfdidoc::shown(kept))), std::string::npos) << valueOf(doc.h, 2);
    EXPECT_NE(tools::readFile(kept).find("UUID=\"" + uuids[0] + "\""), std::string::npos);
    EXPECT_TRUE(fs::exists(kept + ".bmp"));
    // Not issued again before the operator has looked: the pending file stays.
    EXPECT_TRUE(fs::exists(pending()));
}

// ---------------------------------------------------------------- what the pending file says

std::string headerValue(const std::string& bytes, const std::string& key) {
    // Reads a header field, a "key=value" line after a newline and before the first blank line. In
    // "CFDIDOC-PENDIENTE 1\nservicio=sw\n\n<?xml" the key "servicio" gives "sw"; a key that is
    // missing, or found only after the blank line, gives "(none)".
    const std::string start = "\n" + key + "=";
    const std::size_t at = bytes.find(start);
    if (at == std::string::npos || at > bytes.find("\n\n")) return "(none)";
    const std::size_t from = at + start.size();
    return bytes.substr(from, bytes.find('\n', from) - from);
}

TEST_P(EachProvider, ThePendingFileRecordsServiceUserAndHashButNeverThePassword) {
    const Provider& p = GetParam();
    const std::string bytes = leavePending(p, "http500");
    ASSERT_FALSE(bytes.empty());
    // The file is a version line, header lines, a blank line and then the sealed XML. sha256 and
    // longitud must describe exactly the bytes after the blank line.
    EXPECT_EQ(bytes.rfind("CFDIDOC-PENDIENTE 1\n", 0), 0u);
    EXPECT_EQ(headerValue(bytes, "servicio"), p.service);
    EXPECT_EQ(headerValue(bytes, "usuario"), fakepac::kUser);
    const std::string sealed = bytes.substr(bytes.find("\n\n") + 2);
    EXPECT_EQ(headerValue(bytes, "sha256"), cfdidoc::pac::sha256Hex(sealed));
    EXPECT_EQ(headerValue(bytes, "longitud"), std::to_string(sealed.size()));
    EXPECT_EQ(sealed.rfind("<?xml", 0), 0u);
    // The password must be absent in both UTF-8 and Windows-1252 form. The permission bits must be
    // exactly 0600: read and write for the owner only.
    for (const std::string& secret : {std::string(fakepac::kPassword), cp1252(fakepac::kPassword)})
        EXPECT_EQ(bytes.find(secret), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(pending().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // CfdiDoc_LeePendiente must report the same header through the handle's values, and reading
    // must leave the file's bytes unchanged.
    Handle reader(CfdiDoc_New("3.3"));
    ASSERT_EQ(CfdiDoc_LeePendiente(reader.h, pending().c_str()), CFDIDOC_OK) << valueOf(reader.h, 2);
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_SERVICE), p.service);
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_PENDING_USER), fakepac::kUser);
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_PENDING_SHA256), cfdidoc::pac::sha256Hex(sealed));
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_PENDING_SENT), headerValue(bytes, "enviado"));
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_FOLIO), folio_);
    EXPECT_EQ(tools::readFile(pending()), bytes);
}

// One way a recovery's account can differ from the account recorded in the pending file.
struct OtherAccountCase {
    const char* name;
    const char* service;  // null: the provider's own
    const char* user;     // null: the account's own
};

// Four cases: another user, an empty user (the token form), the same provider's test service, and
// the other provider.
const OtherAccountCase kOtherAccounts[] = {
    {"other_user", nullptr, "otro-usuario@zelqor.test"},
    {"token_instead_of_user", nullptr, ""},
    {"demo_service", "demo", nullptr},
    {"other_provider", "other", nullptr},
};

// Every case is combined with both providers, giving eight tests named like "sw_other_user".
class OtherAccount : public PacTest, public ::testing::WithParamInterface<std::tuple<Provider, OtherAccountCase>> {};

TEST_P(OtherAccount, RecoveryIsRefusedWithoutSendingAnything) {
    const auto& [p, c] = GetParam();
    const std::string kept = leavePending(p, "http500");
    ASSERT_FALSE(kept.empty());

    fake()->control("ok");
    std::string service = p.service;
    // "demo" maps to the provider's test service ("sw-test" or "finkok-demo"), and "other" maps to
    // the other provider. A null service keeps the provider's own.
    if (c.service && std::string(c.service) == "demo") service = std::string(p.service) == "sw" ? "sw-test" : "finkok-demo";
    if (c.service && std::string(c.service) == "other") service = std::string(p.service) == "sw" ? "finkok" : "sw";
    const int requestsBefore = fake()->count("REQUEST");
    Handle again(CfdiDoc_New("3.3"));
    CfdiDoc_SetStampingService(again.h, service.c_str());
    CfdiDoc_SetPACInfo(again.h, c.user ? c.user : fakepac::kUser, cp1252(fakepac::kPassword).c_str());
    // Any mismatch gives CFDIDOC_E_PENDING_ACCOUNT before any request. The message names the
    // service and user the file records, never the password, and neither file changes.
    EXPECT_EQ(CfdiDoc_RecuperaPendiente(again.h, pending().c_str(), out().c_str()), CFDIDOC_E_PENDING_ACCOUNT)
        << valueOf(again.h, 2);
    const std::string message = valueOf(again.h, 2);
    EXPECT_NE(message.find(std::string("servicio ") + p.service + " con el usuario " + fakepac::kUser),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find(cp1252(fakepac::kPassword)), std::string::npos) << message;
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    EXPECT_EQ(tools::readFile(pending()), kept);
    expectNothingWritten(out());
}

INSTANTIATE_TEST_SUITE_P(Providers, OtherAccount,
                         ::testing::Combine(::testing::Values(kFinkok, kSw), ::testing::ValuesIn(kOtherAccounts)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).tag) + "_" + std::get<1>(info.param).name;
                         });

// A mode the fake uses while answering a recovery, and the code the library must return for that
// answer.
struct KeptCase {
    const char* mode;  // the fake's answer to the recovery
    int code;
};

class RecoveryThatProvesNothing : public PacTest,
                                  public ::testing::WithParamInterface<std::tuple<Provider, KeptCase>> {};

// Each of these answers leaves it unsettled whether the receipt was stamped. The pending file must
// stay byte for byte, and the message must name it so the operator can recover later.
TEST_P(RecoveryThatProvesNothing, KeepsThePendingFile) {
    const auto& [p, c] = GetParam();
    const std::string kept = leavePending(p, "http500");
    ASSERT_FALSE(kept.empty());

    fake()->control(c.mode);
    std::map<int, std::string> values;
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), c.code) << values[2];
    EXPECT_NE(values[2].find(cp1252(cfdidoc::shown(pending()))), std::string::npos) << values[2];
    EXPECT_EQ(tools::readFile(pending()), kept);
    expectNothingWritten(out());
}

// Account and credit refusals concern the account rather than the receipt, and a 500 gives no
// verdict.
const KeptCase kKept[] = {
    {"refuse-account", CFDIDOC_E_ACCOUNT},
    {"refuse-credit", CFDIDOC_E_CREDIT},
    {"http500", CFDIDOC_E_UNKNOWN_RESULT},
};

INSTANTIATE_TEST_SUITE_P(Providers, RecoveryThatProvesNothing,
                         ::testing::Combine(::testing::Values(kFinkok, kSw), ::testing::ValuesIn(kKept)),
                         [](const auto& info) {
                             // Test names take no '-', so "refuse-credit" with kSw becomes
                             // "sw_refuse_credit".
                             std::string mode = std::get<1>(info.param).mode;
                             for (char& ch : mode)
                                 if (ch == '-') ch = '_';
                             return std::string(std::get<0>(info.param).tag) + "_" + mode;
                         });

TEST_P(EachProvider, APendingFileOfTheOlderFormStillRecovers) {
    const Provider& p = GetParam();
    // The pending file keeps only the bytes after the header's blank line, while the fake already
    // holds a stamp from the drop.
    const std::string bytes = leavePending(p, "drop");
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);
    // The bare sealed XML, as pending files were written before they had a header.
    tools::writeFile(pending(), bytes.substr(bytes.find("\n\n") + 2));

    // A file without a header reads with empty service, user and send time, and still recovers the
    // same UUID.
    Handle reader(CfdiDoc_New("3.3"));
    ASSERT_EQ(CfdiDoc_LeePendiente(reader.h, pending().c_str()), CFDIDOC_OK) << valueOf(reader.h, 2);
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_SERVICE), "");
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_PENDING_USER), "");
    EXPECT_EQ(valueOf(reader.h, CFDIDOC_VALUE_PENDING_SENT), "");

    expectRecoveredAs(p, uuids[0]);
}

TEST_P(EachProvider, AWriteFailureAfterARecoveredStampKeepsThePendingFile) {
    const Provider& p = GetParam();
    const std::string kept = leavePending(p, "drop");
    const auto uuids = fake()->uuidsFor(p.tag, receiptName());
    ASSERT_EQ(uuids.size(), 1u);
    {
        // The hook fails every write to out() with an I/O error. Recovery returns CFDIDOC_E_WRITE
        // with the recovered UUID in value 2 and keeps the pending file. Once the hook's scope
        // ends, recovery succeeds with the same UUID.
        fixture::HookGuard hook([&](const std::string& destination) {
            return destination == out() ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        fake()->control("ok");
        std::map<int, std::string> values;
        EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_WRITE) << values[2];
        EXPECT_NE(values[2].find(uuids[0]), std::string::npos) << values[2];
        EXPECT_EQ(tools::readFile(pending()), kept);
        expectNothingWritten(out());
    }
    expectRecoveredAs(p, uuids[0]);
}

// A way to damage a pending file, and the Windows-1252 text value 2 must then contain.
struct DamageCase {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    const char* fragment;  // in value 2, Windows-1252
};

// cut_in_the_header keeps "sha256=" plus 13 characters of its value (7 + 13 = 20). bytes_added
// appends one newline so the length no longer matches. hash_changed sets the first hash character
// to '1' if it was '0' and to '0' otherwise, which always changes it.
const DamageCase kDamages[] = {
    {"cut_in_the_xml", [](const std::string& b) { return b.substr(0, b.size() - 40); }, "cortado"},
    {"cut_in_the_header", [](const std::string& b) { return b.substr(0, b.find("sha256=") + 20); }, "cortado"},
    {"cut_to_the_header", [](const std::string& b) { return b.substr(0, b.find("\n\n") + 2); }, "cortado"},
    {"bytes_added", [](const std::string& b) { return b + "\n"; }, "cortado o alterado"},
    {"hash_changed",
     [](const std::string& b) {
         std::string changed = b;
         const std::size_t at = changed.find("sha256=") + 7;
         changed[at] = changed[at] == '0' ? '1' : '0';
         return changed;
     },
     "SHA-256"},
    {"header_line_lost",
     [](const std::string& b) {
         // Removes from the start of the sha256 line through its newline, so the file keeps the
         // other header lines and the XML intact.
         const std::size_t at = b.find("sha256=");
         return b.substr(0, at) + b.substr(b.find('\n', at) + 1);
     },
     "encabezado incompleto"},
};

// Runs each damage with kFinkok only, and names the test after the case.
class DamagedPending : public PacTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedPending, IsRefusedKeptAndNothingIsSent) {
    const DamageCase& c = GetParam();
    // The bytes of a real pending file from an "http500" issue, damaged and written back in place.
    const std::string damaged = c.damage(leavePending(kFinkok, "http500"));
    tools::writeFile(pending(), damaged);

    fake()->control("ok");
    const int requestsBefore = fake()->count("REQUEST");
    std::map<int, std::string> values;
    // Recovery and CfdiDoc_LeePendiente must both return CFDIDOC_E_DOCUMENT. Nothing is sent, and
    // the damaged bytes stay exactly as written.
    EXPECT_EQ(recoverWithFreshHandle(kFinkok, pending(), out(), &values), CFDIDOC_E_DOCUMENT) << values[2];
    EXPECT_NE(values[2].find(c.fragment), std::string::npos) << values[2];
    Handle reader(CfdiDoc_New("3.3"));
    EXPECT_EQ(CfdiDoc_LeePendiente(reader.h, pending().c_str()), CFDIDOC_E_DOCUMENT);
    EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    EXPECT_EQ(tools::readFile(pending()), damaged);
    expectNothingWritten(out());
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedPending, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// SW cannot be asked whether it stamped bytes; after its 72 hours a date refusal says nothing.
TEST_P(EachProvider, ADateRefusalOfARecoveryAfter72HoursIsSettledOnlyWhereTheProviderWasAsked) {
    const Provider& p = GetParam();
    std::string bytes = leavePending(p, "http500");
    const std::string sent = headerValue(bytes, "enviado");
    // The send time is 20 characters long. It is overwritten in place with cfdidoc::utcTimestamp
    // of a time 4 × 24 × 3600 = 345600 seconds earlier, which is past 72 hours.
    ASSERT_EQ(sent.size(), 20u);
    bytes.replace(bytes.find("enviado=") + 8, sent.size(), cfdidoc::utcTimestamp(std::time(nullptr) - 4 * 24 * 3600));
    tools::writeFile(pending(), bytes);

    fake()->control("refuse-date");
    std::map<int, std::string> values;
    EXPECT_EQ(recoverWithFreshHandle(p, pending(), out(), &values), CFDIDOC_E_DATE_REFUSED) << values[2];
    expectNothingWritten(out());
    // For kSw the message points to the portal and the pending file is kept unchanged. For
    // kFinkok, which answered 603 before refusing, the refusal settles the receipt and the file is
    // removed.
    if (std::string(p.tag) == "sw") {
        EXPECT_NE(values[2].find("portal"), std::string::npos) << values[2];
        EXPECT_EQ(tools::readFile(pending()), bytes);
    } else {
        // Finkok said it has no stamp for these bytes (603) before refusing them.
        EXPECT_FALSE(fs::exists(pending()));
    }
}

// ------------------------------------------------------------------------ connection check

// Where the check is pointed: at the fake trusting its CA; at the fake with the system's roots
// only or with an unrelated CA (its certificate not trusted); at a port nobody listens on.
enum class Reach { Fake, NoCa, OtherCa, ClosedPort };

// One connection check: the account, the fake's mode, where the check is pointed, and what the
// check must return, ask and say.
struct ProbeCase {
    const char* name;
    const char* service;
    const char* user;      // null: the fake's account
    const char* password;  // UTF-8; null: the fake's account
    const char* mode;      // the fake's
    Reach reach;
    int failHandshakes;
    int code;
    const char* request;  // the one request the fake must see, or null for none
    const char* words;    // in value 2 (UTF-8)
};

// The expected fragments are kept in UTF-8 and passed through cp1252 before searching value 2.
const char* const kWrongPassword = "Equivocada-Contrase\xC3\xB1" "a-4417";
const char* const kRevokedToken = "TOKEN-REVOCADO-0000";
const char* const kConnected = "Conexi\xC3\xB3n correcta con ";
const char* const kUntrusted = "no es de confianza";
const char* const kUnreachable = "No se pudo conectar con ";

// A null request means the check must fail before any request: no account, an untrusted
// certificate, a closed port or a failed handshake. failHandshakes of 1 shows that a check reports
// a handshake failure at once instead of retrying it.
const ProbeCase kProbes[] = {
    {"finkok_connected", "finkok", nullptr, nullptr, "ok", Reach::Fake, 0, CFDIDOC_OK, "REQUEST finkok query_pending", "Conexi\xC3\xB3n correcta con Finkok"},
    {"finkok_wrong_password", "finkok", nullptr, kWrongPassword, "ok", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, "REQUEST finkok query_pending", "300 - Usuario y contrase\xC3\xB1" "a inv\xC3\xA1lidos"},
    {"finkok_account_refused_in_words", "finkok", nullptr, nullptr, "refuse-account-words", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, "REQUEST finkok query_pending", "Invalid Username or Password"},
    {"finkok_no_account", "finkok", "", "", "ok", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, nullptr, "No hay cuenta de timbrado"},
    {"finkok_server_error", "finkok", nullptr, nullptr, "http500", Reach::Fake, 0, CFDIDOC_E_SERVICE, "REQUEST finkok query_pending", "Internal Error"},
    {"finkok_closed_port", "finkok", nullptr, nullptr, "ok", Reach::ClosedPort, 0, CFDIDOC_E_SERVICE, nullptr, kUnreachable},
    {"finkok_failed_handshake_not_retried", "finkok", nullptr, nullptr, "ok", Reach::Fake, 1, CFDIDOC_E_SERVICE, nullptr, kUnreachable},
    {"finkok_no_ca", "finkok", nullptr, nullptr, "ok", Reach::NoCa, 0, CFDIDOC_E_TLS, nullptr, kUntrusted},
    {"finkok_other_ca", "finkok-demo", nullptr, nullptr, "ok", Reach::OtherCa, 0, CFDIDOC_E_TLS, nullptr, kUntrusted},
    {"sw_connected", "sw", nullptr, nullptr, "ok", Reach::Fake, 0, CFDIDOC_OK, "REQUEST sw authenticate", "Conexi\xC3\xB3n correcta con SW"},
    {"sw_wrong_password", "sw", nullptr, kWrongPassword, "ok", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, "REQUEST sw authenticate", "AU2000"},
    {"sw_server_error", "sw", nullptr, nullptr, "http500-login", Reach::Fake, 0, CFDIDOC_E_SERVICE, "REQUEST sw authenticate", "HTTP 500"},
    {"sw_closed_port", "sw", nullptr, nullptr, "ok", Reach::ClosedPort, 0, CFDIDOC_E_SERVICE, nullptr, kUnreachable},
    {"sw_no_ca", "sw", nullptr, nullptr, "ok", Reach::NoCa, 0, CFDIDOC_E_TLS, nullptr, kUntrusted},
    {"sw_other_ca", "sw-test", nullptr, nullptr, "ok", Reach::OtherCa, 0, CFDIDOC_E_TLS, nullptr, kUntrusted},
    {"sw_token_connected", "sw", "", fakepac::kLongToken, "ok", Reach::Fake, 0, CFDIDOC_OK, "REQUEST sw datawarehouse", "Conexi\xC3\xB3n correcta con SW"},
    {"sw_token_revoked", "sw", "", kRevokedToken, "ok", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, "REQUEST sw datawarehouse", "AU2001"},
    {"sw_token_server_error", "sw", "", fakepac::kLongToken, "http500", Reach::Fake, 0, CFDIDOC_E_SERVICE, "REQUEST sw datawarehouse", "HTTP 500"},
    {"sw_token_closed_port", "sw", "", fakepac::kLongToken, "ok", Reach::ClosedPort, 0, CFDIDOC_E_SERVICE, nullptr, kUnreachable},
    {"sw_token_other_ca", "sw", "", fakepac::kLongToken, "ok", Reach::OtherCa, 0, CFDIDOC_E_TLS, nullptr, kUntrusted},
    {"sw_no_account", "sw", "", "", "ok", Reach::Fake, 0, CFDIDOC_E_ACCOUNT, nullptr, "No hay cuenta de timbrado"},
};

// A port on 127.0.0.1 that was free a moment ago, so nothing answers there.
std::string closedPortUrl() {
    // Port 0 lets the system pick a free loopback port, and getsockname reads back which one.
    // Closing the socket leaves nothing listening there, and any failure throws instead of
    // returning a wrong URL.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free port");
    ::close(s);
    return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class Probe : public PacTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probe, TellsTheOutcomeApartWithoutStampingOrShowingTheAccount) {
    const ProbeCase& c = GetParam();
    // The Reach cases change only the environment, and TearDown's pointAtFake restores it.
    fake()->control(c.mode, c.failHandshakes);
    if (c.reach == Reach::NoCa) ::unsetenv("CFDIDOC_TEST_PAC_CA");
    if (c.reach == Reach::OtherCa) ::setenv("CFDIDOC_TEST_PAC_CA", fake()->otherCa().c_str(), 1);
    if (c.reach == Reach::ClosedPort) ::setenv("CFDIDOC_TEST_PAC_URL", closedPortUrl().c_str(), 1);
    const std::string user = c.user ? c.user : fakepac::kUser;
    const std::string password = c.password ? c.password : fakepac::kPassword;
    const int requestsBefore = fake()->count("REQUEST");
    const int askedBefore = c.request ? fake()->count(c.request) : 0;
    const int handshakesBefore = fake()->count("HANDSHAKE-FAILED");
    // Stamps and duplicates are counted together, because a check must create neither.
    const int stampsBefore = fake()->count("STAMP") + fake()->count("DUPLICATE");

    Handle doc(CfdiDoc_New("3.3"));
    CfdiDoc_SetStampingService(doc.h, c.service);
    CfdiDoc_SetPACInfo(doc.h, user.c_str(), cp1252(password).c_str());
    const int code = CfdiDoc_ProbarServicio(doc.h);
    const std::string message = valueOf(doc.h, 2);

    EXPECT_EQ(code, c.code) << message;
    EXPECT_NE(message.find(cp1252(c.words)), std::string::npos) << message;
    // Exactly one request when the case names one, and none otherwise. The handshake failures must
    // equal the number queued.
    EXPECT_EQ(fake()->count("REQUEST") - requestsBefore, c.request ? 1 : 0);
    if (c.request) {
        EXPECT_EQ(fake()->count(c.request) - askedBefore, 1);
    }
    EXPECT_EQ(fake()->count("HANDSHAKE-FAILED") - handshakesBefore, c.failHandshakes);
    EXPECT_EQ(fake()->count("STAMP") + fake()->count("DUPLICATE"), stampsBefore);
    // Neither encoding of the password nor the user may appear in the message. Strings shorter
    // than 3 are skipped because an empty one, like the token cases' user, would match anywhere.
    for (const std::string& secret : {password, cp1252(password), user}) {
        if (secret.size() >= 3) {
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
        }
    }
    // The check leaves nothing behind and may be repeated (a failed handshake was a passing one).
    EXPECT_TRUE(fs::is_empty(folder_));
    // A second check gives the same code, except when the one queued handshake failure was used
    // up; then it succeeds.
    EXPECT_EQ(CfdiDoc_ProbarServicio(doc.h), c.failHandshakes == 0 ? c.code : CFDIDOC_OK) << valueOf(doc.h, 2);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, Probe, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeWithoutNetwork, TheSandboxAnswersAtOnceAndAnUnknownServiceIsUnavailable) {
    const std::string why = fakepac::unavailableReason();
    // Runs with or without the fake; the request count is compared only when the fake is
    // available.
    const int requestsBefore = why.empty() ? fake()->count("REQUEST") : 0;
    // A "4.0" handle with no service set is checked against the sandbox, which answers without a
    // request.
    Handle sandbox(CfdiDoc_New("4.0"));
    EXPECT_EQ(CfdiDoc_ProbarServicio(sandbox.h), CFDIDOC_OK) << valueOf(sandbox.h, 2);
    EXPECT_NE(valueOf(sandbox.h, 2).find(cp1252("de pruebas sin conexi\xC3\xB3n (sandbox)")), std::string::npos)
        << valueOf(sandbox.h, 2);
    if (why.empty()) {
        EXPECT_EQ(fake()->count("REQUEST"), requestsBefore);
    }

    Handle unknown(CfdiDoc_New("3.3"));
    // An unknown service name gives CFDIDOC_E_SERVICE with the name in the message. Handle 0 gives
    // CFDIDOC_E_HANDLE.
    CfdiDoc_SetStampingService(unknown.h, "otro-pac");
    EXPECT_EQ(CfdiDoc_ProbarServicio(unknown.h), CFDIDOC_E_SERVICE);
    EXPECT_NE(valueOf(unknown.h, 2).find("otro-pac"), std::string::npos) << valueOf(unknown.h, 2);
    EXPECT_EQ(CfdiDoc_ProbarServicio(0), CFDIDOC_E_HANDLE);
}

// A stamped document's check does not undo the stamp: it is still refused a second stamping.
TEST_F(PacTest, ProbingAfterStampingChangesNothingOfTheReceipt) {
    // After a stamp the check still succeeds and leaves the XML as it was. The handle still
    // refuses a second issue with CFDIDOC_E_STATE, and the fake keeps one UUID.
    Handle doc(receipt(kFinkok, folio_, fecha_));
    ASSERT_EQ(issue(doc.h, out()), CFDIDOC_OK) << valueOf(doc.h, 2);
    const std::string xml = tools::readFile(out());
    EXPECT_EQ(CfdiDoc_ProbarServicio(doc.h), CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_EQ(tools::readFile(out()), xml);
    EXPECT_EQ(issue(doc.h, folder_ + "/again.XML"), CFDIDOC_E_STATE);
    EXPECT_EQ(fake()->uuidsFor("finkok", receiptName()).size(), 1u);
}

// ------------------------------------------------------------- the shipped library's endpoint

TEST(SharedLibrary, NeverReadsTheTestEndpointVariables) {
    // The test build must redirect endpoints through the environment. Read as raw bytes, the
    // shipped library must not contain either variable name, so it has no such name to look up.
    EXPECT_TRUE(cfdidoc::pac::endpointRedirectBuilt()) << "the tests' own variant must redirect";
    const std::string library = tools::readFile(ZELQOR_CFDIDOC_LIBRARY);
    ASSERT_FALSE(library.empty());
    for (const char* variable : {"CFDIDOC_TEST_PAC_URL", "CFDIDOC_TEST_PAC_CA"})
        EXPECT_EQ(library.find(variable), std::string::npos) << variable;
}

// Instantiates EachProvider with kFinkok and kSw, named by tag.
INSTANTIATE_TEST_SUITE_P(Providers, EachProvider, ::testing::Values(kFinkok, kSw),
                         [](const auto& info) { return std::string(info.param.tag); });

// Names the 2 × 6 refusal combinations "<tag>_<kind>".
INSTANTIATE_TEST_SUITE_P(Providers, Refusals, ::testing::Combine(::testing::Values(kFinkok, kSw), ::testing::ValuesIn(kRefusals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).tag) + "_" + std::get<1>(info.param).kind;
                         });

// --------------------------------------------------------------------- the sandbox is unchanged

TEST(Sandbox, KeepsNoPendingFile) {
    // With no service set, the default is "sandbox". Its stamp leaves no pending file, and value
    // 21 names it.
    const std::string folder = fixture::tempDir() + "/pac-sandbox";
    fs::create_directories(folder);
    Handle doc(fixture::newReceipt());
    ASSERT_EQ(issue(doc.h, folder + "/s.XML"), CFDIDOC_OK) << valueOf(doc.h, 2);
    EXPECT_FALSE(fs::exists(folder + "/s.XML.pendiente"));
    EXPECT_STREQ(CfdiDoc_GetValue(doc.h, 21), "sandbox");
}

TEST(SharedLibrary, ExportsRecuperaPendiente) {
    // Loads the library file and requires both entry points to be exported under these exact
    // names.
    void* lib = dlopen(ZELQOR_CFDIDOC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"CfdiDoc_RecuperaPendiente", "CfdiDoc_ProbarServicio"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
}

// --------------------------------------------------------------------- reading the providers

TEST(ProviderWords, CodesAreReadFromTheStartOfAMessage) {
    // A leading token such as "307" or "AU2000" is taken as the code. A plain word gives "", and a
    // token running into a non-ASCII byte gives "" instead of a partial code.
    EXPECT_EQ(cfdidoc::pac::leadingCode("307. El comprobante contiene un timbre previo."), "307");
    EXPECT_EQ(cfdidoc::pac::leadingCode("AU2000 - El usuario y/o contrase\xC3\xB1" "a son inv\xC3\xA1lidos"), "AU2000");
    EXPECT_EQ(cfdidoc::pac::leadingCode("CFDI33101 - El campo Fecha"), "CFDI33101");
    EXPECT_EQ(cfdidoc::pac::leadingCode("El cliente no cuenta con timbres"), "");
    EXPECT_EQ(cfdidoc::pac::leadingCode("3a\xC3\xB1os"), "");
}

TEST(ProviderWords, RefusalClasses) {
    using cfdidoc::pac::refusalClass;
    // Codes map to the classes the Refusals table expects. The credit class can also come from the
    // message alone when there is no code, and 709 is classed as a service failure.
    EXPECT_EQ(refusalClass("300", ""), CFDIDOC_E_ACCOUNT);
    EXPECT_EQ(refusalClass("AU2000", ""), CFDIDOC_E_ACCOUNT);
    EXPECT_EQ(refusalClass("703", ""), CFDIDOC_E_ACCOUNT);
    for (const char* code : {"302", "303", "304", "305", "306", "308", "712"})
        EXPECT_EQ(refusalClass(code, ""), CFDIDOC_E_SEAL_REFUSED) << code;
    EXPECT_EQ(refusalClass("401", ""), CFDIDOC_E_DATE_REFUSED);
    for (const char* code : {"402", "701", "702"}) EXPECT_EQ(refusalClass(code, ""), CFDIDOC_E_RFC_REFUSED) << code;
    EXPECT_EQ(refusalClass("718", ""), CFDIDOC_E_CREDIT);
    EXPECT_EQ(refusalClass("", "No cuenta con timbres disponibles"), CFDIDOC_E_CREDIT);
    EXPECT_EQ(refusalClass("709", ""), CFDIDOC_E_SERVICE);
    EXPECT_EQ(refusalClass("705", "XML Estructura inv\xC3\xA1lida"), CFDIDOC_E_DOCUMENT);
}

TEST(ProviderWords, JsonAnswersAreRead) {
    // The surrogate pair must join into one four-byte UTF-8 sequence, a number comes back as its
    // text, null is reported by isNull, and an array keeps both items.
    const auto v = cfdidoc::json::parse(
        R"({"data":{"cfdi":"<a b=\"1\"/>\n\u00f1\ud83d\ude00","n":12.5,"ok":true,"none":null},"list":[1,"x"]})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get("data")->get("cfdi")->string(), "<a b=\"1\"/>\n\xC3\xB1\xF0\x9F\x98\x80");
    EXPECT_EQ(v->get("data")->get("n")->string(), "12.5");
    EXPECT_TRUE(v->get("data")->get("none")->isNull());
    EXPECT_EQ(v->get("list")->items.size(), 2u);
    // Each input must be rejected: empty input, an unclosed brace, a missing value, a trailing
    // comma, a lone high surrogate, trailing text and a raw newline inside a string. Nesting 100
    // deep is also rejected.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"\\ud800\"", "{} x", "\"a\nb\""})
        EXPECT_FALSE(cfdidoc::json::parse(bad)) << bad;
    EXPECT_FALSE(cfdidoc::json::parse(std::string(100, '[') + std::string(100, ']')));
    EXPECT_EQ(cfdidoc::json::quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
}

TEST(ProviderWords, TheAccountIsBlankedOutOfAProvidersText) {
    // The user, the password and the extra third argument are each replaced by "***". A
    // two-character user is left in place.
    const cfdidoc::pac::Account account("usuario@x.test", "s3cr3t-pw");
    EXPECT_EQ(cfdidoc::pac::sanitized("usuario@x.test con s3cr3t-pw y tk", account, "tk"), "*** con *** y ***");
    const cfdidoc::pac::Account shortUser("ab", "");
    EXPECT_EQ(cfdidoc::pac::sanitized("ab cd", shortUser), "ab cd");
}

}  // namespace
