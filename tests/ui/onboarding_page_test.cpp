// labels: ui
// The onboarding page on the real router and a real container, in a real
// window: a first run goes welcome → account (registered against a loopback
// account service) → source form → import of a playlist served on loopback →
// "/"; a panel that refuses the credentials shows its message with masked
// details and leaves no source behind; the server address and the masking
// rules; and the screens in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/navigateur.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/service_de_compte.h"
#include "platform/coffre_secret.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "data/synchro/sync_service.h"
#include "design/polices.h"
#include "features/onboarding/onboarding_page.h"
#include "platform/defilement_visible_gui.h"
#include "platform/horloge_images_gui.h"
#include "support/capture_gui.h"
#include "support/coffre_retenu.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_navigateur.h"
#include "support/journal_de_test.h"
#include "support/serveur_http.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

using namespace quelso;
using namespace quelso::test;

namespace {

const char *const kListe = "#EXTM3U\n"
                           "#EXTINF:-1 tvg-id=\"un\" group-title=\"Info\",Chaine Une\n"
                           "http://127.0.0.1:9/une.ts\n"
                           "#EXTINF:-1 tvg-id=\"deux\" group-title=\"Info\",Chaine Deux\n"
                           "http://127.0.0.1:9/deux.ts\n";

// The account service, a playlist and a panel that refuses every login.
class Services : public ServeurHttpLocal {
public:
    Services()
    {
        serveur().Post("/v1/register", [this](const httplib::Request &requete, httplib::Response &reponse) {
            corps = requete.body;
            reponse.set_content(R"({"token":"jeton-1"})", "application/json");
        });
        // A sync pass sends its changes and reads the account's state.
        serveur().Post("/v1/push", [this](const httplib::Request &, httplib::Response &reponse) {
            ++passes;
            reponse.set_content("{}", "application/json");
        });
        serveur().Get("/v1/state", [this](const httplib::Request &, httplib::Response &reponse) {
            ++passes;
            reponse.set_content("{}", "application/json");
        });
        serveur().Get("/liste.m3u", [](const httplib::Request &, httplib::Response &reponse) {
            reponse.set_content(kListe, "audio/x-mpegurl");
        });
        serveur().Get("/lente.m3u", [this](const httplib::Request &, httplib::Response &reponse) {
            // Holds the answer until the test lets it go (or gives up).
            for (int i = 0; i < 400 && !relache; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reponse.set_content(kListe, "audio/x-mpegurl");
        });
        serveur().Get("/player_api.php", [this](const httplib::Request &requete, httplib::Response &reponse) {
            {
                std::lock_guard garde(verrou);
                motsDePasse.push_back(requete.get_param_value("password"));
            }
            reponse.status = 401;
            reponse.set_content("refus pour http://u:p@h.example/x", "text/plain");
        });
        start();
    }
    QString base() const { return QString::fromStdString(ServeurHttpLocal::base()); }
    ~Services() override
    {
        relache = true;
        stop();
    }
    std::vector<std::string> motsDePasseRecus()
    {
        std::lock_guard garde(verrou);
        return motsDePasse;
    }
    std::string corps;
    std::mutex verrou;
    // The passwords the panel was sent, in order.
    std::vector<std::string> motsDePasse;
    std::atomic<bool> relache = false;
    std::atomic<int> passes = 0;
};

class PageDOnboarding : public AvecJournal {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // The program's own sync service, its token kept in memory and its
        // account service on loopback.
        poserAdresseDuServiceDeCompte(services_.base());
        conteneurCourant()->remplacer(coffreDuCompteProvider,
                                      [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
    }
    void TearDown() override
    {
        fenetre_.reset();
        poserHorlogeDImages(nullptr);
        fermerLeConteneur();
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        installerOuvreurDeSecrets(nullptr);
        poserAdresseDuServiceDeCompte(QString());
        AvecJournal::TearDown();
    }

    void montrer(const QString &ou)
    {
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        poserHorlogeDImages(new HorlogeDImagesQt(fenetre_->fenetre()));
        TorvRouteur::instance()->go(ou);
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
        ASSERT_TRUE(attendreQue([&] { return page() && QQmlProperty::read(page(), "ecran") == "OnboardingPage"; }))
            << TorvRouteur::instance()->emplacement().toStdString();
    }
    QQuickItem *page() const
    {
        auto *racine = qobject_cast<TorvNavigateur *>(fenetre_->item(QStringLiteral("navigateurRacine")));
        return racine ? racine->pageDuSommet() : nullptr;
    }
    QVariant lire(const char *nom) const { return QQmlProperty::read(page(), QString::fromLatin1(nom)); }
    static QQuickItem *chercher(QQuickItem *depuis, const QString &nom)
    {
        if (depuis->objectName() == nom)
            return depuis;
        for (QQuickItem *enfant : depuis->childItems()) {
            if (QQuickItem *trouve = chercher(enfant, nom))
                return trouve;
        }
        return nullptr;
    }
    QQuickItem *trouver(const QString &nom) const { return page() ? chercher(page(), nom) : nullptr; }
    bool visible(const QString &nom) const
    {
        QQuickItem *item = trouver(nom);
        return item && item->isVisible();
    }
    void cliquer(const QString &nom)
    {
        QQuickItem *item = trouver(nom);
        ASSERT_TRUE(item) << nom.toStdString();
        // Scrolled into the window first, as a user would.
        assurerVisible(item, 0.5, 0);
        QTest::qWait(50);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, centre.toPoint());
    }
    void ecrire(const QString &texte)
    {
        for (const QChar c : texte)
            QTest::keyClick(fenetre_->fenetre(), c.toLatin1());
    }
    QString focusSur() const
    {
        QQuickItem *f = fenetre_->focus();
        return f ? f->objectName() : QString();
    }
    void capturer(const QString &nom)
    {
        QTest::qWait(200);
        std::cout << enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom).toStdString() << std::endl;
    }
    qint64 nombreDeSources() { return db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM sources;"))[0][0].entier(); }

    CoffreEnMemoire coffre_;
    Services services_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

} // namespace

TEST(AdresseDuServeur, NormaliseeEtMasquee)
{
    const std::pair<const char *, const char *> serveurs[] = {
        {"127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://h.example", "https://h.example"},
        {"HTTPS://h.example", "HTTPS://h.example"},
        {"http://h.example//", "http://h.example/"},
    };
    for (const auto &[saisi, attendu] : serveurs)
        EXPECT_EQ(normaliserServeur(QString::fromUtf8(saisi)), QString::fromUtf8(attendu)) << saisi;

    const QString masque = masquerLesDetails(
        QStringLiteral("401 sur http://alice:s3cret@h.example/player_api.php?username=alice&password=s3cret, alice s3cret"),
        QStringLiteral("  alice "), QStringLiteral("s3cret"));
    EXPECT_FALSE(masque.contains(QStringLiteral("alice"))) << masque.toStdString();
    EXPECT_FALSE(masque.contains(QStringLiteral("s3cret"))) << masque.toStdString();
    EXPECT_TRUE(masque.contains(QStringLiteral("***")));

    // The details fold only when it says more than the message above it.
    struct Cas {
        const char *details, *message;
        bool montres;
    };
    for (const Cas &c : {Cas{"Credentials rejected by the panel.", "Credentials rejected by the panel.", false},
                         Cas{"  identifiants refusés par le panel ", "Identifiants refusés par le panel.", false},
                         Cas{"", "Invalid M3U playlist.", false},
                         Cas{"answer refused by 127.0.0.1: status code of 401", "Credentials rejected by the panel.", true},
                         Cas{"Credentials rejected by the panel (401).", "Credentials rejected by the panel.", true}})
        EXPECT_EQ(detailsEnPlus(QString::fromUtf8(c.details), QString::fromUtf8(c.message)).has_value(), c.montres) << c.details;
}

TEST_F(PageDOnboarding, UnPremierLancementVaDuCompteALImportPuisALAccueil)
{
    montrer(QStringLiteral("/onboarding"));
    EXPECT_EQ(lire("flux").toStringList(),
              (QStringList{QStringLiteral("welcome"), QStringLiteral("account"), QStringLiteral("source")}));
    capturer(QStringLiteral("onboarding-accueil-fr"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return lire("etape").toString() == QStringLiteral("account"); }));
    ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("champ_email"); })) << focusSur().toStdString();
    ecrire(QStringLiteral("moi@exemple.fr"));
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("champ_motDePasseCompte"); }))
        << focusSur().toStdString();
    EXPECT_EQ(lire("email").toString(), QStringLiteral("moi@exemple.fr")) << "Down moves no caret and types nothing";
    ecrire(QStringLiteral("abc"));
    fenetre_->taper(Qt::Key_Return);
    // Too short for an account: the service's rule, and nothing sent.
    ASSERT_TRUE(attendreQue([&] { return !lire("authErreur").toString().isEmpty(); }));
    EXPECT_EQ(lire("authErreur").toString(), QStringLiteral("Le mot de passe doit contenir au moins 6 caractères."));
    EXPECT_TRUE(services_.corps.empty());
    capturer(QStringLiteral("onboarding-compte-fr"));
    // The service words its refusals in French: the page shows them in the
    // interface's language, and follows a switch at once.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    EXPECT_EQ(lire("authErreur").toString(), QStringLiteral("The password must have at least 6 characters."));
    capturer(QStringLiteral("onboarding-compte-en"));
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    ecrire(QStringLiteral("defg"));
    cliquer(QStringLiteral("creerCompte"));
    ASSERT_TRUE(attendreQue([&] { return lire("etape").toString() == QStringLiteral("source"); }, 10000));
    EXPECT_EQ(lire("motDePasseCompte").toString(), QString());
    EXPECT_EQ(lire("email").toString(), QStringLiteral("moi@exemple.fr"));
    EXPECT_NE(services_.corps.find("abcdefg"), std::string::npos);
    auto *synchro = dynamic_cast<SyncService *>(&conteneurCourant()->lire(syncProvider));
    ASSERT_NE(synchro, nullptr);
    EXPECT_TRUE(attendreQue([&] { return services_.passes.load() > 0; }, 10000)) << "one sync pass reaches the service";
    EXPECT_TRUE(synchro->isLoggedIn());
    EXPECT_EQ(lire("flux").toStringList().size(), 3);

    // The playlist, typed with the keyboard after a click on the kind.
    cliquer(QStringLiteral("genre_m3u"));
    ASSERT_TRUE(attendreQue([&] { return lire("genre").toString() == QStringLiteral("m3u"); }));
    QQuickItem *m3u = trouver(QStringLiteral("champ_m3u"));
    ASSERT_TRUE(m3u);
    m3u->forceActiveFocus();
    ecrire(services_.base() + QStringLiteral("/liste.m3u"));
    capturer(QStringLiteral("onboarding-source-fr"));
    fenetre_->taper(Qt::Key_Down);
    EXPECT_EQ(focusSur(), QStringLiteral("champ_epg"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() != QStringLiteral("/onboarding"); }, 30000))
        << lire("erreur").toString().toStdString() << journal().join(u'\n').toStdString();
    EXPECT_EQ(nombreDeSources(), 1);
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT name FROM sources;"))[0][0].texte(), QStringLiteral("Ma source"));
}

