#pragma once
// A painted element drawn in one colour that QML sets (`couleur`): it repaints
// itself when the colour changes. The icons and the window corner's parts are.
#include <QColor>
#include <QQuickPaintedItem>

namespace quelso {

class ElementTeinte : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor couleur READ couleur WRITE setCouleur NOTIFY change)

public:
    explicit ElementTeinte(QQuickItem *parent = nullptr, QColor couleur = Qt::white);
    QColor couleur() const { return m_couleur; }
    void setCouleur(const QColor &couleur);

signals:
    // The colour or another drawing parameter changed.
    void change();

protected:
    // Stores a drawing parameter and repaints when it changed.
    template<class T>
    void poser(T &champ, const T &valeur)
    {
        if (champ == valeur)
            return;
        champ = valeur;
        emit change();
        update();
    }

private:
    QColor m_couleur;
};

} // namespace quelso
