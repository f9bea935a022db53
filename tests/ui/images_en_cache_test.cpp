// labels: ui net
// Network pictures in real windows, fetched from a loopback server through the
// disk cache: the User-Agent, no second request for a picture already kept
// (also by a new cache on the same folder), the fallback chain down to the
// plate, the empty box of the opacity path, the plate kept while a cover
// loads, the skeleton's diagonal gradient, and the pictures of the first home
// screen fetched at launch.
#include "core/minuteries.h"
#include "core/pool_reseau.h"
#include "data/images/affiches_du_lancement.h"
#include "data/images/cache_affiches.h"
#include "design/polices.h"
#include "support/images_unies_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QQmlProperty>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

class ImagesEnCacheTest : public DossierTemporaire
{
protected:
    ServeurHttpLocal serveur;
    std::atomic<int> requetes{0};
    std::atomic<int> lentes{0};
    std::mutex verrou;
    std::string agent;
    QString base;
    std::unique_ptr<CacheAffiches> cache;
    std::atomic<bool> liberer{false};
    std::set<std::string> premieresVues;

    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        auto &s = serveur.serveur();
        s.Get(R"(/rouge/(.*))", [this](const httplib::Request &q, httplib::Response &r) {
            ++requetes;
            {
                std::lock_guard g(verrou);
                agent = q.get_header_value("User-Agent");
            }
            r.set_content(pngUni(300, 450, QColor(200, 30, 30)), "image/png");
        });
        s.Get(R"(/vert/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_content(pngUni(300, 450, QColor(30, 200, 30)), "image/png");
        });
        s.Get(R"(/petit/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_content(pngUni(20, 10, QColor(230, 230, 230)), "image/png");
        });
        // Three bands across: red, then green from 150 to 250, then blue.
        s.Get(R"(/bandes/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            QImage image(400, 150, QImage::Format_RGB32);
            image.fill(QColor(200, 30, 30));
            for (int y = 0; y < 150; ++y)
                for (int x = 150; x < 400; ++x)
                    image.setPixelColor(x, y, x < 250 ? QColor(30, 200, 30) : QColor(30, 30, 200));
            QByteArray octets;
            QBuffer tampon(&octets);
            tampon.open(QIODevice::WriteOnly);
            image.save(&tampon, "PNG");
            r.set_content(octets.toStdString(), "image/png");
        });
        s.Get(R"(/absent/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.status = 404;
        });
        s.Get(R"(/pas_une_image/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_content("ceci n'est pas une image", "image/png");
        });
        // The first request of each path fails the way its name says, the next ones get a picture.
        s.Get(R"(/une_fois/(\w+)/(.*))", [this](const httplib::Request &q, httplib::Response &r) {
            ++requetes;
            bool premiere = false;
            {
                std::lock_guard g(verrou);
                premiere = premieresVues.insert(q.path).second;
            }
            const std::string genre = q.matches[1];
            if (!premiere) {
                r.set_content(pngUni(300, 450, QColor(30, 200, 30)), "image/png");
            } else if (genre == "erreur") {
                r.status = 500;
            } else if (genre == "coupee") {
                // Announces a picture, sends a few bytes and hangs up.
                r.set_content_provider(100'000, "image/png", [](size_t, size_t, httplib::DataSink &puits) {
                    puits.write("\x89PNG\r\n\x1a\n", 8);
                    return false;
                });
            } else if (genre == "muette") {
                // Nothing until well past the client's time-out.
                for (int i = 0; i < 300 && !liberer; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                r.set_content(pngUni(300, 450, QColor(30, 200, 30)), "image/png");
            }
        });
        // Answers only once the test lets it.
        s.Get(R"(/lente/(.*))", [this](const httplib::Request &, httplib::Response &r) {
            ++lentes;
            for (int i = 0; i < 1000 && !liberer; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.set_content(pngUni(300, 450, QColor(30, 30, 200)), "image/png");
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        cache = std::make_unique<CacheAffiches>(nouvellesOptions());
        definirCacheDesImages(cache.get());
        AccesDAffiche::oublierLesVerdicts();
    }

    void TearDown() override
    {
        // Fetches still running use the cache: they end before it goes.
        liberer = true;
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
    }

    OptionsCacheAffiches nouvellesOptions()
    {
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        return o;
    }

    QString adresse(const char *route) const { return base + QString::fromLatin1(route); }

    // A window of 240 × 360 holding one picture element set up by `proprietes`.
    static QByteArray fenetre(const QString &proprietes)
    {
        return (QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 240; height: 360; color: "#0B0A0F"
    TorvImage {
        objectName: "image"
        anchors.fill: parent
        %1
    }
})")
                    .arg(proprietes))
            .toUtf8();
    }
};

