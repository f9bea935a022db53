// labels: db
// Re-probing's database side on a real catalogue file: the stored counters and
// memories, the plan of a pass (tiers, versions, failures, budget, the
// after-play target), the writing of one answer and the catch-up selection of
// series whose episodes were never fetched.
#include "core/db.h"
#include "core/horloge.h"
#include "data/episodes_stables.h"
#include "data/repo/repo.h"
#include "data/resonde_calcul.h"
#include "support/catalogue_scelle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace quelso;
using namespace quelso::test;

namespace {

// The constant exists to run this code during static initialisation, before any test converts a
// local time. The last argument of setenv replaces a zone already set on the machine.
const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

constexpr qint64 kJour = 86'400;
constexpr qint64 kHeure = 3600;

// Fixture with a frozen clock at noon on 10 March 2026. The helpers insert rows directly and take
// ages in seconds, counted back from maintenant_, so limits such as "6 h" can be hit to the
// second.
class Resonde : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        // The fake clock must be in place before maintenantLocal() is read, since maintenant_ is
        // the origin of all the ages and of the expected day "2026-03-10".
        mur_ = std::make_unique<HorlogeMuraleFactice>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        maintenant_ = maintenantLocal().toSecsSinceEpoch();
        repo_ = std::make_unique<Repo>(*db_);
        source_ = ajouterPanel();
        // The rows written by vu and favori belong to profile 1, so it has to exist first.
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
    }
    void TearDown() override
    {
        // The repository works on the database, so it goes before the base class takes the
        // database down.
        repo_.reset();
        mur_.reset();
        AvecCatalogueScelle::TearDown();
    }

    qint64 ajouterPanel()
    {
        return repo_->addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream,
                                               QStringLiteral("http://panel.example"), QStringLiteral("alice"),
                                               QStringLiteral("s3cret"), std::nullopt, std::nullopt});
    }
    // Adds one version of a group; calling it twice with the same group gives two versions. No age
    // stores NULL, that is, never loaded, and source 0 means the fixture's own panel. ajout_ rises
    // at each call, so a series created later counts as newer.
    qint64 serie(const QString &groupe, std::optional<qint64> chargeeIlYA = std::nullopt, qint64 source = 0)
    {
        c().executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, "
                                    "episodes_loaded_at, added_ts) VALUES (?, 'x', ?, ?, ?, ?, ?);"),
                     {source ? source : source_, groupe, groupe, groupe,
                      chargeeIlYA ? ValeurSql(maintenant_ - *chargeeIlYA) : ValeurSql(), ++ajout_});
        const qint64 id = c().dernierIdInsere();
        // The row id is known only after the insertion, so 'x' holds the place until then.
        // Versions of one group share their names and end up with different series ids.
        c().executer(QStringLiteral("UPDATE series SET series_id = ? WHERE id = ?;"), {QString::number(id), id});
        return id;
    }
    // flux is the stream id, and vu builds its key from the same text: stream "11" is watched as
    // "e:11". An episode given to vu but never inserted here is one the catalogue cannot find.
    qint64 episode(qint64 seriePk, int saison, int numero, const QString &flux)
    {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                    "VALUES (?, ?, ?, ?, ?);"),
                     {source_, seriePk, saison, numero, flux});
        return c().dernierIdInsere();
    }
    // Position and duration are in seconds. Without a group, series_group stays NULL and the entry
    // offers no anchor back to a series.
    void vu(const QString &flux, const std::optional<QString> &groupe, qint64 ilYA, qint64 position, qint64 duree,
            bool fini = false)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "watched, updated_at, series_group) VALUES (1, 'episode', ?, ?, ?, ?, ?, ?);"),
                     {QString(QStringLiteral("e:") + flux), position, duree, fini ? 1 : 0, maintenant_ - ilYA,
                      groupe ? ValeurSql(*groupe) : ValeurSql()});
    }
    void favori(const QString &groupe)
    {
        c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) "
                                    "VALUES (1, 'series_group', ?, 0);"),
                     {groupe});
    }
    std::optional<QString> kvDe(const QString &cle) { return kv(c(), cle); }
    // The limit is 0 in all the tests here and cuts nothing off: PaliersDesGroupesSuivis gets its
    // ten targets back.
    PlanResonde plan(std::optional<qint64> lu = std::nullopt, qint64 limite = 0)
    {
        return planDesSondes(*db_, *repo_, limite, lu);
    }
    // A series listed twice would collapse into one entry, so a test that must exclude doubles
    // also compares the size of cibles.
    static std::map<qint64, int> paliers(const PlanResonde &p)
    {
        std::map<qint64, int> out;
        for (const CibleResonde &c : p.cibles)
            out[c.seriePk] = c.palier;
        return out;
    }

    std::unique_ptr<HorlogeMuraleFactice> mur_;
    std::unique_ptr<Repo> repo_;
    qint64 maintenant_ = 0;
    qint64 source_ = 0;
    qint64 ajout_ = 0;
};

