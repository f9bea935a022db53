// labels: db
// The live memory over a real live catalogue with a day of guide: its batches
// of now/next pairs and guide rows (what goes out, when, and what comes
// back), the pause after an answer of nothing, kept identity for unchanged
// data, the two size limits, the end tolerance and catalogue version of rows,
// and the preloads of the live page and the guide. An executor that holds
// requests shows what is sent and runs the real requests on the file; the
// real "torv-geste" worker answers the end-to-end cases.
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "support/boucle_du_fil.h"
#include "support/chaines_du_direct.h"
#include "support/executeur_retenu.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

// The first n channels that have a guide, with their EPG ids in capitals (the
// memory keys them in lower case).
std::vector<PaireDuDirect> chainesGuidees(int n, int depuis = 0)
{
    std::vector<PaireDuDirect> chaines;
    for (int i = depuis; qsizetype(chaines.size()) < n; ++i) {
        if (chaineIdentifiee(i) && !chaineSeparatrice(i))
            chaines.push_back({QStringLiteral("CH%1.FR").arg(i), 1});
    }
    return chaines;
}

using Antennes = QHash<QString, MaintenantEtEnsuite>;
using Lignes = QHash<QString, std::vector<EpgEntry>>;

QString cle(const PaireDuDirect &c) { return cleDuDirect(c.epgId, c.sourceId); }

// Lets the turn end and the steps it planned run.
void finirLeTour()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

EpgEntry programme(const QString &titre, int heure, std::optional<QString> descr = std::nullopt)
{
    const QDateTime debut(QDate(2026, 3, 10), QTime(heure, 0));
    return EpgEntry{QStringLiteral("ch1.fr"), debut, debut.addSecs(3600), titre, std::move(descr)};
}

class MemoireDuDirectTest : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        maintenant_ = QDateTime::currentDateTime();
        remplirChainesDuDirect(c(), {.chaines = 400, .categories = 4,
                                                  .debutDuGuide = maintenant_.toSecsSinceEpoch() / 3600 * 3600 - 12 * 3600});
    }
    int lignesDuJournalAvec(const QString &morceau) const
    {
        int n = 0;
        for (const QString &ligne : journal())
            n += ligne.contains(morceau) ? 1 : 0;
        return n;
    }

    QDateTime maintenant_;
};

// Requests held by the test, run on the file on the test's thread, with the
// wall clock held still (a minute that turns would want every channel again).
class MemoireRetenue : public MemoireDuDirectTest {
protected:
    void SetUp() override
    {
        MemoireDuDirectTest::SetUp();
        horloge_ = std::make_unique<HorlogeMuraleFactice>(maintenant_);
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        executeur_ = std::make_unique<ExecuteurRetenu>(env_.get());
        memoire_ = std::make_unique<MemoireDuDirect>(*executeur_, [this] { return ContexteDeFond{.generation = generation_}; });
    }
    void TearDown() override
    {
        memoire_.reset();
        executeur_.reset();
        env_.reset();
        horloge_.reset();
        MemoireDuDirectTest::TearDown();
    }
    qsizetype paires(qsizetype i) const { return qsizetype(executeur_->demande<DemandeAntennes>(i)->paires.size()); }

    int generation_ = 5;
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> executeur_;
    std::unique_ptr<MemoireDuDirect> memoire_;
};

