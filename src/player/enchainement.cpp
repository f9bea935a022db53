/*
 * Decides when the next episode is offered, counted down and launched, as a state machine without
 * side effects. enchainer() takes a state and one event and gives a new state, orders for the
 * caller (launch, show the end, close the panel, error taken) and a trace. Playback ticks go
 * through avance() and endings through fin(); the other events are settled in enchainer() itself.
 * Between events, carte() tells what to show and reveil() how long to wait before the next tick.
 * The instants passed in must all come from one clock, such as horlogeDeLaSuite().
 */
#include "player/enchainement.h"

#include "core/horloge.h"

#include <QElapsedTimer>
#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace quelso {

using namespace std::chrono_literals;

namespace {

// The thread's monotonic clock, so that tests drive countdowns on simulated time.
InstantDeSuite monotone()
{
    return InstantDeSuite(monotoneNs() / 1000);
}

// Whole seconds, truncated, then "s".
QString s(DureeDeSuite d)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + u's';
}

qint64 ms(DureeDeSuite d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// A change for copie() that empties the field: the outer optional is set and the inner one is not.
// A change left out of the list keeps the field instead.
template <typename T>
ChampDeSuite<T> aucun()
{
    return std::optional<T>();
}

// The change that sets a field; an empty `v` empties it, as happens with positionVue before a
// first position is seen.
template <typename T>
ChampDeSuite<T> valeur(std::optional<T> v)
{
    return v;
}

TransitionDeSuite sansChangement(const EtatDeSuite &etat)
{
    return TransitionDeSuite{etat};
}

// Drops what belongs to a card, an ending or a launch, and keeps the setting, aUneSuite,
// positionVue and dernierTic, so that the same media can be offered its next episode again.
EtatDeSuite auRepos(const EtatDeSuite &e)
{
    return e.copie({.phase = PhaseDeSuite::repos,
                    .aLaFin = false,
                    .echeance = aucun<InstantDeSuite>(),
                    .restant = aucun<DureeDeSuite>(),
                    .positionFigee = aucun<DureeDeSuite>(),
                    .figeeDepuis = aucun<InstantDeSuite>(),
                    .positionDeFin = aucun<DureeDeSuite>(),
                    .lanceA = aucun<InstantDeSuite>()});
}

// Shared by OK on the card and by a countdown that runs out. depuisLaCarte makes carte() keep the
// card up while the next episode opens, and lanceA starts the 20 s wait that avance() watches.
TransitionDeSuite lancer(const EtatDeSuite &e, InstantDeSuite t, QString trace)
{
    TransitionDeSuite r{e.copie({.phase = PhaseDeSuite::lance,
                                 .echeance = aucun<InstantDeSuite>(),
                                 .restant = aucun<DureeDeSuite>(),
                                 .lanceA = valeur<InstantDeSuite>(t),
                                 .depuisLaCarte = true})};
    r.lancer = true;
    r.trace = std::move(trace);
    return r;
}

// One ending can be told several times, for instance by a freeze and then by the player, so phases
// that have already dealt with it return unchanged. A repeat in `finie` gets through only when no
// next episode is known, and then just asks to show the end again.
TransitionDeSuite fin(const EtatDeSuite &e, CauseDeFin cause, InstantDeSuite t)
{
    // The last position above zero becomes positionDeFin, from which retourEnArriere() measures a
    // step back. If none was seen it is 0, and no later position counts as a step back.
    const DureeDeSuite vue = e.positionVue.value_or(0us);
    const QString mot = motCauseDeFin(cause);
    switch (e.phase) {
    case PhaseDeSuite::lance:
    case PhaseDeSuite::demontee:
        return sansChangement(e);
    case PhaseDeSuite::propose:
    case PhaseDeSuite::decompte:
        if (e.aLaFin)
            return sansChangement(e);
        break;
    case PhaseDeSuite::finie:
        if (e.aUneSuite)
            return sansChangement(e);
        break;
    default:
        break;
    }
    TransitionDeSuite r{e};
    r.fermerSuivants = true;
    // resteA() also covers a held countdown: with 4 s left in restant, the new deadline is t + 4
    // s.
    if (e.phase == PhaseDeSuite::decompte && e.aUneSuite) {
        // The countdown was running over the credits: it goes on at the end.
        r.etat = e.copie({.aLaFin = true,
                          .echeance = valeur<InstantDeSuite>(t + e.resteA(t)),
                          .restant = aucun<DureeDeSuite>(),
                          .positionDeFin = valeur<DureeDeSuite>(vue)});
        r.trace = u"fin du fichier (" + mot + u") pendant le decompte";
        return r;
    }
    // From here the card is made afresh, also from `ecartee`: a card dismissed during the credits
    // comes back at the end of the file.
    const EtatDeSuite repos = auRepos(e);
    if (!e.aUneSuite) {
        r.etat = repos.copie({.phase = PhaseDeSuite::finie, .positionDeFin = valeur<DureeDeSuite>(vue)});
        r.montrerFin = true;
        r.trace = u"aucune (fin du fichier, " + mot + u", pas d episode suivant)";
    } else if (e.reglage.autoSuite) {
        // dernierTic is set to the ending's own instant; with an older tick left there, avance()
        // could take the gap for a sleep and lengthen the countdown.
        r.etat = repos.copie({.phase = PhaseDeSuite::decompte,
                              .aLaFin = true,
                              .echeance = valeur<InstantDeSuite>(t + e.reglage.duree),
                              .dernierTic = valeur<InstantDeSuite>(t),
                              .positionDeFin = valeur<DureeDeSuite>(vue)});
        r.trace = u"proposee a la fin (" + mot + u"), decompte " + s(e.reglage.duree);
    } else {
        r.etat = repos.copie(
            {.phase = PhaseDeSuite::propose, .aLaFin = true, .positionDeFin = valeur<DureeDeSuite>(vue)});
        r.montrerFin = true;
        r.trace = u"proposee a la fin (" + mot + u"), sans decompte (reglage)";
    }
    return r;
}

// A position of 0 counts as unknown: it is neither inside the window nor before it, and without a
// window start both tests are false.
bool dansLaFenetre(const AvanceDeSuite &ev)
{
    return ev.debutDeFenetre && ev.position > 0us && ev.position >= *ev.debutDeFenetre;
}

bool avantLaFenetre(const AvanceDeSuite &ev)
{
    return ev.debutDeFenetre && ev.position > 0us && ev.position < *ev.debutDeFenetre;
}

// Once an ending is recorded, the step back is measured from it with a margin of one second: after
// an end at 1200 s, 1199.5 s changes nothing and 1198 s re-arms. Before any ending, the start of
// the window is the limit.
bool retourEnArriere(const EtatDeSuite &e, const AvanceDeSuite &ev)
{
    if (e.positionDeFin)
        return ev.position > 0us && ev.position < *e.positionDeFin - 1s;
    return avantLaFenetre(ev);
}

// The freeze watch: the state with its fields, and whether the media froze.
std::pair<EtatDeSuite, bool> guetFigee(const EtatDeSuite &e, const AvanceDeSuite &ev)
{
    // Watches only while playing within the last 2 s. Leaving that zone, or pausing, forgets the
    // reference.
    const bool guette = ev.enLecture && ev.duree > 0us && ev.position > 0us && ev.duree - ev.position <= 2s;
    if (!guette) {
        if (!e.positionFigee)
            return {e, false};
        return {e.copie({.positionFigee = aucun<DureeDeSuite>(), .figeeDepuis = aucun<InstantDeSuite>()}), false};
    }
    // The reference stays put while the position is within 50 ms of it, so jitter does not restart
    // the 3 s. From 1198.50 s, 1198.53 s still counts as frozen, while 1198.60 s becomes a new
    // reference with a new start.
    if (e.positionFigee && e.figeeDepuis && std::abs(ms(ev.position - *e.positionFigee)) <= 50)
        return {e, ev.instant - *e.figeeDepuis >= 3s};
    return {e.copie({.positionFigee = valeur<DureeDeSuite>(ev.position),
                     .figeeDepuis = valeur<InstantDeSuite>(ev.instant)}),
            false};
}

// The watch is cleared before fin() builds on the state, so the same freeze is not reported again
// on the next tick.
TransitionDeSuite finFigee(const EtatDeSuite &e, InstantDeSuite t)
{
    TransitionDeSuite r = fin(e.copie({.positionFigee = aucun<DureeDeSuite>(), .figeeDepuis = aucun<InstantDeSuite>()}),
                              CauseDeFin::figee, t);
    r.erreurPrise = false;
    return r;
}

// The window is tested before the freeze, so a tick that opens the card does not feed the watch.
// Without a next episode the window is ignored, and the freeze watch can still bring the media to
// its end.
TransitionDeSuite reposAvance(const EtatDeSuite &e, const AvanceDeSuite &ev)
{
    if (e.aUneSuite && dansLaFenetre(ev)) {
        const QString desc = u"a " + s(ev.position) + u'/' + s(ev.duree) + u" (fenetre " + s(*ev.debutDeFenetre) + u')';
        TransitionDeSuite r{e};
        if (e.reglage.autoSuite) {
            // A card that opens while playback is paused starts held: the full duration goes into
            // restant with no deadline, and decompteAvance() sets the deadline when playback
            // resumes.
            r.etat = e.copie({.phase = PhaseDeSuite::decompte,
                              .aLaFin = false,
                              .echeance = ev.enLecture ? valeur<InstantDeSuite>(ev.instant + e.reglage.duree)
                                                       : aucun<InstantDeSuite>(),
                              .restant = ev.enLecture ? aucun<DureeDeSuite>() : valeur<DureeDeSuite>(e.reglage.duree)});
            r.trace = u"proposee " + desc + u", decompte " + s(e.reglage.duree);
        } else {
            r.etat = e.copie({.phase = PhaseDeSuite::propose, .aLaFin = false});
            r.trace = u"proposee " + desc + u", sans decompte (reglage)";
        }
        return r;
    }
    const auto [guette, figee] = guetFigee(e, ev);
    if (figee)
        return finFigee(guette, ev.instant);
    return TransitionDeSuite{guette};
}

// A running countdown has echeance and no restant, a held one the reverse. The panel of next
// episodes holds it in both cases, a pause only before the end of the file, since nothing plays
// any more after it. A deadline at 100 s held at 94 s leaves 6 s; released at 130 s, it becomes
// 136 s.
TransitionDeSuite decompteAvance(const EtatDeSuite &e, const AvanceDeSuite &ev, std::optional<DureeDeSuite> veille)
{
    const bool retenu = ev.panneauOuvert || (!e.aLaFin && !ev.enLecture);
    TransitionDeSuite r{e};
    if (retenu) {
        if (e.echeance) {
            const DureeDeSuite reste = e.resteA(ev.instant);
            r.etat = e.copie({.echeance = aucun<InstantDeSuite>(), .restant = valeur<DureeDeSuite>(reste)});
            if (ev.panneauOuvert)
                r.trace = u"decompte retenu a " + s(reste) + u" (panneau des suivants)";
        }
        return r;
    }
    if (!e.echeance) {
        r.etat = e.copie({.echeance = valeur<InstantDeSuite>(ev.instant + e.resteA(ev.instant)),
                          .restant = aucun<DureeDeSuite>()});
        return r;
    }
    // Tested after the hold, so an open panel prevents the launch even when the deadline has
    // passed. resteA() is then 0, the release sets the deadline to that instant, and the next tick
    // launches.
    if (ev.instant >= *e.echeance)
        return lancer(e, ev.instant, QStringLiteral("lancee (decompte echu)"));
    if (veille)
        r.trace = u"decompte retenu (veille de " + s(*veille) + u')';
    return r;
}

// The adjustments common to the phases come first, then the phase decides. Step 2 has to read
// dernierTic before step 3 overwrites it.
TransitionDeSuite avance(const EtatDeSuite &etat, const AvanceDeSuite &ev)
{
    EtatDeSuite e = etat;
    // 1. A tick of the item being left, while the next one opens.
    if (e.enOuverture) {
        // The state is returned as it was, dernierTic and positionVue included, so the old item
        // leaves no mark on the new one. The first tick outside the window, position 0 included,
        // lifts the guard.
        if (e.phase == PhaseDeSuite::repos && dansLaFenetre(ev)) {
            TransitionDeSuite r{e};
            r.trace = u"tic de l episode quitte ignore a " + s(ev.position) + u" (ouverture en cours)";
            return r;
        }
        e = e.copie({.enOuverture = false});
    }
    // 2. The machine slept during a countdown: the sleep does not count.
    std::optional<DureeDeSuite> veille;
    if (e.phase == PhaseDeSuite::decompte && e.dernierTic && e.echeance) {
        const DureeDeSuite ecart = ev.instant - *e.dernierTic;
        if (ecart > 2500ms) {
            // reveil() asks for a tick at least every second during a countdown, so a gap above
            // 2.5 s is taken for a sleep and charged as one second: after 60 s asleep the deadline
            // moves by 59 s.
            e = e.copie({.echeance = valeur<InstantDeSuite>(*e.echeance + ecart - 1s)});
            veille = ecart;
        }
    }
    // 3.
    e = e.copie({.dernierTic = valeur<InstantDeSuite>(ev.instant),
                 .positionVue = valeur<DureeDeSuite>(ev.position > 0us ? std::optional(ev.position) : e.positionVue)});
    // 4.
    switch (e.phase) {
    case PhaseDeSuite::finie:
        // Going back re-arms the offer: from `repos`, reaching the window again shows the card
        // again.
        if (retourEnArriere(e, ev)) {
            TransitionDeSuite r{auRepos(e)};
            r.trace = u"rearmee (retour avant la fenetre a " + s(ev.position) + u')';
            return r;
        }
        return TransitionDeSuite{e};
    case PhaseDeSuite::repos:
        return reposAvance(e, ev);
    case PhaseDeSuite::lance:
        // A new media replaces the whole state and a reported failure leaves this phase, so still
        // being here after 20 s means that neither came. The wait ends in `finie`, where the card
        // is gone.
        if (e.lanceA && ev.instant - *e.lanceA >= 20s) {
            TransitionDeSuite r{e.copie({.phase = PhaseDeSuite::finie, .lanceA = aucun<InstantDeSuite>()})};
            r.montrerFin = true;
            r.trace = QStringLiteral("ECHEC : aucune reponse en 20 s");
            return r;
        }
        return TransitionDeSuite{e};
    case PhaseDeSuite::propose:
    case PhaseDeSuite::decompte:
    case PhaseDeSuite::ecartee: {
        // Tested before the freeze and the countdown, so that seeking back withdraws the card even
        // on the tick where the deadline has passed.
        if (retourEnArriere(e, ev)) {
            TransitionDeSuite r{auRepos(e)};
            r.trace = u"retiree (retour avant la fenetre a " + s(ev.position) + u')';
            return r;
        }
        // After the end a still position is normal and the ending has been handled, so the watch
        // stops. Before it, a freeze under a dismissed card also leads to fin(), which offers the
        // card again.
        if (!e.aLaFin) {
            const auto [guette, figee] = guetFigee(e, ev);
            if (figee)
                return finFigee(guette, ev.instant);
            // The watch's reference has to survive into the returned state, or the 3 s would start
            // over on each tick.
            e = guette;
        }
        if (e.phase == PhaseDeSuite::decompte)
            return decompteAvance(e, ev, veille);
        return TransitionDeSuite{e};
    }
    case PhaseDeSuite::demontee:
        break;
    }
    return TransitionDeSuite{e};
}

bool carteAffichee(PhaseDeSuite p)
{
    return p == PhaseDeSuite::propose || p == PhaseDeSuite::decompte;
}

} // namespace

