// labels: unit
// Routes without a window: reading locations, the route table and screen
// arguments, the global redirect, the router's location list and branches,
// the navigation observer, the Back history and the scroll memory.
#include "app/historique.h"
#include "app/observateur_navigation.h"
#include "app/redirection.h"
#include "app/router.h"
#include "app/routes.h"
#include "data/models.h"
#include "support/instrument_factice_gui.h"
#include "support/journal_de_test.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Only the three facts the gate checks in turn are filled in here; derniereSourceSupprimee keeps
// its default, and the one case that needs it sets it by hand.
FaitsDeRedirection faits(bool sources, bool lancement, bool profil)
{
    return {sources, lancement, profil};
}

// The router is one shared instance and the history and scroll memory are static, so each test
// starts by resetting them; otherwise the pages and offsets of the test before would still be
// there.
class Routeur : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With all three facts true the global redirect lets the ordinary paths through, so a test
        // meets a gate only when it lowers a fact itself.
        ConditionsDeRedirection::definirEnMemoire(faits(true, true, true));
        routeur().recommencer();
        TorvHistorique::reinitialiser();
        TorvMemoireDefilement::reinitialiser();
    }
    void TearDown() override
    {
        routeur().recommencer();
        // Takes the in-memory facts out again, so that a later test does not navigate under the
        // ones set here.
        ConditionsDeRedirection::installer(nullptr);
        TorvHistorique::reinitialiser();
    }
    static TorvRouteur &routeur() { return *TorvRouteur::instance(); }
    // Keys of the pages stacked at a place, bottom first. The place is a branch index (0 to 5) or
    // TorvRouteur::racine, where the shell and the pages outside it live.
    static QStringList cles(int place)
    {
        QStringList c;
        for (const DescriptionDePage &p : routeur().pages(place))
            c << p.cle;
        return c;
    }
    // last() needs a non-empty list, so call this only for a place that holds at least one page,
    // typically right after a navigation that lands there.
    static QVariantMap proprietesDuSommet(int place) { return routeur().pages(place).last().proprietes; }
};

// A record preview as the record pages will take it.
struct Apercu
{
    QString titre;
};


} // namespace

// A location keeps its path escaped and decodes only the values read from it. Keeping %20 in the
// path is what lets an escaped slash be told from a separator later on.
TEST(Emplacements, CheminRequeteEtEchappements)
{
    Emplacement e = Emplacement::lire(QStringLiteral("/person/Jean%20Dupont"));
    EXPECT_EQ(e.chemin, QStringLiteral("/person/Jean%20Dupont"));
    EXPECT_EQ(e.uri, e.chemin);
    // Written raw or escaped, a path reads the same.
    EXPECT_EQ(Emplacement::lire(QStringLiteral("/person/Jean Dupont")).chemin, e.chemin);

    // In the query a plus stands for a space and percent escapes are UTF-8, while uri keeps the
    // text as it was written. A missing key gives an empty optional, not an empty string.
    e = Emplacement::lire(QStringLiteral("/search?q=Jean+Dupont&x=%C3%A9t%C3%A9"));
    EXPECT_EQ(e.chemin, QStringLiteral("/search"));
    EXPECT_EQ(e.valeur(QStringLiteral("q")), QStringLiteral("Jean Dupont"));
    EXPECT_EQ(e.valeur(QStringLiteral("x")), QStringLiteral("été"));
    EXPECT_FALSE(e.valeur(QStringLiteral("absent")));
    EXPECT_EQ(e.uri, QStringLiteral("/search?q=Jean+Dupont&x=%C3%A9t%C3%A9"));

    // One trailing slash is dropped, but the root keeps its own, and an empty location counts as
    // the root.
    EXPECT_EQ(Emplacement::lire(QStringLiteral("/movies/")).chemin, QStringLiteral("/movies"));
    EXPECT_EQ(Emplacement::lire(QString()).chemin, QStringLiteral("/"));
    EXPECT_EQ(Emplacement::lire(QStringLiteral("/")).chemin, QStringLiteral("/"));
}

