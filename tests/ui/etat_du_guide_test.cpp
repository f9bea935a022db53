// labels: ui db net
// The guide page's state over a real catalogue file whose guide was imported
// from an XMLTV file served on the loopback interface: the time window, what
// it asks "torv-geste" for and when (held by the test, then run on the file),
// the states shown without a usable guide, the background checks against
// simulated time, the retry through the real guide import, the rows' layout
// and reading, and the programme sheet's actions.
#include "core/heures.h"
#include "core/horloge.h"
#include "data/import/guide_worker.h"
#include "data/import/guide_xmltv.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/repo/repo.h"
#include "features/guide/guide_page.h"
#include "features/guide/regles_du_guide.h"
#include "support/boucle_evenements.h"
#include "support/catalogue_scelle.h"
#include "support/chaines_factices.h"
#include "support/executeur_retenu.h"
#include "support/guide_genere.h"
#include "support/oeuvres_de_test.h"
#include "support/serveur_http.h"
#include "support/temps_simule.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

using namespace quelso;
namespace {

using namespace quelso::test;
using namespace std::chrono_literals;

void finirLeTour()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

EpgEntry programme(const QDateTime &debut, const QDateTime &fin, const QString &titre = QStringLiteral("P"))
{
    return EpgEntry{QStringLiteral("c"), debut, fin, titre, std::nullopt};
}

// ---- Rules -----------------------------------------------------------------------------------

TEST(ReglesDuGuide, FenetreGeometrieEtHeures)
{
    const auto [debut, fin] = fenetreDuGuide(local(2026, 5, 4, 14, 10));
    EXPECT_EQ(debut, local(2026, 5, 4, 13, 0));
    EXPECT_EQ(fin, local(2026, 5, 5, 2, 10));
    EXPECT_EQ(creneauxDuGuide(debut, fin), 26);

    struct Cas {
        double largeur;
        double k;
        double px;
        double colonne;
    };
    for (const Cas &c : {Cas{559, 1, 190, 76}, Cas{560, 1, 340, 210}, Cas{1280, 1.5, 510, 315}}) {
        EXPECT_DOUBLE_EQ(pxParHeureDuGuide(c.largeur, c.k), c.px) << c.largeur;
        EXPECT_DOUBLE_EQ(largeurColonneDesChaines(c.largeur, c.k), c.colonne) << c.largeur;
    }

    // A night when clocks go forward: 01:30 to 03:30 is one hour.
    const QTimeZone paris("Europe/Paris");
    const QDateTime a(QDate(2024, 3, 31), QTime(1, 30), paris);
    const QDateTime b(QDate(2024, 3, 31), QTime(3, 30), paris);
    EXPECT_DOUBLE_EQ(xDuGuide(a, b, 340), 340);

    EXPECT_EQ(hhmm(local(2026, 5, 4, 9, 5)), u"09:05");
    EXPECT_EQ(hhmm(local(2026, 5, 4, 23, 0)), u"23:00");
    EXPECT_EQ(cap(QString()), QString());
    EXPECT_DOUBLE_EQ(trancheDuGuide(999, 1000), 0);
    EXPECT_DOUBLE_EQ(trancheDuGuide(1000, 1000), 1000);
    EXPECT_DOUBLE_EQ(trancheDuGuide(2500, 1000), 2000);
    EXPECT_DOUBLE_EQ(trancheDuGuide(2500, 0), 0);

    // The day above midnight, first letter upper-case, in both languages.
    const QDateTime minuit = local(2026, 5, 5, 0, 0);
    EXPECT_TRUE(jourDuGuide(minuit, true).startsWith(u"Mar")) << jourDuGuide(minuit, true).toStdString();
    EXPECT_TRUE(jourDuGuide(minuit, true).endsWith(u" 5"));
    EXPECT_EQ(jourDuGuide(minuit, false), u"Tue 5");
    EXPECT_EQ(prefixeDuJour(local(2026, 5, 4, 20, 0), local(2026, 5, 4, 14, 10), true), QString());
    EXPECT_EQ(prefixeDuJour(local(2026, 5, 5, 8, 0), local(2026, 5, 4, 14, 10), false), u"Tue 5 · ");
    EXPECT_EQ(finDuGuideEnClair(local(2026, 5, 4, 14, 0), true), u"4 mai 2026 14:00");
    EXPECT_EQ(finDuGuideEnClair(local(2026, 5, 4, 14, 0), false), u"May 4, 2026 14:00");
}

// The window widened to the held guide, bounded to a week around now, and its days.
TEST(ReglesDuGuide, FenetreEtendueAuGuideEtSesJours)
{
    const QDateTime maintenant = local(2026, 5, 4, 5, 30);
    const auto base = fenetreDuGuide(maintenant);
    ASSERT_EQ(base.first, local(2026, 5, 4, 4, 30));
    struct Cas {
        const char *nom;
        std::optional<QDateTime> debut;
        std::optional<QDateTime> fin;
        QDateTime attenduDebut;
        QDateTime attenduFin;
    };
    const Cas cas[] = {
        {"no guide", std::nullopt, std::nullopt, base.first, base.second},
        {"inside the window", local(2026, 5, 4, 5, 0), local(2026, 5, 4, 9, 0), base.first, base.second},
        {"yesterday 23:40 to the day after 06:00", local(2026, 5, 3, 23, 40), local(2026, 5, 5, 6, 0),
         local(2026, 5, 3, 23, 30), local(2026, 5, 5, 6, 0)},
        {"a fortnight each way, cut to a week", local(2026, 4, 20, 0, 0), local(2026, 5, 18, 0, 0),
         local(2026, 4, 27, 5, 30), local(2026, 5, 11, 5, 30)},
        {"all of it last month", local(2026, 4, 1, 0, 0), local(2026, 4, 2, 0, 0), base.first, base.second},
        {"all of it next month", local(2026, 6, 1, 0, 0), local(2026, 6, 2, 0, 0), base.first, base.second},
    };
    for (const Cas &c : cas) {
        const auto [debut, fin] = fenetreAvecLeGuide(base, maintenant, c.debut, c.fin);
        EXPECT_EQ(debut, c.attenduDebut) << c.nom;
        EXPECT_EQ(fin, c.attenduFin) << c.nom;
    }

    // Yesterday 23:30 to the day after 06:00: three days, the first from the window's start.
    const std::vector<JourDuGuide> jours = joursDuGuide(local(2026, 5, 3, 23, 30), local(2026, 5, 5, 6, 0), maintenant, true);
    ASSERT_EQ(jours.size(), 3u);
    EXPECT_EQ(jours[0].texte, u"Hier");
    EXPECT_EQ(jours[0].debut, local(2026, 5, 3, 23, 30));
    EXPECT_EQ(jours[1].texte, u"Aujourd'hui");
    EXPECT_TRUE(jours[1].aujourdhui);
    EXPECT_EQ(jours[1].debut, local(2026, 5, 4, 0, 0));
    EXPECT_EQ(jours[2].texte, u"Demain");
    EXPECT_EQ(jours[2].debut, local(2026, 5, 5, 0, 0));
    // A window ending at midnight does not make a day of it; days further off are named.
    const std::vector<JourDuGuide> semaine = joursDuGuide(local(2026, 5, 1, 0, 0), local(2026, 5, 7, 0, 0), maintenant, false);
    ASSERT_EQ(semaine.size(), 6u);
    EXPECT_EQ(semaine[0].texte, jourDuGuide(local(2026, 5, 1, 0, 0), false));
    EXPECT_EQ(semaine[2].texte, u"Yesterday");
    EXPECT_EQ(semaine[4].texte, u"Tomorrow");
    EXPECT_EQ(semaine[5].texte, u"Wed 6");
}

TEST(ReglesDuGuide, LigneDeProgrammes)
{
    const QDateTime debut = local(2026, 5, 4, 13, 0);
    const QDateTime maintenant = local(2026, 5, 4, 14, 10);
    const double total = xDuGuide(debut, debut.addSecs(13 * 3600), 340);

    // Cut at the window start; ended before it: not drawn.
    {
        const std::vector<EpgEntry> p = {programme(local(2026, 5, 4, 12, 0), local(2026, 5, 4, 12, 59)),
                                         programme(local(2026, 5, 4, 12, 59), local(2026, 5, 4, 12, 59)),
                                         programme(local(2026, 5, 4, 12, 59).addSecs(1), local(2026, 5, 4, 12, 30)),
                                         programme(local(2026, 5, 4, 12, 30), local(2026, 5, 4, 13, 45)),
                                         programme(local(2026, 5, 4, 13, 45), local(2026, 5, 4, 15, 0))};
        std::vector<EpgEntry> tries = {p[0], p[3], p[4]};
        const LigneDuGuide l = disposerLigneDuGuide(tries, debut, total, 340, 1, maintenant, 0, 0);
        ASSERT_EQ(l.blocs.size(), 2u);
        EXPECT_EQ(l.blocs[0].index, 1);
        EXPECT_DOUBLE_EQ(l.blocs[0].x0, 0);
        EXPECT_DOUBLE_EQ(l.blocs[0].largeur, 255);
        EXPECT_TRUE(l.blocs[0].passe);
        EXPECT_TRUE(l.blocs[1].enCours);
        EXPECT_FALSE(l.blocs[1].passe);
        ASSERT_TRUE(l.prochainChangement);
        EXPECT_EQ(*l.prochainChangement, local(2026, 5, 4, 15, 0));
    }
    // At 190 px/h a one-minute programme (about 3.2 px) is not drawn, a five-minute one (about 15.8 px) is.
    {
        const std::vector<EpgEntry> p = {programme(local(2026, 5, 4, 14, 0), local(2026, 5, 4, 14, 1)),
                                         programme(local(2026, 5, 4, 14, 1), local(2026, 5, 4, 14, 6))};
        const LigneDuGuide l = disposerLigneDuGuide(p, debut, total, 190, 1, maintenant, 0, 0);
        ASSERT_EQ(l.blocs.size(), 1u);
        EXPECT_EQ(l.blocs[0].index, 1);
        EXPECT_NEAR(l.blocs[0].largeur, 15.83, 0.01);
        // Under k = 3 the floor is 18 px: the five-minute block goes too.
        EXPECT_TRUE(disposerLigneDuGuide(p, debut, total, 190, 3, maintenant, 0, 0).blocs.empty());
    }
    // An overlapping successor cuts a block, and makes it over as soon as it starts.
    {
        const std::vector<EpgEntry> p = {programme(local(2026, 5, 4, 13, 0), local(2026, 5, 4, 15, 0)),
                                         programme(local(2026, 5, 4, 14, 0), local(2026, 5, 4, 16, 0))};
        const LigneDuGuide l = disposerLigneDuGuide(p, debut, total, 340, 1, maintenant, 0, 0);
        ASSERT_EQ(l.blocs.size(), 2u);
        EXPECT_DOUBLE_EQ(l.blocs[0].largeur, 340);
        EXPECT_TRUE(l.blocs[0].passe);
        EXPECT_FALSE(l.blocs[0].enCours);
        EXPECT_TRUE(l.blocs[1].enCours);
    }
    // Only the band from one visible width before the slice to two after it is made.
    {
        std::vector<EpgEntry> p;
        for (int h = 0; h < 13; ++h)
            p.push_back(programme(debut.addSecs(h * 3600), debut.addSecs((h + 1) * 3600)));
        const LigneDuGuide tout = disposerLigneDuGuide(p, debut, total, 340, 1, maintenant, 0, 0);
        EXPECT_EQ(tout.blocs.size(), 13u);
        const LigneDuGuide bande = disposerLigneDuGuide(p, debut, total, 340, 1, maintenant, 1000, 500);
        ASSERT_FALSE(bande.blocs.empty());
        for (const BlocDuGuide &b : bande.blocs) {
            EXPECT_GE(b.x0 + b.largeur, 500);
            EXPECT_LE(b.x0, 2000);
        }
        EXPECT_LT(bande.blocs.size(), 13u);
    }
}

TEST(ReglesDuGuide, ReplayEtListesEgales)
{
    const QDateTime maintenant = local(2026, 5, 4, 14, 10);
    Channel un;
    un.archive = 1;
    Channel zero;
    struct Cas {
        const Channel *chaine;
        QDateTime debut;
        QDateTime fin;
        bool attendu;
    };
    for (const Cas &c : {Cas{&un, maintenant.addSecs(-3 * 3600), maintenant.addSecs(-2 * 3600), true},
                         Cas{&zero, maintenant.addSecs(-3 * 3600), maintenant.addSecs(-2 * 3600), false},
                         Cas{&un, maintenant.addSecs(-25 * 3600), maintenant.addSecs(-24 * 3600), false},
                         Cas{&un, maintenant.addSecs(-600), maintenant.addSecs(600), false}})
        EXPECT_EQ(replayPossible(*c.chaine, programme(c.debut, c.fin), maintenant), c.attendu)
            << c.debut.toString().toStdString();

    DonneesGuide a;
    a.listesChargees = true;
    a.categories = {Category{QStringLiteral("a"), QStringLiteral("A"), 1}};
    Channel c;
    c.id = 1;
    c.name = QStringLiteral("Une");
    a.chaines = {c};
    DonneesGuide b = a;
    b.etat.aDesProgrammes = true;
    EXPECT_TRUE(memesListesDuGuide(a, b));
    b.chaines[0].archive = 2;
    EXPECT_FALSE(memesListesDuGuide(a, b));
    b = a;
    b.categories[0].n = 2;
    EXPECT_FALSE(memesListesDuGuide(a, b));
    b = a;
    b.categorie = QStringLiteral("a");
    EXPECT_FALSE(memesListesDuGuide(a, b));
}

// ---- The row rebuild queue -------------------------------------------------------------------

// A row as the queue sees it: something with a `rebatir()`.
class LigneTemoin : public QObject {
    Q_OBJECT
public:
    LigneTemoin(QStringList *journal, QString nom) : journal_(journal), nom_(std::move(nom)) {}
    Q_INVOKABLE void rebatir() { *journal_ << nom_; }

private:
    QStringList *journal_;
    QString nom_;
};

TEST(FileDeLignes, UneLigneParPassageDansLOrdreSansDoublonNiLigneRetiree)
{
    QStringList rebaties;
    FileDeLignes file;
    auto a = std::make_unique<LigneTemoin>(&rebaties, QStringLiteral("a"));
    auto b = std::make_unique<LigneTemoin>(&rebaties, QStringLiteral("b"));
    auto c = std::make_unique<LigneTemoin>(&rebaties, QStringLiteral("c"));
    file.inscrire(a.get());
    file.inscrire(b.get());
    file.inscrire(a.get());
    file.inscrire(c.get());
    EXPECT_EQ(file.enAttente(), 3);
    EXPECT_TRUE(file.prevu());
    // A row that goes away takes its rebuild back; a deleted one is skipped.
    file.retirer(b.get());
    EXPECT_EQ(file.enAttente(), 2);
    EXPECT_TRUE(rebaties.isEmpty()) << "nothing runs before the next turn";
    // One rebuild per drain, oldest first.
    file.vider();
    EXPECT_EQ(rebaties, QStringList{QStringLiteral("a")});
    EXPECT_EQ(file.enAttente(), 1);
    c.reset();
    EXPECT_TRUE(attendre([&] { return !file.prevu(); }, 5000));
    EXPECT_EQ(rebaties, QStringList{QStringLiteral("a")});
    EXPECT_EQ(file.enAttente(), 0);
    EXPECT_FALSE(file.prevu());
}

// ---- The state over a real catalogue --------------------------------------------------------

// "YYYYMMDDhhmmss +0000" of an instant.
std::string heureXmltv(const QDateTime &t)
{
    char s[16];
    quelso::test::detail::ecrireHeure(t.toSecsSinceEpoch(), s);
    return std::string(s) + " +0000";
}

class EtatDuGuideTest : public AvecCatalogueScelle {
protected:
    static constexpr int kChaines = 90;

    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        httplib::Server &s = serveur_.serveur();
        s.Get(".*", [this](const httplib::Request &, httplib::Response &r) {
            std::lock_guard garde(verrou_);
            r.status = statut_;
            r.set_content(corps_, "application/xml");
        });
        serveur_.start();
        // The clock stands still on the last half hour of the real present, so that
        // the import (which keeps a fortnight around the real present) keeps the guide,
        // and every run meets a programme boundary exactly now: the hardest instant.
        const qint64 s0 = QDateTime::currentSecsSinceEpoch();
        maintenant_ = QDateTime::fromSecsSinceEpoch(s0 - s0 % 1800);
        poserHorlogeMurale([this] { return maintenant_; });
        Repo repo(*db_);
        sourceId_ = repo.addSource(ChampsDeSource{.name = QStringLiteral("Panel"),
                                                  .kind = SourceKind::xtream,
                                                  .server = QString::fromStdString(serveur_.base()),
                                                  .username = QStringLiteral("alice"),
                                                  .password = QStringLiteral("s3cret")});
        c().executer(QStringLiteral("BEGIN;"));
        for (int k = 0; k < 3; ++k)
            c().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) "
                                        "VALUES (?, 'live', ?, ?, ?);"),
                         {sourceId_, QStringLiteral("c%1").arg(k), QStringLiteral("Bouquet %1").arg(k), k});
        for (int i = 0; i < kChaines; ++i)
            c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, epg_id, num, "
                                        "archive) VALUES (?, ?, ?, ?, ?, ?, ?);"),
                         {sourceId_, QString::number(100 + i), QStringLiteral("Chaîne %1").arg(i),
                          // Category c0 holds most channels.
                          QStringLiteral("c%1").arg(i % 5 == 0 ? 1 : i % 7 == 0 ? 2 : 0),
                          i % 11 == 10 ? ValeurSql() : ValeurSql(QStringLiteral("ch%1.fr").arg(i)),
                          qint64{i + 1}, qint64{i % 2}});
        c().executer(QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name);"));
        c().executer(QStringLiteral("COMMIT;"));
        temp_ = std::make_unique<QTemporaryDir>();
        servirGuide(guide(maintenant_.addSecs(-4 * 3600), maintenant_.addSecs(15 * 3600)));
        ASSERT_FALSE(importer()) << "the fixture's guide did not import";

        temps_ = std::make_unique<TempsSimule>();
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
        poserHorlogeMurale({});
        serveur_.stop();
        AvecCatalogueScelle::TearDown();
    }

    // Hour-long programmes on every identified channel from `de` (on the half
    // hour) to `a`; channel 0's run is cut in half-hours.
    std::string guide(const QDateTime &de, const QDateTime &a)
    {
        const qint64 d0 = de.toSecsSinceEpoch() - de.toSecsSinceEpoch() % 1800;
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (int i = 0; i < kChaines; ++i) {
            const std::string id = "ch" + std::to_string(i) + ".fr";
            s += "<channel id=\"" + id + "\"><display-name>C" + std::to_string(i) + "</display-name></channel>\n";
        }
        for (int i = 0; i < kChaines; ++i) {
            const std::string id = "ch" + std::to_string(i) + ".fr";
            const qint64 pas = i == 0 ? 1800 : 3600;
            for (qint64 t = d0; t < a.toSecsSinceEpoch(); t += pas)
                s += "<programme start=\"" + heureXmltv(QDateTime::fromSecsSinceEpoch(t)) + "\" stop=\""
                     + heureXmltv(QDateTime::fromSecsSinceEpoch(t + pas)) + "\" channel=\"" + id
                     + "\"><title>Emission " + std::to_string((t - d0) / pas) + "</title><desc>Un programme "
                     + std::to_string(i) + ".</desc></programme>\n";
        }
        return s + "</tv>\n";
    }
    void servirGuide(std::string corps, int statut = 200)
    {
        std::lock_guard garde(verrou_);
        corps_ = std::move(corps);
        statut_ = statut;
    }
    // The real guide import on the file; the failure's type, if any.
    std::optional<QString> importer()
    {
        struct Fin {
            bool fini = false;
            std::optional<QString> echec;
        };
        auto fin = std::make_shared<Fin>();
        auto suivre = [](QCoro::Task<> tache, std::shared_ptr<Fin> f) -> QCoro::Task<> {
            try {
                co_await std::move(tache);
            } catch (const Erreur &e) {
                f->echec = e.type();
            }
            f->fini = true;
        };
        Source s = *Repo(*db_).sourceById(sourceId_);
        QCoro::Task<> t = suivre(importEpg(fichier(), s, temp_->path()), fin);
        EXPECT_TRUE(attendre([&] { return fin->fini; }, 30000));
        return fin->echec;
    }

    // The page's services: this fixture's memory, worker, generation, version,
    // viewer key and last category; a retry runs the real import; what it
    // plays, shows and keeps is noted.
    class Services final : public ServicesDuGuide, public ChainesFactices {
    public:
        explicit Services(EtatDuGuideTest &t) : ChainesFactices(t.memoire_.get(), t.executeur_.get()), t_(t) {}
        ContexteDeFond contexte(int) override { return ContexteDeFond{.generation = t_.generation_}; }
        int generation() override { return t_.generation_; }
        int versionDuCatalogue() override { return t_.version_; }
        void monterLeCatalogue() override { ++t_.version_; }
        QString regard() override { return t_.regard_; }
        std::optional<QString> derniereCategorie() override { return t_.derniere_; }
        void retenirCategorie(const Channel &c) override { t_.retenues_ << c.catId.value_or(QString()); }
        void relancerLeGuide(const Source &s, FinDeRelance fin) override
        {
            ++t_.relances_;
            t_.suivreRelance(s, std::move(fin));
        }
        void lire(const PlayLoad &charge) override { t_.lues_.push_back(charge); }
        void message(QQuickItem *, const QString &texte) override { t_.messages_ << texte; }
        bool francais() override { return true; }

    private:
        EtatDuGuideTest &t_;
    };

    // The retry runs the real import, as the program's controller does.
    void suivreRelance(Source s, ServicesDuGuide::FinDeRelance fin)
    {
        auto tache = [](QString base, Source s, QString temp, ServicesDuGuide::FinDeRelance fin) -> QCoro::Task<> {
            std::optional<QString> echec;
            try {
                co_await importEpg(base, s, temp);
            } catch (const Erreur &e) {
                echec = e.type();
            }
            fin(echec, false);
        };
        tache(fichier(), std::move(s), temp_->path(), std::move(fin));
    }
    GuidePageState &creer()
    {
        etat_ = std::make_unique<GuidePageState>(std::make_unique<Services>(*this));
        // Every change of the list the page shows is checked as it happens,
        // over the cases' real lists; a fault stops the program where it lies.
        new QAbstractItemModelTester(etat_->modele(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     etat_->modele());
        return *etat_;
    }
    void repondre(qsizetype i)
    {
        executeur_->repondre(i);
        finirLeTour();
    }
    const DemandeGuide *demande(qsizetype i) const { return executeur_->demande<DemandeGuide>(i); }
    // A page showing its first answer.
    GuidePageState &ouverte()
    {
        GuidePageState &e = creer();
        repondre(executeur_->recues() - 1);
        return e;
    }
    QStringList lignes(const QString &morceau) const { return journalDuTest().filter(morceau); }

    ServeurHttpLocal serveur_;
    std::mutex verrou_;
    std::string corps_;
    int statut_ = 200;
    QDateTime maintenant_;
    qint64 sourceId_ = 0;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<TempsSimule> temps_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> executeur_;
    std::unique_ptr<ExecuteurRetenu> executeurMemoire_;
    std::unique_ptr<MemoireDuDirect> memoire_;
    std::unique_ptr<GuidePageState> etat_;
    int generation_ = 4;
    int version_ = 9;
    QString regard_ = QStringLiteral("1|0");
    std::optional<QString> derniere_;
    int relances_ = 0;
    QStringList retenues_;
    std::vector<PlayLoad> lues_;
    QStringList messages_;
};

