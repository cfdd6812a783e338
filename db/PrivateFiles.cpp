/*
 * Creates files and folders only their owner can read or write: on POSIX through open, mkdir and
 * chmod with owner-only modes, and on Windows through plain Qt calls that leave access to the
 * folder's own rules.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace db {

#ifndef Q_OS_WIN

bool CreatePrivateFile(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    // O_EXCL fails when the file exists and O_NOFOLLOW refuses a symbolic link as the last
    // component.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // The umask can only take bits away, never add; this makes it exact.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}

bool MakePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    if (::mkdir(name.constData(), S_IRWXU) != 0)
        return errno == EEXIST && QFileInfo(folder).isDir();
    return ::chmod(name.constData(), S_IRWXU) == 0;
}

bool KeepPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    const mode_t open = st.st_mode & (S_IRWXG | S_IRWXO);
    // The mask 07700 keeps the owner's bits and the setuid, setgid and sticky bits, clearing every
    // group and other bit.
    return open == 0 || ::chmod(name.constData(), st.st_mode & 07700) == 0;
}

#else

bool CreatePrivateFile(const QString& file)
{
    QFile created(file);
    return created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool MakePrivateFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() || QDir().mkpath(folder);
}

bool KeepPrivate(const QString& path)
{
    return QFileInfo::exists(path);
}

#endif

} // namespace db
