// labels: net
// The Xtream panel client against a panel served on the loopback interface.
#include "data/import/xtream_client.h"
#include "support/echec.h"
#include "support/journal_de_test.h"
#include "support/panel_xtream.h"
#include "support/prises.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>


using namespace quelso;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Drives XtreamClient over real HTTP requests and pins down what it returns, throws, counts and
// logs. Each PanelTest case first scripts answers by action name on the local panel, then calls
// the client, and last compares the result with the journal lines and the recorded requests. An
// empty action name stands for the handshake. The journal is often read through its last line, so
// an extra client call between a step and its check would break the test. The XtreamPur tests at
// the end need no server: they check time offset, catch-up address and lenient value reading on
// fixed input.
class PanelTest : public test::AvecJournal {
protected:
    QString base() const { return panel_.base(); }
    // The password holds "&" and "#", which would cut a query string if sent unencoded, so each
    // request made through this client also tests the encoding. Each call builds a new client; a
    // test that reads incomprises() must keep one object, since the count belongs to it.
    XtreamClient client(OptionsXtream options = {}) { return XtreamClient(base(), "lea", "p&ss#1", std::move(options)); }
    void repondre(const std::string &action, std::string corps, std::string type = "application/json")
    {
        panel_.repondre(action, std::move(corps), std::move(type));
    }
    // Takes a handler run for each request, for answers a fixed body cannot give: an error status,
    // a body sent in pieces or cut short, or a reply that depends on a parameter.
    void repondre(const std::string &action, test::PanelXtreamLocal::Repondeur repondeur)
    {
        panel_.repondre(action, std::move(repondeur));
    }

    test::PanelXtreamLocal panel_;
};

} // namespace

TEST_F(PanelTest, PoigneeDeMainAccepteeRefuseeOuIncomprise)
{
    struct Cas {
        std::string corps;
        std::string type;
        // Message the exception must carry; empty when the handshake must succeed.
        std::optional<QString> refus;
        // Journal line expected on refusal. It is null for accepted cases, where it is not read.
        const char *ligne;
    };
    const QString illisible = QStringLiteral("Réponse inattendue du panel (pas un objet JSON).");
    const QString identifiants = QStringLiteral("Identifiants refusés par le panel.");
    // A user_info object must carry auth 1, as number or text: 0 is refused, and so is an object
    // with no auth at all. An answer whose user_info is missing or is not an object still passes.
    // Valid JSON that is not an object, such as an array or a string, fails in the same way as an
    // HTML page.
    const std::vector<Cas> cas{
        {R"({"user_info":{"auth":1},"server_info":{}})", "application/json", {}, nullptr},
        {R"({"user_info":{"auth":"1"}})", "application/json", {}, nullptr},
        {R"({"server_info":{"url":"x"}})", "application/json", {}, nullptr},
        {R"({"user_info":[]})", "application/json", {}, nullptr},
        {R"({"user_info":{"auth":0}})", "application/json", identifiants, "panel: identifiants refuses hote=127.0.0.1"},
        {R"({"user_info":{"status":"Expired"}})", "application/json", identifiants,
         "panel: identifiants refuses hote=127.0.0.1"},
        {"[1,2]", "application/json", illisible, "panel: reponse inattendue (pas un objet JSON) hote=127.0.0.1"},
        {R"("bonjour")", "text/json", illisible, "panel: reponse inattendue (pas un objet JSON) hote=127.0.0.1"},
        {"<html>maintenance</html>", "text/html", illisible,
         "panel: reponse inattendue (pas un objet JSON) hote=127.0.0.1"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.corps);
        repondre("", c.corps, c.type);
        XtreamClient panel = client();
        QJsonObject accueil;
        // accueil is assigned only if handshake() returns; on an XtreamException, refus holds it
        // instead.
        const auto refus = test::echecDe<XtreamException>([&] { accueil = panel.handshake(); });
        // Has to stop the test on a mismatch: the next branch dereferences c.refus as soon as
        // refus is set, which is undefined on an empty optional.
        ASSERT_EQ(refus.has_value(), c.refus.has_value());
        if (refus) {
            EXPECT_EQ(refus->message(), *c.refus);
            EXPECT_EQ(refus->type(), u"XtreamException");
            EXPECT_EQ(journal().last(), QString::fromUtf8(c.ligne));
        } else {
            // On success the caller gets the panel's whole answer, not just user_info.
            EXPECT_EQ(accueil, QJsonDocument::fromJson(QByteArray::fromStdString(c.corps)).object());
        }
    }
}

