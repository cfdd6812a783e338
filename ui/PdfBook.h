#pragma once
// One PDF made of the pages of several prepared reports, one after another: a period's receipts
// printed in one go. Pages are written as each report is added, so the book never holds more
// than the report in hand.
#include <QString>

#include <memory>

namespace ui {

class Report;

class PdfBook {
public:
    // Starts the file; nothing is placed at `fileName` until finish() succeeds.
    explicit PdfBook(const QString& fileName);
    ~PdfBook();
    PdfBook(const PdfBook&) = delete;
    PdfBook& operator=(const PdfBook&) = delete;

    bool isOpen() const;
    // Appends the pages of a prepared report; false when it is not prepared or the book is not open.
    bool add(const Report& report);
    int pageCount() const;
    // Places the file under its name (created for the user alone); false, with the reason, when it
    // cannot be written or holds no page (nothing is left behind then).
    bool finish(QString* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
