#include "widgets/images_en_cache.h"

#include "core/erreur.h"
#include "core/http_client.h"
#include "core/journal.h"
#include "core/pool_reseau.h"
#include "core/sans_connexion.h"
#include "data/images/cache_affiches.h"
#include "widgets/common.h"
#include "widgets/decodeur_affiches.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextureFactory>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace quelso {

namespace {

std::atomic<CacheAffiches *> cacheChoisi{nullptr};

class ReponseDAffiche : public QQuickImageResponse
{
public:
    ReponseDAffiche(const QString &adresse, int largeurPx, bool auPlus)
        : lien_(std::make_shared<Lien>())
    {
        lien_->reponse = this;
        std::optional<int> largeur;
        if (largeurPx > 0)
            largeur = largeurPx;
        // The picture's end is told from the thread that decoded it, never
        // posted to the answer's own thread: that thread is the image reader's,
        // which may be ending with its engine when a picture comes back. The
        // continuations hold the link, not the answer, which may be gone.
        std::shared_ptr<Lien> lien = lien_;
        imageDeLAffiche(cacheDesImages(), adresse, largeur, auPlus)
            .then(QtFuture::Launch::Sync,
                  [lien](const QImage &image) { terminer(*lien, image, {}); })
            .onFailed([lien](const std::exception &e) { terminer(*lien, {}, texteDeLErreur(e)); })
            .onFailed([lien] { terminer(*lien, {}, QStringLiteral("echec")); });
    }

    // The image reader deletes the answer when it hears `finished`, from its
    // own thread, while the thread that sent it may still be inside the
    // emission: the answer goes only once that thread is out of it, and a
    // picture that comes back after it has gone finds nobody.
    ~ReponseDAffiche() override
    {
        std::lock_guard<std::recursive_mutex> attendre(lien_->verrou);
        lien_->reponse = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return image_.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return erreur_; }

private:
    struct Lien {
        std::recursive_mutex verrou;
        ReponseDAffiche *reponse = nullptr;
    };

    static void terminer(Lien &lien, const QImage &image, const QString &erreur)
    {
        std::lock_guard<std::recursive_mutex> tenu(lien.verrou);
        ReponseDAffiche *reponse = std::exchange(lien.reponse, nullptr);
        if (!reponse)
            return;
        reponse->image_ = image;
        reponse->erreur_ = erreur;
        emit reponse->finished();
    }

    std::shared_ptr<Lien> lien_;
    QImage image_;
    QString erreur_;
};

class ReponseEnErreur : public QQuickImageResponse
{
public:
    ReponseEnErreur() { QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection); }
    QString errorString() const override { return QStringLiteral("adresse illisible"); }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
};

// What this run found about addresses and hosts. An address shown once is
// shown again at once. What a failure says decides what it costs: the server's
// own answer about one address (absent, not a picture) holds for a minute; a
// host that cannot be reached at all (no such name, nobody listening) is left
// alone for a few seconds, which spares the network and the log when the
// machine is offline; a failure that may pass (a time-out, a server error, an
// answer cut short) is not remembered, so the next showing asks again.
struct Verdicts
{
    QMutex verrou;
    QSet<QString> presentes;
    QHash<QString, qint64> absentesJusquA;
    QHash<QString, qint64> hotesEnPauseJusquA;
    QSet<QString> hotesDits;
};

Verdicts &verdicts()
{
    static Verdicts v;
    return v;
}

constexpr qint64 kReessaiMs = 60'000;
constexpr qint64 kPauseDHoteMs = 15'000;

enum class Portee {
    passagere, // may pass: asked again at the next showing
    adresse,   // about this address alone
    hote,      // about every address of its host
};

Portee porteeDeLEchec(const std::exception &e)
{
    if (const auto *http = dynamic_cast<const ErreurHttp *>(&e)) {
        switch (http->genre()) {
        case GenreErreurHttp::badResponse: {
            // 4xx is the server's answer about the address; 5xx, 408 and 429 say it is busy.
            const int statut = http->statut().value_or(0);
            return statut >= 400 && statut < 500 && statut != 408 && statut != 429 ? Portee::adresse
                                                                                    : Portee::passagere;
        }
        case GenreErreurHttp::badCertificate:
            return Portee::hote;
        case GenreErreurHttp::connectionError:
            // A host that gives no connection at all is paused whole.
            return !http->corpsCommence() && sansConnexion(http->texte()) != SansConnexion::aucune ? Portee::hote
                                                                                                  : Portee::passagere;
        case GenreErreurHttp::unknown:
            // The cache's own refusals of what it received: too large, empty.
            return http->texte().startsWith(u"affiche ") ? Portee::adresse : Portee::passagere;
        default:
            return Portee::passagere;
        }
    }
    // An address the cache never fetches (not http, no host).
    if (const auto *erreur = dynamic_cast<const Erreur *>(&e); erreur && erreur->message() == u"adresse d'affiche refusee")
        return Portee::adresse;
    return Portee::passagere;
}

