/*
 * Turns stored measurements and reported stages into what the launch screen shows and the log
 * records. Text from the database becomes a history, the history gives each step key a weight, and
 * Avancement adds those weights up into a progress value. Stages map to screen lines, and the
 * position of the current line decides the state of the others. After a launch, dureesPlausibles
 * filters the new durations and HistoireDuLancement::avec merges measured values into a copy.
 * Apart from Avancement, which keeps its highest value, the functions work on their arguments and
 * constant tables alone.
 */
#include "data/chargement/plan_de_chargement.h"

#include "core/sans_connexion.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>

namespace quelso {

namespace {

// The enumeration value is used as the index, so each table must list its names in the order of
// the declaration. A swapped pair would give wrong names with no error, while a value past the end
// makes at() throw std::out_of_range.
template <class E, std::size_t N>
QString nomDans(const std::array<const char *, N> &noms, E valeur)
{
    return QString::fromLatin1(noms.at(static_cast<std::size_t>(valeur)));
}

// Read both ways: nomDe goes from value to text and etapeDuCode from text to value. The texts also
// serve as keys of the weights in fractionImport.
constexpr std::array<const char *, 11> kEtapes{"synchro", "connexion", "chaines", "films",  "series", "liste",
                                               "lecture", "ecriture",  "confort", "guide", "accueil"};
constexpr std::array<const char *, 8> kLignes{"synchro", "chaines",   "liste", "films",
                                              "series",  "catalogue", "guide", "accueil"};
constexpr std::array<const char *, 3> kEtats{"faite", "enCours", "aVenir"};
constexpr std::array<const char *, 9> kAvis{"horsLigne",         "injoignable",     "rienRecu",
                                            "reporte",           "attenteDuReseau", "adresseIntrouvable",
                                            "attenteDeLAdresse", "reparerLaSource", "trousseauVerrouille"};
constexpr std::array<const char *, 4> kSorties{"fini", "erreur", "plafond", "reparer"};

// The part of a key before its first point ("import.3" -> "import").
QString prefixe(const QString &cle)
{
    // Only the first point cuts: "import.3.b" gives "import", and a key without a point is
    // returned whole.
    const qsizetype point = cle.indexOf(QLatin1Char('.'));
    return point < 0 ? cle : cle.left(point);
}

// A known duration is 1 ms or more.
std::optional<qint64> dureeConnue(const HistoireDuLancement &histoire, const QString &cle)
{
    // The exact key wins over its prefix. With "import.3" at 0 and "import" at 4000, the zero is
    // passed over and the answer is 4000.
    if (const auto it = histoire.durees.constFind(cle); it != histoire.durees.cend() && *it >= 1)
        return *it;
    if (const auto it = histoire.durees.constFind(prefixe(cle)); it != histoire.durees.cend() && *it >= 1)
        return *it;
    return std::nullopt;
}

// Numbers beyond what a double holds exactly are not ours: skipped.
constexpr double kPlusGrandEntierExact = 9007199254740992.0;

// Reads one member of the history. Anything but an object gives an empty map, and a bad entry is
// skipped alone without losing its neighbours.
QMap<QString, qint64> lireCarte(const QJsonValue &valeur)
{
    QMap<QString, qint64> carte;
    if (!valeur.isObject())
        return carte;
    const QJsonObject objet = valeur.toObject();
    for (auto it = objet.begin(); it != objet.end(); ++it) {
        if (!it->isDouble())
            continue;
        // Rounded before the range test, so the value tested is the very one that is cast: 12.6 is
        // stored as 13.
        const double nombre = std::round(it->toDouble());
        // The limit itself is accepted. Without this test, casting a double outside the range of
        // qint64 would be undefined behaviour.
        if (!std::isfinite(nombre) || std::abs(nombre) > kPlusGrandEntierExact)
            continue;
        carte.insert(it.key(), static_cast<qint64>(nombre));
    }
    return carte;
}

QJsonObject ecrireCarte(const QMap<QString, qint64> &carte)
{
    QJsonObject objet;
    for (auto it = carte.cbegin(); it != carte.cend(); ++it)
        objet.insert(it.key(), QJsonValue(it.value()));
    return objet;
}

// The caller must pass `bas` no greater than `haut`, as std::clamp requires.
double borner(double valeur, double bas, double haut) { return std::clamp(valeur, bas, haut); }

} // namespace

// The five overloads differ only in the table they read; the enumeration type of the argument
// picks the table.
QString nomDe(EtapeDeChargement etape) { return nomDans(kEtapes, etape); }
QString nomDe(LigneDeChargement ligne) { return nomDans(kLignes, ligne); }
QString nomDe(EtatDeLigne etat) { return nomDans(kEtats, etat); }
QString nomDe(AvisDeChargement avis) { return nomDans(kAvis, avis); }
QString nomDe(SortieDeChargement sortie) { return nomDans(kSorties, sortie); }
// The prefix is written out by hand, so renaming the enumeration does not change this text.
QString texteDe(EtapeDeChargement etape) { return QStringLiteral("EtapeDeChargement.") + nomDe(etape); }
QString texteDe(LigneDeChargement ligne) { return QStringLiteral("LigneDeChargement.") + nomDe(ligne); }
QString texteDe(EtatDeLigne etat) { return QStringLiteral("EtatDeLigne.") + nomDe(etat); }
QString texteDe(AvisDeChargement avis) { return QStringLiteral("AvisDeChargement.") + nomDe(avis); }
QString texteDe(SortieDeChargement sortie) { return QStringLiteral("SortieDeChargement.") + nomDe(sortie); }

bool estAvisDAttente(AvisDeChargement avis)
{
    return avis == AvisDeChargement::attenteDuReseau || avis == AvisDeChargement::attenteDeLAdresse;
}

// ---- History -----------------------------------------------------------------

HistoireDuLancement HistoireDuLancement::lire(const std::optional<QString> &texte)
{
    HistoireDuLancement histoire;
    if (!texte || texte->isEmpty())
        return histoire;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(texte->toUtf8(), &erreur);
    // Text that cannot be parsed is treated like a first launch: the history is empty and
    // peserLePlan falls back to equal weights.
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return histoire;
    const QJsonObject objet = document.object();
    // A missing member reads as an undefined value, which lireCarte turns into an empty map, so
    // either map can be absent.
    histoire.durees = lireCarte(objet.value(QLatin1StringView("durees")));
    histoire.comptes = lireCarte(objet.value(QLatin1StringView("comptes")));
    return histoire;
}

// Inverse of `lire`. Both members are written even when empty, and the compact form keeps the text
// on one line.
QString HistoireDuLancement::ecrire() const
{
    QJsonObject objet;
    objet.insert(QLatin1StringView("durees"), ecrireCarte(durees));
    objet.insert(QLatin1StringView("comptes"), ecrireCarte(comptes));
    return QString::fromUtf8(QJsonDocument(objet).toJson(QJsonDocument::Compact));
}

// Counts come first and durations second. Both have the same type, so the compiler does not notice
// swapped arguments. The object itself is left unchanged; keys that were not measured this time
// keep their old values in the copy.
HistoireDuLancement HistoireDuLancement::avec(const QMap<QString, qint64> &comptesMesures,
                                              const QMap<QString, qint64> &dureesMesurees) const
{
    HistoireDuLancement nouvelle = *this;
    for (auto it = dureesMesurees.cbegin(); it != dureesMesurees.cend(); ++it)
        nouvelle.durees.insert(it.key(), it.value());
    for (auto it = comptesMesures.cbegin(); it != comptesMesures.cend(); ++it)
        nouvelle.comptes.insert(it.key(), it.value());
    return nouvelle;
}

// Meant to run against the history from before the merge: once the new values are merged in, each
// would be compared with itself and pass.
QMap<QString, qint64> dureesPlausibles(const QMap<QString, qint64> &mesurees, const HistoireDuLancement &histoire)
{
    QMap<QString, qint64> gardees;
    for (auto it = mesurees.cbegin(); it != mesurees.cend(); ++it) {
        // The reference is found as in dureeConnue, exact key first and then prefix, with zero and
        // negative values passed over.
        std::optional<qint64> stockee;
        if (const auto s = histoire.durees.constFind(it.key()); s != histoire.durees.cend() && *s > 0)
            stockee = *s;
        else if (const auto p = histoire.durees.constFind(prefixe(it.key())); p != histoire.durees.cend() && *p > 0)
            stockee = *p;
        // With 2000 stored, 20000 is kept and 20001 is dropped. A key with no reference is kept
        // whatever its size, which is how a first measurement enters the history.
        if (stockee && it.value() > 10 * *stockee)
            continue;
        gardees.insert(it.key(), it.value());
    }
    return gardees;
}

// ---- Stages and lines ------------------------------------------------------------

EtapeDeChargement etapeDuCode(const QString &code)
{
    // The index found is cast back to the enumeration, which relies on the same order as nomDans.
    // The comparison is case-sensitive, so "Films" gives `connexion`.
    for (std::size_t i = 0; i < kEtapes.size(); ++i) {
        if (code == QLatin1StringView(kEtapes[i]))
            return static_cast<EtapeDeChargement>(i);
    }
    return EtapeDeChargement::connexion;
}

bool etapeReseau(EtapeDeChargement etape)
{
    using E = EtapeDeChargement;
    switch (etape) {
    case E::connexion:
    case E::chaines:
    case E::films:
    case E::series:
    case E::liste:
    case E::guide:
        return true;
    // The account pass, reading, writing, comfort and home stages are local here. A stage added to
    // the enumeration is local too until it is listed above.
    default:
        return false;
    }
}

LigneDeChargement ligneDe(EtapeDeChargement etape)
{
    using E = EtapeDeChargement;
    using L = LigneDeChargement;
    // Several stages share a line: the connection shows under the channels, reading under the
    // list, and comfort under the catalogue. There is no default case, so a compiler that checks
    // switches can point out a stage left out; the return after the switch serves only values
    // outside the enumeration.
    switch (etape) {
    case E::synchro:
        return L::synchro;
    case E::connexion:
    case E::chaines:
        return L::chaines;
    case E::films:
        return L::films;
    case E::series:
        return L::series;
    case E::liste:
    case E::lecture:
        return L::liste;
    case E::ecriture:
    case E::confort:
        return L::catalogue;
    case E::guide:
        return L::guide;
    case E::accueil:
        return L::accueil;
    }
    return L::chaines;
}

const QList<EtapeDeChargement> &etapesDImport(SourceKind kind)
{
    using E = EtapeDeChargement;
    // Static, so the reference returned stays valid after the call. A kind other than m3u takes
    // the xtream list.
    static const QList<E> m3u{E::liste, E::lecture, E::ecriture, E::confort};
    static const QList<E> xtream{E::connexion, E::chaines, E::films, E::series, E::ecriture, E::confort};
    return kind == SourceKind::m3u ? m3u : xtream;
}

QList<LigneDeChargement> lignesDuPlan(bool avecGuide, const QList<SourceKind> &typesDesImports, bool avecCompte)
{
    QList<LigneDeChargement> lignes;
    if (avecCompte)
        lignes.append(LigneDeChargement::synchro);
    // Lines come in order of first appearance, not in the order of the enumeration. An m3u import
    // followed by an xtream one gives liste, catalogue, chaines, films, series; the second
    // import's writing stage adds nothing, as catalogue is already there.
    for (SourceKind kind : typesDesImports) {
        for (EtapeDeChargement etape : etapesDImport(kind)) {
            const LigneDeChargement ligne = ligneDe(etape);
            if (!lignes.contains(ligne))
                lignes.append(ligne);
        }
    }
    if (avecGuide)
        lignes.append(LigneDeChargement::guide);
    lignes.append(LigneDeChargement::accueil);
    return lignes;
}

// The result has one state per line, at the same index. With chaines, films, accueil and the stage
// `films`, it is faite, enCours, aVenir.
QList<EtatDeLigne> etatsDesLignes(const QList<LigneDeChargement> &lignes, EtapeDeChargement etape, bool fini)
{
    QList<EtatDeLigne> etats;
    // The index is -1 when the plan has no line for this stage; the lines then all stay to come,
    // unless the launch is finished.
    const qsizetype courante = lignes.indexOf(ligneDe(etape));
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        if (fini)
            etats.append(EtatDeLigne::faite);
        else if (courante < 0 || i > courante)
            etats.append(EtatDeLigne::aVenir);
        else
            etats.append(i < courante ? EtatDeLigne::faite : EtatDeLigne::enCours);
    }
    return etats;
}

