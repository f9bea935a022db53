// labels: unit
// The playlist reader: entries, attributes and titles of messy real-world
// lines; identifiers and kinds from addresses; episodes from names; the same
// entries whatever the chunks the body arrives in; the real playlists of
// tests/samples.
#include "data/import/m3u.h"
#include "support/dossier_temporaire.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

std::string s_(const QString &t) { return t.toStdString(); }
std::string s_(const std::optional<QString> &t) { return t ? t->toStdString() : "<rien>"; }

QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << s_(chemin);
    return f.readAll();
}

std::vector<M3uEntry> parMorceaux(const QByteArray &corps, qsizetype taille)
{
    LecteurM3u l;
    for (qsizetype i = 0; i < corps.size(); i += taille)
        l.ajouter(QByteArrayView(corps).sliced(i, std::min(taille, corps.size() - i)));
    l.finir();
    const EntreesM3u entrees = l.prendreEntrees();
    return {entrees.begin(), entrees.end()};
}

} // namespace

TEST(LecteurM3u, LignesDInformationEtTitres)
{
    struct Cas {
        const char *nom;
        QString texte;
        QString titre, url;
        std::optional<QString> tvgId, logo, groupe;
        std::optional<QString> agent = {}, referent = {};
    };
    const std::vector<Cas> cas{
        {"entree simple", "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",Channel 1\nhttp://h/live/1.ts\n",
         "Channel 1", "http://h/live/1.ts", "a", {}, "News"},
        {"virgules du titre gardees",
         "#EXTINF:-1 tvg-logo=\"http://l/x,y.png\",Nom, avec, virgules\nhttp://h/2\n", "Nom, avec, virgules",
         "http://h/2", {}, "http://l/x,y.png", {}},
        {"virgule finale: tvg-name", "#EXTINF:-1 tvg-name=\"  Nom TVG  \",\nhttp://h/3\n", "Nom TVG", "http://h/3"},
        {"virgule finale sans tvg-name", "#EXTINF:-1 tvg-id=\"x\",   \nhttp://h/4\n", "Sans titre", "http://h/4", "x"},
        {"sans virgule", "#EXTINF:-1 tvg-id=\"x\"\nhttp://h/5\n", "Sans titre", "http://h/5", "x"},
        {"directives entre l'information et l'adresse",
         "#EXTINF:-1,Chaine\n#EXTVLCOPT:http-user-agent=Foo\n#EXTGRP:Sport\n\nhttp://h/6\n", "Chaine", "http://h/6",
         {}, {}, {}, "Foo"},
        // The stream options of an entry: the attribute, then option lines
        // that override it, values read to the end of the line.
        {"attribut user-agent", "#EXTINF:-1 User-Agent=\" Mozilla/5.0 (iPhone) \",T\nhttp://h/16", "T", "http://h/16",
         {}, {}, {}, "Mozilla/5.0 (iPhone)"},
        {"deux lignes d'options sous l'attribut",
         "#EXTINF:-1 user-agent=\"Attr\",T\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11; Linux x86_64) = ok\r\n"
         "#EXTVLCOPT:HTTP-Referrer= https://r.example/a?b=c \nhttp://h/17",
         "T", "http://h/17", {}, {}, {}, "Mozilla/5.0 (X11; Linux x86_64) = ok", "https://r.example/a?b=c"},
        {"options avant l'information, referer a l'anglaise",
         "#EXTVLCOPT:http-referer=https://r.example/\n#EXTINF:-1,T\nhttp://h/18", "T", "http://h/18", {}, {}, {}, {},
         "https://r.example/"},
        {"options vides, inconnues ou sans valeur ignorees",
         "#EXTINF:-1 user-agent=\"\",T\n#EXTVLCOPT:http-user-agent=\n#EXTVLCOPT:network-caching=1000\n"
         "#EXTVLCOPT:http-referrer\n#EXTVLCOPT :http-referrer=x\nhttp://h/19",
         "T", "http://h/19"},
        {"noms d'attributs sans casse, valeurs rognees, vides ignorees, la derniere gagne",
         "#EXTINF:-1 TVG-ID=\" id1 \" tvg-logo=\"\" Group-Title=\"A\" group-title=\"B\",T\nhttp://h/7",
         "T", "http://h/7", "id1", {}, "B"},
        {"CRLF, BOM et blancs", "\xEF\xBB\xBF#EXTM3U\r\n\r\n  #EXTINF:-1 ,  Titre  \r\n  http://h/8  \r\n", "Titre",
         "http://h/8"},
        {"fins de ligne CR seules", "#EXTM3U\r#EXTINF:-1,Mac\rhttp://h/9\r", "Mac", "http://h/9"},
        {"sans #EXTM3U", "#EXTINF:0,Seul\nhttp://h/10", "Seul", "http://h/10"},
        {"second bloc d'attributs apres la virgule",
         "#EXTINF:-1 tvg-id=\"\" group-title=\"\",group-title=\"Special\",TVB J2\nhttp://h/11", "TVB J2",
         "http://h/11", {}, {}, "Special"},
        {"guillemet non ferme", "#EXTINF:-1 tvg-id=\"a\" x=\"sans fin,Titre\nhttp://h/12", "Titre", "http://h/12",
         "a"},
        {"nom d'attribut hors ASCII ignore", "#EXTINF:-1 tvg-idé=\"v\",T\nhttp://h/13", "T", "http://h/13"},
        // Blanks outside ASCII are trimmed like the others; other characters
        // outside ASCII at an edge are kept.
        {"blancs hors ASCII rognes",
         u"#EXTINF:-1 tvg-id=\"\u00A0id\u3000\" group-title=\"\u2003\uFEFF\",\u2028Été\u202F\u00A0\n"
         u"\u3000http://h/14\u205F\n"_qs,
         u"Été"_qs, "http://h/14", "id"},
        {"autres caracteres hors ASCII gardes aux bords", u"#EXTINF:-1 tvg-logo=\"\u200Bl\u00E9\",\u200B臺\nhttp://h/15é"_qs,
         u"\u200B臺"_qs, u"http://h/15é"_qs, {}, u"\u200Blé"_qs},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const QList<M3uEntry> e = parseM3u(c.texte);
        ASSERT_EQ(e.size(), 1);
        EXPECT_EQ(s_(e[0].name), s_(c.titre));
        EXPECT_EQ(s_(e[0].url), s_(c.url));
        EXPECT_EQ(s_(e[0].tvgId), s_(c.tvgId));
        EXPECT_EQ(s_(e[0].logo), s_(c.logo));
        EXPECT_EQ(s_(e[0].group), s_(c.groupe));
        EXPECT_EQ(s_(e[0].userAgent), s_(c.agent));
        EXPECT_EQ(s_(e[0].referrer), s_(c.referent));
    }
}

