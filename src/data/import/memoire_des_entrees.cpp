/*
 * Recognises panel entries already turned into rows by an earlier import. Each entry is reduced to
 * a 128-bit key, and the keys with their row ids are stored per source and list as one sorted
 * blob. Reading it back gives a searchable memory from which each row can be claimed once; what is
 * never claimed is the remainder. Packing, the check on reading and the searches all depend on the
 * same order, key first and then id, so they must change together.
 */
#include "data/import/memoire_des_entrees.h"

#include "core/journal.h"
#include "core/sql.h"
#include "data/import/ecriture_du_catalogue.h"

#include <QtEndian>

#include <algorithm>
#include <bit>

namespace quelso {

namespace {

// The two words mix the same input by different operations, so entries that collide in one are
// unlikely to collide in the other. Input order counts, and overflow simply wraps. Any change to
// this arithmetic makes stored keys unmatchable, so known entries would look new.
class CleEnCours {
public:
    void melanger(quint64 x)
    {
        c_.a = (c_.a ^ x) * 0x100000001b3ULL;
        c_.b = (c_.b + x) * 0x9e3779b97f4a7c15ULL;
        c_.b ^= c_.b >> 29;
    }
    void melanger(QByteArrayView octets)
    {
        parMots(octets.data(), octets.size(), [this](quint64 mot) { melanger(mot); });
    }
    const CleDEntree &cle() const { return c_; }

private:
    CleDEntree c_{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};
};

// Each entry is its key's two words and its id, 8 bytes each, little-endian.
constexpr qsizetype kOctetsParEntree = 24;

bool avant(const EntreeEcrite &x, const EntreeEcrite &y)
{
    return x.cle != y.cle ? x.cle < y.cle : x.id < y.id;
}

} // namespace

quint64 empreinteDesNoms(const EntreesDuPanel &liste)
{
    CleEnCours e;
    for (const QString &nom : liste.noms())
        e.melanger(QByteArrayView(reinterpret_cast<const char *>(nom.utf16()), nom.size() * 2));
    return e.cle().a ^ std::rotl(e.cle().b, 17);
}

CleDEntree cleDEntree(const EntreeDuPanel &entree, quint64 noms)
{
    CleEnCours e;
    e.melanger(noms);
    e.melanger(entree.octets());
    return e.cle();
}

std::optional<MemoireDesEntrees> MemoireDesEntrees::lire(Connexion &connexion, qint64 sourceId, const QString &liste,
                                                         const QString &forme)
{
    try {
        const auto lignes = connexion.lire(QStringLiteral("SELECT forme, entrees FROM empreintes_des_entrees "
                                                          "WHERE source_id = ? AND liste = ?;"),
                                           {sourceId, liste});
        if (lignes.empty() || lignes.front()[0].texteOuRien() != forme
            || lignes.front()[1].type() != ValeurSql::Type::Blob)
            return std::nullopt;
        const QByteArray octets = lignes.front()[1].blob();
        // A length of 48 holds two entries; 50 leaves 2 bytes over, so the blob is dropped whole.
        if (octets.size() % kOctetsParEntree != 0)
            return std::nullopt;
        MemoireDesEntrees m;
        const qsizetype n = octets.size() / kOctetsParEntree;
        m.entrees_.reserve(std::size_t(n));
        const char *p = octets.constData();
        for (qsizetype k = 0; k < n; ++k, p += kOctetsParEntree)
            m.entrees_.push_back({{qFromLittleEndian<quint64>(p), qFromLittleEndian<quint64>(p + 8)},
                                  qFromLittleEndian<qint64>(p + 16)});
        // The binary searches would silently miss keys in an unsorted list, so such a blob is
        // treated as no memory.
        if (!std::is_sorted(m.entrees_.begin(), m.entrees_.end(), &avant))
            return std::nullopt;
        // Flag k belongs to entry k, so entrees_ must keep its order from here on.
        m.prises_.assign(m.entrees_.size(), false);
        return m;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: memoire des entrees illisible (") + texteDeLErreur(e) + u')');
        return std::nullopt;
    }
}

// Ignores the taken flags: a key still counts as known after prendre has handed out all its rows.
bool MemoireDesEntrees::connait(const CleDEntree &cle) const
{
    const auto it = std::lower_bound(entrees_.begin(), entrees_.end(), cle,
                                     [](const EntreeEcrite &e, const CleDEntree &c) { return e.cle < c; });
    return it != entrees_.end() && it->cle == cle;
}

// Equal keys lie side by side: with rows 4 and 9 under one key, successive calls give 4, then 9,
// then nothing.
std::optional<qint64> MemoireDesEntrees::prendre(const CleDEntree &cle)
{
    auto it = std::lower_bound(entrees_.begin(), entrees_.end(), cle,
                               [](const EntreeEcrite &e, const CleDEntree &c) { return e.cle < c; });
    for (; it != entrees_.end() && it->cle == cle; ++it) {
        const std::size_t k = std::size_t(it - entrees_.begin());
        if (!prises_[k]) {
            prises_[k] = true;
            return it->id;
        }
    }
    return std::nullopt;
}

std::vector<qint64> MemoireDesEntrees::restes() const
{
    std::vector<qint64> ids;
    for (std::size_t k = 0; k < entrees_.size(); ++k)
        if (!prises_[k])
            ids.push_back(entrees_[k].id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QByteArray entreesEnOctets(std::vector<EntreeEcrite> entrees)
{
    std::sort(entrees.begin(), entrees.end(), &avant);
    // Left unfilled because the loop writes all 24 bytes of every entry; three entries make 72.
    QByteArray octets(qsizetype(entrees.size()) * kOctetsParEntree, Qt::Uninitialized);
    char *p = octets.data();
    for (const EntreeEcrite &e : entrees) {
        qToLittleEndian(e.cle.a, p);
        qToLittleEndian(e.cle.b, p + 8);
        qToLittleEndian(e.id, p + 16);
        p += kOctetsParEntree;
    }
    return octets;
}

void garderLesEntrees(Connexion &connexion, qint64 sourceId, const QString &liste, const QString &forme,
                      const QByteArray &octets)
{
    connexion.executer(QStringLiteral("INSERT OR REPLACE INTO empreintes_des_entrees(source_id, liste, forme, entrees) "
                                      "VALUES (?, ?, ?, ?);"),
                       {sourceId, liste, forme, ValeurSql(octets)});
}

void garderLesEntrees(Connexion &connexion, qint64 sourceId, const QString &liste, const QString &forme,
                      std::vector<EntreeEcrite> entrees)
{
    garderLesEntrees(connexion, sourceId, liste, forme, entreesEnOctets(std::move(entrees)));
}

// Drops every list of the source at once, whichever of them the import goes on to write.
void oublierLesEntrees(Connexion &connexion, qint64 sourceId)
{
    connexion.executer(QStringLiteral("DELETE FROM empreintes_des_entrees WHERE source_id = ?;"), {sourceId});
}

} // namespace quelso
