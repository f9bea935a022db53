#pragma once
// Screen tests: a real window built from inline QML (importing the Quelso
// module), shown and activated under Xvfb, with real key and pointer events.
#include <QByteArray>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quelso::test {

// Runs the event loop until the condition holds or the delay has passed;
// whether it held (report with EXPECT_TRUE: QTest's own macros do not reach GoogleTest).
bool attendreQue(const std::function<bool()> &condition, int delaiMs = 3000);

class FenetreQml
{
public:
    // Builds the window from `qml` (its root must be a Window); check ok() after.
    // `proprietes` are set on the root before its bindings first run: the
    // typed records a screen takes from C++ (QML cannot make them).
    explicit FenetreQml(const QByteArray &qml, const QVariantMap &proprietes = {});
    ~FenetreQml();

    bool ok() const { return m_fenetre != nullptr && m_erreurs.isEmpty(); }
    QString erreurs() const { return m_erreurs; }
    QQuickWindow *fenetre() const { return m_fenetre; }
    QQuickItem *item(const QString &nomObjet) const;
    QQuickItem *focus() const { return m_fenetre->activeFocusItem(); }
    // Every warning the QML engine gave since the window was built (binding
    // loops, bad anchors, script errors...): a screen test expects none.
    QStringList avertissements() const { return m_avertissements; }

    // A key event as the platform sends it; `repetition` marks an auto-repeat.
    void touche(QEvent::Type type, int touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier,
                bool repetition = false);
    // Press and release.
    void taper(int touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier);
    // A key held until the system's key repeat starts (X11 repeats as release/press pairs), then released.
    void tenir(int touche, int repetitions = 2);
    void deplacerSouris(QPointF position);
    // Wheel notches at a point of the window, as a mouse wheel sends them
    // (an angle of 120 a notch, no pixel delta); positive scrolls down.
    void molette(QPointF position, int crans = 1);
    // A left click at the centre of an item, as the platform sends it.
    void cliquer(QQuickItem *item);

private:
    QQmlEngine m_moteur;
    std::unique_ptr<QObject> m_racine;
    QQuickWindow *m_fenetre = nullptr;
    QString m_erreurs;
    QStringList m_avertissements;
};

} // namespace quelso::test
