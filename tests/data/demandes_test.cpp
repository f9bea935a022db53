// labels: db
// The request families as their senders see them: every class with its queue
// key, priority and executor in one table; the key rules; how preloads,
// gestures and per-source requests queue on a real "torv-geste" worker held by
// a slow request; and the requests whose work runs on a real catalogue file.
#include "data/chargement/demande_plan_de_chargement.h"
#include "data/demandes/demandes_direct.h"
#include "data/demandes/demandes_fiches.h"
#include "data/demandes/demandes_lecteur.h"
#include "data/demandes/demandes_lecture.h"
#include "data/demandes/demandes_pages.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/cablage.h"
#include "data/etat/pages.h"
#include "data/etat/reglages_prechauffes.h"
#include "data/fond/demandes_kv.h"
#include "data/fond/isolat_de_fond.h"
#include "data/recherche/demandes_recherche.h"
#include "support/boucle_du_fil.h"
#include "support/catalogue_scelle.h"
#include "support/demandes_de_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;
using ::testing::ElementsAre;
using E = ExecuteurDesEnvoyeurs;

struct Ligne {
    QString classe;
    QString file;
    int priorite = 0;
    ExecuteurDesEnvoyeurs executeur = E::geste;
    bool operator==(const Ligne &) const = default;
};

void PrintTo(const Ligne &l, std::ostream *os)
{
    *os << l.classe.toStdString() << " " << l.file.toStdString() << " " << l.priorite << " "
        << static_cast<int>(l.executeur);
}

template <DemandeDeFond D>
Ligne lue(const D &demande)
{
    return Ligne{nomDeDemande<D>(), demande.file(), prioriteDe(demande), D::executeur};
}

