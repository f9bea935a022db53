// labels: net
// The picture cache on disk against a real loopback server and a real data
// folder: what is fetched and when, what the index holds, the limits, and the
// housekeeping that reconciles the index with the folder.
#include "core/horloge.h"
#include "core/http_client.h"
#include "data/images/cache_affiches.h"
#include "support/echec.h"
#include "support/journal_de_test.h"
#include "support/serveur_http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace quelso;
using quelso::test::ServeurHttpLocal;

namespace {

const std::string kOctets = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, 'x');

class CacheAffichesTest : public test::AvecJournal {
protected:
    ServeurHttpLocal serveur;
    std::atomic<int> requetes{0};
    std::mutex verrou;
    std::string agent;
    QString base;

    void SetUp() override
    {
        test::AvecJournal::SetUp();
        auto &s = serveur.serveur();
        s.set_keep_alive_timeout(1);
        s.Get(R"(/img/(.*))", [this](const httplib::Request &q, httplib::Response &r) {
            ++requetes;
            {
                std::lock_guard g(verrou);
                agent = q.get_header_value("User-Agent");
            }
            r.set_header("ETag", "\"v1\"");
            r.set_content(kOctets + q.matches[1].str(), "image/png");
        });
        s.Get("/absent.jpg", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.status = 404;
        });
        s.Get("/grand.jpg", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_content(std::string(3000, 'g'), "image/jpeg");
        });
        s.Get("/grand_sans_longueur.jpg", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_chunked_content_provider("image/jpeg", [](size_t, httplib::DataSink &sink) {
                const std::string morceau(1000, 'c');
                for (int i = 0; i < 3; ++i)
                    sink.write(morceau.data(), morceau.size());
                sink.done();
                return true;
            });
        });
        s.Get("/vers_fichier.jpg", [this](const httplib::Request &, httplib::Response &r) {
            ++requetes;
            r.set_redirect("file:///etc/hostname");
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
    }

    void TearDown() override
    {
        serveur.stop();
        test::AvecJournal::TearDown();
    }

    OptionsCacheAffiches options()
    {
        OptionsCacheAffiches o;
        o.dossierApplication = chemin("donnees");
        o.premierFichier = [] {};
        return o;
    }
    QString adresse(const QString &nom) const { return base + QStringLiteral("/img/") + nom; }
};

TEST_F(CacheAffichesTest, FetchesOnceWithTheAgentAndServesFromDiskAfterARestart)
{
    QString fichier;
    {
        CacheAffiches cache(options());
        fichier = cache.fichier(adresse("a.jpg?w=200"));
        EXPECT_EQ(requetes.load(), 1);
        EXPECT_EQ(agent, "VLC/3.0.20 LibVLC/3.0.20");
        // The file is named by the cache, inside its folder.
        EXPECT_EQ(QFileInfo(fichier).absolutePath(), QDir(chemin("donnees/torv_affiches")).absolutePath());
        EXPECT_EQ(QFileInfo(fichier).fileName(), nomDuFichierDAffiche(adresse("a.jpg?w=200")));
        EXPECT_TRUE(QFileInfo(fichier).fileName().endsWith(".jpg"));
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(), kOctets + "a.jpg");

        EXPECT_EQ(cache.fichier(adresse("a.jpg?w=200")), fichier);
        EXPECT_EQ(requetes.load(), 1);
    }
    EXPECT_TRUE(QFileInfo::exists(chemin("donnees/torv_affiches.json")));

    CacheAffiches apres(options());
    EXPECT_EQ(apres.fichier(adresse("a.jpg?w=200")), fichier);
    EXPECT_EQ(requetes.load(), 1);
    const auto entrees = apres.entrees();
    ASSERT_EQ(entrees.size(), 1);
    EXPECT_EQ(entrees[0].adresse, adresse("a.jpg?w=200"));
    EXPECT_EQ(entrees[0].etiquette, "\"v1\"");
    EXPECT_EQ(entrees[0].longueur, qint64(kOctets.size() + 5));
    EXPECT_EQ(entrees[0].cheminRelatif, QFileInfo(fichier).fileName());
}

