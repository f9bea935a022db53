/*
 * Builds one catalogue tab, films or series, from data loaded on a background worker. A change of
 * a watched version schedules `construire`, which adopts stored data when its fingerprint is
 * acceptable, then asks for fresh data through `programmer` or warms the next pages. An answer is
 * written to the page memory, shown, and followed by one more build. It is applied only while
 * `empreinteEnVol_` still holds the fingerprint it was asked for. Other methods turn the shown
 * data into rails, resume cards, counts and menus, whose actions write through the repository and
 * then raise the catalogue version.
 */
#include "features/browse/page_du_catalogue.h"

#include "core/prefs.h"
#include "data/etat/pages.h"
#include "data/repo/repo.h"
#include "features/browse/lecteur_de_grille_sur_le_fond.h"
#include "features/browse/regles_du_parcours.h"
#include "features/browse/titre_de_rangee.h"
#include "widgets/chaines.h"
#include "l10n/gen/app_localizations.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace quelso {

// `BrowseItem::depuisFilm` and `depuisSerie` write the same card prefixes and item types as
// literals, so a change here must be made there too. The series type is "tv" although its route
// says "series".
DifferencesDePage DifferencesDePage::de(GenreDePage genre)
{
    if (genre == GenreDePage::films)
        return {QStringLiteral("/movies"), QStringLiteral("/movie/"), QStringLiteral("movie"),
                &AppLocalizations::browseTop10Movies, QStringLiteral("grille.films"),
                QStringLiteral("grille.films.suite")};
    return {QStringLiteral("/series"), QStringLiteral("/series/"), QStringLiteral("tv"),
            &AppLocalizations::browseTop10Shows, QStringLiteral("grille.series"),
            QStringLiteral("grille.series.suite")};
}

namespace {

// (duration − position) ÷ 60 to the nearest minute, 1..6000; none under 1 s.
std::optional<int> minutesRestantes(const WatchEntry &e)
{
    if (e.durationS < 1)
        return std::nullopt;
    // A 5400 s film stopped at 1830 s leaves 3570 / 60 = 59.5, shown as 60. The clamp gives 1 when
    // the position is at or past the end, and it runs before the cast so that the value fits an
    // int.
    const double m = std::round(double(e.durationS - e.positionS) / 60.0);
    return int(std::clamp(m, 1.0, 6000.0));
}

// The titles the page has seen while it lives; nothing once it is gone (a
// grid read may answer after the page).
class VusDeLaPage final : public TitresVus {
public:
    explicit VusDeLaPage(PageDuCatalogue *page) : page_(page) {}
    QSet<QString> vus() const override { return page_ ? page_->seenKeys() : QSet<QString>(); }

private:
    // QPointer turns null when the page is destroyed. Grid readers share ownership of this object
    // and can outlive the page, so a raw pointer would dangle.
    QPointer<PageDuCatalogue> page_;
};

} // namespace

PageDuCatalogue::PageDuCatalogue(Conteneur &conteneur, GenreDePage genre, QObject *parent)
    : QObject(parent), c_(conteneur), genre_(genre), diff_(DifferencesDePage::de(genre))
{
    // The old and new values are ignored because `construire` reads the state again from the
    // container. Versions that change together therefore cost a single build.
    auto rebatir = [this](const auto &, const auto &) { planifierConstruction(); };
    ecoutes_.push_back(c_.ecouter(catalogVersionProvider, rebatir));
    ecoutes_.push_back(c_.ecouter(filtreVersionProvider, rebatir));
    ecoutes_.push_back(c_.ecouter(prefsVersionProvider, rebatir));
    ecoutes_.push_back(c_.ecouter(activeProfileProvider, rebatir));
    ecoutes_.push_back(
        c_.ecouter(vagueAffichesProvider, [this](const VagueAffiches &, const VagueAffiches &v) { surVague(v); }));
}

