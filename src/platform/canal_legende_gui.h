#pragma once
// The channel "quelso/legende" to the native window frame. The native side
// calls "survol" and "appui" (a boolean each: pointer over, button pressed on
// the maximise button); the program calls "zoneAgrandir" with the maximise
// button's rectangle (a map of gauche, haut, droite, bas in physical pixels)
// or with nothing. On Linux no native frame listens: every call finds the
// channel without a handler, which the window frame treats as "channel missing".
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

namespace quelso {

class CanalDeLegende
{
public:
    static inline const QString nom = QStringLiteral("quelso/legende");

    enum class Resultat { ok, sansGestionnaire, echec };
    // Incoming calls: method name and argument; answered with no value.
    using Gestionnaire = std::function<void(const QString &methode, const QVariant &argument)>;

    virtual ~CanalDeLegende() = default;
    virtual Resultat invoquer(const QString &methode, const QVariant &argument) = 0;
    // An empty handler removes the current one.
    virtual void poserGestionnaire(Gestionnaire gestionnaire) = 0;

    // The channel of the process (the platform's unless one was installed).
    static CanalDeLegende &actuel();
    // A null channel puts the platform's back.
    static void installer(std::shared_ptr<CanalDeLegende> canal);
};

// Linux: no native frame answers the channel.
class CanalDeLegendeLinux final : public CanalDeLegende
{
public:
    Resultat invoquer(const QString &methode, const QVariant &argument) override;
    void poserGestionnaire(Gestionnaire gestionnaire) override;

private:
    Gestionnaire m_gestionnaire; // kept for symmetry: nothing ever calls it
};

// For tests: a scriptable native side that records what it is told and sends
// "survol" and "appui" when asked.
class CanalDeLegendeFactice final : public CanalDeLegende
{
public:
    Resultat invoquer(const QString &methode, const QVariant &argument) override;
    void poserGestionnaire(Gestionnaire gestionnaire) override;

    // Calls the program's handler as the native frame would.
    void injecter(const QString &methode, const QVariant &argument);
    bool aUnGestionnaire() const { return static_cast<bool>(m_gestionnaire); }

    QList<std::pair<QString, QVariant>> appels; // every call received, in order
    Resultat reponse = Resultat::ok;

private:
    Gestionnaire m_gestionnaire;
};

} // namespace quelso
