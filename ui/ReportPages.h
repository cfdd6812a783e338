#pragma once
// Lays a report's expanded HTML out on Letter pages and paints them, for the preview, the
// printer and the PDF alike. Units are report pixels: 1/96 inch, as in the templates.
#include <QImage>
#include <QMap>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;

namespace ui {

// A picture as the report draws it. Pictures made only of opaque black and white pixels, and
// every picture when `asCode` is set, become 1-bit images (colour 0 black, colour 1 white):
// the PDF writer stores those as a bit mask, while any other image would be stored as JPEG,
// which blurs a QR code until it no longer reads. Other pictures come back unchanged.
QImage ReportPicture(const QImage& picture, bool asCode);

struct ReportPagesInput {
    QString body;  // HTML
    // Header and footer of page `page` of `pages` (counting from 1); null when the report has
    // none. Their CSS comes from the body's <style> elements.
    std::function<QString(int page, int pages)> header;
    std::function<QString(int page, int pages)> footer;
    // Pictures by the URL an <img src> names; "#code" after the URL asks for ReportPicture's
    // code treatment. A src not found here is read as a file relative to `folder`.
    QMap<QString, QImage> pictures;
    QString folder;
};

class ReportPages {
public:
    // Letter paper with 10 mm margins: receipts in Mexico are printed on Letter.
    static QSizeF paperSize();  // 816 x 1056
    static QMarginsF margins();

    // Lays the body out and cuts it into pages: a cut never falls inside a table row of the
    // body's outer tables (unless the row alone is taller than a page, then it falls between
    // two lines) nor inside a line; the header rows of a table cut across pages are repeated;
    // CSS "page-break-before/after: always" forces a cut.
    explicit ReportPages(ReportPagesInput input);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    int pageCount() const;  // at least 1

    // Paints page `index` (from 0) with `painter` set up in report pixels, the origin at the
    // paper's top-left corner. An index out of range paints nothing.
    void paint(QPainter& painter, int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
