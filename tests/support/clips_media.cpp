#include "support/clips_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace quelso::test {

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
    int entreeMeta = -1;
    if (o.chapitres > 0) {
        const QString meta = d.absoluteFilePath(nom + QStringLiteral(".chapitres.txt"));
        QFile f(meta);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("chapters file");
        QByteArray texte = ";FFMETADATA1\n";
        const qint64 pas = o.dureeS * 1000LL / o.chapitres;
        for (int c = 0; c < o.chapitres; ++c)
            texte += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(c * pas) + "\nEND="
                + QByteArray::number(c + 1 == o.chapitres ? o.dureeS * 1000LL : (c + 1) * pas) + "\ntitle=Chapitre "
                + QByteArray::number(c + 1) + "\n";
        f.write(texte);
        f.close();
        entreeMeta = 1 + o.pistesAudio;
        args << QStringLiteral("-i") << meta;
    }
    args << QStringLiteral("-map") << QStringLiteral("0:v");
    for (int i = 0; i < o.pistesAudio; ++i)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i + 1);
    if (entreeMeta >= 0)
        args << QStringLiteral("-map_chapters") << QString::number(entreeMeta);
    const char *langues[] = {"fra", "eng", "deu", "spa"};
    for (int i = 0; i < o.pistesAudio && i < 4; ++i)
        args << QStringLiteral("-metadata:s:a:%1").arg(i) << QStringLiteral("language=") + QLatin1String(langues[i]);
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-g") << QStringLiteral("25");
    if (o.pistesAudio > 0)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << QStringLiteral("-t") << duree;
    if (o.format == QLatin1String("mp4"))
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    else
        args << QStringLiteral("-f") << QStringLiteral("mpegts");
    args << sortie;

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
    return sortie;
}

} // namespace quelso::test
