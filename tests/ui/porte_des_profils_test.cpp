// labels: ui
// The profile gate on a real SQLite file and a real container, in a real
// window: a locked profile asks for its own code, a wrong code is refused and
// cleared, letters never get in, Escape enters nothing, the right code enters
// and records the choice; a profile without a code enters at once.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/garde_parentale.h"
#include "app/porte_des_profils.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/couches.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "platform/coffre_secret.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/accueil/cache_accueil.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

QByteArray sceneDeLaPorte(int largeur, int hauteur)
{
    return QByteArray(R"(
import QtQuick
import Quelso
Window {
    width: %1; height: %2; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Loader { anchors.fill: parent; focus: true; source: "qrc:/qt/qml/Quelso/ProfileGatePage.qml" }
        }
    }
})").replace("%1", QByteArray::number(largeur)).replace("%2", QByteArray::number(hauteur));
}
const QByteArray scene = sceneDeLaPorte(1000, 640);

// The home screen as a case sets it: ready or not, a warm-up of the given
// length that may fail; each warmed profile noted.
class AccueilFactice final : public AccueilDeLaPorte {
public:
    bool dejaPret(const Profile &) override { return pret; }
    QCoro::Task<> prechauffer(Profile profil) override
    {
        chauffes.push_back(profil.id);
        co_await patienter(duree);
        if (panne)
            throw ErreurEtat(QStringLiteral("accueil en panne"));
    }

    bool pret = false;
    std::chrono::milliseconds duree{0};
    bool panne = false;
    std::vector<qint64> chauffes;
};

// The profile sheet as a case sets it: each opening noted; it saves a new
// profile "Zoé".
class FicheQuiAjouteZoe final : public FicheDeProfil {
public:
    QCoro::Task<bool> ouvrir(QQuickItem *, std::optional<Profile> profil) override
    {
        ouvertures.push_back(profil);
        conteneurCourant()->lire(repoProvider).addProfile(QStringLiteral("Zoé"), {.avatar = QStringLiteral("🦉")});
        co_return true;
    }

    std::vector<std::optional<Profile>> ouvertures;
};

class PorteDesProfilsTest : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ModeTelecommande::definir(false);
        TorvRouteur::instance()->recommencer();
        definirProfilEntre(false);
        installerJournal(chemin());
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin());
        db_->poserModeDiffere(true);
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES ('Maison', 'm3u', 'http://127.0.0.1:9/liste.m3u', 0);"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCourant()->poser(chargementTermineProvider, true);
        conteneurCourant()->lire(poseDesGestesProvider); // the deferred writes reach the file
        conteneurCourant()->lire(porteDuFilProvider);    // after the launch the interface reads its mirror
        Repo &repo = conteneurCourant()->lire(repoProvider);
        ids_[0] = repo.addProfile(QStringLiteral("Alice"), {.avatar = QStringLiteral("🍿")});
        ids_[1] = repo.addProfile(QStringLiteral("Bob"), {.avatar = QStringLiteral("🦊"), .pin = QStringLiteral("1234")});
        ids_[2] = repo.addProfile(QStringLiteral("Léo"), {.avatar = QStringLiteral("🐼"), .kids = true});
    }
    void TearDown() override
    {
        installerCalculDesPages({});
        fermerLeConteneur();
        installerJournal(std::nullopt);
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        definirProfilEntre(false);
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }

    // Puts a test's home screen behind the gate, before the gate first reads it.
    AccueilFactice &accueilFactice()
    {
        auto accueil = std::make_shared<AccueilFactice>();
        conteneurCourant()->remplacer(accueilDeLaPorteProvider, [accueil](Creation &) { return accueil; });
        accueil_ = accueil;
        return *accueil;
    }

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 ids_[3] = {};
    std::shared_ptr<AccueilFactice> accueil_;
};

void cliquer(FenetreQml &f, QQuickItem *item)
{
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, 40)).toPoint());
}

} // namespace

