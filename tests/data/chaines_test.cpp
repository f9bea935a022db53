// labels: db
// The live side of the repository on a real catalogue file: the channel list
// (memo, limits, separators, the indexed and plain search paths with their
// query plans), the category lists, the hidden categories carried by the
// account's preferences and the works projection that follows them, the
// guide queries at a fixed wall clock, channel look-ups, play loads, zapping,
// and the live play counter through the real 60 ms journal pump.
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "data/fond/pose_des_gestes.h"
#include "data/naming.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/chaines_du_direct.h"
#include "support/connexion_epiee.h"
#include "support/oeuvres_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quelso;
namespace {

using namespace quelso::test;

// A catalogue whose connection is watched: each statement and its parameters.
class Chaines : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin(), [this](std::unique_ptr<Connexion> brute) {
            auto e = std::make_unique<ConnexionEpiee>(std::move(brute));
            espion_ = e.get();
            return e;
        });
        espion_->avant = [this](const QString &sql, const Parametres &args) {
            vues_.push_back({sql, args});
        };
        repo_ = std::make_unique<Repo>(*db_);
    }
    void TearDown() override
    {
        poserHorlogeMurale({});
        repo_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }
    void remplir(int chaines, int categories = 20)
    {
        remplirChainesDuDirect(c(), {.chaines = chaines, .categories = categories, .debutDuGuide = 0,
                                     .heuresDeGuide = 0});
        repo_->invalidateCatalog();
    }
    // The statements of the live channel table run since the last call.
    std::vector<std::pair<QString, Parametres>> lectures()
    {
        std::vector<std::pair<QString, Parametres>> l;
        for (auto &v : vues_) {
            if (v.first.contains(QStringLiteral("FROM live_channels l")) || v.first.contains(QStringLiteral("FROM live_channels c")))
                l.push_back(v);
        }
        vues_.clear();
        return l;
    }
    QString plan(const QString &sql, const Parametres &args)
    {
        QStringList details;
        for (const LigneSql &l : c().lire(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, args))
            details << l[QStringLiteral("detail")].texte();
        return details.join(u'\n');
    }

    std::unique_ptr<TorvDb> db_;
    ConnexionEpiee *espion_ = nullptr;
    std::vector<std::pair<QString, Parametres>> vues_;
    std::unique_ptr<Repo> repo_;
};

TEST_F(Chaines, ListeMemoEtSeparateurs)
{
    remplir(3000);
    vues_.clear();
    const std::vector<Channel> liste = repo_->channels();
    auto l = lectures();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].second.back().entier(), 10000);
    ASSERT_EQ(liste.size(), 2000u);
    EXPECT_TRUE(std::none_of(liste.begin(), liste.end(), [](const Channel &ch) { return isSeparatorChannelName(ch.name); }));
    // Numbered channels in number order, the ones without a number last.
    EXPECT_EQ(liste[0].num, 2);
    EXPECT_EQ(liste[0].name, nomDeChaine(1));

    // Served from the memo: no statement at all.
    espion_->instructions = 0;
    EXPECT_EQ(repo_->channels().size(), 2000u);
    EXPECT_EQ(espion_->instructions, 0);

    // A blank query is no search: the same memo answers.
    const std::vector<Channel> blanc = repo_->channels(std::nullopt, 2000, QStringLiteral("  "));
    EXPECT_EQ(espion_->instructions, 0);
    ASSERT_EQ(blanc.size(), liste.size());
    EXPECT_EQ(blanc.back().id, liste.back().id);
    // With another limit, read once without a pattern, then memoised.
    repo_->channels(std::nullopt, 8, QStringLiteral(" \t"));
    l = lectures();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_FALSE(l[0].first.contains(QStringLiteral("LIKE"))) << l[0].first.toStdString();
    EXPECT_EQ(l[0].second.back().entier(), 40);
    espion_->instructions = 0;
    EXPECT_EQ(repo_->channels(std::nullopt, 8).size(), 8u);
    EXPECT_EQ(espion_->instructions, 0);

    // The whole list of one category: separators dropped, the limit bound as it is.
    const std::vector<Channel> bouquet = repo_->channels(QStringLiteral("c0"), 100000);
    l = lectures();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].second.back().entier(), 100000);
    const std::vector<Channel> bouquet3 = repo_->channels(QStringLiteral("c3"), 100000);
    std::size_t attendues = 0;
    for (int i = 3; i < 3000; i += 20)
        attendues += !chaineSeparatrice(i);
    EXPECT_EQ(bouquet.size(), 150u - 2u); // channels 0 and 1940 are separators
    EXPECT_EQ(bouquet3.size(), attendues);
    EXPECT_TRUE(std::all_of(bouquet.begin(), bouquet.end(), [](const Channel &ch) { return ch.catId == u"c0"; }));
    // Those without a number (i % 50 == 3) sort after all numbered ones, by name.
    const auto sansNumero = std::find_if(bouquet3.begin(), bouquet3.end(), [](const Channel &ch) { return !ch.num; });
    ASSERT_NE(sansNumero, bouquet3.end());
    EXPECT_GT(sansNumero - bouquet3.begin(), 100);
    EXPECT_TRUE(std::all_of(sansNumero, bouquet3.end(), [](const Channel &ch) { return !ch.num; }));
    EXPECT_TRUE(std::is_sorted(sansNumero, bouquet3.end(),
                               [](const Channel &a, const Channel &b) { return a.name < b.name; }));
}

