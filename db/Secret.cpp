#include "Secret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>

#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>
#else
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace db::secret {
namespace {

const QLatin1String kKeyFilePrefix("ZQS1:");
const QLatin1String kDpapiPrefix("ZQW1:");
#ifdef _WIN32
const QLatin1String kOwnPrefix = kDpapiPrefix;
#else
const QLatin1String kOwnPrefix = kKeyFilePrefix;
#endif

// Bound into every protected value, so a blob made by another program with
// the same key (or the same Windows account) does not open as ours.
constexpr char kLabel[] = "Zelqor per-user secret v1";

std::mutex folderMutex;
QString folderOverride;

// Leaves no copy of a secret in memory that is about to be freed.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

#ifdef _WIN32

bool seal(const QByteArray& plain, QByteArray* sealed, QString* why)
{
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB entropy{static_cast<DWORD>(sizeof kLabel - 1),
                      reinterpret_cast<BYTE*>(const_cast<char*>(kLabel))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Zelqor", &entropy, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        *why = QStringLiteral("la protección de datos de Windows falló (error %1)").arg(GetLastError());
        return false;
    }
    *sealed = QByteArray(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return true;
}

bool unseal(const QByteArray& sealed, QByteArray* plain, QString* why)
{
    DATA_BLOB in{static_cast<DWORD>(sealed.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(sealed.constData()))};
    DATA_BLOB entropy{static_cast<DWORD>(sizeof kLabel - 1),
                      reinterpret_cast<BYTE*>(const_cast<char*>(kLabel))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        *why = QStringLiteral("la protegió otro usuario de Windows o está dañada (error %1)")
                   .arg(GetLastError());
        return false;
    }
    *plain = QByteArray(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

#else // every other system: AES-256-GCM under a key file of the user

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct Key {
    unsigned char bytes[kKeySize];
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Owned by us and closed to everyone else: the only folder where a key may
// be read or made, since whoever can write to the folder can swap the key.
bool openFolder(const QString& folder, bool create, Fd* dir, QString* why)
{
    if (folder.isEmpty()) {
        *why = QStringLiteral("no hay carpeta de configuración para el archivo de llave");
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        const QString parent = QFileInfo(folder).absolutePath();
        QDir().mkpath(parent);
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            *why = QStringLiteral("no se pudo crear la carpeta de la llave %1: %2").arg(folder, systemError(errno));
            return false;
        }
    }
    dir->fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir->fd < 0) {
        *why = errno == ENOENT ? QStringLiteral("no existe la carpeta de la llave %1").arg(folder)
                               : QStringLiteral("no se pudo abrir la carpeta de la llave %1: %2")
                                     .arg(folder, systemError(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(dir->fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = QStringLiteral("la carpeta de la llave %1 no es de este usuario o está abierta a otros")
                   .arg(folder);
        return false;
    }
    return true;
}

enum class KeyRead { Ok, Missing, Refused };

KeyRead readKey(int dir, const QString& folder, Key* key, QString* why)
{
    const QString shown = QDir(folder).filePath(QLatin1String(kKeyFileName));
    Fd file;
    // O_NONBLOCK: a FIFO planted at the key's name must not hang the program.
    file.fd = ::openat(dir, kKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        const int code = errno;
        if (code == ENOENT)
            return KeyRead::Missing;
        *why = code == ELOOP ? QStringLiteral("el archivo de llave %1 es un enlace simbólico").arg(shown)
                             : QStringLiteral("no se pudo abrir el archivo de llave %1: %2").arg(shown, systemError(code));
        return KeyRead::Refused;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        *why = QStringLiteral("el archivo de llave %1 no es un archivo normal de este usuario").arg(shown);
        return KeyRead::Refused;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *why = QStringLiteral("el archivo de llave %1 está abierto a otros usuarios").arg(shown);
        return KeyRead::Refused;
    }
    if (st.st_size != kKeySize) {
        *why = QStringLiteral("el archivo de llave %1 está dañado").arg(shown);
        return KeyRead::Refused;
    }
    std::size_t got = 0;
    while (got < sizeof key->bytes) {
        const ssize_t n = ::read(file.fd, key->bytes + got, sizeof key->bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *why = QStringLiteral("no se pudo leer el archivo de llave %1").arg(shown);
            return KeyRead::Refused;
        }
        got += static_cast<std::size_t>(n);
    }
    return KeyRead::Ok;
}

enum class KeyMade { Made, AlreadyThere, Failed };

// The key is written whole under a private name and then linked to its
// place, which fails rather than replaces when another process got there
// first; so no one ever reads half a key, and no key is ever overwritten.
KeyMade createKey(int dir, const QString& folder, Key* key, QString* why)
{
    unsigned char tag[8];
    if (RAND_bytes(key->bytes, kKeySize) != 1 || RAND_bytes(tag, sizeof tag) != 1) {
        *why = QStringLiteral("no se obtuvieron números aleatorios para una llave nueva");
        return KeyMade::Failed;
    }
    const QByteArray temp = QByteArray(".") + kKeyFileName + ".new-"
                            + QByteArray(reinterpret_cast<const char*>(tag), sizeof tag).toHex();
    Fd file;
    file.fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0) {
        *why = QStringLiteral("no se pudo crear el archivo de llave en %1: %2").arg(folder, systemError(errno));
        return KeyMade::Failed;
    }
    // The umask may take away more than group and others; the owner must read it back.
    bool ok = ::fchmod(file.fd, 0600) == 0;
    std::size_t put = 0;
    while (ok && put < sizeof key->bytes) {
        const ssize_t n = ::write(file.fd, key->bytes + put, sizeof key->bytes - put);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            put += static_cast<std::size_t>(n);
    }
    // A key lost in a crash after the database was written loses the password.
    ok = ok && ::fsync(file.fd) == 0;
    int code = ok ? 0 : errno;
    ::close(file.fd);
    file.fd = -1;
    if (ok && ::linkat(dir, temp.constData(), dir, kKeyFileName, 0) != 0) {
        code = errno;
        ok = false;
    }
    ::unlinkat(dir, temp.constData(), 0);
    if (!ok) {
        if (code == EEXIST)
            return KeyMade::AlreadyThere;
        *why = QStringLiteral("no se pudo escribir el archivo de llave en %1: %2").arg(folder, systemError(code));
        return KeyMade::Failed;
    }
    ::fsync(dir);
    return KeyMade::Made;
}

bool loadKey(bool createWhenMissing, Key* key, QString* why)
{
    const QString folder = KeyFolder();
    Fd dir;
    if (!openFolder(folder, createWhenMissing, &dir, why))
        return false;
    switch (readKey(dir.fd, folder, key, why)) {
    case KeyRead::Ok:
        return true;
    case KeyRead::Refused:
        return false;
    case KeyRead::Missing:
        break;
    }
    if (!createWhenMissing) {
        *why = QStringLiteral("no hay archivo de llave en %1").arg(folder);
        return false;
    }
    switch (createKey(dir.fd, folder, key, why)) {
    case KeyMade::Made:
        return true;
    case KeyMade::Failed:
        return false;
    case KeyMade::AlreadyThere:
        break;
    }
    if (readKey(dir.fd, folder, key, why) == KeyRead::Ok)
        return true;
    if (why->isEmpty())
        *why = QStringLiteral("el archivo de llave en %1 desapareció mientras se creaba").arg(folder);
    return false;
}

bool seal(const QByteArray& plain, QByteArray* sealed, QString* why)
{
    Key key;
    if (!loadKey(true, &key, why))
        return false;
    QByteArray out(kNonceSize + plain.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plain.size();
    CipherContext c;
    int n = 0;
    int last = 0;
    const bool ok = c.ctx && RAND_bytes(nonce, kNonceSize) == 1
        && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1
        && EVP_EncryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kLabel),
                             static_cast<int>(sizeof kLabel - 1)) == 1
        && EVP_EncryptUpdate(c.ctx, body, &n, reinterpret_cast<const unsigned char*>(plain.constData()),
                             static_cast<int>(plain.size())) == 1
        && EVP_EncryptFinal_ex(c.ctx, body + n, &last) == 1
        && n + last == plain.size()
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    if (!ok) {
        *why = QStringLiteral("el cifrado falló");
        return false;
    }
    *sealed = out;
    return true;
}

bool unseal(const QByteArray& sealed, QByteArray* plain, QString* why)
{
    const qsizetype bodySize = sealed.size() - kNonceSize - kTagSize;
    if (bodySize <= 0) {
        *why = QStringLiteral("el valor guardado está dañado");
        return false;
    }
    Key key;
    if (!loadKey(false, &key, why))
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const unsigned char* body = nonce + kNonceSize;
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + bodySize, kTagSize);

    WipedBytes out{QByteArray(bodySize, '\0')};
    auto* clear = reinterpret_cast<unsigned char*>(out.bytes.data());
    CipherContext c;
    int n = 0;
    int last = 0;
    // The final step checks the tag; until it passes, `out` is not the secret.
    const bool ok = c.ctx
        && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1
        && EVP_DecryptUpdate(c.ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(kLabel),
                             static_cast<int>(sizeof kLabel - 1)) == 1
        && EVP_DecryptUpdate(c.ctx, clear, &n, body, static_cast<int>(bodySize)) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1
        && EVP_DecryptFinal_ex(c.ctx, clear + n, &last) > 0
        && n + last == bodySize;
    if (!ok) {
        *why = QStringLiteral("no abre con la llave de este usuario: la protegió otro usuario u otra "
                              "llave, o está dañada");
        return false;
    }
    plain->swap(out.bytes);
    return true;
}

#endif

} // namespace

QString Protect(const QString& clear, QString* error)
{
    if (error)
        error->clear();
    if (clear.isEmpty())
        return {};
    const WipedBytes plain{clear.toUtf8()};
    QByteArray sealed;
    QString why;
    if (!seal(plain.bytes, &sealed, &why)) {
        if (error)
            *error = QStringLiteral("no se pudo proteger: %1").arg(why);
        return {};
    }
    return QString(kOwnPrefix) + QString::fromLatin1(sealed.toBase64());
}

bool IsProtected(const QString& stored)
{
    return stored.startsWith(kKeyFilePrefix) || stored.startsWith(kDpapiPrefix);
}

Unprotected Unprotect(const QString& stored)
{
    if (stored.isEmpty())
        return {Status::Empty, {}, {}};
    if (!IsProtected(stored))
        return {Status::Legacy, stored, {}};
    const auto unreadable = [](const QString& why) {
        return Unprotected{Status::Unreadable, {},
                           QStringLiteral("%1").arg(why)};
    };
    if (!stored.startsWith(kOwnPrefix))
        return unreadable(QStringLiteral("se protegió en otro tipo de sistema"));

    const QByteArray text = stored.mid(kOwnPrefix.size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return unreadable(QStringLiteral("el valor guardado está dañado"));

    WipedBytes plain;
    QString why;
    if (!unseal(*decoded, &plain.bytes, &why))
        return unreadable(why);
    return {Status::Opened, QString::fromUtf8(plain.bytes), {}};
}

void SetKeyFolder(const QString& folder)
{
    const std::lock_guard lock(folderMutex);
    folderOverride = folder;
}

QString KeyFolder()
{
    {
        const std::lock_guard lock(folderMutex);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/Zelqor");
}

} // namespace db::secret