TEST(LecteurM3u, AdressesEtInformationsOrphelines)
{
    // Two addresses after one information line: the second is skipped; an
    // information line without address is replaced by the next one.
    const QList<M3uEntry> e = parseM3u(u"http://h/orpheline\n#EXTINF:-1,A\nhttp://h/a\nhttp://h/a2\n"
                                       u"#EXTINF:-1,Perdue\n#EXTINF:-1,B\nhttp://h/b\n#EXTINF:-1,Fin");
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(s_(e[0].name), "A");
    EXPECT_EQ(s_(e[0].url), "http://h/a");
    EXPECT_EQ(s_(e[1].name), "B");
    EXPECT_TRUE(parseM3u(u"#EXTM3U\n").isEmpty());
    EXPECT_TRUE(parseM3u(u"").isEmpty());
}

TEST(LecteurM3u, LesOptionsDeFluxRestentALeurEntree)
{
    // Options belong to the next address only: never to the entry after it,
    // nor to an entry past an address that had no information line.
    const QList<M3uEntry> e = parseM3u(u"#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=UA-A\nhttp://h/a\n"
                                       u"#EXTINF:-1,B\nhttp://h/b\n"
                                       u"#EXTVLCOPT:http-referrer=https://orpheline/\nhttp://h/orpheline\n"
                                       u"#EXTINF:-1,C\nhttp://h/c\n"
                                       u"#EXTINF:-1 user-agent=\"UA-D\",D\n#EXTVLCOPT:http-referrer=https://d/\nhttp://h/d\n");
    ASSERT_EQ(e.size(), 4);
    const std::vector<std::pair<std::string, std::string>> attendus{
        {"UA-A", "<rien>"}, {"<rien>", "<rien>"}, {"<rien>", "<rien>"}, {"UA-D", "https://d/"}};
    for (qsizetype i = 0; i < e.size(); ++i) {
        EXPECT_EQ(s_(e[i].userAgent), attendus[std::size_t(i)].first) << s_(e[i].name);
        EXPECT_EQ(s_(e[i].referrer), attendus[std::size_t(i)].second) << s_(e[i].name);
    }
}

