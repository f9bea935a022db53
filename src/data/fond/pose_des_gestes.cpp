/*
 * Copies the pending writes to the worker, one request at a time, and removes from the journal
 * those the answer lists as handled. Waking starts the timer, each tick goes through `tenter`, and
 * `surReponse` either leaves the timer running for another try or stops it.
 */
#include "data/fond/pose_des_gestes.h"

#include "core/db.h"
#include "core/journal.h"

namespace quelso {

ResultatDePose PoserGestes::executer(EnvironnementDeFond &env)
{
    return poserLeCarnet(env.db.connexion(), gestes, QStringLiteral("isolat"), 0, seance);
}

PoseDesGestes::PoseDesGestes(TorvDb &db, ExecuteurDeFond &executeur, FournisseurDeContexte contexte,
                             std::chrono::milliseconds periode)
    : db_(db), executeur_(executeur), contexte_(std::move(contexte))
{
    minuterie_.setInterval(periode);
    minuterie_.setTimerType(Qt::PreciseTimer);
    connect(&minuterie_, &QTimer::timeout, this, [this] { tenter(); });
}

PoseDesGestes::~PoseDesGestes() = default;

void PoseDesGestes::reveiller()
{
    if (arrete_ || minuterie_.isActive())
        return;
    tentatives_ = 0;
    // Started before the first try, because `tenter` stops the timer when the journal turns out
    // empty.
    minuterie_.start();
    tenter();
}

void PoseDesGestes::arreter()
{
    arrete_ = true;
    dormir();
}

void PoseDesGestes::tenter()
{
    // With an answer taking 150 ms, the ticks at 60 and 120 stop here and the one at 180 sends
    // what is left.
    if (enVol_ || arrete_)
        return;
    std::vector<GesteDiffere> gestes = db_.gestesAPoser();
    if (gestes.empty()) {
        dormir();
        return;
    }
    enVol_ = true;
    ++tentatives_;
    ContexteDeFond contexte = contexte_ ? contexte_() : ContexteDeFond{};
    // Executors complete on this thread, possibly while they close after
    // this object is gone (the container disposes the pump first): the
    // answer checks the flag rather than tying itself to this object.
    executeur_.demander(PoserGestes{std::move(gestes), db_.seance()}, std::move(contexte))
        .then([this, vivante = std::weak_ptr<bool>(vivante_)](QFuture<std::optional<ResultatDePose>> fini) {
            if (vivante.expired())
                return;
            std::optional<ResultatDePose> reponse;
            try {
                reponse = fini.result();
            } catch (...) {
                // `result()` rethrows what the request threw; were the flag left set, no later
                // tick would send anything.
                enVol_ = false;
                dormir();
                return;
            }
            surReponse(reponse);
        });
}

void PoseDesGestes::surReponse(const std::optional<ResultatDePose> &reponse)
{
    enVol_ = false;
    if (!reponse) {
        // Silent after `arreter`, which has already stopped the timer.
        if (minuterie_.isActive() && !db_.gestesEnAttente().empty())
            torvJournal(QStringLiteral(
                "geste: pose par l isolat ECHOUEE - le carnet attend le prochain geste ou la mise en arriere-plan"));
        dormir();
        return;
    }
    // Nothing was handled, so the timer keeps running and the next tick sends the journal again.
    if (reponse->traites.empty())
        return;
    const int poses = db_.gestesPoses(reponse->traites);
    // Logged only from the fourth request since waking.
    if (poses > 0 && tentatives_ > 3)
        torvJournal(QStringLiteral("geste: ") + QString::number(poses)
                    + QStringLiteral(" ecriture(s) differee(s) posee(s) par l isolat de fond (tentative ")
                    + QString::number(tentatives_) + QLatin1Char(')'));
}

} // namespace quelso
