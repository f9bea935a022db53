// Track choice, remembered tracks and the engine's audio id.
#include "player/player_service.h"

#include <QCoroTimer>

namespace quelso {
namespace {

// With the default pause of 200 ms in `attenteDesPistes`, 40 looks make 40 × 200 = 8000 ms, the
// limit promised in the header. Changing either value moves that limit.
constexpr int essaisDesPistes = 40;

QString ouInconnu(const QString &texte, const char *repli = "?")
{
    return texte.isEmpty() ? QString::fromLatin1(repli) : texte;
}

// Replaces only an absent text: a present but empty one stays empty, unlike the overload above,
// which replaces empty text.
QString ouInconnu(const std::optional<QString> &texte, const char *repli)
{
    return texte ? *texte : QString::fromLatin1(repli);
}

// Splits one engine list into three lists of equal length and order, so the index that comes back
// points into `pistes` itself.
int indiceDans(const QList<PisteMoteur> &pistes, const std::optional<QString> &id,
               const std::optional<QString> &langue, const std::optional<QString> &titre)
{
    QStringList ids, langues, titres;
    for (const PisteMoteur &p : pistes) {
        ids << p.id;
        langues << p.langue;
        titres << p.titre;
    }
    return PlayerService::indiceDePisteVoulue(ids, langues, titres, id, langue, titre);
}

// "3/fre/VF", "2/eng" or "AUCUNE".
QString pistePosee(const std::optional<PisteMoteur> &p)
{
    if (!p)
        return QStringLiteral("AUCUNE");
    QString t = p->id + QLatin1Char('/') + ouInconnu(p->langue);
    if (!p->titre.isEmpty())
        t += QLatin1Char('/') + p->titre;
    return t;
}

} // namespace

// The weights make a matching title (4) beat id and language together (2 + 1 = 3), so a track that
// was renumbered is still found. Wanted id "3", language "fre", title "VF": a candidate 3/eng
// without title scores 2, a candidate 5/fre/VF scores 4 + 1 = 5 and wins.
int PlayerService::indiceDePisteVoulue(const QStringList &ids, const QStringList &langues, const QStringList &titres,
                                       const std::optional<QString> &id, const std::optional<QString> &langue,
                                       const std::optional<QString> &titre)
{
    int meilleur = -1;
    int meilleurScore = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const QString &candidat = ids.at(i);
        // "auto" and "no" compete only when that very id is wanted; an absent id compares unequal
        // to both, so a language or title can't select them.
        const bool pseudo = candidat == QLatin1String("auto") || candidat == QLatin1String("no");
        if (pseudo && candidat != id)
            continue;
        int score = 0;
        // `value(i)` gives an empty text past the end, so a shorter title or language list costs
        // points but never reads out of range.
        const QString t = titres.value(i);
        if (titre && !titre->isEmpty() && !t.isEmpty() && t.compare(*titre, Qt::CaseInsensitive) == 0)
            score += 4;
        if (id && candidat == *id)
            score += 2;
        if (langue && !langue->isEmpty() && langues.value(i) == *langue)
            score += 1;
        // The strict comparison keeps the earliest of equal scores and leaves −1 when every
        // candidate scored 0.
        if (score > meilleurScore) {
            meilleurScore = score;
            meilleur = i;
        }
    }
    return meilleur;
}

void PlayerService::tracerChoix(const QString &genre, const PisteMoteur &piste)
{
    trace(QStringLiteral("pistes: choix ") + genre + QLatin1Char('=') + piste.id + QLatin1Char('/')
          + ouInconnu(piste.langue) + QLatin1Char('/') + ouInconnu(piste.titre) + QStringLiteral(" memorise sous ")
          + cleDesPistes.value_or(QStringLiteral("AUCUNE CLE")));
}

// The choice is traced and remembered before the engine is touched, so it is kept even when
// `attach()` yields no engine.
QCoro::Task<void> PlayerService::setAudioTrack(PisteMoteur piste)
{
    tracerChoix(QStringLiteral("audio"), piste);
    if (cleDesPistes && memoriserPiste)
        appeler([&] { memoriserPiste(*cleDesPistes, QStringLiteral("audio"), piste.id, piste.langue, piste.titre); });
    attach();
    if (!moteur_)
        co_return;
    // The service can be destroyed while the engine switches. `attendre` is static and uses no
    // member, but `relireAid` does, hence the check after the wait.
    const QPointer<PlayerService> vivant(this);
    QCoro::Task<void> choix = attendre(QStringLiteral("piste audio"), moteur_->choisirPisteAudio(piste.id));
    co_await std::move(choix);
    if (vivant)
        co_await relireAid();
}

QCoro::Task<void> PlayerService::setSubtitleTrack(PisteMoteur piste)
{
    tracerChoix(QStringLiteral("st"), piste);
    if (cleDesPistes && memoriserPiste)
        appeler([&] { memoriserPiste(*cleDesPistes, QStringLiteral("sub"), piste.id, piste.langue, piste.titre); });
    attach();
    if (!moteur_)
        co_return;
    // Leaves the switch to `poserSousTitre`, which also handles visibility and reports a refused
    // track.
    auto pose = poserSousTitre(moteur_, std::move(piste));
    co_await std::move(pose);
}

