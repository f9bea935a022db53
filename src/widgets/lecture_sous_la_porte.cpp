#include "widgets/lecture_sous_la_porte.h"

#include "app/couches.h"
#include "app/poussee_attendue.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QCoroFuture>

#include <exception>


namespace quelso {

QCoro::Task<bool> AttenteDeLaFiche::attendre(const PageEnAttente &page, QPointer<QObject> garde)
{
    if (page.aUneFiche())
        co_return true;
    if (*enAttente_)
        co_return false;
    // Only locals from here on: the page (and this) may be gone when a wait
    // ends; the page is read only while `garde` holds it.
    const std::shared_ptr<bool> drapeau = enAttente_;
    *drapeau = true;
    struct Effacer {
        std::shared_ptr<bool> drapeau;
        ~Effacer() { *drapeau = false; }
    } effacer{drapeau};
    const auto montee = [&page, &garde] { return garde && page.montee(); };
    // Each read that answers nothing lets a newer one, started meanwhile, be waited for.
    while (montee() && !page.aUneFiche()) {
        const auto lecture = page.lectureEnCours();
        if (!lecture)
            break;
        const int numero = page.numeroDeLecture();
        co_await *lecture;
        if (!montee() || page.aUneFiche() || page.numeroDeLecture() == numero)
            break;
    }
    co_return montee() && page.aUneFiche();
}

namespace {

QString nomDeLEchecALaPorte(const std::exception &e)
{
    if (const auto *erreur = dynamic_cast<const Erreur *>(&e))
        return erreur->nom();
    return typeDeLErreur(e);
}

QCoro::Task<> attendreLeRetour(QString uri, QVariant extra, QPointer<QObject> page, std::function<void()> auRetour)
{
    auto poussee = pousserEtAttendre(std::move(uri), std::move(extra));
    co_await poussee;
    if (page && auRetour)
        auRetour();
}

} // namespace

QCoro::Task<> passerSousLaPorte(PorteDesLectures &porte, std::function<QCoro::Task<>()> action, QString geste)
{
    try {
        // Named before it is awaited: GCC 12 destroys temporaries of a
        // co_await expression twice.
        QCoro::Task<> passage = porte.passer(std::move(action));
        co_await std::move(passage);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("fiche: ") + geste + QStringLiteral(" interrompu - ") + nomDeLEchecALaPorte(e));
    } catch (...) {
        torvJournal(QStringLiteral("fiche: ") + geste + QStringLiteral(" interrompu - inconnu"));
    }
}

void lancerSousLaPorte(PorteDesLectures &porte, PorteDesLectures::Action action, QString lieu)
{
    if (porte.occupee())
        return;
    // Runs on by itself; the gate is busy until the action ends.
    auto tache = passerSousLaPorte(porte, std::move(action), std::move(lieu));
}

QString texteDuPanelPerdu()
{
    return L10n::of().guideThisProviderIsNoLonger();
}

void ouvrirLeLecteur(const PlayLoad &charge, QPointer<QObject> page, std::function<void()> auRetour)
{
    // The push happens before the task's first wait: the player is on its way when this returns.
    auto tache = attendreLeRetour(QStringLiteral("/player"), QVariant::fromValue(charge), std::move(page),
                                  std::move(auRetour));
}

void donnerSuiteALaCharge(const IssueDeLecture &issue, QPointer<QQuickItem> page, std::function<void()> auRetour)
{
    if (!page || !page->window())
        return;
    if (issue.charge)
        ouvrirLeLecteur(*issue.charge, page.data(), std::move(auRetour));
    else if (issue.introuvable)
        torvMessage(page, texteDuPanelPerdu());
}

} // namespace quelso
