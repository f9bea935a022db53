#pragma once
// Reads a JSON answer chunk by chunk as it arrives. When the answer is an
// array, each element is decoded as soon as it is complete and its bytes are
// dropped, so a list of hundreds of MB is never held whole: only the objects
// it holds stay, packed as `EntreesDuPanel`. Any other answer (an object, a
// bare value, an empty body) is kept and decoded at the end, as the HTTP
// client would.
#include "core/paquets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quelso {

class EntreesDuPanel;

// One entry of an `EntreesDuPanel`, read in place. A member reads back as the
// value Qt's reader gives for it in the whole object: same type (integer or
// real kept apart), same text.
class EntreeDuPanel {
public:
    // A lone object, held by the entry itself.
    EntreeDuPanel(const QJsonObject &objet); // NOLINT: an object reads as an entry
    EntreeDuPanel(const EntreesDuPanel &liste, qsizetype position) : liste_(&liste), position_(position) {}

    // Undefined when the entry lacks the member (or it was not kept).
    QJsonValue value(const QString &cle) const;
    QJsonObject objet() const;
    // The entry as packed: in lists with the same members (`noms`), entries
    // of equal bytes read back the same.
    QByteArrayView octets() const;
    // A member's value as packed (its first, as `value` reads); empty when
    // the entry lacks it. Equal bytes read back as the same value.
    QByteArrayView octetsDe(const QString &cle) const;

private:
    std::shared_ptr<const EntreesDuPanel> propre_;
    const EntreesDuPanel *liste_;
    qsizetype position_;
};

// The objects of a panel list, each packed in a few bytes per member: only
// the members named at construction (every member when none is named), texts
// as UTF-8, numbers in 4 or 8 bytes. A 200,000-film list is held in about the
// size of its kept text, a sixth of what as many `QJsonObject` take.
class EntreesDuPanel {
public:
    // Keeps every member.
    EntreesDuPanel() : tous_(true) {}
    explicit EntreesDuPanel(QStringList champs);
    // Every member of each object.
    EntreesDuPanel(const QList<QJsonObject> &objets); // NOLINT: a list of objects reads as entries
    EntreesDuPanel(std::initializer_list<QJsonObject> objets);
    EntreesDuPanel(EntreesDuPanel &&autre) noexcept;
    EntreesDuPanel &operator=(EntreesDuPanel &&autre) noexcept;
    ~EntreesDuPanel();

    qsizetype size() const { return qsizetype(entrees_.size()); }
    // The members an entry's bytes refer to, by their index.
    const QStringList &noms() const { return noms_; }
    bool isEmpty() const { return entrees_.empty(); }
    EntreeDuPanel at(qsizetype position) const { return {*this, position}; }
    void clear();

    // The kept members of `objet`, appended.
    void ajouter(const QJsonObject &objet);
    QList<QJsonObject> objets() const;

    class const_iterator {
    public:
        const_iterator(const EntreesDuPanel *liste, qsizetype position) : liste_(liste), position_(position) {}
        EntreeDuPanel operator*() const { return liste_->at(position_); }
        const_iterator &operator++()
        {
            ++position_;
            return *this;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        const EntreesDuPanel *liste_;
        qsizetype position_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend class EntreeDuPanel;
    friend class LecteurDeListeJson;
    struct Ecriture;

    // The index of a member's name; -1 when it is not kept. By its bytes as
    // the JSON text spells it (valid UTF-8), or by the name Qt decoded.
    int champ(QStringView nom) const;
    int champ(std::string_view nomUtf8);
    int champ(const QString &nom);
    // The index of the name of these bytes, or -1.
    int trouver(std::string_view octets) const;
    int nouveau(QByteArray octets, QString nom);
    // Bytes of a new entry, `taille` at most, in the current block.
    char *reserver(std::size_t taille);
    QJsonValue valeur(qsizetype position, int champ) const;
    const char *debut(qsizetype position) const;

    QStringList noms_;
    // The bytes of each name: UTF-8, or for a name holding a lone surrogate
    // (which no UTF-8 can spell) the generalised form, which no JSON text
    // gives and which keeps two such names apart.
    std::vector<QByteArray> nomsUtf8_;
    // Indexes by bytes and by name, kept once there are many names: an
    // object of thousands of distinct members is read in linear time.
    QHash<QByteArray, int> parOctets_;
    QHash<QString, int> parNom_;
    bool tous_ = false;
    // Entries packed end to end, so that a list grows without ever being
    // copied; an entry is its address.
    Paquets paquets_;
    std::vector<const char *> entrees_;
};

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
    // The array's elements that were dropped for not being objects.
    qsizetype elementsEcartes() const;
    // The array's elements that are objects, in order (others are dropped).
    EntreesDuPanel prendreEntrees();
    // The same as Qt objects.
    QList<QJsonObject> prendreObjets();
    // When the answer was not an array: its value, nothing for an empty body.
    const std::optional<QJsonValue> &autreValeur() const;

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
};

// The members of an object Qt read, each by its exact name and once, with
// the value Qt finds for that name. Qt finds a name written raw by its bytes,
// but its iteration gives it back through QString::fromUtf8, less a
// byte-order mark that opened it: "\xEF\xBB\xBFr" and "r" are two members
// that both iterate as "r". A name's mark is part of it in every reading of
// a list.
std::vector<std::pair<QString, QJsonValue>> membresExacts(const QJsonObject &objet);

// The name given in log lines to the type of a decoded answer ("objet",
// "tableau", "texte", "nombre", "booleen"; "nul" for null or no value).
QString nomDuTypeJson(const std::optional<QJsonValue> &valeur);

} // namespace quelso
