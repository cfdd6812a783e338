// Renders the manual's HTML source into the PDF the main window opens: pages of Letter size,
// pictures no wider than the text, a table of contents with page numbers after the heading
// that carries the anchor "indice", and the page number at the foot of every page.
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

const QString kTocAnchor = QStringLiteral("indice");

struct Heading {
    int level;
    QString text;
    int page;
};

struct Page {
    QSizeF size;         // the text area of one page, in the writer's device units
    qreal cssPerDevice;  // HTML pixels (96 per inch) in one device unit
    // Kept empty at the top and bottom of every page: the accents of a line that opens a page
    // reach above its top, and would show at the foot of the page before.
    qreal margin;
};

std::unique_ptr<QTextDocument> load(const QString& html, const QUrl& base, QPdfWriter* writer, const Page& page)
{
    auto document = std::make_unique<QTextDocument>();
    // Relative picture names resolve against the source's folder, not the working directory.
    document->setBaseUrl(base);
    document->setMetaInformation(QTextDocument::DocumentUrl, base.toString());
    // Laid out with the writer's own font metrics, so what is measured is what gets printed.
    document->documentLayout()->setPaintDevice(writer);
    // Frame margins are counted in HTML pixels, the page size in device units.
    document->setDocumentMargin(page.margin * page.cssPerDevice);
    // Paginated from the first layout: a document changed after it was laid out may keep
    // stale positions for the blocks that follow the change.
    document->setPageSize(QSizeF(page.size.width() + 2 * page.margin, page.size.height()));
    document->setHtml(html);
    document->documentLayout()->documentSize();
    return document;
}

// Screenshots are as wide as the forms; on paper none may be wider than the text nor taller
// than most of a page, and each keeps its proportions. The sizes are written into the source
// so the document is laid out once, with its pictures at their final size.
QString fitImages(const QString& html, const QDir& folder, const Page& page, QStringList* missing)
{
    const qreal maxWidth = page.size.width() * page.cssPerDevice;
    const qreal maxHeight = page.size.height() * page.cssPerDevice * 0.62;
    static const QRegularExpression tag(QStringLiteral("<img\\s+src=\"([^\"]+)\"[^>]*>"));
    QString out;
    qsizetype done = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(done, m.capturedStart() - done);
        done = m.capturedEnd();
        const QImage image(folder.filePath(m.captured(1)));
        if (image.isNull()) {
            missing->append(m.captured(1));
            out += m.captured(0);
            continue;
        }
        const qreal scale = std::min({1.0, maxWidth / image.width(), maxHeight / image.height()});
        out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                   .arg(m.captured(1))
                   .arg(qRound(image.width() * scale))
                   .arg(qRound(image.height() * scale));
    }
    out += html.mid(done);
    return out;
}

QList<Heading> headings(QTextDocument* document, qreal pageHeight)
{
    QList<Heading> out;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    bool afterToc = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (!afterToc) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                afterToc = afterToc || it.fragment().charFormat().anchorNames().contains(kTocAnchor);
            continue;
        }
        if (level < 2 || level > 3)
            continue;
        const int page = int(layout->blockBoundingRect(block).top() / pageHeight) + 1;
        out.append({level, block.text().simplified(), page});
    }
    return out;
}

// The source with the contents table right after the heading that holds the anchor.
QString withToc(const QString& html, const QList<Heading>& entries, bool* found)
{
    static const QRegularExpression heading(QStringLiteral("<h2[^>]*>\\s*<a name=\"%1\">.*?</h2>").arg(kTocAnchor),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = heading.match(html);
    *found = m.hasMatch();
    if (!*found)
        return html;
    QString table = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\">");
    for (const Heading& h : entries) {
        const bool chapter = h.level == 2;
        table += QStringLiteral("<tr><td style=\"%1\">%2</td><td align=\"right\" style=\"%1\">%3</td></tr>")
                     .arg(chapter ? QStringLiteral("font-weight: bold; padding-top: 6px;")
                                  : QStringLiteral("padding-left: 22px;"),
                          h.text.toHtmlEscaped(), QString::number(h.page));
    }
    table += QStringLiteral("</table>");
    return html.left(m.capturedEnd()) + table + html.mid(m.capturedEnd());
}