// Lowers the flag shared with pending answers before anything else: their callbacks hold `this`,
// and the flag is how they learn that it is gone.
PageDuCatalogue::~PageDuCatalogue()
{
    *vivant_ = false;
    // The subscriptions capture `this`, so they must be dropped while the container lives on. Once
    // it is disposed, it is not called again.
    if (!c_.estDispose())
        for (quint64 e : ecoutes_)
            c_.oublierEcoute(e);
}

std::optional<qint64> PageDuCatalogue::profilId() const
{
    const auto &profil = c_.lire(activeProfileProvider);
    return profil ? std::optional<qint64>(profil->id) : std::nullopt;
}

std::optional<int> PageDuCatalogue::expiration() const
{
    return expirationDeReprise(c_);
}

QString PageDuCatalogue::empreinte() const
{
    return empreintePagesPour(c_, profilId());
}

// Returns a copy, so the caller can move the result onto the screen while the page memory keeps
// its own.
std::optional<PageDuCatalogue::Donnees> PageDuCatalogue::stockee() const
{
    const MemoirePages &m = c_.lire(memoirePagesProvider);
    if (genre_ == GenreDePage::films)
        return m.pageFilms ? std::optional<Donnees>(*m.pageFilms) : std::nullopt;
    return m.pageSeries ? std::optional<Donnees>(*m.pageSeries) : std::nullopt;
}

std::optional<QString> PageDuCatalogue::empreinteStockee() const
{
    const MemoirePages &m = c_.lire(memoirePagesProvider);
    return genre_ == GenreDePage::films ? m.empreinteFilms : m.empreinteSeries;
}

void PageDuCatalogue::planifierConstruction()
{
    // The first call arms a zero timer and later ones return until it fires, so three version
    // changes in one turn of the event loop lead to one build.
    if (constructionPrevue_)
        return;
    constructionPrevue_ = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the build, so that a change raised during `construire` can still schedule
        // the next one.
        constructionPrevue_ = false;
        construire();
    });
}

void PageDuCatalogue::construire()
{
    // Read once, so that each decision below compares against the same fingerprint.
    const QString courante = empreinte();
    // Another profile or filter: what is shown goes at once.
    if (pageMontree_ && !empreinteMontrable(empreinteMontree_, courante)) {
        pageMontree_.reset();
        empreinteMontree_.reset();
        emit donneesChangees();
    }
    // Stored data may be adopted under a fingerprint that differs from the current one, provided
    // `empreinteMontrable` accepts it. It is shown under its own fingerprint, so the comparison
    // further down still sees that it is out of date.
    if (!pageMontree_) {
        const auto cle = empreinteStockee();
        if (empreinteMontrable(cle, courante))
            if (auto donnees = stockee())
                montrer(std::move(*donnees), *cle);
    }
    // Three cases ask without delay: stale posters, a tab that has not completed a build with data
    // since it appeared, and an empty page.
    bool demander = affichesPerimees_ || !dejaMontree_ || !pageMontree_;
    // With a page already on screen, `remplacementDiffere` decides. When it answers true, the page
    // stays as it is and the next pages are warmed instead.
    if (!demander)
        demander = !remplacementDiffere(c_.lire(origineDesVersionsProvider), empreinteMontree_, courante);
    if (demander) {
        // An up-to-date page sends nothing. Stale posters ask even when the fingerprints are
        // equal, because a poster wave sets the flag without touching the shown fingerprint.
        if (empreinteMontree_ != courante || affichesPerimees_)
            programmer(courante);
    } else {
        preparerProchaine(profilId(), courante);
    }
    // Raised last, so that the build which first puts data on screen still counts as a first
    // showing in the decision above.
    if (pageMontree_)
        dejaMontree_ = true;
}

// Sets the data and its fingerprint together before the signal, so a slot reads a matching pair.
// The page memory is left to the caller.
void PageDuCatalogue::montrer(Donnees donnees, QString empreinte)
{
    pageMontree_ = std::move(donnees);
    empreinteMontree_ = std::move(empreinte);
    emit donneesChangees();
}

