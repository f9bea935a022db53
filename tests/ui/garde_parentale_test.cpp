// labels: ui
// The parental code: which codes open each guarded action, the code pad and
// the new-code dialog in a real window with real keys and clicks (French and
// English), and the proof the router holds while a kids profile stays in the
// settings pages.
#include "app/essais_du_code.h"
#include "app/garde_parentale.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/couches.h"
#include "core/db.h"
#include "core/prefs.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace quelso;
using namespace quelso::test;

namespace {

// A null code means the profile has none. It is kept apart from an empty one, so that the tests
// can feed both forms to codesExiges. The name is read as UTF-8 because some of them carry
// accents.
Profile profil(qint64 id, const char *nom, std::optional<QString> code, bool enfant = false)
{
    Profile p;
    p.id = id;
    p.name = QString::fromUtf8(nom);
    p.pin = std::move(code);
    p.isKids = enfant;
    return p;
}

// Where the outcome of a coroutine lands. Check fini before trusting valeur: until then it holds
// T's default, which for an optional looks just like a dismissed dialog.
template <typename T>
struct Suivi
{
    bool fini = false;
    T valeur{};
};

// Takes over the task and returns at once, so the test can go on typing while the dialog waits.
// The callback holds its own reference to the result, which therefore stays valid even if the test
// drops its pointer first. A task that is already finished must fill it during this call: the
// check with no code to prove relies on that.
template <typename T>
std::shared_ptr<Suivi<T>> suivre(QCoro::Task<T> &&tache)
{
    auto s = std::make_shared<Suivi<T>>();
    QCoro::connect(std::move(tache), qApp, [s](const T &v) {
        s->fini = true;
        s->valeur = v;
    });
    return s;
}

// Only the page that opens the dialogs is here. The field, its line and the buttons are not part
// of this scene, so finding "champCode" or "action0" by name tells that a dialog has been built.
const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 900; height: 600; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Item { objectName: "page"; anchors.fill: parent }
        }
    }
}
)";

// The interface language and remote mode are shared by the whole process, so each test starts in
// pointer mode and hands French back at the end.
class GardeParentaleEcran : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override { ModeTelecommande::definir(false); }
    void TearDown() override
    {
        // The language loops end on English, which would otherwise leak into whichever test runs
        // next.
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
};

// Sends one press and release per character to the window, not to the field: whatever has the
// focus receives them. Only Latin-1 characters can be typed this way.
void taperTexte(FenetreQml &f, const QString &texte)
{
    for (QChar c : texte)
        QTest::keyClick(f.fenetre(), c.toLatin1());
}

// A missing field gives a marker instead of an empty text, so a check for a cleared field fails if
// the dialog has closed.
QString texteDuChamp(FenetreQml &f)
{
    QQuickItem *champ = f.item(QStringLiteral("champCode"));
    return champ ? champ->property("text").toString() : QStringLiteral("<absent>");
}

// The hint, the error and the countdown all show in this one line. A hidden or missing line reads
// as empty, so leftover text in an invisible item does not count.
QString ligneDuChamp(FenetreQml &f)
{
    QQuickItem *ligne = f.item(QStringLiteral("ligneDuChamp"));
    return ligne && ligne->isVisible() ? ligne->property("text").toString() : QString();
}

} // namespace

