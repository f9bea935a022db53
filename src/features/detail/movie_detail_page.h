#pragma once
// The film record page's state: where its record comes from (the record
// memory first, then "torv-geste"), which read counts (only the latest), when
// its metadata is refreshed (missing, 30 days old or without details; once per
// work and page), what it shows (waiting, not found, the full page, or the
// page of a title the metadata service knows nothing of), and what its
// buttons and menu do. The page's QML only lays out what this says.
#include "data/demandes/demandes_fiches.h"
#include "data/etat/conteneur.h"
#include "app/mesure_arrivee.h"
#include "data/telechargements/download_manager.h"
#include "widgets/lecture_sous_la_porte.h"
#include "features/detail/rail_des_similaires.h"
#include "features/detail/sections_de_fiche.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class DownloadManager;

// Every version of a film gets a label, by version id: its version label (or
// "Standard"); versions sharing a label are told apart by their containers
// when each has its own, else by " (2)", " (3)"… after the first.
QHash<qint64, QString> displayLabels(const std::vector<VodItem> &versions);
QString versionLabel(const std::optional<QString> &libelle);
// The year of a "YYYY-…" date text.
std::optional<qint64> fmtYear(const std::optional<QString> &date);

// A metadata row of that time is stale (30 days or more).
bool fichePerimee(qint64 fetchedAt);
// The metadata service was asked less than 30 days ago and knew nothing.
bool verdictSansFiche(const FicheTmdb &tmdb);

// What the film page derives from its record at each build.
struct ValeursDuFilm {
    QString titre;
    std::optional<QString> synopsis;
    std::optional<double> note;
    std::optional<QString> affiche;
    std::optional<qint64> annee;
    std::optional<QString> texteAnnee;
    bool vu = false;
    std::optional<double> progression;
    std::optional<qint64> dureeMinutes;
    std::optional<QString> categorie;
    QList<TmdbVideo> bandesAnnonces;
    QStringList nomsDesBandesAnnonces;
    std::optional<QString> qualite;
    QHash<qint64, QString> libellesDesVersions;
    QString libelleDeVersion;
    bool nouveau = false;
    QString surtitre;
    QStringList badges;
    QList<PersonneDeFiche> personnes;
    QList<CelluleDeFiche> cellules;
    QStringList images;
    std::optional<QString> visuel;
    QString libelleDeLecture;
    std::optional<QString> reste;
    QStringList genres;
    std::optional<QString> logo;
    std::vector<VodItem> similaires; // saga films first
};
ValeursDuFilm valeursDuFilm(const std::optional<FicheFilm> &fiche, const ApercuFiche &apercu, bool francais);

// The film's download as its page tells it; no text: none.
struct TelechargementDeFiche
{
    Q_GADGET
    QML_VALUE_TYPE(telechargementDeFiche)
    Q_PROPERTY(QString texte MEMBER texte)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(bool fini MEMBER fini)
    Q_PROPERTY(bool erreur MEMBER erreur)

public:
    QString texte;
    double fraction = -1; // -1 while the size is unknown
    bool fini = false;
    bool erreur = false;
    bool operator==(const TelechargementDeFiche &) const = default;
};

// What the film page shows. Texts absent from the record are "", an
// unknown rating, year or length 0, no progress -1.
struct VueDuFilm
{
    Q_GADGET
    QML_VALUE_TYPE(vueDuFilm)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString synopsis MEMBER synopsis)
    Q_PROPERTY(double note MEMBER note)
    Q_PROPERTY(QString noteTexte MEMBER noteTexte)
    Q_PROPERTY(QString affiche MEMBER affiche)
    Q_PROPERTY(QString texteAnnee MEMBER texteAnnee)
    Q_PROPERTY(int annee MEMBER annee)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(int duree MEMBER duree)
    Q_PROPERTY(QString dureeLisible MEMBER dureeLisible)
    Q_PROPERTY(QString surtitre MEMBER surtitre)
    Q_PROPERTY(QStringList badges MEMBER badges)
    Q_PROPERTY(QList<quelso::PersonneDeFiche> personnes MEMBER personnes)
    Q_PROPERTY(QList<quelso::CelluleDeFiche> cellules MEMBER cellules)
    Q_PROPERTY(QStringList images MEMBER images)
    Q_PROPERTY(QString visuel MEMBER visuel)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(QString libelleDeLecture MEMBER libelleDeLecture)
    Q_PROPERTY(QString reste MEMBER reste)
    Q_PROPERTY(bool bandeAnnonce MEMBER bandeAnnonce)
    Q_PROPERTY(bool favori MEMBER favori)
    Q_PROPERTY(QStringList items MEMBER items)
    Q_PROPERTY(QList<quelso::CelluleDeFiche> faits MEMBER faits)
    Q_PROPERTY(int nombreDeSimilaires MEMBER nombreDeSimilaires)
    Q_PROPERTY(bool sectionSimilaires MEMBER sectionSimilaires)
    Q_PROPERTY(quelso::TelechargementDeFiche telechargement MEMBER telechargement)
    Q_PROPERTY(QList<quelso::CarteSimilaire> similaires MEMBER similaires)

