// labels: unit db
// The player's commands on simulated time: the remote seek (jump, chaining,
// scrub and its validation), the gathered relative seek, the chrome's poke
// throttle and hide timer, the volume burst, mute, the key handler with its
// Escape chain, the picture's taps, full screen and the scrub previews with
// their switch-off stored in a real key-value table.
#include "core/db.h"
#include "core/prefs.h"
#include "features/player/commandes_du_lecteur.h"
#include "support/dossier_temporaire.h"
#include "support/temps_simule.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// The engine and the page as the commands see them.
struct Banc
{
    // Declared first, so the simulated clock exists before the constructor body builds the
    // commands and is destroyed after them.
    TempsSimule temps;
    double position = 0;
    double duree = 120;
    bool enLecture = true;
    double volume = 100;
    // Level that basculerMuet stores when it mutes and reads back when it unmutes.
    double volumeAvantMuet = 100;
    bool muet = false;
    bool direct = false;
    bool episode = false;
    bool salon = false;
    bool erreur = false;
    bool bande = false;
    bool suivants = false;
    bool panneauChaines = false;
    bool canZap = false;
    bool zapEnCours = false;
    Invite invite = Invite::aucune;
    std::map<QString, QString> kv;
    // Optional hook run by ecrireKv before the map is updated. The preview test uses it to carry
    // the write into a real table.
    std::function<void(const QString &, const QString &)> ecrire;

    // Seeks are recorded and not applied: position stays where the test put it, so a test that
    // needs the engine to catch up must move position itself.
    std::vector<double> seekTo, seekBy, seekRapide, setVolume;
    std::vector<GestePupitre> gestes;
    std::vector<int> zaps, chiffres, deplacements;
    int ouverturesDuPanneau = 0;
    std::vector<QString> flashes;
    std::vector<QString> journal;
    int bascules = 0, sorties = 0, annulationsZap = 0, panneauBascule = 0, intro = 0, calibrage = 0;
    std::vector<bool> drapeaux;
    // Completion callbacks of the full-screen requests, kept in order until a test runs them. This
    // lets a test look at the state between the request and the moment the window has changed.
    std::vector<std::function<void()>> pleinEcranEnAttente;
    // Current position listener, empty when nobody is subscribed. Tests call it by hand to report
    // engine movement, since changing position notifies no one.
    std::function<void(double)> abonne;

    // The engine and the page as the commands reach them.
    struct Porte final : PorteDesCommandes
    {
        explicit Porte(Banc &b) : b_(b) {}
        double position() const override { return b_.position; }
        double duree() const override { return b_.duree; }
        bool enLecture() const override { return b_.enLecture; }
        double volume() const override { return b_.volume; }
        bool muet() const override { return b_.muet; }
        void seekTo(double s) override { b_.seekTo.push_back(s); }
        void seekBy(double s) override { b_.seekBy.push_back(s); }
        void seekRapide(double s) override { b_.seekRapide.push_back(s); }
        // Counts the toggle but leaves the journal alone, whereas jouer and pause write to it. A
        // test can thus tell a user's toggle from an explicit pause and resume around a scrub.
        void basculerLecture() override
        {
            ++b_.bascules;
            b_.enLecture = !b_.enLecture;
        }
        void jouer() override
        {
            b_.journal.push_back(QStringLiteral("jouer"));
            b_.enLecture = true;
        }
        void pause() override
        {
            b_.journal.push_back(QStringLiteral("pause"));
            b_.enLecture = false;
        }
        // A positive level also lifts mute, while setting 0 leaves the flag as it was.
        void setVolume(double v) override
        {
            b_.setVolume.push_back(v);
            b_.volume = v;
            if (v > 0)
                b_.muet = false;
        }
        // Muting stores the level and drops it to 0. Unmuting restores it, except that a stored
        // level under 5 comes back as 100, so that the sound is audible again: 3 becomes 0, then
        // 100. The new level is returned for display.
        double basculerMuet() override
        {
            if (b_.muet) {
                b_.muet = false;
                b_.volume = b_.volumeAvantMuet < 5 ? 100 : b_.volumeAvantMuet;
            } else {
                b_.volumeAvantMuet = b_.volume;
                b_.volume = 0;
                b_.muet = true;
            }
            return b_.volume;
        }
        // Holds one listener at a time, a second subscription replacing the first. The returned
        // function clears it and captures this door, so it must not be called once the door is
        // gone.
        std::function<void()> suivrePosition(std::function<void(double)> f) override
        {
            b_.abonne = std::move(f);
            return [this] { b_.abonne = nullptr; };
        }
        bool direct() const override { return b_.direct; }
        bool episode() const override { return b_.episode; }
        bool salon() const override { return b_.salon; }
        bool erreurMontree() const override { return b_.erreur; }
        void flash(const QString &, const QString &t) override { b_.flashes.push_back(t); }
        void sortir() override { ++b_.sorties; }
        std::optional<QString> lireKv(const QString &k) const override
        {
            const auto it = b_.kv.find(k);
            return it == b_.kv.end() ? std::nullopt : std::optional<QString>(it->second);
        }
        void ecrireKv(const QString &k, const QString &v) override
        {
            if (b_.ecrire)
                b_.ecrire(k, v);
            b_.kv[k] = v;
        }
        // The requested direction is ignored and the callback is queued, so nothing counts as
        // finished until the test runs it.
        void pleinEcranDeLaFenetre(bool, std::function<void()> fait) override
        {
            b_.pleinEcranEnAttente.push_back(std::move(fait));
        }
        void drapeauPleinEcran(bool v) override { b_.drapeaux.push_back(v); }
        Invite inviteALEcran() const override { return b_.invite; }
        void jouerGeste(GestePupitre g) override { b_.gestes.push_back(g); }
        bool bandeOuverte() const override { return b_.bande; }
        void remettreDecalageAZero() override { b_.journal.push_back(QStringLiteral("decalage0")); }
        bool suivantsOuverts() const override { return b_.suivants; }
        bool canZap() const override { return b_.canZap; }
        void zap(int s) override { b_.zaps.push_back(s); }
        void onZapDigit(int d) override { b_.chiffres.push_back(d); }
        void commitZap() override { b_.journal.push_back(QStringLiteral("commitZap")); }
        // Counts every call, even when no digits are pending. Tests that care about one particular
        // cancellation compare the count before and after.
        void cancelZap() override
        {
            ++b_.annulationsZap;
            b_.zapEnCours = false;
        }
        bool zapEnCours() const override { return b_.zapEnCours; }
        bool panneauChainesOuvert() const override { return b_.panneauChaines; }
        void toggleChannelPanel() override
        {
            ++b_.panneauBascule;
            b_.panneauChaines = !b_.panneauChaines;
        }
        void deplacerDansLePanneau(int n) override { b_.deplacements.push_back(n); }
        void ouvrirLaSelectionDuPanneau() override { ++b_.ouverturesDuPanneau; }
        // Rows per page in the channel panel; it is the source of the -6 expected for Page Up in
        // the key table.
        int pageDuPanneau() const override { return 6; }
        void skipIntro() override { ++b_.intro; }
        void calibrateIntro() override { ++b_.calibrage; }
        Banc &b_;
    };
    // Bound to this bench by reference, so its answers follow whatever the test last wrote in the
    // fields above.
    Porte porte{*this};
    // A door of the test's own, in place of `porte`.
    std::unique_ptr<PorteDesCommandes> autrePorte;
    // Declared after both doors, hence destroyed before them: the commands must not outlive the
    // door they talk to.
    std::unique_ptr<CommandesDuLecteur> c;

