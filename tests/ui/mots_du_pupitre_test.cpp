// labels: unit
// The player deck's words and commands for a live channel, a film and an
// episode: which words show, their labels and flags, the neighbour episode
// words across seasons, the words placed in advance, the commands with their
// tooltips, and the traversal they set (start word, Up from outside).
#include "data/demandes/demandes_lecteur.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/mots_du_pupitre.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quelso;

namespace {

// The kind is read through motDuPupitre, so comparisons use the string the QML value carries, not
// the C++ enum. Order is kept, so a word in the wrong place fails as surely as a missing one.
QStringList sortes(const std::vector<PastillePupitre> &mots)
{
    QStringList l;
    for (const PastillePupitre &m : mots)
        l << motDuPupitre(m).sorte();
    return l;
}

// Labels come straight from the PastillePupitre, before any conversion for QML.
QStringList libelles(const std::vector<PastillePupitre> &mots)
{
    QStringList l;
    for (const PastillePupitre &m : mots)
        l << m.libelle;
    return l;
}

// isLive and channelId are set as well as itemType, since the load describes live playback in
// several fields. A new live case should keep them in step.
PlayLoad direct()
{
    PlayLoad c;
    c.itemType = QStringLiteral("live");
    c.itemKey = QStringLiteral("l:7");
    c.isLive = true;
    c.channelId = 7;
    return c;
}

PlayLoad film()
{
    PlayLoad c;
    c.itemType = QStringLiteral("vod");
    c.itemKey = QStringLiteral("v:42");
    return c;
}

// An empty titre leaves e.title at its default instead of storing an empty string. Episodes 1 and
// 2 of EpisodesVoisins rely on this: their tooltips stop at the episode number.
Episode ep(qint64 id, qint64 saison, qint64 numero, const QString &titre = {})
{
    Episode e;
    e.id = id;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(id);
    if (!titre.isEmpty())
        e.title = titre;
    return e;
}

// An episode context placing episode `id` in `liste`.
ContexteDEpisode contexte(const std::vector<Episode> &liste, qint64 id, PlayLoad &charge)
{
    // The load is filled before _refreshUpcoming receives it, and the caller gets it back through
    // the reference, ready for _motsVoisins. The title matters too: an episode titled "Les
    // Voyageurs - Le port" shows as "Le port" because its prefix matches.
    charge.title = QStringLiteral("Les Voyageurs");
    charge.itemType = QStringLiteral("episode");
    charge.episodeId = id;
    charge.itemKey = QStringLiteral("e:%1").arg(id);
    // This lives only until the function returns, while the callers go on reading the returned
    // context.
    DonneesDuLecteur d;
    d.serie = SeriesItem{};
    d.episodes = liste;
    ContexteDEpisode c;
    c._refreshUpcoming(charge, &d, false);
    return c;
}

TEST(MotsDuPupitre, DirectZappable)
{
    // Both languages go through the same assertions: the kinds and their order must stay the same,
    // and only labels and tooltips change.
    for (const bool francais : {true, false}) {
        EntreesDesMots e;
        e.francais = francais;
        e.charge = direct();
        e.canZap = true;
        // The definition becomes the label of the quality word. The second half of the test leaves
        // it unset, and "qualite" disappears from the line.
        e.definition = QStringLiteral("1080p");
        const std::vector<PastillePupitre> mots = _pastilles(e);
        EXPECT_EQ(sortes(mots), (QStringList{"chaines", "sousTitres", "audio", "qualite", "plus"}));
        EXPECT_EQ(libelles(mots), francais ? QStringList({"Chaînes", "Sous-titres", "Audio", "1080p", "Plus"})
                                           : QStringList({"Channels", "Subtitles", "Audio", "1080p", "More"}));
        // After the load come three flags: playing (the first command reads Pause, not Lecture),
        // salon profile, and can zap. The last two numbers are the seek step in seconds and the
        // size of the play command.
        const std::vector<CommandeDuPupitre> c = _commandes(francais, direct(), true, false, true, 10, 30);
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].commande.infobulle, francais ? "Pause  (Espace)" : "Pause  (Space)");
        EXPECT_EQ(c[1].commande.infobulle, francais ? "Chaîne précédente" : "Previous channel");
        EXPECT_EQ(c[2].commande.infobulle, francais ? "Chaîne suivante" : "Next channel");
        // The planned count has to agree with the size of the list _commandes builds: play/pause
        // plus two channel commands makes 3.
        EXPECT_EQ(_commandesDuPlan(direct(), true, false), 3);
    }
    // Without zapping: no Channels word, play/pause alone.
    EntreesDesMots e;
    // canZap and definition keep their defaults here, so both the channel word and the quality
    // word are missing.
    e.charge = direct();
    EXPECT_EQ(sortes(_pastilles(e)), (QStringList{"sousTitres", "audio", "plus"}));
    EXPECT_EQ(_commandes(true, direct(), false, false, false, 10, 30).size(), 1u);
    EXPECT_EQ(_commandesDuPlan(direct(), false, false), 1);

    // The deck opens on Audio; Up from outside lands on the next channel; no bar row.
    ParcoursPupitre p;
    e.canZap = true;
    // With zapping on and no definition the line is chaines, sousTitres, audio, plus, so Audio
    // sits at index 2, the expected start word.
    _recadrerLesMots(p, _pastilles(e));
    _recadrerLesCommandes(p, direct(), true, 3, false);
    EXPECT_EQ(p.motDeDepart, 2);
    // Up from outside has one target, either a word or a command. For a live channel it is command
    // 2, next channel in the order play, previous, next, so the word target stays empty.
    EXPECT_EQ(p.motDuHaut, std::nullopt);
    EXPECT_EQ(p.commandeDuHaut, 2);
    EXPECT_FALSE(p.avecBarre);
}