TEST_F(EtatDuGuideTest, OuvertureGrilleMemoireEtRafraichissementIdentique)
{
    GuidePageState &e = creer();
    EXPECT_EQ(e.forme(), u"chargement");
    ASSERT_EQ(executeur_->recues(), 1);
    EXPECT_EQ(executeur_->file(0), u"guide.listes");
    EXPECT_EQ(executeur_->priorite(0), 1);
    ASSERT_TRUE(demande(0));
    EXPECT_TRUE(demande(0)->avecListes);
    EXPECT_TRUE(demande(0)->choisirOuverture);
    EXPECT_EQ(demande(0)->limite, 24);
    EXPECT_EQ(demande(0)->debut, e.windowStart());
    EXPECT_EQ(demande(0)->fin, e.windowEnd());
    EXPECT_EQ(e.creneaux(), creneauxDuGuide(e.windowStart(), e.windowEnd()));

    repondre(0);
    ASSERT_EQ(e.forme(), u"grille");
    // Opened on the category with most identified channels.
    EXPECT_EQ(e.categorie(), u"c0");
    EXPECT_EQ(e.libelleCategorie(), u"Bouquet 0");
    EXPECT_GT(e.nombreDeChaines(), 40);
    EXPECT_EQ(e.modele()->rowCount(), e.nombreDeChaines());
    const QList<LigneDeMenu> entrees = e.entreesDeCategories();
    ASSERT_EQ(entrees.size(), 4);
    EXPECT_EQ(entrees[0].texte, u"Toutes les chaînes");
    EXPECT_TRUE(entrees[1].coche);
    // Kept for the next opening, under the viewer key.
    ASSERT_TRUE(memoire_->guide(regard_));
    EXPECT_EQ(memoire_->guide(regard_)->donnees, e.donnees());

    // The first rows came with the answer: blocks at once, one on air.
    const LigneDessinee l = e.ligne(0, double(maintenant_.toMSecsSinceEpoch()));
    ASSERT_EQ(l.etat, u"blocs");
    ASSERT_FALSE(l.blocs.isEmpty());
    int enCours = 0;
    for (const BlocDessine &b : l.blocs)
        enCours += b.enCours ? 1 : 0;
    EXPECT_EQ(enCours, 1);
    EXPECT_GT(l.prochain, double(maintenant_.toMSecsSinceEpoch()));

    // The same lists again: nothing is rebuilt, the model keeps its rows.
    const int avant = e.reconstructions();
    QSignalSpy remise(e.modele(), &QAbstractItemModel::modelReset);
    e.ongletReapparu();
    ASSERT_EQ(executeur_->recues(), 2);
    repondre(1);
    EXPECT_EQ(e.reconstructions(), avant);
    EXPECT_EQ(remise.count(), 0);

    // A page opened again shows the kept guide at once.
    etat_.reset();
    GuidePageState &encore = creer();
    EXPECT_EQ(encore.forme(), u"grille");
    // Not when the channel watched last is of another category: it waits for its answer.
    etat_.reset();
    derniere_ = QStringLiteral("c2");
    GuidePageState &autre = creer();
    EXPECT_EQ(autre.forme(), u"chargement");
    const qsizetype n = executeur_->recues();
    EXPECT_EQ(demande(n - 1)->categoriePreferee, u"c2");
    repondre(n - 1);
    EXPECT_EQ(autre.categorie(), u"c2");
}

