// labels: unit
// The zapping rules on simulated time: the number lookup, one preload at a
// time, a channel whose source is gone, the viewing counted only after 20 s
// on the same channel, and the channel panel keeping the list it opened with
// across a catalogue change.
#include "features/player/zapping_de_la_page.h"
#include "support/temps_simule.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

Channel chaine(qint64 id, std::optional<qint64> num = std::nullopt)
{
    Channel c;
    c.id = id;
    c.sourceId = 1;
    c.streamId = QString::number(id);
    c.name = QStringLiteral("Chaîne %1").arg(id);
    c.num = num;
    return c;
}

PlayLoad chargeDe(const Channel &c)
{
    PlayLoad l;
    l.isLive = true;
    l.itemType = QStringLiteral("live");
    l.itemKey = channelKey(c);
    l.channelId = c.id;
    l.sourceId = c.sourceId;
    return l;
}

TEST(ZappingDeLaPage, ChaineDuNumero)
{
    const std::vector<Channel> numerotees = {chaine(1, 10), chaine(2, 7), chaine(3, 7), chaine(4)};
    const std::vector<Channel> nues = {chaine(1), chaine(2), chaine(3)};
    struct Cas {
        const char *nom;
        const std::vector<Channel> *toutes;
        qint64 n;
        std::optional<qint64> attendu;
    };
    const Cas cas[] = {
        {"first carrying the number", &numerotees, 7, 2},
        {"numbers win over places", &numerotees, 2, std::nullopt},
        {"place without numbers", &nues, 2, 2},
        {"zero", &nues, 0, std::nullopt},
        {"past the category", &nues, 4, std::nullopt},
    };
    for (const Cas &c : cas) {
        const std::optional<Channel> r = chaineDuNumero(nues, *c.toutes, c.n);
        EXPECT_EQ(r ? std::optional<qint64>(r->id) : std::nullopt, c.attendu) << c.nom;
    }
}

TEST(ZappingDeLaPage, UnNumeroPlusLongPeutIlEncoreNommerUneChaine)
{
    // The provider's numbers 1, 7, 12, 105, 1234; 23 channels without numbers.
    std::vector<Channel> numerotees;
    for (const qint64 n : {1, 7, 12, 105, 1234})
        numerotees.push_back(chaine(n, n));
    std::vector<Channel> nues;
    for (qint64 i = 1; i <= 23; ++i)
        nues.push_back(chaine(i));
    const std::vector<Channel> aucune;
    struct Cas {
        const char *nom;
        const std::vector<Channel> *soeurs;
        const std::vector<Channel> *toutes;
        const char *chiffres;
        bool attendu;
    };
    const Cas cas[] = {
        {"12, 105, 1234 follow 1", &nues, &numerotees, "1", true},
        {"1234 follows 123", &nues, &numerotees, "123", true},
        {"nothing follows 7", &nues, &numerotees, "7", false},
        {"nothing follows 105", &nues, &numerotees, "105", false},
        {"nothing follows 9, which names no channel", &nues, &numerotees, "9", false},
        {"01 is 1: 0 may still grow into 7", &nues, &numerotees, "0", true},
        {"four digits are all one may type", &nues, &numerotees, "1234", false},
        {"places 20 to 23 follow 2", &nues, &nues, "2", true},
        {"no place 30", &nues, &nues, "3", false},
        {"no place 230", &nues, &nues, "23", false},
        {"no place 240 or more", &nues, &nues, "24", false},
        {"no list in hand: the delay decides", &aucune, &aucune, "9", true},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(numeroPlusLongPossible(*c.soeurs, *c.toutes, QString::fromLatin1(c.chiffres),
                                         ZappingDeLaPage::kChiffresMax),
                  c.attendu)
            << c.nom;
}

class ZappingSimule : public ::testing::Test
{
protected:
    // The page's side: what it opens, counts and asks.
    struct Porte final : PorteDuZapping
    {
        explicit Porte(ZappingSimule &t) : t_(t) {}
        bool montee() const override { return t_.montee_; }
        PlayLoad courante() const override { return t_.charge_; }
        QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping d) override
        {
            // A page without its services answers at once, with nothing.
            if (!t_.montee_)
                return QtFuture::makeReadyFuture(std::optional<Zapping>());
            t_.demandes_.push_back(d);
            auto promesse = std::make_shared<QPromise<std::optional<Zapping>>>();
            promesse->start();
            t_.promesses_.push_back(promesse);
            return promesse->future();
        }
        std::optional<PlayLoad> playChannel(const Channel &c) override
        {
            if (c.id == t_.sansSource_)
                return std::nullopt;
            return chargeDe(c);
        }
        void ouvrir(const PlayLoad &l) override { t_.charge_ = l; }
        void countLiveWatch(const QString &cle) override { t_.comptes_ << cle; }
        ZappingSimule &t_;
    };

    void SetUp() override
    {
        liste_ = {chaine(1), chaine(2), chaine(3), chaine(4)};
        charge_ = chargeDe(liste_[0]);
        z_ = std::make_unique<ZappingDeLaPage>(&contexte_, porte_);
    }
    void repondre(std::size_t i, std::vector<Channel> anneau, std::optional<std::vector<Channel>> bouquet)
    {
        promesses_.at(i)->addResult(std::optional<Zapping>(Zapping{std::move(anneau), std::move(bouquet)}));
        promesses_.at(i)->finish();
        temps_.tournerJusqua([&] { return false; }, 10ms);
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
    }

    test::TempsSimule temps_;
    QObject contexte_;
    bool montee_ = true;
    std::vector<Channel> liste_;
    PlayLoad charge_;
    std::vector<DemandeZapping> demandes_;
    std::vector<std::shared_ptr<QPromise<std::optional<Zapping>>>> promesses_;
    QStringList comptes_;
    qint64 sansSource_ = -1;
    Porte porte_{*this};
    std::unique_ptr<ZappingDeLaPage> z_;
};

