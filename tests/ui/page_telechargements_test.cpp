// labels: ui net
// The downloads page over the container's real download manager, fed by a
// loopback server (with and without a length, and one refusing): the status
// texts and sizes, the grey line of a transfer without a length, retry only
// on the failed row, delete removing the row and its file, a finished film
// or episode played from its row, the empty state; real clicks and keys in a window, in
// French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/models.h"
#include "data/telechargements/download_manager.h"
#include "design/polices.h"
#include "features/downloads/downloads_page_state.h"
#include "platform/focus_crochets_gui.h"
#include "core/ouvreur_secrets.h"
#include "platform/coffre_secret.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"
#include "support/serveur_http.h"

#include <httplib.h>

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

// The page gets no data here: it finds its downloads through the current container, which must
// exist before the scene is loaded.
QByteArray scene()
{
    return sceneDuSalon("DownloadsPage { anchors.fill: parent }");
}

// 1024 × 1024 bytes: the sizes shown as "Mo" or "MB" are counted in binary units, and the byte
// counts in these tests are built from this constant.
constexpr qint64 kMo = 1'048'576;

// "/plein/…" answers 3 MiB with its length, "/flot/…" streams 2.5 MiB
// without a length and then holds the transfer open, "/refus/…" answers 404.
struct Serveur {
    // The handlers registered by the constructor run on the server's threads. The one for "/flot/"
    // captures this, so the object must stay in place until the server has stopped.
    ServeurHttpLocal http;
    // Written by the test's thread and read by the server's threads, hence atomic.
    std::atomic<bool> arret = false;

    Serveur()
    {
        http.serveur().Get(R"(/plein/.*)", [](const httplib::Request &, httplib::Response &res) {
            // set_content sends the body with its Content-Length, so the manager knows the total
            // of these transfers.
            res.set_content(std::string(3 * kMo, 'x'), "application/octet-stream");
        });
        http.serveur().Get(R"(/refus/.*)", [](const httplib::Request &, httplib::Response &res) {
            // The refusal is what brings a download to the error state, the one state in which the
            // row offers a retry.
            res.status = 404;
            res.set_content("introuvable", "text/plain");
        });
        http.serveur().Get(R"(/flot/.*)", [this](const httplib::Request &, httplib::Response &res) {
            // httplib calls this provider again for as long as it returns true, passing the number
            // of bytes already sent. A chunked answer carries no length, and as sink.done() is not
            // called, the transfer does not complete by itself.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t envoye, httplib::DataSink &sink) {
                // Pieces of 256 KiB are sent while the offset is below 2,621,440 bytes, that is
                // 2.5 MiB. Ten pieces reach exactly that figure, so the eleventh call goes to the
                // waiting part below.
                if (envoye < size_t(5 * kMo / 2)) {
                    const std::string morceau(256 * 1024, 'y');
                    sink.write(morceau.data(), morceau.size());
                    return true;
                }
                // Waits at most about 100 ms, in short steps so that a stop is noticed quickly,
                // then returns true without writing: the connection stays open and httplib asks
                // again. Once the flag is raised, returning false ends the transfer.
                for (int i = 0; i < 10 && !arret; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return !arret.load();
            });
        });
        // The server starts last, when its three routes are in place.
        http.start();
    }
    // The flag is raised before the stop, so that a held "/flot/" transfer gives its thread back
    // instead of keeping it busy while the server shuts down.
    ~Serveur()
    {
        arret = true;
        http.stop();
    }
    QString adresse(const char *chemin) const { return QString::fromStdString(http.base()) + QString::fromLatin1(chemin); }
};

