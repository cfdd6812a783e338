// Mirrors SAT's cadena original stylesheets of 3.3 and 4.0 with their Nómina 1.2 and utility
// templates: a required value always contributes "|value" (empty when absent), an optional one
// only when the attribute exists, and every value goes through XPath's normalize-space. The two
// versions differ only in the cfdi elements; the complement's templates are shared.
#include "cadena.h"

#include "xmlutil.h"

#include <stdexcept>

namespace cfdidoc {
namespace {

// Compared as strings against each element's namespace href in apply, so whatever prefix a
// document binds to these URIs makes no difference.
constexpr const char* kCfdi33 = "http://www.sat.gob.mx/cfd/3";
constexpr const char* kCfdi40 = "http://www.sat.gob.mx/cfd/4";
constexpr const char* kNomina = "http://www.sat.gob.mx/nomina12";

// Builds the cadena by appending to text as templates run, so the order of the required and
// optional calls inside each branch is the order of the fields in the output, not the order of
// attributes or children in the document.
class CadenaBuilder {
public:
    // cfdiUri selects the stylesheet: its cfdi templates match only elements of that namespace.
    explicit CadenaBuilder(const char* cfdiUri)
        : cfdiUri_(cfdiUri), v40_(std::string_view(cfdiUri) == kCfdi40) {}

    // Left public so cadenaOf can seed the opening '|', run apply and then append the closing
    // "||".
    std::string text;

    // The '|' is appended before looking at the value, so a blank value still takes its field: a
    // value of "  " adds just "|".
    void required(xmlNodePtr node, const char* attr) {
        text += '|';
        appendNormalized(text, xmlAttribute(node, attr));
    }
    // Presence of the attribute decides, not its content: a present but blank attribute still adds
    // "|", while an absent one adds nothing.
    void optional(xmlNodePtr node, const char* attr) {
        if (xmlHasAttribute(node, attr)) required(node, attr);
    }
    // Same as calling the single-attribute overload once per name, in list order.
    void required(xmlNodePtr node, std::initializer_list<const char*> attrs) {
        for (const char* a : attrs) required(node, a);
    }

    template <typename Fn>
    static void forEachChild(xmlNodePtr node, const char* uri, const char* local, Fn fn) {
        // Direct children only, in document order; a matching grandchild is never reached.
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            if (xmlIs(c, uri, local)) fn(c);
    }
    // XPath ".//ns:local": every descendant of that name, in document order.
    template <typename Fn>
    static void forEachDescendant(xmlNodePtr node, const char* uri, const char* local, Fn fn) {
        // Pre-order walk that also recurses into matching elements, so nested elements of the same
        // name are each visited, outer before inner.
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
            // Text, comment and other non-element nodes have no element children, so skipping them
            // loses nothing.
            if (c->type != XML_ELEMENT_NODE) continue;
            if (xmlIs(c, uri, local)) fn(c);
            forEachDescendant(c, uri, local, fn);
        }
    }

    // xsl:apply-templates on one element: its template when the stylesheet has one, otherwise
    // XSLT's built-in rule (text nodes are copied, child elements get apply-templates).
    void apply(xmlNodePtr n) {
        // Elements without a namespace skip every template and go straight to the built-in rule.
        if (n->ns != nullptr && n->ns->href != nullptr) {
            const std::string_view uri = reinterpret_cast<const char*>(n->ns->href);
            const std::string_view name = reinterpret_cast<const char*>(n->name);
            // An element of the other CFDI version's namespace, or a cfdi name with no branch
            // here, falls through to the built-in rule.
            if (uri == cfdiUri_ && applyCfdi(n, name)) return;
            if (uri == kNomina && applyNomina(n, name)) return;
        }
        // The built-in rule copies text raw, with no '|' and no normalize-space: an unknown <x>a
        // b</x> adds "a b" to the cadena. Comments and processing instructions are dropped.
        for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                apply(c);
            } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                if (c->content != nullptr) text += reinterpret_cast<const char*>(c->content);
            }
        }
    }

    // xsl:apply-templates select="ns:local" on direct children: each match gets its template, or
    // the built-in rule.
    void each(xmlNodePtr node, const char* uri, const char* local) {
        forEachChild(node, uri, local, [this](xmlNodePtr c) { apply(c); });
    }

