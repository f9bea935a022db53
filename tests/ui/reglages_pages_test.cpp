// labels: ui db
// The playback, home and content settings pages and the category filter of
// one source, against the real key-value and hidden-category tables, the
// gesture worker's memo and the one-shot write worker. Real windows, keys and
// clicks; French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/navigateur.h"
#include "app/nom_de_source.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/settings/contenu_reglages.h"
#include "features/settings/lecture_accueil_reglages.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/scene_du_navigateur.h"

#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Exercises the settings pages from the outside: the first test runs their pure display functions
// against tables, and the others share a fixture that shows a page in a window. Each fixture test
// gets a fresh database, container and router state, and montrer then opens a route and waits for
// its page. Input goes in as clicks, key presses or rows written straight to the tables; results
// are read from properties of items found by objectName, from stored rows and from provider
// values. Writes can land after the click that caused them, so most checks poll with attendreQue.
// Language and data are set before the page is shown, and steps inside a test build on what
// earlier ones stored.
TEST(ReglesDesPagesDeReglages, ValeursMontreesEtTextes)
{
    // The nearest offered delay; a tie keeps the smaller.
    const std::pair<int, int> delais[] = {{7, 8}, {6, 5}, {12, 10}, {20, 15}, {1, 3}, {8, 8}, {-4, 3}, {9, 8}, {100, 15}};
    // 9 is one away from both 8 and 10 and gives 8, while 12 is two from 10 and three from 15 and
    // gives 10. Values outside the range end at its bounds: -4 gives 3 and 100 gives 15.
    for (const auto &[stocke, montre] : delais)
        EXPECT_EQ(delaiMontre(stocke), montre) << stocke;
    // Rotation as read (2 reads as 4, 90 as 60): not offered, 8 is shown.
    for (const auto &[lue, montree] : std::vector<std::pair<int, int>>{{4, 8}, {60, 8}, {0, 0}, {12, 12}})
        EXPECT_EQ(rotationMontree(lue), montree) << lue;
    // An offered expiry is kept as it is. Any other falls back to 0, which the page shows as
    // Never, and is not moved to a neighbour as the delays are.
    EXPECT_EQ(expirationMontree(30), 30);
    EXPECT_EQ(expirationMontree(3), 0);
    // The result has to be the exact text of an offered size, because that text is what gets
    // stored. 1.3 becomes "1.0", not the closer 1.2 that the home page offers as Large.
    EXPECT_EQ(tailleMontree(1.0), QStringLiteral("1.0"));
    EXPECT_EQ(tailleMontree(0.85), QStringLiteral("0.85"));
    EXPECT_EQ(tailleMontree(1.3), QStringLiteral("1.0"));
    // A known rail gets a label in the chosen language; an unknown key such as "autre" comes back
    // unchanged, so the row still has a text.
    EXPECT_EQ(_railLabel(QStringLiteral("top_movies"), true), QStringLiteral("Top 10 des films sur QUELSO"));
    EXPECT_EQ(_railLabel(QStringLiteral("autre"), false), QStringLiteral("autre"));

    struct Cas {
        qint64 n, v;
        bool fr;
        const char *texte;
    };
    // Zero is singular in French and plural in English: "0 catégorie" against "0 categories". In
    // French "visible" agrees with its own count, so 3 and 2 give "2 visibles", while the English
    // word does not change.
    const Cas resumes[] = {
        {0, 0, true, "0 catégorie · 0 visible"},   {1, 1, true, "1 catégorie · 1 visible"},
        {3, 2, true, "3 catégories · 2 visibles"}, {0, 0, false, "0 categories · 0 visible"},
        {1, 1, false, "1 category · 1 visible"},   {3, 2, false, "3 categories · 2 visible"},
    };
    for (const Cas &c : resumes)
        EXPECT_EQ(resumeDuFiltre(c.n, c.v, c.fr), QString::fromUtf8(c.texte));
    EXPECT_EQ(elementsDeCategorie(1, true), QStringLiteral("1 élément"));
    EXPECT_EQ(elementsDeCategorie(2, false), QStringLiteral("2 items"));
    // English "series" has one form for both numbers, so "1 series" is the expected text, while
    // "movie" and "film" do take a plural.
    EXPECT_EQ(texteDesTotaux(1, 1, true), QStringLiteral("1 film · 1 série"));
    EXPECT_EQ(texteDesTotaux(1, 1, false), QStringLiteral("1 movie · 1 series"));
    EXPECT_EQ(texteDesTotaux(2, 3, true), QStringLiteral("2 films · 3 séries"));
}

// Fixture that owns the database, the container's lifetime and the window for one test. Its
// helpers fall into three groups: finding items by objectName, acting on them as a user would, and
// reading or writing the tables behind the page.
class PagesDeReglages : public AvecJournal {
protected:
    // Runs once before the first test of the fixture, not before each one, so the fonts are
    // already registered whenever a page is laid out.
    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        // The base is set up first and torn down last, so everything this fixture opens lives
        // within the base's span.
        AvecJournal::SetUp();
        langue("fr");
        // The router is a process-wide singleton, so the location left by an earlier test has to
        // be dropped here.
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        // The container receives a raw pointer to the database, so the database must be opened
        // before it and must outlive it.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // Describes an application that has finished starting, with sources present and a
        // non-child profile entered, so that going to a settings path is not redirected elsewhere.
        // No active profile object is set here; a test that needs one puts it in
        // activeProfileProvider itself.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    }
    void TearDown() override
    {
        // Teardown runs against the direction of the dependencies: the window goes first because
        // its items use the container, then the container because it holds the raw database
        // pointer, and the database only after both.
        fenetre_.reset();
        fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        langue("fr");
        db_.reset();
        AvecJournal::TearDown();
    }

    // Sets the language on a process-wide singleton, which is why TearDown puts French back. Tests
    // call it before montrer so that the page is built in that language.
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    // Usable only between creerLeConteneur and fermerLeConteneur, since it dereferences the
    // current container without a check.
    Conteneur &k() { return *conteneurCourant(); }

