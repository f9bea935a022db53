// labels: unit
// The container's own rules: creation at first use, watch, read and listen,
// disposal in reverse order, failures and given values.
#include "data/etat/conteneur.h"

#include <gtest/gtest.h>

using namespace quelso;
namespace {

std::vector<QString> g_trace;

struct Service {
    explicit Service(QString n) : nom(std::move(n)) {}
    QString nom;
    int version = 0;
};

const Changeable<int> compteur{"compteur", 0};
const Fournisseur<QString> donne{"donne"};

const Fournisseur<Service> premier{"premier", [](Creation &c) {
                                       g_trace.push_back(QStringLiteral("cree premier"));
                                       c.aLaDisposition([] { g_trace.push_back(QStringLiteral("dispose premier")); });
                                       return std::make_shared<Service>(QStringLiteral("premier"));
                                   }};

// Watches the counter: rebuilt when it changes.
const Fournisseur<Service> regardant{"regardant", [](Creation &c) {
                                         auto s = std::make_shared<Service>(c.lire(premier).nom + QStringLiteral("+"));
                                         s->version = c.regarder(compteur);
                                         g_trace.push_back(QStringLiteral("cree regardant ")
                                                           + QString::number(s->version));
                                         c.aLaDisposition([] { g_trace.push_back(QStringLiteral("dispose regardant")); });
                                         return s;
                                     }};

// Listens to the counter: never rebuilt, hears each change.
const Fournisseur<Service> ecoutant{"ecoutant", [](Creation &c) {
                                        auto s = std::make_shared<Service>(QStringLiteral("ecoutant"));
                                        c.ecouter(compteur, [p = s.get()](int precedente, int suivante) {
                                            g_trace.push_back(QStringLiteral("entendu %1 -> %2").arg(precedente).arg(suivante));
                                            p->version = suivante;
                                        });
                                        c.aLaDisposition([] { g_trace.push_back(QStringLiteral("dispose ecoutant")); });
                                        return s;
                                    }};

int g_essais = 0;
const Fournisseur<Service> fragile{"fragile", [](Creation &c) {
                                       c.aLaDisposition([] { g_trace.push_back(QStringLiteral("defait fragile")); });
                                       if (++g_essais == 1)
                                           throw ErreurEtat(QStringLiteral("pas cette fois"));
                                       return std::make_shared<Service>(QStringLiteral("fragile"));
                                   }};

extern const Fournisseur<Service> boucleB;
const Fournisseur<Service> boucleA{"boucleA", [](Creation &c) {
                                       c.lire(boucleB);
                                       return std::make_shared<Service>(QStringLiteral("A"));
                                   }};
const Fournisseur<Service> boucleB{"boucleB", [](Creation &c) {
                                       c.lire(boucleA);
                                       return std::make_shared<Service>(QStringLiteral("B"));
                                   }};

// Its disposal reads an older entry, still there, and one never made.
const Fournisseur<Service> lecteurALaFin{"lecteurALaFin", [](Creation &c) {
                                            Conteneur *k = &c.conteneur();
                                            c.aLaDisposition([k] {
                                                g_trace.push_back(QStringLiteral("lu ") + k->lire(premier).nom);
                                                try {
                                                    k->lire(ecoutant);
                                                } catch (const ErreurEtat &) {
                                                    g_trace.push_back(QStringLiteral("ecoutant perdu"));
                                                }
                                            });
                                            return std::make_shared<Service>(QStringLiteral("lecteur"));
                                        }};

class ConteneurMecanisme : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace.clear();
        g_essais = 0;
    }
};

TEST_F(ConteneurMecanisme, CreeAuPremierUsageEtDisposeALEnvers)
{
    Conteneur k;
    EXPECT_FALSE(k.existe(premier));
    k.lire(ecoutant);
    EXPECT_EQ(k.lire(regardant).nom, QStringLiteral("premier+"));
    k.lire(regardant);
    EXPECT_EQ(k.creations(premier), 1);
    EXPECT_EQ(k.creations(regardant), 1);
    k.disposer();
    EXPECT_EQ(g_trace, (std::vector<QString>{QStringLiteral("cree premier"), QStringLiteral("cree regardant 0"),
                                             QStringLiteral("dispose regardant"), QStringLiteral("dispose premier"),
                                             QStringLiteral("dispose ecoutant")}));
    EXPECT_THROW(k.lire(premier), ErreurEtat);
}

TEST_F(ConteneurMecanisme, PendantLaDispositionLesEntreesPlusAnciennesRestentLisibles)
{
    Conteneur k;
    k.lire(premier);
    k.lire(lecteurALaFin);
    k.disposer();
    EXPECT_EQ(g_trace, (std::vector<QString>{QStringLiteral("cree premier"), QStringLiteral("lu premier"),
                                             QStringLiteral("ecoutant perdu"), QStringLiteral("dispose premier")}));
    EXPECT_EQ(k.creations(ecoutant), 0) << "nothing is made while the container goes";
    EXPECT_THROW(k.lire(premier), ErreurEtat);
}

TEST_F(ConteneurMecanisme, RegarderReconstruitEcouterNon)
{
    Conteneur k;
    k.lire(regardant);
    Service &ecoute = k.lire(ecoutant);
    k.monter(compteur);
    k.poser(compteur, 1); // equal: no change
    EXPECT_FALSE(k.existe(regardant)) << "disposed until its next use";
    EXPECT_EQ(k.lire(regardant).version, 1);
    EXPECT_EQ(k.creations(regardant), 2);
    EXPECT_EQ(k.creations(ecoutant), 1);
    EXPECT_EQ(ecoute.version, 1);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), QStringLiteral("entendu 0 -> 1")), 1);
    EXPECT_EQ(k.ecouteurs(compteur), 1);
    k.disposer();
    EXPECT_EQ(k.ecouteurs(compteur), 0);
}

TEST_F(ConteneurMecanisme, EchecsValeursDonneesEtRemplacements)
{
    Conteneur k;
    EXPECT_THROW(k.lire(fragile), ErreurEtat);
    EXPECT_EQ(g_trace, std::vector<QString>{QStringLiteral("defait fragile")}) << "what it set up is undone";
    EXPECT_EQ(k.lire(fragile).nom, QStringLiteral("fragile"));

    EXPECT_THROW(k.lire(donne), ErreurNonImplementee);
    k.donner(donne, std::make_shared<QString>(QStringLiteral("/base")));
    EXPECT_EQ(k.lire(donne), QStringLiteral("/base"));

    EXPECT_THROW(k.lire(boucleA), ErreurEtat);

    Conteneur autre;
    autre.remplacer(premier, [](Creation &) { return std::make_shared<Service>(QStringLiteral("autre")); });
    EXPECT_EQ(autre.lire(regardant).nom, QStringLiteral("autre+"));
    EXPECT_THROW(autre.remplacer(premier, {}), ErreurEtat) << "already made";
}

} // namespace
