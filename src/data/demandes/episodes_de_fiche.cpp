/*
 * Decides where a series' episode list comes from and reports when it had to settle for the stored
 * one. A fresh list is answered from the base; otherwise the source is checked, the panel is
 * called on its own worker, and the reply is handed to an executor that writes it and returns the
 * resulting list. Each step that cannot go on ends in the same fallback, with its own reason. The
 * stored list is read at most once per call and kept in base.
 */
#include "data/demandes/episodes_de_fiche.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "data/demandes/demandes_fiches.h"
#include "data/identifiants_scelles.h"
#include "data/import/appel_du_panel.h"
#include "data/import/xtream_client.h"

#include <QCoroFuture>

namespace quelso {

namespace {

constexpr qint64 kFraicheurS = 86'400;
// 14 days of 86,400 seconds.
constexpr qint64 kNouveauteS = 1'209'600;

// Brings the reply and the client's verdict on it back together, since the client exists only
// inside the panel call.
struct ReponseDuPanel {
    QJsonObject info;
    bool incomprise = false;
};

QString nomDeLEchec(const std::exception &e)
{
    // The application's own errors carry a name; for other exceptions the type stands in for it.
    if (const auto *erreur = dynamic_cast<const Erreur *>(&e))
        return erreur->nom();
    return typeDeLErreur(e);
}

} // namespace

bool listeDEpisodesFraiche(const SeriesItem &serie)
{
    // A series whose episodes were never loaded is not fresh. The limit is strict: an age of
    // 86,399 s is fresh, 86,400 s is not.
    return serie.episodesLoadedAt && maintenantLocal().toSecsSinceEpoch() - *serie.episodesLoadedAt < kFraicheurS;
}

bool estNouveau(std::optional<qint64> instant)
{
    // Zero and negative times are treated as unknown, not as very old dates.
    if (!instant || *instant <= 0)
        return false;
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    // The limit is included: exactly 1,209,600 s ago is still new.
    return *instant <= maintenant && maintenant - *instant <= kNouveauteS;
}

QCoro::Task<EpisodesRecus> chargerEpisodesDeFiche(ExecuteurDeFond &executeur, FournisseurDeContexte contexte,
                                                  SeriesItem serie, std::optional<Source> source,
                                                  OptionsEpisodesDeFiche options)
{
    // The stored list, read only when an answer needs it.
    std::optional<std::vector<Episode>> base = std::move(options.enBase);
    // Works on the enclosing coroutine's variables by reference, so its task must be awaited
    // before that coroutine ends, as each use below does.
    const auto listeDeBase = [&]() -> QCoro::Task<std::vector<Episode>> {
        if (!base) {
            QFuture<std::optional<std::vector<Episode>>> lu =
                executeur.demander(DemandeEpisodesEnBase{.seriePk = serie.id}, contexte());
            std::optional<std::vector<Episode>> episodes = co_await lu;
            // No answer from the worker becomes an empty list, which is kept too, so the read is
            // not tried again.
            base = std::move(episodes).value_or(std::vector<Episode>{});
        }
        co_return *base;
    };
    const auto repli = [&](QString raison) -> QCoro::Task<EpisodesRecus> {
        // Tasks are held in named variables before being awaited throughout this function;
        // PorteDesLectures::passer gives the reason.
        QCoro::Task<std::vector<Episode>> lecture = listeDeBase();
        std::vector<Episode> episodes = co_await lecture;
        // The true flag and the reason mark a fallback; the fresh list below is answered with
        // false and no reason.
        co_return EpisodesRecus{std::move(episodes), true, raison};
    };

    if (listeDEpisodesFraiche(serie)) {
        QCoro::Task<std::vector<Episode>> lecture = listeDeBase();
        std::vector<Episode> episodes = co_await lecture;
        co_return EpisodesRecus{std::move(episodes), false, std::nullopt};
    }
    // A panel source always carries its server and credentials; one that
    // lacks them cannot be asked.
    if (!source || source->kind != SourceKind::xtream || !source->server || !source->username || !source->password) {
        QCoro::Task<EpisodesRecus> r = repli(QStringLiteral("source absente ou non Xtream"));
        co_return co_await r;
    }
    // Still sealed (its keyring locked): the panel would refuse them.
    if (identifiantsScelles(*source)) {
        QCoro::Task<EpisodesRecus> r = repli(QStringLiteral("identifiants encore scelles"));
        co_return co_await r;
    }

    std::optional<ReponseDuPanel> panel;
    QString echec;
    try {
        QFuture<ReponseDuPanel> appel =
            appelerLePanel([server = *source->server, user = *source->username, pass = *source->password,
                            agent = source->userAgent, delai = options.delaiDuPanel, id = serie.seriesId] {
                XtreamClient client(server, user, pass, OptionsXtream{.userAgent = agent, .delaiReception = delai});
                ReponseDuPanel r;
                r.info = client.seriesInfo(id);
                r.incomprise = client.incomprises() > 0;
                return r;
            });
        panel = co_await appel;
    } catch (const std::exception &e) {
        // C++ forbids co_await inside a catch handler, so the failure is only noted here and the
        // fallback is awaited after the block.
        echec = nomDeLEchec(e);
    }
    if (!panel) {
        torvJournal(QStringLiteral("loadEpisodes: panel muet pour \"") + serie.cleanName + QStringLiteral("\" (series_id ")
                    + serie.seriesId + QStringLiteral(") - ") + echec);
        QCoro::Task<EpisodesRecus> r = repli(QStringLiteral("panel injoignable (") + echec + u')');
        co_return co_await r;
    }

    DemandeEcrireEpisodes demande{
        .serie = serie, .recu = panel->info, .reponseIncomprise = panel->incomprise, .attenteMs = kAttenteDuGesteMs};
    // Passed without a move, because the same request may be sent a second time below.
    QFuture<std::optional<EpisodesRecus>> ecrit = executeur.demander(demande, contexte());
    std::optional<EpisodesRecus> reponse = co_await ecrit;
    // The reason is recognised by its exact text: it must stay identical to the one the episode
    // write answers when the lock is held.
    if (reponse && reponse->raison == QStringLiteral("base tenue par un autre ecrivain") && options.ecrivainPatient) {
        // Removes the 300 ms limit for the patient executor. If that one gives no answer, the
        // first reply is returned instead.
        demande.attenteMs.reset();
        QFuture<std::optional<EpisodesRecus>> patient = options.ecrivainPatient->demander(demande, contexte());
        if (std::optional<EpisodesRecus> fini = co_await patient)
            co_return std::move(*fini);
    }
    if (reponse)
        co_return std::move(*reponse);
    // Reached only when the first executor gave no answer at all; the panel's reply is then given
    // up for the stored list.
    QCoro::Task<EpisodesRecus> r = repli(QStringLiteral("isolat de geste sans reponse"));
    co_return co_await r;
}

} // namespace quelso
