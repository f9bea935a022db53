// labels: db net
// The series page's state on a real catalogue file, with the real workers of
// the container and a loopback panel that counts its calls, checks each
// source's credentials and can stay silent: probing a stale list (never a
// fresh one), the retries while another writer holds the database (fake
// timers), the sibling versions loaded once each, the enrichment considered
// once per group, the play gate, the restart, the return from the player and
// the whole-series marks.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/service_de_compte.h"
#include "core/sql.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/repo/repo.h"
#include "data/telechargements/download_manager.h"
#include "features/detail/section_des_episodes.h"
#include "features/detail/series_detail_page.h"
#include "support/boucle_du_fil.h"
#include "support/catalogue_scelle.h"
#include "support/panel_xtream.h"
#include "support/relais_tmdb.h"

#include <QDateTime>
#include <QFile>
#include <QQmlEngine>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

qint64 maintenant() { return QDateTime::currentSecsSinceEpoch(); }

// Timers that fire only when the test says so.
class MinuteriesFactices final : public SourceDeMinuteries {
public:
    struct Armee {
        std::chrono::milliseconds delai;
        std::function<void()> rappel;
    };
    quint64 armer(std::chrono::milliseconds delai, std::function<void()> rappel) override
    {
        armees_.emplace(++dernier_, Armee{delai, std::move(rappel)});
        delais_.push_back(delai);
        return dernier_;
    }
    void annuler(quint64 minuterie) override { armees_.erase(minuterie); }
    std::size_t enAttente() const { return armees_.size(); }
    // Every delay armed, in order.
    std::vector<qint64> delaisEnSecondes() const
    {
        std::vector<qint64> s;
        for (auto d : delais_)
            s.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
        return s;
    }
    void declencherTout()
    {
        auto armees = std::move(armees_);
        armees_.clear();
        for (auto &[n, a] : armees)
            a.rappel();
    }

private:
    quint64 dernier_ = 0;
    std::map<quint64, Armee> armees_;
    std::vector<std::chrono::milliseconds> delais_;
};

// Another writer holding the catalogue file until released.
class VerrouAilleurs {
public:
    explicit VerrouAilleurs(const QString &fichier)
    {
        fil_ = std::thread([this, fichier] {
            auto connexion = ConnexionSqlite::ouvrir(fichier, ConnexionSqlite::Mode::Existant);
            connexion->executer(QStringLiteral("BEGIN IMMEDIATE;"));
            tenu_ = true;
            while (!lache_)
                std::this_thread::sleep_for(5ms);
            connexion->executer(QStringLiteral("ROLLBACK;"));
        });
        while (!tenu_)
            std::this_thread::sleep_for(5ms);
    }
    ~VerrouAilleurs() { lacher(); }
    void lacher()
    {
        lache_ = true;
        if (fil_.joinable())
            fil_.join();
    }

private:
    std::thread fil_;
    std::atomic<bool> tenu_{false};
    std::atomic<bool> lache_{false};
};

