#include "data/etiquettes.h"

#include "core/journal.h"
#include "core/regex_ecma.h"
#include "core/sql.h"
#include "data/naming.h"
#include "data/naming_interne.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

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

    void compter(const QString &titre)
    {
        const ZoneDeTete zone = zoneDeTete(titre);
        QStringList hauts;
        hauts.reserve(zone.atomes.size());
        for (const QString &a : zone.atomes)
            hauts.append(a.toUpper());
        const QString combinaison = hauts.join(u'+');
        for (qsizetype k = 0; k < hauts.size(); ++k) {
            Compteurs &c = compteur(hauts.at(k));
            ++c.total;
            if (estEnCapitales(zone.atomes.at(k)))
                ++c.capitales;
            if (hauts.size() == 1)
                ++c.solo;
            ++c.combinaisons[combinaison];
        }
        const QString cle = cleDeCorps(zone.reste);
        if (!cle.isEmpty()) {
            const int n = numero(combinaison);
            const quint64 empreinte = qHash(cle, std::size_t(0x9e3779b97f4a7c15ULL));
            Corps &k = corps[empreinte];
            if (k.premiere < 0)
                k.premiere = n;
            else if (k.premiere != n)
                k.plusieurs = true;
            ajouterPaire(empreinte, n, 1);
        }
        // Only a word of label shape can ever be compared with a label: the
        // maximal runs of [A-Za-z0-9À-ÿ] of 2 to 6 ASCII letters and digits.
        // A title holds a few such words: a list searched in place costs
        // less than a set built for each of 200,000 titles.
        QVarLengthArray<QString, 16> vus;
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
            if (!vus.contains(haut)) {
                ++motsDuReste[haut];
                vus.append(std::move(haut));
            }
        }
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
    // A large list is counted by runs side by side.
    std::map<std::size_t, Comptage> parRun;
    std::mutex verrou;
    enTranches(std::size_t(titres.size()), [&](std::size_t debut, std::size_t fin) {
        Comptage run;
        for (std::size_t i = debut; i < fin; ++i)
            run.compter(titres.at(qsizetype(i)));
        const std::lock_guard garde(verrou);
        parRun.emplace(debut, std::move(run));
    });
    Comptage tout;
    if (!parRun.empty()) {
        tout = std::move(parRun.begin()->second);
        for (auto it = std::next(parRun.begin()); it != parRun.end(); ++it)
            tout.ajouter(it->second);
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
