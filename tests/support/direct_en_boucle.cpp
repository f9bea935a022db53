/*
 * Simulates a live channel from clip segments held in memory, with no thread of its own. The
 * segment on air is worked out from the time elapsed since `origine_` whenever it is needed, so
 * the playlist, the single segments and the endless stream agree without shared progress. Sequence
 * numbers grow without end, and a modulo maps them back to the looping clip.
 */
#include "support/direct_en_boucle.h"

#include "support/clips_media.h"

#include <QFile>

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

namespace quelso::test {

DirectEnBoucle::DirectEnBoucle(const QString &dossier) : DirectEnBoucle(dossier, Options{}) {}

DirectEnBoucle::DirectEnBoucle(const QString &dossier, const Options &options) : options_(options)
{
    for (const QString &chemin : fabriquerSegmentsDeDirect(dossier, QStringLiteral("direct"), options_.segmentS,
                                                           options_.segments, options_.video)) {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("segment " + chemin.toStdString());
        segments_.push_back(f.readAll().toStdString());
    }
    // On air since a whole window: the first playlist already lists `fenetre` segments.
    origine_ = std::chrono::steady_clock::now() - std::chrono::seconds(options_.segmentS * options_.fenetre);
}

DirectEnBoucle::~DirectEnBoucle() { arreter(); }

long DirectEnBoucle::enCours() const
{
    // Also the count of finished segments. With 6 s segments and a window of 4, it is 4 at
    // creation and, 7 s later, 31000 / 6000 = 5.
    const auto ecoule = std::chrono::steady_clock::now() - origine_;
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(ecoule).count() / (options_.segmentS * 1000LL));
}

const std::string &DirectEnBoucle::octetsDe(long numero) const
{
    return segments_[std::size_t(numero % long(segments_.size()))];
}

std::string DirectEnBoucle::liste(const std::string &prefixe) const
{
    const long fin = enCours();
    const long debut = fin - options_.fenetre;
    // A loop boundary inside the window gets a tag; one at its head or before it is counted in the
    // discontinuity sequence instead. With 10 segments, window 8 to 11 has sequence 0 and a tag
    // before 10; window 10 to 13 has sequence 1 and no tag.
    const long tours = long(segments_.size());
    std::string s = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(options_.segmentS)
                    + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(debut)
                    + "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(debut / tours) + "\n";
    for (long n = debut; n < fin; ++n) {
        // The clip starts again: its timestamps go back.
        if (n > debut && n % tours == 0)
            s += "#EXT-X-DISCONTINUITY\n";
        s += "#EXTINF:" + std::to_string(options_.segmentS) + ".000,\n" + prefixe + std::to_string(n) + ".ts\n";
    }
    return s;
}

std::string DirectEnBoucle::sansLaVideo(const std::string &ts)
{
    std::string reste;
    reste.reserve(ts.size());
    for (std::size_t i = 0; i + 188 <= ts.size(); i += 188) {
        // The PID is 13 bits: the low 5 of the second byte, then the third. Bytes 0x41 0x00 give
        // 0x100. This needs `ts` to start on a packet boundary.
        const auto pid = ((unsigned(static_cast<unsigned char>(ts[i + 1])) & 0x1F) << 8)
                         | unsigned(static_cast<unsigned char>(ts[i + 2]));
        if (pid != 0x100)
            reste.append(ts, i, 188);
    }
    return reste;
}

std::string DirectEnBoucle::segment(long numero) const
{
    // The segment still on air is refused too, as the playlist stops just before it. Numbers that
    // have left the window are still answered.
    if (numero < 0 || numero >= enCours())
        return {};
    return octetsDe(numero);
}

void DirectEnBoucle::servirLeFlux(httplib::Response &reponse) const
{
    using namespace std::chrono;
    struct Envoi {
        long numero;
        std::size_t envoyes = 0;
    };
    // Shared because the provider is called again and again and must find its progress each time;
    // each answer has its own.
    auto envoi = std::make_shared<Envoi>(Envoi{enCours()});
    reponse.set_chunked_content_provider("video/mp2t", [this, envoi](std::size_t, httplib::DataSink &sink) {
        if (arrete_ || !sink.is_writable())
            return false;
        // The part of the segment being sent that the clock has reached, in
        // whole MPEG-TS packets: all of it once its time is over.
        const std::string &octets = octetsDe(envoi->numero);
        const auto debut = origine_ + milliseconds(options_.segmentS * 1000LL * envoi->numero);
        const double ecoule = duration<double>(steady_clock::now() - debut).count() / options_.segmentS;
        std::size_t du = ecoule >= 1 ? octets.size() : std::size_t(double(octets.size()) * std::max(0.0, ecoule));
        // Two seconds into a 6 s segment of 1880 bytes, 626 bytes are due, cut to 564, or three
        // packets. A finished segment is not cut, so the equality below is reached whatever its
        // size.
        if (du < octets.size())
            du -= du % 188;
        if (du > envoi->envoyes) {
            if (!sink.write(octets.data() + envoi->envoyes, du - envoi->envoyes))
                return false;
            envoi->envoyes = du;
        }
        if (envoi->envoyes == octets.size()) {
            ++envoi->numero;
            envoi->envoyes = 0;
            // No pause here, so a client that lags gets the next segment's due bytes at once.
            return true;
        }
        // Paces the polling, and bounds how long a waiting answer takes to notice `arreter`.
        std::this_thread::sleep_for(milliseconds(40));
        return true;
    });
}

} // namespace quelso::test
