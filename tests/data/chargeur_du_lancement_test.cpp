// labels: unit
// The launch loader against a scripted launch work, in simulated time: the
// 120 s network ceiling, the 180 s local safety net, the wait for the network
// and the dead address, the notice hold, disposal, and the stored history.
#include "core/erreur.h"
#include "core/ouvreur_secrets.h"
#include "data/chargement/chargeur_du_lancement.h"
#include "support/journal_de_test.h"
#include "support/temps_simule.h"
#include "support/travaux_scriptes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using E = EtapeDeChargement;
using Suivi = TravauxDuLancement::Suivi;

namespace {
// What the loader published, with the simulated time of each state.
struct Releve {
    qint64 t;
    EtatDuChargement etat;
};

// A test sets the scripted answers in `travaux_` after SetUp has already built the loader on it,
// so the loader has to work on this same object. It then runs the launch in simulated time and
// checks three records: the calls made, the states published and the log lines.
class Chargeur : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // The simulated clock exists before the loader is built and is dropped after it, so the
        // loader does not outlive the time it runs on.
        temps_ = std::make_unique<TempsSimule>();
        chargeur_ = std::make_unique<ChargeurDuLancement>(ReglesDAttente{}, travaux_);
        // The connection has no context object, so it lasts as long as the loader. TearDown
        // destroys the loader while `releves_` and `temps_` are still there for the lambda to use.
        QObject::connect(chargeur_.get(), &ChargeurDuLancement::etatChange,
                         [this] { releves_.append({temps_->maintenantMs(), chargeur_->etat()}); });
    }
    void TearDown() override
    {
        chargeur_.reset();
        temps_.reset();
        AvecJournal::TearDown();
    }

    // Starts the launch; `fin_` holds the outcome once `lancer` has ended.
    void lancer()
    {
        // This closure is a temporary that is gone at the end of the statement, while the
        // coroutine runs on. Parameters are kept in the coroutine's own frame and captures would
        // not be, so everything comes in as arguments; the references name fixture members, which
        // stay alive.
        tache_ = [](ChargeurDuLancement &c, std::optional<SortieDeChargement> &fin,
                    qint64 &finA, TempsSimule &temps) -> QCoro::Task<> {
            auto lancement = c.lancer();
            const SortieDeChargement s = co_await lancement;
            // The time is stored before the outcome, because the waits watch `fin_`: once it has a
            // value, `finA_` is set too.
            finA = temps.maintenantMs();
            fin = s;
        }(*chargeur_, fin_, finA_, *temps_);
    }
    // The limit is simulated time, so an hour costs no real hour. It has to exceed the longest
    // wait a test scripts.
    SortieDeChargement lancerJusquAuBout(std::chrono::milliseconds limite = 1h)
    {
        lancer();
        EXPECT_TRUE(temps_->tournerJusqua([this] { return fin_.has_value(); }, limite));
        // Without an outcome the expectation above has already failed the test; `fini` is only a
        // filler so that there is something to return.
        return fin_.value_or(SortieDeChargement::fini);
    }

    QStringList lignes(const QString &prefixe) const
    {
        QStringList r;
        for (const QString &l : journal())
            if (l.startsWith(prefixe))
                r << l;
        return r;
    }
    // The last screen summary in the log, or an empty string when none was written, which is what
    // the disposal test checks for.
    QString resume() const
    {
        const QStringList r = lignes(QStringLiteral("chargement: ecran montre "));
        return r.isEmpty() ? QString() : r.last();
    }
    // Simulated time of the first state showing `avis`.
    std::optional<qint64> premierAvis(AvisDeChargement avis) const
    {
        // States are kept in the order they were published, so the first match is the earliest.
        // This also finds a notice that a later state has cleared.
        for (const Releve &r : releves_)
            if (r.etat.avis == avis)
                return r.t;
        return std::nullopt;
    }

    TravauxScriptes travaux_;
    std::unique_ptr<TempsSimule> temps_;
    std::unique_ptr<ChargeurDuLancement> chargeur_;
    QList<Releve> releves_;
    std::optional<QCoro::Task<>> tache_;
    std::optional<SortieDeChargement> fin_;
    // Stays at -1 until the launch has ended.
    qint64 finA_ = -1;
};

