// labels: ui
// Opening and preloading record pages: the record key read from a route,
// the preloads a container sends (queue, priority, profile, once while one is
// on its way or kept), the newest preload replacing one still waiting in the
// real "torv-geste", the record routes pushed with their preview and heard
// when popped, and outside links through a fake opener, with the message
// bar's text in both languages and nothing once the page is gone.
#include "app/couches.h"
#include "app/redirection.h"
#include "app/router.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "widgets/ouverture_des_fiches.h"
#include "platform/ouvreur_de_liens_gui.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using test::ExecuteurRetenu;

// Runs a task on by itself; the flag turns true when it ends.
QCoro::Task<> suivre(QCoro::Task<> tache, std::shared_ptr<bool> fini)
{
    // The task is awaited from inside this coroutine's own frame, so it stays alive until it ends.
    // If it throws, the flag is never set.
    co_await tache;
    *fini = true;
}

// The returned flag is shared with the running coroutine. It is already true on return when the
// task ended without suspending, which LienExterne relies on by reading it at once.
std::shared_ptr<bool> lancer(QCoro::Task<> tache)
{
    auto fini = std::make_shared<bool>(false);
    // Dropping this handle on return does not stop the coroutine: a QCoro task starts eagerly and
    // an unfinished one runs on after its Task object is gone.
    auto suite = suivre(std::move(tache), fini);
    return fini;
}

TEST(CleDeRoute, SeulsLesChiffresDecimauxFontUneCle)
{
    // The edges of the key: 0 is a key and not "no key", the largest qint64 passes, and one more
    // gives nothing instead of wrapping round. Signs, spaces and a further path segment are
    // refused, and so is an Arabic-Indic four, though Unicode counts it as a digit. Only a query
    // may follow the digits.
    const std::vector<std::pair<QString, std::optional<qint64>>> cas{
        {QStringLiteral("/movie/42"), 42},
        {QStringLiteral("/movie/42?x=1"), 42},
        {QStringLiteral("/movie/0"), 0},
        {QStringLiteral("/movie/9223372036854775807"), 9223372036854775807LL},
        {QStringLiteral("/movie/9223372036854775808"), std::nullopt},
        {QStringLiteral("/movie/abc"), std::nullopt},
        {QStringLiteral("/movie/"), std::nullopt},
        {QStringLiteral("/movie/?x=1"), std::nullopt},
        {QStringLiteral("/movie/-4"), std::nullopt},
        {QStringLiteral("/movie/+4"), std::nullopt},
        {QStringLiteral("/movie/ 4"), std::nullopt},
        {QStringLiteral("/movie/4 "), std::nullopt},
        {QStringLiteral("/movie/4/x"), std::nullopt},
        {QStringLiteral("/movie/٤"), std::nullopt},
        {QStringLiteral("/series/7"), std::nullopt},
        {QStringLiteral("/person/x"), std::nullopt},
    };
    for (const auto &[route, attendu] : cas)
        EXPECT_EQ(pkDe(route, kPrefixeFilm), attendu) << route.toStdString();
    // The same route gave nothing with the film prefix above, so the prefix passed in decides
    // which kind of record is read.
    EXPECT_EQ(pkDe(QStringLiteral("/series/7"), kPrefixeSerie), 7);
}

