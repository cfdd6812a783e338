#pragma once
// Finkok's SOAP stamping service: the signed XML goes in base64 with the user and password;
// the answer carries the stamped XML, its UUID, a status text and the reasons for a refusal
// ("incidencias"). A second "stamp" of the very same bytes answers 307 with the earlier stamp,
// and "stamped" asks for the stamp of bytes sent before without stamping them.
#include "pac.h"

#include <string>
#include <vector>

namespace cfdidoc {

class FinkokStampingService : public StampingService {
public:
    // demo: the provider's demo host, whose stamps have no fiscal value.
    FinkokStampingService(bool demo, const std::string& user, const std::string& password);

    StampResult stamp(const std::string& sealedXmlUtf8) override;
    // Asks for the stamp first and stamps the same bytes only when the provider has none.
    StampResult recover(const std::string& sealedXmlUtf8) override;
    bool remote() const override { return true; }
    // Asks query_pending about a UUID no receipt has: the stamping service's one documented
    // operation that takes the account and neither stamps nor needs a receipt.
    ProbeResult probe() override;

    // What an answer to an operation holds, read apart from sending so that it can be tried
    // alone.
    struct Reply {
        http::Response response;
        bool readable = false;  // a SOAP answer holding the operation's result or a fault
        std::string fault;
        std::string xml;
        std::string uuid;
        std::string status;  // CodEstatus
        std::string error;   // a field "error", where a query (not a stamp) may say what failed
        struct Incident {
            std::string code;
            std::string message;
        };
        std::vector<Incident> incidents;

        bool settles() const {
            return response.outcome == http::Outcome::Answered && readable && fault.empty() && response.status == 200;
        }
        bool hasStamp() const { return !xml.empty() && !uuid.empty(); }
        bool has(const char* code) const {
            for (const Incident& i : incidents)
                if (i.code == code) return true;
            return false;
        }
    };
    // The answer to `operation` ("stamp", "stamped", "query_pending") as it came.
    static Reply read(http::Response response, const char* operation);
    // The verdict on a stamp's reply that settles (Reply::settles), short of asking again
    // after a 307 without its stamp, which is answered CFDIDOC_E_UNKNOWN_RESULT.
    StampResult judgeStamp(const Reply& reply, const std::string& sealedXml) const;

private:
    // An operation on a sealed receipt (stamp, stamped) with the account.
    Reply call(http::Client& client, const char* operation, const std::string& sealedXml);
    // Any operation, given its whole SOAP body (wiped after sending).
    Reply exchange(http::Client& client, const char* operation, std::string soapBody);
    StampResult stampWith(http::Client& client, const std::string& sealedXml);
    // What a reply that settles nothing means: the receipt went out, so its fate is unknown.
    StampResult unsettled(const Reply& reply) const;
    // Why a reply settles nothing, in Spanish ("respondió con el error HTTP 500").
    std::string whatWentWrong(const Reply& reply) const;

    std::string name_;
    pac::Endpoint endpoint_;
    pac::Account account_;
};

}  // namespace cfdidoc
