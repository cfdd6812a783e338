#include "db/Cp1252.h"
#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifndef Q_OS_WIN
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using db::secret::Status;

Q_DECLARE_METATYPE(db::secret::Status)

namespace {

const QString kSecret = QStringLiteral("contraseña-Ñ€1");

#ifdef Q_OS_WIN
#define REQUIRE_KEY_FILE() QSKIP("Windows keeps no key file")
const QString kForeignMarker = QStringLiteral("ZQS1:");
#else
#define REQUIRE_KEY_FILE() \
    do {                   \
    } while (false)
const QString kForeignMarker = QStringLiteral("ZQW1:");

struct FileMode {
    bool exists = false;
    mode_t type = 0;
    mode_t permissions = 0;
    uid_t owner = 0;
};

FileMode modeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_mode & S_IFMT, st.st_mode & 07777, st.st_uid};
}

// Sealed the way a stored value is, with the user's own key, but by someone
// who binds other associated data (or none) to it.
QString sealedElsewhere(const QByteArray& key, const QByteArray& label, const QByteArray& clear)
{
    QByteArray out(12 + clear.size() + 16, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* body = nonce + 12;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    bool ok = ctx && key.size() == 32 && RAND_bytes(nonce, 12) == 1
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                              reinterpret_cast<const unsigned char*>(key.constData()), nonce) == 1;
    if (ok && !label.isEmpty())
        ok = EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(label.constData()),
                               static_cast<int>(label.size())) == 1;
    ok = ok
        && EVP_EncryptUpdate(ctx, body, &n, reinterpret_cast<const unsigned char*>(clear.constData()),
                             static_cast<int>(clear.size())) == 1
        && EVP_EncryptFinal_ex(ctx, body + n, &n) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, body + clear.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? QStringLiteral("ZQS1:") + QString::fromLatin1(out.toBase64()) : QString();
}
#endif

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    return true;
}

// A protected value with one byte of its binary body changed; a negative
// index counts from the end.
QString flipByte(const QString& stored, int index)
{
    const qsizetype marker = 5;
    QByteArray body = QByteArray::fromBase64(stored.mid(marker).toLatin1());
    body[index < 0 ? body.size() + index : index] ^= 0x01;
    return stored.left(marker) + QString::fromLatin1(body.toBase64());
}

} // namespace

class SecretTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void sameSecretProtectsDifferently();
    void storedValueKinds_data();
    void storedValueKinds();
    void damagedValueIsUnreadable_data();
    void damagedValueIsUnreadable();
    void ciphertextFromElsewhereIsUnreadable_data();
    void ciphertextFromElsewhereIsUnreadable();
    void lostOrChangedKeyIsUnreadable_data();
    void lostOrChangedKeyIsUnreadable();
    void keyFileIsPrivateAndReused();
    void plantedKeyFileIsRefused_data();
    void plantedKeyFileIsRefused();
    void databaseHoldsNoClearPassword();
    void databaseBuildNeedsTheKeyOnlyForAPassword_data();
    void databaseBuildNeedsTheKeyOnlyForAPassword();
    void olderDatabaseGetsItsPasswordProtected();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString keyFolder_;
    QString keyFile_;
};

void SecretTest::initTestCase()
{
    // Should a test forget its own folder, the key still lands outside the
    // user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
}

void SecretTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Not made yet: the first protection has to make it.
    keyFolder_ = dir_->filePath(QStringLiteral("config/Zelqor"));
    keyFile_ = keyFolder_ + QLatin1Char('/') + QLatin1String(db::secret::kKeyFileName);
    db::secret::SetKeyFolder(keyFolder_);
}

void SecretTest::cleanup()
{
    db::secret::SetKeyFolder({});
    dir_.reset();
}

void SecretTest::roundTrip_data()
{
    QTest::addColumn<QString>("clear");
    QTest::newRow("ascii") << QStringLiteral("12345678a");
    QTest::newRow("accented") << QStringLiteral("contraseña");
    QTest::newRow("accents and signs of the code page") << QStringLiteral("ÁÉÍÓÚÜÑáéíóúüñ€¿¡°");
    QTest::newRow("quotes, blanks and SQL") << QStringLiteral(" a'b\"c; DROP TABLE Empresa; -- ");
    QTest::newRow("one character") << QStringLiteral("x");
    QTest::newRow("long") << QString(600, QLatin1Char('k'));
}

