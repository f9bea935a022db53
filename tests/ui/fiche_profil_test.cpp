// labels: ui
// The profile sheet and the profiles settings page on a real SQLite file with
// the deferred writes, the mirror and the real "torv-geste" worker, in a real
// window with real keys and clicks: a new profile's defaults, names taken once
// folded (also when taken while the sheet is open), editing without renaming,
// the parental-code guard of every protected change, deletion with its
// confirmation and the move of the active profile, and the page's rows.
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/porte_des_profils.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/profiles/fiche_profil.h"
#include "features/settings/profiles_settings_page_state.h"
#include "platform/coffre_secret.h"
#include "platform/focus_crochets_gui.h"
#include "support/boucle_du_fil.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"
#include "support/journal_de_test.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

QByteArray scene(const QByteArray &contenu, int largeur = 1100, int hauteur = 860)
{
    return sceneDuSalon(contenu, largeur, hauteur);
}
const QByteArray hote = scene("Item { objectName: \"hote\"; anchors.fill: parent }");

QQuickItem *dans(QQuickItem *racine, const QString &nom)
{
    if (!racine)
        return nullptr;
    if (racine->objectName() == nom)
        return racine;
    for (QQuickItem *enfant : racine->childItems())
        if (QQuickItem *trouve = dans(enfant, nom))
            return trouve;
    return nullptr;
}

// Types `texte` as key events carrying each character.
void saisir(FenetreQml &f, const QString &texte)
{
    for (QChar c : texte) {
        QTest::sendKeyEvent(QTest::Press, f.fenetre(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, f.fenetre(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCoreApplication::processEvents();
}

QCoro::Task<> recueillir(QCoro::Task<bool> tache, std::shared_ptr<std::optional<bool>> reponse)
{
    *reponse = co_await tache;
}

// A profile: its name, avatar, code, kids flag.
struct Membre {
    const char *nom;
    const char *avatar;
    const char *code;
    bool enfant;
};

class FicheProfilTest : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ModeTelecommande::definir(false);
        TorvRouteur::instance()->recommencer();
        definirProfilEntre(true);
        installerJournal(chemin());
        installerLeScellement(coffre_);
        // As in the program: the interface reads its mirror once the launch
        // has finished, and the workers send back what their writes changed.
        db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe());
        db_->poserModeDiffere(true);
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES ('Maison', 'm3u', 'http://127.0.0.1:9/liste.m3u', 0);"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCourant()->lire(poseDesGestesProvider);
        conteneurCourant()->lire(porteDuFilProvider);
        langue("fr");
    }
    void TearDown() override
    {
        fermerLeConteneur();
        installerJournal(std::nullopt);
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        definirProfilEntre(false);
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    static Repo &repo() { return conteneurCourant()->lire(repoProvider); }

    // Creates the profiles in order (ids rising), ends the launch (the
    // interface then reads its mirror) and makes `actif` the active one.
    void foyer(std::initializer_list<Membre> membres, const char *actif)
    {
        for (const Membre &m : membres) {
            OptionsDeProfil o{.avatar = QString::fromUtf8(m.avatar), .kids = m.enfant};
            if (m.code)
                o.pin = QString::fromLatin1(m.code);
            repo().addProfile(QString::fromUtf8(m.nom), o);
        }
        conteneurCourant()->poser(chargementTermineProvider, true);
        ASSERT_NE(db_->miroir(), nullptr);
        ASSERT_TRUE(attendreQue([&] { return repo().profiles().size() == membres.size(); }));
        if (actif)
            activer(actif);
    }
    void activer(const char *nom)
    {
        const Profile p = profil(nom).value();
        repo().setActiveProfile(p.id);
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(p));
    }
    static std::optional<Profile> profil(const char *nom)
    {
        for (const Profile &p : repo().profiles())
            if (p.name == QString::fromUtf8(nom))
                return p;
        return std::nullopt;
    }

    // Opens the sheet from the window's host item; the answer lands in the returned slot.
    std::shared_ptr<std::optional<bool>> ouvrir(FenetreQml &f, std::optional<Profile> pour)
    {
        auto reponse = std::make_shared<std::optional<bool>>();
        taches_.push_back(recueillir(ouvrirFicheProfil(f.item(QStringLiteral("hote")), std::move(pour)), reponse));
        return reponse;
    }
    static FicheProfilState *etatDe(FenetreQml &f)
    {
        QQuickItem *fiche = f.item(QStringLiteral("ficheProfil"));
        return fiche ? qobject_cast<FicheProfilState *>(fiche->property("etat").value<QObject *>()) : nullptr;
    }
    static bool ficheOuverte(FenetreQml &f)
    {
        return attendreQue([&] {
            QQuickItem *champ = f.item(QStringLiteral("champNom"));
            return champ && champ->hasActiveFocus() && etatDe(f);
        });
    }
    // Clicks the middle of the item named `nom` (inside `racine` when given)
    // once its place has stayed the same over two looks 50 ms apart: the
    // layouts of what just appeared have settled by then.
    static void cliquerSur(FenetreQml &f, const QString &nom, const QString &racine = QString())
    {
        QQuickItem *item = nullptr;
        QPointF avant(-1e9, -1e9), centre;
        for (int essai = 0; essai < 100; ++essai) {
            f.fenetre()->update();
            QTest::qWait(50);
            item = racine.isEmpty() ? f.item(nom) : dans(f.item(racine), nom);
            if (!item)
                continue;
            centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (centre == avant)
                break;
            avant = centre;
        }
        ASSERT_TRUE(item) << nom.toStdString();
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The pad shown on top: its title, after which `code` is typed and confirmed.
    static ::testing::AssertionResult repondreAuPave(FenetreQml &f, const QString &titre, const QString &code,
                                                    const char *nom = "paveCode")
    {
        const QString racine = QString::fromLatin1(nom);
        const bool ouvert = attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus() && f.item(racine);
        });
        if (!ouvert)
            return ::testing::AssertionFailure() << nom << " did not open (wanted \"" << titre.toStdString() << "\")";
        const QString vu = dans(f.item(racine), QStringLiteral("titre"))->property("text").toString();
        if (vu != titre)
            return ::testing::AssertionFailure() << "title \"" << vu.toStdString() << "\", wanted \""
                                                 << titre.toStdString() << "\"";
        saisir(f, code);
        f.taper(Qt::Key_Return);
        if (!attendreQue([&] { return f.item(racine) == nullptr; }))
            return ::testing::AssertionFailure() << nom << " stayed open after " << code.toStdString();
        return ::testing::AssertionSuccess();
    }

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::vector<QCoro::Task<>> taches_;
};

} // namespace