TEST_F(PanelTest, RequetesPortentIdentifiantsEncodesActionEtAgent)
{
    repondre("", R"({"user_info":{"auth":1}})");
    repondre("get_vod_categories", "[]");
    repondre("get_series_info", "{}");
    // Built with default options, so this first request shows the agent sent when none is set.
    client().handshake();
    OptionsXtream options;
    options.userAgent = QStringLiteral("Quelso/Test");
    XtreamClient panel = client(std::move(options));
    panel.vodCategories();
    panel.seriesInfo(QStringLiteral("12"));

    // Requests come back in the order they were made: handshake, categories, series. The exact map
    // compared for the first also proves that the handshake sends no action parameter.
    const auto a = panel_.appels();
    ASSERT_EQ(a.size(), 3u);
    // The server reads back exactly the password given: "&" and "#" did not cut the query.
    EXPECT_EQ(a[0].parametres, (std::map<std::string, std::string>{{"username", "lea"}, {"password", "p&ss#1"}}));
    EXPECT_EQ(a[0].agent, "VLC/3.0.20 LibVLC/3.0.20");
    EXPECT_EQ(a[1].parametres.at("action"), "get_vod_categories");
    EXPECT_EQ(a[1].parametres.at("password"), "p&ss#1");
    EXPECT_EQ(a[1].agent, "Quelso/Test");
    EXPECT_EQ(a[2].parametres.at("action"), "get_series_info");
    EXPECT_EQ(a[2].parametres.at("series_id"), "12");
}

TEST_F(PanelTest, ListesGardentLesObjetsEtComptentLesReponsesIncomprises)
{
    // Six elements, of which two are objects: 7, "x", null and the inner array are dropped, which
    // gives the 4 in the journal line. The object inside the inner array is not lifted out.
    repondre("get_live_categories", R"([{"category_id":"1"}, 7, "x", null, [{"z":1}], {"category_id":2}])");
    repondre("get_live_streams", "<html><body>Suspended</body></html>", "text/html; charset=utf-8");
    repondre("get_series", R"({"error":"bad"})");
    repondre("get_vod_streams", "", "application/json");

    XtreamClient panel = client();
    const QList<QJsonObject> categories = panel.liveCategories();
    ASSERT_EQ(categories.size(), 2);
    // Values keep the JSON type the panel chose: "1" stays text and 2 stays a number.
    EXPECT_EQ(categories[0].value("category_id"), QJsonValue("1"));
    EXPECT_EQ(categories[1].value("category_id"), QJsonValue(2));
    // Dropping elements from a real array is not an answer that was not understood, so the count
    // stays at zero.
    EXPECT_EQ(panel.incomprises(), 0);
    ASSERT_FALSE(journal().isEmpty());
    EXPECT_EQ(journal().last(),
              u"panel: 4 element(s) ecarte(s) (pas des objets JSON) action=get_live_categories hote=127.0.0.1");

    // A body that is not an array gives an empty list and no exception, so only incomprises() and
    // the journal tell it from a list that is truly empty. The type logged is what was found:
    // texte for HTML, objet for an object, nul for an empty body.
    EXPECT_TRUE(panel.liveStreams().isEmpty());
    EXPECT_EQ(panel.incomprises(), 1);
    EXPECT_EQ(journal().last(), u"panel: reponse NON COMPRISE action=get_live_streams hote=127.0.0.1 type=texte");
    EXPECT_TRUE(panel.seriesList().isEmpty());
    EXPECT_EQ(journal().last(), u"panel: reponse NON COMPRISE action=get_series hote=127.0.0.1 type=objet");
    EXPECT_TRUE(panel.vodStreams().isEmpty());
    EXPECT_EQ(journal().last(), u"panel: reponse NON COMPRISE action=get_vod_streams hote=127.0.0.1 type=nul");
    EXPECT_EQ(panel.incomprises(), 3);
}

