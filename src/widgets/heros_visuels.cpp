/*
 * Keeps the banner's pictures by key and decides what is loaded and when. viser() purges the map,
 * requests the current element and parks its neighbours in m_voisins until courantPret() is told
 * that the current one has settled. demander() builds a Visuel whose picture goes through
 * resoudre(), arrive() and possibly monter(), while demanderLeGivre() obtains its frost and
 * brightness separately. Loading runs on the network pool; the continuations come back to this
 * object, where encore() turns away results for a replaced visual.
 */
#include "widgets/heros_visuels.h"

#include "core/erreur.h"
#include "core/isolat_ponctuel.h"
#include "core/minuteries.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/images_en_cache.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace quelso {

// The state of one key at one pixel width. The map owns it, and callbacks hold it weakly, so an
// abandoned visual is not kept alive by its loads.
struct VisuelsDuHeros::Visuel
{
    // Addresses tried in order; `indice` is the one in progress, and reaching the size means that
    // all have failed.
    QStringList aEssayer;
    // Set while only the quick picture has been asked for: the full list to move on to later.
    std::optional<QStringList> aMonter;
    // The pending switch to the sharper picture, armed by arrive().
    std::optional<quint64> minuterie;
    int largeurPx = 0;
    int indice = 0;
    // Present only while a picture load runs; cleared on its end so that a finished load is not
    // cancelled.
    std::optional<JetonAnnulation> chargement;
    std::optional<JetonAnnulation> chargementDuGivre;
    QImage info;
    QImage givre;
    std::optional<double> clarte;
    // Stays true after a failure, so the frost is asked for once per visual.
    bool givreDemande = false;
};

namespace {
void annulerMinuterie(std::optional<quint64> &minuterie)
{
    if (minuterie)
        minuteriesDuFil().annuler(*minuterie);
    // Forgetting the number matters as much as cancelling: a spent one must not be cancelled again
    // later.
    minuterie.reset();
}

void abandonner(std::optional<JetonAnnulation> &jeton)
{
    if (jeton)
        jeton->annuler(QStringLiteral("visuel abandonne"));
    jeton.reset();
}
} // namespace

VisuelsDuHeros::VisuelsDuHeros(std::function<void(const QString &)> surVisuel, QObject *parent)
    : QObject(parent)
    , m_surVisuel(std::move(surVisuel))
{
}

VisuelsDuHeros::~VisuelsDuHeros()
{
    dispose();
}

QStringList VisuelsDuHeros::adresses(const ImagesDuHeros &element, int largeurPx)
{
    return adressesDuFond(element.fond, element.fondNet, largeurPx);
}

QImage VisuelsDuHeros::image(const std::optional<QString> &cle) const
{
    const VisuelPtr v = cle ? m_parCle.value(*cle) : nullptr;
    return v ? v->info : QImage();
}

QImage VisuelsDuHeros::givre(const std::optional<QString> &cle) const
{
    const VisuelPtr v = cle ? m_parCle.value(*cle) : nullptr;
    return v ? v->givre : QImage();
}

std::optional<double> VisuelsDuHeros::clarte(const std::optional<QString> &cle) const
{
    const VisuelPtr v = cle ? m_parCle.value(*cle) : nullptr;
    return v ? v->clarte : std::nullopt;
}

QStringList VisuelsDuHeros::cles() const
{
    QStringList c = m_parCle.keys();
    c.sort();
    return c;
}

// Stops the work of a visual and drops its pictures, but leaves it in the map: the caller removes
// or replaces the entry.
void VisuelsDuHeros::liberer(const VisuelPtr &v)
{
    if (!v)
        return;
    annulerMinuterie(v->minuterie);
    abandonner(v->chargement);
    abandonner(v->chargementDuGivre);
    v->info = QImage();
    v->givre = QImage();
}

void VisuelsDuHeros::dispose()
{
    if (m_fini)
        return;
    // Raised first, so that encore() refuses whatever still comes back. It also makes a second
    // call harmless, as the destructor calls dispose() again.
    m_fini = true;
    annulerMinuterie(m_attente);
    m_voisins = nullptr;
    for (const VisuelPtr &v : std::as_const(m_parCle))
        liberer(v);
    m_parCle.clear();
}

bool VisuelsDuHeros::encore(const QString &cle, const VisuelPtr &visuel) const
{
    // Comparing the pointer, not just the key, catches a visual rebuilt under the same key, for
    // instance at another width.
    return !m_fini && m_parCle.value(cle) == visuel;
}