// A container whose "torv-geste" holds every request for the test.
class PrechargementRetenu : public test::AvecJournal {
protected:
    void SetUp() override
    {
        test::AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        donnerLesValeurs(k_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        // The executor is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object it does not own. The replacement is made
        // before a test reads the provider.
        k_.remplacer(lecteurDeGesteProvider,
                     [this](Creation &) { return std::shared_ptr<ExecuteurDeFond>(&executeur_, [](ExecuteurDeFond *) {}); });
    }
    void TearDown() override
    {
        // The container was given a reference to the database, so it is disposed of before the
        // database is closed.
        k_.disposer();
        db_.reset();
        test::AvecJournal::TearDown();
    }
    MemoireFiches &memoire() { return k_.lire(memoireFichesProvider); }

    ExecuteurRetenu executeur_;
    std::unique_ptr<TorvDb> db_;
    // Declared last, so it is destroyed first, while the executor and the database it refers to
    // still exist.
    Conteneur k_;
};

TEST_F(PrechargementRetenu, UneRouteDeFicheEnvoieUnSeulPrechargement)
{
    // Set before the preload, because the profile id goes into both the request and the memory
    // key: profile 3 gives the final 3 of "film:42:-:3".
    k_.poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 3, .name = QStringLiteral("Moi")}));
    prechargerFicheParRoute(k_, QStringLiteral("/movie/42?x=1"));
    ASSERT_EQ(executeur_.recues(), 1);
    EXPECT_EQ(executeur_.type(0), u"DemandeFicheFilm");
    EXPECT_EQ(executeur_.file(0), u"prechargement");
    EXPECT_EQ(executeur_.priorite(0), 3);
    const DemandeFicheFilm *d = executeur_.demande<DemandeFicheFilm>(0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pk, 42);
    EXPECT_EQ(d->profileId, 3);
    EXPECT_FALSE(d->versionPk);
    EXPECT_TRUE(d->prechargement);
    EXPECT_EQ(cleFilm(k_, 42), u"film:42:-:3");

    // On its way, then kept: nothing more goes out, by route, row or key.
    prechargerFicheParRoute(k_, QStringLiteral("/movie/42"));
    // Request 0 has no answer yet, so this call meets a preload in flight. The count stays at 1
    // because both calls lead to the same key.
    prechargerFicheFilmParPk(k_, 42);
    EXPECT_EQ(executeur_.recues(), 1);
    FicheFilm fiche;
    fiche.categorie = QStringLiteral("quarante-deux");
    // The answer moves the record from in flight to kept. The next check is an ASSERT because the
    // third call only proves something if the record really is in memory.
    executeur_.repondreAvec<DemandeFicheFilm>(0, fiche);
    ASSERT_TRUE(memoire().enMemoire<FicheFilm>(cleFilm(k_, 42)));
    VodItem film;
    film.id = 42;
    prechargerFicheFilm(k_, film);
    EXPECT_EQ(executeur_.recues(), 1);

    // A series route preloads the series; other routes send nothing.
    prechargerFicheParRoute(k_, QStringLiteral("/series/7"));
    ASSERT_EQ(executeur_.recues(), 2);
    EXPECT_EQ(executeur_.type(1), u"DemandeFicheSerie");
    EXPECT_EQ(executeur_.file(1), u"prechargement");
    EXPECT_EQ(executeur_.priorite(1), 3);
    EXPECT_EQ(executeur_.demande<DemandeFicheSerie>(1)->pk, 7);
    // Each of these must stop before a request is made: keys that are not plain digits, prefixes
    // with no key after them, another kind of page, and "/movies", which begins like a film route
    // but lacks the slash.
    for (const char *route : {"/movie/abc", "/movie/", "/movie/-4", "/person/x", "/series/", "/movies", ""})
        prechargerFicheParRoute(k_, QString::fromUtf8(route));
    EXPECT_EQ(executeur_.recues(), 2);
}

TEST_F(PrechargementRetenu, SansProfilLaCleFinitParUnTiret)
{
    SeriesItem serie;
    serie.id = 7;
    prechargerFicheSerie(k_, serie);
    ASSERT_EQ(executeur_.recues(), 1);
    EXPECT_FALSE(executeur_.demande<DemandeFicheSerie>(0)->profileId);
    EXPECT_EQ(cleSerie(k_, 7), u"serie:7:-:-");
    // A default record counts as a result too: what matters afterwards is that the key is present,
    // not what the record holds.
    executeur_.repondreAvec<DemandeFicheSerie>(0, FicheSerie{});
    EXPECT_TRUE(memoire().enMemoire<FicheSerie>(QStringLiteral("serie:7:-:-")));
    // A profile chosen later reads another key (and the memory was emptied anyway).
    k_.poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 5, .name = QStringLiteral("Toi")}));
    // The key is built from the profile active at the time of the call, so series 7 goes from
    // "serie:7:-:-" to "serie:7:-:5". A record kept without a profile is therefore not found under
    // the new one.
    EXPECT_EQ(cleSerie(k_, 7), u"serie:7:-:5");
    EXPECT_FALSE(memoire().enMemoire<FicheSerie>(cleSerie(k_, 7)));
}

// The real gesture worker over a real catalogue file.
class PrechargementReel : public test::AvecCatalogue {
protected:
    void TearDown() override
    {
        // Disposed of before the base fixture takes down the catalogue whose database the
        // container refers to.
        k_.disposer();
        test::AvecCatalogue::TearDown();
    }
    Conteneur k_;
};