TEST_F(PanelTest, EchecsDeTransportJournalisesPuisRelances)
{
    repondre("get_vod_streams", [](const httplib::Request &, httplib::Response &r) {
        r.status = 503;
        r.set_content("Service Unavailable", "text/plain");
    });
    // Starts as a valid array and breaks in its second element. Unlike an HTML page, this throws
    // ErreurHttp, and with no HTTP error status to report the code logged is "unknown".
    repondre("get_series", R"([{"a":1}, {pas du json])");
    XtreamClient panel = client();

    const auto indisponible = test::echecDe<ErreurHttp>([&] { panel.vodStreams(); });
    ASSERT_TRUE(indisponible);
    EXPECT_EQ(indisponible->statut(), 503);
    EXPECT_EQ(journal().last(), u"panel: ECHEC action=get_vod_streams hote=127.0.0.1 code=503");

    const auto casse = test::echecDe<ErreurHttp>([&] { panel.seriesList(); });
    ASSERT_TRUE(casse);
    EXPECT_EQ(casse->genre(), GenreErreurHttp::unknown);
    EXPECT_EQ(journal().last(), u"panel: ECHEC action=get_series hote=127.0.0.1 code=unknown");
    // Failures that throw are not counted here; the count is for answers that arrived whole but
    // had the wrong shape.
    EXPECT_EQ(panel.incomprises(), 0);

    // A second client aimed at a port where nothing listens. The host is logged without its port,
    // and the handshake line says "poignee de main" in place of an action.
    XtreamClient ferme(QStringLiteral("http://127.0.0.1:%1").arg(test::portFerme()), "lea", "p&ss#1");
    const auto refuse = test::echecDe<ErreurHttp>([&] { ferme.handshake(); });
    ASSERT_TRUE(refuse);
    EXPECT_EQ(journal().last(), u"panel: ECHEC poignee de main hote=127.0.0.1 code=connectionError");

    // Neither the password nor its encoded form reached a line.
    for (const QString &ligne : journal()) {
        EXPECT_THAT(ligne.toStdString(), Not(HasSubstr("p&ss")));
        EXPECT_THAT(ligne.toStdString(), Not(HasSubstr("p%26ss")));
    }
}

