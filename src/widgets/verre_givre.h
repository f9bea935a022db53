#pragma once
// Frosted glass: where a panel sits (PoseDuVerre) chooses how its glass is made
// (MatiereDuVerre); the frost source holds the frost images that pictures on
// screen publish; RenduVerre draws one panel's glass layers as scene-graph
// nodes, and tells the live-blur layer of VerreGivre.qml which part of the
// backdrop lies under it.
//   VerreGivre { rayon: 20; pose: PoseDuVerre.modale; Text { ... } }
#include "widgets/verre_givre_recette.h"

#include <QImage>
#include <QMatrix4x4>
#include <QVector4D>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// Where a panel sits; the index is what QML stores and compares.
enum class PoseDuVerre {
    chrome,      // window chrome over the page: the menu bar, the television rail
    surImage,    // small controls over a picture
    panneauFixe, // a fixed panel over a full-page picture
    video,       // panels over the playing video
    modale,      // dialog windows and bottom sheets
};

// The two enumerations for QML, by their names (QML's own enumerations need
// capitalised keys): PoseDuVerre.modale, MatiereDuVerre.flou.
class PosesDuVerreQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PoseDuVerre)
    QML_SINGLETON
    Q_PROPERTY(int chrome READ chrome CONSTANT)
    Q_PROPERTY(int surImage READ surImage CONSTANT)
    Q_PROPERTY(int panneauFixe READ panneauFixe CONSTANT)
    Q_PROPERTY(int video READ video CONSTANT)
    Q_PROPERTY(int modale READ modale CONSTANT)

public:
    explicit PosesDuVerreQml(QObject *parent = nullptr) : QObject(parent) {}
    static int chrome() { return int(PoseDuVerre::chrome); }
    static int surImage() { return int(PoseDuVerre::surImage); }
    static int panneauFixe() { return int(PoseDuVerre::panneauFixe); }
    static int video() { return int(PoseDuVerre::video); }
    static int modale() { return int(PoseDuVerre::modale); }
};

class MatieresDuVerreQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MatiereDuVerre)
    QML_SINGLETON
    Q_PROPERTY(int flou READ flou CONSTANT)
    Q_PROPERTY(int givre READ givre CONSTANT)
    Q_PROPERTY(int sec READ sec CONSTANT)

public:
    explicit MatieresDuVerreQml(QObject *parent = nullptr) : QObject(parent) {}
    static int flou() { return int(MatiereDuVerre::flou); }
    static int givre() { return int(MatiereDuVerre::givre); }
    static int sec() { return int(MatiereDuVerre::sec); }
};

class ChoixDuVerre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ChoixDuVerre(QObject *parent = nullptr);
    // The material for a placement; a television never blurs live.
    static MatiereDuVerre pour(PoseDuVerre pose, bool television);
    // The same with the run's television flag.
    static MatiereDuVerre pour(PoseDuVerre pose);
    // For QML, which passes Televiseur.actif so that its bindings follow the flag.
    Q_INVOKABLE int matiere(int pose, bool television) const { return int(pour(PoseDuVerre(pose), television)); }
};

// One published frost: the image and where it lies. With an anchor (the item
// the picture fills), the zone follows the anchor on screen: `zoneFixe` moved
// by the anchor's origin, or, without it, the rectangle the whole image would
// cover if drawn like the picture (cover fit, `alignement`). A publication
// made `dansLaFenetre` has no anchor: `zoneFixe` is in the window's coordinates.
struct PublicationDuGivre
{
    QPointer<QQuickItem> ancre;
    QImage image;
    std::optional<QSizeF> taille; // the image's size in pixels
    Qt::Alignment alignement = Qt::AlignCenter;
    std::optional<QRectF> zoneFixe;
    bool dansLaFenetre = false;

    // The rectangle, in the window's coordinates, over which the whole image
    // lies; nothing while the anchor is not in a window or not laid out.
    std::optional<QRectF> zone() const;
};

// Where a box of `taille` lies in `boite` when placed by `alignement`.
QRectF placerSelonLAlignement(const QSizeF &taille, const QRectF &boite, Qt::Alignment alignement);

struct GivreTrouve
{
    QImage image;
    QRectF zone;
};

// The single registry of published frost images of the interface thread, and
// the memo of the frosts computed for pictures (by their address), the
// eight most recently used.
class SourceDuGivre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int memoMax = 8;

    static SourceDuGivre *instance();
    static SourceDuGivre *create(QQmlEngine *, QJSEngine *);

    // The latest publication whose zone overlaps the rectangle.
    std::optional<GivreTrouve> sous(const QRectF &rectangleGlobal) const;
    // Adds the publication, or moves it to the end; notifies.
    void publier(const std::shared_ptr<PublicationDuGivre> &publication);
    // Removes it; notifies when it was there: at once, or after the frame
    // when a window is laying out or painting one.
    void retirer(const std::shared_ptr<PublicationDuGivre> &publication);
    // A frost over a fixed zone of the window (tests, pictures that do not move).
    std::shared_ptr<PublicationDuGivre> publierFixe(const QImage &image, const QRectF &zoneGlobale);
    int nombre() const { return int(m_publications.size()); }
    void vider();

    // The memoised frost of a picture, now the most recently used; or nothing.
    std::optional<QImage> faite(const QString &image);
    // Keeps a frost for a picture; when one is already kept, that one is
    // answered and the new one dropped. Beyond eight, the oldest is forgotten
    // (a publication that shows it keeps its own copy alive).
    QImage garder(const QString &image, const QImage &givre);
    QStringList cleDuMemo() const;
    void viderLeMemo() { m_memo.clear(); }

    // Frames of this window count as painting time for `retirer` (done by
    // the publishing items for their window).
    void suivreLaFenetre(QQuickWindow *fenetre);
    bool enCadre() const { return m_enCadre.load(); }

