/*
 * Keeps, for each genre, a table of works crossed by quality and version: per class, one row
 * stands for each work that has a matching label. ClassesCalculees reads the catalogue once, picks
 * those rows and holds them packed in memory; the rows then go either straight into a table or, as
 * differences from a live table, into two side tables. verifierCroisements recounts from the
 * catalogue, and ecrireEtatCroisements stores the counts with a fingerprint of the class
 * definitions. croisementsServables accepts that state only while fingerprint and principal still
 * match. The order of croisements() is shared by the packed lists, the merge and the stored
 * counts.
 */
#include "data/projection/croisements.h"

#include "core/projection_du_schema.h"
#include "core/journal.h"
#include "core/marques_de_version.h"
#include "core/paquets.h"
#include "data/projection/projection_interne.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace quelso {

using projection_interne::exigerNomSql;
using projection_interne::kCleChantierClasses;
using projection_interne::kCleClasses;
using projection_interne::entierDe;
using projection_interne::lireKv;

namespace {


using marques::doubleeMots;
using marques::dolbyVision;
using marques::quatreK;
using marques::sousTitresMots;
using marques::sousTitresSousChaines;
using marques::versionOriginaleMots;

// The enumerator values go into the class numbers, which are written in the tables and hashed in
// the fingerprint. Reordering the enumerators renumbers the classes.
int indexQualite(TorvQualite q) { return static_cast<int>(q); }
int indexVersion(TorvVersion v) { return static_cast<int>(v); }

} // namespace

// Three versions per quality: the number is unique only while version indexes stay within 0 to 2.
// With quality index 1 and version index 2 it is 1 * 3 + 2 = 5.
int Croisement::numero() const { return indexQualite(qualite) * 3 + indexVersion(version); }

// The condition spelled out on the label text. Besides filtering, this text is what
// empreinteCroisements hashes, so changing a mark changes the fingerprint.
QString Croisement::filtre() const { return filtreDeCroisement(qualite, version); }

// The bits a label must carry to belong to this class; `toutes` adds none on its axis. A label
// belongs when (its bits & these) == these, so a 4K dubbed class asks for both bits while a plain
// 4K class accepts any version.
int Croisement::bits() const
{
    int b = 0;
    if (qualite == TorvQualite::quatreK)
        b |= marques::kBitQuatreK;
    else if (qualite == TorvQualite::dolbyVision)
        b |= marques::kBitDolbyVision;
    if (version == TorvVersion::doublee)
        b |= marques::kBitDoublee;
    else if (version == TorvVersion::sousTitree)
        b |= marques::kBitSousTitree;
    return b;
}

// The same membership test as in ClassesCalculees, written in SQL over torv_classes. It starts
// with " AND", so it has to follow another condition, and it expects the catalogue under the alias
// v.
QString Croisement::filtreParClasses() const
{
    const QString b = QString::number(bits());
    return QStringLiteral(" AND (torv_classes(v.version_label) & ") + b + QStringLiteral(") = ") + b;
}

// The crossings in their one fixed order: 3 qualities by 3 versions, less the pair that filters
// nothing, which leaves 8. Positions in this list index the packed rows and the stored counts.
const std::array<Croisement, kNombreDeClasses> &croisements()
{
    // Class numbers have to rise along this list: ecrireDifference walks it beside a query sorted
    // by `classe`, and a number out of order would make the merge remove and rewrite rows that are
    // still good.
    static const std::array<Croisement, kNombreDeClasses> liste = [] {
        std::array<Croisement, kNombreDeClasses> l{};
        size_t i = 0;
        for (const auto q : {TorvQualite::toutes, TorvQualite::quatreK, TorvQualite::dolbyVision}) {
            for (const auto v : {TorvVersion::toutes, TorvVersion::doublee, TorvVersion::sousTitree}) {
                // The pair without any restriction is not a class; letting it through would also
                // write a ninth entry into the array.
                if (q == TorvQualite::toutes && v == TorvVersion::toutes)
                    continue;
                l[i++] = Croisement{q, v};
            }
        }
        return l;
    }();
    return liste;
}

// Each half is either empty or a text beginning with " AND", so they join in any combination and
// the result is appended to an existing condition.
QString filtreDeCroisement(TorvQualite qualite, TorvVersion version)
{
    return conditionQualite(QStringLiteral("v"), qualite) + conditionVersion(QStringLiteral("v"), version);
}

