#pragma once
// HTTPS POST (and GET) through libcurl, for the stamping providers. What matters to a caller sending a
// receipt is not only the answer but, when there is none, whether the request could have
// reached the server: a request that never left can be sent again freely, while one that left
// and got no answer may have been acted upon.
#include <memory>
#include <string>
#include <vector>

namespace cfdidoc::http {

struct Settings {
    std::string caFile;  // PEM file of trusted roots; empty = the system's
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 60000;  // per attempt, from connecting to the last byte of the answer
    int retries = 3;              // further attempts after a failure before anything was sent
    long retryDelayMs = 1000;     // before the first retry; doubled before each further one
    bool bypassProxy = false;     // a local test server is never reached through a proxy
};

struct Request {
    std::string url;                   // https only
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                  // POST only
    bool get = false;                  // a GET without body instead of a POST
};

enum class Outcome {
    Answered,  // an HTTP answer arrived, whatever its status
    NotSent,   // no connection could be made (name, connect, TLS handshake or certificate)
    Lost,      // the connection was up and the request on its way, and no whole answer came
};

struct Response {
    Outcome outcome = Outcome::NotSent;
    long status = 0;   // when Answered
    std::string body;  // when Answered
    bool timedOut = false;
    // NotSent because the server's certificate did not verify against the trusted roots:
    // trying again cannot help, and the operator must hear that it is not the network.
    bool untrustedCertificate = false;
    // Spanish, for NotSent and Lost: what went wrong, with libcurl's own words in parentheses.
    // Never holds anything from the request's headers or body.
    std::string problem;
};

// One connection's worth of requests: a second request to the same host reuses the
// connection. Not for concurrent use; each stamping call makes its own.
class Client {
public:
    explicit Client(Settings settings);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request; a NotSent failure is tried again up to settings.retries times with
    // the very same bytes. Never throws for network trouble; throws std::bad_alloc and
    // std::runtime_error (libcurl cannot start) only.
    Response send(const Request& request);

private:
    Response sendOnce(const Request& request);

    Settings settings_;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace cfdidoc::http
