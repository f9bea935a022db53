// labels: unit
// The pure rules of tracks and subtitles: quality labels, who paints a
// subtitle, the known engine builds, track scoring, the selected rows and the
// language names.
#include "player/pistes.h"
#include "player/player_service.h"
#include "player/qualite_flux.h"
#include "player/sous_titres.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

using O = std::optional<QString>;

// Spells an absent track name inside a list of names, where it must stay distinct from an empty
// string.
std::optional<QString> rien() { return std::nullopt; }

TEST(QualiteDuFlux, TableDesCas)
{
    // One row of inputs and the labels it must give. An empty brace in an optional column means
    // the value is unknown, which is what lets the words in the track names decide.
    struct Cas {
        const char *nom;
        std::optional<int> canaux;
        QList<O> noms;
        O gamma;
        // Height comes before width, as in the call below, so 1608, 3840 reads as a picture 3840
        // wide.
        std::optional<int> hauteur, largeur;
        // Labels come in a fixed order: definition, dynamic range, then sound. A part that could
        // not be settled is left out rather than shown blank.
        QStringList attendu;
    };
    // Measured values win over words: 576 by 720 stays SD although the name says 4K, and 2
    // channels silence a 7.1 in the name. Either dimension can reach a class, so 1280 x 536 is
    // 720p by its width and 1440 x 1080 is 1080p by its height. A non-empty gamma overrides the
    // names, hence bt.1886 drops HDR, except that DV in a name refines pq to Dolby Vision. Words
    // match whole: 15.1 does not contain 5.1, nor HDR100 an HDR10.
    const QList<Cas> cas{
        {"largeur 4K", {}, {}, {}, 1608, 3840, {"4K"}},
        {"hauteur 1080", {}, {}, {}, 1080, 1440, {"1080p"}},
        {"1280 x 536", {}, {}, {}, 536, 1280, {"720p"}},
        {"720 x 576", {}, {}, {}, 576, 720, {"SD"}},
        {"la taille passe avant les mots", {}, {"FILM 4K"}, {}, 576, 720, {"SD"}},
        {"taille nulle: les mots", {}, {"Film 720p"}, {}, 0, 1280, {"720p"}},
        {"2160p HDR10+", {}, {"Film 2160p HDR10+"}, {}, {}, {}, {"4K", "HDR"}},
        {"souligne", {}, {"Match FULL_HD"}, {}, {}, {}, {"1080p"}},
        {"X264 seul", {}, {"Film X264"}, {}, {}, {}, {}},
        {"noms absents sautes", {}, {rien(), "uhd", rien()}, {}, {}, {}, {"4K"}},
        {"5.1 sans nombre", {}, {"Film 5.1"}, {}, {}, {}, {"5.1"}},
        {"5,1 sans nombre", {}, {"Film 5,1"}, {}, {}, {}, {"5.1"}},
        {"15.1 n est pas 5.1", {}, {"Film 15.1"}, {}, {}, {}, {}},
        {"2 canaux et 7.1", 2, {"Film 7.1"}, {}, {}, {}, {}},
        {"6 canaux", 6, {}, {}, {}, {}, {"5.1"}},
        {"8 canaux", 8, {}, {}, {}, {}, {"7.1"}},
        {"ATMOS et 2 canaux", 2, {"ATMOS"}, {}, {}, {}, {}},
        {"ATMOS et 8 canaux", 8, {"Film Atmos"}, {}, {}, {}, {"Atmos"}},
        {"ATMOS sans nombre", {}, {"ATMOS"}, {}, {}, {}, {"Atmos"}},
        {"pq et DV", {}, {"Film DV"}, "pq", {}, {}, {"Dolby Vision"}},
        {"PQ seul", {}, {}, "PQ", {}, {}, {"HDR"}},
        {"hlg", {}, {}, "hlg", {}, {}, {"HLG"}},
        {"autre gamma malgre HDR", {}, {"Film HDR"}, "bt.1886", {}, {}, {}},
        {"gamma vide: les mots", {}, {"Film HLG"}, "", {}, {}, {"HLG"}},
        {"DOLBY VISION", {}, {"DOLBY VISION"}, {}, {}, {}, {"Dolby Vision"}},
        {"HDR10", {}, {"HDR10"}, {}, {}, {}, {"HDR"}},
        {"HDR100", {}, {"HDR100"}, {}, {}, {}, {}},
        {"tout", 6, {"4K HDR"}, {}, {}, {}, {"4K", "HDR", "5.1"}},
    };
    for (const Cas &c : cas) {
        const QualiteDuFlux q = qualiteDuFlux(c.canaux, c.noms, c.gamma, c.hauteur, c.largeur);
        EXPECT_EQ(q.libelles(), c.attendu) << c.nom << " " << q.texte().toStdString();
    }
}

