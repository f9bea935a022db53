#include "support/fenetre_qml_gui.h"

#include "core/isolat_ponctuel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlError>
#include <QTest>
#include <QWheelEvent>

#include <optional>

namespace quelso::test {

bool attendreQue(const std::function<bool()> &condition, int delaiMs)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition()) {
        if (chrono.elapsed() > delaiMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

FenetreQml::FenetreQml(const QByteArray &qml, const QVariantMap &proprietes)
{
    m_moteur.addImportPath(QStringLiteral("qrc:/qt/qml")); // where the module's QML files live
    QObject::connect(&m_moteur, &QQmlEngine::warnings, &m_moteur, [this](const QList<QQmlError> &liste) {
        for (const QQmlError &e : liste)
            m_avertissements << e.toString();
    });
    QQmlComponent composant(&m_moteur);
    composant.setData(qml, QUrl(QStringLiteral("qrc:/test/Fenetre.qml")));
    m_racine.reset(composant.createWithInitialProperties(proprietes));
    if (!m_racine) {
        m_erreurs = composant.errorString();
        return;
    }
    m_fenetre = qobject_cast<QQuickWindow *>(m_racine.get());
    if (!m_fenetre)
        return;
    m_fenetre->show();
    m_fenetre->requestActivate();
    if (!QTest::qWaitForWindowExposed(m_fenetre) || !QTest::qWaitForWindowActive(m_fenetre))
        m_erreurs = QStringLiteral("window not exposed or not active");
}

FenetreQml::~FenetreQml()
{
    // Torn down as the program does at its end: first the threads whose work
    // calls back into the window's objects, or that end on their own, then
    // the window, then its engine (members go in reverse order).
    attendreLaFinDesFils(std::chrono::seconds(5));
    m_racine.reset();
    // A repeater's delegates are released with deleteLater, and one whose card
    // was animating (a height behaviour set off as its parent went away) would
    // be ticked by the next window's animation timer after this engine is gone.
    // They go now, while the engine that built them still lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

QQuickItem *chercher(QQuickItem *item, const QString &nom)
{
    if (item->objectName() == nom)
        return item;
    const auto enfants = item->childItems();
    for (QQuickItem *enfant : enfants)
        if (QQuickItem *trouve = chercher(enfant, nom))
            return trouve;
    return nullptr;
}

} // namespace

QQuickItem *FenetreQml::item(const QString &nomObjet) const
{
    // Delegates made by a Repeater are in the item tree, not under the root object.
    return m_fenetre ? chercher(m_fenetre->contentItem(), nomObjet) : nullptr;
}

void FenetreQml::touche(QEvent::Type type, int code, Qt::KeyboardModifiers modificateurs, bool repetition)
{
    qt_handleKeyEvent(m_fenetre, type, code, modificateurs, QString(), repetition);
    QCoreApplication::processEvents();
}

void FenetreQml::taper(int code, Qt::KeyboardModifiers modificateurs)
{
    touche(QEvent::KeyPress, code, modificateurs);
    touche(QEvent::KeyRelease, code, modificateurs);
}

void FenetreQml::tenir(int code, int repetitions)
{
    touche(QEvent::KeyPress, code);
    for (int i = 0; i < repetitions; ++i) {
        touche(QEvent::KeyRelease, code, Qt::NoModifier, true);
        touche(QEvent::KeyPress, code, Qt::NoModifier, true);
    }
    touche(QEvent::KeyRelease, code);
}

void FenetreQml::deplacerSouris(QPointF position)
{
    // Qt keeps one pointer position for the whole program and drops a move to
    // where it already is, so a window made after an earlier one left the
    // pointer at this very point would never hear of it, and would keep
    // whatever the X server said when it opened (the real pointer, mid-screen,
    // over what the test wanted left alone). Such a move first steps aside.
    static std::optional<QPoint> dernier;
    const QPoint point = position.toPoint();
    const QPoint global = m_fenetre->mapToGlobal(point);
    if (dernier == global)
        QTest::mouseMove(m_fenetre, point + QPoint(point.x() > 0 ? -1 : 1, 0));
    QTest::mouseMove(m_fenetre, point);
    dernier = global;
    QCoreApplication::processEvents();
}

void FenetreQml::molette(QPointF position, int crans)
{
    QWheelEvent roue(position, m_fenetre->mapToGlobal(position), QPoint(), QPoint(0, -120 * crans), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_fenetre, &roue);
    QCoreApplication::processEvents();
}

void FenetreQml::cliquer(QQuickItem *item)
{
    if (!item)
        return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_fenetre, Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
}

} // namespace quelso::test