void SecretTest::roundTrip()
{
    QFETCH(QString, clear);
    QString error;
    const QString stored = db::secret::Protect(clear, &error);
    QVERIFY2(!stored.isEmpty(), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(db::secret::IsProtected(stored));
    // Must survive the Windows-1252 TEXT column byte for byte.
    QVERIFY(isPrintableAscii(stored));
    QCOMPARE(db::fromCp1252(db::toCp1252(stored)), stored);

    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Opened);
    QCOMPARE(opened.clear, clear);
    QVERIFY(opened.reason.isEmpty());
}

void SecretTest::sameSecretProtectsDifferently()
{
    const QString first = db::secret::Protect(kSecret);
    const QString second = db::secret::Protect(kSecret);
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
    QCOMPARE(db::secret::Unprotect(first).clear, kSecret);
    QCOMPARE(db::secret::Unprotect(second).clear, kSecret);
}

void SecretTest::storedValueKinds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("clear");
    QTest::newRow("nothing stored") << QString() << Status::Empty << QString();
    QTest::newRow("clear value of an older database")
        << QStringLiteral("12345678a") << Status::Legacy << QStringLiteral("12345678a");
    QTest::newRow("accented clear value")
        << QStringLiteral("contraseña") << Status::Legacy << QStringLiteral("contraseña");
    QTest::newRow("clear value keeps its blanks")
        << QStringLiteral(" pw ") << Status::Legacy << QStringLiteral(" pw ");
    QTest::newRow("marker in lower case is not a marker")
        << QStringLiteral("zqs1:abc") << Status::Legacy << QStringLiteral("zqs1:abc");
    QTest::newRow("protected on the other kind of system")
        << kForeignMarker + QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=")
        << Status::Unreadable << QString();
}

void SecretTest::storedValueKinds()
{
    QFETCH(QString, stored);
    QFETCH(Status, status);
    QFETCH(QString, clear);
    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, status);
    QCOMPARE(opened.clear, clear);
    QCOMPARE(opened.reason.isEmpty(), status != Status::Unreadable);
    QCOMPARE(db::secret::IsProtected(stored), status == Status::Unreadable);
}

void SecretTest::damagedValueIsUnreadable_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("first byte flipped") << QStringLiteral("flip 0");
    QTest::newRow("middle byte flipped") << QStringLiteral("flip 14");
    QTest::newRow("last byte flipped") << QStringLiteral("flip -1");
    QTest::newRow("cut short") << QStringLiteral("cut");
    QTest::newRow("text appended") << QStringLiteral("append");
    QTest::newRow("marker alone") << QStringLiteral("marker");
    QTest::newRow("not base64") << QStringLiteral("not base64");
    QTest::newRow("too short for nonce and tag") << QStringLiteral("short");
}

void SecretTest::damagedValueIsUnreadable()
{
    QFETCH(QString, damage);
    const QString good = db::secret::Protect(kSecret);
    QVERIFY(!good.isEmpty());
    const QString marker = good.left(5);

    QString stored;
    if (damage.startsWith(QLatin1String("flip ")))
        stored = flipByte(good, damage.mid(5).toInt());
    else if (damage == QLatin1String("cut"))
        stored = good.left(good.size() - 4);
    else if (damage == QLatin1String("append"))
        stored = good + QStringLiteral("QUJD");
    else if (damage == QLatin1String("marker"))
        stored = marker;
    else if (damage == QLatin1String("not base64"))
        stored = marker + QStringLiteral("ñ*!?");
    else
        stored = marker + QString::fromLatin1(QByteArray(20, 'z').toBase64());
    QVERIFY(stored != good);

    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Unreadable);
    QVERIFY(opened.clear.isEmpty());
    QVERIFY(!opened.reason.isEmpty());
    QVERIFY(!opened.reason.contains(kSecret));
}

void SecretTest::ciphertextFromElsewhereIsUnreadable_data()
{
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("nothing bound") << QByteArray();
    QTest::newRow("another program's label") << QByteArray("Other program secret v1");
}

void SecretTest::ciphertextFromElsewhereIsUnreadable()
{
    REQUIRE_KEY_FILE();
#ifndef Q_OS_WIN
    QFETCH(QByteArray, label);
    QVERIFY(!db::secret::Protect(kSecret).isEmpty());
    const QString stored = sealedElsewhere(readAll(keyFile_), label, kSecret.toUtf8());
    QVERIFY(!stored.isEmpty());

    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Unreadable);
    QVERIFY(opened.clear.isEmpty());
#endif
}

void SecretTest::lostOrChangedKeyIsUnreadable_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("key file removed") << QStringLiteral("remove file");
    QTest::newRow("key folder removed") << QStringLiteral("remove folder");
    QTest::newRow("another key in its place") << QStringLiteral("other key");
    QTest::newRow("key folder moved elsewhere") << QStringLiteral("other folder");
}

