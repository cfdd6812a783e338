#pragma once
// Windows-1252, the single-byte code page of every text the document library exchanges.
#include <QByteArray>
#include <QString>

namespace cfdi {

// Characters outside the code page become '?': the library takes one byte per character,
// so a lossless form does not exist for them.
QByteArray toCp1252(const QString& text);

// Every byte maps to one character. The five bytes Windows leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows itself does,
// so they survive a round trip.
QString fromCp1252(const QByteArray& bytes);

} // namespace cfdi
