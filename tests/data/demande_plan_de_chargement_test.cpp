// labels: db
// The launch plan read from a real catalogue file: the 24 h import rule, the
// 6 h guide retry, inactive sources, the starting profile, the preference,
// the empty-catalogue flag, and the launch history stored in kv and read back.
#include "core/db.h"
#include "data/chargement/demande_plan_de_chargement.h"
#include "data/fond/isolat_de_fond.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/dossier_temporaire.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QDateTime kMaintenant = QDateTime::fromSecsSinceEpoch(1'750'000'000);

class PlanSurFichier : public DossierTemporaire {
protected:
    void SetUp() override { db_ = TorvDb::open(chemin()); }

    // An M3U source with a guide address, imported `ilYa` seconds ago (never when absent).
    qint64 source(const QString &nom, std::optional<qint64> ilYa, bool active = true, bool avecGuide = true)
    {
        db_->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, m3u_url, epg_url, active, created_at, last_import_at) "
                           "VALUES (?, 'm3u', 'http://l/x.m3u', ?, ?, 0, ?);"),
            {ValeurSql(nom), avecGuide ? ValeurSql(QStringLiteral("http://l/guide.xml")) : ValeurSql(nullptr),
             ValeurSql(active ? 1 : 0),
             ilYa ? ValeurSql(kMaintenant.toSecsSinceEpoch() - *ilYa) : ValeurSql(nullptr)});
        return db_->connexion().dernierIdInsere();
    }

    PlanDeChargement plan()
    {
        Repo repo(*db_);
        return planDeChargement(repo, *db_, kMaintenant);
    }

    static QList<qint64> ids(const QList<SourceDue> &dues)
    {
        QList<qint64> r;
        for (const SourceDue &d : dues)
            r.append(d.source.id);
        return r;
    }

    std::unique_ptr<TorvDb> db_;
};

TEST_F(PlanSurFichier, ImportsDusSelonLaRegleDes24Heures)
{
    const qint64 jamais = source(QStringLiteral("jamais"), std::nullopt);
    const qint64 pile24h = source(QStringLiteral("pile"), 86'400, true, false);
    const qint64 uneDePlus = source(QStringLiteral("plus"), 86'401);
    source(QStringLiteral("inactive"), std::nullopt, false);
    source(QStringLiteral("inactive recente"), 3600, false);

    const PlanDeChargement p = plan();
    EXPECT_EQ(ids(p.importsDus), (QList<qint64>{jamais, uneDePlus}));
    EXPECT_FALSE(p.importsDus.front().dernierImport.has_value());
    EXPECT_EQ(p.importsDus.back().dernierImport->toSecsSinceEpoch(), kMaintenant.toSecsSinceEpoch() - 86'401);
    EXPECT_FALSE(ids(p.guidesDus).contains(pile24h)); // no guide address
    EXPECT_TRUE(p.catalogueVide);
    EXPECT_TRUE(p.actualisationAuLancement);
    EXPECT_FALSE(p.profil.has_value());
}

TEST_F(PlanSurFichier, GuideDuApresSixHeuresSansProgrammeRestant)
{
    const qint64 s = source(QStringLiteral("recente"), 3600);
    struct Cas {
        std::optional<QString> essai; // kv "epg_essai_ts.<id>"
        std::optional<qint64> finDuDernierProgramme;
        bool du;
    };
    const qint64 t = kMaintenant.toSecsSinceEpoch();
    const std::vector<Cas> cas{
        {std::nullopt, std::nullopt, true},
        {QString::number(t - (6 * 3600 - 60)), std::nullopt, false}, // 5 h 59
        {QString::number(t - 6 * 3600), std::nullopt, true},
        {QStringLiteral("hier"), std::nullopt, true},                // unparsable counts as absent
        {std::nullopt, t + 60, false},                               // the guide still runs
        {std::nullopt, t, true},                                     // ended at this very second
    };
    for (const Cas &c : cas) {
        db_->connexion().executer(QStringLiteral("DELETE FROM epg; DELETE FROM kv;"));
        if (c.essai)
            db_->setKv(QStringLiteral("epg_essai_ts.") + QString::number(s), *c.essai);
        if (c.finDuDernierProgramme)
            db_->connexion().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                                     "VALUES (?, 'c', 0, ?, 'p');"),
                                      {ValeurSql(s), ValeurSql(*c.finDuDernierProgramme)});
        const PlanDeChargement p = plan();
        EXPECT_TRUE(p.importsDus.isEmpty());
        EXPECT_EQ(ids(p.guidesDus), c.du ? QList<qint64>{s} : QList<qint64>{})
            << c.essai.value_or(QStringLiteral("-")).toStdString() << " " << c.finDuDernierProgramme.value_or(-1);
    }
}

TEST_F(PlanSurFichier, ProfilPreferenceCatalogueEtHistoire)
{
    const qint64 s = source(QStringLiteral("s"), 60);
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(name, created_at) VALUES ('Ana', 0), ('Bo', 0);"));
    db_->connexion().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name) VALUES (?, '1', 'c');"),
                              {ValeurSql(s)});
    const qint64 bo = db_->connexion().valeur(QStringLiteral("SELECT id FROM profiles WHERE name = 'Bo';"))->entier();

    db_->setKv(QStringLiteral("active_profile"), QString::number(bo));
    db_->setKv(QStringLiteral("pref.auto_refresh"), QStringLiteral("false"));
    const HistoireDuLancement ecrite{
        .durees = {{QStringLiteral("synchro"), 1800}, {QStringLiteral("import.") + QString::number(s), 42000}},
        .comptes = {{QStringLiteral("octets.1.films"), 9'876'543'210}, {QStringLiteral("guide.1"), 5400}}};
    db_->setKv(QString::fromUtf16(kCleHistoire), ecrite.ecrire());

    PlanDeChargement p = plan();
    ASSERT_TRUE(p.profil.has_value());
    EXPECT_EQ(p.profil->name, QStringLiteral("Bo"));
    EXPECT_FALSE(p.actualisationAuLancement);
    EXPECT_FALSE(p.catalogueVide);
    EXPECT_EQ(p.histoire, ecrite);

    // A deleted profile gives the first one; a history that is not JSON an empty one.
    db_->connexion().executer(QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {ValeurSql(bo)});
    db_->setKv(QString::fromUtf16(kCleHistoire), QStringLiteral("{tronque"));
    db_->setKv(QStringLiteral("pref.auto_refresh"), QStringLiteral("1"));
    p = plan();
    ASSERT_TRUE(p.profil.has_value());
    EXPECT_EQ(p.profil->name, QStringLiteral("Ana"));
    EXPECT_TRUE(p.actualisationAuLancement);
    EXPECT_EQ(p.histoire, HistoireDuLancement{});
}

TEST_F(PlanSurFichier, DemandeSurLeTravailleurDeFond)
{
    const qint64 s = source(QStringLiteral("jamais"), std::nullopt);
    db_->setKv(QString::fromUtf16(kCleHistoire), HistoireDuLancement{.durees = {{QStringLiteral("accueil"), 640}}}.ecrire());
    db_.reset();

    IsolatDeFond fond(chemin(), nullptr);
    const std::optional<PlanDeChargement> p =
        attendreLeFutur(fond.demander(DemandePlanDeChargement{.maintenant = kMaintenant}, ContexteDeFond{}));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(ids(p->importsDus), QList<qint64>{s});
    EXPECT_EQ(p->histoire.durees.value(QStringLiteral("accueil")), 640);
}

} // namespace
