/*
 * Holds the state behind changing the live channel: the number being typed, the steps adding up,
 * the channel panel, and the category and whole lists these read. Steps, numbers and panel rows
 * all end in `_openChannel`, which hands the load to the page through the port, then keeps or
 * drops the category list and asks for a preload. A read that finds no list answers empty and asks
 * for one too; the answer is applied on a later turn of the loop and rebuilds the page if it
 * brought something new. A generation count and a shared flag tell which answers still count.
 */
#include "features/player/zapping_de_la_page.h"

#include "core/horloge.h"
#include "data/repo/repo.h"
#include "features/player/rideau.h"
#include "widgets/chaines.h"

#include <algorithm>

namespace quelso {

std::optional<Channel> chaineDuNumero(const std::vector<Channel> &soeurs, const std::vector<Channel> &toutes,
                                      qint64 numero)
{
    bool numerotees = false;
    for (const Channel &c : toutes) {
        if (c.num && *c.num == numero)
            return c;
        numerotees = numerotees || c.num.has_value();
    }
    // One numbered channel anywhere in `toutes` turns places off, so an unmatched number then
    // opens nothing. Otherwise 3 opens `soeurs[2]`, while 0 or a number past the end gives none.
    if (numerotees || numero < 1 || numero > static_cast<qint64>(soeurs.size()))
        return std::nullopt;
    return soeurs[static_cast<std::size_t>(numero - 1)];
}

bool numeroPlusLongPossible(const std::vector<Channel> &soeurs, const std::vector<Channel> &toutes,
                            const QString &chiffres, int chiffresMax)
{
    bool ok = false;
    const qint64 tape = chiffres.toLongLong(&ok);
    // Empty digits fail the conversion and end here as well, as does a number already at full
    // length.
    if (!ok || chiffres.size() >= chiffresMax)
        return false;
    bool numerotees = false;
    for (const Channel &c : toutes)
        numerotees = numerotees || c.num.has_value();
    if (!numerotees && soeurs.empty())
        return true;
    // With k more digits, the numbers reached run from tape·10^k to
    // (tape + 1)·10^k − 1.
    qint64 facteur = 1;
    for (qsizetype k = 1; k <= chiffresMax - chiffres.size(); ++k) {
        facteur *= 10;
        const qint64 bas = tape * facteur, haut = (tape + 1) * facteur - 1;
        if (!numerotees) {
            // The places 1 to size must overlap the range. With 30 channels, "2" reaches 20 to 29
            // and may go on; "4" reaches 40 to 49, then 400 and up, and may not. "0" reaches 0 to
            // 9, hence the test on `haut`.
            if (bas <= static_cast<qint64>(soeurs.size()) && haut >= 1)
                return true;
            continue;
        }
        for (const Channel &c : toutes)
            if (c.num && *c.num >= bas && *c.num <= haut)
                return true;
    }
    return false;
}

QList<ChaineDuPanneau> lignesDuPanneau(const std::vector<Channel> &chaines)
{
    QList<ChaineDuPanneau> lignes;
    lignes.reserve(static_cast<qsizetype>(chaines.size()));
    const QStringList noms = nomsDeChaines(chaines);
    for (std::size_t i = 0; i < chaines.size(); ++i) {
        const Channel &c = chaines[i];
        // A channel without a number shows its place counted from 1, even when its neighbours
        // carry numbers.
        lignes << ChaineDuPanneau{double(c.id), c.num ? QString::number(*c.num) : QString::number(i + 1),
                                  noms.value(qsizetype(i)), adresseDImageWeb(c.logo)};
    }
    return lignes;
}

ZappingDeLaPage::ZappingDeLaPage(QObject *contexte, PorteDuZapping &porte) : contexte_(contexte), p_(porte)
{
}

ZappingDeLaPage::~ZappingDeLaPage()
{
    *vivant_ = false;
}

bool ZappingDeLaPage::montee() const
{
    return p_.montee();
}

PlayLoad ZappingDeLaPage::courante() const
{
    return p_.courante();
}

void ZappingDeLaPage::reconstruire()
{
    p_.reconstruire();
}

bool ZappingDeLaPage::_canZap() const
{
    const PlayLoad charge = courante();
    return charge.isLive && charge.channelId.has_value();
}

std::vector<Channel> ZappingDeLaPage::_siblingChannels()
{
    const PlayLoad charge = courante();
    if (!charge.channelId)
        return {};
    // The cached list counts only while it is tagged with the channel in play, so a change of
    // channel made elsewhere does not step through the old category.
    if (_siblingsOf == charge.channelId && _siblingsCache)
        return *_siblingsCache;
    const DonneesDuLecteur *d = p_.donnees();
    if (d && d->chainesDeLaCategorie) {
        _siblingsCache = d->chainesDeLaCategorie;
        _siblingsOf = charge.channelId;
        return *_siblingsCache;
    }
    // Empty here means "not known yet" as much as "none": callers do nothing this time, and the
    // answer's rebuild gives them another chance to read.
    _prechargerLeZapping();
    return {};
}

std::vector<Channel> ZappingDeLaPage::_toutesLesChaines()
{
    if (_allChannels)
        return *_allChannels;
    _prechargerLeZapping();
    return {};
}

void ZappingDeLaPage::_prechargerLeZapping()
{
    // Not before the page has started: its QML reads the lists as it is
    // built, when the page has no services yet. A request sent then comes
    // back with nothing, and while it flies the start's own request is held
    // back as the same question: the lists would wait for the next read.
    if (!montee())
        return;
    const PlayLoad charge = courante();
    if (!charge.isLive || !charge.channelId)
        return;
    // The whole list is asked for only while it is missing. Once it is held, a preload differs
    // from the earlier ones for the same channel by the second half of its question.
    const std::optional<int> limite = _allChannels ? std::nullopt : std::optional<int>(kLimiteDuBouquet);
    // One preload at a time for the same question: every chrome build asks
    // for the lists while they are missing.
    const auto question = std::make_pair(*charge.channelId, limite.has_value());
    if (enVol_ == question)
        return;
    // A different question takes the place of the one in flight without cancelling it; the earlier
    // answer still arrives and is sorted out in `appliquer`.
    enVol_ = question;
    ++prechargements_;
    const qint64 pk = *charge.channelId;
    QFuture<std::optional<Zapping>> futur = p_.demanderZapping(DemandeZapping{pk, charge.itemKey, charge.sourceId, limite});
    const std::shared_ptr<bool> vivant = vivant_;
    const int generation = generation_;
    futur
        .then(contexte_,
              [this, vivant, question, generation](std::optional<Zapping> reponse) {
                  // Applied at a later turn of the loop, never inside the
                  // call that asked (the views ask while they read).
                  QMetaObject::invokeMethod(
                      contexte_,
                      [this, vivant, question, generation, reponse = std::move(reponse)]() mutable {
                          appliquer(vivant, question, generation, std::move(reponse));
                      },
                      Qt::QueuedConnection);
              })
        .onCanceled(contexte_, [this, vivant, question, generation] {
            // A cancelled request must give its place back, or the same question would be taken as
            // still flying and not be sent again.
            if (*vivant)
                liberer(question, generation);
        });
}

// The generation matters because a catalogue change can send the very same question anew: the
// older answer matches the question but must not free the newer request.
void ZappingDeLaPage::liberer(const Question &question, int generation)
{
    // Only the answer to the request in flight frees it: a late answer for an
    // earlier channel leaves the current channel's request standing.
    if (generation == generation_ && enVol_ == question)
        enVol_.reset();
}

void ZappingDeLaPage::appliquer(const std::shared_ptr<bool> &vivant, const Question &question, int generation,
                                std::optional<Zapping> reponse)
{
    if (!*vivant)
        return;
    // Freed before the answer is looked at, so that an empty one still lets the next read ask
    // again.
    liberer(question, generation);
    const qint64 pk = question.first;
    if (!montee() || !reponse || generation != generation_)
        return;
    bool change = false;
    // The category list is dropped if the channel has changed since, or if a list is already
    // tagged for it. The whole list below depends on no channel, so a late answer for an earlier
    // channel can still supply it.
    if (reponse->anneau && courante().channelId == pk && _siblingsOf != pk) {
        _siblingsCache = std::move(reponse->anneau);
        _siblingsOf = pk;
        change = true;
    }
    if (!_allChannels && reponse->bouquet) {
        _allChannels = std::move(reponse->bouquet);
        change = true;
    }
    // An answer that brought nothing does not rebuild: the build would read the missing lists, ask
    // again, and go round in a loop.
    if (change)
        reconstruire();
}

void ZappingDeLaPage::catalogueChange()
{
    // Raised before the preload below, which captures it. `enVol_` is emptied too, or that preload
    // could be held back as a question already asked. An open panel keeps the rows it captured.
    ++generation_;
    enVol_.reset();
    _siblingsCache.reset();
    _siblingsOf.reset();
    _allChannels.reset();
    _prechargerLeZapping();
}

void ZappingDeLaPage::surDonnees(const DonneesDuLecteur &donnees)
{
    const PlayLoad charge = courante();
    if (donnees.chainesDeLaCategorie && charge.channelId) {
        // Unlike a preload's answer, this replaces a list already tagged for the channel, such as
        // one carried over by `_openChannel`.
        _siblingsCache = donnees.chainesDeLaCategorie;
        _siblingsOf = charge.channelId;
    }
}

// ---- Typing a number

void ZappingDeLaPage::_onZapDigit(int chiffre)
{
    _zapNotFoundTimer.annuler();
    p_.effacerLOsd();
    _zapNotFound = false;
    // A digit past the fourth is dropped, yet it still moves the instant and restarts the delay.
    if (_zapDigits.size() < kChiffresMax)
        _zapDigits += QString::number(chiffre);
    dernierChiffreMs_ = monotoneMs();
    reconstruire();
    // Only with the whole list in hand: without it, the delay decides.
    if (_allChannels && !numeroPlusLongPossible(_siblingChannels(), *_allChannels, _zapDigits, kChiffresMax)) {
        // With channels 1 and 12 only, "1" waits because 12 is within reach; "12" opens at once,
        // nothing lying in 120 to 129 or 1200 to 1299.
        ouvrirLeNumero(dernierChiffreMs_);
        return;
    }
    _zapCommitTimer.armer(kCommitMs, [this] {
        if (montee() && !_zapDigits.isEmpty())
            ouvrirLeNumero(dernierChiffreMs_);
    });
}

void ZappingDeLaPage::_commitZap() { ouvrirLeNumero(monotoneMs()); }

void ZappingDeLaPage::ouvrirLeNumero(qint64 instantMs)
{
    _zapCommitTimer.annuler();
    bool ok = false;
    const qint64 n = _zapDigits.toLongLong(&ok);
    // Enter with no digit typed lands here, and so clears a standing "unknown" notice.
    if (!ok) {
        _cancelZap();
        return;
    }
    const std::optional<Channel> chaine = chaineDuNumero(_siblingChannels(), _toutesLesChaines(), n);
    // Cleared before either outcome is drawn, so the next digit begins a new number.
    _zapDigits.clear();
    if (!chaine) {
        _zapNotFound = true;
        reconstruire();
        _zapNotFoundTimer.armer(kInconnueMs, [this] {
            if (!montee())
                return;
            _zapNotFound = false;
            reconstruire();
        });
        return;
    }
    reconstruire();
    _openChannel(*chaine, DepartDuDirect{FaconDeDepart::numero, instantMs});
}

void ZappingDeLaPage::_cancelZap()
{
    _zapCommitTimer.annuler();
    _zapNotFoundTimer.annuler();
    if (_zapDigits.isEmpty() && !_zapNotFound)
        return;
    _zapDigits.clear();
    _zapNotFound = false;
    reconstruire();
}

// ---- Stepping

void ZappingDeLaPage::_zap(int sens)
{
    if (!_canZap())
        return;
    const std::vector<Channel> soeurs = _siblingChannels();
    if (soeurs.empty())
        return;
    const PlayLoad charge = courante();
    // Steps count from the pending target when there is one, else from the channel in play. From
    // 10 in a list 10, 11, 12, 13, three quick steps forward open 11, announce 12, then announce
    // 13; the timer asks for 13 alone.
    const std::optional<qint64> id = _zapTarget ? std::optional<qint64>(_zapTarget->id) : charge.channelId;
    const QString cle = _zapTarget ? channelKey(*_zapTarget) : charge.itemKey;
    const std::optional<qint64> source = _zapTarget ? std::optional<qint64>(_zapTarget->sourceId) : charge.sourceId;
    const std::optional<Channel> cible = Repo::cibleDuZapping(soeurs, sens, cle, id, source);
    if (!cible)
        return;
    // A step after a pause opens its channel at once: waiting to see whether
    // more steps follow would add the wait to every zap. Steps that follow it
    // closely add up, and their channel opens once they pause.
    const bool apresUnePause = !_zapTimer.active();
    _zapTarget = cible;
    dernierPasMs_ = monotoneMs();
    if (apresUnePause)
        _openChannel(*cible, DepartDuDirect{FaconDeDepart::fleches, dernierPasMs_});
    else
        p_.flash(QStringLiteral("live_tv"), cible->name);
    // Armed after the immediate open, since `_openChannel` cancels this timer. With no target
    // pending it only marks the 350 ms during which another step counts as close, and firing then
    // does nothing.
    _zapTimer.armer(kPasMs, [this] {
        if (montee() && _zapTarget)
            _openChannel(*_zapTarget, DepartDuDirect{FaconDeDepart::fleches, dernierPasMs_});
    });
}

// ---- Switching channel

void ZappingDeLaPage::_openChannel(const Channel &chaine, std::optional<DepartDuDirect> depart)
{
    std::optional<PlayLoad> charge = p_.playChannel(chaine);
    if (!charge)
        return;
    charge->depart = depart.value_or(DepartDuDirect{FaconDeDepart::panneau, monotoneMs()});
    // A pending step is forgotten, so that it cannot replace, a moment later, a channel chosen by
    // number or from the panel.
    _zapTimer.annuler();
    _zapTarget.reset();
    // Must precede the lines below: they read `courante()` and expect the new load there.
    p_.ouvrir(*charge);
    // A channel of the list in hand keeps it until its own arrives, so that
    // the next step right after a zap is not lost.
    const bool memeListe = _siblingsCache
                           && std::any_of(_siblingsCache->cbegin(), _siblingsCache->cend(),
                                          [&](const Channel &c) { return c.id == chaine.id; });
    if (memeListe && courante().channelId == chaine.id) {
        // Only the tag moves: the channels are the same, seen from another one of them.
        _siblingsOf = chaine.id;
    } else {
        _siblingsCache.reset();
        _siblingsOf.reset();
    }
    _prechargerLeZapping();
    _armLiveCount(*charge);
    // As the channel panel shows it, among the channels of its list.
    QString nom = nettoyerNomDeChaine(chaine.name);
    if (memeListe) {
        const QStringList noms = nomsDeChaines(*_siblingsCache);
        for (std::size_t i = 0; i < _siblingsCache->size(); ++i)
            if ((*_siblingsCache)[i].id == chaine.id)
                nom = noms.value(qsizetype(i));
    }
    p_.flash(QStringLiteral("live_tv"), nom);
    selectionnerLaCourante();
    reconstruire();
}

void ZappingDeLaPage::_armLiveCount(const PlayLoad &charge)
{
    _liveCountTimer.annuler();
    _liveSince = charge.isLive ? std::optional<qint64>(horlogeDesCommandesMs()) : std::nullopt;
    if (!charge.isLive || charge.itemKey.isEmpty())
        return;
    const QString cle = charge.itemKey;
    // The key is compared again after the 20 seconds, so a load that has since given way to
    // another is not counted.
    _liveCountTimer.armer(kCompteMs, [this, cle] {
        if (montee() && courante().itemKey == cle)
            p_.countLiveWatch(cle);
    });
}

// ---- The channel panel

void ZappingDeLaPage::_toggleChannelPanel()
{
    // Closing is allowed even when zapping no longer is; only opening needs a live channel.
    if (!_channelPanelOpen && !_canZap())
        return;
    if (!_channelPanelOpen) {
        // The panel works on its own copy, so a list arriving while it is open does not shift the
        // rows under the selection.
        _channelPanelChannels = _siblingChannels();
        ++revisionDuPanneau_;
    }
    _channelPanelOpen = !_channelPanelOpen;
    if (_channelPanelOpen) {
        _channelPanelMounted = true;
        selectionnerLaCourante();
    }
    reconstruire();
    p_.pokeOverlay();
}

void ZappingDeLaPage::selectionnerLaCourante()
{
    const std::optional<qint64> id = courante().channelId;
    const auto it = std::find_if(_channelPanelChannels.cbegin(), _channelPanelChannels.cend(),
                                 [&](const Channel &c) { return id && c.id == *id; });
    // A playing channel absent from the list selects the first row; an empty list gives −1.
    _selectionDuPanneau = it == _channelPanelChannels.cend()
                              ? (_channelPanelChannels.empty() ? -1 : 0)
                              : static_cast<int>(it - _channelPanelChannels.cbegin());
}

void ZappingDeLaPage::deplacerLaSelection(int pas)
{
    const int n = static_cast<int>(_channelPanelChannels.size());
    if (!_channelPanelOpen || n == 0)
        return;
    // The list stops at its ends: a held key does not wrap round.
    const int suivante = std::clamp(_selectionDuPanneau < 0 ? 0 : _selectionDuPanneau + pas, 0, n - 1);
    // At either end the clamp gives back the same row, and a held key causes no rebuild. From −1,
    // the first key lands on row 0 whatever its direction.
    if (suivante == _selectionDuPanneau)
        return;
    _selectionDuPanneau = suivante;
    reconstruire();
}

void ZappingDeLaPage::ouvrirLaSelection()
{
    if (!_channelPanelOpen || _selectionDuPanneau < 0
        || _selectionDuPanneau >= static_cast<int>(_channelPanelChannels.size()))
        return;
    const Channel chaine = _channelPanelChannels[std::size_t(_selectionDuPanneau)];
    if (courante().channelId == chaine.id)
        return;
    _openChannel(chaine);
}

void ZappingDeLaPage::finDuGlissement()
{
    // A panel reopened before its slide-out ended stays mounted.
    if (montee() && !_channelPanelOpen && _channelPanelMounted) {
        _channelPanelMounted = false;
        reconstruire();
    }
}

// The flag drops too, so an answer arriving after disposal changes no list and rebuilds nothing.
void ZappingDeLaPage::eliminer()
{
    _zapCommitTimer.annuler();
    _zapNotFoundTimer.annuler();
    _zapTimer.annuler();
    _liveCountTimer.annuler();
    *vivant_ = false;
}

} // namespace quelso
