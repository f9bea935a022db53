#include "data/import/liste_json.h"

#include "core/http_client.h"

#include <QJsonDocument>

namespace quelso {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool estBlanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

struct LecteurDeListeJson::Etat {
    enum class Phase { debut, tableau, autre, fin };

    QString hote;
    QStringList champs;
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
    QList<QJsonObject> objets;

    [[noreturn]] void illisible(const QString &detail) const { throw erreurJsonIllisible(hote, detail); }

    void commencerElement()
    {
        element.clear();
        elementCommence = true;
    }

    // A compact copy: the decoded object keeps spare room and every member.
    QJsonObject garder(const QJsonObject &entier) const
    {
        QJsonObject garde;
        for (const QString &champ : champs) {
            const auto it = entier.constFind(champ);
            if (it != entier.constEnd())
                garde.insert(champ, it.value());
        }
        return garde;
    }

    void deciderElement()
    {
        // Qt's reader builds its objects directly; turning another parser's
        // tree into Qt values costs three times more than parsing with Qt.
        if (element.startsWith('{')) {
            QJsonParseError erreur{};
            const QJsonDocument document = QJsonDocument::fromJson(element, &erreur);
            if (erreur.error != QJsonParseError::NoError)
                illisible(erreur.errorString());
            objets.append(champs.isEmpty() ? document.object() : garder(document.object()));
        } else {
            // Any other value is dropped, once it is known to be JSON.
            decoderCorpsJson(element, hote);
        }
        element.clear();
        elementCommence = false;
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
                while (i < n && p[i] != '"' && p[i] != '\\')
                    ++i;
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
                    ++profondeur;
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
                    element.append(p + debutCopie, i - debutCopie);
                    deciderElement();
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
                    ++profondeur;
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
            if (!estBlanc(p[i]))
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
        qsizetype i = 0;
        if (debut.startsWith(kBom))
            i = 3;
        else if (QByteArrayView(kBom).startsWith(debut))
            return; // perhaps a byte-order mark cut between two chunks
        while (i < debut.size() && estBlanc(debut.at(i)))
            ++i;
        if (i == debut.size())
            return;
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
    etat_->champs = std::move(champs);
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
        e.debut.clear(); // blanks only: an empty answer, no value
        return;
    case Etat::Phase::fin:
        return;
    }
}

bool LecteurDeListeJson::estUnTableau() const { return etat_->phase == Etat::Phase::fin; }

QList<QJsonObject> LecteurDeListeJson::prendreObjets() { return std::exchange(etat_->objets, {}); }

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