    // Opens a route in a new window and waits for the page whose objectName is ecran. It can be
    // called several times in a test: the database and container stay, but item pointers taken
    // from the previous window become invalid. A failed ASSERT in here leaves only this helper,
    // not the calling test.
    void montrer(const QString &ou, const char *ecran, QSize taille = {1180, 740})
    {
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        fenetre_->fenetre()->resize(taille);
        // The route is chosen before the loader is made active, so the navigator starts on the
        // wanted page and not on another one first.
        TorvRouteur::instance()->go(ou);
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
        // page() is null until the navigator has a top page, so the condition tests it before
        // reading the name. On a timeout the message gives the route actually reached and the
        // journal.
        ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String(ecran); }, 10000))
            << TorvRouteur::instance()->emplacement().toStdString() << "\n" << journal().join(u'\n').toStdString();
        // Lets the event loop run a little longer, so that layout and pending bindings settle
        // before a test measures or clicks.
        QTest::qWait(50);
    }
    // Finds the settings page inside whatever the navigator has on top. It returns null while the
    // window, the navigator or its top page does not exist, so callers that poll must check the
    // result.
    QQuickItem *page() const
    {
        if (!fenetre_)
            return nullptr;
        auto *racine = qobject_cast<TorvNavigateur *>(fenetre_->item(QStringLiteral("navigateurRacine")));
        QQuickItem *sommet = racine ? racine->pageDuSommet() : nullptr;
        if (!sommet)
            return nullptr;
        // The wanted page may sit deeper than the top item, so the known names are searched for in
        // turn. When none matches, the top item itself is returned; a test for another settings
        // page may therefore need its name added here.
        for (const char *nom : {"PlaybackSettingsPage", "HomeSettingsPage", "ContentSettingsPage", "ContentFilterPage",
                                "SourcesSettingsPage"})
            if (QQuickItem *p = chercher(sommet, QString::fromLatin1(nom)))
                return p;
        return sommet;
    }
    // Depth-first search that returns the first match, or null. It follows childItems, the visual
    // tree, and not QObject children, because delegates created by a Repeater or a list are
    // reliably found only through their visual parent. The starting item must not be null.
    static QQuickItem *chercher(QQuickItem *depuis, const QString &nom)
    {
        if (depuis->objectName() == nom)
            return depuis;
        for (QQuickItem *enfant : depuis->childItems())
            if (QQuickItem *trouve = chercher(enfant, nom))
                return trouve;
        return nullptr;
    }
    // Searches the whole window, not just the current page, and needs a window to exist. A name
    // that is not found gives null, which tests use to wait for rows that appear once their data
    // is in.
    QQuickItem *trouver(const QString &nom) const { return fenetre_->item(nom); }
    // Scrolls the page so that the item is in view.
    static void amenerEnVue(QQuickItem *item)
    {
        // Climbs to the nearest scrolling ancestor. The check is by class name because
        // QQuickFlickable has no public C++ header; inherits also accepts derived types such as
        // ListView. An item outside any scrolling view needs no move and is left alone.
        QQuickItem *vue = item->parentItem();
        while (vue && !vue->inherits("QQuickFlickable"))
            vue = vue->parentItem();
        if (!vue)
            return;
        auto *contenu = vue->property("contentItem").value<QQuickItem *>();
        // Measured in the content item's coordinates, the same ones contentY uses, so the two can
        // be compared directly.
        const double y = item->mapToItem(contenu, QPointF(0, 0)).y();
        const double haut = vue->property("contentY").toDouble();
        // The item must lie at least 40 pixels inside both edges; otherwise it is placed a third
        // of the way down. With a view 600 high at contentY 0, an item at 700 with height 50 ends
        // at 750, past 560, so contentY becomes 500 and the item shows at 200. The lower bound
        // keeps the top margin reachable.
        if (y < haut + 40 || y + item->height() > haut + vue->height() - 40)
            vue->setProperty("contentY", std::max(-vue->property("topMargin").toDouble(), y - vue->height() / 3));
        QTest::qWait(50);
    }
    void cliquerSur(QQuickItem *item)
    {
        // A null item fails here, so callers can pass the result of puce directly without checking
        // it.
        ASSERT_TRUE(item);
        amenerEnVue(item);
        // Computed after the scroll, since scrolling moves the item in the scene. The click is
        // sent to the window at that point and not to the item, so a disabled control treats it as
        // it would a real press.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, centre.toPoint());
    }
    void cliquer(const QString &nom)
    {
        QQuickItem *item = trouver(nom);
        // Checked here as well as in cliquerSur so that the failure message carries the missing
        // name.
        ASSERT_TRUE(item) << nom.toStdString();
        cliquerSur(item);
    }
    // Collects the chips two levels below the segments item, in visual order. A chip is recognised
    // by having a libelle property; other children on that level are skipped.
    static QList<QQuickItem *> puces(QQuickItem *segments)
    {
        QList<QQuickItem *> liste;
        for (QQuickItem *enfant : segments->childItems())
            for (QQuickItem *puce : enfant->childItems())
                if (puce->property("libelle").isValid())
                    liste << puce;
        return liste;
    }
    // The chip labelled `libelle` in the segments named `segments`.
    QQuickItem *puce(const QString &segments, const QString &libelle) const
    {
        QQuickItem *s = trouver(QStringLiteral("segments:") + segments);
        if (!s)
            return nullptr;
        for (QQuickItem *enfant : puces(s))
            if (enfant->property("libelle").toString() == libelle)
                return enfant;
        return nullptr;
    }
    // The label of the selected chip ("" when none is).
    QString choisie(const QString &segments) const
    {
        QQuickItem *s = trouver(QStringLiteral("segments:") + segments);
        // "?" stands for segments that were not found, which keeps that case apart from the empty
        // text returned when the segments exist but no chip is selected.
        if (!s)
            return QStringLiteral("?");
        for (QQuickItem *enfant : puces(s))
            if (enfant->property("selectionnee").toBool())
                return enfant->property("libelle").toString();
        return {};
    }
    // A missing switch reads as off, so only a true result also shows that the item exists.
    bool basculeOn(const QString &nom) const
    {
        QQuickItem *b = trouver(QStringLiteral("bascule:") + nom);
        return b && b->property("checked").toBool();
    }
    // Puts the keyboard focus on a row's text and presses OK.
    void activerAuClavier(const QString &rangee)
    {
        QQuickItem *r = trouver(rangee);
        ASSERT_TRUE(r) << rangee.toStdString();
        // A row holds a text part beside its switch, and the keyboard focus belongs on the text
        // part. That is what makes this a test of the row's own action, apart from clicking the
        // switch.
        QQuickItem *texte = chercher(r, QStringLiteral("texteDeRangee"));
        ASSERT_TRUE(texte);
        texte->forceActiveFocus(Qt::TabFocusReason);
        // The key goes to whatever item has active focus, so it must not be sent before the focus
        // has really arrived.
        ASSERT_TRUE(attendreQue([&] { return texte->hasActiveFocus(); }));
        fenetre_->taper(Qt::Key_Return);
    }
    // Reads the table directly, past the preference providers. An empty optional means the row
    // does not exist, which is different from a row holding an empty text.
    std::optional<QString> kv(const QString &cle) { return db_->getKv(cle); }
    int lignesDe(const QString &sql)
    {
        // Takes the first column of the first row, so the query must return at least one row.
        // COUNT(*) does so even on an empty table.
        return int(db_->connexion().lire(sql)[0][0].entier());
    }
    void capturer(const QString &nom)
    {
        // Gives running transitions time to finish, so that the picture shows the page at rest.
        QTest::qWait(250);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }
    void poserKv(const QString &cle, const QString &valeur)
    {
        // Writes the row without going through the preferences, so no stamp is added and no
        // version is raised, then makes prefsProvider forget what it had read. The page on screen
        // follows only once the caller raises prefsVersionProvider.
        db_->setKv(cle, valeur);
        k().lire(prefsProvider).oublier();
    }

    qint64 ajouterSource(const QString &nom)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES (?, 'm3u', 'http://127.0.0.1:9/l.m3u', 0);"),
                                  {ValeurSql(nom)});
        // SQLite remembers only the latest insert on a connection, so the id must be read before
        // anything else is inserted.
        return db_->connexion().dernierIdInsere();
    }
    void ajouterCategorie(qint64 source, const char *genre, const char *id, const QString &nom, int sort)
    {
        // A category is told apart by source, kind and cat_id together, so the same cat_id can be
        // used again under another kind. sort carries its place in the list.
        db_->connexion().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) VALUES (?, ?, ?, ?, ?);"),
                                  {ValeurSql(source), ValeurSql(QString::fromLatin1(genre)),
                                   ValeurSql(QString::fromLatin1(id)), ValeurSql(nom), ValeurSql(qint64(sort))});
    }
    void ajouterFilm(qint64 source, const QString &nom, const char *cat)
    {
        // The name also serves as stream_id and, in lower case, as clean_name and group_key, so
        // films meant to count separately need different names. SQLite's built-in lower changes
        // ASCII letters only.
        db_->connexion().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, cat_id) "
                                                 "VALUES (?, ?, ?, lower(?), lower(?), ?);"),
                                  {ValeurSql(source), ValeurSql(nom), ValeurSql(nom), ValeurSql(nom), ValeurSql(nom),
                                   ValeurSql(QString::fromLatin1(cat))});
    }
    void ajouterSerie(qint64 source, const QString &nom, const char *cat)
    {
        // Same scheme as ajouterFilm, with the name reused as series_id. No category row is
        // required for cat to be stored.
        db_->connexion().executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, cat_id) "
                                                 "VALUES (?, ?, ?, lower(?), lower(?), ?);"),
                                  {ValeurSql(source), ValeurSql(nom), ValeurSql(nom), ValeurSql(nom), ValeurSql(nom),
                                   ValeurSql(QString::fromLatin1(cat))});
    }
    int lignesJournal(const QString &morceau) const
    {
        // Counts matching lines, not occurrences: a line that contains the text twice still adds
        // one.
        int n = 0;
        for (const QString &l : journal())
            n += l.contains(morceau) ? 1 : 0;
        return n;
    }

    // The engine is declared first and so is destroyed last, after the database and the window.
    // TearDown still resets those two by hand, because the container has to be closed between
    // them.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

} // namespace