TEST(Demandes, ClesPrioritesEtExecuteurs)
{
    const RequeteGrille premiere{.limit = 40};
    const RequeteGrille suite{.limit = 40, .offset = 40};
    SeriesItem serie;
    serie.id = 9;
    const std::vector<std::pair<Ligne, Ligne>> table = {
        {lue(DemandeChargeVod{}), {"DemandeChargeVod", "lecture.charge", 5, E::geste}},
        {lue(DemandeChargeEpisode{}), {"DemandeChargeEpisode", "lecture.charge", 5, E::geste}},
        {lue(DemandeSurprise{}), {"DemandeSurprise", "accueil.surprise", 5, E::geste}},
        {lue(DemandeNouveautesDeLaCloche{}), {"DemandeNouveautesDeLaCloche", "coquille.cloche", 5, E::geste}},
        {lue(DemandeGuide{}), {"DemandeGuide", "guide.etat", 1, E::geste}},
        {lue(DemandeGuide{.avecListes = true}), {"DemandeGuide", "guide.listes", 1, E::geste}},
        {lue(DemandeGuide{.avecListes = true, .prechargement = true}), {"DemandeGuide", "prechargement", 3, E::geste}},
        {lue(DemandeProgrammesDuGuide{}), {"DemandeProgrammesDuGuide", "guide.programmes", 5, E::geste}},
        {lue(DemandeChaines{}), {"DemandeChaines", "chaines.liste", 1, E::geste}},
        {lue(DemandeChaines{.prechargement = true}), {"DemandeChaines", "prechargement", 3, E::geste}},
        {lue(DemandeAntennes{}), {"DemandeAntennes", "chaines.antennes", 5, E::geste}},
        {lue(DemandeAjouterProfil{}), {"DemandeAjouterProfil", "profil.ajout", 5, E::geste}},
        {lue(DemandeEcrireSource{}), {"DemandeEcrireSource", "source.ecriture", 5, E::geste}},
        {lue(DemandeFicheFilm{.pk = 12}), {"DemandeFicheFilm", "fiche:film:12:-:-", 1, E::geste}},
        {lue(DemandeFicheFilm{.pk = 12, .versionPk = 4, .profileId = 3}),
         {"DemandeFicheFilm", "fiche:film:12:4:3", 1, E::geste}},
        {lue(DemandeFicheFilm{.pk = 12, .prechargement = true}), {"DemandeFicheFilm", "prechargement", 3, E::geste}},
        {lue(DemandeFicheSerie{.pk = 7, .profileId = 2}), {"DemandeFicheSerie", "fiche:serie:7:-:2", 1, E::geste}},
        {lue(DemandeFicheSerie{.pk = 7, .prechargement = true}), {"DemandeFicheSerie", "prechargement", 3, E::geste}},
        {lue(DemandeEpisodesEnBase{.seriePk = 9}), {"DemandeEpisodesEnBase", "episodes.base.9", 5, E::geste}},
        {lue(DemandeEcrireEpisodes{.serie = serie}),
         {"DemandeEcrireEpisodes", "episodes.ecriture.9", 5, E::gesteEtFond}},
        {lue(DemandeVusDesEpisodes{}), {"DemandeVusDesEpisodes", "episodes.vus", 5, E::geste}},
        {lue(DemandeSourceDeLaSerie{.sourceId = 4}), {"DemandeSourceDeLaSerie", "source.4", 1, E::geste}},
        {lue(DemandeLecteur{}), {"DemandeLecteur", "lecteur.donnees", 5, E::geste}},
        {lue(DemandeProgrammeDuDirect{}), {"DemandeProgrammeDuDirect", "lecteur.programme", 5, E::geste}},
        {lue(DemandeEtatDesEpisodesDuLecteur{}),
         {"DemandeEtatDesEpisodesDuLecteur", "lecteur.suivants", 5, E::geste}},
        {lue(DemandeZapping{}), {"DemandeZapping", "lecteur.zapping", 5, E::geste}},
        {lue(DemandeEmpreinte{}), {"DemandeEmpreinte", "catalogue.empreinte", 5, E::fond}},
        {lue(DemandeSimilairesFilms{}), {"DemandeSimilairesFilms", "fiche.similaires.films", 5, E::fond}},
        {lue(DemandeSimilairesSeries{}), {"DemandeSimilairesSeries", "fiche.similaires.series", 5, E::fond}},
        {lue(DemandePortraits{}), {"DemandePortraits", "recherche.portraits", 5, E::gesteEtFond}},
        {lue(DemandeRechercheDeSecours{}), {"DemandeRechercheDeSecours", "recherche.secours", 5, E::geste}},
        {lue(DemandePlanDeChargement{}), {"DemandePlanDeChargement", "demarrage.plan", 5, E::fond}},
        {lue(DemandeMenageTelechargements{}),
         {"DemandeMenageTelechargements", "telechargements.menage", 5, E::fond}},
        {lue(DemandeEcrireKv{.cle = QStringLiteral("sync_last_error")}),
         {"DemandeEcrireKv", "kv.sync_last_error", 5, E::fond}},
        {lue(DemandeSuitesDeLImport{}), {"DemandeSuitesDeLImport", "import.suites", 5, E::fond}},
        {lue(DemandeTotaux{}), {"DemandeTotaux", "reglages.totaux", 5, E::geste}},
        {lue(DemandeComptesDesSources{}), {"DemandeComptesDesSources", "reglages.comptes", 5, E::geste}},
        {lue(DemandeStatistiques{}), {"DemandeStatistiques", "reglages.stats", 5, E::geste}},
        {lue(DemandeCategoriesDuFiltre{.sourceId = 2, .genre = QStringLiteral("vod")}),
         {"DemandeCategoriesDuFiltre", "reglages.filtre|2|vod", 5, E::geste}},
        {lue(DemandePageFilms{}), {"DemandePageFilms", "page.films", 5, E::fond}},
        {lue(DemandePageSeries{}), {"DemandePageSeries", "page.series", 5, E::fond}},
        {lue(DemandeChauffePages{}), {"DemandeChauffePages", "chauffe.pages", 5, E::fond}},
        {lue(DemandeGrilleFilms{premiere}), {"DemandeGrilleFilms", "grille.films", 5, E::fond}},
        {lue(DemandeGrilleFilms{suite}), {"DemandeGrilleFilms", "grille.films.suite", 5, E::fond}},
        {lue(DemandeGrilleSeries{premiere}), {"DemandeGrilleSeries", "grille.series", 5, E::fond}},
        {lue(DemandeGrilleSeries{suite}), {"DemandeGrilleSeries", "grille.series.suite", 5, E::fond}},
        {lue(DemandeNotesBayesiennes{}), {"DemandeNotesBayesiennes", "grille.bayesien", 5, E::geste}},
        {lue(DemandeAffichesNeuves{.genreDuPremier = QStringLiteral("vod")}),
         {"DemandeAffichesNeuves", "affiches.vod", 5, E::fond}},
    };
    QSet<QString> classes;
    for (const auto &[vue, attendue] : table) {
        EXPECT_EQ(vue, attendue);
        classes.insert(vue.classe);
    }
    EXPECT_EQ(classes.size(), 40);
}

