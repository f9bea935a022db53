// labels: db
// The up-next panel's content over a real catalogue file and the real
// gesture worker: the episodes listed around the playing one, watched and
// progress marks from the profile's rows, the TMDB season that answers late
// and numbers its episodes 11 to 20, thumbnails only from web addresses, the
// season menu, a card press; and, on simulated time, the next-episode
// countdown held while the panel is open and resumed when it closes.
#include "app/ligne_de_menu.h"
#include "features/player/suivants_de_la_page.h"
#include "features/player/suite_de_la_page.h"
#include "features/player/debut_de_carte.h"

#include "core/horloge.h"
#include "data/fond/isolat_de_fond.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/catalogue_scelle.h"
#include "support/temps_simule.h"

#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// The id stored on the series' sheet in the catalogue; finding it in the recorded calls shows that
// the panel took it from there.
constexpr qint64 kTmdb = 555;

// A scripted season source: each call is recorded and answered when the test says.
struct SaisonsScriptees
{
    // Calls are kept in order, while pending answers are keyed by season alone. Asking again for a
    // season would replace its promise, so a test scripts one open request per season.
    std::vector<std::pair<qint64, qint64>> appels;
    std::map<qint64, std::shared_ptr<QPromise<QMap<qint64, TmdbEpisode>>>> attentes;

    QCoro::Task<QMap<qint64, TmdbEpisode>> demander(qint64 id, qint64 saison)
    {
        appels.emplace_back(id, saison);
        // The map shares ownership of the promise. It has to outlive this call, because destroying
        // an unfinished `QPromise` cancels its future and the awaiting task would not get the
        // scripted answer.
        auto promesse = std::make_shared<QPromise<QMap<qint64, TmdbEpisode>>>();
        promesse->start();
        attentes[saison] = promesse;
        QFuture<QMap<qint64, TmdbEpisode>> f = promesse->future();
        // The task stays suspended here until `repondre` finishes the promise, which lets a test
        // place the answer after other events, such as a change of series.
        co_return co_await f;
    }
    void repondre(qint64 saison, QMap<qint64, TmdbEpisode> eps)
    {
        // `at` throws when the season was not requested, so a test cannot answer a question the
        // panel did not ask.
        auto p = attentes.at(saison);
        p->addResult(eps);
        // Finishing the promise is what releases the waiting task. Its continuation goes through
        // the event loop, so tests turn the loop before they look at the cards.
        p->finish();
    }
};

// TMDB's numbering of season 1 runs on from the previous season: 11 to 20.
QMap<qint64, TmdbEpisode> saisonDecalee()
{
    QMap<qint64, TmdbEpisode> m;
    for (qint64 n = 11; n <= 20; ++n) {
        TmdbEpisode t;
        t.episode = n;
        t.season = 1;
        // The blanks around the name are deliberate: the cards are expected to show it trimmed, as
        // "Nom TMDB 19".
        t.name = QStringLiteral("  Nom TMDB %1 ").arg(n);
        // A bare path, as TMDB gives it. The panel has to add the image host and size before it
        // can be loaded.
        t.still = QStringLiteral("/still%1.jpg").arg(n);
        t.runtime = 47;
        m.insert(n, t);
    }
    return m;
}

