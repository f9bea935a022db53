// The M3U road: a playlist and its guide typed in the onboarding → import →
// profile → Home; live keeps the playlist's order and numbers its channels,
// its categories show their own labels, the guide shows the programmes.
#include "programme/parcours.h"

#include "features/player/player_page.h"
#include "player/controleur_video.h"
#include "widgets/chaines.h"

#include <QQuickItem>
#include <QRegularExpression>

using namespace quelso::test;

namespace {

// Drives the program from a playlist and guide address typed in the onboarding to channel
// playback, and then to a downloaded film that outlives its source. The tests form one sequence:
// each later one starts from what the earlier ones left, such as the imported source, the opened
// profile or the current page, so their order matters. Most steps send a click and then poll with
// a time limit until the page, an item or the playback state shows its effect. The test panel
// plays the server: it supplies the addresses and the expected channels, and counts the requests
// for the protected channel.
class M3u : public Parcours {};

} // namespace

TEST_F(M3u, LOnboardingImporteLaListeEtSonGuide)
{
    // The lambda only fills in the source step; the helper drives the rest of the onboarding. An
    // ASSERT in here returns from the lambda alone, not from the test.
    passerLOnboarding([] {
        QQuickItem *genre = Pilote::item(QStringLiteral("genre_m3u"));
        ASSERT_TRUE(Pilote::aLEcran(genre));
        Pilote::cliquer(genre);
        ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("champ_m3u"))); }, 3000));
        remplir(QStringLiteral("champ_m3u"), panel().adresseM3u());
        remplir(QStringLiteral("champ_epg"), panel().adresseGuide());
    });
}

TEST_F(M3u, LeProfilOuvreLAccueil)
{
    entrerDansLAccueil();
    capturer(QStringLiteral("accueil"));
}

