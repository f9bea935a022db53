/*
 * Schedules and runs probing passes over the episode lists of followed series, one pass at a time.
 * A trigger (first-pass timer, cadence, end of a playback, import or direct request) reaches
 * passer, which runs unePasse or, if one is under way, records that another must follow. A pass
 * waits for portes, asks the background executor for a plan, then calls the panel target by
 * target, handing answers to the executor to be written and failures to apresUnEchec. No lock
 * guards the shared fields, so everything must run on the one thread whose timers are armed. After
 * arreter, no new pass or wait starts.
 */
#include "data/resonde_episodes.h"

#include "core/chiffres.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/import/appel_du_panel.h"
#include "data/import/xtream_client.h"

#include <QCoroFuture>
#include <QDateTime>

#include <cmath>
#include <map>
#include <set>
#include <variant>

namespace quelso {

namespace {

using std::chrono::milliseconds;

const QString kGuillemetOuvrant = QStringLiteral("episodes: « ");
const QString kGuillemetFermant = QStringLiteral(" » ");

// Whole hours, rounded down: 14400 gives "4" and 259200 gives "72".
QString heures(qint64 secondes) { return QString::number(secondes / 3600); }

// One such status rests the whole panel at once. Other 4xx codes, such as 404, are handled like a
// call without a status: only the version is set aside.
bool estUnRefus(int statut) { return statut == 401 || statut == 403 || statut == 421 || statut == 429; }

// How a panel call failed.
struct EchecDAppel {
    // A cancelled call ends the pass as a stop and is not held against the series version.
    bool annule = false;
    // Empty when the call ended without an HTTP status.
    std::optional<int> statut;
};

// The counters of one pass.
struct Compteurs {
    // Counts answers for which a report came back, including those not understood; failed calls
    // are left out.
    int sondes = 0;
    int echecs = 0;
    // Server errors (5xx) and answers not understood since the last understood one. A network
    // failure neither raises nor resets it.
    int enPanne = 0;
    // Failures of either kind since the last understood answer, so it is at least as large as
    // enPanne.
    int deSuite = 0;
    int avecNouveaux = 0;
    bool refus = false;
    // Keeps the end of the pass from clearing a rest that this same pass has just set.
    bool reposPose = false;
    // Set once a tier 0 probe brings the unresolved count to zero; the tier 0 targets left are
    // then skipped without a panel call.
    bool sauterP0 = false;
    // A changed list without new numbers waits here, so that several of them share one
    // monterCatalogue call at the end of the pass.
    bool monteeEnAttente = false;
    qint64 irresolus = 0;
    // Why the pass stopped early; the probing loop runs only while this is empty.
    std::optional<QString> raison;
};

} // namespace

// Held by shared_ptr because suspended coroutines outlive the call that started them. Timers hold
// only a weak_ptr, so a pending timer does not keep the object alive, while a running pass does.
class ResondeEpisodes::Moteur : public std::enable_shared_from_this<Moteur> {
public:
    explicit Moteur(DependancesResonde d) : d_(std::move(d)) {}

    // Separate from the constructor because weak_from_this gives an empty pointer until a
    // shared_ptr owns the object. To be called once, as premiere_ and cadence_ each hold a single
    // timer id.
    void demarrer()
    {
        if (arrete_)
            return;
        std::weak_ptr<Moteur> faible = weak_from_this();
        premiere_ = minuteriesDuFil().armer(d_.rythme.premierePasse, [faible] {
            if (auto m = faible.lock()) {
                m->premiere_.reset();
                m->lancer(QStringLiteral("lancement"), std::nullopt);
            }
        });
        armerLaCadence();
    }

    // The pass starts after a delay, and each finished episode gets its own timer. The signal
    // stored with it has no waiter; it is there so that arreter can cancel this timer through the
    // same map as the waits.
    void apresLecture(qint64 episodeId)
    {
        if (arrete_)
            return;
        Declencheur signal;
        std::weak_ptr<Moteur> faible = weak_from_this();
        // The id is known only once armer returns, after the callback has been built, so the
        // callback reads it through this shared cell.
        const auto numero = std::make_shared<quint64>(0);
        *numero = minuteriesDuFil().armer(d_.rythme.delaiApresLecture, [faible, numero, episodeId] {
            if (auto m = faible.lock()) {
                m->attentes_.erase(*numero);
                m->lancer(QStringLiteral("fin de lecture"), episodeId);
            }
        });
        attentes_.emplace(*numero, signal);
    }

