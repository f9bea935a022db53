/*
 * Orders the shell's full-window layers and runs the overlays laid over a window. An overlay goes
 * through `creerCouche`, which builds its QML frame, then `enregistrer`, which records it in the
 * table returned by `ouvertes()` and opens it; `terminer` takes it out of that table, restores the
 * focus and reports the value. The coroutines wrap that callback path through `attendre`, and the
 * QML entry points turn the result into a JavaScript call. Message bars share the table but wait
 * in the queue of `hote()`, where one timer moves from one bar to the next.
 */
#include "app/couches.h"

#include "app/navigateur.h"
#include "app/router.h"
#include "app/televiseur.h"
#include "app/theme_qml.h"
#include "app/window_chrome.h"
#include "core/journal.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QHash>
#include <QJSEngine>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlContext>
#include <QtQml/qqml.h>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <numeric>

namespace quelso {

// ---- Pure rules

QList<QQuickItem *> torvEmpilement(const QList<TorvEtage> &etages)
{
    // Indices are sorted rather than the entries themselves. Ranks 10, 0, 10 give the order 1, 0,
    // 2: the page comes first and the two shell layers stay as given.
    std::vector<int> ordre(std::size_t(etages.size()));
    std::iota(ordre.begin(), ordre.end(), 0);
    std::stable_sort(ordre.begin(), ordre.end(),
                     [&](int a, int b) { return int(etages[a].couche) < int(etages[b].couche); });
    QList<QQuickItem *> elements;
    elements.reserve(etages.size());
    for (int i : ordre)
        elements.append(etages[i].element);
    return elements;
}

// ---- The layer stack

TorvPile::TorvPile(QQuickItem *parent)
    : QQuickItem(parent)
{
}

TorvPileAttache *TorvPile::qmlAttachedProperties(QObject *objet)
{
    // Parented to the object it is attached to, so it is destroyed along with that object.
    return new TorvPileAttache(objet);
}

void TorvPileAttache::setCouche(int couche)
{
    // An unchanged rank emits nothing, which spares the pile that listens through `suivre` a
    // needless restack.
    if (couche == m_couche)
        return;
    m_couche = couche;
    emit coucheChange();
}

QQmlListProperty<QQuickItem> TorvPile::etages()
{
    using Liste = QQmlListProperty<QQuickItem>;
    // The element list is reached through `l->object`, the pile itself, so the property needs no
    // data pointer of its own.
    return Liste(
        this, nullptr,
        [](Liste *l, QQuickItem *item) {
            TorvPile *p = static_cast<TorvPile *>(l->object);
            // Held in a QPointer: an element destroyed later reads as null here, and `ordre`
            // passes over it.
            p->m_elements.append(item);
            p->suivre(item);
            // QML appends elements one by one, so the pile is put in order again after each of
            // them and never waits for a last one.
            p->empiler();
            emit p->etagesChange();
        },
        [](Liste *l) { return static_cast<TorvPile *>(l->object)->m_elements.size(); },
        [](Liste *l, qsizetype i) -> QQuickItem * { return static_cast<TorvPile *>(l->object)->m_elements.value(i); },
        [](Liste *l) {
            static_cast<TorvPile *>(l->object)->m_elements.clear();
            emit static_cast<TorvPile *>(l->object)->etagesChange();
        });
}

// Subscribes the pile to rank changes, so that a `couche` assigned after the element joined still
// leads to `empiler`. The unique connection keeps an element that is appended twice from
// triggering two restacks per change.
void TorvPile::suivre(QQuickItem *item)
{
    // Made here when QML has not set it yet: its later setting reaches us.
    if (item)
        if (auto *attache = qobject_cast<TorvPileAttache *>(qmlAttachedPropertiesObject<TorvPile>(item, true)))
            connect(attache, &TorvPileAttache::coucheChange, this, &TorvPile::empiler, Qt::UniqueConnection);
}

QList<QQuickItem *> TorvPile::ordre() const
{
    QList<TorvEtage> etages;
    for (QQuickItem *item : m_elements) {
        if (!item)
            continue;
        // Looks the attached object up without creating it, as this is a plain read; an element
        // without one counts as page content.
        const auto *attache = qobject_cast<TorvPileAttache *>(qmlAttachedPropertiesObject<TorvPile>(item, false));
        etages.append({TorvCouche::Type(attache ? attache->couche() : TorvCouche::contenu), item});
    }
    return torvEmpilement(etages);
}

// Makes the children's stacking match `ordre`. It can be run again at any time, since it works
// from the current ranks and not from the previous arrangement.
void TorvPile::empiler()
{
    const QList<QQuickItem *> ordre = this->ordre();
    // Reparenting comes first, for the whole list: `stackAfter` works only between siblings.
    for (QQuickItem *item : ordre)
        if (item->parentItem() != this)
            item->setParentItem(this);
    // Going up from the second element, each is put just above the one before it, so the part
    // already handled stays in order.
    for (qsizetype i = 1; i < ordre.size(); ++i)
        ordre[i]->stackAfter(ordre[i - 1]);
}

StyleTexte TorvFenetreStyles::styleDuTitre(const QQuickItem *contexte)
{
    const double k = TorvSalon::facteurDe(contexte);
    StyleTexte style = buildTorvTheme(TorvSalon::of(contexte), k).texte.titleLarge;
    // The theme style was built for the same `k`, but the size is set outright and must be scaled
    // here too: `k` = 1.5 gives 33. Fields not assigned below keep the theme's value.
    style.taille = 22 * k;
    style.poids = QFont::Medium;
    style.couleur = QColor::fromRgba(0xFFF4F2F8);
    return style;
}

StyleTexte TorvFenetreStyles::styleDuCorps(const QQuickItem *contexte)
{
    const double k = TorvSalon::facteurDe(contexte);
    StyleTexte style = buildTorvTheme(TorvSalon::of(contexte), k).texte.bodyMedium;
    style.taille = 15 * k;
    // Not multiplied by `k`, unlike the size above: with `k` = 2 the text is 30 high and this
    // stays 1.45.
    style.hauteurLigne = 1.45;
    style.couleur = QColor::fromRgba(0xFFD9D5E3);
    return style;
}

namespace {

// Tells whether the focus is in an editable field by walking up from the item, because the focused
// item can be an inner part of the control.
bool dansUnChampDeTexte(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        // Matching on part of the class name also catches types declared in QML, whose generated
        // names carry a suffix, and Qt's own QQuickTextInput. A match without a `readOnly`
        // property counts as editable; a read-only one does not end the walk.
        const QByteArray nom = i->metaObject()->className();
        if ((nom.contains("TextInput") || nom.contains("TextEdit") || nom.contains("TextField")
             || nom.contains("TextArea"))
            && !i->property("readOnly").toBool())
            return true;
    }
    return false;
}

} // namespace

