#include "ui/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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
        uchar* bits = mono.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) >= 128 && qGray(line[x]) < 128)
                bits[x >> 3] &= uchar(~(0x80 >> (x & 7)));  // index 0, black (Format_Mono: MSB first)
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
    PictureHandler(std::function<QImage(const QString&)> pictures, QString folder)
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
        QImage picture = m_pictures ? m_pictures(key) : QImage();
        if (picture.isNull() && !key.isEmpty() && !key.startsWith(QLatin1String("picture:")))
            picture = QImage(QDir(m_folder).absoluteFilePath(key));
        if (!picture.isNull())
            picture = ReportPicture(picture, asCode);
        m_prepared.insert(name, picture);
        return picture;
    }

    std::function<QImage(const QString&)> m_pictures;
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
    std::optional<Band> header;  // a table's header rows repeated above the band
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


namespace {

// An outer piece of the body: a row of an outer table, or what lies between outer tables.
struct Atom {
    int table = -1;  // the outer table the row belongs to, counting from 0; -1 between tables
    QString text;
};

// An outer table's opening tag and <thead>, which every chunk continuing the table repeats.
struct TableHead {
    QString open;
    QString head;
};

bool tagAt(const QString& text, qsizetype at, QLatin1String name)
{
    if (at + 1 + name.size() > text.size())
        return false;
    if (QStringView(text).mid(at + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = at + 1 + name.size();
    return after == text.size() || !text[after].isLetterOrNumber();
}

// Cuts the body's HTML into atoms as it streams: the text before the body's content (with its
// <style>), then outer rows and what lies between outer tables, holding only the atoms still
// needed.
class BodyAtoms {
public:
    explicit BodyAtoms(std::function<std::function<bool(QString&)>()> open) : m_open(std::move(open)) { restart(); }

    void restart()
    {
        m_source = m_open ? m_open() : std::function<bool(QString&)>();
        m_text.clear();
        m_pos = 0;
        m_ended = !m_source;
        m_atoms.clear();
        m_first = 0;
        m_tables.clear();
        m_tableCount = 0;
        m_depth = 0;
        m_flow.clear();
        m_row.clear();
        m_inRow = false;
        m_inHead = false;
        m_done = false;
        m_preamble.clear();
        // The preamble is the text up to and including <body ...>; without one the whole
        // text is content.
        while (!m_ended && m_text.size() < 262144 && !findBody())
            more();
        if (!findBody())
            m_preamble.clear();
        static const QRegularExpression style(QStringLiteral("<style[^>]*>(.*?)</style>"),
                                              QRegularExpression::DotMatchesEverythingOption |
                                                  QRegularExpression::CaseInsensitiveOption);
        m_css.clear();
        for (auto it = style.globalMatch(m_preamble.isEmpty() ? m_text : m_preamble); it.hasNext();)
            m_css += it.next().captured(1) + QLatin1Char('\n');
    }

    const QString& preamble() const { return m_preamble; }
    const QString& css() const { return m_css; }
    int first() const { return m_first; }

    // The atom at `index` (not below first()), or null past the end of the body.
    const Atom* at(int index)
    {
        while (index >= m_first + int(m_atoms.size()) && !m_done)
            scan();
        if (index < m_first || index >= m_first + int(m_atoms.size()))
            return nullptr;
        return &m_atoms[std::size_t(index - m_first)];
    }
    const TableHead& table(int index) const { return m_tables.at(index); }

    // Atoms before `index` will not be asked for again (until a restart).
    void release(int index)
    {
        while (m_first < index && !m_atoms.empty()) {
            m_atoms.pop_front();
            ++m_first;
        }
        const int lowest = m_atoms.empty() ? m_tableCount : m_atoms.front().table;
        for (auto it = m_tables.begin(); it != m_tables.end();)
            it = it->first < lowest && it->first < m_tableCount - 1 ? m_tables.erase(it) : std::next(it);
    }

private:
    bool findBody()
    {
        if (!m_preamble.isEmpty())
            return true;
        static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = body.match(m_text);
        if (!m.hasMatch())
            return false;
        m_preamble = m_text.left(m.capturedEnd());
        m_pos = m.capturedEnd();
        return true;
    }

    void more()
    {
        if (m_pos > 65536) {
            m_text.remove(0, m_pos);
            m_pos = 0;
        }
        if (!m_ended && !m_source(m_text))
            m_ended = true;
    }

    // Finds `what` from m_pos on, reading more as needed; the end of the text when missing.
    qsizetype find(QLatin1String what, Qt::CaseSensitivity cs = Qt::CaseSensitive)
    {
        qsizetype from = m_pos;
        for (;;) {
            const qsizetype at = m_text.indexOf(what, from, cs);
            if (at >= 0)
                return at;
            if (m_ended)
                return m_text.size();
            from = std::max(m_pos, m_text.size() - what.size());
            const qsizetype offset = m_pos;
            more();
            from -= offset - m_pos;
        }
    }

    void pushFlow()
    {
        if (!m_flow.trimmed().isEmpty())
            m_atoms.push_back({-1, m_flow});
        m_flow.clear();
    }

    void endRow()
    {
        if (m_inRow)
            m_atoms.push_back({m_tableCount - 1, m_row});
        m_row.clear();
        m_inRow = false;
    }

    // Adds the text up to position `to` to whatever is being collected.
    void take(qsizetype to)
    {
        const QStringView piece = QStringView(m_text).mid(m_pos, to - m_pos);
        if (m_depth == 0)
            m_flow += piece;
        else if (m_inHead)
            m_tables[m_tableCount - 1].head += piece;
        else if (m_inRow)
            m_row += piece;
        m_pos = to;
    }

    // Moves on by one tag (or to the end of the body).
    void scan()
    {
        const qsizetype lt = find(QLatin1String("<"));
        take(lt);
        if (lt >= m_text.size()) {
            endRow();
            pushFlow();
            m_done = true;
            return;
        }
        while (m_text.size() - m_pos < 16 && !m_ended)
            more();
        if (m_text.mid(m_pos, 4) == QLatin1String("<!--")) {
            const qsizetype end = find(QLatin1String("-->"));
            take(std::min(end + 3, m_text.size()));
            return;
        }
        const qsizetype gt = find(QLatin1String(">"));
        const qsizetype end = std::min(gt + 1, m_text.size());
        const auto is = [&](const char* name) { return tagAt(m_text, m_pos, QLatin1String(name)); };
        if (m_depth == 0 && is("/body")) {
            pushFlow();
            m_done = true;
            return;
        }
        if (is("table")) {
            if (m_depth++ == 0) {
                pushFlow();
                m_tables[m_tableCount++] = {m_text.mid(m_pos, end - m_pos), {}};
                m_pos = end;
                return;
            }
        } else if (is("/table")) {
            if (--m_depth == 0) {
                endRow();
                m_inHead = false;
                m_pos = end;
                return;
            }
        } else if (m_depth == 1) {
            if (is("thead")) {
                endRow();
                m_inHead = true;
            } else if (is("/thead")) {
                take(end);
                m_inHead = false;
                return;
            } else if (is("tr") && !m_inHead) {
                endRow();
                m_inRow = true;
            } else if (is("/tr") && m_inRow) {
                take(end);
                endRow();
                return;
            } else if (is("tbody") || is("/tbody") || is("tfoot") || is("/tfoot")) {
                m_pos = end;
                return;
            }
        }
        take(end);
    }

    std::function<std::function<bool(QString&)>()> m_open;
    std::function<bool(QString&)> m_source;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_ended = false;
    bool m_done = false;
    QString m_preamble;
    QString m_css;
    std::deque<Atom> m_atoms;
    int m_first = 0;
    std::map<int, TableHead> m_tables;
    int m_tableCount = 0;
    int m_depth = 0;
    QString m_flow;
    QString m_row;
    bool m_inRow = false;
    bool m_inHead = false;
};

// Where a later chunk may start: the body at `y` of a laid-out chunk is atom `atom`'s top.
struct Restart {
    double y;
    int atom;
};

// A laid-out chunk: atoms [first, end) as one document, what a page cut must respect in it.
struct Chunk {
    int first = 0;
    int end = 0;
    std::unique_ptr<QTextDocument> doc;
    QList<Unit> units;
    QList<double> forcedCuts;
    std::vector<RepeatedHeader> headers;
    std::vector<Restart> restarts;
};

// Where the pages of one chunk lie.
struct ChunkPages {
    int first = 0;
    int end = 0;
    QList<Slice> slices;
};

// The HTML of atoms [first, end) as one document, and each outer table in it as [first atom,
// atom count].
struct ChunkHtml {
    int first = 0;
    int end = 0;
    QString html;
    QString css;
    std::vector<std::pair<int, int>> segments;
};

// A chunk cut into pages: the pages kept, and the atom the next chunk starts with; or, when
// no cut in it falls where a chunk may start, a request to lay out more.
struct Cut {
    QList<Slice> slices;
    int next = 0;
    bool more = false;
};

// A thread that lays chunks out, cuts and records their pages, one chunk after another. Each
// has its own measuring device and picture handler, and Qt gives each thread its own fonts, so
// two lanes never share layout state: one records a chunk while the other lays the next out.
class Lane {
public:
    using Setup = std::function<void(std::unique_ptr<QPdfWriter>&, std::unique_ptr<PictureHandler>&)>;

    // A QThread rather than a bare thread: the text layout starts Qt timers, which need one.
    explicit Lane(Setup setup) : m_thread(QThread::create([this, setup = std::move(setup)] { run(setup); }))
    {
        m_thread->start();
    }
    ~Lane()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread->wait();
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Runs `job` on this lane after the jobs given before, with the lane's device and handler.
    void post(std::function<void(QPdfWriter*, PictureHandler*)> job)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

private:
    void run(const Setup& setup)
    {
        std::unique_ptr<QPdfWriter> device;
        std::unique_ptr<PictureHandler> pictures;
        setup(device, pictures);
        for (;;) {
            std::function<void(QPdfWriter*, PictureHandler*)> job;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(device.get(), pictures.get());
        }
        // Made on this thread, so let go of on it.
        pictures.reset();
        device.reset();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void(QPdfWriter*, PictureHandler*)>> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<QThread> m_thread;
};

// A chunk handed to a lane: its cut as soon as it is known, its recorded pages later.
struct LaneChunk {
    int first = 0;
    int end = 0;
    std::future<Cut> cut;
    std::future<QList<QByteArray>> pages;
    QList<Slice> slices;  // once the cut is known
};

}  // namespace

struct ReportPages::Impl {
    ~Impl()
    {
        // The lanes' jobs use this object: they end before any of it goes.
        dropLanes();
        for (std::unique_ptr<Lane>& lane : lanes)
            lane.reset();
    }

    ReportPagesInput input;
    QBuffer sink;
    // Text is measured against a PDF device of report-pixel resolution, so the layout is the
    // same on every screen and printer and matches what the PDF shows.
    std::unique_ptr<QPdfWriter> device;
    std::unique_ptr<PictureHandler> pictures;
    // One stream of atoms for pagination, another for painting, which may go back and forth.
    std::unique_ptr<BodyAtoms> atoms;
    std::unique_ptr<BodyAtoms> paintAtoms;
    // Pagination in steps of one chunk: where the next chunk starts, how much it takes, and
    // how many times the pages were cut over for a header or footer that grew.
    int nextAtom = 0;
    qsizetype budget = 0;
    bool finished = false;
    int pass = 0;
    QString styleSheet;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<ChunkPages> chunks;
    int pages = 0;
    int largest = 0;
    // The chunk painted last, kept for the next page; and the last header and footer.
    std::unique_ptr<Chunk> painted;
    int paintedIndex = -1;
    std::unique_ptr<Chunk> lastChunk;  // the chunk that ended the body, while it may serve
    // Reports of more than one chunk: each page's body recorded while it is cut, so painting
    // the pages does not lay the chunks out again; a file keeps memory flat.
    std::unique_ptr<QTemporaryFile> spool;
    std::vector<std::pair<qint64, qint64>> spooled;  // each page's place in the spool
    // Reports of more than one chunk are laid out on two lanes in turn; the chunks handed to
    // them, in order, until their pages are spooled.
    std::unique_ptr<Lane> lanes[2];
    int laneTurn = 0;
    std::deque<LaneChunk> inLanes;
    bool stepwise = false;
    // Once the count is known, the lanes also lay out and record the header and footer of the
    // pages ahead of the one painted, a batch at a time, for a painter going page by page.
    struct PartBatch {
        int first = 0;
        std::future<QList<QByteArray>> pictures;
        QList<QByteArray> got;
        bool fetched = false;
    };
    std::deque<PartBatch> partBatches;
    int partsNext = 0;    // the page a painter going in order paints next
    int partsPosted = 0;  // pages whose parts are handed to a lane
    static constexpr int kPartBatch = 24;
    struct Part {
        QString html;
        std::unique_ptr<QTextDocument> doc;
    };
    Part header;
    Part footer;

    // Some nine pages of a register. Each chunk lays out again the page or two after its last
    // sure cut, so bigger chunks waste less; but two lanes overlap better with smaller ones, and
    // Qt's table lookups grow with the table. Measured best between 64 and 256 KB.
    static constexpr qsizetype kChunkChars = 128 * 1024;

    double contentWidth() const { return paperSize().width() - margins().left() - margins().right(); }
    double bodyHeight() const
    {
        return paperSize().height() - margins().top() - margins().bottom() - headerHeight - footerHeight;
    }

    std::unique_ptr<QTextDocument> document(const QString& html, const QString& css, QPdfWriter* on,
                                            PictureHandler* handler) const;
    std::unique_ptr<QTextDocument> document(const QString& html, const QString& css) const
    {
        return document(html, css, device.get(), pictures.get());
    }
    ChunkHtml chunkHtml(BodyAtoms& atoms, int first, int end);
    // `measured`: with the units and restarts pagination needs; painting needs only the doc.
    std::unique_ptr<Chunk> layOut(const ChunkHtml& source, QPdfWriter* on, PictureHandler* handler,
                                  bool measured) const;
    std::unique_ptr<Chunk> layOut(BodyAtoms& atoms, int first, int end, bool measured = true)
    {
        return layOut(chunkHtml(atoms, first, end), device.get(), pictures.get(), measured);
    }
    Cut cut(const Chunk& chunk, bool last) const;
    QList<QByteArray> record(const Chunk& chunk, const QList<Slice>& slices) const;
    void spoolPictures(const QList<QByteArray>& pictures);
    Lane& nextLane();
    double footerTop() const { return paperSize().height() - margins().bottom() - footerHeight; }
    void drawPart(QPainter& painter, QTextDocument* part, double y) const;
    QByteArray recordParts(int page, int count, QPdfWriter* on, PictureHandler* handler) const;
    // The header and footer of page `index` recorded ahead on a lane; empty when the painter
    // does not go in order or the report has no lanes.
    QByteArray partsAhead(int index);
    // Spools the pages the lanes have recorded, in order; all of them when `wait`.
    void collect(bool wait);
    void dropLanes();
    void measure(Chunk& chunk, const std::vector<std::pair<int, int>>& segments) const;
    void addTable(Chunk& chunk, QTextTable* table, std::pair<int, int> segment) const;
    QList<Slice> paginate(const Chunk& chunk) const;
    void startPagination();
    void paintBody(QPainter& painter, QTextDocument* body, const Slice& slice) const;
    bool paginateChunk();  // true when the body is done
    void step();
    QTextDocument* part(Part& cache, const std::function<QString(int, int)>& make, int page, int pages);
    double heightOf(const std::function<QString(int, int)>& make, Part& cache, int page, int pages)
    {
        return make ? part(cache, make, page, pages)->size().height() : 0;
    }
};

std::unique_ptr<QTextDocument> ReportPages::Impl::document(const QString& html, const QString& css, QPdfWriter* on,
                                                           PictureHandler* handler) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(on);
    doc->documentLayout()->registerHandler(QTextFormat::ImageObject, handler);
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

QTextDocument* ReportPages::Impl::part(Part& cache, const std::function<QString(int, int)>& make, int page, int pages)
{
    QString html = asDocument(make(page, pages));
    if (!cache.doc || html != cache.html) {
        cache.doc = document(html, styleSheet);
        cache.html = std::move(html);
    }
    return cache.doc.get();
}

ChunkHtml ReportPages::Impl::chunkHtml(BodyAtoms& atoms, int first, int end)
{
    ChunkHtml chunk;
    chunk.first = first;
    chunk.end = end;
    QString& html = chunk.html;
    html = atoms.preamble().isEmpty() ? QStringLiteral("<html><body>") : atoms.preamble();
    int open = -1;
    for (int i = first; i < end; ++i) {
        const Atom* atom = atoms.at(i);
        if (open >= 0 && atom->table != open) {
            html += QLatin1String("</table>");
            open = -1;
        }
        if (atom->table >= 0 && open < 0) {
            open = atom->table;
            html += atoms.table(open).open;
            html += atoms.table(open).head;
            chunk.segments.push_back({i, 0});
        }
        if (open >= 0)
            ++chunk.segments.back().second;
        html += atom->text;
    }
    if (open >= 0)
        html += QLatin1String("</table>");
    html += QLatin1String("</body></html>");
    chunk.css = atoms.preamble().isEmpty() ? styleSheet : QString();
    largest = std::max(largest, end - first);
    return chunk;
}

std::unique_ptr<Chunk> ReportPages::Impl::layOut(const ChunkHtml& source, QPdfWriter* on, PictureHandler* handler,
                                                 bool measured) const
{
    auto chunk = std::make_unique<Chunk>();
    chunk->first = source.first;
    chunk->end = source.end;
    chunk->doc = document(source.html, source.css, on, handler);
    if (measured)
        measure(*chunk, source.segments);
    return chunk;
}

void ReportPages::Impl::addTable(Chunk& chunk, QTextTable* table, std::pair<int, int> segment) const
{
    const QAbstractTextDocumentLayout* layout = chunk.doc->documentLayout();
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

    // Qt makes one table row of each <tr>; when the counts agree, a group's first row names
    // the atom a later chunk may start with.
    const bool mapped = rows - headerRows == segment.second;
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
        chunk.units.append(unit);
        if (mapped)
            chunk.restarts.push_back({unit.band.top, segment.first + std::max(0, groups[g].first - headerRows)});
    }
    chunk.restarts.push_back({tableBottom, segment.first + segment.second});

    if (headerRows > 0) {
        // The header band ends where the header rows do, between them and the first data row.
        QList<Band> header;
        for (int r = 0; r < headerRows; ++r)
            header += rowPieces[r];
        const QList<Band>& firstData = rowPieces[headerRows];
        if (!header.isEmpty() && !firstData.isEmpty()) {
            const double cut = (extent(header).bottom + extent(firstData).top) / 2;
            chunk.headers.push_back({{tableTop, cut}, tableBottom});
        }
    }

    const auto policy = format.pageBreakPolicy();
    if (policy & QTextFormat::PageBreak_AlwaysBefore)
        chunk.forcedCuts.append(tableTop);
    if (policy & QTextFormat::PageBreak_AlwaysAfter)
        chunk.forcedCuts.append(tableBottom);
}

void ReportPages::Impl::measure(Chunk& chunk, const std::vector<std::pair<int, int>>& segments) const
{
    const QAbstractTextDocumentLayout* layout = chunk.doc->documentLayout();
    std::size_t tables = 0;
    for (auto it = chunk.doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                // A table the atoms did not see (there should be none) starts nowhere.
                const std::pair<int, int> segment =
                    tables < segments.size() ? segments[tables] : std::pair<int, int>{chunk.first, -1};
                ++tables;
                addTable(chunk, table, segment);
                continue;
            }
            Unit unit;
            collectPieces(frame->begin(), layout, unit.pieces);
            if (unit.pieces.isEmpty())
                continue;
            unit.band = extent(unit.pieces);
            chunk.units.append(unit);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QList<Band> lines;
        linesOf(block, layout, lines);
        const auto policy = block.blockFormat().pageBreakPolicy();
        if (!lines.isEmpty() && (policy & QTextFormat::PageBreak_AlwaysBefore))
            chunk.forcedCuts.append(lines.first().top);
        if (!lines.isEmpty() && (policy & QTextFormat::PageBreak_AlwaysAfter))
            chunk.forcedCuts.append(lines.last().bottom);
        // Empty paragraphs are spacing; Qt also tucks those next to tables into the borders.
        if (block.text().isEmpty())
            continue;
        for (const Band& line : lines)
            chunk.units.append({line, 0, {line}});
    }
    if (tables != segments.size())
        chunk.restarts.clear();  // the atoms and Qt's tables disagree: no chunk may start inside
    std::sort(chunk.forcedCuts.begin(), chunk.forcedCuts.end());
}

QList<Slice> ReportPages::Impl::paginate(const Chunk& chunk) const
{
    QList<Slice> slices;
    const double end = chunk.doc->size().height();
    const double height = bodyHeight();
    double y = 0;
    double above = 0;
    // Units lie in order; the search for the one a cut falls in starts where the last one was.
    qsizetype from = 0;
    while (slices.size() < 100000) {
        Slice slice;
        slice.band.top = y;
        slice.above = above;
        for (const RepeatedHeader& header : chunk.headers) {
            if (y > header.band.bottom + kEpsilon && y < header.end - kEpsilon &&
                header.band.bottom - header.band.top < height / 2) {
                slice.header = header.band;
            }
        }
        // Header and footer taller than the paper leave no room; a sliver a page still ends.
        const double room = std::max(height - (slice.header ? slice.header->bottom - slice.header->top : 0), 24.0);
        double cut = y + room;
        double below = 0;
        const auto forced = std::find_if(chunk.forcedCuts.cbegin(), chunk.forcedCuts.cend(),
                                         [&](double at) { return at > y + kEpsilon && at < cut; });
        if (cut >= end - kEpsilon && forced == chunk.forcedCuts.cend()) {
            slice.band.bottom = std::max(end, y);
            slices.append(slice);
            break;
        }
        if (forced != chunk.forcedCuts.cend()) {
            cut = *forced;
        } else {
            while (from < chunk.units.size() && chunk.units[from].band.bottom <= y + kEpsilon)
                ++from;
            for (qsizetype u = from; u < chunk.units.size(); ++u) {
                const Unit& unit = chunk.units[u];
                if (unit.band.top >= cut - kEpsilon)
                    break;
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
    return slices;
}

void ReportPages::Impl::startPagination()
{
    dropLanes();
    chunks.clear();
    pages = 0;
    painted.reset();
    paintedIndex = -1;
    lastChunk.reset();
    spool.reset();
    spooled.clear();
    atoms->restart();
    nextAtom = 0;
    budget = kChunkChars;
    finished = false;
}

Cut ReportPages::Impl::cut(const Chunk& chunk, bool last) const
{
    Cut result;
    result.slices = paginate(chunk);
    if (last)
        return result;
    // Only pages cut before the chunk's last atom are sure to be cut as in the whole body,
    // and the next chunk must start at an atom.
    double safe = std::numeric_limits<double>::lowest();
    int safeAtom = chunk.first;
    for (const Restart& r : chunk.restarts) {
        if (r.atom > safeAtom && r.atom < chunk.end) {
            safe = r.y;
            safeAtom = r.atom;
        }
    }
    qsizetype keep = -1;
    for (qsizetype k = result.slices.size() - 2; k >= 0 && keep < 0; --k) {
        const double at = result.slices[k].band.bottom;
        if (at > safe + kEpsilon)
            continue;
        for (const Restart& r : chunk.restarts) {
            if (std::abs(r.y - at) <= kEpsilon && r.atom > chunk.first && r.atom < chunk.end) {
                keep = k;
                result.next = r.atom;
                break;
            }
        }
    }
    if (keep < 0) {
        result.slices.clear();
        result.more = true;  // nowhere to start a chunk in this one
        return result;
    }
    result.slices.resize(keep + 1);
    return result;
}

QList<QByteArray> ReportPages::Impl::record(const Chunk& chunk, const QList<Slice>& slices) const
{
    QList<QByteArray> recorded;
    for (const Slice& slice : slices) {
        QPicture picture;
        QPainter painter(&picture);
        paintBody(painter, chunk.doc.get(), slice);
        painter.end();
        recorded.append(QByteArray(picture.data(), qsizetype(picture.size())));
    }
    return recorded;
}

void ReportPages::Impl::spoolPictures(const QList<QByteArray>& recorded)
{
    if (!spool) {
        if (!spooled.empty())
            return;  // the spool failed before: pages are laid out again when painted
        spool = std::make_unique<QTemporaryFile>();
        if (!spool->open()) {
            spool.reset();
            return;
        }
    }
    for (const QByteArray& data : recorded) {
        const qint64 at = spool->size();
        spool->seek(at);
        if (spool->write(data) != data.size()) {
            spool.reset();
            spooled.clear();
            return;
        }
        spooled.push_back({at, data.size()});
    }
}

Lane& ReportPages::Impl::nextLane()
{
    std::unique_ptr<Lane>& lane = lanes[laneTurn];
    laneTurn = 1 - laneTurn;
    if (!lane) {
        lane = std::make_unique<Lane>([this](std::unique_ptr<QPdfWriter>& on, std::unique_ptr<PictureHandler>& handler) {
            auto* sink = new QBuffer;
            on = std::make_unique<QPdfWriter>(sink);
            sink->setParent(on.get());
            on->setResolution(int(kDpi));
            on->setPageSize(QPageSize(QPageSize::Letter));
            handler = std::make_unique<PictureHandler>(input.picture, input.folder);
        });
    }
    return *lane;
}

void ReportPages::Impl::collect(bool wait)
{
    while (!inLanes.empty()) {
        LaneChunk& front = inLanes.front();
        if (!wait && front.pages.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        spoolPictures(front.pages.get());
        pages += int(front.slices.size());
        chunks.push_back({front.first, front.end, front.slices});
        inLanes.pop_front();
    }
}

void ReportPages::Impl::dropLanes()
{
    // Whatever the lanes still do is finished and thrown away.
    for (LaneChunk& chunk : inLanes) {
        if (chunk.cut.valid())
            chunk.cut.wait();
        if (chunk.pages.valid())
            chunk.pages.wait();
    }
    inLanes.clear();
    for (PartBatch& batch : partBatches) {
        if (batch.pictures.valid())
            batch.pictures.wait();
    }
    partBatches.clear();
    partsNext = 0;
    partsPosted = 0;
}

void ReportPages::Impl::drawPart(QPainter& painter, QTextDocument* part, double y) const
{
    painter.save();
    painter.translate(margins().left(), y);
    part->drawContents(&painter);
    painter.restore();
}

QByteArray ReportPages::Impl::recordParts(int page, int count, QPdfWriter* on, PictureHandler* handler) const
{
    QPicture picture;
    QPainter painter(&picture);
    if (input.header)
        drawPart(painter, document(asDocument(input.header(page + 1, count)), styleSheet, on, handler).get(),
                 margins().top());
    if (input.footer)
        drawPart(painter, document(asDocument(input.footer(page + 1, count)), styleSheet, on, handler).get(),
                 footerTop());
    painter.end();
    return QByteArray(picture.data(), qsizetype(picture.size()));
}

QByteArray ReportPages::Impl::partsAhead(int index)
{
    if (!finished || !lanes[0] || (!input.header && !input.footer))
        return {};
    if (index != partsNext) {
        // Out of order (a preview): the batches ahead no longer serve.
        for (PartBatch& batch : partBatches) {
            if (batch.pictures.valid())
                batch.pictures.wait();
        }
        partBatches.clear();
        partsNext = partsPosted = index + 1;  // this page's are laid out where it is painted
        return {};
    }
    while (partsPosted < std::min(pages, index + 2 * kPartBatch)) {
        const int first = partsPosted;
        const int end = std::min(pages, first + kPartBatch);
        auto promise = std::make_shared<std::promise<QList<QByteArray>>>();
        PartBatch batch;
        batch.first = first;
        batch.pictures = promise->get_future();
        partBatches.push_back(std::move(batch));
        nextLane().post([this, promise, first, end, count = pages](QPdfWriter* on, PictureHandler* handler) {
            QList<QByteArray> pictures;
            for (int page = first; page < end; ++page)
                pictures.append(recordParts(page, count, on, handler));
            promise->set_value(pictures);
        });
        partsPosted = end;
    }
    if (partBatches.empty())
        return {};
    PartBatch& batch = partBatches.front();
    if (!batch.fetched) {
        batch.got = batch.pictures.get();
        batch.fetched = true;
    }
    const QByteArray picture = batch.got.value(index - batch.first);
    ++partsNext;
    if (index - batch.first + 1 >= batch.got.size())
        partBatches.pop_front();
    return picture;
}

bool ReportPages::Impl::paginateChunk()
{
    collect(false);
    const int first = nextAtom;
    int end = first;
    qsizetype chars = 0;
    while (chars < budget) {
        const Atom* atom = atoms->at(end);
        if (!atom)
            break;
        chars += atom->text.size();
        ++end;
    }
    const bool last = !atoms->at(end);
    if (first == 0 && last) {
        // One chunk: laid out here and kept, to be painted from its layout.
        std::unique_ptr<Chunk> chunk = layOut(*atoms, first, end);
        const QList<Slice> slices = cut(*chunk, true).slices;
        pages += int(slices.size());
        chunks.push_back({first, end, slices});
        lastChunk = std::move(chunk);
        return true;
    }

    // Several chunks: each is laid out, cut and recorded on a lane, the lanes in turn, so one
    // lane records a chunk's pages while the other lays out the next chunk.
    auto source = std::make_shared<ChunkHtml>(chunkHtml(*atoms, first, end));
    auto cutPromise = std::make_shared<std::promise<Cut>>();
    auto pagesPromise = std::make_shared<std::promise<QList<QByteArray>>>();
    LaneChunk handed;
    handed.first = first;
    handed.end = end;
    handed.cut = cutPromise->get_future();
    handed.pages = pagesPromise->get_future();
    nextLane().post([this, source, last, cutPromise, pagesPromise](QPdfWriter* on, PictureHandler* handler) {
        std::unique_ptr<Chunk> chunk = layOut(*source, on, handler, true);
        const Cut result = cut(*chunk, last);
        cutPromise->set_value(result);
        pagesPromise->set_value(result.more ? QList<QByteArray>() : record(*chunk, result.slices));
    });
    // While the lane lays the chunk out, the template expands the rows the next chunk takes.
    if (!last) {
        qsizetype ahead = 0;
        for (int i = end; ahead < kChunkChars; ++i) {
            const Atom* atom = atoms->at(i);
            if (!atom)
                break;
            ahead += atom->text.size();
        }
    }
    const Cut result = handed.cut.get();
    if (result.more) {
        handed.pages.wait();
        budget *= 2;  // nowhere to start a chunk in this one: take more
        return false;
    }
    handed.slices = result.slices;
    inLanes.push_back(std::move(handed));
    // A preview shows the first pages as soon as they are cut: it waits for their recording.
    if (stepwise && pages == 0)
        collect(true);
    if (last) {
        collect(true);
        return true;
    }
    nextAtom = result.next;
    budget = kChunkChars;
    atoms->release(result.next);
    return false;
}

// One chunk more; once the body is done, the header and footer are measured for a page of
// each count of digits, as they may grow with the page numbers, and the body is cut again if
// they grew.
void ReportPages::Impl::step()
{
    if (finished)
        return;
    if (!paginateChunk())
        return;
    double headerNow = headerHeight;
    double footerNow = footerHeight;
    if (pages > 1) {
        QList<int> samples{pages};
        for (int page = 8; page < pages; page = page * 10 + 8)
            samples.append(page);
        for (const int page : samples) {
            headerNow = std::max(headerNow, heightOf(input.header, header, page, pages));
            footerNow = std::max(footerNow, heightOf(input.footer, footer, page, pages));
        }
    }
    if ((headerNow > headerHeight || footerNow > footerHeight) && ++pass < 3) {
        headerHeight = headerNow;
        footerHeight = footerNow;
        startPagination();
        return;
    }
    finished = true;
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

ReportPages::ReportPages(ReportPagesInput input, Pagination pagination) : d(std::make_unique<Impl>())
{
    d->input = std::move(input);
    d->device = std::make_unique<QPdfWriter>(&d->sink);
    d->device->setResolution(int(kDpi));
    d->device->setPageSize(QPageSize(QPageSize::Letter));
    d->pictures = std::make_unique<PictureHandler>(d->input.picture, d->input.folder);
    d->atoms = std::make_unique<BodyAtoms>(d->input.body);
    d->paintAtoms = std::make_unique<BodyAtoms>(d->input.body);
    d->styleSheet = d->atoms->css();
    d->headerHeight = d->heightOf(d->input.header, d->header, 1, 1);
    d->footerHeight = d->heightOf(d->input.footer, d->footer, 1, 1);
    d->stepwise = pagination == Pagination::Stepwise;
    d->startPagination();
    if (pagination == Pagination::Whole)
        finish();
    else
        d->step();
}

bool ReportPages::paginateMore()
{
    d->step();
    return d->finished;
}

void ReportPages::finish()
{
    while (!d->finished)
        d->step();
}

bool ReportPages::isFinished() const
{
    return d->finished;
}

ReportPages::~ReportPages() = default;

int ReportPages::pageCount() const
{
    return std::max(1, d->pages);
}

int ReportPages::largestLayout() const
{
    return d->largest;
}

// The body's part of a page: the repeated table header, if any, and the slice.
void ReportPages::Impl::paintBody(QPainter& painter, QTextDocument* body, const Slice& slice) const
{
    const QMarginsF margin = margins();
    // Wide content may stick out of the text width; the paper's edge is the only limit.
    const double clipLeft = -margin.left();
    const double clipWidth = paperSize().width();
    double top = margin.top() + headerHeight;
    if (slice.header) {
        const Band& band = *slice.header;
        painter.save();
        painter.translate(margin.left(), top - band.top);
        body->drawContents(&painter, QRectF(clipLeft, band.top, clipWidth, band.bottom - band.top));
        painter.restore();
        top += band.bottom - band.top;
    }
    painter.save();
    painter.translate(margin.left(), top - slice.band.top);
    const double from = slice.band.top - slice.above;
    const double to = slice.band.bottom + slice.below;
    body->drawContents(&painter, QRectF(clipLeft, from, clipWidth, to - from));
    painter.restore();
}

void ReportPages::paint(QPainter& painter, int index) const
{
    if (index < 0 || index >= d->pages)
        return;
    // Until the count is known (a preview filling in), the header and footer say 0 pages.
    const int count = d->finished ? d->pages : 0;
    const QMarginsF margin = margins();
    const auto paintPart = [&](Impl::Part& cache, const std::function<QString(int, int)>& make, double y) {
        if (make)
            d->drawPart(painter, d->part(cache, make, index + 1, count), y);
    };
    if (d->spool && std::size_t(index) < d->spooled.size()) {
        // Cut and painted while paginating: the chunk is not laid out again.
        const auto [at, size] = d->spooled[std::size_t(index)];
        d->spool->seek(at);
        const QByteArray data = d->spool->read(size);
        QPicture picture;
        picture.setData(data.constData(), uint(data.size()));
        const QByteArray parts = d->partsAhead(index);
        if (parts.isEmpty()) {
            paintPart(d->header, d->input.header, margin.top());
        } else {
            QPicture ahead;
            ahead.setData(parts.constData(), uint(parts.size()));
            painter.drawPicture(QPointF(0, 0), ahead);
        }
        painter.drawPicture(QPointF(0, 0), picture);
        if (parts.isEmpty())
            paintPart(d->footer, d->input.footer, d->footerTop());
        return;
    }
    // A report of one chunk keeps it from pagination: laid out once.
    if (d->paintedIndex < 0 && d->finished && d->chunks.size() == 1 && d->lastChunk) {
        d->painted = std::move(d->lastChunk);
        d->paintedIndex = 0;
    }
    int chunkIndex = 0;
    int inChunk = index;
    while (inChunk >= d->chunks[chunkIndex].slices.size()) {
        inChunk -= int(d->chunks[chunkIndex].slices.size());
        ++chunkIndex;
    }
    const ChunkPages& pages = d->chunks[chunkIndex];
    if (d->paintedIndex != chunkIndex) {
        d->painted.reset();
        if (pages.first < d->paintAtoms->first())
            d->paintAtoms->restart();
        d->painted = d->layOut(*d->paintAtoms, pages.first, pages.end, false);
        d->paintedIndex = chunkIndex;
        d->paintAtoms->release(pages.first);
    }
    paintPart(d->header, d->input.header, margin.top());
    d->paintBody(painter, d->painted->doc.get(), pages.slices[inChunk]);
    paintPart(d->footer, d->input.footer, d->footerTop());
}

}  // namespace ui

#include "ReportPages.moc"
