#pragma once
// Who paints the current subtitle track. Text subtitles are drawn by the
// program's own cue renderer from the engine's subtitle text; image subtitles
// (DVD, DVB, PGS, XSUB, teletext) by the engine itself, which shows them only
// while its "sub-visibility" is "yes". A track the engine will not select, or
// whose parser the identified engine build lacks, is shown by nobody.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace quelso {

enum class RenduSousTitre { moteur, quelso, aucun };

// "moteur", "quelso" or "aucun".
QString nomDeRendu(RenduSousTitre rendu);
// "RenduSousTitre.moteur"...
QString texteDeRendu(RenduSousTitre rendu);

struct EtatSousTitre {
    RenduSousTitre rendu = RenduSousTitre::quelso;
    std::optional<QString> sid;
    std::optional<QString> codec;
    std::optional<QString> sidRefuse;
    std::optional<QString> codecRefuse;
    std::optional<QString> demuxeur;
    std::optional<QString> parseurAbsent;

    // The program's renderer may show the engine's subtitle text.
    bool texteAffichable() const;
    // "sid=3 codec=subrip rendu=quelso".
    QString trace() const;

    friend bool operator==(const EtatSousTitre &, const EtatSousTitre &) = default;
};

// A known engine build and the subtitle parsers it lacks (codec → parser).
struct BinaireMpv {
    QString plateforme;
    QString paquet; // where the build comes from; informative, never compared
    QString versionMpv;
    QString versionFfmpeg;
    QHash<QString, QString> parseursManquants;
};

// The known builds, in table order.
const QList<BinaireMpv> &binairesConnus();

// What the engine says about its current subtitle: the identified build (read
// only for codecs of the missing-parser tables), codec, demuxer and "sid".
struct LectureSousTitre {
    std::optional<BinaireMpv> binaire;
    std::optional<QString> codec;
    std::optional<QString> demuxeur;
    std::optional<QString> sid;
};

// The text trimmed; none when absent or empty once trimmed.
std::optional<QString> net(const std::optional<QString> &texte);

bool estCodecImage(const std::optional<QString> &codec);
// The codec is named in the missing-parser table of some known build.
bool codecSousCondition(const std::optional<QString> &codec);
std::optional<BinaireMpv> binaireLivre(const std::optional<QString> &versionFfmpeg,
                                       const std::optional<QString> &versionMpv);
std::optional<QString> parseurManquant(const std::optional<BinaireMpv> &binaire,
                                       const std::optional<QString> &codec,
                                       const std::optional<QString> &demuxeur);
// "pistes: binaire <mpv> ffmpeg <ffmpeg> inconnu (aucune table, on croit mpv)"
// or "... = livre <plateforme> (table des capacites appliquee)".
QString traceBinaire(const std::optional<BinaireMpv> &binaire, const std::optional<QString> &versionFfmpeg,
                     const std::optional<QString> &versionMpv);

// `idChoisi`: what the engine player was asked to show; `idMoteur`: the
// engine's "sid", what it actually shows.
RenduSousTitre renduPour(const std::optional<QString> &codec, const std::optional<QString> &idChoisi,
                         const std::optional<QString> &parseur, const std::optional<QString> &idMoteur);
EtatSousTitre releveSousTitre(const std::optional<BinaireMpv> &binaire, const std::optional<QString> &codec,
                              const QHash<QString, QString> &codecsParPiste,
                              const std::optional<QString> &demuxeur, const std::optional<QString> &idChoisi,
                              const std::optional<QString> &idMoteur);

} // namespace quelso
