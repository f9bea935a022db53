#include "programme/departs_du_direct.h"

#include "features/player/player_page.h"
#include "features/player/suivi_du_depart.h"
#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"
#include "player/player_service.h"
#include "programme/parcours.h"
#include "support/capture_gui.h"
#include "support/guet_d_une_image_gui.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>

namespace quelso::test {

namespace {

// The road asks that every start shows its picture, not how fast: a start
// still black when the program's own bound runs out is the failing stream it
// reports, and a loaded machine must not turn a slow frame into a failure.
// How fast each way is goes to scripts/bench.sh --direct.
constexpr int kImageEnMs = SuiviDuDepart::kSansImageMs;

QString nomDeLaFacon(Depuis depuis)
{
    switch (depuis) {
    case Depuis::liste: return QStringLiteral("list");
    case Depuis::guide: return QStringLiteral("guide");
    case Depuis::accueil: return QStringLiteral("Home");
    }
    return {};
}

QString routeDe(Depuis depuis)
{
    switch (depuis) {
    case Depuis::liste: return QStringLiteral("/live");
    case Depuis::guide: return QStringLiteral("/guide");
    case Depuis::accueil: return QStringLiteral("/");
    }
    return {};
}

bool imageALEcran()
{
    QQuickWindow *f = Pilote::fenetre();
    return f && montreUneImageDeTest(f->grabWindow());
}

// Every player page alive, the one on screen and any still being released.
QList<QPointer<PlayerPageState>> pagesDuLecteur()
{
    QList<QPointer<PlayerPageState>> pages;
    for (QQuickItem *i : Pilote::items(QString()))
        if (auto *p = qobject_cast<PlayerPageState *>(i))
            pages << p;
    return pages;
}

// The player page alive now that none of `anciennes` is.
PlayerPageState *nouvellePage(const QList<QPointer<PlayerPageState>> &anciennes)
{
    for (const QPointer<PlayerPageState> &p : pagesDuLecteur())
        if (std::none_of(anciennes.begin(), anciennes.end(), [&](const auto &a) { return a == p; }))
            return p;
    return nullptr;
}

// What starts a channel on the page of `depuis`, among the first three on
// screen (each start another channel than the one before).
QQuickItem *aCliquer(Depuis depuis, int rang)
{
    QList<QQuickItem *> candidats;
    switch (depuis) {
    case Depuis::liste:
        candidats = Pilote::items(QStringLiteral("ligne:"));
        break;
    case Depuis::guide:
        for (QQuickItem *b : Pilote::items(QStringLiteral("bloc:")))
            if (b->property("enCours").toBool())
                candidats << b;
        break;
    case Depuis::accueil:
        candidats = Pilote::items(QStringLiteral("carte.television."));
        break;
    }
    candidats.erase(std::remove_if(candidats.begin(), candidats.end(), [](QQuickItem *i) { return !Pilote::aLEcran(i); }),
                    candidats.end());
    if (candidats.isEmpty())
        return nullptr;
    std::sort(candidats.begin(), candidats.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return candidats[rang % std::min<qsizetype>(candidats.size(), 3)];
}

// Opens the page of `depuis` and brings what is clicked there on screen.
void allerA(Depuis depuis)
{
    const QString route = routeDe(depuis);
    if (Pilote::emplacement() != route) {
        QQuickItem *destination = Pilote::item(QStringLiteral("destination:") + route);
        ASSERT_TRUE(Pilote::aLEcran(destination)) << "no " << route.toStdString() << " in the top bar";
        Pilote::cliquer(destination);
        ASSERT_TRUE(Parcours::attendreEmplacement(route, 5000)) << Pilote::emplacement().toStdString();
    }
    if (depuis == Depuis::accueil) {
        // The television rail lies below the films: the wheel brings it up.
        // A card counts once the page has come to rest: a turn of the wheel
        // may still carry the rail on, past the window's edge.
        QQuickWindow *f = Pilote::fenetre();
        const QPointF milieu(f->width() / 2.0, f->height() * 0.6);
        const auto premiereCarte = [] {
            const QList<QQuickItem *> cartes = Pilote::items(QStringLiteral("carte.television."));
            return QPointer<QQuickItem>(cartes.value(0));
        };
        for (int n = 0; n < 12; ++n) {
            attendreQue([&] { return !premiereCarte().isNull(); }, 300);
            const QPointer<QQuickItem> carte = premiereCarte();
            if (carte)
                attendreLeRepos(carte);
            if (aCliquer(depuis, 0))
                break;
            // Carried above the window: back down the page; else on to the rail.
            const bool auDessus = carte && carte->mapToScene(QPointF()).y() < 0;
            Pilote::molette(milieu, auDessus ? 240 : -240);
        }
    }
    if (!attendreQue([&] { return aCliquer(depuis, 0) != nullptr; }, 10000)) {
        Parcours::capturer(QStringLiteral("rien-a-demarrer-") + nomDeLaFacon(depuis));
        FAIL() << "nothing to start on " << route.toStdString() << Parcours::finDuJournal(20);
    }
}

// Plays what `cible` starts: in the wide list the first click on a row
// only chooses it, the second plays it. The clicks that played are timed
// from the last one.
void lancer(QPointer<QQuickItem> cible, Depuis depuis, QElapsedTimer &chrono)
{
    chrono.start();
    Pilote::cliquer(cible);
    if (depuis == Depuis::liste && !Parcours::attendreEmplacement(QStringLiteral("/player"), 400)) {
        ASSERT_TRUE(cible && cible->property("choisie").toBool()) << Pilote::emplacement().toStdString();
        chrono.restart();
        Pilote::cliquer(cible);
    }
}

} // namespace

void demarrerDesChaines(Depuis depuis, int fois, const QString &extension)
{
    const std::size_t fluxAvant = panel().fluxDemandes().size();
    for (int n = 0; n < fois; ++n) {
        SCOPED_TRACE(nomDeLaFacon(depuis).toStdString() + " start " + std::to_string(n + 1));
        allerA(depuis);
        if (::testing::Test::HasFatalFailure())
            return;
        // Found again once at rest: the guide redraws its rows as the grid settles.
        attendreLeRepos(aCliquer(depuis, n));
        QPointer<QQuickItem> cible = aCliquer(depuis, n);
        ASSERT_TRUE(cible) << "nothing to start on " << routeDe(depuis).toStdString();
        // The page the last start left may still be alive, being released:
        // it is never taken for this start's.
        const QList<QPointer<PlayerPageState>> anciennes = pagesDuLecteur();
        QElapsedTimer chrono;
        lancer(cible, depuis, chrono);
        if (::testing::Test::HasFatalFailure())
            return;
        // A start makes a new player page on a new engine: whatever its
        // surface draws belongs to this start. The page is looked for once it
        // is routed to, and once found no more: walking the window's items at
        // every look would take the interface thread from the start it times.
        QPointer<PlayerPageState> page;
        const auto images = [&]() -> quint64 {
            if (!page && Pilote::emplacement() == QLatin1String("/player"))
                page = nouvellePage(anciennes);
            ControleurVideo *v = page ? page->controleurVideo() : nullptr;
            return v ? v->imagesDessinees() : 0;
        };
        const bool vue = attendreQue([&] { return images() > 0; }, kImageEnMs - int(chrono.elapsed()));
        const qint64 ms = chrono.elapsed();
        EXPECT_TRUE(vue) << nomDeLaFacon(depuis).toStdString() << " start " << n + 1 << ": no picture within "
                         << kImageEnMs << " ms of the click (at " << Pilote::emplacement().toStdString() << ")"
                         << Parcours::finDuJournal(30);
        if (vue && n == 0) {
            // The picture reaches the screen: the curtain has gone from over it.
            EXPECT_TRUE(attendreQue(&imageALEcran, 2000)) << "the picture drawn does not show in the window";
            Parcours::capturer(QStringLiteral("depart-") + nomDeLaFacon(depuis) + u'-' + extension);
        }
        std::cout << "[ depart   ] " << nomDeLaFacon(depuis).toStdString() << ' ' << extension.toStdString() << ' '
                  << (vue ? std::to_string(ms) + " ms" : std::string("NO PICTURE")) << std::endl;
        ASSERT_TRUE(quitterLeLecteur()) << Pilote::emplacement().toStdString();
    }
    const std::vector<std::string> flux = panel().fluxDemandes();
    for (std::size_t i = fluxAvant; i < flux.size(); ++i) {
        if (flux[i].rfind("/live/", 0) == 0) {
            EXPECT_TRUE(QString::fromStdString(flux[i]).endsWith(u'.' + extension))
                << flux[i] << " asked while the format is " << extension.toStdString();
        }
    }
}

void zapper(Zap zap, int fois)
{
    const char *nom = zap == Zap::fleches ? "Down" : "a number";
    allerA(Depuis::liste);
    if (::testing::Test::HasFatalFailure())
        return;
    const QList<QPointer<PlayerPageState>> anciennes = pagesDuLecteur();
    QElapsedTimer chrono;
    lancer(aCliquer(Depuis::liste, 0), Depuis::liste, chrono);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(Parcours::attendreEmplacement(QStringLiteral("/player"), 5000));
    PlayerPageState *page = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (page = nouvellePage(anciennes)) && page->controleurVideo()
                                         && page->controleurVideo()->imagesDessinees() > 0; }, 5000))
        << "the channel to zap from shows no picture" << Parcours::finDuJournal(30);
    ASSERT_TRUE(page->direct());
    for (int n = 0; n < fois; ++n) {
        SCOPED_TRACE("zap " + std::to_string(n + 1));
        MoteurLecteur *moteur = page->service() ? page->service()->player() : nullptr;
        ControleurVideo *video = page->controleurVideo();
        ASSERT_TRUE(moteur && video);
        GuetDUneImage guet(moteur, video);
        const QString avant = cleEnLecture();
        // A number alone: the panel's channels are numbered 1 to 9, so none
        // longer can follow a digit and the channel opens at once.
        const int chaine = avant.section(u':', -1).toInt();
        const int chiffre = (chaine + n % 7) % 9 + 1;
        QElapsedTimer chrono;
        chrono.start();
        Pilote::taper(zap == Zap::fleches ? Qt::Key_Down : Qt::Key(Qt::Key_0 + chiffre));
        const bool ok = attendreQue([&] { return guet.vue(); }, kImageEnMs);
        const qint64 ms = chrono.elapsed();
        EXPECT_TRUE(ok) << "zap " << n + 1 << " by " << nom << " from " << avant.toStdString() << ": no picture within "
                        << kImageEnMs << " ms of the key" << Parcours::finDuJournal(30);
        EXPECT_NE(cleEnLecture(), avant) << nom << " did not change channel";
        std::cout << "[ zap      ] " << nom << ' ' << (ok ? std::to_string(ms) + " ms" : std::string("NO PICTURE"))
                  << std::endl;
        // The next key comes once this channel has played a moment, as a
        // viewer looks before zapping on.
        attendreQue([] { return false; }, 300);
    }
    ASSERT_TRUE(quitterLeLecteur());
}

