// labels: unit db
// The search page's rules: the middle cut of long names, the history kept in
// the key-value table, and the query flow on a simulated clock (typing delay,
// stale answers, fallback, portraits, background refreshes), then the real
// search worker over a real catalogue file.
#include "data/etat/entrees.h"
#include "data/recherche/lecture_isolee.h"
#include "data/repo/repo.h"
#include "features/search/coupe_par_le_milieu.h"
#include "features/search/historique_de_recherche.h"
#include "features/search/search_page_state.h"
#include "support/boucle_du_fil.h"
#include "support/oeuvres_de_test.h"
#include "support/temps_simule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPromise>

#include <deque>

using namespace quelso;
namespace {

using namespace std::chrono_literals;
using namespace quelso::test;
using ::testing::ElementsAre;

// ---- Middle cut

// Every character 10 wide, "…" 10 wide; counts the layouts asked.
struct MesureFixe {
    int appels = 0;
    LargeurDeTexte fonction()
    {
        // The returned function holds a pointer to this object, so the object must outlive it; the
        // table below declares one per case, just before the call that uses it.
        return [this](const QString &t) {
            ++appels;
            return 10.0 * double(t.size());
        };
    }
};

TEST(CoupeParLeMilieu, Table)
{
    // 26 capitals and 14 small letters make 40 characters, 400 wide at 10 each. With no character
    // repeated, a cut at the wrong place gives a different string.
    const QString quarante = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    struct Cas {
        const char *nom;
        QString texte;
        double largeur;
        QString attendu;
    };
    // A width of exactly 400 still counts as fitting. Otherwise the 10 of the "…" comes off first:
    // 210 leaves 200. When no character fits beside it, the "…" is returned alone, even at width 5
    // where it is itself too wide.
    const std::vector<Cas> table{
        {"qui tient", quarante, 400, quarante},
        // room 200 → 20 kept: 11 before, 9 after.
        {"vingt gardes", quarante, 210, quarante.left(11) + u'…' + quarante.right(9)},
        // room 110 → 11 kept: 6 before, 5 after.
        {"onze gardes", quarante, 120, quarante.left(6) + u'…' + quarante.right(5)},
        {"pas de place", quarante, 10, QStringLiteral("…")},
        {"deux lettres", QStringLiteral("ab"), 15, QStringLiteral("…")},
        {"une lettre", QStringLiteral("a"), 5, QStringLiteral("…")},
    };
    for (const Cas &c : table) {
        MesureFixe mesure;
        // A new map per case, so no case starts with the metrics measured by the one before it.
        QHash<QString, MetriquesDeCoupe> metriques;
        EXPECT_EQ(coupeParLeMilieu(c.texte, StyleDeCoupe{}, c.largeur, mesure.fonction(), metriques), c.attendu)
            << c.nom;
    }
    // Two kept characters are split one on each side of the "…".
    EXPECT_EQ(essaiDe(quarante, 2), QStringLiteral("A…n"));
}

// Counts the layouts as well as checking the text: a better fitting cut obtained by measuring
// again and again would fail here.
TEST(CoupeParLeMilieu, EstimationTropLargeRetireSansMesurer)
{
    // Narrow capitals for the metrics (5 each), wide lower case (20): the
    // first estimate overflows and the result drops `over + 1` characters
    // without a new layout.
    int appels = 0;
    // The ellipsis test comes first, then upper case at 5; the rest is 20 wide. A text of x is
    // thus four times wider than the capitals make it look.
    const LargeurDeTexte largeurDe = [&appels](const QString &t) {
        ++appels;
        double w = 0;
        for (const QChar c : t)
            w += c == u'…' ? 10 : c.isUpper() ? 5 : 20;
        return w;
    };
    // 30 × 20 = 600, far over the 110 allowed, so the cut is needed.
    const QString texte(30, u'x');
    QHash<QString, MetriquesDeCoupe> metriques;
    const double largeur = 110; // room 100 → n = 20 at 5 each; laid out: 20 × 20 + 10 = 410
    // The expected value hands essaiDe the raw count, 20 − 60 − 1 = −41, so essaiDe must itself
    // accept a negative count and raise it to 2, one character on each side.
    const QString r = coupeParLeMilieu(texte, StyleDeCoupe{}, largeur, largeurDe, metriques);
    // over = (410 − 110) / 5 = 60, so n − over − 1 clamps to 2.
    EXPECT_EQ(r, essaiDe(texte, 20 - 60 - 1));
    // The whole text, the two metric texts and the estimate: nothing more.
    EXPECT_EQ(appels, 4);
    appels = 0;
    // Same style and same map as the first call: only the whole text and the estimate are laid out
    // again, 4 − 2 = 2.
    coupeParLeMilieu(texte, StyleDeCoupe{}, largeur, largeurDe, metriques);
    EXPECT_EQ(appels, 2) << "the metrics are kept per style";
}

// The cache of cuts is static, shared by the whole process, hence the emptying at both ends of
// this case.
TEST(CoupeParLeMilieu, LesCoupesSontVideesA512)
{
    // The exact sizes checked below need an empty start, whatever ran earlier in the same process.
    CoupesDeNoms::vider();
    int calculs = 0;
    // The counter rises before it is turned into text, so the key made from i holds i + 1: "0"
    // holds "1", and "7" holds "8".
    for (int i = 0; i < 512; ++i)
        CoupesDeNoms::obtenir(CoupesDeNoms::cle(QString::number(i), 100, 14, 1), [&] { return QString::number(++calculs); });
    // At 512 entries the cache is full but nothing has been dropped yet.
    EXPECT_EQ(CoupesDeNoms::taille(), 512);
    // A hit returns the stored value; had the function been run, the answer would be an empty
    // string and not "8".
    EXPECT_EQ(CoupesDeNoms::obtenir(CoupesDeNoms::cle(QStringLiteral("7"), 100, 14, 1), [] { return QString(); }),
              QStringLiteral("8"));
    // The 513th distinct key does not push out one old entry: all are dropped and the new one is
    // stored alone, hence the size of 1.
    CoupesDeNoms::obtenir(CoupesDeNoms::cle(QStringLiteral("neuf"), 100, 14, 1), [] { return QStringLiteral("n"); });
    EXPECT_EQ(CoupesDeNoms::taille(), 1);
    // Widths are rounded to whole units (99.6 gives 100) and the last number is written in
    // hundredths (1.004 gives 100), so sizes that differ by a hair share one entry.
    EXPECT_EQ(CoupesDeNoms::cle(QStringLiteral("TF1"), 99.6, 15, 1.004), QStringLiteral("TF1|100|15|100"));
    CoupesDeNoms::vider();
}

// ---- History

TEST(HistoriqueDeRecherche, Table)
{
    struct Cas {
        QStringList avant;
        QString requete;
        QStringList apres;
    };
    QStringList dix;
    // q0 to q9, ten entries: a history at its full length.
    for (int i = 0; i < 10; ++i)
        dix << QStringLiteral("q%1").arg(i);
    // A new query removes the entries it begins with, whatever their case: "Batman" drops both
    // "bat" and "BATMAN". It does not work the other way, so "bat" leaves "batman" in place. On a
    // full history the new entry goes first and q9, the oldest, falls off.
    const std::vector<Cas> table{
        {{"bat", "BATMAN", "Dune"}, "Batman", {"Batman", "Dune"}},
        {{"batman"}, "bat", {"bat", "batman"}},
        {dix, "neuf", QStringList{"neuf"} + dix.mid(0, 9)},
        {{}, "x", {"x"}},
    };
    for (const Cas &c : table)
        EXPECT_EQ(historiqueAvec(c.avant, c.requete), c.apres) << c.requete.toStdString();

    struct Lu {
        std::optional<QString> valeur;
        QStringList attendu;
    };
    // What cannot be read as a JSON list gives an empty history instead of an error, and an entry
    // that is not a string is skipped while its neighbours stay. Eleven entries written come back
    // as the first ten.
    const std::vector<Lu> lus{
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("{}"), {}},
        {QStringLiteral("pas du json"), {}},
        {QStringLiteral("[\"x\",3,\"y\"]"), {"x", "y"}},
        {historiqueEcrit(dix + QStringList{"onze"}), dix},
    };
    for (const Lu &l : lus)
        EXPECT_EQ(historiqueLu(l.valeur), l.attendu) << l.valeur.value_or(QStringLiteral("(rien)")).toStdString();
    // An empty history is written as an empty JSON list, which is what clearing leaves in the
    // table.
    EXPECT_EQ(historiqueEcrit({}), QStringLiteral("[]"));
}

