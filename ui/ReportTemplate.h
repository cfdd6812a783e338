#pragma once
// Template expansion for reports: the named datasets and a Mustache template give the HTML of
// the body and of the page header and footer. No painting and no widgets here; ReportPages
// lays the HTML out on pages. The template format is described in ui/Report.h.
#include <QImage>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace ui {

// One value of a dataset: a text, or a picture when `picture` is not null.
struct ReportValue {
    QString text;
    QImage picture;

    bool isPicture() const { return !picture.isNull(); }
    // Blank texts and missing pictures count as empty: such a value renders as nothing and a
    // section on it is skipped, so "{{#X}}...{{/X}}" shows a block only when X has something.
    bool isEmpty() const { return !isPicture() && text.trimmed().isEmpty(); }
};

// A value as the forms hand it: a text, a number (shortest decimal), a QDate (dd/mm/yyyy), a
// QDateTime (dd/mm/yyyy hh:mm:ss), a bool ("Sí" or empty), a QImage or QPixmap, or a
// QByteArray holding picture data (BMP, PNG, ...) or else UTF-8 text. Null gives an empty text.
ReportValue ReportValueOf(const QVariant& value);

// Bytes read from a file field: picture data when they decode as a picture, otherwise text
// (the single blank of an empty picture field, for instance).
ReportValue ReportValueOfBytes(const QByteArray& bytes);

class ReportRows;

// A named table of rows, kept as the forms hand them (Qt's lists share, so a dataset costs no
// copy of its rows), or read a window at a time from `stream` when that is set (a dataset too
// long to hold). Each value is converted by ReportValueOf when it is shown; picture data in
// `rows` is decoded once, when the dataset is made.
struct ReportDataset {
    QString name;
    QStringList fields;
    QList<QVariantList> rows;
    QHash<QString, int> fieldIndex;
    std::shared_ptr<const ReportRows> stream;

    qsizetype rowCount() const;
    ReportValue value(int row, int field) const;
};

ReportDataset MakeReportDataset(const QString& name, const QStringList& fields, QList<QVariantList> rows);
ReportDataset MakeStreamedReportDataset(const QString& name, const QStringList& fields, std::shared_ptr<const ReportRows> rows);

// The URL a picture value renders to: "picture:Dataset/Field/Row", row counting from 1.
QString ReportPictureUrl(const QString& dataset, const QString& field, int row);

// The picture a URL made by ReportPictureUrl names; null when it names none.
QImage ReportPictureAt(const QList<ReportDataset>& datasets, const QString& url);

// Pulls an expansion piece by piece: appends the next piece to `out`, false once all is out.
using ReportTextSource = std::function<bool(QString& out)>;

class ReportTemplate {
public:
    ReportTemplate();
    ~ReportTemplate();
    ReportTemplate(ReportTemplate&&) noexcept;
    ReportTemplate& operator=(ReportTemplate&&) noexcept;

    // Reads and parses the template file (UTF-8). False with *error set to a Spanish message
    // naming the file (and the line, for a syntax error) when it cannot be read or parsed.
    bool load(const QString& fileName, QString* error);
    // The same from a text; `fileName` only names it in messages.
    bool loadText(const QString& text, const QString& fileName, QString* error);

    QString fileName() const;
    bool hasHeader() const;
    bool hasFooter() const;

    // Hands the template its data; the datasets are copied (cheaply: Qt containers share).
    void bind(const QList<ReportDataset>& datasets);

    // The names the template uses that the bound datasets do not provide, each as a Spanish
    // description naming the name and its line, in the template's order. Sections that no
    // data reaches are checked too, so a misspelt field shows up before the day its dataset
    // first has rows.
    QStringList problems() const;

    // The expanded HTML. Call only after load() succeeded and problems() is empty.
    // The body keeps the markers of the header and footer blocks, emptied, where the blocks
    // were. Header and footer take the page number and count for "Pagina" and "Paginas".
    QString body() const;
    // The body as it expands, a few rows at a time, so no caller needs it whole. Each call
    // starts from the beginning; the source stays valid while this template lives.
    ReportTextSource bodySource() const;
    QString header(int page, int pages) const;
    QString footer(int page, int pages) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
