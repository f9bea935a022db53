// labels: ui db
// The live page's state over a real provider's channel list in a real file:
// what it asks "torv-geste" for and when (held by the test, then run on the
// file), the grouping, the search debounce and its dropped answers, typed
// channel numbers against simulated timers, the tab hooks, the catalogue
// generation check and the log lines.
#include "data/fond/demande_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "features/live/live_page.h"
#include "support/chaines_du_panel_reel.h"
#include "support/executeur_retenu.h"
#include "support/chaines_factices.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"
#include "support/temps_simule.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;
using namespace std::chrono_literals;

void finirLeTour()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

Channel chaine(qint64 id, std::optional<qint64> num, std::optional<QString> cat = QStringLiteral("a"))
{
    Channel c;
    c.id = id;
    c.sourceId = 1;
    c.streamId = QString::number(1000 + id);
    c.name = QStringLiteral("Chaine %1").arg(id);
    c.catId = std::move(cat);
    c.num = num;
    return c;
}

Source source()
{
    Source s;
    s.id = 1;
    s.kind = SourceKind::xtream;
    s.server = QStringLiteral("http://panel.example");
    s.username = QStringLiteral("alice");
    s.password = QStringLiteral("secret");
    return s;
}

// A full list of channels numbered as given (nothing: no number).
DonneesChaines liste(const std::vector<std::optional<qint64>> &numeros)
{
    DonneesChaines d;
    d.categories = {Category{QStringLiteral("a"), QStringLiteral("Tout"), qint64(numeros.size())}};
    d.sources = {source()};
    d.extension = QStringLiteral("ts");
    for (std::size_t i = 0; i < numeros.size(); ++i)
        d.chaines.push_back(chaine(qint64(i + 1), numeros[i]));
    return d;
}

DonneesChaines nChaines(int n)
{
    std::vector<std::optional<qint64>> numeros;
    for (int i = 1; i <= n; ++i)
        numeros.emplace_back(i);
    return liste(numeros);
}

class EtatDuDirectTest : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        temps_ = std::make_unique<TempsSimule>();
        panel_ = remplirPanelReel(c(), QDateTime::currentDateTime());
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        executeur_ = std::make_unique<ExecuteurRetenu>(env_.get());
        executeurMemoire_ = std::make_unique<ExecuteurRetenu>(env_.get());
        memoire_ = std::make_unique<MemoireDuDirect>(*executeurMemoire_,
                                                     [this] { return ContexteDeFond{.generation = generation_}; });
    }
    void TearDown() override
    {
        etat_.reset();
        memoire_.reset();
        executeurMemoire_.reset();
        executeur_.reset();
        env_.reset();
        temps_.reset();
        AvecCatalogue::TearDown();
    }

    // The page's services: this fixture's memory, worker, generation, viewer
    // key and import stage; what it plays and shows is noted.
    class Services final : public ServicesDuDirect, public ChainesFactices {
    public:
        explicit Services(EtatDuDirectTest &t) : ChainesFactices(t.memoire_.get(), t.executeur_.get()), t_(t) {}
        ContexteDeFond contexte() override { return ContexteDeFond{.generation = t_.generation_}; }
        std::optional<QString> etapeDImport() override { return t_.etape_; }
        int generation() override { return t_.generation_; }
        int versionDuCatalogue() override { return t_.generation_; }
        QString regard() override { return t_.regard_; }
        void lire(const PlayLoad &charge) override { t_.lues_ << charge.title; }
        void message(QQuickItem *, const QString &texte) override { t_.messages_ << texte; }
        bool francais() override { return true; }

    private:
        EtatDuDirectTest &t_;
    };

    LivePageState &creer()
    {
        etat_ = std::make_unique<LivePageState>(std::make_unique<Services>(*this));
        // Every change of the list the page shows is checked as it happens,
        // over the cases' real lists; a fault stops the program where it lies.
        new QAbstractItemModelTester(etat_->modele(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     etat_->modele());
        return *etat_;
    }
    // Runs held request i on the file.
    void repondre(qsizetype i)
    {
        executeur_->repondre(i);
        finirLeTour();
    }
    template <class F>
    void repondreAvec(qsizetype i, F &&donnees)
    {
        executeur_->repondreAvec<DemandeChaines>(i, std::forward<F>(donnees));
        finirLeTour();
    }
    const DemandeChaines *demande(qsizetype i) const { return executeur_->demande<DemandeChaines>(i); }
    QStringList lignes(const QString &morceau) const { return journalDuTest().filter(morceau); }
    // A page showing `d` as its first full list.
    LivePageState &pageAvec(DonneesChaines d)
    {
        LivePageState &e = creer();
        repondreAvec(0, std::move(d));
        return e;
    }
    void taper(LivePageState &e, int touche, const QString &texte = {},
               Qt::KeyboardModifiers modificateurs = Qt::NoModifier, bool rechercheAuFocus = false)
    {
        e.toucheNumero(touche, int(modificateurs), texte, rechercheAuFocus);
    }

    std::unique_ptr<TempsSimule> temps_;
    PanelReel panel_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> executeur_;
    std::unique_ptr<ExecuteurRetenu> executeurMemoire_;
    std::unique_ptr<MemoireDuDirect> memoire_;
    std::unique_ptr<LivePageState> etat_;
    int generation_ = 7;
    QString regard_ = QStringLiteral("1|0");
    std::optional<QString> etape_;
    QStringList lues_;
    QStringList messages_;
};

