#pragma once
// The guide page's state: the lists and the guide state asked of
// "torv-geste" (kept in the live memory per viewer key, so that the page shows
// at once when opened again), the time window and its 30 s clock, the states
// shown when no guide is usable, the background state checks made at
// rebuilds, the retry of the guide download, the category choice, what each
// grid row draws, the row rebuild queue and the programme sheet's actions.
//
// The QML page stays thin: it binds to the properties, calls the actions and
// repaints on `change`. Interface thread only.
#include "core/horloge.h"
#include "data/demandes/demandes_direct.h"
#include "data/etat/conteneur.h"
#include "data/fond/executeur_de_fond.h"
#include "app/couches.h"
#include "data/memoires/memoire_du_direct.h"
#include "features/guide/regles_du_guide.h"
#include "widgets/services_des_chaines.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class Conteneur;
class MesureArrivee;

// A day chip of the guide's head.
struct JourMontre
{
    Q_GADGET
    QML_VALUE_TYPE(jourMontre)
    Q_PROPERTY(QString texte MEMBER texte)
    Q_PROPERTY(double debutMs MEMBER debutMs)
    Q_PROPERTY(bool aujourdhui MEMBER aujourdhui)

public:
    QString texte;
    double debutMs = 0;
    bool aujourdhui = false;
    bool operator==(const JourMontre &) const = default;
};

struct JoursMontresQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::JourMontre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::JourMontre)
};

// A programme's block in a guide row.
struct BlocDessine
{
    Q_GADGET
    QML_VALUE_TYPE(blocDessine)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double largeur MEMBER largeur)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString heures MEMBER heures)
    Q_PROPERTY(bool enCours MEMBER enCours)
    Q_PROPERTY(bool passe MEMBER passe)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(double debutMs MEMBER debutMs)

public:
    double x = 0;
    double largeur = 0;
    QString titre;
    QString heures;
    bool enCours = false;
    bool passe = false;
    int index = 0; // in the row's programme list
    double debutMs = 0;
    bool operator==(const BlocDessine &) const = default;
};

struct BlocsDessinesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::BlocDessine>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::BlocDessine)
};

// A guide row as drawn.
struct LigneDessinee
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDessinee)
    // "vide" (no channel, or its programmes not read yet), "sans" (no guide) or "blocs".
    Q_PROPERTY(QString etat MEMBER etat)
    Q_PROPERTY(QList<quelso::BlocDessine> blocs MEMBER blocs)
    // When the row must be drawn again (ms; 0: never).
    Q_PROPERTY(double prochain MEMBER prochain)
    // The identity of the programme list it was drawn from.
    Q_PROPERTY(QString cle MEMBER cle)

public:
    QString etat = QStringLiteral("vide");
    QList<BlocDessine> blocs;
    double prochain = 0;
    QString cle;
    bool operator==(const LigneDessinee &) const = default;
};

// The sheet of a programme; not `trouvee` when the programme is gone.
struct FeuilleDuProgramme
{
    Q_GADGET
    QML_VALUE_TYPE(feuilleDuProgramme)
    Q_PROPERTY(bool trouvee MEMBER trouvee)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString info MEMBER info)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool replay MEMBER replay)

public:
    bool trouvee = false;
    QString titre;
    QString info; // the channel, the day and the hours
    QString description;
    bool replay = false;
    bool operator==(const FeuilleDuProgramme &) const = default;
};

// What the guide page asks besides what it shares with the live page.
class ServicesDuGuide : public virtual ServicesDesChaines {
public:
    virtual ContexteDeFond contexte(int versionDuCatalogue) = 0;
    virtual void monterLeCatalogue() = 0;
    // The category of the channel watched last.
    virtual std::optional<QString> derniereCategorie() = 0;
    // Refreshes the source's guide; `fin` runs once it ended, told the class
    // of its failure (none when it went well) and whether the refresh itself
    // raised the catalogue version.
    using FinDeRelance = std::function<void(std::optional<QString> echec, bool catalogueMonte)>;
    virtual void relancerLeGuide(const Source &source, FinDeRelance fin) = 0;
};

