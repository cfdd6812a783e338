#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// Windows-1252 in both directions, held here because Qt's converters do not
// offer it on every build. The database, the program's literals and the texts
// handed to the document library all use this code page.

// Characters outside the code page become '?'.
QByteArray toCp1252(const QString& text);
// Never fails: the five bytes the code page leaves undefined map to the C1
// control characters of the same value, as Windows does, so they round-trip.
QString fromCp1252(const QByteArray& bytes);
QString fromCp1252(const char* data, qsizetype size);

} // namespace db
