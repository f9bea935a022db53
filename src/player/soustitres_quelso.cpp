/*
 * Lays out and paints subtitle cues as vector glyph paths, places them above the bottom edge and
 * clear of an optional offer rectangle, and feeds them from the player. Text passes from the
 * engine through surTexte, publier and setLignes to majCorps, which builds a CorpsDeReplique;
 * RenduDeLaPose then computes its frame on demand, and paint draws it there. Setters mark the
 * placement stale instead of laying out at once. The body keeps the glyphs of its latest disposer
 * call, so the last layout run must be the one whose frame is returned.
 */
#include "player/soustitres_quelso.h"

#include "player/moteur_lecteur.h"
#include "player/player_service.h"

#include <QGlyphRun>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QScreen>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// Text is laid out on a 72-dpi device, where a point is a pixel: the font's
// fractional pixel size is kept as it is.
QPaintDevice *appareilDeMesure()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.setDotsPerMeterX(qRound(72 / 0.0254));
        i.setDotsPerMeterY(qRound(72 / 0.0254));
        return i;
    }();
    return &image;
}

struct TexteDispose {
    QPainterPath glyphes;
    QSizeF taille;
};

// Plain text in lines no wider than `largeur`, each centred, one line every
// `hauteurDeLigne` × size.
TexteDispose disposerTexte(const QString &texte, const StyleDesRepliques &style, double largeur)
{
    TexteDispose r;
    const double pasDeLigne = style.hauteurDeLigne * style.taille;
    struct Ligne {
        QPainterPath chemin;
        double largeur;
    };
    QList<Ligne> lignes;
    for (const QString &paragraphe : texte.split(u'\n')) {
        QTextLayout mise(paragraphe, style.police, appareilDeMesure());
        // Left alignment leaves the lines starting at x = 0; centring is done below, once the
        // widest line is known.
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        mise.setTextOption(option);
        mise.beginLayout();
        for (QTextLine l = mise.createLine(); l.isValid(); l = mise.createLine()) {
            l.setLineWidth(std::max(largeur, 0.0));
            // Each line is laid at the origin; its real height in the cue comes at the end, from
            // its index times the line step.
            l.setPosition(QPointF(0, 0));
            Ligne ligne{{}, l.naturalTextWidth()};
            // The baseline that centres the line's ascent and descent within the line step: with a
            // step of 50, ascent 30 and descent 10, it is 5 + 30 = 35. Glyph positions already
            // include the ascent, hence its subtraction below.
            const double haut = (pasDeLigne - (l.ascent() + l.descent())) / 2 + l.ascent();
            for (const QGlyphRun &passe : l.glyphRuns()) {
                const QRawFont police = passe.rawFont();
                const QList<quint32> index = passe.glyphIndexes();
                const QList<QPointF> positions = passe.positions();
                for (qsizetype i = 0; i < index.size(); ++i)
                    ligne.chemin.addPath(police.pathForGlyph(index[i]).translated(
                        positions[i].x(), positions[i].y() - l.ascent() + haut));
            }
            lignes.append(std::move(ligne));
        }
        mise.endLayout();
    }
    double large = 0;
    for (const Ligne &l : lignes)
        large = std::max(large, l.largeur);
    large = std::min(large, std::max(largeur, 0.0));
    for (qsizetype i = 0; i < lignes.size(); ++i)
        r.glyphes.addPath(lignes[i].chemin.translated((large - lignes[i].largeur) / 2, double(i) * pasDeLigne));
    r.taille = QSizeF(large, double(lignes.size()) * pasDeLigne);
    return r;
}

} // namespace

// The offer is anchored to the bottom right corner and grown by `marge` on each side: in
// 1920x1080, with droite 40, bas 60, size 300x100 and marge 10, the result starts at 1570, 910 and
// measures 320x120.
QRectF OffreAEviter::dans(QSizeF t) const
{
    return QRectF(t.width() - droite - largeur, t.height() - bas - hauteur, largeur, hauteur)
        .adjusted(-marge, -marge, marge, marge);
}

size_t qHash(const OffreAEviter &o, size_t graine)
{
    return qHashMulti(graine, o.droite, o.bas, o.largeur, o.hauteur, o.marge, o.plafond);
}

// Blank lines inside the cue vanish, but spaces around inner line breaks stay; the final trim
// touches the two ends of the whole text.
QString texteDeReplique(const QStringList &lignes)
{
    QStringList gardees;
    for (const QString &l : lignes)
        if (!l.trimmed().isEmpty())
            gardees.append(l);
    return gardees.join(u'\n').trimmed();
}

