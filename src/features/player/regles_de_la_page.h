#pragma once
// Small rules of the player page that stand apart from its screen: the double
// click on the picture, the film duration learned from the engine, and the
// amount a switched version falls short of its start.
#include <QPointF>
#include <QString>

#include <optional>

namespace quelso {

class TorvDb;
struct PlayLoad;

// Pairs mouse clicks on the picture. Times are monotonic milliseconds.
class DoubleClicSouris
{
public:
    static constexpr qint64 kDelaiMs = 300;
    static constexpr double kDistance = 100;

    // True when this click completes a pair with the remembered one (which is
    // then forgotten); otherwise this click is remembered and false returned.
    bool clic(qint64 tempsMs, QPointF position);

private:
    std::optional<qint64> temps_;
    QPointF position_;
};

// The engine's position events reduced to whole seconds (microseconds
// truncated), consecutive equal seconds dropped.
class PositionGrossiere
{
public:
    // The whole second to hand on, or none when it repeats the last one.
    std::optional<qint64> entrer(qint64 microsecondes);

private:
    std::optional<qint64> derniere_;
};

// Queues the catalogue's duration of the film being played, once per load
// (`dejaEcrite`), from the engine's duration. Nothing is written for a live
// load, another kind than "vod", a key without a stream id or an unknown
// duration; a duration the catalogue already knows is never overwritten.
// Returns true when a write was queued or run.
bool ecrireDureeDuFilm(TorvDb &db, const PlayLoad &load, double dureeMoteurS, bool &dejaEcrite);

// The amount a version is shorter by: "m min" below an hour, else "h h" or
// "h h mm" (minutes rounded half away from zero, from whole seconds).
QString dureeEcrite2(double secondes);

} // namespace quelso
