// labels: unit
// Stream failures: retries from the failure position after 1, 2 and 3 s, the
// fallback to another version, giving up with masked text, folded bursts in
// the log, and the restart confirmation.
#include "core/masquage_identifiants.h"
#include "data/demandes/demandes_lecteur.h"
#include "features/player/pannes_du_flux.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

// The path carries a fake password, so the tests can check that every logged or displayed copy of
// this text has been masked.
const QString kErreur = QStringLiteral("http 500 on http://h:1/movie/user/secretpw/123.mp4");

// Builds a film load whose URL derives from its key: mid(2) drops the two-character prefix, so
// "v:A" gives ".../A.mp4". Keys passed here must keep that prefix form.
PlayLoad film(const QString &cle)
{
    PlayLoad l;
    l.itemType = QStringLiteral("vod");
    l.itemKey = cle;
    l.url = QStringLiteral("http://h:1/movie/user/secretpw/") + cle.mid(2) + QStringLiteral(".mp4");
    return l;
}

// An empty duration means the length is unknown, which lets the resume position through without a
// cap.
VodItem version(const char *flux, std::optional<qint64> duree = std::nullopt)
{
    VodItem v;
    v.streamId = QString::fromLatin1(flux);
    v.durationS = duree;
    return v;
}

// Wires the failure handler to an in-memory log and to a set of player data. The log callback
// captures this, so lignes is declared before pannes to exist first and outlive it, and a copied
// Banc would still write to the original's list.
struct Banc
{
    QStringList lignes;
    PannesDuFlux pannes{[this](const QString &l) { lignes << l; }};
    DonneesDuLecteur donnees;
    QStringList gone; // stream ids whose source is gone

    // Reports a failure that is not at the end of the media. The callback offers the fallback: it
    // searches donnees for a version not yet in versionsEssayees(), the set the handler itself
    // keeps, and starts it from the position it is handed.
    IssueDePanne echec(const PlayLoad &courante, double p, const QString &texte = kErreur)
    {
        return pannes.surErreur(courante, texte, p, false, [&](double pos) {
            return autreVersionDe(courante, &donnees, pos, pannes.versionsEssayees(),
                                  [&](const VodItem &v) -> std::optional<PlayLoad> {
                                      if (gone.contains(v.streamId))
                                          return std::nullopt;
                                      return film(QStringLiteral("v:") + v.streamId);
                                  });
        });
    }
};

