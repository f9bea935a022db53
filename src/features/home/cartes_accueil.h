#pragma once
// What the home's cards show and the numbers they are laid out with: the
// small texts (hero labels, time left, season and episode short forms), the
// poster-card menu, the card geometry, the hero slides and every rail's card
// models, all computed from one snapshot so that QML only lays them out.
// Interface thread only; no function here reads the database, except the
// pending-favourite look-up of a hero slide (the deferred-write journal).
#include "data/accueil/donnees_accueil.h"
#include "data/models.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

namespace CartesAccueil {

// ---- Labels ------------------------------------------------------------------------
// The label of a hero slide, upper case, in French or English.
QString etiquette(const HeroAccueil &heros, bool francais);
// Whole minutes left, halves away from zero, held between 0 and the largest
// int; none when the duration is 0 or unknown.
std::optional<int> minutesRestantes(const WatchEntry &entree);
// "Encore N min" / "N min left"; none under a second of duration.
std::optional<QString> minutesLeft(const WatchEntry &entree, bool francais);
// "S03", "E07", "S03 · E07"; numbers past two digits are written whole.
QString seasonShort(const Episode &episode);
QString episodeShort(const Episode &episode);
QString episodeBadge(const Episode &episode);
// The subtitle of a poster or spotlight card: the first genre, else the
// year above 0, else none.
std::optional<QString> genreDe(const std::optional<TmdbInfo> &info, std::optional<qint64> annee);

// ---- Menu of a poster card ---------------------------------------------------------
struct EntreeDeMenu {
    QString icone;
    QString libelle;
    std::function<void()> action;
};
// What the menu of a film's (`movies`) or series' poster card offers, read
// from the snapshot shown; empty without a profile. `bump` raises the
// catalogue version after each write.
std::vector<EntreeDeMenu> menuFor(const HomeData &donnees, Repo &repo, const std::optional<Profile> &profil,
                                  const std::function<int()> &bump, const QString &groupKey, bool movies,
                                  bool francais);

// ---- Geometry ----------------------------------------------------------------------
// The build context: window width, page spacing, layout scale, salon mode.
struct Mesures {
    double largeur = 0;
    double marge = 0;
    double echelle = 1;
    bool salon = false;
};
double titleBlockHeight(const Mesures &m);
bool carteDuTelephone(const Mesures &m);
double resumeCardWidth(const Mesures &m);
double resumeImageHeight(const Mesures &m);
double resumeRailHeight(const Mesures &m);
double spotlightCardWidth(const Mesures &m);
double spotlightImageHeight(const Mesures &m);
double spotlightRailHeight(const Mesures &m);
double posterRailHeight(const Mesures &m);
double channelCardWidth(const Mesures &m);

// ---- Hero slides -------------------------------------------------------------------
struct RepriseDeLAffiche {
    double progression = 0;
    std::optional<int> resteMin;
};
// One hero slide's data; the carousel's three actions are attached by the page.
struct AfficheDuHeros {
    std::optional<QString> badge;
    QString cle;
    QString etiquette;
    std::optional<QString> fond;
    std::optional<QString> fondNet;
    std::optional<QString> genres;
    std::optional<QString> logo;
    // The My list control: none without a profile, else whether the series is in it.
    std::optional<bool> maListe;
    QStringList puces;
    std::optional<RepriseDeLAffiche> reprise;
    std::optional<QString> synopsis;
    QString titre;
};
struct ContexteDesCartes {
    std::optional<Profile> profil;
    bool francais = true;
    bool television = false;
    // The user's country, for the age badge.
    std::optional<QString> pays;
    // A favourite change still waiting in the deferred-write journal for
    // ("series_group", group key); may be empty.
    std::function<std::optional<bool>(const QString &groupKey)> favoriEnAttente;
};
AfficheDuHeros afficheDe(HomeData &donnees, const HeroAccueil &heros, const ContexteDesCartes &c);
QVariantMap versQml(const AfficheDuHeros &a);

// ---- Rails -------------------------------------------------------------------------
// The rails of the normal home in their fixed order; the banner is the rail
// "aLaUne" without cards.
struct RailDeLAccueil {
    QString genre;
    QString titre;
    // The route of "See all", empty without.
    QString voirTout;
    QVariantList cartes;
};
struct ModeleDeLAccueil {
    QVariantList heros;
    std::vector<RailDeLAccueil> rails;
};
// The title of the television rail for the snapshot.
QString titreTelevision(const HomeData &donnees, bool francais);
// One channel card of the television rail: {cle, name, logo, archive, maintenant, suivant}.
QVariantList cartesTelevision(const HomeData &donnees);
ModeleDeLAccueil composer(HomeData &donnees, const ContexteDesCartes &c);

} // namespace CartesAccueil

} // namespace quelso