void VisuelsDuHeros::viser(const QList<ImagesDuHeros> &elements, int index, const MesuresDuVisuel &mesures)
{
    // Written as a negation so that a NaN width is refused as well.
    if (m_fini || elements.isEmpty() || !(mesures.largeur > 0))
        return;
    const int n = int(elements.size());
    const int i = std::clamp(index, 0, n - 1);
    const ImagesDuHeros courant = elements[i];
    QList<ImagesDuHeros> voisins;
    // With two elements the next is also the previous, so it is taken once. With three and i = 0,
    // the neighbours are 1 and 2.
    if (n >= 2)
        voisins << elements[(i + 1) % n];
    if (n >= 3)
        voisins << elements[(i + n - 1) % n];

    // Besides the current element and its neighbours, the key in `precedent` survives the purge;
    // all others are released.
    QSet<QString> gardees{courant.cle};
    for (const auto &v : voisins)
        gardees.insert(v.cle);
    if (precedent)
        gardees.insert(*precedent);
    for (auto it = m_parCle.begin(); it != m_parCle.end();) {
        if (gardees.contains(it.key())) {
            ++it;
            continue;
        }
        liberer(it.value());
        it = m_parCle.erase(it);
    }

    // True when no kept visual holds a picture. It has to be read after the purge and before
    // demander() changes the map.
    const bool entree = std::none_of(m_parCle.cbegin(), m_parCle.cend(), [](const VisuelPtr &v) { return !v->info.isNull(); });
    // A delay still running belongs to the former target and would request the wrong neighbours.
    annulerMinuterie(m_attente);
    // Set before the request, because courantPret() and monter() act according to this key.
    m_courant = courant.cle;
    m_voisins = nullptr;
    if (!voisins.isEmpty())
        m_voisins = [this, voisins, mesures] {
            for (const auto &v : voisins)
                demander(v, mesures);
        };
    demander(courant, mesures, entree);
    // An element without addresses has no visual, and a reused one with its final picture will not
    // arrive again, so the neighbours are released here. Otherwise the end of the load does it.
    const VisuelPtr v = m_parCle.value(courant.cle);
    if (!v || (!v->info.isNull() && !v->aMonter))
        courantPret(courant.cle);
}

void VisuelsDuHeros::demander(const ImagesDuHeros &element, const MesuresDuVisuel &mesures, bool entree)
{
    // Never narrower than 16:9 of the zone's height.
    const double largeur = std::max(mesures.largeur, mesures.hauteur * 16 / 9);
    // In device pixels: a zone 600 wide and 720 high counts as 1280 wide, so 2560 at a ratio of 2.
    const int p = int(std::lround(largeur * mesures.ratio));
    const QStringList liste = adresses(element, p);
    if (const VisuelPtr ancien = m_parCle.value(element.cle)) {
        // While an upgrade is pending, aEssayer holds just the quick address, so the full list is
        // the one to compare. An identical request then leaves the running load alone.
        const QStringList &siennes = ancien->aMonter ? *ancien->aMonter : ancien->aEssayer;
        if (ancien->largeurPx == p && siennes.join(u'|') == liste.join(u'|'))
            return;
        liberer(ancien);
    }
    if (liste.isEmpty()) {
        m_parCle.remove(element.cle);
        return;
    }
    auto v = std::make_shared<Visuel>();
    v->largeurPx = p;
    // Two addresses mean a sharp one followed by the quick `fond`; with a single one there is
    // nothing to upgrade to.
    if (entree && liste.size() == 2) {
        // A first appearance shows the quick picture first.
        v->aEssayer = {liste.last()};
        v->aMonter = liste;
    } else {
        v->aEssayer = liste;
    }
    // Must come before the loads, whose callbacks look the visual up in the map through encore().
    m_parCle.insert(element.cle, v);
    resoudre(element.cle, v);
    demanderLeGivre(element.cle, v, element.fond);
}

void VisuelsDuHeros::resoudre(const QString &cle, const VisuelPtr &v)
{
    if (v->indice >= v->aEssayer.size())
        return;
    const QString adresse = v->aEssayer[v->indice];
    const int largeur = v->largeurPx;
    // One picture load at a time per visual; the callbacks of the former one see their token
    // cancelled and leave.
    abandonner(v->chargement);
    JetonAnnulation jeton;
    v->chargement = jeton;
    std::weak_ptr<Visuel> faible = v;
    // The pool task captures copies only and never touches the visual, which belongs to this
    // object's side.
    surLePoolReseau<QImage>([adresse, largeur, jeton] {
        // Through the cache's rules (http and https, size caps); a file that
        // does not decode fails like a failed address.
        const QString chemin = cacheDesImages().fichier(adresse, jeton);
        QImage image = decoderAffiche(chemin, largeur, true);
        if (image.isNull())
            throw Erreur(QStringLiteral("affiche illisible"));
        return image;
    })
        .then(this,
              [this, cle, faible, jeton](const QImage &image) {
                  const VisuelPtr v = faible.lock();
                  // The visual may have been destroyed, its load cancelled or its key given to
                  // another visual in the meantime.
                  if (!v || jeton.estAnnule() || !encore(cle, v))
                      return; // the picture goes with this scope
                  v->chargement.reset();
                  arrive(cle, v, image);
              })
        .onFailed(this, [this, cle, faible, jeton] {
            const VisuelPtr v = faible.lock();
            if (!v || jeton.estAnnule() || !encore(cle, v))
                return;
            v->chargement.reset();
            // With two addresses, a failure at 0 tries 1, and a failure at 1 ends the list. If the
            // list was just the quick picture, monter() starts the full one at once; otherwise the
            // neighbours may go ahead.
            ++v->indice;
            if (v->indice >= v->aEssayer.size()) {
                if (v->aMonter)
                    monter(cle, v);
                else
                    courantPret(cle);
                return;
            }
            resoudre(cle, v);
        });
}