class FicheSerieEtat : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        poserAdresseDuServiceDeCompte(relais_.adresseDuService());
        QFile f(donneeDeTest(QStringLiteral("xtream/ektotv-xtream-api_raw_show_get_series_info.json")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        reponse_ = f.readAll().toStdString();
        panel_.repondre("get_series_info", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard garde(verrou_);
            const std::string user = req.get_param_value("username");
            const std::string pass = req.get_param_value("password");
            appels_.push_back({user, pass, req.get_param_value("series_id")});
            const auto it = identifiants_.find(user);
            if (it == identifiants_.end() || it->second != pass) {
                mauvaisIdentifiants_++;
                res.status = 401;
            } else if (muet_) {
                res.status = 503;
            } else {
                res.set_content(reponse_, "application/json");
            }
        });
        repo_ = std::make_unique<Repo>(*db_);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
    }
    void TearDown() override
    {
        etat_.reset();
        if (conteneurCree_)
            fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        panel_.stop();
        repo_.reset();
        TorvRouteur::instance()->recommencer();
        poserAdresseDuServiceDeCompte(QString());
        AvecCatalogueScelle::TearDown();
    }

    qint64 source(const char *nom, const char *user, const char *pass)
    {
        identifiants_[user] = pass;
        return repo_->addSource(ChampsDeSource{QString::fromLatin1(nom), SourceKind::xtream, panel_.base(),
                                               QString::fromLatin1(user), QString::fromLatin1(pass), std::nullopt,
                                               std::nullopt});
    }
    // A series row; its list loaded that long ago (never without a value).
    qint64 serie(qint64 sourceId, const QString &libelle, std::optional<qint64> chargeeIlYA,
                 const QString &groupe = QStringLiteral("small town"))
    {
        const qint64 id = ajouterSerie(
            c(), {.groupKey = groupe, .versionLabel = libelle, .sourceId = sourceId, .cleanName = QStringLiteral("Small Town")});
        if (chargeeIlYA)
            c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = ? WHERE id = ?;"),
                         {maintenant() - *chargeeIlYA, id});
        return id;
    }
    void episode(qint64 seriePk, qint64 saison, qint64 numero, const QString &flux)
    {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, "
                                    "container, duration_s) SELECT source_id, id, ?, ?, ?, 'mp4', 3000 "
                                    "FROM series WHERE id = ?;"),
                     {saison, numero, flux, seriePk});
    }
    // A metadata row of that age, with its details. Groups matched to the same
    // title (and named alike, as `serie` names them) are twins: versions of one work.
    void metadonnees(const QString &groupe, qint64 age, qint64 tmdbId = 77)
    {
        ajouterFiche(c(), {.groupKey = groupe, .itemType = QStringLiteral("tv"), .tmdbId = tmdbId});
        c().executer(QStringLiteral("UPDATE tmdb_cache SET fetched_at = ?, extra_json = '{\"det\":1}' WHERE group_key = ?;"),
                     {maintenant() - age, groupe});
    }
    void creerLeConteneurDuTest(bool avecProfil = true)
    {
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCree_ = true;
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        if (avecProfil) {
            Profile p;
            p.id = 1;
            p.name = QStringLiteral("Lea");
            conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(p));
        }
    }
    SeriesDetailPageState &ouvrir(qint64 pk)
    {
        etat_ = std::make_unique<SeriesDetailPageState>();
        etat_->setPk(pk);
        etat_->poserMinuteries(minuteries_);
        etat_->ouvrir();
        return *etat_;
    }
    bool attendre(const std::function<bool()> &condition, int ms = 20000) { return tournerJusqua(condition, ms); }
    std::size_t appels()
    {
        std::lock_guard garde(verrou_);
        return appels_.size();
    }
    struct Appel {
        std::string user, pass, serie;
    };
    std::vector<Appel> lesAppels()
    {
        std::lock_guard garde(verrou_);
        return appels_;
    }
    void muet(bool m)
    {
        std::lock_guard garde(verrou_);
        muet_ = m;
    }
    QString forme() const { return etat_->vue().forme; }
    QString libelle() const { return etat_->vue().libelle; }
    void vu(const QString &cle, qint64 position, bool fini)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "watched, updated_at, series_group) VALUES (1, 'episode', ?, ?, 3000, ?, 0, "
                                    "'small town');"),
                     {cle, position, qint64(fini)});
    }
    // The play load of the player page on top, when there is one.
    static std::optional<PlayLoad> chargeDuLecteur()
    {
        for (const DescriptionDePage &p : TorvRouteur::instance()->pages(TorvRouteur::racine))
            if (p.ecran == u"PlayerPage")
                return p.proprietes.value(QStringLiteral("load")).value<PlayLoad>();
        return std::nullopt;
    }

    QQmlEngine moteur_;
    PanelXtreamLocal panel_;
    RelaisTmdbLocal relais_;
    std::unique_ptr<Repo> repo_;
    std::unique_ptr<SeriesDetailPageState> etat_;
    MinuteriesFactices minuteries_;
    bool conteneurCree_ = false;
    std::mutex verrou_;
    std::string reponse_;
    std::vector<Appel> appels_;
    std::map<std::string, std::string> identifiants_;
    std::atomic<int> mauvaisIdentifiants_{0};
    bool muet_ = false;
};

} // namespace

