#include "platform/instrument.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

class Instrument : public ::testing::Test {
protected:
    Instrument()
    {
        mesures.alim = Alimentation{.surSecteur = false, .pourcentBatterie = 57};
        horloge.aChaqueImage([this](qint64 v) { instrument.finDeConstruction(v); });
    }

    void a(qint64 ms) { maintenantUs = t0 + ms * 1000; }
    QStringList lignesQuiCommencentPar(const QString &debut) const
    {
        QStringList l;
        for (const QString &ligne : lignes)
            if (ligne.startsWith(debut))
                l << ligne;
        return l;
    }

    // The instrument's lines, clock, frames and measures: this fixture's.
    class SourcesDuTest final : public SourcesDeLInstrument {
    public:
        explicit SourcesDuTest(Instrument &test) : test_(test) {}
        void ecrire(const QString &t, std::optional<bool> incident) override
        {
            EXPECT_EQ(incident, false) << t.toStdString();
            test_.lignes << t;
        }
        qint64 horlogeUs() override { return test_.maintenantUs; }
        bool horsImage() override { return test_.horloge.horsImage(); }
        qint64 numeroImage() override { return test_.horloge.numeroImage(); }
        std::optional<qint64> memoireResidente() override { return 512LL * 1048576 + 1000; }
        MesuresSysteme &mesures() override { return test_.mesures; }

    private:
        Instrument &test_;
    };

    const qint64 t0 = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)).toMSecsSinceEpoch() * 1000;
    qint64 maintenantUs = t0;
    QStringList lignes;
    MesuresSystemeFactices mesures;
    HorlogeDImagesFactice horloge;
    SourcesDuTest sources{*this};
    InstrumentImages instrument{sources};
};

TEST_F(Instrument, LigneDImageLenteEtPaquets)
{
    instrument.alimentation();
    instrument.poserFondEnVol([] { return std::optional<QString>("torv-fond(gestes 12ms)"); });
    instrument.poserTravauxEnCours([] { return QStringList{"import"}; });
    instrument.poserPrechauffageCouvert([] { return std::optional<bool>(false); });
    instrument.lecteur(EtatLecteur::lecture);
    instrument.naviguer("push", "/movies");

    a(100);
    const MinutageImage premiere = horloge.image(130, 50);
    a(400);
    instrument.sql(0.5, "PRAGMA optimize", std::nullopt); // between frames
    const MinutageImage seconde = horloge.image(20, 200, 0, 0, [&] {
        instrument.sql(3.2, "SELECT value FROM kv WHERE key = ?", QString("pref.x"));
        instrument.sql(1.0, "  SELECT * FROM watch", std::nullopt);
        instrument.sql(2.0, "SELECT * FROM watch WHERE id = ?", std::nullopt);
        instrument.construit("FicheFilm");
        instrument.construit("Episodes", 12);
        instrument.construit("FicheFilm");
    });
    a(500);
    instrument.surRapport({premiere, seconde});
    ASSERT_EQ(lignesQuiCommencentPar("IMAGE LENTE ").size(), 1);
    EXPECT_EQ(lignes.last(),
              "IMAGE LENTE 10:00:00.380 C20 D200 A0 | page films /movies (arrivee il y a 380ms, 1re fois)"
              " | SQL fil 6 ms en 3 : select kv[pref.x] 3, select watch 3 (x2) ; hors image 1 ms en 1 : pragma 1"
              " | construit : FicheFilm (x2), Episodes(12) | fond : torv-fond(gestes 12ms), import"
              " | rss 512 Mo (+512) | fenetre active, batterie 57 %"
              " | dessin : lecteur en lecture ; prechauffage GPU couvert : non | +1 tues dans ce paquet (C130 D50)");
    EXPECT_EQ(instrument.resumeSqlImage(seconde.numero), "SQL fil 7 ms en 4");

    // A slow batch 1 s later writes nothing; the next line counts it.
    a(1500);
    instrument.surRapport({horloge.image(150, 10), horloge.image(10, 10)});
    EXPECT_EQ(lignesQuiCommencentPar("IMAGE LENTE ").size(), 1);
    a(2600);
    MinutageImage horsAnneau = horloge.image(300, 10);
    horsAnneau.numero = 12345;
    instrument.surRapport({horsAnneau});
    EXPECT_EQ(lignes.last(), "IMAGE LENTE ~10:00:02.600 C300 D10 A0 | page films /movies (arrivee il y a 2s, 1re fois)"
                             " | SQL fil inconnu (tranche hors anneau) | construit : ?"
                             " | fond (a l ecriture) : torv-fond(gestes 12ms), import | rss 512 Mo (+0)"
                             " | fenetre active, batterie 57 % | +1 tues");
}

