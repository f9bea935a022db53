/*
 * Learns which short words at the heads of titles are labels, from how the titles share them.
 * zoneDeTete splits a title into head atoms and a rest, lireLeTitre reduces these to a reading,
 * and Comptage sums the readings per label; apprendreEtiquettes keeps the labels that pass a floor
 * and show a sign of being one. Readings can be written to bytes and reused by a later learning,
 * found by the title's digest. memoriserEtiquettes installs the result and merges it into the kv
 * table, from which chargerEtiquettesMemorisees restores it.
 */
#include "data/etiquettes.h"

#include "core/fnv1a.h"
#include "core/journal.h"
#include "core/regex_ecma.h"
#include "core/sql.h"
#include "data/naming.h"
#include "data/naming_interne.h"

#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace quelso {

namespace {

// One learning keeps at most 40 labels; the merged list in kv may grow to 80, which leaves room
// for labels learnt earlier.
constexpr int kMaxApprises = 40;
constexpr int kMaxMemorisees = 80;
// No label is kept with fewer titles than this, however small the catalogue.
constexpr int kBarreMinimale = 25;
const QString kCleEtiquettes = QStringLiteral("naming_labels");

// Characters of the head zone.
constexpr QStringView kOuvrants = u"|[({#*";
// Brackets close a segment only once an opener has been seen. "#" and "*" stand in both lists, so
// "*FR*" opens and closes with the same character.
constexpr QStringView kFermantsApresOuvrant = u"|])}:#*•";
constexpr QStringView kFermantsSansOuvrant = u"|:•";
// A dash ends a segment but does not confirm it: "FR - Titre" alone yields no atom.
constexpr QStringView kTirets = u"-–—";

struct Motifs {
    RegexEcma coupeAtomes{u"[\\s.]+"};
    RegexEcma ponctuationBord{u"^[,;!?\\x22']+|[,;!?\\x22']+$"};
};

const Motifs &motifs()
{
    // Titles are read in parallel slices by apprendreEtiquettes, so each thread builds its own
    // patterns once and shares none.
    thread_local const Motifs m;
    return m;
}

// 2 to 6 ASCII letters and digits, one letter at least. Written out rather
// than matched: every short word of every title is asked.
bool estAtome(QStringView mot)
{
    if (mot.size() < 2 || mot.size() > 6)
        return false;
    bool lettre = false;
    for (const QChar c : mot) {
        const char16_t u = c.unicode();
        const bool estLettre = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!estLettre && !(u >= u'0' && u <= u'9'))
            return false;
        lettre = lettre || estLettre;
    }
    // Digits alone are refused: "4K" is an atom, "2024" is not.
    return lettre;
}