// A new profile starts with "🍿", kids off, spoiler protection on and no
// code; a name equal to another once folded and trimmed is refused; the
// profile is created on the gesture worker with what was chosen.
TEST_F(FicheProfilTest, NouveauProfilParDefautEtNomDejaPris)
{
    foyer({{"Cinéma", "🎬", nullptr, false}, {"Léo", "🐼", nullptr, true}}, "Cinéma");
    struct Cas {
        const char *langue, *titre, *pris, *sansCode, *creer, *nouveau;
    };
    const Cas cas[] = {
        {"fr", "Nouveau profil", "Ce nom est déjà utilisé.", "Aucun code : ce profil s'ouvre sans rien demander.",
         "Créer", "Zoé"},
        {"en", "New profile", "This name is already in use.", "No code: this profile opens without asking anything.",
         "Create", "Max"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        langue(c.langue);
        FenetreQml f(hote);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        auto reponse = ouvrir(f, std::nullopt);
        ASSERT_TRUE(ficheOuverte(f)) << "no prompt for an adult profile";
        QQuickItem *fiche = f.item(QStringLiteral("ficheProfil"));
        EXPECT_EQ(dans(fiche, QStringLiteral("titre"))->property("text").toString(), QString::fromUtf8(c.titre));
        FicheProfilState *etat = etatDe(f);
        EXPECT_EQ(etat->avatar(), QStringLiteral("🍿"));
        EXPECT_TRUE(f.item(QStringLiteral("avatar0"))->property("retenu").toBool());
        EXPECT_FALSE(f.item(QStringLiteral("avatar1"))->property("retenu").toBool());
        EXPECT_FALSE(f.item(QStringLiteral("caseProfilEnfant"))->property("valeur").toBool());
        EXPECT_TRUE(f.item(QStringLiteral("ligneAntiSpoiler"))->property("valeur").toBool());
        EXPECT_EQ(f.item(QStringLiteral("etatDuCode"))->property("text").toString(), QString::fromUtf8(c.sansCode));
        EXPECT_FALSE(f.item(QStringLiteral("supprimerLeProfil"))->isVisible());

        saisir(f, QStringLiteral(" cinema "));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("nomPris"))->isVisible(); }));
        EXPECT_EQ(f.item(QStringLiteral("nomPris"))->property("text").toString(), QString::fromUtf8(c.pris));
        QQuickItem *creer = dans(fiche, QStringLiteral("action1"));
        EXPECT_FALSE(creer->property("peutFocaliser").toBool());
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_nom_pris_%1").arg(QLatin1String(c.langue)));
        // Neither the button nor Enter creates anything.
        cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
        f.taper(Qt::Key_Return);
        QTest::qWait(100);
        EXPECT_FALSE(reponse->has_value());

        f.taper(Qt::Key_A, Qt::ControlModifier);
        saisir(f, QString::fromUtf8(c.nouveau));
        ASSERT_TRUE(attendreQue([&] { return !f.item(QStringLiteral("nomPris"))->isVisible(); }));
        EXPECT_TRUE(creer->property("peutFocaliser").toBool());
        cliquerSur(f, QStringLiteral("avatar5"));
        EXPECT_EQ(etat->avatar(), QStringLiteral("🦊"));
        EXPECT_TRUE(attendreQue([&] { return f.item(QStringLiteral("avatar5"))->property("retenu").toBool(); }));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_nouveau_%1").arg(QLatin1String(c.langue)));
        QTest::keyClick(f.fenetre(), Qt::Key_Tab); // the focus leaves the field: the button creates
        cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }, 10000));
        EXPECT_TRUE(**reponse);
        const std::optional<Profile> cree = profil(c.nouveau);
        ASSERT_TRUE(cree.has_value());
        EXPECT_EQ(cree->avatar, QStringLiteral("🦊"));
        EXPECT_FALSE(cree->isKids);
        EXPECT_TRUE(cree->spoilerGuard);
        EXPECT_FALSE(cree->pin.has_value() && !cree->pin->isEmpty());
    }
}

