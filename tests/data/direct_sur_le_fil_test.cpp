// labels: db
// The live family on a real "torv-geste" worker over a provider-sized file
// (30,000 channels in 200 categories, some without number or EPG id, and a
// day of guide around now): the channel list with its arrival now/next and
// the kids-mode flag, the guide with its state, opening category, channel
// order and programme windows, and the two batches. Also the pure choices
// behind them: arrival pairs, the opening category and the channel order.
#include "core/db.h"
#include "data/demandes/demandes_direct.h"
#include "data/fond/isolat_de_fond.h"
#include "support/boucle_du_fil.h"
#include "support/chaines_du_direct.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

using namespace quelso;
namespace {

using namespace quelso::test;

Channel chaine(qint64 id, std::optional<QString> cat, std::optional<QString> epg)
{
    return Channel{.id = id, .sourceId = 3, .streamId = QString::number(id), .catId = cat, .epgId = epg};
}

TEST(ChoixDuDirect, PairesDArrivee)
{
    // 30 channels in one category and 5 without: the first 24 of the category only.
    std::vector<Channel> chaines;
    for (int i = 0; i < 5; ++i)
        chaines.push_back(chaine(100 + i, std::nullopt, QStringLiteral("sans%1.fr").arg(i)));
    for (int i = 0; i < 30; ++i)
        chaines.push_back(chaine(i, QStringLiteral("a"), i == 2 ? std::optional<QString>(QString()) : QStringLiteral("A%1.fr").arg(i)));
    const std::vector<Category> categories{{QStringLiteral("a"), QStringLiteral("Infos"), 30}};
    std::vector<PaireDuDirect> attendues;
    for (int i = 0; i < 24; ++i) {
        if (i != 2) // an empty EPG id gets no now/next
            attendues.push_back({QStringLiteral("A%1.fr").arg(i), 3});
    }
    EXPECT_EQ(antennesDArrivee(chaines, categories), attendues);

    // Groups in category order (not channel order), at most 24 each; channels
    // of an unknown category count with those without one.
    std::vector<Channel> melange{chaine(1, QStringLiteral("b"), QStringLiteral("b1")),
                                 chaine(2, QStringLiteral("x"), QStringLiteral("x2")),
                                 chaine(3, QStringLiteral("a"), QStringLiteral("a3")),
                                 chaine(4, std::nullopt, std::nullopt),
                                 chaine(5, QStringLiteral("b"), QStringLiteral("b5"))};
    const std::vector<Category> deux{{QStringLiteral("a"), {}, 1}, {QStringLiteral("b"), {}, 2}};
    EXPECT_EQ(antennesDArrivee(melange, deux),
              (std::vector<PaireDuDirect>{{QStringLiteral("a3"), 3}, {QStringLiteral("b1"), 3}, {QStringLiteral("b5"), 3},
                                          {QStringLiteral("x2"), 3}}));
    EXPECT_TRUE(antennesDArrivee({}, deux).empty());
}

TEST(ChoixDuDirect, OuvertureEtOrdre)
{
    const std::vector<Category> categories{
        {QStringLiteral("a"), {}, 1}, {QStringLiteral("b"), {}, 1}, {QStringLiteral("c"), {}, 1}};
    // b reaches 2 identified channels first; a reaches 2 later; c has more
    // channels but fewer identified; z is not a category.
    const std::vector<Channel> chaines{
        chaine(1, QStringLiteral("c"), std::nullopt),      chaine(2, QStringLiteral("b"), QStringLiteral("b2")),
        chaine(3, QStringLiteral("a"), QStringLiteral("a3")), chaine(4, QStringLiteral("b"), QStringLiteral("b4")),
        chaine(5, QStringLiteral("c"), QString()),         chaine(6, QStringLiteral("a"), QStringLiteral("a6")),
        chaine(7, QStringLiteral("z"), QStringLiteral("z7")), chaine(8, QStringLiteral("z"), QStringLiteral("z8")),
        chaine(9, QStringLiteral("z"), QStringLiteral("z9")), chaine(10, QStringLiteral("c"), QStringLiteral("c10"))};
    struct Cas {
        std::optional<QString> preferee;
        std::optional<QString> attendue;
    };
    for (const Cas &k : std::vector<Cas>{{QStringLiteral("c"), QStringLiteral("c")},
                                         {QStringLiteral("disparue"), QStringLiteral("b")},
                                         {QStringLiteral("z"), QStringLiteral("b")},
                                         {std::nullopt, QStringLiteral("b")}})
        EXPECT_EQ(categorieDOuverture(categories, chaines, k.preferee), k.attendue);
    EXPECT_EQ(categorieDOuverture(categories, {chaine(1, QStringLiteral("a"), std::nullopt)}, std::nullopt),
              std::nullopt);
    EXPECT_EQ(categorieDOuverture({}, chaines, QStringLiteral("a")), std::nullopt);

    std::vector<qint64> ordre;
    for (const Channel &c : pourvuesDAbord(chaines))
        ordre.push_back(c.id);
    EXPECT_EQ(ordre, (std::vector<qint64>{2, 3, 4, 6, 7, 8, 9, 10, 1, 5}));
    EXPECT_EQ(cleDuDirect(QStringLiteral("ABC.fr"), 3), u"3|abc.fr");
}

class DirectSurLeFil : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        maintenant_ = QDateTime::currentDateTime();
        debutDuGuide_ = maintenant_.toSecsSinceEpoch() / 3600 * 3600 - 12 * 3600;
        db_ = TorvDb::open(chemin());
        remplirChainesDuDirect(db_->connexion(), {.debutDuGuide = debutDuGuide_});
        db_->connexion().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('epg_error', 'HTTP 404');"));
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
    }
    void TearDown() override
    {
        isolat_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }
    template <class D>
    auto demander(D demande, bool enfant = false, int generation = 0)
    {
        auto r = attendreLeFutur(
            isolat_->demander(std::move(demande), ContexteDeFond{.enfant = enfant, .generation = generation}), 60000);
        EXPECT_TRUE(r.has_value());
        return r.value_or(ResultatDe<D>{});
    }
    // The channels of the file that pass `filtre`, separators left out.
    static std::size_t visibles(const std::function<bool(int)> &filtre = [](int) { return true; })
    {
        std::size_t n = 0;
        for (int i = 0; i < 30000; ++i)
            n += filtre(i) && !chaineSeparatrice(i);
        return n;
    }

    QDateTime maintenant_;
    qint64 debutDuGuide_ = 0;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> isolat_;
};

