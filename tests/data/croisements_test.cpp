// labels: db
// The cross tables: the version and quality conditions run by SQLite on real
// labels, one row per work and class with the class's own representative, the
// completeness check, the stored state and when it may serve.
#include "core/db.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_oeuvres.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

#include <set>

using namespace quelso;

namespace {

class Croisements : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
    }

    // The classes whose condition accepts a film row with that label.
    std::set<int> classesDe(const std::optional<QString> &label)
    {
        const qint64 id = test::ajouterFilm(c(), {.groupKey = "essai", .versionLabel = label});
        std::set<int> classes;
        for (const Croisement &cr : croisements()) {
            if (c().valeur(QStringLiteral("SELECT 1 FROM vod v WHERE v.id = ?") + cr.filtre() + QLatin1Char(';'), {id}))
                classes.insert(cr.numero());
        }
        return classes;
    }
    bool accepte(const std::optional<QString> &label, TorvVersion version)
    {
        const qint64 id = test::ajouterFilm(c(), {.groupKey = "essai", .versionLabel = label});
        return c()
            .valeur(QStringLiteral("SELECT 1 FROM vod v WHERE v.id = ?") + conditionVersion(QStringLiteral("v"), version)
                        + QLatin1Char(';'),
                    {id})
            .has_value();
    }

    // A one-go build of both cross tables against the armed projection.
    void batirCroisements()
    {
        creerTablesCroisements(c());
        c().executer(QStringLiteral("BEGIN IMMEDIATE;"));
        ComptesDesCroisements comptes;
        for (const Genre g : kGenresProjetes) {
            c().executer(QStringLiteral("DELETE FROM ") + tableCroisements(g) + QLatin1Char(';'));
            remplirCroisements(c(), g, visibiliteParDefaut(g, QStringLiteral("v")));
            comptes[g] = verifierCroisements(c(), g, visibiliteParDefaut(g, QStringLiteral("v")));
        }
        ecrireEtatCroisements(c(), principalArme(c()).value(), comptes);
        c().executer(QStringLiteral("COMMIT;"));
    }
};

TEST_F(Croisements, LesEtiquettesDeVersionLuesParSQLite)
{
    struct Cas {
        std::optional<QString> label;
        bool doublee;
        bool sousTitree;
    };
    const Cas cas[] = {
        {QStringLiteral("VOSTFR"), false, true},
        {QStringLiteral("VO"), false, false},
        {QStringLiteral("VO MULTI"), true, false},
        {QStringLiteral("VOSTFR MULTI"), false, true},
        {std::nullopt, true, false},
        {QStringLiteral("vostfr"), false, true},
        {QStringLiteral("SUBSCRIPTION"), true, false},
        {QStringLiteral("V.O"), false, false},
        {QStringLiteral("vo · vf"), true, false},
        {QStringLiteral("[SUB] 1080p"), false, true},
        {QStringLiteral("VOSUB"), true, false},
        {QStringLiteral("LEG.PT"), false, true},
        {QStringLiteral("OVA"), true, false},
        {QStringLiteral("FR 1080p"), true, false},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.label.value_or(QStringLiteral("<NULL>")).toStdString());
        EXPECT_EQ(accepte(k.label, TorvVersion::doublee), k.doublee);
        EXPECT_EQ(accepte(k.label, TorvVersion::sousTitree), k.sousTitree);
        EXPECT_TRUE(accepte(k.label, TorvVersion::toutes));
    }
}

TEST_F(Croisements, LesClassesDUneEtiquette)
{
    const std::pair<std::optional<QString>, std::set<int>> cas[] = {
        {QStringLiteral("4K HDR"), {1, 3, 4}},
        {QStringLiteral("4K VOSTFR"), {2, 3, 5}},
        {std::nullopt, {1}},
        {QStringLiteral("uhd vo"), {3}},
        {QStringLiteral("2160p DV MULTI"), {1, 3, 4, 6, 7}},
        // The quality marks are substrings: a DVD rip falls in the Dolby Vision classes.
        {QStringLiteral("DVDRIP"), {1, 6, 7}},
        {QStringLiteral("Dolby VOST"), {2, 6, 8}},
    };
    for (const auto &[label, classes] : cas) {
        SCOPED_TRACE(label.value_or(QStringLiteral("<NULL>")).toStdString());
        EXPECT_EQ(classesDe(label), classes);
    }
}

