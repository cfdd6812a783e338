#pragma once
// What the real stamping providers (PACs) have in common: their hosts, the account, the
// reading of a refusal into a result code of CfdiDoc.h, and the check that a stamp handed back
// belongs to the receipt that was sent.
//
// A provider's stamp() and recover() answer with StampResult.code:
//   CFDIDOC_OK                 stamped; the XML is the provider's, its seal checked to be ours
//   CFDIDOC_E_SERVICE          the receipt certainly was not stamped: nothing reached the
//                              provider, or it said it could not stamp now
//   CFDIDOC_E_UNKNOWN_RESULT   the receipt reached the provider and no verdict came back
//   CFDIDOC_E_ACCOUNT, CFDIDOC_E_CREDIT, CFDIDOC_E_SEAL_REFUSED, CFDIDOC_E_RFC_REFUSED,
//   CFDIDOC_E_DATE_REFUSED, CFDIDOC_E_DOCUMENT   the provider refused, for that reason
// The texts never hold the account's user, password or token.
#include "http.h"
#include "stamping.h"

#include <memory>
#include <string>
#include <string_view>

namespace cfdidoc {

// "finkok", "finkok-demo", "sw" and "sw-test": services reached over the network, whose
// answer can be lost after the receipt has reached them.
bool isRemoteService(const std::string& name);

// Null with *error set (Spanish) when the name is no remote service.
std::unique_ptr<StampingService> makeRemoteStampingService(const std::string& name, const std::string& user,
                                                           const std::string& password, std::string* error);

namespace pac {

// The provider's host, its connection settings, and whether the test setting replaced them.
struct Endpoint {
    std::string baseUrl;  // "https://host[:port]", no trailing slash
    http::Settings http;
};

// baseUrl as given. In the test build (pac_endpoint.cpp) the environment variable
// CFDIDOC_TEST_PAC_URL may name another; then CFDIDOC_TEST_PAC_CA,
// CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS, CFDIDOC_TEST_PAC_TIMEOUT_MS and
// CFDIDOC_TEST_PAC_RETRY_DELAY_MS are read as well (see CfdiDoc.h).
Endpoint endpointFor(const std::string& baseUrl);
// Whether this build reads those variables at all.
bool endpointRedirectBuilt();

// A copy of the account, overwritten when it goes.
struct Account {
    std::string user;
    std::string password;
    Account(std::string u, std::string p) : user(std::move(u)), password(std::move(p)) {}
    ~Account();
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;
};

// Overwrites a secret when it goes out of scope.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit();
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

// The code a provider's message starts with: "307" of "307. El comprobante...", "AU2000" of
// "AU2000 - El usuario...". Empty when the message starts with no such token.
std::string leadingCode(std::string_view message);

// The result code for a refusal with the provider's code and message (see above). Codes
// unknown here are refusals of the document.
int refusalClass(std::string_view providerCode, std::string_view message);

// A provider's text with the account's user (when 3 characters or longer), password and token
// replaced, and cut to a readable length: a provider may echo what it was sent.
std::string sanitized(std::string_view text, const Account& account, const std::string& token = {});

StampResult failure(int code, std::string message);

// A definite refusal: the code (from refusalClass) and a Spanish text naming the provider,
// the reason's class, and the provider's own code and message (already sanitized).
StampResult refusal(const std::string& provider, int code, const std::string& providerCode,
                    const std::string& providerMessage);

// Nothing reached the provider (or it said it stamped nothing): CFDIDOC_E_SERVICE.
StampResult notSent(const std::string& provider, const std::string& problem);

// No account to send the receipt with, so nothing was sent: CFDIDOC_E_ACCOUNT. missing: "el
// usuario y la contraseña o el token", say.
StampResult withoutAccount(const std::string& provider, const std::string& missing);

// The receipt reached the provider and no verdict came back: CFDIDOC_E_UNKNOWN_RESULT.
StampResult unknown(const std::string& provider, const std::string& what);

// The provider's stamped XML for the sealed XML sent: CFDIDOC_OK with the stamp's values when
// its root's Sello and its TimbreFiscalDigital's SelloCFD are the sealed XML's Sello (and its
// UUID is claimedUuid, when the provider also gave one apart); otherwise
// CFDIDOC_E_UNKNOWN_RESULT, since a stamp that is not this receipt's says nothing about it.
StampResult acceptStamp(const std::string& provider, const std::string& sealedXml, std::string stampedXml,
                        const std::string& claimedUuid);

// ----- Connection checks (CfdiDoc_ProbarServicio): the results of ProbeResult.

// A check is tried once and waits at most 30 s for its answer: the operator is waiting, and
// pressing again is the retry.
http::Settings probeSettings(http::Settings settings);

// The provider accepted the account.
ProbeResult probeConnected(const std::string& provider);

// No connection, or no whole answer: CFDIDOC_E_TLS when the server's certificate was not
// trusted, CFDIDOC_E_SERVICE otherwise.
ProbeResult probeUnreachable(const std::string& provider, const http::Response& response);

// The provider answered, but not to the check (server error, unreadable answer):
// CFDIDOC_E_SERVICE. what: "respondió con el error HTTP 500", say.
ProbeResult probeUnanswered(const std::string& provider, const std::string& what);

// The provider refused the account (code CFDIDOC_E_ACCOUNT or CFDIDOC_E_CREDIT), in its own
// words (already sanitized).
ProbeResult probeRefused(const std::string& provider, int code, const std::string& providerCode,
                         const std::string& providerMessage);

// No account to check, so nothing was sent: CFDIDOC_E_ACCOUNT. missing: "el usuario o la
// contraseña", say.
ProbeResult probeWithoutAccount(const std::string& provider, const std::string& missing);

// The UUID of no receipt, for a query that must reach the account and find nothing.
inline constexpr const char* kNoSuchUuid = "00000000-0000-0000-0000-000000000000";

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Text escaped for an XML element's content or an attribute.
std::string xmlEscape(std::string_view text);

}  // namespace pac
}  // namespace cfdidoc
