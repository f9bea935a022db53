/*
 * Prepares the texts and sizes of the sections below the hero: detail cells, cast, similar titles,
 * trailers, and the dialog that marks everything watched. Language names pass through one helper
 * that removes duplicates before they are joined into cells. Trailer names are built one by one
 * from their raw titles, then compared as a whole list so that equal ones get a rank. The size
 * functions derive widths, heights and counts from the same metrics, so a card's height and the
 * number per row both follow from its width.
 */
#include "features/detail/regles_sections.h"

#include "core/l10n.h"
#include "l10n/gen/app_localizations.h"
#include "player/pistes.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

QString langueDe(bool francais) { return francais ? u"fr"_qs : u"en"_qs; }

// Drops missing and empty names and exact repeats; a name keeps the place where it first appeared.
void ajouterUnique(QStringList &liste, const std::optional<QString> &nom)
{
    if (nom && !nom->isEmpty() && !liste.contains(*nom))
        liste << *nom;
}

} // namespace

QList<CelluleDeDetails> cellulesDeDetails(const QStringList &languesAudio, const std::optional<QString> &langueOriginale,
                                          const LibellesDeDetails &libelles, const QStringList &pays,
                                          const QStringList &qualites, const QStringList &realisation,
                                          const QStringList &scenario, const std::optional<QString> &sortie,
                                          const QStringList &sousTitres)
{
    auto valeur = [](const QStringList &l, const QString &sep) -> std::optional<QString> {
        if (l.isEmpty())
            return std::nullopt;
        return l.join(sep);
    };
    const QString virgule = u", "_qs;
    // The order of this table is the order of the cells on screen, unlike the order of the
    // parameters. A row whose value is missing or blank gives no cell, so the result may hold
    // fewer than eight.
    const std::pair<QString, std::optional<QString>> rangs[] = {
        {libelles.realisation, valeur(realisation, virgule)},
        {libelles.scenario, valeur(scenario, virgule)},
        {libelles.pays, valeur(pays, virgule)},
        {libelles.sortie, sortie},
        {u"Audio"_qs, valeur(languesAudio, virgule)},
        {libelles.sousTitres, valeur(sousTitres, virgule)},
        {libelles.qualite, valeur(qualites, u" · "_qs)},
        {libelles.langueOriginale, langueOriginale},
    };
    QList<CelluleDeDetails> cellules;
    for (const auto &[libelle, v] : rangs)
        if (v && !v->trimmed().isEmpty())
            cellules << CelluleDeDetails{libelle, *v};
    return cellules;
}

std::optional<QString> nomDeLangueDeVersion(bool francais, Langue langue, const std::optional<QString> &nomOriginal)
{
    switch (langue) {
    case Langue::francais:
        return textes(francais).languageFrench();
    case Langue::quebecois:
        return textes(francais).detailFrenchQuebec();
    // The original language has no fixed name, so the result is empty when the caller does not
    // know it.
    case Langue::original:
        return nomOriginal;
    case Langue::espagnol:
        return textes(francais).languageSpanish();
    case Langue::portugais:
        return textes(francais).languagePortuguese();
    case Langue::allemand:
        return textes(francais).languageGerman();
    }
    return std::nullopt;
}

// Names come from the versions first, then from the audio code, and the note about several tracks
// closes the list. A code that resolves to a name already present adds nothing.
QStringList languesAudio(bool francais, const LanguesDesVersions &langues, const std::optional<QString> &nomOriginal,
                         const std::optional<QString> &codeAudio, const std::optional<QString> &)
{
    QStringList noms;
    for (Langue l : langues.audio())
        ajouterUnique(noms, nomDeLangueDeVersion(francais, l, nomOriginal));
    ajouterUnique(noms, nomDeLangue(langueDe(francais), codeAudio));
    if (langues.multi)
        ajouterUnique(noms, textes(francais).detailSeveralTracks());
    return noms;
}

