/*
 * Watches a downloaded body as it arrives and refuses it at the first sign that it is not the
 * expected text: too large, gzip, a zero byte, or too long a run without a separator. The reading
 * loop pulls a chunk, shows it to the guard, then passes it to the sink; a refusal is thrown as
 * `CorpsRefuse`, and the loop cuts the transfer before letting it go on. The guard's counters run
 * across chunks, so one guard serves one body, its chunks given in order.
 */
#include "data/import/garde_corps.h"

#include "core/http_client.h"
#include "core/masque_des_secrets.h"
#include "core/journal.h"
#include "core/regex_ecma.h"

#include <cstring>

namespace quelso {

namespace {

struct Messages {
    QString taille;      // %1: the ceiling in MiB
    QString compression;
    QString binaire;     // %1: the video hint or nothing
    QString separateur;
};

// The forms share the same checks and differ in their sentences and in the separator looked for.
const Messages &messages(FormeDeCorps forme)
{
    static const Messages liste{
        QStringLiteral("La réponse dépasse %1 Mo : ce n'est pas une liste M3U (flux sans fin ?). Le catalogue est "
                       "conservé."),
        QStringLiteral("La réponse n'est pas une liste M3U lisible : elle est compressée (gzip), ce qui n'est pas pris "
                       "en charge. Le catalogue est conservé."),
        QStringLiteral("La réponse n'est pas une liste M3U : elle contient des octets binaires%1. Le catalogue est "
                       "conservé."),
        QStringLiteral("La réponse n'est pas une liste M3U : plus d'un mégaoctet sans une fin de ligne. Le catalogue "
                       "est conservé."),
    };
    static const Messages guide{
        QStringLiteral("La réponse dépasse %1 Mo : ce n'est pas du XMLTV (flux sans fin ?). Le guide est conservé."),
        QStringLiteral("La réponse n'est pas du XMLTV lisible : c'est un guide compressé (gzip, .gz), qui n'est pas "
                       "pris en charge. Le guide est conservé."),
        QStringLiteral("La réponse n'est pas du XMLTV : elle contient des octets binaires%1. Le guide est conservé."),
        QStringLiteral("La réponse n'est pas du XMLTV : plus d'un mégaoctet sans une balise. Le guide est conservé."),
    };
    return forme == FormeDeCorps::m3u ? liste : guide;
}

// The next separator at or after `p`, or `fin`.
const char *prochainSeparateur(FormeDeCorps forme, const char *p, const char *fin)
{
    // XMLTV is measured between tags, since a valid guide may hold no line ending at all.
    if (forme == FormeDeCorps::xmltv) {
        const void *lt = std::memchr(p, '<', static_cast<std::size_t>(fin - p));
        return lt ? static_cast<const char *>(lt) : fin;
    }
    // Either line ending counts, so files ending their lines with a lone carriage return are
    // accepted as well.
    while (p < fin && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

} // namespace

QString texteDeForme(FormeDeCorps forme)
{
    return forme == FormeDeCorps::m3u ? QStringLiteral("FormeDeCorps.m3u") : QStringLiteral("FormeDeCorps.xmltv");
}

GardeDuCorps::GardeDuCorps(FormeDeCorps forme, qint64 plafond) : forme_(forme), plafond_(plafond) {}

void GardeDuCorps::bloc(QByteArrayView morceau)
{
    // Position in the whole body of this chunk's first byte, needed below to find the body's first
    // two bytes.
    const qint64 avant = recus_;
    recus_ += morceau.size();
    // The chunk is counted before the test: a body of exactly the ceiling passes, one byte more is
    // refused. A ceiling of 209715200 bytes is shown as 200.
    if (recus_ > plafond_)
        throw CorpsRefuse(messages(forme_).taille.arg(plafond_ / 1048576));
    if (morceau.isEmpty())
        return;

    // The gzip signature, also when the body's first two bytes come in two chunks.
    for (qint64 i = 0; i < morceau.size() && avant + i < 2; ++i) {
        // Unsigned, because a plain char may be negative and would then never equal 0x8B.
        const auto octet = static_cast<unsigned char>(morceau[i]);
        // Kept for the next chunk: when 1F arrives alone, 8B comes at position 1 of the body and
        // is still compared with it. `refuserBinaire` reads it too.
        if (avant + i == 0)
            premierOctet_ = octet;
        else if (premierOctet_ == 0x1F && octet == 0x8B)
            throw CorpsRefuse(messages(forme_).compression);
    }

    // Byte by byte in order: a byte 0 is binary; a run without separator may
    // not pass the bound. Both searches are done with memchr-sized steps, since
    // this sees every byte of guides of a gigabyte.
    const char *debut = morceau.data();
    const char *fin = debut + morceau.size();
    const void *zero = std::memchr(debut, 0, static_cast<std::size_t>(morceau.size()));
    // The run check stops at the first zero byte, so whichever fault comes first in the body names
    // the refusal.
    const char *limite = zero ? static_cast<const char *>(zero) : fin;
    for (const char *p = debut; p < limite;) {
        const char *sep = prochainSeparateur(forme_, p, limite);
        // Adds to what earlier chunks left: "abc\nde" then "fg\n" counts 3, restarts, counts 2,
        // and reaches 4 before the next restart.
        suite_ += sep - p;
        if (suite_ > kPlusLongueSuite)
            refuserSansSeparateur();
        // No separator before the limit: the count is left standing for the next chunk.
        if (sep == limite)
            break;
        suite_ = 0;
        p = sep + 1;
    }
    if (zero)
        refuserBinaire();
}

void GardeDuCorps::refuserBinaire() const
{
    // 0x47 opens every packet of an MPEG transport stream.
    const QString indice = premierOctet_ == 0x47 ? QStringLiteral(" (un flux vidéo ?)") : QString();
    throw CorpsRefuse(messages(forme_).binaire.arg(indice));
}

void GardeDuCorps::refuserSansSeparateur() const { throw CorpsRefuse(messages(forme_).separateur); }

qint64 lireCorpsSousGarde(FluxHttp &flux, GardeDuCorps &garde, const std::function<void(QByteArrayView)> &puits,
                          const std::function<QString(qint64 ko, const QString &refus)> &ligneDeRefus)
{
    // The lambdas hold references to the stream, which is enough as they are only used during this
    // call.
    return lireCorpsSousGarde([&flux] { return flux.suivant(); }, [&flux] { flux.fermer(); }, garde, puits,
                              ligneDeRefus);
}

qint64 lireCorpsSousGarde(const std::function<std::optional<QByteArray>()> &suivant,
                          const std::function<void()> &couper, GardeDuCorps &garde,
                          const std::function<void(QByteArrayView)> &puits,
                          const std::function<QString(qint64 ko, const QString &refus)> &ligneDeRefus)
{
    try {
        while (const std::optional<QByteArray> morceau = suivant()) {
            // The guard goes first, so a refused chunk never reaches the sink; the chunks before
            // it already have, and the sink's owner must be ready to drop them.
            garde.bloc(*morceau);
            puits(*morceau);
        }
    } catch (const CorpsRefuse &refus) {
        couper();
        // The size logged includes the refused chunk, since the guard counts before it checks.
        torvJournal(ligneDeRefus(garde.recus() / 1024, refus.message()));
        throw;
    } catch (...) {
        // Failures of the source or of the sink also cut the transfer, but write no refusal line;
        // the rethrow keeps their type.
        couper();
        throw;
    }
    return garde.recus();
}

QString debutDeReponseEtrangere(QString texte, const QStringList &secrets)
{
    // Masked before the cut: a secret split at the 80th character would no longer be recognised
    // whole, and its beginning would be shown.
    texte = masquerSecrets(std::move(texte), secrets);
    QString debut = reduireBlancsEcma(trimEcma(texte));
    if (debut.size() > 80)
        debut.truncate(80);
    return debut;
}

} // namespace quelso