// ---- Query flow on a simulated clock

using Reponse = std::optional<ResultatDeRecherche>;

// A result with a single film. Its key is the title in lower case, so "Batman" is later expected
// with the key "batman".
ResultatDeRecherche avecFilm(const QString &titre)
{
    ResultatDeRecherche r;
    VodItem f;
    f.cleanName = titre;
    f.groupKey = titre.toLower();
    r.movies.push_back(f);
    return r;
}

// A result with a person and no work, for the cases where something is shown but the query must
// stay out of the history.
ResultatDeRecherche avecPersonne(const QString &nom)
{
    ResultatDeRecherche r;
    r.people.push_back(PersonneTrouvee{false, nom, 3});
    return r;
}

// The services as the test holds them: every request is kept with its promise.
struct Banc {
    template <class T>
    struct Demande {
        QString texte;
        // QPromise can be moved but not copied; the shared pointer lets the bench keep the promise
        // while the request is copied into its vector.
        std::shared_ptr<QPromise<T>> promesse;
        void repondre(T valeur)
        {
            // The value goes in before finish(): the page's continuation runs once the future is
            // finished and must find the result there.
            promesse->addResult(std::move(valeur));
            promesse->finish();
        }
    };
    std::vector<Demande<Reponse>> recherches;
    std::vector<Demande<Reponse>> secours;
    // Filled together with the promises in portraits, so one index names the same request in both.
    // The flag is true for a background request.
    std::vector<std::pair<QStringList, bool>> portraitsDemandes;
    std::vector<std::shared_ptr<QPromise<std::optional<Portraits>>>> portraits;
    std::vector<std::vector<OeuvreAEnrichir>> enrichis;
    std::map<QString, QString> kv;
    bool lecture = false;
    // When true, chercher throws before it records anything, so recherches does not grow.
    bool pasDeTravailleur = false;

