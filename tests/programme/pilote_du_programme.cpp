/*
 * Finds items in the live Qt Quick tree, sends them input and reads back what they show. The
 * searches share one depth-first walk that starts from a given item or from the visible window and
 * skips hidden items and covered pages. Input goes in as window events, and the event loop is then
 * run so that posted effects have a chance to land before the call returns. A message handler,
 * once installed, collects QML complaints in a locked list until they are taken. The language
 * check compares the texts on screen with two sets read once from the sources.
 */
#include "programme/pilote_du_programme.h"

#include "app/navigateur.h"
#include "app/router.h"
#include "support/dossier_temporaire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <iostream>

namespace quelso::test {

namespace {

// Guards messagesQml, since Qt calls the handler on whichever thread logs.
std::mutex verrouDesMessages;
QStringList messagesQml;
QtMessageHandler gestionnairePrecedent = nullptr;

// The context may carry no file or category, hence the null checks and the search in the text
// itself. A warning with no file still counts if it reads "qrc:/Page.qml:12: …" or if its category
// is, say, "qt.qml.binding".
bool vientDeQml(const QMessageLogContext &contexte, const QString &message)
{
    const QString fichier = QString::fromUtf8(contexte.file ? contexte.file : "");
    return fichier.endsWith(QLatin1String(".qml")) || fichier.startsWith(QLatin1String("qrc:"))
        || message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String("qrc:/"))
        || QString::fromUtf8(contexte.category ? contexte.category : "").startsWith(QLatin1String("qt.qml"));
}

void gestionnaire(QtMsgType type, const QMessageLogContext &contexte, const QString &message)
{
    // Debug and info messages are left out, so a console.log in a screen does not fail a step
    // while a console.warn does.
    if (type != QtDebugMsg && type != QtInfoMsg && vientDeQml(contexte, message)) {
        std::lock_guard garde(verrouDesMessages);
        QString ligne = message;
        if (contexte.file && !message.contains(QString::fromUtf8(contexte.file)))
            ligne = QString::fromUtf8(contexte.file) + QLatin1Char(':') + QString::number(contexte.line)
                    + QStringLiteral(": ") + message;
        messagesQml << ligne;
    }
    // The lock is already released here, so other threads can record their messages while the
    // previous handler writes this one.
    if (gestionnairePrecedent)
        gestionnairePrecedent(type, contexte, message);
}

// Whether `item` is the box of a page its navigator does not hold on top: a
// page covered, or one leaving, is still painted beneath a page sliding in,
// but the user sees the new page over it, and it may be gone a moment later.
bool pageRecouverte(const QQuickItem *item)
{
    // Only a page frame that is a direct child of a navigator can be covered. Other items answer
    // false here and are left out through their frame, because the walk does not go below it.
    const auto *navigateur = qobject_cast<const TorvNavigateur *>(item->parentItem());
    const auto *cadre = qobject_cast<const CadreDePage *>(item);
    return navigateur && cadre && cadre->page() != navigateur->pageDuSommet();
}

// Visits a parent before its children. A false from `visiter` prunes only that item's subtree: the
// siblings are still visited, which is why the searches for a first match keep returning false
// once they have one.
void parcourir(QQuickItem *item, const std::function<bool(QQuickItem *)> &visiter)
{
    if (!item || !item->isVisible() || pageRecouverte(item))
        return;
    if (!visiter(item))
        return;
    const auto enfants = item->childItems();
    for (QQuickItem *enfant : enfants)
        parcourir(enfant, visiter);
}

// Null means the whole window, so a failed search passed on as `depuis` widens the next search
// instead of making it find nothing. Without a window the result is null, and the walk ends at
// once.
QQuickItem *racine(QQuickItem *depuis)
{
    if (depuis)
        return depuis;
    QQuickWindow *f = Pilote::fenetre();
    return f ? f->contentItem() : nullptr;
}

// Opacity multiplies down the tree: an item at 1 inside a parent at 0.2 inside another at 0.2 is
// drawn at 0.04, below the 0.05 the callers ask for.
double opaciteEffective(const QQuickItem *item)
{
    double o = 1;
    for (; item; item = item->parentItem())
        o *= item->opacity();
    return o;
}

} // namespace