// A name taken by another profile while the sheet is open: the sheet stays
// open and says so, keeping what was chosen; blanks around a name are not sent.
TEST_F(FicheProfilTest, UnNomPrisPendantLaSaisieLaisseLaFicheOuverte)
{
    foyer({{"Alice", "🍿", nullptr, false}}, "Alice");
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto reponse = ouvrir(f, std::nullopt);
    ASSERT_TRUE(ficheOuverte(f));
    saisir(f, QStringLiteral(" Zoé "));
    cliquerSur(f, QStringLiteral("caseProfilEnfant"));
    ASSERT_TRUE(attendreQue([&] { return etatDe(f)->enfant(); }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_enfant_fr"));
    // Meanwhile another window creates "ZOE" through the worker.
    Conteneur &k = *conteneurCourant();
    const std::optional<qint64> autre = attendreLaTache(
        ajouterProfilHorsDuFil(k.lire(lecteurDeGesteProvider), k.lire(torvDbProvider),
                               contexteDeFond(repo(), k.lire(catalogVersionProvider)), QStringLiteral("ZOE"),
                               QStringLiteral("🐱"), std::nullopt, false, true));
    ASSERT_TRUE(autre.has_value());
    ASSERT_TRUE(attendreQue([&] { return profil("ZOE").has_value(); }));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("nomPris"))->isVisible(); }));
    EXPECT_FALSE(reponse->has_value());
    EXPECT_TRUE(etatDe(f)->enfant());
    EXPECT_EQ(repo().profiles().size(), 2u);
    // Another name: created trimmed, as a kids profile.
    f.taper(Qt::Key_A, Qt::ControlModifier);
    saisir(f, QStringLiteral("  Lou  "));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }, 10000));
    EXPECT_TRUE(**reponse);
    const std::optional<Profile> lou = profil("Lou");
    ASSERT_TRUE(lou.has_value()) << "stored trimmed";
    EXPECT_TRUE(lou->isKids);
}

// Editing without renaming saves; an avatar outside the 16 lights no square
// and is kept; the spoiler switch never asks for a code; the active profile
// is refreshed in the container.
TEST_F(FicheProfilTest, ModifierSansRenommerGardeUnAvatarHorsListe)
{
    foyer({{"Alice", "🍿", "1111", false}, {"Bob", "🦉", "1234", false}}, "Bob");
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        FenetreQml f(hote);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        auto reponse = ouvrir(f, profil("Bob"));
        ASSERT_TRUE(ficheOuverte(f));
        QQuickItem *fiche = f.item(QStringLiteral("ficheProfil"));
        EXPECT_EQ(dans(fiche, QStringLiteral("titre"))->property("text").toString(),
                  QLatin1String(code) == QLatin1String("fr") ? QStringLiteral("Modifier le profil")
                                                             : QStringLiteral("Edit profile"));
        for (int i = 0; i < 16; ++i)
            EXPECT_FALSE(f.item(QStringLiteral("avatar%1").arg(i))->property("retenu").toBool()) << i;
        EXPECT_FALSE(f.item(QStringLiteral("sansProtection"))->isVisible());
        EXPECT_FALSE(f.item(QStringLiteral("dernierProfil"))->isVisible());
        const bool avant = etatDe(f)->antiSpoiler();
        cliquerSur(f, QStringLiteral("ligneAntiSpoiler"));
        ASSERT_TRUE(attendreQue([&] { return etatDe(f)->antiSpoiler() != avant; }));
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 1) << "no prompt for the spoiler switch";
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_modifier_%1").arg(QLatin1String(code)));
        cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
        EXPECT_TRUE(**reponse);
        const Profile bob = profil("Bob").value();
        EXPECT_EQ(bob.avatar, QStringLiteral("🦉"));
        EXPECT_EQ(bob.spoilerGuard, !avant);
        EXPECT_EQ(bob.pin, std::optional<QString>(QStringLiteral("1234")));
        EXPECT_TRUE(attendreQue([&] {
            const std::optional<Profile> actif = conteneurCourant()->lire(activeProfileProvider);
            return actif && actif->spoilerGuard == !avant;
        })) << "the active profile is refreshed";
    }
}

