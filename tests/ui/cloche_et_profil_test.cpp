// labels: ui
// The profile button, the news bell and the television rail in a real shell,
// on a real SQLite file, a real container and the real gesture worker: the
// avatar rules, the profile menu with its parental proofs, the bell's refresh
// rule, dot and list, the rail's unfolding by remote but not by pointer, its
// width bound and its clock on the minute, in French and English.
#include "app/bouton_de_profil.h"
#include "app/cloche_des_nouveautes.h"
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/theme_qml.h"
#include "platform/focus_parcours_gui.h"
#include "app/porte_des_profils.h"
#include "app/rail_television.h"
#include "app/reglages_interface.h"
#include "app/shell.h"
#include "app/shell_menu.h"
#include "app/televiseur.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/ouvreur_secrets.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "platform/coffre_secret.h"
#include "platform/focus_crochets_gui.h"
#include "platform/mesure_texte_gui.h"
#include "support/capture_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>

using namespace quelso;
using namespace quelso::test;

namespace {

// The shell with a real container over a catalogue file holding one source
// and three profiles: Alice (grown-up, household code 1111), Léo (kids) and
// Bob (own code 2222).
class CoquilleAvecProfils : public SceneDeLaCoquille
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    // The base set-up runs first, and the container comes only after the sealing, the database
    // file and its source are in place, because it is given the file's path and a bare pointer to
    // db_. Profiles are added through the container's own Repo, so their ids are known only from
    // here on.
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        definirProfilEntre(true);
        installerLeScellement(coffre_);
        // The container borrows this object without owning it, so db_ has to live until
        // fermerLeConteneur() has run.
        db_ = TorvDb::open(chemin());
        db_->poserModeDiffere(true);
        ajouterSource(db_->connexion(), 1);
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        k().poser(chargementTermineProvider, true);
        // The value is dropped: the provider is read here only so that it is built before a test
        // makes its first gesture.
        k().lire(poseDesGestesProvider);
        Repo &repo = k().lire(repoProvider);
        // The order of these three calls matters: the gate lays its tiles out in this order, Alice
        // 0, Léo 1, Bob 2, and the tests count Right presses on it. Léo has no code of his own, so
        // leaving him is proved with the code of another profile.
        alice_ = repo.addProfile(QStringLiteral("Alice"), {.avatar = QStringLiteral("🍿"), .pin = QStringLiteral("1111")});
        leo_ = repo.addProfile(QStringLiteral("Léo"), {.avatar = QStringLiteral("L"), .kids = true});
        bob_ = repo.addProfile(QStringLiteral("Bob"), {.avatar = QStringLiteral("🦊"), .pin = QStringLiteral("2222")});
        activer(alice_);
    }
    // Undoes SetUp from the outside in: the window goes first because its items use the container,
    // then the container because it uses db_, then the file. Television mode, the clocks and the
    // secret opener are set through static or free functions, so a value left behind would reach
    // the next test.
    void TearDown() override
    {
        Televiseur::definir(false);
        m_fenetre.reset();
        poserHorlogeMonotone({});
        poserHorlogeMurale({});
        fermerLeConteneur();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        SceneDeLaCoquille::TearDown();
    }
    // Valid only between creerLeConteneur() and fermerLeConteneur(), since the current container
    // is dereferenced without a check.
    static Conteneur &k() { return *conteneurCourant(); }
    // Switches profile without going through a menu or a code. Both the Repo's stored id and the
    // provider are set, because the tests read one through activeProfileId() and the other through
    // actif(). An id that matches no profile changes nothing and reports nothing.
    void activer(qint64 id)
    {
        for (const Profile &p : k().lire(repoProvider).profiles())
            if (p.id == id) {
                k().lire(repoProvider).setActiveProfile(id);
                k().poser(activeProfileProvider, std::optional<Profile>(p));
            }
    }
    // 0 stands for "no active profile", the state the gate leaves once it is shown.
    qint64 actif() { return k().lire(activeProfileProvider) ? k().lire(activeProfileProvider)->id : 0; }
    QQuickItem *item(const QString &nom) const { return m_fenetre->item(nom); }
    // Sends a real mouse click to the window at the item's centre: a 40 by 20 item at scene
    // position (100, 10) is clicked at (120, 20). Whatever lies on top at that point receives it,
    // so the item must be in its final place and uncovered. A null item is dereferenced, hence the
    // assertions in the callers.
    void cliquer(QQuickItem *item)
    {
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(m_fenetre->fenetre(), Qt::LeftButton, {}, centre);
    }
    // The open pop-up menu's entry whose text is `texte`.
    QQuickItem *entree(const QString &texte) const { return entreeDans(m_fenetre->fenetre()->contentItem(), texte); }
    // Looks at the item itself, then depth first at its descendants, because a menu entry may hold
    // its label in a child. An item without a "text" property reads as an empty string, so an
    // empty `texte` would match it.
    static bool porteLeTexte(QQuickItem *item, const QString &texte)
    {
        if (item->property("text").toString() == texte)
            return true;
        for (QQuickItem *e : item->childItems())
            if (porteLeTexte(e, texte))
                return true;
        return false;
    }
    // Walks the whole tree in depth and returns the first visible match, or null. The name must
    // begin with "entree", which leaves out the gate's tiles, named "porte/entree-0" and so on.
    // Hidden entries are skipped, so a null result also means that the menu has gone.
    static QQuickItem *entreeDans(QQuickItem *racine, const QString &texte)
    {
        for (QQuickItem *e : racine->childItems()) {
            if (e->objectName().startsWith(QLatin1String("entree")) && e->isVisible() && porteLeTexte(e, texte))
                return e;
            if (QQuickItem *trouvee = entreeDans(e, texte))
                return trouvee;
        }
        return nullptr;
    }
    // Opens the menu of `bouton` and clicks the entry `texte` once the menu has settled.
    void choisir(QQuickItem *bouton, const QString &texte)
    {
        // A menu still closing would satisfy the next wait with its old entry, and the click would
        // land on an item about to vanish. A failed assertion here leaves only this helper, and
        // the calling test runs on.
        ASSERT_TRUE(attendreQue([&] { return entree(texte) == nullptr; }, 10000)) << "the last menu is gone";
        cliquer(bouton);
        ASSERT_TRUE(attendreQue([&] { return entree(texte) != nullptr; }, 10000));
        QTest::qWait(400);
        // The entry is looked up again after the pause, so that its position is the settled one
        // and no pointer is kept across the wait.
        cliquer(entree(texte));
    }
    // Whether a code pad titled `titre` is up (a closing one may linger beside it).
    bool padOuvert(const QString &titre) const { return titreDans(m_fenetre->fenetre()->contentItem(), titre); }
    static bool titreDans(QQuickItem *racine, const QString &titre)
    {
        for (QQuickItem *e : racine->childItems()) {
            // The whole title is compared, not its beginning: "Code parental" must not match "Code
            // parental — quitter le profil enfant", since the tests tell the second pad from the
            // first by this alone.
            if (e->objectName() == QLatin1String("titre") && e->isVisible() && e->property("text").toString() == titre)
                return true;
            if (titreDans(e, titre))
                return true;
        }
        return false;
    }
    // Types as a keyboard would, to whatever has the focus: "1111" sends four digit keys and then
    // Return to confirm. The pad must already be up, so callers wait on padOuvert() first.
    void taperCode(const QString &code)
    {
        for (QChar ch : code)
            QTest::keyClick(m_fenetre->fenetre(), ch.toLatin1());
        m_fenetre->taper(Qt::Key_Return);
    }

    CoffreEnMemoire coffre_;
    // The container is created with this engine and closed in TearDown, while the engine still
    // exists.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 alice_ = 0, leo_ = 0, bob_ = 0;
};

} // namespace

