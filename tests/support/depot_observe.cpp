/*
 * Gives fixtures a repository over a test catalogue, and opens another whose statements are
 * watched at two levels. A statement goes through the instrumented connection, whose observer
 * notes a label, then through the spy, which notes text and parameters, then reaches the real
 * connection. Both records land in lists shared with the callbacks.
 */
#include "support/depot_observe.h"

#include "core/connexion_instrumentee.h"
#include "support/connexion_epiee.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quelso::test {

void AvecDepot::SetUp()
{
    AvecCatalogue::SetUp();
    ajouterSource(c(), 1);
    repo_ = std::make_unique<Repo>(*db_);
}

void AvecDepot::TearDown()
{
    // The repository refers to the base fixture's `db_`, so it goes first.
    repo_.reset();
    AvecCatalogue::TearDown();
}

QStringList AvecDepot::clesDurables(const QString &base)
{
    // The "#" ends the base name: "rangee.gems" does not match keys of "rangee.gems.movie".
    QStringList cles;
    for (const LigneSql &l : c().lire(QStringLiteral("SELECT key FROM kv WHERE key LIKE ? ORDER BY key;"),
                                      {QString(QStringLiteral("memo.catalogue.") + base + QStringLiteral("#%"))}))
        cles << l[0].texte();
    return cles;
}

void AvecDepot::remplacerValeurDurable(const QString &cle, const QJsonValue &valeur)
{
    QJsonObject o = QJsonDocument::fromJson(kv(c(), cle).value_or(QString()).toUtf8()).object();
    o.insert(QStringLiteral("v"), valeur);
    db_->setKv(cle, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

DepotObserve::DepotObserve(const QString &dossier)
{
    // The callbacks co-own the lists through these copies and do not depend on `this`.
    auto libelles = libelles_;
    auto instructions = instructions_;
    db_ = TorvDb::open(dossier, [libelles, instructions](std::unique_ptr<Connexion> brute) {
        auto epiee = std::make_unique<ConnexionEpiee>(std::move(brute));
        epiee->avant = [instructions](const QString &sql, const Parametres &args) {
            instructions->emplace_back(sql, args);
        };
        return ConnexionInstrumentee::enveloppe(
            [libelles](double, const QString &libelle, const std::optional<QString> &) { libelles->append(libelle); })(
            std::move(epiee));
    });
    repo_ = std::make_unique<Repo>(*db_);
    // Drops what opening the file and building the repository recorded, so tests count from zero.
    oublier();
}

DepotObserve::~DepotObserve()
{
    repo_.reset();
    db_.reset();
}

qsizetype DepotObserve::combien(const QString &libelle, bool contient) const
{
    qsizetype n = 0;
    for (const QString &l : *libelles_)
        n += contient ? l.contains(libelle) : l == libelle;
    return n;
}

void DepotObserve::oublier()
{
    libelles_->clear();
    instructions_->clear();
}

} // namespace quelso::test