TEST_F(EtatDuDirectTest, PremiereListeGroupeeLoggeeEtGardee)
{
    ASSERT_EQ(panel_.chaines, 4950);
    ASSERT_EQ(panel_.categories, 50);
    ASSERT_EQ(panel_.sansCategorie, 288);
    ASSERT_EQ(panel_.avecReplay, 39);

    LivePageState &e = creer();
    EXPECT_EQ(e.forme(), u"attente");
    ASSERT_EQ(executeur_->recues(), 1);
    EXPECT_EQ(executeur_->file(0), u"chaines.liste");
    EXPECT_EQ(executeur_->priorite(0), 1);
    ASSERT_TRUE(demande(0));
    EXPECT_FALSE(demande(0)->recherche);
    EXPECT_FALSE(demande(0)->prechargement);
    EXPECT_EQ(e.generationDemandee(), 7);

    repondre(0);
    EXPECT_EQ(e.forme(), u"page");
    EXPECT_EQ(e.generationAffichee(), 7);
    // Separator rows are not channels; every other stream is.
    const qsizetype n = qsizetype(e.donnees()->chaines.size());
    EXPECT_GT(n, 4800);
    EXPECT_EQ(e.nombreDeChaines(), n);
    // The streams without a category form the last group, "Autres chaînes".
    const QList<CategorieDuDirect> entrees = e.entreesDeCategories();
    ASSERT_GE(entrees.size(), 3);
    EXPECT_EQ(entrees.front().libelle, u"Toutes");
    EXPECT_EQ(entrees.front().compte, n);
    EXPECT_EQ(entrees.back().libelle, u"Autres chaînes");
    EXPECT_EQ(entrees.back().compte, qint64(e.autres().size()));
    // The 288 streams without a category, less the separator rows among them.
    const auto sansCategorie = std::count_if(e.donnees()->chaines.begin(), e.donnees()->chaines.end(),
                                             [](const Channel &c) { return !c.catId; });
    EXPECT_GT(sansCategorie, 270);
    EXPECT_LE(sansCategorie, 288);
    EXPECT_EQ(qsizetype(e.autres().size()), qsizetype(sansCategorie));
    qint64 somme = 0;
    for (const CategorieDuDirect &c : entrees.mid(1))
        somme += c.compte;
    EXPECT_EQ(somme, n);
    qint64 plusGrand = 0;
    for (const Channel &c : e.donnees()->chaines)
        plusGrand = std::max(plusGrand, c.num.value_or(0));
    EXPECT_EQ(e.plusGrandNumero(), plusGrand);
    EXPECT_GT(plusGrand, 4000);
    EXPECT_EQ(e.listeMontree()->size(), std::size_t(n));

    const QStringList dites = lignes(QStringLiteral("chaines: affichees"));
    ASSERT_EQ(dites.size(), 1);
    EXPECT_TRUE(dites.front().contains(QStringLiteral("chaines: affichees %1 chaines, 50 categories (lecture ").arg(n)));
    EXPECT_TRUE(dites.front().endsWith(QStringLiteral(" ms, import: aucun)"))) << dites.front().toStdString();
    // The list is kept for this viewer, with its generation.
    ASSERT_TRUE(memoire_->chaines(regard_));
    EXPECT_EQ(memoire_->chaines(regard_)->donnees, e.donnees());
    EXPECT_EQ(memoire_->chaines(regard_)->generationDuDepot, 7);

    // The same list again: the old bundle stays, nothing is regrouped or logged.
    const auto avant = e.donnees();
    const int regroupements = e.regroupements();
    const ListeDeChaines montree = e.listeMontree();
    e.demanderListe();
    repondre(1);
    EXPECT_EQ(e.donnees(), avant);
    EXPECT_EQ(e.regroupements(), regroupements);
    EXPECT_EQ(e.listeMontree(), montree);
    EXPECT_EQ(lignes(QStringLiteral("chaines: affichees")).size(), 1);

    // A page made later for the same viewer shows the kept list at once and does not log it.
    etat_.reset();
    LivePageState &encore = creer();
    EXPECT_EQ(encore.forme(), u"page");
    EXPECT_EQ(encore.donnees(), avant);
    repondre(2);
    EXPECT_EQ(lignes(QStringLiteral("chaines: affichees")).size(), 1);
}