TEST_F(PageDOnboarding, UnCompteQueLeCoffreDonneEnRetardRetireSonEtapeSansFigerLaPage)
{
    // Signed in on an earlier run; this time the keyring answers late.
    auto retenu = std::make_shared<CoffreRetenu>();
    surLeFilDuCoffre([&] { retenu->ecrire(kCleDuJeton, "jeton-1"); });
    conteneurCourant()->remplacer(coffreDuCompteProvider, [retenu](Creation &) { return retenu; });
    montrer(QStringLiteral("/onboarding"));
    // Shown at once, as for a first run.
    EXPECT_EQ(lire("flux").toStringList(),
              (QStringList{QStringLiteral("welcome"), QStringLiteral("account"), QStringLiteral("source")}));
    EXPECT_EQ(lire("etape").toString(), QStringLiteral("welcome"));
    retenu->ouvrir();
    ASSERT_TRUE(attendreQue([&] { return lire("flux").toStringList().size() == 2; }))
        << lire("flux").toStringList().join(u' ').toStdString();
    EXPECT_EQ(lire("flux").toStringList(), (QStringList{QStringLiteral("welcome"), QStringLiteral("source")}));
    EXPECT_EQ(lire("etape").toString(), QStringLiteral("welcome"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return lire("etape").toString() == QStringLiteral("source"); }));
    EXPECT_FALSE(retenu->demandeDepuis(QThread::currentThread()));
}