TEST(RegleDuBoutonDeProfil, AvatarEtLibelleDuRail)
{
    struct Cas
    {
        QString texte;
        bool emoji;
    };
    // The single characters 0x2000 and 0x2001 fence the lower bound: the first is no emoji, the
    // second is. The longer strings show that length counts too: one code point passes, four or
    // five do not, even when they are all emoji.
    const Cas cas[] = {
        {QStringLiteral("🙂"), true},
        {QStringLiteral("🦊"), true},
        {QStringLiteral("👨‍👩‍👧"), false}, // five code points
        {QStringLiteral("🙂🙂🙂🙂"), false},
        {QStringLiteral("A"), false},
        {QString(QChar(0x2000)), false},
        {QString(QChar(0x2001)), true},
        {QString(), false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(QuelsoAvatar::isEmoji(c.texte), c.emoji) << c.texte.toStdString();

    // An empty name still gives something to draw. The last case lies outside the basic plane and
    // takes two QChars, so cutting at the first QChar would give half a character; the initial has
    // to be a whole code point.
    EXPECT_EQ(QuelsoAvatar::lettre(QString()), QStringLiteral("?"));
    EXPECT_EQ(QuelsoAvatar::lettre(QStringLiteral("élodie")), QStringLiteral("É"));
    EXPECT_EQ(QuelsoAvatar::lettre(QStringLiteral("𝒜bc")), QStringLiteral("𝒜"));

    Profile vide;
    // An empty name and no profile at all get the same general label. The second argument chooses
    // the language, true for French.
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(vide, true), QStringLiteral("Profils"));
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(std::nullopt, false), QStringLiteral("Profiles"));
    Profile blanc;
    blanc.name = QStringLiteral("  Zoé  ");
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(blanc, true), QStringLiteral("Zoé"));
    // The profile a new device starts with is stored "Moi" and reads "Me" in English.
    Profile moi;
    moi.name = QStringLiteral("Moi");
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(moi, true), QStringLiteral("Moi"));
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(moi, false), QStringLiteral("Me"));
    // Only the exact name "Moi" is translated; a name that merely begins with it is left as typed.
    blanc.name = QStringLiteral("Moi-même");
    EXPECT_EQ(EtatDuBoutonDeProfil::libelleRail(blanc, false), QStringLiteral("Moi-même"));
}

