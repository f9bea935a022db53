/*
 * Fills the up-next panel and turns card presses and remote gestures into calls on the page.
 * Opening clears the season choice, asks for watched marks and TMDB seasons, opens the focus model
 * and has the page rebuild; answers that come later and still apply are stored and trigger another
 * rebuild. Cards and info text are computed on demand from the episode context, the load's data
 * and those stored answers. A press arrives as a position and is looked up in the list that
 * `_episodesDesSuivants` computes again, so drawing and launching must keep using that same
 * function.
 */
#include "features/player/suivants_de_la_page.h"
#include "app/ligne_de_menu.h"
#include "core/texte_sans_balises.h"

#include "data/metadata/tmdb_client.h"
#include "features/player/rideau.h"
#include "l10n/gen/app_localizations.h"

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// Blank text counts as missing, so callers can chain fallbacks; the text returned is trimmed: "
// Pilot " gives "Pilot", "   " gives nothing.
std::optional<QString> nonVide(const std::optional<QString> &t)
{
    if (!t)
        return std::nullopt;
    const QString s = t->trimmed();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// Season 0 and negative numbers both take the specials label; the cards and the info line use the
// same limit.
QString libelleDeLaSaison(bool fr, qint64 s)
{
    if (s > 0)
        return textes(fr).detailSeason() + QString::number(s);
    return textes(fr).playerSpecials();
}

} // namespace

// The default is an already finished future without a state, which the opening code ignores, so
// marks already held stay in place.
QFuture<std::optional<EtatDesEpisodesDuLecteur>>
PorteDesSuivants::etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur /*demande*/)
{
    return QtFuture::makeReadyFuture(std::optional<EtatDesEpisodesDuLecteur>());
}

// An empty map is how a season that cannot be had is reported; the requester then stores nothing
// and skips the rebuild.
QCoro::Task<QMap<qint64, TmdbEpisode>> PorteDesSuivants::saisonTmdb(qint64 /*tmdbId*/, qint64 /*saison*/)
{
    co_return {};
}

// No value reads as a menu closed without a choice, and `_choisirLaSaison` then leaves the panel
// as it is.
QCoro::Task<std::optional<QVariant>> PorteDesSuivants::menuDesSaisons(QVariantList /*entrees*/)
{
    co_return std::nullopt;
}

SuivantsDeLaPage::SuivantsDeLaPage(PorteDesSuivants &porte) : p_(porte) {}

SuivantsDeLaPage::~SuivantsDeLaPage() = default;

bool SuivantsDeLaPage::montee() const { return p_.montee(); }

bool SuivantsDeLaPage::francais() const { return p_.francais(); }

const ContexteDEpisode *SuivantsDeLaPage::contexte() const { return p_.contexte(); }

std::optional<SeriesItem> SuivantsDeLaPage::serie() const
{
    const ContexteDEpisode *c = contexte();
    return c ? c->_serie() : std::nullopt;
}

std::optional<Episode> SuivantsDeLaPage::enCours() const
{
    const ContexteDEpisode *c = contexte();
    return c ? c->_episodeEnCours() : std::nullopt;
}

// The id from the load's series info wins when positive; otherwise the id carried by the series
// item is used, if there is one.
std::optional<qint64> SuivantsDeLaPage::tmdbDeLaSerie() const
{
    const DonneesDuLecteur *d = p_.donnees();
    if (d && d->infoSerie && d->infoSerie->tmdbId > 0)
        return d->infoSerie->tmdbId;
    const std::optional<SeriesItem> s = serie();
    return s ? s->tmdbId : std::nullopt;
}

void SuivantsDeLaPage::reconstruire()
{
    p_.reconstruire();
}

bool SuivantsDeLaPage::decompte() const
{
    const EtatDeSuite *e = p_.etatDeLaSuite();
    return e && e->phase == PhaseDeSuite::decompte;
}

// ---- Opening and closing