bool affiche(FenetreQml &f)
{
    QQuickItem *a = f.item(QStringLiteral("affiche"));
    return a && a->isVisible();
}

bool plaque(FenetreQml &f)
{
    QQuickItem *p = f.item(QStringLiteral("plaque"));
    return p && p->property("active").toBool();
}

} // namespace

TEST_F(ImagesEnCacheTest, UnePremiereVenueParLeReseauPuisPlusJamais)
{
    const QString rouge = adresse("/rouge/1.png");
    {
        FenetreQml f(fenetre(QStringLiteral("adresse: \"%1\"; titre: \"Dune\"; largeurDecodage: 200").arg(rouge)));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return affiche(f); }, 10000));
        EXPECT_EQ(requetes.load(), 1);
        {
            std::lock_guard g(verrou);
            EXPECT_EQ(agent, "VLC/3.0.20 LibVLC/3.0.20");
        }
        // Decoded at the width it is shown, in device pixels of this window (ratio 1 here).
        EXPECT_EQ(QQmlProperty::read(f.item(QStringLiteral("affiche")), QStringLiteral("sourceSize")).toSize().width(),
                  200);
        const QImage capture = capturerFenetre(f.fenetre());
        enregistrerCapture(capture, QStringLiteral("image_rouge"));
        EXPECT_TRUE(pixelProche(capture, 120, 180, QColor(200, 30, 30), 10));
    }
    // A new cache on the same folder (the next run): the file on disk serves, at another width too.
    cache = std::make_unique<CacheAffiches>(nouvellesOptions());
    definirCacheDesImages(cache.get());
    FenetreQml g(fenetre(QStringLiteral("adresse: \"%1\"; largeurDecodage: 120").arg(rouge)));
    ASSERT_TRUE(g.ok()) << g.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return affiche(g); }, 10000));
    EXPECT_EQ(QQmlProperty::read(g.item(QStringLiteral("affiche")), QStringLiteral("sourceSize")).toSize().width(), 120);
    EXPECT_EQ(requetes.load(), 1);
}