// The manager, its database and its files are real; only the remote side is local. A test creates
// its own Serveur in its body, so that server is already stopped when TearDown closes the
// container and the manager with it.
class PageDesTelechargements : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        // Download addresses are stored sealed.
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin());
        // Films, series and episodes added by the tests belong to this source; the episode
        // inserted below names it as source_id 1.
        ajouterSource(db_->connexion(), 1);
        // The container borrows the open database, and the manager fetched below is built from
        // this container.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        // The tests need enqueue and of on the concrete manager, so the provider's object is cast.
        // Another type would give null, and the fatal assertion in SetUp then keeps the test body
        // from running. The pointer is borrowed and must not be used after the container is
        // closed.
        gestionnaire_ = dynamic_cast<DownloadManager *>(&conteneurCourant()->lire(gestionnaireDeTelechargementsProvider));
        ASSERT_TRUE(gestionnaire_);
    }
    // The order matters: the container goes first as it uses the database, then the database. The
    // opener of secrets is removed only after both, while coffre_, the vault passed to the
    // sealing, still exists.
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // Queues a film, with the type fixed to "vod". The request is filled by position, and most of
    // its fields are strings, so swapping two would still compile: note that the subtitle comes
    // before the title and the address is last.
    void telecharger(const QString &cle, const QString &titre, const QString &url,
                     std::optional<QString> sousTitre = std::nullopt)
    {
        gestionnaire_->enqueue({QStringLiteral("mkv"), QStringLiteral("g ") + cle, cle, QStringLiteral("vod"),
                                std::move(sousTitre), titre, url});
    }
    // A missing entry is reported as attente. Waiting for termine or erreur therefore cannot
    // succeed on an absent download, but attente alone does not prove that the entry exists.
    DownloadStatus statut(const QString &cle)
    {
        const auto e = gestionnaire_->of(QStringLiteral("vod"), cle);
        return e ? e->status : DownloadStatus::attente;
    }
    // Reads the text of a named child in the row of this key. The two bracketed results tell a
    // missing row from a missing child, so a failed comparison says which one was absent.
    static QString texte(FenetreQml &f, const QString &cle, const char *nom)
    {
        QQuickItem *ligne = f.item(QStringLiteral("telechargement:") + cle);
        if (!ligne)
            return QStringLiteral("(pas de ligne)");
        QObject *o = ligne->findChild<QObject *>(QString::fromLatin1(nom));
        return o ? o->property("text").toString() : QStringLiteral("(rien)");
    }
    // Looks up the row first, then the child inside it, because the same child names are repeated
    // from row to row. Null means that either one is missing.
    static QQuickItem *dans(FenetreQml &f, const QString &cle, const char *nom)
    {
        QQuickItem *ligne = f.item(QStringLiteral("telechargement:") + cle);
        return ligne ? ligne->findChild<QQuickItem *>(QString::fromLatin1(nom)) : nullptr;
    }
    // A real mouse click on the item's centre. As in any helper returning void, a failed assertion
    // ends the helper and not the test.
    static void cliquer(FenetreQml &f, QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // Rows move when the list is rebuilt: click once the item stands still.
        QPointF vu(-1, -1);
        // The item counts as still when two looks, 100 ms apart, find it at the same place and
        // visible. The starting point (-1, -1) keeps the first look from matching by itself, and
        // qWait runs the event loop so that the layout can move in between.
        ASSERT_TRUE(attendreQue([&] {
            const QPointF ici = item->mapToScene(QPointF(0, 0));
            const bool immobile = ici == vu && item->isVisible();
            vu = ici;
            QTest::qWait(100);
            return immobile;
        }));
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    DownloadManager *gestionnaire_ = nullptr;
};

} // namespace