TEST_F(FicheSerieEtat, ListeFraicheEtVersionsSoeursUneParUne)
{
    // The chosen version was loaded 23 h ago; six siblings never were, each
    // on a source of its own.
    const qint64 principale = serie(source("P", "p", "pp"), QStringLiteral("FR"), 23 * 3600);
    episode(principale, 1, 1, QStringLiteral("100"));
    metadonnees(QStringLiteral("small town"), 60);
    std::vector<qint64> soeurs;
    const char *users[] = {"u1", "u2", "u3", "u4", "u5", "u6"};
    const char *mots[] = {"m1", "m2", "m3", "m4", "m5", "m6"};
    for (int i = 0; i < 6; ++i)
        soeurs.push_back(serie(source(users[i], users[i], mots[i]), QStringLiteral("EN %1").arg(i), std::nullopt));
    creerLeConteneurDuTest();

    SeriesDetailPageState &etat = ouvrir(principale);
    ASSERT_TRUE(attendre([&] { return etat.fiche().has_value(); }));
    EXPECT_EQ(etat.fiche()->version.id, principale);
    ASSERT_TRUE(attendre([&] { return appels() >= 4 && etat.versionsPrechargees().size() == 4; }))
        << appels() << " calls, " << etat.versionsPrechargees().size() << " prefetched, "
        << etat.fiche()->versions.size() << " versions";
    // Let any stray request come in before counting.
    tournerJusqua([] { return false; }, 1500);

    const std::vector<Appel> a = lesAppels();
    ASSERT_EQ(a.size(), 4u) << "no call for the fresh list, one per sibling, four at most";
    EXPECT_EQ(mauvaisIdentifiants_, 0);
    std::vector<qint64> attendus;
    for (const SeriesItem &v : etat.fiche()->versions)
        if (v.id != principale && attendus.size() < 4)
            attendus.push_back(v.id);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].serie, "s" + std::to_string(attendus[i])) << "siblings in the record's order";
    EXPECT_EQ(QSet<qint64>(attendus.begin(), attendus.end()), etat.versionsPrechargees());
    // Their episodes now count in the version labels.
    ASSERT_TRUE(attendre([&] { return etat.fiche()->comptes.value(attendus[3]).total == 2; }));
    EXPECT_EQ(etat.fiche()->comptes.value(attendus[0]).total, 2);
    EXPECT_FALSE(etat.sondage());

    // Opened again: the record kept in memory shows at once, and the new
    // page has a cap of its own.
    etat_.reset();
    SeriesDetailPageState &encore = ouvrir(principale);
    EXPECT_TRUE(encore.fiche().has_value());
    tournerJusqua([&] { return encore.versionsPrechargees().size() == 4; }, 20000);
    tournerJusqua([] { return false; }, 1000);
    EXPECT_LE(encore.versionsPrechargees().size(), 4);
    EXPECT_LE(appels(), 8u);
}