TEST_F(CacheAffichesTest, FailuresStoreNothingAndNameTheHostOnly)
{
    struct Cas {
        QString chemin;
        bool atteintLeServeur;
        std::optional<int> statut;
    };
    const QList<Cas> cas{
        {"/absent.jpg?token=SECRET", true, 404},
        {"/grand.jpg?token=SECRET", true, {}},
        {"/grand_sans_longueur.jpg?token=SECRET", true, {}},
        {"/vers_fichier.jpg?token=SECRET", true, {}},
    };
    auto o = options();
    o.octetsMax = 2000;
    CacheAffiches cache(o);
    for (const auto &c : cas) {
        SCOPED_TRACE(c.chemin.toStdString());
        const int avant = requetes.load();
        const auto echec = test::echecDe<ErreurHttp>([&] { cache.fichier(base + c.chemin); });
        ASSERT_TRUE(echec);
        EXPECT_EQ(requetes.load() - avant, c.atteintLeServeur ? 1 : 0);
        EXPECT_FALSE(QString::fromUtf8(echec->what()).contains("SECRET"));
        EXPECT_FALSE(QString::fromUtf8(echec->what()).contains(c.chemin.section('?', 0, 0)));
        EXPECT_EQ(echec->statut(), c.statut);
        EXPECT_EQ(echec->hote(), "127.0.0.1");
    }
    // Other schemes are never fetched.
    for (const QString &refusee : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/a.jpg"),
                                   QStringLiteral(""), QStringLiteral("http://")}) {
        const int avant = requetes.load();
        EXPECT_TRUE(test::echecDe<Erreur>([&] { cache.fichier(refusee); })) << refusee.toStdString();
        EXPECT_EQ(requetes.load(), avant);
    }
    EXPECT_TRUE(cache.entrees().isEmpty());
    EXPECT_TRUE(QDir(chemin("donnees/torv_affiches")).entryList(QDir::Files).isEmpty());
}

TEST_F(CacheAffichesTest, StaleEntriesAreFetchedAgainAndTheCountIsBounded)
{
    const QDateTime depart = QDateTime::currentDateTime();
    test::HorlogeMuraleFactice horloge(depart);
    auto o = options();
    o.entreesMax = 2;
    CacheAffiches cache(o);

    const QString premier = cache.fichier(adresse("1.png"));
    horloge.poser(depart.addSecs(10));
    cache.fichier(adresse("2.png"));
    horloge.poser(depart.addSecs(20));
    cache.fichier(adresse("3.png"));
    EXPECT_EQ(requetes.load(), 3);
    // The least recently used entry went, and its file with it.
    QStringList adresses;
    for (const auto &e : cache.entrees())
        adresses.append(e.adresse);
    adresses.sort();
    EXPECT_EQ(adresses, (QStringList{adresse("2.png"), adresse("3.png")}));
    EXPECT_FALSE(QFileInfo::exists(premier));

    // 30 days on, the entry is stale and fetched again; just before, it is not.
    horloge.poser(depart.addSecs(10 + 2'592'000 - 1));
    cache.fichier(adresse("2.png"));
    EXPECT_EQ(requetes.load(), 3);
    horloge.poser(depart.addSecs(10 + 2'592'000 + 1));
    cache.fichier(adresse("2.png"));
    EXPECT_EQ(requetes.load(), 4);
    EXPECT_EQ(cache.entrees().size(), 2);
}