// The rebuilds read torv_classes where the listings read the LIKE/GLOB terms:
// both must answer alike on every label, marks put against every kind of
// neighbour (none, space, punctuation, letter either case, digit, accented
// letter, multi-byte symbol) and in both cases.
TEST_F(Croisements, LaFonctionDeClassesRepondCommeLesConditions)
{
    c().executer(QStringLiteral("CREATE TEMP TABLE etiquettes(version_label);"));
    QStringList marques = {QStringLiteral("VOST"), QStringLiteral("STFR"), QStringLiteral("VOSF"),
                           QStringLiteral("SUBFR"), QStringLiteral("SUBTIT"), QStringLiteral("SUBBED"),
                           QStringLiteral("VOSE"), QStringLiteral("LEG."), QStringLiteral("LEGENDAD"),
                           QStringLiteral("LEG"), QStringLiteral("VOS"), QStringLiteral("SUB"), QStringLiteral("SUBS"),
                           QStringLiteral("OMU"), QStringLiteral("VO"), QStringLiteral("V.O"), QStringLiteral("OV"),
                           QStringLiteral("MULTI"), QStringLiteral("VF2"), QStringLiteral("TRUEFRENCH"),
                           QStringLiteral("DUBLADA"), QStringLiteral("4K"), QStringLiteral("UHD"),
                           QStringLiteral("2160"), QStringLiteral("DV"), QStringLiteral("DOLBY"), QStringLiteral("V")};
    const QStringList voisins = {QString(), QStringLiteral(" "), QStringLiteral("."), QStringLiteral("-"),
                                 QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral("é"),
                                 QStringLiteral("É"), QStringLiteral("·"), QStringLiteral("ı"), QStringLiteral("_")};
    for (const QString &m : marques) {
        for (const QString &forme : {m, m.toLower(), QString(m.left(1) + m.mid(1).toLower())}) {
            for (const QString &avant : voisins) {
                for (const QString &apres : voisins)
                    c().executer(QStringLiteral("INSERT INTO etiquettes VALUES(?);"), {QString(avant + forme + apres)});
            }
        }
    }
    const ValeurSql autres[] = {ValeurSql(), QStringLiteral(""), QStringLiteral("VO MULTI"), QStringLiteral("VOSTFR MULTI"),
                               QStringLiteral("vo · vf"), QStringLiteral("[SUB] 1080p"), QStringLiteral("OVA"),
                               QStringLiteral("2160p DV MULTI"), QStringLiteral("VO VOD VO"), qint64(2160),
                               QStringLiteral("FR 1080p"), QStringLiteral("Dolby VOST"), QString(QString(300, QLatin1Char('x')) + QStringLiteral(" VO"))};
    for (const ValeurSql &a : autres)
        c().executer(QStringLiteral("INSERT INTO etiquettes VALUES(?);"), {a});

    QStringList colonnes;
    for (const Croisement &cr : croisements())
        colonnes << QStringLiteral("(CASE WHEN 1") + cr.filtre() + QStringLiteral(" THEN 1 ELSE 0 END) - (CASE WHEN 1")
                        + cr.filtreParClasses() + QStringLiteral(" THEN 1 ELSE 0 END)");
    const auto lignes = c().lire(QStringLiteral("SELECT v.version_label, ") + colonnes.join(QStringLiteral(", "))
                                 + QStringLiteral(" FROM etiquettes v;"));
    ASSERT_GT(lignes.size(), 10000u);
    int ecarts = 0;
    for (const auto &l : lignes) {
        for (size_t i = 1; i <= croisements().size(); ++i) {
            if (l[i].entier() != 0 && ecarts++ < 20)
                ADD_FAILURE() << "etiquette [" << (l[0].type() == ValeurSql::Type::Texte ? l[0].texte().toStdString() : std::string("<autre>"))
                              << "] classe " << croisements()[i - 1].numero();
        }
    }
    EXPECT_EQ(ecarts, 0);
}

TEST_F(Croisements, LesHuitClassesEtLeurPreTestDeLettres)
{
    int attendu = 1;
    for (const Croisement &cr : croisements())
        EXPECT_EQ(cr.numero(), attendu++);
    EXPECT_EQ(croisements()[2].qualite, TorvQualite::quatreK);
    EXPECT_EQ(croisements()[2].version, TorvVersion::toutes);
    EXPECT_TRUE(conditionVersion(QStringLiteral("f"), TorvVersion::sousTitree)
                    .startsWith(QStringLiteral(" AND (f.version_label IS NOT NULL AND (f.version_label GLOB "
                                               "'*[LOSVlosv]*' AND (f.version_label LIKE '%VOST%' OR ")));
    EXPECT_TRUE(conditionVersion(QStringLiteral("v"), TorvVersion::doublee).contains(QStringLiteral("'*[OVov]*'")));
    EXPECT_TRUE(conditionVersion(QStringLiteral("v"), TorvVersion::doublee).contains(QStringLiteral("'*[DFMTVdfmtv]*'")));
    EXPECT_TRUE(conditionVersion(QStringLiteral("v"), TorvVersion::toutes).isEmpty());
    EXPECT_TRUE(conditionQualite(QStringLiteral("v"), TorvQualite::toutes).isEmpty());
    EXPECT_THROW(conditionVersion(QStringLiteral("v'"), TorvVersion::doublee), ErreurEtat);
}

