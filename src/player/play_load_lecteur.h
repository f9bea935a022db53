#pragma once
// What the playback service reads of a catalogue `PlayLoad`, field for field
// under the same names, so that a play load maps onto it one to one. The
// player screen builds it from the `PlayLoad` it was given.
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace quelso {

struct PlayLoadLecteur {
    QString url;                       // media address or local file
    QString title;
    std::optional<QString> subtitle;
    QString itemType;                  // "vod", "episode" or "live"
    QString itemKey;                   // empty: no progress is written
    std::optional<std::chrono::milliseconds> startAt;
    QMap<QString, QString> headers;    // sent with every request of the media
    bool isLive = false;               // no progress, no chapters
    std::optional<QString> groupKey;
};

} // namespace quelso
