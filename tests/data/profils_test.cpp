// labels: db
// Profiles on a real catalogue file: the first profile guaranteed, the
// duplicate-name guard with its line, the active profile, pending deletions.
#include "core/db.h"
#include "data/carnet_visionnage.h"
#include "data/repo/repo.h"
#include "support/catalogue_scelle.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Drives profile operations through a Repo placed on the fixture's database, then reads the
// tables, the log or the pending gestures to see what they left. Several states are set up behind
// the Repo's back, with direct SQL or key writes, and the next Repo call must take them into
// account. The last test also switches the database to deferred writes, where a profile can be
// hidden while its deletion is still waiting.
class Profils : public AvecCatalogueScelle {};

TEST_F(Profils, PremierProfilMoi)
{
    Repo repo(*db_);
    int notifications = 0;
    repo.poserOnWatchChanged([&] { ++notifications; });
    EXPECT_EQ(repo.activeProfileId(), std::nullopt);
    const Profile moi = repo.ensureProfile();
    EXPECT_EQ(moi.name, u"Moi");
    EXPECT_EQ(moi.avatar, u"star");
    EXPECT_FALSE(moi.isKids);
    EXPECT_TRUE(moi.spoilerGuard);
    EXPECT_EQ(moi.pin, std::nullopt);
    // The second call must find the first profile and not create another: still one row, and one
    // notification in total.
    EXPECT_EQ(repo.ensureProfile(), moi);
    EXPECT_EQ(repo.profiles().size(), 1u);
    EXPECT_EQ(notifications, 1);
    const auto temps = c().lire(QStringLiteral("SELECT created_at, updated_at, pin_at, kids_at FROM profiles;"));
    EXPECT_GT(temps[0][0].entier(), 0);
    // Creation stamps these columns with one and the same time, so a new profile does not look
    // edited since.
    EXPECT_EQ(temps[0][1].entier(), temps[0][0].entier());
    EXPECT_EQ(temps[0][3].entier(), temps[0][0].entier());
}

TEST_F(Profils, DoublonsParNomPlie)
{
    Repo repo(*db_);
    const qint64 lea = repo.addProfile(QStringLiteral("Lea"));
    // A tombstone of the same name is planted first; adding the profile must clear it, and the
    // name is stored with its spaces.
    c().executer(QStringLiteral("INSERT INTO sync_tombes(kind, profile, at) VALUES ('profile', ' Zoé ', 1);"));
    const qint64 zoe = repo.addProfile(QStringLiteral(" Zoé "), {.avatar = QStringLiteral("renard")});
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT COUNT(*) FROM sync_tombes;"))->entier(), 0);
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT name FROM profiles WHERE id = ?;"), {zoe})->texte(), u" Zoé ");

    // Case, accents and outer spaces are ignored in the name asked for, and the existing id comes
    // back instead of an error.
    EXPECT_EQ(repo.addProfile(QStringLiteral(" léa ")), lea);
    EXPECT_EQ(repo.addProfile(QStringLiteral("LEA")), lea);
    EXPECT_EQ(repo.profiles().size(), 2u);
    // The line quotes the name as typed, less its outer spaces. The filter is case-sensitive, so
    // the call with "LEA" is not counted here.
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("profils: « léa » existe deja (#") + QString::number(lea)
                                     + QStringLiteral("), pas de doublon"))
                  .size(),
              1);
    // Only the name looked for is trimmed: stored names fold as they are.
    EXPECT_EQ(repo.profilParNom(QStringLiteral("zoe")), std::nullopt);
    EXPECT_EQ(repo.profilParNom(QStringLiteral(" LÉA ")), lea);
    // The second argument sets one id aside, so a profile does not clash with itself.
    EXPECT_EQ(repo.profilParNom(QStringLiteral("lea"), lea), std::nullopt);
    EXPECT_EQ(repo.profilParNom(QStringLiteral("Personne")), std::nullopt);
}

TEST_F(Profils, ProfilActifEtSuppressionsEnAttente)
{
    Repo repo(*db_);
    const qint64 a = repo.addProfile(QStringLiteral("A"));
    const qint64 b = repo.addProfile(QStringLiteral("B"));
    EXPECT_EQ(repo.activeProfileId(), a);
    db_->setKv(QStringLiteral("active_profile"), QString::number(b));
    EXPECT_EQ(repo.activeProfileId(), b);
    EXPECT_EQ(repo.ensureProfile().id, b);
    // No profile has id 77: a stored id that leads nowhere falls back to the first profile, as
    // when nothing is stored.
    db_->setKv(QStringLiteral("active_profile"), QStringLiteral("77"));
    EXPECT_EQ(repo.activeProfileId(), a);
    EXPECT_EQ(repo.ensureProfile().id, a);

    // Deletion of A pending on the interface: hidden from the list and the
    // name guard, while the active id still names it.
    db_->poserModeDiffere(true);
    db_->setKv(QStringLiteral("active_profile"), QString::number(a));
    OptionsDeGeste o;
    o.etat = std::make_shared<EffetProfilSupprime>(a);
    db_->ecrireGeste(QStringLiteral("profil|") + QString::number(a),
                     {EcritureSql{QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {a}}}, o);
    ASSERT_EQ(repo.profiles().size(), 1u);
    EXPECT_EQ(repo.profiles()[0].id, b);
    EXPECT_EQ(repo.activeProfileId(), a);
    // The two answers part here: the stored id still names A, but ensureProfile returns a profile
    // that is visible.
    EXPECT_EQ(repo.ensureProfile().id, b);
    EXPECT_EQ(repo.profilParNom(QStringLiteral("a")), std::nullopt);
    // With A hidden its name is free again, so a new id is given. The add also queues a gesture of
    // its own, keyed by name and not by id.
    const qint64 nouveau = repo.addProfile(QStringLiteral("a"));
    EXPECT_NE(nouveau, a);
    EXPECT_EQ(db_->gestesEnAttente().back().cle, u"tombe-profil|a");
}

} // namespace
