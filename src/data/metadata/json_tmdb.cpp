/*
 * Reads members of parsed JSON answers under type checks, repairs their texts, and writes or cuts
 * JSON text by hand. The typed readers share one error path, while the tolerant ones answer
 * nothing for another type. On the writing side, each value passes through one separator step that
 * relies on the open levels and on whether a key has just been written, so calls must nest as the
 * JSON does. The text walkers check no syntax: they rely on text that is already valid, which the
 * member cutter has Qt confirm first.
 */
#include "data/metadata/json_tmdb.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelso::jsonTmdb {

namespace {

QString nomDuType(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("booleen");
    case QJsonValue::Double:
        return QStringLiteral("nombre");
    case QJsonValue::String:
        return QStringLiteral("texte");
    case QJsonValue::Array:
        return QStringLiteral("liste");
    case QJsonValue::Object:
        return QStringLiteral("objet");
    default:
        return QStringLiteral("nul");
    }
}

// Being noreturn, it lets the typed readers go straight on to the conversion after their check. A
// text under "id" where a number is expected reads: "id" de type texte (nombre attendu).
[[noreturn]] void mauvaisType(QStringView cle, const QJsonValue &v, const char *attendu)
{
    throw ErreurReponseTmdb(QStringLiteral("reponse TMDB illisible : \"%1\" de type %2 (%3 attendu)")
                                .arg(cle.toString(), nomDuType(v), QLatin1StringView(attendu)));
}

bool estBlancJson(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Past the JSON text that starts at `i` (a text, or a value up to its end).
qsizetype passerTexte(QStringView json, qsizetype i)
{
    // json[i] is the opening quote.
    for (++i; i < json.size(); ++i) {
        if (json[i] == u'\\')
            ++i;
        else if (json[i] == u'"')
            return i + 1;
    }
    // An unclosed text runs to the end, so callers still get an index they can slice with.
    return json.size();
}

// Answers the index just past one value by counting open brackets; texts are jumped whole, so
// brackets inside them do not count. From the start of {"a":[1,2]},"b" the depth goes 1, 2, 1, 0
// and the answer is 11, the index of the comma. Braces and square brackets share one counter,
// which is enough for valid JSON.
qsizetype passerValeur(QStringView json, qsizetype i)
{
    int profondeur = 0;
    while (i < json.size()) {
        const QChar c = json[i];
        if (c == u'"') {
            i = passerTexte(json, i);
            if (profondeur == 0)
                return i;
            continue;
        }
        if (c == u'{' || c == u'[') {
            ++profondeur;
        } else if (c == u'}' || c == u']') {
            // A closing bracket at depth zero belongs to the enclosing object: in 12} the number
            // ends before the brace, which is left for the caller.
            if (profondeur == 0)
                return i;
            if (--profondeur == 0)
                return i + 1;
        } else if (profondeur == 0 && (c == u',' || estBlancJson(c))) {
            return i;
        }
        ++i;
    }
    return i;
}

// Whether the surrogate at `i` is one half of a well-formed pair.
bool dansUnePaire(QStringView texte, qsizetype i)
{
    // Callers have already tested that the character is a surrogate, so whatever is not a high
    // half here is a low one and looks backwards.
    if (texte[i].isHighSurrogate())
        return i + 1 < texte.size() && texte[i + 1].isLowSurrogate();
    return i > 0 && texte[i - 1].isHighSurrogate();
}

qsizetype passerBlancs(QStringView json, qsizetype i)
{
    while (i < json.size() && estBlancJson(json[i]))
        ++i;
    return i;
}

} // namespace

bool estEntier(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The bound stays a little under 2^63 (about 9.223e18), since a double that large is already
    // rounded and the conversion must not overflow.
    return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
}