// Each test calls `jouer` to load an episode's data through the worker and refresh the context,
// then drives the panel. The panel reads all of this back through `Porte`, and what it asks for in
// return lands in the counters and lists at the end of the class.
class SuivantsSurUnVraiCatalogue : public AvecCatalogueScelle
{
protected:
    // The page's side: its load and data, the real gesture worker, a scripted TMDB.
    struct Porte final : PorteDesSuivants
    {
        explicit Porte(SuivantsSurUnVraiCatalogue &t) : t_(t) {}
        bool montee() const override { return t_.montee_; }
        bool francais() const override { return t_.francais_; }
        const ContexteDEpisode *contexte() const override { return &t_.contexte_; }
        // The pointer leads into the fixture's optional, so it is valid until the next `jouer`
        // replaces the data.
        const DonneesDuLecteur *donnees() const override { return t_.donnees_ ? &*t_.donnees_ : nullptr; }
        QString titreDeLaCharge() const override { return t_.charge_.title; }
        // Together with the position below this gives the playing card its progress: 700 / 2800 =
        // 0.25. That value comes from the engine; the playing episode has no row in the watch
        // table.
        double duree() const override { return 2800.0; }
        double position() const override { return 700.0; }
        std::optional<qint64> profil() const override { return 1; }
        QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur d) override
        {
            // Counted so that a test can check that one request covers all the cards shown.
            ++t_.demandesDEtat_;
            return t_.isolat_->demander(std::move(d), {});
        }
        QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64 id, qint64 s) override
        {
            return t_.tmdb_.demander(id, s);
        }
        // Rebuilds are counted, not drawn. The count also serves as the signal that an
        // asynchronous answer has been taken in.
        void reconstruire() override { ++t_.reconstructions_; }
        void focusSurLesEpisodes() override { ++t_.focusSurLeMot_; }
        void jouerVoisin(const EpisodeEtSerie &e) override { t_.joues_.push_back(e.first.id); }
        QCoro::Task<std::optional<QVariant>> menuDesSaisons(QVariantList entrees) override
        {
            // The entries are kept for inspection and the scripted choice is returned at once, so
            // `choixDuMenu_` must be set before the menu is opened.
            t_.menu_ = entrees;
            co_return t_.choixDuMenu_;
        }
        SuivantsSurUnVraiCatalogue &t_;
    };

    void SetUp() override
    {
        // The base class goes first, because the insertions below write through its catalogue.
        AvecCatalogueScelle::SetUp();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
        serie_ = ajouterSerie(c(), {.groupKey = QStringLiteral("veilleurs"), .cleanName = QStringLiteral("Les Veilleurs"),
                                    .year = 2021});
        autre_ = ajouterSerie(c(), {.groupKey = QStringLiteral("autre"), .cleanName = QStringLiteral("Autre")});
        // The sheet is tied to the series by the same group key. It brings the TMDB id and the
        // backdrop, which the cards use when an episode has no usable image of its own.
        ajouterFiche(c(), {.groupKey = QStringLiteral("veilleurs"), .itemType = QStringLiteral("tv"), .tmdbId = kTmdb,
                           .backdrop = QStringLiteral("/fond.jpg")});
        const auto ajouter = [&](qint64 s, qint64 n, const QString &still) {
            // Season followed by the episode on two digits: season 2 episode 1 gives "201" and
            // season 1 episode 9 gives "109". The watch rows further down rely on this form in
            // their keys, such as 'e:201'.
            const QString id = QStringLiteral("%1%2").arg(s).arg(n, 2, 10, QLatin1Char('0'));
            // The stored title repeats the series name and the code, "Les Veilleurs - S1E9 - Titre
            // 9", so the tests can see that a card keeps just "Titre 9". An empty still is bound
            // as a default value and not as empty text.
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, title, "
                                        "still, duration_s) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, 2820);"),
                         {serie_, s, n, id, QStringLiteral("Les Veilleurs - S%1E%2 - Titre %2").arg(s).arg(n),
                          still.isEmpty() ? ValeurSql() : ValeurSql(still)});
        };
        for (qint64 n = 1; n <= 2; ++n)
            ajouter(0, n, {});
        // The tenth episode gets a still that is not a web address, in order to check that the
        // panel replaces it instead of passing it on.
        for (qint64 n = 1; n <= 10; ++n)
            ajouter(1, n, n == 10 ? QStringLiteral("file:///etc/passwd") : QStringLiteral("http://img/1-%1.jpg").arg(n));
        for (qint64 n = 1; n <= 8; ++n)
            ajouter(2, n, {});
        // Episode 201 is at 600 of 2400 s, a progress of 0.25, and 202 is marked as watched. The
        // 2400 differs from the 2820 s of the episode rows, for which the same position would give
        // about 0.21, so the test tells which duration was used.
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                    "updated_at) VALUES (1, 'episode', 'e:201', 600, 2400, 0, 1), "
                                    "(1, 'episode', 'e:202', 2400, 2400, 1, 1);"));
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
        episodes_ = Repo(*db_).episodes(serie_);
        // 2 specials, 10 episodes and 8 episodes. A fatal failure here also keeps the test body
        // from running on an incomplete catalogue.
        ASSERT_EQ(episodes_.size(), 20u);

        suivants_ = std::make_unique<SuivantsDeLaPage>(porte_);
    }
    void TearDown() override
    {
        // The panel goes first, since its port reaches the worker and fields declared after the
        // panel, which would otherwise be destroyed before it. The worker follows, before the base
        // class puts away the catalogue file it was opened on.
        suivants_.reset();
        isolat_.reset();
        AvecCatalogueScelle::TearDown();
    }

    // Returns a reference into `episodes_`, which stays valid because the list is filled once in
    // `SetUp`. An absent episode throws, so a mistake in a test's numbers stops it at once.
    const Episode &ep(qint64 s, qint64 n) const
    {
        for (const Episode &e : episodes_)
            if (e.season == s && e.episode == n)
                return e;
        throw std::logic_error("no such episode");
    }

    // The page plays that episode: its real player data, its context.
    void jouer(qint64 serie, const std::optional<Episode> &e)
    {
        // Starting from an empty load keeps the previous episode's id and key from surviving when
        // the new series is played without an episode.
        charge_ = PlayLoad{};
        charge_.itemType = QStringLiteral("episode");
        charge_.seriesId = serie;
        charge_.title = serie == serie_ ? QStringLiteral("Les Veilleurs") : QStringLiteral("Autre");
        if (e) {
            charge_.episodeId = e->id;
            charge_.itemKey = episodeKey(*e);
        }
        donnees_ = attendreLeFutur(isolat_->demander(DemandeLecteur{charge_, 1}, {}));
        // A fatal assertion in a helper leaves the helper, not the calling test; here it prevents
        // the line below from reading data that did not arrive.
        ASSERT_TRUE(donnees_);
        contexte_._refreshUpcoming(charge_, &*donnees_, false);
    }

    // Reduces the cards to their codes, rebuilt at each call, so one comparison checks both which
    // episodes are listed and in which order.
    QStringList codes() const
    {
        QStringList r;
        for (const CarteSuivant &k : suivants_->_cartesDesSuivants())
            r << k.code;
        return r;
    }

    std::unique_ptr<IsolatDeFond> isolat_;
    Porte porte_{*this};
    std::unique_ptr<SuivantsDeLaPage> suivants_;
    std::vector<Episode> episodes_;
    qint64 serie_ = 0, autre_ = 0;
    bool montee_ = true, francais_ = true;
    PlayLoad charge_;
    std::optional<DonneesDuLecteur> donnees_;
    ContexteDEpisode contexte_;
    SaisonsScriptees tmdb_;
    int reconstructions_ = 0, demandesDEtat_ = 0, focusSurLeMot_ = 0;
    std::vector<qint64> joues_;
    QVariantList menu_;
    std::optional<QVariant> choixDuMenu_;
};

