// labels: db
// Once the launch closes the interface connection, the repository reads
// sources and profiles from the interface mirror: the same answers as from
// the file, sealed passwords opened, pending profile edits and deletions laid
// over, and not one statement on the interface connection.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "data/carnet_visionnage.h"
#include "data/repo/repo.h"
#include "platform/coffre_secret.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Flattens each source to "id|name|password|url" so that two lists can be compared and a mismatch
// reads clearly. An absent password or address gives the same text as an empty one, and the other
// fields are not compared.
QStringList resume(const std::vector<Source> &sources)
{
    QStringList r;
    for (const Source &s : sources)
        r << QString::number(s.id) + u'|' + s.name + u'|' + s.password.value_or(QString()) + u'|'
                 + s.m3uUrl.value_or(QString());
    return r;
}

class RepoSurLeMiroir : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // The secret opener is installed before the database is opened, so it is in place when the
        // first sealed password is written or read.
        installerLeScellement(coffre_);
        // The wrapper calls back for the statements of this connection, and the callback only
        // counts them. It captures the fixture, so the connection must be closed while the fixture
        // still exists.
        db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(
                                         [this](double, const QString &, const std::optional<QString> &) {
                                             ++instructions_;
                                         }));
    }
    void TearDown() override
    {
        // The reverse of the set-up: the database closes first, while the opener and the counter
        // it may use are still there.
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }

    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    int instructions_ = 0;
};

TEST_F(RepoSurLeMiroir, LesLecturesDuFilNeCoutentAucuneInstruction)
{
    Repo repo(*db_);
    // The password holds characters with a meaning in addresses, which makes damage by sealing or
    // escaping visible.
    const qint64 panel = repo.addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream,
                                                       QStringLiteral("http://panel.test:8080"),
                                                       QStringLiteral("moi"), QStringLiteral("p/ss?#"),
                                                       std::nullopt, std::nullopt});
    repo.addSource(ChampsDeSource{QStringLiteral("Liste"), SourceKind::m3u, std::nullopt, std::nullopt, std::nullopt,
                                  QStringLiteral("http://liste.test/get.m3u"), std::nullopt});
    // The comparison gives 1 for the panel and 0 for the other source, so a single statement
    // leaves exactly one active.
    db_->connexion().executer(QStringLiteral("UPDATE sources SET active = (id = ?);"), {panel});
    const qint64 lea = repo.addProfile(QStringLiteral("Léa"));
    const qint64 tom = repo.addProfile(QStringLiteral("Tom"), {.kids = true, .pin = QStringLiteral("1234")});
    db_->setKv(QStringLiteral("active_profile"), QString::number(tom));

    // Reference answers, read through SQL while the connection may still be used.
    const std::vector<Source> sourcesSql = repo.sources();
    const std::vector<Profile> profilsSql = repo.profiles();
    ASSERT_EQ(sourcesSql.size(), 2u);
    ASSERT_EQ(profilsSql.size(), 2u);

    db_->poserModeDiffere(true);
    db_->fermerLaPorte();
    ASSERT_NE(db_->miroir(), nullptr);
    // Reset after the closing, so the set-up statements do not count and any later one shows.
    instructions_ = 0;

    EXPECT_EQ(resume(repo.sources()), resume(sourcesSql));
    EXPECT_EQ(repo.sources().front().password, QStringLiteral("p/ss?#"));
    ASSERT_TRUE(repo.activeSource());
    EXPECT_EQ(repo.activeSource()->id, panel);
    EXPECT_EQ(repo.profiles(), profilsSql);
    EXPECT_EQ(repo.activeProfileId(), tom);
    // The name is found in spite of the outer spaces, the capitals and the missing accent.
    EXPECT_EQ(repo.profilParNom(QStringLiteral(" LEA ")), lea);
    EXPECT_EQ(instructions_, 0);

    // A profile deletion still queued hides it from every read at once.
    OptionsDeGeste o;
    o.etat = std::make_shared<EffetProfilSupprime>(lea);
    // The SQL is queued while the attached effect hides the profile at once, so the list drops
    // from two to one before any deletion reaches the file.
    db_->ecrireGeste(QStringLiteral("profil-efface|") + QString::number(lea),
                     {EcritureSql{QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {lea}}}, o);
    EXPECT_EQ(repo.profiles().size(), 1u);
    EXPECT_EQ(repo.profilParNom(QStringLiteral("lea")), std::nullopt);
    EXPECT_EQ(instructions_, 0);
    EXPECT_FALSE(journalContient(QStringLiteral("SQL SUR LE FIL")));
}

} // namespace