TEST(MotsDuPupitre, FilmVersionsEtCommandes)
{
    // When libelle is empty the word must be missing, and inerte and infobulle are then not read.
    struct Cas {
        const char *nom;
        std::optional<QString> definition;
        int versions;
        std::optional<QString> libelle; // none: no quality word
        bool inerte;
        QString infobulle;
    };
    // The rule behind the table: more than one version makes the word a chooser, labelled with the
    // definition or else "Version". A single version leaves an inert label if the definition is
    // known, and no word at all if it isn't.
    const Cas cas[] = {
        {"one version, 1080p", QStringLiteral("1080p"), 1, QStringLiteral("1080p"), true, "Qualité de l'image"},
        {"three versions", QStringLiteral("720p"), 3, QStringLiteral("720p"), false, "Choisir la version"},
        {"two versions, no definition", std::nullopt, 2, QStringLiteral("Version"), false, "Choisir la version"},
        {"nothing known", std::nullopt, 1, std::nullopt, false, {}},
    };
    for (const Cas &c : cas) {
        EntreesDesMots e;
        e.charge = film();
        e.definition = c.definition;
        e.versions = c.versions;
        e.vitesse = QStringLiteral("1×");
        const std::vector<PastillePupitre> mots = _pastilles(e);
        // The word is searched by kind because its index depends on which other words are shown.
        const auto q = std::find_if(mots.begin(), mots.end(), [](const PastillePupitre &m) {
            return m.sorte == MotDeLaLigne::qualite;
        });
        // Presence is asserted first, so that inside the branch below both the iterator and
        // c.libelle hold something to dereference.
        ASSERT_EQ(q != mots.end(), c.libelle.has_value()) << c.nom;
        if (q != mots.end()) {
            EXPECT_EQ(q->libelle, *c.libelle) << c.nom;
            EXPECT_EQ(q->inerte, c.inerte) << c.nom;
            EXPECT_TRUE(q->enPilule);
            EXPECT_EQ(q->infobulle, c.infobulle) << c.nom;
            // The variants are the same list whatever label is showing, so they don't depend on
            // the case.
            EXPECT_EQ(q->variantes, variantesDeQualite());
        }
        EXPECT_FALSE(sortes(mots).contains("chaines")) << c.nom;
        EXPECT_TRUE(sortes(mots).contains("vitesse")) << c.nom;
    }
    // Seek commands with the step, outside the salon profile only.
    const std::vector<CommandeDuPupitre> c = _commandes(true, film(), false, false, false, 10, 30);
    // The size is asserted before indexing; a shorter list would make c[1] and c[2] read out of
    // bounds.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].commande.infobulle, "Lecture  (Espace)");
    EXPECT_EQ(c[0].commande.taille, 30);
    EXPECT_EQ(c[1].commande.infobulle, "Reculer de 10 s");
    // The step is signed: 10 passed in gives -10 for the backward command, while its tooltip keeps
    // the positive number.
    EXPECT_EQ(c[1].commande.pas, -10);
    EXPECT_EQ(c[2].commande.infobulle, "Avancer de 10 s");
    EXPECT_EQ(_commandes(false, film(), false, false, false, 30, 30)[2].commande.infobulle, "Forward 30s");
    EXPECT_EQ(_commandes(true, film(), false, true, false, 10, 30).size(), 1u);
    // The flags come in the other order here: can zap first, then salon profile. In _commandes the
    // salon flag precedes the zap flag.
    EXPECT_EQ(_commandesDuPlan(film(), false, true), 1);
    EXPECT_EQ(_commandesDuPlan(film(), false, false), 3);
    // A film's words placed in advance: the quality placeholder alone.
    EXPECT_EQ(sortes(_motsAVenir(true, film())), QStringList{"qualite"});
}