StyleDesRepliques styleDesRepliques(double taille)
{
    StyleDesRepliques s;
    // The family shipped with the program: cue metrics are the same everywhere.
    s.police = QFont(QStringLiteral("Outfit"));
    // Qt wants a point size above zero, so an item without height still gets a valid font.
    s.police.setPointSizeF(std::max(taille, 0.01));
    s.police.setWeight(QFont::DemiBold);
    s.police.setLetterSpacing(QFont::AbsoluteSpacing, 0.005 * taille);
    s.police.setKerning(true);
    s.couleur = QColor::fromRgba(0xFFF4F2F8);
    s.taille = taille;
    return s;
}

// For 1920x1080 with normale and bas: font 0.042 x 1080 = 45.36, width 0.8 x 1920 = 1536, bottom
// gap 0.05 x 1080 = 54, plus `remontee` in pixels.
MesuresDeReplique mesuresDeReplique(QSizeF boite, const ReglagesSousTitres &reglages, double remontee)
{
    const double h = boite.height();
    return {0.042 * h * facteurDe(reglages.taille), 0.8 * boite.width(),
            h * (facteurDe(reglages.position) + 0.05) + remontee};
}

// ---- body ----

CorpsDeReplique::CorpsDeReplique(QString texte, FondSousTitre fond, double taillePolice)
    : texte_(std::move(texte))
    , fond_(fond)
    , taille_police_(taillePolice)
    , style_(styleDesRepliques(taillePolice))
{
}

// Besides returning the size, this stores the glyphs and size that peindre uses, so a second call
// with another width replaces them. With a font of 40 and a limit of 1536, padding is 30 and 16
// and the text may take 1476; a text 400 wide gives a 460-wide panel, while bandeau spans the full
// 1536 with the text shifted by 568.
QSizeF CorpsDeReplique::disposer(double largeurMax)
{
    const double f = taille_police_;
    largeurMax = std::max(largeurMax, 0.0);
    if (fond_ == FondSousTitre::contour) {
        TexteDispose t = disposerTexte(texte_, style_, largeurMax);
        glyphes_ = t.glyphes;
        taille_ = t.taille;
        return taille_;
    }
    const double px = 0.75 * f;
    const double py = 0.4 * f;
    TexteDispose t = disposerTexte(texte_, style_, largeurMax - 2 * px);
    const double large = fond_ == FondSousTitre::bandeau ? largeurMax
                                                           : std::min(t.taille.width() + 2 * px, largeurMax);
    taille_ = QSizeF(large, t.taille.height() + 2 * py);
    glyphes_ = t.glyphes.translated((large - t.taille.width()) / 2, py);
    return taille_;
}

void CorpsDeReplique::peindre(QPainter *peintre, QPointF origine) const
{
    peintre->save();
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->translate(origine);
    peintre->setPen(Qt::NoPen);
    if (fond_ == FondSousTitre::contour) {
        // The outline below, the fill above.
        peintre->strokePath(glyphes_, QPen(Qt::black, epaisseurDuContour(), Qt::SolidLine, Qt::RoundCap,
                                           Qt::RoundJoin));
    } else {
        const double rayon = 0.18 * taille_police_;
        peintre->setBrush(ReglagesSousTitres::voile());
        peintre->drawRoundedRect(QRectF(QPointF(0, 0), taille_), rayon, rayon);
    }
    // A stroke straddles the glyph edges, so for the outline this fill hides its inner half and
    // the letters keep their shape.
    peintre->fillPath(glyphes_, style_.couleur);
    peintre->restore();
}

// ---- placement ----

void RenduDeLaPose::setTaille(QSizeF taille)
{
    if (taille == taille_)
        return;
    taille_ = taille;
    sale_ = true;
}

void RenduDeLaPose::setBas(double bas)
{
    if (bas == bas_)
        return;
    bas_ = bas;
    sale_ = true;
}

void RenduDeLaPose::setLargeurMax(double largeurMax)
{
    if (largeurMax == largeurMax_)
        return;
    largeurMax_ = largeurMax;
    sale_ = true;
}

void RenduDeLaPose::setOffre(const std::optional<OffreAEviter> &offre)
{
    if (offre == offre_)
        return;
    offre_ = offre;
    sale_ = true;
}

