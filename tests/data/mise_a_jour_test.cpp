// labels: db net
// The update check: the manifest's reading rules, a real manifest served on the
// loopback interface (good, odd, unreachable and too slow), and the report on a
// build handed to the system in an earlier run, over a real catalogue file.
#include "core/db.h"
#include "data/mise_a_jour/update_checker.h"
#include "support/boucle_du_fil.h"
#include "support/journal_de_test.h"
#include "support/serveur_http.h"

#include <QJsonDocument>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace quelso;

namespace {

// The expected results fix the reading rules of one manifest body. Builds of 74 are offered and 73
// is not, since 73 is the running build and a manifest must announce a higher one.
TEST(LectureDuManifeste, RulesOfEachMember)
{
    struct Cas {
        const char *json;
        std::optional<MiseAJour> attendu;
    };
    // A build may be a whole number or a decimal string, but 74.0 and 7.4e1 are refused although
    // both equal 74: the spelling counts, not only the value. Faults in version or notes never
    // reject a manifest here: a blank version becomes "?" and a numeric note becomes no note. A
    // bad build or url does reject it.
    const Cas cas[] = {
        {R"({"build":74,"linux":{"url":" https://x/y "}})", MiseAJour{"?", 74, "https://x/y", {}}},
        {R"({"build":"74","version":" 1.45 ","notes":" n ","linux":{"url":"https://x/y"}})",
         MiseAJour{"1.45", 74, "https://x/y", QStringLiteral("n")}},
        {R"({"build":73,"linux":{"url":"https://x/y"}})", std::nullopt},
        {R"({"build":74.0,"linux":{"url":"https://x/y"}})", std::nullopt},
        {R"({"build":7.4e1,"linux":{"url":"https://x/y"}})", std::nullopt},
        {R"([{"build":74,"linux":{"url":"https://x/y"}}])", std::nullopt},
        {R"({"build":"abc","linux":{"url":"https://x/y"}})", std::nullopt},
        {R"({"build":74,"windows":{"url":"https://x/y"}})", std::nullopt},
        {R"({"build":74,"linux":{"url":"   "}})", std::nullopt},
        {R"({"build":74,"linux":{"url":7}})", std::nullopt},
        {R"({"build":74,"linux":"https://x/y"})", std::nullopt},
        {R"({"build":74,"linux":{"url":"file:///x"}})", std::nullopt},
        {R"j({"build":74,"linux":{"url":"javascript:alert(1)"}})j", std::nullopt},
        {R"({"build":74,"linux":{"url":"/relative"}})", std::nullopt},
        {R"({"build":74,"version":"  ","notes":5,"linux":{"url":"http://x/y"}})", MiseAJour{"?", 74, "http://x/y", {}}},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(UpdateChecker::lireCorps(QByteArray(c.json)), c.attendu) << c.json;
}

class VerificationEnLigne : public test::AvecJournal {
protected:
    // Registers the answer before starting the server. The callback is copied into the handler,
    // because requests arrive after this method has returned.
    void servir(std::function<void(httplib::Response &)> reponse)
    {
        serveur_.serveur().Get("/version.json",
                               [reponse](const httplib::Request &, httplib::Response &r) { reponse(r); });
        serveur_.start();
    }
    // Runs one complete check against the given address and waits for its result. A new container
    // per call keeps one check from reusing what an earlier one resolved, and it stays alive until
    // the wait is over.
    std::optional<MiseAJour> verifier(const QString &base)
    {
        Conteneur conteneur;
        conteneur.remplacer(adresseMiseAJourProvider, [base](Creation &) { return std::make_shared<QString>(base); });
        const ChercherMiseAJour chercher = conteneur.lire(chercherMiseAJourProvider);
        return test::attendreLaTache(chercher(), 30000);
    }
    QString base() const { return QString::fromStdString(serveur_.base()); }
    // Counts over the whole journal of the test, so a second failure in the same test is expected
    // to give 2, not 1.
    int lignesImpossibles() const { return journal().filter(QStringLiteral("maj: verification impossible (")).size(); }
    test::ServeurHttpLocal serveur_;
};

TEST_F(VerificationEnLigne, AManifestOfferedBuildIsReturned)
{
    servir([](httplib::Response &r) {
        r.set_content(R"({"build":80,"version":"1.50","linux":{"url":"https://x/p"}})", "application/json");
    });
    // The trailing slash is deliberate input: the handler answers on "/version.json" only, so
    // joining the parts into "//version.json" would miss it.
    EXPECT_EQ(verifier(base() + "/"), (MiseAJour{"1.50", 80, "https://x/p", {}}));
    EXPECT_EQ(lignesImpossibles(), 0);
}

TEST_F(VerificationEnLigne, AnArrayGivesNoneWithoutALine)
{
    servir([](httplib::Response &r) { r.set_content(R"([{"build":80}])", "application/json"); });
    EXPECT_EQ(verifier(base()), std::nullopt);
    EXPECT_EQ(lignesImpossibles(), 0);
}

TEST_F(VerificationEnLigne, FailuresGiveNoneAndOneLine)
{
    // The body is valid JSON, so it is the status that has to turn this answer into a failure.
    servir([](httplib::Response &r) {
        r.status = 500;
        r.set_content("{}", "application/json");
    });
    EXPECT_EQ(verifier(base()), std::nullopt);
    EXPECT_EQ(lignesImpossibles(), 1);
    serveur_.stop();
    EXPECT_EQ(verifier(base()), std::nullopt);
    EXPECT_EQ(lignesImpossibles(), 2);
    // Plain http to anything but the loopback interface is not asked at all.
    EXPECT_EQ(verifier(QStringLiteral("http://example.invalid")), std::nullopt);
    EXPECT_EQ(lignesImpossibles(), 3);
}

TEST_F(VerificationEnLigne, AnAnswerSlowerThanTheWholeBoundGivesNone)
{
    // The server trickles a byte every few seconds: no single wait exceeds the
    // receive time-out, only the whole request's bound ends it.
    std::mutex m;
    std::condition_variable cv;
    bool fin = false;
    serveur_.serveur().Get("/version.json", [&](const httplib::Request &, httplib::Response &r) {
        // The provider is called again as long as it returns true, so the body goes on growing by
        // one space and never completes. wait_for returns the value of its predicate: false after
        // three quiet seconds, true once fin is set, which ends the answer.
        r.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink &sink) {
            std::unique_lock verrou(m);
            if (cv.wait_for(verrou, std::chrono::seconds(3), [&] { return fin; }))
                return false;
            sink.write(" ", 1);
            return true;
        });
    });
    serveur_.start();
    EXPECT_EQ(verifier(base()), std::nullopt);
    EXPECT_EQ(lignesImpossibles(), 1);
    {
        // Setting fin under the mutex keeps the provider from missing the change between its test
        // and its sleep. The server must then stop before this scope ends, since its handler
        // refers to the local m, cv and fin.
        std::lock_guard verrou(m);
        fin = true;
    }
    cv.notify_all();
    serveur_.stop();
}

class BilanDeRemise : public test::AvecJournal {};

TEST_F(BilanDeRemise, EachStoredValue)
{
    struct Cas {
        const char *stocke;
        const char *ligne; // nullptr: nothing logged
        const char *apres;
    };
    // A stored build above the running 73 means the installation did not happen, an equal one that
    // it did. Both are reported once and then cleared; a value that gives no usable build number
    // is left as it stands, without a line.
    const Cas cas[] = {
        {"75", "maj: ECHEC le systeme avait pris le build 75, l application tourne toujours en 73 (installation "
               "refusee, abandonnee, ou signature differente de celle deja installee)",
         ""},
        {"73", "maj: build 73 installee, l application tourne dessus", ""},
        {"abc", nullptr, "abc"},
        {"0", nullptr, "0"},
    };
    for (const Cas &c : cas) {
        // A folder per stored value gives each row its own catalogue, so nothing remains from the
        // row before.
        const QString dossier = chemin(QString::fromLatin1(c.stocke));
        QDir().mkpath(dossier);
        auto db = TorvDb::open(dossier);
        db->setKv(QStringLiteral("maj_remise"), QString::fromLatin1(c.stocke));
        // Taken after opening and writing, so that lines logged by those steps are not counted as
        // part of the report.
        const qsizetype avant = journal().size();
        UpdateChecker::_bilanRemisePrecedente(*db);
        const QStringList nouvelles = journal().mid(avant);
        if (c.ligne) {
            // Fatal on purpose: the next line reads the first element, which must exist.
            ASSERT_EQ(nouvelles.size(), 1) << c.stocke;
            EXPECT_TRUE(nouvelles[0].contains(QString::fromLatin1(c.ligne))) << nouvelles[0].toStdString();
        } else {
            EXPECT_TRUE(nouvelles.isEmpty()) << c.stocke;
        }
        EXPECT_EQ(db->getKv(QStringLiteral("maj_remise")), QString::fromLatin1(c.apres)) << c.stocke;
    }
}

} // namespace
