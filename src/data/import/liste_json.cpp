#include "data/import/liste_json.h"

#include "core/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVariant>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelso {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How a packed value starts. Texts are UTF-8 unless they hold a lone
// surrogate, which only UTF-16 keeps.
enum Marque : char {
    kNul,
    kFaux,
    kVrai,
    kEntierCourt, // 4 bytes
    kEntier,      // 8 bytes
    kReel,        // 8 bytes
    kTexteCourt,  // 1-byte length, UTF-8
    kTexte,       // 4-byte length, UTF-8
    kTexte16,     // 4-byte length in units, UTF-16
    kTableau,     // 4-byte count, values
    kObjet,       // 4-byte count, (text, value) pairs
};
// An entry is its members, each the index of its name then its value, and
// this end. An index past the two marks' values is written as the long mark
// and four bytes: a list may hold any number of names.
constexpr quint16 kFinDEntree = 0xFFFF;
constexpr quint16 kChampLong = 0xFFFE;

template <typename T>
void poser(QByteArray &tampon, T valeur)
{
    tampon.append(reinterpret_cast<const char *>(&valeur), sizeof valeur);
}

template <typename T>
T prendre(const char *&p)
{
    T valeur;
    std::memcpy(&valeur, p, sizeof valeur);
    p += sizeof valeur;
    return valeur;
}

void poserChamp(QByteArray &tampon, int champ)
{
    if (champ < kChampLong) {
        poser<quint16>(tampon, quint16(champ));
        return;
    }
    poser<quint16>(tampon, kChampLong);
    poser<quint32>(tampon, quint32(champ));
}

// The index of the next member's name; -1 at the end of the entry.
int prendreChamp(const char *&p)
{
    const auto court = prendre<quint16>(p);
    if (court == kFinDEntree)
        return -1;
    if (court == kChampLong)
        return int(prendre<quint32>(p));
    return court;
}

// A Qt object of members named apart. Qt keeps an object's names sorted and
// moves every later member to insert one: inserted in its order, each member
// goes at the end, and an object of many members is built in n log n instead
// of n squared.
template <typename Nom>
QJsonObject objetEnOrdre(std::vector<std::pair<Nom, QJsonValue>> &membres)
{
    std::sort(membres.begin(), membres.end(),
              [](const auto &a, const auto &b) { return QStringView(a.first) < QStringView(b.first); });
    QJsonObject objet;
    for (const auto &[nom, valeur] : membres)
        objet.insert(nom, valeur);
    return objet;
}

void poserTexteUtf8(QByteArray &tampon, std::string_view utf8)
{
    if (utf8.size() < 256) {
        tampon.append(kTexteCourt);
        poser<quint8>(tampon, quint8(utf8.size()));
    } else {
        tampon.append(kTexte);
        poser<quint32>(tampon, quint32(utf8.size()));
    }
    tampon.append(utf8.data(), qsizetype(utf8.size()));
}

