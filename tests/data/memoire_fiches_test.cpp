// labels: db
// The record memory against an executor that holds its requests: what is
// kept and evicted, which requests go out (queue key, priority) and when, how
// a read waits on a preload and takes over when that preload brings nothing,
// and how the generation keeps stale results out while callers still get
// them. Also the container's entry, emptied by each of its four changes.
#include "core/db.h"
#include "data/demandes/demandes_fiches.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "support/boucle_du_fil.h"
#include "support/executeur_retenu.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using test::ExecuteurRetenu;
using ::testing::ElementsAre;

// A film record told apart by the text it carries as its category.
FicheFilm fiche(const char *titre)
{
    FicheFilm f;
    f.categorie = QString::fromUtf8(titre);
    return f;
}
QString titre(const std::optional<FicheFilm> &f) { return f ? f->categorie.value_or(QString()) : QStringLiteral("rien"); }

QString cle(qint64 pk) { return cleDeFiche(u"film", pk, 2, std::nullopt); }

std::function<DemandeFicheFilm(bool)> fabrique(qint64 pk)
{
    return [pk](bool prechargement) {
        return DemandeFicheFilm{.pk = pk, .profileId = 2, .prechargement = prechargement};
    };
}

class MemoireFichesTest : public ::testing::Test {
protected:
    // The callers' values, once arrived.
    template <class T>
    static std::optional<T> arrivee(const QFuture<std::optional<T>> &futur)
    {
        EXPECT_TRUE(futur.isFinished());
        return futur.isFinished() ? futur.result() : std::nullopt;
    }

    ExecuteurRetenu executeur_;
    int contextes_ = 0;
    MemoireFiches memoire_{executeur_, [this] {
                               ++contextes_;
                               return ContexteDeFond{.generation = contextes_};
                           }};
};

TEST_F(MemoireFichesTest, VingtQuatreAuPlusLesMoinsRecemmentLusPartent)
{
    for (int i = 1; i <= 24; ++i)
        memoire_.garder(cle(i), fiche("f"));
    // Read just before, the oldest stays; the second oldest goes.
    EXPECT_EQ(titre(memoire_.enMemoire<FicheFilm>(cle(1))), u"f");
    memoire_.garder(cle(25), fiche("f25"));
    EXPECT_EQ(memoire_.taille(), 24);
    EXPECT_FALSE(memoire_.enMemoire<FicheFilm>(cle(2)));
    EXPECT_TRUE(memoire_.enMemoire<FicheFilm>(cle(1)));

    // Keeping a kept key replaces it as the most recent, the count unchanged.
    memoire_.garder(cle(3), fiche("f3 bis"));
    EXPECT_EQ(memoire_.taille(), 24);
    EXPECT_EQ(memoire_.cles().back(), cle(3));
    EXPECT_EQ(titre(memoire_.enMemoire<FicheFilm>(cle(3))), u"f3 bis");
    // A record read as another type is nothing.
    EXPECT_FALSE(memoire_.enMemoire<FicheSerie>(cle(3)));
    EXPECT_EQ(executeur_.recues(), 0);
}

TEST_F(MemoireFichesTest, ObtenirAttendLePrechargementPuisDemandeSeul)
{
    // A preload goes out on the shared preload queue at priority 3; a second
    // preload of the same key sends nothing.
    memoire_.precharger(cle(7), fabrique(7)(true));
    memoire_.precharger(cle(7), fabrique(7)(true));
    ASSERT_EQ(executeur_.recues(), 1);
    EXPECT_EQ(executeur_.file(0), u"prechargement");
    EXPECT_EQ(executeur_.priorite(0), 3);
    EXPECT_EQ(executeur_.type(0), u"DemandeFicheFilm");

    // Two readers wait on it and send nothing.
    const auto premier = memoire_.obtenir(cle(7), fabrique(7));
    const auto second = memoire_.obtenir(cle(7), fabrique(7));
    EXPECT_EQ(executeur_.recues(), 1);
    executeur_.repondreAvec<DemandeFicheFilm>(0, fiche("prechargee"));
    EXPECT_EQ(titre(arrivee(premier)), u"prechargee");
    EXPECT_EQ(titre(arrivee(second)), u"prechargee");
    EXPECT_TRUE(memoire_.enMemoire<FicheFilm>(cle(7)));
    EXPECT_FALSE(memoire_.enVol(cle(7)));
    // Kept: nothing more is sent, for a read or a preload.
    EXPECT_EQ(titre(arrivee(memoire_.obtenir(cle(7), fabrique(7)))), u"prechargee");
    memoire_.precharger(cle(7), fabrique(7)(true));
    EXPECT_EQ(executeur_.recues(), 1);

    // A preload replaced by a newer one brings nothing: the reader waiting on
    // it then sends its own ordinary request.
    memoire_.precharger(cle(8), fabrique(8)(true));
    const auto lecteur = memoire_.obtenir(cle(8), fabrique(8));
    EXPECT_EQ(executeur_.recues(), 2);
    executeur_.abandonner(1);
    ASSERT_EQ(executeur_.recues(), 3);
    EXPECT_EQ(executeur_.file(2), QStringLiteral("fiche:") + cle(8));
    EXPECT_EQ(executeur_.priorite(2), 1);
    EXPECT_FALSE(executeur_.demande<DemandeFicheFilm>(2)->prechargement);
    EXPECT_FALSE(lecteur.isFinished());
    executeur_.repondreAvec<DemandeFicheFilm>(2, fiche("lue"));
    EXPECT_EQ(titre(arrivee(lecteur)), u"lue");
    EXPECT_EQ(titre(memoire_.enMemoire<FicheFilm>(cle(8))), u"lue");

    // Its own request bringing nothing (a record gone, a failure): the caller
    // gets nothing and nothing is kept or dropped.
    const qsizetype avant = memoire_.taille();
    const auto perdu = memoire_.obtenir(cle(9), fabrique(9));
    executeur_.repondreAvec<DemandeFicheFilm>(3, std::nullopt);
    EXPECT_EQ(titre(arrivee(perdu)), u"rien");
    const auto abandonne = memoire_.obtenir(cle(9), fabrique(9));
    executeur_.abandonner(4);
    EXPECT_EQ(titre(arrivee(abandonne)), u"rien");
    EXPECT_EQ(executeur_.recues(), 5);
    EXPECT_EQ(memoire_.taille(), avant);
    EXPECT_FALSE(memoire_.enVol(cle(9)));
}

