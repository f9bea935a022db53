#pragma once
// The launch work, scripted for tests: each operation takes simulated time
// (or real time, with no simulated clock installed) and answers what the test
// set. With the helpers that make a due source and a few import scripts.
#include "core/erreur.h"
#include "data/chargement/chargeur_du_lancement.h"

#include <functional>

namespace quelso::test {

using namespace std::chrono_literals;

inline SourceDue due(qint64 id, SourceKind kind, std::optional<QDateTime> dernierImport = std::nullopt)
{
    Source s;
    s.id = id;
    s.name = QStringLiteral("source ") + QString::number(id);
    s.kind = kind;
    return {.source = s, .dernierImport = dernierImport};
}

inline IssueReseau ok() { return {.issue = QStringLiteral("ok")}; }

// The launch work, scripted: each operation takes simulated time and answers
// what the test set.
class TravauxScriptes final : public TravauxDuLancement {
public:
    using Import = std::function<QCoro::Task<IssueReseau>(TravauxScriptes &, SourceDue, Suivi)>;

    std::optional<PlanDeChargement> planDonne = PlanDeChargement{};
    ms dureeSynchro{0};
    Import import = [](TravauxScriptes &, SourceDue, Suivi) -> QCoro::Task<IssueReseau> { co_return ok(); };
    std::function<IssueReseau(const SourceDue &)> issueDuGuide = [](const SourceDue &) {
        return IssueReseau{.issue = QStringLiteral("ok"), .compte = 300};
    };
    std::function<bool()> sonde = [] { return true; };
    ms dureeDisque{0};
    bool accueilEchoue = false;

    // Fired by `annulerImport`; a silent import waits on it.
    Declencheur annulation;
    int annulations = 0;
    int laissesFinir = 0;
    int guidesAnnules = 0;
    int sondes = 0;
    QStringList appels;
    QStringList enFond;
    QList<HistoireDuLancement> histoires;

    QCoro::Task<std::optional<PlanDeChargement>> plan(QDateTime) override
    {
        co_await Sommeil{10ms};
        co_return planDonne;
    }
    QCoro::Task<> synchro(ms limite) override
    {
        appels << QStringLiteral("synchro");
        co_await Sommeil{std::min(dureeSynchro, limite)};
    }
    QCoro::Task<IssueReseau> importer(SourceDue source, Suivi suivi) override
    {
        appels << QStringLiteral("importer ") + QString::number(source.source.id);
        auto travail = import(*this, source, suivi);
        co_return co_await travail;
    }
    QCoro::Task<IssueReseau> guide(SourceDue source, Suivi suivi) override
    {
        appels << QStringLiteral("guide ") + QString::number(source.source.id);
        suivi({.etape = EtapeDeChargement::guide, .phase = QStringLiteral("telechargement"), .octets = 500, .total = 1000});
        co_await Sommeil{200ms};
        suivi({.etape = EtapeDeChargement::guide, .phase = QStringLiteral("ecriture")});
        co_return issueDuGuide(source);
    }
    void annulerImport() override
    {
        ++annulations;
        annulation.declencher();
    }
    void laisserFinirImport() override { ++laissesFinir; }
    void annulerGuide() override { ++guidesAnnules; }
    QCoro::Task<bool> reseauPresent() override
    {
        ++sondes;
        co_await Sommeil{50ms};
        co_return sonde();
    }
    QCoro::Task<> prechaufferDisque() override
    {
        appels << QStringLiteral("disque");
        co_await Sommeil{dureeDisque};
    }
    QCoro::Task<> preparerAccueil(std::optional<Profile>) override
    {
        appels << QStringLiteral("accueil");
        co_await Sommeil{100ms};
        if (accueilEchoue)
            throw Erreur(QStringLiteral("instantane introuvable"));
    }
    QCoro::Task<qint64> fichesVisibles(ms) override
    {
        appels << QStringLiteral("fiches");
        co_return 12;
    }
    QCoro::Task<qint64> affichesVisibles(ms) override
    {
        appels << QStringLiteral("affiches");
        co_return 9;
    }
    QCoro::Task<> gpu(ms) override
    {
        appels << QStringLiteral("gpu");
        co_return;
    }
    QStringList encoreEnFond() override { return enFond; }
    void ecrireHistoire(const HistoireDuLancement &histoire) override { histoires.append(histoire); }
};

// An Xtream import that receives its channels, starts the films and then
// hears nothing more until it is cancelled.
inline QCoro::Task<IssueReseau> muetSurLesFilms(TravauxScriptes &t, SourceDue, TravauxDuLancement::Suivi suivi)
{
    suivi({.etape = EtapeDeChargement::connexion});
    co_await Sommeil{300ms};
    suivi({.etape = EtapeDeChargement::chaines, .octets = 40'000, .compte = 800});
    co_await Sommeil{700ms};
    suivi({.etape = EtapeDeChargement::films, .octets = 1000});
    Declencheur annulation = t.annulation;
    co_await annulation;
    co_return IssueReseau{.issue = QStringLiteral("annule")};
}

// A failed host lookup after a short while.
inline QCoro::Task<IssueReseau> adresseMorte(TravauxScriptes &, SourceDue, TravauxDuLancement::Suivi suivi)
{
    suivi({.etape = EtapeDeChargement::connexion});
    co_await Sommeil{400ms};
    co_return IssueReseau{.issue = QStringLiteral("erreur"),
                          .detail = QStringLiteral("SocketException: Failed host lookup: 'panel.example'")};
}

} // namespace quelso::test
