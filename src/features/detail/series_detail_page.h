#pragma once
// The series record page's state. It owns the page's data: the record, read
// from the record memory first and from "torv-geste" otherwise (an overtaken
// read is dropped); the chosen version's episode list, probed from the panel
// when it is stale and retried with a growing delay while another writer
// holds the database; the episode lists of up to four never-loaded sibling
// versions; the metadata, enriched once per group key when missing or stale;
// and the re-reads after a gesture, a return from the player, a profile change
// and a rise of the watch version while user writes were pending.
//
// It also derives what the page shows (the `vue` record: hero, metadata line,
// main button, flags) and runs the page's actions: play under the launch
// gate, restart, my list, whole-series marks, versions, trailers.
#include "app/ligne_de_menu.h"
#include "core/minuteries.h"
#include "data/demandes/demandes_fiches.h"
#include "data/demandes/demandes_lecture.h"
#include "data/repo/repo.h"
#include "features/detail/rail_des_similaires.h"
#include "features/detail/regles_serie.h"
#include "features/detail/sections_de_fiche.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class Conteneur;
class MesureArrivee;

// What the series page shows. Texts absent from the record are "", an
// unknown rating 0, no resume point -1.
struct VueDeLaSerie
{
    Q_GADGET
    QML_VALUE_TYPE(vueDeLaSerie)
    // "chargement", "introuvable" or "fiche"; "" before the page's first build.
    Q_PROPERTY(QString forme MEMBER forme)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString visuel MEMBER visuel)
    Q_PROPERTY(bool sansVisuel MEMBER sansVisuel)
    Q_PROPERTY(QStringList secours MEMBER secours)
    Q_PROPERTY(QString affiche MEMBER affiche)
    Q_PROPERTY(QStringList affichesDeSecours MEMBER affichesDeSecours)
    Q_PROPERTY(QString synopsis MEMBER synopsis)
    Q_PROPERTY(double note MEMBER note)
    Q_PROPERTY(QString annee MEMBER annee)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(bool nouveau MEMBER nouveau)
    Q_PROPERTY(bool nouveauxEpisodes MEMBER nouveauxEpisodes)
    Q_PROPERTY(QString surtitre MEMBER surtitre)
    Q_PROPERTY(QStringList items MEMBER items)
    Q_PROPERTY(QStringList badges MEMBER badges)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString reste MEMBER reste)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(bool principal MEMBER principal)
    Q_PROPERTY(bool reserver MEMBER reserver)
    Q_PROPERTY(bool bandeAnnonce MEMBER bandeAnnonce)
    Q_PROPERTY(bool avecProfil MEMBER avecProfil)
    Q_PROPERTY(bool favori MEMBER favori)
    Q_PROPERTY(bool sondage MEMBER sondage)
    Q_PROPERTY(bool sondeEchouee MEMBER sondeEchouee)
    Q_PROPERTY(int episodes MEMBER episodes)
    Q_PROPERTY(QList<quelso::PersonneDeFiche> personnes MEMBER personnes)
    Q_PROPERTY(QList<quelso::CelluleDeFiche> cellules MEMBER cellules)
    Q_PROPERTY(bool sectionSimilaires MEMBER sectionSimilaires)
    Q_PROPERTY(int nombreDeSimilaires MEMBER nombreDeSimilaires)
    Q_PROPERTY(QList<quelso::CarteSimilaire> similaires MEMBER similaires)

public:
    QString forme;
    QString titre;
    QString visuel;
    bool sansVisuel = false;
    QStringList secours; // the pictures tried after the first
    QString affiche; // the poster shown without a backdrop, then its fallbacks
    QStringList affichesDeSecours;
    QString synopsis;
    double note = 0;
    QString annee;
    QString logo;
    bool nouveau = false;
    bool nouveauxEpisodes = false;
    QString surtitre;
    QStringList items; // the metadata line
    QStringList badges;
    QString code; // the main episode's "S1 · E1"
    QString libelle; // the main button's
    QString reste;
    double fraction = -1;
    bool principal = false; // an episode to play
    bool reserver = false; // the button's place is kept while episodes may come
    bool bandeAnnonce = false;
    bool avecProfil = false;
    bool favori = false;
    bool sondage = false;
    bool sondeEchouee = false;
    int episodes = 0;
    QList<PersonneDeFiche> personnes;
    QList<CelluleDeFiche> cellules;
    bool sectionSimilaires = false;
    int nombreDeSimilaires = 0;
    QList<CarteSimilaire> similaires;
    bool operator==(const VueDeLaSerie &) const = default;
};

class SeriesDetailPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(qint64 pk READ pk WRITE setPk NOTIFY parametresChange)
    // The route's preview (an `ApercuFiche`), or nothing: the page hands on
    // what its route gave it without reading it, and QML has no empty record
    // value to stand for "no preview". Any other value counts as none.
    Q_PROPERTY(QVariant apercu READ apercu WRITE setApercu NOTIFY parametresChange)
    // What the page shows; see `vue()`.
    Q_PROPERTY(quelso::VueDeLaSerie vue READ vue NOTIFY change)
    // The cast and similar rows are built one frame after the first record.
    Q_PROPERTY(bool rangeesMontees READ rangeesMontees NOTIFY change)
    Q_PROPERTY(bool distributionDepliee READ distributionDepliee NOTIFY change)
    Q_PROPERTY(bool similairesDeplies READ similairesDeplies NOTIFY change)

public:
    static constexpr int kVersionsPrechargeesMax = 4;
    inline static const QString kReponseTenue = QStringLiteral("base tenue par un autre ecrivain");

    explicit SeriesDetailPageState(QObject *parent = nullptr);
    ~SeriesDetailPageState() override;

    qint64 pk() const { return pk_; }
    void setPk(qint64 pk);
    QVariant apercu() const;
    void setApercu(const QVariant &apercu);

    const VueDeLaSerie &vue() const { return vue_; }
    bool rangeesMontees() const { return rangeesMontees_; }
    bool distributionDepliee() const { return distributionDepliee_; }
    bool similairesDeplies() const { return similairesDeplies_; }

    // Opens the page (once): from memory, or by a read.
    Q_INVOKABLE void ouvrir();

    // ---- Actions of the page (QML) ----
    Q_INVOKABLE void lirePrincipal(QQuickItem *contexte);
    Q_INVOKABLE void basculerFavori();
    // The "more options" entries; `resumeDeborde`: the synopsis overflows its lines.
    Q_INVOKABLE QList<quelso::LigneDeMenu> entreesDuMenu(bool resumeDeborde) const;
    Q_INVOKABLE void choisir(const QVariant &valeur, QQuickItem *contexte);
    Q_INVOKABLE void ouvrirBandeAnnonce(int indice, QQuickItem *contexte);
    Q_INVOKABLE void ouvrirLeResume(QQuickItem *contexte);
    Q_INVOKABLE void resonderLePanel();
    Q_INVOKABLE void retourner();
    Q_INVOKABLE void rechercher();
    Q_INVOKABLE void ouvrirPersonne(const QString &nom);
    Q_INVOKABLE void basculerDistribution();
    Q_INVOKABLE void basculerSimilaires();
    // Card i of the similar rail: approached (preload its record) or pressed (open its page).
    Q_INVOKABLE void approcherSimilaire(int i);
    Q_INVOKABLE void ouvrirSimilaire(int i);
    // The next frame after a record with episodes arrived, while the viewer
    // has made no gesture: the page may put the focus on its play button.
    Q_INVOKABLE bool cadreAttendu() const { return cadreAttendu_; }

    // ---- The page's data (tests read it) ----
    const std::optional<FicheSerie> &fiche() const { return fiche_; }
    // Rises whenever the record is replaced: what is derived from it can be kept until then.
    quint64 revisionDeFiche() const { return revisionDeFiche_; }
    bool ficheIntrouvable() const { return ficheIntrouvable_; }
    int generation() const { return generation_; }
    std::optional<qint64> versionChoisie() const { return versionChoisie_; }
    std::optional<qint64> versionEnSondage() const { return versionEnSondage_; }
    std::optional<qint64> versionSondee() const { return versionSondee_; }
    const std::optional<EpisodesRecus> &derniereSonde() const { return derniereSonde_; }
    int essaisTenus() const { return essaisTenus_; }
    bool resondeEnAttente() const { return minuterieDeResonde_.has_value(); }
    const QSet<qint64> &versionsPrechargees() const { return versionsPrechargees_; }
    bool relireAuProchainVu() const { return relireAuProchainVu_; }
    const SimilairesDeLaSerie &railDesSimilaires() const { return similaires_; }
    // The probing and probe-failed flags of the chosen version.
    bool sondage() const;
    bool sondeEchouee() const;
    // The cache key of the page's record.
    QString cle() const;

    // ---- The episodes section's share of the page ----
    // The season the viewer picked, else the main episode's when above 0.
    std::optional<qint64> saisonChoisie() const;
    // The viewer picked a season; a change forgets the revealed episodes.
    void choisirSaison(qint64 saison, bool changee);
    const QSet<QString> &episodesReveles() const { return episodesReveles_; }
    void revelerEpisode(const QString &cle, bool montre);
    // Runs a step that nobody waits for; a failure is logged, never thrown.
    void lancer(QCoro::Task<> tache, const char *nom);

    // ---- Steps (also driven by tests) ----
    QCoro::Task<> demander(bool fraiche = false);
    QCoro::Task<> sonderLePanel(FicheSerie fiche);
    QCoro::Task<> prefetchSiblings(FicheSerie fiche);
    QCoro::Task<> enrichirSiBesoin(FicheSerie fiche);
    void apresLeGeste(std::optional<bool> favori = std::nullopt);
    // Plays an episode of the chosen version through the launch gate.
    QCoro::Task<> lireLaSuite(Episode episode);
    // "restart": the episode's progress cleared (the main episode's when none
    // is given), then played from 0, in one pass of the gate.
    QCoro::Task<> reprendreDuDebut(std::optional<Episode> episode = std::nullopt);
    // Asks, then marks every episode of the version (specials too).
    QCoro::Task<> marquerToutVu();

    // The timers the retry is armed on (the thread's by default).
    void poserMinuteries(SourceDeMinuteries &source) { minuteries_ = &source; }
    // The mark-whole-series confirmation (the dialog by default): true when confirmed.
    using Confirmation = std::function<QCoro::Task<bool>(bool toutVu, qint64 nombre, QString profil, QString serie)>;
    void poserConfirmation(Confirmation c) { confirmation_ = std::move(c); }
    // Where dialogs and messages go (the page's item).
    void poserContexte(QQuickItem *contexte) { contexte_ = contexte; }

    // QQmlParserStatus
    void classBegin() override {}
    void componentComplete() override;

