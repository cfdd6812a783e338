#include "ui/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

constexpr double kDpi = 96.0;
constexpr double kMarginMm = 10.0;
constexpr double kEpsilon = 0.5;

bool isBlackAndWhite(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) != 255)
                return false;
            const QRgb rgb = pixel & 0xffffff;
            if (rgb != 0 && rgb != 0xffffff)
                return false;
        }
    }
    return true;
}

QImage toMono(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QImage mono(argb.size(), QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) >= 128 && qGray(line[x]) < 128)
                mono.setPixel(x, y, 0);
        }
    }
    mono.setDotsPerMeterX(argb.dotsPerMeterX());
    mono.setDotsPerMeterY(argb.dotsPerMeterY());
    return mono;
}

// Qt's own image handler turns every picture into a screen pixmap before painting, and a
// 1-bit picture comes out of that as 32 bits a pixel, which the PDF writer then stores as
// JPEG. This handler paints the picture itself, so a 1-bit picture reaches the PDF as a mask.
// Both width and height given fit the picture inside that box with its proportions kept;
// one of them scales the other; none uses the picture's pixels as report pixels.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    PictureHandler(QMap<QString, QImage> pictures, QString folder)
        : m_pictures(std::move(pictures)), m_folder(std::move(folder))
    {
    }

    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const QImage picture = lookup(image.name());
        if (picture.isNull())
            return {};
        const QSizeF natural = picture.size();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth) && image.width() > 0;
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight) && image.height() > 0;
        QSizeF size = natural;
        if (hasWidth && hasHeight)
            size = natural.scaled(QSizeF(image.width(), image.height()), Qt::KeepAspectRatio);
        else if (hasWidth)
            size = QSizeF(image.width(), natural.height() * image.width() / natural.width());
        else if (hasHeight)
            size = QSizeF(natural.width() * image.height() / natural.height(), image.height());
        if (doc && doc->textWidth() > 0 && size.width() > doc->textWidth())
            size = size.scaled(QSizeF(doc->textWidth(), size.height()), Qt::KeepAspectRatio);
        return size;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override
    {
        const QImage picture = lookup(format.toImageFormat().name());
        if (picture.isNull())
            return;
        painter->save();
        // A 1-bit picture is painted as a mask in the pen's colour.
        painter->setPen(QPen(Qt::black));
        painter->setRenderHint(QPainter::SmoothPixmapTransform, picture.depth() != 1);
        painter->drawImage(rect, picture);
        painter->restore();
    }

private:
    QImage lookup(const QString& name)
    {
        if (const auto cached = m_prepared.constFind(name); cached != m_prepared.constEnd())
            return *cached;
        QString key = name;
        bool asCode = false;
        if (const qsizetype hash = name.lastIndexOf(QLatin1Char('#')); hash >= 0) {
            asCode = name.mid(hash + 1).compare(QLatin1String("code"), Qt::CaseInsensitive) == 0;
            key = name.left(hash);
        }
        QImage picture = m_pictures.value(key);
        if (picture.isNull() && !key.isEmpty() && !key.startsWith(QLatin1String("picture:")))
            picture = QImage(QDir(m_folder).absoluteFilePath(key));
        if (!picture.isNull())
            picture = ReportPicture(picture, asCode);
        m_prepared.insert(name, picture);
        return picture;
    }

    QMap<QString, QImage> m_pictures;
    QString m_folder;
    QHash<QString, QImage> m_prepared;
};

struct Band {
    double top = 0;
    double bottom = 0;
};

// A piece of the body that a page cut must not enter: a row group of an outer table or a
// line of an outer paragraph. `slack` is how far a page may paint across the unit's top edge
// without showing anything of its neighbours (the borders between table rows).
struct Unit {
    Band band;
    double slack = 0;
    QList<Band> pieces;  // where a cut may fall when the unit alone is taller than a page
};

struct RepeatedHeader {
    Band band;        // the table's header rows
    double end = 0;   // bottom of the table
};

struct Slice {
    Band band;
    double above = 0;  // painting reaches this far above band.top
    double below = 0;  // and this far below band.bottom
    const RepeatedHeader* header = nullptr;
};

void linesOf(const QTextBlock& block, const QAbstractTextDocumentLayout* layout, QList<Band>& lines)
{
    const QTextLayout* text = block.layout();
    if (!text)
        return;
    const QRectF rect = layout->blockBoundingRect(block);
    const double origin = rect.top() - text->boundingRect().top();
    for (int i = 0; i < text->lineCount(); ++i) {
        const QTextLine line = text->lineAt(i);
        lines.append({origin + line.y(), origin + line.y() + line.height()});
    }
}

