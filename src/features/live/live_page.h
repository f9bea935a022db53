#pragma once
// The live page's state: the channel list asked of "torv-geste" (kept in the
// live memory per viewer key, so that the page shows at once when opened
// again), the grouping by category, the search (250 ms after the last
// keystroke, on the worker), the channel typed by number, the channel the
// preview follows, play, the minute tick that repaints programmes, the tab
// hooks and the list's log lines.
//
// Answers are held as shared immutable bundles: the grouping and the shown
// list are memoised on the bundle's identity, and an answer equal to the one
// shown keeps the old bundle, so nothing is regrouped, rebuilt or logged.
// The QML page stays thin: it binds to the properties, calls the actions and
// repaints on `change`. Interface thread only.
#include "core/horloge.h"
#include "data/demandes/demandes_direct.h"
#include "data/etat/conteneur.h"
#include "data/fond/executeur_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "features/live/regles_du_direct.h"
#include "widgets/services_des_chaines.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class Conteneur;
class MesureArrivee;

// What the live page asks besides.
class ServicesDuDirect : public virtual ServicesDesChaines {
public:
    virtual ContexteDeFond contexte() = 0;
    // The stage of the import under way, nothing when none runs.
    virtual std::optional<QString> etapeDImport() = 0;
};

class ServicesDuDirectDuConteneur final : public ServicesDuDirect, public ChainesDuConteneur {
public:
    explicit ServicesDuDirectDuConteneur(Conteneur &k) : ChainesDuConteneur(k, QStringLiteral("/live")) {}
    ContexteDeFond contexte() override;
    std::optional<QString> etapeDImport() override;
};

// An entry of the category column or chips: "" is all channels.
struct CategorieDuDirect
{
    Q_GADGET
    QML_VALUE_TYPE(categorieDuDirect)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(int compte MEMBER compte)

public:
    QString cle;
    QString libelle;
    int compte = 0;
    bool operator==(const CategorieDuDirect &) const = default;
};

struct CategoriesDuDirectQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CategorieDuDirect>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CategorieDuDirect)
};

// What a channel row says under its name. `cle` tells a row whether its
// programme pair changed; an empty record (no such row) has none.
struct DitDeLaLigne
{
    Q_GADGET
    QML_VALUE_TYPE(ditDeLaLigne)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QColor couleur MEMBER couleur)
    Q_PROPERTY(QString temps MEMBER temps)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(bool programme MEMBER programme)
    Q_PROPERTY(QString cle MEMBER cle)

public:
    QString libelle;
    QColor couleur = QColor::fromRgba(0xFF8C8699);
    QString temps;
    double progression = -1; // -1: no bar
    bool programme = false;  // it shows a programme, which the minute tick moves
    QString cle;
    bool operator==(const DitDeLaLigne &) const = default;
};

// A programme coming up on the selected channel.
struct ProgrammeAVenir
{
    Q_GADGET
    QML_VALUE_TYPE(programmeAVenir)
    Q_PROPERTY(QString heure MEMBER heure)
    Q_PROPERTY(QString titre MEMBER titre)

public:
    QString heure;
    QString titre;
    bool operator==(const ProgrammeAVenir &) const = default;
};

struct ProgrammesAVenirQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ProgrammeAVenir>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ProgrammeAVenir)
};

// The preview of the selected channel; empty when none is selected.
struct ApercuDeChaine
{
    Q_GADGET
    QML_VALUE_TYPE(apercuDeChaine)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString initiale MEMBER initiale)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(bool replay MEMBER replay)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString temps MEMBER temps)
    Q_PROPERTY(QList<quelso::ProgrammeAVenir> avenir MEMBER avenir)

public:
    QString cle; // source and stream
    QString nom; // with its number when the list is numbered
    QString initiale; // the name the logo's placeholder draws
    QString logo;
    bool replay = false;
    QString titre;
    QString temps;
    QList<ProgrammeAVenir> avenir;
    bool operator==(const ApercuDeChaine &) const = default;
};

// Makes the services of each live page the QML makes: the container's, unless
// a test gives its own maker.
class FabriqueDesServicesDuDirect {
public:
    virtual ~FabriqueDesServicesDuDirect() = default;
    virtual std::unique_ptr<ServicesDuDirect> creer() = 0;
};
extern const Fournisseur<FabriqueDesServicesDuDirect> fabriqueDesServicesDuDirectProvider;

// The shown channels, for the list view.
class ModeleDesChaines : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live page")

public:
    enum Role { cle = Qt::UserRole + 1, nom, numero, logo, replay, sourceId, streamId };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void poser(ListeDeChaines liste);
    const ListeDeChaines &liste() const { return liste_; }
    // The name a channel of the list shows (see nomsDeChaines); cleaned alone
    // when it is not in the list.
    QString nomAffiche(const Channel &chaine) const;