// Lists are compared in order, so the expected codes follow the order of the profiles. In foyer,
// leaving a kids profile takes 1234 from Papa, drops Maman's duplicate, takes 5678 from Tante,
// skips Libre and Vide, and leaves out Léo's 0007 because he is a child.
TEST(GardeParentale, CodesExiges)
{
    const Profile papa = profil(1, "Papa", QStringLiteral("1234"));
    const Profile maman = profil(2, "Maman", QStringLiteral("1234")); // the same code: counted once
    const Profile tante = profil(3, "Tante", QStringLiteral("5678"));
    const Profile libre = profil(4, "Libre", std::nullopt);
    const Profile vide = profil(5, "Vide", QString()); // an empty code is no code
    const Profile kid = profil(6, "Léo", QStringLiteral("0007"), true);
    const Profile kidLibre = profil(7, "Zoé", std::nullopt, true);
    const std::vector<Profile> foyer{papa, maman, tante, libre, vide, kid, kidLibre};
    // Here a child holds the only code, which tells "no adult code" apart from "no code at all" in
    // aucunCode below.
    const std::vector<Profile> sansCodeAdulte{libre, vide, kid, kidLibre};
    const std::vector<Profile> aucunCode{libre, vide, kidLibre};
    const std::optional<Profile> aucun;
    using G = GesteProtege;
    struct Cas
    {
        const char *quoi;
        G geste;
        // A reference, so the household lists above must outlive the table.
        const std::vector<Profile> &tous;
        std::optional<Profile> actif;
        std::optional<Profile> cible;
        QStringList attendu;
    };
    const Cas table[] = {
        {"entrer: the target's own code only", G::entrer, foyer, aucun, kid, {"0007"}},
        {"entrer: household codes do not open another", G::entrer, foyer, aucun, tante, {"5678"}},
        {"entrer: no code, nothing asked", G::entrer, foyer, aucun, libre, {}},
        {"entrer: empty code, nothing asked", G::entrer, foyer, aucun, vide, {}},
        {"entrer: no target", G::entrer, foyer, aucun, aucun, {}},
        {"quitterEnfant: no active profile", G::quitterEnfant, foyer, aucun, aucun, {}},
        {"quitterEnfant: adult active", G::quitterEnfant, foyer, papa, aucun, {}},
        {"quitterEnfant: kids, household codes once each", G::quitterEnfant, foyer, kid, aucun, {"1234", "5678"}},
        {"quitterEnfant: kids, no adult code", G::quitterEnfant, sansCodeAdulte, kid, aucun, {}},
        {"lever: household codes preferred", G::lever, foyer, aucun, kid, {"1234", "5678"}},
        {"lever: no adult code, the target's own", G::lever, sansCodeAdulte, aucun, kid, {"0007"}},
        {"lever: no code anywhere", G::lever, aucunCode, aucun, kidLibre, {}},
        {"protegerAutrui: the active profile itself", G::protegerAutrui, foyer, libre, libre, {}},
        {"protegerAutrui: another, as lever", G::protegerAutrui, foyer, libre, kidLibre, {"1234", "5678"}},
        {"protegerAutrui: no target", G::protegerAutrui, foyer, libre, aucun, {}},
        {"protegerAutrui: another, no adult code", G::protegerAutrui, sansCodeAdulte, libre, kid, {"0007"}},
    };
    for (const Cas &c : table)
        EXPECT_EQ(codesExiges(c.geste, c.tous, c.actif, c.cible), c.attendu) << c.quoi;

    // From a kids profile to a protected one: one pad when the target's code
    // is a household code (Papa's), two when it is another kid's own.
    const QStringList quitter = codesExiges(G::quitterEnfant, foyer, kid, aucun);
    // Leaving asks for 1234 or 5678, and Papa's 1234 is one of them.
    EXPECT_TRUE(unSeulCodeSuffit(quitter, codesExiges(G::entrer, foyer, kid, papa)));
    // Max's 4242 is not a household code, so proving an adult code says nothing about his.
    EXPECT_FALSE(unSeulCodeSuffit(quitter, codesExiges(G::entrer, foyer, kid, profil(8, "Max", QStringLiteral("4242"), true))));
    // An empty list on either side gives false: with nothing to ask for one of the two steps,
    // there is no pair of pads to merge.
    EXPECT_FALSE(unSeulCodeSuffit(quitter, codesExiges(G::entrer, foyer, kid, libre)));
    EXPECT_FALSE(unSeulCodeSuffit({}, codesExiges(G::entrer, foyer, kid, papa)));
}

