/*
 * Turns a report template plus named datasets into pages that can be previewed, printed or
 * exported to PDF. Datasets come from report image files (read afresh at every preparation), from
 * caller rows or from streamed rows, and properties are kept per export object. load() finds the
 * template, binds the datasets, checks the names it uses and builds the ReportPages that paint
 * each page; nothing can be painted or exported before it succeeds. The preview cuts pages a chunk
 * at a time from a zero-interval timer, while export and printing first finish the cutting.
 * Process-wide hooks can replace the preview and the save dialog.
 */
#include "ui/Report.h"

#include "db/Cp1252.h"
#include "db/Paso.h"
#include "ui/Messages.h"
#include "ui/ReportPages.h"
#include "ui/ReportTemplate.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The only export object DoExport accepts, matched ignoring case; it is also the key of its
// properties, which are stored upper-cased.
const QString kPdfExport = QStringLiteral("PDFEXPORT");

// Function-local statics, built on first use. When this hook is set, ShowReport prepares the whole
// report and hands it over instead of opening the preview.
std::function<void(const Report&)>& previewHook()
{
    static std::function<void(const Report&)> hook;
    return hook;
}

// Second place searched for a relative template path; empty means only the current folder is
// searched.
QString& fallbackFolder()
{
    static QString folder;
    return folder;
}

// When set, replaces the save dialog: it gets the proposed name and returns the chosen one, empty
// for a cancel.
std::function<QString(const QString&)>& saveFileHook()
{
    static std::function<QString(const QString&)> hook;
    return hook;
}

// The forms write Windows paths (".\Reportes\Recibocfdi"); both separators are accepted.
QString absolutePath(const QString& path)
{
    // Resolved against the current folder and cleaned: ".\Reportes\Recibocfdi" run from
    // /home/u/app gives /home/u/app/Reportes/Recibocfdi. An absolute path is kept as it is.
    QString clean = path.trimmed();
    clean.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir::current().absoluteFilePath(clean));
}

QString askPdfFileName(QWidget* parent, const QString& proposed)
{
    if (saveFileHook())
        return saveFileHook()(proposed);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar a PDF"), proposed,
                                        QStringLiteral("Documentos PDF (*.pdf)"));
}