TEST(FormesStockees, LecturesIndulgentes)
{
    EXPECT_EQ(EtatRepos::lire(QStringLiteral("100;2;401")), (EtatRepos{100, 2, QStringLiteral("401")}));
    // A number that cannot be read becomes 0 and a fourth field is dropped, but with fewer than
    // three fields the whole state falls back to its default.
    EXPECT_EQ(EtatRepos::lire(QStringLiteral("x;y;503;plus")), (EtatRepos{0, 0, QStringLiteral("503")}));
    EXPECT_EQ(EtatRepos::lire(QStringLiteral("100;2")), EtatRepos{});
    EXPECT_EQ(EtatRepos::lire(std::nullopt), EtatRepos{});
    EXPECT_EQ((EtatRepos{7, 1, QStringLiteral("incomprise")}).ecrire(), QStringLiteral("7;1;incomprise"));

    // Stricter than the rest state on numbers and looser on the reason: everything after the
    // second semicolon belongs to the reason, while an unreadable count rejects the whole record.
    const auto echec = EchecDeVersion::lire(QStringLiteral("50;2;raison;avec;points"));
    ASSERT_TRUE(echec);
    EXPECT_EQ(echec->raison, QStringLiteral("raison;avec;points"));
    EXPECT_EQ(echec->ecrire(), QStringLiteral("50;2;raison;avec;points"));
    EXPECT_FALSE(EchecDeVersion::lire(QStringLiteral("50;2")));
    EXPECT_FALSE(EchecDeVersion::lire(QStringLiteral("50;deux;reseau")));

    struct Cas {
        qint64 ilYA;
        qint64 nombre;
        bool ecartee;
    };
    // The waiting time grows with the number of failures. One failure sets a version aside at 60 s
    // but no longer at 1 h, two do at 5 h but not at 7 h, and six do at 6 days but not at 8.
    const Cas cas[] = {
        {60, 1, true},          {7 * kHeure, 2, false}, {5 * kHeure, 2, true},       {23 * kHeure, 3, true},
        {2 * kJour, 4, true},   {8 * kJour, 6, false},  {6 * kJour, 6, true},        {kHeure, 1, false},
    };
    // The present is fixed at 1,000,000 s, so a failure 7 h old is stored as 974,800; the oldest
    // case, 8 days or 691,200 s, still gives a positive time.
    for (const Cas &c : cas)
        EXPECT_EQ((EchecDeVersion{1'000'000 - c.ilYA, c.nombre, {}}).ecarteeA(1'000'000), c.ecartee)
            << c.ilYA << " " << c.nombre;
}

TEST_F(Resonde, CompteurDuJourEtBudget)
{
    const QString aujourdhui = jourDe(maintenant_);
    EXPECT_EQ(aujourdhui, QStringLiteral("2026-03-10"));
    struct Cas {
        QString valeur;
        qint64 appels;
        qint64 budget;
    };
    // The budget is what is left of 400 calls a day, held between 0 and 60 per pass: 399 leaves 1,
    // 340 leaves exactly 60, and 412 gives 0 rather than -12. A count from another day, or one
    // that cannot be read, is taken as 0.
    const Cas cas[] = {
        {QStringLiteral("2026-03-09;250"), 0, 60}, {aujourdhui + QStringLiteral(";399"), 399, 1},
        {aujourdhui + QStringLiteral(";340"), 340, 60}, {aujourdhui + QStringLiteral(";400"), 400, 0},
        {aujourdhui + QStringLiteral(";412"), 412, 0},  {aujourdhui + QStringLiteral(";x"), 0, 60},
    };
    for (const Cas &k : cas) {
        db_->setKv(QStringLiteral("episodes_jour"), k.valeur);
        const PlanResonde p = plan();
        EXPECT_EQ(p.appelsDuJour, k.appels) << k.valeur.toStdString();
        EXPECT_EQ(p.budget, k.budget) << k.valeur.toStdString();
    }
    // A new day starts again from the calls it counts.
    db_->setKv(QStringLiteral("episodes_jour"), QStringLiteral("2026-03-09;250"));
    // Yesterday's 250 is dropped rather than added to, which gives 2 and not 252; the next call
    // adds to today's count.
    compterAppels(*db_, 2, maintenant_);
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), aujourdhui + QStringLiteral(";2"));
    compterAppels(*db_, 1, maintenant_);
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), aujourdhui + QStringLiteral(";3"));
}

