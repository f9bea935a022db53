#pragma once
// What the player page hands its timeline edge: the title and overline of the
// media, the elapsed, total and remaining times, the live programme or the
// neighbouring channels, the chapter under the scrub position. Plain
// functions of the load and the player data, plus the programme refresh of a
// live channel whose programme on air has ended (one request at a time, its
// answer kept only for the load it was asked for).
#include "data/demandes/demandes_lecteur.h"
#include "features/player/rive_lecteur.h"
#include "player/player_service.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// A film's overline: year and first genre, either alone, or none.
std::optional<QString> _surtitreDuFilm(const PlayLoad &charge, const DonneesDuLecteur *donnees);

// The playing episode's place: the known episode's, else read back from the
// load's subtitle ("S01 · E02 — …"); none otherwise.
std::optional<PlaceDansLaSerie> _placeDansLaSerie(const PlayLoad &charge, const std::optional<Episode> &enCours);

// "depuis 3 min" / "for 3 min" once a whole minute has passed since
// `depuisMs` (both monotonic milliseconds); none before or without a start.
std::optional<QString> _depuis(bool francais, std::optional<qint64> depuisMs, qint64 maintenantMs);

// Everything the edge reads, gathered by the page for one build.
struct EntreesDeLaRive
{
    bool francais = true;
    PlayLoad charge;
    const DonneesDuLecteur *donnees = nullptr;
    std::optional<ProgrammeDirect> programme;
    double position = 0;
    double duree = 0;
    std::optional<QString> depuis;
    std::optional<PlaceDansLaSerie> place;
    std::optional<QString> titrePropre;
    QDateTime maintenant;
};
ContenuRive _contenuRive(const EntreesDeLaRive &e);

// The programme on air while it has not ended; none otherwise. `aRedemander`
// is set when the player data hold a programme that has ended.
std::optional<ProgrammeDirect> programmeEnCours(const PlayLoad &charge, const DonneesDuLecteur *donnees,
                                                const QDateTime &maintenant, bool *aRedemander = nullptr);

// The neighbouring channels of the live edge without a programme.
std::vector<ChaineVoisine> _voisines(const std::vector<Channel> &soeurs, const PlayLoad &charge);

// The trimmed title of the last chapter starting at or before `x`; none
// before the first chapter or for a blank title.
std::optional<QString> _chapitreVise(const QList<Chapitre> &chapitres, double x);

// The programme refresh of a live channel: single flight, the answer handed
// back with the key of the load it was asked for.
class ProgrammeDeLaPage
{
public:
    using Demande = std::function<QFuture<std::optional<EpgEntry>>(DemandeProgrammeDuDirect)>;
    // Called on the interface thread with the remembered load key and the answer.
    using Reponse = std::function<void(const QString &cle, const std::optional<EpgEntry> &programme)>;

    // `contexte` receives the answers on its thread.
    ProgrammeDeLaPage(QObject *contexte, Demande demande, Reponse reponse);

    // The programme on air for `charge`; asks again once when it has ended.
    std::optional<ProgrammeDirect> _programmeDuDirect(const PlayLoad &charge, const DonneesDuLecteur *donnees,
                                                      const QDateTime &maintenant);
    void _redemanderLeProgramme(const Channel &chaine, const QString &cle);

    bool _programmeDemande() const { return *enVol_; }
    int demandesEnvoyees() const { return envoyees_; }

private:
    QObject *contexte_;
    Demande demande_;
    Reponse reponse_;
    // Shared with the callbacks in flight, which outlive nothing else of this.
    std::shared_ptr<bool> enVol_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    int envoyees_ = 0;

public:
    ~ProgrammeDeLaPage() { *vivant_ = false; }
};

} // namespace quelso
