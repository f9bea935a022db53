// labels: ui
// The launch page on the real router and a real container, in a real window
// driving the frame layer: the launch starts only after the page's first
// frame, a normal end sets the launch flag then opens the profile gate, a
// source to repair opens the source editor (behind the parental proof on a
// kids profile), Back keeps the page, a page that goes away mid-launch
// navigates nowhere; and the screen in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/garde_parentale.h"
#include "app/lancement.h"
#include "app/navigateur.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "platform/instrument.h"
#include "data/chargement/travaux_reels.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "features/chargement/chargement_page.h"
#include "platform/horloge_images_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_navigateur.h"
#include "support/temps_simule.h"
#include "support/travaux_scriptes.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// What the launch work of the page's container was, once made.
struct Suivi
{
    TravauxScriptes *travaux = nullptr;
    int imagesAuLancement = -1;
};

class PageDeChargement : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        db_->poserModeDiffere(true);
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES ('Maison', 'm3u', 'http://127.0.0.1:9/liste.m3u', 0);"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
    }
    void TearDown() override
    {
        fenetre_.reset();
        poserHorlogeDImages(nullptr);
        fermerLeConteneur();
        PreuveParentale::installer({});
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }

    // The container's launch work is the scripted one, set by `regler`.
    void scripter(std::function<void(TravauxScriptes &)> regler)
    {
        conteneurCourant()->remplacer(fabriqueDesTravauxProvider, [this, regler](Creation &) {
            return std::make_shared<FabriqueDesTravaux>([this, regler](Conteneur &) {
                auto travaux = std::make_unique<TravauxScriptes>();
                regler(*travaux);
                suivi_.travaux = travaux.get();
                suivi_.imagesAuLancement = int(horloge_->numeroImage() - imagesALaCreation_);
                return std::unique_ptr<TravauxDuLancement>(std::move(travaux));
            });
        });
    }

    // Shows the window; the router lands on "/chargement".
    void montrer()
    {
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        horloge_ = new HorlogeDImagesQt(fenetre_->fenetre());
        poserHorlogeDImages(horloge_);
        imagesALaCreation_ = horloge_->numeroImage();
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
    }

    QQuickItem *page() const
    {
        auto *racine = qobject_cast<TorvNavigateur *>(fenetre_->item(QStringLiteral("navigateurRacine")));
        return racine ? racine->pageDuSommet() : nullptr;
    }
    static QString ou() { return TorvRouteur::instance()->emplacement(); }
    bool lanceTermine() const
    {
        Conteneur *k = conteneurCourant();
        return k && k->existe(lancementProvider) && k->lire(lancementProvider).fini;
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
    HorlogeDImagesQt *horloge_ = nullptr;
    qint64 imagesALaCreation_ = 0;
    Suivi suivi_;
};

} // namespace

TEST_F(PageDeChargement, UnLancementNormalPoseLeDrapeauPuisOuvreLesProfils)
{
    scripter([](TravauxScriptes &) {});
    montrer();
    ASSERT_EQ(ou(), QStringLiteral("/chargement"));
    QPointer<QQuickItem> p = page();
    ASSERT_TRUE(p);
    EXPECT_EQ(QQmlProperty::read(p, "ecran").toString(), QStringLiteral("ChargementPage"));
    // Built, not yet drawn: no launch work has begun. The build is recorded
    // for the slow-frame reports.
    const auto &construits = instrumentImages().trancheOuverte().construits;
    EXPECT_NE(std::find(construits.begin(), construits.end(), QStringLiteral("Chargement")), construits.end());
    EXPECT_FALSE(QQmlProperty::read(p, "lance").toBool());
    EXPECT_EQ(suivi_.travaux, nullptr);

    EXPECT_TRUE(attendreQue([&] { return ou() == QStringLiteral("/profiles"); }, 20000)) << ou().toStdString();
    EXPECT_GE(suivi_.imagesAuLancement, 1) << "the page's first frame is built before the launch work starts";
    // The redirect would have sent "/profiles" back to the launch screen had
    // the flag not been set first.
    EXPECT_TRUE(conteneurCourant()->lire(chargementTermineProvider));
    ASSERT_NE(suivi_.travaux, nullptr);
    EXPECT_TRUE(suivi_.travaux->appels.contains(QStringLiteral("accueil")));
    EXPECT_TRUE(attendreQue([&] { return !p; })) << "\"go\" replaced the launch page";
}