// Letter paper with no margins of its own: the pages carry their margins.
void setUpPaper(QPagedPaintDevice& device)
{
    device.setPageSize(QPageSize(QPageSize::Letter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

}  // namespace

void SetUpReportPdf(QPdfWriter& writer, const QString& title)
{
    // Pages are painted in units of 96 per inch (the printer path scales by resolution / 96), so
    // at this resolution the PDF needs no scaling.
    writer.setResolution(96);
    setUpPaper(writer);
    writer.setCreator(QStringLiteral("Zelqor"));
    writer.setTitle(title);
}

void SetTemplateFallbackFolder(const QString& folder)
{
    fallbackFolder() = folder;
}

QString TemplateFallbackFolder()
{
    return fallbackFolder();
}

void SetReportPreviewHook(std::function<void(const Report&)> hook)
{
    previewHook() = std::move(hook);
}

void SetReportSaveFileHook(std::function<QString(const QString&)> hook)
{
    saveFileHook() = std::move(hook);
}

struct Report::Impl {
    struct Source {
        ReportDataset data;
        QString dbfFolder;  // not empty: read from the report image file when preparing
    };

    QString templatePath;
    QWidget* owner = nullptr;
    QString language = QStringLiteral("Spanish");
    QList<Source> sources;
    QMap<QString, QMap<QString, QVariant>> properties;  // export object -> property -> value

    bool prepared = false;
    bool stale = false;  // datasets changed since the report was prepared
    QString templateFile;
    std::shared_ptr<ReportTemplate> expansion;
    std::unique_ptr<ReportPages> pages;

    // A dataset given again under the same name, compared exactly, replaces the earlier one in
    // place and keeps its position; either way the prepared pages are marked stale.
    void setSource(Source source)
    {
        for (Source& existing : sources) {
            if (existing.data.name == source.data.name) {
                existing = std::move(source);
                stale = true;
                return;
            }
        }
        sources.append(std::move(source));
        stale = true;
    }

    QString findTemplate(QString* looked) const;
    bool load(ReportPages::Pagination pagination);
    QList<ReportDataset> datasets() const;
    QVariant property(const QString& exportObject, const QString& name) const
    {
        // Keys are normalised as SetProperty stores them; a property never set gives an invalid
        // QVariant, so toString() is empty and toBool() false.
        return properties.value(exportObject.toUpper()).value(name.toLower());
    }
};

QString Report::Impl::findTemplate(QString* looked) const
{
    const QString path = absolutePath(templatePath);
    // Order tried: the path as given, then with ".html", then both again under the fallback
    // folder, which absolute paths skip. The first two always exist, so candidates.at(1) below is
    // always there.
    QStringList candidates{path, path + QStringLiteral(".html")};
    QString relative = templatePath.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!fallbackFolder().isEmpty() && QDir::isRelativePath(relative)) {
        const QString delivered = QDir::cleanPath(QDir(fallbackFolder()).absoluteFilePath(relative));
        candidates << delivered << delivered + QStringLiteral(".html");
    }
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    // The operator is told of the place a company's own copy would go.
    *looked = QDir::toNativeSeparators(candidates.at(1));
    return {};
}

QList<ReportDataset> Report::Impl::datasets() const
{
    QList<ReportDataset> result;
    for (const Source& source : sources) {
        // Only sources added by AddDbf have a folder; other datasets go as they were given.
        if (source.dbfFolder.isEmpty()) {
            result.append(source.data);
            continue;
        }
        QVariantList row;
        for (const QString& field : source.data.fields) {
            // A report image source becomes one row with one value per field: bytes that
            // ReportValueOfBytes recognises as a picture go as that picture, anything else as text
            // decoded from CP1252.
            const QByteArray bytes = db::Paso::readField(source.dbfFolder, field);
            const ReportValue value = ReportValueOfBytes(bytes);
            row.append(value.isPicture() ? QVariant(value.picture) : QVariant(db::fromCp1252(bytes)));
        }
        result.append(MakeReportDataset(source.data.name, source.data.fields, {row}));
    }
    return result;
}

Report::Report(const QString& templatePath, QWidget* owner) : d(std::make_unique<Impl>())
{
    d->templatePath = templatePath;
    d->owner = owner;
}

Report::~Report() = default;

void Report::SetLanguage(const QString& language)
{
    d->language = language;
}

void Report::AddDbf(const QString& dataset, const QString& folder, const QStringList& fields)
{
    // An empty folder becomes ".", because an empty dbfFolder is what marks a source as data
    // already in hand, which would leave the dataset with no rows.
    d->setSource({ReportDataset{dataset, fields, {}, {}, {}}, folder.isEmpty() ? QStringLiteral(".") : folder});
}

void Report::AddArray(const QString& dataset, const QList<QVariantList>& rows, const QStringList& fields)
{
    // The rows are shared with the caller's, not copied: a register of many thousand rows is
    // held once.
    d->setSource({MakeReportDataset(dataset, fields, rows), {}});
}

void Report::AddRows(const QString& dataset, std::shared_ptr<const ReportRows> rows, const QStringList& fields)
{
    d->setSource({MakeStreamedReportDataset(dataset, fields, std::move(rows)), {}});
}

void Report::SetProperty(const QString& exportObject, const QString& property, const QVariant& value)
{
    d->properties[exportObject.toUpper()][property.toLower()] = value;
}

// Cuts every page at once; the preview uses stepwise pagination instead.
bool Report::prepare()
{
    return d->load(ReportPages::Pagination::Whole);
}

bool Report::paginateMore()
{
    // True when there is nothing left to cut, including before any preparation; the preview's
    // timer stops on true.
    return !d->pages || d->pages->paginateMore();
}

bool Report::isPaginated() const
{
    return !d->pages || d->pages->isFinished();
}

bool Report::Impl::load(ReportPages::Pagination pagination)
{
    Impl* d = this;
    // Everything from an earlier preparation is dropped first, so a failure leaves the report
    // unprepared, with no pages and pageCount() 0.
    d->prepared = false;
    d->pages.reset();
    d->expansion.reset();
    d->templateFile.clear();

    QString looked;
    const QString file = d->findTemplate(&looked);
    if (file.isEmpty()) {
        MsgStop(QStringLiteral("No se encontró la plantilla del reporte «%1» (se buscó «%2»).")
                    .arg(d->templatePath, looked));
        return false;
    }
    const QString shown = QDir::toNativeSeparators(file);
    auto expansion = std::make_shared<ReportTemplate>();
    QString error;
    // A template that fails to load, or that names fields its datasets lack, stops with a message
    // and no pages.
    if (!expansion->load(shown, &error)) {
        MsgStop(error);
        return false;
    }
    const QList<ReportDataset> datasets = d->datasets();
    expansion->bind(datasets);
    const QStringList problems = expansion->problems();
    if (!problems.isEmpty()) {
        MsgStop(QStringLiteral("La plantilla del reporte «%1» usa nombres que sus datos no tienen:\n%2")
                    .arg(shown, problems.join(QLatin1Char('\n'))));
        return false;
    }

    ReportPagesInput input;
    // The callbacks hold the template by shared pointer, so it lives as long as the pages. Header
    // and footer are handed over only when the template has them.
    input.body = [expansion] { return expansion->bodySource(); };
    if (expansion->hasHeader())
        input.header = [expansion](int page, int pages) { return expansion->header(page, pages); };
    if (expansion->hasFooter())
        input.footer = [expansion](int page, int pages) { return expansion->footer(page, pages); };
    // Pictures are looked up in the same datasets the template was bound to, copied into the
    // callback.
    input.picture = [datasets](const QString& url) { return ReportPictureAt(datasets, url); };
    input.folder = QFileInfo(file).absolutePath();
    d->pages = std::make_unique<ReportPages>(std::move(input), pagination);
    d->expansion = expansion;
    d->templateFile = file;
    d->prepared = true;
    // Stale is cleared only here, on success, so a failed preparation keeps DoExport preparing
    // again.
    d->stale = false;
    return true;
}

bool Report::isPrepared() const
{
    return d->prepared;
}

QString Report::templateFile() const
{
    return d->templateFile;
}

QString Report::html() const
{
    if (!d->prepared)
        return {};
    // Expanded on request only: the pages never need the body whole.
    QString html = d->expansion->body();
    d->pages->finish();
    const int pages = pageCount();
    for (const auto& [name, text] : {std::pair{QStringLiteral("header"), d->expansion->header(1, pages)},
                                     std::pair{QStringLiteral("footer"), d->expansion->footer(1, pages)}}) {
        // Only an empty pair of markers, with at most blanks between them, is filled, and only the
        // first pair: "<!-- header -->  <!-- /header -->" becomes "<!-- header -->TEXT<!-- /header
        // -->", with the page 1 header as TEXT. A pair with anything else between its markers is
        // left as it is.
        const QRegularExpression block(
            QStringLiteral("(<!--\\s*%1\\s*-->)\\s*(<!--\\s*/%1\\s*-->)").arg(name),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = block.match(html);
        if (m.hasMatch())
            html.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + text + m.captured(2));
    }
    return html;
}

int Report::largestLayout() const
{
    // These three answer 0 or do nothing until a preparation has succeeded.
    return d->pages ? d->pages->largestLayout() : 0;
}

int Report::pageCount() const
{
    return d->pages ? d->pages->pageCount() : 0;
}

void Report::paintPage(QPainter& painter, int index) const
{
    if (d->pages)
        d->pages->paint(painter, index);
}

bool Report::exportPdf(const QString& fileName) const
{
    if (!d->pages)
        return false;
    // Pages still being cut by the preview are finished before the count is read.
    d->pages->finish();
    const QString target = absolutePath(fileName);
    const QString shown = QDir::toNativeSeparators(target);
    // QSaveFile writes beside the target and replaces it only on commit, so a failed export leaves
    // any earlier file untouched.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        MsgStop(QStringLiteral("No se pudo escribir el PDF «%1»: %2.").arg(shown, file.errorString()));
        return false;
    }
    // Receipts and registers carry salaries and tax ids: for the user alone, whatever the umask.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        // Writer and painter live in this block so both are done with the file before it is
        // committed.
        QPdfWriter writer(&file);
        SetUpReportPdf(writer, QFileInfo(target).completeBaseName());
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Drops the partly written file, so nothing is left under the name.
            file.cancelWriting();
            MsgStop(QStringLiteral("No se pudo escribir el PDF «%1».").arg(shown));
            return false;
        }
        // Flat-coloured logos keep their edges; pictures go in losslessly.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        for (int page = 0; page < d->pages->pageCount(); ++page) {
            // begin() opened the first page; newPage() only goes between pages.
            if (page > 0)
                writer.newPage();
            d->pages->paint(painter, page);
        }
        painter.end();
    }
    if (!file.commit()) {
        MsgStop(QStringLiteral("No se pudo guardar el PDF «%1»: %2.").arg(shown, file.errorString()));
        return false;
    }
    return true;
}

