// labels: db
// Typed preferences over a real catalogue file whose handle defers its writes,
// as the interface thread's does.
#include "core/prefs.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Fixture that watches one preference store from three sides. The catalogue is opened in deferred
// mode, so what `prefs` writes waits in the handle's queue, where `ecritures` lists it. `stocker`
// goes round both queue and cache to plant a raw value, and `changements` counts calls to the
// callback handed to the store. Tests plant or set a value, read it through a typed getter, then
// compare the queue and the counter.
class Prefs : public DossierTemporaire {
protected:
    void SetUp() override
    {
        db = TorvDb::open(chemin());
        db->poserModeDiffere(true);
        // The store keeps working on `*db`, so the handle has to be opened and switched to
        // deferred mode first.
        prefs = std::make_unique<TorvPrefs>(*db, [this] { ++changements; });
    }
    // Stored straight into the table, as another device's sync or an older run would.
    void stocker(const QString &cle, const QString &valeur)
    {
        // Runs on the connection itself, so the row neither shows up in `ecritures` nor raises
        // `changements`. OR REPLACE lets a loop store the same key again and again.
        db->connexion().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
                                 {cle, valeur});
        // Without this the next getter would answer from the cache and miss the row just stored.
        prefs->oublier();
    }
    // Renders each pending write as "kv:key=value", in queue order; the "kv:" part already belongs
    // to `g.cle`. A write that carries no value shows as <absent>, which keeps it distinct from an
    // empty string.
    QStringList ecritures() const
    {
        QStringList e;
        for (const auto &g : db->gestesEnAttente())
            e << g.cle + QLatin1Char('=') + g.valeurKv.value_or(QStringLiteral("<absent>"));
        return e;
    }

    // Frozen wall clock: date stamps come out as exactly 1760000000.
    HorlogeMuraleFactice horloge{QDateTime::fromSecsSinceEpoch(1'760'000'000)};
    // Declared before `prefs`, since members are destroyed in reverse order and the store must go
    // before the handle it refers to.
    std::unique_ptr<TorvDb> db;
    std::unique_ptr<TorvPrefs> prefs;
    int changements = 0;
};

} // namespace

TEST_F(Prefs, LesLecturesTypeesSuiventLeursReglesEtLeursBornes)
{
    // Defaults.
    EXPECT_TRUE(prefs->autoResume());
    EXPECT_TRUE(prefs->autoNext());
    EXPECT_EQ(prefs->autoNextDelay(), 5);
    EXPECT_TRUE(prefs->subtitlesOffByDefault());
    EXPECT_EQ(prefs->seekStep(), 10);
    EXPECT_EQ(prefs->seekStepLong(), 60);
    EXPECT_EQ(prefs->resumeExpiryDays(), 0);
    EXPECT_FALSE(prefs->frenchOnly());
    // Qt treats a null and an empty QString as equal, so this only says that no language is
    // chosen.
    EXPECT_EQ(prefs->appLanguage(), QString());
    EXPECT_EQ(prefs->salon(), QStringLiteral("auto"));
    EXPECT_TRUE(prefs->posterTitles());
    EXPECT_EQ(prefs->reel(QStringLiteral("pref.poster_scale")), 1.0);
    EXPECT_EQ(prefs->heroRotationSeconds(), 8);
    EXPECT_EQ(prefs->liveFormat(), QStringLiteral("m3u8"));
    EXPECT_TRUE(prefs->autoRefresh());

    // One stored text is read under two rules. `pas` is the plain integer, or 10 when it does not
    // parse; `rotation` turns zero and negatives into 0, holds positive values between 4 and 60,
    // and falls back to 8.
    struct Entier {
        const char *stocke;
        int pas;
        int rotation;
    };
    // "2" gives a step of 2 but a rotation of 4, and "90" gives 90 and 60. "1.5" and
    // "99999999999", which overflows 32 bits, do not parse: they yield the defaults 10 and 8
    // rather than a clamped bound.
    for (const Entier k : {Entier{"abc", 10, 8}, Entier{"-5", -5, 0}, Entier{"2", 2, 4}, Entier{"0", 0, 0},
                           Entier{"-3", -3, 0}, Entier{"90", 90, 60}, Entier{"12", 12, 12}, Entier{"3", 3, 4},
                           Entier{"4", 4, 4}, Entier{"60", 60, 60}, Entier{"+7", 7, 7}, Entier{"1.5", 10, 8},
                           Entier{"99999999999", 10, 8}}) {
        SCOPED_TRACE(k.stocke);
        stocker(QStringLiteral("pref.seek_step"), QString::fromUtf8(k.stocke));
        stocker(QStringLiteral("pref.hero_rotation_s"), QString::fromUtf8(k.stocke));
        EXPECT_EQ(prefs->seekStep(), k.pas);
        EXPECT_EQ(prefs->heroRotationSeconds(), k.rotation);
    }

    // The default is true, yet "TRUE" reads as false: a stored text that is not recognised counts
    // as false instead of falling back to the default, and case matters.
    stocker(QStringLiteral("pref.auto_next"), QStringLiteral("TRUE"));
    EXPECT_FALSE(prefs->autoNext());
    stocker(QStringLiteral("pref.french_only"), QStringLiteral("1"));
    EXPECT_TRUE(prefs->frenchOnly());
    // "nan" is a text Qt's number parser accepts, so failing to parse is not the only way to reach
    // the default of 1.0.
    for (const auto &[stocke, attendu] : std::vector<std::pair<QString, double>>{
             {QStringLiteral("0.85"), 0.85}, {QStringLiteral("1.2"), 1.2}, {QStringLiteral("grand"), 1.0},
             {QStringLiteral("nan"), 1.0}}) {
        stocker(QStringLiteral("pref.poster_scale"), stocke);
        EXPECT_EQ(prefs->reel(QStringLiteral("pref.poster_scale")), attendu) << stocke.toStdString();
    }
}

