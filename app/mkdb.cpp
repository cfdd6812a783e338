// Builds a payroll database from the delivered script, for the run folder
// and for packaging:  zelqor_mkdb [--force] <database> [demo-password-file]
//                      zelqor_mkdb --protect <database>
// --protect protects a key password that an older database keeps in the clear.
// The report image file "Paso" is created beside the database when missing.
// The demo password is stored protected for the user running this tool (the
// key sits in that user's configuration folder), so run it as the user who
// will run the program; for anyone else it reads as unreadable and has to be
// typed again in "Datos Fiscales".

#include "db/Database.h"
#include "db/Paso.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: zelqor_mkdb [--force] <database> [demo-password-file]\n"
                         "       zelqor_mkdb --protect <database>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--protect")) > 0) {
        if (args.size() != 1)
            return usage();
        QString error;
        if (!db::ProtectStoredPassword(args.at(0), &error)) {
            std::fprintf(stderr, "zelqor_mkdb: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    if (args.isEmpty() || args.size() > 2)
        return usage();
    const QString path = args.at(0);

    const QFileInfo target(path);
    if (target.exists() && target.size() > 0 && !force) {
        std::fprintf(stderr, "zelqor_mkdb: %s exists; use --force to replace it\n",
                     qPrintable(path));
        return 1;
    }

    QString password;
    if (args.size() == 2) {
        QFile file(args.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zelqor_mkdb: cannot read %s\n", qPrintable(args.at(1)));
            return 1;
        }
        // The password file holds one line; its line end is not part of it.
        password = QString::fromUtf8(file.readAll()).section(QLatin1Char('\n'), 0, 0);
        password.remove(QLatin1Char('\r'));
    }

    QString error;
    if (!db::BuildDatabase(path, password, &error)) {
        std::fprintf(stderr, "zelqor_mkdb: %s\n", qPrintable(error));
        return 1;
    }
    const QString folder = target.absolutePath();
    if (!db::Paso::create(folder, &error)) {
        std::fprintf(stderr, "zelqor_mkdb: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