TEST_F(Resonde, ReposEtSourcesSansIdentifiants)
{
    // A group half watched yesterday and never loaded is due at once, so an empty plan below can
    // come only from the rest or from the missing password.
    const qint64 s = serie(QStringLiteral("g"));
    episode(s, 1, 1, QStringLiteral("11"));
    vu(QStringLiteral("11"), QStringLiteral("g"), kJour, 600, 1200);

    db_->setKv(QStringLiteral("episodes_repos"), QString::number(maintenant_ + 60) + QStringLiteral(";2;401"));
    PlanResonde p = plan();
    // During a rest the plan is empty, sources included, yet it still reports the state that
    // caused this.
    EXPECT_TRUE(p.cibles.empty());
    EXPECT_TRUE(p.sources.empty());
    EXPECT_EQ(p.repos, (EtatRepos{maintenant_ + 60, 2, QStringLiteral("401")}));

    // One second past the end is enough to plan again.
    db_->setKv(QStringLiteral("episodes_repos"), QString::number(maintenant_ - 1) + QStringLiteral(";2;401"));
    p = plan();
    EXPECT_EQ(paliers(p), (std::map<qint64, int>{{s, 1}}));
    EXPECT_EQ(p.repos.niveau, 2) << "an expired rest keeps its level";

    // A panel source without its password is never probed.
    c().executer(QStringLiteral("UPDATE sources SET password = NULL;"));
    EXPECT_TRUE(plan().cibles.empty());
}

TEST_F(Resonde, PaliersDesGroupesSuivis)
{
    struct Cas {
        const char *groupe;
        qint64 ilYA;
        qint64 position;
        qint64 duree;
        bool fini;
        bool favori;
        // Tier 1 is a group in progress seen within the last two months or so, tier 2 one that is
        // caught up. Older or undecided groups fall to 3, then 4 at 91 days, unless a favourite
        // holds them at 3. Four seconds of play do not count as started, 1140 of 1200 s (95 %)
        // counts as finished, and with an unknown duration 10 s is in progress.
        int palier;
    };
    // Each group: one version never loaded, holding S02E10 (stream "<n>10").
    const Cas cas[] = {
        {"en cours 59 j", 59 * kJour, 600, 1200, false, false, 1},
        {"en cours 61 j", 61 * kJour, 600, 1200, false, false, 3},
        {"en cours 91 j", 91 * kJour, 600, 1200, false, false, 4},
        {"favori 91 j", 91 * kJour, 600, 1200, false, true, 3},
        {"a jour", 10 * kJour, 0, 1200, true, false, 2},
        {"4 s", 10 * kJour, 4, 1200, false, false, 3},
        {"95 %", 10 * kJour, 1140, 1200, false, false, 2},
        {"duree inconnue", 10 * kJour, 10, 0, false, false, 1},
    };
    std::map<qint64, int> attendus;
    int n = 0;
    for (const Cas &k : cas) {
        const QString groupe = QString::fromUtf8(k.groupe);
        const qint64 s = serie(groupe);
        // n is raised here, before the line below uses it: the first group gets streams "110" and
        // "109". The numbers stay distinct between groups, as do "910" and "911" further down.
        const QString flux = QString::number(++n) + QStringLiteral("10");
        episode(s, 2, 9, QString::number(n) + QStringLiteral("09"));
        episode(s, 2, 10, flux);
        // The episode watched is the last one the group knows, so finishing it leaves nothing to
        // watch and makes the group caught up.
        vu(flux, groupe, k.ilYA, k.position, k.duree, k.fini);
        if (k.favori)
            favori(groupe);
        attendus[s] = k.palier;
    }
    // Caught up with S02E10, but another version of the group knows S02E11.
    const qint64 devance = serie(QStringLiteral("devance"));
    episode(devance, 2, 10, QStringLiteral("910"));
    vu(QStringLiteral("910"), QStringLiteral("devance"), 10 * kJour, 0, 1200, true);
    // Loaded two days ago, and still due in tier 3.
    const qint64 autre = serie(QStringLiteral("devance"), 2 * kJour);
    episode(autre, 2, 11, QStringLiteral("911"));
    // The tier belongs to the group, so both versions get 3: S02E10 is finished but S02E11 is
    // known, which makes the group neither in progress nor caught up.
    attendus[devance] = 3;
    attendus[autre] = 3;

    const PlanResonde p = plan();
    // The map gives 0 for a series that is not in the plan. No expected tier here is 0, so a
    // missing target fails the comparison.
    for (const auto &[pk, palier] : attendus)
        EXPECT_EQ(paliers(p)[pk], palier) << "series " << pk;
    EXPECT_EQ(p.cibles.size(), attendus.size());
}