TEST_F(Instrument, LimitesDesTranchesEtDeLAnneau)
{
    const MinutageImage pleine = horloge.image(125, 5, 0, 0, [&] {
        for (int i = 0; i < 515; ++i)
            instrument.sql(1, "SELECT 1", std::nullopt);
        for (int i = 0; i < 258; ++i)
            instrument.construit("Carte");
    });
    instrument.surRapport({pleine});
    EXPECT_TRUE(lignes.last().contains(" | SQL fil 515 ms en 515 : select 512 (x512), +3 non retenues | construit : "
                                       "Carte (x256), +2 non retenus | fond : - |"))
        << lignes.last().toStdString();
    EXPECT_TRUE(lignes.last().contains(" | page inconnue | "));
    for (int i = 0; i < 300; ++i)
        horloge.image();
    EXPECT_FALSE(instrument.resumeSqlImage(pleine.numero));
    EXPECT_FALSE(instrument.resumeSqlImage(-1));
    EXPECT_EQ(instrument.resumeSqlImage(horloge.numeroImage()), "SQL fil 0 ms en 0");
    EXPECT_FALSE(instrument.resumeSqlImage(horloge.numeroImage() + 1));
}

TEST_F(Instrument, PagesLibellesEtNomsCourts)
{
    const std::vector<std::pair<QString, QString>> libelles = {
        {"/", "accueil"},        {"", "accueil"},           {"/movies", "films"},       {"/series", "series"},
        {"/movie/12", "fiche film"}, {"/series/3", "fiche serie"}, {"/person/Ann", "personne"}, {"/live", "chaines"},
        {"/guide", "guide"},     {"/search?q=x", "recherche"}, {"/history", "historique"},
        {"/settings/about", "reglages"}, {"/player", "lecteur"}, {"/profiles", "porte"},
        {"/chargement", "chargement"},  {"/onboarding?edit=1", "source"}, {"/autre", "page"},
    };
    for (const auto &[chemin, libelle] : libelles)
        EXPECT_EQ(libellePage(chemin), libelle) << chemin.toStdString();

    const std::vector<std::tuple<QString, std::optional<QString>, QString>> noms = {
        {"  SELECT * FROM watch", std::nullopt, "select watch"},
        {"INSERT INTO kv(key, value) VALUES (?, ?)", QString("pref.x"), "insert kv[pref.x]"},
        {"CREATE TABLE IF NOT EXISTS oeuvres (x)", std::nullopt, "create oeuvres"},
        {"update\tfilms set x = 1", std::nullopt, "update films"},
        {"BEGIN IMMEDIATE;", std::nullopt, "begin"},
        {"empreinte:memos", std::nullopt, "empreinte:memos"},
        {"   ", std::nullopt, "?"},
    };
    for (const auto &[texte, cle, nom] : noms)
        EXPECT_EQ(nomCourtSql(texte, cle), nom) << texte.toStdString();

    EXPECT_EQ(cheminPourJournal("/person/Ann Lee?x=1"), "/person/…");
    EXPECT_EQ(cheminPourJournal("/movies?sort=a"), "/movies");
}