TEST_F(Chargeur, PlanVideSynchroPuisAccueil)
{
    travaux_.dureeSynchro = 10s; // held for 3 s only
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::fini);
    // The exact order matters. "disque" is called here because no import ran; the offline test,
    // where an import ends well, expects no such call.
    EXPECT_EQ(travaux_.appels, (QStringList{QStringLiteral("synchro"), QStringLiteral("disque"),
                                            QStringLiteral("accueil"), QStringLiteral("fiches"),
                                            QStringLiteral("affiches"), QStringLiteral("gpu")}));
    // The very first state already holds the list of lines to show: with no import and no guide
    // due, only two remain.
    EXPECT_EQ(releves_.front().etat.lignes, (QList<LigneDeChargement>{LigneDeChargement::synchro, LigneDeChargement::accueil}));
    EXPECT_EQ(chargeur_->etat().progres, 1.0);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: plan 0 import(s), 0 guide(s), profil -")));
    EXPECT_THAT(resume().toStdString(), HasSubstr("synchro 3000ms ; disque 0ms ; accueil et pages 100ms ; fiches 0ms "
                                                  "(12) ; affiches 0ms (9) ; gpu 0ms ; sortie=fini ; entree: aucun "
                                                  "travail lourd"));
    // Fatal on failure, since `front()` on an empty list is undefined.
    ASSERT_EQ(travaux_.histoires.size(), 1);
    // The history keeps the time really waited, 3000 ms, and not the 10 s the scripted synchro
    // would have taken.
    EXPECT_EQ(travaux_.histoires.front().durees.value(QStringLiteral("synchro")), 3000);
    EXPECT_EQ(travaux_.histoires.front().durees.value(QStringLiteral("accueil")), 100);
}

