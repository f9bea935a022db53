/*
 * Words the time since the last sync and says stored French messages again in another language.
 * For the messages, each table row is worded in French with marker characters as its arguments and
 * turned into a pattern. A stored text is tried against the patterns in table order; the first
 * match yields the arguments, and the same row is then worded with the target language's table.
 * The patterns are built once, at the first lookup, and a text that matches none comes back
 * unchanged.
 */
#include "widgets/textes_du_compte.h"
#include "l10n/gen/app_localizations.h"

#include <QRegularExpression>

#include <vector>

namespace quelso {

namespace {

// A message the account and sync code stores in French, as the tables word it:
// how many arguments, and how a table says it.
struct MessageAArguments {
    // Must cover each index `dire` reads: markers are made for this many arguments only, and
    // a.value() gives an empty string beyond them, which would leave that argument out of the
    // pattern.
    int arguments;
    QString (*dire)(const AppLocalizations &t, const QStringList &a);
};

// The first matching row wins, so a row whose captures could take in another row's text has to
// stand after it.
const MessageAArguments kMessagesDeSynchro[] = {
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrUnreachableCheck(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrUnreachable(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrRefusedShortPassword(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrWrongCredentials(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrNoSyncService(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrEmailTaken(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrBadServerAddress(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrEnterEmail(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrPasswordTooShort(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrEnterPassword(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrUnreadableAnswer(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrCannotConnect(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrInternalDbNotServer(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrInternalDb(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrSessionExpired(); }},
    {0, [](const AppLocalizations &t, const QStringList &) { return t.accountErrSyncFailed(); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.accountErrServerCode(a.value(0)); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncClockWrong(a.value(0)); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteProfileKept(a.value(0)); }},
    {1, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteServerDropped(a.value(0)); }},
    {2, [](const AppLocalizations &t, const QStringList &a) { return t.syncNoteCapped(a.value(0), a.value(1)); }},
};

// The French form of a message as a pattern: its arguments captured, each
// capture's argument index beside it.
struct FormeReconnue {
    QRegularExpression motif;
    // The French wording may place its arguments in another order than the call does.
    std::vector<int> ordre;
};

FormeReconnue formeFrancaise(const MessageAArguments &m)
{
    QStringList marques;
    // Private-use characters stand in for the arguments, so their places can be found again in the
    // finished French sentence.
    for (int i = 0; i < m.arguments; ++i)
        marques << QString(QChar(0xE000 + i));
    const QString francais = m.dire(textes(true), marques);
    FormeReconnue f;
    QString motif = QStringLiteral("^");
    QString morceau;
    for (const QChar ch : francais) {
        // A French form reading x, argument 1, y, argument 0 gives ^x(.+?)y(.+?)$ and the order
        // {1, 0}. The fixed pieces are escaped so that their punctuation matches literally.
        if (ch.unicode() >= 0xE000 && ch.unicode() < 0xE000 + m.arguments) {
            motif += QRegularExpression::escape(morceau) + QStringLiteral("(.+?)");
            morceau.clear();
            f.ordre.push_back(ch.unicode() - 0xE000);
        } else {
            morceau += ch;
        }
    }
    // The anchors make the pattern cover the whole text, so a message quoted inside a longer one
    // is not taken. An argument may span lines but must hold at least one character.
    motif += QRegularExpression::escape(morceau) + u'$';
    f.motif = QRegularExpression(motif, QRegularExpression::DotMatchesEverythingOption);
    return f;
}

// A stored French account or sync message said again in `francais`'s language; none for another text.
std::optional<QString> messageStocke(const QString &texte, bool francais)
{
    // Built in table order, one pattern per row: index i below serves both lists.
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
        // Capture 0 is the whole match, hence the + 1. With the order {1, 0}, the first capture
        // fills argument 1 and the second argument 0.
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
    // A sync dated after `maintenant` gives a negative `s` and also reads as moments ago.
    if (s < 60)
        return textes(francais).settingsMomentsAgo();
    // Divisions drop the remainder: 60 s is 1 minute, 3599 s is 59 minutes, 3600 s is 1 hour,
    // 86399 s is 23 hours and 90000 s is 1 day.
    if (const qint64 min = s / 60; min < 60)
        return textes(francais).settingsMinutesAgo(QString::number(min));
    const qint64 h = s / 3600;
    if (h >= 24)
        return textes(francais).settingsDaysAgo(QString::number(s / 86400));
    return textes(francais).settingsHoursAgo(QString::number(h));
}

QString texteDuCompte(const QString &texte, bool francais)
{
    // Stored messages are already in French, so only another language needs the lookup.
    if (francais || texte.isEmpty())
        return texte;
    return messageStocke(texte, francais).value_or(texte);
}

} // namespace quelso