public slots:
    // Something moved: notifies when at least one publication exists.
    void bouger();

signals:
    void change();

private:
    explicit SourceDuGivre(QObject *parent = nullptr);
    std::vector<std::shared_ptr<PublicationDuGivre>> m_publications;
    std::vector<std::pair<QString, QImage>> m_memo; // most recently used last
    std::atomic<bool> m_enCadre{false};
    bool m_notificationDue = false;
    QList<QPointer<QQuickWindow>> m_fenetres;
};

inline SourceDuGivre &sourceDuGivre()
{
    return *SourceDuGivre::instance();
}

// The glass layers of one panel (VerreGivre.qml puts it under the child), as
// scene-graph nodes: one quad per layer, cut to the rounded shape by its
// shader; the frost is a texture uploaded once per image, so a scroll only
// moves its source rectangle. For `givre` it follows the frost source while it
// is in a window and updates when the source changes or the panel moves.
class RenduVerre : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double opacite READ opacite WRITE setOpacite NOTIFY opaciteChange)
    Q_PROPERTY(double rayon READ rayon WRITE setRayon NOTIFY rayonChange)
    // Only the top corners are rounded (bottom sheets).
    Q_PROPERTY(bool seulementEnHaut READ seulementEnHaut WRITE setSeulementEnHaut NOTIFY rayonChange)
    Q_PROPERTY(int matiere READ matiereQml WRITE setMatiereQml NOTIFY matiereChange)
    Q_PROPERTY(QColor teinte READ teinte CONSTANT)
    // The item whose picture the live blur samples, and where this panel lies in it.
    Q_PROPERTY(QQuickItem *fond READ fond WRITE setFond NOTIFY fondChange)
    Q_PROPERTY(QRectF rectDansLeFond READ rectDansLeFond NOTIFY rectDansLeFondChange)
    Q_PROPERTY(bool abonne READ abonne NOTIFY abonneChange)
    // The live blur's filter, for its shaders: sigma in logical pixels, the
    // colour matrix (on straight colours 0..1) and its offset.
    Q_PROPERTY(double sigmaDuFlou READ sigmaDuFlou CONSTANT)
    Q_PROPERTY(QMatrix4x4 matriceDuFlou READ matriceDuFlou CONSTANT)
    Q_PROPERTY(QVector4D decalageDuFlou READ decalageDuFlou CONSTANT)

public:
    explicit RenduVerre(QQuickItem *parent = nullptr);
    ~RenduVerre() override;

    double opacite() const { return m_opacite; }
    void setOpacite(double v);
    double rayon() const { return m_rayon; }
    void setRayon(double v);
    bool seulementEnHaut() const { return m_enHaut; }
    void setSeulementEnHaut(bool v);
    MatiereDuVerre matiere() const { return m_matiere; }
    void setMatiere(MatiereDuVerre m);
    int matiereQml() const { return int(m_matiere); }
    void setMatiereQml(int m) { setMatiere(MatiereDuVerre(m)); }
    QColor teinte() const { return QColor::fromRgba(teinteDuVerre); }
    QQuickItem *fond() const { return m_fond; }
    void setFond(QQuickItem *fond);
    QRectF rectDansLeFond() const { return m_rectDansLeFond; }
    bool abonne() const { return m_abonne; }
    static double sigmaDuFlou() { return filtreDuFlou().sigma; }
    static QMatrix4x4 matriceDuFlou();
    static QVector4D decalageDuFlou();

    RayonsDuVerre rayons() const;
    // The layers as the next frame draws them (with the frost the source gives now).
    CouchesDuVerre couches(QImage *givre = nullptr) const;
    // The item the live blur of a panel samples when none is given: the
    // window's top-level layer that does not hold the panel (the application
    // content, for a dialog shown above it).
    Q_INVOKABLE QQuickItem *fondParDefaut() const;

signals:
    void opaciteChange();
    void rayonChange();
    void matiereChange();
    void fondChange();
    void rectDansLeFondChange();
    void abonneChange();

protected:
    QSGNode *updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *) override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;

private:
    void reevaluerAbonnement(bool dansUneFenetre);
    void suivreLaFenetre(QQuickWindow *fenetre);
    void avantLaSynchro();

    double m_opacite = 1;
    double m_rayon = 0;
    bool m_enHaut = false;
    MatiereDuVerre m_matiere = MatiereDuVerre::sec;
    bool m_abonne = false;
    QPointer<QQuickItem> m_fond;
    QRectF m_rectDansLeFond;
    QPointF m_origineGlobale{qQNaN(), qQNaN()};
    QMetaObject::Connection m_lienSource;
    QMetaObject::Connection m_lienFenetre;
    // The frost the next frame draws, taken on the interface thread.
    QImage m_givre;
};

} // namespace quelso
