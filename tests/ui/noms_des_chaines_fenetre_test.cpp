// labels: ui db
// Channel names as real panels and playlists write them ("FR| TF1",
// "24/7 | FUTURAMA", "PS AZ | Phoenix | FOX 10", "ST-TV | … (720p)", Cyrillic
// and Greek capitals) on the live page, the search page and the guide, in a
// real window over a real catalogue file with the program's own container and
// workers, in French and English, with screenshots: each name keeps the part
// that names its channel and every letter, and two channels never read alike.
#include "app/conteneur_de_l_application.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "design/polices.h"
#include "features/guide/guide_page.h"
#include "features/live/live_page.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"
#include "widgets/chaines.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quelso;
using namespace quelso::test;

namespace {

// One category row and the channels filed under it. `id` goes into the database as the text
// `cat_id`, and `nom` is decoded as UTF-8 because one shelf has a Cyrillic name.
struct Rayon {
    const char *id;
    const char *nom;
    QStringList chaines;
};

// The shelves and channels of the catalogue, in order: names of a real panel
// (tellytv's captures) and of real public playlists (iptv-org).
const std::vector<Rayon> &rayons()
{
    // The order counts: `SetUp()` numbers shelves and channels as they stand here, and
    // `nomsDeToutes()` lists its 18 names in the same order. The guide test selects shelves "4"
    // and "6" by id, and the last shelf must stay the one with the four Cyrillic and Greek names.
    static const std::vector<Rayon> r{
        {"1", "FR | TNT", {"FR| TF1", "FR| France 2", "FR| M6"}},
        {"2", "BE | CHAINES", {"BE| TF1", "BE| La Une"}},
        {"3", "24/7 | SERIES", {"24/7 | FUTURAMA", "24/7 | THE SIMPSONS", "24/7 | FRIENDS"}},
        {"4", "US | LOCALS",
         {"PS AZ | Phoenix | FOX 10", "REG: AZ | Phoenix | FOX 10", "REG: AZ | Phoenix | CBS 5", "UK | Quest TV"}},
        {"5", "POKER", {"ST-TV | Poker Night In America (720p)", "ST-TV | World Poker Tour (1080p)"}},
        {"6", "RU | ТВ",
         {QString::fromUtf16(u"НТВ HD"), QString::fromUtf16(u"ЛДПР ТВ (1080p)"),
          QString::fromUtf16(u"Первый канал Беларусь"), QString::fromUtf16(u"ΒΟΥΛΗ TV")}},
    };
    return r;
}

// What every list of all these channels shows, in the same order.
const QStringList &nomsDeToutes()
{
    // A tag stays only where two names would otherwise read the same. "FR| TF1" and "BE| TF1" both
    // shorten to "TF1", so both keep their tag, with the bar's spacing evened out to "FR | TF1";
    // "REG: AZ | Phoenix | CBS 5" collides with nothing and becomes "Phoenix | CBS 5".
    static const QStringList n{
        "FR | TF1",  "France 2",      "M6",
        "BE | TF1",  "La Une",        "FUTURAMA",
        "THE SIMPSONS", "FRIENDS",    "PS AZ | Phoenix | FOX 10",
        "REG: AZ | Phoenix | FOX 10", "Phoenix | CBS 5", "Quest TV",
        "Poker Night In America (720p)", "World Poker Tour (1080p)", QString::fromUtf16(u"НТВ HD"),
        QString::fromUtf16(u"ЛДПР ТВ (1080p)"), QString::fromUtf16(u"Первый канал Беларусь"),
        QString::fromUtf16(u"ΒΟΥΛΗ TV")};
    return n;
}

// Fills a fresh catalogue before each test and opens one page at a time over it. The router, the
// settings, the redirection conditions and the container are reached through static or free
// functions, so `TearDown()` has to put them back for the next test.
class NomsDesChainesALEcran : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        // Integer division rounds down to the start of the hour: 7265 s gives 2 * 3600 = 7200. The
        // programme written with h = 0 below therefore spans the present moment.
        const qint64 heure = QDateTime::currentSecsSinceEpoch() / 3600 * 3600;
        // One transaction holds the source, the 6 categories, the 18 channels and their
        // programmes, so they are committed together at the end.
        c.executer(QStringLiteral("BEGIN;"));
        c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, server, username, created_at) "
                                  "VALUES (1, 'Panel', 'xtream', 'http://panel.example', 'alice', 0);"));
        int n = 0;
        int sorte = 0;
        for (const Rayon &r : rayons()) {
            c.executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) VALUES (1, 'live', "
                                      "?, ?, ?);"),
                       {QString::fromLatin1(r.id), QString::fromUtf8(r.nom), sorte++});
            for (const QString &nom : r.chaines) {
                // The counter runs on across shelves and is never reset, which keeps ids unique:
                // the first channel gets stream 101 and "ch1.tv", the last gets stream 118 and
                // "ch18.tv".
                ++n;
                const QString epg = QStringLiteral("ch%1.tv").arg(n);
                c.executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, epg_id, num) "
                                          "VALUES (1, ?, ?, ?, ?, ?);"),
                           {QString::number(100 + n), nom, QString::fromLatin1(r.id), epg, qint64{n}});
                // Nine one-hour programmes per channel, from three hours before the current hour
                // to six hours after its start. Each one stops exactly when the next starts, so
                // there are no gaps or overlaps.
                for (int h = -3; h < 6; ++h)
                    c.executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                              "VALUES (1, ?, ?, ?, ?);"),
                               {epg, heure + h * 3600, heure + (h + 1) * 3600, QStringLiteral("Programme %1").arg(h)});
            }
        }
        // The inserts above leave `name_fold` out, so it is filled here for all channels at once,
        // before the commit and before any page reads the catalogue.
        c.executer(QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name);"));
        c.executer(QStringLiteral("COMMIT;"));
        // The container gets a plain pointer to the database while `db_` keeps ownership, so it
        // must be closed before `db_` is reset.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        // Taken down from user to used: the window with its page first, then the container, then
        // the database both rely on.
        fenetre_.reset();
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        // The language lives in a shared instance, and each test ends in English; without this the
        // next one would inherit it.
        langue("fr");
        TorvRouteur::instance()->recommencer();
    }
    static void langue(const QString &code)
    {
        ReglagesInterface::instance()->definirEnMemoire(code, QStringLiteral("auto"));
    }
    void ouvrir(const QByteArray &page, const QString &code)
    {
        langue(code);
        // The old window is dropped explicitly. With the assignment alone, the new scene would be
        // built while the previous one was still alive.
        fenetre_.reset();
        fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon(page, 1280, 740));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    }
    // The visible items named `nom`, in the window, in tree order.
    QList<QQuickItem *> items(const QString &nom) const
    {
        QList<QQuickItem *> trouves;
        // A `std::function` because the lambda calls itself. It visits a parent before its
        // children and goes below items that don't match as well.
        std::function<void(QQuickItem *)> parcourir = [&](QQuickItem *item) {
            // `isVisible()` takes ancestors into account, so an item inside a hidden parent is
            // left out even if its own flag is set.
            if (item->objectName() == nom && item->isVisible())
                trouves << item;
            for (QQuickItem *enfant : item->childItems())
                parcourir(enfant);
        };
        parcourir(fenetre_->fenetre()->contentItem());
        return trouves;
    }
    QStringList textes(const QString &nom) const
    {
        QStringList t;
        for (QQuickItem *i : items(nom))
            t << i->property("text").toString();
        return t;
    }
    void capturer(const QString &nom) { enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom); }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

} // namespace