InstantDeSuite horlogeDeLaSuite()
{
    return monotone();
}

QString textePhaseDeSuite(PhaseDeSuite phase)
{
    // Indexed by the enumerator's value: the words must stay in the order of PhaseDeSuite, with
    // one for each phase.
    static const char *const noms[] = {"repos", "propose", "decompte", "lance", "ecartee", "finie", "demontee"};
    return u"PhaseDeSuite." + QLatin1String(noms[int(phase)]);
}

ReglageDeSuite ReglageDeSuite::depuis(bool autoSuite, int secondes)
{
    // Brought into 3 to 15 seconds: 0 gives 3 and 60 gives 15.
    return ReglageDeSuite{autoSuite, std::chrono::seconds(std::clamp(secondes, 3, 15))};
}

QString CarteDeSuite::texte() const
{
    return u"CarteDeSuite(" + QStringView(aLaFin ? u"fin" : u"generique") + u", "
        + (secondes ? QString::number(*secondes) : QStringLiteral("-")) + u" s, "
        + QString::number(std::lround(progression * 100)) + u" %" + QStringView(enVol ? u", en vol" : u"") + u')';
}

size_t qHash(const CarteDeSuite &carte, size_t graine)
{
    // has_value() is hashed as well, to tell an absent count from a count of -1.
    return qHashMulti(graine, carte.aLaFin, carte.secondes.value_or(-1), carte.secondes.has_value(),
                      carte.progression, carte.enVol);
}