TEST_F(MemoireRetenue, CentAntennesEnDeuxLotsApresLeTour)
{
    MemoireDuDirect &m = *memoire_;
    const std::vector<PaireDuDirect> chaines = chainesGuidees(100);
    for (const PaireDuDirect &c : chaines)
        EXPECT_EQ(m.antenne(c.epgId, c.sourceId), nullptr);
    // Read again in the same frame: still one want each, and nothing sent yet.
    m.antenne(chaines[0].epgId, 1);
    EXPECT_EQ(m.antennesVoulues().size(), 100);
    EXPECT_EQ(executeur_->recues(), 0);

    finirLeTour();
    ASSERT_EQ(executeur_->recues(), 1);
    EXPECT_EQ(executeur_->type(0), u"DemandeAntennes");
    EXPECT_EQ(executeur_->file(0), u"chaines.antennes");
    EXPECT_EQ(executeur_->priorite(0), 5);
    EXPECT_EQ(paires(0), 64);
    EXPECT_EQ(executeur_->demande<DemandeAntennes>(0)->paires.front(), chaines.front());
    EXPECT_EQ(m.antennesVoulues().size(), 36);
    // A channel of the batch out is not wanted again; the rest waits for the answer.
    m.antenne(chaines[3].epgId, 1);
    EXPECT_EQ(m.antennesVoulues().size(), 36);
    finirLeTour();
    EXPECT_EQ(executeur_->recues(), 1);

    // Once the answer is stored the 36 go out at once.
    executeur_->repondre(0);
    EXPECT_EQ(m.antennesGardees(), 64);
    EXPECT_EQ(m.versionDesAntennes(), 1);
    ASSERT_EQ(executeur_->recues(), 2);
    EXPECT_EQ(paires(1), 36);
    executeur_->repondre(1);
    EXPECT_EQ(m.antennesGardees(), 100);
    EXPECT_EQ(m.versionDesAntennes(), 2);

    // Kept for this minute: read without being wanted again.
    const MemoireDuDirect::Paire paire = m.antenne(chaines[0].epgId, 1);
    ASSERT_TRUE(paire && paire->first);
    EXPECT_TRUE(paire->first->isNow(maintenant_));
    EXPECT_TRUE(m.antennesVoulues().isEmpty());
    m.anticiperAntennes(chaines);
    EXPECT_TRUE(m.antennesVoulues().isEmpty());

    // The next minute: the old pair is still answered, and wanted again.
    horloge_->poser(maintenant_.addSecs(60));
    EXPECT_EQ(m.antenne(chaines[0].epgId, 1), paire);
    EXPECT_THAT(m.antennesVoulues(), ::testing::ElementsAre(cle(chaines[0])));
}

TEST_F(MemoireRetenue, UneReponseDeRienMetEnPauseJusquaReprendre)
{
    MemoireDuDirect &m = *memoire_;
    const std::vector<PaireDuDirect> chaines = chainesGuidees(100);
    for (const PaireDuDirect &c : chaines)
        m.antenne(c.epgId, c.sourceId);
    finirLeTour();
    executeur_->abandonner(0);
    EXPECT_TRUE(m.antennesEnPause());
    EXPECT_EQ(lignesDuJournalAvec(QStringLiteral("direct: antennes des chaines sans reponse de l isolat de geste (64 cartes)")), 1);
    // Paused: wants pile up (one per channel) and nothing goes out, not even
    // after `reprendre`, until the next read.
    for (const PaireDuDirect &c : chainesGuidees(10, 1000))
        m.antenne(c.epgId, c.sourceId);
    m.antenne(chaines[99].epgId, 1);
    finirLeTour();
    EXPECT_EQ(executeur_->recues(), 1);
    m.reprendre();
    finirLeTour();
    EXPECT_EQ(executeur_->recues(), 1);
    // The lost batch is wanted again only when read again.
    m.antenne(chaines[0].epgId, 1);
    finirLeTour();
    ASSERT_EQ(executeur_->recues(), 2);
    EXPECT_EQ(paires(1), 36 + 10 + 1);
    executeur_->repondre(1);
    EXPECT_EQ(m.antennesGardees(), 47);
}

