// The pending file a crash may have cut, read as CfdiDoc_LeePendiente reads it: as it is, and
// (first byte odd) with its header's digest and length made to fit the bytes after it, so
// that the sealed XML inside gets read too.
#include "CfdiDoc.h"
#include "fuzz_support.h"
#include "pending.h"

#include <algorithm>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    std::string bytes(input.rest());
    if ((choice & 1) != 0) {
        cfdidoc::PendingRecord record;
        const std::size_t blank = bytes.find("\n\n");
        record.sealedXml = blank == std::string::npos ? bytes : bytes.substr(blank + 2);
        record.service = (choice & 2) != 0 ? "finkok" : "sw";
        record.user = blank == std::string::npos ? std::string() : bytes.substr(0, std::min<std::size_t>(blank, 40));
        record.sentAt = 1700000000;
        bytes = cfdidoc::formatPending(record);
    }
    const std::string path = (fuzz::privateFolder() / "recibo.XML.pendiente").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const int32_t h = CfdiDoc_New("3.3");
    CfdiDoc_LeePendiente(h, path.c_str());
    for (int index = 1; index <= CFDIDOC_VALUE_COUNT; ++index)
        if (const char* value = CfdiDoc_GetValue(h, index)) (void)std::string(value).size();
    CfdiDoc_Free(h);
    return 0;
}