// Any one mark found anywhere in the upper-cased label is enough. The marks go into the SQL text
// as they are, so they must be in upper case and hold no quote, % or _, which would change the
// meaning of the pattern.
QString conditionQualite(const QString &alias, TorvQualite qualite)
{
    if (qualite == TorvQualite::toutes)
        return {};
    const QString &a = exigerNomSql(alias);
    QStringList termes;
    for (const QString &marque : qualite == TorvQualite::quatreK ? quatreK() : dolbyVision())
        termes << QStringLiteral("UPPER(") + a + QStringLiteral(".version_label) LIKE '%") + marque
                      + QStringLiteral("%'");
    // The explicit NULL test makes the condition false rather than NULL for a row without label,
    // which matters as soon as someone negates it.
    return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NOT NULL AND (")
           + termes.join(QStringLiteral(" OR ")) + QStringLiteral("))");
}

// Builds a condition true when the label holds one of `sousChaines` anywhere or one of `mots` as a
// whole word. At least one mark is needed, and none may be empty: the first letter of each is
// read, and an empty list would leave empty brackets in the SQL.
QString marquesDeVersion(const QString &alias, const QStringList &sousChaines, const QStringList &mots)
{
    const QString &a = exigerNomSql(alias);
    // The GLOB on first letters (both cases, GLOB being case-sensitive) is a
    // cheap pre-test that every matching label passes.
    QString lettres;
    // Collects each first letter once. Marks "SUB", "SRT" and "VO" would give "SV", then "SVsv"
    // once the lower case is added, hence the pattern '*[SVsv]*'.
    for (const QString &m : sousChaines + mots) {
        if (!lettres.contains(m.at(0)))
            lettres += m.at(0);
    }
    // Sorting makes the letter set independent of the order of the marks; the text is part of the
    // class fingerprint.
    std::sort(lettres.begin(), lettres.end());
    lettres += lettres.toLower();

    QStringList termes;
    for (const QString &m : sousChaines)
        termes << a + QStringLiteral(".version_label LIKE '%") + m + QStringLiteral("%'");
    // LIKE, which ignores ASCII case, discards most labels before the costlier word test. That
    // test pads the label with a space at both ends so that a word at either edge still has a
    // neighbour. For the word "VO", "film vo" becomes " FILM VO " and matches, while "voix"
    // becomes " VOIX " and fails on the I. A character outside A-Z and 0-9, accented letters
    // included, counts as a boundary.
    for (const QString &m : mots)
        termes << QStringLiteral("(") + a + QStringLiteral(".version_label LIKE '%") + m
                      + QStringLiteral("%' AND (' ' || UPPER(") + a
                      + QStringLiteral(".version_label) || ' ') GLOB '*[^A-Z0-9]") + m
                      + QStringLiteral("[^A-Z0-9]*')");
    return QStringLiteral("(") + a + QStringLiteral(".version_label GLOB '*[") + lettres
           + QStringLiteral("]*' AND (") + termes.join(QStringLiteral(" OR ")) + QStringLiteral("))");
}

// Subtitled means a subtitle mark is present. Dubbed is the default: no label at all, or no
// subtitle mark and either no original-version mark or a dubbed mark beside it. So a label with
// only an original-version mark is in neither class, and one with both original and dubbed marks
// is dubbed.
QString conditionVersion(const QString &alias, TorvVersion version)
{
    if (version == TorvVersion::toutes)
        return {};
    const QString &a = exigerNomSql(alias);
    const QString s = marquesDeVersion(a, sousTitresSousChaines(), sousTitresMots());
    if (version == TorvVersion::sousTitree)
        return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NOT NULL AND ") + s
               + QLatin1Char(')');
    const QString o = marquesDeVersion(a, {}, versionOriginaleMots());
    const QString d = marquesDeVersion(a, {}, doubleeMots());
    // A NULL label is tested first because the negated mark tests would yield NULL for it, not
    // true, and the row would drop out of the dubbed class.
    return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NULL OR (NOT ") + s
           + QStringLiteral(" AND (NOT ") + o + QStringLiteral(" OR ") + d + QStringLiteral(")))");
}

QString tableCroisements(Genre genre)
{
    return genre == Genre::vod ? QStringLiteral("oeuvres_vod_classe") : QStringLiteral("oeuvres_series_classe");
}

QString sourceDe(Genre genre) { return tableCatalogue(genre); }

QString fluxDe(Genre genre) { return genre == Genre::vod ? QStringLiteral("stream_id") : QStringLiteral("series_id"); }

// The key (classe, group_key) allows one row per work and class. Each secondary index starts with
// the class, follows one sort order and ends with the key and `rep`, so that a sorted list of
// works can be read from the index alone.
void creerTablesCroisements(Connexion &connexion)
{
    for (const Genre g : kGenresProjetes) {
        creerTableDerivee(connexion, tableCroisements(g),
                          QStringLiteral("classe INTEGER NOT NULL, group_key TEXT NOT NULL, rep INTEGER NOT NULL, "
                                         "rating REAL, added_ts INTEGER, clean_name TEXT, cat_id TEXT, "
                                         "source_id INTEGER, flux TEXT, PRIMARY KEY (classe, group_key)"),
                          QStringLiteral("idx_oec_") + texteDuGenre(g),
                          {{"_top", "classe, rating DESC, added_ts DESC, group_key, rep"},
                           {"_az", "classe, clean_name, group_key, rep"},
                           {"_recent", "classe, added_ts DESC, flux, group_key, rep"}});
    }
}

namespace {

struct FinaliserInstruction {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using InstructionBrute = std::unique_ptr<sqlite3_stmt, FinaliserInstruction>;

// The length given to SQLite is in UTF-8 bytes, not in characters of `sql`. The statement returned
// finalizes itself when it goes out of scope.
InstructionBrute preparerBrute(Connexion &connexion, const QString &sql)
{
    const QByteArray texte = sql.toUtf8();
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v2(connexion.brut(), texte.constData(), static_cast<int>(texte.size()), &s, nullptr);
    // leverErreurSql has to throw: past it, `s` would be handed to an owner after being finalized.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        leverErreurSql(connexion.brut(), rc, sql);
    }
    return InstructionBrute(s);
}

// A value seen without being owned: a result column, a cell of the current
// work or a packed cell.
struct Vue {
    int type = SQLITE_NULL;
    sqlite3_int64 entier = 0;
    double reel = 0;
    const char *octets = nullptr;
    size_t taille = 0;

    // The bytes belong to the statement: the view holds until the next step, reset or finalize of
    // `s`. What must outlive the row is copied, by Cellule or by packing.
    static Vue colonne(sqlite3_stmt *s, int i)
    {
        Vue v;
        v.type = sqlite3_column_type(s, i);
        if (v.type == SQLITE_INTEGER) {
            v.entier = sqlite3_column_int64(s, i);
        } else if (v.type == SQLITE_FLOAT) {
            v.reel = sqlite3_column_double(s, i);
        } else if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            // The pointer is fetched before the size, the order SQLite asks for, since reading the
            // text may convert the value and change its length.
            const void *p = v.type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(s, i))
                                                  : sqlite3_column_blob(s, i);
            v.taille = p ? static_cast<size_t>(sqlite3_column_bytes(s, i)) : 0;
            // SQLite gives a null pointer for an empty blob. Replacing it by "" keeps the value a
            // blob when bound again: a null pointer would bind NULL.
            v.octets = p ? static_cast<const char *>(p) : "";
        }
        return v;
    }

    // Text and blobs are bound as SQLITE_STATIC, without a copy, so the bytes must stay in place
    // until the statement has run. Packed rows live as long as their ClassesCalculees; a column of
    // a live query lives only until that query moves on.
    int lier(sqlite3_stmt *s, int i) const
    {
        switch (type) {
        case SQLITE_INTEGER:
            return sqlite3_bind_int64(s, i, entier);
        case SQLITE_FLOAT:
            return sqlite3_bind_double(s, i, reel);
        case SQLITE_TEXT:
            return sqlite3_bind_text64(s, i, octets, taille, SQLITE_STATIC, SQLITE_UTF8);
        case SQLITE_BLOB:
            return sqlite3_bind_blob64(s, i, octets, taille, SQLITE_STATIC);
        default:
            return sqlite3_bind_null(s, i);
        }
    }

    // A view with no bytes yields an empty text instead of building a string_view on a null
    // pointer.
    std::string_view texte() const { return {octets ? octets : "", taille}; }

    // Packed form: the storage class, then the value (text and blobs with
    // their length in front).
    size_t tailleEmballee() const
    {
        // Must agree byte for byte with `emballer`, which writes without checking room. An integer
        // or a real takes 1 + 8 = 9 bytes, the text "abc" 1 + 4 + 3 = 8, NULL just 1.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return 1 + 8;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            return 1 + sizeof(quint32) + taille;
        return 1;
    }

    // Returns the position after the value, so that the cells of a row are written one behind the
    // other. The values follow a one-byte tag and are hence unaligned, which is why they are
    // copied with memcpy rather than assigned.
    char *emballer(char *p) const
    {
        *p++ = static_cast<char>(type);
        if (type == SQLITE_INTEGER) {
            std::memcpy(p, &entier, 8);
            return p + 8;
        }
        if (type == SQLITE_FLOAT) {
            std::memcpy(p, &reel, 8);
            return p + 8;
        }
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            // 32 bits suffice for the length: SQLite limits a text or blob to less than 2 GiB.
            const auto n = static_cast<quint32>(taille);
            std::memcpy(p, &n, sizeof n);
            p += sizeof n;
            if (taille > 0)
                std::memcpy(p, octets, taille);
            return p + taille;
        }
        return p;
    }

    // Reads one value and returns where the next begins. Nothing marks the end of a row: the
    // caller stops after kCellules values. Text and blobs point into the packed bytes and live
    // only as long as they do.
    static const char *deballer(const char *p, Vue &v)
    {
        v = Vue{};
        v.type = static_cast<unsigned char>(*p++);
        if (v.type == SQLITE_INTEGER) {
            std::memcpy(&v.entier, p, 8);
            return p + 8;
        }
        if (v.type == SQLITE_FLOAT) {
            std::memcpy(&v.reel, p, 8);
            return p + 8;
        }
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) {
            quint32 n;
            std::memcpy(&n, p, sizeof n);
            p += sizeof n;
            v.octets = p;
            v.taille = n;
            return p + n;
        }
        return p;
    }
};