TEST(QualiteDuFlux, MotsEtTexte)
{
    // With 8 channels the word ATMOS replaces the plain 7.1 label, so the sound part is atmos
    // here.
    const QualiteDuFlux q = qualiteDuFlux(8, {"ATMOS"}, "pq", 2160, 3840);
    EXPECT_EQ(q.motDeDefinition(), QStringLiteral("4K"));
    EXPECT_EQ(q.texte(), QStringLiteral("QualiteDuFlux(DefinitionFlux.uhd, PlageDynamique.hdr, CanauxAudio.atmos)"));
    // A default value has settled nothing: the definition word is absent, not empty, and the text
    // form prints null for the three parts.
    EXPECT_EQ(QualiteDuFlux{}.motDeDefinition(), std::nullopt);
    EXPECT_EQ(QualiteDuFlux{}.texte(), QStringLiteral("QualiteDuFlux(null, null, null)"));
    EXPECT_EQ(motsDeDefinitionPossibles(), (QStringList{"4K", "1080p", "720p", "SD"}));
}

// Shared by two tests below as the exact build string. The lookup also accepts it with spaces
// around it.
const O windowsMpv = QStringLiteral("mpv v0.36.0-403-g652a1dd907");

TEST(SousTitres, BinairesEtCodecs)
{
    // Codec names are trimmed and compared without case before the lookup.
    EXPECT_TRUE(estCodecImage(QStringLiteral("HDMV_PGS_SUBTITLE")));
    EXPECT_TRUE(estCodecImage(QStringLiteral(" dvd_subtitle ")));
    for (const char *c : {"xsub", "dvb_teletext", "dvb_subtitle"})
        EXPECT_TRUE(estCodecImage(QString::fromLatin1(c))) << c;
    EXPECT_FALSE(estCodecImage(QStringLiteral("subrip")));
    EXPECT_FALSE(estCodecImage(std::nullopt));
    // Only some image codecs depend on the build: dvb_subtitle does, while dvd_subtitle is an
    // image codec without that condition.
    EXPECT_TRUE(codecSousCondition(QStringLiteral("DVB_SUBTITLE")));
    EXPECT_FALSE(codecSousCondition(QStringLiteral("dvd_subtitle")));

    const auto windows = binaireLivre(QStringLiteral(" n6.0 "), QStringLiteral(" mpv v0.36.0-403-g652a1dd907"));
    // Fatal on purpose, since the next line dereferences the result.
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->plateforme, QStringLiteral("windows"));
    // The FFmpeg version is the same n6.0 as above, so the mpv string is what tells the two
    // platforms apart.
    EXPECT_EQ(binaireLivre(QStringLiteral("n6.0"), QStringLiteral("mpv v0.36.0-549-g78d43740f5-dirty"))->plateforme,
              QStringLiteral("android"));
    // Both versions must match one known pair. A known mpv with n6.1 or an empty FFmpeg version
    // gives nothing, and so does n6.0 without an mpv version.
    EXPECT_FALSE(binaireLivre(QStringLiteral("n6.1"), windowsMpv));
    EXPECT_FALSE(binaireLivre(QStringLiteral(""), windowsMpv));
    EXPECT_FALSE(binaireLivre(QStringLiteral("n6.0"), std::nullopt));
    EXPECT_FALSE(binaireLivre(QStringLiteral("5.1.9-0+deb12u1"), QStringLiteral("mpv 0.35.1")));

    // A parser is reported missing when three things hold together: a known build, a codec under
    // condition, and the lavf demuxer. The three checks after this one each break a single
    // condition and expect nothing.
    EXPECT_EQ(parseurManquant(windows, QStringLiteral("DVB_subtitle"), QStringLiteral(" LAVF ")),
              QStringLiteral("dvbsub"));
    EXPECT_EQ(parseurManquant(windows, QStringLiteral("dvb_subtitle"), QStringLiteral("mkv")), std::nullopt);
    EXPECT_EQ(parseurManquant(std::nullopt, QStringLiteral("dvb_subtitle"), QStringLiteral("lavf")), std::nullopt);
    EXPECT_EQ(parseurManquant(windows, QStringLiteral("subrip"), QStringLiteral("lavf")), std::nullopt);

    EXPECT_EQ(traceBinaire(std::nullopt, QStringLiteral("5.1.9"), QStringLiteral("mpv 0.35.1")),
              QStringLiteral("pistes: binaire mpv 0.35.1 ffmpeg 5.1.9 inconnu (aucune table, on croit mpv)"));
    EXPECT_EQ(traceBinaire(windows, QStringLiteral("n6.0"), windowsMpv),
              QStringLiteral("pistes: binaire mpv v0.36.0-403-g652a1dd907 ffmpeg n6.0 = livre windows "
                             "(table des capacites appliquee)"));
    // Absent and blank versions both print as a dash.
    EXPECT_EQ(traceBinaire(std::nullopt, std::nullopt, QStringLiteral(" ")),
              QStringLiteral("pistes: binaire - ffmpeg - inconnu (aucune table, on croit mpv)"));
}