QStringList languesSousTitres(bool francais, const LanguesDesVersions &langues, const std::optional<QString> &,
                              const std::optional<QString> &codeSousTitres)
{
    QStringList noms;
    // No original name is passed, so a subtitle entry marked original adds nothing to the list.
    for (Langue l : langues.sousTitres)
        ajouterUnique(noms, nomDeLangueDeVersion(francais, l, std::nullopt));
    ajouterUnique(noms, nomDeLangue(langueDe(francais), codeSousTitres));
    return noms;
}

std::optional<QString> moisEtAnnee(const QString &langue, const std::optional<QString> &date)
{
    const std::optional<QDate> jour = dateTmdb(date);
    if (!jour)
        return std::nullopt;
    // Noon stays clear of clock changes, which in some zones skip midnight.
    QString texte = l10n::formaterDate(QDateTime(*jour, QTime(12, 0)), u"yMMMM"_qs, langue);
    if (texte.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, texte);
    // Only the first grapheme is raised, so a letter and its combining accent stay together: "août
    // 2024" becomes "Août 2024". The minimum of 1 covers a finder that reports no boundary (-1).
    const qsizetype fin = std::max<qsizetype>(1, graphemes.toNextBoundary());
    return texte.left(fin).toUpper() + texte.mid(fin);
}

int colonnesDeDetails(const CotesFiche &cotes)
{
    const double c = cotes.largeurUtile();
    if (c >= 680 * cotes.echelle)
        return 4;
    if (c >= 420 * cotes.echelle)
        return 3;
    return 2;
}

// The gaps are taken off before dividing: a usable width of 680 at scale 1 gives 4 columns, 3 gaps
// of 16 and cells of (680 - 48) / 4 = 158.
double largeurDeCelluleDeDetails(const CotesFiche &cotes)
{
    const int n = colonnesDeDetails(cotes);
    return std::max(0.0, (cotes.largeurUtile() - (n - 1) * 16 * cotes.echelle) / n);
}

// The 32 floor holds until the scale passes about 1.23; the final 6 does not scale.
double hauteurDeVoirTout(const CotesFiche &cotes) { return std::max(32.0, 26 * cotes.echelle) + 6; }

int tuilesDeRailReserve(double largeurDisponible, double margeDePage, double largeurTuile, double ecart)
{
    const double reste = largeurDisponible - margeDePage;
    if (!(reste > 0) || !(largeurTuile + ecart > 0))
        return 0;
    // Rounding up counts the tile cut by the edge: 1000 wide, a margin of 24, tiles of 150 and
    // gaps of 10 give 976 / 160 = 6.1, so 7.
    return int(std::ceil(reste / (largeurTuile + ecart)));
}

// People are matched by exact name. The crew is read first, so someone in both lists appears once,
// with the crew entry. Entries without a name are skipped.
QList<Personne> distributionRangee(const QList<Personne> &equipe, const QList<Personne> &distribution)
{
    QList<Personne> gens;
    QStringList vus;
    for (const QList<Personne> *liste : {&equipe, &distribution})
        for (const Personne &p : *liste)
            if (!p.nom.isEmpty() && !vus.contains(p.nom)) {
                vus << p.nom;
                gens << p;
            }
    return gens;
}

// Takes the first grapheme of the first two words. Only white space separates words, so
// "marie-claire du pont" gives "MD"; a blank name gives an empty string.
QString initiales(const QString &nom)
{
    static const QRegularExpression blancs(u"\\s+"_qs);
    const QStringList mots = nom.split(blancs, Qt::SkipEmptyParts);
    QString resultat;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, mots.size()); ++i) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, mots[i]);
        const qsizetype fin = graphemes.toNextBoundary();
        resultat += mots[i].left(fin > 0 ? fin : mots[i].size()).toUpper();
    }
    return resultat;
}