TEST(RegleDuRail, LargeurBorneeEtHorlogeALaMinute)
{
    for (double k : {1.0, 1.5}) {
        // The label's share is capped at 150 k and the 6 does not scale. For k = 1 the bound is 16
        // + 6 + 40 + 8 + 150 + 14 = 234, and for k = 1.5 it is 24 + 6 + 60 + 12 + 225 + 21 = 348.
        const double borne = 2 * 8 * k + 6 + 40 * k + 8 * k + 150 * k + 14 * k;
        EXPECT_DOUBLE_EQ(MesuresDuRail::largeurDepliee(k, 10000), borne);
        // A label narrower than the cap takes only its own width: 50 gives 234 - 100 = 134 at k =
        // 1, and 348 - 175 = 173 at k = 1.5.
        EXPECT_DOUBLE_EQ(MesuresDuRail::largeurDepliee(k, 50), borne - (150 * k - 50));
    }
    EXPECT_EQ(MesuresDuRail::libelles(true, QStringLiteral("Zoé")).size(), 9);
    // On the exact minute the wait is a full 60000 ms, not 0, which would ask for another turn at
    // once. At 59.750 s, 250 ms remain.
    EXPECT_EQ(HorlogeDuRail::jusquALaMinute(QTime(10, 0, 0)), 60000);
    EXPECT_EQ(HorlogeDuRail::jusquALaMinute(QTime(10, 0, 59, 750)), 250);
    EXPECT_EQ(HorlogeDuRail::formater(QTime(7, 5), true), QStringLiteral("07:05"));
}