// The user deleted their last source on an earlier run: the program opens on
// the source form, which says why (no welcome, as if nothing had been kept),
// and its Cancel and Escape lead to the settings, where the kept downloads
// are; the catalogue's pages still lead to the form. On a first run the
// form has no such way out.
TEST_F(PageDOnboarding, ApresLaDerniereSourceSupprimeeLeFormulaireMeneAuxReglages)
{
    conteneurCourant()->lire(repoProvider).poserDerniereSourceSupprimee(true);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        montrer(QStringLiteral("/"));
        EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding"));
        EXPECT_EQ(lire("flux").toStringList(), QStringList{QStringLiteral("source")});
        EXPECT_EQ(lire("notice").toString(),
                  QLatin1String(langue) == QLatin1String("fr")
                      ? QStringLiteral("Votre dernière source a été supprimée. Connectez un abonnement pour retrouver "
                                       "vos films, séries et chaînes.")
                      : QStringLiteral("Your last source has been deleted. Connect a subscription to get your films, "
                                       "series and channels back."));
        ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("annulerEdition")); })) << "the form has no Cancel";
        capturer(QStringLiteral("onboarding-sans-source-%1").arg(QLatin1String(langue)));
        fenetre_->taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/settings/sources"); }))
            << TorvRouteur::instance()->emplacement().toStdString();
        TorvRouteur::instance()->go(QStringLiteral("/settings/downloads"));
        EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/settings/downloads"));
        TorvRouteur::instance()->go(QStringLiteral("/movies"));
        EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding"));
        fenetre_.reset();
        TorvRouteur::instance()->recommencer();
    }
    // A first run: the welcome, and Escape stays on the form.
    conteneurCourant()->lire(repoProvider).poserDerniereSourceSupprimee(false);
    montrer(QStringLiteral("/"));
    EXPECT_EQ(lire("etape").toString(), QStringLiteral("welcome"));
    fenetre_->taper(Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding"));
    TorvRouteur::instance()->go(QStringLiteral("/settings"));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding"));
}

