/*
 * Paints the colour wash behind a record page, finds its colours in the poster, and gives QML the
 * page's layout rules and full-synopsis dialog. `RefletDeCouleur` tries its addresses in order,
 * takes colours from the shared memory or a decoded image, and publishes them to a
 * `CouleursDuReflet`. Surfaces attached to that notifier repaint on its signal, so
 * `PeintreDuVoile` shows the same gradient as the reflection. Both share the painting code of
 * `SurfaceDuFond` and differ in the inputs and colours they supply. The address memory is behind a
 * mutex, as image continuations may run off the GUI thread.
 */
#include "features/detail/fiche_plein_cadre.h"

#include "core/teintes_dominantes.h"
#include "app/couches.h"
#include "app/theme.h"
#include "widgets/regles_fiche.h"
#include "features/detail/titre_de_fiche.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/images_en_cache.h"

#include <QFont>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace quelso {

namespace {

// Colours by address, kept as a vector so that insertion order doubles as eviction order; lookups
// scan it linearly. `verrou` must be held for every access to `ordre`.
struct Memoire
{
    std::mutex verrou;
    std::vector<std::pair<QString, QList<QColor>>> ordre; // oldest first
};

Memoire &memoire()
{
    static Memoire m;
    return m;
}

std::atomic<int> g_decodages{0};

} // namespace

std::optional<QList<QColor>> MemoireDesTeintes::lire(const QString &adresse)
{
    auto &m = memoire();
    std::lock_guard garde(m.verrou);
    for (const auto &[a, c] : m.ordre)
        if (a == adresse)
            return c;
    return std::nullopt;
}

// Replacing the colours of a known address keeps its place in the order, and reading does not
// refresh it either: eviction follows first insertion, not last use.
void MemoireDesTeintes::ranger(const QString &adresse, const QList<QColor> &couleurs)
{
    auto &m = memoire();
    std::lock_guard garde(m.verrou);
    auto it = std::find_if(m.ordre.begin(), m.ordre.end(), [&](const auto &p) { return p.first == adresse; });
    if (it != m.ordre.end()) {
        it->second = couleurs;
        return;
    }
    // Room is made before inserting, so the count does not pass `maxAdresses`.
    while (int(m.ordre.size()) >= maxAdresses)
        m.ordre.erase(m.ordre.begin());
    m.ordre.emplace_back(adresse, couleurs);
}

int MemoireDesTeintes::taille()
{
    auto &m = memoire();
    std::lock_guard garde(m.verrou);
    return int(m.ordre.size());
}

void MemoireDesTeintes::vider()
{
    auto &m = memoire();
    std::lock_guard garde(m.verrou);
    m.ordre.clear();
}

CouleursDuReflet::CouleursDuReflet(QObject *parent) : QObject(parent) {}

// Equal colours emit nothing, which spares the listening surfaces a repaint. An absent value and
// an empty list are different states here.
void CouleursDuReflet::definir(const std::optional<QList<QColor>> &couleurs)
{
    if (couleurs == m_couleurs)
        return;
    m_couleurs = couleurs;
    emit couleursChange();
}

// ---------------------------------------------------------------------------

SurfaceDuFond::SurfaceDuFond(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call `updatePaintNode`.
    setFlag(ItemHasContents);
    connect(this, &SurfaceDuFond::parametresChange, this, &SurfaceDuFond::repeindre);
}

void SurfaceDuFond::setNotificateur(CouleursDuReflet *n)
{
    if (n == m_notificateur)
        return;
    disconnect(m_lien);
    m_notificateur = n;
    if (n)
        m_lien = connect(n, &CouleursDuReflet::couleursChange, this, &SurfaceDuFond::repeindre);
    // The hook runs once the new notifier is in place and connected, so a subclass that already
    // holds colours can hand them over at once.
    notificateurChange();
    emit parametresChange();
}

void SurfaceDuFond::setForce(double f)
{
    if (f == m_force)
        return;
    m_force = f;
    emit parametresChange();
}

void SurfaceDuFond::setDebutDuFondu(double g)
{
    if (g == m_debut)
        return;
    m_debut = g;
    emit parametresChange();
}

std::optional<QList<QColor>> SurfaceDuFond::couleursPeintes() const
{
    return m_notificateur ? m_notificateur->couleurs() : std::nullopt;
}

