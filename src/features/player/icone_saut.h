#pragma once
// The seek icon: a circular arrow with the step in seconds inside, and the
// signed read-out of a jump beside it.
//   IconeSaut { pas: 10; enAvant: true; taille: 18 * k; couleur: "#F4F2F8" }
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>

class QPainter;

namespace quelso {

// "+10 s" forward, "−30 s" (U+2212) otherwise.
QString libelleDuSaut(int secondes);
// The decimal digits of |n|.
QString chiffresDuSaut(int n);
// The arrow's outline for an icon of side `x`: a 285° ring and its head.
QPainterPath cheminDeLaFleche(bool enAvant, double x);
// A closed triangle whose corners are cut `r` along each edge and joined by a
// curve through the corner.
QPainterPath triangleArrondi(const std::array<QPointF, 3> &points, double r);

// Paints the icon in a canvas: the arrow in the centred square, the digits inside.
class PeintreSaut
{
public:
    int pas = 0;
    bool enAvant = true;
    QColor couleur = QColor::fromRgba(0xFFF4F2F8);
    QString police = QStringLiteral("Outfit");
    QStringList policesDeSecours;

    QString chiffres() const { return chiffresDuSaut(pas); }
    void peindre(QPainter &peintre, QSizeF toile) const;
    // Whether a painter with these inputs paints something else.
    bool doitRepeindre(const PeintreSaut &ancien) const;
};

// The canvas that holds a PeintreSaut; repaints only when one of its inputs changes.
class ToileDeSaut : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int pas READ pas WRITE setPas NOTIFY change)
    Q_PROPERTY(bool enAvant READ enAvant WRITE setEnAvant NOTIFY change)
    Q_PROPERTY(QColor couleur READ couleur WRITE setCouleur NOTIFY change)
    Q_PROPERTY(QString police READ police WRITE setPolice NOTIFY change)
    Q_PROPERTY(QStringList policesDeSecours READ policesDeSecours WRITE setPolicesDeSecours NOTIFY change)
    Q_PROPERTY(int peintures READ peintures NOTIFY peint)

public:
    explicit ToileDeSaut(QQuickItem *parent = nullptr);
    void paint(QPainter *peintre) override;

    int pas() const { return m_peintre.pas; }
    void setPas(int v);
    bool enAvant() const { return m_peintre.enAvant; }
    void setEnAvant(bool v);
    QColor couleur() const { return m_peintre.couleur; }
    void setCouleur(const QColor &v);
    QString police() const { return m_peintre.police; }
    void setPolice(const QString &v);
    QStringList policesDeSecours() const { return m_peintre.policesDeSecours; }
    void setPolicesDeSecours(const QStringList &v);
    // How many times it painted (tests watch that an unchanged input does not repaint).
    int peintures() const { return m_peintures; }

signals:
    void change();
    void peint();

private:
    void remplacer(const PeintreSaut &nouveau);

    PeintreSaut m_peintre;
    int m_peintures = 0;
};

// The seek texts for QML.
class ReglesDuSaut : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDuSaut(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    Q_INVOKABLE QString libelleDuSaut(int secondes) const { return quelso::libelleDuSaut(secondes); }
    Q_INVOKABLE QString chiffresDuSaut(int n) const { return quelso::chiffresDuSaut(n); }
};

} // namespace quelso
