/*
 * Reads a location into path, query and normalised uri, matches the path against a fixed table of
 * patterns, and builds the arguments of the page found. Paths stay percent-encoded until a pattern
 * has split them at the slashes, and only then are the parameters decoded. The table is built once
 * and stays constant, so the index that trouverRoute returns remains valid for the whole run. The
 * addresses of the screens live apart, in a registry that can change while the program runs and
 * that is read through EcransDesRoutes.
 */
#include "app/routes.h"

#include "data/models.h"

#include <QHash>
#include <QUrlQuery>

namespace quelso {
namespace {

// Undoes one level of escaping, reading the bytes as UTF-8: "%C3%A9" gives one letter. To be
// applied once to a single segment or query component, since a second pass would alter a text that
// holds a real "%".
QString decoder(const QString &texte)
{
    return QUrl::fromPercentEncoding(texte.toUtf8());
}

} // namespace

// ---- Locations

Emplacement Emplacement::lire(const QString &uri)
{
    // QUrl escapes what the caller left raw ("/person/Jean Dupont") so that a
    // path reads the same whether it was escaped or not.
    const QUrl url(uri.isEmpty() ? QStringLiteral("/") : uri);
    Emplacement e;
    e.chemin = url.path(QUrl::FullyEncoded);
    // Gives every path one form: "movies" becomes "/movies", and a location made of a query alone
    // gets "/".
    if (e.chemin.isEmpty() || !e.chemin.startsWith(u'/'))
        e.chemin.prepend(u'/');
    // "/live//" becomes "/live"; the size test keeps the root's own slash.
    while (e.chemin.size() > 1 && e.chemin.endsWith(u'/'))
        e.chemin.chop(1);
    QString requete = url.query(QUrl::FullyEncoded);
    if (!requete.isEmpty()) {
        // Query components are written with "+" for a blank (form encoding),
        // as the search link of a person page writes the name.
        requete.replace(u'+', QStringLiteral("%20"));
        // Split while still encoded, then decoded piece by piece, so an escaped "&" or "=" stays
        // inside its value. As the "+" signs were replaced before decoding, "a+b%2Bc" reads as "a
        // b+c".
        const QUrlQuery q(requete);
        const auto items = q.queryItems(QUrl::FullyEncoded);
        for (const auto &[cle, valeur] : items)
            e.requete.append({decoder(cle), decoder(valeur)});
    }
    // Rebuilt from the query as it was written, not from the copy with "%20", and without scheme,
    // host or fragment. The router compares this text to notice a redirect to the same place, and
    // the argument builders read it again.
    e.uri = e.chemin + (requete.isEmpty() ? QString() : u'?' + url.query(QUrl::FullyEncoded));
    return e;
}

std::optional<QString> Emplacement::valeur(const QString &cle) const
{
    // The first of repeated keys wins. "?q=" gives an empty text, whereas an absent key gives
    // nothing.
    for (const auto &[k, v] : requete)
        if (k == cle)
            return v;
    return std::nullopt;
}

// ---- Patterns

MotifDeChemin::MotifDeChemin(const QString &motif)
    : m_texte(motif)
    , m_segments(motif.split(u'/', Qt::SkipEmptyParts))
{
}

std::optional<QVariantMap> MotifDeChemin::correspondre(const QString &chemin) const
{
    // Empty parts are skipped on both sides, so "/" has no segment and matches only a path without
    // any. Splitting before decoding keeps an escaped slash within its segment: "/person/a%2Fb"
    // has two segments and the name "a/b".
    const QStringList segments = chemin.split(u'/', Qt::SkipEmptyParts);
    if (segments.size() != m_segments.size())
        return std::nullopt;
    QVariantMap parametres;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &attendu = m_segments[i];
        // A segment with a colon accepts any text and stores it under the name that follows:
        // "/movie/42" against "/movie/:pk" gives pk = "42", still as text. The others must be
        // equal, case included.
        if (attendu.startsWith(u':'))
            parametres.insert(attendu.mid(1), decoder(segments[i]));
        else if (attendu != segments[i])
            return std::nullopt;
    }
    return parametres;
}

// ---- Transitions

TransitionDePage TransitionDePage::coquille()
{
    // A popped page vanishes at once; an opened one slides for 120 ms.
    return {120, 0, 0xFF0B0A0F};
}

TransitionDePage TransitionDePage::chargement()
{
    // Neither opening nor closing is animated, and the background is the shell's.
    return {0, 0, 0xFF0B0A0F};
}