bool avalerLesRepetitionsDOK(const QQuickItem *focus, const QKeyEvent *e)
{
    // Some platforms send a repeat as a release and press pair, so both kinds are tested. The
    // first press and the real release are not marked as repeats and pass through.
    if (!e || !e->isAutoRepeat() || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease))
        return false;
    if (dansUnChampDeTexte(focus))
        return false;
    return estToucheDActivation(lireTouche(e).touche);
}

double hauteurMaxDeFeuille(double hauteurDemandee, double hauteurFenetre, double hauteurCoin)
{
    // With a window 720 high and a corner of 40, an unlimited request becomes 680 and a request of
    // 500 stays 500. Without a corner the request comes back untouched, even when infinite.
    if (hauteurCoin > 0)
        return std::min(hauteurDemandee, hauteurFenetre - hauteurCoin);
    return hauteurDemandee;
}

QMarginsF margesDuMenu(QSizeF overlay, bool television, QMarginsF zoneSure)
{
    // A 1920 × 1080 overlay gets 96 at the sides and 54 above and below; `zoneSure` is not used in
    // this case.
    if (television)
        return QMarginsF(overlay.width() * 0.05, overlay.height() * 0.05, overlay.width() * 0.05,
                         overlay.height() * 0.05);
    return zoneSure;
}

// Tries below the anchor, then above it, then the middle of the free height. `r` is the anchor,
// `m` the menu's height, and `T` and `B` bound the room from top to bottom.
PlaceDuMenu placerMenu(QSizeF overlay, QRectF r, QMarginsF marges, double hauteurCoin, double m)
{
    const double W = overlay.width(), H = overlay.height();
    double T = std::max(marges.top(), hauteurCoin);
    const double B = H - marges.bottom() - 8;
    PlaceDuMenu place;
    place.y = r.bottom() + 6;
    // Take an overlay 600 high, no margins, a corner of 40, an anchor from 460 to 500 and a menu
    // of 200. Below, it would run from 506 to 706, past `B` = 592, so it goes above, at 460 - 6 -
    // 200 = 254.
    if (place.y + m > B) {
        T += 8;
        place.y = r.top() - 6 - m;
        // No room above either. With `T` = 48, `B` = 292 and a menu of 200, it is centred at 48 +
        // 44 / 2 = 70. The inner `max` keeps the clamp's bounds in order when the menu is taller
        // than the room; it then starts at `T` and runs past `B`.
        if (place.y < T)
            place.y = std::clamp(T + (B - T - m) / 2, T, std::max(T, B - m));
    }
    // An anchor centred in the right half, or exactly in the middle, lines up right edges, so the
    // menu grows towards the middle of the window; otherwise left edges line up. Either edge stays
    // 8 inside its margin.
    if (r.center().x() >= W / 2) {
        place.aDroite = true;
        place.x = std::min(r.right(), W - marges.right() - 8);
    } else {
        place.x = std::max(r.left(), marges.left() + 8);
    }
    return place;
}

