/*
 * Tests db::Paso, which keeps two picture fields in a one-record dBase table (Paso.dbf) and its
 * memo file (Paso.dbt) inside a given directory. Each test works in its own QTemporaryDir. It
 * writes through writeField or create, then reads back with readField or inspects the raw file
 * bytes with the little-endian helpers below. The byte checks fix the header layout, the
 * 10-character memo pointers and the memo blocks, whose 8-byte block header is counted in the
 * stored length. Other cases cover overwrites, blank and empty values, unknown fields, compaction
 * of a growing memo file and memo files that declare their own block size.
 */
#include "db/Paso.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a whole file; a file that cannot be opened yields an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Little-endian 16-bit read, low byte first: bytes 0x61 0x00 give 97, the header length checked
// below.
quint32 le16(const QByteArray& b, int at)
{
    return quint8(b[at]) | quint32(quint8(b[at + 1])) << 8;
}

// Joins two 16-bit halves, low half first: bytes 60 02 00 00 give 608.
quint32 le32(const QByteArray& b, int at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// A small BMP-like picture whose bytes include the dBase III memo terminator.
QByteArray picture(int size, char seed)
{
    QByteArray b("BM");
    b.append("\x00\x1A\x1A\x00\x1A", 5);
    // After the fixed prefix, byte i is seed + i % 251, so the same size and seed always rebuild
    // the same bytes for comparison. A reader therefore has to trust the stored length and cannot
    // stop at the first 0x1A.
    while (b.size() < size)
        b.append(char(seed + b.size() % 251));
    // left also trims the 7-byte prefix when size is smaller than it.
    return b.left(size);
}

} // namespace

class PasoTest : public QObject {
    Q_OBJECT
private slots:
    void createMakesOneEmptyRecord();
    void headersAreDbase4();
    void pictureRoundTrips_data();
    void pictureRoundTrips();
    void overwritingKeepsTheOtherField();
    void blankAndEmptyValues();
    void unknownFieldIsRefused();
    void createDoesNotTouchAnExistingTable();
    void growingMemoFileIsCompacted();
    void memoOfAnotherBlockSize_data();
    void memoOfAnotherBlockSize();
};

void PasoTest::createMakesOneEmptyRecord()
{
    QTemporaryDir dir;
    QVERIFY(!db::Paso::exists(dir.path()));
    QVERIFY(db::Paso::create(dir.path()));
    QVERIFY(db::Paso::exists(dir.path()));
    QVERIFY(db::Paso::readField(dir.path(), db::Paso::kLogoField).isEmpty());
    QVERIFY(db::Paso::readField(dir.path(), db::Paso::kQrField).isEmpty());
}

void PasoTest::headersAreDbase4()
{
    QTemporaryDir dir;
    // The directory holds no table yet, so writeField creates both files itself; 600 bytes plus
    // the 8-byte memo header make the 608 checked below.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, QByteArray(600, 'x')));
    const QByteArray t = fileBytes(dir.filePath("Paso.dbf"));
    QCOMPARE(quint8(t[0]), quint8(0x8B));
    QCOMPARE(le32(t, 4), 1u);                 // one record
    QCOMPARE(le16(t, 8), 32u + 2 * 32 + 1);   // header, two descriptors, terminator
    QCOMPARE(le16(t, 10), 1u + 2 * 10);       // deletion flag and two memo pointers
    QVERIFY(quint8(t[1]) >= 100 && quint8(t[2]) >= 1 && quint8(t[2]) <= 12); // YY since 1900, MM
    QCOMPARE(t.mid(32, 8), QByteArray("RutaLogo"));
    QCOMPARE(t[32 + 11], 'M');
    QCOMPARE(quint8(t[32 + 16]), quint8(10));
    QCOMPARE(t.mid(64, 8), QByteArray("Rutabmp\0", 8));
    QCOMPARE(t[64 + 11], 'M');
    QCOMPARE(t[96], '\x0D');
    // 97 header bytes, one 21-byte record, then the 0x1A end-of-file byte: 119 in all.
    QCOMPARE(t.size(), 97 + 21 + 1);
    QCOMPARE(t[97], ' ');
    QCOMPARE(t.mid(98, 10), QByteArray(10, ' '));         // logo empty
    QCOMPARE(t.mid(108, 10), QByteArray("         1"));   // QR in block 1
    QCOMPARE(t.back(), '\x1A');

    const QByteArray m = fileBytes(dir.filePath("Paso.dbt"));
    // The memo header stores the block size at offset 20.
    QCOMPARE(le16(m, 20), 512u);
    QCOMPARE(le32(m, 0), 3u);   // 608 bytes take blocks 1 and 2
    QCOMPARE(m.size(), 3 * 512);
    // Block 1 begins at byte 512 with this marker, followed by the 32-bit length.
    QCOMPARE(m.mid(512, 4), QByteArray("\xFF\xFF\x08\x00", 4));
    QCOMPARE(le32(m, 516), 608u); // length counts the 8 header bytes
}

void PasoTest::pictureRoundTrips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("terminators and zeros") << QByteArray("\x1A\x1A\x00\x1A\x00", 5);
    // 504 bytes plus the 8-byte header fill one 512-byte block exactly, the boundary between one
    // block and two.
    QTest::newRow("exactly one block with header") << picture(504, 7);
    // 70000 + 8 bytes need 137 blocks of 512.
    QTest::newRow("spans several blocks") << picture(70000, 3);
    // A lone blank must come back as itself, apart from an empty value.
    QTest::newRow("single blank") << QByteArray(" ");
}

