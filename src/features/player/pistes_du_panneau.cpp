#include "features/player/pistes_du_panneau.h"

#include "core/regex_ecma.h"
#include "data/naming.h"
#include "l10n/gen/app_localizations.h"
#include "player/pistes.h"

namespace quelso {
namespace {

bool francais(const QString &langue) { return langue == QLatin1String("fr"); }

std::optional<QString> texteOuRien(const QString &t)
{
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

QString nomDePisteEnClair(const QString &langue, const std::optional<QString> &titre,
                          const std::optional<QString> &codeDeLangue, const QString &repli)
{
    const std::optional<QString> nom = nomDeLangue(langue, codeDeLangue);
    if (!nom)
        return nomDePiste(titre, codeDeLangue, repli);
    const QString t = titre.value_or(QString()).trimmed();
    if (t.isEmpty())
        return *nom;

    QStringList mots{foldForSearch(*nom)};
    mots += motsDeTitre(codeDeLangue);
    for (const QString &mot : mots) {
        const auto fin = finDuDebutReplie(t, mot);
        if (!fin)
            continue;
        static const RegexEcma bords(u"^[\\s\\-–—:·,(\\[]+|[\\s)\\]]+$");
        const QString reste = bords.remplacerTout(QStringView(t).sliced(*fin), u"").trimmed();
        return reste.isEmpty() ? *nom : *nom + QStringLiteral(" (") + reste + QLatin1Char(')');
    }
    return *nom + QStringLiteral(" (") + t + QLatin1Char(')');
}

std::vector<ColonnePanneau> colonnesDesPistes(const std::optional<QString> &idAudioDuMoteur,
                                              const QString &idAudioCourant, const QString &idSousTitreCourant,
                                              const std::optional<QString> &idSousTitreRefuse, const QString &langue,
                                              const std::function<void(const PisteMoteur &)> &actionAudio,
                                              const std::function<void(const PisteMoteur &)> &actionSousTitre,
                                              const QList<PisteMoteur> &pistesAudio,
                                              const QList<PisteMoteur> &pistesSousTitres,
                                              const std::vector<LignePanneau> &lignesEnPlus)
{
    const bool fr = francais(langue);
    const QString repli = textes(fr).playerSingleTrack();
    const QList<PisteMoteur> audios = pistesAudioChoisissables(pistesAudio);
    const QList<PisteMoteur> sousTitres = sousTitresChoisissables(pistesSousTitres);
    const std::optional<QString> audioChoisi = idAudioEffectif(idAudioDuMoteur, audios, idAudioCourant);
    const QString sousTitreChoisi = idSousTitreEffectif(idSousTitreCourant, idSousTitreRefuse);

    ColonnePanneau audio{QStringLiteral("Audio").toUpper(), {}};
    for (const PisteMoteur &p : audios) {
        LignePanneau l;
        l.libelle = nomDePisteEnClair(langue, texteOuRien(p.titre), texteOuRien(p.langue), repli);
        l.choisie = audioChoisi == p.id;
        l.action = [actionAudio, p] {
            if (actionAudio)
                actionAudio(p);
        };
        audio.lignes.push_back(std::move(l));
    }

    ColonnePanneau sous{textes(fr).detailSubtitles().toUpper(), {}};
    for (const PisteMoteur &p : sousTitres) {
        LignePanneau l;
        l.libelle = p.id == QLatin1String("no")
            ? textes(fr).playerOff2()
            : nomDePisteEnClair(langue, texteOuRien(p.titre), texteOuRien(p.langue), repli);
        l.choisie = sousTitreChoisi == p.id;
        if (idSousTitreRefuse && *idSousTitreRefuse == p.id)
            l.detail = textes(fr).playerNotSupported();
        l.action = [actionSousTitre, p] {
            if (actionSousTitre)
                actionSousTitre(p);
        };
        sous.lignes.push_back(std::move(l));
    }
    for (const LignePanneau &l : lignesEnPlus)
        sous.lignes.push_back(l);
    return {std::move(audio), std::move(sous)};
}

} // namespace quelso