TEST_F(EtatDuDirectTest, RelectureQuiFondEtAllerRetour)
{
    struct Cas {
        int avant;
        int apres;
        bool incident;
    };
    for (const Cas &cas : {Cas{1000, 400, true}, Cas{1000, 500, false}}) {
        etat_.reset();
        memoire_->derniereListe.reset();
        const qsizetype debut = executeur_->recues();
        const qsizetype lignesAvant = lignes(QStringLiteral("chaines: liste relue")).size();
        LivePageState &e = creer();
        repondreAvec(debut, nChaines(cas.avant));
        e.demanderListe();
        repondreAvec(debut + 1, nChaines(cas.apres));
        const QStringList relues = lignes(QStringLiteral("chaines: liste relue"));
        EXPECT_EQ(relues.size() - lignesAvant, cas.incident ? 1 : 0) << cas.apres;
        if (cas.incident) {
            EXPECT_TRUE(relues.back().contains(QStringLiteral("chaines: liste relue 1000 -> 400 chaines")));
        }
    }

    // The round trip shows from 17 ms on, in whole milliseconds.
    for (const auto &[ms, morceau] : {std::pair{16, QString()}, std::pair{17, QStringLiteral(", aller-retour 17 ms")}}) {
        etat_.reset();
        memoire_->derniereListe.reset();
        const qsizetype debut = executeur_->recues();
        creer();
        temps_->avancer(std::chrono::milliseconds(ms));
        DonneesChaines d = nChaines(3 + ms);
        d.micros = 1234;
        repondreAvec(debut, std::move(d));
        const QString derniere = lignes(QStringLiteral("chaines: affichees")).back();
        EXPECT_TRUE(derniere.contains(QStringLiteral("(lecture 1.2 ms")));
        if (morceau.isEmpty()) {
            EXPECT_FALSE(derniere.contains(QStringLiteral("aller-retour"))) << derniere.toStdString();
        } else {
            EXPECT_TRUE(derniere.contains(morceau + QStringLiteral(", import: aucun)"))) << derniere.toStdString();
        }
    }

    // While an import runs, its stage is written in plain ASCII.
    etat_.reset();
    memoire_->derniereListe.reset();
    etape_ = QStringLiteral("Chaînes…");
    const qsizetype debut = executeur_->recues();
    creer();
    repondreAvec(debut, nChaines(5));
    EXPECT_TRUE(lignes(QStringLiteral("chaines: affichees")).back().contains(
        QStringLiteral(", import: etape \"chaines...\")")));
}

