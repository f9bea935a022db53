// labels: db
// The cross tables rebuilt in slices on a real file: the slices, the tokens,
// the breather, the rebuilds and disarmings of other connections (on other
// threads) that overtake it, and the logged wrapper.
#include "core/db.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "support/connexion_epiee.h"
#include "support/echec.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

using namespace quelso;

namespace {

class CroisementsParTranches : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
        epiee_ = std::make_unique<test::ConnexionEpiee>(c());
        epiee_->avant = [this](const QString &sql, const Parametres &) {
            if (sql.startsWith(QStringLiteral("BEGIN IMMEDIATE"))) {
                ++ouvertures_;
                if (auto action = actions_.find(ouvertures_); action != actions_.end())
                    test::dansUnAutreFil(fichier(), action->second);
            }
            if (copieVod(sql))
                ++copiesVod_;
            if (sql.startsWith(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE")))
                ++retraitsVod_;
        };
    }

    // `n` films of distinct works without label: one row each in class 1
    // (dubbed, any quality) and in no other class.
    void films(int n)
    {
        c().executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < n; ++i)
            test::ajouterFilm(c(), {.groupKey = QStringLiteral("film") + QString::number(i), .addedTs = i, .catId = "1"});
        c().executer(QStringLiteral("COMMIT;"));
    }

    // A copy slice into the films' cross table: with replacing, or into a
    // table empty under the token.
    static bool copieVod(const QString &sql)
    {
        return sql.startsWith(QStringLiteral("INSERT OR REPLACE INTO oeuvres_vod_classe("))
               || sql.startsWith(QStringLiteral("INSERT OR FAIL INTO oeuvres_vod_classe("));
    }

    std::optional<QString> kv(const char *cle) { return test::kv(c(), QString::fromLatin1(cle)); }
    bool tablesDeTravailJetees()
    {
        return nombre(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'oec_%';")) == 0;
    }

    std::unique_ptr<test::ConnexionEpiee> epiee_;
    int ouvertures_ = 0;
    int copiesVod_ = 0;
    int retraitsVod_ = 0;
    std::map<int, std::function<void(Connexion &)>> actions_;
};

TEST_F(CroisementsParTranches, CatalogueVideDeuxTransactionsEtSeizeComptesNuls)
{
    rebatirProjection(c());
    const auto m = rebatirCroisements(*epiee_);
    EXPECT_EQ(m.transactions, 2);
    EXPECT_EQ(copiesVod_, 0);
    const auto etat = EtatCroisements::decoder(kv("oeuvres.classes"));
    ASSERT_TRUE(etat);
    for (const qint64 n : etat->comptes)
        EXPECT_EQ(n, 0);
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_FALSE(kv("oeuvres.classes.chantier"));
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(CroisementsParTranches, TranchesDe2000LignesEtEtatServable)
{
    // 2000 work rows: one copy slice; 2001: two.
    for (const auto &[lignes, tranches] : {std::pair{2000, 1}, std::pair{2001, 2}}) {
        SCOPED_TRACE(lignes);
        c().executer(QStringLiteral("DELETE FROM vod;"));
        films(lignes);
        test::ajouterSerie(c(), {.groupKey = "saga", .versionLabel = "VOSTFR 4K"});
        rebatirProjection(c());
        ouvertures_ = copiesVod_ = 0;

        std::optional<QString> classesPendant;
        std::optional<QString> chantierPendant;
        actions_[2] = [&](Connexion &a) {
            classesPendant = test::kv(a, QStringLiteral("oeuvres.classes"));
            chantierPendant = test::kv(a, QStringLiteral("oeuvres.classes.chantier"));
        };
        const auto m = rebatirCroisements(*epiee_);
        EXPECT_EQ(copiesVod_, tranches);
        // Opening, film copies, one series copy, closing.
        EXPECT_EQ(m.transactions, 1 + tranches + 1 + 1);
        EXPECT_TRUE(chantierPendant && chantierPendant->startsWith(QStringLiteral("construction|")));
        EXPECT_EQ(classesPendant, chantierPendant);

        EXPECT_TRUE(croisementsServables(c()));
        EXPECT_FALSE(kv("oeuvres.classes.chantier"));
        const auto etat = EtatCroisements::decoder(kv("oeuvres.classes"));
        EXPECT_EQ(etat->compteDe(Genre::vod, 1), lignes);
        EXPECT_EQ(etat->compteDe(Genre::series, 2), 1); // subtitled
        EXPECT_EQ(etat->compteDe(Genre::series, 5), 1); // 4K subtitled
        for (const Genre g : kGenresProjetes)
            EXPECT_NO_THROW(verifierCroisements(c(), g, visibiliteParDefaut(g, QStringLiteral("v"))));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^verrou tenu au plus \\d+ ms en \\d+ transactions "
                                                      "\\(construction \\d+ ms sans verrou\\)$"))
                        .match(direTenueCroisements(m))
                        .hasMatch());
        EXPECT_TRUE(tablesDeTravailJetees());
    }
}