// Must agree with the heights the menu really draws, because `placerMenu` decides between below
// and above from this sum. Two maps without a height and a record of height 1 give 16 + 48 + 48 +
// 1 = 113.
double hauteurDuMenu(const QVariantList &entrees)
{
    double h = 16;
    for (const QVariant &e : entrees) {
        if (e.metaType() == QMetaType::fromType<LigneDeMenu>()) {
            h += e.value<LigneDeMenu>().hauteur;
            continue;
        }
        // An explicit 0 is valid and adds nothing; the 48 applies only when the key is absent.
        const QVariant hauteur = e.toMap().value(QStringLiteral("hauteur"));
        h += hauteur.isValid() ? hauteur.toDouble() : 48;
    }
    return h;
}

// ---- Overlays on the window

namespace {

// `message` stands apart from the other three: it adds no route, installs no key filter, gives no
// focus back and is left out of `couchesOuvertes`.
enum class GenreDeCouche { dialogue, feuille, menu, message };

// What is needed to end an overlay properly. The navigator, the focused item and the window are
// held weakly, since each may be destroyed while the overlay is open.
struct CoucheOuverte
{
    GenreDeCouche genre = GenreDeCouche::dialogue;
    TorvCouches::Fin fin;
    QPointer<TorvNavigateur> racine;
    QPointer<QQuickItem> focusAvant; // where the focus goes back when the overlay closes
    QPointer<QQuickWindow> fenetre;
};

// Being in this table is what makes an overlay open. Whoever removes the entry, `terminer` or the
// `destroyed` handler, does the ending, so `fin` is called at most once.
QHash<QObject *, CoucheOuverte> &ouvertes()
{
    static QHash<QObject *, CoucheOuverte> couches;
    return couches;
}

// The item is held weakly: a message whose page has gone by its turn is dropped.
struct MessageEnAttente
{
    QPointer<QQuickItem> contexte;
    QString texte;
};

// State of the message bars, shared by `torvMessage`, the timer and `terminer`. At most one bar is
// up, and the rest wait in `file` in order of arrival.
struct HoteDesMessages
{
    std::deque<MessageEnAttente> file;
    QPointer<QObject> barre; // the bar shown now
    QTimer minuterie;
    int dureeMs = TorvCouches::dureeDuMessageMs;
};

HoteDesMessages &hote()
{
    static HoteDesMessages h;
    return h;
}

// Creates one overlay from its QML frame, on the window of `contexte`.
QObject *creerCouche(const QString &fichier, QQuickItem *contexte, const QVariantMap &proprietes,
                     bool contexteRacine = false)
{
    // An item created outside QML has no engine, and one not yet in a scene has no window; in both
    // cases no overlay can be made.
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    QQuickWindow *fenetre = contexte ? contexte->window() : nullptr;
    if (!moteur || !fenetre)
        return nullptr;
    QQmlComponent cadre(moteur, QUrl(QStringLiteral("qrc:/qt/qml/Quelso/") + fichier));
    // The caller's own context is preferred, with the engine's root as fallback. `contexteRacine`
    // forces the root, for an overlay that must not depend on the caller's context staying alive.
    QQmlContext *ctx = !contexteRacine && qmlContext(contexte) ? qmlContext(contexte) : moteur->rootContext();
    QObject *objet = cadre.isReady() ? cadre.beginCreate(ctx) : nullptr;
    if (!objet) {
        torvJournal(QStringLiteral("couches: %1 impossible a ouvrir (%2)").arg(fichier, cadre.errorString().trimmed()));
        return nullptr;
    }
    // Keeps the JavaScript garbage collector from deleting the overlay. Its lifetime then follows
    // the window set as parent next, or the `deleteLater` in `terminer`.
    QQmlEngine::setObjectOwnership(objet, QQmlEngine::CppOwnership);
    // `enregistrer` finds the window again through this parent, so it must be set before that
    // call.
    objet->setParent(fenetre);
    // Set between `beginCreate` and `completeCreate`, so that the frame already has its place in
    // the window when its completion code runs.
    objet->setProperty("parent", QVariant::fromValue(fenetre->contentItem()));
    cadre.completeCreate();
    // After completion, so that the frame's own default bindings do not win.
    for (auto it = proprietes.begin(); it != proprietes.end(); ++it)
        objet->setProperty(it.key().toUtf8().constData(), it.value());
    return objet;
}

// Records the overlay before opening it. The order matters: if opening ended it at once,
// `terminer` would have to find the entry already in the table.
void enregistrer(QObject *objet, GenreDeCouche genre, TorvCouches::Fin fin)
{
    auto *fenetre = qobject_cast<QQuickWindow *>(objet->parent());
    // The focus is read now because opening the overlay may move it.
    CoucheOuverte couche{genre, std::move(fin), nullptr, fenetre ? fenetre->activeFocusItem() : nullptr, fenetre};
    if (genre != GenreDeCouche::message) {
        // For the navigation observer, an overlay is an unnamed route above the root's pages.
        couche.racine = qobject_cast<TorvNavigateur *>(TorvRouteur::instance()->navigateurRacine());
        if (couche.racine)
            couche.racine->ouvrirRouteSansNom(objet);
        // Installing the same filter again does not add a second one, so several overlays on a
        // window need a single removal.
        if (fenetre)
            fenetre->installEventFilter(TorvCouches::instance());
    }
    ouvertes().insert(objet, std::move(couche));
    // By the time `destroyed` is emitted the overlay is no longer whole, so its pointer serves
    // only as a key. After a normal end the entry is already gone and nothing happens.
    QObject::connect(objet, &QObject::destroyed, TorvCouches::instance(), [objet] {
        // Gone without closing (its window went): the caller hears a dismissal.
        const auto it = ouvertes().find(objet);
        if (it == ouvertes().end())
            return;
        // Taken out of the table before `fin` runs, as the callback may open another overlay and
        // change the table under the iterator.
        CoucheOuverte perdue = std::move(*it);
        ouvertes().erase(it);
        if (perdue.genre == GenreDeCouche::message)
            hote().barre = nullptr;
        if (perdue.fin)
            perdue.fin(QVariant());
    });
    QMetaObject::invokeMethod(objet, "open");
}

// Waits for an overlay opened through `ouvrir`, which returns false when nothing was shown.
class AttenteDeCouche : public QObject
{
    Q_OBJECT

signals:
    // A signal is what `co_await qCoro(...)` can wait on. Since the class is declared in a .cpp
    // file, its meta-object code comes in through the `couches.moc` include at the end.
    void finie(const QVariant &valeur);
};

// Turns the callback style into a coroutine: `ouvrir` receives a `Fin` that stores the value and
// wakes the waiting code. The locals it refers to live in the coroutine frame and so outlast the
// suspension.
QCoro::Task<std::optional<QVariant>> attendre(std::function<bool(TorvCouches::Fin)> ouvrir)
{
    auto attente = std::make_unique<AttenteDeCouche>();
    QPointer<AttenteDeCouche> cible = attente.get();
    std::optional<QVariant> resultat;
    bool finie = false;
    const bool ouverte = ouvrir([cible, &resultat, &finie](const QVariant &valeur) {
        // An invalid value means dismissed and leaves the result empty, the same answer as when
        // nothing could be shown.
        if (valeur.isValid())
            resultat = valeur;
        finie = true;
        if (cible)
            emit cible->finie(valeur);
    });
    if (!ouverte)
        co_return std::nullopt;
    // The overlay may have ended while `ouvrir` was still running. Its signal has then already
    // gone by, and waiting for it would never finish.
    if (!finie)
        co_await qCoro(attente.get(), &AttenteDeCouche::finie);
    co_return resultat;
}

// The overlay object is not treated as an item itself. The parent of its content is, so that
// `isAncestorOf` also covers what sits beside the content. Null when there is no content.
QQuickItem *itemDeLaCouche(QObject *couche)
{
    auto *contenu = couche->property("contentItem").value<QQuickItem *>();
    return contenu ? contenu->parentItem() : nullptr;
}

// Whether `item` lies in an open overlay other than the one holding `portee`.
bool dansUneAutreCouche(const QQuickItem *item, const QQuickItem *portee)
{
    // Message bars are passed over, and so is an overlay that contains `portee`, even when `item`
    // is inside it.
    for (auto it = ouvertes().cbegin(); it != ouvertes().cend(); ++it) {
        QQuickItem *couche = it->genre == GenreDeCouche::message ? nullptr : itemDeLaCouche(it.key());
        if (couche && couche->isAncestorOf(item) && !couche->isAncestorOf(portee))
            return true;
    }
    return false;
}

} // namespace

