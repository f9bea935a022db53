#pragma once
// Where the end card of an episode may start: the known credits start (from
// the skip times, else a last chapter named like credits), passed through
// the next-episode machine's window rule, and remembered on its inputs since
// it is asked for every second.
#include "player/player_service.h"

#include <QList>

#include <chrono>
#include <optional>

namespace quelso {

// The next-episode machine's durations.
using DureeDeCarte = std::chrono::microseconds;

// The credits start, when the skip times' credits start (`debutDuGeneriqueS`,
// seconds) or the last chapter tell it and it lies inside the media; none for
// a media of no length.
std::optional<DureeDeCarte> _genericConnu(DureeDeCarte duree, std::optional<double> debutDuGeneriqueS,
                                          const QList<Chapitre> &chapitres);

class MemoDebutDeCarte
{
public:
    // The same duration, the same skip-times credits start (the only part of
    // the skip times read here) and the very chapter list object
    // give the remembered result; anything else computes it again.
    std::optional<DureeDeCarte> _endCardStart(DureeDeCarte duree, std::optional<double> debutDuGeneriqueS,
                                              const QList<Chapitre> &chapitres);
    int calculs() const { return calculs_; }

private:
    struct Memo {
        DureeDeCarte duree;
        std::optional<double> debutDuGeneriqueS;
        QList<Chapitre> chapitres;
        std::optional<DureeDeCarte> resultat;
    };
    std::optional<Memo> memo_;
    int calculs_ = 0;
};

} // namespace quelso
