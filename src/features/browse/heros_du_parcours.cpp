/*
 * Prepares the hero banner and the poster updates of a grid from values passed in, keeping no
 * state between calls. For the banner, candidates are cut from a sorted copy of the grid, turned
 * into ranking input, and a work is then laid out as a slide. For a wave, clesPourLaVague gathers
 * the keys to ask about, and poserAffichesNeuves writes the posters found into the grid.
 */
#include "features/browse/heros_du_parcours.h"

#include "features/browse/classement_parcours.h"
#include "widgets/regles_fiche.h"

#include <algorithm>

namespace quelso {

std::vector<BrowseItem> candidatsDuBandeau(const std::vector<BrowseItem> &grille, BrowseScaffoldState::Mode mode)
{
    // Sorting a copy leaves the displayed order of the grid alone; the stable sort keeps that
    // order between titles the comparison holds equal.
    std::vector<BrowseItem> copie = grille;
    std::stable_sort(copie.begin(), copie.end(),
                     mode == BrowseScaffoldState::Mode::top100 ? &parNote : &parDateDAjout);
    if (copie.size() > kCandidatsDuBandeau)
        copie.resize(kCandidatsDuBandeau);
    return copie;
}

EntreesDesHeros entreesDuBandeau(const std::vector<BrowseItem> &candidats, const QSet<QString> &maListe,
                                 const std::vector<BrowseResume> &reprises, QMap<QString, FaitsDeHeros> faits,
                                 qint64 maintenant)
{
    EntreesDesHeros e;
    e.candidats.reserve(candidats.size());
    for (const BrowseItem &item : candidats) {
        e.candidats.push_back(CandidatHeros{.addedTs = item.addedTs, .fondFournisseur = item.backdrop,
                                            .groupKey = item.groupKey});
        if (item.seen)
            e.entamees.insert(item.groupKey);
    }
    e.maListe = maListe;
    for (const BrowseResume &r : reprises)
        e.enCours.insert(r.groupKey);
    e.faits = std::move(faits);
    e.maintenant = maintenant;
    return e;
}

DiapositiveDuHeros afficheDe(const BrowseItem &item, const std::optional<TmdbInfo> &info, const QString &etiquette,
                             const std::optional<BrowseResume> &reprise, const ContexteDuBandeau &c)
{
    DiapositiveDuHeros d{.cle = item.groupKey, .titre = item.title, .etiquette = etiquette, .route = item.route};
    const auto texte = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    // The TMDB backdrop wins when an address can be built from it; otherwise the provider's is
    // used, and an empty string when both are absent.
    const std::optional<QString> fondTmdb = info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt;
    d.fond = texte(fondTmdb ? fondTmdb : item.backdrop);
    if (item.year && *item.year > 0)
        d.puces << QString::number(*item.year);
    if (info) {
        d.fondNet = texte(tmdbImageUrl(info->backdrop, u"original"));
        d.logo = texte(tmdbImageUrl(info->logo, u"w500"));
        d.synopsis = texte(info->overview);
        // Two genres at most: three named A, B and C give "A · B".
        if (!info->genres.isEmpty())
            d.genres = info->genres.mid(0, 2).join(QStringLiteral(" · "));
        d.badge = texte(badgeDAgeDeLOeuvre(*info, c.pays));
        if (item.itemType == QLatin1String("tv")) {
            // A series without a season count gets no chip here, as the runtime is tried only for
            // other item types.
            if (info->nombreDeSaisons)
                d.puces << nombreDeSaisons(*info->nombreDeSaisons, c.francais);
        } else if (const auto duree = dureeLisible(info->runtime)) {
            d.puces << *duree;
        }
    }
    if (reprise) {
        d.avecReprise = true;
        d.progression = reprise->progress;
        // -1 stands for an unknown remaining time, which keeps it apart from 0 minutes left.
        d.resteMin = reprise->minutesLeft ? int(*reprise->minutesLeft) : -1;
    }
    d.avecListe = c.dans.has_value();
    d.dans = c.dans.value_or(false);
    return d;
}

bool estAfficheTmdb(const std::optional<QString> &poster)
{
    return poster && poster->startsWith(kServiceDImagesTmdb + QStringLiteral("/t/p"));
}

QMap<QString, QStringList> clesPourLaVague(const std::vector<BrowseItem> &grille, const VagueAffiches &vague)
{
    QMap<QString, QStringList> cles;
    // A type gets an entry only when one of its titles qualifies, so no list in the result is
    // empty.
    for (const BrowseItem &item : grille)
        if (!estAfficheTmdb(item.poster) && vague.touche(item.groupKey))
            cles[item.itemType] << item.groupKey;
    return cles;
}

bool poserAffichesNeuves(std::vector<BrowseItem> &grille, const QHash<QString, QString> &affiches,
                         const QSet<QString> &clesDuBandeau)
{
    bool bandeau = false;
    if (affiches.isEmpty())
        return false;
    for (BrowseItem &item : grille) {
        const auto trouvee = affiches.constFind(item.groupKey);
        if (trouvee == affiches.constEnd())
            continue;
        item.poster = *trouvee;
        // Once true the flag stays true, but the loop goes on so that the remaining titles get
        // their posters too. With new posters for "a" and "b" and only "a" in the banner, both are
        // replaced and the result is true.
        bandeau = bandeau || clesDuBandeau.contains(item.groupKey);
    }
    return bandeau;
}

} // namespace quelso