    void lancer(const QString &motif, std::optional<qint64> lu)
    {
        // The task is dropped on purpose: a QCoro task starts at once and runs on without its
        // handle. Errors are logged inside passer, since nobody awaits the result here.
        auto tache = passer(motif, lu, false);
        Q_UNUSED(tache);
    }

    void arreter()
    {
        // Set before any signal fires, so that a woken coroutine sees the stop and attendre
        // answers false.
        arrete_ = true;
        if (premiere_)
            minuteriesDuFil().annuler(*premiere_);
        if (cadence_)
            minuteriesDuFil().annuler(*cadence_);
        premiere_.reset();
        cadence_.reset();
        std::map<quint64, Declencheur> attentes;
        // Emptied before the loop, so that code woken by a signal cannot alter the map being
        // walked. A second call finds nothing left to cancel.
        attentes.swap(attentes_);
        for (auto &[minuterie, signal] : attentes) {
            minuteriesDuFil().annuler(minuterie);
            // Cancelling the timer alone would leave the coroutine in attendre suspended for good,
            // still holding the object.
            signal.declencher();
        }
    }

    bool enCours() const { return enCours_; }
    int passesFinies() const { return passesFinies_; }

private:
    void armerLaCadence()
    {
        std::weak_ptr<Moteur> faible = weak_from_this();
        cadence_ = minuteriesDuFil().armer(d_.rythme.periode, [faible] {
            if (auto m = faible.lock()) {
                m->cadence_.reset();
                if (m->arrete_)
                    return;
                // Rearmed before the pass is launched, so the period runs from tick to tick
                // whatever the pass does. A tick that falls during a pass only asks for a
                // follow-up.
                m->armerLaCadence();
                m->lancer(QStringLiteral("cadence"), std::nullopt);
            }
        });
    }

    // Lets one pass run at a time and chains the follow-up. The motive is taken by value because
    // the coroutine outlives the caller's argument.
    QCoro::Task<> passer(QString motif, std::optional<qint64> lu, bool enchainee)
    {
        // Keeps the object alive until the coroutine ends, even if its owner is destroyed at a
        // suspension point.
        const std::shared_ptr<Moteur> garde = shared_from_this();
        if (arrete_)
            co_return;
        // Triggers during a pass merge into one follow-up: the last motive wins, and an episode
        // already waiting is replaced only by another episode.
        if (enCours_) {
            relance_ = true;
            motifDeRelance_ = motif;
            if (lu)
                lu_ = lu;
            co_return;
        }
        enCours_ = true;
        // A chained pass keeps the count, so a run of follow-ups shares one allowance of
        // kAppelsParPasse calls instead of getting a fresh one each time.
        if (!enchainee)
            appelsEnchaines_ = 0;
        try {
            QCoro::Task<> passe = unePasse(motif, lu);
            co_await passe;
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("episodes: passe INTERROMPUE par une erreur (") + typeDeLErreur(e) + u')');
        }
        enCours_ = false;
        // Counts passes that ended early too: nothing due, rest in force, error or stop.
        ++passesFinies_;
        // enCours_ is already false, so the chained call gets past its own guard. lu_ is emptied
        // first, or the new pass would take it for a fresh end of playback and stop before its
        // first call.
        if (relance_ && !arrete_) {
            relance_ = false;
            const std::optional<qint64> suivant = lu_;
            lu_.reset();
            auto tache = passer(motifDeRelance_, suivant, true);
            Q_UNUSED(tache);
        }
    }

    // Waits `duree`, or less when stopped; false once stopped.
    QCoro::Task<bool> attendre(milliseconds duree)
    {
        if (arrete_)
            co_return false;
        Declencheur signal;
        std::weak_ptr<Moteur> faible = weak_from_this();
        const auto numero = std::make_shared<quint64>(0);
        *numero = minuteriesDuFil().armer(duree, [faible, numero, signal] {
            if (auto m = faible.lock())
                m->attentes_.erase(*numero);
            signal.declencher();
        });
        attentes_.emplace(*numero, signal);
        co_await signal;
        co_return !arrete_;
    }

