/*
 * Stamps sealed receipts with SW's REST service and checks its account without stamping. stamp
 * first gets a token: it logs in with the user and password, or takes the password as the token
 * when the user is empty. It then uploads the XML as multipart form data, with a customid header
 * made from the bytes' SHA-256, and readStamp turns the JSON answer into a StampResult. logIn
 * builds the log-in request and readLogIn reads its answer; authenticate turns a failed log-in
 * into a not-sent or refusal result. User, password, token, authorization header and log-in body
 * are wiped by WipeOnExit as their scopes end.
 */
#include "pac_sw.h"

#include "CfdiDoc.h"
#include "crypto.h"
#include "json.h"

#include <openssl/rand.h>

#include <random>

namespace cfdidoc {

namespace {

// The services host carries the log-in and the stamp; the API host below carries only the token
// probe's query.
constexpr const char* kProductionHost = "https://services.sw.com.mx";
constexpr const char* kTestHost = "https://services.test.sw.com.mx";
constexpr const char* kAuthenticatePath = "/v2/security/authenticate";
constexpr const char* kStampPath = "/v4/cfdi33/stamp/v4";
// The API host's query for a stamp by UUID: it takes the token and stamps nothing.
constexpr const char* kProductionApiHost = "https://api.sw.com.mx";
constexpr const char* kTestApiHost = "https://api.test.sw.com.mx";
constexpr const char* kDataWarehousePath = "/datawarehouse/v1/live/";

// Builds the multipart boundary as "----CfdiDoc" plus 16 random bytes in lowercase hex, 43
// characters in all. A byte 0xA7, for instance, adds "a7". When RAND_bytes fails,
// std::random_device fills the bytes instead, so a boundary is still returned.
std::string randomBoundary() {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) {
        std::random_device device;
        for (auto& b : random) b = static_cast<unsigned char>(device());
    }
    static const char* hex = "0123456789abcdef";
    std::string boundary = "----CfdiDoc";
    for (unsigned char b : random) {
        boundary += hex[b >> 4];
        boundary += hex[b & 15];
    }
    return boundary;
}

// The provider's message, with its detail when it gives one.
std::string messageOf(const json::Value& answer) {
    std::string message;
    if (const json::Value* m = answer.get("message")) message = m->string();
    // With message "A" and detail "B" the result is "A (B)". With an empty message it is just "B".
    // A detail equal to the message, or an empty one, adds nothing.
    if (const json::Value* d = answer.get("messageDetail")) {
        const std::string detail = d->string();
        if (!detail.empty() && detail != message) message += message.empty() ? detail : " (" + detail + ")";
    }
    return message;
}

// The customid's 72 hours, less a margin for the difference between our clock and SW's.
constexpr std::time_t kCustomIdMemory = 71 * 3600;

}  // namespace

// Holds only when the send time is known, is not more than an hour ahead of this clock, and is
// less than 71 hours (255600 s) old. A receipt sent 70 hours ago gives 252000 < 255600, true. One
// sent 72 hours ago gives false, as does a missing sentAt.
bool SwStampingService::refusalProvesUnstamped(std::optional<std::time_t> sentAt) const {
    const std::time_t now = std::time(nullptr);
    return sentAt && *sentAt <= now + 3600 && now - *sentAt < kCustomIdMemory;
}

SwStampingService::SwStampingService(bool test, const std::string& user, const std::string& password)
    : name_(test ? "SW (pruebas)" : "SW"),
      endpoint_(pac::endpointFor(test ? kTestHost : kProductionHost)),
      apiEndpoint_(pac::endpointFor(test ? kTestApiHost : kProductionApiHost)),
      account_(user, password) {}

SwStampingService::LogIn SwStampingService::logIn(http::Client& client, std::string* token) {
    http::Request request;
    request.url = endpoint_.baseUrl + kAuthenticatePath;
    request.headers = {"Content-Type: application/json", "Accept: application/json"};
    std::string user = json::quote(account_.user);
    pac::WipeOnExit wipeUser(user);
    std::string password = json::quote(account_.password);
    pac::WipeOnExit wipePassword(password);
    // The 32 extra bytes cover the JSON punctuation and key names, so the body grows without
    // reallocating and leaves no unwiped copies of the secrets behind.
    request.body.reserve(user.size() + password.size() + 32);
    request.body += "{\"user\":";
    request.body += user;
    request.body += ",\"password\":";
    request.body += password;
    request.body += "}";
    pac::WipeOnExit wipeBody(request.body);

    return readLogIn(client.send(request), token);
}