TEST_F(Chargeur, ImportMuetCentVingtSecondesAvecUnCatalogue)
{
    const QDateTime hier = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    travaux_.planDonne->importsDus = {due(1, SourceKind::xtream, hier), due(2, SourceKind::m3u)};
    // Only source 3 is listed, yet the summary below has guides for 1, 2 and 3: a due import
    // brings the guide of its own source with it.
    travaux_.planDonne->guidesDus = {due(3, SourceKind::m3u)};
    travaux_.import = muetSurLesFilms;
    // What the scripted work reports as still running at the end; it comes back as the last words
    // of the summary.
    travaux_.enFond = {QStringLiteral("import")};

    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::plafond);

    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: PLAFOND - 120 s sans un octet pendant l import (etape "
                                                   "films) : abandonne, entree sur le catalogue existant")));
    // A silent network import is cancelled, unlike a stuck local step, which is left to finish.
    EXPECT_EQ(travaux_.annulations, 1);
    // The ceiling ends the network part of the whole launch: source 2 is not tried after source 1
    // has used up the wait.
    EXPECT_EQ(travaux_.appels.filter(QStringLiteral("importer")), QStringList{QStringLiteral("importer 1")});
    EXPECT_TRUE(travaux_.appels.filter(QStringLiteral("guide")).isEmpty());
    const QString r = resume();
    EXPECT_THAT(r.toStdString(), HasSubstr("import source 1 "));
    // The cut-off "120" matches any 120 xxx ms, so the test does not depend on the exact moment
    // the silence is noticed.
    EXPECT_THAT(r.toStdString(), HasSubstr("ms plafond (connexion 300, chaines 700, films 120"));
    EXPECT_THAT(r.toStdString(), HasSubstr("import source 2 0ms saute ; guide source 1 0ms saute ; guide source 2 "
                                           "0ms saute ; guide source 3 0ms saute"));
    EXPECT_THAT(r.toStdString(), HasSubstr("sortie=plafond ; entree: encore en fond import"));

    // The notice is put off with the date of the catalogue entered on, and stays 2.5 s.
    const auto reporte = premierAvis(AvisDeChargement::reporte);
    ASSERT_TRUE(reporte.has_value());
    // About 1 s of connexion and chaines (300 + 700 ms), then 120 s of silence, gives 121 s at the
    // earliest.
    EXPECT_GE(*reporte, 121'000);
    EXPECT_EQ(chargeur_->etat().avis, AvisDeChargement::reporte);
    EXPECT_EQ(chargeur_->etat().dateCatalogue, hier);
    EXPECT_EQ(chargeur_->etat().source, QStringLiteral("source 1")); // three sources: names shown
    // The launch may not end until the notice has been on screen for its 2500 ms, plus a further
    // 150 ms.
    EXPECT_GE(finA_ - *reporte, 2500 + 150);
    // Slow after 8 s of silence, before the ceiling.
    const auto lent = std::find_if(releves_.cbegin(), releves_.cend(), [](const Releve &x) { return x.etat.lent; });
    ASSERT_NE(lent, releves_.cend());
    // The silence starts about 1010 ms in, so the slow state is due near 9010 ms, give or take
    // 260.
    EXPECT_NEAR(double(lent->t), 1010 + 8000, 260);
    // Nothing of the cancelled import was stored as a duration.
    EXPECT_FALSE(travaux_.histoires.front().durees.contains(QStringLiteral("import")));
    // The chaines stage had finished before the cut, so its byte count is kept although the import
    // as a whole has no duration.
    EXPECT_EQ(travaux_.histoires.front().comptes.value(QStringLiteral("octets.1.chaines")), 40'000);
}

// The opener while the keyring holding the key is locked: sealed values stay as stored.
class OuvreurVerrouille final : public OuvreurDeSecrets {
public:
    QString ouvrir(const QString &stocke) const override { return stocke; }
    bool verrouille() const override { return true; }
};

TEST_F(Chargeur, TrousseauVerrouilleLaSourceAttendSansEtreImportee)
{
    installerOuvreurDeSecrets(std::make_shared<OuvreurVerrouille>());
    const QDateTime hier = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SourceDue fermee = due(1, SourceKind::xtream, hier);
    // The locked opener hands this value back unchanged, still sealed, which marks the source as
    // unusable for now. Source 2 goes through under the same locked opener because its password is
    // plain.
    fermee.source.password = QStringLiteral("qsc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    SourceDue enClair = due(2, SourceKind::xtream, hier);
    enClair.source.password = QStringLiteral("hunter2"); // written before sealing: needs no key
    travaux_.planDonne->importsDus = {fermee, enClair, due(3, SourceKind::m3u)};
    // The guide of the locked source is due as well, to check that it is held back along with the
    // import.
    travaux_.planDonne->guidesDus = {fermee};

    // A source skipped for a locked keyring does not count as a failure: the outcome is still
    // `fini`.
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::fini);
    // Removed by hand before the checks. The expectation above does not return on failure, so this
    // line is reached either way.
    installerOuvreurDeSecrets(nullptr);

    EXPECT_EQ(travaux_.appels.filter(QStringLiteral("importer")),
              (QStringList{QStringLiteral("importer 2"), QStringLiteral("importer 3")}));
    EXPECT_TRUE(travaux_.appels.filter(QStringLiteral("guide 1")).isEmpty());
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: source 1 sautee - trousseau verrouille, son catalogue "
                                                   "reste tel quel")));
    EXPECT_THAT(resume().toStdString(), HasSubstr("import source 1 0ms verrouille"));
    const auto avis = premierAvis(AvisDeChargement::trousseauVerrouille);
    ASSERT_TRUE(avis.has_value());
    // `premierAvis` gives only the time, so the state itself is looked up again; the assertion
    // above guarantees that the search finds one.
    const auto releve = std::find_if(releves_.cbegin(), releves_.cend(), [](const Releve &r) {
        return r.etat.avis == AvisDeChargement::trousseauVerrouille;
    });
    EXPECT_EQ(releve->etat.dateCatalogue, hier);
    EXPECT_EQ(releve->etat.source, QStringLiteral("source 1"));
}

TEST_F(Chargeur, ImportMuetSansCatalogueNestJamaisAbandonne)
{
    travaux_.planDonne->catalogueVide = true;
    travaux_.planDonne->importsDus = {due(1, SourceKind::xtream)};
    travaux_.import = muetSurLesFilms;
    lancer();
    // 400 s is more than three times the network ceiling. With an empty catalogue there is nothing
    // to enter on, so the loader goes on waiting.
    EXPECT_FALSE(temps_->tournerJusqua([this] { return fin_.has_value(); }, 400s));
    // Read before the test itself calls `annulerImport`, so any count here would come from the
    // loader.
    EXPECT_EQ(travaux_.annulations, 0);
    EXPECT_TRUE(chargeur_->etat().lent);
    EXPECT_TRUE(lignes(QStringLiteral("chargement: PLAFOND")).isEmpty());
    // The launch is still suspended at this point. Disposal and the end of the import let it
    // finish before TearDown destroys the loader.
    chargeur_->dispose();
    travaux_.annulerImport(); // the import ends by itself
    EXPECT_TRUE(temps_->tournerJusqua([this] { return fin_.has_value(); }, 1s));
}