TEST_F(EtatDuGuideTest, ChoixDeCategorieEtLignesManquantesParLots)
{
    GuidePageState &e = ouverte();
    const qsizetype n = executeur_->recues();
    e.choisirCategorie(QStringLiteral("c0"));
    EXPECT_EQ(executeur_->recues(), n) << "the chosen category again sends nothing";
    e.choisirCategorie(QString());
    ASSERT_EQ(executeur_->recues(), n + 1);
    EXPECT_FALSE(demande(n)->choisirOuverture);
    EXPECT_FALSE(demande(n)->categorie);
    // The grid stays until the answer.
    EXPECT_EQ(e.forme(), u"grille");
    EXPECT_EQ(e.categorie(), std::nullopt);
    repondre(n);
    ASSERT_EQ(e.nombreDeChaines(), kChaines);
    // Not kept: the memory holds the guide as it opens.
    EXPECT_NE(memoire_->guide(regard_)->donnees, e.donnees());

    // Rows past the first 24 are missing: reading one asks its neighbours, in batches of at most 64.
    const int rang = 70;
    EXPECT_EQ(e.ligne(rang, double(maintenant_.toMSecsSinceEpoch())).etat, u"vide");
    for (int r = 30; r < kChaines; ++r)
        e.cleDeLigne(r);
    finirLeTour();
    ASSERT_GE(executeurMemoire_->recues(), 1);
    for (qsizetype i = 0; i < executeurMemoire_->recues(); ++i) {
        const auto *lot = executeurMemoire_->demande<DemandeProgrammesDuGuide>(i);
        ASSERT_TRUE(lot);
        EXPECT_EQ(executeurMemoire_->file(i), u"guide.programmes");
        EXPECT_LE(lot->paires.size(), 64u);
    }
    // Answered on the file, batch after batch.
    for (qsizetype i = 0; i < executeurMemoire_->recues(); ++i) {
        ASSERT_LE(executeurMemoire_->demande<DemandeProgrammesDuGuide>(i)->paires.size(), 64u);
        executeurMemoire_->repondre(i);
        finirLeTour();
    }
    EXPECT_EQ(e.ligne(rang, double(maintenant_.toMSecsSinceEpoch())).etat, u"blocs");
    // A channel without a guide id shows the no-data block at once.
    for (int r = 0; r < e.nombreDeChaines(); ++r)
        if (!e.donnees()->chaines[std::size_t(r)].epgId) {
            EXPECT_EQ(e.ligne(r, 0).etat, u"sans");
            break;
        }
}