// One value of the current work's rows, owned: its cells are reused from one
// work to the next.
struct Cellule {
    int type = SQLITE_NULL;
    sqlite3_int64 entier = 0;
    double reel = 0;
    std::string octets;

    // For numbers and NULL the old bytes stay in `octets`, which keeps its allocation; `vue`
    // therefore looks at the type before exposing them.
    void lire(sqlite3_stmt *s, int i)
    {
        const Vue v = Vue::colonne(s, i);
        type = v.type;
        entier = v.entier;
        reel = v.reel;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB)
            octets.assign(v.octets, v.taille);
    }

    // The view points into `octets`, so the next `lire` of this cell invalidates it.
    Vue vue() const
    {
        Vue v;
        v.type = type;
        v.entier = entier;
        v.reel = reel;
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            v.octets = octets.data();
            v.taille = octets.size();
        }
        return v;
    }
};

// An integer against a real as SQLite orders them: exactly, without rounding
// the integer to a double.
int comparerEntierReel(sqlite3_int64 i, double r)
{
    // These two bounds, -2^63 and 2^63, come first because converting a real outside the 64-bit
    // range to an integer is undefined behaviour.
    if (r < -9223372036854775808.0)
        return 1;
    if (r >= 9223372036854775808.0)
        return -1;
    // The real is cut toward zero and compared as an integer. For i = 9007199254740993 and r =
    // 9007199254740992.0, y ends in 992 and the answer is 1, whereas rounding i to a double would
    // have called them equal.
    const auto y = static_cast<sqlite3_int64>(r);
    if (i != y)
        return i < y ? -1 : 1;
    // Equal whole parts leave the fraction to decide. The conversion is exact here, i being the
    // whole part of a double: 2 against 2.5 gives -1, and -2 against -2.5 gives 1.
    const auto s = static_cast<double>(i);
    return s < r ? -1 : (s > r ? 1 : 0);
}

