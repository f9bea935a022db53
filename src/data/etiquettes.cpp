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
#include <map>
#include <mutex>
#include <vector>

namespace quelso {

namespace {

constexpr int kMaxApprises = 40;
constexpr int kMaxMemorisees = 80;
constexpr int kBarreMinimale = 25;
const QString kCleEtiquettes = QStringLiteral("naming_labels");

// Characters of the head zone.
constexpr QStringView kOuvrants = u"|[({#*";
constexpr QStringView kFermantsApresOuvrant = u"|])}:#*•";
constexpr QStringView kFermantsSansOuvrant = u"|:•";
constexpr QStringView kTirets = u"-–—";

struct Motifs {
    RegexEcma coupeAtomes{u"[\\s.]+"};
    RegexEcma ponctuationBord{u"^[,;!?\\x22']+|[,;!?\\x22']+$"};
};

const Motifs &motifs()
{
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
    return lettre;
}

bool estEnCapitales(QStringView mot)
{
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
    if (morceaux.isEmpty() || morceaux.size() > 2)
        return std::nullopt;
    QStringList atomes;
    for (const QString &p : morceaux) {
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
    if (t.isEmpty() || !kOuvrants.contains(t.front()))
        return {};
    return zoneDeTete(t, true).atomes;
}

// Labels in the order they were first seen, with their counters.
struct Compteurs {
    int total = 0;
    int capitales = 0;
    int solo = 0;
    int corps = 0;
    int partages = 0;
    int rayon = 0;
    QHash<QString, int> combinaisons;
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
        const QString e = trimEcma(piece).toString().toUpper();
        if (estAtome(e) && !out.contains(e))
            out.append(e);
    }
    return out;
}

ZoneDeTete zoneDeTete(QStringView titre, bool premierGroupeSeulement)
{
    const QString s = retirerInvisibles(titre);
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool ouvert = false;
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
        if (segment.isEmpty())
            continue;
        const std::optional<QStringList> atomes = atomesDuSegment(segment);
        if (!atomes)
            break;
        enAttente.append(*atomes);
        const bool confirme = fermants.contains(s[l]);
        while (j < n) {
            const QChar c = s[j];
            const bool ouvrant = kOuvrants.contains(c);
            if (!(estBlancEcma(c.unicode()) || ouvrant || fermants.contains(c) || kTirets.contains(c)))
                break;
            ouvert = ouvert || ouvrant;
            ++j;
        }
        if (confirme) {
            confirmes = enAttente;
            i = j;
            if (premierGroupeSeulement)
                break;
        }
    }
    ZoneDeTete zone;
    zone.reste = s.sliced(i);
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
    QString t = nommage::minusculesDeCle(retirerInvisibles(reste));
    // An episode mark needs a digit: most titles skip the pattern.
    if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        t = nommage::motifs().marqueEpisode.remplacerTout(t, u" ");
    bool lettre = false;
    const QString cle = nommage::cleLatine(t, {}, &lettre);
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
        if (!t.mots.contains(haut))
            t.mots.append(std::move(haut));
    }
    return t;
}


// The readings of titles by digest, as an import keeps them: a version, the
// texts the readings refer to (combinations and words), then each reading in
// digest order. Little-endian throughout.
constexpr quint32 kFormeDesLectures = 2;

class OctetsDesLectures {
public:
    void entier(quint32 n)
    {
        char o[4];
        qToLittleEndian(n, o);
        octets_.append(o, 4);
    }
    void entier64(quint64 n)
    {
        char o[8];
        qToLittleEndian(n, o);
        octets_.append(o, 8);
    }
    void texte(const QString &t)
    {
        entier(quint32(t.size()));
        for (const QChar c : t) {
            char o[2];
            qToLittleEndian(quint16(c.unicode()), o);
            octets_.append(o, 2);
        }
    }
    QByteArray prendre() { return std::move(octets_); }

private:
    QByteArray octets_;
};

