#pragma once
// The state behind both catalogue pages (films and series): the browse mode,
// the sort key and the quality and version filters, the grid read through the
// page's reader in pages of 500 titles, the guard around the Bayesian order
// (a refused or inert one gives way to the panel rating for good), the silent
// re-read after catalogue changes (at most once per 2 s after the last grid
// was placed), the card budget of its rows and the page's arrival measure.
//
// The QML view stays thin: its build calls `verifier()` (the fetch check),
// its scroll listener `pageSuivanteSiBesoin`, and it redraws on `change`.
// Interface thread only; every continuation re-checks that the state is
// still mounted and that its answer belongs to the current read.
#include "core/horloge.h"
#include "data/demandes/demandes_pages.h"
#include "features/browse/budget_cartes.h"
#include "app/mesure_arrivee.h"
#include "features/browse/parcours_types.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// A title whose metadata the page wants (the metadata worker skips what it knows).
struct DemandeDeMetadonnees {
    QString cleanName;
    QString groupKey;
    QString itemType;
    std::optional<qint64> year;
    bool operator==(const DemandeDeMetadonnees &) const = default;
};

// What the state reads of the container at each check.
struct VueDuParcours {
    int catalogVersion = 0;
    int filtreVersion = 0;
    std::optional<qint64> profilId;
};

// What the state asks of the program's services.
class ServicesDuParcours {
public:
    virtual ~ServicesDuParcours() = default;
    // The Bayesian notes of works of one kind, asked on the gesture worker;
    // `suite` gets nothing when it has no answer.
    virtual void notesBayesiennes(const QString &itemType, const QStringList &cles,
                                  std::function<void(std::optional<NotesBayesiennes>)> suite) = 0;
    // Hands titles to the metadata worker.
    virtual void enrichir(std::vector<DemandeDeMetadonnees> liste) = 0;
    virtual bool importEnCours() = 0;
    virtual VueDuParcours vue() = 0;
};

struct DependancesDuParcours {
    std::shared_ptr<LecteurDuParcours> lecteur;
    // None: no notes (the panel rating orders), no metadata asked, no import
    // seen, the default view.
    std::shared_ptr<ServicesDuParcours> services;
    HorlogeDImages *horloge = &horlogeDImages();
    // The program's input, which the card budget gives way to; none: it
    // listens to nothing.
    EntreesDeLApplication *entrees = nullptr;
};

// What the page hands over at each of its builds.
struct ParametresDuParcours {
    QString route = QStringLiteral("/movies");
    QSet<QString> seenKeys;
    bool pending = false;
    std::vector<BrowseItem> topItems;
    std::vector<BrowseResume> resumes;
    std::vector<BrowseRail> rails;
};

class BrowseScaffoldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalogue pages")
    Q_PROPERTY(int revisionGrille READ revisionGrille NOTIFY change)
    Q_PROPERTY(bool chargement READ chargement NOTIFY change)
    Q_PROPERTY(bool profilNeVoitRien READ profilNeVoitRien NOTIFY change)
    Q_PROPERTY(quelso::BudgetCartes *budget READ budget CONSTANT)

