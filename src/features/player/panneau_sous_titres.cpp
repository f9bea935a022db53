/*
 * Lends C++ settings and a callback to a QML panel through a number. The opener files a request
 * object in a table under a fresh number, then builds a small component whose text carries only
 * that number, and the panel's content gets the object back from DemandesDePanneau. Changes travel
 * through the request to the opener's callback while the coroutine waits on the dialog. The
 * request must outlive the dialog, so the coroutine holds it until the wait ends.
 */
#include "features/player/panneau_sous_titres.h"

#include "app/couches.h"

#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace quelso {
namespace {

QHash<int, QPointer<DemandeReglagesSousTitres>> &ouvertes()
{
    static QHash<int, QPointer<DemandeReglagesSousTitres>> table;
    return table;
}

int numeroSuivant()
{
    static int numero = 0;
    return ++numero;
}

} // namespace

DemandeReglagesSousTitres::DemandeReglagesSousTitres(ReglagesSousTitres reglages, bool pisteImage,
                                                     std::function<void(const ReglagesSousTitres &)> rappel,
                                                     QObject *parent)
    : QObject(parent)
    , m_reglages(reglages)
    , m_pisteImage(pisteImage)
    , m_rappel(std::move(rappel))
{
}

void DemandeReglagesSousTitres::changer(const QString &taille, const QString &fond, const QString &position)
{
    if (m_rappel)
        m_rappel(ReglagesSousTitres::depuis(taille, fond, position));
}

DemandesDePanneau::DemandesDePanneau(QObject *parent)
    : QObject(parent)
{
}

QObject *DemandesDePanneau::demande(int numero) const
{
    // An unknown number gives a default QPointer, so QML gets null, as it does for a request
    // already destroyed. The lookup adds no entry.
    return ouvertes().value(numero).data();
}

QCoro::Task<void> ouvrirPanneauSousTitres(QQuickItem *contexte,
                                          std::function<void(const ReglagesSousTitres &)> surChangement,
                                          bool pisteImage, ReglagesSousTitres reglages, bool salon)
{
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    // Without an item or its engine the task ends at once: no dialog opens and the callback never
    // runs.
    if (!moteur)
        co_return;
    const int numero = numeroSuivant();
    auto demande = std::make_unique<DemandeReglagesSousTitres>(reglages, pisteImage, std::move(surChangement));
    // The unique_ptr owns this parentless object. Without this call, returning it to QML from an
    // invokable could let the JavaScript collector delete it too.
    QQmlEngine::setObjectOwnership(demande.get(), QQmlEngine::CppOwnership);
    ouvertes().insert(numero, demande.get());
    // Only the request's number goes into the component's text.
    auto composant = std::make_unique<QQmlComponent>(moteur);
    composant->setData(QStringLiteral("import Quelso\nPanneauReglagesSousTitres { demande: DemandesDePanneau.demande(%1) }\n")
                           .arg(numero)
                           .toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/PanneauReglagesSousTitresOuvert.qml")));
    auto tache = torvDialogue(composant.get(), contexte, QColor::fromRgba(TorvCouches::barriereParDefaut), salon);
    co_await tache;
    ouvertes().remove(numero);
}

} // namespace quelso