TEST_F(PageDOnboarding, UnPanelQuiRefuseLaisseLeMessageLesDetailsMasquesEtAucuneSource)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    db_->setKv(QStringLiteral("db_recovered_at"), QStringLiteral("1"));
    montrer(QStringLiteral("/onboarding?edit=99"));
    // An id that names no source: the source step alone, written as a new source.
    EXPECT_EQ(lire("flux").toStringList(), QStringList{QStringLiteral("source")});
    EXPECT_TRUE(lire("restauration").toBool());
    ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("champ_serveur"); })) << focusSur().toStdString();
    ecrire(services_.base().mid(7) + QStringLiteral("/"));
    fenetre_->taper(Qt::Key_Down);
    ecrire(QStringLiteral("  utilisateur9  "));
    fenetre_->taper(Qt::Key_Down);
    EXPECT_EQ(focusSur(), QStringLiteral("champ_motDePasse"));
    ecrire(QStringLiteral(" mdp-secret "));
    fenetre_->taper(Qt::Key_Up);
    EXPECT_EQ(focusSur(), QStringLiteral("champ_utilisateur"));
    cliquer(QStringLiteral("valider"));
    ASSERT_TRUE(attendreQue([&] { return !lire("details").toString().isEmpty() && !lire("defaire").toBool(); }, 30000))
        << lire("erreur").toString().toStdString() << journal().join(u'\n').toStdString();
    EXPECT_EQ(lire("erreur").toString(), QStringLiteral("Credentials rejected by the panel."));
    // The error box pushed the submit button down: it is scrolled back into the 740-px window.
    QQuickItem *valider = trouver(QStringLiteral("valider"));
    ASSERT_TRUE(valider);
    EXPECT_TRUE(attendreQue([&] {
        const QRectF r = valider->mapRectToScene(QRectF(0, 0, valider->width(), valider->height()));
        const QQuickItem *erreur = trouver(QStringLiteral("erreur"));
        return r.bottom() <= fenetre_->fenetre()->height() && erreur
               && erreur->mapToScene(QPointF(0, 0)).y() >= 40;
    })) << valider->mapToScene(QPointF(0, valider->height())).y();
    capturer(QStringLiteral("onboarding-erreur-bouton-en"));
    const QString details = lire("details").toString();
    EXPECT_FALSE(details.contains(QStringLiteral("mdp-secret"))) << details.toStdString();
    EXPECT_FALSE(details.contains(QStringLiteral("utilisateur9"))) << details.toStdString();
    cliquer(QStringLiteral("boutonDetails"));
    ASSERT_TRUE(attendreQue([&] { return lire("detailsOuverts").toBool(); }));
    capturer(QStringLiteral("onboarding-erreur-en"));
    ASSERT_TRUE(attendreQue([&] { return nombreDeSources() == 0; }, 10000));
    // The form keeps what was typed.
    EXPECT_EQ(lire("utilisateur").toString(), QStringLiteral("  utilisateur9  "));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding?edit=99"));
}

