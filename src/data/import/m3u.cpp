/*
 * Turns playlist bytes into compact entries. The reader cuts incoming chunks into lines, holds an
 * "#EXTINF" line and any stream options until the next address line, then hands views of their
 * fields to the entry store, which copies the bytes into large blocks. Chunks must come in body
 * order and be followed by the closing call, which reads an unterminated last line; entries are
 * taken after that. Reading an entry back decodes its UTF-8 into fresh strings. The remaining
 * functions work on one address or name at a time: its kind, a stable id, a season and episode.
 */
#include "data/import/m3u.h"

#include "core/fnv1a.h"
#include "core/regex_ecma.h"
#include "data/import/guide_xmltv.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string_view>

namespace quelso {

namespace {

// Counted in UTF-16 units, since it is compared with the size of a QString.
constexpr qsizetype kLongueurDuDebut = 400;

// Gives `fin`, not null, when `c` is absent, so that two results can be compared with std::min and
// tested against the end of the chunk.
const char *prochain(const char *p, const char *fin, char c)
{
    const void *trouve = std::memchr(p, c, std::size_t(fin - p));
    return trouve ? static_cast<const char *>(trouve) : fin;
}

bool estOctetDeNom(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// `nom` (ASCII letters, digits and hyphens) is `attendu` (lower case) in any case.
bool memeNomAscii(std::string_view nom, std::string_view attendu)
{
    if (nom.size() != attendu.size())
        return false;
    for (std::size_t i = 0; i < nom.size(); ++i) {
        const char c = nom[i] >= 'A' && nom[i] <= 'Z' ? char(nom[i] - 'A' + 'a') : nom[i];
        if (c != attendu[i])
            return false;
    }
    return true;
}

// Leaves at the first non-ASCII byte and has the rest checked from there; what precedes is pure
// ASCII, so no multi-byte sequence can straddle the starting point.
bool estUtf8Valide(std::string_view octets)
{
    // Most lines are ASCII: eight bytes at a time first.
    std::size_t i = 0;
    for (; i + 8 <= octets.size(); i += 8) {
        quint64 mot;
        // Copied rather than read through a cast pointer, because the line may start at any
        // alignment. The mask keeps the top bit of each of the eight bytes, which is set only
        // outside ASCII.
        std::memcpy(&mot, octets.data() + i, 8);
        if (mot & 0x8080808080808080ULL)
            return QByteArrayView(octets.data() + i, qsizetype(octets.size() - i)).isValidUtf8();
    }
    for (; i < octets.size(); ++i)
        if (static_cast<unsigned char>(octets[i]) >= 0x80)
            return QByteArrayView(octets.data() + i, qsizetype(octets.size() - i)).isValidUtf8();
    return true;
}

// substr stops at the end of the line, so a line shorter than `debut` compares unequal instead of
// being read past its end.
bool commencePar(std::string_view ligne, std::string_view debut) { return ligne.substr(0, debut.size()) == debut; }

} // namespace

QString texteDeM3uKind(M3uKind kind)
{
    switch (kind) {
    case M3uKind::live: return QStringLiteral("M3uKind.live");
    case M3uKind::movie: return QStringLiteral("M3uKind.movie");
    case M3uKind::seriesEpisode: return QStringLiteral("M3uKind.seriesEpisode");
    }
    return {};
}

// "/movie/" is tested first: an address holding both "/movie/" and "/series/" is a film.
M3uKind kindDeM3u(QStringView url)
{
    const QString minuscule = url.toString().toLower();
    if (minuscule.contains(u"/movie/"))
        return M3uKind::movie;
    if (minuscule.contains(u"/series/"))
        return M3uKind::seriesEpisode;
    return M3uKind::live;
}

QString fnv1a64Hex(QStringView texte)
{
    const quint64 h = fnv1a64(texte);
    // Each half is padded to 8 digits, so the text is 16 digits long whatever the value: a hash of
    // 1 gives "0000000000000001". Without the padding, different hashes could give the same text.
    return QStringLiteral("%1%2")
        .arg(quint32(h >> 32), 8, 16, QLatin1Char('0'))
        .arg(quint32(h & 0xffffffffULL), 8, 16, QLatin1Char('0'));
}

QString streamIdM3u(QStringView url) { return QStringLiteral("m3u") + fnv1a64Hex(url); }

EntreesM3u::Bloc EntreesM3u::Bloc::nouveau(std::size_t capacite)
{
    // Blocks are aligned on, and sized by, 2 MiB, and asked to be backed by
    // huge pages where the system has them: a block is then made resident in
    // a few faults instead of one per 4 KiB page, which on some machines costs
    // more than reading the playlist.
    constexpr std::size_t kGrain = std::size_t(2) << 20;
    // Rounded up to a whole number of grains, as aligned_alloc wants a size that is a multiple of
    // the alignment: 9 MiB becomes 10 MiB, while 8 MiB stays as it is.
    capacite = (capacite + kGrain - 1) / kGrain * kGrain;
    Bloc b;
    b.octets.reset(static_cast<char *>(std::aligned_alloc(kGrain, capacite)));
    if (!b.octets)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: the result is ignored because a refusal leaves an ordinary, usable block.
    madvise(b.octets.get(), capacite, MADV_HUGEPAGE);
#endif
    b.capacite = capacite;
    return b;
}

void EntreesM3u::ajouter(std::string_view nom, std::string_view url, std::optional<std::string_view> tvgId,
                         std::optional<std::string_view> logo, std::optional<std::string_view> groupe,
                         std::optional<std::string_view> userAgent, std::optional<std::string_view> referrer)
{
    // The size before the record is added is the index this entry is about to get. As entries are
    // only appended, `options_` stays sorted by entry, which the binary search in operator[]
    // relies on.
    if (userAgent || referrer) {
        const auto texte = [](std::optional<std::string_view> t) {
            return t ? std::optional(QString::fromUtf8(t->data(), qsizetype(t->size()))) : std::nullopt;
        };
        options_.push_back({fiches_.size(), texte(userAgent), texte(referrer)});
    }
    const std::array<std::optional<std::string_view>, 3> champs{url, tvgId, logo};
    Fiche f;
    std::size_t total = nom.size();
    for (const auto &champ : champs)
        total += champ ? champ->size() : 0;
    // All the texts of an entry go in one block, so that one block index and one offset are enough
    // to find them. When they don't fit, the tail of the current block is left unused; an entry
    // larger than kBloc gets a block sized for it.
    if (blocs_.empty() || blocs_.back().taille + total > blocs_.back().capacite)
        blocs_.push_back(Bloc::nouveau(std::max(std::size_t(kBloc), total)));
    Bloc &bloc = blocs_.back();
    f.bloc = quint32(blocs_.size() - 1);
    f.debut = quint32(bloc.taille);
    const auto poser = [&bloc](std::string_view texte) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!texte.empty())
            std::memcpy(bloc.octets.get() + bloc.taille, texte.data(), texte.size());
        bloc.taille += texte.size();
    };
    poser(nom);
    f.longueurs[0] = quint32(nom.size());
    // Bit 0 is the name, bits 1 to 3 the url, tvg-id and logo, bit 4 the group. With a name, a url
    // and a logo only, `presents` is 1 + 2 + 8 = 11. The bits tell an empty text from an absent
    // one, as both have length 0.
    f.presents = 1;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        if (!champs[k])
            continue;
        poser(*champs[k]);
        f.longueurs[k + 1] = quint32(champs[k]->size());
        f.presents |= quint8(1U << (k + 1));
    }
    if (groupe) {
        f.presents |= quint8(1U << 4);
        f.groupe = groupe_(*groupe);
    }
    fiches_.push_back(f);
}