    // Open when nothing plays and no heavy work runs; shut once stopped.
    QCoro::Task<bool> portes()
    {
        // Both conditions are tested again after each wait, playback first, because one can begin
        // while the other is being waited out.
        while (!arrete_) {
            if (d_.services->enLecture()) {
                QCoro::Task<bool> pas = attendre(d_.rythme.pasPendantLaLecture);
                co_await pas;
            } else if (d_.services->travauxLourds() < 1) {
                co_return true;
            } else {
                QCoro::Task<bool> pas = attendre(d_.rythme.pasPendantLesTravaux);
                co_await pas;
            }
        }
        co_return false;
    }

    // Spaces calls by the duration of the last one, with a minimum. With a factor of 3 and a
    // minimum of 2000 ms, an 800 ms call asks for 2400 ms; if 1000 ms have passed since it ended,
    // 1400 ms remain. The first call does not wait.
    QCoro::Task<> creneau()
    {
        if (!chronoDepuisAppel_)
            co_return;
        const qint64 espacement = std::max<qint64>(d_.rythme.facteurDEspacement * dernierAppelMs_,
                                                   d_.rythme.espacementMinimal.count());
        const qint64 reste = espacement - chronoDepuisAppel_->ecouleMs();
        if (reste > 0) {
            QCoro::Task<bool> pause = attendre(milliseconds(reste));
            co_await pause;
        }
    }

    QCoro::Task<std::optional<PlanResonde>> demanderLePlan(std::optional<qint64> lu)
    {
        // The limit is what remains of kSondesP0Max after the tier 0 probes of earlier passes,
        // floored at zero.
        QFuture<std::optional<PlanResonde>> plan = d_.executeur->demander(
            PlanDeResonde{.limite = std::max<qint64>(0, kSondesP0Max - sondesP0_), .lu = lu}, d_.services->contexte());
        co_return co_await plan;
    }

    // Answers false when stopped, without touching the executor, and also when the executor gives
    // no result.
    QCoro::Task<bool> noter(NoterResonde note)
    {
        if (arrete_)
            co_return false;
        QFuture<std::optional<bool>> fait = d_.executeur->demander(std::move(note), d_.services->contexte());
        const std::optional<bool> r = co_await fait;
        co_return r.value_or(false);
    }

    // Sets the rest that later passes will find in their plan. Refusals and outages climb one
    // level from the plan's: 1 h, 4 h, then 24 h from level 3 on. An answer not understood rests
    // 24 h and leaves the level as it was.
    QCoro::Task<> poserRepos(const PlanResonde &plan, Compteurs &n, const QString &code, bool incomprise,
                             qint64 appels)
    {
        n.reposPose = true;
        qint64 niveau = plan.repos.niveau;
        qint64 duree = 86'400;
        if (!incomprise) {
            niveau = std::min<qint64>(plan.repos.niveau + 1, 3);
            duree = niveau == 1 ? 3600 : niveau == 2 ? 14'400 : 86'400;
        }
        const EtatRepos repos{maintenantEnS() + duree, niveau, code};
        QCoro::Task<bool> note = noter(NoterResonde{.appels = appels, .repos = repos.ecrire()});
        co_await note;
        // For an answer not understood, journaliserSonde has already logged the 24 h rest.
        if (!incomprise)
            torvJournal(QStringLiteral("episodes: panel REFUSE code=") + code + QStringLiteral(" - repos ")
                        + heures(duree) + QStringLiteral(" h"));
    }

    // The panel's answer joined in one buffer, or how the call failed.
    QCoro::Task<std::variant<QByteArray, EchecDAppel>> appeler(const SourceDeResonde &source, const QString &serieId)
    {
        std::variant<QByteArray, EchecDAppel> resultat = EchecDAppel{};
        // Failures become values here, so the loop handles them without exceptions. An ErreurHttp
        // keeps its status and its cancellation; any other exception gives an empty EchecDAppel,
        // later counted as a network failure.
        try {
            // Source, series id and delay are captured by value, so the job does not depend on
            // this object while it runs.
            QFuture<QByteArray> appel = appelerLePanel([source, serieId, delai = d_.delaiDuPanel] {
                XtreamClient client(source.server, source.username, source.password,
                                    OptionsXtream{.userAgent = source.userAgent, .delaiReception = delai});
                const QList<QByteArray> morceaux = client.seriesInfoOctets(serieId);
                QByteArray tout;
                // Sizes are added up first so that the joined buffer is allocated once.
                qsizetype taille = 0;
                for (const QByteArray &m : morceaux)
                    taille += m.size();
                tout.reserve(taille);
                for (const QByteArray &m : morceaux)
                    tout.append(m);
                return tout;
            });
            resultat = co_await appel;
        } catch (const ErreurHttp &e) {
            resultat = EchecDAppel{e.genre() == GenreErreurHttp::cancel, e.statut()};
        } catch (const std::exception &) {
            resultat = EchecDAppel{};
        }
        co_return resultat;
    }