qint64 versEntier(double d)
{
    // Converting NaN, an infinity or an out-of-range double to an integer is undefined in C++, so
    // these cases leave before the cast. Infinities fall into the two bounds below; -2.7 reaches
    // the cast and gives -2.
    if (std::isnan(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    // An integer stored by Qt keeps all its digits.
    return static_cast<qint64>(std::trunc(d));
}

std::optional<QString> texte(const QJsonObject &o, QStringView cle)
{
    const QJsonValue v = o.value(cle);
    // Absence is tested before the type, here and in the readers below: a JSON null is no string
    // and would otherwise throw.
    if (absent(v))
        return std::nullopt;
    if (!v.isString())
        mauvaisType(cle, v, "texte");
    return v.toString();
}

std::optional<double> nombre(const QJsonObject &o, QStringView cle)
{
    const QJsonValue v = o.value(cle);
    if (absent(v))
        return std::nullopt;
    if (!v.isDouble())
        mauvaisType(cle, v, "nombre");
    return v.toDouble();
}

std::optional<qint64> entier(const QJsonObject &o, QStringView cle)
{
    const QJsonValue v = o.value(cle);
    // Only another JSON type is an error. A fractional number passes and is truncated, 12.5 giving
    // 12, and an absent member becomes none in the tolerant read below.
    if (!absent(v) && !v.isDouble())
        mauvaisType(cle, v, "nombre");
    return entierSiNombre(v);
}

QJsonArray liste(const QJsonObject &o, QStringView cle)
{
    const QJsonValue v = o.value(cle);
    if (absent(v))
        return {};
    if (!v.isArray())
        mauvaisType(cle, v, "liste");
    return v.toArray();
}

QJsonObject objet(const QJsonObject &o, QStringView cle)
{
    const QJsonValue v = o.value(cle);
    if (absent(v))
        return {};
    if (!v.isObject())
        mauvaisType(cle, v, "objet");
    return v.toObject();
}

std::optional<QString> texteSiTexte(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> entierSiNombre(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Qt keeps integers exact; toInteger fails only for non-integral values.
    return estEntier(v) ? v.toInteger() : versEntier(v.toDouble());
}

std::optional<QString> texteNonVide(const QJsonValue &v)
{
    // Only the empty text is refused; a text made of blanks is kept as it is.
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

namespace {

QString texteValide(const QString &texte)
{
    if (texte.isValidUtf16())
        return texte;
    QString propre = texte;
    // Each lone half is replaced one for one, so the length and the indexes stay put. In high,
    // high, low only the first half changes: the second still finds its low half after it.
    // Changing the text during the walk is harmless, as a replaced half belonged to no pair.
    for (qsizetype i = 0; i < propre.size(); ++i)
        if (propre[i].isSurrogate() && !dansUnePaire(propre, i))
            propre[i] = QChar::ReplacementCharacter;
    return propre;
}

bool toutValide(const QJsonValue &valeur)
{
    // A check that builds nothing and stops at the first bad text, so the usual answer does not
    // pay for a rebuild.
    switch (valeur.type()) {
    case QJsonValue::String:
        return valeur.toString().isValidUtf16();
    case QJsonValue::Array: {
        const QJsonArray liste = valeur.toArray();
        return std::all_of(liste.begin(), liste.end(), [](const QJsonValue &v) { return toutValide(v); });
    }
    case QJsonValue::Object: {
        const QJsonObject objet = valeur.toObject();
        // Member names are checked as well as values, since both end up in the stored text.
        for (auto it = objet.begin(); it != objet.end(); ++it)
            if (!it.key().isValidUtf16() || !toutValide(it.value()))
                return false;
        return true;
    }
    default:
        return true;
    }
}

QJsonValue rendreValide(const QJsonValue &valeur)
{
    switch (valeur.type()) {
    case QJsonValue::String:
        return texteValide(valeur.toString());
    case QJsonValue::Array: {
        QJsonArray liste;
        for (const QJsonValue &v : valeur.toArray())
            liste.append(rendreValide(v));
        return liste;
    }
    case QJsonValue::Object: {
        const QJsonObject source = valeur.toObject();
        QJsonObject objet;
        // Two names that become equal once repaired share one member, and the one inserted later
        // stays.
        for (auto it = source.begin(); it != source.end(); ++it)
            objet.insert(texteValide(it.key()), rendreValide(it.value()));
        return objet;
    }
    default:
        return valeur;
    }
}

} // namespace

QJsonValue sansSurrogatSeul(const QJsonValue &valeur)
{
    // Answers are nearly always clean: they are only rebuilt when they are not.
    return toutValide(valeur) ? valeur : rendreValide(valeur);
}

QString chaine(QStringView texte)
{
    static const char chiffres[] = "0123456789abcdef";
    QString resultat;
    resultat.reserve(texte.size() + 2);
    resultat += u'"';
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            resultat += QLatin1StringView("\\\"");
            break;
        case u'\\':
            resultat += QLatin1StringView("\\\\");
            break;
        case u'\b':
            resultat += QLatin1StringView("\\b");
            break;
        case u'\f':
            resultat += QLatin1StringView("\\f");
            break;
        case u'\n':
            resultat += QLatin1StringView("\\n");
            break;
        case u'\r':
            resultat += QLatin1StringView("\\r");
            break;
        case u'\t':
            resultat += QLatin1StringView("\\t");
            break;
        default:
            // A well-formed surrogate pair takes the branch below, one half per turn, and is
            // written raw.
            if (u < 0x20 || u == 0xFEFF || (QChar::isSurrogate(u) && !dansUnePaire(texte, i))) {
                // A lone surrogate has no UTF-8 form, and Qt's reader drops a
                // byte-order mark that opens a text written raw: escaped, both
                // reach the file and come back as they were.
                resultat += QLatin1StringView("\\u");
                // Four digits, highest first: for 0x1F the shifts 12, 8, 4 and 0 give 001f.
                for (int decalage = 12; decalage >= 0; decalage -= 4)
                    resultat += QLatin1Char(chiffres[(u >> decalage) & 0xF]);
            } else {
                resultat += c;
            }
        }
    }
    resultat += u'"';
    return resultat;
}

// ---- Writer -------------------------------------------------------------------

void EcrivainJson::avantValeur()
{
    // A value that follows a key takes no comma: the key wrote the one it needed and marked the
    // level as used. In a list the first value only marks the level and later ones put a comma
    // first, so 1 then 2 gives [1,2]. Outside any level nothing is added.
    if (apresCle_) {
        apresCle_ = false;
        return;
    }
    if (!niveaux_.isEmpty()) {
        if (niveaux_.last())
            texte_ += u',';
        niveaux_.last() = true;
    }
}

EcrivainJson &EcrivainJson::debutObjet()
{
    // The separator comes before the new level is pushed, because the comma belongs to the
    // enclosing level. The new level starts as false: nothing written in it yet.
    avantValeur();
    texte_ += u'{';
    niveaux_.append(false);
    return *this;
}

EcrivainJson &EcrivainJson::finObjet()
{
    // Needs an open level, and nothing checks that it was opened as an object; pairing the calls
    // is up to the caller.
    texte_ += u'}';
    niveaux_.removeLast();
    return *this;
}

EcrivainJson &EcrivainJson::debutListe()
{
    avantValeur();
    texte_ += u'[';
    niveaux_.append(false);
    return *this;
}

EcrivainJson &EcrivainJson::finListe()
{
    texte_ += u']';
    niveaux_.removeLast();
    return *this;
}

EcrivainJson &EcrivainJson::cle(QStringView nom)
{
    // An object must be open, as the last level is read unconditionally. The comma is settled here
    // and apresCle_ keeps the value from adding another: keys a and b with 1 and null give
    // {"a":1,"b":null}.
    if (niveaux_.last())
        texte_ += u',';
    niveaux_.last() = true;
    texte_ += chaine(nom);
    texte_ += u':';
    apresCle_ = true;
    return *this;
}

EcrivainJson &EcrivainJson::valeur(QStringView texte)
{
    avantValeur();
    texte_ += chaine(texte);
    return *this;
}

EcrivainJson &EcrivainJson::valeur(const std::optional<QString> &texte)
{
    // The explicit view picks the text overload, since a bare QString converts to either one. An
    // empty text is written as "", only a missing one as null.
    return texte ? valeur(QStringView(*texte)) : nul();
}

EcrivainJson &EcrivainJson::valeur(qint64 nombre)
{
    avantValeur();
    texte_ += QString::number(nombre);
    return *this;
}

EcrivainJson &EcrivainJson::valeur(const std::optional<qint64> &nombre)
{
    return nombre ? valeur(*nombre) : nul();
}

EcrivainJson &EcrivainJson::nul()
{
    avantValeur();
    texte_ += QLatin1StringView("null");
    return *this;
}

EcrivainJson &EcrivainJson::brut(QStringView json)
{
    // The text counts as one value and is neither checked nor escaped. It must not be empty, or a
    // key or comma would be left without its value.
    avantValeur();
    texte_ += json;
    return *this;
}

// ---- Ordered members ------------------------------------------------------------

QString compacter(QStringView json)
{
    QString resultat;
    resultat.reserve(json.size());
    qsizetype i = 0;
    while (i < json.size()) {
        const QChar c = json[i];
        if (c == u'"') {
            // Texts are copied whole with their quotes, so their blanks survive: { "a b" : 1 }
            // becomes {"a b":1}.
            const qsizetype fin = passerTexte(json, i);
            resultat += json.sliced(i, fin - i);
            i = fin;
        } else {
            if (!estBlancJson(c))
                resultat += c;
            ++i;
        }
    }
    return resultat;
}

std::optional<QList<std::pair<QString, QString>>> membresOrdonnes(QStringView json)
{
    // Qt checks the whole text; the walk below only cuts a valid one.
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QList<std::pair<QString, QString>> membres;
    qsizetype i = passerBlancs(json, 0);
    if (i >= json.size() || json[i] != u'{')
        return std::nullopt;
    i = passerBlancs(json, i + 1);
    while (i < json.size() && json[i] != u'}') {
        // Here i stands on the opening quote of a key, which the validated text guarantees.
        const qsizetype finCle = passerTexte(json, i);
        // The key decoded as JSON, through Qt.
        const QString cle = QJsonDocument::fromJson(QByteArray("[") + json.sliced(i, finCle - i).toUtf8() + "]")
                                .array()
                                .at(0)
                                .toString();
        i = passerBlancs(json, finCle);
        i = passerBlancs(json, i + 1); // the colon
        const qsizetype finValeur = passerValeur(json, i);
        const QString valeur = compacter(json.sliced(i, finValeur - i));
        bool remplace = false;
        for (auto &m : membres)
            if (m.first == cle) {
                m.second = valeur;
                remplace = true;
            }
        if (!remplace)
            membres.append({cle, valeur});
        i = passerBlancs(json, finValeur);
        // Without a comma the next character is the closing brace, which ends the loop.
        if (i < json.size() && json[i] == u',')
            i = passerBlancs(json, i + 1);
    }
    return membres;
}

} // namespace quelso::jsonTmdb