// The deque of keys, the list of decoded titles and the map grow together, so that one index is
// valid in all of them.
quint32 EntreesM3u::groupe_(std::string_view texte)
{
    // Groups often come in runs: the last one is compared first.
    if (!clesDesGroupes_.empty() && clesDesGroupes_[dernierGroupe_] == texte)
        return dernierGroupe_;
    auto it = indicesDesGroupes_.find(texte);
    if (it == indicesDesGroupes_.end()) {
        clesDesGroupes_.emplace_back(texte);
        groupes_.push_back(QString::fromUtf8(texte.data(), qsizetype(texte.size())));
        // The map's key must view the string kept in the deque, not `texte`, whose bytes belong to
        // the caller and may be gone after the call.
        it = indicesDesGroupes_.emplace(clesDesGroupes_.back(), quint32(groupes_.size() - 1)).first;
    }
    dernierGroupe_ = it->second;
    return dernierGroupe_;
}

void EntreesM3u::push_back(const M3uEntry &entree)
{
    const auto utf8 = [](const std::optional<QString> &t) { return t ? std::optional(t->toUtf8()) : std::nullopt; };
    const auto vue = [](const std::optional<QByteArray> &t) {
        return t ? std::optional(std::string_view(t->constData(), std::size_t(t->size()))) : std::nullopt;
    };
    // These byte arrays own the UTF-8 that the views point into, so they must outlive the call to
    // ajouter, which copies the bytes.
    const QByteArray nom = entree.name.toUtf8(), url = entree.url.toUtf8();
    const std::optional<QByteArray> tvgId = utf8(entree.tvgId), logo = utf8(entree.logo), groupe = utf8(entree.group),
                                    userAgent = utf8(entree.userAgent), referrer = utf8(entree.referrer);
    ajouter(std::string_view(nom.constData(), std::size_t(nom.size())),
            std::string_view(url.constData(), std::size_t(url.size())), vue(tvgId), vue(logo), vue(groupe),
            vue(userAgent), vue(referrer));
}