void SecretTest::lostOrChangedKeyIsUnreadable()
{
    REQUIRE_KEY_FILE();
    QFETCH(QString, change);
    const QString stored = db::secret::Protect(kSecret);
    QVERIFY(!stored.isEmpty());

    if (change == QLatin1String("remove file")) {
        QVERIFY(QFile::remove(keyFile_));
    } else if (change == QLatin1String("remove folder")) {
        QVERIFY(QDir(keyFolder_).removeRecursively());
    } else if (change == QLatin1String("other key")) {
        // Another user's key: made the same way, in a folder of its own.
        const QString other = dir_->filePath(QStringLiteral("other"));
        db::secret::SetKeyFolder(other);
        QVERIFY(!db::secret::Protect(QStringLiteral("x")).isEmpty());
        db::secret::SetKeyFolder(keyFolder_);
        QVERIFY(QFile::remove(keyFile_));
        QVERIFY(QFile::copy(other + QStringLiteral("/secret.key"), keyFile_));
    } else {
        db::secret::SetKeyFolder(dir_->filePath(QStringLiteral("elsewhere")));
    }
    const QString folderNow = db::secret::KeyFolder();
    const bool folderExisted = QFileInfo::exists(folderNow);

    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Unreadable);
    QVERIFY(opened.clear.isEmpty());
    QVERIFY(!opened.reason.contains(kSecret));
    // Reading never makes a key (that would hide the loss of the old one).
    QCOMPARE(QFileInfo::exists(folderNow), folderExisted);
    QCOMPARE(QFileInfo::exists(folderNow + QStringLiteral("/secret.key")),
             change == QLatin1String("other key"));
}

void SecretTest::keyFileIsPrivateAndReused()
{
    REQUIRE_KEY_FILE();
#ifndef Q_OS_WIN
    // With nothing masked, only the program's own modes keep the key private.
    const mode_t previous = ::umask(0);
    const QString first = db::secret::Protect(kSecret);
    ::umask(previous);
    QVERIFY(!first.isEmpty());

    const FileMode folder = modeOf(keyFolder_);
    QVERIFY(folder.exists);
    QCOMPARE(folder.type, mode_t(S_IFDIR));
    QCOMPARE(folder.permissions, mode_t(0700));
    const FileMode file = modeOf(keyFile_);
    QVERIFY(file.exists);
    QCOMPARE(file.type, mode_t(S_IFREG));
    QCOMPARE(file.permissions, mode_t(0600));
    QCOMPARE(file.owner, ::geteuid());
    const QByteArray key = readAll(keyFile_);
    QCOMPARE(key.size(), 32);
    // Only the key: nothing half-made left beside it.
    QCOMPARE(QDir(keyFolder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("secret.key")});

    const QString second = db::secret::Protect(kSecret);
    QCOMPARE(readAll(keyFile_), key);
    QCOMPARE(db::secret::Unprotect(first).clear, kSecret);
    QCOMPARE(db::secret::Unprotect(second).clear, kSecret);
#endif
}

void SecretTest::plantedKeyFileIsRefused_data()
{
    QTest::addColumn<QString>("plant");
    QTest::newRow("symbolic link to a good key") << QStringLiteral("symlink");
    QTest::newRow("readable by others") << QStringLiteral("mode 0604");
    QTest::newRow("readable by the group") << QStringLiteral("mode 0640");
    QTest::newRow("folder open to others") << QStringLiteral("folder 0777");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
    QTest::newRow("a FIFO in its place") << QStringLiteral("fifo");
    QTest::newRow("a key of the wrong size") << QStringLiteral("short key");
}

void SecretTest::plantedKeyFileIsRefused()
{
    REQUIRE_KEY_FILE();
#ifndef Q_OS_WIN
    QFETCH(QString, plant);
    const QString stored = db::secret::Protect(kSecret);
    QVERIFY(!stored.isEmpty());
    const QByteArray goodKey = readAll(keyFile_);
    const QByteArray path = QFile::encodeName(keyFile_);

    const QString moved = dir_->filePath(QStringLiteral("moved.key"));
    if (plant == QLatin1String("symlink")) {
        QVERIFY(QFile::rename(keyFile_, moved));
        QVERIFY(QFile::link(moved, keyFile_));
    } else if (plant.startsWith(QLatin1String("mode "))) {
        QVERIFY(::chmod(path.constData(), plant.mid(5).toUInt(nullptr, 8)) == 0);
    } else if (plant == QLatin1String("folder 0777")) {
        QVERIFY(::chmod(QFile::encodeName(keyFolder_).constData(), 0777) == 0);
    } else {
        QVERIFY(QFile::remove(keyFile_));
        if (plant == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(keyFile_));
        else if (plant == QLatin1String("fifo"))
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        else
            QVERIFY(writeFile(keyFile_, goodKey.left(31)));
    }
    const FileMode before = modeOf(keyFile_);

    QString error;
    QVERIFY(db::secret::Protect(kSecret, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!error.contains(kSecret));

    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Unreadable);
    QVERIFY(opened.clear.isEmpty());
    QVERIFY(!opened.reason.contains(kSecret));

    // Refused, not repaired or replaced: whatever was planted is still there.
    const FileMode after = modeOf(keyFile_);
    QCOMPARE(after.type, before.type);
    QCOMPARE(after.permissions, before.permissions);
    if (plant == QLatin1String("symlink"))
        QCOMPARE(readAll(moved), goodKey);
#endif
}

