// labels: ui
// A person's page: the two rails merged from films and series, the distinct
// count, the seen ticks of the active profile, computed by the real gesture
// worker over a catalogue file; the empty state and its search link; answers
// for a name the page no longer shows are dropped.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "design/polices.h"
#include "features/person/carriere.h"
#include "features/person/person_page_state.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// The name is pasted between double quotes in QML source, so it must contain no double quote or
// backslash, which would end or alter the literal. Accents are fine, since the source bytes are
// UTF-8.
QByteArray scene(const QString &nom)
{
    return sceneDuSalon("PersonPage { anchors.fill: parent; name: \"" + nom.toUtf8() + "\" }");
}

// The database, engine and container belong to one test, while the settings, the router and the
// redirect conditions are reached through statics and outlive it. That is why both SetUp and
// TearDown put those back to a known state.
class PageDeLaPersonne : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        // The database is opened before the container is created because the container receives a
        // raw pointer to it.
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        // Id 1 is the profile that activer(1), the redirect conditions and the watch row inserted
        // later all refer to.
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        // Jean directed and played in A (2020), played in B (no year) and in the series S (2020).
        filmA_ = ajouterFilm(c, {.groupKey = QStringLiteral("film a"), .rating = 7.8, .cleanName = QStringLiteral("Alpha"),
                                 .year = 2020});
        filmB_ = ajouterFilm(c, {.groupKey = QStringLiteral("film b"), .cleanName = QStringLiteral("Bravo")});
        // The series has the same year as film A on purpose: that tie decides the order Alpha,
        // Sierra, Bravo which the tests expect.
        serieS_ = ajouterSerie(c, {.groupKey = QStringLiteral("serie s"), .cleanName = QStringLiteral("Sierra"),
                                   .year = 2020});
        // Film A gets two credits, so there are four rows for three works. A count of rows would
        // give 4 where the page must say 3.
        personne(QStringLiteral("movie"), QStringLiteral("film a"), QStringLiteral("director"));
        personne(QStringLiteral("movie"), QStringLiteral("film a"), QStringLiteral("cast"));
        personne(QStringLiteral("movie"), QStringLiteral("film b"), QStringLiteral("cast"));
        personne(QStringLiteral("tv"), QStringLiteral("serie s"), QStringLiteral("cast"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // These conditions describe a loaded application with a profile entered. Without them the
        // addresses visited by the tests could be redirected elsewhere.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    // The container is closed before the database is released, because it was given only db_.get()
    // and does not keep the database alive.
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // A credit is tied to its work by type and group key, not by row id, so both must match what
    // ajouterFilm or ajouterSerie stored. The folded name comes from the SQL function torv_fold,
    // so the insert has to run on a connection that provides it.
    void personne(const QString &type, const QString &groupe, const QString &role)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) "
                                                 "VALUES (?, ?, ?, 'Jean Réal', torv_fold('Jean Réal'), 0);"),
                                  {type, groupe, role});
    }
    // Writes the profile into the current container, so SetUp must have run. An empty optional is
    // stored as such and stands for "no profile"; it is not the same as leaving the previous value
    // in place.
    static void activer(std::optional<qint64> id)
    {
        std::optional<Profile> p;
        if (id) {
            p = Profile{};
            p->id = *id;
            p->name = QStringLiteral("Lea");
        }
        conteneurCourant()->poser(activeProfileProvider, p);
    }
    // Flattens a rail into titles with "+vu" added to seen works, so one comparison checks order
    // and ticks together: a seen Alpha followed by an unseen Sierra gives "Alpha+vu", "Sierra".
    static QStringList titres(const QList<OeuvreMontree> &rangee)
    {
        QStringList t;
        for (const OeuvreMontree &o : rangee)
            t << o.titre + (o.vu ? QStringLiteral("+vu") : QString());
        return t;
    }
    // Finds the state by its C++ type in the window's object tree, so the QML needs no objectName
    // for it. The result is null if the page did not create one.
    static PersonPageState *etat(FenetreQml &f)
    {
        return f.fenetre()->findChild<PersonPageState *>();
    }
    // Clicks the centre of the item, converted from its own coordinates to those of the scene. A
    // failed assertion here leaves only this helper; the calling test goes on.
    static void cliquer(FenetreQml &f, const QString &nom)
    {
        QQuickItem *item = f.item(nom);
        ASSERT_TRUE(item) << nom.toStdString();
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The container is created with this engine, and TearDown closes the container before the
    // members are destroyed.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 filmA_ = 0, filmB_ = 0, serieS_ = 0;
};

} // namespace