    Banc() { c = std::make_unique<CommandesDuLecteur>(porte); }

    // Sends one key to the handler and returns whether it was taken. The defaults describe a fresh
    // press with no modifier and no text; held keys are simulated by passing repetition as true.
    bool touche(int k, bool repetition = false, Qt::KeyboardModifiers m = {}, const QString &texte = {})
    {
        return c->_onKey(ToucheDuLecteur{k, m, texte, repetition, false});
    }
    // Moves the simulated clock forward, which lets the timers due in that span fire without any
    // real waiting.
    void attendre(std::chrono::milliseconds d) { temps.avancer(d); }
};

// ---- Remote seek

TEST(CommandesDuLecteur, DeuxAppuisEspacesSautentDepuisLaCibleEtNonLePositionDuMoteur)
{
    Banc b;
    b.position = 60;
    EXPECT_TRUE(b.touche(Qt::Key_Right));
    b.attendre(600ms);
    b.position = 63; // the engine is still catching up
    EXPECT_TRUE(b.touche(Qt::Key_Right));
    // The second press adds 10 to the first target, 70, and not to the engine's 63, which would
    // have given 73. Otherwise quick presses would lose ground while the engine lags.
    EXPECT_EQ(b.seekTo, (std::vector<double>{70, 80}));
    EXPECT_FALSE(b.c->defilementActif());
    EXPECT_FALSE(b.c->validationArmee());
    // An assertion that stops the test, because the optional is dereferenced just below. The
    // amount shown is 10 and not 20: presses 600 ms apart chain their targets but do not add up on
    // screen.
    ASSERT_TRUE(b.c->_osdSaut);
    EXPECT_EQ(b.c->_osdSaut->first, 10);
    EXPECT_EQ(b.c->_osdSaut->second, 10);

    // 2 s later the next press starts from the engine again.
    b.attendre(2000ms);
    // 81 differs from the last target, 80, on purpose: landing on 71 proves the engine's position
    // was used, since the old target would give 70.
    b.position = 81;
    b.touche(Qt::Key_Left);
    EXPECT_EQ(b.seekTo.back(), 71);
}

TEST(CommandesDuLecteur, UnAppuiTenuOuvreUnDefilementValide400msApresLaDerniereRepetition)
{
    Banc b;
    b.position = 30;
    // Switched on explicitly because the pause, the quick seeks and the final resume checked below
    // all come from previews.
    b.kv[QStringLiteral("pref.apercu_defilement")] = QStringLiteral("oui");
    b.touche(Qt::Key_Right);
    EXPECT_EQ(b.seekTo, std::vector<double>{40});
    for (int i = 0; i < 3; ++i) {
        b.attendre(50ms);
        b.touche(Qt::Key_Right, true);
    }
    EXPECT_TRUE(b.c->defilementActif());
    // The scrub continues from the press's own target: 40 plus three repeats of 10 makes 70,
    // although the engine still reports 30.
    EXPECT_EQ(b.c->_cibleDuDefilement, 70);
    EXPECT_EQ(b.journal.front(), QStringLiteral("pause")); // previews pause the picture
    EXPECT_FALSE(b.seekRapide.empty());
    // Brackets the deadline: 399 ms after the last repeat only the first press's seek exists, and
    // at 401 ms the real seek to 70 has gone out. The timer thus runs from the last repeat and not
    // from the start of the hold.
    b.attendre(399ms);
    EXPECT_EQ(b.seekTo.size(), 1u);
    b.attendre(2ms);
    EXPECT_EQ(b.seekTo.back(), 70);
    EXPECT_FALSE(b.c->defilementActif());
    EXPECT_FALSE(b.c->_cibleDuDefilement);
    EXPECT_EQ(b.journal.back(), QStringLiteral("jouer"));
}

