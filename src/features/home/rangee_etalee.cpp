#include "features/home/rangee_etalee.h"

#include "platform/horloge_images.h"

#include <algorithm>

namespace quelso {

RangeeEtaleeState::RangeeEtaleeState(QObject *parent) : QObject(parent) {}

RangeeEtaleeState::~RangeeEtaleeState() { *m_vie = false; }

int RangeeEtaleeState::visibles() const { return std::min(m_montres, m_nombre); }

void RangeeEtaleeState::setNombre(int nombre)
{
    nombre = std::max(0, nombre);
    if (nombre == m_nombre)
        return;
    const int avant = visibles();
    m_nombre = nombre;
    emit nombreChange();
    if (visibles() != avant)
        emit visiblesChange();
    grandirPlusTard();
}

void RangeeEtaleeState::grandirPlusTard()
{
    if (m_prevue || m_montres >= m_nombre)
        return;
    m_prevue = true;
    const std::shared_ptr<bool> vie = m_vie;
    HorlogeDImages &horloge = horlogeDImages();
    horloge.apresCetteImage([this, vie] {
        // A row gone meanwhile is not grown.
        if (!*vie)
            return;
        m_prevue = false;
        const int avant = visibles();
        m_montres += kPas;
        if (visibles() != avant)
            emit visiblesChange();
        grandirPlusTard();
    });
    // The frame the growth waits for.
    horloge.demanderImage();
}

} // namespace quelso