TEST_F(MemoireRetenue, UnePaireInchangeeGardeSonObjetEtRenouvelleSaMinute)
{
    MemoireDuDirect &m = *memoire_;
    const QString k = cleDuDirect(QStringLiteral("ch1.fr"), 1);
    const MaintenantEtEnsuite paire{programme(QStringLiteral("Journal"), 20), programme(QStringLiteral("Film"), 21)};
    EXPECT_TRUE(m.poserAntennes(Antennes{{k, paire}}));
    EXPECT_EQ(m.versionDesAntennes(), 1);
    const MemoireDuDirect::Paire gardee = m.antenne(QStringLiteral("CH1.fr"), 1);
    ASSERT_TRUE(gardee);

    // A minute later the same programmes: same object, same version, fresh minute.
    horloge_->poser(maintenant_.addSecs(60));
    EXPECT_FALSE(m.poserAntennes(Antennes{{k, MaintenantEtEnsuite(paire)}}));
    EXPECT_EQ(m.versionDesAntennes(), 1);
    m.anticiperAntennes({{QStringLiteral("ch1.fr"), 1}});
    EXPECT_TRUE(m.antennesVoulues().isEmpty());
    EXPECT_EQ(m.antenne(QStringLiteral("ch1.fr"), 1), gardee);

    // Any field that differs makes a new pair.
    struct Cas {
        const char *nom;
        MaintenantEtEnsuite paire;
    };
    MaintenantEtEnsuite autreChaine = paire;
    autreChaine.first->channelId = QStringLiteral("ch2.fr");
    MaintenantEtEnsuite autreFin = paire;
    autreFin.second->stop = autreFin.second->stop.addSecs(60);
    for (const Cas &c : {Cas{"description", {programme(QStringLiteral("Journal"), 20, QStringLiteral("Infos")), paire.second}},
                         Cas{"titre", {paire.first, programme(QStringLiteral("Autre"), 21)}},
                         Cas{"suivant absent", {paire.first, std::nullopt}},
                         Cas{"canal", autreChaine}, Cas{"fin", autreFin}}) {
        m.poserAntennes(Antennes{{k, paire}});
        const MemoireDuDirect::Paire avant = m.antenne(QStringLiteral("ch1.fr"), 1);
        const int version = m.versionDesAntennes();
        EXPECT_TRUE(m.poserAntennes(Antennes{{k, c.paire}})) << c.nom;
        EXPECT_EQ(m.versionDesAntennes(), version + 1) << c.nom;
        EXPECT_NE(m.antenne(QStringLiteral("ch1.fr"), 1), avant) << c.nom;
    }
}

TEST_F(MemoireRetenue, MilleCinqCentsAntennesAuPlus)
{
    MemoireDuDirect &m = *memoire_;
    const auto k = [](int i) { return cleDuDirect(QStringLiteral("x%1").arg(i), 1); };
    for (int i = 0; i < 1500; ++i)
        m.poserAntennes(Antennes{{k(i), MaintenantEtEnsuite{}}});
    EXPECT_EQ(m.antennesGardees(), 1500);
    // Read just before, the oldest stays; the next oldest goes.
    m.antenne(QStringLiteral("x0"), 1);
    m.poserAntennes(Antennes{{k(1500), MaintenantEtEnsuite{}}});
    EXPECT_EQ(m.antennesGardees(), 1500);
    EXPECT_TRUE(m.antenne(QStringLiteral("x0"), 1));
    EXPECT_FALSE(m.antenne(QStringLiteral("x1"), 1));
    EXPECT_TRUE(m.antenne(QStringLiteral("x2"), 1));

    const auto fenetre = fenetreDuGuide(maintenant_);
    for (int i = 0; i < 801; ++i)
        m.poserProgrammes(Lignes{{k(i), std::vector<EpgEntry>{}}}, fenetre.first, fenetre.second, 5);
    EXPECT_EQ(m.lignesGardees(), 800);
    EXPECT_FALSE(m.programmes(QStringLiteral("x0"), 1, fenetre.first, fenetre.second, 5));
    EXPECT_TRUE(m.programmes(QStringLiteral("x1"), 1, fenetre.first, fenetre.second, 5));
}