// Drives the bell's tracker directly, without a window. _newsDot() does two things, answering
// whether the dot shows and launching a request when the rule allows one, so each call below
// stands for one build of the bell. The answer comes later and is announced through the callback.
TEST_F(CoquilleAvecProfils, LaClocheDemandeSelonSaRegleEtMontreLeNouveau)
{
    // The monotonic clock reads this variable by reference, so adding to it moves time for the
    // tracker without waiting. The wall clock stands still at 5000 s and supplies the "seen" time.
    qint64 ns = 1'000'000'000;
    poserHorlogeMonotone([&ns] { return ns; });
    poserHorlogeMurale([] { return QDateTime::fromSecsSinceEpoch(5000); });
    int reconstructions = 0;
    SuiviDesNouveautes suivi(k(), [&reconstructions] { ++reconstructions; });

    // Empty catalogue: the first build asks at once; no dot, "nothing new".
    EXPECT_FALSE(suivi._newsDot(k().lire(catalogVersionProvider)));
    EXPECT_EQ(suivi.demandes(), 1);
    // The request is answered asynchronously, so the list may be read only after the callback has
    // run.
    ASSERT_TRUE(attendreQue([&] { return reconstructions >= 1; }, 10000));
    EXPECT_FALSE(suivi._newsDot(k().lire(catalogVersionProvider)));
    const QList<LigneDeMenu> vide = suivi._entreesDesNouveautes(true);
    ASSERT_EQ(vide.size(), 2);
    EXPECT_EQ(vide[0].texte, QStringLiteral("NOUVEAUTÉS"));
    EXPECT_FALSE(vide[0].actif) << "the heading is never chosen";
    EXPECT_EQ(vide[1].texte, QStringLiteral("Aucune nouveauté"));
    EXPECT_TRUE(vide[1].valeur.isEmpty());
    EXPECT_EQ(suivi._entreesDesNouveautes(false)[1].texte, QStringLiteral("Nothing new yet"));

    // A film arrives; the catalogue changes 2 s after the request: nothing asked.
    const qint64 film = ajouterFilm(db_->connexion(), {.groupKey = QStringLiteral("dune"), .addedTs = 4000,
                                                        .cleanName = QStringLiteral("Dune")});
    // Added before the film, 3000 against 4000, and expected after it in the list.
    ajouterSerie(db_->connexion(), {.groupKey = QStringLiteral("dark"), .addedTs = 3000,
                                    .cleanName = QStringLiteral("Dark")});
    // The rows were written straight through the connection, so the catalogue version is raised by
    // hand to make the change visible.
    k().monter(catalogVersionProvider);
    // The request was made at 1 s and the clock now reads 3 s.
    ns += 2'000'000'000;
    suivi._newsDot(k().lire(catalogVersionProvider));
    EXPECT_EQ(suivi.demandes(), 1) << "a change 2 s after the request waits";
    // The first build 5 s after the request asks.
    ns += 3'000'000'000;
    // The clock is at 6 s, exactly 5 s after the request, so the limit is inclusive. The count is
    // kept because the number of earlier rebuilds is not fixed; only a further one shows that the
    // new answer has arrived.
    const int avant = reconstructions;
    suivi._newsDot(k().lire(catalogVersionProvider));
    EXPECT_EQ(suivi.demandes(), 2);
    ASSERT_TRUE(attendreQue([&] { return reconstructions > avant; }, 10000));
    EXPECT_TRUE(suivi._newsDot(k().lire(catalogVersionProvider))) << "never seen: the dot shows";
    EXPECT_EQ(suivi.demandes(), 2);
    const QList<LigneDeMenu> liste = suivi._entreesDesNouveautes(true);
    // The heading, the film and the series.
    ASSERT_EQ(liste.size(), 3);
    EXPECT_EQ(liste[1].valeur, QStringLiteral("/movie/%1").arg(film));
    EXPECT_EQ(liste[1].texte, QStringLiteral("Dune"));
    EXPECT_TRUE(liste[2].valeur.startsWith(QStringLiteral("/series/")));

    // Seen: the time is written and the dot goes; a text that is no number counts as 0.
    suivi._nouveautesVues();
    // The time written is the wall clock's, 5000, which is later than the film's 4000.
    EXPECT_EQ(db_->getKv(QStringLiteral("news_seen_ts")), QStringLiteral("5000"));
    EXPECT_FALSE(suivi._newsDot(k().lire(catalogVersionProvider)));
    db_->setKv(QStringLiteral("news_seen_ts"), QStringLiteral("hier"));
    EXPECT_TRUE(suivi._newsDot(k().lire(catalogVersionProvider)));
    db_->setKv(QStringLiteral("news_seen_ts"), QStringLiteral("4000"));
    // Equal times count as seen, so only an addition strictly later than the stored time lights
    // the dot.
    EXPECT_FALSE(suivi._newsDot(k().lire(catalogVersionProvider))) << "seen at the latest addition";

    // A profile switch changes the key and asks at once, under 5 s.
    activer(bob_);
    suivi._newsDot(k().lire(catalogVersionProvider));
    // The clock has not moved since the second request. The key begins with the profile's id, so
    // another profile means another key, and the 5 s wait does not hold it back.
    EXPECT_EQ(suivi.demandes(), 3);
    EXPECT_TRUE(suivi._cle().startsWith(QStringLiteral("coquille.cloche|%1|").arg(bob_)));
}