// A pattern matches segment by segment: the number of segments must be equal and the literal ones
// identical. So a missing segment, an extra one, or "contents" for "content" each give no match.
TEST(Emplacements, MotifsAParametres)
{
    const MotifDeChemin motif(QStringLiteral("/settings/content/:sourceId"));
    EXPECT_EQ(motif.correspondre(QStringLiteral("/settings/content/12")),
              QVariantMap({{QStringLiteral("sourceId"), QStringLiteral("12")}}));
    EXPECT_FALSE(motif.correspondre(QStringLiteral("/settings/content")));
    EXPECT_FALSE(motif.correspondre(QStringLiteral("/settings/content/12/x")));
    EXPECT_FALSE(motif.correspondre(QStringLiteral("/settings/contents/12")));
    // An escaped slash stays inside the parameter.
    EXPECT_EQ(MotifDeChemin(QStringLiteral("/person/:name")).correspondre(QStringLiteral("/person/AC%2FDC")),
              QVariantMap({{QStringLiteral("name"), QStringLiteral("AC/DC")}}));

    // The whole text must be an integer: a sign is accepted, but not a leading space, a trailing
    // letter or a sign alone. The last value has twenty digits, beyond the 9223372036854775807
    // that a qint64 can hold, and is refused rather than clipped.
    for (const auto &[texte, attendu] : QList<std::pair<QString, std::optional<qint64>>>{
             {"42", 42}, {"-3", -3}, {"+7", 7}, {"abc", {}}, {"4a", {}}, {"", {}}, {" 4", {}}, {"-", {}},
             {"99999999999999999999", {}}})
        EXPECT_EQ(lireEntier(texte), attendu) << texte.toStdString();
}

// The order of the table is part of what is checked: the expected paths, the branch list and the
// positions used further down all rely on it. A route inserted in the middle shifts every one of
// them.
TEST(TableDesRoutes, ToutesLesRoutesDeclareesALeurPlace)
{
    const QList<Route> &table = tableDesRoutes();
    QStringList chemins;
    for (const Route &r : table)
        chemins << r.chemin;
    const QStringList attendus{
        "/onboarding", "/chargement", "/profiles", "/player", "/", "/movies", "/series", "/live", "/guide",
        "/search", "/history", "/settings", "/settings/general", "/settings/playback", "/settings/downloads",
        "/settings/stats", "/settings/home", "/settings/sources", "/settings/profiles", "/settings/account",
        "/settings/content", "/settings/about", "/settings/content/:sourceId", "/movie/:pk", "/person/:name",
        "/series/:pk"};
    EXPECT_EQ(chemins, attendus);
    // One entry per route, in table order, so a new route needs its number here too. -1 is for the
    // four pages shown outside the shell; the 5s run from /search to the end, since history,
    // settings and the detail pages share that branch.
    const QList<int> branches{-1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].branche, branches[i]) << table[i].chemin.toStdString();
    // Position 23 is /movie/:pk and position 14 is /settings/downloads, counting from 0 in the
    // list above.
    EXPECT_EQ(table[23].ecran, QStringLiteral("MovieDetailPage"));
    EXPECT_EQ(table[14].ecran, QStringLiteral("DownloadsPage"));

    EXPECT_EQ(table[1].transition, TransitionDePage::chargement());
    EXPECT_EQ(table[3].transition, TransitionDePage::lecteur());
    EXPECT_EQ(TransitionDePage::lecteur().fond, 0xFF000000u);
    EXPECT_EQ(TransitionDePage::coquille().avantMs, 120);
    EXPECT_EQ(TransitionDePage::coquille().retourMs, 0);
    // Branch 5 holds many routes, and the first in the table, /search, is the one it opens on. The
    // router uses such a first route when a branch is shown that was never visited.
    EXPECT_EQ(cheminInitialDeBranche(5), QStringLiteral("/search"));
    EXPECT_EQ(cheminInitialDeBranche(3), QStringLiteral("/live"));
}

