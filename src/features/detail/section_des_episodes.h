#pragma once
// What the episodes section keeps and does between builds, apart from its
// window: the metadata season it asked for and its episodes re-keyed onto the
// panel's numbers, and the range marks an episode card's menu asks for.
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "features/detail/regles_episodes.h"
#include "features/detail/series_detail_page.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelso {

class Repo;
class DownloadManager;

// A season chip.
struct PuceDeSaison
{
    Q_GADGET
    QML_VALUE_TYPE(puceDeSaison)
    Q_PROPERTY(int saison MEMBER saison)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(bool selectionnee MEMBER selectionnee)
    Q_PROPERTY(bool vue MEMBER vue)

public:
    int saison = 0;
    QString libelle;
    bool selectionnee = false;
    bool vue = false; // every episode of the season watched
    bool operator==(const PuceDeSaison &) const = default;
};

struct PucesDeSaisonQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::PuceDeSaison>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::PuceDeSaison)
};

// An episode card's download button; no icon: the card has none.
struct BoutonDeCarte
{
    Q_GADGET
    QML_VALUE_TYPE(boutonDeCarte)
    Q_PROPERTY(QString icone MEMBER icone)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(bool actif MEMBER actif)

public:
    QString icone;
    QString libelle;
    bool actif = false;
    bool operator==(const BoutonDeCarte &) const = default;
};

// An episode card. A masked episode shows no number (-1); absent texts are "".
struct CarteDEpisode
{
    Q_GADGET
    QML_VALUE_TYPE(carteDEpisode)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(int numero MEMBER numero)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString synopsis MEMBER synopsis)
    Q_PROPERTY(QString duree MEMBER duree)
    Q_PROPERTY(QString marque MEMBER marque)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(bool masque MEMBER masque)
    Q_PROPERTY(bool garde MEMBER garde)
    Q_PROPERTY(bool revele MEMBER revele)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(bool prochain MEMBER prochain)
    Q_PROPERTY(QString adresse MEMBER adresse)
    Q_PROPERTY(QStringList secours MEMBER secours)
    Q_PROPERTY(quelso::BoutonDeCarte telechargement MEMBER telechargement)

public:
    QString cle;
    int numero = -1;
    QString titre;
    QString synopsis;
    QString duree;
    QString marque; // "vu", "enCours" or ""
    double progression = -1; // -1: no bar
    bool masque = false; // hidden by the spoiler guard
    bool garde = false; // the guard applies, revealed or not
    bool revele = false;
    bool vu = false;
    bool prochain = false;
    QString adresse; // the thumbnail, then its fallbacks
    QStringList secours;
    BoutonDeCarte telechargement;
    bool operator==(const CarteDEpisode &) const = default;
};

struct CartesDEpisodeQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CarteDEpisode>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CarteDEpisode)
};

// The next episode the metadata service announces; absent texts are "".
struct AnnonceDEpisode
{
    Q_GADGET
    QML_VALUE_TYPE(annonceDEpisode)
    Q_PROPERTY(int numero MEMBER numero)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString duree MEMBER duree)
    Q_PROPERTY(QString synopsis MEMBER synopsis)
    Q_PROPERTY(QString date MEMBER date)

public:
    int numero = 0;
    QString titre;
    QString duree;
    QString synopsis;
    QString date;
    bool operator==(const AnnonceDEpisode &) const = default;
};

// What the episodes section shows.
struct VueDesEpisodes
{
    Q_GADGET
    QML_VALUE_TYPE(vueDesEpisodes)
    // "chargement", "attente", "echec", "vide" or "liste"; "" before the first build.
    Q_PROPERTY(QString forme MEMBER forme)
    Q_PROPERTY(QString resume MEMBER resume)
    Q_PROPERTY(int saison MEMBER saison)
    Q_PROPERTY(QList<quelso::PuceDeSaison> saisons MEMBER saisons)
    Q_PROPERTY(QString tranche MEMBER tranche)
    Q_PROPERTY(QString precedent MEMBER precedent)
    Q_PROPERTY(QString suivant MEMBER suivant)
    Q_PROPERTY(QList<quelso::CarteDEpisode> cartes MEMBER cartes)
    Q_PROPERTY(bool avecAnnonce MEMBER avecAnnonce)
    Q_PROPERTY(quelso::AnnonceDEpisode annonce MEMBER annonce)
    Q_PROPERTY(bool avecProfil MEMBER avecProfil)

public:
    QString forme;
    QString resume;
    int saison = 0;
    QList<PuceDeSaison> saisons; // none below two seasons
    QString tranche; // the slice pill's label, "" without one
    QString precedent; // the pills' labels, "" without them
    QString suivant;
    QList<CarteDEpisode> cartes;
    bool avecAnnonce = false;
    AnnonceDEpisode annonce;
    bool avecProfil = false;
    bool operator==(const VueDesEpisodes &) const = default;
};

