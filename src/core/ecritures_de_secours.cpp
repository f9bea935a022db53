/*
 * Once damage has been signalled, copies the queued writes to a side file as JSON lines, and at a
 * later start feeds them back into the database. signalerDommage stores the first reason in one
 * mutex-guarded state, and garderPourLeSecours does nothing until that reason is there. Each later
 * call appends only the writes numbered above the last one kept. rejouerLesEcrituresDeSecours
 * parses the lines, groups them by run, hands each group to poserLeCarnet and removes the file
 * only when no group failed. A failed append or replay is logged rather than thrown, and the
 * replay then leaves the file in place.
 */
#include "core/ecritures_de_secours.h"

#include "core/db.h"
#include "core/erreur.h"
#include "core/fichiers_prives.h"
#include "core/journal.h"
#include "core/pose_du_carnet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <vector>

namespace quelso {

namespace {

// verrou guards all the other fields, since damage can be signalled from any thread. While
// pourquoi is absent, no damage is known and nothing is kept.
struct EtatDuDommage {
    std::mutex verrou;
    std::optional<QString> pourquoi;
    std::function<void(const QString &)> ecoute;
    // The rescue file of the interface handle: its path, the run it keeps and
    // the highest write number already in it.
    QString fichier;
    QString seance;
    qint64 dernierGarde = 0;
    bool echecDit = false;
    bool avisPris = false;
};

// Created on first use and never deleted, so the state stays usable even while static objects are
// being destroyed at exit.
EtatDuDommage &etat()
{
    static auto *e = new EtatDuDommage;
    return *e;
}

// The path without the last extension of its file name.
QString sansExtension(const QString &chemin)
{
    const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
    const qsizetype point = chemin.lastIndexOf(QLatin1Char('.'));
    // A dot that opens the file name does not start an extension: "/a/b.db" gives "/a/b", but
    // "/a/.db" stays whole, as its dot at 3 is not past 2 + 1.
    return point > barre + 1 ? chemin.left(point) : chemin;
}

// Integers as text, so that no 64-bit value goes through a double.
QJsonValue versJson(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Nul: return QJsonValue::Null;
    case ValeurSql::Type::Entier: return QJsonObject{{QStringLiteral("i"), QString::number(v.entier())}};
    case ValeurSql::Type::Reel: return v.reel();
    case ValeurSql::Type::Texte: return v.texte();
    case ValeurSql::Type::Blob: return QJsonObject{{QStringLiteral("b"), QString::fromLatin1(v.blob().toBase64())}};
    }
    return QJsonValue::Null;
}

std::optional<ValeurSql> depuisJson(const QJsonValue &j)
{
    if (j.isNull())
        return ValeurSql();
    if (j.isDouble())
        return ValeurSql(j.toDouble());
    if (j.isString())
        return ValeurSql(j.toString());
    if (!j.isObject())
        return std::nullopt;
    const QJsonObject o = j.toObject();
    if (o.contains(QStringLiteral("i"))) {
        bool ok = false;
        const qint64 n = o.value(QStringLiteral("i")).toString().toLongLong(&ok);
        return ok ? std::optional<ValeurSql>(ValeurSql(n)) : std::nullopt;
    }
    if (o.contains(QStringLiteral("b")))
        return ValeurSql(QByteArray::fromBase64(o.value(QStringLiteral("b")).toString().toLatin1()));
    return std::nullopt;
}

QByteArray ligneDeSecours(const QString &seance, const GesteDiffere &geste)
{
    QJsonArray ecritures;
    for (const EcritureSql &e : geste.ecritures) {
        QJsonArray parametres;
        for (const ValeurSql &v : e.parametres)
            parametres.append(versJson(v));
        ecritures.append(QJsonObject{{QStringLiteral("q"), e.sql}, {QStringLiteral("p"), parametres}});
    }
    const QJsonObject objet{{QStringLiteral("s"), seance},
                            {QStringLiteral("n"), QString::number(geste.numero)},
                            {QStringLiteral("c"), geste.cle},
                            {QStringLiteral("e"), ecritures}};
    // The line break ends the record. Compact output has none of its own, and one inside a text is
    // escaped, so a write takes exactly one line and readLine can split the file.
    return QJsonDocument(objet).toJson(QJsonDocument::Compact) + '\n';
}

// One kept write, with the run that queued it; absent when the line is not one.
std::optional<std::pair<QString, GesteDiffere>> lireLigne(const QByteArray &texte)
{
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(texte, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    bool ok = false;
    GesteDiffere geste;
    geste.numero = o.value(QStringLiteral("n")).toString().toLongLong(&ok);
    geste.cle = o.value(QStringLiteral("c")).toString();
    const QString seance = o.value(QStringLiteral("s")).toString();
    // A missing number also ends here, since an empty text does not convert and leaves ok false.
    if (!ok || seance.isEmpty() || geste.cle.isEmpty())
        return std::nullopt;
    for (const QJsonValue &e : o.value(QStringLiteral("e")).toArray()) {
        EcritureSql ecriture{.sql = e.toObject().value(QStringLiteral("q")).toString(), .parametres = {}};
        for (const QJsonValue &p : e.toObject().value(QStringLiteral("p")).toArray()) {
            const std::optional<ValeurSql> v = depuisJson(p);
            // One bad value rejects the whole line, so that a gesture is never replayed with only
            // part of its writes.
            if (!v)
                return std::nullopt;
            ecriture.parametres.push_back(*v);
        }
        if (ecriture.sql.isEmpty())
            return std::nullopt;
        geste.ecritures.push_back(std::move(ecriture));
    }
    return std::pair{seance, std::move(geste)};
}

} // namespace

void signalerDommage(const QString &pourquoi)
{
    std::function<void(const QString &)> ecoute;
    {
        EtatDuDommage &e = etat();
        std::lock_guard garde(e.verrou);
        if (e.pourquoi)
            return;
        e.pourquoi = pourquoi;
        // Copied so that it can run after the lock is released: verrou is not recursive, and a
        // listener calling dommageSignale or prendreLAvisDeDommage would otherwise block on it.
        ecoute = e.ecoute;
    }
    torvJournal(QStringLiteral("base: dommage constate (") + pourquoi
                + QStringLiteral(") - les ecritures de la seance sont gardees a part jusqu au prochain demarrage"));
    if (ecoute)
        ecoute(pourquoi);
}

std::optional<QString> dommageSignale()
{
    EtatDuDommage &e = etat();
    std::lock_guard garde(e.verrou);
    return e.pourquoi;
}

void poserEcouteDeDommage(std::function<void(const QString &pourquoi)> ecoute)
{
    EtatDuDommage &e = etat();
    std::lock_guard garde(e.verrou);
    e.ecoute = std::move(ecoute);
}

bool prendreLAvisDeDommage()
{
    EtatDuDommage &e = etat();
    std::lock_guard garde(e.verrou);
    // Test and set happen under one lock, so two threads cannot both be told true.
    if (!e.pourquoi || e.avisPris)
        return false;
    e.avisPris = true;
    return true;
}

void oublierLeDommage()
{
    EtatDuDommage &e = etat();
    std::lock_guard garde(e.verrou);
    e.pourquoi.reset();
    e.avisPris = false;
    e.fichier.clear();
    e.seance.clear();
    e.dernierGarde = 0;
    e.echecDit = false;
}

QString cheminDesEcrituresDeSecours(const QString &cheminBase)
{
    return sansExtension(cheminBase) + QStringLiteral(".ecritures-de-secours.jsonl");
}

void garderPourLeSecours(TorvDb &db)
{
    if (!db.modeDiffere() || !db.chemin() || db.gestesEnAttente().empty())
        return;
    EtatDuDommage &e = etat();
    std::lock_guard garde(e.verrou);
    if (!e.pourquoi)
        return;
    const QString fichier = cheminDesEcrituresDeSecours(*db.chemin());
    // Numbers are compared only within one run and one file. A change of either starts again from
    // 0, so that the pending writes of the new pair are not taken for kept ones.
    if (e.fichier != fichier || e.seance != db.seance()) {
        e.fichier = fichier;
        e.seance = db.seance();
        e.dernierGarde = 0;
    }
    // Pending writes are in number order: only the tail is new.
    const std::vector<GesteDiffere> &gestes = db.gestesEnAttente();
    // Walks back from the end to the first write not kept: with 6, 7, 8, 9 pending and
    // dernierGarde at 7, it stops on 8, and 8 and 9 are appended.
    auto debut = gestes.end();
    while (debut != gestes.begin() && std::prev(debut)->numero > e.dernierGarde)
        --debut;
    QByteArray lignes;
    qint64 dernier = e.dernierGarde;
    for (auto g = debut; g != gestes.end(); ++g) {
        lignes += ligneDeSecours(e.seance, *g);
        dernier = g->numero;
    }
    if (lignes.isEmpty())
        return;
    try {
        // What it holds is the user's own: a file only its owner reads.
        creerFichierPrive(fichier);
        QFile f(fichier);
        // The flush is checked too because QFile buffers: a write can be accepted in full and
        // still fail on its way to the disk.
        if (!f.open(QIODevice::Append) || f.write(lignes) != lignes.size() || !f.flush())
            throw ErreurEtat(f.errorString());
        // Moved only once the lines are flushed, so that after a failure the next call tries the
        // same writes again.
        e.dernierGarde = dernier;
    } catch (const std::exception &erreur) {
        if (!e.echecDit)
            torvJournal(QStringLiteral("base: ecritures de secours IMPOSSIBLES (") + texteDeLErreur(erreur)
                        + QLatin1Char(')'));
        // Silences the later failures until oublierLeDommage, while the attempts themselves go on.
        e.echecDit = true;
    }
}

int rejouerLesEcrituresDeSecours(TorvDb &db)
{
    if (!db.chemin())
        return 0;
    const QString fichier = cheminDesEcrituresDeSecours(*db.chemin());
    QFile f(fichier);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly)) {
        torvJournal(QStringLiteral("base: ecritures de secours illisibles (") + f.errorString()
                    + QStringLiteral(") - gardees pour le prochain demarrage"));
        return 0;
    }
    // Runs in the order they were kept, each with its writes in order.
    std::vector<std::pair<QString, std::vector<GesteDiffere>>> seances;
    int illisibles = 0;
    while (!f.atEnd()) {
        const QByteArray texte = f.readLine().trimmed();
        if (texte.isEmpty())
            continue;
        auto lu = lireLigne(texte);
        // An unreadable line does not stop the others; it is only counted for the log.
        if (!lu) {
            ++illisibles;
            continue;
        }
        // Only neighbouring lines share a group: runs A, A, B give two groups, and A, B, A give
        // three, which keeps the order of the file.
        if (seances.empty() || seances.back().first != lu->first)
            seances.emplace_back(lu->first, std::vector<GesteDiffere>{});
        seances.back().second.push_back(std::move(lu->second));
    }
    f.close();

    int appliquees = 0;
    int deja = 0;
    try {
        for (const auto &[seance, gestes] : seances) {
            // The run's own mark skips what it had applied to this file.
            const ResultatDePose r =
                poserLeCarnet(db.connexion(), gestes, QStringLiteral("secours"), 5000, seance);
            // Fewer treated than given means the group did not go in whole. Throwing keeps the
            // file, and the next start passes every group again, relying on the run's mark to skip
            // what is already applied.
            if (r.traites.size() < gestes.size())
                throw ErreurEtat(QStringLiteral("base tenue par un autre"));
            // traites includes the skipped writes: 5 treated with 2 skipped add 3 to appliquees
            // and 2 to deja.
            appliquees += static_cast<int>(r.traites.size()) - r.sautes;
            deja += r.sautes;
        }
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("base: ecritures de secours NON reprises (") + texteDeLErreur(erreur)
                    + QStringLiteral(") - gardees pour le prochain demarrage"));
        return 0;
    }
    // Every group has been treated by now; unreadable lines are dropped along with the file.
    QFile::remove(fichier);
    torvJournal(QStringLiteral("base: ") + QString::number(appliquees)
                + QStringLiteral(" ecriture(s) de secours reprise(s) de la seance endommagee (")
                + QString::number(deja) + QStringLiteral(" deja dans le fichier")
                + (illisibles > 0 ? QStringLiteral(", ") + QString::number(illisibles) + QStringLiteral(" illisible(s)")
                                  : QString())
                + QLatin1Char(')'));
    return appliquees;
}

} // namespace quelso
