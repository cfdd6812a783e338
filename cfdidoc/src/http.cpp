#include "http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace cfdidoc::http {

namespace {

// A stamped receipt is some tens of kilobytes; anything far past that is not an answer to
// keep in memory.
constexpr std::size_t kLargestAnswer = 16u << 20;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl no pudo iniciar");
    });
}

// Header lines may carry a bearer token; they are overwritten before libcurl frees them.
struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() {
        for (curl_slist* item = list; item != nullptr; item = item->next)
            if (item->data != nullptr) OPENSSL_cleanse(item->data, std::strlen(item->data));
        curl_slist_free_all(list);
    }
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) throw std::bad_alloc();
        list = grown;
    }
};

struct Answer {
    std::string body;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    const size_t bytes = size * count;
    if (answer->body.size() + bytes > kLargestAnswer) {
        answer->tooLarge = true;
        return 0;
    }
    answer->body.append(data, bytes);
    return bytes;
}

// libcurl calls this once the connection (TLS included) is up and just before the request goes
// out: from here on the server may receive the request, so a failure is no longer "not sent".
int requestStarting(void* user, char*, char*, int, int) {
    *static_cast<bool*>(user) = true;
    return CURL_PREREQFUNC_OK;
}

std::string notSentProblem(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "no se encontr\xC3\xB3 el servidor";
    case CURLE_COULDNT_CONNECT:
        return "no se pudo conectar con el servidor";
    case CURLE_OPERATION_TIMEDOUT:
        return "se agot\xC3\xB3 el tiempo para conectar con el servidor";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "el certificado del servidor no es de confianza";
    case CURLE_SSL_CONNECT_ERROR:
        return "fall\xC3\xB3 la negociaci\xC3\xB3n TLS con el servidor";
    default:
        return "no se pudo establecer la conexi\xC3\xB3n con el servidor";
    }
}

}  // namespace

struct Client::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl != nullptr) curl_easy_cleanup(curl);
    }
};

Client::Client(Settings settings) : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {
    initialiseOnce();
    handle_->curl = curl_easy_init();
    if (handle_->curl == nullptr) throw std::runtime_error("libcurl no pudo iniciar");
}

Client::~Client() = default;

Response Client::send(const Request& request) {
    Response response = sendOnce(request);
    long delay = settings_.retryDelayMs;
    int attempts = 1;
    for (; attempts <= settings_.retries && response.outcome == Outcome::NotSent; ++attempts) {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        delay *= 2;
        response = sendOnce(request);
    }
    if (response.outcome == Outcome::NotSent && attempts > 1)
        response.problem += "; se intent\xC3\xB3 " + std::to_string(attempts) + " veces";
    return response;
}

Response Client::sendOnce(const Request& request) {
    CURL* curl = handle_->curl;
    // Reset keeps the open connection, so a second request to the host reuses it.
    curl_easy_reset(curl);

    HeaderList headers;
    for (const std::string& line : request.headers) headers.add(line);
    // Without this libcurl may hold the body back waiting for a "100 Continue" some servers
    // never send, which looks like a slow server.
    headers.add("Expect:");

    Answer answer;
    bool started = false;
    char detail[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
#ifdef _WIN32
    // Windows keeps its trusted roots in its own store, not in a PEM file.
    if (settings_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, settings_.totalTimeoutMs);
    // Timeouts must not rely on signals: the calling program may have threads of its own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (settings_.bypassProxy) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zelqor-CfdiDoc/1.0");
    if (request.get) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, requestStarting);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &started);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl_easy_perform(curl);
    // The options point at this call's locals; none may outlive it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    Response response;
    if (code == CURLE_OK) {
        response.outcome = Outcome::Answered;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(answer.body);
        return response;
    }
    response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    const std::string words = detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
    if (!started) {
        response.outcome = Outcome::NotSent;
        response.problem = notSentProblem(code);
        response.untrustedCertificate = code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE;
    } else {
        response.outcome = Outcome::Lost;
        if (answer.tooLarge)
            response.problem = "la respuesta del servidor es demasiado grande";
        else if (response.timedOut)
            response.problem = "se agot\xC3\xB3 el tiempo de espera de la respuesta";
        else
            response.problem = "se cort\xC3\xB3 la conexi\xC3\xB3n antes de recibir la respuesta completa";
    }
    response.problem += " (" + words + ")";
    return response;
}

}  // namespace cfdidoc::http