TEST_F(Prefs, LeCacheRetientMemeLAbsenceJusquAOublier)
{
    // This read finds nothing, and that absence is what the cache remembers.
    EXPECT_EQ(prefs->lire(QStringLiteral("pref.app_language")), std::nullopt);
    db->connexion().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('pref.app_language', 'en');"));
    // The row exists by now, but it was inserted without calling `oublier`, so the remembered
    // absence still wins.
    EXPECT_EQ(prefs->appLanguage(), QString());
    prefs->oublier();
    EXPECT_EQ(prefs->appLanguage(), QStringLiteral("en"));
}

TEST_F(Prefs, EcrireMetEnFileLaValeurEtSaDate)
{
    EXPECT_TRUE(prefs->autoNext()); // cached
    prefs->set(QStringLiteral("pref.auto_next"), false);
    // The value goes first, its date second. The stamp's key slips "at." in after "pref.", and its
    // value is the clock in whole seconds.
    EXPECT_EQ(ecritures(), (QStringList{QStringLiteral("kv:pref.auto_next=false"),
                                        QStringLiteral("kv:pref.at.auto_next=1760000000")}));
    EXPECT_FALSE(prefs->autoNext()); // the cache was emptied, the pending write read
    // Two queue entries, but a single notification per `set`.
    EXPECT_EQ(changements, 1);

    prefs->set(QStringLiteral("pref.seek_step"), 30);
    prefs->set(QStringLiteral("pref.poster_scale"), 0.85);
    // A bare literal would rather convert to bool than to QString under C++ overload rules;
    // reading "fr" back below shows it was kept as text.
    prefs->set(QStringLiteral("pref.app_language"), "fr");
    EXPECT_EQ(prefs->seekStep(), 30);
    EXPECT_EQ(prefs->reel(QStringLiteral("pref.poster_scale")), 0.85);
    EXPECT_EQ(prefs->appLanguage(), QStringLiteral("fr"));

    // No stamp for the rail list, for other keys, nor for a stamp itself.
    auto neuve = TorvDb::open(chemin());
    // A second handle on the same folder starts with an empty queue, so the earlier writes do not
    // appear in the next comparison.
    neuve->poserModeDiffere(true);
    // The store is replaced before the handle, so the old store is gone by the time its own handle
    // is destroyed.
    prefs = std::make_unique<TorvPrefs>(*neuve, [this] { ++changements; });
    // Moving the unique_ptr leaves the TorvDb at the same address, so the reference held by the
    // new store stays valid.
    db = std::move(neuve);
    prefs->set(QStringLiteral("pref.home_rails"), QStringLiteral("[\"resume\"]"));
    prefs->set(QStringLiteral("active_profile"), 2);
    prefs->set(QStringLiteral("pref.at.seek_step"), QStringLiteral("5"));
    EXPECT_EQ(ecritures(), (QStringList{QStringLiteral("kv:pref.home_rails=[\"resume\"]"),
                                        QStringLiteral("kv:active_profile=2"),
                                        QStringLiteral("kv:pref.at.seek_step=5")}));
    // Four `set` calls above and three here: keys that get no stamp are announced all the same.
    EXPECT_EQ(changements, 7);
}