TEST_F(CoquilleAvecProfils, LeMenuDuProfilPasseParLesCodesParentaux)
{
    for (const char *langue : {"fr", "en"}) {
        const bool fr = QLatin1String(langue) == QLatin1String("fr");
        // The language is set before ouvrir(), so that the window is built in it.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // Both lines are needed on the second pass: the first one ends on Bob with the entered
        // flag cleared by the gate.
        activer(leo_);
        definirProfilEntre(true);
        ouvrir();
        QQuickItem *bouton = item(QStringLiteral("torv-chrome-avatar"));
        ASSERT_TRUE(bouton);
        QQuickItem *avatar = bouton->findChild<QQuickItem *>(QStringLiteral("texteAvatar"));
        ASSERT_TRUE(avatar);
        EXPECT_EQ(avatar->property("text").toString(), QStringLiteral("L")) << "no emoji: the initial";

        // The active profile asks nothing.
        cliquer(bouton);
        ASSERT_TRUE(attendreQue([&] { return entree(QStringLiteral("Léo")) != nullptr; }, 10000));
        QTest::qWait(400);
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("profil_menu_%1").arg(QLatin1String(langue)));
        cliquer(entree(QStringLiteral("Léo")));
        // Nothing is expected to happen, so there is nothing to wait on; the pause gives a wrong
        // pad time to appear before the count is read.
        QTest::qWait(200);
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);
        EXPECT_EQ(actif(), leo_);

        // From the kids profile to Bob: the household code, then Bob's own; a dismissed pad changes nothing.
        const QString quitter = fr ? QStringLiteral("Code parental — quitter le profil enfant")
                                   : QStringLiteral("Parental code — leave the kids profile");
        const QString entrer = fr ? QStringLiteral("Code parental") : QStringLiteral("Parental code");
        choisir(bouton, QStringLiteral("Bob"));
        ASSERT_TRUE(attendreQue([&] { return padOuvert(quitter); }, 10000));
        taperCode(QStringLiteral("1111"));
        QTest::qWait(1500);
        ASSERT_TRUE(attendreQue([&] { return padOuvert(entrer); }, 10000));
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("profil_code_%1").arg(QLatin1String(langue)));
        // The household code has been accepted by now, and giving up on the second pad must still
        // leave Léo active.
        fenetre().taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return TorvCouches::dialoguesOuverts() == 0; }, 10000));
        EXPECT_EQ(actif(), leo_) << "a dismissed pad switches nothing";

        choisir(bouton, QStringLiteral("Bob"));
        // The proof given before the dismissal is not kept: the household code is asked for again.
        ASSERT_TRUE(attendreQue([&] { return padOuvert(quitter); }, 10000));
        taperCode(QStringLiteral("1111"));
        ASSERT_TRUE(attendreQue([&] { return padOuvert(entrer); }, 10000));
        taperCode(QStringLiteral("2222"));
        ASSERT_TRUE(attendreQue([&] { return actif() == bob_; }, 10000));
        EXPECT_EQ(k().lire(repoProvider).activeProfileId(), bob_);
        // The same avatar item changes its text, so the button follows the profile without the
        // window being reopened.
        ASSERT_TRUE(attendreQue([&] { return avatar->property("text").toString() == QStringLiteral("🦊"); }, 10000));

        // "Who's watching?" from a grown-up profile: straight to the gate, the entered flag cleared.
        const QString porte = fr ? QStringLiteral("Qui regarde ?") : QStringLiteral("Who's watching?");
        choisir(bouton, porte);
        ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/profiles"); }, 10000));
        EXPECT_FALSE(profilEntre());
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);
        // Closes the window so that the next pass builds a new one in the other language.
        m_fenetre.reset();
    }
}

