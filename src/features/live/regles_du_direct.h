#pragma once
// The live page's rules that hold no state: what a channel row says of the
// programme on air, the preview's time line, the sizes that depend on the
// window and the salon factor, the sameness of two channel lists and the
// plain-ASCII form of texts written to the log.
#include "data/demandes/demandes_direct.h"
#include "data/models.h"

#include <QDateTime>
#include <QRgb>
#include <QString>

#include <optional>

namespace quelso {

// Label colours of a row's programme state, and the row and category backgrounds.
inline constexpr QRgb kCouleurALAntenne = 0xFFF4F2F8;
inline constexpr QRgb kCouleurEnsuite = 0xFFA9A3B8;
inline constexpr QRgb kCouleurSansProgramme = 0xFF8C8699;

// Below this window width the page is narrow (chips and a search button).
inline constexpr double kLargeurEtroite = 560;
// From this list-area width (times k) the preview stands beside the list.
inline constexpr double kLargeurDeLApercu = 884;
// Below this row-text width (times k) the time line follows the title and the replay badge goes.
inline constexpr double kLargeurDeTexteSerre = 240;
// How many coming programmes the preview lists.
inline constexpr int kProgrammesAVenir = 3;

// One channel row's height: 71 k + 6.
double hauteurDUneLigneDeChaine(double k);
// The width of the number box for numbers of `chiffres` digits: (digits × 13 × 0.62 + 2) × k.
double largeurDuNumero(int chiffres, double k);
bool pageEtroite(double largeurDeFenetre);
bool apercuMontre(double largeurDeLaZone, double k);

// What a row says of its channel's now/next pair.
struct DitDeLAntenne {
    QString libelle;
    QRgb couleur = kCouleurSansProgramme;
    std::optional<QString> temps;
    std::optional<double> progression;

    // `paire` nothing: the cache has no pair yet.
    static DitDeLAntenne de(const std::optional<MaintenantEtEnsuite> &paire, const QDateTime &maintenant,
                            bool francais);
    bool operator==(const DitDeLAntenne &) const = default;
};

// The preview's time line: "start – stop  ·  Encore N min" with a programme on
// air, "À start" with only a next one, nothing otherwise.
std::optional<QString> ligneDeTempsDeLApercu(const MaintenantEtEnsuite &paire, const QDateTime &maintenant,
                                             bool francais);

// Same extension, sources, categories and channels, field by field.
bool memesChaines(const DonneesChaines &a, const DonneesChaines &b);

// The text folded for search, "…" as "...", anything outside 0x20..0x7E as "?".
QString enAscii(const QString &texte);

} // namespace quelso
