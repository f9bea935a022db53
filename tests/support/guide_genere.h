#pragma once
// A made-up XMLTV guide written to disk at test or bench time (never kept in
// the repository): channels whose programmes of 20 to 70 minutes follow each
// other, with French titles and descriptions, times written in +0100. Every
// programme boundary is `origine` plus a whole number of 5-minute steps, so
// that a window whose edges sit between two steps keeps the same programmes
// for a few minutes either way. Header-only: the benchmarks use it too.
#include <QString>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace quelso::test {

struct GuideGenere {
    std::int64_t octets = 0;
    std::int64_t programmes = 0;
    // Programmes that touch [fenetreDebut, fenetreFin).
    std::int64_t dansLaFenetre = 0;
};

namespace detail {

// "YYYYMMDDhhmmss" of UTC seconds.
inline void ecrireHeure(std::int64_t t, char *sortie)
{
    std::int64_t jours = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    std::int64_t s = t - jours * 86400;
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    jours += 719468;
    const std::int64_t ere = (jours >= 0 ? jours : jours - 146096) / 146097;
    const std::int64_t jde = jours - ere * 146097;
    const std::int64_t ade = (jde - jde / 1460 + jde / 36524 - jde / 146096) / 365;
    const std::int64_t jda = jde - (365 * ade + ade / 4 - ade / 100);
    const std::int64_t mp = (5 * jda + 2) / 153;
    const std::int64_t jour = jda - (153 * mp + 2) / 5 + 1;
    const std::int64_t mois = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t annee = ade + ere * 400 + (mois <= 2 ? 1 : 0);
    const auto chiffres = [](std::int64_t v, int n, char *p) {
        for (int i = n - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + v % 10);
    };
    chiffres(annee, 4, sortie);
    chiffres(mois, 2, sortie + 4);
    chiffres(jour, 2, sortie + 6);
    chiffres(s / 3600, 2, sortie + 8);
    chiffres(s / 60 % 60, 2, sortie + 10);
    chiffres(s % 60, 2, sortie + 12);
    sortie[14] = '\0';
}

} // namespace detail

// Writes the guide: `canaux` channels, programmes from about `debut` to
// `fin` (UTC seconds).
inline GuideGenere ecrireGuideGenere(const QString &chemin, int canaux, std::int64_t origine, std::int64_t debut,
                                     std::int64_t fin, std::int64_t fenetreDebut, std::int64_t fenetreFin)
{
    std::FILE *f = std::fopen(chemin.toLocal8Bit().constData(), "wb");
    if (!f)
        throw std::runtime_error("guide genere: fichier impossible");
    static char tampon[1 << 20];
    std::setvbuf(f, tampon, _IOFBF, sizeof tampon);
    GuideGenere g;
    auto ecrire = [&](const std::string &s) {
        std::fwrite(s.data(), 1, s.size(), f);
        g.octets += std::int64_t(s.size());
    };
    ecrire("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"quelso-tests\">\n");
    for (int c = 0; c < canaux; ++c)
        ecrire("  <channel id=\"chaine-" + std::to_string(c) + ".fr\"><display-name lang=\"fr\">Chaîne "
               + std::to_string(c) + "</display-name></channel>\n");
    constexpr std::int64_t pas = 300;
    const std::int64_t premier = origine + ((debut - origine) / pas) * pas;
    std::uint32_t alea = 12345;
    char heureDebut[16];
    char heureFin[16];
    for (int c = 0; c < canaux; ++c) {
        const std::string canal = "chaine-" + std::to_string(c) + ".fr";
        int numero = 0;
        for (std::int64_t t = premier; t < fin; ++numero) {
            alea = alea * 1664525U + 1013904223U;
            const std::int64_t duree = pas * (4 + std::int64_t(alea >> 16) % 11); // 20 to 70 min
            const std::int64_t suivant = t + duree;
            detail::ecrireHeure(t + 3600, heureDebut);
            detail::ecrireHeure(suivant + 3600, heureFin);
            ecrire(std::string("  <programme start=\"") + heureDebut + " +0100\" stop=\"" + heureFin
                   + " +0100\" channel=\"" + canal + "\">\n    <title lang=\"fr\">Le journal n°"
                   + std::to_string(numero) + " — édition " + std::to_string(c)
                   + "</title>\n    <desc lang=\"fr\">Les informations de la journée : politique, économie, "
                     "culture &amp; sport.</desc>\n    <category lang=\"fr\">Info</category>\n"
                     "  </programme>\n");
            ++g.programmes;
            if (suivant > fenetreDebut && t < fenetreFin)
                ++g.dansLaFenetre;
            t = suivant;
        }
    }
    ecrire("</tv>\n");
    if (std::fclose(f) != 0)
        throw std::runtime_error("guide genere: ecriture impossible");
    return g;
}

} // namespace quelso::test