TEST_F(Chaines, RechercheIndexeeOuSimple)
{
    remplir(3000);
    struct Cas {
        const char *quoi;
        int limite;
        bool trou; // one channel without its folded name
        bool indexee;
    };
    for (const Cas &k : {
             Cas{"bounded, every row folded", 24, false, true},
             Cas{"the whole list", 100000, false, false},
             Cas{"bounded, one row without its folded name", 24, true, false},
         }) {
        SCOPED_TRACE(k.quoi);
        c().executer(k.trou ? QStringLiteral("UPDATE live_channels SET name_fold = NULL WHERE id = 5;")
                            : QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name);"));
        vues_.clear();
        const std::vector<Channel> trouvees = repo_->channels(std::nullopt, k.limite, QStringLiteral(" télé déc "));
        auto l = lectures();
        ASSERT_FALSE(l.empty());
        const auto &[sql, args] = l.back();
        EXPECT_EQ(sql.contains(QStringLiteral("INDEXED BY idx_live_fold")), k.indexee);
        EXPECT_EQ(plan(sql, args).contains(QStringLiteral("idx_live_fold")), k.indexee) << plan(sql, args).toStdString();
        // The pattern is bound (twice on the plain path: rows without a fold
        // are folded on the fly), never spliced.
        EXPECT_FALSE(sql.contains(QStringLiteral("tele"))) << sql.toStdString();
        const auto motifs = std::count(args.begin(), args.end(), ValeurSql(QStringLiteral("%tele dec%")));
        EXPECT_EQ(motifs, k.indexee ? 1 : 2);
        // "Télé Découverte <i>" is every 8th channel from 4.
        std::size_t attendu = 0;
        for (int i = 4; i < 3000; i += 8)
            attendu += !chaineSeparatrice(i);
        if (k.limite == 24)
            attendu = 24;
        ASSERT_EQ(trouvees.size(), attendu);
        EXPECT_EQ(trouvees.front().name, nomDeChaine(4));
        EXPECT_TRUE(std::all_of(trouvees.begin(), trouvees.end(),
                                [](const Channel &ch) { return ch.name.startsWith(u"Télé Découverte"); }));
        // Searches are never memoised.
        vues_.clear();
        repo_->channels(std::nullopt, k.limite, QStringLiteral("télé déc"));
        EXPECT_FALSE(lectures().empty());
    }

    // Only the three catalogue tables have a fold index; any other name is refused unread.
    EXPECT_TRUE(repo_->rechercheIndexee(QStringLiteral("vod")));
    vues_.clear();
    EXPECT_FALSE(repo_->rechercheIndexee(QStringLiteral("live_channels WHERE 1; DROP TABLE kv; --")));
    EXPECT_FALSE(repo_->rechercheIndexee(QStringLiteral("epg")));
    EXPECT_TRUE(std::none_of(vues_.begin(), vues_.end(), [](const auto &v) { return v.first.contains(u"epg"); }));

    // Without the column on one of the three tables: one pattern, folded on the fly.
    c().executer(QStringLiteral("DROP INDEX idx_series_fold; ALTER TABLE series DROP COLUMN name_fold;"));
    Repo ancien(*db_);
    EXPECT_FALSE(ancien.aNameFold());
    EXPECT_FALSE(ancien.rechercheIndexee(QStringLiteral("live_channels")));
    vues_.clear();
    EXPECT_EQ(ancien.channels(std::nullopt, 24, QStringLiteral("cinema etoile")).size(), 24u);
    const auto l = lectures();
    ASSERT_FALSE(l.empty());
    EXPECT_TRUE(l.back().first.contains(QStringLiteral("torv_fold(l.name) LIKE ?"))) << l.back().first.toStdString();
    EXPECT_EQ(l.back().second.size(), 2u); // the pattern and the limit
}