TEST_F(DirectSurLeFil, ListeDesChaines)
{
    const DonneesChaines d = demander(DemandeChaines{});
    ASSERT_EQ(d.chaines.size(), visibles());
    EXPECT_EQ(d.categories.size(), 200u);
    EXPECT_EQ(d.categories.front().catId, u"c0");
    EXPECT_EQ(d.categories.front().n, 150);
    ASSERT_EQ(d.sources.size(), 1u);
    EXPECT_EQ(d.sourceDe(1)->name, u"Panel");
    EXPECT_EQ(d.extension, u"m3u8");
    EXPECT_FALSE(d.enfantsVide);
    EXPECT_FALSE(d.recherche.has_value());
    EXPECT_GT(d.micros, 0);

    // Now/next of the first 24 channels of the first category only, every
    // one of them on air.
    EXPECT_FALSE(d.antennes.isEmpty());
    EXPECT_LE(d.antennes.size(), 24);
    QSet<QString> premieres;
    for (const Channel &c : d.chaines) {
        if (c.catId == u"c0" && premieres.size() < 24 && c.epgId)
            premieres.insert(cleDuDirect(*c.epgId, c.sourceId));
    }
    for (auto it = d.antennes.begin(); it != d.antennes.end(); ++it) {
        EXPECT_TRUE(premieres.contains(it.key())) << it.key().toStdString();
        ASSERT_TRUE(it.value().first.has_value());
        EXPECT_TRUE(it.value().first->isNow(QDateTime::currentDateTime()));
        ASSERT_TRUE(it.value().second.has_value());
        EXPECT_EQ(it.value().second->start, it.value().first->stop);
    }

    // A three-letter search.
    const DonneesChaines sport = demander(DemandeChaines{.recherche = QStringLiteral("spo")});
    EXPECT_EQ(sport.recherche, u"spo");
    EXPECT_EQ(sport.chaines.size(), visibles([](int i) { return i % 8 == 1; }));
    EXPECT_TRUE(std::all_of(sport.chaines.begin(), sport.chaines.end(),
                            [](const Channel &c) { return c.name.startsWith(u"Sport Plus"); }));

    // Kids mode without a kids category hides every channel: the list says
    // so, unless a search was asked.
    const DonneesChaines enfant = demander(DemandeChaines{}, true);
    EXPECT_TRUE(enfant.chaines.empty());
    EXPECT_TRUE(enfant.enfantsVide);
    const DonneesChaines cherche = demander(DemandeChaines{.recherche = QStringLiteral("sport")}, true);
    EXPECT_TRUE(cherche.chaines.empty());
    EXPECT_FALSE(cherche.enfantsVide);
    // With a kids category (a new catalogue version), kids mode shows its channels.
    db_->connexion().executer(QStringLiteral("UPDATE categories SET name = 'Jeunesse' WHERE cat_id = 'c9';"));
    const DonneesChaines jeunesse = demander(DemandeChaines{}, true, 1);
    EXPECT_EQ(jeunesse.chaines.size(), visibles([](int i) { return i % 200 == 9; }));
    EXPECT_FALSE(jeunesse.enfantsVide);
}