class ServicesDuGuideDuConteneur final : public ServicesDuGuide, public ChainesDuConteneur {
public:
    explicit ServicesDuGuideDuConteneur(Conteneur &k) : ChainesDuConteneur(k, QStringLiteral("/guide")) {}
    ContexteDeFond contexte(int versionDuCatalogue) override;
    void monterLeCatalogue() override;
    std::optional<QString> derniereCategorie() override;
    void relancerLeGuide(const Source &source, FinDeRelance fin) override;
};

// Makes the services of each guide page the QML makes: the container's,
// unless a test gives its own maker.
class FabriqueDesServicesDuGuide {
public:
    virtual ~FabriqueDesServicesDuGuide() = default;
    virtual std::unique_ptr<ServicesDuGuide> creer() = 0;
};
extern const Fournisseur<FabriqueDesServicesDuGuide> fabriqueDesServicesDuGuideProvider;

// Rows rebuilt one per frame, oldest first: a row asks for its rebuild when
// the slice moves, a row that goes away takes its request back.
class FileDeLignes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *fenetre READ fenetre WRITE setFenetre)

public:
    using QObject::QObject;
    // Appends the row's rebuild unless it is already waiting.
    Q_INVOKABLE void inscrire(QObject *ligne);
    Q_INVOKABLE void retirer(QObject *ligne);
    // Runs the first waiting rebuild (the row's `rebatir()`), then schedules the next.
    void vider();
    qsizetype enAttente() const { return qsizetype(attente_.size()); }
    bool prevu() const { return prevu_; }
    QQuickWindow *fenetre() const { return fenetre_; }
    void setFenetre(QQuickWindow *f) { fenetre_ = f; }

private:
    void lancer();
    std::deque<QPointer<QObject>> attente_;
    bool prevu_ = false;
    QPointer<QQuickWindow> fenetre_;
};

// The channels of the shown lists, for the two vertical lists.
class ModeleDuGuide : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide page")

public:
    enum Role { cle = Qt::UserRole + 1, nom, numero, logo };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void poser(std::shared_ptr<const DonneesGuide> donnees);
    // The name the channel of a row shows (see nomsDeChaines).
    QString nomA(int rang) const { return noms_.value(rang); }

private:
    std::shared_ptr<const DonneesGuide> donnees_;
    QStringList noms_; // the names shown, one a row
};

class GuidePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "chargement", "erreur", "preparation", "perime", "attente", "vide" or "grille".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    // In "erreur": the last refresh got a guide it could not read (not a
    // download that failed).
    Q_PROPERTY(bool erreurDeLecture READ erreurDeLecture NOTIFY change)
    Q_PROPERTY(QString finEnClair READ finEnClair NOTIFY change)
    Q_PROPERTY(bool relanceEnCours READ relanceEnCours NOTIFY change)
    Q_PROPERTY(int nombreDeChaines READ nombreDeChaines NOTIFY change)
    Q_PROPERTY(QString libelleCategorie READ libelleCategorie NOTIFY change)
    // The category menu's entries, the shown category checked.
    Q_PROPERTY(QList<quelso::LigneDeMenu> entreesDeCategories READ entreesDeCategories NOTIFY change)
    Q_PROPERTY(quelso::ModeleDuGuide *chaines READ modele CONSTANT)
    Q_PROPERTY(double debutMs READ debutMs NOTIFY change)
    Q_PROPERTY(double finMs READ finMs NOTIFY change)
    Q_PROPERTY(int creneaux READ creneaux NOTIFY change)
    Q_PROPERTY(double pxParHeure READ pxParHeure NOTIFY change)
    Q_PROPERTY(double largeurTotale READ largeurTotale NOTIFY change)
    Q_PROPERTY(double horloge READ horlogeMs NOTIFY horlogeChange)
    Q_PROPERTY(double tranche READ tranche NOTIFY trancheChange)
    Q_PROPERTY(double largeurVue READ largeurVue NOTIFY change)
    Q_PROPERTY(int versionCatalogue READ versionCatalogue NOTIFY change)
    Q_PROPERTY(quelso::MemoireDuDirect *memoire READ memoire CONSTANT)
    Q_PROPERTY(quelso::FileDeLignes *file READ file CONSTANT)
    Q_PROPERTY(bool ongletVisible MEMBER ongletVisible_)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage)

