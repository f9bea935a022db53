// labels: unit
// The pure rules of the launch: stage codes and lines, weights and progress,
// the import fraction, the error classes, the waiting rules, the stored
// history and the summary line.
#include "data/chargement/plan_de_chargement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace quelso;
using namespace std::chrono_literals;
using E = EtapeDeChargement;
using L = LigneDeChargement;

namespace {

TEST(PlanDeChargement, CodesEtLignesDesEtapes)
{
    EXPECT_EQ(etapeDuCode(QStringLiteral("films")), E::films);
    EXPECT_EQ(etapeDuCode(QString()), E::connexion);
    EXPECT_EQ(etapeDuCode(QStringLiteral("telechargement")), E::connexion);
    EXPECT_EQ(texteDe(E::films), QStringLiteral("EtapeDeChargement.films"));
    EXPECT_EQ(nomDe(AvisDeChargement::attenteDeLAdresse), QStringLiteral("attenteDeLAdresse"));
    EXPECT_TRUE(etapeReseau(E::guide));
    EXPECT_FALSE(etapeReseau(E::lecture));
    EXPECT_EQ(ligneDe(E::connexion), L::chaines);
    EXPECT_EQ(ligneDe(E::confort), L::catalogue);

    struct Cas {
        bool guide;
        QList<SourceKind> types;
        QList<L> lignes;
    };
    const std::vector<Cas> cas{
        {true, {SourceKind::xtream}, {L::synchro, L::chaines, L::films, L::series, L::catalogue, L::guide, L::accueil}},
        {true, {SourceKind::m3u}, {L::synchro, L::liste, L::catalogue, L::guide, L::accueil}},
        {false, {}, {L::synchro, L::accueil}},
        {false,
         {SourceKind::xtream, SourceKind::xtream},
         {L::synchro, L::chaines, L::films, L::series, L::catalogue, L::accueil}},
        {true,
         {SourceKind::m3u, SourceKind::xtream},
         {L::synchro, L::liste, L::catalogue, L::chaines, L::films, L::series, L::guide, L::accueil}},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(lignesDuPlan(c.guide, c.types), c.lignes);
    // No account signed in: no sync line to tick.
    EXPECT_EQ(lignesDuPlan(false, {}, false), (QList<L>{L::accueil}));
    EXPECT_EQ(lignesDuPlan(true, {SourceKind::m3u}, false), (QList<L>{L::liste, L::catalogue, L::guide, L::accueil}));

    const QList<L> lignes{L::synchro, L::chaines, L::films, L::catalogue};
    using S = EtatDeLigne;
    EXPECT_EQ(etatsDesLignes(lignes, E::films, false), (QList<S>{S::faite, S::faite, S::enCours, S::aVenir}));
    EXPECT_EQ(etatsDesLignes(lignes, E::accueil, false), (QList<S>{S::aVenir, S::aVenir, S::aVenir, S::aVenir}));
    EXPECT_EQ(etatsDesLignes(lignes, E::accueil, true), (QList<S>{S::faite, S::faite, S::faite, S::faite}));
}

TEST(PlanDeChargement, PoidsDesPasEtAvancement)
{
    const QStringList cles{QStringLiteral("synchro"), QStringLiteral("import.3"), QStringLiteral("accueil")};
    auto poids = [&](const HistoireDuLancement &h) {
        std::vector<double> p;
        for (const PasDuPlan &pas : peserLePlan(cles, h))
            p.push_back(pas.poids);
        return p;
    };
    EXPECT_EQ(poids({}), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(dureeAttendue(cles, {}), std::nullopt);
    // "import.3" falls back on "import"; the unknown steps take the smallest known weight.
    const HistoireDuLancement importSeul{.durees = {{QStringLiteral("import"), 4000}}};
    EXPECT_EQ(poids(importSeul), (std::vector<double>{4000, 4000, 4000}));
    EXPECT_EQ(dureeAttendue(cles, importSeul), 12000);
    const HistoireDuLancement melange{.durees = {{QStringLiteral("synchro"), 0},
                                                 {QStringLiteral("import"), -5},
                                                 {QStringLiteral("import.3"), 9000},
                                                 {QStringLiteral("accueil"), 700}}};
    EXPECT_EQ(poids(melange), (std::vector<double>{700, 9000, 700}));

    Avancement a({{1}, {1}, {2}});
    EXPECT_DOUBLE_EQ(a.au(2, 0.99), (2 + 2 * 0.95) / 4);
    const double avant = a.valeur();
    EXPECT_DOUBLE_EQ(a.au(1, 0.5), avant); // never goes back
    EXPECT_DOUBLE_EQ(a.au(9, 0, true), 1); // index clamped to the last step
    EXPECT_DOUBLE_EQ(Avancement().au(0, 0.5), 0);
    EXPECT_DOUBLE_EQ(a.fin(), 1);
}

TEST(PlanDeChargement, FractionDUnImport)
{
    struct Cas {
        E etape;
        bool m3u;
        std::optional<QMap<QString, double>> poids;
        double fraction;
        double attendu;
    };
    const std::vector<Cas> cas{
        {E::films, false, std::nullopt, 0.5, (1.1 + 1.5 + 2.2 * 0.5) / 15.0},
        {E::films, false, std::nullopt, 3.0, (1.1 + 1.5 + 2.2) / 15.0},
        {E::connexion, false, std::nullopt, -1, 0},
        {E::guide, false, std::nullopt, 0.5, 0},
        {E::films, true, std::nullopt, 0.5, 0},
        {E::lecture, true, std::nullopt, 0.5, (4.0 + 0.5) / 14.2},
        // Measured stages in ms; the others keep their default weight.
        {E::lecture, true, QMap<QString, double>{{QStringLiteral("liste"), 1000}}, 1, 1001.0 / 1010.2},
    };
    for (const Cas &c : cas)
        EXPECT_NEAR(fractionImport(c.etape, c.m3u, c.poids, c.fraction), c.attendu, 1e-12) << nomDe(c.etape).toStdString();
}

TEST(PlanDeChargement, ClassesDErreur)
{
    using A = AvisDeChargement;
    const std::vector<std::pair<QString, A>> cas{
        {QStringLiteral("SocketException: FAILED HOST LOOKUP: 'panel.example'"), A::horsLigne},
        {QStringLiteral("OS Error: No route to host, errno = 113"), A::horsLigne},
        {QStringLiteral("Liste M3U vide"), A::rienRecu},
        {QStringLiteral("le fournisseur n'a pas renvoyé un guide"), A::rienRecu},
        {QStringLiteral("HTTP 503"), A::injoignable},
        {QString(), A::injoignable},
        // Both lists match: the network wins.
        {QStringLiteral("aucun titre (failed host lookup)"), A::horsLigne},
        // The HTTP client's own texts: a name without address and no network
        // read as no network (the loader's probe tells them apart); a closed
        // port or a silent server is the provider's.
        {QStringLiteral("connection error (socket) avec x.invalid : Résolution vide pour x.invalid"), A::horsLigne},
        {QStringLiteral("connection error (socket) avec p.example : recherche de p.example impossible (System error)"),
         A::horsLigne},
        {QStringLiteral("connection error (socket) avec p.example : Couldn't connect to server (network is unreachable, "
                        "errno = 101)"),
         A::horsLigne},
        {QStringLiteral("connection error (socket) avec 127.0.0.1 : Couldn't connect to server (connection refused, "
                        "errno = 111)"),
         A::injoignable},
        {QStringLiteral("connection timeout : aucune connexion a p.example en 6 s"), A::injoignable},
    };
    for (const auto &[texte, classe] : cas)
        EXPECT_EQ(classerErreur(texte), classe) << texte.toStdString();

    // A guide that the server sent but that could not be read is no
    // unreachable provider.
    EXPECT_EQ(classeDeLErreurDuGuide(QStringLiteral("Le guide XMLTV reçu est illisible : 3 faute(s), aucun programme "
                                                    "lisible. Le guide est conservé.")),
              QStringLiteral("illisible"));
    EXPECT_EQ(classeDeLErreurDuGuide(QStringLiteral("Le guide XMLTV reçu est illisible (ligne 4, colonne 2 : x).")),
              QStringLiteral("illisible"));
    EXPECT_EQ(classeDeLErreurDuGuide(QStringLiteral("Le serveur n'a pas renvoyé un guide XMLTV.")),
              QStringLiteral("rienRecu"));
    EXPECT_EQ(classeDeLErreurDuGuide(QStringLiteral("status code of 500")), QStringLiteral("injoignable"));
}

TEST(PlanDeChargement, ReglesDAttente)
{
    const ReglesDAttente r;
    struct Cas {
        std::chrono::milliseconds silence;
        bool reseau;
        std::chrono::milliseconds depuisEcran;
        DecisionDAttente attendu;
    };
    const std::vector<Cas> cas{
        {7s, true, 7s, {false, false}},     {9s, true, 9s, {true, false}},
        {9s, true, 7s, {false, false}},     {120s, true, 1s, {true, true}},
        {119s, true, 200s, {true, false}},  {179s, false, 500s, {false, false}},
        {180s, false, 1s, {false, true}},   {500s, false, 500s, {false, true}},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(r.juger(c.silence, c.reseau, c.depuisEcran), c.attendu)
            << c.silence.count() << " " << c.reseau << " -> " << r.juger(c.silence, c.reseau, c.depuisEcran).texte().toStdString();
    EXPECT_EQ(DecisionDAttente({true, false}).texte(), QStringLiteral("DecisionDAttente(lent: true, sortie: false)"));
}

TEST(PlanDeChargement, HistoireLueEcriteEtFusionnee)
{
    for (const std::optional<QString> &illisible :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("[1,2]")),
          std::optional<QString>(QStringLiteral("{pas du json")), std::optional<QString>(QStringLiteral("42"))})
        EXPECT_EQ(HistoireDuLancement::lire(illisible), HistoireDuLancement{});

    const HistoireDuLancement lue = HistoireDuLancement::lire(QStringLiteral(
        R"({"durees":{"synchro":12.6,"texte":"x","nul":null,"import.films":-2.5,"enorme":1e300},"comptes":[1],"autre":3})"));
    EXPECT_EQ(lue.durees, (QMap<QString, qint64>{{QStringLiteral("synchro"), 13}, {QStringLiteral("import.films"), -3}}));
    EXPECT_TRUE(lue.comptes.isEmpty());

    const HistoireDuLancement h{.durees = {{QStringLiteral("synchro"), 2000}, {QStringLiteral("import"), 5000}},
                                .comptes = {{QStringLiteral("octets.1.films"), 123456789012}}};
    EXPECT_EQ(HistoireDuLancement::lire(h.ecrire()), h);

    // A measurement above ten times the stored value (of its key or prefix) is dropped.
    const QMap<QString, qint64> mesurees{{QStringLiteral("synchro"), 25000},
                                         {QStringLiteral("import.7"), 50001},
                                         {QStringLiteral("accueil"), 900}};
    EXPECT_EQ(dureesPlausibles(mesurees, h), (QMap<QString, qint64>{{QStringLiteral("accueil"), 900}}));
    EXPECT_EQ(dureesPlausibles({{QStringLiteral("synchro"), 20000}}, h),
              (QMap<QString, qint64>{{QStringLiteral("synchro"), 20000}}));

    const HistoireDuLancement fusion = h.avec({{QStringLiteral("guide.1"), 40}}, {{QStringLiteral("synchro"), 1500}});
    EXPECT_EQ(fusion.durees.value(QStringLiteral("synchro")), 1500);
    EXPECT_EQ(fusion.durees.value(QStringLiteral("import")), 5000);
    EXPECT_EQ(fusion.comptes.size(), 2);
}

TEST(PlanDeChargement, LigneDuLancement)
{
    EXPECT_EQ(ligneDuLancement({}, {}, SortieDeChargement::fini, 812),
              QStringLiteral("chargement: ecran montre 812ms ; aucune etape ; sortie=fini ; entree: aucun travail lourd"));
    const QList<EtapeFaite> etapes{
        {.nom = QStringLiteral("synchro"), .ms = 40, .issue = QStringLiteral("ok")},
        {.nom = QStringLiteral("import source 1"),
         .ms = 120500,
         .issue = QStringLiteral("plafond"),
         .detail = QStringLiteral("connexion 200, films 120300")},
    };
    EXPECT_EQ(ligneDuLancement({QStringLiteral("import"), QStringLiteral("2 autre(s) travail(aux) lourd(s)")}, etapes,
                               SortieDeChargement::plafond, 123000),
              QStringLiteral("chargement: ecran montre 123000ms ; synchro 40ms ; import source 1 120500ms plafond "
                             "(connexion 200, films 120300) ; sortie=plafond ; entree: encore en fond import, 2 "
                             "autre(s) travail(aux) lourd(s)"));
}

} // namespace
