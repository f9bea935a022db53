// labels: db
// The search worker "torv-lecture": a real thread with its own connection to a
// real catalogue file, this test's thread running the event loop as the
// interface. The search it runs is the test's, so that a query can be held,
// made slow, fail or end the worker.
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/fond/isolat_de_fond.h"
#include "data/recherche/lecture_isolee.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/oeuvres_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <mutex>
#include <thread>

using namespace quelso;
namespace {

using namespace quelso::test;
using ::testing::ElementsAre;

// What the worker's repository looked like for each query it ran.
struct Vue {
    QString texte;
    bool enfant = false;
    bool francais = false;
    int generation = 0;
};

// Shared by the test and the worker's search.
struct Banc {
    std::mutex verrou;
    std::vector<Vue> vues;
    std::shared_ptr<Loquet> loquet = std::make_shared<Loquet>();

    std::vector<Vue> lues()
    {
        std::lock_guard garde(verrou);
        return vues;
    }
};

// Answers one film named after the query. "bloque" waits for the test,
// "lent" takes 130 ms, "panne" fails, "fin" ends the worker.
LectureIsolee::Recherche rechercheDuBanc(std::shared_ptr<Banc> banc)
{
    return [banc](Repo &repo, const QString &texte, int limite) {
        {
            std::lock_guard garde(banc->verrou);
            banc->vues.push_back(Vue{texte, repo.kidsMode(), repo.frenchOnly(), repo.generation()});
        }
        EXPECT_EQ(limite, 40);
        if (texte == u"bloque")
            banc->loquet->entrerEtAttendre();
        else if (texte == u"lent")
            std::this_thread::sleep_for(std::chrono::milliseconds(130));
        else if (texte == u"panne")
            throw ErreurEtat(QStringLiteral("index introuvable"));
        else if (texte == u"fin")
            throw FinDeLIsolat(QStringLiteral("fin voulue"));
        ResultatDeRecherche r;
        VodItem film;
        film.cleanName = texte;
        r.movies.push_back(film);
        return r;
    };
}

std::optional<QString> titre(const std::optional<ResultatDeRecherche> &r)
{
    if (!r || r->movies.empty())
        return std::nullopt;
    return r->movies.front().cleanName;
}

class LectureIsoleeTest : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        lecture_ = LectureIsolee::ouvrir(chemin(), rechercheDuBanc(banc_));
    }
    void TearDown() override
    {
        banc_->loquet->ouvrir();
        lecture_.reset();
        AvecCatalogue::TearDown();
    }

    QFuture<std::optional<ResultatDeRecherche>> chercher(const char *texte, bool enfant = false, bool francais = false)
    {
        return lecture_->searchAsync(QString::fromUtf8(texte), enfant, francais);
    }
    // The queries the worker ran, in order.
    std::vector<QString> textes()
    {
        std::vector<QString> t;
        for (const Vue &v : banc_->lues())
            t.push_back(v.texte);
        return t;
    }
    static bool rienDeSuite(const QFuture<std::optional<ResultatDeRecherche>> &f)
    {
        return f.isFinished() && !f.result().has_value();
    }

    std::shared_ptr<Banc> banc_ = std::make_shared<Banc>();
    std::unique_ptr<LectureIsolee> lecture_;
};

TEST_F(LectureIsoleeTest, LaDerniereRequeteGagne)
{
    auto a = chercher("a");
    auto ab = chercher("ab");
    auto abc = chercher("abc");
    // "ab" waited and was replaced: nothing at once.
    EXPECT_TRUE(rienDeSuite(ab));
    EXPECT_FALSE(a.isFinished());
    // "a" was answered after a newer query was asked: thrown away.
    EXPECT_EQ(attendreLeFutur(a), std::nullopt);
    EXPECT_EQ(titre(attendreLeFutur(abc)), u"abc");
    EXPECT_THAT(textes(), ElementsAre("a", "abc"));
    // Answered in turn, a query gets its answer.
    EXPECT_EQ(titre(attendreLeFutur(chercher("abcd"))), u"abcd");
    EXPECT_EQ(lecture_->filsLances(), 1);
}

TEST_F(LectureIsoleeTest, FermerRepondRienEtLaisseFinirLeVol)
{
    // Closed with a query in flight: it is still answered, later queries get
    // nothing at once, and the worker ends.
    auto enVol = chercher("bloque");
    ASSERT_TRUE(banc_->loquet->attendreEntree());
    lecture_->fermer();
    EXPECT_TRUE(rienDeSuite(chercher("y")));
    lecture_->fermer();
    banc_->loquet->ouvrir();
    EXPECT_EQ(titre(attendreLeFutur(enVol)), u"bloque");
    ASSERT_TRUE(tournerJusqua([&] { return !lecture_->filEnMarche(); }));
    EXPECT_THAT(textes(), ElementsAre("bloque"));

    // Closed while a query waits: it gets nothing at once, and the one in
    // flight, superseded by it, nothing either.
    auto autre = std::make_shared<Banc>();
    std::unique_ptr<LectureIsolee> seconde = LectureIsolee::ouvrir(chemin(), rechercheDuBanc(autre));
    auto a = seconde->searchAsync(QStringLiteral("bloque"), false, false);
    ASSERT_TRUE(autre->loquet->attendreEntree());
    auto ab = seconde->searchAsync(QStringLiteral("ab"), false, false);
    seconde->fermer();
    EXPECT_TRUE(rienDeSuite(ab));
    autre->loquet->ouvrir();
    EXPECT_EQ(attendreLeFutur(a), std::nullopt);
    ASSERT_TRUE(tournerJusqua([&] { return !seconde->filEnMarche(); }));
    EXPECT_EQ(autre->lues().size(), 1u);
}