TEST_F(SuivantsSurUnVraiCatalogue, LesCartesAutourDeLEpisodeEnCours)
{
    // The ninth of ten episodes is chosen so that the list has to run over into season 2; the two
    // specials of season 0 must stay out of it.
    jouer(serie_, ep(1, 9));
    suivants_->_ouvrirLesSuivants(true);
    const ParcoursSuivants &p = suivants_->_parcoursSuivants;
    EXPECT_TRUE(p.ouvert);
    EXPECT_TRUE(p.visible);
    EXPECT_TRUE(p.saisons);
    EXPECT_EQ(p.carte, 1) << "the episode after the playing one";
    EXPECT_EQ(p.zone, ZoneSuivants::cartes);
    EXPECT_TRUE(suivants_->_suivantsMontes);
    EXPECT_EQ(codes(), (QStringList{"S1E9", "S1E10", "S2E1", "S2E2", "S2E3", "S2E4", "S2E5", "S2E6", "S2E7", "S2E8"}));
    EXPECT_EQ(suivants_->libelleDeSaison(), QStringLiteral("Saison 1"));
    EXPECT_FALSE(suivants_->finDeSerie());

    // Both seasons shown are asked of TMDB, once each.
    EXPECT_EQ(tmdb_.appels, (std::vector<std::pair<qint64, qint64>>{{kTmdb, 1}, {kTmdb, 2}}));

    // The watched state comes from the gesture worker.
    ASSERT_TRUE(tournerJusqua([&] { return reconstructions_ >= 2; }));
    EXPECT_EQ(demandesDEtat_, 1);
    std::vector<CarteSuivant> k = suivants_->_cartesDesSuivants();
    EXPECT_TRUE(k[0].enCours);
    EXPECT_FALSE(k[0].vu);
    ASSERT_TRUE(k[0].progression);
    EXPECT_DOUBLE_EQ(*k[0].progression, 0.25);
    EXPECT_EQ(k[0].titre, QStringLiteral("Titre 9"));
    EXPECT_EQ(k[0].libelle, QStringLiteral("Titre 9 · S1E9 · En cours"));
    EXPECT_EQ(k[0].image, QStringLiteral("http://img/1-9.jpg"));
    // The backdrop is the fallback if the episode's own still fails to load. On the next card it
    // is already the main image, so no fallback is left there.
    EXPECT_EQ(k[0].secours, QStringList{QStringLiteral("https://image.tmdb.org/t/p/w780/fond.jpg")});
    // A still that is no web address is never loaded: the series visual stands in.
    EXPECT_EQ(k[1].image, QStringLiteral("https://image.tmdb.org/t/p/w780/fond.jpg"));
    EXPECT_TRUE(k[1].secours.isEmpty());
    ASSERT_TRUE(k[2].progression);
    EXPECT_DOUBLE_EQ(*k[2].progression, 0.25);
    EXPECT_FALSE(k[2].vu);
    EXPECT_TRUE(k[3].vu);
    // A watched episode shows its mark and no bar, although its row holds a full 2400 of 2400 s.
    EXPECT_FALSE(k[3].progression);
    EXPECT_EQ(k[3].titre, QStringLiteral("Titre 2"));

    // The late TMDB season, numbered 11 to 20, gives every season-1 card its name and still.
    const int avant = reconstructions_;
    tmdb_.repondre(1, saisonDecalee());
    ASSERT_TRUE(tournerJusqua([&] { return reconstructions_ > avant; }));
    k = suivants_->_cartesDesSuivants();
    // Episode 9 of the catalogue takes the ninth entry of a season numbered 11 to 20, which is 19;
    // episode 10 takes 20. A lookup by equal number would have found nothing for 9 and the wrong
    // name for later numbers.
    EXPECT_EQ(k[0].titre, QStringLiteral("Nom TMDB 19"));
    EXPECT_EQ(k[0].image, QStringLiteral("https://image.tmdb.org/t/p/original/still19.jpg"));
    // The TMDB still takes first place and the catalogue's own still moves down to the fallbacks,
    // ahead of the series backdrop.
    EXPECT_EQ(k[0].secours, (QStringList{QStringLiteral("http://img/1-9.jpg"),
                                         QStringLiteral("https://image.tmdb.org/t/p/w780/fond.jpg")}));
    EXPECT_EQ(k[1].titre, QStringLiteral("Nom TMDB 20"));
    EXPECT_EQ(k[2].titre, QStringLiteral("Titre 1")) << "season 2 has no TMDB answer yet";
    const InfosSuivants infos = suivants_->_infosDesSuivants();
    EXPECT_EQ(infos.titre, QStringLiteral("Les Veilleurs"));
    EXPECT_EQ(infos.ligneEpisode, QStringLiteral("Saison 1 · Épisode 9 · Nom TMDB 19"));
    EXPECT_EQ(infos.faits, QStringLiteral("47 min · 2021"));

    // Closing and opening again asks TMDB nothing more.
    suivants_->_fermerLesSuivants();
    suivants_->_ouvrirLesSuivants(false);
    // Season 2 is still unanswered at this point, so a pending request also counts as asked and is
    // not sent again.
    EXPECT_EQ(tmdb_.appels.size(), 2u);

    // An answer that comes after the switch to another series is dropped.
    jouer(autre_, std::nullopt);
    const int apres = reconstructions_;
    tmdb_.repondre(2, saisonDecalee());
    // The condition is never true, so the loop turns for its full bound. A wrongly accepted answer
    // thus has time to show up before the count is compared.
    tournerJusqua([] { return false; }, 50);
    EXPECT_EQ(reconstructions_, apres);
    EXPECT_FALSE(suivants_->_saisonsTmdb.contains(2));
}

