#pragma once
// The checks the offline sandbox runs before stamping, the ones a real certification provider
// runs: schema types and catalogs, the seal and the issuer's certificate, and the payroll
// rules on totals and coherence, for CFDI 3.3 and 4.0 alike; the root's namespace picks the
// version's rules, and the Nómina rules are the same under both. Each rule has a stable code and names the attribute it
// checks, quoting the values it found.
#include <libxml/tree.h>

#include <ctime>
#include <string>
#include <vector>

namespace cfdidoc::sandbox {

struct Finding {
    std::string code;     // stable, e.g. "NOM203"
    std::string message;  // Spanish, naming the attribute and quoting its value
};

// Every rule's finding for the parsed document, in rule order; empty when it may be stamped.
// now is the stamping time (local clock), which the Fecha and the certificate's
// validity are judged against.
std::vector<Finding> checkDocument(xmlDocPtr doc, std::time_t now);

// "CFDI40" when the root is a CFDI 4.0 Comprobante, otherwise "CFDI33": the prefix of the
// codes of the Comprobante's rules.
std::string cfdiCodePrefix(xmlDocPtr doc);

// "CODE: message" lines joined by '\n', the first kShownLines of them and a count of the rest
// (messages.h).
std::string formatFindings(const std::vector<Finding>& findings);

// Local "YYYY-MM-DDTHH:MM:SS" to time_t; -1 when the text is no such date-time.
std::time_t parseLocalDateTime(const std::string& text);
// time_t to local "YYYY-MM-DDTHH:MM:SS".
std::string formatLocalDateTime(std::time_t when);

}  // namespace cfdidoc::sandbox