TEST_F(LectureIsoleeTest, LenteEchecEtEnVol)
{
    EXPECT_EQ(titre(attendreLeFutur(chercher("lent"))), u"lent");
    const QRegularExpression lent(QStringLiteral("^LENT recherche 1[2-9]\\d+ms$"));
    EXPECT_EQ(journal().filter(lent).size(), 1) << journal().join(u'\n').toStdString();

    // A failing search: one line with the failure's name, text and where it
    // was made; nothing for the caller; the worker goes on.
    EXPECT_EQ(attendreLeFutur(chercher("panne")), std::nullopt);
    const QStringList echecs =
        journal().filter(QStringLiteral("recherche: ECHEC en isolat pour \"panne\" (ErreurEtat : index introuvable) - "));
    ASSERT_EQ(echecs.size(), 1) << journal().join(u'\n').toStdString();
    EXPECT_EQ(echecs[0].count(QStringLiteral(" | ")), 2) << echecs[0].toStdString();
    EXPECT_EQ(titre(attendreLeFutur(chercher("apres"))), u"apres");
    EXPECT_EQ(lecture_->filsLances(), 1);

    // What the watchdog reads, from its own thread, while a query runs.
    EXPECT_EQ(lecture_->enVolPourJournal(), std::nullopt);
    auto enVol = chercher("bloque");
    ASSERT_TRUE(banc_->loquet->attendreEntree());
    std::optional<QString> vu;
    std::thread([&] { vu = lecture_->enVolPourJournal(); }).join();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^torv-lecture\\(recherche \\d+ms\\)$"))
                    .match(vu.value_or(QString()))
                    .hasMatch())
        << vu.value_or(QString()).toStdString();
    banc_->loquet->ouvrir();
    attendreLeFutur(enVol);
    EXPECT_EQ(lecture_->enVolPourJournal(), std::nullopt);
}

TEST_F(LectureIsoleeTest, UnFilMortRendRienPuisRepart)
{
    auto fin = chercher("fin");
    auto derriere = chercher("derriere");
    EXPECT_EQ(attendreLeFutur(fin), std::nullopt);
    // The one waiting behind is not left waiting for ever.
    EXPECT_EQ(attendreLeFutur(derriere), std::nullopt);
    EXPECT_FALSE(lecture_->filEnMarche());
    EXPECT_TRUE(journalContient(QStringLiteral("recherche: isolat torv-lecture MORT")));

    EXPECT_EQ(titre(attendreLeFutur(chercher("encore"))), u"encore");
    EXPECT_EQ(lecture_->filsLances(), 2);
}

TEST_F(LectureIsoleeTest, ModeEnfantEtFrancaisDuDepot)
{
    attendreLeFutur(chercher("un"));
    attendreLeFutur(chercher("deux", false, true));
    attendreLeFutur(chercher("trois", true, true));
    attendreLeFutur(chercher("quatre", true, false));
    const std::vector<Vue> vues = banc_->lues();
    ASSERT_EQ(vues.size(), 4u);
    EXPECT_FALSE(vues[0].enfant);
    EXPECT_TRUE(vues[1].francais);
    // French-only only filters; kids mode empties the repository's memos.
    EXPECT_EQ(vues[1].generation, vues[0].generation);
    EXPECT_TRUE(vues[2].enfant);
    EXPECT_GT(vues[2].generation, vues[1].generation);
    EXPECT_EQ(vues[3].generation, vues[2].generation);
    EXPECT_FALSE(vues[3].francais);
}

using LectureDuConteneur = AvecJournal;

TEST_F(LectureDuConteneur, OuverteAuPremierUsageFermeeAvecLui)
{
    std::unique_ptr<TorvDb> db = TorvDb::open(chemin());
    {
        Conteneur conteneur;
        donnerLesValeurs(conteneur, chemin(), chemin(QStringLiteral("tmp")), *db);
        EXPECT_EQ(&conteneur.lire(porteDesLecturesProvider), &conteneur.lire(porteDesLecturesProvider));
        EXPECT_FALSE(conteneur.existe(rechercheIsoleeProvider));
        LectureIsolee &lecture = conteneur.lire(rechercheIsoleeProvider);
        EXPECT_TRUE(lecture.filEnMarche());
        EXPECT_FALSE(lecture.ferme());
        conteneur.disposer();
    }
    {
        // Without a database folder there is no search worker.
        Conteneur conteneur;
        donnerLesValeurs(conteneur, std::nullopt, chemin(QStringLiteral("tmp")), *db);
        EXPECT_THROW(conteneur.lire(rechercheIsoleeProvider), ErreurNonImplementee);
    }
    db.reset();
}

} // namespace