quint32 couleurDeLaPlaque(const QString &nom)
{
    static constexpr quint32 couleurs[] = {0xFF221E29u, 0xFF1C2128u, 0xFF271F24u,
                                           0xFF1C1A24u, 0xFF25212Cu, 0xFF1D2420u};
    // A plain sum of UTF-16 units gives a name the same colour on every run, which a seeded hash
    // would not promise. "Al" is 65 + 108 = 173, remainder 5, the last colour; an empty name takes
    // the first. Reordering the table or changing its size would recolour existing names.
    quint64 somme = 0;
    for (QChar c : nom)
        somme += c.unicode();
    return couleurs[somme % 6];
}

bool adresseDImageAcceptee(const std::optional<QString> &adresse)
{
    if (!adresse || adresse->isEmpty())
        return false;
    const QUrl url(*adresse, QUrl::StrictMode);
    const QString schema = url.scheme().toLower();
    // A host is required as well as the scheme, so relative paths and local file addresses are
    // refused.
    return url.isValid() && (schema == u"http"_qs || schema == u"https"_qs) && !url.host().isEmpty();
}

double hauteurDeRangeeDistribution(const CotesFiche &cotes)
{
    const double s = cotes.echelle, t = cotes.echelleTexte;
    // Both texts are given room for two lines, and only their terms grow with the text scale. With
    // both scales at 1 the row is 133.08 high.
    return 57 * s + 10 * s + (11.2 * s * t * 1.3 * 2 + 1) + 4 * s + (9.6 * s * t * 1.3 * 2 + 1) + 6;
}

double largeurCarteSimilaire(const CotesFiche &cotes)
{
    // On narrow pages the second limit applies, so that 2.4 card widths fit: a usable width of 240
    // gives cards of 100.
    return std::min(124.8 * cotes.echelle, cotes.largeurUtile() / 2.4);
}

double hauteurCarteSimilaire(const CotesFiche &cotes)
{
    const double s = cotes.echelle, t = cotes.echelleTexte;
    return 1.5 * largeurCarteSimilaire(cotes) + 8 * s + (11.2 * s * t * 1.3 + 1) + (9.6 * s * t * 1.3 + 1) + 6;
}

int similairesParRangee(const CotesFiche &cotes)
{
    const double ecart = 12.8 * cotes.echelle;
    const double pas = largeurCarteSimilaire(cotes) + ecart;
    if (!(pas > 0))
        return 1;
    // A row of n cards has n - 1 gaps, so one gap is added to the width before dividing. At scale
    // 1, 680 gives 692.8 / 137.6 = 5.03, so 5 cards, which take 675.2.
    return std::max(1, int(std::floor((cotes.largeurUtile() + ecart) / pas)));
}

QString secondeLigneSimilaire(bool francais, bool nouveau, std::optional<int> annee, bool vu)
{
    QStringList parts;
    if (nouveau)
        parts << textes(francais).detailNew();
    if (annee && *annee > 0)
        parts << QString::number(*annee);
    if (vu)
        parts << textes(francais).detailWatched();
    return parts.join(u" · "_qs);
}

// The checks run from the most specific to the least: subtitles, then dubbing, then original, and
// the first hit decides. Fragments match anywhere in the capitalised text, while listed words must
// be whole. The dot is not a separator, so "V.O" stays one word.
LangueDeBandeAnnonce _langueDesMots(const QString &texte)
{
    static const QRegularExpression separateurs(u"[^A-Z0-9À-ÖØ-Þ.]+"_qs);
    static const QRegularExpression francaisMot(u"FRAN[CÇ]AIS"_qs);
    const QString u = texte.toUpper();
    const QStringList mots = u.split(separateurs, Qt::SkipEmptyParts);
    auto aUnMot = [&](const QStringList &liste) {
        return std::any_of(mots.begin(), mots.end(), [&](const QString &m) { return liste.contains(m); });
    };
    const QStringList &fragments = fragmentsDeSousTitres();
    if (std::any_of(fragments.begin(), fragments.end(), [&](const QString &f) { return u.contains(f); })
        || aUnMot(motsDeSousTitres()))
        return LangueDeBandeAnnonce::sousTitree;
    if (aUnMot(motsDeDoublage()) || francaisMot.match(u).hasMatch())
        return LangueDeBandeAnnonce::doublee;
    if (mots.contains(u"VO"_qs) || mots.contains(u"V.O"_qs))
        return LangueDeBandeAnnonce::originale;
    return LangueDeBandeAnnonce::inconnue;
}