TEST_F(Croisements, UneLigneParOeuvreEtParClasseAvecLeRepresentantDeLaClasse)
{
    // The work's latest row is 1080p; its 4K row is older and represents it in
    // the 4K classes only.
    const qint64 ancien4k = test::ajouterFilm(
        c(), {.groupKey = "dune", .addedTs = 100, .versionLabel = "4K MULTI", .catId = "1", .rating = 7.0});
    const qint64 recent = test::ajouterFilm(c(), {.groupKey = "dune", .addedTs = 200, .versionLabel = "1080p", .catId = "1"});
    test::ajouterFilm(c(), {.groupKey = "alien", .addedTs = 50, .versionLabel = "VOSTFR", .catId = "1"});
    // A hidden 4K row gives its work no 4K class.
    test::ajouterFilm(c(), {.groupKey = "alien", .addedTs = 60, .versionLabel = "4K VOSTFR", .catId = "9"});
    test::ajouterSerie(c(), {.groupKey = "lost", .addedTs = 10, .versionLabel = "VOSTFR"});
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("9"));
    rebatirProjection(c());
    batirCroisements();

    EXPECT_EQ(nombre(QStringLiteral("SELECT rep FROM oeuvres_vod WHERE group_key = 'dune';")), recent);
    const auto quatreK = c().lire(QStringLiteral(
        "SELECT rep, added_ts, rating, flux FROM oeuvres_vod_classe WHERE classe = 3 ORDER BY group_key;"));
    ASSERT_EQ(quatreK.size(), 1u);
    EXPECT_EQ(quatreK[0]["rep"].entier(), ancien4k);
    EXPECT_EQ(quatreK[0]["added_ts"].entier(), 100);
    EXPECT_EQ(quatreK[0]["rating"].reel(), 7.0);
    EXPECT_EQ(quatreK[0]["flux"].texte(), QStringLiteral("f") + QString::number(ancien4k));
    // Class 1 (dubbed): dune through its latest row.
    EXPECT_EQ(nombre(QStringLiteral("SELECT rep FROM oeuvres_vod_classe WHERE classe = 1 AND group_key = 'dune';")),
              recent);
    EXPECT_EQ(c().lire(QStringLiteral("SELECT flux FROM oeuvres_series_classe WHERE classe = 2;")).at(0)[0].texte()
                  .left(1),
              QStringLiteral("s"));

    // The state: the class fingerprint, films classes 1-8 then series 1-8,
    // and the exact projection state.
    const auto etat = EtatCroisements::decoder(test::kv(c(), QStringLiteral("oeuvres.classes")));
    ASSERT_TRUE(etat);
    EXPECT_EQ(etat->empreinte, empreinteCroisements());
    EXPECT_EQ(etat->principal, test::kv(c(), QStringLiteral("oeuvres.etat")));
    const std::array<qint64, 16> comptes = {1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(etat->comptes, comptes);
    EXPECT_EQ(etat->compteDe(Genre::series, 2), 1);
    EXPECT_TRUE(croisementsServables(c()));

    // A new projection state makes them stale until re-stamped against it.
    test::ajouterFilm(c(), {.groupKey = "neuf", .addedTs = 5});
    rebatirProjection(c());
    EXPECT_FALSE(croisementsServables(c()));
    ecrireEtatCroisements(c(), principalArme(c()).value());
    EXPECT_TRUE(croisementsServables(c()));
    EXPECT_EQ(EtatCroisements::decoder(test::kv(c(), QStringLiteral("oeuvres.classes")))->comptes, comptes);
    // An unarmed projection: nothing serves.
    test::masquerCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("3"));
    EXPECT_FALSE(croisementsServables(c()));
    EXPECT_TRUE(journalDuTest().isEmpty());
}