void PasoTest::pictureRoundTrips()
{
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    QVERIFY(db::Paso::writeField(dir.path(), QStringLiteral("RutaLogo"), data));
    QCOMPARE(db::Paso::readField(dir.path(), QStringLiteral("RutaLogo")), data);
    // Field names are matched without regard to case.
    QCOMPARE(db::Paso::readField(dir.path(), QStringLiteral("RUTALOGO")), data);
}

void PasoTest::overwritingKeepsTheOtherField()
{
    QTemporaryDir dir;
    const QByteArray logo = picture(2000, 11);
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, logo));
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, picture(900, 1)));
    // A shorter QR after a longer one; readField must return only the new value, and the logo's
    // blocks must stay intact.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, picture(300, 2)));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kQrField), picture(300, 2));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), logo);
    // A shorter memo after a longer one must not pick up the old tail.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, QByteArray("\x1A", 1)));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), QByteArray("\x1A", 1));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kQrField), picture(300, 2));
}

void PasoTest::blankAndEmptyValues()
{
    QTemporaryDir dir;
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, picture(100, 5)));
    // Removing the logo stores one blank.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, " "));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), QByteArray(" "));
    // An empty array, unlike a blank, reads back as nothing.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, QByteArray()));
    QVERIFY(db::Paso::readField(dir.path(), db::Paso::kLogoField).isEmpty());
}

void PasoTest::unknownFieldIsRefused()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!db::Paso::writeField(dir.path(), QStringLiteral("Foto"), "x", &error));
    QVERIFY(error.contains(QStringLiteral("Foto")));
    QVERIFY(db::Paso::readField(dir.path(), QStringLiteral("Foto")).isEmpty());
    // Missing files read as empty instead of failing.
    QTemporaryDir empty;
    QVERIFY(db::Paso::readField(empty.path(), db::Paso::kLogoField).isEmpty());
}

void PasoTest::createDoesNotTouchAnExistingTable()
{
    QTemporaryDir dir;
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, "qr"));
    // create returns true for a table that already exists and leaves its data in place.
    QVERIFY(db::Paso::create(dir.path()));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kQrField), QByteArray("qr"));
}

void PasoTest::growingMemoFileIsCompacted()
{
    QTemporaryDir dir;
    const QByteArray logo = picture(1000, 9);
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kLogoField, logo));
    const QByteArray big = picture(1024 * 1024, 4);
    // Six 1 MiB QR writes would add up to more than 6 MiB if each were appended. The size check
    // shows writeField compacts the memo file, and the logo written first must survive that
    // compaction.
    for (int i = 0; i < 6; ++i)
        QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, big));
    QVERIFY(QFileInfo(dir.filePath("Paso.dbt")).size() <= db::Paso::kCompactThreshold);
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kQrField), big);
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), logo);
}

// A memo file made by another tool may declare its own block size; pictures are written
// where readers look for them, in that size, beside a memo it already holds.
void PasoTest::memoOfAnotherBlockSize_data()
{
    QTest::addColumn<int>("blockSize");
    // With 64-byte blocks the 512-byte header fills blocks 0 to 7, so the logo starts at block 8.
    // With 1024 it starts at block 1.
    QTest::newRow("64") << 64;
    QTest::newRow("1024") << 1024;
    // A block larger than the header and not a power of two; the logo goes in block 1.
    QTest::newRow("odd and large") << 24912;
}

void PasoTest::memoOfAnotherBlockSize()
{
    QFETCH(int, blockSize);
    QTemporaryDir dir;
    QVERIFY(db::Paso::create(dir.path()));
    // The header (512 bytes, as dBase IV writes it) followed by the logo's memo at the first
    // block past it.
    QByteArray memo(512, '\0');
    // Stored as a little-endian 16-bit value at offset 20; 24912 still fits in 16 bits.
    memo[20] = char(blockSize & 0xFF);
    memo[21] = char(blockSize >> 8);
    // Rounds 512 up to whole blocks: 64 gives 8, while 1024 and 24912 give 1.
    const int logoBlock = (512 + blockSize - 1) / blockSize;
    // Zero-pads up to the start of the logo's block.
    memo.resize(qsizetype(logoBlock) * blockSize);
    const QByteArray logo = picture(300, 6);
    memo += QByteArray("\xFF\xFF\x08\x00", 4);
    // The stored length includes the 8-byte block header: 300 + 8 = 308.
    const quint32 length = quint32(logo.size() + 8);
    for (int i = 0; i < 4; ++i)
        memo += char((length >> (8 * i)) & 0xFF);
    memo += logo;
    {
        QFile file(dir.filePath("Paso.dbt"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(memo);
    }
    QByteArray table = fileBytes(dir.filePath("Paso.dbf"));
    // The record starts right after the header, whose length is at offset 8. The logo pointer
    // follows the one-byte deletion flag: 97 + 1 = 98 for this table.
    const int logoAt = int(le16(table, 8)) + 1;
    // The pointer is a decimal block number right-justified in 10 characters, e.g. nine blanks
    // then 8 for 64-byte blocks.
    table.replace(logoAt, 10, QByteArray::number(logoBlock).rightJustified(10, ' '));
    {
        QFile file(dir.filePath("Paso.dbf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(table);
    }
    // Reading the logo back shows the block size is taken from the file, not fixed at 512.
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), logo);

    const QByteArray qr = picture(700, 2);
    // The QR must be written in the file's own block size without overwriting the logo's blocks.
    QVERIFY(db::Paso::writeField(dir.path(), db::Paso::kQrField, qr));
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kQrField), qr);
    QCOMPARE(db::Paso::readField(dir.path(), db::Paso::kLogoField), logo);
}

QTEST_GUILESS_MAIN(PasoTest)
#include "tst_paso.moc"