TransitionDePage TransitionDePage::lecteur()
{
    // No animation either, over plain black.
    return {0, 0, 0xFF000000};
}

// ---- Route table

std::optional<qint64> lireEntier(const QString &texte)
{
    if (texte.isEmpty())
        return std::nullopt;
    // One leading sign is allowed, then ASCII digits only. The check is made by hand because
    // toLongLong would also accept blanks around the number: " 7" and "7.0" are both refused here.
    qsizetype debut = (texte[0] == u'-' || texte[0] == u'+') ? 1 : 0;
    // A sign alone is not a number.
    if (debut == texte.size())
        return std::nullopt;
    for (qsizetype i = debut; i < texte.size(); ++i)
        if (texte[i] < u'0' || texte[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // Digits alone can still overflow: 9223372036854775808 is one above the largest qint64, so ok
    // turns false and nothing is returned.
    const qint64 valeur = texte.toLongLong(&ok);
    return ok ? std::optional<qint64>(valeur) : std::nullopt;
}

namespace {

QVariant ouRien(const std::optional<QString> &texte)
{
    // An absent text becomes an invalid QVariant, which the page can tell from an empty text.
    return texte ? QVariant(*texte) : QVariant();
}

Emplacement emplacementDe(const EtatDeRoute &etat)
{
    return Emplacement::lire(etat.uri);
}

ArgumentsDePage sansArgument(const EtatDeRoute &)
{
    return {};
}

// A whole-number path parameter; the program only builds these paths from
// whole-number keys, so anything else is a page that cannot be built.
ArgumentsDePage entierDuChemin(const EtatDeRoute &etat, const QString &nom, ArgumentsDePage arguments = {})
{
    // A parameter missing from the state reads as an empty text, which lireEntier refuses, so it
    // ends in the same error.
    const auto valeur = lireEntier(etat.parametres.value(nom).toString());
    if (!valeur) {
        arguments.erreur = QStringLiteral("le parametre %1 n est pas un nombre entier").arg(nom);
        return arguments;
    }
    // Stored as a qint64 under the name used in the pattern, which is also the name of the
    // property set on the page.
    arguments.valeurs.insert(nom, *valeur);
    return arguments;
}

ArgumentsDePage argumentsDeFiche(const EtatDeRoute &etat)
{
    ArgumentsDePage arguments;
    // The type is invalid until definirTypeDApercu is called, and up to then no record gets a
    // preview.
    const QMetaType apercu = EcransDesRoutes::typeDApercu();
    // Another kind of extra opens the record without a preview.
    arguments.valeurs.insert(QStringLiteral("apercu"),
                             apercu.isValid() && etat.extra.metaType() == apercu ? etat.extra : QVariant());
    return entierDuChemin(etat, QStringLiteral("pk"), std::move(arguments));
}

ArgumentsDePage argumentsDuWizard(const EtatDeRoute &etat)
{
    const Emplacement e = emplacementDe(etat);
    ArgumentsDePage arguments;
    const auto edit = e.valeur(QStringLiteral("edit"));
    // "edit=abc" counts as no edit at all, not as an error; the same leniency applies to an
    // unknown type below.
    const auto id = edit ? lireEntier(*edit) : std::nullopt;
    arguments.valeurs.insert(QStringLiteral("edit"), id ? QVariant(*id) : QVariant());
    arguments.valeurs.insert(QStringLiteral("motif"), ouRien(e.valeur(QStringLiteral("motif"))));
    const auto type = e.valeur(QStringLiteral("type"));
    const bool connu = type && (*type == QLatin1String("m3u") || *type == QLatin1String("xtream"));
    arguments.valeurs.insert(QStringLiteral("type"), connu ? QVariant(*type) : QVariant());
    return arguments;
}

ArgumentsDePage argumentsDuLecteur(const EtatDeRoute &etat)
{
    ArgumentsDePage arguments;
    // The load travels only in the extra, so a location alone cannot open the player: "/player"
    // without it gives the error page.
    if (etat.extra.metaType() != QMetaType::fromType<PlayLoad>()) {
        arguments.erreur = QStringLiteral("le lecteur attend une charge de lecture");
        return arguments;
    }
    arguments.valeurs.insert(QStringLiteral("load"), etat.extra);
    return arguments;
}

ArgumentsDePage argumentsDeRecherche(const EtatDeRoute &etat)
{
    ArgumentsDePage arguments;
    arguments.valeurs.insert(QStringLiteral("q"), ouRien(emplacementDe(etat).valeur(QStringLiteral("q"))));
    return arguments;
}

ArgumentsDePage argumentsDePersonne(const EtatDeRoute &etat)
{
    ArgumentsDePage arguments;
    // Already decoded by the pattern, and must not be decoded again. It is not empty for a matched
    // path, as empty segments are skipped.
    arguments.valeurs.insert(QStringLiteral("name"), etat.parametres.value(QStringLiteral("name")).toString());
    return arguments;
}

ArgumentsDePage argumentsDuFiltre(const EtatDeRoute &etat)
{
    return entierDuChemin(etat, QStringLiteral("sourceId"));
}

QList<Route> construireTable()
{
    using A = std::function<ArgumentsDePage(const EtatDeRoute &)>;
    const auto route = [](const char *chemin, int branche, const char *ecran, TransitionDePage transition,
                          A arguments = sansArgument) {
        Route r;
        r.chemin = QString::fromLatin1(chemin);
        r.branche = branche;
        r.ecran = QString::fromLatin1(ecran);
        r.transition = transition;
        r.arguments = std::move(arguments);
        // The pattern is split into segments once here, not at each lookup.
        r.motif = MotifDeChemin(r.chemin);
        return r;
    };
    const TransitionDePage coquille = TransitionDePage::coquille();
    QList<Route> t;
    // The order counts twice. trouverRoute takes the first match, so a fixed path such as
    // "/movie/new" would have to stand before "/movie/:pk". cheminInitialDeBranche takes the first
    // row of a branch, so "/search" must stay ahead of the other rows of branch 5.
    t << route("/onboarding", horsDuShell, "OnboardingPage", coquille, argumentsDuWizard)
      << route("/chargement", horsDuShell, "ChargementPage", TransitionDePage::chargement())
      << route("/profiles", horsDuShell, "ProfileGatePage", coquille)
      << route("/player", horsDuShell, "PlayerPage", TransitionDePage::lecteur(), argumentsDuLecteur)
      << route("/", 0, "HomePage", coquille) << route("/movies", 1, "MoviesPage", coquille)
      << route("/series", 2, "SeriesPage", coquille) << route("/live", 3, "LivePage", coquille)
      << route("/guide", 4, "GuidePage", coquille)
      << route("/search", 5, "SearchPage", coquille, argumentsDeRecherche)
      << route("/history", 5, "HistoryPage", coquille) << route("/settings", 5, "SettingsPage", coquille)
      << route("/settings/general", 5, "GeneralSettingsPage", coquille)
      << route("/settings/playback", 5, "PlaybackSettingsPage", coquille)
      << route("/settings/downloads", 5, "DownloadsPage", coquille)
      << route("/settings/stats", 5, "StatsPage", coquille)
      << route("/settings/home", 5, "HomeSettingsPage", coquille)
      << route("/settings/sources", 5, "SourcesSettingsPage", coquille)
      << route("/settings/profiles", 5, "ProfilesSettingsPage", coquille)
      << route("/settings/account", 5, "AccountSettingsPage", coquille)
      << route("/settings/content", 5, "ContentSettingsPage", coquille)
      << route("/settings/about", 5, "AboutSettingsPage", coquille)
      << route("/settings/content/:sourceId", 5, "ContentFilterPage", coquille, argumentsDuFiltre)
      << route("/movie/:pk", 5, "MovieDetailPage", coquille, argumentsDeFiche)
      << route("/person/:name", 5, "PersonPage", coquille, argumentsDePersonne)
      << route("/series/:pk", 5, "SeriesDetailPage", coquille, argumentsDeFiche);
    return t;
}

// The state behind EcransDesRoutes: the address of each screen by name, and the type an extra must
// have to serve as a preview.
struct Registre
{
    QHash<QString, QUrl> ecrans;
    QMetaType apercu;
};

// The screens that exist; every other route shows the placeholder.
QHash<QString, QUrl> ecransConstruits()
{
    // The keys must equal the screen names of the route table, letter for letter, or the route
    // falls back to the placeholder. The map is built anew at each call, so it still holds the
    // program's own address after enregistrer has replaced it.
    return {{QStringLiteral("ChargementPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ChargementPage.qml"))},
            {QStringLiteral("OnboardingPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/OnboardingPage.qml"))},
            {QStringLiteral("ProfileGatePage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ProfileGatePage.qml"))},
            {QStringLiteral("SeriesDetailPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/SeriesDetailPage.qml"))},
            {QStringLiteral("PlayerPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PlayerPage.qml"))},
            {QStringLiteral("LivePage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/LivePage.qml"))},
            {QStringLiteral("SearchPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/SearchPage.qml"))},
            {QStringLiteral("SettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/SettingsPage.qml"))},
            {QStringLiteral("SourcesSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/SourcesSettingsPage.qml"))},
            {QStringLiteral("AccountSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/AccountSettingsPage.qml"))},
            {QStringLiteral("ProfilesSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ProfilesSettingsPage.qml"))},
            {QStringLiteral("StatsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/StatsPage.qml"))},
            {QStringLiteral("PlaybackSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PlaybackSettingsPage.qml"))},
            {QStringLiteral("HomeSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/HomeSettingsPage.qml"))},
            {QStringLiteral("ContentSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ContentSettingsPage.qml"))},
            {QStringLiteral("ContentFilterPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ContentFilterPage.qml"))},
            {QStringLiteral("GeneralSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/GeneralSettingsPage.qml"))},
            {QStringLiteral("AboutSettingsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/AboutSettingsPage.qml"))},
            {QStringLiteral("HomePage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/HomePage.qml"))},
            {QStringLiteral("MovieDetailPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/MovieDetailPage.qml"))},
            {QStringLiteral("MoviesPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/MoviesPage.qml"))},
            {QStringLiteral("SeriesPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/SeriesPage.qml"))},
            {QStringLiteral("GuidePage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/GuidePage.qml"))},
            {QStringLiteral("PersonPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PersonPage.qml"))},
            {QStringLiteral("HistoryPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/HistoryPage.qml"))},
            {QStringLiteral("DownloadsPage"), QUrl(QStringLiteral("qrc:/qt/qml/Quelso/DownloadsPage.qml"))}};
}