TEST_F(EtatDuGuideTest, FenetreEtHorlogeQuiNEnvoieRien)
{
    maintenant_ = local(2026, 5, 4, 14, 10);
    GuidePageState &e = creer();
    EXPECT_EQ(e.windowStart(), local(2026, 5, 4, 13, 0));
    EXPECT_EQ(e.windowEnd(), local(2026, 5, 5, 2, 10));
    EXPECT_EQ(e.creneaux(), 26);
    EXPECT_DOUBLE_EQ(e.decalageDOuverture(), 70.0 / 60 * 340 - 90);
    QSignalSpy recentrages(&e, &GuidePageState::recentrer);
    const qsizetype n = executeur_->recues();

    // Before the window's last two hours the window stays.
    maintenant_ = local(2026, 5, 5, 0, 5);
    temps_->avancer(30s);
    EXPECT_EQ(e.windowStart(), local(2026, 5, 4, 13, 0));
    EXPECT_EQ(recentrages.count(), 0);
    maintenant_ = local(2026, 5, 5, 0, 15);
    temps_->avancer(30s);
    EXPECT_EQ(e.windowStart(), local(2026, 5, 4, 23, 0));
    EXPECT_EQ(e.windowEnd(), local(2026, 5, 5, 12, 15));
    ASSERT_EQ(recentrages.count(), 1);
    EXPECT_DOUBLE_EQ(recentrages.front().front().toDouble(), 1.25 * 340 - 90);
    EXPECT_EQ(executeur_->recues(), n) << "the clock sends nothing";

    // A tick while hidden runs when the tab shows again.
    e.setProperty("ongletVisible", false);
    maintenant_ = local(2026, 5, 5, 10, 30);
    temps_->avancer(30s);
    EXPECT_EQ(e.windowStart(), local(2026, 5, 4, 23, 0));
    e.setProperty("ongletVisible", true);
    e.ongletReapparu();
    EXPECT_EQ(e.windowStart(), local(2026, 5, 5, 9, 30));
}

