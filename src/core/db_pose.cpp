// Applying the interface's deferred writes: what the handle does when a batch
// came back applied, the hand-over to a one-shot worker when the application
// hides, and the exit flush on the interface connection.
#include "core/db.h"

#include "core/connexion_instrumentee.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/pose_du_carnet.h"
#include "core/regles_sql.h"

#include <QFileInfo>
#include <QObject>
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
// every connection is, for this one batch.
std::vector<qint64> poserDansUnIsolatAElle(const QString &chemin, const std::vector<GesteDiffere> &gestes,
                                           const QString &seance)
{
    installerJournal(QFileInfo(chemin).absolutePath());
    std::unique_ptr<ConnexionSqlite> connexion = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
    connexion->executer(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    connexion->executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    connexion->executer(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    enregistrerFonctionsSql(*connexion);
    return poserLeCarnet(*connexion, gestes, QStringLiteral("isolat de mise en arriere-plan"),
                         TorvDb::kAttenteDeLaPoseConfieeMs, seance)
        .traites;
}

} // namespace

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
    if (!suites_)
        suites_ = std::make_unique<QObject>();
    QFuture<std::vector<qint64>> travail =
        lancerIsolatPonctuel(QStringLiteral("torv-pose"), [chemin = *chemin_, gestes = gestesAPoser(), seance = seance_] {
            return poserDansUnIsolatAElle(chemin, gestes, seance);
        });
    return travail.then(suites_.get(), [this](QFuture<std::vector<qint64>> fini) {
        poseConfiee_ = false;
        std::vector<qint64> traites;
        try {
            traites = fini.result();
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("geste: pose de mise en arriere-plan ECHOUEE (") + texteDeLErreur(e)
                        + QLatin1Char(')'));
            return;
        }
        gestesPoses(traites);
        if (traites.empty())
            torvJournal(QStringLiteral("geste: pose de mise en arriere-plan - base tenue plus de ")
                        + QString::number(kAttenteDeLaPoseConfieeMs)
                        + QStringLiteral("ms, le carnet attend l isolat de fond"));
    });
}

int TorvDb::poserLesGestesEnAttendant()
{
    if (gestesEnAttente_.empty())
        return 0;
    if (auto *porte = dynamic_cast<PorteDuFil *>(connexion_.get()))
        return porte->exceptionNommee(PorteDuFil::kPoseFinaleDuCarnet, [this] { return poserEnAttendant(); });
    return poserEnAttendant();
}

int TorvDb::poserEnAttendant()
{
    const Chrono chrono;
    ResultatDePose resultat;
    try {
        resultat = poserLeCarnet(*connexion_, gestesAPoser(), QStringLiteral("fil"), kAttenteDeLaPoseFinaleMs, seance_);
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