bool Report::DoExport(const QString& exportObject)
{
    if (exportObject.compare(kPdfExport, Qt::CaseInsensitive) != 0) {
        MsgStop(QStringLiteral("El reporte no tiene la exportación «%1»; la que tiene es «%2».")
                    .arg(exportObject, kPdfExport));
        return false;
    }
    // Prepares again when never prepared or when datasets changed since, always cutting every
    // page.
    if ((!d->prepared || d->stale) && !prepare())
        return false;
    QString fileName = d->property(kPdfExport, QStringLiteral("FileName")).toString();
    // With ShowDialog the FileName property is only the proposal; a cancelled dialog returns false
    // without a message.
    if (d->property(kPdfExport, QStringLiteral("ShowDialog")).toBool()) {
        fileName = askPdfFileName(d->owner, fileName);
        if (fileName.isEmpty())
            return false;
    }
    // A name of blanks only, from the property or the dialog, is refused; a relative name is
    // resolved against the current folder by exportPdf.
    if (fileName.trimmed().isEmpty()) {
        MsgStop(QStringLiteral("No se indicó el archivo PDF del reporte «%1».").arg(d->templatePath));
        return false;
    }
    return exportPdf(fileName);
}

namespace {

// One page of the report at a zoom, on grey: painted when shown, so the preview holds no
// more than the chunk of pages at hand, however long the report.
class PageView : public QWidget {
public:
    PageView(const Report& report, QWidget* parent) : QWidget(parent), m_report(report)
    {
        setObjectName(QStringLiteral("pageView"));
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        setPalette(palette);
        resizeToZoom();
    }