TEST_F(PageDOnboarding, UnMotDePasseModifieEstEnvoyeOuLeFormulaireDitPourquoiPas)
{
    db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                                             "VALUES ('Panel', 'xtream', ?, 'lea', 'ancien', 0);"),
                              {services_.base()});
    conteneurCourant()->poser(chargementTermineProvider, true);
    Profile adulte;
    adulte.id = 1;
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(adulte));
    struct Cas {
        const char *langue, *motDePasse, *refus;
    };
    for (const Cas &c : {Cas{"en", "wrong-pass", "Credentials rejected by the panel."},
                         Cas{"fr", "mauvais-mot", "Identifiants refusés par le panel."}}) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        montrer(QStringLiteral("/onboarding?edit=1"));
        ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("champ_serveur"); })) << focusSur().toStdString();
        EXPECT_EQ(lire("motDePasse").toString(), QStringLiteral("ancien")) << "a refused password is not stored";
        QTest::qWait(300);
        // Where the user sees the button before going to the password field.
        QQuickItem *valider = trouver(QStringLiteral("valider"));
        ASSERT_TRUE(valider);
        const QPoint ouEtaitValider = valider->mapToScene(QPointF(valider->width() / 2, valider->height() / 2)).toPoint();
        ASSERT_LT(ouEtaitValider.y(), 740);
        QQuickItem *champ = trouver(QStringLiteral("champ_motDePasse"));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {},
                          champ->mapToScene(QPointF(champ->width() / 2, champ->height() / 2)).toPoint());
        ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("champ_motDePasse"); }));
        QTest::keyClick(fenetre_->fenetre(), Qt::Key_A, Qt::ControlModifier);
        ecrire(QString::fromLatin1(c.motDePasse));
        EXPECT_EQ(lire("motDePasse").toString(), QString::fromLatin1(c.motDePasse));
        // A field clicked in view does not slide the form: the button is where it was.
        QTest::qWait(400);
        EXPECT_EQ(valider->mapToScene(QPointF(valider->width() / 2, valider->height() / 2)).toPoint(), ouEtaitValider);
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, ouEtaitValider);
        // The new password went to the panel, which refused it: the form says so.
        ASSERT_TRUE(attendreQue([&] { return !lire("erreur").toString().isEmpty() && !lire("defaire").toBool(); }, 30000))
            << TorvRouteur::instance()->emplacement().toStdString();
        EXPECT_EQ(lire("erreur").toString(), QString::fromUtf8(c.refus));
        // With the error shown the form still fits: the mark is not cut by the page's top.
        QTest::qWait(400);
        QQuickItem *marque = trouver(QStringLiteral("marqueDuPas"));
        QQuickItem *vue = trouver(QStringLiteral("defilement"));
        ASSERT_TRUE(marque && vue);
        const QRectF m = marque->mapRectToScene(QRectF(0, 0, marque->width(), marque->height()));
        const QRectF v = vue->mapRectToScene(QRectF(0, 0, vue->width(), vue->height()));
        EXPECT_TRUE(v.contains(m)) << "mark at " << m.top() << ", page from " << v.top();
        const std::vector<std::string> recus = services_.motsDePasseRecus();
        ASSERT_FALSE(recus.empty());
        EXPECT_EQ(recus.back(), c.motDePasse);
        EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding?edit=1"));
        EXPECT_EQ(lire("motDePasse").toString(), QString::fromLatin1(c.motDePasse)) << "the form keeps what was typed";
        capturer(QStringLiteral("onboarding-mot-de-passe-refuse-%1").arg(QLatin1String(c.langue)));
    }
}