class LectureDesOctets {
public:
    explicit LectureDesOctets(const QByteArray &octets) : octets_(octets) {}
    bool entier(quint32 &n)
    {
        if (!reste(4))
            return false;
        n = qFromLittleEndian<quint32>(octets_.constData() + position_);
        position_ += 4;
        return true;
    }
    bool entier64(quint64 &n)
    {
        if (!reste(8))
            return false;
        n = qFromLittleEndian<quint64>(octets_.constData() + position_);
        position_ += 8;
        return true;
    }
    bool texte(QString &t)
    {
        quint32 n = 0;
        if (!entier(n) || !reste(qsizetype(n) * 2))
            return false;
        t.resize(qsizetype(n));
        for (quint32 k = 0; k < n; ++k)
            t[qsizetype(k)] = QChar(qFromLittleEndian<quint16>(octets_.constData() + position_ + 2 * qsizetype(k)));
        position_ += qsizetype(n) * 2;
        return true;
    }
    bool fini() const { return position_ == octets_.size(); }

private:
    bool reste(qsizetype n) const { return n >= 0 && octets_.size() - position_ >= n; }
    const QByteArray &octets_;
    qsizetype position_ = 0;
};

QByteArray ecrireLesLectures(const std::vector<std::pair<quint64, const TeteDuTitre *>> &parEmpreinte)
{
    QHash<QString, quint32> numeros;
    QStringList textes;
    const auto numero = [&](const QString &t) {
        auto it = numeros.constFind(t);
        if (it == numeros.cend()) {
            it = numeros.insert(t, quint32(textes.size()));
            textes.append(t);
        }
        return *it;
    };
    for (const auto &[empreinte, t] : parEmpreinte) {
        numero(t->combinaison);
        for (const QString &m : t->mots)
            numero(m);
    }
    OctetsDesLectures e;
    e.entier(kFormeDesLectures);
    e.entier(quint32(textes.size()));
    for (const QString &t : std::as_const(textes))
        e.texte(t);
    e.entier(quint32(parEmpreinte.size()));
    for (const auto &[empreinte, t] : parEmpreinte) {
        e.entier64(empreinte);
        e.entier(numeros.value(t->combinaison));
        e.entier(t->capitales);
        e.entier(t->corps ? 1 : 0);
        e.entier64(t->corps.value_or(0));
        e.entier(quint32(t->mots.size()));
        for (const QString &m : t->mots)
            e.entier(numeros.value(m));
    }
    return e.prendre();
}

// The readings kept, in digest order; nothing for bytes of another form.
struct LecturesGardees {
    std::vector<quint64> empreintes;
    std::vector<TeteDuTitre> tetes;

    const TeteDuTitre *trouver(quint64 empreinte) const
    {
        const auto it = std::lower_bound(empreintes.begin(), empreintes.end(), empreinte);
        return it != empreintes.end() && *it == empreinte ? &tetes[std::size_t(it - empreintes.begin())] : nullptr;
    }
};

std::optional<LecturesGardees> lireLesLectures(const QByteArray &octets)
{
    if (octets.isEmpty())
        return std::nullopt;
    LectureDesOctets l(octets);
    quint32 forme = 0;
    quint32 n = 0;
    if (!l.entier(forme) || forme != kFormeDesLectures || !l.entier(n))
        return std::nullopt;
    QStringList textes;
    for (quint32 k = 0; k < n; ++k) {
        QString t;
        if (!l.texte(t))
            return std::nullopt;
        textes.append(std::move(t));
    }
    const auto texte = [&textes](quint32 k, QString &t) {
        if (k >= quint32(textes.size()))
            return false;
        t = textes.at(qsizetype(k));
        return true;
    };
    LecturesGardees g;
    // A reading takes 36 bytes at least.
    if (!l.entier(n) || qsizetype(n) > octets.size() / 36)
        return std::nullopt;
    g.empreintes.reserve(n);
    g.tetes.reserve(n);
    for (quint32 k = 0; k < n; ++k) {
        quint64 empreinte = 0;
        quint32 combinaison = 0;
        quint32 aUnCorps = 0;
        quint64 corps = 0;
        quint32 mots = 0;
        TeteDuTitre t;
        if (!l.entier64(empreinte) || !l.entier(combinaison) || !texte(combinaison, t.combinaison)
            || !l.entier(t.capitales) || !l.entier(aUnCorps) || !l.entier64(corps) || !l.entier(mots))
            return std::nullopt;
        if (aUnCorps)
            t.corps = corps;
        for (quint32 m = 0; m < mots; ++m) {
            quint32 numero = 0;
            QString mot;
            if (!l.entier(numero) || !texte(numero, mot))
                return std::nullopt;
            t.mots.append(std::move(mot));
        }
        if (!g.empreintes.empty() && g.empreintes.back() >= empreinte)
            return std::nullopt;
        g.empreintes.push_back(empreinte);
        g.tetes.push_back(std::move(t));
    }
    if (!l.fini())
        return std::nullopt;
    return g;
}

