#pragma once
// Provider labels learned from a subscription's own titles. Providers open
// their titles with marks of their own (a country or language code, a brand, a
// house mark) between bars, in brackets or before a colon. These rules look at
// the head of every title, count how often each short word stands there, and
// keep a word as a label when it is frequent enough and something shows it is
// no part of the title. Learned labels are stored in the key-value entry
// "naming_labels" (merged across subscriptions) and installed in each thread
// that cleans titles, so that the provider-prefix rule removes them.
//
// Every function taking a connection runs on the caller's connection (inside
// its transaction when one is open) and never throws: database failures are
// logged and the rest goes on.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quelso {

class Connexion;

struct EtiquettesApprises {
    QStringList etiquettes;       // upper case, most supported first, at most 40
    int titres = 0;               // titles examined
    int barre = 25;               // support floor applied
    QMap<QString, QString> raisons; // label -> signs that admitted it, joined by "+"

    // A stored "naming_labels" value read leniently: blanks and lower case
    // tolerated, entries that are not 2-6 letters and digits with a letter
    // skipped, duplicates dropped. Nothing for an absent or blank value.
    static QStringList depuisKv(const std::optional<QString> &valeur);
};

// The head zone of a title: the title after it, and the confirmed words of the
// head as written (case-insensitive duplicates dropped).
struct ZoneDeTete {
    QString reste;
    QStringList atomes;
};
ZoneDeTete zoneDeTete(QStringView titre, bool premierGroupeSeulement = false);

// The key of a title's rest used to see the same title under another head;
// empty when too short or without a Latin letter.
QString cleDeCorps(QStringView reste);

// Learns the labels of a catalogue from its film and series titles and its
// film and series category names.
EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres);
// The same, reading again only the titles that `lectures` does not hold:
// what an earlier learning read in its titles, as it gave it in
// `lecturesNeuves` (empty or unreadable bytes: none). `lecturesNeuves`, when
// given, receives what this learning read in its titles, for the next one;
// `reprises`, how many titles were taken from `lectures`.
EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres,
                                       const QByteArray &lectures, QByteArray *lecturesNeuves,
                                       qsizetype *reprises = nullptr);

// Learns from the whole catalogue of `connexion` and installs the result.
EtiquettesApprises apprendreDepuisLaBase(Connexion &connexion);

// Merges what was learned with the stored list (at most 80), stores and
// installs it, logs the labels and, when a further subscription brought new
// ones, asks for a full re-cleaning at the next start.
void memoriserEtiquettes(Connexion &connexion, const EtiquettesApprises &apprises);

// Stores `etiquettes` as the list of learned labels.
void ecrireEtiquettes(Connexion &connexion, const QStringList &etiquettes);

// Installs the stored list in the calling thread; nothing changes when none
// is stored.
void chargerEtiquettesMemorisees(Connexion &connexion);

} // namespace quelso
