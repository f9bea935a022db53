#pragma once
// On a television a page lies inside the safe area and cannot paint outside
// it, but the hero picture is meant to run to the screen's edges. The banner
// publishes its picture as the backdrop of its page, keyed by the page's path
// (DecorPublie), and the shell paints the current path's backdrop in the frame
// around the page (DecorDuHerosAutourDeLaPage), following the page's scroll.
#include "widgets/heros_peintre.h"

#include <QHash>
#include <QMarginsF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class DecorPublie;
class EtatDOngletMonte;

// One published backdrop: the banner's picture, offset as the page's content.
class PeintreDuDecor : public QObject
{
    Q_OBJECT

public:
    // Owned by `publie`; either may go first.
    PeintreDuDecor(PeintreDuHeros *peintre, DecorPublie *publie);
    // Paints the picture zone in page coordinates (nothing once the banner went).
    void peindre(QPainter &p) const;
    // The vertical offset of the page's content (minus its scroll).
    double decalage() const;

signals:
    void repeindre();

private:
    QPointer<PeintreDuHeros> peintre_;
    QPointer<DecorPublie> publie_;
};

// The registry of backdrops by page path. Each change makes a new map.
class DecorDuHeros : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList chemins READ chemins NOTIFY parPageChange)

public:
    static DecorDuHeros *instance();
    static DecorDuHeros *create(QQmlEngine *, QJSEngine *);

    using Carte = QHash<QString, QPointer<PeintreDuDecor>>;
    const Carte &parPage() const { return m_parPage; }
    static PeintreDuDecor *de(const QString &chemin);
    static void publier(const QString &chemin, PeintreDuDecor *decor);
    // Only when the path still holds this very backdrop.
    static void retirer(const QString &chemin, PeintreDuDecor *decor);
    QStringList chemins() const;
    // Changes of the map so far (tests check that a pop publishes nothing).
    int changements() const { return m_changements; }

signals:
    void parPageChange();

private:
    explicit DecorDuHeros(QObject *parent = nullptr);
    void remplacer(Carte carte);
    Carte m_parPage;
    int m_changements = 0;
};

// Built by the banner around its picture: publishes the painter under the
// enclosing page's path while it is on a television and its tab runs.
class DecorPublie : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::PeintreDuHeros *peintre READ peintre WRITE setPeintre NOTIFY change)
    Q_PROPERTY(QMarginsF debord READ debord WRITE setDebord NOTIFY change)
    Q_PROPERTY(QString chemin READ chemin NOTIFY change)

public:
    explicit DecorPublie(QQuickItem *parent = nullptr);
    ~DecorPublie() override;
    PeintreDuHeros *peintre() const { return m_peintre; }
    void setPeintre(PeintreDuHeros *peintre);
    QMarginsF debord() const { return m_debord; }
    void setDebord(const QMarginsF &debord);
    QString chemin() const { return m_chemin; }
    // Where the banner sits in the page's frame (0 without a frame).
    double decalageDansLeCadre() const;

signals:
    void change();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;

private:
    void dependances();
    void poser();
    void retirerPlusTard();

    QPointer<PeintreDuHeros> m_peintre;
    QMarginsF m_debord;
    QPointer<PeintreDuDecor> m_decor;
    QPointer<PeintreDuDecor> m_publie;
    QString m_cheminPublie;
    bool m_actif = true;
    QString m_chemin;
    EtatDOngletMonte *m_onglet = nullptr;
    QPointer<QQuickItem> m_defilement;
    QPointer<QQuickItem> m_cadre;
};

// Built by the shell on a television: the current path's backdrop, painted in
// the frame around the page only.
class DecorDuHerosAutourDeLaPage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // The page's insets inside the shell's area.
    Q_PROPERTY(double margeGauche READ margeGauche WRITE setMargeGauche NOTIFY change)
    Q_PROPERTY(double margeHaut READ margeHaut WRITE setMargeHaut NOTIFY change)
    Q_PROPERTY(double margeDroite READ margeDroite WRITE setMargeDroite NOTIFY change)
    Q_PROPERTY(double margeBas READ margeBas WRITE setMargeBas NOTIFY change)
    // The router's current location (a query is ignored).
    Q_PROPERTY(QString cheminCourant READ cheminCourant WRITE setCheminCourant NOTIFY change)
    Q_PROPERTY(bool peint READ peint NOTIFY change)

public:
    explicit DecorDuHerosAutourDeLaPage(QQuickItem *parent = nullptr);
    QMarginsF marges() const { return m_marges; }
    void setMarges(const QMarginsF &marges);
    double margeGauche() const { return m_marges.left(); }
    void setMargeGauche(double v) { setMarges(QMarginsF(v, m_marges.top(), m_marges.right(), m_marges.bottom())); }
    double margeHaut() const { return m_marges.top(); }
    void setMargeHaut(double v) { setMarges(QMarginsF(m_marges.left(), v, m_marges.right(), m_marges.bottom())); }
    double margeDroite() const { return m_marges.right(); }
    void setMargeDroite(double v) { setMarges(QMarginsF(m_marges.left(), m_marges.top(), v, m_marges.bottom())); }
    double margeBas() const { return m_marges.bottom(); }
    void setMargeBas(double v) { setMarges(QMarginsF(m_marges.left(), m_marges.top(), m_marges.right(), v)); }
    // Paints made so far (tests).
    int peintures() const { return m_peintures; }
    QString cheminCourant() const { return m_chemin; }
    void setCheminCourant(const QString &chemin);
    // Whether a backdrop is found for the current path.
    bool peint() const { return m_decor != nullptr; }
    void paint(QPainter *peintre) override;

signals:
    void change();

private:
    void retrouver();

    QMarginsF m_marges;
    QString m_chemin;
    int m_peintures = 0;
    QPointer<PeintreDuDecor> m_decor;
    QMetaObject::Connection m_lien;
};

} // namespace quelso