TEST_F(MemoireRetenue, LignesParFenetreEtVersionDuCatalogue)
{
    MemoireDuDirect &m = *memoire_;
    const QDate jour(2026, 3, 10);
    const QDateTime dixHuit(jour, QTime(18, 0)), vingt(jour, QTime(20, 0));
    const std::vector<EpgEntry> rangee{programme(QStringLiteral("Journal"), 18), programme(QStringLiteral("Film"), 19)};
    const PaireDuDirect un{QStringLiteral("ch1.fr"), 1}, deux{QStringLiteral("ch2.fr"), 1}, trois{QStringLiteral("ch3.fr"), 1};
    EXPECT_TRUE(m.poserProgrammes(Lignes{{cle(un), rangee}, {cle(deux), rangee}, {cle(trois), rangee}}, dixHuit, vingt, 7));
    EXPECT_EQ(m.versionDesLignes(), 1);

    struct Cas {
        const char *nom;
        PaireDuDirect chaine;
        QDateTime debut, fin;
        int generation;
        bool voulue;
    };
    for (const Cas &c : {Cas{"jusqu a 20:04", un, dixHuit, QDateTime(jour, QTime(20, 4)), 7, false},
                         Cas{"plus tot dans la fenetre", un, dixHuit.addSecs(1800), vingt, 7, false},
                         Cas{"jusqu a 20:06", un, dixHuit, QDateTime(jour, QTime(20, 6)), 7, true},
                         Cas{"des 17:59", deux, dixHuit.addSecs(-60), vingt, 7, true},
                         Cas{"version 8", trois, dixHuit, vingt, 8, true}}) {
        const MemoireDuDirect::Programmes lues = m.programmes(c.chaine.epgId, 1, c.debut, c.fin, c.generation);
        // Answered even when wanted again.
        ASSERT_TRUE(lues) << c.nom;
        EXPECT_EQ(lues->size(), 2u) << c.nom;
        EXPECT_EQ(m.lignesVoulues().contains(cle(c.chaine)), c.voulue) << c.nom;
    }
    // One request for the three, read with the last window asked for.
    EXPECT_EQ(executeur_->recues(), 0);
    finirLeTour();
    ASSERT_EQ(executeur_->recues(), 1);
    EXPECT_EQ(executeur_->file(0), u"guide.programmes");
    EXPECT_EQ(executeur_->priorite(0), 5);
    const DemandeProgrammesDuGuide *demande = executeur_->demande<DemandeProgrammesDuGuide>(0);
    EXPECT_EQ(demande->paires, (std::vector<PaireDuDirect>{un, deux, trois}));
    EXPECT_EQ(demande->debut, dixHuit);
    EXPECT_EQ(demande->fin, vingt);

    // The answer is stored under the version of that window: the same rows
    // keep their object; the rows of the first channel changed.
    const MemoireDuDirect::Programmes avant = m.programmes(QStringLiteral("ch2.fr"), 1, dixHuit, vingt, 7);
    const Lignes reponse{{cle(un), {rangee[0]}}, {cle(deux), rangee}, {cle(trois), rangee}};
    executeur_->repondreAvec<DemandeProgrammesDuGuide>(0, reponse);
    EXPECT_EQ(m.versionDesLignes(), 2);
    EXPECT_EQ(m.programmes(QStringLiteral("ch2.fr"), 1, dixHuit, vingt, 8), avant);
    EXPECT_EQ(m.programmes(QStringLiteral("ch1.fr"), 1, dixHuit, vingt, 8)->size(), 1u);
    EXPECT_TRUE(m.lignesVoulues().isEmpty());
    EXPECT_FALSE(m.poserProgrammes(reponse, dixHuit, vingt, 8));
    EXPECT_EQ(m.versionDesLignes(), 2);

    // Asking ahead wants only channels without rows, even stale ones are left alone.
    m.anticiperProgrammes({un, {QStringLiteral("ch4.fr"), 1}}, dixHuit, vingt, 9);
    EXPECT_THAT(m.lignesVoulues(), ::testing::ElementsAre(cleDuDirect(QStringLiteral("ch4.fr"), 1)));
    // An answer of nothing pauses the rows and says so.
    finirLeTour();
    executeur_->abandonner(1);
    EXPECT_TRUE(m.lignesEnPause());
    EXPECT_FALSE(m.antennesEnPause());
    EXPECT_EQ(lignesDuJournalAvec(QStringLiteral("direct: programmes du guide sans reponse de l isolat de geste (1 lignes)")), 1);
}