TEST_F(Chaines, Categories)
{
    EXPECT_TRUE(repo_->categories(QStringLiteral("live")).empty()); // no source

    ajouterSource(c(), 1);
    ajouterSource(c(), 2);
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("a"), QStringLiteral("Infos"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("b"), QStringLiteral("Vide"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("k"), QStringLiteral("Dessins animés"));
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("m"), QStringLiteral("Masquée"));
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("a"), QStringLiteral("Films"));
    ajouterCategorie(c(), 2, QStringLiteral("live"), QStringLiteral("z"), QStringLiteral("Autre"));
    c().executer(QStringLiteral("UPDATE categories SET sort = CASE cat_id WHEN 'k' THEN 0 WHEN 'm' THEN 1 ELSE 2 END;"));
    for (const auto &[source, cat, n] : std::vector<std::tuple<int, const char *, int>>{
             {1, "a", 3}, {1, "k", 2}, {1, "m", 1}, {2, "z", 4}}) {
        for (int i = 0; i < n; ++i)
            c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id) "
                                        "VALUES (?, ?, 'Chaine', ?);"),
                         {source, QStringLiteral("%1%2").arg(QLatin1String(cat)).arg(i), QString::fromLatin1(cat)});
    }
    ajouterFilm(c(), {.groupKey = QStringLiteral("film"), .catId = QStringLiteral("a")});
    masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("m"));
    repo_->invalidateCatalog();

    const auto resume = [](const std::vector<Category> &liste) {
        QStringList r;
        for (const Category &cat : liste)
            r << cat.catId + u'=' + QString::number(cat.n);
        return r.join(u' ');
    };
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("live"))), u"k=2 a=3");
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("live"), true)), u"k=2 m=1 a=3");
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("live"), false, 2)), u"z=4");
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("vod"))), u"a=1");
    // Memoised per kind, source and flag until the catalogue moves.
    repo_->categories(QStringLiteral("live"), true, 1);
    espion_->instructions = 0;
    repo_->categories(QStringLiteral("live"), true, 1);
    EXPECT_EQ(espion_->instructions, 0);
    // Kids mode keeps the categories meant for children.
    repo_->poserKidsMode(true);
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("live"))), u"k=2");
    EXPECT_EQ(resume(repo_->categories(QStringLiteral("vod"))), u"");
}

