/*
 * Records what happens during each frame, so that a slow one can be explained when its timing
 * arrives later. sql, construit and naviguer write into the open slice of a ring;
 * finDeConstruction stamps that slice with the frame number and the current state, then opens the
 * next. surRapport picks the worst slow frame of a batch and finds its slice again by number.
 * Clock, log, frame state and system measures are reached through sources_. The ring has no lock,
 * while the list of heavy work has its own.
 */
#include "platform/instrument.h"

#include "core/journal.h"

#include <QMutexLocker>

#include <chrono>
#include <cmath>

namespace quelso {

namespace {

// Both words count as hidden, so going from one to the other neither ends nor restarts the hidden
// time.
bool motCache(const QString &mot) { return mot == u"cachee" || mot == u"reduite"; }

// This clock can be set back or forward, unlike a steady one, so the difference of two readings
// may be zero or negative.
qint64 horlogeSystemeUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- TrancheImage -----------------------------------------------------------

void TrancheImage::vider()
{
    // -1 marks the slice as empty, and the search in tranche stops on it.
    numero = -1;
    finUs = 0;
    finPrecedenteUs = 0;
    // Clearing a vector keeps its capacity, so a reused slice seldom has to allocate again.
    sql.clear();
    sqlEcartees = 0;
    msEcartees = 0;
    construits.clear();
    construitsEcartes = 0;
    marqueNavigation.reset();
    page.reset();
    libelle.reset();
    arriveeUs = 0;
    visites = 0;
    fenetre = QStringLiteral("active");
    alimentation.reset();
    fond.reset();
    fondCapture = false;
}

// ---- Heavy work ---------------------------------------------------------------

void TravauxLourds::ajouter(const QString &nom)
{
    QMutexLocker verrou(&verrou_);
    // Added even when already present: the list holds one entry per job, so two imports need two
    // removals.
    noms_.append(nom);
}

void TravauxLourds::retirer(const QString &nom)
{
    QMutexLocker verrou(&verrou_);
    noms_.removeOne(nom);
}

QStringList TravauxLourds::noms() const
{
    QMutexLocker verrou(&verrou_);
    QStringList uniques;
    for (const QString &nom : noms_)
        if (!uniques.contains(nom))
            uniques.append(nom);
    return uniques;
}

TravauxLourds &travauxLourdsEnCours()
{
    static TravauxLourds travaux;
    return travaux;
}

TravailLourd::TravailLourd(QString nom) : nom_(std::move(nom)) { travauxLourdsEnCours().ajouter(*nom_); }

void TravailLourd::finir()
{
    // Emptying nom_ makes a second call, such as the destructor's after an explicit finir, do
    // nothing; otherwise it could remove the entry of another job with the same name.
    if (nom_)
        travauxLourdsEnCours().retirer(*std::exchange(nom_, std::nullopt));
}

// ---- Pages --------------------------------------------------------------------

QString cheminPourJournal(const QString &chemin)
{
    const QString sansRequete = chemin.section(u'?', 0, 0);
    if (sansRequete.startsWith(u"/person/"))
        return QStringLiteral("/person/…");
    return sansRequete;
}

// Lists are matched whole and detail pages by prefix, so "/movies" gives "films" while
// "/movie/12?x=1" gives "fiche film". The masked person path from cheminPourJournal still matches
// its prefix, and an unlisted route falls back to "page".
QString libellePage(const QString &chemin)
{
    const QString p = chemin.section(u'?', 0, 0);
    if (p.isEmpty() || p == u"/")
        return QStringLiteral("accueil");
    if (p == u"/movies")
        return QStringLiteral("films");
    if (p == u"/series")
        return QStringLiteral("series");
    if (p.startsWith(u"/movie/"))
        return QStringLiteral("fiche film");
    if (p.startsWith(u"/series/"))
        return QStringLiteral("fiche serie");
    if (p.startsWith(u"/person"))
        return QStringLiteral("personne");
    if (p == u"/live")
        return QStringLiteral("chaines");
    if (p == u"/guide")
        return QStringLiteral("guide");
    if (p == u"/search")
        return QStringLiteral("recherche");
    if (p == u"/history")
        return QStringLiteral("historique");
    if (p.startsWith(u"/settings"))
        return QStringLiteral("reglages");
    if (p == u"/player")
        return QStringLiteral("lecteur");
    if (p == u"/profiles")
        return QStringLiteral("porte");
    if (p == u"/chargement")
        return QStringLiteral("chargement");
    if (p == u"/onboarding")
        return QStringLiteral("source");
    return QStringLiteral("page");
}

// ---- The instrument -------------------------------------------------------------

void SourcesDuProgramme::ecrire(const QString &texte, std::optional<bool> incident) { torvJournal(texte, incident); }

qint64 SourcesDuProgramme::horlogeUs() { return horlogeSystemeUs(); }

bool SourcesDuProgramme::horsImage() { return horlogeDImages().horsImage(); }

qint64 SourcesDuProgramme::numeroImage() { return horlogeDImages().numeroImage(); }

std::optional<qint64> SourcesDuProgramme::memoireResidente() { return memoireResidenteOctets(); }

MesuresSysteme &SourcesDuProgramme::mesures() { return mesuresSysteme(); }

SourcesDuProgramme &InstrumentImages::sourcesDuProgramme()
{
    // Never destroyed, as the program's instrument that reads it.
    static auto *sources = new SourcesDuProgramme;
    return *sources;
}

InstrumentImages::InstrumentImages(SourcesDeLInstrument &sources) : sources_(sources)
{
    // Room set aside here survives vider, so the vectors grow only in frames with more than 16
    // statements or 8 names.
    for (TrancheImage &t : tranches_) {
        t.sql.reserve(16);
        t.construits.reserve(8);
    }
}

void InstrumentImages::sql(double ms, const QString &texte, const std::optional<QString> &cle)
{
    // A statement run after the build has ended lands in the next frame's slice, because
    // finDeConstruction has already moved on; horsImage marks it as such.
    TrancheImage &t = tranches_[indice_];
    if (t.sql.size() < std::size_t(kSqlMax)) {
        t.sql.push_back(SqlDImage{ms, texte, cle, sources_.horsImage()});
    } else {
        // Past the limit the text is dropped but the count and time are kept, so the totals stay
        // right: 515 statements leave 512 entries and 3 here.
        ++t.sqlEcartees;
        t.msEcartees += ms;
    }
}

void InstrumentImages::construit(const QString &nom, std::optional<int> nombre)
{
    TrancheImage &t = tranches_[indice_];
    // A name given with the number 12 is kept as "name(12)".
    if (t.construits.size() < std::size_t(kNomsMax))
        t.construits.push_back(nombre ? nom + u'(' + QString::number(*nombre) + u')' : nom);
    else
        ++t.construitsEcartes;
}

void InstrumentImages::naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis)
{
    const QString ecrit = cheminPourJournal(chemin);
    const qint64 maintenant = sources_.horlogeUs();
    // The same page reported again within half a second is one navigation: a repeat after 300 ms
    // is dropped, one after 600 ms counts. Paths are compared as the log writes them, so a change
    // of query alone is no new page.
    if (page_ == ecrit && derniereNavUs_ && maintenant - *derniereNavUs_ < 500'000)
        return;
    const QString libelle = libellePage(ecrit);
    // Must be read before page_ is overwritten below, as page_ stands in for the page left when
    // the caller gives none.
    const std::optional<QString> origine = depuis ? std::optional(cheminPourJournal(*depuis)) : page_;
    page_ = ecrit;
    libelle_ = libelle;
    derniereNavUs_ = maintenant;
    arriveeUs_ = maintenant;
    // Visits are counted per label, not per path: a third film page gives 3, whichever films were
    // opened.
    visites_ = ++visitesParLibelle_[libelle];
    tranches_[indice_].marqueNavigation = genre + u' ' + ecrit;
    QString ligne = QStringLiteral("nav: ") + genre + u' ' + ecrit + QStringLiteral(" (") + libelle + u')';
    if (origine)
        ligne += QStringLiteral(" <- ") + *origine;
    sources_.ecrire(ligne, false);
}

void InstrumentImages::fenetre(EtatDeCycle etat)
{
    const QString mot = motDeLEtat(etat);
    if (mot == fenetre_)
        return;
    const qint64 maintenant = sources_.horlogeUs();
    QString suffixe;
    if (!motCache(fenetre_) && motCache(mot)) {
        cacheeDepuisUs_ = maintenant;
    } else if (motCache(fenetre_) && !motCache(mot)) {
        reapparueUs_ = maintenant;
        derniereDureeCacheeMs_.reset();
        // Microseconds to milliseconds: 12000000 hidden gives 12000.
        if (cacheeDepuisUs_)
            derniereDureeCacheeMs_ = (maintenant - *cacheeDepuisUs_) / 1000;
        cacheeDepuisUs_.reset();
        if (derniereDureeCacheeMs_)
            suffixe = QStringLiteral(" (cachee ") + dureeCourte(*derniereDureeCacheeMs_) + u')';
    }
    fenetre_ = mot;
    sources_.ecrire(QStringLiteral("fenetre: ") + mot + suffixe, false);
}

void InstrumentImages::lecteur(EtatLecteur etat)
{
    lecteur_ = etat;
    lecteurDepuisUs_ = sources_.horlogeUs();
}

void InstrumentImages::alimentation()
{
    const std::optional<Alimentation> lue = sources_.mesures().alimentation();
    if (!lue)
        return;
    // The new reading replaces the old one even when nothing is written, and finDeConstruction
    // copies it into the slices.
    const std::optional<Alimentation> precedente = std::exchange(alimentation_, lue);
    // Battery levels are compared by tens: 57 to 52 writes nothing, 50 to 49 does. An unknown
    // level counts as 0.
    if (precedente && precedente->surSecteur == lue->surSecteur
        && precedente->pourcentBatterie.value_or(0) / 10 == lue->pourcentBatterie.value_or(0) / 10)
        return;
    sources_.ecrire(QStringLiteral("alim: ") + lue->libelle(), false);
}

std::optional<QString> InstrumentImages::minute()
{
    const qint64 maintenant = sources_.horlogeUs();
    alimentation();
    MesuresSysteme &mesures = sources_.mesures();
    const Sonde nouvelle{maintenant, mesures.cpuFilMicros(), mesures.cpuProcessusMicros(), mesures.cpuRasterMicros()};
    // Each call measures from the previous one, so the first only stores its reading and writes
    // nothing.
    const std::optional<Sonde> precedente = std::exchange(sonde_, nouvelle);
    if (!precedente || !nouvelle.fil || !precedente->fil)
        return std::nullopt;
    const qint64 ecoule = maintenant - precedente->instantUs;
    // Guards the divisions below against a clock that stood still or was set back.
    if (ecoule <= 0)
        return std::nullopt;
    const qint64 filUs = *nouvelle.fil - *precedente->fil;
    // 18 s of thread time over 60 s gives 30, which is written; 25.4 rounds to 25 and is not.
    const qint64 part = std::llround(double(filUs) * 100.0 / double(ecoule));
    if (part <= 25)
        return std::nullopt;
    QString ligne = QStringLiteral("fil: %1 % d un coeur sur %2").arg(part).arg(dureeCourte(ecoule / 1000));
    if (nouvelle.raster && precedente->raster) {
        ligne += QStringLiteral(", raster %1 %")
                     .arg(std::llround(double(*nouvelle.raster - *precedente->raster) * 100.0 / double(ecoule)));
    } else if (nouvelle.processus && precedente->processus) {
        // What is left of the process once the interface thread is taken out. It adds up several
        // threads, so it can pass 100, and since the counters are read one after the other it is
        // floored at 0 below.
        const double autres = double((*nouvelle.processus - *precedente->processus) - filUs) * 100.0 / double(ecoule);
        ligne += QStringLiteral(", autres fils %1 %").arg(std::max<qint64>(0, std::llround(autres)));
    }
    sources_.ecrire(ligne, false);
    return ligne;
}

void InstrumentImages::finDeConstruction(qint64)
{
    TrancheImage &t = tranches_[indice_];
    const qint64 maintenant = sources_.horlogeUs();
    t.numero = sources_.numeroImage();
    t.finUs = maintenant;
    t.finPrecedenteUs = finPrecedenteUs_;
    // True for the first frame, or when 120 ms or more have passed since the last build ended.
    const bool apresUnBlanc = finPrecedenteUs_ == 0 || maintenant - finPrecedenteUs_ >= kImageLenteMs * 1000;
    finPrecedenteUs_ = maintenant;
    t.page = page_;
    t.libelle = libelle_;
    t.arriveeUs = arriveeUs_;
    t.visites = visites_;
    t.fenetre = fenetre_;
    t.alimentation = alimentation_;
    // Asking the workers what they run costs a lock each: only after a pause,
    // where a slow frame is likely to follow.
    if (apresUnBlanc) {
        if (fondEnVol_)
            t.fond = fondEnVol_();
        // Tells "asked, nothing running" from "not asked", as fond is empty in both cases.
        t.fondCapture = true;
    }
    // The oldest slice is wiped to become the open one, which leaves at most 255 closed frames to
    // search.
    indice_ = (indice_ + 1) % kTranches;
    tranches_[indice_].vider();
}

const TrancheImage *InstrumentImages::tranche(qint64 numero) const
{
    if (numero < 0)
        return nullptr;
    // Goes from the newest closed slice back. Adding kTranches keeps the index positive: with
    // indice_ at 2, k = 5 gives 253. The last step reaches the open slice, whose number is -1.
    for (int k = 1; k <= kTranches; ++k) {
        const TrancheImage &t = tranches_[(indice_ - k + kTranches) % kTranches];
        if (t.numero == -1)
            return nullptr;
        if (t.numero == numero)
            return &t;
    }
    return nullptr;
}

std::optional<QString> InstrumentImages::resumeSqlImage(qint64 numero) const
{
    const TrancheImage *t = tranche(numero);
    if (!t)
        return std::nullopt;
    // Starts from the time of the statements that were dropped, so the sum covers the whole frame.
    double ms = t->msEcartees;
    for (const SqlDImage &s : t->sql)
        ms += s.ms;
    return QStringLiteral("SQL fil %1 ms en %2").arg(std::llround(ms)).arg(qsizetype(t->sql.size()) + t->sqlEcartees);
}

void InstrumentImages::surRapport(const std::vector<MinutageImage> &minutages)
{
    auto durees = [](const MinutageImage &m) {
        // Whole milliseconds, rounded down: a build of 119.9 ms counts as 119 and is not slow.
        return std::pair((m.finConstructionUs - m.debutConstructionUs) / 1000, (m.finDessinUs - m.debutDessinUs) / 1000);
    };
    const MinutageImage *pire = nullptr;
    qint64 poidsPire = 0;
    for (const MinutageImage &m : minutages) {
        const auto [c, d] = durees(m);
        if (c < kImageLenteMs && d < kImageLenteMs)
            continue;
        // A frame weighs as much as the longer of its two phases, so 40 and 200 beats 130 and 150.
        // On a tie the first one stays.
        if (!pire || std::max(c, d) > poidsPire) {
            pire = &m;
            poidsPire = std::max(c, d);
        }
    }
    if (!pire)
        return;
    std::vector<std::pair<qint64, qint64>> autres;
    for (const MinutageImage &m : minutages) {
        const auto [c, d] = durees(m);
        // Compared by address, as pire points into this batch; another frame with equal times is
        // still listed.
        if (&m != pire && (c >= kImageLenteMs || d >= kImageLenteMs))
            autres.emplace_back(c, d);
    }
    const qint64 maintenant = sources_.horlogeUs();
    if (derniereLigneUs_ && maintenant - *derniereLigneUs_ < kIntervalleLignesUs) {
        // Counts the worst frame as well: with two others, 3 are added.
        nonJournalisees_ += int(autres.size()) + 1;
        return;
    }
    derniereLigneUs_ = maintenant;
    const auto [c, d] = durees(*pire);
    // tranche gives null when the ring no longer holds the frame, and that null is passed on.
    const QString ligne = ligneLente(*pire, c, d, tranche(pire->numero), autres);
    sources_.ecrire(ligne, false);
    // Reset only after ligneLente has run, so the count of frames held back is still in place
    // while the line is built.
    nonJournalisees_ = 0;
}

InstrumentImages &instrumentImages()
{
    // Never destroyed: statements and frames may still come while the program ends.
    static auto *instrument = new InstrumentImages;
    return *instrument;
}

} // namespace quelso
