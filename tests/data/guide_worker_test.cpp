// labels: db net
// The guide import: a real "torv-guide" thread with its own connection on a
// real catalogue file, guides served on the loopback interface and streamed to
// a real temporary file, the real expat reading, and the process's resident
// memory measured while a large guide goes through.
#include "core/db.h"
#include "data/import/guide_worker.h"
#include "data/import/guide_xmltv.h"
#include "data/models.h"
#include "support/guide_genere.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"
#include "support/memoire_residente.h"
#include "support/serveur_http.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

using namespace quelso;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using test::attendre;

// Seven days in seconds. The import keeps what overlaps the span from one week before now to one
// week after, and the tests use this value for both edges.
constexpr qint64 kSemaine = 604800;

// What the interface side saw of one guide import.
struct Suivi {
    // Filled by the handler that lancer attaches. An event carries a byte count, a programme
    // count, or neither; one with neither announces a new phase, and the three methods below sort
    // them on that basis.
    std::vector<ProgresGuide> evenements;

    std::vector<QString> phases() const
    {
        std::vector<QString> r;
        for (const auto &e : evenements)
            if (!e.octets && !e.programmes)
                r.push_back(e.phase);
        return r;
    }
    std::vector<qint64> comptes() const
    {
        std::vector<qint64> r;
        for (const auto &e : evenements)
            if (e.programmes)
                r.push_back(*e.programmes);
        return r;
    }
    std::vector<ProgresGuide> octets() const
    {
        std::vector<ProgresGuide> r;
        for (const auto &e : evenements)
            if (e.octets)
                r.push_back(e);
        return r;
    }
};

// The end of one import: the count, or the failure's type and text.
struct Issue {
    std::optional<qint64> nombre;
    QString type;
    QString texte;
};

// QFuture::result() waits for the end and throws again what the worker stored, so callers normally
// run terminer first to keep the event loop going meanwhile. Exceptions outside the Erreur family
// are not caught and fail the test.
Issue issueDe(QFuture<qint64> fin)
{
    Issue issue;
    try {
        issue.nombre = fin.result();
    } catch (const Erreur &e) {
        issue.type = e.type();
        issue.texte = e.message();
    }
    return issue;
}

// The inner text goes in unescaped, which lets tests plant broken markup or invalid bytes. Times
// are written in UTC with an explicit +0000.
std::string programme(const std::string &canal, qint64 debut, qint64 fin, const std::string &interieur)
{
    auto heure = [](qint64 t) {
        char s[16];
        test::detail::ecrireHeure(t, s);
        return std::string(s) + " +0000";
    };
    return "<programme start=\"" + heure(debut) + "\" stop=\"" + heure(fin) + "\" channel=\"" + canal + "\">"
        + interieur + "</programme>\n";
}

// `n` programmes of one hour around now, on one channel.
std::string guideDe(int n, qint64 maintenant)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < n; ++i) {
        // Starts run minute by minute from a day ago. With 2600 programmes the last begins about
        // 19 hours from now, well inside the window; beyond 11520 the later ones would start past
        // its far edge and no longer count.
        const qint64 debut = maintenant - 86400 + i * 60;
        s += programme("c" + std::to_string(i % 7), debut, debut + 3600, "<title>P" + std::to_string(i) + "</title>");
    }
    return s + "</tv>\n";
}

class Guide : public test::AvecJournal {
protected:
    using Reponse = std::function<void(const httplib::Request &, httplib::Response &)>;

