// Applying the interface's deferred writes: what the handle does when a batch
// came back applied, the hand-over to a one-shot worker when the application
// hides, and the exit flush on the interface connection.
#include "core/db.h"

#include "core/connexion_instrumentee.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/port_du_fil.h"
#include "core/pose_du_carnet.h"
#include "core/regles_sql.h"

#include <QFileInfo>
#include <QPromise>
#include <QSet>

namespace quelso {

namespace {

bool ecritLesProfils(const GesteDiffere &geste)
{
    return std::any_of(geste.ecritures.begin(), geste.ecritures.end(), [](const EcritureSql &e) {
        return tableEcrite(e.sql) == QLatin1StringView("profiles");
    });
}

// The hand-over's worker: a connection of its own on the file, set up as
// every connection is, for this one batch. The setup waits for locks like
// the rest: its first read of the schema needs the file's shared lock, which
// another connection briefly bars while it closes (the check for being the
// last one), and failing there would drop the batch once the handle is gone.
std::vector<qint64> poserDansUnIsolatAElle(const QString &chemin, const std::vector<GesteDiffere> &gestes,
                                           const QString &seance)
{
    installerJournal(QFileInfo(chemin).absolutePath());
    std::unique_ptr<ConnexionSqlite> connexion = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
    reglerConnexion(*connexion);
    return poserLeCarnet(*connexion, gestes, QStringLiteral("isolat de mise en arriere-plan"),
                         TorvDb::kAttenteDeLaPoseConfieeMs, seance)
        .traites;
}

// What the hand-over's worker sends back: the numbers it handled, or its failure.
struct IssueDeLaPose {
    std::vector<qint64> traites;
    std::optional<QString> echec;
};

} // namespace

// The hand-over's outcome reaches the handle through a port of the owner's
// thread, which drops it once the handle is gone; the worker holds nothing of
// the handle's.
struct TorvDb::SuitesDeLaPose {
    explicit SuitesDeLaPose(std::function<void(IssueDeLaPose)> recevoir) : port(std::move(recevoir)) {}
    PortDuFil<IssueDeLaPose> port;
    // Finished once the outcome is taken; cancelled with the handle.
    std::optional<QPromise<void>> promesse;
};

TorvDb::~TorvDb() = default;

int TorvDb::gestesPoses(const std::vector<qint64> &numeros)
{
    const QSet<qint64> poses(numeros.begin(), numeros.end());
    int retires = 0;
    bool visionnage = false;
    std::erase_if(gestesEnAttente_, [&](const GesteDiffere &g) {
        if (!poses.contains(g.numero))
            return false;
        ++retires;
        visionnage = visionnage || g.toucheLeVisionnage();
        // A mirror snapshot read before this write reached the file must not
        // undo it once it leaves the queue.
        if (miroir_) {
            const bool profils = ecritLesProfils(g);
            if (g.kv || profils)
                miroir_->marquerPose(g.kv, profils);
        }
        return true;
    });
    if (gestesEnAttente_.empty() && chronoDuPremierGeste_) {
        const qint64 ms = chronoDuPremierGeste_->ecouleMs();
        if (ms >= 1000)
            torvJournal(QStringLiteral("geste: ecritures differees toutes posees, ") + QString::number(ms)
                        + QStringLiteral(" ms apres la premiere"));
        chronoDuPremierGeste_.reset();
    }
    if (retires > 0 && visionnage && surVisionnage_)
        surVisionnage_();
    return retires;
}

QFuture<void> TorvDb::confierLaPose()
{
    if (gestesEnAttente_.empty())
        return QtFuture::makeReadyFuture();
    if (reveil_)
        reveil_();
    if (!chemin_ || poseConfiee_)
        return QtFuture::makeReadyFuture();
    poseConfiee_ = true;
    if (!suites_) {
        suites_ = std::make_shared<SuitesDeLaPose>([this](IssueDeLaPose issue) {
            poseConfiee_ = false;
            if (issue.echec) {
                torvJournal(QStringLiteral("geste: pose de mise en arriere-plan ECHOUEE (") + *issue.echec
                            + QLatin1Char(')'));
            } else {
                gestesPoses(issue.traites);
                if (issue.traites.empty())
                    torvJournal(QStringLiteral("geste: pose de mise en arriere-plan - base tenue plus de ")
                                + QString::number(kAttenteDeLaPoseConfieeMs)
                                + QStringLiteral("ms, le carnet attend l isolat de fond"));
            }
            if (auto promesse = std::exchange(suites_->promesse, std::nullopt))
                promesse->finish();
        });
    }
    suites_->promesse.emplace();
    suites_->promesse->start();
    QFuture<void> futur = suites_->promesse->future();
    lancerIsolatPonctuel(QStringLiteral("torv-pose"), [chemin = *chemin_, gestes = gestesAPoser(), seance = seance_,
                                                       retour = suites_->port.emetteur()] {
        IssueDeLaPose issue;
        try {
            issue.traites = poserDansUnIsolatAElle(chemin, gestes, seance);
        } catch (const std::exception &e) {
            issue.echec = texteDeLErreur(e);
        }
        retour.envoyer(std::move(issue));
    });
    return futur;
}

int TorvDb::poserLesGestesEnAttendant(int attenteMs)
{
    if (gestesEnAttente_.empty())
        return 0;
    if (auto *porte = dynamic_cast<PorteDuFil *>(connexion_.get()))
        return porte->exceptionNommee(PorteDuFil::kPoseFinaleDuCarnet,
                                      [this, attenteMs] { return poserEnAttendant(attenteMs); });
    return poserEnAttendant(attenteMs);
}

int TorvDb::poserEnAttendant(int attenteMs)
{
    const Chrono chrono;
    ResultatDePose resultat;
    try {
        resultat = poserLeCarnet(*connexion_, gestesAPoser(), QStringLiteral("fil"), std::max(attenteMs, 0), seance_);
    } catch (const ErreurSql &e) {
        torvJournal(QStringLiteral("geste: pose du carnet par le fil ECHOUEE (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
    const int poses = gestesPoses(resultat.traites);
    if (!gestesEnAttente_.empty()) {
        QStringList cles;
        for (const GesteDiffere &g : gestesEnAttente_)
            cles.push_back(g.cle);
        torvJournal(QString::number(gestesEnAttente_.size())
                        .prepend(QStringLiteral("geste: "))
                    + QStringLiteral(" ecriture(s) differee(s) NON posee(s) - la base est restee tenue ")
                    + QString::number(chrono.ecouleMs()) + QStringLiteral(" ms (") + cles.join(QStringLiteral(", "))
                    + QLatin1Char(')'));
    }
    return poses;
}

} // namespace quelso
