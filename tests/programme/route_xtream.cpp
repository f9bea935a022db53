// The main road, desktop layout, Xtream panel: onboarding → import → profile →
// Home by keyboard, and on through the program's screens.
#include "programme/parcours.h"

#include "features/player/player_page.h"
#include "l10n/localisation.h"
#include "support/textes_visibles_gui.h"

#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

using namespace quelso::test;

namespace {

class Xtream : public Parcours {};

} // namespace

TEST_F(Xtream, LOnboardingImporteLePanelPuisOuvreLaPorteDesProfils)
{
    passerLOnboarding(remplirLaSourceXtream);
    // The metadata service refuses every connection: the launch that showed
    // the gate asked it for Home's titles, learnt at the first refusal that it
    // is unreachable, said so once and asked nothing more.
    const QStringList journal = journalDuProgramme();
    const QStringList lancement = journal.filter(QRegularExpression(QStringLiteral("chargement: ecran montre \\d+ms ;")));
    ASSERT_EQ(lancement.size(), 1) << finDuJournal(60);
    EXPECT_TRUE(lancement.first().contains(QRegularExpression(QStringLiteral(" fiches \\d+ms \\(\\d+\\)"))))
        << "the launch enriched no title: " << lancement.first().toStdString();
    EXPECT_EQ(journal.filter(QStringLiteral("tmdb: service injoignable")).size(), 1) << finDuJournal(60);
    const QStringList echecs = journal.filter(QStringLiteral("non enrichi"));
    EXPECT_TRUE(echecs.isEmpty()) << echecs.size() << " titles failed one by one, first: " << echecs.first().toStdString();
}

TEST_F(Xtream, LeProfilChoisiAuClavierOuvreLAccueilEtSesRails)
{
    entrerDansLAccueil();
    if (HasFatalFailure())
        return;
    // The catalogue reached the screen: a film of the panel, by its clean title.
    EXPECT_TRUE(attendreQue([] { return Pilote::textesVisibles().join(u'\n').contains(QStringLiteral("Station Lumière")); }, 10000))
        << Pilote::textesVisibles().join(u'|').toStdString();
    capturer(QStringLiteral("accueil"));
}

// Down from the hero reaches every row in order, each time with the focus on
// screen; Return then opens what has the focus.
TEST_F(Xtream, LAccueilSeParcourtAuClavierRangeeParRangee)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    const QStringList parcours = descendreLesRangees();
    capturer(QStringLiteral("accueil-clavier"));
    Pilote::taper(Qt::Key_Return);
    EXPECT_TRUE(attendreEmplacementQui([](const QString &e) { return e != QLatin1String("/"); }, 5000))
        << "Return opened nothing; rows reached: " << parcours.join(QStringLiteral(", ")).toStdString()
        << "; focus: " << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("accueil-entree"));
}

// A first film from Home by keyboard, played long enough to be resumed, then
// Back to Home: the Resume rail comes above the row of films, and the focused
// card still shows whole under its own row's title. (Another film than the
// one the search step opens, whose page must still offer Play.)
TEST_F(Xtream, LAccueilApresLePremierFilmMontreLaCarteEtSonRang)
{
    ASSERT_TRUE(revenirA(QStringLiteral("/"))) << Pilote::emplacement().toStdString();
    allerAuPremierRangDeFilms();
    if (HasFatalFailure())
        return;
    if (Pilote::focus()->property("titre").toString().startsWith(QLatin1String("Station Lumi"))) {
        Pilote::taper(Qt::Key_Right);
        ASSERT_TRUE(attendreQue([] { return !Pilote::focus()->property("titre").toString().startsWith(QLatin1String("Station Lumi")); }, 2000));
    }
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000))
        << Pilote::emplacement().toStdString();
    const QString page = Pilote::emplacement();
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << "Play has not the focus: " << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 6.0; }, 20000)) << "the film does not play" << finDuJournal();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_TRUE(attendreEmplacement(page, 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(revenirA(QStringLiteral("/"))) << Pilote::emplacement().toStdString();
    verifierLAccueilApresLePremierFilm();
    // The keys brought the user back: the card that holds the focus shows it, before any other key.
    std::string pourquoi;
    EXPECT_TRUE(attendreQue([&] { return anneauDuFocusALEcran(&pourquoi); }, 2000)) << pourquoi;
    capturer(QStringLiteral("accueil-anneau-au-retour"));
}

// A card opened with the mouse, its Play clicked, then Back (Escape) out of
// the player and out of the page: Resume, then the card, hold the focus again
// and show it at once, Back being a key of the remote.
TEST_F(Xtream, UnFilmOuvertALaSourisMontreLeFocusAuRetourParEchap)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    QPointer<QQuickItem> carte = Pilote::focus();
    ASSERT_TRUE(carte && Pilote::aLEcran(carte)) << Pilote::cheminDuFocus().toStdString();
    cliquerAuRepos(carte);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000))
        << Pilote::emplacement().toStdString();
    QPointer<QQuickItem> lecture;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(lecture = Pilote::item(QStringLiteral("lecture"))); }, 10000));
    cliquerAuRepos(lecture);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the film does not play" << finDuJournal();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 5000))
        << Pilote::cheminDuFocus().toStdString();
    std::string pourquoi;
    EXPECT_TRUE(attendreQue([&] { return anneauDuFocusALEcran(&pourquoi); }, 2000)) << "Resume: " << pourquoi;
    capturer(QStringLiteral("fiche-reprendre-apres-le-lecteur"));
    Pilote::taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/"), 5000)) << Pilote::emplacement().toStdString();
    EXPECT_TRUE(attendreQue([&] { return anneauDuFocusALEcran(&pourquoi); }, 2000)) << "the card: " << pourquoi;
    capturer(QStringLiteral("accueil-anneau-apres-la-souris"));
}

