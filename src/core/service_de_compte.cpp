/*
 * Resolves the account service's base address in a fixed order: the address set at run time, then
 * the environment's, then the built-in default. The set address is shared between threads and is
 * touched only under the mutex.
 */
#include "core/service_de_compte.h"

#include <QUrl>

#include <mutex>

namespace quelso {

namespace {

std::mutex verrou;
QString adressePosee;

QString adresseDeLEnvironnement()
{
    // Read once, at the first call that needs it; later changes to the environment have no effect.
    static const QString lue = qEnvironmentVariable("QUELSO_SERVICE_DE_COMPTE").trimmed();
    return lue;
}

} // namespace

QString adresseDuServiceDeCompte()
{
    std::lock_guard garde(verrou);
    if (!adressePosee.isEmpty())
        return adressePosee;
    const QString environnement = adresseDeLEnvironnement();
    return environnement.isEmpty() ? kServiceDeCompteParDefaut : environnement;
}

void poserAdresseDuServiceDeCompte(const QString &adresse)
{
    std::lock_guard garde(verrou);
    adressePosee = adresse.trimmed();
}

QString hoteDuServiceDeCompte(const QString &adresse)
{
    const QUrl url(adresse.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString hote = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                       .toString(QUrl::FullyEncoded);
    while (hote.endsWith(QLatin1Char('/')))
        hote.chop(1);
    return hote;
}

} // namespace quelso