TEST_F(Chargeur, EtapeLocaleSansProgresCentQuatreVingtsSecondes)
{
    travaux_.planDonne->importsDus = {due(1, SourceKind::m3u)};
    travaux_.import = [](TravauxScriptes &, SourceDue, Suivi suivi) -> QCoro::Task<IssueReseau> {
        suivi({.etape = E::liste, .octets = 10});
        co_await Sommeil{2s};
        // From this report on the stage is local work, so the 180 s net applies and not the 120 s
        // network ceiling.
        suivi({.etape = E::ecriture, .compte = 1});
        co_await Sommeil{1h}; // finishes long after, in the background
        co_return ok();
    };
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::plafond);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: FILET LOCAL - 180 s sans progres (etape ecriture) : "
                                                   "entree, le travail finit en fond")));
    EXPECT_EQ(travaux_.laissesFinir, 1);
    EXPECT_EQ(travaux_.annulations, 0);
    // 2 s of liste plus 180 s without progress: 182 xxx ms, matched by its first digits only.
    EXPECT_THAT(resume().toStdString(), HasSubstr("import source 1 182"));
    EXPECT_THAT(resume().toStdString(), HasSubstr("ms laisse en fond (liste 2000, ecriture 18"));
    EXPECT_THAT(resume().toStdString(), HasSubstr("guide source 1 0ms saute"));
    // Unlike the network ceiling, the local net puts no notice on screen, since the work is still
    // going on.
    EXPECT_FALSE(chargeur_->etat().avis.has_value());
    // Home steps run after it, under the local rule.
    EXPECT_THAT(travaux_.appels, Contains(QStringLiteral("gpu")));
}

