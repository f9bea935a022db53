// labels: db
// The works projection rebuilt in slices on a real file: the slices and their
// transactions, the token that arms it, what happens when the catalogue moves
// between the reading and the token, and when another build (one-go or
// sliced) or another writer acts during the copy from another thread.
#include "core/db.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "support/connexion_epiee.h"
#include "support/echec.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quelso;

namespace {

bool commence(const QString &sql, const char *debut) { return sql.startsWith(QLatin1String(debut)); }

class ProjectionParTranches : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
        epiee_ = std::make_unique<test::ConnexionEpiee>(c());
        epiee_->avant = [this](const QString &sql, const Parametres &p) {
            if (commence(sql, "BEGIN IMMEDIATE")) {
                ++ouvertures_;
                if (auto action = actions_.find(ouvertures_); action != actions_.end())
                    action->second();
            }
            if (commence(sql, "INSERT OR FAIL INTO oeuvres_vod(") || commence(sql, "INSERT OR FAIL INTO oeuvres_series("))
                copies_.push_back({sql.mid(20, sql.indexOf(QLatin1Char('(')) - 20), p.at(0).entier(),
                                   p.at(1).entier()});
        };
    }

    // `n` films of distinct works, in one transaction.
    void films(int n, const QString &prefixe = QStringLiteral("film"))
    {
        c().executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < n; ++i)
            test::ajouterFilm(c(), {.groupKey = prefixe + QString::number(i), .addedTs = i, .catId = "1"});
        c().executer(QStringLiteral("COMMIT;"));
    }

    // Runs `action` on another thread's connection right before the n-th
    // write transaction of the build opens.
    void avantLaTransaction(int n, std::function<void(Connexion &)> action)
    {
        actions_[n] = [this, action = std::move(action)] { test::dansUnAutreFil(fichier(), action); };
    }

    ResultatProjectionParTranches construire() { return rebatirProjectionParTranches(*epiee_, trous_); }

    std::optional<QString> kv(const char *cle) { return test::kv(c(), QString::fromLatin1(cle)); }
    bool tablesDeTravailJetees()
    {
        return nombre(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'oe_neuf_%';")) == 0;
    }

    struct Copie {
        QString table;
        qint64 de;
        qint64 a;
        bool operator==(const Copie &) const = default;
    };

    std::unique_ptr<test::ConnexionEpiee> epiee_;
    TrousDuVerrou trous_{[](qint64) {}};
    int ouvertures_ = 0;
    std::map<int, std::function<void()>> actions_;
    std::vector<Copie> copies_;
};

TEST_F(ProjectionParTranches, TranchesDe2000LignesJetonPuisArmement)
{
    films(4500);
    test::ajouterSerie(c(), {.groupKey = "saga", .addedTs = 1});
    test::ajouterSerie(c(), {.groupKey = "saga", .addedTs = 2});
    test::ajouterSerie(c(), {.groupKey = "autre", .addedTs = 3});
    rebatirProjection(c());
    const QStringList attendus = test::lignesDe(c(), QStringLiteral("oeuvres_vod"));
    const QString etatDUnCoup = kv("oeuvres.etat").value();
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod; DELETE FROM oeuvres_series;"));

    // While the build holds the token: no state, the token in place.
    std::optional<QString> etatPendant;
    std::optional<QString> chantierPendant;
    actions_[3] = [&] {
        etatPendant = kv("oeuvres.etat");
        chantierPendant = kv("oeuvres.chantier");
    };
    const auto r = construire();

    EXPECT_EQ(copies_, (std::vector<Copie>{{"oeuvres_vod", 0, 2000},
                                           {"oeuvres_vod", 2000, 4000},
                                           {"oeuvres_vod", 4000, 6000},
                                           {"oeuvres_series", 0, 2000}}));
    // Token, two emptying slices, three film copies, one series copy, closing.
    EXPECT_EQ(r.transactions, 1 + 2 + 3 + 1 + 1);
    EXPECT_EQ(ouvertures_, r.transactions);
    EXPECT_EQ(r.trous, trous_.trous());
    EXPECT_EQ(r.vod, 4500);
    EXPECT_EQ(r.series, 2);
    EXPECT_FALSE(etatPendant);
    EXPECT_TRUE(chantierPendant && QRegularExpression(QStringLiteral("^tranches\\|\\d{16}-\\d+$"))
                                       .match(*chantierPendant)
                                       .hasMatch())
        << chantierPendant.value_or(QStringLiteral("(rien)")).toStdString();

    // Armed with the very state and rows of a one-go rebuild; token gone.
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_EQ(kv("oeuvres.etat"), etatDUnCoup);
    EXPECT_FALSE(kv("oeuvres.chantier"));
    EXPECT_EQ(test::lignesDe(c(), QStringLiteral("oeuvres_vod")), attendus);
    EXPECT_TRUE(tablesDeTravailJetees());
    // The connection checkpoints by itself again.
    EXPECT_EQ(nombre(QStringLiteral("PRAGMA wal_autocheckpoint;")), 1000);

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^verrou tenu au plus \\d+ ms en 8 transactions, \\d+ vrai\\(s\\) "
                                                  "trou\\(s\\) \\(construction \\d+ ms sans verrou ; 4500 films, 2 "
                                                  "series\\)$"))
                    .match(direTenueProjection(r))
                    .hasMatch())
        << direTenueProjection(r).toStdString();
}