void SuivantsDeLaPage::_ouvrirLesSuivants(bool parTouche)
{
    const std::optional<SeriesItem> s = serie();
    if (!s)
        return;
    // Must precede the listing below: a season picked in an earlier opening would otherwise
    // replace the list that starts at the current episode.
    _saisonChoisie.reset();
    // Marks loaded with the player data show at once, until the worker's answer replaces them. An
    // empty set does not erase the marks already held.
    if (const DonneesDuLecteur *d = p_.donnees(); d && !d->vus.isEmpty())
        _episodesVus = d->vus;

    const std::optional<qint64> profil = p_.profil();
    if (profil) {
        // The context cannot be null here, since `serie()` found a series through it.
        DemandeEtatDesEpisodesDuLecteur demande{*profil, contexte()->_episodes()};
        // The lambda captures nothing on purpose: the coroutine outlives this block, and captures
        // would die with the closure, while parameters are kept in the coroutine's own frame.
        auto attendre = [](SuivantsDeLaPage *moi, std::weak_ptr<int> vivant, qint64 serieDemandee,
                           QFuture<std::optional<EtatDesEpisodesDuLecteur>> f) -> QCoro::Task<void> {
            const std::optional<EtatDesEpisodesDuLecteur> etat = co_await f;
            // The weak pointer is tested first because `moi` may dangle after the wait; nothing
            // may be read through it before that.
            if (vivant.expired() || !etat || !moi->montee())
                co_return;
            // The page may have moved to another series during the wait, and its marks must not be
            // overwritten by the old one's.
            const std::optional<SeriesItem> ici = moi->serie();
            if (!ici || ici->id != serieDemandee)
                co_return;
            moi->_episodesVus = etat->vus;
            moi->_progressions = etat->progression;
            moi->reconstruire();
        };
        attendre(this, vivant_, s->id, p_.etatDesEpisodes(std::move(demande)));
    }

    // The list can span two seasons, so the set makes one TMDB request per distinct season rather
    // than one per episode.
    const std::vector<Episode> e = _episodesDesSuivants();
    std::set<qint64> saisons;
    for (const Episode &ep : e)
        if (saisons.insert(ep.season).second)
            _demanderLaSaisonTmdb(ep.season);

    const int n = static_cast<int>(e.size());
    // The list starts with the episode in play, so focus goes to card 1, the next one, when there
    // are at least two cards, else to 0. The last argument is true only when the series has more
    // than one season.
    _parcoursSuivants.ouvrir(n, n >= 2 ? 1 : 0, parTouche, _saisonsDeLaSerie().size() > 1);
    _suivantsMontes = true;
    p_.fermerLePupitre();
    p_.montrerLaLigne();
    reconstruire();
    // The open panel holds the countdown: the machine hears of it now.
    if (decompte())
        p_.avancerLaSuite();
    p_.revelerLHabillage();
}

void SuivantsDeLaPage::_fermerLesSuivants(bool revenirSurLeMot)
{
    // Closing twice does nothing, so the focus, rebuild and countdown steps run once per closing.
    if (!_parcoursSuivants.ouvert)
        return;
    _parcoursSuivants.fermer();
    apresLaFermeture(revenirSurLeMot);
}

// Shared by `_fermerLesSuivants` and the close gesture; the focus model must already be closed, as
// the rebuild and the machine are called from here.
void SuivantsDeLaPage::apresLaFermeture(bool revenirSurLeMot)
{
    if (revenirSurLeMot)
        p_.focusSurLesEpisodes();
    reconstruire();
    const EtatDeSuite *e = p_.etatDeLaSuite();
    // A countdown without a deadline is one being held, so the machine is fed again to let it
    // resume; one that already has a deadline is left alone.
    if (e && e->phase == PhaseDeSuite::decompte && !e->echeance)
        p_.avancerLaSuite();
    p_.rearmerLeMasquage();
}

void SuivantsDeLaPage::surEfface()
{
    // The panel stays mounted after closing so that it can fade out. If it was reopened during the
    // fade, the late signal must not unmount it.
    if (_parcoursSuivants.ouvert || !montee() || !_suivantsMontes)
        return;
    _suivantsMontes = false;
    reconstruire();
}

// ---- Episodes and seasons

