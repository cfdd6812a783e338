/*
 * Loads a report template, cuts its header and footer blocks out, parses each part with the
 * kainjow mustache parser and renders them with its own pull-based renderer. load and loadText run
 * split, then parse, which fills the Prepared map keyed by each parsed component's address. bind
 * then sets the datasets that both problems() and rendering resolve names against, so it has to
 * follow every load. Dataset cells are turned into ReportValue text or pictures, and pictures
 * travel through the HTML as "picture:" URLs that ReportPictureAt maps back to the image.
 */
#include "ui/ReportTemplate.h"

#include "ui/Format.h"
#include "ui/ReportRows.h"

#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QUrl>

#include <mustache.hpp>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace ui {

namespace {

namespace mu = kainjow::mustache;
using Component = mu::component<std::string>;

// The names of the current page and of the page count, answered in the header and footer.
const QString kPage = QStringLiteral("Pagina");
const QString kPages = QStringLiteral("Paginas");

// A parsed component's text and name in Qt's terms, prepared once per template.
struct Prepared {
    // The text of a text component.
    QString text;
    // A tag's name split at dots: "Items.Total" gives Items and Total.
    QStringList parts;
    // Whether a text component is a line break, which closes the renderer's current line.
    bool newline = false;
};
using PreparedMap = std::unordered_map<const Component*, Prepared>;

// One part of the template (body, header or footer): its text, the 1-based file line where it
// begins, and whether the template has it.
struct Part {
    QString source;
    int firstLine = 1;
    bool present = false;
};

// Counts the line breaks before `index`: an index on the third line gives 2, so callers add 1.
int lineAt(const QString& text, qsizetype index)
{
    return int(text.left(index).count(QLatin1Char('\n')));
}

// Mustache positions are byte offsets into the UTF-8 text it was given.
int lineOfByte(const Part& part, std::size_t byteOffset)
{
    // The offset is clamped to the text's UTF-8 length, so a position past the end gives the
    // part's last line.
    const QByteArray utf8 = part.source.toUtf8();
    const QByteArray before = utf8.left(qsizetype(qMin<std::size_t>(byteOffset, utf8.size())));
    return part.firstLine + int(before.count('\n'));
}

// Drops the parser's trailing " at N" and puts the messages it knows into Spanish; any other
// message passes through in English. Example: 'Unclosed section "Items" at 40' becomes "la sección
// «Items» no se cierra".
QString spanishParseError(const std::string& message)
{
    QString text = QString::fromStdString(message);
    static const QRegularExpression at(QStringLiteral("\\s+at\\s+\\d+$"));
    text.remove(at);
    static const QRegularExpression section(QStringLiteral("^(Unclosed|Unopened) section \"(.*)\"$"));
    if (const auto m = section.match(text); m.hasMatch()) {
        return m.captured(1) == QLatin1String("Unclosed")
                   ? QStringLiteral("la sección «%1» no se cierra").arg(m.captured(2))
                   : QStringLiteral("se cierra la sección «%1», que no se abrió").arg(m.captured(2));
    }
    if (text == QLatin1String("Unclosed tag"))
        return QStringLiteral("una etiqueta {{ no se cierra");
    if (text == QLatin1String("Invalid set delimiter tag"))
        return QStringLiteral("cambio de delimitadores no válido");
    return text;
}

// The byte offset from a message ending in "at N"; nullopt when the message has none.
std::optional<std::size_t> errorOffset(const std::string& message)
{
    static const QRegularExpression at(QStringLiteral("at\\s+(\\d+)$"));
    const auto m = at.match(QString::fromStdString(message));
    if (!m.hasMatch())
        return std::nullopt;
    return std::size_t(m.captured(1).toULongLong());
}

// How a name in the template resolves against the datasets, as the Lookup above would.
struct Resolution {
    // Dataset: a dataset name; Field: a row field or a dotted dataset field; Builtin: "." or a
    // page name.
    enum Kind { Unknown, Dataset, Field, Builtin } kind = Unknown;
    const ReportDataset* dataset = nullptr;
    QString reason;  // why an unknown name is unknown
};

// What an enclosing section opens: Root is the top level where dataset names resolve, Row a
// section over a dataset whose fields resolve, Value a section over a value, which adds no names.
struct Scope {
    enum Kind { Root, Row, Value } kind = Root;
    const ReportDataset* dataset = nullptr;
};

}  // namespace