// Search by keyboard: the query, Down to the first card, Return opens the film.
TEST_F(Xtream, LaRechercheTrouveLeFilmEtLOuvre)
{
    QQuickItem *loupe = Pilote::parPropriete("label", QStringLiteral("Search"));
    if (!loupe)
        loupe = Pilote::parPropriete("label", QStringLiteral("Recherche"));
    ASSERT_TRUE(Pilote::aLEcran(loupe)) << "no search action in the top bar";
    Pilote::cliquer(loupe);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/search")); }, 5000))
        << Pilote::emplacement().toStdString();
    QQuickItem *champ = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (champ = Pilote::item(QStringLiteral("champDeRecherche"))) && Pilote::focusDans(champ); }, 5000))
        << Pilote::cheminDuFocus().toStdString();
    Pilote::ecrire(QStringLiteral("station"));
    ASSERT_TRUE(attendreQue([] { return Pilote::texte(QStringLiteral("Station Lumière")) != nullptr; }, 10000))
        << Pilote::textesVisibles().join(u'|').toStdString();
    capturer(QStringLiteral("recherche"));
    Pilote::taper(Qt::Key_Down);
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000))
        << Pilote::emplacement().toStdString() << " focus: " << Pilote::cheminDuFocus().toStdString();
    // The search action's label went with the page it opened, though the
    // pointer still rests where it clicked; past the label's own delay.
    attendreQue([] { return false; }, 800);
    const QString bulle = bulleALEcran(Pilote::fenetre()->contentItem());
    capturer(QStringLiteral("fiche-film-depuis-la-recherche"));
    EXPECT_TRUE(bulle.isEmpty()) << "a tooltip stays on the film page: " << bulle.toStdString();
}

