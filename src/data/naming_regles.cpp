// The small text rules built on the title rules: search fold and its recipe
// stamp, saga keys, category labels, episode titles, separator channel names.
#include "data/naming.h"

#include "core/fnv1a.h"
#include "data/models.h"
#include "data/naming_interne.h"
#include "data/nom_de_rayon.h"
#include "data/prefixe_fournisseur.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <optional>

namespace quelso {

using nommage::motifs;

namespace {

// The program's own fold table (not a Unicode decomposition): what is not
// here, apart from combining marks, stays as lower-casing left it.
struct LigneDePli {
    const char16_t *lettres;
    const char16_t *par;
};
constexpr LigneDePli kTableDePli[] = {
    {u"àáâãäåāăą", u"a"}, {u"çćč", u"c"},      {u"èéêëēėęě", u"e"}, {u"ìíîïīį", u"i"},
    {u"ñńň", u"n"},       {u"òóôõöøōő", u"o"}, {u"ùúûüūůű", u"u"},  {u"ýÿ", u"y"},
    {u"šś", u"s"},        {u"žźż", u"z"},      {u"œ", u"oe"},       {u"æ", u"ae"},
    {u"ß", u"ss"},
};
constexpr char16_t kPremierPli = 0xDF;
constexpr char16_t kDernierPli = 0x17E;

const std::array<const char16_t *, kDernierPli - kPremierPli + 1> &remplacementsDePli()
{
    static const auto table = [] {
        std::array<const char16_t *, kDernierPli - kPremierPli + 1> t{};
        for (const LigneDePli &l : kTableDePli)
            for (const char16_t *c = l.lettres; *c; ++c)
                t[*c - kPremierPli] = l.par;
        return t;
    }();
    return table;
}

bool estMarqueCombinante(char32_t c)
{
    return c >= 0x300 && c <= 0x36F;
}

void ajouterPlie(QString &out, char32_t c)
{
    if (estMarqueCombinante(c))
        return;
    if (c >= kPremierPli && c <= kDernierPli) {
        if (const char16_t *par = remplacementsDePli()[c - kPremierPli]) {
            out += QStringView(par);
            return;
        }
    }
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

const QSet<QString> &motsVidesDeSaga()
{
    static const QSet<QString> mots = [] {
        QSet<QString> s;
        for (const char16_t *m : {u"le",   u"la",    u"les",    u"l",       u"un",     u"une",  u"des",
                                  u"du",   u"de",    u"d",      u"et",      u"the",    u"a",    u"an",
                                  u"of",   u"and",   u"film",   u"films",   u"movie",  u"saison", u"saga",
                                  u"partie", u"part", u"vol",   u"volume",  u"chapitre", u"chapter"})
            s.insert(QString::fromUtf16(m));
        return s;
    }();
    return mots;
}

// Category labels: each word (run of letters and digits of any script) is
// rewritten on its own; what stands between words stays.
QString casseDeRayon(const QString &libelle)
{
    QString out;
    qsizetype pos = 0;
    bool premier = true;
    motifs().motDeRayon.parcourir(libelle, [&](const CorrespondanceEcma &m) {
        out += QStringView(libelle).sliced(pos, m.debut() - pos);
        pos = m.fin();
        const QStringView v = m.vue();
        if (std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() < 0x80; })
            && (nommage::contientChiffreAscii(v)
                || std::any_of(v.begin(), v.end(), [](QChar c) { return c >= u'a' && c <= u'z'; })
                || std::none_of(v.begin(), v.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; }))) {
            // An ASCII word with a digit, a lower-case letter or no letter
            // stays as written (the first test below, without copies).
            out += v;
            premier = false;
            return;
        }
        if (std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            // An ASCII word in capitals: the same tests as below, on a
            // lower-cased copy on the stack (no listed word is longer).
            char16_t bas[6];
            QString k;
            if (v.size() <= 6) {
                for (qsizetype i = 0; i < v.size(); ++i)
                    bas[i] = char16_t(v[i].unicode() | 0x20);
                k = QString::fromRawData(reinterpret_cast<const QChar *>(bas), v.size());
            }
            const QString w = QString::fromRawData(v.data(), v.size());
            if (!k.isNull() && nommage::petitsMots().contains(k)) {
                out += premier ? nommage::premiereMajuscule(QString(k.constData(), k.size()))
                               : QString(k.constData(), k.size());
            } else if (!k.isNull() && nommage::motsCourtsDeTitre().contains(k)) {
                out += nommage::premiereMajuscule(QString(k.constData(), k.size()));
            } else if (w.size() < 4 || estSigleConnu(w)) {
                out += v;
            } else {
                out += nommage::premiereMajuscule(v.toString().toLower());
            }
            premier = false;
            return;
        }
        const QString w = v.toString();
        const QString k = minusculesEcma(w);
        QString mot = w;
        if (w != w.toUpper() || w == k || nommage::contientChiffreAscii(w)) {
            // lower-case letters, no cased letter, or a digit: as written
        } else if (nommage::petitsMots().contains(k)) {
            mot = premier ? nommage::premiereMajuscule(k) : k;
        } else if (nommage::motsCourtsDeTitre().contains(k)) {
            mot = nommage::premiereMajuscule(k);
        } else if (w.size() < 4 || estSigleConnu(w)) {
            // an acronym stays in capitals
        } else {
            mot = nommage::premiereMajuscule(k);
        }
        out += mot;
        premier = false;
    });
    out += QStringView(libelle).sliced(pos);
    return out;
}

