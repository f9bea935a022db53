#include "platform/mesure_texte_gui.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QHash>
#include <QImage>
#include <QJSEngine>

#include <algorithm>
#include <cmath>

namespace quelso {
namespace {

struct Cle
{
    QString texte, famille;
    double taille, espacement, facteur;
    int poids;
    bool operator==(const Cle &) const = default;
};

size_t qHash(const Cle &c, size_t graine = 0)
{
    return qHashMulti(graine, c.texte, c.famille, c.taille, c.espacement, c.facteur, c.poids);
}

struct Etat
{
    double facteur = 1;
    QHash<Cle, double> memo;
};

Etat &etat()
{
    static Etat e;
    return e;
}

// A device of 72 dots per inch: a point is a logical pixel there, so sizes
// keep their fractions (pixel sizes of QFont are whole).
const QImage &appareil()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int pointsParMetre = int(std::lround(72 / 0.0254));
        i.setDotsPerMeterX(pointsParMetre);
        i.setDotsPerMeterY(pointsParMetre);
        return i;
    }();
    return image;
}

} // namespace

bool policesDessinent(char32_t codePoint)
{
    if (QChar::isSpace(codePoint))
        return true;
    // A width cannot tell: a letter of a fallback font may be exactly as wide
    // as the box of the first font (Cyrillic and Greek capitals are, beside
    // the program's own Latin font). The glyph runs say which font drew it.
    const QString texte = QString::fromUcs4(&codePoint, 1);
    QTextLayout mise(texte, QFont(), const_cast<QImage *>(&appareil()));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    mise.setTextOption(option);
    mise.beginLayout();
    QTextLine ligne = mise.createLine();
    if (ligne.isValid())
        ligne.setLineWidth(1e9);
    mise.endLayout();
    const QList<QGlyphRun> passages = mise.glyphRuns();
    return std::any_of(passages.cbegin(), passages.cend(), [codePoint](const QGlyphRun &passage) {
        const QList<quint32> glyphes = passage.glyphIndexes();
        return !glyphes.isEmpty() && passage.rawFont().supportsCharacter(codePoint)
               && std::none_of(glyphes.cbegin(), glyphes.cend(), [](quint32 g) { return g == 0; });
    });
}

MesureTexte::MesureTexte(QObject *parent)
    : QObject(parent)
{
}

MesureTexte *MesureTexte::instance()
{
    static MesureTexte *unique = new MesureTexte;
    return unique;
}

MesureTexte *MesureTexte::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

double MesureTexte::largeur(const QString &texte, const QString &famille, double taille, int poids, double espacement)
{
    Etat &e = etat();
    const Cle cle{texte, famille, taille, espacement, e.facteur, poids};
    if (const auto it = e.memo.constFind(cle); it != e.memo.constEnd())
        return *it;
    QFont police(famille);
    police.setPointSizeF(std::max(0.1, taille * e.facteur));
    police.setWeight(QFont::Weight(std::clamp(poids, 1, 1000)));
    QTextLayout mise(texte, police, const_cast<QImage *>(&appareil()));
    mise.beginLayout();
    QTextLine ligne = mise.createLine();
    double brute = 0;
    if (ligne.isValid()) {
        ligne.setLineWidth(1e9);
        brute = ligne.naturalTextWidth();
    }
    mise.endLayout();
    // The letter spacing follows every character (grapheme) of the line.
    if (espacement != 0) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, texte);
        int nombre = 0;
        while (graphemes.toNextBoundary() > 0)
            ++nombre;
        brute += espacement * e.facteur * nombre;
    }
    const double arrondie = std::ceil(brute - 1e-6);
    if (e.memo.size() >= memoMax)
        e.memo.clear();
    e.memo.insert(cle, arrondie);
    return arrondie;
}

double MesureTexte::facteurDeTexte()
{
    return etat().facteur;
}

void MesureTexte::definirFacteurDeTexte(double facteur)
{
    if (!(facteur > 0) || facteur == etat().facteur)
        return;
    etat().facteur = facteur;
    etat().memo.clear();
    emit instance()->facteurChange();
}

int MesureTexte::tailleDuMemo()
{
    return int(etat().memo.size());
}

} // namespace quelso
