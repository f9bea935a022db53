// labels: unit
// The French and English message sets: the tables agree, the generated accessor
// matches them, counts and plurals read as the language wants, and the active
// set follows the preference and the platform.
#include "app/reglages_interface.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "support/dossier_temporaire.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace quelso;

namespace {

// An unreadable file, invalid JSON and a root that is not an object all give an empty object, so
// the caller has to rule out emptiness before it compares two tables.
QJsonObject table(const QString &langue)
{
    QFile f(test::fichierDesSources(QStringLiteral("src/l10n/app_%1.arb").arg(langue)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Keys starting with '@' hold ARB metadata rather than messages, and they would throw off the
// comparison with the accessor's key count.
QStringList cles(const QJsonObject &t)
{
    QStringList c;
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!it.key().startsWith('@'))
            c << it.key();
    c.sort();
    return c;
}

// Reads up to the terminating null. The u"" literals carry accents and the U+202F space by code
// unit.
QString u(const char16_t *texte)
{
    return QString::fromUtf16(texte);
}

} // namespace

TEST(Messages, LesDeuxTablesOntLesMemesClesQueLAccesseurGenere)
{
    const QJsonObject fr = table("fr"), en = table("en");
    // Two tables that failed to load would be equal to each other, so both must have content
    // before the key lists mean anything.
    ASSERT_FALSE(fr.isEmpty());
    ASSERT_FALSE(en.isEmpty());
    EXPECT_EQ(cles(fr), cles(en));
    // Fatal, unlike the check above: the loop below walks the accessor's keys and is only worth
    // running when the counts agree.
    ASSERT_EQ(cles(fr).size(), AppLocalizations::nombreDeCles);
    // The committed generated code must be regenerated when a table changes.
    for (int i = 0; i < AppLocalizations::nombreDeCles; ++i) {
        // Builds the key from its index, which relies on the enumerators running from 0 to
        // nombreDeCles - 1 without gaps.
        const auto cle = AppLocalizations::Cle(i);
        const QString nom = AppLocalizations::nomDeCle(cle);
        // Compares the raw pattern, before any argument is filled in, so a reworded text fails
        // even when its key is unchanged. A name absent from the table reads as an empty string.
        EXPECT_EQ(lookupAppLocalizations("fr").motif(cle), fr.value(nom).toString()) << nom.toStdString();
        EXPECT_EQ(lookupAppLocalizations("en").motif(cle), en.value(nom).toString()) << nom.toStdString();
    }
}

TEST(Messages, ComptesEtPluriels)
{
    const AppLocalizations &fr = lookupAppLocalizations("fr");
    const AppLocalizations &en = lookupAppLocalizations("en");
    // French groups thousands with U+202F, the narrow no-break space; an ordinary space in the
    // expected text would not match.
    EXPECT_EQ(fr.settingsSourcesMovieCount(1234), u(u"1\u202F234 films"));
    EXPECT_EQ(en.settingsSourcesMovieCount(1234), "1,234 movies");
    // Zero separates the two rules: French puts it with the singular, English with the plural.
    EXPECT_EQ(fr.settingsSourcesMovieCount(0), "0 film");
    EXPECT_EQ(en.settingsSourcesMovieCount(0), "0 movies");
    EXPECT_EQ(fr.settingsSourcesMovieCount(1), "1 film");
    EXPECT_EQ(en.settingsSourcesMovieCount(1), "1 movie");
    EXPECT_EQ(fr.settingsSourcesChannelCount(2), u(u"2 chaînes"));
    // The import line of the welcome pages counts a large list in the language's groups.
    EXPECT_EQ(fr.onboardingItems(240000), u(u"240\u202F000 éléments"));
    EXPECT_EQ(en.onboardingItems(240000), "240,000 items");
    EXPECT_EQ(en.settingsSourcesSeriesCount(1), "1 series");
    EXPECT_EQ(fr.fich8Episodes(1), u(u"1 épisode"));
    // Each number picks its own form: 1 gives the singular "film" while 3 gives the plural
    // "séries" in the same sentence.
    EXPECT_EQ(fr.settingsContentCatalogueFact(1, "1", 3, "3"), u(u"1 film · 3 séries"));
    EXPECT_EQ(en.settingsContentCatalogueFact(1, "1", 3, "3"), u(u"1 movie · 3 series"));
    // The singular sentence drops the number altogether ("L'épisode"), whereas 2 gives "Les 2
    // épisodes" and also changes the verb and the participle.
    EXPECT_EQ(fr.fich6ToutVuCorps(1, "Dark", "Ana"), u(u"L'épisode de Dark sera marqué vu pour Ana."));
    EXPECT_EQ(fr.fich6ToutVuCorps(2, "Dark", "Ana"), u(u"Les 2 épisodes de Dark seront marqués vus pour Ana."));
    EXPECT_EQ(en.fich6ToutNonVuCorps(2, "Dark", "Ana"),
              "All 2 episodes of Dark will be marked unwatched for Ana: their progress will be erased.");
    EXPECT_EQ(fr.fich6ToutNonVuCorps(1, "Dark", "Ana"),
              u(u"L'épisode de Dark repassera en non vu pour Ana : sa progression sera effacée."));
    EXPECT_EQ(fr.windowMinimize(), u(u"Réduire"));
    EXPECT_EQ(en.commonClose(), "Close");
    EXPECT_EQ(fr.localeName(), "fr");
}

// Counts written by the screen's own number format (handed over as text) take
// the singular for 0 and 1 in French, for 1 alone in English, and the plural for
// a million (a "many" count in French).
TEST(Messages, ComptesDejaEcritsSuiventLaRegleDeLaLangue)
{
    using Compte = QString (AppLocalizations::*)(qint64, const QString &) const;
    // One row per message: the method to call, then the words expected after the number.
    struct Cas
    {
        // A member pointer lets one loop run the same checks on every method that takes a number
        // and its written text.
        Compte cle;
        // The order is French singular, French plural, English singular, English plural; swapping
        // two entries in a row would test the wrong rule.
        const char16_t *unFr, *plusieursFr, *unEn, *plusieursEn;
    };
    const QList<Cas> cas{
        {&AppLocalizations::liveChannelCount, u"chaîne", u"chaînes", u"channel", u"channels"},
        {&AppLocalizations::detailEpisodeCount, u"épisode", u"épisodes", u"episode", u"episodes"},
        {&AppLocalizations::detailSeasonCount, u"saison", u"saisons", u"season", u"seasons"},
        {&AppLocalizations::historyPlayCount, u"lecture", u"lectures", u"play", u"plays"},
        {&AppLocalizations::searchResultCount, u"résultat", u"résultats", u"result", u"results"},
        {&AppLocalizations::browseTitlesLoaded, u"titre chargé", u"titres chargés", u"title loaded", u"titles loaded"},
        {&AppLocalizations::personTitleCount, u"titre", u"titres", u"title", u"titles"},
        {&AppLocalizations::settingsCategoryItems, u"élément", u"éléments", u"item", u"items"},
    };
    const AppLocalizations &fr = lookupAppLocalizations("fr");
    const AppLocalizations &en = lookupAppLocalizations("en");
    // Only the text is displayed; the number passed beside it just selects the form, so the two
    // must describe the same count.
    const QString million = u(u"1\u202F000\u202F000");
    for (qsizetype i = 0; i < cas.size(); ++i) {
        const Cas &c = cas[i];
        // The parentheses around fr.*c.cle are required, because a call binds tighter than the
        // member-pointer operator. The index i identifies the failing row.
        EXPECT_EQ((fr.*c.cle)(0, "0"), "0 " + u(c.unFr)) << i;
        EXPECT_EQ((fr.*c.cle)(1, "1"), "1 " + u(c.unFr)) << i;
        EXPECT_EQ((fr.*c.cle)(2, "2"), "2 " + u(c.plusieursFr)) << i;
        // Plural rules put 1000000 in a French category of its own, apart from 2; the wording must
        // still be the ordinary plural.
        EXPECT_EQ((fr.*c.cle)(1000000, million), million + " " + u(c.plusieursFr)) << i;
        EXPECT_EQ((en.*c.cle)(0, "0"), "0 " + u(c.plusieursEn)) << i;
        EXPECT_EQ((en.*c.cle)(1, "1"), "1 " + u(c.unEn)) << i;
        EXPECT_EQ((en.*c.cle)(2, "2"), "2 " + u(c.plusieursEn)) << i;
    }
    // The two counts are inflected separately: 1 and 0 are both singular in French, while 3 and 2
    // below are both plural. In English only the category word changes.
    EXPECT_EQ(fr.settingsContentFilterSummary(1, "1", 0, "0"), u(u"1 catégorie · 0 visible"));
    EXPECT_EQ(fr.settingsContentFilterSummary(3, "3", 2, "2"), u(u"3 catégories · 2 visibles"));
    EXPECT_EQ(en.settingsContentFilterSummary(1, "1", 2, "2"), "1 category · 2 visible");
    EXPECT_EQ(en.settingsContentFilterSummary(0, "0", 1, "1"), "0 categories · 1 visible");
}

TEST(Messages, LangueNonPriseEnChargeEstUneErreur)
{
    // A try block, because the message is checked as well as the type. FAIL covers the case where
    // nothing is thrown, and startsWith leaves the end of the message free.
    try {
        lookupAppLocalizations("de");
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "AppLocalizations.delegate failed to load unsupported locale \"de\""));
    }
}