TEST_F(PrechargementReel, LePlusRecentRemplaceCeluiQuiAttend)
{
    test::ajouterSource(c(), 1);
    const qint64 un = test::ajouterFilm(c(), {.groupKey = QStringLiteral("un"), .cleanName = QStringLiteral("Un")});
    const qint64 deux = test::ajouterFilm(c(), {.groupKey = QStringLiteral("deux"), .cleanName = QStringLiteral("Deux")});
    donnerLesValeurs(k_, chemin(), chemin(QStringLiteral("tmp")), *db_);
    ExecuteurDeFond &geste = k_.lire(lecteurDeGesteProvider);
    MemoireFiches &memoire = k_.lire(memoireFichesProvider);

    // The worker is kept busy while both preloads queue.
    auto loquet = std::make_shared<test::Loquet>();
    // The latch is shared by the test and the task, so it outlives whichever finishes first.
    const auto occupe = geste.demander(test::DemandeRetenue{.loquet = loquet}, ContexteDeFond{});
    // Waiting until the task is inside the worker matters: otherwise the first preload could be
    // handled before the second arrives, and nothing would be replaced.
    ASSERT_TRUE(loquet->attendreEntree());
    prechargerFicheFilmParPk(k_, un);
    prechargerFicheFilmParPk(k_, deux);
    loquet->ouvrir();
    // The result comes back through the event loop, so the test keeps it turning. Once the second
    // film is kept, the queue has been worked through and the absence of the first one means
    // something.
    EXPECT_TRUE(test::tournerJusqua([&] { return bool(memoire.enMemoire<FicheFilm>(cleFilm(k_, deux))); }, 30000));
    EXPECT_FALSE(memoire.enMemoire<FicheFilm>(cleFilm(k_, un)));
    // The replaced preload must also lose its in-flight mark. If it stayed, later preloads of that
    // film would be taken as already on their way and never sent.
    EXPECT_FALSE(memoire.enVol(cleFilm(k_, un)));
    EXPECT_EQ(memoire.enMemoire<FicheFilm>(cleFilm(k_, deux))->version.cleanName, u"Deux");
}

// Record routes pushed on the real router.
class OuvertureDesRoutes : public test::AvecInterface {
protected:
    void SetUp() override
    {
        test::AvecInterface::SetUp();
        // The router is one shared instance. The conditions are in place before it navigates, and
        // restarting it clears what an earlier test left, so each test begins at "/".
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
        TorvRouteur::instance()->recommencer();
        TorvRouteur::instance()->go(QStringLiteral("/"));
    }
    void TearDown() override
    {
        TorvRouteur::instance()->recommencer();
        ConditionsDeRedirection::installer(nullptr);
        test::AvecInterface::TearDown();
    }
    static DescriptionDePage sommet()
    {
        const auto pages = TorvRouteur::instance()->pages(5);
        // With no page, a default description is returned, so the property checks fail cleanly
        // instead of reading the last element of an empty list.
        return pages.isEmpty() ? DescriptionDePage{} : pages.last();
    }
};

TEST_F(OuvertureDesRoutes, LaFicheSOuvreAvecSonApercuEtSeTermineAuRetour)
{
    VodItem film;
    film.id = 42;
    film.cleanName = QStringLiteral("Le Film");
    film.icon = QStringLiteral("https://images.test/affiche.jpg");
    film.year = 2019;
    // The push happens before the coroutine first suspends, which is why the location can be
    // checked without turning the event loop. The flag then stays false until this page is popped.
    const auto fini = lancer(ouvrirFicheFilm(nullptr, film));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), u"/movie/42");
    const QVariant apercu = sommet().proprietes.value(QStringLiteral("apercu"));
    // The type is checked first because QVariant's value() returns a default object when the type
    // does not match.
    ASSERT_EQ(apercu.metaType(), QMetaType::fromType<ApercuFiche>());
    EXPECT_EQ(apercu.value<ApercuFiche>().titre, u"Le Film");
    EXPECT_EQ(apercu.value<ApercuFiche>().annee, 2019);
    EXPECT_EQ(sommet().proprietes.value(QStringLiteral("pk")).toLongLong(), 42);
    EXPECT_FALSE(*fini);

    // A page pushed above it does not end it; its own pop does.
    const auto serieFinie = lancer(ouvrirFicheParRoute(nullptr, QStringLiteral("/series/7")));
    // Opening by route alone has no item to build a preview from, so the property is absent.
    EXPECT_FALSE(sommet().proprietes.value(QStringLiteral("apercu")).isValid());
    ASSERT_TRUE(TorvRouteur::instance()->pop());
    // The end of a page is delivered through the event loop. Waiting for the series first also
    // gives the film's task a chance to end wrongly before the next check.
    EXPECT_TRUE(test::tournerJusqua([&] { return *serieFinie; }, 5000));
    EXPECT_FALSE(*fini);
    ASSERT_TRUE(TorvRouteur::instance()->pop());
    EXPECT_TRUE(test::tournerJusqua([&] { return *fini; }, 5000));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), u"/");
}

struct OuvreurFactice : OuvreurDeLiens {
    bool reponse = false;
    // Points to the fixture's list, so calls add up across successive openers. It must be set
    // before ouvrir() runs, which dereferences it unchecked.
    QList<QUrl> *appels = nullptr;
    // Runs after the call is recorded and before the answer is returned, so a test can change the
    // scene in the middle of an opening.
    std::function<void()> pendant;
    bool ouvrir(const QUrl &url) override
    {
        appels->append(url);
        if (pendant)
            pendant();
        return reponse;
    }
};