// The server a connection goes to: host and port. A refused or unreachable
// port says nothing of another port of the same host.
QString serveurDe(const QString &adresse)
{
    const QUrl url(adresse.trimmed());
    const int defaut = url.scheme() == u"https" ? 443 : 80;
    return hoteDe(adresse) + u':' + QString::number(url.port(defaut));
}

void retenirLEchec(const QString &adresse, Portee portee)
{
    Verdicts &v = verdicts();
    QMutexLocker g(&v.verrou);
    const qint64 maintenant = QDateTime::currentMSecsSinceEpoch();
    if (portee == Portee::adresse)
        v.absentesJusquA.insert(adresse, maintenant + kReessaiMs);
    else if (portee == Portee::hote)
        v.hotesEnPauseJusquA.insert(serveurDe(adresse), maintenant + kPauseDHoteMs);
}

bool serveurEnPause(const QString &adresse)
{
    Verdicts &v = verdicts();
    QMutexLocker g(&v.verrou);
    const auto it = v.hotesEnPauseJusquA.constFind(serveurDe(adresse));
    return it != v.hotesEnPauseJusquA.constEnd() && *it > QDateTime::currentMSecsSinceEpoch();
}

// Whether the picture at the address can be shown, found on the calling
// thread (it blocks on the disk and the network); what it found is kept.
bool verifierLAffiche(CacheAffiches &cache, const QString &adresse)
{
    const QString hote = hoteDe(adresse);
    try {
        // A file kept on disk is shown even while its host cannot be reached.
        std::optional<QString> chemin = cache.fichierEnCache(adresse);
        if (!chemin && serveurEnPause(adresse))
            return false;
        if (!chemin)
            chemin = cache.fichier(adresse);
        if (QImageReader(*chemin).canRead()) {
            Verdicts &v = verdicts();
            QMutexLocker g(&v.verrou);
            v.presentes.insert(adresse);
            v.absentesJusquA.remove(adresse);
            return true;
        }
        retenirLEchec(adresse, Portee::adresse);
        return false;
    } catch (const std::exception &e) {
        retenirLEchec(adresse, porteeDeLEchec(e));
        Verdicts &v = verdicts();
        bool dire = false;
        {
            QMutexLocker g(&v.verrou);
            dire = !v.hotesDits.contains(hote);
            v.hotesDits.insert(hote);
        }
        if (dire)
            torvJournal(QStringLiteral("affiches: ") + hote + QStringLiteral(" injoignable ou sans image - plaques a la place (")
                        + texteDeLErreur(e) + QLatin1Char(')'));
        return false;
    }
}

} // namespace

AccesDAffiche::AccesDAffiche(QObject *parent)
    : QObject(parent)
{
}

void AccesDAffiche::oublierLesVerdicts()
{
    Verdicts &v = verdicts();
    QMutexLocker g(&v.verrou);
    v.presentes.clear();
    v.absentesJusquA.clear();
    v.hotesEnPauseJusquA.clear();
    v.hotesDits.clear();
}

void AccesDAffiche::setAdresse(const QString &adresse)
{
    if (adresse == adresse_)
        return;
    adresse_ = adresse;
    const quint64 demande = ++demande_;
    const bool avait = !prete_.isEmpty() || echec_;
    prete_.clear();
    echec_ = false;
    emit adresseChange();
    if (adresse.isEmpty()) {
        if (avait)
            emit verdict();
        return;
    }
    std::optional<bool> connu;
    {
        Verdicts &v = verdicts();
        QMutexLocker g(&v.verrou);
        if (v.presentes.contains(adresse))
            connu = true;
        else if (const auto it = v.absentesJusquA.constFind(adresse);
                 it != v.absentesJusquA.constEnd() && *it > QDateTime::currentMSecsSinceEpoch())
            connu = false;
    }
    if (connu && *connu) {
        prete_ = adresse;
        emit verdict();
        return;
    }
    if (avait)
        emit verdict();
    // Told after the setter, always: the element may move on from inside its
    // handler, which within the setter would be a binding loop. A check that
    // needs no network (a host left alone) can end before its continuation is
    // attached, which then runs at once.
    auto apresLeSetter = [this, demande, adresse](bool presente) {
        QMetaObject::invokeMethod(this, [this, demande, adresse, presente] { conclure(demande, adresse, presente); },
                                  Qt::QueuedConnection);
    };
    if (connu) {
        apresLeSetter(false);
        return;
    }
    CacheAffiches *cache = &cacheDesImages();
    surLePoolReseau<bool>([cache, adresse] { return verifierLAffiche(*cache, adresse); }).then(this, apresLeSetter);
}

void AccesDAffiche::conclure(quint64 demande, const QString &adresse, bool presente)
{
    if (demande != demande_)
        return;
    if (presente) {
        prete_ = adresse;
    } else {
        echec_ = true;
    }
    emit verdict();
    if (!presente)
        emit absente(adresse);
}

