#pragma once
// The films and series tabs over the catalogue state: the page data of the
// active profile (resume cards, the profile's list, editorial rails, the top
// 10, categories, genres, counts) asked on "torv-fond", kept in the
// container's page memory so that a tab shows at once, kept on screen while
// only background work moved the versions (the next pages are warmed
// instead), refreshed when a poster wave touches what it shows; the grid
// reader, the card menu and the user's writes through the repository.
// Interface thread only; answers for an older fingerprint are dropped.
#include "data/demandes/demandes_pages.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/parcours_types.h"
#include "l10n/gen/app_localizations.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quelso {

enum class GenreDePage { films, series };

// What differs between the two tabs.
struct DifferencesDePage {
    QString route;
    QString prefixeFiche;
    QString itemType;
    QString (AppLocalizations::*top)() const;
    QString fileGrille, fileGrilleSuite;
    static DifferencesDePage de(GenreDePage genre);
};

// An entry of a card's menu.
struct ActionDeCarte {
    QString icone;
    QString libelle;
    std::function<void()> agir;
};

class PageDuCatalogue : public QObject {
    Q_OBJECT

public:
    using Donnees = std::variant<DonneesPageFilms, DonneesPageSeries>;

    PageDuCatalogue(Conteneur &conteneur, GenreDePage genre, QObject *parent = nullptr);
    ~PageDuCatalogue() override;

    // The page's build: adopt stored data, decide whether to ask now, warm
    // the next pages otherwise. The watched versions call it on each change.
    void construire();
    // The tab is shown again; `visible` follows the tab.
    void ongletReapparu();
    void definirVisible(bool visible);
    bool visible() const { return visible_; }

    // "catalogue|filter|profile|expiry|watch" of the current versions.
    QString empreinte() const;
    std::optional<int> expiration() const;
    const std::optional<Donnees> &pageMontree() const { return pageMontree_; }
    const std::optional<QString> &empreinteMontree() const { return empreinteMontree_; }
    const std::optional<QString> &empreinteEnVol() const { return empreinteEnVol_; }
    bool affichesPerimees() const { return affichesPerimees_; }
    bool dejaMontree() const { return dejaMontree_; }
    int demandesEnvoyees() const { return demandes_; }
    int chauffesLancees() const { return chauffes_; }

    // The scaffold's parameters from the shown data (pending while none).
    ParametresDuParcours parametres(bool francais) const;
    QString topTitle(bool francais) const;
    // The provider's shelves: id and the label shown (see libellesDeCategories).
    std::vector<std::pair<QString, QString>> categories() const;
    std::optional<ComptesDuParcours> comptes() const;
    // The genres of the kind with their title counts, most frequent first.
    std::vector<CompteDeGenre> genres() const;
    QSet<QString> seenKeys() const;
    QSet<QString> myListKeys() const;
    // The grid reader with the watched keys of the shown data bound in.
    std::shared_ptr<LecteurDuParcours> lecteurDeGrille();
    std::vector<ActionDeCarte> menuFor(const BrowseItem &item, bool francais) const;
    // Raises the catalogue version: every screen that watches it rebuilds.
    void bump() const;
    GenreDePage genre() const { return genre_; }

signals:
    // The shown data changed.
    void donneesChangees();

private:
    void programmer(const QString &empreinte);
    void preparerProchaine(std::optional<qint64> profil, const QString &empreinte);
    void surVague(const VagueAffiches &vague);
    bool vagueTouche(const VagueAffiches &vague) const;
    void montrer(Donnees donnees, QString empreinte);
    void planifierConstruction();
    std::optional<Donnees> stockee() const;
    std::optional<QString> empreinteStockee() const;
    std::optional<qint64> profilId() const;
    BrowseItem versItem(const VodItem &film, const QSet<QString> &vus) const;
    BrowseItem versItem(const SeriesItem &serie, const QSet<QString> &vus) const;

    Conteneur &c_;
    GenreDePage genre_;
    DifferencesDePage diff_;
    std::optional<Donnees> pageMontree_;
    std::optional<QString> empreinteMontree_;
    std::optional<QString> empreinteEnVol_;
    bool affichesPerimees_ = false;
    bool dejaMontree_ = false;
    std::optional<QString> derniereChauffe_;
    bool visible_ = true;
    bool constructionPrevue_ = false;
    int demandes_ = 0;
    int chauffes_ = 0;
    std::vector<quint64> ecoutes_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
