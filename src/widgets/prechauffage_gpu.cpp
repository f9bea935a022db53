/*
 * Draws the warm-up's recipes and scenes one by one into hidden items of a window and grabs each
 * to an image, which makes the window's renderer really draw them. `lancer` leads the run: one
 * first drawing, the recipes, then the scenes, with a stop test before each drawing and a frame
 * awaited between them. The helpers report trouble by throwing; `lancer` catches it, logs one line
 * and still returns how many drawings were finished. `g_couvert` keeps the outcome for later
 * readers, and `lancerLePrechauffageGpu` offers the run as a QFuture.
 */
#include "widgets/prechauffage_gpu.h"

#include "core/erreur.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/signal_ou_delai.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/prechauffage_recettes.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QTimer>

#include <cmath>
#include <memory>

namespace quelso {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

namespace {

// Absent until a run ends, and again after `oublierPrechauffageCouvert`. True only when the run
// went to its end with no stop; a stop or a failure leaves false.
std::optional<bool> g_couvert;

const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d4948445200000008000000080800000000e164e1570000000e4944415478da6368800206ca1800808420"
    "0110e86a170000000049454e44ae426082");

// An image descriptor turned into an image through the program's decoder.
QImage decoder(const QByteArray &octets)
{
    QImage image = decoderOctets(octets);
    if (image.isNull())
        throw ErreurEtat(QStringLiteral("image illisible (%1 octets)").arg(octets.size()));
    return image;
}

// Null when no top-level window is a Qt Quick one; the first `conteneurCache` or `finDeLImage`
// then throws and the run ends as a failure.
QQuickWindow *fenetrePrincipale()
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (auto *q = qobject_cast<QQuickWindow *>(w))
            return q;
    return nullptr;
}

// Waits for the end of the window's next frame, asking for one. Frames end on
// the render thread: the news comes back to this thread through a receiver
// that lives here.
QCoro::Task<> finDeLImage(QPointer<QQuickWindow> fenetre, ms attente)
{
    if (!fenetre)
        throw ErreurEtat(QStringLiteral("la fenetre n existe plus"));
    auto promesse = std::make_shared<QPromise<bool>>();
    promesse->start();
    QFuture<bool> avenir = promesse->future();
    auto recepteur = std::make_unique<QObject>();
    // The frame and the timeout can both be delivered; the first to come settles the promise and
    // the other finds it finished.
    auto conclure = [promesse](bool arrivee) {
        if (promesse->future().isFinished())
            return;
        promesse->addResult(arrivee);
        promesse->finish();
    };
    QObject::connect(fenetre.data(), &QQuickWindow::frameSwapped, recepteur.get(), [conclure] { conclure(true); },
                     Qt::QueuedConnection);
    // Like the connection above, the timer is tied to `recepteur`, so both are dropped when this
    // coroutine's frame goes.
    QTimer::singleShot(attente, recepteur.get(), [conclure] { conclure(false); });
    // An idle window swaps no frame by itself. Asked for only after the connection is in place, so
    // that the frame's end is heard.
    fenetre->update();
    const bool arrivee = co_await avenir;
    if (!arrivee)
        throw ErreurEtat(QStringLiteral("aucune image de la fenetre en %1 ms").arg(attente.count()));
}

// A container of the launch window that nothing shows: the rasterisation
// draws its subtree into an image of its own.
std::unique_ptr<QQuickItem> conteneurCache(QQuickWindow *fenetre, QSizeF taille)
{
    if (!fenetre)
        throw ErreurEtat(QStringLiteral("aucune fenetre pour le prechauffage"));
    // The parent item set below is only the visual parent: the unique_ptr stays the owner, and the
    // item leaves the window when it is destroyed.
    auto conteneur = std::make_unique<QQuickItem>();
    conteneur->setParentItem(fenetre->contentItem());
    conteneur->setSize(taille);
    conteneur->setVisible(false);
    return conteneur;
}

using Apres = std::function<void(const QImage &)>;

QCoro::Task<> rasteriser(QQuickItem *item, QSize taille, ms attente, Apres apres)
{
    // The toolkit grabs only in a window on screen: start-up shows it just
    // after starting the warm-up, and its first frame says it is there.
    for (int essai = 0; essai < 3 && !(item->window()->isVisible() && item->window()->isExposed()); ++essai) {
        auto premiere = finDeLImage(item->window(), attente);
        co_await premiere;
    }
    QSharedPointer<QQuickItemGrabResult> resultat = item->grabToImage(taille);
    // `grabToImage` gives a null pointer when it cannot start the grab, so this comes before any
    // use of the result.
    if (!resultat)
        throw ErreurEtat(QStringLiteral("rasterisation refusee"));
    // The grab is carried out as the window renders, so a frame is requested here too.
    item->window()->update();
    auto pret = signalOuDelai(resultat.data(), &QQuickItemGrabResult::ready, attente);
    const bool arrive = co_await pret;
    if (!arrive)
        throw ErreurEtat(QStringLiteral("rasterisation sans reponse en %1 ms").arg(attente.count()));
    if (resultat->image().isNull())
        throw ErreurEtat(QStringLiteral("rasterisation vide"));
    if (apres)
        apres(resultat->image());
    // The image goes with the result, here.
}