    template <class T>
    static QFuture<T> nouvelle(std::vector<Demande<T>> &ou, const QString &texte)
    {
        auto p = std::make_shared<QPromise<T>>();
        // QFuture tells a running computation from one not begun by this state, so the promise is
        // started before its future is handed out.
        p->start();
        // Recorded before the future is returned, so a case can count the requests as soon as the
        // call that caused them is over.
        ou.push_back({texte, p});
        return p->future();
    }

    // The page's services over this bench: each request kept for the case to answer.
    class Services final : public ServicesDeRecherche {
    public:
        explicit Services(Banc &banc) : b_(banc) {}
        QFuture<std::optional<ResultatDeRecherche>> chercher(const QString &t, bool, bool) override
        {
            // The failure is an exception thrown by the call itself, not a future that ends
            // without a value; the page has to handle both.
            if (b_.pasDeTravailleur)
                throw std::runtime_error("pas de travailleur");
            return nouvelle(b_.recherches, t);
        }
        void prechauffer() override {}
        QFuture<std::optional<ResultatDeRecherche>> secours(const QString &t) override { return nouvelle(b_.secours, t); }
        QFuture<std::optional<Portraits>> portraits(const QStringList &noms, bool fond) override
        {
            b_.portraitsDemandes.emplace_back(noms, fond);
            auto p = std::make_shared<QPromise<std::optional<Portraits>>>();
            p->start();
            b_.portraits.push_back(p);
            return p->future();
        }
        std::pair<bool, bool> drapeaux() override { return std::pair{false, false}; }
        void enrichir(const std::vector<OeuvreAEnrichir> &o) override { b_.enrichis.push_back(o); }
        std::optional<QString> lireKv(const QString &cle) override
        {
            // Looked up with find, since operator[] would create the missing key and a first
            // reading would no longer give nullopt.
            if (auto it = b_.kv.find(cle); it != b_.kv.end())
                return it->second;
            return std::nullopt;
        }
        void ecrireKv(const QString &cle, const QString &v) override { b_.kv[cle] = v; }
        // Read anew at each call, so a case can open or close the media between two notices.
        bool lectureOuverte() override { return b_.lecture; }