TEST_F(Chaines, CategoriesMasqueesDuCompte)
{
    ajouterSource(c(), 1);
    ajouterCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("7"), QStringLiteral("Sport"));
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("12"), QStringLiteral("Films"));
    ajouterCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("20"), QStringLiteral("Series"));
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .catId = QStringLiteral("12")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .catId = QStringLiteral("13")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("s"), .catId = QStringLiteral("20")});
    ASSERT_TRUE(refaireProjection(c(), QStringLiteral("test")));
    ASSERT_TRUE(projectionArmee(c()));
    EXPECT_EQ(Repo::empreinteCategorie(QStringLiteral("7")), u"7902699be42c");
    const QString source = Repo::empreinteSource(repo_->sources().at(0));
    const auto cle = [&](const QString &kind, const QString &cat) -> QString {
        return QStringLiteral("pref.cat.") + source + u'.' + kind + u'.' + Repo::empreinteCategorie(cat);
    };
    const auto poser = [&](const QString &k, const QString &v) {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"), {k, v});
    };
    const auto masquees = [&] {
        QStringList r;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT kind, cat_id FROM hidden_categories ORDER BY 1, 2;")))
            r << l[0].texte() + u':' + l[1].texte();
        return r.join(u' ');
    };
    const auto etat = [&] { return kv(c(), QStringLiteral("oeuvres.etat")); };

    // Nothing that does not name a known category of a known source counts,
    // and a value is never spliced into SQL.
    poser(QStringLiteral("pref.cat.") + source + QStringLiteral(".live.") + Repo::empreinteCategorie("8"), "1");
    poser(QStringLiteral("pref.cat.000000000000.live.") + Repo::empreinteCategorie("7"), "1");
    poser(cle("live", "7") + QStringLiteral(".x"), "1");
    poser(QStringLiteral("pref.cat.") + source + QStringLiteral(".radio.") + Repo::empreinteCategorie("7"), "1");
    poser(QStringLiteral("pref.catx") + source + QStringLiteral(".live.") + Repo::empreinteCategorie("7"), "1");
    poser(QStringLiteral("pref.cat.") + source + QStringLiteral(".vod.") + Repo::empreinteCategorie("12")
              + QStringLiteral("'); DROP TABLE kv; --"),
          "1");
    const QString avant = etat().value_or(QString());
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 0);
    EXPECT_EQ(masquees(), u"");

    // A live category: counted, logged, the armed projection left alone.
    poser(cle("live", "7"), "1");
    repo_->channels(); // a memo to be dropped
    const int generation = repo_->generation();
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 1);
    EXPECT_EQ(masquees(), u"live:7");
    EXPECT_GT(repo_->generation(), generation);
    EXPECT_TRUE(journalContient(QStringLiteral("reglages: 1 categorie(s) masquee(s) projetee(s) depuis le compte")));
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_EQ(etat(), avant);
    // Already applied: nothing changes the second time.
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 0);

    // One film category: repaired in place.
    poser(cle("vod", "12"), "1");
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 1);
    EXPECT_EQ(masquees(), u"live:7 vod:12");
    EXPECT_TRUE(projectionArmee(c()));
    const QStringList lignes = journal();
    EXPECT_TRUE(std::any_of(lignes.begin(), lignes.end(), [](const QString &ligne) {
        return QRegularExpression(QStringLiteral("projection: reparation \\(vod 12 venue du compte\\) en \\d+ms$"))
            .match(ligne)
            .hasMatch();
    }));
    EXPECT_EQ(lignesDe(c(), QStringLiteral("oeuvres_vod")).size(), 1);

    // Two at once (shown again and newly hidden): rebuilt whole.
    poser(cle("vod", "12"), "0");
    poser(cle("series", "20"), "1");
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 2);
    EXPECT_EQ(masquees(), u"live:7 series:20");
    EXPECT_TRUE(journalContient(QStringLiteral("2 categorie(s) d oeuvres projetee(s) du compte")));
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_EQ(lignesDe(c(), QStringLiteral("oeuvres_vod")).size(), 2);

    // A projection that is off is rebuilt whole, even for a live category.
    desarmerProjection(c(), QStringLiteral("test"));
    poser(cle("live", "7"), "0");
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 1);
    EXPECT_TRUE(journalContient(QStringLiteral("projection du compte sur une table eteinte")));
    EXPECT_TRUE(projectionArmee(c()));

    // A repair that fails disarms the projection.
    c().executer(QStringLiteral("DROP TABLE oeuvres_vod;"));
    ASSERT_TRUE(projectionArmee(c()));
    poser(cle("vod", "12"), "1");
    EXPECT_EQ(repo_->projeterCategoriesMasquees(), 1);
    EXPECT_TRUE(journalContient(QStringLiteral("projection: reparation du compte IMPOSSIBLE (vod 12) : ")));
    EXPECT_FALSE(projectionArmee(c()));
}

// The wall clock of this thread set to 2024-06-15 12:00 UTC plus `secondes`.
void midiPlus(qint64 secondes)
{
    const QDateTime midi = QDateTime::fromSecsSinceEpoch(1718452800 + secondes);
    poserHorlogeMurale([midi] { return midi; });
}

