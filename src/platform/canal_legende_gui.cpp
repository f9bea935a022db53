/*
 * Keeps one replaceable channel for the process, starting with the Linux one, which refuses every
 * call.
 */
#include "platform/canal_legende_gui.h"

namespace quelso {
namespace {

std::shared_ptr<CanalDeLegende> &canalInstalle()
{
    static std::shared_ptr<CanalDeLegende> canal = std::make_shared<CanalDeLegendeLinux>();
    return canal;
}

} // namespace

CanalDeLegende &CanalDeLegende::actuel()
{
    return *canalInstalle();
}

// Replacing the channel releases the process's hold on the old one, so a reference taken earlier
// from actuel() may no longer be valid.
void CanalDeLegende::installer(std::shared_ptr<CanalDeLegende> canal)
{
    canalInstalle() = canal ? std::move(canal) : std::make_shared<CanalDeLegendeLinux>();
}

CanalDeLegende::Resultat CanalDeLegendeLinux::invoquer(const QString &, const QVariant &)
{
    return Resultat::sansGestionnaire;
}

void CanalDeLegendeLinux::poserGestionnaire(Gestionnaire gestionnaire)
{
    m_gestionnaire = std::move(gestionnaire);
}

CanalDeLegende::Resultat CanalDeLegendeFactice::invoquer(const QString &methode, const QVariant &argument)
{
    // Recorded whatever the scripted reply, so calls answered with a failure are listed too.
    appels.append({methode, argument});
    return reponse;
}

void CanalDeLegendeFactice::poserGestionnaire(Gestionnaire gestionnaire)
{
    m_gestionnaire = std::move(gestionnaire);
}

void CanalDeLegendeFactice::injecter(const QString &methode, const QVariant &argument)
{
    // Calling an empty std::function would throw.
    if (m_gestionnaire)
        m_gestionnaire(methode, argument);
}

} // namespace quelso
