/*
 * Turns the language codes of media tracks into display names and title words, and works out which
 * tracks can be chosen and which one shows as selected. The name lookup and the title word lookup
 * share one constant table and one code search, so a code unknown to one is unknown to the other.
 * finDuDebutReplie then tests a title against such a word, character by character. Nothing is kept
 * between calls but the table: callers pass in the track lists and ids.
 */
#include "player/pistes.h"

#include "data/naming.h"
#include "l10n/gen/app_localizations.h"

#include <QStringList>

namespace quelso {
namespace {

struct Langue {
    // Lower case, because langueDuCode lowers and trims a code before looking for it here: " ENG "
    // is searched as "eng".
    QStringList codes;
    QString canonique;
    // Its name, in the message tables.
    QString (AppLocalizations::*nom)() const;
    // Written already folded, without capitals or accents: finDuDebutReplie folds the title but
    // takes the word as it stands.
    QStringList motsDeTitre;
};

const QList<Langue> &langues()
{
    // Built on the first call and kept until the program ends, so the pointers langueDuCode
    // returns into it stay valid.
    static const QList<Langue> table{
        {{"fre", "fra", "fr"}, "fr", &AppLocalizations::languageFrench, {"francais", "french"}},
        {{"eng", "en"}, "en", &AppLocalizations::languageEnglish, {"anglais", "english"}},
        {{"jpn", "ja"}, "ja", &AppLocalizations::languageJapanese, {"japonais", "japanese"}},
        {{"ger", "deu", "de"}, "de", &AppLocalizations::languageGerman, {"allemand", "german", "deutsch"}},
        {{"spa", "es"}, "es", &AppLocalizations::languageSpanish, {"espagnol", "spanish", "espanol"}},
        {{"ita", "it"}, "it", &AppLocalizations::languageItalian, {"italien", "italian", "italiano"}},
        {{"por", "pt"}, "pt", &AppLocalizations::languagePortuguese, {"portugais", "portuguese", "portugues"}},
        {{"ara", "ar"}, "ar", &AppLocalizations::languageArabic, {"arabe", "arabic"}},
        {{"dut", "nld", "nl"}, "nl", &AppLocalizations::languageDutch, {"neerlandais", "dutch", "nederlands"}},
        {{"rus", "ru"}, "ru", &AppLocalizations::languageRussian, {"russe", "russian"}},
        {{"kor", "ko"}, "ko", &AppLocalizations::languageKorean, {"coreen", "korean"}},
        {{"chi", "zho", "zh"}, "zh", &AppLocalizations::languageChinese, {"chinois", "chinese"}},
        {{"tur", "tr"}, "tr", &AppLocalizations::languageTurkish, {"turc", "turkish"}},
        {{"pol", "pl"}, "pl", &AppLocalizations::languagePolish, {"polonais", "polish"}},
        {{"hin", "hi"}, "hi", &AppLocalizations::languageHindi, {"hindi"}},
    };
    return table;
}

const Langue *langueDuCode(const std::optional<QString> &code)
{
    if (!code)
        return nullptr;
    const QString c = code->toLower().trimmed();
    if (c.isEmpty())
        return nullptr;
    for (const Langue &l : langues())
        if (l.codes.contains(c))
            return &l;
    return nullptr;
}

// One character of a title, a surrogate pair kept whole.
qsizetype pas(const QString &texte, qsizetype i)
{
    // A lone surrogate, even at the very end, counts as one, so a loop that adds this step moves
    // forward and stays within the text.
    return texte.at(i).isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate() ? 2 : 1;
}

} // namespace

std::optional<QString> nomDeLangue(const QString &langue, const std::optional<QString> &code)
{
    const Langue *l = langueDuCode(code);
    if (!l)
        return std::nullopt;
    return (textes(langue == QLatin1String("fr")).*(l->nom))();
}

std::optional<qsizetype> finDuDebutReplie(const QString &titre, const QString &mot)
{
    if (mot.isEmpty())
        return std::nullopt;
    QString courant;
    qsizetype i = 0;
    while (i < titre.size()) {
        const qsizetype n = pas(titre, i);
        courant += foldForSearch(QStringView(titre).sliced(i, n));
        i += n;
        // Folding can change the number of characters, so the folded text is measured, not the
        // index in the title. If its last character carries it past the word, the two differ and
        // the answer is none.
        if (courant.size() >= mot.size()) {
            if (courant != mot)
                return std::nullopt;
            while (i < titre.size()) {
                const qsizetype m = pas(titre, i);
                if (!foldForSearch(QStringView(titre).sliced(i, m)).isEmpty())
                    break;
                i += m;
            }
            return i;
        }
        // Gives up at the first difference: for the word "french", a title folding to "fra..."
        // stops at its third letter.
        if (!mot.startsWith(courant))
            return std::nullopt;
    }
    return std::nullopt;
}

QList<PisteMoteur> pistesAudioChoisissables(const QList<PisteMoteur> &pistes)
{
    QList<PisteMoteur> l;
    for (const PisteMoteur &p : pistes)
        if (p.id != QLatin1String("auto") && p.id != QLatin1String("no"))
            l.append(p);
    return l;
}

QList<PisteMoteur> sousTitresChoisissables(const QList<PisteMoteur> &pistes)
{
    QList<PisteMoteur> l;
    for (const PisteMoteur &p : pistes)
        if (p.id != QLatin1String("auto"))
            l.append(p);
    return l;
}

std::optional<QString> idAudioEffectif(const std::optional<QString> &idDuMoteur,
                                       const QList<PisteMoteur> &choisissables, const QString &idCourant)
{
    if (idCourant != QLatin1String("auto") && idCourant != QLatin1String("no"))
        return idCourant;
    const QString moteur = idDuMoteur.value_or(QString()).trimmed();
    // An id that is not in the list, such as "no" when the list comes from
    // pistesAudioChoisissables, falls through to the single track rule below.
    if (!moteur.isEmpty() && moteur != QLatin1String("auto"))
        for (const PisteMoteur &p : choisissables)
            if (p.id == moteur)
                return moteur;
    if (choisissables.size() == 1)
        return choisissables.first().id;
    return std::nullopt;
}

QString idSousTitreEffectif(const QString &idCourant, const std::optional<QString> &idRefuse)
{
    // The refusal counts for that one id: with "3" refused, a current "3" shows as "no" while a
    // current "2" stays "2".
    return idRefuse && *idRefuse == idCourant ? QStringLiteral("no") : idCourant;
}

QStringList motsDeTitre(const std::optional<QString> &code)
{
    const Langue *l = langueDuCode(code);
    return l ? l->motsDeTitre : QStringList();
}

} // namespace quelso