void RenduDeLaPose::setCorps(Disposer disposer)
{
    disposer_ = std::move(disposer);
    sale_ = true;
}

// Several setter calls in a row cost one layout, run when the frame is next asked for.
QRectF RenduDeLaPose::cadre()
{
    if (sale_) {
        sale_ = false;
        disposerTout();
    }
    return cadre_;
}

void RenduDeLaPose::disposerTout()
{
    if (!disposer_) {
        cadre_ = QRectF();
        return;
    }
    ++misesEnPage_;
    const double w = taille_.width();
    const double h = taille_.height();
    const double bande = std::max(largeurMax_, 0.0);
    QSizeF s = disposer_(bande);
    s.setHeight(std::min(s.height(), h));
    double x = (w - s.width()) / 2;
    double y = h - bas_ - s.height();
    if (offre_) {
        const QRectF r = offre_->dans(taille_);
        // The comparisons are strict: a cue that just touches the offer does not count as
        // overlapping.
        const bool chevauche = x < r.right() && x + s.width() > r.left() && y < r.bottom() && y + s.height() > r.top();
        if (chevauche) {
            y = std::min(y, r.top() - s.height());
            if (y < offre_->plafond) {
                // Too high: beside the offer, at its normal height, when there is room.
                const double e = (w - bande) / 2;
                // `e` is the left edge of the centred band and `place` the room from there to the
                // offer: with a width of 1920, a band of 1536 and the offer starting at 1570, e =
                // 192 and place = 1378.
                const double place = r.left() - e;
                const QSizeF etroite = disposer_(std::max(place, 0.0));
                const double haut = h - bas_ - etroite.height();
                // Worth it only while the lifted cue is no lower than it would stand there.
                if (place > 0 && y <= haut) {
                    cadre_ = QRectF(e + std::max(place - etroite.width(), 0.0) / 2, haut, etroite.width(),
                                    etroite.height());
                    return;
                }
                // The narrow trial replaced the glyphs kept by the body, so the layout is run
                // again at full width; the lifted y is kept.
                s = disposer_(bande);
                x = (w - s.width()) / 2;
            }
        }
    }
    cadre_ = QRectF(x, y, s.width(), s.height());
}

// ---- SoustitresQuelso ----

SoustitresQuelso::SoustitresQuelso(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // A layer of its own: a new cue repaints this texture only.
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setAntialiasing(true);
    // cadre is empty while the item is hidden, so a visibility change alters what paint draws.
    connect(this, &QQuickItem::visibleChanged, this, [this] { update(); });
}

SoustitresQuelso::~SoustitresQuelso() = default;

void SoustitresQuelso::setLignes(const QStringList &lignes)
{
    if (lignes == lignes_)
        return;
    lignes_ = lignes;
    emit lignesChange();
    const QString texte = texteDeReplique(lignes_);
    if (texte == texte_)
        return;
    texte_ = texte;
    majCorps();
}

void SoustitresQuelso::setReglages(const ReglagesSousTitres &reglages)
{
    if (reglages == reglages_)
        return;
    reglages_ = reglages;
    emit reglagesChange();
    majMesures();
}

void SoustitresQuelso::setRemontee(double remontee)
{
    if (remontee == remontee_)
        return;
    remontee_ = remontee;
    emit remonteeChange();
    majMesures();
}

void SoustitresQuelso::setOffre(const std::optional<OffreAEviter> &offre)
{
    if (offre == offre_)
        return;
    offre_ = offre;
    // An offer moves the cue without touching font or backdrop, so the placement is updated and
    // the body stays.
    pose_.setOffre(offre_);
    emit cadreChange();
    update();
}

void SoustitresQuelso::poserOffre(double droite, double bas, double largeur, double hauteur, double marge,
                                  double plafond)
{
    setOffre(OffreAEviter{droite, bas, largeur, hauteur, marge, plafond});
}

void SoustitresQuelso::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickPaintedItem::geometryChange(nouvelle, ancienne);
    if (nouvelle.size() != ancienne.size())
        majMesures();
}

