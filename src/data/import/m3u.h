#pragma once
// The M3U playlist reader. A playlist is read line by line as its bytes
// arrive: each line is decoded and read on its own, so that a playlist of
// hundreds of megabytes is never held whole, neither as bytes nor as text;
// only its entries are kept.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace quelso {

// One playlist entry, in playlist order.
struct M3uEntry {
    QString name;                 // the entry's title
    QString url;                  // the line that follows the information line
    std::optional<QString> tvgId; // `tvg-id`
    std::optional<QString> logo;  // `tvg-logo`
    std::optional<QString> group; // `group-title`

    bool operator==(const M3uEntry &) const = default;
};

enum class M3uKind { live, movie, seriesEpisode };

// "M3uKind.live", "M3uKind.movie", "M3uKind.seriesEpisode".
QString texteDeM3uKind(M3uKind kind);
// From the address in lower case: "/movie/" gives a film, else "/series/" an
// episode, else a live channel.
M3uKind kindDeM3u(QStringView url);

// 64-bit FNV-1a over the UTF-16 code units, as 16 lower-case hex digits.
QString fnv1a64(QStringView texte);
// "m3u" followed by the address's FNV-1a: the same address keeps its item
// across imports.
QString streamIdM3u(QStringView url);

// Reads a playlist fed chunk by chunk. Lines end at a line feed or a carriage
// return; each is decoded as UTF-8 (malformed bytes replaced) and trimmed.
class LecteurM3u {
public:
    // Bytes of the body, in order; a line may span chunks.
    void ajouter(QByteArrayView morceau);
    // The body has ended: reads the last line when it had no line end.
    void finir();

    qint64 octets() const { return octets_; }
    // The body held "#EXTM3U" or "#EXTINF" somewhere.
    bool ressembleAUneListe() const { return marqueVue_; }
    // The first 400 characters of the body once trimmed, its white-space runs
    // each made one blank: enough to show its first 80 once secrets are masked.
    const QString &debut() const { return debut_; }

    const std::vector<M3uEntry> &entrees() const { return entrees_; }
    std::vector<M3uEntry> prendreEntrees() { return std::move(entrees_); }

private:
    void ligne(QByteArrayView brute);
    void noterDebut(QStringView texte);
    void lireInformation(QStringView information, QString url);

    QByteArray reste_;
    qint64 octets_ = 0;
    bool marqueVue_ = false;
    QString debut_;
    bool blancEnAttente_ = false;
    std::optional<QString> information_;
    std::vector<M3uEntry> entrees_;
};

// The entries of a whole playlist text, in playlist order.
QList<M3uEntry> parseM3u(QStringView texte);

// Season, episode and series title read from an episode's name
// ("Show S01E02", "Show s1 e2", "Show S01 - E02"); season 1 and episode 0 and
// the name itself when it names none.
struct EpisodeDuNom {
    int saison = 1;
    int episode = 0;
    QString titreDeSerie;
};
EpisodeDuNom episodeDuNom(const QString &nom);

} // namespace quelso