TEST_F(PorteDesProfilsTest, UnProfilVerrouilleDemandeSonCode)
{
    for (const char *langue : {"fr", "en"}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>{});
        definirProfilEntre(false);
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/entree-1")) != nullptr; }));
        EXPECT_EQ(f.item(QStringLiteral("porte/entree-2"))->property("libelle").toString(), QStringLiteral("Léo"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_%1").arg(QLatin1String(langue)));

        cliquer(f, f.item(QStringLiteral("porte/entree-1")));
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus();
        }));
        EXPECT_EQ(f.item(QStringLiteral("titre"))->property("text").toString(),
                  QLatin1String(langue) == QLatin1String("fr") ? QStringLiteral("Code parental")
                                                               : QStringLiteral("Parental code"));
        for (QChar ch : QStringLiteral("0a0b00"))
            QTest::keyClick(f.fenetre(), ch.toLatin1());
        EXPECT_EQ(f.item(QStringLiteral("champCode"))->property("text").toString(), QStringLiteral("0000"));
        f.taper(Qt::Key_Return);
        EXPECT_EQ(f.item(QStringLiteral("champCode"))->property("text").toString(), QString());
        EXPECT_EQ(f.item(QStringLiteral("ligneDuChamp"))->property("text").toString(),
                  QLatin1String(langue) == QLatin1String("fr") ? QStringLiteral("Code incorrect")
                                                               : QStringLiteral("Wrong code"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_code_%1").arg(QLatin1String(langue)));
        // Escape: nothing entered.
        f.taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
        EXPECT_FALSE(conteneurCourant()->lire(activeProfileProvider).has_value());
        EXPECT_FALSE(profilEntre());

        // The right code.
        cliquer(f, f.item(QStringLiteral("porte/entree-1")));
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            return c && c->hasActiveFocus();
        }));
        for (QChar ch : QStringLiteral("1234"))
            QTest::keyClick(f.fenetre(), ch.toLatin1());
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return profilEntre(); }));
        EXPECT_EQ(db_->getKv(QStringLiteral("active_profile")), std::optional<QString>(QString::number(ids_[1])));
        ASSERT_TRUE(conteneurCourant()->lire(activeProfileProvider).has_value());
        EXPECT_EQ(conteneurCourant()->lire(activeProfileProvider)->id, ids_[1]);
    }
}

TEST_F(PorteDesProfilsTest, UnProfilSansCodeEntreSansPave)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/entree-0")) != nullptr; }));
    cliquer(f, f.item(QStringLiteral("porte/entree-0")));
    ASSERT_TRUE(attendreQue([&] { return profilEntre(); }));
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);
    EXPECT_EQ(db_->getKv(QStringLiteral("active_profile")), std::optional<QString>(QString::number(ids_[0])));
    ASSERT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/"); }));
}

namespace {

EtatDeLaPorte *etatDe(FenetreQml &f)
{
    return qobject_cast<EtatDeLaPorte *>(f.item(QStringLiteral("porte"))->property("etat").value<QObject *>());
}

// Records whether the veil was ever shown and when the page left for "/".
struct TemoinDuVoile {
    bool vu = false;
    QString note;
    QElapsedTimer depuisLeVoile;
};

} // namespace