TEST(CommandesDuLecteur, EchapPendantLaValidationRevientAuDebutDuDefilementPuisSuitLaChaine)
{
    Banc b;
    b.position = 30;
    b.touche(Qt::Key_Right);
    b.attendre(50ms);
    // Differs from both the 30 before the press and the 40 it aimed at, so the value restored by
    // Escape shows which instant counts as the start of the scrub.
    b.position = 32; // where the engine stands at the first repeat
    b.touche(Qt::Key_Right, true);
    b.attendre(50ms);
    b.touche(Qt::Key_Right, true);
    // Still inside the 400 ms validation delay, so the scrub is pending and Escape has something
    // to cancel.
    b.attendre(200ms);
    EXPECT_TRUE(b.touche(Qt::Key_Escape));
    EXPECT_EQ(b.seekTo.back(), 32);
    EXPECT_FALSE(b.c->defilementActif());
    EXPECT_EQ(b.sorties, 0);
    b.attendre(1000ms);
    // The two seeks are the press to 40 and the return to 32. A validation left armed would have
    // added a third and undone the cancellation.
    EXPECT_EQ(b.seekTo.size(), 2u); // the validation never fired
    // With no scrub left to cancel, the same key now moves on down the chain and leaves the page.
    b.touche(Qt::Key_Escape);
    EXPECT_EQ(b.sorties, 1);
}

TEST(CommandesDuLecteur, PasDesReglagesMajEtBornes)
{
    struct Cas {
        std::optional<QString> pas;
        bool maj;
        double depart;
        int touche;
        double attendu;
    };
    // Text that is not a number falls back to the 10 s step, and 15 is taken as given. Results
    // stay between 0 and the 120 s duration: 5 - 10 gives 0 and 115 + 10 gives 120. The media keys
    // follow the same path as the arrows.
    const Cas cas[] = {
        {QStringLiteral("abc"), false, 60, Qt::Key_Right, 70},
        {QStringLiteral("15"), false, 60, Qt::Key_Right, 75},
        {std::nullopt, true, 60, Qt::Key_Right, 120},
        {std::nullopt, false, 5, Qt::Key_Left, 0},
        {std::nullopt, false, 115, Qt::Key_MediaNext, 120},
        {std::nullopt, false, 50, Qt::Key_AudioRewind, 40},
    };
    for (const Cas &x : cas) {
        // A new bench per row, so that a target left by the previous row cannot be chained onto.
        Banc b;
        if (x.pas)
            b.kv[QStringLiteral("pref.seek_step")] = *x.pas;
        b.position = x.depart;
        b.touche(x.touche, false, x.maj ? Qt::ShiftModifier : Qt::NoModifier);
        ASSERT_EQ(b.seekTo.size(), 1u);
        EXPECT_EQ(b.seekTo[0], x.attendu) << x.depart;
    }
}

// Without a duration there is no range to clamp a target to, so steps are summed and sent as one
// relative seek. They fall at 0, 100 and 200 ms; nothing has gone out at 300 ms, and 30 is sent by
// 430 ms. Each step therefore postpones the sending, while the on-screen amount grows at once: 10,
// 20, 30.
TEST(CommandesDuLecteur, SansDureeLesPasRapidesSAdditionnentEnUnSautRelatif)
{
    Banc b;
    b.duree = 0;
    for (int i = 0; i < 3; ++i) {
        b.c->_defilerTelecommande(10, i > 0);
        EXPECT_EQ(b.c->_osdSaut->second, 10 * (i + 1));
        b.attendre(100ms);
    }
    EXPECT_TRUE(b.seekBy.empty());
    b.attendre(130ms);
    EXPECT_EQ(b.seekBy, std::vector<double>{30});
    EXPECT_TRUE(b.seekTo.empty());
}

// ---- Chrome

TEST(CommandesDuLecteur, LHabillageSeCacheApres3sOu5sEtJamaisEnPause)
{
    {
        // Playing with no focus on the deck: still shown at 2.9 s, hidden at 3.1 s, and the deck
        // closes along with the chrome.
        Banc b;
        b.c->_pokeOverlay();
        b.attendre(2900ms);
        EXPECT_TRUE(b.c->_overlayVisible);
        b.attendre(200ms);
        EXPECT_FALSE(b.c->_overlayVisible);
        EXPECT_FALSE(b.c->_pupitreOuvert);
    }
    {
        Banc b;
        // Focus on a control lengthens the delay to 5 s, leaving time to move between buttons with
        // a remote. Hiding must also send the focus outside, or later keys would act on a control
        // nobody sees.
        b.c->_pupitre.lieu = LieuFocus::commande;
        b.c->_armerMasquage();
        b.attendre(4900ms);
        EXPECT_TRUE(b.c->_overlayVisible);
        b.attendre(200ms);
        EXPECT_FALSE(b.c->_overlayVisible);
        EXPECT_EQ(b.c->_pupitre.lieu, LieuFocus::dehors);
    }
    {
        Banc b;
        b.enLecture = false;
        b.c->_pokeOverlay();
        b.attendre(10s);
        EXPECT_TRUE(b.c->_overlayVisible);
        // Play pokes: hidden 3 s later.
        b.touche(Qt::Key_Space);
        EXPECT_TRUE(b.enLecture);
        b.attendre(3100ms);
        EXPECT_FALSE(b.c->_overlayVisible);
    }
}

TEST(CommandesDuLecteur, CeQuiRetientLHabillage)
{
    // Each entry sets one condition that must hold the chrome on screen by itself: the channel
    // panel, the up-next panel, the strip, focus inside a panel, or the pointer on the line.
    const std::vector<std::function<void(Banc &)>> retenues = {
        [](Banc &b) { b.panneauChaines = true; },
        [](Banc &b) { b.suivants = true; },
        [](Banc &b) { b.bande = true; },
        [](Banc &b) { b.c->_pupitre.lieu = LieuFocus::panneau; },
        [](Banc &b) { b.c->_surLaLigne(true); },
    };
    for (const auto &retenir : retenues) {
        Banc b;
        // The timer is started before the condition appears. Most conditions are plain bench
        // fields that notify nobody, so they have to be read again when the timer expires.
        b.c->_pokeOverlay();
        retenir(b);
        b.attendre(10s);
        EXPECT_TRUE(b.c->_overlayVisible);
    }
    // The pointer leaving the line re-arms the timer.
    Banc b;
    b.c->_pokeOverlay();
    b.c->_surLaLigne(true);
    b.attendre(10s);
    // The 10 s spent on the line do not count: the chrome goes away 3 s after the pointer leaves.
    b.c->_surLaLigne(false);
    b.attendre(3100ms);
    EXPECT_FALSE(b.c->_overlayVisible);
}