// string_view::compare promises only the sign of its result; this brings it to -1, 0 or 1 like the
// other branches.
int signe(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

// Two values in SQLite's order under the BINARY collation: NULL first,
// numbers by value, then text, then blobs, both bytewise.
int comparerValeurs(const Vue &a, const Vue &b)
{
    // Integers and reals share a rank, so they are compared by value across the two storage
    // classes.
    const auto rang = [](int type) {
        switch (type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
        }
    };
    if (rang(a.type) != rang(b.type))
        return rang(a.type) < rang(b.type) ? -1 : 1;
    if (a.type == SQLITE_NULL)
        return 0;
    if (rang(a.type) == 1) {
        if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER)
            return a.entier < b.entier ? -1 : (a.entier > b.entier ? 1 : 0);
        if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT)
            return a.reel < b.reel ? -1 : (a.reel > b.reel ? 1 : 0);
        if (a.type == SQLITE_INTEGER)
            return comparerEntierReel(a.entier, b.reel);
        // Same comparison with the sides swapped, hence the opposite sign.
        return -comparerEntierReel(b.entier, a.reel);
    }
    return signe(a.texte().compare(b.texte()));
}

// The columns read per catalogue row, in the order of the cross tables
// (without the class): key, id, rating, date, clean name, category, source,
// media identifier; then the label's class bits.
constexpr int kCellules = 8;
// Position of the date among the cells: key 0, id 1, rating 2, date 3. It must follow any change
// to the SELECT in the ClassesCalculees constructor.
constexpr int kCelluleDate = 3;
// The class and then the eight cells in their reading order: cell c is column c + 1 of this list
// and parameter c + 2 of an insertion.
const QString kColonnesEcrites =
    QStringLiteral("classe, group_key, rep, rating, added_ts, clean_name, cat_id, source_id, flux");

// A catalogue row with the class bits of its label, computed once by the query instead of once per
// class.
struct LigneLue {
    std::array<Cellule, kCellules> cellules;
    int bits = 0;
};

// Which row of a work stands for it in one class: what
// "SELECT <row>, MAX(added_ts) ... GROUP BY group_key" keeps when the rows
// come in id order. A strictly later date takes over and a tie keeps the
// first row; rows without date count only while no dated row has been seen,
// the last of them standing until then.
struct Representant {
    // -1 while no row of the work belongs to the class; the work then has no entry in it.
    int ligne = -1;
    // Whether the row kept so far has a date. It is set only together with `ligne`, so true
    // implies a valid row.
    bool date = false;

    // Rows must be shown in id order, as ties depend on it. With dates NULL, 5, 7, 7 for rows 0 to
    // 3, the choice goes 0, 1, 2 and stays at 2.
    void voir(const std::vector<LigneLue> &lignes, int i)
    {
        const Cellule &d = lignes[static_cast<size_t>(i)].cellules[kCelluleDate];
        if (d.type == SQLITE_NULL) {
            if (!date)
                ligne = i;
            return;
        }
        // The test on `date` comes first for a reason: until a dated row is seen, `ligne` may be
        // -1 and must not be used as an index.
        if (!date || comparerValeurs(lignes[static_cast<size_t>(ligne)].cellules[kCelluleDate].vue(), d.vue()) < 0) {
            ligne = i;
            date = true;
        }
    }
};

// Binds a packed row's cells to parameters 2 to 9 of `s`, the class to 1.
int lierLigne(sqlite3_stmt *s, int numero, const char *p)
{
    // Binding stops at the first failure and its code is returned; the caller raises the error, as
    // it knows the SQL text.
    int rc = sqlite3_bind_int(s, 1, numero);
    Vue v;
    for (int c = 0; c < kCellules && rc == SQLITE_OK; ++c) {
        p = Vue::deballer(p, v);
        rc = v.lier(s, c + 2);
    }
    return rc;
}

// While alive, the secondary indexes of an empty table are gone: rows are
// written into the table alone and each index is then built in one sorted
// pass (`reconstruire`), from the very statement that created it. Only inside
// the caller's transaction, which a failure rolls back whole; out of one, or
// on a table holding rows, nothing changes.
class IndexDifferes {
public:
    IndexDifferes(Connexion &connexion, const QString &table) : c_(connexion)
    {
        // Outside a transaction each DROP would be committed at once, and a failure could not
        // bring the index back.
        if (c_.autocommit())
            return;
        const qsizetype point = table.indexOf(QLatin1Char('.'));
        const QString schema = point < 0 ? QStringLiteral("main") : table.left(point);
        const QString nom = point < 0 ? table : table.mid(point + 1);
        if (c_.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table + QStringLiteral(");"))->entier() != 0)
            return;
        // Rows with a NULL `sql` are the indexes SQLite made itself for the primary key; they
        // cannot be dropped and have no statement to replay.
        for (const LigneSql &l : c_.lire(QStringLiteral("SELECT name, sql FROM ") + schema
                                             + QStringLiteral(".sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                                              "AND sql IS NOT NULL ORDER BY name;"),
                                         {nom})) {
            c_.executer(QStringLiteral("DROP INDEX ") + schema + QLatin1Char('.') + exigerNomSql(l[0].texte())
                        + QLatin1Char(';'));
            // Kept only after the DROP succeeded, so the list holds just the indexes that are
            // really gone.
            creations_ << l[1].texte();
        }
    }

    ~IndexDifferes()
    {
        // Left by a failure: the transaction is rolled back by its owner,
        // but should it go on, the table keeps its indexes. One that SQLite
        // already rolled back has them back.
        try {
            // In autocommit mode the transaction is over, and with it the drops. Exceptions stop
            // here because the destructor may be running while another one unwinds the stack.
            if (!c_.autocommit())
                reconstruire();
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("croisements: index NON RECONSTRUITS (") + texteDeLErreur(e) + QLatin1Char(')'));
        }
    }

    IndexDifferes(const IndexDifferes &) = delete;
    IndexDifferes &operator=(const IndexDifferes &) = delete;

    void reconstruire()
    {
        // The list is emptied before the statements run, so the destructor, which calls this
        // again, has nothing left to create twice.
        const QStringList creations = std::exchange(creations_, {});
        for (const QString &sql : creations)
            c_.executer(sql);
    }