TEST(Messages, LeJeuActifSuitLaPreferencePuisLaPlateforme)
{
    // Both objects are shared by the whole process, so what this test sets outlives it unless it
    // is put back.
    L10n *l10n = L10n::instance();
    ReglagesInterface *reglages = ReglagesInterface::instance();
    QSignalSpy changements(l10n, &L10n::langueChangee);

    // An empty preference hands the choice to the platform; German has no table, so the result is
    // English.
    reglages->definirEnMemoire("", "auto");
    l10n->definirLocalesPlateforme({"de-DE"});
    EXPECT_EQ(l10n->langue(), "en");
    EXPECT_EQ(L10n::of().settingsSourcesMovieCount(0), "0 movies");

    // With the platform now on English, French below can only come from the preference.
    l10n->definirLocalesPlateforme({"en-US"});
    reglages->definirEnMemoire("fr", "auto");
    EXPECT_EQ(l10n->langue(), "fr");
    EXPECT_TRUE(l10n->francais());
    EXPECT_EQ(l10n->messages()->localeName(), "fr");
    EXPECT_EQ(l10n->nombre(1234), u(u"1\u202F234"));

    // An unsupported preference does not keep the previous French set; it ends in English.
    reglages->definirEnMemoire("de", "auto");
    EXPECT_EQ(l10n->langue(), "en");
    // French and then English again make two changes. The first step may add one, depending on the
    // language active when the test began, hence a lower bound.
    EXPECT_GE(changements.size(), 2);
    // Clears the preference so that later tests in the process do not inherit "de".
    reglages->definirEnMemoire("", "auto");
}