// Guards against restarting the hide timer on every key repeat. The loop sends 67 keys, 30 ms
// apart; the first multiple of 30 past 250 is 270, so a throttled timer re-arms at 270, 540 and so
// on up to 1890, seven times, or eight if the first key counts. Unthrottled, it would be close to
// 67.
TEST(CommandesDuLecteur, UneToucheTenueReArmeAuPlusToutesLes250ms)
{
    Banc b;
    b.position = 10;
    b.c->_pokeOverlay();
    // The opening poke has already armed the timer, so only the difference from this count is
    // judged.
    const int avant = b.c->masquagesArmes();
    // Volume repeats every 30 ms for 2 s.
    for (int t = 0; t < 2000; t += 30) {
        b.touche(Qt::Key_Up, t > 0, Qt::ShiftModifier);
        b.attendre(30ms);
    }
    EXPECT_LE(b.c->masquagesArmes() - avant, 9);
    EXPECT_GE(b.c->masquagesArmes() - avant, 7);
}

TEST(CommandesDuLecteur, EnSalonLaTelecommandeNeMontreQueLaRiveJusquAuPointeur)
{
    Banc b;
    b.salon = true;
    // Starts hidden, so that the key press is what reveals the chrome.
    b.c->_overlayVisible = false;
    b.touche(Qt::Key_Left);
    EXPECT_TRUE(b.c->_overlayVisible);
    EXPECT_FALSE(b.c->_pupitreOuvert);
    // Once the pointer has moved, the deck opens too, and this outlasts the hiding: after the
    // chrome has gone, the same Left key that showed only the edge now brings the deck back.
    b.c->survol();
    EXPECT_TRUE(b.c->_pupitreOuvert);
    EXPECT_TRUE(b.c->_revealedByPointer);
    b.attendre(3100ms);
    EXPECT_FALSE(b.c->_overlayVisible);
    b.touche(Qt::Key_Left);
    EXPECT_TRUE(b.c->_pupitreOuvert);
}

// ---- Volume

TEST(CommandesDuLecteur, VolumeBornesRafaleEtMuet)
{
    struct Cas {
        double depuis, delta, attendu;
    };
    // The level is held between 0 and 130: 128 + 5 stops at 130 and 3 - 5 at 0. The display
    // changes at once, the engine only after a short delay.
    for (const Cas &x : {Cas{128, 5, 130}, Cas{3, -5, 0}, Cas{50, 5, 55}}) {
        Banc b;
        b.volume = x.depuis;
        b.c->_volumeOsd(x.delta);
        EXPECT_EQ(b.c->_osdVolume, x.attendu);
        b.attendre(150ms);
        EXPECT_EQ(b.setVolume, std::vector<double>{x.attendu});
    }
    Banc b;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(b.touche(Qt::Key_Up, false, Qt::ShiftModifier));
        b.attendre(40ms);
    }
    // The first press is 200 ms old and the last 40 ms, yet nothing has been sent: every press
    // restarts the delay. The display and the line already read 125, so both follow the pending
    // level and not the engine's 100.
    EXPECT_TRUE(b.setVolume.empty());
    EXPECT_EQ(b.c->_osdVolume, 125);
    EXPECT_EQ(b.c->_volumeDeLaLigne().niveau, 125);
    b.attendre(61ms);
    // 101 ms after the last press, the five steps reach the engine as a single call.
    EXPECT_EQ(b.setVolume, std::vector<double>{125});
    // Plain Up belongs to the deck.
    b.touche(Qt::Key_Up);
    EXPECT_EQ(b.gestes, std::vector<GestePupitre>{GestePupitre::haut});
    // Wheel down lowers, up raises.
    b.c->_onScroll(-120);
    EXPECT_EQ(b.c->_osdVolume, 120);
    b.c->_onScroll(120);
    EXPECT_EQ(b.c->_osdVolume, 125);
    // Mute at 3, unmute: back to 100.
    b.attendre(200ms);
    b.volume = 3;
    b.touche(Qt::Key_M);
    EXPECT_EQ(b.c->_osdVolume, 0);
    EXPECT_EQ(b.c->_volumeDeLaLigne().infobulle, QStringLiteral("Rétablir le son  (M)"));
    b.touche(Qt::Key_M);
    EXPECT_EQ(b.c->_osdVolume, 100);
    // A seek flash replaces the volume one and drops typed channel digits.
    const int zaps = b.annulationsZap;
    b.c->_flashSeek(10, 10);
    EXPECT_FALSE(b.c->_osdVolume);
    EXPECT_TRUE(b.c->_osdSautVisible);
    EXPECT_EQ(b.annulationsZap, zaps + 1);
    b.attendre(1100ms);
    EXPECT_FALSE(b.c->_osdSautVisible);
}

// ---- Keys

