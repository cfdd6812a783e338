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
    // Opens the body's HTML from its start; each call of the opened source appends the next
    // piece and returns false once all is out. Opened again whenever pages are painted out of
    // order, so the body is never held whole.
    std::function<std::function<bool(QString& out)>()> body;
    // Header and footer of page `page` of `pages` (counting from 1); null when the report has
    // none. Their CSS comes from the body's <style> elements.
    std::function<QString(int page, int pages)> header;
    std::function<QString(int page, int pages)> footer;
    // The picture an <img src> names ("#code" after the URL asks for ReportPicture's code
    // treatment); a src it gives no picture for is read as a file relative to `folder`.
    std::function<QImage(const QString& url)> picture;
    QString folder;
};

class ReportPages {
public:
    // Letter paper with 10 mm margins: receipts in Mexico are printed on Letter.
    static QSizeF paperSize();  // 816 x 1056
    static QMarginsF margins();

    // Paginates the body in chunks of a few pages, each laid out, cut into pages and dropped
    // before the next, so memory does not grow with the rows: a cut never falls inside a
    // table row of the body's outer tables (unless the row alone is taller than a page, then
    // it falls between two lines) nor inside a line; the header rows of a table cut across
    // pages are repeated; CSS "page-break-before/after: always" forces a cut. A chunk starts
    // at a row or between outer elements; a table continued in it starts with its <thead>.
    // A body of several chunks is laid out on two threads in turn, so that one records a
    // chunk's pages while the other lays out the next; the input's functions may then be
    // called from those threads.
    // Whole: paginated before the constructor returns. Stepwise: the first chunk only; the
    // rest by paginateMore(), so a preview can show the first pages while the rest is cut.
    enum class Pagination { Whole, Stepwise };
    explicit ReportPages(ReportPagesInput input, Pagination pagination = Pagination::Whole);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    // Paginates one chunk more; true once every page is cut and counted.
    bool paginateMore();
    void finish();
    bool isFinished() const;

    int pageCount() const;  // at least 1; the pages cut so far while not finished

    // Paints page `index` (from 0) with `painter` set up in report pixels, the origin at the
    // paper's top-left corner. An index out of range paints nothing. A report of one chunk is
    // painted from its layout; the pages of a longer one were recorded (as QPicture, into a
    // temporary file, so memory stays flat) while they were cut, and only the header and
    // footer, which need the page count, are laid out here.
    void paint(QPainter& painter, int index) const;

    // The most outer rows and blocks any one laid-out document has held: bounded by the chunk
    // size, whatever the body's length.
    int largestLayout() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