TEST(Demandes, ReglesDeCles)
{
    EXPECT_EQ(cleDeFiche(u"film", 12, std::nullopt, std::nullopt), u"film:12:-:-");
    EXPECT_EQ(cleDeFiche(u"film", 412, 3, std::nullopt), u"film:412:-:3");
    EXPECT_EQ(cleDeFiche(u"serie", 5, 3, 9), u"serie:5:9:3");
    const DemandeFicheFilm prechargee{.pk = 412, .profileId = 3, .prechargement = true};
    EXPECT_EQ(prechargee.cle(), u"film:412:-:3");
    EXPECT_EQ(cleDeLaCloche(3, std::nullopt), u"coquille.cloche|null|3");
    EXPECT_EQ(cleDeLaCloche(3, 7), u"coquille.cloche|7|3");
    EXPECT_EQ(ClesDesReglages::filtre(2, QStringLiteral("live")), u"reglages.filtre|2|live");
    EXPECT_EQ(cleDuDirect(QStringLiteral("TF1.fr"), 3), u"3|tf1.fr");

    EXPECT_EQ(sourceKindDepuis(u"m3u"), SourceKind::m3u);
    EXPECT_EQ(sourceKindDepuis(u"xtream"), SourceKind::xtream);
    EXPECT_EQ(sourceKindDepuis(u"Xtream"), std::nullopt);
    EXPECT_EQ(texteDe(SourceKind::m3u), u"SourceKind.m3u");
    EXPECT_EQ(nomDe(SourceKind::xtream), u"xtream");
}

// Completions in the order they reached the interface thread.
class Ordre {
public:
    template <class T>
    void suivre(const QString &nom, QFuture<std::optional<T>> futur)
    {
        futur.then(QtFuture::Launch::Sync, [this, nom](const std::optional<T> &r) {
            noms.push_back(nom);
            avecReponse.push_back(r.has_value());
        });
    }
    std::vector<QString> noms;
    std::vector<bool> avecReponse;
};

class DemandesSurLeFil : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        repo_ = std::make_unique<Repo>(*db_);
        source_ = repo_->addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream,
                                                  QStringLiteral("http://panel.example"), QStringLiteral("alice"),
                                                  QStringLiteral("s3cret"), std::nullopt, std::nullopt});
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                                    "VALUES (?, '42', 'Film', 'Film', 'film');"),
                     {source_});
        film_ = *repo_->vodByPk(c().dernierIdInsere());
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
    }
    void TearDown() override
    {
        isolat_.reset();
        repo_.reset();
        AvecCatalogueScelle::TearDown();
    }

    // Holds the worker until the returned gate opens.
    std::shared_ptr<Loquet> occuper()
    {
        auto loquet = std::make_shared<Loquet>();
        isolat_->demander(DemandeRetenue{QStringLiteral("lente"), loquet, 0}, {});
        EXPECT_TRUE(loquet->attendreEntree());
        return loquet;
    }

    template <class T>
    static bool rienDeSuite(const QFuture<std::optional<T>> &futur)
    {
        return futur.isFinished() && !futur.result().has_value();
    }

    std::unique_ptr<Repo> repo_;
    std::unique_ptr<IsolatDeFond> isolat_;
    qint64 source_ = 0;
    VodItem film_;
};

