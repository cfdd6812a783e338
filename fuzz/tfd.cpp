// A stamped receipt as a provider hands it back: its TimbreFiscalDigital found and read, and
// checked to belong to the receipt sent, whose Sello is taken from the input's own root so
// that the stamp's reading goes past that check.
#include "fuzz_support.h"
#include "pac.h"
#include "tfd.h"
#include "xmlutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string stamped(input.rest());
    std::string sello;
    if (cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(stamped)) {
        xmlNodePtr root = xmlDocGetRootElement(doc.get());
        sello = cfdidoc::xmlAttribute(root, "Sello");
        if (xmlNodePtr timbre = cfdidoc::findTimbre(root)) (void)cfdidoc::xmlAttribute(timbre, "UUID");
    }
    const std::string sealed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Comprobante Sello=\"" +
                               cfdidoc::pac::xmlEscape(sello) + "\"/>";
    const std::string claimedUuid = (choice & 1) != 0 ? "6F1A0B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B" : "";
    const cfdidoc::StampResult result = cfdidoc::pac::acceptStamp("Finkok", sealed, stamped, claimedUuid);
    (void)result;
    return 0;
}
