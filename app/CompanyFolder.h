#pragma once
// The company folder: the folder the program works in, one per company. It holds the company's
// database, report image file, receipts, backups and CSD; the program's own delivered files
// (templates, manual, demo CSD) stay where the program was installed. Plain functions, so the
// choice and the layout are testable without windows; the main window only adds a menu.
#include <QString>
#include <QStringList>

namespace app {

// The files delivered with the program: `<program folder>/../share/zelqor`, as installed
// (/usr/bin/zelqor beside /usr/share/zelqor) and as a build mirrors it (build/bin and
// build/share/zelqor). Empty when that folder does not exist.
QString DeliveredFolder(const QString& programFolder);
// The same for the running program (QCoreApplication::applicationDirPath).
QString DeliveredFolder();

// Where new company folders go: "Zelqor" in the user's home folder.
QString CompaniesRoot();

// The folder opened when no --empresa is given: the most recent company folder that still has
// a database; else the first folder (by name) under `root` that has one; else `root`/Empresa,
// which the first start lays out.
QString DefaultCompanyFolder(const QStringList& recent, const QString& root);

// The company folder a start works in: the folder after "--empresa" (relative to the working
// folder) or, without one, DefaultCompanyFolder of the remembered folders. `error` gets a
// sentence for the operator when "--empresa" has no folder after it (the result is empty then).
QString CompanyFolderFromArguments(const QStringList& arguments, QString* error);

enum class CompanyKind {
    Own,   // the delivered catalogs, no company data and no employees; csd/ empty
    Demo,  // the demo company, with the demo CSD in csd/ and its password stored
};

struct LayoutResult {
    bool ok = false;
    bool laidOut = false;  // the folder had no database and was laid out now
    QString reason;        // why not, for the operator, when !ok
};

// Lays `folder` out on first use, when it has no database: the folder itself, the database
// from the delivered script, Reportes/ (empty: a template copied there wins over the
// delivered one), Recibos/ and Respaldos/ (the user's alone), csd/ (empty for Own; for Demo the
// demo CSD from `delivered`/demo, whose password goes protected into the database). A folder
// that already has a database file, even an empty one, is left untouched.
LayoutResult LayOutCompanyFolder(const QString& folder, CompanyKind kind, const QString& delivered);

// What the operator is told after LayOutCompanyFolder laid a folder out.
QString LaidOutNotice(const QString& folder, CompanyKind kind);

// The company's name as its database holds it; empty when the folder has no database.
QString CompanyName(const QString& folder);
// The main window's caption while it works in `folder`: "Zelqor de Personal - <name> (<folder>)",
// or just "Zelqor de Personal" without a database there.
QString CompanyCaption(const QString& folder);

// The company folders opened lately, newest first, kept in the user's settings.
QStringList RecentCompanies();
void RememberCompany(const QString& folder);
// `recent` with `folder` moved to the front, without duplicates, at most kMaxRecent long.
inline constexpr int kMaxRecent = 6;
QStringList WithRecent(QStringList recent, const QString& folder);

// The user manual: the company folder's own "MANUAL ZELQOR.PDF" when it has one (a build's run
// folder does), else the delivered one.
QString ManualPath(const QString& companyFolder, const QString& delivered);

// Makes `folder` the company the program works in: lays it out on first use (telling the
// operator where it is), makes it the working folder, readies its data files as the start-up
// does (EnsureDataFiles) and, when `settlePending`, settles its pending receipts. Remembered
// among the recent folders. False, with the previous working folder kept, when the folder
// cannot be laid out or its data files cannot be used (the operator has been told).
// `laidOut`, when given, tells whether the folder was laid out now (a new own company then
// has its fiscal data to fill).
bool OpenCompany(const QString& folder, CompanyKind kind = CompanyKind::Own, bool settlePending = true,
                 bool* laidOut = nullptr);

// The first steps of OpenCompany alone, for the start-up, whose entry routine then readies
// the data files: lays the folder out if needed (telling the operator), makes it the working
// folder and remembers it. False after a stop message when it cannot be laid out.
bool EnterCompany(const QString& folder, CompanyKind kind = CompanyKind::Own, bool* laidOut = nullptr);

}  // namespace app