// What the titles of a run of the list say about the words at their heads.
// Runs counted apart and added in list order come to what one count over the
// whole list gives: first sights keep their order, and each combination is
// numbered by its first sight in the whole list.
struct Comptage {
    QHash<QString, Compteurs> compteurs;
    QStringList ordre; // labels in first-seen order
    // Head combinations by number, so that the counts by body key stay small
    // on a catalogue of 200,000 titles: body keys are kept as 64-bit digests.
    QHash<QString, int> numerosDeCombinaison;
    QStringList combinaisons;
    struct Corps {
        int premiere = -1;      // the first combination seen under this body
        bool plusieurs = false; // another one was seen too
    };
    QHash<quint64, Corps> corps;
    struct Paire {
        int combinaison;
        quint64 corps;
        int titres;
    };
    QHash<quint64, Paire> paires;
    // Upper-cased words of the rests that could be labels -> titles.
    QHash<QString, int> motsDuReste;
    // The upper-cased atoms of each combination.
    QHash<QString, QStringList> hautsParCombinaison;

    static quint64 clePaire(quint64 corps, int combinaison)
    {
        return corps ^ (quint64(combinaison) * 0xff51afd7ed558ccdULL);
    }

    Compteurs &compteur(const QString &etiquette)
    {
        auto it = compteurs.find(etiquette);
        if (it == compteurs.end()) {
            ordre.append(etiquette);
            it = compteurs.insert(etiquette, Compteurs{});
        }
        return *it;
    }

    int numero(const QString &combinaison)
    {
        auto n = numerosDeCombinaison.find(combinaison);
        if (n == numerosDeCombinaison.end()) {
            n = numerosDeCombinaison.insert(combinaison, int(combinaisons.size()));
            combinaisons.append(combinaison);
        }
        return *n;
    }

    void ajouterPaire(quint64 empreinte, int combinaison, int titres)
    {
        const quint64 cle = clePaire(empreinte, combinaison);
        auto p = paires.find(cle);
        if (p == paires.end())
            paires.insert(cle, Paire{combinaison, empreinte, titres});
        else
            p->titres += titres;
    }

    // Counts one title, from what its head and rest say.
    void compter(const TeteDuTitre &t)
    {
        auto h = hautsParCombinaison.constFind(t.combinaison);
        if (h == hautsParCombinaison.cend())
            h = hautsParCombinaison.insert(t.combinaison, t.combinaison.isEmpty() ? QStringList()
                                                                                  : t.combinaison.split(u'+'));
        const QStringList &hauts = *h;
        for (qsizetype k = 0; k < hauts.size(); ++k) {
            Compteurs &c = compteur(hauts.at(k));
            ++c.total;
            if (t.capitales & (1u << k))
                ++c.capitales;
            if (hauts.size() == 1)
                ++c.solo;
            ++c.combinaisons[t.combinaison];
        }
        if (t.corps) {
            const int n = numero(t.combinaison);
            Corps &k = corps[*t.corps];
            if (k.premiere < 0)
                k.premiere = n;
            else if (k.premiere != n)
                k.plusieurs = true;
            ajouterPaire(*t.corps, n, 1);
        }
        for (const QString &mot : t.mots)
            ++motsDuReste[mot];
    }