// The entering choreography: a snapshot already built enters at once without
// a veil; a short pre-warm keeps the veil up at least 300 ms; a pre-warm that
// throws is logged and entering goes on.
TEST_F(PorteDesProfilsTest, EntrerAvecOuSansVoile)
{
    struct Cas {
        const char *nom;
        bool pret;
        int dureeMs;
        bool panne;
        const char *ligne;
    };
    const Cas cas[] = {
        {"pret", true, 0, false, "accueil: deja pret au clic, entree immediate"},
        {"100ms", false, 100, false, "accueil: prechauffage "},
        {"panne", false, 0, true, "accueil: prechauffage impossible (accueil en panne)"},
    };
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    AccueilFactice &accueil = accueilFactice();
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        accueil.pret = c.pret;
        accueil.duree = std::chrono::milliseconds(c.dureeMs);
        accueil.panne = c.panne;
        TorvRouteur::instance()->recommencer();
        definirProfilEntre(false);
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        EtatDeLaPorte *etat = etatDe(f);
        TemoinDuVoile temoin;
        QObject::connect(etat, &EtatDeLaPorte::etatChange, etat, [&] {
            if (etat->voileMontre() && !temoin.vu) {
                temoin.vu = true;
                temoin.depuisLeVoile.start();
                if (QQuickItem *v = f.item(QStringLiteral("voileEntree")))
                    temoin.note = v->property("note").toString();
            }
        });
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/entree-0")) != nullptr; }));
        // The warm-up before the choice targets the first profile ("active_profile" is unset).
        if (!c.panne)
            ASSERT_TRUE(attendreQue([&] {
                return journalContient(chemin(), QStringLiteral("accueil: prechauffe avant le choix (profil %1) en ").arg(ids_[0]));
            }));
        else
            ASSERT_TRUE(attendreQue([&] {
                return journalContient(chemin(), QStringLiteral("accueil: prechauffage anticipe impossible (accueil en panne)"));
            }));
        cliquer(f, f.item(QStringLiteral("porte/entree-0")));
        ASSERT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/"); }, 8000));
        const qint64 voileMs = temoin.vu ? temoin.depuisLeVoile.elapsed() : 0;
        EXPECT_TRUE(attendreQue([&] { return journalContient(chemin(), QString::fromUtf8(c.ligne)); }));
        EXPECT_EQ(temoin.vu, !c.pret);
        EXPECT_TRUE(profilEntre());
        EXPECT_EQ(db_->getKv(QStringLiteral("active_profile")), std::optional<QString>(QString::number(ids_[0])));
        if (!c.pret) {
            EXPECT_EQ(temoin.note, QStringLiteral("Préparation de l'accueil…"));
            EXPECT_DOUBLE_EQ(etat->progresVoile(), 1.0);
        }
        // A veil that has been seen stays at least 300 ms (t0 comes after the veil's first frame).
        if (c.dureeMs == 100) {
            EXPECT_GE(voileMs, 290);
        }
        // A second press once entering has started does nothing.
        const int avant = TorvRouteur::instance()->emplacement().size();
        etat->entrer(ids_[2]);
        EXPECT_EQ(conteneurCourant()->lire(activeProfileProvider)->id, ids_[0]);
        EXPECT_EQ(TorvRouteur::instance()->emplacement().size(), avant);
    }
}

// Browse pages slower than the 3 s budget: "/" is reached when the budget runs
// out, and the pages are asked again 2 s later though the gate is gone.
TEST_F(PorteDesProfilsTest, LesPagesLentesNeRetiennentPasPlusQueLeBudget)
{
    std::atomic<int> calculs{0};
    installerCalculDesPages([&calculs](EnvironnementDeFond &, qint64, std::optional<int>) -> std::optional<PagesCalculees> {
        ++calculs;
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        return std::nullopt;
    });
    QElapsedTimer depuisLeClic;
    {
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/entree-0")) != nullptr; }));
        cliquer(f, f.item(QStringLiteral("porte/entree-0")));
        depuisLeClic.start();
        ASSERT_TRUE(attendreQue([&] { return etatDe(f)->progresVoile() == 0.5; }));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_voile"));
        ASSERT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/"); }, 10000));
        EXPECT_GE(depuisLeClic.elapsed(), 2900);
        EXPECT_EQ(calculs.load(), 1);
    }
    // The gate is gone; the container asks again.
    EXPECT_TRUE(attendreQue([&] { return calculs.load() >= 2; }, 15000));
}

