// labels: ui
// The profile gate on a real SQLite file and a real container, in a real
// window: a locked profile asks for its own code, a wrong code is refused and
// cleared, letters never get in, Escape enters nothing, the right code enters
// and records the choice; a profile without a code enters at once.
#include "app/conteneur_de_l_application.h"
#include "app/demarrage_crochets.h"
#include "app/garde_parentale.h"
#include "app/porte_des_profils.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/couches.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "platform/coffre_secret.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 640; color: "#0B0A0F"
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Loader { anchors.fill: parent; focus: true; source: "qrc:/qt/qml/Quelso/ProfileGatePage.qml" }
        }
    }
})";

class PorteDesProfilsTest : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ModeTelecommande::definir(false);
        TorvRouteur::instance()->recommencer();
        definirProfilEntre(false);
        installerLeConteneur(); // the redirect reads the entered flag through its start-up slot
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin());
        db_->poserModeDiffere(true);
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES ('Maison', 'm3u', 'http://127.0.0.1:9/liste.m3u', 0);"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCourant()->poser(chargementTermineProvider, true);
        Repo &repo = conteneurCourant()->lire(repoProvider);
        ids_[0] = repo.addProfile(QStringLiteral("Alice"), {.avatar = QStringLiteral("🍿")});
        ids_[1] = repo.addProfile(QStringLiteral("Bob"), {.avatar = QStringLiteral("🦊"), .pin = QStringLiteral("1234")});
        ids_[2] = repo.addProfile(QStringLiteral("Léo"), {.avatar = QStringLiteral("🐼"), .kids = true});
    }
    void TearDown() override
    {
        fermerLeConteneur();
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        definirProfilEntre(false);
        TorvRouteur::instance()->recommencer();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }

    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 ids_[3] = {};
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
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("tuile1")) != nullptr; }));
        EXPECT_EQ(f.item(QStringLiteral("nomDeTuile2"))->property("text").toString(), QStringLiteral("Léo"));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("porte_%1").arg(QLatin1String(langue)));

        cliquer(f, f.item(QStringLiteral("tuile1")));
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
        cliquer(f, f.item(QStringLiteral("tuile1")));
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
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("tuile0")) != nullptr; }));
    cliquer(f, f.item(QStringLiteral("tuile0")));
    ASSERT_TRUE(attendreQue([&] { return profilEntre(); }));
    EXPECT_EQ(TorvCouches::dialoguesOuverts(), 0);
    EXPECT_EQ(db_->getKv(QStringLiteral("active_profile")), std::optional<QString>(QString::number(ids_[0])));
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/"));
}
