/*
 * Turns the engine's figures into the lines of the statistics panel. Each position event runs
 * relire(), which copies what the engine already holds, then starts a coroutine that asks for the
 * remaining properties one after the other. Both stages write releve_ and emit lignesChange;
 * lignes() builds the texts from it on demand, in the current language. One such coroutine runs at
 * a time for each panel.
 */
#include "features/player/stats_du_lecteur.h"

#include "core/journal.h"
#include "features/player/choix_de_la_page.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "player/moteur_lecteur.h"

#include <cmath>

namespace quelso {

namespace {

// Refuses infinities and NaN as well as text that is no number: " 25 " gives 25, while an empty
// text or "inf" gives none.
std::optional<double> nombre(const QString &texte)
{
    bool ok = false;
    const double v = texte.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

LigneDeStats ligne(const QString &libelle, const QString &valeur)
{
    return LigneDeStats{libelle, valeur};
}

} // namespace

// The exponent test keeps ".0" off a form like "1e+06"; 2 becomes "2", then "×2.0", and 1.25 is
// left as it is.
QString vitesseDesStats(double vitesse)
{
    QString t = QString::number(vitesse, 'g', 6);
    if (!t.contains(u'.') && !t.contains(u'e'))
        t += QStringLiteral(".0");
    return QChar(0x00D7) + t;
}

QList<LigneDeStats> lignesDesStats(const ReleveStats &r, bool f)
{
    const AppLocalizations &m = textes(f);
    QList<LigneDeStats> l;
    if (r.largeur && r.hauteur)
        l << ligne(m.playerStatsResolution(),
                   QString::number(*r.largeur) + QStringLiteral(" × ") + QString::number(*r.hauteur));
    if (r.format)
        l << ligne(QStringLiteral("Format"), *r.format);
    if (r.aspect)
        l << ligne(m.playerStatsAspect(),
                   QString::number(*r.aspect, 'f', 2) + QStringLiteral(":1"));
    // The cache figure is a point on the media's timeline, not a length: 95 at position 90 leaves
    // 5. Before the first answer it is 0, and the floor keeps the line from going negative.
    l << ligne(m.playerStatsBuffer(), _fmtDur(std::max(0.0, r.tampon - r.position)));
    QString position = _fmtDur(r.position);
    if (r.duree != 0)
        position += QStringLiteral(" / ") + _fmtDur(r.duree);
    l << ligne(QStringLiteral("Position"), position);
    l << ligne(QStringLiteral("Volume"), QString::number(std::lround(r.volume)) + QStringLiteral(" %"));
    l << ligne(m.playerSpeed(), vitesseDesStats(r.vitesse));
    l << ligne(m.playerStatsRendering(), r.materiel ? m.playerStatsHardware() : m.playerStatsSoftware());
    return l;
}

StatsDuLecteur::StatsDuLecteur(QObject *parent) : QObject(parent) {}

void StatsDuLecteur::setService(PlayerService *service)
{
    if (service == service_)
        return;
    // Without this, the former engine's position events would go on calling relire().
    QObject::disconnect(position_);
    service_ = service;
    emit serviceChange();
    if (MoteurLecteur *moteur = service_ ? service_->player() : nullptr)
        position_ = connect(moteur, &MoteurLecteur::positionChangee, this, [this] { relire(); });
    relire();
}

QList<LigneDeStats> StatsDuLecteur::lignes() const
{
    return lignesDesStats(releve_, L10n::instance()->francais());
}

void StatsDuLecteur::relire()
{
    MoteurLecteur *moteur = service_ ? service_->player() : nullptr;
    if (!moteur)
        return;
    // What the engine reported last shows at once; the rest follows its answers.
    releve_.position = moteur->position();
    releve_.duree = moteur->duree();
    releve_.volume = moteur->volume();
    releve_.materiel = service_->accelerationMaterielle();
    emit lignesChange();
    // Events that come during a read leave a single mark: three of them cause one further read,
    // not three.
    if (enVol_) {
        encore_ = true;
        return;
    }
    enVol_ = true;
    // The pointers are parameters, not captures, so they live in the coroutine's frame. Being
    // QPointers, they turn null if the panel or the engine is destroyed during a wait, hence the
    // tests after the waits.
    auto lire = [](QPointer<StatsDuLecteur> moi, QPointer<MoteurLecteur> m) -> QCoro::Task<void> {
        ReleveStats r;
        try {
            const auto entier = [](const QString &t) -> std::optional<int> {
                const auto v = nombre(t);
                return v && *v > 0 ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
            };
            r.largeur = entier(co_await m->lirePropriete(QStringLiteral("video-params/dw")));
            if (m)
                r.hauteur = entier(co_await m->lirePropriete(QStringLiteral("video-params/dh")));
            if (m) {
                const QString f = co_await m->lirePropriete(QStringLiteral("video-params/pixelformat"));
                if (!f.trimmed().isEmpty())
                    r.format = f.trimmed();
            }
            if (m) {
                const auto a = nombre(co_await m->lirePropriete(QStringLiteral("video-params/aspect")));
                if (a && *a > 0)
                    r.aspect = a;
            }
            if (m)
                r.tampon = nombre(co_await m->lirePropriete(QStringLiteral("demuxer-cache-time"))).value_or(0);
            if (m)
                r.vitesse = nombre(co_await m->lirePropriete(QStringLiteral("speed"))).value_or(1);
        } catch (...) {
            // The panel keeps what it had.
        }
        if (!moi)
            co_return;
        // Cleared before the relire() below, which would otherwise only set encore_ again and
        // start no read.
        moi->enVol_ = false;
        if (m) {
            // Copied field by field: position, duration, volume and decoding mode were set by
            // relire() and are not in r, whose defaults would erase them.
            moi->releve_.largeur = r.largeur;
            moi->releve_.hauteur = r.hauteur;
            moi->releve_.format = r.format;
            moi->releve_.aspect = r.aspect;
            moi->releve_.tampon = r.tampon;
            moi->releve_.vitesse = r.vitesse;
            emit moi->lignesChange();
        }
        if (std::exchange(moi->encore_, false))
            moi->relire();
    };
    lancerSansAttendre(lire(this, moteur));
}

} // namespace quelso
