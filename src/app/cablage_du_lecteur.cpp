/*
 * Ties the playback service to the container, the log and the frame instrument by filling its
 * callback slots once, while playback itself stays in the service. Progress, track and volume
 * callbacks look up the profile, repository or database at the moment they are called, so a change
 * of profile takes effect without wiring again. Trace and play/pause callbacks go straight to the
 * log and the instrument, and the end of a release also closes the shared progress cadence.
 */
#include "app/cablage_du_lecteur.h"

#include "platform/instrument.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "player/memoire_des_pistes.h"
#include "player/player_service.h"

namespace quelso {

namespace {

// The level the user last chose, kept on this device for the next run.
constexpr QLatin1StringView cleDuVolume{"player_volume"};

} // namespace

JournalProgression &cadenceProgression()
{
    static JournalProgression cadence([](const QString &ligne) { torvJournal(ligne); });
    return cadence;
}

void cablerLeLecteur(PlayerService &service, Conteneur &conteneur)
{
    // The slots keep this address, and their estDispose test reads the object itself, so the
    // container must still exist whenever the service calls them.
    Conteneur *k = &conteneur;
    service.surProgression = [k](const QString &itemType, const QString &itemKey, int positionS, int dureeS) {
        if (k->estDispose())
            return;
        const std::optional<Profile> &profil = k->lire(activeProfileProvider);
        if (!profil)
            return;
        Repo &repo = k->lire(repoProvider);
        // The save stands outside the try block below: an exception here goes on to the caller,
        // and then neither the log line nor the marker step runs.
        repo.saveProgress(profil->id, itemType, itemKey, positionS, dureeS);
        // The type is part of the cadence key, so two titles of different types with the same key
        // get separate windows.
        cadenceProgression().tic(itemType + QLatin1Char('/') + itemKey,
                                 QStringLiteral("progression ") + itemType + QLatin1Char(' ') + itemKey
                                     + QStringLiteral(" pos=") + QString::number(positionS) + QStringLiteral("s dur=")
                                     + QString::number(dureeS) + QLatin1Char('s'));
        try {
            repo.clearResumedElsewhere(itemType, itemKey);
        } catch (const std::exception &) {
            // The marker stays; the progress is saved all the same.
        }
    };
    service.memoriserPiste = [k](const QString &cle, const QString &genre, const QString &id, const QString &langue,
                                 const QString &titre) {
        if (k->estDispose())
            return;
        memoriserPiste(k->lire(torvDbProvider), cle, genre, id, langue, titre);
    };
    // The stored level is put back before the saving slot is filled, so restoring it does not go
    // through that slot. Text that is not a number leaves the service at its own starting level.
    if (const std::optional<QString> garde = conteneur.lire(torvDbProvider).getKv(cleDuVolume)) {
        bool ok = false;
        const double niveau = garde->toDouble(&ok);
        if (ok)
            service.poserVolumeDeDepart(niveau);
    }
    service.memoriserVolume = [k](double niveau) {
        if (k->estDispose())
            return;
        TorvDb &db = k->lire(torvDbProvider);
        const QString texte = QString::number(qRound(niveau));
        // Comparing the rounded text spares writes while the level moves by fractions: 54.6 stores
        // "55", then 55.2 gives "55" again and nothing is written.
        if (db.getKv(cleDuVolume) != texte)
            db.setKv(cleDuVolume, texte);
    };
    service.surTrace = [](const QString &ligne) {
        // The two marker lines have side effects first, then reach the log below like every other
        // trace line.
        if (ligne == QLatin1String("release:fin")) {
            cadenceProgression().cloturer();
            instrumentImages().lecteur(EtatLecteur::sorti);
            torvJournal(QStringLiteral("lecteur: sortie"), false);
        } else if (ligne == QLatin1String("attach")) {
            instrumentImages().lecteur(EtatLecteur::lecture);
        }
        torvJournal(ligne);
    };
    service.surLecture = [](bool enLecture, int positionS) {
        instrumentImages().lecteur(enLecture ? EtatLecteur::lecture : EtatLecteur::pause);
        torvJournal(QStringLiteral("lecteur: ") + (enLecture ? QStringLiteral("reprise") : QStringLiteral("pause"))
                        + QLatin1Char(' ') + QString::number(positionS) + QLatin1Char('s'),
                    false);
    };
}

} // namespace quelso
