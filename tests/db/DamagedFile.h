#pragma once

// Damages a database file the way a failing disk or a stray copy does, and
// tells whether anything about the file and its folder changed afterwards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

namespace damage {

enum class Kind {
    Pages,      // random bytes over pages 2 to 7: "database disk image is malformed"
    WholeFile,  // random bytes over everything: "file is not a database"
};

inline int pageSize(const QByteArray& bytes)
{
    if (bytes.size() < 100)
        return 4096;
    // Big-endian at offset 16; the value 1 stands for 65536.
    const int size = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    return size == 1 ? 65536 : (size >= 512 ? size : 4096);
}

// Overwrites part of the file with random bytes; false when it cannot.
inline bool corrupt(const QString& path, Kind kind, quint32 seed = 20240131)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    qsizetype from = 0;
    qsizetype to = bytes.size();
    if (kind == Kind::Pages) {
        const int page = pageSize(bytes);
        from = page;         // page 2 starts after page 1
        to = qMin<qsizetype>(bytes.size(), 7 * qsizetype(page));
        if (to <= from)
            return false;
    }
    QRandomGenerator random(seed);
    for (qsizetype i = from; i < to; ++i)
        bytes[i] = char(random.bounded(256));
    return file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of the folder, hidden ones included, one level deep.
inline QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace damage