TEST_F(DemandesSurLeFil, PrechargementsGestesEtSources)
{
    std::shared_ptr<Loquet> loquet = occuper();
    Ordre ordre;

    // Two record preloads behind the slow request: the first gives nothing at
    // once; a guide preload then replaces the second.
    auto film = isolat_->demander(DemandeFicheFilm{.pk = film_.id, .prechargement = true}, {});
    auto serie = isolat_->demander(DemandeFicheSerie{.pk = 3, .prechargement = true}, {});
    EXPECT_TRUE(rienDeSuite(film));
    EXPECT_FALSE(serie.isFinished());
    ordre.suivre(QStringLiteral("guide (3)"),
                 isolat_->demander(DemandeGuide{.avecListes = true, .prechargement = true, .limite = 24}, {}));
    EXPECT_TRUE(rienDeSuite(serie));

    // Default priority first in arrival, then the gesture and the two sources.
    ordre.suivre(QStringLiteral("episodes (5)"), isolat_->demander(DemandeEpisodesEnBase{.seriePk = 3}, {}));
    ordre.suivre(QStringLiteral("fiche (1)"), isolat_->demander(DemandeFicheFilm{.pk = film_.id}, {}));
    auto quatre = isolat_->demander(DemandeSourceDeLaSerie{.sourceId = source_}, {});
    ordre.suivre(QStringLiteral("source (1)"), quatre);
    ordre.suivre(QStringLiteral("source disparue (1)"), isolat_->demander(DemandeSourceDeLaSerie{.sourceId = 999}, {}));

    loquet->ouvrir();
    ASSERT_TRUE(tournerJusqua([&] { return ordre.noms.size() == 5; }));
    EXPECT_THAT(ordre.noms, ElementsAre("fiche (1)", "source (1)", "source disparue (1)", "guide (3)", "episodes (5)"));
    EXPECT_THAT(ordre.avecReponse, ElementsAre(true, true, true, true, true));
    ASSERT_TRUE(quatre.result().has_value());
    ASSERT_TRUE(quatre.result()->has_value());
    EXPECT_EQ((*quatre.result())->password, u"s3cret");
}

TEST_F(DemandesSurLeFil, ChargesDuFilm)
{
    const auto charger = [&](VodItem film) {
        return attendreLaTache(chargeDuFilm(*isolat_, {}, std::move(film), 1));
    };
    const IssueDeLecture issue = charger(film_);
    ASSERT_TRUE(issue.charge.has_value());
    EXPECT_EQ(issue.charge->url, u"http://panel.example/movie/alice/s3cret/42.mp4");
    EXPECT_FALSE(issue.introuvable);

    // Its source deleted: the worker answers, without a load.
    VodItem orphelin = film_;
    orphelin.sourceId = 999;
    orphelin.url = QStringLiteral("http://cdn.example/film.mp4");
    const IssueDeLecture perdue = charger(orphelin);
    EXPECT_FALSE(perdue.charge.has_value());
    EXPECT_TRUE(perdue.introuvable);

    // A newer launch replaces a pending one, whether film or episode: no
    // answer, which is not "not found".
    std::shared_ptr<Loquet> loquet = occuper();
    std::optional<IssueDeLecture> premiere;
    std::optional<IssueDeLecture> seconde;
    auto episode = isolat_->demander(DemandeChargeEpisode{.episode = Episode{.sourceId = source_}}, {});
    QCoro::Task<> t1 = [](ExecuteurDeFond &e, VodItem f, std::optional<IssueDeLecture> &r) -> QCoro::Task<> {
        QCoro::Task<IssueDeLecture> charge = chargeDuFilm(e, {}, std::move(f), std::nullopt);
        r = co_await std::move(charge);
    }(*isolat_, film_, premiere);
    EXPECT_TRUE(rienDeSuite(episode));
    QCoro::Task<> t2 = [](ExecuteurDeFond &e, VodItem f, std::optional<IssueDeLecture> &r) -> QCoro::Task<> {
        QCoro::Task<IssueDeLecture> charge = chargeDuFilm(e, {}, std::move(f), std::nullopt);
        r = co_await std::move(charge);
    }(*isolat_, film_, seconde);
    ASSERT_TRUE(tournerJusqua([&] { return premiere.has_value(); }));
    EXPECT_FALSE(premiere->charge.has_value());
    EXPECT_FALSE(premiere->introuvable);
    loquet->ouvrir();
    ASSERT_TRUE(tournerJusqua([&] { return seconde.has_value(); }));
    EXPECT_TRUE(seconde->charge.has_value());

    // The random pick draws from the catalogue: the one film.
    const std::optional<ChoixAuHasard> tirage = attendreLaTache(tirageSurprise(*isolat_, {}, 1));
    if (tirage && tirage->movie) {
        EXPECT_EQ(tirage->movie->groupKey, film_.groupKey);
    }
}

