#pragma once
// What the settings pages' state objects share: the container they were made
// in, the listeners they hold on it (forgotten with them), and a flag that
// coroutines check to know whether the page is still there.
#include "data/etat/conteneur.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quelso {

class EtatDePageDeReglages : public QObject
{
    Q_OBJECT

public:
    explicit EtatDePageDeReglages(QObject *parent = nullptr);
    ~EtatDePageDeReglages() override;

signals:
    void change();

protected:
    // Emits `change` on every change of the entry, after `avant` when given.
    template <class T>
    void suivre(const Changeable<T> &entree, std::function<void()> avant = {})
    {
        if (!m_conteneur)
            return;
        m_ecoutes << m_conteneur->ecouter(entree, [this, avant](const T &, const T &) {
            if (avant)
                avant();
            emit change();
        });
    }
    // The container, when it is still the program's.
    Conteneur *conteneur() const;

    Conteneur *m_conteneur = nullptr;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);

private:
    QList<quint64> m_ecoutes;
};

} // namespace quelso