void SoustitresQuelso::majMesures()
{
    QSizeF boite = size();
    // An unbounded side takes the screen's.
    if (window() && window()->screen()) {
        if (boite.width() <= 0)
            boite.setWidth(window()->screen()->size().width());
        if (boite.height() <= 0)
            boite.setHeight(window()->screen()->size().height());
    }
    const MesuresDeReplique avant = mesures_;
    mesures_ = mesuresDeReplique(boite, reglages_, remontee_);
    pose_.setTaille(boite);
    pose_.setBas(mesures_.bas);
    pose_.setLargeurMax(mesures_.largeurMax);
    // reglages_ already holds the new backdrop, so fondDuCorps_ remembers what the current body
    // was built with. majCorps emits cadreChange itself, hence the else.
    if (avant.taillePolice != mesures_.taillePolice || fondDuCorps_ != reglages_.fond || !corps_)
        majCorps();
    else
        emit cadreChange();
    update();
}

// The placement's function holds a raw pointer to the body, so both must be replaced before
// cadreChange goes out: a slot reading cadre could otherwise reach a destroyed body.
void SoustitresQuelso::majCorps()
{
    if (texte_.isEmpty()) {
        corps_.reset();
        pose_.setCorps({});
    } else {
        corps_ = std::make_unique<CorpsDeReplique>(texte_, reglages_.fond, mesures_.taillePolice);
        fondDuCorps_ = reglages_.fond;
        pose_.setCorps([corps = corps_.get()](double largeur) { return corps->disposer(largeur); });
    }
    emit cadreChange();
    update();
}

QRectF SoustitresQuelso::cadre()
{
    if (!isVisible() || !corps_)
        return QRectF();
    return pose_.cadre();
}

void SoustitresQuelso::paint(QPainter *peintre)
{
    // Asking for the frame first runs any pending layout, which also refreshes the glyphs peindre
    // is about to draw.
    const QRectF ici = cadre();
    if (ici.isEmpty() || !corps_)
        return;
    corps_->peindre(peintre, ici.topLeft());
}

// ---- SoustitresQuelsoBranchee ----

SoustitresQuelsoBranchee::SoustitresQuelsoBranchee(QQuickItem *parent)
    : SoustitresQuelso(parent)
{
}

void SoustitresQuelsoBranchee::setFlux(MoteurLecteur *flux)
{
    if (flux == flux_)
        return;
    QObject::disconnect(abonnement_);
    flux_ = flux;
    // Drops the former engine's lines; the new one's current text is then read directly, because
    // the signal reports later changes alone.
    lignesDuFlux_.clear();
    if (flux_) {
        abonnement_ = connect(flux_, &MoteurLecteur::texteSousTitreChange, this, &SoustitresQuelsoBranchee::surTexte);
        surTexte(flux_->texteSousTitre());
    } else {
        publier();
    }
    emit fluxChange();
}

void SoustitresQuelsoBranchee::setEtat(const EtatSousTitre &etat)
{
    if (etat == etat_)
        return;
    etat_ = etat;
    emit etatChange();
    publier();
}

void SoustitresQuelsoBranchee::surTexte(const QString &texte)
{
    // An event without text counts as no lines.
    lignesDuFlux_ = texte.isEmpty() ? QStringList() : texte.split(u'\n');
    publier();
}

// The lines are kept even while the state forbids showing them, so they return as soon as it
// allows, without a new engine event.
void SoustitresQuelsoBranchee::publier()
{
    setLignes(etat_.texteAffichable() ? lignesDuFlux_ : QStringList());
}

// ---- SoustitresQuelsoFlux ----

SoustitresQuelsoFlux::SoustitresQuelsoFlux(QQuickItem *parent)
    : SoustitresQuelsoBranchee(parent)
{
}

void SoustitresQuelsoFlux::setLecteur(PlayerService *lecteur)
{
    if (lecteur == lecteur_)
        return;
    for (const auto &a : std::as_const(abonnements_))
        QObject::disconnect(a);
    abonnements_.clear();
    lecteur_ = lecteur;
    if (lecteur_) {
        abonnements_ << connect(lecteur_, &PlayerService::etatSousTitreChange, this, &SoustitresQuelsoFlux::suivre)
                     << connect(lecteur_, &PlayerService::controleurVideoChange, this, &SoustitresQuelsoFlux::suivre);
    }
    suivre();
    emit lecteurChange();
}

void SoustitresQuelsoFlux::suivre()
{
    if (!lecteur_) {
        setFlux(nullptr);
        return;
    }
    // The state goes first: setFlux publishes a new engine's current text at once, and that must
    // be judged by the current state.
    setEtat(lecteur_->etatSousTitre());
    // Never attaches the service: the lines come from the engine already in use.
    ControleurVideo *controleur = lecteur_->controleurActuel();
    setFlux(controleur ? controleur->moteur() : nullptr);
}

} // namespace quelso