// To be called once: a second call would store this handler as its own previous one, and it would
// then call itself without end.
void GardeDesMessagesQml::installer() { gestionnairePrecedent = qInstallMessageHandler(gestionnaire); }

QStringList GardeDesMessagesQml::prendre()
{
    std::lock_guard garde(verrouDesMessages);
    QStringList pris;
    // Swapping under the lock puts a message arriving from another thread either in this batch or
    // in the next, never in both and never lost.
    pris.swap(messagesQml);
    return pris;
}

QQuickWindow *Pilote::fenetre()
{
    const auto fenetres = QGuiApplication::topLevelWindows();
    for (QWindow *f : fenetres) {
        if (auto *q = qobject_cast<QQuickWindow *>(f); q && q->isVisible())
            return q;
    }
    return nullptr;
}

QString Pilote::emplacement()
{
    TorvRouteur *r = TorvRouteur::instance();
    return r ? r->emplacement() : QString();
}

QQuickItem *Pilote::item(const QString &nom, QQuickItem *depuis)
{
    QQuickItem *trouve = nullptr;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        if (trouve)
            return false;
        if (i->objectName() == nom) {
            trouve = i;
            return false;
        }
        return true;
    });
    return trouve;
}

QVariantMap Pilote::champs(const QVariant &enregistrement)
{
    if (enregistrement.metaType() == QMetaType::fromType<QVariantMap>())
        return enregistrement.toMap();
    QVariantMap champs;
    const QMetaObject *meta = enregistrement.metaType().metaObject();
    if (!meta)
        return champs;
    // Starting at propertyOffset leaves out properties inherited from a base gadget. The values
    // are read in place from the variant's storage, which suits a gadget held by value; a type
    // without a meta-object gives an empty map.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        champs.insert(QString::fromLatin1(p.name()), p.readOnGadget(enregistrement.constData()));
    }
    return champs;
}

QList<QQuickItem *> Pilote::items(const QString &prefixe, QQuickItem *depuis)
{
    QList<QQuickItem *> trouves;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        if (i->objectName().startsWith(prefixe))
            trouves << i;
        return true;
    });
    return trouves;
}

QQuickItem *Pilote::texte(const QString &texte, QQuickItem *depuis)
{
    QQuickItem *trouve = nullptr;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        if (trouve)
            return false;
        const QVariant t = i->property("text");
        // The comparison is exact, spaces included. A control with its own "text" property is met
        // before the label inside it, so the control is what comes back.
        if (t.isValid() && t.toString() == texte && aLEcran(i)) {
            trouve = i;
            return false;
        }
        return true;
    });
    return trouve;
}

bool Pilote::aLEcran(const QQuickItem *item)
{
    QQuickWindow *f = fenetre();
    if (!item || !f || !item->isVisible() || item->width() <= 0 || item->height() <= 0
        || opaciteEffective(item) < 0.05)
        return false;
    const QRectF cadre = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Partly inside is enough: in a window 1280 wide, an item starting at x = 1270 counts, one
    // starting at 1280 does not.
    return cadre.intersects(QRectF(0, 0, f->width(), f->height()));
}

QQuickItem *Pilote::parPropriete(const char *nom, const QVariant &valeur, QQuickItem *depuis)
{
    QQuickItem *trouve = nullptr;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        if (trouve)
            return false;
        const QVariant v = i->property(nom);
        // An item without the property gives an invalid variant and never matches. Unlike the
        // search by text, this one does not ask that the item be inside the window.
        if (v.isValid() && v == valeur) {
            trouve = i;
            return false;
        }
        return true;
    });
    return trouve;
}

QQuickItem *Pilote::parClasse(const char *classe, QQuickItem *depuis)
{
    QQuickItem *trouve = nullptr;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        if (trouve)
            return false;
        // A prefix is compared because the QML engine adds a suffix such as "_QMLTYPE_12" to the
        // class names of types written in QML.
        if (QByteArray(i->metaObject()->className()).startsWith(classe)) {
            trouve = i;
            return false;
        }
        return true;
    });
    return trouve;
}

