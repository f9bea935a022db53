// labels: unit
// The player pages' hold on the playback service: the newest page owns it;
// disposing an older page leaves play going; the owner releases the engine;
// the last page releases it after the next frame when nobody owns it.
#include "player/moteur_lecteur.h"
#include "player/player_service.h"
#include "player/vie_de_la_page.h"
#include "support/boucle_evenements.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// An engine that plays nothing: every coroutine finishes without suspending, and only the
// addresses opened and the release are kept for the tests to read.
class MoteurMuet : public MoteurLecteur
{
public:
    QStringList ouvertures;
    bool libere = false;
    QCoro::Task<void> ouvrir(QString adresse, QMap<QString, QString>, std::optional<double>, bool) override
    {
        ouvertures.append(adresse);
        co_return;
    }
    QCoro::Task<void> commande(QStringList) override { co_return; }
    QCoro::Task<void> ecrirePropriete(QString, QString) override { co_return; }
    QCoro::Task<QString> lirePropriete(QString) override { co_return QString(); }
    bool observer(const QString &) override { return true; }
    QCoro::Task<void> liberer() override
    {
        libere = true;
        co_return;
    }
};

// An owner page that notes the stream errors it is told, after its name.
class PageQuiNote final : public PageProprietaire
{
public:
    // The list is held by reference and shared between owners, so one list shows both who was told
    // and in what order. It must outlive the page owner.
    PageQuiNote(QString nom, QStringList &erreurs) : nom_(std::move(nom)), erreurs_(erreurs) {}
    void erreurDeFlux(const QString &texte) override { erreurs_ << nom_ + u':' + texte; }
    void finDeMedia() override {}
    void audioRelu() override {}
    void sousTitreRefuse(const PisteMoteur &) override {}

private:
    QString nom_;
    QStringList &erreurs_;
};

class VieDeLaPage : public ::testing::Test
{
protected:
    // The service owns the engine it gets from the factory; the fixture keeps only a watching
    // pointer, set when the factory runs. `moteur` is therefore null until the service first asks
    // for an engine.
    void SetUp() override
    {
        service = std::make_unique<PlayerService>(
            [this]() -> std::unique_ptr<MoteurLecteur> {
                auto m = std::make_unique<MoteurMuet>();
                moteur = m.get();
                return m;
            },
            std::nullopt);
        service->surTrace = [this](const QString &l) { traces.append(l); };
    }
    // The address carries a recognisable password so that a test can search the traces for it.
    static PlayLoadLecteur film(const char *cle)
    {
        PlayLoadLecteur c;
        c.url = QStringLiteral("http://h/movie/user/secretpw/1.mp4");
        c.itemType = QStringLiteral("vod");
        c.itemKey = QString::fromLatin1(cle);
        return c;
    }
    // Frames are run by hand.
    VieDeLaPageLecteur::ApresLImage image()
    {
        // The callback given by a page is only queued here. Nothing meant for after the frame
        // happens until a test calls imageSuivante().
        return [this](std::function<void()> f) { images.push_back(std::move(f)); };
    }
    void imageSuivante()
    {
        // The queue is emptied before the callbacks run, so one that queues another leaves it for
        // the next frame and does not disturb this loop.
        auto f = std::move(images);
        images.clear();
        for (auto &g : f)
            g();
    }

    std::unique_ptr<PlayerService> service;
    // Becomes null by itself if the service destroys the engine, so reading it needs a check
    // wherever the engine may be gone.
    QPointer<MoteurMuet> moteur;
    QStringList traces;
    std::vector<std::function<void()>> images;
};

TEST_F(VieDeLaPage, LaPageLaPlusRecenteDetientLeMoteur)
{
    // The count is shared by all pages in the process, so the expectations are written relative to
    // its value at the start.
    const int avant = VieDeLaPageLecteur::pagesVivantes();
    VieDeLaPageLecteur page1(*service, image());
    VieDeLaPageLecteur page2(*service, image());
    QStringList erreurs;
    PageQuiNote proprio1(QStringLiteral("1"), erreurs);
    PageQuiNote proprio2(QStringLiteral("2"), erreurs);
    page1.demarrer(film("v:1"), proprio1);
    page2.demarrer(film("v:2"), proprio2);
    EXPECT_EQ(VieDeLaPageLecteur::pagesVivantes(), avant + 2);
    EXPECT_FALSE(page1.proprietaire());
    EXPECT_TRUE(page2.proprietaire());
    // Both openings must be recorded by the same engine: one created afresh for the second page
    // would hold a single address. The null test comes first because the engine may not exist yet.
    ASSERT_TRUE(attendre([&] { return moteur && moteur->ouvertures.size() == 2; }, 10000));
    // The hook is called directly, in place of a real stream failure. Only the second page's owner
    // may note it, since that page started last.
    service->surErreurDeFlux(QStringLiteral("x"));
    EXPECT_EQ(erreurs, QStringList{QStringLiteral("2:x")});

    page1.eliminer();
    // The count traced already leaves out the page being disposed: with two pages alive, the first
    // disposal gives avant + 1 and the second gives avant.
    EXPECT_TRUE(traces.contains(QStringLiteral("page:dispose pages=%1 proprietaire=false").arg(avant + 1)));
    // Running the queued frame shows that the older page left no delayed release behind it, which
    // would have stopped the newer page's play.
    imageSuivante();
    EXPECT_FALSE(traces.contains(QStringLiteral("postframe:release")));
    EXPECT_FALSE(moteur->libere);
    EXPECT_TRUE(service->surErreurDeFlux);

    page2.eliminer();
    EXPECT_TRUE(traces.contains(QStringLiteral("page:dispose pages=%1 proprietaire=true").arg(avant)));
    // The hooks are gone as soon as eliminer() returns, before the release is awaited, so a late
    // engine event cannot reach a page that has left.
    EXPECT_FALSE(service->surErreurDeFlux);
    EXPECT_FALSE(service->proprietaire);
    ASSERT_TRUE(attendre([&] { return traces.contains(QStringLiteral("release:fin")); }, 10000))
        << traces.join(u'\n').toStdString();
    for (const QString &t : traces)
        EXPECT_FALSE(t.contains(u"secretpw")) << qPrintable(t);
}

TEST_F(VieDeLaPage, LaDernierePageQuiNePossedePlusRelacheApresLImage)
{
    // Held by pointer so that the test chooses the order of destruction. Here the pages leave by
    // their destructor, with no call to eliminer().
    auto page1 = std::make_unique<VieDeLaPageLecteur>(*service, image());
    auto page2 = std::make_unique<VieDeLaPageLecteur>(*service, image());
    QStringList erreurs;
    PageQuiNote proprio1(QStringLiteral("1"), erreurs);
    PageQuiNote proprio2(QStringLiteral("2"), erreurs);
    page1->demarrer(film("v:1"), proprio1);
    page2->demarrer(film("v:2"), proprio2);
    // The owner goes first, then the older page.
    page2.reset();
    // Page 1 is still alive, so the frame after the owner's departure must not bring the last-page
    // release.
    imageSuivante();
    EXPECT_FALSE(traces.contains(QStringLiteral("postframe:release")));
    page1.reset();
    // Destroying the last page only queues the release; the trace may appear once the next frame
    // has run, and then exactly once.
    EXPECT_FALSE(traces.contains(QStringLiteral("postframe:release")));
    imageSuivante();
    EXPECT_EQ(traces.count(QStringLiteral("postframe:release")), 1);
    EXPECT_EQ(VieDeLaPageLecteur::pagesVivantes(), 0);
}

} // namespace
