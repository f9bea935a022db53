// The schedulers that start background work nobody asked for: maintenance
// once per run when the user is away, and episode re-probing after imports
// and watched episodes.
#include "data/etat/ordonnanceurs.h"

#include "core/db.h"
#include "core/dernier_geste.h"
#include "core/horloge.h"
#include "core/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "platform/cycle_de_vie.h"

#include <QCoroFuture>
#include <QDir>

namespace quelso {

const Fournisseur<LancerEntretien> lancerEntretienProvider{
    "lancerEntretienProvider", [](Creation &) { return std::make_shared<LancerEntretien>(&runMaintenance); }};

namespace {

struct EtatEntretien {
    Conteneur *conteneur = nullptr;
    SourceDeMinuteries *minuteries = nullptr;
    CycleDeVie *cycle = nullptr;
    quint64 ecoute = 0;
    bool vivant = true;
    bool parti = false;
    int reports = 0;
    std::optional<quint64> report;
    std::optional<quint64> premier;
};

void annulerReport(EtatEntretien &e)
{
    if (e.report)
        e.minuteries->annuler(*e.report);
    e.report.reset();
}

QCoro::Task<> lancerLEntretien(std::shared_ptr<EtatEntretien> e)
{
    Conteneur &k = *e->conteneur;
    TorvDb &db = k.lire(torvDbProvider);
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    k.poser(travauxLourdsProvider, k.lire(travauxLourdsProvider) + 1);
    const QString libelle = maintenant - db.sauvegardeTs() < 86'400 ? QString(kLibelleEntretien)
                                                                      : QString(kLibelleEntretienSauvegarde);
    auto lourd = std::make_unique<TravailLourd>(libelle);
    std::optional<MaintenanceReport> rapport;
    std::exception_ptr echec;
    try {
        const QString chemin = QDir(k.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite"));
        QFuture<MaintenanceReport> futur = k.lire(lancerEntretienProvider)(chemin, true);
        rapport = co_await futur;
    } catch (...) {
        echec = std::current_exception();
    }
    lourd.reset();
    if (e->vivant && !k.estDispose())
        k.poser(travauxLourdsProvider, k.lire(travauxLourdsProvider) - 1);
    if (echec)
        std::rethrow_exception(echec);
    torvJournal(rapport->toString());
    if (!e->vivant || k.estDispose())
        co_return;
    if (rapport->backedUp)
        db.poserSauvegardeTs(maintenant);
    if (rapport->peopleIndexed > 0)
        monterDeFond(k);
}

QCoro::Task<> lancerSansAttendre(std::shared_ptr<EtatEntretien> e)
{
    try {
        co_await lancerLEntretien(e);
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("entretien: ECHEC ") + QString::fromUtf8(erreur.what()));
    }
}

void tenter(const std::shared_ptr<EtatEntretien> &e, const QString &raison, bool masquage)
{
    if (e->parti || !e->vivant)
        return;
    Conteneur &k = *e->conteneur;
    const bool geste = !masquage && !DernierGeste::calmeDepuis();
    const bool lecture = k.lire(lectureTenueProvider)();
    annulerReport(*e);
    if (!lecture && !geste) {
        e->parti = true;
        torvJournal(QStringLiteral("entretien: depart (") + raison + QLatin1Char(')'), false);
        auto tache = lancerSansAttendre(e);
        return;
    }
    std::weak_ptr<EtatEntretien> faible = e;
    e->report = e->minuteries->armer(ordonnanceurs::kReportEntretien, [faible] {
        if (auto etat = faible.lock()) {
            etat->report.reset();
            tenter(etat, QStringLiteral("report de 10 min"), false);
        }
    });
    ++e->reports;
    torvJournal(QStringLiteral("entretien: reporte de 10 min (") + raison + QStringLiteral(" : ")
                    + (lecture ? QStringLiteral("lecture en cours") : QStringLiteral("un geste il y a moins de 2 min"))
                    + QLatin1Char(')'),
                false);
    if (e->reports % ordonnanceurs::kReportsAvantRappel == 0) {
        const qint64 derniere = k.lire(torvDbProvider).sauvegardeTs();
        const QString depuis =
            derniere > 0 ? QStringLiteral("il y a ")
                               + QString::number((maintenantLocal().toSecsSinceEpoch() - derniere) / 86'400)
                               + QStringLiteral(" j")
                         : QStringLiteral("jamais faite");
        torvJournal(QStringLiteral("entretien: toujours pas parti apres ") + QString::number(e->reports)
                        + QStringLiteral(" reports (")
                        + dureeCourte(qint64(e->reports) * ordonnanceurs::kReportEntretien.count())
                        + QStringLiteral(") ; derniere sauvegarde ") + depuis,
                    false);
    }
}

} // namespace

const Fournisseur<Activite> maintenanceProvider{
    "maintenanceProvider", [](Creation &c) {
        auto e = std::make_shared<EtatEntretien>();
        e->conteneur = &c.conteneur();
        e->minuteries = &minuteriesDuFil();
        std::weak_ptr<EtatEntretien> faible = e;
        e->premier = e->minuteries->armer(ordonnanceurs::kPremierEntretien, [faible] {
            if (auto etat = faible.lock()) {
                etat->premier.reset();
                tenter(etat, QStringLiteral("90 s apres le lancement"), false);
            }
        });
        e->cycle = cycleDeVieCourant();
        if (e->cycle) {
            EcouteurDeCycle ecouteur;
            ecouteur.surCache = [faible] {
                if (auto etat = faible.lock())
                    tenter(etat, QStringLiteral("application masquee"), true);
            };
            ecouteur.surPause = [faible] {
                if (auto etat = faible.lock())
                    tenter(etat, QStringLiteral("application en arriere-plan"), true);
            };
            e->ecoute = e->cycle->ecouter(std::move(ecouteur));
        }
        c.aLaDisposition([e] {
            e->vivant = false;
            annulerReport(*e);
            if (e->premier)
                e->minuteries->annuler(*e->premier);
            e->premier.reset();
            if (e->cycle && cycleDeVieCourant() == e->cycle)
                e->cycle->oublier(e->ecoute);
        });
        return std::make_shared<Activite>();
    }};

} // namespace quelso