// The redirect is a plain function of a path and the facts, so it is tested row by row without a
// router. An empty result means that the navigation proceeds.
TEST(Redirection, TableDesCas)
{
    struct Cas
    {
        const char *chemin;
        FaitsDeRedirection f;
        const char *cible; // nullptr: proceeds
    };
    // The facts are checked in order: no source leads to /onboarding, then an unfinished launch to
    // /chargement, then a missing profile to /profiles. So "/settings" without a source goes to
    // /onboarding even with the other two facts true. With a source present, /onboarding stays
    // reachable at the later gates, and each gate lets its own page through, or the redirect would
    // loop.
    QList<Cas> cas{
        {"/", faits(false, false, false), "/onboarding"},
        {"/settings", faits(false, true, true), "/onboarding"},
        {"/onboarding", faits(false, false, false), nullptr},
        {"/", faits(true, false, false), "/chargement"},
        {"/chargement", faits(true, false, false), nullptr},
        {"/onboarding", faits(true, false, false), nullptr},
        {"/profiles", faits(true, false, false), "/chargement"},
        {"/movies", faits(true, true, false), "/profiles"},
        {"/profiles", faits(true, true, false), nullptr},
        {"/onboarding", faits(true, true, false), nullptr},
        {"/chargement", faits(true, true, false), "/profiles"},
        {"/movies", faits(true, true, true), nullptr},
        {"/chargement", faits(true, true, true), nullptr},
    };
    // The last source deleted: the settings and the player stay open (a kept
    // download plays there), the catalogue's pages lead to the source form.
    FaitsDeRedirection sansSource = faits(false, false, false);
    sansSource.derniereSourceSupprimee = true;
    // "/settingsx" shows that the exemption covers /settings and the paths below it, not any path
    // starting with the same letters. The last row shows that the flag opens the player: with no
    // source but without the flag, /player is redirected like the rest.
    const QList<Cas> apresLaDerniere{
        {"/settings", sansSource, nullptr},          {"/settings/downloads", sansSource, nullptr},
        {"/settings/sources", sansSource, nullptr},  {"/player", sansSource, nullptr},
        {"/onboarding", sansSource, nullptr},        {"/", sansSource, "/onboarding"},
        {"/movies", sansSource, "/onboarding"},      {"/settingsx", sansSource, "/onboarding"},
        {"/profiles", sansSource, "/onboarding"},    {"/player", faits(false, true, true), "/onboarding"},
    };
    cas << apresLaDerniere;
    for (const Cas &c : cas) {
        const auto cible = redirectionGlobale(QString::fromLatin1(c.chemin), c.f);
        if (c.cible)
            EXPECT_EQ(cible, QString::fromLatin1(c.cible)) << c.chemin;
        else
            EXPECT_FALSE(cible) << c.chemin << " -> " << cible.value_or(QString()).toStdString();
    }
}