    int page() const { return m_page; }
    double zoom() const { return m_zoom; }
    void setPage(int page)
    {
        m_page = page;
        update();
    }
    void setZoom(double zoom)
    {
        // Kept between a tenth and eight times the paper size, so repeated zooming stops at the
        // ends.
        m_zoom = std::clamp(zoom, 0.1, 8.0);
        resizeToZoom();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QSizeF paper = ReportPages::paperSize() * m_zoom;
        // The sheet is centred across the widget's width, kGap below its top edge.
        const QRectF sheet(QPointF((width() - paper.width()) / 2, kGap), paper);
        painter.fillRect(sheet, Qt::white);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // From here on the report paints in paper units at the origin; the clip keeps anything
        // drawn past the paper off the grey.
        painter.translate(sheet.topLeft());
        painter.scale(m_zoom, m_zoom);
        painter.setClipRect(QRectF(QPointF(0, 0), ReportPages::paperSize()));
        m_report.paintPage(painter, m_page);
    }

private:
    static constexpr int kGap = 12;
    void resizeToZoom()
    {
        // Paper at the zoom plus kGap on every side. The width is never less than the parent's, so
        // the sheet, centred in paintEvent, sits in the middle of a wide window.
        const QSize size = (ReportPages::paperSize() * m_zoom).toSize() + QSize(2 * kGap, 2 * kGap);
        setMinimumSize(size);
        resize(std::max(size.width(), parentWidget() ? parentWidget()->width() : 0), size.height());
    }

    // Held by reference: the report must outlive the view, as it does inside ShowReport.
    const Report& m_report;
    int m_page = 0;
    double m_zoom = 1;
};

// The preview: the pages under a toolbar of Spanish commands. The pages are cut a chunk at a
// time while it is open; the count shows once known.
class PreviewDialog : public QDialog {
public:
    PreviewDialog(Report& report, const QString& proposedPdf, QWidget* parent)
        : QDialog(parent), m_report(report), m_proposedPdf(proposedPdf)
    {
        setObjectName(QStringLiteral("reportPreview"));
        setWindowTitle(QStringLiteral("Vista previa: %1").arg(QFileInfo(report.templateFile()).completeBaseName()));

        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("previewWidget"));
        m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_view = new PageView(report, m_scroll);
        m_scroll->setWidget(m_view);
        // The view sizes itself by its zoom; the scroll area adds scroll bars when it is larger
        // than the viewport.
        m_scroll->setWidgetResizable(false);

