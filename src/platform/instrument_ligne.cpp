// The slow-frame line of the frame instrument and its SQL summary.
#include "platform/instrument.h"

#include "core/journal.h"
#include "core/regex_ecma.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// One line of the SQL summary: a short statement name, its total time in ms and how many runs were
// folded into it.
struct Cumul {
    QString nom;
    double ms = 0;
    qint64 nombre = 0;
};

// Takes a signed gap in microseconds, drops the sign and hands over whole milliseconds: -1500
// becomes 1. Callers can get a negative gap because the frame's instant is moved back to its
// vsync.
QString dureeAbsolue(qint64 us) { return dureeCourte(std::abs(us) / 1000); }

// Adds one statement to its group, creating the group with a count of 1 at the first sight of the
// name. The linear search keeps groups in order of first appearance, which cumuls relies on for
// ties.
void cumuler(std::vector<Cumul> &groupes, const QString &nom, double ms)
{
    for (Cumul &c : groupes)
        if (c.nom == nom) {
            c.ms += ms;
            ++c.nombre;
            return;
        }
    groupes.push_back({nom, ms, 1});
}

// The six heaviest groups by name, the rest summed.
QString cumuls(std::vector<Cumul> groupes)
{
    // The vector came in by value, so sorting leaves the caller's order alone. The stable sort
    // keeps groups of equal time in order of first appearance.
    std::stable_sort(groupes.begin(), groupes.end(), [](const Cumul &a, const Cumul &b) { return a.ms > b.ms; });
    QStringList premiers;
    qint64 autres = 0;
    double msAutres = 0;
    for (std::size_t i = 0; i < groupes.size(); ++i) {
        const Cumul &c = groupes[i];
        if (i < 6) {
            QString texte = c.nom + u' ' + entierProche(c.ms);
            if (c.nombre > 1)
                texte += QStringLiteral(" (x%1)").arg(c.nombre);
            premiers.append(texte);
        } else {
            // The remainder counts statements, not groups: a seventh group of 3 runs and an eighth
            // of 2 give "+5 autres".
            autres += c.nombre;
            msAutres += c.ms;
        }
    }
    QString texte = premiers.join(QStringLiteral(", "));
    if (groupes.size() > 6)
        texte += QStringLiteral(", +%1 autres %2 ms").arg(autres).arg(entierProche(msAutres));
    return texte;
}

// Each name once, in order of first appearance, with its count when repeated.
QString liste(const std::vector<QString> &noms)
{
    if (noms.empty())
        return QStringLiteral("-");
    QStringList ordre;
    // The map iterates in key order, so ordre remembers the order of first appearance separately.
    QMap<QString, int> compte;
    for (const QString &nom : noms)
        if (compte[nom]++ == 0)
            ordre.append(nom);
    QStringList textes;
    for (const QString &nom : std::as_const(ordre))
        textes.append(compte[nom] > 1 ? nom + QStringLiteral(" (x%1)").arg(compte[nom]) : nom);
    return textes.join(QStringLiteral(", "));
}

// A plain prefix test against lowercase words: the text must already be lowercased and stripped of
// leading blanks, as nomCourtSql does.
bool ressembleASql(const QString &minuscule)
{
    static const char16_t *const kMots[] = {
        u"select", u"insert", u"update",    u"delete",  u"pragma", u"begin",   u"commit",    u"rollback",
        u"create", u"drop",   u"with",      u"replace", u"savepoint", u"release", u"vacuum", u"explain",
    };
    return std::any_of(std::begin(kMots), std::end(kMots),
                       [&](const char16_t *mot) { return minuscule.startsWith(QStringView(mot)); });
}

const RegexEcma &motifTable()
{
    // Compiled once per thread, at its first use there. Group 1 is the table name; the classes
    // hold lowercase letters only, so the search must run on lowered text.
    thread_local const RegexEcma motif{u"\\b(?:from|into|update|table(?: if not exists)?)\\s+([a-z_][a-z0-9_]*)"};
    return motif;
}

} // namespace

// Shortens a statement to its first word, its first table and the optional key: "  SELECT * FROM
// films" with key "a" gives "select films[a]". Statements sharing that name fall into one group in
// resumeSql. Text that does not start like SQL keeps its own wording and case.
QString nomCourtSql(const QString &texte, const std::optional<QString> &cle)
{
    qsizetype debut = 0;
    while (debut < texte.size() && estBlancEcma(texte[debut].unicode()))
        ++debut;
    QString nom;
    // Empty or all-blank text still needs a name to be grouped under.
    if (debut == texte.size()) {
        nom = QStringLiteral("?");
    } else {
        const QString t = texte.sliced(debut);
        const QString minuscule = t.toLower();
        if (ressembleASql(minuscule)) {
            qsizetype fin = 0;
            while (fin < minuscule.size() && !estBlancEcma(minuscule[fin].unicode()))
                ++fin;
            nom = minuscule.first(fin);
            // Only the first match counts, so a join is named after its first table. A statement
            // without one, such as "begin", keeps just its verb.
            if (const CorrespondanceEcma table = motifTable().chercher(minuscule))
                nom += u' ' + table.texte(1);
        } else {
            nom = t;
        }
    }
    if (cle)
        nom += u'[' + *cle + u']';
    return nom;
}