Registre &registre()
{
    // Made on first use, so a registration during static initialisation already finds it filled.
    static Registre r{ecransConstruits(), {}};
    return r;
}

} // namespace

const QList<Route> &tableDesRoutes()
{
    static const QList<Route> table = construireTable();
    return table;
}

std::optional<RouteTrouvee> trouverRoute(const QString &chemin)
{
    const QList<Route> &table = tableDesRoutes();
    // The index points into tableDesRoutes(), where the router finds the row again; with no match
    // it makes an error entry.
    for (qsizetype i = 0; i < table.size(); ++i)
        if (auto parametres = table[i].motif.correspondre(chemin))
            return RouteTrouvee{int(i), *parametres};
    return std::nullopt;
}

QString cheminInitialDeBranche(int branche)
{
    // Expects a branch of the shell, because horsDuShell would match the first row outside it. A
    // branch without a row gives "/".
    for (const Route &r : tableDesRoutes())
        if (r.branche == branche)
            return r.chemin;
    return QStringLiteral("/");
}

// ---- Screens

void EcransDesRoutes::enregistrer(const QString &ecran, const QUrl &url)
{
    // Replaces an address already registered. The router asks for it whenever it describes a page,
    // and nothing is signalled here, so the new one counts from the next description.
    registre().ecrans.insert(ecran, url);
}

void EcransDesRoutes::oublier(const QString &ecran)
{
    registre().ecrans.remove(ecran);
    // A screen of the program comes back to its own page.
    if (const auto construit = ecransConstruits().value(ecran); construit.isValid())
        registre().ecrans.insert(ecran, construit);
}

std::optional<QUrl> EcransDesRoutes::url(const QString &ecran)
{
    const auto it = registre().ecrans.constFind(ecran);
    // A name without an address is no error: the router puts the placeholder page in its place.
    if (it == registre().ecrans.cend())
        return std::nullopt;
    return *it;
}

void EcransDesRoutes::definirTypeDApercu(QMetaType type)
{
    // Affects records resolved from now on; an entry already on the stack keeps the arguments it
    // was built with.
    registre().apercu = type;
}

QMetaType EcransDesRoutes::typeDApercu()
{
    return registre().apercu;
}

QUrl EcransDesRoutes::pageProvisoire()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PageProvisoire.qml"));
}

QUrl EcransDesRoutes::pageDErreur()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PageDErreurDeRoute.qml"));
}

QUrl EcransDesRoutes::coquille()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Quelso/TorvShell.qml"));
}

} // namespace quelso