TEST(TextesDesTelechargements, TaillesEtStatuts)
{
    struct Taille {
        qint64 octets;
        const char *texte;
    };
    // Sizes are rounded to the nearest unit: 524,287 bytes give 0 and 524,288 give 1, while the
    // extra 1000 bytes on 12 Mo disappear. 1536 Mo stays in Mo, with no larger unit.
    for (const Taille &t : {Taille{0, "0 Mo"}, Taille{kMo / 2 - 1, "0 Mo"}, Taille{kMo / 2, "1 Mo"},
                            Taille{12 * kMo + 1000, "12 Mo"}, Taille{1536 * kMo, "1536 Mo"}}) {
        EXPECT_EQ(texteEnMo(t.octets, QStringLiteral("fr")), QString::fromLatin1(t.texte)) << t.octets;
        EXPECT_EQ(texteEnMo(t.octets, QStringLiteral("en")), QString::fromLatin1(t.texte).replace("Mo", "MB"));
    }

    // The total comes before the bytes received, so {40 * kMo, 10 * kMo} reads as 10 of 40, or 25
    // %. A total of 0 means an unknown length, and the row then gives only the received size.
    struct Statut {
        DownloadStatus statut;
        qint64 total, recus;
        std::optional<QString> erreur;
        const char *fr, *en;
    };
    // 996 of 1000 is 99.6 %, shown as 100 % although the transfer is still running. For errors,
    // the stored text selects the message: a lost connection and a timeout share one, a refused
    // answer keeps its HTTP code, and a full disk has its own. A missing, empty or unrecognised
    // text falls back to the general failure, without showing the stored words.
    const Statut cas[] = {
        {DownloadStatus::attente, 0, 0, std::nullopt, "En attente", "Queued"},
        {DownloadStatus::encours, 0, 12 * kMo, std::nullopt, "12 Mo", "12 MB"},
        {DownloadStatus::encours, 1000 * kMo, 996 * kMo, std::nullopt, "100 % · 996 Mo / 1000 Mo",
         "100% · 996 MB / 1000 MB"},
        {DownloadStatus::encours, 40 * kMo, 10 * kMo, std::nullopt, "25 % · 10 Mo / 40 Mo", "25% · 10 MB / 40 MB"},
        {DownloadStatus::termine, 700 * kMo, 700 * kMo, std::nullopt, "700 Mo", "700 MB"},
        {DownloadStatus::erreur, 0, 0, std::nullopt, "Échec du téléchargement", "Download failed"},
        {DownloadStatus::erreur, 0, 0, QString(), "Échec du téléchargement", "Download failed"},
        // The stored failure is for the log; the row says what it means.
        {DownloadStatus::erreur, 0, 0, QStringLiteral("<b>HTTP 404</b>"), "Échec du téléchargement", "Download failed"},
        {DownloadStatus::erreur, 0, 0,
         QStringLiteral("connectionError : connection error (socket) avec 127.0.0.1 : Transferred a partial file"),
         "Connexion interrompue. Le téléchargement reprendra tout seul.",
         "Connection lost. The download will resume on its own."},
        {DownloadStatus::erreur, 0, 0, QStringLiteral("receiveTimeout : receive timeout : aucun octet recu de h en 60 s"),
         "Connexion interrompue. Le téléchargement reprendra tout seul.",
         "Connection lost. The download will resume on its own."},
        {DownloadStatus::erreur, 0, 0, QStringLiteral("badResponse : reponse refusee de h : status code of 404"),
         "Le serveur a refusé le téléchargement (HTTP 404).", "The server refused the download (HTTP 404)."},
        {DownloadStatus::erreur, 0, 0, QStringLiteral("ErreurFichier : No space left on device"),
         "Disque plein : libérez de la place, puis réessayez.", "Disk full: free some space, then retry."},
    };
    for (const Statut &c : cas) {
        // A fresh entry for every case: only the four fields set here can influence the text.
        DownloadEntry e;
        e.status = c.statut;
        e.bytesTotal = c.total;
        e.bytesDone = c.recus;
        e.error = c.erreur;
        EXPECT_EQ(texteDuStatut(e, QStringLiteral("fr")), QString::fromUtf8(c.fr));
        EXPECT_EQ(texteDuStatut(e, QStringLiteral("en")), QString::fromUtf8(c.en));
    }
}

