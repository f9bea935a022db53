#pragma once
// Live channels started as a user starts them (a row of the live list, the
// programme on the air in the guide, a card of Home's television rail, the
// arrows in the player), each judged by what reaches the screen: the first
// picture the engine draws for that start, within 2 s of the click or key,
// then the window showing it.
#include <QString>
#include <QStringList>

namespace quelso::test {

enum class Depuis { liste, guide, accueil };

// Starts a channel `fois` times in a row from `depuis` (the page is opened
// first when the road stands elsewhere), leaving the player by Escape each
// time. Each start must draw its first picture within 2 s; the first one is
// also looked for in the window's pixels. Every stream asked of the panel
// meanwhile ends in `extension` ("m3u8" or "ts").
void demarrerDesChaines(Depuis depuis, int fois, const QString &extension);
// A channel of the live list opened, then `fois` zaps by Down or by a typed
// channel number: each new channel's first picture within 2 s of the key;
// Escape leaves the player.
enum class Zap { fleches, numero };
void zapper(Zap zap, int fois);
// Chooses the live stream format in Settings › Playback ("m3u8" or "ts").
void choisirLeFormatDuDirect(const QString &format);
// The program's "direct: image en" lines since the road began: min, median
// and max of each way of starting and kind of stream, one line each.
QStringList tableauDesDeparts();

} // namespace quelso::test
