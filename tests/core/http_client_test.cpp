// labels: net
// The HTTP client against real servers on the loopback interface.
#include "core/http_client.h"
#include "core/net.h"
#include "core/sans_connexion.h"
#include "support/echec.h"
#include "support/prises.h"
#include "support/serveur_http.h"
#include "support/serveur_https.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace quelso;
using namespace std::chrono_literals;
using quelso::test::ServeurHttpLocal;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Horloge = std::chrono::steady_clock;

template <typename F>
std::optional<ErreurHttp> echecDe(F &&f)
{
    return test::echecDe<ErreurHttp>(std::forward<F>(f));
}

Duree depuis(Horloge::time_point debut) { return std::chrono::duration_cast<Duree>(Horloge::now() - debut); }

QString qs(const std::string &s) { return QString::fromStdString(s); }

// One server for the whole suite; slow routes end early when it stops.
class ClientHttpTest : public ::testing::Test {
protected:
    static inline ServeurHttpLocal *serveur = nullptr;
    static inline std::atomic<bool> arret{false};
    static inline QString base;

    static void SetUpTestSuite()
    {
        serveur = new ServeurHttpLocal;
        httplib::Server &s = serveur->serveur();
        s.set_keep_alive_timeout(1); // stopping waits for idle connections
        auto contenu = [&s](const char *chemin, std::string corps, const char *type) {
            s.Get(chemin, [corps, type](const httplib::Request &, httplib::Response &r) { r.set_content(corps, type); });
        };
        contenu("/objet", R"({"a":1})", "application/json");
        contenu("/suffixe", "[1,2]", "application/vnd.api+json; charset=utf-8");
        contenu("/textjson", R"("abc")", "text/json");
        contenu("/nombre", " 42 ", "Application/JSON");
        contenu("/vide", "", "application/json");
        contenu("/html", "<p>\xC3\xA9t\xC3\xA9</p>", "text/html; charset=utf-8");
        contenu("/malforme", "a\xFF"
                             "b",
                "text/plain");
        contenu("/casse", "{pas du json", "application/json");
        contenu("/gros", std::string(3 * 1024 * 1024, 'x').replace(0, 5, "debut"), "application/octet-stream");

        auto echo = [](const httplib::Request &q, httplib::Response &r) {
            QJsonObject o{{"cible", qs(q.target)},
                          {"methode", qs(q.method)},
                          {"corps", qs(q.body)},
                          {"ua", qs(q.get_header_value("User-Agent"))},
                          {"xa", qs(q.get_header_value("X-A"))},
                          {"auth", qs(q.get_header_value("Authorization"))},
                          {"type", qs(q.get_header_value("Content-Type"))},
                          {"portClient", q.remote_port}};
            r.set_content(QJsonDocument(o).toJson().toStdString(), "application/json");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Get(R"(/statut/(\d+))", [](const httplib::Request &q, httplib::Response &r) {
            r.status = std::stoi(q.matches[1]);
            r.set_content("refus", "text/plain");
        });
        s.Get("/redirige", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/echo?venu=1"); });
        s.Post("/redirige", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/echo"); });
        s.Get("/boucle", [](const httplib::Request &, httplib::Response &r) { r.set_redirect("/boucle"); });
        s.Get("/ailleurs", [](const httplib::Request &, httplib::Response &r) {
            // The same server under another name.
            r.set_redirect("http://localhost:" + std::to_string(serveur->port()) + "/echo");
        });
        s.Get("/lent", [](const httplib::Request &q, httplib::Response &r) {
            const auto fin = Horloge::now() + std::chrono::milliseconds(std::stoi(q.get_param_value("ms")));
            while (Horloge::now() < fin && !arret)
                std::this_thread::sleep_for(10ms);
            r.set_content("enfin", "text/plain");
        });
        s.Get("/goutte", [](const httplib::Request &, httplib::Response &r) {
            // Not a text type: the server would compress it and hold the bytes back.
            r.set_chunked_content_provider("application/octet-stream", [](size_t envoye, httplib::DataSink &sink) {
                if (envoye >= 10 || arret) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(120ms);
                return sink.write("g", 1);
            });
        });
        s.Get("/coupe", [](const httplib::Request &, httplib::Response &r) {
            r.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write(std::string(100, 'c').data(), 100);
                return false; // the connection drops after 100 of the 1000 bytes announced
            });
        });
        s.Get("/infini", [](const httplib::Request &, httplib::Response &r) {
            r.set_chunked_content_provider("application/octet-stream", [](size_t envoye, httplib::DataSink &sink) {
                if (arret || envoye > 64 * 1024 * 1024 || !sink.is_writable())
                    return false;
                std::this_thread::sleep_for(20ms);
                const std::string morceau(16 * 1024, 'i');
                return sink.write(morceau.data(), morceau.size());
            });
        });
        serveur->start();
        base = qs(serveur->base());
    }

    static void TearDownTestSuite()
    {
        arret = true;
        delete serveur;
        serveur = nullptr;
    }

    static ClientHttp client(OptionsHttp options = {})
    {
        if (options.adresseDeBase.isEmpty())
            options.adresseDeBase = base;
        return ClientHttp(std::move(options));
    }
};

TEST_F(ClientHttpTest, DecodeLaReponseSelonSonType)
{
    struct Cas {
        const char *chemin;
        ReponseHttp::Forme forme;
        QJsonValue json;
        QString texte;
    };
    const Cas cas[] = {
        {"/objet", ReponseHttp::Forme::json, QJsonObject{{"a", 1}}, {}},
        {"/suffixe", ReponseHttp::Forme::json, QJsonArray{1, 2}, {}},
        {"/textjson", ReponseHttp::Forme::json, QJsonValue("abc"), {}},
        {"/nombre", ReponseHttp::Forme::json, QJsonValue(42), {}},
        {"/vide", ReponseHttp::Forme::rien, {}, {}},
        {"/html", ReponseHttp::Forme::texte, {}, QString::fromUtf8("<p>été</p>")},
        {"/malforme", ReponseHttp::Forme::texte, {}, QStringLiteral("a\uFFFDb")},
    };
    const ClientHttp c = client();
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.chemin);
        const ReponseHttp r = c.executer(RequeteHttp::get(k.chemin));
        EXPECT_EQ(r.statut, 200);
        EXPECT_EQ(r.forme, k.forme);
        EXPECT_EQ(r.json, k.json);
        EXPECT_EQ(r.texte, k.texte);
    }

    // Asked as text or bytes, a JSON answer is not decoded.
    RequeteHttp texte = RequeteHttp::get("/objet");
    texte.decodage = DecodageHttp::texte;
    EXPECT_EQ(c.executer(texte).texte, QStringLiteral(R"({"a":1})"));
    RequeteHttp octets = RequeteHttp::get("/malforme");
    octets.decodage = DecodageHttp::octets;
    EXPECT_EQ(c.executer(octets).octets, QByteArray("a\xFF"
                                                    "b"));

    // A body labelled JSON that does not parse is a failure, not a text.
    const auto e = echecDe([&] { c.executer(RequeteHttp::get("/casse")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nom(), u"unknown");
    EXPECT_THAT(e->what(), HasSubstr("JSON"));
}

TEST_F(ClientHttpTest, ComposeAdresseRequeteEtEntetes)
{
    const ClientHttp c = client({.entetes = {{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}, {"X-A", "client"}}});
    RequeteHttp q = RequeteHttp::get("/echo", {{"username", "moi"}, {"password", "p&ss#1"}, {"q", "a b/é~"}});
    q.entetes = {{"x-a", "requete"}};
    const QJsonObject echo = c.executer(q).json.toObject();
    EXPECT_EQ(echo["cible"].toString(), u"/echo?username=moi&password=p%26ss%231&q=a%20b%2F%C3%A9~");
    EXPECT_EQ(echo["ua"].toString(), u"VLC/3.0.20 LibVLC/3.0.20");
    EXPECT_EQ(echo["xa"].toString(), u"requete");

    // A whole address ignores the base; parameters join an existing query.
    const ClientHttp sansBase = ClientHttp({.adresseDeBase = QStringLiteral("http://ailleurs.invalid")});
    const QJsonObject absolu =
        sansBase.executer(RequeteHttp::get(base + QStringLiteral("/echo?x=1"), {{"y", "2"}})).json.toObject();
    EXPECT_EQ(absolu["cible"].toString(), u"/echo?x=1&y=2");
    // An address written with blanks and accents, as playlists give them.
    const QJsonObject brut = c.executer(RequeteHttp::get(base + QStringLiteral("/echo?liste=ma télé%20ok"))).json.toObject();
    EXPECT_EQ(brut["cible"].toString(), u"/echo?liste=ma%20t%C3%A9l%C3%A9%20ok");

    // The requests of one thread reuse their connection.
    EXPECT_EQ(c.executer(q).json.toObject()["portClient"], echo["portClient"]);

    const QJsonObject poste = c.executer(RequeteHttp::postJson("/echo", QJsonObject{{"email", "a@b.c"}})).json.toObject();
    EXPECT_EQ(poste["methode"].toString(), u"POST");
    EXPECT_EQ(poste["corps"].toString(), u"{\"email\":\"a@b.c\"}");
    EXPECT_THAT(poste["type"].toString().toStdString(), HasSubstr("application/json"));
}

TEST_F(ClientHttpTest, UnStatutHorsDe2xxEstUnEchecQuiLePorte)
{
    const ClientHttp c = client();
    for (const int code : {401, 404, 503}) {
        const auto e = echecDe([&] { c.executer(RequeteHttp::get(QStringLiteral("/statut/%1").arg(code), {{"password", "secret"}})); });
        ASSERT_TRUE(e) << code;
        EXPECT_EQ(e->genre(), GenreErreurHttp::badResponse);
        EXPECT_EQ(e->nom(), u"badResponse");
        EXPECT_EQ(e->statut(), code);
        EXPECT_EQ(e->hote(), u"127.0.0.1");
        EXPECT_THAT(e->what(), HasSubstr("status code of " + std::to_string(code)));
        EXPECT_THAT(e->what(), HasSubstr("127.0.0.1"));
        // Nothing of the address beyond its host, and none of the words of a network failure.
        for (const char *mot : {"secret", "statut", "http:", "connection", "timeout", "socket", "network", "handshake"})
            EXPECT_THAT(e->what(), Not(HasSubstr(mot))) << mot;
    }

    // A client with its own rule takes what it accepts as an answer.
    const ClientHttp tolerant = client({.statutAccepte = [](int s) { return s >= 200 && s < 500; }});
    const ReponseHttp r = tolerant.executer(RequeteHttp::get("/statut/404"));
    EXPECT_EQ(r.statut, 404);
    EXPECT_EQ(r.texte, u"refus");
}

TEST_F(ClientHttpTest, SuitLesRedirectionsDUnGet)
{
    const ClientHttp c = client({.entetes = {{"Authorization", "Bearer jeton"}}});
    EXPECT_EQ(c.executer(RequeteHttp::get("/redirige")).json.toObject()["cible"].toString(), u"/echo?venu=1");
    EXPECT_EQ(c.executer(RequeteHttp::get("/redirige")).json.toObject()["auth"].toString(), u"Bearer jeton");

    // Credentials meant for one host are not handed to another.
    const QJsonObject ailleurs = c.executer(RequeteHttp::get("/ailleurs")).json.toObject();
    EXPECT_EQ(ailleurs["cible"].toString(), u"/echo");
    EXPECT_EQ(ailleurs["auth"].toString(), u"");

    const auto boucle = echecDe([&] { c.executer(RequeteHttp::get("/boucle")); });
    ASSERT_TRUE(boucle);
    EXPECT_EQ(boucle->genre(), GenreErreurHttp::unknown);

    // A POST is not replayed elsewhere: the redirection is its answer.
    const auto poste = echecDe([&] { c.executer(RequeteHttp::postJson("/redirige", QJsonObject{})); });
    ASSERT_TRUE(poste);
    EXPECT_EQ(poste->statut(), 302);

    // A client may refuse where a redirection leads.
    QStringList proposees;
    const ClientHttp prudent = client({.redirectionPermise = [&](const QString &adresse) {
        proposees << adresse;
        return false;
    }});
    const auto refusee = echecDe([&] { prudent.executer(RequeteHttp::get("/redirige")); });
    ASSERT_TRUE(refusee);
    EXPECT_EQ(refusee->genre(), GenreErreurHttp::unknown);
    EXPECT_THAT(refusee->what(), HasSubstr("redirection refusee depuis 127.0.0.1"));
    ASSERT_EQ(proposees.size(), 1);
    EXPECT_TRUE(proposees[0].endsWith(u"/echo?venu=1"));
}

TEST_F(ClientHttpTest, LeDelaiDeReceptionMesureUnSilenceEtNonLaDuree)
{
    const ClientHttp c = client({.delaiReception = 400ms});
    auto debut = Horloge::now();
    const auto e = echecDe([&] { c.executer(RequeteHttp::get("/lent", {{"ms", "3000"}})); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::receiveTimeout);
    EXPECT_THAT(e->what(), HasSubstr("timeout"));
    EXPECT_GE(depuis(debut), 400ms);
    EXPECT_LT(depuis(debut), 2500ms);

    // Ten bytes 120 ms apart: 1.2 s in all, three times the limit, and never
    // 400 ms of silence (the gap leaves a busy machine room to be late).
    EXPECT_EQ(c.executer(RequeteHttp::get("/goutte")).texte, u"gggggggggg");

    // The request's own time-out replaces the client's.
    RequeteHttp patiente = RequeteHttp::get("/lent", {{"ms", "700"}});
    patiente.delaiReception = 5s;
    EXPECT_EQ(c.executer(patiente).texte, u"enfin");
}

TEST_F(ClientHttpTest, LeDelaiDEnvoiMesureUnEnvoiBloque)
{
    // The peer reads the request head and then nothing: a large body stalls.
    quelso::test::PairBrut pair("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "127.0.0.1", 4000);
    const ClientHttp c({.adresseDeBase = QStringLiteral("http://127.0.0.1:%1").arg(pair.port()), .delaiEnvoi = 400ms});
    RequeteHttp q = RequeteHttp::postJson("/v1/push", QJsonObject{});
    q.corps = QByteArray(256 * 1024 * 1024, 'b');
    const auto debut = Horloge::now();
    const auto e = echecDe([&] { c.executer(q); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::sendTimeout);
    EXPECT_THAT(e->what(), HasSubstr("timeout"));
    EXPECT_LT(depuis(debut), 3500ms);
}

TEST_F(ClientHttpTest, LeFluxLivreLeCorpsParMorceauxAvecSaProgression)
{
    const ClientHttp c = client();
    QList<QPair<qint64, qint64>> progression;
    RequeteHttp q = RequeteHttp::get("/gros");
    q.surProgression = [&](qint64 recus, qint64 total) { progression.append({recus, total}); };
    FluxHttp flux = c.ouvrir(q);
    EXPECT_EQ(flux.statut(), 200);
    EXPECT_EQ(flux.longueurAnnoncee(), 3 * 1024 * 1024);
    QByteArray corps;
    int morceaux = 0;
    while (auto m = flux.suivant()) {
        corps += *m;
        ++morceaux;
    }
    EXPECT_EQ(corps.size(), 3 * 1024 * 1024);
    EXPECT_TRUE(corps.startsWith("debutxxx"));
    EXPECT_GT(morceaux, 1);
    ASSERT_FALSE(progression.isEmpty());
    for (qsizetype i = 1; i < progression.size(); ++i)
        EXPECT_GT(progression[i].first, progression[i - 1].first);
    EXPECT_EQ(progression.last(), qMakePair(qint64(3 * 1024 * 1024), qint64(3 * 1024 * 1024)));
    EXPECT_FALSE(flux.suivant());

    // A resumed download asks for the rest only.
    RequeteHttp reprise = RequeteHttp::get("/gros");
    reprise.entetes = {{"Range", "bytes=1000-"}};
    reprise.decodage = DecodageHttp::octets;
    const ReponseHttp partiel = c.executer(reprise);
    EXPECT_EQ(partiel.statut, 206);
    EXPECT_EQ(partiel.octets.size(), 3 * 1024 * 1024 - 1000);
    EXPECT_EQ(partiel.entete("content-range"), QByteArray("bytes 1000-3145727/3145728"));
}

TEST_F(ClientHttpTest, UneConnexionCoupeeEnCoursDeCorpsEstUnEchecDeConnexion)
{
    const ClientHttp c = client();
    FluxHttp flux = c.ouvrir(RequeteHttp::get("/coupe"));
    EXPECT_EQ(flux.longueurAnnoncee(), 1000);
    const auto e = echecDe([&] {
        while (flux.suivant()) {
        }
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::connectionError);
    EXPECT_TRUE(e->corpsCommence());
    EXPECT_THAT(e->what(), HasSubstr("connection"));

    const auto entier = echecDe([&] { c.executer(RequeteHttp::get("/coupe")); });
    ASSERT_TRUE(entier);
    EXPECT_EQ(entier->genre(), GenreErreurHttp::connectionError);
}

TEST_F(ClientHttpTest, LesEchecsNeNommentQueLHote)
{
    const QString port = QString::number(quelso::test::portFerme());
    struct Cas {
        QString adresse;
        GenreErreurHttp genre;
        const char *mot;
    };
    const Cas cas[] = {
        {QStringLiteral("http://moi:secret@127.0.0.1:") + port + QStringLiteral("/chemin?password=secret"),
         GenreErreurHttp::connectionError, "connection"},
        {QStringLiteral("http://moi:secret@nulle-part.invalid/chemin?password=secret"), GenreErreurHttp::connectionError,
         "failed host lookup"},
        {base + QStringLiteral("/statut/500?password=secret"), GenreErreurHttp::badResponse, "status code of 500"},
    };
    const ClientHttp c = ClientHttp(OptionsHttp{});
    ASSERT_FALSE(c.suitLaPolitique());
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.adresse.toStdString());
        const auto e = echecDe([&] { c.executer(RequeteHttp::get(k.adresse)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->genre(), k.genre);
        EXPECT_THAT(e->what(), HasSubstr(k.mot));
        EXPECT_THAT(e->what(), HasSubstr(hoteDe(k.adresse).toStdString()));
        for (const char *mot : {"secret", "chemin", "moi", "http:"})
            EXPECT_THAT(e->what(), Not(HasSubstr(mot))) << mot;
    }
}

// The failures this client really gives, read as a connection never made
// or not: the pictures pause a whole host on it, import errors name the
// cause and the launch tells no network from a server that is down.
TEST_F(ClientHttpTest, CeQueDitUnEchecDeConnexion)
{
    using S = SansConnexion;
    quelso::test::EcouteSaturee saturee;
    quelso::test::ServeurHttpsNonReconnu inconnu;
    inconnu.serveur().Get("/", [](const httplib::Request &, httplib::Response &r) { r.set_content("{}", "application/json"); });
    inconnu.start();
    const QString ferme = QStringLiteral("http://127.0.0.1:%1/").arg(quelso::test::portFerme());
    struct Cas {
        const char *nom;
        bool politique; // through the program's connection policy (its own resolver) or plain libcurl
        QString adresse;
        OptionsHttp options;
        S attendu;
    };
    const Cas cas[] = {
        {"refused port", false, ferme, {}, S::portFerme},
        {"refused port, policy", true, ferme, {}, S::portFerme},
        {"unknown host", false, QStringLiteral("http://nulle-part.invalid/"), {}, S::nomInconnu},
        {"unknown host, policy", true, QStringLiteral("http://nulle-part.invalid/"), {}, S::nomInconnu},
        {"connect time-out", true, QStringLiteral("http://127.0.0.1:%1/").arg(saturee.port()),
         {.delaiConnexion = 300ms}, S::aucune},
        {"receive time-out", false, base + QStringLiteral("/lent?ms=3000"), {.delaiReception = 300ms}, S::aucune},
        {"unrecognised certificate", true, QString::fromStdString(inconnu.base()) + u'/', {}, S::aucune},
        {"TLS to a plain server", true, QStringLiteral("https://") + base.mid(int(qstrlen("http://"))) + u'/', {},
         S::aucune},
        {"status 503", false, base + QStringLiteral("/statut/503"), {}, S::aucune},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        const ClientHttp c = k.politique ? TorvHttpOverrides::createHttpClient(k.options) : ClientHttp(k.options);
        const auto e = echecDe([&] { c.executer(RequeteHttp::get(k.adresse)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(sansConnexion(e->texte()), k.attendu) << e->texte().toStdString();
    }
    // Other clients' wordings of the same things, as the system gives them.
    for (const auto &[texte, attendu] : std::vector<std::pair<const char *, S>>{
             {"SocketException: Failed host lookup: 'panel.example'", S::nomInconnu},
             {"getaddrinfo: No address associated with hostname", S::nomInconnu},
             {"OS Error: Network is unreachable, errno = 101", S::reseauInjoignable},
             {"OS Error: No route to host, errno = 113", S::reseauInjoignable},
             {"OS Error: Connection refused, errno = 111", S::portFerme},
             {"", S::aucune}})
        EXPECT_EQ(sansConnexion(QString::fromUtf8(texte)), attendu) << texte;
}

TEST_F(ClientHttpTest, LAnnulationInterromptUnTelechargementEnCours)
{
    const ClientHttp c = client();
    RequeteHttp q = RequeteHttp::get("/infini");
    JetonAnnulation jeton;
    q.jeton = jeton;
    FluxHttp flux = c.ouvrir(q);
    ASSERT_TRUE(flux.suivant());
    std::thread annuleur([jeton] {
        std::this_thread::sleep_for(200ms);
        jeton.annuler(QStringLiteral("retire"));
    });
    const auto debut = Horloge::now();
    const auto e = echecDe([&] {
        while (flux.suivant()) {
        }
    });
    annuleur.join();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::cancel);
    EXPECT_THAT(e->what(), HasSubstr("retire"));
    EXPECT_LT(depuis(debut), 2s);

    // A token cancelled beforehand stops the request before it is sent.
    const auto avant = echecDe([&] { c.executer(q); });
    ASSERT_TRUE(avant);
    EXPECT_EQ(avant->genre(), GenreErreurHttp::cancel);

    // Cancelling wakes a request that waits on a silent server at once.
    RequeteHttp lente = RequeteHttp::get("/lent", {{"ms", "5000"}});
    JetonAnnulation autre;
    lente.jeton = autre;
    std::thread second([autre] {
        std::this_thread::sleep_for(150ms);
        autre.annuler();
    });
    const auto debutLent = Horloge::now();
    const auto e2 = echecDe([&] { c.executer(lente); });
    second.join();
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->genre(), GenreErreurHttp::cancel);
    EXPECT_LT(depuis(debutLent), 1500ms);
}

TEST_F(ClientHttpTest, LInterfaceAttendLaReponseParCoAwait)
{
    const ClientHttp c = client();
    auto tache = [&]() -> QCoro::Task<QString> {
        const ReponseHttp r = co_await c.lancer(RequeteHttp::get("/objet"));
        QString resultat = QString::number(r.json.toObject()["a"].toInt());
        try {
            co_await c.lancer(RequeteHttp::get("/statut/503"));
            resultat += QStringLiteral("|sans erreur");
        } catch (const ErreurHttp &e) {
            resultat += u'|' + e.nom() + u'|' + QString::number(e.statut().value_or(0));
        }
        co_return resultat;
    };
    EXPECT_EQ(QCoro::waitFor(tache()), u"1|badResponse|503");
}

// ---------------------------------------------------------------------------
// The connection policy

TEST(PolitiqueDeConnexion, SInstalleParContexteDExecution)
{
    EXPECT_FALSE(ClientHttp().suitLaPolitique());
    bool dansLeFil = false;
    std::thread([&] {
        TorvHttpOverrides::installer();
        dansLeFil = ClientHttp().suitLaPolitique();
    }).join();
    EXPECT_TRUE(dansLeFil);
    EXPECT_FALSE(ClientHttp().suitLaPolitique());
    EXPECT_TRUE(TorvHttpOverrides::createHttpClient().suitLaPolitique());
}

TEST(PolitiqueDeConnexion, UnNomSansAdresseDonneResolutionVide)
{
    const auto e = echecDe([] { TorvHttpOverrides::createHttpClient().executer(RequeteHttp::get("http://x.invalid/")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::connectionError);
    EXPECT_THAT(e->texte().toStdString(), HasSubstr("Résolution vide pour x.invalid"));
    EXPECT_THAT(e->what(), HasSubstr("socket"));
}

TEST(PolitiqueDeConnexion, UnHoteIPv6SeulEstJointParLaSecondeRecherche)
{
    httplib::Server serveur;
    serveur.set_keep_alive_max_count(1); // stops without waiting on an idle connection
    serveur.Get("/", [](const httplib::Request &, httplib::Response &r) { r.set_content("v6", "text/plain"); });
    const int port = serveur.bind_to_any_port("::1");
    ASSERT_GT(port, 0);
    std::thread fil([&] { serveur.listen_after_bind(); });
    while (!serveur.is_running())
        std::this_thread::sleep_for(1ms);
    const ClientHttp c = TorvHttpOverrides::createHttpClient();
    EXPECT_EQ(c.executer(RequeteHttp::get(QStringLiteral("http://[::1]:%1/").arg(port))).texte, u"v6");
    serveur.stop();
    fil.join();
}

TEST(PolitiqueDeConnexion, UneConnexionQuiNAboutitPasAbandonneApres6s)
{
    quelso::test::EcouteSaturee saturee;
    const QString adresse = QStringLiteral("http://127.0.0.1:%1/").arg(saturee.port());

    const auto debut = Horloge::now();
    const auto e = echecDe([&] { TorvHttpOverrides::createHttpClient().executer(RequeteHttp::get(adresse)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::connectionTimeout);
    EXPECT_THAT(e->what(), HasSubstr("timeout"));
    EXPECT_GE(depuis(debut), 5900ms);
    EXPECT_LT(depuis(debut), 9s);

    // A client's own connect time-out wins over the policy's.
    const auto debutCourt = Horloge::now();
    const auto court = echecDe([&] {
        TorvHttpOverrides::createHttpClient({.delaiConnexion = 500ms}).executer(RequeteHttp::get(adresse));
    });
    ASSERT_TRUE(court);
    EXPECT_EQ(court->genre(), GenreErreurHttp::connectionTimeout);
    EXPECT_LT(depuis(debutCourt), 3s);
}

TEST(PolitiqueDeConnexion, UnBudgetDeConnexionBorneChaqueTentative)
{
    quelso::test::EcouteSaturee saturee;
    const QString adresse = QStringLiteral("http://127.0.0.1:%1/").arg(saturee.port());
    // Under the policy and without it, a budget shorter than the attempt's
    // own time-out ends the connection when it runs out.
    for (const bool politique : {true, false}) {
        const OptionsHttp options{.budgetConnexion = 400ms};
        const ClientHttp c = politique ? TorvHttpOverrides::createHttpClient(options) : ClientHttp(options);
        const auto debut = Horloge::now();
        const auto e = echecDe([&] { c.executer(RequeteHttp::get(adresse)); });
        ASSERT_TRUE(e) << politique;
        EXPECT_EQ(e->genre(), GenreErreurHttp::connectionTimeout) << politique;
        EXPECT_LT(depuis(debut), 3s) << politique;
    }
}

TEST(PolitiqueDeConnexion, UnCertificatNonReconnuEstRefuse)
{
    quelso::test::ServeurHttpsNonReconnu serveur;
    serveur.serveur().Get("/", [](const httplib::Request &, httplib::Response &r) { r.set_content("{}", "application/json"); });
    serveur.start();
    for (const bool politique : {true, false}) {
        const ClientHttp c = politique ? TorvHttpOverrides::createHttpClient() : ClientHttp();
        const auto e = echecDe([&] { c.executer(RequeteHttp::get(QString::fromStdString(serveur.base()) + u"/?password=secret")); });
        ASSERT_TRUE(e) << politique;
        EXPECT_EQ(e->genre(), GenreErreurHttp::badCertificate);
        EXPECT_THAT(e->what(), HasSubstr("handshake"));
        EXPECT_THAT(e->what(), Not(HasSubstr("secret")));
    }
}

TEST(PolitiqueDeConnexion, HttpsParUnProxyOuvreUnTunnelEnClairVersLui)
{
    quelso::test::PairBrut proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    const QByteArray ancien = qgetenv("https_proxy");
    qputenv("https_proxy", QByteArray("http://localhost:") + QByteArray::number(proxy.port()));
    // The target's name is the proxy's business: it is not looked up here.
    const auto e = echecDe([] {
        TorvHttpOverrides::createHttpClient().executer(RequeteHttp::get("https://panel.invalid/player_api.php?password=secret"));
    });
    if (ancien.isEmpty())
        qunsetenv("https_proxy");
    else
        qputenv("https_proxy", ancien);

    ASSERT_TRUE(e);
    EXPECT_EQ(e->genre(), GenreErreurHttp::connectionError);
    EXPECT_THAT(proxy.recu(), HasSubstr("CONNECT panel.invalid:443 HTTP/1.1\r\n"));
    // Only the tunnel request travels in clear; the path and its query go inside TLS.
    EXPECT_THAT(proxy.recu(), Not(HasSubstr("secret")));
}

} // namespace
