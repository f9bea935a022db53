// labels: ui
// The catalogue pages' state over a recording grid reader: which sort key each
// mode and filter sends, the guard that gives up a refused or inert Bayesian
// order for good, stale answers, watched flags, the silent re-read on a
// simulated clock, the grid's log lines and what the metadata worker is given.
#include "features/browse/browse_scaffold_state.h"
#include "support/journal_de_test.h"
#include "support/services_du_parcours_factices.h"
#include "support/temps_simule.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;
using Mode = BrowseScaffoldState::Mode;

namespace {

// The index makes each title distinct and gives `addedTs` a rising order. The lower-case
// `groupKey` ("titre 1" for i = 1) is what `seenKeys` and the metadata checks match, not the
// displayed title.
BrowseItem titre(int i, double note)
{
    BrowseItem b;
    b.route = QStringLiteral("/movie/%1").arg(i);
    b.title = QStringLiteral("Titre %1").arg(i);
    b.itemType = QStringLiteral("movie");
    b.groupKey = QStringLiteral("titre %1").arg(i);
    b.rating = note;
    b.addedTs = 1000 + i;
    return b;
}

// `n` titles whose first and last quarters carry these ratings.
std::vector<BrowseItem> titres(int n, double premiers = 9.0, double derniers = 3.0)
{
    std::vector<BrowseItem> v;
    // Integer division sizes the quarters: n = 50 gives 12 titles at `premiers`, 26 at 6.0 and 12
    // at `derniers`. Below four titles n / 4 is 0, so the whole list is rated 6.0.
    for (int i = 0; i < n; ++i)
        v.push_back(titre(i, i < n / 4 ? premiers : i >= n - n / 4 ? derniers : 6.0));
    return v;
}

// Stands in for the grid reader and keeps a copy of each request. It then throws, holds the
// continuation, or answers before `lire` returns, depending on `lever` and `differer`.
class LecteurEnregistreur final : public LecteurDuParcours {
public:
    void lire(const RequeteDuParcours &q, Suite suite) override
    {
        // Recorded before the throw below, so a read that fails at once still shows up in
        // `tris()`. Only the Bayesian key throws, which lets the fallback read through.
        requetes.push_back(q);
        if (lever && q.sort == kTriBayes)
            throw std::runtime_error("refus immediat");
        if (differer) {
            enAttente.emplace_back(q, std::move(suite));
            return;
        }
        suite(repondre(q));
    }
    void repondreAuPremier(ReponseDuParcours r)
    {
        // Needs at least one held read, since `front()` on an empty vector is undefined. The pair
        // is moved out and erased before the continuation runs, because that continuation may
        // start a read that appends to the same vector.
        auto [q, suite] = std::move(enAttente.front());
        enAttente.erase(enAttente.begin());
        suite(std::move(r));
    }
    QStringList tris() const
    {
        QStringList l;
        for (const RequeteDuParcours &q : requetes)
            l << q.sort;
        return l;
    }

    std::vector<RequeteDuParcours> requetes;
    // By default the answer holds at most 50 titles: a limit of 60, 100 or 500 gives 50. The
    // leading bool says whether more pages follow, so false makes this the last one.
    std::function<ReponseDuParcours(const RequeteDuParcours &)> repondre = [](const RequeteDuParcours &q) {
        return ReponseDuParcours{{false, titres(std::min(q.limit, 50))}, std::nullopt};
    };
    bool lever = false;
    bool differer = false;
    std::vector<std::pair<RequeteDuParcours, Suite>> enAttente;
};

class EtatDuParcoursTest : public AvecJournal {
protected:
    // The state takes the reader held by `lecteur_` at this moment, so a test that swaps the
    // reader must do it before calling this. `initState` alone sends no read; the first one comes
    // with `verifier()`.
    std::unique_ptr<BrowseScaffoldState> creer(ParametresDuParcours p = {})
    {
        DependancesDuParcours d;
        d.lecteur = lecteur_;
        d.services = services_;
        d.horloge = &h_;
        auto etat = std::make_unique<BrowseScaffoldState>(d, std::move(p));
        etat->initState();
        return etat;
    }
    // Counts matching lines over the whole journal, not since the last call. A test that expects
    // the same line from several states has to compare with an earlier count.
    int compter(const QString &morceau) const { return journal().filter(morceau).size(); }