// Four downloads through the real manager: one done, one refused, one
// streaming without a length and one queued behind it. The page follows the
// manager's counter; retry shows only on the refused row and sends it back to
// the queue; delete removes a row and its file, the running one included,
// which lets the queued one start.
TEST_F(PageDesTelechargements, LignesRessayerEtSupprimer)
{
    // Declared before the window, so it is destroyed after it and still answers while the page is
    // open.
    Serveur s;
    // The window opens while the list is still empty, so the rows checked below must come from the
    // page following the manager, not from its first load.
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    telecharger(QStringLiteral("v:1"), QStringLiteral("Alpha"), s.adresse("/plein/1.mkv"), QStringLiteral("2020"));
    // Each of the first two downloads is brought to its end before the next one is queued. When
    // v:3 starts, nothing else is running, and it alone can hold back v:4.
    ASSERT_TRUE(attendreQue([&] { return statut(QStringLiteral("v:1")) == DownloadStatus::termine; }, 20000));
    telecharger(QStringLiteral("v:2"), QStringLiteral("Bravo <i>2</i>"), s.adresse("/refus/2.mkv"));
    ASSERT_TRUE(attendreQue([&] { return statut(QStringLiteral("v:2")) == DownloadStatus::erreur; }, 20000));
    telecharger(QStringLiteral("v:3"), QStringLiteral("Charlie"), s.adresse("/flot/3.mkv"));
    // Requires received bytes and not only the running state, which could be seen before the
    // server has sent anything.
    ASSERT_TRUE(attendreQue([&] {
        const auto e = gestionnaire_->of(QStringLiteral("vod"), QStringLiteral("v:3"));
        return e && e->status == DownloadStatus::encours && e->bytesDone > 0;
    }, 20000));
    // This address would complete quickly if it ran. It stays queued only because "/flot/" keeps
    // v:3 open.
    telecharger(QStringLiteral("v:4"), QStringLiteral("Delta"), s.adresse("/plein/4.mkv"));

    // Looks the row up again at every call, so no pointer to an item is kept across a rebuild of
    // the list.
    const auto texteDe = [&](const char *cle) { return texte(f, QString::fromLatin1(cle), "statutDuTelechargement"); };
    ASSERT_TRUE(attendreQue([&] { return texteDe("v:4") == u"En attente"; })) << texteDe("v:4").toStdString();
    EXPECT_EQ(texteDe("v:1"), QStringLiteral("3 Mo"));
    // The exact wording of failures is checked in TaillesEtStatuts; here the row only has to say
    // something.
    EXPECT_NE(texteDe("v:2"), QString());
    EXPECT_NE(texteDe("v:2"), QStringLiteral("(rien)"));
    // The expected text is computed from the manager's own count, because how much has arrived at
    // this moment is not fixed.
    const qint64 recus = gestionnaire_->of(QStringLiteral("vod"), QStringLiteral("v:3"))->bytesDone;
    EXPECT_EQ(texteDe("v:3"), texteEnMo(recus, QStringLiteral("fr")));
    // The running row without a length: a grey line at 0; no line elsewhere.
    QQuickItem *trait = dans(f, QStringLiteral("v:3"), "traitDuTelechargement");
    // Fatal, as the lines below read properties through this pointer.
    ASSERT_TRUE(trait);
    EXPECT_TRUE(trait->isVisible());
    // Without a total there is no proportion to draw, so the fraction stays at 0 while the row's
    // text carries the progress.
    EXPECT_EQ(trait->property("fraction").toDouble(), 0.0);
    // QColor built from a QRgb ignores the alpha byte, so this is the opaque grey.
    EXPECT_EQ(trait->property("remplissage").value<QColor>(), QColor(0xFF8C8699));
    EXPECT_FALSE(dans(f, QStringLiteral("v:1"), "traitDuTelechargement")->isVisible());
    // Retry only on the failed row, delete everywhere; titles stay plain text.
    for (const char *cle : {"v:1", "v:2", "v:3", "v:4"}) {
        const QString c = QString::fromLatin1(cle);
        // The expected value is itself a comparison: true for v:2 and false for the other three,
        // so one line covers both the presence and the absence of the button.
        EXPECT_EQ(dans(f, c, "reessayer")->isVisible(), c == u"v:2") << cle;
        EXPECT_TRUE(dans(f, c, "supprimer")->isVisible()) << cle;
    }
    EXPECT_EQ(texte(f, QStringLiteral("v:2"), "titreDuTelechargement"), QStringLiteral("Bravo <i>2</i>"));
    EXPECT_EQ(f.fenetre()->findChild<DownloadsPageState *>()->lignes().size(), 4);
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("telechargements_fr"));
    // The language changes while the window is open. The texts must follow by themselves, without
    // the page being created again.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    ASSERT_TRUE(attendreQue([&] { return texteDe("v:4") == u"Queued"; }));
    EXPECT_EQ(texteDe("v:1"), QStringLiteral("3 MB"));
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("telechargements_en"));

    // Retry from the keyboard: the failed row goes back to the queue (behind
    // the running transfer) without its retry button.
    dans(f, QStringLiteral("v:2"), "reessayer")->forceActiveFocus();
    f.taper(Qt::Key_Return);
    // The entry stays queued long enough to be observed because v:3 still occupies the manager.
    // Otherwise it would be sent again at once and refused a second time.
    ASSERT_TRUE(attendreQue([&] { return texteDe("v:2") == u"Queued"; })) << texteDe("v:2").toStdString();
    EXPECT_EQ(statut(QStringLiteral("v:2")), DownloadStatus::attente);
    EXPECT_FALSE(dans(f, QStringLiteral("v:2"), "reessayer")->isVisible());
    // The mode is static and so outlasts the key press; it is switched off before the mouse steps
    // that follow.
    ModeTelecommande::definir(false);

    // Delete asks first: Cancel keeps the row and its file.
    const QString fichier1 = gestionnaire_->of(QStringLiteral("vod"), QStringLiteral("v:1"))->filePath;
    // Proves that the file is there first, so that its absence after the confirmed deletion means
    // something.
    ASSERT_TRUE(QFile::exists(fichier1));
    cliquer(f, dans(f, QStringLiteral("v:1"), "supprimer"));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("dialogueDeSuppression")) != nullptr; }));
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("telechargements_suppression_en"));
    // In this dialog action0 is Cancel and action1 confirms the deletion.
    cliquer(f, f.item(QStringLiteral("action0")));
    // The file and the row are checked only once the dialog has closed, when the choice has been
    // handled.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("dialogueDeSuppression")) == nullptr; }));
    EXPECT_TRUE(QFile::exists(fichier1));
    EXPECT_TRUE(f.item(QStringLiteral("telechargement:v:1")) != nullptr);
    // Confirmed: the finished download's row and its file go.
    cliquer(f, dans(f, QStringLiteral("v:1"), "supprimer"));
    // The first dialog is gone, so this button belongs to the newly opened one.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("action1")) != nullptr; }));
    cliquer(f, f.item(QStringLiteral("action1")));
    // The disappearance of the row is awaited, then the file and the manager's entry are checked
    // at once: both must be gone by the time the row is.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("telechargement:v:1")) == nullptr; }));
    EXPECT_FALSE(QFile::exists(fichier1));
    EXPECT_FALSE(gestionnaire_->of(QStringLiteral("vod"), QStringLiteral("v:1")));

    // Delete the running one: its row and its partial file go.
    const QString fichier3 = gestionnaire_->of(QStringLiteral("vod"), QStringLiteral("v:3"))->filePath;
    // The path was read before this click, because the manager no longer returns an entry once it
    // is deleted.
    cliquer(f, dans(f, QStringLiteral("v:3"), "supprimer"));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("action1")) != nullptr; }));
    cliquer(f, f.item(QStringLiteral("action1")));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("telechargement:v:3")) == nullptr; }));
    EXPECT_FALSE(QFile::exists(fichier3));
}

