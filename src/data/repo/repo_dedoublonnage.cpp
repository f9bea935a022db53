// One row per work. A catalogue merged from several providers holds a work
// many times: as versions under one group key, and under other group keys when
// providers spell, translate or tag the title otherwise. Rails and pages keep
// the first row of each group key, then merge the group keys that the metadata
// cache matched to one TMDB identifier when their titles agree word by word.
// The same title test picks the twin versions of a film.
#include "core/journal.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <cstdlib>

namespace quelso {

using repo_outils::entierDe;
using repo_outils::placeholders;
using repo_outils::texteDe;

namespace {

// What the metadata cache says of a group key.
struct Correspondance {
    std::optional<qint64> annee;
    qint64 id = 0;
    std::optional<QString> titre;
};

// Words that say nothing of which work a title names.
const QStringList &petitsMots()
{
    // Entries are compared with the output of mots, so each must be one folded run of a-z and 0-9.
    // The single letters "l" and "d" stand for elided articles that an apostrophe has cut off from
    // their noun.
    static const QStringList mots{
        QStringLiteral("film"), QStringLiteral("films"), QStringLiteral("movie"), QStringLiteral("the"),
        QStringLiteral("le"),   QStringLiteral("la"),    QStringLiteral("les"),   QStringLiteral("l"),
        QStringLiteral("un"),   QStringLiteral("une"),   QStringLiteral("de"),    QStringLiteral("du"),
        QStringLiteral("des"),  QStringLiteral("d"),     QStringLiteral("et")};
    return mots;
}

// Marks a provider adds to a title for definition, codec, language, season or platform. Adding a
// word here lets it differ between two titles without separating them, and a title made of such
// words alone no longer proves a match.
const QStringList &etiquettesDeSortie()
{
    static const QStringList mots{
        QStringLiteral("4k"),      QStringLiteral("uhd"),       QStringLiteral("2160p"),    QStringLiteral("1080p"),
        QStringLiteral("720p"),    QStringLiteral("fhd"),       QStringLiteral("hd"),       QStringLiteral("sd"),
        QStringLiteral("hevc"),    QStringLiteral("h265"),      QStringLiteral("h264"),     QStringLiteral("x265"),
        QStringLiteral("x264"),    QStringLiteral("hdr"),       QStringLiteral("hdr10"),    QStringLiteral("dolby"),
        QStringLiteral("vision"),  QStringLiteral("atmos"),     QStringLiteral("10bit"),    QStringLiteral("multi"),
        QStringLiteral("vostfr"),  QStringLiteral("vosta"),     QStringLiteral("vost"),     QStringLiteral("vff"),
        QStringLiteral("vfq"),     QStringLiteral("vf"),        QStringLiteral("vf2"),      QStringLiteral("truefrench"),
        QStringLiteral("french"),  QStringLiteral("eng"),       QStringLiteral("english"),  QStringLiteral("subfr"),
        QStringLiteral("subbed"),  QStringLiteral("webdl"),     QStringLiteral("webrip"),   QStringLiteral("bluray"),
        QStringLiteral("bdrip"),   QStringLiteral("dvdrip"),    QStringLiteral("hdtv"),     QStringLiteral("hdlight"),
        QStringLiteral("remux"),   QStringLiteral("imax"),      QStringLiteral("extended"), QStringLiteral("unrated"),
        QStringLiteral("integrale"), QStringLiteral("saison"),  QStringLiteral("season"),   QStringLiteral("netflix"),
        QStringLiteral("dsnp"),    QStringLiteral("disney"),    QStringLiteral("amzn"),     QStringLiteral("pmtp"),
        QStringLiteral("paramount"), QStringLiteral("adn")};
    return mots;
}

// The empty word is ruled out first because std::all_of is true on an empty range.
bool estNombre(const QString &mot)
{
    return !mot.isEmpty() && std::all_of(mot.begin(), mot.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// Capitals and accented letters fall outside both ranges and would act as separators, so the text
// must have gone through foldForSearch first.
bool estMotDeTitre(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Taken by value because subtract changes the set it is called on; the caller's set stays whole.
QSet<QString> sansLegers(QSet<QString> mots, const QSet<QString> &legers) { return mots.subtract(legers); }

// One year of slack absorbs release dates that differ by country: 2019 and 2020 are close, 2019
// and 2021 are not.
bool anneesProches(qint64 a, qint64 b) { return std::llabs(a - b) <= 1; }

// A row's title: its clean name, else its provider name, else nothing.
QString titreDe(const LigneSql &ligne)
{
    if (std::optional<QString> t = texteDe(ligne, QStringLiteral("clean_name")))
        return *t;
    return texteDe(ligne, QStringLiteral("name")).value_or(QString());
}

} // namespace

// ---- Words ---------------------------------------------------------------------------

QSet<QString> Repo::mots(QStringView texte)
{
    const QString plie = foldForSearch(texte);
    QSet<QString> resultat;
    qsizetype debut = -1;
    // The index runs one step past the end, where dedans is false, so that a word touching the end
    // is closed too. For "dune 2", of size 6, the step i = 6 is the one that inserts "2". The
    // result is a set: word order and repeats are lost.
    for (qsizetype i = 0; i <= plie.size(); ++i) {
        const bool dedans = i < plie.size() && estMotDeTitre(plie.at(i));
        if (dedans && debut < 0) {
            debut = i;
        } else if (!dedans && debut >= 0) {
            resultat.insert(plie.mid(debut, i - debut));
            debut = -1;
        }
    }
    return resultat;
}

// Built anew at each call from the two fixed lists and the learned labels, the latter folded so
// that they compare equal to words from mots. The cost is one set per call, so memeOeuvre takes it
// once and hands it to its tests.
QSet<QString> Repo::motsSansPoids()
{
    QSet<QString> legers(petitsMots().begin(), petitsMots().end());
    for (const QString &e : etiquettesDeSortie())
        legers.insert(e);
    // The learned labels may change between two calls: read at each one.
    for (const QString &e : etiquettesApprises())
        legers.insert(foldForSearch(e));
    return legers;
}

// True when the shorter title's words all occur in the longer one and each extra word is light or
// a number. "Dune" and "Dune 2021 4K" agree, since 2021 is a number and 4k a label; "Dune" and
// "Dune Prophecy" do not, because "prophecy" carries weight.
bool Repo::surTitre(const QString &a, const QString &b, const QSet<QString> &legers)
{
    const QSet<QString> ma = mots(a);
    const QSet<QString> mb = mots(b);
    // A title whose fold leaves no a-z or 0-9 gives no words, and nothing can be concluded from
    // it.
    if (ma.isEmpty() || mb.isEmpty())
        return false;
    // With equal sizes a is taken as the larger set; containment then means that the two sets are
    // equal, and the loop below finds no extra word.
    const bool aPlusGrand = ma.size() >= mb.size();
    const QSet<QString> &grand = aPlusGrand ? ma : mb;
    const QSet<QString> &petit = aPlusGrand ? mb : ma;
    if (!grand.contains(petit))
        return false;
    // A title made of light words proves nothing.
    if (legers.contains(petit))
        return false;
    for (const QString &mot : grand) {
        if (!petit.contains(mot) && !legers.contains(mot) && !estNombre(mot))
            return false;
    }
    return true;
}

// Recognises a translated title, where word comparison cannot help: the two titles share no
// weighty word, yet both rows' years fit the metadata year. "Le Voyage de Chihiro" (2001) and
// "Spirited Away" (2002) pass against 2001. All three years are required, since they are the sole
// evidence besides the identifier that the caller has matched.
bool Repo::titresEtrangers(const QString &a, const QString &b, const QSet<QString> &legers,
                           std::optional<qint64> anneeTmdb, std::optional<qint64> anneeA, std::optional<qint64> anneeB)
{
    if (!anneeTmdb || !anneeA || !anneeB)
        return false;
    // Each row is measured against the metadata year and not against the other row, so 2000 and
    // 2002 both pass for 2001.
    if (!anneesProches(*anneeA, *anneeTmdb) || !anneesProches(*anneeB, *anneeTmdb))
        return false;
    const QSet<QString> ma = sansLegers(mots(a), legers);
    const QSet<QString> mb = sansLegers(mots(b), legers);
    // The emptiness tests are needed because an empty set intersects nothing: a title made of
    // light words would otherwise pass as a translation of whatever it is compared with.
    return !ma.isEmpty() && !mb.isEmpty() && !ma.intersects(mb);
}

// Tries three proofs in turn: one title extends the other, the titles look like translations, or
// both are built from the metadata title's words. dedupDetaille calls it on rows that already
// share an identifier, so a false answer keeps apart two rows that the cache has matched together.
bool Repo::memeOeuvre(const QString &titreA, const QString &titreB, std::optional<qint64> anneeA,
                      std::optional<qint64> anneeB, std::optional<qint64> anneeTmdb,
                      const std::optional<QString> &titreTmdb)
{
    const QSet<QString> legers = motsSansPoids();
    if (surTitre(titreA, titreB, legers))
        return true;
    if (titresEtrangers(titreA, titreB, legers, anneeTmdb, anneeA, anneeB))
        return true;
    if (!titreTmdb || titreTmdb->isEmpty())
        return false;
    const QSet<QString> motsTmdb = mots(*titreTmdb);
    if (motsTmdb.isEmpty())
        return false;
    // Last proof, for titles that overlap without one containing the other: "Mission Impossible"
    // and "Impossible Fallout" both draw on "Mission: Impossible - Fallout". Each title must pass
    // by itself; one foreign word in either refuses the pair.
    for (const auto &[titre, annee] : {std::pair{&titreA, anneeA}, std::pair{&titreB, anneeB}}) {
        const QSet<QString> m = mots(*titre);
        if (m.isEmpty())
            return false;
        for (const QString &mot : m) {
            if (!motsTmdb.contains(mot) && !legers.contains(mot) && !estNombre(mot))
                return false;
        }
        // Here a missing year is no objection, unlike in titresEtrangers, because the words have
        // already given the proof. A known year that strays by more than one still refuses.
        if (annee && anneeTmdb && !anneesProches(*annee, *anneeTmdb))
            return false;
    }
    return true;
}

// ---- Reductions ------------------------------------------------------------------------------

std::vector<LigneSql> Repo::dedupRail(const std::vector<LigneSql> &lignes, const QString &kind, int limit)
{
    // Twice the limit is read by group so that merging works can remove rows and still fill the
    // rail: for a limit of 20, 40 groups with 15 merged leave 25, cut to 20 below. With more than
    // 20 merged the rail comes out short.
    std::vector<LigneSql> gardees = dedupByWork(dedupByGroup(lignes, qsizetype{2} * limit), kind);
    // A negative limit becomes 0 before the conversion to an unsigned type, where it would turn
    // into a huge maximum.
    const std::size_t max = std::size_t(std::max(limit, 0));
    if (gardees.size() > max)
        gardees.erase(gardees.begin() + qsizetype(max), gardees.end());
    return gardees;
}

// Keeps the first row of each key in the order received, so the caller's sort decides which
// version represents the group. Rows without a group_key share the empty key and count as one
// group.
std::vector<LigneSql> Repo::dedupByGroup(const std::vector<LigneSql> &lignes, qsizetype cap)
{
    std::vector<LigneSql> gardees;
    QSet<QString> vues;
    for (const LigneSql &l : lignes) {
        // Tested before the row is read: a cap of zero or less gives an empty list.
        if (qsizetype(gardees.size()) >= cap)
            break;
        const QString cle = texteDe(l, QStringLiteral("group_key")).value_or(QString());
        if (vues.contains(cle))
            continue;
        vues.insert(cle);
        gardees.push_back(l);
    }
    return gardees;
}

std::vector<LigneSql> Repo::dedupByWork(const std::vector<LigneSql> &lignes, const QString &kind)
{
    return dedupDetaille(lignes, kind).lignes;
}

// Besides the kept rows it returns, for each, an index into the input, so that a caller can tie
// the reduced list back to its own. Input order is preserved.
RangsDedoublonnes Repo::dedupDetaille(const std::vector<LigneSql> &lignes, const QString &kind)
{
    const auto inchangees = [&] {
        RangsDedoublonnes r{lignes, {}};
        for (qsizetype i = 0; i < qsizetype(lignes.size()); ++i)
            r.positions.push_back(i);
        return r;
    };
    if (lignes.size() < 2)
        return inchangees();

    QStringList cles;
    QSet<QString> vues;
    for (const LigneSql &l : lignes) {
        const QString cle = texteDe(l, QStringLiteral("group_key")).value_or(QString());
        if (!vues.contains(cle)) {
            vues.insert(cle);
            cles.append(cle);
        }
    }

    QHash<QString, Correspondance> correspondances;
    const auto tranches = chunks(cles);
    torvChronoBoucle(QStringLiteral("dedoublonnage ") + kind, int(tranches.size()), [&] {
        for (const auto &tranche : tranches) {
            // The item type goes in first because its placeholder precedes the IN list; the keys
            // of the slice follow.
            Parametres args{kind};
            args.insert(args.end(), tranche.begin(), tranche.end());
            // The year is the first four characters of the release date, or of the first air date
            // when there is none: "2021-09-15" gives 2021. With neither, it stays null and the
            // year tests treat it as unknown.
            for (const LigneSql &l :
                 lire(QStringLiteral("SELECT group_key, tmdb_id, title, CAST(SUBSTR(COALESCE(json_extract(extra_json, "
                                     "'$.release_date'), json_extract(extra_json, '$.first_air_date')), 1, 4) AS "
                                     "INTEGER) AS an FROM tmdb_cache WHERE item_type = ? AND tmdb_id IS NOT NULL AND "
                                     "group_key IN (")
                          + placeholders(qsizetype(tranche.size())) + QStringLiteral(");"),
                      args)) {
                const std::optional<QString> cle = texteDe(l, QStringLiteral("group_key"));
                const std::optional<qint64> id = entierDe(l, QStringLiteral("tmdb_id"));
                if (cle && id)
                    correspondances.insert(*cle, Correspondance{entierDe(l, QStringLiteral("an")), *id,
                                                                texteDe(l, QStringLiteral("title"))});
            }
        }
    });
    if (correspondances.isEmpty())
        return inchangees();

    RangsDedoublonnes r;
    // Maps an identifier to an index in r.lignes, not in the input. An index survives the growth
    // of the vector, where a pointer or reference would not.
    QHash<qint64, std::size_t> parIdentifiant;
    for (qsizetype i = 0; i < qsizetype(lignes.size()); ++i) {
        const LigneSql &ligne = lignes[std::size_t(i)];
        const auto it = correspondances.constFind(texteDe(ligne, QStringLiteral("group_key")).value_or(QString()));
        // A row without a match in the cache is kept as it is: without an identifier there is no
        // ground for merging it.
        if (it == correspondances.constEnd()) {
            r.lignes.push_back(ligne);
            r.positions.push_back(i);
            continue;
        }
        const auto dejaVu = parIdentifiant.constFind(it->id);
        if (dejaVu == parIdentifiant.constEnd()) {
            parIdentifiant.insert(it->id, r.lignes.size());
            r.lignes.push_back(ligne);
            r.positions.push_back(i);
            continue;
        }
        // Valid until the next push_back into r.lignes, which may move the rows; the branch below
        // that pushes therefore leaves the turn at once.
        LigneSql &gardee = r.lignes[*dejaVu];
        const QString titre = titreDe(ligne);
        const QString titreGarde = titreDe(gardee);
        // The comparison is with the row held for this identifier. A row refused here is kept but
        // not recorded in parIdentifiant, so later rows of the same identifier are still compared
        // with the held one.
        if (!memeOeuvre(titre, titreGarde, entierDe(ligne, QStringLiteral("year")),
                        entierDe(gardee, QStringLiteral("year")), it->annee, it->titre)) {
            r.lignes.push_back(ligne);
            r.positions.push_back(i);
            continue;
        }
        // Of several rows of one work, the one titled as the metadata title
        // represents it, in the first one's place.
        if (it->titre) {
            const QString plieTmdb = foldForSearch(*it->titre);
            // The second test lets the first row with the exact title stay when others have it
            // too. The entry in r.positions is left alone, so after a replacement it still gives
            // the place of the first row, not that of the row now shown.
            if (foldForSearch(titre) == plieTmdb && foldForSearch(titreGarde) != plieTmdb)
                gardee = ligne;
        }
    }
    return r;
}

} // namespace quelso