TEST(PannesDuFlux, TroisTentativesPuisUneAutreVersionPuisAbandon)
{
    Banc b;
    b.donnees.film = version("A");
    // B lasts 600 s, well beyond 42.7 s, so the resume position survives the switch unchanged.
    b.donnees.versions = {version("A"), version("B", 600)};
    const PlayLoad a = film(QStringLiteral("v:A"));

    std::vector<qint64> delais;
    for (int i = 0; i < 3; ++i) {
        const IssueDePanne r = b.echec(a, 42.7);
        ASSERT_EQ(r.genre, IssueDePanne::Genre::nouvelleTentative);
        EXPECT_EQ(r.tentative, i + 1);
        ASSERT_TRUE(r.charge);
        EXPECT_EQ(r.charge->startAt, 42700ms);
        EXPECT_EQ(r.charge->url, a.url);
        delais.push_back(r.delaiMs);
    }
    EXPECT_EQ(delais, (std::vector<qint64>{1000, 2000, 3000}));

    // The fourth failure finds the three attempts used up and moves to B. The counter returns to
    // 0, giving B three attempts of its own, while the detector stays armed at the resume
    // position.
    const IssueDePanne bascule = b.echec(a, 42.7);
    ASSERT_EQ(bascule.genre, IssueDePanne::Genre::autreVersion);
    ASSERT_TRUE(bascule.charge);
    EXPECT_EQ(bascule.charge->itemKey, u"v:B");
    EXPECT_EQ(bascule.charge->startAt, 42700ms);
    EXPECT_EQ(b.pannes.tentatives(), 0);
    EXPECT_EQ(b.pannes.detecteur().arme(), 42700ms);

    const PlayLoad vb = *bascule.charge;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.echec(vb, 5).genre, IssueDePanne::Genre::nouvelleTentative);
    // A and B have both been tried, so nothing is left to switch to. Giving up stores the masked
    // error and disarms the detector.
    const IssueDePanne fin = b.echec(vb, 5);
    EXPECT_EQ(fin.genre, IssueDePanne::Genre::abandon);
    ASSERT_TRUE(b.pannes.erreur());
    EXPECT_FALSE(b.pannes.erreur()->contains(u"secretpw"));
    EXPECT_TRUE(b.pannes.erreur()->contains(u"***"));
    EXPECT_FALSE(b.pannes.detecteur().arme());

    const QString m = *b.pannes.erreur();
    // Three identical failures give one detailed line and a count of the other 2, written just
    // before the next different event. Positions are cut to whole seconds: 42.7 reads 42s.
    const QStringList attendues{
        QStringLiteral("LECTURE panne v:A a 42s tentative 1/3 : ") + m,
        QStringLiteral("LECTURE 2 incident(s) identique(s) non detailles"),
        QStringLiteral("LECTURE bascule v:A -> v:B apres 3 tentatives"),
        QStringLiteral("LECTURE panne v:B a 5s tentative 1/3 : ") + m,
        QStringLiteral("LECTURE 2 incident(s) identique(s) non detailles"),
        QStringLiteral("LECTURE ABANDON v:B apres 3 tentatives et 2 version(s) : ") + m,
    };
    EXPECT_EQ(b.lignes, attendues);
    for (const QString &l : b.lignes)
        EXPECT_FALSE(l.contains(u"secretpw")) << qPrintable(l);

    // Retry from the view into the same failure: straight back to the view.
    b.pannes.reessayer();
    EXPECT_FALSE(b.pannes.erreur());
    // Clearing the error does not grant new attempts or forget the tried versions, so a single
    // failure is enough to give up again.
    EXPECT_EQ(b.echec(vb, 0).genre, IssueDePanne::Genre::abandon);
    EXPECT_TRUE(b.pannes.erreur());
}

TEST(PannesDuFlux, LeDirectRepartSansPositionEtConfirmeApres2s)
{
    Banc b;
    PlayLoad direct;
    direct.itemType = QStringLiteral("live");
    direct.itemKey = QStringLiteral("l:7");
    direct.isLive = true;
    // A start position is set on purpose: the retry must drop it, along with the failure position
    // of 120 s.
    direct.startAt = 3000ms;
    const IssueDePanne r = b.echec(direct, 120);
    ASSERT_EQ(r.genre, IssueDePanne::Genre::nouvelleTentative);
    EXPECT_FALSE(r.charge->startAt);
    EXPECT_EQ(b.lignes.last(), QStringLiteral("LECTURE panne l:7 (direct) tentative 1/3 : ")
                                   + masquerIdentifiants(kErreur));

    // Position 2 is not enough to confirm the restart; position 3 is. The confirmation is logged
    // once, so position 4 adds no line.
    b.pannes.surPosition(direct, 2);
    EXPECT_EQ(b.lignes.size(), 1);
    b.pannes.surPosition(direct, 3);
    EXPECT_EQ(b.lignes.last(), QStringLiteral("LECTURE reprise reussie l:7 a 3s"));
    b.pannes.surPosition(direct, 4);
    EXPECT_EQ(b.lignes.size(), 2);

    // The confirmed restart did not reset the counter: the first failure plus these two use the
    // three attempts, and the next one gives up.
    b.echec(direct, 1);
    b.echec(direct, 1);
    EXPECT_EQ(b.echec(direct, 1).genre, IssueDePanne::Genre::abandon);
    EXPECT_TRUE(b.lignes.last().startsWith(u"LECTURE ABANDON l:7 apres 3 tentatives et 0 version(s) : "));
}

