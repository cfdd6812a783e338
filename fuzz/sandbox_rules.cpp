// The offline sandbox's rule checks on a sealed receipt, as it runs them before stamping: the
// schema's types and catalogs, the seal against the certificate inside, the payroll's sums.
// The stamping time is an hour after the receipt's own Fecha, so that the rules past the
// 72-hour window are reached; the findings are formatted as value 2 shows them.
#include "fuzz_support.h"
#include "sandbox_rules.h"
#include "xmlutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    cfdidoc::XmlDocPtr doc = cfdidoc::xmlFromString(xml);
    if (!doc || doc->intSubset || doc->extSubset) return 0;
    namespace sandbox = cfdidoc::sandbox;
    const std::time_t fecha =
        sandbox::parseLocalDateTime(cfdidoc::xmlAttribute(xmlDocGetRootElement(doc.get()), "Fecha"));
    const std::time_t now = fecha == -1 ? 1718000000 : fecha + 3600;
    (void)sandbox::cfdiCodePrefix(doc.get());
    const auto findings = sandbox::checkDocument(doc.get(), now);
    (void)sandbox::formatFindings(findings);
    (void)sandbox::formatLocalDateTime(now);
    return 0;
}