TEST_F(CacheAffichesTest, ConcurrentFetchesFromWorkerThreadsKeepOneEntryPerAddress)
{
    CacheAffiches cache(options());
    std::vector<std::thread> fils;
    std::atomic<int> echecs{0};
    for (int i = 0; i < 8; ++i) {
        fils.emplace_back([&, i] {
            for (int j = 0; j < 4; ++j) {
                try {
                    const QString nom = QStringLiteral("%1.png").arg((i + j) % 4);
                    QFile f(cache.fichier(adresse(nom)));
                    if (!f.open(QIODevice::ReadOnly) || f.readAll().toStdString() != kOctets + nom.toStdString())
                        ++echecs;
                } catch (...) {
                    ++echecs;
                }
            }
        });
    }
    for (auto &f : fils)
        f.join();
    EXPECT_EQ(echecs.load(), 0);
    EXPECT_EQ(cache.entrees().size(), 4);
    EXPECT_EQ(QDir(chemin("donnees/torv_affiches")).entryList(QDir::Files).size(), 4);
    CacheAffiches relu(options());
    EXPECT_EQ(relu.entrees().size(), 4);
}

TEST_F(CacheAffichesTest, RefusesNamesThatLeaveTheFolder)
{
    CacheAffiches cache(options());
    for (const QString &nom : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("."),
                               QStringLiteral(".."), QStringLiteral(""), QStringLiteral("a\\b")}) {
        EXPECT_TRUE(test::echecDe<Erreur>([&] { cache.createFile(nom); })) << nom.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(chemin("donnees/x")));
    const QString cree = cache.createFile("simple.jpg");
    EXPECT_EQ(QFileInfo(cree).absoluteFilePath(), QDir(chemin("donnees/torv_affiches")).absoluteFilePath("simple.jpg"));
}

TEST_F(CacheAffichesTest, FirstStoredFileStartsTheHousekeepingOnce)
{
    int appels = 0;
    auto o = options();
    o.premierFichier = [&] { ++appels; };
    {
        CacheAffiches cache(o);
        cache.fichier(adresse("1.png"));
        cache.fichier(adresse("1.png"));
        cache.fichier(adresse("2.png"));
        EXPECT_EQ(appels, 1);
    }
    // A run that only reads what is cached starts none.
    CacheAffiches relance(o);
    relance.fichier(adresse("1.png"));
    EXPECT_EQ(appels, 1);

    // The default start logs its summary in this test's log.
    auto parDefaut = options();
    parDefaut.premierFichier = nullptr;
    {
        CacheAffiches cache(parDefaut);
        cache.fichier(adresse("3.png"));
    }
    EXPECT_TRUE(journalContient("affiches: 3 entrees, 3 servies, 0 rapatriees, 0 oubliees"));
}

// ---- housekeeping ------------------------------------------------------

class MenageDesAffichesTest : public test::AvecJournal {
protected:
    QString dossier() const { return chemin("torv_affiches"); }
    QString ancien() const { return chemin("ancien/torv_affiches"); }
    QString index() const { return chemin("torv_affiches.json"); }

    void ecrireIndex(const QJsonArray &entrees)
    {
        creerFichier("torv_affiches.json", QJsonDocument(QJsonObject{{"entrees", entrees}}).toJson());
    }
    static QJsonObject entree(const QString &id, const QString &nom, std::optional<qint64> touchee)
    {
        QJsonObject o{{"id", id}, {"chemin", nom}, {"adresse", QString("http://h/" + nom)}, {"cle", QString("http://h/" + nom)}};
        if (touchee)
            o.insert("touchee", double(*touchee));
        return o;
    }
    QStringList idsDeLIndex() const
    {
        IndexDesAffiches i(index());
        i.ouvrir();
        QStringList ids;
        for (const auto &e : i.entrees())
            ids.append(e.id);
        return ids;
    }
};