bool estEnCapitales(QStringView mot)
{
    // Only lower-case ASCII letters count against capitals, so "4K" passes and "4k" does not.
    return std::none_of(mot.begin(), mot.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// The one or two atoms of a head segment; nothing when the segment is not
// made of them.
std::optional<QStringList> atomesDuSegment(QStringView segment)
{
    QStringList morceaux;
    for (const QString &p : motifs().coupeAtomes.decouper(segment))
        if (!p.isEmpty())
            morceaux.append(p);
    // "FR HD" gives two atoms; three words or more are taken for ordinary text.
    if (morceaux.isEmpty() || morceaux.size() > 2)
        return std::nullopt;
    QStringList atomes;
    for (const QString &p : morceaux) {
        // Punctuation at the edges goes before the shape test, so "VF," counts as VF. A piece made
        // only of such marks becomes empty and rejects the whole segment.
        QString nu = motifs().ponctuationBord.remplacerTout(p, u"");
        if (!estAtome(nu))
            return std::nullopt;
        atomes.append(std::move(nu));
    }
    return atomes;
}

QStringList groupeOuvrant(QStringView nom)
{
    const QString sans = retirerInvisibles(nom);
    const QStringView t = trimEcma(sans);
    // A category name counts only when it begins with an opener: "|FR| FILMS" gives FR, "FILMS FR"
    // gives nothing.
    if (t.isEmpty() || !kOuvrants.contains(t.front()))
        return {};
    return zoneDeTete(t, true).atomes;
}

// A label's counters.
struct Compteurs {
    // Titles whose head holds the label. The next three fields each count a part of these: those
    // that write it in capitals, those where it stands alone, and those whose body also occurs
    // under another combination.
    int total = 0;
    int capitales = 0;
    int solo = 0;
    int partages = 0;
    // Counted from category names and not from titles, once for each name whose opening group
    // holds the label.
    int rayon = 0;
    QHash<quint32, int> combinaisons; // titles by head combination, by its number
};

qint64 compterSources(Connexion &connexion)
{
    const std::optional<ValeurSql> n = connexion.valeur(QStringLiteral("SELECT COUNT(*) FROM sources;"));
    return n && n->type() == ValeurSql::Type::Entier ? n->entier() : 0;
}

void redemanderUnReNettoyage(Connexion &connexion, const QStringList &nouvelles)
{
    try {
        if (compterSources(connexion) < 2)
            return;
        // Removing the stored version is the whole request: no title is cleaned here, and the log
        // line announces the work for the next start.
        connexion.executer(QStringLiteral("DELETE FROM kv WHERE key = 'naming_version';"));
        torvJournal(QStringLiteral("etiquettes: ") + nouvelles.join(u' ')
                    + QStringLiteral(" arrive(nt) d une source neuve, re-nettoyage complet demande au prochain "
                                     "demarrage"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: re-nettoyage non demande (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
    }
}

// The text values of the first column of a statement's rows.
QStringList textes(Connexion &connexion, const QString &sql)
{
    QStringList out;
    Instruction i = connexion.preparer(sql);
    while (i.pas()) {
        const ValeurSql v = i.colonne(0);
        if (v.type() == ValeurSql::Type::Texte)
            out.append(v.texte());
    }
    return out;
}

} // namespace

QStringList EtiquettesApprises::depuisKv(const std::optional<QString> &valeur)
{
    QStringList out;
    if (!valeur || trimEcma(*valeur).isEmpty())
        return out;
    for (const QString &piece : valeur->split(u',')) {
        // Each piece is judged alone, so a damaged value loses only its bad pieces: "fr, VF,,x"
        // gives FR and VF.
        const QString e = trimEcma(piece).toString().toUpper();
        if (estAtome(e) && !out.contains(e))
            out.append(e);
    }
    return out;
}

// Reads up to four head segments, each ended by a closer or a dash. j scans ahead while i, the
// start of the rest, moves only when a closer confirms the atoms waiting so far. "FR - HD | Titre"
// gives FR and HD with the rest "Titre", since the bar also confirms the FR before the dash; "FR -
// Titre" gives no atom and keeps its text whole.
ZoneDeTete zoneDeTete(QStringView titre, bool premierGroupeSeulement)
{
    const QString s = retirerInvisibles(titre);
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool ouvert = false;
    // Leading blanks and openers leave the rest even if no atom follows: "[Titre" gives the rest
    // "Titre".
    while (i < n && (estBlancEcma(s[i].unicode()) || kOuvrants.contains(s[i]))) {
        ouvert = ouvert || kOuvrants.contains(s[i]);
        ++i;
    }
    QStringList confirmes;
    QStringList enAttente;
    qsizetype j = i;
    for (int passe = 0; passe < 4; ++passe) {
        const QStringView fermants = ouvert ? kFermantsApresOuvrant : kFermantsSansOuvrant;
        qsizetype l = -1;
        // The mark must be among the next 13 characters, so a segment holds at most 12; beyond
        // that the text is not a head.
        for (qsizetype k = j; k < j + 13 && k < n; ++k) {
            if (fermants.contains(s[k]) || kTirets.contains(s[k])) {
                l = k;
                break;
            }
        }
        if (l < 0)
            break;
        const QStringView segment = trimEcma(QStringView(s).sliced(j, l - j));
        j = l + 1;
        // An empty segment uses up one of the four passes without ending the head.
        if (segment.isEmpty())
            continue;
        const std::optional<QStringList> atomes = atomesDuSegment(segment);
        // Ordinary words end the head here; i still stands just after the last confirmed group, so
        // these words stay in the rest.
        if (!atomes)
            break;
        enAttente.append(*atomes);
        const bool confirme = fermants.contains(s[l]);
        // Marks that follow one another are swallowed as one run, so the "- [" in "[FR] - [HD]
        // Titre" costs no pass. An opener met here also allows the bracket closers from the next
        // pass on.
        while (j < n) {
            const QChar c = s[j];
            const bool ouvrant = kOuvrants.contains(c);
            if (!(estBlancEcma(c.unicode()) || ouvrant || fermants.contains(c) || kTirets.contains(c)))
                break;
            ouvert = ouvert || ouvrant;
            ++j;
        }
        if (confirme) {
            // Copies everything waiting, including segments that only a dash had ended.
            confirmes = enAttente;
            i = j;
            if (premierGroupeSeulement)
                break;
        }
    }
    ZoneDeTete zone;
    zone.reste = s.sliced(i);
    // A label repeated in one head counts once and keeps its first spelling: "FR | fr | Titre"
    // gives only "FR".
    QSet<QString> vus;
    for (const QString &a : std::as_const(confirmes)) {
        const QString haut = a.toUpper();
        if (!vus.contains(haut)) {
            vus.insert(haut);
            zone.atomes.append(a);
        }
    }
    return zone;
}

QString cleDeCorps(QStringView reste)
{
    // Lower-casing, dropping the episode mark and taking the Latin key bring the same work under
    // different heads to one text, which is what the count of shared bodies compares.
    QString t = nommage::minusculesDeCle(retirerInvisibles(reste));
    // An episode mark needs a digit: most titles skip the pattern.
    if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        t = nommage::motifs().marqueEpisode.remplacerTout(t, u" ");
    bool lettre = false;
    const QString cle = nommage::cleLatine(t, {}, &lettre);
    // A key of under four characters, or without a letter, says too little to identify a work;
    // lireLeTitre takes the empty result as no body.
    if (cle.size() >= 4 && lettre)
        return cle;
    return {};
}

namespace {

// What learning reads in one title: the upper-cased atoms of its head joined
// by "+", which of them are written in capitals, the digest of its rest's
// key (none when too short), and the words of its rest that have a label's
// shape, upper-cased, each once.
struct TeteDuTitre {
    QString combinaison;
    quint32 capitales = 0; // bit k: the k-th atom
    std::optional<quint64> corps;
    QStringList mots;
};

// A text's digest by its UTF-16 units, the same in every process (Qt's own
// hash is seeded per process): readings are kept from one run to the next.
// A title's is what its reading is kept under.
quint64 empreinteStable(QStringView texte)
{
    // The length is mixed into the starting value. Changing any step here makes the readings
    // already stored impossible to find by their title's digest.
    quint64 h = fnv1a64(texte, kFnv1aBase64 ^ quint64(texte.size()));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

TeteDuTitre lireLeTitre(const QString &titre)
{
    const ZoneDeTete zone = zoneDeTete(titre);
    TeteDuTitre t;
    QStringList hauts;
    hauts.reserve(zone.atomes.size());
    for (qsizetype k = 0; k < zone.atomes.size(); ++k) {
        hauts.append(zone.atomes.at(k).toUpper());
        // Tested on the spelling in the title, before upper-casing: "Fr | HD | Titre" gives the
        // combination "FR+HD" and the bits 2. Four segments of two atoms at most keep the bits
        // within the eight that are stored.
        if (estEnCapitales(zone.atomes.at(k)))
            t.capitales |= 1u << k;
    }
    t.combinaison = hauts.join(u'+');
    const QString cle = cleDeCorps(zone.reste);
    if (!cle.isEmpty())
        t.corps = empreinteStable(cle);
    // Only a word of label shape can ever be compared with a label: the
    // maximal runs of [A-Za-z0-9À-ÿ] of 2 to 6 ASCII letters and digits.
    const QString &r = zone.reste;
    for (qsizetype i = 0; i < r.size();) {
        const auto dansUnMot = [](char16_t u) {
            // Accented letters belong to the word, so "DÉFI" is one run that estAtome refuses;
            // otherwise its "FI" would count as a word of label shape.
            return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                   || (u >= 0xC0 && u <= 0xFF);
        };
        if (!dansUnMot(r[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < r.size() && dansUnMot(r[j].unicode()))
            ++j;
        const QStringView mot = QStringView(r).sliced(i, j - i);
        i = j;
        if (mot.size() < 2 || mot.size() > 6 || !estAtome(mot))
            continue;
        QString haut = mot.toString().toUpper();
        // Noted once per title, so that the later sum counts titles and not occurrences.
        if (!t.mots.contains(haut))
            t.mots.append(std::move(haut));
    }
    return t;
}

// The texts the readings refer to (head combinations and words), by number.
class TextesDesLectures {
public:
    // Numbers are positions in the list, given at first sight. Nothing is ever removed, so a
    // number stays valid as long as the object lives.
    quint32 numero(const QString &texte)
    {
        auto it = numeros_.constFind(texte);
        if (it != numeros_.cend())
            return *it;
        const auto n = quint32(textes_.size());
        numeros_.insert(texte, n);
        textes_.append(texte);
        return n;
    }
    // The number of a text already held; nothing when it is not.
    std::optional<quint32> trouver(const QString &texte) const
    {
        auto it = numeros_.constFind(texte);
        return it == numeros_.cend() ? std::nullopt : std::optional<quint32>(*it);
    }
    // False when `texte` is held already: a text has one number.
    bool ajouterNeuf(const QString &texte)
    {
        const qsizetype avant = textes_.size();
        numero(texte);
        return textes_.size() != avant;
    }
    const QString &texte(quint32 n) const { return textes_.at(qsizetype(n)); }
    quint32 taille() const { return quint32(textes_.size()); }

private:
    QStringList textes_;
    QHash<QString, quint32> numeros_;
};

// A title's reading in numbers: its combination, its words as a run of
// `LecturesEnNombres::mots`.
struct Lecture {
    // Zero when there is no body, but a digest may be zero too: aUnCorps decides, not this value.
    quint64 corps = 0;
    quint32 combinaison = 0;
    quint32 capitales = 0; // bit k: the k-th atom
    quint32 debutDesMots = 0;
    quint32 nombreDeMots = 0;
    bool aUnCorps = false;
};

struct LecturesEnNombres {
    TextesDesLectures textes;
    std::vector<Lecture> lectures;
    std::vector<quint32> mots;
    // The digests of the titles of the first `empreintes.size()` readings (the
    // kept ones), increasing.
    std::vector<quint64> empreintes;

    // Appends after the kept readings without touching empreintes, so gardee does not find the new
    // reading; the caller must hold on to the returned index.
    std::size_t ajouter(const TeteDuTitre &t)
    {
        Lecture l;
        l.combinaison = textes.numero(t.combinaison);
        l.capitales = t.capitales;
        l.aUnCorps = t.corps.has_value();
        l.corps = t.corps.value_or(0);
        l.debutDesMots = quint32(mots.size());
        l.nombreDeMots = quint32(t.mots.size());
        for (const QString &mot : t.mots)
            mots.push_back(textes.numero(mot));
        lectures.push_back(l);
        return lectures.size() - 1;
    }
    // The kept reading of a title by its digest, or -1.
    qint64 gardee(quint64 empreinte) const
    {
        // The binary search needs strictly increasing digests, which lireLesLectures checks. A
        // position among the digests is also the index of the reading.
        const auto it = std::lower_bound(empreintes.begin(), empreintes.end(), empreinte);
        return it != empreintes.end() && *it == empreinte ? qint64(it - empreintes.begin()) : -1;
    }
};

// The readings of titles by digest, as an import keeps them: a version, the
// texts the readings refer to, each reading in digest order in 24 bytes (the
// title's digest, the body's, the combination, then the capitals in 8 bits,
// whether there is a body in one and the number of words in 23), then the
// words of all of them, in 2 bytes each when there are no more than 65,536
// texts, else 4. Little-endian throughout. Read back without a text built per
// title: a title's reading is a few numbers.
constexpr quint32 kFormeDesLectures = 4;
constexpr qsizetype kOctetsParLecture = 24;
constexpr quint32 kCapitalesAuPlus = 0xFF;
constexpr quint32 kMotsAuPlus = (1u << 23) - 1;

// Numbers start at 0, so 65,536 texts still fit in two bytes. The writer and the reader must
// derive the width from the same count of texts, as the bytes do not state it.
qsizetype largeurDesMots(quint32 nombreDeTextes) { return nombreDeTextes <= 0x10000 ? 2 : 4; }

class OctetsDesLectures {
public:
    // The buffer starts uninitialised and the writes below do not check its end, so the size given
    // must cover all that is written; prendre cuts off what was not used.
    explicit OctetsDesLectures(qsizetype taille) : octets_(taille, Qt::Uninitialized) {}
    void entier(quint32 n)
    {
        qToLittleEndian(n, octets_.data() + position_);
        position_ += 4;
    }
    void entier64(quint64 n)
    {
        qToLittleEndian(n, octets_.data() + position_);
        position_ += 8;
    }
    void entier16(quint16 n)
    {
        qToLittleEndian(n, octets_.data() + position_);
        position_ += 2;
    }
    void texte(const QString &t)
    {
        // The length goes first, in UTF-16 units and not in bytes, as the reader doubles it.
        entier(quint32(t.size()));
        qToLittleEndian<quint16>(t.utf16(), t.size(), octets_.data() + position_);
        position_ += t.size() * 2;
    }
    QByteArray prendre()
    {
        octets_.truncate(position_);
        return std::move(octets_);
    }

private:
    QByteArray octets_;
    qsizetype position_ = 0;
};

class LectureDesOctets {
public:
    // Keeps a reference: the bytes must outlive the reader, and so must the use of a pointer given
    // by bloc.
    explicit LectureDesOctets(const QByteArray &octets) : octets_(octets) {}
    bool entier(quint32 &n)
    {
        if (!reste(4))
            return false;
        n = qFromLittleEndian<quint32>(octets_.constData() + position_);
        position_ += 4;
        return true;
    }
    bool texte(QString &t)
    {
        quint32 n = 0;
        // The length is checked against the bytes left before the text is resized, so a damaged
        // count does not lead to a huge allocation.
        if (!entier(n) || !reste(qsizetype(n) * 2))
            return false;
        t.resize(qsizetype(n));
        qFromLittleEndian<quint16>(octets_.constData() + position_, qsizetype(n), t.data());
        position_ += qsizetype(n) * 2;
        return true;
    }
    // The next `n` bytes, or null when fewer are left.
    const char *bloc(qsizetype n)
    {
        if (!reste(n))
            return nullptr;
        const char *p = octets_.constData() + position_;
        position_ += n;
        return p;
    }
    bool fini() const { return position_ == octets_.size(); }

private:
    bool reste(qsizetype n) const { return n >= 0 && octets_.size() - position_ >= n; }
    const QByteArray &octets_;
    qsizetype position_ = 0;
};

// Writes the readings `parEmpreinte` names (digest, reading), in increasing
// digest order, with only the texts they refer to. Nothing when a reading
// does not fit the form (a head of more than 8 atoms, millions of words): the
// next learning reads every title.
QByteArray ecrireLesLectures(const LecturesEnNombres &l,
                             const std::vector<std::pair<quint64, std::size_t>> &parEmpreinte)
{
    constexpr quint32 kSansNumero = 0xFFFFFFFF;
    // Texts are renumbered in the order the listed readings first use them, so those of titles no
    // longer listed are left out. If only texts 3 and 1 are used, in that order, 3 becomes 0 and 1
    // stays 1.
    std::vector<quint32> renumeros(l.textes.taille(), kSansNumero);
    std::vector<quint32> gardes;
    const auto garder = [&](quint32 n) {
        if (renumeros[n] == kSansNumero) {
            renumeros[n] = quint32(gardes.size());
            gardes.push_back(n);
        }
    };
    qsizetype mots = 0;
    for (const auto &[empreinte, i] : parEmpreinte) {
        const Lecture &x = l.lectures[i];
        if (x.capitales > kCapitalesAuPlus || x.nombreDeMots > kMotsAuPlus)
            return {};
        garder(x.combinaison);
        for (quint32 m = 0; m < x.nombreDeMots; ++m)
            garder(l.mots[x.debutDesMots + m]);
        mots += x.nombreDeMots;
    }
    const qsizetype largeur = largeurDesMots(quint32(gardes.size()));
    // Twelve bytes hold the form, the count of texts and the count of readings; four more hold the
    // count of words. One reading with head "FR" and one word "HD" takes 12 + 24 + 4 + 2 = 42
    // bytes, and its two texts add 8 each, so 58.
    qsizetype taille = 12 + qsizetype(parEmpreinte.size()) * kOctetsParLecture + 4 + mots * largeur;
    for (const quint32 n : gardes)
        taille += 4 + l.textes.texte(n).size() * 2;
    OctetsDesLectures o(taille);
    o.entier(kFormeDesLectures);
    o.entier(quint32(gardes.size()));
    for (const quint32 n : gardes)
        o.texte(l.textes.texte(n));
    o.entier(quint32(parEmpreinte.size()));
    for (const auto &[empreinte, i] : parEmpreinte) {
        const Lecture &x = l.lectures[i];
        o.entier64(empreinte);
        o.entier64(x.corps);
        o.entier(renumeros[x.combinaison]);
        // The capitals fill bits 0 to 7, the body flag bit 8, and the word count the rest:
        // capitals 1, a body and 3 words give 1 + 256 + 1536 = 1793.
        o.entier(x.capitales | (x.aUnCorps ? 1u << 8 : 0) | (x.nombreDeMots << 9));
    }
    o.entier(quint32(mots));
    // The words follow in the order of the readings, because no start is stored: the reader finds
    // each one by adding up the counts before it.
    for (const auto &[empreinte, i] : parEmpreinte) {
        const Lecture &x = l.lectures[i];
        for (quint32 m = 0; m < x.nombreDeMots; ++m) {
            const quint32 n = renumeros[l.mots[x.debutDesMots + m]];
            if (largeur == 2)
                o.entier16(quint16(n));
            else
                o.entier(n);
        }
    }
    return o.prendre();
}

// The readings kept by an earlier learning; nothing for bytes of another form,
// cut short or damaged.
std::optional<LecturesEnNombres> lireLesLectures(const QByteArray &octets)
{
    if (octets.isEmpty())
        return std::nullopt;
    LectureDesOctets o(octets);
    quint32 forme = 0;
    quint32 nombreDeTextes = 0;
    if (!o.entier(forme) || forme != kFormeDesLectures || !o.entier(nombreDeTextes))
        return std::nullopt;
    LecturesEnNombres l;
    for (quint32 k = 0; k < nombreDeTextes; ++k) {
        QString t;
        // A text met twice is refused, since the numbers after it would no longer match the
        // positions that the readings refer to.
        if (!o.texte(t) || !l.textes.ajouterNeuf(t))
            return std::nullopt;
    }
    quint32 nombre = 0;
    if (!o.entier(nombre))
        return std::nullopt;
    // Taken before the vectors are resized, so a false count is refused by the length check and
    // not turned into memory.
    const char *p = o.bloc(qsizetype(nombre) * kOctetsParLecture);
    if (!p)
        return std::nullopt;
    l.lectures.resize(nombre);
    l.empreintes.resize(nombre);
    // Summed in 64 bits, so that a total too large for the 32-bit starts is seen before it wraps.
    quint64 mots = 0;
    for (quint32 k = 0; k < nombre; ++k, p += kOctetsParLecture) {
        Lecture &x = l.lectures[k];
        l.empreintes[k] = qFromLittleEndian<quint64>(p);
        x.corps = qFromLittleEndian<quint64>(p + 8);
        x.combinaison = qFromLittleEndian<quint32>(p + 16);
        const auto drapeaux = qFromLittleEndian<quint32>(p + 20);
        x.capitales = drapeaux & kCapitalesAuPlus;
        x.aUnCorps = (drapeaux >> 8) & 1u;
        x.nombreDeMots = drapeaux >> 9;
        x.debutDesMots = quint32(mots);
        mots += x.nombreDeMots;
        // The combination will index the texts, so it must be in range. Strictly increasing
        // digests are needed by the search in gardee and by the merge in apprendreEtiquettes.
        if (x.combinaison >= nombreDeTextes || mots > 0xFFFFFFFFu
            || (k > 0 && l.empreintes[k - 1] >= l.empreintes[k]))
            return std::nullopt;
    }
    quint32 nombreDeMots = 0;
    if (!o.entier(nombreDeMots) || nombreDeMots != mots)
        return std::nullopt;
    const qsizetype largeur = largeurDesMots(nombreDeTextes);
    p = o.bloc(qsizetype(nombreDeMots) * largeur);
    // Bytes left over after the words mean another layout, so they are refused as well.
    if (!p || !o.fini())
        return std::nullopt;
    l.mots.resize(nombreDeMots);
    if (largeur == 2) {
        for (quint32 k = 0; k < nombreDeMots; ++k)
            l.mots[k] = qFromLittleEndian<quint16>(p + 2 * qsizetype(k));
    } else {
        qFromLittleEndian<quint32>(p, qsizetype(nombreDeMots), l.mots.data());
    }
    // Word numbers later index the texts and the per-word counts without a check, so one out of
    // range rejects the whole set.
    for (const quint32 m : l.mots)
        if (m >= nombreDeTextes)
            return std::nullopt;
    return l;
}

// What the titles say about the words at their heads, counted from their
// readings. Every figure is a sum over the titles: the order of the list
// changes none.
struct Comptage {
    QHash<QString, Compteurs> compteurs;
    // Titles by upper-cased word of the rest that could be a label.
    QHash<QString, int> motsDuReste;

    Compteurs &compteur(const QString &etiquette) { return compteurs[etiquette]; }

    // lectureDe holds one index per title, and equal titles may share a reading; it is walked by
    // title, so each listed title counts.
    void compter(const LecturesEnNombres &l, const std::vector<std::size_t> &lectureDe)
    {
        // Titles by head (combination and capitals), by word, and the pairs
        // of body and combination.
        QHash<quint64, int> parTete;
        std::vector<int> parMot(l.textes.taille(), 0);
        struct CorpsEtTete {
            quint64 corps;
            quint32 combinaison;
            bool operator<(const CorpsEtTete &autre) const
            {
                return corps != autre.corps ? corps < autre.corps : combinaison < autre.combinaison;
            }
        };
        std::vector<CorpsEtTete> paires;
        paires.reserve(lectureDe.size());
        for (const std::size_t i : lectureDe) {
            const Lecture &x = l.lectures[i];
            // The combination takes the high 32 bits and the capitals the low ones. Titles with
            // the same head are thus counted by number first, and the label texts are handled once
            // per distinct head.
            ++parTete[(quint64(x.combinaison) << 32) | x.capitales];
            for (quint32 m = 0; m < x.nombreDeMots; ++m)
                ++parMot[l.mots[x.debutDesMots + m]];
            if (x.aUnCorps)
                paires.push_back({x.corps, x.combinaison});
        }
        QHash<quint32, QStringList> hauts;
        // Splits each combination once. An empty one must give an empty list, as split would give
        // one empty label. The reference points into the hash and holds only until the next
        // insertion, so callers finish with it before asking for another combination.
        const auto hautsDe = [&](quint32 combinaison) -> const QStringList & {
            auto h = hauts.constFind(combinaison);
            if (h == hauts.cend()) {
                const QString &c = l.textes.texte(combinaison);
                h = hauts.insert(combinaison, c.isEmpty() ? QStringList() : c.split(u'+'));
            }
            return *h;
        };
        for (auto it = parTete.cbegin(); it != parTete.cend(); ++it) {
            const auto combinaison = quint32(it.key() >> 32);
            const auto capitales = quint32(it.key());
            const QStringList &h = hautsDe(combinaison);
            for (qsizetype k = 0; k < h.size(); ++k) {
                Compteurs &c = compteur(h.at(k));
                c.total += it.value();
                if (capitales & (1u << k))
                    c.capitales += it.value();
                if (h.size() == 1)
                    c.solo += it.value();
                c.combinaisons[combinaison] += it.value();
            }
        }
        // A body seen under two combinations or more shares its titles with
        // the labels of each.
        std::sort(paires.begin(), paires.end());
        QHash<quint32, int> partagesParTete;
        for (std::size_t debut = 0; debut < paires.size();) {
            std::size_t fin = debut + 1;
            while (fin < paires.size() && paires[fin].corps == paires[debut].corps)
                ++fin;
            if (paires[debut].combinaison != paires[fin - 1].combinaison)
                for (std::size_t k = debut; k < fin; ++k)
                    ++partagesParTete[paires[k].combinaison];
            debut = fin;
        }
        for (auto it = partagesParTete.cbegin(); it != partagesParTete.cend(); ++it)
            for (const QString &etiquette : hautsDe(it.key()))
                compteur(etiquette).partages += it.value();
        for (quint32 m = 0; m < quint32(parMot.size()); ++m)
            if (parMot[m] > 0)
                motsDuReste.insert(l.textes.texte(m), parMot[m]);
    }
};

} // namespace

EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres)
{
    return apprendreEtiquettes(nomsDeCategories, titres, {}, nullptr);
}

// lectures may be empty, and then every title is read. lecturesNeuves and reprises may be null;
// they receive the bytes for the next learning and the number of titles that were not read again.
EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres,
                                       const QByteArray &lectures, QByteArray *lecturesNeuves, qsizetype *reprises)
{
    // Each title is read once: from the readings kept when they hold it, the
    // others side by side.
    LecturesEnNombres l = lireLesLectures(lectures).value_or(LecturesEnNombres{});
    const std::size_t gardees = l.lectures.size();
    const std::size_t n = std::size_t(titres.size());
    constexpr qint64 kALire = -1;
    std::vector<quint64> empreintes(n);
    std::vector<qint64> gardeeDe(n);
    // Each slice writes only its own positions and just reads l, so the slices need no lock.
    enTranches(n, [&](std::size_t debut, std::size_t fin) {
        for (std::size_t i = debut; i < fin; ++i) {
            empreintes[i] = empreinteStable(titres.at(qsizetype(i)));
            gardeeDe[i] = l.gardee(empreintes[i]);
        }
    });
    std::vector<std::size_t> aLire;
    for (std::size_t i = 0; i < n; ++i)
        if (gardeeDe[i] == kALire)
            aLire.push_back(i);
    if (reprises)
        *reprises = qsizetype(n - aLire.size());
    std::vector<TeteDuTitre> lues(aLire.size());
    enTranches(aLire.size(), [&](std::size_t debut, std::size_t fin) {
        for (std::size_t k = debut; k < fin; ++k)
            lues[k] = lireLeTitre(titres.at(qsizetype(aLire[k])));
    });
    std::vector<std::size_t> lectureDe(n);
    for (std::size_t i = 0; i < n; ++i)
        if (gardeeDe[i] != kALire)
            lectureDe[i] = std::size_t(gardeeDe[i]);
    // Done in one sequence after the parallel reading, because ajouter gives out numbers and grows
    // vectors that all readings share.
    for (std::size_t k = 0; k < aLire.size(); ++k)
        lectureDe[aLire[k]] = l.ajouter(lues[k]);
    lues.clear();

    Comptage tout;
    tout.compter(l, lectureDe);

    if (lecturesNeuves) {
        // The kept readings still listed, in their digest order, merged with
        // the new ones.
        std::vector<bool> encore(gardees, false);
        for (std::size_t i = 0; i < n; ++i)
            if (gardeeDe[i] != kALire)
                encore[std::size_t(gardeeDe[i])] = true;
        std::vector<std::pair<quint64, std::size_t>> neuves;
        neuves.reserve(aLire.size());
        for (const std::size_t i : aLire)
            neuves.emplace_back(empreintes[i], lectureDe[i]);
        // Equal titles read anew have the same digest and each made a reading; one is kept, since
        // the written digests must strictly increase.
        std::sort(neuves.begin(), neuves.end());
        neuves.erase(std::unique(neuves.begin(), neuves.end(),
                                 [](const auto &a, const auto &b) { return a.first == b.first; }),
                     neuves.end());
        std::vector<std::pair<quint64, std::size_t>> parEmpreinte;
        parEmpreinte.reserve(gardees + neuves.size());
        auto suivante = neuves.cbegin();
        for (std::size_t k = 0; k < gardees; ++k) {
            if (!encore[k])
                continue;
            // Kept digests 10 and 30 with new ones 20 and 40 come out as 10, 20, 30, 40, the last
            // added after the loop. A new digest cannot equal a kept one, as gardee would have
            // found it.
            for (; suivante != neuves.cend() && suivante->first < l.empreintes[k]; ++suivante)
                parEmpreinte.push_back(*suivante);
            parEmpreinte.emplace_back(l.empreintes[k], k);
        }
        parEmpreinte.insert(parEmpreinte.end(), suivante, neuves.cend());
        *lecturesNeuves = ecrireLesLectures(l, parEmpreinte);
    }
    QHash<QString, Compteurs> &compteurs = tout.compteurs;
    const QHash<QString, int> &motsDuReste = tout.motsDuReste;
    const auto compteur = [&tout](const QString &etiquette) -> Compteurs & { return tout.compteur(etiquette); };

    for (const QString &nom : nomsDeCategories)
        for (const QString &a : groupeOuvrant(nom))
            ++compteur(a.toUpper()).rayon;

    EtiquettesApprises r;
    r.titres = int(titres.size());
    // One title in a hundred, rounded to the nearest, but never under 25: 2,000 titles give 20,
    // hence 25, and 12,340 give 123.
    r.barre = std::max<int>(kBarreMinimale, int((qint64(titres.size()) + 50) / 100));

    // Those seen only in category names never reach a floor: the words seen
    // at the heads of titles are the candidates, in an order the final sort
    // makes no matter.
    struct Retenue {
        QString etiquette;
        int total;
    };
    std::vector<Retenue> retenues;
    for (auto it = compteurs.cbegin(); it != compteurs.cend(); ++it) {
        const QString &e = it.key();
        const Compteurs &c = it.value();
        const int corpsDuMot = motsDuReste.value(e);
        // A label in capitals in under four fifths of its titles must reach four times the floor.
        // Of 100 titles, 79 in capitals give 395 against 400 and factor 4; 80 give factor 1.
        const int facteur = 5 * c.capitales < 4 * c.total ? 4 : 1;
        // Being in the opening group of a category name lowers the floor to 25, whatever the size
        // of the catalogue.
        const int plancher = c.rayon >= 1 ? kBarreMinimale : r.barre;
        // A word found in the rest of more titles than a quarter of those it heads is taken for
        // ordinary vocabulary: against 100 heads, 25 such titles pass and 26 do not.
        if (c.total < facteur * plancher || 4 * corpsDuMot > c.total)
            continue;
        int frequentes = 0;
        // A combination counts as frequent from five titles on. FR seen alone in six titles and as
        // "FR+HD" in five has two, which is enough for the first sign.
        for (const int n : c.combinaisons)
            frequentes += n >= 5 ? 1 : 0;
        const bool recombinaison = frequentes >= 2;
        // A fifth of the titles, rounded up: a label with 26 titles needs 6 that share their body.
        const bool corpsPartages = c.partages >= (c.total + 4) / 5;
        // Covers a label that heads at least half of the titles and stands alone in 25 or more; it
        // can lack both other signs when nearly all titles carry it.
        const bool catalogue = c.total >= (r.titres + 1) / 2 && c.solo >= 25;
        if (!recombinaison && !corpsPartages && !catalogue)
            continue;
        QStringList raisons;
        if (recombinaison)
            raisons.append(QStringLiteral("recombinaison"));
        if (corpsPartages)
            raisons.append(QStringLiteral("corps partages"));
        if (catalogue)
            raisons.append(QStringLiteral("catalogue"));
        // Added to the reasons for the log only: a category name lowers the floor but does not
        // qualify a label without one of the three signs.
        if (c.rayon >= 1)
            raisons.append(QStringLiteral("rayon"));
        r.raisons.insert(e, raisons.join(u'+'));
        retenues.push_back({e, c.total});
    }
    std::stable_sort(retenues.begin(), retenues.end(), [](const Retenue &a, const Retenue &b) {
        // Equal totals are ordered by label, so the cut below keeps the same ones whatever order
        // the hash was walked in.
        return a.total != b.total ? a.total > b.total : a.etiquette < b.etiquette;
    });
    if (retenues.size() > std::size_t(kMaxApprises))
        retenues.resize(kMaxApprises);
    // The reasons were noted before the cut; they are rebuilt here for the labels that remain.
    QMap<QString, QString> raisons;
    for (const Retenue &e : retenues) {
        r.etiquettes.append(e.etiquette);
        raisons.insert(e.etiquette, r.raisons.value(e.etiquette));
    }
    r.raisons = raisons;
    return r;
}

EtiquettesApprises apprendreDepuisLaBase(Connexion &connexion)
{
    QStringList titres;
    for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series")}) {
        // Each table has its own try, so one that cannot be read still leaves the other to learn
        // from.
        try {
            titres.append(textes(connexion, QStringLiteral("SELECT name FROM ") + table + u';'));
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("etiquettes: ") + table + QStringLiteral(" illisible (") + texteDeLErreur(e)
                        + QStringLiteral(")"));
        }
    }
    QStringList categories;
    try {
        categories = textes(connexion, QStringLiteral("SELECT name FROM categories WHERE kind IN ('vod','series');"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: categories illisibles (") + texteDeLErreur(e) + QStringLiteral(")"));
    }
    EtiquettesApprises apprises = apprendreEtiquettes(categories, titres);
    // The labels are installed for the running process but not written to kv here.
    installerEtiquettesApprises(apprises.etiquettes);
    torvJournal(QStringLiteral("etiquettes: ") + QString::number(apprises.etiquettes.size())
                + QStringLiteral(" apprises sur ") + QString::number(apprises.titres) + QStringLiteral(" titres (barre ")
                + QString::number(apprises.barre) + QStringLiteral(") - ") + apprises.etiquettes.join(u' '));
    return apprises;
}

void ecrireEtiquettes(Connexion &connexion, const QStringList &etiquettes)
{
    try {
        // Replaces whatever the key held; merging with the earlier list is done beforehand by
        // memoriserEtiquettes.
        connexion.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) "
                                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value;"),
                           {kCleEtiquettes, etiquettes.join(u',')});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: memorisation impossible (") + texteDeLErreur(e) + QStringLiteral(")"));
    }
}

void memoriserEtiquettes(Connexion &connexion, const EtiquettesApprises &apprises)
{
    QStringList memorisees;
    QStringList fusion;
    bool fusionnee = false;
    try {
        const std::optional<ValeurSql> v =
            connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {kCleEtiquettes});
        memorisees = EtiquettesApprises::depuisKv(v ? v->texteOuRien() : std::nullopt);
        fusion = memorisees;
        // Stored labels keep their places and come first; learnt ones are added at the end until
        // the list holds 80, after which no more enter.
        for (const QString &e : apprises.etiquettes)
            if (fusion.size() < kMaxMemorisees && !fusion.contains(e))
                fusion.append(e);
        fusionnee = true;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: fusion impossible, kv laissee en place (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
        // With kv unreadable, the learnt labels serve this process alone. fusionnee stays false,
        // so the stored list is not overwritten by one that lacks its labels.
        memorisees.clear();
        fusion = apprises.etiquettes;
    }
    // Installed before the write, so the merged list is in use even if ecrireEtiquettes fails,
    // which it only logs.
    installerEtiquettesApprises(fusion);
    if (fusionnee)
        ecrireEtiquettes(connexion, fusion);

    // Compared with the list as it was stored before the merge; the merged one would already
    // contain them.
    QStringList nouvelles;
    for (const QString &e : apprises.etiquettes)
        if (!memorisees.contains(e))
            nouvelles.append(e);

    QStringList detail;
    for (const QString &e : apprises.etiquettes)
        detail.append(e + u'(' + apprises.raisons.value(e) + u')');
    QString ligne = QStringLiteral("etiquettes: ") + QString::number(apprises.etiquettes.size())
                    + QStringLiteral(" apprises sur ") + QString::number(apprises.titres)
                    + QStringLiteral(" titres (barre ") + QString::number(apprises.barre) + QStringLiteral(") - ")
                    + detail.join(u' ');
    if (fusion.size() > apprises.etiquettes.size())
        ligne += QStringLiteral(" (+ ") + QString::number(fusion.size() - apprises.etiquettes.size())
                 + QStringLiteral(" d une autre source)");
    torvJournal(ligne);

    // A first learning finds no stored label and asks for nothing; a new clean-up is requested
    // only when labels join an earlier list that was read successfully.
    if (fusionnee && !memorisees.isEmpty() && !nouvelles.isEmpty())
        redemanderUnReNettoyage(connexion, nouvelles);
}

void chargerEtiquettesMemorisees(Connexion &connexion)
{
    try {
        const std::optional<ValeurSql> v =
            connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {kCleEtiquettes});
        // Without a row the installed labels stay as they are, whereas a row with no usable label
        // installs an empty list.
        if (!v)
            return;
        installerEtiquettesApprises(EtiquettesApprises::depuisKv(v->texteOuRien()));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: relecture impossible (") + texteDeLErreur(e) + QStringLiteral(")"));
    }
}

} // namespace quelso
