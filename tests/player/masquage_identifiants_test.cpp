// labels: unit
// Credentials in stream addresses never reach a screen, a trace or an error text.
#include "core/masquage_identifiants.h"

#include <gtest/gtest.h>

using quelso::masquerIdentifiants;

namespace {

// One row of the table: the test's name, the text handed in and the text expected back. Where the
// last two are equal, the row states that the text must come through untouched.
struct Cas {
    const char *nom;
    QString entree;
    QString attendu;
};

// GoogleTest finds this overload through the namespace of Cas and prints the row's name when a
// test fails. Without it, the parameter would be shown as raw bytes.
void PrintTo(const Cas &cas, std::ostream *os) { *os << cas.nom; }

class Masquage : public ::testing::TestWithParam<Cas> {};

// The whole text is compared, so a lost port, a swallowed closing bracket or a changed letter case
// fails a row just as a leaked name does.
TEST_P(Masquage, RemplaceLesIdentifiantsEtGardeLeReste)
{
    EXPECT_EQ(masquerIdentifiants(GetParam().entree), GetParam().attendu);
}

// Several rows sit on either side of a limit: an extension of 6 letters (42.abcdef) is still
// masked, one of 7 (42.abcdefg) is not. The lambda at the end turns nom into the test's name, so a
// new row needs a name that is unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Masquage,
    ::testing::Values(
        Cas{"film_en_fin_de_phrase", "http://h:8080/movie/bob/pw/12.mkv).", "http://h:8080/movie/***/***/12.mkv)."},
        Cas{"direct", "http://h/live/bob/pw/7.ts", "http://h/live/***/***/7.ts"},
        Cas{"serie_mot_cle_en_majuscules", "https://h/SERIES/bob/pw/9.mp4", "https://h/SERIES/***/***/9.mp4"},
        Cas{"mot_cle_plus_loin_dans_le_chemin", "http://h/panel/movie/bob/pw/12.mkv",
            "http://h/panel/movie/***/***/12.mkv"},
        Cas{"trois_segments_numero", "http://h:80/bob/pw/42", "http://h:80/***/***/42"},
        Cas{"trois_segments_extension_6", "http://h/bob/pw/42.abcdef", "http://h/***/***/42.abcdef"},
        Cas{"trois_segments_extension_7", "http://h/bob/pw/42.abcdefg", "http://h/bob/pw/42.abcdefg"},
        Cas{"trois_segments_sans_numero", "http://h/bob/pw/film.mkv", "http://h/bob/pw/film.mkv"},
        // The keyword needs three segments after it; counted with it, the third is no number.
        Cas{"mot_cle_suivi_de_deux", "http://h/movie/bob/pw", "http://h/movie/bob/pw"},
        Cas{"requete", "http://h/get.php?username=bob&type=m3u&Password=pw&output=ts",
            "http://h/get.php?username=***&type=m3u&Password=***&output=ts"},
        Cas{"requete_user_pass", "http://h/x?user=a&pass=b#frag", "http://h/x?user=***&pass=***#frag"},
        Cas{"requete_nom_vide_ou_sans_egal", "http://h/x?=bob&username&pass=", "http://h/x?=bob&username&pass=***"},
        Cas{"requete_valeur_avec_egal", "http://h/x?password=a=b", "http://h/x?password=***"},
        Cas{"informations_utilisateur", "http://bob:pw@h/x", "http://***@h/x"},
        Cas{"informations_et_chemin", "rtsp://bob:pw@h:554/live/bob/pw/3.ts",
            "rtsp://***@h:554/live/***/***/3.ts"},
        Cas{"deux_adresses", "echec de http://h/movie/a/b/1.mkv puis 'https://k/x?pass=z' fin",
            "echec de http://h/movie/***/***/1.mkv puis 'https://k/x?pass=***' fin"},
        Cas{"sans_adresse", "aucune adresse: h/movie/a/b/1", "aucune adresse: h/movie/a/b/1"},
        Cas{"texte_vide", "", ""},
        Cas{"adresse_illisible_inchangee", "http://h:99999999/movie/a/b/1.mkv", "http://h:99999999/movie/a/b/1.mkv"},
        Cas{"ponctuation_finale_gardee", "voir http://h/bob/pw/5.ts]}!", "voir http://h/***/***/5.ts]}!"}),
    [](const ::testing::TestParamInfo<Cas> &info) { return std::string(info.param.nom); });

// The function for a single address is called directly here, without the search through
// surrounding text. The port is written out because rebuilding an address from its parts could
// drop it.
TEST(Masquage, UneUrlSeuleGardeHoteEtPort)
{
    EXPECT_EQ(quelso::masquerUneUrl(QStringLiteral("http://h:8080/movie/bob/pw/12.mkv")),
              QStringLiteral("http://h:8080/movie/***/***/12.mkv"));
}

} // namespace
