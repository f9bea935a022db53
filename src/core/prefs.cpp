/*
 * Preferences are text values in the database's key-value store, read through a cache that set()
 * and setRailVisible() empty whole. Both write to the store first, then clear the cache, then call
 * the change callback, so a callback that reads back gets the new value. The home rails are read
 * from the store each time, and their list is completed once with a rail that older lists lack.
 * The last two functions hold the rules for the names and values that travel with the account.
 */
#include "core/prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quelso {

namespace {

const QString kRails = QStringLiteral("pref.home_rails");
const QString kMigrationNouveautes = QStringLiteral("migration_rail_nouveautes");
const QString kNouveautes = QStringLiteral("nouveautes");

bool asciiImprimable(const QString &texte)
{
    for (const QChar c : texte) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// Finds a match anywhere in the text, so each pattern must anchor itself with \A and \z; unlike $,
// \z also refuses a trailing newline.
bool correspond(const QRegularExpression &motif, const QString &texte) { return motif.match(texte).hasMatch(); }

// Rail and category names synced with the account; one instance per thread
// since the sync runs on a worker.
const QRegularExpression &motifRail()
{
    thread_local const QRegularExpression m(QStringLiteral("\\Arail\\.[a-z_]{1,32}\\z"));
    return m;
}

const QRegularExpression &motifCategorie()
{
    thread_local const QRegularExpression m(
        QStringLiteral("\\Acat\\.[0-9a-f]{12}\\.(live|vod|series)\\.[0-9a-f]{12}\\z"));
    return m;
}

// An integer of at most nine digits within [min, max].
bool entierEntre(const QString &valeur, int min, int max)
{
    thread_local const QRegularExpression m(QStringLiteral("\\A-?[0-9]{1,9}\\z"));
    if (!correspond(m, valeur))
        return false;
    // Nine digits always fit an int, so toInt cannot overflow. Leading zeros pass: "007" counts as
    // 7.
    const int v = valeur.toInt();
    return v >= min && v <= max;
}

QString enJson(const QStringList &rails)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(rails)).toJson(QJsonDocument::Compact));
}

} // namespace

// The order here is the order of the rails when nothing is stored. "nouveautes" is already among
// them, so an empty store needs no migration.
const QStringList TorvPrefs::kRailsParDefaut = {
    QStringLiteral("resume"),        QStringLiteral("favorites"),  QStringLiteral("nouveautes"),
    QStringLiteral("recent_movies"), QStringLiteral("top_movies"), QStringLiteral("recent_series"),
    QStringLiteral("top_series")};

TorvPrefs::TorvPrefs(TorvDb &db, std::function<void()> surChangement)
    : db_(db), surChangement_(std::move(surChangement))
{
}

// ---- reads -------------------------------------------------------------------

std::optional<QString> TorvPrefs::lire(const QString &cle)
{
    const auto connue = cache_.constFind(cle);
    if (connue != cache_.cend())
        return *connue;
    // Through getKv, so that writes still pending are seen at once.
    auto valeur = db_.getKv(cle);
    // An absent key is cached too, as an empty optional, and is not asked for again until the
    // cache is cleared.
    cache_.insert(cle, valeur);
    return valeur;
}

QString TorvPrefs::texte(const QString &cle, const QString &parDefaut) { return lire(cle).value_or(parDefaut); }

bool TorvPrefs::booleen(const QString &cle, bool parDefaut) { return lireBooleenKv(lire(cle), parDefaut); }

int TorvPrefs::entier(const QString &cle, int parDefaut)
{
    const auto valeur = lire(cle);
    if (!valeur)
        return parDefaut;
    bool ok = false;
    const int v = valeur->toInt(&ok, 10);
    // Text that is not wholly a base-10 int, such as "8.5" or a number too large, gives the
    // default.
    return ok ? v : parDefaut;
}

double TorvPrefs::reel(const QString &cle, double parDefaut)
{
    const auto valeur = lire(cle);
    if (!valeur)
        return parDefaut;
    bool ok = false;
    const double v = valeur->toDouble(&ok);
    // "nan" and "inf" are no decimal numbers.
    return ok && std::isfinite(v) ? v : parDefaut;
}

int TorvPrefs::heroRotationSeconds()
{
    // A missing value gives 8 and anything from 0 down gives 0. 1 to 3 become 4, 4 to 60 stay as
    // they are, and 90 becomes 60.
    const int s = entier(QStringLiteral("pref.hero_rotation_s"), 8);
    if (s <= 0)
        return 0;
    if (s <= 3)
        return 4;
    return std::min(s, 60);
}

QStringList TorvPrefs::homeRails()
{
    QStringList rails = railsVisibles(db_);
    if (db_.getKv(kRails) && !db_.getKv(kMigrationNouveautes)) {
        // Once: neither stamped (the user did not choose it) nor announced.
        db_.setKv(kRails, enJson(rails));
        // Marked only once the completed list is stored: in the other order, a stop between the
        // two writes would leave the old list marked as done, and the rail would never be added.
        db_.setKv(kMigrationNouveautes, QStringLiteral("1"));
    }
    return rails;
}

