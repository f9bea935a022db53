// The editorial rails of the films and series pages: which rails exist for a
// kind and a viewer, in which order, under which key, title and query, and
// how they are placed (at least six rows, the viewer's seen works left out of
// the personal rails, genre rails only while fewer than twelve rails stand).
// After an import the profile-free plans are placed one rail per step and
// their rows kept in the durable memo for the next start.
//
// Genre, actor and director names come from the metadata cache: they reach
// SQL only as bound parameters and enter titles as plain text. A title is the
// plan's own French label; the screens title a rail from the message tables
// by its key and the name it carries beside it.
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/naming.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

// Seven and fourteen days in seconds, the unit of the clock value they are subtracted from.
constexpr qint64 kSemaineS = 604800;
constexpr qint64 kQuinzaineS = 1209600;
constexpr qint64 kSeuilLentMs = 250;

// The title of a rail: the films one, or the series one.
QString titre(bool films, const QString &pourFilms, const QString &pourSeries)
{
    return films ? pourFilms : pourSeries;
}

} // namespace

// The quotes belong to the pattern: genres are stored as a JSON array of strings, so %"Action"%
// finds the element "Action" but not "Action & Adventure".
QString Repo::genreArg(const QString &genre)
{
    return QStringLiteral("%\"") + genre + QStringLiteral("\"%");
}

template <class T>
PlanRangees<T> Repo::planRangees(const QString &kind, std::optional<qint64> profileId, RequeteDeRangee<T> requete,
                                 const QString &alias)
{
    // The lambda refers to this call's arguments and moves requete out, so it can run only once
    // and only before the call returns.
    return torvChrono(
        QStringLiteral("plan des rangees ") + kind,
        [&] { return calculerPlan<T>(kind, profileId, std::move(requete), alias); }, kSeuilLentMs);
}

