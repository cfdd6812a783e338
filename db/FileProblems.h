#pragma once

#include <QString>

namespace db {

// Reasons a data file cannot be made or read, in Spanish and in the words of
// an office operator, for the messages that tell them what went wrong. Each
// is one sentence ending in a full stop; paths are shown with the system's
// separators.
//
// The system's own error text is not used: it comes in English, and for a
// failed open SQLite keeps only the last of the calls it tried, which often
// names the wrong cause. Looking at the folder itself gives the real one.

// Why nothing can be written in `folder`: it does not exist, part of its path
// is a file, or the user may not write there. Empty when a file can be made
// in it. Finding out makes (and at once removes) a small hidden file there.
QString FolderWriteProblem(const QString& folder);

// Why `file` cannot be written: a folder stands in its place, or one of the
// reasons of FolderWriteProblem for its folder. Empty when none applies.
QString FileWriteProblem(const QString& file);

// Why `file` cannot be read: it is missing, a folder, or the user may not
// read it. Empty when none applies.
QString FileReadProblem(const QString& file);

// An SQLite result code (primary or extended) as a sentence, ending with the
// code itself for whoever gives support.
QString DescribeSqliteCode(int code);

} // namespace db