// The metadata episodes of the selected season, fetched once per id and
// season, and their alignment, recomputed only when its signature changes.
class EpisodesTmdbDeLaSection
{
public:
    // The key to fetch when the id and season differ from the last asked
    // ones; the old season's episodes are forgotten at once. Nothing without
    // an id, or when that season was already asked for.
    std::optional<QString> _ensureTmdbEpisodes(std::optional<qint64> tmdbId, qint64 saison);
    // An answer to the request of `cle`: kept only while that key is still
    // current and when it holds episodes. Returns whether it was kept.
    bool recevoir(const QString &cle, const QMap<qint64, TmdbEpisode> &episodes);
    // The metadata episodes by local episode number.
    const QMap<qint64, TmdbEpisode> &_alignTmdb(const QList<Episode> &episodesDeSaison);

    const QMap<qint64, TmdbEpisode> &saison() const { return m_saison; }
    // How many times the alignment was computed (each signature change).
    int alignements() const { return m_alignements; }

private:
    QString m_cle;
    QMap<qint64, TmdbEpisode> m_saison;
    QString m_signature;
    QMap<qint64, TmdbEpisode> m_alignes;
    int m_alignements = 0;
};

// A range mark from an episode card's menu: without a profile nothing
// happens; else the episodes it covers are written through the repository,
// then `apresLeGeste` runs whatever the action was.
void _handleMenuAction(Repo &repo, std::optional<qint64> profil, const QList<Episode> &episodes,
                       const Episode &choisi, const QString &action, const std::optional<QString> &groupeDeSerie,
                       const std::function<void()> &apresLeGeste);

// The episodes section of a series page: it reads the page's record (the
// chosen version's episodes, the watched set, the progress rows, the probe
// flags, the metadata) and derives what the section shows as one `vue` record;
// it keeps the window, the metadata season and its alignment between builds,
// and carries out what the cards and pills ask for.
class EpisodesSectionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::SeriesDetailPageState *page READ page WRITE setPage NOTIFY pageChange)
    Q_PROPERTY(quelso::VueDesEpisodes vue READ vue NOTIFY change)

public:
    explicit EpisodesSectionState(QObject *parent = nullptr);
    ~EpisodesSectionState() override;

    SeriesDetailPageState *page() const { return page_; }
    void setPage(SeriesDetailPageState *page);
    const VueDesEpisodes &vue() const { return vue_; }

    // ---- What the section's rows ask for (QML) ----
    // A season chip: the page keeps the season (and forgets revealed episodes on a change).
    Q_INVOKABLE void choisirSaison(qint64 saison);
    // A pill: up to ten more episodes. Returns the key of the card that takes
    // the focus when the pill had it, "" when the focus stays on the pill.
    Q_INVOKABLE QString reveler(bool versLeHaut);
    // The slice menu's entries, the current slice checked and focused first.
    Q_INVOKABLE QVariantList entreesDesTranches() const;
    // Slice i shown whole; returns the key of its first episode ("" when none).
    Q_INVOKABLE QString choisirTranche(int tranche);
    // A press on a card: a masked episode is revealed, any other played
    // through the launch gate.
    Q_INVOKABLE void activer(const QString &cle, QQuickItem *contexte);
    // A card's menu entries; none without a profile.
    Q_INVOKABLE QVariantList entreesDuMenu(const QString &cle) const;
    // A menu choice of a card.
    Q_INVOKABLE void choisir(const QString &cle, const QString &valeur, QQuickItem *contexte);
    // The download button: returns true when the card should open its menu instead.
    Q_INVOKABLE bool telecharger(const QString &cle);
    // "Disponible le lundi 21 décembre"-style texts need the date alone.
    Q_INVOKABLE QString nomDuJour(int jour) const;
    // Left and right inside a card: { traitee, focus } (focus: the place to
    // focus in the card's order, -1 for none); `focus` -1 when none holds it.
    Q_INVOKABLE QVariantMap surFleche(int focus, int nombre, bool versLaDroite) const;

    // ---- For tests ----
    const EpisodesTmdbDeLaSection &tmdb() const { return tmdb_; }
    FenetreDEpisodes fenetre() const { return fenetre_.fenetre(); }
    qint64 saison() const { return saison_; }
    int constructions() const { return constructions_; }
    // How many builds walked the record's episodes (a new record or season).
    int calculsDeSaison() const { return memoire_.calculs(); }
    // Builds the record again (the page's changes call it).
    void rebatir();

signals:
    void pageChange();
    void change();

private:
    struct Contexte;
    std::optional<Episode> episode(const QString &cle) const;
    std::optional<Profile> profil() const;
    DownloadManager *telechargements() const;
    void demanderLaSaison(const QString &cle, qint64 tmdbId, qint64 saison);
    CarteDEpisode carte(const Contexte &c, const Episode &e) const;
    const CarteDEpisode *carteMontree(const QString &cle) const;

    QPointer<SeriesDetailPageState> page_;
    QMetaObject::Connection ecouteDeLaPage_;
    QMetaObject::Connection ecouteDesTelechargements_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    EpisodesTmdbDeLaSection tmdb_;
    FenetreDeLaSection fenetre_;
    MemoireDeLaSaison memoire_;
    // The selected season's episodes as last built.
    QList<Episode> episodesDeSaison_;
    qint64 saison_ = 1;
    int constructions_ = 0;
    VueDesEpisodes vue_;
};

// The hatched curtain over a masked episode's thumbnail: the dark card colour,
// then thin white lines at 5 % opacity every 14 px at 45 degrees. Drawn once.
class RideauPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RideauPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *peintre) override;
};

} // namespace quelso