TEST(LecteurM3u, IdentifiantsEtGenres)
{
    EXPECT_EQ(s_(fnv1a64Hex(u"abc")), "e71fa2190541574b");
    EXPECT_EQ(s_(streamIdM3u(u"abc")), "m3ue71fa2190541574b");
    // Over UTF-16 code units, a surrogate pair as two units.
    EXPECT_EQ(s_(fnv1a64Hex(u"é")), "af64644c8602d3a4");
    EXPECT_EQ(s_(fnv1a64Hex(u"😀")), "e5e45a0a241b88d8");
    EXPECT_EQ(s_(fnv1a64Hex(u"http://h/movie/Été.mkv")), "bf2b1a79fec39445");

    EXPECT_EQ(kindDeM3u(u"http://h/MOVIE/u/p/1.mkv"), M3uKind::movie);
    EXPECT_EQ(kindDeM3u(u"http://h/series/u/p/1.mkv"), M3uKind::seriesEpisode);
    EXPECT_EQ(kindDeM3u(u"http://h/movie/series/1"), M3uKind::movie);
    EXPECT_EQ(kindDeM3u(u"http://h/movies/1"), M3uKind::live);
    EXPECT_EQ(s_(texteDeM3uKind(M3uKind::seriesEpisode)), "M3uKind.seriesEpisode");
}

