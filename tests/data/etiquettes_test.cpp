// labels: unit db
// Learned provider labels: the head zone of a title, the learning rule with
// its three signs and its floors, and the stored list on a real catalogue file.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/naming.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <functional>

using namespace quelso;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> std_(const QStringList &l)
{
    std::vector<std::string> out;
    for (const QString &s : l)
        out.push_back(s.toStdString());
    return out;
}

QStringList serie(const QString &modele, int n, int depuis = 1)
{
    QStringList out;
    for (int i = depuis; i < depuis + n; ++i)
        out.append(modele.arg(i));
    return out;
}

} // namespace

TEST(ZoneDeTete, AtomesConfirmesEtReste)
{
    struct Cas {
        const char16_t *titre;
        const char16_t *reste;
        std::vector<std::string> atomes;
    };
    const Cas cas[] = {
        {u"|ZQ| Le Titre", u"Le Titre", {"ZQ"}},
        {u"  [FR] Le Titre", u"Le Titre", {"FR"}},
        {u"FR: Le Titre", u"Le Titre", {"FR"}},
        {u"FR - Le Titre", u"FR - Le Titre", {}},            // a dash alone confirms nothing
        {u"FR - VF: Le Titre", u"Le Titre", {"FR", "VF"}},   // a later closer confirms both
        {u"[FR] [VOSTFR] Titre", u"Titre", {"FR", "VOSTFR"}},
        {u"|FR| fr: Titre", u"Titre", {"FR"}},              // case-insensitive duplicates
        {u"[NF 4K] Titre", u"Titre", {"NF", "4K"}},
        {u"[A B C] Titre", u"A B C] Titre", {}},            // three words end the zone (after its opener)
        {u"[ABCDEFG] Titre", u"ABCDEFG] Titre", {}},       // seven letters: no atom
        {u"[Un groupe trop long] Titre", u"Un groupe trop long] Titre", {}},
        {u"12: Titre", u"12: Titre", {}},                   // no letter
        {u"\u200B|ZQ|\u00AD Titre", u"Titre", {"ZQ"}},      // invisibles removed first
        {u"|ZQ| \"FR\": Titre", u"Titre", {"ZQ", "FR"}},    // quotes at the edges dropped
        {u"Titre sans tete", u"Titre sans tete", {}},
        {u"", u"", {}},
    };
    for (const Cas &k : cas) {
        const ZoneDeTete z = zoneDeTete(QString::fromUtf16(k.titre));
        EXPECT_EQ(z.reste, QString::fromUtf16(k.reste)) << QString::fromUtf16(k.titre).toStdString();
        EXPECT_EQ(std_(z.atomes), k.atomes) << QString::fromUtf16(k.titre).toStdString();
    }
    EXPECT_EQ(std_(zoneDeTete(u"[FR] [VF] Titre", true).atomes), std::vector<std::string>{"FR"});
}

TEST(ZoneDeTete, CleDeCorps)
{
    EXPECT_EQ(cleDeCorps(u"Le Titre S01E02"), QStringLiteral("le titre"));
    EXPECT_EQ(cleDeCorps(u"L'Été — meurtrier !"), QStringLiteral("l été meurtrier"));
    EXPECT_EQ(cleDeCorps(u"S01 E02"), QString());
    EXPECT_EQ(cleDeCorps(u"1984"), QString()); // no letter
    EXPECT_EQ(cleDeCorps(u"Up"), QString());   // too short
    // The one case rule of keys: "İ" is a plain "i".
    EXPECT_EQ(cleDeCorps(u"BİR İZ"), QStringLiteral("bir iz"));
}

