#pragma once
// Finkok's SOAP stamping service: the signed XML goes in base64 with the user and password;
// the answer carries the stamped XML, its UUID, a status text and the reasons for a refusal
// ("incidencias"). A second "stamp" of the very same bytes answers 307 with the earlier stamp,
// and "stamped" asks for the stamp of bytes sent before without stamping them.
#include "pac.h"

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

private:
    struct Reply;
    // An operation on a sealed receipt (stamp, stamped) with the account.
    Reply call(http::Client& client, const char* operation, const std::string& sealedXml);
    // Any operation, given its whole SOAP body (wiped after sending).
    Reply exchange(http::Client& client, const char* operation, std::string soapBody);
    StampResult stampWith(http::Client& client, const std::string& sealedXml);
    // What a reply that settles nothing means: the receipt went out, so its fate is unknown.
    StampResult unsettled(const Reply& reply);
    // Why a reply settles nothing, in Spanish ("respondió con el error HTTP 500").
    std::string whatWentWrong(const Reply& reply) const;

    std::string name_;
    pac::Endpoint endpoint_;
    pac::Account account_;
};

}  // namespace cfdidoc
