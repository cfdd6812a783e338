#include "cfdi/StampingAccount.h"

#include "cfdi/Cfdi33.h"

#include "db/Secret.h"

#include <QSettings>

namespace cfdi {

namespace {
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zelqor"), QStringLiteral("Zelqor"));
}
}  // namespace

StampingSettings LoadStampingSettings()
{
    const QSettings settings = userSettings();
    StampingSettings s;
    s.service = settings.value(QStringLiteral("StampingService")).toString();
    s.user = settings.value(QStringLiteral("StampingUser")).toString();
    s.protectedPassword = settings.value(QStringLiteral("StampingPassword")).toString();
    return s;
}

bool SaveStampingSettings(const QString& service, const QString& user, const QString& typedPassword, QString* error)
{
    QString stored;
    if (!typedPassword.isEmpty()) {
        stored = db::secret::Protect(typedPassword, error);
        if (stored.isEmpty())
            return false;
    }
    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("StampingService"), service.trimmed());
    settings.setValue(QStringLiteral("StampingUser"), user.trimmed());
    if (!stored.isEmpty())
        settings.setValue(QStringLiteral("StampingPassword"), stored);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("no se pudo escribir la configuración del usuario");
        return false;
    }
    return true;
}

bool HasFiscalValue(const QString& service)
{
    const QString name = service.trimmed().toLower();
    return NeedsAccount(name) && name != QStringLiteral("finkok-demo") && name != QStringLiteral("sw-test");
}

bool NeedsAccount(const QString& service)
{
    return !service.trimmed().isEmpty() && service.trimmed() != kSandboxService;
}

bool TestStampingService(const StampingAccount& account, QString* message)
{
    const int h = CfdiDoc_New(QStringLiteral("4.0"));
    CfdiDoc_SetPACInfo(h, account.user, account.password);
    CfdiDoc_SetStampingService(h, account.service.trimmed().isEmpty() ? kSandboxService : account.service.trimmed());
    const int result = CfdiDoc_ProbarServicio(h);
    *message = CfdiDoc_GetValue(h, 2);
    CfdiDoc_Free(h);
    return result == 0;
}

bool OpenStampingAccount(StampingAccount* account, QString* reason)
{
    const StampingSettings s = LoadStampingSettings();
    account->service = s.service.trimmed().isEmpty() ? kSandboxService : s.service.trimmed();
    account->user = s.user;
    db::secret::Unprotected password = db::secret::Unprotect(s.protectedPassword);
    if (password.status == db::secret::Status::Unreadable) {
        *reason = QStringLiteral("La contraseña guardada de la cuenta de timbrado no se puede leer (%1). "
                                 "Escríbala de nuevo en Datos Fiscales, página \"Detalles de Timbrados\".")
                      .arg(password.reason);
        return false;
    }
    account->password = password.clear;
    password.clear.fill(u'\0');
    if (NeedsAccount(account->service) && (account->user.isEmpty() || account->password.isEmpty())) {
        *reason = QStringLiteral("No hay cuenta de timbrado para el servicio \"%1\". Escriba el usuario y la "
                                 "contraseña en Datos Fiscales, página \"Detalles de Timbrados\".")
                      .arg(account->service);
        return false;
    }
    return true;
}

}  // namespace cfdi
