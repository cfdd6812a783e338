// The report image file "Paso" (dBase IV table and memo) as a damaged or hostile copy of it
// may be: both fields read, and (flag bit 0) a picture written over it and read back.
//
// Input: a byte of flags, two bytes (little-endian) giving the table's length, the table's
// bytes (Paso.dbf), then the memo's (Paso.dbt).
#include "db/Paso.h"
#include "fuzz_support.h"

#include <QFile>

namespace {

void put(const QString& path, std::string_view bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    const std::size_t tableSize = input.byte() | (std::size_t{input.byte()} << 8);
    const std::string_view rest = input.rest();
    const std::string_view table = rest.substr(0, tableSize);
    const std::string_view memo = rest.substr(table.size());

    const QString folder = QString::fromStdString(fuzz::privateFolder().string());
    put(folder + "/Paso.dbf", table);
    put(folder + "/Paso.dbt", memo);

    const QByteArray logo = db::Paso::readField(folder, QString::fromLatin1(db::Paso::kLogoField));
    const QByteArray qr = db::Paso::readField(folder, QStringLiteral("RUTABMP"));
    (void)db::Paso::readField(folder, QStringLiteral("NoExiste"));
    if ((flags & 1) != 0) {
        // The picture must read back whole, whatever the files held before.
        const QByteArray picture = QByteArray("BM") + QByteArray(40, '\x1A') + QByteArray(3, '\0');
        if (db::Paso::writeField(folder, QString::fromLatin1(db::Paso::kQrField), picture) &&
            db::Paso::readField(folder, QString::fromLatin1(db::Paso::kQrField)) != picture)
            __builtin_trap();
    }
    (void)logo.size();
    (void)qr.size();
    return 0;
}