TorvCouches::TorvCouches(QObject *parent)
    : QObject(parent)
{
    hote().minuterie.setSingleShot(true);
    connect(&hote().minuterie, &QTimer::timeout, this, [this] {
        // The bar may have vanished with its window before its time was up. The timer still fires,
        // and the other branch carries on with the queue.
        if (QObject *barre = hote().barre) {
            // Ended from here, not through the bar's own code: the page that
            // showed it may be gone with its QML context by now.
            if (auto *item = qobject_cast<QQuickItem *>(barre))
                item->setVisible(false);
            terminer(barre, QVariant());
        } else
            montrerLeMessageSuivant();
    });
}

TorvCouches *TorvCouches::instance()
{
    // Created on first use and not deleted, so the pointer stays valid for callbacks that arrive
    // late.
    static TorvCouches *unique = new TorvCouches;
    return unique;
}

TorvCouches *TorvCouches::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the singleton it receives and delete it
    // on shutdown, while C++ code still uses the same instance.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

int TorvCouches::dialoguesOuverts()
{
    return int(std::count_if(ouvertes().cbegin(), ouvertes().cend(),
                             [](const CoucheOuverte &c) { return c.genre == GenreDeCouche::dialogue; }));
}

int TorvCouches::couchesOuvertes()
{
    // Message bars are left out: `terminer` uses this count to decide when the key filter can go,
    // and bars do not need it.
    return int(std::count_if(ouvertes().cbegin(), ouvertes().cend(),
                             [](const CoucheOuverte &c) { return c.genre != GenreDeCouche::message; }));
}