// Starts from an empty preference table, then feeds in stored values, then changes settings by
// click and by keyboard. The language loop ends on the English page, which stays open for all
// later steps; that is why they look for "Yes" and "300s".
TEST_F(PagesDeReglages, LectureMontreLesDefautsEtEcritSesCles)
{
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        montrer(QStringLiteral("/settings/playback"), "PlaybackSettingsPage");
        for (const char *b : {"autoResume", "autoNext", "sousTitres"})
            EXPECT_TRUE(basculeOn(QString::fromLatin1(b))) << b;
        EXPECT_FALSE(basculeOn(QStringLiteral("rendu")));
        EXPECT_EQ(choisie(QStringLiteral("delai")), QStringLiteral("5 s"));
        EXPECT_EQ(choisie(QStringLiteral("format")), QStringLiteral("HLS (m3u8)"));
        EXPECT_EQ(choisie(QStringLiteral("apercu")), QStringLiteral("Auto"));
        // The two seek steps drop the space before the unit in English, whereas the delay reads "5
        // s" in both languages.
        EXPECT_EQ(choisie(QStringLiteral("pas")), fr ? QStringLiteral("10 s") : QStringLiteral("10s"));
        EXPECT_EQ(choisie(QStringLiteral("grandPas")), fr ? QStringLiteral("60 s") : QStringLiteral("60s"));
        // No profile: the spoiler switch is off, dimmed and inert.
        QQuickItem *spoiler = trouver(QStringLiteral("bascule:spoiler"));
        ASSERT_TRUE(spoiler);
        EXPECT_FALSE(spoiler->property("checked").toBool());
        EXPECT_FALSE(spoiler->isEnabled());
        EXPECT_DOUBLE_EQ(spoiler->opacity(), 0.4);
        // No section is titled as the page itself.
        for (QQuickItem *section : page()->findChildren<QQuickItem *>())
            if (section->property("title").isValid() && section != page()) {
                EXPECT_NE(section->property("title").toString(), page()->property("title").toString())
                    << section->objectName().toStdString();
            }
        EXPECT_EQ(trouver(QStringLiteral("sectionBarreDeLecture"))->property("title").toString(),
                  fr ? QStringLiteral("Barre de lecture") : QStringLiteral("Timeline"));
        capturer(QStringLiteral("reglages-lecture-%1").arg(QLatin1String(code)));
    }

    // Stored values and how they read.
    struct Cas {
        const char *cle, *valeur, *segments, *montre;
    };
    // The comparison of stored words is case-sensitive: "TS" is not "ts" and falls back to HLS,
    // and "Oui" falls back to Auto. A delay is moved to the nearest choice, but a seek step of 7
    // matches no chip and leaves none selected. The last delay written is 1, and the autoplay step
    // further down relies on it.
    const Cas lus[] = {
        {"pref.auto_next_delay", "7", "delai", "8 s"},  {"pref.auto_next_delay", "12", "delai", "10 s"},
        {"pref.auto_next_delay", "20", "delai", "15 s"}, {"pref.auto_next_delay", "1", "delai", "3 s"},
        {"pref.live_format", "TS", "format", "HLS (m3u8)"}, {"pref.live_format", "ts", "format", "MPEG-TS"},
        {"pref.apercu_defilement", "non", "apercu", "No"}, {"pref.apercu_defilement", "Oui", "apercu", "Auto"},
        {"pref.seek_step", "7", "pas", ""},
    };
    for (const Cas &c : lus) {
        SCOPED_TRACE(std::string(c.cle) + "=" + c.valeur);
        poserKv(QString::fromLatin1(c.cle), QString::fromLatin1(c.valeur));
        // poserKv changed the table behind the page's back; raising the version is what makes the
        // page read its preferences again.
        k().monter(prefsVersionProvider);
        EXPECT_TRUE(attendreQue([&] { return choisie(QString::fromLatin1(c.segments)) == QString::fromLatin1(c.montre); }))
            << choisie(QString::fromLatin1(c.segments)).toStdString();
    }
    // This key counts as on when it holds "1", the text the switch writes below; "true" reads as
    // off.
    poserKv(QStringLiteral("hw_render"), QStringLiteral("true"));
    k().monter(prefsVersionProvider);
    // The switch was off already, so there is no change to wait for. The fixed pause gives a wrong
    // change time to appear.
    QTest::qWait(50);
    EXPECT_FALSE(basculeOn(QStringLiteral("rendu")));

    // The two direct keys: no stamp, no version raised, the page follows.
    const int version = k().lire(prefsVersionProvider);
    cliquer(QStringLiteral("bascule:rendu"));
    ASSERT_TRUE(attendreQue([&] { return basculeOn(QStringLiteral("rendu")); }));
    EXPECT_EQ(kv(QStringLiteral("hw_render")), QStringLiteral("1"));
    cliquerSur(puce(QStringLiteral("apercu"), QStringLiteral("Yes")));
    ASSERT_TRUE(attendreQue([&] { return choisie(QStringLiteral("apercu")) == QLatin1String("Yes"); }));
    // The stored word is "oui" even when the chip was pressed in English: labels are translated,
    // stored values are not.
    EXPECT_EQ(kv(QStringLiteral("pref.apercu_defilement")), QStringLiteral("oui"));
    EXPECT_EQ(k().lire(prefsVersionProvider), version);
    EXPECT_FALSE(kv(QStringLiteral("pref.at.apercu_defilement")));

    // A segment writes through the preferences: a stamp and a new version.
    cliquerSur(puce(QStringLiteral("grandPas"), QStringLiteral("300s")));
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.seek_step_long")) == QStringLiteral("300"); }));
    // The stamp's key is "pref.at." followed by the preference's name without its own "pref.", so
    // pref.seek_step_long is stamped under pref.at.seek_step_long.
    EXPECT_TRUE(kv(QStringLiteral("pref.at.seek_step_long")));
    EXPECT_GT(k().lire(prefsVersionProvider), version);

    // Autoplay off by the keyboard: the delay dims and ignores presses; the stored delay stays.
    activerAuClavier(QStringLiteral("autoNext"));
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.auto_next")) == QStringLiteral("false"); }));
    QQuickItem *delai = trouver(QStringLiteral("segments:delai"));
    ASSERT_TRUE(attendreQue([&] { return !delai->isEnabled(); }));
    EXPECT_DOUBLE_EQ(delai->opacity(), 0.4);
    cliquerSur(puce(QStringLiteral("delai"), QStringLiteral("15 s")));
    // Nothing is expected to happen, so there is no condition to poll; the pause leaves room for a
    // write that should not come.
    QTest::qWait(100);
    // Still the 1 from the table above, although the page shows it as "3 s". Showing the nearest
    // choice never rewrites the stored value.
    EXPECT_EQ(kv(QStringLiteral("pref.auto_next_delay")), QStringLiteral("1"));
    // Arrow Up from the autoplay row reaches auto resume, and OK turns it off.
    fenetre_->taper(Qt::Key_Up);
    // The key acts on whichever row has the focus, so the change of pref.auto_resume below is what
    // proves that Arrow Up moved there.
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.auto_resume")) == QStringLiteral("false"); }));
}

