/*
 * Keeps appended rows in a temporary file, written with a fixed QDataStream version, and reads
 * them back one window of kWindow rows at a time, caching only the window last read. append
 * records where every kWindow-th row begins, so read can seek straight to a window. at and append
 * share one mutex because both move the same file position. Any failure to write, seek or read
 * moves every row into m_memory and drops the file, after which both paths use that list.
 */
#include "ui/ReportRows.h"

#include <QDataStream>
#include <QTemporaryFile>

namespace ui {

namespace {

// Fixed so that what is written is read back the same whatever Qt's default becomes.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

}  // namespace

ReportRowSpool::ReportRowSpool() : m_file(std::make_unique<QTemporaryFile>())
{
    if (!m_file->open())
        m_file.reset();
}

ReportRowSpool::~ReportRowSpool() = default;

void ReportRowSpool::append(const QVariantList& row)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) {
        if (!m_writing) {
            // Written once, in order: rows after a read go to the end as well.
            m_file->seek(m_file->size());
            m_writing = true;
        }
        // With kWindow 256, rows 0, 256, 512… record their start offset, so window n begins at
        // m_windowStarts[n].
        if (m_count % kWindow == 0)
            m_windowStarts.push_back(m_file->pos());
        QDataStream out(m_file.get());
        out.setVersion(kStreamVersion);
        out << row;
        if (out.status() == QDataStream::Ok) {
            ++m_count;
            return;
        }
        fallBackToMemory();
    }
    m_memory.append(row);
    ++m_count;
}

void ReportRowSpool::fallBackToMemory() const
{
    // Everything written so far is read back into memory, and the file is let go.
    auto* self = const_cast<ReportRowSpool*>(this);
    QList<QVariantList> rows;
    rows.reserve(m_count);
    if (self->m_file && self->m_file->seek(0)) {
        QDataStream in(self->m_file.get());
        in.setVersion(kStreamVersion);
        for (qsizetype i = 0; i < m_count; ++i) {
            QVariantList row;
            in >> row;
            rows.append(row);
        }
    }
    self->m_file.reset();
    // The count becomes the number of rows actually read back.
    self->m_count = rows.size();
    m_memory = std::move(rows);
    m_window.clear();
    m_windowFirst = -1;
}

QVariantList ReportRowSpool::at(qsizetype index) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return read(index);
}

QVariantList ReportRowSpool::read(qsizetype index) const
{
    if (index < 0 || index >= m_count)
        return {};
    if (!m_file)
        return m_memory.at(index);
    // Example: index 600 gives first 512, the window at m_windowStarts[2].
    const qsizetype first = index - index % kWindow;
    if (first != m_windowFirst) {
        // Reading moves the file position away from the end, so the next append must seek back
        // first.
        m_writing = false;
        m_window.clear();
        m_windowFirst = -1;
        if (!m_file->seek(m_windowStarts[std::size_t(first / kWindow)])) {
            fallBackToMemory();
            return read(index);
        }
        QDataStream in(m_file.get());
        in.setVersion(kStreamVersion);
        // The last window may be short: with 600 rows, first 512 gives end 600, 88 rows.
        const qsizetype end = std::min(m_count, first + kWindow);
        m_window.reserve(end - first);
        for (qsizetype i = first; i < end; ++i) {
            QVariantList row;
            in >> row;
            m_window.append(std::move(row));
        }
        // After the fallback the file is gone, so the retry is served from m_memory and cannot
        // recurse again.
        if (in.status() != QDataStream::Ok) {
            fallBackToMemory();
            return read(index);
        }
        m_windowFirst = first;
    }
    return m_window.at(index - first);
}

}  // namespace ui
