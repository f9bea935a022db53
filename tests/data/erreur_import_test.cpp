// labels: unit
// The sentences made of import failure texts: the order of the rules, the
// HTTP client's own wording of a refused status, both languages and both
// kinds of source. The real transport failures are fed to it by the M3U
// import tests.
#include "data/import/erreur_import.h"

#include <gtest/gtest.h>

using namespace quelso;

TEST(MessageErreurImport, ReglesDansLeurOrdre)
{
    const QString interne = QStringLiteral("Erreur interne de l'application, pas de votre abonnement. Le catalogue n'a "
                                           "pas pu etre enregistre ; relancez QUELSO et reessayez.");
    const QString silence = QStringLiteral("Le serveur n'a pas répondu. Vérifiez l'adresse et vos identifiants.");
    const QString enPanne = QStringLiteral("Le serveur de votre fournisseur ne répond pas (HTTP %1). Ce n'est ni "
                                           "l'application ni vos identifiants : le panel est momentanément hors "
                                           "service. Réessayez plus tard.");
    struct Cas {
        QString texte;
        const char *langue;
        bool xtream;
        QString attendu;
    };
    const std::vector<Cas> cas{
        {"database is locked (timeout)", "en", true, interne},
        {"SQLITE_BUSY", "fr", false, interne},
        {"no such table: vod", "en", false, interne},
        {"connection error avec h : refused, reponse refusee de h : status code of 503", "fr", true, silence},
        {"receive timeout : aucun octet recu de h en 60 s", "en", false,
         "The server did not respond. Check the address and your credentials."},
        {"Identifiants refusés par le panel.", "fr", true, "Identifiants refusés par le panel."},
        {"Identifiants refusés par le panel.", "en", true, "Credentials rejected by the panel."},
        {"reponse refusee de h : status code of 401", "fr", false, "Identifiants refusés par le panel."},
        {"reponse refusee de h : status code of 404", "fr", true,
         "Adresse introuvable sur ce serveur (HTTP 404). Vérifiez l'adresse du panel."},
        {"reponse refusee de h : status code of 404", "en", false,
         "Address not found on this server (HTTP 404). Check the panel address."},
        {"reponse refusee de h : status code of 429", "fr", false, enPanne.arg(429)},
        {"reponse refusee de h : status code of 421", "fr", true, enPanne.arg(421)},
        {"reponse refusee de h : status code of 502", "en", true,
         "Your provider's server is not responding (HTTP 502). This is neither the app nor your credentials: the "
         "panel is temporarily down. Try again later."},
        {"reponse refusee de h : status code of 410", "fr", false, "La liste a refusé la requête (HTTP 410)."},
        {"reponse refusee de h : status code of 410", "en", false, "La liste a refusé la requête (HTTP 410)."},
        {"reponse refusee de h : status code of 418", "en", true,
         "Le panel a refusé la requête (HTTP 418). Verifiez l'adresse du serveur et vos identifiants."},
        {"reponse refusee de h : Status Code Of 404", "fr", false, "Liste M3U invalide."},
        {"Réponse inattendue du panel (pas un objet JSON).", "fr", true, "Le panel n'a pas repondu comme attendu."},
        {"", "fr", false, "Liste M3U invalide."},
        {"", "en", false, "Invalid M3U playlist."},
        {"", "en", true, "Le panel n'a pas repondu comme attendu."},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.texte.toStdString() + " / " + c.langue);
        EXPECT_EQ(messageErreurImport(c.texte, QString::fromUtf8(c.langue), c.xtream).toStdString(),
                  c.attendu.toStdString());
    }
}