// Runs the whole scenario once per language, each time in a new window: no code needed, filtered
// typing, wrong codes, a right one, then the two ways of giving up.
TEST_F(GardeParentaleEcran, LePaveNAccepteQueLesBonsCodes)
{
    struct Langue
    {
        const char *code;
        const char *titre;
        const char *erreur;
    };
    for (const Langue &l : {Langue{"fr", "Code parental", "Code incorrect"}, Langue{"en", "Parental code", "Wrong code"}}) {
        // Set before the window exists, so that every text is built in the language under test.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l.code), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *page = f.item(QStringLiteral("page"));

        // Nothing to prove: true at once, no dialog.
        auto libre = suivre(prouverCode({}, page, QStringLiteral("x")));
        EXPECT_TRUE(libre->fini && libre->valeur);
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);

        // Either code opens. The second one is used below, to show that the pad looks beyond the
        // first.
        auto r = suivre(prouverCode({QStringLiteral("1234"), QStringLiteral("9999")}, page,
                                    QString::fromUtf8(l.titre)));
        // The dialog appears through the event loop. Keys sent before its field has the focus
        // would go elsewhere.
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus();
        })) << "the field takes the focus";
        EXPECT_EQ(f.item(QStringLiteral("titre"))->property("text").toString(), QString::fromUtf8(l.titre));
        // Letters and a fifth digit never get in.
        taperTexte(f, QStringLiteral("a1b2c34-5"));
        // The letters are dropped, 1, 2, 3 and 4 fill the field, then the dash and the 5 are
        // refused. The result happens to be a right code, yet the pad stays open: only Enter or
        // the button submits.
        EXPECT_EQ(texteDuChamp(f), QStringLiteral("1234"));
        // Wrong code by Enter: the error, the field cleared, the pad still open.
        for (int i = 0; i < 4; ++i)
            f.taper(Qt::Key_Backspace);
        taperTexte(f, QStringLiteral("0000"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("pave_saisi_%1").arg(QLatin1String(l.code)));
        f.taper(Qt::Key_Return);
        EXPECT_EQ(ligneDuChamp(f), QString::fromUtf8(l.erreur));
        EXPECT_EQ(texteDuChamp(f), QString());
        // A wrong code does not end the task with false; that answer is kept for giving up.
        EXPECT_FALSE(r->fini);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("pave_erreur_%1").arg(QLatin1String(l.code)));
        // Any number of tries; then a right one by the filled button, clicked.
        taperTexte(f, QStringLiteral("1111"));
        f.taper(Qt::Key_Return);
        EXPECT_FALSE(r->fini);
        // Two wrong codes so far, one short of the three that start a wait, so this one is
        // examined at once.
        taperTexte(f, QStringLiteral("9999"));
        QQuickItem *valider = f.item(QStringLiteral("action1"));
        ASSERT_NE(valider, nullptr);
        // The click needs window coordinates, hence the mapping of the button's centre.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          valider->mapToScene(QPointF(valider->width() / 2, valider->height() / 2)).toPoint());
        ASSERT_TRUE(attendreQue([&] { return r->fini; }));
        EXPECT_TRUE(r->valeur);

        // Escape dismisses: false. Cancel: false.
        auto echap = suivre(prouverCode({QStringLiteral("1234")}, page, QString::fromUtf8(l.titre)));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("champCode")) != nullptr; }));
        // A right code that is typed but not submitted must not count when Escape follows.
        taperTexte(f, QStringLiteral("1234"));
        f.taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return echap->fini; }));
        EXPECT_FALSE(echap->valeur);
        auto annule = suivre(prouverCode({QStringLiteral("1234")}, page, QString::fromUtf8(l.titre)));
        // action0 is the cancelling button, action1 the confirming one.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("action0")) != nullptr; }));
        QQuickItem *annuler = f.item(QStringLiteral("action0"));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          annuler->mapToScene(QPointF(annuler->width() / 2, annuler->height() / 2)).toPoint());
        ASSERT_TRUE(attendreQue([&] { return annule->fini; }));
        EXPECT_FALSE(annule->valeur);
    }
}