// ---- Weights and progress ----------------------------------------------------------

std::vector<PasDuPlan> peserLePlan(const QStringList &cles, const HistoireDuLancement &histoire)
{
    // Two passes are needed, because the smallest known duration is settled only once the last key
    // has been looked up.
    std::vector<std::optional<qint64>> connus;
    std::optional<qint64> plusPetit;
    for (const QString &cle : cles) {
        connus.push_back(dureeConnue(histoire, cle));
        if (connus.back() && (!plusPetit || *connus.back() < *plusPetit))
            plusPetit = connus.back();
    }
    std::vector<PasDuPlan> pas;
    // With 4000 and 1000 known and a third step unknown, the weights are 4000, 1000 and 1000. The
    // order of the keys is kept, since Avancement finds its steps by index.
    for (const auto &connu : connus)
        pas.push_back({plusPetit ? static_cast<double>(connu.value_or(*plusPetit)) : 1.0});
    return pas;
}

std::optional<qint64> dureeAttendue(const QStringList &cles, const HistoireDuLancement &histoire)
{
    // Without this test, a history that knows none of the keys would give weights of 1, and the
    // number of steps would pass for milliseconds. An empty list also gives nullopt.
    const bool unConnu =
        std::any_of(cles.cbegin(), cles.cend(), [&](const QString &cle) { return dureeConnue(histoire, cle).has_value(); });
    if (!unConnu)
        return std::nullopt;
    double somme = 0;
    for (const PasDuPlan &p : peserLePlan(cles, histoire))
        somme += p.poids;
    return std::llround(somme);
}