// Moves the body out of the kept response, so result.response carries no token. Only a parseable
// answer with status "success" and a non-empty data.token fills *token and leaves code CFDIDOC_OK.
SwStampingService::LogIn SwStampingService::readLogIn(http::Response answered, std::string* token) const {
    LogIn result;
    result.response = std::move(answered);
    // The answer holds a session token: it stays here, and goes.
    std::string body = std::move(result.response.body);
    pac::WipeOnExit wipeAnswer(body);
    const http::Response& response = result.response;
    if (response.outcome != http::Outcome::Answered) {
        result.code = CFDIDOC_E_SERVICE;
        return result;
    }
    const std::optional<json::Value> answer = json::parse(body);
    // Parseable 4xx answers fall through to the message check below. Here, an unreadable 4xx is an
    // account failure with the HTTP status as its code. Any 5xx, or an unreadable answer of
    // another status such as 200, is a service failure.
    if (response.status >= 500 || !answer) {
        if (response.status >= 400 && response.status < 500) {
            result.code = CFDIDOC_E_ACCOUNT;
            result.providerCode = std::to_string(response.status);
            result.text = "la sesi\xC3\xB3n no se pudo iniciar";
        } else {
            result.code = CFDIDOC_E_SERVICE;
            result.text = "respondi\xC3\xB3 con el error HTTP " + std::to_string(response.status);
        }
        return result;
    }
    const json::Value* data = answer->get("data");
    const json::Value* status = answer->get("status");
    if (status != nullptr && status->string() == "success" && data != nullptr && data->get("token") != nullptr &&
        !data->get("token")->string().empty()) {
        *token = data->get("token")->string();
        return result;
    }
    const std::string message = messageOf(*answer);
    result.providerCode = pac::leadingCode(message);
    // The provider's leading code and words decide the class. Every class but credit is then
    // folded into account, since nothing about the receipt was sent yet.
    result.code = pac::refusalClass(result.providerCode, message);
    // Whatever the log-in refuses is about the account, not the receipt.
    if (result.code != CFDIDOC_E_CREDIT) result.code = CFDIDOC_E_ACCOUNT;
    result.text = pac::sanitized(message, account_);
    return result;
}

// Returns true with *token filled. Otherwise it sets *failure: notSent for a service failure,
// worded by whether an answer came at all, or a refusal carrying the provider's class, code and
// text.
bool SwStampingService::authenticate(http::Client& client, std::string* token, StampResult* failure) {
    const LogIn result = logIn(client, token);
    if (result.code == CFDIDOC_OK) return true;
    // Only the log-in is lost here; the receipt itself has not left.
    if (result.code == CFDIDOC_E_SERVICE)
        *failure = pac::notSent(name_, result.response.outcome == http::Outcome::Answered
                                           ? "al iniciar la sesi\xC3\xB3n " + result.text
                                           : "al iniciar la sesi\xC3\xB3n, " + result.response.problem);
    else
        *failure = pac::refusal(name_, result.code, result.providerCode, result.text);
    return false;
}

// An empty password means no account at all. An empty user means a token, checked by probeToken.
// Otherwise it tries a log-in with the probe's HTTP settings and maps its result: OK is connected,
// an account or credit class is refused, no answer is unreachable, and a server failure is
// unanswered.
ProbeResult SwStampingService::probe() {
    if (account_.password.empty())
        return pac::probeWithoutAccount(name_, "la contrase\xC3\xB1" "a (o el token)");
    if (account_.user.empty()) return probeToken();
    http::Client client(pac::probeSettings(endpoint_.http));
    std::string token;
    pac::WipeOnExit wipeToken(token);
    const LogIn result = logIn(client, &token);
    if (result.code == CFDIDOC_OK) return pac::probeConnected(name_);
    if (result.code != CFDIDOC_E_SERVICE) return pac::probeRefused(name_, result.code, result.providerCode, result.text);
    if (result.response.outcome != http::Outcome::Answered) return pac::probeUnreachable(name_, result.response);
    return pac::probeUnanswered(name_, "al iniciar la sesi\xC3\xB3n " + result.text);
}

// Queries the data warehouse for pac::kNoSuchUuid with the token as bearer. A 5xx is unanswered. A
// 401, a 403, or a message classed as an account refusal means the token was refused. That refusal
// uses the status text (such as "401") when the message has no leading code.
ProbeResult SwStampingService::probeToken() {
    http::Client client(pac::probeSettings(apiEndpoint_.http));
    http::Request request;
    request.get = true;
    request.url = apiEndpoint_.baseUrl + kDataWarehousePath + pac::kNoSuchUuid;
    std::string authorization = "Authorization: Bearer " + account_.password;
    pac::WipeOnExit wipeAuthorization(authorization);
    request.headers = {authorization, "Accept: application/json"};
    // The headers hold their own copy of the authorization line, so that copy is wiped too.
    pac::WipeOnExit wipeHeader(request.headers.front());
    const http::Response response = client.send(request);
    if (response.outcome != http::Outcome::Answered) return pac::probeUnreachable(name_, response);
    const std::string status = std::to_string(response.status);
    if (response.status >= 500) return pac::probeUnanswered(name_, "respondi\xC3\xB3 con el error HTTP " + status);
    const std::optional<json::Value> answer = json::parse(response.body);
    const std::string message = answer ? messageOf(*answer) : std::string();
    const std::string code = pac::leadingCode(message);
    if (response.status == 401 || response.status == 403 || pac::refusalClass(code, message) == CFDIDOC_E_ACCOUNT)
        return pac::probeRefused(name_, CFDIDOC_E_ACCOUNT, code.empty() ? status : code,
                                 message.empty() ? "el token no fue aceptado" : pac::sanitized(message, account_));
    // Any other answer in the provider's form (the UUID not found, say) came past the token.
    if (!answer) return pac::probeUnanswered(name_, "dio una respuesta que no se pudo leer (HTTP " + status + ")");
    return pac::probeConnected(name_);
}

