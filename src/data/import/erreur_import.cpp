/*
 * Turns the raw text of a failed import into what the user reads. The sentence is chosen by
 * looking for known fragments in a fixed order, the first family found winning: database, network,
 * credentials, HTTP status, then a fallback by kind of source. The details take another path: a
 * table of French wordings is rewritten into English, one entry after the other, and whatever
 * matches no entry stays as it is. Both paths work on the text alone and keep nothing between
 * calls but constant tables and patterns, so they can be called in any order.
 */
#include "data/import/erreur_import.h"

#include "core/sans_connexion.h"
#include "core/regex_ecma.h"
#include "l10n/gen/app_localizations.h"

#include <initializer_list>

namespace quelso {

namespace {

// The search is case sensitive: callers pass lowered text, so the fragments must be written in
// lower case too.
bool contientUn(const QString &texte, std::initializer_list<const char16_t *> morceaux)
{
    for (const char16_t *m : morceaux)
        if (texte.contains(QStringView(m)))
            return true;
    return false;
}

// The delay a time-out names ("… en 20 s"), as the HTTP client writes it.
QString secondesNommees(const QString &texte)
{
    // The spaces and the closing word boundary belong to the match: "en 20 s" gives "20" and "en
    // 1,5 s" gives "1,5", while "en 20 sec" gives nothing.
    static const RegexEcma delai(uR"( en (\d+(?:[.,]\d+)?) s\b)");
    if (const CorrespondanceEcma m = delai.chercher(texte))
        return m.texte(1);
    return {};
}

// A transport failure told by what went wrong: no such name, a closed port, a
// server that never connects or never answers. Empty when the text says none
// of these.
QString messageDeReseau(const QString &texte, const QString &bas, bool fr)
{
    // A wrong name or a closed port needs no delay in its sentence, so both are settled before the
    // delay is looked for.
    const SansConnexion sans = sansConnexion(texte);
    if (sans == SansConnexion::nomInconnu)
        return textes(fr).importErrorUnknownHost();
    if (sans == SansConnexion::portFerme)
        return textes(fr).importErrorConnectionRefused();
    const QString secondes = secondesNommees(texte);
    // Both sentences below quote the delay; without one, the empty result sends the caller to its
    // general "no response" sentence.
    if (secondes.isEmpty())
        return {};
    if (bas.contains(u"connection timeout"))
        return textes(fr).importErrorNoConnectionIn(secondes);
    if (contientUn(bas, {u"receive timeout", u"send timeout", u"transfert trop lent"}))
        return textes(fr).importErrorNoAnswerIn(secondes);
    return {};
}

} // namespace

QString messageErreurImport(const QString &texte, const QString &langue, bool xtream)
{
    const bool fr = langue == u"fr";
    const QString bas = texte.toLower();
    // Database words come first, so that a text that also mentions a connection or a time-out is
    // still told as an internal error.
    if (contientUn(bas, {u"sqlite", u"no such column", u"no such table", u"sql logic error", u"database is locked"}))
        return textes(fr).importErrorInternal();
    if (contientUn(bas, {u"socket", u"timeout", u"timed out", u"failed host lookup", u"connection", u"network",
                         u"handshake"})) {
        // The words tested above are broad; the precise cause is tried first, and the general
        // sentence serves when none is recognised.
        if (const QString precis = messageDeReseau(texte, bas, fr); !precis.isEmpty())
            return precis;
        return textes(fr).importErrorNoResponse();
    }
    // A 401 or 403 stops here, so the status test below only sees the other codes.
    if (contientUn(bas, {u"401", u"403", u"unauthorized", u"forbidden", u"auth", u"identifiants refus"}))
        return textes(fr).importErrorCredentialsRejected();

    // The HTTP client's own wording of a refused status, case as written.
    static const RegexEcma statut(uR"(status code of (\d{3}))");
    if (const CorrespondanceEcma m = statut.chercher(texte)) {
        const QString chiffres = m.texte(1);
        const int n = chiffres.toInt();
        if (n == 404)
            return textes(fr).importErrorNotFound404();
        // For "status code of 503", n is 503 and the provider is said to be down, with "503"
        // quoted; a 418 falls through to the refusal sentences, which differ for a panel and a
        // playlist.
        if (n == 421 || n == 429 || n >= 500)
            return textes(fr).importErrorProviderDown(chiffres);
        if (xtream)
            return textes(fr).importErrorPanelRefused(chiffres);
        return textes(fr).importErrorPlaylistRefused(chiffres);
    }
    if (xtream)
        return textes(fr).importErrorUnexpectedAnswer();
    return textes(fr).importErrorInvalidM3u();
}

QString detailErreurImport(const QString &texte, const QString &langue)
{
    if (langue == u"fr")
        return texte;
    // The HTTP client's and the panel client's own wordings; the rest (the
    // system's words, the addresses) is shown as it stands.
    struct Tournure {
        // A pattern and its English template, where $1, $2... stand for the pattern's capture
        // groups.
        const char16_t *motif;
        const char16_t *anglais;
    };
    // The patterns must follow the French wordings letter for letter, accents or their absence
    // included. In the "connection error" entry, group 1 carries its own leading space, hence none
    // before $1 in the template.
    static const Tournure tournures[] = {
        {uR"(receive timeout : aucun octet recu de (\S+) en (\S+) s)", u"receive timeout: no byte received from $1 in $2 s"},
        {uR"(send timeout : aucun octet envoye a (\S+) en (\S+) s)", u"send timeout: no byte sent to $1 in $2 s"},
        {uR"(connection timeout : aucune connexion a (\S+) en (\S+) s)",
         u"connection timeout: no connection to $1 in $2 s"},
        {uR"(transfert trop lent depuis (\S+) : moins de (\S+) octet\(s\)/s pendant (\S+) s)",
         u"transfer too slow from $1: less than $2 byte(s)/s for $3 s"},
        {uR"(handshake TLS refuse avec (\S+) : certificat non reconnu)",
         u"TLS handshake refused by $1: certificate not recognised"},
        {uR"(handshake TLS impossible)", u"TLS handshake failed"},
        {uR"(connection error( \(socket\))? avec (\S+) :)", u"connection error$1 with $2:"},
        {uR"(recherche de (\S+) impossible)", u"lookup of $1 failed"},
        {uR"(Résolution vide pour (\S+))", u"no address for $1"},
        {uR"(requete vers (\S+) annulee)", u"request to $1 cancelled"},
        {uR"(echec de la requete vers (\S+) :)", u"request to $1 failed:"},
        {uR"(reponse refusee de (\S+) :)", u"answer refused by $1:"},
        {uR"(reponse illisible de (\S+) : JSON invalide)", u"unreadable answer from $1: invalid JSON"},
        {uR"(trop de redirections depuis (\S+))", u"too many redirects from $1"},
        {uR"(redirection refusee depuis (\S+))", u"redirect refused from $1"},
        {u"Identifiants refusés par le panel.", u"Credentials rejected by the panel."},
        {uR"(Réponse inattendue du panel \(pas un objet JSON\)\.)", u"Unexpected answer from the panel (not a JSON object)."},
    };
    QString resultat = texte;
    // Each entry works on the result of the previous ones, so a text made of several wordings is
    // put in English piece by piece: "connection error avec h : recherche de h impossible" becomes
    // "connection error with h: lookup of h failed" in two passes.
    for (const Tournure &t : tournures) {
        const RegexEcma motif{QStringView(t.motif)};
        const QString modele = QString::fromUtf16(t.anglais);
        resultat = motif.remplacerTout(resultat, [&](const CorrespondanceEcma &m) {
            QString sortie = modele;
            // Counting down keeps $1 from replacing the start of a $10, should an entry ever have
            // that many groups; those above stop at $3.
            for (int n = m.groupes(); n >= 1; --n)
                sortie.replace(u'$' + QString::number(n), m.texte(n));
            return sortie;
        });
    }
    return resultat;
}

} // namespace quelso
