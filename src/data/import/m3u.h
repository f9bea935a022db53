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

#include <array>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelso {

// One playlist entry, in playlist order.
struct M3uEntry {
    QString name;                 // the entry's title
    QString url;                  // the line that follows the information line
    std::optional<QString> tvgId; // `tvg-id`
    std::optional<QString> logo;  // `tvg-logo`
    std::optional<QString> group; // `group-title`
    // The entry's own stream options: the `user-agent` attribute or an
    // "#EXTVLCOPT:http-user-agent=" line, and an "#EXTVLCOPT:http-referrer="
    // line; the later one of a kind wins.
    std::optional<QString> userAgent;
    std::optional<QString> referrer;

    bool operator==(const M3uEntry &) const = default;
};

// The entries of a playlist, held compactly: a playlist cut by the body guard
// at hundreds of megabytes may hold millions of them. Their texts are kept as
// UTF-8 back to back in large blocks, with one small record per entry; an
// entry is decoded when it is read.
class EntreesM3u {
public:
    std::size_t size() const { return fiches_.size(); }
    bool empty() const { return fiches_.empty(); }
    void push_back(const M3uEntry &entree);
    M3uEntry operator[](std::size_t i) const;

    // Reads the entries in order, each decoded on the way.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = M3uEntry;
        using difference_type = std::ptrdiff_t;
        using reference = M3uEntry;
        using pointer = void;
        const_iterator() = default;
        const_iterator(const EntreesM3u *e, std::size_t i) : e_(e), i_(i) {}
        M3uEntry operator*() const { return (*e_)[i_]; }
        const_iterator &operator++()
        {
            ++i_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator avant = *this;
            ++i_;
            return avant;
        }
        bool operator==(const const_iterator &autre) const { return i_ == autre.i_; }

    private:
        const EntreesM3u *e_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Appends an entry from its UTF-8 texts.
    void ajouter(std::string_view nom, std::string_view url, std::optional<std::string_view> tvgId,
                 std::optional<std::string_view> logo, std::optional<std::string_view> groupe,
                 std::optional<std::string_view> userAgent = std::nullopt,
                 std::optional<std::string_view> referrer = std::nullopt);

    // The group title of entry `i` alone, without decoding its texts.
    std::optional<QString> groupe(std::size_t i) const;

    // Bytes held for the texts (blocks and groups included).
    qint64 octetsRetenus() const;

private:
    static constexpr qsizetype kBloc = qsizetype(8) << 20;
    struct Liberation {
        void operator()(char *p) const { std::free(p); }
    };
    struct Bloc {
        std::unique_ptr<char, Liberation> octets;
        std::size_t taille = 0;
        std::size_t capacite = 0;
        static Bloc nouveau(std::size_t capacite);
    };
    struct Fiche {
        quint32 bloc = 0;
        quint32 debut = 0;
        // name, url, tvg-id, logo; an absent optional has no length.
        std::array<quint32, 4> longueurs{};
        quint32 groupe = 0; // in `groupes_`
        quint8 presents = 0; // bits of name, url, tvg-id, logo, group
    };
    // The index of a group title in `groupes_`, added when new: a playlist
    // repeats a few hundred titles over all its entries.
    quint32 groupe_(std::string_view texte);

    std::vector<Bloc> blocs_;
    std::deque<Fiche> fiches_;
    struct HachageDeTexte {
        using is_transparent = void;
        std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
    };
    std::vector<QString> groupes_;
    // Few entries carry stream options: they are kept aside, by entry, in order.
    struct OptionsDeFlux {
        std::size_t entree = 0;
        std::optional<QString> userAgent;
        std::optional<QString> referrer;
    };
    std::vector<OptionsDeFlux> options_;
    std::deque<std::string> clesDesGroupes_; // UTF-8, same order; a deque keeps them in place
    std::unordered_map<std::string_view, quint32, HachageDeTexte, std::equal_to<>> indicesDesGroupes_;
    quint32 dernierGroupe_ = 0;
};

enum class M3uKind { live, movie, seriesEpisode };

// "M3uKind.live", "M3uKind.movie", "M3uKind.seriesEpisode".
QString texteDeM3uKind(M3uKind kind);
// From the address in lower case: "/movie/" gives a film, else "/series/" an
// episode, else a live channel.
M3uKind kindDeM3u(QStringView url);

// The 64-bit FNV-1a of core/fnv1a.h as 16 lower-case hex digits.
QString fnv1a64Hex(QStringView texte);
// "m3u" followed by the address's FNV-1a: the same address keeps its item
// across imports.
QString streamIdM3u(QStringView url);

// Reads a playlist fed chunk by chunk. Lines end at a line feed or a carriage
// return; each is read as UTF-8 (malformed bytes replaced as a decoding
// replaces them) and trimmed, without being decoded.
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

    const EntreesM3u &entrees() const { return entrees_; }
    EntreesM3u prendreEntrees() { return std::move(entrees_); }

private:
    void ligne(std::string_view octets);
    void noterDebut(QStringView texte);
    // Both texts are valid UTF-8, trimmed.
    void lireInformation(std::string_view information, std::string_view url);
    // An "#EXTVLCOPT:" line's option (valid UTF-8, after the colon).
    void lireOption(std::string_view option);

    QByteArray reste_;
    qint64 octets_ = 0;
    bool marqueVue_ = false;
    QString debut_;
    bool blancEnAttente_ = false;
    // The last "#EXTINF" line, while it waits for its address.
    std::string information_;
    bool informationEnAttente_ = false;
    // Stream options read since the last address: the next entry's.
    std::optional<std::string> userAgentEnAttente_;
    std::optional<std::string> referrerEnAttente_;
    EntreesM3u entrees_;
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
