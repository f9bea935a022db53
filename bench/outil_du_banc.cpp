// What the program-level benchmark (scripts/bench.sh --programme) needs
// beside the program itself:
//   outil_du_banc source-xtream <data folder> <server> <user> <password>
//   outil_du_banc source-m3u <data folder> <playlist address>
//   outil_du_banc profil <data folder> <name>
//   outil_du_banc liste-m3u <file> <channels> <films> <episodes>
// A source and a profile are written by the repository into the catalogue of
// <data folder> (the program's own folder, "$XDG_DATA_HOME/Quelso"), the
// credentials sealed under the key of the session's secret store, as the
// welcome pages write them; run it inside the session the program will run
// in. The playlist is the in-process benchmarks' own.
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "data/repo/repo.h"
#include "platform/coffre_secret.h"
#include "support/liste_de_banc.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

using namespace quelso;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: outil_du_banc source-xtream <dossier> <serveur> <utilisateur> <mot de passe>\n"
                         "       outil_du_banc source-m3u <dossier> <adresse>\n"
                         "       outil_du_banc profil <dossier> <nom>\n"
                         "       outil_du_banc liste-m3u <fichier> <chaines> <films> <episodes>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quelso"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quelso"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString &ordre = args.at(0);

    if (ordre == u"liste-m3u") {
        if (args.size() != 5)
            return usage();
        QFile f(args.at(1));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        const std::string liste = test::listeDeBanc(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt());
        return f.write(liste.data(), qint64(liste.size())) == qint64(liste.size()) ? 0 : 1;
    }

    if (args.size() < 3)
        return usage();
    const QString dossier = args.at(1);
    // Sealing waits for the key the program itself would fetch from the
    // secret store; a store that does not answer leaves nothing written.
    const ScellementEnFond scellement(dossier);
    if (!scellement.attendre(ScellementEnFond::kAttenteDesIdentifiants)
        || scellement.etat() != ScellementEnFond::Etat::pret) {
        std::fprintf(stderr, "outil_du_banc: cle de scellement indisponible\n");
        return 1;
    }
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier);
    Repo repo(*db);
    if (ordre == u"source-xtream") {
        if (args.size() != 5)
            return usage();
        ChampsDeSource champs{QStringLiteral("Banc"), SourceKind::xtream, args.at(2), args.at(3), args.at(4),
                              std::nullopt, std::nullopt};
        std::printf("%lld\n", static_cast<long long>(repo.addSource(champs)));
        return 0;
    }
    if (ordre == u"source-m3u") {
        if (args.size() != 3)
            return usage();
        ChampsDeSource champs{QStringLiteral("Banc"), SourceKind::m3u, std::nullopt, std::nullopt, std::nullopt,
                              args.at(2), std::nullopt};
        std::printf("%lld\n", static_cast<long long>(repo.addSource(champs)));
        return 0;
    }
    if (ordre == u"profil") {
        std::printf("%lld\n", static_cast<long long>(repo.addProfile(args.at(2), {})));
        return 0;
    }
    return usage();
}
