#pragma once
// A live channel as panels serve one, for loopback servers: an HLS playlist
// whose window slides over 6 s MPEG-TS segments and never ends, and the same
// pictures as one endless MPEG-TS stream sent at the pace of its clock. Both
// follow one clock started when the channel is made, as a channel on air does;
// the clip loops, and the playlist marks each loop with a discontinuity.
#include <QString>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace httplib {
struct Response;
}

namespace quelso::test {

class DirectEnBoucle {
public:
    struct Options {
        int segmentS = 6;
        // The clip's length, in segments: the channel loops over them.
        int segments = 10;
        // Segments a playlist lists.
        int fenetre = 4;
        // A lavfi source; key frames every second whatever its rate.
        QString video = QStringLiteral("testsrc2=size=320x180:rate=25");
    };

    // Makes the segments in `dossier` with ffmpeg; throws when it fails.
    explicit DirectEnBoucle(const QString &dossier);
    DirectEnBoucle(const QString &dossier, const Options &options);
    ~DirectEnBoucle();
    DirectEnBoucle(const DirectEnBoucle &) = delete;
    DirectEnBoucle &operator=(const DirectEnBoucle &) = delete;

    // The playlist on air: its last `fenetre` finished segments, each named
    // `prefixe` + its media sequence number + ".ts".
    std::string liste(const std::string &prefixe) const;
    // The bytes of the segment of that media sequence number; empty when it
    // is not on air yet.
    std::string segment(long numero) const;
    // Answers with the endless stream: at once from the start of the segment
    // on air up to the present (the panel's buffer, which begins on a key
    // frame), then at the pace of the clock, until the client goes or `arreter`.
    void servirLeFlux(httplib::Response &reponse) const;
    // Ends every endless answer (before the server stops).
    void arreter() { arrete_ = true; }

    // MPEG-TS bytes without the packets of the video stream (PID 0x100, as
    // ffmpeg numbers it): the stream's table still announces a picture, and
    // none ever comes, as on a channel whose picture the panel lost.
    static std::string sansLaVideo(const std::string &ts);

private:
    long enCours() const;
    const std::string &octetsDe(long numero) const;

    Options options_;
    std::chrono::steady_clock::time_point origine_;
    std::vector<std::string> segments_;
    mutable std::atomic_bool arrete_ = false;
};

} // namespace quelso::test