TEST_F(SuivantsSurUnVraiCatalogue, FinDeSerieSaisonsEtCartePressee)
{
    // The last episode of the series: one card, then the end tile.
    jouer(serie_, ep(2, 8));
    suivants_->_ouvrirLesSuivants(false);
    EXPECT_EQ(codes(), QStringList{"S2E8"});
    EXPECT_EQ(suivants_->_parcoursSuivants.carte, 0);
    EXPECT_TRUE(suivants_->finDeSerie());

    // "Hors-série" from the season menu.
    choixDuMenu_ = QVariant(qint64(0));
    // The lambda is a coroutine that captures by reference, and its closure is a temporary. It
    // lives until the end of this full expression, so the task must be waited for inside it, not
    // stored for later.
    attendreLaTache([&]() -> QCoro::Task<bool> {
        co_await suivants_->_choisirLaSaison();
        co_return true;
    }());
    // One entry per season present: 0, 1 and 2. Index 2 is therefore season 2, the one being
    // played.
    ASSERT_EQ(menu_.size(), 3);
    EXPECT_EQ(menu_[0].value<LigneDeMenu>().texte, QStringLiteral("Hors-série"));
    EXPECT_EQ(menu_[0].value<LigneDeMenu>().valeur, QStringLiteral("0"));
    EXPECT_TRUE(menu_[2].value<LigneDeMenu>().coche) << "the playing season is ticked";
    EXPECT_TRUE(menu_[2].value<LigneDeMenu>().focusInitial) << "the menu opens on it";
    EXPECT_EQ(codes(), (QStringList{"HS E1", "HS E2"}));
    EXPECT_FALSE(suivants_->finDeSerie());
    EXPECT_EQ(suivants_->libelleDeSaison(), QStringLiteral("Hors-série"));
    EXPECT_EQ(suivants_->_parcoursSuivants.carte, 0) << "the playing episode is not in the list";
    // The language is read when the cards are built, so the same list changes its codes without
    // being opened again.
    francais_ = false;
    EXPECT_EQ(codes(), (QStringList{"SP E1", "SP E2"}));
    francais_ = true;

    // Back to season 2: the playing card pressed only closes the panel.
    choixDuMenu_ = QVariant(qint64(2));
    attendreLaTache([&]() -> QCoro::Task<bool> {
        co_await suivants_->_choisirLaSaison();
        co_return true;
    }());
    // Season 2 is listed in full this time, so the playing episode 8 sits at index 7 and is
    // selected, unlike in the specials where it was absent.
    EXPECT_EQ(suivants_->_parcoursSuivants.carte, 7);
    suivants_->surCarte(7);
    EXPECT_FALSE(suivants_->_parcoursSuivants.ouvert);
    EXPECT_TRUE(joues_.empty());

    // Another card plays that episode.
    suivants_->_ouvrirLesSuivants(true);
    jouer(serie_, ep(1, 9));
    // Opened again after the change of episode, so the list starts at S1E9 with index 1 selected.
    // One step to the right reaches index 2, S2E1, which is the episode expected below.
    suivants_->_ouvrirLesSuivants(true);
    suivants_->_jouerGesteDesSuivants(GestePupitre::droite);
    suivants_->_jouerGesteDesSuivants(GestePupitre::valider);
    EXPECT_FALSE(suivants_->_parcoursSuivants.ouvert);
    EXPECT_EQ(joues_, std::vector<qint64>{ep(2, 1).id});
    EXPECT_EQ(focusSurLeMot_, 0) << "a card press does not return to the deck word";

    // Back after a remote opening puts the focus on the deck word; after a pointer opening it does not.
    suivants_->_ouvrirLesSuivants(true);
    suivants_->_jouerGesteDesSuivants(GestePupitre::retour);
    EXPECT_FALSE(suivants_->_parcoursSuivants.ouvert);
    EXPECT_EQ(focusSurLeMot_, 1);
    suivants_->_ouvrirLesSuivants(false);
    suivants_->_jouerGesteDesSuivants(GestePupitre::retour);
    EXPECT_EQ(focusSurLeMot_, 1);

    // The fade-out's end unmounts the panel, unless it was opened again.
    suivants_->_ouvrirLesSuivants(false);
    // The end of a fade can be reported while the panel is open again. It is ignored then, and the
    // panel is unmounted when the same call comes after a close.
    suivants_->surEfface();
    EXPECT_TRUE(suivants_->_suivantsMontes);
    suivants_->_fermerLesSuivants();
    suivants_->surEfface();
    EXPECT_FALSE(suivants_->_suivantsMontes);
}