// A source's password and a profile's parental code never reach the log,
// whether the write succeeds or fails.
TEST_F(DemandesSurLeFil, SecretsDesEcrituresHorsDuJournal)
{
    const QString motDePasse = QStringLiteral("mdp-tres-secret-81");
    const QString code = QStringLiteral("97531");
    const auto ecrire = [&](std::optional<qint64> id) {
        return attendreLeFutur(isolat_->demander(DemandeEcrireSource{.id = id,
                                                                     .nom = QStringLiteral("Coffre"),
                                                                     .xtream = true,
                                                                     .serveur = QStringLiteral("http://coffre"),
                                                                     .utilisateur = QStringLiteral("bob"),
                                                                     .motDePasse = motDePasse},
                                                 {}));
    };
    const auto ajouter = [&](const QString &nom) {
        return attendreLeFutur(isolat_->demander(
            DemandeAjouterProfil{.nom = nom, .avatar = QStringLiteral("renard"), .code = code}, {}));
    };
    const std::optional<qint64> id = ecrire(std::nullopt);
    ASSERT_TRUE(id);
    // The row sealed: no clear password in the file.
    EXPECT_FALSE(c().lire(QStringLiteral("SELECT password FROM sources WHERE id = ?;"), {*id})
                     .front()[0]
                     .texteOuRien()
                     .value_or(QString())
                     .contains(motDePasse));
    // A rewrite of a row gone answers its id all the same.
    EXPECT_EQ(ecrire(99999), 99999);
    ASSERT_TRUE(ajouter(QStringLiteral("Enfant")));

    c().executer(QStringLiteral("CREATE TRIGGER refus_source BEFORE INSERT ON sources BEGIN SELECT RAISE(ABORT, "
                                "'ecriture refusee'); END;"
                                "CREATE TRIGGER refus_profil BEFORE INSERT ON profiles BEGIN SELECT RAISE(ABORT, "
                                "'ecriture refusee'); END;"));
    EXPECT_FALSE(ecrire(std::nullopt));
    EXPECT_FALSE(ajouter(QStringLiteral("Autre")));
    const QStringList journal = journalDuTest();
    // Both failures logged, with the error and nothing of the request.
    EXPECT_EQ(journal.filter(QStringLiteral("fond: ECHEC")).size(), 2) << journal.join(u'\n').toStdString();
    EXPECT_TRUE(journal.filter(motDePasse).isEmpty());
    EXPECT_TRUE(journal.filter(code).isEmpty());
}