// The spoiler setting belongs to the profile, not to the key-value table, so the test makes a
// profile active before the page opens and follows its spoilerGuard flag.
TEST_F(PagesDeReglages, LAntiSpoilerChangeLeProfilActif)
{
    Repo &repo = k().lire(repoProvider);
    const qint64 id = repo.addProfile(QStringLiteral("Léa"));
    std::optional<Profile> profil;
    // The profile is read back from the repository and not built by hand, so it carries the stored
    // defaults, including a spoiler guard that starts on.
    for (const Profile &p : repo.profiles())
        if (p.id == id)
            profil = p;
    ASSERT_TRUE(profil);
    ASSERT_TRUE(profil->spoilerGuard);
    k().poser(activeProfileProvider, profil);
    langue("en");
    montrer(QStringLiteral("/settings/playback"), "PlaybackSettingsPage");
    ASSERT_TRUE(attendreQue([&] { return basculeOn(QStringLiteral("spoiler")); }));
    EXPECT_TRUE(trouver(QStringLiteral("bascule:spoiler"))->isEnabled());
    cliquer(QStringLiteral("bascule:spoiler"));
    ASSERT_TRUE(attendreQue([&] { return !basculeOn(QStringLiteral("spoiler")); }));
    ASSERT_TRUE(k().lire(activeProfileProvider));
    EXPECT_FALSE(k().lire(activeProfileProvider)->spoilerGuard);
    // Only the flag may change; the rest of the active profile has to survive the update.
    EXPECT_EQ(k().lire(activeProfileProvider)->name, QStringLiteral("Léa"));
    // The row itself writes the opposite of the present flag.
    activerAuClavier(QStringLiteral("spoiler"));
    ASSERT_TRUE(attendreQue([&] { return k().lire(activeProfileProvider)->spoilerGuard; }));
    // Read again from the repository, which shows that the flag was stored and not merely changed
    // in the active profile.
    for (const Profile &p : repo.profiles())
        if (p.id == id) {
            EXPECT_TRUE(p.spoilerGuard);
        }
}