// Played by keys and left by Escape, the film page comes back as it was left:
// at its top, the title and Play where they stood.
TEST_F(Xtream, LaFicheFilmRevientCommeElleEtaitApresLaLecture)
{
    ASSERT_TRUE(Pilote::emplacement().startsWith(QLatin1String("/movie/")));
    const QString page = Pilote::emplacement();
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << "Play has not the focus: " << Pilote::cheminDuFocus().toStdString();
    const auto titre = [] {
        QQuickItem *t = Pilote::item(QStringLiteral("titreSansFiche"));
        return t ? t : Pilote::item(QStringLiteral("titreDeFiche"));
    };
    const auto hauteurs = [&] {
        return std::pair{Pilote::item(QStringLiteral("lecture"))->mapToScene(QPointF()).y(),
                         titre() ? titre()->mapToScene(QPointF()).y() : -1.0};
    };
    // Which of its two layouts the page shows: the catalogue's hero (poster
    // left, what the catalogue knows) or the full one (poster right).
    const auto disposition = []() -> QString {
        QQuickItem *fiche = Pilote::item(QStringLiteral("ficheFilm"));
        const QObject *etatDeLaFiche = fiche ? fiche->property("etatDeLaFiche").value<QObject *>() : nullptr;
        const QString etat = etatDeLaFiche ? etatDeLaFiche->property("etat").toString() : QString();
        if (Pilote::aLEcran(Pilote::item(QStringLiteral("herosSansFiche"))))
            return QStringLiteral("catalogue hero, ") + etat;
        if (Pilote::aLEcran(Pilote::item(QStringLiteral("haut"))))
            return QStringLiteral("full hero, ") + etat;
        return QStringLiteral("no hero, ") + etat;
    };
    ASSERT_TRUE(titre() && Pilote::aLEcran(titre()));
    attendreLeRepos(Pilote::item(QStringLiteral("lecture")));
    const QString dispositionAvant = disposition();
    const auto avant = hauteurs();
    capturer(QStringLiteral("fiche-film-avant-lecture"));
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the film does not play" << finDuJournal();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_EQ(Pilote::emplacement(), page);
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 5000))
        << "the focus did not come back to Play: " << Pilote::cheminDuFocus().toStdString();
    std::string pourquoi;
    EXPECT_TRUE(attendreQue([&] { return anneauDuFocusALEcran(&pourquoi); }, 2000)) << "Play back from the player: " << pourquoi;
    // Long enough for a scroll set off by the focus coming back to be seen.
    attendreQue([&] { return hauteurs() != avant; }, 1000);
    attendreLeRepos(Pilote::item(QStringLiteral("lecture")));
    capturer(QStringLiteral("fiche-film-apres-lecture"));
    EXPECT_EQ(disposition().toStdString(), dispositionAvant.toStdString()) << "the page changed its layout after playback";
    EXPECT_NEAR(hauteurs().first, avant.first, 1.0) << "Play moved after playback";
    EXPECT_NEAR(hauteurs().second, avant.second, 1.0) << "the title moved after playback";
}

// The film page shows the panel's plot, and still answers clicks once the
// wheel has scrolled it: Play opens the player.
TEST_F(Xtream, LaFicheFilmRepondAuClicApresUnCranDeMolette)
{
    ASSERT_TRUE(Pilote::emplacement().startsWith(QLatin1String("/movie/")));
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("lecture"))); }, 10000));
    EXPECT_TRUE(attendreQue([] { return Pilote::textesVisibles().join(u'\n').contains(QStringLiteral("train fantôme")); }, 5000))
        << "the stored plot is not shown: " << Pilote::textesVisibles().join(u'|').toStdString();
    capturer(QStringLiteral("fiche-film"));
    QQuickWindow *f = Pilote::fenetre();
    const QPointF milieu(f->width() / 2.0, f->height() * 0.6);
    // Guarded: a page built anew drops its items.
    QPointer<QQuickItem> lecture = Pilote::item(QStringLiteral("lecture"));
    const double avant = Pilote::centre(lecture).y();
    Pilote::molette(milieu, -120);
    // The page scrolls (the button moves), then comes to rest.
    EXPECT_TRUE(attendreQue([&] { return Pilote::centre(lecture).y() != avant; }, 3000)) << "one notch did not scroll the page";
    capturer(QStringLiteral("fiche-film-molette"));
    if (!Pilote::aLEcran(lecture)) // scrolled out: back up with the wheel, as a user would
        Pilote::molette(milieu, 120);
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(lecture); }, 3000));
    // Where the scroll leaves it.
    cliquerAuRepos(lecture);
    EXPECT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000))
        << "Play ignored the click after one wheel notch; at " << Pilote::emplacement().toStdString();
    if (Pilote::emplacement() != QLatin1String("/player")) {
        // Keep the road going: the keyboard still reaches Play.
        lecture->forceActiveFocus();
        Pilote::taper(Qt::Key_Return);
        ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000));
    }
}

// The film plays; Right seeks ten seconds on; Escape leaves the player.
TEST_F(Xtream, LeLecteurAvanceDeDixSecondesEtEchapLeQuitte)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/player"));
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the film does not play" << finDuJournal();
    capturer(QStringLiteral("lecteur"));
    avancerEtReculerDeDixSecondes();
    Pilote::taper(Qt::Key_Escape);
    if (Pilote::emplacement() == QLatin1String("/player") && !attendreEmplacementQui([](const QString &e) { return e != QLatin1String("/player"); }, 1500))
        Pilote::taper(Qt::Key_Escape); // the first Escape may only hide the controls
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000))
        << Pilote::emplacement().toStdString();
}

