#include "app/couches.h"

#include "app/navigateur.h"
#include "app/router.h"
#include "app/theme_qml.h"
#include "app/window_chrome.h"
#include "core/journal.h"

#include <QHash>
#include <QJSEngine>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quelso {
namespace {

struct DialogueOuvert
{
    TorvCouches::Fin fin;
    QPointer<TorvNavigateur> racine;
    QPointer<QQuickItem> focusAvant; // where the focus goes back when the dialog closes
};

QHash<QObject *, DialogueOuvert> &ouverts()
{
    static QHash<QObject *, DialogueOuvert> dialogues;
    return dialogues;
}

} // namespace

TorvCouches::TorvCouches(QObject *parent)
    : QObject(parent)
{
}

TorvCouches *TorvCouches::instance()
{
    static TorvCouches *unique = new TorvCouches;
    return unique;
}

TorvCouches *TorvCouches::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

int TorvCouches::dialoguesOuverts()
{
    return int(ouverts().size());
}

bool TorvCouches::dialogue(QQmlComponent *contenu, QQuickItem *contexte, Fin fin, QColor barriere)
{
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    QQuickWindow *fenetre = contexte ? contexte->window() : nullptr;
    if (!contenu || !moteur || !fenetre)
        return false;
    QQmlComponent cadre(moteur, QUrl(QStringLiteral("qrc:/qt/qml/Quelso/TorvDialogue.qml")));
    QObject *objet = cadre.isReady()
                         ? cadre.beginCreate(qmlContext(contexte) ? qmlContext(contexte) : moteur->rootContext())
                         : nullptr;
    if (!objet) {
        torvJournal(QStringLiteral("couches: dialogue impossible a ouvrir (%1)").arg(cadre.errorString().trimmed()));
        return false;
    }
    QQmlEngine::setObjectOwnership(objet, QQmlEngine::CppOwnership);
    objet->setParent(fenetre);
    objet->setProperty("parent", QVariant::fromValue(fenetre->contentItem()));
    objet->setProperty("contenu", QVariant::fromValue(contenu));
    // The dialog sits outside the shell: it keeps the caller's mode and scale.
    objet->setProperty("salon", TorvSalon::of(contexte));
    objet->setProperty("facteur", TorvSalon::facteurDe(contexte));
    objet->setProperty("hauteurCoin", TorvCoinFenetre::de(contexte).height());
    objet->setProperty("barriere", barriere);
    cadre.completeCreate();

    // For the navigation observer, a dialog is an unnamed route above the root's pages.
    QPointer<TorvNavigateur> racine = qobject_cast<TorvNavigateur *>(TorvRouteur::instance()->navigateurRacine());
    if (racine)
        racine->ouvrirRouteSansNom(objet);
    ouverts().insert(objet, DialogueOuvert{std::move(fin), racine, fenetre->activeFocusItem()});
    QObject::connect(objet, &QObject::destroyed, instance(), [objet] { ouverts().remove(objet); });
    QMetaObject::invokeMethod(objet, "open");
    return true;
}

void TorvCouches::terminer(QObject *dialogue, const QVariant &valeur)
{
    const auto it = ouverts().find(dialogue);
    if (it == ouverts().end())
        return;
    DialogueOuvert ouvert = std::move(*it);
    ouverts().erase(it);
    if (ouvert.racine)
        ouvert.racine->fermerRouteSansNom(dialogue);
    dialogue->deleteLater();
    // The toolkit gives the focus back to the window as a whole; the screen
    // under the dialog takes it again, as it had it before.
    if (ouvert.focusAvant && ouvert.focusAvant->isVisible() && ouvert.focusAvant->window()) {
        QQuickItem *actif = ouvert.focusAvant->window()->activeFocusItem();
        if (!actif || actif == ouvert.focusAvant->window()->contentItem())
            ouvert.focusAvant->forceActiveFocus(Qt::PopupFocusReason);
    }
    if (ouvert.fin)
        ouvert.fin(valeur);
}

bool TorvCouches::ouvrirDialogue(QQmlComponent *contenu, QQuickItem *contexte, const QJSValue &rappel)
{
    QPointer<QQmlEngine> moteur = contexte ? qmlEngine(contexte) : nullptr;
    return dialogue(contenu, contexte, [rappel, moteur](const QVariant &valeur) mutable {
        if (!rappel.isCallable())
            return;
        rappel.call({valeur.isValid() && moteur ? moteur->toScriptValue(valeur) : QJSValue()});
    });
}

} // namespace quelso