public:
    enum class Mode { news, top100, category, genre, sansGenre, tout };
    Q_ENUM(Mode)

    static constexpr int kPage = 500;
    static constexpr qint64 kRelectureUs = 2'000'000;

    BrowseScaffoldState(DependancesDuParcours dependances, ParametresDuParcours parametres, QObject *parent = nullptr);
    ~BrowseScaffoldState() override;

    // Lifecycle; the kept-alive tab calls the two middle ones when it is
    // hidden and shown again.
    Q_INVOKABLE void initState();
    Q_INVOKABLE void ongletCache();
    Q_INVOKABLE void ongletReapparu();
    Q_INVOKABLE void dispose();
    // The page's new parameters; a new watched set flips the grid's flags.
    void didUpdateWidget(ParametresDuParcours parametres);

    // The fetch check of every build.
    Q_INVOKABLE void verifier();
    // The scroll view reached 80 % of this extent.
    Q_INVOKABLE void pageSuivanteSiBesoin(double etendue);

    void select(Mode mode, std::optional<QString> catId = std::nullopt, std::optional<QString> genre = std::nullopt);
    // One of the user's keys ("added_ts DESC", "BAYES DESC", "clean_name ASC"); others are ignored.
    void choisirTri(const QString &tri);
    void choisirFiltres(TorvQualite qualite, TorvVersion version);

    // Read access.
    Mode mode() const { return mode_; }
    const std::optional<QString> &catId() const { return catId_; }
    const std::optional<QString> &genre() const { return genre_; }
    const QString &triChoisi() const { return triChoisi_; }
    TorvQualite qualiteChoisie() const { return qualiteChoisie_; }
    TorvVersion versionChoisie() const { return versionChoisie_; }
    const std::optional<std::vector<BrowseItem>> &items() const { return items_; }
    // The grid's items to change in place (new posters), without a new revision.
    std::vector<BrowseItem> *itemsEnPlace() { return items_ ? &*items_ : nullptr; }
    int revisionGrille() const { return revisionGrille_; }
    int generation() const { return generation_; }
    bool chargement() const { return chargement_; }
    bool relectureDiscrete() const { return relectureDiscrete_; }
    int pagesLues() const { return pagesLues_; }
    bool fin() const { return fin_; }
    bool pageEnVol() const { return pageEnVol_; }
    std::optional<bool> bayesAccepte() const { return bayesAccepte_; }
    std::optional<bool> bayesClasse() const { return bayesClasse_; }
    bool profilNeVoitRien() const { return mode_ == Mode::news && items_ && items_->empty(); }
    bool monte() const { return monte_; }
    bool relecturePrevue() const { return minuteur_.has_value(); }
    BudgetCartes *budget() { return &budget_; }
    const std::shared_ptr<MesureArrivee> &mesure() const { return mesure_; }

    // The sort keys sent to the repository.
    QString triSql() const;
    QString triSqlTop100() const;
    RequeteDuParcours requete(int limit, int offset) const;

    // The grid in place: its items copied, the watched flags set from the
    // page's set, the revision raised, the worker told.
    void poserGrille(const PageDuParcours &reponse, int pages);

signals:
    void change();

private:
    using SuitePage = std::function<void(PageDuParcours)>;
    QString cleDeFetch() const;
    void fetch(const QString &cle, int versionCatalogue, int pages);
    void lire(const RequeteDuParcours &requete, SuitePage suite);
    void lireSansGarde(const RequeteDuParcours &requete, SuitePage suite);
    void memorySort(PageDuParcours page, bool sqlDejaTrie, SuitePage suite);
    void rangerBayesien(std::vector<BrowseItem> items, std::function<void(std::vector<BrowseItem>)> suite);
    void lirePageSuivante();
    void ajouterPage(const PageDuParcours &reponse);
    void deposerAuWorker(std::vector<BrowseItem> items, bool avecPage);
    void direLaGrille(std::optional<int> avant, int apres);
    void annulerRelecture();
    bool pagine() const { return mode_ != Mode::news && mode_ != Mode::top100; }

    DependancesDuParcours d_;
    ParametresDuParcours p_;
    BudgetCartes budget_;
    std::shared_ptr<MesureArrivee> mesure_;
    bool monte_ = true;

    Mode mode_ = Mode::news;
    std::optional<QString> catId_;
    std::optional<QString> genre_;
    TorvQualite qualiteChoisie_ = TorvQualite::toutes;
    TorvVersion versionChoisie_ = TorvVersion::toutes;
    QString triChoisi_ = kTriRecents;
    std::optional<std::vector<BrowseItem>> items_;
    std::optional<QString> cleDeGrille_;
    int versionDeGrille_ = -1;
    std::optional<QString> cleDeFiltres_;
    int revisionGrille_ = 0;
    int generation_ = 0;
    bool chargement_ = false;
    bool relectureDiscrete_ = false;
    int pagesLues_ = 0;
    bool fin_ = false;
    bool pageEnVol_ = false;
    std::optional<double> etendueDemandee_;
    std::optional<bool> bayesAccepte_;
    std::optional<bool> bayesClasse_;
    Chrono depuisLaGrille_;
    std::optional<quint64> minuteur_;
};

QString texteDuMode(BrowseScaffoldState::Mode mode);
// "toutes", "quatreK", "dolbyVision" / "toutes", "doublee", "sousTitree"; an unknown text reads `toutes`.
QString texteQualite(TorvQualite q);
QString texteVersion(TorvVersion v);
TorvQualite qualiteDeTexte(const QString &texte);
TorvVersion versionDeTexte(const QString &texte);

} // namespace quelso