TEST(Apprentissage, UneMarqueDuCatalogueEntier)
{
    QStringList titres = serie(QStringLiteral("|ZQ| Un titre %1"), 300);
    titres.append(serie(QStringLiteral("Autre chose %1"), 100));
    const EtiquettesApprises a = apprendreEtiquettes({}, titres);
    EXPECT_EQ(a.titres, 400);
    EXPECT_EQ(a.barre, 25);
    EXPECT_EQ(std_(a.etiquettes), std::vector<std::string>{"ZQ"});
    EXPECT_EQ(a.raisons.value(QStringLiteral("ZQ")), QStringLiteral("catalogue"));
}

TEST(Apprentissage, LesSeuilsEtLesSignes)
{
    // Written in mixed case in most titles: a total of 100 is needed.
    {
        QStringList t = serie(QStringLiteral("[Zq] Film %1"), 30);
        t.append(serie(QStringLiteral("Film seul %1"), 30));
        EXPECT_TRUE(apprendreEtiquettes({}, t).etiquettes.isEmpty());
    }
    // Standing as a word inside more than a quarter as many rests as heads.
    for (const int dansLeReste : {10, 11}) {
        QStringList t = serie(QStringLiteral("|QX| Le QX retour %1"), dansLeReste);
        t.append(serie(QStringLiteral("|QX| Film %1"), 40 - dansLeReste, 100));
        t.append(serie(QStringLiteral("Autre %1"), 20));
        EXPECT_EQ(apprendreEtiquettes({}, t).etiquettes.size(), dansLeReste == 10 ? 1 : 0) << dansLeReste;
    }
    // A mark opening category names lowers its floor to 25 and says "rayon";
    // it still needs a sign: here the same rests stand without a head.
    {
        QStringList t = serie(QStringLiteral("[KX] Nom %1"), 30);
        t.append(serie(QStringLiteral("Nom %1"), 30));
        t.append(serie(QStringLiteral("Remplissage numero %1"), 4940));
        const EtiquettesApprises sans = apprendreEtiquettes({}, t);
        EXPECT_EQ(sans.barre, 50);
        EXPECT_TRUE(sans.etiquettes.isEmpty());
        const EtiquettesApprises avec = apprendreEtiquettes({QStringLiteral("[KX] Films"), QStringLiteral("Drames")}, t);
        EXPECT_EQ(std_(avec.etiquettes), std::vector<std::string>{"KX"});
        EXPECT_EQ(avec.raisons.value(QStringLiteral("KX")), QStringLiteral("corps partages+rayon"));
    }
    // Two combinations seen five times or more: recombined marks.
    {
        QStringList t = serie(QStringLiteral("[AB] [VF] Un %1"), 20);
        t.append(serie(QStringLiteral("[AB] [VO] Deux %1"), 20));
        t.append(serie(QStringLiteral("Reste %1"), 60));
        const EtiquettesApprises a = apprendreEtiquettes({}, t);
        EXPECT_EQ(std_(a.etiquettes), (std::vector<std::string>{"AB"}));
        EXPECT_EQ(a.raisons.value(QStringLiteral("AB")), QStringLiteral("recombinaison"));
    }
    // No title at all.
    EXPECT_EQ(apprendreEtiquettes({}, {}).barre, 25);
}

// A catalogue's titles are counted by runs side by side: the signs of a
// label found far apart in the list (a body under its head at the start and
// bare at the end, two combinations at both ends) count as in one pass.
TEST(Apprentissage, UneGrandeListeCompteeParMorceaux)
{
    QStringList t = serie(QStringLiteral("[KX] Nom %1"), 450);
    t.append(serie(QStringLiteral("[AB] [VF] Un %1"), 450));
    t.append(serie(QStringLiteral("Remplissage numero %1"), 38200));
    t.append(serie(QStringLiteral("Nom %1"), 450));
    t.append(serie(QStringLiteral("[AB] [VO] Deux %1"), 450));
    const EtiquettesApprises a = apprendreEtiquettes({}, t);
    EXPECT_EQ(a.titres, 40000);
    EXPECT_EQ(a.barre, 400);
    EXPECT_EQ(std_(a.etiquettes), (std::vector<std::string>{"AB", "KX"}));
    EXPECT_EQ(a.raisons.value(QStringLiteral("AB")), QStringLiteral("recombinaison"));
    EXPECT_EQ(a.raisons.value(QStringLiteral("KX")), QStringLiteral("corps partages"));

    // The same titles in another order, the runs cut elsewhere.
    QStringList melange;
    for (int pas = 0; pas < 7; ++pas)
        for (qsizetype i = pas; i < t.size(); i += 7)
            melange.append(t.at(i));
    const EtiquettesApprises b = apprendreEtiquettes({}, melange);
    EXPECT_EQ(std_(b.etiquettes), std_(a.etiquettes));
    EXPECT_EQ(b.raisons, a.raisons);
}

