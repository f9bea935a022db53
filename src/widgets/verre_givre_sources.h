#pragma once
// The items through which pictures on screen publish their frost for the
// `givre` glass panels over them. Both wrap the picture and draw nothing:
//   GivreDeLaPage { givre: visuels.givreDe(cle); rectDuGivre: zone; PeintreDuHeros { ... } }
//   ImageAuGivre { anchors.fill: parent; source: adresse; TorvImage { ... } }
// A publication is withdrawn while its page is covered by another or its
// kept-alive tab is hidden, and every move of the item (layout, or a scroll
// of the nearest Flickable) tells the panels to follow it.
#include "core/http_client.h"
#include "widgets/verre_givre.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quelso {

class EtatDOngletMonte;

// What both publishers share: the anchor and when it is active.
class AncreDuGivre : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool actif READ actif NOTIFY actifChange)

public:
    explicit AncreDuGivre(QQuickItem *parent = nullptr);
    ~AncreDuGivre() override;

    // Its page is the current one and its tab's tickers run.
    bool actif() const { return m_actif; }
    const std::shared_ptr<PublicationDuGivre> &publication() const { return m_publication; }

signals:
    void actifChange();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    // Publishes or withdraws after a change of state.
    virtual void suivre() = 0;
    void publier();
    void retirer();

    std::shared_ptr<PublicationDuGivre> m_publication = std::make_shared<PublicationDuGivre>();

private:
    void reevaluer();
    void suivreLesAncetres();

    bool m_actif = false;
    EtatDOngletMonte *m_onglet = nullptr;
    QList<QMetaObject::Connection> m_liens;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// The hero's frost, computed by its visuals, over the rectangle (in this
// item's coordinates) that its picture covers.
class GivreDeLaPage : public quelso::AncreDuGivre
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage givre READ givre WRITE setGivre NOTIFY givreChange)
    Q_PROPERTY(QRectF rectDuGivre READ rectDuGivre WRITE setRectDuGivre NOTIFY givreChange)

public:
    explicit GivreDeLaPage(QQuickItem *parent = nullptr);
    QImage givre() const { return m_givre; }
    void setGivre(const QImage &givre);
    QRectF rectDuGivre() const { return m_rect; }
    void setRectDuGivre(const QRectF &rect);

signals:
    void givreChange();

protected:
    void suivre() override;

private:
    QImage m_givre;
    QRectF m_rect;
};

// A full-page picture: its frost is computed here from the picture at 128
// pixels wide on a one-shot worker "givre", kept in the source's memo, and
// published over the item as the picture covers it.
class ImageAuGivre : public quelso::AncreDuGivre
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChange)
    Q_PROPERTY(int alignement READ alignement WRITE setAlignement NOTIFY sourceChange)
    Q_PROPERTY(bool enCours READ enCours NOTIFY enCoursChange)

public:
    static constexpr int largeurDuGivre = 128;

    explicit ImageAuGivre(QQuickItem *parent = nullptr);
    ~ImageAuGivre() override;
    QString source() const { return m_source; }
    void setSource(const QString &source);
    int alignement() const { return int(m_alignement); }
    void setAlignement(int alignement);
    bool enCours() const { return m_enCours.has_value(); }

    // The thread that computed the latest frost (tests check it is a worker's).
    static Qt::HANDLE filDuDernierGivre();

signals:
    void sourceChange();
    void enCoursChange();

protected:
    void suivre() override;

private:
    void demander(const QString &source);
    void arreterLeFlux();
    void finirEnCours(const QString &source);

    QString m_source;
    Qt::Alignment m_alignement = Qt::AlignCenter;
    std::optional<QString> m_enCours;
    std::optional<JetonAnnulation> m_jeton;
};

} // namespace quelso