    void SetUp() override
    {
        AvecJournal::SetUp();
        httplib::Server &s = serveur_.serveur();
        // An idle kept-alive connection holds a server thread for at most a second, which keeps
        // the stop in TearDown short.
        s.set_keep_alive_timeout(1);
        s.Get(".*", [this](const httplib::Request &q, httplib::Response &r) {
            Reponse reponse;
            {
                // The server answers on its own threads while the test thread changes the answer
                // and reads the requests, so both are touched under the lock. The answer is copied
                // and run after the lock is released, so a slow one does not block repondre or
                // requetes.
                std::lock_guard garde(verrou_);
                requetes_.push_back(q);
                reponse = reponse_;
            }
            if (reponse)
                reponse(q, r);
            else
                r.status = 404;
        });
        serveur_.start();
        {
            // The block closes this connection before any import starts. The first source has a
            // guide address of its own; the second has only a server and an account, from which
            // the worker must form the address.
            auto db = TorvDb::open(chemin());
            db->connexion().executer(
                QStringLiteral("INSERT INTO sources(name, kind, epg_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
                {ValeurSql(base() + QStringLiteral("/guide.xml"))});
            idSource_ = db->connexion().dernierIdInsere();
            db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, "
                                                    "created_at) VALUES ('panel', 'xtream', ?, 'lea', ?, 0);"),
                                     {ValeurSql(base()), ValeurSql(motDePasse_)});
            idXtream_ = db->connexion().dernierIdInsere();
        }
        maintenant_ = QDateTime::currentSecsSinceEpoch();
    }

    void TearDown() override
    {
        // Must come before stop(): an answer left by servirBloque loops until this flag is set,
        // and the server would wait for it.
        arret_ = true;
        serveur_.stop();
        AvecJournal::TearDown();
    }

    QString base() const { return QString::fromStdString(serveur_.base()); }

    void repondre(Reponse reponse)
    {
        std::lock_guard garde(verrou_);
        reponse_ = std::move(reponse);
    }
    void servir(std::string corps, std::string type = "application/xml", int statut = 200)
    {
        repondre([corps = std::move(corps), type = std::move(type), statut](const httplib::Request &,
                                                                            httplib::Response &r) {
            r.status = statut;
            r.set_content(corps, type);
        });
    }
    // Streams a file from disk, never holding it whole.
    void servirFichier(const QString &fichier)
    {
        const std::string nom = fichier.toStdString();
        // The length is fixed here and announced to the client, so the file must be completely
        // written before this call.
        const auto taille = static_cast<std::size_t>(QFileInfo(fichier).size());
        repondre([nom, taille](const httplib::Request &, httplib::Response &r) {
            // The stream is shared with the content provider because the provider keeps running
            // after this handler has returned.
            auto flux = std::make_shared<std::ifstream>(nom, std::ios::binary);
            r.set_content_provider(taille, "application/xml",
                                   [flux](std::size_t position, std::size_t longueur, httplib::DataSink &puits) {
                                       // Server and client live in the same process, so this
                                       // buffer counts in the measured memory. One block of 256
                                       // KiB per thread, reused for each piece, keeps that share
                                       // small and constant.
                                       static thread_local std::vector<char> tampon(256 * 1024);
                                       flux->seekg(std::streamoff(position));
                                       // The library calls again with the new position until the
                                       // announced length has been sent, so a piece shorter than
                                       // asked is fine.
                                       flux->read(tampon.data(), std::streamsize(std::min(longueur, tampon.size())));
                                       return puits.write(tampon.data(), std::size_t(flux->gcount()));
                                   });
        });
    }
    // Sends the headers and a first piece, then nothing until the test ends.
    void servirBloque()
    {
        repondre([this](const httplib::Request &, httplib::Response &r) {
            r.set_chunked_content_provider("application/xml", [this](std::size_t position, httplib::DataSink &puits) {
                // The first piece is exactly 27 bytes long; the next call therefore comes with
                // position 27 and falls into the wait. Returning false at the end drops the
                // connection.
                if (position == 0)
                    return puits.write("<?xml version=\"1.0\"?>\n<tv>\n", 27);
                while (!arret_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return false;
            });
        });
    }

    Source source(qint64 id)
    {
        auto db = TorvDb::open(chemin());
        return Source::fromRow(
            db->connexion().lire(QStringLiteral("SELECT * FROM sources WHERE id = ?;"), {ValeurSql(id)}).at(0));
    }
    Source source() { return source(idSource_); }

    // Gives null when the source has no guide address. The handler keeps a reference to suivi,
    // which must outlive the returned handle; avantFichier runs on the worker's thread.
    std::unique_ptr<GuideEnCours> lancer(Suivi &suivi, const Source &s, std::function<void()> avantFichier = {})
    {
        auto guide = lancerGuide(chemin(QStringLiteral("torv.sqlite")), s, dossierTemp(), std::move(avantFichier));
        if (guide)
            QObject::connect(guide.get(), &GuideEnCours::progres,
                             [&suivi](const ProgresGuide &e) { suivi.evenements.push_back(e); });
        return guide;
    }
    // Runs one import to its end.
    Issue importer(const Source &s, Suivi *suivi = nullptr)
    {
        // Declared before the handle, so it is destroyed after it and the progress handler never
        // writes to a dead object.
        Suivi local;
        auto guide = lancer(suivi ? *suivi : local, s);
        EXPECT_TRUE(guide);
        if (!guide)
            return {};
        terminer(*guide);
        return issueDe(guide->fin());
    }
    Issue importer() { return importer(source()); }
    // Waits for two separate ends: the result of the import, then the end of the worker's thread.
    // Checks on the download folder or the database rely on the second, when the worker has
    // cleaned up after itself.
    static void terminer(GuideEnCours &guide)
    {
        QFuture<qint64> fin = guide.fin();
        EXPECT_TRUE(attendre([&] { return fin.isFinished(); }, 60000));
        QFuture<void> fil = guide.finDuFil();
        EXPECT_TRUE(attendre([&] { return fil.isFinished(); }, 10000));
    }

    QString dossierTemp() const { return chemin(QStringLiteral("tmp")); }
    // The downloads present in the download folder.
    QStringList telechargements() const
    {
        // QDir::System makes Qt list links whose target is missing too, so a planted or leftover
        // link cannot go unnoticed.
        return QDir(dossierTemp()).entryList({QStringLiteral("epg_*")}, QDir::Files | QDir::System | QDir::Hidden);
    }

    std::unique_ptr<ConnexionSqlite> connexion() { return ConnexionSqlite::ouvrir(chemin("torv.sqlite")); }
    qint64 programmesEnBase(qint64 id)
    {
        // Each count opens a fresh connection and so sees what has been committed, not what the
        // worker may still have pending.
        return connexion()->valeur(QStringLiteral("SELECT COUNT(*) FROM epg WHERE source_id = ?"), {id})->entier();
    }
    qint64 programmesEnBase() { return programmesEnBase(idSource_); }
    // `n` rows for the source, what a previous import left.
    void stocker(qint64 id, int n)
    {
        // The rows lie in the first seconds of 1970, far outside the window, and carry the title
        // 'ancien'. A test can thus tell an old guide left in place from a new one, and their
        // number is what the import compares the new guide with.
        auto c = connexion();
        c->executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < n; ++i)
            c->executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                       "VALUES (?, 'ancien', ?, ?, 'ancien');"),
                        {id, i, i + 1});
        c->executer(QStringLiteral("COMMIT;"));
    }
    void stocker(int n) { stocker(idSource_, n); }

    std::vector<httplib::Request> requetes()
    {
        std::lock_guard garde(verrou_);
        return requetes_;
    }

    test::ServeurHttpLocal serveur_;
    // Guards reponse_ and requetes_, which the server's threads share with the test; arret_ is
    // atomic and needs no lock.
    std::mutex verrou_;
    Reponse reponse_;
    std::vector<httplib::Request> requetes_;
    std::atomic<bool> arret_{false};
    qint64 idSource_ = 0;
    qint64 idXtream_ = 0;
    qint64 maintenant_ = 0;
    // The & and # would cut a query string short if they were not encoded, so this password checks
    // the encoding of the address as well as its masking in the log.
    QString motDePasse_ = QStringLiteral("p&ss#1");
};

} // namespace

