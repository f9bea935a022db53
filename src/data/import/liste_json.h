#pragma once
// Reads a JSON answer chunk by chunk as it arrives. When the answer is an
// array, each element is decoded as soon as it is complete and its bytes are
// dropped, so a list of hundreds of MB is never held whole: only the objects
// it holds stay. Any other answer (an object, a bare value, an empty body) is
// kept and decoded at the end, as the HTTP client would.
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quelso {

class LecteurDeListeJson {
public:
    // `hote` names the server in the failure of a body that does not parse.
    // With `champs`, each object keeps only those of its members: a list is
    // held with what its reader uses and nothing else.
    explicit LecteurDeListeJson(QString hote, QStringList champs = {});
    ~LecteurDeListeJson();
    LecteurDeListeJson(const LecteurDeListeJson &) = delete;
    LecteurDeListeJson &operator=(const LecteurDeListeJson &) = delete;

    // Throws `ErreurHttp` `unknown` as soon as the text cannot be JSON.
    void ajouter(QByteArrayView morceau);
    // The end of the body; throws when the JSON is incomplete.
    void terminer();

    // After `terminer`: whether the answer was an array.
    bool estUnTableau() const;
    // The array's elements that are objects, in order (others are dropped).
    QList<QJsonObject> prendreObjets();
    // When the answer was not an array: its value, nothing for an empty body.
    const std::optional<QJsonValue> &autreValeur() const;

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
};

// The name given in log lines to the type of a decoded answer ("objet",
// "tableau", "texte", "nombre", "booleen"; "nul" for null or no value).
QString nomDuTypeJson(const std::optional<QJsonValue> &valeur);

} // namespace quelso