// Describes the rails without running their queries: each model holds a closure that poserRangee
// calls later. The order of the ajouter calls is the order in which rails are placed, and it
// decides which ones stand before the optional genre rails are considered.
template <class T>
PlanRangees<T> Repo::calculerPlan(const QString &kind, std::optional<qint64> profileId, RequeteDeRangee<T> requete,
                                  const QString &alias)
{
    const bool films = kind == u"movie";
    const QString &a = alias;
    // The stamp is part of every memo key below, so rows kept under one stamp are not found again
    // under another.
    const QString stamp = watchStamp(profileId);
    // The clock is read once, so the week, the fortnight and the year are all measured from the
    // same moment.
    const QDateTime maintenant = maintenantLocal();
    const qint64 now = maintenant.toSecsSinceEpoch();
    const int annee = maintenant.date().year();

    PlanRangees<T> plan;
    const auto ajouter = [&](const QString &cle, const QString &titreRangee, const QString &parametre,
                             const QString &cleMemo, const QString &condition, const Parametres &args,
                             const OptionsDeRangee &options, bool horsVus = false, bool facultative = false) {
        // The closure copies the key, condition, parameters and options, because the caller's
        // temporaries are gone by the time the query runs.
        plan.modeles.push_back(SpecRangee<T>{
            cle, titreRangee, parametre,
            [requete, cleMemo, condition, args, options] { return requete(cleMemo, condition, args, options); },
            horsVus, facultative});
    };
    const OptionsDeRangee parNote{.parNote = true};
    // The durable base carries no stamp and no profile. It is given only to rails whose condition
    // does not depend on the viewer; the personal rails go without one.
    const auto durable = [](const QString &base) { return OptionsDeRangee{.parNote = true, .cleDurable = base}; };

    // Genres that already have a rail. The anchor, taste and catalogue steps all fill and consult
    // it, so no genre gets a second rail of its own.
    QSet<QString> utilises;
    if (profileId) {
        const ProfilDeGout gout = taste(*profileId, kind);
        plan.vus = gout.vus;
        if (gout.titreAncre && gout.cleAncre && !gout.genresAncre.isEmpty()) {
            // At most two genres are used. For Drame and Crime the condition is "(t.genres LIKE ?
            // OR t.genres LIKE ?) AND v.group_key != ?", with the parameters in that order. The
            // parentheses matter: AND binds tighter than OR, so without them the anchor itself
            // could return through its first genre.
            const QStringList deux = gout.genresAncre.mid(0, 2);
            QStringList conditions;
            Parametres args;
            for (const QString &g : deux) {
                conditions.append(QStringLiteral("t.genres LIKE ?"));
                args.emplace_back(genreArg(g));
                utilises.insert(g);
            }
            args.emplace_back(*gout.cleAncre);
            ajouter(QStringLiteral("because"),
                    titre(films, QStringLiteral("Parce que vous avez regardé « ") + *gout.titreAncre + QStringLiteral(" »"),
                          QStringLiteral("Dans l'esprit de « ") + *gout.titreAncre + QStringLiteral(" »")),
                    *gout.titreAncre,
                    QStringLiteral("because:") + kind + u':' + stamp + u':' + *gout.cleAncre,
                    QStringLiteral("(") + conditions.join(QStringLiteral(" OR ")) + QStringLiteral(") AND ") + a
                        + QStringLiteral(".group_key != ?"),
                    args, parNote, true);
        }
        // Only the best-liked genre not yet used gets a rail. If the anchor took Drame and Crime
        // and the preferences run Drame, Comédie, Crime, the rail is for Comédie.
        for (const QString &g : gout.genresPreferes) {
            if (utilises.contains(g))
                continue;
            utilises.insert(g);
            ajouter(QStringLiteral("taste:") + g,
                    titre(films, QStringLiteral("Vous aimez le ") + g, QStringLiteral("Vos séries ") + g), g,
                    QStringLiteral("taste:") + kind + u':' + stamp + u':' + g, QStringLiteral("t.genres LIKE ?"),
                    {genreArg(g)}, parNote, true);
            break;
        }
        // The name is folded before the comparison because the people table is searched by
        // name_fold, not by the name as displayed.
        if (gout.acteur) {
            ajouter(QStringLiteral("actor"), QStringLiteral("Avec ") + *gout.acteur, *gout.acteur,
                    QStringLiteral("actor:") + kind + u':' + stamp,
                    a + QStringLiteral(".group_key IN (SELECT group_key FROM people WHERE item_type = ? AND role = "
                                       "'cast' AND name_fold = ?)"),
                    {kind, foldForSearch(*gout.acteur)}, {});
        }
        // Placed for films only, although taste counts directors for series as well.
        if (films && gout.realisateur) {
            ajouter(QStringLiteral("director"), QStringLiteral("Signé ") + *gout.realisateur, *gout.realisateur,
                    QStringLiteral("director:") + kind + u':' + stamp,
                    a + QStringLiteral(".group_key IN (SELECT group_key FROM people WHERE item_type = ? AND role = "
                                       "'director' AND name_fold = ?)"),
                    {kind, foldForSearch(*gout.realisateur)}, {});
        }
    }

    // Neither the condition nor the order reads the metadata table t, so the join is turned off.
    ajouter(QStringLiteral("week"),
            titre(films, QStringLiteral("Ajoutés cette semaine"), QStringLiteral("Ajoutées cette semaine")), {},
            QStringLiteral("week:") + kind + u':' + stamp, a + QStringLiteral(".added_ts >= ?"), {now - kSemaineS},
            OptionsDeRangee{.order = a + QStringLiteral(".added_ts DESC"), .joinTmdb = false});
    // The vote count sits inside a JSON text and is cast to compare as a number. A sheet without
    // it gives NULL, which fails BETWEEN and leaves the work out.
    ajouter(QStringLiteral("gems"), QStringLiteral("Pépites méconnues"), {},
            QStringLiteral("gems:") + kind + u':' + stamp,
            QStringLiteral("t.rating >= 7.2 AND CAST(json_extract(t.extra_json, '$.vote_count') AS INTEGER) BETWEEN "
                           "120 AND 1500"),
            {}, durable(QStringLiteral("rangee.gems.") + kind));
    if (films) {
        // The rail filters on the catalogue's own durations, so it is not planned when the
        // catalogue has none. The bounds are 40 and 90 minutes in seconds, both included. The
        // condition names v directly, which requires the films plan to be asked for with the alias
        // "v".
        if (catalogueConnaitLesDurees())
            ajouter(QStringLiteral("short"), QStringLiteral("Moins de 90 minutes"), {},
                    QStringLiteral("short:") + kind + u':' + stamp,
                    QStringLiteral("v.duration_s BETWEEN 2400 AND 5400 AND t.rating >= 6.4"), {},
                    durable(QStringLiteral("rangee.short.") + kind));
    } else {
        // One episode added in the last fourteen days is enough, however old the series is. The
        // condition names s directly, so the series plan must use the alias "s".
        ajouter(QStringLiteral("newEpisodes"), QStringLiteral("Nouveaux épisodes"), {},
                QStringLiteral("newEpisodes:") + kind + u':' + stamp,
                QStringLiteral("EXISTS (SELECT 1 FROM episodes e WHERE e.series_pk = s.id AND e.added_ts >= ?)"),
                {now - kQuinzaineS}, OptionsDeRangee{.order = QStringLiteral("s.added_ts DESC"), .joinTmdb = false});
    }
    // The first four characters of the date are taken as the year: "1994-09-23" gives 1994. A
    // missing date gives NULL and leaves the work out.
    ajouter(QStringLiteral("classics"), titre(films, QStringLiteral("Les classiques"), QStringLiteral("Les grandes séries d'avant")),
            {},
            QStringLiteral("classics:") + kind + u':' + stamp,
            QStringLiteral("CAST(substr(json_extract(t.extra_json, '$.release_date'), 1, 4) AS INTEGER) BETWEEN 1930 AND "
                           "1999 AND t.rating >= 7"),
            {}, durable(QStringLiteral("rangee.classics.") + kind));
    // The bound is the previous calendar year, so in January the rail still holds the year just
    // ended: during 2025 it starts at 2024.
    ajouter(QStringLiteral("fresh"), titre(films, QStringLiteral("Sorties récentes"), QStringLiteral("Séries de l'année")),
            {},
            QStringLiteral("fresh:") + kind + u':' + stamp,
            QStringLiteral("CAST(substr(json_extract(t.extra_json, '$.release_date'), 1, 4) AS INTEGER) >= ? AND "
                           "t.rating >= 6"),
            {qint64(annee - 1)}, durable(QStringLiteral("rangee.fresh.") + kind));
    // These come last and are marked optional (the final true), so they only fill the room the
    // other rails leave. Genres already used above are skipped.
    for (const QString &g : catalogGenres(kind)) {
        if (utilises.contains(g))
            continue;
        utilises.insert(g);
        ajouter(QStringLiteral("genre:") + g, titre(films, QStringLiteral("Films ") + g, QStringLiteral("Séries ") + g),
                g,
                QStringLiteral("genre:") + kind + u':' + stamp + u':' + g, QStringLiteral("t.genres LIKE ?"),
                {genreArg(g)}, durable(QStringLiteral("rangee.genre.") + kind + u'.' + g), false, true);
    }
    return plan;
}