TEST_F(ImagesEnCacheTest, LesSecoursPuisLaPlaque)
{
    struct Cas {
        const char *nom;
        QString proprietes;
        std::optional<QColor> couleur; // the picture expected, or none
        bool plaque;
    };
    const QString absent = adresse("/absent/a.png");
    const QString vert = adresse("/vert/v.png");
    const Cas table[] = {
        {"absent_puis_vert", QStringLiteral("adresse: \"%1\"; adressesDeSecours: [\"\", \"%2\"]").arg(absent, vert),
         QColor(30, 200, 30), false},
        {"vide_puis_vert", QStringLiteral("adresse: \"\"; adressesDeSecours: [\"\", \"%1\"]").arg(vert),
         QColor(30, 200, 30), false},
        // Nobody listens there: an offline machine, a host gone.
        {"injoignable_puis_vert",
         QStringLiteral("adresse: \"http://127.0.0.1:9/a.png\"; adressesDeSecours: [\"%1\"]").arg(vert),
         QColor(30, 200, 30), false},
        // A fallback that repeats the address (a film's page lists its poster among its pictures).
        {"absent_repete_puis_vert",
         QStringLiteral("adresse: \"%1\"; adressesDeSecours: [\"%1\", \"%2\", \"%1\"]").arg(absent, vert),
         QColor(30, 200, 30), false},
        {"absent_repete", QStringLiteral("adresse: \"%1\"; titre: \"le grand bleu\"; largeurDecodage: 100; "
                                         "adressesDeSecours: [\"%1\"]").arg(absent),
         std::nullopt, true},
        {"tout_echoue",
         QStringLiteral("adresse: \"%1\"; titre: \"le grand bleu\"; largeurDecodage: 100; adressesDeSecours: [\"%2\", "
                        "\"file:///etc/hostname\"]")
             .arg(absent, adresse("/pas_une_image/x.png")),
         std::nullopt, true},
        {"opacite_tout_echoue", QStringLiteral("adresse: \"%1\"; opacite: 0.8; titre: \"Dune\"").arg(absent),
         std::nullopt, false},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.nom);
        FenetreQml f(fenetre(c.proprietes));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *image = f.item(QStringLiteral("image"));
        if (c.couleur) {
            ASSERT_TRUE(attendreQue([&] { return affiche(f); }, 10000));
        } else {
            ASSERT_TRUE(attendreQue([&] { return image->property("epuisee").toBool(); }, 10000));
        }
        EXPECT_EQ(plaque(f), c.plaque);
        // A picture that cannot be had is passed over quietly.
        EXPECT_TRUE(f.avertissements().isEmpty()) << f.avertissements().join(u'\n').toStdString();
        const QImage capture = capturerFenetre(f.fenetre());
        enregistrerCapture(capture, QStringLiteral("secours_") + QString::fromLatin1(c.nom));
        if (c.couleur)
            EXPECT_TRUE(pixelProche(capture, 120, 180, *c.couleur, 10));
        else if (c.plaque)
            // The plate of "le grand bleu" (its units sum to 1221: the fourth colour).
            EXPECT_TRUE(pixelProche(capture, 5, 5, QColor(0x1C, 0x1A, 0x24), 3));
        else
            EXPECT_TRUE(pixelProche(capture, 120, 180, QColor(0x0B, 0x0A, 0x0F), 3)) << "an empty box, no plate";
    }
    QQuickItem *initiales = nullptr;
    FenetreQml f(fenetre(QStringLiteral("adresse: \"\"; titre: \"le grand bleu profond\"; largeurDecodage: 100")));
    ASSERT_TRUE(f.ok());
    initiales = f.item(QStringLiteral("initiales"));
    ASSERT_NE(initiales, nullptr);
    EXPECT_EQ(initiales->property("text").toString(), QStringLiteral("LG"));
}

// What a failed fetch costs the next showing of the same picture: a failure
// that may pass (a server error, an answer cut short, a time-out) is asked
// again at once; the server's own "absent" and a file that is no picture are
// not asked again for a while.
TEST_F(ImagesEnCacheTest, UnEchecPassagerSeRetenteALaVueSuivante)
{
    // The time-out case needs one the test can wait for.
    cache = std::make_unique<CacheAffiches>([&] {
        OptionsCacheAffiches o = nouvellesOptions();
        o.http.delaiReception = std::chrono::milliseconds(1500);
        return o;
    }());
    definirCacheDesImages(cache.get());
    struct Cas {
        const char *route;
        bool revient; // shown the second time
    };
    for (const Cas &c : {Cas{"/une_fois/erreur/a.png", true}, Cas{"/une_fois/coupee/b.png", true},
                         Cas{"/une_fois/muette/c.png", true}, Cas{"/absent/d.png", false},
                         Cas{"/pas_une_image/e.png", false}}) {
        SCOPED_TRACE(c.route);
        const QString proprietes = QStringLiteral("adresse: \"%1\"; titre: \"Dune\"").arg(adresse(c.route));
        const int avant = requetes.load();
        {
            FenetreQml f(fenetre(proprietes));
            ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
            QQuickItem *image = f.item(QStringLiteral("image"));
            ASSERT_TRUE(attendreQue([&] { return image->property("epuisee").toBool(); }, 15000));
            EXPECT_TRUE(plaque(f));
            EXPECT_EQ(requetes.load(), avant + 1);
            EXPECT_TRUE(f.avertissements().isEmpty()) << f.avertissements().join(u'\n').toStdString();
        }
        // The same picture on the next screen.
        FenetreQml g(fenetre(proprietes));
        ASSERT_TRUE(g.ok()) << g.erreurs().toStdString();
        QQuickItem *image = g.item(QStringLiteral("image"));
        if (c.revient) {
            ASSERT_TRUE(attendreQue([&] { return affiche(g); }, 15000)) << "the failure was kept";
            EXPECT_EQ(requetes.load(), avant + 2);
            EXPECT_TRUE(attendreQue([&] { return pixelProche(capturerFenetre(g.fenetre()), 120, 180, QColor(30, 200, 30), 10); }));
        } else {
            ASSERT_TRUE(attendreQue([&] { return image->property("epuisee").toBool(); }, 15000));
            EXPECT_TRUE(plaque(g));
            EXPECT_EQ(requetes.load(), avant + 1) << "asked again at once";
        }
        EXPECT_TRUE(g.avertissements().isEmpty()) << g.avertissements().join(u'\n').toStdString();
    }
}