private:
    Connexion &c_;
    QStringList creations_;
};

} // namespace

struct ClassesCalculees::Donnees {
    // Owns the bytes that the pointers of `parClasse` refer to. Packing further works must not
    // move rows already placed.
    Paquets paquets;
    // Per class in number order, its rows in group key order.
    std::array<std::vector<const char *>, kNombreDeClasses> parClasse;

    // Keeps the rows chosen for one work; a row standing for several of its
    // classes is packed once.
    void garderLOeuvre(const std::vector<LigneLue> &oeuvre, const std::array<Representant, kNombreDeClasses> &reps)
    {
        // Where the row of each class was packed, so that later classes can find it. If classes 0,
        // 1 and 2 chose rows 2, 2 and 5, two rows are packed and the first two classes share a
        // pointer.
        std::array<const char *, kNombreDeClasses> places{};
        for (size_t k = 0; k < kNombreDeClasses; ++k) {
            const int ligne = reps[k].ligne;
            if (ligne < 0)
                continue;
            const char *place = nullptr;
            for (size_t j = 0; j < k && !place; ++j) {
                if (reps[j].ligne == ligne)
                    place = places[j];
            }
            if (!place) {
                const auto &cellules = oeuvre[static_cast<size_t>(ligne)].cellules;
                // The whole row is measured before it is written, since its cells have to lie end
                // to end in a single reservation.
                size_t taille = 0;
                for (const Cellule &c : cellules)
                    taille += c.vue().tailleEmballee();
                char *p = paquets.reserver(taille);
                place = p;
                for (const Cellule &c : cellules)
                    p = c.vue().emballer(p);
            }
            places[k] = place;
            // Works arrive in key order, so appending is enough to keep each class sorted, as
            // `ecrire` and `ecrireDifference` need.
            parClasse[k].push_back(place);
        }
    }
};

// Reads the sorted rows one work at a time and keeps, per class, the row that represents it.
// `visibilite` is required and is pasted after WHERE, written for the alias v; `filtreCle` may be
// empty. An OR at the top level of either needs its own parentheses, as they are joined with AND.
ClassesCalculees::ClassesCalculees(Connexion &connexion, Genre genre, const QString &visibilite,
                                   const QString &filtreCle)
    : d_(std::make_unique<Donnees>())
{
    // The rows of each work in id order (the order the index on group_key
    // gives), the label classified once per row. A whole table is read in
    // its own order and sorted: walking the index would fetch every row at
    // random, several times slower on a large catalogue.
    const QString sql = QStringLiteral("SELECT v.group_key, v.id, v.rating, v.added_ts, v.clean_name, v.cat_id, "
                                       "v.source_id, v.")
                        + fluxDe(genre) + QStringLiteral(", torv_classes(v.version_label) FROM ") + sourceDe(genre)
                        + (filtreCle.isEmpty() ? QStringLiteral(" v NOT INDEXED WHERE ") : QStringLiteral(" v WHERE "))
                        + visibilite
                        + (filtreCle.isEmpty() ? QString() : QStringLiteral(" AND ") + filtreCle)
                        + QStringLiteral(" ORDER BY v.group_key, v.id;");
    const InstructionBrute lecture = preparerBrute(connexion, sql);
    sqlite3_stmt *l = lecture.get();

    std::array<int, kNombreDeClasses> bitsDesClasses{};
    for (size_t k = 0; k < kNombreDeClasses; ++k)
        bitsDesClasses[k] = croisements()[k].bits();

    // Buffer of the current work, reused from one to the next: only its first `lignes` entries are
    // current, those beyond hold leftovers of a longer work.
    std::vector<LigneLue> oeuvre;
    size_t lignes = 0;
    // Closes the current work: each row is offered, in id order, to every class whose bits it has
    // in full. With no row pending it does nothing, which covers an empty catalogue.
    const auto finirLOeuvre = [&] {
        if (lignes == 0)
            return;
        std::array<Representant, kNombreDeClasses> representants{};
        for (size_t i = 0; i < lignes; ++i) {
            for (size_t k = 0; k < kNombreDeClasses; ++k) {
                if ((oeuvre[i].bits & bitsDesClasses[k]) == bitsDesClasses[k])
                    representants[k].voir(oeuvre, static_cast<int>(i));
            }
        }
        d_->garderLOeuvre(oeuvre, representants);
        lignes = 0;
    };

    for (;;) {
        const int rc = sqlite3_step(l);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            leverErreurSql(connexion.brut(), rc, sql);
        const size_t ici = lignes;
        // Grows only when a work has more rows than any before it.
        if (ici == oeuvre.size())
            oeuvre.emplace_back();
        // The key is read alone first, because it decides whether this row still belongs to the
        // current work or must become row 0 of the next.
        oeuvre[ici].cellules[0].lire(l, 0);
        if (ici > 0 && comparerValeurs(oeuvre[ici].cellules[0].vue(), oeuvre[0].cellules[0].vue()) != 0) {
            // A new work: the previous one is complete, and the new row
            // becomes the first of the next.
            finirLOeuvre();
            // finirLOeuvre has set `lignes` back to 0, so the remaining cells will go into row 0;
            // the key already read has to move there with them.
            std::swap(oeuvre[0].cellules[0], oeuvre[ici].cellules[0]);
        }
        // Taken only now: the growth above may have moved the rows, and the change of work may
        // have reset the index.
        LigneLue &courante = oeuvre[lignes];
        for (int c = 1; c < kCellules; ++c)
            courante.cellules[static_cast<size_t>(c)].lire(l, c);
        // The ninth column, just after the eight cells, holds the class bits.
        courante.bits = sqlite3_column_int(l, kCellules);
        ++lignes;
    }
    // The last work has no following row to reveal its end, so it is closed here.
    finirLOeuvre();
}

