// labels: ui
// The launch screen's texts in French and English: the note (notices, slow
// steps, counts, mebibytes, source), the stage texts and the rows.
#include "app/textes_du_chargement.h"
#include "l10n/localisation.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <functional>

using namespace quelso;

namespace {

using Et = EtapeDeChargement;
using Av = AvisDeChargement;
using Li = LigneDeChargement;

const AppLocalizations &fr() { return lookupAppLocalizations(QStringLiteral("fr")); }
const AppLocalizations &en() { return lookupAppLocalizations(QStringLiteral("en")); }

// Progress is filled in because a state without it shows neither note nor rows on the screen. The
// other fields keep their defaults until a case sets them.
EtatDuChargement etat(Et etape)
{
    EtatDuChargement e;
    e.progres = 0.2;
    e.etape = etape;
    return e;
}

} // namespace

// The rows also fix which text wins: a notice comes before the slow-step text, which comes before
// the stage's own text. A source, when there is one, follows after a middle dot.
TEST(TextesDuChargement, Note)
{
    const QDateTime quatorzeMars(QDate(2026, 3, 14), QTime(12, 0));
    struct Cas
    {
        const char *nom;
        EtatDuChargement etat;
        QString francais;
        QString anglais;
    };
    // Each `push_back` stores a copy of the state, so a block can go on changing `e` for its next
    // row. Fields not touched again carry over, which makes the order of statements inside a block
    // matter.
    std::vector<Cas> table;
    {
        EtatDuChargement e = etat(Et::films);
        e.fait = 12;
        e.total = 340;
        e.source = QStringLiteral("Maison");
        table.push_back({"compte et source", e, QStringLiteral("Chargement des films… 12 / 340 · Maison"),
                         QStringLiteral("Loading movies… 12 / 340 · Maison")});
    }
    {
        EtatDuChargement e = etat(Et::liste);
        e.fait = 12;
        // With a total of zero the count is left out even though `fait` is 12, and the bytes take
        // its place. They are divided by 1,048,576 and rounded down: 5,000,000 gives 4.77, shown
        // as 4.
        e.total = 0;
        e.octets = 5'000'000;
        table.push_back({"octets", e, QStringLiteral("Téléchargement de la liste… 4 Mo"),
                         QStringLiteral("Downloading the playlist… 4 MB")});
        // One byte short of a mebibyte rounds down to 0, and the size is dropped rather than shown
        // as zero. One byte more, in the next row, gives 1.
        e.octets = 1'048'575;
        table.push_back({"sous un Mio", e, QStringLiteral("Téléchargement de la liste…"),
                         QStringLiteral("Downloading the playlist…")});
        e.octets = 1'048'576;
        table.push_back({"un Mio", e, QStringLiteral("Téléchargement de la liste… 1 Mo"),
                         QStringLiteral("Downloading the playlist… 1 MB")});
    }
    {
        EtatDuChargement e = etat(Et::chaines);
        e.fait = 1234;
        e.total = 5000;
        // Thousands are grouped as the language does it: a narrow no-break space (U+202F) in
        // French, a comma in English. An ordinary space in the expected text would fail the
        // comparison.
        table.push_back({"groupes", e, QStringLiteral("Chargement des chaînes… 1\u202F234 / 5\u202F000"),
                         QStringLiteral("Loading channels… 1,234 / 5,000")});
    }
    {
        EtatDuChargement e = etat(Et::films);
        // Slow step and notice are both set, and the notice must win. The stage stays on films
        // without showing in the text.
        e.lent = true;
        e.avis = Av::horsLigne;
        e.dateCatalogue = quatorzeMars;
        table.push_back({"avis daté plutôt que lent", e, QStringLiteral("Hors ligne · catalogue du 14 mars"),
                         QStringLiteral("Offline · catalogue from March 14")});
        // The date is still set from the row before; this notice has no place for it and must come
        // out unchanged.
        e.avis = Av::reporte;
        table.push_back({"avis sans forme datée", e, QStringLiteral("Mise à jour reportée au prochain lancement"),
                         QStringLiteral("Update postponed to the next launch")});
        e.avis = Av::injoignable;
        // With the date cleared, the source is the one thing added after the notice. `lent` is
        // still true and still has no effect.
        e.dateCatalogue.reset();
        e.source = QStringLiteral("Salon");
        table.push_back({"avis et source", e, QStringLiteral("Fournisseur injoignable · Salon"),
                         QStringLiteral("Provider unreachable · Salon")});
    }
    {
        EtatDuChargement e = etat(Et::guide);
        e.lent = true;
        table.push_back({"guide lent", e, QStringLiteral("Le guide TV tarde à arriver…"),
                         QStringLiteral("The TV guide is taking a while…")});
        // The guide has its own slow text; the series stage gets the general one about the
        // provider.
        e.etape = Et::series;
        table.push_back({"autre étape lente", e, QStringLiteral("Votre fournisseur répond lentement…"),
                         QStringLiteral("Your provider is responding slowly…")});
    }
    {
        // A provider's name is shown as it is, never read as markup.
        EtatDuChargement e = etat(Et::accueil);
        e.source = QStringLiteral("<b>Ma&Box</b>");
        table.push_back({"nom brut", e, QStringLiteral("Préparation de l'accueil… · <b>Ma&Box</b>"),
                         QStringLiteral("Preparing your home screen… · <b>Ma&Box</b>")});
    }
    for (const Cas &c : table) {
        EXPECT_EQ(texteDuChargement(fr(), c.etat), c.francais) << c.nom;
        EXPECT_EQ(texteDuChargement(en(), c.etat), c.anglais) << c.nom;
    }
}