TEST_F(EtatDuGuideTest, EtatsSansGuideUtilisableEtVerificationsEnFond)
{
    // A guide ending while the page is open: out of date at the next tick, without a request.
    {
        GuidePageState &e = ouverte();
        ASSERT_EQ(e.forme(), u"grille");
        const qsizetype n = executeur_->recues();
        maintenant_ = maintenant_.addSecs(16 * 3600);
        temps_->avancer(30s);
        EXPECT_EQ(e.forme(), u"perime");
        EXPECT_FALSE(e.finEnClair().isEmpty());
        EXPECT_EQ(executeur_->recues(), n);
        etat_.reset();
    }
    // No programme, no error: in preparation; a stored error: failed download.
    c().executer(QStringLiteral("DELETE FROM epg;"));
    memoire_->dernierGuide.reset();
    {
        GuidePageState &e = ouverte();
        EXPECT_EQ(e.forme(), u"preparation");
        etat_.reset();
    }
    // A guide received whose programmes had all ended kept none: out of date,
    // at the last end it held, rather than still on its way.
    const qint64 source = c().valeur(QStringLiteral("SELECT MIN(id) FROM sources;"))->entier();
    db_->setKv(cleDeLaFinPerimee(source), QString::number(maintenant_.addDays(-400).toSecsSinceEpoch()));
    {
        GuidePageState &e = ouverte();
        EXPECT_EQ(e.forme(), u"perime");
        EXPECT_TRUE(e.finEnClair().contains(QString::number(maintenant_.addDays(-400).date().year())))
            << e.finEnClair().toStdString();
        etat_.reset();
    }
    db_->supprimerKv(cleDeLaFinPerimee(source));
    db_->setKv(QStringLiteral("epg_error"), QStringLiteral("Le téléchargement du guide a échoué."));
    GuidePageState &e = ouverte();
    EXPECT_EQ(e.forme(), u"erreur");

    // Without a guide, the state is checked at the first rebuild 3 s after the answer.
    qsizetype n = executeur_->recues();
    temps_->avancer(2s);
    e.construire();
    EXPECT_EQ(executeur_->recues(), n);
    temps_->avancer(1s);
    e.construire();
    ASSERT_EQ(executeur_->recues(), n + 1);
    EXPECT_EQ(executeur_->file(n), u"guide.etat");
    EXPECT_FALSE(demande(n)->avecListes);
    EXPECT_EQ(demande(n)->limite, 0);
    // One at a time.
    e.construire();
    EXPECT_EQ(executeur_->recues(), n + 1);
    // An empty answer restarts the wait.
    executeur_->abandonner(n);
    finirLeTour();
    e.construire();
    EXPECT_EQ(executeur_->recues(), n + 1);

    // A guide arrives (an import raised the catalogue version): checked at once, then the lists.
    db_->supprimerKv(QStringLiteral("epg_error"));
    servirGuide(guide(maintenant_.addSecs(-3600), maintenant_.addSecs(14 * 3600)));
    ASSERT_FALSE(importer());
    ++version_;
    e.construire();
    ASSERT_EQ(executeur_->recues(), n + 2);
    repondre(n + 1);
    ASSERT_EQ(executeur_->recues(), n + 3);
    EXPECT_EQ(executeur_->file(n + 2), u"guide.listes");
    repondre(n + 2);
    EXPECT_EQ(e.forme(), u"grille");

    // With a guide, every 60 s at most.
    n = executeur_->recues();
    temps_->avancer(59s);
    e.construire();
    EXPECT_EQ(executeur_->recues(), n);
    temps_->avancer(1s);
    e.construire();
    EXPECT_EQ(executeur_->recues(), n + 1);
}