// Defined here because destroying the unique_ptr needs the complete Donnees type.
ClassesCalculees::~ClassesCalculees() = default;

// A class without works is left out rather than given a zero, the same form as comptesParClasse
// gives; readers take a missing number as 0.
ComptesParClasse ClassesCalculees::comptes() const
{
    ComptesParClasse comptes;
    for (size_t k = 0; k < kNombreDeClasses; ++k) {
        if (!d_->parClasse[k].empty())
            comptes[croisements()[k].numero()] = static_cast<qint64>(d_->parClasse[k].size());
    }
    return comptes;
}

// Plain insertions: a class and key already in the table violates its primary key and raises an
// error. The table is meant to be empty, or at least free of these works.
void ClassesCalculees::ecrire(Connexion &connexion, const QString &table) const
{
    const QString sql = QStringLiteral("INSERT INTO ") + exigerNomSql(table) + QLatin1Char('(') + kColonnesEcrites
                        + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    // Declared before the insertion statement, whose inner block finalizes it before the indexes
    // are rebuilt below.
    IndexDifferes index(connexion, table);
    {
        const InstructionBrute ecriture = preparerBrute(connexion, sql);
        // Class by class, each in key order: the table's key only ever grows
        // at its end.
        for (size_t k = 0; k < kNombreDeClasses; ++k) {
            const int numero = croisements()[k].numero();
            for (const char *ligne : d_->parClasse[k]) {
                const int rc = lierLigne(ecriture.get(), numero, ligne);
                if (rc != SQLITE_OK)
                    leverErreurSql(connexion.brut(), rc, sql);
                executerSansLigne(connexion.brut(), ecriture.get(), sql);
            }
        }
    }
    // Called explicitly so that a failure to rebuild reaches the caller; the destructor would only
    // log it.
    index.reconstruire();
}

// Merges the live table with the computed rows and leaves the live table untouched: keys to remove
// go into `retraits`, new or changed rows into `ecritures`. With live keys A, B, D and computed A,
// C, D where only D changed, B is a removal and C and D are writings, so the counts are 1 and 2. A
// changed row gets no removal, so whoever applies the result must replace the row under its key.
ClassesCalculees::Difference ClassesCalculees::ecrireDifference(Connexion &connexion, const QString &table,
                                                                const QString &retraits,
                                                                const QString &ecritures) const
{
    const QString sqlLecture = QStringLiteral("SELECT ") + kColonnesEcrites + QStringLiteral(" FROM ")
                               + exigerNomSql(table) + QStringLiteral(" ORDER BY classe, group_key;");
    const QString sqlRetrait =
        QStringLiteral("INSERT INTO ") + exigerNomSql(retraits) + QStringLiteral("(classe, group_key) VALUES (?, ?);");
    const QString sqlEcriture = QStringLiteral("INSERT INTO ") + exigerNomSql(ecritures) + QLatin1Char('(')
                                + kColonnesEcrites + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
    const InstructionBrute lecture = preparerBrute(connexion, sqlLecture);
    const InstructionBrute retrait = preparerBrute(connexion, sqlRetrait);
    const InstructionBrute ecriture = preparerBrute(connexion, sqlEcriture);
    sqlite3_stmt *l = lecture.get();
    Difference difference;

    // The live rows in key order beside the new ones in the same order.
    bool vivante = false;
    // Apart from the first call, made only while `vivante` is true: stepping a finished query
    // would start it again from its first row.
    const auto avancer = [&] {
        const int rc = sqlite3_step(l);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            leverErreurSql(connexion.brut(), rc, sqlLecture);
        vivante = rc == SQLITE_ROW;
    };
    // Binds straight from the current live row, so it has to run before `avancer` moves the query
    // off that row.
    const auto retirer = [&] {
        int rc = Vue::colonne(l, 0).lier(retrait.get(), 1);
        if (rc == SQLITE_OK)
            rc = Vue::colonne(l, 1).lier(retrait.get(), 2);
        if (rc != SQLITE_OK)
            leverErreurSql(connexion.brut(), rc, sqlRetrait);
        executerSansLigne(connexion.brut(), retrait.get(), sqlRetrait);
        ++difference.retraits;
    };
    const auto ecrireNeuve = [&](int numero, const char *ligne) {
        const int rc = lierLigne(ecriture.get(), numero, ligne);
        if (rc != SQLITE_OK)
            leverErreurSql(connexion.brut(), rc, sqlEcriture);
        executerSansLigne(connexion.brut(), ecriture.get(), sqlEcriture);
        ++difference.ecritures;
    };
    // Live row against a new one: by class, then key, then (same key) whether
    // every column holds the same value.
    const auto comparerCles = [&](int numero, const Vue &cle) {
        const Vue classe = Vue::colonne(l, 0);
        const int parClasse = comparerValeurs(classe, Vue{.type = SQLITE_INTEGER, .entier = numero});
        return parClasse != 0 ? parClasse : comparerValeurs(Vue::colonne(l, 1), cle);
    };
    // Compared by value, not by storage class: a rating read as the integer 7 is stored as 7.0 in
    // a REAL column and must not look like a change. Column c + 1 faces cell c, as the class comes
    // first in the live row.
    const auto memesValeurs = [&](const char *ligne) {
        Vue v;
        ligne = Vue::deballer(ligne, v); // the key, already equal
        for (int c = 1; c < kCellules; ++c) {
            ligne = Vue::deballer(ligne, v);
            if (comparerValeurs(Vue::colonne(l, c + 1), v) != 0)
                return false;
        }
        return true;
    };

    avancer();
    for (size_t k = 0; k < kNombreDeClasses; ++k) {
        const int numero = croisements()[k].numero();
        for (const char *ligne : d_->parClasse[k]) {
            Vue cle;
            Vue::deballer(ligne, cle);
            // Once the live rows are exhausted the order is forced to 1, so every remaining
            // computed row is written as new.
            int ordre = vivante ? comparerCles(numero, cle) : 1;
            // Live keys smaller than the computed one have no counterpart any more. They are
            // removed until the live side catches up or ends.
            while (ordre < 0) {
                retirer();
                avancer();
                ordre = vivante ? comparerCles(numero, cle) : 1;
            }
            if (ordre > 0) {
                ecrireNeuve(numero, ligne);
                // The live row is ahead and stays where it is, to be compared with the next
                // computed row.
                continue;
            }
            if (!memesValeurs(ligne))
                ecrireNeuve(numero, ligne);
            avancer();
        }
    }
    // Whatever is left lies beyond the last computed key and has to go; with nothing computed,
    // that is the whole table.
    while (vivante) {
        retirer();
        avancer();
    }
    return difference;
}