TEST_F(Chaines, MaintenantEtEnsuite)
{
    ajouterSource(c(), 1);
    constexpr qint64 kMidi = 1718452800;
    constexpr qint64 h = 3600;
    struct Programme {
        qint64 debut;
        qint64 fin;
    };
    struct Cas {
        const char *quoi;
        std::vector<Programme> programmes;
        std::optional<qint64> maintenant;
        std::optional<qint64> ensuite;
    };
    const std::vector<Cas> cas{
        {"running and next", {{-h, h / 2}, {h / 2, h}}, -h, h / 2},
        {"only the next", {{h / 2, h}}, std::nullopt, h / 2},
        {"begun over a day ago", {{-25 * h, 2 * h}}, std::nullopt, std::nullopt},
        {"begun over a day ago, then one at 14:00", {{-25 * h, 2 * h}, {2 * h, 3 * h}}, std::nullopt, 2 * h},
        {"ended at noon", {{-h, 0}}, std::nullopt, std::nullopt},
        {"starting at noon", {{0, h}, {h, 2 * h}}, 0, h},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    midiPlus(0);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const QString chaine = QStringLiteral("Chaine%1.fr").arg(i);
        for (const Programme &p : cas[i].programmes)
            c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                        "VALUES (1, ?, ?, ?, 'P');"),
                         {chaine, kMidi + p.debut, kMidi + p.fin});
    }
    const auto debutDe = [](const std::optional<EpgEntry> &e) {
        return e ? std::optional<qint64>(e->start.toSecsSinceEpoch() - kMidi) : std::nullopt;
    };
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].quoi);
        // Guide ids match without regard to case.
        const auto [maintenant, ensuite] = repo_->nowNext(QStringLiteral("chaine%1.FR").arg(i), 1);
        EXPECT_EQ(debutDe(maintenant), cas[i].maintenant);
        EXPECT_EQ(debutDe(ensuite), cas[i].ensuite);
    }
    const auto [sansId, sansIdEnsuite] = repo_->nowNext(std::nullopt, 1);
    EXPECT_FALSE(sansId || sansIdEnsuite);
    EXPECT_FALSE(repo_->nowNext(QStringLiteral("chaine0.fr"), 2).first.has_value());

    // Within the minute, answers (absent ones too) come from the memo.
    c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                "VALUES (1, 'chaine6.fr', ?, ?, 'Nouveau');"),
                 {kMidi - 60, kMidi + h});
    midiPlus(59);
    espion_->instructions = 0;
    EXPECT_FALSE(repo_->nowNext(QStringLiteral("chaine6.FR"), 1).first.has_value());
    EXPECT_EQ(espion_->instructions, 0);
    midiPlus(60);
    ASSERT_TRUE(repo_->nowNext(QStringLiteral("chaine6.FR"), 1).first.has_value());
    EXPECT_EQ(repo_->nowNext(QStringLiteral("chaine6.FR"), 1).first->title, u"Nouveau");
}

TEST_F(Chaines, FenetresEtEtatDuGuide)
{
    ajouterSource(c(), 1);
    ajouterSource(c(), 2);
    constexpr qint64 kMidi = 1718452800;
    EXPECT_FALSE(repo_->hasEpg(QDateTime::fromSecsSinceEpoch(kMidi), std::nullopt));
    EXPECT_FALSE(repo_->finDuGuide(std::nullopt).has_value());
    for (int i = 0; i < 6; ++i)
        c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title, descr) "
                                    "VALUES (1, 'a.fr', ?, ?, ?, ?);"),
                     {kMidi + i * 1800, kMidi + (i + 1) * 1800, QStringLiteral("P%1").arg(i),
                      i == 2 ? ValeurSql(QStringLiteral("Resume")) : ValeurSql()});
    c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                "VALUES (2, 'A.FR', ?, ?, 'Ailleurs');"),
                 {kMidi, kMidi + 100 * 3600});

    // Overlapping [from, to): from 12:45 to 13:30 touches the 12:30, 13:00 programmes.
    const auto liste = repo_->programmes(QStringLiteral("A.fr"), QDateTime::fromSecsSinceEpoch(kMidi + 2700),
                                         QDateTime::fromSecsSinceEpoch(kMidi + 5400), 1);
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0].title, u"P1");
    EXPECT_EQ(liste[1].title, u"P2");
    EXPECT_EQ(liste[1].descr, u"Resume");
    EXPECT_EQ(liste[1].channelId, u"a.fr");
    EXPECT_EQ(liste[1].start, QDateTime::fromSecsSinceEpoch(kMidi + 3600));
    EXPECT_FALSE(liste[0].descr.has_value());

    const QDateTime fin1 = QDateTime::fromSecsSinceEpoch(kMidi + 6 * 1800);
    EXPECT_TRUE(repo_->hasEpg(fin1.addSecs(-1), 1));
    EXPECT_FALSE(repo_->hasEpg(fin1, 1));
    EXPECT_TRUE(repo_->hasEpg(fin1, std::nullopt));
    EXPECT_FALSE(repo_->hasEpg(fin1, 3));
    EXPECT_EQ(repo_->finDuGuide(1), fin1);
    EXPECT_EQ(repo_->finDuGuide(std::nullopt), QDateTime::fromSecsSinceEpoch(kMidi + 100 * 3600));
    EXPECT_FALSE(repo_->finDuGuide(3).has_value());
}