QCoro::Task<> peindre(QQuickWindow *fenetre, double ratio, std::function<void(ToileDePrechauffage &)> dessin, ms attente,
                      Apres apres)
{
    const int cote = PrechauffageGpu::kTailleDesRecettes;
    // The grabbed image is `kTailleDesRecettes` pixels a side whatever the screen: at ratio 2 the
    // item is half that many units wide.
    std::unique_ptr<QQuickItem> conteneur = conteneurCache(fenetre, QSizeF(cote / ratio, cote / ratio));
    {
        ToileDePrechauffage toile(conteneur.get(), ratio);
        dessin(toile);
    }
    // `conteneur` must outlive this wait, since the grab reads its subtree; it is freed when the
    // coroutine ends.
    auto raster = rasteriser(conteneur.get(), QSize(cote, cote), attente, std::move(apres));
    co_await raster;
}

QCoro::Task<> peindreScene(QQuickWindow *fenetre, const prechauffage::RecetteDeScene &scene,
                           const MaterielDePrechauffage &materiel, double ratio, ms attente, Apres apres)
{
    std::unique_ptr<QQuickItem> conteneur = conteneurCache(fenetre, scene.taille);
    {
        ConstructeurDeScene constructeur(conteneur.get(), ratio);
        constructeur.pousserTransformation(ratio);
        scene.construire(constructeur, materiel);
        constructeur.retirer();
    }
    // The scene's size is in item units and the image's in pixels, rounded up so that no edge is
    // cut: 10.5 units at ratio 1.5 make 15.75, so 16 pixels.
    const QSize taille(int(std::ceil(scene.taille.width() * ratio)), int(std::ceil(scene.taille.height() * ratio)));
    auto raster = rasteriser(conteneur.get(), taille, attente, std::move(apres));
    co_await raster;
}

QString texteDeLEchec(std::exception_ptr echec)
{
    try {
        std::rethrow_exception(echec);
    } catch (const std::exception &e) {
        // Something thrown that is not a std::exception falls through to the fixed text at the
        // end.
        return typeDeLErreur(e) + QStringLiteral(" : ") + texteDeLErreur(e);
    } catch (...) {
    }
    return QStringLiteral("inconnue : echec sans texte");
}

} // namespace

// ---- material ---------------------------------------------------------------------

MaterielDePrechauffage MaterielDePrechauffage::preparer(const QByteArray &png)
{
    MaterielDePrechauffage m;
    m.png = decoder(png);
    QByteArray pixels;
    // One opaque colour over 72 by 48 pixels of 4 bytes, 13824 bytes in all. Rows are 288 bytes, a
    // multiple of 4 as QImage expects of a buffer it is lent.
    pixels.reserve(72 * 48 * 4);
    for (int i = 0; i < 72 * 48; ++i)
        pixels.append(char(26)).append(char(30)).append(char(39)).append(char(255));
    QImage brute(reinterpret_cast<const uchar *>(pixels.constData()), 72, 48, QImage::Format_RGBA8888);
    // `brute` only borrows the bytes of `pixels`, which die with this function; the copy owns its
    // own.
    m.affiche = brute.copy();
    if (m.affiche.isNull()) {
        m.png = QImage();
        throw ErreurEtat(QStringLiteral("affiche brute impossible"));
    }
    return m;
}

void MaterielDePrechauffage::liberer()
{
    affiche = QImage();
    png = QImage();
}

// ---- driver -----------------------------------------------------------------------

double PrechauffageGpu::ratioValide(double valeur)
{
    // NaN, infinity, zero and negative values become 1, because `peindre` divides by the ratio.
    return std::isfinite(valeur) && valeur > 0 ? valeur : 1.0;
}

double PrechauffageGpu::ratio(QQuickWindow *fenetre)
{
    return fenetre ? ratioValide(fenetre->effectiveDevicePixelRatio()) : 1.0;
}

const QByteArray &PrechauffageGpu::pngEmbarque()
{
    return kPng;
}

QCoro::Task<int> PrechauffageGpu::lancer(std::function<bool()> arret)
{
    auto tache = lancer(std::move(arret), Reglages{});
    co_return co_await tache;
}