QString idDAffiche(const QString &adresse, int largeurPx, bool auPlus)
{
    return (auPlus ? QStringLiteral("m") : QString()) + QString::number(std::max(0, largeurPx)) + QLatin1Char('/')
        + QString::fromLatin1(adresse.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool lireIdDAffiche(const QString &id, QString &adresse, int &largeurPx, bool &auPlus)
{
    const qsizetype barre = id.indexOf(QLatin1Char('/'));
    if (barre <= 0)
        return false;
    auPlus = id.startsWith(QLatin1Char('m'));
    bool ok = false;
    largeurPx = id.mid(auPlus ? 1 : 0, barre - (auPlus ? 1 : 0)).toInt(&ok);
    if (!ok || largeurPx < 0)
        return false;
    const auto decode = QByteArray::fromBase64Encoding(id.mid(barre + 1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!decode)
        return false;
    adresse = QString::fromUtf8(*decode);
    return !adresse.isEmpty();
}

QQuickImageResponse *FournisseurDAffiches::requestImageResponse(const QString &id, const QSize &)
{
    QString adresse;
    int largeur = 0;
    bool auPlus = false;
    if (!lireIdDAffiche(id, adresse, largeur, auPlus))
        return new ReponseEnErreur;
    return new ReponseDAffiche(adresse, largeur, auPlus);
}

void definirCacheDesImages(CacheAffiches *cache)
{
    cacheChoisi.store(cache);
}

CacheAffiches &cacheDesImages()
{
    if (CacheAffiches *c = cacheChoisi.load())
        return *c;
    return torvImageCache();
}

void installerFournisseurDAffiches(QQmlEngine *moteur)
{
    if (moteur && !moteur->imageProvider(QString::fromLatin1(FournisseurDAffiches::nom)))
        moteur->addImageProvider(QString::fromLatin1(FournisseurDAffiches::nom), new FournisseurDAffiches);
}

TorvImages::TorvImages(QObject *parent)
    : QObject(parent)
{
}

TorvImages *TorvImages::create(QQmlEngine *moteur, QJSEngine *)
{
    // Every engine that shows a picture element gets the provider with it.
    installerFournisseurDAffiches(moteur);
    return new TorvImages;
}

QString TorvImages::source(const QString &adresse, int largeurPx) const
{
    if (adresse.isEmpty())
        return {};
    return QStringLiteral("image://") + QString::fromLatin1(FournisseurDAffiches::nom) + QLatin1Char('/')
        + idDAffiche(adresse, largeurPx);
}

QString TorvImages::sourceAuPlus(const QString &adresse, int largeurPx) const
{
    if (adresse.isEmpty())
        return {};
    return QStringLiteral("image://") + QString::fromLatin1(FournisseurDAffiches::nom) + QLatin1Char('/')
        + idDAffiche(adresse, largeurPx, true);
}

int TorvImages::largeurPx(const QVariant &largeur, double ratio) const
{
    bool ok = false;
    const double l = largeur.isValid() && !largeur.isNull() ? largeur.toDouble(&ok) : 0;
    if (!ok || !std::isfinite(l) || l <= 0)
        return 0;
    return largeurEnPixelsPhysiques(l, ratio > 0 && std::isfinite(ratio) ? ratio : 1.0);
}

QStringList TorvImages::chaine(const QString &adresse, const QVariant &secours) const
{
    QStringList garde;
    for (const QString &a : QStringList{adresse} + secours.toStringList())
        if (!a.isEmpty() && !garde.contains(a))
            garde << a;
    return garde;
}

namespace {
std::optional<double> largeurOptionnelle(const QVariant &largeur)
{
    if (!largeur.isValid() || largeur.isNull())
        return std::nullopt;
    bool ok = false;
    const double l = largeur.toDouble(&ok);
    if (!ok || std::isnan(l))
        return std::nullopt;
    return l;
}
} // namespace

QColor TorvImages::couleurDePlaque(const QString &titre) const
{
    return QColor::fromRgba(NeutralCover::couleur(titre));
}

int TorvImages::formeDePlaque(const QVariant &largeur) const
{
    switch (NeutralCover::forme(largeurOptionnelle(largeur))) {
    case NeutralCover::Forme::initiales:
        return 0;
    case NeutralCover::Forme::couleur:
        return 1;
    case NeutralCover::Forme::titre:
        return 2;
    }
    return 0;
}

QString TorvImages::initialesDePlaque(const QString &titre) const
{
    return NeutralCover::texteDesInitiales(titre);
}

double TorvImages::tailleDesInitiales(const QVariant &largeur) const
{
    return NeutralCover::tailleDesInitiales(largeurOptionnelle(largeur));
}

double TorvImages::tailleDuTitre(double largeur, const QString &titre) const
{
    return NeutralCover::tailleDuTitre(largeur, titre);
}

} // namespace quelso