TEST_F(FicheSerieEtat, ListePerimeeSondeeEtPanelMuet)
{
    const qint64 perimee = serie(source("P", "p", "pp"), QString(), 25 * 3600);
    metadonnees(QStringLiteral("small town"), 60);
    // Another work (a title of its own): as a twin of the first, it would be a
    // never-loaded sibling version, which the first page preloads.
    const qint64 vide = serie(source("Q", "q", "qq"), QString(), std::nullopt, QStringLiteral("autre"));
    metadonnees(QStringLiteral("autre"), 60, 78);
    creerLeConteneurDuTest();

    // A stale list: one call, and the panel's episodes after the fresh read.
    SeriesDetailPageState &etat = ouvrir(perimee);
    ASSERT_TRUE(attendre([&] { return etat.fiche() && etat.fiche()->episodes.size() == 2; }));
    EXPECT_EQ(etat.fiche()->versions.size(), 1u) << "no sibling version to preload";
    EXPECT_EQ(appels(), 1u);
    EXPECT_FALSE(etat.sondage());
    EXPECT_FALSE(etat.sondeEchouee());
    EXPECT_EQ(etat.vue().libelle, QStringLiteral("Commencer S1 · E1"));
    etat_.reset();

    // A silent panel and no stored episode: the section's failure state.
    muet(true);
    SeriesDetailPageState &muette = ouvrir(vide);
    ASSERT_TRUE(attendre([&] { return muette.fiche().has_value(); }));
    EXPECT_TRUE(muette.vue().reserver || muette.sondeEchouee())
        << "the main slot is kept while the probe runs";
    ASSERT_TRUE(attendre([&] { return muette.sondeEchouee(); }));
    EXPECT_EQ(appels(), 2u);
    EXPECT_TRUE(muette.derniereSonde()->raison->startsWith(u"panel injoignable ("));
    EXPECT_FALSE(muette.vue().reserver);
    EXPECT_FALSE(muette.vue().principal);

    // The retry action asks once more; the panel answers this time.
    muet(false);
    muette.resonderLePanel();
    muette.resonderLePanel();
    ASSERT_TRUE(attendre([&] { return muette.fiche()->episodes.size() == 2; }));
    EXPECT_EQ(appels(), 3u);
    EXPECT_FALSE(muette.sondeEchouee());
    for (const QString &l : journal())
        EXPECT_FALSE(l.contains(u"qq") || l.contains(u"pp")) << l.toStdString();
}

