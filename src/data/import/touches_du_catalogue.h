#pragma once
// What an import's writes touch of the films and series, told by the rows
// themselves: while set, triggers of the import's connection (temporary, seen
// by no other connection) note the work and the stream of every row it adds,
// removes or changes in a way the derived data read (its title, work, year,
// category, rating, date or label), before and after. The comfort passes then
// bring the derived data up to date for those works and streams alone,
// rather than for the whole catalogue.
#include <QSet>
#include <QString>

#include <map>

namespace quelso {

class Connexion;

// The works and streams touched in one kind ("vod", "series").
struct Touchees {
    QSet<QString> cles;                   // group keys, of every source
    std::map<qint64, QSet<QString>> flux; // stream ids, by source
    qint64 lignes = 0;                    // rows noted (a row changed counts twice)
};

// Starts noting on this connection (a table and triggers of its temporary
// schema). Outside any transaction or inside the caller's.
void noterLesTouches(Connexion &connexion);
// Whether the triggers are set on this connection.
bool touchesNotees(Connexion &connexion);
// What was noted since, by kind.
std::map<QString, Touchees> lireLesTouches(Connexion &connexion);
// Stops noting and forgets what was noted. Never throws.
void oublierLesTouches(Connexion &connexion) noexcept;

} // namespace quelso