// Slices of rows are sized by their pace: 2000 rows first, then as many as
// fill about 50 ms of lock, at most twice and at least a quarter of the last
// slice, never fewer than 250 rows. Each copy moves this thread's clock by its
// rows at the pace of the case.
TEST_F(CroisementsParTranches, LesTranchesDeLignesSuiventLeurRythme)
{
    films(12000);
    rebatirProjection(c());
    struct Cas {
        const char *rythme;
        double msParLigne;
        std::vector<qint64> tailles; // the first slices
    };
    for (const Cas &cas : {Cas{"fast", 0.01, {2000, 4000, 5000, 1000}},
                           Cas{"steady", 0.025, {2000, 2000, 2000, 2000, 2000, 2000}},
                           Cas{"slow", 0.1, {2000, 500, 500, 500}},
                           Cas{"very slow", 2.0, {2000, 500, 250, 250}}}) {
        SCOPED_TRACE(cas.rythme);
        viderCroisements(c());
        test::HorlogeFactice horloge;
        std::vector<qint64> tailles;
        const auto avant = epiee_->avant;
        epiee_->avant = [&](const QString &sql, const Parametres &p) {
            avant(sql, p);
            if (copieVod(sql)) {
                const qint64 lignes = p.at(1).entier() - p.at(0).entier();
                tailles.push_back(lignes);
                horloge.avancerMs(std::llround(double(lignes) * cas.msParLigne));
            }
        };
        rebatirCroisements(*epiee_);
        epiee_->avant = avant;
        ASSERT_GE(tailles.size(), cas.tailles.size());
        EXPECT_EQ(std::vector<qint64>(tailles.begin(), tailles.begin() + qsizetype(cas.tailles.size())), cas.tailles);
        EXPECT_EQ(std::accumulate(tailles.begin(), tailles.end(), qint64(0)), 12000);
        EXPECT_TRUE(croisementsServables(c()));
    }
}

TEST_F(CroisementsParTranches, LeSouffleurPrendUnTrouEntreLesTranchesQuandIlEstDu)
{
    films(4500);
    rebatirProjection(c());
    // Another writer asks for the lock all along, and every clock read moves
    // 400 ms: a pause is owed after every slice.
    test::HorlogeFactice horloge;
    horloge.pasParLectureMs(400);
    const auto avant = epiee_->avant;
    epiee_->avant = [&](const QString &sql, const Parametres &p) {
        signalerDemandeDuVerrou();
        avant(sql, p);
    };
    std::vector<qint64> attentes;
    TrousDuVerrou trous([&](qint64 ms) { attentes.push_back(ms); });
    const auto m = rebatirCroisements(*epiee_, &trous);
    EXPECT_EQ(trous.trous(), m.transactions - 1); // none after the last slice
    EXPECT_EQ(std::count(attentes.begin(), attentes.end(), TrousDuVerrou::trouMs), trous.trous());
    EXPECT_TRUE(croisementsServables(c()));
}