struct ReportTemplate::Impl {
    QString fileName;
    Part body;
    Part header;
    Part footer;
    // The parsed templates; Prepared holds each component's text and name in Qt's terms.
    Component bodyRoot;
    Component headerRoot;
    Component footerRoot;
    PreparedMap prepared;
    QList<ReportDataset> datasets;

    // The first dataset of that name; a later one with the same name is never found.
    const ReportDataset* dataset(const QString& name) const
    {
        for (const ReportDataset& ds : datasets) {
            if (ds.name == name)
                return &ds;
        }
        return nullptr;
    }

    bool split(const QString& text, QString* error);
    bool parse(Part& part, Component& root, QString* error);
    void prepare(const Component& parent);
    Resolution resolve(const QString& name, const std::vector<Scope>& scopes, bool pageNumbers) const;
    void check(const Component& parent, std::vector<Scope>& scopes, const Part& part, bool pageNumbers,
               QStringList& problems) const;
    ReportTextSource source(const Component& root, int page, int pages) const;
    QString render(const Component& root, int page, int pages) const;
};

// Empty bytes give an empty value; bytes QImage can decode become a picture, any others are read
// as UTF-8 text.
ReportValue ReportValueOfBytes(const QByteArray& bytes)
{
    ReportValue value;
    if (bytes.isEmpty())
        return value;
    QImage picture;
    if (picture.loadFromData(bytes))
        value.picture = picture;
    else
        value.text = QString::fromUtf8(bytes);
    return value;
}

// Invalid or null gives an empty value. False gives an empty text, so a section over it is
// skipped, and true gives "Sí". Dates and numbers go through the shared formatters, and date-times
// use a fixed day-first pattern.
ReportValue ReportValueOf(const QVariant& variant)
{
    ReportValue value;
    if (!variant.isValid() || variant.isNull())
        return value;
    switch (variant.typeId()) {
    case QMetaType::QByteArray:
        return ReportValueOfBytes(variant.toByteArray());
    case QMetaType::QImage:
        value.picture = variant.value<QImage>();
        break;
    case QMetaType::QPixmap:
        value.picture = variant.value<QPixmap>().toImage();
        break;
    case QMetaType::QDate:
        value.text = FormatDate(variant.toDate());
        break;
    case QMetaType::QDateTime:
        value.text = variant.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        break;
    case QMetaType::Bool:
        value.text = variant.toBool() ? QStringLiteral("Sí") : QString();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        value.text = FormatNumber(variant.toDouble());
        break;
    default:
        value.text = variant.toString();
        break;
    }
    return value;
}

ReportDataset MakeReportDataset(const QString& name, const QStringList& fields, QList<QVariantList> rows)
{
    ReportDataset dataset{name, fields, {}, {}, {}};
    // A field name given twice maps to its last column, as insert replaces the earlier entry.
    for (int f = 0; f < fields.size(); ++f)
        dataset.fieldIndex.insert(fields[f], f);
    // Picture data is decoded here once rather than every time the value is shown; rows
    // without any stay shared with the caller's.
    for (QVariantList& row : rows) {
        // The outer scan only tests whether the row holds a byte array or pixmap; if so, the inner
        // loop converts every such cell and break ends the scan, since the row is done.
        for (const QVariant& value : std::as_const(row)) {
            if (value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::QPixmap)
                continue;
            for (QVariant& v : row) {
                if (v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QPixmap) {
                    const ReportValue converted = ReportValueOf(v);
                    // A picture cell becomes a QImage and anything else its text, so later reads
                    // take ReportValueOf's QImage or default branch.
                    v = converted.isPicture() ? QVariant(converted.picture) : QVariant(converted.text);
                }
            }
            break;
        }
    }
    dataset.rows = std::move(rows);
    return dataset;
}