QString nomDeBandeAnnonce(bool francais, const std::optional<QString> &nom, int position)
{
    const QString bandeAnnonce = textes(francais).detailTrailer();
    const QString net = nom ? nom->trimmed() : QString();
    if (net.isEmpty())
        return bandeAnnonce + u' ' + QString::number(position);
    const QString bas = net.toLower();
    QString genre = bandeAnnonce;
    if (bas.contains(u"teaser"_qs))
        genre = u"Teaser"_qs;
    else if (bas.contains(u"extrait"_qs) || bas.contains(u"clip"_qs))
        genre = textes(francais).detailClip();
    // The lookarounds reject longer digit runs, so a year is not taken for a number: "Teaser 2
    // (2024)" gives "Teaser 2". Only the first match is used.
    static const QRegularExpression numero(u"(?<![\\d])(\\d{1,2})(?![\\d])"_qs);
    const QRegularExpressionMatch m = numero.match(net);
    if (m.hasMatch())
        genre += u' ' + m.captured(1);
    switch (_langueDesMots(net)) {
    case LangueDeBandeAnnonce::sousTitree:
        return genre + u" · "_qs + textes(francais).detailSubtitled();
    case LangueDeBandeAnnonce::doublee:
        return genre + u" · "_qs + textes(francais).detailDubbed();
    case LangueDeBandeAnnonce::originale:
        return genre + u" · "_qs + textes(francais).detailOriginal();
    case LangueDeBandeAnnonce::inconnue:
        break;
    }
    return genre;
}

QStringList nomsDeBandesAnnonces(bool francais, const QList<std::optional<QString>> &noms)
{
    QStringList affiches;
    for (qsizetype i = 0; i < noms.size(); ++i)
        affiches << nomDeBandeAnnonce(francais, noms[i], int(i + 1));
    // Names that occur once stay as they are; repeated ones are numbered in list order, before the
    // separator if there is one. Two "Teaser · X" become "Teaser 1 · X" and "Teaser 2 · X". The
    // result keeps the length and order of the input, so an index still points to the same
    // trailer.
    QStringList resultat;
    QHash<QString, int> rangs;
    const QString separateur = u" · "_qs;
    for (const QString &a : affiches) {
        if (affiches.count(a) < 2) {
            resultat << a;
            continue;
        }
        const int rang = ++rangs[a];
        const qsizetype coupe = a.indexOf(separateur);
        resultat << (coupe < 0 ? QString(a + u' ' + QString::number(rang))
                               : QString(a.left(coupe) + u' ' + QString::number(rang) + a.mid(coupe)));
    }
    return resultat;
}

TextesToutVu textesToutVu(const QString &langue, bool toutVu, qint64 nombre, const QString &profil,
                          const QString &serie)
{
    const AppLocalizations &m = textes(l10n::codeDeLangue(langue) == u"fr"_qs);
    TextesToutVu t;
    t.titre = toutVu ? m.detailMarkAllUnwatchedTitle() : m.detailMarkAllWatchedTitle();
    t.annuler = m.commonCancel();
    t.confirmer = toutVu ? m.detailMarkAllUnwatched() : m.detailMarkAllWatched();
    // When everything is already watched, the dialog offers the reverse action. These messages
    // take the series before the profile, the opposite of this function's parameters, and both are
    // strings, so a swap would compile.
    t.corps = toutVu ? m.fich6ToutNonVuCorps(nombre, serie, profil) : m.fich6ToutVuCorps(nombre, serie, profil);
    return t;
}

// The wording follows the input device: the OK key for a remote control, a click otherwise.
QString synopsisMasque(bool francais, bool telecommande)
{
    if (telecommande)
        return textes(francais).detailSynopsisHiddenOkToReveal();
    return textes(francais).detailSynopsisHiddenClickToReveal();
}

} // namespace quelso