TEST_F(Croisements, LaVerificationNommeLaPremiereClasseQuiDiffere)
{
    test::ajouterFilm(c(), {.groupKey = "a", .addedTs = 1, .versionLabel = "4K"});
    test::ajouterFilm(c(), {.groupKey = "b", .addedTs = 1, .versionLabel = "4K VOSTFR"});
    rebatirProjection(c());
    batirCroisements();
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE classe = 3 AND group_key = 'b';"
                                "DELETE FROM oeuvres_vod_classe WHERE classe = 5;"));
    const QString visible = visibiliteParDefaut(Genre::vod, QStringLiteral("v"));
    try {
        verifierCroisements(c(), Genre::vod, visible);
        FAIL() << "aucune difference vue";
    } catch (const ProjectionIncomplete &e) {
        EXPECT_EQ(e.message(), QStringLiteral("croisement 3 de vod incomplet : 1 oeuvres pour 2 attendues"));
    }
    try {
        verifierCroisements(c(), Genre::vod, visible, QStringLiteral("(SELECT 'b')"));
        FAIL() << "aucune difference vue";
    } catch (const ProjectionIncomplete &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("croisement 3 de vod incomplet : 0 oeuvres pour 1 attendues parmi les clefs touchees"));
    }
    // Among keys that the damage did not touch, the tables agree.
    const auto comptes = verifierCroisements(c(), Genre::vod, visible, QStringLiteral("(SELECT 'a')"));
    EXPECT_EQ(comptes, (ComptesParClasse{{1, 1}, {3, 1}, {4, 1}}));
}

TEST(EtatDesCroisements, EncodageEtDecodage)
{
    EtatCroisements etat;
    etat.empreinte = QStringLiteral("abc");
    for (size_t i = 0; i < etat.comptes.size(); ++i)
        etat.comptes[i] = static_cast<qint64>(i) + 1;
    etat.principal = QStringLiteral("1|e|0|1|2|3|4|5|6");
    const QString texte = etat.encoder();
    EXPECT_EQ(texte, QStringLiteral("1|abc|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16|1|e|0|1|2|3|4|5|6"));
    auto lu = EtatCroisements::decoder(texte);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->empreinte, etat.empreinte);
    EXPECT_EQ(lu->principal, etat.principal);
    EXPECT_EQ(lu->comptes, etat.comptes);
    EXPECT_EQ(lu->compteDe(Genre::series, 3), 11);
    EXPECT_EQ(lu->compteDe(Genre::vod, 8), 8);
    EXPECT_EQ(lu->compteDe(Genre::vod, 0), 0);
    EXPECT_EQ(lu->compteDe(Genre::series, 9), 0);
    EXPECT_TRUE(EtatCroisements::decoder(QStringLiteral("1||0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0|")));

    for (const QString &mauvais : {QStringLiteral("1|abc|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15|p"),
                                   QStringLiteral("2|abc|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16|p"),
                                   QStringLiteral("1|abc|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,x|p"),
                                   QStringLiteral("1|abc|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17|p"),
                                   QStringLiteral("1|abc"), QStringLiteral("1|abc|1,2"), QStringLiteral("1"),
                                   QStringLiteral("construction|123-4")}) {
        EXPECT_FALSE(EtatCroisements::decoder(mauvais)) << mauvais.toStdString();
    }
    EXPECT_FALSE(EtatCroisements::decoder(std::nullopt));
    // Built under other conditions: never servable.
    EXPECT_FALSE(lu->servable(etat.principal));
    lu->empreinte = empreinteCroisements();
    EXPECT_TRUE(lu->servable(etat.principal));
    EXPECT_FALSE(lu->servable(QStringLiteral("1|e|0|1|2|3|4|5|7")));
}

TEST_F(Croisements, EteindreEtVider)
{
    test::ajouterFilm(c(), {.groupKey = "a", .addedTs = 1, .versionLabel = "4K"});
    rebatirProjection(c());
    batirCroisements();

    viderCroisements(c());
    EXPECT_EQ(test::kv(c(), QStringLiteral("oeuvres.classes.chantier")), QStringLiteral("tables videes"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod_classe;")), 0);
    // Emptying does not turn them off; turning off does not empty.
    EXPECT_TRUE(test::kv(c(), QStringLiteral("oeuvres.classes")));
    desarmerCroisements(c(), QStringLiteral("essai"));
    EXPECT_FALSE(test::kv(c(), QStringLiteral("oeuvres.classes")));
    EXPECT_FALSE(croisementsServables(c()));
    EXPECT_EQ(journalDuTest(), QStringList{QStringLiteral("croisements: ETEINTS - essai")});

    // Missing tables are nothing to empty.
    c().executer(QStringLiteral("DROP TABLE oeuvres_vod_classe; DROP TABLE oeuvres_series_classe;"));
    viderCroisements(c());
    EXPECT_EQ(journalDuTest().size(), 1);

    // A state that cannot be read is logged and does not serve.
    batirCroisements();
    ASSERT_TRUE(croisementsServables(c()));
    c().executer(QStringLiteral("UPDATE kv SET value = X'00' WHERE key = 'oeuvres.classes';"));
    EXPECT_FALSE(croisementsServables(c()));
    EXPECT_TRUE(journalDuTest().last().startsWith(QStringLiteral("croisements: etat illisible (")));
}

} // namespace
