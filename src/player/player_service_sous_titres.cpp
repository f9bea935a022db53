// Who paints the current subtitle, kept in step with the engine.
#include "player/player_service.h"

namespace quelso {
namespace {

// The engine's own display is on only when the engine paints the subtitle; any other painter needs
// it hidden, or the text could appear twice.
QString versOui(RenduSousTitre rendu)
{
    return rendu == RenduSousTitre::moteur ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

// An equal state is swallowed here, so repeated engine events don't wake the listeners of the
// signal.
void PlayerService::publierEtatSousTitre(const EtatSousTitre &etat)
{
    if (etat == etatSousTitre_)
        return;
    etatSousTitre_ = etat;
    emit etatSousTitreChange();
}

void PlayerService::surPistesMoteur()
{
    // The returned tasks are not awaited: a QCoro task starts at the call and carries on alone
    // after its first suspension. The trace of the list therefore doesn't wait for either re-read,
    // and both catch read failures themselves.
    relireAid();
    if (moteur_)
        tracerPistesSousTitres(moteur_->pistesSousTitres());
    surSousTitreMoteur();
}

void PlayerService::surSousTitreMoteur() { relireSid(); }

// Asks the engine only until a version is obtained, then answers from the stored result. A failing
// `lire` throws through to the caller.
QCoro::Task<std::optional<BinaireMpv>> PlayerService::binaireDuMoteur(LecteurDePropriete lire)
{
    if (binaireConnu_)
        co_return binaire_;
    const QPointer<PlayerService> vivant(this);
    QCoro::Task<QString> lectureMpv = lire(QStringLiteral("mpv-version"));
    const std::optional<QString> versionMpv = net(co_await std::move(lectureMpv));
    QCoro::Task<QString> lectureFfmpeg = lire(QStringLiteral("ffmpeg-version"));
    const std::optional<QString> versionFfmpeg = net(co_await std::move(lectureFfmpeg));
    // Without a version the build stays unknown, and the next reading asks again.
    if (!versionMpv || !vivant)
        co_return std::nullopt;
    surBinaireLu(versionFfmpeg, versionMpv);
    co_return binaire_;
}

void PlayerService::surBinaireLu(const std::optional<QString> &versionFfmpeg, const std::optional<QString> &versionMpv)
{
    if (binaireConnu_)
        return;
    // The flag is separate from `binaire_` so that an empty result also counts as settled. Two
    // readings may overlap; the first to arrive here wins and the build is traced once.
    binaireConnu_ = true;
    binaire_ = binaireLivre(versionFfmpeg, versionMpv);
    trace(traceBinaire(binaire_, versionFfmpeg, versionMpv));
}

// Reads the properties one after the other and catches nothing: an exception from `lire` ends the
// whole reading, which `relireSid` turns into no state. `binaire` and `demuxeur` keep their
// defaults when the codec doesn't need them.
QCoro::Task<LectureSousTitre> PlayerService::lireSousTitreAuMoteur(LecteurDePropriete lire)
{
    LectureSousTitre l;
    const QPointer<PlayerService> vivant(this);
    QCoro::Task<QString> sid = lire(QStringLiteral("sid"));
    l.sid = net(co_await std::move(sid));
    QCoro::Task<QString> codec = lire(QStringLiteral("current-tracks/sub/codec"));
    l.codec = net(co_await std::move(codec));
    // The build and the demuxer matter only for codecs that some build cannot parse.
    if (vivant && codecSousCondition(l.codec)) {
        QCoro::Task<std::optional<BinaireMpv>> binaire = binaireDuMoteur(lire);
        l.binaire = co_await std::move(binaire);
        QCoro::Task<QString> demuxeur = lire(QStringLiteral("current-demuxer"));
        l.demuxeur = net(co_await std::move(demuxeur));
    }
    co_return l;
}

QCoro::Task<std::optional<EtatSousTitre>> PlayerService::relireSid()
{
    const QPointer<MoteurLecteur> moteur = moteur_;
    if (!moteur)
        co_return std::nullopt;
    const QPointer<PlayerService> vivant(this);
    // Each re-read takes a number, and only the newest may publish. If number 5 is still waiting
    // when 6 starts, 5 finds 6 in the member, publishes nothing and writes nothing, yet still
    // returns its own state to its caller.
    const int generation = ++generationSousTitre_;
    LectureSousTitre lecture;
    try {
        // The engine is checked at each property because it can vanish between two reads; the
        // exception then ends the reading through the catch below.
        QCoro::Task<LectureSousTitre> t = lireSousTitreAuMoteur([moteur](QString nom) -> QCoro::Task<QString> {
            if (!moteur)
                throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
            return moteur->lirePropriete(std::move(nom));
        });
        lecture = co_await std::move(t);
    } catch (...) {
        co_return std::nullopt;
    }
    // Without a "sid", or with another engine in place, the last published state stays as it was.
    if (!vivant || !lecture.sid || !moteur || moteur != moteur_)
        co_return std::nullopt;

    QHash<QString, QString> codecs;
    for (const PisteMoteur &p : moteur->pistesSousTitres())
        codecs.insert(p.id, p.codec);
    const EtatSousTitre etat = releveSousTitre(lecture.binaire, lecture.codec, codecs, lecture.demuxeur,
                                               moteur->sousTitreCourant(), lecture.sid);
    if (generation == generationSousTitre_ && surReleveSousTitre(etat)) {
        // Recorded before the write is awaited, so a re-read that overlaps it compares with the
        // value already on its way and doesn't send it twice. The local copy keeps the trace right
        // if the member changes meanwhile.
        visibiliteEcrite = versOui(etat.rendu);
        const QString valeur = visibiliteEcrite;
        try {
            co_await moteur->ecrirePropriete(QStringLiteral("sub-visibility"), valeur);
        } catch (...) {
            if (vivant)
                trace(QStringLiteral("pistes: sub-visibility=") + valeur + QStringLiteral(" REFUSEE par mpv"));
        }
    }
    co_return etat;
}

bool PlayerService::surReleveSousTitre(const EtatSousTitre &etat)
{
    const EtatSousTitre avant = etatSousTitre_;
    const bool change = etat.sid != avant.sid || etat.codec != avant.codec || etat.rendu != avant.rendu;
    const bool calme = etat.sid == QStringLiteral("no") && etat.rendu == RenduSousTitre::quelso;
    // Going from no known "sid" to "no" painted by quelso is the ordinary start with subtitles off
    // and isn't traced. Going from "2" to "no" is.
    if (change && !(!avant.sid && calme))
        trace(QStringLiteral("pistes: mpv joue ") + etat.trace());
    // A refusal is traced when the refused id is new, not at each re-read that still reports it.
    // The two forms tell an engine refusal from a build that lacks the parser.
    if (etat.sidRefuse && etat.sidRefuse != avant.sidRefuse) {
        const QString codec = etat.codecRefuse.value_or(QStringLiteral("?"));
        if (!etat.parseurAbsent)
            trace(QStringLiteral("pistes: REFUS mpv st=") + *etat.sidRefuse + QLatin1Char('/') + codec);
        else
            trace(QStringLiteral("pistes: REFUS binaire st=") + *etat.sidRefuse + QLatin1Char('/') + codec
                  + QStringLiteral(" demuxeur=") + etat.demuxeur.value_or(QStringLiteral("?"))
                  + QStringLiteral(" parseur ") + *etat.parseurAbsent + QStringLiteral(" absent"));
    }
    publierEtatSousTitre(etat);
    // Compared with the last value written rather than with the previous state, because
    // `poserSousTitre` may have written "no" in between. If the engine paints and "no" was last
    // written, the result is true and the caller writes "yes".
    return versOui(etat.rendu) != visibiliteEcrite;
}

// The order matters: hide the old picture, switch, re-read, then report a refusal. The engine is a
// parameter so that `applyRememberedTracks` keeps to the one it searched.
QCoro::Task<void> PlayerService::poserSousTitre(QPointer<MoteurLecteur> moteur, PisteMoteur piste)
{
    if (!moteur)
        co_return;
    const QPointer<PlayerService> vivant(this);
    // An image track's picture must not stay on screen over a text track.
    if (visibiliteEcrite == QLatin1String("yes") && !estCodecImage(piste.codec)) {
        visibiliteEcrite = QStringLiteral("no");
        try {
            co_await moteur->ecrirePropriete(QStringLiteral("sub-visibility"), QStringLiteral("no"));
        } catch (...) {
            if (vivant)
                trace(QStringLiteral("pistes: sub-visibility=no REFUSEE par mpv"));
        }
    }
    if (!vivant || !moteur)
        co_return;
    QCoro::Task<void> choix = attendre(QStringLiteral("sous-titre"), moteur->choisirSousTitre(piste.id));
    co_await std::move(choix);
    if (!vivant)
        co_return;
    // The re-read after the switch shows whether the engine really took the track, and turns
    // visibility back on if the engine is to paint it.
    const std::optional<EtatSousTitre> etat = co_await relireSid();
    if (!vivant)
        co_return;
    // An absent `sidRefuse` equals no id, so only a refusal of this very track reaches the hook,
    // not one left from another track.
    if (etat && etat->sidRefuse == piste.id && surSousTitreRefuse)
        appeler([&] { surSousTitreRefuse(piste); });
}

void PlayerService::oublierSousTitre()
{
    // Outdates every re-read still waiting, so a late answer can't publish over the blank state
    // set below.
    ++generationSousTitre_;
    visibiliteEcrite = QStringLiteral("no");
    journauxVus_.clear();
    // Lets the next list be traced even if its text equals the previous one.
    pistesTracees_.reset();
    publierEtatSousTitre(EtatSousTitre{});
}

void PlayerService::tracerPistesSousTitres(const QList<PisteMoteur> &pistes)
{
    QStringList textes;
    int images = 0;
    for (const PisteMoteur &p : pistes) {
        // The engine's pseudo-entries are not real tracks and would falsify the total.
        if (p.id == QLatin1String("auto") || p.id == QLatin1String("no"))
            continue;
        textes << p.id + QLatin1Char('/') + (p.langue.isEmpty() ? QStringLiteral("?") : p.langue) + QLatin1Char('/')
                + (p.codec.isEmpty() ? QStringLiteral("?") : p.codec);
        if (estCodecImage(p.codec))
            ++images;
    }
    // An empty list leaves `pistesTracees_` alone, so a list that empties and comes back unchanged
    // isn't traced twice.
    if (textes.isEmpty())
        return;
    const QString texte = textes.join(QLatin1Char(' '));
    if (texte == pistesTracees_)
        return;
    pistesTracees_ = texte;
    // With two tracks, one of them an image track, the line ends in "image=1/2".
    trace(QStringLiteral("pistes: st [") + texte + QStringLiteral("] image=") + QString::number(images)
          + QLatin1Char('/') + QString::number(textes.size()));
}

// Takes a non-blank "sub-start" as a line on screen; a failed read counts as none. No member is
// used after the wait, so the service itself needs no guard here.
QCoro::Task<bool> PlayerService::repliqueImageAEcran()
{
    const QPointer<MoteurLecteur> moteur = moteur_;
    if (!moteur)
        co_return false;
    try {
        const QString debut = co_await moteur->lirePropriete(QStringLiteral("sub-start"));
        co_return !debut.trimmed().isEmpty();
    } catch (...) {
        co_return false;
    }
}

} // namespace quelso
