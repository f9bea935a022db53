#pragma once
// What the episodes section of a series page derives at every build: the
// season order and names, the slice size and the slice pill, the sliding
// window of episode cards and its pills, the heading's summary, the announced
// episode, the episodes a range mark touches, and what each episode card
// shows. Pure functions of their arguments, plus the small window state the
// section keeps between builds.
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "data/telechargements/download_manager.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quelso {

// ---- Seasons ----

// The seasons of the episodes in ascending order, specials (season 0) moved to the end.
QList<qint64> ordreDesSaisons(const QList<Episode> &episodes);

// The selected season: the chosen one when given; else the first above 0;
// else the first listed; else 1.
qint64 saisonSelectionnee(const QList<qint64> &saisons, std::optional<qint64> choisie);

// The episodes of one season, in the given order.
QList<Episode> episodesDeLaSaison(const QList<Episode> &episodes, qint64 saison);

// "Spéciaux" / "Specials" for season 0; else the trimmed metadata name when
// not blank; else "Saison " / "Season " and the number.
QString _nomSaison(bool francais, qint64 saison, const QHash<qint64, QString> &nomsDesSaisons);

// ---- Slices ----

// The first of 10, 20, 25, 50, 100, 200, 250, 500, 1000 that cuts n episodes
// into 30 slices or fewer; 1000 when none does.
int tailleDeTranche(qsizetype nombre);

// The slice pill stands only above 30 episodes and over a non-empty window.
bool piluleDesTranchesVisible(qsizetype nombre, qsizetype debut, qsizetype fin);

// The number of slices of n episodes.
qsizetype nombreDeTranches(qsizetype nombre, int taille);

// "Épisodes a–b" / "Episodes a–b" for slice i, from the episodes' own numbers.
QString libelleDeTranche(bool francais, const QList<Episode> &episodesDeSaison, qsizetype tranche, int taille);

// ---- Window ----

// Half-open indices into the selected season's episodes.
struct FenetreDEpisodes
{
    qsizetype debut = 0;
    qsizetype fin = 0;
    bool operator==(const FenetreDEpisodes &) const = default;
};

// Five episodes, the target fourth when possible.
FenetreDEpisodes _poserLaFenetre(qsizetype cible, qsizetype nombre);
// The window kept over a season of n episodes: clamped so that it always
// holds at least min(n, 5) episodes.
FenetreDEpisodes garderLaFenetre(FenetreDEpisodes fenetre, qsizetype nombre);
// Slice i shown whole.
FenetreDEpisodes _choisirUneTranche(qsizetype tranche, int taille, qsizetype nombre);

// How many episodes a pill shows: at most ten per press, none when the window
// is empty or already reaches that end.
qsizetype aReveler(FenetreDEpisodes fenetre, qsizetype nombre, bool versLeHaut);

// What one press on a pill did.
struct Revelation
{
    FenetreDEpisodes fenetre;
    qsizetype montres = 0;
    // The index that takes the focus when the pill had it; none when the focus stays on the pill.
    std::optional<qsizetype> focus;
};
Revelation _reveler(FenetreDEpisodes fenetre, qsizetype nombre, bool versLeHaut);

// "Afficher l'épisode précédent", "Afficher les 6 épisodes précédents"…
QString libelleDuPrecedent(const QString &langue, qsizetype nombre);
// "Afficher l'épisode suivant", "Afficher les 10 épisodes suivants"…
QString libelleDuSuivant(const QString &langue, qsizetype nombre);

// The window the section keeps between builds, and what it saw last.
class FenetreDeLaSection
{
public:
    // Places or keeps the window for the season's episodes; `cleDeFenetre`
    // is the series row id, ":" and the season.
    // `vusDeSaison`: whether each of the season's episodes is watched, in
    // the same order (missing ones count as unwatched).
    FenetreDEpisodes _ouvrirLaFenetre(const QList<Episode> &episodesDeSaison, const QString &cleDeFenetre,
                                      const std::optional<QString> &prochaineCle,
                                      const std::vector<bool> &vusDeSaison);
    FenetreDEpisodes _ouvrirLaFenetre(const QList<Episode> &episodesDeSaison, const QString &cleDeFenetre,
                                      const std::optional<QString> &prochaineCle, const QSet<QString> &vus);
    // The window after a pill press or a slice choice; the next build keeps it.
    void poser(FenetreDEpisodes fenetre) { m_fenetre = fenetre; }
    FenetreDEpisodes fenetre() const { return m_fenetre; }

private:
    FenetreDEpisodes m_fenetre;
    QString m_cle;
    bool m_dejaPosee = false;
    std::optional<QString> m_prochaineCle;
};

// ---- Metadata alignment ----

// The fetch key: the metadata id, ":" and the season.
QString cleDeSaisonTmdb(qint64 tmdbId, qint64 saison);
// Changes only when the metadata season, the count or the ends of the local numbering change.
QString signatureDAlignement(const QString &cleTmdb, qsizetype tailleTmdb, const QList<Episode> &episodesDeSaison);

// ---- Summary ----

// The weekday's full name (1 Monday … 7 Sunday), from the day 2024-01-<weekday>.
QString _nomDuJour(const QString &langue, int jour);

// The heading's trailing text: the season name, the watched count or the
// episode count, "Saison terminée", and the weekly release day.
QString resumeDeLaSaison(const QString &langue, const QString &nomDeSaison, qsizetype vus, qsizetype nombre,
                         std::optional<int> jourHebdomadaire);

// How many of the season's episodes are in the watched set.
qsizetype vusDansLaSaison(const QList<Episode> &episodesDeSaison, const QSet<QString> &vus);

// ---- What a build derives from the record alone ----