public:
    QString titre;
    QString synopsis;
    double note = 0;
    QString noteTexte; // the rating in the page's language
    QString affiche;
    QString texteAnnee;
    int annee = 0;
    bool vu = false;
    double progression = -1;
    int duree = 0; // minutes
    QString dureeLisible;
    QString surtitre;
    QStringList badges;
    QList<PersonneDeFiche> personnes;
    QList<CelluleDeFiche> cellules;
    QStringList images; // the pictures tried after the first
    QString visuel;
    QString logo;
    QString libelleDeLecture;
    QString reste;
    bool bandeAnnonce = false;
    bool favori = false;
    QStringList items; // the metadata line
    QList<CelluleDeFiche> faits; // what the catalogue says of a title the metadata service does not know
    int nombreDeSimilaires = 0;
    bool sectionSimilaires = false;
    TelechargementDeFiche telechargement;
    QList<CarteSimilaire> similaires;
    bool operator==(const VueDuFilm &) const = default;
};

// The film page's state, for its QML.
class MovieDetailPageState : public QObject, private PageEnAttente
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 pk READ pk WRITE setPk NOTIFY parametresChange)
    // The route's preview (an `ApercuFiche`), or nothing: the page hands on
    // what its route gave it without reading it, and QML has no empty record
    // value to stand for "no preview". Any other value counts as none.
    Q_PROPERTY(QVariant apercu READ apercu WRITE setApercu NOTIFY parametresChange)
    // The page item: messages are shown on it, and it must still be on screen.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY parametresChange)
    // "attente", "introuvable", "complet" or "sansFiche".
    Q_PROPERTY(QString etat READ etat NOTIFY change)
    Q_PROPERTY(bool herosDuCatalogue READ herosDuCatalogue NOTIFY change)
    Q_PROPERTY(quelso::VueDuFilm vue READ vue NOTIFY change)
    Q_PROPERTY(bool profilActif READ profilActif NOTIFY change)
    Q_PROPERTY(bool rangeesMontees READ rangeesMontees NOTIFY change)
    Q_PROPERTY(bool distributionDepliee READ distributionDepliee NOTIFY change)
    Q_PROPERTY(bool similairesDeplies READ similairesDeplies NOTIFY change)
    Q_PROPERTY(bool lectureEnAttente READ lectureEnAttente NOTIFY change)
    Q_PROPERTY(bool resumeDeborde MEMBER resumeDeborde_ NOTIFY resumeDebordeChange)