private:
    ListeDeChaines liste_;
    QStringList noms_; // the names shown, one a row
};

class LivePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "attente", "enfants", "vide" or "page".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    Q_PROPERTY(QList<quelso::CategorieDuDirect> categories READ entreesDeCategories NOTIFY change)
    // The chosen category key; "" for all channels.
    Q_PROPERTY(QString categorie READ categorieChoisie NOTIFY change)
    Q_PROPERTY(int nombreDeChaines READ nombreDeChaines NOTIFY change)
    Q_PROPERTY(quelso::ModeleDesChaines *chaines READ modele CONSTANT)
    Q_PROPERTY(int numeroChiffres READ numeroChiffres NOTIFY change)
    Q_PROPERTY(QString numero READ numero NOTIFY change)
    Q_PROPERTY(QString requete READ requete NOTIFY change)
    Q_PROPERTY(bool rechercheOuverte READ rechercheOuverte NOTIFY change)
    // The row of the selected channel in the shown list, -1 when empty.
    Q_PROPERTY(int indexChoisi READ indexChoisi NOTIFY change)
    // The no-results sentence when the shown list is empty.
    Q_PROPERTY(QString sansResultat READ sansResultat NOTIFY change)
    Q_PROPERTY(bool importEnCours READ importEnCours NOTIFY importChange)
    Q_PROPERTY(int tic READ tic NOTIFY ticChange)
    Q_PROPERTY(quelso::MemoireDuDirect *memoire READ memoire CONSTANT)
    // Told by the page: its tab's visibility and the item messages hang on.
    Q_PROPERTY(bool ongletVisible MEMBER ongletVisible_)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage)

public:
    static constexpr int kRechercheMs = 250;
    static constexpr int kNumeroMs = 1400;
    static constexpr int kMinuteMs = 60'000;
    // The other-channels group's key, never a category id.
    static const QString kCleAutres;

    // The services the container's maker makes (the QML page); none without a container.
    explicit LivePageState(QObject *parent = nullptr);
    // Given services (tests); none: nothing is asked.
    explicit LivePageState(std::unique_ptr<ServicesDuDirect> services, QObject *parent = nullptr);
    ~LivePageState() override;

    // ---- Actions ----
    Q_INVOKABLE void demanderListe();
    Q_INVOKABLE void appliquerRecherche(const QString &texte);
    Q_INVOKABLE void onQueryChanged(const QString &texte);
    Q_INVOKABLE void effacerRecherche();
    Q_INVOKABLE void fermerRecherche();
    Q_INVOKABLE void ouvrirRecherche();
    Q_INVOKABLE void selectCat(const QString &cle);
    void selectCat(const std::optional<QString> &cle);
    Q_INVOKABLE void choisir(int index);
    void choisir(const Channel &chaine);
    Q_INVOKABLE void play(int index);
    // `facon`: a click or OK on the list, or a number typed on it.
    void play(const Channel &chaine, FaconDeDepart facon = FaconDeDepart::liste);
    // The numeric entry's key handler: whether the key was taken.
    Q_INVOKABLE bool toucheNumero(int touche, int modificateurs, const QString &texte, bool rechercheAuFocus);
    void validerNumero();
    // The catalogue may have moved: asks the list again for a generation neither shown nor asked.
    Q_INVOKABLE void verifierGeneration();
    Q_INVOKABLE void ongletCache();
    Q_INVOKABLE void ongletReapparu();
    // One build of the page, for the frame instrument.
    Q_INVOKABLE void construit();
    // Fires the minute tick now (tests; the timer calls it).
    void minute();

    // ---- What rows and the preview read ----
    // What row `index` of the shown list says.
    Q_INVOKABLE quelso::DitDeLaLigne dit(int index) const;
    // The preview of the selected channel.
    Q_INVOKABLE quelso::ApercuDeChaine apercu() const;

    // ---- Sizes ----
    Q_INVOKABLE double hauteurLigne(double k) const { return hauteurDUneLigneDeChaine(k); }
    Q_INVOKABLE double largeurNumero(double k) const { return largeurDuNumero(numeroChiffres(), k); }
    Q_INVOKABLE bool apercuPossible(double largeur, double k) const { return apercuMontre(largeur, k); }
    Q_INVOKABLE bool etroite(double largeurDeFenetre) const { return pageEtroite(largeurDeFenetre); }
    Q_INVOKABLE bool texteSerre(double largeur, double k) const { return largeur < kLargeurDeTexteSerre * k; }

    // ---- Reading ----
    QString forme() const;
    QList<CategorieDuDirect> entreesDeCategories() const;
    QString categorieChoisie() const { return categorie_.value_or(QString()); }
    int nombreDeChaines() const;
    ModeleDesChaines *modele() { return &modele_; }
    int numeroChiffres() const;
    const QString &numero() const { return numero_; }
    const QString &requete() const { return requete_; }
    bool rechercheOuverte() const { return rechercheOuverte_; }
    int indexChoisi() const;
    QString sansResultat() const;
    bool importEnCours() const;
    int tic() const { return tic_; }
    MemoireDuDirect *memoire() const { return memoire_; }
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page) { page_ = page; }

    const std::shared_ptr<const DonneesChaines> &donnees() const { return donnees_; }
    const std::shared_ptr<const DonneesChaines> &affichees() const { return affichees_; }
    std::optional<int> generationAffichee() const { return generationAffichee_; }
    std::optional<int> generationDemandee() const { return generationDemandee_; }
    const QString &regard() const { return regard_; }
    std::optional<qint64> plusGrandNumero() const { return plusGrandNumero_; }
    const QHash<QString, std::vector<const Channel *>> &parCategorie() const { return parCategorie_; }
    const std::vector<const Channel *> &autres() const { return autres_; }
    const Antennes &antennes() const { return antennes_; }
    // The shown list (step "shown list"), memoised on the data's identity, the key and the categories.
    ListeDeChaines listeMontree();
    std::optional<Channel> choisieDans(const RangeeDeChaines &liste) const;
    // Fills the groups by category, the other channels and the highest number
    // from that bundle; nothing when it is the bundle last grouped, with the same categories.
    void group(const std::shared_ptr<const DonneesChaines> &donnees);
    // How many times the channels were regrouped (tests look at the memo).
    int regroupements() const { return regroupements_; }