TEST_F(EtatDuDirectTest, RechercheAttendLaPauseEtGardeLaDerniere)
{
    LivePageState &e = creer();
    repondre(0);
    const auto complete = e.donnees();

    // Two keystrokes within 250 ms: one search, with the last text.
    e.onQueryChanged(QStringLiteral("b"));
    temps_->avancer(200ms);
    e.onQueryChanged(QStringLiteral("bb"));
    temps_->avancer(249ms);
    EXPECT_EQ(executeur_->recues(), 1);
    temps_->avancer(1ms);
    ASSERT_EQ(executeur_->recues(), 2);
    ASSERT_TRUE(demande(1));
    EXPECT_EQ(demande(1)->recherche, QStringLiteral("bb"));
    EXPECT_EQ(executeur_->file(1), u"chaines.liste");
    EXPECT_EQ(executeur_->priorite(1), 1);

    // A later search is sent before the first answer: the first answer is dropped.
    e.onQueryChanged(QStringLiteral("bbc"));
    temps_->avancer(250ms);
    ASSERT_EQ(executeur_->recues(), 3);
    repondre(2);
    const auto bbc = e.affichees();
    ASSERT_NE(bbc, complete);
    EXPECT_EQ(bbc->recherche, QStringLiteral("bbc"));
    EXPECT_FALSE(bbc->chaines.empty());
    repondre(1);
    EXPECT_EQ(e.affichees(), bbc);
    EXPECT_EQ(lignes(QStringLiteral("(recherche, lecture")).size(), 1);
    // The search result is not what the memory keeps.
    EXPECT_EQ(memoire_->chaines(regard_)->donnees, complete);

    // Blanks send nothing and show the full list again.
    e.onQueryChanged(QStringLiteral("   "));
    temps_->avancer(250ms);
    EXPECT_EQ(executeur_->recues(), 3);
    EXPECT_EQ(e.affichees(), complete);

    // A chosen category with no match falls back to all channels, and stays there.
    e.selectCat(QStringLiteral("36"));
    ASSERT_EQ(e.categorieChoisie(), u"36");
    e.appliquerRecherche(QStringLiteral("zzzz-rien"));
    repondre(3);
    EXPECT_EQ(e.categorieChoisie(), QString());
    EXPECT_TRUE(e.listeMontree()->empty());
    EXPECT_EQ(e.sansResultat(), QStringLiteral("Aucune chaîne ne correspond à « zzzz-rien »."));
    e.effacerRecherche();
    EXPECT_EQ(e.categorieChoisie(), QString());
    EXPECT_EQ(e.affichees(), complete);
}

TEST_F(EtatDuDirectTest, PourcentEtSouligneSeCherchentTelsQuels)
{
    c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, name_fold) VALUES "
                                "(1, 'p1', 'Radio 100% Hits', '36', torv_fold('Radio 100% Hits')), "
                                "(1, 'p2', 'Radio 100 Hits', '36', torv_fold('Radio 100 Hits')), "
                                "(1, 'p3', 'Canal_Plus', '36', torv_fold('Canal_Plus')), "
                                "(1, 'p4', 'CanalXPlus', '36', torv_fold('CanalXPlus'));"));
    env_->repo.invalidateCatalog();
    LivePageState &e = creer();
    repondre(0);
    struct Cas {
        QString texte;
        QStringList noms;
    };
    const std::vector<Cas> cas = {{QStringLiteral("%"), {QStringLiteral("Radio 100% Hits")}},
                                  {QStringLiteral("100%"), {QStringLiteral("Radio 100% Hits")}},
                                  {QStringLiteral("l_p"), {QStringLiteral("Canal_Plus")}}};
    qsizetype i = 1;
    for (const Cas &k : cas) {
        e.appliquerRecherche(k.texte);
        repondre(i++);
        QStringList noms;
        for (const Channel &ch : e.affichees()->chaines)
            noms << ch.name;
        EXPECT_EQ(noms, k.noms) << k.texte.toStdString();
    }
}

