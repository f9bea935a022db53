// Downloads over a real loopback server into a real folder, rows in a real
// catalogue file.
#include "core/db.h"
#include "data/demandes/demandes_reglages.h"
#include "data/fond/isolat_de_fond.h"
#include "data/telechargements/download_manager.h"
#include "support/boucle_evenements.h"
#include "support/catalogue_scelle.h"
#include "support/serveur_http.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

// Byte i holds i % 251, so a piece taken from the wrong offset compares as different: position
// 5,000,000 holds 80, while 2,500,000 holds 40. A shorter body is also the exact start of a longer
// one.
std::string corpsDe(qint64 taille)
{
    std::string s(static_cast<size_t>(taille), '\0');
    for (qint64 i = 0; i < taille; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    return s;
}

// How the server answers a GET of "/movie/alice/s3cret/<n>.mkv".
// `coupe`: a request from the start gets the first half of the body and the
// connection closes, as a server that went away in the middle.
enum class Mode { normal, sansPlage, plageFausse, introuvable, redirection, troisCentsFinal, lent, bloque, coupe };

// One handler serves each GET and picks its answer from `mode`. The flags are atomic because the
// test thread changes them while server threads read them; the list of requests has its own mutex.
struct Serveur {
    ServeurHttpLocal http;
    std::string corps;
    std::atomic<Mode> mode = Mode::normal;
    std::atomic<bool> arret = false;
    // While set, requests wait before any answer (lets a test queue several
    // items before the first transfer can end).
    std::atomic<bool> tenir = false;
    std::mutex verrou;
    std::vector<std::pair<std::string, std::string>> demandes; // user agent, range

    explicit Serveur(qint64 taille) : corps(corpsDe(taille))
    {
        // The order is: record the request, wait while held, read the range, then let `mode`
        // choose. Modes that break out of the switch end in the ordinary 206 or 200 answer at the
        // bottom.
        auto servir = [this](const httplib::Request &req, httplib::Response &res) {
            {
                // Recorded before the wait below, so a held request can already be seen by the
                // test. The lock covers just the insertion; keeping it during the wait would block
                // vues().
                std::lock_guard l(verrou);
                demandes.emplace_back(req.get_header_value("User-Agent"), req.get_header_value("Range"));
            }
            // `arret` also ends this wait, so a server destroyed while `tenir` is set does not
            // leave a handler looping.
            while (tenir && !arret)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The raw header is copied because the parsed ranges are emptied next. Left in place,
            // they would let httplib cut the body by itself and spoil the hand-made answers.
            const std::string plage = req.get_header_value("Range");
            // The answers below are built by hand, wrong ones included.
            const_cast<httplib::Request &>(req).ranges.clear();
            qint64 debut = 0;
            // Six is the length of "bytes=", and stoll stops at the dash: "bytes=5000000-" gives
            // 5000000. Without the header, debut stays 0.
            if (!plage.empty())
                debut = std::stoll(plage.substr(6));
            switch (mode.load()) {
            case Mode::introuvable:
                res.status = 404;
                // The body repeats the user name and password so that the failure test can check
                // they reach neither the journal nor the error column.
                res.set_content("Line alice / s3cret blocked", "text/plain");
                return;
            case Mode::redirection:
                // The first path, /movie/..., is sent to /fin/movie/...; the second request
                // contains /fin/ and breaks out to the normal answer. Without this test the
                // redirection would loop.
                if (req.path.find("/fin/") == std::string::npos) {
                    res.status = 302;
                    res.set_header("Location", "/fin" + req.path);
                    return;
                }
                break;
            case Mode::troisCentsFinal:
                res.status = 302; // no address to follow
                return;
            case Mode::coupe:
                // A resumed request has debut above 0 and goes on to the 206 answer, so the cut
                // happens on requests from the start and a retry can finish.
                if (debut == 0) {
                    // The full size is announced but the provider gives up at the half, so the
                    // client sees a body shorter than promised. For 2,000,000 bytes, it stops
                    // after 1,000,000.
                    res.set_content_provider(corps.size(), "application/octet-stream",
                                             [this](size_t offset, size_t longueur, httplib::DataSink &sink) {
                                                 const size_t moitie = corps.size() / 2;
                                                 if (offset >= moitie)
                                                     return false;
                                                 // `offset` is the position in the whole body. The
                                                 // min keeps the write from passing the half, even
                                                 // when httplib asks for more.
                                                 sink.write(corps.data() + offset, std::min(longueur, moitie - offset));
                                                 return true;
                                             });
                    return;
                }
                break;
            case Mode::lent:
            case Mode::bloque: {
                // Read once and captured, so a stream already open keeps its pace when the test
                // changes `mode` for the next request.
                const bool bloque = mode == Mode::bloque;
                // A chunked answer has no announced length, and the provider is called again for
                // as long as it returns true. This stream therefore ends from the server side when
                // `arret` is set, not after a number of bytes.
                res.set_chunked_content_provider("application/octet-stream", [this, bloque](size_t, httplib::DataSink &sink) {
                    const std::string morceau(bloque ? 10 : 4096, 'x');
                    sink.write(morceau.data(), morceau.size());
                    // Blocked: 10 bytes, then up to 6000 pauses of 10 ms, about 60 seconds. Slow:
                    // 4096 bytes about every 50 ms. Sleeping in short steps lets `arret` be
                    // noticed quickly.
                    for (int i = 0; i < (bloque ? 6000 : 5) && !arret; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return !arret.load();
                });
                return;
            }
            default:
                break;
            }
            // With `sansPlage` a range request falls through to a 200 with the whole body, which a
            // client must not append to what it already has.
            if (debut > 0 && mode != Mode::sansPlage) {
                // For a request at 5,000,000, `plageFausse` answers from 2,500,000. Header and
                // body agree with each other, so the start in Content-Range is what tells the
                // client that this is not the piece it asked for.
                const qint64 depart = mode == Mode::plageFausse ? debut / 2 : debut;
                res.status = 206;
                // The end of a Content-Range is inclusive, hence the minus one: "bytes
                // 5000000-5999999/6000000".
                res.set_header("Content-Range", "bytes " + std::to_string(depart) + "-" + std::to_string(corps.size() - 1)
                                                    + "/" + std::to_string(corps.size()));
                res.set_content(corps.substr(static_cast<size_t>(depart)), "application/octet-stream");
                return;
            }
            res.set_content(corps, "application/octet-stream");
        };
        http.serveur().Get(R"(/.*)", servir);
        http.start();
    }
    // The flag goes up before the stop so that handlers in a held, slow or blocked answer can
    // leave their loops.
    ~Serveur()
    {
        arret = true;
        http.stop();
    }
    // The credentials appear both in the path and in the query, so hiding one of the two places
    // would not be enough for the tests that search for them.
    QString adresse(const QString &id) const
    {
        return QString::fromStdString(http.base()) + QStringLiteral("/movie/alice/s3cret/") + id
            + QStringLiteral(".mkv?username=alice&password=s3cret");
    }
    // Returns a copy made under the lock, so a test can walk through it while the server goes on
    // recording.
    std::vector<std::pair<std::string, std::string>> vues()
    {
        std::lock_guard l(verrou);
        return demandes;
    }
};

// Each test gets a new manager on the sealed catalogue and a "downloads" folder below the test's
// own. The folder is not created here; tests that put files in it beforehand call mkpath.
class Telechargements : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        dossier_ = QDir(chemin()).filePath(QStringLiteral("downloads"));
        gestionnaire_ = std::make_unique<DownloadManager>(*db_, dossier_);
    }
    void TearDown() override
    {
        // The manager was built on *db_, so it is disposed and destroyed before the base class
        // takes its part down. Some tests have already called dispose(), which must therefore
        // accept a second call.
        gestionnaire_->dispose();
        gestionnaire_.reset();
        AvecCatalogueScelle::TearDown();
    }
    // The key is repeated in the title, which gives each item a recognisable text in the journal,
    // such as "Titre v:1". The item type is fixed to "vod", and the lookups use the same word.
    DemandeDeTelechargement film(const QString &cle, const QString &url, std::optional<QString> container = QStringLiteral("mkv"))
    {
        return {container, QStringLiteral("g"), cle, QStringLiteral("vod"), std::nullopt, QStringLiteral("Titre ") + cle, url};
    }
    // Waits on the future returned by pump(), which also starts the loop if none is running. A
    // fatal assertion leaves this helper alone, so the calling test goes on to its own checks
    // after a timeout.
    void attendreLaFin()
    {
        QFuture<void> f = gestionnaire_->pump();
        ASSERT_TRUE(attendre([&] { return f.isFinished(); }, 60000));
    }
    // The container must match the default one in film(), since it gives the extension. A file
    // that cannot be opened reads as empty, which fails a comparison with a real body.
    QByteArray contenu(const QString &cle)
    {
        QFile f(DownloadManager::cheminDuFichier(dossier_, cle, QStringLiteral("mkv")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool journalA(const QString &morceau) const
    {
        for (const QString &l : journalDuTest())
            if (l.contains(morceau))
                return true;
        return false;
    }

    QString dossier_;
    std::unique_ptr<DownloadManager> gestionnaire_;
};

} // namespace

// In the key, each colon, dot and slash becomes one underscore, so ":../../" gives seven and no
// path can climb out of the folder. The container loses its punctuation instead; when nothing is
// left, as with "../", or when it is absent, the extension is mp4.
TEST(NomsDeTelechargement, CleEtConteneurDonnentUnNomSansEchappee)
{
    struct Cas {
        QString cle;
        std::optional<QString> container;
        QString nom;
    } cas[] = {{"v:4521", QStringLiteral("mkv"), "v_4521.mkv"},
               {"v:4521", std::nullopt, "v_4521.mp4"},
               {"v:1", QStringLiteral("m.k-v"), "v_1.mkv"},
               {"e:77", QStringLiteral("mp4"), "e_77.mp4"},
               {"v:../../etc/passwd", QStringLiteral("/../sh"), "v_______etc_passwd.sh"},
               {"v:2", QStringLiteral("../"), "v_2.mp4"}};
    for (const Cas &c : cas)
        EXPECT_EQ(DownloadManager::cheminDuFichier("/d/downloads", c.cle, c.container), "/d/downloads/" + c.nom)
            << c.cle.toStdString();
}

TEST(EntreeDeTelechargement, ProgressionBornee)
{
    DownloadEntry e;
    // With no total known there is no fraction to give, so the result is empty rather than zero.
    EXPECT_FALSE(e.progress());
    e.bytesTotal = 1;
    e.bytesDone = 5;
    // 5 bytes out of 1 would be 5.0; the result is held at 1.0.
    EXPECT_EQ(e.progress(), 1.0);
    e.bytesTotal = 4;
    e.bytesDone = 1;
    EXPECT_EQ(e.progress(), 0.25);
}

TEST_F(Telechargements, UnFilmEntierArriveEtUnDoublonNeChangeRien)
{
    Serveur s(300'000);
    gestionnaire_->enqueue(film("v:4521", s.adresse("4521")));
    attendreLaFin();
    const auto e = gestionnaire_->of("vod", "v:4521");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, DownloadStatus::termine);
    EXPECT_EQ(e->filePath, QDir(dossier_).filePath("v_4521.mkv"));
    EXPECT_EQ(e->bytesDone, 300'000);
    EXPECT_EQ(e->bytesTotal, 300'000);
    EXPECT_EQ(contenu("v:4521"), QByteArray::fromStdString(s.corps));
    ASSERT_EQ(s.vues().size(), 1u);
    EXPECT_EQ(s.vues()[0].first, "VLC/3.0.20 LibVLC/3.0.20");
    // No file was there beforehand, so the request carries no Range header.
    EXPECT_EQ(s.vues()[0].second, "");
    EXPECT_EQ(gestionnaire_->localFile("vod", "v:4521"), e->filePath);
    EXPECT_EQ(DownloadManager::fichierLocalEnBase(c(), "vod", "v:4521"), e->filePath);
    EXPECT_TRUE(journalA("telechargement termine: Titre v:4521 (300000 octets)"));

    // Credentials never rest in the clear.
    const QString stocke = c().valeur("SELECT url FROM downloads")->texte();
    EXPECT_FALSE(stocke.contains("s3cret"));
    // The raw column above hides the password, yet the entry gives back the full address: reading
    // through the manager restores it, which a later resume or retry needs.
    EXPECT_EQ(e->url, s.adresse("4521"));

    const int revision = gestionnaire_->revision();
    // The address differs but the type and key are the same, and those identify an item. An
    // unchanged revision shows that no row was written, and the request count that nothing was
    // fetched.
    gestionnaire_->enqueue(film("v:4521", s.adresse("autre")));
    attendreLaFin();
    EXPECT_EQ(gestionnaire_->revision(), revision);
    EXPECT_EQ(s.vues().size(), 1u);

    // A file gone from disk is no local file.
    QFile::remove(e->filePath);
    EXPECT_FALSE(gestionnaire_->localFile("vod", "v:4521"));
    EXPECT_FALSE(DownloadManager::fichierLocalEnBase(c(), "vod", "v:4521"));
}

TEST_F(Telechargements, UnFichierPartielReprendSeulementOuIlSArrete)
{
    // `plages` lists the Range headers expected in order. A whole 200 body is accepted by starting
    // over within the same request; a 206 from the wrong place costs a second request, without a
    // range.
    struct Cas {
        Mode mode;
        std::vector<std::string> plages;
    } cas[] = {{Mode::normal, {"bytes=5000000-"}},
               {Mode::sansPlage, {"bytes=5000000-"}},
               {Mode::plageFausse, {"bytes=5000000-", ""}}};
    Serveur s(6'000'000);
    int n = 0;
    for (const Cas &cas1 : cas) {
        SCOPED_TRACE(n);
        // The trace above shows n before this increment, so trace 0 goes with key v:1.
        const QString cle = QStringLiteral("v:") + QString::number(++n);
        s.mode = cas1.mode;
        s.demandes.clear();
        QDir().mkpath(dossier_);
        // The partial file is written with no row in the catalogue, so the resume point has to
        // come from the length on disk, here 5,000,000 of 6,000,000 bytes.
        QFile partiel(DownloadManager::cheminDuFichier(dossier_, cle, QStringLiteral("mkv")));
        ASSERT_TRUE(partiel.open(QIODevice::WriteOnly));
        partiel.write(QByteArray::fromStdString(s.corps.substr(0, 5'000'000)));
        partiel.close();
        gestionnaire_->enqueue(film(cle, s.adresse("x")));
        attendreLaFin();
        const auto e = gestionnaire_->of("vod", cle);
        EXPECT_EQ(e->status, DownloadStatus::termine) << e->error.value_or("").toStdString();
        EXPECT_EQ(e->bytesTotal, 6'000'000);
        EXPECT_EQ(e->bytesDone, 6'000'000);
        // The full comparison matters more than the size: bytes appended from the wrong offset
        // could still add up to a plausible length.
        EXPECT_EQ(contenu(cle), QByteArray::fromStdString(s.corps));
        std::vector<std::string> plages;
        for (const auto &v : s.vues())
            plages.push_back(v.second);
        EXPECT_EQ(plages, cas1.plages);
    }
}

TEST_F(Telechargements, UnEchecMarqueLaLigneSansIdentifiantsEtArreteLaFile)
{
    struct Cas {
        Mode mode;
        QString premiereLigne;
    } cas[] = {{Mode::introuvable, "badResponse : reponse refusee de 127.0.0.1 : status code of 404"},
               {Mode::troisCentsFinal, "badResponse : reponse refusee de 127.0.0.1 : status code of 302"},
               {Mode::bloque, "receiveTimeout : transfert trop lent depuis 127.0.0.1"}};
    // Lowered so that the blocked answer, 10 bytes and then a long silence, ends as a
    // receiveTimeout without waiting out the server's 60 seconds.
    gestionnaire_->poserLenteurMaximale({1, std::chrono::seconds(1)});
    Serveur s(1000);
    int n = 0;
    for (const Cas &c1 : cas) {
        SCOPED_TRACE(n);
        s.mode = c1.mode;
        const QString cle = QStringLiteral("v:") + QString::number(++n);
        // n has already been incremented, so v:1 is followed by v:101, v:2 by v:102, and no key is
        // used twice.
        const QString suivante = QStringLiteral("v:") + QString::number(100 + n);
        // Both are queued before the first can fail: a loop that ended before
        // the second enqueue would start a new one for it.
        s.tenir = true;
        gestionnaire_->enqueue(film(cle, s.adresse("x")));
        gestionnaire_->enqueue(film(suivante, s.adresse("y")));
        s.tenir = false;
        attendreLaFin();
        const auto e = gestionnaire_->of("vod", cle);
        EXPECT_EQ(e->status, DownloadStatus::erreur);
        ASSERT_TRUE(e->error);
        EXPECT_TRUE(e->error->startsWith(c1.premiereLigne)) << e->error->toStdString();
        // The loop has ended and the second item is still waiting: a failed transfer stops the
        // queue instead of moving on to the next item.
        EXPECT_EQ(gestionnaire_->of("vod", suivante)->status, DownloadStatus::attente);
        // The next one waits for a retry or a new enqueue; remove it for the next case.
        gestionnaire_->remove("vod", suivante);
    }
    for (const QString &l : journalDuTest()) {
        EXPECT_FALSE(l.contains("s3cret")) << l.toStdString();
        EXPECT_FALSE(l.contains("alice")) << l.toStdString();
    }
    EXPECT_TRUE(journalA("telechargement ECHEC: Titre v:1 -> badResponse"));
    // group_concat joins the errors of the failed rows into one text and skips null ones, so a
    // single search covers the three cases.
    const QString erreurs = c().valeur("SELECT group_concat(error, '|') FROM downloads")->texte();
    EXPECT_FALSE(erreurs.contains("s3cret"));
    EXPECT_FALSE(c().valeur("SELECT group_concat(url, '|') FROM downloads")->texte().contains("s3cret"));

    // A retry starts the loop again.
    s.mode = Mode::redirection;
    // v:1 is the row that got the 404. Its new attempt follows the 302 to the /fin address, and
    // success must also clear the old error.
    gestionnaire_->retry("vod", "v:1");
    attendreLaFin();
    EXPECT_EQ(gestionnaire_->of("vod", "v:1")->status, DownloadStatus::termine);
    EXPECT_FALSE(gestionnaire_->of("vod", "v:1")->error);
}

// A transfer cut by the network resumes by itself after the wait, from the
// byte it reached, and ends whole; no hand on the retry.
TEST_F(Telechargements, UneCoupureDuReseauReprendToutSeule)
{
    using namespace std::chrono_literals;
    // Short waits keep the test quick; the first one, 50ms, is the delay expected in the journal
    // line at the end.
    gestionnaire_->poserAttentesDeReprise({50ms, 200ms});
    Serveur s(2'000'000);
    s.mode = Mode::coupe;
    gestionnaire_->enqueue(film("v:1", s.adresse("1")));
    // Watches the row and does not call pump(), which could start the loop itself and hide a
    // resume that did not come on its own.
    ASSERT_TRUE(attendre([&] {
        const auto e = gestionnaire_->of("vod", "v:1");
        return e && e->status == DownloadStatus::termine;
    }, 30000)) << gestionnaire_->of("vod", "v:1")->error.value_or("").toStdString();
    EXPECT_EQ(contenu("v:1"), QByteArray::fromStdString(s.corps));
    std::vector<std::string> plages;
    for (const auto &v : s.vues())
        plages.push_back(v.second);
    ASSERT_EQ(plages.size(), 2u);
    EXPECT_EQ(plages[0], "");
    // The exact offset is left open: the server sends 1,000,000 bytes, but how many were on disk
    // at the cut depends on timing. Above zero is enough to prove a resume.
    EXPECT_TRUE(plages[1].starts_with("bytes=") && std::stoll(plages[1].substr(6)) > 0) << plages[1];
    EXPECT_TRUE(journalA("telechargement ECHEC: Titre v:1 -> connectionError"));
    EXPECT_TRUE(journalA("telechargement: reprise de Titre v:1 dans 50ms (echec 1 de suite)"));
}

TEST_F(Telechargements, RetirerEnCoursNeLaisseRienEtFermerLaisseReprendre)
{
    Serveur s(1000);
    s.mode = Mode::lent;
    gestionnaire_->enqueue(film("v:1", s.adresse("1")));
    const QString fichier = DownloadManager::cheminDuFichier(dossier_, "v:1", QStringLiteral("mkv"));
    // Bytes on disk prove that the transfer is running, and the slow stream does not end by
    // itself, so the removal below is sure to land in the middle of it.
    ASSERT_TRUE(attendre([&] { return QFileInfo(fichier).size() > 0; }, 30000));
    // Called while the loop runs, pump() gives the future of that loop. It is taken before the
    // removal so that the wait below concerns the interrupted loop.
    QFuture<void> boucle = gestionnaire_->pump();
    gestionnaire_->remove("vod", "v:1");
    ASSERT_TRUE(attendre([&] { return boucle.isFinished(); }, 30000));
    EXPECT_FALSE(gestionnaire_->of("vod", "v:1"));
    EXPECT_FALSE(QFile::exists(fichier));
    // A removal is neither a failure nor a success, so the journal must mention neither.
    EXPECT_FALSE(journalA("telechargement ECHEC"));
    EXPECT_FALSE(journalA("telechargement termine"));

    gestionnaire_->enqueue(film("v:2", s.adresse("2")));
    const QString deuxieme = DownloadManager::cheminDuFichier(dossier_, "v:2", QStringLiteral("mkv"));
    ASSERT_TRUE(attendre([&] { return QFileInfo(deuxieme).size() > 0; }, 30000));
    boucle = gestionnaire_->pump();
    gestionnaire_->dispose();
    ASSERT_TRUE(attendre([&] { return boucle.isFinished(); }, 30000));
    // Unlike remove(), dispose() keeps the row as "encours" and leaves the partial file, which is
    // what lets a later manager pick the item up.
    EXPECT_EQ(gestionnaire_->of("vod", "v:2")->status, DownloadStatus::encours);
    EXPECT_FALSE(journalA("telechargement ECHEC"));
    // Measured once the loop has finished, so the length no longer grows and can be compared with
    // the Range header below.
    const qint64 taille = QFileInfo(deuxieme).size();

    // The next start resumes it from the file's length.
    s.mode = Mode::normal;
    // The body is made 5000 bytes longer than the partial file: with 4096 bytes on disk it is 9096
    // long and the request is "bytes=4096-". Just the length is checked at the end, as the first
    // part is the slow stream's filler.
    s.corps = corpsDe(taille + 5000);
    s.demandes.clear();
    // A second manager on the same catalogue and folder plays the next start. Nothing is enqueued;
    // pump() has to find the interrupted row by itself.
    DownloadManager suivant(*db_, dossier_);
    QFuture<void> reprise = suivant.pump();
    ASSERT_TRUE(attendre([&] { return reprise.isFinished(); }, 30000));
    ASSERT_FALSE(s.vues().empty());
    EXPECT_EQ(s.vues()[0].second, "bytes=" + std::to_string(taille) + "-");
    EXPECT_EQ(suivant.of("vod", "v:2")->status, DownloadStatus::termine);
    EXPECT_EQ(QFileInfo(deuxieme).size(), taille + 5000);
    suivant.dispose();
}

TEST_F(Telechargements, RetirerCeluiQuiTourneLanceLeSuivant)
{
    Serveur s(1000);
    s.mode = Mode::lent;
    gestionnaire_->enqueue(film("v:1", s.adresse("1")));
    gestionnaire_->enqueue(film("v:2", s.adresse("2")));
    const QString premier = DownloadManager::cheminDuFichier(dossier_, "v:1", QStringLiteral("mkv"));
    ASSERT_TRUE(attendre([&] { return QFileInfo(premier).size() > 0; }, 30000));
    QFuture<void> boucle = gestionnaire_->pump();
    gestionnaire_->remove("vod", "v:1");
    const QString deuxieme = DownloadManager::cheminDuFichier(dossier_, "v:2", QStringLiteral("mkv"));
    EXPECT_TRUE(attendre([&] { return QFileInfo(deuxieme).size() > 0; }, 30000));
    EXPECT_EQ(gestionnaire_->of("vod", "v:2")->status, DownloadStatus::encours);
    // The future taken during the first transfer is still pending while the second runs, so one
    // loop carried on from the removed item to the next. A failure, by contrast, ends the loop.
    EXPECT_FALSE(boucle.isFinished());
    gestionnaire_->dispose();
    ASSERT_TRUE(attendre([&] { return boucle.isFinished(); }, 30000));
    EXPECT_FALSE(journalA("telechargement ECHEC"));
}

// The threshold is strict: a body of exactly 1,048,576 bytes records no count along the way, and
// one more byte adds one write, from 3 to 4.
TEST_F(Telechargements, LaProgressionSEcritAuDelaDUnMio)
{
    // Past the enqueue (which already marks the row "encours"), each write
    // raises the counter: total, final count, termine; one more when a count
    // is recorded along the way.
    for (const auto &[taille, ecritures] : {std::pair<qint64, int>{1'048'576, 3}, {1'048'577, 4}}) {
        Serveur s(taille);
        const QString cle = QStringLiteral("v:") + QString::number(taille);
        gestionnaire_->enqueue(film(cle, s.adresse("x")));
        const int avant = gestionnaire_->revision();
        attendreLaFin();
        EXPECT_EQ(gestionnaire_->revision() - avant, ecritures) << taille;
        EXPECT_EQ(gestionnaire_->of("vod", cle)->bytesDone, taille);
    }
}

TEST_F(Telechargements, AvecLaCopieLesLecturesNePassentPasParSql)
{
    Serveur s(2000);
    db_->poserModeDiffere(true);
    // Set up before the enqueue, so that the whole life of the item, from queueing to the end,
    // runs under the rule the journal check verifies.
    db_->fermerLaPorte();
    gestionnaire_->enqueue(film("v:1", s.adresse("1")));
    EXPECT_EQ(gestionnaire_->all().size(), 1u);
    EXPECT_EQ(gestionnaire_->of("vod", "v:1")->status, DownloadStatus::encours);
    attendreLaFin();
    EXPECT_EQ(gestionnaire_->of("vod", "v:1")->status, DownloadStatus::termine);
    EXPECT_TRUE(gestionnaire_->localFile("vod", "v:1"));
    EXPECT_FALSE(journalA("SQL SUR LE FIL"));
    EXPECT_FALSE(gestionnaire_->of("vod", "v:9"));
    // The pending writes are put into the catalogue first; the queries below read the table itself
    // and not the copy in memory.
    db_->poserLesGestesEnAttendant();
    EXPECT_EQ(c().valeur("SELECT status FROM downloads")->texte(), "termine");
    EXPECT_EQ(c().valeur("SELECT bytes_done FROM downloads")->entier(), 2000);
}

TEST_F(Telechargements, RetirerNEffaceQueDansLeDossier)
{
    const QString dehors = creerFichier("precieux.mkv", "garde");
    QDir().mkpath(dossier_);
    const QString dedans = QDir(dossier_).filePath("v_2.mkv");
    QFile f(dedans);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The first path begins with the folder's own text, but its ".." leads to the parent.
    // Comparing prefixes without resolving the path would delete the file outside.
    for (const auto &[cle, chemin] : {std::pair<QString, QString>{"v:1", dossier_ + "/../precieux.mkv"}, {"v:2", dedans}})
        c().executer("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, created_at, updated_at) "
                     "VALUES ('vod', ?, 't', 'u', ?, 'termine', 1, 1);",
                     {cle, chemin});
    gestionnaire_->remove("vod", "v:1");
    gestionnaire_->remove("vod", "v:2");
    EXPECT_TRUE(QFile::exists(dehors));
    EXPECT_FALSE(QFile::exists(dedans));
    // Both rows go, even the one whose file had to be kept.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM downloads"), 0);
}

TEST_F(Telechargements, LeMenageGardeCeQueLaBaseNePeutPasDire)
{
    QDir().mkpath(dossier_ + "/sous");
    // The file is closed after writing and reopened to set its date, so that the write cannot
    // replace the chosen time. At 2048 bytes each, sizes show as 0.0 Mo in the journal.
    auto creer = [&](const QString &nom, qint64 modifie) {
        QFile f(QDir(dossier_).filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2048, 'x'));
        f.close();
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::fromSecsSinceEpoch(modifie), QFileDevice::FileModificationTime);
        f.close();
    };
    auto ligne = [&](const QString &cle, const QString &chemin, qint64 creee) {
        c().executer("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, created_at, updated_at) "
                     "VALUES ('vod', ?, 't', 'u', ?, 'termine', ?, ?);",
                     {cle, chemin, creee, creee});
    };
    creer("connu1.mkv", 1000);
    creer("connu2.mkv", 1000);
    creer("vieux.mkv", 1000);
    creer("neuf.mkv", 3000);
    // No row knows this file and its date is recent, yet it survives each sweep below: the sweep
    // does not go down into subfolders.
    creer("sous/dedans.mkv", 3000);
    // The doubled slash here and the "/./" on the next line name the same files in another
    // spelling. Paths must be normalised before comparing, or known files would be taken for
    // orphans.
    ligne("v:1", dossier_ + "//connu1.mkv", 500);
    ligne("v:2", dossier_ + "/./connu2.mkv", 500);

    // After a recovery with no newer row: nothing moves.
    db_->setKv("db_recovered_at", "2000");
    gestionnaire_->sweepOrphans();
    EXPECT_TRUE(journalA("telechargements: menage SUSPENDU - base reconstruite (db_recovered_at=2000) et aucune ligne "
                         "posterieure ; 2 entrees connues, dossier intact"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/neuf.mkv"));

    // With a newer row: the older orphan stays, the newer goes.
    ligne("v:3", dossier_ + "/absent.mkv", 2500);
    gestionnaire_->sweepOrphans();
    EXPECT_TRUE(QFile::exists(dossier_ + "/vieux.mkv"));
    EXPECT_FALSE(QFile::exists(dossier_ + "/neuf.mkv"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/connu1.mkv"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/connu2.mkv"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/sous/dedans.mkv"));
    EXPECT_TRUE(journalA("telechargements: 1 fichier(s) anterieur(s) a la reconstruction (db_recovered_at=2000) GARDES "
                         "(0.0 Mo) - la table ne peut rien dire de ce qu elle n a jamais connu"));
    EXPECT_TRUE(journalA("telechargements: 1 fichier(s) orphelin(s) supprime(s) (0.0 Mo), 3 entrees en base"));

    // Without a recovery every orphan goes.
    db_->supprimerKv("db_recovered_at");
    gestionnaire_->sweepOrphans();
    EXPECT_FALSE(QFile::exists(dossier_ + "/vieux.mkv"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/connu1.mkv"));
    EXPECT_TRUE(QFile::exists(dossier_ + "/sous/dedans.mkv"));
}

TEST_F(Telechargements, LeMenageDemandeTourneSurLeFilDeFond)
{
    QDir().mkpath(dossier_);
    QFile orphelin(QDir(dossier_).filePath("orphelin.mkv"));
    ASSERT_TRUE(orphelin.open(QIODevice::WriteOnly));
    orphelin.close();
    c().executer("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, created_at, updated_at) "
                 "VALUES ('vod', 'v:1', 't', 'u', ?, 'attente', 1, 1);",
                 {QDir(dossier_).filePath("v_1.mkv")});
    IsolatDeFond fond(chemin(), nullptr, QStringLiteral("torv-fond"));
    // The request goes to the background isolate, which works from the catalogue's folder and
    // answers through a future; the fixture's own manager takes no part in this sweep.
    auto reponse = fond.demander(DemandeMenageTelechargements{dossier_}, {});
    ASSERT_TRUE(attendre([&] { return reponse.isFinished(); }, 30000));
    EXPECT_EQ(reponse.result(), std::optional<bool>(true));
    EXPECT_FALSE(orphelin.exists());

    // A sweep that fails still ends its manager; the request answers nothing
    // and the folder stays as it is.
    ASSERT_TRUE(orphelin.open(QIODevice::WriteOnly));
    orphelin.close();
    // Without the table, the list of known files cannot be read. That must not be taken for an
    // empty list, which would turn each file in the folder into an orphan.
    c().executer("DROP TABLE downloads;");
    auto echec = fond.demander(DemandeMenageTelechargements{dossier_}, {});
    ASSERT_TRUE(attendre([&] { return echec.isFinished(); }, 30000));
    EXPECT_EQ(echec.result(), std::nullopt);
    EXPECT_TRUE(orphelin.exists());
}
