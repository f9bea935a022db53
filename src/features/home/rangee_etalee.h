#pragma once
// How many cards a home rail shows: 4 on its first frame, then 2 more after
// each frame until all are shown, so that a home with many rails appears at
// once and fills in over the following frames. The growth runs on the frame
// layer (platform/horloge_images.h). Interface thread only.
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickItem;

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
    // Shows at least the first `n` cards at once (the focus going to one of them).
    Q_INVOKABLE void montrerAuMoins(int n);

    // The keyboard focus across a new list of cards, given by their keys: the
    // card that held it is found again by its key, wherever the new list puts
    // it; a card gone leaves the focus at its place, or on the last card. -1
    // when the new list is empty. Cards without a key keep their place.
    Q_INVOKABLE static int nouvellePlace(const QStringList &avant, const QStringList &apres, int place);
    // The index of the delegate of `liste` (a list view) that holds the
    // window's active focus, -1 when none does.
    Q_INVOKABLE static int placeDuFocus(QQuickItem *liste);
    // Gives the focus to the first node inside `emplacement` that may take it.
    Q_INVOKABLE static bool focaliserDans(QQuickItem *emplacement);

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