public:
    static constexpr int kHorlogeMs = 30'000;
    static constexpr qint64 kVerifAvecGuideMs = 60'000;
    static constexpr qint64 kVerifSansGuideMs = 3'000;

    // The services the container's maker makes (the QML page); none without a container.
    explicit GuidePageState(QObject *parent = nullptr);
    // Given services (tests); none: nothing is asked.
    explicit GuidePageState(std::unique_ptr<ServicesDuGuide> services, QObject *parent = nullptr);
    ~GuidePageState() override;

    // ---- Actions ----
    void demanderListes(bool choisir);
    void verifierEnFond();
    Q_INVOKABLE void choisirCategorie(const QString &id);
    void choisirCategorie(const std::optional<QString> &id);
    Q_INVOKABLE void retryEpg();
    Q_INVOKABLE void ongletReapparu();
    // One rebuild: the decisions taken before anything is shown.
    Q_INVOKABLE void construire();
    // The context's pixels per hour and salon factor.
    Q_INVOKABLE void poserPxParHeure(double px, double k);
    Q_INVOKABLE void poserLargeurVue(double largeur, double decalage);
    // The horizontal offset moved: the slice follows whole visible widths.
    Q_INVOKABLE void majTranche(double decalage);
    // The clock: the timer calls it every 30 s (tests call it).
    void tic();

    // ---- What the grid reads ----
    Q_INVOKABLE double x(double instantMs) const;
    // Where the horizontal view starts: now 90 px from the left edge.
    Q_INVOKABLE double decalageDOuverture() const;
    // Row `rang` drawn for `maintenantMs`.
    Q_INVOKABLE quelso::LigneDessinee ligne(int rang, double maintenantMs);
    // The start of the programme before (or after) the one starting at `debutMs`
    // in row `rang`, within the window; 0 when there is none.
    Q_INVOKABLE double voisinDe(int rang, double debutMs, bool apres);
    // The identity of the row's programme list as now in memory ("" when none).
    Q_INVOKABLE QString cleDeLigne(int rang);
    Q_INVOKABLE QString hhmmDe(double instantMs) const;
    Q_INVOKABLE QString jourDe(double instantMs) const;
    Q_INVOKABLE QString dateDe(double instantMs) const;
    // The days from `debutMs` to `finMs` (the window), seen at `horlogeMs`.
    Q_INVOKABLE QList<quelso::JourMontre> jours(double debutMs, double finMs, double horlogeMs, bool francais) const;
    Q_INVOKABLE bool minuit(double instantMs) const;
    // The sheet of programme `index` of row `rang`.
    Q_INVOKABLE quelso::FeuilleDuProgramme feuille(int rang, int index);
    Q_INVOKABLE void jouerChaine(int rang);
    Q_INVOKABLE void revoir(int rang, int index);
    void playChannel(const Channel &chaine);
    void playCatchup(const Channel &chaine, const EpgEntry &programme);

    // ---- Reading ----
    QString forme() const;
    bool erreurDeLecture() const;
    QString finEnClair() const;
    bool relanceEnCours() const { return relanceEnCours_; }
    int nombreDeChaines() const { return donnees_ ? int(donnees_->chaines.size()) : 0; }
    QString libelleCategorie() const;
    QList<LigneDeMenu> entreesDeCategories() const;
    QStringList libellesDesCategories() const;
    ModeleDuGuide *modele() { return &modele_; }
    double debutMs() const { return double(windowStart_.toMSecsSinceEpoch()); }
    double finMs() const { return double(windowEnd_.toMSecsSinceEpoch()); }
    int creneaux() const { return slotCount_; }
    double pxParHeure() const { return pxParHeure_; }
    double largeurTotale() const { return xDuGuide(windowStart_, windowEnd_, pxParHeure_); }
    double horlogeMs() const { return double(horloge_.toMSecsSinceEpoch()); }
    double tranche() const { return tranche_; }
    double largeurVue() const { return largeurVue_; }
    int versionCatalogue() const { return versionCatalogue_; }
    MemoireDuDirect *memoire() const { return memoire_; }
    FileDeLignes *file() { return &file_; }
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page) { page_ = page; }

    const std::shared_ptr<const DonneesGuide> &donnees() const { return donnees_; }
    const std::optional<QString> &categorie() const { return categorie_; }
    const QDateTime &windowStart() const { return windowStart_; }
    const QDateTime &windowEnd() const { return windowEnd_; }
    bool aDuGuide() const { return aDuGuide_; }
    bool etatConnu() const { return etatConnu_; }
    int reconstructions() const { return reconstructions_; }
    std::optional<int> generationAffichee() const { return generationAffichee_; }
    std::optional<int> generationDemandee() const { return generationDemandee_; }
    // The programmes of a channel at that row, from the live memory (asking its
    // neighbours' when missing).
    MemoireDuDirect::Programmes enMemoire(const Channel &chaine, int rang) const;