// An import keeps what learning read in each title, and the next one reads
// only the titles it does not hold: a day of a catalogue's changes learns
// what a learning of the whole new list learns, signs, floors and reasons.
// Each day starts from what the day before kept; a label's signs come and go
// with the titles added and removed.
TEST(Apprentissage, LesLecturesGardeesApprennentCeQueToutReapprendrait)
{
    QStringList t = serie(QStringLiteral("[KX] Nom %1"), 200);
    t.append(serie(QStringLiteral("[AB] [VF] Un %1"), 300));
    t.append(serie(QStringLiteral("Remplissage numero %1"), 9000));
    t.append(serie(QStringLiteral("Nom %1"), 150));
    t.append(serie(QStringLiteral("[AB] [VO] Deux %1"), 300));
    t.append(serie(QStringLiteral("|QX| Le QX retour %1"), 40));
    const QStringList categories{QStringLiteral("[KX] Films")};
    struct Jour {
        const char *nom;
        std::function<void(QStringList &)> changer;
    };
    const std::vector<Jour> jours{
        {"nothing moved", [](QStringList &) {}},
        {"titles added and removed", [](QStringList &l) {
             l.remove(5, 40);
             l.append(serie(QStringLiteral("Nouveau film %1"), 60));
         }},
        // The bare bodies go: the shared bodies' sign of KX with them.
        {"a sign lost", [](QStringList &l) { l.removeIf([](const QString &x) { return x.startsWith(u"Nom "); }); }},
        // One combination of AB goes, a new head comes in numbers.
        {"a combination lost, a head come",
         [](QStringList &l) {
             l.removeIf([](const QString &x) { return x.startsWith(u"[AB] [VO]"); });
             l.append(serie(QStringLiteral("|ZQ| [VF] Encore %1"), 120));
             l.append(serie(QStringLiteral("|ZQ| [VO] Encore %1"), 120));
         }},
        {"a title listed twice", [](QStringList &l) { l.append(l.at(3)); }},
        {"every title new", [](QStringList &l) {
             for (QString &x : l)
                 x += QStringLiteral(" (2024)");
         }},
    };
    QByteArray lectures;
    for (const Jour &j : jours) {
        SCOPED_TRACE(j.nom);
        const QStringList avant = t;
        j.changer(t);
        QByteArray neuves;
        qsizetype reprises = -1;
        const EtiquettesApprises suivie = apprendreEtiquettes(categories, t, lectures, &neuves, &reprises);
        const EtiquettesApprises entiere = apprendreEtiquettes(categories, t);
        EXPECT_EQ(std_(suivie.etiquettes), std_(entiere.etiquettes));
        EXPECT_EQ(suivie.raisons, entiere.raisons);
        EXPECT_EQ(suivie.titres, entiere.titres);
        EXPECT_EQ(suivie.barre, entiere.barre);
        // Only the titles the day before did not list were read again.
        const QSet<QString> connus(avant.begin(), avant.end());
        const qsizetype attendues =
            lectures.isEmpty() ? 0 : std::count_if(t.begin(), t.end(), [&](const QString &x) { return connus.contains(x); });
        EXPECT_EQ(reprises, attendues);
        lectures = neuves;
    }
    // Bytes of another form, cut short or damaged: every title is read.
    for (const QByteArray &abimees : {QByteArray("x"), lectures.left(lectures.size() / 2), QByteArray(lectures + 'x')}) {
        qsizetype reprises = -1;
        const EtiquettesApprises a = apprendreEtiquettes(categories, t, abimees, nullptr, &reprises);
        EXPECT_EQ(reprises, 0);
        EXPECT_EQ(std_(a.etiquettes), std_(apprendreEtiquettes(categories, t).etiquettes));
    }
}

