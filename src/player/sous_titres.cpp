/*
 * Decides who draws the current subtitle track, and records what was refused when nobody does.
 * releveSousTitre cleans the engine's readings with net, asks parseurManquant whether the
 * identified build lacks the codec's parser, lets renduPour choose, then fills an EtatSousTitre.
 * binaireLivre supplies the build by comparing versions with the table in binairesConnus; without
 * a match no parser counts as missing. The functions keep no state beyond constant tables built at
 * first use.
 */
#include "player/sous_titres.h"

namespace quelso {
namespace {

// Names are in lower case, as minuscule lowers the codec before the lookup.
const QStringList &codecsImage()
{
    static const QStringList c{QStringLiteral("dvd_subtitle"), QStringLiteral("dvb_subtitle"),
                               QStringLiteral("hdmv_pgs_subtitle"), QStringLiteral("xsub"),
                               QStringLiteral("dvb_teletext")};
    return c;
}

std::optional<QString> minuscule(const std::optional<QString> &texte)
{
    const auto n = net(texte);
    if (!n)
        return std::nullopt;
    return n->toLower();
}

// auto and no are choices that name no particular track, so an engine showing nothing under them
// is not a refusal.
bool estPisteReelle(const std::optional<QString> &id)
{
    return id && *id != QLatin1String("auto") && *id != QLatin1String("no");
}

} // namespace

QString nomDeRendu(RenduSousTitre rendu)
{
    switch (rendu) {
    case RenduSousTitre::moteur: return QStringLiteral("moteur");
    case RenduSousTitre::quelso: return QStringLiteral("quelso");
    case RenduSousTitre::aucun: return QStringLiteral("aucun");
    }
    return {};
}

QString texteDeRendu(RenduSousTitre rendu) { return QStringLiteral("RenduSousTitre.") + nomDeRendu(rendu); }

bool EtatSousTitre::texteAffichable() const
{
    // An absent sid does not block the text; an explicit no does.
    return rendu == RenduSousTitre::quelso && (!sid || sid->trimmed() != QLatin1String("no"));
}

QString EtatSousTitre::trace() const
{
    return QStringLiteral("sid=") + sid.value_or(QStringLiteral("-")) + QStringLiteral(" codec=")
        + codec.value_or(QStringLiteral("-")) + QStringLiteral(" rendu=") + nomDeRendu(rendu);
}

// The codec keys must be in lower case, since parseurManquant and codecSousCondition look up
// lowered names, and the version strings must equal the engine's exactly, as binaireLivre compares
// them whole.
const QList<BinaireMpv> &binairesConnus()
{
    static const QList<BinaireMpv> table{
        {QStringLiteral("windows"),
         QStringLiteral("mpv-dev-x86_64-20230924-git-652a1dd.7z"),
         QStringLiteral("mpv v0.36.0-403-g652a1dd907"),
         QStringLiteral("n6.0"),
         {{QStringLiteral("dvb_subtitle"), QStringLiteral("dvbsub")}}},
        {QStringLiteral("android"),
         QStringLiteral("libmpv Android release v1.1.7"),
         QStringLiteral("mpv v0.36.0-549-g78d43740f5-dirty"),
         QStringLiteral("n6.0"),
         {{QStringLiteral("dvb_subtitle"), QStringLiteral("dvbsub")}}},
    };
    return table;
}

std::optional<QString> net(const std::optional<QString> &texte)
{
    if (!texte)
        return std::nullopt;
    QString t = texte->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

bool estCodecImage(const std::optional<QString> &codec)
{
    const auto c = minuscule(codec);
    return c && codecsImage().contains(*c);
}

bool codecSousCondition(const std::optional<QString> &codec)
{
    const auto c = minuscule(codec);
    if (!c)
        return false;
    for (const BinaireMpv &b : binairesConnus())
        if (b.parseursManquants.contains(*c))
            return true;
    return false;
}

// Both versions must match the same row, so a listed mpv paired with another ffmpeg is unknown.
std::optional<BinaireMpv> binaireLivre(const std::optional<QString> &versionFfmpeg,
                                       const std::optional<QString> &versionMpv)
{
    const auto ffmpeg = net(versionFfmpeg);
    const auto mpv = net(versionMpv);
    if (!ffmpeg || !mpv)
        return std::nullopt;
    for (const BinaireMpv &b : binairesConnus())
        if (b.versionMpv == *mpv && b.versionFfmpeg == *ffmpeg)
            return b;
    return std::nullopt;
}

std::optional<QString> parseurManquant(const std::optional<BinaireMpv> &binaire,
                                       const std::optional<QString> &codec,
                                       const std::optional<QString> &demuxeur)
{
    const auto c = minuscule(codec);
    // An empty optional compares unequal to lavf, so an unknown demuxer also gives none.
    if (!binaire || !c || minuscule(demuxeur) != QStringLiteral("lavf"))
        return std::nullopt;
    const auto it = binaire->parseursManquants.constFind(*c);
    if (it == binaire->parseursManquants.cend())
        return std::nullopt;
    return *it;
}

QString traceBinaire(const std::optional<BinaireMpv> &binaire, const std::optional<QString> &versionFfmpeg,
                     const std::optional<QString> &versionMpv)
{
    QString t = QStringLiteral("pistes: binaire ") + net(versionMpv).value_or(QStringLiteral("-"))
        + QStringLiteral(" ffmpeg ") + net(versionFfmpeg).value_or(QStringLiteral("-"));
    if (!binaire)
        return t + QStringLiteral(" inconnu (aucune table, on croit mpv)");
    return t + QStringLiteral(" = livre ") + binaire->plateforme + QStringLiteral(" (table des capacites appliquee)");
}

// The order of the tests matters. A real choice with a mute engine, such as 3 asked and no shown,
// is a refusal whatever the codec. A missing parser comes next, ahead of the image test:
// dvb_subtitle is an image codec, and would otherwise go to an engine that cannot parse it. An
// unknown codec falls through to quelso.
RenduSousTitre renduPour(const std::optional<QString> &codec, const std::optional<QString> &idChoisi,
                         const std::optional<QString> &parseur, const std::optional<QString> &idMoteur)
{
    const auto choisi = net(idChoisi);
    const auto moteur = net(idMoteur);
    const bool moteurMuet = !moteur || *moteur == QLatin1String("no");
    if (estPisteReelle(choisi) && moteurMuet)
        return RenduSousTitre::aucun;
    if (!moteurMuet && net(parseur))
        return RenduSousTitre::aucun;
    if (estCodecImage(codec))
        return RenduSousTitre::moteur;
    return RenduSousTitre::quelso;
}

EtatSousTitre releveSousTitre(const std::optional<BinaireMpv> &binaire, const std::optional<QString> &codec,
                              const QHash<QString, QString> &codecsParPiste,
                              const std::optional<QString> &demuxeur, const std::optional<QString> &idChoisi,
                              const std::optional<QString> &idMoteur)
{
    const auto sid = net(idMoteur);
    const auto c = net(codec);
    const auto d = net(demuxeur);
    const auto choisi = net(idChoisi);
    const auto parseur = parseurManquant(binaire, c, d);
    EtatSousTitre e;
    e.rendu = renduPour(c, choisi, parseur, sid);
    e.sid = sid;
    e.demuxeur = d;
    if (e.rendu != RenduSousTitre::aucun) {
        e.codec = c;
    } else if (parseur) {
        // For example, sid 3 with dvb_subtitle and lavf on a listed build gives sidRefuse 3,
        // codecRefuse dvb_subtitle and parseurAbsent dvbsub.
        e.codec = c;
        e.codecRefuse = c;
        e.sidRefuse = sid;
        e.parseurAbsent = parseur;
    } else {
        // With no parser missing, aucun can come only from a refused choice, so the refused id is
        // the one asked for and `codec` stays empty. A track absent from the map yields an empty
        // string, which net turns into none.
        e.sidRefuse = choisi;
        if (choisi)
            e.codecRefuse = net(codecsParPiste.value(*choisi));
    }
    return e;
}

} // namespace quelso