TEST_F(Guide, UnGrosGuideNeGardeQueLesQuinzeJoursEtResteBorneEnMemoire)
{
    // 50 MB over twenty days around now; every programme boundary sits 150 s
    // away from the window's edges, whatever second the worker reads "now".
    const qint64 origine = maintenant_ + 150;
    const test::GuideGenere genere =
        test::ecrireGuideGenere(chemin(QStringLiteral("gros.xml")), 260, origine, maintenant_ - 10 * 86400,
                                maintenant_ + 10 * 86400, maintenant_ - kSemaine, maintenant_ + kSemaine);
    ASSERT_GT(genere.octets, 50'000'000);
    // Fourteen days out of twenty is about 70 %, so this also proves that the file holds
    // programmes the import has to drop.
    ASSERT_LT(genere.dansLaFenetre, genere.programmes * 3 / 4);
    servirFichier(chemin(QStringLiteral("gros.xml")));
    stocker(10);

    Suivi suivi;
    // Taken once the guide is on disk and just before the import; the growth is read right after
    // it, before the checks below use memory of their own.
    test::PicDeMemoire pic;
    const Issue issue = importer(source(), &suivi);
    const qint64 croissance = pic.croissance();

    ASSERT_TRUE(issue.nombre) << issue.texte.toStdString();
    EXPECT_EQ(*issue.nombre, genere.dansLaFenetre);
    EXPECT_EQ(programmesEnBase(), genere.dansLaFenetre);
    // Looks for rows wholly outside the window. A programme that straddles an edge is kept,
    // because the test is on its end at the near side and on its start at the far side.
    EXPECT_EQ(connexion()->valeur(QStringLiteral("SELECT COUNT(*) FROM epg WHERE source_id = ? AND (stop_ts <= ? OR "
                                                 "start_ts >= ?)"),
                                  {idSource_, maintenant_ - kSemaine, maintenant_ + kSemaine})
                  ->entier(),
              0);
    EXPECT_EQ(connexion()->valeur(QStringLiteral("SELECT COUNT(*) FROM epg WHERE title = 'ancien'"))->entier(), 0);
    // Times were read with their offset, texts with their entities.
    const auto ligne = connexion()->lire(QStringLiteral("SELECT * FROM epg WHERE source_id = ? ORDER BY start_ts LIMIT 1"),
                                         {idSource_});
    EXPECT_EQ((ligne.at(0)["start_ts"].entier() - origine) % 300, 0);
    EXPECT_EQ(ligne.at(0)["descr"].texte(),
              QStringLiteral("Les informations de la journée : politique, économie, culture & sport."));

    EXPECT_EQ(suivi.phases(), (std::vector<QString>{"telechargement", "lecture", "ecriture"}));
    std::vector<qint64> comptes;
    // Progress comes once per 2000 kept programmes, and an incomplete last batch reports nothing:
    // 4500 programmes would give 2000 and 4000.
    for (qint64 n = 2000; n <= genere.dansLaFenetre; n += 2000)
        comptes.push_back(n);
    EXPECT_EQ(suivi.comptes(), comptes);
    const auto octets = suivi.octets();
    ASSERT_FALSE(octets.empty());
    // The last byte event must equal the full size, both as received and as the total the server
    // announced.
    EXPECT_EQ(octets.back().octets, genere.octets);
    EXPECT_EQ(octets.back().total, genere.octets);
    EXPECT_EQ(octets.back().phase, u"telechargement");

    EXPECT_TRUE(journalContient(QStringLiteral("guide: %1 programmes ecrits pour 10 avant").arg(genere.dansLaFenetre)));
    EXPECT_TRUE(telechargements().isEmpty());
    // Far below the file's size: the body is streamed and read as a stream.
    // What grows is fixed: the worker's 8 MiB page cache, the client's 1 MiB
    // window, the reader's blocks.
    EXPECT_LT(croissance, 20 * 1048576) << "croissance " << croissance / 1048576 << " Mio";
    RecordProperty("croissance_memoire_mio", std::to_string(croissance / 1048576));
}

TEST_F(Guide, UnePageHtmlOuUnGuideTropMinceLaissentLeGuideEnPlace)
{
    stocker(5000);
    servir("<!DOCTYPE html>\n<html>\n  <head>\n    <title>Abonnement   expiré</title>\n  </head>\n  <body>\n"
           "    <p>Votre abonnement a expiré. Contactez votre revendeur.</p><br>\n  </body>\n</html>\n",
           "text/html");
    Issue issue = importer();
    EXPECT_EQ(issue.type, u"ErreurGuide");
    EXPECT_EQ(issue.texte, u"Le serveur n'a pas renvoyé un guide XMLTV (abonnement expiré, maintenance ou page de "
                           u"blocage). Le guide est conservé.");
    // The quoted start has its runs of spaces and line breaks reduced to one space, and it stops
    // after 80 characters, here in the middle of the <p> tag. The account of the page stays in the
    // log; the user gets the general sentence.
    EXPECT_TRUE(journalContient(
        QStringLiteral("guide: la reponse n est PAS du XMLTV (aucun <tv> ni <programme>, debut: \"<!DOCTYPE html> "
                       "<html> <head> <title>Abonnement expiré</title> </head> <body> <p\") - "
                       "guide conserve")));
    EXPECT_EQ(programmesEnBase(), 5000);

    // An empty answer is not a guide either.
    servir("");
    EXPECT_EQ(importer().texte, issue.texte);
    EXPECT_TRUE(journalContient(QStringLiteral("(aucun <tv> ni <programme>, debut: \"\") - guide conserve")));

    // The guide is valid but holds 6 % of what is stored, which looks like a truncated answer and
    // must not replace the old rows. Further down, 2600 programmes, 52 % of the stored number, are
    // accepted.
    servir(guideDe(300, maintenant_));
    issue = importer();
    EXPECT_EQ(issue.texte, u"Le guide ne contient que 300 programme(s) pour 5000 déjà en base : il est conservé et "
                           u"rien n'a été effacé.");
    EXPECT_EQ(programmesEnBase(), 5000);
    EXPECT_TRUE(telechargements().isEmpty());

    // Enough of them, and the guide is replaced in one go.
    servir(guideDe(2600, maintenant_));
    issue = importer();
    ASSERT_TRUE(issue.nombre) << issue.texte.toStdString();
    EXPECT_EQ(*issue.nombre, 2600);
    EXPECT_EQ(programmesEnBase(), 2600);
    EXPECT_TRUE(journalContient(QStringLiteral("guide: 2600 programmes ecrits pour 5000 avant")));
}

TEST_F(Guide, TitresVidesEtOctetsFautifs)
{
    const qint64 t = maintenant_ - 3600;
    // Three cases: an empty first title gives way to the second; invalid bytes become U+FFFD
    // without swallowing the letter that follows; a title made of blanks drops the programme,
    // description or not. When editing the strings, note that a C++ hex escape runs on through any
    // following hex digit, so a letter from a to f cannot directly follow one.
    servir("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
           + programme("a", t, t + 1800, "<title lang=\"fr\"></title><title lang=\"en\">B</title>")
           + programme("b", t, t + 1800, "<title>Jour\xE9nal \xC3</title><desc>  S\xFF  </desc>")
           + programme("c", t, t + 1800, "<title>\t \n</title><desc>seule</desc>") + "</tv>\n");
    const Issue issue = importer();
    ASSERT_TRUE(issue.nombre) << issue.texte.toStdString();
    EXPECT_EQ(*issue.nombre, 2);
    const auto lignes =
        connexion()->lire(QStringLiteral("SELECT channel_id, title, descr FROM epg WHERE source_id = ? ORDER BY "
                                         "channel_id"),
                          {idSource_});
    ASSERT_EQ(lignes.size(), 2U);
    EXPECT_EQ(lignes[0]["title"].texte(), u"B");
    EXPECT_TRUE(lignes[0]["descr"].estNul());
    EXPECT_EQ(lignes[1]["title"].texte(), QStringLiteral("Jour\uFFFDnal \uFFFD"));
    EXPECT_EQ(lignes[1]["descr"].texte(), QStringLiteral("S\uFFFD"));
}