ReportDataset MakeStreamedReportDataset(const QString& name, const QStringList& fields, std::shared_ptr<const ReportRows> rows)
{
    // The row list stays empty; rowCount and value then read from the stream instead.
    ReportDataset dataset = MakeReportDataset(name, fields, QList<QVariantList>());
    dataset.stream = std::move(rows);
    return dataset;
}

qsizetype ReportDataset::rowCount() const
{
    return stream ? stream->count() : rows.size();
}

// A row out of range gives an empty value; a field out of range reaches QList::value and so
// converts a default QVariant, which is also empty.
ReportValue ReportDataset::value(int row, int field) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (stream)
        return ReportValueOf(stream->at(row).value(field));
    return ReportValueOf(rows[row].value(field));
}

// Names are percent-encoded so that a '/' in them cannot break the split in ReportPictureAt. The
// row counts from 1: dataset "Fotos", field "Foto", row index 0 gives "picture:Fotos/Foto/1".
QString ReportPictureUrl(const QString& dataset, const QString& field, int row)
{
    return QStringLiteral("picture:%1/%2/%3")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(dataset)),
             QString::fromLatin1(QUrl::toPercentEncoding(field)), QString::number(row));
}

// Reverses ReportPictureUrl: the row number is lowered by 1 and an unknown field becomes -1, so a
// malformed URL, unknown dataset or field, or a row that is out of range gives a null image.
QImage ReportPictureAt(const QList<ReportDataset>& datasets, const QString& url)
{
    if (!url.startsWith(QLatin1String("picture:")))
        return {};
    // 8 is the length of "picture:".
    const QStringList parts = url.mid(8).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    const QString name = QUrl::fromPercentEncoding(parts[0].toLatin1());
    const QString field = QUrl::fromPercentEncoding(parts[1].toLatin1());
    for (const ReportDataset& ds : datasets) {
        if (ds.name == name)
            return ds.value(parts[2].toInt() - 1, ds.fieldIndex.value(field, -1)).picture;
    }
    return {};
}

ReportTemplate::ReportTemplate() : d(std::make_unique<Impl>()) {}
ReportTemplate::~ReportTemplate() = default;
ReportTemplate::ReportTemplate(ReportTemplate&&) noexcept = default;
ReportTemplate& ReportTemplate::operator=(ReportTemplate&&) noexcept = default;

QString ReportTemplate::fileName() const { return d->fileName; }
bool ReportTemplate::hasHeader() const { return d->header.present; }
bool ReportTemplate::hasFooter() const { return d->footer.present; }

bool ReportTemplate::load(const QString& fileName, QString* error)
{
    // The file is read whole and decoded as UTF-8.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("No se pudo leer la plantilla del reporte «%1»: %2.")
                         .arg(fileName, file.errorString());
        }
        return false;
    }
    return loadText(QString::fromUtf8(file.readAll()), fileName, error);
}

bool ReportTemplate::loadText(const QString& text, const QString& fileName, QString* error)
{
    // A fresh Impl drops the previous template and its bound datasets, so bind has to be called
    // again after each load.
    d = std::make_unique<Impl>();
    d->fileName = fileName;
    // The body is parsed first, then header and footer only if present; the first failure stops
    // the rest and leaves its message in `error`.
    return d->split(text, error) && d->parse(d->body, d->bodyRoot, error) &&
           (!d->header.present || d->parse(d->header, d->headerRoot, error)) &&
           (!d->footer.present || d->parse(d->footer, d->footerRoot, error));
}

