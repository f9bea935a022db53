/*
 * Works out the chips bar's layout in numbers, from measured text widths, before QML places
 * anything. rangee settles things in order: the form of the buttons, the track left for chips, Top
 * 100, the inline genres, then the width given to each part, so later steps work with the space
 * earlier ones left. Chip widths come through a cache shared by the whole program, while the menu
 * choices and the genre grid are plain lookups that ReglesDeLaBarre converts to QML value types.
 */
#include "features/browse/barre_de_pastilles.h"

#include "l10n/gen/app_localizations.h"
#include "platform/mesure_texte_gui.h"

#include <QColor>
#include <QHash>

#include <algorithm>

namespace quelso {

namespace pastilles {

namespace {

// Chip widths without their selection dot, for the life of the program.
QHash<QString, double> &mesures()
{
    static QHash<QString, double> m;
    return m;
}

} // namespace

OutilsDeMesure OutilsDeMesure::duTheme(double k)
{
    OutilsDeMesure o;
    o.k = k;
    o.echelleTexte = MesureTexte::facteurDeTexte();
    return o;
}

double OutilsDeMesure::mesure(const QString &texte, double taille, int poids, double espacement) const
{
    if (mesurer)
        return mesurer(texte, famille, taille, poids, espacement);
    return MesureTexte::largeur(texte, famille, taille, poids, espacement);
}

double largeurPastille(const OutilsDeMesure &o, const QString &label, bool selected)
{
    // At k 1 and text scale 1, Genres in Outfit is stored as Genres|1|10|Outfit; the selected
    // state stays out, so both states share one entry.
    const QString cle = label + QLatin1Char('|') + QString::number(o.k) + QLatin1Char('|')
                        + QString::number(10 * o.echelleTexte) + QLatin1Char('|') + o.famille;
    auto it = mesures().constFind(cle);
    if (it == mesures().constEnd())
        it = mesures().insert(cle, o.mesure(label, 14 * o.k, 500) + 32 + 6 + 2);
    return *it + (selected ? 13 * o.k : 0);
}

double largeurPiluleDeChrome(const OutilsDeMesure &o, const QString &label, bool point)
{
    const StyleTexte s = styleDeChrome(o.k);
    // At k 1 this is the text plus 70, or plus 83 with the dot.
    return 16 * o.k + 36 + 10 + o.mesure(label, s.taille, s.poids) + 2 + 6 + (point ? 13 * o.k : 0);
}

double largeurBoutons(const OutilsDeMesure &o, bool pills, int n, bool narrow, const QString &filterLabel,
                      const QString &sortLabel)
{
    if (!narrow && pills)
        return largeurPiluleDeChrome(o, filterLabel, n > 0) + 8 + largeurPiluleDeChrome(o, sortLabel);
    // With n at 0 the narrow form is 44 + 6 = 50 and the wide compact form 50 + 8 + 50 = 108, sort
    // menu included. A count replaces the 44 by its text width plus 52.
    const double b = n == 0 ? 44 : o.mesure(QString::number(n), 11.5 * o.k, 600, 1.4) + 38 + 12 + 2;
    return narrow ? b + 6 : b + 6 + 8 + 44 + 6;
}

StyleTexte styleDeChrome(double k)
{
    StyleTexte s;
    s.taille = 14 * k;
    s.poids = 400;
    return s;
}

int nombreDeMesures() { return int(mesures().size()); }

std::vector<std::pair<QString, QString>> sortOptions(bool francais)
{
    return {{kTriRecents, textes(francais).browseRecent()},
            {kTriBayes, textes(francais).browseTopRated()},
            {kTriAlpha, QStringLiteral("A-Z")}};
}

QString libelleDuTri(const QString &tri, bool francais)
{
    const auto options = sortOptions(francais);
    for (const auto &[valeur, libelle] : options)
        if (valeur == tri)
            return libelle;
    return options.front().second;
}

std::vector<std::pair<TorvQualite, QString>> choixDeQualite(bool francais)
{
    return {{TorvQualite::toutes, textes(francais).browseAny()},
            {TorvQualite::quatreK, QStringLiteral("4K")},
            {TorvQualite::dolbyVision, QStringLiteral("4K Dolby Vision")}};
}

std::vector<std::pair<TorvVersion, QString>> choixDeVersion(bool francais)
{
    return {{TorvVersion::toutes, textes(francais).browseAny()},
            {TorvVersion::doublee, textes(francais).browseDubbed()},
            {TorvVersion::sousTitree, textes(francais).browseSubtitled()}};
}

PlanDeLaBarre rangee(const OutilsDeMesure &o, const EntreesDeLaBarre &e)
{
    using Mode = BrowseScaffoldState::Mode;
    const double k = o.k;
    const double W = e.largeur;
    const double M = e.marge;
    PlanDeLaBarre p;
    p.etroit = e.largeurFenetre < 560;
    p.n = (e.qualite != TorvQualite::toutes ? 1 : 0) + (e.version != TorvVersion::toutes ? 1 : 0);
    p.libelleFiltres = p.n == 0 ? textes(e.francais).browseFilters()
                                : textes(e.francais).browseFiltersLead()
                                      + QString::number(p.n);
    p.libelleTri = textes(e.francais).browseSort() + libelleDuTri(e.tri, e.francais);
    p.libelleNouveautes = textes(e.francais).browseNewReleases();

    auto pisteAvec = [&](bool pills) {
        // The page margin is taken once in full and once less 8; the result stops at zero on a bar
        // too narrow for its buttons.
        return std::max(0.0, W - M - 6 - largeurBoutons(o, pills, p.n, p.etroit, p.libelleFiltres, p.libelleTri)
                                 - std::max(M - 8, 0.0));
    };
    const QString genres = QStringLiteral("Genres");
    // Room reserved for the Genres chip, measured as selected so that a change of state leaves it
    // alone; at k 1 it lies between 112 and 196.
    p.slot = std::clamp(largeurPastille(o, genres, true), 96 * k, 180 * k) + 16 * k;
    p.largeurNouveautes = largeurPastille(o, p.libelleNouveautes, e.mode == Mode::news);
    // Labelled pills are kept if the track beside them still holds the new releases chip, a gap
    // and the slot; the track is then computed again for the form chosen.
    p.pilules = !p.etroit && pisteAvec(true) >= p.largeurNouveautes + kEcartPastilles + p.slot;
    p.piste = pisteAvec(p.pilules);
    p.reste = p.piste - p.largeurNouveautes - (p.slot + kEcartPastilles);

    p.largeurTop100 = largeurPastille(o, QStringLiteral("Top 100"), e.mode == Mode::top100);
    // With a track of 600, new releases at 140 and a slot of 116, 334 is left; a Top 100 chip of
    // 90 takes 100 with its gap and leaves 234.
    if (p.reste >= p.largeurTop100 + kEcartPastilles) {
        p.top100 = true;
        p.reste -= p.largeurTop100 + kEcartPastilles;
    }

    double u = p.reste;
    for (const QString &nom : e.genres) {
        const bool choisi = e.mode == Mode::genre && e.genreChoisi && nom == *e.genreChoisi;
        const double w = largeurPastille(o, nom, choisi);
        // Stops at the first chip that does not fit rather than trying shorter ones, which keeps
        // the order of e.genres.
        if (u < w + kEcartPastilles)
            break;
        p.genres.push_back({nom, w, choisi});
        u -= w + kEcartPastilles;
    }
    // Chips of 60, 70 and 80 need 70 + 80 + 90 = 240: with 234 left two fit and both are dropped;
    // with 240 all three stay.
    if (p.genres.size() < 3)
        p.genres.clear();

    // Tested after the clearing, so a chosen genre dropped from the row counts as not inline and
    // the grid title goes to the Genres chip.
    const bool enLigne = std::any_of(p.genres.begin(), p.genres.end(), [](const PastilleDeGenre &g) { return g.selectionnee; });
    p.simple = !e.titreGrille || e.mode == Mode::news || e.mode == Mode::top100 || (e.mode == Mode::genre && enLigne);
    p.serre = p.reste < 0;
    // simple is true when titreGrille is empty, so the dereference is reached with a value.
    p.libelleGenres = p.simple ? genres : *e.titreGrille;
    p.largeurGenres = std::min(p.slot, largeurPastille(o, p.libelleGenres, !p.simple) + 16 * k);
    p.largeurBoutons = largeurBoutons(o, p.pilules, p.n, p.etroit, p.libelleFiltres, p.libelleTri);

    double occupee = p.top100 ? p.largeurTop100 + kEcartPastilles : 0;
    for (const PastilleDeGenre &g : p.genres)
        occupee += g.largeur + kEcartPastilles;
    // Here reste is negative, so neither Top 100 nor a genre was placed and occupee is 0.
    if (p.serre) {
        // The expand icon alone: its inset, the focus margins and the icon.
        p.largeurGenresPosee = 32 + 6 + 16 * k;
        // At k 1 the icon takes 54; a track of 150 leaves 150 - 10 - 54 = 86 for new releases.
        p.largeurNouveautesPosee =
            std::max(0.0, std::min(p.largeurNouveautes, p.piste - kEcartPastilles - p.largeurGenresPosee));
    } else {
        p.largeurNouveautesPosee = p.largeurNouveautes;
        p.largeurGenresPosee =
            std::max(0.0, std::min(p.largeurGenres, p.piste - p.largeurNouveautes - kEcartPastilles - occupee));
    }
    if (p.pilules) {
        p.largeurBoutonFiltres = largeurPiluleDeChrome(o, p.libelleFiltres, p.n > 0);
        p.largeurMenuTri = largeurPiluleDeChrome(o, p.libelleTri);
    } else {
        // The compact forms: the buttons' own width (44, or the count's) and the focus margins.
        p.largeurBoutonFiltres = largeurBoutons(o, false, p.n, true, p.libelleFiltres, p.libelleTri);
        // Zero when narrow, as one button then covers sorting and filters; otherwise the 44 + 6
        // that largeurBoutons counts for it.
        p.largeurMenuTri = p.etroit ? 0 : 44 + 6;
    }
    return p;
}

} // namespace pastilles

namespace parcourir {

int colonnes(double largeur) { return largeur >= 720 ? 3 : largeur >= 480 ? 2 : 1; }

double largeurCellule(double largeur)
{
    const int c = colonnes(largeur);
    // For 720 this gives (720 - 24) / 3 = 232, and for 480 (480 - 12) / 2 = 234.
    return std::max(0.0, (largeur - (c - 1) * 12) / c);
}

std::optional<QString> premierFocus(BrowseScaffoldState::Mode mode, const std::optional<QString> &genre)
{
    using Mode = BrowseScaffoldState::Mode;
    switch (mode) {
    case Mode::news: return QStringLiteral("news");
    case Mode::top100: return QStringLiteral("top100");
    case Mode::genre: return QStringLiteral("genre:") + genre.value_or(QString());
    case Mode::tout:
    case Mode::sansGenre: return QStringLiteral("tout");
    case Mode::category: return std::nullopt;
    }
    return std::nullopt;
}

QString titreDesRayons(int nombre, bool francais)
{
    return textes(francais).browseYourProvidersShelves()
           + QStringLiteral(" · ") + QString::number(nombre);
}

} // namespace parcourir

namespace {

// texte turns each value into the string QML keeps; the order of choix is preserved.
template <typename T>
QList<ChoixDeLaBarre> versListe(const std::vector<std::pair<T, QString>> &choix, auto texte)
{
    QList<ChoixDeLaBarre> l;
    for (const auto &[valeur, libelle] : choix)
        l.push_back({.valeur = texte(valeur), .libelle = libelle});
    return l;
}

} // namespace

QList<ChoixDeLaBarre> ReglesDeLaBarre::sortOptions(bool francais) const
{
    return versListe(pastilles::sortOptions(francais), [](const QString &v) { return v; });
}

QList<ChoixDeLaBarre> ReglesDeLaBarre::choixDeQualite(bool francais) const
{
    return versListe(pastilles::choixDeQualite(francais), texteQualite);
}

QList<ChoixDeLaBarre> ReglesDeLaBarre::choixDeVersion(bool francais) const
{
    return versListe(pastilles::choixDeVersion(francais), texteVersion);
}

QList<LigneDeMenu> ReglesDeLaBarre::entreesDuTri(const QString &tri, bool francais) const
{
    QList<LigneDeMenu> l;
    // Qualified because the class's own sortOptions would hide it. A tri that matches no value
    // leaves each entry unchecked.
    for (const auto &[valeur, libelle] : pastilles::sortOptions(francais))
        l.push_back({.texte = libelle,
                     .valeur = valeur,
                     .hauteur = 48,
                     .coche = valeur == tri,
                     .couleurTexte = QColor::fromRgba(TorvCouleurs::texte).name(QColor::HexArgb),
                     .tailleTexte = 13.5});
    return l;
}

GrilleDesGenres ReglesDeLaBarre::grilleDesGenres(double largeur) const
{
    return {.colonnes = parcourir::colonnes(largeur), .largeurCellule = parcourir::largeurCellule(largeur)};
}

} // namespace quelso
