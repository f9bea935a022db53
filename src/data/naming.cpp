/*
 * Turns a provider's raw title into a display name, a version label, a year and a grouping key, so
 * that the versions of one work meet under the same key. normalizeTitle drives the steps: it
 * cleans the text, cuts the provider prefix, lifts out years and tags, then passes the rest
 * through tameShouting and cleDeTitre. Patterns and learned labels are held per thread, so
 * installerEtiquettesApprises affects only the thread that calls it and must run there before
 * titles are normalised. enTranches does this for the threads it starts.
 */
#include "data/naming.h"

#include "data/naming_interne.h"
#include "data/prefixe_fournisseur.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace quelso {

using nommage::motifs;

namespace nommage {

namespace {

QSet<QString> ensembleDeMots(std::initializer_list<const char16_t *> mots)
{
    QSet<QString> out;
    for (const char16_t *m : mots)
        out.insert(QString::fromUtf16(m));
    return out;
}

} // namespace

const Motifs &motifs()
{
    // One set per thread, built at its first use there, so matching needs no lock. The reference
    // must not be handed to another thread or outlive this one.
    thread_local const Motifs m;
    return m;
}

const QSet<QString> &petitsMots()
{
    // tameShouting looks words up after lower-casing them and stripping punctuation, so an entry
    // with a capital or an apostrophe would never match.
    static const QSet<QString> mots =
        ensembleDeMots({u"de",  u"du",  u"des", u"la",  u"le",  u"les",  u"un",   u"une", u"et",
                        u"ou",  u"à",   u"a",   u"au",  u"aux", u"en",   u"sur",  u"dans", u"pour",
                        u"par", u"avec", u"sans", u"the", u"of", u"and", u"d",    u"l"});
    return mots;
}

const QSet<QString> &motsCourtsDeTitre()
{
    // Short words that still take title case: "NUIT" becomes "Nuit", while a word of four letters
    // or fewer found in neither list, such as "USA", keeps its capitals. Entries must be lower
    // case, as above.
    static const QSet<QString> mots = ensembleDeMots({
        u"los", u"las", u"san", u"rio", u"new", u"york", u"top", u"big",
        u"bad", u"max", u"man", u"men", u"war", u"god",  u"kid", u"spy",
        u"ice", u"sky", u"sea", u"red", u"roi", u"reine", u"fin", u"ile",
        u"mer", u"feu", u"nuit", u"jour", u"ete"});
    return mots;
}

QStringView sansRebutAuxBords(QStringView texte)
{
    const auto rebut = [](QChar c) {
        return estBlancEcma(c.unicode()) || QStringView(u"-–—:|•#*").contains(c);
    };
    // Only the ends are trimmed: "- Le Phare |" gives "Le Phare", and text made of separators
    // alone gives an empty view. The result points into the argument, so a caller passing a
    // temporary must copy it within the same expression.
    qsizetype a = 0, b = texte.size();
    while (a < b && rebut(texte[a]))
        ++a;
    while (b > a && rebut(texte[b - 1]))
        --b;
    return texte.sliced(a, b - a);
}

QString premiereMajuscule(const QString &mot)
{
    // first(1) and sliced(1) below need at least one character.
    if (mot.isEmpty())
        return mot;
    return mot.first(1).toUpper() + QStringView(mot).sliced(1);
}

QString minusculesDeCle(QStringView texte)
{
    // "İ" lower-cases to "i" and a combining dot above, as does the "I" and
    // dot that title case makes of it: the dot goes.
    QString t = minusculesEcma(texte);
    // After a removal the index stays put, so a second dot behind the same "i" goes too. A dot
    // after another letter is kept and stepped over, without which the loop would not end.
    for (qsizetype i = t.indexOf(QChar(0x307)); i >= 0; i = t.indexOf(QChar(0x307), i)) {
        if (i > 0 && t[i - 1] == u'i')
            t.remove(i, 1);
        else
            ++i;
    }
    return t;
}

bool contientChiffreAscii(QStringView texte)
{
    return std::any_of(texte.begin(), texte.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString cleLatine(QStringView texte, QStringView retires, bool *lettre)
{
    // The text must already be lower case, since a capital counts as a separator here. A character
    // in `retires` vanishes without a gap, and other rejected ones leave a blank: "l'été - 2" with
    // the apostrophe retired gives "lété 2".
    QString cle;
    cle.reserve(texte.size());
    bool blanc = false;
    bool ascii = false;
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        const bool minuscule = u >= u'a' && u <= u'z';
        if (minuscule || (u >= u'0' && u <= u'9') || (u >= 0xE0 && u <= 0xFF)) {
            // The blank is written only when another kept character follows, so the key never
            // starts or ends with one, nor holds two in a row.
            if (blanc && !cle.isEmpty())
                cle += u' ';
            blanc = false;
            cle += c;
            // Only a to z count as a letter for the caller; digits and accented letters do not.
            ascii = ascii || minuscule;
        } else if (!retires.contains(c)) {
            blanc = true;
        }
    }
    if (lettre)
        *lettre = ascii;
    return cle;
}

} // namespace nommage

namespace {

// The matcher is built from the labels, so any change to `apprises` must also reset `prefixe`, or
// the old labels would go on matching.
struct EtatNommage {
    QStringList apprises;
    std::unique_ptr<PrefixeFournisseur> prefixe; // built at first use
};

EtatNommage &etat()
{
    thread_local EtatNommage e;
    return e;
}

bool estInvisible(char16_t c)
{
    // The soft hyphen, zero-width characters, direction marks and the byte order mark: none shows
    // on screen, yet each would make two identical-looking titles differ.
    return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Step 12: only ASCII letters, digits and U+00E0..U+00FF survive.
QString cleDeTitre(const QString &cleanName)
{
    const auto &m = motifs();
    const QString minuscules = nommage::minusculesDeCle(cleanName);
    // The apostrophes of `m.apostrophes` vanish; the rest is one pass.
    QString cle = nommage::cleLatine(minuscules, u"'`´");
    // A title written without Latin letters ("Матрица 2") would keep only its
    // digits, and unrelated works would share one key: such a title keys on
    // its letters, marks and digits of any script instead. Titles that keep
    // at least one letter keep the key above, since stored keys depend on it.
    if (!m.lettre.trouve(cle) && m.lettre.trouve(cleanName)) {
        // Starts again from the lower-cased name, because `cle` has already lost the letters: for
        // "Матрица 2" it holds only "2", whereas this path gives "матрица 2".
        QString autre = m.apostrophes.remplacerTout(minuscules, u"");
        autre = m.horsDeCleToutesEcritures.remplacerTout(autre, u" ");
        cle = trimEcma(reduireBlancsEcma(autre)).toString();
    }
    return cle;
}

} // namespace

QString retirerInvisibles(QStringView texte)
{
    QString out;
    out.reserve(texte.size());
    for (QChar c : texte)
        if (!estInvisible(c.unicode()))
            out += c;
    return out;
}

QString reparerBarre(QStringView texte)
{
    const CorrespondanceEcma m = motifs().barreCoquille.chercher(texte);
    if (!m)
        return texte.toString();
    // Only group 1, a bar and the text after the match are kept. Whatever stood before group 1 is
    // not carried over, so the pattern has to match from the start of the text.
    return m.vue(1) + u'|' + texte.sliced(m.fin());
}

std::optional<qsizetype> providerPrefix(QStringView texte)
{
    EtatNommage &e = etat();
    // Built on first use and kept for later titles on this thread, until new labels are installed.
    if (!e.prefixe)
        e.prefixe = std::make_unique<PrefixeFournisseur>(e.apprises);
    return e.prefixe->correspondre(texte);
}

void enTranches(std::size_t n, const std::function<void(std::size_t debut, std::size_t fin)> &travail)
{
    constexpr std::size_t kParFilAuMoins = 8192;
    // hardware_concurrency may return 0 when the count is unknown; at least 1 keeps the clamp's
    // upper bound from falling below its lower one.
    const std::size_t coeurs = std::max(1u, std::thread::hardware_concurrency());
    // Two threads need at least 16384 items: 20000 / 8192 gives 2 parts, 10000 gives 1. An empty
    // range also gives 1, so `travail` is then called once with (0, 0).
    const std::size_t parts = std::clamp<std::size_t>(n / kParFilAuMoins, 1, std::min<std::size_t>(coeurs, 4));
    if (parts == 1) {
        travail(0, n);
        return;
    }
    // New threads start with no learned labels, so the caller's are copied here and installed in
    // each. A copy is needed because the function returns a reference to the caller's own
    // per-thread list.
    const QStringList etiquettes = etiquettesApprises();
    // Rounded up so that the parts cover everything: 16385 items in 2 parts give 0 to 8193 and
    // 8193 to 16385, the last one cut short by the min below.
    const std::size_t taille = (n + parts - 1) / parts;
    // Sized before any thread starts and written at one slot per part, so no lock is needed; the
    // slots are read only after the joins.
    std::vector<std::exception_ptr> erreurs(parts);
    std::vector<std::thread> fils;
    fils.reserve(parts - 1);
    for (std::size_t k = 1; k < parts; ++k)
        fils.emplace_back([&, k] {
            // An exception leaving a thread's function would end the program, so it is stored for
            // the caller.
            try {
                installerEtiquettesApprises(etiquettes);
                travail(k * taille, std::min(n, (k + 1) * taille));
            } catch (...) {
                erreurs[k] = std::current_exception();
            }
        });
    // The calling thread does the first part itself. Its exception must wait as well: unwinding
    // past threads not yet joined would end the program.
    try {
        travail(0, taille);
    } catch (...) {
        erreurs[0] = std::current_exception();
    }
    for (std::thread &f : fils)
        f.join();
    // Every part has finished by now. If several failed, the error of the lowest part is thrown
    // and the others are dropped.
    for (const std::exception_ptr &e : erreurs)
        if (e)
            std::rethrow_exception(e);
}

void installerEtiquettesApprises(const QStringList &etiquettes)
{
    QStringList retenues;
    for (const QString &brute : etiquettes) {
        const QString e = trimEcma(brute).toString().toUpper();
        // 2 to 6 capitals and digits with at least one capital: they enter the
        // prefix pattern as they are, so nothing else may pass.
        const bool forme = e.size() >= 2 && e.size() <= 6
                           && std::all_of(e.begin(), e.end(),
                                          [](QChar c) {
                                              return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                                          })
                           && std::any_of(e.begin(), e.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
        // Compared after trimming and upper-casing, so " vf " and "VF" count as one label.
        if (forme && !retenues.contains(e))
            retenues.append(e);
    }
    // Longer labels come first, so that "FRA" is tried before "FR", which also begins it. Equal
    // lengths go in alphabetical order, so the same labels give the same list whatever order they
    // came in.
    std::stable_sort(retenues.begin(), retenues.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    EtatNommage &etatCourant = etat();
    etatCourant.apprises = retenues;
    // Drops the matcher made from the previous labels; the next providerPrefix call on this thread
    // builds a new one.
    etatCourant.prefixe.reset();
}

const QStringList &etiquettesApprises()
{
    return etat().apprises;
}

QString tameShouting(QStringView texte)
{
    const QString s = texte.toString();
    // A single lower-case letter means the title is not shouted, and it is returned untouched.
    if (s != s.toUpper())
        return s;
    // Text without case, such as digits or many non-Latin scripts, equals its own lower case and
    // has nothing to tame. A title of four characters or fewer keeps its capitals.
    if (s == minusculesEcma(s) || s.size() <= 4)
        return s;
    // "LE SEIGNEUR DE LA NUIT" becomes "Le Seigneur de la Nuit": a small word is lowered except in
    // first place, and words holding a digit are skipped.
    QStringList mots = s.split(u' ');
    for (qsizetype i = 0; i < mots.size(); ++i) {
        QString &mot = mots[i];
        if (nommage::contientChiffreAscii(mot))
            continue;
        // Every character of /[^A-Za-z0-9À-ÿ]/ removed.
        QString nu = mot;
        // `nu` serves only for the lookup and the length; punctuation stays in the word itself, so
        // "NUIT," is found as "nuit" and becomes "Nuit,".
        nu.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return !((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                     || (u >= 0xC0 && u <= 0xFF));
        });
        const QString k = minusculesEcma(nu);
        if (nommage::petitsMots().contains(k)) {
            mot = minusculesEcma(mot);
            if (i == 0)
                mot = nommage::premiereMajuscule(mot);
        } else if (nommage::motsCourtsDeTitre().contains(k) || nu.size() > 4) {
            mot = nommage::premiereMajuscule(minusculesEcma(mot));
        }
    }
    return mots.join(u' ');
}

NormalizedTitle normalizeTitle(QStringView title)
{
    const auto &m = motifs();

    // Done before any pattern runs, since an invisible character inside a tag or a year would keep
    // it from matching.
    const QString t = reparerBarre(retirerInvisibles(title));

    // Provider prefix: its pieces become version tags, unless removing it
    // would leave less than two characters.
    QStringList tags;
    QString corps = t;
    if (const auto fin = providerPrefix(t); fin && *fin < t.size() - 1) {
        for (const QString &piece : m.separateursDePrefixe.decouper(QStringView(t).first(*fin))) {
            const QStringView p = trimEcma(piece);
            if (!p.isEmpty())
                tags.append(p.toString());
        }
        corps = t.sliced(*fin);
    }

    std::optional<int> annee;
    if (const CorrespondanceEcma c = m.anneeApresSeparateur.chercher(corps)) {
        annee = c.vue(1).toInt();
        corps.truncate(c.debut());
    }

    QString s = corps;
    s.replace(u'|', u' ');

    // Read before the brackets are stripped below, and it replaces a year already found after a
    // separator.
    if (const CorrespondanceEcma c = m.bracketedYear.chercher(s))
        annee = c.vue(1).toInt();

    s = m.tagsInBrackets.remplacerTout(s, [&](const CorrespondanceEcma &c) {
        QString dedans = c.texte();
        dedans.removeIf([](QChar ch) { return QStringView(u"[](){}").contains(ch); });
        const QStringView inner = trimEcma(dedans);
        // A bracket holding just a year is removed from the title without becoming a version tag.
        if (!inner.isEmpty() && !m.yearToken.trouve(inner))
            tags.append(inner.toString());
        // A space, not nothing, so that the words on either side do not join; runs of blanks are
        // reduced later.
        return QStringLiteral(" ");
    });

    s = m.qualityTokens.remplacerTout(s, [&](const CorrespondanceEcma &c) {
        tags.append(c.texte());
        return QStringLiteral(" ");
    });

    QString b = nommage::sansRebutAuxBords(trimEcma(reduireBlancsEcma(s))).toString();
    // A title made only of tags would be left without a name, so the whole text is taken back,
    // prefix included.
    if (b.isEmpty())
        b = trimEcma(t).toString();

    if (!annee) {
        // A year after a separator that only tags followed ("Le Phare - 2004
        // [VOSTFR]", "Le Phare - 2004 HDR") is the work's year, as it is at
        // the very end: it leaves the title, so that the versions meet.
        if (const CorrespondanceEcma c = m.anneeApresSeparateur.chercher(b)) {
            const QString avant = nommage::sansRebutAuxBords(trimEcma(QStringView(b).first(c.debut()))).toString();
            // When nothing stands before the year, it stays in the name rather than leaving that
            // empty.
            if (!avant.isEmpty()) {
                annee = c.vue(1).toInt();
                b = avant;
            }
        }
    }
    if (!annee) {
        // Unlike the step above, the year is only read: `b` is not cut, so it stays in the
        // displayed name.
        if (const CorrespondanceEcma c = m.trailingYear.chercher(b))
            annee = c.vue(1).toInt();
    }

    NormalizedTitle r;
    r.cleanName = tameShouting(b);
    QString cle = cleDeTitre(r.cleanName);

    QStringList retenues;
    // Tags are compared in upper case with blanks reduced and keep the order in which they were
    // found: "vostfr", "HD", "VOSTFR" give "VOSTFR · HD".
    for (const QString &tag : std::as_const(tags)) {
        const QString u = trimEcma(reduireBlancsEcma(tag.toUpper())).toString();
        if (!u.isEmpty() && !retenues.contains(u))
            retenues.append(u);
    }
    if (!retenues.isEmpty())
        r.versionLabel = retenues.join(u" · ");

    // A name made only of symbols leaves no key; the lower-cased full title stands in, so that
    // unrelated titles of this sort do not all share an empty key.
    if (cle.isEmpty())
        cle = trimEcma(nommage::minusculesDeCle(t)).toString();
    // The year keeps works of the same name apart: "le phare 2004" and "le phare 2019" are two
    // groups, and a version without a year falls under "le phare".
    r.groupKey = annee ? cle + u' ' + QString::number(*annee) : cle;
    r.year = annee;
    return r;
}

} // namespace quelso
