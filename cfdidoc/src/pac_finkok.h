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

private:
    struct Reply;
    Reply call(http::Client& client, const char* operation, const std::string& sealedXml);
    StampResult stampWith(http::Client& client, const std::string& sealedXml);
    // What a reply that settles nothing means: the receipt went out, so its fate is unknown.
    StampResult unsettled(const Reply& reply);

    std::string name_;
    pac::Endpoint endpoint_;
    pac::Account account_;
};

}  // namespace cfdidoc