TEST(MotsDuPupitre, EpisodesVoisins)
{
    // The list is in playing order: a special (season 0), two episodes of season 2, then the
    // opening of season 3. This gives a neighbour in the same season, one across a season change
    // and one that is a special.
    const std::vector<Episode> liste = {ep(1, 0, 3), ep(2, 2, 7), ep(3, 2, 8, QStringLiteral("Les Voyageurs - Le port")),
                                        ep(4, 3, 1, QStringLiteral("Départ"))};
    struct Cas {
        const char *nom;
        qint64 joue;
        bool francais;
        QStringList libelles; // of the neighbour words
        QStringList courts;
        QStringList infobulles;
    };
    // A neighbour in the same season is named by its number, one in another numbered season by
    // that season. From episode 3 (S2 E8), the previous word reads "Épisode 7" and the next
    // "Saison 3". A special is the exception: from S2 E7 it reads "Episode 3", and the tooltip
    // says "Special".
    const Cas cas[] = {
        {"next in season 3", 3, true, {"Épisode 7", "Saison 3"}, {"Ép. 7", "S3"},
         {"Épisode précédent · S2 · E7", "Épisode suivant · S3 · E1 · Départ"}},
        {"special before", 2, false, {"Episode 3", "Episode 8"}, {"Ep. 3", "Ep. 8"},
         {"Previous episode · Special · E3", "Next episode · S2 · E8 · Le port"}},
    };
    for (const Cas &c : cas) {
        PlayLoad charge;
        // contexte also fills charge, so this call has to come before charge is used.
        const ContexteDEpisode ctx = contexte(liste, c.joue, charge);
        const std::vector<PastillePupitre> voisins = _motsVoisins(c.francais, charge, &ctx);
        ASSERT_EQ(voisins.size(), 2u) << c.nom;
        QStringList courts;
        QStringList infobulles;
        for (const PastillePupitre &m : voisins) {
            // A missing short label or tooltip becomes an empty string, which then fails the
            // comparison instead of throwing.
            courts << m.libelleCourt.value_or(QString());
            infobulles << m.infobulle.value_or(QString());
        }
        EXPECT_EQ(libelles(voisins), c.libelles) << c.nom;
        EXPECT_EQ(courts, c.courts) << c.nom;
        EXPECT_EQ(infobulles, c.infobulles) << c.nom;

        // The whole line, and the traversal: start on Audio, Up on the next episode.
        EntreesDesMots e;
        e.francais = c.francais;
        e.charge = charge;
        // The entries keep a pointer, so ctx must stay alive until _pastilles has run.
        e.contexte = &ctx;
        e.vitesse = QStringLiteral("1×");
        const std::vector<PastillePupitre> mots = _pastilles(e);
        EXPECT_EQ(sortes(mots),
                  (QStringList{"precedent", "suivant", "episodes", "sousTitres", "audio", "vitesse", "plus"}));
        ParcoursPupitre p;
        _recadrerLesMots(p, mots);
        _recadrerLesCommandes(p, charge, false, 3, true);
        // The two neighbour words and the drawer word push Audio from index 2 to index 4. The
        // start word follows the kind of word, not a fixed position.
        EXPECT_EQ(p.motDeDepart, 4);
        // Index 1 is the next episode. Unlike a live channel, an episode sends Up to a word, so
        // commandeDuHaut is empty below.
        EXPECT_EQ(p.motDuHaut, 1);
        EXPECT_EQ(p.motsQuiAgissent, (std::set<int>{0, 1}));
        EXPECT_EQ(p.commandeDuHaut, std::nullopt);
        EXPECT_TRUE(p.avecBarre);
        EXPECT_TRUE(p.avecOffre);
    }
    // The last episode: a previous word only; placeholders for an episode.
    PlayLoad charge;
    const ContexteDEpisode dernier = contexte(liste, 4, charge);
    // Episode 4 ends the list, so no next word is made. Its previous neighbour is S2 E8, in
    // another season, hence the label "Saison 2".
    EXPECT_EQ(sortes(_motsVoisins(true, charge, &dernier)), QStringList{"precedent"});
    EXPECT_EQ(libelles(_motsVoisins(true, charge, &dernier)), QStringList{"Saison 2"});
    const std::vector<PastillePupitre> avance = _motsAVenir(true, charge);
    EXPECT_EQ(sortes(avance), (QStringList{"precedent", "suivant", "episodes", "qualite"}));
    // A neighbour word can show either an episode number or a season, so the placeholder carries a
    // four-digit number as its label and a two-digit season as its variant.
    EXPECT_EQ(avance[0].libelle, "Épisode 9999");
    EXPECT_EQ(avance[0].variantes, QStringList{"Saison 99"});
    EXPECT_EQ(avance[1].libelleCourt, "Ép. 9999");
    // An episode of an unknown series: no drawer, no neighbours.
    PlayLoad seul = charge;
    // This context never went through _refreshUpcoming, so it knows no series, even though the
    // load still describes episode 4.
    ContexteDEpisode vide;
    EXPECT_FALSE(_tiroirPossible(seul, &vide));
    EXPECT_TRUE(_motsVoisins(true, seul, &vide).empty());
}

