// labels: db
// The deletion guard on a real catalogue file: its answers, the memory of a
// refused short answer in `kv`, and its log lines.
#include "core/db.h"
#include "core/sql.h"
#include "data/import/garde_effacement.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class Garde : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
    }
    void TearDown() override
    {
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }
    std::optional<QString> memoire(const QString &libelle)
    {
        const auto v = c().valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?"), {cleGardeEffacement(libelle)});
        return v ? v->texteOuRien() : std::nullopt;
    }
    void poserMemoire(const QString &libelle, const QString &valeur)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?)"),
                     {cleGardeEffacement(libelle), valeur});
    }
    std::vector<std::string> lignes() const
    {
        std::vector<std::string> out;
        for (const QString &l : journal())
            out.push_back(l.toStdString());
        return out;
    }
    std::unique_ptr<TorvDb> db_;
};

} // namespace

TEST_F(Garde, TableDesReponses)
{
    struct Cas {
        qint64 enBase;
        qint64 recues;
        std::optional<QString> avant;
        bool comprise;
        bool reponse;
        std::optional<QString> apres;
        const char *ligne; // a piece of the line written, or nullptr for none
    };
    const Cas cas[] = {
        {0, 0, std::nullopt, true, true, std::nullopt, nullptr},
        {0, 12, QStringLiteral("7"), true, true, std::nullopt, nullptr}, // allowed: an old refusal is forgotten
        {10, 10, std::nullopt, true, true, std::nullopt, nullptr},
        {10, 5, std::nullopt, true, true, std::nullopt, nullptr},
        {10, 4, std::nullopt, true, false, QStringLiteral("4"),
         "garde-fou: l rend 4 pour 10 en base - effacement REFUSE (moins de la moitie), catalogue garde en l etat"},
        {10, 4, QStringLiteral("4"), true, true, std::nullopt,
         "garde-fou: l rend 4 pour 10 en base - CONFIRME par une seconde reponse (precedente: 4) - effacement autorise"},
        {100, 10, QStringLiteral("30"), true, false, QStringLiteral("10"), "effacement REFUSE (moins de la moitie)"},
        {100, 10, QStringLiteral("20"), true, true, std::nullopt, "(precedente: 20)"},
        {100, 10, QStringLiteral("5"), true, true, std::nullopt, "(precedente: 5)"},
        {100, 10, QStringLiteral("4"), true, false, QStringLiteral("10"), "REFUSE"},
        {10, 0, std::nullopt, true, false, QStringLiteral("0"), "rend 0 pour 10 en base - effacement REFUSE"},
        {10, 0, QStringLiteral("0"), true, false, QStringLiteral("0"), "rend 0 pour 10 en base - effacement REFUSE"},
        {10, 9, QStringLiteral("3"), false, false, QStringLiteral("3"),
         "garde-fou: l - reponse NON COMPRISE (9 recues pour 10 en base) - effacement REFUSE"},
        {10, 12, QStringLiteral("3"), false, true, std::nullopt, nullptr}, // nothing shrinks
        {10, 4, QStringLiteral("pas un nombre"), true, false, QStringLiteral("4"), "REFUSE"},
    };
    const QString l = QStringLiteral("l");
    for (const Cas &k : cas) {
        c().executer(QStringLiteral("DELETE FROM kv WHERE key = ?"), {cleGardeEffacement(l)});
        if (k.avant)
            poserMemoire(l, *k.avant);
        const qsizetype lignesAvant = journal().size();
        const bool r = effacementPlausible(c(), k.enBase, l, k.recues, k.comprise);
        const QString quoi = QStringLiteral("%1/%2 memoire %3").arg(k.enBase).arg(k.recues).arg(k.avant.value_or("-"));
        EXPECT_EQ(r, k.reponse) << quoi.toStdString();
        EXPECT_EQ(memoire(l), k.apres) << quoi.toStdString();
        const QStringList nouvelles = journal().mid(lignesAvant);
        if (k.ligne) {
            ASSERT_EQ(nouvelles.size(), 1) << quoi.toStdString();
            EXPECT_THAT(nouvelles.first().toStdString(), HasSubstr(k.ligne)) << quoi.toStdString();
        } else {
            EXPECT_TRUE(nouvelles.isEmpty()) << quoi.toStdString() << nouvelles.join('\n').toStdString();
        }
    }
}

TEST_F(Garde, UneSecondeReponseCourteConfirmeLaPremiere)
{
    const QString l = QStringLiteral("catalogue xtream source 1");
    EXPECT_FALSE(effacementPlausible(c(), 10000, l, 100));
    EXPECT_EQ(memoire(l), QStringLiteral("100"));
    EXPECT_FALSE(effacementPlausible(c(), 10000, QStringLiteral("autre"), 100)) << "the memory is per label";
    EXPECT_TRUE(effacementPlausible(c(), 10000, l, 180));
    EXPECT_EQ(memoire(l), std::nullopt);
    EXPECT_FALSE(effacementPlausible(c(), 10000, l, 180)) << "a confirmation is used once";
}

TEST_F(Garde, UneMemoireIllisibleOuNonEcriteNeFaitJamaisEchouer)
{
    // A connection on which kv cannot be read: the memory counts as none.
    c().executer(QStringLiteral("ALTER TABLE kv RENAME TO kv_ailleurs"));
    EXPECT_FALSE(effacementPlausible(c(), 10, QStringLiteral("l"), 4));
    EXPECT_TRUE(effacementPlausible(c(), 10, QStringLiteral("l"), 8));
    EXPECT_THAT(lignes(), Contains(HasSubstr("garde-fou: l - memoire illisible (")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("garde-fou: l - memoire non ecrite (")));
}

TEST_F(Garde, EcritureLenteDeLaMemoireJournalisee)
{
    test::HorlogeFactice horloge;
    horloge.pasParLectureMs(250); // each reading of the clock moves it on
    EXPECT_FALSE(effacementPlausible(c(), 10, QStringLiteral("l"), 4));
    EXPECT_THAT(lignes(), Contains("LENT ecriture 250ms : garde-fou l"));
}