// Runs one model's query and adds its rail if enough rows remain; otherwise rails is left
// unchanged and the next model takes the place.
template <class T>
void Repo::poserRangee(const SpecRangee<T> &modele, const QSet<QString> &vus, std::vector<EditorialRail<T>> &rails,
                       const CleDOeuvre<T> &cleDOeuvre)
{
    // Tested before the query runs, so an optional rail that has no room costs nothing.
    if (modele.facultative && qsizetype(rails.size()) >= kRangeesFacultativesMax)
        return;
    std::vector<T> lignes = torvChrono(QStringLiteral("rangee ") + modele.cle, modele.requete, kSeuilLentMs);
    // Seen works are removed before the rows are counted: with a minimum of six, a rail of eight
    // rows of which three are seen falls to five and is not placed.
    if (modele.horsVus && !vus.isEmpty())
        std::erase_if(lignes, [&](const T &item) { return vus.contains(cleDOeuvre(item)); });
    if (qsizetype(lignes.size()) < kLignesMinParRangee)
        return;
    rails.push_back(EditorialRail<T>{modele.cle, modele.titre, modele.parametre, std::move(lignes)});
}

template <class T>
std::vector<EditorialRail<T>> Repo::materialiserParEtapes(const PlanRangees<T> &plan, const CleDOeuvre<T> &cleDOeuvre,
                                                          const EtapeDeRangees &etape)
{
    std::vector<EditorialRail<T>> rails;
    for (const SpecRangee<T> &modele : plan.modeles) {
        poserRangee(modele, plan.vus, rails, cleDOeuvre);
        // Called after every model, even one that placed no rail, so the caller gets control back
        // between two queries. An empty function is accepted.
        if (etape)
            etape();
    }
    // The memo is written out once, after the last rail; an error in an earlier query leaves the
    // function before this point.
    const int n = viderLeCarnet();
    if (n > 0)
        torvJournal(QStringLiteral("memoire catalogue: ") + QString::number(n)
                    + QStringLiteral(" entrees rangees pour le prochain demarrage"));
    return rails;
}