// These functions are pure, so the test needs no fixture, database or window.
TEST(Carriere, FusionParAnneeLeFilmGagneLEgaliteSansAnneeALaFin)
{
    const auto film = [](const char *t, std::optional<qint64> annee) {
        VodItem f;
        f.cleanName = QString::fromLatin1(t);
        f.year = annee;
        return f;
    };
    const auto serie = [](const char *t, std::optional<qint64> annee) {
        SeriesItem s;
        s.cleanName = QString::fromLatin1(t);
        s.year = annee;
        return s;
    };
    struct Cas {
        OeuvresLiees oeuvres;
        const char *ordre;
    };
    // Both input lists are already newest first, and the merge interleaves them by year. In the
    // first case 2021 comes first, then the film wins the 2020 tie, and the film without a year
    // goes last. In the final case s1995 precedes f1990, so a film is preferred only when the
    // years are equal.
    const Cas cas[] = {
        {{{film("f2020", 2020), film("fsans", std::nullopt)}, {serie("s2021", 2021), serie("s2020", 2020)}},
         "s2021 f2020 s2020 fsans"},
        {{{film("fsans", std::nullopt)}, {serie("ssans", std::nullopt)}}, "fsans ssans"},
        {{{}, {serie("s1", 1999)}}, "s1"},
        {{{film("f1", 1999), film("f0", 1990)}, {}}, "f1 f0"},
        {{{film("f1990", 1990)}, {serie("s1995", 1995), serie("ssans", std::nullopt)}}, "s1995 f1990 ssans"},
    };
    for (const Cas &c : cas) {
        QStringList ordre;
        for (const OeuvreDePersonne &o : fusionnerLesOeuvres(c.oeuvres))
            ordre << o.titre;
        EXPECT_EQ(ordre.join(u' '), QString::fromLatin1(c.ordre));
    }
    // The profile id is part of the key, because the same person has different seen ticks for
    // different profiles. A missing profile is spelled "null".
    EXPECT_EQ(cleDeLaCarriere(QStringLiteral("Zoé"), 4), QStringLiteral("personne|Zoé|4"));
    EXPECT_EQ(cleDeLaCarriere(QStringLiteral("Zoé"), std::nullopt), QStringLiteral("personne|Zoé|null"));
    // The accent becomes its two UTF-8 bytes, %C3%A9, and the ampersand becomes %26; left bare, it
    // would start a second query parameter and cut the name short.
    EXPECT_EQ(rechercheDeLaPersonne(QStringLiteral("Zoé Actrice & co")), QStringLiteral("/search?q=Zo%C3%A9%20Actrice%20%26%20co"));
    struct Texte {
        qint64 n;
        const char *fr, *en;
    };
    // Zero is where the languages part: French keeps the singular, English takes the plural.
    for (const Texte &t : {Texte{0, "0 titre", "0 titles"}, Texte{1, "1 titre", "1 title"},
                           Texte{2, "2 titres", "2 titles"}}) {
        EXPECT_EQ(texteDuCompteDeTitres(t.n, QStringLiteral("fr")), QString::fromUtf8(t.fr));
        EXPECT_EQ(texteDuCompteDeTitres(t.n, QStringLiteral("en")), QString::fromUtf8(t.en));
    }
    OeuvreDePersonne o;
    // 7.84 is shown with one decimal, so 7,8 in French and 7.8 in English.
    o.note = 7.84;
    o.annee = 2020;
    EXPECT_EQ(sousTitreDOeuvre(o, QStringLiteral("fr")), QStringLiteral("Note 7,8 · 2020"));
    EXPECT_EQ(sousTitreDOeuvre(o, QStringLiteral("en")), QStringLiteral("Rating 7.8 · 2020"));
    // A rating of 0 counts as no rating, so only the year is left. Once the year is gone too, the
    // result is an empty optional rather than an empty string.
    o.note = 0;
    EXPECT_EQ(sousTitreDOeuvre(o, QStringLiteral("fr")), QStringLiteral("2020"));
    o.annee.reset();
    EXPECT_EQ(sousTitreDOeuvre(o, QStringLiteral("fr")), std::nullopt);
}