// Follows one stored list of rails through its defaults, its one-time migration and several
// reorderings, then checks the other home settings. As in the playback test, the English page from
// the end of the loop is used for the rest.
TEST_F(PagesDeReglages, AccueilLitSesDefautsEtRangeLesRails)
{
    const QStringList rails = {"resume", "favorites", "nouveautes", "recent_movies", "top_movies", "recent_series", "top_series"};
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        montrer(QStringLiteral("/settings/home"), "HomeSettingsPage");
        for (const QString &r : rails)
            EXPECT_TRUE(basculeOn(QStringLiteral("rail:") + r)) << r.toStdString();
        EXPECT_EQ(choisie(QStringLiteral("expiration")), fr ? QStringLiteral("Jamais") : QStringLiteral("Never"));
        EXPECT_EQ(choisie(QStringLiteral("rotation")), QStringLiteral("8 s"));
        EXPECT_EQ(choisie(QStringLiteral("taille")), fr ? QStringLiteral("Normale") : QStringLiteral("Normal"));
        EXPECT_TRUE(basculeOn(QStringLiteral("titres")));
        capturer(QStringLiteral("reglages-accueil-%1").arg(QLatin1String(code)));
    }
    // Showing the page with nothing stored must not write the default list; a row appears only
    // through a change or the migration.
    EXPECT_FALSE(kv(QStringLiteral("pref.home_rails")));

    // A list stored before the new-releases rail, without the marker: shown on and rewritten once.
    poserKv(QStringLiteral("pref.home_rails"), QStringLiteral(R"(["resume","top_series"])"));
    k().monter(prefsVersionProvider);
    // The marker row records that the migration has been done. It is waited for first, so that the
    // rewritten list can then be read.
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("migration_rail_nouveautes")) == QStringLiteral("1"); }));
    EXPECT_TRUE(basculeOn(QStringLiteral("rail:nouveautes")));
    EXPECT_FALSE(basculeOn(QStringLiteral("rail:favorites")));
    // The new rail is appended and the existing order is kept: resume and top_series stay in
    // front, nouveautes comes last.
    EXPECT_EQ(kv(QStringLiteral("pref.home_rails")), QStringLiteral(R"(["resume","top_series","nouveautes"])"));

    // Hiding then showing a rail moves it to the end; each change stamps it.
    cliquer(QStringLiteral("bascule:rail:resume"));
    ASSERT_TRUE(attendreQue([&] { return !basculeOn(QStringLiteral("rail:resume")); }));
    EXPECT_TRUE(kv(QStringLiteral("pref.at.rail.resume")));
    activerAuClavier(QStringLiteral("rail:resume"));
    ASSERT_TRUE(attendreQue([&] { return basculeOn(QStringLiteral("rail:resume")); }));
    // Hiding resume leaves top_series and nouveautes, and showing it again appends it, so it moves
    // from first place to last.
    EXPECT_EQ(kv(QStringLiteral("pref.home_rails")), QStringLiteral(R"(["top_series","nouveautes","resume"])"));
    // Stamps are kept per rail, under pref.at.rail, and the list as a whole gets none.
    EXPECT_FALSE(kv(QStringLiteral("pref.at.home_rails")));
    // Once the marker exists, hiding the new releases sticks.
    cliquer(QStringLiteral("bascule:rail:nouveautes"));
    // Without the marker the migration would put this rail straight back. With it, a list lacking
    // nouveautes is taken as the user's choice.
    ASSERT_TRUE(attendreQue([&] { return !basculeOn(QStringLiteral("rail:nouveautes")); }));
    EXPECT_TRUE(kv(QStringLiteral("pref.at.rail.nouveautes")));

    // "null" with no marker: the new releases alone.
    db_->supprimerKv(QStringLiteral("migration_rail_nouveautes"));
    poserKv(QStringLiteral("pref.home_rails"), QStringLiteral("null"));
    k().monter(prefsVersionProvider);
    // resume was on just before, so its going off shows that the page has read the new value.
    // "null" holds no rails, and the migration then adds nouveautes.
    ASSERT_TRUE(attendreQue([&] { return !basculeOn(QStringLiteral("rail:resume")); }));
    for (const QString &r : rails)
        EXPECT_EQ(basculeOn(QStringLiteral("rail:") + r), r == QLatin1String("nouveautes")) << r.toStdString();

    // Stored values out of the offered lists show the default segment.
    struct Cas {
        const char *cle, *valeur, *segments, *montre;
    };
    // A rotation of 2 reads as 4 and 90 as 60; neither is offered, so 8 is shown, while 0 is a
    // real choice, Off. Sizes are compared as numbers, so "1.00" is Normal. An expiry of 9 is not
    // offered and shows Never, and 15 is kept.
    const Cas lus[] = {
        {"pref.hero_rotation_s", "2", "rotation", "8 s"},   {"pref.hero_rotation_s", "90", "rotation", "8 s"},
        {"pref.hero_rotation_s", "0", "rotation", "Off"},   {"pref.poster_scale", "1.00", "taille", "Normal"},
        {"pref.poster_scale", "1.2", "taille", "Large"},    {"pref.resume_expiry_days", "9", "expiration", "Never"},
        {"pref.resume_expiry_days", "15", "expiration", "15 days"},
    };
    for (const Cas &c : lus) {
        SCOPED_TRACE(std::string(c.cle) + "=" + c.valeur);
        poserKv(QString::fromLatin1(c.cle), QString::fromLatin1(c.valeur));
        k().monter(prefsVersionProvider);
        EXPECT_TRUE(attendreQue([&] { return choisie(QString::fromLatin1(c.segments)) == QString::fromLatin1(c.montre); }))
            << choisie(QString::fromLatin1(c.segments)).toStdString();
    }
    // The poster size is stored as the offered text.
    cliquerSur(puce(QStringLiteral("taille"), QStringLiteral("Normal")));
    // The table left 1.2 in place, so pressing Normal is a real change. The row receives "1.0",
    // the offered text, and not another spelling of the same number.
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.poster_scale")) == QStringLiteral("1.0"); }));
    cliquerSur(puce(QStringLiteral("taille"), QStringLiteral("Compact")));
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.poster_scale")) == QStringLiteral("0.85"); }));
    EXPECT_TRUE(kv(QStringLiteral("pref.at.poster_scale")));
    activerAuClavier(QStringLiteral("titres"));
    ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.poster_titles")) == QStringLiteral("false"); }));
}