TEST_F(ProjectionParTranches, CatalogueVideQuatreTransactionsEtLesTrousDeLaConstructionSeulement)
{
    // Another writer asks for the lock all along, and every clock read moves
    // 200 ms: a pause is owed after every other slice.
    test::HorlogeFactice horloge;
    horloge.pasParLectureMs(200);
    const auto avantLaLecture = epiee_->avant;
    epiee_->avant = [&](const QString &sql, const Parametres &p) {
        signalerDemandeDuVerrou();
        avantLaLecture(sql, p);
    };
    signalerDemandeDuVerrou();
    trous_.trou(); // the caller's pause before the build is not the build's
    const int avant = trous_.trous();

    const auto r = construire();
    EXPECT_TRUE(copies_.empty());
    EXPECT_EQ(r.transactions, 4);
    EXPECT_EQ(r.vod, 0);
    EXPECT_EQ(r.series, 0);
    EXPECT_GT(r.trous, 0);
    EXPECT_EQ(r.trous, trous_.trous() - avant);
    EXPECT_TRUE(projectionArmee(c()));
}

TEST_F(ProjectionParTranches, DansUneTransactionOuverteRienNEstEcrit)
{
    c().executer(QStringLiteral("BEGIN;"));
    EXPECT_EQ(test::messageDEchec<ErreurEtat>([&] { construire(); }),
              QStringLiteral("projection par tranches appelee dans une transaction ouverte : elle ouvre les siennes"));
    c().executer(QStringLiteral("ROLLBACK;"));
    EXPECT_EQ(ouvertures_, 0);
    EXPECT_FALSE(kv("oeuvres.chantier"));
}

