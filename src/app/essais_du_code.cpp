/*
 * Counts wrong codes in a row and turns the count into a wait that is stored as a wall-clock end
 * time. Both values go through one pair of read and write methods, backed by the preferences or by
 * a table in memory. A caller asks for the remaining wait before taking a code, then notes the
 * failure or the success.
 */
#include "app/essais_du_code.h"

#include "app/conteneur_de_l_application.h"
#include "core/horloge.h"
#include "core/prefs.h"
#include "data/etat/entrees.h"

#include <QHash>

#include <algorithm>

namespace quelso {

namespace {

const QString kEchecs = QStringLiteral("parental.echecs");
const QString kJusqua = QStringLiteral("parental.attente_jusqua");

// One table for the whole process, so the count carries over from one object without preferences
// to the next.
QHash<QString, QString> &enMemoire()
{
    static QHash<QString, QString> valeurs;
    return valeurs;
}

} // namespace

EssaisDuCode EssaisDuCode::duProgramme()
{
    Conteneur *k = conteneurCourant();
    if (!k || k->estDispose())
        return EssaisDuCode(nullptr);
    try {
        return EssaisDuCode(&k->lire(prefsProvider));
    } catch (const std::exception &) {
        return EssaisDuCode(nullptr);
    }
}

std::chrono::seconds EssaisDuCode::attenteApres(int echecs)
{
    using namespace std::chrono_literals;
    static constexpr std::chrono::seconds paliers[] = {30s, 60s, 120s, 300s, 900s};
    if (echecs < kEssaisLibres)
        return 0s;
    // The third failure has rank 0 and waits 30 s, the seventh has rank 4 and waits 900 s; from
    // the eighth the table is exhausted.
    const int rang = echecs - kEssaisLibres;
    return rang < int(std::size(paliers)) ? paliers[rang] : std::chrono::seconds(3600);
}

QString EssaisDuCode::lire(const QString &cle) const
{
    return prefs_ ? prefs_->texte(cle, QString()) : enMemoire().value(cle);
}

void EssaisDuCode::ecrire(const QString &cle, const QString &valeur)
{
    if (prefs_)
        prefs_->set(cle, valeur);
    else
        enMemoire().insert(cle, valeur);
}

int EssaisDuCode::echecs() const
{
    return std::max(0, lire(kEchecs).toInt());
}

qint64 EssaisDuCode::attenteRestanteMs() const
{
    // With no end stored this is 0, so the difference is negative and the clamp gives no wait.
    const qint64 jusqua = lire(kJusqua).toLongLong();
    const qint64 reste = jusqua - murEnMs();
    // A clock put back by hand must not lock the pad for longer than the
    // longest wait.
    return std::clamp<qint64>(reste, 0, std::chrono::milliseconds(attenteApres(1000)).count());
}

void EssaisDuCode::noterEchec()
{
    const int n = echecs() + 1;
    ecrire(kEchecs, QString::number(n));
    const qint64 attente = std::chrono::milliseconds(attenteApres(n)).count();
    // Failures one and two store an empty end, which means no wait.
    ecrire(kJusqua, attente > 0 ? QString::number(murEnMs() + attente) : QString());
}

void EssaisDuCode::noterReussite()
{
    // With nothing to clear, a right code causes no write.
    if (lire(kEchecs).isEmpty() && lire(kJusqua).isEmpty())
        return;
    ecrire(kEchecs, QString());
    ecrire(kJusqua, QString());
}

QString EssaisDuCode::texteDeLAttente(qint64 ms)
{
    // Each unit is rounded up before the next is tried: 59,001 ms is 60 s and shows "1 min",
    // 61,000 ms shows "2 min", and 0 shows "1 s".
    const qint64 secondes = (std::max<qint64>(ms, 0) + 999) / 1000;
    if (secondes < 60)
        return QStringLiteral("%1 s").arg(std::max<qint64>(secondes, 1));
    const qint64 minutes = (secondes + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 heures = (minutes + 59) / 60;
    return QStringLiteral("%1 h").arg(heures);
}

} // namespace quelso