int TorvCouches::messagesEnAttente()
{
    return int(hote().file.size()) + (hote().barre ? 1 : 0);
}

void TorvCouches::definirDureeDuMessage(int ms)
{
    // Applies from the next bar on; the timer of a bar already shown keeps the time it was started
    // with.
    hote().dureeMs = ms > 0 ? ms : dureeDuMessageMs;
}

bool TorvCouches::dialogue(QQmlComponent *contenu, QQuickItem *contexte, Fin fin, QColor barriere,
                           std::optional<bool> salonForce)
{
    if (!contenu || !contexte)
        return false;
    QObject *objet = creerCouche(QStringLiteral("TorvDialogue.qml"), contexte,
                                 {
                                     {QStringLiteral("contenu"), QVariant::fromValue(contenu)},
                                     // The dialog sits outside the shell: it keeps the caller's mode and scale.
                                     {QStringLiteral("salon"), salonForce.value_or(TorvSalon::of(contexte))},
                                     {QStringLiteral("facteur"), TorvSalon::facteurDe(contexte)},
                                     {QStringLiteral("hauteurCoin"), TorvCoinFenetre::de(contexte).height()},
                                     {QStringLiteral("barriere"), barriere},
                                 });
    // On a false return `fin` has not been called and will not be. `attendre` relies on this to
    // finish at once with no value.
    if (!objet)
        return false;
    enregistrer(objet, GenreDeCouche::dialogue, std::move(fin));
    return true;
}

bool TorvCouches::feuille(QQmlComponent *contenu, QQuickItem *contexte, ContraintesDeFeuille contraintes,
                          bool defilementControle, Fin fin)
{
    // The window is checked here as well as in `creerCouche`, because its height is read first.
    if (!contenu || !contexte || !contexte->window())
        return false;
    const double hauteurMax = hauteurMaxDeFeuille(contraintes.hauteurMax, contexte->window()->height(),
                                                  TorvCoinFenetre::de(contexte).height());
    QObject *objet = creerCouche(QStringLiteral("TorvFeuille.qml"), contexte,
                                 {
                                     {QStringLiteral("contenu"), QVariant::fromValue(contenu)},
                                     {QStringLiteral("salon"), TorvSalon::of(contexte)},
                                     {QStringLiteral("facteur"), TorvSalon::facteurDe(contexte)},
                                     {QStringLiteral("largeurMax"), contraintes.largeurMax},
                                     {QStringLiteral("hauteurMax"), hauteurMax},
                                     {QStringLiteral("defilementControle"), defilementControle},
                                 });
    if (!objet)
        return false;
    enregistrer(objet, GenreDeCouche::feuille, std::move(fin));
    return true;
}

bool TorvCouches::menu(QQuickItem *contexte, const QVariantList &entrees, QPointF position, bool aDroite,
                       QColor couleur, double rayon, bool premiereEntree, Fin fin)
{
    QObject *objet = creerCouche(QStringLiteral("TorvMenuSurgissant.qml"), contexte,
                                 {
                                     {QStringLiteral("entrees"), entrees},
                                     {QStringLiteral("px"), position.x()},
                                     {QStringLiteral("py"), position.y()},
                                     {QStringLiteral("aDroite"), aDroite},
                                     {QStringLiteral("couleur"), couleur},
                                     {QStringLiteral("rayon"), rayon},
                                     {QStringLiteral("salon"), TorvSalon::of(contexte)},
                                     {QStringLiteral("facteur"), TorvSalon::facteurDe(contexte)},
                                     {QStringLiteral("premiereEntree"), premiereEntree},
                                 });
    if (!objet)
        return false;
    // Called once the properties are set and before `enregistrer` opens the menu.
    QMetaObject::invokeMethod(objet, "placer");
    enregistrer(objet, GenreDeCouche::menu, std::move(fin));
    return true;
}