TEST(LecteurM3u, EpisodesLusDansLesNoms)
{
    struct Cas {
        QString nom;
        int saison, episode;
        QString titre;
    };
    const std::vector<Cas> cas{
        {"Show S01E02", 1, 2, "Show  "},         {"Show s1 e2", 1, 2, "Show  "},
        {"Show S01 - E02", 1, 2, "Show  "},      {"Show S01·E02 Pilote", 1, 2, "Show   Pilote"},
        {"Show", 1, 0, "Show"},                  {"ShowS01E02", 1, 0, "ShowS01E02"},
        {"Show S123E4567", 123, 4567, "Show  "}, {"Show S1E12345", 1, 0, "Show S1E12345"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(s_(c.nom));
        const EpisodeDuNom e = episodeDuNom(c.nom);
        EXPECT_EQ(e.saison, c.saison);
        EXPECT_EQ(e.episode, c.episode);
        EXPECT_EQ(s_(e.titreDeSerie), s_(c.titre));
    }
}

TEST(LecteurM3u, LesMorceauxNeChangentRien)
{
    // Lines, CRLF pairs and UTF-8 sequences cut across chunks.
    QByteArray corps = "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 group-title=\"Télé\",Été à Paris\r\nhttp://h/1\r\n"
                       "#EXTINF:-1,Sans fin de ligne\nhttp://h/2";
    for (const QString &nom : {QStringLiteral("iptv-org_channels-us_2021-06-18_crlf.m3u"),
                               QStringLiteral("iptv-org_channels-hk_2019-08-10_malformed.m3u")})
        corps += "\n" + lire(test::donneeDeTest(QStringLiteral("m3u/") + nom));
    const std::vector<M3uEntry> entier = parMorceaux(corps, corps.size());
    ASSERT_EQ(entier.size(), 2u + 3492u + 46u);
    EXPECT_EQ(s_(entier[0].name), "Été à Paris");
    EXPECT_EQ(s_(entier[0].group), "Télé");
    for (const qsizetype taille : {1, 2, 7, 4093}) {
        SCOPED_TRACE(taille);
        EXPECT_TRUE(parMorceaux(corps, taille) == entier);
    }
    // Malformed bytes are replaced as a whole-body decoding replaces them,
    // also when a sequence is cut by a chunk.
    const std::vector<M3uEntry> abime = parMorceaux("#EXTINF:-1,A\xC3\nhttp://h/\xE2\x82", 1);
    ASSERT_EQ(abime.size(), 1u);
    EXPECT_EQ(abime[0].name, QStringLiteral("A\uFFFD"));
    EXPECT_EQ(abime[0].url, QString::fromUtf8("http://h/\xE2\x82"));
    EXPECT_TRUE(abime[0].url.endsWith(u'\uFFFD'));
}

TEST(LecteurM3u, OctetsMalFormesDansLesAttributsEtTitresGeants)
{
    // Malformed bytes anywhere on the line are replaced before it is read: a
    // broken sequence never swallows the quote or the comma after it.
    const std::vector<M3uEntry> abime = parMorceaux(
        "#EXTINF:-1 tvg-id=\"a\xFF\" tvg-logo=\"\xC3\" group-title=\"G\xE2\x82\",\xF0\x9F,T\xED\xA0\x80\n"
        "http://h/\xC0\xAF\n",
        4096);
    ASSERT_EQ(abime.size(), 1u);
    EXPECT_EQ(s_(abime[0].tvgId), "a\uFFFD");
    EXPECT_EQ(s_(abime[0].logo), "\uFFFD");
    EXPECT_EQ(abime[0].group, QString::fromUtf8("G\xE2\x82"));
    EXPECT_EQ(abime[0].name, QString::fromUtf8("\xF0\x9F,T\xED\xA0\x80"));
    EXPECT_EQ(abime[0].url, QString::fromUtf8("http://h/\xC0\xAF"));

    // An entry larger than a block of texts gets one of its own, between two
    // ordinary ones.
    const QByteArray geant(9 << 20, 'x');
    const std::vector<M3uEntry> e =
        parMorceaux("#EXTINF:-1,A\nhttp://h/a\n#EXTINF:-1," + geant + "\nhttp://h/g\n#EXTINF:-1,B\nhttp://h/b\n", 65536);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(s_(e[0].name), "A");
    EXPECT_EQ(e[1].name.size(), geant.size());
    EXPECT_EQ(s_(e[1].url), "http://h/g");
    EXPECT_EQ(s_(e[2].name), "B");
}

TEST(LecteurM3u, GroupesRepetesEtEntreesAjouteesAlaMain)
{
    // Group titles in runs, back to an earlier one, absent and empty.
    const QList<M3uEntry> e = parseM3u(u"#EXTINF:-1 group-title=\"A\",1\nu1\n#EXTINF:-1 group-title=\"A\",2\nu2\n"
                                       u"#EXTINF:-1 group-title=\"Bé\",3\nu3\n#EXTINF:-1,4\nu4\n"
                                       u"#EXTINF:-1 group-title=\"A\",5\nu5\n#EXTINF:-1 group-title=\"\",6\nu6\n"
                                       u"#EXTINF:-1 group-title=\"Bé\",7\nu7\n");
    const std::vector<std::string> attendus{"A", "A", "Bé", "<rien>", "A", "<rien>", "Bé"};
    ASSERT_EQ(e.size(), qsizetype(attendus.size()));
    for (std::size_t i = 0; i < attendus.size(); ++i)
        EXPECT_EQ(s_(e[qsizetype(i)].group), attendus[i]) << i;

    // Entries added one by one read back as they were given.
    EntreesM3u entrees;
    const std::vector<M3uEntry> donnees{{u"Été"_qs, "http://h/1", "id", {}, "G"},
                                        {"", "", {}, u"logo é"_qs, {}, u"Agent é"_qs, {}},
                                        {"N", "http://h/3", "", "", ""},
                                        {"O", "http://h/4", {}, {}, {}, {}, "https://r/"}};
    for (const M3uEntry &d : donnees)
        entrees.push_back(d);
    ASSERT_EQ(entrees.size(), donnees.size());
    for (std::size_t i = 0; i < donnees.size(); ++i)
        EXPECT_TRUE(entrees[i] == donnees[i]) << i;
}

TEST(LecteurM3u, DebutDUnCorpsQuiNEstPasUneListe)
{
    LecteurM3u l;
    const QByteArray page = "\n\n   <!DOCTYPE html>\r\n<html>\t\t<head><title>Compte   expiré</title></head>\n<body>"
                            + QByteArray(500, 'x') + "</body></html>";
    for (qsizetype i = 0; i < page.size(); i += 3)
        l.ajouter(QByteArrayView(page).sliced(i, std::min<qsizetype>(3, page.size() - i)));
    l.finir();
    EXPECT_FALSE(l.ressembleAUneListe());
    EXPECT_EQ(l.octets(), page.size());
    EXPECT_TRUE(l.debut().startsWith(u"<!DOCTYPE html> <html> <head><title>Compte expiré</title></head> <body>xxx"))
        << s_(l.debut());
    EXPECT_EQ(l.debut().size(), 400);

    LecteurM3u marque;
    marque.ajouter("<html>#EXTI");
    marque.ajouter("NF</html>");
    marque.finir();
    EXPECT_TRUE(marque.ressembleAUneListe());
}

TEST(LecteurM3u, ListesReelles)
{
    // Entries, distinct non-empty groups and first entry, from a literal
    // reading of the files (the reader's rules applied by hand).
    struct Cas {
        const char *fichier;
        std::size_t entrees;
        int groupes;
        QString premier;
        // Entries with a user agent of their own (an option line, or the
        // attribute its option line repeats).
        int agents;
    };
    const std::vector<Cas> cas{
        {"iptv-org_channels-hk_2019-08-10_malformed.m3u", 46, 2, u"BabyFirst臺灣"_qs, 0},
        // 1,755 information lines: one has no address (the next replaces it).
        {"iptv-org_channels-unsorted_2020-01-30_extgrp.m3u", 1754, 33, u"LTV1"_qs, 0},
        {"iptv-org_channels-us_2021-06-18_crlf.m3u", 3492, 28, u"11 MyTV (KOTR-LD) (480i)"_qs, 14},
        {"iptv-org_streams-ru_2023-01-31.m3u", 319, 0, u"1HD Music Television (404p) [Not 24/7]"_qs, 53},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.fichier);
        const QByteArray corps = lire(test::donneeDeTest(QStringLiteral("m3u/") + QString::fromUtf8(c.fichier)));
        const std::vector<M3uEntry> e = parMorceaux(corps, 65536);
        ASSERT_EQ(e.size(), c.entrees);
        QStringList groupes;
        int agents = 0;
        for (const M3uEntry &x : e) {
            EXPECT_FALSE(x.url.isEmpty());
            EXPECT_FALSE(x.url.startsWith(u'#'));
            if (x.group && !groupes.contains(*x.group))
                groupes.append(*x.group);
            if (x.userAgent) {
                ++agents;
                EXPECT_TRUE(x.userAgent->startsWith(u"Mozilla/5.0 ")) << s_(*x.userAgent);
            }
        }
        EXPECT_EQ(groupes.size(), c.groupes);
        EXPECT_EQ(agents, c.agents);
        EXPECT_EQ(s_(e.front().name), s_(c.premier));
    }
}
