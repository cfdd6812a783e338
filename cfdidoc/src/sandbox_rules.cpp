/*
 * Checks a parsed CFDI 3.3 or 4.0 payroll receipt against the sandbox's stamping rules and returns
 * each rule it breaks as a code with a Spanish message. checkDocument first builds a Doc with
 * locate, which finds the Comprobante, its cfdi children, the first nomina12:Nomina and its
 * subtree, decodes the embedded certificate through a one-entry cache and parses Fecha. It then
 * runs, in a fixed order, the rule list that the root's namespace selects. That list holds the
 * structure rules, one closure per row of the attribute and fixed-value tables, and the
 * cross-checks of seal, dates, totals, accounts and labour relationship. Each rule only reads the
 * Doc and appends to one shared Findings. Amounts are compared as integer millionths, and
 * date-times are read and written in the process's local time zone.
 */
#include "sandbox_rules.h"

#include "cadena.h"
#include "crypto.h"
#include "messages.h"
#include "sat_catalogs.h"
#include "xmlutil.h"

#include <cstdint>
#include <limits>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <algorithm>
#include <span>
#include <string_view>
#include <stdexcept>

namespace cfdidoc::sandbox {

namespace {

using sat::Catalog;

constexpr const char* kCfdi33Ns = "http://www.sat.gob.mx/cfd/3";
constexpr const char* kCfdi40Ns = "http://www.sat.gob.mx/cfd/4";
constexpr const char* kNominaNs = "http://www.sat.gob.mx/nomina12";
// The oldest Fecha accepted relative to the stamping time is 72 × 3600 = 259200 seconds.
// ruleIssueDate flags only an age above this, so exactly 72 hours still passes.
constexpr std::time_t kMaxIssueAge = 72 * 3600;

// ---------------------------------------------------------------- document access

std::vector<xmlNodePtr> children(xmlNodePtr parent, const char* ns, const char* name) {
    // Collects, in document order, the direct children of parent that xmlIs accepts for ns and
    // name; grandchildren are not searched. A null parent yields an empty list, which lets locate
    // chain lookups without testing each level.
    std::vector<xmlNodePtr> out;
    if (!parent) return out;
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (xmlIs(c, ns, name)) out.push_back(c);
    return out;
}

// Returns the first direct child matching ns and name, or null. A null parent gives null, so calls
// like child(child(a, ...), ...) can be chained.
xmlNodePtr child(xmlNodePtr parent, const char* ns, const char* name) {
    if (!parent) return nullptr;
    for (xmlNodePtr c = parent->children; c; c = c->next)
        if (xmlIs(c, ns, name)) return c;
    return nullptr;
}

// Attributes of CFDI elements are unqualified; a namespaced one with the same name is not it.
std::optional<std::string> attr(xmlNodePtr node, const char* name) { return xmlAttributeIfPresent(node, name); }

// Returns the attribute's value or an empty string, so a missing attribute and an empty one read
// alike. Rules that must tell the two apart call attr instead.
std::string attrOr(xmlNodePtr node, const char* name) { return attr(node, name).value_or(""); }

// The issuer's certificate and what the rules read from it.
struct EmbeddedCertificate {
    crypto::X509Ptr x509;
    // Filled by X509_get_pubkey. It may be null, and ruleSeal treats a null key as a failed
    // verification.
    crypto::PKeyPtr publicKey;
    // Derived by crypto::satCertificateNumber. ruleCertificate compares it with the NoCertificado
    // attribute.
    std::string number;
    std::string rfc;
    // Validity bounds as time_t values, compared against Doc::now and Doc::issued.
    std::time_t notBefore = 0;
    std::time_t notAfter = 0;
};

// The located nodes of the document; a missing node is null or an empty list.
struct Doc {
    // Borrowed from the caller. Every node pointer below points into this tree, so a Doc must not
    // outlive the document.
    xmlDocPtr xml = nullptr;
    // The stamping time that the date and certificate rules measure against.
    std::time_t now = 0;
    // The root's namespace decides the version: a 4.0 document is judged by 4.0's rules even
    // when its Version attribute says otherwise (that rule reports the mismatch).
    bool v40 = false;
    // The namespace used to look up every cfdi child; it switches to 4.0's together with v40.
    const char* cfdiNs = kCfdi33Ns;
    // Set only when the root is a Comprobante of either namespace. While it is null no other node
    // is looked up, and most rules return at once.
    xmlNodePtr comprobante = nullptr;
    xmlNodePtr emisor = nullptr;
    xmlNodePtr receptor = nullptr;
    xmlNodePtr conceptos = nullptr;
    // Every Concepto under Conceptos. ruleNodes requires exactly one, but the attribute and total
    // rules still visit each of them.
    std::vector<xmlNodePtr> concepto;
    xmlNodePtr impuestos = nullptr;
    // Every Nomina found across all Complemento nodes, kept so they can be counted; only the first
    // one is explored.
    std::vector<xmlNodePtr> nominas;
    xmlNodePtr nomina = nullptr;
    xmlNodePtr nEmisor = nullptr;
    xmlNodePtr entidadSNCF = nullptr;
    xmlNodePtr nReceptor = nullptr;
    xmlNodePtr percepciones = nullptr;
    xmlNodePtr deducciones = nullptr;
    xmlNodePtr otrosPagos = nullptr;
    // horasExtra and subsidio gather the children of every Percepcion and every OtroPago
    // respectively, so rules see them as flat lists.
    std::vector<xmlNodePtr> percepcion, horasExtra, deduccion, otroPago, subsidio, incapacidad;
    // Null when Certificado is missing or does not decode. The object is shared with the decoding
    // cache and never modified.
    std::shared_ptr<const EmbeddedCertificate> certificate;
    std::time_t issued = -1;  // Fecha in the local zone; -1 when missing or malformed

