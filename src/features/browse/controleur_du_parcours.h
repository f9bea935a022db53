#pragma once
// What the films and series pages of QML hold: the page data and the
// catalogue state of one tab over the container of the run, turned into plain
// lists for the view (grid, resume row, top 10, rails), the grid title and
// the scroll key of the mode, and the actions of cards and chips.
#include "data/etat/conteneur.h"
#include "features/browse/barre_de_pastilles.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/page_du_catalogue.h"
#include "widgets/diapositive_du_heros.h"
#include "widgets/entree_de_menu_de_carte.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

// The page state's services as the program's container gives them: the notes
// on the gesture worker, the metadata worker, the import state and the view.
class ServicesDuParcoursDuConteneur final : public ServicesDuParcours {
public:
    explicit ServicesDuParcoursDuConteneur(Conteneur &conteneur);
    void notesBayesiennes(const QString &itemType, const QStringList &cles,
                          std::function<void(std::optional<NotesBayesiennes>)> suite) override;
    void enrichir(std::vector<DemandeDeMetadonnees> liste) override;
    bool importEnCours() override;
    VueDuParcours vue() override;

private:
    Conteneur &conteneur_;
};

// A title of the grid, the top 10 and the rails, as its poster card shows it.
struct CarteDuParcours
{
    Q_GADGET
    QML_VALUE_TYPE(carteDuParcours)
    Q_PROPERTY(QString route MEMBER route)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString itemType MEMBER itemType)
    Q_PROPERTY(QString groupKey MEMBER groupKey)
    Q_PROPERTY(QString affiche MEMBER affiche)
    Q_PROPERTY(bool noteConnue MEMBER noteConnue)
    Q_PROPERTY(double note MEMBER note)
    Q_PROPERTY(int annee MEMBER annee)
    Q_PROPERTY(bool vu MEMBER vu)

public:
    QString route;
    QString titre;
    QString itemType;
    QString groupKey;
    QString affiche;
    bool noteConnue = false;
    double note = 0;
    int annee = 0; // 0 when unknown
    bool vu = false;
    bool operator==(const CarteDuParcours &) const = default;
};

struct CartesDuParcoursQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CarteDuParcours>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CarteDuParcours)
};

// A card of the Resume row.
struct RepriseDuParcours
{
    Q_GADGET
    QML_VALUE_TYPE(repriseDuParcours)
    Q_PROPERTY(QString route MEMBER route)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)

public:
    QString route;
    QString titre;
    double progression = 0; // held between 0 and 1
    QString image;
    QString sousTitre;
    bool operator==(const RepriseDuParcours &) const = default;
};

struct ReprisesDuParcoursQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RepriseDuParcours>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RepriseDuParcours)
};

// An editorial rail of the news mode; `retirable`: its cards may be taken out.
struct RailDuParcours
{
    Q_GADGET
    QML_VALUE_TYPE(railDuParcours)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(bool retirable MEMBER retirable)
    Q_PROPERTY(QList<quelso::CarteDuParcours> entrees MEMBER entrees)

public:
    QString cle;
    QString titre;
    bool retirable = false;
    QList<CarteDuParcours> entrees;
    bool operator==(const RailDuParcours &) const = default;
};

struct RailsDuParcoursQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RailDuParcours>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RailDuParcours)
};

// One of the provider's shelves.
struct RayonDuParcours
{
    Q_GADGET
    QML_VALUE_TYPE(rayonDuParcours)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString nom MEMBER nom)

public:
    QString id;
    QString nom;
    bool operator==(const RayonDuParcours &) const = default;
};

struct RayonsDuParcoursQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RayonDuParcours>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RayonDuParcours)
};

// A row of the news mode: the Resume row ("reprise", its cards in `reprises`),
// the top 10 ("top") or a rail ("rail", the rail's index in `rail`), their
// cards in `cartes`; `nombre` counts the row's cards, `pas` is the step from
// one card to the next.
struct LigneDuParcours
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDuParcours)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString genre MEMBER genre)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QList<quelso::RepriseDuParcours> reprises MEMBER reprises)
    Q_PROPERTY(QList<quelso::CarteDuParcours> cartes MEMBER cartes)
    Q_PROPERTY(int nombre READ nombre)
    Q_PROPERTY(double pas MEMBER pas)
    Q_PROPERTY(int rail MEMBER rail)
    Q_PROPERTY(bool retirable MEMBER retirable)

public:
    QString cle;
    QString genre;
    QString titre;
    QList<RepriseDuParcours> reprises;
    QList<CarteDuParcours> cartes;
    double pas = 0;
    int rail = -1;
    bool retirable = false;
    int nombre() const { return int(reprises.size() + cartes.size()); }
    bool operator==(const LigneDuParcours &) const = default;
};

