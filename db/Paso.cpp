#include "Paso.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <optional>

namespace db {
namespace {

constexpr char kVersionWithMemo = char(0x8B);   // dBase IV table with a memo file
constexpr char kLanguageDriverAnsi = 0x03;      // Windows ANSI (code page 1252)
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kMemoWidth = 10;                  // a block number in ASCII digits
constexpr char kFieldTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr std::array<unsigned char, 4> kBlockSignature = {0xFF, 0xFF, 0x08, 0x00};
constexpr int kBlockHeader = 8;                 // signature + length
constexpr int kMemoHeaderSize = 512;

const char* const kFieldNames[] = {Paso::kLogoField, Paso::kQrField};

void put16(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, int at, quint32 v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

quint32 get16(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}

quint32 get32(const QByteArray& b, qsizetype at)
{
    return get16(b, at) | get16(b, at + 2) << 16;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString tablePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(Paso::kTableFile));
}

QString memoPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(Paso::kMemoFile));
}

void stampDate(QByteArray& table)
{
    const QDate today = QDate::currentDate();
    table[1] = char(today.year() - 1900);
    table[2] = char(today.month());
    table[3] = char(today.day());
}

QByteArray blockNumberText(quint32 block)
{
    if (block == 0)
        return QByteArray(kMemoWidth, ' ');
    return QByteArray::number(block).rightJustified(kMemoWidth, ' ');
}

// The table: header, two memo field descriptors, terminator, one record, EOF.
QByteArray newTable(quint32 logoBlock, quint32 qrBlock)
{
    const int fields = int(std::size(kFieldNames));
    const int headerLength = kHeaderSize + fields * kDescriptorSize + 1;
    const int recordLength = 1 + fields * kMemoWidth;
    QByteArray t(headerLength + recordLength + 1, '\0');
    t[0] = kVersionWithMemo;
    stampDate(t);
    put32(t, 4, 1);
    put16(t, 8, quint32(headerLength));
    put16(t, 10, quint32(recordLength));
    t[29] = kLanguageDriverAnsi;
    int offset = 1;
    for (int i = 0; i < fields; ++i) {
        const int d = kHeaderSize + i * kDescriptorSize;
        const QByteArray name(kFieldNames[i]);
        for (int k = 0; k < name.size() && k < 10; ++k)
            t[d + k] = name[k];
        t[d + 11] = 'M';
        t[d + 16] = char(kMemoWidth);
        offset += kMemoWidth;
    }
    t[headerLength - 1] = kFieldTerminator;
    t[headerLength] = ' '; // record not deleted
    t.replace(headerLength + 1, kMemoWidth, blockNumberText(logoBlock));
    t.replace(headerLength + 1 + kMemoWidth, kMemoWidth, blockNumberText(qrBlock));
    t[headerLength + recordLength] = kEndOfFile;
    return t;
}

QByteArray newMemoHeader(quint32 nextFree)
{
    QByteArray h(kMemoHeaderSize, '\0');
    put32(h, 0, nextFree);
    const QByteArray base("Paso");
    h.replace(8, base.size(), base);
    put16(h, 20, Paso::kBlockSize);
    return h;
}

// The memo file's block size as its header gives it: dBase IV lets each file
// choose its own (0 reads as the usual 512).
quint32 memoBlockSize(const QByteArray& header)
{
    const quint32 size = header.size() >= 22 ? get16(header, 20) : 0;
    return size == 0 ? quint32(Paso::kBlockSize) : size;
}

