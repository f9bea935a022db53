/*
 * Turns stored settings into the choices the playback and home pages offer, and writes the user's
 * choices back. Free functions map a stored value that is not on offer to one that is; the two
 * page classes read through them at each call and fall back to fixed defaults without a container.
 * Most writes go through `ecrirePreference`, while two playback settings go straight to the
 * key-value table and must announce their change themselves.
 */
#include "features/settings/lecture_accueil_reglages.h"

#include "app/conteneur_de_l_application.h"
#include "core/db.h"
#include "core/prefs.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QVariant>

#include <array>
#include <cmath>
#include <cstdlib>

namespace quelso {

namespace {

// In ascending order, which `delaiMontre` relies on to settle ties.
constexpr std::array kDelais{3, 5, 8, 10, 15};

// Null without a container. The getters below test the container before they dereference the
// result.
TorvPrefs *prefsDe(Conteneur *k) { return k ? &k->lire(prefsProvider) : nullptr; }

// A value from the page: booleans as "true"/"false", whole numbers in
// decimal, texts as they are.
void ecrirePreference(Conteneur *k, const QString &cle, const QVariant &valeur)
{
    TorvPrefs *prefs = prefsDe(k);
    if (!prefs)
        return;
    switch (valeur.typeId()) {
    case QMetaType::Bool:
        prefs->set(cle, valeur.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        // A number from QML may arrive as a double even when whole, so the three numeric types
        // share one path: 8.0 is stored as 8, and 2.5 would become 3, since halves round away from
        // zero.
        prefs->set(cle, qint64(std::llround(valeur.toDouble())));
        break;
    default:
        prefs->set(cle, valeur.toString());
    }
}

} // namespace

int delaiMontre(int stocke)
{
    int meilleur = kDelais.front();
    for (int d : kDelais) {
        if (d == stocke)
            return d;
        // The strict comparison keeps the earlier, smaller delay on a tie: 4 is one away from both
        // 3 and 5 and gives 3, while 12 gives 10. The 64-bit subtraction cannot overflow, even for
        // an extreme stored value.
        if (std::abs(qint64(d) - stocke) < std::abs(qint64(meilleur) - stocke))
            meilleur = d;
    }
    return meilleur;
}

// No nearest match here, unlike the delay: 20 stays 20, but 19 gives 8.
int rotationMontree(int lue)
{
    for (int v : {0, 6, 8, 12, 20})
        if (v == lue)
            return v;
    return 8;
}

// A value not on offer falls to 0 rather than to a neighbour: 30 stays 30, but 29 gives 0.
int expirationMontree(int stockee)
{
    for (int v : {0, 7, 15, 30, 60})
        if (v == stockee)
            return v;
    return 0;
}

// The small tolerance absorbs floating-point rounding in the stored scale. A size between two
// choices is not rounded to the nearer one: 1.15 gives "1.0".
QString tailleMontree(double echelle)
{
    if (std::abs(echelle - 0.85) < 1e-9)
        return QStringLiteral("0.85");
    if (std::abs(echelle - 1.2) < 1e-9)
        return QStringLiteral("1.2");
    return QStringLiteral("1.0");
}

QString _railLabel(const QString &cle, bool francais)
{
    // Pairs a key with a member function, not with a text, so the label is fetched in the language
    // asked for at each call.
    struct Libelle {
        const char *cle;
        QString (AppLocalizations::*texte)() const;
    };
    static const Libelle libelles[] = {
        {"resume", &AppLocalizations::commonResume},
        {"favorites", &AppLocalizations::commonMyList},
        {"nouveautes", &AppLocalizations::browseNewReleases},
        {"recent_movies", &AppLocalizations::homeRecentlyAddedMovies},
        {"top_movies", &AppLocalizations::homeTop10MoviesOnQuelso},
        {"recent_series", &AppLocalizations::homeRecentlyAddedSeries},
        {"top_series", &AppLocalizations::homeTop10SeriesOnQuelso},
    };
    for (const Libelle &l : libelles)
        if (cle == QLatin1String(l.cle))
            return (textes(francais).*l.texte)();
    return cle;
}

// ---- playback ----------------------------------------------------------------

EtatDeLaLecture::EtatDeLaLecture(QObject *parent) : EtatDePageDeReglages(parent)
{
    // The getters draw on both: the preferences for most values, the active profile for
    // `avecProfil` and `antiSpoiler`.
    suivre(prefsVersionProvider);
    suivre(activeProfileProvider);
}

// The container test comes first and short-circuits, so `prefsDe` is not dereferenced when null;
// the setting then reads as true.
bool EtatDeLaLecture::autoResume() const { return !conteneur() || prefsDe(conteneur())->autoResume(); }
bool EtatDeLaLecture::autoNext() const { return !conteneur() || prefsDe(conteneur())->autoNext(); }
int EtatDeLaLecture::delai() const { return delaiMontre(conteneur() ? prefsDe(conteneur())->autoNextDelay() : 5); }

QString EtatDeLaLecture::format() const
{
    // Only an exact "ts" selects that format; whatever else is stored reads as "m3u8".
    const bool ts = conteneur() && prefsDe(conteneur())->liveFormat() == QLatin1String("ts");
    return ts ? QStringLiteral("ts") : QStringLiteral("m3u8");
}

bool EtatDeLaLecture::rendu() const
{
    // A key not stored yet compares unequal to "1", so the setting reads as off.
    return conteneur() && conteneur()->lire(torvDbProvider).getKv(QStringLiteral("hw_render")) == QLatin1String("1");
}

bool EtatDeLaLecture::sousTitresOff() const { return !conteneur() || prefsDe(conteneur())->subtitlesOffByDefault(); }

QString EtatDeLaLecture::_apercu() const
{
    if (!conteneur())
        return QStringLiteral("auto");
    const auto v = conteneur()->lire(torvDbProvider).getKv(QStringLiteral("pref.apercu_defilement"));
    if (v == QLatin1String("oui") || v == QLatin1String("non"))
        return *v;
    return QStringLiteral("auto");
}

int EtatDeLaLecture::pas() const { return conteneur() ? prefsDe(conteneur())->seekStep() : 10; }
int EtatDeLaLecture::grandPas() const { return conteneur() ? prefsDe(conteneur())->seekStepLong() : 60; }

bool EtatDeLaLecture::avecProfil() const
{
    return conteneur() && conteneur()->lire(activeProfileProvider).has_value();
}

bool EtatDeLaLecture::antiSpoiler() const
{
    if (!conteneur())
        return false;
    const auto &profil = conteneur()->lire(activeProfileProvider);
    return profil && profil->spoilerGuard;
}

void EtatDeLaLecture::poser(const QString &cle, const QVariant &valeur) { ecrirePreference(conteneur(), cle, valeur); }

void EtatDeLaLecture::poserRendu(bool actif)
{
    if (!conteneur())
        return;
    conteneur()->lire(torvDbProvider).setKv(QStringLiteral("hw_render"), actif ? QStringLiteral("1") : QStringLiteral("0"));
    // This write bypasses the preferences, whose version the page follows, so the page is told
    // here. `poserApercu` does the same.
    emit change();
}

void EtatDeLaLecture::poserApercu(const QString &valeur)
{
    if (!conteneur())
        return;
    conteneur()->lire(torvDbProvider).setKv(QStringLiteral("pref.apercu_defilement"), valeur);
    emit change();
}

void EtatDeLaLecture::_basculerSpoiler(bool valeur)
{
    Conteneur *k = conteneur();
    if (!k)
        return;
    // Taken by value, because the provider's own value is replaced further down.
    const std::optional<Profile> profil = k->lire(activeProfileProvider);
    if (!profil)
        return;
    Repo &repo = k->lire(repoProvider);
    repo.updateProfile(profil->copyWith({.spoilerGuard = valeur}));
    // The profile is read back from the repository, so the active one matches what is now stored.
    // If its id is no longer listed, the active profile is left as it was.
    for (const Profile &p : repo.profiles())
        if (p.id == profil->id) {
            k->poser(activeProfileProvider, std::optional<Profile>(p));
            break;
        }
}

// ---- home ----------------------------------------------------------------------

EtatDeLAccueil::EtatDeLAccueil(QObject *parent) : EtatDePageDeReglages(parent) { suivre(prefsVersionProvider); }

QList<RailReglable> EtatDeLAccueil::rails() const
{
    QList<RailReglable> liste;
    const bool fr = L10n::instance()->francais();
    const QStringList visibles = conteneur() ? prefsDe(conteneur())->homeRails() : TorvPrefs::kRailsParDefaut;
    // Walks the default list, not the stored one: the order stays fixed, hidden rails remain
    // listed so they can be shown again, and a stored key outside the defaults is ignored.
    for (const QString &cle : TorvPrefs::kRailsParDefaut)
        liste << RailReglable{.cle = cle, .libelle = _railLabel(cle, fr), .visible = visibles.contains(cle)};
    return liste;
}

int EtatDeLAccueil::expiration() const
{
    return expirationMontree(conteneur() ? prefsDe(conteneur())->resumeExpiryDays() : 0);
}

int EtatDeLAccueil::rotation() const
{
    return rotationMontree(conteneur() ? prefsDe(conteneur())->heroRotationSeconds() : 8);
}

QString EtatDeLAccueil::taille() const
{
    // The fallback 1.0 covers both a missing container and a preference that was never stored.
    return tailleMontree(conteneur() ? prefsDe(conteneur())->reel(QStringLiteral("pref.poster_scale"), 1.0) : 1.0);
}

bool EtatDeLAccueil::titres() const { return !conteneur() || prefsDe(conteneur())->posterTitles(); }

void EtatDeLAccueil::montrerRail(const QString &cle, bool visible)
{
    if (TorvPrefs *prefs = prefsDe(conteneur()))
        prefs->setRailVisible(cle, visible);
}

bool EtatDeLAccueil::railVisible(const QString &cle) const
{
    TorvPrefs *prefs = prefsDe(conteneur());
    return prefs ? prefs->railVisible(cle) : true;
}

void EtatDeLAccueil::poser(const QString &cle, const QVariant &valeur) { ecrirePreference(conteneur(), cle, valeur); }

} // namespace quelso