struct LignesDuParcoursQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDuParcours>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDuParcours)
};

class ControleurDuParcours : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "films" or "series", fixed at creation.
    Q_PROPERTY(QString genre READ genre WRITE poserGenre NOTIFY genreChange)
    Q_PROPERTY(bool francais READ francais WRITE poserFrancais NOTIFY donneesChange)
    Q_PROPERTY(quelso::BrowseScaffoldState *etat READ etat NOTIFY genreChange)
    Q_PROPERTY(bool pending READ pending NOTIFY donneesChange)
    Q_PROPERTY(QString route READ route NOTIFY genreChange)
    Q_PROPERTY(QString topTitle READ topTitle NOTIFY donneesChange)
    Q_PROPERTY(QList<quelso::RepriseDuParcours> resumes READ resumes NOTIFY donneesChange)
    Q_PROPERTY(QList<quelso::CarteDuParcours> topItems READ topItems NOTIFY donneesChange)
    Q_PROPERTY(QList<quelso::RailDuParcours> rails READ rails NOTIFY donneesChange)
    // Raised with every new snapshot of the page data.
    Q_PROPERTY(int revisionDonnees READ revisionDonnees NOTIFY donneesChange)
    Q_PROPERTY(QList<quelso::CarteDuParcours> items READ items NOTIFY grilleChange)
    Q_PROPERTY(int revisionGrille READ revisionGrille NOTIFY grilleChange)
    Q_PROPERTY(QString mode READ mode NOTIFY grilleChange)
    Q_PROPERTY(QString titreGrille READ titreGrille NOTIFY grilleChange)
    Q_PROPERTY(QString cleDefilement READ cleDefilement NOTIFY grilleChange)
    Q_PROPERTY(bool chargement READ chargement NOTIFY grilleChange)
    Q_PROPERTY(bool itemsConnus READ itemsConnus NOTIFY grilleChange)
    Q_PROPERTY(bool vide READ vide NOTIFY grilleChange)
    Q_PROPERTY(bool importEnCours READ importEnCours NOTIFY importChange)
    Q_PROPERTY(double echelleAffiches READ echelleAffiches NOTIFY prefsChange)
    Q_PROPERTY(bool titresAffiches READ titresAffiches NOTIFY prefsChange)
    Q_PROPERTY(int cadenceBandeau READ cadenceBandeau NOTIFY prefsChange)
    Q_PROPERTY(bool television READ television CONSTANT)
    // What the chips bar and its sheets show: the sort and filters, the genre
    // or category of the grid, the genre names (none while the profile sees
    // nothing), the provider's shelves and the French-only flag.
    Q_PROPERTY(QString tri READ tri NOTIFY grilleChange)
    Q_PROPERTY(QString qualite READ qualite NOTIFY grilleChange)
    Q_PROPERTY(QString version READ version NOTIFY grilleChange)
    Q_PROPERTY(QString genreChoisi READ genreChoisi NOTIFY grilleChange)
    Q_PROPERTY(QString catId READ catId NOTIFY grilleChange)
    Q_PROPERTY(QStringList genres READ genres NOTIFY grilleChange)
    Q_PROPERTY(QList<quelso::RayonDuParcours> categories READ categories NOTIFY donneesChange)
    Q_PROPERTY(bool frenchOnly READ frenchOnly NOTIFY donneesChange)
    // The works of the hero banner; empty until heroes are picked.
    Q_PROPERTY(QList<quelso::DiapositiveDuHeros> heros READ heros NOTIFY herosChange)

