#pragma once

#include <QString>

namespace db {

// The database and its copies hold salaries, tax ids and the stamping
// account, so the files the program makes for them are its user's alone:
// files 0600 and folders 0700, whatever the umask. Where the system has no
// such modes (Windows) the folder's own access rules apply instead.

// Creates `file` new and empty for its owner alone. False when it already
// exists or cannot be made; the caller's own open then tells why.
bool CreatePrivateFile(const QString& file);

// Makes `folder` for its owner alone when missing (missing parents are made
// as usual). An existing folder is left as it is. True when `folder` is a
// folder afterwards.
bool MakePrivateFolder(const QString& folder);

// Takes any access of the group and of others away from an existing file or
// folder (made by an older version or another tool). A link is left alone.
// True when nothing was open to them afterwards.
bool KeepPrivate(const QString& path);

} // namespace db