EtatDeSuite::EtatDeSuite(ReglageDeSuite r)
    : reglage(r)
{
}

// Gives a new state with just the listed changes and leaves this one as it was, which lets callers
// go on reading the old fields after building the new state.
EtatDeSuite EtatDeSuite::copie(const Changements &c) const
{
    EtatDeSuite e = *this;
    // For fields that may be empty: the outer optional says whether to touch the field, the inner
    // one is its new content, possibly nothing.
    const auto poser = [](auto &champ, const auto &change) {
        if (change)
            champ = *change;
    };
    if (c.phase)
        e.phase = *c.phase;
    if (c.aUneSuite)
        e.aUneSuite = *c.aUneSuite;
    if (c.aLaFin)
        e.aLaFin = *c.aLaFin;
    poser(e.echeance, c.echeance);
    poser(e.restant, c.restant);
    poser(e.dernierTic, c.dernierTic);
    poser(e.positionFigee, c.positionFigee);
    poser(e.figeeDepuis, c.figeeDepuis);
    poser(e.positionVue, c.positionVue);
    poser(e.positionDeFin, c.positionDeFin);
    poser(e.lanceA, c.lanceA);
    if (c.depuisLaCarte)
        e.depuisLaCarte = *c.depuisLaCarte;
    if (c.enOuverture)
        e.enOuverture = *c.enOuverture;
    return e;
}

