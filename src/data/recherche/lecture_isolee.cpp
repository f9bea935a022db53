#include "data/recherche/lecture_isolee.h"

#include "core/boite_du_fil.h"
#include "core/db.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "data/ouverture_du_catalogue.h"
#include "data/fond/isolat_de_fond.h"
#include "data/recherche/titres_en_memoire.h"
#include "data/repo/repo.h"

#include <new>
#include <thread>

namespace quelso {

namespace {

const QString kNomDuFil = QStringLiteral("torv-lecture");

// One query as it crosses into the worker: values only.
struct Requete {
    quint64 numero = 0;
    QString texte;
    int limite = kLimiteDeRecherche;
    bool enfant = false;
    bool francais = false;
};

} // namespace

namespace detail {

// From the worker to the interface, in sending order.
struct MessageDeLecture {
    enum class Genre { reponse, sortie };
    Genre genre = Genre::sortie;
    quint64 incarnation = 0;
    quint64 numero = 0;
    std::optional<ResultatDeRecherche> resultat;
};

// One started worker: its command queue (an empty entry stops it), the
// signal of its very last act, and the thread.
struct FilDeLecture {
    using Commandes = BoiteDuFil<std::optional<Requete>>;
    using Fin = FinDuFil;

    quint64 incarnation = 0;
    std::shared_ptr<Commandes> commandes = std::make_shared<Commandes>();
    std::shared_ptr<Fin> fin = std::make_shared<Fin>();
    std::thread fil;
};

namespace {

using Emetteur = PortDuFil<MessageDeLecture>::Emetteur;

// The log's text of a failed search: the failure's stable name and text, then
// the first three lines of the stack where it was made, when it carries one.
QString ligneDEchec(const QString &texte, const std::exception &e)
{
    const auto *notre = dynamic_cast<const Erreur *>(&e);
    QString ligne = QStringLiteral("recherche: ECHEC en isolat pour \"") + texte + QStringLiteral("\" (")
                    + (notre ? notre->nom() : typeDeLErreur(e)) + QStringLiteral(" : ") + texteDeLErreur(e)
                    + QLatin1Char(')');
    if (const std::optional<QString> pile = pileDeLErreur(e)) {
        QStringList lignes;
        for (const QString &l : pile->split(QLatin1Char('\n'))) {
            if (!l.trimmed().isEmpty())
                lignes << l.trimmed();
            if (lignes.size() == 3)
                break;
        }
        if (!lignes.isEmpty())
            ligne += QStringLiteral(" - ") + lignes.join(QStringLiteral(" | "));
    }
    return ligne;
}

// The worker: one query at a time, in arrival order, until the stop entry.
// A failed search is logged and answered with nothing; a request to end the
// worker (or exhausted memory) ends it, and its exit tells the interface.
void boucle(const QString dossier, const LectureIsolee::Recherche recherche, const quint64 incarnation,
            const std::shared_ptr<FilDeLecture::Commandes> commandes, const Emetteur port,
            const std::shared_ptr<FilDeLecture::Fin> fin)
{
    nommerLeFil(kNomDuFil);
    installerJournal(dossier);
    poserLieuSql(kNomDuFil);
    poserDemandeEnCours(QStringLiteral("recherche"));
    // The titles this worker searches, kept between its queries.
    CopieDesTitres copie;
    poserCopieDesTitresDuFil(&copie);
    {
        std::unique_ptr<TorvDb> db;
        std::unique_ptr<Repo> repo;
        try {
            while (std::optional<Requete> requete = commandes->prendre()) {
                MessageDeLecture reponse;
                reponse.genre = MessageDeLecture::Genre::reponse;
                reponse.incarnation = incarnation;
                reponse.numero = requete->numero;
                try {
                    if (!repo) {
                        db = ouvrirLeCatalogue(dossier);
                        // The copy of the titles spares this connection the
                        // table scans: its searches read a few pages each.
                        db->connexion().executer(QStringLiteral("PRAGMA cache_size = -8192;"));
                        repo = std::make_unique<Repo>(*db);
                    }
                    // A change of kids mode empties the repository's memos;
                    // French-only only filters.
                    if (requete->limite <= 0) {
                        // A warm-up: the titles are copied before the first key.
                        copie.suivre(db->connexion());
                        // Channel names are searched by SQL, through their
                        // fold index, which the copy's reading pushed out of
                        // the cache: a search for a text no name holds reads
                        // it back while nobody waits.
                        repo->channels(std::nullopt, kLimiteDeRecherche, QStringLiteral("\u0001\u0001"));
                        reponse.resultat = ResultatDeRecherche{};
                        port.envoyer(std::move(reponse));
                        continue;
                    }
                    repo->poserKidsMode(requete->enfant);
                    repo->poserFrenchOnly(requete->francais);
                    reponse.resultat = torvChrono(
                        QStringLiteral("recherche"),
                        [&] { return recherche(*repo, requete->texte, requete->limite); },
                        LectureIsolee::kSeuilLentMs, false);
                } catch (const FinDeLIsolat &) {
                    throw;
                } catch (const std::bad_alloc &) {
                    throw;
                } catch (const std::exception &e) {
                    torvJournal(ligneDEchec(requete->texte, e));
                    reponse.resultat.reset();
                }
                port.envoyer(std::move(reponse));
            }
        } catch (const FinDeLIsolat &) {
            // The search asked to end this worker.
        } catch (const std::bad_alloc &) {
            // Ending gives the memory back; the next worker starts clean.
        }
        poserCopieDesTitresDuFil(nullptr);
        // The repository goes before its connection; a failing close is ignored.
        repo.reset();
        try {
            db.reset();
        } catch (...) {
        }
    }
    MessageDeLecture sortie;
    sortie.incarnation = incarnation;
    port.envoyer(std::move(sortie));
    fin->signaler();
}

} // namespace

} // namespace detail

using detail::MessageDeLecture;

// One query as the interface keeps it.
struct LectureIsolee::Demande {
    QString texte;
    int limite = kLimiteDeRecherche;
    bool enfant = false;
    bool francais = false;
    quint64 numero = 0;
    QPromise<std::optional<ResultatDeRecherche>> reponse;
    bool complete = false;