TEST_F(MemoireFichesTest, OublierEtViderGardentLesResultatsEnVolDehors)
{
    const auto a = memoire_.obtenir(cle(1), fabrique(1));
    const auto b = memoire_.obtenir(cle(2), fabrique(2));
    memoire_.garder(cle(3), fiche("gardee"));
    // Forgetting a key with nothing in flight leaves the generation alone.
    memoire_.oublier(cle(3));
    EXPECT_EQ(memoire_.generation(), 0);
    EXPECT_FALSE(memoire_.enMemoire<FicheFilm>(cle(3)));

    // Forgetting a key in flight: no request then in flight stores its
    // result, for any key, yet every caller gets its record.
    memoire_.oublier(cle(1));
    EXPECT_EQ(memoire_.generation(), 1);
    EXPECT_FALSE(memoire_.enVol(cle(1)));
    EXPECT_TRUE(memoire_.enVol(cle(2)));
    executeur_.repondreAvec<DemandeFicheFilm>(1, fiche("b"));
    executeur_.repondreAvec<DemandeFicheFilm>(0, fiche("a"));
    EXPECT_EQ(titre(arrivee(a)), u"a");
    EXPECT_EQ(titre(arrivee(b)), u"b");
    EXPECT_EQ(memoire_.taille(), 0);

    // A request sent after that stores again.
    const auto c = memoire_.obtenir(cle(1), fabrique(1));
    executeur_.repondreAvec<DemandeFicheFilm>(2, fiche("c"));
    EXPECT_EQ(titre(arrivee(c)), u"c");
    EXPECT_EQ(memoire_.taille(), 1);

    // Emptying while a request is out: its caller gets the record, the memory stays empty.
    const auto d = memoire_.obtenir(cle(4), fabrique(4));
    memoire_.vider();
    EXPECT_EQ(memoire_.taille(), 0);
    EXPECT_FALSE(memoire_.enVol(cle(4)));
    // A read after emptying does not wait on the dropped request.
    const auto e = memoire_.obtenir(cle(4), fabrique(4));
    EXPECT_EQ(executeur_.recues(), 5);
    executeur_.repondreAvec<DemandeFicheFilm>(3, fiche("d"));
    EXPECT_EQ(titre(arrivee(d)), u"d");
    EXPECT_EQ(memoire_.taille(), 0);
    EXPECT_TRUE(memoire_.enVol(cle(4)));
    executeur_.repondreAvec<DemandeFicheFilm>(4, fiche("e"));
    EXPECT_EQ(titre(arrivee(e)), u"e");
    EXPECT_EQ(titre(memoire_.enMemoire<FicheFilm>(cle(4))), u"e");
    // One context per request sent.
    EXPECT_EQ(contextes_, 5);
}

class MemoireFichesDuConteneur : public test::AvecJournal {};

TEST_F(MemoireFichesDuConteneur, ChacunDesQuatreChangementsLaVide)
{
    std::unique_ptr<TorvDb> db = TorvDb::open(chemin());
    Conteneur k;
    donnerLesValeurs(k, chemin(), chemin(QStringLiteral("tmp")), *db);
    MemoireFiches &memoire = k.lire(memoireFichesProvider);
    const Profile profil{.id = 1, .name = QStringLiteral("Moi")};
    const std::vector<std::pair<const char *, std::function<void()>>> changements{
        {"profil actif", [&] { k.poser(activeProfileProvider, std::optional<Profile>(profil)); }},
        {"autre profil", [&] { k.poser(activeProfileProvider, std::optional<Profile>(profil.copyWith({.name = QStringLiteral("Toi")}))); }},
        {"catalogue", [&] { k.monter(catalogVersionProvider); }},
        {"visionnage", [&] { k.monter(watchVersionProvider); }},
        {"filtre", [&] { k.monter(filtreVersionProvider); }},
    };
    for (const auto &[nom, changer] : changements) {
        memoire.garder(cle(1), fiche("f"));
        k.monter(prefsVersionProvider);
        k.monter(affichesVersionProvider);
        EXPECT_EQ(memoire.taille(), 1) << nom;
        changer();
        EXPECT_EQ(memoire.taille(), 0) << nom;
    }
    // Its requests go to the container's "torv-geste".
    const auto f = memoire.obtenir(cle(1), fabrique(1));
    EXPECT_FALSE(test::attendreLeFutur(f, 60000).has_value());
    k.disposer();
}

} // namespace