// A host nobody answers on is left alone for a while: its other pictures go to
// their plates without a request, until then; a picture of it already kept on
// disk is still shown.
TEST_F(ImagesEnCacheTest, UnHoteInjoignableEstLaisseUnMomentSaufSesFichiersGardes)
{
    std::atomic<int> servies{0};
    auto monter = [&](httplib::Server &serveurDuHote, int port) {
        // One request a connection: stopping does not wait on an idle one.
        serveurDuHote.set_keep_alive_max_count(1);
        serveurDuHote.Get(R"(/vert/(.*))", [&](const httplib::Request &, httplib::Response &r) {
            ++servies;
            r.set_content(pngUni(300, 450, QColor(30, 200, 30)), "image/png");
        });
        const int lie = port ? (serveurDuHote.bind_to_port("127.0.0.1", port) ? port : -1)
                             : serveurDuHote.bind_to_any_port("127.0.0.1");
        std::thread fil([&] { serveurDuHote.listen_after_bind(); });
        while (lie > 0 && !serveurDuHote.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::pair{lie, std::move(fil)};
    };
    // The host's picture kept on disk while it was up; then it goes down.
    httplib::Server premier;
    auto [port, filPremier] = monter(premier, 0);
    ASSERT_GT(port, 0);
    const QString hote = QStringLiteral("http://127.0.0.1:%1").arg(port);
    cache->fichier(hote + QStringLiteral("/vert/gardee.png"));
    premier.stop();
    filPremier.join();
    ASSERT_EQ(servies.load(), 1);

    auto montrer = [&](const QString &adresseDuHote, bool attendue) {
        FenetreQml f(fenetre(QStringLiteral("adresse: \"%1\"; titre: \"Dune\"").arg(adresseDuHote)));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *image = f.item(QStringLiteral("image"));
        if (attendue)
            EXPECT_TRUE(attendreQue([&] { return affiche(f); }, 10000));
        else
            EXPECT_TRUE(attendreQue([&] { return image->property("epuisee").toBool(); }, 10000));
        EXPECT_TRUE(f.avertissements().isEmpty()) << f.avertissements().join(u'\n').toStdString();
    };
    SCOPED_TRACE("refused");
    montrer(hote + QStringLiteral("/vert/a.png"), false);
    // The host comes back on the same port: the pause still holds for a new picture of it.
    httplib::Server second;
    auto [deNouveau, filSecond] = monter(second, port);
    if (deNouveau <= 0)
        filSecond.join();
    ASSERT_GT(deNouveau, 0) << "the port was taken meanwhile";
    montrer(hote + QStringLiteral("/vert/b.png"), false);
    EXPECT_EQ(servies.load(), 1) << "the host was asked again at once";
    montrer(hote + QStringLiteral("/vert/gardee.png"), true);
    EXPECT_EQ(servies.load(), 1);
    // Another server of the same host, on its own port, is not paused with it.
    SCOPED_TRACE("same host, other port");
    montrer(adresse("/vert/autre-port.png"), true);
    second.stop();
    filSecond.join();
}

TEST_F(ImagesEnCacheTest, LaPlaqueResteJusquALaPremiereImage)
{
    FenetreQml f(fenetre(QStringLiteral("titre: \"Solaris\"; largeurDecodage: 100")));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *image = f.item(QStringLiteral("image"));
    EXPECT_TRUE(plaque(f));
    image->setProperty("adresse", adresse("/lente/s.png"));
    ASSERT_TRUE(attendreQue([&] { return lentes.load() == 1; }, 10000));
    EXPECT_TRUE(plaque(f)) << "the plate stays while the cover loads";
    EXPECT_FALSE(f.item(QStringLiteral("squelette"))->property("active").toBool());
    liberer = true;
    ASSERT_TRUE(attendreQue([&] { return affiche(f); }, 10000));
    EXPECT_FALSE(plaque(f));
    EXPECT_TRUE(pixelProche(capturerFenetre(f.fenetre()), 120, 180, QColor(30, 30, 200), 10));

    // Built with a cover from the start, the direct path shows the skeleton while it loads.
    liberer = false;
    FenetreQml g(fenetre(QStringLiteral("adresse: \"%1\"").arg(adresse("/lente/t.png"))));
    ASSERT_TRUE(g.ok());
    ASSERT_TRUE(attendreQue([&] { return lentes.load() == 2; }, 10000));
    EXPECT_TRUE(g.item(QStringLiteral("squelette"))->property("active").toBool());
    EXPECT_FALSE(plaque(g));
    liberer = true;
}

// The skeleton runs from 0x1C1A24 at the top-left corner to 0x14131A at the
// bottom-right one, each point at its projection on that diagonal, whatever
// the box's proportions.
TEST_F(ImagesEnCacheTest, LeSqueletteEstUnDegradeEnDiagonale)
{
    struct Cas {
        int largeur;
        int hauteur;
        int rayon;
    };
    for (const auto &[largeur, hauteur, rayon] :
         {Cas{160, 240, 0}, Cas{240, 120, 0}, Cas{200, 200, 0}, Cas{160, 240, 12}, Cas{84, 84, 42}}) {
        SCOPED_TRACE(std::to_string(largeur) + "x" + std::to_string(hauteur) + " r" + std::to_string(rayon));
        FenetreQml f(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 260; height: 260; color: "#FF0000"
    TorvSkeleton { x: 10; y: 10; width: %1; height: %2; rayon: %3 }
}
)").arg(largeur).arg(hauteur).arg(rayon).toUtf8());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        const QImage capture = capturerFenetre(f.fenetre());
        const QColor debut(0x1C, 0x1A, 0x24);
        const QColor fin(0x14, 0x13, 0x1A);
        // Rounded, the corners are the window's and the gradient is checked
        // where the rounding leaves the box whole.
        const double marge = rayon > 0 ? 0.3 * rayon : 0;
        for (const auto &[px, py] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.5, 0.5}, std::pair{1.0, 0.0},
                                     std::pair{0.0, 1.0}, std::pair{0.25, 0.75}}) {
            const double x = marge + px * (largeur - 1 - 2 * marge) + 0.5;
            const double y = marge + py * (hauteur - 1 - 2 * marge) + 0.5;
            const double t = (x * largeur + y * hauteur) / double(largeur * largeur + hauteur * hauteur);
            const QColor attendue(qRound(debut.red() + (fin.red() - debut.red()) * t),
                                  qRound(debut.green() + (fin.green() - debut.green()) * t),
                                  qRound(debut.blue() + (fin.blue() - debut.blue()) * t));
            EXPECT_TRUE(pixelProche(capture, 10 + int(x), 10 + int(y), attendue, 1))
                << px << "," << py << " " << capture.pixelColor(10 + int(x), 10 + int(y)).name().toStdString()
                << " expected " << attendue.name().toStdString();
        }
        // Nothing outside the box.
        EXPECT_TRUE(pixelProche(capture, 9 + largeur + 1, 10 + hauteur / 2, QColor(255, 0, 0), 1));
        EXPECT_TRUE(pixelProche(capture, 10 + largeur / 2, 9, QColor(255, 0, 0), 1));
        if (rayon > 0) {
            for (const auto &[cx, cy] : {std::pair{10, 10}, std::pair{9 + largeur, 10}, std::pair{10, 9 + hauteur},
                                         std::pair{9 + largeur, 9 + hauteur}})
                EXPECT_TRUE(pixelProche(capture, cx, cy, QColor(255, 0, 0), 1))
                    << "corner " << cx << "," << cy << " " << capture.pixelColor(cx, cy).name().toStdString();
            // The middle of each side is the box's.
            EXPECT_FALSE(pixelProche(capture, 10, 10 + hauteur / 2, QColor(255, 0, 0), 40));
            EXPECT_FALSE(pixelProche(capture, 10 + largeur / 2, 10, QColor(255, 0, 0), 40));
        }
    }
}