TEST_F(EtatDuDirectTest, NumerosTapes)
{
    // Highest number 250 (three digits), channel 7 missing.
    std::vector<std::optional<qint64>> numeros = {std::nullopt};
    for (qint64 n : {1, 2, 12, 100, 250})
        numeros.emplace_back(n);
    LivePageState &e = pageAvec(liste(numeros));
    ASSERT_EQ(e.numeroChiffres(), 3);

    // 2, 5, 0: played at the third digit.
    taper(e, Qt::Key_2, QStringLiteral("2"));
    taper(e, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(e.numero(), u"25");
    EXPECT_TRUE(lues_.isEmpty());
    taper(e, Qt::Key_0, QStringLiteral("0"));
    EXPECT_EQ(lues_, QStringList{QStringLiteral("Chaine 6")});
    EXPECT_EQ(e.numero(), QString());

    // 1, 2 from the keypad, then 1400 ms: channel 12.
    lues_.clear();
    taper(e, Qt::Key_1, QStringLiteral("1"), Qt::KeypadModifier);
    taper(e, Qt::Key_2, QStringLiteral("2"), Qt::KeypadModifier);
    temps_->avancer(1399ms);
    EXPECT_TRUE(lues_.isEmpty());
    temps_->avancer(1ms);
    EXPECT_EQ(lues_, QStringList{QStringLiteral("Chaine 4")});

    // 0, 0, 7: channel 7 is looked up, and named without its zeros.
    lues_.clear();
    for (int i = 0; i < 2; ++i)
        taper(e, Qt::Key_0, QStringLiteral("0"));
    taper(e, Qt::Key_7, QStringLiteral("7"));
    EXPECT_TRUE(lues_.isEmpty());
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Aucune chaîne n° 7")});

    // Backspace that empties the entry validates nothing; with nothing typed it is not taken.
    messages_.clear();
    taper(e, Qt::Key_1, QStringLiteral("1"));
    EXPECT_TRUE(e.toucheNumero(Qt::Key_Backspace, 0, QString(), false));
    EXPECT_EQ(e.numero(), QString());
    temps_->avancer(5000ms);
    EXPECT_TRUE(lues_.isEmpty());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_FALSE(e.toucheNumero(Qt::Key_Backspace, 0, QString(), false));

    // Digits typed in the search text are the text's; other keys are not taken.
    EXPECT_FALSE(e.toucheNumero(Qt::Key_3, 0, QStringLiteral("3"), true));
    EXPECT_FALSE(e.toucheNumero(Qt::Key_A, 0, QStringLiteral("a"), false));
    EXPECT_EQ(e.numero(), QString());

    // Hiding the tab drops the digits.
    taper(e, Qt::Key_1, QStringLiteral("1"));
    e.ongletCache();
    EXPECT_EQ(e.numero(), QString());
    temps_->avancer(5000ms);
    EXPECT_TRUE(lues_.isEmpty());
}

TEST_F(EtatDuDirectTest, UnChiffreQuandLePlusGrandEstNeuf)
{
    LivePageState &e = pageAvec(liste({1, 2, 9}));
    ASSERT_EQ(e.numeroChiffres(), 1);
    taper(e, Qt::Key_9, QStringLiteral("9"));
    EXPECT_EQ(lues_, QStringList{QStringLiteral("Chaine 3")});
    taper(e, Qt::Key_0, QStringLiteral("0"));
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Aucune chaîne n° 0")});

    // Without a numbered channel the digit keys are not the page's.
    etat_.reset();
    memoire_->derniereListe.reset();
    const qsizetype debut = executeur_->recues();
    LivePageState &sans = creer();
    repondreAvec(debut, liste({std::nullopt, std::nullopt}));
    EXPECT_EQ(sans.numeroChiffres(), 0);
    EXPECT_FALSE(sans.toucheNumero(Qt::Key_1, 0, QStringLiteral("1"), false));
}

TEST_F(EtatDuDirectTest, RetourSurLOngletEtNouvelleGeneration)
{
    LivePageState &e = creer();
    repondre(0);
    ASSERT_TRUE(e.donnees());

    // Back with nothing changed: nothing is sent.
    e.ongletCache();
    e.ongletReapparu();
    EXPECT_EQ(executeur_->recues(), 1);
    EXPECT_TRUE(e.donnees());

    // A new catalogue generation: one request, however many builds check it.
    generation_ = 8;
    for (int i = 0; i < 3; ++i)
        e.verifierGeneration();
    ASSERT_EQ(executeur_->recues(), 2);
    repondre(1);
    e.verifierGeneration();
    EXPECT_EQ(executeur_->recues(), 2);
    EXPECT_EQ(e.generationAffichee(), 8);

    // Back after a profile or filter change: the page empties and reads again.
    e.ongletCache();
    regard_ = QStringLiteral("2|0");
    e.ongletReapparu();
    EXPECT_EQ(e.forme(), u"attente");
    EXPECT_FALSE(e.donnees());
    ASSERT_EQ(executeur_->recues(), 3);
    repondre(2);
    EXPECT_EQ(e.forme(), u"page");
    EXPECT_TRUE(memoire_->chaines(QStringLiteral("2|0")));
}

TEST_F(EtatDuDirectTest, ChoixPreviewEtLecture)
{
    LivePageState &e = creer();
    repondre(0);
    const ListeDeChaines toutes = e.listeMontree();
    ASSERT_GT(toutes->size(), 2u);
    // No selection: the first shown channel.
    EXPECT_EQ(e.indexChoisi(), 0);
    e.choisir(2);
    EXPECT_EQ(e.indexChoisi(), 2);
    // A category: the selection goes, the first of the category is followed.
    const QString cat = e.entreesDeCategories().at(2).cle;
    e.selectCat(cat);
    EXPECT_EQ(e.indexChoisi(), 0);
    EXPECT_EQ(e.listeMontree()->front().catId, cat);
    // The memo holds while nothing it depends on moves.
    EXPECT_EQ(e.listeMontree(), e.listeMontree());

    // A row without a guide id is live without programme information.
    e.selectCat(QString());
    const std::vector<const Channel *> &montree = e.listeMontree()->chaines;
    const auto sansGuide = std::find_if(montree.begin(), montree.end(), [](const Channel *c) { return !c->epgId; });
    ASSERT_NE(sansGuide, montree.end());
    EXPECT_EQ(e.dit(int(sansGuide - montree.begin())).libelle, u"En direct");
    e.selectCat(cat);

    // Play pushes the live load and remembers nothing else.
    e.play(0);
    ASSERT_EQ(lues_.size(), 1);
    EXPECT_EQ(lues_.front(), e.listeMontree()->front().name);

    // A channel whose source is gone gives the message and plays nothing.
    Channel orpheline = e.listeMontree()->front();
    orpheline.sourceId = 99;
    e.play(orpheline);
    EXPECT_EQ(lues_.size(), 1);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Ce panel n'est plus accessible — Réglages > Sources")});
}

TEST_F(EtatDuDirectTest, EtatsDeLaPage)
{
    struct Cas {
        bool enfants;
        bool categories;
        const char *forme;
    };
    for (const Cas &cas : {Cas{true, true, "enfants"}, Cas{false, false, "vide"}, Cas{false, true, "page"}}) {
        etat_.reset();
        memoire_->derniereListe.reset();
        const qsizetype debut = executeur_->recues();
        LivePageState &e = creer();
        DonneesChaines d = liste({});
        d.enfantsVide = cas.enfants;
        if (!cas.categories)
            d.categories.clear();
        repondreAvec(debut, std::move(d));
        EXPECT_EQ(e.forme(), QString::fromLatin1(cas.forme));
    }
    EXPECT_EQ(etat_->sansResultat(), QStringLiteral("Modifiez la catégorie sélectionnée."));
}

} // namespace
