// labels: db net
// The import controller over the real "torv-import" worker, a real catalogue
// file and a playlist served on the loopback interface: its states, the
// heavy-work count, its log lines, the catalogue raise after the follow-up,
// credentials kept out of error texts, and no second worker before a
// cancelled one has returned.
#include "core/db.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/etiquettes.h"
#include "data/naming.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"
#include "support/liste_m3u.h"
#include "support/serveur_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quelso;
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using test::attendre;

std::string s_(const QString &t) { return t.toStdString(); }

class ControleurImportTest : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerEtiquettesApprises({});
        httplib::Server &s = serveur_.serveur();
        s.Get("/liste.m3u", [this](const httplib::Request &, httplib::Response &r) {
            if (++requetes_ == 2)
                requeteDuSecond_ = chrono_.ecouleNs();
            if (lente_) {
                // Streams a line now and then, long enough to be cancelled mid-download.
                r.set_chunked_content_provider("audio/x-mpegurl", [this](std::size_t, httplib::DataSink &puits) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                    const std::string ligne = "#EXTINF:-1,Chaine lente\nhttp://h/u/p/1.ts\n";
                    return puits.write(ligne.data(), ligne.size()) && !arretServeur_;
                });
                return;
            }
            r.set_content(test::listeGeneree(30, 20, 40), "audio/x-mpegurl");
        });
        serveur_.start();
        db_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        db_->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
            {ValeurSql(adresse())});
        source_ = *Repo(*db_).sourceById(db_->connexion().dernierIdInsere());
    }
    void TearDown() override
    {
        arretServeur_ = true;
        conteneur_.reset();
        serveur_.stop();
        db_.reset();
        installerEtiquettesApprises({});
        AvecJournal::TearDown();
    }
    QString adresse() const
    {
        return QString::fromStdString(serveur_.base()) + QStringLiteral("/liste.m3u?username=lea&password=s3cret");
    }
    ImportController &controleur() { return controleurDImport(*conteneur_); }

    // Runs `start` to its end on this thread's loop.
    bool demarrerJusquAuBout(const Source &source, bool deFond, int limiteMs = 20000)
    {
        bool fini = false;
        auto tache = [](ImportController &c, Source s, bool fond, bool &f) -> QCoro::Task<> {
            auto import = c.start(std::move(s), fond, false);
            co_await import;
            f = true;
        }(controleur(), source, deFond, fini);
        return attendre([&] { return fini; }, limiteMs);
    }

    test::ServeurHttpLocal serveur_;
    std::atomic<int> requetes_{0};
    const Chrono chrono_;
    std::atomic<qint64> requeteDuSecond_{-1};
    std::atomic<bool> lente_{false};
    std::atomic<bool> arretServeur_{false};
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Conteneur> conteneur_;
    Source source_;
};