// The sum runs over the member, because the parameter has already been moved from.
Avancement::Avancement(std::vector<PasDuPlan> pas) : pas_(std::move(pas))
{
    for (const PasDuPlan &p : pas_)
        total_ += p.poids;
}

double Avancement::au(int index, double fraction, bool fini)
{
    // An empty plan has no step to read and no total to divide by, so the value stays where it is.
    if (total_ <= 0 || pas_.empty())
        return valeur_;
    // An index outside the plan is taken to the nearest step instead of reading beyond the vector.
    const auto i = static_cast<std::size_t>(std::clamp<qsizetype>(index, 0, qsizetype(pas_.size()) - 1));
    // The ceiling of 0.95 keeps the last twentieth of a step for the call that passes `fini`.
    const double part = fini ? 1.0 : borner(fraction, 0.0, 0.95);
    double avant = 0;
    for (std::size_t k = 0; k < i; ++k)
        avant += pas_[k].poids;
    // With weights 4000, 1000 and 1000, step 1 at 0.5 gives (4000 + 500) / 6000 = 0.75. At 1.0
    // without `fini` it gives 4950 / 6000 = 0.825.
    const double candidat = borner((avant + pas_[i].poids * part) / total_, 0.0, 1.0);
    // A late report from an earlier step gives a smaller candidate and is ignored, so the bar does
    // not move back.
    if (candidat > valeur_)
        valeur_ = candidat;
    return valeur_;
}

