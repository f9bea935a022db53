/*
 * Decides what follows a playback error and keeps the log of such failures. surErreur() first
 * looks for an error absorbed at the end, then retries the same load up to kTentatives times, then
 * asks for another version, and finally gives up with the masked text as the error. surPosition()
 * reports a recovery once the detector confirms it, and zap() clears everything for a new item.
 * The two free functions pick the next version of a film and bound its starting point.
 */
#include "features/player/pannes_du_flux.h"

#include "core/masquage_identifiants.h"
#include "data/demandes/demandes_lecteur.h"
#include "features/player/en_millisecondes.h"

#include <cmath>

namespace quelso {

namespace {

using std::chrono::milliseconds;

qint64 secondesEntieres(double s) { return static_cast<qint64>(std::trunc(s)); }

} // namespace

// The copy must be taken before the move, and members initialise in declaration order, so
// incident_ has to be declared ahead of journal_.
PannesDuFlux::PannesDuFlux(SortieJournal incident) : incident_(incident), journal_(std::move(incident)) {}

IssueDePanne PannesDuFlux::surErreur(const PlayLoad &courante, const QString &texte, double positionS,
                                     bool absorbeeEnFin,
                                     const std::function<std::optional<PlayLoad>(double)> &autreVersion)
{
    const QString masque = masquerIdentifiants(texte);
    const QString p = QString::number(secondesEntieres(positionS));
    // An error absorbed at the end uses up no attempt and does not arm the detector.
    if (absorbeeEnFin) {
        journal_.signaler(texte, QStringLiteral("LECTURE panne en fin ") + courante.itemKey + QStringLiteral(" a ")
                                     + p + QStringLiteral("s : ") + masque);
        return {IssueDePanne::Genre::finDeMedia};
    }
    if (tentatives_ < kTentatives) {
        const int n = ++tentatives_;
        // Armed with the failure position, so that later calls to surPosition() can tell whether
        // playback got going again.
        detecteur_.armer(courante.isLive, enMs(positionS));
        const QString ou = courante.isLive ? QStringLiteral(" (direct)") : QStringLiteral(" a ") + p + u's';
        journal_.signaler(texte, QStringLiteral("LECTURE panne ") + courante.itemKey + ou
                                     + QStringLiteral(" tentative %1/%2 : ").arg(n).arg(kTentatives) + masque);
        PlayLoad copie = courante;
        // A live stream has no place to resume from, so its start is cleared; anything else
        // restarts where it failed.
        copie.startAt = courante.isLive ? std::nullopt : std::optional<milliseconds>(enMs(positionS));
        // The delay grows with the attempt: 1000 for the first, 2000 for the second.
        return {IssueDePanne::Genre::nouvelleTentative, n, n * 1000LL, std::move(copie)};
    }
    if (std::optional<PlayLoad> version = autreVersion ? autreVersion(positionS) : std::nullopt) {
        journal_.cloturer();
        incident_(QStringLiteral("LECTURE bascule ") + courante.itemKey + QStringLiteral(" -> ") + version->itemKey
                  + QStringLiteral(" apres %1 tentatives").arg(kTentatives));
        // The new version gets a full set of attempts. Recording its key is what lets a later
        // search skip it, so the switching ends once the versions run out.
        tentatives_ = 0;
        detecteur_.armer(false, enMs(positionS));
        versionsEssayees_.insert(version->itemKey);
        return {IssueDePanne::Genre::autreVersion, 0, 0, std::move(version)};
    }
    journal_.cloturer();
    incident_(QStringLiteral("LECTURE ABANDON ") + courante.itemKey
              + QStringLiteral(" apres %1 tentatives et %2 version(s) : ").arg(kTentatives).arg(versionsEssayees_.size())
              + masque);
    detecteur_.desarmer();
    erreur_ = masque;
    return {IssueDePanne::Genre::abandon};
}

void PannesDuFlux::surPosition(const PlayLoad &courante, qint64 secondes)
{
    if (!detecteur_.confirmer(milliseconds(secondes * 1000)))
        return;
    // The burst of errors is closed before the recovery is logged. The attempt count is not reset
    // here.
    journal_.cloturer();
    incident_(QStringLiteral("LECTURE reprise reussie ") + courante.itemKey + QStringLiteral(" a ")
              + QString::number(secondes) + u's');
}

void PannesDuFlux::zap()
{
    tentatives_ = 0;
    versionsEssayees_.clear();
    detecteur_.desarmer();
    journal_.cloturer();
    erreur_.reset();
}

// Ends the current burst only: unlike zap(), it keeps the attempts, the versions tried and the
// stored error.
void PannesDuFlux::fermerLaRafale()
{
    detecteur_.desarmer();
    journal_.cloturer();
}

// Keeps the start at least 15 s before the end of a version that may be shorter: for 100 s, a
// start at 95 s becomes 85 s. A version of 15 s or less starts at 0, and an unknown duration
// leaves the start as it is.
milliseconds bornerSurLaVersion(milliseconds depart, std::optional<qint64> dureeS)
{
    if (!dureeS || *dureeS <= 0)
        return depart;
    const milliseconds fin(*dureeS * 1000);
    if (fin <= milliseconds(15'000))
        return milliseconds(0);
    if (depart > fin - milliseconds(15'000))
        return fin - milliseconds(15'000);
    return depart;
}

std::optional<PlayLoad> autreVersionDe(const PlayLoad &courante, const DonneesDuLecteur *donnees, double positionS,
                                       QSet<QString> &essayees,
                                       const std::function<std::optional<PlayLoad>(const VodItem &)> &playVod)
{
    if (courante.isLive || courante.itemType != kTypeFilm || !donnees || !donnees->film)
        return std::nullopt;
    // The failing version is marked first so that the loop cannot choose it again. This relies on
    // its key having the same "v:" plus stream id form as the test below.
    essayees.insert(courante.itemKey);
    for (const VodItem &version : donnees->versions) {
        if (essayees.contains(QStringLiteral("v:") + version.streamId))
            continue;
        std::optional<PlayLoad> load = playVod(version);
        // A version that yields no load is passed over without being recorded, so a later call
        // asks for it again.
        if (!load)
            continue;
        load->startAt = bornerSurLaVersion(enMs(positionS), version.durationS);
        load->isLive = false;
        return load;
    }
    return std::nullopt;
}

} // namespace quelso