TEST_F(PageDeChargement, UneSourceAReparerOuvreLEditeurSansPoserLeDrapeau)
{
    struct Cas
    {
        const char *nom;
        bool enfant;
        std::optional<bool> preuve; // none: no proof may be asked
        QString attendu;
    };
    const Cas table[] = {
        {"adulte", false, std::nullopt, QStringLiteral("/onboarding?edit=7&motif=adresse")},
        {"enfant, code donne", true, true, QStringLiteral("/onboarding?edit=7&motif=adresse")},
        {"enfant, code refuse", true, false, QStringLiteral("/chargement")},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.nom);
        TearDown();
        SetUp();
        std::optional<GesteProtege> demande;
        PreuveParentale::installer([&demande, c](GesteProtege geste) -> QCoro::Task<bool> {
            demande = geste;
            co_return c.preuve.value_or(true);
        });
        if (c.enfant) {
            Profile enfant;
            enfant.id = 3;
            enfant.isKids = true;
            conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(enfant));
        }
        scripter([](TravauxScriptes &t) {
            t.planDonne->catalogueVide = true;
            t.planDonne->importsDus = {due(7, SourceKind::xtream)};
            t.import = adresseMorte;
            t.sonde = [] { return true; };
        });
        {
            // The address stays dead for 120 s of simulated time.
            TempsSimule temps;
            montrer();
            ASSERT_TRUE(attendreQue([&] { return QQmlProperty::read(page(), "lance").toBool(); }, 10000));
            EXPECT_TRUE(temps.tournerJusqua([&] { return lanceTermine(); }, 1h));
        }
        EXPECT_TRUE(attendreQue([&] { return ou() == c.attendu; }, 2000)) << ou().toStdString();
        EXPECT_FALSE(conteneurCourant()->lire(chargementTermineProvider));
        EXPECT_EQ(demande.has_value(), c.preuve.has_value());
        if (demande) {
            EXPECT_EQ(*demande, GesteProtege::quitterEnfant);
        }
    }
}