// The catalogue is read entirely into memory and its statement finalized before the first
// insertion. An empty `cible` means the genre's own table.
void remplirCroisements(Connexion &connexion, Genre genre, const QString &visibilite, const QString &cible,
                        const QString &filtreCle)
{
    ClassesCalculees(connexion, genre, visibilite, filtreCle)
        .ecrire(connexion, cible.isEmpty() ? tableCroisements(genre) : cible);
}

// `cles` is the right-hand side of an IN, such as a parenthesised subquery. Listing every class
// looks redundant, but the primary key begins with `classe`: without it, group_key alone could not
// be searched through that key.
QString rangeesDesCles(const QString &cles)
{
    QStringList numeros;
    for (const Croisement &c : croisements())
        numeros << QString::number(c.numero());
    return QStringLiteral("classe IN (") + numeros.join(QLatin1Char(',')) + QStringLiteral(") AND group_key IN ") + cles;
}

// An empty `cles` counts the whole table. GROUP BY gives no row for an empty class, so its number
// is missing from the result.
ComptesParClasse comptesParClasse(Connexion &connexion, const QString &table, const QString &cles)
{
    ComptesParClasse comptes;
    const QString sql = QStringLiteral("SELECT classe, COUNT(*) FROM ") + exigerNomSql(table)
                        + (cles.isEmpty() ? QString() : QStringLiteral(" WHERE ") + rangeesDesCles(cles))
                        + QStringLiteral(" GROUP BY classe;");
    for (const auto &l : connexion.lire(sql))
        comptes[static_cast<int>(l[0].entier())] = l[1].entier();
    return comptes;
}

// Compares numbers of works, class by class, between catalogue and table, and throws
// ProjectionIncomplete at the first mismatch. The contents of the rows are not compared. `cles`
// limits both sides to the same works; the counts found are returned for reuse.
ComptesParClasse verifierCroisements(Connexion &connexion, Genre genre, const QString &visibilite,
                                     const QString &cles, const QString &table)
{
    // One pass over the catalogue evaluates the eight conditions per row,
    // rather than eight counts.
    QStringList parOeuvre;
    // The inner query gives each work a 1 for a class as soon as one of its visible rows fits, and
    // the outer one adds these up. A work with three rows, two of them 4K, thus counts once in the
    // 4K class. The "1" after WHEN is there because the filter begins with " AND".
    QStringList sommes;
    for (const Croisement &c : croisements()) {
        const QString n = QString::number(c.numero());
        parOeuvre << QStringLiteral("MAX(CASE WHEN 1") + c.filtreParClasses() + QStringLiteral(" THEN 1 ELSE 0 END) AS c") + n;
        sommes << QStringLiteral("SUM(c") + n + QLatin1Char(')');
    }
    const QString sql = QStringLiteral("SELECT ") + sommes.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT ")
                        + parOeuvre.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + sourceDe(genre)
                        + QStringLiteral(" v WHERE ") + visibilite
                        + (cles.isEmpty() ? QString() : QStringLiteral(" AND v.group_key IN ") + cles)
                        + QStringLiteral(" GROUP BY v.group_key);");
    // An aggregate without GROUP BY returns one row even over nothing, so at(0) exists; its sums
    // are then NULL, read as 0 below.
    const auto attendues = connexion.lire(sql).at(0);
    const ComptesParClasse comptes =
        comptesParClasse(connexion, table.isEmpty() ? tableCroisements(genre) : table, cles);
    for (int i = 0; i < kNombreDeClasses; ++i) {
        const int n = croisements()[static_cast<size_t>(i)].numero();
        const qint64 attendu = attendues[i].entierOuRien().value_or(0);
        const auto trouve = comptes.find(n);
        const qint64 present = trouve == comptes.end() ? 0 : trouve->second;
        if (present != attendu)
            throw ProjectionIncomplete(QStringLiteral("croisement ") + QString::number(n) + QStringLiteral(" de ")
                                       + texteDuGenre(genre) + QStringLiteral(" incomplet : ")
                                       + QString::number(present) + QStringLiteral(" oeuvres pour ")
                                       + QString::number(attendu) + QStringLiteral(" attendues")
                                       + (cles.isEmpty() ? QString() : QStringLiteral(" parmi les clefs touchees")));
    }
    return comptes;
}