    private:
        Banc &b_;
    };

    // A new object at each call but the same bench behind it: two pages built this way share the
    // request lists and the key-value table.
    std::unique_ptr<ServicesDeRecherche> services() { return std::make_unique<Services>(*this); }
};

class FluxDeRecherche : public ::testing::Test {
protected:
    void SetUp() override { etat_ = std::make_unique<SearchPageState>(banc_.services()); }
    // The page is destroyed first because its services hold a reference to the bench.
    void TearDown() override { etat_.reset(); }
    void avancer(std::chrono::milliseconds d) { temps_.avancer(d); }
    // Lets the answers reach the page (their continuations are queued).
    void laisserArriver() { temps_.avancer(1ms); }

    // Declared before the page, so simulated time is in place when SetUp builds it.
    TempsSimule temps_;
    Banc banc_;
    std::unique_ptr<SearchPageState> etat_;
};

TEST_F(FluxDeRecherche, LaFrappeAttend110msEtLaRechercheSuitLaDerniere)
{
    etat_->demarrer();
    etat_->onChanged(QStringLiteral("ba"));
    // The mark shows from the first keystroke, well before any request leaves.
    EXPECT_TRUE(etat_->searching());
    avancer(60ms);
    etat_->onChanged(QStringLiteral("bat"));
    // 160 ms after the first keystroke but only 100 ms after the second: a delay that was not
    // restarted would have sent "ba" at 110 ms.
    avancer(100ms);
    EXPECT_TRUE(banc_.recherches.empty());
    // Now 120 ms after the last keystroke, past the 110 ms delay: a single request leaves, with
    // the latest text.
    avancer(20ms);
    ASSERT_EQ(banc_.recherches.size(), 1u);
    EXPECT_EQ(banc_.recherches[0].texte, u"bat");
    banc_.recherches[0].repondre(avecFilm(QStringLiteral("Batman")));
    laisserArriver();
    EXPECT_FALSE(etat_->searching());
    EXPECT_EQ(etat_->forme(), u"resultats");
    // The history keeps the query as typed, not the title found, and the next check finds it
    // already written to the table.
    EXPECT_EQ(etat_->history(), QStringList{"bat"});
    EXPECT_EQ(banc_.kv["search_history"], u"[\"bat\"]");
    ASSERT_EQ(banc_.enrichis.size(), 1u);
    EXPECT_EQ(banc_.enrichis[0][0], (OeuvreAEnrichir{"Batman", "batman", "movie", std::nullopt}));

    // Back to one character: the mark goes at once, the page idles 110 ms later.
    etat_->onChanged(QStringLiteral("b"));
    EXPECT_FALSE(etat_->searching());
    EXPECT_EQ(etat_->forme(), u"resultats");
    // The delay runs for a text too short to search as well, but it ends in the idle form and
    // sends no request.
    avancer(110ms);
    EXPECT_EQ(etat_->forme(), u"inactif");
    EXPECT_EQ(banc_.recherches.size(), 1u);
}