// One source with three film categories and no live or series ones; category 2 is hidden from the
// start by a row inserted directly. The steps run from the opening state to a single tap, both
// bulk buttons and finally refused writes, and each begins from the table the previous one left.
TEST_F(PagesDeReglages, LeFiltreMasqueUneCategorieEtLesEcrituresRatees)
{
    const qint64 id = ajouterSource(QStringLiteral("Maison"));
    ajouterCategorie(id, "vod", "1", QStringLiteral("Action"), 0);
    // The markup in the name is deliberate: the page has to carry it as plain text, which the
    // check on nom further down confirms.
    ajouterCategorie(id, "vod", "2", QStringLiteral("Drame <b>"), 1);
    ajouterCategorie(id, "vod", "3", QStringLiteral("Comédie"), 2);
    ajouterFilm(id, QStringLiteral("Alpha"), "1");
    ajouterFilm(id, QStringLiteral("Bravo"), "1");
    ajouterFilm(id, QStringLiteral("Charlie"), "2");
    ajouterFilm(id, QStringLiteral("Delta"), "3");
    db_->connexion().executer(QStringLiteral("INSERT INTO hidden_categories(source_id, kind, cat_id) VALUES (?, 'vod', '2');"),
                              {ValeurSql(id)});

    montrer(QStringLiteral("/settings/content/%1").arg(id), "ContentFilterPage");
    // No live category: the empty state, both bulk buttons off.
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("aucuneCategorie"))->isVisible(); }));
    EXPECT_FALSE(trouver(QStringLiteral("toutAfficher"))->property("actif").toBool());
    EXPECT_FALSE(trouver(QStringLiteral("toutMasquer"))->property("actif").toBool());
    EXPECT_EQ(trouver(QStringLiteral("resumeDuFiltre"))->property("text").toString(), QStringLiteral("0 catégorie · 0 visible"));
    // The films tab, from the data asked for at opening.
    cliquer(QStringLiteral("onglet:1"));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("categorie:3")) != nullptr; }, 20000));
    // Three categories less the one hidden beforehand leaves two visible.
    EXPECT_EQ(trouver(QStringLiteral("resumeDuFiltre"))->property("text").toString(), QStringLiteral("3 catégories · 2 visibles"));
    EXPECT_FALSE(trouver(QStringLiteral("categorie:2"))->property("visibleDansLApp").toBool());
    EXPECT_EQ(trouver(QStringLiteral("categorie:2"))->property("nom").toString(), QStringLiteral("Drame <b>"));
    // With one category hidden and two visible, both bulk actions have something to do, so both
    // are active.
    EXPECT_TRUE(trouver(QStringLiteral("toutAfficher"))->property("actif").toBool());
    EXPECT_TRUE(trouver(QStringLiteral("toutMasquer"))->property("actif").toBool());
    capturer(QStringLiteral("reglages-filtre-fr"));

    // A tap: shown at once, then stored; the filter counter rises before the catalogue's.
    Conteneur &c = k();
    // Both counters are noted before the tap, because the checks that follow are about how far
    // they rise from here.
    const int filtre = c.lire(filtreVersionProvider), catalogue = c.lire(catalogVersionProvider);
    std::optional<int> filtreAuCatalogue;
    // Records the filter counter at the first change of the catalogue counter, and only then.
    // Reading both afterwards would show that they rose but not which came first.
    const quint64 ecoute = c.ecouter(catalogVersionProvider, [&](const int &, const int &) {
        if (!filtreAuCatalogue)
            filtreAuCatalogue = c.lire(filtreVersionProvider);
    });
    cliquer(QStringLiteral("categorie:1"));
    // Checked straight after the click with no wait: the row must change before the write has
    // finished.
    EXPECT_FALSE(trouver(QStringLiteral("categorie:1"))->property("visibleDansLApp").toBool());
    ASSERT_TRUE(attendreQue([&] { return c.lire(catalogVersionProvider) == catalogue + 1; }, 20000));
    // The listener captures local variables by reference, so it is removed as soon as its answer
    // is in and must not outlive them.
    c.oublierEcoute(ecoute);
    // The filter counter had already risen when the catalogue's changed, so anything that reacts
    // to the catalogue sees the new filter version.
    EXPECT_EQ(filtreAuCatalogue, filtre + 1);
    EXPECT_EQ(lignesDe(QStringLiteral("SELECT COUNT(*) FROM hidden_categories WHERE kind = 'vod' AND cat_id = '1';")), 1);
    const auto prefs = db_->connexion().lire(QStringLiteral("SELECT key, value FROM kv WHERE key LIKE 'pref.cat.%';"));
    // Only the tap leaves a preference row. Category 2 was hidden by a direct insert into
    // hidden_categories and so has none.
    ASSERT_EQ(prefs.size(), 1u);
    const QString cle = prefs[0][0].texte();
    // The key names the source and the category by 12 hexadecimal digits each, with the kind
    // between them, and not by the row id or by the cat_id "1".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pref\\.cat\\.[0-9a-f]{12}\\.vod\\.[0-9a-f]{12}$")).match(cle).hasMatch())
        << cle.toStdString();
    EXPECT_EQ(prefs[0][1].texte(), QStringLiteral("1"));
    // The stamp keeps the same tail: what follows "pref.cat." is appended to "pref.at.cat.".
    EXPECT_TRUE(kv(QStringLiteral("pref.at.cat.") + cle.mid(QStringLiteral("pref.cat.").size())));
    // Categories 1 and 2 are now hidden, which leaves one of three visible. The summary is waited
    // for because it follows the stored data.
    ASSERT_TRUE(attendreQue([&] {
        return trouver(QStringLiteral("resumeDuFiltre"))->property("text").toString() == QStringLiteral("3 catégories · 1 visible");
    }, 20000));

    // Hide all writes every category, those hidden included; show all brings them back.
    cliquer(QStringLiteral("toutMasquer"));
    ASSERT_TRUE(attendreQue([&] { return lignesDe(QStringLiteral("SELECT COUNT(*) FROM hidden_categories WHERE kind = 'vod';")) == 3; }, 20000));
    // The rows can be in the table before the page has finished. Waiting for the progress item to
    // vanish and for hide all to go inactive keeps the next click from landing in the middle of an
    // update.
    ASSERT_TRUE(attendreQue([&] { return !trouver(QStringLiteral("applicationDuFiltre"))->isVisible()
                                         && !trouver(QStringLiteral("toutMasquer"))->property("actif").toBool(); }, 20000));
    cliquer(QStringLiteral("toutAfficher"));
    ASSERT_TRUE(attendreQue([&] { return lignesDe(QStringLiteral("SELECT COUNT(*) FROM hidden_categories;")) == 0; }, 20000));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("resumeDuFiltre"))->property("text").toString()
                                         == QStringLiteral("3 catégories · 3 visibles"); }, 20000));

    // Writes that fail: the stored state shows again, both counters rise, the failure is logged once.
    db_->connexion().executer(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON hidden_categories "
                                             "BEGIN SELECT RAISE(ABORT, 'ecriture refusee'); END;"));
    // The trigger refuses inserts only and stays in place to the end of the test, so the single
    // tap and the bulk action below both fail. The counters are noted again as the base for those
    // two attempts.
    const int filtre2 = c.lire(filtreVersionProvider), catalogue2 = c.lire(catalogVersionProvider);
    cliquer(QStringLiteral("categorie:3"));
    // The counter rises even though nothing was stored; that is what sends the page back to the
    // table and undoes the change it showed early.
    ASSERT_TRUE(attendreQue([&] { return c.lire(catalogVersionProvider) == catalogue2 + 1; }, 20000));
    EXPECT_EQ(c.lire(filtreVersionProvider), filtre2 + 1);
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("categorie:3"))->property("visibleDansLApp").toBool(); }, 20000));
    EXPECT_EQ(lignesJournal(QStringLiteral("ERREUR hors interface ")), 1);
    cliquer(QStringLiteral("toutMasquer"));
    ASSERT_TRUE(attendreQue([&] { return c.lire(catalogVersionProvider) == catalogue2 + 2; }, 20000));
    // Waits for a total of two: one line from the tap and one for the whole bulk action, although
    // it covers three categories.
    ASSERT_TRUE(attendreQue([&] { return lignesJournal(QStringLiteral("ERREUR hors interface ")) == 2; }, 20000));
    ASSERT_TRUE(attendreQue([&] { return !trouver(QStringLiteral("applicationDuFiltre"))->isVisible()
                                         && trouver(QStringLiteral("toutMasquer"))->isVisible(); }, 20000));
    EXPECT_EQ(trouver(QStringLiteral("resumeDuFiltre"))->property("text").toString(), QStringLiteral("3 catégories · 3 visibles"));
    // The aborted inserts left nothing behind, so the table is as empty as after show all.
    EXPECT_EQ(lignesDe(QStringLiteral("SELECT COUNT(*) FROM hidden_categories;")), 0);
}

