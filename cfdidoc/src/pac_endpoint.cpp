// Where the real providers are reached. Compiled twice: into the shared library a program
// loads, where only the providers' own hosts exist, and, with CFDIDOC_TEST_ENDPOINT, into the
// static variant the library's tests link, which a local fake provider may stand in for.
// A redirect that a program's environment could switch on would send receipts and the
// account's password wherever that environment names.
#include "pac.h"

#ifdef CFDIDOC_TEST_ENDPOINT
#include <cstdlib>
#endif

namespace cfdidoc::pac {

#ifdef CFDIDOC_TEST_ENDPOINT

namespace {

// Milliseconds from a test variable; the default when absent or not a plain number.
long millisecondsFrom(const char* variable, long fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != nullptr && *end == '\0' && value >= 0) ? value : fallback;
}

}  // namespace

Endpoint endpointFor(const std::string& baseUrl) {
    Endpoint endpoint;
    endpoint.baseUrl = baseUrl;
    const char* testUrl = std::getenv("CFDIDOC_TEST_PAC_URL");
    if (testUrl == nullptr || *testUrl == '\0') return endpoint;
    // Only a local fake provider is ever named here, so its own CA and short timeouts apply,
    // and no proxy stands between.
    endpoint.baseUrl = testUrl;
    while (!endpoint.baseUrl.empty() && endpoint.baseUrl.back() == '/') endpoint.baseUrl.pop_back();
    if (const char* ca = std::getenv("CFDIDOC_TEST_PAC_CA")) endpoint.http.caFile = ca;
    endpoint.http.bypassProxy = true;
    endpoint.http.connectTimeoutMs =
        millisecondsFrom("CFDIDOC_TEST_PAC_CONNECT_TIMEOUT_MS", endpoint.http.connectTimeoutMs);
    endpoint.http.totalTimeoutMs = millisecondsFrom("CFDIDOC_TEST_PAC_TIMEOUT_MS", endpoint.http.totalTimeoutMs);
    endpoint.http.retryDelayMs = millisecondsFrom("CFDIDOC_TEST_PAC_RETRY_DELAY_MS", endpoint.http.retryDelayMs);
    return endpoint;
}

bool endpointRedirectBuilt() { return true; }

#else

Endpoint endpointFor(const std::string& baseUrl) {
    Endpoint endpoint;
    endpoint.baseUrl = baseUrl;
    return endpoint;
}

bool endpointRedirectBuilt() { return false; }

#endif

}  // namespace cfdidoc::pac
