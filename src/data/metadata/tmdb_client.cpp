#include "data/metadata/tmdb_client.h"

namespace quelso {

namespace {

OptionsHttp optionsDuRelais(const QString &serviceDeCompte)
{
    OptionsHttp options;
    QString hote = serviceDeCompte;
    while (hote.endsWith(QLatin1Char('/')))
        hote.chop(1);
    options.adresseDeBase = hote + TmdbClient::kCheminDuRelais;
    options.delaiConnexion = TmdbClient::kDelaiConnexion;
    options.delaiReception = TmdbClient::kDelaiReception;
    return options;
}

} // namespace

TmdbClient::TmdbClient(TorvDb &db, const QString &serviceDeCompte)
    : db_(db), reseau_(optionsDuRelais(serviceDeCompte))
{
}

} // namespace quelso
