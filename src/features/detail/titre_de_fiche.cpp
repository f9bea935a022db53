/*
 * Decides what heads a record page and how tall it may be, and answers QML's layout questions
 * about the button row below. `MesureDeLogo` looks an address up in the shared verdict list and,
 * when nothing is stored, decodes a small copy, judges its contrast and stores the answer before
 * signalling. That list is reached from several threads, so each access goes through its mutex.
 * `KitDeFiche` holds no state: it passes sizes from QML to the plan functions and turns their
 * results into maps and lists keyed by place names. It also moves the focus along the row.
 */
#include "features/detail/titre_de_fiche.h"

#include "app/theme.h"
#include "data/images/cache_affiches.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/focusable.h"
#include "widgets/images_en_cache.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QFont>
#include <QFutureWatcher>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace quelso {

QString surtitreDeLOeuvre(bool francais, bool nouveau, bool serie, bool nouveauxEpisodes)
{
    // The "new episodes" case is tested first, so a series that is both new and has new episodes
    // shows the genre followed by the episodes mention, not the "new" one. The flag is ignored for
    // films.
    const QString genre = serie ? textes(francais).detailSeries() : textes(francais).detailMovie();
    if (serie && nouveauxEpisodes)
        return genre + u" · "_qs + textes(francais).detailNewEpisodes();
    if (nouveau)
        return textes(francais).detailNew2() + u" · "_qs + genre;
    return genre;
}

// With both scales at 1 this gives 10.4 × 1.3 + 1 = 14.52 px.
double hauteurDuSurtitre(const CotesFiche &cotes) { return 10.4 * cotes.echelle * cotes.echelleTexte * 1.3 + 1; }

namespace {

// Undoes the sRGB transfer curve, since luminance must be summed on linear light. Bytes 0 to 10
// fall on the straight segment (10 / 255 ≈ 0.039), and 11 is the first to use the power curve.
double lineaire(unsigned char octet)
{
    const double c = octet / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white gives 1.
double luminance(unsigned char r, unsigned char g, unsigned char b)
{
    return 0.2126 * lineaire(r) + 0.7152 * lineaire(g) + 0.0722 * lineaire(b);
}

} // namespace

bool lisibleSurLeFond(const unsigned char *octets, std::size_t taille)
{
    double somme = 0;
    std::size_t comptes = 0;
    // `i + 3 < taille` keeps all four bytes of a pixel within the buffer: an empty buffer is never
    // read and a trailing partial pixel is ignored.
    for (std::size_t i = 0; i + 3 < taille; i += 4) {
        // Mostly transparent pixels would let the page show through, so their stored colour says
        // little about the logo. Pixels that pass count equally, whatever their alpha.
        if (octets[i + 3] < 160)
            continue;
        somme += luminance(octets[i], octets[i + 1], octets[i + 2]);
        ++comptes;
    }
    // Nothing opaque enough to see means not readable, and returning here also avoids dividing by
    // zero.
    if (comptes == 0)
        return false;
    const QRgb fond = TorvCouleurs::page;
    const double lFond = luminance(qRed(fond), qGreen(fond), qBlue(fond));
    // The background is always the denominator, so only a logo lighter than the page can pass; a
    // darker one gives a ratio below 1. With the 0xFF0B0A0F named in the header, the mean
    // luminance must reach about 0.11.
    return (somme / double(comptes) + 0.05) / (lFond + 0.05) >= 3;
}

bool lisibleSurLeFond(const QImage &image)
{
    if (image.isNull())
        return false;
    // RGBA8888 fixes the byte order as R, G, B, A on every platform and is not premultiplied, so
    // alpha does not darken the colours being measured.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<unsigned char> octets;
    octets.reserve(std::size_t(rgba.width()) * rgba.height() * 4);
    // Rows are copied one at a time because a scan line may be longer than width × 4 bytes, and
    // padding would be read as pixels.
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar *ligne = rgba.constScanLine(y);
        octets.insert(octets.end(), ligne, ligne + rgba.width() * 4);
    }
    return lisibleSurLeFond(octets.data(), octets.size());
}