// The layout rules: wide from 940, the column while it fits, the footer in
// the scrolling list below its threshold, and the air factor between 0.3 and 1.
TEST(MiseEnPageDeLaPorte, LargeurColonneEtAir)
{
    using M = MiseEnPageDeLaPorte;
    struct Cas {
        double largeur, hauteur;
        int profils;
        double k;
        bool large, colonne, piedDefile;
        double largeurPanneau, air;
    };
    // 390 + (n + 1) * 108 <= hauteur - 112 decides the column at k = 1.
    const Cas cas[] = {
        {939, 800, 2, 1, false, false, false, 939, 1},
        {940, 800, 1, 1, true, true, false, 576, 1},
        {940, 800, 2, 1, true, false, false, 576, (800 - 196 - 316.0) / 306},
        {940, 826, 2, 1, true, true, false, 576, 1},
        {1920, 1080, 6, 1, true, false, false, 576, (1080 - 196 - 658.0) / 306},
        {1920, 2160, 6, 2, true, false, false, 1152, (2160 - 392 - 1292.0) / 612},
        // Short windows: the gaps shrink, then the footer joins the list.
        {940, 500, 0, 1, true, false, false, 576, (500 - 196 - 145.0) / 306},
        {940, 300, 0, 1, true, false, true, 576, 0.3},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.largeur << "x" << c.hauteur << " n=" << c.profils << " k=" << c.k);
        const M m = M::disposer(c.largeur, c.hauteur, c.profils, c.k, false);
        EXPECT_EQ(m.large, c.large);
        EXPECT_EQ(m.colonne, c.colonne);
        EXPECT_EQ(m.piedDefile, c.piedDefile);
        EXPECT_DOUBLE_EQ(m.largeurPanneau, c.largeurPanneau);
        EXPECT_NEAR(m.air, c.air, 1e-9);
        EXPECT_GE(m.air, 0.3);
        EXPECT_LE(m.air, 1.0);
    }
    EXPECT_DOUBLE_EQ(M::_hauteurColonne(3, 1), 390 + 3 * 108);
    // Three tiles per row in 600 px: 3 rows of 145 with 26 between them.
    EXPECT_DOUBLE_EQ(M::_hauteurListe(false, 7, 1, 600), 3 * 145 + 2 * 26);
    EXPECT_DOUBLE_EQ(M::_hauteurListe(true, 7, 1, 600), 7 * 108);
    // A television keeps 5 % margins on every side.
    const M tele = M::disposer(1920, 1080, 2, 1, true);
    EXPECT_DOUBLE_EQ(tele.margeH, 96);
    EXPECT_DOUBLE_EQ(tele.margeV, 54);
    EXPECT_DOUBLE_EQ(tele.hauteurDisponible, 972);
}

namespace {

QString focalise(FenetreQml &f)
{
    for (QQuickItem *i = f.focus(); i; i = i->parentItem())
        if (i->objectName().startsWith(QLatin1String("porte/")))
            return i->objectName();
    return {};
}

// Waits until the tiles have appeared (for the screenshots).
bool tuilesApparues(FenetreQml &f, int n)
{
    return attendreQue([&] {
        QQuickItem *t = f.item(QStringLiteral("porte/entree-%1").arg(n - 2));
        return t && t->parentItem() && t->parentItem()->opacity() == 1.0;
    });
}

} // namespace