// On the film opened from Search, the bar's search action brings back the
// last query with the field taking the keys: what is typed replaces it.
TEST_F(Xtream, LaLoupeDUneFicheOuverteDepuisLaRechercheRendLeChamp)
{
    ASSERT_TRUE(Pilote::emplacement().startsWith(QLatin1String("/movie/"))) << Pilote::emplacement().toStdString();
    QQuickItem *loupe = Pilote::parPropriete("label", QStringLiteral("Search"));
    if (!loupe)
        loupe = Pilote::parPropriete("label", QStringLiteral("Recherche"));
    ASSERT_TRUE(Pilote::aLEcran(loupe));
    Pilote::cliquer(loupe);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/search")); }, 5000))
        << Pilote::emplacement().toStdString();
    QQuickItem *champ = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (champ = Pilote::item(QStringLiteral("champDeRecherche"))) && Pilote::focusDans(champ); }, 5000))
        << "the field has not the focus: " << Pilote::cheminDuFocus().toStdString();
    EXPECT_EQ(champ->property("text").toString(), QStringLiteral("station")) << "the last query is kept";
    capturer(QStringLiteral("recherche-de-retour"));
    Pilote::ecrire(QStringLiteral("nuit"));
    EXPECT_TRUE(attendreQue([&] { return champ->property("text").toString() == QStringLiteral("nuit"); }, 2000))
        << "typed into the field: " << champ->property("text").toString().toStdString();
}

// Live: each category shows its own label; a channel plays; Down and Up zap;
// the channel panel opens and moves by keys.
TEST_F(Xtream, LeDirectMontreSesCategoriesEtZappeAuxFleches)
{
    QQuickItem *direct = Pilote::item(QStringLiteral("destination:/live"));
    ASSERT_TRUE(Pilote::aLEcran(direct));
    Pilote::cliquer(direct);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/live"), 5000));
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("ligne:")).isEmpty(); }, 10000));
    attendreQue([] { return Pilote::items(QStringLiteral("categorie:")).size() >= 3; }, 3000);
    verifierLesLibelles(libellesDe(QStringLiteral("categorie:")).filter(QRegularExpression(QStringLiteral("\\S"))),
                        "channel categories");
    capturer(QStringLiteral("direct"));

    QQuickItem *premiere = Pilote::items(QStringLiteral("ligne:")).first();
    Pilote::cliquer(premiere);
    if (!attendreEmplacement(QStringLiteral("/player"), 2000)) {
        Pilote::cliquer(premiere); // a first click may only select the row
        ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    }
    ASSERT_TRUE(attendreQue([] { return !cleEnLecture().isEmpty(); }, 10000));
    const QString depart = cleEnLecture();
    ASSERT_TRUE(attendreQue(&leDirectMontreSonImage, 10000)) << "the channel shows no picture" << finDuJournal(30);
    capturer(QStringLiteral("direct-lecture"));

    zapperEnHautEtEnBas(depart);

    // The channel panel by keys: L opens it on the playing channel's row; Down
    // moves the panel's highlight to the next row and OK plays that channel, the
    // panel staying open. The keys stay the player's own (the panel takes no
    // keyboard focus): what the user follows is the highlighted row.
    parcourirLePanneauDesChaines(Qt::Key_L);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(quitterLeLecteur());
}

// The guide: a past programme of a catch-up channel, its sheet, Replay by
// keys: the catch-up address is asked of the panel and plays.
TEST_F(Xtream, LeGuideRevoitUnProgrammePasseAuClavier)
{
    QQuickItem *guide = Pilote::item(QStringLiteral("destination:/guide"));
    ASSERT_TRUE(Pilote::aLEcran(guide));
    Pilote::cliquer(guide);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/guide"), 5000));
    revoirUnProgrammePasseAuClavier();
}

