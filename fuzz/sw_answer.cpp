// SW's JSON answers: the log-in's and the stamp's, read as they came; a stamp answer carrying
// a receipt goes on to the stamped receipt's reader. The first byte picks the answer and the
// HTTP status.
#include "fuzz_support.h"
#include "json.h"
#include "pac_sw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    static const long kStatuses[] = {200, 200, 307, 400, 401, 403, 500, 200};
    cfdidoc::http::Response response;
    response.outcome = cfdidoc::http::Outcome::Answered;
    response.status = kStatuses[(choice >> 1) % 8];
    response.body = std::string(input.rest());
    static cfdidoc::SwStampingService service(false, "usuario@zelqor.test", "secreto");
    if ((choice & 1) == 0) {
        const cfdidoc::StampResult result = service.readStamp(response, fuzz::kSealedReceipt, "TOKEN-DE-SESION");
        (void)result;
    } else {
        std::string token;
        const auto logIn = service.readLogIn(std::move(response), &token);
        (void)logIn;
    }
    // The writer's side: any text quoted is read back as the same text.
    const std::string text(input.rest());
    const auto again = cfdidoc::json::parse(cfdidoc::json::quote(text));
    if (!again || again->string() != text) __builtin_trap();
    return 0;
}