TEST_F(FicheSerieEtat, ReponsesTenuesRessayeesAvecUnDelaiCroissant)
{
    const qint64 fr = serie(source("P", "p", "pp"), QStringLiteral("FR"), 25 * 3600);
    const qint64 en = serie(source("Q", "q", "qq"), QStringLiteral("EN"), 25 * 3600);
    metadonnees(QStringLiteral("small town"), 60);
    creerLeConteneurDuTest();
    VerrouAilleurs verrou(fichier());

    SeriesDetailPageState &etat = ouvrir(fr);
    const auto attendreUneResonde = [&] {
        return attendre([&] { return minuteries_.enAttente() == 1; }, 30000);
    };
    // Six held answers in a row, each with its patient write: 2, 4, 8, 16, 30, 30 s.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(attendreUneResonde()) << i;
        EXPECT_TRUE(etat.sondage()) << "a waiting retry still shows the probe running";
        EXPECT_FALSE(etat.sondeEchouee());
        if (i < 5)
            minuteries_.declencherTout();
    }
    EXPECT_EQ(minuteries_.delaisEnSecondes(), (std::vector<qint64>{2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(etat.essaisTenus(), 6);

    // An ordinary answer (the panel fails) ends the sequence; the next held
    // answer waits 2 s again.
    muet(true);
    minuteries_.declencherTout();
    ASSERT_TRUE(attendre([&] { return etat.sondeEchouee(); }, 30000));
    EXPECT_EQ(etat.essaisTenus(), 0);
    EXPECT_EQ(minuteries_.enAttente(), 0u);
    muet(false);
    etat.resonderLePanel();
    ASSERT_TRUE(attendreUneResonde());
    EXPECT_EQ(minuteries_.delaisEnSecondes().back(), 2);
    EXPECT_EQ(appels(), 8u);

    // Another version chosen while the retry waits: that retry is dropped,
    // and the new version is probed on its own.
    etat.choisir(QStringLiteral("version:%1").arg(en), nullptr);
    EXPECT_EQ(minuteries_.enAttente(), 0u);
    ASSERT_TRUE(attendre([&] { return etat.fiche() && etat.fiche()->version.id == en; }));
    ASSERT_TRUE(attendreUneResonde());
    EXPECT_TRUE(etat.sondage());
    EXPECT_EQ(lesAppels().back().serie, "s" + std::to_string(en));
    EXPECT_EQ(lesAppels().back().user, "q");

    // Closing the page cancels the retry.
    etat_.reset();
    EXPECT_EQ(minuteries_.enAttente(), 0u);
    verrou.lacher();
}

TEST_F(FicheSerieEtat, EnrichissementUneFoisParGroupe)
{
    const qint64 recente = serie(source("P", "p", "pp"), QString(), 3600, QStringLiteral("recente"));
    episode(recente, 1, 1, QStringLiteral("1"));
    metadonnees(QStringLiteral("recente"), 29 * 86400);
    const qint64 vieille = serie(1, QString(), 3600, QStringLiteral("vieille"));
    episode(vieille, 1, 1, QStringLiteral("2"));
    metadonnees(QStringLiteral("vieille"), 30 * 86400);
    creerLeConteneurDuTest();

    // 29 days with details: nothing asked of the metadata service.
    SeriesDetailPageState &a = ouvrir(recente);
    ASSERT_TRUE(attendre([&] { return a.fiche().has_value(); }));
    tournerJusqua([] { return false; }, 800);
    EXPECT_EQ(relais_.nombre(), 0);
    etat_.reset();

    // 30 days: enriched once, however often the record is read again.
    SeriesDetailPageState &b = ouvrir(vieille);
    ASSERT_TRUE(attendre([&] { return b.fiche() && b.fiche()->tmdb.fetchedAt > maintenant() - 600; }));
    const int apresEnrichissement = relais_.nombre();
    EXPECT_GT(apresEnrichissement, 0);
    for (int i = 0; i < 3; ++i) {
        const int g = b.generation();
        b.apresLeGeste();
        ASSERT_TRUE(attendre([&] { return b.generation() > g && b.fiche().has_value(); }));
    }
    tournerJusqua([] { return false; }, 800);
    EXPECT_EQ(relais_.nombre(), apresEnrichissement);

    // The series goes: a fresh read answering nothing shows "not found".
    c().executer(QStringLiteral("DELETE FROM episodes WHERE series_pk = ?;"), {vieille});
    c().executer(QStringLiteral("DELETE FROM series WHERE id = ?;"), {vieille});
    b.apresLeGeste();
    ASSERT_TRUE(attendre([&] { return b.ficheIntrouvable(); }));
    EXPECT_EQ(forme(), QStringLiteral("introuvable"));
}

TEST_F(FicheSerieEtat, LectureSousLaPorteRepriseEtMarquesDeLaSerie)
{
    const qint64 s = serie(source("P", "p", "pp"), QString(), 3600);
    metadonnees(QStringLiteral("small town"), 60);
    episode(s, 0, 1, QStringLiteral("900"));
    for (int e = 1; e <= 4; ++e)
        episode(s, 1, e, QString::number(100 + e));
    for (int e = 1; e <= 3; ++e)
        vu(QStringLiteral("e:%1").arg(100 + e), 0, true);
    vu(QStringLiteral("e:104"), 1500, false);
    creerLeConteneurDuTest();
    // The deferred writes reach the file, so that the test's own rows stay in step.
    conteneurCourant()->lire(poseDesGestesProvider);
    const auto ecrituresPosees = [&] { return attendre([&] { return db_->gestesEnAttente().empty(); }); };
    SeriesDetailPageState &etat = ouvrir(s);
    ASSERT_TRUE(attendre([&] { return etat.fiche().has_value(); }));
    EXPECT_EQ(libelle(), QStringLiteral("Reprendre S1 · E4"));
    EXPECT_EQ(etat.vue().reste, QStringLiteral("Encore 25 min"));
    const QStringList items = etat.vue().items;
    EXPECT_TRUE(items.contains(QStringLiteral("1 saison"))) << items.join(u'|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("4 épisodes"))) << items.join(u'|').toStdString();
    TorvRouteur::instance()->go(QStringLiteral("/"));
    const QString depart = TorvRouteur::instance()->chemin();
    ASSERT_EQ(depart, QStringLiteral("/"));

    // "restart": the main episode from its start, through the gate once.
    QStringList valeurs;
    for (const LigneDeMenu &e : etat.entreesDuMenu(false))
        valeurs << e.valeur;
    EXPECT_EQ(valeurs, (QStringList{"watched-all", "restart"}));
    etat.choisir(QStringLiteral("restart"), nullptr);
    etat.choisir(QStringLiteral("restart"), nullptr);
    ASSERT_TRUE(attendre([&] { return TorvRouteur::instance()->chemin() == u"/player"; }));
    std::optional<PlayLoad> charge = chargeDuLecteur();
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->itemKey, QStringLiteral("e:104"));
    EXPECT_TRUE(!charge->startAt || charge->startAt->count() == 0);
    EXPECT_FALSE(conteneurCourant()->lire(porteDesLecturesProvider).occupee()) << "free once the player is pushed";
    ASSERT_TRUE(ecrituresPosees());
    int g = etat.generation();
    TorvRouteur::instance()->pop();
    EXPECT_EQ(TorvRouteur::instance()->chemin(), depart) << "one player for two presses";
    ASSERT_TRUE(attendre([&] { return etat.generation() > g && libelle() == QStringLiteral("Continuer S1 · E4"); }));

    // A double press on the main button: one launch. Back from the player the
    // record is read again and the label moves on.
    etat.lirePrincipal(nullptr);
    etat.lirePrincipal(nullptr);
    ASSERT_TRUE(attendre([&] { return TorvRouteur::instance()->chemin() == u"/player"; }));
    vu(QStringLiteral("e:104"), 0, true);
    g = etat.generation();
    TorvRouteur::instance()->pop();
    EXPECT_EQ(TorvRouteur::instance()->chemin(), depart);
    ASSERT_TRUE(attendre([&] { return etat.generation() > g && libelle() == QStringLiteral("Revoir S1 · E1"); }));

    // The whole series: a dismissed question marks nothing; confirmed, every
    // episode is unmarked, then marked again, the special too.
    std::vector<bool> questions;
    bool reponse = false;
    etat.poserConfirmation([&](bool toutVu, qint64 nombre, QString profil, QString titre) -> QCoro::Task<bool> {
        questions.push_back(toutVu);
        EXPECT_EQ(nombre, 5);
        EXPECT_EQ(profil, QStringLiteral("Lea"));
        EXPECT_EQ(titre, QStringLiteral("Small Town"));
        co_return reponse;
    });
    EXPECT_EQ(etat.entreesDuMenu(false).front().texte, QStringLiteral("Tout marquer comme non vu…"));
    etat.choisir(QStringLiteral("watched-all"), nullptr);
    ASSERT_TRUE(attendre([&] { return questions.size() == 1; }));
    tournerJusqua([] { return false; }, 300);
    EXPECT_EQ(etat.fiche()->episodesVus.size(), 4);
    EXPECT_TRUE(db_->gestesEnAttente().empty()) << "nothing written";
    reponse = true;
    etat.choisir(QStringLiteral("watched-all"), nullptr);
    ASSERT_TRUE(attendre([&] { return etat.fiche()->episodesVus.isEmpty(); }));
    EXPECT_EQ(libelle(), QStringLiteral("Commencer S1 · E1"));
    etat.choisir(QStringLiteral("watched-all"), nullptr);
    ASSERT_TRUE(attendre([&] { return etat.fiche()->episodesVus.size() == 5; }));
    EXPECT_EQ(questions, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(etat.fiche()->episodesVus.contains(QStringLiteral("e:900")));
}

// The episodes section over the page: the metadata season asked for once
// from the relay and aligned onto the panel's numbers (13 to 22 against 1 to
// 10), and "restart" on a card playing that episode from 0 through the gate.
TEST_F(FicheSerieEtat, SectionDesEpisodesSaisonTmdbEtReprise)
{
    const qint64 s = serie(source("P", "p", "pp"), QString(), 3600);
    metadonnees(QStringLiteral("small town"), 60);
    for (int e = 13; e <= 22; ++e)
        episode(s, 1, e, QString::number(100 + e));
    vu(QStringLiteral("e:113"), 0, true);
    vu(QStringLiteral("e:114"), 1500, false);
    QFile f(donneeDeTest(QStringLiteral("tmdb/c-eg-themoviedbapi_tv_1399_season_1.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    relais_.repondre("/tv/77/season/1", f.readAll().toStdString());
    creerLeConteneurDuTest();
    SeriesDetailPageState &etat = ouvrir(s);
    EpisodesSectionState section;
    section.setPage(&etat);
    const auto titres = [&] {
        QStringList t;
        for (const CarteDEpisode &c : section.vue().cartes)
            t << c.titre;
        return t;
    };
    ASSERT_TRUE(attendre([&] { return titres().value(0) == u"Winter Is Coming"; })) << titres().join(u'|').toStdString();
    // The profile's spoiler guard masks the episodes after the next one.
    EXPECT_EQ(titres(), (QStringList{"Winter Is Coming", "The Kingsroad", "Épisode 15", "Épisode 16", "Épisode 17"}));
    etat.revelerEpisode(QStringLiteral("e:115"), true);
    EXPECT_EQ(titres().value(2), QStringLiteral("Lord Snow"));
    const auto demandesDeSaison = [&] {
        int n = 0;
        for (const QString &r : relais_.requetes())
            n += r.startsWith(u"/tv/77/season/1") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(demandesDeSaison(), 1);
    // Later builds over the same season ask nothing more and align nothing again.
    const int alignements = section.tmdb().alignements();
    section.reveler(false);
    section.rebatir();
    tournerJusqua([] { return false; }, 300);
    EXPECT_EQ(demandesDeSaison(), 1);
    EXPECT_EQ(section.tmdb().alignements(), alignements);

    // "restart" on the card in progress: from 0, one player for two presses, the gate free again.
    TorvRouteur::instance()->go(QStringLiteral("/"));
    section.choisir(QStringLiteral("e:114"), QStringLiteral("restart"), nullptr);
    section.choisir(QStringLiteral("e:114"), QStringLiteral("restart"), nullptr);
    ASSERT_TRUE(attendre([&] { return TorvRouteur::instance()->chemin() == u"/player"; }));
    const std::optional<PlayLoad> charge = chargeDuLecteur();
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->itemKey, QStringLiteral("e:114"));
    EXPECT_TRUE(!charge->startAt || charge->startAt->count() == 0);
    EXPECT_FALSE(conteneurCourant()->lire(porteDesLecturesProvider).occupee());
    TorvRouteur::instance()->pop();
    EXPECT_EQ(TorvRouteur::instance()->chemin(), u"/"_qs) << "one player for two presses";
}

// Slices of a long season: 32 episodes, the last slice chosen shows 28 to 32
// with the pill naming episodes 21 to 30 and episode 31 taking the focus; the
// pills then reveal at most ten at a time.
TEST_F(FicheSerieEtat, SectionDesEpisodesTranches)
{
    const qint64 s = serie(source("P", "p", "pp"), QString(), 3600);
    for (int e = 1; e <= 32; ++e)
        episode(s, 1, e, QString::number(1000 + e));
    creerLeConteneurDuTest();
    SeriesDetailPageState &etat = ouvrir(s);
    EpisodesSectionState section;
    section.setPage(&etat);
    ASSERT_TRUE(attendre([&] { return section.vue().forme == u"liste"; }));
    const auto cles = [&] {
        QStringList t;
        for (const CarteDEpisode &c : section.vue().cartes)
            t << c.cle;
        return t;
    };
    EXPECT_EQ(cles(), (QStringList{"e:1001", "e:1002", "e:1003", "e:1004", "e:1005"}));
    EXPECT_EQ(section.vue().tranche, QStringLiteral("Épisodes 1–10"));
    QStringList menu;
    for (const QVariant &v : section.entreesDesTranches())
        menu << v.toMap().value(QStringLiteral("texte")).toString();
    EXPECT_EQ(menu, (QStringList{"Épisodes 1–10", "Épisodes 11–20", "Épisodes 21–30", "Épisodes 31–32"}));

    EXPECT_EQ(section.choisirTranche(3), QStringLiteral("e:1031"));
    EXPECT_EQ(cles(), (QStringList{"e:1028", "e:1029", "e:1030", "e:1031", "e:1032"}));
    EXPECT_EQ(section.vue().tranche, QStringLiteral("Épisodes 21–30"));
    EXPECT_EQ(section.vue().precedent,
              QStringLiteral("Afficher les 10 épisodes précédents"));
    EXPECT_EQ(section.vue().suivant, QString());
    // A page rebuild keeps the chosen slice.
    etat.revelerEpisode(QStringLiteral("e:1030"), true);
    EXPECT_EQ(cles().first(), QStringLiteral("e:1028"));
    // The previous pill reveals ten, the focus staying on it while earlier ones remain.
    EXPECT_EQ(section.reveler(true), QString());
    EXPECT_EQ(cles().size(), 15);
    EXPECT_EQ(cles().first(), QStringLiteral("e:1018"));
}

// The section's body follows the probe: a spinner while it runs, the failure
// state when the panel stays silent, the list once the retry is answered;
// then an episode of that panel queued from its card's download button.
TEST_F(FicheSerieEtat, SectionDesEpisodesSondeEtTelechargement)
{
    const qint64 vide = serie(source("Q", "q", "qq"), QString(), std::nullopt, QStringLiteral("autre"));
    creerLeConteneurDuTest();
    muet(true);
    SeriesDetailPageState &etat = ouvrir(vide);
    EpisodesSectionState section;
    section.setPage(&etat);
    const auto forme = [&] { return section.vue().forme; };
    ASSERT_TRUE(attendre([&] { return etat.fiche().has_value(); }));
    EXPECT_TRUE(forme() == u"attente" || forme() == u"echec") << forme().toStdString();
    ASSERT_TRUE(attendre([&] { return forme() == u"echec"; })) << forme().toStdString();

    muet(false);
    etat.resonderLePanel();
    ASSERT_TRUE(attendre([&] { return forme() == u"liste"; })) << forme().toStdString();
    const CarteDEpisode premiere = section.vue().cartes.value(0);
    const QString cle = premiere.cle;
    ASSERT_FALSE(cle.isEmpty());
    EXPECT_EQ(premiere.telechargement.libelle, QStringLiteral("Télécharger l'épisode"));

    auto *d = dynamic_cast<DownloadManager *>(&conteneurCourant()->lire(gestionnaireDeTelechargementsProvider));
    ASSERT_TRUE(d);
    EXPECT_FALSE(section.telecharger(cle)) << "queued, no menu";
    const std::optional<DownloadEntry> ligne = d->of(QStringLiteral("episode"), cle);
    ASSERT_TRUE(ligne);
    const Episode e = *std::find_if(etat.fiche()->episodes.begin(), etat.fiche()->episodes.end(),
                                    [&](const Episode &x) { return episodeKey(x) == cle; });
    EXPECT_EQ(ligne->subtitle, QStringLiteral("S%1 · E%2").arg(e.season).arg(e.episode));
    EXPECT_EQ(ligne->title, QStringLiteral("Small Town"));
    EXPECT_TRUE(ligne->filePath.endsWith(u"." + e.container.value_or(u"mp4"_qs))) << ligne->filePath.toStdString();
    ASSERT_TRUE(attendre([&] {
        return section.vue().cartes.value(0).telechargement.actif;
    })) << "the button follows the manager's rows";
    d->remove(QStringLiteral("episode"), cle);
}
