/*
 * Drives the launch screen through one sequence: plan, account sync, imports, guides, then the
 * home preparation. Each piece of work from the imports on is raced against a cut, so the screen
 * can move on while the work ends by itself or is cancelled. A repeating guard compares the time
 * since the last progress with the waiting rules and, past the limit, stops the wait for the rest
 * of the launch. Steps and progress callbacks report through publier, and dispose makes the
 * coroutines leave at their next check of jete_.
 */
#include "data/chargement/chargeur_du_lancement.h"

#include "core/erreur.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "data/identifiants_scelles.h"

#include <algorithm>
#include <exception>

namespace quelso {

using namespace std::chrono_literals;

namespace {

// These are the values of genre_, which tells the guard what is being awaited. An empty genre_
// means that nothing is watched.
const QString kImport = QStringLiteral("import");
const QString kGuide = QStringLiteral("guide");
const QString kLocal = QStringLiteral("local");

// The race of a piece of work against the cut: the first to end wins.
template <class T>
struct Course {
    // At most one of valeur and echec is set. Both stay empty when the cut triggers fin first,
    // which is how sousCoupure recognises an abandoned wait.
    std::optional<T> valeur;
    std::exception_ptr echec;
    Declencheur fin;
};

template <class T>
QCoro::Task<> suivreLeTravail(QCoro::Task<T> travail, std::shared_ptr<Course<T>> course)
{
    // Whatever ends after fin was triggered is dropped, value or exception alike. The catch also
    // matters because nobody awaits this task: a failure reaches the caller through the shared
    // Course and by no other way.
    try {
        T valeur = co_await travail;
        if (!course->fin.declenche()) {
            course->valeur = std::move(valeur);
            course->fin.declencher();
        }
    } catch (...) {
        if (!course->fin.declenche()) {
            course->echec = std::current_exception();
            course->fin.declencher();
        }
    }
}

// Gives work without a result the same type as work that returns a count, so that the home steps
// fit in one list.
QCoro::Task<std::optional<qint64>> sansResultat(QCoro::Task<> travail)
{
    co_await travail;
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> avecResultat(QCoro::Task<qint64> travail)
{
    co_return co_await travail;
}

// Whole seconds, rounded down: 1999 ms gives "1".
QString secondes(std::chrono::milliseconds duree) { return QString::number(duree.count() / 1000); }

bool estIssue(const IssueReseau &r, const char *issue) { return r.issue == QLatin1StringView(issue); }

} // namespace

// ---- Published state -----------------------------------------------------------

EtatDuChargement EtatDuChargement::copie(const Changements &c) const
{
    EtatDuChargement e = *this;
    if (c.progres)
        e.progres = c.progres;
    if (c.etape)
        e.etape = *c.etape;
    if (c.lent)
        e.lent = *c.lent;
    if (c.lignes)
        e.lignes = *c.lignes;
    if (c.comptes)
        e.comptes = *c.comptes;
    // An absent optional normally means "unchanged", so clearing needs a flag of its own. With
    // effacerCompte the three counters are replaced together, absent ones becoming empty; without
    // it only a present total or octets is taken, and fait stays as it was.
    if (c.effacerCompte) {
        e.fait = c.fait;
        e.total = c.total;
        e.octets = c.octets;
    } else {
        if (c.total)
            e.total = c.total;
        if (c.octets)
            e.octets = c.octets;
    }
    if (c.effacerSource)
        e.source = c.source;
    // The notice and its date change together under this flag. Without it a new notice is ignored
    // and only a present date is taken.
    if (c.effacerAvis) {
        e.avis = c.avis;
        e.dateCatalogue = c.dateCatalogue;
    } else if (c.dateCatalogue) {
        e.dateCatalogue = c.dateCatalogue;
    }
    return e;
}

void journaliserPileChargement(const QString &trace)
{
    const QStringList lignes = trace.split(QLatin1Char('\n'));
    // Blank lines are skipped but still count among the six, so fewer than six may be logged.
    for (qsizetype i = 0; i < std::min<qsizetype>(6, lignes.size()); ++i) {
        if (!lignes[i].trimmed().isEmpty())
            torvJournal(QStringLiteral("   ") + lignes[i]);
    }
}

// ---- Run state of one import attempt ------------------------------------------------

struct ChargeurDuLancement::Essai {
    // The stages in order of start, each with its duration in milliseconds, as text for the log.
    QString detail;
    qint64 ms = 0;
    // None when the loader stopped waiting before the import answered.
    std::optional<IssueReseau> r;
};

struct ChargeurDuLancement::EtatDEssai {
    SourceDue source;
    // The step's rank in the weighted progress, not its rank in the list of sources: the first
    // import is 1 because the sync holds 0.
    int index = 0;
    EtapeDeChargement premiere = EtapeDeChargement::connexion;
    EtapeDeChargement courante = EtapeDeChargement::connexion;
    // The latest start time of each stage seen.
    QMap<EtapeDeChargement, qint64> debuts;
    // Past durations by stage name; none when the history has no positive duration for any stage
    // of this import.
    std::optional<QMap<QString, double>> poids;
};

// One turn of the import pass: its network probe serves every record made in it.
struct ChargeurDuLancement::Cycle {
    // Empty until sonder is first called in the turn.
    std::optional<bool> sonde;
};

ChargeurDuLancement::ChargeurDuLancement(ReglesDAttente regles, TravauxDuLancement &travaux, QObject *parent)
    : QObject(parent), regles_(regles), travaux_(travaux)
{
}

// The guard's callback captures this object, so its timer must not outlive it.
ChargeurDuLancement::~ChargeurDuLancement() { arreterLaGarde(); }

// ---- Launch ------------------------------------------------------------------------

QCoro::Task<SortieDeChargement> ChargeurDuLancement::lancer()
{
    // A second call does not wait for the first: it returns the outcome as it stands at that
    // moment.
    if (lance_)
        co_return sortie_;
    lance_ = true;
    // Both clocks start before the guard is armed, since its first tick subtracts them from the
    // current time.
    debutEcran_ = dernierProgres_ = maintenant();
    torvJournal(QStringLiteral("chargement: ecran montre"));
    armerLaGarde();

    try {
        // GCC 12 mishandles temporaries inside co_await expressions: every
        // task is named before it is awaited.
        auto sequence = derouler();
        co_await sequence;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("chargement: ECHEC imprevu (") + texteDeLErreur(e) +
                    QStringLiteral(") - entree quand meme"));
        journaliserPileChargement(pileDeLErreur(e).value_or(QString()));
        // A more precise outcome already set, such as the ceiling or a source to repair, survives
        // a later exception.
        if (sortie_ == SortieDeChargement::fini)
            sortie_ = SortieDeChargement::erreur;
    }