TEST(MotsDuPupitre, FormeQml)
{
    EntreesDesMots e;
    e.charge = film();
    e.versions = 2;
    e.vitesse = QStringLiteral("1,5×");
    // Each word as QML reads its fields, by name through the meta-object.
    const auto lu = [](const MotDuPupitre &mot, const char *nom) {
        const QMetaObject &meta = MotDuPupitre::staticMetaObject;
        return meta.property(meta.indexOfProperty(nom)).readOnGadget(&mot);
    };
    for (const PastillePupitre &m : _pastilles(e)) {
        const MotDuPupitre q = motDuPupitre(m);
        EXPECT_EQ(lu(q, "libelle").toString(), m.libelle);
        EXPECT_EQ(lu(q, "enPilule").toBool(), m.enPilule);
        EXPECT_EQ(lu(q, "iconeSeule").toBool(), m.iconeSeule);
        EXPECT_EQ(lu(q, "inerte").toBool(), m.inerte);
        // An absent optional reaches QML as an empty string; QML has no separate "none" to test
        // for.
        EXPECT_EQ(lu(q, "infobulle").toString(), m.infobulle.value_or(QString()));
        EXPECT_EQ(lu(q, "icone").toString(), m.icone.value_or(QString()));
        EXPECT_EQ(lu(q, "variantes").toStringList(), m.variantes);
        EXPECT_TRUE(lu(q, "voisin").toString().isEmpty());
    }
    EXPECT_EQ(sortes(_pastilles(e)), (QStringList{"sousTitres", "audio", "qualite", "vitesse", "plus"}));
    // A neighbour episode, and a word whose panel has columns.
    PastillePupitre suivant;
    // Kind and neighbour are enums in C++, and the checks below expect both as strings on the QML
    // side.
    suivant.sorte = MotDeLaLigne::suivant;
    suivant.voisin = VoisinDEpisode::suivant;
    suivant.libelleCourt = QStringLiteral("Ép. 6");
    EXPECT_EQ(lu(motDuPupitre(suivant), "sorte").toString(), QStringLiteral("suivant"));
    EXPECT_EQ(lu(motDuPupitre(suivant), "voisin").toString(), QStringLiteral("suivant"));
    EXPECT_EQ(lu(motDuPupitre(suivant), "libelleCourt").toString(), QStringLiteral("Ép. 6"));
    PastillePupitre audio;
    // The first row has text on the right and no detail; the second has a detail, nothing on the
    // right, and is set apart. Between them they cover each optional field both present and
    // absent.
    audio.colonnes = {{QStringLiteral("Audio"), {LignePanneau{QStringLiteral("VF"), std::nullopt, QStringLiteral("5.1"),
                                                              true, false, {}},
                                                 LignePanneau{QStringLiteral("VO"), QStringLiteral("Non pris en charge"),
                                                              std::nullopt, false, true, {}}}}};
    // Declared before the columns are read, so the owner is still alive when the action pointers
    // are checked.
    QObject proprietaire;
    const QList<ColonneDePanneau> colonnes =
        lu(motDuPupitre(audio, &proprietaire), "colonnes").value<QList<ColonneDePanneau>>();
    ASSERT_EQ(colonnes.size(), 1);
    EXPECT_EQ(colonnes[0].titre, QStringLiteral("Audio"));
    ASSERT_EQ(colonnes[0].lignes.size(), 2);
    EXPECT_EQ(colonnes[0].lignes[0].aDroite, QStringLiteral("5.1"));
    EXPECT_TRUE(colonnes[0].lignes[0].detail.isEmpty());
    EXPECT_EQ(colonnes[0].lignes[1].detail, QStringLiteral("Non pris en charge"));
    EXPECT_TRUE(colonnes[0].lignes[1].aPart);
    EXPECT_NE(colonnes[0].lignes[0].action, nullptr) << "an owner holds each line's action";
    // Without an owner no action object is attached and the pointer stays null, so a caller that
    // needs the actions has to pass one.
    EXPECT_EQ(motDuPupitre(audio).colonnes[0].lignes[0].action, nullptr);
}

} // namespace
