// labels: db
// Hiding categories over a real catalogue file whose works projection and
// cross tables are built by the program's own rebuild: the cheapest correct
// step after each kind of batch, the synced preferences, the one-time
// migration and the batch on a one-shot worker.
#include "core/db.h"
#include "data/demandes/demandes_reglages.h"
#include "data/fond/isolat_de_fond.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/echec.h"
#include "support/oeuvres_de_test.h"

#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;
using ::testing::Contains;
using ::testing::Not;

// Whether a line holds the text, or matches the pattern.
bool ligneAvec(const QStringList &lignes, const QString &morceau)
{
    return std::any_of(lignes.begin(), lignes.end(), [&](const QString &l) { return l.contains(morceau); });
}
bool ligneSelon(const QStringList &lignes, const QString &motif)
{
    const QRegularExpression re(motif);
    return std::any_of(lignes.begin(), lignes.end(), [&](const QString &l) { return re.match(l).hasMatch(); });
}

class Masquage : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        c().executer(QStringLiteral("INSERT INTO sources(id, name, kind, server, username, created_at) VALUES (1, "
                                    "'Panel', 'xtream', 'http://panel.example', 'alice', 1700000000);"));
        for (int cat = 1; cat <= 3; ++cat) {
            ajouterCategorie(c(), 1, QStringLiteral("vod"), QString::number(cat), QStringLiteral("Films %1").arg(cat));
            ajouterCategorie(c(), 1, QStringLiteral("live"), QString::number(cat), QStringLiteral("Direct %1").arg(cat));
        }
        static const std::array<std::optional<QString>, 3> etiquettes = {QStringLiteral("MULTI 4K"),
                                                                         QStringLiteral("VOSTFR"), std::nullopt};
        for (int i = 0; i < 30; ++i)
            ajouterFilm(c(), {.groupKey = QStringLiteral("film %1").arg(i % 20), .addedTs = 1000 + i,
                              .versionLabel = etiquettes[size_t(i % 3)], .catId = QString::number(1 + i % 3)});
        ASSERT_TRUE(refaireProjection(c(), QStringLiteral("essai")));
        ASSERT_TRUE(refaireCroisements(c(), QStringLiteral("essai")));
        repo_ = std::make_unique<Repo>(*db_);
        debut_ = journal().size();
    }
    void TearDown() override
    {
        repo_.reset();
        AvecCatalogue::TearDown();
    }
    QStringList nouvelles()
    {
        const QStringList l = journal().mid(debut_);
        debut_ = journal().size();
        return l;
    }
    QString suffixe(const QString &kind, const QString &cat)
    {
        return QStringLiteral("cat.") + *repo_->empreinteDeSource(1) + u'.' + kind + u'.' + Repo::empreinteCategorie(cat);
    }
    // The cross tables hold what a full rebuild would.
    void croisementsJustes()
    {
        const QStringList avant = lignesDe(c(), QStringLiteral("oeuvres_vod_classe"), QStringLiteral("classe, group_key"));
        ASSERT_TRUE(refaireCroisements(c(), QStringLiteral("controle")));
        EXPECT_EQ(avant, lignesDe(c(), QStringLiteral("oeuvres_vod_classe"), QStringLiteral("classe, group_key")));
        debut_ = journal().size();
    }

    std::unique_ptr<Repo> repo_;
    qsizetype debut_ = 0;
};

TEST_F(Masquage, UneCategorieDeFilmsEstRepareeSansRefonte)
{
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::vod, {QStringLiteral("1")}, true), 1);
    const QStringList l = nouvelles();
    EXPECT_THAT(l, Contains(QStringLiteral("projection: chemin rapide ETEINT - lot de masquage en cours")));
    EXPECT_TRUE(ligneAvec(l, QStringLiteral("projection: refonte (lot de masquage vod (source 1)) en ")));
    EXPECT_TRUE(ligneSelon(l, QStringLiteral("^croisements: reparation \\(vod 1\\) en [0-9]+ms$")));
    EXPECT_FALSE(ligneAvec(l, QStringLiteral("croisements: refonte")));
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_EQ(repo_->hiddenCategories(1, Genre::vod), QSet<QString>{QStringLiteral("1")});
    croisementsJustes();

    // The synced preference: 12 hexadecimal characters for the source and the category.
    const QString s = suffixe(QStringLiteral("vod"), QStringLiteral("1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^cat\\.[0-9a-f]{12}\\.vod\\.[0-9a-f]{12}$")).match(s).hasMatch()) << s.toStdString();
    EXPECT_EQ(kv(c(), QStringLiteral("pref.") + s), QStringLiteral("1"));
    ASSERT_TRUE(kv(c(), QStringLiteral("pref.at.") + s).has_value());

    // Hiding it again changes no row: false, the preference written again,
    // the projection left armed and nothing rebuilt.
    c().executer(QStringLiteral("UPDATE kv SET value = '0' WHERE key = ?;"), {QString(QStringLiteral("pref.at.") + s)});
    EXPECT_FALSE(repo_->setCategoryHidden(1, Genre::vod, QStringLiteral("1"), true));
    EXPECT_NE(kv(c(), QStringLiteral("pref.at.") + s), QStringLiteral("0"));
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::vod, {QStringLiteral("1")}, true), 0);
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_FALSE(ligneAvec(nouvelles(), QStringLiteral("projection:")));

    // Shown again: the preference says "0".
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::vod, {QStringLiteral("1")}, false), 1);
    EXPECT_EQ(kv(c(), QStringLiteral("pref.") + s), QStringLiteral("0"));
    croisementsJustes();
}