// The profile a new device makes is stored as "Moi": the English sheet names
// it "Me" in its field and in the code pad's title, and saving it unrenamed
// keeps the stored name (the account sync knows its placeholder by it); a
// name typed in its place is saved as typed.
TEST_F(FicheProfilTest, LeProfilMoiSeNommeMeEnAnglaisSansEtreRenomme)
{
    foyer({{"Moi", "⭐", nullptr, false}}, "Moi");
    struct Cas
    {
        const char *langue, *montre, *titreDuPave, *tape, *garde;
    };
    for (const Cas &c : {Cas{"en", "Me", "New code for Me", nullptr, "Moi"}, Cas{"fr", "Moi", "Nouveau code pour Moi", nullptr, "Moi"},
                         Cas{"en", "Me", "New code for Me", "Max", "Max"}}) {
        SCOPED_TRACE(std::string(c.langue) + " " + (c.tape ? c.tape : "-"));
        langue(c.langue);
        FenetreQml f(hote);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        const Profile avant = repo().profiles().front();
        auto reponse = ouvrir(f, avant);
        ASSERT_TRUE(ficheOuverte(f));
        EXPECT_EQ(f.item(QStringLiteral("champNom"))->property("text").toString(), QString::fromUtf8(c.montre));
        cliquerSur(f, QStringLiteral("boutonCode"));
        ASSERT_TRUE(repondreAuPave(f, QString::fromUtf8(c.titreDuPave), QString(), "nouveauCode"));
        if (c.tape) {
            QQuickItem *champ = f.item(QStringLiteral("champNom"));
            QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, champ->mapToScene(QPointF(champ->width() / 2, champ->height() / 2)).toPoint());
            ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
            QTest::keyClick(f.fenetre(), Qt::Key_A, Qt::ControlModifier);
            saisir(f, QString::fromUtf8(c.tape));
        }
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_moi_%1").arg(QLatin1String(c.langue)));
        cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
        EXPECT_TRUE(**reponse);
        EXPECT_TRUE(attendreQue([&] { return repo().profiles().front().name == QString::fromUtf8(c.garde); }))
            << repo().profiles().front().name.toStdString();
    }
}

// Which code each protected change of the sheet asks for, and with which title.
TEST_F(FicheProfilTest, LaGardeDesChangementsProteges)
{
    // Alice: adult with the household code; Bob: adult without code; Léo: kids with his own code.
    foyer({{"Alice", "🍿", "1111", false}, {"Bob", "🎬", nullptr, false}, {"Léo", "🐼", "2222", true}}, "Léo");
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();

    // From a kids profile, opening asks a household code: Léo's own is refused.
    auto reponse = ouvrir(f, std::nullopt);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("paveCode")) != nullptr; }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_gerer_fr"));
    saisir(f, QStringLiteral("2222"));
    f.taper(Qt::Key_Return);
    EXPECT_EQ(f.item(QStringLiteral("ligneDuChamp"))->property("text").toString(), QStringLiteral("Code incorrect"));
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    EXPECT_FALSE(**reponse) << "not proven: the sheet does not open";
    EXPECT_EQ(f.item(QStringLiteral("ficheProfil")), nullptr);

    reponse = ouvrir(f, std::nullopt);
    ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Code parental — gérer les profils"), QStringLiteral("1111")));
    ASSERT_TRUE(ficheOuverte(f));
    // A new profile: kids mode needs nothing.
    cliquerSur(f, QStringLiteral("caseProfilEnfant"));
    ASSERT_TRUE(attendreQue([&] { return etatDe(f)->enfant(); }));
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 1);
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    EXPECT_FALSE(**reponse);

    activer("Alice");
    struct Cas {
        const char *profil;
        const char *geste; // "enfant" or "code"
        const char *titre; // nullptr: no prompt
        const char *code;
    };
    const Cas cas[] = {
        // Another stored profile: ticking kids asks the household code.
        {"Bob", "enfant", "Code parental — modifier la protection d'un autre profil", "1111"},
        // The active profile itself: nothing.
        {"Alice", "enfant", nullptr, nullptr},
        // Clearing kids on a kids profile lifts a protection: the household code, not Léo's.
        {"Léo", "enfant", "Code parental — lever une protection", "1111"},
        // Giving a code to another profile.
        {"Bob", "code", "Code parental — modifier la protection d'un autre profil", "1111"},
        // Changing an existing code: the household code under "Code actuel de".
        {"Léo", "code", "Code actuel de Léo", "1111"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(std::string(c.profil) + " " + c.geste);
        const Profile cible = profil(c.profil).value();
        reponse = ouvrir(f, cible);
        ASSERT_TRUE(ficheOuverte(f));
        FicheProfilState *etat = etatDe(f);
        const bool enfantAvant = etat->enfant();
        cliquerSur(f, QLatin1String(c.geste) == QLatin1String("enfant") ? QStringLiteral("caseProfilEnfant")
                                                                          : QStringLiteral("boutonCode"));
        if (c.titre) {
            ASSERT_TRUE(repondreAuPave(f, QString::fromUtf8(c.titre), QString::fromLatin1(c.code)));
        }
        if (QLatin1String(c.geste) == QLatin1String("enfant")) {
            ASSERT_TRUE(attendreQue([&] { return etat->enfant() != enfantAvant; }));
        } else {
            ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Nouveau code pour ") + cible.name, QStringLiteral("4321"),
                                       "nouveauCode"));
            EXPECT_TRUE(etat->aUnCode());
            EXPECT_EQ(f.item(QStringLiteral("etatDuCode"))->property("text").toString(),
                      QStringLiteral("Ce profil demande son code pour entrer."));
        }
        EXPECT_EQ(TorvCouches::dialoguesOuverts(), 1);
        // Nothing is stored before the sheet is saved.
        f.taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
        EXPECT_FALSE(**reponse);
        EXPECT_EQ(profil(c.profil).value(), cible);
    }
}

