/*
 * Remembers the container current at construction, and hands it out or removes listeners from it
 * only while it is still the current one, since a replaced one may be gone.
 */
#include "features/settings/etat_de_page_de_reglages.h"

#include "app/conteneur_de_l_application.h"

namespace quelso {

EtatDePageDeReglages::EtatDePageDeReglages(QObject *parent) : QObject(parent), m_conteneur(conteneurCourant()) {}

EtatDePageDeReglages::~EtatDePageDeReglages()
{
    *m_vivant = false;
    if (m_conteneur && conteneurCourant() == m_conteneur)
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

Conteneur *EtatDePageDeReglages::conteneur() const
{
    return m_conteneur && conteneurCourant() == m_conteneur ? m_conteneur : nullptr;
}

} // namespace quelso