TEST_F(Masquage, LotsDeCategories)
{
    // Two film categories: a full rebuild of the cross tables.
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::vod, {QStringLiteral("2"), QStringLiteral("3")}, true), 2);
    QStringList l = nouvelles();
    EXPECT_TRUE(ligneAvec(l, QStringLiteral("croisements: refonte (lot de masquage vod (source 1)) en ")));
    EXPECT_FALSE(ligneAvec(l, QStringLiteral("croisements: reparation")));
    EXPECT_TRUE(croisementsServables(c()));
    croisementsJustes();

    // Live categories change no work: the cross tables are re-stamped.
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::live, {QStringLiteral("1"), QStringLiteral("2")}, true), 2);
    l = nouvelles();
    EXPECT_THAT(l, Contains(QStringLiteral("croisements: re-tamponnes (lot de masquage live (source 1))")));
    EXPECT_FALSE(ligneAvec(l, QStringLiteral("croisements: refonte")));
    EXPECT_TRUE(croisementsServables(c()));

    // The projection already off: rebuilt at the end all the same, and with
    // the cross tables not servable before, they are rebuilt too.
    desarmerProjection(c(), QStringLiteral("essai"));
    nouvelles();
    EXPECT_EQ(repo_->setCategoriesHidden(1, Genre::vod, {QStringLiteral("1")}, true), 1);
    l = nouvelles();
    EXPECT_TRUE(ligneAvec(l, QStringLiteral("projection: refonte (lot de masquage vod (source 1)) en ")));
    EXPECT_TRUE(ligneAvec(l, QStringLiteral("croisements: refonte (lot de masquage vod (source 1)) en ")));
    EXPECT_TRUE(croisementsServables(c()));
    croisementsJustes();

    // A source that no longer exists: the table changes, no preference is written.
    const qint64 prefs = nombre(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key LIKE 'pref.%';"));
    EXPECT_EQ(repo_->setCategoriesHidden(9, Genre::vod, {QStringLiteral("1")}, true), 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key LIKE 'pref.%';")), prefs);
}

TEST_F(Masquage, MigrationDesCategoriesDejaMasquees)
{
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"));
    masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("2"));
    masquerCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("3"));
    // A preference already there is the viewer's newer choice: left alone.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES (?, '0');"),
                 {QString(QStringLiteral("pref.") + suffixe(QStringLiteral("series"), QStringLiteral("3")))});
    nouvelles();
    EXPECT_EQ(repo_->migrerCategoriesMasquees(), 2);
    EXPECT_THAT(nouvelles(), Contains(QStringLiteral("reglages: 2 categorie(s) deja masquee(s) reprise(s) pour la synchro")));
    EXPECT_EQ(kv(c(), QStringLiteral("pref.") + suffixe(QStringLiteral("vod"), QStringLiteral("1"))), QStringLiteral("1"));
    EXPECT_EQ(kv(c(), QStringLiteral("pref.at.") + suffixe(QStringLiteral("live"), QStringLiteral("2"))),
              QStringLiteral("1700000000"));
    EXPECT_EQ(kv(c(), QStringLiteral("pref.") + suffixe(QStringLiteral("series"), QStringLiteral("3"))), QStringLiteral("0"));
    EXPECT_EQ(kv(c(), QStringLiteral("migration_reglages_categories")), QStringLiteral("1"));

    // Once per database.
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"));
    EXPECT_EQ(repo_->migrerCategoriesMasquees(), 0);
    EXPECT_FALSE(kv(c(), QStringLiteral("pref.") + suffixe(QStringLiteral("vod"), QStringLiteral("2"))));
}

TEST_F(Masquage, LotSurUnFilPonctuel)
{
    // Without the database path the batch cannot leave the thread.
    EXPECT_TRUE(echecDe<ErreurEtat>([&] {
        attendreLaTache(repo_->setCategoriesHiddenAsync(1, Genre::vod, {QStringLiteral("1")}, true));
    }));

    repo_->poserCheminBase([this] { return std::optional<QString>(fichier()); });
    const int generation = repo_->generation();
    EXPECT_EQ(attendreLaTache(repo_->setCategoriesHiddenAsync(1, Genre::vod, {QStringLiteral("1"), QStringLiteral("2")},
                                                              true)),
              2);
    EXPECT_EQ(repo_->generation(), generation + 1);
    EXPECT_EQ(repo_->hiddenCategories(1, Genre::vod), (QSet<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_TRUE(ligneAvec(nouvelles(), QStringLiteral("croisements: refonte (lot de masquage vod (source 1)) en ")));

    // A failure in the worker reaches the caller; the caller's caches stay.
    repo_->poserCheminBase([this] { return std::optional<QString>(chemin(QStringLiteral("torv.sqlite/x/torv.sqlite"))); });
    EXPECT_TRUE(echecDe<std::exception>([&] {
        attendreLaTache(repo_->setCategoriesHiddenAsync(1, Genre::vod, {QStringLiteral("3")}, true));
    }));
    EXPECT_EQ(repo_->generation(), generation + 1);
}

// The content settings' filter data, from the "torv-geste" worker: every
// category of the source and kind, hidden ones included, and which are hidden.
TEST_F(Masquage, DonneesDuFiltre)
{
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("2"));
    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    const DemandeCategoriesDuFiltre demande{1, QStringLiteral("vod")};
    EXPECT_EQ(demande.file(), QStringLiteral("reglages.filtre|1|vod"));
    const auto filtre = attendreLeFutur(geste.demander(demande, {}));
    ASSERT_TRUE(filtre);
    QStringList ids;
    for (const Category &cat : filtre->categories)
        ids << cat.catId;
    EXPECT_EQ(ids, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(filtre->masquees, QSet<QString>{QStringLiteral("2")});
    EXPECT_TRUE(attendreLeFutur(geste.demander(DemandeCategoriesDuFiltre{1, QStringLiteral("autre")}, {}))
                    ->categories.empty());
}

} // namespace