TEST_F(Resonde, VersionsRetenuesEchecsEtDoublons)
{
    // A group in progress, tier 1 (6 h), with five versions on the panel.
    const qint64 v1 = serie(QStringLiteral("cinq"), 7 * kHeure);
    // Only three of the five versions are kept. They are the three already loaded, v1, v3 and v4;
    // v2 and v5 were never loaded and must not appear in the plan.
    const qint64 v2 = serie(QStringLiteral("cinq"));
    const qint64 v3 = serie(QStringLiteral("cinq"), 7 * kHeure);
    const qint64 v4 = serie(QStringLiteral("cinq"), 8 * kHeure);
    const qint64 v5 = serie(QStringLiteral("cinq"));
    episode(v3, 1, 1, QStringLiteral("31"));
    vu(QStringLiteral("31"), QStringLiteral("cinq"), kJour, 600, 1200);

    // Loaded 5 h 59 min ago in a tier-1 group: not due; 6 h: due.
    const qint64 pasDue = serie(QStringLiteral("recent"), 6 * kHeure - 60);
    episode(pasDue, 1, 1, QStringLiteral("41"));
    vu(QStringLiteral("41"), QStringLiteral("recent"), kJour, 600, 1200);
    const qint64 due = serie(QStringLiteral("six heures"), 6 * kHeure);
    episode(due, 1, 1, QStringLiteral("51"));
    vu(QStringLiteral("51"), QStringLiteral("six heures"), kJour, 600, 1200);

    // Failures: one a minute ago sets aside; two 7 h ago do not, but come last.
    const qint64 ecartee = serie(QStringLiteral("echec recent"));
    episode(ecartee, 1, 1, QStringLiteral("61"));
    vu(QStringLiteral("61"), QStringLiteral("echec recent"), kJour, 600, 1200);
    // This version is due by its tier but set aside by its failure, so it counts in ecartees and
    // neither in the targets nor in parPalier.
    db_->setKv(QStringLiteral("episodes_echec.") + QString::number(ecartee),
               QString::number(maintenant_ - 60) + QStringLiteral(";1;reseau"));
    const qint64 repechee = serie(QStringLiteral("echec ancien"));
    episode(repechee, 1, 1, QStringLiteral("71"));
    vu(QStringLiteral("71"), QStringLiteral("echec ancien"), kJour, 600, 1200);
    db_->setKv(QStringLiteral("episodes_echec.") + QString::number(repechee),
               QString::number(maintenant_ - 7 * kHeure) + QStringLiteral(";2;503"));
    // Memories of a series gone, and an unreadable key.
    db_->setKv(QStringLiteral("episodes_echec.99999"), QStringLiteral("1;1;reseau"));
    // Only a key ending in a series number can be reported as an orphan: 99999 is listed below,
    // "abc" is not.
    db_->setKv(QStringLiteral("episodes_echec.abc"), QStringLiteral("1;1;reseau"));

    // An in-progress episode missing from the catalogue, anchored to a group
    // also watched 61 days ago: due in tier 0 and in tier 3.
    const qint64 ancree = serie(QStringLiteral("ancre"));
    // No episode row has the stream "disparu", which makes this the one unresolved entry. The
    // group name stored with it is all that leads back to the series.
    vu(QStringLiteral("disparu"), QStringLiteral("ancre"), 61 * kJour, 300, 1200);

    const PlanResonde p = plan();
    std::vector<qint64> ordre;
    for (const CibleResonde &k : p.cibles)
        ordre.push_back(k.seriePk);
    // Tier 0 first, then tier 1 by load time (never loaded first), failures last.
    EXPECT_EQ(ordre, (std::vector<qint64>{ancree, v4, v1, v3, due, repechee}));
    EXPECT_EQ(p.cibles.back().echecs, 2);
    EXPECT_EQ(p.ecartees, 1);
    EXPECT_EQ(p.orphelins, (std::vector<qint64>{99999}));
    // Tier 1 counts v4, v1, v3, the six-hour series and the one with old failures. The anchored
    // series counts in tier 0 and in tier 3, so the total is 7 for 6 targets.
    EXPECT_EQ(p.parPalier, (std::array<qint64, 5>{1, 5, 0, 1, 0}));
    EXPECT_EQ(p.irresolus, 1);
    // In order: the anchored series in tier 0, the three versions kept, then one each for
    // "recent", "six heures", "echec recent", "echec ancien" and the anchored series again in tier
    // 3. Versions not due or set aside are followed too, hence 9.
    EXPECT_EQ(p.suivies, 1 + 3 + 1 + 1 + 1 + 1 + 1);
    EXPECT_FALSE(std::count(ordre.begin(), ordre.end(), v2) + std::count(ordre.begin(), ordre.end(), v5));
}

