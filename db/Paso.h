#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// The report image file "Paso": a one-record dBase IV table (Paso.dbf) with
// its memo file (Paso.dbt) holding two pictures as BMP data, handed to the
// receipt report. dBase IV memo blocks carry their length, so picture bytes
// such as 0x00 and 0x1A survive (dBase III memos end at the first 0x1A 0x1A).
//
// Every function opens the files, does its work and closes them; nothing is
// kept between calls. Field names are matched without regard to case.
class Paso {
public:
    static constexpr char kLogoField[] = "RutaLogo";   // company logo
    static constexpr char kQrField[] = "Rutabmp";      // QR of the last stamped receipt
    static constexpr char kTableFile[] = "Paso.dbf";
    static constexpr char kMemoFile[] = "Paso.dbt";

    // Creates both files with one record whose fields are empty, unless the
    // table already exists in `folder`. False when the files cannot be written.
    static bool create(const QString& folder, QString* error = nullptr);

    static bool exists(const QString& folder);

    // The field's bytes; empty when the field is empty, unknown, or the files
    // are missing or damaged.
    static QByteArray readField(const QString& folder, const QString& name);

    // Replaces the field's bytes (creating the files when missing). The new
    // data is appended to the memo file and only then does the record point
    // at it, so an interrupted write leaves the previous picture in place.
    // Once the memo file has grown past kCompactThreshold it is rewritten with
    // just the live pictures. An empty `data` empties the field.
    static bool writeField(const QString& folder, const QString& name, const QByteArray& data,
                           QString* error = nullptr);

    static constexpr qint64 kCompactThreshold = 4 * 1024 * 1024;
    static constexpr int kBlockSize = 512;
};

} // namespace db