TEST_F(PageDeChargement, RetourGardeLaPageEtUnePageQuiPartNeNavigueNullePart)
{
    scripter([](TravauxScriptes &t) {
        t.planDonne->importsDus = {due(1, SourceKind::m3u)};
        t.import = [](TravauxScriptes &, SourceDue, TravauxDuLancement::Suivi suivi) -> QCoro::Task<IssueReseau> {
            suivi({.etape = EtapeDeChargement::films, .octets = 1000});
            co_await Sommeil{1h};
            co_return ok();
        };
    });
    montrer();
    QPointer<QQuickItem> p = page();
    ASSERT_TRUE(attendreQue([&] { return QQmlProperty::read(p, "lance").toBool(); }, 10000));
    ASSERT_TRUE(attendreQue([&] { return !std::isnan(QQmlProperty::read(p, "progres").toDouble()); }, 10000));

    // Escape, the system's Back and a pop all leave the launch page in place.
    fenetre_->taper(Qt::Key_Escape);
    TorvRouteur::instance()->tenterDepiler();
    EXPECT_FALSE(TorvRouteur::instance()->pop());
    QTest::qWait(100);
    EXPECT_EQ(ou(), QStringLiteral("/chargement"));
    EXPECT_EQ(page(), p.data());

    // The window goes during the launch: the loader is stopped and nothing follows.
    fenetre_.reset();
    EXPECT_TRUE(attendreQue([&] { return lanceTermine(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(ou(), QStringLiteral("/chargement"));
    EXPECT_FALSE(conteneurCourant()->lire(chargementTermineProvider));
}

TEST_F(PageDeChargement, LEcranSuitLeChargeurEnFrancaisEtEnAnglais)
{
    scripter([](TravauxScriptes &t) {
        t.planDonne->importsDus = {due(1, SourceKind::xtream)};
        t.import = [](TravauxScriptes &, SourceDue, TravauxDuLancement::Suivi suivi) -> QCoro::Task<IssueReseau> {
            suivi({.etape = EtapeDeChargement::chaines, .octets = 40'000, .compte = 812});
            co_await Sommeil{50ms};
            suivi({.etape = EtapeDeChargement::films, .octets = 5'000'000});
            co_await Sommeil{1h};
            co_return ok();
        };
    });
    montrer();
    QQuickItem *p = page();
    ASSERT_TRUE(attendreQue([&] { return QQmlProperty::read(p, "note").toString().contains(QStringLiteral("Mo")); },
                            10000))
        << QQmlProperty::read(p, "note").toString().toStdString();
    // The row "Films" in progress names the stage; the note under it only
    // says how far it is.
    EXPECT_EQ(QQmlProperty::read(p, "note").toString(), QStringLiteral("4 Mo"));
    const auto lignes = qvariant_cast<QList<RangeeDuLancement>>(QQmlProperty::read(p, "lignes"));
    ASSERT_FALSE(lignes.isEmpty());
    QStringList libelles;
    for (const RangeeDuLancement &l : lignes) {
        libelles << l.libelle;
        // Only a row done carries its count.
        if (l.libelle == QStringLiteral("Chaînes")) {
            EXPECT_EQ(l.etat, QStringLiteral("faite"));
            EXPECT_TRUE(l.compte.contains(QStringLiteral("812"))) << l.compte.toStdString();
        } else if (l.libelle == QStringLiteral("Films")) {
            EXPECT_EQ(l.etat, QStringLiteral("enCours"));
            EXPECT_TRUE(l.compte.isEmpty()) << l.compte.toStdString();
        }
    }
    EXPECT_TRUE(libelles.contains(QStringLiteral("Chaînes"))) << libelles.join(u',').toStdString();
    EXPECT_TRUE(libelles.contains(QStringLiteral("Films")));
    QTest::qWait(300);
    QImage fr = capturerFenetre(fenetre_->fenetre());
    enregistrerCapture(fr, QStringLiteral("page_de_chargement_fr"));
    // Background, and the line's track at mid-height.
    EXPECT_TRUE(pixelProche(fr, 5, 700, QColor(0x0B, 0x0A, 0x0F)));

    // The language changes: the same state in English at once.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    EXPECT_TRUE(attendreQue([&] {
        return QQmlProperty::read(p, "note").toString() == QStringLiteral("4 MB");
    })) << QQmlProperty::read(p, "note").toString().toStdString();
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("page_de_chargement_en"));
    // The caption bar moves the window and leaves the corner to its buttons.
    QQuickItem *barre = fenetre_->item(QStringLiteral("barreDeLegende"));
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->height(), 38);
    EXPECT_EQ(barre->width(), 1180);
}

TEST(GardeParentale, QuellesAdressesDemandentLeCode)
{
    struct Cas
    {
        const char *uri;
        bool enfant;
        bool garde;
    };
    const Cas table[] = {
        {"/onboarding?edit=7&motif=adresse", true, true},
        {"/onboarding?edit=7", true, true},
        {"/onboarding?edit=7&motif=adresse", false, false},
        {"/onboarding", true, false},
        {"/onboarding?type=m3u", true, false},
        {"/profiles", true, false},
    };
    for (const Cas &c : table) {
        FaitsDeRedirection faits;
        faits.profilEnfant = c.enfant;
        EXPECT_EQ(gesteDeLEmplacement(Emplacement::lire(QString::fromLatin1(c.uri)), faits).has_value(), c.garde)
            << c.uri << " " << c.enfant;
    }
}

TEST(GardeParentale, UnePreuveEnRetardNeNaviguePasApresUneAutreNavigation)
{
    TorvRouteur &routeur = *TorvRouteur::instance();
    routeur.recommencer();
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = true});
    Declencheur reponse;
    bool prouve = false;
    PreuveParentale::installer([&](GesteProtege) -> QCoro::Task<bool> {
        Declencheur r = reponse;
        co_await r;
        co_return prouve;
    });
    routeur.go(QStringLiteral("/live"));
    routeur.go(QStringLiteral("/onboarding?edit=2"));
    EXPECT_EQ(routeur.emplacement(), QStringLiteral("/live")) << "waits for the proof";
    routeur.go(QStringLiteral("/guide"));
    prouve = true;
    reponse.declencher();
    QTest::qWait(50);
    EXPECT_EQ(routeur.emplacement(), QStringLiteral("/guide")) << "the later navigation wins";

    // Proved, nothing in between: the editor opens.
    Declencheur seconde;
    reponse = seconde;
    routeur.go(QStringLiteral("/onboarding?edit=2"));
    reponse.declencher();
    EXPECT_TRUE(attendreQue([&] { return routeur.emplacement() == QStringLiteral("/onboarding?edit=2"); }, 2000));

    PreuveParentale::installer({});
    ConditionsDeRedirection::definirEnMemoire({});
    routeur.recommencer();
}