TEST_F(Chaines, RetrouverJouerEtZapper)
{
    c().executer(QStringLiteral("INSERT INTO sources(id, name, kind, server, username, user_agent, created_at) "
                                "VALUES (1, 'Panel', 'xtream', 'http://panel.example', 'alice', 'Lecteur/2', 0);"));
    c().executer(QStringLiteral(
        "INSERT INTO live_channels(id, source_id, stream_id, name, url) VALUES (5, 1, '77', 'Info', NULL);"
        "INSERT INTO live_channels(id, source_id, stream_id, name, url, user_agent, referrer) VALUES "
        "(6, 1, '78', 'Sport', 'http://cdn.example/sport.m3u8', 'Mozilla/5.0 (entree)', 'https://portail.example/');"
        "INSERT INTO sources(id, name, kind, created_at) VALUES (2, 'Autre', 'm3u', 0);"
        "INSERT INTO live_channels(id, source_id, stream_id, name) VALUES (7, 2, '77', 'Ailleurs');"));

    // By row id, else again by source and stream id (a re-import renumbers rows).
    EXPECT_EQ(repo_->channelByPk(5, QStringLiteral("l:x"), std::nullopt)->name, u"Info");
    EXPECT_EQ(repo_->channelByPk(99, QStringLiteral("l:77"), 1)->id, 5);
    EXPECT_FALSE(repo_->channelByPk(99, QStringLiteral("l:77"), std::nullopt));
    EXPECT_FALSE(repo_->channelByKey(QStringLiteral("v:77"), 1));
    EXPECT_FALSE(repo_->channelByKey(QStringLiteral("l:"), 1));
    EXPECT_FALSE(repo_->channelByKey(QStringLiteral("l:76"), 1));
    EXPECT_EQ(repo_->channelByKey(QStringLiteral("l:77"), 2)->name, u"Ailleurs");

    // Play loads: the stored address, else the panel's live address.
    const Channel info = *repo_->channelByPk(5, {}, std::nullopt);
    const PlayLoad charge = *repo_->playChannel(info);
    EXPECT_EQ(charge.url, u"http://panel.example/live/alice//77.m3u8");
    EXPECT_EQ(charge.title, u"Info");
    EXPECT_FALSE(charge.subtitle.has_value());
    EXPECT_EQ(charge.itemType, u"live");
    EXPECT_EQ(charge.itemKey, u"l:77");
    EXPECT_FALSE(charge.startAt.has_value());
    EXPECT_EQ(charge.headers.value(QStringLiteral("User-Agent")), u"Lecteur/2");
    EXPECT_TRUE(charge.isLive);
    EXPECT_EQ(charge.channelId, 5);
    EXPECT_EQ(charge.sourceId, 1);
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('pref.live_format', 'ts');"));
    EXPECT_EQ(repo_->playChannel(info)->url, u"http://panel.example/live/alice//77.ts");
    const PlayLoad sport = *repo_->playChannel(*repo_->channelByPk(6, {}, std::nullopt));
    EXPECT_EQ(sport.url, u"http://cdn.example/sport.m3u8");
    // A playlist entry's own options go with its channel alone: its user
    // agent in place of the source's, its referrer.
    EXPECT_EQ(sport.headers, (QMap<QString, QString>{{QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 (entree)")},
                                                     {QStringLiteral("Referer"), QStringLiteral("https://portail.example/")}}));
    EXPECT_EQ(repo_->playChannel(info)->headers,
              (QMap<QString, QString>{{QStringLiteral("User-Agent"), QStringLiteral("Lecteur/2")}}));
    // Source gone: nothing.
    Channel orpheline = *repo_->channelByPk(7, {}, std::nullopt);
    orpheline.sourceId = 3;
    EXPECT_FALSE(repo_->playChannel(orpheline));

    // Zapping wraps at both ends; an unknown channel gives the first.
    std::vector<Channel> liste;
    for (qint64 i = 1; i <= 4; ++i)
        liste.push_back(Channel{.id = i, .sourceId = 1, .streamId = QString::number(100 + i)});
    struct Cas {
        int pas;
        QString cle;
        std::optional<qint64> id;
        std::optional<qint64> source;
        std::optional<qint64> cible;
    };
    for (const Cas &k : std::vector<Cas>{
             {+1, {}, 4, std::nullopt, 1},
             {-1, {}, 1, std::nullopt, 4},
             {+1, {}, 2, std::nullopt, 3},
             {-1, {}, 3, std::nullopt, 2},
             {+1, {}, 99, std::nullopt, 1},
             {+1, QStringLiteral("l:104"), 99, 1, 1}, // re-imported: found by key
             {-1, QStringLiteral("l:102"), std::nullopt, 1, 1},
             {+1, QStringLiteral("l:102"), std::nullopt, 2, 1}, // other source: unknown
             {+1, QStringLiteral("l:102"), std::nullopt, std::nullopt, 1},
             {+5, {}, 4, std::nullopt, 1},
         }) {
        const std::optional<Channel> cible = Repo::cibleDuZapping(liste, k.pas, k.cle, k.id, k.source);
        ASSERT_TRUE(cible);
        EXPECT_EQ(cible->id, k.cible) << k.pas << " " << k.cle.toStdString();
    }
    EXPECT_FALSE(Repo::cibleDuZapping({}, 1, {}, 1, 1));
}

class CompteurDuDirect : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"
                                                 "INSERT INTO kv(key, value) VALUES ('active_profile', '1');"));
        db_->poserModeDiffere(true);
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), db_.get());
    }
    void TearDown() override
    {
        isolat_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> isolat_;
};