TEST_F(EtatDuGuideTest, AutreProfilEtAutreSourceActive)
{
    GuidePageState &e = ouverte();
    ASSERT_EQ(e.forme(), u"grille");
    // Another profile while the tab was hidden: the loading state, then the new data.
    regard_ = QStringLiteral("2|0");
    e.ongletReapparu();
    EXPECT_EQ(e.forme(), u"chargement");
    EXPECT_FALSE(e.donnees());
    const qsizetype n = executeur_->recues();
    EXPECT_TRUE(demande(n - 1)->choisirOuverture);
    repondre(n - 1);
    EXPECT_EQ(e.forme(), u"grille");
    ASSERT_TRUE(memoire_->guide(regard_));

    // A state check that finds another active source asks the lists again, choosing the category.
    temps_->avancer(60s);
    e.construire();
    const qsizetype m = executeur_->recues();
    ASSERT_EQ(executeur_->file(m - 1), u"guide.etat");
    DonneesGuide autre = e.donnees()->avecEtat(*e.donnees());
    autre.sourceActive = sourceId_ + 1;
    executeur_->repondreAvec<DemandeGuide>(m - 1, autre);
    finirLeTour();
    ASSERT_EQ(executeur_->recues(), m + 1);
    EXPECT_EQ(executeur_->file(m), u"guide.listes");
    EXPECT_TRUE(demande(m)->choisirOuverture);
}