double Avancement::fin()
{
    // Sets the end directly, since `au` cannot move the value of an empty plan.
    valeur_ = 1;
    return valeur_;
}

double fractionImport(EtapeDeChargement etape, bool m3u, const std::optional<QMap<QString, double>> &poids,
                      double fraction)
{
    using E = EtapeDeChargement;
    const QList<E> &etapes = etapesDImport(m3u ? SourceKind::m3u : SourceKind::xtream);
    const qsizetype position = etapes.indexOf(etape);
    // A stage that this kind of import does not have, such as `liste` for xtream, counts as
    // nothing done.
    if (position < 0)
        return 0;
    // A measured weight is used as it is, even zero; the figures below serve when there is no map
    // or the stage is missing from it.
    auto poidsDe = [&](E e) {
        if (poids) {
            if (const auto it = poids->constFind(nomDe(e)); it != poids->cend())
                return *it;
        }
        switch (e) {
        case E::connexion:
            return 1.1;
        case E::chaines:
            return 1.5;
        case E::films:
            return 2.2;
        case E::series:
            return 1.0;
        case E::liste:
            return 4.0;
        case E::lecture:
            return 1.0;
        case E::ecriture:
            return 2.2;
        case E::confort:
            return 7.0;
        default:
            return 1.0;
        }
    };
    double total = 0;
    double avant = 0;
    for (qsizetype i = 0; i < etapes.size(); ++i) {
        total += poidsDe(etapes[i]);
        if (i < position)
            avant += poidsDe(etapes[i]);
    }
    // Reached when the measured weights add up to zero, which would otherwise be a division by
    // zero.
    if (total <= 0)
        return 0;
    // With the default m3u weights the total is 14.2, so `lecture` at 0.5 gives (4.0 + 0.5) /
    // 14.2, about 0.32. Unlike Avancement::au, a fraction of 1 counts the stage whole.
    return borner((avant + poidsDe(etape) * borner(fraction, 0.0, 1.0)) / total, 0.0, 1.0);
}

