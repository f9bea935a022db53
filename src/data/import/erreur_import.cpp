#include "data/import/erreur_import.h"

#include "core/regex_ecma.h"

#include <initializer_list>

namespace quelso {

namespace {

bool contientUn(const QString &texte, std::initializer_list<const char16_t *> morceaux)
{
    for (const char16_t *m : morceaux)
        if (texte.contains(QStringView(m)))
            return true;
    return false;
}

} // namespace

QString messageErreurImport(const QString &texte, const QString &langue, bool xtream)
{
    const bool fr = langue == u"fr";
    const QString bas = texte.toLower();
    if (contientUn(bas, {u"sqlite", u"no such column", u"no such table", u"sql logic error", u"database is locked"}))
        return QStringLiteral("Erreur interne de l'application, pas de votre abonnement. Le catalogue n'a pas pu etre "
                              "enregistre ; relancez QUELSO et reessayez.");
    if (contientUn(bas, {u"socket", u"timeout", u"timed out", u"failed host lookup", u"connection", u"network",
                         u"handshake"}))
        return fr ? QStringLiteral("Le serveur n'a pas répondu. Vérifiez l'adresse et vos identifiants.")
                  : QStringLiteral("The server did not respond. Check the address and your credentials.");
    if (contientUn(bas, {u"401", u"403", u"unauthorized", u"forbidden", u"auth", u"identifiants refus"}))
        return fr ? QStringLiteral("Identifiants refusés par le panel.")
                  : QStringLiteral("Credentials rejected by the panel.");

    // The HTTP client's own wording of a refused status, case as written.
    static const RegexEcma statut(uR"(status code of (\d{3}))");
    if (const CorrespondanceEcma m = statut.chercher(texte)) {
        const QString chiffres = m.texte(1);
        const int n = chiffres.toInt();
        if (n == 404)
            return fr ? QStringLiteral("Adresse introuvable sur ce serveur (HTTP 404). Vérifiez l'adresse du panel.")
                      : QStringLiteral("Address not found on this server (HTTP 404). Check the panel address.");
        if (n == 421 || n == 429 || n >= 500)
            return fr ? QStringLiteral("Le serveur de votre fournisseur ne répond pas (HTTP ") + chiffres
                            + QStringLiteral("). Ce n'est ni l'application ni vos identifiants : le panel est "
                                             "momentanément hors service. Réessayez plus tard.")
                      : QStringLiteral("Your provider's server is not responding (HTTP ") + chiffres
                            + QStringLiteral("). This is neither the app nor your credentials: the panel is "
                                             "temporarily down. Try again later.");
        return xtream ? QStringLiteral("Le panel a refusé la requête (HTTP ") + chiffres
                            + QStringLiteral("). Verifiez l'adresse du serveur et vos identifiants.")
                      : QStringLiteral("La liste a refusé la requête (HTTP ") + chiffres + QStringLiteral(").");
    }
    if (xtream)
        return QStringLiteral("Le panel n'a pas repondu comme attendu.");
    return fr ? QStringLiteral("Liste M3U invalide.") : QStringLiteral("Invalid M3U playlist.");
}

} // namespace quelso