TEST(SousTitres, QuiPeintEtCeQueDitLEtat)
{
    const auto windows = binaireLivre(QStringLiteral("n6.0"), windowsMpv);
    // Codecs by track id. The table names the codec of a chosen track when the engine refuses it
    // and so reports no codec of its own, as with track 3 below.
    const QHash<QString, QString> codecs{{"3", "subrip"}, {"4", "dvb_subtitle"}};
    struct Cas {
        const char *nom;
        std::optional<BinaireMpv> binaire;
        // The last two are the track asked for and the track the engine says it has selected. A
        // refusal shows as a difference between them.
        O codec, demuxeur, choisi, moteur;
        EtatSousTitre attendu;
    };
    using R = RenduSousTitre;
    // Expected states read: who paints, engine track, codec, refused track, its codec, demuxer,
    // missing parser. The first three rows differ only in demuxer or build, and only windows with
    // lavf leaves track 4 unpainted. Asking for 3 and getting no, or nothing, is a refusal and
    // keeps 3 with subrip from the table. Asking for no or auto and getting no is not a refusal,
    // so those rows record none. A blank codec becomes an absent one and the program paints.
    const QList<Cas> cas{
        {"dvb sur le binaire windows et lavf", windows, "dvb_subtitle", "lavf", "4", "4",
         {R::aucun, "4", "dvb_subtitle", "4", "dvb_subtitle", "lavf", "dvbsub"}},
        {"dvb sur un autre demuxeur", windows, "dvb_subtitle", "mkv", "4", "4", {R::moteur, "4", "dvb_subtitle", {}, {}, "mkv", {}}},
        {"dvb sans binaire connu", {}, "dvb_subtitle", "lavf", "4", "4", {R::moteur, "4", "dvb_subtitle", {}, {}, "lavf", {}}},
        {"pgs", {}, "hdmv_pgs_subtitle", {}, "2", " 2 ", {R::moteur, "2", "hdmv_pgs_subtitle", {}, {}, {}, {}}},
        {"texte", {}, "subrip", {}, "3", "3", {R::quelso, "3", "subrip", {}, {}, {}, {}}},
        {"refus du moteur", {}, "", {}, "3", "no", {R::aucun, "no", {}, "3", "subrip", {}, {}}},
        {"refus du moteur sans sid", {}, {}, {}, "3", {}, {R::aucun, {}, {}, "3", "subrip", {}, {}}},
        {"eteints", {}, {}, {}, "no", "no", {R::quelso, "no", {}, {}, {}, {}, {}}},
        {"rien de choisi", {}, {}, {}, "auto", "no", {R::quelso, "no", {}, {}, {}, {}, {}}},
        {"codec vide", {}, " ", {}, "3", "3", {R::quelso, "3", {}, {}, {}, {}, {}}},
    };
    for (const Cas &c : cas) {
        const EtatSousTitre e = releveSousTitre(c.binaire, c.codec, codecs, c.demuxeur, c.choisi, c.moteur);
        EXPECT_EQ(e, c.attendu) << c.nom << ": " << e.trace().toStdString();
    }

    // Before the engine has reported anything, text may be shown. It is a track id of no, even
    // with a space before it, or another painter that forbids it.
    EXPECT_TRUE(EtatSousTitre{}.texteAffichable());
    EXPECT_EQ(EtatSousTitre{}.trace(), QStringLiteral("sid=- codec=- rendu=quelso"));
    EXPECT_FALSE((EtatSousTitre{.sid = QStringLiteral(" no")}).texteAffichable());
    EXPECT_FALSE((EtatSousTitre{.rendu = R::moteur, .sid = QStringLiteral("2")}).texteAffichable());
    EXPECT_EQ(texteDeRendu(R::aucun), QStringLiteral("RenduSousTitre.aucun"));
}