public:
    explicit ControleurDuParcours(QObject *parent = nullptr);
    ~ControleurDuParcours() override;

    void classBegin() override {}
    void componentComplete() override;

    QString genre() const { return genre_; }
    void poserGenre(const QString &genre);
    bool francais() const { return francais_; }
    void poserFrancais(bool francais);
    BrowseScaffoldState *etat() const { return etat_.get(); }
    bool pending() const;
    QString route() const;
    QString topTitle() const;
    QList<RepriseDuParcours> resumes() const { return resumes_; }
    QList<CarteDuParcours> topItems() const { return topItems_; }
    QList<RailDuParcours> rails() const { return rails_; }
    int revisionDonnees() const { return revisionDonnees_; }
    QList<CarteDuParcours> items() const { return items_; }
    int revisionGrille() const { return etat_ ? etat_->revisionGrille() : 0; }
    QString mode() const;
    QString titreGrille() const;
    QString cleDefilement() const;
    bool chargement() const { return etat_ && etat_->chargement(); }
    bool itemsConnus() const { return etat_ && etat_->items().has_value(); }
    bool vide() const;
    bool importEnCours() const;
    double echelleAffiches() const;
    bool titresAffiches() const;
    int cadenceBandeau() const;
    bool television() const;
    QList<DiapositiveDuHeros> heros() const { return heros_; }
    QString tri() const;
    QString qualite() const;
    QString version() const;
    QString genreChoisi() const;
    QString catId() const;
    QStringList genres() const;
    QList<RayonDuParcours> categories() const;
    bool frenchOnly() const;
    // The page's counts: not reliable, 0, 0 while the page data is pending.
    ComptesDuParcours counts() const;
    // Where the hero picks hand their items.
    void poserHeros(QList<DiapositiveDuHeros> heros)
    {
        heros_ = std::move(heros);
        emit herosChange();
    }

    PageDuCatalogue *page() const { return page_.get(); }

    // The fetch check of a build, and the scroll view past 80 % of its extent.
    Q_INVOKABLE void verifier();
    Q_INVOKABLE void pageSuivanteSiBesoin(double etendue);
    // The rows of the news mode (resume row, top 10, one per rail); the same
    // list as last time while none of the values it is made from changed.
    Q_INVOKABLE QList<quelso::LigneDuParcours> rangees(bool news, double largeurPage, double marge, double k);
    // "news", "top100", "tout", "sansGenre"; a genre through `choisirGenre`.
    Q_INVOKABLE void choisirMode(const QString &mode);
    Q_INVOKABLE void choisirGenre(const QString &genre);
    Q_INVOKABLE void choisirTri(const QString &tri);
    Q_INVOKABLE void choisirCategorie(const QString &catId);
    // Both filters together, by their texts ("toutes", "quatreK"…).
    Q_INVOKABLE void choisirFiltres(const QString &qualite, const QString &version);
    // One build of the chips bar at width `largeur` (see ReglesDeLaBarre).
    Q_INVOKABLE quelso::pastilles::PlanDeLaBarre barre(double largeur, double largeurFenetre, double marge, double k) const;
    // What the browse sheet shows when it opens: {genres: [{nom, compte?}],
    // categories, total?, sansGenre?, avecSansGenre, titreRayons, premierFocus}.
    Q_INVOKABLE QVariantMap parcourir() const;
    // The tab was hidden or shown again.
    Q_INVOKABLE void ongletCache();
    Q_INVOKABLE void ongletReapparu();
    // The menu of a title: [{icone, libelle}]; `agir` runs entry `i` of it.
    Q_INVOKABLE QList<quelso::EntreeDeMenuDeCarte> menu(const quelso::CarteDuParcours &item) const;
    Q_INVOKABLE void agir(const quelso::CarteDuParcours &item, int i);
    Q_INVOKABLE void retirerReprise(int i);
    Q_INVOKABLE void retirerDeLaListe(int rail, int i);
    // The focus layer's directional move from `depuis` for an arrow key.
    Q_INVOKABLE bool deplacerFocus(QQuickItem *depuis, int touche) const;
    // The list button of hero `i`, whose work is in the list when `dans`:
    // the new state (unchanged without a profile).
    Q_INVOKABLE bool basculerHeros(int i, bool dans);

    // The banner from the installed grid; a wave of new posters.
    void calculerHeros();
    void surVague(const VagueAffiches &vague);
    int tourDesHeros() const { return tourDesHeros_; }
    const QSet<QString> &clesDesHeros() const { return clesDesHeros_; }
    int derniereVague() const { return derniereVague_; }
    const std::optional<VagueAffiches> &vagueRetenue() const { return vagueRetenue_; }

signals:
    void genreChange();
    void donneesChange();
    void grilleChange();
    void importChange();
    void prefsChange();
    void herosChange();

private:
    void construire();
    void surDonnees();
    BrowseItem itemDe(const CarteDuParcours &carte) const;
    void rafraichirAffiches(const VagueAffiches &vague);
    void recopierItems();

    QString genre_ = QStringLiteral("films");
    bool francais_ = true;
    Conteneur *conteneur_ = nullptr;
    std::unique_ptr<PageDuCatalogue> page_;
    std::unique_ptr<BrowseScaffoldState> etat_;
    ParametresDuParcours parametres_;
    QList<RepriseDuParcours> resumes_;
    QList<CarteDuParcours> topItems_;
    QList<RailDuParcours> rails_;
    QList<CarteDuParcours> items_;
    QList<DiapositiveDuHeros> heros_;
    std::vector<quint64> ecoutes_;
    int revisionDonnees_ = 0;
    std::optional<QVariantList> clesDesRangees_;
    QList<LigneDuParcours> rangeesEnMemoire_;
    // Hero banner and poster waves.
    int tourDesHeros_ = 0;
    QSet<QString> clesDesHeros_;
    int revisionDesHeros_ = -1;
    int derniereVague_ = -1;
    std::optional<VagueAffiches> vagueRetenue_;
    bool ongletVisible_ = true;
};

CarteDuParcours carteDe(const BrowseItem &item);

} // namespace quelso