TEST_F(Guide, AnnulerPendantUnTelechargementBloque)
{
    stocker(40);
    servirBloque();
    Suivi suivi;
    auto guide = lancer(suivi, source());
    ASSERT_TRUE(guide);
    // The request is recorded before its answer begins, so from here on the worker is waiting on a
    // server that will send nothing more of use.
    ASSERT_TRUE(attendre([&] { return !requetes().empty(); }, 10000));
    EXPECT_EQ(guide->phase(), u"telechargement");

    QElapsedTimer chrono;
    chrono.start();
    QFuture<bool> reponse = guide->annuler();
    EXPECT_TRUE(guide->arretDemande());
    ASSERT_TRUE(attendre([&] { return reponse.isFinished(); }, 5000));
    // The server stays silent throughout, so a quick answer shows that the stop cuts the network
    // wait itself and does not depend on the next piece of data.
    EXPECT_LT(chrono.elapsed(), 3000);
    EXPECT_TRUE(reponse.result());
    terminer(*guide);
    const Issue issue = issueDe(guide->fin());
    EXPECT_EQ(issue.type, u"GuideAnnule");
    EXPECT_EQ(issue.texte, u"Guide arrete a la demande");
    EXPECT_TRUE(journalContient(QStringLiteral("guide: ARRET demande")));
    EXPECT_TRUE(journalContient(QStringLiteral("guide: ARRETE au telechargement - guide conserve")));
    EXPECT_TRUE(telechargements().isEmpty());
    EXPECT_EQ(programmesEnBase(), 40);
    // Once over, a stop answers at once.
    QFuture<bool> encore = guide->annuler();
    EXPECT_TRUE(encore.isFinished());
    EXPECT_TRUE(encore.result());
}

TEST_F(Guide, AnnulerPendantLaLectureArreteAuLotSuivant)
{
    const test::GuideGenere genere =
        test::ecrireGuideGenere(chemin(QStringLiteral("gros.xml")), 200, maintenant_ + 150, maintenant_ - 6 * 86400,
                                maintenant_ + 6 * 86400, maintenant_ - kSemaine, maintenant_ + kSemaine);
    servirFichier(chemin(QStringLiteral("gros.xml")));
    stocker(40);
    Suivi suivi;
    auto guide = lancer(suivi, source());
    // Waits for the first batch of 2000, which proves that reading has begun. The second condition
    // ends the wait early if the import fails or finishes first.
    ASSERT_TRUE(attendre([&] { return !suivi.comptes().empty() || guide->fin().isFinished(); }, 30000));
    EXPECT_EQ(guide->phase(), u"lecture");
    QFuture<bool> reponse = guide->annuler();
    ASSERT_TRUE(attendre([&] { return reponse.isFinished(); }, 5000));
    EXPECT_TRUE(reponse.result());
    terminer(*guide);
    const Issue issue = issueDe(guide->fin());
    EXPECT_EQ(issue.type, u"GuideAnnule");
    // A last count below the total shows that reading ended at a batch boundary before the end of
    // the file. Nothing had been exchanged in the database yet, so the 40 old rows stay.
    EXPECT_LT(suivi.comptes().back(), genere.dansLaFenetre);
    EXPECT_TRUE(journalContient(QStringLiteral("guide: ARRETE avant l echange - guide conserve")));
    EXPECT_EQ(programmesEnBase(), 40);
    EXPECT_TRUE(telechargements().isEmpty());
}

TEST_F(Guide, AnnulerPendantLEcritureNeLArretePas)
{
    stocker(50);
    servir(guideDe(60, maintenant_));
    // Another writer holds the lock: the worker waits in its replacement.
    auto autre = connexion();
    // BEGIN IMMEDIATE takes SQLite's single write lock at once, without writing anything. The
    // worker reaches its writing phase and is held there for as long as the test wants.
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    Suivi suivi;
    auto guide = lancer(suivi, source());
    ASSERT_TRUE(attendre([&] { return guide->phase() == u"ecriture"; }, 10000));
    // From the writing phase on, a stop is refused at once: the future is already finished and
    // holds false, and no request is recorded. The import then runs to its end as soon as the lock
    // is released.
    QFuture<bool> reponse = guide->annuler();
    ASSERT_TRUE(reponse.isFinished());
    EXPECT_FALSE(reponse.result());
    EXPECT_FALSE(guide->arretDemande());
    autre->executer(QStringLiteral("COMMIT;"));
    terminer(*guide);
    const Issue issue = issueDe(guide->fin());
    ASSERT_TRUE(issue.nombre) << issue.texte.toStdString();
    EXPECT_EQ(*issue.nombre, 60);
    EXPECT_EQ(programmesEnBase(), 60);
}

// The user deletes the source while its guide is being written: the worker,
// waiting for the lock the deletion holds, then finds its source gone and
// writes nothing, without a foreign-key failure.
TEST_F(Guide, UneSourceSupprimeePendantLEcritureNeRecoitRien)
{
    stocker(50);
    servir(guideDe(60, maintenant_));
    auto autre = connexion();
    // As the program's own connections: the source's guide goes with it.
    autre->executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    Suivi suivi;
    auto guide = lancer(suivi, source());
    ASSERT_TRUE(attendre([&] { return guide->phase() == u"ecriture"; }, 10000));
    // The worker is already waiting in its writing phase, so it must look for its source again
    // once it holds the lock; a check made before the wait would still have found it.
    autre->executer(QStringLiteral("DELETE FROM sources WHERE id = ?;"), {ValeurSql(idSource_)});
    autre->executer(QStringLiteral("COMMIT;"));
    terminer(*guide);
    const Issue issue = issueDe(guide->fin());
    EXPECT_EQ(issue.type, u"GuideAnnule") << issue.texte.toStdString();
    EXPECT_FALSE(journalContient(QStringLiteral("FOREIGN KEY")));
    EXPECT_TRUE(journalContient(QStringLiteral("guide: source ") + QString::number(idSource_)
                                + QStringLiteral(" supprimee pendant sa lecture - rien d ecrit")));
    EXPECT_EQ(programmesEnBase(), 0);
}