// The seasons, the selected season's episodes, its watched count and weekly
// day, the series' next episode, and which seasons are fully watched.
struct SaisonDerivee
{
    QList<Episode> episodes;
    QList<qint64> saisons;
    qint64 saison = 1;
    QList<Episode> episodesDeSaison;
    // Whether each of `episodesDeSaison` is watched, in the same order.
    std::vector<bool> vusDeSaison;
    qsizetype vus = 0;
    // The episode in progress (the record's `episodeEnCours`) when there is one, else the
    // first unwatched episode's key, specials skipped when the series has real
    // seasons; none when all are watched.
    std::optional<QString> prochaineCle;
    std::optional<int> jourHebdomadaire;
    // Only with two seasons or more.
    QHash<qint64, bool> saisonsVues;
};
// `vuParEpisode`: whether each of `episodes` is watched, in the same order
// (the record reads it once); missing ones count as unwatched. `enCoursCle`:
// the episode in progress, which comes before the first unwatched one.
SaisonDerivee deriverLaSaison(const std::vector<Episode> &episodes, const std::vector<bool> &vuParEpisode,
                              std::optional<qint64> choisie, const std::optional<QString> &enCoursCle = std::nullopt);

// Keeps the derived season while the record (its revision) and the chosen
// season stay the same: a pill press or a reveal does not walk every episode
// and watched key again.
class MemoireDeLaSaison
{
public:
    const SaisonDerivee &deriver(quint64 revision, const std::vector<Episode> &episodes,
                                 const std::vector<bool> &vuParEpisode, std::optional<qint64> choisie,
                                 const std::optional<QString> &enCoursCle = std::nullopt);
    int calculs() const { return m_calculs; }

private:
    std::optional<quint64> m_revision;
    std::optional<qint64> m_choisie;
    SaisonDerivee m_derivee;
    int m_calculs = 0;
};

// ---- Announced episode ----

// An air date written "EEEE d MMMM" in the language.
QString dateAnnoncee(const QString &langue, const QDate &date);

// Whether the announced episode's card is shown under the window.
bool episodeAnnonceVisible(const std::optional<TmdbEpisode> &annonce, qint64 saison,
                           const QList<Episode> &episodesDeSaison, const QMap<qint64, TmdbEpisode> &alignes,
                           FenetreDEpisodes fenetre, const QDate &aujourdhui);

// ---- Range marks ----

// The keys a range mark writes as watched, then as unwatched. Specials are
// never part of a range; on a special, only that special is marked.
struct MarquesDePlage
{
    QStringList vus;
    QStringList nonVus;
};
MarquesDePlage marquesDePlage(const QList<Episode> &episodes, const Episode &choisi, const QString &action);

// ---- Episode card ----

// "Épisode 3", "Épisode", "Spécial 2", "Spécial".
QString libelleParDefaut(bool francais, const Episode &episode);
// The number left of the title: only unmasked, outside specials, above 0.
std::optional<qint64> numeroDeCarte(const Episode &episode, bool masque);
// A progress row not watched, with some progress and a known duration.
bool enCours(const std::optional<WatchEntry> &progression);

// What an episode card shows as text.
struct TexteDeCarte
{
    std::optional<qint64> numero;
    QString titre;
    std::optional<QString> synopsis;
    std::optional<QString> duree;
    enum class Marque { aucune, vu, enCours } marque = Marque::aucune;
    // The progress line's value; none for no line.
    std::optional<double> progression;
};
TexteDeCarte texteDeCarte(bool francais, bool telecommande, const Episode &episode,
                          const std::optional<TmdbEpisode> &tmdb, const QString &nomDeSerie,
                          const std::optional<WatchEntry> &progression, bool vu, bool masque);

// The download button's icon, label (also its tooltip) and active flag by the
// download row's status; no status: no row.
struct BoutonDeTelechargement
{
    QString icone;
    QString libelle;
    bool actif = false;
    bool operator==(const BoutonDeTelechargement &) const = default;
};
BoutonDeTelechargement boutonDeTelechargement(bool francais, std::optional<DownloadStatus> statut);

// What the download button does: queue the episode when it has no row and
// the panel gives an address, retry a failed row, open the menu on any other.
enum class GesteDeTelechargement { rien, mettreEnFile, reessayer, ouvrirLeMenu };
GesteDeTelechargement _telecharger(std::optional<DownloadStatus> statut, bool adresseConnue);

// Left and right arrows inside a card whose focus order is the card, then the
// download button when shown, then the options button with a profile.
// `focus`: the place in that order holding the primary focus, none when none
// does. Right goes to the next one and stays on the last (handled); left goes
// to the previous one and, on the card itself, passes the key on.
struct Fleche
{
    bool traitee = false;
    std::optional<int> focus;
    bool operator==(const Fleche &) const = default;
};
Fleche _surFleche(std::optional<int> focus, int nombre, bool versLaDroite);

// One entry of an episode card's menu; a divider 8 high stands before it when `separe`.
struct EntreeDEpisode
{
    QString valeur;
    QString libelle;
    QString icone;
    std::optional<QString> infobulle;
    bool separe = false;
    bool operator==(const EntreeDEpisode &) const = default;
};
// `telechargement`: the episode's download, when it has one.
QList<EntreeDEpisode> _entreesDuMenu(bool francais, bool vu, bool garde, bool revele,
                                     const std::optional<DownloadEntry> &telechargement);

// The menu entry that cancels a download still waiting or running, with how
// far it has come: "Downloading 42% · Cancel", "Downloading · 12 MB · Cancel"
// while the total is unknown, "Download queued · Cancel" before it starts.
QString libelleDAnnulation(const DownloadEntry &telechargement, bool francais);

} // namespace quelso