// Leaving the kids profile, by the menu or by the gate with real keys: the
// code that lets it go is not asked a second time for the profile it opens,
// while a profile with another code of its own still asks for that one.
TEST_F(CoquilleAvecProfils, QuitterLeProfilEnfantDemandeUnSeulCode)
{
    // Climbs from the focused item to the nearest ancestor named "porte/...", since the focus may
    // sit on an item inside the tile. Empty when the focus is outside the gate's tiles.
    auto tuileFocalisee = [&]() -> QString {
        for (QQuickItem *i = fenetre().focus(); i; i = i->parentItem())
            if (i->objectName().startsWith(QLatin1String("porte/")))
                return i->objectName();
        return {};
    };
    for (const char *langue : {"fr", "en"}) {
        const bool fr = QLatin1String(langue) == QLatin1String("fr");
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        const QString quitter = fr ? QStringLiteral("Code parental — quitter le profil enfant")
                                   : QStringLiteral("Parental code — leave the kids profile");
        const QString entrer = fr ? QStringLiteral("Code parental") : QStringLiteral("Parental code");
        const QString porte = fr ? QStringLiteral("Qui regarde ?") : QStringLiteral("Who's watching?");
        // One way out of the kids profile: how the target is reached, the code that lets Léo go,
        // the code asked on entering if there is one, and the profile that must end up active.
        struct Chemin
        {
            const char *quoi;
            bool parLaPorte;
            int droites;              // Right presses from the gate's first tile
            QString menu;             // the menu's entry when not through the gate
            QString codeDeSortie;
            QString codeDEntree;      // empty: no second pad
            qint64 attendu;
        };
        // Bob appears twice to show the rule from both sides: leaving with 1111 proves nothing
        // about his own code, so 2222 is still asked, whereas leaving with 2222 already proves it.
        // Alice's code is 1111, so her paths have a single pad.
        const Chemin chemins[] = {
            {"menu to Alice with Alice's code", false, 0, QStringLiteral("Alice"), QStringLiteral("1111"), {}, alice_},
            {"gate to Alice with Alice's code", true, 0, {}, QStringLiteral("1111"), {}, alice_},
            {"gate to Bob with Alice's code", true, 2, {}, QStringLiteral("1111"), QStringLiteral("2222"), bob_},
            {"gate to Bob with Bob's code", true, 2, {}, QStringLiteral("2222"), {}, bob_},
        };
        for (const Chemin &c : chemins) {
            SCOPED_TRACE(std::string(langue) + ": " + c.quoi);
            // The path before this one ended on Alice or Bob, so Léo is put back each time.
            activer(leo_);
            definirProfilEntre(true);
            ouvrir();
            QQuickItem *bouton = item(QStringLiteral("torv-chrome-avatar"));
            ASSERT_TRUE(bouton);
            choisir(bouton, c.parLaPorte ? porte : c.menu);
            ASSERT_TRUE(attendreQue([&] { return padOuvert(quitter); }, 10000));
            taperCode(c.codeDeSortie);
            if (c.parLaPorte) {
                ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/profiles"); }, 10000));
                // The waits come before the arrow keys because a key sent while the pad is
                // closing, or before the first tile has the focus, would be lost and the count of
                // Right presses would be wrong.
                ASSERT_TRUE(attendreQue([&] { return tuileFocalisee() == QStringLiteral("porte/entree-0"); }, 10000));
                ASSERT_TRUE(attendreQue([&] { return TorvCouches::dialoguesOuverts() == 0; }, 10000));
                // The gate sets the active profile aside once shown.
                ASSERT_TRUE(attendreQue([&] { return actif() == 0; }, 10000));
                for (int i = 0; i < c.droites; ++i)
                    fenetre().taper(Qt::Key_Right);
                // Bob needs two presses, from entree-0 to entree-2. The tile is checked before
                // Return, so that a lost press fails here and does not open another profile.
                ASSERT_TRUE(attendreQue(
                    [&] { return tuileFocalisee() == QStringLiteral("porte/entree-%1").arg(c.droites); }, 10000));
                if (c.droites == 0)
                    enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                                       QStringLiteral("porte_apres_sortie_%1").arg(QLatin1String(langue)));
                fenetre().taper(Qt::Key_Return);
            }
            if (!c.codeDEntree.isEmpty()) {
                ASSERT_TRUE(attendreQue([&] { return padOuvert(entrer); }, 10000));
                QTest::qWait(300);
                enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                                   QStringLiteral("porte_code_de_bob_%1").arg(QLatin1String(langue)));
                EXPECT_NE(actif(), c.attendu) << "nothing entered before the profile's own code";
                // Through the gate the entered flag must stay cleared until the profile's own code
                // is given. By the menu it was never cleared, hence the condition.
                EXPECT_FALSE(profilEntre() && c.parLaPorte);
                taperCode(c.codeDEntree);
            }
            // When no entry code is listed, an unexpected second pad blocks the switch and shows
            // up here, with the number of open pads in the message.
            ASSERT_TRUE(attendreQue([&] { return actif() == c.attendu; }, 10000))
                << "a pad still open: " << TorvCouches::dialoguesOuverts();
            EXPECT_TRUE(profilEntre());
            QTest::qWait(300);
            EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0) << "no pad after the switch";
            m_fenetre.reset();
        }
    }
}

// The same news as above, seen through the real bar: the dot, the list, then the film's page. The
// film is added and the version raised before the window opens, so the first request already finds
// it.
TEST_F(CoquilleAvecProfils, LaClocheDeLaBarreOuvreSaListeEtPousseLeFilm)
{
    const qint64 film = ajouterFilm(db_->connexion(), {.groupKey = QStringLiteral("dune"), .addedTs = 4000,
                                                        .cleanName = QStringLiteral("Dune")});
    k().monter(catalogVersionProvider);
    for (const char *langue : {"fr", "en"}) {
        const bool fr = QLatin1String(langue) == QLatin1String("fr");
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // Opening the list in the previous pass wrote this key, and with it the dot would not come
        // back.
        db_->supprimerKv(QStringLiteral("news_seen_ts"));
        ouvrir();
        QQuickItem *cloche = item(QStringLiteral("torv-chrome-cloche"));
        ASSERT_TRUE(cloche);
        ASSERT_TRUE(attendreQue([&] { return cloche->property("point").toBool(); }, 10000)) << "never seen: a dot";

        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("cloche_point_%1").arg(QLatin1String(langue)));
        cliquer(cloche);
        ASSERT_TRUE(attendreQue([&] { return entree(fr ? QStringLiteral("NOUVEAUTÉS") : QStringLiteral("NEW")) != nullptr; }, 10000));
        ASSERT_TRUE(entree(QStringLiteral("Dune")));
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("cloche_liste_%1").arg(QLatin1String(langue)));
        EXPECT_TRUE(db_->getKv(QStringLiteral("news_seen_ts")).has_value()) << "opening marks the news seen";
        EXPECT_FALSE(cloche->property("point").toBool());
        // One Down is enough to reach "Dune", although the heading stands above it, because the
        // heading cannot be chosen.
        fenetre().taper(Qt::Key_Down);
        fenetre().taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/movie/%1").arg(film); }, 10000));
        EXPECT_TRUE(routeur().canPop()) << "a push above the current page";
        m_fenetre.reset();
    }
}