    // The closing waits below bring no progress, so the guard stops first; otherwise it could take
    // them for a stall.
    arreterLaGarde();
    genre_.clear();
    if (jete_) {
        torvJournal(QStringLiteral("chargement: ecran jete avant la fin - rien de plus"));
        co_return sortie_;
    }
    if (avisPoseA_) {
        // Only the rest of the notice's minimum time is waited. For a hold of 3000 ms and a notice
        // set 1200 ms ago, that is 1800 ms; a notice older than the hold costs nothing. The wait
        // is given reveil_, which dispose triggers.
        const qint64 reste = *avisPoseA_ + kTenueDUnAvis.count() - maintenant();
        if (reste > 0) {
            auto tenue = patienter(ms(reste), reveil_);
            co_await tenue;
        }
    }
    // The bar is not filled when a source is to be repaired, because the guides and the home step
    // were not run.
    if (!sourceAReparer_ && !jete_) {
        publier({.progres = avancement_.fin(), .lent = false});
        auto pause = patienter(kPauseFinale, reveil_);
        co_await pause;
    }
    // From here on, progress coming from work left in the background is ignored by both callbacks.
    termine_ = true;
    if (!jete_) {
        torvJournal(ligneDuLancement(travaux_.encoreEnFond(), etapes_, sortie_, maintenant() - debutEcran_));
        // The measures feed the weights, the expected byte counts and the expected duration of the
        // next launch. An abandoned screen writes none, since its run is incomplete.
        travaux_.ecrireHistoire(histoire_.avec(comptesMesures_, dureesPlausibles(dureesMesurees_, histoire_)));
    }
    co_return sortie_;
}

void ChargeurDuLancement::dispose()
{
    // The flag must be set before the triggers: a coroutine they resume tests jete_ to know that
    // it has to leave, and publier tests it to stay silent.
    jete_ = true;
    arreterLaGarde();
    reveil_.declencher();
    if (coupure_)
        coupure_->declencher();
}

QCoro::Task<> ChargeurDuLancement::derouler()
{
    // 1. The plan.
    const Chrono chronoDuPlan;
    auto demandePlan = travaux_.plan(maintenantLocal());
    std::optional<PlanDeChargement> plan = co_await demandePlan;
    // An unreadable plan does not end the launch. It continues with an empty plan, so nothing is
    // imported, no guide is refreshed, and the sync and the home step still run without a profile.
    if (!plan) {
        torvJournal(QStringLiteral("chargement: plan illisible - entree sur le catalogue"));
        ajouterEtape({.nom = QStringLiteral("plan"), .ms = chronoDuPlan.ecouleMs(), .issue = QStringLiteral("erreur")});
    }
    if (jete_)
        co_return;

    // 2. What is due, and for how many sources.
    histoire_ = plan ? plan->histoire : HistoireDuLancement{};
    catalogueVide_ = plan && plan->catalogueVide;
    // An empty catalogue makes the imports due even when the refresh at launch is switched off, as
    // there would be nothing to show.
    const bool dus = plan && (plan->actualisationAuLancement || plan->catalogueVide);
    PlanDeChargement retenu;
    if (plan) {
        retenu.profil = plan->profil;
        retenu.actualisationAuLancement = plan->actualisationAuLancement;
        if (dus) {
            retenu.importsDus = plan->importsDus;
            retenu.guidesDus = plan->guidesDus;
        }
    }
    // A source that is imported gets its guide refreshed too, so the imported sources come first
    // and those due for a guide alone follow.
    QList<SourceDue> sources = retenu.importsDus + retenu.guidesDus;
    QSet<qint64> ids;
    for (const SourceDue &s : sources)
        ids.insert(s.source.id);
    // Distinct ids are counted, so one source present in both lists does not make its name appear
    // on the screen.
    plusieurs_ = ids.size() > 1;

    // 3. Weighted steps.
    QStringList cles{QStringLiteral("synchro")};
    // The order of the keys fixes the index that each step later passes to avancement_. With two
    // imports and one more guide due: 0 is the sync, 1 and 2 the imports, 3 to 5 the guides, 6 the
    // home. Changing it means changing the indexes in importer, guides and pasLocal.
    for (const SourceDue &s : retenu.importsDus)
        cles.append(QStringLiteral("import.") + QString::number(s.source.id));
    for (const SourceDue &s : sources)
        cles.append(QStringLiteral("guide.") + QString::number(s.source.id));
    cles.append(QStringLiteral("accueil"));
    avancement_ = Avancement(peserLePlan(cles, histoire_));
    const std::optional<qint64> attendu = dureeAttendue(cles, histoire_);

    // 4. The plan line.
    QString ligne = QStringLiteral("chargement: plan ") + QString::number(retenu.importsDus.size()) +
                    QStringLiteral(" import(s), ") + QString::number(sources.size()) + QStringLiteral(" guide(s), profil ") +
                    (retenu.profil ? QString::number(retenu.profil->id) : QStringLiteral("-"));
    if (!(plan && plan->actualisationAuLancement))
        ligne += QStringLiteral(" (actualisation au lancement coupee)");
    if (catalogueVide_)
        ligne += QStringLiteral(" (aucun catalogue)");
    if (attendu)
        ligne += QStringLiteral(", ") + QString::number(*attendu) + QStringLiteral("ms attendues");
    torvJournal(ligne);

    // 5. The lines of this launch.
    QList<SourceKind> types;
    for (const SourceDue &s : retenu.importsDus)
        types.append(s.source.kind);
    publier({.progres = avancement_.au(0, 0),
             .lignes = lignesDuPlan(!sources.isEmpty(), types, travaux_.compteConnecte())});

    // 6. The account sync, bounded and never watched.
    commencerEtape(EtapeDeChargement::synchro, QString(), std::nullopt);
    // The empty genre_ set just above is what keeps the guard away from this step; its one bound
    // is the limit passed to synchro.
    const Chrono chronoSynchro;
    auto synchro = travaux_.synchro(kLimiteSynchro);
    co_await synchro;
    dureesMesurees_.insert(QStringLiteral("synchro"), chronoSynchro.ecouleMs());
    ajouterEtape({.nom = QStringLiteral("synchro"), .ms = chronoSynchro.ecouleMs(), .issue = QStringLiteral("ok")});
    publier({.progres = avancement_.au(0, 1, true)});

    // 7 to 9.
    if (jete_)
        co_return;
    auto imports = importer(&retenu);
    co_await imports;
    // With a source to repair, the guides and the home step are skipped so that lancer can return
    // that outcome without delay.
    if (jete_ || sourceAReparer_)
        co_return;
    auto tousLesGuides = guides(&retenu);
    co_await tousLesGuides;
    if (jete_)
        co_return;
    auto pasDeLAccueil = accueil(&retenu);
    co_await pasDeLAccueil;
}

// ---- Imports -----------------------------------------------------------------------

QCoro::Task<> ChargeurDuLancement::importer(const PlanDeChargement *plan)
{
    // A failed attempt held back until the turn's other sources have been tried, because their
    // success changes how it must be treated.
    struct Differe {
        int index;
        SourceDue source;
        Essai essai;
    };
    QList<std::pair<int, SourceDue>> courante;
    // The index travels with its source, so a later turn that retries only some sources still
    // moves the right step of the bar.
    for (int i = 0; i < plan->importsDus.size(); ++i)
        courante.append({i + 1, plan->importsDus[i]});

    int cycles = 0;
    // Empty before the first answer, so that answer differs from it whatever its value and gets
    // logged.
    std::optional<bool> reponsePrecedente;
    std::optional<qint64> premierPresent;
    while (true) {
        Cycle cycle;
        QList<Differe> differes;
        for (const auto &[index, source] : courante) {
            if (jete_)
                co_return;
            // Once the wait has been stopped, the remaining sources are skipped at once, and
            // sansGuide_ makes guides skip them as well.
            if (attenteCessee_) {
                ajouterEtape({.nom = QStringLiteral("import source ") + QString::number(source.source.id),
                              .ms = 0,
                              .issue = QStringLiteral("saute")});
                sansGuide_.insert(source.source.id);
                continue;
            }
            if (identifiantsScelles(source.source) && ouvreurDeSecrets()->verrouille()) {
                // Imported with sealed credentials, it would fail or empty the
                // catalogue: it waits, whole, for the keyring to open.
                torvJournal(QStringLiteral("chargement: source ") + QString::number(source.source.id)
                            + QStringLiteral(" sautee - trousseau verrouille, son catalogue reste tel quel"));
                ajouterEtape({.nom = QStringLiteral("import source ") + QString::number(source.source.id),
                              .ms = 0,
                              .issue = QStringLiteral("verrouille")});
                sansGuide_.insert(source.source.id);
                poserAvis(AvisDeChargement::trousseauVerrouille, source.dernierImport, nomSiPlusieurs(source));
                continue;
            }
            auto tentative = essayer(source, index);
            Essai essai = co_await tentative;
            // A failure is held back only while there is no catalogue at all and the error reads
            // as offline. With an older catalogue to show, the same failure is noted at once and
            // the launch goes on.
            if (catalogueVide_ && !catalogueObtenu_ && essai.r && estIssue(*essai.r, "erreur") &&
                classerErreur(essai.r->detail.value_or(QString())) == AvisDeChargement::horsLigne) {
                differes.append({index, source, std::move(essai)});
            } else {
                auto note = noter(index, source, essai, cycle);
                co_await note;
            }
        }
        if (differes.isEmpty())
            break;
        if (jete_)
            co_return;
        // Retrying is pointless once something can be shown or the wait is over. If source 1 fails
        // offline and source 2 then succeeds in the same turn, source 1 is noted as an ordinary
        // failure and the loop ends.
        if (catalogueObtenu_ || attenteCessee_) {
            for (const Differe &d : differes) {
                auto note = noter(d.index, d.source, d.essai, cycle);
                co_await note;
            }
            break;
        }

        auto sonde = sonder(cycle);
        const bool present = co_await sonde;
        if (jete_)
            co_return;
        if (present) {
            // The dead-address delay runs from the first probe that found the network and restarts
            // after any probe that did not, so an outage in the middle does not count against the
            // address.
            if (!premierPresent)
                premierPresent = maintenant();
            if (maintenant() - *premierPresent >= kAdresseMorte.count()) {
                // Noting comes first because it sets its own outcome and notice, which the repair
                // outcome and notice below must replace. It reuses this turn's probe.
                for (const Differe &d : differes) {
                    auto note = noter(d.index, d.source, d.essai, cycle);
                    co_await note;
                }
                // When several sources fail this way, the first one held back is opened for
                // correction.
                const SourceDue &morte = differes.front().source;
                sourceAReparer_ = morte.source.id;
                sortie_ = SortieDeChargement::reparer;
                torvJournal(QStringLiteral("chargement: ADRESSE MORTE - la source ") + QString::number(morte.source.id) +
                            QStringLiteral(" ne repond pas depuis ") + secondes(kAdresseMorte) +
                            QStringLiteral(" s alors que le reseau repond, et rien a montrer : ouverture de la source "
                                           "pour correction (") +
                            QString::number(cycles) + QStringLiteral(" tour(s) d attente)"));
                poserAvis(AvisDeChargement::reparerLaSource, std::nullopt, nomSiPlusieurs(morte));
                co_return;
            }
        } else {
            premierPresent.reset();
        }
        // The log gets a line when the answer changes, not at each retry.
        if (reponsePrecedente != present) {
            torvJournal(present ? QStringLiteral("chargement: aucun catalogue, l adresse du fournisseur ne repond pas "
                                                 "mais le reseau, si - un essai toutes les 5 s, la source s ouvre pour "
                                                 "correction apres 120 s")
                                : QStringLiteral("chargement: hors ligne et aucun catalogue - attente du reseau (un essai "
                                                 "toutes les 5 s)"));
        }
        reponsePrecedente = present;
        poserAvis(present ? AvisDeChargement::attenteDeLAdresse : AvisDeChargement::attenteDuReseau, std::nullopt);

        // Tells the guard that this silence is intended. The next attempt resets the progress
        // clock through commencerEtape, so the pause is not charged to it.
        enPause_ = true;
        auto pause = patienter(kPeriodeDEssai, reveil_);
        co_await pause;
        enPause_ = false;
        if (jete_)
            co_return;
        // Only the sources held back are tried again; those already noted in this turn are done.
        courante.clear();
        for (const Differe &d : differes)
            courante.append({d.index, d.source});
        ++cycles;
    }
    if (cycles > 0) {
        torvJournal(QStringLiteral("chargement: attente du reseau finie apres ") + QString::number(cycles) +
                    QStringLiteral(" tour(s) (") +
                    (catalogueObtenu_ ? QStringLiteral("import fait") : QStringLiteral("aucun import")) +
                    QLatin1Char(')'));
    }
}

QCoro::Task<ChargeurDuLancement::Essai> ChargeurDuLancement::essayer(const SourceDue &source, int index)
{
    // An earlier failure's notice gives way to this attempt's stage and comes back in accueil if
    // nothing replaces it.
    mettreLAvisDeCote();
    auto essai = std::make_shared<EtatDEssai>();
    essai->source = source;
    essai->index = index;
    const bool m3u = source.source.kind == SourceKind::m3u;
    // An M3U source has no connection stage, so its first stage is the list itself. The first
    // stage also decides when a waiting notice may be removed.
    essai->premiere = essai->courante = m3u ? EtapeDeChargement::liste : EtapeDeChargement::connexion;
    commencerEtape(essai->premiere, kImport, nomSiPlusieurs(source));
    const qint64 debut = maintenant();
    essai->debuts.insert(essai->premiere, debut);
    QMap<QString, double> poids;
    for (EtapeDeChargement e : etapesDImport(source.source.kind)) {
        // Stages without a past duration are left out of the weights instead of weighing zero.
        const qint64 d = histoire_.durees.value(QStringLiteral("import.") + nomDe(e), 0);
        if (d > 0)
            poids.insert(nomDe(e), static_cast<double>(d));
    }
    if (!poids.isEmpty())
        essai->poids = poids;
    essaiEnCours_ = essai;

    // Held weakly, so a callback that outlives the wait does not keep the attempt's state alive.
    const std::weak_ptr<EtatDEssai> suivi = essai;
    std::function<QCoro::Task<IssueReseau>()> travail = [this, source, suivi] {
        return travaux_.importer(source, [this, suivi](const ProgresDeTravail &p) {
            // Events of an attempt the loader stopped waiting for, which may
            // go on in the background, no longer move the screen.
            if (const auto e = suivi.lock(); e && e == essaiEnCours_)
                surProgresDImport(*e, p);
        });
    };
    auto import = sousCoupure(std::move(travail));
    const std::optional<IssueReseau> r = co_await import;
    essaiEnCours_.reset();
    genre_.clear();

    const qint64 fin = maintenant();
    QList<std::pair<qint64, EtapeDeChargement>> parDebut;
    for (auto it = essai->debuts.cbegin(); it != essai->debuts.cend(); ++it)
        parDebut.append({it.value(), it.key()});
    // A stage lasts until the next one starts, and the last until the end. Starts at 0, 800 and
    // 2000 with an end at 5000 give 800, 1200 and 3000 ms. Stages with equal starts keep the map's
    // key order.
    std::stable_sort(parDebut.begin(), parDebut.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList morceaux;
    for (qsizetype i = 0; i < parDebut.size(); ++i) {
        const qint64 jusqua = i + 1 < parDebut.size() ? parDebut[i + 1].first : fin;
        const qint64 duree = jusqua - parDebut[i].first;
        morceaux.append(nomDe(parDebut[i].second) + QLatin1Char(' ') + QString::number(duree));
        // Durations of a cut or failed import are logged but not learnt, as they would distort the
        // weights of later launches.
        if (r && estIssue(*r, "ok"))
            dureesMesurees_.insert(QStringLiteral("import.") + nomDe(parDebut[i].second), duree);
    }
    co_return Essai{.detail = morceaux.join(QStringLiteral(", ")), .ms = fin - debut, .r = r};
}

void ChargeurDuLancement::surProgresDImport(EtatDEssai &essai, const ProgresDeTravail &p)
{
    if (termine_ || jete_)
        return;
    dernierProgres_ = maintenant();
    // The first stage being announced proves only that the attempt began. The waiting notice goes
    // when bytes arrive or another stage is reached, which shows that the source answers.
    if (etat_.avis && estAvisDAttente(*etat_.avis) && (p.octets || p.etape != essai.premiere))
        effacerAvis();
    if (p.etape != essai.courante) {
        // A stage entered again overwrites its earlier start. The network flag follows the stage,
        // so the guard switches between its network and local limits in the middle of an import.
        essai.debuts.insert(p.etape, maintenant());
        essai.courante = p.etape;
        etapeEnReseau_ = etapeReseau(p.etape);
    }
    using E = EtapeDeChargement;
    const qint64 id = essai.source.source.id;
    if (p.compte && *p.compte > 0 &&
        (p.etape == E::chaines || p.etape == E::films || p.etape == E::series || p.etape == E::lecture))
        compter(id, ligneDe(p.etape), *p.compte);

    double fraction = 0;
    if (p.etape == E::confort && p.compte) {
        // Here the count is a step number starting at 1, spread over six intervals: 1 gives 0, 4
        // gives 0.5, and 7 or more gives 1.
        fraction = static_cast<double>(std::clamp<qint64>(*p.compte - 1, 0, 6)) / 6.0;
    } else if (p.octets) {
        const QString cle = QStringLiteral("octets.") + QString::number(id) + QLatin1Char('.') + nomDe(p.etape);
        // The announced total is preferred; failing that, the byte count learnt from an earlier
        // launch serves as the estimate. With neither, the fraction stays at 0.
        const qint64 attendu = p.total ? *p.total : histoire_.comptes.value(cle, 0);
        fraction = attendu >= 1 ? static_cast<double>(*p.octets) / static_cast<double>(attendu) : 0;
        // The largest value seen is kept, so a count that starts again from a lower value does not
        // shrink the estimate saved for next time.
        comptesMesures_.insert(cle, std::max(comptesMesures_.value(cle, *p.octets), *p.octets));
    }
    const bool m3u = essai.source.source.kind == SourceKind::m3u;
    const double progres = avancement_.au(essai.index, fractionImport(p.etape, m3u, essai.poids, fraction));
    // With bytes, only that counter is updated. Without them the counters are cleared, so the
    // bytes of an earlier stage do not stay beside the new one.
    if (p.octets)
        publier({.progres = progres, .etape = p.etape, .octets = p.octets});
    else
        publier({.progres = progres, .etape = p.etape, .effacerCompte = true});
}

QCoro::Task<bool> ChargeurDuLancement::sonder(Cycle &cycle)
{
    if (!cycle.sonde) {
        bool present = false;
        try {
            auto sonde = travaux_.reseauPresent();
            present = co_await sonde;
        } catch (const std::exception &) {
            present = false; // a failing probe counts as an absent network
        }
        // A failed probe is remembered like a real answer, so the sources of one turn are judged
        // on the same network state and the probe runs once.
        cycle.sonde = present;
    }
    co_return *cycle.sonde;
}

QCoro::Task<> ChargeurDuLancement::noter(int index, const SourceDue &source, const Essai &essai, Cycle &cycle)
{
    const qint64 id = source.source.id;
    const QString nom = QStringLiteral("import source ") + QString::number(id);
    // The import was cut during local work and is finishing in the background: no notice is shown,
    // but its guide is skipped because the catalogue is not ready yet.
    if (!essai.r && laisserEnFond_) {
        sansGuide_.insert(id);
        ajouterEtape({.nom = nom, .ms = essai.ms, .issue = QStringLiteral("laisse en fond"), .detail = essai.detail});
    } else if (!essai.r || estIssue(*essai.r, "annule")) {
        sansGuide_.insert(id);
        // The same branch serves a wait stopped by the guard and an import cancelled elsewhere;
        // the outcome set by cesserDAttendre tells them apart in the log.
        const bool plafond = sortie_ == SortieDeChargement::plafond;
        ajouterEtape({.nom = nom,
                      .ms = essai.ms,
                      .issue = plafond ? QStringLiteral("plafond") : QStringLiteral("annule"),
                      .detail = essai.detail});
        // After a ceiling this replaces the undated notice of cesserDAttendre with one that
        // carries the date of the last import.
        poserAvis(AvisDeChargement::reporte, source.dernierImport, nomSiPlusieurs(source));
    } else if (estIssue(*essai.r, "ok")) {
        // This flag ends the waiting loop of importer, lifts the guard's protection of a first
        // import and makes accueil skip the disk step.
        catalogueObtenu_ = true;
        nouveau_ = true;
        if (etat_.avis && estAvisDAttente(*etat_.avis))
            effacerAvis();
        dureesMesurees_.insert(QStringLiteral("import.") + QString::number(id), essai.ms);
        // Besides the source's own key, a general one is kept; with several imports the last one
        // to succeed gives its value.
        dureesMesurees_.insert(QStringLiteral("import"), essai.ms);
        ajouterEtape({.nom = nom, .ms = essai.ms, .issue = QStringLiteral("ok"), .detail = essai.detail});
    } else {
        // "erreur", and anything the work should not have answered.
        sansGuide_.insert(id);
        const AvisDeChargement classe = classerErreur(essai.r->detail.value_or(QString()));
        AvisDeChargement avis = classe;
        // The error text alone cannot separate a missing network from a wrong address. The probe
        // decides: if the network answers, the address is at fault; if not, reseauAbsent_ is set
        // and the home step may skip cards and posters.
        if (classe == AvisDeChargement::horsLigne) {
            auto sonde = sonder(cycle);
            if (co_await sonde)
                avis = AvisDeChargement::adresseIntrouvable;
            else
                reseauAbsent_ = true;
        }
        if (sortie_ == SortieDeChargement::fini)
            sortie_ = SortieDeChargement::erreur;
        ajouterEtape({.nom = nom,
                      .ms = essai.ms,
                      .issue = QStringLiteral("erreur"),
                      .detail = nomDe(classe) + QStringLiteral(" ; ") + essai.detail});
        poserAvis(avis, source.dernierImport, nomSiPlusieurs(source));
    }
    // The step is filled whatever its outcome, so a failed or skipped import does not hold the bar
    // back.
    publier({.progres = avancement_.au(index, 1, true)});
}

// ---- Guides ------------------------------------------------------------------------

QCoro::Task<> ChargeurDuLancement::guides(const PlanDeChargement *plan)
{
    // Must be built in the same order as in derouler, or each guide would move another step's
    // share of the bar.
    const QList<SourceDue> sources = plan->importsDus + plan->guidesDus;
    for (int i = 0; i < sources.size(); ++i) {
        if (jete_)
            co_return;
        const SourceDue &source = sources[i];
        const qint64 id = source.source.id;
        const int index = int(plan->importsDus.size()) + 1 + i;
        EtapeFaite etape{.nom = QStringLiteral("guide source ") + QString::number(id)};
        // A source whose import failed, was cut or was skipped gets no guide refresh.
        if (attenteCessee_ || sansGuide_.contains(id)) {
            etape.issue = QStringLiteral("saute");
        } else {
            mettreLAvisDeCote();
            commencerEtape(EtapeDeChargement::guide, kGuide, nomSiPlusieurs(source));
            const Chrono chrono;
            // The number is irrelevant; what counts is the token's lifetime. Once the wait is over
            // it is released, and late events of this guide find it expired and are ignored.
            auto jeton = std::make_shared<int>(0);
            const std::weak_ptr<int> vivant = jeton;
            std::function<QCoro::Task<IssueReseau>()> travail = [this, source, index, vivant] {
                return travaux_.guide(source, [this, source, index, vivant](const ProgresDeTravail &p) {
                    if (!vivant.expired())
                        surProgresDuGuide(source, index, p);
                });
            };
            auto rafraichissement = sousCoupure(std::move(travail));
            const std::optional<IssueReseau> r = co_await rafraichissement;
            jeton.reset();
            genre_.clear();
            etape.ms = chrono.ecouleMs();
            if (!r || estIssue(*r, "annule")) {
                etape.issue = sortie_ == SortieDeChargement::plafond ? QStringLiteral("plafond") : QStringLiteral("annule");
            } else if (estIssue(*r, "ok") || estIssue(*r, "absent")) {
                // "absent" ends the step without error and its duration is learnt, but it does not
                // count as new content.
                if (estIssue(*r, "ok"))
                    nouveau_ = true;
                dureesMesurees_.insert(QStringLiteral("guide.") + QString::number(id), etape.ms);
                dureesMesurees_.insert(QStringLiteral("guide"), etape.ms);
                if (r->compte > 0) {
                    comptesMesures_.insert(QStringLiteral("guide.") + QString::number(id), r->compte);
                    compter(id, LigneDeChargement::guide, r->compte);
                }
                etape.issue = r->issue;
                if (r->compte >= 1)
                    etape.detail = QString::number(r->compte) + QStringLiteral(" programmes");
            } else {
                // A guide failure changes the outcome and the log, but shows no notice, unlike a
                // failed import.
                if (sortie_ == SortieDeChargement::fini)
                    sortie_ = SortieDeChargement::erreur;
                etape.issue = QStringLiteral("erreur");
                etape.detail = classeDeLErreurDuGuide(r->detail.value_or(QString()));
            }
        }
        ajouterEtape(etape);
        publier({.progres = avancement_.au(index, 1, true)});
    }
}

void ChargeurDuLancement::surProgresDuGuide(const SourceDue &source, int index, const ProgresDeTravail &p)
{
    if (termine_ || jete_)
        return;
    dernierProgres_ = maintenant();
    // Writing the guide is local work, so the guard then uses its local limit. An event without a
    // phase counts as network.
    etapeEnReseau_ = p.phase != QStringLiteral("ecriture");
    const QString id = QString::number(source.source.id);
    const QString cleOctets = QStringLiteral("octets.") + id + QStringLiteral(".guide");
    const QString cleProgrammes = QStringLiteral("guide.") + id;
    const std::optional<qint64> programmesAttendus =
        histoire_.comptes.contains(cleProgrammes) ? std::optional<qint64>(histoire_.comptes.value(cleProgrammes))
                                                  : std::nullopt;
    const QString phase = p.phase.value_or(QString());
    const bool telechargement = phase == QLatin1StringView("telechargement");
    const bool lecture = phase == QLatin1StringView("lecture");

    double fraction = 0;
    // Download fills the first half of the step, reading goes from 0.5 to 0.95, and writing stays
    // at 0.95. With 3 of 12 MB the fraction is 0.125; with 4000 of 16000 programmes read it is 0.5
    // + 0.45 × 0.25 = 0.6125. Without an expected number of programmes, reading stays at 0.5.
    if (telechargement) {
        const qint64 attendu = p.total ? *p.total : histoire_.comptes.value(cleOctets, 0);
        if (p.octets)
            comptesMesures_.insert(cleOctets, std::max(comptesMesures_.value(cleOctets, *p.octets), *p.octets));
        if (attendu >= 1)
            fraction = 0.5 * std::clamp(static_cast<double>(p.octets.value_or(0)) / static_cast<double>(attendu), 0.0, 1.0);
    } else if (lecture) {
        if (!p.compte || !programmesAttendus || *programmesAttendus < 1)
            fraction = 0.5;
        else
            fraction = 0.5 + 0.45 * std::clamp(static_cast<double>(*p.compte) / static_cast<double>(*programmesAttendus),
                                               0.0, 1.0);
    } else if (phase == QLatin1StringView("ecriture")) {
        fraction = 0.95;
    }
    const bool attenduConnu = programmesAttendus && *programmesAttendus >= 1;
    // The counters are replaced as a set, so bytes vanish when reading starts. The number read is
    // shown only when there is an expected number to compare it with.
    publier({.progres = avancement_.au(index, fraction),
             .etape = EtapeDeChargement::guide,
             .fait = lecture && attenduConnu ? p.compte : std::nullopt,
             .total = lecture && p.compte ? programmesAttendus : std::nullopt,
             .octets = telechargement ? p.octets : std::nullopt,
             .effacerCompte = true});
}

// ---- Home ----------------------------------------------------------------------------

QCoro::Task<> ChargeurDuLancement::accueil(const PlanDeChargement *plan)
{
    // The source name is kept only while a notice on the screen still refers to it.
    commencerEtape(EtapeDeChargement::accueil, kLocal, etat_.avis ? etat_.source : std::nullopt);
    // A failure notice put aside during later imports or guides returns here, unless a newer one
    // is showing. Its minimum display time starts again, since clearing it had reset that clock.
    if (avisDeCote_ && !etat_.avis)
        poserAvis(avisDeCote_->avis, avisDeCote_->date, avisDeCote_->source);
    const Chrono chrono;
    const std::optional<Profile> profil = plan->profil;
    using Travail = std::function<QCoro::Task<std::optional<qint64>>()>;
    struct Pas {
        QString nom;
        double fraction;
        bool aFaire;
        Travail travail;
    };
    // Cards and posters are skipped only when the network was found absent and no import or guide
    // has succeeded since the launch began.
    const bool fichesEtAffiches = !reseauAbsent_ || nouveau_;
    // The fractions rise in list order and are positions within the home step, not weights. A
    // skipped entry leaves its share to the next one. The disk step runs only if no import
    // succeeded.
    const std::vector<Pas> pas{
        {QStringLiteral("disque"), 0.25, !catalogueObtenu_, [this] { return sansResultat(travaux_.prechaufferDisque()); }},
        {QStringLiteral("accueil et pages"), 0.65, true,
         [this, profil] { return sansResultat(travaux_.preparerAccueil(profil)); }},
        {QStringLiteral("fiches"), 0.85, fichesEtAffiches,
         [this] { return avecResultat(travaux_.fichesVisibles(kLimiteFiches)); }},
        {QStringLiteral("affiches"), 0.95, fichesEtAffiches,
         [this] { return avecResultat(travaux_.affichesVisibles(kLimiteAffiches)); }},
        {QStringLiteral("gpu"), 0.97, true, [this] { return sansResultat(travaux_.gpu(kLimiteGpu)); }},
    };
    for (const Pas &p : pas) {
        if (!p.aFaire)
            continue;
        auto etape = pasLocal(p.nom, p.fraction, p.travail);
        co_await etape;
    }
    genre_.clear();
    dureesMesurees_.insert(QStringLiteral("accueil"), chrono.ecouleMs());
}

QCoro::Task<> ChargeurDuLancement::pasLocal(QString nom, double fraction,
                                            std::function<QCoro::Task<std::optional<qint64>>()> travail)
{
    if (jete_)
        co_return;
    // The home stage is begun once for all its steps, so each one must restart the silence clock
    // itself; otherwise the guard would add their durations together.
    dernierProgres_ = maintenant();
    const Chrono chrono;
    auto course = sousCoupure(std::move(travail));
    // Two levels of absence: the outer one means that the wait was cut and the work goes on in the
    // background, the inner one that the work ended without a count.
    const std::optional<std::optional<qint64>> r = co_await course;
    EtapeFaite etape{.nom = nom, .ms = chrono.ecouleMs(), .issue = r ? QStringLiteral("ok") : QStringLiteral("laisse en fond")};
    if (r && *r)
        etape.detail = QString::number(**r);
    ajouterEtape(etape);
    publier({.progres = avancement_.au(int(avancement_.pas().size()) - 1, fraction)});
}

// ---- The cut, the watch and stopping the wait --------------------------------------------

template <class T>
QCoro::Task<std::optional<T>> ChargeurDuLancement::sousCoupure(std::function<QCoro::Task<T>()> travail)
{
    // The member keeps a handle on this cut so that cesserDAttendre and dispose can trigger it
    // while the coroutine is suspended. Triggering it ends the wait, not the work, which has to be
    // cancelled separately.
    Declencheur coupure;
    coupure_ = coupure;
    // After the wait has been stopped, network work is cut from the outset, while local work may
    // still be awaited.
    if (attenteCessee_ && etapeEnReseau_)
        coupure.declencher();
    auto course = std::make_shared<Course<T>>();
    coupure.quandDeclenche([course] { course->fin.declencher(); });
    {
        // The task is let go at the end of this block and its coroutine runs on by itself. It
        // shares ownership of the Course, so finishing after this function has returned still
        // writes to live memory.
        QCoro::Task<> suivi = suivreLeTravail<T>(travail(), course);
    }
    co_await course->fin;
    // Cleared only if it is still this call's cut, so a newer one is not lost.
    if (coupure_ && *coupure_ == coupure)
        coupure_.reset();
    // A failure of the work surfaces here, in the awaiting coroutine. After a cut there is neither
    // failure nor value, and the caller receives an empty optional.
    if (course->echec)
        std::rethrow_exception(course->echec);
    co_return std::move(course->valeur);
}

void ChargeurDuLancement::armerLaGarde()
{
    garde_ = minuteriesDuFil().armer(kPeriodeDeGarde, [this] {
        // The timer that has just fired must be forgotten before anything else, or arreterLaGarde
        // would cancel a spent one. Rearming comes after surveiller, which may resume coroutines
        // that end the launch.
        garde_.reset();
        surveiller();
        if (!termine_ && !jete_)
            armerLaGarde();
    });
}

void ChargeurDuLancement::arreterLaGarde()
{
    if (garde_)
        minuteriesDuFil().annuler(*garde_);
    garde_.reset();
}

void ChargeurDuLancement::surveiller()
{
    if (termine_ || jete_ || enPause_ || genre_.isEmpty())
        return;
    // Once the wait has been stopped, even a network stage is judged by the local limit.
    const bool reseau = etapeEnReseau_ && !attenteCessee_;
    const qint64 t = maintenant();
    const DecisionDAttente d = regles_.juger(ms(t - dernierProgres_), reseau, ms(t - debutEcran_));
    // A first import still in a network stage is not cut for silence, because there is no older
    // catalogue to enter on. During its local stages the local limit applies as usual.
    const bool protege = reseau && genre_ == kImport && catalogueVide_ && !catalogueObtenu_;
    if (!d.sortie || protege) {
        const bool lent = reseau && d.lent;
        // The slow hint is published when it changes and not under a notice, which already
        // explains the delay.
        if (lent != etat_.lent && !etat_.avis)
            publier({.lent = lent});
        return;
    }
    if (reseau) {
        torvJournal(QStringLiteral("chargement: PLAFOND - ") + secondes(regles_.plafondReseau) +
                    QStringLiteral(" s sans un octet pendant ") +
                    (genre_ == kImport ? QStringLiteral("l import") : QStringLiteral("le guide")) +
                    QStringLiteral(" (etape ") + nomDe(etat_.etape) +
                    QStringLiteral(") : abandonne, entree sur le catalogue existant"));
    } else {
        torvJournal(QStringLiteral("chargement: FILET LOCAL - ") + secondes(regles_.filetLocal) +
                    QStringLiteral(" s sans progres (etape ") + nomDe(etat_.etape) +
                    QStringLiteral(") : entree, le travail finit en fond"));
    }
    cesserDAttendre();
}

void ChargeurDuLancement::cesserDAttendre()
{
    // This stays set for the rest of the launch: later imports and guides are skipped.
    attenteCessee_ = true;
    // An earlier error gives way to the ceiling, but a source to repair is kept.
    if (sortie_ == SortieDeChargement::fini || sortie_ == SortieDeChargement::erreur)
        sortie_ = SortieDeChargement::plafond;
    // Download and local work are treated differently: a network stage is cancelled, while local
    // work is left to finish. noter reads this flag to tell the two cases apart.
    laisserEnFond_ = !etapeEnReseau_ && genre_ != kLocal;
    if (genre_ == kImport) {
        if (etapeEnReseau_) {
            travaux_.annulerImport();
            poserAvis(AvisDeChargement::reporte, std::nullopt);
        } else {
            travaux_.laisserFinirImport();
        }
    } else if (genre_ == kGuide && etapeEnReseau_) {
        travaux_.annulerGuide();
    }
    // Restarts the silence clock, so the next tick does not act again on the silence that has just
    // been dealt with.
    dernierProgres_ = maintenant();
    // Comes last because it can resume the waiting coroutine, which reads the outcome and flags
    // set above.
    if (coupure_)
        coupure_->declencher();
}

// ---- Notices and publishing -----------------------------------------------------------------

void ChargeurDuLancement::commencerEtape(EtapeDeChargement etape, const QString &genre, std::optional<QString> source)
{
    // The clock, the kind and the network flag are the guard's inputs and are set together, so a
    // tick does not judge the new stage by the previous one's values.
    dernierProgres_ = maintenant();
    genre_ = genre;
    etapeEnReseau_ = etapeReseau(etape);
    publier({.etape = etape, .lent = false, .source = std::move(source), .effacerSource = true, .effacerCompte = true});
}

void ChargeurDuLancement::poserAvis(AvisDeChargement avis, std::optional<QDateTime> date,
                                    std::optional<std::optional<QString>> source)
{
    // The minimum display time runs from the first notice that is not a waiting one. Replacing
    // that notice does not restart it, and waiting notices do not start it.
    if (!estAvisDAttente(avis) && !avisPoseA_)
        avisPoseA_ = maintenant();
    EtatDuChargement::Changements c{.lent = false, .avis = avis, .dateCatalogue = std::move(date), .effacerAvis = true};
    // An absent outer optional keeps the source already shown; a present one holding nothing
    // removes it, as happens when there is a single source.
    if (source) {
        c.source = *source;
        c.effacerSource = true;
    }
    publier(c);
}

void ChargeurDuLancement::effacerAvis()
{
    avisPoseA_.reset();
    // No notice is given with the flag, so the notice and its date are both emptied.
    publier({.effacerAvis = true});
}

void ChargeurDuLancement::mettreLAvisDeCote()
{
    if (!etat_.avis || estAvisDAttente(*etat_.avis))
        return;
    // One place only: a later failure put aside replaces the earlier one. Waiting notices are not
    // kept, as they lose their meaning once an attempt begins.
    avisDeCote_ = AvisDeCote{.avis = *etat_.avis, .date = etat_.dateCatalogue, .source = etat_.source};
    effacerAvis();
}

void ChargeurDuLancement::compter(qint64 sourceId, LigneDeChargement ligne, qint64 compte)
{
    // Counts are running totals, so a new one replaces the source's previous value and the sums
    // are rebuilt. With 300 channels from one source and 120 then 150 from another, the screen
    // shows 420, then 450, not 570.
    comptesParSource_[sourceId].insert(ligne, compte);
    QMap<LigneDeChargement, qint64> sommes;
    for (const auto &parLigne : std::as_const(comptesParSource_)) {
        for (auto it = parLigne.cbegin(); it != parLigne.cend(); ++it)
            sommes[it.key()] += it.value();
    }
    publier({.comptes = sommes});
}

void ChargeurDuLancement::publier(const EtatDuChargement::Changements &c)
{
    // Work left in the background may still report after dispose; neither the state nor the signal
    // moves then.
    if (jete_)
        return;
    etat_ = etat_.copie(c);
    emit etatChange();
}

std::optional<QString> ChargeurDuLancement::nomSiPlusieurs(const SourceDue &source) const
{
    return plusieurs_ ? std::optional<QString>(source.source.name) : std::nullopt;
}

} // namespace quelso
