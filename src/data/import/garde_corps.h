#pragma once
// The body guard of downloaded playlists and guides. Providers that are out of
// service, blocked or expired often answer with something else than what was
// asked: an endless stream, a video stream, a gzip file, an HTML page. The
// guard looks at each chunk as it arrives and refuses the body as soon as it
// cannot be what was asked for, so that the download stops early and the
// catalogue or guide in base stays as it was. It keeps no copy of the body and
// uses constant memory.
#include "core/erreur.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelso {

class FluxHttp;

// What the body must be.
enum class FormeDeCorps { m3u, xmltv };

// "FormeDeCorps.m3u", "FormeDeCorps.xmltv".
QString texteDeForme(FormeDeCorps forme);

// A refused body; its text is the message for the user.
class CorpsRefuse : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("CorpsRefuse"); }
};

class GardeDuCorps {
public:
    static constexpr qint64 kPlafondListe = 536870912;  // 512 MiB, a playlist
    static constexpr qint64 kPlafondGuide = 2147483648; // 2048 MiB, a guide
    // The longest run without a line end (playlist) or a "<" (guide).
    static constexpr qint64 kPlusLongueSuite = 1048576;

    GardeDuCorps(FormeDeCorps forme, qint64 plafond);
    // The guards of the two users: a playlist, a guide.
    static GardeDuCorps pourListe() { return {FormeDeCorps::m3u, kPlafondListe}; }
    static GardeDuCorps pourGuide() { return {FormeDeCorps::xmltv, kPlafondGuide}; }

    // The next chunk of the body, in download order: returns when it is
    // acceptable, throws `CorpsRefuse` otherwise. The caller keeps the chunk.
    void bloc(QByteArrayView morceau);

    FormeDeCorps forme() const { return forme_; }
    qint64 plafond() const { return plafond_; }
    qint64 recus() const { return recus_; }
    // Bytes since the last separator.
    qint64 suite() const { return suite_; }
    // The body's first byte, -1 before it.
    int premierOctet() const { return premierOctet_; }

private:
    [[noreturn]] void refuserBinaire() const;
    [[noreturn]] void refuserSansSeparateur() const;

    FormeDeCorps forme_;
    qint64 plafond_;
    qint64 recus_ = 0;
    qint64 suite_ = 0;
    int premierOctet_ = -1;
};

// Reads the whole body of `flux` through `garde`, handing each accepted chunk
// to `puits`; returns the bytes received. When the guard refuses, the transfer
// fails or `puits` throws, the connection is cut at once; a refusal is logged
// with `ligneDeRefus(kibioctets recus, message)`, then the failure goes on.
qint64 lireCorpsSousGarde(FluxHttp &flux, GardeDuCorps &garde, const std::function<void(QByteArrayView)> &puits,
                          const std::function<QString(qint64 ko, const QString &refus)> &ligneDeRefus);
// The same over any source of chunks (a local file): `suivant` gives the next
// chunk or nothing at the end, `couper` drops the source.
qint64 lireCorpsSousGarde(const std::function<std::optional<QByteArray>()> &suivant,
                          const std::function<void()> &couper, GardeDuCorps &garde,
                          const std::function<void(QByteArrayView)> &puits,
                          const std::function<QString(qint64 ko, const QString &refus)> &ligneDeRefus);

// The start of an answer that is not what was asked, as log lines show it:
// the secrets masked ("***", a blocking page may echo the address it was
// asked for), trimmed, each white-space run made one blank, at most 80
// characters.
QString debutDeReponseEtrangere(QString texte, const QStringList &secrets);

} // namespace quelso