// The guide's category menu, opened with the mouse and with the keys: each
// entry shows its category's own label (never two alike, never the provider's
// prefix alone), and the pill then shows the label of the entry chosen.
TEST_F(Xtream, LeMenuDesCategoriesDuGuideLesNommeChacune)
{
    if (Pilote::emplacement() != QLatin1String("/guide")) {
        Pilote::cliquer(Pilote::item(QStringLiteral("destination:/guide")));
        ASSERT_TRUE(attendreEmplacement(QStringLiteral("/guide"), 5000)) << Pilote::emplacement().toStdString();
    }
    QQuickItem *pilule = Pilote::item(QStringLiteral("piluleCategorie"));
    ASSERT_TRUE(Pilote::aLEcran(pilule));

    // With the mouse: every category of the panel, each by its own label.
    cliquerAuRepos(pilule);
    ASSERT_TRUE(attendreQue([] { return entreesDuMenu().size() >= 4; }, 3000))
        << "the category menu did not open: " << Pilote::textesVisibles().join(u'|').toStdString();
    const QStringList libelles = libellesDuMenu();
    verifierLesLibelles(libelles, "guide category menu (mouse)");
    capturer(QStringLiteral("guide-categories"));
    const QString choisi = libelles.value(2);
    cliquerAuRepos(entreesDuMenu().value(2));
    ASSERT_TRUE(attendreQue([] { return entreesDuMenu().isEmpty(); }, 3000)) << "a chosen entry left the menu open";
    EXPECT_TRUE(attendreQue([&] { return libelleDeLaPiluleDuGuide() == choisi; }, 5000))
        << "the pill shows \"" << libelleDeLaPiluleDuGuide().toStdString() << "\" for \"" << choisi.toStdString() << "\"";
    capturer(QStringLiteral("guide-categorie-choisie"));

    // With the keys, the same menu.
    choisirUneCategorieDuGuideAuClavier();
}

// Settings › Content: every category of every kind shows its own label.
TEST_F(Xtream, LesReglagesDuContenuMontrentChaqueCategorie)
{
    ouvrirLaRubrique(QStringLiteral("Content"), QStringLiteral("Contenu"), QStringLiteral("/settings/content"));
    if (HasFatalFailure())
        return;
    QList<QQuickItem *> sources;
    ASSERT_TRUE(attendreQue([&] { return !(sources = Pilote::items(QStringLiteral("source:"))).isEmpty(); }, 5000));
    Pilote::cliquer(sources.first());
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/settings/content/")); }, 5000));
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("categorie:")).isEmpty(); }, 5000));
    QList<QPointer<QQuickItem>> onglets;
    for (QQuickItem *o : Pilote::items(QStringLiteral("onglet:")))
        onglets << o;
    EXPECT_GE(onglets.size(), 3);
    for (const QPointer<QQuickItem> &onglet : onglets) {
        ASSERT_TRUE(onglet) << "the tabs were built anew";
        const QString nomOnglet = onglet->objectName();
        Pilote::cliquer(onglet);
        attendreQue([] { return !Pilote::items(QStringLiteral("categorie:")).isEmpty(); }, 2000);
        QStringList libelles;
        for (QQuickItem *c : Pilote::items(QStringLiteral("categorie:"))) {
            QStringList t = Pilote::textesVisibles(c);
            libelles << (t.isEmpty() ? QString() : t.first());
        }
        verifierLesLibelles(libelles, qPrintable(QStringLiteral("content categories, ") + nomOnglet));
        capturer(QStringLiteral("contenu-") + nomOnglet.mid(7));
    }
}

// Settings › General: Français, then every visible text is French; English
// again, then every visible text is English — at once, with no restart.
TEST_F(Xtream, LaLangueChangeAussitotPartout)
{
    ouvrirLaRubrique(QStringLiteral("General"), QStringLiteral("Général"), QStringLiteral("/settings/general"));
    if (HasFatalFailure())
        return;
    for (const QString &langue : {QStringLiteral("fr"), QStringLiteral("en")}) {
        QQuickItem *choix = Pilote::item(QStringLiteral("choixLangue"));
        ASSERT_TRUE(choix);
        QQuickItem *option = Pilote::texte(langue == u"fr" ? QStringLiteral("Français") : QStringLiteral("English"), choix);
        ASSERT_TRUE(option) << Pilote::textesVisibles(choix).join(u'|').toStdString();
        Pilote::cliquer(option);
        ASSERT_TRUE(attendreQue([&] { return quelso::L10n::instance()->langue() == langue; }, 3000));
        // Every visible text now in the chosen language, on this page and in the shell around it.
        QStringList autres;
        attendreQue([&] { return (autres = textesDeLAutreLangue(langue)).isEmpty(); }, 2000);
        EXPECT_TRUE(autres.isEmpty()) << "texts left in the other language after choosing " << langue.toStdString()
                                      << ": " << autres.join(QStringLiteral(" | ")).toStdString();
        capturer(QStringLiteral("langue"));
        // Another page in that language.
        Pilote::cliquer(Pilote::item(QStringLiteral("destination:/movies")));
        attendreEmplacement(QStringLiteral("/movies"), 5000);
        attendreQue([&] { return (autres = textesDeLAutreLangue(langue)).isEmpty(); }, 2000);
        EXPECT_TRUE(autres.isEmpty()) << "Movies, texts in the other language: " << autres.join(QStringLiteral(" | ")).toStdString();
        capturer(QStringLiteral("films"));
        ouvrirLaRubrique(QStringLiteral("General"), QStringLiteral("Général"), QStringLiteral("/settings/general"));
        if (HasFatalFailure())
            return;
    }
}