void PageDuCatalogue::programmer(const QString &empreinte)
{
    // A request already scheduled or in flight for this fingerprint is enough. A different
    // fingerprint takes its place, and the older answer is then dropped on arrival.
    if (empreinteEnVol_ == empreinte)
        return;
    empreinteEnVol_ = empreinte;
    // After the current build: the request carries the versions of the moment.
    QTimer::singleShot(0, this, [this, empreinte] {
        // Another fingerprint may have taken the field before this timer ran; nothing is sent for
        // the old one.
        if (empreinteEnVol_ != empreinte)
            return;
        ++demandes_;
        auto &fond = c_.lire(executeurDeFondProvider);
        const auto contexte = contexteCourant(c_)();
        const auto profil = profilId();
        const auto jours = expiration();
        auto appliquer = [this, vivant = vivant_, empreinte](std::optional<Donnees> reponse) {
            // The order of the tests matters: `empreinteEnVol_` is a member and can be read only
            // once the flag says the page still exists. A dropped answer does not reach the page
            // memory either.
            if (!*vivant || empreinteEnVol_ != empreinte)
                return;
            if (!reponse) {
                // Replaced or failed: the next build asks again.
                empreinteEnVol_.reset();
                return;
            }
            // The memory receives its copy before `montrer` moves the answer away; the reverse
            // order would store moved-from data.
            MemoirePages &m = c_.lire(memoirePagesProvider);
            if (genre_ == GenreDePage::films) {
                m.pageFilms = std::get<DonneesPageFilms>(*reponse);
                m.empreinteFilms = empreinte;
            } else {
                m.pageSeries = std::get<DonneesPageSeries>(*reponse);
                m.empreinteSeries = empreinte;
            }
            // Both fields are settled before `montrer` emits, so a slot that looks at the page
            // finds no request in flight and no stale posters.
            empreinteEnVol_.reset();
            affichesPerimees_ = false;
            montrer(std::move(*reponse), empreinte);
            // The rebuild that follows marks the data as seen.
            planifierConstruction();
        };
        // The request type follows `genre_`, so the variant holds the alternative that `std::get`
        // expects above. A missing answer stays missing through the conversion and takes the
        // failure path.
        if (genre_ == GenreDePage::films)
            fond.demander(DemandePageFilms{profil, jours}, contexte)
                .then(QtFuture::Launch::Sync, [appliquer](std::optional<DonneesPageFilms> r) {
                    appliquer(r ? std::optional<Donnees>(std::move(*r)) : std::nullopt);
                });
        else
            fond.demander(DemandePageSeries{profil, jours}, contexte)
                .then(QtFuture::Launch::Sync, [appliquer](std::optional<DonneesPageSeries> r) {
                    appliquer(r ? std::optional<Donnees>(std::move(*r)) : std::nullopt);
                });
    });
}

void PageDuCatalogue::preparerProchaine(std::optional<qint64> profil, const QString &empreinte)
{
    // One warm-up per fingerprint: builds that repeat with the same one do not start it again, and
    // without a profile there is nothing to warm.
    if (!profil || derniereChauffe_ == empreinte)
        return;
    derniereChauffe_ = empreinte;
    const auto &actif = c_.lire(activeProfileProvider);
    if (!actif)
        return;
    ++chauffes_;
    // Nobody waits: the warm-up stores both pages when the versions held still.
    auto tache = chaufferLesPages(c_, *actif);
}

void PageDuCatalogue::ongletReapparu()
{
    visible_ = true;
    const QString courante = empreinte();
    // Current data with fresh posters needs no build at all.
    if (courante == empreinteMontree_ && !affichesPerimees_)
        return;
    // Makes the next build count as a first showing, so it asks at once where
    // `remplacementDiffere` could have kept the old page.
    dejaMontree_ = false;
    // A warm-up may already have stored the exact pages. They are shown immediately, and the build
    // that follows sends nothing unless the posters are stale.
    if (empreinteStockee() == courante)
        if (auto donnees = stockee())
            montrer(std::move(*donnees), courante);
    planifierConstruction();
}