QStringList Pilote::textesVisibles(QQuickItem *depuis)
{
    QStringList textes;
    parcourir(racine(depuis), [&](QQuickItem *i) {
        // Children can only be fainter than their parent, so the whole subtree is dropped.
        if (opaciteEffective(i) < 0.05)
            return false;
        // Text items only: the editors show what the user typed.
        const QByteArray classe = i->metaObject()->className();
        // The editors' class names also begin with "QQuickText", so they have to be excluded by
        // name.
        if (classe.startsWith("QQuickText") && !classe.startsWith("QQuickTextInput")
            && !classe.startsWith("QQuickTextEdit") && aLEcran(i)) {
            const QString t = i->property("text").toString().trimmed();
            if (!t.isEmpty())
                textes << t;
        }
        return true;
    });
    return textes;
}

QQuickItem *Pilote::focus()
{
    QQuickWindow *f = fenetre();
    return f ? f->activeFocusItem() : nullptr;
}

QString Pilote::cheminDuFocus()
{
    QStringList noms;
    for (QQuickItem *i = focus(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            noms << i->objectName();
    }
    return noms.join(QStringLiteral(" < "));
}

bool Pilote::focusDans(const QQuickItem *item)
{
    // Climbs from the focused item to the root, so a container answers true when the focus is
    // anywhere inside it. Without a focus, or for a null item, the answer is false.
    for (QQuickItem *i = focus(); i; i = i->parentItem()) {
        if (i == item)
            return true;
    }
    return false;
}

void Pilote::taper(int touche, Qt::KeyboardModifiers modificateurs)
{
    QQuickWindow *f = fenetre();
    if (!f)
        return;
    qt_handleKeyEvent(f, QEvent::KeyPress, touche, modificateurs, QString(), false);
    // The press is handled fully before the release is sent, so a press that moves the focus has
    // already done so by then.
    QCoreApplication::processEvents();
    qt_handleKeyEvent(f, QEvent::KeyRelease, touche, modificateurs, QString(), false);
    QCoreApplication::processEvents();
}

void Pilote::ecrire(const QString &texte)
{
    QQuickWindow *f = fenetre();
    if (!f)
        return;
    for (const QChar c : texte) {
        // Qt's key codes for letters are those of the capitals: 'a' is sent as key 65, Qt::Key_A,
        // while the text passed beside it keeps the lower case that a field inserts.
        const int touche = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        qt_handleKeyEvent(f, QEvent::KeyPress, touche, Qt::NoModifier, QString(c), false);
        qt_handleKeyEvent(f, QEvent::KeyRelease, touche, Qt::NoModifier, QString(c), false);
        QCoreApplication::processEvents();
    }
}

QPointF Pilote::centre(const QQuickItem *item)
{
    if (!item)
        return QPointF(-1, -1);
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void Pilote::cliquer(const QQuickItem *item)
{
    // As a user does: where the item is drawn at rest. An item that has just
    // appeared may not be laid out yet (positioners place it at the next
    // frame), or may still be sliding in.
    QPointer<QQuickItem> garde(const_cast<QQuickItem *>(item));
    QQuickWindow *f = fenetre();
    if (!garde || !f)
        return;
    // A position no item has, so the first look never counts as rest and at least two are needed.
    QPointF avant(-1e9, -1e9);
    QElapsedTimer depuis;
    depuis.start();
    while (garde && depuis.elapsed() < 3000) {
        QSignalSpy image(f, &QQuickWindow::frameSwapped);
        // Asks for a frame, since a still scene would draw none and each look would last the full
        // 250 ms. Centres at x = 400, 420, 420 end the loop on the third look; an item still
        // moving after three seconds is clicked where it then is.
        f->update();
        image.wait(250);
        const QPointF ici = centre(garde);
        if (ici == avant)
            break;
        avant = ici;
    }
    // An item that went away while coming to rest gets no click: the step
    // would go on as if it had clicked.
    if (!garde) {
        ADD_FAILURE() << "the item to click went away before it came to rest (at " << emplacement().toStdString() << ")";
        return;
    }
    cliquer(centre(garde));
}

void Pilote::cliquer(QPointF position)
{
    QQuickWindow *f = fenetre();
    if (!f)
        return;
    // The pointer moves first so that hover is in place before the press. The click goes to
    // whatever lies on top at that point, which need not be the item the position was taken from.
    QTest::mouseMove(f, position.toPoint());
    QTest::mouseClick(f, Qt::LeftButton, Qt::NoModifier, position.toPoint());
    QCoreApplication::processEvents();
}

void Pilote::molette(QPointF position, int angle)
{
    QQuickWindow *f = fenetre();
    if (!f)
        return;
    QTest::mouseMove(f, position.toPoint());
    // The event carries an angle and no pixel distance, as a notched mouse wheel does: -240 is two
    // notches down in a single event.
    QWheelEvent e(position, f->mapToGlobal(position), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(f, &e);
    QCoreApplication::processEvents();
}

QString Pilote::capturer(const QString &nom)
{
    QQuickWindow *f = fenetre();
    if (!f)
        return {};
    const QString dossier = qEnvironmentVariableIsEmpty("QUELSO_CAPTURES")
                                ? QDir::current().filePath(QStringLiteral("captures"))
                                : qEnvironmentVariable("QUELSO_CAPTURES");
    QDir().mkpath(dossier);
    const QString chemin = QDir(dossier).filePath(nom + QStringLiteral(".png"));
    f->grabWindow().save(chemin);
    std::cout << "capture: " << chemin.toStdString() << std::endl;
    return chemin;
}

} // namespace quelso::test

namespace quelso::test {

namespace {

struct Langues {
    QSet<QString> fr;
    QSet<QString> en;
};

void lireLeCatalogue(const QString &chemin, QSet<QString> &textes)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Keys beginning with '@' hold metadata in an ARB file, not messages. A value with '{' has
        // placeholders or plural forms, so it never appears on screen as written.
        if (!it.key().startsWith(u'@') && it.value().isString() && !it.value().toString().contains(u'{'))
            textes.insert(it.value().toString().trimmed());
    }
}

const Langues &langues()
{
    static const Langues l = [] {
        Langues l;
        const QString sources = fichierDesSources(QStringLiteral("src"));
        lireLeCatalogue(sources + QStringLiteral("/l10n/app_fr.arb"), l.fr);
        lireLeCatalogue(sources + QStringLiteral("/l10n/app_en.arb"), l.en);
        // The language choice names each language in its own tongue, whatever the
        // language shown: the tables also name them for the audio tracks
        // ("Anglais" / "English"), where they are translated.
        for (const QString &nom : {QStringLiteral("Français"), QStringLiteral("English")}) {
            // A name present in both sets can never be reported as belonging to the other
            // language.
            l.fr.insert(nom);
            l.en.insert(nom);
        }
        // `fr ? "…" : "…"` and `L10n.francais ? "…" : "…"` in the screens.
        static const QRegularExpression choix(
            QStringLiteral(R"re((?:francais|\bfr)\s*\?\s*"([^"\\]+)"\s*:\s*"([^"\\]+)")re"));
        QDirIterator it(sources, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString texte = QString::fromUtf8(f.readAll());
            for (auto m = choix.globalMatch(texte); m.hasNext();) {
                const auto un = m.next();
                // From `fr ? "Oui" : "Yes"`, "Oui" goes to the French set and "Yes" to the English
                // one. Strings that are empty or contain a backslash do not match the expression.
                l.fr.insert(un.captured(1).trimmed());
                l.en.insert(un.captured(2).trimmed());
            }
        }
        return l;
    }();
    return l;
}

} // namespace

QStringList textesDeLAutreLangue(const QString &langue)
{
    const Langues &l = langues();
    const QSet<QString> &ici = langue == u"fr" ? l.fr : l.en;
    const QSet<QString> &autre = langue == u"fr" ? l.en : l.fr;
    QStringList trouves;
    for (const QString &t : Pilote::textesVisibles()) {
        // With `langue` "fr", a text found only in the English set is reported, once however often
        // it shows. One shared by both languages is not, nor is one in neither set, such as a
        // film's title. Both sides were trimmed beforehand, so stray spaces do not hide a match.
        if (autre.contains(t) && !ici.contains(t) && !trouves.contains(t))
            trouves << t;
    }
    return trouves;
}

} // namespace quelso::test