// The pattern that removes a series name opening an episode title, kept for
// the last series asked (episodes come series by series).
const RegexEcma &nomDeSerieEnTete(QStringView nomDeSerie)
{
    struct Memoire {
        QString nom;
        std::optional<RegexEcma> motif;
    };
    thread_local Memoire memoire;
    if (!memoire.motif || memoire.nom != nomDeSerie) {
        const QString motif = u"^\\s*" + RegexEcma::echapper(nomDeSerie) + u"\\s*[:\\-–·|]*\\s*";
        memoire.motif.emplace(motif, OptionsEcma{.casse = true});
        memoire.nom = nomDeSerie.toString();
    }
    return *memoire.motif;
}

} // namespace

QString foldForSearch(QStringView texte)
{
    QString out;
    out.reserve(texte.size());
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const char16_t u = texte[i].unicode();
        if (u < 0x80) {
            out += QChar(char16_t(u >= 'A' && u <= 'Z' ? u + 32 : u));
            continue;
        }
        // A capital sigma lower-cases by the letters around it ("ς" at the end
        // of a word): such a text is lower-cased whole first.
        if (u == 0x03A3)
            return foldForSearch(nommage::minusculesDeCle(texte));
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < texte.size() && texte[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(u, texte[++i].unicode());
        if (c == 0x130) {
            // The lower case of keys: a plain "i" (see minusculesDeCle).
            out += QLatin1Char('i');
            continue;
        }
        ajouterPlie(out, QChar::toLower(c));
    }
    return out;
}