std::vector<Episode> SuivantsDeLaPage::_episodesDesSuivants() const
{
    const ContexteDEpisode *c = contexte();
    if (!c)
        return {};
    const std::vector<Episode> &liste = c->_episodes();
    std::vector<Episode> r;
    // A season picked by hand is listed whole, including episodes before the one in play.
    if (_saisonChoisie) {
        for (const Episode &e : liste)
            if (e.season == *_saisonChoisie)
                r.push_back(e);
        return r;
    }
    const int i = c->_indexEpisode();
    // Checked while still signed: a negative index converted to `size_t` would become huge.
    if (i < 0 || i >= static_cast<int>(liste.size()))
        return {};
    const qint64 saison = liste[static_cast<size_t>(i)].season;
    std::optional<qint64> suivante;
    // Lists the rest of the current season and the next season in full. With S1E9 in play out of
    // ten, then eight episodes in S2, it takes S1E9, S1E10 and S2E1 to S2E8, ten cards, and stops
    // at S3E1, which differs from both seasons.
    for (size_t j = static_cast<size_t>(i); j < liste.size(); ++j) {
        const qint64 s = liste[j].season;
        if (j > static_cast<size_t>(i) && s != saison) {
            if (!suivante)
                suivante = s;
            else if (s != *suivante)
                break;
        }
        r.push_back(liste[j]);
    }
    return r;
}

// The set removes duplicates and sorts, so seasons come in ascending order with 0 first, whatever
// the order of the episode list.
std::vector<qint64> SuivantsDeLaPage::_saisonsDeLaSerie() const
{
    const ContexteDEpisode *c = contexte();
    std::set<qint64> s;
    if (c)
        for (const Episode &e : c->_episodes())
            s.insert(e.season);
    return {s.begin(), s.end()};
}

void SuivantsDeLaPage::_demanderLaSaisonTmdb(qint64 saison)
{
    const std::optional<qint64> id = tmdbDeLaSerie();
    const std::optional<SeriesItem> s = serie();
    // Season 0 is a valid request; only negative numbers are refused.
    if (!id || saison < 0 || !s)
        return;
    const QString cle = QString::number(*id) + u':' + QString::number(saison);
    if (_saisonsDemandees.contains(cle))
        return;
    // Recorded before the answer comes, so reopening the panel during the wait sends no second
    // request. The key, such as "42:2", stays after a failure or an empty answer, so that season
    // is not asked for again.
    _saisonsDemandees.insert(cle);
    auto attendre = [](SuivantsDeLaPage *moi, std::weak_ptr<int> vivant, qint64 serieDemandee, qint64 saison,
                       QCoro::Task<QMap<qint64, TmdbEpisode>> tache) -> QCoro::Task<void> {
        QMap<qint64, TmdbEpisode> eps;
        // A failed request is dropped quietly because titles and images have other sources to fall
        // back on.
        try {
            eps = co_await std::move(tache);
        } catch (const std::exception &) {
            co_return;
        }
        if (vivant.expired() || !moi->montee() || eps.isEmpty())
            co_return;
        const std::optional<SeriesItem> ici = moi->serie();
        if (!ici || ici->id != serieDemandee)
            co_return;
        // Stored by season number alone, which is why the series is compared just before.
        moi->_saisonsTmdb[saison] = eps;
        moi->reconstruire();
    };
    attendre(this, vivant_, s->id, saison, p_.saisonTmdb(*id, saison));
}

// Hands the TMDB season and the episode numbers of the series' own list to the alignment; callers
// look the result up by those numbers. A season that has not arrived is passed as an empty map.
QMap<qint64, TmdbEpisode> SuivantsDeLaPage::_tmdbAligne(qint64 saison) const
{
    const ContexteDEpisode *c = contexte();
    QList<qint64> numeros;
    if (c)
        for (const Episode &e : c->_episodes())
            if (e.season == saison)
                numeros << e.episode;
    return alignerLesEpisodesTmdb(_saisonsTmdb.value(saison), numeros);
}

