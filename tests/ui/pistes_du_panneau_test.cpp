// labels: unit
// The track panel's columns and the readable names of tracks, in French and
// English.
#include "features/player/pistes_du_panneau.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// The rows give the language first and the title second, while nomDePisteEnClair takes the title
// before the language, so mind the swap when adding a case. The code gives the main name, words of
// the title that merely repeat the language drop out, and what remains goes in brackets: "fre"
// with "FRANÇAIS - AC3" leaves "AC3", hence "Français (AC3)".
TEST(PistesDuPanneau, NomsEnClair)
{
    struct Cas {
        std::optional<QString> langue, titre;
        QString fr, en;
    };
    // Handed back as it stands, in both languages, when a track has neither title nor language.
    // One of the two is enough to avoid it: the unknown code "xyz" still reads "XYZ".
    const QString repli = QStringLiteral("Piste 4");
    const QList<Cas> table{
        {"fre", "FRANÇAIS - AC3", "Français (AC3)", "French (AC3)"},
        {"eng", "English", "Anglais", "English"},
        {"fre", "VFQ", "Français (VFQ)", "French (VFQ)"},
        {"und", "Commentaires", "Commentaires (und)", "Commentaires (und)"},
        {"fre", "French -", "Français", "French"},
        {"eng", "English [SDH]", "Anglais (SDH)", "English (SDH)"},
        {"ger", "Deutsch: Kommentar", "Allemand (Kommentar)", "German (Kommentar)"},
        {"fre", "  ", "Français", "French"},
        {"xyz", std::nullopt, "XYZ", "XYZ"},
        {std::nullopt, "Director", "Director", "Director"},
        {std::nullopt, std::nullopt, repli, repli},
    };
    for (const Cas &c : table) {
        EXPECT_EQ(nomDePisteEnClair("fr", c.titre, c.langue, repli), c.fr) << c.titre.value_or("-").toStdString();
        EXPECT_EQ(nomDePisteEnClair("en", c.titre, c.langue, repli), c.en) << c.titre.value_or("-").toStdString();
    }
}

TEST(PistesDuPanneau, ColonnesAvecUnSousTitreRefuse)
{
    const QList<PisteMoteur> audios{{.id = "auto"},
                                    {.id = "no"},
                                    {.id = "1", .type = "audio", .titre = "VF", .langue = "fre"},
                                    {.id = "2", .type = "audio", .langue = "eng"}};
    // Both lists start with the entries "auto" and "no". The audio column shows neither, so four
    // entries give two lines; the subtitle column turns "no" into its first line, drops "auto" and
    // ends with the extra setting, which makes four lines.
    const QList<PisteMoteur> sous{{.id = "auto"},
                                  {.id = "no"},
                                  {.id = "3", .type = "sub", .titre = "<b>Forcés</b>", .langue = "fre"},
                                  {.id = "4", .type = "sub"}};
    QStringList actions;
    auto audio = [&](const PisteMoteur &p) { actions << "audio " + p.id; };
    auto sousTitre = [&](const PisteMoteur &p) { actions << "st " + p.id; };
    LignePanneau reglage{.libelle = QStringLiteral("Décalage"), .aPart = true};

    struct Attendu {
        QString langue, audio, sous, aucun, note, unique;
    };
    for (const Attendu &a : {Attendu{"fr", "AUDIO", "SOUS-TITRES", "Aucun", "Non pris en charge", "Piste unique"},
                             Attendu{"en", "AUDIO", "SUBTITLES", "Off", "Not supported", "Single track"}}) {
        // The engine plays audio 2 while the player still says "auto"; the
        // engine refused subtitle 3.
        const auto c = colonnesDesPistes(QStringLiteral("2"), "auto", "3", QStringLiteral("3"), a.langue, audio,
                                         sousTitre, audios, sous, {reglage});
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].titre, a.audio);
        ASSERT_EQ(c[0].lignes.size(), 2u);
        EXPECT_EQ(c[0].lignes[0].libelle, a.langue == "fr" ? "Français (VF)" : "French (VF)");
        EXPECT_FALSE(c[0].lignes[0].choisie);
        // The engine's own id, "2", decides the mark, since "auto" names no line of the column.
        EXPECT_TRUE(c[0].lignes[1].choisie);
        EXPECT_FALSE(c[0].lignes[1].aPart);

        EXPECT_EQ(c[1].titre, a.sous);
        ASSERT_EQ(c[1].lignes.size(), 4u);
        EXPECT_EQ(c[1].lignes[0].libelle, a.aucun);
        // Subtitle 3 is both the requested and the refused one, so the mark falls back on the line
        // for no subtitles.
        EXPECT_TRUE(c[1].lignes[0].choisie);
        EXPECT_EQ(c[1].lignes[1].libelle, (a.langue == "fr" ? "Français" : "French") + QStringLiteral(" (<b>Forcés</b>)"));
        EXPECT_FALSE(c[1].lignes[1].choisie);
        EXPECT_EQ(c[1].lignes[1].detail, a.note);
        EXPECT_EQ(c[1].lignes[2].libelle, a.unique);
        EXPECT_EQ(c[1].lignes[2].detail, std::nullopt);
        EXPECT_EQ(c[1].lignes[3].libelle, QStringLiteral("Décalage"));
        EXPECT_TRUE(c[1].lignes[3].aPart);

        // The list outlives the pass: without this the English pass would find the three French
        // entries ahead of its own.
        actions.clear();
        c[0].lignes[0].action();
        c[1].lignes[0].action();
        // A refused track keeps its action, so its line still sends the request.
        c[1].lignes[1].action();
        EXPECT_EQ(actions, (QStringList{"audio 1", "st no", "st 3"}));
    }
}

} // namespace