TEST_F(Resonde, CibleDeFinDeLecture)
{
    const qint64 s = serie(QStringLiteral("lue"), 2 * kHeure);
    const qint64 avantDernier = episode(s, 1, 1, QStringLiteral("81"));
    const qint64 dernier = episode(s, 1, 2, QStringLiteral("82"));
    vu(QStringLiteral("82"), QStringLiteral("lue"), 10 * kJour, 0, 1200, true);
    const qint64 recente = serie(QStringLiteral("recente"), 30 * 60);
    const qint64 dernierRecent = episode(recente, 1, 1, QStringLiteral("91"));
    // An ordinary target that is due whatever was just played, so the plans below are never empty
    // and the place at the head means something.
    const qint64 autre = serie(QStringLiteral("autre"));
    episode(autre, 1, 1, QStringLiteral("92"));
    vu(QStringLiteral("92"), QStringLiteral("autre"), kJour, 600, 1200);

    // Finishing the group's last episode puts its series at the head even though its tier does not
    // make it due.
    PlanResonde p = plan(dernier);
    ASSERT_FALSE(p.cibles.empty());
    EXPECT_TRUE(p.finDeLectureEnTete);
    EXPECT_EQ(p.cibles.front().seriePk, s);
    EXPECT_EQ(p.cibles.front().palier, 2) << "the group's own tier (caught up)";
    EXPECT_EQ(p.parPalier[2], 0) << "loaded 2 h ago, not due by its tier";

    // Three ids that earn no place at the head: an episode that is not the last one, the last one
    // of a series loaded only 30 minutes ago, and an id that does not exist. Only the ordinary
    // target remains.
    for (const qint64 lu : {avantDernier, dernierRecent, qint64(123456)}) {
        p = plan(lu);
        EXPECT_FALSE(p.finDeLectureEnTete) << lu;
        EXPECT_EQ(p.cibles.size(), 1u) << lu;
    }
}

// Starts from a series loaded ten days ago and holding S02E01 to S02E10 under streams 201 to 210,
// the same ids that reponse builds.
class EcritureDesSondes : public Resonde {
protected:
    void SetUp() override
    {
        Resonde::SetUp();
        serie_ = serie(QStringLiteral("w"), 10 * kJour);
        for (int e = 1; e <= 10; ++e)
            episode(serie_, 2, e, QString::number(200 + e));
    }
    static QByteArray reponse(const QList<std::pair<int, int>> &numeros)
    {
        // Builds the panel's shape, an object with one list per season number. The list is taken
        // out, extended and put back because QJsonObject::value returns a copy.
        QJsonObject saisons;
        for (const auto &[saison, e] : numeros) {
            QJsonArray liste = saisons.value(QString::number(saison)).toArray();
            // The id is season * 100 + episode, so S02E10 is 210 as in the stored rows and S03E01
            // is 301. An answer of saison2(10) therefore brings nothing new.
            liste.append(QJsonObject{{"id", QString::number(saison * 100 + e)}, {"season", saison}, {"episode_num", e}});
            saisons.insert(QString::number(saison), liste);
        }
        return QJsonDocument(QJsonObject{{"episodes", saisons}, {"info", QJsonObject{{"plot", "Resume"}}}}).toJson();
    }
    static QList<std::pair<int, int>> saison2(int n)
    {
        QList<std::pair<int, int>> l;
        for (int e = 1; e <= n; ++e)
            l.append({2, e});
        return l;
    }
    BilanResonde ecrire(const QByteArray &octets)
    {
        return ecritureDesSondes(*db_, *repo_, QStringLiteral("w"), octets, serie_, source_);
    }
    qint64 stockes() { return nombre(QStringLiteral("SELECT COUNT(*) FROM episodes WHERE series_pk = %1;").arg(serie_)); }

    qint64 serie_ = 0;
};