// Tries the TMDB backdrop, then the series' own backdrop, then its cover. Cards use it as their
// last image.
std::optional<QString> SuivantsDeLaPage::_visuelDeLaSerie() const
{
    const DonneesDuLecteur *d = p_.donnees();
    if (d && d->infoSerie)
        if (auto u = tmdbImageUrl(d->infoSerie->backdrop, u"w780"))
            return u;
    const std::optional<SeriesItem> s = serie();
    if (s && nonVide(s->backdrop))
        return s->backdrop;
    if (s && nonVide(s->cover))
        return s->cover;
    return std::nullopt;
}

// ---- Cards and the info tab

std::vector<CarteSuivant> SuivantsDeLaPage::_cartesDesSuivants() const
{
    const bool fr = francais();
    const std::vector<Episode> e = _episodesDesSuivants();
    const std::optional<Episode> courant = enCours();
    const QString titreDeLaCharge = p_.titreDeLaCharge();
    const std::optional<QString> visuel = _visuelDeLaSerie();
    // One alignment per season for the whole build.
    std::map<qint64, QMap<qint64, TmdbEpisode>> alignes;

    std::vector<CarteSuivant> cartes;
    cartes.reserve(e.size());
    for (const Episode &ep : e) {
        auto it = alignes.find(ep.season);
        if (it == alignes.end())
            it = alignes.emplace(ep.season, _tmdbAligne(ep.season)).first;
        const auto t = it->second.constFind(ep.episode);
        // Points into the map held by `alignes`, which outlives the loop, so it stays valid while
        // the card is filled.
        const TmdbEpisode *tmdb = t != it->second.constEnd() ? &*t : nullptr;
        const QString n = QString::number(ep.episode);

        CarteSuivant c;
        // TMDB name first, then the episode's own title as drawn from the load's title, and last a
        // generic label with the number, so the title is always set.
        if (const auto nom = tmdb ? nonVide(tmdb->name) : std::nullopt)
            c.titre = *nom;
        else if (const auto propre = _titrePropre(ep, titreDeLaCharge))
            c.titre = *propre;
        else
            c.titre = textes(fr).detailEpisodeLead() + n;
        // Numbers are not padded: season 2, episode 5 gives "S2E5".
        c.code = ep.season < 1 ? QString(textes(fr).playerSpE() + n)
                               : QString(u'S' + QString::number(ep.season) + u'E' + n);
        c.enCours = courant && ep.id == courant->id;
        if (c.enCours) {
            // The episode in play takes its progress from the engine, not from the stored value:
            // 1500 s of 3000 s gives 0.5. With no known duration it is left unset.
            const double d = p_.duree();
            if (d > 0)
                c.progression = std::clamp(p_.position() / d, 0.0, 1.0);
        } else if (const auto p = _progressions.constFind(episodeKey(ep)); p != _progressions.constEnd()) {
            c.progression = *p;
        }
        c.libelle = c.titre + QStringLiteral(" · ") + c.code;
        if (c.enCours)
            c.libelle += QStringLiteral(" · ") + textes(fr).playerNowPlaying();

        // The thumbnail and what stands in for it; only web addresses are loaded.
        const std::optional<QString> still = tmdb ? tmdb->stillUrl() : std::nullopt;
        const std::optional<QString> propre = nonVide(ep.still);
        QStringList adresses;
        if (still) {
            adresses << *still;
            if (propre)
                adresses << *propre;
        } else if (propre) {
            adresses << *propre;
        }
        if (visuel)
            adresses << *visuel;
        // Keeps only accepted web addresses, without repeats, so a failing image is not tried
        // again as its own fallback. Order is kept: TMDB still, the episode's still, the series
        // image.
        QStringList sures;
        for (const QString &a : std::as_const(adresses))
            if (const QString web = adresseDImageWeb(a); !web.isEmpty() && !sures.contains(web))
                sures << web;
        // The first address becomes the image and is removed, so what remains is exactly the
        // fallback list.
        if (!sures.isEmpty())
            c.image = sures.takeFirst();
        c.secours = sures;

        // The episode in play is not marked watched, even when its key is in the set.
        c.vu = !c.enCours && _episodesVus.contains(episodeKey(ep));
        cartes.push_back(std::move(c));
    }
    return cartes;
}