    // Only the answer not understood uses `suite`, because what follows it (rest or set-aside) is
    // decided by the caller.
    void journaliserSonde(const CibleResonde &cible, const BilanResonde &b, qint64 ms, const QString &suite) const
    {
        // Rounded up: 1 byte shows as 1 Ko and 1025 bytes as 2 Ko.
        const QString ko = QString::number((b.octets + 1023) / 1024) + QStringLiteral(" Ko");
        const QString isolat =
            QStringLiteral("isolat ") + QString::number(std::llround(b.msAnalyse + b.msEcriture)) + QStringLiteral(" ms");
        const QString debut = kGuillemetOuvrant + cible.nom + kGuillemetFermant;
        const QString duree = QString::number(ms) + QStringLiteral(" ms, ");
        switch (b.statut) {
        case StatutResonde::inchangee:
            torvJournal(debut + QStringLiteral("inchangee, ") + QString::number(b.recus) + QStringLiteral(" recus, ")
                        + duree + ko + QStringLiteral(", ") + isolat);
            break;
        case StatutResonde::changee: {
            QString nouveaux;
            if (b.nouveaux >= 1)
                nouveaux = QStringLiteral(", +") + QString::number(b.nouveaux) + QStringLiteral(" numero(s) (")
                           + b.premierNouveau.value_or(QString()) + u')';
            torvJournal(debut + QStringLiteral("changee, ") + QString::number(b.recus) + QStringLiteral(" recus pour ")
                        + QString::number(b.avant) + nouveaux + QStringLiteral(", ") + duree + ko + QStringLiteral(", ")
                        + isolat);
            break;
        }
        case StatutResonde::refusee:
            torvJournal(debut + QStringLiteral("refusee par le garde-fou, ") + QString::number(b.recus)
                        + QStringLiteral(" recus pour ") + QString::number(b.avant) + QStringLiteral(", rien efface, ")
                        + duree + ko + QStringLiteral(" - version ecartee ")
                        + heures(EchecDeVersion::pauseS(b.echecs)) + QStringLiteral(" h"));
            break;
        case StatutResonde::incomprise:
            torvJournal(debut + QStringLiteral("ECHEC reponse NON COMPRISE (") + b.incompris.value_or(QString())
                        + QStringLiteral("), rien efface - ") + suite);
            break;
        }
    }