// The deadline wins, then the remainder of a held countdown, then the full duration when neither
// is set. A late tick gives 0, not a negative time.
DureeDeSuite EtatDeSuite::resteA(InstantDeSuite maintenant) const
{
    const DureeDeSuite reste = echeance ? *echeance - maintenant : restant ? *restant : reglage.duree;
    return std::max(reste, DureeDeSuite(0));
}

std::optional<DureeDeSuite> EtatDeSuite::reveil(InstantDeSuite maintenant) const
{
    switch (phase) {
    case PhaseDeSuite::repos:
        // A frozen player may send no more positions, so a watch that has begun needs its own
        // ticks to reach 3 s.
        if (positionFigee)
            return 1s;
        return std::nullopt;
    case PhaseDeSuite::decompte: {
        if (!echeance)
            return 1s; // held
        const qint64 reste = ms(resteA(maintenant));
        // With 4300 ms left the wait is 300 ms, when the displayed second changes. With 4000 ms it
        // is a full 1000, not 0. With 4005 ms, or once nothing is left, the floor of 16 ms keeps
        // the timer from spinning.
        qint64 r = ((reste % 1000) + 1000) % 1000;
        if (r == 0 && reste != 0)
            r = 1000;
        // Wake on the whole seconds of the countdown.
        return std::chrono::milliseconds(std::max<qint64>(r, 16));
    }
    case PhaseDeSuite::propose:
    case PhaseDeSuite::lance:
    case PhaseDeSuite::ecartee:
        return 1s;
    case PhaseDeSuite::finie:
    case PhaseDeSuite::demontee:
        break;
    }
    return std::nullopt;
}

