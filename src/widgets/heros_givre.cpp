/*
 * Chooses the addresses to try for a backdrop and derives the frost and brightness from its small
 * RGBA copy. adressesDuFond() calls originalTmdb() when no full-size address is supplied.
 * givreDuHeros() checks the buffer, makes the frost, melts its bottom, then measures the source
 * pixels, which the melting has not touched. Nothing is kept between calls.
 */
#include "widgets/heros_givre.h"

#include "data/metadata/tmdb_info.h"
#include "widgets/verre_givre_recette.h"

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

bool tailleDeLaForme(QStringView segment)
{
    // A lone "w" must be refused here, as all_of accepts an empty range. A segment such as
    // "original" fails too, so that address stays as it is.
    if (segment.size() < 2 || segment.front() != u'w')
        return false;
    return std::all_of(segment.begin() + 1, segment.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool pixelsUtilisables(const unsigned char *pixels, std::size_t octets, int largeur, int hauteur)
{
    if (!pixels || largeur <= 0 || hauteur <= 0)
        return false;
    // Dividing the byte count avoids the overflow that width × height × 4 could meet.
    return octets / 4 / std::size_t(largeur) >= std::size_t(hauteur);
}

double lineaire(unsigned char octet)
{
    // Undoes the sRGB transfer curve, so that luminances are averaged in linear light.
    const double v = octet / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

QString originalTmdb(const QString &adresse, const std::optional<QString> &hote)
{
    const QString prefixe = hote.value_or(kServiceDImagesTmdb) + QStringLiteral("/t/p/");
    if (!adresse.startsWith(prefixe))
        return adresse;
    // The size segment ends at the next slash, which mid(fin) keeps: "/t/p/w780/x.jpg" becomes
    // "/t/p/original/x.jpg".
    const qsizetype fin = adresse.indexOf(u'/', prefixe.size());
    if (fin < 0)
        return adresse;
    if (!tailleDeLaForme(QStringView(adresse).sliced(prefixe.size(), fin - prefixe.size())))
        return adresse;
    return prefixe + QStringLiteral("original") + adresse.mid(fin);
}

QStringList adressesDuFond(const std::optional<QString> &fond, const std::optional<QString> &fondNet, int largeurPx)
{
    const bool aFond = fond && !fond->isEmpty();
    // An empty address counts as absent, so it cannot hide the one derived from `fond`.
    std::optional<QString> grand = fondNet && !fondNet->isEmpty() ? fondNet : std::nullopt;
    if (!grand && aFond)
        grand = originalTmdb(*fond);
    QStringList liste;
    // An address equal to `fond` is left out so that it is not tried twice. The list holds two
    // entries at most, an order and size that VisuelsDuHeros::demander() relies on.
    if (largeurPx > largeurMaxDuFondSeul && grand && (!aFond || *grand != *fond))
        liste << *grand;
    if (aFond)
        liste << *fond;
    return liste;
}

double clarteDe(const unsigned char *pixels, std::size_t octets)
{
    const std::size_t nombre = pixels ? octets / 4 : 0;
    if (nombre == 0)
        return 0.25;
    std::vector<double> luminances(nombre);
    double somme = 0;
    for (std::size_t i = 0; i < nombre; ++i) {
        const unsigned char *p = pixels + i * 4;
        somme += luminances[i] = 0.2126 * lineaire(p[0]) + 0.7152 * lineaire(p[1]) + 0.0722 * lineaire(p[2]);
    }
    // Four pixels give rank 3, the brightest. Two black and two white ones have a mean of 0.5 and
    // a percentile of 1, so the result is 0.75.
    const std::size_t rang = std::min(std::size_t(std::floor(0.75 * double(nombre))), nombre - 1);
    std::nth_element(luminances.begin(), luminances.begin() + std::ptrdiff_t(rang), luminances.end());
    return (somme / double(nombre) + luminances[rang]) / 2;
}

bool fondreLeBasDuGivre(unsigned char *pixels, std::size_t octets, int largeur, int hauteur)
{
    if (!pixelsUtilisables(pixels, octets, largeur, hauteur))
        return false;
    constexpr int cibles[3] = {0x0B, 0x0A, 0x0F}; // the page background
    for (int i = 0; i < hauteur; ++i) {
        // Runs from 0 at the top row to 1 at the bottom; a single row counts as bottom, which also
        // avoids dividing by zero.
        const double d = hauteur <= 1 ? 1.0 : double(i) / (hauteur - 1);
        if (d <= 0.6)
            continue;
        const double e = std::clamp((d - 0.6) / 0.4, 0.0, 1.0);
        // The smoothstep is flat at both ends, so the melt shows no edge: at d = 0.8, e and g are
        // both 0.5 and colours go halfway. Alpha is not changed.
        const double g = e * e * (3 - 2 * e);
        unsigned char *ligne = pixels + std::size_t(i) * std::size_t(largeur) * 4;
        for (int x = 0; x < largeur; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned char &v = ligne[std::size_t(x) * 4 + std::size_t(c)];
                v = static_cast<unsigned char>(std::clamp<long>(std::lround(v + (cibles[c] - v) * g), 0, 255));
            }
    }
    return true;
}

GivreDuHeros givreDuHeros(int hauteur, int largeur, const std::vector<unsigned char> &px)
{
    GivreDuHeros r;
    if (!pixelsUtilisables(px.data(), px.size(), largeur, hauteur))
        return r;
    r.givre = fabriquerGivre(px.data(), px.size(), largeur, hauteur);
    // Without frost the brightness stays absent too; the receiver takes the pair or nothing.
    if (r.givre.empty())
        return r;
    fondreLeBasDuGivre(r.givre.data(), r.givre.size(), largeur, hauteur);
    // Only the picture's own pixels count, never what lies past them.
    r.clarte = clarteDe(px.data(), std::size_t(largeur) * std::size_t(hauteur) * 4);
    return r;
}

} // namespace quelso
