#pragma once
// Rows of a report dataset that need not all be in memory. The report asks for them by index,
// nearly always in order, while it expands the template a few rows at a time.
#include <QList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

class QTemporaryFile;

namespace ui {

class ReportRows {
public:
    virtual ~ReportRows() = default;
    virtual qsizetype count() const = 0;
    // Row `index`, 0 <= index < count(); empty out of range. Safe to call from any thread:
    // pictures may be looked up while pages are laid out off the GUI thread.
    virtual QVariantList at(qsizetype index) const = 0;
};

// Rows written once, in order, into a temporary file and read back a window at a time: a
// dataset of any length costs the memory of one window. Values are what QDataStream keeps
// (texts, numbers, dates, pictures). Where no temporary file can be made the rows are kept in
// memory instead, so a full disk costs memory, not the report.
class ReportRowSpool final : public ReportRows {
public:
    ReportRowSpool();
    ~ReportRowSpool() override;
    ReportRowSpool(const ReportRowSpool&) = delete;
    ReportRowSpool& operator=(const ReportRowSpool&) = delete;

    void append(const QVariantList& row);

    qsizetype count() const override { return m_count; }
    QVariantList at(qsizetype index) const override;

    // Rows kept in memory at most: one window.
    static constexpr qsizetype kWindow = 256;

private:
    void fallBackToMemory() const;
    QVariantList read(qsizetype index) const;

    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<qint64> m_windowStarts;  // file offset of rows 0, kWindow, 2 kWindow, ...
    qsizetype m_count = 0;
    mutable QList<QVariantList> m_memory;  // every row, when there is no file
    mutable QList<QVariantList> m_window;
    mutable qsizetype m_windowFirst = -1;
    mutable bool m_writing = true;
    mutable std::mutex m_lock;
};

}  // namespace ui