void PageDuCatalogue::definirVisible(bool visible)
{
    // Only the passage from hidden to shown refreshes the page; repeating `true` has no further
    // effect.
    if (visible && !visible_)
        ongletReapparu();
    visible_ = visible;
}

bool PageDuCatalogue::vagueTouche(const VagueAffiches &vague) const
{
    // A wave without keys counts as touching the page. Otherwise its keys are compared with the
    // top titles and the resume cards. The caller must have checked that a page is shown, since
    // `pageMontree_` is dereferenced below.
    if (vague.cles.isEmpty())
        return true;
    return std::visit(
        [&](const auto &d) {
            for (const auto &t : d.top)
                if (vague.touche(t.groupKey))
                    return true;
            for (const auto &r : d.reprises) {
                // The rows name their title `vod` or `series` depending on the page type, and `if
                // constexpr` keeps the branch that would not compile out of each instantiation.
                if constexpr (std::is_same_v<std::decay_t<decltype(d)>, DonneesPageFilms>) {
                    if (vague.touche(r.vod.groupKey))
                        return true;
                } else if (vague.touche(r.series.groupKey)) {
                    return true;
                }
            }
            return false;
        },
        *pageMontree_);
}

void PageDuCatalogue::surVague(const VagueAffiches &vague)
{
    if (!pageMontree_ || !vagueTouche(vague))
        return;
    // Without this, `programmer` would return early when the same fingerprint is already in
    // flight.
    empreinteEnVol_.reset();
    affichesPerimees_ = true;
    // A hidden tab only keeps the flag. `ongletReapparu` then sees it and schedules the build that
    // asks.
    if (visible_)
        programmer(empreinte());
}

// ---- What the scaffold is given

BrowseItem PageDuCatalogue::versItem(const VodItem &film, const QSet<QString> &vus) const
{
    // This overload and the next let the generic visitors of `parametres` convert either kind of
    // row under one name.
    return BrowseItem::depuisFilm(film, vus.contains(film.groupKey));
}

BrowseItem PageDuCatalogue::versItem(const SeriesItem &serie, const QSet<QString> &vus) const
{
    return BrowseItem::depuisSerie(serie, vus.contains(serie.groupKey));
}

QSet<QString> PageDuCatalogue::seenKeys() const
{
    if (!pageMontree_)
        return {};
    return std::visit(
        [](const auto &d) {
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, DonneesPageFilms>)
                return d.vus;
            else
                return d.vues;
        },
        *pageMontree_);
}

QSet<QString> PageDuCatalogue::myListKeys() const
{
    QSet<QString> cles;
    if (pageMontree_)
        std::visit(
            [&](const auto &d) {
                for (const auto &f : d.favoris)
                    cles.insert(f.groupKey);
            },
            *pageMontree_);
    return cles;
}

QString PageDuCatalogue::topTitle(bool francais) const
{
    // `diff_.top` is a pointer to a member function, called here on the texts of the requested
    // language.
    return (textes(francais).*diff_.top)();
}

std::vector<std::pair<QString, QString>> PageDuCatalogue::categories() const
{
    std::vector<std::pair<QString, QString>> r;
    if (!pageMontree_)
        return r;
    // The provider's names as every list of categories shows them: prefix
    // gone, capitals tamed, two shelves never alike.
    QStringList noms;
    std::visit(
        [&](const auto &d) {
            for (const Category &c : d.categories) {
                // Ids and names are appended in step, so index i means the same shelf in both
                // lists. The labels wait until the list is complete, because keeping them distinct
                // requires all the names.
                r.emplace_back(c.catId, QString());
                noms.append(c.name);
            }
        },
        *pageMontree_);
    const QStringList libelles = libellesDeCategories(noms);
    // `value` gives an empty string for an index out of range, so a shorter list of labels would
    // not cause an invalid access.
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i].second = libelles.value(qsizetype(i));
    return r;
}

std::vector<CompteDeGenre> PageDuCatalogue::genres() const
{
    if (!pageMontree_)
        return {};
    return std::visit([](const auto &d) { return d.genres; }, *pageMontree_);
}