// The pieces a cut must not enter inside a frame iterator's range: each line of a paragraph,
// and each row of a nested table as a whole.
void collectPieces(QTextFrame::iterator it, const QAbstractTextDocumentLayout* layout, QList<Band>& pieces);

Band extent(const QList<Band>& bands);

void collectTableRows(QTextTable* table, const QAbstractTextDocumentLayout* layout, QList<Band>& pieces)
{
    for (int r = 0; r < table->rows(); ++r) {
        QList<Band> row;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c)
                collectPieces(cell.begin(), layout, row);
        }
        if (!row.isEmpty())
            pieces.append(extent(row));
    }
}

void collectPieces(QTextFrame::iterator it, const QAbstractTextDocumentLayout* layout, QList<Band>& pieces)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                collectTableRows(table, layout, pieces);
            else
                collectPieces(frame->begin(), layout, pieces);
        } else {
            linesOf(it.currentBlock(), layout, pieces);
        }
    }
}

Band extent(const QList<Band>& bands)
{
    Band band{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (const Band& piece : bands) {
        band.top = std::min(band.top, piece.top);
        band.bottom = std::max(band.bottom, piece.bottom);
    }
    return band;
}

// A header or footer is a fragment; inside a body of its own it takes the template's "body"
// CSS rules (font, size) like the body does.
QString asDocument(const QString& fragment)
{
    if (fragment.contains(QLatin1String("<body"), Qt::CaseInsensitive))
        return fragment;
    return QStringLiteral("<html><body>%1</body></html>").arg(fragment);
}

}  // namespace

QImage ReportPicture(const QImage& picture, bool asCode)
{
    if (picture.isNull())
        return picture;
    if (asCode || isBlackAndWhite(picture))
        return toMono(picture);
    return picture;
}

struct ReportPages::Impl {
    ReportPagesInput input;
    QBuffer sink;
    // Text is measured against a PDF device of report-pixel resolution, so the layout is the
    // same on every screen and printer and matches what the PDF shows.
    std::unique_ptr<QPdfWriter> device;
    std::unique_ptr<PictureHandler> pictures;
    QString styleSheet;
    std::unique_ptr<QTextDocument> body;
    double headerHeight = 0;
    double footerHeight = 0;
    QList<Unit> units;
    QList<double> forcedCuts;
    std::vector<RepeatedHeader> headers;
    QList<Slice> slices;

    double contentWidth() const { return paperSize().width() - margins().left() - margins().right(); }
    double bodyHeight() const
    {
        return paperSize().height() - margins().top() - margins().bottom() - headerHeight - footerHeight;
    }

    std::unique_ptr<QTextDocument> document(const QString& html, const QString& css) const;
    void measure();
    void addTable(QTextTable* table);
    void paginate();
    double heightOf(const std::function<QString(int, int)>& part, int page, int pages) const;
};

std::unique_ptr<QTextDocument> ReportPages::Impl::document(const QString& html, const QString& css) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(device.get());
    doc->documentLayout()->registerHandler(QTextFormat::ImageObject, pictures.get());
    doc->setDocumentMargin(0);
    doc->setUseDesignMetrics(true);
    // Seals and certificate chains are long runs without blanks; they must wrap anywhere
    // rather than run off the page, while ordinary text still wraps between words.
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    font.setPointSizeF(9);
    doc->setDefaultFont(font);
    doc->setDefaultStyleSheet(css);
    doc->setTextWidth(contentWidth());
    doc->setHtml(html);
    return doc;
}

double ReportPages::Impl::heightOf(const std::function<QString(int, int)>& part, int page, int pages) const
{
    if (!part)
        return 0;
    return document(asDocument(part(page, pages)), styleSheet)->size().height();
}

