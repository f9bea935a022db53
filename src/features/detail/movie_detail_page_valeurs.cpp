// What the film page derives from its record, its preview and the film's metadata.
#include "data/demandes/episodes_de_fiche.h"
#include "core/texte_sans_balises.h"
#include "data/naming.h"
#include "features/detail/movie_detail_page.h"
#include "widgets/regles_fiche.h"
#include "features/detail/regles_plein_cadre.h"
#include "features/detail/regles_sections.h"
#include "features/detail/sections_de_fiche.h"
#include "features/detail/titre_de_fiche.h"

#include "core/horloge.h"
#include "l10n/gen/app_localizations.h"

#include <QSet>

#include <cmath>

namespace quelso {

namespace {
// In seconds: 30 × 86,400.
constexpr qint64 kTrenteJours = 2592000;

// Text that is present but empty counts as missing, so the fallback chains below move on to their
// next source.
bool plein(const std::optional<QString> &texte) { return texte && !texte->isEmpty(); }
QVariant varianteDe(const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); }
} // namespace

QString versionLabel(const std::optional<QString> &libelle)
{
    return plein(libelle) ? *libelle : QStringLiteral("Standard");
}

// Works in two passes: group the versions by label, then rewrite the labels of groups of two or
// more. The groups point into `versions`, which must stay unchanged meanwhile.
QHash<qint64, QString> displayLabels(const std::vector<VodItem> &versions)
{
    QHash<qint64, QString> libelles;
    QList<QString> ordre;
    QHash<QString, QList<const VodItem *>> groupes;
    for (const VodItem &v : versions) {
        const QString l = versionLabel(v.versionLabel);
        if (!groupes.contains(l))
            ordre.append(l);
        groupes[l].append(&v);
        // The plain label goes in first; the second pass overwrites it only where a label is
        // shared.
        libelles.insert(v.id, l);
    }
    for (const QString &l : std::as_const(ordre)) {
        const auto &groupe = groupes[l];
        if (groupe.size() < 2)
            continue;
        // Containers are compared in upper case, so "mkv" and "MKV" clash. One missing or repeated
        // container puts the whole group on numbers.
        QSet<QString> conteneurs;
        bool tousDistincts = true;
        for (const VodItem *v : groupe) {
            if (!plein(v->container)) {
                tousDistincts = false;
                break;
            }
            const QString c = v->container->toUpper();
            if (conteneurs.contains(c)) {
                tousDistincts = false;
                break;
            }
            conteneurs.insert(c);
        }
        // Two "Standard" versions in mkv and mp4 become "Standard · MKV" and "Standard · MP4"; if
        // both are mkv, they become "Standard" and "Standard (2)", in list order.
        for (qsizetype i = 0; i < groupe.size(); ++i) {
            if (tousDistincts)
                libelles.insert(groupe[i]->id, l + QStringLiteral(" · ") + groupe[i]->container->toUpper());
            else if (i > 0)
                libelles.insert(groupe[i]->id, l + QStringLiteral(" (") + QString::number(i + 1) + u')');
        }
    }
    return libelles;
}

std::optional<qint64> fmtYear(const std::optional<QString> &date)
{
    // "1999-03-31" gives 1999; a text under four characters, or whose first four are not a number,
    // gives nothing.
    if (!date || date->size() < 4)
        return std::nullopt;
    bool ok = false;
    const qint64 annee = date->left(4).toLongLong(&ok);
    return ok ? std::optional<qint64>(annee) : std::nullopt;
}

bool fichePerimee(qint64 fetchedAt)
{
    // Exactly 30 days already counts as stale, and a time in the future does not.
    return maintenantLocal().toSecsSinceEpoch() - fetchedAt >= kTrenteJours;
}

bool verdictSansFiche(const FicheTmdb &tmdb)
{
    // A stored row without info is the "nothing known" answer. Once stale it stops counting, which
    // tells it apart from a film never asked about.
    return tmdb.existe && !tmdb.info && !fichePerimee(tmdb.fetchedAt);
}