TEST_F(PanelTest, ListeReelleLueEnFluxAvecProgression)
{
    QFile f(test::donneeDeTest("xtream/tellytv_hellraiser_get_live_streams.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string corps = f.readAll().toStdString();
    // The body is captured by value, here and again in the provider, because the provider still
    // runs after this handler has returned.
    repondre("get_live_streams", [corps](const httplib::Request &, httplib::Response &r) {
        // Announced length, sent in small pieces.
        r.set_content_provider(corps.size(), "application/json",
                               [corps](size_t debut, size_t, httplib::DataSink &sink) {
                                   // debut is the offset already sent, so the last piece is
                                   // whatever remains: a 15000-byte body would go out as 7001,
                                   // 7001 and 998.
                                   const size_t n = std::min<size_t>(7001, corps.size() - debut);
                                   return sink.write(corps.data() + debut, n);
                               });
    });
    std::vector<std::pair<qint64, qint64>> progression;
    OptionsXtream options;
    // Writes into progression by reference, so that vector is declared before the client and
    // outlives it.
    options.surOctets = [&](qint64 recus, qint64 total) { progression.emplace_back(recus, total); };
    XtreamClient panel = client(std::move(options));
    const QList<QJsonObject> chaines = panel.liveStreams().objets();

    const QJsonArray attendu = QJsonDocument::fromJson(QByteArray::fromStdString(corps)).array();
    // Also guards the loop's indexing into attendu.
    ASSERT_EQ(chaines.size(), attendu.size());
    for (qsizetype i = 0; i < chaines.size(); ++i)
        ASSERT_EQ(chaines[i], attendu[i].toObject()) << i;
    ASSERT_FALSE(progression.empty());
    // The last call must report the full body as received, with the announced length as total.
    EXPECT_EQ(progression.back(), (std::pair<qint64, qint64>(qint64(corps.size()), qint64(corps.size()))));
}

TEST_F(PanelTest, InformationsDeSerieDecodeesOuEnMorceaux)
{
    QFile f(test::donneeDeTest("xtream/ektotv-xtream-api_raw_show_get_series_info.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string corps = f.readAll().toStdString();
    // The series id picks the scenario: 1 a full answer, 2 an array, 3 an empty body, 4 a cut
    // transfer, anything else a 503.
    repondre("get_series_info", [corps](const httplib::Request &q, httplib::Response &r) {
        const std::string id = q.get_param_value("series_id");
        if (id == "1") {
            r.set_content(corps, "application/json");
        } else if (id == "2") {
            r.set_content("[]", "application/json");
        } else if (id == "3") {
            r.set_content("", "application/json");
        } else if (id == "4") {
            r.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink &sink) {
                sink.write(std::string(100, ' ').data(), 100);
                return false; // cut after 100 of the 1000 bytes announced
            });
        } else {
            r.status = 503;
        }
    });
    XtreamClient panel = client();
    EXPECT_EQ(panel.seriesInfo("1"), QJsonDocument::fromJson(QByteArray::fromStdString(corps)).object());
    // An array where an object is due gives an empty object, and is logged and counted as not
    // understood.
    EXPECT_TRUE(panel.seriesInfo("2").isEmpty());
    EXPECT_EQ(journal().last(), u"panel: reponse NON COMPRISE action=get_series_info hote=127.0.0.1 type=tableau");
    EXPECT_EQ(panel.incomprises(), 1);
    const qsizetype lignes = journal().size();
    EXPECT_TRUE(test::echecDe<ErreurHttp>([&] { panel.seriesInfo("5"); }));
    EXPECT_EQ(journal().size(), lignes); // the decoded form logs no failure of its own

    // The raw form returns the body in pieces; joined in order they must equal it byte for byte.
    QByteArray recolle;
    for (const QByteArray &morceau : panel.seriesInfoOctets("1"))
        recolle += morceau;
    EXPECT_EQ(recolle.toStdString(), corps);
    // In the raw form an empty body is no failure: it gives no pieces.
    EXPECT_TRUE(panel.seriesInfoOctets("3").isEmpty());

    // The headers and 100 bytes had arrived, so the error says the body had begun, and the journal
    // marks it corps-coupe instead of giving a status.
    const auto coupe = test::echecDe<ErreurHttp>([&] { panel.seriesInfoOctets("4"); });
    ASSERT_TRUE(coupe);
    EXPECT_TRUE(coupe->corpsCommence());
    EXPECT_EQ(journal().last(),
              u"panel: ECHEC action=get_series_info hote=127.0.0.1 code=corps-coupe (" + coupe->nom() + u")");
    // The same 503 that seriesInfo left out of the journal is logged by the raw form.
    EXPECT_TRUE(test::echecDe<ErreurHttp>([&] { panel.seriesInfoOctets("5"); }));
    EXPECT_EQ(journal().last(), u"panel: ECHEC action=get_series_info hote=127.0.0.1 code=503");
}

TEST(XtreamPur, DecalageHoraireDuPanel)
{
    const QDateTime maintenant(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // panelTzOffsetMin takes no clock argument, so the expected offsets hold only while this fake
    // clock stays in place.
    test::HorlogeMuraleFactice horloge(maintenant);
    auto heure = [&](qint64 secondes) {
        return maintenant.addSecs(secondes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    auto accueil = [](QJsonObject info) { return QJsonObject{{"server_info", info}}; };
    struct Cas {
        QJsonObject accueil;
        // Offset rounded to the nearest quarter hour, halves away from zero: 3149 s is 3.499
        // quarters, so 45, while 3150 s is 3.5, so 60. The range is tested after rounding: 14 h 07
        // gives 840 and is kept, 14 h 08 would give 855 and is none; likewise -12 h 07 gives -720
        // and -12 h 08 none.
        std::optional<int> minutes;
    };
    // time_now is tried first; when its text is no date, timestamp_now serves, as number or text.
    // A timezone name alone gives none.
    const std::vector<Cas> cas{
        {accueil({{"time_now", heure(60 * 60 + 20)}}), 60},
        {accueil({{"time_now", heure(52 * 60 + 29)}}), 45},
        {accueil({{"time_now", heure(52 * 60 + 30)}}), 60},
        {accueil({{"time_now", heure(-(52 * 60 + 30))}}), -60},
        {accueil({{"time_now", heure(14 * 3600 + 7 * 60)}}), 840},
        {accueil({{"time_now", heure(14 * 3600 + 8 * 60)}}), std::nullopt},
        {accueil({{"time_now", heure(-(12 * 3600 + 7 * 60))}}), -720},
        {accueil({{"time_now", heure(-(12 * 3600 + 8 * 60))}}), std::nullopt},
        {accueil({{"time_now", "hier soir"}, {"timestamp_now", maintenant.toSecsSinceEpoch() + 3600}}), 60},
        {accueil({{"timestamp_now", QString::number(maintenant.toSecsSinceEpoch())}}), 0},
        {accueil({{"timezone", "Europe/Paris"}}), std::nullopt},
        {QJsonObject{{"server_info", "x"}}, std::nullopt},
        {QJsonObject{}, std::nullopt},
        // Clocks no date can write: none, before any arithmetic on them.
        {accueil({{"timestamp_now", "-9223372036854775807"}}), std::nullopt},
        {accueil({{"timestamp_now", "-9223372036854775"}}), std::nullopt},
        {accueil({{"timestamp_now", "9223372036854775"}}), std::nullopt},
        {accueil({{"timestamp_now", 1e300}}), std::nullopt},
        {accueil({{"timestamp_now", -62135596801LL}}), std::nullopt},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(XtreamClient::panelTzOffsetMin(c.accueil), c.minutes)
            << QJsonDocument(c.accueil).toJson(QJsonDocument::Compact).toStdString();
}

TEST(XtreamPur, AdresseDeRattrapage)
{
    XtreamClient panel(QStringLiteral("http://panel.test:8080"), QStringLiteral("lea b"), QStringLiteral("p&ss#1"));
    // The space becomes %20, "&" becomes %26 and "#" becomes %23. The start time joins date and
    // time with a colon, and hours and minutes with a dash, zero-padded: 00:05 is written 00-05.
    EXPECT_EQ(panel.timeshiftUrl(QStringLiteral("42"), QDateTime(QDate(2025, 3, 1), QTime(0, 5)), 90),
              u"http://panel.test:8080/streaming/timeshift.php?username=lea%20b&password=p%26ss%231&stream=42"
              u"&start=2025-03-01:00-05&duration=90");
    EXPECT_TRUE(panel.timeshiftUrl(QStringLiteral("7"), QDateTime(QDate(2025, 3, 5), QTime(20, 7)), 45)
                    .endsWith(u"&start=2025-03-05:20-07&duration=45"));
}

TEST(XtreamPur, LecturesIndulgentes)
{
    using X = XtreamClient;
    const QJsonValue nul(QJsonValue::Null);
    EXPECT_EQ(X::asInt(nul), std::nullopt);
    EXPECT_EQ(X::asInt(QJsonValue()), std::nullopt);
    EXPECT_EQ(X::asInt(QJsonValue(qint64(12))), 12);
    // Reals are cut toward zero, so -3.9 gives -3, not -4. Text gets no such cut: "7.5" is none.
    EXPECT_EQ(X::asInt(QJsonValue(3.9)), 3);
    EXPECT_EQ(X::asInt(QJsonValue(-3.9)), -3);
    EXPECT_EQ(X::asInt(QJsonValue("12")), 12);
    EXPECT_EQ(X::asInt(QJsonValue(" 7 ")), 7);
    EXPECT_EQ(X::asInt(QJsonValue("-4")), -4);
    EXPECT_EQ(X::asInt(QJsonValue("7.5")), std::nullopt);
    EXPECT_EQ(X::asInt(QJsonValue("abc")), std::nullopt);
    EXPECT_EQ(X::asInt(QJsonValue(true)), std::nullopt);
    // 2^53 + 1: read through a double it would come back as 9007199254740992.
    EXPECT_EQ(X::asInt(QJsonValue(qint64(9007199254740993))), 9007199254740993); // beyond a real's precision

    EXPECT_EQ(X::asDouble(nul), std::nullopt);
    EXPECT_EQ(X::asDouble(QJsonValue(qint64(4))), 4.0);
    EXPECT_EQ(X::asDouble(QJsonValue(7.5)), 7.5);
    // A decimal comma is accepted as a point.
    EXPECT_EQ(X::asDouble(QJsonValue("7,4")), 7.4);
    EXPECT_EQ(X::asDouble(QJsonValue(" 8.25 ")), 8.25);
    EXPECT_EQ(X::asDouble(QJsonValue("")), std::nullopt);
    EXPECT_EQ(X::asDouble(QJsonValue("n/a")), std::nullopt);

    EXPECT_EQ(X::asStr(nul), std::nullopt);
    EXPECT_EQ(X::asStr(QJsonValue(qint64(12))), u"12");
    EXPECT_EQ(X::asStr(QJsonValue(7.5)), u"7.5");
    EXPECT_EQ(X::asStr(QJsonValue(3.0)), u"3");
    EXPECT_EQ(X::asStr(QJsonValue("  Film  ")), u"Film");
    EXPECT_EQ(X::asStr(QJsonValue("   ")), std::nullopt);
    // Only the lowercase word counts as absent; "NULL" is kept as ordinary text.
    EXPECT_EQ(X::asStr(QJsonValue("null")), std::nullopt);
    EXPECT_EQ(X::asStr(QJsonValue("NULL")), u"NULL");
    EXPECT_EQ(X::asStr(QJsonValue(false)), u"false");
}