// A rounded picture covers its box as the plain one does (cropped around its
// middle, here to its green band) and leaves its corners to what lies under it.
TEST_F(ImagesEnCacheTest, UneImageArrondieCouvreSaBoiteEtLaisseSesCoins)
{
    FenetreQml f(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 140; height: 190; color: "#FFFFFF"
    TorvImage {
        objectName: "image"
        x: 20; y: 20; width: 100; height: 150
        adresse: "%1"
        largeurDecodage: 400
        rayon: 12
    }
}
)").arg(adresse("/bandes/b.png")).toUtf8());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *image = f.item(QStringLiteral("image"));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(attendreQue([&] { return image->property("pret").toBool(); }, 10000));
    QImage capture;
    const QColor vert(30, 200, 30);
    ASSERT_TRUE(attendreQue(
        [&] {
            capture = capturerFenetre(f.fenetre());
            return pixelProche(capture, 70, 95, vert);
        },
        5000))
        << capture.pixelColor(70, 95).name().toStdString();
    // Green from edge to edge: the picture is cropped, not squeezed into the box.
    for (const auto &[x, y] : {std::pair{21, 95}, std::pair{118, 95}, std::pair{70, 21}, std::pair{70, 168},
                               std::pair{25, 25}, std::pair{115, 165}})
        EXPECT_TRUE(pixelProche(capture, x, y, vert)) << x << "," << y << " "
                                                     << capture.pixelColor(x, y).name().toStdString();
    // Its corners are the window's.
    for (const auto &[x, y] : {std::pair{20, 20}, std::pair{119, 20}, std::pair{20, 169}, std::pair{119, 169}})
        EXPECT_TRUE(pixelProche(capture, x, y, QColor(255, 255, 255), 2))
            << x << "," << y << " " << capture.pixelColor(x, y).name().toStdString();
}