// The result has three forms: four digits for a new code, an empty string to remove the code, and
// no value when the dialog is dismissed. A caller that mixes up the last two would delete a code
// on Escape.
TEST_F(GardeParentaleEcran, LeNouveauCodeFaitQuatreChiffresOuRien)
{
    for (const char *langue : {"fr", "en"}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        const bool fr = QLatin1String(langue) == QLatin1String("fr");
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *page = f.item(QStringLiteral("page"));

        auto r = suivre(saisirCode(page, fr ? QStringLiteral("Nouveau code pour Léo") : QStringLiteral("New code for Léo")));
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus();
        }));
        EXPECT_EQ(ligneDuChamp(f), fr ? QStringLiteral("4 chiffres — vide pour retirer le code")
                                      : QStringLiteral("4 digits — leave empty to remove the code"));
        // The x is filtered out, which leaves two digits: neither a full code nor an empty field,
        // so saving is refused.
        taperTexte(f, QStringLiteral("1x2"));
        QQuickItem *enregistrer = f.item(QStringLiteral("action1"));
        ASSERT_NE(enregistrer, nullptr);
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          enregistrer->mapToScene(QPointF(enregistrer->width() / 2, enregistrer->height() / 2)).toPoint());
        EXPECT_EQ(ligneDuChamp(f), fr ? QStringLiteral("Le code doit faire 4 chiffres")
                                      : QStringLiteral("The code must be 4 digits"));
        // Unlike the pad, which clears a wrong code, this dialog lets the user complete the entry:
        // 34 is added to the 12 below.
        EXPECT_EQ(texteDuChamp(f), QStringLiteral("12")) << "what was typed is kept";
        EXPECT_FALSE(r->fini);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("nouveau_code_%1").arg(QLatin1String(langue)));
        taperTexte(f, QStringLiteral("34"));
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return r->fini; }));
        EXPECT_EQ(r->valeur, std::optional<QString>(QStringLiteral("1234")));

        // Empty: the code is removed.
        auto retrait = suivre(saisirCode(page, QStringLiteral("t")));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("champCode")) != nullptr; }));
        // The Enter that follows is the only key sent, so it must not leave before the field can
        // receive it.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("champCode"))->hasActiveFocus(); }));
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return retrait->fini; }));
        // An optional that holds an empty string, not an empty optional.
        EXPECT_EQ(retrait->valeur, std::optional<QString>(QString()));

        // Escape: nothing.
        auto echap = suivre(saisirCode(page, QStringLiteral("t")));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("champCode")) != nullptr; }));
        taperTexte(f, QStringLiteral("5555"));
        f.taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return echap->fini; }));
        // 5555 would be a valid code, but Escape discards it and leaves the existing one alone.
        EXPECT_FALSE(echap->valeur.has_value());
    }
}