// Jean's page from the real worker: A in both rails and counted once, the
// film before the series of the same year, B without a year last; a watch
// change puts the tick on A without leaving the page; a card opens its record.
TEST_F(PageDeLaPersonne, LesDeuxRailsEtLeCompte)
{
    // The profile is set before the window opens, so the key already ends with 1 when it is
    // checked below.
    activer(1);
    struct Cas {
        const char *langue, *fait, *realise, *avec;
    };
    const Cas cas[] = {{"fr", "3 titres", "Réalisé par Jean Réal", "Avec Jean Réal"},
                       {"en", "3 titles", "Directed by Jean Réal", "With Jean Réal"}};
    // The watch row added during the French pass stays in the database, so the English pass must
    // see Alpha ticked from its first answer.
    bool premier = true;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene(QStringLiteral("Jean Réal")));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PersonPageState *e = etat(f);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->cle(), QStringLiteral("personne|Jean Réal|1"));
        ASSERT_TRUE(attendreQue([&] { return e->charge(); }, 15000));
        EXPECT_EQ(e->fait(), QString::fromUtf8(c.fait));
        // The first pass has no watch row yet; it adds one.
        const QString a = premier ? QStringLiteral("Alpha") : QStringLiteral("Alpha+vu");
        EXPECT_EQ(titres(e->realise()), QStringList{a});
        EXPECT_EQ(titres(e->joue()), (QStringList{a, QStringLiteral("Sierra"), QStringLiteral("Bravo")}));
        EXPECT_EQ(f.item(QStringLiteral("railRealise"))->property("titre").toString(), QString::fromUtf8(c.realise));
        EXPECT_EQ(f.item(QStringLiteral("railAvec"))->property("titre").toString(), QString::fromUtf8(c.avec));
        EXPECT_FALSE(f.item(QStringLiteral("personneVide"))->isVisible());
        if (premier) {
            premier = false;
            // The film's watch key is "v:f" followed by its catalogue id. The key must have this
            // form for the row to be matched to Alpha.
            db_->connexion().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                                     "watched, updated_at) VALUES (1, 'vod', ?, 0, 1, 0);"),
                                      {QStringLiteral("v:f%1").arg(filmA_)});
            // The row above was written with plain SQL, which tells the page nothing. Raising the
            // version is what makes the open page compute its rails again.
            conteneurCourant()->monter(watchVersionProvider);
            // The wait is on the titles and not on charge(), which is already true from the first
            // answer and would let the check run too early.
            ASSERT_TRUE(attendreQue([&] { return titres(e->realise()) == QStringList{QStringLiteral("Alpha+vu")}; },
                                    15000))
                << titres(e->realise()).join(u',').toStdString();
        }
        // Leaves the window time to settle before the capture; no assertion depends on this delay.
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("personne_%1").arg(QLatin1String(c.langue)));
    }
    FenetreQml f(scene(QStringLiteral("Jean Réal")));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // The memo answers at once on a second visit.
    ASSERT_TRUE(etat(f)->charge());
    // Puts the router on the person's address, so that the change of address seen after the click
    // can only come from the card.
    TorvRouteur::instance()->go(QStringLiteral("/person/Jean%20R%C3%A9al"));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("joue:1")) != nullptr; }));
    // Index 1 of the "Avec" rail is Sierra, after Alpha at 0, so the expected address is the one
    // of a series.
    cliquer(f, QStringLiteral("joue:1"));
    EXPECT_TRUE(attendreQue([&] {
        return TorvRouteur::instance()->emplacement() == QStringLiteral("/series/%1").arg(serieS_);
    })) << TorvRouteur::instance()->emplacement().toStdString();
    TorvRouteur::instance()->go(QStringLiteral("/person/Jean%20R%C3%A9al"));
    // The same opening is tried from the keyboard, on the other rail: its only card is Alpha,
    // hence a film address.
    f.item(QStringLiteral("realise:0"))->forceActiveFocus();
    QTest::keyClick(f.fenetre(), Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] {
        return TorvRouteur::instance()->emplacement() == QStringLiteral("/movie/%1").arg(filmA_);
    })) << TorvRouteur::instance()->emplacement().toStdString();
}