InfosSuivants SuivantsDeLaPage::_infosDesSuivants() const
{
    const bool fr = francais();
    InfosSuivants r;
    r.titre = p_.titreDeLaCharge();
    const std::optional<Episode> ep = enCours();
    const DonneesDuLecteur *d = p_.donnees();
    const std::optional<TmdbInfo> info = d ? d->infoSerie : std::nullopt;
    const std::optional<SeriesItem> s = serie();
    std::optional<TmdbEpisode> tmdb;
    if (ep) {
        const QMap<qint64, TmdbEpisode> a = _tmdbAligne(ep->season);
        if (const auto t = a.constFind(ep->episode); t != a.constEnd())
            tmdb = *t;
        const QString n = QString::number(ep->episode);
        if (ep->season < 1)
            r.ligneEpisode = textes(fr).playerSpecialE() + n;
        else
            r.ligneEpisode = textes(fr).detailSeason() + QString::number(ep->season)
                           + textes(fr).playerEpisode() + n;
        std::optional<QString> nom = tmdb ? nonVide(tmdb->name) : std::nullopt;
        if (!nom)
            nom = _titrePropre(*ep, r.titre);
        if (nom)
            r.ligneEpisode += QStringLiteral(" · ") + *nom;
    }

    QStringList faits;
    // Sources in order: TMDB minutes, the episode's length in seconds, the engine's duration. The
    // second rounds and the third truncates, so 2670 s gives 45 or 44. A 20 s episode rounds to 0
    // and shows no length.
    qint64 minutes = 0;
    if (tmdb && tmdb->runtime && *tmdb->runtime > 0)
        minutes = *tmdb->runtime;
    else if (ep && ep->durationS && *ep->durationS >= 1)
        minutes = std::llround(*ep->durationS / 60.0);
    else if (const double duree = p_.duree(); duree >= 60)
        minutes = static_cast<qint64>(duree / 60);
    if (minutes > 0)
        faits << QString::number(minutes) + QStringLiteral(" min");
    qint64 annee = s && s->year ? *s->year : 0;
    // Without a year on the series, the part of the release date before the first dash is used:
    // "2019-04-12" gives 2019. Text that is not a number gives 0 and is left out.
    if (annee <= 0 && info && info->releaseDate)
        annee = info->releaseDate->section(u'-', 0, 0).toLongLong();
    if (annee > 0)
        faits << QString::number(annee);
    if (info && !info->genres.isEmpty())
        faits << info->genres.mid(0, 3).join(QStringLiteral(", "));
    if (!faits.isEmpty())
        r.faits = faits.join(QStringLiteral(" · "));

    // The first text that is not blank wins, from the most specific to the most general: the
    // episode's two sources, then the series' two.
    for (const std::optional<QString> &t : {tmdb ? tmdb->overview : std::nullopt, ep ? ep->plot : std::nullopt,
                                            info ? info->overview : std::nullopt, s ? s->plot : std::nullopt})
        if (const auto v = nonVide(t)) {
            r.synopsis = texteSansBalises(*v);
            break;
        }
    return r;
}

std::optional<QString> SuivantsDeLaPage::libelleDeSaison() const
{
    std::optional<qint64> s = _saisonChoisie;
    if (!s)
        if (const std::optional<Episode> ep = enCours())
            s = ep->season;
    if (!s)
        return std::nullopt;
    return libelleDeLaSaison(francais(), *s);
}

bool SuivantsDeLaPage::finDeSerie() const
{
    const ContexteDEpisode *c = contexte();
    // With a season picked by hand the list may end before the series does, so the tile is
    // withheld. A missing context counts as having no next episode.
    return !_saisonChoisie && (!c || !c->_suivant());
}

// ---- Acting

void SuivantsDeLaPage::_lireDepuisLesSuivants(int n)
{
    const std::vector<Episode> e = _episodesDesSuivants();
    const std::optional<SeriesItem> s = serie();
    if (n < 0 || n >= static_cast<int>(e.size()) || !s)
        return;
    // Closed before the comparison below, so pressing the card in play just closes the panel
    // without restarting the episode.
    _fermerLesSuivants(false);
    const std::optional<Episode> courant = enCours();
    if (courant && e[static_cast<size_t>(n)].id == courant->id)
        return;
    p_.fermerLePupitre();
    reconstruire();
    p_.jouerVoisin(EpisodeEtSerie{e[static_cast<size_t>(n)], *s});
}