TEST_F(NomsDesChainesALEcran, LaPageDuDirect)
{
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(code.toStdString());
        ouvrir("LivePage { anchors.fill: parent }", code);
        LivePageState *e = fenetre_->item(QStringLiteral("LivePage"))->findChild<LivePageState *>();
        ASSERT_TRUE(e);
        // The page loads through workers, hence the long limit. 18 is the sum of the shelves: 3 +
        // 2 + 3 + 4 + 2 + 4.
        ASSERT_TRUE(attendreQue([&] { return e->forme() == u"page" && e->nombreDeChaines() == 18; }, 60000));
        // Every row of the list of all channels, as its model gives it; the
        // rows drawn show the same text.
        QStringList noms;
        for (int i = 0; i < e->modele()->rowCount(); ++i)
            noms << e->modele()->index(i).data(ModeleDesChaines::nom).toString();
        EXPECT_EQ(noms, nomsDeToutes()) << noms.join(" / ").toStdString();
        // A set drops duplicates, so the sizes match only if no two channels read alike.
        EXPECT_EQ(QSet<QString>(noms.cbegin(), noms.cend()).size(), noms.size());
        ASSERT_TRUE(attendreQue([&] { return textes(QStringLiteral("nomChaine")).size() >= 8; }));
        const QStringList dessines = textes(QStringLiteral("nomChaine"));
        // Only membership is checked, because the items come in tree order and may be just part of
        // the list.
        for (const QString &t : dessines)
            EXPECT_TRUE(noms.contains(t)) << t.toStdString();
        capturer(QStringLiteral("noms_direct_tout_") + code);

        // In its own shelf, a channel needs no tag: a click on the shelf.
        QQuickItem *rayon = fenetre_->item(QStringLiteral("categorie:") + libelleDeCategorie(QStringLiteral("FR | TNT")));
        ASSERT_TRUE(rayon);
        fenetre_->cliquer(rayon);
        // Three is the size of the "FR | TNT" shelf.
        ASSERT_TRUE(attendreQue([&] { return e->nombreDeChaines() == 3; }, 20000));
        const auto dessinesTries = [&] {
            QStringList t = textes(QStringLiteral("nomChaine"));
            std::sort(t.begin(), t.end());
            return t;
        };
        // Names are told apart within the list on show. "BE| TF1" is not in this shelf, so the
        // French channel now reads plain "TF1".
        ASSERT_TRUE(attendreQue([&] { return dessinesTries() == QStringList{"France 2", "M6", "TF1"}; }))
            << dessinesTries().join(" / ").toStdString();
        fenetre_->cliquer(fenetre_->item(QStringLiteral("categorie:") + libelleDeCategorie(QStringLiteral("RU | ТВ"))));
        // The first five shelves hold 3 + 2 + 3 + 4 + 2 = 14 names, so `mid(14)` leaves the four
        // of the last shelf. They are sorted the same way as the drawn texts they are compared
        // with.
        QStringList cyrillique = nomsDeToutes().mid(14);
        std::sort(cyrillique.begin(), cyrillique.end());
        ASSERT_TRUE(attendreQue([&] { return dessinesTries() == cyrillique; }))
            << dessinesTries().join(" / ").toStdString();
        capturer(QStringLiteral("noms_direct_cyrillique_") + code);
        EXPECT_TRUE(fenetre_->avertissements().isEmpty()) << fenetre_->avertissements().join('\n').toStdString();
    }
}