// The single normal end of an overlay. An object not in the table, such as one ended a moment
// earlier, is ignored, so a second call does no harm.
void TorvCouches::terminer(QObject *couche, const QVariant &valeur)
{
    const auto it = ouvertes().find(couche);
    if (it == ouvertes().end())
        return;
    CoucheOuverte ouverte = std::move(*it);
    ouvertes().erase(it);
    if (ouverte.racine)
        ouverte.racine->fermerRouteSansNom(couche);
    // Deferred, because the call can come from the overlay's own code, which must be able to
    // return.
    couche->deleteLater();
    // A bar has no callback and took no focus to give back; its end just makes way for the next
    // one. If the bar closed early, showing the next one restarts the timer.
    if (ouverte.genre == GenreDeCouche::message) {
        hote().barre = nullptr;
        montrerLeMessageSuivant();
        return;
    }
    // The entry has already been removed, so a count of zero means this was the last overlay.
    if (ouverte.fenetre && couchesOuvertes() == 0)
        ouverte.fenetre->removeEventFilter(this);
    // The toolkit gives the focus back to the window as a whole; the screen
    // under the overlay takes it again, as it had it before.
    if (ouverte.focusAvant && ouverte.focusAvant->isVisible() && ouverte.focusAvant->window()) {
        // The focus goes back only if nothing specific holds it. An item that took it meanwhile,
        // say in another overlay, keeps it.
        QQuickItem *actif = ouverte.focusAvant->window()->activeFocusItem();
        if (!actif || actif == ouverte.focusAvant->window()->contentItem())
            ouverte.focusAvant->forceActiveFocus(Qt::PopupFocusReason);
    }
    // Last, so that the callback finds the overlay gone from the table and the focus settled, and
    // can open the next one directly.
    if (ouverte.fin)
        ouverte.fin(valeur);
}

bool TorvCouches::eventFilter(QObject *objet, QEvent *evenement)
{
    if (evenement->type() == QEvent::KeyPress || evenement->type() == QEvent::KeyRelease) {
        auto *fenetre = qobject_cast<QQuickWindow *>(objet);
        QQuickItem *focus = fenetre ? fenetre->activeFocusItem() : nullptr;
        // Being a repeat of an OK key is not enough: the focus must also lie inside an open
        // overlay. When it is in the page below, the repeat goes through.
        if (focus && avalerLesRepetitionsDOK(focus, static_cast<QKeyEvent *>(evenement))) {
            for (auto it = ouvertes().cbegin(); it != ouvertes().cend(); ++it) {
                QQuickItem *item = it->genre == GenreDeCouche::message ? nullptr : itemDeLaCouche(it.key());
                if (item && item->isAncestorOf(focus))
                    return true;
            }
        }
    }
    return QObject::eventFilter(objet, evenement);
}

namespace {

// Runs `agir` after the first frame that shows `item` (once it is in a window).
void apresLaPremiereImage(QQuickItem *item, std::function<void()> agir)
{
    // Held weakly, since the item may be destroyed between this request and the frame.
    QPointer<QQuickItem> cible = item;
    auto surFenetre = [cible, agir](QQuickWindow *fenetre) {
        if (!cible || !fenetre)
            return;
        // The connection handle is shared with its own handler, which uses it to disconnect, so
        // that `agir` runs for one frame and not for each later one.
        auto lien = std::make_shared<QMetaObject::Connection>();
        *lien = QObject::connect(fenetre, &QQuickWindow::frameSwapped, cible, [lien, agir] {
            QObject::disconnect(*lien);
            // Goes through the event loop once more, so `agir` does not run inside the handler of
            // the frame signal.
            QTimer::singleShot(0, agir);
        });
        // A scene where nothing changes draws no frame, and the signal would not come; this asks
        // for one.
        fenetre->update();
    };
    if (item->window() && item->isVisible()) {
        surFenetre(item->window());
        return;
    }
    // A popup's content reaches its window when the popup opens.
    auto lien = std::make_shared<QMetaObject::Connection>();
    *lien = QObject::connect(item, &QQuickItem::windowChanged, item, [lien, surFenetre](QQuickWindow *fenetre) {
        // The signal is also emitted with null when the item leaves a window; the wait then goes
        // on.
        if (!fenetre)
            return;
        QObject::disconnect(*lien);
        surFenetre(fenetre);
    });
}

} // namespace

void TorvCouches::premierePriseALaTelecommande(QQuickItem *portee)
{
    // Without a television or remote mode the focus is left as it is.
    if (!portee || !(Televiseur::estTelevision() || ModeTelecommande::actif()))
        return;
    QPointer<QQuickItem> cible = portee;
    apresLaPremiereImage(portee, [cible] {
        // Checked again, since a frame has passed: the overlay may have closed meanwhile.
        if (!cible || !cible->window() || !cible->isVisible())
            return;
        QQuickItem *scope = Parcours::estPortee(cible) ? cible.data() : Parcours::portee(cible);
        if (!scope)
            scope = cible;
        // The scope holding the focus itself does not count as a choice: no element in it is
        // marked yet, so the first one is still to be picked.
        QQuickItem *actif = cible->window()->activeFocusItem();
        // Something inside already has the focus (an element marked first, a text field).
        if (actif && actif != scope && scope->isAncestorOf(actif))
            return;
        // An overlay opened over this one before its first frame (a code pad
        // asked for at once, on a slow machine) holds the focus: taking it back
        // would leave that overlay on top with its keys going underneath.
        if (actif && dansUneAutreCouche(actif, scope))
            return;
        // Without a focusable element the scope takes the focus, so that keys reach this overlay
        // and not the page under it.
        const QList<QQuickItem *> ordre = Parcours::ordreDeLecture(scope);
        Parcours::focaliser(ordre.isEmpty() ? scope : ordre.first(), Qt::OtherFocusReason);
    });
}