double SurfaceDuFond::dpr() const { return window() ? window()->effectiveDevicePixelRatio() : 1.0; }

void SurfaceDuFond::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    // Vertices are in the item's own coordinates, so a plain move needs no new geometry.
    if (nouvelle.size() != ancienne.size())
        update();
}

namespace {

// The reflection's gradient: colours evenly spaced from the top-left to the
// bottom-right corner of a W × H rectangle.
QColor couleurDuDegrade(const QList<QColor> &couleurs, double x, double y, double w, double h)
{
    if (couleurs.size() == 1)
        return couleurs.front();
    // Projects the point on the diagonal. With three colours on a 100 × 100 page, (50, 50) gives t
    // = 10000 / 20000 = 0.5 and pos = 1, the second colour. At (100, 100) pos is 2, but i is held
    // at 1 with u = 1, so `couleurs[i + 1]` stays in range. The list must not be empty; the
    // painter checks that before calling.
    const double norme = w * w + h * h;
    const double t = norme > 0 ? std::clamp((x * w + y * h) / norme, 0.0, 1.0) : 0;
    const double pos = t * double(couleurs.size() - 1);
    const int i = std::min(int(pos), int(couleurs.size()) - 2);
    const double u = pos - i;
    const QColor &a = couleurs[i];
    const QColor &b = couleurs[i + 1];
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * u), float(a.greenF() + (b.greenF() - a.greenF()) * u),
                            float(a.blueF() + (b.blueF() - a.blueF()) * u));
}

void poser(QSGGeometry::ColoredPoint2D *&v, float x, float y, const QColor &c, double opacite)
{
    // Channels are stored multiplied by the opacity, as the vertex colour material blends them:
    // full red at 0.5 becomes 128 with alpha 128. The pointer moves on one vertex per call, so the
    // calls must match the allocated count exactly.
    const auto octet = [](double x) { return uchar(std::clamp(std::lround(x * 255), 0L, 255L)); };
    v->set(x, y, octet(c.redF() * opacite), octet(c.greenF() * opacite), octet(c.blueF() * opacite), octet(opacite));
    ++v;
}

} // namespace