signals:
    void parametresChange();
    void change();
    // The page should focus its play button (when nothing else took the focus).
    void cadreSurLeBouton();
    // The player was opened: revealed episodes are forgotten.
    void lecteurOuvert();

private:
    Conteneur *conteneur() const;
    FournisseurDeContexte contexte() const;
    void apresLaReponse(const FicheSerie &fiche);
    void poserLeCadreSurLeBouton(const FicheSerie &fiche);
    void armerLaResonde(qint64 version, std::chrono::milliseconds delai);
    void annulerLaResonde();
    void surResonde(qint64 version);
    QCoro::Task<> lectureSansPorte(Episode episode);
    void openPlayer(const PlayLoad &charge);
    void rebatir();
    ApercuFiche apercuCourant() const;
    std::optional<qint64> profilActif() const;
    QString nomDuProfil() const;
    QList<TmdbVideo> bandesAnnonces() const;
    void programmerLesRangees();
    void demanderLesAffichesDesSimilaires(const std::vector<SeriesItem> &series);
    void batirLeRail();
    void poserLesCartes(VueDeLaSerie &vue) const;
    QCoro::Task<> relireLesSimilaires(int version);

    qint64 pk_ = 0;
    std::optional<ApercuFiche> apercu_;
    bool ouvert_ = false;
    Conteneur *conteneur_ = nullptr;
    QList<quint64> ecoutes_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);

    std::optional<FicheSerie> fiche_;
    quint64 revisionDeFiche_ = 0;
    std::optional<qint64> versionChoisie_;
    std::optional<qint64> saisonChoisie_;
    int generation_ = 0;
    bool ficheIntrouvable_ = false;
    bool relireAuProchainVu_ = false;
    std::optional<QString> groupeEnrichi_;
    std::optional<qint64> versionEnSondage_;
    std::optional<EpisodesRecus> derniereSonde_;
    std::optional<qint64> versionSondee_;
    std::optional<quint64> minuterieDeResonde_;
    int essaisTenus_ = 0;
    QSet<qint64> versionsPrechargees_;
    std::shared_ptr<MesureArrivee> mesure_;
    QSet<QString> episodesReveles_;
    bool cadreAttendu_ = false;

    SourceDeMinuteries *minuteries_ = nullptr;
    Confirmation confirmation_;
    QPointer<QQuickItem> contexte_;
    VueDeLaSerie vue_;

    bool rangeesMontees_ = false;
    bool montageProgramme_ = false;
    bool distributionDepliee_ = false;
    bool similairesDeplies_ = false;
    std::optional<QString> signatureDesSimilaires_;
    SimilairesDeLaSerie similaires_;
};

} // namespace quelso
