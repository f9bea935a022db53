#pragma once
// How many cards a home rail shows: 4 on its first frame, then 2 more after
// each frame until all are shown, so that a home with many rails appears at
// once and fills in over the following frames. The growth runs on the frame
// layer (platform/horloge_images.h). Interface thread only.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

class RangeeEtaleeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The row's item count.
    Q_PROPERTY(int nombre READ nombre WRITE setNombre NOTIFY nombreChange)
    // The cards shown now: the smaller of the shown count and the item count.
    Q_PROPERTY(int visibles READ visibles NOTIFY visiblesChange)

public:
    static constexpr int kDepart = 4;
    static constexpr int kPas = 2;

    explicit RangeeEtaleeState(QObject *parent = nullptr);
    ~RangeeEtaleeState() override;

    int nombre() const { return m_nombre; }
    void setNombre(int nombre);
    int montres() const { return m_montres; }
    int visibles() const;
    bool croissancePrevue() const { return m_prevue; }

    // After the current frame, 2 more cards, unless a growth is already
    // scheduled or every card is shown.
    Q_INVOKABLE void grandirPlusTard();

signals:
    void nombreChange();
    void visiblesChange();

private:
    int m_nombre = 0;
    int m_montres = kDepart;
    bool m_prevue = false;
    std::shared_ptr<bool> m_vie = std::make_shared<bool>(true);
};

} // namespace quelso