// Places all the rails in one go, without the pauses or the memo writing of materialiserParEtapes.
template <class T>
std::vector<EditorialRail<T>> Repo::materialiser(const PlanRangees<T> &plan, const CleDOeuvre<T> &cleDOeuvre)
{
    std::vector<EditorialRail<T>> rails;
    const std::size_t n = plan.modeles.size();
    for (std::size_t i = 0; i < n; ++i) {
        poserRangee(plan.modeles[i], plan.vus, rails, cleDOeuvre);
        // The queries run code supplied by the caller, which could change the plan despite the
        // const reference. The size is compared after each rail, so a model added or removed
        // meanwhile raises an error instead of giving a partial list.
        if (plan.modeles.size() != n)
            throw ErreurEtat(QStringLiteral("plan de rangees modifie pendant son parcours"));
    }
    return rails;
}

std::vector<EditorialRail<VodItem>> Repo::movieRailsParEtapes(const EtapeDeRangees &etape)
{
    // Without a profile the plan has no personal rails and no seen works. The lambda holds this,
    // which is fine here because the plan is used up before the function returns.
    const PlanRangees<VodItem> plan = planRangees<VodItem>(
        QStringLiteral("movie"), std::nullopt,
        [this](const QString &cle, const QString &condition, const Parametres &args, const OptionsDeRangee &options) {
            return movieRail(cle, condition, args, options);
        },
        QStringLiteral("v"));
    return materialiserParEtapes<VodItem>(plan, [](const VodItem &f) { return f.groupKey; }, etape);
}

std::vector<EditorialRail<SeriesItem>> Repo::seriesRailsParEtapes(const EtapeDeRangees &etape)
{
    // The series counterpart, where the kind "tv" also selects the series titles and the
    // new-episodes rail in calculerPlan.
    const PlanRangees<SeriesItem> plan = planRangees<SeriesItem>(
        QStringLiteral("tv"), std::nullopt,
        [this](const QString &cle, const QString &condition, const Parametres &args, const OptionsDeRangee &options) {
            return seriesRail(cle, condition, args, options);
        },
        QStringLiteral("s"));
    return materialiserParEtapes<SeriesItem>(plan, [](const SeriesItem &s) { return s.groupKey; }, etape);
}

// The two row types the pages place.
template PlanRangees<VodItem> Repo::planRangees<VodItem>(const QString &, std::optional<qint64>,
                                                         RequeteDeRangee<VodItem>, const QString &);
// The template bodies are in a .cpp, so other files can link only to the instantiations listed
// here. A further row type needs its own line for each template.
template PlanRangees<SeriesItem> Repo::planRangees<SeriesItem>(const QString &, std::optional<qint64>,
                                                               RequeteDeRangee<SeriesItem>, const QString &);
template PlanRangees<VodItem> Repo::calculerPlan<VodItem>(const QString &, std::optional<qint64>,
                                                          RequeteDeRangee<VodItem>, const QString &);
template PlanRangees<SeriesItem> Repo::calculerPlan<SeriesItem>(const QString &, std::optional<qint64>,
                                                                RequeteDeRangee<SeriesItem>, const QString &);
template void Repo::poserRangee<VodItem>(const SpecRangee<VodItem> &, const QSet<QString> &,
                                         std::vector<EditorialRail<VodItem>> &, const CleDOeuvre<VodItem> &);
template void Repo::poserRangee<SeriesItem>(const SpecRangee<SeriesItem> &, const QSet<QString> &,
                                            std::vector<EditorialRail<SeriesItem>> &, const CleDOeuvre<SeriesItem> &);
template std::vector<EditorialRail<VodItem>>
Repo::materialiserParEtapes<VodItem>(const PlanRangees<VodItem> &, const CleDOeuvre<VodItem> &, const EtapeDeRangees &);
template std::vector<EditorialRail<SeriesItem>> Repo::materialiserParEtapes<SeriesItem>(
    const PlanRangees<SeriesItem> &, const CleDOeuvre<SeriesItem> &, const EtapeDeRangees &);
// Nothing in this file calls materialiser, so without these two entries no code would be generated
// for its callers elsewhere.
template std::vector<EditorialRail<VodItem>> Repo::materialiser<VodItem>(const PlanRangees<VodItem> &,
                                                                        const CleDOeuvre<VodItem> &);
template std::vector<EditorialRail<SeriesItem>> Repo::materialiser<SeriesItem>(const PlanRangees<SeriesItem> &,
                                                                              const CleDOeuvre<SeriesItem> &);

} // namespace quelso
