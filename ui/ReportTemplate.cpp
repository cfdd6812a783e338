#include "ui/ReportTemplate.h"

#include "ui/Format.h"

#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QUrl>

#include <mustache.hpp>

#include <algorithm>
#include <optional>

namespace ui {

namespace {

namespace mu = kainjow::mustache;
using Data = mu::data;
using Component = mu::component<std::string>;

const QString kPage = QStringLiteral("Pagina");
const QString kPages = QStringLiteral("Paginas");

// A text field's line breaks are meant as line breaks; HTML would fold them into blanks.
std::string escapeValue(const std::string& text)
{
    std::string out = mu::html_escape(text);
    std::string result;
    result.reserve(out.size());
    for (const char ch : out) {
        if (ch == '\r')
            continue;
        if (ch == '\n')
            result += "<br/>";
        else
            result += ch;
    }
    return result;
}

// Mustache's own lookup walks every name part through each context level; a report wants
// "Dataset.Field" to mean the field of the dataset's first row, so that a one-row dataset
// reads like a record wherever it is used.
class Lookup : public mu::basic_context<std::string> {
public:
    void push(const Data* data) override { m_items.insert(m_items.begin(), data); }
    void pop() override { m_items.erase(m_items.begin()); }

    const Data* get(const std::string& name) const override
    {
        if (name == ".")
            return m_items.empty() ? nullptr : m_items.front();
        const std::vector<std::string> parts = mu::split(name, '.');
        if (parts.empty())
            return nullptr;
        const Data* found = nullptr;
        for (const Data* item : m_items) {
            if ((found = item->get(parts.front())))
                break;
        }
        for (std::size_t i = 1; found && i < parts.size(); ++i) {
            if (found->is_list()) {
                if (found->list_value().empty())
                    return nullptr;
                found = &found->list_value().front();
            }
            found = found->get(parts[i]);
        }
        return found;
    }

    const Data* get_partial(const std::string&) const override { return nullptr; }

private:
    std::vector<const Data*> m_items;
};

struct Part {
    QString source;
    int firstLine = 1;
    bool present = false;
};

int lineAt(const QString& text, qsizetype index)
{
    return int(text.left(index).count(QLatin1Char('\n')));
}

// Mustache positions are byte offsets into the UTF-8 text it was given.
int lineOfByte(const Part& part, std::size_t byteOffset)
{
    const QByteArray utf8 = part.source.toUtf8();
    const QByteArray before = utf8.left(qsizetype(qMin<std::size_t>(byteOffset, utf8.size())));
    return part.firstLine + int(before.count('\n'));
}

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
    enum Kind { Unknown, Dataset, Field, Builtin } kind = Unknown;
    const ReportDataset* dataset = nullptr;
    QString reason;  // why an unknown name is unknown
};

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
    mutable std::unique_ptr<mu::mustache> bodyTemplate;
    mutable std::unique_ptr<mu::mustache> headerTemplate;
    mutable std::unique_ptr<mu::mustache> footerTemplate;
    QList<ReportDataset> datasets;
    Data tree{Data::type::object};

    const ReportDataset* dataset(const QString& name) const
    {
        for (const ReportDataset& ds : datasets) {
            if (ds.name == name)
                return &ds;
        }
        return nullptr;
    }

    bool split(const QString& text, QString* error);
    bool parse(Part& part, std::unique_ptr<mu::mustache>& out, QString* error) const;
    Resolution resolve(const QString& name, const std::vector<Scope>& scopes, bool pageNumbers) const;
    void check(const Component& parent, std::vector<Scope>& scopes, const Part& part, bool pageNumbers,
               QStringList& problems) const;
    QString render(const std::unique_ptr<mu::mustache>& tmpl, int page, int pages) const;
};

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

ReportDataset MakeReportDataset(const QString& name, const QStringList& fields,
                                const QList<QList<ReportValue>>& rows)
{
    ReportDataset dataset{name, fields, {}};
    dataset.rows.reserve(rows.size());
    for (QList<ReportValue> row : rows) {
        row.resize(fields.size());
        dataset.rows.append(row);
    }
    return dataset;
}

QString ReportPictureUrl(const QString& dataset, const QString& field, int row)
{
    return QStringLiteral("picture:%1/%2/%3")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(dataset)),
             QString::fromLatin1(QUrl::toPercentEncoding(field)), QString::number(row));
}

QMap<QString, QImage> ReportPictures(const QList<ReportDataset>& datasets)
{
    QMap<QString, QImage> pictures;
    for (const ReportDataset& ds : datasets) {
        for (int r = 0; r < ds.rows.size(); ++r) {
            for (int f = 0; f < ds.fields.size() && f < ds.rows[r].size(); ++f) {
                if (ds.rows[r][f].isPicture())
                    pictures.insert(ReportPictureUrl(ds.name, ds.fields[f], r + 1), ds.rows[r][f].picture);
            }
        }
    }
    return pictures;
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
    d = std::make_unique<Impl>();
    d->fileName = fileName;
    return d->split(text, error) && d->parse(d->body, d->bodyTemplate, error) &&
           (!d->header.present || d->parse(d->header, d->headerTemplate, error)) &&
           (!d->footer.present || d->parse(d->footer, d->footerTemplate, error));
}

