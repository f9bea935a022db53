// labels: unit
// The next-episode machine, driven step by step with instants of a fake clock.
#include "player/enchainement.h"

#include <QList>

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

using P = PhaseDeSuite;
using O = std::optional<QString>;

// Makes an absent trace readable in a failure message and distinct from an empty one.
std::string t(const std::optional<QString> &trace)
{
    return trace ? trace->toStdString() : std::string("<none>");
}

// A state in a given phase.
EtatDeSuite etat(P phase, bool aUneSuite = true, bool aLaFin = false, ReglageDeSuite reglage = {})
{
    // Sets just the phase and the two flags; a test that depends on a deadline, a last tick or an
    // end position fills it in itself.
    EtatDeSuite e(reglage);
    e.phase = phase;
    e.aUneSuite = aUneSuite;
    e.aLaFin = aLaFin;
    return e;
}

// A tick of a 20-minute episode whose window starts at 19:30.
AvanceDeSuite tic(DureeDeSuite position, InstantDeSuite instant, bool enLecture = true, bool panneau = false)
{
    // The fixed duration and window start are the 1200s and 1170s found in the expected traces.
    return AvanceDeSuite{position, 20min, 19min + 30s, enLecture, instant, panneau};
}

} // namespace

TEST(Enchainement, FenetreDeLaCarte)
{
    struct Cas {
        DureeDeSuite duree;
        std::optional<DureeDeSuite> generique;
        std::optional<DureeDeSuite> attendu;
    };
    // Without a usable credits mark the window opens 30 s before the end. 18:30 is accepted: past
    // three quarters and 90 s from the end. 15:00 is exactly three quarters but 300 s from the
    // end, so it falls back to 19:30. A 25 s media is too short for the 30 s window, and a zero
    // duration gives none even with a mark.
    const Cas cas[] = {
        {20min, 18min + 30s, 18min + 30s},
        {20min, 12min, 19min + 30s},    // under three quarters
        {20min, 15min, 19min + 30s},    // more than 240 s before the end
        {20min, 20min, 19min + 30s},    // not before the end
        {20min, std::nullopt, 19min + 30s},
        {25s, std::nullopt, std::nullopt},
        {0s, 10s, std::nullopt},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(debutDeLaFenetreDeSuite(c.duree, c.generique), c.attendu) << c.duree.count();
}

// Every row of the transition table except position handling, which has its own tests.
TEST(Enchainement, TableDesTransitions)
{
    // One row is one call to enchainer: the state before, the input, then the expected phase, four
    // flags written as 0 or 1, and the trace. An empty trace means the step must log nothing, not
    // that the row skips the check.
    struct Cas {
        const char *nom;
        EtatDeSuite avant;
        EntreeDeSuite entree;
        P phase;
        bool lancer, montrerFin, erreurPrise, fermerSuivants;
        O trace;
    };
    // Has a last seen position but no end position, so the end event has to derive one from the
    // other.
    EtatDeSuite aVu = etat(P::repos);
    aVu.positionVue = 19min + 50s;
    // A countdown at the end with both an end position and a deadline, to check which of them
    // survive a cancel or a new media.
    EtatDeSuite finAvecPosition = etat(P::decompte, true, true);
    finAvecPosition.positionDeFin = 19min + 59s;
    finAvecPosition.echeance = 100s;
    // Differs from the default setting, so a new media that kept the old setting would be noticed.
    const ReglageDeSuite sansAuto = ReglageDeSuite::depuis(false, 5);
    // The same input gives different results by phase, so rows come in groups. A stream error
    // counts as the end up to 3 s before it, inclusive: 3000 ms starts the countdown, 3001 ms
    // changes nothing and leaves the error unclaimed. While a launch is in flight, errors are
    // claimed but the phase stays, and end events and arrows are ignored. With a next episode the
    // end screen is held back for the countdown, and shown when the setting has none.
    const QList<Cas> cas{
        {"demontage", etat(P::decompte), DemontageDeSuite{}, P::demontee, 0, 0, 0, 0, {}},
        {"nouveau media", etat(P::finie, true, true), NouveauMediaDeSuite{sansAuto}, P::repos, 0, 0, 0, 0, {}},
        {"suite retiree pendant le decompte", etat(P::decompte), SuiteConnueDeSuite{false}, P::repos, 0, 0, 0, 0,
         u"retiree (plus de suite connue)"_s},
        {"suite retiree ecartee", etat(P::ecartee), SuiteConnueDeSuite{false}, P::repos, 0, 0, 0, 0,
         u"retiree (plus de suite connue)"_s},
        {"suite connue au repos", etat(P::repos, false), SuiteConnueDeSuite{true}, P::repos, 0, 0, 0, 0, {}},
        {"charge echouee en vol", etat(P::lance), ChargeEchoueeDeSuite{u"404"_s}, P::finie, 0, 1, 0, 0,
         u"ECHEC : 404"_s},
        {"charge echouee au repos", etat(P::repos), ChargeEchoueeDeSuite{u"404"_s}, P::repos, 0, 0, 0, 0, {}},
        {"fleche en vol", etat(P::lance), FlecheDeSuite{1s}, P::lance, 0, 0, 0, 0, {}},
        {"fleche au repos", etat(P::repos), FlecheDeSuite{1s}, P::lance, 1, 0, 0, 0, u"lancee (a la main)"_s},
        {"retour a la fin", finAvecPosition, RetourDeSuite{}, P::finie, 0, 1, 0, 0, u"annulee a la fin"_s},
        {"retour au generique", etat(P::propose), RetourDeSuite{}, P::ecartee, 0, 0, 0, 0,
         u"ecartee (regarder le generique)"_s},
        {"retour au repos", etat(P::repos), RetourDeSuite{}, P::repos, 0, 0, 0, 0, {}},
        {"ok sur la carte", etat(P::propose), OkDeSuite{1s}, P::lance, 1, 0, 0, 0, u"lancee (ok sur la carte)"_s},
        {"ok au repos", etat(P::repos), OkDeSuite{1s}, P::repos, 0, 0, 0, 0, {}},
        {"erreur en vol", etat(P::lance), ErreurDeSuite{1min, 20min, 1s}, P::lance, 0, 0, 1, 0, {}},
        {"erreur a 3 s de la fin", etat(P::repos), ErreurDeSuite{20min - 3s, 20min, 1s}, P::decompte, 0, 0, 1, 1,
         u"proposee a la fin (erreur de flux), decompte 5s"_s},
        {"erreur a 3.001 s de la fin", etat(P::repos), ErreurDeSuite{20min - 3001ms, 20min, 1s}, P::repos, 0, 0, 0, 0,
         {}},
        {"erreur deja traitee", etat(P::decompte, true, true), ErreurDeSuite{20min - 1s, 20min, 1s}, P::decompte, 0,
         0, 1, 0, u"erreur de flux en fin, deja traitee"_s},
        {"fin sans suite", etat(P::repos, false), FinDeSuite{CauseDeFin::eof, 1s}, P::finie, 0, 1, 0, 1,
         u"aucune (fin du fichier, eof, pas d episode suivant)"_s},
        {"fin avec suite", aVu, FinDeSuite{CauseDeFin::completed, 1s}, P::decompte, 0, 0, 0, 1,
         u"proposee a la fin (completed), decompte 5s"_s},
        {"fin sans decompte", etat(P::ecartee, true, false, sansAuto), FinDeSuite{CauseDeFin::completed, 1s},
         P::propose, 0, 1, 0, 1, u"proposee a la fin (completed), sans decompte (reglage)"_s},
        {"fin pendant le decompte", etat(P::decompte), FinDeSuite{CauseDeFin::eof, 1s}, P::decompte, 0, 0, 0, 1,
         u"fin du fichier (eof) pendant le decompte"_s},
        {"fin deja a la fin", etat(P::propose, true, true), FinDeSuite{CauseDeFin::eof, 1s}, P::propose, 0, 0, 0, 0,
         {}},
        {"fin apres la fin avec suite", etat(P::finie), FinDeSuite{CauseDeFin::eof, 1s}, P::finie, 0, 0, 0, 0, {}},
        {"fin en vol", etat(P::lance), FinDeSuite{CauseDeFin::eof, 1s}, P::lance, 0, 0, 0, 0, {}},
    };
    for (const Cas &c : cas) {
        // The input state is left untouched and the result carries a new one, which is why the
        // states above can be reused after the loop.
        const TransitionDeSuite r = enchainer(c.avant, c.entree);
        EXPECT_EQ(r.etat.phase, c.phase) << c.nom << ": " << textePhaseDeSuite(r.etat.phase).toStdString();
        EXPECT_EQ(r.lancer, c.lancer) << c.nom;
        EXPECT_EQ(r.montrerFin, c.montrerFin) << c.nom;
        EXPECT_EQ(r.erreurPrise, c.erreurPrise) << c.nom;
        EXPECT_EQ(r.fermerSuivants, c.fermerSuivants) << c.nom;
        EXPECT_EQ(r.trace, c.trace) << c.nom << ": " << t(r.trace);
    }

    // What the end and the launch leave in the state.
    const TransitionDeSuite finie = enchainer(aVu, FinDeSuite{CauseDeFin::completed, 10s});
    EXPECT_TRUE(finie.etat.aLaFin);
    // The end arrived at 10 s and the default countdown lasts 5 s.
    EXPECT_EQ(finie.etat.echeance, 15s);
    // The end event carries no position, so the last one seen, 19:50, is kept.
    EXPECT_EQ(finie.etat.positionDeFin, 19min + 50s);
    const TransitionDeSuite annulee = enchainer(finAvecPosition, RetourDeSuite{});
    // The end position outlives the cancel, since a later seek back is judged against it; the
    // deadline must go, or a cancelled countdown could still fall due.
    EXPECT_EQ(annulee.etat.positionDeFin, 19min + 59s);
    EXPECT_FALSE(annulee.etat.echeance.has_value());
    const TransitionDeSuite nouveau = enchainer(finAvecPosition, NouveauMediaDeSuite{sansAuto});
    // A new media starts as opening and with no known next episode; a separate input announces
    // that one later.
    EXPECT_TRUE(nouveau.etat.enOuverture);
    EXPECT_FALSE(nouveau.etat.aUneSuite);
    EXPECT_EQ(nouveau.etat.reglage, sansAuto);
    EXPECT_FALSE(nouveau.etat.positionDeFin.has_value());
    const TransitionDeSuite ok = enchainer(etat(P::decompte), OkDeSuite{7s});
    // The launch instant is kept because the wait for an answer is counted from it.
    EXPECT_EQ(ok.etat.lanceA, 7s);
    EXPECT_TRUE(ok.etat.depuisLaCarte);
    // The arrow counts as a launch by hand even while the card is proposed; OK is the one that
    // marks the launch as coming from the card.
    EXPECT_FALSE(enchainer(etat(P::propose), FlecheDeSuite{7s}).etat.depuisLaCarte);
}

TEST(Enchainement, ApresLeDemontageToutEstIgnore)
{
    const EtatDeSuite demonte = enchainer(etat(P::decompte), DemontageDeSuite{}).etat;
    // One input of each kind, including a second teardown. The index printed on failure is the
    // position of its kind in the variant, which need not match the order here.
    const QList<EntreeDeSuite> entrees{
        NouveauMediaDeSuite{}, SuiteConnueDeSuite{false}, tic(19min + 40s, 1s), FinDeSuite{CauseDeFin::eof, 1s},
        ErreurDeSuite{20min - 1s, 20min, 1s}, FlecheDeSuite{1s}, OkDeSuite{1s}, RetourDeSuite{},
        ChargeEchoueeDeSuite{u"x"_s}, DemontageDeSuite{}};
    for (const EntreeDeSuite &e : entrees) {
        const TransitionDeSuite r = enchainer(demonte, e);
        EXPECT_EQ(r.etat, demonte) << e.index();
        EXPECT_FALSE(r.lancer || r.montrerFin || r.erreurPrise || r.fermerSuivants || r.trace) << e.index();
    }
    // With no wake-up and no card, a torn-down state asks nothing more of its caller.
    EXPECT_EQ(demonte.reveil(0s), std::nullopt);
    EXPECT_EQ(demonte.carte(0s), std::nullopt);
}

TEST(Enchainement, LaFenetreOuvreLaCarteEtLeDecompteLance)
{
    EtatDeSuite e = etat(P::repos);
    TransitionDeSuite r = enchainer(e, tic(19min, 1s));
    EXPECT_EQ(r.etat.phase, P::repos);
    r = enchainer(r.etat, tic(19min + 31s, 2s));
    EXPECT_EQ(r.etat.phase, P::decompte);
    // Seen at 2 s, plus the 5 s countdown.
    EXPECT_EQ(r.etat.echeance, 7s);
    EXPECT_EQ(r.trace, u"proposee a 1171s/1200s (fenetre 1170s), decompte 5s");
    EXPECT_EQ(r.etat.carte(2s), (CarteDeSuite{false, 5, 0, false}));

    // Paused in the credits: held; playing again: restarts from the time left.
    TransitionDeSuite tenu = enchainer(r.etat, tic(19min + 32s, 3s, false));
    // Holding turns the deadline into time left: 7 - 3 = 4 s. Just one of the two is set, so time
    // spent paused cannot use up the countdown.
    EXPECT_EQ(tenu.etat.restant, 4s);
    EXPECT_FALSE(tenu.etat.echeance.has_value());
    EXPECT_EQ(tenu.trace, std::nullopt);
    // A held countdown still asks for a wake-up each second.
    EXPECT_EQ(tenu.etat.reveil(3s), 1s);
    tenu = enchainer(tenu.etat, tic(19min + 32s, 3500ms, false));
    // A second paused tick must not shrink what is already held.
    EXPECT_EQ(tenu.etat.restant, 4s);
    const TransitionDeSuite repart = enchainer(tenu.etat, tic(19min + 33s, 4s));
    // The 4 s left are counted again from now: 4 + 4 = 8 s.
    EXPECT_EQ(repart.etat.echeance, 8s);

    // The up-next panel holds it, even at the end of the media.
    EtatDeSuite aLaFin = enchainer(repart.etat, FinDeSuite{CauseDeFin::eof, 5s}).etat;
    ASSERT_TRUE(aLaFin.aLaFin);
    // Continues from the deadline at 8 s: 8 - 5.5 leaves 2.5 s, which the trace cuts down to 2s.
    // The position of 0 is not taken for a seek back, because the media is already at its end.
    const TransitionDeSuite panneau = enchainer(aLaFin, tic(0s, 5500ms, false, true));
    EXPECT_EQ(panneau.etat.restant, 2500ms);
    EXPECT_EQ(panneau.trace, u"decompte retenu a 2s (panneau des suivants)");
    // At the end the countdown runs although nothing plays.
    const TransitionDeSuite avantEcheance = enchainer(aLaFin, tic(0s, 6s, false));
    EXPECT_FALSE(avantEcheance.lancer);
    // The deadline is inclusive: a tick at exactly 8 s launches.
    const TransitionDeSuite echu = enchainer(avantEcheance.etat, tic(0s, 8s, false));
    EXPECT_TRUE(echu.lancer);
    EXPECT_EQ(echu.trace, u"lancee (decompte echu)");
    // After a launch by countdown the card stays up with full progress and no seconds.
    EXPECT_EQ(echu.etat.carte(8s), (CarteDeSuite{true, std::nullopt, 1, true}));

    // Without auto, or paused when the window opens.
    EXPECT_EQ(enchainer(etat(P::repos, true, false, ReglageDeSuite::depuis(false, 5)), tic(19min + 31s, 2s)).trace,
              u"proposee a 1171s/1200s (fenetre 1170s), sans decompte (reglage)");
    const TransitionDeSuite enPause = enchainer(etat(P::repos), tic(19min + 31s, 2s, false));
    // Opening while paused holds the full 5 s, with no deadline until playback resumes.
    EXPECT_EQ(enPause.etat.restant, 5s);
    EXPECT_FALSE(enPause.etat.echeance.has_value());
}

TEST(Enchainement, UneVeilleDeDixSecondesRepousseLEcheanceDeNeuf)
{
    EtatDeSuite e = etat(P::decompte);
    e.echeance = 20s;
    // Four seconds were left at the last tick. The next comes 10 s later, and the deadline moves
    // by 9, from 20 to 29 s: one second of the gap counts as an ordinary tick and the rest as
    // sleep. Without the push this tick would launch the next episode as soon as the machine woke.
    e.dernierTic = 16s;
    const TransitionDeSuite r = enchainer(e, tic(19min + 40s, 26s));
    EXPECT_EQ(r.etat.echeance, 29s);
    EXPECT_EQ(r.etat.dernierTic, 26s);
    EXPECT_FALSE(r.lancer);
    EXPECT_EQ(r.trace, u"decompte retenu (veille de 10s)");
    // A gap of 2.5 s is not a sleep: the deadline has passed.
    e.dernierTic = 23500ms;
    const TransitionDeSuite echu = enchainer(e, tic(19min + 40s, 26s));
    EXPECT_TRUE(echu.lancer);
    EXPECT_EQ(echu.trace, u"lancee (decompte echu)");
}

TEST(Enchainement, CarteEtReveil)
{
    EtatDeSuite e = etat(P::decompte);
    // 4.2 s are left of 5. Seconds round up, so the card shows 5, and progress is (5 - 4.2) / 5 =
    // 0.16.
    e.echeance = 10s + 4200ms;
    const auto carte = e.carte(10s);
    ASSERT_TRUE(carte);
    EXPECT_EQ(carte->secondes, 5);
    EXPECT_NEAR(carte->progression, 0.16, 1e-9);
    EXPECT_EQ(carte->texte(), u"CarteDeSuite(generique, 5 s, 16 %)");
    // The wake-up aims at the moment the displayed second changes: from 4.2 s to 4 s left takes
    // 200 ms.
    EXPECT_EQ(e.reveil(10s), 200ms);
    // Exactly 3 s are left here; a remainder of zero must give a full second, not an immediate
    // wake-up.
    EXPECT_EQ(e.reveil(11200ms), 1000ms); // on a whole second
    // 5 ms are left, raised to a minimum of 16 ms so that the caller does not spin.
    EXPECT_EQ(e.reveil(14195ms), 16ms);
    EXPECT_EQ(e.reveil(20s), 16ms); // past due
    EXPECT_EQ(e.resteA(20s), 0s);
    // A card without a countdown has no seconds to show, hence the dash.
    EXPECT_EQ(etat(P::propose, true, true).carte(0s)->texte(), u"CarteDeSuite(fin, - s, 0 %)");
    EXPECT_EQ(etat(P::propose).reveil(0s), 1s);
    EXPECT_EQ(etat(P::repos).reveil(0s), std::nullopt);
    EXPECT_EQ(etat(P::finie).reveil(0s), std::nullopt);
    EXPECT_EQ(etat(P::lance).carte(0s), std::nullopt); // launched by hand
    EXPECT_EQ(etat(P::decompte, true, true).texte(), u"EtatDeSuite(PhaseDeSuite.decompte a la fin, suite: true, auto: true)");
    // The duration is held between 3 and 15 s.
    EXPECT_EQ(ReglageDeSuite::depuis(true, 1).duree, 3s);
    EXPECT_EQ(ReglageDeSuite::depuis(true, 40).duree, 15s);
}

TEST(Enchainement, PositionFigeeDansLesDeuxDernieresSecondes)
{
    EtatDeSuite e = etat(P::repos);
    // No window start is given, so the card can come just from the frozen position. 1.5 s before
    // the end is inside the last two seconds, and the watch starts at 10 s.
    TransitionDeSuite r = enchainer(e, AvanceDeSuite{20min - 1500ms, 20min, std::nullopt, true, 10s, false});
    EXPECT_EQ(r.etat.positionFigee, 20min - 1500ms);
    EXPECT_EQ(r.etat.reveil(10s), 1s);
    // Moves under 50 ms for 3 s.
    r = enchainer(r.etat, AvanceDeSuite{20min - 1460ms, 20min, std::nullopt, true, 12s, false});
    // The position has barely moved, but only 2 s have passed.
    EXPECT_EQ(r.etat.phase, P::repos);
    // 49 ms from where the watch began, and 3 s after it: the media is treated as ended although
    // no end event came.
    r = enchainer(r.etat, AvanceDeSuite{20min - 1451ms, 20min, std::nullopt, true, 13s, false});
    EXPECT_EQ(r.etat.phase, P::decompte);
    EXPECT_EQ(r.trace, u"proposee a la fin (position figee), decompte 5s");
    EXPECT_FALSE(r.erreurPrise);
    EXPECT_FALSE(r.etat.positionFigee.has_value());
    // Paused: the watch is cleared.
    EtatDeSuite guette = etat(P::repos);
    guette.positionFigee = 20min - 1s;
    // At 9 s the watch is 8 s old, long enough to fire, so the pause is what prevents it.
    guette.figeeDepuis = 1s;
    EXPECT_FALSE(enchainer(guette, AvanceDeSuite{20min - 1s, 20min, std::nullopt, false, 9s, false})
                     .etat.positionFigee.has_value());
}

TEST(Enchainement, OuvertureRetourEnArriereEtLancementSansReponse)
{
    EtatDeSuite e = enchainer(etat(P::lance), NouveauMediaDeSuite{}).etat;
    e = enchainer(e, SuiteConnueDeSuite{true}).etat;
    // The episode just left can still send ticks after the new media is announced. 1185 s lies
    // inside the window and would open the card at once, so it is ignored; the tick at 3 s ends
    // the opening.
    TransitionDeSuite r = enchainer(e, tic(19min + 45s, 1s));
    EXPECT_EQ(r.trace, u"tic de l episode quitte ignore a 1185s (ouverture en cours)");
    EXPECT_EQ(r.etat.phase, P::repos);
    EXPECT_TRUE(r.etat.enOuverture);
    r = enchainer(r.etat, tic(3s, 2s));
    EXPECT_FALSE(r.etat.enOuverture);
    EXPECT_EQ(r.etat.positionVue, 3s);

    // Back before the window withdraws the card; a seek back re-arms a finished media.
    EXPECT_EQ(enchainer(etat(P::propose), tic(10min, 1s)).trace, u"retiree (retour avant la fenetre a 600s)");
    EtatDeSuite finie = etat(P::finie, false);
    // The seek back is measured from this end position: half a second is too little, 10 s re-arms,
    // even though 19:50 is still inside the window.
    finie.positionDeFin = 20min;
    EXPECT_EQ(enchainer(finie, tic(20min - 500ms, 1s)).etat.phase, P::finie);
    r = enchainer(finie, tic(19min + 50s, 1s));
    EXPECT_EQ(r.etat.phase, P::repos);
    EXPECT_EQ(r.trace, u"rearmee (retour avant la fenetre a 1190s)");

    EtatDeSuite lance = etat(P::lance);
    // The launch gets 20 s to be answered, so it fails at 25 s and not 1 ms earlier. Failing shows
    // the end screen instead of leaving the launch pending.
    lance.lanceA = 5s;
    EXPECT_EQ(enchainer(lance, tic(1s, 24999ms)).etat.phase, P::lance);
    r = enchainer(lance, tic(1s, 25s));
    EXPECT_EQ(r.etat.phase, P::finie);
    EXPECT_TRUE(r.montrerFin);
    EXPECT_EQ(r.trace, u"ECHEC : aucune reponse en 20 s");
}

TEST(Enchainement, CopiePeutViderUnChamp)
{
    EtatDeSuite e = etat(P::decompte);
    e.echeance = 5s;
    e.restant = 2s;
    // A field named in the argument is replaced even when its new value is empty; a field left
    // out, such as restant, keeps its value.
    const EtatDeSuite c = e.copie({.echeance = std::optional<InstantDeSuite>()});
    EXPECT_FALSE(c.echeance.has_value());
    EXPECT_EQ(c.restant, 2s);
    EXPECT_EQ(c.phase, P::decompte);
    const auto a = horlogeDeLaSuite();
    // Two readings may be equal, so the check is that the clock does not go back.
    EXPECT_GE(horlogeDeLaSuite(), a);
}