TEST_F(Chargeur, AdresseMorteAlorsQueLeReseauRepond)
{
    travaux_.planDonne->catalogueVide = true;
    travaux_.planDonne->importsDus = {due(1, SourceKind::xtream)};
    travaux_.import = adresseMorte;
    // The probe says the network is up, so the blame falls on the source's address; with `false`
    // the loader would wait for the network instead.
    travaux_.sonde = [] { return true; };

    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::reparer);
    EXPECT_EQ(chargeur_->sourceAReparer(), 1);
    EXPECT_EQ(chargeur_->etat().avis, AvisDeChargement::reparerLaSource);
    // A missing progress is read as 1, which fails the check, so the state has to carry a real
    // value below 1.
    EXPECT_LT(chargeur_->etat().progres.value_or(1), 1.0); // the page opens the source instead
    const QStringList morte = lignes(QStringLiteral("chargement: ADRESSE MORTE"));
    ASSERT_EQ(morte.size(), 1);
    EXPECT_THAT(morte.front().toStdString(), HasSubstr("chargement: ADRESSE MORTE - la source 1 ne repond pas depuis "
                                                       "120 s alors que le reseau repond, et rien a montrer : "
                                                       "ouverture de la source pour correction ("));
    // Retried every 5 s (plus the attempt and the probe) for 120 s.
    const int essais = int(travaux_.appels.filter(QStringLiteral("importer")).size());
    // One cycle is 5000 ms of pause, 400 ms of attempt and about 50 ms for the probe: 120 000 /
    // 5450 gives 22, so 22 to 24 attempts are accepted.
    EXPECT_GE(essais, 120'000 / 5450);
    EXPECT_LE(essais, 120'000 / 5450 + 2);
    EXPECT_EQ(travaux_.sondes, essais); // one probe a cycle serves its records too
    // Logged once, although more than twenty cycles found the same thing.
    EXPECT_EQ(lignes(QStringLiteral("chargement: aucun catalogue, l adresse du fournisseur ne repond pas")).size(), 1);
    EXPECT_TRUE(premierAvis(AvisDeChargement::attenteDeLAdresse).has_value());
    // The summary shows the last attempt alone, 400 ms, and not the two minutes of retries.
    EXPECT_THAT(resume().toStdString(), HasSubstr("import source 1 400ms erreur (horsLigne ; connexion 400) ; sortie=reparer"));
    EXPECT_TRUE(travaux_.appels.filter(QStringLiteral("guide")).isEmpty());
}

TEST_F(Chargeur, HorsLigneAttendLeReseauEtNeJournaliseQueLesChangements)
{
    travaux_.planDonne->catalogueVide = true;
    travaux_.planDonne->importsDus = {due(1, SourceKind::xtream)};
    // Probe answers by cycle: absent, absent, present, present, absent, absent; the seventh attempt succeeds.
    const QList<bool> reponses{false, false, true, true, false, false};
    // The probe is counted before this runs, so the first one reads index 0. Past the end of the
    // list the answer falls back to absent.
    travaux_.sonde = [this, reponses] { return reponses.value(travaux_.sondes - 1, false); };
    travaux_.import = [](TravauxScriptes &t, SourceDue s, Suivi suivi) -> QCoro::Task<IssueReseau> {
        // The call being made is already in the list: attempts 1 to 6 see a count below 7 and
        // fail, the seventh succeeds.
        if (t.appels.filter(QStringLiteral("importer")).size() < 7) {
            auto echec = adresseMorte(t, s, suivi);
            co_return co_await echec;
        }
        suivi({.etape = E::connexion, .octets = 10});
        co_await Sommeil{1s};
        co_return ok();
    };

    // Failed attempts retried in a later turn are not recorded: the launch ends well.
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::fini);
    // The answers form three runs: absent, present, absent. Only a change is logged, hence two
    // offline lines here and one address line below.
    EXPECT_EQ(lignes(QStringLiteral("chargement: hors ligne et aucun catalogue - attente du reseau")).size(), 2);
    EXPECT_EQ(lignes(QStringLiteral("chargement: aucun catalogue, l adresse du fournisseur")).size(), 1);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: attente du reseau finie apres 6 tour(s) (import fait)")));
    EXPECT_TRUE(premierAvis(AvisDeChargement::attenteDuReseau).has_value());
    EXPECT_FALSE(chargeur_->sourceAReparer().has_value());
    // The successful attempt cleared the waiting notice; it never held the screen.
    EXPECT_FALSE(chargeur_->etat().avis.has_value());
    EXPECT_THAT(resume().toStdString(), HasSubstr("import source 1 1000ms (connexion 1000) ; guide source 1 200ms (300 "
                                                  "programmes) ; accueil et pages"));
    EXPECT_EQ(travaux_.appels.filter(QStringLiteral("disque")).size(), 0); // an import ended ok
}

TEST_F(Chargeur, JeteePendantLaPauseDEssai)
{
    travaux_.planDonne->catalogueVide = true;
    travaux_.planDonne->importsDus = {due(1, SourceKind::xtream)};
    travaux_.import = adresseMorte;
    travaux_.sonde = [] { return false; };
    lancer();
    ASSERT_TRUE(temps_->tournerJusqua(
        [this] { return chargeur_->etat().avis == AvisDeChargement::attenteDuReseau; }, 10s));
    // Moves well into the 5 s pause between two attempts, so that disposal falls in the middle of
    // it.
    temps_->avancer(1s);
    const qint64 jetee = temps_->maintenantMs();
    const int publies = int(releves_.size());
    chargeur_->dispose();
    // With 1 ms allowed, disposal has to wake the pause at once; waiting out the rest of it would
    // take seconds.
    ASSERT_TRUE(temps_->tournerJusqua([this] { return fin_.has_value(); }, 1ms));
    EXPECT_EQ(finA_, jetee);
    // No state may be published after disposal, when the screen is gone.
    EXPECT_EQ(int(releves_.size()), publies);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: ecran jete avant la fin - rien de plus")));
    EXPECT_TRUE(resume().isEmpty());
    // An abandoned launch stores no history, so its partial timings do not affect later estimates.
    EXPECT_TRUE(travaux_.histoires.isEmpty());
}