TEST_F(Prefs, LesRailsParDefautEtLaMigrationDesNouveautes)
{
    EXPECT_EQ(prefs->homeRails(), TorvPrefs::kRailsParDefaut);
    EXPECT_EQ(TorvPrefs::kRailsParDefaut.size(), 7);
    // With no list stored, reading gives the defaults and queues nothing, not even the migration
    // mark.
    EXPECT_TRUE(ecritures().isEmpty());

    // A stored list without the migration mark gets "nouveautes" appended on first read.
    stocker(QStringLiteral("pref.home_rails"), QStringLiteral("[\"resume\",\"favorites\"]"));
    const QStringList attendus = {QStringLiteral("resume"), QStringLiteral("favorites"), QStringLiteral("nouveautes")};
    EXPECT_EQ(prefs->homeRails(), attendus);
    EXPECT_EQ(prefs->homeRails(), attendus); // rewritten once only
    // The completed list and the mark are queued together; the mark is what keeps the rail from
    // being added again once the user hides it.
    EXPECT_EQ(ecritures(), (QStringList{QStringLiteral("kv:pref.home_rails=[\"resume\",\"favorites\",\"nouveautes\"]"),
                                        QStringLiteral("kv:migration_rail_nouveautes=1")}));
    EXPECT_EQ(changements, 0); // neither announced nor stamped

    prefs->setRailVisible(QStringLiteral("nouveautes"), false);
    EXPECT_FALSE(prefs->railVisible(QStringLiteral("nouveautes")));
    // The stamp belongs to the one rail, not to the whole list, and `getKv` sees it while it is
    // still pending.
    EXPECT_EQ(db->getKv(QStringLiteral("pref.at.rail.nouveautes")), QStringLiteral("1760000000"));
    prefs->setRailVisible(QStringLiteral("top_movies"), true);
    // Showing a visible rail again adds no duplicate, but it still counts as a change: one hide
    // and two shows make the 3 below.
    prefs->setRailVisible(QStringLiteral("top_movies"), true);
    EXPECT_EQ(prefs->homeRails(), (QStringList{QStringLiteral("resume"), QStringLiteral("favorites"),
                                               QStringLiteral("top_movies")}));
    EXPECT_EQ(changements, 3);
}

TEST_F(Prefs, UneListeDeRailsIllisibleOuBizarre)
{
    struct Cas {
        const char *stocke;
        QStringList attendus;
    };
    // Text that is not JSON, or a JSON object, gives the default list. A null or an empty array
    // counts as an empty list and still receives "nouveautes". In an array, non-strings are
    // dropped and a repeated name keeps its first place.
    const std::vector<Cas> cas = {
        {"pas du json", TorvPrefs::kRailsParDefaut},
        {"{\"resume\":1}", TorvPrefs::kRailsParDefaut},
        {"null", {QStringLiteral("nouveautes")}},
        {"[]", {QStringLiteral("nouveautes")}},
        {"[\"top_series\", 3, \"top_series\", null, \"resume\"]",
         {QStringLiteral("top_series"), QStringLiteral("resume"), QStringLiteral("nouveautes")}},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.stocke);
        stocker(QStringLiteral("pref.home_rails"), QString::fromUtf8(k.stocke));
        // This static read stores no mark: if it did, the "[]" case would come back empty after
        // the "null" one.
        EXPECT_EQ(TorvPrefs::railsVisibles(*db), k.attendus);
    }
    // With the mark, the list is taken as it is.
    stocker(QStringLiteral("migration_rail_nouveautes"), QStringLiteral("1"));
    // The list is still the one from the last case above, cleaned the same way but without
    // "nouveautes".
    EXPECT_EQ(TorvPrefs::railsVisibles(*db), (QStringList{QStringLiteral("top_series"), QStringLiteral("resume")}));
    // An unreadable list stays stored until it is rewritten.
    stocker(QStringLiteral("pref.home_rails"), QStringLiteral("[\"resume\""));
    EXPECT_EQ(prefs->homeRails(), TorvPrefs::kRailsParDefaut);
    EXPECT_EQ(db->getKv(QStringLiteral("pref.home_rails")), QStringLiteral("[\"resume\""));
}