std::optional<ComptesDuParcours> PageDuCatalogue::comptes() const
{
    // No value means that no page is shown yet, which callers can tell apart from a page whose
    // counts are zero.
    if (!pageMontree_)
        return std::nullopt;
    return std::visit(
        [](const auto &d) {
            return ComptesDuParcours{d.comptes.fiables, int(d.comptes.sansGenre), int(d.comptes.total)};
        },
        *pageMontree_);
}

ParametresDuParcours PageDuCatalogue::parametres(bool francais) const
{
    ParametresDuParcours p;
    p.route = diff_.route;
    p.pending = !pageMontree_;
    // A pending page carries only its route and the flag; the other parameters keep their
    // defaults.
    if (!pageMontree_)
        return p;
    const auto profil = profilId();
    const QSet<QString> vus = seenKeys();
    p.seenKeys = vus;
    std::visit(
        [&](const auto &d) {
            for (const auto &t : d.top)
                p.topItems.push_back(versItem(t, vus));
            // The list rail needs a profile and at least one title. It is pushed before the
            // editorial rails, which puts it first.
            if (profil && !d.favoris.empty()) {
                BrowseRail liste;
                liste.key = QStringLiteral("mylist");
                liste.title = textes(francais).commonMyList();
                for (const auto &f : d.favoris)
                    liste.entries.push_back(versItem(f, vus));
                // The callbacks capture the container and plain values, not `this`, so they do not
                // depend on the page staying alive, only on the container. The profile is the one
                // active when the parameters were built.
                Conteneur *c = &c_;
                const bool films = genre_ == GenreDePage::films;
                const qint64 pid = *profil;
                liste.onRemove = [c, films, pid](const BrowseItem &item) {
                    // The key goes into the first slot for a film and the second for a series; the
                    // other slot stays empty.
                    c->lire(repoProvider).removeFromMyList(pid, films ? std::optional(item.groupKey) : std::nullopt,
                                                           films ? std::nullopt : std::optional(item.groupKey));
                    // The write alone does not refresh the page: raising this version reaches the
                    // listener set up in the constructor, which schedules a build.
                    c->monter(catalogVersionProvider);
                };
                p.rails.push_back(std::move(liste));
            }
            for (const auto &r : d.rangees) {
                BrowseRail rail;
                rail.key = r.key;
                rail.title = titreDeRangee(r.key, r.parametre, genre_ == GenreDePage::films, francais, r.title);
                for (const auto &e : r.items)
                    rail.entries.push_back(versItem(e, vus));
                p.rails.push_back(std::move(rail));
            }
            // Resume cards belong to a profile. This return leaves only the visitor, so the rails
            // already gathered are still handed back.
            if (!profil)
                return;
            Conteneur *c = &c_;
            const qint64 pid = *profil;
            for (const auto &r : d.reprises) {
                BrowseResume b;
                b.progress = r.entry.progress();
                b.image = r.image;
                b.minutesLeft = minutesRestantes(r.entry);
                if constexpr (std::is_same_v<std::decay_t<decltype(d)>, DonneesPageFilms>) {
                    b.route = diff_.prefixeFiche + QString::number(r.vod.id);
                    b.title = r.vod.cleanName;
                    b.itemType = diff_.itemType;
                    b.groupKey = r.vod.groupKey;
                    b.apercu = ApercuFiche::film(r.vod);
                    b.year = r.vod.year;
                    // A film is hidden by the key of its watch entry under the fixed type "vod",
                    // whereas a series below uses the key and type of the row itself, plus its id
                    // and group key.
                    b.onHide = [c, pid, cle = r.entry.itemKey] {
                        c->lire(repoProvider).hideFromResume(pid, cle, QStringLiteral("vod"));
                        c->monter(catalogVersionProvider);
                    };
                } else {
                    b.route = diff_.prefixeFiche + QString::number(r.series.id);
                    b.title = r.series.cleanName;
                    b.itemType = diff_.itemType;
                    b.groupKey = r.series.groupKey;
                    b.apercu = ApercuFiche::serie(r.series);
                    b.year = r.series.year;
                    // A series card carries either season and episode numbers or a status text,
                    // never both.
                    if (r.episode) {
                        b.season = int(r.episode->season);
                        b.episode = int(r.episode->episode);
                    } else {
                        b.status = parcours::statutSansEpisode(r.sondageEpuise, francais);
                    }
                    b.onHide = [c, pid, cle = r.itemKey, type = r.itemType, spk = r.series.id,
                                groupe = r.series.groupKey] {
                        c->lire(repoProvider).hideFromResume(pid, cle, type, spk, groupe);
                        c->monter(catalogVersionProvider);
                    };
                }
                p.resumes.push_back(std::move(b));
            }
        },
        *pageMontree_);
    return p;
}