    // The version's code for a rule of the Comprobante: CFDI33nnn or CFDI40nnn.
    std::string code(int number) const {
        // Example: with v40 and number 1 the result is "CFDI40001"; under 3.3 with 150 it is
        // "CFDI33150". For numbers below 1000 the buffer holds six letters, three digits and the
        // terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%s%03d", v40 ? "CFDI40" : "CFDI33", number);
        return text;
    }
};

// Decoding a certificate costs OpenSSL 3 more than verifying the seal, and an issuer sends
// the same one on every receipt: the last one decoded is kept for the next call.
std::shared_ptr<const EmbeddedCertificate> embeddedCertificate(const std::string& base64) {
    // A single-entry cache guarded by this mutex, so concurrent checks are serialized only around
    // the comparison and decoding.
    static std::mutex mutex;
    static std::string lastText;
    static std::shared_ptr<const EmbeddedCertificate> last;
    std::lock_guard<std::mutex> lock(mutex);
    // Decodes again only when nothing is cached yet or the text differs from the cached text.
    if (!last || base64 != lastText) {
        auto der = crypto::base64Decode(base64);
        auto decoded = std::make_shared<EmbeddedCertificate>();
        // Either a base64 failure or a DER failure leaves x509 null.
        decoded->x509 = der ? crypto::certificateFromDer(*der) : nullptr;
        // A failed decode returns null and keeps the previous entry, so an undecodable certificate
        // never evicts a good one.
        if (!decoded->x509) return nullptr;
        X509* cert = decoded->x509.get();
        // X509_get_pubkey returns a new reference, which the owning PKeyPtr releases.
        decoded->publicKey.reset(X509_get_pubkey(cert));
        decoded->number = crypto::satCertificateNumber(cert);
        decoded->rfc = crypto::certificateRfc(cert);
        decoded->notBefore = crypto::certificateNotBefore(cert);
        decoded->notAfter = crypto::certificateNotAfter(cert);
        // Replacing last does not affect callers that still hold the previous shared_ptr; their
        // object stays alive.
        last = std::move(decoded);
        lastText = base64;
    }
    return last;
}

// Builds the Doc in one pass over the tree. It reads the version from the root, then the cfdi
// nodes, then the Nomina subtree, and finally the certificate and Fecha.
Doc locate(xmlDocPtr xml, std::time_t now) {
    Doc d;
    d.xml = xml;
    d.now = now;
    xmlNodePtr root = xmlDocGetRootElement(xml);
    if (xmlIs(root, kCfdi40Ns, "Comprobante")) {
        d.v40 = true;
        d.cfdiNs = kCfdi40Ns;
    } else if (!xmlIs(root, kCfdi33Ns, "Comprobante")) {
        return d;
    }
    const char* ns = d.cfdiNs;
    d.comprobante = root;
    d.emisor = child(root, ns, "Emisor");
    d.receptor = child(root, ns, "Receptor");
    d.conceptos = child(root, ns, "Conceptos");
    d.concepto = children(d.conceptos, ns, "Concepto");
    d.impuestos = child(root, ns, "Impuestos");
    // Nomina elements are gathered from every Complemento, so two complements holding one each
    // still count as two for NOM001.
    for (xmlNodePtr complemento : children(root, ns, "Complemento"))
        for (xmlNodePtr n : children(complemento, kNominaNs, "Nomina")) d.nominas.push_back(n);
    // Without a Nomina, the remaining fields keep their defaults, certificate and issued included.
    if (d.nominas.empty()) return d;
    // Only the first Nomina feeds the payroll rules; any further ones are only counted.
    d.nomina = d.nominas.front();
    d.nEmisor = child(d.nomina, kNominaNs, "Emisor");
    d.entidadSNCF = child(d.nEmisor, kNominaNs, "EntidadSNCF");
    d.nReceptor = child(d.nomina, kNominaNs, "Receptor");
    d.percepciones = child(d.nomina, kNominaNs, "Percepciones");
    d.deducciones = child(d.nomina, kNominaNs, "Deducciones");
    d.otrosPagos = child(d.nomina, kNominaNs, "OtrosPagos");
    d.percepcion = children(d.percepciones, kNominaNs, "Percepcion");
    for (xmlNodePtr p : d.percepcion)
        for (xmlNodePtr h : children(p, kNominaNs, "HorasExtra")) d.horasExtra.push_back(h);
    d.deduccion = children(d.deducciones, kNominaNs, "Deduccion");
    d.otroPago = children(d.otrosPagos, kNominaNs, "OtroPago");
    for (xmlNodePtr o : d.otroPago)
        for (xmlNodePtr s : children(o, kNominaNs, "SubsidioAlEmpleo")) d.subsidio.push_back(s);
    // Looks up Incapacidades and collects its children in one step; a missing container gives an
    // empty list.
    d.incapacidad = children(child(d.nomina, kNominaNs, "Incapacidades"), kNominaNs, "Incapacidad");
    // The certificate is decoded only when the attribute exists. A present but undecodable value
    // leaves certificate null, which ruleCertificate reports.
    if (auto cert = attr(root, "Certificado")) d.certificate = embeddedCertificate(*cert);
    // parseLocalDateTime gives -1 for an absent (empty) or malformed Fecha, and the date rules
    // treat that as nothing to check.
    d.issued = parseLocalDateTime(attrOr(root, "Fecha"));
    return d;
}

// ---------------------------------------------------------------- value types

// Money as integer millionths: sums and comparisons stay exact.
using Micro = std::int64_t;

// [0-9]{1,18}(.[0-9]{1,maxDecimals})? with a literal point. More than 12 integer digits
// is refused outright: no payroll amount comes near, and the arithmetic must not overflow.
std::optional<Micro> parseAmount(const std::string& text, int maxDecimals) {
    // Splits at the first point. Example "12.5" with maxDecimals 2: the integer part 12 becomes
    // 12000000 and the fraction digit 5 adds 5 × 100000, giving 12500000. A sign, a leading point
    // (".5") and a trailing point ("5.") are all refused.
    const auto dot = text.find('.');
    const std::string integer = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // At most 12 integer digits keeps 999999999999 × 10^6 below 10^18, well inside int64.
    if (integer.empty() || integer.size() > 12) return std::nullopt;
    // A second point ends up in the fraction and fails the digit check below.
    if (dot != std::string::npos && (fraction.empty() || static_cast<int>(fraction.size()) > maxDecimals))
        return std::nullopt;
    Micro value = 0;
    for (char c : integer) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // scale is the weight of each fraction digit in millionths, from 100000 for tenths down to 1
    // for the sixth decimal. Callers pass at most six decimals, so it never reaches zero while
    // digits remain.
    Micro scale = 100000;
    value *= 1000000;
    for (char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        value += (c - '0') * scale;
        scale /= 10;
    }
    return value;
}

// Example: 1234567890 (1234.567890) gives cents 123456 and the text "1234.56"; digits past the
// second decimal are dropped, not rounded. -1500000 gives "-1.50".
std::string formatMicro(Micro value) {
    const bool negative = value < 0;
    // Taking the magnitude first keeps both the quotient and the remainder non-negative for the
    // %02lld field.
    if (negative) value = -value;
    char buffer[48];
    const Micro cents = value / 10000;  // every amount compared carries at most two decimals
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", negative ? "-" : "",
                  static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    return buffer;
}

// A running total of amounts. Each amount is below 10^18 millionths, but enough of them pass
// the 64-bit range; the total then remembers that it no longer means anything, so that no
// message quotes a wrapped number.
class Sum {
public:
    Sum() = default;
    // The constructor is implicit, which lets a bare Micro be added to a Sum, as in Sum(a) + b and
    // Sum(x) + -y.
    Sum(Micro value) : value_(value) {}
    Sum& operator+=(const Sum& other) {
        // The test runs before adding. With a positive other, overflow happens exactly when value_
        // exceeds max minus other; with a negative other, exactly when value_ is below min minus
        // other. Once set, the flag sticks and the value stays frozen at its last valid total.
        overflowed_ = overflowed_ || other.overflowed_ ||
                      (other.value_ > 0 && value_ > std::numeric_limits<Micro>::max() - other.value_) ||
                      (other.value_ < 0 && value_ < std::numeric_limits<Micro>::min() - other.value_);
        if (!overflowed_) value_ += other.value_;
        return *this;
    }
    // Takes a by value, so neither operand changes, and an overflow flag on either one carries
    // into the result.
    friend Sum operator+(Sum a, const Sum& b) { return a += b; }
    bool overflowed() const { return overflowed_; }
    Micro value() const { return value_; }

private:
    Micro value_ = 0;
    bool overflowed_ = false;
};

// Amount of an attribute already checked by its type rule; 0 when absent or malformed
// (the type rule reports those).
Micro amountOf(xmlNodePtr node, const char* name) {
    // Accepts six decimals, more than Type::Amount allows. A value that fails only the two-decimal
    // rule therefore still enters sums and comparisons at its real size.
    auto text = attr(node, name);
    if (!text) return 0;
    return parseAmount(*text, 6).value_or(0);
}

// The length must lie in [min, max]. An empty string passes only when min is 0.
bool isDigits(const std::string& s, std::size_t min, std::size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// month must be 1 to 12 because it indexes the table, and callers check the range first. Example:
// 1900 is not a leap year, but 2000 is.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long daysFromCivil(int y, int m, int d) {
    // Counting the year from March puts the leap day last, so doy needs no leap correction.
    // Example, the epoch day: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097
    // + 135080 − 719468 = 0.
    y -= m <= 2;
    // Uses floor division for negative years, so era is correct before year 0 as well.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// When built by parseDate, the fields hold a validated date. days() turns it into a count that
// compares correctly across months and years.
struct Date {
    int year = 0, month = 0, day = 0;
    long days() const { return daysFromCivil(year, month, day); }
};

// YYYY-MM-DD, a real calendar date; firstCentury 19 allows 19xx and 20xx, 20 only 201x-209x.
std::optional<Date> parseDate(const std::string& s, bool from2010) {
    // Only the first ten characters are read, so isDate adds its own exact-length check. With
    // from2010 the year must be 2010 to 2099; otherwise 1900 to 2099.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    if (!isDigits(s.substr(0, 4), 4, 4) || !isDigits(s.substr(5, 2), 2, 2) || !isDigits(s.substr(8, 2), 2, 2))
        return std::nullopt;
    // stoi cannot fail here, because every field has been checked to be all digits.
    Date d{std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))};
    if (from2010 ? (d.year < 2010 || d.year > 2099) : (d.year < 1900 || d.year > 2099)) return std::nullopt;
    // The month range is tested before daysInMonth, which needs 1 to 12. February 29 passes only
    // in a leap year.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::nullopt;
    return d;
}

// The plain t_Fecha form: exactly ten characters, with years 1900 to 2099.
bool isDate(const std::string& s) { return s.size() == 10 && parseDate(s, false); }

// Accepts exactly YYYY-MM-DDThh:mm:ss, with no zone and no fraction. The date part must fall in
// 2010 to 2099, and the time may be at most 23:59:59, so an hour of 24 fails.
bool isDateTime(const std::string& s) {
    if (s.size() != 19 || s[10] != 'T' || s[13] != ':' || s[16] != ':' || !parseDate(s.substr(0, 10), true))
        return false;
    const std::string h = s.substr(11, 2), m = s.substr(14, 2), sec = s.substr(17, 2);
    return isDigits(h, 2, 2) && isDigits(m, 2, 2) && isDigits(sec, 2, 2) && std::stoi(h) < 24 &&
           std::stoi(m) < 60 && std::stoi(sec) < 60;
}

// [A-Z&Ñ]{3,4} YYMMDD [A-Z0-9]{2}[0-9A]; Ñ arrives as its two UTF-8 bytes.
bool isRfc(const std::string& s, int letters /* 0: 3 or 4 */) {
    // Counts leading letters (A–Z, &, or the byte pair 0xC3 0x91) until one fails or five have
    // been seen; a fifth letter makes the count 5, which no setting accepts. Example
    // "ABCD800101AB1": four letters, then 800101 with month 01 and day 01, then A, B and the digit
    // 1.
    std::size_t i = 0;
    int count = 0;
    while (i < s.size() && count < 5) {
        const unsigned char c = s[i];
        if ((c >= 'A' && c <= 'Z') || c == '&') {
            ++i;
        } else if (c == 0xC3 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x91) {
            i += 2;
        } else {
            break;
        }
        ++count;
    }
    // letters 4 demands exactly four leading letters; 0 accepts three or four.
    if (letters ? count != letters : (count < 3 || count > 4)) return false;
    const std::string rest = s.substr(i);
    // The rest must be exactly nine characters, the first six of them digits. The date digits are
    // checked only for month 1–12 and day 1–31, not against the real length of the month.
    if (rest.size() != 9 || !isDigits(rest.substr(0, 6), 6, 6)) return false;
    const int month = std::stoi(rest.substr(2, 2)), day = std::stoi(rest.substr(4, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    // The last three characters must be two letters or digits, then a digit or A.
    return alnum(rest[6]) && alnum(rest[7]) && ((rest[8] >= '0' && rest[8] <= '9') || rest[8] == 'A');
}

// These are plain ASCII byte tests; no byte of a multibyte UTF-8 character matches them.
bool inSet(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits forming a number in [low, high].
bool twoDigitsIn(const std::string& s, std::size_t at, int low, int high) {
    // Reads s[at] and s[at + 1] without a bounds check. The caller must guarantee both exist, as
    // isCurp does by requiring 18 characters first.
    if (!isDigit(s[at]) || !isDigit(s[at + 1])) return false;
    const int n = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return n >= low && n <= high;
}

// t_CURP, written out by hand: std::regex costs more than the rest of the checks together.
bool isCurp(const std::string& s) {
    // The two-letter codes accepted at positions 11 and 12.
    static constexpr std::string_view kStates[] = {
        "AS", "BS", "CS", "MS", "TS", "ZS", "BC", "CC", "JC", "MC", "OC", "TC", "CL", "NL", "PL", "SL",
        "TL", "GT", "NT", "QT", "GR", "QR", "SR", "CM", "CH", "MN", "YN", "DG", "HG", "NE", "VZ", "DF", "SP"};
    constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVWXYZ";
    // Layout by position: 0 a letter, 1 a vowel or X, 2–3 letters, 4–9 a YYMMDD date with month
    // 01–12 and day 01–31, 10 one of M, H or X, 11–12 a listed code, 13–15 consonants, 16 a letter
    // or digit, and 17 a digit.
    if (s.size() != 18) return false;
    if (!isUpper(s[0]) || !inSet(s[1], "AEIOUX") || !isUpper(s[2]) || !isUpper(s[3])) return false;
    // The year digits may take any value; only month and day are range-checked.
    if (!isDigit(s[4]) || !isDigit(s[5]) || !twoDigitsIn(s, 6, 1, 12) || !twoDigitsIn(s, 8, 1, 31)) return false;
    if (!inSet(s[10], "MHX")) return false;
    const std::string_view state(s.data() + 11, 2);
    if (std::find(std::begin(kStates), std::end(kStates), state) == std::end(kStates)) return false;
    for (std::size_t i = 13; i < 16; ++i)
        if (!inSet(s[i], kConsonants)) return false;
    return (isUpper(s[16]) || isDigit(s[16])) && isDigit(s[17]);
}

// Reads a number without leading zeros (or a lone 0) of at most maxDigits at s[i].
std::optional<int> plainNumber(const std::string& s, std::size_t& i, std::size_t maxDigits) {
    // On return, i points just past the digits read, so the caller can read the unit letter at
    // s[i]. The loop reads up to maxDigits + 1 digits, so an overlong number is refused rather
    // than cut short. With maxDigits 2, "P123D" is refused for length and "P05D" for its leading
    // zero.
    const std::size_t start = i;
    while (i < s.size() && isDigit(s[i]) && i - start < maxDigits + 1) ++i;
    const std::size_t digits = i - start;
    if (digits == 0 || digits > maxDigits || (digits > 1 && s[start] == '0')) return std::nullopt;
    return std::stoi(s.substr(start, digits));
}

// P(([1-9][0-9]{0,3})|0)W or P([1-9][0-9]?Y)?(([1-9]|1[012])M)?(0|[1-9]|[12][0-9]|3[01])D
bool isAntiguedad(const std::string& s) {
    // Examples: "P52W" passes in the week form, and "P1Y2M15D", "P3M0D" and "P0D" pass in the
    // other form. "P1Y" fails because that form must end with D, and "P2M1Y3D" fails because Y may
    // not follow M.
    if (s.size() < 3 || s[0] != 'P') return false;
    std::size_t i = 1;
    // A trailing W selects the week form, and its number must be followed by nothing but that W.
    if (s.back() == 'W') {
        auto weeks = plainNumber(s, i, 4);
        return weeks && i == s.size() - 1;
    }
    bool seenY = false, seenM = false;
    while (i < s.size()) {
        auto n = plainNumber(s, i, 2);
        // Each number must be followed by a unit letter; running off the end right after digits
        // fails.
        if (!n || i >= s.size()) return false;
        const char unit = s[i++];
        // Y needs at least 1 and must come first; M needs 1 to 12 and may appear once. D may be 0
        // to 31 and must be the very last character.
        if (unit == 'Y' && !seenY && !seenM && *n >= 1) {
            seenY = true;
        } else if (unit == 'M' && !seenM && *n >= 1 && *n <= 12) {
            seenM = true;
        } else if (unit == 'D' && *n <= 31) {
            return i == s.size();
        } else {
            return false;
        }
    }
    // Reached only when the text ends right after a Y or M unit, with no D.
    return false;
}

// Counts code points by skipping continuation bytes (10xxxxxx); for example, "Ñ" is two bytes but
// counts as 1. Invalid UTF-8 is not detected.
std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// ---------------------------------------------------------------- findings

class Findings {
public:
    // Findings keep the order in which the rules ran, which is also the order formatFindings
    // prints them.
    void add(std::string code, std::string message) { list_.push_back({std::move(code), std::move(message)}); }
    // Moves the list out; checkDocument discards the object right afterwards.
    std::vector<Finding> take() { return std::move(list_); }

private:
    std::vector<Finding> list_;
};

using RuleFn = std::function<void(const Doc&, Findings&)>;

// Wraps shown's rendering of the value in parentheses. Callers pass an empty string for a missing
// value.
std::string quoted(const std::string& value) { return "(" + shown(value) + ")"; }

// ---------------------------------------------------------------- attribute rules

enum class Node {
    // One value per node kind a rule can target. nodeLabel and nodesOf map each one to its message
    // label and to its located nodes.
    Comprobante, Emisor, Receptor, Concepto, Nomina, NominaEmisor, EntidadSNCF, NominaReceptor,
    Percepciones, Percepcion, HorasExtra, Deducciones, Deduccion, OtroPago, SubsidioAlEmpleo,
    Incapacidad,
};

// The labels use the fixed prefixes cfdi and nomina12, whatever prefixes the document itself
// declares.
const char* nodeLabel(Node node) {
    switch (node) {
    case Node::Comprobante: return "cfdi:Comprobante";
    case Node::Emisor: return "cfdi:Emisor";
    case Node::Receptor: return "cfdi:Receptor";
    case Node::Concepto: return "cfdi:Concepto";
    case Node::Nomina: return "nomina12:Nomina";
    case Node::NominaEmisor: return "nomina12:Emisor";
    case Node::EntidadSNCF: return "nomina12:EntidadSNCF";
    case Node::NominaReceptor: return "nomina12:Receptor";
    case Node::Percepciones: return "nomina12:Percepciones";
    case Node::Percepcion: return "nomina12:Percepcion";
    case Node::HorasExtra: return "nomina12:HorasExtra";
    case Node::Deducciones: return "nomina12:Deducciones";
    case Node::Deduccion: return "nomina12:Deduccion";
    case Node::OtroPago: return "nomina12:OtroPago";
    case Node::SubsidioAlEmpleo: return "nomina12:SubsidioAlEmpleo";
    case Node::Incapacidad: return "nomina12:Incapacidad";
    }
    return "";
}

// "cfdi:Emisor@Rfc", as messages name an attribute. Built only for a finding.
std::string attributeLabel(Node node, const char* name) { return std::string(nodeLabel(node)) + "@" + name; }

// Every rule runs over its nodes: a view, not a copy, since there are some hundred rules.
std::span<const xmlNodePtr> nodesOf(const Doc& d, Node node) {
    // one wraps a single field as a span of length one that points at the field inside d, so the
    // span is valid only while d lives. A null node gives an empty span, and the rule then visits
    // nothing.
    auto one = [](const xmlNodePtr& n) { return n ? std::span<const xmlNodePtr>(&n, 1) : std::span<const xmlNodePtr>(); };
    switch (node) {
    case Node::Comprobante: return one(d.comprobante);
    case Node::Emisor: return one(d.emisor);
    case Node::Receptor: return one(d.receptor);
    // List nodes are returned as spans over the Doc's own vectors.
    case Node::Concepto: return d.concepto;
    case Node::Nomina: return one(d.nomina);
    case Node::NominaEmisor: return one(d.nEmisor);
    case Node::EntidadSNCF: return one(d.entidadSNCF);
    case Node::NominaReceptor: return one(d.nReceptor);
    case Node::Percepciones: return one(d.percepciones);
    case Node::Percepcion: return d.percepcion;
    case Node::HorasExtra: return d.horasExtra;
    case Node::Deducciones: return one(d.deducciones);
    case Node::Deduccion: return d.deduccion;
    case Node::OtroPago: return d.otroPago;
    case Node::SubsidioAlEmpleo: return d.subsidio;
    case Node::Incapacidad: return d.incapacidad;
    }
    return {};
}

// The kinds of value that valueFits can check; typeName gives each one its Spanish description for
// messages.
enum class Type {
    Text,          // [^|]{min,max} after whitespace collapse
    Rfc,           // t_RFC
    RfcPersonaFisica,
    Curp,          // t_CURP
    Amount,        // t_ImporteMXN: at most two decimals
    Date,          // t_Fecha
    DateTime,      // t_FechaH
    Catalog,
    PostalCode,    // c_CodigoPostal
    Digits,        // [0-9]{min,max}
    PositiveInt,   // xs:int >= 1
    Antiguedad,
    NumDiasPagados,
    Sindicalizado,
    NonEmpty,      // base64 fields checked by the seal rules
};

// One table row: a node kind, an unqualified attribute name, whether absence is a finding, and the
// type that valueFits applies.
struct AttributeRule {
    const char* code;
    Node node;
    const char* name;
    bool required;
    Type type;
    // Read only when type is Catalog; rows of other types ignore it.
    Catalog catalog = Catalog::FormaPago;
    // Bounds for Text (counted in code points) and Digits (counted in characters); other types
    // ignore them.
    int min = 0;
    int max = 0;
};

// Describes the expected type in checkAttribute's message. Text and Digits include the row's own
// bounds; for example, min 1 and max 25 give "de texto de 1 a 25 caracteres sin '|'".
std::string typeName(const AttributeRule& r) {
    switch (r.type) {
    case Type::Text: return "de texto de " + std::to_string(r.min) + " a " + std::to_string(r.max) + " caracteres sin '|'";
    case Type::Rfc: return "t_RFC";
    case Type::RfcPersonaFisica: return "t_RFC_PF (persona física)";
    case Type::Curp: return "t_CURP";
    case Type::Amount: return "t_ImporteMXN (hasta dos decimales)";
    case Type::Date: return "t_Fecha (AAAA-MM-DD)";
    case Type::DateTime: return "t_FechaH (AAAA-MM-DDThh:mm:ss)";
    case Type::Catalog: return std::string(sat::catalogName(r.catalog));
    case Type::PostalCode: return "c_CodigoPostal (cinco d\xC3\xADgitos de un c\xC3\xB3" "digo postal del cat\xC3\xA1logo)";
    case Type::Digits: return "[0-9]{" + std::to_string(r.min) + "," + std::to_string(r.max) + "}";
    case Type::PositiveInt: return "entero mayor que cero";
    case Type::Antiguedad: return "de duración (PnW o PnYnMnD)";
    case Type::NumDiasPagados: return "decimal con hasta tres decimales mayor que cero";
    case Type::Sindicalizado: return "Sí o No";
    case Type::NonEmpty: return "no vacío";
    }
    return "";
}

bool valueFits(const AttributeRule& r, const std::string& raw) {
    // Every type is checked against the whitespace-normalized value, while the messages quote the
    // raw one.
    const std::string v = normalizeSpace(raw);
    switch (r.type) {
    case Type::Text: {
        const auto n = utf8Length(v);
        return n >= static_cast<std::size_t>(r.min) && n <= static_cast<std::size_t>(r.max) &&
               v.find('|') == std::string::npos;
    }
    case Type::Rfc: return v.size() >= 12 && isRfc(v, 0);
    // RfcPersonaFisica demands exactly four leading letters.
    case Type::RfcPersonaFisica: return isRfc(v, 4);
    case Type::Curp: return isCurp(v);
    // The amount grammar has no sign, so a negative amount fails.
    case Type::Amount: return parseAmount(v, 2).has_value();
    case Type::Date: return isDate(v);
    case Type::DateTime: return isDateTime(v);
    case Type::Catalog: return sat::inCatalog(r.catalog, v);
    case Type::PostalCode: return sat::isPostalCode(v);
    case Type::Digits: return isDigits(v, r.min, r.max);
    // At most nine digits keeps stol in range, and the value must be at least 1. Leading zeros are
    // allowed, so "007" passes.
    case Type::PositiveInt: return isDigits(v, 1, 9) && std::stol(v) >= 1;
    case Type::Antiguedad: return isAntiguedad(v);
    case Type::NumDiasPagados: {
        auto days = parseAmount(v, 3);
        // Example: "15.5" parses to 15500000 and is accepted. "0" and "0.000" fail the
        // greater-than-zero test, and anything above 36160 days fails the cap, which is compared
        // in millionths like the parsed value.
        return days && *days > 0 && *days <= Micro{36160} * 1000000;
    }
    // Compares the normalized bytes with the UTF-8 text "Sí"; no other spelling or letter case
    // passes.
    case Type::Sindicalizado: return v == "Sí" || v == "No";
    case Type::NonEmpty: return !v.empty();
    }
    return false;
}

// What SAT's CFDI 3.3 schema requires of each cfdi attribute the payroll receipt uses.
const std::vector<AttributeRule>& cfdi33AttributeRules() {
    // Built once, on first use. rulesWith keeps references to these rows, which stays valid
    // because the vector is static.
    static const std::vector<AttributeRule> rules = {
        {"CFDI33101", Node::Comprobante, "Serie", false, Type::Text, {}, 1, 25},
        {"CFDI33102", Node::Comprobante, "Folio", false, Type::Text, {}, 1, 40},
        {"CFDI33103", Node::Comprobante, "Fecha", true, Type::DateTime},
        {"CFDI33104", Node::Comprobante, "Sello", true, Type::NonEmpty},
        {"CFDI33105", Node::Comprobante, "FormaPago", false, Type::Catalog, Catalog::FormaPago},
        {"CFDI33106", Node::Comprobante, "NoCertificado", true, Type::Digits, {}, 20, 20},
        {"CFDI33107", Node::Comprobante, "Certificado", true, Type::NonEmpty},
        {"CFDI33108", Node::Comprobante, "SubTotal", true, Type::Amount},
        {"CFDI33109", Node::Comprobante, "Descuento", false, Type::Amount},
        {"CFDI33110", Node::Comprobante, "Moneda", true, Type::NonEmpty},
        {"CFDI33111", Node::Comprobante, "Total", true, Type::Amount},
        {"CFDI33112", Node::Comprobante, "TipoDeComprobante", true, Type::Catalog, Catalog::TipoDeComprobante},
        {"CFDI33113", Node::Comprobante, "MetodoPago", false, Type::Catalog, Catalog::MetodoPago},
        {"CFDI33114", Node::Comprobante, "LugarExpedicion", true, Type::PostalCode},
        {"CFDI33115", Node::Emisor, "Rfc", true, Type::Rfc},
        {"CFDI33116", Node::Emisor, "Nombre", false, Type::Text, {}, 1, 254},
        {"CFDI33117", Node::Emisor, "RegimenFiscal", true, Type::Catalog, Catalog::RegimenFiscal},
        {"CFDI33118", Node::Receptor, "Rfc", true, Type::RfcPersonaFisica},
        {"CFDI33119", Node::Receptor, "Nombre", false, Type::Text, {}, 1, 254},
        {"CFDI33120", Node::Receptor, "UsoCFDI", true, Type::Catalog, Catalog::UsoCFDI},
        {"CFDI33121", Node::Concepto, "ClaveProdServ", true, Type::NonEmpty},
        {"CFDI33122", Node::Concepto, "Cantidad", true, Type::NonEmpty},
        {"CFDI33123", Node::Concepto, "ClaveUnidad", true, Type::NonEmpty},
        {"CFDI33124", Node::Concepto, "Descripcion", true, Type::Text, {}, 1, 1000},
        {"CFDI33125", Node::Concepto, "ValorUnitario", true, Type::Amount},
        {"CFDI33126", Node::Concepto, "Importe", true, Type::Amount},
        {"CFDI33127", Node::Concepto, "Descuento", false, Type::Amount},
    };
    return rules;
}

// The same under the CFDI 4.0 schema: the names grow to 300 characters and become required,
// the catalogs are 4.0's, and the attributes new in 4.0 take codes of their own.
const std::vector<AttributeRule>& cfdi40AttributeRules() {
    // Rows shared with 3.3 keep their numbers under the CFDI40 prefix. Exportacion,
    // FacAtrAdquirente, DomicilioFiscalReceptor, RegimenFiscalReceptor and ObjetoImp use 170 to
    // 174.
    static const std::vector<AttributeRule> rules = {
        {"CFDI40101", Node::Comprobante, "Serie", false, Type::Text, {}, 1, 25},
        {"CFDI40102", Node::Comprobante, "Folio", false, Type::Text, {}, 1, 40},
        {"CFDI40103", Node::Comprobante, "Fecha", true, Type::DateTime},
        {"CFDI40104", Node::Comprobante, "Sello", true, Type::NonEmpty},
        {"CFDI40105", Node::Comprobante, "FormaPago", false, Type::Catalog, Catalog::FormaPago},
        {"CFDI40106", Node::Comprobante, "NoCertificado", true, Type::Digits, {}, 20, 20},
        {"CFDI40107", Node::Comprobante, "Certificado", true, Type::NonEmpty},
        {"CFDI40108", Node::Comprobante, "SubTotal", true, Type::Amount},
        {"CFDI40109", Node::Comprobante, "Descuento", false, Type::Amount},
        {"CFDI40110", Node::Comprobante, "Moneda", true, Type::NonEmpty},
        {"CFDI40111", Node::Comprobante, "Total", true, Type::Amount},
        {"CFDI40112", Node::Comprobante, "TipoDeComprobante", true, Type::Catalog, Catalog::TipoDeComprobante},
        {"CFDI40170", Node::Comprobante, "Exportacion", true, Type::Catalog, Catalog::Exportacion},
        {"CFDI40113", Node::Comprobante, "MetodoPago", false, Type::Catalog, Catalog::MetodoPago40},
        {"CFDI40114", Node::Comprobante, "LugarExpedicion", true, Type::PostalCode},
        {"CFDI40115", Node::Emisor, "Rfc", true, Type::Rfc},
        {"CFDI40116", Node::Emisor, "Nombre", true, Type::Text, {}, 1, 300},
        {"CFDI40117", Node::Emisor, "RegimenFiscal", true, Type::Catalog, Catalog::RegimenFiscal40},
        {"CFDI40171", Node::Emisor, "FacAtrAdquirente", false, Type::Digits, {}, 10, 10},
        {"CFDI40118", Node::Receptor, "Rfc", true, Type::RfcPersonaFisica},
        {"CFDI40119", Node::Receptor, "Nombre", true, Type::Text, {}, 1, 300},
        {"CFDI40172", Node::Receptor, "DomicilioFiscalReceptor", true, Type::PostalCode},
        {"CFDI40173", Node::Receptor, "RegimenFiscalReceptor", true, Type::Catalog, Catalog::RegimenFiscal40},
        {"CFDI40120", Node::Receptor, "UsoCFDI", true, Type::Catalog, Catalog::UsoCFDI40},
        {"CFDI40121", Node::Concepto, "ClaveProdServ", true, Type::NonEmpty},
        {"CFDI40122", Node::Concepto, "Cantidad", true, Type::NonEmpty},
        {"CFDI40123", Node::Concepto, "ClaveUnidad", true, Type::NonEmpty},
        {"CFDI40124", Node::Concepto, "Descripcion", true, Type::Text, {}, 1, 1000},
        {"CFDI40125", Node::Concepto, "ValorUnitario", true, Type::Amount},
        {"CFDI40126", Node::Concepto, "Importe", true, Type::Amount},
        {"CFDI40127", Node::Concepto, "Descuento", false, Type::Amount},
        {"CFDI40174", Node::Concepto, "ObjetoImp", true, Type::Catalog, Catalog::ObjetoImp},
    };
    return rules;
}

// What the Nómina 1.2 schema and its catalogs require, under either CFDI version.
const std::vector<AttributeRule>& nominaAttributeRules() {
    // These rows join both version lists, so their codes do not depend on the namespace.
    static const std::vector<AttributeRule> rules = {
        {"NOM101", Node::Nomina, "Version", true, Type::NonEmpty},
        {"NOM102", Node::Nomina, "TipoNomina", true, Type::Catalog, Catalog::TipoNomina},
        {"NOM103", Node::Nomina, "FechaPago", true, Type::Date},
        {"NOM104", Node::Nomina, "FechaInicialPago", true, Type::Date},
        {"NOM105", Node::Nomina, "FechaFinalPago", true, Type::Date},
        {"NOM106", Node::Nomina, "NumDiasPagados", true, Type::NumDiasPagados},
        {"NOM107", Node::Nomina, "TotalPercepciones", false, Type::Amount},
        {"NOM108", Node::Nomina, "TotalDeducciones", false, Type::Amount},
        {"NOM109", Node::Nomina, "TotalOtrosPagos", false, Type::Amount},
        {"NOM110", Node::NominaEmisor, "Curp", false, Type::Curp},
        {"NOM111", Node::NominaEmisor, "RegistroPatronal", false, Type::Text, {}, 1, 20},
        {"NOM112", Node::NominaEmisor, "RfcPatronOrigen", false, Type::Rfc},
        {"NOM156", Node::EntidadSNCF, "OrigenRecurso", true, Type::Catalog, Catalog::OrigenRecurso},
        {"NOM157", Node::EntidadSNCF, "MontoRecursoPropio", false, Type::Amount},
        {"NOM113", Node::NominaReceptor, "Curp", true, Type::Curp},
        {"NOM114", Node::NominaReceptor, "NumSeguridadSocial", false, Type::Digits, {}, 1, 15},
        {"NOM115", Node::NominaReceptor, "FechaInicioRelLaboral", false, Type::Date},
        {"NOM116", Node::NominaReceptor, "Antigüedad", false, Type::Antiguedad},
        {"NOM117", Node::NominaReceptor, "TipoContrato", true, Type::Catalog, Catalog::TipoContrato},
        {"NOM118", Node::NominaReceptor, "Sindicalizado", false, Type::Sindicalizado},
        {"NOM119", Node::NominaReceptor, "TipoJornada", false, Type::Catalog, Catalog::TipoJornada},
        {"NOM120", Node::NominaReceptor, "TipoRegimen", true, Type::Catalog, Catalog::TipoRegimen},
        {"NOM121", Node::NominaReceptor, "NumEmpleado", true, Type::Text, {}, 1, 15},
        {"NOM122", Node::NominaReceptor, "Departamento", false, Type::Text, {}, 1, 100},
        {"NOM123", Node::NominaReceptor, "Puesto", false, Type::Text, {}, 1, 100},
        {"NOM124", Node::NominaReceptor, "RiesgoPuesto", false, Type::Catalog, Catalog::RiesgoPuesto},
        {"NOM125", Node::NominaReceptor, "PeriodicidadPago", true, Type::Catalog, Catalog::PeriodicidadPago},
        {"NOM126", Node::NominaReceptor, "Banco", false, Type::Catalog, Catalog::Banco},
        {"NOM127", Node::NominaReceptor, "CuentaBancaria", false, Type::Digits, {}, 10, 18},
        {"NOM128", Node::NominaReceptor, "SalarioBaseCotApor", false, Type::Amount},
        {"NOM129", Node::NominaReceptor, "SalarioDiarioIntegrado", false, Type::Amount},
        {"NOM130", Node::NominaReceptor, "ClaveEntFed", true, Type::Catalog, Catalog::Estado},
        {"NOM131", Node::Percepciones, "TotalSueldos", false, Type::Amount},
        {"NOM132", Node::Percepciones, "TotalSeparacionIndemnizacion", false, Type::Amount},
        {"NOM133", Node::Percepciones, "TotalJubilacionPensionRetiro", false, Type::Amount},
        {"NOM134", Node::Percepciones, "TotalGravado", true, Type::Amount},
        {"NOM135", Node::Percepciones, "TotalExento", true, Type::Amount},
        {"NOM136", Node::Percepcion, "TipoPercepcion", true, Type::Catalog, Catalog::TipoPercepcion},
        {"NOM137", Node::Percepcion, "Clave", true, Type::Text, {}, 3, 15},
        {"NOM138", Node::Percepcion, "Concepto", true, Type::Text, {}, 1, 100},
        {"NOM139", Node::Percepcion, "ImporteGravado", true, Type::Amount},
        {"NOM140", Node::Percepcion, "ImporteExento", true, Type::Amount},
        {"NOM141", Node::HorasExtra, "Dias", true, Type::PositiveInt},
        {"NOM142", Node::HorasExtra, "TipoHoras", true, Type::Catalog, Catalog::TipoHoras},
        {"NOM143", Node::HorasExtra, "HorasExtra", true, Type::PositiveInt},
        {"NOM144", Node::HorasExtra, "ImportePagado", true, Type::Amount},
        {"NOM145", Node::Deducciones, "TotalOtrasDeducciones", false, Type::Amount},
        {"NOM146", Node::Deducciones, "TotalImpuestosRetenidos", false, Type::Amount},
        {"NOM147", Node::Deduccion, "TipoDeduccion", true, Type::Catalog, Catalog::TipoDeduccion},
        {"NOM148", Node::Deduccion, "Clave", true, Type::Text, {}, 3, 15},
        {"NOM149", Node::Deduccion, "Concepto", true, Type::Text, {}, 1, 100},
        {"NOM150", Node::Deduccion, "Importe", true, Type::Amount},
        {"NOM151", Node::OtroPago, "TipoOtroPago", true, Type::Catalog, Catalog::TipoOtroPago},
        {"NOM152", Node::OtroPago, "Clave", true, Type::Text, {}, 3, 15},
        {"NOM153", Node::OtroPago, "Concepto", true, Type::Text, {}, 1, 100},
        {"NOM154", Node::OtroPago, "Importe", true, Type::Amount},
        {"NOM155", Node::SubsidioAlEmpleo, "SubsidioCausado", true, Type::Amount},
        {"NOM158", Node::Incapacidad, "DiasIncapacidad", true, Type::PositiveInt},
        {"NOM159", Node::Incapacidad, "TipoIncapacidad", true, Type::Catalog, Catalog::TipoIncapacidad},
        {"NOM160", Node::Incapacidad, "ImporteMonetario", false, Type::Amount},
    };
    return rules;
}

// Visits every node of the rule's kind. An absent optional attribute yields nothing, an absent
// required one gives one finding per node, and a present value that fails valueFits gives one
// finding quoting it. Nodes that do not exist are ruleNodes' concern.
void checkAttribute(const AttributeRule& r, const Doc& d, Findings& out) {
    for (xmlNodePtr node : nodesOf(d, r.node)) {
        auto value = attr(node, r.name);
        // The label is built lazily, only when a finding is actually added.
        auto where = [&r] { return attributeLabel(r.node, r.name); };
        if (!value) {
            if (r.required) out.add(r.code, "El atributo " + where() + " es requerido y no existe.");
        } else if (!valueFits(r, *value)) {
            out.add(r.code, "El atributo " + where() + " " + quoted(*value) + " no cumple con el tipo " +
                                typeName(r) + ".");
        }
    }
}

// Values a payroll receipt must carry, and attributes it must leave out.
enum class Applies { Both, Only33, Only40 };

// Either a required value or a forbidden attribute for one node kind, optionally limited to one
// CFDI version.
struct FixedValue {
    const char* code;
    Node node;
    const char* name;
    const char* value;  // null: the attribute must not exist
    Applies applies = Applies::Both;
};

const std::vector<FixedValue>& payrollFixedValues() {
    static const std::vector<FixedValue> rules = {
        {"NOM201", Node::Comprobante, "TipoDeComprobante", "N"},
        {"NOM202", Node::Comprobante, "Moneda", "MXN"},
        {"NOM203", Node::Comprobante, "FormaPago", "99", Applies::Only33},
        // 4.0 drops the "to be defined" payment form: a payroll receipt names none.
        {"NOM216", Node::Comprobante, "FormaPago", nullptr, Applies::Only40},
        {"NOM217", Node::Comprobante, "Exportacion", "01", Applies::Only40},
        {"NOM204", Node::Comprobante, "MetodoPago", "PUE"},
        {"NOM205", Node::Comprobante, "TipoCambio", nullptr},
        {"NOM206", Node::Comprobante, "CondicionesDePago", nullptr},
        {"NOM207", Node::Receptor, "UsoCFDI", "P01", Applies::Only33},
        {"NOM218", Node::Receptor, "UsoCFDI", "CN01", Applies::Only40},
        {"NOM208", Node::Concepto, "ClaveProdServ", "84111505"},
        {"NOM209", Node::Concepto, "Cantidad", "1"},
        {"NOM210", Node::Concepto, "ClaveUnidad", "ACT"},
        {"NOM211", Node::Concepto, "Descripcion", "Pago de nómina"},
        {"NOM212", Node::Concepto, "NoIdentificacion", nullptr},
        {"NOM213", Node::Concepto, "Unidad", nullptr},
        {"NOM225", Node::Concepto, "ObjetoImp", "01", Applies::Only40},
        {"NOM214", Node::Nomina, "Version", "1.2"},
    };
    return rules;
}

void checkFixed(const FixedValue& r, const Doc& d, Findings& out) {
    // Skips a row meant only for the other version: a 4.0 document skips Only33 rows and a 3.3
    // document skips Only40 rows. Both never equals either side, so it always runs.
    if (r.applies == (d.v40 ? Applies::Only33 : Applies::Only40)) return;
    for (xmlNodePtr node : nodesOf(d, r.node)) {
        auto value = attr(node, r.name);
        // For a forbidden attribute, any present value is a finding, even an empty one.
        if (!r.value) {
            if (value) out.add(r.code, "El atributo " + attributeLabel(r.node, r.name) + " " + quoted(*value) +
                                           " no debe existir en un recibo de nómina.");
        } else if (value && *value != r.value) {
            out.add(r.code, "El atributo " + attributeLabel(r.node, r.name) + " " + quoted(*value) + " debe ser " +
                                r.value + " en un recibo de nómina.");
        }
    }
}

// Wages are declared under the salaried regime only; CN01 is admitted with no other.
void ruleReceptorRegimen(const Doc& d, Findings& out) {
    // Applies only to 4.0, where RegimenFiscalReceptor exists. When the regime is not 605, the
    // message depends on UsoCFDI: CN01 gets the text about the pair, and any other use gets the
    // plain demand for 605. Both carry NOM219.
    if (!d.v40 || !d.receptor) return;
    const auto regimen = attr(d.receptor, "RegimenFiscalReceptor");
    if (!regimen || *regimen == "605") return;  // absent: the attribute rule reports it
    const std::string uso = attrOr(d.receptor, "UsoCFDI");
    if (uso == "CN01")
        out.add("NOM219", "El atributo cfdi:Receptor@RegimenFiscalReceptor " + quoted(*regimen) +
                              " no admite UsoCFDI " + quoted(uso) + "; un recibo de nómina lleva el régimen 605.");
    else
        out.add("NOM219", "El atributo cfdi:Receptor@RegimenFiscalReceptor " + quoted(*regimen) +
                              " debe ser 605 en un recibo de nómina.");
}

// ---------------------------------------------------------------- structure

void ruleRoot(const Doc& d, Findings& out) {
    // root may be null for an empty document, in which case its name is shown as empty.
    xmlNodePtr root = xmlDocGetRootElement(d.xml);
    if (!d.comprobante) {
        const std::string name = root ? reinterpret_cast<const char*>(root->name) : "";
        out.add(d.code(1), "El nodo raíz " + quoted(name) +
                                       " no es cfdi:Comprobante del espacio http://www.sat.gob.mx/cfd/3 "
                                       "ni del espacio http://www.sat.gob.mx/cfd/4.");
        return;
    }
    // The expected Version follows the namespace, so a 4.0 namespace with Version 3.3 yields
    // CFDI40002.
    const char* expected = d.v40 ? "4.0" : "3.3";
    auto version = attr(d.comprobante, "Version");
    // A missing Version is quoted as empty text.
    if (!version || *version != expected)
        out.add(d.code(2), "El atributo cfdi:Comprobante@Version " + quoted(version.value_or("")) +
                                       " debe ser " + expected + " en el espacio " + d.cfdiNs + ".");
}

// Checks only the presence and count of nodes; attribute contents belong to the tables. Emisor and
// Receptor share code 3, and the Concepto count is reported whether it is zero or more than one.
void ruleNodes(const Doc& d, Findings& out) {
    if (!d.comprobante) return;
    if (!d.emisor) out.add(d.code(3), "El nodo cfdi:Emisor es requerido y no existe.");
    if (!d.receptor) out.add(d.code(3), "El nodo cfdi:Receptor es requerido y no existe.");
    if (d.concepto.size() != 1)
        out.add(d.code(4), "El recibo de nómina debe tener exactamente un nodo cfdi:Concepto (tiene " +
                                       std::to_string(d.concepto.size()) + ").");
    if (d.impuestos) out.add("NOM215", "El nodo cfdi:Impuestos no debe existir en un recibo de nómina.");
    // Wages are not an object of tax on the concept either (ObjetoImp 01 in 4.0).
    for (xmlNodePtr c : d.concepto)
        if (child(c, d.cfdiNs, "Impuestos"))
            out.add("NOM215", "El nodo cfdi:Impuestos del cfdi:Concepto no debe existir en un recibo de nómina.");
    // Zero Nomina elements also raise NOM001, so a receipt without the complement fails here.
    if (d.nominas.size() != 1)
        out.add("NOM001", "El nodo cfdi:Complemento debe tener exactamente un nomina12:Nomina (tiene " +
                              std::to_string(d.nominas.size()) + ").");
    // Checked only when a Nomina exists, so no second finding is piled on top of NOM001.
    if (d.nomina && !d.nReceptor) out.add("NOM002", "El nodo nomina12:Receptor es requerido y no existe.");
    // An empty container is a finding. A missing container is allowed here, and the total rules
    // deal with it.
    if (d.percepciones && d.percepcion.empty())
        out.add("NOM003", "El nodo nomina12:Percepciones debe tener al menos un nomina12:Percepcion.");
    if (d.deducciones && d.deduccion.empty())
        out.add("NOM003", "El nodo nomina12:Deducciones debe tener al menos un nomina12:Deduccion.");
    if (d.otrosPagos && d.otroPago.empty())
        out.add("NOM003", "El nodo nomina12:OtrosPagos debe tener al menos un nomina12:OtroPago.");
}

// ---------------------------------------------------------------- seal and certificate

void ruleCertificate(const Doc& d, Findings& out) {
    // Runs only when Certificado exists; its absence is reported by the attribute rule.
    if (!d.comprobante || !attr(d.comprobante, "Certificado")) return;
    if (!d.certificate) {
        out.add(d.code(130), "El atributo cfdi:Comprobante@Certificado no contiene un certificado X.509 en base64.");
        return;
    }
    const EmbeddedCertificate& cert = *d.certificate;
    const std::string& number = cert.number;
    const std::string noCertificado = attrOr(d.comprobante, "NoCertificado");
    // Compares the raw attribute text with the number read from the certificate, so any extra
    // characters make a mismatch.
    if (noCertificado != number)
        out.add(d.code(131), "El atributo cfdi:Comprobante@NoCertificado " + quoted(noCertificado) +
                                 " no es el número del certificado " + quoted(number) + ".");
    const std::time_t notBefore = cert.notBefore;
    const std::time_t notAfter = cert.notAfter;
    // Expiry is measured at the stamping time, not at Fecha. A receipt issued in time still fails
    // if it is stamped after notAfter.
    if (d.now > notAfter)
        out.add(d.code(132), "El certificado del emisor " + quoted(number) + " venció el " +
                                 formatLocalDateTime(notAfter) + "; no se puede timbrar con un certificado caduco.");
    const std::string fecha = attrOr(d.comprobante, "Fecha");
    const std::time_t issued = d.issued;
    // A malformed Fecha (-1) is skipped. A Fecha before notBefore or after notAfter is a finding,
    // while one equal to either bound passes.
    if (issued != -1 && (issued < notBefore || issued > notAfter))
        out.add(d.code(133), "El atributo cfdi:Comprobante@Fecha " + quoted(fecha) +
                                 " no está dentro de la vigencia del certificado (" +
                                 formatLocalDateTime(notBefore) + " a " + formatLocalDateTime(notAfter) + ").");
    const std::string& rfc = cert.rfc;
    const std::string emisorRfc = attrOr(d.emisor, "Rfc");
    // Checked only when an Emisor exists; a missing Rfc compares as empty text against the
    // certificate's RFC.
    if (d.emisor && rfc != emisorRfc)
        out.add(d.code(134), "El atributo cfdi:Emisor@Rfc " + quoted(emisorRfc) +
                                 " no es el RFC del certificado " + quoted(rfc) + ".");
}

void ruleSeal(const Doc& d, Findings& out) {
    // Without a decoded certificate there is no key to verify with, and ruleCertificate has
    // already reported why.
    if (!d.comprobante || !d.certificate) return;
    const std::string sello = attrOr(d.comprobante, "Sello");
    auto signature = crypto::base64Decode(sello);
    // An empty decoded signature is treated the same as text that is not base64.
    if (!signature || signature->empty()) {
        out.add(d.code(135), "El atributo cfdi:Comprobante@Sello no está en base64.");
        return;
    }
    std::string cadena;
    // The cadena builders report failure by throwing; the exception is turned into a finding
    // instead of escaping checkDocument.
    try {
        // The cadena is built for the version the namespace selected, from the same tree the other
        // rules read.
        cadena = d.v40 ? cadenaOriginalCfdi40(d.xml) : cadenaOriginalCfdi33(d.xml);
    } catch (const std::exception& e) {
        out.add(d.code(136), std::string("No se pudo generar la cadena original: ") + e.what());
        return;
    }
    EVP_PKEY* publicKey = d.certificate->publicKey.get();
    // Verifies a SHA-256 signature over the cadena with the certificate's public key; a missing
    // key counts as a mismatch.
    if (!publicKey || !crypto::verifySha256(publicKey, cadena, *signature))
        out.add(d.code(137), "El atributo cfdi:Comprobante@Sello no corresponde a la cadena original "
                             "firmada con la llave del certificado " +
                                 quoted(attrOr(d.comprobante, "NoCertificado")) + ".");
}

void ruleIssueDate(const Doc& d, Findings& out) {
    // Both times are local-time seconds. With now at T, a Fecha at T + 1 s is in the future (code
    // 140), T − 259201 s is too old (code 141), and T − 259200 s passes.
    if (!d.comprobante) return;
    const std::string fecha = attrOr(d.comprobante, "Fecha");
    const std::time_t issued = d.issued;
    if (issued == -1) return;  // the type rule reports it
    if (issued > d.now)
        out.add(d.code(140), "El atributo cfdi:Comprobante@Fecha " + quoted(fecha) +
                                 " es posterior a la fecha de timbrado " + quoted(formatLocalDateTime(d.now)) + ".");
    else if (d.now - issued > kMaxIssueAge)
        out.add(d.code(141), "El atributo cfdi:Comprobante@Fecha " + quoted(fecha) +
                                 " tiene más de 72 horas respecto de la fecha de timbrado " +
                                 quoted(formatLocalDateTime(d.now)) + ".");
}

// ---------------------------------------------------------------- totals

std::string amountText(xmlNodePtr node, const char* name) { return attr(node, name).value_or("no existe"); }

void ruleComprobanteTotals(const Doc& d, Findings& out) {
    // Cross-checks the Comprobante and Concepto amounts against the Nomina totals: SubTotal =
    // TotalPercepciones + TotalOtrosPagos, Descuento = TotalDeducciones, and Total = SubTotal −
    // Descuento. Each Concepto must also repeat SubTotal and Descuento. Missing or malformed
    // amounts count as 0, so an absent Descuento and an absent TotalDeducciones agree.
    if (!d.comprobante || !d.nomina) return;
    const Micro subTotal = amountOf(d.comprobante, "SubTotal");
    const Micro descuento = amountOf(d.comprobante, "Descuento");
    const Micro total = amountOf(d.comprobante, "Total");
    const Sum expected = Sum(amountOf(d.nomina, "TotalPercepciones")) + amountOf(d.nomina, "TotalOtrosPagos");
    // Adding the negated Descuento through Sum puts the subtraction under the same overflow check.
    // For example, SubTotal 10000.00 and Descuento 1500.00 give 8500000000 millionths, shown as
    // 8500.00.
    const Sum difference = Sum(subTotal) + -descuento;
    // On overflow no comparison is made, since none of the derived numbers means anything.
    if (expected.overflowed() || difference.overflowed()) {
        out.add(d.code(151), "La suma de los importes del comprobante excede el m\xC3\xA1ximo representable.");
        return;
    }
    const Micro expectedSubTotal = expected.value();
    if (subTotal != expectedSubTotal)
        out.add("NOM220", "El atributo SubTotal " + quoted(amountText(d.comprobante, "SubTotal")) +
                              " no es igual a TotalPercepciones + TotalOtrosPagos " +
                              quoted(formatMicro(expectedSubTotal)) + ".");
    const Micro totalDeducciones = amountOf(d.nomina, "TotalDeducciones");
    if (descuento != totalDeducciones)
        out.add("NOM221", "El atributo Descuento " + quoted(amountText(d.comprobante, "Descuento")) +
                              " no es igual a TotalDeducciones " + quoted(formatMicro(totalDeducciones)) + ".");
    if (total != difference.value())
        out.add(d.code(150), "El atributo Total " + quoted(amountText(d.comprobante, "Total")) +
                                 " no es igual a SubTotal - Descuento " + quoted(formatMicro(difference.value())) + ".");
    // Each Concepto is compared, even when ruleNodes found more than one.
    for (xmlNodePtr c : d.concepto) {
        if (amountOf(c, "ValorUnitario") != subTotal)
            out.add("NOM222", "El atributo cfdi:Concepto@ValorUnitario " + quoted(amountText(c, "ValorUnitario")) +
                                  " no es igual a SubTotal " + quoted(formatMicro(subTotal)) + ".");
        if (amountOf(c, "Importe") != subTotal)
            out.add("NOM223", "El atributo cfdi:Concepto@Importe " + quoted(amountText(c, "Importe")) +
                                  " no es igual a SubTotal " + quoted(formatMicro(subTotal)) + ".");
        if (amountOf(c, "Descuento") != descuento)
            out.add("NOM224", "El atributo cfdi:Concepto@Descuento " + quoted(amountText(c, "Descuento")) +
                                  " no es igual a Descuento " + quoted(formatMicro(descuento)) + ".");
    }
}

// An optional total must exist exactly when its node does, and equal the sum.
void checkTotal(Findings& out, const char* code, xmlNodePtr holder, const char* holderLabel,
                const char* name, bool mustExist, Micro sum, const std::string& sumDescription) {
    auto value = attr(holder, name);
    const std::string where = std::string(holderLabel) + "@" + name;
    if (!value) {
        if (mustExist)
            out.add(code, "El atributo " + where + " debe existir porque hay " + sumDescription + " (" +
                              formatMicro(sum) + ").");
        return;
    }
    // Presence is judged by whether the node or its items exist, not by the sum. A zero sum over
    // existing items still requires the attribute.
    if (!mustExist) {
        out.add(code, "El atributo " + where + " " + quoted(*value) + " no debe existir porque no hay " +
                          sumDescription + ".");
        return;
    }
    if (amountOf(holder, name) != sum)
        out.add(code, "El atributo " + where + " " + quoted(*value) + " no es igual a la suma de " +
                          sumDescription + " (" + formatMicro(sum) + ").");
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (value == c) return true;
    return false;
}

// TipoPercepcion codes summed into TotalSeparacionIndemnizacion. Every other code, including an
// unknown or missing one, goes to TotalSueldos unless isJubilacion claims it.
bool isSeparacion(const std::string& tipo) { return isOneOf(tipo, {"022", "023", "025"}); }
// TipoPercepcion codes summed into TotalJubilacionPensionRetiro.
bool isJubilacion(const std::string& tipo) { return isOneOf(tipo, {"039", "044"}); }

void rulePercepcionTotals(const Doc& d, Findings& out) {
    // Runs whenever a Nomina exists, even without Percepciones, so NOM230 still reports a
    // TotalPercepciones that has nothing to sum.
    if (!d.nomina) return;
    const char* label = "nomina12:Percepciones";
    Sum sueldosSum, separacionSum, jubilacionSum, gravadoSum, exentoSum;
    bool anySueldos = false, anySeparacion = false, anyJubilacion = false;
    for (xmlNodePtr p : d.percepcion) {
        const std::string tipo = attrOr(p, "TipoPercepcion");
        // Each percepcion's amount is ImporteGravado + ImporteExento, and the same two values also
        // feed the separate gravado and exento sums.
        const Sum importe = Sum(amountOf(p, "ImporteGravado")) + amountOf(p, "ImporteExento");
        gravadoSum += amountOf(p, "ImporteGravado");
        exentoSum += amountOf(p, "ImporteExento");
        if (isSeparacion(tipo)) {
            separacionSum += importe;
            anySeparacion = true;
        } else if (isJubilacion(tipo)) {
            jubilacionSum += importe;
            anyJubilacion = true;
        } else {
            sueldosSum += importe;
            anySueldos = true;
        }
    }
    // Overflow in any sum stops every percepcion check, with the single finding NOM237.
    const Sum totalSum = sueldosSum + separacionSum + jubilacionSum;
    const Sum gravadoExentoSum = gravadoSum + exentoSum;
    const Sum sumOfTotalsSum = Sum(amountOf(d.percepciones, "TotalSueldos")) +
                               amountOf(d.percepciones, "TotalSeparacionIndemnizacion") +
                               amountOf(d.percepciones, "TotalJubilacionPensionRetiro");
    if (totalSum.overflowed() || gravadoExentoSum.overflowed() || sumOfTotalsSum.overflowed()) {
        out.add("NOM237", "La suma de los importes de las percepciones excede el m\xC3\xA1ximo representable.");
        return;
    }
    const Micro sueldos = sueldosSum.value(), separacion = separacionSum.value(),
                jubilacion = jubilacionSum.value(), gravado = gravadoSum.value(), exento = exentoSum.value();
    // TotalPercepciones must exist exactly when Percepciones does, and must equal the sum over all
    // three groups.
    checkTotal(out, "NOM230", d.nomina, "nomina12:Nomina", "TotalPercepciones", d.percepciones != nullptr,
               totalSum.value(), "TotalSueldos + TotalSeparacionIndemnizacion + TotalJubilacionPensionRetiro");
    // The group totals live on Percepciones, so nothing further can be checked without it.
    if (!d.percepciones) return;
    checkTotal(out, "NOM231", d.percepciones, label, "TotalSueldos", anySueldos, sueldos,
               "percepciones distintas de 022, 023, 025, 039 y 044");
    checkTotal(out, "NOM232", d.percepciones, label, "TotalSeparacionIndemnizacion", anySeparacion, separacion,
               "percepciones 022, 023 o 025");
    checkTotal(out, "NOM233", d.percepciones, label, "TotalJubilacionPensionRetiro", anyJubilacion, jubilacion,
               "percepciones 039 o 044");
    // TotalGravado and TotalExento are required whenever Percepciones exists, even when it holds
    // no percepcion.
    checkTotal(out, "NOM234", d.percepciones, label, "TotalGravado", true, gravado, "ImporteGravado de las percepciones");
    checkTotal(out, "NOM235", d.percepciones, label, "TotalExento", true, exento, "ImporteExento de las percepciones");
    const Micro sumOfTotals = sumOfTotalsSum.value();
    // Compares the three declared group totals, as written, with the gravado plus exento sums
    // computed from the items.
    if (sumOfTotals != gravadoExentoSum.value())
        out.add("NOM236", "La suma de TotalGravado y TotalExento " + quoted(formatMicro(gravadoExentoSum.value())) +
                              " no es igual a TotalSueldos + TotalSeparacionIndemnizacion + "
                              "TotalJubilacionPensionRetiro " + quoted(formatMicro(sumOfTotals)) + ".");
}

void ruleDeduccionTotals(const Doc& d, Findings& out) {
    if (!d.nomina) return;
    const char* label = "nomina12:Deducciones";
    Sum impuestos, otras;
    bool anyImpuestos = false, anyOtras = false;
    for (xmlNodePtr x : d.deduccion) {
        // SAT refuses a deduction of nothing: its amount must be greater than zero.
        if (const auto text = attr(x, "Importe"); text && parseAmount(*text, 6).value_or(1) <= 0)
            out.add("NOM244", "El atributo nomina12:Deduccion@Importe " + quoted(amountText(x, "Importe")) +
                                  " debe ser mayor que cero.");
        // TipoDeduccion 002 goes to TotalImpuestosRetenidos; any other code, or none, goes to
        // TotalOtrasDeducciones.
        if (attrOr(x, "TipoDeduccion") == "002") {
            impuestos += amountOf(x, "Importe");
            anyImpuestos = true;
        } else {
            otras += amountOf(x, "Importe");
            anyOtras = true;
        }
    }
    const Sum total = impuestos + otras;
    if (total.overflowed()) {
        out.add("NOM243", "La suma de los importes de las deducciones excede el m\xC3\xA1ximo representable.");
        return;
    }
    // TotalDeducciones must exist exactly when Deducciones does, and must equal both groups
    // together.
    checkTotal(out, "NOM240", d.nomina, "nomina12:Nomina", "TotalDeducciones", d.deducciones != nullptr,
               total.value(), "TotalOtrasDeducciones + TotalImpuestosRetenidos");
    if (!d.deducciones) return;
    checkTotal(out, "NOM241", d.deducciones, label, "TotalImpuestosRetenidos", anyImpuestos, impuestos.value(),
               "deducciones 002 (ISR)");
    checkTotal(out, "NOM242", d.deducciones, label, "TotalOtrasDeducciones", anyOtras, otras.value(),
               "deducciones distintas de 002");
}

void ruleOtrosPagos(const Doc& d, Findings& out) {
    if (!d.nomina) return;
    Sum sum;
    for (xmlNodePtr o : d.otroPago) sum += amountOf(o, "Importe");
    // Overflow skips only the total check; the per-item subsidy checks below still run.
    if (sum.overflowed())
        out.add("NOM254", "La suma de los importes de los otros pagos excede el m\xC3\xA1ximo representable.");
    else
        checkTotal(out, "NOM250", d.nomina, "nomina12:Nomina", "TotalOtrosPagos", d.otrosPagos != nullptr,
                   sum.value(), "importes de nomina12:OtroPago");
    // Read once. It is empty when there is no receptor or no TipoRegimen.
    const std::string regimen = attrOr(d.nReceptor, "TipoRegimen");
    for (xmlNodePtr o : d.otroPago) {
        // Only an OtroPago of type 002 is subject to the subsidy rules.
        if (attrOr(o, "TipoOtroPago") != "002") continue;
        // Only the first SubsidioAlEmpleo of the item is read.
        xmlNodePtr subsidio = child(o, kNominaNs, "SubsidioAlEmpleo");
        if (!subsidio) {
            out.add("NOM251", "El nodo nomina12:SubsidioAlEmpleo debe existir en el nomina12:OtroPago de tipo 002.");
        } else if (amountOf(subsidio, "SubsidioCausado") < amountOf(o, "Importe")) {
            out.add("NOM252", "El atributo nomina12:OtroPago@Importe " + quoted(amountText(o, "Importe")) +
                                  " es mayor que SubsidioCausado " + quoted(amountText(subsidio, "SubsidioCausado")) + ".");
        }
        // Checked only when a receptor exists; a missing TipoRegimen is quoted as empty.
        if (d.nReceptor && regimen != "02")
            out.add("NOM253", "El nomina12:OtroPago de tipo 002 (subsidio para el empleo) requiere "
                              "nomina12:Receptor@TipoRegimen 02 " + quoted(regimen) + ".");
    }
}

void ruleHorasExtra(const Doc& d, Findings& out) {
    for (xmlNodePtr p : d.percepcion) {
        // Only type 019 requires HorasExtra; HorasExtra under other types is not reported here.
        if (attrOr(p, "TipoPercepcion") == "019" && !child(p, kNominaNs, "HorasExtra"))
            out.add("NOM260", "La nomina12:Percepcion de tipo 019 " + quoted(attrOr(p, "Clave")) +
                                  " debe tener el nodo nomina12:HorasExtra.");
    }
}

// The account's kind follows from its length: 10 or 11 digits an account, 16 a card, 18 a CLABE,
// which names its bank itself and ends in a check digit.
bool clabeCheckDigitFits(const std::string& clabe) {
    // Each of the first 17 digits is multiplied by 3, 7 and 1 in turn, and only the last digit of
    // each product is added. The check digit is (10 − sum mod 10) mod 10, so a sum of 47 needs 3
    // and a sum of 50 needs 0. The caller has already ensured 18 digits.
    static const int weights[3] = {3, 7, 1};
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i) sum += ((clabe[i] - '0') * weights[i % 3]) % 10;
    return clabe[17] - '0' == (10 - sum % 10) % 10;
}

void ruleCuentaBancaria(const Doc& d, Findings& out) {
    if (!d.nReceptor) return;
    const auto cuenta = attr(d.nReceptor, "CuentaBancaria");
    if (!cuenta || !isDigits(*cuenta, 10, 18)) return;  // NOM127 says what is wrong with it
    const auto banco = attr(d.nReceptor, "Banco");
    const std::size_t n = cuenta->size();
    const std::string label = "nomina12:Receptor@CuentaBancaria " + quoted(*cuenta);
    // Only lengths 10, 11, 16 and 18 name a kind of account. Lengths 12 to 15 and 17 pass NOM127
    // but fail here.
    if (n != 10 && n != 11 && n != 16 && n != 18) {
        out.add("NOM287", "El atributo " + label + " debe tener 10, 11, 16 o 18 posiciones.");
    } else if (n == 18) {
        // A CLABE may not carry Banco, and its 18th digit must match the computed check digit.
        if (banco)
            out.add("NOM288", "El atributo nomina12:Receptor@Banco " + quoted(*banco) +
                                  " no debe existir porque CuentaBancaria " + quoted(*cuenta) + " es una cuenta CLABE.");
        if (!clabeCheckDigitFits(*cuenta))
            out.add("NOM289", "El atributo " + label + " no tiene el dígito de control de una cuenta CLABE.");
    } else if (!banco) {
        // Accounts of 10, 11 or 16 digits need Banco to name the bank.
        out.add("NOM290", "El atributo nomina12:Receptor@Banco debe existir porque CuentaBancaria " + quoted(*cuenta) +
                              " no es una cuenta CLABE.");
    }
}

// ---------------------------------------------------------------- dates and relationship

void ruleDates(const Doc& d, Findings& out) {
    if (!d.nomina) return;
    const std::string inicial = attrOr(d.nomina, "FechaInicialPago");
    const std::string final = attrOr(d.nomina, "FechaFinalPago");
    // parseDate reads only the first ten characters and years 1900 to 2099. A date it cannot read
    // skips the comparisons that depend on it.
    auto from = parseDate(inicial, false);
    auto to = parseDate(final, false);
    // Dates are compared as day counts from daysFromCivil, so the order holds across months and
    // years; equal dates pass.
    if (from && to && from->days() > to->days())
        out.add("NOM270", "El atributo nomina12:Nomina@FechaInicialPago " + quoted(inicial) +
                              " es posterior a FechaFinalPago " + quoted(final) + ".");
    // The hire and seniority checks need both the period end and a receptor.
    if (!to || !d.nReceptor) return;
    const std::string inicio = attrOr(d.nReceptor, "FechaInicioRelLaboral");
    auto hired = parseDate(inicio, false);
    if (!hired) return;
    // When the hire date is past the period end, the seniority check is skipped.
    if (hired->days() > to->days()) {
        out.add("NOM271", "El atributo nomina12:Receptor@FechaInicioRelLaboral " + quoted(inicio) +
                              " es posterior a FechaFinalPago " + quoted(final) + ".");
        return;
    }
    const std::string antiguedad = attrOr(d.nReceptor, "Antigüedad");
    // A malformed Antigüedad is left to NOM116.
    if (!isAntiguedad(antiguedad)) return;
    bool tooLong = false;
    if (antiguedad.back() == 'W') {
        // Weeks may not exceed (days from hire to period end + 1) / 7.
        const long weeks = std::stol(antiguedad.substr(1, antiguedad.size() - 2));
        // Example: a hire on the first day of a span whose period ends 13 days later gives 13 + 1
        // = 14 days, so P2W passes and P3W is too long.
        tooLong = weeks * 7 > to->days() - hired->days() + 1;
    } else {
        // PnYnMnD: adding the duration to the hire date must not pass the period end.
        int years = 0, months = 0, days = 0, number = 0;
        // Digits accumulate into number, and each unit letter stores it and resets it; the format
        // is already known to be valid.
        for (std::size_t i = 1; i < antiguedad.size(); ++i) {
            const char c = antiguedad[i];
            if (c >= '0' && c <= '9') {
                number = number * 10 + (c - '0');
                continue;
            }
            if (c == 'Y') years = number;
            if (c == 'M') months = number;
            if (c == 'D') days = number;
            number = 0;
        }
        // Months beyond 12 roll into years. For a hire in month 11 plus 3M, m becomes 14, then y
        // grows by 1 and m becomes 2.
        int y = hired->year + years, m = hired->month + months;
        y += (m - 1) / 12;
        m = (m - 1) % 12 + 1;
        // The day is clamped to the target month's length, so a 31st plus one month into a 30-day
        // month lands on the 30th.
        const int dd = std::min(hired->day, daysInMonth(y, m));
        // The D part is then added as days. A result up to one day after FechaFinalPago still
        // passes, matching the + 1 of the week case.
        tooLong = daysFromCivil(y, m, dd) + days > to->days() + 1;
    }
    if (tooLong)
        out.add("NOM272", "El atributo nomina12:Receptor@Antigüedad " + quoted(antiguedad) +
                              " es mayor que el tiempo entre FechaInicioRelLaboral " + quoted(inicio) +
                              " y FechaFinalPago " + quoted(final) + ".");
}

bool isEmploymentContract(const std::string& tipoContrato) {
    // Compares exactly two characters lexicographically: "01" through "08" pass, while "09" and
    // "0A" fail, as do "1" and "001".
    return tipoContrato.size() == 2 && tipoContrato >= "01" && tipoContrato <= "08";
}

void ruleRelationship(const Doc& d, Findings& out) {
    if (!d.nReceptor) return;
    const std::string contrato = attrOr(d.nReceptor, "TipoContrato");
    const std::string regimen = attrOr(d.nReceptor, "TipoRegimen");
    const bool employment = isEmploymentContract(contrato);
    const auto registro = attr(d.nEmisor, "RegistroPatronal");
    // Contracts 01 to 08 count as a labour relationship and require the employer's
    // RegistroPatronal.
    if (employment && !registro)
        out.add("NOM280", "El atributo nomina12:Emisor@RegistroPatronal debe existir porque "
                          "nomina12:Receptor@TipoContrato " + quoted(contrato) + " es una relación laboral (01 a 08).");
    if (registro) {
        // When RegistroPatronal is present, each of these five receptor attributes is required,
        // with one NOM281 per missing attribute.
        for (const char* name : {"NumSeguridadSocial", "FechaInicioRelLaboral", "Antigüedad", "RiesgoPuesto",
                                 "SalarioDiarioIntegrado"}) {
            if (!attr(d.nReceptor, name))
                out.add("NOM281", std::string("El atributo nomina12:Receptor@") + name +
                                      " debe existir porque existe nomina12:Emisor@RegistroPatronal " +
                                      quoted(*registro) + ".");
        }
    }
    // Contract and regime must agree only when both are present. Contracts 01–08 need regime 02,
    // 03 or 04, and any other contract needs a regime outside those three.
    if (!contrato.empty() && !regimen.empty()) {
        const bool salaried = isOneOf(regimen, {"02", "03", "04"});
        if (employment && !salaried)
            out.add("NOM282", "El atributo nomina12:Receptor@TipoRegimen " + quoted(regimen) +
                                  " debe ser 02, 03 o 04 porque TipoContrato " + quoted(contrato) + " es de 01 a 08.");
        if (!employment && salaried)
            out.add("NOM283", "El atributo nomina12:Receptor@TipoRegimen " + quoted(regimen) +
                                  " debe ser de 05 a 99 porque TipoContrato " + quoted(contrato) + " no es de 01 a 08.");
    }
    const std::string tipoNomina = attrOr(d.nomina, "TipoNomina");
    const std::string periodicidad = attrOr(d.nReceptor, "PeriodicidadPago");
    // An ordinary payroll (O) may not use periodicity 99, while an extraordinary one (E) must. A
    // missing periodicity is left to NOM125.
    if (tipoNomina == "O" && periodicidad == "99")
        out.add("NOM284", "El atributo nomina12:Receptor@PeriodicidadPago (99) no corresponde a una nómina ordinaria (TipoNomina O).");
    if (tipoNomina == "E" && !periodicidad.empty() && periodicidad != "99")
        out.add("NOM285", "El atributo nomina12:Receptor@PeriodicidadPago " + quoted(periodicidad) +
                              " debe ser 99 en una nómina extraordinaria (TipoNomina E).");
    // The issuer's CURP belongs only to an issuer who is a person (13-character RFC).
    const std::string emisorRfc = normalizeSpace(attrOr(d.emisor, "Rfc"));
    // Length in code points of the normalized issuer RFC. Twelve marks a legal entity here, so an
    // issuer Curp is refused; other lengths are not checked.
    if (attr(d.nEmisor, "Curp") && utf8Length(emisorRfc) == 12)
        out.add("NOM286", "El atributo nomina12:Emisor@Curp no debe existir porque el emisor " +
                              quoted(emisorRfc) + " es persona moral.");
}

// ---------------------------------------------------------------- runner

std::vector<RuleFn> rulesWith(const std::vector<AttributeRule>& cfdiAttributes) {
    // The list's order is the order in which findings appear: root and node structure, the
    // version's cfdi rows, the nómina rows, the fixed values, and then the cross-checks.
    std::vector<RuleFn> r = {ruleRoot, ruleNodes};
    for (const auto* table : {&cfdiAttributes, &nominaAttributeRules()})
        for (const auto& a : *table)
            r.push_back([&a](const Doc& d, Findings& out) { checkAttribute(a, d, out); });
    for (const auto& f : payrollFixedValues())
        r.push_back([&f](const Doc& d, Findings& out) { checkFixed(f, d, out); });
    // Each function name converts to a RuleFn here; the loop copies each one and pushes the copy.
    for (RuleFn fn : {ruleReceptorRegimen, ruleCertificate, ruleSeal, ruleIssueDate, ruleComprobanteTotals,
                      rulePercepcionTotals, ruleDeduccionTotals, ruleOtrosPagos, ruleHorasExtra, ruleCuentaBancaria,
                      ruleDates, ruleRelationship})
        r.push_back(fn);
    return r;
}

const std::vector<RuleFn>& rules(const Doc& d) {
    // Both lists are built once, on first call, under the language's thread-safe static
    // initialization, and are reused for every document.
    static const std::vector<RuleFn> v33 = rulesWith(cfdi33AttributeRules());
    static const std::vector<RuleFn> v40 = rulesWith(cfdi40AttributeRules());
    return d.v40 ? v40 : v33;
}

}  // namespace

std::vector<Finding> checkDocument(xmlDocPtr doc, std::time_t now) {
    // Every rule runs on every document, and a rule that lacks its nodes returns on its own. An
    // empty result therefore means no rule found anything to report.
    const Doc d = locate(doc, now);
    Findings out;
    for (const auto& rule : rules(d)) rule(d, out);
    return out.take();
}

std::string cfdiCodePrefix(xmlDocPtr doc) {
    // A null document, or a root of any other namespace, gives the 3.3 prefix, just as Doc::code
    // does while v40 is false.
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    return xmlIs(root, kCfdi40Ns, "Comprobante") ? "CFDI40" : "CFDI33";
}

std::string formatFindings(const std::vector<Finding>& findings) {
    std::vector<std::string> lines;
    lines.reserve(findings.size());
    // Produces one "code: message" line per finding, in order; shownLines renders the list.
    for (const auto& f : findings) lines.push_back(f.code + ": " + f.message);
    return shownLines(lines);
}

std::time_t parseLocalDateTime(const std::string& text) {
    // Only text that isDateTime accepts is converted, so every field is already known to be in
    // range.
    if (!isDateTime(text)) return -1;
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(8, 2));
    tm.tm_hour = std::stoi(text.substr(11, 2));
    tm.tm_min = std::stoi(text.substr(14, 2));
    tm.tm_sec = std::stoi(text.substr(17, 2));
    tm.tm_isdst = -1;  // let the zone's rules decide, as the clock that wrote it did
    // mktime also returns -1 when it cannot represent the time, and the rules then treat that like
    // a malformed Fecha.
    return std::mktime(&tm);
}

std::string formatLocalDateTime(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    // localtime_s and localtime_r take their arguments in opposite order; both fill tm with the
    // local time of when.
    localtime_s(&tm, &when);
#else
    localtime_r(&when, &tm);
#endif
    char buffer[32];
    // Uses the same layout that isDateTime accepts, with no zone suffix.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    return buffer;
}

}  // namespace cfdidoc::sandbox