TEST(CommandesDuLecteur, TableDesTouchesDeLaPage)
{
    // One row per key. avant prepares the bench and may be empty, gere is the expected return
    // value, and effet runs after the press; it may send more keys before judging the result. nom
    // labels a failure.
    struct Cas {
        const char *nom;
        std::function<void(Banc &)> avant;
        int touche;
        Qt::KeyboardModifiers mod;
        QString texte;
        bool gere;
        std::function<bool(Banc &)> effet;
    };
    // The return value matters as much as the effect: false leaves the key to others, as for S or
    // L on a film. Digits jump by tenths of the duration, so 7 on 100 s goes to 70. Without a
    // duration the digit is still taken but seeks nowhere.
    const Cas cas[] = {
        {"espace tenu", {}, Qt::Key_Space, {}, {}, true,
         [](Banc &b) {
             // The loop has already sent the real press; these repeats must not toggle again, or
             // holding Space would make playback flicker.
             b.touche(Qt::Key_Space, true);
             b.touche(Qt::Key_Space, true);
             return b.bascules == 1;
         }},
        {"lecture/pause media", {}, Qt::Key_MediaTogglePlayPause, {}, {}, true, [](Banc &b) { return b.bascules == 1; }},
        {"play en lecture", {}, Qt::Key_MediaPlay, {}, {}, true, [](Banc &b) { return b.bascules == 0; }},
        {"stop en lecture", {}, Qt::Key_MediaStop, {}, {}, true, [](Banc &b) { return b.bascules == 1; }},
        {"ctrl+i", {}, Qt::Key_I, Qt::ControlModifier, {}, true,
         [](Banc &b) {
             // A repeat that toggled would hide the statistics the first press has just shown.
             b.touche(Qt::Key_I, true, Qt::ControlModifier);
             return b.c->_statsVisibles;
         }},
        {"chiffre 7", [](Banc &b) { b.duree = 100; }, Qt::Key_7, {}, QStringLiteral("7"), true,
         [](Banc &b) { return b.seekTo == std::vector<double>{70}; }},
        {"chiffre 0", {}, Qt::Key_0, {}, QStringLiteral("0"), true,
         [](Banc &b) { return b.seekTo == std::vector<double>{0}; }},
        {"chiffre sans duree", [](Banc &b) { b.duree = 0; }, Qt::Key_5, {}, QStringLiteral("5"), true,
         [](Banc &b) { return b.seekTo.empty(); }},
        {"0 avec la bande", [](Banc &b) { b.bande = true; }, Qt::Key_0, {}, QStringLiteral("0"), true,
         [](Banc &b) { return b.journal == std::vector<QString>{QStringLiteral("decalage0")}; }},
        {"S sur un film", {}, Qt::Key_S, {}, QStringLiteral("s"), false, [](Banc &b) { return b.intro == 0; }},
        {"S sur un episode", [](Banc &b) { b.episode = true; }, Qt::Key_S, {}, QStringLiteral("s"), true,
         [](Banc &b) { return b.intro == 1; }},
        {"Maj+S sur un episode", [](Banc &b) { b.episode = true; }, Qt::Key_S, Qt::ShiftModifier, QStringLiteral("S"),
         true, [](Banc &b) { return b.calibrage == 1; }},
        {"L sur un film", {}, Qt::Key_L, {}, QStringLiteral("l"), false, [](Banc &b) { return b.panneauBascule == 0; }},
        {"Entree sans chiffres", {}, Qt::Key_Return, {}, {}, false, [](Banc &) { return true; }},
        {"Entree avec chiffres",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             b.zapEnCours = true;
         },
         Qt::Key_Return, {}, {}, true, [](Banc &b) { return b.journal == std::vector<QString>{QStringLiteral("commitZap")}; }},
        // A remote has no L: in the living-room display OK on a live channel
        // opens the channel panel, once per press; on the desktop it stays unused.
        {"OK en direct au salon",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             b.salon = true;
         },
         Qt::Key_Return, {}, {}, true,
         [](Banc &b) {
             // The panel is open by now, so a repeat treated as a new press could act on it at
             // once. It must leave the panel open and send nothing to the deck.
             b.touche(Qt::Key_Return, true);
             return b.panneauBascule == 1 && b.panneauChaines && b.gestes.empty();
         }},
        {"Entree en direct sur le bureau", [](Banc &b) { b.direct = true; b.canZap = true; }, Qt::Key_Return, {}, {},
         false, [](Banc &b) { return b.panneauBascule == 0; }},
        {"OK au salon sur un film", [](Banc &b) { b.salon = true; }, Qt::Key_Return, {}, {}, false,
         [](Banc &b) { return b.panneauBascule == 0; }},
        {"droite en direct tenue",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
         },
         Qt::Key_Right, {}, {}, true,
         [](Banc &b) {
             // Held arrows change channel once and do not run on, and a live channel that can zap
             // gets no seek.
             b.touche(Qt::Key_Right, true);
             return b.zaps == std::vector<int>{1} && b.seekTo.empty();
         }},
        // On a live channel with the deck closed, Up and Down zap (Up is the
        // next channel), once per press; the page and channel keys likewise.
        {"haut en direct tenu", [](Banc &b) { b.direct = true; b.canZap = true; }, Qt::Key_Up, {}, {}, true,
         [](Banc &b) {
             b.touche(Qt::Key_Up, true);
             return b.zaps == std::vector<int>{1} && b.gestes.empty() && b.setVolume.empty();
         }},
        {"bas en direct", [](Banc &b) { b.direct = true; b.canZap = true; }, Qt::Key_Down, {}, {}, true,
         [](Banc &b) { return b.zaps == std::vector<int>{-1} && b.gestes.empty(); }},
        {"haut en direct, le pupitre ouvert",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             // With the focus on a control, Up has to move within the deck, so it no longer
             // changes channel.
             b.c->_pupitre.lieu = LieuFocus::commande;
         },
         Qt::Key_Up, {}, {}, true,
         [](Banc &b) { return b.zaps.empty() && b.gestes == std::vector<GestePupitre>{GestePupitre::haut}; }},
        {"haut sur une chaine sans zap", [](Banc &b) { b.direct = true; }, Qt::Key_Up, {}, {}, true,
         [](Banc &b) { return b.zaps.empty() && b.gestes == std::vector<GestePupitre>{GestePupitre::haut}; }},
        {"page haut, le pupitre ouvert",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             // Page keys have no role in moving the deck's focus, so unlike the arrows they zap
             // even while it is there.
             b.c->_pupitre.lieu = LieuFocus::pastille;
         },
         Qt::Key_PageUp, {}, {}, true, [](Banc &b) { return b.zaps == std::vector<int>{1}; }},
        {"chaine moins tenue", [](Banc &b) { b.direct = true; b.canZap = true; }, Qt::Key_ChannelDown, {}, {}, true,
         [](Banc &b) {
             b.touche(Qt::Key_ChannelDown, true);
             return b.zaps == std::vector<int>{-1};
         }},
        {"page haut sur un film", {}, Qt::Key_PageUp, {}, {}, false, [](Banc &b) { return b.zaps.empty(); }},
        // The open channel panel: the arrows and the page keys move its
        // selection (held keys run on), OK opens it, Back closes the panel.
        {"bas tenu dans le panneau",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             b.panneauChaines = true;
         },
         Qt::Key_Down, {}, {}, true,
         [](Banc &b) {
             // The loop's press and this repeat each move one row down; Page Up moves back by the
             // door's page of 6, hence {1, 1, -6}.
             b.touche(Qt::Key_Down, true);
             b.touche(Qt::Key_PageUp);
             return b.deplacements == std::vector<int>{1, 1, -6} && b.zaps.empty() && b.gestes.empty();
         }},
        {"OK dans le panneau", [](Banc &b) { b.direct = true; b.canZap = true; b.panneauChaines = true; },
         Qt::Key_Return, {}, {}, true,
         [](Banc &b) { return b.ouverturesDuPanneau == 1 && b.journal.empty() && b.gestes.empty(); }},
        {"OK dans le panneau avec des chiffres",
         [](Banc &b) {
             b.direct = true;
             b.canZap = true;
             b.panneauChaines = true;
             // Typed digits win over the highlighted row: OK confirms the number and leaves the
             // selection unopened.
             b.zapEnCours = true;
         },
         Qt::Key_Select, {}, {}, true,
         [](Banc &b) {
             return b.ouverturesDuPanneau == 0 && b.journal == std::vector<QString>{QStringLiteral("commitZap")};
         }},
        {"Echap dans le panneau", [](Banc &b) { b.direct = true; b.canZap = true; b.panneauChaines = true; },
         Qt::Key_Escape, {}, {}, true,
         [](Banc &b) { return b.panneauBascule == 1 && !b.panneauChaines && b.sorties == 0; }},
        {"chiffre en direct sans zap", [](Banc &b) { b.direct = true; }, Qt::Key_4, {}, QStringLiteral("4"), false,
         [](Banc &b) { return b.chiffres.empty(); }},
        {"chiffre en direct", [](Banc &b) { b.direct = true; b.canZap = true; }, Qt::Key_4, {}, QStringLiteral("4"),
         true, [](Banc &b) { return b.chiffres == std::vector<int>{4}; }},
        {"F", {}, Qt::Key_F, {}, QStringLiteral("f"), true, [](Banc &b) { return b.c->_fullscreen; }},
        {"autre", {}, Qt::Key_Q, {}, QStringLiteral("q"), false, [](Banc &) { return true; }},
        {"OK au pupitre", {}, Qt::Key_Select, {}, {}, true,
         [](Banc &b) { return b.gestes == std::vector<GestePupitre>{GestePupitre::valider}; }},
        {"Echap avec une offre", [](Banc &b) { b.invite = Invite::passerIntro; }, Qt::Key_Escape, {}, {}, true,
         [](Banc &b) { return b.gestes == std::vector<GestePupitre>{GestePupitre::retour} && b.sorties == 0; }},
        {"gauche repetee sur une commande", [](Banc &b) { b.c->_pupitre.lieu = LieuFocus::commande; }, Qt::Key_Left,
         {}, {}, true,
         [](Banc &b) {
             // On a control the repeat is swallowed, so holding the arrow moves the focus by one
             // step and does not race along the row.
             b.touche(Qt::Key_Left, true);
             return b.gestes.size() == 1 && !b.c->_gesteRepete;
         }},
        {"droite repetee sur la barre", [](Banc &b) { b.c->_pupitre.lieu = LieuFocus::barre; }, Qt::Key_Right, {}, {},
         true,
         [](Banc &b) {
             // On the bar repeats pass through, marked as such, because holding the arrow there is
             // how one scrubs.
             b.touche(Qt::Key_Right, true);
             return b.gestes.size() == 2 && b.c->_gesteRepete;
         }},
    };
    for (const Cas &x : cas) {
        Banc b;
        // Rows without preparation hold an empty function, and calling that would throw.
        if (x.avant)
            x.avant(b);
        EXPECT_EQ(b.touche(x.touche, false, x.mod, x.texte), x.gere) << x.nom;
        EXPECT_TRUE(x.effet(b)) << x.nom;
    }
}