TEST_F(MemoireRetenue, LeTourFiniEnvoieAvantLesEvenementsEnAttente)
{
    QObject recepteur;
    qsizetype vuesParLEvenement = -1;
    QMetaObject::invokeMethod(&recepteur, [&] { vuesParLEvenement = executeur_->recues(); }, Qt::QueuedConnection);
    memoire_->antenne(QStringLiteral("ch1.fr"), 1);
    memoire_->programmes(QStringLiteral("ch1.fr"), 1, maintenant_, maintenant_.addSecs(3600), 5);
    ASSERT_TRUE(tournerJusqua([&] { return vuesParLEvenement >= 0; }));
    // One request per kind, both sent before the event that was already waiting.
    EXPECT_EQ(vuesParLEvenement, 2);
    EXPECT_EQ(executeur_->type(0), u"DemandeAntennes");
    EXPECT_EQ(executeur_->type(1), u"DemandeProgrammesDuGuide");
}

TEST_F(MemoireRetenue, PrechargementsDesPages)
{
    HorlogeFactice monotone;
    MemoireDuDirect &m = *memoire_;
    const QString regard = QStringLiteral("1|0");
    for (const char *route : {"/films", "/", "/guide/x", "/live/"})
        m.approcher(QString::fromLatin1(route), std::nullopt, 3, regard);
    EXPECT_EQ(executeur_->recues(), 0);

    m.approcher(QStringLiteral("/live"), std::nullopt, 3, regard);
    ASSERT_EQ(executeur_->recues(), 1);
    EXPECT_EQ(executeur_->type(0), u"DemandeChaines");
    EXPECT_EQ(executeur_->file(0), u"prechargement");
    EXPECT_EQ(executeur_->priorite(0), 3);
    EXPECT_TRUE(executeur_->demande<DemandeChaines>(0)->prechargement);
    EXPECT_FALSE(executeur_->demande<DemandeChaines>(0)->recherche);
    // Not twice while out.
    m.approcher(QStringLiteral("/live"), std::nullopt, 3, regard);
    EXPECT_EQ(executeur_->recues(), 1);
    executeur_->repondre(0);
    const MemoireDuDirect::Retenue<DonneesChaines> *liste = m.chaines(regard);
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->generationDuDepot, 3);
    EXPECT_FALSE(liste->donnees->chaines.empty());
    EXPECT_FALSE(m.chaines(QStringLiteral("2|0")));
    // Its now/next pairs are kept.
    EXPECT_EQ(m.antennesGardees(), liste->donnees->antennes.size());
    EXPECT_GT(m.antennesGardees(), 0);

    // Within 60 s, same route key and generation: nothing; another route key
    // or generation: again.
    monotone.avancerMs(59'000);
    m.approcher(QStringLiteral("/live"), std::nullopt, 3, regard);
    EXPECT_EQ(executeur_->recues(), 1);
    m.approcher(QStringLiteral("/live"), std::nullopt, 3, QStringLiteral("2|0"));
    ASSERT_EQ(executeur_->recues(), 2);
    executeur_->repondre(1);
    EXPECT_FALSE(m.chaines(regard));
    ASSERT_TRUE(m.chaines(QStringLiteral("2|0")));
    m.approcher(QStringLiteral("/live"), std::nullopt, 4, QStringLiteral("2|0"));
    EXPECT_EQ(executeur_->recues(), 3);
    executeur_->abandonner(2); // dropped silently
    EXPECT_FALSE(m.antennesEnPause());
    EXPECT_EQ(m.chaines(QStringLiteral("2|0"))->generationDuDepot, 3);
    // 60 s after the last stored preload: again.
    monotone.avancerMs(60'000);
    m.approcher(QStringLiteral("/live"), std::nullopt, 3, QStringLiteral("2|0"));
    EXPECT_EQ(executeur_->recues(), 4);

    // The guide: its lists, the opening category chosen from the last one,
    // the window of now and the rows of the first 12 channels.
    m.approcher(QStringLiteral("/guide"), QStringLiteral("c2"), 3, regard);
    ASSERT_EQ(executeur_->recues(), 5);
    const DemandeGuide *guide = executeur_->demande<DemandeGuide>(4);
    ASSERT_TRUE(guide);
    EXPECT_EQ(executeur_->file(4), u"prechargement");
    EXPECT_EQ(executeur_->priorite(4), 3);
    EXPECT_TRUE(guide->prechargement && guide->avecListes && guide->choisirOuverture);
    EXPECT_EQ(guide->categoriePreferee, u"c2");
    EXPECT_EQ(guide->limite, 12);
    const auto fenetre = fenetreDuGuide(maintenant_);
    EXPECT_EQ(guide->debut, fenetre.first);
    EXPECT_EQ(guide->fin, fenetre.second);
    // The rows are stored under the catalogue version of the request's context.
    generation_ = 6;
    executeur_->repondre(4);
    const MemoireDuDirect::Retenue<DonneesGuide> *g = m.guide(regard);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->donnees->categorie, u"c2");
    EXPECT_EQ(g->donnees->programmes.size(), 12);
    EXPECT_EQ(m.lignesGardees(), 12);
    const Channel &premiere = g->donnees->chaines.front();
    EXPECT_TRUE(m.programmes(*premiere.epgId, premiere.sourceId, fenetre.first, fenetre.second, 5));
    EXPECT_TRUE(m.lignesVoulues().isEmpty());
    m.approcher(QStringLiteral("/guide"), QStringLiteral("c2"), 3, regard);
    EXPECT_EQ(executeur_->recues(), 5);
}