void TorvCouches::marquerLaPremiereEntree(QQuickItem *portee)
{
    // Narrower than the rule for dialogs: being on a television is not enough here, remote mode
    // must be active.
    if (!portee || !ModeTelecommande::actif())
        return;
    QPointer<QQuickItem> cible = portee;
    apresLaPremiereImage(portee, [cible] {
        if (!cible || !cible->window())
            return;
        // An arrow pressed while the menu was opening has already chosen an
        // entry: the first one is not forced on it.
        QQuickItem *actif = cible->window()->activeFocusItem();
        if (actif && actif != cible && cible->isAncestorOf(actif))
            return;
        const QList<QQuickItem *> ordre = Parcours::ordreDeLecture(cible);
        if (!ordre.isEmpty())
            Parcours::focaliser(ordre.first(), Qt::OtherFocusReason);
    });
}

// ---- Message bars: one at a time, each for its duration

void TorvCouches::message(QQuickItem *contexte, const QString &texte)
{
    torvMessage(contexte, texte);
}

void TorvCouches::montrerLeMessageSuivant()
{
    HoteDesMessages &h = hote();
    // Goes round again only after a message that could not be shown, because its item is gone or
    // its frame failed. As soon as a bar is up, `h.barre` ends the loop.
    while (!h.barre && !h.file.empty()) {
        MessageEnAttente m = h.file.front();
        h.file.pop_front();
        if (!m.contexte)
            continue;
        QObject *barre = creerCouche(QStringLiteral("TorvMessage.qml"), m.contexte,
                                     {
                                         {QStringLiteral("texte"), m.texte},
                                         {QStringLiteral("salon"), TorvSalon::of(m.contexte)},
                                         {QStringLiteral("facteur"), TorvSalon::facteurDe(m.contexte)},
                                     },
                                     true); // the bar outlives the page that said it
        if (!barre)
            continue;
        // Set before `enregistrer` opens the bar, so that an end during opening finds it and
        // clears it.
        h.barre = barre;
        enregistrer(barre, GenreDeCouche::message, {});
        emit messageMontre(m.texte);
        h.minuterie.start(h.dureeMs);
    }
}

void torvMessage(QQuickItem *contexte, const QString &texte)
{
    if (!contexte)
        return;
    TorvCouches *couches = TorvCouches::instance();
    hote().file.push_back({contexte, texte});
    // Shown on the next turn of the event loop, not inside the caller. Three messages sent in a
    // row schedule three calls: the first shows a bar, the other two find it there and do nothing,
    // and the timer brings up the rest in turn.
    if (!hote().barre)
        QTimer::singleShot(0, couches, [couches] { couches->montrerLeMessageSuivant(); });
}

// ---- Pending results

QCoro::Task<std::optional<QVariant>> torvDialogue(QQmlComponent *constructeur, QQuickItem *contexte, QColor barriere,
                                                  std::optional<bool> salonForce)
{
    QPointer<QQmlComponent> c = constructeur;
    QPointer<QQuickItem> ctx = contexte;
    // A QCoro task starts running at once, so the dialog is already open when `torvDialogue`
    // returns; only the result is pending. A null component or item gives false, hence an empty
    // result.
    auto tache = attendre([c, ctx, barriere, salonForce](TorvCouches::Fin fin) {
        return c && ctx && TorvCouches::dialogue(c, ctx, std::move(fin), barriere, salonForce);
    });
    co_return co_await tache;
}

QCoro::Task<std::optional<QVariant>> torvFeuille(QQmlComponent *constructeur, ContraintesDeFeuille contraintes,
                                                 QQuickItem *contexte, bool defilementControle)
{
    QPointer<QQmlComponent> c = constructeur;
    QPointer<QQuickItem> ctx = contexte;
    auto tache = attendre([c, ctx, contraintes, defilementControle](TorvCouches::Fin fin) {
        return c && ctx && TorvCouches::feuille(c, ctx, contraintes, defilementControle, std::move(fin));
    });
    co_return co_await tache;
}

