/*
 * Recognises the page a push opens by comparing the router's key lists from before and after it,
 * then waits for that key to go. The wait is a promise finished by whichever comes first: a page
 * change that no longer lists the key, or the end of the router.
 */
#include "app/poussee_attendue.h"

#include "app/router.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace quelso {

QStringList clesDesPages(const TorvRouteur &routeur)
{
    QStringList cles;
    for (int place = TorvRouteur::racine; place < nombreDeBranches; ++place)
        for (const DescriptionDePage &p : routeur.pages(place))
            cles.append(p.cle);
    return cles;
}

namespace {

// The page pushed: the one key that was not listed before the push.
std::optional<QString> nouvelleCle(const QStringList &avant, const QStringList &apres)
{
    for (const QString &cle : apres)
        if (!avant.contains(cle))
            return cle;
    return std::nullopt;
}

} // namespace

QCoro::Task<> pousserEtAttendre(QString uri, QVariant extra)
{
    QPointer<TorvRouteur> routeur = TorvRouteur::instance();
    const QStringList avant = clesDesPages(*routeur);
    routeur->push(uri, extra);
    const auto cle = nouvelleCle(avant, clesDesPages(*routeur));
    if (!cle)
        co_return;

    auto promesse = std::make_shared<QPromise<void>>();
    promesse->start();
    QFuture<void> fin = promesse->future();
    // Shared because finir is copied into the connections before their handles exist; it reads the
    // filled list when it runs, and disconnecting both keeps it from running again.
    auto liens = std::make_shared<QList<QMetaObject::Connection>>();
    auto finir = [promesse, liens] {
        for (const auto &lien : std::as_const(*liens))
            QObject::disconnect(lien);
        if (!promesse->future().isFinished())
            promesse->finish();
    };
    liens->append(QObject::connect(routeur, &TorvRouteur::pagesChangees, routeur, [routeur, cle, finir] {
        if (!routeur || !clesDesPages(*routeur).contains(*cle))
            finir();
    }));
    // Without this, a router destroyed with the page still open would leave the caller suspended.
    liens->append(QObject::connect(routeur, &QObject::destroyed, routeur, finir));
    co_await fin;
}

} // namespace quelso