// A finished film plays from its row: the player is opened on the file kept
// on this device, under the film's own key; rows still running, or of an
// episode, have no such button.
TEST_F(PageDesTelechargements, UnFilmTermineSeRegardeDepuisSaLigne)
{
    Serveur s;
    const qint64 id = ajouterFilm(db_->connexion(), {.groupKey = QStringLiteral("dune"), .cleanName = QStringLiteral("Dune")});
    // The download must carry the key that the catalogue gives to the film, "v:f" and its id, for
    // the row to lead back to Dune.
    const QString cle = QStringLiteral("v:f%1").arg(id);
    // A film listed with its own address, as a playlist lists it.
    db_->connexion().executer(QStringLiteral("UPDATE vod SET url = ? WHERE id = ?;"), {s.adresse("/plein/dune.mkv"), id});
    telecharger(cle, QStringLiteral("Dune"), s.adresse("/plein/dune.mkv"));
    ASSERT_TRUE(attendreQue([&] { return statut(cle) == DownloadStatus::termine; }, 20000));
    // An episode of a series, listed with its own address.
    const qint64 serie = ajouterSerie(db_->connexion(), {.groupKey = QStringLiteral("lupin"), .cleanName = QStringLiteral("Lupin")});
    // The stream id 9 matches the download key "e:9". The episode is called "Chapitre 1", its
    // download "Épisode" and the series "Lupin", so the title expected in the player shows which
    // of the three is used.
    db_->connexion().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, title, stream_id, "
                                             "url) VALUES (1, ?, 1, 1, 'Chapitre 1', '9', ?);"),
                              {serie, s.adresse("/plein/e9.mkv")});
    // Queued directly, since telecharger sets the type to "vod". The type and the key together
    // identify an entry, as the lookup just below shows.
    gestionnaire_->enqueue({QStringLiteral("mkv"), QStringLiteral("serie"), QStringLiteral("e:9"), QStringLiteral("episode"),
                            QStringLiteral("S01 · E01"), QStringLiteral("Épisode"), s.adresse("/plein/e9.mkv")});
    ASSERT_TRUE(attendreQue([&] {
        const auto e = gestionnaire_->of(QStringLiteral("episode"), QStringLiteral("e:9"));
        return e && e->status == DownloadStatus::termine;
    }, 20000));
    // A transfer that does not finish, kept as the row that must offer no Watch button.
    telecharger(QStringLiteral("v:3"), QStringLiteral("Charlie"), s.adresse("/flot/3.mkv"));
    ASSERT_TRUE(attendreQue([&] { return statut(QStringLiteral("v:3")) == DownloadStatus::encours; }, 20000));
    // The paths are read once both downloads are finished; they are what the player must receive
    // in place of the server's addresses.
    const QString fichier = gestionnaire_->of(QStringLiteral("vod"), cle)->filePath;
    const QString fichierDeLEpisode = gestionnaire_->of(QStringLiteral("episode"), QStringLiteral("e:9"))->filePath;

    // The finished film and the finished episode each play their own file.
    struct Ligne {
        QString cle, fichier, titre, type;
    };
    const Ligne lignes[] = {{cle, fichier, QStringLiteral("Dune"), QStringLiteral("vod")},
                            {QStringLiteral("e:9"), fichierDeLEpisode, QStringLiteral("Lupin"), QStringLiteral("episode")}};
    // Four passes, two languages by two rows. Each ends on the player, so each starts again with a
    // cleared router and a new window.
    for (const char *langue : {"fr", "en"}) {
        for (const Ligne &l : lignes) {
            SCOPED_TRACE(std::string(langue) + " " + l.cle.toStdString());
            ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
            TorvRouteur::instance()->recommencer();
            TorvRouteur::instance()->go(QStringLiteral("/settings/downloads"));
            FenetreQml f(scene());
            ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
            // The button is awaited, since the rows may appear a moment after the window opens.
            ASSERT_TRUE(attendreQue([&] { return dans(f, l.cle, "regarder") != nullptr; }));
            EXPECT_TRUE(dans(f, l.cle, "regarder")->isVisible());
            EXPECT_EQ(dans(f, l.cle, "regarder")->property("infobulle").toString(),
                      QLatin1String(langue) == u"fr" ? QStringLiteral("Regarder") : QStringLiteral("Watch"));
            EXPECT_FALSE(dans(f, QStringLiteral("v:3"), "regarder")->isVisible()) << "still running";
            QTest::qWait(300);
            // The captures and the tooltip are checked on the film only, which is enough once per
            // language.
            if (l.type == u"vod") {
                enregistrerCapture(capturerFenetre(f.fenetre()),
                                   QStringLiteral("telechargements_regarder_%1").arg(QLatin1String(langue)));
                // Under the pointer the button names itself in the theme's dark
                // tooltip, not in the controls' light one.
                QQuickItem *regarder = dans(f, l.cle, "regarder");
                // The tooltip depends on hovering, so the pointer is really moved over the button.
                QTest::mouseMove(f.fenetre(), regarder->mapToScene(QPointF(regarder->width() / 2, regarder->height() / 2)).toPoint());
                QObject *bulle = nullptr;
                // The tooltip's C++ class is private to Qt Quick Controls, so it is recognised by
                // its class name among the button's descendants.
                for (QObject *o : regarder->findChildren<QObject *>())
                    if (o->inherits("QQuickToolTip"))
                        bulle = o;
                ASSERT_TRUE(bulle);
                ASSERT_TRUE(attendreQue([&] { return bulle->property("opened").toBool(); }, 3000));
                EXPECT_EQ(bulle->property("text").toString(), dans(f, l.cle, "regarder")->property("infobulle").toString());
                // The cast gives null if the background is not an item, which the next assertion
                // catches before it is used.
                auto *fond = qvariant_cast<QQuickItem *>(bulle->property("background"));
                ASSERT_TRUE(fond);
                QTest::qWait(300); // its opening fade
                const QImage image = capturerFenetre(f.fenetre());
                // Samples 3 px inside the left edge at half height, on the surface itself and
                // clear of the centred label.
                const QPoint p = fond->mapToScene(QPointF(3, fond->height() / 2)).toPoint();
                // qGray goes from 0 for black to 255 for white; below 90 the surface is dark,
                // which a light default tooltip would not satisfy.
                EXPECT_LT(qGray(image.pixel(p)), 90) << "the tooltip's surface at " << p.x() << "," << p.y();
                enregistrerCapture(image, QStringLiteral("telechargements_infobulle_%1").arg(QLatin1String(langue)));
            }

            cliquer(f, dans(f, l.cle, "regarder"));
            ASSERT_TRUE(attendreQue([] { return TorvRouteur::instance()->chemin() == u"/player"; }, 10000))
                << TorvRouteur::instance()->emplacement().toStdString();
            // The last page of the root stack is the one on top, here the player, and its "load"
            // property holds what it was asked to play.
            const QList<DescriptionDePage> pages = TorvRouteur::instance()->pages(TorvRouteur::racine);
            ASSERT_FALSE(pages.isEmpty());
            const QVariant charge = pages.last().proprietes.value(QStringLiteral("load"));
            // The type is checked first because value<PlayLoad>() on another type would quietly
            // return a default object, and the comparisons below would then fail for a misleading
            // reason.
            ASSERT_EQ(charge.metaType(), QMetaType::fromType<PlayLoad>());
            EXPECT_EQ(charge.value<PlayLoad>().url, l.fichier) << "the file on this device, not the address";
            EXPECT_EQ(charge.value<PlayLoad>().itemKey, l.cle);
            EXPECT_EQ(charge.value<PlayLoad>().itemType, l.type);
            EXPECT_EQ(charge.value<PlayLoad>().title, l.titre);
            // The visit must also leave no QML warning, which would reveal a broken binding that
            // the checks above do not touch.
            EXPECT_EQ(f.avertissements(), QStringList());
        }
    }
}

