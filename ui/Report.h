#pragma once
// The report component the forms use: named datasets fill an HTML template, which is shown in
// a modal preview (print, export to PDF) and exported to PDF on Letter paper.
//
// Template format. A template is an HTML file ("Reportes/Recibocfdi.html"), UTF-8, expanded
// with Mustache and laid out by Qt's rich text engine (its HTML and CSS subset: tables,
// fonts, colours, borders, widths in pixels or percent; 1 px is 1/96 inch).
//   {{Field}}                  a field of the row at hand, HTML-escaped (line breaks kept)
//   {{Dataset.Field}}          a field of a dataset's first row, usable anywhere: the form of
//                              choice for one-row datasets ("{{Empleado.NombreEmp}}")
//   {{#Dataset}}...{{/Dataset}}  repeated for each row, whose fields are then plain {{Field}}
//   {{#X}}...{{/X}}            for a field or Dataset.Field: shown only when X is not blank
//   {{^X}}...{{/X}}            shown only when X is blank (a dataset: when it has no rows)
//   {{{X}}}                    the value as HTML, not escaped
//   {{! text }}                a comment, not shown
// A picture field renders as a URL for <img src="...">: <img src="{{Paso.RutaLogo}}"
// width="110">. Width and height together fit the picture inside that box keeping its
// proportions. "#code" after the URL marks a code (QR) to be drawn in pure black and white;
// black-and-white pictures are drawn that way anyway. Put an <img> of a picture field that may
// be empty inside {{#X}}...{{/X}}.
// A block between the lines <!--header--> and <!--/header--> is the page header, drawn at
// the top of every page; <!--footer--> ... <!--/footer--> likewise at the bottom. Only there
// {{Pagina}} and {{Paginas}} give the page number and count. They take the CSS of the
// template's <style> elements. Table rows of the body's outer tables are never cut across
// pages; <thead> rows repeat on every page the table reaches; "page-break-before: always"
// starts a new page.
// Every name must exist: a misspelt field stops the report with a message naming the template,
// the name and its line, even inside a section that has no rows.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

class QPdfWriter;

namespace ui {

class ReportRows;

class Report {
public:
    // `templatePath` as the forms name it: ".\Reportes\Recibocfdi" or "Reportes/Zelqor",
    // either separator, relative to the working folder, with or without ".html". The file is
    // read by ShowReport and DoExport, not here. `owner` parents the preview and dialogs.
    explicit Report(const QString& templatePath, QWidget* owner = nullptr);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Captions are Spanish whatever the language; kept so forms can say what they asked for.
    void SetLanguage(const QString& language);

    // Registers the report image file (db::Paso) in `folder` as a one-row dataset with the
    // given fields; the file is read when the report is prepared. Fields holding picture data
    // become pictures; others (the single blank of a removed logo) texts. A missing file
    // gives empty values. A dataset of the same name is replaced.
    void AddDbf(const QString& dataset, const QString& folder, const QStringList& fields);

    // Registers rows as a named dataset, replacing one of the same name. Values may be
    // texts, numbers, dates (shown dd/mm/yyyy), pictures (QImage, or QByteArray of BMP/PNG
    // data); rows shorter than `fields` read as empty values.
    void AddArray(const QString& dataset, const QList<QVariantList>& rows, const QStringList& fields);
    // The same for rows too many to hold (a ReportRowSpool): the report reads them as it lays
    // the pages out, a window at a time, and keeps `rows` while it may lay them out again.
    void AddRows(const QString& dataset, std::shared_ptr<const ReportRows> rows, const QStringList& fields);

    // Export settings. "PDFEXPORT": "ShowDialog" (bool; DoExport then asks for the file,
    // proposing FileName) and "FileName" (relative to the working folder).
    void SetProperty(const QString& exportObject, const QString& property, const QVariant& value);

    // Reads the template and the datasets, lays the report out and shows it in the modal
    // preview. False after a stop message (naming the template and, when a name is wrong,
    // the name and its line) when the template is missing, unreadable or names something the
    // datasets do not have; no preview is shown then.
    bool ShowReport();

    // "PDFEXPORT": writes the prepared report (preparing it first if ShowReport did not, or if
    // datasets changed since) to FileName as a PDF. The file is written under a temporary name
    // in the same folder and renamed into place, so an earlier PDF of that name survives a
    // failure. False after a stop message when it cannot be written; false without a message
    // when the operator cancels the file dialog.
    bool DoExport(const QString& exportObject);

    // Prepares the report without showing it; false after the same messages as ShowReport.
    bool prepare();
    // For the preview, which shows the first pages while the rest are cut: one chunk of
    // pages more; true once the count is final. exportPdf and printing finish it first.
    bool paginateMore();
    bool isPaginated() const;
    bool isPrepared() const;

    // The template file found for the path given (empty until prepare() found it).
    QString templateFile() const;
    // The expanded HTML of the prepared report: the body with the header and footer blocks
    // of the first page in place. Empty when not prepared.
    QString html() const;
    int pageCount() const;  // 0 when not prepared
    // The most outer table rows and blocks one laid-out document has held (0 when not
    // prepared): the report is laid out a few pages at a time, so this stays bounded.
    int largestLayout() const;
    // Paints page `index` (from 0) of the prepared report in report pixels (1/96 inch), the
    // origin at the paper's corner.
    void paintPage(QPainter& painter, int index) const;
    // Writes the prepared report to `fileName` as PDF, as DoExport does; false after a stop
    // message when it cannot be written, false without one when the report is not prepared.
    bool exportPdf(const QString& fileName) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Where a template named relative to the working folder is read when that folder does not
// have it: the templates delivered with the installed program. A copy in the working (company)
// folder wins, so a company can customise its receipt. Empty (the default): no second place.
void SetTemplateFallbackFolder(const QString& folder);
QString TemplateFallbackFolder();

// Test seam: while set, ShowReport prepares the report and hands it here instead of showing
// the modal preview (and returns true).
void SetReportPreviewHook(std::function<void(const Report&)> hook);

// Test seam: while set, the PDF save dialog hands its proposed file name here and takes the
// answer as the operator's choice (empty: cancelled).
void SetReportSaveFileHook(std::function<QString(const QString& proposed)> hook);

// A PDF writer set up as a report's PDF is: report pixels (1/96 inch) on Letter paper, edge to
// edge, made by Zelqor under `title`; for files that join several reports' pages.
void SetUpReportPdf(QPdfWriter& writer, const QString& title);

}  // namespace ui
