#include "data/fond/isolat_de_fond.h"

#include "core/boite_du_fil.h"
#include "core/db.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "data/ouverture_du_catalogue.h"
#include "data/fond/carnet_et_miroir.h"
#include "platform/memoire_rendue.h"

#include <sqlite3.h>

#include <new>
#include <thread>

namespace quelso {

namespace {

std::atomic<int> g_filsVivants{0};

} // namespace

namespace detail {

// The worker's command queue: requests, and a null one to stop. The interface
// thread fills it, the worker waits on it.
using BoiteDeCommandes = BoiteDuFil<std::unique_ptr<TravailDeFond>>;

// From the worker to the interface, in the order the worker sent them.
struct MessageDIsolat {
    enum class Genre { premiereReponse, reponse, erreur, sortie };
    Genre genre = Genre::sortie;
    quint64 incarnation = 0;
    // A reply: the request back with its answer, whether it ran, and what
    // changed in the mirrored tables.
    std::unique_ptr<TravailDeFond> travail;
    bool ok = false;
    std::shared_ptr<const InstantaneDuMiroir> instantane;
    // An error outside any request.
    QString texte;
};

// One started worker, as the interface keeps it.
struct Incarnation {
    quint64 numero = 0;
    std::shared_ptr<BoiteDeCommandes> commandes = std::make_shared<BoiteDeCommandes>();
    std::shared_ptr<FinDuFil> fin = std::make_shared<FinDuFil>();
    std::thread fil;
    bool aRepondu = false;
};

namespace {

using Emetteur = PortDuFil<MessageDIsolat>::Emetteur;

MessageDIsolat message(MessageDIsolat::Genre genre, quint64 numero)
{
    MessageDIsolat m;
    m.genre = genre;
    m.incarnation = numero;
    return m;
}

// One request on the worker: builds the environment at the first one, brings
// the repository in line with the context, runs it and replies. A failure of
// the request is logged and replied as such; the worker goes on. An ending
// (FinDeLIsolat, memory exhausted) passes on without a reply.
void servir(std::unique_ptr<TravailDeFond> travail, const QString &dossier, quint64 numero, const Emetteur &port,
            std::unique_ptr<TorvDb> &db, std::unique_ptr<EnvironnementDeFond> &env,
            std::optional<int> &generation)
{
    MessageDIsolat reponse = message(MessageDIsolat::Genre::reponse, numero);
    try {
        if (!env) {
            std::unique_ptr<TorvDb> base = ouvrirLeCatalogue(dossier);
            base->armerLeCompteDuMiroir();
            env = std::make_unique<EnvironnementDeFond>(*base);
            db = std::move(base);
        }
        generation = appliquerContexte(env->repo, travail->contexte, generation);
        poserDemandeEnCours(travail->file);
        travail->executer(*env);
        poserDemandeEnCours(std::nullopt);
        reponse.instantane = db->pousseeDuMiroir();
        reponse.ok = true;
    } catch (const FinDeLIsolat &) {
        poserDemandeEnCours(std::nullopt);
        throw;
    } catch (const std::bad_alloc &) {
        poserDemandeEnCours(std::nullopt);
        throw;
    } catch (const std::exception &e) {
        poserDemandeEnCours(std::nullopt);
        torvJournal(QStringLiteral("fond: ECHEC en isolat (") + typeDeLErreur(e) + QStringLiteral(" : ")
                    + texteDeLErreur(e) + QLatin1Char(')'));
        if (db) {
            try {
                reponse.instantane = db->pousseeDuMiroir();
            } catch (...) {
                reponse.instantane.reset();
            }
        }
    }
    reponse.travail = std::move(travail);
    port.envoyer(std::move(reponse));
}

void boucle(const QString dossier, const QString nom, const quint64 numero,
            const std::shared_ptr<BoiteDeCommandes> commandes, const Emetteur port,
            const std::shared_ptr<FinDuFil> fin)
{
    nommerLeFil(nom);
    installerJournal(dossier);
    poserLieuSql(nom);
    port.envoyer(message(MessageDIsolat::Genre::premiereReponse, numero));
    {
        std::unique_ptr<TorvDb> db;
        std::unique_ptr<EnvironnementDeFond> env;
        std::optional<int> generation;
        try {
            const auto auRepos = [&] {
                if (db)
                    rendreAuRepos(*db, nom);
            };
            while (std::unique_ptr<TravailDeFond> travail = commandes->prendre(kReposDuFil, auRepos))
                servir(std::move(travail), dossier, numero, port, db, env, generation);
        } catch (const FinDeLIsolat &) {
            // The request ended its worker.
        } catch (const std::bad_alloc &) {
            // Out of memory: ending gives it back; the next worker starts clean.
        } catch (const std::exception &e) {
            MessageDIsolat erreur = message(MessageDIsolat::Genre::erreur, numero);
            erreur.texte = typeDeLErreur(e) + QStringLiteral(" : ") + texteDeLErreur(e);
            port.envoyer(std::move(erreur));
        }
        // The repository and the metadata client go before their connection.
        env.reset();
        db.reset();
    }
    port.envoyer(message(MessageDIsolat::Genre::sortie, numero));
    g_filsVivants.fetch_sub(1);
    fin->signaler();
}

} // namespace

} // namespace detail

using detail::Attente;
using detail::MessageDIsolat;

void rendreAuRepos(TorvDb &db, const QString &nomDuFil)
{
    sqlite3 *base = db.connexion().brut();
    int rendu = 0;
    int plusHaut = 0;
    sqlite3_db_status(base, SQLITE_DBSTATUS_CACHE_USED, &rendu, &plusHaut, 0);
    sqlite3_db_release_memory(base);
    // A cache of a few pages is not worth the allocator's trim (nor a line).
    if (rendu < (1 << 20))
        return;
    torvJournal(QStringLiteral("memoire: ") + nomDuFil + QStringLiteral(" rend ") + QString::number(rendu / 1024)
                + QStringLiteral(" Kio de cache au repos"));
    // On the worker itself, which has nothing else to do: a pool thread
    // started from here would outlive the worker, and the process's end
    // would tear down what it still uses.
    rendreLaMemoireLibreIci();
}

IsolatDeFond::IsolatDeFond(QString dossier, TorvDb *db, QString nom)
    : dossier_(std::move(dossier)), nom_(std::move(nom)), db_(db),
      port_(std::make_unique<PortDuFil<MessageDIsolat>>([this](MessageDIsolat m) { recevoir(std::move(m)); }))
{
}

IsolatDeFond::~IsolatDeFond()
{
    fermer();
    port_->fermer();
    // Nobody will hear the request in flight: its caller gets nothing now,
    // while the executor is still whole (completions may call it back).
    if (enVol_) {
        std::unique_ptr<Attente> vol = std::move(enVol_);
        vol->completerAvecRien();
    }
    if (incarnation_) {
        // The worker finishes its request, sees the stop and closes its
        // connection; past the wait it is left to do so alone, holding only
        // what it shares with nobody, and the process's exit waits for it.
        if (incarnation_->fin->attendre(kAttenteALaDestruction))
            incarnation_->fil.join();
        else
            garderLeFilJusquaSaFin(std::move(incarnation_->fil), incarnation_->fin);
    }
}

int IsolatDeFond::filsVivants() { return g_filsVivants.load(); }

bool IsolatDeFond::filEnMarche() const { return incarnation_ != nullptr; }

bool IsolatDeFond::attendreLaFinDuFil(std::chrono::milliseconds delai) const
{
    return !incarnation_ || incarnation_->fin->attendre(delai);
}

void IsolatDeFond::accepter(std::unique_ptr<Attente> attente)
{
    if (ferme_ || abandonne_) {
        attente->completerAvecRien();
        return;
    }
    std::unique_ptr<Attente> remplacee = demandes_.ajouter(std::move(attente));
    majResume();
    if (remplacee)
        remplacee->completerAvecRien();
    servirSiLibre();
}

void IsolatDeFond::servirSiLibre()
{
    if (enVol_ || ferme_ || abandonne_ || demandes_.vide())
        return;
    enVol_ = demandes_.choisir();
    enVol_->chrono.redemarrer();
    majResume();
    envoyer();
}

void IsolatDeFond::ouvrir()
{
    auto incarnation = std::make_unique<detail::Incarnation>();
    incarnation->numero = ++dernierNumero_;
    g_filsVivants.fetch_add(1);
    try {
        incarnation->fil = std::thread(&detail::boucle, dossier_, nom_, incarnation->numero, incarnation->commandes,
                                       port_->emetteur(), incarnation->fin);
    } catch (...) {
        g_filsVivants.fetch_sub(1);
        throw;
    }
    incarnation_ = std::move(incarnation);
}

void IsolatDeFond::envoyer()
{
    try {
        if (!incarnation_)
            ouvrir();
        enVol_->horlogeAuDepart = db_ ? horlogeDuMiroir(*db_) : 0;
        travailEnVol_ = enVol_->travail.get();
        incarnationDuVol_ = incarnation_->numero;
        incarnation_->commandes->poser(std::move(enVol_->travail));
    } catch (const std::exception &e) {
        travailEnVol_ = nullptr;
        echecDeLaDemande(std::move(enVol_), typeDeLErreur(e), texteDeLErreur(e));
    }
}

void IsolatDeFond::echecDeLaDemande(std::unique_ptr<Attente> attente, const QString &type, const QString &texte)
{
    torvJournal(QStringLiteral("fond: ECHEC de la demande ") + attente->type + QStringLiteral(" (") + type
                + QStringLiteral(" : ") + texte + QLatin1Char(')'));
    majResume();
    attente->completerAvecRien();
    servirSiLibre();
}

void IsolatDeFond::recevoir(MessageDIsolat m)
{
    switch (m.genre) {
    case MessageDIsolat::Genre::premiereReponse:
        if (incarnation_ && incarnation_->numero == m.incarnation)
            incarnation_->aRepondu = true;
        break;
    case MessageDIsolat::Genre::reponse:
        surReponse(m);
        break;
    case MessageDIsolat::Genre::erreur:
        torvJournal(QStringLiteral("fond: ERREUR NON RATTRAPEE dans l isolat (") + m.texte + QLatin1Char(')'));
        break;
    case MessageDIsolat::Genre::sortie:
        surMort(m.incarnation);
        break;
    }
}

void IsolatDeFond::surReponse(MessageDIsolat &m)
{
    if (!enVol_ || !m.travail || m.travail.get() != travailEnVol_)
        return;
    std::unique_ptr<Attente> attente = std::move(enVol_);
    travailEnVol_ = nullptr;
    if (m.instantane && db_) {
        try {
            appliquerAuMiroir(*db_, *m.instantane, attente->horlogeAuDepart);
        } catch (const std::exception &e) {
            echecDeLaDemande(std::move(attente), typeDeLErreur(e), texteDeLErreur(e));
            return;
        }
    }
    majResume();
    if (m.ok)
        attente->completer(*m.travail);
    else
        attente->completerAvecRien();
    servirSiLibre();
}

void IsolatDeFond::surMort(quint64 numero)
{
    if (!incarnation_ || incarnation_->numero != numero)
        return;
    std::unique_ptr<detail::Incarnation> morte = std::move(incarnation_);
    // The exit is the thread's last message: joining costs nothing.
    morte->fil.join();

    std::unique_ptr<Attente> vol;
    if (enVol_ && incarnationDuVol_ == numero && !enVol_->travail) {
        vol = std::move(enVol_);
        travailEnVol_ = nullptr;
    }
    std::vector<std::unique_ptr<Attente>> abandonnees;
    if (!ferme_) {
        ++morts_;
        QString ligne = QStringLiteral("fond: isolat MORT (") + QString::number(morts_)
                        + (morts_ == 1 ? QStringLiteral("re") : QStringLiteral("e"))
                        + QStringLiteral(" fois dans la seance)");
        if (vol)
            ligne += QStringLiteral(" pendant ") + vol->type;
        if (!demandes_.vide())
            ligne += QStringLiteral(", ") + QString::number(demandes_.taille()) + QStringLiteral(" demande(s) en attente");
        torvJournal(ligne, true);
        if (morts_ >= kMortsAvantAbandon) {
            abandonne_ = true;
            torvJournal(QStringLiteral("fond: isolat ABANDONNE apres ") + QString::number(morts_)
                            + QStringLiteral(" morts : les demandes de fond rendent null jusqu a la fin de la seance"),
                        true);
            abandonnees = demandes_.toutPrendre();
        }
    }
    majResume();
    if (vol) {
        if (!morte->aRepondu)
            echecDeLaDemande(std::move(vol), QStringLiteral("ErreurEtat"),
                             QStringLiteral("isolat de fond mort avant sa premiere reponse"));
        else
            vol->completerAvecRien();
    }
    detail::completerAvecRien(abandonnees);
    servirSiLibre();
}

void IsolatDeFond::fermer()
{
    if (ferme_)
        return;
    ferme_ = true;
    std::vector<std::unique_ptr<Attente>> abandonnees = demandes_.toutPrendre();
    if (incarnation_)
        incarnation_->commandes->poser(nullptr);
    majResume();
    detail::completerAvecRien(abandonnees);
}

void IsolatDeFond::majResume()
{
    std::lock_guard garde(verrouResume_);
    if (enVol_) {
        resume_.file = enVol_->file;
        // The request's own stopwatch, as an instant of this thread's clock.
        resume_.debutNs = monotoneNs() - enVol_->chrono.ecouleNs();
    } else {
        resume_.file.reset();
    }
    resume_.enAttente = demandes_.taille();
}

std::optional<QString> IsolatDeFond::enVolPourJournal() const
{
    std::lock_guard garde(verrouResume_);
    if (!resume_.file)
        return std::nullopt;
    QString texte = nom_ + QLatin1Char('(') + *resume_.file + QLatin1Char(' ')
                    + QString::number((monotoneNs() - resume_.debutNs) / 1'000'000) + QStringLiteral("ms");
    if (resume_.enAttente != 0)
        texte += QStringLiteral(", ") + QString::number(resume_.enAttente) + QStringLiteral(" en attente");
    return texte + QLatin1Char(')');
}

} // namespace quelso