QString empreinteRecette(const QList<QPair<QString, QString>> &table)
{
    // Keys in code-unit order, so that the order of the table does not count.
    QList<QPair<QString, QString>> lignes = table;
    std::sort(lignes.begin(), lignes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QString texte;
    for (const auto &[lettre, par] : lignes)
        texte += lettre + u'>' + par + u'|';
    texte += u"comb:768-879";
    return QStringLiteral("%1").arg(fnv1a32(texte), 8, 16, QLatin1Char('0'));
}

QList<QPair<QString, QString>> tableDePli()
{
    QList<QPair<QString, QString>> table;
    for (const LigneDePli &l : kTableDePli)
        for (const char16_t *c = l.lettres; *c; ++c)
            table.append({QString(QChar(*c)), QString::fromUtf16(l.par)});
    return table;
}

QString empreinteRecette()
{
    return empreinteRecette(tableDePli());
}

const QString &kFoldRecette()
{
    static const QString recette = QStringLiteral("v2.") + empreinteRecette();
    return recette;
}

std::optional<QString> qualityLabel(const VodItem &film)
{
    const QString v = film.versionLabel.value_or(QString()).toUpper();
    const auto contient = [&v](const char16_t *mot) { return v.contains(QStringView(mot)); };
    if (contient(u"4K") || contient(u"UHD") || contient(u"2160"))
        return QStringLiteral("4K");
    if (contient(u"FHD"))
        return QStringLiteral("FHD");
    if (contient(u"1080"))
        return QStringLiteral("1080p");
    if (contient(u"720") || contient(u"HD"))
        return QStringLiteral("HD");
    const QString conteneur = film.container.value_or(QString()).toUpper();
    if (conteneur.isEmpty())
        return std::nullopt;
    return conteneur;
}

std::optional<QString> cleDeSaga(QStringView titre)
{
    // The pieces of the fold split on /[^a-z0-9]+/ are its runs of ASCII
    // lower-case letters and digits: only the first two useful ones are read.
    const QString plie = foldForSearch(titre);
    QStringList mots;
    for (qsizetype i = 0; i < plie.size() && mots.size() < 2;) {
        const auto garde = [&plie](qsizetype k) {
            const char16_t u = plie[k].unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        };
        if (!garde(i)) {
            ++i;
            continue;
        }
        qsizetype fin = i;
        while (fin < plie.size() && garde(fin))
            ++fin;
        // A view of the fold for the look-up: a title of stop words is not
        // copied word by word.
        const QString m = QString::fromRawData(plie.constData() + i, fin - i);
        if (!motsVidesDeSaga().contains(m))
            mots.append(QString(m.constData(), m.size()));
        i = fin;
    }
    if (mots.size() < 2)
        return std::nullopt;
    const QString cle = mots[0] + u' ' + mots[1];
    if (cle.size() < 8 || motifs().chiffresEtBlancs.trouve(cle))
        return std::nullopt;
    return cle;
}

std::optional<QString> groupKeyWithoutYear(QStringView cle)
{
    if (const CorrespondanceEcma m = motifs().groupKeyYear.chercher(cle))
        return m.texte(1);
    return std::nullopt;
}

bool isSeparatorChannelName(QStringView nom)
{
    const auto &m = motifs();
    const QStringView n = trimEcma(nom);
    if (n.isEmpty())
        return true;
    if (m.sepRun.trouve(n) || m.vodToken.trouve(n))
        return true;
    // Content is a Latin letter or digit as before, or a letter or digit of
    // any other script: "Первый канал" or "中央电视台" are channels.
    return !m.hasAlphaNum.trouve(n) && !m.lettreOuChiffre.trouve(n);
}

std::optional<QString> cleanEpisodeTitle(QStringView titre, QStringView nomDeSerie)
{
    const auto &m = motifs();
    QString t = reparerBarre(retirerInvisibles(titre));
    if (const auto fin = providerPrefix(t))
        t.remove(0, *fin);
    if (!nomDeSerie.isEmpty())
        t = nomDeSerieEnTete(nomDeSerie).remplacerPremier(t, u"");
    t = m.marqueEpisode.remplacerTout(t, u" ");
    t = m.qualityTokens.remplacerTout(t, u" ");
    t.replace(u'|', u' ');
    t = m.crochetsVides.remplacerTout(t, u" ");
    // A bracket holding nothing but a year is the series' year, left behind
    // when the series name was taken off ("Le Phare (2004) - S01E01").
    t = m.bracketedYear.remplacerTout(t, u" ");
    const QString r =
        trimEcma(nommage::sansRebutAuxBords(trimEcma(reduireBlancsEcma(t)))).toString();
    if (r.isEmpty() || minusculesEcma(r) == minusculesEcma(nomDeSerie))
        return std::nullopt;
    return r;
}

QString libelleDeRayon(QStringView nom)
{
    const auto &m = motifs();
    const QString texte = trimEcma(reparerBarre(retirerInvisibles(nom))).toString();
    QString libelle = texte;
    if (const auto fin = providerPrefix(texte); fin && *fin < texte.size()) {
        const QStringView tete = QStringView(texte).first(*fin);
        const QStringView reste = QStringView(texte).sliced(*fin);
        QStringList qualites;
        for (const CorrespondanceEcma &q : m.qualiteDeRayon.toutes(tete))
            qualites.append(q.texte());
        if (qualites.isEmpty()) {
            libelle = reste.toString();
        } else {
            // The prefix's quality tags stay in front, with its closing
            // separator when it is a bar, hyphen, colon or bullet.
            const QStringView teteNette = trimEcma(tete);
            const QChar dernier = teteNette.isEmpty() ? QChar() : teteNette.back();
            const QString lien = QStringView(u"|-:•").contains(dernier) ? u' ' + QString(dernier) + u' '
                                                                       : QStringLiteral(" ");
            libelle = qualites.join(u' ') + lien + reste;
        }
    }
    libelle = trimEcma(nommage::sansRebutAuxBords(trimEcma(reduireBlancsEcma(libelle)))).toString();
    if (libelle.isEmpty())
        libelle = trimEcma(nommage::sansRebutAuxBords(texte)).toString();
    if (libelle.isEmpty())
        return trimEcma(nom).toString();
    return casseDeRayon(libelle);
}

QString nomEntierDeRayon(QStringView nom)
{
    const QString texte = trimEcma(reduireBlancsEcma(reparerBarre(retirerInvisibles(nom)))).toString();
    return texte.isEmpty() ? trimEcma(nom).toString() : casseDeRayon(texte);
}

bool estSigleConnu(const QString &mot)
{
    // Acronyms of five letters or more that read as such: a category "VOSTFR"
    // is no word to tame into "Vostfr".
    static const QSet<QString> longs = {QStringLiteral("VOSTFR"), QStringLiteral("VOSTA"), QStringLiteral("SUBFR"),
                                        QStringLiteral("WEBDL"),  QStringLiteral("WEBRIP"), QStringLiteral("BDRIP"),
                                        QStringLiteral("DVDRIP")};
    return siglesConnus().contains(mot) || longs.contains(mot) || etiquettesApprises().contains(mot);
}

const QSet<QString> &siglesConnus()
{
    static const QSet<QString> sigles = [] {
        QSet<QString> s;
        const RegexEcma court(u"^[A-Z0-9]{2,4}$");
        for (QStringView e : etiquettesIntegrees().split(u'|'))
            if (court.trouve(e))
                s.insert(e.toString());
        for (const char16_t *mot :
             {u"4k",      u"uhd",     u"2160p",  u"1080p",      u"720p",    u"fhd",     u"hd",
              u"sd",      u"hevc",    u"h265",   u"h264",       u"x265",    u"x264",    u"hdr",
              u"hdr10",   u"dolby",   u"vision", u"atmos",      u"10bit",   u"multi",   u"vostfr",
              u"vosta",   u"vost",    u"vff",    u"vfq",        u"vf",      u"vf2",     u"truefrench",
              u"french",  u"eng",     u"english", u"subfr",     u"subbed",  u"webdl",   u"webrip",
              u"bluray",  u"bdrip",   u"dvdrip", u"hdtv",       u"hdlight", u"remux",   u"imax",
              u"extended", u"unrated", u"integrale", u"saison", u"season",  u"netflix", u"dsnp",
              u"disney",  u"amzn",    u"pmtp",   u"paramount",  u"adn"}) {
            const QString m = QString::fromUtf16(mot);
            if (m.size() <= 4)
                s.insert(m.toUpper());
        }
        return s;
    }();
    return sigles;
}

} // namespace quelso