// Settings › Sources › Edit: a changed password is saved and the re-import uses it.
TEST_F(Xtream, UnMotDePasseModifieEstGardeEtServiALaReimportation)
{
    ouvrirLaRubrique(QStringLiteral("Sources"), QStringLiteral("Sources"), QStringLiteral("/settings/sources"));
    if (HasFatalFailure())
        return;
    QQuickItem *modifier = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        modifier = Pilote::parPropriete("texte", QStringLiteral("Edit"));
        return modifier != nullptr;
    }, 5000));
    Pilote::cliquer(modifier);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/onboarding")); }, 5000));
    QQuickItem *champ = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(champ = Pilote::item(QStringLiteral("champ_motDePasse"))); }, 5000));
    Pilote::cliquer(champ);
    ASSERT_TRUE(attendreQue([&] { return Pilote::focusDans(champ); }, 2000));
    Pilote::taper(Qt::Key_A, Qt::ControlModifier);
    Pilote::taper(Qt::Key_Backspace);
    const QString nouveau = QStringLiteral("n0uveau");
    panel().accepterLeMotDePasse(nouveau.toStdString());
    Pilote::ecrire(nouveau);
    capturer(QStringLiteral("source-modifiee"));
    const std::size_t avant = panel().motsDePasseRecus().size();
    Pilote::cliquer(Pilote::item(QStringLiteral("valider")));
    EXPECT_TRUE(attendreQue([&] {
        const auto recus = panel().motsDePasseRecus();
        return recus.size() > avant && recus.back() == nouveau.toStdString();
    }, 20000)) << "the re-import did not use the new password" << finDuJournal();
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return !e.startsWith(QLatin1String("/onboarding")); }, 30000));
    // Edit shows the new password.
    ouvrirLaRubrique(QStringLiteral("Sources"), QStringLiteral("Sources"), QStringLiteral("/settings/sources"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(attendreQue([&] { return (modifier = Pilote::parPropriete("texte", QStringLiteral("Edit"))); }, 5000));
    Pilote::cliquer(modifier);
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(champ = Pilote::item(QStringLiteral("champ_motDePasse"))); }, 5000));
    EXPECT_EQ(champ->property("text").toString(), nouveau);
    // Leave the form by its own Cancel, at once: the save's message bar
    // floats over it for its few seconds, and lets the click through.
    QQuickItem *annuler = Pilote::item(QStringLiteral("annulerEdition"));
    ASSERT_TRUE(Pilote::aLEcran(annuler));
    capturer(QStringLiteral("source-rouverte"));
    cliquerAuRepos(annuler);
    EXPECT_TRUE(attendreEmplacementQui([](const QString &e) { return !e.startsWith(QLatin1String("/onboarding")); }, 5000))
        << "Cancel does not leave the source form" << finDuJournal(15);
}

