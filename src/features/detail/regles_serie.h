#pragma once
// What a series page derives from its record at every build: the episode the
// main button plays and its label, the whole-series marks, the counts of the
// metadata line, the labels that tell its versions apart, and the values of
// its "more options" menu. Pure functions of their arguments.
#include "data/demandes/demandes_fiches.h"
#include "data/models.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>
#include <vector>

namespace quelso {

struct LecturesDeLaSerie {
    // The episode in progress when there is one, else the first episode not
    // watched, specials skipped when real seasons exist.
    std::optional<QString> prochaineCle;
    // The episode the main button plays.
    std::optional<Episode> principal;
    // The progress row of the next episode.
    std::optional<WatchEntry> progression;
    // The next episode's partial progress, clamped to 0.02 .. 1.
    std::optional<double> fractionDeReprise;
    // "S1 · E4", "" without a main episode.
    QString code;
    bool toutVu = false;
    bool commence = false;
    // Distinct seasons above 0, and the episodes in them.
    int saisons = 0;
    qint64 episodesReels = 0;
};

// `enCours`: the record's episode in progress (`episodeEnCours`), which the
// main button resumes rather than the first unwatched one.
LecturesDeLaSerie lecturesDeLaSerie(const std::vector<Episode> &episodes, const QSet<QString> &vus,
                                    const QHash<QString, WatchEntry> &progressions,
                                    const std::optional<QString> &enCours = std::nullopt);
// The same, from the record.
LecturesDeLaSerie lecturesDeLaSerie(const FicheSerie &fiche);

// The main button's label, and the remaining-time text under it when resuming.
struct LibelleDeLecture {
    QString libelle;
    std::optional<QString> reste;
};
LibelleDeLecture libelleDeLecture(const LecturesDeLaSerie &l, bool francais);

// " saison" / " saisons", " season" / " seasons" after the count.
QString texteDesSaisons(int saisons, bool francais);

// The label of each version by row key: its honest label ("Standard" when it
// has none); equal labels told apart by their episode totals when all differ,
// else by " (2)", " (3)"… in the record's order.
QHash<qint64, QString> displayLabels(const std::vector<SeriesItem> &versions,
                                     const QHash<qint64, ComptesDeVersion> &comptes, bool francais);

// The values of the series page's menu: "version:" and a row key (nothing
// when it does not read as one), "ba:" and a trailer index counted from 1 (0
// when it does not read as one).
std::optional<qint64> versionDuMenu(QStringView valeur);
int bandeAnnonceDuMenu(QStringView valeur);

// The wait before probing the panel again after the n-th answer in a row that
// found the database held (n from 0): 2, 4, 8, 16, then 30 s.
std::chrono::seconds delaiDeResonde(int essaisTenus);

} // namespace quelso