// What the screen shows for this state: a plain offer, a countdown, or a launch in flight with
// full progress. The remaining phases have no card.
std::optional<CarteDeSuite> EtatDeSuite::carte(InstantDeSuite maintenant) const
{
    switch (phase) {
    case PhaseDeSuite::propose:
        return CarteDeSuite{aLaFin, std::nullopt, 0, false};
    case PhaseDeSuite::decompte: {
        const qint64 reste = ms(resteA(maintenant));
        const qint64 total = ms(reglage.duree);
        const double progression = total > 0 ? std::clamp(1.0 - double(reste) / double(total), 0.0, 1.0) : 1.0;
        // Seconds are rounded up, so the count reaches 0 only when the time is over. A 6 s
        // countdown with 4200 ms left shows 5 and a progress of 0.3.
        return CarteDeSuite{aLaFin, int((reste + 999) / 1000), progression, false};
    }
    case PhaseDeSuite::lance:
        // A launch by the arrow sets depuisLaCarte to false, so no card appears for it.
        if (depuisLaCarte)
            return CarteDeSuite{aLaFin, std::nullopt, 1, true};
        break;
    default:
        break;
    }
    return std::nullopt;
}

QString EtatDeSuite::texte() const
{
    return u"EtatDeSuite(" + textePhaseDeSuite(phase) + (aLaFin ? u" a la fin" : u"") + u", suite: "
        + (aUneSuite ? u"true" : u"false") + u", auto: " + (reglage.autoSuite ? u"true" : u"false") + u')';
}

