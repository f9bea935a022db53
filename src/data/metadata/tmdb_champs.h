#pragma once
// Turning a TMDB details answer (with its credits, videos, images and age
// certifications appended) into a `TmdbInfo`: one picker per field. Pure
// functions; a member present with an unexpected JSON type throws
// `ErreurReponseTmdb`, except where a rule tests the type (such members are
// skipped).
#include "data/metadata/tmdb_info.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso::champsTmdb {

// The record of `id` from its details answer.
TmdbInfo construireInfo(const QJsonObject &reponse, qint64 id, bool film);

QList<TmdbVideo> pickTrailers(const QJsonObject &reponse);
std::optional<QString> pickTrailer(const QJsonObject &reponse);
std::optional<QString> pickLogo(const QJsonObject &reponse);
std::optional<QString> pickCertificationFr(const QJsonObject &reponse);
QMap<QString, QString> lireClassificationsFilm(const QJsonObject &reponse);
QMap<QString, QString> lireClassificationsSerie(const QJsonObject &reponse);
std::optional<QString> pickCountry(const QJsonObject &reponse);
QStringList lirePays(const QJsonObject &reponse);
std::optional<QString> pickLanguage(const QJsonObject &reponse);
QMap<qint64, QString> pickSeasonNames(const QJsonObject &reponse);
std::optional<qint64> lireNombreDeSaisons(const QJsonObject &reponse);
std::optional<TmdbEpisode> lireProchainEpisode(const QJsonObject &reponse);
QStringList lireScenario(const QJsonArray &equipe);
QList<TmdbCastMember> lireRealisation(const QJsonArray &equipe);
QList<TmdbCastMember> lireCreation(const QJsonObject &reponse);

// A vote average pulled towards 1.75 with the weight of 8 votes; anything
// that is not a number counts as 0.
double noteCommunaute(const QJsonValue &moyenne, const QJsonValue &votes);
// The ISO 639-1 code of a French language name of our table ("Chinois" gives
// "zh"); none when the table has no such name.
std::optional<QString> codeLangue(const std::optional<QString> &nom);
// The French names of our tables, none for an unknown code.
std::optional<QString> nomDuPays(QStringView code);
std::optional<QString> nomDeLaLangue(QStringView code);

} // namespace quelso::champsTmdb