TEST_F(DirectSurLeFil, Guide)
{
    const auto [debut, fin] = fenetreDuGuide(maintenant_);
    const DemandeGuide liste{.maintenant = maintenant_, .avecListes = true, .choisirOuverture = true,
                             .categoriePreferee = QStringLiteral("c17"), .debut = debut, .fin = fin, .limite = 24};

    // The state alone.
    const DonneesGuide etat = demander(DemandeGuide{.maintenant = maintenant_});
    EXPECT_EQ(etat.sourceActive, 1);
    EXPECT_EQ(etat.source->name, u"Panel");
    EXPECT_TRUE(etat.etat.aDesProgrammes);
    EXPECT_EQ(etat.etat.erreur, u"HTTP 404");
    EXPECT_EQ(etat.etat.finDuGuide, QDateTime::fromSecsSinceEpoch(debutDuGuide_ + 24 * 3600));
    EXPECT_FALSE(etat.listesChargees);
    EXPECT_TRUE(etat.categories.empty() && etat.chaines.empty() && etat.programmes.isEmpty());

    // No programme ends after "now": no lists, whatever was asked.
    DemandeGuide tard = liste;
    tard.maintenant = maintenant_.addDays(2);
    const DonneesGuide sansGuide = demander(tard);
    EXPECT_FALSE(sansGuide.etat.aDesProgrammes);
    EXPECT_FALSE(sansGuide.listesChargees);
    EXPECT_FALSE(sansGuide.categorie.has_value() || sansGuide.debut.has_value());
    EXPECT_TRUE(sansGuide.chaines.empty());

    // The preferred category while it exists; the window of the first 24
    // channels, which are the identified ones.
    const DonneesGuide g = demander(liste);
    ASSERT_TRUE(g.listesChargees);
    EXPECT_EQ(g.categorie, u"c17");
    EXPECT_EQ(g.categories.size(), 200u);
    ASSERT_FALSE(g.chaines.empty());
    EXPECT_TRUE(std::all_of(g.chaines.begin(), g.chaines.end(), [](const Channel &c) { return c.catId == u"c17"; }));
    EXPECT_EQ(g.debut, debut);
    EXPECT_EQ(g.fin, fin);
    EXPECT_EQ(g.programmes.size(), 24);
    for (std::size_t i = 0; i < g.chaines.size(); ++i) {
        const Channel &c = g.chaines[i];
        const bool lu = c.epgId && g.programmes.contains(cleDuDirect(*c.epgId, c.sourceId));
        EXPECT_EQ(lu, i < 24) << i;
    }
    for (const std::vector<EpgEntry> &p : g.programmes) {
        ASSERT_FALSE(p.empty());
        EXPECT_LT(p.front().start, fin);
        EXPECT_GT(p.back().stop, debut);
        EXPECT_TRUE(std::is_sorted(p.begin(), p.end(), [](const EpgEntry &a, const EpgEntry &b) { return a.start < b.start; }));
    }

    // A preferred category gone: the one with most identified channels.
    DemandeGuide disparue = liste;
    disparue.categoriePreferee = QStringLiteral("c999");
    const DonneesGuide ouverte = demander(disparue);
    ASSERT_TRUE(ouverte.categorie.has_value());
    QHash<QString, int> identifiees;
    for (const Channel &c : demander(DemandeChaines{}).chaines) {
        if (c.epgId)
            ++identifiees[*c.catId];
    }
    const int plus = *std::max_element(identifiees.begin(), identifiees.end());
    EXPECT_EQ(identifiees.value(*ouverte.categorie), plus);
    // Without a preference: the remembered category.
    db_->connexion().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('guide_derniere_categorie', 'c42');"));
    DemandeGuide memorisee = liste;
    memorisee.categoriePreferee.reset();
    EXPECT_EQ(demander(memorisee).categorie, u"c42");

    // An asked category that does not exist: every channel, identified ones first.
    const DonneesGuide tout = demander(DemandeGuide{.maintenant = maintenant_, .avecListes = true,
                                                   .categorie = QStringLiteral("inconnue"), .limite = 24});
    EXPECT_TRUE(tout.listesChargees);
    EXPECT_FALSE(tout.categorie.has_value());
    ASSERT_EQ(tout.chaines.size(), visibles());
    const auto premiereSans =
        std::find_if(tout.chaines.begin(), tout.chaines.end(), [](const Channel &c) { return !c.epgId; });
    ASSERT_NE(premiereSans, tout.chaines.end());
    EXPECT_TRUE(std::none_of(premiereSans, tout.chaines.end(), [](const Channel &c) { return c.epgId.has_value(); }));
    // No window: no programmes.
    EXPECT_TRUE(tout.programmes.isEmpty());

    // A state refresh keeps the lists.
    const DonneesGuide rafraichi = g.avecEtat(sansGuide);
    EXPECT_FALSE(rafraichi.etat.aDesProgrammes);
    EXPECT_EQ(rafraichi.chaines.size(), g.chaines.size());
}