// The arrow keys in remote mode: the grid walks inside its rows only, the
// footer goes back up to the tile focused last; in column mode Left and Right
// do nothing. 939 px gives the centred layout, 940 px the glass panel.
TEST_F(PorteDesProfilsTest, FlechesEtMiseEnPage)
{
    ModeTelecommande::definir(true);
    for (const char *langue : {"fr", "en"}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(sceneDeLaPorte(1000, 800));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-0"); }));
        ASSERT_TRUE(tuilesApparues(f, 4));
        EXPECT_FALSE(f.fenetre()->findChild<QQuickItem *>(QStringLiteral("porte"))->property("colonne").toBool());
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_grille_%1").arg(QLatin1String(langue)));
        struct Pas {
            int touche;
            const char *attendu;
        };
        // Two tiles a row: Alice, Bob / Léo, Add.
        const Pas pas[] = {
            {Qt::Key_Right, "porte/entree-1"}, {Qt::Key_Right, "porte/entree-1"}, {Qt::Key_Down, "porte/entree-3"},
            {Qt::Key_Left, "porte/entree-2"},  {Qt::Key_Left, "porte/entree-2"},  {Qt::Key_Down, "porte/gerer"},
            {Qt::Key_Down, "porte/code-parental"}, {Qt::Key_Up, "porte/gerer"},    {Qt::Key_Up, "porte/entree-2"},
            {Qt::Key_Right, "porte/entree-3"}, {Qt::Key_Down, "porte/gerer"},      {Qt::Key_Up, "porte/entree-3"},
        };
        for (const Pas &p : pas) {
            f.taper(p.touche);
            ASSERT_TRUE(attendreQue([&] { return focalise(f) == QString::fromLatin1(p.attendu); }))
                << langue << ": " << p.attendu << " attendu, " << focalise(f).toStdString();
        }
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_ajout_%1").arg(QLatin1String(langue)));
    }
    {
        // Tall enough for the column: Left and Right stay put.
        FenetreQml f(sceneDeLaPorte(1000, 950));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-0"); }));
        EXPECT_TRUE(f.fenetre()->findChild<QQuickItem *>(QStringLiteral("porte"))->property("colonne").toBool());
        ASSERT_TRUE(tuilesApparues(f, 4));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_colonne"));
        for (int touche : {Qt::Key_Right, Qt::Key_Left}) {
            f.taper(touche);
            EXPECT_EQ(focalise(f), QStringLiteral("porte/entree-0"));
        }
        f.taper(Qt::Key_Down);
        EXPECT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-1"); }));
    }
    for (int largeur : {939, 940}) {
        FenetreQml f(sceneDeLaPorte(largeur, 700));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(tuilesApparues(f, 4));
        QQuickItem *verre = f.item(QStringLiteral("verreDeLaPorte"));
        QQuickItem *panneau = f.item(QStringLiteral("panneau"));
        EXPECT_EQ(verre->isVisible(), largeur == 940);
        EXPECT_DOUBLE_EQ(panneau->x() + panneau->width(), largeur == 940 ? 576.0 : 939.0);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_%1").arg(largeur));
    }
    ModeTelecommande::definir(false);
}