TEST_F(CompteurDuDirect, ChaqueLectureCompte)
{
    Repo repo(*db_);
    int avis = 0;
    repo.poserOnWatchChanged([&] { ++avis; });
    ASSERT_EQ(repo.activeProfileId(), 1);
    // Both queued before the journal is applied: neither replaces the other.
    repo.countLiveWatch(QStringLiteral("l:77"));
    repo.countLiveWatch(QStringLiteral("l:77"));
    repo.countLiveWatch(QString()); // no key: nothing
    EXPECT_EQ(db_->gestesEnAttente().size(), 2u);
    EXPECT_EQ(db_->gestesEnAttente().front().cle, u"direct|1|l:77");
    EXPECT_TRUE(db_->gestesEnAttente().front().toucheLeVisionnage());
    EXPECT_EQ(avis, 2);

    PoseDesGestes pompe(*db_, *isolat_, [this] {
        return ContexteDeFond{.enAttente = db_->gestesAPoser(), .seance = db_->seance()};
    });
    db_->poserReveil([&] { pompe.reveiller(); });
    pompe.reveiller();
    ASSERT_TRUE(tournerJusqua([&] { return db_->gestesEnAttente().empty(); }));
    const auto compte = db_->connexion().valeur(
        QStringLiteral("SELECT play_count FROM watch WHERE profile_id = 1 AND item_type = 'live' AND item_key = 'l:77';"));
    ASSERT_TRUE(compte);
    EXPECT_EQ(compte->entier(), 2);

    // A later play adds to the stored count.
    repo.countLiveWatch(QStringLiteral("l:77"));
    ASSERT_TRUE(tournerJusqua([&] { return db_->gestesEnAttente().empty(); }));
    EXPECT_EQ(db_->connexion()
                  .valeur(QStringLiteral("SELECT play_count FROM watch WHERE item_key = 'l:77';"))
                  ->entier(),
              3);
    pompe.arreter();
}

} // namespace