// `arret` and `reglages` are held by value in the coroutine's frame, so the lambdas below may
// capture them by reference across the waits.
QCoro::Task<int> PrechauffageGpu::lancer(std::function<bool()> arret, Reglages reglages)
{
    const Chrono chrono;
    bool derniere = false;
    int compte = 0;
    auto arretTest = [&] {
        // The caller's stop is asked first, the time limit only when it says no. The answer is
        // kept in `derniere`, which the verdict at the end reads.
        bool oui = arret && arret();
        if (!oui)
            oui = chrono.ecouleNs() > kLimiteUs * 1000;
        derniere = oui;
        return oui;
    };
    std::optional<MaterielDePrechauffage> materiel;
    std::exception_ptr echec;
    const ms attente = reglages.attenteMax;
    auto avant = [&](int numero) {
        if (reglages.avantDessin)
            reglages.avantDessin(numero);
    };
    auto apres = [&reglages](int numero) -> Apres {
        // An empty function when nobody wants the images; `rasteriser` tests for it before
        // calling.
        if (!reglages.apresDessin)
            return {};
        return [&reglages, numero](const QImage &image) { reglages.apresDessin(numero, image); };
    };
    try {
        QPointer<QQuickWindow> fenetre = reglages.fenetre ? reglages.fenetre.data() : fenetrePrincipale();
        // Fixed for the whole run: a change of the screen's scale on the way does not alter the
        // drawings still to come.
        const double r = reglages.ratio ? ratioValide(*reglages.ratio) : ratio(fenetre);
        // Drawing number 0 needs no material, so it comes before any image is decoded.
        if (!arretTest()) {
            avant(0);
            auto tache = peindre(fenetre, r, &prechauffage::pilule, attente, apres(0));
            co_await tache;
            compte = 1;
        }
        // Three frames go by even when the stop test above said yes; the test after them decides
        // again whether to prepare the material.
        for (int i = 0; i < 3; ++i) {
            auto image = finDeLImage(fenetre, attente);
            co_await image;
        }
        if (!arretTest()) {
            materiel = MaterielDePrechauffage::preparer(reglages.png.value_or(kPng));
            const QList<prechauffage::Recette> liste = prechauffage::recettes();
            for (int i = 0; i < liste.size(); ++i) {
                if (arretTest())
                    break;
                // Numbers run on from the first drawing through the scenes: with 5 recipes, they
                // are 1 to 5 and the first scene is 6.
                avant(i + 1);
                const auto &dessin = liste[i].dessin;
                const MaterielDePrechauffage &m = *materiel;
                // The lambda holds references to the recipe and the material; `liste` and
                // `materiel` both outlive the wait on the next line.
                auto tache = peindre(fenetre, r, [&dessin, &m](ToileDePrechauffage &t) { dessin(t, m); }, attente,
                                     apres(i + 1));
                co_await tache;
                // Counted once its image has come back, before the frame wait, so a failure in
                // that wait does not take the drawing off the count.
                ++compte;
                auto image = finDeLImage(fenetre, attente);
                co_await image;
            }
            // A stop during the recipes meets its test again before the first scene.
            const QList<prechauffage::RecetteDeScene> scenes = prechauffage::scenes();
            for (int i = 0; i < scenes.size(); ++i) {
                if (arretTest())
                    break;
                avant(int(liste.size()) + i + 1);
                auto tache = peindreScene(fenetre, scenes[i], *materiel, r, attente, apres(int(liste.size()) + i + 1));
                co_await tache;
                ++compte;
                auto image = finDeLImage(fenetre, attente);
                co_await image;
            }
            materiel->liberer();
            materiel.reset();
        }
    } catch (...) {
        echec = std::current_exception();
    }
    if (echec) {
        // A failure after `preparer` skips the release at the end of the scenes, so it is done
        // here.
        if (materiel)
            materiel->liberer();
        g_couvert = false;
        torvJournal(QStringLiteral("prechauffage: ECHEC apres ") + QString::number(compte) + QStringLiteral(" recettes (")
                    + texteDeLEchec(echec) + QLatin1Char(')'));
        co_return compte;
    }
    bool couvert = false;
    try {
        // Asks the caller once more, so a stop that came after the last drawing's test also counts
        // as not covered. If the question throws, `couvert` stays false.
        couvert = !(derniere || (arret && arret()));
    } catch (...) {
    }
    g_couvert = couvert;
    torvJournal(QStringLiteral("prechauffage: ") + QString::number(compte) + QStringLiteral(" recettes, ")
                + QString::number(chrono.ecouleMs()) + QStringLiteral(" ms, fini avant l accueil : ")
                + (couvert ? QStringLiteral("oui") : QStringLiteral("non")));
    co_return compte;
}

std::optional<bool> prechauffageCouvert()
{
    return g_couvert;
}

void oublierPrechauffageCouvert()
{
    g_couvert.reset();
}

namespace {

// Holds its own share of the promise until the run ends. `lancer` turns a failed drawing into a
// count, so the future gets a number then too.
QCoro::Task<> nourrir(std::function<bool()> arret, std::shared_ptr<QPromise<int>> promesse)
{
    auto tache = PrechauffageGpu::lancer(std::move(arret));
    const int compte = co_await tache;
    promesse->addResult(compte);
    promesse->finish();
}

} // namespace

// The run starts inside this call and goes on to its first wait before the future is returned, so
// `arret` may be asked before the caller has it.
QFuture<int> lancerLePrechauffageGpu(std::function<bool()> arret)
{
    auto promesse = std::make_shared<QPromise<int>>();
    promesse->start();
    QFuture<int> avenir = promesse->future();
    // Runs on by itself; the promise is kept until it completes.
    auto tache = nourrir(std::move(arret), promesse);
    return avenir;
}

} // namespace quelso