void poserTexte(QByteArray &tampon, const QString &texte)
{
    if (texte.isValidUtf16()) {
        const QByteArray utf8 = texte.toUtf8();
        poserTexteUtf8(tampon, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        return;
    }
    tampon.append(kTexte16);
    poser<quint32>(tampon, quint32(texte.size()));
    tampon.append(reinterpret_cast<const char *>(texte.utf16()), texte.size() * 2);
}

void poserEntier(QByteArray &tampon, qint64 n)
{
    if (n >= INT32_MIN && n <= INT32_MAX) {
        tampon.append(kEntierCourt);
        poser<qint32>(tampon, qint32(n));
    } else {
        tampon.append(kEntier);
        poser<qint64>(tampon, n);
    }
}

// Qt's reader keeps a number that is a whole value within 64 bits as an
// integer, whatever its text ("3.0", "1e2"), and any other as a real.
void poserNombre(QByteArray &tampon, double d)
{
    constexpr double kBorne = 9223372036854775808.0; // 2^63
    if (d >= -kBorne && d < kBorne && std::trunc(d) == d) {
        poserEntier(tampon, qint64(d));
        return;
    }
    tampon.append(kReel);
    poser<double>(tampon, d);
}

void poserValeur(QByteArray &tampon, const QJsonValue &valeur)
{
    switch (valeur.type()) {
    case QJsonValue::Bool:
        tampon.append(valeur.toBool() ? kVrai : kFaux);
        return;
    case QJsonValue::Double:
        if (valeur.toVariant().typeId() == QMetaType::LongLong)
            poserEntier(tampon, valeur.toInteger());
        else {
            tampon.append(kReel);
            poser<double>(tampon, valeur.toDouble());
        }
        return;
    case QJsonValue::String:
        poserTexte(tampon, valeur.toString());
        return;
    case QJsonValue::Array: {
        const QJsonArray tableau = valeur.toArray();
        tampon.append(kTableau);
        poser<quint32>(tampon, quint32(tableau.size()));
        for (const QJsonValue &v : tableau)
            poserValeur(tampon, v);
        return;
    }
    case QJsonValue::Object: {
        const std::vector<std::pair<QString, QJsonValue>> membres = membresExacts(valeur.toObject());
        tampon.append(kObjet);
        poser<quint32>(tampon, quint32(membres.size()));
        for (const auto &[nom, v] : membres) {
            poserTexte(tampon, nom);
            poserValeur(tampon, v);
        }
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    tampon.append(kNul);
}

// The same value read by simdjson; false for what is left to Qt's reader (an
// object inside the value, whose repeated names Qt settles its own way).
bool poserValeur(QByteArray &tampon, simdjson::dom::element valeur)
{
    switch (valeur.type()) {
    case simdjson::dom::element_type::STRING:
        poserTexteUtf8(tampon, std::string_view(valeur));
        return true;
    case simdjson::dom::element_type::INT64:
        poserEntier(tampon, int64_t(valeur));
        return true;
    case simdjson::dom::element_type::UINT64:
        poserNombre(tampon, double(uint64_t(valeur)));
        return true;
    case simdjson::dom::element_type::DOUBLE:
        poserNombre(tampon, double(valeur));
        return true;
    case simdjson::dom::element_type::BOOL:
        tampon.append(bool(valeur) ? kVrai : kFaux);
        return true;
    case simdjson::dom::element_type::NULL_VALUE:
        tampon.append(kNul);
        return true;
    case simdjson::dom::element_type::ARRAY: {
        const simdjson::dom::array tableau(valeur);
        tampon.append(kTableau);
        poser<quint32>(tampon, quint32(tableau.size()));
        for (const simdjson::dom::element v : tableau)
            if (!poserValeur(tampon, v))
                return false;
        return true;
    }
    case simdjson::dom::element_type::OBJECT:
        break;
    }
    return false;
}

// The text of valid UTF-8 bytes, every character kept: QString::fromUtf8
// drops a byte-order mark that opens its input.
QString texteExact(const char *p, qsizetype n)
{
    QString t;
    while (n >= 3 && std::memcmp(p, kBom, 3) == 0) {
        t += QChar(0xFEFF);
        p += 3;
        n -= 3;
    }
    return t.isEmpty() ? QString::fromUtf8(p, n) : t + QString::fromUtf8(p, n);
}

// The bytes that key a member's name: its UTF-8, in which a lone surrogate
// takes the three bytes of its code point. Valid UTF-8 never holds those,
// so such a name can neither meet a name of the JSON text nor collapse into
// another one as "?".
QByteArray octetsDuNom(const QString &nom)
{
    if (nom.isValidUtf16())
        return nom.toUtf8();
    QByteArray octets;
    qsizetype debut = 0;
    for (qsizetype i = 0; i < nom.size(); ++i) {
        const char16_t u = nom[i].unicode();
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < nom.size() && nom[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        octets += QStringView(nom).sliced(debut, i - debut).toUtf8();
        octets += char(0xE0 | (u >> 12));
        octets += char(0x80 | ((u >> 6) & 0x3F));
        octets += char(0x80 | (u & 0x3F));
        debut = i + 1;
    }
    octets += QStringView(nom).sliced(debut).toUtf8();
    return octets;
}

QString texteDe(const char *&p, char marque)
{
    if (marque == kTexte16) {
        const auto n = prendre<quint32>(p);
        QString t(reinterpret_cast<const QChar *>(p), qsizetype(n));
        p += std::size_t(n) * 2;
        return t;
    }
    const std::size_t n = marque == kTexteCourt ? prendre<quint8>(p) : prendre<quint32>(p);
    QString t = texteExact(p, qsizetype(n));
    p += n;
    return t;
}

QJsonValue lireValeur(const char *&p)
{
    const char marque = *p++;
    switch (marque) {
    case kFaux:
        return false;
    case kVrai:
        return true;
    case kEntierCourt:
        return qint64(prendre<qint32>(p));
    case kEntier:
        return prendre<qint64>(p);
    case kReel:
        return prendre<double>(p);
    case kTexteCourt:
    case kTexte:
    case kTexte16:
        return texteDe(p, marque);
    case kTableau: {
        const auto n = prendre<quint32>(p);
        QJsonArray tableau;
        for (quint32 k = 0; k < n; ++k)
            tableau.append(lireValeur(p));
        return tableau;
    }
    case kObjet: {
        const auto n = prendre<quint32>(p);
        std::vector<std::pair<QString, QJsonValue>> membres;
        membres.reserve(n);
        for (quint32 k = 0; k < n; ++k) {
            const char m = *p++;
            QString cle = texteDe(p, m);
            QJsonValue v = lireValeur(p);
            membres.emplace_back(std::move(cle), std::move(v));
        }
        return objetEnOrdre(membres);
    }
    default:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

void passerValeur(const char *&p)
{
    const char marque = *p++;
    switch (marque) {
    case kEntierCourt:
        p += 4;
        return;
    case kEntier:
    case kReel:
        p += 8;
        return;
    case kTexteCourt:
        p += prendre<quint8>(p);
        return;
    case kTexte:
        p += prendre<quint32>(p);
        return;
    case kTexte16:
        p += std::size_t(prendre<quint32>(p)) * 2;
        return;
    case kTableau: {
        const auto n = prendre<quint32>(p);
        for (quint32 k = 0; k < n; ++k)
            passerValeur(p);
        return;
    }
    case kObjet: {
        const auto n = prendre<quint32>(p);
        for (quint32 k = 0; k < n; ++k) {
            passerValeur(p);
            passerValeur(p);
        }
        return;
    }
    default:
        return;
    }
}

// The first byte from `p` on that `laisserAQt` must look at: a backslash,
// the first byte of a byte-order mark, or an "e" or "E" before a "-"; `fin`
// when there is none. Sixteen bytes at a time where the processor can.
const char *signeAVoir(const char *p, const char *fin)
{
#if defined(__SSE2__)
    const __m128i barre = _mm_set1_epi8('\\');
    const __m128i marque = _mm_set1_epi8(kBom[0]);
    const __m128i e = _mm_set1_epi8('e');
    const __m128i minuscule = _mm_set1_epi8(0x20);
    const __m128i tiret = _mm_set1_epi8('-');
    for (; fin - p >= 17; p += 16) {
        const __m128i ici = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i apres = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const __m128i signes = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(ici, barre), _mm_cmpeq_epi8(ici, marque)),
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(ici, minuscule), e), _mm_cmpeq_epi8(apres, tiret)));
        if (const int masque = _mm_movemask_epi8(signes))
            return p + __builtin_ctz(unsigned(masque));
    }
#endif
    for (; p < fin; ++p)
        if (*p == '\\' || *p == kBom[0] || ((*p | 0x20) == 'e' && fin - p >= 2 && p[1] == '-'))
            return p;
    return fin;
}

// Whether an element may read otherwise with simdjson than with Qt: a \u
// escape of a surrogate (Qt keeps a lone one, simdjson refuses it), a
// byte-order mark, raw or escaped (Qt drops a raw one that opens a text
// without escapes, simdjson keeps all), or a number with a negative exponent
// (simdjson reads 1e-400 as 0, Qt refuses it). Such an element, or one whose
// text only looks so, is left to Qt.
bool laisserAQt(QByteArrayView texte)
{
    const char *debut = texte.constData();
    const char *fin = debut + texte.size();
    const auto hexa = [](char c, const char *chiffres) { return c != 0 && std::strchr(chiffres, c) != nullptr; };
    for (const char *p = signeAVoir(debut, fin); p < fin; p = signeAVoir(p + 1, fin)) {
        if (*p == '\\') {
            if (fin - p >= 4 && p[1] == 'u'
                && ((hexa(p[2], "dD") && hexa(p[3], "89abcdefABCDEF"))
                    || (fin - p >= 6 && hexa(p[2], "fF") && hexa(p[3], "eE") && hexa(p[4], "fF") && hexa(p[5], "fF"))))
                return true;
            ++p;
        } else if (*p == kBom[0]) {
            if (fin - p >= 3 && p[1] == kBom[1] && p[2] == kBom[2])
                return true;
        } else if ((*p == 'e' || *p == 'E') && p > debut && fin - p >= 2 && p[1] == '-'
                   && ((p[-1] >= '0' && p[-1] <= '9') || p[-1] == '.')) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::pair<QString, QJsonValue>> membresExacts(const QJsonObject &objet)
{
    std::vector<std::pair<QString, QJsonValue>> membres;
    membres.reserve(std::size_t(objet.size()));
    // The names taken that a second iteration could give again: those opened
    // by a mark, and those of a pair.
    QSet<QString> pris;
    const auto prendreUneFois = [&](const QString &nom) {
        if (!objet.contains(nom) || pris.contains(nom))
            return;
        pris.insert(nom);
        membres.emplace_back(nom, objet.value(nom));
    };
    for (auto it = objet.begin(); it != objet.end(); ++it) {
        QString nom = it.key();
        const QString marque = QChar(0xFEFF) + nom;
        if (objet.contains(marque)) {
            prendreUneFois(nom);
            prendreUneFois(marque);
        } else if (nom.startsWith(QChar(0xFEFF))) {
            prendreUneFois(nom);
        } else {
            membres.emplace_back(std::move(nom), it.value());
        }
    }
    return membres;
}

EntreeDuPanel::EntreeDuPanel(const QJsonObject &objet)
{
    auto propre = std::make_shared<EntreesDuPanel>();
    propre->ajouter(objet);
    propre_ = std::move(propre);
    liste_ = propre_.get();
    position_ = 0;
}

QJsonValue EntreeDuPanel::value(const QString &cle) const
{
    const int champ = liste_->champ(QStringView(cle));
    if (champ < 0)
        return QJsonValue(QJsonValue::Undefined);
    return liste_->valeur(position_, champ);
}

QJsonObject EntreeDuPanel::objet() const
{
    std::vector<std::pair<QStringView, QJsonValue>> membres;
    const char *p = liste_->debut(position_);
    for (int k; (k = prendreChamp(p)) >= 0;)
        membres.emplace_back(liste_->noms_.at(k), lireValeur(p));
    return objetEnOrdre(membres);
}

QByteArrayView EntreeDuPanel::octets() const
{
    const char *debut = liste_->debut(position_);
    const char *p = debut;
    while (prendreChamp(p) >= 0)
        passerValeur(p);
    return {debut, p - debut};
}

QByteArrayView EntreeDuPanel::octetsDe(const QString &cle) const
{
    const int champ = liste_->champ(QStringView(cle));
    if (champ < 0)
        return {};
    const char *p = liste_->debut(position_);
    for (int k; (k = prendreChamp(p)) >= 0;) {
        const char *valeur = p;
        passerValeur(p);
        if (k == champ)
            return {valeur, p - valeur};
    }
    return {};
}

EntreesDuPanel::EntreesDuPanel(QStringList champs) : tous_(champs.isEmpty())
{
    for (const QString &nom : std::as_const(champs))
        if (champ(QStringView(nom)) < 0) {
            // Named members are kept whatever `tous_` says.
            const bool tous = std::exchange(tous_, true);
            nouveau(octetsDuNom(nom), nom);
            tous_ = tous;
        }
}

EntreesDuPanel::EntreesDuPanel(const QList<QJsonObject> &objets) : tous_(true)
{
    for (const QJsonObject &o : objets)
        ajouter(o);
}

EntreesDuPanel::EntreesDuPanel(std::initializer_list<QJsonObject> objets) : tous_(true)
{
    for (const QJsonObject &o : objets)
        ajouter(o);
}

EntreesDuPanel::EntreesDuPanel(EntreesDuPanel &&autre) noexcept
    : noms_(std::move(autre.noms_)),
      nomsUtf8_(std::move(autre.nomsUtf8_)),
      parOctets_(std::move(autre.parOctets_)),
      parNom_(std::move(autre.parNom_)),
      tous_(autre.tous_),
      paquets_(std::move(autre.paquets_)),
      entrees_(std::move(autre.entrees_))
{
    autre.clear();
}

EntreesDuPanel &EntreesDuPanel::operator=(EntreesDuPanel &&autre) noexcept
{
    if (this != &autre) {
        noms_ = std::move(autre.noms_);
        nomsUtf8_ = std::move(autre.nomsUtf8_);
        parOctets_ = std::move(autre.parOctets_);
        parNom_ = std::move(autre.parNom_);
        tous_ = autre.tous_;
        paquets_ = std::move(autre.paquets_);
        entrees_ = std::move(autre.entrees_);
        autre.clear();
    }
    return *this;
}

EntreesDuPanel::~EntreesDuPanel() = default;

void EntreesDuPanel::clear()
{
    std::vector<const char *>().swap(entrees_);
    paquets_.vider();
}

int EntreesDuPanel::champ(QStringView nom) const
{
    if (!parNom_.isEmpty())
        return parNom_.value(QString::fromRawData(nom.data(), nom.size()), -1);
    for (qsizetype k = 0; k < noms_.size(); ++k)
        if (noms_.at(k) == nom)
            return int(k);
    return -1;
}

int EntreesDuPanel::trouver(std::string_view octets) const
{
    if (!parOctets_.isEmpty())
        return parOctets_.value(QByteArray::fromRawData(octets.data(), qsizetype(octets.size())), -1);
    for (std::size_t k = 0; k < nomsUtf8_.size(); ++k)
        if (std::string_view(nomsUtf8_[k].constData(), std::size_t(nomsUtf8_[k].size())) == octets)
            return int(k);
    return -1;
}

int EntreesDuPanel::nouveau(QByteArray octets, QString nom)
{
    if (!tous_)
        return -1;
    const int k = int(nomsUtf8_.size());
    nomsUtf8_.push_back(std::move(octets));
    noms_.append(std::move(nom));
    // A few names are found quicker by a scan than by a hash.
    constexpr std::size_t kNomsSansIndex = 16;
    if (nomsUtf8_.size() > kNomsSansIndex) {
        if (parOctets_.isEmpty()) {
            for (std::size_t i = 0; i < nomsUtf8_.size(); ++i) {
                parOctets_.insert(nomsUtf8_[i], int(i));
                parNom_.insert(noms_.at(qsizetype(i)), int(i));
            }
        } else {
            parOctets_.insert(nomsUtf8_.back(), k);
            parNom_.insert(noms_.last(), k);
        }
    }
    return k;
}

int EntreesDuPanel::champ(std::string_view nomUtf8)
{
    const int k = trouver(nomUtf8);
    if (k >= 0 || !tous_)
        return k;
    return nouveau(QByteArray(nomUtf8.data(), qsizetype(nomUtf8.size())),
                   texteExact(nomUtf8.data(), qsizetype(nomUtf8.size())));
}

int EntreesDuPanel::champ(const QString &nom)
{
    QByteArray octets = octetsDuNom(nom);
    const int k = trouver(std::string_view(octets.constData(), std::size_t(octets.size())));
    if (k >= 0 || !tous_)
        return k;
    return nouveau(std::move(octets), nom);
}

char *EntreesDuPanel::reserver(std::size_t taille) { return paquets_.reserver(taille); }

const char *EntreesDuPanel::debut(qsizetype position) const { return entrees_[std::size_t(position)]; }

QJsonValue EntreesDuPanel::valeur(qsizetype position, int champ) const
{
    const char *p = debut(position);
    for (int k; (k = prendreChamp(p)) >= 0;) {
        if (k == champ)
            return lireValeur(p);
        passerValeur(p);
    }
    return QJsonValue(QJsonValue::Undefined);
}

struct EntreesDuPanel::Ecriture {
    // Packs `tampon` (an entry's members, without its end) as the next entry.
    static void clore(EntreesDuPanel &liste, QByteArray &tampon)
    {
        poser<quint16>(tampon, kFinDEntree);
        char *p = liste.reserver(std::size_t(tampon.size()));
        std::memcpy(p, tampon.constData(), std::size_t(tampon.size()));
        liste.entrees_.push_back(p);
    }
};

void EntreesDuPanel::ajouter(const QJsonObject &objet)
{
    QByteArray tampon;
    for (const auto &[nom, valeur] : membresExacts(objet)) {
        const int k = champ(nom);
        if (k < 0)
            continue;
        poserChamp(tampon, k);
        poserValeur(tampon, valeur);
    }
    Ecriture::clore(*this, tampon);
}

QList<QJsonObject> EntreesDuPanel::objets() const
{
    QList<QJsonObject> out;
    out.reserve(size());
    for (const EntreeDuPanel e : *this)
        out.append(e.objet());
    return out;
}

struct LecteurDeListeJson::Etat {
    enum class Phase { debut, tableau, autre, fin };

    QString hote;
    Phase phase = Phase::debut;
    QByteArray debut;  // blanks and byte-order mark before the first sign
    QByteArray autre;  // the whole body when it is not an array
    std::optional<QJsonValue> autreValeur;

    // Where the array scan stands.
    int profondeur = 0;
    bool dansTexte = false;
    bool echappe = false;
    bool elementCommence = false;
    bool apresVirgule = false;
    // The element being read.
    QByteArray element;
    EntreesDuPanel entrees;
    // simdjson's reader, for the elements it reads as Qt would.
    simdjson::dom::parser lecteur;
    QByteArray tampon;
    std::vector<quint32> vus;
    quint32 passage = 0;
    qsizetype ecartes = 0;

    [[noreturn]] void illisible(const QString &detail) const { throw erreurJsonIllisible(hote, detail); }

    // Where the text that `p[i]` is in stops being plain: the index of its
    // next quote or backslash, or `n`.
    static qsizetype finDuTexteSimple(const char *p, qsizetype n, qsizetype i)
    {
#if defined(__SSE2__)
        const __m128i guillemet = _mm_set1_epi8('"');
        const __m128i barre = _mm_set1_epi8('\\');
        for (; n - i >= 16; i += 16) {
            const __m128i ici = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            if (const int masque =
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(ici, guillemet), _mm_cmpeq_epi8(ici, barre))))
                return i + __builtin_ctz(unsigned(masque));
        }
#endif
        while (i < n && p[i] != '"' && p[i] != '\\')
            ++i;
        return i;
    }

    void commencerElement()
    {
        element.resize(0);
        elementCommence = true;
    }

    // The kept members of the element, read by simdjson straight into their
    // packed form. False, with nothing kept, for an element that simdjson
    // refuses or that it could read otherwise than Qt: a lone surrogate, a
    // kept member named twice or holding an object.
    // `texte` is followed by at least the padding simdjson reads past it.
    bool empaqueterVite(QByteArrayView texte)
    {
        if (laisserAQt(texte))
            return false;
        simdjson::dom::object objet;
        if (lecteur.parse(texte.data(), std::size_t(texte.size()), false).get_object().get(objet))
            return false;
        if (++passage == 0) {
            std::fill(vus.begin(), vus.end(), 0);
            passage = 1;
        }
        tampon.resize(0);
        for (const simdjson::dom::key_value_pair membre : objet) {
            const int k = entrees.champ(membre.key);
            if (k < 0)
                continue;
            if (std::size_t(k) >= vus.size())
                vus.resize(std::size_t(k) + 1, 0);
            if (vus[std::size_t(k)] == passage)
                return false;
            vus[std::size_t(k)] = passage;
            poserChamp(tampon, k);
            if (!poserValeur(tampon, membre.value))
                return false;
        }
        EntreesDuPanel::Ecriture::clore(entrees, tampon);
        return true;
    }

    // Decides the element `texte` holds: its own bytes in `element`, or,
    // when they came whole in one chunk, those of the chunk, with more of it
    // after them.
    void deciderElement(QByteArrayView texte)
    {
        if (texte.startsWith('{')) {
            if (!empaqueterVite(texte)) {
                QJsonParseError erreur{};
                const QJsonDocument document = QJsonDocument::fromJson(texte.toByteArray(), &erreur);
                if (erreur.error != QJsonParseError::NoError)
                    illisible(erreur.errorString());
                entrees.ajouter(document.object());
            }
        } else {
            // Any other value is dropped, and counted, once it is known to be
            // JSON where it stands: inside the array, where only JSON's
            // blanks may come before it ("\v{...}" is no object).
            QJsonParseError erreur{};
            QJsonDocument::fromJson(QByteArray(1, '[') + texte + ']', &erreur);
            if (erreur.error != QJsonParseError::NoError)
                illisible(erreur.errorString());
            ++ecartes;
        }
        element.resize(0);
        elementCommence = false;
    }

    // Qt refuses a document nested deeper than 1024 arrays and objects; the
    // list itself is the first of them.
    void entrer()
    {
        if (++profondeur >= 1024)
            illisible(QStringLiteral("too deeply nested document"));
    }

    void lireTableau(const char *p, qsizetype n, qsizetype i)
    {
        qsizetype debutCopie = i;
        for (; i < n; ++i) {
            if (dansTexte) {
                if (echappe) {
                    echappe = false;
                    continue;
                }
                // Most of a list is text: skip to the next quote or escape.
                i = finDuTexteSimple(p, n, i);
                if (i == n)
                    break;
                if (p[i] == '\\')
                    echappe = true;
                else
                    dansTexte = false;
                continue;
            }
            const char c = p[i];
            if (profondeur > 0) {
                if (c == '"')
                    dansTexte = true;
                else if (c == '{' || c == '[')
                    entrer();
                else if (c == '}' || c == ']')
                    --profondeur;
                continue;
            }
            // Directly inside the list.
            if (estBlanc(c)) {
                if (!elementCommence)
                    debutCopie = i + 1;
            } else if (c == ',' || c == ']') {
                if (elementCommence) {
                    constexpr auto kRembourrage = qsizetype(simdjson::SIMDJSON_PADDING);
                    if (element.isEmpty() && n - i >= kRembourrage) {
                        // Begun in this chunk and followed by enough of it:
                        // read in place.
                        deciderElement(QByteArrayView(p + debutCopie, i - debutCopie));
                    } else {
                        element.append(p + debutCopie, i - debutCopie);
                        element.reserve(element.size() + kRembourrage);
                        deciderElement(element);
                    }
                } else if (c == ',' || apresVirgule) {
                    illisible(QStringLiteral("element vide dans le tableau"));
                }
                debutCopie = i + 1;
                apresVirgule = c == ',';
                if (c == ']') {
                    phase = Phase::fin;
                    lireFin(p, n, i + 1);
                    return;
                }
            } else {
                if (!elementCommence) {
                    commencerElement();
                    debutCopie = i;
                }
                if (c == '"')
                    dansTexte = true;
                else if (c == '{' || c == '[')
                    entrer();
                else if (c == '}')
                    illisible(QStringLiteral("accolade sans ouverture"));
            }
        }
        if (elementCommence)
            element.append(p + debutCopie, n - debutCopie);
    }

    void lireFin(const char *p, qsizetype n, qsizetype i)
    {
        for (; i < n; ++i)
            if (!estBlancAutourDuJson(p[i]))
                illisible(QStringLiteral("texte apres la fin du tableau"));
    }

    void ajouter(QByteArrayView morceau)
    {
        switch (phase) {
        case Phase::tableau:
            lireTableau(morceau.data(), morceau.size(), 0);
            return;
        case Phase::fin:
            lireFin(morceau.data(), morceau.size(), 0);
            return;
        case Phase::autre:
            autre.append(morceau);
            return;
        case Phase::debut:
            break;
        }
        const qsizetype dejaLus = debut.size();
        debut.append(morceau);
        const qsizetype i = debutDuJson(debut);
        if (i == debut.size())
            return;
        if (QByteArrayView(kBom).startsWith(QByteArrayView(debut).sliced(i)))
            return; // perhaps a byte-order mark cut between two chunks
        if (debut.at(i) == '[') {
            phase = Phase::tableau;
            // Earlier chunks held only blanks, so the "[" is in this one.
            const qsizetype depuis = i + 1 - dejaLus;
            debut.clear();
            lireTableau(morceau.data(), morceau.size(), depuis);
            return;
        }
        phase = Phase::autre;
        autre = std::move(debut);
        debut.clear();
    }
};

LecteurDeListeJson::LecteurDeListeJson(QString hote, QStringList champs) : etat_(std::make_unique<Etat>())
{
    etat_->hote = std::move(hote);
    etat_->entrees = EntreesDuPanel(std::move(champs));
}

LecteurDeListeJson::~LecteurDeListeJson() = default;

void LecteurDeListeJson::ajouter(QByteArrayView morceau)
{
    if (!morceau.isEmpty())
        etat_->ajouter(morceau);
}

void LecteurDeListeJson::terminer()
{
    Etat &e = *etat_;
    switch (e.phase) {
    case Etat::Phase::tableau:
        e.illisible(QStringLiteral("tableau inacheve"));
    case Etat::Phase::autre:
        e.autreValeur = decoderCorpsJson(std::move(e.autre), e.hote);
        e.autre.clear();
        return;
    case Etat::Phase::debut:
        // Blanks only: an empty answer, no value; a byte-order mark left
        // unfinished is no JSON.
        e.autreValeur = decoderCorpsJson(std::move(e.debut), e.hote);
        e.debut.clear();
        return;
    case Etat::Phase::fin:
        return;
    }
}

bool LecteurDeListeJson::estUnTableau() const { return etat_->phase == Etat::Phase::fin; }

qsizetype LecteurDeListeJson::elementsEcartes() const { return etat_->ecartes; }

EntreesDuPanel LecteurDeListeJson::prendreEntrees()
{
    EntreesDuPanel entrees = std::move(etat_->entrees);
    etat_->entrees = entrees.tous_ ? EntreesDuPanel() : EntreesDuPanel(entrees.noms_);
    return entrees;
}

QList<QJsonObject> LecteurDeListeJson::prendreObjets() { return prendreEntrees().objets(); }

const std::optional<QJsonValue> &LecteurDeListeJson::autreValeur() const { return etat_->autreValeur; }

QString nomDuTypeJson(const std::optional<QJsonValue> &valeur)
{
    if (!valeur)
        return QStringLiteral("nul");
    switch (valeur->type()) {
    case QJsonValue::Object:
        return QStringLiteral("objet");
    case QJsonValue::Array:
        return QStringLiteral("tableau");
    case QJsonValue::String:
        return QStringLiteral("texte");
    case QJsonValue::Double:
        return QStringLiteral("nombre");
    case QJsonValue::Bool:
        return QStringLiteral("booleen");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nul");
}

} // namespace quelso