TEST_F(ProjectionParTranches, UnCatalogueQuiBougeAvantLeJetonEstRelu)
{
    // Each change between the reading and the token slice: a new film (a
    // higher id), a raised epoch, a hidden category.
    const std::vector<std::pair<const char *, std::function<void(Connexion &)>>> changements = {
        {"nouveau film", [](Connexion &a) { test::ajouterFilm(a, {.groupKey = "tardif", .catId = "2"}); }},
        {"epoque",
         [](Connexion &a) { a.executer(QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('catalogue.epoque', '7');")); }},
        {"categorie masquee", [](Connexion &a) { test::masquerCategorie(a, 1, QStringLiteral("vod"), QStringLiteral("1")); }},
    };
    for (const auto &[nom, changer] : changements) {
        SCOPED_TRACE(nom);
        c().executer(QStringLiteral("DELETE FROM vod; DELETE FROM hidden_categories; DELETE FROM kv;"));
        films(3);
        const qsizetype debut = journal().size();
        ouvertures_ = 0;
        actions_.clear();
        avantLaTransaction(1, changer);

        const auto r = construire();
        EXPECT_EQ(journal().mid(debut).filter(QStringLiteral("lecture refaite")),
                  QStringList{QStringLiteral("projection: catalogue change entre la lecture et le jeton - lecture "
                                             "refaite (1)")});
        // The second reading saw the change: the stored state is today's.
        EXPECT_TRUE(projectionArmee(c()));
        EXPECT_EQ(EtatProjection::decoder(kv("oeuvres.etat"))->catalogue, comptesCatalogue(c()));
        EXPECT_EQ(r.vod, nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")));
        EXPECT_EQ(r.transactions, ouvertures_ - 1); // the rolled-back token slice is not counted
    }
}

TEST_F(ProjectionParTranches, TroisLecturesDepasseesSupplantentSansRienDesarmer)
{
    films(3);
    rebatirProjection(c());
    const auto etat = kv("oeuvres.etat");
    for (int n = 1; n <= 3; ++n)
        avantLaTransaction(n, [n](Connexion &a) {
            test::ajouterFilm(a, {.groupKey = QStringLiteral("tardif") + QString::number(n)});
        });

    EXPECT_EQ(test::messageDEchec<ConstructionProjectionSupplantee>([&] { construire(); }),
              QStringLiteral("construction de la projection supplantee : le catalogue a bouge entre chaque lecture et "
                             "son jeton"));
    EXPECT_EQ(journal().filter(QStringLiteral("lecture refaite")).size(), 2);
    EXPECT_TRUE(journalContient(QStringLiteral("lecture refaite (2)")));
    EXPECT_EQ(kv("oeuvres.etat"), etat);
    EXPECT_FALSE(kv("oeuvres.chantier"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 3);
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(ProjectionParTranches, UnEtatPoseParUnAutreDepuisLaLectureArreteAvantTouteEcriture)
{
    films(3);
    // Another worker rebuilds in one go between this build's reading and its
    // token: its state wins, nothing of it is disarmed.
    avantLaTransaction(1, [](Connexion &a) { rebatirProjection(a); });
    EXPECT_EQ(test::messageDEchec<ConstructionProjectionSupplantee>([&] { construire(); }),
              QStringLiteral("construction de la projection supplantee : une autre construction a arme la projection "
                             "depuis la lecture"));
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_FALSE(kv("oeuvres.chantier"));
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(ProjectionParTranches, UneRefonteDUnCoupPendantLaPoseGardeSonResultatArme)
{
    films(4500);
    // After the token and the film emptying: the catalogue grows and another
    // worker rebuilds in one go.
    avantLaTransaction(3, [](Connexion &a) {
        test::ajouterFilm(a, {.groupKey = "tardif"});
        rebatirProjection(a);
    });
    EXPECT_EQ(test::messageDEchec<ConstructionProjectionSupplantee>([&] { construire(); }),
              QStringLiteral("construction de la projection supplantee : projection refaite et armee pendant la "
                             "pose"));
    EXPECT_TRUE(copies_.empty());
    EXPECT_TRUE(projectionArmee(c()));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 4501);
    EXPECT_EQ(EtatProjection::decoder(kv("oeuvres.etat"))->oeuvres.vod, 4501);
    EXPECT_TRUE(tablesDeTravailJetees());
}

TEST_F(ProjectionParTranches, UnJetonRemplaceArreteLaConstruction)
{
    films(10);
    avantLaTransaction(3, [](Connexion &a) {
        a.executer(QStringLiteral("INSERT OR REPLACE INTO kv VALUES ('oeuvres.chantier', 'tranches|1-2');"));
    });
    EXPECT_EQ(test::messageDEchec<ConstructionProjectionSupplantee>([&] { construire(); }),
              QStringLiteral("construction de la projection supplantee : une autre construction a pris la main"));
    EXPECT_FALSE(kv("oeuvres.etat"));
    EXPECT_EQ(kv("oeuvres.chantier"), QStringLiteral("tranches|1-2"));
    EXPECT_EQ(nombre(QStringLiteral("PRAGMA wal_autocheckpoint;")), 1000);
}

TEST_F(ProjectionParTranches, DesTablesQuiNeCorrespondentPasALaLectureNeSontPasArmees)
{
    films(10);
    // Someone deletes a projected row during the copy: the closing slice
    // finds fewer rows than built, the projection stays off, the token stays.
    avantLaTransaction(5, [](Connexion &a) { a.executer(QStringLiteral("DELETE FROM oeuvres_vod WHERE group_key = (SELECT MIN(group_key) FROM oeuvres_vod);")); });
    EXPECT_EQ(test::messageDEchec<ProjectionIncomplete>([&] { construire(); }),
              QStringLiteral("projection incomplete apres la pose : 9/0 oeuvres pour 10/0 construites"));
    EXPECT_FALSE(kv("oeuvres.etat"));
    EXPECT_TRUE(kv("oeuvres.chantier").value_or(QString()).startsWith(QStringLiteral("tranches|")));
    EXPECT_TRUE(tablesDeTravailJetees());
    EXPECT_TRUE(c().autocommit());
}

} // namespace
