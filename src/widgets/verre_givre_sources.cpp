/*
 * Publishes and withdraws the frost images that glass panels draw, according to whether the item
 * is really on view. The base class watches its window, its tab and the navigators above it,
 * reduces them to one flag in reevaluer(), then calls the subclass's suivre(). That method fills
 * the shared publication and hands it to sourceDuGivre(), or takes it back. One subclass receives
 * its image ready made; the other looks in the source's memo, and on a miss has the image computed
 * on background workers before suivre() runs again.
 */
#include "widgets/verre_givre_sources.h"

#include "app/heritage.h"
#include "app/navigateur.h"
#include "app/onglets_montes.h"
#include "core/isolat_ponctuel.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "platform/defilement_visible_gui.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/images_en_cache.h"
#include "widgets/verre_givre_recette.h"

#include <QThread>

#include <atomic>
#include <vector>

namespace quelso {

// ---- Anchor

AncreDuGivre::AncreDuGivre(QQuickItem *parent)
    : QQuickItem(parent)
{
    m_publication->ancre = this;
}

// Cuts the links by hand because those from the scroll view go straight to the source: this item
// is neither their sender nor their receiver, so Qt would leave them in place after its death. The
// publication points back here and is withdrawn too.
AncreDuGivre::~AncreDuGivre()
{
    for (const auto &l : std::as_const(m_liens))
        disconnect(l);
    sourceDuGivre().retirer(m_publication);
}

void AncreDuGivre::componentComplete()
{
    QQuickItem::componentComplete();
    m_onglet = new EtatDOngletMonte(this, this);
    connect(m_onglet, &EtatDOngletMonte::tickersChange, this, &AncreDuGivre::reevaluer);
    suivreLesAncetres();
}

void AncreDuGivre::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    sourceDuGivre().bouger();
}

void AncreDuGivre::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange) {
        sourceDuGivre().suivreLaFenetre(donnee.window);
        if (isComponentComplete())
            suivreLesAncetres();
    } else if (changement == ItemParentHasChanged && isComponentComplete()) {
        suivreLesAncetres();
    }
}

// Rebuilds the links from scratch, since a new parent can bring other navigators and another
// scroll view. Links left from an earlier call would make one scroll signal call bouger() several
// times.
void AncreDuGivre::suivreLesAncetres()
{
    for (const auto &l : std::as_const(m_liens))
        disconnect(l);
    m_liens.clear();
    // Every navigator above: its top page decides whether ours is current.
    for (QQuickItem *p = parentItem(); p; p = p->parentItem())
        if (auto *nav = qobject_cast<TorvNavigateur *>(p))
            m_liens << connect(nav, &TorvNavigateur::sommetChange, this, &AncreDuGivre::reevaluer);
    // The nearest scroll view: a scroll moves the picture without a layout.
    if (QQuickItem *defilement = flickableEnglobant(this)) {
        m_liens << connect(defilement, SIGNAL(contentYChanged()), SourceDuGivre::instance(), SLOT(bouger()));
        m_liens << connect(defilement, SIGNAL(contentXChanged()), SourceDuGivre::instance(), SLOT(bouger()));
    }
    reevaluer();
}

void AncreDuGivre::reevaluer()
{
    bool courante = window() != nullptr;
    // Navigators can be nested: a page on top of the inner one is still hidden when the page
    // holding that navigator is covered in the outer one. The first covered frame ends the walk,
    // and a frame without a navigator hides nothing.
    for (QQuickItem *p = parentItem(); p && courante; p = p->parentItem()) {
        auto *cadre = qobject_cast<CadreDePage *>(p);
        if (!cadre)
            continue;
        auto *nav = ancetreDeType<TorvNavigateur>(cadre);
        courante = !nav || nav->pageDuSommet() == cadre->page();
    }
    const bool actif = courante && (!m_onglet || m_onglet->tickers());
    if (actif != m_actif) {
        m_actif = actif;
        emit actifChange();
    }
    // Runs even when the flag has not changed, for instance after a move to another parent, so
    // suivre() must bear repeated calls.
    suivre();
}

void AncreDuGivre::publier()
{
    sourceDuGivre().publier(m_publication);
}

void AncreDuGivre::retirer()
{
    sourceDuGivre().retirer(m_publication);
}

// ---- The hero's frost

GivreDeLaPage::GivreDeLaPage(QQuickItem *parent)
    : AncreDuGivre(parent)
{
}

void GivreDeLaPage::setGivre(const QImage &givre)
{
    // Compares QImage's cache key, not the pixels: a shared copy stops here, while an equal image
    // built separately counts as new.
    if (givre.cacheKey() == m_givre.cacheKey() && givre.isNull() == m_givre.isNull())
        return;
    m_givre = givre;
    emit givreChange();
    if (isComponentComplete())
        suivre();
}

void GivreDeLaPage::setRectDuGivre(const QRectF &rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    emit givreChange();
    if (isComponentComplete())
        suivre();
}