TEST_F(Chargeur, GuidesEtHistoireMesuree)
{
    HistoireDuLancement histoire{.durees = {{QStringLiteral("synchro"), 2000}, {QStringLiteral("import"), 4000}},
                                 .comptes = {{QStringLiteral("guide.5"), 600}}};
    travaux_.planDonne->histoire = histoire;
    travaux_.planDonne->importsDus = {due(4, SourceKind::m3u)};
    travaux_.planDonne->guidesDus = {due(5, SourceKind::m3u)};
    // The plan's log line gives the profile by its id, 7, and not by its name.
    travaux_.planDonne->profil = Profile{.id = 7, .name = QStringLiteral("Ana")};
    travaux_.dureeSynchro = 25s; // bounded to 3 s, which is below ten times 2000
    travaux_.import = [](TravauxScriptes &, SourceDue, Suivi suivi) -> QCoro::Task<IssueReseau> {
        suivi({.etape = E::liste, .octets = 100, .total = 200});
        co_await Sommeil{1500ms};
        suivi({.etape = E::lecture, .compte = 40});
        co_await Sommeil{500ms};
        co_return ok();
    };
    travaux_.issueDuGuide = [](const SourceDue &s) {
        return s.source.id == 5 ? IssueReseau{.issue = QStringLiteral("erreur"), .detail = QStringLiteral("pas du XMLTV")}
                                : IssueReseau{.issue = QStringLiteral("absent")};
    };
    // The failure of guide 5 alone makes the outcome `erreur`; the import and the rest of the
    // launch went through.
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::erreur);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: plan 1 import(s), 2 guide(s), profil 7, 12000ms "
                                                   "attendues")));
    EXPECT_THAT(resume().toStdString(), HasSubstr("import source 4 2000ms (liste 1500, lecture 500) ; guide source 4 "
                                                  "200ms absent ; guide source 5 200ms erreur (rienRecu)"));
    // The count was reported during the lecture stage but appears under the liste line, so both
    // stages feed the same line on screen.
    EXPECT_EQ(chargeur_->etat().comptes.value(LigneDeChargement::liste), 40);
    ASSERT_EQ(travaux_.histoires.size(), 1);
    const HistoireDuLancement &ecrite = travaux_.histoires.front();
    EXPECT_EQ(ecrite.durees.value(QStringLiteral("import.4")), 2000);
    EXPECT_EQ(ecrite.durees.value(QStringLiteral("import.liste")), 1500);
    EXPECT_EQ(ecrite.durees.value(QStringLiteral("guide.4")), 200);
    // A failed guide leaves no duration, whereas the absent guide 4 keeps its 200 ms.
    EXPECT_FALSE(ecrite.durees.contains(QStringLiteral("guide.5")));
    EXPECT_EQ(ecrite.comptes.value(QStringLiteral("octets.4.liste")), 100);
    EXPECT_EQ(ecrite.comptes.value(QStringLiteral("guide.5")), 600); // kept from before
    // Progress only went up.
    double avant = 0;
    for (const Releve &r : releves_) {
        // A state may carry no progress at all; it is skipped and the comparison goes on from the
        // last known value.
        if (!r.etat.progres)
            continue;
        EXPECT_GE(*r.etat.progres, avant);
        avant = *r.etat.progres;
    }
}

TEST_F(Chargeur, EchecImprevuEntreQuandMeme)
{
    travaux_.accueilEchoue = true;
    EXPECT_EQ(lancerJusquAuBout(), SortieDeChargement::erreur);
    EXPECT_THAT(journal(), Contains(QStringLiteral("chargement: ECHEC imprevu (instantane introuvable) - entree quand meme")));
    EXPECT_FALSE(lignes(QStringLiteral("   ")).isEmpty()); // the trace
    // Trace lines are indented by three spaces, and at most six of them are logged.
    EXPECT_LE(lignes(QStringLiteral("   ")).size(), 6);
    EXPECT_EQ(chargeur_->etat().progres, 1.0);
    // The summary goes straight from "disque" to the outcome: the step that threw leaves no entry.
    EXPECT_THAT(resume().toStdString(), HasSubstr("; disque 0ms ; sortie=erreur"));
    // The history is still stored after an unexpected failure, unlike after disposal.
    EXPECT_EQ(travaux_.histoires.size(), 1);
}

} // namespace