void choisirLeFormatDuDirect(const QString &format)
{
    ouvrirLaRubrique(QStringLiteral("Playback"), QStringLiteral("Lecture"), QStringLiteral("/settings/playback"));
    if (::testing::Test::HasFatalFailure())
        return;
    QQuickItem *segments = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(segments = Pilote::item(QStringLiteral("segments:format"))); }, 5000));
    QQuickItem *option = Pilote::texte(format == u"ts" ? QStringLiteral("MPEG-TS") : QStringLiteral("HLS (m3u8)"), segments);
    ASSERT_TRUE(option) << Pilote::textesVisibles(segments).join(u'|').toStdString();
    cliquerAuRepos(option);
    EXPECT_TRUE(attendreQue([&] { return segments->property("value").toString() == format; }, 3000))
        << segments->property("value").toString().toStdString();
}

QStringList tableauDesDeparts()
{
    static const QRegularExpression ligne(QStringLiteral("direct: image en (\\d+)ms \\((\\w+), (\\w+),"));
    std::map<QString, std::vector<qint64>> parFacon;
    for (const QString &l : journalDuProgramme())
        if (const QRegularExpressionMatch m = ligne.match(l); m.hasMatch())
            parFacon[m.captured(2) + u' ' + m.captured(3)].push_back(m.captured(1).toLongLong());
    QStringList tableau;
    for (auto &[facon, ms] : parFacon) {
        std::sort(ms.begin(), ms.end());
        tableau << QStringLiteral("%1: n=%2 min %3 ms, median %4 ms, max %5 ms")
                       .arg(facon)
                       .arg(ms.size())
                       .arg(ms.front())
                       .arg(ms[ms.size() / 2])
                       .arg(ms.back());
    }
    return tableau;
}

} // namespace quelso::test