// ---- The countdown held by the open panel, on simulated time.

Episode episode(qint64 id, qint64 saison, qint64 numero)
{
    Episode e;
    e.id = id;
    // The same 3 as the series id and the load's `seriesId` below, so the episodes belong to the
    // series being played.
    e.seriesPk = 3;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(id);
    return e;
}

TEST(SuivantsEtDecompte, LePanneauRetientLeDecompteEtLeRendALaFermeture)
{
    TempsSimule temps;
    // Playback starts exactly where the credits chapter begins, so the card's window is open from
    // the first feed.
    double depart = 50;
    const qint64 departMs = temps.maintenantMs();
    QList<Chapitre> chapitres{Chapitre{0, QStringLiteral("Episode")}, Chapitre{50, QStringLiteral("Credits")}};
    MemoDebutDeCarte memo;
    std::vector<PlayLoad> ouvertes;
    // The two parts need each other: the flow asks whether the panel is open, and the panel feeds
    // the flow. The pointer is declared empty here and filled once the flow exists.
    std::unique_ptr<SuivantsDeLaPage> suivants;

    DonneesDuLecteur donnees;
    SeriesItem serie;
    serie.id = 3;
    donnees.serie = serie;
    // Episode 2 is the one playing, so the context has to offer episode 3, the id checked at the
    // very end.
    donnees.episodes = {episode(1, 1, 1), episode(2, 1, 2), episode(3, 1, 3)};
    PlayLoad charge;
    charge.itemType = QStringLiteral("episode");
    charge.seriesId = 3;
    charge.episodeId = 2;
    charge.itemKey = QStringLiteral("e:2");
    ContexteDEpisode contexte;
    contexte._refreshUpcoming(charge, &donnees, false);

    struct PorteSuite final : PorteDeLaSuite
    {
        std::function<AvanceDeSuite()> avancee;
        // A pointer to the owning pointer, not to the panel: it is set before the panel is made
        // and sees it afterwards.
        std::unique_ptr<SuivantsDeLaPage> *suivants = nullptr;
        const ContexteDEpisode *contexte = nullptr;
        std::vector<PlayLoad> *ouvertes = nullptr;
        bool montee() const override { return true; }
        bool proprietaire() const override { return true; }
        AvanceDeSuite avance() override { return avancee(); }
        ReglageDeSuite reglage() const override { return ReglageDeSuite::depuis(true, 5); }
        std::optional<EpisodeEtSerie> suivant() const override { return contexte->_suivant(); }
        bool suivantsOuverts() const override { return (*suivants)->_parcoursSuivants.ouvert; }
        void fermerSuivants() override { (*suivants)->_fermerLesSuivants(); }
        QCoro::Task<IssueDeLecture> charger(SeriesItem, Episode e, std::optional<qint64>) override
        {
            PlayLoad c;
            c.itemType = QStringLiteral("episode");
            c.episodeId = e.id;
            co_return IssueDeLecture{c, false};
        }
        void ouvrirLaSuite(const PlayLoad &c) override { ouvertes->push_back(c); }
    };
    PorteSuite ps;
    ps.avancee = [&] {
        AvanceDeSuite a;
        // The position keeps moving while the panel is open, as no pause is simulated. Whatever
        // holds the countdown is therefore the open panel and not a stopped engine.
        a.position = std::chrono::seconds(static_cast<qint64>(depart + (temps.maintenantMs() - departMs) / 1000.0));
        a.duree = 60s;
        a.debutDeFenetre = memo._endCardStart(a.duree, std::nullopt, chapitres);
        a.enLecture = true;
        a.instant = horlogeDeLaSuite();
        // The null check covers a feed made before the panel has been created.
        a.panneauOuvert = suivants && suivants->_parcoursSuivants.ouvert;
        return a;
    };
    ps.suivants = &suivants;
    ps.contexte = &contexte;
    ps.ouvertes = &ouvertes;
    SuiteDeLaPage suite(ps);

    struct PorteSuivants final : PorteDesSuivants
    {
        const ContexteDEpisode *contexte_ = nullptr;
        const DonneesDuLecteur *donnees_ = nullptr;
        SuiteDeLaPage *suite_ = nullptr;
        bool montee() const override { return true; }
        const ContexteDEpisode *contexte() const override { return contexte_; }
        const DonneesDuLecteur *donnees() const override { return donnees_; }
        const EtatDeSuite *etatDeLaSuite() const override { return &suite_->etat(); }
        // Lets the panel feed the flow itself when it opens or closes. The deadline checks below
        // look right after those calls, with no feed from the test in between.
        void avancerLaSuite() override { suite_->_avancer(); }
    };
    PorteSuivants p;
    p.contexte_ = &contexte;
    p.donnees_ = &donnees;
    p.suite_ = &suite;
    suivants = std::make_unique<SuivantsDeLaPage>(p);

    suite._suiteConnue(true);
    suite._avancer();
    temps.avancer(1s);
    suite._avancer();
    ASSERT_EQ(suite.etat().phase, PhaseDeSuite::decompte);
    ASSERT_TRUE(suite._carte());
    const int reste = suite._carte()->secondes.value_or(-1);
    // More than one second must be left, so that the two seconds spent with the panel open would
    // visibly change the count if it were not held.
    ASSERT_GT(reste, 1);

    suivants->_ouvrirLesSuivants(true);
    EXPECT_FALSE(suite.etat().echeance) << "the open panel holds the countdown";
    // Four steps of 500 ms, each followed by a feed: the count has to resist repeated feeding, not
    // just the absence of it.
    for (int i = 0; i < 4; ++i) {
        temps.avancer(500ms);
        suite._avancer();
    }
    EXPECT_EQ(suite._carte()->secondes.value_or(-1), reste);
    EXPECT_TRUE(ouvertes.empty());

    suivants->_fermerLesSuivants();
    EXPECT_TRUE(suite.etat().echeance) << "closing resumes it where it stopped";
    // The same count as before the opening: the remaining time was kept, and neither restarted at
    // 5 nor shortened by the 2 s spent in the panel.
    EXPECT_EQ(suite._carte()->secondes.value_or(-1), reste);
    // The bound of 10 s is twice the whole countdown, so a resumed one ends well within it.
    ASSERT_TRUE(temps.tournerJusqua([&] { return !ouvertes.empty(); }, 10s));
    EXPECT_EQ(ouvertes.front().episodeId, 3);
}

} // namespace