TEST_F(M3u, LeDirectGardeLOrdreDeLaListeEtNumeroteSesChaines)
{
    QQuickItem *direct = Pilote::item(QStringLiteral("destination:/live"));
    ASSERT_TRUE(Pilote::aLEcran(direct));
    Pilote::cliquer(direct);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/live"), 5000));
    ASSERT_TRUE(attendreQue([] { return Pilote::items(QStringLiteral("ligne:")).size() >= 3; }, 10000));
    // The result is deliberately not asserted: this only gives the categories time to appear
    // before their labels are read.
    attendreQue([] { return Pilote::items(QStringLiteral("categorie:")).size() >= 3; }, 3000);
    // The filter keeps labels with at least one non-blank character, so empty ones never reach the
    // check.
    verifierLesLibelles(libellesDe(QStringLiteral("categorie:")).filter(QRegularExpression(QStringLiteral("\\S"))),
                        "channel categories");
    capturer(QStringLiteral("direct"));

    // The rows, top to bottom, as the playlist lists them.
    QList<QQuickItem *> lignes = Pilote::items(QStringLiteral("ligne:"));
    capturer(QStringLiteral("direct-lignes"));
    // Sorted by vertical position in the scene, so that the order compared below is the one seen
    // on screen and not the one the lookup returns.
    std::sort(lignes.begin(), lignes.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    QStringList noms;
    QStringList numeros;
    for (QQuickItem *l : lignes) {
        QQuickItem *nom = Pilote::item(QStringLiteral("nomChaine"), l);
        QQuickItem *numero = Pilote::item(QStringLiteral("numero"), l);
        // A missing item gives an empty string instead of a crash, and the checks below then fail
        // on it.
        noms << (nom ? nom->property("text").toString() : QString());
        // The number is drawn one figure a cell: read what it is given to draw.
        QQuickItem *chiffres = numero ? numero->childItems().value(0) : nullptr;
        numeros << (chiffres ? chiffres->property("texte").toString() : QString());
    }
    // The expected order puts the protected channel first, then the panel's other channels.
    QStringList attendus{QString::fromUtf8(PanelDuParcours::kChaineProtegee)};
    for (const auto &c : PanelDuParcours::chaines())
        attendus << QString::fromStdString(c.nom);
    // Each shown name is found in the playlist, and in the playlist's order.
    int precedent = -1;
    // Ranks must strictly increase, but gaps are allowed because the view need not show every
    // channel: 0, 2, 3 passes, while in 0, 2, 1 the last row fails. An empty or unknown name keeps
    // rank -1 and fails too, since `precedent` is never below -1.
    for (const QString &n : noms) {
        int rang = -1;
        // Matched by ending, so a row may show the name without its leading part. With several
        // matches the last one counts, as the loop does not stop early.
        for (int i = 0; i < attendus.size(); ++i)
            if (!n.isEmpty() && attendus[i].endsWith(n))
                rang = i;
        EXPECT_GT(rang, precedent) << "channel order differs from the playlist: " << noms.join(QStringLiteral(", ")).toStdString();
        // The maximum keeps a misplaced row from lowering the bar: after 0, 2, 1 the next row must
        // still exceed 2.
        precedent = std::max(precedent, rang);
    }
    for (const QString &n : numeros)
        EXPECT_FALSE(n.trimmed().isEmpty()) << "a channel without a number: " << numeros.join(QStringLiteral(", ")).toStdString();
}

TEST_F(M3u, LeGuideMontreLesProgrammesDeLaListe)
{
    QQuickItem *guide = Pilote::item(QStringLiteral("destination:/guide"));
    ASSERT_TRUE(Pilote::aLEcran(guide));
    Pilote::cliquer(guide);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/guide"), 5000));
    EXPECT_TRUE(attendreQue([] { return Pilote::items(QStringLiteral("bloc:")).size() >= 3; }, 15000))
        << "no programme from the playlist's guide" << finDuJournal();
    // Either title is enough, as the visible part of the guide need not hold both.
    EXPECT_TRUE(attendreQue([] { return Pilote::texte(QStringLiteral("Le Journal")) || Pilote::texte(QStringLiteral("Météo")); }, 5000))
        << Pilote::textesVisibles().join(u'|').toStdString();
    capturer(QStringLiteral("guide"));
}

// A channel whose server answers only the user agent and referrer its
// playlist entry names (two option lines under an attribute they override):
// it plays, and every request of it carried them.
TEST_F(M3u, UneChaineAuxEnTetesPropresDemarreAvecEux)
{
    // The guide test ends on another page, so live is reopened unless it is already showing.
    if (Pilote::emplacement() != QLatin1String("/live")) {
        Pilote::cliquer(Pilote::item(QStringLiteral("destination:/live")));
        ASSERT_TRUE(attendreEmplacement(QStringLiteral("/live"), 5000));
    }
    // The raw playlist name goes through the program's own cleaning to get the text to look for in
    // the rows.
    const QString nom = quelso::nettoyerNomDeChaine(QString::fromUtf8(PanelDuParcours::kChaineProtegee));
    QQuickItem *ligne = nullptr;
    // Rows are looked up afresh at each poll, and `ligne` is set only for one that shows the name
    // and is on screen, hence clickable.
    ASSERT_TRUE(attendreQue([&] {
        for (QQuickItem *l : Pilote::items(QStringLiteral("ligne:")))
            if (Pilote::texte(nom, l) && Pilote::aLEcran(l))
                return (ligne = l) != nullptr;
        return false;
    }, 10000)) << Pilote::textesVisibles().join(u'|').toStdString();
    Pilote::cliquer(ligne);
    // A second click is sent only if the first has not opened the player within 400 ms.
    if (!attendreEmplacement(QStringLiteral("/player"), 400))
        Pilote::cliquer(ligne);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000));
    // The player and its video controller may not exist yet, so both are checked at each poll; a
    // drawn image is the proof of playback.
    EXPECT_TRUE(attendreQue([] {
        quelso::PlayerPageState *p = lecteur();
        return p && p->controleurVideo() && p->controleurVideo()->imagesDessinees() > 0;
    }, 5000)) << "the protected channel shows no picture" << finDuJournal(30);
    capturer(QStringLiteral("chaine-protegee"));
    // At least two served requests are needed, since the playlist alone would account for one.
    EXPECT_GT(panel().demandesProtegeesServies(), 1) << "the playlist and its segments";
    EXPECT_EQ(panel().demandesProtegeesRefusees(), 0) << "a request went out without the entry's headers";
    ASSERT_TRUE(quitterLeLecteur());
}