QCoro::Task<void> SuivantsDeLaPage::_choisirLaSaison()
{
    const std::vector<qint64> saisons = _saisonsDeLaSerie();
    const std::optional<Episode> courant = enCours();
    // -1 stands for no choice and no current episode; it matches no season unless the list itself
    // has one numbered -1.
    const qint64 choisie = _saisonChoisie.value_or(courant ? courant->season : -1);
    p_.rearmerLeMasquage();
    const bool fr = francais();
    QVariantList entrees;
    for (qint64 s : saisons)
        entrees << QVariant::fromValue(LigneDeMenu{.texte = libelleDeLaSaison(fr, s),
                                                   .valeur = QString::number(s),
                                                   .hauteur = 46,
                                                   .coche = s == choisie,
                                                   .focusInitial = s == choisie});
    std::weak_ptr<int> vivant = vivant_;
    const std::optional<QVariant> v = co_await p_.menuDesSaisons(entrees);
    // The object may be gone after the wait, so the weak pointer is tested before any member. A
    // choice made once the panel has closed is dropped.
    if (vivant.expired() || !v || !v->isValid() || !montee() || !_parcoursSuivants.ouvert)
        co_return;
    bool ok = false;
    const qint64 choix = v->toLongLong(&ok);
    if (!ok)
        co_return;
    _demanderLaSaisonTmdb(choix);
    _saisonChoisie = choix;
    const std::vector<Episode> e = _episodesDesSuivants();
    // Focus lands on the episode in play if the chosen season contains it, otherwise on the first
    // card.
    int focus = 0;
    if (courant)
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].id == courant->id) {
                focus = static_cast<int>(i);
                break;
            }
    // The model takes the new card count before the focus is aimed, since the old count belonged
    // to another list.
    _parcoursSuivants.recadrer(static_cast<int>(e.size()), focus, _parcoursSuivants.saisons);
    _parcoursSuivants.viserCarte(focus);
    reconstruire();
    p_.rearmerLeMasquage();
}

void SuivantsDeLaPage::_jouerGesteDesSuivants(GestePupitre geste)
{
    switch (_parcoursSuivants.geste(geste)) {
    // The model has closed itself by now, so `_fermerLesSuivants` would return at its first test;
    // the remaining steps are called directly. Focus goes back to the Episodes word only if the
    // remote focus was showing.
    case EffetSuivants::fermer: apresLaFermeture(_parcoursSuivants.visible); return;
    case EffetSuivants::versLaLigne:
        p_.focusVersLaLigne();
        reconstruire();
        p_.rearmerLeMasquage();
        return;
    case EffetSuivants::lire: _lireDepuisLesSuivants(_parcoursSuivants.carte); return;
    case EffetSuivants::saisons: _choisirLaSaison(); return;
    case EffetSuivants::deplace:
    case EffetSuivants::onglet:
        reconstruire();
        p_.rearmerLeMasquage();
        return;
    // Nothing moved, so there is no rebuild and the hide timer is not restarted.
    case EffetSuivants::butee: return;
    }
}

void SuivantsDeLaPage::surOnglet(OngletSuivants onglet)
{
    // A tap hides the remote focus until the next gesture.
    _parcoursSuivants.visible = false;
    _parcoursSuivants.choisirOnglet(onglet);
    reconstruire();
    p_.rearmerLeMasquage();
}

void SuivantsDeLaPage::surCarte(int n)
{
    // Cleared before the launch, whose closing steps rebuild the page, so that rebuild no longer
    // shows the remote focus.
    _parcoursSuivants.visible = false;
    _lireDepuisLesSuivants(n);
}

void SuivantsDeLaPage::surSaison()
{
    _parcoursSuivants.visible = false;
    // The returned task is not kept; the coroutine carries on by itself, and its own checks after
    // the menu cover a page that has gone.
    _choisirLaSaison();
}

} // namespace quelso
