/*
 * Turns the reported picture size, transfer characteristic and channel count, together with title
 * words, into three optional quality values and their labels. qualiteDuFlux joins the titles into
 * one upper-cased text, then settles definition, range and audio, each with its own rule for when
 * a reported value overrules the words. The label and name tables are indexed by enum value, so
 * their order has to follow the enum declarations.
 */
#include "player/qualite_flux.h"

#include "core/regex_ecma.h"

namespace quelso {
namespace {

// Compiled once, at first use; applied to an upper-cased text.
struct Motifs {
    // The lookarounds stand in for word boundaries: 4K matches in FILM.4K.HDR but not in 14K,
    // because a letter or digit on either side rules the match out.
    RegexEcma uhd{u"(?<![A-Z0-9])(4K|UHD|2160P?)(?![A-Z0-9])"};
    RegexEcma fhd{u"(?<![A-Z0-9])(1080[PI]?|FHD|FULL ?HD)(?![A-Z0-9])"};
    RegexEcma hd{u"(?<![A-Z0-9])720P?(?![A-Z0-9])"};
    RegexEcma sd{u"(?<![A-Z0-9])(SD|480P?|576P?)(?![A-Z0-9])"};
    RegexEcma hdr{u"(?<![A-Z0-9])HDR(10\\+?)?(?![A-Z0-9])"};
    RegexEcma hlg{u"(?<![A-Z0-9])HLG(?![A-Z0-9])"};
    RegexEcma dolbyVision{u"(?<![A-Z0-9])(DV|DOVI|DOLBY ?VISION)(?![A-Z0-9])"};
    RegexEcma atmos{u"(?<![A-Z0-9])ATMOS(?![A-Z0-9])"};
    // Letters may precede the digit here, so DDP7.1 counts; 17.1 and 7.10 do not.
    RegexEcma c71{u"(?<![0-9.,])7[.,]1(?![0-9])"};
    RegexEcma c51{u"(?<![0-9.,])5[.,]1(?![0-9])"};
};

const Motifs &motifs()
{
    static const Motifs m;
    return m;
}

std::optional<DefinitionFlux> definitionParLesMots(const QString &texte)
{
    const Motifs &m = motifs();
    if (m.uhd.trouve(texte))
        return DefinitionFlux::uhd;
    if (m.fhd.trouve(texte))
        return DefinitionFlux::fhd;
    if (m.hd.trouve(texte))
        return DefinitionFlux::hd;
    if (m.sd.trouve(texte))
        return DefinitionFlux::sd;
    return std::nullopt;
}

// Reaching either threshold is enough, which keeps cropped pictures in their class: 1920x800 is
// fhd by its width, 1440x1080 by its height. The tests must run from large to small, since a uhd
// size passes the lower ones too.
DefinitionFlux definitionParLaTaille(int largeur, int hauteur)
{
    if (largeur >= 3200 || hauteur >= 2000)
        return DefinitionFlux::uhd;
    if (largeur >= 1800 || hauteur >= 1000)
        return DefinitionFlux::fhd;
    if (largeur >= 1200 || hauteur >= 700)
        return DefinitionFlux::hd;
    return DefinitionFlux::sd;
}

// A non-empty gamma decides alone whether there is a range: any value other than pq or hlg gives
// none, even under a title saying HDR. The words then serve just to tell Dolby Vision from plain
// HDR under pq. Without gamma, HLG is tested before HDR, so a title with both gives hlg.
std::optional<PlageDynamique> plage(const std::optional<QString> &gamma, const QString &texte)
{
    const Motifs &m = motifs();
    const bool dv = m.dolbyVision.trouve(texte);
    if (gamma && !gamma->isEmpty()) {
        const QString g = gamma->toLower();
        if (g == QLatin1String("pq"))
            return dv ? PlageDynamique::dolbyVision : PlageDynamique::hdr;
        if (g == QLatin1String("hlg"))
            return PlageDynamique::hlg;
        return std::nullopt;
    }
    if (dv)
        return PlageDynamique::dolbyVision;
    if (m.hlg.trouve(texte))
        return PlageDynamique::hlg;
    if (m.hdr.trouve(texte))
        return PlageDynamique::hdr;
    return std::nullopt;
}

// A count of zero or less means unknown, like an absent one. Atmos needs the word plus an unknown
// count or at least 6 channels, so ATMOS over a 2-channel track gives none. Counts 1 to 5 return
// none before the 5.1 and 7.1 words are read.
std::optional<CanauxAudio> canaux(std::optional<int> nombre, const QString &texte)
{
    const Motifs &m = motifs();
    const int c = nombre.value_or(0);
    if (m.atmos.trouve(texte) && (c <= 0 || c >= 6))
        return CanauxAudio::atmos;
    if (c >= 8)
        return CanauxAudio::c71;
    if (c >= 6)
        return CanauxAudio::c51;
    if (c >= 1)
        return std::nullopt;
    if (m.c71.trouve(texte))
        return CanauxAudio::c71;
    if (m.c51.trouve(texte))
        return CanauxAudio::c51;
    return std::nullopt;
}

template <typename E> QString nomDeValeur(const std::optional<E> &v, const char *type, const char *const *noms)
{
    if (!v)
        return QStringLiteral("null");
    return QLatin1String(type) + QLatin1Char('.') + QLatin1String(noms[static_cast<int>(*v)]);
}

} // namespace

QString libelle(DefinitionFlux d)
{
    static const char *const l[] = {"4K", "1080p", "720p", "SD"};
    return QString::fromLatin1(l[static_cast<int>(d)]);
}

QString libelle(PlageDynamique p)
{
    static const char *const l[] = {"HDR", "HLG", "Dolby Vision"};
    return QString::fromLatin1(l[static_cast<int>(p)]);
}

QString libelle(CanauxAudio c)
{
    static const char *const l[] = {"5.1", "7.1", "Atmos"};
    return QString::fromLatin1(l[static_cast<int>(c)]);
}

QStringList QualiteDuFlux::libelles() const
{
    QStringList l;
    if (definition)
        l << libelle(*definition);
    if (plage)
        l << libelle(*plage);
    if (canaux)
        l << libelle(*canaux);
    return l;
}

std::optional<QString> QualiteDuFlux::motDeDefinition() const
{
    if (!definition)
        return std::nullopt;
    return libelle(*definition);
}

QString QualiteDuFlux::texte() const
{
    static const char *const d[] = {"uhd", "fhd", "hd", "sd"};
    static const char *const p[] = {"hdr", "hlg", "dolbyVision"};
    static const char *const c[] = {"c51", "c71", "atmos"};
    return QStringLiteral("QualiteDuFlux(") + nomDeValeur(definition, "DefinitionFlux", d) + QStringLiteral(", ")
        + nomDeValeur(plage, "PlageDynamique", p) + QStringLiteral(", ") + nomDeValeur(canaux, "CanauxAudio", c)
        + QLatin1Char(')');
}

QualiteDuFlux qualiteDuFlux(std::optional<int> nombreDeCanaux, const QList<std::optional<QString>> &noms,
                            const std::optional<QString> &gamma, std::optional<int> hauteur,
                            std::optional<int> largeur)
{
    QStringList presents;
    for (const auto &n : noms)
        if (n)
            presents << *n;
    // Underscores become spaces so that FULL_HD and DOLBY_VISION fit the patterns, which allow one
    // optional space there.
    const QString texte = presents.join(QLatin1Char(' ')).toUpper().replace(QLatin1Char('_'), QLatin1Char(' '));

    QualiteDuFlux q;
    // Both sides must be known and at least 1 pixel; otherwise the size is ignored as a whole and
    // the words decide.
    if (!largeur || !hauteur || *largeur < 1 || *hauteur < 1)
        q.definition = definitionParLesMots(texte);
    else
        q.definition = definitionParLaTaille(*largeur, *hauteur);
    q.plage = plage(gamma, texte);
    q.canaux = canaux(nombreDeCanaux, texte);
    return q;
}

QStringList motsDeDefinitionPossibles()
{
    return {libelle(DefinitionFlux::uhd), libelle(DefinitionFlux::fhd), libelle(DefinitionFlux::hd),
            libelle(DefinitionFlux::sd)};
}

} // namespace quelso