    // Checks come in order: gates, plan, rest, nothing due, daily cap, chained cap. Each of these
    // early returns happens before any panel call, and also before the orphans are noted, so they
    // wait for a pass that reaches its end.
    QCoro::Task<> unePasse(QString motif, std::optional<qint64> lu)
    {
        const std::shared_ptr<Moteur> garde = shared_from_this();
        const Chrono chronoDeLaPasse;
        QCoro::Task<bool> ouverture = portes();
        if (!co_await ouverture)
            co_return;
        QCoro::Task<std::optional<PlanResonde>> demande = demanderLePlan(lu);
        const std::optional<PlanResonde> recu = co_await demande;
        if (arrete_)
            co_return;
        if (!recu) {
            torvJournal(QStringLiteral("episodes: plan non rendu par l isolat de fond - passe non lancee"));
            co_return;
        }
        // The plan stays in this coroutine's frame, so the references to it and its targets given
        // to the helpers hold across their suspensions.
        const PlanResonde &plan = *recu;
        if (plan.repos.actifA(maintenantEnS())) {
            const QTime fin = QDateTime::fromSecsSinceEpoch(plan.repos.jusqua).time();
            torvJournal(QStringLiteral("episodes: repos en cours (code=") + plan.repos.code + QStringLiteral(", niveau ")
                        + QString::number(plan.repos.niveau) + QStringLiteral(") jusqu a ") + QString::number(fin.hour())
                        + u'h' + deuxChiffres(fin.minute()) + QStringLiteral(" - passe non lancee"));
            co_return;
        }
        const qsizetype dues = qsizetype(plan.cibles.size());
        if (dues == 0) {
            torvJournal(QStringLiteral("episodes: rien a sonder (") + motif + QStringLiteral("), ")
                        + QString::number(plan.suivies) + QStringLiteral(" version(s) suivie(s), toutes a jour"));
            co_return;
        }
        if (plan.budget == 0) {
            torvJournal(QStringLiteral("episodes: plafond du jour atteint (") + QString::number(plan.appelsDuJour)
                        + QStringLiteral(" appels) - ") + QString::number(dues)
                        + QStringLiteral(" dues attendront demain"));
            co_return;
        }
        if (appelsEnchaines_ >= kAppelsParPasse) {
            torvJournal(QStringLiteral("episodes: plafond de la passe atteint (") + QString::number(appelsEnchaines_)
                        + QStringLiteral(" appels enchaines) - ") + QString::number(dues)
                        + QStringLiteral(" dues attendront la prochaine passe"));
            co_return;
        }
        // The smallest of three limits. With 200 calls left today, 45 already chained and 30 due,
        // min(200, 60 - 45, 30) allows 15.
        const qsizetype permises = qsizetype(std::min<qint64>({plan.budget, kAppelsParPasse - appelsEnchaines_, dues}));
        QString depart = QStringLiteral("episodes: passe demarree (") + motif + QStringLiteral("), ")
                         + QString::number(dues) + QStringLiteral(" dues (P0 ") + QString::number(plan.parPalier[0])
                         + QStringLiteral(", P1 ") + QString::number(plan.parPalier[1]) + QStringLiteral(", P2 ")
                         + QString::number(plan.parPalier[2]) + QStringLiteral(", P3 ")
                         + QString::number(plan.parPalier[3]) + QStringLiteral(", P4 ")
                         + QString::number(plan.parPalier[4]) + u')';
        if (plan.finDeLectureEnTete)
            depart += QStringLiteral(", fin de lecture en tete");
        if (permises < dues)
            depart += QStringLiteral(", ") + QString::number(permises) + QStringLiteral(" permises");
        if (plan.ecartees >= 1)
            depart += QStringLiteral(", ") + QString::number(plan.ecartees)
                      + QStringLiteral(" ecartee(s) par leur propre echec");
        torvJournal(depart);

        Compteurs n;
        n.irresolus = plan.irresolus;
        for (qsizetype i = 0; i < permises && !n.raison; ++i) {
            const CibleResonde &cible = plan.cibles[std::size_t(i)];
            // Spacing comes before the gates, so that a playback begun during the pause is still
            // seen before the call goes out.
            QCoro::Task<> attente = creneau();
            co_await attente;
            QCoro::Task<bool> ouvertes = portes();
            if (!co_await ouvertes) {
                n.raison = QStringLiteral("arret");
                break;
            }
            // An episode finished during this pass changes the priorities, so the pass gives way
            // to a chained one planned around it.
            if (lu_) {
                relance_ = true;
                motifDeRelance_ = QStringLiteral("fin de lecture");
                n.raison = QStringLiteral("replanifiee");
                break;
            }
            if (cible.palier == 0 && n.sauterP0)
                continue;
            const auto source = plan.sources.find(cible.sourceId);
            if (source == plan.sources.end())
                continue;
            if (!clients_.contains(cible.sourceId))
                clients_.emplace(cible.sourceId, source->second);

            const Chrono chronoDAppel;
            QCoro::Task<std::variant<QByteArray, EchecDAppel>> tache = appeler(clients_.at(cible.sourceId), cible.serieId);
            std::variant<QByteArray, EchecDAppel> appel = co_await tache;
            // The duration is that of the call alone, and the idle clock restarts at its end.
            // Failed calls count here as well, both for spacing and for the chained cap.
            dernierAppelMs_ = chronoDAppel.ecouleMs();
            chronoDepuisAppel_.emplace();
            ++appelsEnchaines_;

            if (const auto *echec = std::get_if<EchecDAppel>(&appel)) {
                QCoro::Task<> suite = apresUnEchec(plan, cible, *echec, n);
                co_await suite;
                continue;
            }
            // Stopped meanwhile: the executor may be closing; the answer is dropped.
            if (arrete_) {
                n.raison = QStringLiteral("arret");
                break;
            }
            QFuture<std::optional<BilanResonde>> ecrit = d_.executeur->demander(
                EcrireResonde{.seriePk = cible.seriePk,
                              .sourceId = cible.sourceId,
                              .cleDeGroupe = cible.cleDeGroupe,
                              .octets = std::move(std::get<QByteArray>(appel))},
                d_.services->contexte());
            const std::optional<BilanResonde> bilan = co_await ecrit;
            // Without a report the outcome of the write is unknown, so the pass ends instead of
            // going on to the next target.
            if (!bilan) {
                torvJournal(kGuillemetOuvrant + cible.nom + QStringLiteral(" » bilan non rendu par l isolat de fond"));
                n.raison = QStringLiteral("isolat muet");
                break;
            }
            ++n.sondes;
            if (cible.palier == 0)
                ++sondesP0_;
            if (bilan->statut == StatutResonde::incomprise) {
                // The +1 counts the current answer, as the counters rise only in the last branch
                // below. With a threshold of 3 and enPanne at 2, this answer triggers the rest; an
                // account signal does so at once.
                const bool reposer = bilan->signalDeCompte || n.enPanne + 1 >= d_.rythme.echecsDeSuite;
                journaliserSonde(cible, *bilan, dernierAppelMs_,
                                 reposer ? QStringLiteral("repos 24 h")
                                         : QStringLiteral("version ecartee ") + heures(EchecDeVersion::pauseS(bilan->echecs))
                                               + QStringLiteral(" h"));
                ++n.echecs;
                if (reposer) {
                    QCoro::Task<> repos = poserRepos(plan, n, QStringLiteral("incomprise"), true, 0);
                    co_await repos;
                    n.raison = QStringLiteral("reponse non comprise");
                } else if (n.deSuite + 1 >= d_.rythme.echecsDeSuite) {
                    n.raison = QString::number(n.deSuite + 1) + QStringLiteral(" echecs reseau de suite");
                } else {
                    ++n.enPanne;
                    ++n.deSuite;
                }
                continue;
            }
            journaliserSonde(cible, *bilan, dernierAppelMs_, {});
            qint64 u = bilan->irresolus;
            // -1 means the report carries no count, so it never reads as progress; the previous
            // figure is then kept below.
            const bool resolus = u >= 0 && u < n.irresolus;
            if (resolus || bilan->nouveaux > 0) {
                if (!arrete_)
                    d_.services->monterCatalogue();
                // The call just made also covers the earlier changes that were waiting.
                n.monteeEnAttente = false;
            } else if (bilan->statut == StatutResonde::changee) {
                n.monteeEnAttente = true;
            }
            if (u == -1)
                u = n.irresolus;
            if (cible.palier == 0 && plan.irresolus > 0 && u == 0)
                n.sauterP0 = true;
            n.irresolus = u;
            if (bilan->nouveaux > 0)
                ++n.avecNouveaux;
            // Any understood answer breaks both runs, even one refused by the guard, since the
            // panel did reply properly.
            n.enPanne = 0;
            n.deSuite = 0;
        }

        if (n.monteeEnAttente && !arrete_)
            d_.services->monterCatalogue();
        // A rest that has expired keeps its level, so the next refusal would climb from there. One
        // reported probe without a new rest is enough to reset it.
        const bool effacer = !n.reposPose && n.sondes > 0 && plan.repos.niveau > 0;
        if (effacer || !plan.orphelins.empty()) {
            QCoro::Task<bool> note = noter(NoterResonde{.repos = effacer ? std::optional(QString()) : std::nullopt,
                                                        .orphelins = plan.orphelins});
            co_await note;
        }
        torvJournal(QStringLiteral("episodes: passe ")
                    + (n.raison ? QStringLiteral("INTERROMPUE (") + *n.raison + u')' : QStringLiteral("terminee"))
                    + QStringLiteral(", ") + QString::number(n.sondes) + u'/' + QString::number(permises)
                    + QStringLiteral(" sondees, ") + QString::number(n.avecNouveaux)
                    + QStringLiteral(" avec nouveaux numeros, ") + QString::number(n.refus ? 1 : 0)
                    + QStringLiteral(" refus, ") + QString::number(n.echecs) + QStringLiteral(" echec(s), ")
                    + QString::number(std::llround(double(chronoDeLaPasse.ecouleNs()) / 1e9)) + QStringLiteral(" s"));
    }