    // Adds the count of the titles that follow this count's in the list.
    void ajouter(const Comptage &suite)
    {
        for (const QString &e : suite.ordre) {
            const Compteurs &x = suite.compteurs[e];
            Compteurs &c = compteur(e);
            c.total += x.total;
            c.capitales += x.capitales;
            c.solo += x.solo;
            c.corps += x.corps;
            c.partages += x.partages;
            c.rayon += x.rayon;
            for (auto it = x.combinaisons.cbegin(); it != x.combinaisons.cend(); ++it)
                c.combinaisons[it.key()] += it.value();
        }
        std::vector<int> numeros;
        numeros.reserve(suite.combinaisons.size());
        for (const QString &combinaison : suite.combinaisons)
            numeros.push_back(numero(combinaison));
        for (auto it = suite.corps.cbegin(); it != suite.corps.cend(); ++it) {
            const int premiere = numeros[std::size_t(it->premiere)];
            auto k = corps.find(it.key());
            if (k == corps.end())
                corps.insert(it.key(), Corps{premiere, it->plusieurs});
            else
                k->plusieurs = k->plusieurs || it->plusieurs || k->premiere != premiere;
        }
        for (const Paire &p : suite.paires)
            ajouterPaire(p.corps, numeros[std::size_t(p.combinaison)], p.titres);
        for (auto it = suite.motsDuReste.cbegin(); it != suite.motsDuReste.cend(); ++it)
            motsDuReste[it.key()] += it.value();
    }
};

} // namespace

EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres)
{
    return apprendreEtiquettes(nomsDeCategories, titres, {}, nullptr);
}