TEST_F(MenageDesAffichesTest, KeepsPresentRecentAndBroughtBackEntries)
{
    const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch();
    QDir().mkpath(dossier());
    QDir().mkpath(ancien());
    creerFichier("torv_affiches/present.jpg", "p");
    creerFichier("ancien/torv_affiches/ancien.jpg", "a");
    ecrireIndex({entree("1", "present.jpg", maintenant - 3'600'000), entree("2", "recent.jpg", maintenant - 60'000),
                 entree("3", "ancien.jpg", {})});

    IndexDesAffiches i(index());
    const auto bilan = menageDeLIndexDesAffiches(ancien(), dossier(), i);
    EXPECT_EQ(bilan.texte(), "3 entrees, 3 servies, 1 rapatriees, 0 oubliees");
    EXPECT_TRUE(QFileInfo::exists(dossier() + "/ancien.jpg"));
    EXPECT_FALSE(QFileInfo::exists(ancien() + "/ancien.jpg"));
    EXPECT_EQ(idsDeLIndex(), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(i.entrees().isEmpty()); // closed afterwards
}

TEST_F(MenageDesAffichesTest, ForgetsStaleMissingEntriesAndNeverFollowsLinksOrPaths)
{
    const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch();
    QDir().mkpath(ancien());
    QDir().mkpath(dossier());
    creerFichier("ailleurs.jpg", "secret");
    ASSERT_TRUE(QFile::link(chemin("ailleurs.jpg"), ancien() + "/lien.jpg"));
    creerFichier("x", "hors du dossier");
    creerFichier("torv_affiches/orphelin.jpg", "o");
    ecrireIndex({entree("vieux", "disparu.jpg", maintenant - 301'000), entree("jamais", "jamais.jpg", {}),
                 entree("lien", "lien.jpg", {}), entree("evasion", "../x", maintenant)});

    IndexDesAffiches i(index());
    const auto bilan = menageDeLIndexDesAffiches(ancien(), dossier(), i);
    // "../x" was refused when the index was read.
    EXPECT_EQ(bilan, (BilanDesAffiches{3, 0, 0, 3}));
    EXPECT_TRUE(idsDeLIndex().isEmpty());
    // The link stays where it was, and nothing followed it.
    EXPECT_TRUE(QFileInfo(ancien() + "/lien.jpg").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dossier() + "/lien.jpg"));
    // Files that no entry names are left alone.
    EXPECT_TRUE(QFileInfo::exists(dossier() + "/orphelin.jpg"));
    EXPECT_TRUE(QFileInfo::exists(chemin("x")));
}

TEST_F(MenageDesAffichesTest, WithoutOldFolderOrIndexNothingBreaks)
{
    IndexDesAffiches i(index());
    EXPECT_EQ(menageDeLIndexDesAffiches(std::nullopt, dossier(), i), (BilanDesAffiches{0, 0, 0, 0}));
    EXPECT_TRUE(QFileInfo(dossier()).isDir());

    qputenv("XDG_RUNTIME_DIR", "");
    EXPECT_FALSE(ancienDossierDesAffiches());
    qputenv("XDG_RUNTIME_DIR", chemin("run").toUtf8());
    EXPECT_EQ(ancienDossierDesAffiches(), chemin("run/torv_affiches"));
}

TEST(NomsDesAffiches, NamedByTheirAddressWithAKnownExtensionOnly)
{
    struct Cas {
        QString adresse;
        QString extension;
    };
    for (const auto &c : QList<Cas>{{"http://h/a/b.JPG?x=1", ".jpg"},
                                    {"https://h/p.webp", ".webp"},
                                    {"http://h/p.php?img=a.png", ""},
                                    {"http://h/p.sh", ""},
                                    {"http://h/sans", ""}}) {
        const QString nom = nomDuFichierDAffiche(c.adresse);
        EXPECT_EQ(nom.size(), 40 + c.extension.size()) << nom.toStdString();
        EXPECT_TRUE(nom.endsWith(c.extension));
        EXPECT_TRUE(nomDeFichierSimple(nom));
    }
    EXPECT_NE(nomDuFichierDAffiche("http://h/a.jpg"), nomDuFichierDAffiche("http://h/b.jpg"));
}

} // namespace
