// The two readers of one panel answer: the list reader, fed in chunks, and
// the whole-body decoder. For the same bytes both fail, or both give the same
// array of the same entries (or the same other value); every member kept
// reads back as Qt reads it. The lenient panel readings run on every member.
#include "core/http_client.h"
#include "data/import/liste_json.h"
#include "data/import/xtream_client.h"
#include "entree_fuzz.h"

#include <QJsonDocument>

using namespace quelso;
using quelso::fuzz::desaccord;
using quelso::fuzz::forme;

namespace {

struct Lecture {
    bool echec = false;
    bool tableau = false;
    QList<QJsonObject> objets;
    QString autre;
};

Lecture entiere(QByteArrayView corps)
{
    Lecture l;
    try {
        const std::optional<QJsonValue> v = decoderCorpsJson(corps.toByteArray(), QStringLiteral("fuzz"));
        l.tableau = v && v->isArray();
        if (l.tableau) {
            for (const QJsonValue &e : v->toArray())
                if (e.isObject())
                    l.objets.append(e.toObject());
        } else {
            l.autre = v ? forme(*v) : QStringLiteral("rien");
        }
    } catch (const ErreurHttp &) {
        l.echec = true;
    }
    return l;
}

void lecturesIndulgentes(const QJsonObject &o)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        XtreamClient::asInt(it.value());
        XtreamClient::asDouble(it.value());
        XtreamClient::asStr(it.value());
    }
    XtreamClient::panelTzOffsetMin(o);
    XtreamClient::panelTzOffsetMin(QJsonObject{{QStringLiteral("server_info"), o}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Entree entree(data, size);
    const int pas = 1 + entree.octet() % 97;
    const std::uint8_t choix = entree.octet();
    const QByteArrayView corps = entree.reste();

    // Kept members: all of them, or a few names a panel list uses.
    QStringList champs;
    if (choix & 1)
        champs = {QStringLiteral("stream_id"), QStringLiteral("name"), QStringLiteral("rating"), QStringLiteral("a"),
                  QString(QChar(0xFEFF)) + QStringLiteral("rating"), QStringLiteral("a?")};

    const Lecture attendu = entiere(corps);
    LecteurDeListeJson lecteur(QStringLiteral("fuzz"), champs);
    bool echec = false;
    try {
        for (qsizetype i = 0; i < corps.size(); i += pas)
            lecteur.ajouter(corps.sliced(i, std::min<qsizetype>(pas, corps.size() - i)));
        lecteur.terminer();
    } catch (const ErreurHttp &) {
        echec = true;
    }
    if (echec != attendu.echec)
        desaccord("echec", echec ? u"liste: echec"_qs : u"liste: lue"_qs,
                  attendu.echec ? u"entiere: echec"_qs : u"entiere: lue"_qs);
    if (echec)
        return 0;
    if (lecteur.estUnTableau() != attendu.tableau)
        desaccord("tableau", QString::number(lecteur.estUnTableau()), QString::number(attendu.tableau));
    if (!attendu.tableau) {
        const std::optional<QJsonValue> &autre = lecteur.autreValeur();
        const QString lu = autre ? forme(*autre) : QStringLiteral("rien");
        if (lu != attendu.autre)
            desaccord("autre valeur", lu, attendu.autre);
        if (autre && autre->isObject())
            lecturesIndulgentes(autre->toObject());
        return 0;
    }
    const EntreesDuPanel entrees = lecteur.prendreEntrees();
    if (entrees.size() != attendu.objets.size())
        desaccord("nombre d'objets", QString::number(entrees.size()), QString::number(attendu.objets.size()));
    for (qsizetype i = 0; i < entrees.size(); ++i) {
        const QJsonObject &qt = attendu.objets.at(i);
        QStringList noms = champs;
        for (const auto &membre : membresExacts(qt))
            noms << membre.first;
        for (const QString &nom : std::as_const(noms)) {
            const bool garde = champs.isEmpty() || champs.contains(nom);
            const QString lu = forme(entrees.at(i).value(nom));
            const QString vu = garde ? forme(qt.value(nom)) : forme(QJsonValue(QJsonValue::Undefined));
            if (lu != vu)
                desaccord("membre", forme(nom) + u' ' + lu, forme(nom) + u' ' + vu);
        }
        // Every name the entry holds is one Qt finds, with the same value
        // (Qt's own iteration may name a member it cannot find).
        const QJsonObject lu = entrees.at(i).objet();
        for (auto it = lu.begin(); it != lu.end(); ++it)
            if (forme(it.value()) != forme(qt.value(it.key())))
                desaccord("nom garde", forme(it.key()) + u' ' + forme(it.value()), forme(qt.value(it.key())));
        // Kept whole, the entry is the object Qt reads, member for member
        // (two names Qt iterates alike are still two members).
        if (champs.isEmpty() && forme(lu) != forme(qt))
            desaccord("objet", forme(lu), forme(qt));
        lecturesIndulgentes(qt);
    }
    return 0;
}