    // Sorts a failed call into three cases: a stop, which is not noted; a refusal, which rests the
    // panel at once; and the rest, which sets the version aside and may end the pass after several
    // in a row.
    QCoro::Task<> apresUnEchec(const PlanResonde &plan, const CibleResonde &cible, const EchecDAppel &echec,
                               Compteurs &n)
    {
        if (arrete_ || echec.annule) {
            n.raison = QStringLiteral("arret");
            co_return;
        }
        const QString code = echec.statut ? QString::number(*echec.statut) : QString();
        if (echec.statut && estUnRefus(*echec.statut)) {
            // The refused call is counted with the rest itself. No series is named in the note, so
            // the version is not blamed for a refusal that concerns the panel.
            QCoro::Task<> repos = poserRepos(plan, n, code, false, 1);
            co_await repos;
            n.refus = true;
            n.raison = QStringLiteral("refus du panel");
            co_return;
        }
        const bool panne = echec.statut && *echec.statut >= 500;
        ++n.echecs;
        ++n.deSuite;
        if (panne)
            ++n.enPanne;
        QCoro::Task<bool> note = noter(
            NoterResonde{.appels = 1, .seriePk = cible.seriePk, .raison = panne ? code : QStringLiteral("reseau")});
        co_await note;
        // The plan's count dates from before this failure, hence the +1: a first failure shows
        // pauseS(1), 1 h.
        torvJournal(kGuillemetOuvrant + cible.nom + kGuillemetFermant
                    + (panne ? QStringLiteral("panne du panel code=") + code : QStringLiteral("echec reseau"))
                    + QStringLiteral(" - version ecartee ") + heures(EchecDeVersion::pauseS(cible.echecs + 1))
                    + QStringLiteral(" h"));
        // Only repeated server errors rest the panel. With a threshold of 3, three 500s in a row
        // do; a network failure followed by two 500s leaves enPanne at 2 and deSuite at 3, which
        // just ends the pass. No call is counted with the rest, because the note above has already
        // counted it.
        if (n.enPanne >= d_.rythme.echecsDeSuite) {
            QCoro::Task<> repos = poserRepos(plan, n, code, false, 0);
            co_await repos;
            n.refus = true;
            n.raison = QStringLiteral("panel en panne");
        } else if (n.deSuite >= d_.rythme.echecsDeSuite) {
            n.raison = QString::number(n.deSuite) + QStringLiteral(" echecs reseau de suite");
        }
    }