TEST_F(FluxDeRecherche, UneReponseDepasseeEstJeteeAvecSesPortraits)
{
    etat_->demarrer();
    etat_->onChanged(QStringLiteral("jean"));
    avancer(110ms);
    etat_->onChanged(QStringLiteral("jeanne"));
    avancer(110ms);
    // The second request leaves while the first is still unanswered, so the answers may come back
    // in any order.
    ASSERT_EQ(banc_.recherches.size(), 2u);
    banc_.recherches[0].repondre(avecPersonne(QStringLiteral("Jean Gabin")));
    laisserArriver();
    EXPECT_EQ(etat_->forme(), u"inactif") << "the older answer is dropped";
    // Portraits are asked from an accepted answer only, so dropping the answer also saves this
    // request.
    EXPECT_TRUE(banc_.portraitsDemandes.empty());
    banc_.recherches[1].repondre(avecPersonne(QStringLiteral("Jeanne Moreau")));
    laisserArriver();
    EXPECT_EQ(etat_->forme(), u"resultats");
    EXPECT_TRUE(etat_->history().isEmpty()) << "people alone are not recorded";
    ASSERT_EQ(banc_.portraitsDemandes.size(), 1u);
    EXPECT_EQ(banc_.portraitsDemandes[0], (std::pair{QStringList{"Jeanne Moreau"}, false}));
    // Portraits that arrive after new typing are dropped too.
    etat_->onChanged(QStringLiteral("jeanne m"));
    avancer(110ms);
    // This promise belongs to the "jeanne" search, while "jeanne m" has already been sent.
    banc_.portraits[0]->addResult(Portraits{{QStringLiteral("Jeanne Moreau"), QStringLiteral("http://p/j.jpg")}});
    banc_.portraits[0]->finish();
    laisserArriver();
    EXPECT_TRUE(etat_->portraits().isEmpty());
    // Answered for the latest search, a failed portraits request marks the names known without photo.
    banc_.recherches[2].repondre(avecPersonne(QStringLiteral("Jeanne Moreau")));
    laisserArriver();
    ASSERT_EQ(banc_.portraits.size(), 2u);
    banc_.portraits[1]->addResult(std::nullopt);
    banc_.portraits[1]->finish();
    laisserArriver();
    // Checked apart from the value: value() also gives nullopt for a name that is absent, so only
    // contains() tells "known, without photo" from "not known yet".
    ASSERT_TRUE(etat_->portraits().contains(QStringLiteral("Jeanne Moreau")));
    EXPECT_EQ(etat_->portraits().value(QStringLiteral("Jeanne Moreau")), std::nullopt);
}

TEST_F(FluxDeRecherche, LeSecoursRepondQuandLeTravailleurNeDonneRien)
{
    etat_->demarrer();
    // The worker answers nothing: the gesture worker is asked once.
    etat_->onChanged(QStringLiteral("dune"));
    avancer(110ms);
    // nullopt means the worker had no answer to give. An empty result would be a real answer, with
    // zero works found.
    banc_.recherches[0].repondre(std::nullopt);
    laisserArriver();
    ASSERT_EQ(banc_.secours.size(), 1u);
    EXPECT_EQ(banc_.secours[0].texte, u"dune");
    banc_.secours[0].repondre(avecFilm(QStringLiteral("Dune")));
    laisserArriver();
    EXPECT_EQ(etat_->total(), 1);

    // The worker cannot be had: the fallback again; a fallback answering
    // nothing keeps what is shown.
    banc_.pasDeTravailleur = true;
    etat_->onChanged(QStringLiteral("dunes"));
    avancer(110ms);
    // No time passes between the failed call and this check, so the fallback is asked as soon as
    // chercher throws.
    ASSERT_EQ(banc_.secours.size(), 2u);
    banc_.secours[1].repondre(std::nullopt);
    laisserArriver();
    // The film of the earlier "dune" search is still the one shown.
    EXPECT_EQ(etat_->total(), 1);
    EXPECT_EQ(etat_->movies().at(0).titre, u"Dune");
}