// Works in two passes over the same strips: the first counts vertices, the second writes them.
// Both must keep the same conditions and row formula, or the writes would no longer fit the
// allocation.
QSGNode *SurfaceDuFond::updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *)
{
    auto *noeud = static_cast<QSGGeometryNode *>(ancien);
    // The subclass supplies the page geometry; the size, pixel ratio, colours, force and fade
    // start set below are common to both and replace whatever it put there.
    EntreesDuVoile e = entrees();
    e.dpr = dpr();
    e.hauteur = height();
    const auto couleurs = couleursPeintes();
    e.couleursConnues = couleurs && !couleurs->isEmpty();
    e.force = m_force;
    e.debutDuFondu = m_debut;
    const std::vector<BandeDuVoile> bandes = bandesDuVoile(e);
    const double w = width();
    m_bandesPeintes = int(bandes.size());
    emit peint();
    if (bandes.empty() || !(w > 0)) {
        // Returning null tells the scene graph there is nothing to draw, and the old node must be
        // deleted here. A later call then starts again from a null node.
        delete noeud;
        return nullptr;
    }

    // Columns and rows of at most 32 px keep the vertex-coloured gradient
    // within a pixel value of the true one.
    constexpr int colonnes = 16;
    constexpr double pasMax = 32;
    int sommets = 0;
    for (const BandeDuVoile &b : bandes) {
        // A strip 100 px high gives ceil(100 / 32) = 4 rows of 25 px, hence 4 × 16 × 6 = 384
        // vertices for its colours; a very thin strip still gets one row.
        const int lignes = std::max(1, int(std::ceil((b.bas - b.haut) / pasMax)));
        if (e.couleursConnues && b.c > 0)
            sommets += lignes * colonnes * 6;
        if (b.b > 0)
            sommets += 6;
    }
    if (!noeud) {
        noeud = new QSGGeometryNode;
        auto *geometrie = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometrie->setDrawingMode(QSGGeometry::DrawTriangles);
        noeud->setGeometry(geometrie);
        // The ownership flags make the node free its geometry and material when it is deleted, so
        // neither is released by hand.
        noeud->setFlag(QSGNode::OwnsGeometry);
        noeud->setMaterial(new QSGVertexColorMaterial);
        noeud->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry *g = noeud->geometry();
    g->allocate(sommets);
    auto *v = g->vertexDataAsColoredPoint2D();
    const QColor fond = QColor::fromRgba(kFondDeFiche);
    const double hPage = e.hauteurPage;
    for (const BandeDuVoile &b : bandes) {
        const float y0 = float(b.haut), y1 = float(b.bas);
        if (e.couleursConnues && b.c > 0) {
            const int lignes = std::max(1, int(std::ceil((b.bas - b.haut) / pasMax)));
            for (int l = 0; l < lignes; ++l) {
                const double ya = b.haut + (b.bas - b.haut) * l / lignes;
                const double yb = b.haut + (b.bas - b.haut) * (l + 1) / lignes;
                for (int k = 0; k < colonnes; ++k) {
                    const double xa = w * k / colonnes, xb = w * (k + 1) / colonnes;
                    // Colours are sampled at the page's scale: y is shifted by `decalage` and
                    // measured against `hPage`, not the item's height. An item covering part of
                    // the page thus shows the matching slice of the gradient.
                    const auto c = [&](double x, double y) {
                        return couleurDuDegrade(*couleurs, x, y + e.decalage, w, hPage);
                    };
                    const QColor aa = c(xa, ya), ba = c(xb, ya), ab = c(xa, yb), bb = c(xb, yb);
                    // Two triangles per cell, sharing the diagonal from top right to bottom left.
                    poser(v, float(xa), float(ya), aa, b.c);
                    poser(v, float(xb), float(ya), ba, b.c);
                    poser(v, float(xa), float(yb), ab, b.c);
                    poser(v, float(xb), float(ya), ba, b.c);
                    poser(v, float(xb), float(yb), bb, b.c);
                    poser(v, float(xa), float(yb), ab, b.c);
                }
            }
        }
        // The page colour comes after the gradient in the same vertex list, so it is blended over
        // it; swapping the two blocks would change the result. It is uniform across the strip, so
        // six vertices are enough.
        if (b.b > 0) {
            poser(v, 0, y0, fond, b.b);
            poser(v, float(w), y0, fond, b.b);
            poser(v, 0, y1, fond, b.b);
            poser(v, float(w), y0, fond, b.b);
            poser(v, float(w), y1, fond, b.b);
            poser(v, 0, y1, fond, b.b);
        }
    }
    // The vertices were rewritten in place, so the renderer has to be told to upload them again.
    noeud->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return noeud;
}

// ---------------------------------------------------------------------------

PeintreDuVoile::PeintreDuVoile(QQuickItem *parent) : SurfaceDuFond(parent)
{
    connect(this, &PeintreDuVoile::voileChange, this, &PeintreDuVoile::repeindre);
}

// Takes the field by reference so that one routine does the comparison, the write and the signal;
// an unchanged value triggers no repaint.
void PeintreDuVoile::changer(double &champ, double v)
{
    if (champ == v)
        return;
    champ = v;
    emit voileChange();
}

void PeintreDuVoile::setBas(bool v)
{
    if (m_bas == v)
        return;
    m_bas = v;
    emit voileChange();
}

// Leaves the height, pixel ratio, colours, force and fade start at their defaults, since
// `updatePaintNode` fills them in.
EntreesDuVoile PeintreDuVoile::entrees() const
{
    EntreesDuVoile e;
    e.hauteurPage = m_hauteurPage;
    e.decalage = m_decalage;
    e.bande = m_bande;
    e.plume = m_plume;
    e.bas = m_bas;
    e.intensite = m_intensite;
    return e;
}

// ---------------------------------------------------------------------------

RefletDeCouleur::RefletDeCouleur(QQuickItem *parent) : SurfaceDuFond(parent) {}

RefletDeCouleur::~RefletDeCouleur() = default;

int RefletDeCouleur::decodages() { return g_decodages.load(); }

void RefletDeCouleur::setAdresse(const QString &a)
{
    if (a == m_adresse)
        return;
    m_adresse = a;
    emit adressesChange();
    reconfigurer();
}

void RefletDeCouleur::setAdressesDeSecours(const QStringList &l)
{
    if (l == m_secours)
        return;
    m_secours = l;
    emit adressesChange();
    reconfigurer();
}

// The main address comes first, then the fallbacks in their given order. `m_indice` points into
// this filtered list, not into `m_secours`.
QStringList RefletDeCouleur::adresses() const
{
    QStringList l;
    if (!m_adresse.isEmpty())
        l << m_adresse;
    for (const QString &a : m_secours)
        if (!a.isEmpty())
            l << a;
    return l;
}

// Setters called during creation do not load anything; the first load starts here, once both
// address properties have their initial values.
void RefletDeCouleur::componentComplete()
{
    SurfaceDuFond::componentComplete();
    reconfigurer();
}

// Covers a notifier attached after the colours were found, which would otherwise stay without them
// until the next publication.
void RefletDeCouleur::notificateurChange()
{
    if (notificateur() && m_couleurs)
        notificateur()->definir(m_couleurs);
}

// Paints its own colours rather than the notifier's, so the reflection works with no notifier
// attached.
std::optional<QList<QColor>> RefletDeCouleur::couleursPeintes() const { return m_couleurs; }

// The reflection is its own page: its height is the page height, the band has no end and the
// intensity is full.
EntreesDuVoile RefletDeCouleur::entrees() const
{
    EntreesDuVoile e;
    e.hauteurPage = height();
    e.bande = qInf();
    e.intensite = 1;
    return e;
}

// The joined list acts as a key: setting the same addresses again keeps the current attempt, while
// any change in content or order restarts from the first one.
void RefletDeCouleur::reconfigurer()
{
    if (!isComponentComplete())
        return;
    const QString cle = adresses().join(QLatin1Char('|'));
    if (cle == m_cle)
        return;
    m_cle = cle;
    m_indice = 0;
    emit indiceChange();
    charger();
}

// Tries the address at `m_indice` and moves to the next on failure. With two addresses, a failed
// first raises the index from 0 to 1 and calls this method again under a new generation; a late
// failure from an older generation is then ignored and cannot skip an address.
void RefletDeCouleur::charger()
{
    const int generation = ++m_generation; // any pending request no longer counts
    const QStringList l = adresses();
    if (m_indice >= l.size())
        return; // the current colours stay
    const QString a = l[m_indice];
    if (const auto connues = MemoireDesTeintes::lire(a)) {
        publier(*connues);
        return;
    }
    const auto echec = [this, generation] {
        if (generation != m_generation)
            return;
        ++m_indice;
        emit indiceChange();
        charger();
    };
    if (!adresseDeLogoAdmise(a)) {
        // Only absolute http and https addresses are fetched: the next one is tried.
        QMetaObject::invokeMethod(this, echec, Qt::QueuedConnection);
        // The failure is queued rather than called directly, so a run of refused addresses
        // advances from the event loop instead of nesting calls. The event is dropped if the item
        // is destroyed first.
        return;
    }
    // The first continuation has no context object: it captures the address alone and touches no
    // member, so it does not depend on the item's lifetime. The next two are bound to `this`, run
    // in its thread and are skipped once it is gone.
    imageDeLAffiche(cacheDesImages(), a, 32)
        .then([a](const QImage &image) {
            ++g_decodages;
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            std::vector<unsigned char> octets;
            octets.reserve(size_t(rgba.width()) * rgba.height() * 4);
            // Copied row by row at four bytes per pixel, so any padding at the end of a scan line
            // stays out of the colour count.
            for (int y = 0; y < rgba.height(); ++y)
                octets.insert(octets.end(), rgba.constScanLine(y), rgba.constScanLine(y) + rgba.width() * 4);
            QList<QColor> couleurs;
            if (octets.empty())
                return couleurs;
            for (quint32 c : teintesDominantes(octets.data(), octets.size(), (long long)rgba.width() * rgba.height()))
                couleurs << QColor::fromRgba(c);
            // Remembered even when the page has moved on meanwhile.
            MemoireDesTeintes::ranger(a, couleurs);
            return couleurs;
        })
        .then(this,
              [this, a](const QList<QColor> &couleurs) {
                  // No generation check here: a result still counts if its address remains in the
                  // list. One that arrives while the item is hidden is not published, though its
                  // colours stay in the memory.
                  if (!couleurs.isEmpty() && isVisible() && adresses().contains(a))
                      publier(couleurs);
              })
        .onFailed(this, [echec] { echec(); });
}

void RefletDeCouleur::publier(const QList<QColor> &couleurs)
{
    m_couleurs = couleurs;
    if (notificateur())
        notificateur()->definir(couleurs);
    // Needed even with a notifier, which stays silent when it already holds the same colours.
    update();
}

// ---------------------------------------------------------------------------

ReglesPleinCadre::ReglesPleinCadre(QObject *parent) : QObject(parent) {}

ReglesPleinCadre *ReglesPleinCadre::create(QQmlEngine *, QJSEngine *) { return new ReglesPleinCadre; }

QList<Degrade> ReglesPleinCadre::degrades(const PlanPleinCadre &plan, const CotesFiche &cotes) const
{
    return DegradesDuHeros::degrades(plan, cotes);
}

double ReglesPleinCadre::hautDuTexte(const PlanPleinCadre &plan, const CotesFiche &cotes) const
{
    return DegradesDuHeros::hautDuTexte(plan, cotes);
}

// When the plan leaves no place for a poster, QML receives undefined instead of a rectangle.
QVariant ReglesPleinCadre::affiche(const PlanPleinCadre &plan, const CotesFiche &cotes) const
{
    const auto r = placeDeLAffiche(plan, cotes);
    return r ? QVariant(*r) : QVariant();
}

double ReglesPleinCadre::coupe(double fraction, double hauteur, double dpr) const
{
    return coupeDeLaDissolution(fraction, hauteur, dpr);
}

QVariantMap ReglesPleinCadre::parallaxe(double offset, double hauteurDuHeros) const
{
    const Parallaxe p = parallaxeDuHeros(offset, hauteurDuHeros);
    return {{u"translation"_qs, p.translation}, {u"visible"_qs, p.visible}};
}

double ReglesPleinCadre::decalage(const QVariant &offset, double hauteurPage, double dpr) const
{
    // A null or undefined offset stays absent instead of turning into 0, so the rule can tell "no
    // scroll position" from "at the top".
    std::optional<double> o;
    if (offset.isValid() && !offset.isNull())
        o = offset.toDouble();
    return decalageDuReflet(o, hauteurPage, dpr);
}

double ReglesPleinCadre::forceDuVoileHaut(double offset, double hauteurDuHeros) const
{
    return quelso::forceDuVoileHaut(offset, hauteurDuHeros);
}

double ReglesPleinCadre::piedDeFiche(double insetBas, bool railPose) const
{
    // The foot is 64 unless there is a bottom inset and no rail; then it follows the opaque bottom
    // height plus 42.
    return insetBas > 0 && !railPose ? hauteurOpaqueDuBas(insetBas) + 42 : 64;
}

QVariantMap ReglesPleinCadre::ligneMeta(const CotesFiche &cotes, const QVariant &note, const QStringList &items,
                                        const QStringList &badges, double largeur) const
{
    std::optional<QString> n;
    // An empty rating is treated like a missing one, so it takes no room in the line.
    if (note.isValid() && !note.isNull() && !note.toString().isEmpty())
        n = note.toString();
    const LigneMeta l = rognerLigneMeta(mesureDeLibelleDuTheme(), cotes, n, items, badges, largeur);
    return {{u"items"_qs, l.items}, {u"badges"_qs, l.badges}, {u"largeur"_qs, l.largeur}};
}

QStringList ReglesPleinCadre::badges(const QVariant &age, bool hdr, const QStringList &marques, bool quatreK) const
{
    std::optional<QString> a;
    if (age.isValid() && !age.isNull() && !age.toString().isEmpty())
        a = age.toString();
    return badgesDeLOeuvre(a, hdr, marques, quatreK);
}

QString ReglesPleinCadre::noteLisible(const QVariant &note) const
{
    std::optional<double> n;
    bool ok = false;
    // Text that reads as a number is accepted too, "7.5" for example; anything else gives an empty
    // string. French is used when no language is available.
    const double d = note.toDouble(&ok);
    if (note.isValid() && !note.isNull() && ok)
        n = d;
    const QString langue = L10n::instance() ? L10n::instance()->langue() : QString();
    return noteDansLaLangue(n, langue.isEmpty() ? u"fr"_qs : langue).value_or(QString());
}

double ReglesPleinCadre::hauteurDuResume(const CotesFiche &cotes) const { return quelso::hauteurDuResume(cotes); }

bool ReglesPleinCadre::deborde(const CotesFiche &cotes, const QString &texte, double largeur) const
{
    // The count stops at four lines, which is enough to tell that the text passes three.
    return lignesDuResume(cotes, texte, largeur) > 3;
}

QString ReglesPleinCadre::resteDeReprise(double secondesRestantes) const
{
    // Rounded to the nearest minute and kept between 1 and 100000: 5400 s gives 90, while 20 s
    // rounds to 0 and is raised to 1, so a resumable title never shows zero minutes left.
    const qint64 minutes = std::clamp<qint64>(std::llround(secondesRestantes / 60), 1, 100000);
    const QString duree = dureeLisible(minutes).value_or(QString());
    const bool francais = L10n::instance() ? L10n::instance()->francais() : true;
    return textes(francais).commonTimeLeft(duree);
}

namespace {

// Texts of the open dialogs by number, held from just before opening until closing.
QHash<int, QVariantMap> &resumesOuverts()
{
    static QHash<int, QVariantMap> ouverts;
    return ouverts;
}

} // namespace

// Returns false when there is no QML engine for the context or the dialog does not open; this
// function does not call `fin` itself in those cases. Otherwise `fin` runs when the dialog reports
// its end.
bool ouvrirResumeComplet(QQuickItem *contexte, const QString &synopsis, const QString &titre, std::function<void()> fin)
{
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    if (!moteur)
        return false;
    static int suivant = 0;
    const int numero = ++suivant;
    // Stored before the dialog opens, because its component looks the texts up by number through
    // `resumeOuvert`.
    resumesOuverts().insert(numero, {{u"titre"_qs, titre}, {u"synopsis"_qs, synopsis}});
    // Only the dialog's number goes into the component's text, never the provider's text.
    auto *composant = new QQmlComponent(moteur);
    composant->setData(QStringLiteral("import Quelso\nResumeComplet { numero: %1 }\n").arg(numero).toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ResumeCompletOuvert.qml")));
    const bool ouvert = TorvCouches::dialogue(
        composant, contexte,
        [numero, composant, fin](const QVariant &) {
            // The entry goes first, then the component is released from the event loop rather than
            // inside its dialog's own callback; `fin` comes last, when the entry is already gone.
            resumesOuverts().remove(numero);
            composant->deleteLater();
            if (fin)
                fin();
        },
        QColor::fromRgba(0xB3000000));
    if (!ouvert) {
        // A refused opening has to undo the registration and free the component here.
        resumesOuverts().remove(numero);
        delete composant;
    }
    return ouvert;
}

bool ReglesPleinCadre::ouvrirResumeComplet(QQuickItem *contexte, const QString &synopsis, const QString &titre,
                                           const QJSValue &rappel)
{
    return quelso::ouvrirResumeComplet(contexte, synopsis, titre, [rappel]() mutable {
        if (rappel.isCallable())
            rappel.call();
    });
}

QVariantMap ReglesPleinCadre::resumeOuvert(int numero) const
{
    // An unknown or already closed number gives empty strings, so bindings still read text after
    // the entry is removed.
    return resumesOuverts().value(numero, {{u"titre"_qs, QString()}, {u"synopsis"_qs, QString()}});
}

namespace {

QFont policeDuResume(const CotesFiche &cotes)
{
    QFont police(familleDuTheme);
    // Rounded to whole pixels, 12.8 becoming 13 at scale 1, and at least 1 because `QFont` rejects
    // a pixel size of zero.
    police.setPixelSize(std::max(1, int(std::lround(12.8 * cotes.echelle * cotes.echelleTexte))));
    police.setWeight(QFont::Normal);
    return police;
}

} // namespace

// Lays the text out as wrapped lines in the synopsis font and returns 0 to 4, where 4 means "more
// than three". Long synopses therefore cost no more than four lines of layout.
int lignesDuResume(const CotesFiche &cotes, const QString &texte, double largeur)
{
    if (texte.isEmpty())
        return 0;
    QString t = texte;
    // `QTextLayout` does not break a line at a plain newline; the line separator character makes
    // it do so.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout mise(t, policeDuResume(cotes));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mise.setTextOption(option);
    int lignes = 0;
    mise.beginLayout();
    while (lignes <= 3) {
        QTextLine l = mise.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(largeur);
        ++lignes;
    }
    mise.endLayout();
    return lignes;
}

double hauteurDuResume(const CotesFiche &cotes)
{
    // "Ag\nAg\nAg": three lines of 1.6 times the size.
    return 3 * 12.8 * cotes.echelle * cotes.echelleTexte * 1.6;
}

} // namespace quelso
