#include "widgets/textes_du_compte.h"
#include "l10n/gen/app_localizations.h"

#include <QRegularExpression>

#include <vector>

namespace quelso {

namespace {

// A sync message the tables word with arguments: how many, and how a table says it.
struct MessageAArguments {
    int arguments;
    QString (*dire)(const AppLocalizations &t, const QStringList &a);
};

const MessageAArguments kMessagesDeSynchro[] = {
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncClockWrong(a.value(0)); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteProfileKept(a.value(0)); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteServerDropped(a.value(0)); }},
    {2, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteCapped(a.value(0), a.value(1)); }},
};

// The French form of a message as a pattern: its arguments captured, each
// capture's argument index beside it.
struct FormeReconnue {
    QRegularExpression motif;
    std::vector<int> ordre;
};

FormeReconnue formeFrancaise(const MessageAArguments &m)
{
    QStringList marques;
    for (int i = 0; i < m.arguments; ++i)
        marques << QString(QChar(0xE000 + i));
    const QString francais = m.dire(textes(true), marques);
    FormeReconnue f;
    QString motif = QStringLiteral("^");
    QString morceau;
    for (const QChar ch : francais) {
        if (ch.unicode() >= 0xE000 && ch.unicode() < 0xE000 + m.arguments) {
            motif += QRegularExpression::escape(morceau) + QStringLiteral("(.+?)");
            morceau.clear();
            f.ordre.push_back(ch.unicode() - 0xE000);
        } else {
            morceau += ch;
        }
    }
    motif += QRegularExpression::escape(morceau) + u'$';
    f.motif = QRegularExpression(motif, QRegularExpression::DotMatchesEverythingOption);
    return f;
}

// A stored French sync message said again in `francais`'s language; none for another text.
std::optional<QString> messageDeSynchro(const QString &texte, bool francais)
{
    static const std::vector<FormeReconnue> formes = [] {
        std::vector<FormeReconnue> r;
        for (const MessageAArguments &m : kMessagesDeSynchro)
            r.push_back(formeFrancaise(m));
        return r;
    }();
    for (std::size_t i = 0; i < formes.size(); ++i) {
        const QRegularExpressionMatch trouve = formes[i].motif.match(texte);
        if (!trouve.hasMatch())
            continue;
        QStringList arguments(kMessagesDeSynchro[i].arguments);
        for (std::size_t k = 0; k < formes[i].ordre.size(); ++k)
            arguments[formes[i].ordre[k]] = trouve.captured(int(k) + 1);
        return kMessagesDeSynchro[i].dire(textes(francais), arguments);
    }
    return std::nullopt;
}

} // namespace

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
    return messageDeSynchro(texte, francais).value_or(texte);
}

} // namespace quelso