void GivreDeLaPage::suivre()
{
    if (!actif() || m_givre.isNull()) {
        retirer();
        return;
    }
    m_publication->image = m_givre;
    m_publication->taille = QSizeF(m_givre.size());
    m_publication->zoneFixe = m_rect;
    m_publication->alignement = Qt::AlignCenter;
    publier();
}

// ---- A full-page picture's frost

namespace {
std::atomic<Qt::HANDLE> dernierFil{nullptr};

// The frost of packed RGBA pixels as an image; null when they are unusable.
QImage imageDuGivre(const QByteArray &octets, QSize taille)
{
    const auto *px = reinterpret_cast<const unsigned char *>(octets.constData());
    const std::vector<unsigned char> givre = fabriquerGivre(px, std::size_t(octets.size()), taille.width(), taille.height());
    dernierFil.store(QThread::currentThreadId());
    if (givre.empty())
        return {};
    QImage image(taille, QImage::Format_RGBA8888);
    // Copied row by row so that the image's own line stride does not matter. At 128 pixels wide a
    // row is 128 * 4 = 512 bytes, so row 3 starts at byte 1536 of the result.
    for (int y = 0; y < taille.height(); ++y)
        std::copy_n(givre.data() + std::size_t(y) * std::size_t(taille.width()) * 4, std::size_t(taille.width()) * 4,
                    image.scanLine(y));
    return image;
}
} // namespace

ImageAuGivre::ImageAuGivre(QQuickItem *parent)
    : AncreDuGivre(parent)
{
}

ImageAuGivre::~ImageAuGivre()
{
    arreterLeFlux();
}

Qt::HANDLE ImageAuGivre::filDuDernierGivre()
{
    return dernierFil.load();
}

void ImageAuGivre::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChange();
    if (isComponentComplete())
        suivre();
}

void ImageAuGivre::setAlignement(int alignement)
{
    if (Qt::Alignment(alignement) == m_alignement)
        return;
    m_alignement = Qt::Alignment(alignement);
    emit sourceChange();
    if (isComponentComplete())
        suivre();
}

void ImageAuGivre::suivre()
{
    m_publication->alignement = m_alignement;
    m_publication->zoneFixe.reset();
    if (!actif() || m_source.isEmpty()) {
        retirer();
        return;
    }
    // A memo hit publishes at once, so a return to the page or a new alignment computes nothing
    // again.
    if (const auto givre = sourceDuGivre().faite(m_source)) {
        m_publication->image = *givre;
        m_publication->taille = QSizeF(givre->size());
        publier();
        return;
    }
    // Another picture's frost must not stay drawn over this one meanwhile.
    retirer();
    if (m_enCours != m_source)
        demander(m_source);
}

void ImageAuGivre::arreterLeFlux()
{
    if (m_jeton)
        m_jeton->annuler(QStringLiteral("givre abandonne"));
    m_jeton.reset();
}

// Clears the state only for the request it belongs to. After a change from A to B, a late failure
// of A finds B in m_enCours and leaves it alone.
void ImageAuGivre::finirEnCours(const QString &source)
{
    if (m_enCours != source)
        return;
    m_enCours.reset();
    emit enCoursChange();
}

// Reads and decodes on the network pool, then computes the frost on a one-shot worker. The
// continuations hang on the source and not on this item, because a continuation whose context
// object is gone does not run; the item is reached through a QPointer that is checked first.
void ImageAuGivre::demander(const QString &source)
{
    arreterLeFlux();
    m_enCours = source;
    emit enCoursChange();
    JetonAnnulation jeton;
    m_jeton = jeton;
    // The picture through the cache (http and https only, its size caps),
    // decoded at 128 pixels wide as packed RGBA bytes.
    auto lecture = surLePoolReseau<PixelsRgba>([source, jeton] {
        const QString chemin = cacheDesImages().fichier(source, jeton);
        return pixelsRgbaDeLAffiche(chemin, largeurDuGivre);
    });
    QPointer<ImageAuGivre> moi(this);
    lecture
        .then(SourceDuGivre::instance(),
              [moi, source](const PixelsRgba &pixels) {
                  if (pixels.octets.isEmpty()) {
                      if (moi)
                          moi->finirEnCours(source);
                      return;
                  }
                  lancerIsolatPonctuel(QStringLiteral("givre"),
                                       [pixels] { return imageDuGivre(pixels.octets, pixels.taille); })
                      .then(SourceDuGivre::instance(), [moi, source](const QImage &givre) {
                          // Kept even when the item went away: the next one showing
                          // the same picture finds it.
                          if (!givre.isNull())
                              sourceDuGivre().garder(source, givre);
                          // garder() comes first so that suivre() finds the image in the memo. A
                          // null frost must not lead to suivre(): with m_enCours cleared and no
                          // memo entry, it would ask for the same picture again without end.
                          if (moi && moi->m_enCours == source) {
                              moi->finirEnCours(source);
                              if (!givre.isNull())
                                  moi->suivre();
                          }
                      });
              })
        .onFailed(SourceDuGivre::instance(), [moi, source] {
            // A later change may ask again.
            if (moi)
                moi->finirEnCours(source);
        });
}

} // namespace quelso