public:
    explicit MovieDetailPageState(QObject *parent = nullptr);
    ~MovieDetailPageState() override;

    qint64 pk() const { return pk_; }
    void setPk(qint64 pk);
    QVariant apercu() const;
    void setApercu(const QVariant &apercu);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);

    QString etat() const;
    // The hero made of the catalogue's facts: a record the metadata service
    // knows nothing of, or whose metadata has not come (yet). The full hero
    // waits for metadata to show, so that an answer of "nothing" does not
    // rebuild the page, and move its buttons, under the user's pointer.
    bool herosDuCatalogue() const;
    const VueDuFilm &vue() const { return vue_; }
    bool profilActif() const;
    bool rangeesMontees() const { return rangeesMontees_; }
    bool distributionDepliee() const { return distributionDepliee_; }
    bool similairesDeplies() const { return similairesDeplies_; }
    bool lectureEnAttente() const { return attente_.lectureEnAttente(); }

    // Creation: the first look-up, the arrival measure, the first read or enrichment.
    Q_INVOKABLE void demarrer();
    // Play through the launch gate.
    Q_INVOKABLE void lire();
    Q_INVOKABLE void basculerListe();
    Q_INVOKABLE QVariantList entreesDuPlus() const;
    Q_INVOKABLE void choisir(const QString &valeur);
    // Trailer i (0: the first, the one of the row's button).
    Q_INVOKABLE void ouvrirBandeAnnonce(int i);
    Q_INVOKABLE void retourner();
    Q_INVOKABLE void rechercher();
    Q_INVOKABLE void ouvrirPersonne(const QString &nom);
    Q_INVOKABLE void basculerDistribution();
    Q_INVOKABLE void basculerSimilaires();
    Q_INVOKABLE void ouvrirLeResume();
    // Card i of the similar rail: approached (preload its record) or pressed (open its page).
    Q_INVOKABLE void approcherSimilaire(int i);
    Q_INVOKABLE void ouvrirSimilaire(int i);

    // ---- for tests and the page's own use ----
    const std::optional<FicheFilm> &fiche() const { return fiche_; }
    std::optional<qint64> versionChoisie() const { return versionChoisie_; }
    int generation() const { return generation_; }
    bool relireAuProchainVu() const { return relireAuProchainVu_; }
    const std::shared_ptr<MesureArrivee> &mesure() const { return mesure_; }
    QString cle() const;
    const SimilairesDuFilm &railDesSimilaires() const { return similaires_; }

    // The enrichment call (the metadata client's own by default); tests count calls with theirs.
    using Enrichir = std::function<QCoro::Task<std::optional<TmdbInfo>>(QString groupKey, QString nom,
                                                                        std::optional<qint64> annee)>;
    static void poserEnrichisseur(Enrichir enrichir);

signals:
    void parametresChange();
    void change();
    void resumeDebordeChange();

private:
    Conteneur *conteneur() const;
    // What a play request made before the record arrived waits on.
    bool montee() const override;
    bool aUneFiche() const override { return fiche_.has_value(); }
    std::optional<QFuture<void>> lectureEnCours() const override { return demandeEnCours_; }
    int numeroDeLecture() const override { return generation_; }
    void demander(bool fraiche = false);
    QCoro::Task<> lireLaFiche(bool fraiche, std::shared_ptr<QPromise<void>> fin);
    QCoro::Task<> enrichirSiBesoin(FicheFilm fiche);
    // The record with the enrichment's conclusion when it knows more than the record.
    std::optional<FicheFilm> avecLEnrichissement(std::optional<FicheFilm> fiche) const;
    void apresLeGeste(std::optional<bool> favori = std::nullopt);
    QCoro::Task<> lireSousLaPorte();
    void openPlayer(const PlayLoad &charge);
    QCoro::Task<> choixDuPlus(QString valeur);
    void reconstruire();
    bool favoriMontre() const;
    DownloadManager *telechargements() const;
    std::optional<DownloadEntry> telechargement() const;
    // The notice at the end of a transfer the page watched.
    void annoncerLaFinDuTelechargement(const std::optional<DownloadEntry> &dl);
    ApercuFiche apercuPourLesSecours() const;
    void programmerLesRangees();
    void ecouter();
    void batirLeRail();
    QCoro::Task<> relireLesSimilaires(int version);
    void poserLesCartes();

    qint64 pk_ = 0;
    std::optional<ApercuFiche> apercu_;
    QPointer<QQuickItem> page_;
    bool demarre_ = false;

    std::optional<FicheFilm> fiche_;
    std::optional<qint64> versionChoisie_;
    int generation_ = 0;
    std::optional<QFuture<void>> demandeEnCours_;
    bool ficheIntrouvable_ = false;
    bool sansFiche_ = false;
    bool relireAuProchainVu_ = false;
    std::optional<QString> groupeEnrichi_;
    // What the enrichment of `groupeEnrichi_` concluded: a record read later
    // with older metadata (an answer the service could not give is stored
    // nowhere) shows this instead, so that the page keeps its layout.
    std::optional<FicheTmdb> tmdbEnrichi_;
    std::shared_ptr<MesureArrivee> mesure_;
    AttenteDeLaFiche attente_;

    bool rangeesMontees_ = false;
    bool montageProgramme_ = false;
    bool distributionDepliee_ = false;
    bool similairesDeplies_ = false;
    bool resumeDeborde_ = false;
    std::optional<QString> signatureDesSimilaires_;
    SimilairesDuFilm similaires_;

    VueDuFilm vue_;
    QList<quint64> ecoutes_;
    QMetaObject::Connection ecouteDesTelechargements_;
    std::optional<DownloadStatus> statutDuTelechargement_;
    // Cleared at destruction: waits that end later check it.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