    DependancesResonde d_;
    bool arrete_ = false;
    bool enCours_ = false;
    bool relance_ = false;
    QString motifDeRelance_ = QStringLiteral("relance");
    // The last episode finished during a running pass, kept for the follow-up.
    std::optional<qint64> lu_;
    // Calls made since the last pass that was not chained.
    qint64 appelsEnchaines_ = 0;
    qint64 dernierAppelMs_ = 0;
    // Empty until the first call, and kept between passes so that the spacing also holds across
    // them.
    std::optional<Chrono> chronoDepuisAppel_;
    // Not reset between passes: the tier 0 allowance covers the life of this object.
    qint64 sondesP0_ = 0;
    // The sources called in the current pass.
    std::map<qint64, SourceDeResonde> clients_;
    // Pending timers by id, both the waits of attendre and the delays of apresLecture, so that
    // arreter can reach them all.
    std::map<quint64, Declencheur> attentes_;
    std::optional<quint64> premiere_;
    std::optional<quint64> cadence_;
    int passesFinies_ = 0;

    friend class ResondeEpisodes;
};

ResondeEpisodes::ResondeEpisodes(DependancesResonde dependances)
    : moteur_(std::make_shared<Moteur>(std::move(dependances)))
{
}

// Stops without waiting: a suspended pass holds its own reference to the engine and ends by itself
// once woken.
ResondeEpisodes::~ResondeEpisodes() { moteur_->arreter(); }

void ResondeEpisodes::demarrer() { moteur_->demarrer(); }
void ResondeEpisodes::apresLecture(qint64 episodeId) { moteur_->apresLecture(episodeId); }
void ResondeEpisodes::apresImport() { moteur_->lancer(QStringLiteral("import"), std::nullopt); }
// Returns at once; during a running pass the request is merged into the follow-up.
void ResondeEpisodes::passer(const QString &motif, std::optional<qint64> lu) { moteur_->lancer(motif, lu); }
void ResondeEpisodes::arreter() { moteur_->arreter(); }
bool ResondeEpisodes::enCours() const { return moteur_->enCours(); }
int ResondeEpisodes::passesFinies() const { return moteur_->passesFinies(); }

} // namespace quelso
