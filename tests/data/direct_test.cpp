// labels: unit
// The live and guide data that the pages compute with: the guide window on the
// local clock, programmes on air and their elapsed fraction, a guide state
// refresh that keeps the lists, the source look-up, and the catch-up load of a
// past programme. The local clock is Paris time, summer changes included.
#include "data/demandes/demandes_direct.h"
#include "data/repo/repo.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace quelso;
namespace {

const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

QDateTime local(const char *texte) { return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate); }
QDateTime utc(const char *texte)
{
    return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate).toTimeZone(QTimeZone::utc());
}

TEST(Direct, FenetreDuGuide)
{
    ASSERT_TRUE(kHeureDeParis);
    struct Cas {
        QDateTime maintenant;
        QDateTime debut;
        QDateTime fin;
    };
    for (const Cas &c : {
             Cas{local("2024-06-15T14:10:00"), local("2024-06-15T13:00:00"), local("2024-06-16T02:10:00")},
             Cas{local("2024-06-15T14:45:31.250"), local("2024-06-15T13:30:00"), local("2024-06-16T02:45:31.250")},
             Cas{local("2024-06-15T00:20:00"), local("2024-06-14T23:00:00"), local("2024-06-15T12:20:00")},
             Cas{local("2024-06-15T14:30:00"), local("2024-06-15T13:30:00"), local("2024-06-16T02:30:00")},
             // Clocks go back at 03:00 summer time: an hour before 03:40 winter
             // time is the second 02:40, and the window starts at the second 02:30.
             Cas{utc("2024-10-27T02:40:00Z"), utc("2024-10-27T01:30:00Z"), utc("2024-10-27T14:40:00Z")},
             // Clocks go forward at 02:00: an hour before 03:20 summer time is 01:20.
             Cas{utc("2024-03-31T01:20:00Z"), utc("2024-03-31T00:00:00Z"), utc("2024-03-31T13:20:00Z")},
         }) {
        const auto [debut, fin] = fenetreDuGuide(c.maintenant);
        EXPECT_EQ(debut, c.debut) << c.maintenant.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(fin, c.fin) << c.maintenant.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(debut.timeSpec(), Qt::LocalTime);
    }
    // At 14:10 the window runs to 02:10 on the next day's local clock.
    const auto [debut, fin] = fenetreDuGuide(local("2024-06-15T14:10:00"));
    EXPECT_EQ(debut.time(), QTime(13, 0));
    EXPECT_EQ(fin.date(), QDate(2024, 6, 16));
    EXPECT_EQ(fin.time(), QTime(2, 10));
}

TEST(Direct, ProgrammeALAntenne)
{
    const EpgEntry programme{.start = local("2024-06-15T20:00:00"), .stop = local("2024-06-15T21:00:00")};
    const EpgEntry vide{.start = local("2024-06-15T20:00:00"), .stop = local("2024-06-15T20:00:00")};
    const EpgEntry bref{.start = local("2024-06-15T20:00:00"), .stop = local("2024-06-15T20:00:00.900")};
    struct Cas {
        const EpgEntry *programme;
        const char *maintenant;
        bool enCours;
        double avance;
    };
    for (const Cas &c : {
             Cas{&programme, "2024-06-15T19:59:59", false, 0.0},
             Cas{&programme, "2024-06-15T20:00:00", true, 0.0},
             Cas{&programme, "2024-06-15T20:30:00", true, 0.5},
             Cas{&programme, "2024-06-15T20:59:59.999", true, 3599.0 / 3600.0},
             Cas{&programme, "2024-06-15T21:00:00", false, 1.0},
             Cas{&programme, "2024-06-15T23:00:00", false, 1.0},
             Cas{&vide, "2024-06-15T20:00:00", false, 0.0},
             Cas{&vide, "2024-06-15T21:00:00", false, 0.0},
             Cas{&bref, "2024-06-15T20:00:00.500", true, 0.0},
         }) {
        EXPECT_EQ(c.programme->isNow(local(c.maintenant)), c.enCours) << c.maintenant;
        EXPECT_DOUBLE_EQ(c.programme->progress(local(c.maintenant)), c.avance) << c.maintenant;
    }
}

Source source(qint64 id, const char *nom)
{
    Source s;
    s.id = id;
    s.name = QString::fromLatin1(nom);
    return s;
}

