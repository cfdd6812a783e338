// Finkok's SOAP answers: the reply read for each operation, and a stamp's reply judged, which
// reads the stamped receipt it carries. The first byte picks the operation and the HTTP status.
#include "fuzz_support.h"
#include "pac_finkok.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    static const char* const kOperations[] = {"stamp", "stamped", "query_pending"};
    static const long kStatuses[] = {200, 200, 200, 500};
    cfdidoc::http::Response response;
    response.outcome = cfdidoc::http::Outcome::Answered;
    response.status = kStatuses[(choice >> 2) % 4];
    response.body = std::string(input.rest());
    const char* operation = kOperations[choice % 3];
    const auto reply = cfdidoc::FinkokStampingService::read(std::move(response), operation);
    static cfdidoc::FinkokStampingService service(false, "usuario@zelqor.test", "secreto");
    if (reply.settles()) {
        const cfdidoc::StampResult result = service.judgeStamp(reply, fuzz::kSealedReceipt);
        (void)result;
    }
    return 0;
}