// Without any household code, lifting a protection asks the profile's own
// code; an empty new code removes it once saved.
TEST_F(FicheProfilTest, SansCodeDuFoyerLeCodeDuProfilSuffitEtUnCodeVideLeRetire)
{
    foyer({{"Alice", "🍿", nullptr, false}, {"Léo", "🐼", "2222", true}}, "Alice");
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto reponse = ouvrir(f, profil("Léo"));
    ASSERT_TRUE(ficheOuverte(f));
    cliquerSur(f, QStringLiteral("boutonCode"));
    ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Code actuel de Léo"), QStringLiteral("2222")));
    ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Nouveau code pour Léo"), QString(), "nouveauCode"));
    EXPECT_EQ(f.item(QStringLiteral("etatDuCode"))->property("text").toString(),
              QStringLiteral("Aucun code : ce profil s'ouvre sans rien demander."));
    cliquerSur(f, QStringLiteral("caseProfilEnfant"));
    // The stored profile still has its code, which lifts its kids mode.
    ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Code parental — lever une protection"), QStringLiteral("2222")));
    ASSERT_TRUE(attendreQue([&] { return !etatDe(f)->enfant(); }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_sans_code_fr"));
    cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    EXPECT_TRUE(**reponse);
    const Profile leo = profil("Léo").value();
    EXPECT_FALSE(leo.pin.has_value() && !leo.pin->isEmpty());
    EXPECT_FALSE(leo.isKids);
    // Now nothing protects anything: the sheet says so.
    reponse = ouvrir(f, leo);
    ASSERT_TRUE(ficheOuverte(f));
    EXPECT_TRUE(f.item(QStringLiteral("sansProtection"))->isVisible());
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
}

// The sheet of a device's first profile, alone and without a code, in the
// program's first window: both its notes show, and so does every row, the
// code's whole, without scrolling.
TEST_F(FicheProfilTest, LaFicheDuPremierProfilTientDansLaPremiereFenetre)
{
    foyer({{"Moi", "⭐", nullptr, false}}, "Moi");
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        FenetreQml f(scene("Item { objectName: \"hote\"; anchors.fill: parent }", 1180, 740));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        auto reponse = ouvrir(f, repo().profiles().front());
        ASSERT_TRUE(ficheOuverte(f));
        QTest::qWait(400);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_premier_profil_%1").arg(QLatin1String(code)));
        const auto dansLaVue = [&](QQuickItem *i) {
            const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
            QRectF vue(0, 0, 1180, 740);
            for (QQuickItem *a = i->parentItem(); a; a = a->parentItem())
                if (a->clip())
                    vue &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
            return vue.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r);
        };
        for (const char *nom : {"boutonCode", "etatDuCode", "sansProtection", "supprimerLeProfil", "dernierProfil"}) {
            QQuickItem *i = f.item(QString::fromLatin1(nom));
            ASSERT_TRUE(i && i->isVisible()) << nom;
            EXPECT_TRUE(dansLaVue(i)) << nom << " is cut";
        }
        cliquerSur(f, QStringLiteral("action0"), QStringLiteral("ficheProfil"));
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    }
}