TEST(CommandesDuLecteur, LaChaineDEchapUnPasParAppui)
{
    Banc b;
    b.direct = false;
    b.position = 30;
    // Every layer Escape can close is raised at once: scrub, typed digits, channel panel,
    // statistics and full screen. The order in which they fall is then decided by the handler
    // alone.
    b.c->_prendreBarre(50);
    b.zapEnCours = true;
    b.panneauChaines = true;
    b.c->_statsVisibles = true;
    b.c->_toggleFullscreen();
    // Runs the window's callback, so that full screen is fully entered before Escape has to leave
    // it.
    b.pleinEcranEnAttente.back()();

    b.touche(Qt::Key_Escape);
    EXPECT_FALSE(b.c->defilementActif());
    // The first step cancels the scrub and goes back to where the engine stood when the bar was
    // taken, 30, and not to the aimed 50.
    EXPECT_EQ(b.seekTo.back(), 30);
    // Without this rule a held Escape would run through the whole chain and leave the page.
    b.touche(Qt::Key_Escape, true); // repeats do nothing
    EXPECT_EQ(b.annulationsZap, 0);
    b.touche(Qt::Key_Back);
    EXPECT_EQ(b.annulationsZap, 1);
    b.touche(Qt::Key_Escape);
    EXPECT_FALSE(b.panneauChaines);
    b.touche(Qt::Key_Escape);
    EXPECT_FALSE(b.c->_statsVisibles);
    EXPECT_TRUE(b.c->_fullscreen);
    b.touche(Qt::Key_Escape);
    EXPECT_FALSE(b.c->_fullscreen);
    EXPECT_EQ(b.sorties, 0);
    b.touche(Qt::Key_Escape);
    EXPECT_EQ(b.sorties, 1);

    // With the error view, only Back acts.
    Banc e;
    // An error outranks the focus: Space is refused and playback untouched, the focus is sent
    // outside, and a repeated Escape is refused too. Only a fresh press leaves the page.
    e.erreur = true;
    e.c->_pupitre.lieu = LieuFocus::commande;
    EXPECT_FALSE(e.touche(Qt::Key_Space));
    EXPECT_EQ(e.c->_pupitre.lieu, LieuFocus::dehors);
    EXPECT_FALSE(e.touche(Qt::Key_Escape, true));
    EXPECT_TRUE(e.touche(Qt::Key_Escape));
    EXPECT_EQ(e.sorties, 1);
    EXPECT_EQ(e.bascules, 0);
}