TEST_F(EcritureDesSondes, EcritureEtRefus)
{
    const QString cleEchec = QStringLiteral("episodes_echec.") + QString::number(serie_);
    // Two earlier failures are on record. The first good answer must erase them, which is why the
    // refusal at the end counts 1 and not 3.
    db_->setKv(cleEchec, QStringLiteral("1;2;reseau"));

    BilanResonde b = ecrire(reponse(saison2(10)));
    EXPECT_EQ(b.statut, StatutResonde::inchangee);
    EXPECT_EQ(b.recus, 10);
    EXPECT_EQ(b.avant, 10);
    // Unresolved entries are counted only when the episodes changed; -1 says that the count was
    // not made.
    EXPECT_EQ(b.irresolus, -1);
    EXPECT_FALSE(kvDe(cleEchec));
    // The load time moves forward even when nothing changed, otherwise the series would be due
    // again at once.
    EXPECT_EQ(nombre(QStringLiteral("SELECT episodes_loaded_at FROM series WHERE id = %1;").arg(serie_)), maintenant_);
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), QStringLiteral("2026-03-10;1"));

    b = ecrire(reponse(saison2(10) + QList<std::pair<int, int>>{{3, 1}, {3, 2}}));
    EXPECT_EQ(b.statut, StatutResonde::changee);
    EXPECT_EQ(b.nouveaux, 2);
    EXPECT_EQ(b.premierNouveau, QStringLiteral("S03E01"));
    EXPECT_EQ(b.irresolus, 0);
    EXPECT_EQ(stockes(), 12);

    // Three episodes against the twelve stored is refused as a shrunken answer: the rows stay and
    // a failure is recorded.
    b = ecrire(reponse(saison2(3)));
    EXPECT_EQ(b.statut, StatutResonde::refusee);
    EXPECT_EQ(b.recus, 3);
    EXPECT_EQ(b.avant, 12);
    EXPECT_EQ(b.echecs, 1);
    EXPECT_EQ(stockes(), 12) << "nothing deleted";
    EXPECT_TRUE(kvDe(cleEchec)->endsWith(QStringLiteral(";1;refusee")));
    // One call per answer, the refused one included.
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), QStringLiteral("2026-03-10;3"));
}

TEST_F(EcritureDesSondes, ReponsesNonComprises)
{
    struct Cas {
        QByteArray octets;
        QString incompris;
        // Whether the body speaks of the account itself. It is set for an HTML page, even behind a
        // byte order mark and blanks, and for auth 0 as number or text, but not for a plain word
        // or for auth 1.
        bool signal;
    };
    const Cas cas[] = {
        {QByteArray(), QStringLiteral("pas du JSON, 0 octets"), false},
        {QByteArray("\xEF\xBB\xBF\r\n  <html><body>Compte suspendu</body></html>"), {}, true},
        {QByteArray("erreur"), {}, false},
        {QByteArray("[1, 2]"), QStringLiteral("tableau, pas un objet"), false},
        {QByteArray(R"({"user_info": {"auth": 0}})"), QStringLiteral("objet sans cle episodes"), true},
        {QByteArray(R"({"user_info": {"auth": "0"}})"), QStringLiteral("objet sans cle episodes"), true},
        {QByteArray(R"({"user_info": {"auth": 1}})"), QStringLiteral("objet sans cle episodes"), false},
    };
    qint64 echecs = 0;
    for (const Cas &k : cas) {
        const BilanResonde b = ecrire(k.octets);
        EXPECT_EQ(b.statut, StatutResonde::incomprise) << k.octets.constData();
        // An empty text in the table stands for the usual wording with the body's own size:
        // "erreur" gives "pas du JSON, 6 octets".
        const QString incompris = k.incompris.isEmpty()
                                      ? QStringLiteral("pas du JSON, %1 octets").arg(k.octets.size())
                                      : k.incompris;
        EXPECT_EQ(b.incompris, incompris) << k.octets.constData();
        EXPECT_EQ(b.signalDeCompte, k.signal) << k.octets.constData();
        // The stored episodes are not counted for an answer that cannot be compared with them.
        EXPECT_EQ(b.avant, -1);
        EXPECT_EQ(b.octets, k.octets.size());
        // The cases share one series and no good answer comes between them, so the failures add up
        // from 1 to 7.
        EXPECT_EQ(b.echecs, ++echecs);
    }
    EXPECT_EQ(stockes(), 10);
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), QStringLiteral("2026-03-10;7"));
}