// `i` must be below size(): it is not checked. The texts have no separators, so each one is found
// by adding up the lengths of the present ones before it, in the order ajouter laid them down.
M3uEntry EntreesM3u::operator[](std::size_t i) const
{
    const Fiche &f = fiches_[i];
    const char *p = blocs_[f.bloc].octets.get() + f.debut;
    std::array<std::optional<QString>, 4> champs;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        if (!(f.presents & (1U << k)))
            continue;
        champs[k] = QString::fromUtf8(p, qsizetype(f.longueurs[k]));
        p += f.longueurs[k];
    }
    std::optional<QString> groupe;
    if (f.presents & (1U << 4))
        groupe = groupes_[f.groupe];
    M3uEntry e{champs[0].value_or(QString()), champs[1].value_or(QString()), std::move(champs[2]),
               std::move(champs[3]), std::move(groupe)};
    // Finds the first options record at or after entry `i`; it is this entry's only when the index
    // is equal, since most entries may have none.
    const auto o = std::lower_bound(options_.cbegin(), options_.cend(), i,
                                    [](const OptionsDeFlux &a, std::size_t entree) { return a.entree < entree; });
    if (o != options_.cend() && o->entree == i) {
        e.userAgent = o->userAgent;
        e.referrer = o->referrer;
    }
    return e;
}

std::optional<QString> EntreesM3u::groupe(std::size_t i) const
{
    const Fiche &f = fiches_[i];
    if (!(f.presents & (1U << 4)))
        return std::nullopt;
    return groupes_[f.groupe];
}

// Blocks count for their whole capacity, filled or not. For a group title, two bytes per UTF-16
// unit are the decoded text and one per unit stands for its UTF-8 key, which is exact for ASCII
// titles. The per-entry records are not counted.
qint64 EntreesM3u::octetsRetenus() const
{
    qint64 n = 0;
    for (const Bloc &b : blocs_)
        n += qint64(b.capacite);
    for (const QString &g : groupes_)
        n += g.capacity() * 2 + g.size();
    n += qint64(options_.capacity() * sizeof(OptionsDeFlux));
    return n;
}

// Fed "ab\ncd" then "e\n", it reads "ab", keeps "cd" in `reste_`, then reads "cde". Cut lines are
// joined as bytes before any decoding, so a UTF-8 sequence split between two chunks comes out
// whole.
void LecteurM3u::ajouter(QByteArrayView morceau)
{
    octets_ += morceau.size();
    const char *p = morceau.data();
    const char *fin = p + morceau.size();
    // The next line feed and carriage return, each looked for once.
    const char *lf = nullptr;
    const char *cr = nullptr;
    while (p < fin) {
        // Searched again only once `p` has passed the last one found. A separator missing from the
        // chunk stays at `fin`, so a playlist without carriage returns is scanned for them once
        // per chunk, not once per line.
        if (lf < p)
            lf = prochain(p, fin, '\n');
        if (cr < p)
            cr = prochain(p, fin, '\r');
        const char *sep = std::min(lf, cr);
        if (sep == fin) {
            // The line goes on in the next chunk.
            reste_.append(p, fin - p);
            return;
        }
        if (reste_.isEmpty()) {
            ligne(std::string_view(p, std::size_t(sep - p)));
        } else {
            reste_.append(p, sep - p);
            ligne(std::string_view(reste_.constData(), std::size_t(reste_.size())));
            reste_.clear();
        }
        // A "\r\n" pair ends two lines, the second one empty; ligne gives no entry for it.
        p = sep + 1;
    }
}

// An "#EXTINF" line still waiting for its address is dropped here: without an address it makes no
// entry.
void LecteurM3u::finir()
{
    if (!reste_.isEmpty()) {
        ligne(std::string_view(reste_.constData(), std::size_t(reste_.size())));
        reste_.clear();
    }
    reste_.squeeze();
    information_.clear();
    informationEnAttente_ = false;
}

