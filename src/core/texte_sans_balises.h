#pragma once
// A panel's free text (a synopsis) made plain: panels send it as HTML now and
// then ("<b>…</b>", "<br>", "&amp;"). Tags are removed (a line break or a
// paragraph becomes a new line, a script or style block goes whole), the
// entities are decoded once, after the tags are gone, so that an escaped
// "&lt;b&gt;" reads as the text "<b>" and never becomes markup. The result is
// meant for plain-text display only; it is never read as rich text.
// A text holding neither '<' nor '&' comes back as it is.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quelso {

namespace texte_sans_balises_detail {

inline bool estLettreAscii(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The code point an entity's name stands for, or 0.
inline char32_t entiteNommee(QStringView nom)
{
    struct E {
        const char16_t *nom;
        char32_t c;
    };
    static constexpr E table[] = {
        {u"amp", u'&'},      {u"lt", u'<'},       {u"gt", u'>'},       {u"quot", u'"'},     {u"apos", u'\''},
        {u"nbsp", 0x00A0},   {u"eacute", 0xE9},   {u"egrave", 0xE8},   {u"ecirc", 0xEA},    {u"euml", 0xEB},
        {u"agrave", 0xE0},   {u"acirc", 0xE2},    {u"auml", 0xE4},     {u"ccedil", 0xE7},   {u"icirc", 0xEE},
        {u"iuml", 0xEF},     {u"ocirc", 0xF4},    {u"ouml", 0xF6},     {u"ugrave", 0xF9},   {u"ucirc", 0xFB},
        {u"uuml", 0xFC},     {u"oelig", 0x153},   {u"Eacute", 0xC9},   {u"Egrave", 0xC8},   {u"Ecirc", 0xCA},
        {u"Agrave", 0xC0},   {u"Ccedil", 0xC7},   {u"OElig", 0x152},   {u"laquo", 0xAB},    {u"raquo", 0xBB},
        {u"rsquo", 0x2019},  {u"lsquo", 0x2018},  {u"rdquo", 0x201D},  {u"ldquo", 0x201C},  {u"hellip", 0x2026},
        {u"ndash", 0x2013},  {u"mdash", 0x2014},  {u"euro", 0x20AC},   {u"copy", 0xA9},     {u"reg", 0xAE},
        {u"trade", 0x2122},  {u"deg", 0xB0},      {u"middot", 0xB7},   {u"bull", 0x2022},   {u"szlig", 0xDF},
        {u"ntilde", 0xF1},   {u"aacute", 0xE1},   {u"iacute", 0xED},   {u"oacute", 0xF3},   {u"uacute", 0xFA},
    };
    for (const E &e : table)
        if (nom == QStringView(e.nom))
            return e.c;
    return 0;
}

// Decodes the entity that starts at `i` (on '&') into `sortie`; the length
// read, or 0 when it is no entity (the '&' then stands for itself).
inline qsizetype lireEntite(QStringView texte, qsizetype i, QString &sortie)
{
    const qsizetype fin = texte.indexOf(u';', i + 1);
    if (fin < 0 || fin - i > 12 || fin == i + 1)
        return 0;
    const QStringView corps = texte.sliced(i + 1, fin - i - 1);
    char32_t c = 0;
    if (corps.front() == u'#') {
        bool ok = false;
        const bool hexa = corps.size() > 1 && (corps[1] == u'x' || corps[1] == u'X');
        const uint n = corps.sliced(hexa ? 2 : 1).toUInt(&ok, hexa ? 16 : 10);
        if (!ok)
            return 0;
        // Nothing that is no character (a null, a surrogate, beyond the last plane).
        c = n == 0 || (n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF ? 0xFFFD : char32_t(n);
    } else {
        for (QChar l : corps)
            if (!estLettreAscii(l))
                return 0;
        c = entiteNommee(corps);
        if (c == 0)
            return 0;
    }
    sortie += c == 0x00A0 ? QString(QLatin1Char(' ')) : QString::fromUcs4(&c, 1);
    return fin - i + 1;
}

// Lower-cased tag name of the tag whose text (between '<' and '>') is `tag`.
inline QString nomDeBalise(QStringView tag)
{
    qsizetype i = tag.startsWith(u'/') ? 1 : 0;
    QString nom;
    while (i < tag.size() && (estLettreAscii(tag[i]) || (tag[i] >= u'0' && tag[i] <= u'9')))
        nom += tag[i++].toLower();
    return nom;
}

inline bool baliseDeLigne(const QString &nom)
{
    static const QStringView lignes[] = {u"p",  u"div", u"li", u"ul", u"ol", u"tr", u"h1", u"h2",
                                         u"h3", u"h4",  u"h5", u"h6", u"blockquote", u"table"};
    for (QStringView l : lignes)
        if (nom == l)
            return true;
    return false;
}

} // namespace texte_sans_balises_detail

inline QString texteSansBalises(const QString &texte)
{
    using namespace texte_sans_balises_detail;
    if (!texte.contains(u'<') && !texte.contains(u'&'))
        return texte;
    const QStringView t(texte);
    // First pass: tags out, line breaks in their place; entities left as they are.
    QString sansBalises;
    sansBalises.reserve(t.size());
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == u'<' && i + 1 < t.size() && (estLettreAscii(t[i + 1]) || t[i + 1] == u'/' || t[i + 1] == u'!')) {
            if (t.sliced(i).startsWith(u"<!--")) {
                const qsizetype fin = t.indexOf(u"-->", i + 4);
                i = fin < 0 ? t.size() : fin + 3;
                continue;
            }
            const qsizetype fin = t.indexOf(u'>', i + 1);
            if (fin < 0) { // an unclosed '<' is text
                sansBalises += c;
                ++i;
                continue;
            }
            const QStringView tag = t.sliced(i + 1, fin - i - 1);
            const QString nom = nomDeBalise(tag);
            i = fin + 1;
            if (!tag.startsWith(u'/') && (nom == u"script" || nom == u"style")) {
                const QString fermante = QStringLiteral("</") + nom;
                const qsizetype close = t.indexOf(fermante, i, Qt::CaseInsensitive);
                const qsizetype finClose = close < 0 ? -1 : t.indexOf(u'>', close);
                i = finClose < 0 ? t.size() : finClose + 1;
                continue;
            }
            if (nom == u"br")
                sansBalises += u'\n';
            else if (baliseDeLigne(nom))
                sansBalises += QStringLiteral("\n\n");
            continue;
        }
        sansBalises += c;
        ++i;
    }
    // Second pass: entities decoded, blanks run together, lines trimmed, at
    // most one empty line in a row.
    QString decode;
    decode.reserve(sansBalises.size());
    for (qsizetype i = 0; i < sansBalises.size();) {
        if (sansBalises[i] == u'&') {
            const qsizetype lu = lireEntite(sansBalises, i, decode);
            if (lu > 0) {
                i += lu;
                continue;
            }
        }
        decode += sansBalises[i];
        ++i;
    }
    QString sortie;
    sortie.reserve(decode.size());
    int lignesVides = 0;
    const QStringList lignes = decode.split(u'\n');
    for (const QString &ligne : lignes) {
        const QString nette = ligne.simplified();
        if (nette.isEmpty()) {
            ++lignesVides;
            continue;
        }
        if (!sortie.isEmpty())
            sortie += lignesVides > 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
        sortie += nette;
        lignesVides = 0;
    }
    return sortie;
}

} // namespace quelso
