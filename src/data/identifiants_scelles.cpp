/*
 * Opens the sealed credentials of a source, waiting for the key when it is not there yet.
 * `avecLesIdentifiants` suspends its coroutine up to the limit and then hands over to
 * `rouvrirLesIdentifiants`; `quandLesIdentifiantsSontOuverts` wraps it for callers that pass a
 * callback instead of awaiting.
 */
#include "data/identifiants_scelles.h"

#include "core/attente_bornee.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "core/scellement.h"

#include <QCoroFuture>

namespace quelso {

namespace {

bool scelle(const std::optional<QString> &valeur) { return valeur && Scelleur::estScelle(*valeur); }

void rouvrir(std::optional<QString> &valeur, const OuvreurDeSecrets &ouvreur)
{
    if (scelle(valeur))
        valeur = ouvreur.ouvrir(*valeur);
}

// Gives the key's future the shape of a task with a value for `auPlus`; the true itself is not
// read.
QCoro::Task<bool> cleReglee(QFuture<void> cle)
{
    co_await cle;
    co_return true;
}

} // namespace

bool identifiantsScelles(const Source &source)
{
    return scelle(source.username) || scelle(source.password) || scelle(source.m3uUrl) || scelle(source.epgUrl);
}

Source rouvrirLesIdentifiants(Source source)
{
    if (!identifiantsScelles(source))
        return source;
    // Taken once, so all four fields go through the same opener even if another is installed
    // meanwhile.
    const std::shared_ptr<const OuvreurDeSecrets> ouvreur = ouvreurDeSecrets();
    rouvrir(source.username, *ouvreur);
    rouvrir(source.password, *ouvreur);
    rouvrir(source.m3uUrl, *ouvreur);
    rouvrir(source.epgUrl, *ouvreur);
    return source;
}

QCoro::Task<Source> avecLesIdentifiants(Source source, QString pour, std::chrono::milliseconds limite)
{
    if (!identifiantsScelles(source))
        co_return source;
    QFuture<void> cle = ouvreurDeSecrets()->pret();
    if (!cle.isFinished()) {
        torvJournal(QStringLiteral("secrets: la cle de scellement n est pas encore la - ") + pour
                    + QStringLiteral(" (source ") + QString::number(source.id) + QStringLiteral(") l attend (")
                    + QString::number(limite.count() / 1000) + QStringLiteral(" s au plus)"));
        const Chrono chrono;
        auto reglee = cleReglee(cle);
        auto bornee = auPlus(std::move(reglee), limite);
        try {
            co_await std::move(bornee);
            torvJournal(QStringLiteral("secrets: cle de scellement reglee apres ") + QString::number(chrono.ecouleMs())
                        + QStringLiteral("ms - ") + pour + QStringLiteral(" reprend"));
        } catch (const ErreurDelaiDepasse &) {
            // Running out of time is not passed on as an error: the caller still gets a source,
            // after one last try at opening it.
            torvJournal(QStringLiteral("secrets: toujours pas de cle de scellement apres ")
                        + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - ") + pour
                        + QStringLiteral(" se fait sans identifiants"));
        }
    }
    // Asks for the opener anew, so one installed during the wait is used.
    co_return rouvrirLesIdentifiants(std::move(source));
}

void quandLesIdentifiantsSontOuverts(QObject *gardien, Source source, QString pour,
                                     std::function<void(const Source &)> suite)
{
    if (!identifiantsScelles(source)) {
        suite(source);
        return;
    }
    // The values are parameters, not captures: a coroutine keeps its parameters in its frame,
    // while captures would go with the temporary lambda when this function returns.
    [](QPointer<QObject> gardien, Source source, QString pour,
       std::function<void(const Source &)> suite) -> QCoro::Task<> {
        auto ouverture = avecLesIdentifiants(std::move(source), std::move(pour));
        const Source ouverte = co_await std::move(ouverture);
        // The guardian may have been destroyed during the wait, which empties the QPointer.
        if (gardien)
            suite(ouverte);
    }(gardien, std::move(source), std::move(pour), std::move(suite));
}

} // namespace quelso