class LienExterne : public test::AvecInterface {
protected:
    void TearDown() override
    {
        // The fake opener points to a member of this fixture and the message duration is global,
        // so both are put back before the next test.
        OuvreurDeLiens::remplacer(nullptr);
        TorvCouches::definirDureeDuMessage(TorvCouches::dureeDuMessageMs);
        test::AvecInterface::TearDown();
    }
    OuvreurFactice &ouvreur(bool reponse)
    {
        auto o = std::make_unique<OuvreurFactice>();
        o->reponse = reponse;
        o->appels = &appels_;
        // Taken before the move, which leaves the unique pointer null. The reference is only for
        // use while this opener is installed.
        OuvreurFactice &ref = *o;
        OuvreurDeLiens::remplacer(std::move(o));
        return ref;
    }
    QList<QUrl> appels_;
};

constexpr const char *kPage = R"(
import QtQuick
import Quelso
Window {
    width: 640; height: 400; visible: true
    Item { objectName: "page"; anchors.fill: parent }
})";

TEST_F(LienExterne, AdressesEtMessages)
{
    // The trailer key is one query value, whatever it holds.
    EXPECT_EQ(lienDeBandeAnnonce(QStringLiteral("a b&c=d#e")), u"youtube.com/watch?v=a%20b%26c%3Dd%23e");
    const std::vector<std::pair<QString, QString>> adresses{
        {QStringLiteral("youtube.com/watch?v=abc"), QStringLiteral("https://www.youtube.com/watch?v=abc")},
        {lienDeBandeAnnonce(QStringLiteral("x&y")), QStringLiteral("https://www.youtube.com/watch?v=x%26y")},
        {QStringLiteral("@ailleurs.test/x"), QString()},
        {QStringLiteral("exa mple.com/x"), QString()},
        {QStringLiteral(""), QString()},
    };
    for (const auto &[texte, attendue] : adresses) {
        const auto url = adresseDuLienExterne(texte);
        // The fully encoded form keeps escapes such as %26 visible in the comparison.
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), attendue) << texte.toStdString();
    }

    test::FenetreQml f(kPage);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    TorvCouches::definirDureeDuMessage(50);
    // Installed before the first link is opened, so its size counts every message of the test and
    // its index gives their order.
    QSignalSpy montres(TorvCouches::instance(), &TorvCouches::messageMontre);

    // Opened: no message.
    ouvreur(true);
    // The flag is read straight away: an opening that succeeds ends without needing the event
    // loop.
    EXPECT_TRUE(*lancer(ouvrirLienExterne(f.item("page"), lienDeBandeAnnonce(QStringLiteral("abc")))));
    ASSERT_EQ(appels_.size(), 1);
    EXPECT_EQ(appels_[0].toString(), u"https://www.youtube.com/watch?v=abc");

    // Refused by the platform, or not an address at all: the given text only.
    ouvreur(false);
    lancer(ouvrirLienExterne(f.item("page"), QStringLiteral("youtube.com/watch?v=zz")));
    ASSERT_TRUE(test::attendreQue([&] { return montres.size() == 1; }));
    EXPECT_EQ(montres[0][0].toString(), u"Ce lien ne peut pas s'ouvrir ici : youtube.com/watch?v=zz");
    // Switched between two failures, so the second message shows that the text follows the current
    // language.
    langue("en");
    lancer(ouvrirLienExterne(f.item("page"), QStringLiteral("@ailleurs.test/x")));
    ASSERT_TRUE(test::attendreQue([&] { return montres.size() == 2; }));
    EXPECT_EQ(montres[1][0].toString(), u"This link cannot be opened here: @ailleurs.test/x");
    // Still the calls for "abc" and "zz": a text that gives no address never reaches the opener,
    // yet the user gets the message.
    EXPECT_EQ(appels_.size(), 2);

    // The page went away while the platform answered: nothing is shown.
    OuvreurFactice &o = ouvreur(false);
    // A QPointer turns null when the page is deleted, so the callback can destroy the page during
    // the call without leaving a dangling pointer here.
    QPointer<QQuickItem> page = f.item("page");
    o.pendant = [page] { delete page.data(); };
    EXPECT_TRUE(*lancer(ouvrirLienExterne(page, QStringLiteral("youtube.com/watch?v=tard"))));
    // The condition is never true, so the loop turns for the whole delay and a late message would
    // still be counted.
    test::tournerJusqua([] { return false; }, 300);
    EXPECT_EQ(montres.size(), 2);
    // The third call proves that the opener was reached, so the silence comes from the vanished
    // page and not from a refused address.
    EXPECT_EQ(appels_.size(), 3);
}

} // namespace