TEST_F(DirectSurLeFil, Lots)
{
    std::vector<PaireDuDirect> paires;
    for (int i = 1; i <= 64; ++i)
        paires.push_back({QStringLiteral("CH%1.FR").arg(i), 1});
    paires.push_back({QStringLiteral("ch1.fr"), 1}); // same key as the first
    const auto antennes = demander(DemandeAntennes{.paires = paires});
    EXPECT_EQ(antennes.size(), 64); // ch7 ... ch63 have no guide, yet a key each
    const auto it = antennes.constFind(QStringLiteral("1|ch1.fr"));
    ASSERT_NE(it, antennes.constEnd());
    EXPECT_TRUE(it->first.has_value());
    EXPECT_FALSE(antennes.value(QStringLiteral("1|ch7.fr")).first.has_value());

    const QDateTime debut = QDateTime::fromSecsSinceEpoch(debutDuGuide_ + 3 * 3600 + 60);
    const QDateTime fin = debut.addSecs(2 * 3600);
    const auto fenetres = demander(DemandeProgrammesDuGuide{.paires = paires, .debut = debut, .fin = fin});
    ASSERT_TRUE(fenetres.contains(QStringLiteral("1|ch2.fr")));
    const std::vector<EpgEntry> &p = fenetres[QStringLiteral("1|ch2.fr")];
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.front().start.toSecsSinceEpoch(), debutDuGuide_ + 3 * 3600);
    EXPECT_TRUE(fenetres.value(QStringLiteral("1|ch7.fr")).empty());
}

} // namespace
