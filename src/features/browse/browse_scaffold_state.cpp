/*
 * Decides when a catalogue page's grid has to be read again and carries the answers from the
 * reader to the displayed items. Setters such as `select` change the choice and emit `change`; the
 * read starts when `verifier` next runs and finds that the composed key differs from the one
 * `fetch` stored. An answer passes through `lire`, for news and top 100 also through `memorySort`,
 * and ends in `poserGrille`, while scrolling appends through `ajouterPage`. `generation_` and
 * `monte_` let late answers discover that they have been overtaken.
 */
#include "features/browse/browse_scaffold_state.h"

#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "features/browse/classement_parcours.h"

#include <QPointer>

#include <algorithm>

namespace quelso {

namespace {

// Absent values stay apart from any text a value could hold.
QString ouAbsent(const std::optional<QString> &v) { return v ? QStringLiteral("=") + *v : QStringLiteral("~"); }

} // namespace

// The words become part of the fetch key, so two modes must not share one.
QString texteDuMode(BrowseScaffoldState::Mode mode)
{
    switch (mode) {
    case BrowseScaffoldState::Mode::news: return QStringLiteral("news");
    case BrowseScaffoldState::Mode::top100: return QStringLiteral("top100");
    case BrowseScaffoldState::Mode::category: return QStringLiteral("category");
    case BrowseScaffoldState::Mode::genre: return QStringLiteral("genre");
    case BrowseScaffoldState::Mode::sansGenre: return QStringLiteral("sansGenre");
    case BrowseScaffoldState::Mode::tout: return QStringLiteral("tout");
    }
    return {};
}

QString texteQualite(TorvQualite q)
{
    switch (q) {
    case TorvQualite::toutes: return QStringLiteral("toutes");
    case TorvQualite::quatreK: return QStringLiteral("quatreK");
    case TorvQualite::dolbyVision: return QStringLiteral("dolbyVision");
    }
    return {};
}

QString texteVersion(TorvVersion v)
{
    switch (v) {
    case TorvVersion::toutes: return QStringLiteral("toutes");
    case TorvVersion::doublee: return QStringLiteral("doublee");
    case TorvVersion::sousTitree: return QStringLiteral("sousTitree");
    }
    return {};
}

// Compares against `texteQualite` so that both directions share one spelling. `toutes` is left out
// of the list because it is also the fallback; a new enumerator has to be added here, or its text
// reads back as `toutes`.
TorvQualite qualiteDeTexte(const QString &texte)
{
    for (TorvQualite q : {TorvQualite::quatreK, TorvQualite::dolbyVision})
        if (texteQualite(q) == texte)
            return q;
    return TorvQualite::toutes;
}

TorvVersion versionDeTexte(const QString &texte)
{
    for (TorvVersion v : {TorvVersion::doublee, TorvVersion::sousTitree})
        if (texteVersion(v) == texte)
            return v;
    return TorvVersion::toutes;
}

// `budget_` takes its clock from `d_`, which works because members are built in declaration order
// and `d_` comes first in the class. `horloge` is dereferenced here and so must not be null.
BrowseScaffoldState::BrowseScaffoldState(DependancesDuParcours dependances, ParametresDuParcours parametres,
                                         QObject *parent)
    : QObject(parent), d_(std::move(dependances)), p_(std::move(parametres)),
      budget_(*d_.horloge, d_.entrees)
{
}

BrowseScaffoldState::~BrowseScaffoldState() { dispose(); }

void BrowseScaffoldState::initState()
{
    budget_.brancher();
    mesure_ = MesureArrivee::demarrer(p_.route, std::nullopt, !p_.pending, *d_.horloge);
}

void BrowseScaffoldState::ongletCache() { budget_.suspendre(); }

// A tab shown again counts as a new arrival, so a fresh measure replaces the old one before the
// held-back cards resume.
void BrowseScaffoldState::ongletReapparu()
{
    mesure_ = MesureArrivee::demarrer(p_.route, std::nullopt, !p_.pending, *d_.horloge);
    budget_.reprendre();
}

// Takes effect once, whether the page or the destructor calls it. `monte_` falls first, so
// continuations still waiting on the clock or the reader find the state unmounted; closing the
// budget is final, as `BudgetCartes` refuses to connect again.
void BrowseScaffoldState::dispose()
{
    if (!monte_)
        return;
    monte_ = false;
    annulerRelecture();
    budget_.fermer();
}

void BrowseScaffoldState::annulerRelecture()
{
    if (minuteur_) {
        minuteriesDuFil().annuler(*minuteur_);
        minuteur_.reset();
    }
}

// Updates the watched flags on the grid already held, without a new read. The sets have to be
// compared before `p_` is overwritten, and a difference that touches no title of the grid emits
// nothing.
void BrowseScaffoldState::didUpdateWidget(ParametresDuParcours parametres)
{
    const bool vusChanges = parametres.seenKeys != p_.seenKeys;
    p_ = std::move(parametres);
    if (!vusChanges || !items_)
        return;
    bool modifie = false;
    for (BrowseItem &item : *items_) {
        const bool vu = p_.seenKeys.contains(item.groupKey);
        if (item.seen != vu) {
            item = item.avecVu(vu);
            modifie = true;
        }
    }
    if (modifie) {
        ++revisionGrille_;
        emit change();
    }
}

// A category "12" without a genre, in 4K, gives "category|=12|~|quatreK|toutes|" followed by the
// sort key. What should trigger a new read when the user changes it has to be part of this text.
QString BrowseScaffoldState::cleDeFetch() const
{
    return QStringList{texteDuMode(mode_), ouAbsent(catId_), ouAbsent(genre_), texteQualite(qualiteChoisie_),
                       texteVersion(versionChoisie_), triChoisi_}
        .join(QLatin1Char('|'));
}

// Compares what is wanted with what the grid was read for, then chooses a full read, a silent one,
// a timer or nothing. It can be re-entered, since `fetch` may emit `change` and the view may call
// back; this settles because the keys and the catalogue version are stored before the signal.
void BrowseScaffoldState::verifier()
{
    if (!monte_)
        return;
    instrumentImages().construit(QStringLiteral("Parcours") + p_.route);
    const VueDuParcours vue = d_.services ? d_.services->vue() : VueDuParcours{};
    // Filter version 3 with profile 7 gives "3|7", and without a profile "3|null", so switching
    // profile alone forces a full read.
    const QString cleFiltres = QString::number(vue.filtreVersion) + QLatin1Char('|')
                               + (vue.profilId ? QString::number(*vue.profilId) : QStringLiteral("null"));
    const QString cle = cleDeFetch();
    // The `!chargement_` test keeps a first read under way from being sent twice. A changed key
    // does not wait: its read overtakes the running one through a new generation.
    if ((!items_ && !chargement_) || cle != cleDeGrille_ || cleFiltres != cleDeFiltres_) {
        relectureDiscrete_ = false;
        cleDeFiltres_ = cleFiltres;
        fetch(cle, vue.catalogVersion, 1);
        return;
    }
    // A catalogue change seen during a read is not lost: the stored version is the one that read
    // was sent with, so the check after the grid is placed still sees the difference.
    if (versionDeGrille_ == vue.catalogVersion || chargement_)
        return;
    const qint64 ecoule = depuisLaGrille_.ecouleNs() / 1000;
    if (ecoule >= kRelectureUs) {
        relectureDiscrete_ = true;
        // Asks again for as many pages as were loaded, so a user who scrolled far does not fall
        // back to the first page.
        fetch(cle, vue.catalogVersion, pagesLues_);
        return;
    }
    if (minuteur_)
        return;
    // Rounded up: firing a hair early would only arm the timer again.
    const qint64 resteMs = (kRelectureUs - ecoule + 999) / 1000;
    // With 1,250,400 µs elapsed, 749,600 remain and the delay is 750 ms. Further catalogue changes
    // share this timer, since `minuteur_` stays set until it fires.
    minuteur_ = minuteriesDuFil().armer(std::chrono::milliseconds(resteMs), [ceci = QPointer(this)] {
        if (!ceci)
            return;
        // Cleared before the signal and the check, otherwise `verifier` would believe a timer was
        // still armed and could not set another.
        ceci->minuteur_.reset();
        if (!ceci->monte_)
            return;
        emit ceci->change();
        ceci->verifier();
    });
}

QString BrowseScaffoldState::triSql() const
{
    if (triChoisi_ != kTriBayes)
        return triChoisi_;
    // An empty optional is not equal to `false`, so an order that has not been judged yet is still
    // tried.
    if (bayesAccepte_ == false || bayesClasse_ == false)
        return kTriNotePanel;
    const bool filtres = qualiteChoisie_ != TorvQualite::toutes || versionChoisie_ != TorvVersion::toutes;
    return mode_ != Mode::category && !filtres ? kTriBayes : kTriNotePanel;
}

// Ignores `triChoisi_`: the top 100 is picked by rating first, and `memorySort` then arranges
// those titles by the user's key.
QString BrowseScaffoldState::triSqlTop100() const
{
    const bool filtres = qualiteChoisie_ != TorvQualite::toutes || versionChoisie_ != TorvVersion::toutes;
    return bayesAccepte_ != false && bayesClasse_ != false && !filtres ? kTriBayes : kTriNotePanel;
}

RequeteDuParcours BrowseScaffoldState::requete(int limit, int offset) const
{
    RequeteDuParcours r;
    if (mode_ == Mode::category)
        r.catId = catId_;
    if (mode_ == Mode::genre)
        r.genre = genre_;
    r.sansGenre = mode_ == Mode::sansGenre;
    r.limit = limit;
    r.offset = offset;
    r.qualite = qualiteChoisie_;
    r.version = versionChoisie_;
    r.sort = triSql();
    return r;
}

// Category and genre are replaced together, so one left out is cleared, and the sort returns to
// the mode's default. The quality and version filters survive a change of mode.
void BrowseScaffoldState::select(Mode mode, std::optional<QString> catId, std::optional<QString> genre)
{
    mode_ = mode;
    catId_ = std::move(catId);
    genre_ = std::move(genre);
    triChoisi_ = mode == Mode::top100 ? kTriBayes : kTriRecents;
    emit change();
}

void BrowseScaffoldState::choisirTri(const QString &tri)
{
    if (tri != kTriRecents && tri != kTriBayes && tri != kTriAlpha)
        return;
    triChoisi_ = tri;
    emit change();
}

void BrowseScaffoldState::choisirFiltres(TorvQualite qualite, TorvVersion version)
{
    qualiteChoisie_ = qualite;
    versionChoisie_ = version;
    emit change();
}

// `lire` also falls back here. A refusal or a thrown exception becomes an empty page, so `suite`
// gets an answer and the grid does not stay in its loading state.
void BrowseScaffoldState::lireSansGarde(const RequeteDuParcours &requete, SuitePage suite)
{
    // A refusal outside the Bayesian order (an unknown key) shows nothing.
    auto surReponse = [suite](ReponseDuParcours r) { suite(r.refus ? PageDuParcours{} : std::move(r.page)); };
    try {
        d_.lecteur->lire(requete, surReponse);
    } catch (const std::exception &) {
        suite(PageDuParcours{});
    }
}

// Watches the Bayesian order for two outcomes: the repository refuses the key, or accepts it but
// returns an unranked page. Either one repeats the same limit, offset and filters under the panel
// rating, and records a verdict that `triSql` and `triSqlTop100` consult for later requests.
void BrowseScaffoldState::lire(const RequeteDuParcours &requete, SuitePage suite)
{
    if (requete.sort != kTriBayes) {
        lireSansGarde(requete, std::move(suite));
        return;
    }
    RequeteDuParcours classique = requete;
    classique.sort = kTriNotePanel;
    QPointer<BrowseScaffoldState> ceci(this);
    auto refuser = [ceci, classique, suite](const QString &erreur) {
        if (!ceci)
            return;
        ceci->bayesAccepte_ = false;
        torvJournal(QStringLiteral("grille: classement bayesien refuse par le depot (") + erreur + QLatin1Char(')'));
        ceci->lireSansGarde(classique, suite);
    };
    auto juger = [ceci, classique, suite](PageDuParcours page) {
        if (!ceci)
            return;
        ceci->bayesAccepte_ = true;
        // The ranking is judged on a page of at least 40 titles; one of 39 is passed on and leaves
        // the question open.
        if (ceci->bayesClasse_ || page.items.size() < 40) {
            suite(std::move(page));
            return;
        }
        ceci->bayesClasse_ = classeVraiment(page.items);
        if (*ceci->bayesClasse_) {
            suite(std::move(page));
            return;
        }
        torvJournal(QStringLiteral(
            "grille: classement bayesien INERTE (projection sans votes) - retour a la note du panel"));
        ceci->lireSansGarde(classique, suite);
    };
    // Thrown errors take the same path as refusals reported inside the answer.
    try {
        d_.lecteur->lire(requete, [refuser, juger](ReponseDuParcours r) {
            if (r.refus)
                refuser(*r.refus);
            else
                juger(std::move(r.page));
        });
    } catch (const Erreur &e) {
        refuser(e.nom());
    } catch (const std::exception &e) {
        refuser(QString::fromUtf8(e.what()));
    }
}

// The first item's kind stands for the whole list, so the caller must pass works of one kind. The
// items are held by a shared pointer because the notes may arrive after this method has returned.
void BrowseScaffoldState::rangerBayesien(std::vector<BrowseItem> items,
                                         std::function<void(std::vector<BrowseItem>)> suite)
{
    if (items.empty() || !d_.services) {
        if (!items.empty())
            trierParNote(items);
        suite(std::move(items));
        return;
    }
    QStringList cles;
    cles.reserve(qsizetype(items.size()));
    for (const BrowseItem &i : items)
        cles << i.groupKey;
    const QString genre = items.front().itemType;
    auto partage = std::make_shared<std::vector<BrowseItem>>(std::move(items));
    d_.services->notesBayesiennes(genre, cles, [partage, suite](std::optional<NotesBayesiennes> notes) {
        ordonnerParScore(*partage, notes);
        suite(std::move(*partage));
    });
}

// Applies the user's order to the news and top 100 lists, whose selection is fixed by the request:
// news sorted by title are the 60 latest titles rearranged, not the first 60 of the alphabet.
void BrowseScaffoldState::memorySort(PageDuParcours page, bool sqlDejaTrie, SuitePage suite)
{
    if (sqlDejaTrie) {
        suite(std::move(page));
        return;
    }
    // Saved now, because the Bayesian branch moves the items out and builds a new page when the
    // notes arrive.
    const bool aSuite = page.aSuite;
    if (triChoisi_ == kTriAlpha) {
        trierParTitre(page.items);
    } else if (triChoisi_ == kTriBayes) {
        rangerBayesien(std::move(page.items), [aSuite, suite](std::vector<BrowseItem> items) {
            suite(PageDuParcours{aSuite, std::move(items)});
        });
        return;
    } else {
        trierParDateDAjout(page.items);
    }
    suite(std::move(page));
}

// Starts a new grid and raises the generation, which disowns answers to earlier reads. An answer
// delivered inside the call is placed at once, with no loading state; a later one must still match
// the mount and the generation, and makes the card budget give up a frame before the grid is
// placed.
void BrowseScaffoldState::fetch(const QString &cle, int versionCatalogue, int pages)
{
    pagesLues_ = 0;
    fin_ = false;
    pageEnVol_ = false;
    // Forgotten so that the new grid can ask for its next page even at the extent the old one had.
    etendueDemandee_.reset();

    cleDeGrille_ = cle;
    versionDeGrille_ = versionCatalogue;
    const int generation = ++generation_;

    auto immediat = std::make_shared<bool>(true);
    auto recu = std::make_shared<bool>(false);
    QPointer<BrowseScaffoldState> ceci(this);
    SuitePage poser = [ceci, immediat, recu, generation, pages](PageDuParcours page) {
        *recu = true;
        if (!ceci)
            return;
        if (*immediat) {
            ceci->chargement_ = false;
            ceci->poserGrille(page, pages);
            return;
        }
        if (!ceci->monte_ || ceci->generation_ != generation)
            return;
        ceci->budget_.ceder();
        ceci->chargement_ = false;
        ceci->poserGrille(page, pages);
    };

    if (mode_ == Mode::news || mode_ == Mode::top100) {
        RequeteDuParcours q;
        q.limit = mode_ == Mode::news ? 60 : 100;
        q.qualite = qualiteChoisie_;
        q.version = versionChoisie_;
        q.sort = mode_ == Mode::news ? kTriRecents : triSqlTop100();
        const bool top = mode_ == Mode::top100;
        // Whether the repository's order is the chosen one is judged once the
        // read has been sent (the guard may have ruled on it meanwhile).
        auto dejaTrie = std::make_shared<std::optional<bool>>();
        // An answer inside the call finds no stored verdict and judges for itself; a later one
        // uses the value stored just after the send.
        lire(q, [ceci, dejaTrie, top, poser](PageDuParcours page) {
            if (!ceci)
                return;
            const bool trie = dejaTrie->has_value()
                                  ? **dejaTrie
                                  : top && ceci->triChoisi_ == kTriBayes && ceci->triSqlTop100() == kTriBayes;
            ceci->memorySort(std::move(page), trie, poser);
        });
        if (!dejaTrie->has_value())
            *dejaTrie = top && triChoisi_ == kTriBayes && triSqlTop100() == kTriBayes;
    } else {
        // Several pages come back as one block from offset 0: 3 pages make a limit of 1500, and 0
        // is raised to one page.
        lire(requete(std::max(pages, 1) * kPage, 0), poser);
    }
    *immediat = false;
    if (!*recu) {
        // A silent re-read leaves the old cards on screen until the answer comes.
        if (!relectureDiscrete_)
            items_.reset();
        chargement_ = true;
        emit change();
    }
}

// The reader's own watched flags give way to the page's set. `avant` has to be taken before
// `items_` is replaced, and restarting the chronometer here makes the re-read delay count from the
// placing, not from the request.
void BrowseScaffoldState::poserGrille(const PageDuParcours &reponse, int pages)
{
    ++revisionGrille_;
    const std::optional<int> avant = items_ ? std::optional<int>(int(items_->size())) : std::nullopt;
    std::vector<BrowseItem> items;
    items.reserve(reponse.items.size());
    for (const BrowseItem &item : reponse.items) {
        const bool vu = p_.seenKeys.contains(item.groupKey);
        items.push_back(item.seen == vu ? item : item.avecVu(vu));
    }
    items_ = std::move(items);
    direLaGrille(avant, int(items_->size()));
    pagesLues_ = std::max(pages, 1);
    // News and top 100 are complete after one read, so scrolling asks for nothing more there.
    fin_ = pagine() ? !reponse.aSuite : true;
    depuisLaGrille_.redemarrer();
    emit change();
    deposerAuWorker(reponse.items, true);
}

void BrowseScaffoldState::direLaGrille(std::optional<int> avant, int apres)
{
    if (d_.services && d_.services->importEnCours())
        torvJournal(QStringLiteral("grille: ") + p_.route + QStringLiteral(" posee pendant un import - ")
                        + QString::number(apres) + QStringLiteral(" cartes")
                        + (relectureDiscrete_ ? QStringLiteral(" (relue)") : QString()),
                    false);
    // Reports a silent re-read that lost more than half of the cards: from 500, 249 is reported
    // and 250 is not.
    if (relectureDiscrete_ && avant && 2 * apres < *avant)
        torvJournal(QStringLiteral("grille: ") + p_.route + QStringLiteral(" relue ") + QString::number(*avant)
                        + QStringLiteral(" -> ") + QString::number(apres) + QStringLiteral(" cartes"),
                    true);
}

// Raises `pageEnVol_` before deferring the read, so repeated scroll calls within one frame ask
// once. The extent is remembered as well, which stops a page that added no height from being
// requested in a loop.
void BrowseScaffoldState::pageSuivanteSiBesoin(double etendue)
{
    if (fin_ || pageEnVol_ || chargement_ || !items_ || etendueDemandee_ == etendue)
        return;
    pageEnVol_ = true;
    etendueDemandee_ = etendue;
    d_.horloge->apresCetteImage([ceci = QPointer(this)] {
        if (!ceci)
            return;
        if (!ceci->monte_) {
            ceci->pageEnVol_ = false;
            return;
        }
        ceci->lirePageSuivante();
    });
    d_.horloge->demanderImage();
}

void BrowseScaffoldState::lirePageSuivante()
{
    const int generation = generation_;
    // The offset follows from the pages already placed: after two, it is 1000. An answer for an
    // earlier generation is dropped, since its titles belong to another list.
    lire(requete(kPage, pagesLues_ * kPage), [ceci = QPointer(this), generation](PageDuParcours page) {
        if (!ceci || !ceci->monte_)
            return;
        if (ceci->generation_ != generation || !ceci->items_) {
            ceci->pageEnVol_ = false;
            return;
        }
        ceci->ajouterPage(page);
    });
}

// Appends without raising `revisionGrille_`, as the existing items keep their places.
void BrowseScaffoldState::ajouterPage(const PageDuParcours &reponse)
{
    items_->reserve(items_->size() + reponse.items.size());
    for (const BrowseItem &item : reponse.items) {
        const bool vu = p_.seenKeys.contains(item.groupKey);
        items_->push_back(item.seen == vu ? item : item.avecVu(vu));
    }
    ++pagesLues_;
    fin_ = !reponse.aSuite;
    emit change();
    deposerAuWorker(reponse.items, false);
    // The flag outlives the `change` signal, so scroll calls raised while the new rows are laid
    // out do not start another page.
    d_.horloge->apresLImageSuivante([ceci = QPointer(this)] {
        if (ceci)
            ceci->pageEnVol_ = false;
    });
}

// The list is copied now but handed over after the frame, so the enrichment work does not delay
// the display. `p_` is read at that later moment and gives the page's latest rows.
void BrowseScaffoldState::deposerAuWorker(std::vector<BrowseItem> items, bool avecPage)
{
    if (!d_.services)
        return;
    auto partage = std::make_shared<std::vector<BrowseItem>>(std::move(items));
    d_.horloge->apresCetteImage([ceci = QPointer(this), partage, avecPage] {
        if (!ceci || !ceci->monte_)
            return;
        std::vector<DemandeDeMetadonnees> liste;
        auto ajouter = [&liste](const BrowseItem &i) {
            liste.push_back({i.title, i.groupKey, i.itemType, i.year});
        };
        for (const BrowseItem &i : *partage)
            ajouter(i);
        if (avecPage) {
            for (const BrowseItem &i : ceci->p_.topItems)
                ajouter(i);
            for (const BrowseResume &r : ceci->p_.resumes)
                liste.push_back({r.title, r.groupKey, r.itemType, r.year});
            for (const BrowseRail &rail : ceci->p_.rails)
                for (const BrowseItem &i : rail.entries)
                    ajouter(i);
        }
        ceci->d_.services->enrichir(std::move(liste));
    });
    d_.horloge->demanderImage();
}

} // namespace quelso