TEST_F(EtatDuGuideTest, RelanceParLImportReel)
{
    c().executer(QStringLiteral("DELETE FROM epg;"));
    db_->setKv(QStringLiteral("epg_error"), QStringLiteral("Le téléchargement du guide a échoué."));
    GuidePageState &e = ouverte();
    ASSERT_EQ(e.forme(), u"erreur");

    // A failing download: nothing shown, one log line without the address.
    servirGuide("<html>panne</html>", 500);
    const int version = version_;
    e.retryEpg();
    EXPECT_TRUE(e.relanceEnCours());
    e.retryEpg();
    EXPECT_EQ(relances_, 1) << "a retry while one runs";
    ASSERT_TRUE(attendre([&] { return !e.relanceEnCours(); }, 30000));
    EXPECT_EQ(version_, version + 1);
    EXPECT_TRUE(messages_.isEmpty());
    const QStringList echec = lignes(QStringLiteral("guide: relance sans suite"));
    ASSERT_EQ(echec.size(), 1);
    EXPECT_TRUE(echec.front().contains(QStringLiteral("source %1").arg(sourceId_)));
    EXPECT_TRUE(echec.front().contains(QStringLiteral("127.0.0.1")));
    for (const QString &ligne : journalDuTest()) {
        EXPECT_FALSE(ligne.contains(QStringLiteral("password="))) << ligne.toStdString();
        EXPECT_FALSE(ligne.contains(QStringLiteral("s3cret"))) << ligne.toStdString();
    }

    // A good download: the lists are asked again and the guide shows.
    db_->supprimerKv(QStringLiteral("epg_error"));
    servirGuide(guide(maintenant_.addSecs(-3600), maintenant_.addSecs(14 * 3600)));
    e.retryEpg();
    ASSERT_TRUE(attendre([&] { return !e.relanceEnCours(); }, 30000));
    EXPECT_EQ(version_, version + 2);
    const qsizetype n = executeur_->recues();
    EXPECT_EQ(executeur_->file(n - 1), u"guide.listes");
    repondre(n - 1);
    EXPECT_EQ(e.forme(), u"grille");
}

