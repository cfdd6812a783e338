#pragma once
// SW's REST stamping service: a token from the user and password (or a long-lived token given
// as the password with no user), then the signed XML as a multipart upload to stamp version 4
// with a "customid" header; the answer is JSON. The same customid with the same bytes answers
// 307 carrying the earlier stamp, so the customid is made from the bytes themselves.
#include "pac.h"

namespace cfdidoc {

class SwStampingService : public StampingService {
public:
    // test: the provider's test host, whose stamps have no fiscal value. An empty user means
    // the password is a long-lived token.
    SwStampingService(bool test, const std::string& user, const std::string& password);

    StampResult stamp(const std::string& sealedXmlUtf8) override;
    // The same request again: the provider returns its earlier stamp, or stamps the bytes when
    // it never got them.
    // SW has no call that asks for the stamp of bytes without stamping them; the customid is
    // the only memory of an earlier sending.
    StampResult recover(const std::string& sealedXmlUtf8) override { return stamp(sealedXmlUtf8); }
    bool remote() const override { return true; }
    // A customid is remembered for 72 hours from its first use: within them a stamped
    // receipt sent again gets its stamp (307), later it is judged afresh and its Fecha refused.
    bool refusalProvesUnstamped(std::optional<std::time_t> sentAt) const override;
    // With a user: the log-in, whose session token is dropped. With a token: a query on the
    // API host for a UUID no receipt has, which the token must open and which finds nothing.
    ProbeResult probe() override;

    // The log-in read: code CFDIDOC_OK with *token filled; CFDIDOC_E_SERVICE when no answer
    // came (see response) or the server failed (text says how); CFDIDOC_E_ACCOUNT or
    // CFDIDOC_E_CREDIT with the provider's code and words (sanitized).
    struct LogIn {
        int code = 0;
        http::Response response;  // without its body
        std::string providerCode;
        std::string text;
    };
    // The answers as they are read, apart from sending, so that they can be tried alone.
    // The log-in's answer (its body holds a session token and is wiped).
    LogIn readLogIn(http::Response response, std::string* token) const;
    // The answer to sending sealedXmlUtf8 with token, once it came (outcome Answered).
    StampResult readStamp(const http::Response& response, const std::string& sealedXmlUtf8,
                          const std::string& token) const;

private:
    LogIn logIn(http::Client& client, std::string* token);
    // Fills *token; a failure (the receipt not yet sent) otherwise.
    bool authenticate(http::Client& client, std::string* token, StampResult* failure);
    ProbeResult probeToken();

    std::string name_;
    pac::Endpoint endpoint_;
    pac::Endpoint apiEndpoint_;
    pac::Account account_;
};

}  // namespace cfdidoc