TEST_F(Instrument, NavigationDedoubleeEtRang)
{
    instrument.naviguer("push", "/person/x?y");
    a(100);
    instrument.naviguer("replace", "/person/z"); // same logged path within 500 ms
    a(700);
    instrument.naviguer("push", "/movies", QString("/person/x"));
    a(800);
    instrument.naviguer("push", "/movies?genre=1");
    a(1000);
    instrument.naviguer("onglet", "/series");
    a(1100);
    instrument.naviguer("pop", "/movies");
    a(1800);
    instrument.naviguer("push", "/movies/");
    a(1900);
    instrument.naviguer("pop", "/movies");
    EXPECT_EQ(lignes, QStringList({"nav: push /person/… (personne)", "nav: push /movies (films) <- /person/…",
                                   "nav: onglet /series (series) <- /movies", "nav: pop /movies (films) <- /series",
                                   "nav: push /movies/ (page) <- /movies", "nav: pop /movies (films) <- /movies/"}));
    EXPECT_EQ(instrument.pageCourante(), QString("/movies"));
    // The third visit of "films" is written "3e".
    instrument.surRapport({horloge.image(130)});
    EXPECT_TRUE(lignes.last().contains("| page films /movies (arrivee dans cette image, 3e fois) |"))
        << lignes.last().toStdString();
}

TEST_F(Instrument, FenetreEtIndicesDeDessin)
{
    instrument.fenetre(EtatDeCycle::repris);
    a(1000);
    instrument.fenetre(EtatDeCycle::cache);
    instrument.fenetre(EtatDeCycle::enPause);
    a(3500);
    instrument.fenetre(EtatDeCycle::repris);
    instrument.fenetre(EtatDeCycle::inactif);
    EXPECT_EQ(lignes, QStringList({"fenetre: cachee", "fenetre: reduite", "fenetre: active (cachee 2s)",
                                   "fenetre: inactive"}));

    lignes.clear();
    instrument.lecteur(EtatLecteur::sorti);
    a(9000);
    instrument.poserTravauxEnCours([] { return QStringList{"entretien (sauvegarde due)"}; });
    horloge.image(); // a frame 5 s after the previous one
    a(14500);
    instrument.surRapport({horloge.image(10, 130)});
    EXPECT_TRUE(lignes.last().endsWith(" | fenetre inactive | dessin : 1re image depuis 5s ; fenetre reapparue il y "
                                       "a 10s (cachee 2s) ; lecteur sorti il y a 10s ; sauvegarde en cours (entretien)"))
        << lignes.last().toStdString();
}

TEST_F(Instrument, AlimentationEtSondeDeLaMinute)
{
    instrument.alimentation();
    mesures.alim->pourcentBatterie = 51;
    instrument.alimentation();
    mesures.alim->pourcentBatterie = 49;
    instrument.alimentation();
    mesures.alim = Alimentation{.surSecteur = true, .pourcentBatterie = 49};
    instrument.alimentation();
    mesures.alim.reset();
    instrument.alimentation();
    EXPECT_EQ(lignes, QStringList({"alim: batterie 57 %", "alim: batterie 49 %", "alim: secteur"}));

    lignes.clear();
    mesures.cpuFil = 1'000'000;
    mesures.cpuProcessus = 3'000'000;
    EXPECT_FALSE(instrument.minute());
    // Exactly 25 % of a core over a minute: no line.
    a(60'000);
    mesures.cpuFil = 16'000'000;
    EXPECT_FALSE(instrument.minute());
    a(120'000);
    mesures.cpuFil = 32'000'000;
    mesures.cpuProcessus = 30'000'000;
    EXPECT_EQ(instrument.minute(), "fil: 27 % d un coeur sur 1min00s, autres fils 18 %");
    mesures.cpuRaster = 100;
    a(180'000);
    mesures.cpuFil = 50'000'000;
    EXPECT_EQ(instrument.minute(), "fil: 30 % d un coeur sur 1min00s, autres fils 0 %");
    a(240'000);
    mesures.cpuFil = 70'000'000;
    mesures.cpuRaster = 6'000'100;
    EXPECT_EQ(instrument.minute(), "fil: 33 % d un coeur sur 1min00s, raster 10 %");
    EXPECT_EQ(lignes.size(), 3);
    EXPECT_EQ(mesures.appelsAlimentation, 10);
}

} // namespace