EtiquettesApprises apprendreEtiquettes(const QStringList &nomsDeCategories, const QStringList &titres,
                                       const QByteArray &lectures, QByteArray *lecturesNeuves, qsizetype *reprises)
{
    // Each title is read once: from the readings kept when they hold it, the
    // others side by side, then all are counted in list order.
    const std::optional<LecturesGardees> gardees = lireLesLectures(lectures);
    const std::size_t n = std::size_t(titres.size());
    std::vector<quint64> empreintes(n);
    std::vector<const TeteDuTitre *> tetes(n, nullptr);
    std::vector<std::size_t> aLire;
    for (std::size_t i = 0; i < n; ++i) {
        empreintes[i] = empreinteStable(titres.at(qsizetype(i)));
        if (gardees)
            tetes[i] = gardees->trouver(empreintes[i]);
        if (!tetes[i])
            aLire.push_back(i);
    }
    if (reprises)
        *reprises = qsizetype(n - aLire.size());
    std::vector<TeteDuTitre> lues(aLire.size());
    enTranches(aLire.size(), [&](std::size_t debut, std::size_t fin) {
        for (std::size_t k = debut; k < fin; ++k)
            lues[k] = lireLeTitre(titres.at(qsizetype(aLire[k])));
    });
    for (std::size_t k = 0; k < aLire.size(); ++k)
        tetes[aLire[k]] = &lues[k];
    // A large list is counted by runs side by side, added in list order.
    std::map<std::size_t, Comptage> parRun;
    std::mutex verrou;
    enTranches(n, [&](std::size_t debut, std::size_t fin) {
        Comptage run;
        for (std::size_t i = debut; i < fin; ++i)
            run.compter(*tetes[i]);
        const std::lock_guard garde(verrou);
        parRun.emplace(debut, std::move(run));
    });
    Comptage tout;
    if (!parRun.empty()) {
        tout = std::move(parRun.begin()->second);
        for (auto it = std::next(parRun.begin()); it != parRun.end(); ++it)
            tout.ajouter(it->second);
    }
    if (lecturesNeuves) {
        std::vector<std::pair<quint64, const TeteDuTitre *>> parEmpreinte;
        parEmpreinte.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            parEmpreinte.emplace_back(empreintes[i], tetes[i]);
        std::sort(parEmpreinte.begin(), parEmpreinte.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        parEmpreinte.erase(std::unique(parEmpreinte.begin(), parEmpreinte.end(),
                                       [](const auto &a, const auto &b) { return a.first == b.first; }),
                           parEmpreinte.end());
        *lecturesNeuves = ecrireLesLectures(parEmpreinte);
    }
    QHash<QString, Compteurs> &compteurs = tout.compteurs;
    const QStringList &ordre = tout.ordre;
    const QStringList &combinaisons = tout.combinaisons;
    const auto &corps = tout.corps;
    const auto &paires = tout.paires;
    const QHash<QString, int> &motsDuReste = tout.motsDuReste;
    const auto compteur = [&tout](const QString &etiquette) -> Compteurs & { return tout.compteur(etiquette); };

    for (const QString &nom : nomsDeCategories)
        for (const QString &a : groupeOuvrant(nom))
            ++compteur(a.toUpper()).rayon;

    EtiquettesApprises r;
    r.titres = int(titres.size());
    r.barre = std::max<int>(kBarreMinimale, int((qint64(titres.size()) + 50) / 100));

    for (const Comptage::Paire &p : std::as_const(paires)) {
        if (!corps.value(p.corps).plusieurs || combinaisons.at(p.combinaison).isEmpty())
            continue;
        for (const QString &etiquette : combinaisons.at(p.combinaison).split(u'+'))
            compteurs[etiquette].partages += p.titres;
    }

    // Labels with a total come first, then those seen only in category names:
    // the first-seen order of each group is kept.
    QStringList candidats;
    for (const QString &e : std::as_const(ordre))
        if (compteurs.value(e).total > 0)
            candidats.append(e);
    for (const QString &e : std::as_const(ordre))
        if (compteurs.value(e).total == 0 && compteurs.value(e).rayon > 0)
            candidats.append(e);

    struct Retenue {
        QString etiquette;
        int total;
    };
    std::vector<Retenue> retenues;
    for (const QString &e : std::as_const(candidats)) {
        const Compteurs c = compteurs.value(e);
        const int corpsDuMot = motsDuReste.value(e);
        const int facteur = 5 * c.capitales < 4 * c.total ? 4 : 1;
        const int plancher = c.rayon >= 1 ? kBarreMinimale : r.barre;
        if (c.total < facteur * plancher || 4 * corpsDuMot > c.total)
            continue;
        int frequentes = 0;
        for (const int n : c.combinaisons)
            frequentes += n >= 5 ? 1 : 0;
        const bool recombinaison = frequentes >= 2;
        const bool corpsPartages = c.partages >= (c.total + 4) / 5;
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
        if (c.rayon >= 1)
            raisons.append(QStringLiteral("rayon"));
        r.raisons.insert(e, raisons.join(u'+'));
        retenues.push_back({e, c.total});
    }
    std::stable_sort(retenues.begin(), retenues.end(), [](const Retenue &a, const Retenue &b) {
        return a.total != b.total ? a.total > b.total : a.etiquette < b.etiquette;
    });
    if (retenues.size() > std::size_t(kMaxApprises))
        retenues.resize(kMaxApprises);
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
    installerEtiquettesApprises(apprises.etiquettes);
    torvJournal(QStringLiteral("etiquettes: ") + QString::number(apprises.etiquettes.size())
                + QStringLiteral(" apprises sur ") + QString::number(apprises.titres) + QStringLiteral(" titres (barre ")
                + QString::number(apprises.barre) + QStringLiteral(") - ") + apprises.etiquettes.join(u' '));
    return apprises;
}

void ecrireEtiquettes(Connexion &connexion, const QStringList &etiquettes)
{
    try {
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
        for (const QString &e : apprises.etiquettes)
            if (fusion.size() < kMaxMemorisees && !fusion.contains(e))
                fusion.append(e);
        fusionnee = true;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: fusion impossible, kv laissee en place (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
        memorisees.clear();
        fusion = apprises.etiquettes;
    }
    installerEtiquettesApprises(fusion);
    if (fusionnee)
        ecrireEtiquettes(connexion, fusion);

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

    if (fusionnee && !memorisees.isEmpty() && !nouvelles.isEmpty())
        redemanderUnReNettoyage(connexion, nouvelles);
}

void chargerEtiquettesMemorisees(Connexion &connexion)
{
    try {
        const std::optional<ValeurSql> v =
            connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {kCleEtiquettes});
        if (!v)
            return;
        installerEtiquettesApprises(EtiquettesApprises::depuisKv(v->texteOuRien()));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: relecture impossible (") + texteDeLErreur(e) + QStringLiteral(")"));
    }
}

} // namespace quelso
