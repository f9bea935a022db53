/*
 * Maps subtitle settings between enum values, stored keys, numeric factors and translated labels,
 * and reads and writes them as preferences. Three constant tables hold one row per enum value, and
 * the value itself is the row index, so rows and enum declarations must keep the same order.
 * Reading goes from text through depuisTable to a value; writing goes back through cleDe and
 * touches changed fields alone.
 */
#include "player/reglages_soustitres.h"

#include "core/prefs.h"
#include "l10n/gen/app_localizations.h"

#include <array>

namespace quelso {

namespace {

struct Ligne {
    const char16_t *cle;
    double facteur;
    // Its label, in the message tables.
    QString (AppLocalizations::*libelle)() const;
};

constexpr std::array<Ligne, 4> kTailles{{
    {u"petite", 0.85, &AppLocalizations::subtitlesSizeSmall},
    {u"normale", 1.0, &AppLocalizations::subtitlesSizeNormal},
    {u"grande", 1.3, &AppLocalizations::subtitlesSizeLarge},
    {u"tres_grande", 1.6, &AppLocalizations::subtitlesSizeExtraLarge},
}};
// No facteurDe takes a backdrop, so the 0 just fills the column.
constexpr std::array<Ligne, 3> kFonds{{
    {u"contour", 0, &AppLocalizations::subtitlesBackdropOutline},
    {u"voile", 0, &AppLocalizations::subtitlesBackdropPanel},
    {u"bandeau", 0, &AppLocalizations::subtitlesBackdropBand},
}};
// With the base height of 5 %, releve puts the cue 0.05 + 0.03 = 8 % up, which is 86.4 pixels on a
// 1080-pixel picture.
constexpr std::array<Ligne, 3> kPositions{{
    {u"bas", 0.0, &AppLocalizations::subtitlesPositionLow},
    {u"releve", 0.03, &AppLocalizations::subtitlesPositionRaised},
    {u"tres_releve", 0.06, &AppLocalizations::subtitlesPositionHigh},
}};

// The index of the first exact, case-sensitive match is cast to the enum, so Grande with a capital
// gives `parDefaut`.
template <typename E, size_t N>
E depuisTable(const std::array<Ligne, N> &table, const std::optional<QString> &texte, E parDefaut)
{
    if (texte)
        for (size_t i = 0; i < N; ++i)
            if (*texte == QStringView(table[i].cle))
                return E(i);
    return parDefaut;
}

QString libelle(const Ligne &l, bool francais)
{
    // The outer parentheses are needed: a call binds tighter than .*, so the member must be picked
    // before it is called.
    return (textes(francais).*(l.libelle))();
}

} // namespace

QString cleDe(TailleSousTitre v) { return QString::fromUtf16(kTailles[size_t(v)].cle); }
QString cleDe(FondSousTitre v) { return QString::fromUtf16(kFonds[size_t(v)].cle); }
QString cleDe(PositionSousTitre v) { return QString::fromUtf16(kPositions[size_t(v)].cle); }
double facteurDe(TailleSousTitre v) { return kTailles[size_t(v)].facteur; }
double facteurDe(PositionSousTitre v) { return kPositions[size_t(v)].facteur; }
QString libelleDe(TailleSousTitre v, bool francais) { return libelle(kTailles[size_t(v)], francais); }
QString libelleDe(FondSousTitre v, bool francais) { return libelle(kFonds[size_t(v)], francais); }
QString libelleDe(PositionSousTitre v, bool francais) { return libelle(kPositions[size_t(v)], francais); }

TailleSousTitre tailleDepuis(const std::optional<QString> &texte)
{
    return depuisTable(kTailles, texte, TailleSousTitre::normale);
}

FondSousTitre fondDepuis(const std::optional<QString> &texte)
{
    return depuisTable(kFonds, texte, FondSousTitre::voile);
}

PositionSousTitre positionDepuis(const std::optional<QString> &texte)
{
    return depuisTable(kPositions, texte, PositionSousTitre::bas);
}

TextesDuPanneauSousTitres textesDuPanneauSousTitres(bool francais)
{
    const AppLocalizations &m = textes(francais);
    return {m.commonSettings(), m.subtitlesSize(), m.subtitlesBackdrop(), m.subtitlesHeight(), m.subtitlesOutlineHint(),
            m.subtitlesImageTrackHint()};
}

QColor ReglagesSousTitres::voile()
{
    // The FF alpha of the constant is replaced by the next line; the colour part alone survives.
    QColor c = QColor::fromRgba(0xFF0B0A0F);
    c.setAlphaF(0.62f);
    return c;
}

ReglagesSousTitres ReglagesSousTitres::depuis(const std::optional<QString> &taille,
                                              const std::optional<QString> &fond,
                                              const std::optional<QString> &position)
{
    return {tailleDepuis(taille), fondDepuis(fond), positionDepuis(position)};
}

// C++ leaves the order of these three reads open, so `lireCle` must not depend on it. The keys
// have to match those in ecrireReglagesSousTitres.
ReglagesSousTitres ReglagesSousTitres::lire(const LecteurDeCle &lireCle)
{
    return depuis(lireCle(QStringLiteral("pref.sub_size")), lireCle(QStringLiteral("pref.sub_bg")),
                  lireCle(QStringLiteral("pref.sub_pos")));
}

ReglagesSousTitres ReglagesSousTitres::copyWith(std::optional<TailleSousTitre> t, std::optional<FondSousTitre> f,
                                                std::optional<PositionSousTitre> p) const
{
    return {t.value_or(taille), f.value_or(fond), p.value_or(position)};
}

// `actuels` has to mirror what is stored, as an equal field is skipped: moving from normale to
// grande writes pref.sub_size and leaves the other two keys untouched.
void ecrireReglagesSousTitres(TorvPrefs &prefs, const ReglagesSousTitres &actuels,
                              const ReglagesSousTitres &nouveaux)
{
    if (nouveaux.taille != actuels.taille)
        prefs.set(QStringLiteral("pref.sub_size"), cleDe(nouveaux.taille));
    if (nouveaux.fond != actuels.fond)
        prefs.set(QStringLiteral("pref.sub_bg"), cleDe(nouveaux.fond));
    if (nouveaux.position != actuels.position)
        prefs.set(QStringLiteral("pref.sub_pos"), cleDe(nouveaux.position));
}

} // namespace quelso