QString InstrumentImages::resumeSql(const TrancheImage &t) const
{
    std::vector<Cumul> dedans;
    std::vector<Cumul> dehors;
    // Statements dropped from the slice left only their time and count behind. Starting from these
    // keeps the totals complete even though the groups below cover retained statements alone.
    double msDedans = t.msEcartees;
    qint64 nDedans = t.sqlEcartees;
    double msDehors = 0;
    qint64 nDehors = 0;
    for (const SqlDImage &s : t.sql) {
        cumuler(s.horsImage ? dehors : dedans, nomCourtSql(s.texte, s.cle), s.ms);
        if (s.horsImage) {
            msDehors += s.ms;
            ++nDehors;
        } else {
            msDedans += s.ms;
            ++nDedans;
        }
    }
    QString texte = QStringLiteral("SQL fil %1 ms en %2").arg(entierProche(msDedans)).arg(nDedans);
    if (nDedans > 0) {
        texte += QStringLiteral(" : ") + cumuls(dedans);
        if (t.sqlEcartees > 0)
            texte += QStringLiteral(", +%1 non retenues").arg(t.sqlEcartees);
    }
    // The group text is appended with + after the arg calls, so a "%1" inside a statement's text
    // is never taken for a placeholder.
    if (nDehors > 0)
        texte += QStringLiteral(" ; hors image %1 ms en %2 : ").arg(entierProche(msDehors)).arg(nDehors) + cumuls(dehors);
    return texte;
}