TEST_F(ZappingSimule, UnPrechargementALaFoisEtLaSourcePartie)
{
    // While the lists are missing every read asks, but one request flies.
    EXPECT_TRUE(z_->_siblingChannels().empty());
    EXPECT_TRUE(z_->_toutesLesChaines().empty());
    z_->_siblingChannels();
    ASSERT_EQ(demandes_.size(), 1u);
    EXPECT_EQ(demandes_[0].limite, ZappingDeLaPage::kLimiteDuBouquet);
    EXPECT_EQ(demandes_[0].pk, 1);
    repondre(0, liste_, liste_);
    EXPECT_EQ(z_->_siblingChannels().size(), 4u);
    EXPECT_EQ(z_->_toutesLesChaines().size(), 4u);

    // A channel whose source is gone: choosing it does nothing.
    sansSource_ = 2;
    z_->_zap(+1);
    ASSERT_TRUE(z_->_zapTarget);
    temps_.avancer(400ms);
    EXPECT_EQ(charge_.channelId, 1);
    EXPECT_EQ(demandes_.size(), 1u);

    // The next channel opens; the category is asked again, the whole list not.
    sansSource_ = -1;
    z_->_openChannel(liste_[2]);
    EXPECT_EQ(charge_.channelId, 3);
    EXPECT_FALSE(z_->_zapTarget);
    ASSERT_EQ(demandes_.size(), 2u);
    EXPECT_EQ(demandes_[1].limite, std::nullopt);
}

// The page's QML reads the lists while it is built, before the page has
// started and has its services: those reads hold nothing back, and the
// start's own request fills both lists.
TEST_F(ZappingSimule, LesLecturesAvantLeDemarrageNeRetiennentPasSaDemande)
{
    montee_ = false;
    EXPECT_TRUE(z_->_siblingChannels().empty());
    EXPECT_TRUE(z_->_toutesLesChaines().empty());
    montee_ = true;
    z_->_prechargerLeZapping();
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    ASSERT_EQ(demandes_.size(), 1u);
    repondre(0, liste_, liste_);
    EXPECT_EQ(z_->_siblingChannels().size(), 4u);
    EXPECT_EQ(z_->_toutesLesChaines().size(), 4u);
}

TEST_F(ZappingSimule, UneReponseTardiveNeLibereQueSaDemande)
{
    z_->_siblingChannels();
    repondre(0, liste_, liste_);
    // A channel of the list in hand keeps it while its own is asked for:
    // the next step right after the zap is not lost.
    z_->_openChannel(liste_[2]);
    EXPECT_EQ(z_->_siblingChannels().size(), 4u);
    z_->_zap(+1);
    EXPECT_EQ(charge_.channelId, 4) << "a step after a pause opens at once";
    ASSERT_EQ(demandes_.size(), 3u);
    EXPECT_EQ(demandes_[2].pk, 4);

    // Then a channel of another list: the requests of channels 3 and 4 are
    // still out when channel 9's leaves, and nothing is in hand for it.
    const Channel neuf = chaine(9);
    z_->_openChannel(neuf);
    ASSERT_EQ(demandes_.size(), 4u);
    EXPECT_EQ(demandes_[3].pk, 9);

    // Channel 3's late answer must not free channel 9's request: reads ask nothing more.
    repondre(1, liste_, std::nullopt);
    EXPECT_TRUE(z_->_siblingChannels().empty());
    z_->_siblingChannels();
    EXPECT_EQ(demandes_.size(), 4u) << "channel 9's preload was sent twice";

    // Its own answer frees it and fills the list.
    repondre(3, {chaine(8), neuf}, std::nullopt);
    EXPECT_EQ(z_->_siblingChannels().size(), 2u);
    EXPECT_EQ(demandes_.size(), 4u);
}

