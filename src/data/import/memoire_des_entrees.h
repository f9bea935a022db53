#pragma once
// What an import keeps, per source, of the panel entries behind the source's
// rows (table "empreintes_des_entrees"): a digest of each entry's bytes with
// the id of the row written from it. The next import of the source digests
// the entries it receives and finds most of them there: their rows are what
// it would write, and only the rows of the other entries are read back,
// cleaned and compared. Kept under the digest of what makes a row out of an
// entry (the learned labels, the naming rules, the writer's form of rows):
// when that changes, the memory is not used.
#include "data/import/liste_json.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace quelso {

class Connexion;

// 128 bits over an entry's packed bytes and the members of its list.
struct CleDEntree {
    quint64 a = 0;
    quint64 b = 0;
    bool operator==(const CleDEntree &) const = default;
    auto operator<=>(const CleDEntree &) const = default;
};

// The members of a list, which its entries' bytes refer to by index: folded
// into every key, so that equal bytes of lists with other members never meet.
quint64 empreinteDesNoms(const EntreesDuPanel &liste);
// An entry's key within its list (`noms`: `empreinteDesNoms` of the list).
CleDEntree cleDEntree(const EntreeDuPanel &entree, quint64 noms);

// One entry written: its key and its row.
struct EntreeEcrite {
    CleDEntree cle;
    qint64 id = 0;
};

class MemoireDesEntrees {
public:
    // The source's memory of `liste` ("films", "series") when it was kept
    // under `forme`; nothing otherwise, or when it cannot be read.
    static std::optional<MemoireDesEntrees> lire(Connexion &connexion, qint64 sourceId, const QString &liste,
                                                 const QString &forme);

    // Rows remembered.
    std::size_t size() const { return entrees_.size(); }
    // Whether an entry of that key was written.
    bool connait(const CleDEntree &cle) const;
    // The row of an entry of that key not taken yet (the lowest id first);
    // taken now. Nothing when none is left.
    std::optional<qint64> prendre(const CleDEntree &cle);
    // The rows never taken, ascending.
    std::vector<qint64> restes() const;

private:
    std::vector<EntreeEcrite> entrees_; // by key, then id
    std::vector<bool> prises_;
};

// The entries written for one list in the form they are kept in: sorted and
// packed. Worked out before the write lock is taken: for a large list this
// is most of what keeping them costs.
QByteArray entreesEnOctets(std::vector<EntreeEcrite> entrees);
// Keeps the entries written for the source's `liste` under `forme`, in place
// of what was kept. Inside the caller's transaction.
void garderLesEntrees(Connexion &connexion, qint64 sourceId, const QString &liste, const QString &forme,
                      const QByteArray &octets);
void garderLesEntrees(Connexion &connexion, qint64 sourceId, const QString &liste, const QString &forme,
                      std::vector<EntreeEcrite> entrees);
// Before an import writes the source's rows: nothing kept describes them any
// more.
void oublierLesEntrees(Connexion &connexion, qint64 sourceId);

} // namespace quelso
