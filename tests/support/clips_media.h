#pragma once
// Small media clips made by ffmpeg at test time, so that engine tests play
// real files without shipping any.
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace quelso::test {

struct OptionsDeClip {
    int dureeS = 12;
    // Chapters of equal length, titled "Chapitre 1", "Chapitre 2", ...
    int chapitres = 3;
    // Chapters by start (seconds) and title, in place of the equal ones.
    QList<std::pair<int, QString>> chapitresTitres;
    // Audio tracks, tagged "fra" then "eng".
    int pistesAudio = 2;
    // A lavfi video source or filter graph, e.g. "testsrc=size=320x240:rate=25".
    QString video = QStringLiteral("testsrc=size=320x240:rate=25");
    // "mp4" or "ts".
    QString format = QStringLiteral("mp4");
};

// Makes the clip `nom` in `dossier` and returns its absolute path; throws when
// ffmpeg fails.
QString fabriquerClip(const QString &dossier, const QString &nom, const OptionsDeClip &options = {});

struct PisteAudioDeClip {
    QString langue;
    QString titre;
};

// "srt" (text), "dvd" or "dvb" (pictures: a white band at the bottom).
struct SousTitreDeClip {
    QString sorte;
    QString langue;
    QString titre;
    // Marked as the default track, which the engine then picks by itself.
    bool parDefaut = false;
};

// A Matroska clip with tagged audio and subtitle tracks, in the order given;
// every subtitle track shows one line from 1 s on.
struct OptionsDeClipAPistes {
    int dureeS = 12;
    QString video = QStringLiteral("testsrc=size=1280x720:rate=10");
    QList<PisteAudioDeClip> audios;
    QList<SousTitreDeClip> sousTitres;
};

QString fabriquerClipAPistes(const QString &dossier, const QString &nom, const OptionsDeClipAPistes &options);

// A live channel's MPEG-TS segments of `segmentS` seconds each, `nombre` of
// them, cut from one clip of `video` with one audio track, a key frame every
// second: their timestamps follow on from one to the next. Their absolute
// paths, in order, named `nom` followed by their number; throws when ffmpeg fails.
QStringList fabriquerSegmentsDeDirect(const QString &dossier, const QString &nom, int segmentS, int nombre,
                                      const QString &video);

} // namespace quelso::test