// Import stages arrive as strings. A name the function does not know, such as "xyz", falls back to
// the connection text instead of giving an empty one.
TEST(TextesDuChargement, EtapesDImport)
{
    EXPECT_EQ(texteEtapeImport(fr(), QStringLiteral("xyz")), QStringLiteral("Connexion à votre fournisseur…"));
    EXPECT_EQ(texteEtapeImport(en(), QStringLiteral("xyz")), QStringLiteral("Connecting to your provider…"));
    EXPECT_EQ(texteEtapeImport(fr(), QStringLiteral("guide")), QStringLiteral("Chargement du guide TV…"));
    EXPECT_EQ(texteEtape(en(), Et::accueil), QStringLiteral("Preparing your home screen…"));
}

// A row's state comes from its place relative to the current stage: rows before it are done, its
// own row is running, the later ones are still to come. The order of `lignes` therefore decides
// the result.
TEST(TextesDuChargement, Rangees)
{
    EtatDuChargement e = etat(Et::films);
    e.progres.reset();
    e.lignes = {Li::synchro, Li::chaines, Li::films, Li::series, Li::accueil};
    // Films already has a count here, but a count is shown once its row is done: with films
    // running, channels shows 1 234 and films shows nothing. Synchro and accueil have no entry, so
    // they stay without a count even when done.
    e.comptes = {{Li::chaines, 1234}, {Li::films, 340}, {Li::series, 12}};
    EXPECT_TRUE(lignesAffichees(fr(), e).isEmpty()); // no progress yet

    e.progres = 0.5;
    const QList<LigneAffichee> enCours = lignesAffichees(fr(), e);
    const QList<LigneAffichee> attendu = {
        {QStringLiteral("Synchronisation du compte"), EtatDeLigne::faite, std::nullopt},
        {QStringLiteral("Chaînes"), EtatDeLigne::faite, QStringLiteral("1\u202F234")},
        {QStringLiteral("Films"), EtatDeLigne::enCours, std::nullopt},
        {QStringLiteral("Séries"), EtatDeLigne::aVenir, std::nullopt},
        {QStringLiteral("Préparation de l'accueil"), EtatDeLigne::aVenir, std::nullopt},
    };
    EXPECT_EQ(enCours, attendu);

    // Full progress marks all five rows as done although the stage is still films, and the counts
    // held back until now appear.
    e.progres = 1;
    const QList<LigneAffichee> finies = lignesAffichees(en(), e);
    // Stops the test on a wrong size, since the lines below index up to 4.
    ASSERT_EQ(finies.size(), 5);
    for (const LigneAffichee &l : finies)
        EXPECT_EQ(l.etat, EtatDeLigne::faite) << qPrintable(l.libelle);
    EXPECT_EQ(finies[1].compte, QStringLiteral("1,234"));
    EXPECT_EQ(finies[2].compte, QStringLiteral("340"));
    EXPECT_EQ(finies[2].libelle, QStringLiteral("Movies"));
    EXPECT_EQ(finies[4].compte, std::nullopt);

    // Full progress does not bring rows by itself: without a list there is nothing to show.
    e.lignes.clear();
    EXPECT_TRUE(lignesAffichees(fr(), e).isEmpty());
}