// Entries come only from an "#EXTINF" line followed by an address line. Blank lines and other
// directives in between don't break the pair.
void LecteurM3u::ligne(std::string_view octets)
{
    if (!marqueVue_)
        marqueVue_ = octets.find("#EXTM3U") != std::string_view::npos
                     || octets.find("#EXTINF") != std::string_view::npos;
    // Comes before the early returns below, so that the excerpt also shows lines that are no part
    // of a playlist, such as an error page's.
    if (debut_.size() < kLongueurDuDebut) {
        noterDebut(QString::fromUtf8(octets.data(), qsizetype(octets.size())));
        blancEnAttente_ = !debut_.isEmpty(); // the line end
    }

    // Most lines open with an ASCII byte: directives other than "#EXTINF"
    // are passed over without being looked at further.
    std::size_t i = 0;
    // Stops at a non-ASCII byte, since a blank outside ASCII can't be told from a single byte;
    // such a line goes on to the full trimming below.
    while (i < octets.size() && static_cast<unsigned char>(octets[i]) < 0x80 && estBlancEcma(char32_t(octets[i])))
        ++i;
    if (i == octets.size())
        return;
    const std::string_view reste = octets.substr(i);
    if (reste.front() == '#' && !commencePar(reste, "#EXTINF") && !commencePar(reste, "#EXTVLCOPT:"))
        return;

    // The line is read as UTF-8 bytes; malformed bytes are first replaced as
    // a decoding replaces them, so that the texts kept are the same.
    QByteArray recodee;
    // Views either the caller's bytes or `recodee`, which is declared outside the branch so that
    // it lives as long as the views cut from it.
    std::string_view valide = octets;
    if (!estUtf8Valide(octets)) {
        recodee = QString::fromUtf8(octets.data(), qsizetype(octets.size())).toUtf8();
        valide = std::string_view(recodee.constData(), std::size_t(recodee.size()));
    }
    const std::string_view texte = rognerUtf8(valide);
    if (texte.empty() || commencePar(texte, "#EXTM3U"))
        return;
    if (commencePar(texte, "#EXTINF")) {
        // Copied, because the bytes of this line may be gone when the address arrives. A second
        // "#EXTINF" before any address replaces the first.
        information_.assign(texte);
        informationEnAttente_ = true;
        return;
    }
    if (commencePar(texte, "#EXTVLCOPT:")) {
        lireOption(texte.substr(std::string_view("#EXTVLCOPT:").size()));
        return;
    }
    if (texte.front() == '#')
        return;
    // An address with no information line before it makes no entry. The flag is cleared so that a
    // second address in a row doesn't reuse the same information.
    if (informationEnAttente_) {
        informationEnAttente_ = false;
        lireInformation(information_, texte);
    }
    // Options belong to the entry of the next address, whether it is kept or not.
    userAgentEnAttente_.reset();
    referrerEnAttente_.reset();
}

void LecteurM3u::lireOption(std::string_view option)
{
    // "http-user-agent=<value>" or "http-referrer=<value>" (also written
    // "http-referer"); the value runs to the end of the line.
    const std::size_t egal = option.find('=');
    if (egal == std::string_view::npos)
        return;
    const std::string_view nom = rognerUtf8(option.substr(0, egal));
    const std::string_view valeur = rognerUtf8(option.substr(egal + 1));
    // An empty value leaves an option read earlier for the same address in force.
    if (valeur.empty())
        return;
    if (memeNomAscii(nom, "http-user-agent"))
        userAgentEnAttente_.emplace(valeur);
    else if (memeNomAscii(nom, "http-referrer") || memeNomAscii(nom, "http-referer"))
        referrerEnAttente_.emplace(valeur);
}

void LecteurM3u::noterDebut(QStringView texte)
{
    for (const QChar c : texte) {
        if (debut_.size() >= kLongueurDuDebut)
            return;
        if (estBlancEcma(c.unicode())) {
            // A blank is only noted here and written when a non-blank character follows, so the
            // excerpt has no trailing blank; nothing is noted while it is empty, so it has no
            // leading one. The flag outlives the call: "a " then " b" on the next line gives "a
            // b".
            blancEnAttente_ = !debut_.isEmpty();
            continue;
        }
        if (blancEnAttente_) {
            debut_ += u' ';
            blancEnAttente_ = false;
            if (debut_.size() >= kLongueurDuDebut)
                return;
        }
        debut_ += c;
    }
}