TEST(Apprentissage, LectureDeLaListeMemorisee)
{
    EXPECT_EQ(std_(EtiquettesApprises::depuisKv(QStringLiteral(" fr, zq ,A,ABCDEFG,4k,12,FR, vf"))),
              (std::vector<std::string>{"FR", "ZQ", "4K", "VF"}));
    EXPECT_TRUE(EtiquettesApprises::depuisKv(std::nullopt).isEmpty());
    EXPECT_TRUE(EtiquettesApprises::depuisKv(QStringLiteral("  ")).isEmpty());
}

namespace {

class Memoire : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        installerEtiquettesApprises({});
    }
    void TearDown() override
    {
        installerEtiquettesApprises({});
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }
    void sources(int n)
    {
        for (int i = 0; i < n; ++i)
            c().executer(QStringLiteral("INSERT INTO sources(name, kind, created_at) VALUES ('s', 'm3u', 0)"));
    }
    std::optional<QString> kv(const QString &cle)
    {
        const auto v = c().valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?"), {cle});
        return v ? v->texteOuRien() : std::nullopt;
    }
    void poserKv(const QString &cle, const QString &valeur)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?)"), {cle, valeur});
    }
    std::vector<std::string> lignes() const { return std_(journal()); }
    static EtiquettesApprises appris(QStringList e)
    {
        EtiquettesApprises a;
        a.etiquettes = e;
        a.titres = 400;
        for (const QString &x : e)
            a.raisons.insert(x, QStringLiteral("catalogue"));
        return a;
    }
    std::unique_ptr<TorvDb> db_;
};

} // namespace

TEST_F(Memoire, FusionStockageInstallationEtLigne)
{
    sources(1);
    poserKv(QStringLiteral("naming_version"), QStringLiteral("8"));
    QStringList titres = serie(QStringLiteral("|ZQ| Un titre %1"), 300);
    titres.append(serie(QStringLiteral("Autre chose %1"), 100));
    memoriserEtiquettes(c(), apprendreEtiquettes({}, titres));
    EXPECT_EQ(kv(QStringLiteral("naming_labels")), QStringLiteral("ZQ"));
    EXPECT_EQ(std_(etiquettesApprises()), std::vector<std::string>{"ZQ"});
    EXPECT_THAT(lignes(), Contains("etiquettes: 1 apprises sur 400 titres (barre 25) - ZQ(catalogue)"));
    // The installed label now leaves the display titles.
    EXPECT_EQ(normalizeTitle(u"|ZQ| Un titre 3").cleanName, QStringLiteral("Un titre 3"));

    // A second subscription brings a new one: merged after the stored ones;
    // with one source only, no re-cleaning is asked.
    memoriserEtiquettes(c(), appris({QStringLiteral("AB")}));
    EXPECT_EQ(kv(QStringLiteral("naming_labels")), QStringLiteral("ZQ,AB"));
    EXPECT_THAT(lignes(), Contains("etiquettes: 1 apprises sur 400 titres (barre 25) - AB(catalogue) (+ 1 d une autre source)"));
    EXPECT_EQ(kv(QStringLiteral("naming_version")), QStringLiteral("8"));

    // Two sources: a label not stored yet asks for the re-cleaning.
    sources(1);
    memoriserEtiquettes(c(), appris({QStringLiteral("CD"), QStringLiteral("ZQ")}));
    EXPECT_EQ(kv(QStringLiteral("naming_labels")), QStringLiteral("ZQ,AB,CD"));
    EXPECT_EQ(kv(QStringLiteral("naming_version")), std::nullopt);
    EXPECT_THAT(lignes(), Contains("etiquettes: CD arrive(nt) d une source neuve, re-nettoyage complet demande au "
                                   "prochain demarrage"));
}