// A film downloaded, then the only source deleted: the source form that
// follows says why and leads back to the settings (its Cancel and Escape),
// the download is still listed there and plays from its file, and the
// deletion logs no failure.
TEST_F(M3u, UnTelechargementSeRegardeSansAucuneSource)
{
    ouvrirParLaRecherche(QStringLiteral("pixel"), QStringLiteral("Pixel et Plume"));
    // A fatal failure inside a helper returns only from that helper, so the test has to stop
    // itself here and after the similar calls below.
    if (HasFatalFailure())
        return;
    QQuickItem *plus = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(plus = Pilote::item(QStringLiteral("plus"))); }, 10000));
    cliquerAuRepos(plus);
    QQuickItem *telecharger = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (telecharger = Pilote::texte(QStringLiteral("Download"))) != nullptr; }, 3000))
        << "\"…\" opened no menu: " << Pilote::textesVisibles().join(u'|').toStdString();
    cliquerAuRepos(telecharger);
    // The menu must be gone before the next clicks, which go to the page beneath it.
    ASSERT_TRUE(attendreQue([] { return Pilote::texte(QStringLiteral("Download")) == nullptr; }, 3000));
    ouvrirLaRubrique(QStringLiteral("Downloads"), QStringLiteral("Téléchargements"), QStringLiteral("/settings/downloads"));
    if (HasFatalFailure())
        return;
    // Reads the first download card's state from its `d` property, or gives an empty string while
    // there is no card, so it can be polled from the start.
    const auto statut = [] {
        const auto cartes = Pilote::items(QStringLiteral("telechargement:"));
        return cartes.isEmpty() ? QString() : Pilote::champs(cartes.first()->property("d")).value(QStringLiteral("statut")).toString();
    };
    // The file must be complete before the source is deleted, because playback later relies on it
    // alone.
    ASSERT_TRUE(attendreQue([&] { return statut() == QLatin1String("termine"); }, 30000))
        << "the download did not end: " << statut().toStdString() << finDuJournal();

    // The only source goes, from the settings' own page (the gear).
    ouvrirLesReglages();
    if (HasFatalFailure())
        return;
    supprimerLaPremiereSource();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/onboarding")); }, 30000))
        << Pilote::emplacement().toStdString() << finDuJournal();
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("notice"))); }, 5000));
    EXPECT_TRUE(Pilote::aLEcran(Pilote::item(QStringLiteral("annulerEdition")))) << "the form has no Cancel";
    capturer(QStringLiteral("sans-source"));
    // Searches the program's log for foreign key errors, which a deletion can raise while other
    // rows still refer to the source.
    const QStringList echecs = journalDuProgramme().filter(QStringLiteral("FOREIGN KEY"));
    EXPECT_TRUE(echecs.isEmpty()) << echecs.join(u'\n').toStdString();

    // Escape leaves the form for the settings.
    Pilote::taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/settings")); }, 5000))
        << "Escape left " << Pilote::emplacement().toStdString();
    ouvrirLaRubrique(QStringLiteral("Downloads"), QStringLiteral("Téléchargements"), QStringLiteral("/settings/downloads"));
    if (HasFatalFailure())
        return;
    QQuickItem *regarder = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(regarder = Pilote::item(QStringLiteral("regarder"))); }, 5000))
        << Pilote::textesVisibles().join(u'|').toStdString();
    capturer(QStringLiteral("telechargements-sans-source"));
    cliquerAuRepos(regarder);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000))
        << Pilote::emplacement().toStdString() << " " << Pilote::textesVisibles().join(u'|').toStdString();
    // A position past 1.0 shows that playback advances, beyond the player page merely opening.
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the download does not play" << finDuJournal();
    ASSERT_TRUE(quitterLeLecteur());
    EXPECT_TRUE(attendreEmplacement(QStringLiteral("/settings/downloads"), 5000)) << Pilote::emplacement().toStdString();
    // The log is read again because playing and leaving the download without a source may have
    // added errors since the first check.
    const QStringList echecsEnSuite = journalDuProgramme().filter(QStringLiteral("FOREIGN KEY"));
    EXPECT_TRUE(echecsEnSuite.isEmpty()) << echecsEnSuite.join(u'\n').toStdString();
}