void SecretTest::databaseHoldsNoClearPassword()
{
    const QString path = dir_->filePath(QStringLiteral("FastZelqor.db"));
    const QString password = QStringLiteral("contraseña-demo'; --");
    QString error;
    QVERIFY2(db::BuildDatabase(path, password, &error), qPrintable(error));

    QString stored;
    {
        db::DataSource ds(path);
        const auto rows = ds.QueryArray(QStringLiteral("SELECT Clave FROM Empresa"));
        QCOMPARE(rows.size(), 1);
        stored = rows[0][0].toString();
    }
    QVERIFY(db::secret::IsProtected(stored));
    const auto opened = db::secret::Unprotect(stored);
    QCOMPARE(opened.status, Status::Opened);
    QCOMPARE(opened.clear, password);

    // Not in the column, and not anywhere else in the file either.
    const QByteArray file = readAll(path);
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains(db::toCp1252(password)));
    QVERIFY(!file.contains(password.toUtf8()));
    QVERIFY(!file.contains(QByteArrayLiteral("contrase")));
}

void SecretTest::databaseBuildNeedsTheKeyOnlyForAPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("built");
    QTest::newRow("password that cannot be protected") << QStringLiteral("s3cret-pw") << false;
    QTest::newRow("no password: nothing to protect") << QString() << true;
}

void SecretTest::databaseBuildNeedsTheKeyOnlyForAPassword()
{
    QFETCH(QString, password);
    QFETCH(bool, built);
#ifdef Q_OS_WIN
    QSKIP("Windows keeps no key file to break");
#endif
    // A key folder that is a plain file: no key can be read or made.
    QVERIFY(QDir().mkpath(QFileInfo(keyFolder_).absolutePath()));
    QVERIFY(writeFile(keyFolder_, "not a folder"));

    const QString path = dir_->filePath(QStringLiteral("FastZelqor.db"));
    QString error;
    QCOMPARE(db::BuildDatabase(path, password, &error), built);
    QCOMPARE(QFileInfo::exists(path), built);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".tmp")));
    if (!built) {
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(password));
    } else {
        db::DataSource ds(path);
        QCOMPARE(ds.QueryArray(QStringLiteral("SELECT Clave FROM Empresa"))[0][0].toString(),
                 QString());
    }
}

void SecretTest::olderDatabaseGetsItsPasswordProtected()
{
    const QString path = dir_->filePath(QStringLiteral("FastZelqor.db"));
    QVERIFY(db::BuildDatabase(path));
    const auto clave = [&] {
        db::DataSource ds(path);
        return ds.QueryArray(QStringLiteral("SELECT Clave FROM Empresa"))[0][0].toString();
    };
    // Empty: nothing to protect.
    QVERIFY(db::ProtectStoredPassword(path));
    QCOMPARE(clave(), QString());

    {
        db::DataSource ds(path);
        QVERIFY(ds.Execute(QStringLiteral("UPDATE Empresa SET Clave = ?"), {QStringLiteral("contraseña vieja")}));
    }
    QString error;
    QVERIFY2(db::ProtectStoredPassword(path, &error), qPrintable(error));
    const QString stored = clave();
    QVERIFY(db::secret::IsProtected(stored));
    QCOMPARE(db::secret::Unprotect(stored).clear, QStringLiteral("contraseña vieja"));

    // Laying the folder out again leaves a protected value as it is.
    QVERIFY(db::ProtectStoredPassword(path));
    QCOMPARE(clave(), stored);

    QVERIFY(!db::ProtectStoredPassword(dir_->filePath(QStringLiteral("missing.db")), &error));
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("missing.db"))));
}

QTEST_GUILESS_MAIN(SecretTest)
#include "tst_secret.moc"