// The fields are views into `information`, `url` or the waiting options, and stay valid until the
// store copies them at the end.
void LecteurM3u::lireInformation(std::string_view information, std::string_view url)
{
    std::optional<std::string_view> tvgId, tvgName, logo, groupe, userAgent;
    std::size_t depuis = 0;
    std::size_t finDesAttributs = 0;
    // Every name="value" of the line, left to right: a name of ASCII letters,
    // digits and hyphens right before =" and a value up to the next quote.
    // Every byte looked for is ASCII, which no UTF-8 sequence holds.
    while (true) {
        std::size_t egal = information.find("=\"", depuis);
        std::size_t debutDuNom = egal;
        while (egal != std::string_view::npos) {
            debutDuNom = egal;
            // Walks back over the name, never before `depuis`, so a name can't reach into the
            // previous value. In tvg-id="x" it stops at the "t"; a =" with no name before it is
            // skipped and the next one tried.
            while (debutDuNom > depuis && estOctetDeNom(information[debutDuNom - 1]))
                --debutDuNom;
            if (debutDuNom < egal)
                break;
            egal = information.find("=\"", egal + 1);
        }
        if (egal == std::string_view::npos)
            break;
        const std::size_t ferme = information.find('"', egal + 2);
        // A value that is never closed ends the scan, and the title is then looked for after the
        // last attribute that was closed.
        if (ferme == std::string_view::npos)
            break;
        const std::string_view nom = information.substr(debutDuNom, egal - debutDuNom);
        const std::string_view valeur = rognerUtf8(information.substr(egal + 2, ferme - egal - 2));
        // An empty value counts as absent, and leaves a value given earlier under the same name.
        // Between two filled ones, the later wins.
        if (!valeur.empty()) {
            if (memeNomAscii(nom, "tvg-id"))
                tvgId = valeur;
            else if (memeNomAscii(nom, "tvg-name"))
                tvgName = valeur;
            else if (memeNomAscii(nom, "tvg-logo"))
                logo = valeur;
            else if (memeNomAscii(nom, "group-title"))
                groupe = valeur;
            else if (memeNomAscii(nom, "user-agent"))
                userAgent = valeur;
        }
        finDesAttributs = ferme + 1;
        depuis = ferme + 1;
    }

    // The title follows the first comma after the attributes: a title may
    // hold commas of its own.
    const std::size_t virgule = information.find(',', finDesAttributs);
    const std::string_view apres =
        virgule != std::string_view::npos ? rognerUtf8(information.substr(virgule + 1)) : std::string_view();
    // Falls back from the title to tvg-name, then to a fixed text, so the stored name is never
    // empty.
    const std::string_view nom = !apres.empty() ? apres : tvgName.value_or(std::string_view("Sans titre"));
    // An option line wins over the attribute: it is the stream's own option.
    if (userAgentEnAttente_)
        userAgent = *userAgentEnAttente_;
    std::optional<std::string_view> referrer;
    if (referrerEnAttente_)
        referrer = *referrerEnAttente_;
    entrees_.ajouter(nom, url, tvgId, logo, groupe, userAgent, referrer);
}

// The text is fed as one chunk. finir must come before the entries are taken, or a last line
// without a line end would be lost.
QList<M3uEntry> parseM3u(QStringView texte)
{
    LecteurM3u lecteur;
    lecteur.ajouter(texte.toUtf8());
    lecteur.finir();
    const EntreesM3u entrees = lecteur.prendreEntrees();
    return QList<M3uEntry>(entrees.begin(), entrees.end());
}

EpisodeDuNom episodeDuNom(const QString &nom)
{
    // Up to three digits for the season and four for the episode, with word boundaries on both
    // sides: "S01E12345" is not a match. Static, so the expression is built once.
    static const RegexEcma marque(uR"(\bS(\d{1,3})\s*[·\-\s]?\s*E(\d{1,4})\b)", {.casse = true});
    EpisodeDuNom e;
    const CorrespondanceEcma m = marque.chercher(nom);
    if (!m) {
        // Season 1 and episode 0 stay at their defaults.
        e.titreDeSerie = nom;
        return e;
    }
    e.saison = m.vue(1).toInt();
    e.episode = m.vue(2).toInt();
    // The mark is cut out and what surrounds it is joined by a blank, so a title can go on after
    // it. Surrounding blanks are not trimmed or merged here: "Show S01E02 Pilot" gives "Show" and
    // "Pilot" with three blanks between.
    e.titreDeSerie = nom.left(m.debut()) + u' ' + nom.sliced(m.fin());
    return e;
}

} // namespace quelso
