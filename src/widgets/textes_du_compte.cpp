#include "widgets/textes_du_compte.h"
#include "l10n/gen/app_localizations.h"

#include <QRegularExpression>

namespace quelso {

QString texteDerniereSynchro(std::optional<qint64> derniere, qint64 maintenant, bool francais)
{
    if (!derniere)
        return textes(francais).settingsNever();
    const qint64 s = maintenant - *derniere;
    if (s < 60)
        return textes(francais).settingsMomentsAgo();
    if (const qint64 min = s / 60; min < 60)
        return textes(francais).settingsMinutesAgo(QString::number(min));
    const qint64 h = s / 3600;
    if (h >= 24)
        return textes(francais).settingsDaysAgo(QString::number(s / 86400));
    return textes(francais).settingsHoursAgo(QString::number(h));
}

QString texteDuCompte(const QString &texte, bool francais)
{
    if (francais || texte.isEmpty())
        return texte;
    static const std::pair<const char16_t *, const char16_t *> fixes[] = {
        {u"Serveur injoignable. Vérifiez l\u2019adresse et votre connexion.",
         u"Server unreachable. Check the address and your connection."},
        {u"Serveur injoignable.", u"Server unreachable."},
        {u"E-mail ou mot de passe refusé (mot de passe : 6 caractères minimum).",
         u"E-mail or password refused (password: 6 characters minimum)."},
        {u"E-mail ou mot de passe incorrect.", u"Wrong e-mail or password."},
        {u"Aucun service de synchronisation à cette adresse.", u"No sync service at this address."},
        {u"Un compte existe déjà avec cette adresse e-mail.", u"An account already exists with this e-mail address."},
        {u"Adresse du serveur invalide (elle doit commencer par https://).",
         u"Invalid server address (it must start with https://)."},
        {u"Indiquez votre adresse e-mail.", u"Enter your e-mail address."},
        {u"Le mot de passe doit contenir au moins 6 caractères.", u"The password must have at least 6 characters."},
        {u"Indiquez votre mot de passe.", u"Enter your password."},
        {u"Réponse du serveur illisible.", u"Unreadable answer from the server."},
        {u"Connexion au serveur impossible.", u"Could not connect to the server."},
        {u"Erreur interne de l'application (base de donnees), pas du serveur.",
         u"Internal error of the app (database), not of the server."},
        {u"Erreur interne de l'application (base de donnees).", u"Internal error of the app (database)."},
        {u"Session expirée : reconnectez-vous.", u"Session expired: sign in again."},
        {u"Synchronisation impossible.", u"Sync failed."},
    };
    for (const auto &[fr, en] : fixes)
        if (texte == QStringView(fr))
            return QString::fromUtf16(en);
    static const QRegularExpression code(QStringLiteral("^Erreur du serveur \\(code (\\d+)\\)\\.$"));
    if (const QRegularExpressionMatch m = code.match(texte); m.hasMatch())
        return QStringLiteral("Server error (code %1).").arg(m.captured(1));
    static const QRegularExpression horloge(
        QStringLiteral("^L'heure de cet appareil est fausse \\((\\d+) min d'écart avec le serveur\\) : "
                       "la synchronisation peut se tromper\\.$"));
    if (const QRegularExpressionMatch m = horloge.match(texte); m.hasMatch())
        return QStringLiteral("This device's clock is wrong (%1 min off the server's): sync may go wrong.")
            .arg(m.captured(1));
    return texte;
}

} // namespace quelso