TEST(PannesDuFlux, EnFinDeMediaNiTentativeNiVue)
{
    Banc b;
    PlayLoad ep = film(QStringLiteral("e:9"));
    ep.itemType = QStringLiteral("episode");
    // The true argument marks the end of the media, which is decided before any retry or fallback,
    // so the callback can stay empty.
    const IssueDePanne r = b.pannes.surErreur(ep, kErreur, 118.2, true, {});
    EXPECT_EQ(r.genre, IssueDePanne::Genre::finDeMedia);
    EXPECT_EQ(b.pannes.tentatives(), 0);
    EXPECT_FALSE(b.pannes.erreur());
    ASSERT_EQ(b.lignes.size(), 1);
    EXPECT_TRUE(b.lignes[0].startsWith(u"LECTURE panne en fin e:9 a 118s : "));
}

TEST(PannesDuFlux, LesVersionsSansSourceOuSansDonneesSontSautees)
{
    const PlayLoad a = film(QStringLiteral("v:A"));
    QSet<QString> essayees;
    DonneesDuLecteur d;
    d.film = version("A");
    d.versions = {version("A"), version("B"), version("C", 10), version("D", 100)};
    const auto play = [](const VodItem &v) -> std::optional<PlayLoad> {
        if (v.streamId == u"B")
            return std::nullopt;
        return film(QStringLiteral("v:") + v.streamId);
    };
    // B's source is gone; C lasts 10 s so its start is 0.
    auto v = autreVersionDe(a, &d, 500, essayees, play);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->itemKey, u"v:C");
    EXPECT_EQ(v->startAt, 0ms);
    // The second call still passes A as the current load, so C has to be marked as tried by hand
    // for the search to move on to D.
    essayees.insert(v->itemKey);
    v = autreVersionDe(a, &d, 500, essayees, play);
    ASSERT_TRUE(v);
    // D lasts 100 s, so the requested 500 s is cut to 100 - 15 = 85 s.
    EXPECT_EQ(v->startAt, 85000ms);
    // The test never inserted A: the search adds the current load's key to the set it is given.
    EXPECT_TRUE(essayees.contains(QStringLiteral("v:A")));

    // No player data yet, a live load or an episode: no other version.
    EXPECT_FALSE(autreVersionDe(a, nullptr, 1, essayees, play));
    PlayLoad ep = a;
    ep.itemType = QStringLiteral("episode");
    EXPECT_FALSE(autreVersionDe(ep, &d, 1, essayees, play));

    // The latest start allowed is the duration minus 15 s, never below 0: with 45 s, a start of 30
    // s passes and 31 s becomes 30 s. An unknown duration sets no limit.
    EXPECT_EQ(bornerSurLaVersion(30s, std::nullopt), 30s);
    EXPECT_EQ(bornerSurLaVersion(30s, 15), 0s);
    EXPECT_EQ(bornerSurLaVersion(30s, 45), 30s);
    EXPECT_EQ(bornerSurLaVersion(31s, 45), 30s);
}

TEST(PannesDuFlux, UnAutreTexteOuUnZapFermentLaRafale)
{
    Banc b;
    const PlayLoad a = film(QStringLiteral("v:A"));
    b.echec(a, 1);
    b.echec(a, 1);
    // A new text closes the burst, which writes the count of 1 folded failure first, but the
    // attempts carry on at 3/3 because the load is the same.
    b.echec(a, 1, QStringLiteral("autre"));
    EXPECT_EQ(b.lignes.size(), 3);
    EXPECT_EQ(b.lignes[1], QStringLiteral("LECTURE 1 incident(s) identique(s) non detailles"));
    EXPECT_EQ(b.lignes[2], QStringLiteral("LECTURE panne v:A a 1s tentative 3/3 : autre"));
    b.echec(a, 1, QStringLiteral("autre")); // abandon, no data
    // Zapping wipes the attempts, the stored error and the tried versions together, so the next
    // load starts afresh.
    b.pannes.zap();
    EXPECT_EQ(b.pannes.tentatives(), 0);
    EXPECT_FALSE(b.pannes.erreur());
    EXPECT_TRUE(b.pannes.versionsEssayees().isEmpty());
}

} // namespace