TEST_F(CoquilleAvecProfils, LeRailSeDeplieALaTelecommandeSeulement)
{
    // Set before ouvrir(), since it decides that the shell shows the rail; TearDown puts it back.
    Televiseur::definir(true);
    const qint64 longue = k().lire(repoProvider).addProfile(QStringLiteral("Maximilienne-Alexandrine de Montmorency"));
    activer(longue);
    // activer() does nothing for an unknown id, so the switch is confirmed before the tests on the
    // name rely on it.
    ASSERT_EQ(actif(), longue);
    for (const char *langue : {"fr", "en"}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        ouvrir();
        QQuickItem *rail = item(QStringLiteral("torv-rail-colonne"));
        ASSERT_TRUE(rail);
        QObject *menu = EtatDuMenu::de(rail);
        QQuickItem *capsule = item(QStringLiteral("torv-rail"));
        // The scale is read from the rail itself, so the widths below hold at whatever size the
        // window gives it.
        const double k = TorvSalon::facteurDe(capsule);
        const double replie = TorvRail::largeurRepliee(k);
        EXPECT_DOUBLE_EQ(capsule->width(), replie);

        // The pointer: a click on a row focuses it, the rail stays folded.
        ModeTelecommande::definir(false);
        // Pointer mode was set again just above because the previous pass ends in remote mode.
        QQuickItem *chaines = item(TorvRail::cleLigne(QStringLiteral("/live")));
        ASSERT_TRUE(chaines && capsule);
        cliquer(chaines);
        ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/live"); }, 10000));
        QTest::qWait(200);
        EXPECT_DOUBLE_EQ(capsule->width(), replie) << "a pointer user never sees it unfolded";
        EXPECT_FALSE(rail->property("deplie").toBool());

        // The remote: Left from the page unfolds it; the long name is faded within the bound.
        ModeTelecommande::definir(true);
        QQuickItem *haut = nullptr;
        // Looks for the page now shown, leaving out page 0, and takes its item named "haut". That
        // gives the Left press below a starting point inside the page.
        for (int b = 0; b < 5 && !haut; ++b)
            if (page(b) && page(b)->isVisible() && b != 0)
                haut = page(b)->findChild<QQuickItem *>(QStringLiteral("haut"));
        ASSERT_TRUE(haut);
        Parcours::focaliser(haut);
        fenetre().taper(Qt::Key_Left);
        ASSERT_TRUE(attendreQue([&] { return rail->property("deplie").toBool(); }, 10000));
        EXPECT_TRUE(menu->property("deploiement").toBool());
        // The bound is the one worked out in RegleDuRail, 234 at k = 1, with 0.01 for rounding.
        EXPECT_LE(capsule->width(), 2 * 8 * k + 6 + 40 * k + 8 * k + 150 * k + 14 * k + 0.01);
        EXPECT_GT(capsule->width(), replie);
        QQuickItem *nom = item(TorvRail::cleLigne(QStringLiteral("profil")))
                              ->findChild<QQuickItem *>(QStringLiteral("libelleDeLaLigne"));
        ASSERT_TRUE(nom);
        EXPECT_EQ(nom->property("text").toString(), QStringLiteral("Maximilienne-Alexandrine de Montmorency"));
        // implicitWidth is what the whole name would need and width is what the row grants it, so
        // the first being larger shows that the name does not fit.
        EXPECT_GT(nom->implicitWidth(), nom->width()) << "the long name is cut and faded";
        fenetre().taper(Qt::Key_Down);
        EXPECT_TRUE(rail->property("deplie").toBool());
        laisserPoser();
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("rail_deplie_%1").arg(QLatin1String(langue)));

        // The bell's row opens its list beside the folded rail; Escape closes the list only.
        QQuickItem *ligneCloche = item(TorvRail::cleLigne(QStringLiteral("cloche")))
                                      ->findChild<QQuickItem *>(QStringLiteral("focusDeLaLigne"));
        ASSERT_TRUE(ligneCloche);
        Parcours::focaliser(ligneCloche);
        fenetre().taper(Qt::Key_Return);
        const QString entete = QLatin1String(langue) == QLatin1String("fr") ? QStringLiteral("NOUVEAUTÉS")
                                                                            : QStringLiteral("NEW");
        ASSERT_TRUE(attendreQue([&] { return entree(entete) != nullptr; }, 10000));
        const double gaucheDuMenu = entree(entete)->mapToScene(QPointF(0, 0)).x();
        // The list must start at about the folded rail's right edge; 20 pixels of overlap are
        // tolerated.
        EXPECT_GT(gaucheDuMenu, capsule->mapToScene(QPointF(0, 0)).x() + replie - 20) << "beside the rail";
        fenetre().taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return entree(entete) == nullptr; }, 10000));
        // The focus has to be back on the bell's row before the next arrow, which would otherwise
        // start from somewhere else.
        ASSERT_TRUE(attendreQue([&] { return fenetre().focus() == ligneCloche; }, 10000));
        // The list took the focus out of the rail, which folded; the next arrow unfolds it.
        EXPECT_FALSE(rail->property("deplie").toBool());
        fenetre().taper(Qt::Key_Up);
        ASSERT_TRUE(attendreQue([&] { return rail->property("deplie").toBool(); }, 10000));

        // Escape in the rail folds it, hands the focus to the page and is consumed.
        fenetre().taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return !rail->property("deplie").toBool(); }, 10000));
        EXPECT_FALSE(menu->property("deploiement").toBool());
        EXPECT_FALSE(rail->isAncestorOf(fenetre().focus()));
        // The route has not moved, so the Escape was not also taken as a step back.
        EXPECT_EQ(routeur().chemin(), QStringLiteral("/live"));

        // Left again, then Right into the page: folded again.
        fenetre().taper(Qt::Key_Left);
        ASSERT_TRUE(attendreQue([&] { return rail->property("deplie").toBool(); }, 10000));
        fenetre().taper(Qt::Key_Right);
        ASSERT_TRUE(attendreQue([&] { return !rail->property("deplie").toBool(); }, 10000));
        m_fenetre.reset();
    }
}