TEST_F(Memoire, PasDeReNettoyageSansListePrecedenteNiAuDelaDe80)
{
    sources(2);
    poserKv(QStringLiteral("naming_version"), QStringLiteral("8"));
    memoriserEtiquettes(c(), appris({QStringLiteral("AB")}));
    EXPECT_EQ(kv(QStringLiteral("naming_version")), QStringLiteral("8")) << "no stored list before";

    QStringList quatreVingts;
    for (int i = 0; i < 80; ++i)
        quatreVingts.append(QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')));
    poserKv(QStringLiteral("naming_labels"), quatreVingts.join(u','));
    memoriserEtiquettes(c(), appris({QStringLiteral("ZZ")}));
    EXPECT_EQ(kv(QStringLiteral("naming_labels")), quatreVingts.join(u','));
    EXPECT_FALSE(etiquettesApprises().contains(QStringLiteral("ZZ")));
}

TEST_F(Memoire, RelectureAuDemarrageEtEchecs)
{
    poserKv(QStringLiteral("naming_labels"), QStringLiteral("zq, AB ,x"));
    chargerEtiquettesMemorisees(c());
    EXPECT_EQ(std_(etiquettesApprises()), (std::vector<std::string>{"AB", "ZQ"})); // installed longest first, then code units
    c().executer(QStringLiteral("DELETE FROM kv WHERE key = 'naming_labels'"));
    chargerEtiquettesMemorisees(c());
    EXPECT_EQ(etiquettesApprises().size(), 2) << "no stored list: nothing changes";

    c().executer(QStringLiteral("ALTER TABLE kv RENAME TO kv_ailleurs"));
    chargerEtiquettesMemorisees(c());
    EXPECT_EQ(etiquettesApprises().size(), 2);
    memoriserEtiquettes(c(), appris({QStringLiteral("CD")}));
    EXPECT_EQ(std_(etiquettesApprises()), std::vector<std::string>{"CD"}) << "the learned labels are installed";
    EXPECT_THAT(lignes(), Contains(HasSubstr("etiquettes: relecture impossible (")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("etiquettes: fusion impossible, kv laissee en place (")));
    EXPECT_THAT(lignes(), Contains("etiquettes: 1 apprises sur 400 titres (barre 25) - CD(catalogue)"));
    ecrireEtiquettes(c(), {QStringLiteral("CD")});
    EXPECT_THAT(lignes(), Contains(HasSubstr("etiquettes: memorisation impossible (")));
}

TEST_F(Memoire, ApprentissageDepuisLaBase)
{
    sources(1);
    c().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (1, 'vod', '1', '[KX] Films')"));
    for (int i = 0; i < 30; ++i) {
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                                    "VALUES (1, ?, ?, 'n', 'k')"),
                     {QString::number(i), QStringLiteral("[KX] Nom %1").arg(i)});
        c().executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key) "
                                    "VALUES (1, ?, ?, 'n', 'k')"),
                     {QString::number(i), QStringLiteral("Nom %1").arg(i)});
    }
    const EtiquettesApprises a = apprendreDepuisLaBase(c());
    EXPECT_EQ(a.titres, 60);
    EXPECT_EQ(std_(a.etiquettes), std::vector<std::string>{"KX"});
    EXPECT_EQ(std_(etiquettesApprises()), std::vector<std::string>{"KX"});
    EXPECT_THAT(lignes(), Contains("etiquettes: 1 apprises sur 60 titres (barre 25) - KX"));
}