// The facts are changed between navigations without restarting the router. Each go or push must
// read them afresh, as a cached answer would leave the user at a gate already passed or inside one
// that has closed.
TEST_F(Routeur, LeRedirectLuAuMomentDeChaqueNavigation)
{
    ConditionsDeRedirection::definirEnMemoire(faits(false, false, false));
    routeur().go(QStringLiteral("/"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/onboarding"));
    routeur().go(QStringLiteral("/settings"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/onboarding"));

    ConditionsDeRedirection::definirEnMemoire(faits(true, false, false));
    routeur().go(QStringLiteral("/"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/chargement"));
    // A location that is let through keeps its query, and edit reaches the page as an integer. The
    // page is looked up at the root because /onboarding lies outside the shell.
    routeur().go(QStringLiteral("/onboarding?edit=3"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/onboarding?edit=3"));
    EXPECT_EQ(proprietesDuSommet(TorvRouteur::racine).value("edit"), QVariant(qint64(3)));

    ConditionsDeRedirection::definirEnMemoire(faits(true, true, false));
    routeur().go(QStringLiteral("/movies"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/profiles"));
    // A push is redirected the same way.
    routeur().push(QStringLiteral("/movie/4"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/profiles"));

    ConditionsDeRedirection::definirEnMemoire(faits(true, true, true));
    routeur().go(QStringLiteral("/movies"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/movies"));
    EXPECT_EQ(routeur().brancheCourante(), 1);

    // Leaving the kids profile clears the flag: the next navigation goes back to the gate.
    ConditionsDeRedirection::definirEnMemoire(faits(true, true, false));
    routeur().go(QStringLiteral("/live"));
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/profiles"));
    EXPECT_EQ(routeur().brancheCourante(), TorvRouteur::racine);
}

TEST_F(Routeur, ArgumentsDesEcrans)
{
    // Navigates, then reads the arguments of the page on top. The branch must be read after go,
    // since the navigation itself may change it.
    const auto arguments = [&](const QString &uri, const QVariant &extra = QVariant()) {
        routeur().go(uri, extra);
        return proprietesDuSommet(routeur().brancheCourante()).value(QStringLiteral("arguments")).toMap();
    };
    EXPECT_EQ(arguments("/person/Jean%20Dupont").value("name"), QStringLiteral("Jean Dupont"));
    EXPECT_EQ(arguments("/search?q=Jean+Dupont").value("q"), QStringLiteral("Jean Dupont"));
    EXPECT_FALSE(arguments("/search").value("q").isValid());
    EXPECT_EQ(arguments("/settings/content/12").value("sourceId"), QVariant(qint64(12)));

    QVariantMap a = arguments("/movie/42", QStringLiteral("pas un apercu"));
    EXPECT_EQ(a.value("pk"), QVariant(qint64(42)));
    EXPECT_FALSE(a.value("apercu").isValid()); // another kind of extra: no preview
    // The router accepts an extra as a preview only if it has the type registered here. The type
    // is set back to an invalid one just below, so the local Apercu does not stay registered for
    // other tests.
    EcransDesRoutes::definirTypeDApercu(QMetaType::fromType<Apercu>());
    a = arguments("/series/7", QVariant::fromValue(Apercu{QStringLiteral("Dark")}));
    EXPECT_EQ(a.value("apercu").value<Apercu>().titre, QStringLiteral("Dark"));
    EcransDesRoutes::definirTypeDApercu(QMetaType());

    // A bad value in the query is simply left out: edit=x is no integer and type=dvb is not
    // accepted, yet the page still opens. A bad path parameter such as /movie/abc leads to the
    // error page instead.
    routeur().go(QStringLiteral("/onboarding?edit=x&motif=adresse&type=xtream"));
    a = proprietesDuSommet(TorvRouteur::racine).value(QStringLiteral("arguments")).toMap();
    EXPECT_FALSE(a.value("edit").isValid());
    EXPECT_EQ(a.value("motif"), QStringLiteral("adresse"));
    EXPECT_EQ(a.value("type"), QStringLiteral("xtream"));
    routeur().go(QStringLiteral("/onboarding?type=dvb"));
    a = proprietesDuSommet(TorvRouteur::racine).value(QStringLiteral("arguments")).toMap();
    EXPECT_FALSE(a.value("type").isValid());
    // The second URL has no motif, so the one given just before must not linger in the arguments.
    EXPECT_FALSE(a.value("motif").isValid());

    PlayLoad charge;
    charge.url = QStringLiteral("http://h/x.mp4");
    // The load travels as the extra of the push, not in the URL, and the page gets it as its own
    // "load" property rather than inside "arguments".
    routeur().push(QStringLiteral("/player"), QVariant::fromValue(charge));
    const DescriptionDePage lecteur = routeur().pages(TorvRouteur::racine).last();
    EXPECT_EQ(lecteur.ecran, QStringLiteral("PlayerPage"));
    EXPECT_EQ(lecteur.proprietes.value("load").value<PlayLoad>().url, charge.url);
}

// Same starting state as Routeur, on top of the fixture that captures the log. The base is set up
// first and torn down last, so whatever the router writes in between is captured.
class RouteurJournal : public AvecJournal
{
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        ConditionsDeRedirection::definirEnMemoire(faits(true, true, true));
        TorvRouteur::instance()->recommencer();
    }
    void TearDown() override
    {
        TorvRouteur::instance()->recommencer();
        ConditionsDeRedirection::installer(nullptr);
        AvecJournal::TearDown();
    }
};

// Covers both kinds of failure: a known route whose arguments cannot be built, and a path that no
// route matches. The router shows an error page in either case and does not refuse the navigation.
TEST_F(RouteurJournal, UneRouteImpossibleMontreLaPageDErreurEtLaNoteUneFois)
{
    TorvRouteur &r = *TorvRouteur::instance();
    struct Cas
    {
        const char *uri;
        // Where the error page must appear: in the branch of the route that matched, or at the
        // root for a route outside the shell and for an unknown path.
        int place;
        const char *raison;
    };
    for (const Cas &c : {Cas{"/movie/abc", 5, "le parametre pk n est pas un nombre entier"},
                         Cas{"/settings/content/x", 5, "le parametre sourceId n est pas un nombre entier"},
                         Cas{"/player", TorvRouteur::racine, "le lecteur attend une charge de lecture"},
                         Cas{"/nulle-part", TorvRouteur::racine, "aucune route"}}) {
        r.go(QString::fromLatin1(c.uri));
        const DescriptionDePage page = r.pages(c.place).last();
        EXPECT_EQ(page.ecran, QStringLiteral("erreur")) << c.uri;
        EXPECT_EQ(page.url, EcransDesRoutes::pageDErreur());
        EXPECT_EQ(page.proprietes.value("erreur"), QString::fromLatin1(c.raison));
        // The location still moves to the path that failed; only the page shown differs.
        EXPECT_EQ(r.chemin(), Emplacement::lire(QString::fromLatin1(c.uri)).chemin);
        const QString ligne = QStringLiteral("routeur: page impossible a construire %1 (%2)")
                                  .arg(Emplacement::lire(QString::fromLatin1(c.uri)).chemin, QString::fromLatin1(c.raison));
        // Compares whole log lines, so a second identical note would fail the test, as would a
        // missing one.
        EXPECT_EQ(journal().count(ligne), 1) << journal().join('\n').toStdString();
    }
}

// One long scenario on the shared router: each block starts from the stacks left by the one
// before, so moving or removing a step changes what the later ones see.
TEST_F(Routeur, GoPushPopEtBranchesGardees)
{
    QSignalSpy changements(&routeur(), &TorvRouteur::emplacementChange);
    EXPECT_EQ(routeur().emplacement(), QString());
    routeur().demarrer();
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));
    routeur().demarrer(); // only the first time
    EXPECT_EQ(changements.size(), 1);
    // While a branch is on screen the root holds the single page "coquille"; the pages of the
    // branch are listed under its own index.
    EXPECT_EQ(cles(TorvRouteur::racine), QStringList{"coquille"});
    EXPECT_EQ(cles(0), QStringList{"/"});
    EXPECT_TRUE(cles(5).isEmpty()); // not built before its first visit
    EXPECT_FALSE(routeur().canPop());

    // The film's route belongs to branch 5, so a push from branch 0 switches branch, and the pop
    // must find its way back to branch 0.
    routeur().push(QStringLiteral("/movie/5"));
    EXPECT_EQ(routeur().brancheCourante(), 5);
    EXPECT_TRUE(routeur().canPop());
    const QString cleFiche = cles(5).value(0);
    // A pushed page gets a generated key starting with p, while a page reached by go is keyed by
    // its path. value(0) gives an empty string if the branch is empty, so the check fails without
    // a crash.
    EXPECT_TRUE(cleFiche.startsWith(u'p'));
    EXPECT_EQ(cles(0), QStringList{"/"});
    ASSERT_TRUE(routeur().pop());
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/"));
    EXPECT_EQ(routeur().brancheCourante(), 0);
    EXPECT_TRUE(cles(5).isEmpty()); // a popped page does not wait in its branch
    EXPECT_FALSE(routeur().pop());

    // A branch shown again is as it was left, pushed pages included.
    routeur().go(QStringLiteral("/search"));
    routeur().push(QStringLiteral("/movie/9"));
    const QStringList branche5 = cles(5);
    ASSERT_EQ(branche5.size(), 2);
    routeur().go(QStringLiteral("/live"));
    EXPECT_EQ(cles(5), branche5);
    EXPECT_EQ(cles(0), QStringList{"/"});
    routeur().allerALaBranche(5);
    EXPECT_EQ(cles(5), branche5);
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/movie/9"));
    routeur().allerALaBranche(4); // never visited: its first route
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/guide"));

    // Same location key: the page is kept, its arguments follow.
    routeur().go(QStringLiteral("/search?q=a"));
    // The query is not part of the key, so q=a and q=b share the page "/search". The go also
    // cleared the pushed film from the branch, which is why a single key is left.
    routeur().go(QStringLiteral("/search?q=b"));
    EXPECT_EQ(cles(5), QStringList{"/search"});
    EXPECT_EQ(proprietesDuSommet(5).value("q"), QStringLiteral("b"));

    // The player opens above the shell; the shell and its branches stay.
    routeur().push(QStringLiteral("/player"), QVariant::fromValue(PlayLoad{}));
    EXPECT_EQ(cles(TorvRouteur::racine).size(), 2);
    EXPECT_EQ(cles(3), QStringList{"/live"});
    routeur().pop();
    // A top-level location replaces the shell: its branches go with it.
    routeur().go(QStringLiteral("/profiles"));
    EXPECT_EQ(cles(TorvRouteur::racine), QStringList{"/profiles"});
    EXPECT_TRUE(cles(3).isEmpty());
    EXPECT_EQ(routeur().brancheCourante(), TorvRouteur::racine);
}

// tenterDepiler pops when it can. On the first page of the shell there is nothing to pop, so the
// router emits depilementRefuse and leaves the next step to whoever listens; outside the shell it
// stays silent.
TEST_F(Routeur, UnDepilementRefuseDansLeShellLanceRetour)
{
    QSignalSpy refus(&routeur(), &TorvRouteur::depilementRefuse);
    routeur().go(QStringLiteral("/live"));
    routeur().push(QStringLiteral("/movie/1"));
    routeur().tenterDepiler();
    EXPECT_EQ(routeur().emplacement(), QStringLiteral("/live"));
    EXPECT_EQ(refus.size(), 0);
    routeur().tenterDepiler();
    EXPECT_EQ(refus.size(), 1);
    routeur().go(QStringLiteral("/profiles"));
    routeur().tenterDepiler(); // not the shell: nothing to refuse on its behalf
    EXPECT_EQ(refus.size(), 1);
}

// Each change of location feeds two others: the Back history and the path used to measure
// scrolling. Both take the path without its query, so "/live?x=1" is recorded as "/live".
TEST_F(Routeur, LeGestionnaireDEmplacementNourritHistoriqueEtMesure)
{
    EXPECT_FALSE(cheminDeMesureDefilement()); // no location yet
    routeur().go(QStringLiteral("/live?x=1"));
    EXPECT_EQ(cheminDeMesureDefilement(), QStringLiteral("/live"));
    routeur().go(QStringLiteral("/guide"));
    // "/" was never visited here: a freshly reset history already starts with it.
    EXPECT_EQ(TorvHistorique::pile(), (QStringList{"/", "/live", "/guide"}));
    routeur().recommencer();
    EXPECT_FALSE(cheminDeMesureDefilement());
}

TEST(Historique, VisiterEtRemonter)
{
    TorvHistorique::reinitialiser();
    // Visiting a path already in the stack cuts back to it rather than adding it twice: from "/",
    // "/live", "/guide", the second "/live" removes "/guide".
    for (const char *c : {"/", "/live", "/guide", "/live"})
        TorvHistorique::visiter(QString::fromLatin1(c));
    EXPECT_EQ(TorvHistorique::pile(), (QStringList{"/", "/live"}));
    TorvHistorique::visiter(QStringLiteral("/live"));
    EXPECT_EQ(TorvHistorique::pile().size(), 2);

    TorvHistorique::reinitialiser();
    // The initial "/" and thirteen visits make fourteen entries for a limit of twelve, so the two
    // oldest fall off and /p2 to /p13 remain.
    for (int i = 1; i <= 13; ++i)
        TorvHistorique::visiter(QStringLiteral("/p%1").arg(i));
    const QStringList pile = TorvHistorique::pile();
    ASSERT_EQ(pile.size(), 12);
    EXPECT_EQ(pile.first(), QStringLiteral("/p2")); // "/" and "/p1" are gone
    int pas = 0;
    while (TorvHistorique::remonter())
        ++pas;
    // Twelve entries allow eleven steps back: the last one is never removed, and remonter then
    // returns false.
    EXPECT_EQ(pas, 11);
    EXPECT_EQ(TorvHistorique::pile(), QStringList{"/p2"});
    EXPECT_FALSE(TorvHistorique::remonter());
    TorvHistorique::reinitialiser();
}

TEST(MemoireDefilement, ReposeDansLesDeuxSecondesEtDemie)
{
    // The restore is only valid for a limited time after arrival, so the test moves a fake clock
    // forward instead of waiting.
    HorlogeFactice horloge;
    TorvMemoireDefilement::reinitialiser();
    // -1 can never be a restored offset, so finding it unchanged proves that the list was not
    // asked to jump.
    double saut = -1;
    PositionDeDefilement liste{true, 0, 0, [&](double v) { saut = v; }};

    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    // noter records the offset for the page last arrived at, here /movies. /live has none, so
    // arriving there leaves nothing to restore.
    TorvMemoireDefilement::noter(640);
    TorvMemoireDefilement::arriver(QStringLiteral("/live"));
    EXPECT_FALSE(TorvMemoireDefilement::reposeEnAttente());
    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    EXPECT_TRUE(TorvMemoireDefilement::reposeEnAttente());

    liste.etendueMax = 600; // not long enough yet: stays pending
    EXPECT_FALSE(TorvMemoireDefilement::reposer(liste));
    EXPECT_TRUE(TorvMemoireDefilement::reposeEnAttente());
    // A list without pixels cannot be moved yet, so the restore waits even though 2000 would be
    // long enough for 640.
    liste.aDesPixels = false;
    liste.etendueMax = 2000;
    EXPECT_FALSE(TorvMemoireDefilement::reposer(liste));
    liste.aDesPixels = true;
    horloge.avancerMs(2400);
    // 2400 ms is still within the delay, and an extent of 639.5 is accepted for an offset of 640:
    // a gap of half a pixel is tolerated. The jump still asks for the exact 640.
    liste.etendueMax = 639.5;
    EXPECT_TRUE(TorvMemoireDefilement::reposer(liste));
    EXPECT_EQ(saut, 640);
    EXPECT_FALSE(TorvMemoireDefilement::reposeEnAttente());

    // Past 2.5 s the restore is dropped and the page stays at the top.
    saut = -1;
    // A new arrival starts the delay again, and the offset of 640 is still remembered after having
    // been restored once.
    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    horloge.avancerMs(2501);
    EXPECT_FALSE(TorvMemoireDefilement::reposer(liste));
    EXPECT_FALSE(TorvMemoireDefilement::reposeEnAttente());
    EXPECT_EQ(saut, -1);

    // Already there: no jump, but done.
    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    // 640.2 is close enough to 640 to count as in place, so reposer reports success without
    // calling the jump.
    liste.pixels = 640.2;
    EXPECT_TRUE(TorvMemoireDefilement::reposer(liste));
    EXPECT_EQ(saut, -1);

    // A drag cancels; offset 0 forgets the page.
    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    TorvMemoireDefilement::annulerRepos();
    EXPECT_FALSE(TorvMemoireDefilement::reposer(liste));
    TorvMemoireDefilement::noter(0);
    EXPECT_FALSE(TorvMemoireDefilement::positionDe(QStringLiteral("/movies")));
    TorvMemoireDefilement::arriver(QStringLiteral("/movies"));
    EXPECT_FALSE(TorvMemoireDefilement::reposeEnAttente());
}

// The observer reports page changes to the installed instrument under their names. When a page is
// pushed over an unnamed route such as a dialog, it keeps the current name aside, so that coming
// back can still be reported under it.
TEST(Observateur, NomsRetenusSousLesRoutesSansNom)
{
    auto instrument = std::make_shared<InstrumentFactice>();
    installerInstrumentDeNavigation(instrument);
    ObservateurNavigation o;
    const RouteObservee dialogue{};
    const RouteObservee accueil{QStringLiteral("/")};
    const RouteObservee fiche{QStringLiteral("/movie/3")};

    o.pousse(accueil, std::nullopt);
    o.pousse(dialogue, accueil); // unnamed: ignored
    o.pousse(fiche, dialogue);   // over a dialog: "/" is remembered
    EXPECT_EQ(o.nomsRetenus(), QStringList{"/"});
    o.depile(fiche, dialogue);   // back onto the dialog: reported as "/"
    EXPECT_TRUE(o.nomsRetenus().isEmpty());
    o.depile(dialogue, accueil); // a dialog closed over a named page: that page again
    // Replacing by a named route is reported; replacing by an unnamed one is not. Eight calls were
    // thus made by the next check, but fewer reports are expected.
    o.remplace(RouteObservee{QStringLiteral("/live")}, accueil);
    o.remplace(dialogue, accueil);
    EXPECT_EQ(instrument->rapports,
              (QStringList{"push / -", "push /movie/3 -", "pop / /movie/3", "pop / -", "replace /live /"}));

    // The ninth name drops the oldest; a removed page drops the last.
    for (int i = 0; i < 9; ++i) {
        // The name kept aside is the one the instrument holds as current, so it is changed on each
        // turn to tell the entries apart. Nine pushes, /p0 to /p8, for a limit of eight leave /p1
        // to /p8.
        instrument->courante = QStringLiteral("/p%1").arg(i);
        o.pousse(fiche, dialogue);
    }
    ASSERT_EQ(o.nomsRetenus().size(), 8);
    EXPECT_EQ(o.nomsRetenus().first(), QStringLiteral("/p1"));
    // The page removed was above an unnamed route, so its entry /p8 goes with it and /p7 becomes
    // the last of seven.
    o.retire(fiche, dialogue);
    EXPECT_EQ(o.nomsRetenus().last(), QStringLiteral("/p7"));
    o.retire(fiche, accueil); // above a named page: nothing
    EXPECT_EQ(o.nomsRetenus().size(), 7);
    installerInstrumentDeNavigation(nullptr);
}