std::shared_ptr<LecteurDuParcours> PageDuCatalogue::lecteurDeGrille()
{
    // The reader keeps this worker by reference, so the worker must outlive it. The watched keys
    // are fetched at each read, not here, so one reader follows later changes of the shown page.
    auto &fond = c_.lire(executeurDeFondProvider);
    auto vus = std::make_shared<const VusDeLaPage>(this);
    if (genre_ == GenreDePage::films)
        return std::make_shared<LecteurDeGrilleSurLeFond<DemandeGrilleFilms>>(fond, contexteCourant(c_), vus);
    return std::make_shared<LecteurDeGrilleSurLeFond<DemandeGrilleSeries>>(fond, contexteCourant(c_), vus);
}

std::vector<ActionDeCarte> PageDuCatalogue::menuFor(const BrowseItem &item, bool francais) const
{
    const auto profil = profilId();
    // Each action writes for a profile, so without one the menu is empty.
    if (!profil)
        return {};
    Conteneur *c = &c_;
    const qint64 pid = *profil;
    const bool films = genre_ == GenreDePage::films;
    const QString cle = item.groupKey;
    std::vector<ActionDeCarte> menu;
    // Icon, label and action share this one value: an item built as seen offers to unmark it and
    // writes `!vu`, that is false, even if the page changes while the menu is open.
    const bool vu = item.seen;
    menu.push_back({vu ? QStringLiteral("remove-done") : QStringLiteral("check-circle-outline"),
                     vu ? textes(francais).browseMarkAsUnwatched()
                        : textes(francais).browseMarkAsWatched(),
                     [c, pid, cle, films, vu] {
                         c->lire(repoProvider).markWorkWatched(pid, cle, films, !vu);
                         c->monter(catalogVersionProvider);
                     }});
    // Membership comes from the shown data, not from a fresh repository read, so it is as recent
    // as the page on screen.
    const bool dansLaListe = myListKeys().contains(cle);
    if (dansLaListe)
        menu.push_back({QStringLiteral("bookmark-remove-outline"),
                        textes(francais).browseRemoveFromMyList(),
                        [c, pid, cle, films] {
                            c->lire(repoProvider).removeFromMyList(pid, films ? std::optional(cle) : std::nullopt,
                                                                   films ? std::nullopt : std::optional(cle));
                            c->monter(catalogVersionProvider);
                        }});
    else
        menu.push_back({QStringLiteral("bookmark-add-outline"),
                        textes(francais).browseAddToMyList(),
                        [c, pid, cle, films] {
                            // Films set the favourite outright, while series go through a toggle
                            // under the "series_group" type. The final `false` agrees with
                            // `dansLaListe`, which is false in this branch.
                            if (films)
                                c->lire(repoProvider).setMovieFavorite(pid, cle, true);
                            else
                                c->lire(repoProvider).toggleFavorite(pid, QStringLiteral("series_group"), cle, false);
                            c->monter(catalogVersionProvider);
                        }});
    return menu;
}

void PageDuCatalogue::bump() const
{
    // The page listens to this version too, so it schedules its own rebuild along with the other
    // listeners.
    c_.monter(catalogVersionProvider);
}

} // namespace quelso