TEST_F(DemandesSurLeFil, DonneesDuLecteurEtZapping)
{
    const qint64 serie = ajouterSerie(c(), {.groupKey = QStringLiteral("serie"), .sourceId = source_});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                "(?1, ?2, 1, 1, '701'), (?1, ?2, 1, 2, '702');"),
                 {source_, serie});
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (1, 'episode', 'e:701', 2400, 2400, 1, 1);"));
    c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, num, epg_id) VALUES "
                                "(?1, '1', 'Une', 'c1', 1, 'une.fr'), (?1, '2', 'Deux', 'c1', 2, NULL), "
                                "(?1, '3', 'Trois', 'c2', 3, NULL);"),
                 {source_});
    c().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES "
                                "(?1, 'live', 'c1', 'Infos'), (?1, 'live', 'c2', 'Sports');"),
                 {source_});
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    c().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES "
                                "(?1, 'une.fr', ?2 - 600, ?2 + 600, 'Journal'), (?1, 'une.fr', ?2 + 600, ?2 + 1200, "
                                "'Meteo');"),
                 {source_, maintenant});
    const std::vector<Channel> chaines = repo_->channels();
    ASSERT_EQ(chaines.size(), 3u);
    const Channel &une = chaines.front();
    const qint64 premierEpisode =
        c().lire(QStringLiteral("SELECT id FROM episodes WHERE stream_id = '701';")).front()[0].entier();

    const IssueDeLecture film = attendreLaTache(chargeDuFilm(*isolat_, {}, film_, 1));
    ASSERT_TRUE(film.charge);
    EXPECT_EQ(cleDuLecteur(*film.charge), QStringLiteral("vod|v:42|null|null"));

    struct Cas {
        const char *nom;
        PlayLoad charge;
        bool trouve;
    };
    const std::vector<Cas> cas{
        {"film", *film.charge, true},
        {"film disparu", PlayLoad{.itemType = QStringLiteral("vod"), .itemKey = QStringLiteral("v:999")}, false},
        {"episode sans serie",
         PlayLoad{.itemType = QStringLiteral("episode"), .itemKey = QStringLiteral("e:701"),
                  .episodeId = premierEpisode},
         true},
        {"episode disparu",
         PlayLoad{.itemType = QStringLiteral("episode"), .itemKey = QStringLiteral("e:999"), .episodeId = 99999},
         false},
        {"direct sans chaine", PlayLoad{.itemType = QStringLiteral("live"), .itemKey = channelKey(une), .isLive = true},
         false},
        {"direct",
         PlayLoad{.itemType = QStringLiteral("live"), .itemKey = channelKey(une), .isLive = true,
                  .channelId = une.id, .sourceId = source_},
         true},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        const std::optional<DonneesDuLecteur> d =
            attendreLeFutur(isolat_->demander(DemandeLecteur{.charge = k.charge, .profileId = 1}, {}));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->cle, cleDuLecteur(k.charge));
        EXPECT_EQ(d->film.has_value() || d->serie.has_value() || d->chaine.has_value(), k.trouve);
        if (!k.trouve) {
            EXPECT_TRUE(d->versions.empty() && d->episodes.empty() && d->vus.isEmpty());
            EXPECT_FALSE(d->chainesDeLaCategorie.has_value());
        }
    }
    const DonneesDuLecteur duFilm = *attendreLeFutur(isolat_->demander(DemandeLecteur{*film.charge, 1}, {}));
    ASSERT_EQ(duFilm.versions.size(), 1u);
    EXPECT_EQ(duFilm.versions[0].id, film_.id);
    const DonneesDuLecteur deLEpisode = *attendreLeFutur(isolat_->demander(DemandeLecteur{cas[2].charge, 1}, {}));
    EXPECT_EQ(deLEpisode.serie->id, serie);
    EXPECT_EQ(deLEpisode.episodes.size(), 2u);
    EXPECT_EQ(deLEpisode.vus, QSet<QString>{QStringLiteral("e:701")});
    const DonneesDuLecteur duDirect = *attendreLeFutur(isolat_->demander(DemandeLecteur{cas[5].charge, 1}, {}));
    ASSERT_TRUE(duDirect.chainesDeLaCategorie);
    EXPECT_EQ(duDirect.chainesDeLaCategorie->size(), 2u);
    ASSERT_TRUE(duDirect.programme);
    EXPECT_EQ(duDirect.programme->title, u"Journal");
    const std::optional<std::optional<EpgEntry>> programme = attendreLeFutur(
        isolat_->demander(DemandeProgrammeDuDirect{.epgId = QStringLiteral("une.fr"), .sourceId = source_}, {}));
    ASSERT_TRUE(programme && *programme);
    EXPECT_EQ((*programme)->title, u"Journal");

    // Zapping: the ring of the channel's category; the bouquet only when a
    // limit is given; no ring for a channel gone.
    const Zapping sansLimite = *attendreLeFutur(
        isolat_->demander(DemandeZapping{.pk = une.id, .itemKey = channelKey(une), .sourceId = source_}, {}));
    ASSERT_TRUE(sansLimite.anneau);
    EXPECT_EQ(sansLimite.anneau->size(), 2u);
    EXPECT_FALSE(sansLimite.bouquet);
    const Zapping disparue = *attendreLeFutur(isolat_->demander(
        DemandeZapping{.pk = 99999, .itemKey = QStringLiteral("l:999"), .sourceId = source_, .limite = 100000}, {}));
    EXPECT_FALSE(disparue.anneau);
    ASSERT_TRUE(disparue.bouquet);
    EXPECT_EQ(disparue.bouquet->size(), 3u);
}