// A film's download cut by the server: the card says so plainly, and the
// download resumes on its own once the server is back, from the byte reached.
TEST_F(Xtream, UnTelechargementInterrompuReprendDeLuiMeme)
{
    // The film, by search.
    ouvrirParLaRecherche(QStringLiteral("dernier phare"), QStringLiteral("Le Dernier Phare"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Pilote::emplacement().startsWith(QLatin1String("/movie/"))) << Pilote::emplacement().toStdString();
    QQuickItem *plus = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(plus = Pilote::item(QStringLiteral("plus"))); }, 10000));

    panel().couperLesFilmsApres(300000);
    Pilote::cliquer(plus);
    QQuickItem *telecharger = nullptr;
    const bool menu = attendreQue([&] { return (telecharger = Pilote::texte(QStringLiteral("Download"))) != nullptr; }, 3000);
    capturer(QStringLiteral("menu-plus"));
    ASSERT_TRUE(menu) << "\"…\" opened no menu: " << Pilote::textesVisibles().join(u'|').toStdString();
    cliquerAuRepos(telecharger);
    // The menu closes (a press during its way out would close it, not reach the bar).
    EXPECT_TRUE(attendreQue([] { return Pilote::texte(QStringLiteral("Download")) == nullptr; }, 3000));
    capturer(QStringLiteral("telechargement-demande"));

    ouvrirLaRubrique(QStringLiteral("Downloads"), QStringLiteral("Téléchargements"), QStringLiteral("/settings/downloads"));
    if (HasFatalFailure())
        return;
    // The card is found again at each look: the list builds its cards anew as the download moves.
    const auto etat = [] {
        const auto cartes = Pilote::items(QStringLiteral("telechargement:"));
        return cartes.isEmpty() ? QVariantMap() : Pilote::champs(cartes.first()->property("d"));
    };
    ASSERT_TRUE(attendreQue([&] { return !etat().isEmpty(); }, 10000));
    // Cut: an error, or a wait before the next try; a plain message either way.
    const bool coupe = attendreQue([&] { return etat().value(QStringLiteral("statut")).toString() != QLatin1String("encours")
                                                && !panel().plagesDemandees().empty(); }, 20000);
    EXPECT_TRUE(coupe) << etat().value(QStringLiteral("texte")).toString().toStdString();
    const QString message = etat().value(QStringLiteral("texte")).toString();
    capturer(QStringLiteral("telechargement-coupe"));
    for (const char *brut : {"connectionError", "socket", "Transferred a partial file", "127.0.0.1"})
        EXPECT_FALSE(message.contains(QLatin1String(brut))) << "raw error on the card: " << message.toStdString();

    // The server is back: nothing pressed, the download ends, from where it was.
    panel().couperLesFilmsApres(0);
    EXPECT_TRUE(attendreQue([&] { return etat().value(QStringLiteral("statut")).toString() == QLatin1String("termine"); }, 60000))
        << "the download did not resume by itself: " << etat().value(QStringLiteral("texte")).toString().toStdString();
    bool reprise = false;
    for (const std::string &plage : panel().plagesDemandees())
        reprise = reprise || (plage.rfind("bytes=", 0) == 0 && plage != "bytes=0-" && plage.size() > 7);
    EXPECT_TRUE(reprise) << "the download started over instead of resuming";
    capturer(QStringLiteral("telechargement-fini"));
}

namespace {

// The libelle of the record page's main button, "" while it has none.
QString libelleDeLecture()
{
    QQuickItem *lecture = Pilote::item(QStringLiteral("lecture"));
    return lecture ? lecture->property("libelle").toString() : QString();
}

// Wheel notches over the page until the item lies whole in the window.
void amenerALEcran(QQuickItem *item)
{
    QPointer<QQuickItem> cible = item;
    QQuickWindow *f = Pilote::fenetre();
    const QPointF milieu(f->width() / 2.0, f->height() / 2.0);
    for (int n = 0; n < 12 && cible; ++n) {
        const QRectF cadre = cible->mapRectToScene(QRectF(0, 0, cible->width(), cible->height()));
        if (cadre.top() >= 60 && cadre.bottom() <= f->height() - 20)
            break;
        Pilote::molette(milieu, cadre.top() < 60 ? 120 : -120);
        attendreLeRepos(cible);
    }
}

} // namespace