ValeursDuFilm valeursDuFilm(const std::optional<FicheFilm> &fiche, const ApercuFiche &apercu, bool francais)
{
    ValeursDuFilm v;
    // `version` and `info` point into `fiche` and are null without it; `info` being set therefore
    // implies a record, which the sections below rely on when they read `fiche->pistes`.
    const VodItem *version = fiche ? &fiche->version : nullptr;
    const TmdbInfo *info = fiche && fiche->tmdb.info ? &*fiche->tmdb.info : nullptr;
    const std::optional<WatchEntry> entree = fiche ? fiche->progression : std::nullopt;

    v.titre = version ? version->cleanName : apercu.titre;
    if (info && plein(info->overview))
        v.synopsis = info->overview;
    else if (version && plein(version->plot))
        v.synopsis = version->plot;
    else
        v.synopsis = apercu.synopsis;
    // Panels send their synopses with HTML now and then: shown as plain text.
    if (v.synopsis)
        v.synopsis = texteSansBalises(*v.synopsis);
    // A metadata rating of 0 means no rating here, so the catalogue's is tried next.
    if (info && info->rating && *info->rating > 0)
        v.note = info->rating;
    else if (version && version->rating)
        v.note = version->rating;
    else
        v.note = apercu.note;
    const auto afficheTmdb = info ? info->posterUrl() : std::nullopt;
    if (afficheTmdb)
        v.affiche = afficheTmdb;
    else if (version && version->icon)
        v.affiche = version->icon;
    else
        v.affiche = apercu.visuel;
    // The release date only fills the text: with no year elsewhere, "1999-03-31" gives the text
    // "1999" while `annee` stays empty.
    v.annee = version && version->year ? version->year : apercu.annee;
    if (v.annee)
        v.texteAnnee = QString::number(*v.annee);
    else if (const auto a = fmtYear(info ? info->releaseDate : std::nullopt))
        v.texteAnnee = QString::number(*a);
    v.vu = entree && entree->watched;
    // A watched film gets no progress, hence no resume label or time left. A barely started one,
    // say 0.005, is raised to 0.02.
    if (entree && !entree->watched && entree->progress() > 0)
        v.progression = std::clamp(entree->progress(), 0.02, 1.0);
    // The catalogue's length is in seconds and rounded down: 5,430 becomes 90 minutes. One minute
    // or less is ignored.
    if (info && info->runtime)
        v.dureeMinutes = info->runtime;
    else if (version && version->durationS && *version->durationS > 60)
        v.dureeMinutes = *version->durationS / 60;
    v.categorie = fiche ? fiche->categorie : std::nullopt;
    if (info && !info->trailers.isEmpty())
        v.bandesAnnonces = info->trailers;
    else if (info && plein(info->trailerKey))
        v.bandesAnnonces = {TmdbVideo{*info->trailerKey, std::nullopt}};
    // Unnamed trailers keep their empty slot, so names and trailers go in at the same positions.
    QList<std::optional<QString>> noms;
    for (const TmdbVideo &b : std::as_const(v.bandesAnnonces))
        noms.append(b.name);
    v.nomsDesBandesAnnonces = nomsDeBandesAnnonces(francais, noms);
    if (version)
        v.qualite = qualityLabel(*version);

    // `libelles` carries the labels already told apart, for display; `tous` keeps the raw ones,
    // from which quality and languages are read.
    QList<QPair<qint64, LibelleDeVersion>> libelles;
    QList<LibelleDeVersion> tous;
    if (fiche) {
        const QHash<qint64, QString> affiches = displayLabels(fiche->versions);
        for (const VodItem &ver : fiche->versions) {
            libelles.append({ver.id, affiches.value(ver.id)});
            tous.append(ver.versionLabel);
        }
        for (const auto &[id, texte] : libellesDeVersionClairs(francais, libelles))
            v.libellesDesVersions.insert(id, texte);
    }
    // A version absent from the record's list falls back to its own plain label.
    if (version)
        v.libelleDeVersion = v.libellesDesVersions.contains(version->id) ? v.libellesDesVersions.value(version->id)
                                                                         : versionLabel(version->versionLabel);
    const QualiteDesVersions qualites = qualiteDesVersions(tous);
    const LanguesDesVersions langues = languesDesVersions(tous);
    v.nouveau = fiche && estNouveau(fiche->dateDeNouveaute);
    v.surtitre = surtitreDeLOeuvre(francais, v.nouveau, false);
    // All the HDR kinds, Dolby Vision included, merge into a single flag.
    v.badges = badgesDeLOeuvre(info ? badgeDAgeDeLOeuvre(*info) : std::nullopt,
                               qualites.hdr || qualites.hdr10 || qualites.hdr10Plus || qualites.dolbyVision,
                               langues.marques(), qualites.quatreK);

    // People (the directors, then the cast, each name once) and details cells.
    if (info) {
        SectionsDeLOeuvre sections = sectionsDeLOeuvre(francais, false, *info, tous, fiche->pistes);
        v.personnes = std::move(sections.personnes);
        v.cellules = std::move(sections.cellules);
        v.genres = info->genres.mid(0, 2);
        v.logo = tmdbImageUrl(info->logo, u"w500");
    }

    // Pictures, best first.
    const auto fond = info ? tmdbImageUrl(info->backdrop, u"w1280") : std::nullopt;
    if (fond)
        v.images.append(*fond);
    // The preview's pictures serve only until the record arrives; after that its own take their
    // place.
    if (!fiche && plein(apercu.fond))
        v.images.append(*apercu.fond);
    if (afficheTmdb)
        v.images.append(*afficheTmdb);
    if (version && plein(version->icon))
        v.images.append(*version->icon);
    if (!version && plein(apercu.visuel))
        v.images.append(*apercu.visuel);
    // With a record but no backdrop this stays empty, even if the preview had a picture.
    if (info && info->backdrop)
        v.visuel = info->backdropUrlLarge();
    else if (!fiche && plein(apercu.fond))
        v.visuel = visuelTmdbOriginal(apercu.fond);

    v.libelleDeLecture = v.progression ? textes(francais).playerResume()
                                       : textes(francais).commonPlay();
    if (v.progression && entree) {
        // 5,400 s long, stopped at 1,800: 60 minutes left. The lower bound shows 1 minute when 20
        // s remain, which would round to 0.
        const qint64 minutes = std::clamp<qint64>(std::llround(double(entree->durationS - entree->positionS) / 60.0), 1, 100000);
        if (const auto d = dureeLisible(minutes))
            v.reste = textes(francais).commonTimeLeft(*d);
    }

    if (fiche)
        v.similaires = sagaPuisSimilaires(fiche->saga.films, fiche->similaires);
    (void)varianteDe;
    return v;
}

} // namespace quelso
