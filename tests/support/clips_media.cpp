/*
 * Makes test clips by running the ffmpeg command on generated pictures and tones. Each builder
 * first writes the side files it needs (subtitles, chapters), then lists the inputs, the maps, the
 * per-stream options and the output, in that order, and blocks until ffmpeg ends. The -map numbers
 * are the positions of the -i arguments, so adding or moving an input means renumbering the maps
 * after it. The picture subtitles are assembled here byte by byte, then converted by ffmpeg.
 * Failures are thrown as std::runtime_error.
 */
#include "support/clips_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace quelso::test {
namespace {

// The file is closed, and so flushed, when this returns: ffmpeg, started later, finds it whole.
void ecrire(const QString &chemin, const QByteArray &contenu)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenu) != contenu.size())
        throw std::runtime_error("clip source file");
}

void lancerFfmpeg(const QStringList &args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // A missing ffmpeg, a run longer than two minutes, a crash and a non-zero exit code all end
    // here, with whatever ffmpeg wrote on its error output as the message.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
}

// Appends the low `octets` bytes of the value, highest first: 1280 on 2 bytes gives 05 00. Higher
// bits are dropped without notice, so the width must fit the value.
void grosBoutiste(QByteArray &b, quint32 valeur, int octets)
{
    for (int i = octets - 1; i >= 0; --i)
        b.append(char((valeur >> (8 * i)) & 0xff));
}

// Wraps a payload in the 13-byte PGS header: the mark, the display time, a decoding time left at
// zero, the type and the size. The size has two bytes, so a payload must stay under 65536 bytes.
QByteArray segmentPgs(quint8 type, quint32 pts, const QByteArray &charge)
{
    QByteArray s("PG");
    grosBoutiste(s, pts, 4);
    grosBoutiste(s, 0, 4);
    grosBoutiste(s, type, 1);
    grosBoutiste(s, quint32(charge.size()), 2);
    return s + charge;
}

// A picture subtitle stream (Blu-ray PGS, which ffmpeg can turn into DVD or
// DVB pictures): one opaque white band from `debutS` to `finS` on a 1280x720
// frame.
QByteArray flotPgs(int debutS, int finS)
{
    constexpr quint32 l = 400, h = 60, x = 440, y = 600;
    // PGS times count ticks of a 90 kHz clock: second 1 is 90000.
    const quint32 debut = quint32(debutS) * 90000, fin = quint32(finS) * 90000;
    // The picture's description: with the object it shows the band, without it the object count is
    // 0 and the screen is cleared. The number goes up by one from one composition to the next.
    auto composition = [&](quint32 numero, bool avecObjet) {
        QByteArray p;
        grosBoutiste(p, 1280, 2);
        grosBoutiste(p, 720, 2);
        grosBoutiste(p, 0x10, 1);
        grosBoutiste(p, numero, 2);
        grosBoutiste(p, avecObjet ? 0x80 : 0x00, 1); // epoch start, or a normal update
        grosBoutiste(p, 0, 1);
        grosBoutiste(p, 0, 1);
        grosBoutiste(p, avecObjet ? 1 : 0, 1);
        if (avecObjet) {
            // Object 0 in window 0: these ids must match the ones written in `objet` and `fenetre`
            // below.
            grosBoutiste(p, 0, 2);
            grosBoutiste(p, 0, 1);
            grosBoutiste(p, 0, 1);
            grosBoutiste(p, x, 2);
            grosBoutiste(p, y, 2);
        }
        return p;
    };
    // A single window, number 0, covering exactly the band, since the object is placed at the same
    // x and y.
    QByteArray fenetre;
    grosBoutiste(fenetre, 1, 1);
    grosBoutiste(fenetre, 0, 1);
    for (quint32 v : {x, y, l, h})
        grosBoutiste(fenetre, v, 2);
    const QByteArray palette = QByteArray::fromHex("0000" "0010808000" "01eb8080ff");
    // One line of the band, run-length coded in 6 bytes. The run length shares its two bytes with
    // the two flag bits on top, so it must stay below 16384: 0xC000 | 400 is 0xC190.
    QByteArray ligne;
    grosBoutiste(ligne, 0, 1);
    grosBoutiste(ligne, 0xC000 | l, 2); // a run of `l` pixels of colour 1
    grosBoutiste(ligne, 1, 1);
    grosBoutiste(ligne, 0, 2);          // end of line
    const QByteArray image = ligne.repeated(h);
    QByteArray objet;
    grosBoutiste(objet, 0, 2);
    grosBoutiste(objet, 0, 1);
    grosBoutiste(objet, 0xC0, 1);
    // The announced length also counts the width and height that follow, 2 bytes each: 60 lines of
    // 6 bytes make 360, so 364 is written.
    grosBoutiste(objet, quint32(image.size() + 4), 3);
    grosBoutiste(objet, l, 2);
    grosBoutiste(objet, h, 2);
    objet += image;
    // Two display sets, each closed by an end segment (0x80). The first brings window, palette and
    // object and shows the band at `debut`; the second, with no object, takes it away at `fin`.
    // Without the second the band would have no end of its own.
    return segmentPgs(0x16, debut, composition(0, true)) + segmentPgs(0x17, debut, fenetre)
        + segmentPgs(0x14, debut, palette) + segmentPgs(0x15, debut, objet) + segmentPgs(0x80, debut, {})
        + segmentPgs(0x16, fin, composition(1, false)) + segmentPgs(0x17, fin, fenetre)
        + segmentPgs(0x80, fin, {});
}

} // namespace