namespace {

void cliquerAuCentre(FenetreQml &f, QQuickItem *item)
{
    QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

std::optional<QString> codeDe(qint64 id)
{
    for (const Profile &p : conteneurCourant()->lire(repoProvider).profiles())
        if (p.id == id)
            return p.pin;
    return std::nullopt;
}

} // namespace

// The "Code parental" menu: a profile without a code is locked only after a
// household code; a profile with one asks for it first; cancelling writes nothing.
TEST_F(PorteDesProfilsTest, LeMenuDuCodeParental)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    FenetreQml f(sceneDeLaPorte(1000, 800));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/code-parental")) != nullptr; }));
    auto choisir = [&](int indice) {
        cliquerAuCentre(f, f.item(QStringLiteral("porte/code-parental")));
        if (!attendreQue([&] { return f.item(QStringLiteral("choix%1").arg(indice)) != nullptr; }))
            return false;
        cliquerAuCentre(f, f.item(QStringLiteral("choix%1").arg(indice)));
        return true;
    };
    auto titreOuvert = [&](const QString &attendu) {
        return attendreQue([&] {
            QQuickItem *c = f.item(QStringLiteral("champCode"));
            QQuickItem *t = f.item(QStringLiteral("titre"));
            return c && c->hasActiveFocus() && t && t->property("text").toString() == attendu;
        });
    };
    auto taper = [&](const QString &texte) {
        for (QChar ch : texte)
            QTest::keyClick(f.fenetre(), ch.toLatin1());
        f.taper(Qt::Key_Return);
    };
    auto fermees = [] { return attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }); };

    // The list shows every profile, a lock beside the one with a code.
    cliquerAuCentre(f, f.item(QStringLiteral("porte/code-parental")));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("choix2")) != nullptr; }));
    EXPECT_EQ(f.item(QStringLiteral("titre"))->property("text").toString(),
              QStringLiteral("Code parental — choisir un profil"));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_menu_code"));
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(fermees());

    // Alice has no code: Bob's household code first, then her new code.
    ASSERT_TRUE(choisir(0));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Code parental — modifier la protection d'un autre profil")));
    taper(QStringLiteral("0000"));
    EXPECT_EQ(f.item(QStringLiteral("ligneDuChamp"))->property("text").toString(), QStringLiteral("Code incorrect"));
    taper(QStringLiteral("1234"));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Nouveau code pour Alice")));
    taper(QStringLiteral("5678"));
    ASSERT_TRUE(fermees());
    ASSERT_TRUE(attendreQue([&] { return codeDe(ids_[0]) == std::optional<QString>(QStringLiteral("5678")); }))
        << codeDe(ids_[0]).value_or(QStringLiteral("(aucun)")).toStdString();
    EXPECT_TRUE(attendreQue([&] {
        return f.item(QStringLiteral("porte/entree-0"))->property("mention").toString() == QStringLiteral("Verrouillé");
    }));

    // Cancelling at either prompt writes nothing.
    ASSERT_TRUE(choisir(2));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Code parental — modifier la protection d'un autre profil")));
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(fermees());
    ASSERT_TRUE(choisir(2));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Code parental — modifier la protection d'un autre profil")));
    taper(QStringLiteral("1234"));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Nouveau code pour Léo")));
    f.taper(Qt::Key_Escape);
    ASSERT_TRUE(fermees());
    EXPECT_EQ(codeDe(ids_[2]), std::nullopt);

    // Bob has a code: it is asked first; an empty new code removes it.
    ASSERT_TRUE(choisir(1));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Code actuel de Bob")));
    taper(QStringLiteral("1234"));
    ASSERT_TRUE(titreOuvert(QStringLiteral("Nouveau code pour Bob")));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(fermees());
    ASSERT_TRUE(attendreQue([&] { return !codeDe(ids_[1]).has_value(); }));
    EXPECT_EQ(codeDe(ids_[0]), std::optional<QString>(QStringLiteral("5678")));
}

// Changes of the catalogue or watch version while the gate is shown warm the
// likely choice again once, after a second of quiet; "active_profile" names it.
TEST_F(PorteDesProfilsTest, LesChangementsRechauffentApresUneSecondeDeCalme)
{
    std::vector<qint64> &chauffes = accueilFactice().chauffes;
    db_->setKv(QStringLiteral("active_profile"), QString::number(ids_[2]));
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return chauffes.size() == 1; }));
    EXPECT_EQ(chauffes.front(), ids_[2]);
    // Léo is a kids profile: the repository follows the likely choice.
    EXPECT_TRUE(conteneurCourant()->lire(repoProvider).kidsMode());
    // The active profile is cleared while the gate is shown.
    EXPECT_FALSE(conteneurCourant()->lire(activeProfileProvider).has_value());
    for (int i = 0; i < 3; ++i) {
        conteneurCourant()->monter(catalogVersionProvider);
        conteneurCourant()->monter(watchVersionProvider);
    }
    ASSERT_TRUE(attendreQue([&] { return chauffes.size() == 2; }));
    QTest::qWait(1500);
    EXPECT_EQ(chauffes.size(), 2u);
}