// No download: the empty state 40 px below the frame's header, whose button
// goes to the films.
TEST_F(PageDesTelechargements, EtatVide)
{
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = QLatin1String(langue) == u"fr";
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // The first pass ends on "/movies". Going back to the downloads address makes the second
        // click prove itself instead of finding the router already there.
        TorvRouteur::instance()->go(QStringLiteral("/settings/downloads"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // No download was queued in this test and the database is new, so the page has nothing to
        // list.
        QQuickItem *vide = f.item(QStringLiteral("videDesTelechargements"));
        ASSERT_TRUE(vide);
        EXPECT_TRUE(vide->isVisible());
        EXPECT_EQ(vide->y(), 40);
        EXPECT_EQ(vide->property("titre").toString(), fr ? QStringLiteral("Rien de téléchargé") : QStringLiteral("Nothing downloaded"));
        EXPECT_EQ(vide->property("texte").toString(),
                  fr ? QStringLiteral("Depuis la fiche d'un film, touchez « Télécharger » pour le regarder sans connexion.")
                     : QStringLiteral("From a movie page, tap \"Download\" to watch it without a connection."));
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("telechargements_vide_%1").arg(QLatin1String(langue)));
        // The button is awaited separately from the block around it, then clicked once it has
        // stopped moving.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("parcourirLesFilms")) != nullptr; }));
        cliquer(f, f.item(QStringLiteral("parcourirLesFilms")));
        EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/movies"); }))
            << TorvRouteur::instance()->emplacement().toStdString();
    }
}
