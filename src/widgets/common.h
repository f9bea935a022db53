#pragma once
// The rules of the small shared components: the dark pill button's widths and
// when it shows only its icon, the rating text of the current language, the
// progress fraction; and the scroll window that relays every scroll of the
// window's views to the scroll-smoothness measure.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class MesureDefilement;

namespace TorvDarkPillButton {
// The width action rows keep for a pill that shows only its icon.
double largeurIcone();
// A pill with its word: the word's one-line width (15, weight 500) plus the
// icon, the gap and the insets (68) and the focus margins (6).
double largeurAvecMot(const QQuickItem *contexte, const QString &mot);
// Icon only when asked, or when the word is not forced and the window is
// narrower than 560.
bool iconeSeule(bool iconeSeule, bool forcerMot, double largeurFenetre);
} // namespace TorvDarkPillButton

// The rating in the interface's language ("fr" when none is known).
std::optional<QString> noteLocale(const QQuickItem *contexte, std::optional<double> note);

// The rules above for QML.
class Composants : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Composants(QObject *parent = nullptr);
    Q_INVOKABLE double largeurIcone() const { return TorvDarkPillButton::largeurIcone(); }
    Q_INVOKABLE double largeurAvecMot(QQuickItem *contexte, const QString &mot) const
    {
        return TorvDarkPillButton::largeurAvecMot(contexte, mot);
    }
    Q_INVOKABLE bool iconeSeule(bool iconeSeule, bool forcerMot, double largeurFenetre) const
    {
        return TorvDarkPillButton::iconeSeule(iconeSeule, forcerMot, largeurFenetre);
    }
    // An empty text when there is none to show; `note` is a number, or undefined/null.
    Q_INVOKABLE QString noteLocale(QQuickItem *contexte, const QVariant &note) const;
    Q_INVOKABLE double fraction(double valeur) const;
};

class TorvFenetreDefilementAttache;

// Placed once around the window frame: publishes the process-wide scroll
// measure to its subtree, and every view that reports its scrolling through
// the attached hook (TorvFenetreDefilement.suivre: true on a Flickable or a
// list) counts as activity of the measure. It closes the open gesture when it goes.
class TorvFenetreDefilement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::TorvFenetreDefilementAttache)

public:
    explicit TorvFenetreDefilement(QQuickItem *parent = nullptr);
    ~TorvFenetreDefilement() override;
    static TorvFenetreDefilementAttache *qmlAttachedProperties(QObject *objet);

    // The measure of the nearest scroll window above `item`, else the process-wide one.
    static MesureDefilement &mesureDe(const QQuickItem *item);
    MesureDefilement &mesure() const;
    // A scroll notice from a view inside: activity of the measure.
    void notifier();
    int notices() const { return m_notices; }

private:
    int m_notices = 0;
};

class TorvFenetreDefilementAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool suivre READ suivre WRITE setSuivre NOTIFY suivreChange)

public:
    explicit TorvFenetreDefilementAttache(QObject *objet);
    bool suivre() const { return m_suivre; }
    void setSuivre(bool suivre);
    // A scroll step of the view, relayed to the nearest scroll window (or the process-wide measure).
    Q_INVOKABLE void signaler();

signals:
    void suivreChange();

private:
    QPointer<QObject> m_vue;
    bool m_suivre = false;
    QList<QMetaObject::Connection> m_liens;
};

} // namespace quelso