// The header and footer blocks are cut out of the text before Mustache sees it, because they
// are expanded once per page. Their content is replaced by as many line breaks as it had, so
// line numbers in messages stay those of the file. Markers inside Mustache comments ("{{! }}")
// are documentation, not blocks.
bool ReportTemplate::Impl::split(const QString& text, QString* error)
{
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
    const auto find = [&](const QRegularExpression& re, qsizetype from) -> QRegularExpressionMatch {
        for (auto it = re.globalMatch(text, from); it.hasNext();) {
            const auto m = it.next();
            if (!inComment(m.capturedStart()))
                return m;
        }
        return {};
    };

    QList<std::pair<qsizetype, qsizetype>> blocks;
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
        const qsizetype from = start.capturedEnd();
        part->present = true;
        part->source = text.mid(from, end.capturedStart() - from);
        part->firstLine = lineAt(text, from) + 1;
        blocks.append({from, end.capturedStart() - from});
    }
    std::sort(blocks.begin(), blocks.end());
    if (blocks.size() == 2 && blocks[0].first + blocks[0].second > blocks[1].first) {
        if (error) {
            *error = QStringLiteral("La plantilla del reporte «%1» pone el encabezado y el pie uno dentro del otro.")
                         .arg(fileName);
        }
        return false;
    }
    QString bodyText = text;
    for (auto block = blocks.crbegin(); block != blocks.crend(); ++block) {
        const auto [from, length] = *block;
        bodyText.replace(from, length, QString(text.mid(from, length).count(QLatin1Char('\n')), QLatin1Char('\n')));
    }
    body.source = bodyText;
    body.present = true;
    return true;
}

bool ReportTemplate::Impl::parse(Part& part, std::unique_ptr<mu::mustache>& out, QString* error) const
{
    out = std::make_unique<mu::mustache>(part.source.toStdString());
    if (out->is_valid()) {
        out->set_custom_escape(escapeValue);
        return true;
    }
    if (error) {
        const std::string message = out->error_message();
        const auto offset = errorOffset(message);
        *error = offset ? QStringLiteral("La plantilla del reporte «%1» no es válida en la línea %2: %3.")
                              .arg(fileName, QString::number(lineOfByte(part, *offset)), spanishParseError(message))
                        : QStringLiteral("La plantilla del reporte «%1» no es válida: %2.")
                              .arg(fileName, spanishParseError(message));
    }
    out.reset();
    return false;
}

void ReportTemplate::bind(const QList<ReportDataset>& datasets)
{
    d->datasets = datasets;
    d->tree = Data{Data::type::object};
    for (const ReportDataset& ds : datasets) {
        Data rows{Data::type::list};
        for (int r = 0; r < ds.rows.size(); ++r) {
            Data row{Data::type::object};
            for (int f = 0; f < ds.fields.size(); ++f) {
                const ReportValue value = f < ds.rows[r].size() ? ds.rows[r][f] : ReportValue{};
                const std::string field = ds.fields[f].toStdString();
                if (value.isPicture())
                    row.set(field, Data{ReportPictureUrl(ds.name, ds.fields[f], r + 1).toStdString()});
                else if (value.isEmpty())
                    row.set(field, Data{false});
                else
                    row.set(field, Data{value.text.toStdString()});
            }
            rows.push_back(row);
        }
        d->tree.set(ds.name.toStdString(), rows);
    }
}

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

QStringList ReportTemplate::problems() const
{
    QStringList problems;
    const struct {
        const Part* part;
        bool pageNumbers;
    } parts[] = {{&d->body, false}, {&d->header, true}, {&d->footer, true}};
    for (const auto& [part, pageNumbers] : parts) {
        if (!part->present)
            continue;
        Component root;
        std::string error;
        mu::context<std::string> context;
        mu::context_internal<std::string> internal{context};
        mu::parser<std::string> parser{part->source.toStdString(), internal, root, error};
        std::vector<Scope> scopes{Scope{Scope::Root, nullptr}};
        d->check(root, scopes, *part, pageNumbers, problems);
    }
    return problems;
}

QString ReportTemplate::Impl::render(const std::unique_ptr<mu::mustache>& tmpl, int page, int pages) const
{
    if (!tmpl)
        return {};
    Data numbers{Data::type::object};
    numbers.set(kPage.toStdString(), Data{std::to_string(page)});
    numbers.set(kPages.toStdString(), Data{std::to_string(pages)});
    Lookup lookup;
    lookup.push(&numbers);
    lookup.push(&tree);
    return QString::fromStdString(tmpl->render(lookup));
}

QString ReportTemplate::body() const
{
    return d->render(d->bodyTemplate, 0, 0);
}

QString ReportTemplate::header(int page, int pages) const
{
    return d->render(d->headerTemplate, page, pages);
}

QString ReportTemplate::footer(int page, int pages) const
{
    return d->render(d->footerTemplate, page, pages);
}

}  // namespace ui