TEST_F(EcritureDesSondes, GroupeSansEpisodeEtNotes)
{
    // This group has no episode stored yet. Its first two are written, but a first filling does
    // not count as new episodes to announce.
    const qint64 vide = serie(QStringLiteral("vide"));
    const BilanResonde b =
        ecritureDesSondes(*db_, *repo_, QStringLiteral("vide"), reponse({{1, 1}, {1, 2}}), vide, source_);
    EXPECT_EQ(b.statut, StatutResonde::changee);
    EXPECT_EQ(b.nouveaux, 0);
    EXPECT_FALSE(b.premierNouveau);

    db_->setKv(QStringLiteral("episodes_echec.77"), QStringLiteral("1;1;reseau"));
    // Notes a pass in one go: one call, a failure on serie_ with its reason, the memory of series
    // 77 erased, and the rest state replaced.
    notesDesSondes(*db_, 1, serie_, QStringLiteral("503"), {77}, QStringLiteral("99;1;401"));
    EXPECT_FALSE(kvDe(QStringLiteral("episodes_echec.77")));
    EXPECT_EQ(EchecDeVersion::lire(kvDe(QStringLiteral("episodes_echec.") + QString::number(serie_)))->raison,
              QStringLiteral("503"));
    EXPECT_EQ(kvDe(QStringLiteral("episodes_repos")), QStringLiteral("99;1;401"));
    // An empty rest text erases the stored one. With 0 calls the counter stays at 2, one from the
    // answer written above and one from the previous note.
    notesDesSondes(*db_, 0, std::nullopt, QStringLiteral("reseau"), {}, QString());
    EXPECT_FALSE(kvDe(QStringLiteral("episodes_repos")));
    EXPECT_EQ(kvDe(QStringLiteral("episodes_jour")), QStringLiteral("2026-03-10;2"));
}

// Numbers no season or episode can have are absent (season 1, episode 0): they
// reach neither the file nor the count of new episodes.
TEST_F(EcritureDesSondes, NumerosHorsDePorteeAbsents)
{
    QJsonArray saison =
        QJsonDocument::fromJson(reponse(saison2(10))).object().value(u"episodes").toObject().value(u"2").toArray();
    // Each field is judged by itself: 901 loses its season but keeps episode 4, and 902 keeps
    // season 2 but loses its episode. 903 has its season as text, at the largest 64-bit value.
    for (const QByteArray &episode : {QByteArray(R"({"id":"901","season":1000000000000000,"episode_num":4})"),
                                      QByteArray(R"({"id":"902","season":2,"episode_num":1000000000000000})"),
                                      QByteArray(R"({"id":"903","season":"9223372036854775807","episode_num":1e300})"),
                                      QByteArray(R"({"id":"904","season":-2,"episode_num":-7})")})
        saison.append(QJsonDocument::fromJson(episode).object());
    const QByteArray octets =
        QJsonDocument(QJsonObject{{"episodes", QJsonObject{{"2", saison}}}}).toJson(QJsonDocument::Compact);

    const BilanResonde b = ecrire(octets);
    EXPECT_EQ(b.statut, StatutResonde::changee);
    // All fourteen entries are received and the four odd ones are stored under their replacement
    // numbers, yet none is announced as new.
    EXPECT_EQ(b.recus, 14);
    EXPECT_EQ(b.nouveaux, 0);
    EXPECT_FALSE(b.premierNouveau);
    std::vector<std::tuple<QString, qint64, qint64>> lus;
    // The series' own streams go from 201 to 210, so the limit of 900 leaves only the four added
    // entries.
    for (const LigneSql &l : c().lire(QStringLiteral("SELECT stream_id, season, episode FROM episodes WHERE "
                                                     "CAST(stream_id AS INTEGER) > 900 ORDER BY stream_id;")))
        lus.emplace_back(l[0].texte(), l[1].entier(), l[2].entier());
    EXPECT_EQ(lus, (std::vector<std::tuple<QString, qint64, qint64>>{
                       {"901", 1, 4}, {"902", 2, 0}, {"903", 1, 0}, {"904", 1, 0}}));
}

// The prepared write is checked under the lock and prepared again when another
// writer changed the rows meanwhile.
TEST_F(EcritureDesSondes, EcritureSousVerrouEtTampon)
{
    const qint64 sans = serie(QStringLiteral("sans"));
    // A group without episodes has an all-zero state, and that state counts as valid: nothing
    // stored is a normal starting point, not a failure.
    EXPECT_EQ(ecritureEpisodesPreparee(c(), QStringLiteral("sans"), {}, sans).etat, std::tuple(0ll, 0ll, 0ll));
    EXPECT_TRUE(ecritureToujoursValable(c(), ecritureEpisodesPreparee(c(), QStringLiteral("sans"), {}, sans)));

    const AnalyseEpisodes a = analyserEpisodes(QJsonDocument::fromJson(reponse(saison2(11))).object(), serie_, source_);
    // Prepared outside any transaction from what is stored now: eleven episodes received against
    // ten in the file leaves one to add.
    const EcriturePreparee p = ecritureEpisodesPreparee(c(), QStringLiteral("w"), a.lignes, serie_);
    EXPECT_EQ(p.ajouts.size(), 1u);
    EXPECT_TRUE(ecritureToujoursValable(c(), p));
    // Another writer adds the same episode in between.
    episode(serie_, 2, 11, QStringLiteral("211"));
    EXPECT_FALSE(ecritureToujoursValable(c(), p));
    bool suite = false;
    // The outdated preparation is passed on purpose. It is done again under the lock, finds S02E11
    // already there and adds nothing; autocommit is off inside the callback because the
    // transaction is still open.
    const EcritureEpisodes e = ecrireEpisodesSousVerrou(*db_, p, [&] { suite = !c().autocommit(); });
    EXPECT_TRUE(suite) << "the follow-up runs inside the transaction";
    EXPECT_EQ(e.ajoutes, 0);
    EXPECT_EQ(stockes(), 11) << "prepared again: no double";
}