        auto* bar = new QToolBar(this);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Theme icons where the desktop has them (Linux), Qt's own otherwise.
        const auto add = [&](const QString& name, const QString& text, const QString& themeIcon,
                             QStyle::StandardPixmap fallback, auto slot) {
            QAction* action = bar->addAction(QIcon::fromTheme(themeIcon, style()->standardIcon(fallback)), text);
            action->setObjectName(name);
            connect(action, &QAction::triggered, this, slot);
            return action;
        };
        add(QStringLiteral("printAction"), QStringLiteral("Imprimir…"), QStringLiteral("document-print"),
            QStyle::SP_DialogSaveButton, [this] { print(); })
            ->setShortcut(QKeySequence::Print);
        add(QStringLiteral("exportPdfAction"), QStringLiteral("Exportar a PDF…"), QStringLiteral("document-save-as"),
            QStyle::SP_DialogSaveButton, [this] { exportPdf(); });
        bar->addSeparator();
        add(QStringLiteral("firstPageAction"), QStringLiteral("Primera"), QStringLiteral("go-first"),
            QStyle::SP_MediaSkipBackward, [this] { goToPage(0); });
        add(QStringLiteral("previousPageAction"), QStringLiteral("Anterior"), QStringLiteral("go-previous"),
            QStyle::SP_ArrowLeft, [this] { goToPage(m_view->page() - 1); });
        m_pageLabel = new QLabel(bar);
        m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
        m_pageLabel->setContentsMargins(8, 0, 8, 0);
        bar->addWidget(m_pageLabel);
        add(QStringLiteral("nextPageAction"), QStringLiteral("Siguiente"), QStringLiteral("go-next"),
            QStyle::SP_ArrowRight, [this] { goToPage(m_view->page() + 1); });
        add(QStringLiteral("lastPageAction"), QStringLiteral("Última"), QStringLiteral("go-last"),
            QStyle::SP_MediaSkipForward, [this] {
                // The last page is known only once cutting ends, so it is finished first; the ||
                // runs finishPagination only while pages remain.
                m_report.isPaginated() || finishPagination();
                goToPage(m_report.pageCount() - 1);
            });
        bar->addSeparator();
        add(QStringLiteral("fitWidthAction"), QStringLiteral("Ajustar al ancho"), QStringLiteral("zoom-fit-width"),
            QStyle::SP_TitleBarMaxButton, [this] { fitWidth(); });
        add(QStringLiteral("fitPageAction"), QStringLiteral("Página completa"), QStringLiteral("zoom-fit-best"),
            QStyle::SP_TitleBarNormalButton, [this] { fitPage(); });
        // Each step multiplies or divides by 1.25: from 1.0, Acercar gives 1.25 then 1.5625 and
        // Alejar gives 0.8; setZoom clamps the result.
        add(QStringLiteral("zoomInAction"), QStringLiteral("Acercar"), QStringLiteral("zoom-in"),
            QStyle::SP_ArrowUp, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
        add(QStringLiteral("zoomOutAction"), QStringLiteral("Alejar"), QStringLiteral("zoom-out"),
            QStyle::SP_ArrowDown, [this] { m_view->setZoom(m_view->zoom() / 1.25); });
        bar->addSeparator();
        add(QStringLiteral("closeAction"), QStringLiteral("Cerrar"), QStringLiteral("window-close"),
            QStyle::SP_DialogCloseButton, [this] { accept(); });
        // Paging and zoom show their pictures only (their names are tool tips): every command,
        // "Cerrar" too, stays in sight on a laptop's screen instead of behind the "»".
        for (const char* name : {"firstPageAction", "previousPageAction", "nextPageAction", "lastPageAction",
                                 "fitWidthAction", "fitPageAction", "zoomInAction", "zoomOutAction"})
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(findChild<QAction*>(QLatin1String(name)))))
                button->setToolButtonStyle(Qt::ToolButtonIconOnly);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar);
        layout->addWidget(m_scroll, 1);

        resize(1000, 900);
        // The first size is shrunk where needed to fit the screen.
        FitToScreen(this);
        showPageNumber();

        // The rest of the pages are cut between events, so the window answers meanwhile.
        m_paginate.setInterval(0);
        // Each timeout cuts one more chunk; once paginateMore reports the end the timer stops and
        // the label loses its "…".
        connect(&m_paginate, &QTimer::timeout, this, [this] {
            if (m_report.paginateMore()) {
                m_paginate.stop();
                m_view->update();  // the header and footer now know the count
            }
            showPageNumber();
        });
        // A report already cut whole never starts the timer.
        if (!m_report.isPaginated())
            m_paginate.start();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Fitted on each showing, when the viewport has the size the window opens with.
        fitWidth();
    }

