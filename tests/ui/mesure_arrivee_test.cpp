// labels: ui
// The page arrival line: on synthetic frame timings for its arithmetic and its
// ends, and on a real window under Xvfb (basic render loop) for the frames Qt
// reports when a catalogue page opens twice.
#include "features/browse/browse_scaffold_state.h"
#include "app/mesure_arrivee.h"
#include "platform/horloge_images_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

MinutageImage minutage(qint64 numero, qint64 vsync, qint64 construction, qint64 dessin)
{
    return {numero, vsync, vsync + 100, vsync + 100 + construction, vsync + 200 + construction,
            vsync + 200 + construction + dessin};
}

class MesureArriveeTest : public AvecJournal {
protected:
    void TearDown() override
    {
        MesureArrivee::poserResumeSql({});
        AvecJournal::TearDown();
    }
    QStringList lignes() const { return journal().filter(QRegularExpression(QStringLiteral("^arrivee "))); }
    // A clock whose last frame is number 5.
    void sixImages()
    {
        for (int i = 0; i < 6; ++i)
            h_.image();
    }
    HorlogeDImagesFactice h_;
};

TEST_F(MesureArriveeTest, LigneSurDesMinutagesSynthetiques)
{
    sixImages();
    MesureArrivee::poserResumeSql([](qint64 n) -> std::optional<QString> {
        if (n == 5)
            return QStringLiteral("SQL fil 3 ms en 2");
        return std::nullopt;
    });
    auto m = MesureArrivee::demarrer(QStringLiteral("/movies"), std::nullopt, true, h_);
    // Earlier frames are not image 0; the build limits count strictly above.
    m->recevoir({minutage(4, 0, 90'000, 1'000), minutage(5, 10'000, 8'000, 12'340),
                 minutage(6, 30'000, 16'700, 16'700), minutage(7, 50'000, 16'701, 32'000),
                 minutage(8, 70'000, 32'001, 32'001)});
    EXPECT_FALSE(m->fini());
    EXPECT_TRUE(lignes().isEmpty());
    // Exactly one second after image 0 still belongs to the following second.
    m->recevoir({minutage(9, 1'010'000, 1'000, 1'000), minutage(10, 1'010'001, 1'000, 1'000)});
    EXPECT_TRUE(m->fini());
    const QString attendu = QStringLiteral("arrivee /movies n°%1 (rangees pretes) : image 0 construction 8,0 ms dessin "
                                           "12,3 ms, SQL fil 3 ms en 2 ; 1 s suivante : 4 images, pire construction "
                                           "32,0 ms, pire dessin 32,0 ms, construction >16,7: 2 >32: 1, dessin "
                                           ">16,7: 2 >32: 1")
                                .arg(m->numero());
    EXPECT_EQ(lignes(), QStringList({attendu}));
    // Done: it listens no more and writes nothing else.
    h_.image();
    h_.livrerMinutages();
    EXPECT_EQ(lignes().size(), 1);
}

TEST_F(MesureArriveeTest, TetesEtFins)
{
    sixImages();
    // Heads by page: flags in parentheses only when given.
    auto fiche = MesureArrivee::demarrer(QStringLiteral("/movie/12"), false, std::nullopt, h_);
    auto autre = MesureArrivee::demarrer(QStringLiteral("/movie/40"), true, std::nullopt, h_);
    auto historique = MesureArrivee::demarrer(QStringLiteral("/history"), std::nullopt, std::nullopt, h_);
    auto attente = MesureArrivee::demarrer(QStringLiteral("/series"), std::nullopt, false, h_);
    EXPECT_EQ(autre->numero(), fiche->numero() + 1) << "one label for every film record";
    const QString n = QString::number(fiche->numero());
    EXPECT_TRUE(fiche->ligne().startsWith(QStringLiteral("arrivee /movie/12 n°") + n + QStringLiteral(
                                              " (prechargee : non) : image 0 non rapportee")));
    EXPECT_TRUE(autre->ligne().startsWith(QStringLiteral("arrivee /movie/40 n°%1 (prechargee : oui) :")
                                              .arg(autre->numero())));
    EXPECT_TRUE(historique->ligne().startsWith(QStringLiteral("arrivee /history n°%1 : ").arg(historique->numero())));
    EXPECT_TRUE(attente->ligne().contains(QStringLiteral(" (rangees en attente) : ")));

    // The data arrival is noted once, at the first call.
    HorlogeFactice chrono;
    auto lue = MesureArrivee::demarrer(QStringLiteral("/movie/7"), false, std::nullopt, h_);
    chrono.avancerMs(182);
    EXPECT_EQ(lue->donneesArrivees(), 182);
    chrono.avancerMs(50);
    EXPECT_EQ(lue->donneesArrivees(), 182);
    EXPECT_TRUE(lue->ligne().contains(QStringLiteral(" (prechargee : non, donnees +182 ms) : ")));

    // No frame reported: no line. 600 frames before the start frame: silence.
    auto silencieuse = MesureArrivee::demarrer(QStringLiteral("/search"), std::nullopt, std::nullopt, h_);
    std::vector<MinutageImage> anciennes;
    for (int i = 0; i < 599; ++i)
        anciennes.push_back(minutage(i % 5, i * 16'000, 1'000, 1'000));
    silencieuse->recevoir(anciennes);
    EXPECT_FALSE(silencieuse->fini());
    silencieuse->recevoir({minutage(1, 0, 1'000, 1'000)});
    EXPECT_TRUE(silencieuse->fini());
    silencieuse->recevoir({minutage(8, 0, 1'000, 1'000), minutage(9, 2'000'000, 1'000, 1'000)});
    EXPECT_TRUE(lignes().isEmpty());

    // Without frame numbers: the first reported frame is image 0; no
    // following frame gives zeros.
    HorlogeDImagesFactice neuve;
    auto sansNumero = MesureArrivee::demarrer(QStringLiteral("/guide"), true, std::nullopt, neuve);
    sansNumero->recevoir({minutage(0, 100, 8'000, 2'000), minutage(1, 1'000'101, 1'000, 1'000)});
    ASSERT_EQ(lignes().size(), 1);
    EXPECT_TRUE(lignes()[0].endsWith(QStringLiteral(
        " : image 0 construction 8,0 ms dessin 2,0 ms ; 1 s suivante : 0 images, pire construction 0,0 ms, pire "
        "dessin 0,0 ms, construction >16,7: 0 >32: 0, dessin >16,7: 0 >32: 0")));

    EXPECT_EQ(MesureArrivee::ms(8'000), "8,0");
    EXPECT_EQ(MesureArrivee::ms(12'340), "12,3");
}

// A reader that answers an empty page at once.
class LecteurVide final : public LecteurDuParcours {
public:
    void lire(const RequeteDuParcours &, Suite suite) override { suite({}); }
};

const QByteArray kFenetre = R"(
import QtQuick
Window {
    width: 320; height: 200; visible: true; color: "#0B0A0F"
    Rectangle {
        width: 40; height: 40; color: "#9B7BFF"
        NumberAnimation on x { from: 0; to: 280; duration: 500; loops: Animation.Infinite }
    }
}
)";

TEST_F(MesureArriveeTest, DeuxOuverturesDeLaPageDesFilmsSousXvfb)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    FenetreQml fenetre(kFenetre);
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    auto *horloge = new HorlogeDImagesQt(fenetre.fenetre());
    poserHorlogeDImages(horloge);
    ASSERT_TRUE(attendreQue([&] { return horloge->numeroImage() >= 2; }, 10000));

    auto ouvrir = [&] {
        DependancesDuParcours d;
        d.lecteur = std::make_shared<LecteurVide>();
        d.horloge = horloge;
        auto etat = std::make_unique<BrowseScaffoldState>(d, ParametresDuParcours{});
        etat->initState();
        etat->verifier();
        return etat;
    };
    auto premiere = ouvrir();
    ASSERT_TRUE(attendreQue([&] { return lignes().size() == 1; }, 15000));
    // The page may go: the measure of its second opening still ends.
    premiere.reset();
    auto seconde = ouvrir();
    seconde.reset();
    ASSERT_TRUE(attendreQue([&] { return lignes().size() == 2; }, 15000));
    const QStringList l = lignes();
    const QRegularExpression forme(QStringLiteral(
        R"(^arrivee /movies n°(\d+) \(rangees pretes\) : image 0 construction \d+,\d ms dessin \d+,\d ms ; 1 s )"
        R"(suivante : (\d+) images, pire construction \d+,\d ms, pire dessin \d+,\d ms, construction >16,7: \d+ )"
        R"(>32: \d+, dessin >16,7: \d+ >32: \d+$)"));
    const auto a = forme.match(l[0]);
    const auto b = forme.match(l[1]);
    ASSERT_TRUE(a.hasMatch()) << l[0].toStdString();
    ASSERT_TRUE(b.hasMatch()) << l[1].toStdString();
    EXPECT_EQ(a.captured(1).toInt() + 1, b.captured(1).toInt());
    // An animated window draws many frames in a second.
    EXPECT_GT(a.captured(2).toInt(), 5);
    poserHorlogeDImages(nullptr);
}

} // namespace
