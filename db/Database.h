#pragma once

#include <QByteArray>
#include <QString>

namespace db {

// The script that creates every table and the delivered rows, as UTF-8 text.
// It is compiled into the library so the program can rebuild the database
// without the data folder beside it.
QByteArray deliveredScript();

// Builds a fresh database at `path` from the delivered script (converted to
// Windows-1252 as a whole, since SQLite stores text bytes as given). The file
// is built beside the target under path + ".tmp" and renamed into place, so a
// failed build leaves no half-made database; an existing file at `path` is
// replaced only when the build succeeded. The file is its user's alone
// (0600, PrivateFiles.h) and holds the newest schema (Migration.h).
// `demoPassword` goes into the
// company's key password protected for the user running the build
// (secret::Protect, Secret.h), so only that user opens it back; it is bound
// as a parameter and never logged, and empty leaves it empty. A password that
// cannot be protected fails the build before any file is made. On failure
// returns false and, when `error` is given, the reason as a Spanish sentence
// fit for the operator (FileProblems.h), which never contains the password.
// `content` says whose data the company row and the employees hold: the demo company's, or
// none (a company of the operator's own starts blank; the catalogs, tariffs and yearly figures
// are delivered either way).
enum class DeliveredContent { Demo, Blank };
bool BuildDatabase(const QString& path, const QString& demoPassword = {},
                   QString* error = nullptr, DeliveredContent content = DeliveredContent::Demo);

// Builds the database when `path` is missing or empty (zero bytes, as an
// earlier open of a missing file leaves it), so the program never works on an
// empty database. `built` tells whether it had to build (the caller tells the
// operator). Returns false when that build failed, with the reason in `error`.
bool EnsureDatabase(const QString& path, bool* built = nullptr, QString* error = nullptr,
                    const QString& demoPassword = {});

// Protects a key password left in the clear in the company row of the
// database at `path` (an older database), for the current user. Nothing
// changes when it is empty or already protected. False, with the reason in
// `error` (never the password), when the database cannot be read or written
// or the password cannot be protected.
bool ProtectStoredPassword(const QString& path, QString* error = nullptr);

} // namespace db