TEST_F(Guide, UnIsolatBloqueHorsDuReseauEstCoupeApresLeDelai)
{
    // The worker is held where no stop reaches it, as a stuck disk would,
    // between the answer's headers and the creation of its file.
    std::atomic<bool> retenu{false};
    std::atomic<bool> relache{false};
    stocker(40);
    servir(guideDe(60, maintenant_));
    Suivi suivi;
    auto guide = lancer(suivi, source(), [&] {
        retenu = true;
        while (!relache)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    ASSERT_TRUE(attendre([&] { return retenu.load(); }, 30000));

    QElapsedTimer chrono;
    chrono.start();
    QFuture<bool> reponse = guide->annuler();
    ASSERT_TRUE(attendre([&] { return reponse.isFinished(); }, 60000));
    // A worker that does not react gets the full grace period before it is given up, so the answer
    // may not come any sooner.
    EXPECT_GE(chrono.elapsed(), GuideEnCours::kGraceMs);
    EXPECT_TRUE(reponse.result());
    // The handle already has its result although the thread is still held in the callback. The two
    // futures separate here, and finDuFil completes once the worker is let go.
    ASSERT_TRUE(guide->fin().isFinished());
    EXPECT_EQ(issueDe(guide->fin()).type, u"GuideAnnule");
    EXPECT_TRUE(journalContient(QStringLiteral("guide: isolat TUE au telechargement apres le delai")));

    // Let go, the worker unwinds by itself; nothing reaches the handle.
    relache = true;
    QFuture<void> fil = guide->finDuFil();
    EXPECT_TRUE(attendre([&] { return fil.isFinished(); }, 60000));
    EXPECT_TRUE(suivi.comptes().empty());
    EXPECT_EQ(programmesEnBase(), 40);
    EXPECT_TRUE(telechargements().isEmpty());
}

TEST_F(Guide, CorpsRefusesEtErreursDuServeur)
{
    stocker(40);
    // A gzip file: refused at its first bytes, the connection cut.
    servir(std::string("\x1f\x8b\x08\x00", 4) + std::string(300000, 'z'), "application/gzip");
    Issue issue = importer();
    EXPECT_EQ(issue.type, u"ErreurGuide");
    EXPECT_EQ(issue.texte, u"La réponse n'est pas du XMLTV lisible : c'est un guide compressé (gzip, .gz), qui n'est "
                           u"pas pris en charge. Le guide est conservé.");
    // How much had arrived when the connection was cut varies from run to run, so the text before
    // and after that figure is checked separately.
    EXPECT_TRUE(journalContient(QStringLiteral("guide: la reponse est REFUSEE en route apres ")));
    EXPECT_TRUE(journalContient(QStringLiteral(" Ko (La réponse n'est pas du XMLTV lisible : c'est un guide compressé "
                                               "(gzip, .gz), qui n'est pas pris en charge. Le guide est conservé.) - "
                                               "guide conserve, connexion coupee")));
    EXPECT_TRUE(telechargements().isEmpty());

    // A status outside 2xx: the client's text, which names the host only.
    servir("absent", "text/plain", 404);
    issue = importer();
    EXPECT_EQ(issue.type, u"ErreurGuide");
    EXPECT_THAT(issue.texte.toStdString(), HasSubstr("status code of 404"));
    EXPECT_THAT(issue.texte.toStdString(), Not(HasSubstr("guide.xml")));

    // A guide of which no programme can be read is refused whole, as
    // unreadable; so is one whose faults the reading cannot pass.
    const qint64 t = maintenant_ - 3600;
    // The unquoted attribute and the bare < each spoil their own programme. With nothing readable
    // left, the result is GuideIllisible, a different type from the ErreurGuide given for a body
    // that is no XMLTV at all.
    servir("<?xml version=\"1.0\"?>\n<tv>\n" + programme("a", t, t + 1800, "<title><img src=x>Film</title>")
           + programme("b", t, t + 1800, "<title>Tom < Jerry</title>") + "</tv>\n");
    issue = importer();
    EXPECT_EQ(issue.type, u"GuideIllisible");
    EXPECT_EQ(issue.texte, u"Le guide XMLTV reçu est illisible : 2 faute(s), aucun programme lisible. Le guide est "
                           u"conservé.");
    EXPECT_TRUE(journalContient(QStringLiteral("guide: la reponse est du XMLTV ILLISIBLE (2 faute(s), aucun programme "
                                               "lu jusqu au bout) - guide conserve")));
    // Each entity repeats the one before it ten times, so &e9; stands for 64 * 10^9 characters.
    // The reader has to refuse the document instead of expanding it, and the message then names
    // the line where reading stopped.
    std::string bombe = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY e0 \"" + std::string(64, 'x') + "\">\n";
    for (int i = 1; i <= 9; ++i) {
        bombe += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            bombe += "&e" + std::to_string(i - 1) + ";";
        bombe += "\">\n";
    }
    servir(bombe + "]>\n<tv><programme channel=\"a\"><title>&e9;</title></programme></tv>\n");
    issue = importer();
    EXPECT_EQ(issue.type, u"GuideIllisible");
    EXPECT_THAT(issue.texte.toStdString(), HasSubstr("Le guide XMLTV reçu est illisible (ligne "));
    EXPECT_THAT(issue.texte.toStdString(), HasSubstr("Le guide est conservé."));
    EXPECT_EQ(programmesEnBase(), 40);
}

// The shapes of real guides: titles with a bare "&", programmes without
// stop, times of twelve digits or with a zone name, an image inside a title.
TEST_F(Guide, UnGuideAbimeEstLuPourCeQuIlEnReste)
{
    // The default keeps all fourteen digits; 12 cuts the seconds off, as some guides do.
    auto heure = [](qint64 t, const char *suite, int chiffres = 14) {
        char s[16];
        test::detail::ecrireHeure(t, s);
        return std::string(s, std::size_t(chiffres)) + suite;
    };
    // A full hour, six hours back at least. On a whole minute the twelve-digit times lose nothing,
    // and all the programmes stay inside the window.
    const qint64 h = maintenant_ - maintenant_ % 3600 - 6 * 3600;
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    // 200 programmes of half an hour on four channels, twenty of them with a bare "&".
    for (int i = 0; i < 200; ++i) {
        // Four channels advance together by half an hour, so the last programme starts 24.5 hours
        // after h. Every tenth title has the bare ampersand, which makes the twenty counted below.
        const qint64 debut = h + (i / 4) * 1800;
        doc += programme("c" + std::to_string(i % 4), debut, debut + 1800,
                         "<title>" + std::string(i % 10 == 0 ? "Tom & Jerry " : "Journal ") + std::to_string(i)
                             + "</title>");
    }
    // Without stop: each ends where the next of its channel starts (a
    // programme with a stop in between counts), at most a day later; the last
    // one after an hour.
    const auto sansStop = [&](const char *titre, qint64 debut, const char *stop = nullptr) {
        doc += "<programme start=\"" + heure(debut, " +0000") + "\"" + (stop ? std::string(" stop=\"") + stop + "\"" : "")
               + " channel=\"s\"><title>" + titre + "</title></programme>\n";
    };
    // S3 comes after S2 in the document but starts before it, so the ends must be worked out from
    // the sorted starts. S1 ends at S3, after 2400 s. S2, whose stop is the word "null", has its
    // next programme 30 hours later and is cut at 24. S4 ends at S5 two hours on, and S5, the
    // last, gets one hour.
    sansStop("S1", h);
    sansStop("S2", h + 5400, "null");
    doc += programme("s", h + 2400, h + 3600, "<title>S3</title>");
    sansStop("S4", h + 5400 + 30 * 3600);
    sansStop("S5", h + 5400 + 32 * 3600);
    // Twelve digits with an offset, and a zone named.
    doc += "<programme start=\"" + heure(h + 3600, " +0100", 12) + "\" stop=\"" + heure(h + 7200, " +0100", 12)
           + "\" channel=\"z\"><title>Douze</title></programme>\n";
    doc += "<programme start=\"" + heure(h + 3600, " CET") + "\" stop=\"" + heure(h + 7200, " CET")
           + "\" channel=\"z\"><title>Nommee</title></programme>\n";
    doc += "<programme start=\"" + heure(h, " XYZ") + "\" stop=\"" + heure(h + 1800, " XYZ")
           + "\" channel=\"z\"><title>Inconnue</title></programme>\n";
    // An image in a title breaks that programme alone.
    doc += programme("c0", h, h + 1800, "<title><img src=\"x.gif\">&amp;nbsp;Film</title>");
    servir(doc + "</tv>\n");

    const Issue issue = importer();
    ASSERT_TRUE(issue.nombre) << issue.texte.toStdString();
    // 200 from the regular channels, the five of channel "s" and the three of channel "z"; the
    // programme with the image is absent.
    EXPECT_EQ(*issue.nombre, 200 + 5 + 3);
    // Times are given relative to h, so the expected values can be read as durations. The title
    // breaks ties, since all three programmes of channel "z" start at the same moment.
    const auto titres = [&](const QString &canal) {
        std::vector<std::tuple<QString, qint64, qint64>> r;
        for (const LigneSql &l : connexion()->lire(
                 QStringLiteral("SELECT title, start_ts, stop_ts FROM epg WHERE source_id = ? AND channel_id = ? "
                                "ORDER BY start_ts, title"),
                 {idSource_, canal}))
            r.emplace_back(l[0].texte(), l[1].entier() - h, l[2].entier() - h);
        return r;
    };
    using T = std::tuple<QString, qint64, qint64>;
    const qint64 s4 = 5400 + 30 * 3600, s5 = 5400 + 32 * 3600;
    EXPECT_EQ(titres(QStringLiteral("s")), (std::vector<T>{{"S1", 0, 2400},
                                                           {"S3", 2400, 3600},
                                                           {"S2", 5400, 5400 + 86400},
                                                           {"S4", s4, s5},
                                                           {"S5", s5, s5 + 3600}}));
    EXPECT_EQ(titres(QStringLiteral("z")),
              (std::vector<T>{{"Douze", 0, 3600}, {"Inconnue", 0, 1800}, {"Nommee", 0, 3600}}));
    EXPECT_EQ(connexion()->valeur(QStringLiteral("SELECT COUNT(*) FROM epg WHERE title LIKE 'Tom & Jerry %'"))->entier(),
              20);
    EXPECT_TRUE(journalContient(QStringLiteral(
        "guide: 208 programmes ecrits pour 0 avant - ecartes : 1 perdu(s) dans une faute du XML - repares : 2 sans fin "
        "finis au suivant de leur chaine, 2 sans fin bornes (pas de suivant proche), 1 laisse(s) en UTC (fuseau "
        "inconnu), 1 faute(s) du XML passee(s), 20 & nu(s) lu(s) comme texte")));
}

TEST_F(Guide, AdresseXtreamIdentifiantsEtAgent)
{
    const Source panel = source(idXtream_);
    // A blocking page that echoes the address it was asked for.
    repondre([](const httplib::Request &q, httplib::Response &r) {
        r.set_content("Acces refuse pour " + q.target, "text/html");
    });
    const Issue issue = importer(panel);
    EXPECT_EQ(issue.type, u"ErreurGuide");
    const auto appels = requetes();
    // A refused page leads to no second request. The server decodes the parameters, so finding the
    // password whole proves that its & and # were encoded on the way.
    ASSERT_EQ(appels.size(), 1U);
    EXPECT_EQ(appels[0].path, "/xmltv.php");
    EXPECT_EQ(appels[0].get_param_value("username"), "lea");
    EXPECT_EQ(appels[0].get_param_value("password"), "p&ss#1");
    EXPECT_EQ(appels[0].get_header_value("User-Agent"), "VLC/3.0.20 LibVLC/3.0.20");
    // The password reaches neither the log nor the failure text.
    for (const QString &ligne : journal()) {
        // The page echoes the address it received, so the password could come back in plain or
        // percent-encoded form; both are looked for.
        EXPECT_THAT(ligne.toStdString(), Not(HasSubstr("p&ss")));
        EXPECT_THAT(ligne.toStdString(), Not(HasSubstr("p%26ss")));
    }
    EXPECT_TRUE(journalContient(QStringLiteral("debut: \"Acces refuse pour /xmltv.php?username=***&password=***\"")));

    // The source's own agent; a refused status names no credential.
    Source agent = panel;
    agent.userAgent = QStringLiteral("MonLecteur/2");
    servir("", "text/plain", 403);
    const Issue refus = importer(agent);
    EXPECT_THAT(refus.texte.toStdString(), Not(HasSubstr("p&ss")));
    EXPECT_THAT(refus.texte.toStdString(), Not(HasSubstr("p%26ss")));
    EXPECT_THAT(refus.texte.toStdString(), Not(HasSubstr("lea")));
    EXPECT_EQ(requetes().back().get_header_value("User-Agent"), "MonLecteur/2");
}

TEST_F(Guide, TelechargementPriveSansLienSuiviNiReste)
{
    // Links planted where a download could go, to a file that must not change,
    // and what a killed program would have left.
    QDir().mkpath(dossierTemp());
    const QString cible = chemin(QStringLiteral("cible.txt"));
    {
        QFile f(cible);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("intact");
    }
    // One link has the plain name that could be guessed, the other a name shaped like a random
    // one. An import that opened either for writing would overwrite the target file.
    for (const QString &nom : {QStringLiteral("epg_%1.xml"), QStringLiteral("epg_%1_AAAAAA.xml")})
        ASSERT_TRUE(QFile::link(cible, QDir(dossierTemp()).filePath(nom.arg(idSource_))));
    {
        QFile reste(QDir(dossierTemp()).filePath(QStringLiteral("epg_%1_zzzzzz.xml").arg(idSource_)));
        ASSERT_TRUE(reste.open(QIODevice::WriteOnly));
        reste.write("<tv>");
    }

    // The import writes through none of them and leaves nothing of its own.
    stocker(10);
    servir(guideDe(60, maintenant_));
    EXPECT_EQ(*importer().nombre, 60);
    const QStringList apres = telechargements();
    // The two links and the abandoned file are still there, and the import's own download is gone:
    // an import cleans up after itself and leaves older remains to the sweep at start-up.
    EXPECT_EQ(apres.size(), 3) << apres.join(u',').toStdString();

    QFile f(cible);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("intact"));
    struct stat etat {};
    ASSERT_EQ(::stat(QFile::encodeName(dossierTemp()).constData(), &etat), 0);
    EXPECT_EQ(etat.st_mode & 07777, 0700u);

    // The next start sweeps what was left; a link goes, never its target.
    balayerLesGuidesAbandonnes(dossierTemp());
    EXPECT_TRUE(telechargements().isEmpty()) << telechargements().join(u',').toStdString();
    EXPECT_TRUE(QFile::exists(cible));
    EXPECT_TRUE(journalContient(QStringLiteral("guide: 3 telechargement(s) abandonne(s) supprime(s) au demarrage")));
}

TEST_F(Guide, HeuresImpossiblesEtProgrammesALEnversEcartesEtComptes)
{
    auto heure = [](qint64 t, const char *decalage) {
        char s[16];
        test::detail::ecrireHeure(t, s);
        return std::string(s) + " " + decalage;
    };
    const qint64 t = maintenant_ - 3600;
    const auto prog = [&](const std::string &debut, const std::string &fin) {
        return "<programme start=\"" + debut + "\" stop=\"" + fin + "\" channel=\"c\"><title>T</title></programme>\n";
    };
    std::string doc = "<?xml version=\"1.0\"?>\n<tv>\n";
    // With t as origin, the first programme runs from 0 to 1800 and the second, given at +0100,
    // from -1800 to 3600. The ten in the loop start at 7200 or later and end at 3600, so they are
    // dropped. An unreadable start (+9999) drops its programme, while an unreadable stop (+1500)
    // is merely replaced: three are written.
    doc += prog(heure(t, "+0000"), heure(t + 1800, "+0000"));
    doc += prog(heure(t + 1800, "+0100"), heure(t + 7200, "+0100"));
    for (int i = 0; i < 10; ++i)
        doc += prog(heure(t + 7200 + i, "+0000"), heure(t + 3600, "+0000"));
    doc += prog(heure(t, "+9999"), heure(t + 3600, "+0000"));
    doc += prog(heure(t, "+0000"), heure(t + 3600, "+1500"));
    servir(doc + "</tv>\n");
    // A stop that cannot be read tells no more than none: that programme
    // ends an hour after it starts, the last of its channel.
    EXPECT_EQ(*importer().nombre, 3);
    EXPECT_EQ(connexion()->valeur(QStringLiteral("SELECT COUNT(*) FROM epg WHERE stop_ts < start_ts"))->entier(), 0);
    EXPECT_TRUE(journalContient(
        QStringLiteral("guide: 3 programmes ecrits pour 0 avant - ecartes : 10 fin avant debut, 1 heure illisible - "
                       "repares : 1 sans fin bornes (pas de suivant proche)")));
}

TEST_F(Guide, UnePageQuiRenvoieLeCompteNeLeMontreJamais)
{
    // A playlist source whose guide address carries the account.
    auto db = TorvDb::open(chemin());
    // The row holds the user name, but the password appears nowhere except in the guide address,
    // so masking has to take it from there.
    db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, username, epg_url, created_at) VALUES "
                                            "('liste', 'm3u', 'marc77', ?, 0);"),
                             {ValeurSql(base() + QStringLiteral("/epg.xml?username=marc77&password=Qw3rty-9"))});
    const qint64 id = db->connexion().dernierIdInsere();
    db.reset();
    repondre([](const httplib::Request &q, httplib::Response &r) {
        // The page shows the account twice, as bare words and inside the echoed address. Hiding
        // the address parameters alone would let the first through.
        r.set_content("<html><body>Line marc77 / Qw3rty-9 blocked " + q.target + "</body></html>", "text/html");
    });
    Issue issue = importer(source(id));
    EXPECT_EQ(issue.type, u"ErreurGuide");
    servir("Line marc77 / Qw3rty-9 : " + std::string(500, 'x'), "text/plain", 403);
    const Issue refus = importer(source(id));
    EXPECT_EQ(refus.type, u"ErreurGuide");
    // The failure texts are checked along with the log because they are what the user sees. The
    // second answer also covers the path for a refused status, where the body is plain text.
    for (const QString &texte : journal() + QStringList{issue.texte, refus.texte}) {
        EXPECT_FALSE(texte.contains(QStringLiteral("marc77"))) << texte.toStdString();
        EXPECT_FALSE(texte.contains(QStringLiteral("Qw3rty"))) << texte.toStdString();
    }
    EXPECT_TRUE(journalContient(QStringLiteral("debut: \"<html><body>Line *** / *** blocked /epg.xml?username=***&password=***")));
}

