/*
 * Gathers in one synchronous pass all that the launch needs from the database. Each active source
 * goes to at most one list: imports that are due, or else guides that are due. The profile, the
 * stored history, the refresh preference and the empty-catalogue flag follow. Nothing is caught
 * here, so one failed read gives up the whole plan.
 */
#include "data/chargement/demande_plan_de_chargement.h"

#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "data/import/guide_xmltv.h"
#include "data/repo/repo.h"

#include <QSet>

namespace quelso {

namespace {

// Absent text and text that is not a whole number both give nullopt, so a damaged stamp counts as
// no attempt at all.
std::optional<qint64> entierDuKv(TorvDb &db, const QString &cle)
{
    const std::optional<QString> texte = db.getKv(cle);
    if (!texte)
        return std::nullopt;
    bool ok = false;
    const qint64 valeur = texte->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(valeur) : std::nullopt;
}

} // namespace

PlanDeChargement planDeChargement(Repo &repo, TorvDb &db, const QDateTime &maintenant)
{
    PlanDeChargement plan;
    const qint64 maintenantS = maintenant.toSecsSinceEpoch();

    // The plan only lists: the import and the guide of a source open its
    // credentials when they start, waiting for the key there if they must.
    const SansAttenteDeLaCle sansAttente;
    QSet<qint64> actives;
    for (const LigneSql &l : repo.lire(QStringLiteral("SELECT id FROM sources WHERE active = 1;")))
        actives.insert(l[QStringLiteral("id")].entier());

    for (const Source &source : repo.sources()) {
        if (!actives.contains(source.id))
            continue;
        const SourceDue due{.source = source, .dernierImport = source.lastImportAt};
        // Strictly more than a day: an import exactly 86,400 s old is not due yet.
        if (!source.lastImportAt || maintenantS - source.lastImportAt->toSecsSinceEpoch() > kImportDuApresS) {
            plan.importsDus.append(due);
            continue;
        }
        if (!adresseDuGuide(source) || repo.hasEpg(maintenant, source.id))
            continue;
        // The key holds seconds since the epoch, one entry per source, such as "epg_essai_ts.3"
        // for source 3.
        const std::optional<qint64> essai =
            entierDuKv(db, QStringLiteral("epg_essai_ts.") + QString::number(source.id));
        // Unlike the import test, the limit itself counts: a guide tried exactly 21,600 s ago is
        // due.
        if (!essai || maintenantS - *essai >= kGuideReessayeApresS)
            plan.guidesDus.append(due);
    }

    // An active id that matches no listed profile leaves `profil` absent, as having no active id
    // does.
    if (const std::optional<qint64> actif = repo.activeProfileId()) {
        for (const Profile &p : repo.profiles()) {
            if (p.id == *actif) {
                plan.profil = p;
                break;
            }
        }
    }
    plan.histoire = HistoireDuLancement::lire(db.getKv(QString::fromUtf16(kCleHistoire)));
    plan.actualisationAuLancement = lireBooleenKv(db.getKv(QStringLiteral("pref.auto_refresh")), true);
    const std::vector<LigneSql> plein = repo.lire(QStringLiteral(
        "SELECT EXISTS(SELECT 1 FROM live_channels) OR EXISTS(SELECT 1 FROM vod) OR EXISTS(SELECT 1 FROM series) "
        "OR EXISTS(SELECT 1 FROM episodes) AS plein;"));
    plan.catalogueVide = plein.empty() || plein.front()[QStringLiteral("plein")].entier() == 0;
    return plan;
}

} // namespace quelso