private:
    // Points at kCfdi33 or kCfdi40 and is never owned or freed here.
    const char* const cfdiUri_;
    // Compared by content in the constructor, so a different pointer holding the 4.0 URI still
    // selects 4.0.
    const bool v40_;

    // Returns true when the chosen stylesheet has a template for name; false hands the element to
    // the built-in rule in apply. Under 3.3, InformacionGlobal and ACuentaTerceros return false
    // because their branches also test v40_.
    bool applyCfdi(xmlNodePtr n, std::string_view name) {
        // Attributes come first, then the child groups in a fixed order, each group collected
        // separately: an Emisor written before CfdiRelacionados still comes after it.
        if (name == "Comprobante") {
            required(n, "Version");
            optional(n, "Serie");
            optional(n, "Folio");
            required(n, "Fecha");
            optional(n, "FormaPago");
            required(n, "NoCertificado");
            optional(n, "CondicionesDePago");
            required(n, "SubTotal");
            optional(n, "Descuento");
            required(n, "Moneda");
            optional(n, "TipoCambio");
            required(n, {"Total", "TipoDeComprobante"});
            if (v40_) required(n, "Exportacion");
            optional(n, "MetodoPago");
            required(n, "LugarExpedicion");
            optional(n, "Confirmacion");
            if (v40_) each(n, cfdiUri_, "InformacionGlobal");
            // Complemento is dispatched through apply to the branch that walks every element
            // child.
            for (const char* child : {"CfdiRelacionados", "Emisor", "Receptor", "Conceptos",
                                      "Impuestos", "Complemento"})
                each(n, cfdiUri_, child);
        } else if (name == "InformacionGlobal" && v40_) {
            required(n, {"Periodicidad", "Meses", "A\xC3\xB1" "o"});
        } else if (name == "CfdiRelacionados") {
            required(n, "TipoRelacion");
            // CfdiRelacionado has no template of its own; only its UUID is taken, one field per
            // child.
            forEachChild(n, cfdiUri_, "CfdiRelacionado", [this](xmlNodePtr c) { required(c, "UUID"); });
        } else if (name == "Emisor") {
            required(n, "Rfc");
            requiredFrom40(n, "Nombre");
            required(n, "RegimenFiscal");
            if (v40_) optional(n, "FacAtrAdquirente");
        } else if (name == "Receptor") {
            required(n, "Rfc");
            requiredFrom40(n, "Nombre");
            if (v40_) required(n, "DomicilioFiscalReceptor");
            optional(n, "ResidenciaFiscal");
            optional(n, "NumRegIdTrib");
            if (v40_) required(n, "RegimenFiscalReceptor");
            required(n, "UsoCFDI");
        } else if (name == "Conceptos") {
            each(n, cfdiUri_, "Concepto");
        } else if (name == "Concepto") {
            concepto(n);
        } else if (name == "ACuentaTerceros" && v40_) {
            required(n, {"RfcACuentaTerceros", "NombreACuentaTerceros", "RegimenFiscalACuentaTerceros",
                         "DomicilioFiscalACuentaTerceros"});
        } else if (name == "InformacionAduanera") {
            required(n, "NumeroPedimento");
        } else if (name == "CuentaPredial") {
            required(n, "Numero");
        } else if (name == "ComplementoConcepto" || name == "Complemento") {
            for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
                if (c->type == XML_ELEMENT_NODE) apply(c);
        } else if (name == "Parte") {
            required(n, "ClaveProdServ");
            optional(n, "NoIdentificacion");
            required(n, "Cantidad");
            optional(n, "Unidad");
            required(n, "Descripcion");
            optional(n, "ValorUnitario");
            optional(n, "Importe");
            // Any depth under Parte, not only direct children.
            forEachDescendant(n, cfdiUri_, "InformacionAduanera", [this](xmlNodePtr c) { apply(c); });
        } else if (name == "Impuestos") {
            impuestos(n);
        } else {
            return false;
        }
        return true;
    }

    // An attribute 3.3 leaves optional and 4.0 requires.
    void requiredFrom40(xmlNodePtr n, const char* attr) {
        if (v40_) required(n, attr);
        else optional(n, attr);
    }

    // Only reached through apply from Conceptos, so a Concepto elsewhere falls to the built-in
    // rule.
    void concepto(xmlNodePtr n) {
        required(n, "ClaveProdServ");
        optional(n, "NoIdentificacion");
        required(n, {"Cantidad", "ClaveUnidad"});
        optional(n, "Unidad");
        required(n, {"Descripcion", "ValorUnitario", "Importe"});
        optional(n, "Descuento");
        if (v40_) required(n, "ObjetoImp");
        // Two passes over the Impuestos children, so all transfers across every Impuestos come
        // before any withholding; a single pass would interleave them.
        forEachChild(n, cfdiUri_, "Impuestos", [this](xmlNodePtr imp) {
            forEachChild(imp, cfdiUri_, "Traslados", [this](xmlNodePtr ts) {
                forEachChild(ts, cfdiUri_, "Traslado", [this](xmlNodePtr t) {
                    required(t, {"Base", "Impuesto", "TipoFactor"});
                    optional(t, "TasaOCuota");
                    optional(t, "Importe");
                });
            });
        });
        forEachChild(n, cfdiUri_, "Impuestos", [this](xmlNodePtr imp) {
            forEachChild(imp, cfdiUri_, "Retenciones", [this](xmlNodePtr rs) {
                forEachChild(rs, cfdiUri_, "Retencion", [this](xmlNodePtr r) {
                    required(r, {"Base", "Impuesto", "TipoFactor", "TasaOCuota", "Importe"});
                });
            });
        });
        if (v40_) each(n, cfdiUri_, "ACuentaTerceros");
        each(n, cfdiUri_, "InformacionAduanera");
        each(n, cfdiUri_, "CuentaPredial");
        each(n, cfdiUri_, "ComplementoConcepto");
        // Parte at any depth, so one nested inside another is emitted after its parent.
        forEachDescendant(n, cfdiUri_, "Parte", [this](xmlNodePtr c) { apply(c); });
    }

    // Only the Comprobante-level Impuestos gets here, because concepto reads its own Impuestos
    // children without calling apply. Each list comes before its total: withholdings, their total,
    // transfers, then theirs.
    void impuestos(xmlNodePtr n) {
        forEachChild(n, cfdiUri_, "Retenciones", [this](xmlNodePtr rs) {
            forEachChild(rs, cfdiUri_, "Retencion",
                         [this](xmlNodePtr r) { required(r, {"Impuesto", "Importe"}); });
        });
        optional(n, "TotalImpuestosRetenidos");
        forEachChild(n, cfdiUri_, "Traslados", [this](xmlNodePtr ts) {
            forEachChild(ts, cfdiUri_, "Traslado", [this](xmlNodePtr t) {
                if (v40_) {
                    // 4.0 adds the base and lets an exempt transfer go without rate and amount.
                    required(t, {"Base", "Impuesto", "TipoFactor"});
                    optional(t, "TasaOCuota");
                    optional(t, "Importe");
                } else {
                    required(t, {"Impuesto", "TipoFactor", "TasaOCuota", "Importe"});
                }
            });
        });
        optional(n, "TotalImpuestosTrasladados");
    }

    // Dispatch is per namespace, so these Emisor and Receptor branches never collide with the cfdi
    // ones.
    bool applyNomina(xmlNodePtr n, std::string_view name) {
        if (name == "Nomina") {
            required(n, {"Version", "TipoNomina", "FechaPago", "FechaInicialPago", "FechaFinalPago",
                         "NumDiasPagados"});
            optional(n, "TotalPercepciones");
            optional(n, "TotalDeducciones");
            optional(n, "TotalOtrosPagos");
            // Children come out in this fixed group order, not document order.
            for (const char* child :
                 {"Emisor", "Receptor", "Percepciones", "Deducciones", "OtrosPagos", "Incapacidades"})
                each(n, kNomina, child);
        } else if (name == "Emisor") {
            optional(n, "Curp");
            optional(n, "RegistroPatronal");
            optional(n, "RfcPatronOrigen");
            each(n, kNomina, "EntidadSNCF");
        } else if (name == "EntidadSNCF") {
            required(n, "OrigenRecurso");
            optional(n, "MontoRecursoPropio");
        } else if (name == "Receptor") {
            required(n, "Curp");
            optional(n, "NumSeguridadSocial");
            optional(n, "FechaInicioRelLaboral");
            optional(n, "Antig\xC3\xBC" "edad");
            required(n, "TipoContrato");
            optional(n, "Sindicalizado");
            optional(n, "TipoJornada");
            required(n, {"TipoRegimen", "NumEmpleado"});
            optional(n, "Departamento");
            optional(n, "Puesto");
            optional(n, "RiesgoPuesto");
            required(n, "PeriodicidadPago");
            optional(n, "Banco");
            optional(n, "CuentaBancaria");
            optional(n, "SalarioBaseCotApor");
            optional(n, "SalarioDiarioIntegrado");
            required(n, "ClaveEntFed");
            each(n, kNomina, "SubContratacion");
        } else if (name == "SubContratacion") {
            required(n, {"RfcLabora", "PorcentajeTiempo"});
        } else if (name == "Percepciones") {
            optional(n, "TotalSueldos");
            optional(n, "TotalSeparacionIndemnizacion");
            optional(n, "TotalJubilacionPensionRetiro");
            required(n, {"TotalGravado", "TotalExento"});
            // Every Percepcion first, then every JubilacionPensionRetiro, then every
            // SeparacionIndemnizacion.
            for (const char* child : {"Percepcion", "JubilacionPensionRetiro", "SeparacionIndemnizacion"})
                each(n, kNomina, child);
        } else if (name == "Percepcion") {
            required(n, {"TipoPercepcion", "Clave", "Concepto", "ImporteGravado", "ImporteExento"});
            each(n, kNomina, "AccionesOTitulos");
            each(n, kNomina, "HorasExtra");
        } else if (name == "AccionesOTitulos") {
            required(n, {"ValorMercado", "PrecioAlOtorgarse"});
        } else if (name == "HorasExtra") {
            required(n, {"Dias", "TipoHoras", "HorasExtra", "ImportePagado"});
        } else if (name == "JubilacionPensionRetiro") {
            optional(n, "TotalUnaExhibicion");
            optional(n, "TotalParcialidad");
            optional(n, "MontoDiario");
            required(n, {"IngresoAcumulable", "IngresoNoAcumulable"});
        } else if (name == "SeparacionIndemnizacion") {
            required(n, {"TotalPagado", "NumA\xC3\xB1" "osServicio", "UltimoSueldoMensOrd",
                         "IngresoAcumulable", "IngresoNoAcumulable"});
        } else if (name == "Deducciones") {
            optional(n, "TotalOtrasDeducciones");
            optional(n, "TotalImpuestosRetenidos");
            each(n, kNomina, "Deduccion");
        } else if (name == "Deduccion") {
            required(n, {"TipoDeduccion", "Clave", "Concepto", "Importe"});
        } else if (name == "OtrosPagos") {
            each(n, kNomina, "OtroPago");
        } else if (name == "OtroPago") {
            required(n, {"TipoOtroPago", "Clave", "Concepto", "Importe"});
            each(n, kNomina, "SubsidioAlEmpleo");
            each(n, kNomina, "CompensacionSaldosAFavor");
        } else if (name == "SubsidioAlEmpleo") {
            required(n, "SubsidioCausado");
        } else if (name == "CompensacionSaldosAFavor") {
            required(n, {"SaldoAFavor", "A\xC3\xB1" "o", "RemanenteSalFav"});
        } else if (name == "Incapacidades") {
            each(n, kNomina, "Incapacidad");
        } else if (name == "Incapacidad") {
            required(n, {"DiasIncapacidad", "TipoIncapacidad"});
            optional(n, "ImporteMonetario");
        } else {
            return false;
        }
        return true;
    }
};

}  // namespace