// Both subtitle sources are written whatever tracks are asked for, and are named after the clip,
// so clips made in one folder need different names.
QString fabriquerClipAPistes(const QString &dossier, const QString &nom, const OptionsDeClipAPistes &o)
{
    const QDir d(dossier);
    const QString sortie = QDir::cleanPath(d.absoluteFilePath(nom));
    const QString duree = QString::number(o.dureeS);
    const QString srt = d.absoluteFilePath(nom + QStringLiteral(".srt"));
    const QString pgs = d.absoluteFilePath(nom + QStringLiteral(".sup"));
    // The text shows from second 1 to one second before the end: a 10 s clip gives 00:00:09,000.
    // Only the seconds field is filled in, so the length must lie between 3 and 60 s.
    ecrire(srt, "1\n00:00:01,000 --> 00:00:" + QByteArray::number(o.dureeS - 1).rightJustified(2, '0')
                    + ",000\nBonjour\n");
    ecrire(pgs, flotPgs(1, o.dureeS - 1));

    // The subtitle files keep their own times.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-copyts"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), o.video};
    // Each track has its own pitch: 440 Hz for the first, 880 Hz for the second.
    for (int i = 0; i < o.audios.size(); ++i)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:duration=%2").arg(440 * (i + 1)).arg(duree);
    // One input per track, even when several tracks read the same file: the numbering below counts
    // on it. Every sort but srt starts from the PGS pictures.
    for (const SousTitreDeClip &s : o.sousTitres)
        args << QStringLiteral("-i") << (s.sorte == QLatin1String("srt") ? srt : pgs);
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    // Input 0 is the video, then come the audios, then the subtitles, as they were added above.
    // With two audios, the subtitles start at input 3.
    int entree = 1;
    for (int i = 0; i < o.audios.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(entree++);
    for (int i = 0; i < o.sousTitres.size(); ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:s").arg(entree++);
    // Here `i` counts the output streams of one kind, from 0, not the inputs. An empty language or
    // title adds no tag.
    auto etiquettes = [&](const QString &genre, int i, const QString &langue, const QString &titre) {
        if (!langue.isEmpty())
            args << QStringLiteral("-metadata:s:%1:%2").arg(genre).arg(i) << QStringLiteral("language=") + langue;
        if (!titre.isEmpty())
            args << QStringLiteral("-metadata:s:%1:%2").arg(genre).arg(i) << QStringLiteral("title=") + titre;
    };
    for (int i = 0; i < o.audios.size(); ++i)
        etiquettes(QStringLiteral("a"), i, o.audios[i].langue, o.audios[i].titre);
    for (int i = 0; i < o.sousTitres.size(); ++i) {
        const SousTitreDeClip &s = o.sousTitres[i];
        etiquettes(QStringLiteral("s"), i, s.langue, s.titre);
        // Any sort other than srt and dvd is encoded as DVB.
        const QString codec = s.sorte == QLatin1String("srt")   ? QStringLiteral("srt")
                              : s.sorte == QLatin1String("dvd") ? QStringLiteral("dvdsub")
                                                                : QStringLiteral("dvbsub");
        args << QStringLiteral("-c:s:%1").arg(i) << codec;
        if (s.parDefaut)
            args << QStringLiteral("-disposition:s:%1").arg(i) << QStringLiteral("default");
    }
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (!o.audios.isEmpty())
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    // The container is named outright, so the extension of `nom` does not choose it.
    args << QStringLiteral("-t") << duree << QStringLiteral("-f") << QStringLiteral("matroska") << sortie;
    lancerFfmpeg(args);
    // The engine would load a subtitle file beside the clip as a track of its own.
    QFile::remove(srt);
    QFile::remove(pgs);
    return sortie;
}

QString fabriquerClip(const QString &dossier, const QString &nom, const OptionsDeClip &o)
{
    const QDir d(dossier);
    const QString sortie = QDir::cleanPath(d.absoluteFilePath(nom));
    const QString duree = QString::number(o.dureeS);
    QStringList args{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     o.video};
    for (int i = 0; i < o.pistesAudio; ++i)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:duration=%2").arg(440 * (i + 1)).arg(duree);
    // Stays at -1 when there are no chapters, and -map_chapters is then left out.
    int entreeMeta = -1;
    if (o.chapitres > 0 || !o.chapitresTitres.isEmpty()) {
        const QString meta = d.absoluteFilePath(nom + QStringLiteral(".chapitres.txt"));
        QFile f(meta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("chapters file");
        QByteArray texte = ";FFMETADATA1\n";
        const qint64 pas = o.dureeS * 1000LL / o.chapitres;
        const qsizetype titres = o.chapitresTitres.size();
        // Even chapters, used only when no titles are given. The last one ends at the clip's end
        // to absorb the rounding: 3 chapters in 10 s have a step of 3333 ms, and the third runs
        // from 6666 to 10000.
        for (int c = 0; c < o.chapitres && titres == 0; ++c)
            texte += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(c * pas) + "\nEND="
                + QByteArray::number(c + 1 == o.chapitres ? o.dureeS * 1000LL : (c + 1) * pas) + "\ntitle=Chapitre "
                + QByteArray::number(c + 1) + "\n";
        // Titled chapters give their start in seconds, and each ends where the next begins, so
        // they must come in rising order.
        for (qsizetype c = 0; c < titres; ++c)
            texte += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(o.chapitresTitres[c].first * 1000LL)
                + "\nEND="
                + QByteArray::number(c + 1 == titres ? o.dureeS * 1000LL : o.chapitresTitres[c + 1].first * 1000LL)
                + "\ntitle=" + o.chapitresTitres[c].second.toUtf8() + "\n";
        f.write(texte);
        // Closed now so that the text is on disk before ffmpeg reads it.
        f.close();
        // The chapters come after the video and the audios: with two audio tracks they are input
        // 3.
        entreeMeta = 1 + o.pistesAudio;
        args << QStringLiteral("-i") << meta;
    }
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    for (int i = 0; i < o.pistesAudio; ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
    if (entreeMeta >= 0)
        args << QStringLiteral("-map_chapters") << QString::number(entreeMeta);
    // Only the first four tracks get a language; later ones carry no tag.
    const char *langues[] = {"fra", "eng", "deu", "spa"};
    for (int i = 0; i < o.pistesAudio && i < 4; ++i)
        args << QStringLiteral("-metadata:s:a:%1").arg(i) << QStringLiteral("language=") + QLatin1String(langues[i]);
    // With -g 25 there are at most 25 pictures from one key frame to the next, one second at 25
    // pictures per second.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-g") << QStringLiteral("25");
    if (o.pistesAudio > 0)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << QStringLiteral("-t") << duree;
    // No container is named for mp4, so ffmpeg picks it from the extension of `nom`. The faststart
    // flag puts the index ahead of the media data, so a reader need not fetch the end first. Any
    // other format gives MPEG-TS.
    if (o.format == QLatin1String("mp4"))
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    else
        args << QStringLiteral("-f") << QStringLiteral("mpegts");
    args << sortie;

    lancerFfmpeg(args);
    return sortie;
}

QStringList fabriquerSegmentsDeDirect(const QString &dossier, const QString &nom, int segmentS, int nombre,
                                      const QString &video)
{
    const QDir d(dossier);
    const QString duree = QString::number(segmentS * nombre);
    // ffmpeg replaces %03d with the segment's number, from 0, so neither the folder nor `nom` may
    // hold a % of its own.
    const QString modele = QDir::cleanPath(d.absoluteFilePath(nom + QStringLiteral("%03d.ts")));
    // A key frame every second, whatever the rate: every cut falls on one,
    // so each segment starts on a picture of its own.
    lancerFfmpeg({QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video,
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=") + duree, QStringLiteral("-map"),
                  QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-force_key_frames"),
                  QStringLiteral("expr:gte(t,n_forced)"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-t"), duree, QStringLiteral("-f"), QStringLiteral("segment"),
                  QStringLiteral("-segment_time"), QString::number(segmentS), QStringLiteral("-segment_format"),
                  QStringLiteral("mpegts"), modele});
    QStringList chemins;
    for (int i = 0; i < nombre; ++i) {
        // Rebuilds the name ffmpeg gave: segment 7 ends in 007.ts.
        const QString chemin = QString(modele).replace(QStringLiteral("%03d"), QString::number(i).rightJustified(3, u'0'));
        // A cut that yields too few files throws here, so a returned list has exactly `nombre`
        // paths, in playing order.
        if (!QFile::exists(chemin))
            throw std::runtime_error("ffmpeg: segment " + chemin.toStdString() + " missing");
        chemins << chemin;
    }
    return chemins;
}

} // namespace quelso::test