TEST_F(FluxDeRecherche, RafraichissementsEnFond)
{
    etat_->demarrer();
    etat_->onChanged(QStringLiteral("dune"));
    avancer(110ms);
    banc_.recherches[0].repondre(avecFilm(QStringLiteral("Dune")));
    laisserArriver();
    // A catalogue change 0.5 s after: one refresh 1.5 s later; a poster change in between adds nothing.
    avancer(499ms);
    etat_->surCatalogue();
    avancer(500ms);
    etat_->surAffiches();
    // 500 + 999 = 1499 ms after the catalogue change: still nothing. Had the poster change
    // restarted the wait, the request would come only at 2000 ms, and the check 2 ms later would
    // fail.
    avancer(999ms);
    EXPECT_EQ(banc_.recherches.size(), 1u);
    avancer(2ms);
    ASSERT_EQ(banc_.recherches.size(), 2u);
    banc_.recherches[1].repondre(avecFilm(QStringLiteral("Dune 2")));
    laisserArriver();
    EXPECT_EQ(etat_->movies().at(0).titre, u"Dune 2");
    EXPECT_FALSE(etat_->searching());
    EXPECT_EQ(etat_->history(), QStringList{"dune"}) << "a refresh records nothing";

    // A watch change while a media is open does nothing; without one it refreshes at once.
    banc_.lecture = true;
    etat_->surVisionnage();
    laisserArriver();
    EXPECT_EQ(banc_.recherches.size(), 2u);
    banc_.lecture = false;
    etat_->surVisionnage();
    // No time is advanced after the notice, so the request must leave within the call.
    EXPECT_EQ(banc_.recherches.size(), 3u);
    // A refresh whose worker gives nothing keeps what is shown, with no fallback.
    banc_.recherches[2].repondre(std::nullopt);
    laisserArriver();
    // The same missing answer on a typed search would have asked the fallback.
    EXPECT_TRUE(banc_.secours.empty());
    EXPECT_EQ(etat_->total(), 1);
}

TEST_F(FluxDeRecherche, RequeteDeLaRouteHistoriqueEtEffacement)
{
    banc_.kv["search_history"] = QStringLiteral("[\"dune\",\"alien\"]");
    // Set before demarrer, which trims the blanks and keeps the capital: "Dune" is what gets
    // searched.
    etat_->setQ(QStringLiteral("  Dune  "));
    etat_->demarrer();
    EXPECT_EQ(etat_->history(), (QStringList{"dune", "alien"}));
    ASSERT_EQ(banc_.recherches.size(), 1u) << "a route query is searched at once";
    EXPECT_EQ(banc_.recherches[0].texte, u"Dune");
    EXPECT_EQ(etat_->texte(), u"Dune");
    banc_.recherches[0].repondre(avecFilm(QStringLiteral("Dune")));
    laisserArriver();
    EXPECT_EQ(etat_->history(), (QStringList{"dune", "alien"})) << "and not recorded";

    // A history entry goes to the head whatever the answer.
    etat_->applyHistory(QStringLiteral("alien"));
    // Moved to the head, not added a second time, and before the search it starts has been
    // answered.
    EXPECT_EQ(etat_->history(), (QStringList{"alien", "dune"}));
    EXPECT_EQ(banc_.recherches.back().texte, u"alien");

    // Clearing goes idle at once, without the 110 ms that apply when the text is shortened by
    // typing.
    etat_->effacerLaSaisie();
    EXPECT_EQ(etat_->forme(), u"inactif");
    EXPECT_EQ(etat_->texte(), QString());
    etat_->clearHistory();
    EXPECT_EQ(banc_.kv["search_history"], u"[]");

    // One letter between blanks is ignored.
    SearchPageState autre(banc_.services());
    autre.setQ(QStringLiteral(" x "));
    autre.demarrer();
    // Still the two requests of the first page, "Dune" and "alien": once trimmed, " x " has one
    // character, too few to search.
    EXPECT_EQ(banc_.recherches.size(), 2u);
    EXPECT_EQ(autre.texte(), QString());
}

TEST_F(FluxDeRecherche, LibelleDuCompte)
{
    struct Cas {
        int films;
        bool fr;
        const char *attendu;
    };
    // Zero is where the languages part: singular in French, plural in English.
    for (const Cas &c : std::vector<Cas>{{0, true, "0 résultat"}, {0, false, "0 results"}, {1, true, "1 résultat"},
                                         {1, false, "1 result"}, {2, true, "2 résultats"}, {2, false, "2 results"}}) {
        // A new page for each line of the table; the bench is shared, so the request to answer is
        // the last one in its list.
        SearchPageState etat(banc_.services());
        etat.onChanged(QStringLiteral("ab"));
        avancer(110ms);
        ResultatDeRecherche r;
        for (int i = 0; i < c.films; ++i)
            r.movies.push_back(avecFilm(QStringLiteral("f")).movies[0]);
        // With zero films this is still a result, not nullopt, so it is counted and no fallback is
        // asked.
        banc_.recherches.back().repondre(r);
        laisserArriver();
        EXPECT_EQ(etat.libelleDuCompte(c.fr), QString::fromUtf8(c.attendu));
    }
}

