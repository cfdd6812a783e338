/*
 * Writes the pages of several prepared reports into one PDF through a QSaveFile, so nothing
 * appears under the name until finish() commits it. The painter starts on the first page painted
 * and every later page starts with newPage(); the destructor cancels any file not committed.
 */
#include "ui/PdfBook.h"

#include "ui/Report.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace ui {

struct PdfBook::Impl {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int pages = 0;
};

PdfBook::PdfBook(const QString& fileName) : d(std::make_unique<Impl>())
{
    d->file.setFileName(fileName);
    if (!d->file.open(QIODevice::WriteOnly))
        return;
    d->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    d->writer = std::make_unique<QPdfWriter>(&d->file);
    SetUpReportPdf(*d->writer, QFileInfo(fileName).completeBaseName());
}

PdfBook::~PdfBook()
{
    // Ends the painter, then drops the writer, then cancels the unfinished file, so an abandoned
    // book leaves nothing behind.
    if (d->painter.isActive())
        d->painter.end();
    d->writer.reset();
    if (d->file.isOpen())
        d->file.cancelWriting();
}

bool PdfBook::isOpen() const { return d->writer != nullptr; }

bool PdfBook::add(const Report& report)
{
    if (!d->writer || !report.isPrepared())
        return false;
    for (int page = 0; page < report.pageCount(); ++page) {
        // A report without pages adds nothing and still returns true.
        if (d->pages == 0) {
            if (!d->painter.begin(d->writer.get()))
                return false;
            d->painter.setRenderHint(QPainter::LosslessImageRendering);
        } else {
            d->writer->newPage();
        }
        report.paintPage(d->painter, page);
        ++d->pages;
    }
    return true;
}

int PdfBook::pageCount() const { return d->pages; }

bool PdfBook::finish(QString* error)
{
    if (!d->writer || d->pages == 0) {
        if (error)
            *error = d->writer ? QStringLiteral("no hay páginas") : d->file.errorString();
        return false;
    }
    // The painter must end before the writer goes, and both before commit.
    d->painter.end();
    d->writer.reset();
    if (!d->file.commit()) {
        if (error)
            *error = d->file.errorString();
        return false;
    }
    return true;
}

}  // namespace ui