TEST(CommandesDuLecteur, LesSuivantsPrennentLesFlechesSelonLaZone)
{
    Banc b;
    b.suivants = true;
    std::vector<GestePupitre> suivants;
    // Read by the door through a pointer, so changing it later in the test changes the answer to
    // the next key.
    ZoneSuivants zone = ZoneSuivants::cartes;
    int revenu = 0;
    // The up-next panel open over its zone.
    struct Porte final : PorteDesCommandes
    {
        // Only what this test needs is overridden; the other calls fall to the base class's own
        // defaults and record nothing on the bench.
        bool suivantsOuverts() const override { return true; }
        ZoneSuivants zoneSuivants() const override { return *zone; }
        void jouerGesteDesSuivants(GestePupitre g) override { suivants->push_back(g); }
        void revenirDeLaLigne() override { ++*revenu; }
        void jouerGeste(GestePupitre g) override { gestes->push_back(g); }
        ZoneSuivants *zone = nullptr;
        std::vector<GestePupitre> *suivants = nullptr;
        int *revenu = nullptr;
        std::vector<GestePupitre> *gestes = nullptr;
    };
    auto p = std::make_unique<Porte>();
    p->zone = &zone;
    p->suivants = &suivants;
    p->revenu = &revenu;
    p->gestes = &b.gestes;
    // The commands are rebuilt on the new door before its ownership moves to the bench. Moving the
    // unique_ptr leaves the object at the same address, so the reference stays valid.
    b.c = std::make_unique<CommandesDuLecteur>(*p);
    b.autrePorte = std::move(p);
    // Over the cards, Right is passed on both when pressed and when held, but a held Down is
    // swallowed: two gestures out of three keys.
    EXPECT_TRUE(b.touche(Qt::Key_Right));
    EXPECT_TRUE(b.touche(Qt::Key_Right, true));
    EXPECT_TRUE(b.touche(Qt::Key_Down, true)); // dropped
    EXPECT_EQ(suivants.size(), 2u);
    // On the line, Up goes back to the cards' side and takes the focus off the deck, while Down is
    // handed to the deck as an ordinary gesture.
    zone = ZoneSuivants::ligne;
    b.c->_pupitre.lieu = LieuFocus::pastille;
    EXPECT_TRUE(b.touche(Qt::Key_Up));
    EXPECT_EQ(revenu, 1);
    EXPECT_EQ(b.c->_pupitre.lieu, LieuFocus::dehors);
    EXPECT_TRUE(b.touche(Qt::Key_Down));
    EXPECT_EQ(b.gestes, std::vector<GestePupitre>{GestePupitre::bas});
}

// ---- Pointer, touch, full screen

TEST(CommandesDuLecteur, ClicsToucherEtPleinEcran)
{
    {
        Banc b;
        // A mouse click pauses at once and does not wait to see whether a second follows. The
        // second, 299 ms later and 99 pixels away, still makes a double click: it undoes the pause
        // and goes full screen.
        b.c->_tapSurLImage(SortePointeur::souris, {100, 100});
        EXPECT_FALSE(b.enLecture);
        b.attendre(299ms);
        b.c->_tapSurLImage(SortePointeur::souris, {199, 100});
        EXPECT_TRUE(b.enLecture);
        EXPECT_TRUE(b.c->_fullscreen);
        // The chrome's flag goes up before the window is asked.
        EXPECT_EQ(b.drapeaux, std::vector<bool>{true});
        ASSERT_EQ(b.pleinEcranEnAttente.size(), 1u);
        // Entering is complete only now. The F key then queues the request to leave, which becomes
        // entry 1.
        b.pleinEcranEnAttente[0]();
        b.touche(Qt::Key_F);
        EXPECT_EQ(b.drapeaux, std::vector<bool>{true}); // lowered only once the window has left
        b.pleinEcranEnAttente[1]();
        EXPECT_EQ(b.drapeaux, (std::vector<bool>{true, false}));
    }
    {
        Banc b;
        // By touch, a tap on a bare picture only brings the chrome back; playback toggles on the
        // next tap, once the chrome is visible.
        b.c->_overlayVisible = false;
        b.c->_tapSurLImage(SortePointeur::toucher, {10, 10});
        EXPECT_TRUE(b.enLecture);
        EXPECT_TRUE(b.c->_overlayVisible);
        b.c->_tapSurLImage(SortePointeur::toucher, {10, 10});
        EXPECT_FALSE(b.enLecture);
    }
    {
        Banc b;
        // Two side double taps are gathered like the remote's relative steps: 10 + 10 goes out as
        // a single seek of 20. The same gesture with a mouse goes full screen.
        b.c->doubleTapDeCote(10, SortePointeur::toucher);
        b.c->doubleTapDeCote(10, SortePointeur::toucher);
        b.attendre(300ms);
        EXPECT_EQ(b.seekBy, std::vector<double>{20});
        b.c->doubleTapDeCote(-10, SortePointeur::souris);
        EXPECT_TRUE(b.c->_fullscreen);
    }
    {
        Banc b;
        // With the focus inside a panel, a click on the picture dismisses the panel and must not
        // pause the film as well.
        b.c->_pupitre.lieu = LieuFocus::panneau;
        b.c->_tapSurLImage(SortePointeur::souris, {10, 10});
        EXPECT_TRUE(b.enLecture);
        EXPECT_NE(b.c->_pupitre.lieu, LieuFocus::panneau);
    }
}