// ---- The real search worker over a real catalogue file

class RechercheReelle : public AvecCatalogue {};

TEST_F(RechercheReelle, LeTravailleurPuisLeSecoursSurLeCatalogue)
{
    ajouterSource(c(), 1);
    ajouterFilm(c(), LigneDOeuvre{.groupKey = QStringLiteral("batman"), .cleanName = QStringLiteral("Batman")});
    ajouterFilm(c(), LigneDOeuvre{.groupKey = QStringLiteral("dune"), .cleanName = QStringLiteral("Dune")});
    ajouterSerie(c(), LigneDOeuvre{.groupKey = QStringLiteral("batman serie"), .cleanName = QStringLiteral("Batman Beyond")});
    // Opened by path once the rows are in the file.
    std::unique_ptr<LectureIsolee> lecture = LectureIsolee::ouvrir(chemin());
    int secours = 0;
    std::map<QString, QString> kv;
    // The real worker, the same repository search as the fallback on this
    // test's own connection, and the history in memory.
    class Services final : public ServicesDeRecherche {
    public:
        // Only references are kept: what they point to must be declared before the page and so
        // outlive it.
        Services(LectureIsolee &lecture, TorvDb &db, int &secours, std::map<QString, QString> &kv)
            : lecture_(lecture), db_(db), secours_(secours), kv_(kv)
        {
        }
        QFuture<std::optional<ResultatDeRecherche>> chercher(const QString &t, bool e, bool f) override
        {
            return lecture_.searchAsync(t, e, f);
        }
        void prechauffer() override {}
        QFuture<std::optional<ResultatDeRecherche>> secours(const QString &t) override
        {
            ++secours_;
            // Searches at once on the calling thread and hands back a future that is already
            // finished; the counter shows when the page came this way.
            Repo repo(db_);
            return QtFuture::makeReadyFuture(
                std::optional<ResultatDeRecherche>(rechercherDansLeCatalogue(repo, t, kLimiteDeRecherche)));
        }
        QFuture<std::optional<Portraits>> portraits(const QStringList &, bool) override
        {
            return QtFuture::makeReadyFuture(std::optional<Portraits>());
        }
        std::pair<bool, bool> drapeaux() override { return std::pair{false, false}; }
        void enrichir(const std::vector<OeuvreAEnrichir> &) override {}
        std::optional<QString> lireKv(const QString &k) override
        {
            // The key is tested first, since operator[] on its own would add it.
            return kv_.count(k) ? std::optional<QString>(kv_[k]) : std::nullopt;
        }
        void ecrireKv(const QString &k, const QString &v) override { kv_[k] = v; }
        bool lectureOuverte() override { return false; }

    private:
        LectureIsolee &lecture_;
        TorvDb &db_;
        int &secours_;
        std::map<QString, QString> &kv_;
    };
    SearchPageState etat(std::make_unique<Services>(*lecture, *db_, secours, kv));
    etat.demarrer();
    etat.onChanged(QStringLiteral("bat"));
    // Time is real here: the event loop turns until the typing delay has passed and the worker has
    // answered.
    ASSERT_TRUE(tournerJusqua([&] { return etat.forme() != u"inactif"; }));
    EXPECT_EQ(etat.movies().size(), 1);
    EXPECT_EQ(etat.series().size(), 1);
    EXPECT_EQ(etat.history(), QStringList{"bat"});
    EXPECT_EQ(secours, 0);

    // The worker closed: the fallback answers.
    lecture->fermer();
    etat.onChanged(QStringLiteral("dune"));
    // One film is already on screen from "bat", so the count alone would be true at once; the
    // query and the cleared mark tell that the new answer is in.
    ASSERT_TRUE(tournerJusqua([&] { return etat.movies().size() == 1 && etat.query() == u"dune" && !etat.searching(); }));
    EXPECT_EQ(etat.movies().at(0).titre, u"Dune");
    EXPECT_EQ(secours, 1);
    EXPECT_EQ(etat.history(), (QStringList{"dune", "bat"}));
}

} // namespace
