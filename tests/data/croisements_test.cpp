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

#include <algorithm>
#include <random>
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

// The classes as eight statements "SELECT <row>, MAX(added_ts) ... GROUP BY
// group_key", one per class, filled into `table`: what the one-pass grouping
// must leave, row for row.
void remplirParRequetes(Connexion &c, const QString &table, const QString &filtreCle = {})
{
    for (const Croisement &cr : croisements())
        c.executer(QStringLiteral("INSERT INTO ") + table
                   + QStringLiteral(" SELECT ") + QString::number(cr.numero())
                   + QStringLiteral(", v.group_key, v.id, v.rating, MAX(v.added_ts), v.clean_name, v.cat_id, "
                                    "v.source_id, v.stream_id FROM vod v WHERE ")
                   + visibiliteParDefaut(Genre::vod, QStringLiteral("v")) + cr.filtre()
                   + (filtreCle.isEmpty() ? QString() : QStringLiteral(" AND ") + filtreCle)
                   + QStringLiteral(" GROUP BY v.group_key;"));
}

// Every row with each value's storage class.
QStringList lignesTypees(Connexion &c, const QString &table)
{
    QStringList lignes;
    for (const auto &l : c.lire(QStringLiteral("SELECT classe || '|' || group_key || '|' || rep || '|' || "
                                               "typeof(rating) || quote(rating) || '|' || typeof(added_ts) || "
                                               "quote(added_ts) || '|' || quote(clean_name) || '|' || quote(cat_id) "
                                               "|| '|' || source_id || '|' || flux FROM ")
                                + table + QStringLiteral(" ORDER BY classe, group_key;")))
        lignes << l[0].texte();
    return lignes;
}

TEST_F(Croisements, LeGroupementEnUnePasseGardeLeRepresentantDesRequetesParClasse)
{
    // Works whose rows tie on their date, lack one, or hold dates of other
    // storage classes (integer, real, text, blob), under labels of every
    // class, some in a hidden category; inserted in shuffled order so that
    // ids do not follow the works.
    const std::vector<ValeurSql> dates = {ValeurSql(), qint64(5), qint64(5), 5.0, 5.5, qint64(7),
                                          QStringLiteral("hier"), QByteArray("\x01", 1), qint64(-3)};
    const std::vector<ValeurSql> labels = {ValeurSql(), QStringLiteral("4K MULTI"), QStringLiteral("VOSTFR"),
                                           QStringLiteral("DV VO"), QStringLiteral("1080p"),
                                           QStringLiteral("UHD VOSTFR DOLBY"), QStringLiteral("VF")};
    std::mt19937 alea(2718);
    struct Ligne {
        int oeuvre;
        ValeurSql date;
        ValeurSql label;
        const char *categorie;
    };
    std::vector<Ligne> lignes;
    for (int oeuvre = 0; oeuvre < 300; ++oeuvre) {
        const int n = 1 + static_cast<int>(alea() % 6);
        for (int i = 0; i < n; ++i)
            lignes.push_back({oeuvre, dates[alea() % dates.size()], labels[alea() % labels.size()],
                              alea() % 9 == 0 ? "9" : "1"});
    }
    std::shuffle(lignes.begin(), lignes.end(), alea);
    c().executer(QStringLiteral("BEGIN;"));
    for (size_t i = 0; i < lignes.size(); ++i) {
        const Ligne &l = lignes[i];
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, version_label, "
                                    "added_ts, cat_id, rating) VALUES (1, ?, 'n', ?, ?, ?, ?, ?, ?);"),
                     Parametres{QString(QStringLiteral("f") + QString::number(i)),
                                QString(QStringLiteral("nom") + QString::number(i % 7)),
                                QString(QStringLiteral("oeuvre") + QString::number(l.oeuvre)), l.label, l.date,
                                QString::fromLatin1(l.categorie),
                                i % 4 == 0 ? ValeurSql() : ValeurSql(static_cast<double>(i % 10))});
    }
    c().executer(QStringLiteral("COMMIT;"));
    test::masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("9"));
    creerTablesCroisements(c());
    c().executer(QStringLiteral("CREATE TEMP TABLE reference AS SELECT * FROM oeuvres_vod_classe WHERE 0;"));
    const auto schema = [&] {
        return test::lignesDe(c(), QStringLiteral("(SELECT type, name, sql FROM sqlite_master WHERE tbl_name = "
                                                  "'oeuvres_vod_classe')"),
                              QStringLiteral("name"));
    };
    const QStringList schemaAvant = schema();
    ASSERT_EQ(schemaAvant.size(), 4);

    // The whole catalogue, in a transaction (indexes built after the rows)
    // and out of one.
    for (const bool dansUneTransaction : {true, false}) {
        SCOPED_TRACE(dansUneTransaction);
        c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe; DELETE FROM temp.reference;"));
        if (dansUneTransaction)
            c().executer(QStringLiteral("BEGIN;"));
        remplirCroisements(c(), Genre::vod, visibiliteParDefaut(Genre::vod, QStringLiteral("v")));
        if (dansUneTransaction)
            c().executer(QStringLiteral("COMMIT;"));
        remplirParRequetes(c(), QStringLiteral("temp.reference"));
        const QStringList attendu = lignesTypees(c(), QStringLiteral("temp.reference"));
        EXPECT_GT(attendu.size(), 600);
        EXPECT_EQ(lignesTypees(c(), QStringLiteral("oeuvres_vod_classe")), attendu);
        EXPECT_EQ(schema(), schemaAvant);
    }
    EXPECT_EQ(c().lire(QStringLiteral("PRAGMA integrity_check;")).at(0)[0].texte(), QStringLiteral("ok"));

    // Limited to some keys, into a table that holds other rows.
    const QString cles = QStringLiteral("v.group_key IN ('oeuvre3', 'oeuvre17', 'oeuvre250')");
    c().executer(QStringLiteral("DELETE FROM temp.reference;"));
    remplirParRequetes(c(), QStringLiteral("temp.reference"), cles);
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE group_key IN ('oeuvre3', 'oeuvre17', "
                                "'oeuvre250'); CREATE TEMP TABLE autres AS SELECT * FROM oeuvres_vod_classe;"));
    remplirCroisements(c(), Genre::vod, visibiliteParDefaut(Genre::vod, QStringLiteral("v")), {}, cles);
    c().executer(QStringLiteral("INSERT INTO temp.reference SELECT * FROM temp.autres;"));
    EXPECT_EQ(lignesTypees(c(), QStringLiteral("oeuvres_vod_classe")), lignesTypees(c(), QStringLiteral("temp.reference")));
}

