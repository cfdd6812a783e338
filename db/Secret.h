#pragma once

#include <QString>

// Per-user protection of secrets kept at rest in the database, such as the
// password of the company's CSD private key (column Empresa.Clave).
//
// A protected value is ASCII text, so it survives a Windows-1252 TEXT column
// unchanged: a marker and then base64. The marker tells it apart from a value
// stored in the clear by an older database:
//   "ZQS1:" base64(nonce[12] | ciphertext | tag[16])  AES-256-GCM under a
//           random 32-byte key of the user (every system but Windows)
//   "ZQW1:" base64(DPAPI blob)  Windows' per-user data protection
// A value protected on one kind of system does not open on the other.
//
// Where the key lives (not Windows): the file "secret.key" in KeyFolder(),
// by default QStandardPaths::GenericConfigLocation + "/Zelqor" (for example
// ~/.config/Zelqor). The folder is made 0700 and the file 0600 by the first
// Protect; a key file that is a symbolic link, not a regular file, not owned
// by the user, open to the group or others, or of the wrong size is refused,
// never replaced. Losing or changing that file makes every value protected
// with it unreadable; the password then has to be typed again.
//
// No function here logs or prints a secret, and no error or reason text
// contains one.
namespace db::secret {

// Protects `clear` for the current user. Returns the text to store, or an
// empty text for an empty `clear` (nothing to protect; *error is cleared).
// On failure (no key can be read or made, the cipher fails) returns an empty
// text and, when `error` is given, the reason; it never falls back to the
// clear value. So an empty result for a non-empty `clear` means failure.
// Creates the key folder and key file when they are missing.
[[nodiscard]] QString Protect(const QString& clear, QString* error = nullptr);

// True when `stored` carries one of the markers above (whether or not it
// opens here). A clear value that happens to begin with a marker is taken as
// protected, and so reads as Unreadable.
bool IsProtected(const QString& stored);

enum class Status {
    Empty,      // nothing stored
    Legacy,     // no marker: a clear value from an older database, taken as is
    Opened,     // protected, and opened with this user's key
    Unreadable, // protected, but it does not open here: another user or
                // system, a missing, refused or changed key file, or
                // damaged text
};

// What Unprotect found. `clear` is the secret for Legacy and Opened and empty
// otherwise; it belongs to the caller, who should hand it only to the step
// that needs it (the signing library) and drop it. `reason` says why an
// Unreadable value did not open, for the operator; it is empty otherwise.
struct Unprotected {
    Status status = Status::Empty;
    QString clear;
    QString reason;
};

// Reads a stored value back. Never creates a key: with no key file a
// protected value is Unreadable. Never fails any other way, and never gives a
// damaged value as if it were the secret.
Unprotected Unprotect(const QString& stored);

// The folder of the key file. An empty `folder` restores the default, which
// follows QStandardPaths, so QStandardPaths::setTestModeEnabled(true) moves it
// under the test configuration folder. Tests point it at a temporary folder.
// Ignored on Windows, which keeps no key file. Safe to call from any thread,
// but a change applies to every later call in the process.
void SetKeyFolder(const QString& folder);
QString KeyFolder();

// Name of the key file inside KeyFolder().
inline constexpr char kKeyFileName[] = "secret.key";

} // namespace db::secret
