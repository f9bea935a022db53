/*
 * Turns page width, margin, scale and the factor k into sizes, and the state of the catalogue into
 * short texts, keeping nothing between calls. The small measures feed one another: grille builds
 * on plafondCellule, hauteurBlocTitre and rapportCellule, and decalagePlaques on the rail height,
 * poster width and title block. A poster is taken as 1.5 times as high as it is wide, a ratio
 * written separately in rapportCellule, decalagePlaques and grille, so it must change in all three
 * together. The ReglesDuParcours methods at the end only convert between QVariant and the typed
 * functions.
 */
#include "features/browse/regles_du_parcours.h"

#include "widgets/regles_fiche.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/tetes.h"

#include <algorithm>
#include <cmath>

namespace quelso {
namespace parcours {

double plafondCellule(double echelleAffiches, double k)
{
    // A stored scale of 0, below 0 or not a number would give no cell at all.
    const double echelle = std::isfinite(echelleAffiches) && echelleAffiches > 0 ? echelleAffiches : 1.0;
    return 172 * echelle * k;
}

double hauteurRailAffiches(double k)
{
    return 293 * k;
}

double largeurAfficheRangee(double k)
{
    return 150 * k;
}

double hauteurBlocTitre(double k)
{
    return 44 * k;
}

// A cell 160 wide with a title block of 44 gives 160 / (240 + 44), about 0.563; with no block the
// result is 2/3.
double rapportCellule(double largeur, double blocTitre)
{
    return largeur / (1.5 * largeur + blocTitre);
}

double decalagePlaques(double k)
{
    const double w = largeurAfficheRangee(k);
    // Half of the height left over by the poster and its title, which centres the plaques: for k =
    // 1, (293 - 225 - 44) / 2 = 12.
    return std::max(0.0, (hauteurRailAffiches(k) - 1.5 * w - hauteurBlocTitre(k)) / 2);
}

GeometrieDeGrille grille(double largeurPage, double marge, double k, double echelleAffiches, bool titres)
{
    GeometrieDeGrille g;
    g.plafond = plafondCellule(echelleAffiches, k);
    // Margins wider than the page would leave nothing or less; the floor of 1 keeps the column
    // count and the cell width positive.
    const double utile = std::max(1.0, largeurPage - 2 * marge);
    // Rounding up adds a column rather than letting the cells grow: a page of 1280 with margins of
    // 40 and a ceiling of 172 gives 1200 / 186 = 6.45, so 7 columns.
    g.colonnes = std::max(1, int(std::ceil(utile / (g.plafond + kEspaceColonnes))));
    // There is one gap fewer than there are columns. With the same numbers, (1200 - 6 * 14) / 7 is
    // about 159.4.
    g.largeurCellule = (utile - kEspaceColonnes * (g.colonnes - 1)) / g.colonnes;
    const double bloc = titres ? hauteurBlocTitre(k) : 0;
    g.hauteurCellule = 1.5 * g.largeurCellule + bloc;
    g.rapport = titres ? rapportCellule(g.largeurCellule, bloc) : 2.0 / 3.0;
    return g;
}

int plaquesPour(double largeurPage, double w)
{
    // The 12 added to w is the gap between plaques, while the last 12 is the cap. A page of 1280
    // with w = 150 gives 1280 / 162 = 7.9, rounded up to 8, plus one: 9.
    return std::min(int(std::ceil(largeurPage / (w + 12))) + 1, 12);
}

int premierEcran(int total, double largeurPage, double pas)
{
    // At least one card is built however narrow the page, but never more than total, so an empty
    // row gives 0. With 40 cards, a width of 1280 and a step of 162, 1980 / 162 rounds up to 13.
    // The step divides, so it must be above 0.
    return std::min(total, std::max(1, int(std::ceil((largeurPage + kAvanceDesRangees) / pas))));
}

int cadenceBandeau(int secondesDeRotation)
{
    return secondesDeRotation <= 0 ? 0 : 2 * secondesDeRotation * 1000;
}

QString titreGrille(BrowseScaffoldState::Mode mode, const std::optional<QString> &catId,
                    const std::vector<std::pair<QString, QString>> &categories, const std::optional<QString> &genre,
                    bool francais, bool autrementTrie)
{
    using Mode = BrowseScaffoldState::Mode;
    switch (mode) {
    case Mode::news:
        if (autrementTrie)
            return textes(francais).browseWholeCatalogue();
        return textes(francais).browseNewOnQuelso();
    case Mode::top100:
        return QStringLiteral("Top 100");
    case Mode::category:
        // A missing catId, or an id that is not in the list, falls through to the generic category
        // title.
        for (const auto &[id, nom] : categories)
            if (catId && id == *catId)
                return nom;
        return textes(francais).browseCategory();
    case Mode::genre:
        return genre ? *genre : QStringLiteral("Genres");
    case Mode::sansGenre:
        return textes(francais).browseUnidentified();
    case Mode::tout:
        return textes(francais).browseWholeCatalogue();
    }
    // The switch has no default, so a compiler can point out a mode added without a title; this
    // line only serves values outside the enumeration.
    return {};
}

QString cleDeDefilement(BrowseScaffoldState::Mode mode, const std::optional<QString> &catId,
                        const std::optional<QString> &genre)
{
    using Mode = BrowseScaffoldState::Mode;
    switch (mode) {
    case Mode::news:
        return QStringLiteral("news");
    case Mode::top100:
        return QStringLiteral("top100");
    case Mode::category:
        // The id is part of the key so that going from one category to another counts as a new
        // view. The sort and the filters are not, so changing them keeps the key.
        return QStringLiteral("cat:") + catId.value_or(QString());
    case Mode::genre:
        return QStringLiteral("genre:") + genre.value_or(QString());
    case Mode::sansGenre:
        return QStringLiteral("sansgenre");
    case Mode::tout:
        return QStringLiteral("tout");
    }
    return {};
}

QString ligneDeCompte(qint64 charges, bool importEnCours, bool francais)
{
    if (importEnCours)
        return textes(francais).browseUpdating();
    // The count goes into the message twice: as a number, for the choice between singular and
    // plural, and as n, its text in the viewer's language.
    const QString n = TorvPageHead::nombre(francais ? QStringLiteral("fr") : QStringLiteral("en"), charges);
    // French takes the singular for 0 and 1, English for 1 only.
    return textes(francais).browseTitlesLoaded(charges, n);
}

QString sousTitreCarte(std::optional<double> note, std::optional<qint64> annee, bool noteMontree, bool francais)
{
    QStringList parts;
    // A rating of 0 counts as no rating. The rating is also left out when noteDansLaLangue gives
    // no text, and the year then stands alone without a separator.
    if (noteMontree && note && *note > 0) {
        if (const auto texte = noteDansLaLangue(note, francais ? QStringLiteral("fr") : QStringLiteral("en")))
            parts << textes(francais).browseRating() + *texte;
    }
    if (annee)
        parts << QString::number(*annee);
    return parts.join(QStringLiteral(" · "));
}

QString sousTitreReprise(const std::optional<QString> &statut, std::optional<int> saison, std::optional<int> episode,
                         std::optional<int> minutesRestantes, bool francais)
{
    QStringList parts;
    // A status hides the episode even when both are known, and the episode needs its season as
    // well as its number. The width of 2 is a minimum: 1 becomes "01", 100 stays "100".
    if (statut)
        parts << *statut;
    else if (saison && episode)
        parts << QStringLiteral("S%1 · E%2")
                     .arg(*saison, 2, 10, QLatin1Char('0'))
                     .arg(*episode, 2, 10, QLatin1Char('0'));
    if (minutesRestantes)
        parts << textes(francais).browse1MinLeft().arg(*minutesRestantes);
    return parts.join(QStringLiteral(" · "));
}

QString statutSansEpisode(bool sondageEpuise, bool francais)
{
    if (sondageEpuise)
        return textes(francais).browseEpisodeUnavailable();
    return textes(francais).browseFetchingTheEpisode();
}

double progressionBornee(double progression)
{
    // This test must come before the clamp, which would hand NaN back unchanged. An infinite value
    // also gives 0, not 1.
    if (!std::isfinite(progression))
        return 0;
    return std::clamp(progression, 0.0, 1.0);
}

namespace {

// Tells the types that memesEntrees may compare by value. Lists, maps and null are not among them.
bool valeurSimple(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

} // namespace

bool memesEntrees(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QVariant &x = a[i];
        const QVariant &y = b[i];
        // Both sides must be simple; a simple value facing an object goes on to the object test
        // and fails there.
        if (valeurSimple(x) && valeurSimple(y)) {
            if (x != y)
                return false;
            continue;
        }
        // Anything else must be the very same object.
        QObject *ox = x.value<QObject *>();
        QObject *oy = y.value<QObject *>();
        // Values that hold no object all convert to a null pointer and would look identical
        // without the !ox test. Two null entries, or two equal lists, therefore count as
        // different.
        if (!ox || ox != oy)
            return false;
    }
    return true;
}

} // namespace parcours

QVariantMap ReglesDuParcours::grille(double largeurPage, double marge, double k, double echelleAffiches,
                                     bool titres) const
{
    // The parcours:: prefix is required: inside the class, plain grille names this method and
    // hides the free function.
    const auto g = parcours::grille(largeurPage, marge, k, echelleAffiches, titres);
    return {{QStringLiteral("largeurCellule"), g.largeurCellule},
            {QStringLiteral("colonnes"), g.colonnes},
            {QStringLiteral("hauteurCellule"), g.hauteurCellule},
            {QStringLiteral("rapport"), g.rapport},
            {QStringLiteral("plafond"), g.plafond}};
}

namespace {

// Turns a null or undefined QML value into nullopt. A value that is present but cannot be
// converted gives T's default instead: a rating that is not a number becomes 0, which
// sousTitreCarte leaves out.
template <class T>
std::optional<T> optionnel(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.value<T>();
}

} // namespace

QString ReglesDuParcours::sousTitreCarte(const QVariant &note, const QVariant &annee, bool noteMontree,
                                         bool francais) const
{
    return parcours::sousTitreCarte(optionnel<double>(note), optionnel<qint64>(annee), noteMontree, francais);
}

QString ReglesDuParcours::sousTitreReprise(const QVariant &statut, const QVariant &saison, const QVariant &episode,
                                           const QVariant &minutes, bool francais) const
{
    return parcours::sousTitreReprise(optionnel<QString>(statut), optionnel<int>(saison), optionnel<int>(episode),
                                      optionnel<int>(minutes), francais);
}

} // namespace quelso
