/*
 * Builds the episode list of a series page and carries out what its rows ask for. One function
 * recomputes the whole view from the page's record, the active profile, the downloads, the
 * metadata season and the window of visible cards, then stores it and signals the change.
 * Language, download and page signals lead to it, as does a metadata answer that is kept. Gestures
 * either move the window and rebuild, or go to the page, the repository or the download manager.
 * The season list, the window and the view are shared between builds and gestures, so a gesture
 * works on what the last build stored.
 */
#include "features/detail/section_des_episodes.h"

#include "app/conteneur_de_l_application.h"
#include "app/televiseur.h"
#include "app/theme.h"
#include "core/erreur.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "data/metadata/tmdb_client.h"
#include "data/repo/repo.h"
#include "data/telechargements/download_manager.h"
#include "features/detail/regles_episodes.h"
#include "widgets/regles_fiche.h"
#include "features/detail/regles_serie.h"
#include "features/detail/series_detail_page.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"

#include <QCoroTask>
#include <QPainter>

namespace quelso {

// Gives back a key only when the season has to be requested. The key is recorded before the answer
// arrives, so the rebuilds in between, and those after a failed request, do not ask again. Only
// the latest key is held: going from season 1 to 2 and back requests season 1 a second time.
std::optional<QString> EpisodesTmdbDeLaSection::_ensureTmdbEpisodes(std::optional<qint64> tmdbId, qint64 saison)
{
    if (!tmdbId)
        return std::nullopt;
    const QString cle = cleDeSaisonTmdb(*tmdbId, saison);
    if (cle == m_cle)
        return std::nullopt;
    m_cle = cle;
    m_saison.clear();
    return cle;
}

// An answer is kept only if its key is still the current one; one that arrives after a season
// change is dropped, as is an empty one. True tells the caller that a rebuild is worthwhile.
bool EpisodesTmdbDeLaSection::recevoir(const QString &cle, const QMap<qint64, TmdbEpisode> &episodes)
{
    if (cle != m_cle || episodes.isEmpty())
        return false;
    m_saison = episodes;
    return true;
}

// Alignment is redone only when the signature changes; it is computed from the key, the number of
// episodes received and the season's own episodes. The result refers to a member that the next
// realignment overwrites, so it should not be kept beyond the current build.
const QMap<qint64, TmdbEpisode> &EpisodesTmdbDeLaSection::_alignTmdb(const QList<Episode> &episodesDeSaison)
{
    const QString signature = signatureDAlignement(m_cle, m_saison.size(), episodesDeSaison);
    if (signature != m_signature) {
        m_signature = signature;
        QList<qint64> numeros;
        numeros.reserve(episodesDeSaison.size());
        for (const Episode &e : episodesDeSaison)
            numeros.append(e.episode);
        m_alignes = alignerLesEpisodesTmdb(m_saison, numeros);
        ++m_alignements;
    }
    return m_alignes;
}

// Applies a menu action that can cover several episodes: marquesDePlage splits them into those to
// mark watched and those to mark unwatched, and an empty half writes nothing. The callback runs
// even when both halves are empty, but not without a profile.
void _handleMenuAction(Repo &repo, std::optional<qint64> profil, const QList<Episode> &episodes,
                       const Episode &choisi, const QString &action, const std::optional<QString> &groupeDeSerie,
                       const std::function<void()> &apresLeGeste)
{
    if (!profil)
        return;
    const MarquesDePlage marques = marquesDePlage(episodes, choisi, action);
    if (!marques.vus.isEmpty())
        repo.markEpisodesWatched(*profil, marques.vus, groupeDeSerie, true);
    if (!marques.nonVus.isEmpty())
        repo.markEpisodesWatched(*profil, marques.nonVus, groupeDeSerie, false);
    if (apresLeGeste)
        apresLeGeste();
}

} // namespace quelso

// ---- The section's state ------------------------------------------------------------------------