// With one profile the delete button is disabled under its note.
// The sheet of a stored profile in small and large windows: "Delete this
// profile" always shows without scrolling, the code's description wraps whole
// beside its button, and from 720 px up nothing scrolls.
TEST_F(FicheProfilTest, LaFicheTientEnEntierDansLaFenetre)
{
    foyer({{"Alice", "🍿", "1111", false}, {"Bob", "🦉", "", false}}, "Alice");
    struct Taille
    {
        int largeur, hauteur;
    };
    for (const Taille t : {Taille{800, 600}, Taille{1280, 720}, Taille{1600, 1000}}) {
        for (const char *code : {"fr", "en"}) {
            SCOPED_TRACE(std::to_string(t.largeur) + "x" + std::to_string(t.hauteur) + " " + code);
            langue(code);
            FenetreQml f(scene("Item { objectName: \"hote\"; anchors.fill: parent }", t.largeur, t.hauteur));
            ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
            auto reponse = ouvrir(f, profil("Bob"));
            ASSERT_TRUE(ficheOuverte(f));
            QTest::qWait(400);
            enregistrerCapture(capturerFenetre(f.fenetre()),
                               QStringLiteral("fiche_profil_%1x%2_%3").arg(t.largeur).arg(t.hauteur).arg(QLatin1String(code)));
            // Shown whole: inside the window and every clipping ancestor (the scrolling body).
            const auto dansLaVue = [&](QQuickItem *i) {
                const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
                QRectF vue(0, 0, t.largeur, t.hauteur);
                for (QQuickItem *a = i->parentItem(); a; a = a->parentItem())
                    if (a->clip())
                        vue &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
                return vue.contains(r);
            };
            QQuickItem *supprimer = f.item(QStringLiteral("supprimerLeProfil"));
            ASSERT_TRUE(supprimer);
            EXPECT_TRUE(dansLaVue(supprimer)) << "delete shows without scrolling";
            QQuickItem *description = f.item(QStringLiteral("etatDuCode"));
            QQuickItem *bouton = f.item(QStringLiteral("boutonCode"));
            const QRectF d = description->mapRectToScene(QRectF(0, 0, description->width(), description->height()));
            const QRectF b = bouton->mapRectToScene(QRectF(0, 0, bouton->width(), bouton->height()));
            if (t.hauteur >= 720) {
                EXPECT_TRUE(dansLaVue(description)) << "the whole sheet shows without scrolling";
            }
            EXPECT_LE(d.right(), b.left()) << "the description stays beside the button";
            EXPECT_GE(description->height(), description->property("contentHeight").toDouble()) << "no line cut";
            EXPECT_EQ(f.avertissements(), QStringList());
            cliquerSur(f, QStringLiteral("action0"), QStringLiteral("ficheProfil"));
            ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
        }
    }
}

TEST_F(FicheProfilTest, LeDernierProfilNeSeSupprimePas)
{
    foyer({{"Alice", "🍿", nullptr, false}}, "Alice");
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto reponse = ouvrir(f, profil("Alice"));
    ASSERT_TRUE(ficheOuverte(f));
    QQuickItem *bouton = f.item(QStringLiteral("supprimerLeProfil"));
    EXPECT_TRUE(bouton->isVisible());
    EXPECT_FALSE(bouton->property("peutFocaliser").toBool());
    EXPECT_EQ(f.item(QStringLiteral("dernierProfil"))->property("text").toString(),
              QStringLiteral("Impossible : il faut au moins un profil sur l'appareil."));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_dernier_profil_fr"));
    cliquerSur(f, QStringLiteral("supprimerLeProfil"));
    QTest::qWait(100);
    EXPECT_FALSE(reponse->has_value());
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    EXPECT_FALSE(**reponse);
    EXPECT_TRUE(profil("Alice").has_value());
    EXPECT_FALSE(attendreLaTache(_supprimer(f.item(QStringLiteral("hote")), profil("Alice").value())));
}

// Deleting asks the code under a pad titled for the deletion, then a
// confirmation that opens on "Annuler"/"Cancel", in the interface's language;
// the active profile moves to the lowest remaining id, or to none (back to the
// gate) when that profile has a code.
TEST_F(FicheProfilTest, SupprimerLeProfilActif)
{
    foyer({{"Alice", "🍿", nullptr, false}, {"Bob", "🎬", "1234", false}, {"Cara", "🦊", nullptr, false}}, "Cara");
    const qint64 alice = profil("Alice")->id;
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    struct Cas {
        const char *langue, *pave, *titre, *corps;
        bool confirme;
    };
    const Cas cas[] = {
        {"en", "Parental code — delete a profile", "Delete “Cara”?", "Their progress and list will be erased.", false},
        {"fr", "Code parental — supprimer un profil", "Supprimer « Cara » ?",
         "Sa progression et sa liste seront effacées.", false},
        {"fr", "Code parental — supprimer un profil", "Supprimer « Cara » ?",
         "Sa progression et sa liste seront effacées.", true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(std::string(c.langue) + (c.confirme ? " confirmed" : " cancelled"));
        langue(c.langue);
        auto reponse = ouvrir(f, profil("Cara"));
        ASSERT_TRUE(ficheOuverte(f));
        cliquerSur(f, QStringLiteral("supprimerLeProfil"));
        ASSERT_TRUE(repondreAuPave(f, QString::fromUtf8(c.pave), QStringLiteral("1234")));
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("confirmationDeSuppression")) != nullptr; }));
        QQuickItem *confirmation = f.item(QStringLiteral("confirmationDeSuppression"));
        EXPECT_EQ(dans(confirmation, QStringLiteral("titre"))->property("text").toString(), QString::fromUtf8(c.titre));
        EXPECT_EQ(dans(confirmation, QStringLiteral("corps"))->property("text").toString(), QString::fromUtf8(c.corps));
        EXPECT_TRUE(attendreQue([&] { return dans(confirmation, QStringLiteral("action0"))->hasActiveFocus(); }))
            << "Cancel first";
        if (!c.confirme) {
            enregistrerCapture(capturerFenetre(f.fenetre()),
                               QStringLiteral("fiche_suppression_%1").arg(QLatin1String(c.langue)));
            f.taper(Qt::Key_Return); // "Annuler" has the focus
        } else {
            cliquerSur(f, QStringLiteral("action1"), QStringLiteral("confirmationDeSuppression"));
        }
        ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
        EXPECT_EQ(**reponse, c.confirme);
        EXPECT_EQ(profil("Cara").has_value(), !c.confirme);
    }
    ASSERT_TRUE(conteneurCourant()->lire(activeProfileProvider).has_value());
    EXPECT_EQ(conteneurCourant()->lire(activeProfileProvider)->id, alice);
    EXPECT_EQ(db_->getKv(QStringLiteral("active_profile")), std::optional<QString>(QString::number(alice)));
    EXPECT_TRUE(profilEntre());
}