void VisuelsDuHeros::arrive(const QString &cle, const VisuelPtr &v, const QImage &image)
{
    v->info = image;
    emit change();
    if (m_surVisuel)
        m_surVisuel(cle);
    // With an upgrade pending, the current element is not settled yet, so the neighbours wait for
    // the sharper picture too.
    if (!v->aMonter) {
        courantPret(cle);
        return;
    }
    annulerMinuterie(v->minuterie);
    std::weak_ptr<Visuel> faible = v;
    // The delay leaves the quick picture on show before the sharper load starts.
    v->minuterie = minuteriesDuFil().armer(std::chrono::milliseconds(monteeMs), [this, cle, faible] {
        if (const VisuelPtr v = faible.lock()) {
            v->minuterie.reset();
            monter(cle, v);
        }
    });
}

void VisuelsDuHeros::monter(const QString &cle, const VisuelPtr &v)
{
    // The failure path calls this without going through the timer, so one may still be armed.
    annulerMinuterie(v->minuterie);
    if (m_fini || !v->aMonter || !encore(cle, v))
        return;
    if (m_courant == cle) {
        // The picture shown stays until a sharper one arrives.
        abandonner(v->chargement);
        // The full list ends with the quick address, so a failed sharp picture falls back on it.
        v->aEssayer = *v->aMonter;
        v->aMonter.reset();
        v->indice = 0;
        resoudre(cle, v);
    } else {
        // A visual that is no longer current keeps its quick picture. Its list stays the short
        // one, so a later request with both addresses does not match and builds a new visual.
        v->aMonter.reset();
    }
}

void VisuelsDuHeros::courantPret(const QString &cle)
{
    // Neighbours come through here as well when their own loads end; only the current key may
    // release the parked request.
    if (m_courant != cle)
        return;
    std::function<void()> voisins = std::move(m_voisins);
    // A moved-from std::function has no specified content. Emptying it ensures that the neighbours
    // are requested once per viser().
    m_voisins = nullptr;
    if (!voisins || m_fini)
        return;
    annulerMinuterie(m_attente);
    m_attente = minuteriesDuFil().armer(std::chrono::milliseconds(voisinsMs), [this, voisins] {
        // The timer has fired, so its number is dropped before the request runs.
        m_attente.reset();
        if (!m_fini)
            voisins();
    });
}

void VisuelsDuHeros::demanderLeGivre(const QString &cle, const VisuelPtr &v, const std::optional<QString> &fond)
{
    // The frost is made from `fond` alone, whichever address the picture uses; without it there is
    // neither frost nor measured brightness.
    if (!fond || fond->isEmpty() || v->givreDemande)
        return;
    v->givreDemande = true;
    JetonAnnulation jeton;
    v->chargementDuGivre = jeton;
    std::weak_ptr<Visuel> faible = v;
    const QString adresse = *fond;
    surLePoolReseau<PixelsRgba>([adresse, jeton] {
        return pixelsRgbaDeLAffiche(cacheDesImages().fichier(adresse, jeton), largeurDuGivre);
    })
        .then(this,
              [this, cle, faible](const PixelsRgba &pixels) {
                  const VisuelPtr v = faible.lock();
                  // The visual may have been replaced during the download, in which case the frost
                  // is not computed at all.
                  if (pixels.octets.isEmpty() || !v || !encore(cle, v))
                      return;
                  const int h = pixels.taille.height(), l = pixels.taille.width();
                  std::vector<unsigned char> px(pixels.octets.begin(), pixels.octets.end());
                  // A second hop moves the blur and the brightness off this thread; the visual is
                  // checked again when the result returns.
                  lancerIsolatPonctuel(QStringLiteral("givre du heros"),
                                       [h, l, px = std::move(px)] { return givreDuHeros(h, l, px); })
                      .then(this, [this, cle, faible, h, l](const GivreDuHeros &r) {
                          const VisuelPtr v = faible.lock();
                          if (!v || !encore(cle, v) || r.givre.empty() || !r.clarte)
                              return;
                          QImage image(l, h, QImage::Format_RGBA8888);
                          // Copied row by row because the frost is tightly packed, whereas QImage
                          // sets the start of its own rows.
                          for (int y = 0; y < h; ++y)
                              std::copy_n(r.givre.data() + std::size_t(y) * std::size_t(l) * 4, std::size_t(l) * 4,
                                          image.scanLine(y));
                          v->chargementDuGivre.reset();
                          // Frost and brightness are set together before the signal, so a repaint
                          // it causes finds both.
                          v->givre = image;
                          v->clarte = r.clarte;
                          emit change();
                          if (m_surVisuel)
                              m_surVisuel(cle);
                      });
              })
        .onFailed(this, [] {
            // Not retried for this visual: the painter keeps its default shade.
        });
}

} // namespace quelso