// The real gesture worker answers both kinds end to end.
TEST_F(MemoireDuDirectTest, LotsSurLeVraiFilDeGeste)
{
    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    MemoireDuDirect m(geste, [] { return ContexteDeFond{}; });
    const std::vector<PaireDuDirect> chaines = chainesGuidees(100);
    const auto fenetre = fenetreDuGuide(maintenant_);
    for (const PaireDuDirect &c : chaines) {
        m.antenne(c.epgId, c.sourceId);
        m.programmes(c.epgId, c.sourceId, fenetre.first, fenetre.second, 0);
    }
    ASSERT_TRUE(tournerJusqua([&] { return m.antennesGardees() == 100 && m.lignesGardees() == 100; }, 60000));
    // Two stores of each kind: 64, then 36.
    EXPECT_EQ(m.versionDesAntennes(), 2);
    EXPECT_EQ(m.versionDesLignes(), 2);
    const MemoireDuDirect::Paire paire = m.antenne(chaines[50].epgId, 1);
    ASSERT_TRUE(paire && paire->first && paire->second);
    EXPECT_EQ(paire->second->start, paire->first->stop);
    const MemoireDuDirect::Programmes rangee = m.programmes(chaines[50].epgId, 1, fenetre.first, fenetre.second, 0);
    ASSERT_TRUE(rangee);
    EXPECT_GE(rangee->size(), 13u);
    EXPECT_LT(rangee->front().start, fenetre.first.addSecs(3600));
    EXPECT_TRUE(std::is_sorted(rangee->begin(), rangee->end(),
                               [](const EpgEntry &a, const EpgEntry &b) { return a.start < b.start; }));
    EXPECT_EQ(lignesDuJournalAvec(QStringLiteral("sans reponse")), 0);
}

} // namespace