QCoro::Task<void> PlayerService::relireAid()
{
    const QPointer<MoteurLecteur> moteur = moteur_;
    if (!moteur)
        co_return;
    const QPointer<PlayerService> vivant(this);
    QString lu;
    try {
        lu = co_await moteur->lirePropriete(QStringLiteral("aid"));
    } catch (...) {
        co_return;
    }
    // An answer from an engine that has since been released or replaced is dropped, so it can't
    // overwrite the id of the current one.
    if (!vivant || !moteur || moteur != moteur_)
        co_return;
    const std::optional<QString> id = net(lu);
    // `setAudioTrack` and the track events can both start a re-read for one switch; the one that
    // ends second finds the same id and neither traces nor calls `surAudioRelu` again.
    if (id == aidDuMoteur)
        co_return;
    aidDuMoteur = id;
    trace(QStringLiteral("pistes: mpv joue aid=") + id.value_or(QStringLiteral("-")));
    appeler(surAudioRelu);
}

QCoro::Task<void> PlayerService::applyRememberedTracks(std::optional<QString> idAudio,
                                                       std::optional<QString> langueAudio,
                                                       std::optional<QString> titreAudio,
                                                       std::optional<QString> idSousTitre,
                                                       std::optional<QString> langueSousTitre,
                                                       std::optional<QString> titreSousTitre)
{
    // A kind is restored only if its id was remembered: a language or title alone starts nothing.
    // This method never attaches an engine itself.
    if ((!idAudio && !idSousTitre) || !moteur_)
        co_return;
    const QPointer<MoteurLecteur> moteur = moteur_;
    const QPointer<PlayerService> vivant(this);
    // −2 means not requested, −1 requested but not listed yet, 0 or more an index. Only −1 keeps
    // the loop going, so a kind that was never requested doesn't hold up the other.
    int audio = -2;
    int sousTitre = -2;
    for (int essai = 0; essai < essaisDesPistes; ++essai) {
        audio = idAudio ? indiceDans(moteur->pistesAudio(), idAudio, langueAudio, titreAudio) : -2;
        sousTitre =
            idSousTitre ? indiceDans(moteur->pistesSousTitres(), idSousTitre, langueSousTitre, titreSousTitre) : -2;
        if (audio != -1 && sousTitre != -1)
            break;
        co_await QCoro::sleepFor(attenteDesPistes);
        if (!vivant || !moteur || moteur != moteur_)
            co_return;
    }

    // The lists are read again because the last pause may have followed the last look; the range
    // checks below cover a list that shrank meanwhile. If the looks ran out with audio = 1 and
    // subtitle = −1, the audio track is still applied and the subtitle left alone.
    const QList<PisteMoteur> pistesAudio = moteur->pistesAudio();
    const QList<PisteMoteur> pistesSousTitres = moteur->pistesSousTitres();
    std::optional<PisteMoteur> audioPosee;
    std::optional<PisteMoteur> sousTitrePose;
    if (audio >= 0 && audio < pistesAudio.size()) {
        audioPosee = pistesAudio.at(audio);
        QCoro::Task<void> choix =
            attendre(QStringLiteral("piste audio"), moteur->choisirPisteAudio(audioPosee->id));
        co_await std::move(choix);
        if (!vivant)
            co_return;
    }
    // The engine may have gone during the audio switch, so it is checked again; the traces below
    // still run in that case, from the copied lists.
    if (sousTitre >= 0 && sousTitre < pistesSousTitres.size() && moteur) {
        sousTitrePose = pistesSousTitres.at(sousTitre);
        co_await poserSousTitre(moteur, *sousTitrePose);
        if (!vivant)
            co_return;
    }

    // Three lines tell what was requested, what was listed and what was sent, for example "pose
    // audio=3/fre/VF st=AUCUNE". The last one names the track handed to the engine, not proof that
    // it switched, since `attendre` turns a failure into a log line.
    trace(QStringLiteral("pistes: demande audio=") + ouInconnu(idAudio, "-") + QLatin1Char('/')
          + ouInconnu(langueAudio, "?") + QStringLiteral(" st=") + ouInconnu(idSousTitre, "-") + QLatin1Char('/')
          + ouInconnu(langueSousTitre, "?"));
    QStringList dispo;
    for (const PisteMoteur &p : pistesSousTitres)
        dispo << p.id + QLatin1Char('/') + ouInconnu(p.langue) + QLatin1Char('/') + ouInconnu(p.titre, "-")
                + QLatin1Char('/') + ouInconnu(p.codec);
    trace(QStringLiteral("pistes: dispo st=[") + dispo.join(QLatin1Char(' ')) + QLatin1Char(']'));
    trace(QStringLiteral("pistes: pose audio=") + pistePosee(audioPosee) + QStringLiteral(" st=")
          + pistePosee(sousTitrePose));
}

} // namespace quelso
