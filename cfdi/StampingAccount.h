#pragma once
// The stamping-service account of the user running the program: which service stamps the
// receipts, and its user and password. Kept in the user's own settings (not in the payroll
// database, which other users of the machine may share); the password only protected.
#include "cfdi/Recibo.h"

#include <QString>

namespace cfdi {

// The offline sandbox of the document library: stamps for tests, with no fiscal value.
inline const QString kSandboxService = QStringLiteral("sandbox");

struct StampingSettings {
    QString service;  // empty reads as the sandbox
    QString user;
    QString protectedPassword;  // as stored
};

StampingSettings LoadStampingSettings();

// Stores the service and user; a non-empty `typedPassword` replaces the stored one, protected.
// False, with the reason, when the password cannot be protected (nothing is stored then).
bool SaveStampingSettings(const QString& service, const QString& user, const QString& typedPassword,
                          QString* error = nullptr);

// Whether the service needs an account: every real provider does; the sandbox does not.
bool NeedsAccount(const QString& service);

// Whether the service's stamps have fiscal value: a provider's production service, not the
// sandbox nor a provider's demo ("finkok-demo", "sw-test").
bool HasFiscalValue(const QString& service);

// "Probar conexión": asks the service whether it accepts the account, stamping nothing. True when
// it does; `message` says in Spanish what happened (connected, wrong account, no network, a server
// certificate not trusted), never the password.
bool TestStampingService(const StampingAccount& account, QString* message);

// The account for one stamping call, its password in the clear. False, with the operator's
// reason, when a real service has no user or password, or the stored password no longer opens.
bool OpenStampingAccount(StampingAccount* account, QString* reason);

}  // namespace cfdi