    std::shared_ptr<LecteurEnregistreur> lecteur_ = std::make_shared<LecteurEnregistreur>();
    HorlogeDImagesFactice h_;
    // Must stay declared before the three references below: members initialise in declaration
    // order, and those references bind into this object. Replacing the pointer in a test would
    // leave them attached to the old services.
    std::shared_ptr<ServicesDuParcoursFactices> services_ = std::make_shared<ServicesDuParcoursFactices>();
    VueDuParcours &vue_ = services_->vueCourante = VueDuParcours{3, 1, 7};
    bool &import_ = services_->import;
    std::vector<std::vector<DemandeDeMetadonnees>> &enrichis_ = services_->enrichis;
};

TEST_F(EtatDuParcoursTest, TriEnvoyeSelonLeModeEtLesFiltres)
{
    // One state goes through the whole table, so each row inherits the mode, filters and sort left
    // by the previous one. The default ratings of 9.0 and 3.0 at the two ends keep the inert-order
    // guard from changing the keys.
    auto etat = creer();
    struct Pas {
        std::function<void()> geste;
        QString tri;
        int limit;
        std::optional<QString> catId;
        const char *nom;
    };
    // The 4K filter set in the genre row is still active in "top 100 filtre", which is why that
    // row expects the panel rating. In the last row the filters are cleared, so the top 100 is
    // read in Bayesian order again, and A-Z only rearranges the cards received.
    const std::vector<Pas> pas{
        {[] {}, kTriRecents, 60, {}, "nouveautes au depart"},
        {[&] { etat->select(Mode::top100); }, kTriBayes, 100, {}, "top 100"},
        {[&] { etat->select(Mode::news); }, kTriRecents, 60, {}, "retour aux nouveautes"},
        {[&] { etat->select(Mode::tout); etat->choisirTri(kTriBayes); }, kTriBayes, 500, {}, "tout, bayesien"},
        {[&] { etat->select(Mode::category, QStringLiteral("5")); etat->choisirTri(kTriBayes); }, kTriNotePanel, 500,
         QStringLiteral("5"), "categorie, bayesien"},
        {[&] { etat->select(Mode::genre, std::nullopt, QStringLiteral("Drame")); etat->choisirTri(kTriBayes);
               etat->choisirFiltres(TorvQualite::quatreK, TorvVersion::toutes); }, kTriNotePanel, 500, {},
         "genre, 4K, bayesien"},
        {[&] { etat->select(Mode::top100); }, kTriNotePanel, 100, {}, "top 100 filtre"},
        {[&] { etat->choisirFiltres(TorvQualite::toutes, TorvVersion::doublee); }, kTriNotePanel, 100, {},
         "top 100 en version doublee"},
        {[&] { etat->choisirFiltres(TorvQualite::toutes, TorvVersion::toutes); etat->choisirTri(kTriAlpha); },
         kTriBayes, 100, {}, "top 100 trie A-Z en memoire"},
    };
    for (const Pas &p : pas) {
        // Taken before the gesture, so the check below covers gesture and `verifier()` together. A
        // row that calls both `select` and `choisirTri` must still cost a single read.
        const size_t avant = lecteur_->requetes.size();
        p.geste();
        etat->verifier();
        ASSERT_EQ(lecteur_->requetes.size(), avant + 1) << p.nom;
        const RequeteDuParcours &q = lecteur_->requetes.back();
        EXPECT_EQ(q.sort, p.tri) << p.nom;
        EXPECT_EQ(q.limit, p.limit) << p.nom;
        EXPECT_EQ(q.offset, 0) << p.nom;
        EXPECT_EQ(q.catId, p.catId) << p.nom;
    }
    // With one read per row, request indices equal table rows; 5 is the genre row. Inserting a row
    // above it shifts this index.
    EXPECT_EQ(lecteur_->requetes[5].genre, QStringLiteral("Drame"));
    EXPECT_EQ(lecteur_->requetes[5].qualite, TorvQualite::quatreK);
    // A-Z in memory over the top 100.
    ASSERT_TRUE(etat->items());
    EXPECT_EQ(etat->items()->front().title, QStringLiteral("Titre 0"));
    EXPECT_EQ(etat->items()->at(1).title, QStringLiteral("Titre 1"));
    // Titles compare as text, so "Titre 10" comes before "Titre 2". A number-aware comparison
    // would put "Titre 2" here.
    EXPECT_EQ(etat->items()->at(2).title, QStringLiteral("Titre 10"));

    // The key already chosen, a rebuild without change, a key no one offers: no read.
    const size_t avant = lecteur_->requetes.size();
    etat->choisirTri(kTriAlpha);
    etat->verifier();
    etat->choisirTri(QStringLiteral("rating DESC; DROP TABLE vod"));
    etat->verifier();
    EXPECT_EQ(lecteur_->requetes.size(), avant);
    // An unknown key leaves the previous choice in place instead of resetting it to a default.
    EXPECT_EQ(etat->triChoisi(), kTriAlpha);
    // A new filter version or another profile reads again.
    vue_.profilId = 8;
    etat->verifier();
    EXPECT_EQ(lecteur_->requetes.size(), avant + 1);
}

// A refusal can arrive as an answer or as an exception thrown inside `lire`. Both must lead to the
// same fallback, and the state must remember it across modes.
TEST_F(EtatDuParcoursTest, UnRefusBayesienVautPourToutLeParcours)
{
    struct Cas {
        bool lever;
        QString ligne;
    };
    for (const Cas &c : {Cas{false, "grille: classement bayesien refuse par le depot (TriNonServi)"},
                         Cas{true, "grille: classement bayesien refuse par le depot (refus immediat)"}}) {
        // A new reader and a new state per case: the request list starts empty and the remembered
        // refusal does not carry over.
        lecteur_ = std::make_shared<LecteurEnregistreur>();
        lecteur_->lever = c.lever;
        lecteur_->repondre = [](const RequeteDuParcours &q) {
            if (q.sort == kTriBayes)
                return ReponseDuParcours::refusee(QStringLiteral("TriNonServi"));
            return ReponseDuParcours{{false, titres(50)}, std::nullopt};
        };
        auto etat = creer();
        etat->select(Mode::top100);
        etat->verifier();
        // A single `verifier()` produces both reads, the refused one and its replacement, because
        // this reader answers synchronously.
        EXPECT_EQ(lecteur_->tris(), QStringList({kTriBayes, kTriNotePanel})) << c.lever;
        EXPECT_EQ(etat->bayesAccepte(), false);
        // No earlier count is needed here, since the reason in parentheses differs between the two
        // cases.
        EXPECT_EQ(compter(c.ligne), 1) << c.ligne.toStdString();
        ASSERT_TRUE(etat->items());
        EXPECT_EQ(etat->items()->size(), 50u);
        etat->select(Mode::tout);
        etat->choisirTri(kTriBayes);
        etat->verifier();
        etat->select(Mode::top100);
        etat->verifier();
        // `mid(2)` drops the first attempt and its fallback. Both later reads go straight to the
        // panel rating, even on returning to the top 100, and the log line is not repeated.
        EXPECT_EQ(lecteur_->tris().mid(2), QStringList({kTriNotePanel, kTriNotePanel}));
        EXPECT_EQ(compter(c.ligne), 1);
    }
}

TEST_F(EtatDuParcoursTest, OrdreBayesienInerte)
{
    const QString inerte =
        QStringLiteral("grille: classement bayesien INERTE (projection sans votes) - retour a la note du panel");
    struct Cas {
        double premiers, derniers;
        bool classe;
    };
    // The two cases bracket the threshold on the gap between the first and last quarters: 7.4 -
    // 6.95 = 0.45 is inert, while 7.5 - 7.0 = 0.5 already counts as a real ranking. The values 7.5
    // and 7.0 are exact in binary, so the boundary case does not depend on rounding.
    for (const Cas &c : {Cas{7.4, 6.95, false}, Cas{7.5, 7.0, true}}) {
        lecteur_ = std::make_shared<LecteurEnregistreur>();
        lecteur_->repondre = [c](const RequeteDuParcours &q) {
            return ReponseDuParcours{{false, titres(q.limit, c.premiers, c.derniers)}, std::nullopt};
        };
        // The inert case runs first and leaves its line in the journal, so the second case can
        // only be judged by difference.
        const int avant = compter(inerte);
        auto etat = creer();
        etat->select(Mode::top100);
        etat->verifier();
        // Accepted and ranking are separate facts: the reader served the key in both cases, but in
        // the inert one the order it returned separates nothing.
        EXPECT_EQ(etat->bayesAccepte(), true);
        EXPECT_EQ(etat->bayesClasse(), c.classe) << c.premiers;
        EXPECT_EQ(compter(inerte) - avant, c.classe ? 0 : 1) << c.premiers;
        EXPECT_EQ(lecteur_->tris(),
                  c.classe ? QStringList({kTriBayes}) : QStringList({kTriBayes, kTriNotePanel}));
        // The verdict outlives the mode. After an inert answer this choice sends the panel rating
        // directly, without a second Bayesian attempt or a second log line.
        etat->select(Mode::tout);
        etat->choisirTri(kTriBayes);
        etat->verifier();
        EXPECT_EQ(lecteur_->tris().last(), c.classe ? kTriBayes : kTriNotePanel);
        EXPECT_EQ(compter(inerte) - avant, c.classe ? 0 : 1);
    }

    // Fewer than 40 titles decide nothing; the next answer of 40 does.
    lecteur_ = std::make_shared<LecteurEnregistreur>();
    // Captured by reference so that one state meets 39 titles, then 40. Both end quarters are at
    // 7.0, a gap of 0, so only the size keeps the first answer from being judged.
    int taille = 39;
    lecteur_->repondre = [&](const RequeteDuParcours &) {
        return ReponseDuParcours{{false, titres(taille, 7.0, 7.0)}, std::nullopt};
    };
    auto etat = creer();
    etat->select(Mode::top100);
    etat->verifier();
    EXPECT_EQ(etat->bayesClasse(), std::nullopt);
    taille = 40;
    etat->select(Mode::tout);
    etat->choisirTri(kTriBayes);
    etat->verifier();
    EXPECT_EQ(etat->bayesClasse(), false);
}

TEST_F(EtatDuParcoursTest, ReponsesPerimeesVusEtJournal)
{
    lecteur_->differer = true;
    ParametresDuParcours p;
    p.route = QStringLiteral("/series");
    p.seenKeys = {QStringLiteral("titre 1")};
    auto etat = creer(p);
    etat->select(Mode::tout);
    etat->verifier();
    EXPECT_TRUE(etat->chargement());
    etat->select(Mode::genre, std::nullopt, QStringLiteral("Drame"));
    etat->verifier();
    ASSERT_EQ(lecteur_->enAttente.size(), 2u);
    // The first mode's answer comes after the second read began: not shown.
    lecteur_->repondreAuPremier({{true, titres(3)}, std::nullopt});
    EXPECT_FALSE(etat->items());
    EXPECT_TRUE(etat->chargement());
    lecteur_->repondreAuPremier({{false, titres(5)}, std::nullopt});
    ASSERT_TRUE(etat->items());
    EXPECT_FALSE(etat->chargement());
    EXPECT_EQ(etat->items()->size(), 5u);
    EXPECT_TRUE(etat->fin());
    EXPECT_TRUE(etat->items()->at(1).seen);
    EXPECT_FALSE(etat->items()->at(2).seen);

    // A new watched set flips the flags without reading.
    const int revision = etat->revisionGrille();
    p.seenKeys = {QStringLiteral("titre 2")};
    etat->didUpdateWidget(p);
    EXPECT_FALSE(etat->items()->at(1).seen);
    EXPECT_TRUE(etat->items()->at(2).seen);
    EXPECT_EQ(etat->revisionGrille(), revision + 1);
    etat->didUpdateWidget(p);
    EXPECT_EQ(etat->revisionGrille(), revision + 1);
    EXPECT_EQ(lecteur_->requetes.size(), 2u);

    // Placed during an import: one plain line.
    lecteur_->differer = false;
    import_ = true;
    etat->select(Mode::news);
    etat->verifier();
    // The 50 comes from the default reader, which caps the 60 requested for the new titles.
    EXPECT_EQ(compter("grille: /series posee pendant un import - 50 cartes"), 1);
    EXPECT_FALSE(etat->profilNeVoitRien());
    lecteur_->repondre = [](const RequeteDuParcours &) { return ReponseDuParcours{}; };
    // Without a changed version `verifier()` would read nothing and the empty answer would never
    // arrive. Unlike a catalogue change, a filter change is read at once, with no wait.
    ++vue_.filtreVersion;
    etat->verifier();
    EXPECT_TRUE(etat->profilNeVoitRien());
}

TEST_F(EtatDuParcoursTest, RelectureDiscreteSurHorlogeSimulee)
{
    TempsSimule temps;
    int taille = 500;
    lecteur_->repondre = [&](const RequeteDuParcours &q) {
        return ReponseDuParcours{{true, titres(std::min(q.limit, taille))}, std::nullopt};
    };
    auto etat = creer();
    etat->select(Mode::tout);
    etat->verifier();
    ASSERT_EQ(lecteur_->requetes.size(), 1u);
    temps.avancer(500ms);
    // The first read was at 0 ms, so this change at 500 ms falls within the 2 s spacing and is put
    // off instead of read.
    vue_.catalogVersion = 4;
    etat->verifier();
    EXPECT_TRUE(etat->relecturePrevue());
    // A second change during the wait arms nothing more.
    temps.avancer(100ms);
    vue_.catalogVersion = 5;
    etat->verifier();
    EXPECT_EQ(lecteur_->requetes.size(), 1u);
    // Brings the clock to 500 + 100 + 1399 = 1999 ms, just short of the due time. The wait runs
    // from the last read at 0 ms; counted from the first change it would end at 2500 ms.
    temps.avancer(1399ms);
    EXPECT_EQ(lecteur_->requetes.size(), 1u);
    // Within a rounding millisecond of the 2 s.
    temps.avancer(2ms);
    // Both catalogue changes are served by this one read.
    ASSERT_EQ(lecteur_->requetes.size(), 2u);
    EXPECT_EQ(temps.maintenantMs(), 2001);
    EXPECT_EQ(lecteur_->requetes.back().limit, 500);
    EXPECT_FALSE(etat->relecturePrevue());

    // A silent re-read that loses more than half the cards is an incident,
    // and its grid is placed all the same.
    taille = 200;
    // The last read was at 2001 ms, so at 4001 ms the 2 s have passed and `verifier()` reads
    // immediately, without a timer. Going from 500 to 200 cards loses 300, more than the half of
    // 250 that triggers the log line.
    temps.avancer(2000ms);
    vue_.catalogVersion = 6;
    etat->verifier();
    EXPECT_EQ(compter("grille: /movies relue 500 -> 200 cartes"), 1);
    EXPECT_EQ(etat->items()->size(), 200u);

    // Once gone, a pending timer does nothing.
    temps.avancer(100ms);
    vue_.catalogVersion = 7;
    etat->verifier();
    EXPECT_TRUE(etat->relecturePrevue());
    const size_t lus = lecteur_->requetes.size();
    etat->dispose();
    // The last read was at 4001 ms, so the pending one was due around 6001 ms. Advancing from 4101
    // to 9101 ms goes well past it.
    temps.avancer(5000ms);
    EXPECT_EQ(lecteur_->requetes.size(), lus);
}

TEST_F(EtatDuParcoursTest, CeQueLeTravailleurDeMetadonneesRecoit)
{
    ParametresDuParcours p;
    // Indices 90 and 91 stay clear of the grid's own titles 0 and 1, so each key in the expected
    // list reveals which section it came from.
    p.topItems = {titre(90, 8)};
    BrowseResume reprise;
    reprise.title = QStringLiteral("Reprise");
    reprise.groupKey = QStringLiteral("reprise");
    reprise.itemType = QStringLiteral("tv");
    reprise.year = 2001;
    p.resumes = {reprise};
    p.rails = {BrowseRail{QStringLiteral("mylist"), QStringLiteral("Ma liste"), {titre(91, 7)}, {}}};
    // Only the read at offset 0 announces a further page, so the second page closes the list.
    lecteur_->repondre = [](const RequeteDuParcours &q) {
        return ReponseDuParcours{{q.offset == 0, titres(2)}, std::nullopt};
    };
    auto etat = creer(p);
    etat->select(Mode::tout);
    etat->verifier();
    // Nothing before the frame that shows the grid.
    EXPECT_TRUE(enrichis_.empty());
    h_.image();
    ASSERT_EQ(enrichis_.size(), 1u);
    QStringList cles;
    for (const DemandeDeMetadonnees &d : enrichis_[0])
        cles << d.groupKey;
    // The order is part of the check: grid cards first, then the top items, the resumes and the
    // rails.
    EXPECT_EQ(cles, QStringList({"titre 0", "titre 1", "titre 90", "reprise", "titre 91"}));
    EXPECT_EQ(enrichis_[0][3], (DemandeDeMetadonnees{"Reprise", "reprise", "tv", 2001}));

    // A next page: its titles alone, after the frame.
    etat->pageSuivanteSiBesoin(1000);
    // Repeating the call with the same extent must not ask for the page twice; a duplicate read
    // would add to the 4 cards expected below.
    etat->pageSuivanteSiBesoin(1000);
    h_.image();
    // The offset advances by the 500 requested, not by the 2 titles received.
    EXPECT_EQ(lecteur_->requetes.back().offset, 500);
    h_.image();
    ASSERT_EQ(enrichis_.size(), 2u);
    EXPECT_EQ(enrichis_[1].size(), 2u);
    // The second page repeats the first one's titles, and they are appended without merging: 2 + 2
    // = 4.
    EXPECT_EQ(etat->items()->size(), 4u);
    EXPECT_TRUE(etat->fin());
    // No further page once the end is known, whatever the extent.
    const size_t lus = lecteur_->requetes.size();
    // A new extent, so that the known end is what stops the read and not the repeat check on 1000.
    etat->pageSuivanteSiBesoin(2000);
    h_.image();
    EXPECT_EQ(lecteur_->requetes.size(), lus);
}

TEST_F(EtatDuParcoursTest, OngletCacheEtReapparu)
{
    ParametresDuParcours p;
    p.pending = true;
    auto etat = creer(p);
    ASSERT_TRUE(etat->mesure());
    EXPECT_TRUE(etat->mesure()->ligne().contains(QStringLiteral(" (rangees en attente)")));
    // The number is copied out because reappearing starts a new measure, which is fetched again
    // from the state below.
    const int numero = etat->mesure()->numero();
    // This row draws on the state's own budget. The same frame call grants it 0 while the tab is
    // hidden and 4 once it is shown, so the zero comes from the suspension and not from a lack of
    // demand.
    RangeeAuBudgetState rangee(etat->budget(), 12, 12);
    etat->ongletCache();
    EXPECT_TRUE(etat->budget()->suspendu());
    h_.image();
    EXPECT_EQ(rangee.accorde(), 0);
    // Shown again: a new arrival with the next number, and the budget serves.
    p.pending = false;
    // The rows become ready before the tab reappears, and the new arrival's line is then expected
    // to say so.
    etat->didUpdateWidget(p);
    etat->ongletReapparu();
    EXPECT_EQ(etat->mesure()->numero(), numero + 1);
    EXPECT_TRUE(etat->mesure()->ligne().contains(QStringLiteral(" (rangees pretes)")));
    h_.image();
    EXPECT_EQ(rangee.accorde(), 4);
    // Gone: the budget is closed and checks read nothing.
    etat->dispose();
    EXPECT_TRUE(etat->budget()->ferme());
    etat->verifier();
    // The list covers the whole test, so it also shows that creating the state, updating it and
    // hiding or showing the tab send no read by themselves.
    EXPECT_TRUE(lecteur_->requetes.empty());
}

} // namespace