// The five names are chosen so that some share their first half and others their second, which
// decides how much of a name must be kept.
TEST_F(PagesDeReglages, LeFiltreNommeChaqueCategorieParSonPropreLibelle)
{
    const qint64 id = ajouterSource(QStringLiteral("Maison"));
    const char *const noms[] = {"FRANCE | TNT HD", "FRANCE | SPORTS", "UK | ENTERTAINMENT", "FR | DOCS", "BE | DOCS"};
    for (int i = 0; i < 5; ++i) {
        // Kept in a named variable because ajouterCategorie receives a pointer into it, which
        // would dangle if the array were a temporary destroyed earlier.
        const QByteArray cat = QByteArray::number(i + 1);
        ajouterCategorie(id, "live", cat.constData(), QString::fromUtf8(noms[i]), i);
        db_->connexion().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id) "
                                                 "VALUES (?, ?, 'Chaine', ?);"),
                                  {ValeurSql(id), ValeurSql(QString::number(i)), ValeurSql(QString::fromLatin1(cat))});
    }
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        montrer(QStringLiteral("/settings/content/%1").arg(id), "ContentFilterPage");
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("categorie:5")) != nullptr; }, 20000));
        // Each category by its own label: no "FRANCE" twice, no "FR" and "BE" both read "Docs".
        QStringList lus;
        for (int i = 1; i <= 5; ++i)
            lus << trouver(QStringLiteral("categorie:%1").arg(i))->property("nom").toString();
        // FRANCE occurs twice as a first half and DOCS twice as a second, so those four names keep
        // both halves. UK and ENTERTAINMENT are each unique, and "Entertainment" alone is enough.
        // Short codes such as TNT HD, FR and BE keep their capitals, and the interface language
        // changes nothing.
        EXPECT_EQ(lus, (QStringList{"France | TNT HD", "France | Sports", "Entertainment", "FR | Docs", "BE | Docs"}));
        capturer(QStringLiteral("reglages-filtre-categories-%1").arg(QLatin1String(code)));
    }
}

// Covers a route whose source id does not exist, then the same page at two window heights.
TEST_F(PagesDeReglages, LeFiltreDUneSourceAbsenteEtLaFormeCompacte)
{
    const qint64 id = ajouterSource(QStringLiteral("Maison"));
    langue("en");
    // Only one source was inserted, so its id plus 40 cannot match a row.
    montrer(QStringLiteral("/settings/content/%1").arg(id + 40), "ContentFilterPage");
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("sourceIntrouvable"))->isVisible(); }));
    EXPECT_EQ(trouver(QStringLiteral("titreVide"))->property("text").toString(), QStringLiteral("Source not found"));
    capturer(QStringLiteral("reglages-filtre-introuvable-en"));
    cliquer(QStringLiteral("ouvrirLesReglages"));
    ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String("SourcesSettingsPage"); }, 10000));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/settings/sources"));

    // A short window: the compact form.
    for (const auto &[hauteur, compact] : std::vector<std::pair<int, bool>>{{500, true}, {740, false}}) {
        SCOPED_TRACE(hauteur);
        montrer(QStringLiteral("/settings/content/%1").arg(id), "ContentFilterPage", QSize(1180, hauteur));
        // The page gets its size after it is created. Its height is waited for because compact
        // depends on it, and it may be less than the window's.
        ASSERT_TRUE(attendreQue([&] { return page()->height() > 0 && page()->height() <= hauteur; }));
        EXPECT_EQ(page()->property("compact").toBool(), compact) << page()->height();
        if (compact)
            capturer(QStringLiteral("reglages-filtre-compact-en"));
    }
}