TEST(TextesDuChargement, EcranDUnEtat)
{
    // Before the first progress: brand and running line only.
    EtatDuChargement e = etat(Et::films);
    // The rows are set while progress is missing, so an empty result shows that progress, not the
    // list, holds them back.
    e.progres.reset();
    e.lignes = {Li::synchro, Li::films};
    EcranDeChargement ecran = ecranDeChargement(en(), e);
    EXPECT_EQ(ecran.progres, std::nullopt);
    EXPECT_EQ(ecran.note, std::nullopt);
    EXPECT_TRUE(ecran.lignes.isEmpty());

    e.progres = 0.25;
    ecran = ecranDeChargement(en(), e);
    EXPECT_EQ(ecran.progres, 0.25);
    // Must hold before row 1 is read on the next line.
    ASSERT_EQ(ecran.lignes.size(), 2);
    EXPECT_EQ(ecran.lignes[1].etat, EtatDeLigne::enCours);
    // The row "Movies" names the stage: nothing to add under it.
    EXPECT_EQ(ecran.note, std::nullopt);
}

// Under a row that names the stage, the note says only what the row does not:
// how far the stage is and from which source. Without such a row, and for a
// notice or a slow step, it is the whole note.
TEST(TextesDuChargement, LaNoteNeRepetePasLaRangee)
{
    struct Cas {
        const char *nom;
        // Changes the common start state for one case; what it leaves alone stays at the films
        // stage with its row shown.
        std::function<void(EtatDuChargement &)> regler;
        std::optional<QString> francais;
        std::optional<QString> anglais;
    };
    // The cases fall into two groups. In the first four the films row is on screen and carries the
    // stage name, so the note is reduced to count, size or source, or is absent. In the last four
    // the full sentence is needed: the guide has no row in the list, the list is empty, or the
    // slow text or notice says something no row does.
    const Cas cas[] = {
        {"rien de plus", [](EtatDuChargement &) {}, std::nullopt, std::nullopt},
        {"compte", [](EtatDuChargement &e) { e.fait = 1234; e.total = 5000; }, QStringLiteral("1\u202F234 / 5\u202F000"),
         QStringLiteral("1,234 / 5,000")},
        {"octets et source", [](EtatDuChargement &e) { e.octets = 5'000'000; e.source = QStringLiteral("Maison"); },
         QStringLiteral("4 Mo · Maison"), QStringLiteral("4 MB · Maison")},
        {"source seule", [](EtatDuChargement &e) { e.source = QStringLiteral("Maison"); }, QStringLiteral("Maison"),
         QStringLiteral("Maison")},
        {"étape sans rangée", [](EtatDuChargement &e) { e.etape = Et::guide; },
         QStringLiteral("Chargement du guide TV…"), QStringLiteral("Loading the TV guide…")},
        {"aucune rangée montrée", [](EtatDuChargement &e) { e.lignes.clear(); }, QStringLiteral("Chargement des films…"),
         QStringLiteral("Loading movies…")},
        {"lent", [](EtatDuChargement &e) { e.lent = true; }, QStringLiteral("Votre fournisseur répond lentement…"),
         QStringLiteral("Your provider is responding slowly…")},
        {"avis", [](EtatDuChargement &e) { e.avis = Av::injoignable; }, QStringLiteral("Fournisseur injoignable"),
         QStringLiteral("Provider unreachable")},
    };
    for (const Cas &c : cas) {
        EtatDuChargement e = etat(Et::films);
        // Set before `regler` runs, because one case clears the list; the other way round its rows
        // would come back. A fresh state per case keeps one case's changes out of the next.
        e.lignes = {Li::synchro, Li::chaines, Li::films, Li::accueil};
        c.regler(e);
        EXPECT_EQ(ecranDeChargement(fr(), e).note, c.francais) << c.nom;
        EXPECT_EQ(ecranDeChargement(en(), e).note, c.anglais) << c.nom;
    }
}
