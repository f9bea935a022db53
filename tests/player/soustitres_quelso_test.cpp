// labels: ui
// The program's own subtitles: settings stored in a real catalogue file, the
// cue placement around an offer, and the cue drawn in a 1920×1080 window under
// Xvfb over a dark picture, probed pixel by pixel.
#include "core/db.h"
#include "core/prefs.h"
#include "design/polices.h"
#include "player/moteur_lecteur.h"
#include "player/reglages_soustitres.h"
#include "player/soustitres_quelso.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace Qt::StringLiterals;

namespace {

// ---- settings ----

class ReglagesStockes : public DossierTemporaire {
protected:
    void SetUp() override { db = TorvDb::open(chemin()); }
    // Lists the stored preference keys, sorted so that a comparison with a literal list does not
    // depend on insertion order.
    QStringList cles()
    {
        QStringList r;
        for (const LigneSql &l : db->connexion().lire(u"SELECT key FROM kv WHERE key LIKE 'pref.%' ORDER BY key;"_s))
            r << l[0].texte();
        return r;
    }
    // Owned by the fixture, so it outlives the preference object that the test builds over it as a
    // local.
    std::unique_ptr<TorvDb> db;
};

TEST_F(ReglagesStockes, LectureDesClesEtEcritureDesSeulsChampsChanges)
{
    // The settings reader takes a lookup function rather than a database, so the test hands it the
    // raw key table.
    const auto lire = [this](const QString &cle) { return db->getKv(cle); };
    // With nothing stored yet, the three fields take their defaults.
    EXPECT_EQ(ReglagesSousTitres::lire(lire),
              (ReglagesSousTitres{TailleSousTitre::normale, FondSousTitre::voile, PositionSousTitre::bas}));

    // Stored spellings use underscores. The enumerator's own spelling tresGrande is not one of
    // them and falls back to normal, as does an empty value.
    const std::pair<QString, TailleSousTitre> tailles[] = {{u"tres_grande"_s, TailleSousTitre::tresGrande},
                                                           {u"tresGrande"_s, TailleSousTitre::normale},
                                                           {u"petite"_s, TailleSousTitre::petite},
                                                           {u""_s, TailleSousTitre::normale}};
    for (const auto &[texte, attendu] : tailles)
        EXPECT_EQ(tailleDepuis(texte), attendu) << texte.toStdString();
    EXPECT_EQ(fondDepuis(u"bandeau"_s), FondSousTitre::bandeau);
    EXPECT_EQ(positionDepuis(u"tres_releve"_s), PositionSousTitre::tresReleve);
    EXPECT_EQ(positionDepuis(u"haute"_s), PositionSousTitre::bas);
    // The flag picks the language of the label: true for French, false for English.
    EXPECT_EQ(libelleDe(TailleSousTitre::tresGrande, true), u"Très grande");
    EXPECT_EQ(libelleDe(PositionSousTitre::tresReleve, false), u"High");
    EXPECT_EQ(textesDuPanneauSousTitres(false).noteContour, u"Outline: hard to read over a bright scene.");
    // QColor::rgb() reports the colour as opaque whatever its alpha, so the alpha needs the
    // separate check that follows.
    EXPECT_EQ(ReglagesSousTitres::voile().rgb(), 0xFF0B0A0F);
    EXPECT_NEAR(ReglagesSousTitres::voile().alphaF(), 0.62, 0.002);

    TorvPrefs prefs(*db);
    const ReglagesSousTitres depart;
    // An absent argument to copyWith keeps the field, so only the backdrop differs from the
    // starting settings.
    const ReglagesSousTitres contour = depart.copyWith(std::nullopt, FondSousTitre::contour);
    ecrireReglagesSousTitres(prefs, depart, contour);
    // Only the changed field is written, together with its companion key under pref.at. Size and
    // position have no row, which shows that unchanged fields are not stored.
    EXPECT_EQ(cles(), (QStringList{u"pref.at.sub_bg"_s, u"pref.sub_bg"_s}));
    EXPECT_EQ(db->getKv(u"pref.sub_bg"_s), u"contour"_s);
    // This second write touches the size alone; the backdrop row from the first write must
    // survive, as the final read confirms.
    ecrireReglagesSousTitres(prefs, contour, contour.copyWith(TailleSousTitre::tresGrande));
    EXPECT_EQ(db->getKv(u"pref.sub_size"_s), u"tres_grande"_s);
    EXPECT_EQ(ReglagesSousTitres::lire(lire),
              (ReglagesSousTitres{TailleSousTitre::tresGrande, FondSousTitre::contour, PositionSousTitre::bas}));
}

// ---- placement ----

TEST(RenduDeLaPose, AutourDeLOffre)
{
    // A cue 400 wide and 40 high, taller when narrower.
    const auto disposer = [](double l) { return QSizeF(std::min(400.0, l), l < 400 ? 80 : 40); };
    struct Cas {
        const char *nom;
        // The six numbers of an offer are its right and bottom margins, width, height, the gap to
        // keep around it, and the least width worth using on its left.
        std::optional<OffreAEviter> offre;
        QRectF attendu;
    };
    // In the 1000 by 500 area the cue ends at 475 and starts at x = (1000 - 400) / 2 = 300. A 300
    // wide offer starts at 680, or 670 with its gap, so the cue is lifted to end at 370. With a
    // least width of 350, the space from 100 to 670 is enough and the cue is centred in it at 185.
    // A 500 wide offer leaves 370, so the cue is laid out narrower and 80 high. A 900 wide one
    // leaves no room and the cue is lifted.
    const QList<Cas> cas{
        {"sans offre", std::nullopt, {300, 435, 400, 40}},
        {"offre a l ecart", OffreAEviter{20, 20, 100, 100, 10, 0}, {300, 435, 400, 40}},
        {"soulevee au-dessus", OffreAEviter{20, 20, 300, 100, 10, 0}, {300, 330, 400, 40}},
        {"a gauche de l offre", OffreAEviter{20, 20, 300, 100, 10, 350}, {185, 435, 400, 40}},
        {"sans place a gauche", OffreAEviter{20, 20, 900, 100, 10, 350}, {300, 330, 400, 40}},
        {"retrecie a gauche", OffreAEviter{20, 20, 500, 100, 10, 350}, {100, 395, 370, 80}},
    };
    for (const Cas &c : cas) {
        // A new object for each row, so no layout from the previous row can be reused.
        RenduDeLaPose pose;
        pose.setTaille({1000, 500});
        pose.setBas(25);
        pose.setLargeurMax(800);
        pose.setOffre(c.offre);
        pose.setCorps(disposer);
        EXPECT_EQ(pose.cadre(), c.attendu) << c.nom;
    }

    RenduDeLaPose pose;
    pose.setCorps(disposer);
    pose.setTaille({1000, 500});
    pose.setBas(25);
    pose.setLargeurMax(800);
    pose.setOffre(OffreAEviter{20, 20, 300, 100, 10, 0});
    // Reading the frame settles any pending layout, which makes the count taken next a steady
    // base.
    pose.cadre();
    const int avant = pose.misesEnPage();
    pose.setOffre(OffreAEviter{20, 20, 300, 100, 10, 0});
    pose.setBas(25);
    pose.setLargeurMax(800);
    pose.cadre();
    EXPECT_EQ(pose.misesEnPage(), avant) << "equal values lay nothing out again";
    // Removing the offer is a real change and must cost exactly one more layout.
    pose.setOffre(std::nullopt);
    EXPECT_EQ(pose.cadre(), QRectF(300, 435, 400, 40));
    EXPECT_EQ(pose.misesEnPage(), avant + 1);
    // The rectangle to avoid includes the gap on all four sides: x = 1000 - 20 - 300 - 10 = 670
    // and y = 500 - 20 - 100 - 10 = 370, with 20 added to the width and the height.
    EXPECT_EQ(OffreAEviter({20, 20, 300, 100, 10, 0}).dans({1000, 500}), QRectF(670, 370, 320, 120));
}

TEST(RenduDeLaPose, TexteEtMesures)
{
    // Blank lines are dropped and trailing spaces cut, but the leading space of a line is kept.
    EXPECT_EQ(texteDeReplique({u"  "_s, u"Bonjour"_s, u""_s, u" à tous "_s}), u"Bonjour\n à tous"_s);
    EXPECT_EQ(texteDeReplique({u" "_s, u"\t"_s}), QString());
    const QSizeF hd(1920, 1080);
    // For a height of 1080 the font is 4.2 % (45.36) and the bottom margin 5 % (54); the widest
    // cue is 80 % of 1920, or 1536.
    const MesuresDeReplique m = mesuresDeReplique(hd, {}, 0);
    EXPECT_NEAR(m.taillePolice, 45.36, 1e-9);
    EXPECT_NEAR(m.largeurMax, 1536, 1e-9);
    EXPECT_NEAR(m.bas, 54, 1e-9);
    // The very large size multiplies the normal font by 1.6: 45.36 × 1.6 = 72.576.
    EXPECT_NEAR(mesuresDeReplique(hd, {TailleSousTitre::tresGrande}, 0).taillePolice, 72.576, 1e-9);
    // The raised position sits at 11 % of the height, 118.8, and the last argument adds its 20 on
    // top.
    EXPECT_NEAR(mesuresDeReplique(hd, {.position = PositionSousTitre::tresReleve}, 20).bas, 138.8, 1e-9);
}

// ---- drawn ----

// Stands in for the engine: only its subtitle lines.
class LignesDuMoteur : public MoteurLecteur {
public:
    // The overrides finish at once without doing anything, so code that awaits the engine can go
    // on without a real player.
    QCoro::Task<void> ouvrir(QString, QMap<QString, QString>, std::optional<double>, bool) override { co_return; }
    QCoro::Task<void> commande(QStringList) override { co_return; }
    QCoro::Task<void> ecrirePropriete(QString, QString) override { co_return; }
    QCoro::Task<QString> lirePropriete(QString) override { co_return QString(); }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override { co_return; }
    // Sends text through the base class's own notification, the path by which the elements under
    // test receive it. One string may carry several lines separated by newlines.
    void texte(const QString &t) { signalerTexteSousTitre(t); }
};

// Must stay equal to the window colour in the QML below, since the pixel checks use it to
// recognise untouched picture.
const QColor fondImage(0x20, 0x20, 0x20);

class RepliqueDessinee : public ::testing::Test {
protected:
    // Fonts are registered once, before any window exists, because the measured widths and glyph
    // counts depend on them.
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        fenetre = std::make_unique<FenetreQml>(R"(
            import QtQuick
            import QtQuick.Window
            import Quelso.Lecteur
            Window {
                width: 1920; height: 1080; visible: true; color: "#202020"
                SoustitresQuelsoBranchee { objectName: "replique"; anchors.fill: parent }
            })");
        // Fatal checks, because the following steps dereference the window and the element found
        // in it.
        ASSERT_TRUE(fenetre->ok()) << fenetre->erreurs().toStdString();
        replique = fenetre->fenetre()->findChild<SoustitresQuelsoBranchee *>(u"replique"_s);
        ASSERT_NE(replique, nullptr);
        // The font size and margins derive from the element's size, so the test waits for the
        // anchors to have filled the window before it measures anything.
        ASSERT_TRUE(attendreQue([&] { return replique->width() == 1920 && replique->height() == 1080; }));
        replique->setFlux(&moteur);
        // A state that lets the program draw: it is the painter and the track id is not no. Tests
        // then only need to send text.
        EtatSousTitre etat;
        etat.rendu = RenduSousTitre::quelso;
        etat.sid = u"2"_s;
        replique->setEtat(etat);
    }
    QImage dessiner(const QString &nom)
    {
        const QImage image = capturerFenetre(fenetre->fenetre());
        enregistrerCapture(image, nom);
        return image;
    }
    // Pixels of the lower third that differ from the picture.
    int pixelsDessines(const QImage &image)
    {
        // Counts samples, not pixels: with a step of 2 both ways, one sample stands for a block of
        // four.
        int n = 0;
        for (int y = 600; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                n += !pixelProche(image, x, y, fondImage, 2);
        return n;
    }

    // Declared before the window so that it is destroyed after it; the element inside the window
    // holds a pointer to this engine.
    LignesDuMoteur moteur;
    std::unique_ptr<FenetreQml> fenetre;
    // Belongs to the window; valid only while the window lives.
    SoustitresQuelsoBranchee *replique = nullptr;
};

TEST_F(RepliqueDessinee, PlaqueVoileSousUnTexteCentre)
{
    moteur.texte(u"Bonjour à tous"_s);
    ASSERT_EQ(replique->lignes(), QStringList{u"Bonjour à tous"_s});
    const QRectF cadre = replique->cadre();
    EXPECT_NEAR(cadre.bottom(), 1080 - 54, 1e-6);
    EXPECT_NEAR(cadre.center().x(), 960, 1e-6);
    const QImage image = dessiner(u"replique_voile"_s);
    // The plate: 0xFF0B0A0F at 0.62 over the picture, in the left padding.
    const double a = 0.62;
    // The blend worked out: red 11 × 0.62 + 32 × 0.38 = 18.98, so 19; green gives 18 and blue 21.
    const QColor plaque(qRound(0x0B * a + 0x20 * (1 - a)), qRound(0x0A * a + 0x20 * (1 - a)),
                        qRound(0x0F * a + 0x20 * (1 - a)));
    const int milieu = int(cadre.center().y());
    // Ten pixels in is still inside the padding, about 34 pixels wide, so no glyph can disturb the
    // probe.
    EXPECT_TRUE(pixelProche(image, int(cadre.left()) + 10, milieu, plaque, 3)) << image.pixelColor(int(cadre.left()) + 10, milieu).name().toStdString();
    // Its lower edge 54 px above the bottom: the row above is plate, the row below picture.
    EXPECT_TRUE(pixelProche(image, 960, 1080 - 54 - 2, plaque, 3));
    EXPECT_TRUE(pixelProche(image, 960, 1080 - 54 + 1, fondImage, 2));
    // Glyph pixels of 0xFFF4F2F8, spread evenly about the centre.
    int gauche = 1920, droite = 0, texte = 0;
    // Walks every pixel of the frame, since the outermost glyph pixels on both sides decide the
    // two checks on centring and padding.
    for (int y = int(cadre.top()); y < int(cadre.bottom()); ++y)
        for (int x = int(cadre.left()); x < int(cadre.right()); ++x)
            if (pixelProche(image, x, y, QColor(0xF4, 0xF2, 0xF8), 4)) {
                ++texte;
                // The bounds start at opposite extremes, so the first matching pixel sets both of
                // them.
                gauche = std::min(gauche, x);
                droite = std::max(droite, x);
            }
    EXPECT_GT(texte, 500);
    EXPECT_NEAR((gauche + droite) / 2.0, 960, 4);
    // The plate pads the text by 0.75 × F on each side.
    EXPECT_NEAR(gauche - cadre.left(), 0.75 * 45.36, 6);
}

TEST_F(RepliqueDessinee, HauteurTailleEtContour)
{
    moteur.texte(u"Bonjour à tous"_s);
    // Size and position change together here; the frame must end 11 % of 1080, or 118.8, above the
    // bottom.
    replique->setReglages({TailleSousTitre::tresGrande, FondSousTitre::voile, PositionSousTitre::tresReleve});
    EXPECT_NEAR(replique->mesures().taillePolice, 72.576, 1e-9);
    EXPECT_NEAR(replique->cadre().bottom(), 1080 - 118.8, 1e-6);
    dessiner(u"replique_tres_grande"_s);

    // Back to the normal size and low position, so that the width taken next differs from the
    // outline's only by the backdrop.
    replique->setReglages({TailleSousTitre::normale, FondSousTitre::voile, PositionSousTitre::bas});
    const double largeurPlaque = replique->cadre().width();
    // Only the backdrop changes: the plate's padding goes.
    replique->setReglages({TailleSousTitre::normale, FondSousTitre::contour, PositionSousTitre::bas});
    const QRectF cadre = replique->cadre();
    // The padding was 0.75 of the font size on each side, so the frame loses 1.5 × 45.36 = 68.04
    // in width.
    EXPECT_NEAR(largeurPlaque - cadre.width(), 1.5 * 45.36, 1);
    const QImage image = dessiner(u"replique_contour"_s);
    int sombres = 0, clairs = 0;
    // Scans four pixels beyond the frame, because an outline can reach past the text it surrounds.
    for (int y = int(cadre.top()) - 4; y < int(cadre.bottom()) + 4; ++y)
        for (int x = int(cadre.left()) - 4; x < int(cadre.right()) + 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The picture's channels are 32, so values under 6 can only come from the outline and
            // not from the background.
            sombres += c.red() < 6 && c.green() < 6 && c.blue() < 6;
            clairs += pixelProche(image, x, y, QColor(0xF4, 0xF2, 0xF8), 4);
        }
    EXPECT_GT(sombres, 300) << "a dark outline round the glyphs";
    EXPECT_GT(clairs, 500);
    // No plate: where the plate's padding would be, the picture shows.
    for (int y = int(cadre.top()); y < int(cadre.bottom()); y += 3)
        EXPECT_TRUE(pixelProche(image, int(cadre.left()) - 20, y, fondImage, 2)) << y;
}

TEST_F(RepliqueDessinee, RienADessiner)
{
    moteur.texte(u"Bonjour à tous"_s);
    // Shows first that the probe does see a drawn cue; without it, the zero counts below would
    // prove nothing.
    EXPECT_GT(pixelsDessines(dessiner(u"replique_avant"_s)), 100);
    struct Cas {
        const char *nom;
        std::function<void()> faire;
    };
    const QList<Cas> cas{
        {"lignes blanches", [&] { moteur.texte(u"  \n\t"_s); }},
        {"evenement sans texte", [&] { moteur.texte(QString()); }},
        {"piste dessinee par le moteur",
         [&] {
             // Works on a copy and changes one field, so the painter alone is what empties the
             // cue.
             EtatSousTitre e = replique->etat();
             e.rendu = RenduSousTitre::moteur;
             replique->setEtat(e);
         }},
        {"sous-titres coupes",
         [&] {
             // The program is still the painter here; only the track id says that subtitles are
             // off.
             EtatSousTitre e = replique->etat();
             e.sid = u"no"_s;
             replique->setEtat(e);
         }},
        {"pendant un defilement", [&] { replique->setVisible(false); }},
    };
    for (const Cas &c : cas) {
        c.faire();
        // The geometry and the drawn image are checked separately, since an empty frame alone
        // would not prove that old pixels were cleared.
        EXPECT_TRUE(replique->cadre().isEmpty()) << c.nom;
        EXPECT_EQ(pixelsDessines(dessiner(u"replique_vide"_s)), 0) << c.nom;
        // Back to a drawn cue for the next case.
        replique->setVisible(true);
        // The whole state is rebuilt and the text sent again because the cases break different
        // things: some leave no lines, others change the painter, the track or the visibility.
        EtatSousTitre e;
        e.rendu = RenduSousTitre::quelso;
        e.sid = u"2"_s;
        replique->setEtat(e);
        moteur.texte(u"Bonjour à tous"_s);
        // Fatal, because a cue that failed to come back would let the next case pass without
        // testing anything.
        ASSERT_FALSE(replique->cadre().isEmpty()) << c.nom;
    }
}

TEST_F(RepliqueDessinee, TexteBrutEtOffre)
{
    moteur.texte(u"Bonjour"_s);
    const double simple = replique->cadre().width();
    // Markup is shown as it stands, never interpreted.
    moteur.texte(u"<b>Bonjour</b>"_s);
    // The tags add seven visible characters, so the cue must grow by more than one font size.
    // Interpreted markup would leave the text as the single word.
    EXPECT_GT(replique->cadre().width(), simple + 45.36);
    dessiner(u"replique_balises"_s);

    // The up-next card in the lower right corner lifts an overlapping cue above it.
    moteur.texte(u"Une réplique assez longue pour passer sous la carte de l'épisode suivant"_s);
    const int avant = replique->misesEnPage();
    // The cue must end above the card and its gap: 1080 - 40 - 200 - 16 = 824.
    replique->poserOffre(48, 40, 760, 200, 16, 300);
    const QRectF cadre = replique->cadre();
    EXPECT_NEAR(cadre.bottom(), 1080 - 40 - 200 - 16, 1e-6);
    EXPECT_GT(replique->misesEnPage(), avant);
    const int apres = replique->misesEnPage();
    // Placing the same offer again must not trigger a layout, so a caller may repeat the call with
    // unchanged values at no layout cost.
    replique->poserOffre(48, 40, 760, 200, 16, 300);
    replique->cadre();
    EXPECT_EQ(replique->misesEnPage(), apres);
    dessiner(u"replique_offre"_s);
}

// The outer element follows the playback service without attaching it.
TEST(SoustitresQuelsoFlux, SuitLeServiceDeLecture)
{
    // Clears itself if the service destroys the engine, which the service owns; the test only
    // observes it.
    QPointer<LignesDuMoteur> moteur;
    PlayerService service(
        [&moteur]() -> std::unique_ptr<MoteurLecteur> {
            auto m = std::make_unique<LignesDuMoteur>();
            // The address is noted before ownership passes to the service through the returned
            // pointer.
            moteur = m.get();
            return m;
        },
        std::nullopt);
    // Declared after the service it points to, so it is destroyed first.
    SoustitresQuelsoFlux flux;
    // There is no window here to give the element a size, and the frame is computed from that
    // size.
    flux.setSize({1920, 1080});
    flux.setLecteur(&service);
    EXPECT_EQ(flux.flux(), nullptr);
    // controleurActuel() only looks, whereas controller() below creates the engine. Querying with
    // the latter here would defeat the check.
    EXPECT_EQ(service.controleurActuel(), nullptr) << "the element does not attach the service";

    ASSERT_NE(service.controller(), nullptr);
    ASSERT_TRUE(moteur);
    // The element was given the service before the engine existed and must pick up the engine once
    // it is created, without another setLecteur.
    EXPECT_EQ(flux.flux(), moteur.data());
    moteur->texte(u"Salut\nà vous"_s);
    // The newline in the single message becomes a boundary between two lines.
    EXPECT_EQ(flux.lignes(), (QStringList{u"Salut"_s, u"à vous"_s}));
    EXPECT_FALSE(flux.cadre().isEmpty());

    EtatSousTitre image;
    image.rendu = RenduSousTitre::moteur;
    image.sid = u"3"_s;
    image.codec = u"hdmv_pgs_subtitle"_s;
    // The state goes in through the service, not the element, so this also checks that the element
    // follows the service's reports. Lines already held must vanish at once.
    service.surReleveSousTitre(image);
    EXPECT_FALSE(flux.texteAffichable());
    EXPECT_TRUE(flux.lignes().isEmpty());
    EXPECT_TRUE(flux.cadre().isEmpty());
    // Text that arrives after the state change must be held back as well, not just the lines
    // present when it changed.
    moteur->texte(u"Encore"_s);
    EXPECT_TRUE(flux.lignes().isEmpty()) << "lines of a track the engine draws are not shown";
}

} // namespace