TEST(PrefsSynchronisees, CleEtValeurAcceptees)
{
    struct Cle {
        const char *nom;
        bool synchronisee;
    };
    // Names come without their "pref." prefix. A rail name takes up to 32 characters, so the
    // alphabet plus "abcdef" passes and one more letter fails. Uppercase is refused, and so is a
    // trailing newline, which a regular expression ending in `$` would let through.
    for (const Cle k : {Cle{"auto_resume", true}, Cle{"auto_next", true}, Cle{"auto_next_delay", true},
                        Cle{"subtitles_off", true}, Cle{"resume_expiry_days", true}, Cle{"seek_step", false},
                        Cle{"rail.top_movies", true}, Cle{"rail.Top_movies", false}, Cle{"rail.", false},
                        Cle{"rail.abcdefghijklmnopqrstuvwxyzabcdef", true},
                        Cle{"rail.abcdefghijklmnopqrstuvwxyzabcdefg", false},
                        Cle{"cat.0123456789ab.vod.ba9876543210", true},
                        Cle{"cat.0123456789ab.radio.ba9876543210", false},
                        Cle{"cat.0123456789AB.live.ba9876543210", false}, Cle{"rail.top\n", false}, Cle{"", false}}) {
        SCOPED_TRACE(k.nom);
        EXPECT_EQ(TorvPrefs::cleSynchronisee(QString::fromUtf8(k.nom)), k.synchronisee);
    }

    struct Valeur {
        const char *nom;
        const char *valeur;
        bool acceptee;
    };
    // Bounds are inclusive: 3 to 15 for the delay, up to 365 for the expiry. The form counts too:
    // "08" and "-0" pass, while "+5" and the ten-character "0000000001" do not. Switches take
    // "true" or "false", rails and categories "0" or "1", and a key that is not synchronised is
    // refused whatever its value.
    for (const Valeur k : {Valeur{"auto_next_delay", "16", false}, Valeur{"auto_next_delay", "15", true},
                           Valeur{"auto_next_delay", "3", true}, Valeur{"auto_next_delay", "2", false},
                           Valeur{"auto_next_delay", "08", true}, Valeur{"auto_next_delay", "+5", false},
                           Valeur{"resume_expiry_days", "365", true}, Valeur{"resume_expiry_days", "366", false},
                           Valeur{"resume_expiry_days", "-0", true}, Valeur{"resume_expiry_days", "0000000001", false},
                           Valeur{"auto_resume", "1", false}, Valeur{"auto_resume", "true", true},
                           Valeur{"subtitles_off", "false", true}, Valeur{"rail.top_movies", "0", true},
                           Valeur{"rail.top_movies", "true", false}, Valeur{"cat.0123456789ab.live.ba9876543210", "1", true},
                           Valeur{"seek_step", "10", false}}) {
        SCOPED_TRACE(std::string(k.nom) + "=" + k.valeur);
        EXPECT_EQ(TorvPrefs::valeurAcceptee(QString::fromUtf8(k.nom), QString::fromUtf8(k.valeur)), k.acceptee);
    }
    EXPECT_FALSE(TorvPrefs::valeurAcceptee(QStringLiteral("rail.x"), QString(65, QLatin1Char('1'))));
}