TEST_F(PageDOnboarding, ArreterLImportDUneSourceEditeeRemetSesAnciensReglages)
{
    const QString ancienne = services_.base() + QStringLiteral("/ancienne.m3u");
    db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('Maison', 'm3u', '")
                              + ancienne + QStringLiteral("', 0);"));
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    // Opened from the settings once the launch has finished.
    conteneurCourant()->poser(chargementTermineProvider, true);
    Profile adulte;
    adulte.id = 1;
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(adulte));
    montrer(QStringLiteral("/onboarding?edit=1&motif=adresse"));
    EXPECT_FALSE(lire("notice").toString().isEmpty());
    EXPECT_EQ(lire("genre").toString(), QStringLiteral("m3u"));
    const QString nouvelle = services_.base() + QStringLiteral("/lente.m3u");
    QQmlProperty::write(page(), QStringLiteral("m3u"), nouvelle);
    cliquer(QStringLiteral("valider"));
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("vueDImport")); }, 10000))
        << TorvRouteur::instance()->emplacement().toStdString() << journal().join(u'\n').toStdString();
    EXPECT_TRUE(lire("notice").toString().isEmpty()) << "the submit removes the notice";
    ASSERT_TRUE(attendreQue([&] { return focusSur() == QStringLiteral("annulerImport"); })) << focusSur().toStdString();
    capturer(QStringLiteral("onboarding-import-en"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return journalContient(QStringLiteral("source: modification abandonnee, anciens reglages remis")); },
                            20000))
        << journal().join(u'\n').toStdString();
    EXPECT_TRUE(journalContient(QStringLiteral("source: import abandonne par l utilisateur")));
    EXPECT_EQ(lire("erreur").toString(), QStringLiteral("Import cancelled. You can fix the address and try again."));
    ASSERT_TRUE(attendreQue([&] { return !lire("defaire").toBool(); }));
    ASSERT_TRUE(attendreQue([&] { return conteneurCourant()->lire(repoProvider).sources().at(0).m3uUrl == ancienne; }))
        << conteneurCourant()->lire(repoProvider).sources().at(0).m3uUrl.value_or(QString()).toStdString();
    EXPECT_EQ(lire("m3u").toString(), nouvelle);
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/onboarding?edit=1&motif=adresse"));
}

TEST_F(PageDOnboarding, ArreterLImportDUneAutreSourceNeDefaitPasLImportSuivantDeLaPage)
{
    // Named as the form names a source it is given no name for.
    db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('Ma source', 'm3u', '")
                              + services_.base() + QStringLiteral("/lente.m3u', 0);"));
    montrer(QStringLiteral("/onboarding?type=m3u"));
    EXPECT_EQ(lire("genre").toString(), QStringLiteral("m3u"));
    EXPECT_EQ(lire("flux").toStringList(), QStringList{QStringLiteral("source")});
    Conteneur &k = *conteneurCourant();
    Source autre = k.lire(repoProvider).sources().at(0);
    auto import = controleurDImport(k).start(autre, false, false);
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("vueDImport")); }, 10000))
        << TorvRouteur::instance()->emplacement().toStdString() << journal().join(u'\n').toStdString();
    cliquer(QStringLiteral("annulerImport"));
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("valider")); }, 10000));
    EXPECT_FALSE(lire("annulation").toBool());

    QQmlProperty::write(page(), QStringLiteral("m3u"), QString(services_.base() + QStringLiteral("/liste.m3u")));
    cliquer(QStringLiteral("valider"));
    ASSERT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() != QStringLiteral("/onboarding?type=m3u"); },
                            30000))
        << lire("erreur").toString().toStdString() << journal().join(u'\n').toStdString();
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM sources;"))[0][0].entier(), 2);
    // Two sources never read alike in the lists.
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT group_concat(name, ' / ') FROM (SELECT name FROM sources ORDER BY id);"))[0][0].texte(),
              QStringLiteral("Ma source / Ma source 2"));
}