TEST_F(Croisements, LaDifferenceAvecLesTablesEnPlace)
{
    // Live rows: one kept, one whose values moved, one gone, in classes
    // around the new ones; the new classes add one.
    test::ajouterFilm(c(), {.groupKey = "garde", .addedTs = 1, .versionLabel = "VF", .catId = "1"});
    const qint64 bouge = test::ajouterFilm(c(), {.groupKey = "bouge", .addedTs = 2, .versionLabel = "VF", .catId = "1"});
    test::ajouterFilm(c(), {.groupKey = "neuf", .addedTs = 3, .versionLabel = "4K VOSTFR", .catId = "1"});
    creerTablesCroisements(c());
    const QString visible = visibiliteParDefaut(Genre::vod, QStringLiteral("v"));
    remplirCroisements(c(), Genre::vod, visible);
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE group_key = 'neuf';"
                                "INSERT INTO oeuvres_vod_classe VALUES (1, 'parti', 1, NULL, 1, 'p', '1', 1, 'x'),"
                                " (9, 'zzz', 1, NULL, 1, 'p', '1', 1, 'x'), (0, 'aaa', 1, NULL, 1, 'p', '1', 1, 'x');"));
    c().executer(QStringLiteral("UPDATE vod SET rating = 4.5 WHERE id = ?;"), {bouge});

    const ClassesCalculees classes(c(), Genre::vod, visible);
    EXPECT_EQ(classes.comptes(), (ComptesParClasse{{1, 2}, {2, 1}, {3, 1}, {5, 1}}));
    c().executer(QStringLiteral("CREATE TEMP TABLE retraits(classe, group_key);"
                                "CREATE TEMP TABLE ecritures(classe, group_key, rep, rating, added_ts, clean_name, "
                                "cat_id, source_id, flux);"));
    const auto d = classes.ecrireDifference(c(), QStringLiteral("oeuvres_vod_classe"), QStringLiteral("temp.retraits"),
                                            QStringLiteral("temp.ecritures"));
    EXPECT_EQ(test::lignesDe(c(), QStringLiteral("temp.retraits"), QStringLiteral("rowid")),
              (QStringList{QStringLiteral("0|aaa"), QStringLiteral("1|parti"), QStringLiteral("9|zzz")}));
    EXPECT_EQ(c().lire(QStringLiteral("SELECT classe || group_key || '|' || quote(rating) FROM temp.ecritures ORDER BY "
                                      "rowid;"))
                  .size(),
              4u);
    EXPECT_EQ(c().lire(QStringLiteral("SELECT group_key FROM temp.ecritures ORDER BY rowid;")).at(0)[0].texte(),
              QStringLiteral("bouge"));
    EXPECT_EQ(d.retraits, 3);
    EXPECT_EQ(d.ecritures, 4); // bouge in class 1, neuf in classes 2, 3 and 5

    // Applied, the difference leaves what a fill from empty leaves.
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE (classe, group_key) IN (SELECT classe, group_key "
                                "FROM temp.retraits); INSERT OR REPLACE INTO oeuvres_vod_classe SELECT * FROM "
                                "temp.ecritures;"));
    const QStringList appliquee = lignesTypees(c(), QStringLiteral("oeuvres_vod_classe"));
    c().executer(QStringLiteral("DELETE FROM oeuvres_vod_classe;"));
    remplirCroisements(c(), Genre::vod, visible);
    EXPECT_EQ(appliquee, lignesTypees(c(), QStringLiteral("oeuvres_vod_classe")));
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