// Records what croisementsServables will check. `portes` carries counts the caller already has; a
// genre missing from it is counted from its table, so the tables must be filled by then.
void ecrireEtatCroisements(Connexion &connexion, const QString &principal, const ComptesDesCroisements &portes)
{
    EtatCroisements etat;
    etat.empreinte = empreinteCroisements();
    etat.principal = principal;
    // Counts are laid out genre after genre, each in the order of croisements().
    // EtatCroisements::compteDe relies on kGenresProjetes starting with vod.
    size_t position = 0;
    for (const Genre g : kGenresProjetes) {
        const auto porte = portes.find(g);
        const ComptesParClasse comptes =
            porte != portes.end() ? porte->second : comptesParClasse(connexion, tableCroisements(g));
        for (const Croisement &c : croisements()) {
            const auto n = comptes.find(c.numero());
            etat.comptes[position++] = n == comptes.end() ? 0 : n->second;
        }
    }
    projection_interne::poserKv(connexion, kCleClasses, etat.encoder());
}

// Hashes one "number=filter" line per class, once per process. A changed mark, condition or number
// gives another fingerprint, and a state stored under the old one is no longer servable.
const QString &empreinteCroisements()
{
    static const QString empreinte = [] {
        QStringList lignes;
        for (const Croisement &c : croisements())
            lignes << QString::number(c.numero()) + QLatin1Char('=') + c.filtre();
        return projection_interne::sha1Hex(lignes.join(QLatin1Char('\n')));
    }();
    return empreinte;
}

// Format marker, fingerprint, counts, principal, separated by "|". The principal comes last
// because `decoder` takes all that follows the third bar, so it may itself contain one.
QString EtatCroisements::encoder() const
{
    QStringList nombres;
    for (const qint64 n : comptes)
        nombres << QString::number(n);
    return QStringLiteral("1|") + empreinte + QLatin1Char('|') + nombres.join(QLatin1Char(',')) + QLatin1Char('|')
           + principal;
}

// Any deviation from the format gives nothing rather than a partial state. For "1|ab|3,0,...|p"
// the search from position 2 finds the second bar at 4, so the fingerprint is the 2 characters
// "ab".
std::optional<EtatCroisements> EtatCroisements::decoder(const std::optional<QString> &texte)
{
    if (!texte || !texte->startsWith(QStringLiteral("1|")))
        return std::nullopt;
    const qsizetype finEmpreinte = texte->indexOf(QLatin1Char('|'), 2);
    if (finEmpreinte < 0)
        return std::nullopt;
    const qsizetype finComptes = texte->indexOf(QLatin1Char('|'), finEmpreinte + 1);
    if (finComptes < 0)
        return std::nullopt;
    const QStringList parties = texte->mid(finEmpreinte + 1, finComptes - finEmpreinte - 1).split(QLatin1Char(','));
    // Two genres times the number of classes: a state written with another number of classes is
    // refused here, before the counts fill the fixed array.
    if (parties.size() != 2 * kNombreDeClasses)
        return std::nullopt;
    EtatCroisements etat;
    for (qsizetype i = 0; i < parties.size(); ++i) {
        const auto n = entierDe(parties.at(i));
        if (!n)
            return std::nullopt;
        etat.comptes[static_cast<size_t>(i)] = *n;
    }
    etat.empreinte = texte->mid(2, finEmpreinte - 2);
    etat.principal = texte->mid(finComptes + 1);
    return etat;
}

// The first half of the counts belongs to vod, the second to series, each in the order of
// croisements(). With 8 classes, the third class of the series is at 8 + 2 = 10. An unknown number
// counts 0.
qint64 EtatCroisements::compteDe(Genre genre, int numero) const
{
    const auto &liste = croisements();
    const auto it = std::find_if(liste.begin(), liste.end(), [&](const Croisement &c) { return c.numero() == numero; });
    if (it == liste.end())
        return 0;
    const auto position = static_cast<size_t>(it - liste.begin()) + (genre == Genre::vod ? 0 : kNombreDeClasses);
    return comptes[position];
}

// Both must hold: the same class definitions, and the same principal as when the counts were
// recorded.
bool EtatCroisements::servable(const QString &principalCourant) const
{
    return empreinte == empreinteCroisements() && principal == principalCourant;
}

// No principal, no stored state, an undecodable one or an error while reading all give false;
// errors are logged, not passed on.
bool croisementsServables(Connexion &connexion)
{
    try {
        const auto principal = principalArme(connexion);
        if (!principal)
            return false;
        const auto etat = EtatCroisements::decoder(lireKv(connexion, kCleClasses));
        return etat && etat->servable(*principal);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: etat illisible (") + texteDeLErreur(e) + QLatin1Char(')'));
        return false;
    }
}

// Deleting the stored state is enough for croisementsServables to answer false; the tables keep
// their rows. A failed deletion is logged and not thrown.
void desarmerCroisements(Connexion &connexion, const QString &raison)
{
    try {
        connexion.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {kCleClasses});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: desarmement IMPOSSIBLE (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
    torvJournal(QStringLiteral("croisements: ETEINTS - ") + raison);
}

// Empties the tables but leaves the stored state alone: removing that is the work of
// desarmerCroisements. Failures are logged, not thrown.
void viderCroisements(Connexion &connexion)
{
    // The mark goes first: should the emptying stop half-way, repairs still
    // know the tables cannot be trusted.
    try {
        projection_interne::poserKv(connexion, kCleChantierClasses, QStringLiteral("tables videes"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: chantier NON POSE au vidage (") + texteDeLErreur(e)
                    + QLatin1Char(')'));
    }
    for (const Genre g : kGenresProjetes) {
        const QString table = tableCroisements(g);
        // One try per table, so that a failure on the first still lets the second be emptied.
        try {
            connexion.executer(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';'));
        } catch (const std::exception &e) {
            const QString erreur = texteDeLErreur(e);
            // A table not created yet has nothing to empty, so that error is passed over in
            // silence.
            if (!erreur.contains(QStringLiteral("no such table")))
                torvJournal(QStringLiteral("croisements: ") + table + QStringLiteral(" NON VIDEE (") + erreur
                            + QLatin1Char(')'));
        }
    }
}

} // namespace quelso