void ReportPages::Impl::addTable(QTextTable* table)
{
    const QAbstractTextDocumentLayout* layout = body->documentLayout();
    const int rows = table->rows();
    if (rows == 0)
        return;
    QList<QList<Band>> rowPieces(rows);
    QList<int> groupEnd(rows);
    for (int r = 0; r < rows; ++r)
        groupEnd[r] = r;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            collectPieces(cell.begin(), layout, rowPieces[r]);
            groupEnd[r] = std::max(groupEnd[r], r + cell.rowSpan() - 1);
        }
    }
    // Rows joined by a cell spanning them, and the header rows with the first row after them
    // (a page ending in a bare header helps no one), form groups that stay together.
    const QTextTableFormat format = table->format();
    const int headerRows = std::clamp(format.headerRowCount(), 0, rows - 1);
    struct Group {
        int first;
        int last;
        QList<Band> pieces;
        Band content;
    };
    QList<Group> groups;
    for (int r = 0; r < rows;) {
        Group group{r, r, {}, {}};
        int last = std::max(groupEnd[r], headerRows > 0 && r == 0 ? headerRows : r);
        for (int i = r; i <= last && i < rows; ++i) {
            last = std::max(last, groupEnd[i]);
            group.pieces += rowPieces[i];
        }
        group.last = std::min(last, rows - 1);
        group.content = extent(group.pieces);
        if (!group.pieces.isEmpty())
            groups.append(group);
        r = group.last + 1;
    }
    if (groups.isEmpty())
        return;

    const double frame = format.cellPadding() + 2 * format.border() + format.cellSpacing();
    const double tableTop = groups.first().content.top - frame;
    const double tableBottom = groups.last().content.bottom + frame;
    double top = tableTop;
    double slack = 0;
    for (int g = 0; g < groups.size(); ++g) {
        Unit unit;
        unit.band.top = top;
        unit.slack = slack;
        unit.pieces = groups[g].pieces;
        if (g + 1 < groups.size()) {
            const double gapTop = groups[g].content.bottom;
            const double gapBottom = groups[g + 1].content.top;
            unit.band.bottom = (gapTop + gapBottom) / 2;
            // Enough to show a border drawn across the cut on both pages, not the next row's.
            slack = std::max(0.0, std::min((gapBottom - gapTop) / 2, format.border()));
        } else {
            unit.band.bottom = tableBottom;
        }
        top = unit.band.bottom;
        units.append(unit);
    }

    if (headerRows > 0) {
        // The header band ends where the header rows do, between them and the first data row.
        QList<Band> header;
        for (int r = 0; r < headerRows; ++r)
            header += rowPieces[r];
        const QList<Band>& firstData = rowPieces[headerRows];
        if (!header.isEmpty() && !firstData.isEmpty()) {
            const double cut = (extent(header).bottom + extent(firstData).top) / 2;
            headers.push_back({{tableTop, cut}, tableBottom});
        }
    }

    const auto policy = format.pageBreakPolicy();
    if (policy & QTextFormat::PageBreak_AlwaysBefore)
        forcedCuts.append(tableTop);
    if (policy & QTextFormat::PageBreak_AlwaysAfter)
        forcedCuts.append(tableBottom);
}

void ReportPages::Impl::measure()
{
    const QAbstractTextDocumentLayout* layout = body->documentLayout();
    for (auto it = body->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                addTable(table);
                continue;
            }
            Unit unit;
            collectPieces(frame->begin(), layout, unit.pieces);
            if (unit.pieces.isEmpty())
                continue;
            unit.band = extent(unit.pieces);
            units.append(unit);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QList<Band> lines;
        linesOf(block, layout, lines);
        const auto policy = block.blockFormat().pageBreakPolicy();
        if (!lines.isEmpty() && (policy & QTextFormat::PageBreak_AlwaysBefore))
            forcedCuts.append(lines.first().top);
        if (!lines.isEmpty() && (policy & QTextFormat::PageBreak_AlwaysAfter))
            forcedCuts.append(lines.last().bottom);
        // Empty paragraphs are spacing; Qt also tucks those next to tables into the borders.
        if (block.text().isEmpty())
            continue;
        for (const Band& line : lines)
            units.append({line, 0, {line}});
    }
    std::sort(forcedCuts.begin(), forcedCuts.end());
}

void ReportPages::Impl::paginate()
{
    slices.clear();
    const double end = body->size().height();
    const double height = bodyHeight();
    double y = 0;
    double above = 0;
    while (slices.size() < 10000) {
        Slice slice;
        slice.band.top = y;
        slice.above = above;
        for (const RepeatedHeader& header : headers) {
            if (y > header.band.bottom + kEpsilon && y < header.end - kEpsilon &&
                header.band.bottom - header.band.top < height / 2) {
                slice.header = &header;
            }
        }
        // Header and footer taller than the paper leave no room; a sliver a page still ends.
        const double room = std::max(
            height - (slice.header ? slice.header->band.bottom - slice.header->band.top : 0), 24.0);
        double cut = y + room;
        double below = 0;
        const auto forced = std::find_if(forcedCuts.cbegin(), forcedCuts.cend(),
                                         [&](double at) { return at > y + kEpsilon && at < cut; });
        if (cut >= end - kEpsilon && forced == forcedCuts.cend()) {
            slice.band.bottom = std::max(end, y);
            slices.append(slice);
            break;
        }
        if (forced != forcedCuts.cend()) {
            cut = *forced;
        } else {
            for (const Unit& unit : units) {
                if (unit.band.top < cut - kEpsilon && unit.band.bottom > cut + kEpsilon) {
                    if (unit.band.top > y + kEpsilon) {
                        cut = unit.band.top;
                        below = unit.slack;
                    } else {
                        bool moved = true;
                        while (moved) {
                            moved = false;
                            for (const Band& piece : unit.pieces) {
                                if (piece.top < cut - kEpsilon && piece.bottom > cut + kEpsilon && piece.top > y + kEpsilon) {
                                    cut = piece.top;
                                    moved = true;
                                }
                            }
                        }
                    }
                    break;
                }
            }
        }
        if (cut <= y + kEpsilon)
            cut = y + room;
        slice.band.bottom = cut;
        slice.below = below;
        slices.append(slice);
        y = cut;
        above = below;
    }
}

