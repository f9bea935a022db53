#include "data/projection/memoire_catalogue.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace quelso {

namespace {

const QString kPrefixe = QStringLiteral("memo.catalogue.");
constexpr qint64 kPatienceMs = 250;

// Any JSON text, scalars included: Qt's reader only takes an object or an
// array at the top, so the text is read as the single element of an array.
QJsonValue decoderJson(const QString &texte)
{
    QJsonParseError erreur{};
    const QJsonDocument doc = QJsonDocument::fromJson((QLatin1Char('[') + texte + QLatin1Char(']')).toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError)
        throw Erreur(QStringLiteral("JSON illisible : ") + erreur.errorString());
    if (doc.array().size() != 1)
        throw Erreur(QStringLiteral("JSON illisible : pas une valeur unique"));
    return doc.array().at(0);
}

} // namespace

std::optional<QJsonValue> MemoireCatalogue::lire(const QString &cle, const QString &empreinte,
                                                 const QString &signature)
{
    try {
        const auto valeur = connexion_.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {QString(kPrefixe + cle)});
        if (!valeur)
            return std::nullopt;
        const QJsonValue json = decoderJson(valeur->texte());
        if (!json.isObject())
            return std::nullopt;
        const QJsonObject objet = json.toObject();
        if (objet.value(QStringLiteral("e")) != QJsonValue(empreinte)
            || objet.value(QStringLiteral("q")) != QJsonValue(signature))
            return std::nullopt;
        // A member explicitly null is a stored null, not a miss.
        const QJsonValue v = objet.value(QStringLiteral("v"));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("memoire catalogue: lecture de \"") + cle + QStringLiteral("\" impossible (")
                    + texteDeLErreur(e) + QLatin1Char(')'));
        return std::nullopt;
    }
}

void MemoireCatalogue::ecrireEnLot(const QString &empreinte, const QMap<QString, Entree> &entrees)
{
    if (entrees.isEmpty())
        return;
    const Chrono chrono;
    std::optional<qint64> patience;
    try {
        patience = attenteDeVerrou(connexion_);
        // A memo is not worth keeping another writer (an import, the deferred
        // writes) waiting for: past 250 ms the flush is dropped.
        poserAttenteDeVerrou(connexion_, kPatienceMs);
        connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
        try {
            {
                auto upsert = connexion_.preparer(QStringLiteral(
                    "INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value;"));
                for (auto it = entrees.cbegin(); it != entrees.cend(); ++it) {
                    // QJsonObject keeps its members sorted, which is the e, q, v order.
                    const QJsonObject objet{
                        {QStringLiteral("e"), empreinte},
                        {QStringLiteral("q"), it->signature},
                        {QStringLiteral("v"), it->valeur.isUndefined() ? QJsonValue(QJsonValue::Null) : it->valeur}};
                    upsert.executer({QString(kPrefixe + it.key()),
                                     QString::fromUtf8(QJsonDocument(objet).toJson(QJsonDocument::Compact))});
                }
            }
            connexion_.executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'memo.catalogue.%' AND "
                                               "(NOT json_valid(value) OR json_extract(value, '$.e') IS NOT ?);"),
                                {empreinte});
            connexion_.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annuler();
            throw;
        }
        const qint64 ms = chrono.ecouleMs();
        if (ms >= kPatienceMs)
            torvJournal(QStringLiteral("LENT ecriture ") + QString::number(ms) + QStringLiteral("ms : memoire catalogue (")
                        + QString::number(entrees.size()) + QStringLiteral(" entrees)"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("memoire catalogue: ecriture impossible (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
    if (patience) {
        try {
            poserAttenteDeVerrou(connexion_, int(*patience));
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("memoire catalogue: patience non rendue (") + texteDeLErreur(e)
                        + QLatin1Char(')'));
        }
    }
}

void MemoireCatalogue::marquerEcritureEnPlace(Connexion &connexion)
{
    try {
        connexion.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES(?, '1') ON CONFLICT(key) DO UPDATE SET "
                                          "value = CAST(CAST(value AS INTEGER) + 1 AS TEXT);"),
                           {QStringLiteral("catalogue.epoque")});
        // The rows an import left are no longer what its lists alone give:
        // the next import of the same lists writes them again.
        connexion.executer(QStringLiteral("DELETE FROM kv WHERE key GLOB 'memo.import.*';"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("memoire catalogue: epoque non marquee (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
}

void MemoireCatalogue::annuler() { annulerSansMasquer(connexion_, QStringLiteral("memoire catalogue")); }

} // namespace quelso