namespace quelso {

namespace {

// French is the fallback while there is no localisation object.
bool enFrancais() { return !L10n::instance() || L10n::instance()->francais(); }
QString langueActive() { return enFrancais() ? QStringLiteral("fr") : QStringLiteral("en"); }

// A ticked entry is also the one flagged for the initial focus, so a menu of slices opens on the
// current slice.
QVariantMap entreeDeMenu(const QString &valeur, const QString &icone, const QString &texte, bool coche = false)
{
    return {{QStringLiteral("valeur"), valeur}, {QStringLiteral("icone"), icone},
            {QStringLiteral("texte"), texte},   {QStringLiteral("hauteur"), 46},
            {QStringLiteral("coche"), coche},   {QStringLiteral("focusInitial"), coche}};
}

QVariantMap separateur()
{
    return {{QStringLiteral("separateur"), true}, {QStringLiteral("hauteur"), 8}};
}

} // namespace

// What every card of one build reads.
struct EpisodesSectionState::Contexte {
    // This and the next member are references, into the page's record and the alignment memo: a
    // context must not outlive the rebatir call that fills it.
    const FicheSerie &fiche;
    const QMap<qint64, TmdbEpisode> &alignes;
    std::optional<QString> secours;
    std::optional<QString> prochaine;
    std::optional<Profile> profil;
    DownloadManager *telechargements = nullptr;
    Repo *repo = nullptr;
    bool francais = true;
    bool telecommande = false;
};

// Listens to the language and download signals, then builds once so that a view exists before a
// page is set. A localisation object or download manager absent at this moment is not listened to
// later.
EpisodesSectionState::EpisodesSectionState(QObject *parent)
    : QObject(parent)
{
    if (L10n *l = L10n::instance())
        connect(l, &L10n::langueChangee, this, [this] { rebatir(); });
    if (DownloadManager *d = telechargements())
        ecouteDesTelechargements_ = connect(d, &DownloadManager::revisionChanged, this, [this] { rebatir(); });
    rebatir();
}

// Lowers the flag shared with the metadata requests under way, which check it after their wait
// before touching the section.
EpisodesSectionState::~EpisodesSectionState()
{
    *vivant_ = false;
}

void EpisodesSectionState::setPage(SeriesDetailPageState *page)
{
    if (page_ == page)
        return;
    // The former page must be cut off first, or its changes would go on rebuilding this section.
    disconnect(ecouteDeLaPage_);
    page_ = page;
    if (page_)
        ecouteDeLaPage_ = connect(page_, &SeriesDetailPageState::change, this, [this] { rebatir(); });
    emit pageChange();
    rebatir();
}

std::optional<Profile> EpisodesSectionState::profil() const
{
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return std::nullopt;
    return k->lire(activeProfileProvider);
}

DownloadManager *EpisodesSectionState::telechargements() const
{
    return gestionnaireDeTelechargementsDe(conteneurCourant());
}

// Searches the whole record, not just the season or window on display, and returns a copy that
// stays usable if the record is replaced afterwards.
std::optional<Episode> EpisodesSectionState::episode(const QString &cle) const
{
    if (!page_ || !page_->fiche())
        return std::nullopt;
    for (const Episode &e : page_->fiche()->episodes)
        if (episodeKey(e) == cle)
            return e;
    return std::nullopt;
}

// Requests a metadata season without blocking the build that asks for it; the answer comes back
// through recevoir and causes a second build. With no usable container or client nothing is
// requested, and the cards do without metadata.
void EpisodesSectionState::demanderLaSaison(const QString &cle, qint64 tmdbId, qint64 saison)
{
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return;
    TmdbClient *client = nullptr;
    try {
        client = &k->lire(tmdbProvider);
    } catch (const std::exception &) {
        return;
    }
    // Everything the coroutine needs is passed as a parameter, since parameters are copied into
    // its frame. Captures would belong to the temporary lambda, which is gone by the time the wait
    // ends.
    [](EpisodesSectionState *section, TmdbClient *client, QString cle, qint64 id, qint64 saison,
       std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        try {
            QCoro::Task<QMap<qint64, TmdbEpisode>> demande = client->seasonEpisodes(id, saison);
            const QMap<qint64, TmdbEpisode> episodes = co_await std::move(demande);
            // The flag must be tested first: once the section is destroyed, its tmdb_ member can
            // no longer be read.
            if (*vivant && section->tmdb_.recevoir(cle, episodes))
                section->rebatir();
        } catch (const std::exception &e) {
            // The task is not awaited by anyone, so a failure ends here in the journal and the
            // cards keep what they had.
            torvJournal(QStringLiteral("episodes: saison tmdb interrompue - ") + typeDeLErreur(e));
        }
    }(this, client, cle, tmdbId, saison, vivant_);
}

// Puts together one card from the record, the aligned metadata, the progress row and the download
// state. It changes nothing in the section, so the order in which cards are built does not matter.
CarteDEpisode EpisodesSectionState::carte(const Contexte &c, const Episode &e) const
{
    const QString cle = episodeKey(e);
    const FicheSerie &f = c.fiche;
    const bool vu = f.episodesVus.contains(cle);
    const bool prochain = c.prochaine && *c.prochaine == cle;
    // The guard covers episodes neither watched nor next, when the profile asks for it. A revealed
    // episode stays guarded but is no longer masked; the menu receives both facts separately.
    const bool garde = c.profil && c.profil->spoilerGuard && !vu && !prochain;
    const bool revele = page_ && page_->episodesReveles().contains(cle);
    const bool masque = garde && !revele;
    std::optional<TmdbEpisode> tmdb;
    if (const auto it = c.alignes.constFind(e.episode); it != c.alignes.constEnd())
        tmdb = *it;
    std::optional<WatchEntry> progression;
    if (const auto it = f.progressions.constFind(cle); it != f.progressions.constEnd())
        progression = *it;
    const TexteDeCarte t =
        texteDeCarte(c.francais, c.telecommande, e, tmdb, f.version.cleanName, progression, vu, masque);

    // Thumbnail and its fallbacks.
    const std::optional<QString> still = tmdb ? tmdb->stillUrl() : std::nullopt;
    const std::optional<QString> propre = e.still && !e.still->isEmpty() ? e.still : std::nullopt;
    QString adresse;
    QStringList secours;
    // The metadata still comes first, then the episode's own image, then the series backdrop. With
    // all three, the address is the still and the fallbacks are the other two in that order; with
    // only the backdrop, it becomes the address and the fallback list is empty.
    if (still) {
        adresse = *still;
        if (propre)
            secours << *propre;
        if (c.secours)
            secours << *c.secours;
    } else if (propre) {
        adresse = *propre;
        if (c.secours)
            secours << *c.secours;
    } else if (c.secours) {
        adresse = *c.secours;
    }

    // Download button.
    BoutonDeCarte bouton;
    // The button is filled in for a profile when the episode has a download entry or, failing
    // that, a known remote address. Otherwise it keeps its default value.
    if (c.profil) {
        std::optional<DownloadStatus> statut;
        if (c.telechargements)
            if (const auto dl = c.telechargements->of(QStringLiteral("episode"), cle))
                statut = dl->status;
        const bool adresseConnue = !statut && c.repo && c.repo->remoteEpisodeUrl(e).has_value();
        if (statut || adresseConnue) {
            const BoutonDeTelechargement b = boutonDeTelechargement(c.francais, statut);
            bouton = {b.icone, b.libelle, b.actif};
        }
    }

    const char *marque = t.marque == TexteDeCarte::Marque::vu        ? "vu"
                         : t.marque == TexteDeCarte::Marque::enCours ? "enCours"
                                                                     : "";
    // Missing values are flattened for the view: -1 stands for no number and for no progress, and
    // an empty string for no synopsis, duration or mark.
    CarteDEpisode carte;
    carte.cle = cle;
    carte.numero = t.numero ? int(*t.numero) : -1;
    carte.titre = t.titre;
    carte.synopsis = t.synopsis.value_or(QString());
    carte.duree = t.duree.value_or(QString());
    carte.marque = QString::fromLatin1(marque);
    carte.progression = t.progression.value_or(-1);
    carte.masque = masque;
    carte.garde = garde;
    carte.revele = revele;
    carte.vu = vu;
    carte.prochain = prochain;
    carte.adresse = adresse;
    carte.secours = secours;
    carte.telechargement = bouton;
    return carte;
}

// The pointer leads into the current view and is invalid after the next rebuild, so read what is
// needed before calling anything that may trigger one.
const CarteDEpisode *EpisodesSectionState::carteMontree(const QString &cle) const
{
    for (const CarteDEpisode &c : vue_.cartes)
        if (c.cle == cle)
            return &c;
    return nullptr;
}

// Computes the view in a local value, stores it, then signals, so listeners find it complete; the
// early exits do the same. The order matters: the season is derived first, its metadata is
// requested and aligned next, and the window is opened before the cards, because only the cards
// inside it are built.
void EpisodesSectionState::rebatir()
{
    ++constructions_;
    VueDesEpisodes m;
    const bool fr = enFrancais();
    const std::optional<Profile> p = profil();
    m.avecProfil = p.has_value();
    if (!page_ || !page_->fiche()) {
        // Without a record the list is loading, unless the page has reported that the record
        // cannot be found.
        m.forme = page_ && page_->ficheIntrouvable() ? u"vide"_qs : u"chargement"_qs;
        vue_ = m;
        emit change();
        return;
    }
    const FicheSerie &f = *page_->fiche();
    const SaisonDerivee &derivee =
        memoire_.deriver(page_->revisionDeFiche(), f.episodes, f.vuParEpisode, page_->saisonChoisie(), f.episodeEnCours);
    const QList<Episode> &episodes = derivee.episodes;
    instrumentImages().construit(QStringLiteral("Episodes"), int(episodes.size()));

    const QList<qint64> &saisons = derivee.saisons;
    // Kept for choisirSaison, which compares the season asked for with the one on display.
    saison_ = derivee.saison;
    m.saison = int(saison_);
    // A record without episodes waits while a probe runs, shows a failure if the probe failed, and
    // is empty otherwise. The stored season list is cleared so that the slice and reveal gestures
    // do not act on former episodes.
    if (episodes.isEmpty()) {
        episodesDeSaison_.clear();
        m.forme = page_->sondage() ? u"attente"_qs : page_->sondeEchouee() ? u"echec"_qs : u"vide"_qs;
        vue_ = m;
        emit change();
        return;
    }
    m.forme = u"liste"_qs;
    // The gestures index into this stored copy, so it has to be the same list the window is opened
    // on.
    episodesDeSaison_ = derivee.episodesDeSaison;
    const QList<Episode> &eps = episodesDeSaison_;
    const qsizetype n = eps.size();

    // Metadata season, fetched once per id and season, and its alignment.
    const TmdbInfo *info = f.tmdb.info ? &*f.tmdb.info : nullptr;
    // An id of 0 or below counts as no id, and then nothing is requested.
    const std::optional<qint64> tmdbId = info && info->tmdbId > 0 ? std::optional<qint64>(info->tmdbId) : std::nullopt;
    // Must come before the alignment: a new key empties the metadata season, so the former
    // season's stills and titles are not aligned with these episodes.
    if (const std::optional<QString> cle = tmdb_._ensureTmdbEpisodes(tmdbId, saison_))
        demanderLaSaison(*cle, *tmdbId, saison_);
    const QMap<qint64, TmdbEpisode> &alignes = tmdb_._alignTmdb(eps);

    // Window.
    const std::optional<QString> &prochaineCle = derivee.prochaineCle;
    // The key joins the version's row id and the season, "12:3" for row 12 and season 3, so the
    // same season of another version has a key of its own.
    const FenetreDEpisodes fenetre = fenetre_._ouvrirLaFenetre(
        eps, QString::number(f.version.id) + u':' + QString::number(saison_), prochaineCle, derivee.vusDeSaison);

    // Heading summary.
    QHash<qint64, QString> noms;
    if (info)
        for (auto it = info->seasonNames.constBegin(); it != info->seasonNames.constEnd(); ++it)
            noms.insert(it.key(), it.value());
    m.resume = resumeDeLaSaison(langueActive(), _nomSaison(fr, saison_, noms), derivee.vus, n, derivee.jourHebdomadaire);

    // Season chips.
    if (saisons.size() >= 2) {
        // A single season gets no chips, as there would be nothing to choose.
        const QHash<qint64, bool> &toutesVues = derivee.saisonsVues;
        for (qint64 s : saisons)
            m.saisons.append({int(s), _nomSaison(fr, s, noms), s == saison_, toutesVues.value(s)});
    }

    // Slice pill and window pills.
    const int taille = tailleDeTranche(n);
    // The integer division finds the slice that holds the window's first card: a window starting
    // at 45 with slices of 20 gives slice 2, counted from 0.
    m.tranche = piluleDesTranchesVisible(n, fenetre.debut, fenetre.fin)
                    ? libelleDeTranche(fr, eps, fenetre.debut / taille, taille)
                    : QString();
    // Counts what a press would reveal on each side; a count of 0 leaves the text empty.
    const qsizetype avant = aReveler(fenetre, n, true);
    const qsizetype apres = aReveler(fenetre, n, false);
    m.precedent = avant > 0 ? libelleDuPrecedent(langueActive(), avant) : QString();
    m.suivant = apres > 0 ? libelleDuSuivant(langueActive(), apres) : QString();

    // Cards.
    Conteneur *k = conteneurCourant();
    Repo *repo = k && !k->estDispose() ? &k->lire(repoProvider) : nullptr;
    // The image shared by the cards: the metadata backdrop, else the version's own when it is not
    // empty.
    std::optional<QString> secours =
        info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt;
    if (!secours && f.version.backdrop && !f.version.backdrop->isEmpty())
        secours = f.version.backdrop;
    const Contexte c{.fiche = f,
                     .alignes = alignes,
                     .secours = secours,
                     .prochaine = prochaineCle,
                     .profil = p,
                     .telechargements = telechargements(),
                     .repo = repo,
                     .francais = fr,
                     .telecommande = Televiseur::estTelevision() || ModeTelecommande::actif()};
    // The end of the window is exclusive: a window of 0 to 20 builds cards 0 to 19.
    for (qsizetype i = fenetre.debut; i < fenetre.fin; ++i)
        m.cartes.append(carte(c, eps.at(i)));

    // Announced episode.
    const std::optional<TmdbEpisode> prochainAEmettre = info ? info->prochainEpisode : std::nullopt;
    // The block dereferences both the announced episode and its parsed air date, so this test must
    // hold only when both exist.
    if (episodeAnnonceVisible(prochainAEmettre, saison_, eps, alignes, fenetre, QDate::currentDate())) {
        const TmdbEpisode &a = *prochainAEmettre;
        // A missing or blank name is replaced by the localised lead followed by the episode
        // number.
        const QString nom = a.name && !a.name->trimmed().isEmpty()
                                ? *a.name
                                : textes(fr).detailEpisodeLead() + QString::number(a.episode);
        m.avecAnnonce = true;
        m.annonce = {int(a.episode), nom, dureeLisible(a.runtime).value_or(QString()), a.overview.value_or(QString()),
                     dateAnnoncee(langueActive(), *dateTmdb(a.airDate))};
    }
    vue_ = m;
    emit change();
}

// ---- What the rows ask for -----------------------------------------------------------------------

void EpisodesSectionState::choisirSaison(qint64 saison)
{
    // The page makes the change; the second argument tells it whether the season differs from the
    // one on display.
    if (page_)
        page_->choisirSaison(saison, saison != saison_);
}

// Widens the window on one side and returns the key of the card to focus, or an empty string when
// nothing was revealed or no focus applies. The rebuild may replace the season list, hence the
// bounds check made after it and not before.
QString EpisodesSectionState::reveler(bool versLeHaut)
{
    const Revelation r = _reveler(fenetre_.fenetre(), episodesDeSaison_.size(), versLeHaut);
    if (r.montres == 0)
        return {};
    fenetre_.poser(r.fenetre);
    rebatir();
    if (r.focus && *r.focus >= 0 && *r.focus < episodesDeSaison_.size())
        return episodeKey(episodesDeSaison_.at(*r.focus));
    return {};
}

// Each entry's value is the slice index as text, the number choisirTranche expects. With 45
// episodes and slices of 20, indices 0, 1 and 2 are listed, since 2 × 20 is below 45 and 3 × 20 is
// not.
QVariantList EpisodesSectionState::entreesDesTranches() const
{
    const bool fr = enFrancais();
    const qsizetype n = episodesDeSaison_.size();
    const int taille = tailleDeTranche(n);
    const qsizetype courante = fenetre_.fenetre().debut / taille;
    QVariantList liste;
    for (qsizetype i = 0; i * taille < n; ++i)
        liste << entreeDeMenu(QString::number(i), QString(), libelleDeTranche(fr, episodesDeSaison_, i, taille),
                              i == courante);
    return liste;
}

QString EpisodesSectionState::choisirTranche(int tranche)
{
    const qsizetype n = episodesDeSaison_.size();
    const int taille = tailleDeTranche(n);
    // Refuses a negative index and a slice starting past the end. The product is computed in
    // qsizetype so that a large index does not overflow int.
    if (tranche < 0 || qsizetype(tranche) * taille >= n)
        return {};
    const FenetreDEpisodes f = _choisirUneTranche(tranche, taille, n);
    // The window has to be placed before the rebuild, which picks its cards from it.
    fenetre_.poser(f);
    rebatir();
    return f.debut < n ? episodeKey(episodesDeSaison_.at(f.debut)) : QString();
}

// A press on a masked card only reveals it; the next press, once the card is rebuilt unmasked,
// plays the episode. The card pointer is not used after the reveal, which may rebuild the view.
void EpisodesSectionState::activer(const QString &cle, QQuickItem *contexte)
{
    if (!page_)
        return;
    if (contexte)
        page_->poserContexte(contexte);
    if (const CarteDEpisode *carte = carteMontree(cle); carte && carte->masque) {
        page_->revelerEpisode(cle, true);
        return;
    }
    if (const std::optional<Episode> e = episode(cle))
        page_->lancer(page_->lireLaSuite(*e), "lecture d'un episode");
}

QVariantList EpisodesSectionState::entreesDuMenu(const QString &cle) const
{
    const std::optional<Episode> e = episode(cle);
    if (!e || !profil() || !page_)
        return {};
    const FicheSerie &f = *page_->fiche();
    const bool vu = f.episodesVus.contains(cle);
    // An episode outside the window has no card, and its menu is then built as neither guarded nor
    // revealed.
    const CarteDEpisode *carte = carteMontree(cle);
    const bool garde = carte && carte->garde;
    const bool revele = carte && carte->revele;
    std::optional<DownloadEntry> telechargement;
    if (DownloadManager *d = telechargements())
        telechargement = d->of(QStringLiteral("episode"), cle);
    QVariantList liste;
    for (const EntreeDEpisode &entree : _entreesDuMenu(enFrancais(), vu, garde, revele, telechargement)) {
        if (entree.separe)
            liste << separateur();
        QVariantMap m = entreeDeMenu(entree.valeur, entree.icone, entree.libelle);
        if (entree.infobulle)
            m.insert(QStringLiteral("infobulle"), *entree.infobulle);
        liste << m;
    }
    return liste;
}

// Looks up the episode and profile again from the key, as the record may have changed while the
// menu was open. Four values are handled here; the others are taken as actions on a range of
// episodes and go to _handleMenuAction.
void EpisodesSectionState::choisir(const QString &cle, const QString &valeur, QQuickItem *contexte)
{
    const std::optional<Episode> e = episode(cle);
    const std::optional<Profile> p = profil();
    Conteneur *k = conteneurCourant();
    if (!e || !p || !page_ || !k || k->estDispose())
        return;
    if (contexte)
        page_->poserContexte(contexte);
    Repo &repo = k->lire(repoProvider);
    if (valeur == u"restart") {
        page_->lancer(page_->reprendreDuDebut(*e), "reprise d'un episode");
    } else if (valeur == u"watched") {
        // A toggle based on the record as it is now: an episode already watched is marked
        // unwatched. The page is told afterwards, once the mark is written.
        repo.markWatched(p->id, QStringLiteral("episode"), cle, !page_->fiche()->episodesVus.contains(cle));
        page_->apresLeGeste();
    } else if (valeur == u"mask") {
        page_->revelerEpisode(cle, false);
    } else if (valeur == u"download") {
        DownloadManager *d = telechargements();
        if (!d)
            return;
        if (const auto dl = d->of(QStringLiteral("episode"), cle)) {
            // A failed download is tried again; with any other status, the entry is removed. An
            // episode without an entry is left alone.
            if (dl->status == DownloadStatus::erreur)
                d->retry(QStringLiteral("episode"), cle);
            else
                d->remove(QStringLiteral("episode"), cle);
        }
    } else {
        const FicheSerie &f = *page_->fiche();
        // The range is taken over the whole record and not just the season on display.
        const QList<Episode> episodes(f.episodes.begin(), f.episodes.end());
        // A guarded pointer, so the callback does nothing if the page is destroyed while the marks
        // are being written.
        QPointer<SeriesDetailPageState> page = page_;
        _handleMenuAction(repo, p->id, episodes, *e, valeur, f.version.groupKey, [page] {
            if (page)
                page->apresLeGeste();
        });
    }
}

// Returns true only when the caller has to open the episode's menu. Queuing, retrying and having
// nothing to do all return false.
bool EpisodesSectionState::telecharger(const QString &cle)
{
    const std::optional<Episode> e = episode(cle);
    Conteneur *k = conteneurCourant();
    DownloadManager *d = telechargements();
    if (!e || !profil() || !page_ || !k || k->estDispose() || !d)
        return false;
    Repo &repo = k->lire(repoProvider);
    const std::optional<DownloadEntry> dl = d->of(QStringLiteral("episode"), cle);
    // The remote address is looked up only when there is no entry yet. The queuing case below
    // dereferences it, so _telecharger must choose that case only when told an address exists.
    const std::optional<QString> adresse = dl ? std::nullopt : repo.remoteEpisodeUrl(*e);
    switch (_telecharger(dl ? std::optional<DownloadStatus>(dl->status) : std::nullopt, adresse.has_value())) {
    case GesteDeTelechargement::rien:
        return false;
    case GesteDeTelechargement::mettreEnFile: {
        const SeriesItem &v = page_->fiche()->version;
        d->enqueue({.container = e->container,
                    .groupKey = v.groupKey,
                    .itemKey = cle,
                    .itemType = QStringLiteral("episode"),
                    .subtitle = u"S"_qs + QString::number(e->season) + u" · E"_qs + QString::number(e->episode),
                    .title = v.cleanName,
                    .url = *adresse});
        return false;
    }
    case GesteDeTelechargement::reessayer:
        d->retry(QStringLiteral("episode"), cle);
        return false;
    case GesteDeTelechargement::ouvrirLeMenu:
        return true;
    }
    return false;
}

QString EpisodesSectionState::nomDuJour(int jour) const { return _nomDuJour(langueActive(), jour); }

QVariantMap EpisodesSectionState::surFleche(int focus, int nombre, bool versLaDroite) const
{
    // A negative focus means that no item has it, both on the way in and in the returned map,
    // where it is -1.
    const Fleche f = _surFleche(focus >= 0 ? std::optional<int>(focus) : std::nullopt, nombre, versLaDroite);
    return {{QStringLiteral("traitee"), f.traitee}, {QStringLiteral("focus"), f.focus ? *f.focus : -1}};
}

// ---- The curtain ---------------------------------------------------------------------------------

RideauPainter::RideauPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Its own layer: the hatching is drawn once and only composed afterwards.
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setAntialiasing(true);
}

void RideauPainter::paint(QPainter *peintre)
{
    const qreal l = width();
    const qreal h = height();
    peintre->fillRect(QRectF(0, 0, l, h), QColor::fromRgba(TorvCouleurs::toile));
    // 5 % of 255 is 12.75, rounded to an alpha of 13.
    QPen trait(QColor(255, 255, 255, qRound(255 * 0.05)));
    trait.setWidthF(1);
    peintre->setPen(trait);
    peintre->setRenderHint(QPainter::Antialiasing, true);
    // Each line rises from (x, h) on the bottom edge to (x + h, 0) on the top one. Starting at -h
    // covers the upper left: with a height of 100, the line from x = -100 just meets the top left
    // corner, and the following ones fill the triangle that a start at 0 would leave bare.
    for (qreal x = -h; x < l; x += 14)
        peintre->drawLine(QPointF(x, h), QPointF(x + h, 0));
}

} // namespace quelso