// Works out the list without writing anything. A missing or unreadable value gives the defaults,
// while a stored empty list stays empty apart from the migration. Without the migration mark,
// ["resume","resume",3] gives "resume" and "nouveautes": the duplicate and the number are dropped,
// and the new rail goes last.
QStringList TorvPrefs::railsVisibles(TorvDb &db)
{
    const auto stockee = db.getKv(kRails);
    if (!stockee)
        return kRailsParDefaut;
    QJsonArray liste;
    // The text null counts as an empty list; parsed as a document it would not be an array and
    // would bring the defaults back.
    if (stockee->trimmed() != QLatin1StringView("null")) {
        QJsonParseError erreur{};
        const QJsonDocument document = QJsonDocument::fromJson(stockee->toUtf8(), &erreur);
        if (erreur.error != QJsonParseError::NoError || !document.isArray())
            return kRailsParDefaut;
        liste = document.array();
    }
    QStringList rails;
    for (const auto &element : liste) {
        if (element.isString() && !rails.contains(element.toString()))
            rails << element.toString();
    }
    // Once the mark is there, a list without this rail means that it was hidden, so it is not put
    // back.
    if (!db.getKv(kMigrationNouveautes) && !rails.contains(kNouveautes))
        rails << kNouveautes;
    return rails;
}

// ---- writes ------------------------------------------------------------------

void TorvPrefs::set(const QString &cle, const QString &valeur)
{
    ecrireAvecDate(cle, valeur);
    cache_.clear();
    if (surChangement_)
        surChangement_();
}

void TorvPrefs::set(const QString &cle, bool valeur)
{
    set(cle, valeur ? QStringLiteral("true") : QStringLiteral("false"));
}

// Written in the shortest form that reads back as the same double, so 0.1 is stored as "0.1".
void TorvPrefs::set(const QString &cle, double valeur)
{
    set(cle, QString::number(valeur, 'g', QLocale::FloatingPointShortest));
}

// Stamps a preference with its time of writing in seconds: "pref.auto_next" gets
// "pref.at.auto_next", mid(5) taking off "pref.". Stamps are not stamped themselves, nor is the
// rail list, whose rails each have their own stamp from setRailVisible().
void TorvPrefs::ecrireAvecDate(const QString &cle, const QString &valeur)
{
    db_.setKv(cle, valeur);
    if (cle.startsWith(QLatin1StringView("pref.")) && !cle.startsWith(QLatin1StringView("pref.at."))
        && cle != kRails)
        db_.setKv(QStringLiteral("pref.at.") + cle.mid(5), QString::number(maintenant()));
}

void TorvPrefs::setRailVisible(const QString &cle, bool visible)
{
    db_.setKv(QStringLiteral("pref.at.rail.") + cle, QString::number(maintenant()));
    poserRail(db_, cle, visible);
    cache_.clear();
    if (surChangement_)
        surChangement_();
}

// Stores the whole resulting list, not just the change: hiding "resume" with nothing stored writes
// the six other defaults. A rail already visible keeps its place and a new one goes last. No stamp
// is written, no cache cleared and no callback run; setRailVisible() does those around this call.
void TorvPrefs::poserRail(TorvDb &db, const QString &cle, bool visible)
{
    QStringList rails = railsVisibles(db);
    if (visible && !rails.contains(cle))
        rails << cle;
    else if (!visible)
        rails.removeAll(cle);
    db.setKv(kRails, enJson(rails));
    // Without the mark, hiding "nouveautes" would be undone by the next read, which would append
    // it again.
    db.setKv(kMigrationNouveautes, QStringLiteral("1"));
}

qint64 TorvPrefs::maintenant() { return maintenantLocal().toSecsSinceEpoch(); }

// ---- what travels with the account -------------------------------------------

bool TorvPrefs::cleSynchronisee(const QString &nom)
{
    if (nom.isEmpty() || nom.size() > 80 || !asciiImprimable(nom))
        return false;
    static const QStringList simples = {QStringLiteral("auto_resume"), QStringLiteral("auto_next"),
                                        QStringLiteral("auto_next_delay"), QStringLiteral("subtitles_off"),
                                        QStringLiteral("resume_expiry_days")};
    // Names come without their "pref." prefix: "auto_next" and "rail.top_movies" pass,
    // "pref.auto_next" does not.
    return simples.contains(nom) || correspond(motifRail(), nom) || correspond(motifCategorie(), nom);
}

bool TorvPrefs::valeurAcceptee(const QString &nom, const QString &valeur)
{
    if (valeur.size() > 64 || !asciiImprimable(valeur))
        return false;
    // The spelling must be exact: "True" or "1" is refused for these switches, while rails and
    // categories take only "1" or "0".
    if (nom == QLatin1StringView("auto_resume") || nom == QLatin1StringView("auto_next")
        || nom == QLatin1StringView("subtitles_off"))
        return valeur == QLatin1StringView("true") || valeur == QLatin1StringView("false");
    if (nom == QLatin1StringView("auto_next_delay"))
        return entierEntre(valeur, 3, 15);
    if (nom == QLatin1StringView("resume_expiry_days"))
        return entierEntre(valeur, 0, 365);
    if (correspond(motifRail(), nom) || correspond(motifCategorie(), nom))
        return valeur == QLatin1StringView("1") || valeur == QLatin1StringView("0");
    // A name that no rule above knows has no acceptable value.
    return false;
}

} // namespace quelso
