#pragma once
// What the home's cards show and the numbers they are laid out with: the
// small texts (hero labels, time left, season and episode short forms), the
// poster-card menu, the card geometry, the hero slides and every rail's card
// models, all computed from one snapshot so that QML only lays them out.
// Interface thread only; no function here reads the database, except the
// pending-favourite look-up of a hero slide (the deferred-write journal).
#include "data/accueil/donnees_accueil.h"
#include "data/models.h"
#include "widgets/diapositive_du_heros.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// A card of a home rail. Each rail's cards fill the fields they show:
// spotlight (titre, sousTitre, image, badge), resume (titre, sousTitre, reste,
// image, secours, progression), new episode (titre, saison, episode, image),
// poster (titre, affiche, secours, sousTitre, annee, vu, film, retirable) and
// ranked poster (the same with rang and longueur). `i` is the card's index in
// the snapshot's list, which the page's actions take.
struct CarteDeLAccueil
{
    Q_GADGET
    QML_VALUE_TYPE(carteDeLAccueil)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(QString reste MEMBER reste)
    Q_PROPERTY(QStringList secours MEMBER secours)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(QString saison MEMBER saison)
    Q_PROPERTY(QString episode MEMBER episode)
    Q_PROPERTY(QString affiche MEMBER affiche)
    Q_PROPERTY(int annee MEMBER annee)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(bool film MEMBER film)
    Q_PROPERTY(bool retirable MEMBER retirable)
    Q_PROPERTY(int rang MEMBER rang)
    Q_PROPERTY(int longueur MEMBER longueur)
    Q_PROPERTY(int i MEMBER i)

public:
    QString cle;
    QString titre;
    QString sousTitre;
    QString image;
    QString badge;
    QString reste;       // the time left
    QStringList secours; // the pictures to try when the first fails
    double progression = 0;
    QString saison;
    QString episode;
    QString affiche;
    int annee = 0; // 0 when unknown
    bool vu = false;
    bool film = false;      // a film's poster, else a series'
    bool retirable = false; // My list's: the cross takes it out
    int rang = 0;           // 1 for the first of a top list, 0 elsewhere
    int longueur = 0;       // the top list's length
    int i = 0;
    bool operator==(const CarteDeLAccueil &) const = default;
};

struct CartesDeLAccueilQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CarteDeLAccueil>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CarteDeLAccueil)
};

// A channel card of the television rail.
struct ChaineDeLAccueil
{
    Q_GADGET
    QML_VALUE_TYPE(chaineDeLAccueil)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString nomAffiche MEMBER nomAffiche)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(qint64 archive MEMBER archive)

public:
    QString cle; // "l:" and the channel's id
    QString name;
    QString nomAffiche; // the name told apart from the rail's others (see nomsDeChaines)
    QString logo;
    qint64 archive = 0; // catch-up depth in days
    bool operator==(const ChaineDeLAccueil &) const = default;
};

struct ChainesDeLAccueilQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChaineDeLAccueil>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChaineDeLAccueil)
};

// The television rail, read again alone when its channels change.
struct TelevisionDeLAccueil
{
    Q_GADGET
    QML_VALUE_TYPE(televisionDeLAccueil)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QList<quelso::ChaineDeLAccueil> cartes MEMBER cartes)

public:
    QString titre;
    QList<ChaineDeLAccueil> cartes;
    bool operator==(const TelevisionDeLAccueil &) const = default;
};

// A rail of the normal home; the banner is the rail "aLaUne" without cards,
// and the television rail's channels are read from TelevisionDeLAccueil.
struct RailDeLAccueil
{
    Q_GADGET
    QML_VALUE_TYPE(railDeLAccueil)
    Q_PROPERTY(QString genre MEMBER genre)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString voirTout MEMBER voirTout)
    Q_PROPERTY(QList<quelso::CarteDeLAccueil> cartes MEMBER cartes)

public:
    QString genre;
    QString titre;
    // The route of "See all", empty without.
    QString voirTout;
    QList<CarteDeLAccueil> cartes;
    bool operator==(const RailDeLAccueil &) const = default;
};

struct RailsDeLAccueilQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RailDeLAccueil>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RailDeLAccueil)
};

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
DiapositiveDuHeros diapositive(const AfficheDuHeros &a);

// ---- Rails -------------------------------------------------------------------------
// The hero slides and the rails of the normal home in their fixed order.
struct ModeleDeLAccueil {
    QList<DiapositiveDuHeros> heros;
    QList<RailDeLAccueil> rails;
};
// The title of the television rail for the snapshot.
QString titreTelevision(const HomeData &donnees, bool francais);
// The television rail's channel cards, in the snapshot's order.
QList<ChaineDeLAccueil> cartesTelevision(const HomeData &donnees);
ModeleDeLAccueil composer(HomeData &donnees, const ContexteDesCartes &c);

} // namespace CartesAccueil

} // namespace quelso