signals:
    void change();
    void horlogeChange();
    void trancheChange();
    // The horizontal view jumps to that offset after the next frame.
    void recentrer(double decalage);
    // The window grew by that much on its left: what is in view stays in view.
    void fenetreElargie(double ajoutAGauche);

private:
    void initialiser();
    void computeWindow(const QDateTime &maintenant);
    // The window: the one around now, widened to what the guide holds.
    void etendreFenetre();
    void recentreOnNow(const QDateTime &t);
    void rebatir();
    void poser(std::shared_ptr<const DonneesGuide> d, bool choisir, int generation, int version);
    void poserEtat(const DonneesGuide &d);
    void appliquerEtat(const DonneesGuide &d);
    bool etatChange(const DonneesGuide &d) const;
    bool aGarder(const DonneesGuide &d) const;
    void garder(const std::shared_ptr<const DonneesGuide> &d, int generation);
    void armerHorloge();
    const Channel *chaineA(int rang) const;
    bool francais() const { return services_ ? services_->francais() : true; }
    ContexteDeFond contexte() const { return services_ ? services_->contexte(versionCatalogue_) : ContexteDeFond{}; }

    std::unique_ptr<ServicesDuGuide> services_;
    // The services' memory and worker, read once.
    MemoireDuDirect *memoire_ = nullptr;
    ExecuteurDeFond *executeur_ = nullptr;
    std::optional<QString> categorie_;
    std::shared_ptr<const DonneesGuide> donnees_;
    std::optional<int> generationAffichee_;
    std::optional<int> generationDemandee_;
    int ticketListe_ = 0;
    int ticketEtat_ = 0;
    QString regard_;
    std::shared_ptr<MesureArrivee> mesure_;
    bool ticManque_ = false;
    bool relanceEnCours_ = false;
    QDateTime windowStart_;
    QDateTime windowEnd_;
    int slotCount_ = 0;
    double pxParHeure_ = 340;
    double facteur_ = 1;
    double tranche_ = 0;
    double largeurVue_ = 0;
    double decalage_ = 0;
    FileDeLignes file_;
    QDateTime horloge_;
    bool aDuGuide_ = false;
    bool etatConnu_ = false;
    std::optional<QDateTime> finDuGuide_;
    std::optional<QDateTime> debutDuGuide_;
    std::pair<QDateTime, QDateTime> fenetreDeBase_;
    QDateTime maintenantDeBase_;
    int versionCatalogue_ = 0;
    std::optional<Chrono> depuisDonnees_;
    std::optional<QString> erreurGuide_;
    bool verifEnCours_ = false;
    std::optional<int> versionVerifiee_;
    std::optional<quint64> horlogeMinuteur_;
    bool listesRecues_ = false;
    std::optional<QString> categorieDOuverture_;
    bool ouvertureConnue_ = false;
    int reconstructions_ = 0;
    ModeleDuGuide modele_;
    bool ongletVisible_ = true;
    QPointer<QQuickItem> page_;
    Conteneur *conteneur_ = nullptr;
    QList<quint64> ecoutes_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