TEST_F(FicheProfilTest, SupprimerLeProfilActifDevantUnProfilVerrouilleRameneALaPorte)
{
    foyer({{"Alice", "🍿", "1111", false}, {"Bob", "🎬", nullptr, false}}, "Bob");
    TorvRouteur::instance()->go(QStringLiteral("/settings/profiles"));
    FenetreQml f(hote);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto reponse = ouvrir(f, profil("Bob"));
    ASSERT_TRUE(ficheOuverte(f));
    cliquerSur(f, QStringLiteral("supprimerLeProfil"));
    ASSERT_TRUE(repondreAuPave(f, QStringLiteral("Code parental — supprimer un profil"), QStringLiteral("1111")));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("confirmationDeSuppression")) != nullptr; }));
    cliquerSur(f, QStringLiteral("action1"), QStringLiteral("confirmationDeSuppression"));
    ASSERT_TRUE(attendreQue([&] { return reponse->has_value(); }));
    EXPECT_TRUE(**reponse);
    EXPECT_FALSE(profil("Bob").has_value());
    EXPECT_FALSE(conteneurCourant()->lire(activeProfileProvider).has_value()) << "Alice is not entered without her code";
    EXPECT_FALSE(profilEntre());
    EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/profiles"); }));
}

// The profiles page: one row per profile with its state, the active one
// marked, kids profiles badged; a profile added from the last row shows at once.
TEST_F(FicheProfilTest, LaPageDesProfils)
{
    foyer({{"Alice", "🍿", "1111", false}, {"Bob", "🎬", nullptr, false}, {"Léo", "🐼", nullptr, true}}, "Alice");
    {
        const Profile bob = profil("Bob").value();
        ASSERT_TRUE(repo().updateProfile(bob.copyWith({.spoilerGuard = false})));
    }
    struct Cas {
        const char *langue, *actif, *verrouille, *sansProtection, *enfant;
    };
    const Cas cas[] = {
        {"fr", "Alice  ·  actif", "Verrouillé  ·  Protection anti-spoiler activée", "Protection anti-spoiler désactivée",
         "Enfant"},
        {"en", "Alice  ·  active", "Locked  ·  Spoiler protection on", "Spoiler protection off", "Kids"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        langue(c.langue);
        FenetreQml f(scene("ProfilesSettingsPage { anchors.fill: parent }"));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("profil:Léo")) != nullptr; }));
        auto rangee = [&](const char *nom) {
            return qobject_cast<QQuickItem *>(f.item(QStringLiteral("profil:%1").arg(QString::fromUtf8(nom))));
        };
        EXPECT_EQ(rangee("Alice")->property("title").toString(), QString::fromUtf8(c.actif));
        EXPECT_EQ(rangee("Bob")->property("title").toString(), QStringLiteral("Bob"));
        EXPECT_EQ(rangee("Alice")->property("subtitle").toString(), QString::fromUtf8(c.verrouille));
        EXPECT_EQ(rangee("Bob")->property("subtitle").toString(), QString::fromUtf8(c.sansProtection));
        QQuickItem *badge = dans(rangee("Léo"), QStringLiteral("badgeEnfant"));
        ASSERT_TRUE(badge);
        EXPECT_EQ(dans(badge, QStringLiteral("texteBadge"))->property("text").toString(), QString::fromUtf8(c.enfant));
        EXPECT_EQ(dans(rangee("Bob"), QStringLiteral("badgeEnfant")), nullptr);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("reglages_profils_%1").arg(QLatin1String(c.langue)));
    }
    langue("fr");
    FenetreQml f(scene("ProfilesSettingsPage { anchors.fill: parent }"));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("ajouterUnProfil")) != nullptr; }));
    cliquerSur(f, QStringLiteral("texteDeRangee"), QStringLiteral("ajouterUnProfil"));
    ASSERT_TRUE(ficheOuverte(f));
    saisir(f, QStringLiteral("Nina"));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("profil:Nina")) != nullptr; }, 10000));
    // "Modifier" opens the sheet on that profile; a rename shows at once.
    cliquerSur(f, QStringLiteral("modifier:Bob"));
    ASSERT_TRUE(ficheOuverte(f));
    EXPECT_EQ(etatDe(f)->nom(), QStringLiteral("Bob"));
    f.taper(Qt::Key_End);
    saisir(f, QStringLiteral("by"));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("profil:Bobby")) != nullptr; }));
    // A profile changed elsewhere (the account sync) shows without any action.
    ASSERT_TRUE(repo().updateProfile(profil("Alice")->copyWith({.pin = std::optional<QString>{}})));
    EXPECT_TRUE(attendreQue([&] {
        QQuickItem *r = f.item(QStringLiteral("profil:Alice"));
        return r && r->property("subtitle").toString() == QStringLiteral("Protection anti-spoiler activée");
    }));
    // With no active profile (opened from the gate), no row is marked.
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>{});
    EXPECT_TRUE(attendreQue([&] {
        QQuickItem *r = f.item(QStringLiteral("profil:Alice"));
        return r && r->property("title").toString() == QStringLiteral("Alice");
    }));
}