// Acceptance: "connexion", the stages, then idle; the heavy-work count goes
// back to 0; the catalogue version rises once, after the follow-up request
// has answered (the stored labels are installed when it rises).
TEST_F(ControleurImportTest, UnImportM3uPasseParSesEtapesEtMonteLeCatalogueApresSesSuites)
{
    db_->setKv(QStringLiteral("naming_labels"), QStringLiteral("ZQX"));
    QList<ImportState> etats;
    QList<int> lourds;
    QStringList etiquettesALaMontee;
    int montees = 0;
    conteneur_->ecouter(importStateProvider, [&](const ImportState &, const ImportState &e) { etats << e; });
    QStringList nomsDesTravaux;
    conteneur_->ecouter(travauxLourdsProvider, [&](int, int n) {
        lourds << n;
        nomsDesTravaux << travauxLourdsEnCours().noms().join(u',');
    });
    conteneur_->ecouter(catalogVersionProvider, [&](int, int) {
        ++montees;
        etiquettesALaMontee = etiquettesApprises();
        EXPECT_FALSE(conteneur_->lire(importStateProvider).running);
    });

    // What the metadata client remembered before the import is forgotten after it.
    conteneur_->lire(tmdbProvider).prendreEnMemo(QStringLiteral("movie"), QStringLiteral("avant"), true, 1, std::nullopt);

    ASSERT_TRUE(demarrerJusquAuBout(source_, false));

    EXPECT_EQ(conteneur_->lire(tmdbProvider).tailleDuMemo(), 0);
    ASSERT_GE(etats.size(), 3);
    EXPECT_EQ(etats.first(), (ImportState{.running = true, .stage = QStringLiteral("connexion"), .sourceId = source_.id}));
    QStringList etapes;
    for (const ImportState &e : etats.mid(1, etats.size() - 2)) {
        EXPECT_TRUE(e.running);
        if (etapes.isEmpty() || etapes.last() != e.stage)
            etapes << e.stage;
    }
    EXPECT_THAT(etapes, Contains(QStringLiteral("liste")));
    EXPECT_EQ(etats.last(), ImportState{});
    EXPECT_EQ(lourds, (QList<int>{1, 0}));
    // The frame instrument names the heavy work while it runs.
    EXPECT_EQ(nomsDesTravaux, (QStringList{QStringLiteral("import"), QString()}));
    EXPECT_EQ(montees, 1);
    EXPECT_EQ(conteneur_->lire(catalogVersionProvider), 1);
    EXPECT_THAT(etiquettesALaMontee, Contains(QStringLiteral("ZQX")));
    EXPECT_TRUE(journalContient(
        QStringLiteral("import: debut (source %1, type m3u, hote 127.0.0.1)").arg(source_.id)));
    EXPECT_TRUE(journalContient(QStringLiteral("import: fin (")));
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM live_channels;"))[0][0].entier(), 30);

    // Raised as background work, the new version is recorded as such. The
    // fingerprint push that follows this import may raise the version once more
    // before the test reads it: the import's own raise is the one after 1.
    ASSERT_TRUE(demarrerJusquAuBout(source_, true));
    EXPECT_GE(conteneur_->lire(catalogVersionProvider), 2);
    EXPECT_TRUE(conteneur_->lire(origineDesVersionsProvider).catalogue.contains(2));
}

// A start while an import runs does nothing: no log line, no heavy-work raise.
TEST_F(ControleurImportTest, UnDeuxiemeStartPendantUnImportNeFaitRien)
{
    lente_ = true;
    auto premier = controleur().start(source_, false, false);
    ASSERT_TRUE(attendre([&] { return requetes_ == 1; }, 5000));
    auto second = controleur().start(source_, false, false);
    EXPECT_EQ(conteneur_->lire(travauxLourdsProvider), 1);
    int debuts = 0;
    for (const QString &l : journal())
        debuts += l.contains(QStringLiteral("import: debut")) ? 1 : 0;
    EXPECT_EQ(debuts, 1);
    auto arret = controleur().annuler();
    EXPECT_TRUE(attendre([&] { return conteneur_->lire(travauxLourdsProvider) == 0; }, 10000));
}

// Error texts and the log keep only hosts: no user name, password or full address.
TEST_F(ControleurImportTest, LEchecNeMontreNiIdentifiantsNiAdresseComplete)
{
    Source faux = source_;
    faux.m3uUrl = QString::fromStdString(serveur_.base()) + QStringLiteral("/absente/lea/s3cret.m3u?password=s3cret");
    db_->connexion().executer(QStringLiteral("UPDATE sources SET m3u_url = ? WHERE id = ?;"), {*faux.m3uUrl, faux.id});
    ASSERT_TRUE(demarrerJusquAuBout(faux, false));
    const ImportState etat = conteneur_->lire(importStateProvider);
    ASSERT_TRUE(etat.error.has_value());
    EXPECT_FALSE(etat.running);
    EXPECT_EQ(etat.sourceId, faux.id);
    const QString ligne = journal().filter(QStringLiteral("import: ECHEC signale a l interface")).value(0);
    ASSERT_FALSE(ligne.isEmpty());
    for (const QString &texte : {*etat.error, ligne}) {
        EXPECT_THAT(s_(texte), Not(HasSubstr("s3cret")));
        EXPECT_THAT(s_(texte), Not(HasSubstr("lea")));
        EXPECT_THAT(s_(texte), Not(HasSubstr("absente")));
    }
}

