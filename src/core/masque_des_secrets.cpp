/*
 * Hides credentials in two passes: first the values of sensitive query parameters, found by their
 * names, then known secrets, found by their literal text. Known secrets come from the caller and
 * from a thread-local list that SecretsDuFil extends for its lifetime. identifiantsDeLAdresse
 * draws values from an address in decoded form, which suits masquerSecret, as it searches for the
 * encoded form by itself.
 */
#include "core/masque_des_secrets.h"

#include "core/http_client.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace quelso {

namespace {

thread_local QStringList t_secrets;

const QRegularExpression &parametreSensible()
{
    // A name that starts the query or follows a separator, up to the end of
    // its value (the next separator, blank, quote or markup).
    static const QRegularExpression motif(
        QStringLiteral(R"((^|[?&;\s"'(/])(username|password|user|pass|token|key)=([^&;\s"'<>#]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return motif;
}

// The same names stand in the pattern of parametreSensible; a change to one list has to be made in
// the other.
bool estSensible(const QString &nom)
{
    static const QStringList noms{QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("user"),
                                  QStringLiteral("pass"),     QStringLiteral("token"),    QStringLiteral("key")};
    return noms.contains(nom.toLower());
}

void masquerSecret(QString &texte, const QString &secret)
{
    // A one-character secret would mask that character everywhere in the text.
    if (secret.size() < 2)
        return;
    texte.replace(secret, kValeurMasquee);
    const QString encode = encoderComposante(secret);
    if (encode != secret)
        texte.replace(encode, kValeurMasquee);
}

} // namespace

QString masquerSecrets(QString texte, const QStringList &secrets)
{
    if (texte.contains(u'=')) {
        QString sortie;
        qsizetype depuis = 0;
        QRegularExpressionMatchIterator it = parametreSensible().globalMatch(texte);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // An empty value hides nothing. `depuis` stays put, so this stretch is copied with the
            // next piece.
            if (m.capturedLength(3) == 0)
                continue;
            sortie += QStringView(texte).mid(depuis, m.capturedStart(3) - depuis);
            sortie += kValeurMasquee;
            depuis = m.capturedEnd(3);
        }
        // Still zero when nothing was replaced, in which case `texte` stays as it came.
        if (depuis > 0) {
            sortie += QStringView(texte).mid(depuis);
            texte = std::move(sortie);
        }
    }
    for (const QString &secret : secrets)
        masquerSecret(texte, secret);
    for (const QString &secret : std::as_const(t_secrets))
        masquerSecret(texte, secret);
    return texte;
}

QStringList identifiantsDeLAdresse(const QString &adresse)
{
    QStringList valeurs;
    const qsizetype debut = adresse.indexOf(u'?');
    if (debut < 0)
        return valeurs;
    // The fragment is not part of the query; without one, the length -1 takes everything to the
    // end.
    qsizetype fin = adresse.indexOf(u'#', debut);
    const QUrlQuery requete(adresse.mid(debut + 1, fin < 0 ? -1 : fin - debut - 1));
    for (const auto &[nom, valeur] : requete.queryItems(QUrl::FullyDecoded))
        if (estSensible(nom) && !valeur.isEmpty())
            valeurs.append(valeur);
    return valeurs;
}

// The list in force is saved before it is extended, so nested objects add their secrets to the
// outer ones.
SecretsDuFil::SecretsDuFil(const QStringList &secrets) : precedents_(t_secrets)
{
    for (const QString &s : secrets)
        if (s.size() >= 2 && !t_secrets.contains(s))
            t_secrets.append(s);
    // Longest first: a secret that holds another is masked whole.
    std::sort(t_secrets.begin(), t_secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

// Puts the saved list back whole, so objects must end in the reverse order of their creation, on
// the thread that created them.
SecretsDuFil::~SecretsDuFil() { t_secrets = precedents_; }

const QStringList &secretsDuFil() { return t_secrets; }

} // namespace quelso