TEST_F(Guide, SansAdresseEtImportEpg)
{
    // Runs importEpg to its end on this thread's event loop; its failure, if any.
    const auto importEpgJusquAuBout = [this](const Source &s) {
        struct Etat {
            bool fini = false;
            std::optional<QString> echec;
        };
        // Shared with the coroutine, so that a task which outlasts the wait still writes to a live
        // object.
        auto etat = std::make_shared<Etat>();
        // Captures nothing and takes what it needs as parameters, which are copied into the
        // coroutine's frame; captures would be tied to the lambda object instead. The end flag is
        // set after the catch, so the wait stops on success and on an ErreurGuide alike.
        auto suivre = [](QCoro::Task<> tache, std::shared_ptr<Etat> e) -> QCoro::Task<> {
            try {
                co_await std::move(tache);
            } catch (const ErreurGuide &erreur) {
                e->echec = erreur.message();
            }
            e->fini = true;
        };
        QCoro::Task<> tache = suivre(importEpg(chemin(QStringLiteral("torv.sqlite")), s, dossierTemp()), etat);
        EXPECT_TRUE(attendre([&] { return etat->fini; }, 20000));
        return etat->echec;
    };

    Source sans = source();
    sans.epgUrl = std::nullopt;
    // Without an address there is nothing to launch, and importEpg treats that as a normal end,
    // not as a failure; no request goes out.
    EXPECT_EQ(lancerGuide(chemin(QStringLiteral("torv.sqlite")), sans, dossierTemp()), nullptr);
    EXPECT_EQ(importEpgJusquAuBout(sans), std::nullopt);
    EXPECT_TRUE(requetes().empty());

    servir(guideDe(20, maintenant_));
    EXPECT_EQ(importEpgJusquAuBout(source()), std::nullopt);
    EXPECT_EQ(programmesEnBase(), 20);

    servir("<html/>", "text/html");
    const auto echec = importEpgJusquAuBout(source());
    ASSERT_TRUE(echec);
    EXPECT_THAT(echec->toStdString(), HasSubstr("n'a pas renvoyé un guide XMLTV"));
    EXPECT_EQ(programmesEnBase(), 20);
}