QCoro::Task<std::optional<QVariant>> torvMenuPres(QQuickItem *ancre, const QVariantList &entrees,
                                                  std::optional<QColor> couleur, std::optional<double> rayon,
                                                  QPointF decalage)
{
    QPointer<QQuickItem> a = ancre;
    auto tache = attendre([a, entrees, couleur, rayon, decalage](TorvCouches::Fin fin) {
        QQuickWindow *fenetre = a ? a->window() : nullptr;
        // Not laid out yet, or nowhere to show it: nothing.
        if (!a || !fenetre || a->width() <= 0 || a->height() <= 0)
            return false;
        QQuickItem *overlay = fenetre->contentItem();
        const QSizeF taille = overlay->size();
        // The anchor may be nested deep in the page; its rectangle is converted to the window's
        // content item, the same coordinates as `taille`.
        const QRectF r = a->mapRectToItem(overlay, QRectF(0, 0, a->width(), a->height()));
        // No safe area is passed, so the margins are zero when not on a television.
        const QMarginsF marges = margesDuMenu(taille, Televiseur::estTelevision());
        const PlaceDuMenu place =
            placerMenu(taille, r, marges, TorvCoinFenetre::de(a).height(), hauteurDuMenu(entrees));
        // `decalage` is added after the placement, so the limits in `placerMenu` do not take it
        // into account.
        return TorvCouches::menu(a, entrees, QPointF(place.x, place.y) + decalage, place.aDroite,
                                 couleur.value_or(QColor::fromRgba(TorvCouleurs::surface)),
                                 rayon.value_or(20), true, std::move(fin));
    });
    co_return co_await tache;
}

QCoro::Task<std::optional<QVariant>> torvMenuAuPointeur(QQuickItem *contexte, const QVariantList &entrees,
                                                        QPointF position)
{
    QPointer<QQuickItem> ctx = contexte;
    auto tache = attendre([ctx, entrees, position](TorvCouches::Fin fin) {
        if (!ctx || !ctx->window())
            return false;
        // The position is used as the left edge and top just as it comes, without `placerMenu`.
        return TorvCouches::menu(ctx, entrees, position, false, QColor::fromRgba(TorvCouleurs::toile), 20, false,
                                 std::move(fin));
    });
    co_return co_await tache;
}

// ---- QML

namespace {

// Wraps a JavaScript function as a `Fin`. The engine is held weakly because the answer may come
// long after the call; with no engine or no value the function receives undefined.
TorvCouches::Fin versRappel(QQuickItem *contexte, const QJSValue &rappel)
{
    QPointer<QQmlEngine> moteur = contexte ? qmlEngine(contexte) : nullptr;
    return [rappel, moteur](const QVariant &valeur) mutable {
        // Leaving the callback out in QML is allowed: the result is then dropped.
        if (!rappel.isCallable())
            return;
        rappel.call({valeur.isValid() && moteur ? moteur->toScriptValue(valeur) : QJSValue()});
    };
}

} // namespace

bool TorvCouches::ouvrirDialogue(QQmlComponent *contenu, QQuickItem *contexte, const QJSValue &rappel)
{
    return dialogue(contenu, contexte, versRappel(contexte, rappel));
}

bool TorvCouches::ouvrirFeuille(QQmlComponent *contenu, QQuickItem *contexte, double largeurMax, double hauteurMax,
                                const QJSValue &rappel, bool defilementControle)
{
    // QML passes 0 or less for no limit. It becomes infinity, which `hauteurMaxDeFeuille` can
    // still bring down to the room under the corner.
    return feuille(contenu, contexte, {largeurMax, hauteurMax > 0 ? hauteurMax : qInf()}, defilementControle,
                   versRappel(contexte, rappel));
}

void TorvCouches::menuPres(QQuickItem *ancre, const QVariantList &entrees, const QJSValue &rappel,
                           const QColor &couleur, double rayon, QPointF decalage)
{
    // An invalid or fully transparent colour and a negative radius stand for "not given" and
    // select the defaults of `torvMenuPres`. A radius of 0 is a real value and is passed on.
    auto tache = torvMenuPres(ancre, entrees, couleur.isValid() && couleur.alpha() > 0 ? std::optional<QColor>(couleur) : std::nullopt,
                              rayon >= 0 ? std::optional<double>(rayon) : std::nullopt, decalage);
    auto fin = versRappel(ancre, rappel);
    // The callback also runs, with undefined, when no menu could be shown. `ouvrirDialogue` and
    // `ouvrirFeuille` differ: they return false and do not call it.
    QCoro::connect(std::move(tache), this, [fin](const std::optional<QVariant> &valeur) {
        fin(valeur.value_or(QVariant()));
    });
}

void TorvCouches::menuAuPointeur(QQuickItem *contexte, const QVariantList &entrees, double x, double y,
                                 const QJSValue &rappel)
{
    auto tache = torvMenuAuPointeur(contexte, entrees, QPointF(x, y));
    auto fin = versRappel(contexte, rappel);
    // As in `menuPres`, a dismissed menu and one that could not open look the same to the
    // callback.
    QCoro::connect(std::move(tache), this, [fin](const std::optional<QVariant> &valeur) {
        fin(valeur.value_or(QVariant()));
    });
}

} // namespace quelso

#include "couches.moc"