QSizeF ReportPages::paperSize()
{
    return QPageSize(QPageSize::Letter).sizePixels(int(kDpi));
}

QMarginsF ReportPages::margins()
{
    const double margin = kMarginMm / 25.4 * kDpi;
    return {margin, margin, margin, margin};
}

ReportPages::ReportPages(ReportPagesInput input) : d(std::make_unique<Impl>())
{
    d->input = std::move(input);
    d->device = std::make_unique<QPdfWriter>(&d->sink);
    d->device->setResolution(int(kDpi));
    d->device->setPageSize(QPageSize(QPageSize::Letter));
    d->pictures = std::make_unique<PictureHandler>(d->input.pictures, d->input.folder);

    static const QRegularExpression style(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                          QRegularExpression::DotMatchesEverythingOption |
                                              QRegularExpression::CaseInsensitiveOption);
    for (auto it = style.globalMatch(d->input.body); it.hasNext();)
        d->styleSheet += it.next().captured(1) + QLatin1Char('\n');

    d->body = d->document(d->input.body, QString());
    d->measure();

    // The header and footer may grow with the page numbers' digits, so they are measured for
    // every page once the count is known, and the body cut again if they grew.
    d->headerHeight = d->heightOf(d->input.header, 1, 1);
    d->footerHeight = d->heightOf(d->input.footer, 1, 1);
    for (int pass = 0; pass < 3; ++pass) {
        d->paginate();
        const int pages = int(d->slices.size());
        double header = d->headerHeight;
        double footer = d->footerHeight;
        if (pages > 1) {
            for (int page = 1; page <= pages; ++page) {
                header = std::max(header, d->heightOf(d->input.header, page, pages));
                footer = std::max(footer, d->heightOf(d->input.footer, page, pages));
            }
        }
        if (header <= d->headerHeight && footer <= d->footerHeight)
            break;
        d->headerHeight = header;
        d->footerHeight = footer;
    }
}

ReportPages::~ReportPages() = default;

int ReportPages::pageCount() const
{
    return std::max(1, int(d->slices.size()));
}

void ReportPages::paint(QPainter& painter, int index) const
{
    if (index < 0 || index >= d->slices.size())
        return;
    const Slice& slice = d->slices[index];
    const int pages = int(d->slices.size());
    const QMarginsF margin = margins();
    // Wide content may stick out of the text width; the paper's edge is the only limit.
    const double clipLeft = -margin.left();
    const double clipWidth = paperSize().width();

    if (d->input.header) {
        const auto header = d->document(asDocument(d->input.header(index + 1, pages)), d->styleSheet);
        painter.save();
        painter.translate(margin.left(), margin.top());
        header->drawContents(&painter);
        painter.restore();
    }

    double top = margin.top() + d->headerHeight;
    if (slice.header) {
        const Band& band = slice.header->band;
        painter.save();
        painter.translate(margin.left(), top - band.top);
        d->body->drawContents(&painter, QRectF(clipLeft, band.top, clipWidth, band.bottom - band.top));
        painter.restore();
        top += band.bottom - band.top;
    }
    painter.save();
    painter.translate(margin.left(), top - slice.band.top);
    const double from = slice.band.top - slice.above;
    const double to = slice.band.bottom + slice.below;
    d->body->drawContents(&painter, QRectF(clipLeft, from, clipWidth, to - from));
    painter.restore();

    if (d->input.footer) {
        painter.save();
        painter.translate(margin.left(), paperSize().height() - margin.bottom() - d->footerHeight);
        d->document(asDocument(d->input.footer(index + 1, pages)), d->styleSheet)->drawContents(&painter);
        painter.restore();
    }
}

}  // namespace ui

#include "ReportPages.moc"