class Rattrapage : public Resonde {};

TEST_F(Rattrapage, AncresPuisBalayage)
{
    // Thirteen anchors: the first twelve met are used.
    std::vector<qint64> attendues;
    for (int g = 1; g <= 13; ++g) {
        const QString groupe = QStringLiteral("g%1").arg(g, 2, 10, QLatin1Char('0'));
        // The first group has four versions, of which three are kept. With one version for each of
        // the other eleven groups used, that makes the 14 versions for 12 groups named in the log
        // line.
        const int versions = g == 1 ? 4 : 1;
        for (int v = 0; v < versions; ++v) {
            const qint64 s = serie(groupe);
            if (g <= 12 && v < 3)
                attendues.push_back(s);
        }
        // The ages run from 1 to 13 seconds, so g13 has the oldest entry and is the one left out.
        // None of these streams has an episode row; only the group leads to a series.
        vu(QStringLiteral("perdu%1").arg(g), groupe, g, 300, 1200);
    }
    // A budget of 0 does not hold back the versions found through an anchor.
    const std::vector<SeriesItem> r = repo_->seriesNeedingEpisodes(0);
    std::vector<qint64> ids;
    for (const SeriesItem &s : r)
        ids.push_back(s.id);
    EXPECT_THAT(ids, testing::UnorderedElementsAreArray(attendues));
    EXPECT_TRUE(journalContient(QStringLiteral("rattrapage: filet a ancre -> 14 version(s) de serie a sonder pour 12 "
                                               "groupe(s)")));
}

TEST_F(Rattrapage, BudgetPartageEntreLesPanels)
{
    const qint64 s2 = ajouterPanel();
    const qint64 s3 = ajouterPanel();
    for (const qint64 source : {source_, s2, s3}) {
        for (int i = 0; i < 5; ++i)
            serie(QStringLiteral("n%1-%2").arg(source).arg(i), std::nullopt, source);
    }
    // A lost episode without a group gives no anchor, so the series returned below come from the
    // sweep over the panels.
    vu(QStringLiteral("perdu"), std::nullopt, kJour, 300, 1200);
    std::map<qint64, int> parSource;
    const std::vector<SeriesItem> r = repo_->seriesNeedingEpisodes(10);
    for (const SeriesItem &s : r)
        ++parSource[s.sourceId];
    // A budget of 10 for three panels gives 3 each in whole numbers; the tenth is not handed to
    // any of them, although each still has two series waiting.
    EXPECT_EQ(parSource, (std::map<qint64, int>{{source_, 3}, {s2, 3}, {s3, 3}}));
    // Newest first within a source.
    EXPECT_EQ(r.front().groupKey, QStringLiteral("n%1-4").arg(source_));
}

TEST_F(Rattrapage, PlafondDesSeriesSondees)
{
    // 700 series already loaded, more than the 600 at which the sweep stops. A single transaction
    // avoids one commit per inserted row.
    db_->transaction([&] {
        for (int i = 0; i < 700; ++i)
            serie(QStringLiteral("sondee%1").arg(i), kJour);
    });
    const qint64 ancree = serie(QStringLiteral("ancre"));
    serie(QStringLiteral("jamais"));
    vu(QStringLiteral("perdu"), QStringLiteral("ancre"), kJour, 300, 1200);
    const std::vector<SeriesItem> r = repo_->seriesNeedingEpisodes(10);
    // Beyond the ceiling the anchored series is still returned, while "jamais", never loaded but
    // reachable only by the sweep, is not.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.front().id, ancree);
    EXPECT_TRUE(
        journalContient(QStringLiteral("rattrapage: plafond 600 atteint - balayage arrete (1 reprises restent introuvables)")));
}

} // namespace