private:
    bool finishPagination()
    {
        // Cuts the remaining chunks in a row, without returning to the event loop. Returns true so
        // it can stand on the right of isPaginated() ||.
        while (!m_report.paginateMore()) {
        }
        m_paginate.stop();
        showPageNumber();
        m_view->update();
        return true;
    }

    void fitWidth()
    {
        // 24 leaves room for the view's gap on both sides, so the sheet fills the width without a
        // horizontal scroll bar.
        const double width = m_scroll->viewport()->width() - 24;
        m_view->setZoom(width / ReportPages::paperSize().width());
    }

    void fitPage()
    {
        const QSizeF room = QSizeF(m_scroll->viewport()->size()) - QSizeF(24, 24);
        const QSizeF paper = ReportPages::paperSize();
        // The smaller ratio, so the whole sheet fits in both directions.
        m_view->setZoom(std::min(room.width() / paper.width(), room.height() / paper.height()));
    }

    void paint(QPrinter& printer)
    {
        m_report.isPaginated() || finishPagination();
        QPainter painter;
        if (!painter.begin(&printer))
            return;
        // Page units are 96 per inch: a 600 dpi printer gives a scale of 6.25.
        const double scale = printer.resolution() / 96.0;
        for (int page = 0; page < m_report.pageCount(); ++page) {
            if (page > 0)
                printer.newPage();
            // save and restore keep the scale from compounding from page to page.
            painter.save();
            painter.scale(scale, scale);
            m_report.paintPage(painter, page);
            painter.restore();
        }
        painter.end();
    }

    // The pages are cut between events; a dialog over the preview would run that cutting in its
    // own event loop, and under some X servers stay unpainted while it does. So it waits.
    class PaginationPause {
    public:
        // Stops the timer and restarts it when the scope ends, but only if it was running, so a
        // report already cut stays stopped.
        explicit PaginationPause(QTimer& timer) : m_timer(timer), m_wasActive(timer.isActive()) { timer.stop(); }
        ~PaginationPause()
        {
            if (m_wasActive)
                m_timer.start();
        }

    private:
        QTimer& m_timer;
        bool m_wasActive;
    };

    void print()
    {
        const PaginationPause pause(m_paginate);
        QPrinter printer(QPrinter::HighResolution);
        // Letter paper with full page and no margins, so the painter's origin is the sheet's
        // corner, as in the PDF.
        setUpPaper(printer);
        printer.setFullPage(true);
        printer.setDocName(QFileInfo(m_report.templateFile()).completeBaseName());
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        if (dialog.exec() == QDialog::Accepted)
            paint(printer);
    }

    void exportPdf()
    {
        const PaginationPause pause(m_paginate);
        const QString fileName = askPdfFileName(this, m_proposedPdf);
        // Only a name that was actually written becomes the proposal for the next export.
        if (!fileName.isEmpty() && m_report.exportPdf(fileName))
            m_proposedPdf = fileName;
        // Export finished the cutting, so the count shown may now be final.
        showPageNumber();
    }

    void goToPage(int page)
    {
        // Kept within the pages cut so far, so Siguiente on the last page stays there; each move
        // shows the top of the new page.
        m_view->setPage(std::clamp(page, 0, m_report.pageCount() - 1));
        m_scroll->verticalScrollBar()->setValue(0);
        showPageNumber();
    }

    void showPageNumber()
    {
        // While cutting goes on the count is the pages so far, followed by "…": "Página 3 de 20…".
        m_pageLabel->setText(QStringLiteral("Página %1 de %2%3")
                                 .arg(m_view->page() + 1)
                                 .arg(m_report.pageCount())
                                 .arg(m_report.isPaginated() ? QString() : QStringLiteral("…")));
    }

    Report& m_report;
    QString m_proposedPdf;
    QScrollArea* m_scroll = nullptr;
    PageView* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QTimer m_paginate;
};

}  // namespace

bool Report::ShowReport()
{
    // With the hook set, every page is cut first and the hook gets the prepared report; no window
    // opens.
    if (previewHook()) {
        if (!prepare())
            return false;
        previewHook()(*this);
        return true;
    }
    // The preview opens on the first pages; it cuts the rest while it is shown.
    if (!d->load(ReportPages::Pagination::Stepwise))
        return false;
    // The proposed PDF name is the FileName property, or else the template's name with ".pdf":
    // Recibocfdi.html gives Recibocfdi.pdf.
    QString proposed = d->property(kPdfExport, QStringLiteral("FileName")).toString();
    if (proposed.isEmpty())
        proposed = QFileInfo(d->templateFile).completeBaseName() + QStringLiteral(".pdf");
    PreviewDialog preview(*this, proposed, d->owner);
    // Modal: the report outlives the dialog that refers to it. Closing the preview still counts as
    // shown.
    preview.exec();
    return true;
}

}  // namespace ui