// ---- Errors, waiting and the summary ---------------------------------------------------

AvisDeChargement classerErreur(const QString &erreur)
{
    // These pieces are searched for in lower-cased text, so a new one must be written in lower
    // case or it will not match.
    static const QStringList rienRecu{
        QStringLiteral("aucun titre"), QStringLiteral("illisibles"), QStringLiteral("ne rend que"),
        QStringLiteral("liste m3u vide"), QStringLiteral("n'est pas une liste"), QStringLiteral("pas du xmltv"),
        QStringLiteral("n'a pas renvoyé un guide"), QStringLiteral("aucune ligne de catalogue"),
        QStringLiteral("élément(s) au catalogue")};
    const QString texte = erreur.toLower();
    auto contientUn = [&](const QStringList &morceaux) {
        return std::any_of(morceaux.cbegin(), morceaux.cend(), [&](const QString &m) { return texte.contains(m); });
    };
    // A name that gives no address and a network that reaches nowhere both
    // look like no network from here; the loader's probe tells them apart.
    if (const SansConnexion sans = sansConnexion(erreur);
        sans == SansConnexion::nomInconnu || sans == SansConnexion::reseauInjoignable)
        return AvisDeChargement::horsLigne;
    // Tested after the network check: an error that fits both is reported as `horsLigne`.
    if (contientUn(rienRecu))
        return AvisDeChargement::rienRecu;
    return AvisDeChargement::injoignable;
}

// The search here is case-sensitive, unlike the one in classerErreur, so the wording must match
// exactly.
QString classeDeLErreurDuGuide(const QString &erreur)
{
    // The server answered: it is no more unreachable than offline.
    if (erreur.contains(QStringLiteral("guide XMLTV reçu est illisible")))
        return QStringLiteral("illisible");
    return nomDe(classerErreur(erreur));
}

DecisionDAttente ReglesDAttente::juger(ms silence, bool etapeReseau, ms depuisEcran) const
{
    // A local step is not called slow, however long it stays silent; it can only be left once
    // `filetLocal` is reached.
    if (!etapeReseau)
        return {.lent = false, .sortie = silence >= filetLocal};
    // Tested before the grace period, so a step silent for that long is abandoned even if the
    // screen has only just appeared.
    if (silence >= plafondReseau)
        return {.lent = true, .sortie = true};
    if (depuisEcran < graceDuLancement)
        return {};
    // With the default limits, 9 s of silence at 20 s from the screen's appearance is slow, while
    // the same silence at 7 s is not yet.
    return {.lent = silence >= silenceLent, .sortie = false};
}

QString DecisionDAttente::texte() const
{
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("DecisionDAttente(lent: ") + b(lent) + QStringLiteral(", sortie: ") + b(sortie) +
           QLatin1Char(')');
}

// A step `films` of 1200 ms with issue "erreur" and detail "vide" reads "films 1200ms erreur
// (vide)"; with issue "ok" and no detail it is just "films 1200ms".
QString EtapeFaite::texte() const
{
    QString t = nom + QLatin1Char(' ') + QString::number(ms) + QStringLiteral("ms");
    if (issue != QLatin1StringView("ok"))
        t += QLatin1Char(' ') + issue;
    if (detail)
        t += QStringLiteral(" (") + *detail + QLatin1Char(')');
    return t;
}

// One finished step and nothing left running gives, for example, "chargement: ecran montre 3000ms
// ; films 1200ms ; sortie=fini ; entree: aucun travail lourd".
QString ligneDuLancement(const QStringList &encoreEnFond, const QList<EtapeFaite> &etapes, SortieDeChargement sortie,
                         qint64 msDepuisEcran)
{
    QStringList textes;
    for (const EtapeFaite &e : etapes)
        textes.append(e.texte());
    return QStringLiteral("chargement: ecran montre ") + QString::number(msDepuisEcran) + QStringLiteral("ms ; ") +
           (textes.isEmpty() ? QStringLiteral("aucune etape") : textes.join(QStringLiteral(" ; "))) +
           QStringLiteral(" ; sortie=") + nomDe(sortie) + QStringLiteral(" ; entree: ") +
           (encoreEnFond.isEmpty() ? QStringLiteral("aucun travail lourd")
                                   : QStringLiteral("encore en fond ") + encoreEnFond.join(QStringLiteral(", ")));
}

} // namespace quelso