// Builds the whole log line for the worst frame. With a null t the frame's slice is no longer
// available, so the page, window and power come from the current members, and the SQL and built
// lists are marked unknown.
QString InstrumentImages::ligneLente(const MinutageImage &pire, qint64 construction, qint64 dessin,
                                     const TrancheImage *t, const std::vector<std::pair<qint64, qint64>> &autres)
{
    const qint64 maintenant = sources_.horlogeUs();
    // Steps back from the wall-clock end of the slice by the time between vsync and the end of the
    // build: an end at 10 000 000 with a build ending 40 000 after vsync gives 9 960 000. Without
    // a slice the time of writing stands in, flagged by "~".
    const qint64 instant = t ? t->finUs - (pire.finConstructionUs - pire.vsyncUs) : maintenant;
    QString ligne = QStringLiteral("IMAGE LENTE ");
    if (!t)
        ligne += u'~';
    ligne += horodateJournal(QDateTime::fromMSecsSinceEpoch(instant / 1000));
    ligne += QStringLiteral(" C%1 D%2 A%3").arg(construction).arg(dessin).arg((pire.debutConstructionUs - pire.vsyncUs) / 1000);

    // The page.
    const std::optional<QString> page = t ? t->page : page_;
    const std::optional<QString> libelle = t ? t->libelle : libelle_;
    const qint64 arrivee = t ? t->arriveeUs : arriveeUs_;
    const int visites = t ? t->visites : visites_;
    if (!page) {
        ligne += QStringLiteral(" | page inconnue");
    } else {
        QString quand = QStringLiteral("arrivee inconnue");
        // The navigation mark wins over the arrival time; an arrival of 0 means it is not known.
        if (t && t->marqueNavigation)
            quand = QStringLiteral("arrivee dans cette image");
        else if (arrivee != 0)
            quand = QStringLiteral("arrivee il y a ") + dureeCourte((instant - arrivee) / 1000);
        const QString rang = visites == 1 ? QStringLiteral("1re") : QString::number(visites) + u'e';
        ligne += QStringLiteral(" | page ") + libelle.value_or(QString()) + u' ' + *page + QStringLiteral(" (") + quand
                 + QStringLiteral(", ") + rang + QStringLiteral(" fois)");
    }

    // The SQL and what was built.
    ligne += QStringLiteral(" | ") + (t ? resumeSql(*t) : QStringLiteral("SQL fil inconnu (tranche hors anneau)"));
    ligne += QStringLiteral(" | construit : ") + (t ? liste(t->construits) : QStringLiteral("?"));
    if (t && t->construitsEcartes > 0)
        ligne += QStringLiteral(", +%1 non retenus").arg(t->construitsEcartes);

    // The background work.
    std::optional<QString> fond;
    // A captured slice is believed even when it holds no work, and then shows "-". Otherwise the
    // work in flight is asked for now, and the label says it dates from the writing.
    if (t && t->fondCapture) {
        ligne += QStringLiteral(" | fond : ");
        fond = t->fond;
    } else {
        ligne += QStringLiteral(" | fond (a l ecriture) : ");
        if (fondEnVol_)
            fond = fondEnVol_();
    }
    // Read once and kept, because the raster hints below search the same list for a backup.
    const QStringList travaux = travaux_ ? travaux_() : QStringList();
    QStringList enCours;
    if (fond && !fond->isEmpty())
        enCours.append(*fond);
    enCours.append(travaux);
    ligne += enCours.isEmpty() ? QStringLiteral("-") : enCours.join(QStringLiteral(", "));

    // Memory, window and power.
    if (const std::optional<qint64> rss = sources_.memoireResidente()) {
        const qint64 mo = *rss / 1'048'576;
        const qint64 ecart = mo - rssPrecedentMo_;
        // This reading becomes the baseline of the next line, so building a line changes state. A
        // move from 498 to 510 prints "(+12)"; a negative gap brings its own minus sign.
        rssPrecedentMo_ = mo;
        ligne += QStringLiteral(" | rss %1 Mo (%2%3)").arg(mo).arg(ecart < 0 ? QString() : QStringLiteral("+")).arg(ecart);
    }
    ligne += QStringLiteral(" | fenetre ") + (t ? t->fenetre : fenetre_);
    if (const std::optional<Alimentation> alim = t ? t->alimentation : alimentation_)
        ligne += QStringLiteral(", ") + alim->libelle();

    // What may explain a slow raster.
    if (dessin >= kImageLenteMs) {
        QStringList indices;
        // A previous end of 0 means there is none to compare with. Gaps under five seconds are not
        // reported.
        if (t && t->finPrecedenteUs != 0 && t->finUs - t->finPrecedenteUs >= 5'000'000)
            indices.append(QStringLiteral("1re image depuis ") + dureeCourte((t->finUs - t->finPrecedenteUs) / 1000));
        // The gap may be negative when the window reappeared after the frame's instant; it still
        // passes the limit and is shown without its sign.
        if (reapparueUs_ && instant - *reapparueUs_ < 30'000'000) {
            QString indice = QStringLiteral("fenetre reapparue il y a ") + dureeAbsolue(instant - *reapparueUs_);
            if (derniereDureeCacheeMs_)
                indice += QStringLiteral(" (cachee ") + dureeCourte(*derniereDureeCacheeMs_) + u')';
            indices.append(indice);
        }
        // A pause is reported whatever its age, an exit only within thirty seconds, and no player
        // adds nothing.
        switch (lecteur_) {
        case EtatLecteur::pause: {
            QString indice = QStringLiteral("lecteur pause");
            if (lecteurDepuisUs_)
                indice += QStringLiteral(" depuis ") + dureeAbsolue(instant - *lecteurDepuisUs_);
            indices.append(indice);
            break;
        }
        case EtatLecteur::sorti:
            if (lecteurDepuisUs_ && instant - *lecteurDepuisUs_ < 30'000'000)
                indices.append(QStringLiteral("lecteur sorti il y a ") + dureeAbsolue(instant - *lecteurDepuisUs_));
            break;
        case EtatLecteur::lecture: indices.append(QStringLiteral("lecteur en lecture")); break;
        case EtatLecteur::aucun: break;
        }
        if (std::any_of(travaux.begin(), travaux.end(), [](const QString &n) { return n.contains(u"sauvegarde"); }))
            indices.append(QStringLiteral("sauvegarde en cours (entretien)"));
        // Two absences give no hint: no callback installed, or a callback that has no answer.
        if (prechauffage_)
            if (const std::optional<bool> couvert = prechauffage_())
                indices.append(QStringLiteral("prechauffage GPU couvert : ")
                               + (*couvert ? QStringLiteral("oui") : QStringLiteral("non")));
        if (!indices.isEmpty())
            ligne += QStringLiteral(" | dessin : ") + indices.join(QStringLiteral(" ; "));
    }

    if (nonJournalisees_ > 0)
        ligne += QStringLiteral(" | +%1 tues").arg(nonJournalisees_);
    // At most four of the other slow frames are spelled out, while the count covers them all: six
    // give "+6", four pairs and an ellipsis.
    if (!autres.empty()) {
        QStringList premiers;
        for (std::size_t i = 0; i < autres.size() && i < 4; ++i)
            premiers.append(QStringLiteral("C%1 D%2").arg(autres[i].first).arg(autres[i].second));
        ligne += QStringLiteral(" | +%1 tues dans ce paquet (").arg(qsizetype(autres.size()))
                 + premiers.join(QStringLiteral(", ")) + (autres.size() > 4 ? QStringLiteral(", …") : QString()) + u')';
    }
    return ligne;
}

} // namespace quelso