signals:
    void change();
    void importChange();
    void ticChange();
    // The list jumps back to its top (a new category).
    void remonter();
    // Focus goes to the search text (after the open frame) or to the pill.
    void focusRecherche();
    void focusPilule();

private:
    void initialiser();
    void miseAJour();
    void surListe(int ticket, int generation, Chrono chrono, std::optional<DonneesChaines> reponse);
    void surRecherche(int ticket, Chrono chrono, std::optional<DonneesChaines> reponse);
    void direLaListe(const std::shared_ptr<const DonneesChaines> &dite, const Chrono &chrono, bool recherche);
    void annulerMinuteurNumero();
    void annulerMinuteurRecherche();
    void armerMinute();
    bool francais() const { return services_ ? services_->francais() : true; }
    std::optional<Channel> chaineMontree(int index) const;

    std::unique_ptr<ServicesDuDirect> services_;
    // The services' memory and worker, read once.
    MemoireDuDirect *memoire_ = nullptr;
    ExecuteurDeFond *executeur_ = nullptr;
    Antennes antennes_;
    QString regard_;
    std::shared_ptr<const DonneesChaines> donnees_;
    std::shared_ptr<const DonneesChaines> affichees_;
    std::optional<int> generationAffichee_;
    std::optional<int> generationDemandee_;
    int ticketListe_ = 0;
    int ticketRecherche_ = 0;
    QString requete_;
    bool rechercheOuverte_ = false;
    std::optional<QString> categorie_;
    std::optional<std::pair<qint64, QString>> choisie_;
    QString numero_;
    std::optional<quint64> minuteurNumero_;
    std::optional<quint64> minuteurRecherche_;
    QString rechercheEnAttente_;
    std::optional<quint64> minuteurMinute_;
    std::optional<qint64> plusGrandNumero_;
    QHash<QString, std::vector<const Channel *>> parCategorie_;
    std::vector<const Channel *> autres_;
    int tic_ = 0;
    bool ticManque_ = false;
    std::shared_ptr<MesureArrivee> mesure_;
    std::shared_ptr<const DonneesChaines> derniereDite_;
    std::optional<qsizetype> dernierCompte_;
    // Memos of the grouping and of the shown list.
    std::shared_ptr<const DonneesChaines> groupees_;
    QString clesGroupees_;
    ListeDeChaines montree_;
    std::shared_ptr<const DonneesChaines> montreeDe_;
    std::optional<QString> montreeCategorie_;
    QString montreeCles_;
    int regroupements_ = 0;
    ModeleDesChaines modele_;
    bool ongletVisible_ = true;
    QPointer<QQuickItem> page_;
    // The container listened to, and the listeners.
    Conteneur *conteneur_ = nullptr;
    QList<quint64> ecoutes_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

// The category keys joined by "|".
QString clesDesCategories(const std::vector<Category> &categories);

} // namespace quelso