TEST_F(ImagesEnCacheTest, LesAffichesDuLancementArriventDansLeCache)
{
    const QStringList adresses = {adresse("/rouge/l1.png"), adresse("/vert/l2.png"), adresse("/absent/l3.png"),
                                  adresse("/rouge/l1.png"), QString()};
    std::optional<qint64> compte;
    auto tache = [](CacheAffiches &c, QStringList a, std::optional<qint64> &sortie) -> QCoro::Task<> {
        sortie = co_await chargerLesAffiches(c, a, std::chrono::seconds(20));
    }(*cache, adresses, compte);
    ASSERT_TRUE(attendreQue([&] { return compte.has_value(); }, 20000));
    EXPECT_EQ(*compte, 2) << "the failed fetch is not counted, the same address is fetched once";
    EXPECT_TRUE(cache->fichierEnCache(adresse("/vert/l2.png")).has_value());

    // A fetch that does not arrive in time: the count reached is answered at the limit.
    std::optional<qint64> bref;
    auto lente = [](CacheAffiches &c, QStringList a, std::optional<qint64> &sortie) -> QCoro::Task<> {
        sortie = co_await chargerLesAffiches(c, a, std::chrono::milliseconds(300));
    }(*cache, {adresse("/lente/l4.png"), adresse("/vert/l2.png")}, bref);
    ASSERT_TRUE(attendreQue([&] { return bref.has_value(); }, 10000));
    EXPECT_EQ(*bref, 1);
    liberer = true;
}

