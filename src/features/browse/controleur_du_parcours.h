#pragma once
// What the films and series pages of QML hold: the page data and the
// catalogue state of one tab over the container of the run, turned into plain
// lists for the view (grid, resume row, top 10, rails), the grid title and
// the scroll key of the mode, and the actions of cards and chips.
#include "data/etat/conteneur.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/page_du_catalogue.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQmlParserStatus>
#include <QVariant>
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
    Q_PROPERTY(QVariantList resumes READ resumes NOTIFY donneesChange)
    Q_PROPERTY(QVariantList topItems READ topItems NOTIFY donneesChange)
    Q_PROPERTY(QVariantList rails READ rails NOTIFY donneesChange)
    // Raised with every new snapshot of the page data.
    Q_PROPERTY(int revisionDonnees READ revisionDonnees NOTIFY donneesChange)
    Q_PROPERTY(QVariantList items READ items NOTIFY grilleChange)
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
    // nothing), the provider's shelves [{id, nom}] and the French-only flag.
    Q_PROPERTY(QString tri READ tri NOTIFY grilleChange)
    Q_PROPERTY(QString qualite READ qualite NOTIFY grilleChange)
    Q_PROPERTY(QString version READ version NOTIFY grilleChange)
    Q_PROPERTY(QString genreChoisi READ genreChoisi NOTIFY grilleChange)
    Q_PROPERTY(QString catId READ catId NOTIFY grilleChange)
    Q_PROPERTY(QStringList genres READ genres NOTIFY grilleChange)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY donneesChange)
    Q_PROPERTY(bool frenchOnly READ frenchOnly NOTIFY donneesChange)
    // The works of the hero banner (hero items); empty until heroes are picked.
    Q_PROPERTY(QVariantList heros READ heros NOTIFY herosChange)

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
    QVariantList resumes() const { return resumes_; }
    QVariantList topItems() const { return topItems_; }
    QVariantList rails() const { return rails_; }
    int revisionDonnees() const { return revisionDonnees_; }
    QVariantList items() const { return items_; }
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
    QVariantList heros() const { return heros_; }
    QString tri() const;
    QString qualite() const;
    QString version() const;
    QString genreChoisi() const;
    QString catId() const;
    QStringList genres() const;
    QVariantList categories() const;
    bool frenchOnly() const;
    // The page's counts: not reliable, 0, 0 while the page data is pending.
    ComptesDuParcours counts() const;
    // Where the hero picks hand their items.
    void poserHeros(QVariantList heros)
    {
        heros_ = std::move(heros);
        emit herosChange();
    }

    PageDuCatalogue *page() const { return page_.get(); }

    // The fetch check of a build, and the scroll view past 80 % of its extent.
    Q_INVOKABLE void verifier();
    Q_INVOKABLE void pageSuivanteSiBesoin(double etendue);
    // The rows of the news mode (resume row, top 10, one per rail), each
    // {cle, genre, titre, entrees, pas, rail, retirable}; the same list as
    // last time while none of the values it is made from changed.
    Q_INVOKABLE QVariantList rangees(bool news, double largeurPage, double marge, double k);
    // "news", "top100", "tout", "sansGenre"; a genre through `choisirGenre`.
    Q_INVOKABLE void choisirMode(const QString &mode);
    Q_INVOKABLE void choisirGenre(const QString &genre);
    Q_INVOKABLE void choisirTri(const QString &tri);
    Q_INVOKABLE void choisirCategorie(const QString &catId);
    // Both filters together, by their texts ("toutes", "quatreK"…).
    Q_INVOKABLE void choisirFiltres(const QString &qualite, const QString &version);
    // One build of the chips bar at width `largeur` (see ReglesDeLaBarre).
    Q_INVOKABLE QVariantMap barre(double largeur, double largeurFenetre, double marge, double k) const;
    // What the browse sheet shows when it opens: {genres: [{nom, compte?}],
    // categories, total?, sansGenre?, avecSansGenre, titreRayons, premierFocus}.
    Q_INVOKABLE QVariantMap parcourir() const;
    // The tab was hidden or shown again.
    Q_INVOKABLE void ongletCache();
    Q_INVOKABLE void ongletReapparu();
    // The menu of a title: [{icone, libelle}]; `agir` runs entry `i` of it.
    Q_INVOKABLE QVariantList menu(const QVariantMap &item) const;
    Q_INVOKABLE void agir(const QVariantMap &item, int i);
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
    BrowseItem itemDe(const QVariantMap &carte) const;
    void rafraichirAffiches(const VagueAffiches &vague);
    void recopierItems();

    QString genre_ = QStringLiteral("films");
    bool francais_ = true;
    Conteneur *conteneur_ = nullptr;
    std::unique_ptr<PageDuCatalogue> page_;
    std::unique_ptr<BrowseScaffoldState> etat_;
    ParametresDuParcours parametres_;
    QVariantList resumes_, topItems_, rails_, items_, heros_;
    std::vector<quint64> ecoutes_;
    int revisionDonnees_ = 0;
    std::optional<QVariantList> clesDesRangees_;
    QVariantList rangeesEnMemoire_;
    // Hero banner and poster waves.
    int tourDesHeros_ = 0;
    QSet<QString> clesDesHeros_;
    int revisionDesHeros_ = -1;
    int derniereVague_ = -1;
    std::optional<VagueAffiches> vagueRetenue_;
    bool ongletVisible_ = true;
};

QVariantMap carteDe(const BrowseItem &item);

} // namespace quelso