TEST_F(Guide, UneEcritureQuiEchoueEstAnnuleeEntiere)
{
    stocker(40);
    // The trigger lets rows through until it meets the title P7, one of the 30 served, and so
    // breaks the replacement part way. Finding 40 rows afterwards means that neither a partial new
    // guide nor the loss of the old one survived.
    connexion()->executer(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON epg WHEN NEW.title = 'P7' "
                                         "BEGIN SELECT RAISE(ABORT, 'ligne refusee'); END;"));
    servir(guideDe(30, maintenant_));
    const Issue issue = importer();
    EXPECT_EQ(issue.type, u"ErreurGuide");
    EXPECT_THAT(issue.texte.toStdString(), HasSubstr("ligne refusee"));
    EXPECT_EQ(programmesEnBase(), 40);
    EXPECT_TRUE(telechargements().isEmpty());
}

TEST_F(Guide, EchantillonsReels)
{
    // Dates of 2000 to 2021: nothing touches the window. A source without a
    // guide takes the empty result; one with a guide keeps it.
    stocker(idXtream_, 3);
    const QStringList echantillons = QDir(test::donneeDeTest(QStringLiteral("xmltv")))
                                         .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    ASSERT_EQ(echantillons.size(), 13);
    Source avecGuide = source(idXtream_);
    // This source has no guide address of its own, so it is changed in memory to fetch the same
    // served file, while keeping the id under which three rows are stored.
    avecGuide.kind = SourceKind::m3u;
    avecGuide.epgUrl = base() + QStringLiteral("/guide.xml");
    for (const QString &nom : echantillons) {
        SCOPED_TRACE(nom.toStdString());
        servirFichier(test::donneeDeTest(QStringLiteral("xmltv/") + nom));
        // The broken one too: what can be read of it is read.
        const Issue neuf = importer();
        // Each file is imported twice. The source with an empty guide accepts zero programmes; the
        // one with three rows refuses them and keeps what it has.
        const Issue garde = importer(avecGuide);
        EXPECT_EQ(neuf.nombre, 0) << neuf.texte.toStdString();
        // Programmes that had all ended: their last end is kept, and the
        // source's guide ends there rather than being still to come.
        QFile fichier(test::donneeDeTest(QStringLiteral("xmltv/") + nom));
        ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
        // A plain text search decides whether the file has any programme at all. The stored end of
        // an outdated guide must exist in exactly those cases, as there is no last end to keep
        // otherwise.
        const bool desProgrammes = fichier.readAll().contains("<programme");
        const std::optional<ValeurSql> fin = connexion()->valeur(
            QStringLiteral("SELECT CAST(value AS INTEGER) FROM kv WHERE key = ?;"), {cleDeLaFinPerimee(idSource_)});
        EXPECT_EQ(fin.has_value(), desProgrammes);
        if (fin) {
            // The constant is the start of the year 2000 in UTC; one day is taken off so that a
            // time written with an offset may fall slightly before it.
            EXPECT_GT(fin->entier(), 946684800 - 86400) << "2000 or later";
            EXPECT_LT(fin->entier(), maintenant_);
        }
        EXPECT_EQ(garde.texte, u"Le guide ne contient que 0 programme(s) pour 3 déjà en base : il est conservé et "
                               u"rien n'a été effacé.");
        EXPECT_EQ(programmesEnBase(idXtream_), 3);
    }
    // A guide that covers the present again: nothing out of date is kept.
    servir("<?xml version=\"1.0\"?>\n<tv>\n" + programme("c", maintenant_ - 600, maintenant_ + 600, "<title>T</title>")
           + "</tv>\n");
    // This programme spans the present, so it is written, and the import removes the stored end
    // left by the outdated samples.
    EXPECT_EQ(importer().nombre, 1);
    EXPECT_FALSE(connexion()->valeur(QStringLiteral("SELECT 1 FROM kv WHERE key = ?;"), {cleDeLaFinPerimee(idSource_)}));
}