// One memo: signature, length including the 8 header bytes, the data, and
// zero padding up to the next block boundary.
QByteArray memoBlock(const QByteArray& data, quint32 blockSize, quint32* blocksUsed)
{
    QByteArray b(kBlockHeader, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(kBlockSignature[std::size_t(i)]);
    put32(b, 4, quint32(data.size() + kBlockHeader));
    b += data;
    const qsizetype padded = (b.size() + blockSize - 1) / blockSize * blockSize;
    *blocksUsed = quint32(padded / blockSize);
    b.append(QByteArray(padded - b.size(), '\0'));
    return b;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // The memo holds the last receipt's QR (the employee's RFC and net pay): the user's alone,
    // before a byte is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

struct Layout {
    QByteArray table;
    qsizetype recordStart = 0;
    // Byte offset of each known field inside the table file, by field name.
    QList<QPair<QByteArray, qsizetype>> memoFields;

    std::optional<qsizetype> fieldAt(const QString& name) const
    {
        for (const auto& [field, at] : memoFields) {
            if (QString::fromLatin1(field).compare(name, Qt::CaseInsensitive) == 0)
                return at;
        }
        return std::nullopt;
    }
    quint32 blockOf(qsizetype at) const
    {
        return table.mid(at, kMemoWidth).trimmed().toUInt();
    }
};

std::optional<Layout> readLayout(const QString& folder)
{
    QFile file(tablePath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Layout l;
    l.table = file.readAll();
    const QByteArray& t = l.table;
    if (t.size() < kHeaderSize + 1)
        return std::nullopt;
    const quint32 records = get32(t, 4);
    const quint32 headerLength = get16(t, 8);
    const quint32 recordLength = get16(t, 10);
    if (records < 1 || headerLength > quint32(t.size()) || headerLength + recordLength > quint32(t.size()))
        return std::nullopt;
    l.recordStart = headerLength;
    qsizetype offset = 1;
    for (qsizetype d = kHeaderSize; d + kDescriptorSize <= headerLength && t[d] != kFieldTerminator;
         d += kDescriptorSize) {
        const QByteArray name = t.mid(d, 11).split('\0').first();
        const int width = quint8(t[d + 16]);
        if (t[d + 11] == 'M' && width == kMemoWidth)
            l.memoFields.append({name, headerLength + offset});
        offset += width;
    }
    if (offset > qsizetype(recordLength))
        return std::nullopt;
    return l;
}

QByteArray readMemo(const QString& folder, quint32 block)
{
    if (block == 0)
        return {};
    QFile file(memoPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(kMemoHeaderSize);
    if (header.size() < 22)
        return {};
    const quint32 blockSize = memoBlockSize(header);
    const qint64 start = qint64(block) * blockSize;
    if (start + kBlockHeader > file.size() || !file.seek(start))
        return {};
    const QByteArray head = file.read(kBlockHeader);
    const bool dBase4 = quint8(head[0]) == kBlockSignature[0] && quint8(head[1]) == kBlockSignature[1]
        && quint8(head[2]) == kBlockSignature[2] && quint8(head[3]) == kBlockSignature[3];
    if (dBase4) {
        const quint32 length = get32(head, 4);
        if (length < quint32(kBlockHeader) || start + length > file.size())
            return {};
        return file.read(length - kBlockHeader);
    }
    // A dBase III memo written by another tool: text up to 0x1A 0x1A.
    file.seek(start);
    const QByteArray rest = file.readAll();
    const qsizetype end = rest.indexOf("\x1A\x1A");
    return end < 0 ? rest : rest.left(end);
}

// Next free block of the memo file: the first past its end, so never inside
// data already written. The header's own count is not trusted: a damaged one
// would place the picture terabytes into a sparse file until compacted.
quint32 nextFreeBlock(const QFile& memo, quint32 blockSize)
{
    const quint32 bySize = quint32((memo.size() + blockSize - 1) / blockSize);
    return std::max(bySize, quint32(1));
}

bool compact(const QString& folder, QString* error)
{
    auto layout = readLayout(folder);
    if (!layout)
        return false;
    QByteArray memo = newMemoHeader(1);
    quint32 next = 1;
    quint32 blocks[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const auto at = layout->fieldAt(QString::fromLatin1(kFieldNames[i]));
        const QByteArray data = at ? readMemo(folder, layout->blockOf(*at)) : QByteArray();
        if (data.isEmpty())
            continue;
        quint32 used = 0;
        memo += memoBlock(data, Paso::kBlockSize, &used);
        blocks[i] = next;
        next += used;
    }
    put32(memo, 0, next);
    // The memo file is replaced first; its old blocks are gone either way,
    // and the table is rewritten right after to point at the new ones.
    return writeWhole(memoPath(folder), memo, error)
        && writeWhole(tablePath(folder), newTable(blocks[0], blocks[1]), error);
}

} // namespace

bool Paso::exists(const QString& folder)
{
    return QFile::exists(tablePath(folder));
}

bool Paso::create(const QString& folder, QString* error)
{
    if (exists(folder))
        return true;
    return writeWhole(memoPath(folder), newMemoHeader(1), error)
        && writeWhole(tablePath(folder), newTable(0, 0), error);
}

QByteArray Paso::readField(const QString& folder, const QString& name)
{
    const auto layout = readLayout(folder);
    if (!layout)
        return {};
    const auto at = layout->fieldAt(name);
    if (!at)
        return {};
    return readMemo(folder, layout->blockOf(*at));
}

bool Paso::writeField(const QString& folder, const QString& name, const QByteArray& data,
                      QString* error)
{
    if (!create(folder, error))
        return false;
    auto layout = readLayout(folder);
    if (!layout) {
        setError(error, QStringLiteral("%1 is not a dBase table").arg(tablePath(folder)));
        return false;
    }
    const auto at = layout->fieldAt(name);
    if (!at) {
        setError(error, QStringLiteral("%1 has no memo field %2").arg(tablePath(folder), name));
        return false;
    }

    quint32 block = 0;
    if (!data.isEmpty()) {
        QFile memo(memoPath(folder));
        if (!memo.open(QIODevice::ReadWrite)) {
            setError(error, QStringLiteral("Cannot open %1: %2").arg(memo.fileName(), memo.errorString()));
            return false;
        }
        if (memo.size() < kMemoHeaderSize) {
            memo.resize(0);
            memo.write(newMemoHeader(1));
        }
        // Written in the file's own block size, as readers locate the blocks.
        memo.seek(0);
        const quint32 blockSize = memoBlockSize(memo.read(kMemoHeaderSize));
        block = nextFreeBlock(memo, blockSize);
        quint32 used = 0;
        const QByteArray bytes = memoBlock(data, blockSize, &used);
        QByteArray next(4, '\0');
        put32(next, 0, block + used);
        const bool ok = memo.seek(qint64(block) * blockSize) && memo.write(bytes) == bytes.size()
            && memo.flush() && memo.seek(0) && memo.write(next) == 4 && memo.flush();
        if (!ok) {
            setError(error, QStringLiteral("Cannot write %1: %2").arg(memo.fileName(), memo.errorString()));
            return false;
        }
    }

    QByteArray& table = layout->table;
    table.replace(*at, kMemoWidth, blockNumberText(block));
    stampDate(table);
    if (!writeWhole(tablePath(folder), table, error))
        return false;

    if (QFileInfo(memoPath(folder)).size() > kCompactThreshold)
        return compact(folder, error);
    return true;
}

} // namespace db