// Word by word rather than character by character: the cadenas of a stamp run to some
// thousands of characters, nearly all of them inside words.
void appendNormalized(std::string& out, std::string_view value) {
    // Only the four XML whitespace characters count as blank; any other character, a non-breaking
    // space included, stays inside a word.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Spacing decisions look only at what this call appended, so text already in out never causes
    // a leading space.
    const std::size_t start = out.size();
    const std::size_t n = value.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t word = i;
        while (word < n && blank(value[word])) ++word;
        if (word == n) break;
        std::size_t end = word;
        while (end < n && !blank(value[end])) ++end;
        if (word > i && out.size() > start) out += ' ';
        out.append(value.data() + word, end - word);
        i = end;
    }
}

std::string normalizeSpace(const std::string& value) {
    std::string out;
    // Normalizing never lengthens a string, so this reservation is always enough.
    out.reserve(value.size());
    appendNormalized(out, value);
    return out;
}

namespace {

std::string cadenaOf(xmlDocPtr doc, const char* cfdiUri, const char* version) {
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    // A root in the other version's namespace, or one whose Version differs, is rejected instead
    // of yielding a wrong cadena.
    if (!xmlIs(root, cfdiUri, "Comprobante") || xmlAttribute(root, "Version") != version)
        throw std::runtime_error(std::string("the document is not a CFDI ") + version + " Comprobante");
    CadenaBuilder builder(cfdiUri);
    // Only a capacity hint; longer cadenas still grow as needed.
    builder.text.reserve(2048);
    // This '|' plus the one each field adds gives the leading "||": "||4.0|..." for version 4.0.
    builder.text.push_back('|');
    builder.apply(root);
    // Closes the cadena with "||" whatever the last field was.
    builder.text += "||";
    return builder.text;
}

}  // namespace

std::string cadenaOriginalCfdi33(xmlDocPtr doc) { return cadenaOf(doc, kCfdi33, "3.3"); }

std::string cadenaOriginalCfdi40(xmlDocPtr doc) { return cadenaOf(doc, kCfdi40, "4.0"); }

// Anything that is not a 4.0 Comprobante goes to the 3.3 path, whose check then rejects it with
// the 3.3 message, for example an empty document or a root in another namespace.
std::string cadenaOriginal(xmlDocPtr doc) {
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (xmlIs(root, kCfdi40, "Comprobante")) return cadenaOriginalCfdi40(doc);
    return cadenaOriginalCfdi33(doc);
}

}  // namespace cfdidoc
