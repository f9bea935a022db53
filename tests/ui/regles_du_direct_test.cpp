// labels: unit
// The live page's rules without state: what a row says of its programme, the
// preview's time line, the sizes that follow the window and the salon factor,
// the sameness of two lists, the log's ASCII form and the capitalising helper.
#include "core/heures.h"
#include "features/live/regles_du_direct.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
namespace {

// A fixed local time instead of the real clock, so the expected hours can be written out: 600 s
// before it reads 20:20 and 1800 s after it reads 21:00.
const QDateTime kMaintenant(QDate(2026, 3, 10), QTime(20, 30));

// The title comes first among the parameters but fourth in the aggregate. The initialiser is
// positional, so a reordered EpgEntry would have to be followed here.
EpgEntry programme(const QString &titre, const QDateTime &debut, const QDateTime &fin)
{
    return EpgEntry{QStringLiteral("ch.fr"), debut, fin, titre, std::nullopt};
}

TEST(ReglesDuDirect, CeQueDitUneLigne)
{
    // Runs from 20:20 to 21:00, where the next programme starts, so 600 s of its 2400 s have
    // passed at kMaintenant.
    const EpgEntry enCours = programme(QStringLiteral("Journal"), kMaintenant.addSecs(-600), kMaintenant.addSecs(1800));
    const EpgEntry suivant = programme(QStringLiteral("Film"), kMaintenant.addSecs(1800), kMaintenant.addSecs(7200));
    struct Cas {
        // No pair and an empty pair are two different inputs: the first expects an empty label,
        // the second the generic "En direct" or "Live". Both keep the colour for no programme.
        std::optional<MaintenantEtEnsuite> paire;
        bool francais;
        QString libelle;
        QRgb couleur;
        // Compared as an optional, so an absent time must come back as nullopt and not as an empty
        // text.
        std::optional<QString> temps;
        bool progression;
    };
    const std::vector<Cas> cas = {
        {std::nullopt, true, QString(), kCouleurSansProgramme, std::nullopt, false},
        {MaintenantEtEnsuite{}, true, QStringLiteral("En direct"), kCouleurSansProgramme, std::nullopt, false},
        {MaintenantEtEnsuite{}, false, QStringLiteral("Live"), kCouleurSansProgramme, std::nullopt, false},
        {MaintenantEtEnsuite{std::nullopt, suivant}, true, QStringLiteral("Film"), kCouleurEnsuite,
         QStringLiteral("À 21:00"), false},
        {MaintenantEtEnsuite{std::nullopt, suivant}, false, QStringLiteral("Film"), kCouleurEnsuite,
         QStringLiteral("At 21:00"), false},
        {MaintenantEtEnsuite{enCours, suivant}, true, QStringLiteral("Journal"), kCouleurALAntenne,
         QStringLiteral("20:20 – 21:00"), true},
    };
    for (const Cas &k : cas) {
        const DitDeLAntenne d = DitDeLAntenne::de(k.paire, kMaintenant, k.francais);
        EXPECT_EQ(d.libelle, k.libelle);
        EXPECT_EQ(d.couleur, k.couleur) << k.libelle.toStdString();
        EXPECT_EQ(d.temps, k.temps) << k.libelle.toStdString();
        // Only the presence of a progress is compared here; its value is checked once, after the
        // loop.
        EXPECT_EQ(d.progression.has_value(), k.progression);
    }
    // 600 s elapsed out of 2400 s give 0.25. The pair has no following programme, which shows that
    // the progress depends on the current one alone.
    EXPECT_NEAR(*DitDeLAntenne::de(MaintenantEtEnsuite{enCours, std::nullopt}, kMaintenant, true).progression, 0.25,
                1e-9);
}

TEST(ReglesDuDirect, LigneDeTempsDeLApercu)
{
    const QDateTime debut(QDate(2026, 3, 10), QTime(20, 0));
    struct Cas {
        QTime maintenant;
        QTime fin;
        bool francais;
        QString attendu;
    };
    // 30 s left is 1 minute; 5 min 59 s left is 5.
    const std::vector<Cas> cas = {{QTime(20, 29, 30), QTime(20, 30), true, QStringLiteral("20:00 – 20:30  ·  Encore 1 min")},
                                  {QTime(20, 29, 1), QTime(20, 35), true, QStringLiteral("20:00 – 20:35  ·  Encore 5 min")},
                                  {QTime(20, 29, 30), QTime(20, 30), false, QStringLiteral("20:00 – 20:30  ·  1 min left")}};
    for (const Cas &k : cas) {
        // The end takes the date of the start, so a case must end later on the same evening. The
        // remaining time is end minus now: 20:35:00 minus 20:29:01 is 359 s, cut down to 5 whole
        // minutes.
        const EpgEntry e = programme(QStringLiteral("X"), debut, QDateTime(debut.date(), k.fin));
        EXPECT_EQ(ligneDeTempsDeLApercu({e, std::nullopt}, QDateTime(debut.date(), k.maintenant), k.francais), k.attendu);
    }
    // With nothing on air the line is reduced to the next start, 20:30 plus 600 s, without any
    // remaining time.
    const EpgEntry suivant = programme(QStringLiteral("Y"), kMaintenant.addSecs(600), kMaintenant.addSecs(1200));
    EXPECT_EQ(ligneDeTempsDeLApercu({std::nullopt, suivant}, kMaintenant, true), QStringLiteral("À 20:40"));
    EXPECT_EQ(ligneDeTempsDeLApercu({}, kMaintenant, true), std::nullopt);
}

TEST(ReglesDuDirect, Tailles)
{
    // The height does not grow in proportion to the factor: 77 × 1.5 would be 115.5, while 112.5
    // is expected. Both values fit 71 times the factor plus a constant 6.
    EXPECT_DOUBLE_EQ(hauteurDUneLigneDeChaine(1), 77);
    EXPECT_DOUBLE_EQ(hauteurDUneLigneDeChaine(1.5), 112.5);
    // 250 as the highest number: three digits.
    EXPECT_NEAR(largeurDuNumero(3, 1), 26.18, 1e-9);
    // The limit is exclusive: 560 itself is already wide enough.
    EXPECT_TRUE(pageEtroite(559));
    EXPECT_FALSE(pageEtroite(560));
    // Here the limit is inclusive and follows the factor: 884 × 1.3 = 1149.2 still shows the
    // preview, 0.1 less hides it.
    EXPECT_TRUE(apercuMontre(884, 1));
    EXPECT_FALSE(apercuMontre(883, 1));
    EXPECT_TRUE(apercuMontre(1149.2, 1.3));
    EXPECT_FALSE(apercuMontre(1149.1, 1.3));
}

TEST(ReglesDuDirect, MemesChainesChampParChamp)
{
    // The reference value. It holds one source, one category and one channel because the changes
    // below write to element 0 of each list.
    DonneesChaines a;
    a.extension = QStringLiteral("ts");
    a.sources = {Source{.id = 1, .server = QStringLiteral("http://a"), .password = QStringLiteral("p")}};
    a.categories = {Category{QStringLiteral("1"), QStringLiteral("Info"), 2}};
    Channel c;
    c.id = 1;
    c.sourceId = 1;
    c.streamId = QStringLiteral("10");
    c.name = QStringLiteral("Une");
    a.chaines = {c};
    // The unchanged case comes first: without it, a comparison that answered false to everything
    // would pass the whole loop.
    EXPECT_TRUE(memesChaines(a, a));
    // Each function makes a single change, so a failure points at one forgotten field. The last
    // one repeats the existing channel, leaving the length as the only difference.
    const std::vector<std::function<void(DonneesChaines &)>> changements = {
        [](DonneesChaines &d) { d.extension = QStringLiteral("m3u8"); },
        [](DonneesChaines &d) { d.sources[0].password = QStringLiteral("q"); },
        [](DonneesChaines &d) { d.sources[0].userAgent = QStringLiteral("ua"); },
        [](DonneesChaines &d) { d.categories[0].n = 3; },
        [](DonneesChaines &d) { d.categories[0].name = QStringLiteral("Infos"); },
        [](DonneesChaines &d) { d.chaines[0].logo = QStringLiteral("http://logo"); },
        [](DonneesChaines &d) { d.chaines[0].archive = 3; },
        [](DonneesChaines &d) { d.chaines[0].num = 4; },
        [](DonneesChaines &d) { d.chaines[0].url = QStringLiteral("http://x"); },
        [](DonneesChaines &d) { d.chaines.push_back(d.chaines[0]); },
    };
    for (std::size_t i = 0; i < changements.size(); ++i) {
        // A new copy for each round keeps the changes from adding up, which would let one detected
        // field hide another that is ignored.
        DonneesChaines b = a;
        changements[i](b);
        EXPECT_FALSE(memesChaines(a, b)) << i;
    }
    // What the page does not show does not count.
    DonneesChaines b = a;
    // Both fields differ from the reference at the same time and the lists must still count as the
    // same.
    b.micros = 99;
    b.antennes.insert(QStringLiteral("1|x"), {});
    EXPECT_TRUE(memesChaines(a, b));
}

TEST(ReglesDuDirect, AsciiEtCapitale)
{
    // Letters lose their accent and their case, and the single ellipsis character becomes three
    // dots, so the result can be longer than the input: 8 characters give 10 here.
    EXPECT_EQ(enAscii(QStringLiteral("Chaînes…")), QStringLiteral("chaines..."));
    // Replacement works on UTF-16 units: the tab gives one question mark and the emoji, a
    // surrogate pair, gives two.
    EXPECT_EQ(enAscii(QStringLiteral("Guide\t📺")), QStringLiteral("guide???"));
    // An empty text has no first letter to raise and must come back empty.
    EXPECT_EQ(cap(QString()), QString());
    EXPECT_EQ(cap(QStringLiteral("mar. 10")), QStringLiteral("Mar. 10"));
    // The first letter may lie outside ASCII, so the capital has to come from Unicode rules.
    EXPECT_EQ(cap(QStringLiteral("été")), QStringLiteral("Été"));
    EXPECT_EQ(hhmm(QDateTime(QDate(2026, 3, 10), QTime(9, 5))), QStringLiteral("09:05"));
}

} // namespace