bool adresseDeLogoAdmise(const QString &adresse)
{
    const QUrl url(adresse, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString schema = url.scheme().toLower();
    return schema == u"http"_qs || schema == u"https"_qs;
}

namespace {

// Kept as a vector because eviction needs insertion order; the small bound keeps the linear search
// cheap.
struct Verdicts
{
    std::mutex verrou;
    std::vector<std::pair<QString, bool>> ordre; // insertion order, oldest first
};

Verdicts &verdicts()
{
    // A function-local static is built on first use, and the language makes that initialisation
    // thread-safe.
    static Verdicts v;
    return v;
}

} // namespace

// An empty result means "never measured", which differs from a stored `false`, meaning "measured
// or refused, and not readable".
std::optional<bool> VerdictsDeLogo::lire(const QString &adresse)
{
    auto &v = verdicts();
    std::lock_guard garde(v.verrou);
    for (const auto &[a, l] : v.ordre)
        if (a == adresse)
            return l;
    return std::nullopt;
}

void VerdictsDeLogo::ranger(const QString &adresse, bool lisible)
{
    auto &v = verdicts();
    std::lock_guard garde(v.verrou);
    // A known address is updated in place and keeps its rank, so eviction follows the first
    // insertion and not the latest use.
    auto it = std::find_if(v.ordre.begin(), v.ordre.end(), [&](const auto &p) { return p.first == adresse; });
    if (it != v.ordre.end()) {
        it->second = lisible;
        return;
    }
    // Every new verdict, success or failure, keeps the map within bounds.
    while (int(v.ordre.size()) >= maxVerdicts)
        v.ordre.erase(v.ordre.begin());
    v.ordre.emplace_back(adresse, lisible);
}

int VerdictsDeLogo::taille()
{
    auto &v = verdicts();
    std::lock_guard garde(v.verrou);
    return int(v.ordre.size());
}

// Takes the lock through `lire`; the mutex is not recursive, so this must not be called while
// already holding it.
bool VerdictsDeLogo::contient(const QString &adresse) { return lire(adresse).has_value(); }

void VerdictsDeLogo::vider()
{
    auto &v = verdicts();
    std::lock_guard garde(v.verrou);
    v.ordre.clear();
}

// Shares the height `h` between overline and title. The overline stays only if a full title body
// fits below it and the written title is either about one line tall or fits with 24 px to spare.
// For scales of 1, a body of 40 and h = 100, the overline takes 30.52 and leaves 69.48: a 43.2 px
// title keeps it, an 86.4 px one drops it.
PlanDuHaut planDuHaut(const CotesFiche &cotes, double h, bool surtitreNonVide, double ecrite)
{
    const double corps = cotes.corpsDuTitre();
    const double place = hauteurDuSurtitre(cotes) + 16 * cotes.echelle;
    PlanDuHaut p;
    p.surtitre = surtitreNonVide && h - place >= corps && (ecrite <= 1.3 * corps || h - place - 24 >= ecrite);
    if (p.surtitre)
        h -= place;
    // Holds back 24 px, but never at the cost of pushing the title under its body size while `h`
    // can hold it. In the example above, 69.48 gives max(40, 45.48) = 45.48, before the logo
    // height caps it.
    const double plafond = std::max(std::min(corps, h), h - 24);
    p.hauteurMaxDuTitre = std::min(cotes.hauteurDuLogo(), plafond);
    return p;
}

MesureDeLogo::MesureDeLogo(QObject *parent) : QObject(parent) {}

MesureDeLogo::~MesureDeLogo() = default;

void MesureDeLogo::setAdresse(const QString &adresse)
{
    if (adresse == m_adresse)
        return;
    // The address is set before the signals because their listeners read it back through the
    // getters. A verdict already stored is visible at once; otherwise `lisible` reads false until
    // the measurement ends.
    m_adresse = adresse;
    emit adresseChange();
    emit verdictChange();
    mesurer();
}

bool MesureDeLogo::lisible() const
{
    return !m_adresse.isEmpty() && VerdictsDeLogo::lire(m_adresse).value_or(false);
}

void MesureDeLogo::mesurer()
{
    const QString adresse = m_adresse;
    // `m_mesuree` stops a second decode when the address leaves and comes back during its own
    // measurement. The generation is then unchanged, so the pending answer still notifies.
    if (adresse.isEmpty() || adresse == m_mesuree || VerdictsDeLogo::contient(adresse))
        return;
    m_mesuree = adresse;
    const int generation = ++m_generation; // drops the previous measurement's answer
    if (!adresseDeLogoAdmise(adresse)) {
        VerdictsDeLogo::ranger(adresse, false);
        emit verdictChange();
        return;
    }
    CacheAffiches &cache = cacheDesImages(); // the displayed logo's cache
    // Decoded 48 px wide and judged on the cache's threads; the verdict is
    // stored there too, so a measurement outliving its title still counts.
    auto verdict = imageDeLAffiche(cache, adresse, 48)
                       .then([adresse](const QImage &image) {
                           const bool lisible = lisibleSurLeFond(image);
                           VerdictsDeLogo::ranger(adresse, lisible);
                           return lisible;
                       })
                       .onFailed([adresse] {
                           VerdictsDeLogo::ranger(adresse, false);
                           return false;
                       });
    // Passing `this` as context runs the continuation on this object's thread and drops it if the
    // object is gone. Both checks matter: the generation discards older measurements, and the
    // address covers a change that started no new one.
    verdict.then(this, [this, adresse, generation](bool) {
        if (m_generation == generation && m_adresse == adresse)
            emit verdictChange();
    });
}

// These names are the keys QML sees. A new place needs its name here and in `placeDeNom`, which
// turns unknown names into `lecture`.
QString nomDePlace(PlaceDuRang p)
{
    switch (p) {
    case PlaceDuRang::lecture: return u"lecture"_qs;
    case PlaceDuRang::bandeAnnonce: return u"bandeAnnonce"_qs;
    case PlaceDuRang::liste: return u"liste"_qs;
    case PlaceDuRang::rond: return u"rond"_qs;
    }
    return {};
}

namespace {

PlaceDuRang placeDeNom(const QString &nom)
{
    if (nom == u"bandeAnnonce"_qs)
        return PlaceDuRang::bandeAnnonce;
    if (nom == u"liste"_qs)
        return PlaceDuRang::liste;
    if (nom == u"rond"_qs)
        return PlaceDuRang::rond;
    return PlaceDuRang::lecture;
}

// Falls back to French when no localisation object exists.
bool francaisActif() { return L10n::instance() ? L10n::instance()->francais() : true; }

} // namespace

KitDeFiche::KitDeFiche(QObject *parent) : QObject(parent) {}

// The constructor is private, so the QML engine obtains its singleton here and takes ownership of
// it.
KitDeFiche *KitDeFiche::create(QQmlEngine *, QJSEngine *) { return new KitDeFiche; }

CotesFiche KitDeFiche::cotes(double largeurContraintes, double largeurEcran, bool salon, double k,
                             double paddingGauche, double paddingDroit) const
{
    EntreesCotes e;
    e.largeurContraintes = largeurContraintes;
    e.largeurEcran = largeurEcran;
    e.salon = salon;
    e.k = k;
    e.paddingGauche = paddingGauche;
    e.paddingDroit = paddingDroit;
    e.echelleTexte = MesureTexte::facteurDeTexte();
    return CotesFiche::de(e);
}

PlanPleinCadre KitDeFiche::plan(double hauteurContraintes, double hauteurEcran, double retraitHaut, double insetBas,
                                const CotesFiche &cotes, int n, bool avecRetour) const
{
    // The first argument is filled by position, so its values must follow the field order of the
    // structure.
    return planPleinCadre({hauteurContraintes, hauteurEcran, retraitHaut, insetBas, avecRetour}, cotes, n);
}

QVariantMap KitDeFiche::rang(const CotesFiche &cotes, bool avecListe, bool episodique, bool avecBandeAnnonce) const
{
    const PlanDuRang plan = planDuRang(mesureDeLibelleDuTheme(), cotes, francaisActif(), avecListe, episodique);
    QVariantList lignes;
    for (const auto &l : plan.lignes) {
        QStringList noms;
        for (PlaceDuRang p : l)
            noms << nomDePlace(p);
        // The explicit QVariant keeps each line as one nested element of the list.
        lignes << QVariant(noms);
    }
    QStringList places;
    QVariantMap largeurs;
    // A QVariantMap sorts its keys, so `places` carries the display order that `largeurs` loses.
    for (PlaceDuRang p : plan.places) {
        places << nomDePlace(p);
        largeurs.insert(nomDePlace(p), plan.largeurs.value(p));
    }
    return {{u"lignes"_qs, lignes},
            {u"places"_qs, places},
            {u"largeurs"_qs, largeurs},
            {u"largeurUtile"_qs, plan.largeurUtile},
            {u"ecart"_qs, plan.ecart},
            {u"lecture"_qs, plan.placeDeLaLecture(avecBandeAnnonce)}};
}

QString KitDeFiche::surtitre(bool nouveau, bool serie, bool nouveauxEpisodes) const
{
    return surtitreDeLOeuvre(francaisActif(), nouveau, serie, nouveauxEpisodes);
}

// Lays the title out with the real font to count its lines, stopping at two, then multiplies by a
// line height of 1.08. A 40 px body at text scale 1 gives 43.2 for one line and 86.4 for two. An
// empty title still counts as one line.
double KitDeFiche::hauteurEcrite(const CotesFiche &cotes, const QString &titre) const
{
    const double taille = cotes.corpsDuTitre() * cotes.echelleTexte;
    QFont police(familleDuTheme);
    // QFont needs a positive whole pixel size; the returned height uses the unrounded one.
    police.setPixelSize(std::max(1, int(std::lround(taille))));
    police.setWeight(QFont::DemiBold);
    police.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    QTextLayout mise(titre, police);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mise.setTextOption(option);
    int lignes = 0;
    mise.beginLayout();
    while (lignes < 2) {
        QTextLine l = mise.createLine();
        if (!l.isValid())
            break;
        l.setLineWidth(cotes.colonne);
        ++lignes;
    }
    mise.endLayout();
    return std::max(1, lignes) * taille * 1.08;
}

QVariantMap KitDeFiche::haut(const CotesFiche &cotes, double h, const QString &surtitre, const QString &titre,
                             bool avecLogo) const
{
    // NaN and infinite heights are treated as unlimited, which leaves the logo height as the only
    // cap.
    if (!std::isfinite(h))
        h = std::numeric_limits<double>::infinity();
    // A logo needs no text layout, and 0 always passes the title-height test in `planDuHaut`.
    const double ecrite = avecLogo ? 0 : hauteurEcrite(cotes, titre);
    const PlanDuHaut p = planDuHaut(cotes, h, !surtitre.isEmpty(), ecrite);
    return {{u"surtitre"_qs, p.surtitre}, {u"hauteurMaxDuTitre"_qs, p.hauteurMaxDuTitre}};
}

QList<CaseMontree> KitDeFiche::auCentre(const QStringList &ligne, const QVariantList &vides, double largeur,
                                        double t, double ecart, double largeurRond) const
{
    std::vector<PlaceDuRang> places;
    std::vector<bool> v;
    for (int i = 0; i < ligne.size(); ++i) {
        places.push_back(placeDeNom(ligne[i]));
        // A missing entry in `vides` counts as false, so the list may be shorter than `ligne`.
        v.push_back(i < vides.size() && vides[i].toBool());
    }
    QList<CaseMontree> sortie;
    for (const CaseCentree &c : rangeeAuCentre(places, v, largeur, t, ecart, largeurRond))
        sortie.append({nomDePlace(c.place), c.dessinee, c.x, c.largeur, c.visible});
    return sortie;
}

QVariantMap KitDeFiche::entreeMenu(const QVariant &valeur, const QString &icone, const QString &libelle) const
{
    return {{u"valeur"_qs, valeur},   {u"icone"_qs, icone},   {u"texte"_qs, libelle},  {u"hauteur"_qs, 46},
            {u"coche"_qs, false},     {u"focusInitial"_qs, false}};
}

QVariantMap KitDeFiche::formeDesMenus() const
{
    return {{u"rayon"_qs, 20}, {u"bordure"_qs, 1}, {u"couleurBordure"_qs, QColor::fromRgba(0xFF2A2733)},
            {u"couleur"_qs, QColor::fromRgba(0xFF1C1A24)}};
}

namespace {

bool estCandidat(QQuickItem *item)
{
    auto *f = qobject_cast<EtatFocusable *>(item);
    return f && f->isVisible() && f->isEnabled() && f->peutFocaliser() && f->window();
}

// Walks the visible tree depth first and keeps only the innermost focusable items. A focusable
// card holding two focusable buttons yields the two buttons, not the card; the flag tells the
// parent call that something below can take the focus.
void feuilles(QQuickItem *item, std::vector<QQuickItem *> &sortie, bool &aDesFocalisables)
{
    for (QQuickItem *enfant : item->childItems()) {
        if (!enfant->isVisible())
            continue;
        bool dessous = false;
        feuilles(enfant, sortie, dessous);
        if (estCandidat(enfant)) {
            if (!dessous)
                sortie.push_back(enfant);
            dessous = true;
        }
        aDesFocalisables = aDesFocalisables || dessous;
    }
}

} // namespace

bool KitDeFiche::dansLOrdreDuRang(QQuickItem *groupe, int touche) const
{
    if (!groupe || !groupe->window() || (touche != Qt::Key_Right && touche != Qt::Key_Left))
        return false;
    std::vector<QQuickItem *> candidats;
    bool ignore = false;
    feuilles(groupe, candidats, ignore);
    // Rectangles are mapped into `groupe` so that items with different parents compare in one
    // coordinate system; the stable sort leaves ties in tree order.
    std::stable_sort(candidats.begin(), candidats.end(), [groupe](QQuickItem *a, QQuickItem *b) {
        const QRectF ra = a->mapRectToItem(groupe, QRectF(0, 0, a->width(), a->height()));
        const QRectF rb = b->mapRectToItem(groupe, QRectF(0, 0, b->width(), b->height()));
        return avantDansLOrdreDuRang(ra, rb);
    });
    QQuickItem *focus = groupe->window()->activeFocusItem();
    int courant = -1;
    for (int i = 0; i < int(candidats.size()) && focus; ++i) {
        QQuickItem *c = candidats[std::size_t(i)];
        // The focus may sit on a candidate, inside it, or on a container around it; in the last
        // case the first leaf in that container counts as current.
        if (c == focus || c->isAncestorOf(focus) || focus->isAncestorOf(c)) {
            courant = i;
            break;
        }
    }
    // With no focus, or focus elsewhere, the key is left to other handlers.
    if (courant < 0)
        return false;
    if (touche == Qt::Key_Right) {
        if (courant + 1 < int(candidats.size()))
            candidats[std::size_t(courant + 1)]->forceActiveFocus(Qt::TabFocusReason);
        return true; // the last one keeps the focus
    }
    if (courant == 0)
        return false; // passed on to the page or the shell
    candidats[std::size_t(courant - 1)]->forceActiveFocus(Qt::BacktabFocusReason);
    return true;
}

} // namespace quelso