// Opened while the launch is still running: the disk is warmed first and the
// home pre-warm waits 70 ms a profile plus 420 ms. Without any profile nothing
// is warmed and "Add" has the focus.
TEST_F(PorteDesProfilsTest, PendantLeLancementPuisSansProfil)
{
    ModeTelecommande::definir(true);
    std::vector<qint64> &chauffes = accueilFactice().chauffes;
    conteneurCourant()->poser(chargementTermineProvider, false);
    db_->setKv(QStringLiteral("active_profile"), QStringLiteral("pas un nombre"));
    {
        QElapsedTimer ouverture;
        ouverture.start();
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // The profiles the set-up wrote reach the file later and may warm again; the first warm is Alice's.
        ASSERT_TRUE(attendreQue([&] { return !chauffes.empty(); }, 6000));
        EXPECT_GE(ouverture.elapsed(), 3 * 70 + 420);
        EXPECT_EQ(chauffes.front(), ids_[0]);
        EXPECT_TRUE(journalContient(chemin(), QStringLiteral("prechauffage disque: ")));
    }
    Repo &repo = conteneurCourant()->lire(repoProvider);
    for (qint64 id : ids_)
        repo.deleteProfile(id);
    ASSERT_TRUE(attendreQue([&] { return repo.profiles().empty(); }));
    conteneurCourant()->poser(chargementTermineProvider, true);
    const size_t avant = chauffes.size();
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-0"); }));
    EXPECT_TRUE(f.item(QStringLiteral("porte/entree-0"))->property("ajout").toBool());
    QTest::qWait(300);
    EXPECT_EQ(chauffes.size(), avant);
    ModeTelecommande::definir(false);
}

// "Add" opens the profile sheet for a new profile; when it saved one, its tile shows.
TEST_F(PorteDesProfilsTest, AjouterOuvreLaFicheEtMontreLeNouveauProfil)
{
    ModeTelecommande::definir(true);
    auto fiche = std::make_shared<FicheQuiAjouteZoe>();
    conteneurCourant()->remplacer(ficheDeProfilProvider, [fiche](Creation &) { return fiche; });
    const std::vector<std::optional<Profile>> &ouvertures = fiche->ouvertures;
    FenetreQml f(sceneDeLaPorte(1000, 800));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-0"); }));
    for (int touche : {Qt::Key_Down, Qt::Key_Right})
        f.taper(touche);
    ASSERT_TRUE(attendreQue([&] { return focalise(f) == QStringLiteral("porte/entree-3"); }));
    f.taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *t = f.item(QStringLiteral("porte/entree-3"));
        return t && t->property("libelle").toString() == QStringLiteral("Zoé");
    }));
    ASSERT_EQ(ouvertures.size(), 1u);
    EXPECT_FALSE(ouvertures.front().has_value());
    EXPECT_TRUE(f.item(QStringLiteral("porte/entree-4"))->property("ajout").toBool());
    EXPECT_FALSE(profilEntre());
    // "Gérer les profils" counts as a choice and opens the profiles settings.
    cliquerAuCentre(f, f.item(QStringLiteral("porte/gerer")));
    EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/settings/profiles"); }));
    EXPECT_TRUE(profilEntre());
    ModeTelecommande::definir(false);
}

// With the real home cache: the snapshot warmed while the gate is shown is
// the one entering finds, so the gate enters at once.
TEST_F(PorteDesProfilsTest, LeChauffageAvantLeChoixSertALEntree)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] {
        return journalContient(chemin(), QStringLiteral("accueil: prechauffe avant le choix (profil %1) en ").arg(ids_[0]));
    }, 8000));
    // The profiles written by the set-up reach the file and raise the watch
    // version: the gate warms again a second later.
    const Profile alice = conteneurCourant()->lire(repoProvider).profiles().front();
    ASSERT_TRUE(attendreQue([&] { return accueilDejaPret(*conteneurCourant(), alice); }, 8000));
    cliquer(f, f.item(QStringLiteral("porte/entree-0")));
    ASSERT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/"); }));
    EXPECT_TRUE(journalContient(chemin(), QStringLiteral("accueil: deja pret au clic, entree immediate")))
        << lignesDuJournal(chemin()).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(etatDe(f)->voileMontre());
}

