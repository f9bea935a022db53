#pragma once
// The quality pills of what plays ("4K", "HDR", "5.1"...): derived from what
// the engine reports about the video and the chosen audio track and, failing
// that, from the technical words of the titles. Pure rules.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

enum class DefinitionFlux { uhd, fhd, hd, sd };
enum class PlageDynamique { hdr, hlg, dolbyVision };
enum class CanauxAudio { c51, c71, atmos };

struct QualiteDuFlux {
    std::optional<DefinitionFlux> definition;
    std::optional<PlageDynamique> plage;
    std::optional<CanauxAudio> canaux;

    // The definition label, then the range label, then the audio label, each
    // when known. The labels are the same in French and English.
    QStringList libelles() const;
    std::optional<QString> motDeDefinition() const;
    // "QualiteDuFlux(DefinitionFlux.uhd, null, CanauxAudio.c51)".
    QString texte() const;

    friend bool operator==(const QualiteDuFlux &, const QualiteDuFlux &) = default;
};

QString libelle(DefinitionFlux d);
QString libelle(PlageDynamique p);
QString libelle(CanauxAudio c);

// `canaux`: channel count of the chosen audio track; `noms`: titles that may
// hold technical words (absent ones skipped); `gamma`: the video's transfer
// characteristic as the engine names it; the video size in pixels.
QualiteDuFlux qualiteDuFlux(std::optional<int> canaux, const QList<std::optional<QString>> &noms,
                            const std::optional<QString> &gamma, std::optional<int> hauteur,
                            std::optional<int> largeur);

// "4K", "1080p", "720p", "SD", in that order.
QStringList motsDeDefinitionPossibles();

} // namespace quelso