// Someone the catalogue does not know, without a profile: "0 titre" / "0
// titles", the key ends with "null", and the button searches for the name.
TEST_F(PageDeLaPersonne, PersonneInconnueSansProfil)
{
    activer(std::nullopt);
    for (const char *langue : {"en", "fr"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(scene(QStringLiteral("Zoé Inconnue")));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        PersonPageState *e = etat(f);
        EXPECT_EQ(e->cle(), QStringLiteral("personne|Zoé Inconnue|null"));
        ASSERT_TRUE(attendreQue([&] { return e->charge(); }, 15000));
        EXPECT_EQ(e->fait(), QLatin1String(langue) == u"fr" ? QStringLiteral("0 titre") : QStringLiteral("0 titles"));
        // The visibility is awaited rather than read at once, since the scene may catch up with
        // the state a little after charge() turns true.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("personneVide"))->isVisible(); }));
        EXPECT_FALSE(f.item(QStringLiteral("railAvec"))->isVisible());
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("personne_vide_%1").arg(QLatin1String(langue)));
        cliquer(f, QStringLiteral("rechercherLaPersonne"));
        EXPECT_TRUE(attendreQue([] {
            return TorvRouteur::instance()->emplacement() == QStringLiteral("/search?q=Zo%C3%A9%20Inconnue");
        })) << TorvRouteur::instance()->emplacement().toStdString();
    }
    // Jean's works show no tick without a profile.
    PersonPageState e;
    // The state is used here without any window: setting the name is enough to send the request to
    // the worker.
    e.setNom(QStringLiteral("Jean Réal"));
    ASSERT_TRUE(attendreQue([&] { return e.charge(); }, 15000));
    EXPECT_EQ(titres(e.joue()), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Sierra"), QStringLiteral("Bravo")}));
}

// The page moves to another name while the first answer is still on its
// way: that answer, arriving afterwards, is not shown.
TEST_F(PageDeLaPersonne, LaReponsePourLAncienNomEstIgnoree)
{
    // The executor is shared with the factory below, whose capture by value keeps it alive for the
    // memo, which takes it by reference.
    auto retenu = std::make_shared<ExecuteurRetenu>();
    Conteneur &k = *conteneurCourant();
    // The replacement has to come before the first setNom, so that both requests reach the held
    // executor and wait there for a chosen answer.
    k.remplacer(memoireDeGesteProvider, [retenu, &k](Creation &) {
        return std::make_shared<MemoireDeGeste>(*retenu, contexteCourant(k));
    });
    activer(1);
    PersonPageState e;
    e.setNom(QStringLiteral("Jean Réal"));
    // Waiting until the request has been received makes sure that one for Jean is really pending
    // when the name changes. Otherwise there might be no late answer to ignore.
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 1; }));
    e.setNom(QStringLiteral("Zoé"));
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 2; }));
    Carriere ancienne;
    // The counts 7 and 2 differ so that the final check tells which answer was kept. Request 0 is
    // the one for Jean, request 1 the one for Zoé.
    ancienne.count = 7;
    retenu->repondreAvec<DemandeCarriere>(0, ancienne);
    // Runs the event loop for a while, so that an answer wrongly accepted would have time to
    // arrive. The page must still be waiting afterwards, not loaded with the old data.
    QTest::qWait(100);
    EXPECT_FALSE(e.charge());
    Carriere nouvelle;
    nouvelle.count = 2;
    retenu->repondreAvec<DemandeCarriere>(1, nouvelle);
    ASSERT_TRUE(attendreQue([&] { return e.charge(); }));
    EXPECT_EQ(e.compte(), 2);
}