    Demande() { reponse.start(); }
    // A query never leaves its caller waiting.
    ~Demande() { completer(std::nullopt); }
    Demande(const Demande &) = delete;
    Demande &operator=(const Demande &) = delete;

    void completer(std::optional<ResultatDeRecherche> resultat)
    {
        if (complete)
            return;
        complete = true;
        reponse.addResult(std::move(resultat));
        reponse.finish();
    }
};

std::unique_ptr<LectureIsolee> LectureIsolee::ouvrir(const QString &dossier, Recherche recherche)
{
    std::unique_ptr<LectureIsolee> lecture(new LectureIsolee(dossier, std::move(recherche)));
    lecture->demarrer();
    return lecture;
}

LectureIsolee::LectureIsolee(QString dossier, Recherche recherche)
    : dossier_(std::move(dossier)), recherche_(std::move(recherche)),
      port_(std::make_unique<PortDuFil<MessageDeLecture>>([this](MessageDeLecture m) { recevoir(std::move(m)); }))
{
}

LectureIsolee::~LectureIsolee()
{
    fermer();
    port_->fermer();
    // Nobody will hear the query in flight: its caller gets nothing now.
    if (enVol_)
        std::exchange(enVol_, nullptr)->completer(std::nullopt);
    poserDebut(std::nullopt);
    if (fil_) {
        // The worker ends after its query; past the wait it is left to end
        // alone, holding only what it shares with nobody, and the process's
        // exit waits for it.
        if (fil_->fin->attendre(kAttenteALaDestruction))
            fil_->fil.join();
        else
            garderLeFilJusquaSaFin(std::move(fil_->fil), fil_->fin);
    }
}

void LectureIsolee::demarrer()
{
    auto fil = std::make_unique<detail::FilDeLecture>();
    fil->incarnation = ++derniereIncarnation_;
    fil->fil = std::thread(&detail::boucle, dossier_, recherche_, fil->incarnation, fil->commandes, port_->emetteur(),
                           fil->fin);
    fil_ = std::move(fil);
    ++filsLances_;
}

QFuture<std::optional<ResultatDeRecherche>> LectureIsolee::searchAsync(const QString &texte, bool enfant, bool francais)
{
    auto demande = std::make_unique<Demande>();
    QFuture<std::optional<ResultatDeRecherche>> futur = demande->reponse.future();
    if (ferme_) {
        demande->completer(std::nullopt);
        return futur;
    }
    demande->texte = texte;
    demande->enfant = enfant;
    demande->francais = francais;
    demande->numero = ++compteur_;
    if (!enVol_) {
        envoyer(std::move(demande));
    } else {
        // The waiting query is superseded: it answers nothing at once.
        std::unique_ptr<Demande> remplacee = std::exchange(enAttente_, std::move(demande));
        if (remplacee)
            remplacee->completer(std::nullopt);
    }
    return futur;
}

void LectureIsolee::prechauffer()
{
    if (ferme_ || enVol_ || enAttente_)
        return;
    auto demande = std::make_unique<Demande>();
    demande->limite = 0;
    demande->numero = ++compteur_;
    envoyer(std::move(demande));
}

void LectureIsolee::envoyer(std::unique_ptr<Demande> demande)
{
    try {
        if (!fil_)
            demarrer();
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("recherche: isolat ") + kNomDuFil + QStringLiteral(" IMPOSSIBLE a lancer (")
                    + typeDeLErreur(e) + QStringLiteral(" : ") + texteDeLErreur(e) + QLatin1Char(')'));
        demande->completer(std::nullopt);
        return;
    }
    fil_->commandes->poser(Requete{demande->numero, demande->texte, demande->limite, demande->enfant,
                                   demande->francais});
    enVol_ = std::move(demande);
    poserDebut(monotoneNs());
}