TEST_F(NomsDesChainesALEcran, LaRecherche)
{
    struct Cas {
        // Carries its own quotes because it is pasted into the QML source as a string literal.
        QByteArray q;
        QStringList chaines;
    };
    const Cas cas[] = {
        {"\"phoenix\"", {"PS AZ | Phoenix | FOX 10", "REG: AZ | Phoenix | FOX 10", "Phoenix | CBS 5"}},
        {"\"tf1\"", {"FR | TF1", "BE | TF1"}},
        {"\"poker\"", {"Poker Night In America (720p)", "World Poker Tour (1080p)"}},
        {"\"futurama\"", {"FUTURAMA"}},
    };
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("en")})
        for (const Cas &c : cas) {
            SCOPED_TRACE(code.toStdString() + " " + c.q.toStdString());
            ouvrir("SearchPage { anchors.fill: parent; focus: true; q: " + c.q + " }", code);
            QStringList vus;
            // Each poll reads the texts again, so `vus` holds the latest ones both for the failure
            // message and for the comparison below. The wait looks at the count alone.
            ASSERT_TRUE(attendreQue([&] {
                vus = textes(QStringLiteral("nomDeChaine"));
                return vus.size() == c.chaines.size();
            }, 20000)) << vus.join(" / ").toStdString();
            // Both sides are sorted: the test fixes which names appear, not the order of the
            // results.
            std::sort(vus.begin(), vus.end());
            QStringList attendus = c.chaines;
            std::sort(attendus.begin(), attendus.end());
            EXPECT_EQ(vus, attendus);
            if (c.q == "\"phoenix\"")
                capturer(QStringLiteral("noms_recherche_phoenix_") + code);
        }
}