TEST(EtatDuProfil, VerrouEtProtection)
{
    struct Cas {
        const char *code;
        bool protection;
        bool fr;
        const char *attendu;
    };
    const Cas cas[] = {
        {"1234", true, true, "Verrouillé  ·  Protection anti-spoiler activée"},
        {"1234", false, false, "Locked  ·  Spoiler protection off"},
        {nullptr, false, true, "Protection anti-spoiler désactivée"},
        {"", true, false, "Spoiler protection on"},
    };
    for (const Cas &c : cas) {
        Profile p;
        p.pin = c.code ? std::optional<QString>(QString::fromLatin1(c.code)) : std::nullopt;
        p.spoilerGuard = c.protection;
        EXPECT_EQ(etatDuProfil(p, c.fr), QString::fromUtf8(c.attendu));
    }
    // The 16 avatars, one code point each, popcorn first.
    const QStringList &avatars = avatarsDeProfil();
    ASSERT_EQ(avatars.size(), 16);
    EXPECT_EQ(avatars.front(), QStringLiteral("🍿"));
    EXPECT_EQ(avatars.back(), QStringLiteral("⭐"));
    for (const QString &a : avatars)
        EXPECT_EQ(a.toUcs4().size(), 1) << a.toStdString();
}

// The gate's "Add" tile opens the real sheet; keys walk through it (Tab into
// the avatars, arrows between them, OK to choose) and the new profile's tile
// shows on the gate once it is created.
TEST_F(FicheProfilTest, AjouterDepuisLaPorteAuClavier)
{
    foyer({{"Alice", "🍿", nullptr, false}}, nullptr);
    definirProfilEntre(false);
    ModeTelecommande::definir(true);
    FenetreQml f(scene("Loader { anchors.fill: parent; focus: true; source: \"qrc:/qt/qml/Quelso/ProfileGatePage.qml\" }",
                       1000, 800));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/entree-1")) != nullptr; }));
    EXPECT_TRUE(f.item(QStringLiteral("porte/entree-1"))->property("ajout").toBool());
    cliquerSur(f, QStringLiteral("porte/entree-1"));
    ASSERT_TRUE(ficheOuverte(f));
    saisir(f, QStringLiteral("Zoé"));
    f.taper(Qt::Key_Tab);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("avatar0"))->hasActiveFocus(); }))
        << (f.focus() ? f.focus()->objectName().toStdString() : "");
    f.taper(Qt::Key_Right);
    f.taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("avatar2"))->hasActiveFocus(); }));
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return etatDe(f)->avatar() == QStringLiteral("📺"); }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("fiche_telecommande_fr"));
    cliquerSur(f, QStringLiteral("action1"), QStringLiteral("ficheProfil"));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *t = f.item(QStringLiteral("porte/entree-1"));
        return t && t->property("libelle").toString() == QStringLiteral("Zoé");
    }, 10000));
    EXPECT_TRUE(f.item(QStringLiteral("porte/entree-2"))->property("ajout").toBool());
    EXPECT_EQ(profil("Zoé").value().avatar, QStringLiteral("📺"));
    EXPECT_FALSE(profilEntre()) << "adding a profile enters none";
    ModeTelecommande::definir(false);
}