void LectureIsolee::recevoir(MessageDeLecture m)
{
    if (m.genre == MessageDeLecture::Genre::sortie)
        surSortie(m.incarnation);
    else
        surReponse(m);
}

void LectureIsolee::surReponse(MessageDeLecture &m)
{
    if (!enVol_ || enVol_->numero != m.numero)
        return;
    std::unique_ptr<Demande> vol = std::move(enVol_);
    poserDebut(std::nullopt);
    // Asked since: the answer is stale and thrown away.
    vol->completer(compteur_ == vol->numero ? std::move(m.resultat) : std::nullopt);
    std::unique_ptr<Demande> suivante = std::move(enAttente_);
    if (suivante && !ferme_)
        envoyer(std::move(suivante));
    else if (suivante)
        suivante->completer(std::nullopt);
}

void LectureIsolee::surSortie(quint64 incarnation)
{
    if (!fil_ || fil_->incarnation != incarnation)
        return;
    // The exit is the worker's last message: joining costs nothing.
    std::unique_ptr<detail::FilDeLecture> fini = std::move(fil_);
    fini->fil.join();
    if (ferme_)
        return;
    // An unexpected end: whatever it held answers nothing, and the next query
    // starts a new worker.
    torvJournal(QStringLiteral("recherche: isolat ") + kNomDuFil
                    + QStringLiteral(" MORT - les recherches en cours rendent null, la suivante relance l isolat"),
                true);
    poserDebut(std::nullopt);
    if (enVol_)
        std::exchange(enVol_, nullptr)->completer(std::nullopt);
    if (enAttente_)
        std::exchange(enAttente_, nullptr)->completer(std::nullopt);
}

void LectureIsolee::fermer()
{
    if (ferme_)
        return;
    ferme_ = true;
    if (enAttente_)
        std::exchange(enAttente_, nullptr)->completer(std::nullopt);
    // The worker answers the query it may be running, then ends.
    if (fil_)
        fil_->commandes->poser(std::nullopt);
}

bool LectureIsolee::attendreLaFinDuFil(std::chrono::milliseconds delai) const
{
    return !fil_ || fil_->fin->attendre(delai);
}

void LectureIsolee::poserDebut(std::optional<qint64> debutNs)
{
    std::lock_guard garde(verrouDuVol_);
    debutDuVolNs_ = debutNs;
}

std::optional<QString> LectureIsolee::enVolPourJournal() const
{
    std::lock_guard garde(verrouDuVol_);
    if (!debutDuVolNs_)
        return std::nullopt;
    return kNomDuFil + QStringLiteral("(recherche ") + QString::number((monotoneNs() - *debutDuVolNs_) / 1'000'000)
           + QStringLiteral("ms)");
}

} // namespace quelso