// Follows the content page from its totals to the preloaded filter data, through two changes of
// the French-only switch, and then into a source's filter and back.
TEST_F(PagesDeReglages, ContenuMontreLesTotauxEtSuitLeFiltreFrancais)
{
    const qint64 id = ajouterSource(QStringLiteral("Maison"));
    ajouterCategorie(id, "vod", "1", QStringLiteral("Action"), 0);
    ajouterFilm(id, QStringLiteral("Alpha"), "1");
    // The series points at category "1", which exists only for films, and is still counted in the
    // totals.
    ajouterSerie(id, QStringLiteral("Bravo"), "1");
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        montrer(QStringLiteral("/settings/content"), "ContentSettingsPage");
        const QString attendu = QByteArray(code) == "fr" ? QStringLiteral("1 film · 1 série") : QStringLiteral("1 movie · 1 series");
        EXPECT_TRUE(attendreQue([&] { return page()->property("subtitle").toString() == attendu; }, 20000))
            << page()->property("subtitle").toString().toStdString();
        EXPECT_TRUE(trouver(QStringLiteral("source:Maison")));
        capturer(QStringLiteral("reglages-contenu-%1").arg(QLatin1String(code)));
    }
    // page() is the English page left by the loop. etat belongs to it, so it may be used only
    // while that window is open.
    auto *etat = page()->findChild<EtatDuContenu *>();
    ASSERT_TRUE(etat);
    Conteneur &c = k();
    // The key ends with the filter version, so a filter change leads to totals under a new key and
    // old ones are not reused.
    EXPECT_EQ(etat->_cle(), QStringLiteral("reglages.totaux|null|%1").arg(c.lire(filtreVersionProvider)));
    // The filter data of every kind of the source was warmed.
    MemoireDeGeste &memo = c.lire(memoireDeGesteProvider);
    // This source has no live or series category, yet both kinds must have an entry: an empty
    // result is remembered too, and has_value tells it apart from data not yet loaded.
    for (const char *genre : {"live", "vod", "series"})
        EXPECT_TRUE(attendreQue([&] {
            return memo.lire<CategoriesDuFiltre>(ClesDesReglages::filtre(id, QString::fromLatin1(genre))).has_value();
        }, 20000)) << genre;

    // Each French-only toggle hides the subtitle until the totals of the new key are in.
    QStringList cles = {etat->_cle()};
    for (const bool valeur : {true, false}) {
        SCOPED_TRACE(valeur);
        bool videVu = false;
        // The empty subtitle may last too short a time for polling to catch, so it is watched
        // through the change signal, connected before the click.
        const auto lien = QObject::connect(etat, &EtatDuContenu::change, [&] { videVu = videVu || etat->sousTitre().isEmpty(); });
        if (valeur)
            cliquer(QStringLiteral("bascule:francaisSeul"));
        else
            activerAuClavier(QStringLiteral("francaisSeul"));
        ASSERT_TRUE(attendreQue([&] { return kv(QStringLiteral("pref.french_only")) == (valeur ? QStringLiteral("true") : QStringLiteral("false")); }));
        // The key must differ from all those seen so far, so switching back off gives a third key
        // and does not return to the first one's totals.
        ASSERT_TRUE(attendreQue([&] { return !cles.contains(etat->_cle()); }, 10000));
        ASSERT_TRUE(attendreQue([&] { return !etat->sousTitre().isEmpty(); }, 20000));
        // The lambda refers to videVu, which ends with this turn of the loop, so the connection
        // must be cut before then.
        QObject::disconnect(lien);
        EXPECT_TRUE(videVu);
        EXPECT_EQ(etat->francaisSeul(), valeur);
        cles << etat->_cle();
    }
    // A source row opens its filter, whose chosen tab takes the focus; its
    // back button brings the focus back to the row that opened it.
    activerAuClavier(QStringLiteral("source:Maison"));
    ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String("ContentFilterPage"); }, 10000));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/settings/content/%1").arg(id));
    // Accepts focus on the item or on something inside it, because a row's focus sits on its text
    // part and not on the row itself.
    const auto focusDans = [&](const QString &nom) {
        QQuickItem *i = trouver(nom);
        QQuickItem *f = fenetre_->fenetre()->activeFocusItem();
        return i && f && (i == f || i->isAncestorOf(f));
    };
    EXPECT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("onglet:0")); }))
        << "focus on arrival: " << (fenetre_->fenetre()->activeFocusItem() ? fenetre_->fenetre()->activeFocusItem()->objectName().toStdString() : "none");
    QQuickItem *retour = trouver(QStringLiteral("retourAuContenu"));
    ASSERT_TRUE(retour);
    retour->forceActiveFocus(Qt::TabFocusReason);
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String("ContentSettingsPage"); }, 10000));
    // The content page is shown again before it restores the focus, so this is waited for
    // separately from the page's name.
    EXPECT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("source:Maison")); }))
        << "focus back: " << (fenetre_->fenetre()->activeFocusItem() ? fenetre_->fenetre()->activeFocusItem()->objectName().toStdString() : "none");
}

// A source saved without a name bears the default name of the language of the
// moment; it reads in the interface's language, numbered as it was.
TEST_F(PagesDeReglages, LeNomParDefautDUneSourceSuitLaLangue)
{
    struct Regle
    {
        const char *stocke;
        bool francais;
        const char *montre;
    };
    // Only the default wording, alone or followed by a number from 2 up, is translated: "My source
    // 2" becomes "Ma source 2". "My source 1", "My sources" and "Ma source x" do not have that
    // form and stay as typed, as does a name already in the right language.
    for (const Regle &r : {Regle{"My source", true, "Ma source"}, Regle{"My source 2", true, "Ma source 2"},
                           Regle{"Ma source 12", false, "My source 12"}, Regle{"Ma source", true, "Ma source"},
                           Regle{"My sources", true, "My sources"}, Regle{"My source 1", true, "My source 1"},
                           Regle{"Ma source x", false, "Ma source x"}, Regle{"Maison", false, "Maison"}})
        EXPECT_EQ(nomAfficheDeSource(QString::fromUtf8(r.stocke), r.francais), QString::fromUtf8(r.montre)) << r.stocke;

    // The two sources are stored in opposite languages, so in either interface language one name
    // has to be translated and the other left alone.
    ajouterSource(QStringLiteral("My source"));
    ajouterSource(QStringLiteral("Ma source 2"));
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        montrer(QStringLiteral("/settings/content"), "ContentSettingsPage");
        EXPECT_TRUE(attendreQue([&] { return trouver(fr ? QStringLiteral("source:Ma source") : QStringLiteral("source:My source")); }));
        EXPECT_TRUE(trouver(fr ? QStringLiteral("source:Ma source 2") : QStringLiteral("source:My source 2")));
    }
}
