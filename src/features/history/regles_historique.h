#pragma once
// The watch history page's rules: the request that reads a profile's history
// on the gesture worker, its memo key, the day headers and the tiles' episode
// tag and layout.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"
#include "data/repo/repo_listes.h"

#include <QDate>
#include <QString>

#include <vector>

namespace quelso {

struct DemandeHistorique {
    qint64 profileId = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("historique"); }
    std::vector<HistoryEntry> executer(EnvironnementDeFond &env) const;
};

// "historique|" and the profile id.
QString cleDeLHistorique(qint64 profileId);

// "Aujourd'hui" / "Today", "Hier" / "Yesterday" for the calendar day before
// (whatever the clock change between them), otherwise the weekday, day and
// month ("MMMMEEEEd"), with the year when not `aujourdhui`'s ("yMMMMEEEEd"),
// its first letter in upper case.
QString libelleDuJour(QDate jour, QDate aujourdhui, const QString &langue);

// "S01E05", "S12E103".
QString etiquetteDEpisode(const Episode &episode);

// The wide tile when the room left for the title is at least 100.
bool tuileLarge(double largeurContenu, bool avecEtiquette);

// The singular for French 0 and 1, English 1: " lecture(s)" / " play(s)".
QString texteDesLectures(qint64 n, const QString &langue);

} // namespace quelso
