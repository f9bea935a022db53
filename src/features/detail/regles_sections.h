#pragma once
// The words and measures of a record page's lower sections: the details
// cells and their grid, the see-all pill's slot, the people of the cast row,
// the portrait initials, the similar-title card sizes, the trailer names and
// the texts of the mark-whole-series dialog and the hidden synopsis. Pure
// functions of their arguments.
#include "features/detail/premier_ecran.h"
#include "widgets/regles_fiche.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

// One cell of the details grid: the small label above its value.
struct CelluleDeDetails
{
    QString libelle;
    QString valeur;
    bool operator==(const CelluleDeDetails &) const = default;
};

// The labels a page gives the details cells (the audio label is fixed).
struct LibellesDeDetails
{
    QString langueOriginale;
    QString pays;
    QString qualite;
    QString realisation;
    QString scenario;
    QString sortie;
    QString sousTitres;
};

// The cells in their fixed order: crew, writing, country, release, "Audio",
// subtitles, quality, original language; a value blank after trimming drops
// its cell, the others keep their untrimmed text.
QList<CelluleDeDetails> cellulesDeDetails(const QStringList &languesAudio, const std::optional<QString> &langueOriginale,
                                          const LibellesDeDetails &libelles, const QStringList &pays,
                                          const QStringList &qualites, const QStringList &realisation,
                                          const QStringList &scenario, const std::optional<QString> &sortie,
                                          const QStringList &sousTitres);

// The name of a version language; `original` is named by the original
// language's name, when there is one.
std::optional<QString> nomDeLangueDeVersion(bool francais, Langue langue, const std::optional<QString> &nomOriginal);

// Audio languages of a title: its versions' languages, then the remembered
// audio track's language, then "Plusieurs pistes" / "Several tracks" for a
// multi-track version; no blanks, no repeats, in order of first appearance.
QStringList languesAudio(bool francais, const LanguesDesVersions &langues, const std::optional<QString> &nomOriginal,
                         const std::optional<QString> &codeAudio, const std::optional<QString> &codeSousTitres);
// Subtitle languages: the versions' subtitle languages (never `original`),
// then the remembered subtitle track's language.
QStringList languesSousTitres(bool francais, const LanguesDesVersions &langues,
                              const std::optional<QString> &codeAudio, const std::optional<QString> &codeSousTitres);

// "Septembre 2019" / "September 2019" from "2019-09-10"; nothing for a date
// that does not read.
std::optional<QString> moisEtAnnee(const QString &langue, const std::optional<QString> &date);

// Columns of the details grid: 4 from a content width of 680 s, 3 from 420 s, else 2.
int colonnesDeDetails(const CotesFiche &cotes);
double largeurDeCelluleDeDetails(const CotesFiche &cotes);
// The see-all pill's slot, which every section heading reserves.
double hauteurDeVoirTout(const CotesFiche &cotes);
// Tiles of a placeholder row in the width left after the page margin.
int tuilesDeRailReserve(double largeurDisponible, double margeDePage, double largeurTuile, double ecart);

// A person of the cast row.
struct Personne
{
    QString nom;
    std::optional<QString> photo;
    std::optional<QString> role;
    bool operator==(const Personne &) const = default;
};

// The crew, then the cast; a name is listed once, at its first appearance.
QList<Personne> distributionRangee(const QList<Personne> &equipe, const QList<Personne> &distribution);
// The cast row shows 10 people collapsed; more than that offers see-all.
inline constexpr int kPersonnesRepliees = 10;

// The first grapheme of each of the first two words, upper-cased.
QString initiales(const QString &nom);
// The plate colour of a name: the sum of its UTF-16 units modulo 6.
quint32 couleurDeLaPlaque(const QString &nom);
// Pictures load only from absolute http and https addresses.
bool adresseDImageAcceptee(const std::optional<QString> &adresse);

double hauteurDeRangeeDistribution(const CotesFiche &cotes);
double largeurCarteSimilaire(const CotesFiche &cotes);
double hauteurCarteSimilaire(const CotesFiche &cotes);
int similairesParRangee(const CotesFiche &cotes);
// The similar card's second line: "Nouveau", the year, "Vu", joined by " · ".
QString secondeLigneSimilaire(bool francais, bool nouveau, std::optional<int> annee, bool vu);

// The spoken language of a trailer, from words in its name.
enum class LangueDeBandeAnnonce { sousTitree, doublee, originale, inconnue };
LangueDeBandeAnnonce _langueDesMots(const QString &texte);
// "Official Trailer 2 [VOSTFR]" → "Bande-annonce 2 · VOST"; a blank name at position 3 → "Bande-annonce 3".
QString nomDeBandeAnnonce(bool francais, const std::optional<QString> &nom, int position);
// Every trailer's name; repeated names are numbered in list order.
QStringList nomsDeBandesAnnonces(bool francais, const QList<std::optional<QString>> &noms);

// The texts of the mark-whole-series dialog.
struct TextesToutVu
{
    QString titre;
    QString corps;
    QString annuler;
    QString confirmer;
};
TextesToutVu textesToutVu(const QString &langue, bool toutVu, qint64 nombre, const QString &profil,
                          const QString &serie);

// What an episode card shows while its synopsis is hidden.
QString synopsisMasque(bool francais, bool telecommande);

} // namespace quelso
