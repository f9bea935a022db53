#pragma once
// Where the maker's account service answers: a setting of the program, read
// by every execution context (the account sync and the TMDB relay live there).
// Its default is our service; the environment variable
// QUELSO_SERVICE_DE_COMPTE replaces it for the whole run (a staging service,
// a local one under test). Only https addresses are used, or plain http to
// the loopback interface (see `adresseDeServiceSure`).
#include <QString>

namespace quelso {

// The base address of the account service; its path ends in "/quelso-sync".
inline const QString kServiceDeCompteParDefaut = QStringLiteral("https://compte.quelso.app/quelso-sync");

// The base address in force. Safe from any thread.
QString adresseDuServiceDeCompte();
// Replaces it for the rest of the run (tests); an empty text restores the
// default or the environment's.
void poserAdresseDuServiceDeCompte(const QString &adresse);

// The service's host address (scheme, host and port, no path): what the
// service's own paths follow. Empty when the address has no host.
QString hoteDuServiceDeCompte(const QString &adresse);

} // namespace quelso