// ---- Scrub previews

TEST(CommandesDuLecteur, IntervallesDesApercus)
{
    struct Cas {
        std::optional<QString> texte;
        int pointeur, telecommande;
    };
    // The stored value is the pointer's interval, held between 80 and 800 ms, with 120 when absent
    // or unreadable. The remote's does not go below 250 here: 30 gives 80 and 250, while 5000
    // gives 800 for both.
    for (const Cas &x : {Cas{QStringLiteral("30"), 80, 250}, Cas{QStringLiteral("5000"), 800, 800},
                         Cas{QStringLiteral("abc"), 120, 250}, Cas{std::nullopt, 120, 250}}) {
        Banc b;
        if (x.texte)
            b.kv[QStringLiteral("pref.apercu_plancher_ms")] = *x.texte;
        const ApercuDefilement &a = b.c->_apercuDeLaSession();
        EXPECT_EQ(a.plancherPointeur(), x.pointeur);
        EXPECT_EQ(a.plancherTelecommande(), x.telecommande);
    }
}

// Gives the database test its own suite name on top of the temporary folder fixture.
class ApercusSurLaBase : public DossierTemporaire
{
};

TEST_F(ApercusSurLaBase, DesApercusLentsLesEteignentPourLAppareil)
{
    auto db = TorvDb::open(chemin());
    TorvPrefs prefs(*db);
    (void)prefs.lire(QStringLiteral("pref.apercu_defilement")); // cached as absent
    int versions = 0;
    Banc b;
    // Writes to the table, then drops the preference cache. Without the second step the absence
    // cached above would still be returned and the new value would go unseen.
    b.ecrire = [&](const QString &k, const QString &v) {
        db->setKv(k, v);
        prefs.oublier();
        ++versions;
    };
    b.c->_prendreBarre(10);
    // Taking the bar sends a preview right away, which is the first one to be timed.
    EXPECT_EQ(b.seekRapide.size(), 1u);
    double cible = 10;
    // Each delay is how long one preview takes to show. Four of the five exceed 600 ms; the single
    // quick one, 200 ms, is not enough to keep previews on.
    for (int delai : {700, 650, 200, 900, 610}) {
        b.attendre(std::chrono::milliseconds(delai));
        // The engine reports the exact place last asked for, which completes the preview in flight
        // and lets its delay be measured.
        b.position = b.seekRapide.back();
        ASSERT_TRUE(b.abonne);
        b.abonne(b.position);
        // Moves 20 s each time so that every target is new; the last, 110, stays within the 120 s
        // duration.
        cible += 20;
        b.c->_viserBarre(cible); // past the pointer interval: sent at once
    }
    EXPECT_TRUE(b.c->apercu()->eteint());
    // The choice must be found both in the table and through the preference cache. It is written
    // once, under its own key alone, and the viewer is told once.
    EXPECT_EQ(db->getKv(QStringLiteral("pref.apercu_defilement")), QStringLiteral("non"));
    EXPECT_EQ(prefs.lire(QStringLiteral("pref.apercu_defilement")), QStringLiteral("non"));
    EXPECT_FALSE(db->getKv(QStringLiteral("pref.at.apercu_defilement")));
    EXPECT_EQ(versions, 1);
    EXPECT_EQ(b.flashes, std::vector<QString>{QStringLiteral("Aperçu désactivé sur cet appareil : le flux ne suit pas.")});
    // Once off, previews stay off for the scrub in progress: a further aim sends nothing, even
    // after 2 s.
    const auto envoyes = b.seekRapide.size();
    b.c->_viserBarre(100);
    b.attendre(2s);
    EXPECT_EQ(b.seekRapide.size(), envoyes);
}

TEST(CommandesDuLecteur, SansApercuLeGlisserNeChercheQuAuLacher)
{
    Banc b;
    b.kv[QStringLiteral("pref.apercu_defilement")] = QStringLiteral("non");
    b.c->_prendreBarre(20);
    for (double c : {30.0, 40.0, 50.0}) {
        b.attendre(100ms);
        b.c->_viserBarre(c);
    }
    EXPECT_TRUE(b.enLecture); // no preview pause
    EXPECT_FALSE(b.c->_attenteApercu);
    b.c->_lacherBarre(55);
    // Dragging moved only the target. The release makes one exact seek to its own position, 55,
    // and not to the last aim, 50.
    EXPECT_TRUE(b.seekRapide.empty());
    EXPECT_EQ(b.seekTo, std::vector<double>{55});
}

TEST(CommandesDuLecteur, UnApercuSansMouvementSAcheveApres1500ms)
{
    Banc b;
    b.position = 10;
    // Only 0.2 s from the engine's position, so the preview causes hardly any movement by which
    // its arrival could be recognised.
    b.c->_prendreBarre(10.2);
    EXPECT_EQ(b.seekRapide.size(), 1u);
    // Held back while the first preview is in flight: one is sent at a time, and this target waits
    // its turn.
    b.c->_viserBarre(40);
    b.attendre(300ms);
    EXPECT_TRUE(b.c->_attenteApercu); // the edge shows its waiting mark
    b.abonne(10.1);                   // the engine has not moved by 250 ms
    // 1300 ms after the first preview it still blocks the next. At 1600 ms the 1500 ms limit has
    // passed, it is taken as finished, and the waiting target, 40, goes out.
    b.attendre(1000ms);
    EXPECT_EQ(b.seekRapide.size(), 1u);
    b.attendre(300ms);
    EXPECT_EQ(b.seekRapide, (std::vector<double>{10.2, 40}));
    // Releasing ends the position subscription, makes the exact seek even though a preview to 40
    // was already sent, and leaves the film playing.
    b.c->_lacherBarre(40);
    EXPECT_FALSE(b.abonne);
    EXPECT_EQ(b.seekTo, std::vector<double>{40});
    EXPECT_TRUE(b.enLecture);
}

} // namespace
