/*
 * Stands between the QML catalogue page and its data. On completion it builds the page data and
 * the grid state, then copies what they hold into plain cards, rows and rails each time they
 * announce a change. The user's choices go the other way, to the grid state, followed by a check
 * of the grid. Banner slides and new posters are asked of a background executor, and their answers
 * are applied only if counters show that the grid has not moved on. Before completion, or without
 * a container, the getters answer with defaults and the actions do nothing.
 */
#include "features/browse/controleur_du_parcours.h"

#include "app/conteneur_de_l_application.h"
#include "app/televiseur.h"
#include "core/prefs.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/metadata/oeuvre_a_enrichir.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/repo/repo.h"
#include "features/browse/barre_de_pastilles.h"
#include "features/browse/heros_du_parcours.h"
#include "features/browse/lecteur_de_grille_sur_le_fond.h"
#include "widgets/regles_fiche.h"
#include "features/browse/regles_du_parcours.h"
#include "l10n/gen/app_localizations.h"
#include "platform/focus_parcours_gui.h"
#include "widgets/cartes.h"

#include <QDateTime>

namespace quelso {

using Mode = BrowseScaffoldState::Mode;

// Flattens the optional fields for QML: an absent poster becomes an empty string, an absent or
// non-positive year becomes 0. The rating travels with a separate flag, so that a known rating of
// 0 is not taken for a missing one.
CarteDuParcours carteDe(const BrowseItem &item)
{
    return {.route = item.route,
            .titre = item.title,
            .itemType = item.itemType,
            .groupKey = item.groupKey,
            .affiche = item.poster.value_or(QString()),
            .noteConnue = item.rating.has_value(),
            .note = item.rating.value_or(0),
            .annee = item.year && *item.year > 0 ? int(*item.year) : 0,
            .vu = item.seen};
}

ControleurDuParcours::ControleurDuParcours(QObject *parent) : QObject(parent) {}

ControleurDuParcours::~ControleurDuParcours()
{
    // The listeners capture this object, so they have to be forgotten before it goes. The
    // comparison with the current container comes before any call through the stored pointer, and
    // a disposed container is left alone.
    if (conteneur_ && conteneurCourant() == conteneur_ && !conteneur_->estDispose())
        for (quint64 e : ecoutes_)
            conteneur_->oublierEcoute(e);
    // The state goes before the page because it was built with the grid reader obtained from that
    // page.
    etat_.reset();
    page_.reset();
}

void ControleurDuParcours::poserGenre(const QString &genre)
{
    // The page data is built for one kind, so the kind is frozen once the page exists; a later
    // change is ignored and emits nothing.
    if (genre_ == genre || page_)
        return;
    genre_ = genre;
    emit genreChange();
}

void ControleurDuParcours::poserFrancais(bool francais)
{
    if (francais_ == francais)
        return;
    francais_ = francais;
    // The texts of the copied rows depend on the language, hence the full refresh. Before
    // completion this returns at once, and the stored language is picked up when the page is
    // built.
    surDonnees();
}

ServicesDuParcoursDuConteneur::ServicesDuParcoursDuConteneur(Conteneur &conteneur) : conteneur_(conteneur) {}

void ServicesDuParcoursDuConteneur::notesBayesiennes(const QString &itemType, const QStringList &cles,
                                                     std::function<void(std::optional<NotesBayesiennes>)> suite)
{
    demanderNotesBayesiennes(conteneur_.lire(lecteurDeGesteProvider), contexteCourant(conteneur_)(), itemType, cles,
                             std::move(suite));
}

void ServicesDuParcoursDuConteneur::enrichir(std::vector<DemandeDeMetadonnees> liste)
{
    if (conteneur_.estDispose())
        return;
    // What the page shows is queued first for metadata.
    std::vector<OeuvreAEnrichir> oeuvres;
    oeuvres.reserve(liste.size());
    for (DemandeDeMetadonnees &d : liste)
        oeuvres.push_back({.cleanName = std::move(d.cleanName), .groupKey = std::move(d.groupKey),
                           .itemType = std::move(d.itemType), .year = d.year});
    conteneur_.lire(tmdbWorkerProvider).ensure(oeuvres);
}

bool ServicesDuParcoursDuConteneur::importEnCours() { return conteneur_.lire(importStateProvider).running; }

VueDuParcours ServicesDuParcoursDuConteneur::vue()
{
    const auto &profil = conteneur_.lire(activeProfileProvider);
    // The two versions and the profile are read together as one snapshot. Without an active
    // profile the identifier stays absent instead of turning into a number that could be mistaken
    // for a profile.
    return VueDuParcours{conteneur_.lire(catalogVersionProvider), conteneur_.lire(filtreVersionProvider),
                         profil ? std::optional<qint64>(profil->id) : std::nullopt};
}

void ControleurDuParcours::componentComplete()
{
    // Runs after QML has set the initial properties, so the kind and the language are known. The
    // page comes first because the state needs its reader and its parameters, and the listeners
    // are in place before initState and construire, so that changes announced during the start are
    // not missed. Without a current container nothing is built.
    conteneur_ = conteneurCourant();
    if (!conteneur_)
        return;
    Conteneur &c = *conteneur_;
    // Only the exact text "series" selects series; any other value, the empty one included, means
    // films. The other tests on the kind in this class follow the same rule.
    const GenreDePage g = genre_ == QLatin1String("series") ? GenreDePage::series : GenreDePage::films;
    page_ = std::make_unique<PageDuCatalogue>(c, g);
    DependancesDuParcours d;
    d.lecteur = page_->lecteurDeGrille();
    d.services = std::make_shared<ServicesDuParcoursDuConteneur>(c);
    d.entrees = &c.lire(entreesDeLApplicationProvider);
    parametres_ = page_->parametres(francais_);
    etat_ = std::make_unique<BrowseScaffoldState>(std::move(d), parametres_);
    // The items are copied before the signal, so that whoever reads the cards in answer to it
    // finds the new grid. The revision test spares a banner request when a change leaves the grid
    // itself as it was.
    connect(etat_.get(), &BrowseScaffoldState::change, this, [this] {
        recopierItems();
        // Each installed grid picks its heroes again.
        if (etat_->revisionGrille() != revisionDesHeros_) {
            revisionDesHeros_ = etat_->revisionGrille();
            calculerHeros();
        }
        emit grilleChange();
    });
    ecoutes_.push_back(
        c.ecouter(vagueAffichesProvider, [this](const VagueAffiches &, const VagueAffiches &v) { surVague(v); }));
    connect(page_.get(), &PageDuCatalogue::donneesChangees, this, &ControleurDuParcours::surDonnees);
    ecoutes_.push_back(c.ecouter(importStateProvider, [this](const ImportState &, const ImportState &) {
        emit importChange();
    }));
    ecoutes_.push_back(c.ecouter(prefsVersionProvider, [this](int, int) { emit prefsChange(); }));
    // A catalogue or filter change makes the grid read again (at most every 2 s).
    auto verifierPlusTard = [this](int, int) { QMetaObject::invokeMethod(this, [this] { verifier(); }, Qt::QueuedConnection); };
    // The check is queued, so it starts from the event loop, after the code that raised the
    // version has returned. Having this object as context also drops the call if the controller is
    // destroyed in the meantime.
    ecoutes_.push_back(c.ecouter(catalogVersionProvider, verifierPlusTard));
    ecoutes_.push_back(c.ecouter(filtreVersionProvider, verifierPlusTard));
    etat_->initState();
    page_->construire();
    surDonnees();
    verifier();
    emit genreChange();
}

void ControleurDuParcours::surDonnees()
{
    if (!page_)
        return;
    // The order matters: fresh parameters first, then the state that works from them, then the
    // copies for QML, and the signals last. The copied lists keep the order and length of the
    // parameters' lists, because the removal methods use a card's position as an index into the
    // parameters.
    parametres_ = page_->parametres(francais_);
    if (etat_)
        etat_->didUpdateWidget(parametres_);
    resumes_.clear();
    for (const BrowseResume &r : parametres_.resumes)
        resumes_.push_back({.route = r.route,
                            .titre = r.title,
                            .progression = parcours::progressionBornee(r.progress),
                            .image = r.image.value_or(QString()),
                            .sousTitre = parcours::sousTitreReprise(r.status, r.season, r.episode, r.minutesLeft,
                                                                    francais_)});
    topItems_.clear();
    for (const BrowseItem &item : parametres_.topItems)
        topItems_.push_back(carteDe(item));
    rails_.clear();
    for (const BrowseRail &rail : parametres_.rails) {
        QList<CarteDuParcours> entrees;
        for (const BrowseItem &item : rail.entries)
            entrees.push_back(carteDe(item));
        rails_.push_back(
            {.cle = rail.key, .titre = rail.title, .retirable = bool(rail.onRemove), .entrees = std::move(entrees)});
    }
    // This counter stands for all the copied lists in the key of rangees(). Without the increment,
    // that method would go on returning rows made from the previous data.
    ++revisionDonnees_;
    emit donneesChange();
    emit grilleChange();
}

QList<LigneDuParcours> ControleurDuParcours::rangees(bool news, double largeurPage, double marge, double k)
{
    const double hauteurRail = 293 * k;
    const double largeurAffiche = 150 * k;
    // The rows are cached under a key made of the values they depend on, so that a QML binding
    // evaluated again with the same inputs gets the same list back. Any new input used below must
    // be added to the key, or its changes would go unseen.
    const QString titreReprise = textes(francais_).playerResume();
    // The page's lists stand in by their snapshot: a new snapshot is a new list.
    const QVariantList cles{news, pending(), revisionDonnees_, revisionDonnees_, revisionDonnees_,
                            QVariant::fromValue(static_cast<QObject *>(page_.get())), topTitle(), titreReprise,
                            hauteurRail, largeurAffiche, marge, largeurPage, PosterCard::titleBlockHeightOf(k)};
    if (clesDesRangees_ && parcours::memesEntrees(*clesDesRangees_, cles))
        return rangeesEnMemoire_;
    clesDesRangees_ = cles;
    QList<LigneDuParcours> l;
    if (news) {
        if (!resumes_.isEmpty())
            l.push_back({.cle = QStringLiteral("reprise"),
                         .genre = QStringLiteral("reprise"),
                         .titre = titreReprise,
                         .reprises = resumes_,
                         .pas = 312});
        // The step between cards follows the scale: at k = 1 it is 150 + 58 + 12 = 220 here and
        // 150 + 12 = 162 for a rail, while the resume row keeps 312 at any scale.
        if (!topItems_.isEmpty())
            l.push_back({.cle = QStringLiteral("top"),
                         .genre = QStringLiteral("top"),
                         .titre = topTitle(),
                         .cartes = topItems_,
                         .pas = largeurAffiche + 58 + 12});
        // The prefix keeps a rail's key apart from the fixed keys of the two rows above, even for
        // a rail whose own key is "top". The index stored with the row is the one
        // retirerDeLaListe() expects. Unlike the two rows above, a rail without entries still gets
        // its row.
        for (qsizetype i = 0; i < rails_.size(); ++i) {
            const RailDuParcours &rail = rails_[i];
            l.push_back({.cle = QStringLiteral("rail:") + rail.cle,
                         .genre = QStringLiteral("rail"),
                         .titre = rail.titre,
                         .cartes = rail.entrees,
                         .pas = largeurAffiche + 12,
                         .rail = int(i),
                         .retirable = rail.retirable});
        }
    }
    rangeesEnMemoire_ = l;
    return l;
}

bool ControleurDuParcours::pending() const
{
    return parametres_.pending;
}

QString ControleurDuParcours::route() const
{
    // Computed from the kind alone, so it is valid before the page data exists.
    return DifferencesDePage::de(genre_ == QLatin1String("series") ? GenreDePage::series : GenreDePage::films).route;
}

QString ControleurDuParcours::topTitle() const
{
    return page_ ? page_->topTitle(francais_) : QString();
}

QString ControleurDuParcours::mode() const
{
    return etat_ ? texteDuMode(etat_->mode()) : QStringLiteral("news");
}

QString ControleurDuParcours::titreGrille() const
{
    if (!etat_)
        return {};
    // True as soon as one of the sort, the quality or the version differs from its default; the
    // title rule receives it with the mode and the genre.
    const bool autrementTrie = etat_->triChoisi() != kTriRecents || etat_->qualiteChoisie() != TorvQualite::toutes
                               || etat_->versionChoisie() != TorvVersion::toutes;
    return parcours::titreGrille(etat_->mode(), etat_->catId(), page_->categories(), etat_->genre(), francais_,
                                 autrementTrie);
}

QString ControleurDuParcours::cleDefilement() const
{
    return etat_ ? parcours::cleDeDefilement(etat_->mode(), etat_->catId(), etat_->genre()) : QStringLiteral("news");
}

bool ControleurDuParcours::vide() const
{
    // A grid still loading is not reported as empty, so the page does not announce an empty
    // catalogue before the first answer. In news mode, one resume or one top item is enough for
    // the page not to be empty, even without grid items.
    if (!etat_ || etat_->chargement())
        return false;
    const bool sansItems = !etat_->items() || etat_->items()->empty();
    if (etat_->mode() == Mode::news)
        return sansItems && parametres_.resumes.empty() && parametres_.topItems.empty();
    return sansItems;
}

bool ControleurDuParcours::importEnCours() const
{
    return conteneur_ && conteneur_->lire(importStateProvider).running;
}

double ControleurDuParcours::echelleAffiches() const
{
    return conteneur_ ? conteneur_->lire(prefsProvider).reel(QStringLiteral("pref.poster_scale"), 1.0) : 1.0;
}

bool ControleurDuParcours::titresAffiches() const
{
    return conteneur_ ? conteneur_->lire(prefsProvider).posterTitles() : true;
}

int ControleurDuParcours::cadenceBandeau() const
{
    return parcours::cadenceBandeau(conteneur_ ? conteneur_->lire(prefsProvider).heroRotationSeconds() : 8);
}

bool ControleurDuParcours::television() const
{
    return Televiseur::estTelevision();
}

void ControleurDuParcours::verifier()
{
    if (etat_)
        etat_->verifier();
}

void ControleurDuParcours::pageSuivanteSiBesoin(double etendue)
{
    if (etat_)
        etat_->pageSuivanteSiBesoin(etendue);
}

void ControleurDuParcours::choisirMode(const QString &mode)
{
    if (!etat_)
        return;
    // Only the modes that need no further value are listed. A genre or a category has its own
    // method because it must come with a name or an identifier. An unknown text leaves the
    // selection unchanged.
    static const QHash<QString, Mode> modes{{QStringLiteral("news"), Mode::news},
                                            {QStringLiteral("top100"), Mode::top100},
                                            {QStringLiteral("tout"), Mode::tout},
                                            {QStringLiteral("sansGenre"), Mode::sansGenre}};
    const auto it = modes.constFind(mode);
    if (it == modes.cend())
        return;
    etat_->select(*it);
    verifier();
}

void ControleurDuParcours::choisirGenre(const QString &genre)
{
    if (!etat_)
        return;
    etat_->select(Mode::genre, std::nullopt, genre);
    verifier();
}

void ControleurDuParcours::choisirTri(const QString &tri)
{
    if (!etat_)
        return;
    etat_->choisirTri(tri);
    verifier();
}

void ControleurDuParcours::choisirCategorie(const QString &catId)
{
    if (!etat_)
        return;
    etat_->select(Mode::category, catId);
    verifier();
}

void ControleurDuParcours::choisirFiltres(const QString &qualite, const QString &version)
{
    if (!etat_)
        return;
    etat_->choisirFiltres(qualiteDeTexte(qualite), versionDeTexte(version));
    verifier();
}

QString ControleurDuParcours::tri() const
{
    return etat_ ? etat_->triChoisi() : kTriRecents;
}

QString ControleurDuParcours::qualite() const
{
    return texteQualite(etat_ ? etat_->qualiteChoisie() : TorvQualite::toutes);
}

QString ControleurDuParcours::version() const
{
    return texteVersion(etat_ ? etat_->versionChoisie() : TorvVersion::toutes);
}

QString ControleurDuParcours::genreChoisi() const
{
    return etat_ ? etat_->genre().value_or(QString()) : QString();
}

QString ControleurDuParcours::catId() const
{
    return etat_ ? etat_->catId().value_or(QString()) : QString();
}

QStringList ControleurDuParcours::genres() const
{
    QStringList noms;
    // A profile that sees no title is offered no genre.
    if (!page_ || (etat_ && etat_->profilNeVoitRien()))
        return noms;
    for (const CompteDeGenre &g : page_->genres())
        noms << g.nom;
    return noms;
}

QList<RayonDuParcours> ControleurDuParcours::categories() const
{
    QList<RayonDuParcours> l;
    if (page_)
        for (const auto &[id, nom] : page_->categories())
            l.push_back({.id = id, .nom = nom});
    return l;
}

bool ControleurDuParcours::frenchOnly() const
{
    return conteneur_ && !conteneur_->estDispose() && conteneur_->lire(repoProvider).frenchOnly();
}

ComptesDuParcours ControleurDuParcours::counts() const
{
    return page_ ? page_->comptes().value_or(ComptesDuParcours{}) : ComptesDuParcours{};
}

pastilles::PlanDeLaBarre ControleurDuParcours::barre(double largeur, double largeurFenetre, double marge, double k) const
{
    pastilles::EntreesDeLaBarre e;
    // Set before the state is looked at, so that a bar measured without a state still has a valid
    // sort.
    e.tri = kTriRecents;
    if (etat_) {
        e.mode = etat_->mode();
        e.genreChoisi = etat_->genre();
        if (e.mode != Mode::news && e.mode != Mode::top100)
            e.titreGrille = titreGrille();
        e.genres = genres();
        e.tri = etat_->triChoisi();
        e.qualite = etat_->qualiteChoisie();
        e.version = etat_->versionChoisie();
    }
    e.francais = francais_;
    e.largeur = largeur;
    e.largeurFenetre = largeurFenetre;
    e.marge = marge;
    return pastilles::rangee(pastilles::OutilsDeMesure::duTheme(k), e);
}

QVariantMap ControleurDuParcours::parcourir() const
{
    // The counts are read once, so the genres, the total and the row without genre all describe
    // the same snapshot. When they are not reliable, the keys are left out of the map instead of
    // being set to 0, and QML can tell an unknown count from a real zero.
    const ComptesDuParcours comptes = counts();
    QVariantList genres;
    if (page_ && !(etat_ && etat_->profilNeVoitRien()))
        for (const CompteDeGenre &g : page_->genres()) {
            QVariantMap genre{{QStringLiteral("nom"), g.nom}};
            // Counts only when the page can vouch for them.
            if (comptes.fiables)
                genre.insert(QStringLiteral("compte"), g.compte);
            genres.push_back(genre);
        }
    const QList<RayonDuParcours> rayons = categories();
    QVariantMap r{{QStringLiteral("genres"), genres},
                  {QStringLiteral("categories"), QVariant::fromValue(rayons)},
                  {QStringLiteral("titreRayons"), parcourir::titreDesRayons(int(rayons.size()), francais_)}};
    if (comptes.fiables) {
        r.insert(QStringLiteral("total"), comptes.total);
        r.insert(QStringLiteral("sansGenre"), comptes.sansGenre);
    }
    // The works the metadata left without a genre: a row only beside genres
    // that some works have. With no genre known at all (metadata never
    // fetched) every work is unidentified, the row would repeat the whole
    // catalogue; with none left, it would open an empty grid.
    const Mode mode = etat_ ? etat_->mode() : Mode::news;
    // The second half keeps the row while it is the current choice: if its count falls from 12 to
    // 0 while it is open, the selected entry does not vanish from the list.
    r.insert(QStringLiteral("avecSansGenre"),
             (!genres.isEmpty() && comptes.sansGenre > 0) || mode == Mode::sansGenre);
    if (const auto premier = parcourir::premierFocus(mode, etat_ ? etat_->genre() : std::nullopt))
        r.insert(QStringLiteral("premierFocus"), *premier);
    return r;
}

void ControleurDuParcours::ongletCache()
{
    ongletVisible_ = false;
    if (page_)
        page_->definirVisible(false);
    if (etat_)
        etat_->ongletCache();
}

void ControleurDuParcours::ongletReapparu()
{
    ongletVisible_ = true;
    if (page_)
        page_->definirVisible(true);
    if (etat_)
        etat_->ongletReapparu();
    // The tab must already be marked visible here, otherwise surVague() would put the wave aside
    // again. The exchange empties the slot before the replay, so one held wave is replayed once.
    if (auto retenue = std::exchange(vagueRetenue_, std::nullopt))
        surVague(*retenue);
}

void ControleurDuParcours::recopierItems()
{
    items_.clear();
    if (etat_ && etat_->items()) {
        items_.reserve(qsizetype(etat_->items()->size()));
        for (const BrowseItem &item : *etat_->items())
            items_.push_back(carteDe(item));
    }
}

// ---- Hero banner

void ControleurDuParcours::calculerHeros()
{
    // Works in two steps: the candidates are taken from the grid at once, then their details are
    // asked for in the background and the slides are built when the answer arrives. Until then the
    // current slides stay on screen.
    if (!etat_ || !conteneur_ || conteneur_->estDispose())
        return;
    const auto &grille = etat_->items();
    if (!grille || grille->empty()) {
        // The turn advances even for an empty grid, so that an answer still on its way for the
        // previous grid cannot bring its slides back.
        ++tourDesHeros_;
        clesDesHeros_.clear();
        if (!heros_.isEmpty())
            poserHeros({});
        return;
    }
    std::vector<BrowseItem> candidats = candidatsDuBandeau(*grille, etat_->mode());
    QStringList cles;
    // Holds the keys of all the candidates, not just of those finally shown. A poster wave is
    // compared with this set to decide whether the banner must be computed again, since a new
    // poster may concern a candidate that was not retained.
    clesDesHeros_.clear();
    for (const BrowseItem &item : candidats) {
        cles << item.groupKey;
        clesDesHeros_.insert(item.groupKey);
    }
    const QString itemType = candidats.front().itemType;
    const QString etiquette = titreGrille().toUpper();
    // Numbers the request. If one grid asks as turn 4 and the next as turn 5, the answer to turn 4
    // finds 5 in the member and is dropped, whatever the order in which the answers arrive.
    const int tour = ++tourDesHeros_;
    Conteneur *c = conteneur_;
    c->lire(executeurDeFondProvider)
        .demander(DemandeFichesVitrine{itemType, cles, QStringLiteral("vitrine.") + itemType}, contexteCourant(*c)())
        .then(QtFuture::Launch::Sync,
              [moi = QPointer(this), c, tour, candidats = std::move(candidats), etiquette](
                  std::optional<FichesVitrine> reponse) {
                  // Replaced or failed: the banner keeps what it shows.
                  if (!reponse || !moi || !moi->etat_ || c->estDispose() || moi->tourDesHeros_ != tour)
                      return;
                  // Asked before the slides are replaced, so that the frame which rebuilds the
                  // banner does not have to build new cards as well.
                  moi->etat_->budget()->ceder();
                  // The resumes and the personal list are read when the answer arrives, not when
                  // the request leaves, so a change made in between is taken into account.
                  const ParametresDuParcours &p = moi->parametres_;
                  const QSet<QString> maListe = moi->page_->myListKeys();
                  const QStringList choisis = classerHeros(entreesDuBandeau(
                      candidats, maListe, p.resumes, reponse->fiches, QDateTime::currentSecsSinceEpoch()));
                  const std::optional<Profile> profil = c->lire(activeProfileProvider);
                  const bool films = moi->genre_ != QLatin1String("series");
                  QList<DiapositiveDuHeros> heros;
                  // The chosen keys give the order of the slides, so each item is looked up by its
                  // key instead of walking through the candidates. A key without a candidate is
                  // skipped, while a missing information record still gives a slide.
                  for (const QString &cle : choisis) {
                      const auto item = std::find_if(candidats.begin(), candidats.end(),
                                                     [&](const BrowseItem &i) { return i.groupKey == cle; });
                      if (item == candidats.end())
                          continue;
                      std::optional<TmdbInfo> info;
                      if (const auto trouvee = reponse->infos.constFind(cle); trouvee != reponse->infos.constEnd())
                          info = *trouvee;
                      std::optional<BrowseResume> reprise;
                      for (const BrowseResume &r : p.resumes)
                          if (r.groupKey == cle) {
                              reprise = r;
                              break;
                          }
                      ContexteDuBandeau contexte{.francais = moi->francais_, .pays = paysDeLUtilisateur()};
                      if (profil) {
                          // A change still waiting in the journal wins over the page data.
                          const std::optional<bool> enAttente = c->lire(repoProvider).favoriAuCarnet(
                              profil->id, films ? QStringLiteral("vod_group") : QStringLiteral("series_group"), cle);
                          contexte.dans = enAttente ? *enAttente : maListe.contains(cle);
                      }
                      heros.push_back(afficheDe(*item, info, etiquette, reprise, contexte));
                  }
                  moi->poserHeros(std::move(heros));
              });
}

bool ControleurDuParcours::basculerHeros(int i, bool dans)
{
    // The argument is the membership before the press and the result is the membership to show
    // after it. When nothing can be written (no container, index out of range, no active profile)
    // the argument comes back unchanged, so the button keeps its state.
    if (!conteneur_ || conteneur_->estDispose() || i < 0 || i >= heros_.size())
        return dans;
    const std::optional<Profile> profil = conteneur_->lire(activeProfileProvider);
    if (!profil)
        return dans;
    const QString cle = heros_.at(i).cle;
    Repo &repo = conteneur_->lire(repoProvider);
    if (genre_ != QLatin1String("series")) {
        if (dans)
            repo.removeFromMyList(profil->id, cle, std::nullopt);
        else
            repo.setMovieFavorite(profil->id, cle, true);
    } else {
        repo.toggleFavorite(profil->id, QStringLiteral("series_group"), cle, dans);
    }
    // This controller listens to the catalogue version too; its listener queues the check, which
    // therefore runs after this method has returned.
    conteneur_->monter(catalogVersionProvider);
    return !dans;
}

// ---- Poster waves

void ControleurDuParcours::surVague(const VagueAffiches &vague)
{
    // A wave already applied is recognised by its number. The number is recorded only when the
    // wave is really applied, further down, so a wave held for a hidden tab passes this test when
    // it is replayed.
    if (!etat_ || vague.numero == derniereVague_ || !etat_->items())
        return;
    if (!ongletVisible_) {
        // Waves that arrive while the tab is hidden are merged into one, so its return costs one
        // request instead of one per wave.
        vagueRetenue_ = vagueRetenue_ ? vagueRetenue_->avec(vague) : vague;
        return;
    }
    derniereVague_ = vague.numero;
    rafraichirAffiches(vague);
}

void ControleurDuParcours::rafraichirAffiches(const VagueAffiches &vague)
{
    // The caller has checked that the state and its items exist; this method relies on it. A wave
    // that concerns no item of the grid ends here without a background request.
    const std::vector<BrowseItem> &grille = *etat_->items();
    QMap<QString, QStringList> cles = clesPourLaVague(grille, vague);
    if (cles.isEmpty())
        return;
    // Both values are captured with the request and compared when the answer comes, since the user
    // may have changed the selection or the grid may have been read again in the meantime.
    const int generation = etat_->generation();
    const int revision = etat_->revisionGrille();
    Conteneur *c = conteneur_;
    c->lire(executeurDeFondProvider)
        .demander(DemandeAffichesNeuves{std::move(cles), grille.front().itemType}, contexteCourant(*c)())
        .then(QtFuture::Launch::Sync, [moi = QPointer(this), c, generation, revision](
                                          std::optional<QHash<QString, QString>> reponse) {
            // An answer for an older grid never touches the current one.
            if (!reponse || !moi || !moi->etat_ || c->estDispose() || moi->etat_->generation() != generation
                || moi->etat_->revisionGrille() != revision)
                return;
            // The posters are written into the existing grid instead of reading it again, then the
            // cards are copied from it, so both hold the same addresses.
            std::vector<BrowseItem> *grille = moi->etat_->itemsEnPlace();
            if (!grille || reponse->isEmpty())
                return;
            const bool bandeau = poserAffichesNeuves(*grille, *reponse, moi->clesDesHeros_);
            // Cells built later read the new posters; shown cards catch up by themselves.
            moi->recopierItems();
            if (bandeau) {
                // This starts a new turn, so a banner answer requested before the new posters were
                // in place is discarded.
                moi->calculerHeros();
                emit moi->grilleChange();
            }
        });
}

BrowseItem ControleurDuParcours::itemDe(const CarteDuParcours &carte) const
{
    // Only the route, title, type, key and seen mark are restored. The poster, rating, year and
    // added time keep their defaults, so the menu actions cannot count on them.
    BrowseItem item;
    item.route = carte.route;
    item.title = carte.titre;
    item.itemType = carte.itemType;
    item.groupKey = carte.groupKey;
    item.seen = carte.vu;
    return item;
}

QList<EntreeDeMenuDeCarte> ControleurDuParcours::menu(const CarteDuParcours &item) const
{
    QList<EntreeDeMenuDeCarte> r;
    if (!page_)
        return r;
    for (const ActionDeCarte &a : page_->menuFor(itemDe(item), francais_))
        r.push_back({.icone = a.icone, .libelle = a.libelle});
    return r;
}

void ControleurDuParcours::agir(const CarteDuParcours &item, int i)
{
    if (!page_)
        return;
    // The menu is built again rather than kept from menu(), and the index is a position in it, so
    // both calls must list the actions in the same order. The range test covers a menu that has
    // become shorter since it was shown.
    const auto menu = page_->menuFor(itemDe(item), francais_);
    if (i < 0 || size_t(i) >= menu.size())
        return;
    try {
        menu[size_t(i)].agir();
    } catch (const std::exception &e) {
        // A refused write leaves the card as it was.
        qWarning("parcours: action de carte refusee: %s", e.what());
    }
}

void ControleurDuParcours::retirerReprise(int i)
{
    // The card index is used directly on the parameters, whose resumes are in the same order as
    // the copied cards. A resume without a hide action is left in place.
    if (i >= 0 && size_t(i) < parametres_.resumes.size() && parametres_.resumes[size_t(i)].onHide)
        parametres_.resumes[size_t(i)].onHide();
}

void ControleurDuParcours::retirerDeLaListe(int rail, int i)
{
    if (rail < 0 || size_t(rail) >= parametres_.rails.size())
        return;
    // The action receives the complete item from the parameters, not one rebuilt from a card. A
    // rail without a removal action is the one shown as not removable, and a call on it has no
    // effect.
    const BrowseRail &r = parametres_.rails[size_t(rail)];
    if (r.onRemove && i >= 0 && size_t(i) < r.entries.size())
        r.onRemove(r.entries[size_t(i)]);
}

} // namespace quelso

namespace quelso {

bool ControleurDuParcours::deplacerFocus(QQuickItem *depuis, int touche) const
{
    if (!depuis)
        return false;
    // The arrow keys become directions and the answer of the focus move is passed on as it is.
    // Other keys move nothing and return false, as does a missing starting item.
    switch (touche) {
    case Qt::Key_Up:
        return Parcours::deplacer(depuis, Direction::Haut);
    case Qt::Key_Down:
        return Parcours::deplacer(depuis, Direction::Bas);
    case Qt::Key_Left:
        return Parcours::deplacer(depuis, Direction::Gauche);
    case Qt::Key_Right:
        return Parcours::deplacer(depuis, Direction::Droite);
    default:
        return false;
    }
}

} // namespace quelso