TEST_F(DemandesSurLeFil, EpisodeTelechargeJoueSonFichier)
{
    const qint64 serieId = ajouterSerie(c(), {.groupKey = QStringLiteral("serie"), .sourceId = source_});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, container) "
                                "VALUES (?1, ?2, 1, 1, '701', 'mkv'), (?1, ?2, 1, 2, '702', 'mkv');"),
                 {source_, serieId});
    const SeriesItem serie = *repo_->seriesByPk(serieId);
    const std::vector<Episode> episodes = repo_->episodes(serieId);
    ASSERT_EQ(episodes.size(), 2u);
    QTemporaryDir telechargements;
    const QString present = QDir(telechargements.path()).filePath(QStringLiteral("e_701.mkv"));
    const QString efface = QDir(telechargements.path()).filePath(QStringLiteral("e_702.mkv"));
    for (const QString &f : {present, efface}) {
        QFile fichier(f);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("video");
    }
    c().executer(QStringLiteral("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, created_at, "
                                "updated_at) VALUES ('episode', 'e:701', 'E1', 'http://x', ?1, 'termine', 0, 0), "
                                "('episode', 'e:702', 'E2', 'http://x', ?2, 'termine', 0, 0);"),
                 {present, efface});
    ASSERT_TRUE(QFile::remove(efface));

    const IssueDeLecture locale = attendreLaTache(chargeDeLEpisode(*isolat_, {}, serie, episodes[0], 1));
    ASSERT_TRUE(locale.charge);
    EXPECT_EQ(locale.charge->url, present);
    const IssueDeLecture distante = attendreLaTache(chargeDeLEpisode(*isolat_, {}, serie, episodes[1], 1));
    ASSERT_TRUE(distante.charge);
    EXPECT_TRUE(distante.charge->url.startsWith(u"http://panel.example/series/alice/s3cret/702"))
        << distante.charge->url.toStdString();
}

TEST_F(DemandesSurLeFil, TravauxDejaConstruits)
{
    const qint64 serie = ajouterSerie(c(), {.groupKey = QStringLiteral("serie"), .sourceId = source_});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                "(?1, ?2, 1, 1, '701'), (?1, ?2, 1, 2, '702'), (?1, ?2, 1, 3, '703');"),
                 {source_, serie});
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (1, 'episode', 'e:701', 2400, 2400, 1, 1), "
                                "(1, 'episode', 'e:702', 600, 2400, 0, 1), (1, 'episode', 'e:703', 90, 0, 0, 1);"));
    const std::vector<Episode> episodes =
        *attendreLeFutur(isolat_->demander(DemandeEpisodesEnBase{.seriePk = serie}, {}));
    ASSERT_EQ(episodes.size(), 3u);

    EXPECT_EQ(attendreLeFutur(isolat_->demander(DemandeVusDesEpisodes{.profileId = 1, .episodes = episodes}, {})),
              QSet<QString>{QStringLiteral("e:701")});
    const std::optional<EtatDesEpisodesDuLecteur> etat =
        attendreLeFutur(isolat_->demander(DemandeEtatDesEpisodesDuLecteur{.profileId = 1, .episodes = episodes}, {}));
    ASSERT_TRUE(etat.has_value());
    EXPECT_EQ(etat->vus, QSet<QString>{QStringLiteral("e:701")});
    // Only begun and unwatched episodes of a known duration have a fraction.
    EXPECT_EQ(etat->progression, (QHash<QString, double>{{QStringLiteral("e:702"), 0.25}}));

    // A source written on the worker, then rewritten under the id it gave.
    const std::optional<qint64> id = attendreLeFutur(isolat_->demander(
        DemandeEcrireSource{.nom = QStringLiteral("Liste"), .m3uUrl = QStringLiteral("http://h/tv.m3u")}, {}));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(attendreLeFutur(isolat_->demander(DemandeEcrireSource{.id = *id,
                                                                    .nom = QStringLiteral("Panel 2"),
                                                                    .xtream = true,
                                                                    .serveur = QStringLiteral("http://p2"),
                                                                    .utilisateur = QStringLiteral("u"),
                                                                    .motDePasse = QStringLiteral("p")},
                                                {})),
              id);
    const Source ecrite = *repo_->sourceParId(*id);
    EXPECT_EQ(ecrite.name, u"Panel 2");
    EXPECT_EQ(ecrite.kind, SourceKind::xtream);
    EXPECT_EQ(ecrite.password, u"p");
}

} // namespace