TEST(Direct, EtatRafraichiEtSourceDeLaChaine)
{
    DonneesGuide listes;
    listes.sourceActive = 1;
    listes.source = source(1, "Un");
    listes.etat.aDesProgrammes = true;
    listes.sources = {source(1, "Un"), source(2, "Deux")};
    listes.extension = QStringLiteral("m3u8");
    listes.listesChargees = true;
    listes.categories = {Category{QStringLiteral("7"), QStringLiteral("Sport"), 2}};
    listes.categorie = QStringLiteral("7");
    listes.chaines = {Channel{.id = 10, .sourceId = 1, .streamId = QStringLiteral("77")}};
    listes.programmes.insert(cleDuDirect(QStringLiteral("Canal.FR"), 1),
                             {EpgEntry{.title = QStringLiteral("Match")}});
    listes.debut = local("2024-06-15T13:00:00");
    listes.fin = local("2024-06-16T02:10:00");

    // A state-only answer after the active source changed.
    DonneesGuide etat;
    etat.sourceActive = 2;
    etat.source = source(2, "Deux");
    etat.etat.erreur = QStringLiteral("HTTP 404");
    etat.sources = {source(2, "Deux"), source(3, "Trois")};
    etat.extension = QStringLiteral("ts");

    const DonneesGuide g = listes.avecEtat(etat);
    EXPECT_EQ(g.sourceActive, 2);
    EXPECT_EQ(g.source->name, u"Deux");
    EXPECT_FALSE(g.etat.aDesProgrammes);
    EXPECT_EQ(g.etat.erreur, u"HTTP 404");
    EXPECT_EQ(g.extension, u"ts");
    EXPECT_EQ(g.sources.size(), 2u);
    EXPECT_TRUE(g.listesChargees);
    EXPECT_EQ(g.categories.size(), 1u);
    EXPECT_EQ(g.categorie, u"7");
    ASSERT_EQ(g.chaines.size(), 1u);
    EXPECT_EQ(g.chaines[0].id, 10);
    EXPECT_EQ(g.programmes.keys(), QStringList{QStringLiteral("1|canal.fr")});
    EXPECT_EQ(g.debut, listes.debut);
    EXPECT_EQ(g.fin, listes.fin);

    EXPECT_EQ(g.sourceDe(3)->name, u"Trois");
    EXPECT_EQ(g.sourceDe(1), std::nullopt);
    DonneesChaines chaines;
    chaines.sources = {source(4, "Quatre"), source(4, "Doublon")};
    EXPECT_EQ(chaines.sourceDe(4)->name, u"Quatre");
    EXPECT_EQ(chaines.sourceDe(5), std::nullopt);
}

TEST(Direct, ChargeDuRattrapage)
{
    Source panel = source(3, "Panel");
    panel.kind = SourceKind::xtream;
    panel.server = QStringLiteral("http://panel.example:8080");
    panel.username = QStringLiteral("alice");
    panel.password = QStringLiteral("s3&cret");
    panel.userAgent = QStringLiteral("Lecteur/2");
    const Channel chaine{.id = 10, .sourceId = 3, .streamId = QStringLiteral("77"), .name = QStringLiteral("Canal")};
    const QString base = QStringLiteral(
        "http://panel.example:8080/streaming/timeshift.php?username=alice&password=s3%26cret&stream=77&start=");

    Source decale = panel;
    decale.tzOffsetMin = -60;
    Source playlist = panel;
    playlist.kind = SourceKind::m3u;
    Source sansServeur = panel;
    sansServeur.server.reset();
    Source sansUtilisateur = panel;
    sansUtilisateur.username = QString();
    Source sansMotDePasse = panel;
    sansMotDePasse.password.reset();

    struct Cas {
        const char *quoi;
        const Source *source;
        QDateTime debut;
        QDateTime fin;
        std::optional<QString> fin_d_adresse;
    };
    for (const Cas &c : {
             Cas{"local time", &panel, local("2024-06-15T20:00:00"), local("2024-06-15T21:30:00"),
                 QStringLiteral("2024-06-15:20-00&duration=90")},
             Cas{"UTC start shown on the local clock", &panel, utc("2024-06-15T18:00:00Z"),
                 utc("2024-06-15T18:45:59Z"), QStringLiteral("2024-06-15:20-00&duration=45")},
             Cas{"panel offset", &decale, utc("2024-06-15T18:00:00Z"), utc("2024-06-15T19:00:00Z"),
                 QStringLiteral("2024-06-15:17-00&duration=60")},
             Cas{"panel offset over midnight", &decale, utc("2024-06-15T00:30:00Z"), utc("2024-06-15T01:00:00Z"),
                 QStringLiteral("2024-06-14:23-30&duration=30")},
             Cas{"59 seconds", &panel, local("2024-06-15T20:00:00"), local("2024-06-15T20:00:59"),
                 QStringLiteral("2024-06-15:20-00&duration=0")},
             Cas{"playlist", &playlist, local("2024-06-15T20:00:00"), local("2024-06-15T21:00:00"), std::nullopt},
             Cas{"no server", &sansServeur, local("2024-06-15T20:00:00"), local("2024-06-15T21:00:00"), std::nullopt},
             Cas{"empty user name", &sansUtilisateur, local("2024-06-15T20:00:00"), local("2024-06-15T21:00:00"),
                 std::nullopt},
             Cas{"no password", &sansMotDePasse, local("2024-06-15T20:00:00"), local("2024-06-15T21:00:00"),
                 std::nullopt},
         }) {
        const EpgEntry programme{.channelId = QStringLiteral("canal.fr"), .start = c.debut, .stop = c.fin,
                                 .title = QStringLiteral("Le Film")};
        const std::optional<PlayLoad> charge = Repo::chargeDuRattrapage(chaine, programme, *c.source);
        ASSERT_EQ(charge.has_value(), c.fin_d_adresse.has_value()) << c.quoi;
        if (!charge)
            continue;
        EXPECT_EQ(charge->url, base + *c.fin_d_adresse) << c.quoi;
        EXPECT_EQ(charge->title, u"Le Film");
        EXPECT_EQ(charge->subtitle, u"Canal");
        EXPECT_EQ(charge->itemType, u"live");
        EXPECT_EQ(charge->itemKey, u"l:77");
        EXPECT_FALSE(charge->isLive);
        EXPECT_EQ(charge->startAt, std::nullopt);
        EXPECT_EQ(charge->headers, (QMap<QString, QString>{{"User-Agent", "Lecteur/2"}}));
    }
}

} // namespace