TEST_F(EtatDuGuideTest, FeuilleRattrapageEtLecture)
{
    GuidePageState &e = ouverte();
    // Row 0 is channel 0 (c0, no catch-up) ... find an odd channel: catch-up one day.
    int rangReplay = -1;
    int rangSans = -1;
    for (int r = 0; r < 24; ++r) {
        const Channel &c = e.donnees()->chaines[std::size_t(r)];
        if (!c.epgId)
            continue;
        if (c.archive == 1 && rangReplay < 0)
            rangReplay = r;
        if (c.archive == 0 && rangSans < 0)
            rangSans = r;
    }
    ASSERT_GE(rangReplay, 0);
    ASSERT_GE(rangSans, 0);
    const Channel chaine = e.donnees()->chaines[std::size_t(rangReplay)];
    // The window reaches back to the guide's first programme, four hours ago:
    // the row is read again for it.
    EXPECT_EQ(e.windowStart(), maintenant_.addSecs(-4 * 3600));
    ASSERT_TRUE(e.enMemoire(chaine, rangReplay));
    finirLeTour();
    for (qsizetype i = 0; i < executeurMemoire_->recues(); ++i)
        if (executeurMemoire_->demande<DemandeProgrammesDuGuide>(i))
            executeurMemoire_->repondre(i);
    finirLeTour();
    const MemoireDuDirect::Programmes p = e.enMemoire(chaine, rangReplay);
    ASSERT_TRUE(p);
    // A programme over (the grid starts an hour before now), the one that ends
    // exactly now (the clock stands on a half hour) and the one on air.
    int passe = -1;
    int finissant = -1;
    int enCours = -1;
    for (int i = 0; i < int(p->size()); ++i) {
        if ((*p)[std::size_t(i)].stop < maintenant_ && passe < 0)
            passe = i;
        if ((*p)[std::size_t(i)].stop == maintenant_)
            finissant = i;
        if ((*p)[std::size_t(i)].isNow(maintenant_))
            enCours = i;
    }
    ASSERT_GE(passe, 0);
    ASSERT_GE(finissant, 0);
    ASSERT_GE(enCours, 0);
    // Its stop is not before now yet: no replay until the next instant.
    EXPECT_FALSE(e.feuille(rangReplay, finissant).replay);
    const FeuilleDuProgramme f = e.feuille(rangReplay, passe);
    EXPECT_TRUE(f.trouvee);
    EXPECT_TRUE(f.replay);
    EXPECT_TRUE(f.description.startsWith(u"Un programme "));
    const FeuilleDuProgramme direct = e.feuille(rangReplay, enCours);
    EXPECT_FALSE(direct.replay);
    EXPECT_TRUE(direct.info.endsWith(u" · En cours"));
    EXPECT_FALSE(e.feuille(rangSans, passe).replay);
    EXPECT_FALSE(e.feuille(rangReplay, -1).trouvee);

    e.revoir(rangReplay, passe);
    ASSERT_EQ(lues_.size(), 1u);
    const QString adresse = lues_.back().url;
    EXPECT_TRUE(adresse.contains(QStringLiteral("/streaming/timeshift.php?username="))) << adresse.toStdString();
    const QDateTime debut = (*p)[std::size_t(passe)].start.toLocalTime();
    EXPECT_TRUE(adresse.contains(QStringLiteral("&start=") + debut.toString(QStringLiteral("yyyy-MM-dd:HH-mm"))))
        << adresse.toStdString();
    for (const QString &ligne : journalDuTest())
        EXPECT_FALSE(ligne.contains(QStringLiteral("timeshift")) || ligne.contains(QStringLiteral("s3cret")))
            << ligne.toStdString();

    // Playing a channel live remembers its category.
    e.jouerChaine(rangReplay);
    ASSERT_EQ(lues_.size(), 2u);
    EXPECT_FALSE(lues_.back().url.contains(QStringLiteral("timeshift")));
    EXPECT_EQ(retenues_, QStringList{*chaine.catId});

    // A source gone from the data cannot be played.
    Channel perdue = chaine;
    perdue.sourceId = sourceId_ + 50;
    e.playChannel(perdue);
    EXPECT_EQ(lues_.size(), 2u);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.front(), u"Ce panel n'est plus accessible — Réglages > Sources");
}

} // namespace

#include "etat_du_guide_test.moc"