TEST_F(ZappingSimule, UnPasApresUnePauseOuvreAussitotLesPasRapprochesSAdditionnent)
{
    z_->_siblingChannels();
    repondre(0, liste_, liste_);
    std::vector<qint64> ouvertes;
    const auto suivre = [&] {
        if (ouvertes.empty() || ouvertes.back() != *charge_.channelId)
            ouvertes.push_back(*charge_.channelId);
    };
    // One step: at once, as the key is pressed.
    z_->_zap(+1);
    suivre();
    EXPECT_EQ(ouvertes, std::vector<qint64>{2});
    EXPECT_FALSE(z_->_zapTarget);
    // Two more within the delay: they add up from channel 2, and channel 4
    // opens once they pause, not channel 3 on the way.
    temps_.avancer(100ms);
    z_->_zap(+1);
    suivre();
    temps_.avancer(100ms);
    z_->_zap(+1);
    suivre();
    ASSERT_TRUE(z_->_zapTarget);
    EXPECT_EQ(z_->_zapTarget->id, 4);
    temps_.avancer(std::chrono::milliseconds(ZappingDeLaPage::kPasMs - 10));
    suivre();
    EXPECT_EQ(ouvertes, std::vector<qint64>{2});
    temps_.avancer(20ms);
    suivre();
    EXPECT_EQ(ouvertes, (std::vector<qint64>{2, 4}));
    // After the pause, a step back opens at once again.
    temps_.avancer(std::chrono::milliseconds(ZappingDeLaPage::kPasMs));
    z_->_zap(-1);
    suivre();
    EXPECT_EQ(ouvertes, (std::vector<qint64>{2, 4, 3}));
}

TEST_F(ZappingSimule, VisionnageCompteApres20s)
{
    z_->_armLiveCount(charge_);
    ASSERT_TRUE(z_->_liveSince);
    temps_.avancer(19s);
    z_->_openChannel(liste_[1]);
    temps_.avancer(19s);
    EXPECT_TRUE(comptes_.isEmpty()) << "zapping away within 20 s counts nothing";
    temps_.avancer(1s);
    EXPECT_EQ(comptes_, QStringList{channelKey(liste_[1])});
    temps_.avancer(60s);
    EXPECT_EQ(comptes_.size(), 1);
    // A film has no watching time.
    PlayLoad film;
    film.itemKey = QStringLiteral("v:1");
    z_->_armLiveCount(film);
    EXPECT_FALSE(z_->_liveSince);
}

TEST_F(ZappingSimule, LePanneauGardeSaListe)
{
    z_->_siblingChannels();
    repondre(0, liste_, liste_);
    z_->_toggleChannelPanel();
    EXPECT_TRUE(z_->_channelPanelOpen);
    EXPECT_TRUE(z_->_channelPanelMounted);
    ASSERT_EQ(z_->_channelPanelChannels.size(), 4u);

    // A catalogue change drops the lists and asks again; the panel keeps its rows.
    z_->catalogueChange();
    ASSERT_EQ(demandes_.size(), 2u);
    repondre(1, {liste_[0], liste_[1]}, std::vector<Channel>{liste_[0], liste_[1]});
    EXPECT_EQ(z_->_siblingChannels().size(), 2u);
    EXPECT_EQ(z_->_channelPanelChannels.size(), 4u);

    // Closed, it stays built until its slide ends; opened again, it has the new list.
    z_->_toggleChannelPanel();
    EXPECT_FALSE(z_->_channelPanelOpen);
    EXPECT_TRUE(z_->_channelPanelMounted);
    z_->finDuGlissement();
    EXPECT_FALSE(z_->_channelPanelMounted);
    z_->_toggleChannelPanel();
    EXPECT_EQ(z_->_channelPanelChannels.size(), 2u);

    // A film cannot open it.
    z_->_toggleChannelPanel();
    charge_.isLive = false;
    z_->_toggleChannelPanel();
    EXPECT_FALSE(z_->_channelPanelOpen);
}

} // namespace
