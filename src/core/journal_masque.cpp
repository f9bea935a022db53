/*
 * Masks one log line in two passes. ligne() first runs fixed patterns that turn quoted names,
 * titles, hosts and addresses into tokens, each pattern working on the result of the one before.
 * It then cuts the line into finished tokens and plain text, and looks for the private strings and
 * credentials in the plain parts alone, marking each replacement as a token in turn. The
 * constructor prepares that list once, sorted by length; the patterns are compiled once per
 * thread.
 */
#include "core/journal_masque.h"

#include "core/fnv1a.h"
#include "core/regex_ecma.h"

#include <QUrl>

#include <algorithm>
#include <array>

namespace quelso {

namespace {

// ligne() sets the order of use, not the order here. A new kind of token must also be listed in
// the pattern `jeton`, or a later entry could be replaced inside it.
struct Motifs {
    RegexEcma guillemets{u"«([^»]*)»"};
    RegexEcma ancre{u"ancre=([^)\\n]*)"};
    std::array<RegexEcma, 3> titresCites{
        RegexEcma{u"(ancre )\"([^\"]*)\""},
        RegexEcma{u"(rattrapage: )\"([^\"]*)\""},
        RegexEcma{u"(loadEpisodes: (?:panel muet pour )?)\"([^\"]*)\""},
    };
    // The lookahead skips a title in quotation marks, which titresCites has handled by then.
    // "ancre Foo, 3" captures "Foo".
    RegexEcma ancreNue{u"ancre (?!\")([^,)\\n]+)(?=,|$)"};
    // These titles have no marks around them, so the fixed words on both sides bound them. A
    // greedy group runs to the last possible ending: in "telechargement: A depuis 5 octets depuis
    // 9 octets" the title is "A depuis 5 octets".
    std::array<RegexEcma, 4> titresSansDelimiteur{
        RegexEcma{u"(telechargement: )(.+)( depuis \\d+ octets)"},
        RegexEcma{u"(telechargement termine: )(.+)( \\(\\d+ octets\\))"},
        RegexEcma{u"(telechargement ECHEC: )(.+?)( -> )"},
        RegexEcma{u"(rattrapage: )(.+?)( non sondee| a echoue)"},
    };
    RegexEcma hote{u"hote[ =]([^\\s,)]+)"};
    RegexEcma hoteException{u"host lookup: '([^']+)'"};
    RegexEcma url{u"[a-zA-Z][a-zA-Z0-9+\\-.]*://[^\\s,)\\]\"]+"};
    // The tokens this masker writes, which later replacements leave whole.
    RegexEcma jeton{u"<(?:nom|titre|hote|masque)(?: [0-9a-f]{4})?>"};
};

const Motifs &motifs()
{
    // The instance belongs to the calling thread and ends with it.
    thread_local const Motifs m;
    return m;
}

bool aUneLettreAscii(QStringView texte)
{
    return std::any_of(texte.begin(), texte.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool alphanumerique(QChar c)
{
    const QChar b = c.toLower();
    return (b >= u'a' && b <= u'z') || (b >= u'0' && b <= u'9');
}

// Keeps the scheme and a token of the host. User information, port, query and fragment are left
// out, and a path shows only as "/…".
QString adresseMasquee(const CorrespondanceEcma &m)
{
    const QString texte = m.texte();
    const QUrl adresse(texte, QUrl::StrictMode);
    // An address that does not parse is hashed whole, so that the same text still gives the same
    // token.
    if (!adresse.isValid() || adresse.scheme().isEmpty())
        return QStringLiteral("url://") + MasqueJournal::jeton(QStringLiteral("hote"), texte);
    QString masquee = adresse.scheme() + QStringLiteral("://")
                      + MasqueJournal::jeton(QStringLiteral("hote"), adresse.host());
    const QString chemin = adresse.path();
    if (std::any_of(chemin.begin(), chemin.end(), [](QChar c) { return c != u'/'; }))
        masquee += QStringLiteral("/…");
    return masquee;
}

// A line cut into plain text and the tokens already written in it.
struct Morceau {
    // Never empty: borneLibre reads the first or last character of a neighbouring part without a
    // check.
    QString texte;
    bool jeton = false;
};

// The parts joined in order give the line back: "a <hote 1a2b> b" becomes "a ", the token and "
// b". An empty line gives no part.
QList<Morceau> decouperSelonLesJetons(const QString &ligne)
{
    QList<Morceau> morceaux;
    qsizetype depuis = 0;
    for (const CorrespondanceEcma &m : motifs().jeton.toutes(ligne)) {
        if (m.debut() > depuis)
            morceaux.append({ligne.sliced(depuis, m.debut() - depuis), false});
        morceaux.append({m.texte(), true});
        depuis = m.fin();
    }
    if (depuis < ligne.size())
        morceaux.append({ligne.sliced(depuis), false});
    return morceaux;
}

// Whether the character just before (`cote` < 0) or just after an occurrence
// leaves it standing apart; the ends of the line do.
bool borneLibre(const QList<Morceau> &morceaux, qsizetype i, qsizetype position, int cote)
{
    const QString &texte = morceaux[i].texte;
    // The position is -1 or the part's size when the occurrence touches an edge of its part; the
    // neighbour decides then.
    if (position >= 0 && position < texte.size())
        return !alphanumerique(texte[position]);
    // Across a cut: the neighbouring part of the line, its last or first character.
    const qsizetype voisin = i + cote;
    if (voisin < 0 || voisin >= morceaux.size())
        return true;
    const QString &autre = morceaux[voisin].texte;
    // A neighbouring token ends with ">" or starts with "<", so it always leaves the occurrence
    // free.
    return !alphanumerique(cote < 0 ? autre.back() : autre.front());
}

// Splits a part around each occurrence: "x pare y" becomes "x ", the token and " y". The entry's
// value must not be empty, since an empty text would be found at 0 again and again; the
// constructor drops such values.
void remplacerEntree(QList<Morceau> &morceaux, const MasqueJournal::Entree &entree)
{
    const qsizetype longueur = entree.valeur.size();
    for (qsizetype i = 0; i < morceaux.size(); ++i) {
        if (morceaux[i].jeton)
            continue;
        qsizetype depuis = 0;
        while (true) {
            const QString &texte = morceaux[i].texte;
            const qsizetype position = texte.indexOf(entree.valeur, depuis, Qt::CaseInsensitive);
            if (position < 0)
                break;
            if (entree.borne
                && (!borneLibre(morceaux, i, position - 1, -1) || !borneLibre(morceaux, i, position + longueur, +1))) {
                // One character further, not a whole length, because a free occurrence may overlap
                // the refused one: "a-a" in "xa-a-a" is refused at 1 and accepted at 3.
                depuis = position + 1;
                continue;
            }
            // Both sides are copied before the list changes: `texte` refers into a part that the
            // next steps overwrite or move.
            const QString avant = texte.first(position);
            const QString apres = texte.sliced(position + longueur);
            qsizetype suivant = i;
            if (avant.isEmpty()) {
                morceaux[i] = {entree.remplacement, true};
            } else {
                morceaux[i].texte = avant;
                morceaux.insert(++suivant, {entree.remplacement, true});
            }
            if (apres.isEmpty()) {
                i = suivant;
                break;
            }
            morceaux.insert(suivant + 1, {apres, false});
            // The rest of the text becomes the current part, and the search starts again at its
            // beginning.
            i = suivant + 1;
            depuis = 0;
        }
    }
}

} // namespace

QString MasqueJournal::jeton(const QString &genre, const QString &valeur)
{
    const QString texte = trimEcma(valeur).toString().toLower();
    if (texte.isEmpty())
        return u'<' + genre + u'>';
    const quint32 bas = fnv1a32(texte) & 0xFFFFu;
    // Padded with zeros to four digits (0x2f gives "002f"), the width that the pattern `jeton`
    // recognises.
    return u'<' + genre + u' ' + QStringLiteral("%1").arg(bas, 4, 16, QLatin1Char('0')) + u'>';
}

MasqueJournal::MasqueJournal(const QStringList &chaines, const QStringList &identifiants)
{
    QStringList vus;
    for (const QString &brut : identifiants) {
        const QString valeur = trimEcma(brut).toString();
        if (valeur.isEmpty() || vus.contains(valeur, Qt::CaseInsensitive))
            continue;
        vus.append(valeur);
        // Masked only as a whole word: a short password such as "pare" must not
        // cut "parente" in two, nor show itself by the word it was found in.
        entrees_.append({true, valeur, kJetonIdentifiant});
    }
    for (const QString &brut : chaines) {
        const QString valeur = trimEcma(brut).toString();
        const bool lettre = aUneLettreAscii(valeur);
        // "ab12" is kept and "abc" is not; "12345678" is kept and "1234567" is not. Shorter texts
        // would match too many harmless parts of a line.
        if (valeur.size() < 4 || (!lettre && valeur.size() < 8) || vus.contains(valeur))
            continue;
        // The same text given as a credential keeps the credential token.
        if (std::any_of(entrees_.begin(), entrees_.end(), [&](const Entree &e) {
                return e.remplacement == kJetonIdentifiant && e.valeur.compare(valeur, Qt::CaseInsensitive) == 0;
            }))
            continue;
        vus.append(valeur);
        // A dot without a space is taken for a host name, so that a bare host gets the same token
        // as after "hote=".
        const bool hote = valeur.contains(u'.') && !valeur.contains(u' ');
        entrees_.append({!lettre, valeur, jeton(hote ? QStringLiteral("hote") : QStringLiteral("masque"), valeur)});
    }
    // A short entry replaced first would break up a longer one that contains it and leave the rest
    // readable. The stable sort keeps credentials, added first, ahead at equal length.
    std::stable_sort(entrees_.begin(), entrees_.end(),
                     [](const Entree &a, const Entree &b) { return a.valeur.size() > b.valeur.size(); });
}

QString MasqueJournal::ligne(const QString &ligne) const
{
    const Motifs &m = motifs();
    const QString titre = QStringLiteral("titre");
    const QString hote = QStringLiteral("hote");

    QString l = m.guillemets.remplacerTout(ligne, [](const CorrespondanceEcma &c) -> QString {
        return QStringLiteral("« ") + jeton(QStringLiteral("nom"), c.texte(1)) + QStringLiteral(" »");
    });
    l = m.ancre.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
        return QStringLiteral("ancre=") + jeton(titre, c.texte(1));
    });
    // The quotation marks stay around the token, and by them the next pattern knows to pass over
    // it.
    for (const RegexEcma &motif : m.titresCites)
        l = motif.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
            return c.texte(1) + u'"' + jeton(titre, c.texte(2)) + u'"';
        });
    l = m.ancreNue.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
        return QStringLiteral("ancre ") + jeton(titre, c.texte(1));
    });
    for (const RegexEcma &motif : m.titresSansDelimiteur)
        l = motif.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
            return c.texte(1) + jeton(titre, c.texte(2)) + c.texte(3);
        });
    l = m.hote.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
        // The first five characters are "hote" and its separator, a space or "=", kept as written.
        return c.vue().first(5).toString() + jeton(hote, c.texte(1));
    });
    l = m.hoteException.remplacerTout(l, [&](const CorrespondanceEcma &c) -> QString {
        return QStringLiteral("host lookup: '") + jeton(hote, c.texte(1)) + u'\'';
    });
    // Addresses go before the private strings: a host token holds a space, where the address
    // pattern stops, so the path behind it would stay readable.
    l = m.url.remplacerTout(l, adresseMasquee);
    if (entrees_.isEmpty())
        return l;

    // The private strings and credentials, longest first. A token already in
    // the line is left whole: a short credential found inside "<hote 1a2b>"
    // is no credential of the line.
    QList<Morceau> morceaux = decouperSelonLesJetons(l);
    for (const Entree &entree : entrees_)
        remplacerEntree(morceaux, entree);
    QString resultat;
    resultat.reserve(l.size());
    for (const Morceau &morceau : std::as_const(morceaux))
        resultat += morceau.texte;
    return resultat;
}

} // namespace quelso