TEST(GardeParentale, LesEssaisAttendentDePlusEnPlusEtLeCompteSurvitAuRedemarrage)
{
    using namespace std::chrono_literals;
    // Two mistakes are free, the third costs 30 s, and the wait grows up to an hour at the eighth.
    // The row with 40 checks that it stays there.
    const std::pair<int, std::chrono::seconds> paliers[] = {{0, 0s},   {2, 0s},    {3, 30s},   {4, 60s},
                                                            {5, 120s}, {6, 300s}, {7, 900s}, {8, 3600s}, {40, 3600s}};
    for (const auto &[echecs, attente] : paliers)
        EXPECT_EQ(EssaisDuCode::attenteApres(echecs), attente) << echecs;
    // Rounded up, so the text never promises too short a wait: 29,001 ms reads 30 s and 61 s reads
    // 2 min. Seconds are used below one minute, so 59,000 ms is still 59 s.
    const std::pair<qint64, const char *> textes[] = {
        {1, "1 s"}, {29'001, "30 s"}, {59'000, "59 s"}, {60'000, "1 min"}, {61'000, "2 min"}, {3'600'000, "1 h"}};
    for (const auto &[ms, texte] : textes)
        EXPECT_EQ(EssaisDuCode::texteDeLAttente(ms), QString::fromLatin1(texte)) << ms;

    QTemporaryDir dossier;
    // Replaces the wall clock simply by existing. It is declared outside both blocks so that the
    // two runs share one timeline.
    HorlogeMuraleFactice horloge(QDateTime::fromSecsSinceEpoch(1'750'000'000));
    {
        auto db = TorvDb::open(dossier.path());
        TorvPrefs prefs(*db);
        EssaisDuCode essais(&prefs);
        // Failures are noted back to back at the same instant: the count rises even while a wait
        // is running, and the fourth one sets 60 s.
        for (int i = 0; i < 4; ++i)
            essais.noterEchec();
        EXPECT_EQ(essais.attenteRestanteMs(), 60'000);
    }
    // Another run over the same file: the count and the wait are still there.
    horloge.poser(QDateTime::fromSecsSinceEpoch(1'750'000'020));
    {
        auto db = TorvDb::open(dossier.path());
        TorvPrefs prefs(*db);
        EssaisDuCode essais(&prefs);
        EXPECT_EQ(essais.echecs(), 4);
        // 20 s have passed between the two runs, so 60 − 20 = 40 s are left. Restarting the
        // application neither clears nor restarts the wait.
        EXPECT_EQ(essais.attenteRestanteMs(), 40'000);
        // The next wrong code, once the wait is over, waits longer.
        horloge.poser(QDateTime::fromSecsSinceEpoch(1'750'000'061));
        // 61 s after the failures, the remainder stops at zero instead of going negative.
        EXPECT_EQ(essais.attenteRestanteMs(), 0);
        essais.noterEchec();
        // The fifth failure gives 120 s, counted from this moment and not from the earlier ones.
        EXPECT_EQ(essais.attenteRestanteMs(), 120'000);
        // A right code clears both.
        essais.noterReussite();
        EXPECT_EQ(essais.echecs(), 0);
        EXPECT_EQ(essais.attenteRestanteMs(), 0);
    }
}

// On the pad, with real keys: three wrong codes, then the pad takes no code,
// not even the right one, and counts down; once the wait is over the right
// code opens. In both languages.
TEST_F(GardeParentaleEcran, ApresTroisCodesFauxLePaveFaitAttendre)
{
    struct Langue {
        const char *code;
        const char *attente30;
        const char *attente29;
    };
    for (const Langue &l : {Langue{"fr", "Trop d'essais. Réessayez dans 30 s.", "Trop d'essais. Réessayez dans 29 s."},
                            Langue{"en", "Too many tries. Try again in 30 s.", "Too many tries. Try again in 29 s."}}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l.code), QStringLiteral("auto"));
        // Time stands still unless the test moves it, so the seconds shown can be compared exactly
        // however slow the machine is. Each language starts again from the same instant.
        HorlogeMuraleFactice horloge(QDateTime::fromSecsSinceEpoch(1'750'000'000));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        auto r = suivre(prouverCode({QStringLiteral("1234")}, f.item(QStringLiteral("page")), QStringLiteral("Code")));
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus();
        }));
        // A wrong code empties the field, so each one is typed into a clean field. The third
        // triggers the wait.
        for (const char *faux : {"0000", "1111", "2222"}) {
            taperTexte(f, QString::fromLatin1(faux));
            f.taper(Qt::Key_Return);
        }
        EXPECT_EQ(ligneDuChamp(f), QString::fromUtf8(l.attente30));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("pave_attente_%1").arg(QLatin1String(l.code)));
        // The right code is not even looked at.
        taperTexte(f, QStringLiteral("1234"));
        f.taper(Qt::Key_Return);
        EXPECT_FALSE(r->fini);
        // The field is emptied although the code was right. The try is not counted as a failure
        // either: a fourth one would give 60 s, while the line below must go on from 30 to 29.
        EXPECT_EQ(texteDuChamp(f), QString());
        // The line counts down.
        horloge.poser(QDateTime::fromSecsSinceEpoch(1'750'000'001));
        // Moving the clock does not redraw anything by itself, so the test leaves the pad real
        // time to refresh its line.
        EXPECT_TRUE(attendreQue([&] { return ligneDuChamp(f) == QString::fromUtf8(l.attente29); }))
            << ligneDuChamp(f).toStdString();
        // Over: the line says nothing of a wait, and the right code opens.
        horloge.poser(QDateTime::fromSecsSinceEpoch(1'750'000'031));
        // The first twelve characters stop before the number of seconds, so they match the waiting
        // message at any point of the countdown.
        const QString debut = QString::fromUtf8(l.attente30).left(12);
        EXPECT_TRUE(attendreQue([&] { return !ligneDuChamp(f).startsWith(debut); })) << ligneDuChamp(f).toStdString();
        taperTexte(f, QStringLiteral("1234"));
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return r->fini; }));
        EXPECT_TRUE(r->valeur);
        // A count carried over from the first language would make the third wrong code of the
        // second one the sixth, with a wait of 300 s instead of 30 s.
        EXPECT_EQ(EssaisDuCode(nullptr).echecs(), 0);
    }
}

TEST(GardeParentale, LaPreuveTenueDansLesReglages)
{
    TorvRouteur &routeur = *TorvRouteur::instance();
    // The router is a single shared object, so the test starts from a fresh history and puts it
    // back the same way at the end.
    routeur.recommencer();
    FaitsDeRedirection faits{.sourcesPresentes = true, .chargementTermine = true, .profilEntre = true,
                             .profilEnfant = true, .idProfilActif = 6};
    ConditionsDeRedirection::definirEnMemoire(faits);
    int demandes = 0;
    bool prouve = false;
    // Stands in for the pad: it counts the requests and answers with the current value of prouve.
    // It refers to local variables, so it must be uninstalled before the test returns.
    PreuveParentale::installer([&](GesteProtege geste) -> QCoro::Task<bool> {
        EXPECT_EQ(geste, GesteProtege::quitterEnfant);
        ++demandes;
        co_return prouve;
    });
    // go replaces the location while push stacks a page that pop can leave. The short wait runs
    // the event loop, so that the redirection and its proof can proceed.
    const auto aller = [&](const char *uri, bool pousser = false) {
        if (pousser)
            routeur.push(QString::fromLatin1(uri));
        else
            routeur.go(QString::fromLatin1(uri));
        QTest::qWait(1);
    };
    aller("/live");
    // Refused: back to the start, and the next try asks again.
    aller("/settings");
    EXPECT_EQ(demandes, 1);
    // A refusal leads to the start page, not back to /live where the user came from.
    EXPECT_TRUE(attendreQue([&] { return routeur.emplacement() == QStringLiteral("/"); }));
    prouve = true;
    aller("/settings");
    EXPECT_EQ(demandes, 2);
    EXPECT_TRUE(attendreQue([&] { return routeur.emplacement() == QStringLiteral("/settings"); }));
    // Held while the user stays in the settings pages and the source editor.
    aller("/settings/general", true);
    aller("/onboarding?edit=3", true);
    routeur.pop();
    aller("/settings/profiles");
    // The source editor lies outside /settings, yet going there and back has not cost the proof:
    // still the two requests from before.
    EXPECT_EQ(demandes, 2);
    EXPECT_EQ(routeur.emplacement(), QStringLiteral("/settings/profiles"));
    // Leaving them lets it go.
    aller("/live");
    // The proof is dropped on leaving, not at the next entry.
    EXPECT_FALSE(PreuveParentale::tenue());
    aller("/settings");
    EXPECT_EQ(demandes, 3);
    // Another active profile: asked again.
    faits.idProfilActif = 7;
    ConditionsDeRedirection::definirEnMemoire(faits);
    aller("/settings/general");
    // The user never left the settings, but the proof was given for profile 6 and does not hold
    // for profile 7.
    EXPECT_EQ(demandes, 4);
    // An adult is never asked.
    faits.profilEnfant = false;
    ConditionsDeRedirection::definirEnMemoire(faits);
    aller("/live");
    aller("/settings");
    EXPECT_EQ(demandes, 4);
    EXPECT_EQ(routeur.emplacement(), QStringLiteral("/settings"));

    // Removes the callback while the variables it refers to still exist, then clears the facts and
    // the history for the tests that follow.
    PreuveParentale::installer({});
    ConditionsDeRedirection::definirEnMemoire({});
    routeur.recommencer();
}
