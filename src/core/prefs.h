#pragma once
// Typed access to the user's preferences, kept as text in the key-value table
// under "pref." keys, with defaults and a read cache. Writing one also stamps
// the time of the change under "pref.at.<rest of the key>" for the account
// sync, and tells the owner (the interface instance raises the preferences
// version so that screens rebuild).
#include "core/db.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <optional>

namespace quelso {

class TorvPrefs {
public:
    // The home rails, in order, when nothing is stored.
    static const QStringList kRailsParDefaut;

    explicit TorvPrefs(TorvDb &db, std::function<void()> surChangement = {});

    // ---- typed getters ----
    bool autoResume() { return booleen(QStringLiteral("pref.auto_resume"), true); }
    bool autoNext() { return booleen(QStringLiteral("pref.auto_next"), true); }
    // Seconds; consumers clamp to 3..15.
    int autoNextDelay() { return entier(QStringLiteral("pref.auto_next_delay"), 5); }
    bool subtitlesOffByDefault() { return booleen(QStringLiteral("pref.subtitles_off"), true); }
    int seekStep() { return entier(QStringLiteral("pref.seek_step"), 10); }
    int seekStepLong() { return entier(QStringLiteral("pref.seek_step_long"), 60); }
    // 0: resume points never expire.
    int resumeExpiryDays() { return entier(QStringLiteral("pref.resume_expiry_days"), 0); }
    bool frenchOnly() { return booleen(QStringLiteral("pref.french_only"), false); }
    // "" for the system's language, "fr" or "en".
    QString appLanguage() { return texte(QStringLiteral("pref.app_language"), QString()); }
    // "on", "off", anything else follows television detection.
    QString salon() { return texte(QStringLiteral("pref.salon"), QStringLiteral("auto")); }
    bool posterTitles() { return booleen(QStringLiteral("pref.poster_titles"), true); }
    // 0 (rotation off), else 4..60 seconds.
    int heroRotationSeconds();
    // "m3u8" (HLS) or "ts".
    QString liveFormat() { return texte(QStringLiteral("pref.live_format"), QStringLiteral("m3u8")); }
    bool autoRefresh() { return booleen(QStringLiteral("pref.auto_refresh"), true); }

    // The visible home rails; a stored list from before the "nouveautes" rail
    // is rewritten once with it.
    QStringList homeRails();
    bool railVisible(const QString &cle) { return homeRails().contains(cle); }

    // ---- typed reads (absent or unreadable text gives the default) ----
    std::optional<QString> lire(const QString &cle);
    QString texte(const QString &cle, const QString &parDefaut);
    // "true" or "1" is true, other text false.
    bool booleen(const QString &cle, bool parDefaut);
    // A decimal integer with an optional sign.
    int entier(const QString &cle, int parDefaut);
    // A decimal number ("pref.poster_scale").
    double reel(const QString &cle, double parDefaut = 1.0);

    // ---- writes ----
    // Stores the value's text (booleans "true"/"false", numbers in decimal)
    // and, for a "pref." key other than a stamp or "pref.home_rails", its stamp.
    void set(const QString &cle, const QString &valeur);
    void set(const QString &cle, const char *valeur) { set(cle, QString::fromUtf8(valeur)); }
    void set(const QString &cle, bool valeur);
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    void set(const QString &cle, T valeur)
    {
        set(cle, QString::number(valeur));
    }
    void set(const QString &cle, double valeur);
    void setRailVisible(const QString &cle, bool visible);
    // Empties the read cache.
    void oublier() { cache_.clear(); }

    // ---- shared with the sync and the worker instances ----
    static QStringList railsVisibles(TorvDb &db);
    static void poserRail(TorvDb &db, const QString &cle, bool visible);
    // Whether a preference (its key without "pref.") travels with the account.
    static bool cleSynchronisee(const QString &nom);
    // Whether a synced value of that preference may be applied here.
    static bool valeurAcceptee(const QString &nom, const QString &valeur);
    // Current time in whole seconds since the epoch.
    static qint64 maintenant();

private:
    void ecrireAvecDate(const QString &cle, const QString &valeur);

    TorvDb &db_;
    std::function<void()> surChangement_;
    // A key mapped to absent is known to be absent.
    QHash<QString, std::optional<QString>> cache_;
};

} // namespace quelso