TEST_F(ImagesEnCacheTest, LogosDecodesALaTailleMontree)
{
    FenetreQml f(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 200; color: "#0B0A0F"
    TorvChannelLogo { objectName: "logo"; x: 10; y: 10; taille: 52; nom: "TF1"; logo: "%1" }
    TuileDeChaine { objectName: "grande"; x: 150; y: 40; cote: 44; nom: "Arte"; logo: "%2" }
    TuileDeChaine { objectName: "petite"; x: 220; y: 40; cote: 44; nom: "Arte"; logo: "%3" }
})")
                     .arg(adresse("/rouge/logo.png"), adresse("/vert/logo.png"), adresse("/petit/logo.png"))
                     .toUtf8());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto image = [&](const char *nom) {
        return f.item(QString::fromLatin1(nom))->findChild<QQuickItem *>(QStringLiteral("logo"));
    };
    auto taille = [&](const char *nom) {
        return QQmlProperty::read(image(nom), QStringLiteral("sourceSize")).toSize();
    };
    ASSERT_TRUE(attendreQue([&] { return taille("logo").width() > 0 && taille("grande").width() > 0
                                         && taille("petite").width() > 0; }, 10000));
    EXPECT_EQ(taille("logo").width(), 52) << "the logo's side in device pixels";
    EXPECT_EQ(taille("grande").width(), 32) << "0.72 of 44, narrower than the file";
    EXPECT_EQ(taille("petite"), QSize(20, 10)) << "never decoded larger than the file";
    EXPECT_EQ(image("petite")->width(), 20) << "nor drawn larger";
    EXPECT_FALSE(f.item(QStringLiteral("logo"))->findChild<QQuickItem *>(QStringLiteral("initiale"))->isVisible());
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("logos_decodes"));
}

TEST_F(ImagesEnCacheTest, CheminDuFondu)
{
    FenetreQml f(fenetre(QStringLiteral("fondu: true; titre: \"Nostalghia\"; largeurDecodage: 100")));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *image = f.item(QStringLiteral("image"));
    // No address: the fallback chain, down to the plate.
    ASSERT_TRUE(attendreQue([&] { return image->property("epuisee").toBool(); }));
    EXPECT_TRUE(attendreQue([&] { return pixelProche(capturerFenetre(f.fenetre()), 5, 5, QColor::fromRgba(0xFF271F24), 3); }));

    // An address comes: the skeleton first, then the picture fades in over 320 ms.
    image->setProperty("adresse", adresse("/lente/f.png"));
    ASSERT_TRUE(attendreQue([&] { return lentes.load() == 1; }, 10000));
    QQuickItem *affiche =
        image->findChild<QQuickItem *>(QStringLiteral("branchePleine"))->findChild<QQuickItem *>(QStringLiteral("affiche"));
    ASSERT_NE(affiche, nullptr);
    liberer = true;
    ASSERT_TRUE(attendreQue([&] { return affiche->isVisible(); }, 10000));
    EXPECT_LT(affiche->opacity(), 1) << "fading in";
    EXPECT_TRUE(attendreQue([&] { return affiche->opacity() == 1; }, 3000));
    EXPECT_TRUE(pixelProche(capturerFenetre(f.fenetre()), 120, 180, QColor(30, 30, 200), 10));

    // The address goes: the picture fades out as the plate fades in.
    image->setProperty("adresse", QString());
    EXPECT_TRUE(attendreQue([&] { return QQmlProperty::read(image, QStringLiteral("opacitePleine")).toDouble() == 0; }, 3000));
    EXPECT_TRUE(attendreQue([&] { return pixelProche(capturerFenetre(f.fenetre()), 5, 5, QColor::fromRgba(0xFF271F24), 3); }));
}