// The header and footer blocks are cut out of the text before Mustache sees it, because they
// are expanded once per page. Their content is replaced by as many line breaks as it had, so
// line numbers in messages stay those of the file. Markers inside Mustache comments ("{{! }}")
// are documentation, not blocks.
bool ReportTemplate::Impl::split(const QString& text, QString* error)
{
    // The lazy match ends each comment at its first "}}".
    static const QRegularExpression comment(QStringLiteral("\\{\\{!.*?\\}\\}"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QList<std::pair<qsizetype, qsizetype>> comments;
    for (auto it = comment.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        comments.append({m.capturedStart(), m.capturedEnd()});
    }
    const auto inComment = [&](qsizetype at) {
        for (const auto& [from, to] : comments) {
            if (at >= from && at < to)
                return true;
        }
        return false;
    };
    // Returns the first match that does not start inside a Mustache comment; a match without
    // hasMatch() means none.
    const auto find = [&](const QRegularExpression& re, qsizetype from) -> QRegularExpressionMatch {
        for (auto it = re.globalMatch(text, from); it.hasNext();) {
            const auto m = it.next();
            if (!inComment(m.capturedStart()))
                return m;
        }
        return {};
    };

    QList<std::pair<qsizetype, qsizetype>> blocks;
    // Only the first block of each kind is taken out; any later marker stays in the body text.
    for (auto [name, part] : {std::pair{QStringLiteral("header"), &header},
                              std::pair{QStringLiteral("footer"), &footer}}) {
        const QRegularExpression open(QStringLiteral("<!--\\s*%1\\s*-->").arg(name),
                                      QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression close(QStringLiteral("<!--\\s*/%1\\s*-->").arg(name),
                                       QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch start = find(open, 0);
        if (!start.hasMatch())
            continue;
        const QRegularExpressionMatch end = find(close, start.capturedEnd());
        if (!end.hasMatch()) {
            if (error) {
                *error = QStringLiteral("La plantilla del reporte «%1» abre el bloque «%2» en la línea %3 "
                                        "y no lo cierra con <!--/%2-->.")
                             .arg(fileName, name, QString::number(lineAt(text, start.capturedStart()) + 1));
            }
            return false;
        }
        // Only the content between the markers is taken; the markers stay in the body as HTML
        // comments.
        const qsizetype from = start.capturedEnd();
        part->present = true;
        part->source = text.mid(from, end.capturedStart() - from);
        part->firstLine = lineAt(text, from) + 1;
        blocks.append({from, end.capturedStart() - from});
    }
    std::sort(blocks.begin(), blocks.end());
    // After sorting by start, the blocks overlap when the first ends past the second's start:
    // content at 10 of length 40 and another at 30 gives 50 > 30.
    if (blocks.size() == 2 && blocks[0].first + blocks[0].second > blocks[1].first) {
        if (error) {
            *error = QStringLiteral("La plantilla del reporte «%1» pone el encabezado y el pie uno dentro del otro.")
                         .arg(fileName);
        }
        return false;
    }
    QString bodyText = text;
    // From the last block back, so the earlier blocks' offsets are still valid when they are
    // replaced.
    for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
        const auto [from, length] = *block;
        bodyText.replace(from, length, QString(text.mid(from, length).count(QLatin1Char('\n')), QLatin1Char('\n')));
    }
    body.source = bodyText;
    body.present = true;
    return true;
}

bool ReportTemplate::Impl::parse(Part& part, Component& root, QString* error)
{
    // The parser reports failure only through `message`; an empty message means `root` holds the
    // whole tree.
    const std::string source = part.source.toStdString();
    std::string message;
    mu::context<std::string> context;
    mu::context_internal<std::string> internal{context};
    mu::parser<std::string> parser{source, internal, root, message};
    if (message.empty()) {
        prepare(root);
        return true;
    }
    if (error) {
        const auto offset = errorOffset(message);
        *error = offset ? QStringLiteral("La plantilla del reporte «%1» no es válida en la línea %2: %3.")
                              .arg(fileName, QString::number(lineOfByte(part, *offset)), spanishParseError(message))
                        : QStringLiteral("La plantilla del reporte «%1» no es válida: %2.")
                              .arg(fileName, spanishParseError(message));
    }
    return false;
}

// Every component below the root gets an entry, text or tag alike, because the renderer looks each
// one up with at() as it steps through the tree.
void ReportTemplate::Impl::prepare(const Component& parent)
{
    for (const Component& child : parent.children) {
        Prepared& p = prepared[&child];
        if (child.is_text()) {
            p.text = QString::fromStdString(child.text);
            p.newline = child.is_newline();
        } else {
            p.parts = QString::fromStdString(child.tag.name).split(QLatin1Char('.'));
        }
        prepare(child);
    }
}

void ReportTemplate::bind(const QList<ReportDataset>& datasets)
{
    // The renderers returned later read this list by reference, so a body source must not be used
    // after a later bind or load replaces it.
    d->datasets = datasets;
}

// Checks a name the way Renderer::resolve will: innermost scope first, a Row scope offering its
// dataset's fields, the Root dataset names and, where pageNumbers holds, the page names. Value
// scopes add nothing.
Resolution ReportTemplate::Impl::resolve(const QString& name, const std::vector<Scope>& scopes,
                                         bool pageNumbers) const
{
    if (name == QLatin1String("."))
        return {Resolution::Builtin, nullptr, {}};
    const QStringList parts = name.split(QLatin1Char('.'));
    Resolution found;
    for (auto scope = scopes.rbegin(); scope != scopes.rend() && found.kind == Resolution::Unknown; ++scope) {
        if (scope->kind == Scope::Row && scope->dataset->fields.contains(parts.front())) {
            found = {Resolution::Field, scope->dataset, {}};
        } else if (scope->kind == Scope::Root) {
            if (const ReportDataset* ds = dataset(parts.front()))
                found = {Resolution::Dataset, ds, {}};
            else if (pageNumbers && (parts.front() == kPage || parts.front() == kPages))
                found = {Resolution::Builtin, nullptr, {}};
        }
    }
    // The message names the innermost row's fields, if any, and every dataset, so the author can
    // see what was in reach.
    if (found.kind == Resolution::Unknown) {
        if (parts.front() == kPage || parts.front() == kPages) {
            found.reason = QStringLiteral("el número de página solo existe en el encabezado y el pie");
            return found;
        }
        QStringList names;
        for (const ReportDataset& ds : datasets)
            names.append(ds.name);
        const auto row = std::find_if(scopes.rbegin(), scopes.rend(), [](const Scope& s) { return s.kind == Scope::Row; });
        found.reason = row != scopes.rend()
                           ? QStringLiteral("«%1» no es un campo de «%2» ni un conjunto de datos del reporte (campos: %3; "
                                            "conjuntos: %4)")
                                 .arg(parts.front(), row->dataset->name, row->dataset->fields.join(QStringLiteral(", ")),
                                      names.join(QStringLiteral(", ")))
                           : QStringLiteral("«%1» no es un conjunto de datos del reporte (conjuntos: %2)")
                                 .arg(parts.front(), names.join(QStringLiteral(", ")));
        return found;
    }
    // Each further part must be a field of a dataset: with Items a dataset, "Items.Total" resolves
    // to a Field, while "Items.Total.X" is "a value with no fields".
    for (int i = 1; i < parts.size(); ++i) {
        const QString prefix = parts.mid(0, i).join(QLatin1Char('.'));
        if (found.kind != Resolution::Dataset) {
            return {Resolution::Unknown, nullptr,
                    QStringLiteral("«%1» es un valor, no tiene campos").arg(prefix)};
        }
        if (!found.dataset->fields.contains(parts[i])) {
            return {Resolution::Unknown, nullptr,
                    QStringLiteral("el conjunto de datos «%1» no tiene el campo «%2» (sus campos: %3)")
                        .arg(found.dataset->name, parts[i], found.dataset->fields.join(QStringLiteral(", ")))};
        }
        found = {Resolution::Field, found.dataset, {}};
    }
    return found;
}

// Walks one level of the parsed tree. A dataset used as a variable is reported, since the renderer
// prints nothing for a list. A section over a dataset opens a Row scope, and one over anything
// else opens a Value scope. An inverted section opens none, as it renders only when its value is
// missing or empty. Partials are reported, since the renderer skips them.
void ReportTemplate::Impl::check(const Component& parent, std::vector<Scope>& scopes, const Part& part,
                                 bool pageNumbers, QStringList& problems) const
{
    const auto report = [&](const Component& c, const QString& name, const QString& reason) {
        problems.append(QStringLiteral("«%1» (línea %2): %3").arg(name, QString::number(lineOfByte(part, c.position)), reason));
    };
    for (const Component& child : parent.children) {
        const QString name = QString::fromStdString(child.tag.name);
        switch (child.tag.type) {
        case mu::tag_type::variable:
        case mu::tag_type::unescaped_variable: {
            const Resolution r = resolve(name, scopes, pageNumbers);
            if (r.kind == Resolution::Unknown) {
                report(child, name, r.reason);
            } else if (r.kind == Resolution::Dataset) {
                report(child, name,
                       QStringLiteral("es un conjunto de datos; sus campos se muestran dentro de "
                                      "{{#%1}}...{{/%1}} o como {{%1.Campo}}")
                           .arg(name));
            }
            break;
        }
        case mu::tag_type::section_begin: {
            const Resolution r = resolve(name, scopes, pageNumbers);
            if (r.kind == Resolution::Unknown) {
                // The section's own names would only repeat this problem.
                report(child, name, r.reason);
                break;
            }
            scopes.push_back(r.kind == Resolution::Dataset ? Scope{Scope::Row, r.dataset} : Scope{Scope::Value, nullptr});
            check(child, scopes, part, pageNumbers, problems);
            scopes.pop_back();
            break;
        }
        case mu::tag_type::section_begin_inverted: {
            const Resolution r = resolve(name, scopes, pageNumbers);
            if (r.kind == Resolution::Unknown)
                report(child, name, r.reason);
            check(child, scopes, part, pageNumbers, problems);
            break;
        }
        case mu::tag_type::partial:
            report(child, QStringLiteral(">") + name, QStringLiteral("los reportes no usan plantillas parciales"));
            break;
        default:
            break;
        }
    }
}

// Each present part is checked from the Root scope; only the header and footer accept the page
// names. An empty list means every name resolved against the datasets last bound.
QStringList ReportTemplate::problems() const
{
    QStringList problems;
    const struct {
        const Part* part;
        const Component* root;
        bool pageNumbers;
    } parts[] = {{&d->body, &d->bodyRoot, false}, {&d->header, &d->headerRoot, true}, {&d->footer, &d->footerRoot, true}};
    for (const auto& [part, root, pageNumbers] : parts) {
        if (!part->present)
            continue;
        std::vector<Scope> scopes{Scope{Scope::Root, nullptr}};
        d->check(*root, scopes, *part, pageNumbers, problems);
    }
    return problems;
}

namespace {

// A lone '\r' is dropped, so a CRLF line break gives one <br/>.
QString escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '\r': break;
        // A text field's line breaks are meant as line breaks; HTML would fold them into blanks.
        case '\n': out += QLatin1String("<br/>"); break;
        default: out += ch;
        }
    }
    return out;
}

// Mustache's rendering, walked with an explicit stack so that the output can be pulled a few
// rows at a time: a register of many thousand rows never exists as one text. Names resolve as
// a report wants: "Dataset.Field" is the field of the dataset's first row, wherever it is used.
// Lines holding only section tags and blanks are dropped, as Mustache drops them.
class Renderer {
public:
    Renderer(const PreparedMap& prepared, const QList<ReportDataset>& datasets, const Component& root, int page,
             int pages)
        : m_prepared(prepared),
          m_datasets(datasets),
          m_page(QString::number(page)),
          // A page whose count is not known yet (a preview filling in) says so.
          m_pages(page > 0 && pages <= 0 ? QStringLiteral("…") : QString::number(pages))
    {
        // The root frame repeats no rows and pushes no context item.
        m_frames.push_back({&root, 0, nullptr, 0, false});
    }

    // Steps until this call has added at least 16384 characters or the tree is done; one step can
    // add a long text at once, so a call may exceed that. Returns false only on the call that
    // finds nothing left to add.
    bool read(QString& out)
    {
        const qsizetype start = out.size();
        while (!m_frames.empty() && out.size() - start < 16384)
            step(out);
        return !m_frames.empty() || out.size() > start;
    }

private:
    // A component being walked and the index of its next child; for a dataset section, `row` is
    // the current row, and the children are walked again from the start for each row.
    struct Frame {
        const Component* comp;
        std::size_t next;
        const ReportDataset* list;  // rows repeated, or null
        int row;
        bool pushes;  // a context item was pushed for this frame
    };
    // A context entry that names resolve against, innermost last.
    struct Item {
        const ReportDataset* dataset;  // a row of it, or a text value when null
        int row;
        QString text;
    };
    struct Value {
        // None: unresolved; False: an empty value, which skips a section and shows an inverted
        // one; Text: printable; List: a dataset.
        enum Kind { None, False, Text, List } kind = None;
        QString text;
        const ReportDataset* list = nullptr;
    };

    // A picture becomes its picture: URL with a 1-based row, so an <img src> can take it; an empty
    // value is False, so a variable prints nothing.
    Value field(const ReportDataset* ds, int row, int f) const
    {
        const ReportValue v = ds->value(row, f);
        if (v.isPicture())
            return {Value::Text, ReportPictureUrl(ds->name, ds->fields[f], row + 1), nullptr};
        if (v.isEmpty())
            return {Value::False, {}, nullptr};
        return {Value::Text, v.text, nullptr};
    }

    // "." gives the innermost item's text only when that item is a text value, not a row.
    // Otherwise the innermost row holding the field wins, then dataset names, then the page names.
    // Each further dotted part reads the first row, so "Items.Total" is Total of row 0, and an
    // empty dataset gives None.
    Value resolve(const QStringList& parts) const
    {
        if (parts.size() == 1 && parts.front() == QLatin1String(".")) {
            if (!m_items.empty() && !m_items.back().dataset)
                return {Value::Text, m_items.back().text, nullptr};
            return {};
        }
        Value found;
        const QString& first = parts.front();
        for (auto item = m_items.rbegin(); item != m_items.rend() && found.kind == Value::None; ++item) {
            if (!item->dataset)
                continue;
            if (const auto f = item->dataset->fieldIndex.constFind(first); f != item->dataset->fieldIndex.constEnd())
                found = field(item->dataset, item->row, *f);
        }
        if (found.kind == Value::None) {
            for (const ReportDataset& ds : m_datasets) {
                if (ds.name == first) {
                    found = {Value::List, {}, &ds};
                    break;
                }
            }
        }
        if (found.kind == Value::None && first == kPage)
            found = {Value::Text, m_page, nullptr};
        if (found.kind == Value::None && first == kPages)
            found = {Value::Text, m_pages, nullptr};
        for (int i = 1; i < parts.size() && found.kind != Value::None; ++i) {
            if (found.kind != Value::List || found.list->rowCount() == 0)
                return {};
            const auto f = found.list->fieldIndex.constFind(parts[i]);
            if (f == found.list->fieldIndex.constEnd())
                return {};
            found = field(found.list, 0, *f);
        }
        return found;
    }

    // A line that held a section tag and only blanks is dropped whole, with its line break: "
    // {{#Items}}\n" leaves nothing.
    void endLine(QString& out, const QString* newline)
    {
        bool blank = true;
        for (const QChar ch : std::as_const(m_line)) {
            if (ch != QLatin1Char(' ') && ch != QLatin1Char('\t')) {
                blank = false;
                break;
            }
        }
        if (!(m_sectionOnLine && blank)) {
            out += m_line;
            if (newline)
                out += *newline;
        }
        m_line.clear();
        m_sectionOnLine = false;
    }

    // Takes one child, or ends one frame. A frame's end counts as the closing tag on the line. A
    // dataset frame rewinds for its next row; otherwise its context item, if any, is popped, and
    // the last line is flushed without a line break once the stack empties.
    void step(QString& out)
    {
        Frame& frame = m_frames.back();
        if (frame.next >= frame.comp->children.size()) {
            m_sectionOnLine = true;
            if (frame.list && frame.row + 1 < frame.list->rowCount()) {
                ++frame.row;
                m_items.back().row = frame.row;
                frame.next = 0;
                return;
            }
            if (frame.pushes)
                m_items.pop_back();
            m_frames.pop_back();
            if (m_frames.empty())
                endLine(out, nullptr);
            return;
        }
        const Component& c = frame.comp->children[frame.next++];
        const auto& prepared = m_prepared.at(&c);
        switch (c.tag.type) {
        case mu::tag_type::text:
            if (prepared.newline)
                endLine(out, &prepared.text);
            else
                m_line += prepared.text;
            break;
        case mu::tag_type::variable:
        case mu::tag_type::unescaped_variable: {
            const Value v = resolve(prepared.parts);
            if (v.kind == Value::Text)
                m_line += c.tag.type == mu::tag_type::variable ? escapeHtml(v.text) : v.text;
            break;
        }
        case mu::tag_type::section_begin: {
            const Value v = resolve(prepared.parts);
            // A dataset with rows repeats the section once per row with that row as context. A
            // text value renders it once with the text as ".", and anything else skips the
            // children entirely.
            if (v.kind == Value::List && v.list->rowCount() > 0) {
                m_sectionOnLine = true;
                m_items.push_back({v.list, 0, {}});
                m_frames.push_back({&c, 0, v.list, 0, true});
            } else if (v.kind == Value::Text) {
                m_sectionOnLine = true;
                m_items.push_back({nullptr, 0, v.text});
                m_frames.push_back({&c, 0, nullptr, 0, true});
            }
            break;
        }
        case mu::tag_type::section_begin_inverted: {
            const Value v = resolve(prepared.parts);
            // Renders for a missing, empty or row-less value and pushes no item, so names inside
            // resolve in the outer context.
            if (v.kind == Value::None || v.kind == Value::False || (v.kind == Value::List && v.list->rowCount() == 0)) {
                m_sectionOnLine = true;
                m_frames.push_back({&c, 0, nullptr, 0, false});
            }
            break;
        }
        default:
            break;
        }
    }

    const PreparedMap& m_prepared;
    const QList<ReportDataset>& m_datasets;
    const QString m_page;
    const QString m_pages;
    std::vector<Frame> m_frames;
    std::vector<Item> m_items;
    QString m_line;
    bool m_sectionOnLine = false;
};

}  // namespace

ReportTextSource ReportTemplate::Impl::source(const Component& root, int page, int pages) const
{
    // Shared so the returned std::function can be copied; the renderer reads this Impl's prepared
    // map and datasets by reference.
    auto renderer = std::make_shared<Renderer>(prepared, datasets, root, page, pages);
    return [renderer](QString& out) { return renderer->read(out); };
}

QString ReportTemplate::Impl::render(const Component& root, int page, int pages) const
{
    QString out;
    const ReportTextSource next = source(root, page, pages);
    while (next(out)) {
    }
    return out;
}

QString ReportTemplate::body() const
{
    // Page 0 and count 0, so the page names, which the body cannot use without a problem, would
    // print "0".
    return d->render(d->bodyRoot, 0, 0);
}

ReportTextSource ReportTemplate::bodySource() const
{
    return d->source(d->bodyRoot, 0, 0);
}

QString ReportTemplate::header(int page, int pages) const
{
    // A template without a header gives an empty text.
    return d->header.present ? d->render(d->headerRoot, page, pages) : QString();
}

QString ReportTemplate::footer(int page, int pages) const
{
    return d->footer.present ? d->render(d->footerRoot, page, pages) : QString();
}

}  // namespace ui