// Sends at most one log-in and one upload on the same client.
StampResult SwStampingService::stamp(const std::string& sealedXmlUtf8) {
    http::Client client(endpoint_.http);
    std::string token;
    pac::WipeOnExit wipeToken(token);
    if (account_.user.empty()) {
        token = account_.password;
        if (token.empty())
            return pac::withoutAccount(name_, "el usuario y la contrase\xC3\xB1" "a o el token");
    } else {
        StampResult failure;
        if (!authenticate(client, &token, &failure)) return failure;
    }

    const std::string boundary = randomBoundary();
    http::Request request;
    request.url = endpoint_.baseUrl + kStampPath;
    std::string authorization = "Authorization: Bearer " + token;
    pac::WipeOnExit wipeAuthorization(authorization);
    // The customid is the SHA-256 of the exact bytes. Sending the same receipt again therefore
    // repeats it, and the provider can answer 307 with its earlier stamp.
    request.headers = {authorization, "customid: " + pac::sha256Hex(sealedXmlUtf8),
                       "Content-Type: multipart/form-data; boundary=" + boundary, "Accept: application/json"};
    pac::WipeOnExit wipeHeader(request.headers.front());
    request.body = "--" + boundary +
                   "\r\nContent-Disposition: form-data; name=\"xml\"; filename=\"xml\"\r\n"
                   "Content-Type: text/xml\r\n\r\n" +
                   sealedXmlUtf8 + "\r\n--" + boundary + "--\r\n";

    const http::Response response = client.send(request);
    // NotSent means the receipt never left, so it can be sent again. Lost means it may have
    // arrived, so the result is unknown.
    if (response.outcome == http::Outcome::NotSent) return pac::notSent(name_, response.problem);
    if (response.outcome == http::Outcome::Lost) return pac::unknown(name_, response.problem);
    return readStamp(response, sealedXmlUtf8, token);
}

// Any answer that could hide a stamp is judged unknown rather than refused. A refusal is given
// only for an explicit 401/403 or a stated reason. A 5xx comes first because a server failure says
// nothing about whether the receipt was stamped.
StampResult SwStampingService::readStamp(const http::Response& response, const std::string& sealedXmlUtf8,
                                         const std::string& token) const {
    if (response.status >= 500)
        return pac::unknown(name_, "respondi\xC3\xB3 con el error HTTP " + std::to_string(response.status));
    const std::optional<json::Value> answer = json::parse(response.body);
    if (!answer) {
        if (response.status == 401 || response.status == 403)
            return pac::refusal(name_, CFDIDOC_E_ACCOUNT, std::to_string(response.status),
                                "el token no fue aceptado");
        return pac::unknown(name_, "dio una respuesta que no se pudo leer (HTTP " + std::to_string(response.status) + ")");
    }
    // A stamp, new or (307) the earlier one for the same customid and bytes.
    if (const json::Value* data = answer->get("data")) {
        const json::Value* cfdi = data->get("cfdi");
        // A non-empty data.cfdi is taken as the stamp, new or the earlier one from a 307. The uuid
        // is passed empty when data has none.
        if (cfdi != nullptr && !cfdi->string().empty()) {
            const json::Value* uuid = data->get("uuid");
            return pac::acceptStamp(name_, sealedXmlUtf8, cfdi->string(), uuid ? uuid->string() : std::string());
        }
    }
    const json::Value* status = answer->get("status");
    if (status != nullptr && status->string() == "success")
        return pac::unknown(name_, "confirm\xC3\xB3 el timbrado sin devolver el comprobante timbrado");
    const std::string message = messageOf(*answer);
    const std::string code = pac::leadingCode(message);
    // A 307 whose data held no cfdi proves a stamp exists without giving it, so the result is
    // unknown, not a refusal.
    if (code == "307")
        return pac::unknown(name_, "indica que el comprobante ya tiene un timbre (307) y no lo devolvi\xC3\xB3");
    // The token is passed along with the account, so the shown message is sanitized against it
    // too.
    const std::string shownMessage = pac::sanitized(message, account_, token);
    if (response.status == 401 || response.status == 403)
        return pac::refusal(name_, CFDIDOC_E_ACCOUNT, code, shownMessage);
    // With neither message nor code, nothing says why the stamp was withheld, so the result stays
    // unknown.
    if (message.empty() && code.empty())
        return pac::unknown(name_, "respondi\xC3\xB3 sin timbre ni motivo de rechazo (HTTP " +
                                       std::to_string(response.status) + ")");
    return pac::refusal(name_, pac::refusalClass(code, message), code, shownMessage);
}

}  // namespace cfdidoc