TEST(Pistes, IndiceDeLaPisteVoulue)
{
    // Three parallel lists: one index describes one track, and that index is the result, with -1
    // for no match. The first two entries are the pseudo-tracks.
    const QStringList ids{"auto", "no", "1", "2", "3"};
    const QStringList langues{"", "", "eng", "fre", "fre"};
    const QStringList titres{"", "", "", "Commentaires", "VF"};
    struct Cas {
        const char *nom;
        O id, langue, titre;
        int attendu;
    };
    // Title outweighs id: index 3 matches id 2 and fre, index 4 matches fre and VF, and 4 wins. On
    // a tie the lowest index is kept. Titles ignore case, languages do not. An empty wanted title
    // must not count as a match, or the tracks with empty titles would be picked instead of -1.
    const QList<Cas> cas{
        {"le titre et la langue battent l id", "2", "fre", "VF", 4},
        {"titre sans egard a la casse", {}, {}, "vf", 4},
        {"la langue compte la casse", {}, "FRE", {}, -1},
        {"egalite: la premiere", {}, "fre", {}, 3},
        {"l id seul", "1", {}, {}, 2},
        {"no choisit la pseudo-piste", "no", {}, {}, 1},
        {"auto n est candidate que voulue", "auto", {}, {}, 0},
        {"rien ne correspond", "9", "jpn", "VO", -1},
        {"titre vide ignore", "9", {}, "", -1},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(PlayerService::indiceDePisteVoulue(ids, langues, titres, c.id, c.langue, c.titre), c.attendu)
            << c.nom;
}

TEST(Pistes, LignesChoisies)
{
    const PisteMoteur a1{.id = "1", .type = "audio"}, a2{.id = "2", .type = "audio"};
    const QList<PisteMoteur> tout{{.id = "auto"}, {.id = "no"}, a1, a2};
    // Audio rows drop both pseudo-tracks, whereas subtitle rows keep no because turning them off
    // is a choice. The subtitle list is filtered by id, not type, so a1 and a2 stay in it.
    EXPECT_EQ(pistesAudioChoisissables(tout), (QList<PisteMoteur>{a1, a2}));
    EXPECT_EQ(sousTitresChoisissables(tout), (QList<PisteMoteur>{{.id = "no"}, a1, a2}));

    // With no choice made, the engine's id marks the row. An engine answer of auto can be resolved
    // only when a single track exists; with two, no row is marked.
    EXPECT_EQ(idAudioEffectif(std::nullopt, {a1, a2}, "2"), QStringLiteral("2"));
    EXPECT_EQ(idAudioEffectif(std::nullopt, {a1}, "auto"), QStringLiteral("1"));
    EXPECT_EQ(idAudioEffectif(std::nullopt, {a1, a2}, "auto"), std::nullopt);
    // A choice that names a listed track wins over the engine's answer, after trimming. Track 7 is
    // not listed, and the engine's no is no audio row, so nothing is marked.
    EXPECT_EQ(idAudioEffectif(QStringLiteral(" 2 "), {a1, a2}, "auto"), QStringLiteral("2"));
    EXPECT_EQ(idAudioEffectif(QStringLiteral("7"), {a1, a2}, "no"), std::nullopt);
    EXPECT_EQ(idAudioEffectif(QStringLiteral("auto"), {a1}, "auto"), QStringLiteral("1"));

    // When the second id equals the first, the marked row falls back to no; a different or absent
    // second id leaves the first one marked.
    EXPECT_EQ(idSousTitreEffectif("3", QStringLiteral("3")), QStringLiteral("no"));
    EXPECT_EQ(idSousTitreEffectif("3", QStringLiteral("2")), QStringLiteral("3"));
    EXPECT_EQ(idSousTitreEffectif("3", std::nullopt), QStringLiteral("3"));
}

TEST(Pistes, NomsDesLangues)
{
    // The first argument is the language the name is written in; the code itself is trimmed and
    // matched without case.
    EXPECT_EQ(nomDeLangue("fr", QStringLiteral(" ENG ")), QStringLiteral("Anglais"));
    EXPECT_EQ(nomDeLangue("en", QStringLiteral(" ENG ")), QStringLiteral("English"));
    EXPECT_EQ(nomDeLangue("fr", QStringLiteral("nld")), QStringLiteral("Néerlandais"));
    EXPECT_EQ(nomDeLangue("en", QStringLiteral("zho")), QStringLiteral("Chinese"));
    // The code und means undetermined in ISO 639, so it has no name, just like an empty or absent
    // code.
    EXPECT_EQ(nomDeLangue("fr", QStringLiteral("und")), std::nullopt);
    EXPECT_EQ(nomDeLangue("fr", QStringLiteral("")), std::nullopt);
    EXPECT_EQ(nomDeLangue("fr", std::nullopt), std::nullopt);
    // Words a title may use for the language: its French, English and native names, in lower case.
    EXPECT_EQ(motsDeTitre(QStringLiteral("ger")), (QStringList{"allemand", "german", "deutsch"}));

    // The result is an index into the original text, just past the matched word, so the caller can
    // cut there. Case and accents are ignored: the eight letters of FRANÇAIS give 8.
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("FRANÇAIS - AC3"), QStringLiteral("francais")), 8);
    // A combining mark folds to nothing and is skipped after the word.
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("Francais\u0301 x"), QStringLiteral("francais")), 9);
    // The mark may also sit inside the word; it is stepped over but still counted, hence 9.
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("Fran\u0327cais"), QStringLiteral("francais")), 9);
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("Fr"), QStringLiteral("francais")), std::nullopt);
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("VF"), QStringLiteral("francais")), std::nullopt);
    // This matches a beginning, not a whole word: the y after French does not prevent a match
    // ending at 6.
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("Frenchy"), QStringLiteral("french")), 6);
    EXPECT_EQ(finDuDebutReplie(QStringLiteral("x"), QString()), std::nullopt);
}

} // namespace