TEST_F(NomsDesChainesALEcran, LeGuide)
{
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("en")}) {
        SCOPED_TRACE(code.toStdString());
        ouvrir("GuidePage { anchors.fill: parent }", code);
        GuidePageState *e = fenetre_->item(QStringLiteral("GuidePage"))->findChild<GuidePageState *>();
        ASSERT_TRUE(e);
        ASSERT_TRUE(attendreQue([&] { return e->forme() == u"grille"; }, 60000)) << e->forme().toStdString();
        // The rows of a category, of all of them, of the Cyrillic one, as the
        // menu of categories chooses them.
        struct Vue {
            QString categorie;
            QStringList noms;
            const char *capture;
        };
        // Neighbouring views differ in size, 4, then 18, then 4 rows. The wait below relies on the
        // count, so two views of equal size in a row could let it pass on the previous list.
        const Vue vues[] = {
            {QStringLiteral("4"),
             {"PS AZ | Phoenix | FOX 10", "REG: AZ | Phoenix | FOX 10", "Phoenix | CBS 5", "Quest TV"},
             "noms_guide_locales_"},
            {QString(), nomsDeToutes(), "noms_guide_tout_"},
            {QStringLiteral("6"), nomsDeToutes().mid(14), "noms_guide_cyrillique_"},
        };
        for (const Vue &v : vues) {
            SCOPED_TRACE(v.capture);
            e->choisirCategorie(v.categorie);
            ASSERT_TRUE(attendreQue([&] { return e->forme() == u"grille" && e->nombreDeChaines() == v.noms.size(); },
                                    20000));
            QStringList noms;
            for (int i = 0; i < e->modele()->rowCount(); ++i)
                noms << e->modele()->index(i).data(ModeleDuGuide::nom).toString();
            EXPECT_EQ(noms, v.noms) << noms.join(" / ").toStdString();
            // The cells drawn carry those names.
            ASSERT_TRUE(attendreQue([&] {
                // The cell may not exist yet while the grid is being rebuilt, hence the null
                // check. Row 0 showing the new first name tells that the cells have followed the
                // model.
                QQuickItem *premiere = fenetre_->item(QStringLiteral("chaine:0"));
                return premiere && premiere->property("nom").toString() == v.noms.front();
            }));
            // Rows for which no cell is found are passed over; the wait above has already
            // established row 0.
            for (int i = 0; i < int(v.noms.size()); ++i)
                if (QQuickItem *cellule = fenetre_->item(QStringLiteral("chaine:%1").arg(i))) {
                    EXPECT_EQ(cellule->property("nom").toString(), v.noms[i]);
                }
            capturer(QString::fromLatin1(v.capture) + code);
        }
        EXPECT_TRUE(fenetre_->avertissements().isEmpty()) << fenetre_->avertissements().join('\n').toStdString();
    }
}