// A series left in the middle of its second episode, the first never
// played: Home's Resume card opens the series page on that episode, whose
// main button resumes it where it stopped.
TEST_F(Xtream, UneSerieSeRepriseDepuisLAccueilALEpisodeEnCours)
{
    ouvrirParLaRecherche(QStringLiteral("mistral"), QStringLiteral("Mistral"));
    if (HasFatalFailure())
        return;
    const QString page = Pilote::emplacement();
    ASSERT_TRUE(page.startsWith(QLatin1String("/series/"))) << page.toStdString();
    // The second episode, by its card: it plays.
    const QString cle = QStringLiteral("e:20212");
    ASSERT_TRUE(attendreQue([&] { return Pilote::parPropriete("cle", cle) != nullptr; }, 15000))
        << "no card for " << cle.toStdString() << finDuJournal();
    EXPECT_TRUE(attendreQue([] { return libelleDeLecture() == QStringLiteral("Start S1 · E1"); }, 5000))
        << libelleDeLecture().toStdString();
    // By keys, as on a remote: Down from Play to the first episode, Down again to the second.
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << Pilote::cheminDuFocus().toStdString();
    for (int n = 0; n < 4 && !Pilote::focusDans(Pilote::parPropriete("cle", cle)); ++n) {
        Pilote::taper(Qt::Key_Down);
        attendreQue([&] { return Pilote::focusDans(Pilote::parPropriete("cle", cle)); }, 700);
    }
    ASSERT_TRUE(Pilote::focusDans(Pilote::parPropriete("cle", cle))) << Pilote::cheminDuFocus().toStdString();
    attendreLeRepos(Pilote::parPropriete("cle", cle));
    capturer(QStringLiteral("serie-deuxieme-episode"));
    Pilote::taper(Qt::Key_Return);
    if (!attendreEmplacement(QStringLiteral("/player"), 2000)) {
        // The spoiler guard hides an episode after the next: a first press only reveals it.
        Pilote::taper(Qt::Key_Return);
        ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    }
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the episode does not play" << finDuJournal();
    EXPECT_EQ(cleEnLecture(), cle);
    Pilote::taper(Qt::Key_Right);
    Pilote::taper(Qt::Key_Right);
    // The quick presses move a preview; it is the player's once the film plays on from there.
    ASSERT_TRUE(attendreQue([] { return position() > 22.0; }, 10000)) << position();
    const double arret = position();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_TRUE(revenirA(QStringLiteral("/"), 6)) << Pilote::emplacement().toStdString();

    // Home's Resume card of the series opens its page.
    QQuickItem *reprise = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        for (QQuickItem *c : Pilote::items(QStringLiteral("carte.reprise.")))
            if (c->property("titre").toString() == QLatin1String("Mistral"))
                return (reprise = c) != nullptr;
        return false;
    }, 15000)) << "no Resume card for the series" << finDuJournal();
    amenerALEcran(reprise);
    capturer(QStringLiteral("accueil-reprise-serie"));
    cliquerAuRepos(reprise);
    ASSERT_TRUE(attendreEmplacement(page, 5000)) << Pilote::emplacement().toStdString();
    // Its main button resumes the second episode, not the first.
    EXPECT_TRUE(attendreQue([] { return libelleDeLecture() == QStringLiteral("Resume S1 · E2"); }, 10000))
        << "the series page offers \"" << libelleDeLecture().toStdString() << "\"";
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("serie-reprise"));
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 0.0; }, 20000)) << "the episode does not play" << finDuJournal();
    EXPECT_EQ(cleEnLecture(), cle);
    EXPECT_GE(position(), arret - 2) << "resumed at " << position() << " s, stopped at " << arret << " s" << finDuJournal(40);
    ASSERT_TRUE(quitterLeLecteur());
}

// A film whose stream lasts a minute while its listing says two hours, left
// twenty seconds before the stream's end: its page offers to resume it (it is
// not "watched"), and Resume starts where it stopped; no progress is refused.
TEST_F(Xtream, UnFluxPlusCourtQueSaFicheSeRepriseOuIlSEstArrete)
{
    ouvrirParLaRecherche(QStringLiteral("course contre"), QStringLiteral("Course contre la nuit"));
    if (HasFatalFailure())
        return;
    const QString page = Pilote::emplacement();
    ASSERT_TRUE(page.startsWith(QLatin1String("/movie/"))) << page.toStdString();
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the film does not play" << finDuJournal();
    const QString cle = cleEnLecture();
    for (int n = 0; n < 4; ++n)
        Pilote::taper(Qt::Key_Right);
    // The quick presses move a preview; it is the player's once the film plays on from there.
    ASSERT_TRUE(attendreQue([] { return position() > 42.0; }, 10000)) << position();
    const double arret = position();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_TRUE(attendreEmplacement(page, 5000)) << Pilote::emplacement().toStdString();
    EXPECT_TRUE(attendreQue([] { return libelleDeLecture() == QLatin1String("Resume"); }, 5000))
        << "the page offers \"" << libelleDeLecture().toStdString() << "\" after " << arret << " s of a 60 s stream";
    capturer(QStringLiteral("fiche-flux-court"));

    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 0.0; }, 20000)) << "the film does not play" << finDuJournal();
    EXPECT_GE(position(), arret - 2) << "resumed at " << position() << " s, stopped at " << arret << " s" << finDuJournal(40);
    // Played on long enough for its progress to be written again.
    const double depart = position();
    EXPECT_TRUE(attendreQue([&] { return position() > depart + 5; }, 10000)) << position();
    ASSERT_TRUE(quitterLeLecteur());
    ASSERT_TRUE(attendreEmplacement(page, 5000)) << Pilote::emplacement().toStdString();
    EXPECT_TRUE(attendreQue([] { return libelleDeLecture() == QLatin1String("Resume"); }, 5000))
        << libelleDeLecture().toStdString();
    EXPECT_TRUE(journalDuProgramme().filter(QStringLiteral("progression SUSPECTE refusee vod ") + cle).isEmpty())
        << finDuJournal(30);
}