// Positions, in document order, of the h2 and h3 headings that end a page while what they
// head starts the next one.
QSet<int> strandedHeadings(QTextDocument* document, qreal pageHeight)
{
    QSet<int> out;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    int index = -1;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level < 2 || level > 3)
            continue;
        ++index;
        const QTextBlock next = block.next();
        if (!next.isValid())
            continue;
        const int page = int(layout->blockBoundingRect(block).top() / pageHeight);
        if (int(layout->blockBoundingRect(next).top() / pageHeight) > page)
            out.insert(index);
    }
    return out;
}

// The source with those headings moved to the top of a page. The HTML has no way to keep a
// heading with the text after it; the document's layout only breaks before a block.
QString withBreaks(const QString& html, const QSet<int>& headings)
{
    static const QRegularExpression tag(QStringLiteral("<h[23](?=[\\s>])"));
    QString out;
    qsizetype done = 0;
    int index = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!headings.contains(++index))
            continue;
        out += html.mid(done, m.capturedEnd() - done) + QStringLiteral(" style=\"page-break-before: always\"");
        done = m.capturedEnd();
    }
    return out + html.mid(done);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelqor_manual <manual.html> <output.pdf>\n");
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(source.readAll());
    const QUrl base = QUrl::fromLocalFile(QFileInfo(sourcePath).absoluteFilePath());

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setTitle(QStringLiteral("Manual de Zelqor"));
    writer.setCreator(QStringLiteral("Zelqor"));
    writer.setPageMargins(QMarginsF(18, 16, 18, 12), QPageLayout::Millimeter);

    // The foot of the page holds the page number, below the text area.
    const qreal footer = writer.logicalDpiY() * 0.35;
    Page page;
    page.size = QSizeF(writer.width(), writer.height() - footer);
    page.cssPerDevice = 96.0 / writer.logicalDpiX();
    page.margin = writer.logicalDpiY() * 0.08;

    QStringList missing;
    const QString fitted = fitImages(html, QFileInfo(sourcePath).absoluteDir(), page, &missing);
    // Not fatal: the screenshots are taken in a run folder that needs this manual, so a picture
    // not made yet must not stop the build that makes it.
    for (const QString& name : missing)
        std::fprintf(stderr, "zelqor_manual: warning: picture not found: %s\n", qPrintable(name));

    // The contents list sits before the chapters it numbers, so its own length moves them, and
    // so does each heading moved to the next page: lay out again until nothing moves.
    bool hasToc = false;
    QList<Heading> toc;
    QSet<int> breaks;
    std::unique_ptr<QTextDocument> document;
    for (int pass = 0; pass < 12; ++pass) {
        document = load(withBreaks(withToc(fitted, toc, &hasToc), breaks), base, &writer, page);
        const QList<Heading> found = headings(document.get(), page.size.height());
        const QSet<int> stranded = strandedHeadings(document.get(), page.size.height());
        bool same = found.size() == toc.size() && breaks.contains(stranded);
        for (int i = 0; same && i < found.size(); ++i)
            same = found[i].page == toc[i].page;
        toc = found;
        breaks.unite(stranded);
        if (same)
            break;
    }

    QPainter painter(&writer);
    const int pages = document->pageCount();
    QFont footFont = document->defaultFont();
    footFont.setPointSizeF(8);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.translate(-page.margin, -i * page.size.height());
        const QRectF clip(0, i * page.size.height(), page.size.width() + 2 * page.margin, page.size.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        painter.setClipRect(clip);
        document->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(footFont);
        painter.setPen(QColor(0x55, 0x55, 0x55));
        const QRectF foot(0, page.size.height(), page.size.width(), footer);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Zelqor de Personal · Manual de operación"));
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Página %1 de %2").arg(i + 1).arg(pages));
    }
    return 0;
}