// The single way in for events. `demontee` is final: even a new media does not bring the state
// back, so a late event after teardown launches nothing.
TransitionDeSuite enchainer(const EtatDeSuite &etat, const EntreeDeSuite &entree)
{
    if (etat.phase == PhaseDeSuite::demontee)
        return sansChangement(etat);
    return std::visit(
        [&etat](const auto &ev) -> TransitionDeSuite {
            using T = std::decay_t<decltype(ev)>;
            const PhaseDeSuite p = etat.phase;
            if constexpr (std::is_same_v<T, DemontageDeSuite>) {
                return TransitionDeSuite{etat.copie({.phase = PhaseDeSuite::demontee})};
            } else if constexpr (std::is_same_v<T, NouveauMediaDeSuite>) {
                // A fresh state instead of a copy, so that no countdown, ending or launch of the
                // old media carries over. enOuverture makes avance() ignore late ticks of that
                // media.
                EtatDeSuite neuf(ev.reglage);
                neuf.enOuverture = true;
                return TransitionDeSuite{neuf};
            } else if constexpr (std::is_same_v<T, SuiteConnueDeSuite>) {
                // Losing the next episode withdraws a card, shown or dismissed. In the other
                // phases only the flag changes: a launch already asked for goes on.
                if (!ev.aUneSuite
                    && (carteAffichee(p) || p == PhaseDeSuite::ecartee)) {
                    TransitionDeSuite r{etat.copie({.phase = PhaseDeSuite::repos,
                                                    .aUneSuite = false,
                                                    .echeance = aucun<InstantDeSuite>(),
                                                    .restant = aucun<DureeDeSuite>()})};
                    r.trace = QStringLiteral("retiree (plus de suite connue)");
                    return r;
                }
                return TransitionDeSuite{etat.copie({.aUneSuite = ev.aUneSuite})};
            } else if constexpr (std::is_same_v<T, ChargeEchoueeDeSuite>) {
                // A failure counts only while a launch is awaited; one that arrives after the 20 s
                // limit or after a new media changes nothing.
                if (p != PhaseDeSuite::lance)
                    return sansChangement(etat);
                TransitionDeSuite r{etat.copie({.phase = PhaseDeSuite::finie, .lanceA = aucun<InstantDeSuite>()})};
                r.montrerFin = true;
                r.trace = u"ECHEC : " + ev.motif;
                return r;
            } else if constexpr (std::is_same_v<T, FlecheDeSuite>) {
                // The arrow works from the other phases whether or not a card is shown. Only a
                // repeat during a launch is dropped, so that pressing twice does not launch twice.
                if (p == PhaseDeSuite::lance)
                    return sansChangement(etat);
                TransitionDeSuite r{etat.copie({.phase = PhaseDeSuite::lance,
                                                .echeance = aucun<InstantDeSuite>(),
                                                .restant = aucun<DureeDeSuite>(),
                                                .lanceA = valeur<InstantDeSuite>(ev.instant),
                                                .depuisLaCarte = false})};
                r.lancer = true;
                r.trace = QStringLiteral("lancee (a la main)");
                return r;
            } else if constexpr (std::is_same_v<T, RetourDeSuite>) {
                if (!carteAffichee(p))
                    return sansChangement(etat);
                TransitionDeSuite r{auRepos(etat)};
                // Read from `etat`, because auRepos() has already cleared aLaFin and positionDeFin
                // in `r`. The latter is put back so that a step back can still be recognised from
                // `finie`.
                if (etat.aLaFin) {
                    r.etat = r.etat.copie({.phase = PhaseDeSuite::finie,
                                           .positionDeFin = valeur<DureeDeSuite>(etat.positionDeFin)});
                    r.montrerFin = true;
                    r.trace = QStringLiteral("annulee a la fin");
                } else {
                    // Going to `repos` instead would offer the card again on the next tick inside
                    // the window.
                    r.etat = r.etat.copie({.phase = PhaseDeSuite::ecartee});
                    r.trace = QStringLiteral("ecartee (regarder le generique)");
                }
                return r;
            } else if constexpr (std::is_same_v<T, OkDeSuite>) {
                if (!carteAffichee(p))
                    return sansChangement(etat);
                return lancer(etat, ev.instant, QStringLiteral("lancee (ok sur la carte)"));
            } else if constexpr (std::is_same_v<T, ErreurDeSuite>) {
                // The error is claimed so that the caller leaves it alone, and the wait goes on
                // until the new media, a reported failure or the 20 s limit.
                if (p == PhaseDeSuite::lance) {
                    TransitionDeSuite r{etat};
                    r.erreurPrise = true;
                    return r;
                }
                // An error in the last 3 s counts as the end: at 1198 s of 1200 it is taken, at
                // 1190 s it is left to the caller. Its position goes into positionVue, from which
                // fin() records where the media ended.
                if (ev.duree > 0us && ev.position > 0us && ev.duree - ev.position <= 3s) {
                    TransitionDeSuite r =
                        fin(etat.copie({.positionVue = valeur<DureeDeSuite>(ev.position)}), CauseDeFin::erreur, ev.instant);
                    r.erreurPrise = true;
                    // fin() leaves no trace when the ending had been handled before; the error is
                    // claimed all the same.
                    if (!r.trace)
                        r.trace = QStringLiteral("erreur de flux en fin, deja traitee");
                    return r;
                }
                return sansChangement(etat);
            } else if constexpr (std::is_same_v<T, FinDeSuite>) {
                return fin(etat, ev.cause, ev.instant);
            } else {
                return avance(etat, ev);
            }
        },
        entree);
}

// The credits mark is used only if it lies in the last 240 s and past three quarters of the media;
// otherwise the window opens 30 s before the end. For 1200 s, a mark at 1100 s is kept and one at
// 900 s gives 1170 s. For 400 s, a mark at 240 s fails the three-quarters test and gives 370 s. At
// 30 s or less without a usable mark there is no window.
std::optional<DureeDeSuite> debutDeLaFenetreDeSuite(DureeDeSuite duree, std::optional<DureeDeSuite> generique)
{
    if (duree <= 0us)
        return std::nullopt;
    if (generique && *generique > 0us && *generique < duree && *generique >= duree - 240s
        && 4 * generique->count() >= 3 * duree.count())
        return generique;
    if (duree - 30s > 0us)
        return duree - 30s;
    return std::nullopt;
}

} // namespace quelso