TEST_F(CroisementsParTranches, LesEchecsAvantLaPremiereEcriture)
{
    // Inside an open transaction.
    c().executer(QStringLiteral("BEGIN;"));
    EXPECT_EQ(test::messageDEchec<ErreurEtat>([&] { rebatirCroisements(*epiee_); }),
              QStringLiteral("refonte des croisements appelee dans une transaction ouverte : elle ouvre les siennes"));
    c().executer(QStringLiteral("ROLLBACK;"));
    // Projection off at reading (a new file has it armed over the empty
    // catalogue).
    desarmerProjection(c(), QStringLiteral("essai"));
    EXPECT_EQ(test::messageDEchec<ProjectionEteinte>([&] { rebatirCroisements(*epiee_); }),
              QStringLiteral("projection d oeuvres eteinte : croisements non batis"));
    EXPECT_EQ(ouvertures_, 0);
    EXPECT_TRUE(c().autocommit());
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(CroisementsParTranches, SeulsLesChangementsSontEcritsSousLeVerrou)
{
    // 2500 films, then the same again, then one film gone and one new work:
    // the tables end as a rebuild from empty would leave them, and only the
    // difference is written.
    films(2500);
    rebatirProjection(c());
    rebatirCroisements(*epiee_);
    EXPECT_EQ(copiesVod_, 2);

    ouvertures_ = copiesVod_ = retraitsVod_ = 0;
    const auto inchange = rebatirCroisements(*epiee_);
    EXPECT_EQ(inchange.transactions, 2); // opening and closing
    EXPECT_EQ(copiesVod_ + retraitsVod_, 0);

    c().executer(QStringLiteral("DELETE FROM vod WHERE group_key = 'film7';"));
    test::ajouterFilm(c(), {.groupKey = QStringLiteral("nouveau"), .addedTs = 9, .catId = "1"});
    rebatirProjection(c());
    ouvertures_ = copiesVod_ = retraitsVod_ = 0;
    rebatirCroisements(*epiee_);
    EXPECT_EQ(retraitsVod_, 1);
    EXPECT_EQ(copiesVod_, 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod_classe WHERE group_key = 'film7';")), 0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod_classe WHERE group_key = 'nouveau';")), 1);
    const auto avantVidage = c().lire(QStringLiteral("SELECT * FROM oeuvres_vod_classe ORDER BY classe, group_key;"));
    viderCroisements(c());
    rebatirCroisements(*epiee_);
    const auto depuisLeVide = c().lire(QStringLiteral("SELECT * FROM oeuvres_vod_classe ORDER BY classe, group_key;"));
    ASSERT_EQ(avantVidage.size(), depuisLeVide.size());
    for (size_t i = 0; i < avantVidage.size(); ++i)
        for (int col = 0; col < avantVidage[i].nombreDeColonnes(); ++col)
            EXPECT_EQ(avantVidage[i][col], depuisLeVide[i][col]) << i << " " << col;
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(CroisementsParTranches, UneClefInattendueDansUneTableVideArreteSaTranche)
{
    // The films' table is empty under the token; before the first copy, a
    // writer that ignores it puts in one of the keys to come. The copy does
    // not replace it: the slice fails and leaves nothing of itself.
    films(2500);
    rebatirProjection(c());
    actions_[2] = [](Connexion &a) {
        a.executer(QStringLiteral("INSERT INTO oeuvres_vod_classe VALUES (1, 'film1', 1, NULL, 1, 'intrus', '1', 1, "
                                  "'x');"));
    };
    const auto e = test::echecDe<ErreurSql>([&] { rebatirCroisements(*epiee_); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->codeEtendu(), 1555); // primary key
    EXPECT_EQ(copiesVod_, 1);
    EXPECT_EQ(test::lignesDe(c(), QStringLiteral("oeuvres_vod_classe"), QStringLiteral("group_key")),
              QStringList{QStringLiteral("1|film1|1|NULL|1|intrus|1|1|x")});
    EXPECT_FALSE(croisementsServables(c()));
    EXPECT_TRUE(c().autocommit());
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(CroisementsParTranches, CeQuiLaSupplantePendantLaCopie)
{
    struct Cas {
        const char *nom;
        std::function<void(Connexion &)> action;
        const char *raison;
    };
    const std::vector<Cas> cas = {
        // A sliced projection build reaching its token slice.
        {"projection par tranches",
         [](Connexion &a) {
             TrousDuVerrou trous([](qint64) {});
             rebatirProjectionParTranches(a, trous);
         },
         "ligne d etat effacee (desarmement)"},
        {"desarmement", [](Connexion &a) { desarmerCroisements(a, QStringLiteral("essai")); },
         "ligne d etat effacee (desarmement)"},
        {"autre refonte",
         [](Connexion &a) {
             a.executer(QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('oeuvres.classes.chantier', 'construction|1-2');"));
         },
         "une autre construction a pris la main"},
        // A one-go projection rebuild over a grown catalogue: the copy goes
        // on, the closing slice sees another projection.
        {"projection d un coup",
         [](Connexion &a) {
             test::ajouterFilm(a, {.groupKey = "tardif"});
             rebatirProjection(a);
         },
         "projection d oeuvres refaite pendant la construction"},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        c().executer(QStringLiteral("DELETE FROM vod; DELETE FROM kv;"));
        films(2500);
        rebatirProjection(c());
        ouvertures_ = copiesVod_ = 0;
        actions_ = {{2, k.action}};
        const auto e = test::echecDe<ConstructionCroisementsSupplantee>([&] { rebatirCroisements(*epiee_); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->raison(), QString::fromLatin1(k.raison));
        EXPECT_EQ(e->message(), QStringLiteral("construction des croisements supplantee : ") + k.raison);
        EXPECT_FALSE(croisementsServables(c()));
        EXPECT_EQ(copiesVod_, std::string_view(k.raison) == "projection d oeuvres refaite pendant la construction" ? 2 : 0);
        EXPECT_TRUE(c().autocommit());
        EXPECT_TRUE(tablesDeTravailJetees());
    }
}

TEST_F(CroisementsParTranches, RefaireJournaliseEtEteintEnCasDEchec)
{
    // Projection off: nothing happens.
    desarmerProjection(c(), QStringLiteral("essai"));
    EXPECT_FALSE(refaireCroisements(c(), QStringLiteral("essai")));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: non batis (essai) - projection d oeuvres eteinte")));
    EXPECT_FALSE(kv("oeuvres.classes.chantier"));

    films(3);
    rebatirProjection(c());
    EXPECT_TRUE(refaireCroisements(*epiee_, QStringLiteral("essai")));
    const QStringList faits = journal().filter(QStringLiteral("croisements: refonte (essai) en "));
    ASSERT_EQ(faits.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^croisements: refonte \\(essai\\) en \\d+ms - verrou tenu au plus "
                                                  "\\d+ ms en 3 transactions \\(construction \\d+ ms sans verrou\\)$"))
                    .match(faits.at(0))
                    .hasMatch())
        << faits.at(0).toStdString();

    // Overtaken: logged as an abandonment, nothing turned off by it.
    ouvertures_ = 0;
    actions_ = {{2, [](Connexion &a) {
                     a.executer(QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('oeuvres.classes.chantier', 'x');"));
                 }}};
    EXPECT_FALSE(refaireCroisements(*epiee_, QStringLiteral("essai")));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: refonte ABANDONNEE (essai) - une autre construction a pris "
                                               "la main")));
    EXPECT_EQ(kv("oeuvres.classes.chantier"), QStringLiteral("x"));

    // A row lost during the copy: the closing check fails; the tables are
    // turned off, emptied and marked incomplete.
    c().executer(QStringLiteral("DELETE FROM kv WHERE key = 'oeuvres.classes.chantier';"));
    ouvertures_ = 0;
    actions_ = {{2, [](Connexion &a) {
                     a.executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE group_key = 'film0';"));
                 }}};
    EXPECT_FALSE(refaireCroisements(*epiee_, QStringLiteral("essai")));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: refonte IMPOSSIBLE (essai) : croisement 1 de vod incomplet "
                                               "apres la copie : 2 oeuvres pour 3 verifiees")));
    EXPECT_TRUE(journalContient(QStringLiteral("croisements: ETEINTS - refonte en echec (essai)")));
    EXPECT_FALSE(kv("oeuvres.classes"));
    EXPECT_EQ(kv("oeuvres.classes.chantier"), QStringLiteral("tables videes"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod_classe;")), 0);
    EXPECT_TRUE(tablesDeTravailJetees());
}

} // namespace
