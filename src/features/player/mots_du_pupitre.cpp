#include "features/player/mots_du_pupitre.h"

#include "features/player/rive_lecteur.h"
#include "l10n/gen/app_localizations.h"
#include "player/qualite_flux.h"

namespace quelso {

namespace {

// Live media never counts as an episode here, even when its item type says so.
bool episodeHorsDirect(const PlayLoad &charge)
{
    return !charge.isLive && charge.itemType == u"episode";
}

// Sets the direction and the kind together; motsDuPlan matches on the kind and then looks at
// `voisin`, so the two must agree.
PastillePupitre motVoisin(VoisinDEpisode sens)
{
    PastillePupitre m;
    m.voisin = sens;
    m.sorte = sens == VoisinDEpisode::precedent ? MotDeLaLigne::precedent : MotDeLaLigne::suivant;
    return m;
}

// Shared by the drawn and the planned words, so the room kept for this word is exactly the room it
// takes.
PastillePupitre motDesEpisodes(bool francais)
{
    PastillePupitre m;
    m.sorte = MotDeLaLigne::episodes;
    m.icone = QStringLiteral("format_list_bulleted");
    m.libelle = textes(francais).playerEpisodes();
    m.ouvreLesSuivants = true;
    return m;
}

} // namespace

QStringList variantesDeQualite()
{
    return motsDeDefinitionPossibles() << QStringLiteral("Version");
}

bool _tiroirPossible(const PlayLoad &charge, const ContexteDEpisode *contexte)
{
    // The null test on `contexte` must stay ahead of the two calls through it.
    return episodeHorsDirect(charge) && contexte && contexte->_serie() && !contexte->_episodes().empty();
}

std::vector<PastillePupitre> _motsVoisins(bool francais, const PlayLoad &charge, const ContexteDEpisode *contexte)
{
    std::vector<PastillePupitre> mots;
    if (!episodeHorsDirect(charge) || !contexte)
        return mots;
    const std::vector<Episode> &liste = contexte->_episodes();
    const int i = contexte->_indexEpisode();
    // The index may lie outside the list, for instance -1. The season is then unknown and both
    // neighbours are labelled by episode.
    const std::optional<qint64> saison =
        i >= 0 && i < static_cast<int>(liste.size()) ? std::optional<qint64>(liste[std::size_t(i)].season) : std::nullopt;
    const auto ajouter = [&](const std::optional<EpisodeEtSerie> &voisin, VoisinDEpisode sens) {
        if (!voisin)
            return;
        const Episode &e = voisin->first;
        // A neighbour is named by its season when that differs from the current one: from season
        // 2, a next episode in season 3 gets the season label and "S3". Season 0 is excluded and
        // keeps the episode label.
        const bool changeDeSaison = saison && e.season != *saison && e.season >= 1;
        PastillePupitre m = motVoisin(sens);
        if (changeDeSaison) {
            m.libelle = textes(francais).playerSeason1().arg(e.season);
            m.libelleCourt = QStringLiteral("S%1").arg(e.season);
        } else {
            m.libelle = textes(francais).playerEpisode1().arg(e.episode);
            m.libelleCourt = textes(francais).playerEp1().arg(e.episode);
        }
        // The tooltip always names the season, episode and title, so it tells what the short label
        // leaves out.
        const QString surtitre =
            surtitreDEpisode(francais, PlaceDansLaSerie{static_cast<int>(e.season), static_cast<int>(e.episode)},
                             _titrePropre(e, charge.title).value_or(QString()));
        m.infobulle = (sens == VoisinDEpisode::precedent
                           ? textes(francais).playerPreviousEpisode()
                           : textes(francais).playerNextEpisode())
                      + surtitre;
        mots.push_back(std::move(m));
    };
    // Previous goes before next, matching the left-to-right order of the deck.
    ajouter(contexte->_precedent(), VoisinDEpisode::precedent);
    ajouter(contexte->_suivant(), VoisinDEpisode::suivant);
    return mots;
}

std::vector<PastillePupitre> _pastilles(const EntreesDesMots &e)
{
    const bool fr = e.francais;
    // The order of the pushes below is the order on screen. motsDuPlan inserts later words by the
    // enum value of their kind, so this sequence has to follow MotDeLaLigne; a word moved here
    // alone would send planned words to the wrong place.
    std::vector<PastillePupitre> mots = _motsVoisins(fr, e.charge, e.contexte);
    if (_tiroirPossible(e.charge, e.contexte))
        mots.push_back(motDesEpisodes(fr));
    if (e.canZap) {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::chaines;
        m.icone = QStringLiteral("grid_view");
        m.libelle = textes(fr).launchRowChaines();
        mots.push_back(std::move(m));
    }
    {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::sousTitres;
        m.icone = QStringLiteral("subtitles");
        m.libelle = textes(fr).detailSubtitles();
        m.infobulle = m.libelle;
        mots.push_back(std::move(m));
    }
    {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::audio;
        m.icone = QStringLiteral("language");
        m.libelle = QStringLiteral("Audio");
        m.infobulle = textes(fr).playerAudioTracks();
        mots.push_back(std::move(m));
    }
    // The quality word shows as soon as the definition is known or there is a choice. One version
    // in "1080p" gives an inert pill; two versions of unknown definition give an active one
    // reading "Version".
    if (e.definition || e.versions >= 2) {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::qualite;
        m.libelle = e.definition.value_or(QStringLiteral("Version"));
        m.enPilule = true;
        m.inerte = e.versions < 2;
        // All possible texts are given as variants, so the pill does not change width when the
        // definition becomes known.
        m.variantes = variantesDeQualite();
        m.infobulle = e.versions >= 2 ? textes(fr).playerChooseAVersion()
                                      : textes(fr).playerPictureQuality();
        mots.push_back(std::move(m));
    }
    // Live media has no speed word. The variants hold every rate's label, so changing the rate
    // does not move the words after it.
    if (!e.charge.isLive) {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::vitesse;
        m.libelle = e.vitesse;
        m.enPilule = true;
        m.variantes = e.vitesses;
        m.infobulle = textes(fr).playerPlaybackSpeed();
        mots.push_back(std::move(m));
    }
    {
        PastillePupitre m;
        m.sorte = MotDeLaLigne::plus;
        m.icone = QStringLiteral("more_horiz");
        m.libelle = textes(fr).playerMore();
        // Icon-only words keep their icon at every density, so this one never turns into a label;
        // the text in `libelle` is not counted in its width.
        m.iconeSeule = true;
        mots.push_back(std::move(m));
    }
    return mots;
}

std::vector<PastillePupitre> _motsAVenir(bool francais, const PlayLoad &charge)
{
    std::vector<PastillePupitre> mots;
    if (episodeHorsDirect(charge)) {
        for (VoisinDEpisode sens : {VoisinDEpisode::precedent, VoisinDEpisode::suivant}) {
            PastillePupitre m = motVoisin(sens);
            m.libelle = textes(francais).playerEpisode9999();
            m.variantes = {textes(francais).playerSeason99()};
            m.libelleCourt = textes(francais).playerEp9999();
            mots.push_back(std::move(m));
        }
        mots.push_back(motDesEpisodes(francais));
    }
    // Keeps a place for the quality word before the definition is known. If the drawn words
    // already have one, motsDuPlan keeps that one.
    PastillePupitre q;
    q.sorte = MotDeLaLigne::qualite;
    q.libelle = QStringLiteral("Version");
    q.enPilule = true;
    q.variantes = variantesDeQualite();
    mots.push_back(std::move(q));
    return mots;
}

std::vector<CommandeDuPupitre> _commandes(bool francais, const PlayLoad &charge, bool canZap, bool salon,
                                          bool enLecture, int pas, double iconeLecture)
{
    std::vector<CommandeDuPupitre> c;
    CommandeLigne lecture;
    lecture.icone = enLecture ? QStringLiteral("pause") : QStringLiteral("play_arrow");
    lecture.infobulle = enLecture ? textes(francais).playerPauseSpace()
                                  : textes(francais).playerPlaySpace();
    lecture.taille = iconeLecture;
    // The second member numbers the commands from 0 in the order they are pushed.
    c.push_back({lecture, 0});
    // Live media gets the channel pair only when zapping is possible, even in the salon; other
    // media gets the seek pair except in the salon. In the remaining cases play/pause stands
    // alone.
    if (charge.isLive && canZap) {
        CommandeLigne avant;
        avant.icone = QStringLiteral("skip_previous");
        avant.infobulle = textes(francais).playerPreviousChannel();
        CommandeLigne apres;
        apres.icone = QStringLiteral("skip_next");
        apres.infobulle = textes(francais).playerNextChannel();
        c.push_back({avant, 1});
        c.push_back({apres, 2});
    } else if (!charge.isLive && !salon) {
        CommandeLigne recul;
        recul.icone = QStringLiteral("replay");
        recul.infobulle = textes(francais).playerBackSeconds(QString::number(pas));
        // The sign gives the direction: a step of 10 yields -10 here and 10 on the forward
        // command, while both tooltips show the plain number.
        recul.pas = -pas;
        CommandeLigne avance;
        avance.icone = QStringLiteral("forward");
        avance.infobulle = textes(francais).playerForwardSeconds(QString::number(pas));
        avance.pas = pas;
        c.push_back({recul, 1});
        c.push_back({avance, 2});
    }
    return c;
}

int _commandesDuPlan(const PlayLoad &charge, bool canZap, bool salon)
{
    // Gives the size of the list _commandes returns without building it: 3 with a seek or channel
    // pair, otherwise 1. A condition changed in one must change in the other, or the line is
    // planned for the wrong number of commands.
    return (!charge.isLive && !salon) || (charge.isLive && canZap) ? 3 : 1;
}

void _recadrerLesMots(ParcoursPupitre &parcours, const std::vector<PastillePupitre> &mots)
{
    std::set<int> quiAgissent;
    std::set<int> inertes;
    std::vector<MotDeLaLigne> sortes;
    int depart = 0;
    std::optional<int> duHaut;
    // Everything is recorded by position in `mots`. For precedent, suivant, episodes, sousTitres,
    // audio, vitesse, plus, the neighbours give {0, 1}, `depart` is 4 and `duHaut` is 1. Without
    // an audio word `depart` stays 0, and without a next episode `duHaut` stays empty.
    for (int i = 0; i < static_cast<int>(mots.size()); ++i) {
        const PastillePupitre &m = mots[std::size_t(i)];
        if (m.voisin)
            quiAgissent.insert(i);
        if (m.inerte)
            inertes.insert(i);
        if (m.sorte == MotDeLaLigne::audio)
            depart = i;
        if (m.sorte == MotDeLaLigne::suivant)
            duHaut = i;
        sortes.push_back(m.sorte);
    }
    // Positions shift when a word appears or goes, so the kinds are passed along in the same order
    // as the words.
    parcours.recadrer(static_cast<int>(mots.size()), quiAgissent, depart, duHaut, sortes, inertes);
}

void _recadrerLesCommandes(ParcoursPupitre &parcours, const PlayLoad &charge, bool canZap, int nombre, bool offre)
{
    // With channel commands the last position is handed over: for `nombre` 3 that is 2, the
    // next-channel command. Otherwise there is none.
    parcours.recadrerLesCommandes(nombre, charge.isLive && canZap ? std::optional<int>(nombre - 1) : std::nullopt);
    parcours.recadrerLesRangees(!charge.isLive, offre);
}

} // namespace quelso