TEST(MasquerPourLaSource, GardeLesHotesSeulement)
{
    Source s;
    s.username = QStringLiteral("lea");
    s.password = QStringLiteral("s3cret");
    const struct {
        const char *texte;
        const char *attendu;
    } cas[] = {
        {"HTTP 404 sur http://fai.example:8080/get.php?username=lea&password=s3cret.",
         "HTTP 404 sur http://fai.example"},
        {"http://lea:s3cret@h.example/live/lea/s3cret/1.ts refuse", "http://h.example refuse"},
        {"mot de passe s3cret refuse pour lea", "mot de passe *** refuse pour ***"},
        {"rien a cacher", "rien a cacher"},
        {"deux: https://a.example/x et ftp://b.example/y", "deux: https://a.example et ftp://b.example"},
    };
    for (const auto &c : cas)
        EXPECT_EQ(s_(masquerPourLaSource(QString::fromUtf8(c.texte), s)), c.attendu) << c.texte;
    EXPECT_EQ(hoteDeLaSource(Source{.m3uUrl = QStringLiteral("pas une adresse")}), QStringLiteral("?"));
    EXPECT_EQ(hoteDeLaSource(Source{.server = QStringLiteral("http://srv.example:80"),
                                    .m3uUrl = QStringLiteral("http://autre.example/x")}),
              QStringLiteral("srv.example"));
}

// After a cancel the state is idle at once, but the next import's worker
// asks the server for its playlist only once the cancelled worker returned.
TEST_F(ControleurImportTest, LImportSuivantAttendLaFinDuTravailleurAnnule)
{
    lente_ = true;
    auto premier = controleur().start(source_, false, false);
    ASSERT_TRUE(attendre([&] { return requetes_ == 1; }, 5000));
    ASSERT_TRUE(controleur().filDuDernierImport().has_value());
    QFuture<void> filAnnule = *controleur().filDuDernierImport();
    std::atomic<qint64> finDuPremier{-1};
    filAnnule.then(QtFuture::Launch::Sync, [&] { finDuPremier = chrono_.ecouleNs(); });

    auto arret = controleur().annuler();
    EXPECT_EQ(conteneur_->lire(importStateProvider), ImportState{});
    lente_ = false;
    bool fini = false;
    auto suite = [](ImportController &c, Source s, bool &f) -> QCoro::Task<> {
        auto import = c.start(std::move(s), false, false);
        co_await import;
        f = true;
    }(controleur(), source_, fini);
    ASSERT_TRUE(attendre([&] { return fini; }, 20000));
    ASSERT_GE(finDuPremier.load(), 0);
    ASSERT_GE(requeteDuSecond_.load(), 0);
    EXPECT_LT(finDuPremier.load(), requeteDuSecond_.load());
    EXPECT_EQ(conteneur_->lire(importStateProvider), ImportState{});
    EXPECT_EQ(conteneur_->lire(travauxLourdsProvider), 0);
    EXPECT_TRUE(travauxLourdsEnCours().noms().isEmpty());
}

TEST(VagueAffiches, AvecReunitOuDevientPleine)
{
    const auto vague = [](int numero, int n, const QString &prefixe) {
        VagueAffiches v{.numero = numero};
        for (int i = 0; i < n; ++i)
            v.cles.insert(prefixe + QString::number(i));
        return v;
    };
    const struct {
        int a, b;
        qsizetype cles;
    } cas[] = {{3000, 1096, 4096}, {3000, 1097, 0}, {0, 5, 0}, {5, 0, 0}, {1, 1, 2}};
    for (const auto &c : cas) {
        const VagueAffiches r = vague(1, c.a, QStringLiteral("a")).avec(vague(7, c.b, QStringLiteral("b")));
        EXPECT_EQ(r.numero, 7);
        EXPECT_EQ(r.cles.size(), c.cles) << c.a << "+" << c.b;
    }
    EXPECT_EQ(vague(3, 1, QStringLiteral("x")), vague(3, 2, QStringLiteral("y")));
    EXPECT_TRUE(VagueAffiches{}.touche(QStringLiteral("n'importe")));
    EXPECT_FALSE(vague(1, 1, QStringLiteral("a")).touche(QStringLiteral("b0")));
}

} // namespace