namespace {

// The bright pixels (the avatar's letter or emoji) inside an item's square
// on a capture: how many, and the width of the box that holds them.
struct Encre {
    int nombre = 0;
    int largeur = 0;
};
Encre encreDans(const QImage &image, QQuickItem *item, qreal ratio)
{
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect zone = QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect().intersected(image.rect());
    Encre e;
    int gauche = zone.right(), droite = zone.left();
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 120) {
                ++e.nombre;
                gauche = std::min(gauche, x);
                droite = std::max(droite, x);
            }
    e.largeur = e.nombre > 0 ? droite - gauche + 1 : 0;
    return e;
}

} // namespace

// A profile whose avatar is the stored default key "star" (the one made on
// first launch) shows its initial on the gate and in the "Code parental"
// list, never the word; an emoji avatar shows the emoji.
TEST_F(PorteDesProfilsTest, LAvatarParDefautMontreLInitiale)
{
    conteneurCourant()->lire(repoProvider).addProfile(QStringLiteral("Moi"));
    for (const char *langue : {"fr", "en"}) {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        FenetreQml f(sceneDeLaPorte(1000, 800));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(tuilesApparues(f, 5));
        QQuickItem *moi = f.item(QStringLiteral("porte/entree-3"));
        ASSERT_TRUE(moi);
        // The default profile's stored name, shown in the interface's language.
        ASSERT_EQ(moi->property("libelle").toString(),
                  QLatin1String(langue) == QLatin1String("fr") ? QStringLiteral("Moi") : QStringLiteral("Me"));
        QQuickItem *alice = f.item(QStringLiteral("porte/entree-0"));
        QQuickItem *avatarMoi = moi->findChild<QQuickItem *>(QStringLiteral("avatarDeLaTuile"));
        QQuickItem *avatarAlice = alice->findChild<QQuickItem *>(QStringLiteral("avatarDeLaTuile"));
        ASSERT_TRUE(avatarMoi && avatarAlice);
        EXPECT_EQ(avatarMoi->findChild<QQuickItem *>(QStringLiteral("texteAvatar"))->property("text").toString(),
                  QStringLiteral("M"));
        EXPECT_EQ(avatarAlice->findChild<QQuickItem *>(QStringLiteral("texteAvatar"))->property("text").toString(),
                  QStringLiteral("🍿"));
        for (QQuickItem *i : moi->findChildren<QQuickItem *>())
            EXPECT_NE(i->property("text").toString(), QStringLiteral("star"));

        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("porte_avatars_%1").arg(QLatin1String(langue)));
        const qreal ratio = f.fenetre()->effectiveDevicePixelRatio();
        // One letter at 0.39 of the side: a narrow mark well inside the disc
        // (the word would span most of it).
        const Encre lettre = encreDans(image, avatarMoi, ratio);
        EXPECT_GT(lettre.nombre, 20);
        EXPECT_LT(lettre.largeur, avatarMoi->width() * ratio * 0.4) << lettre.largeur;
        EXPECT_GT(encreDans(image, avatarAlice, ratio).nombre, 100) << "the emoji is drawn";
    }

    // The "Code parental" list draws the same avatar.
    FenetreQml f(sceneDeLaPorte(1000, 800));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("porte/code-parental")) != nullptr; }));
    cliquerAuCentre(f, f.item(QStringLiteral("porte/code-parental")));
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("choix3")) != nullptr; }));
    QQuickItem *choix = f.item(QStringLiteral("choix3"));
    QQuickItem *avatar = choix->findChild<QQuickItem *>(QStringLiteral("avatarDuChoix"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->findChild<QQuickItem *>(QStringLiteral("texteAvatar"))->property("text").toString(),
              QStringLiteral("M"));
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_menu_code_avatars"));
    f.taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
}