TEST_F(CoquilleAvecProfils, LHorlogeDuRailTourneALaMinute)
{
    Televiseur::definir(true);
    // The window opens on a clock standing still at 10:41:58, so the first text is
    // sure; then the clock runs from 10:41:58.5 and the text turns at the minute.
    std::atomic<qint64> ms{QDateTime(QDate(2026, 12, 15), QTime(10, 41, 58)).toMSecsSinceEpoch()};
    QElapsedTimer depuis;
    std::atomic<bool> court{false};
    // While `court` is false the time is fixed and the timer is not read, since it has not been
    // started. Afterwards the time is `ms` plus what has really elapsed.
    poserHorlogeMurale([&] { return QDateTime::fromMSecsSinceEpoch(ms + (court ? depuis.elapsed() : 0)); });
    ouvrir();
    QQuickItem *texte = item(QStringLiteral("texteDeLHorloge"));
    ASSERT_TRUE(texte);
    EXPECT_EQ(texte->property("texte").toString(), QStringLiteral("10:41"));
    // Each delay is worked out from the time read, so the text turns within seconds, not a minute later.
    ms = QDateTime(QDate(2026, 12, 15), QTime(10, 41, 58, 500)).toMSecsSinceEpoch();
    depuis.start();
    // Raised last, once the new base is set and the timer is running, so that no reading mixes the
    // old base with an elapsed time.
    court = true;
    // The minute is 1.5 s away. The 15 s limit leaves room for a slow machine and stays well under
    // 60 s, so a clock that merely ticked once a minute from its opening would fail.
    ASSERT_TRUE(attendreQue([&] { return texte->property("texte").toString() == QStringLiteral("10:42"); }, 15000));
}

TEST_F(CoquilleAvecProfils, GererLesProfilsDepuisUnEnfantDemandeUnSeulCode)
{
    activer(leo_);
    ouvrir();
    QQuickItem *bouton = item(QStringLiteral("torv-chrome-avatar"));
    ASSERT_TRUE(bouton);
    const QString titre = QStringLiteral("Code parental — gérer les profils");

    // Dismissed: nothing moves.
    choisir(bouton, QStringLiteral("Gérer les profils"));
    // This pad has its own title, different from the ones for leaving the kids profile or entering
    // another.
    ASSERT_TRUE(attendreQue([&] { return padOuvert(titre); }, 10000));
    fenetre().taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return TorvCouches::dialoguesOuverts() == 0; }, 10000));
    // Leaves time for a wrong navigation to happen before the route is read.
    QTest::qWait(200);
    EXPECT_EQ(routeur().chemin(), QStringLiteral("/"));

    // Proved once: the guarded settings page does not ask a second time.
    choisir(bouton, QStringLiteral("Gérer les profils"));
    ASSERT_TRUE(attendreQue([&] { return padOuvert(titre); }, 10000));
    // The dismissed attempt proved nothing, so the code is asked for again, and this time it is
    // given.
    taperCode(QStringLiteral("1111"));
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/settings/profiles"); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0) << "no second pad";
    // The code opens the settings page only; the kids profile stays active.
    EXPECT_EQ(actif(), leo_);
}
