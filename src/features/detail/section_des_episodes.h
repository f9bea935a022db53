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
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelso {

class Repo;
class DownloadManager;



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
// flags, the metadata) and derives what the section shows as one `vue` map;
// it keeps the window, the metadata season and its alignment between builds,
// and carries out what the cards and pills ask for.
class EpisodesSectionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::SeriesDetailPageState *page READ page WRITE setPage NOTIFY pageChange)
    // { forme: "chargement" | "attente" | "echec" | "vide" | "liste", resume,
    //   saison, saisons: [{ saison, libelle, selectionnee, vue }],
    //   tranche: "" or the slice pill's label, precedent / suivant: "" or the
    //   pills' labels, cartes: [card maps, see carte()], annonce: null or
    //   { numero, titre, duree, synopsis, date }, avecProfil }
    Q_PROPERTY(QVariantMap vue READ vue NOTIFY change)

public:
    explicit EpisodesSectionState(QObject *parent = nullptr);
    ~EpisodesSectionState() override;

    SeriesDetailPageState *page() const { return page_; }
    void setPage(SeriesDetailPageState *page);
    QVariantMap vue() const { return vue_; }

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
    // Builds the map again (the page's changes call it).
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
    QVariantMap carte(const Contexte &c, const Episode &e) const;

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
    QVariantMap vue_;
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
