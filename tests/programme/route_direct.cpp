// Live TV as it is used, desktop layout, Xtream panel: channels started from
// the live list, the guide's programme on the air and Home's television rail,
// several times in a row each (QUELSO_DIRECT_FOIS, 5 by default; the
// benchmark asks 20), on the panel's sliding-window HLS channels and then,
// the format chosen in the settings, on its endless MPEG-TS ones; the arrows
// and typed numbers zapping on both. Every start must show its picture before
// the program would call the stream failing. The last step prints the
// program's own figures per way of starting.
#include "programme/departs_du_direct.h"
#include "programme/parcours.h"

#include <QFile>

#include <iostream>

using namespace quelso::test;

namespace {

class Direct : public Parcours {};

int fois(int parDefaut)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUELSO_DIRECT_FOIS", &ok);
    return ok && n > 0 ? n : parDefaut;
}

const int kFois = fois(5);
const int kZaps = fois(5);

} // namespace

TEST_F(Direct, LOnboardingImporteLePanelEtOuvreLAccueil)
{
    passerLOnboarding(remplirLaSourceXtream);
    if (HasFatalFailure())
        return;
    entrerDansLAccueil();
}

TEST_F(Direct, LesChainesHlsDemarrentDeLaListeDuGuideEtDeLAccueil)
{
    for (const Depuis depuis : {Depuis::liste, Depuis::guide, Depuis::accueil}) {
        demarrerDesChaines(depuis, kFois, QStringLiteral("m3u8"));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(Direct, LesFlechesEtLesNumerosZappentEnHls)
{
    zapper(Zap::fleches, kZaps);
    if (HasFatalFailure())
        return;
    zapper(Zap::numero, kZaps);
}

// The format chosen holds for every start after it, whichever way it is asked.
TEST_F(Direct, LeFormatMpegTsValePourChaqueDepart)
{
    choisirLeFormatDuDirect(QStringLiteral("ts"));
    if (HasFatalFailure())
        return;
    for (const Depuis depuis : {Depuis::liste, Depuis::guide, Depuis::accueil}) {
        demarrerDesChaines(depuis, kFois, QStringLiteral("ts"));
        if (HasFatalFailure())
            return;
    }
    zapper(Zap::fleches, kZaps);
    if (HasFatalFailure())
        return;
    zapper(Zap::numero, kZaps);
}

// The program's own figures; scripts/bench.sh --direct names a file in
// QUELSO_BANC_DIRECT for them.
TEST_F(Direct, LesFiguresDuProgrammeParFaconDeDemarrer)
{
    const QStringList tableau = tableauDesDeparts();
    EXPECT_FALSE(tableau.isEmpty()) << "the program wrote no \"direct: image en\" line" << finDuJournal();
    for (const QString &ligne : tableau)
        std::cout << "[ figures  ] " << ligne.toStdString() << std::endl;
    if (const QString fichier = qEnvironmentVariable("QUELSO_BANC_DIRECT"); !fichier.isEmpty()) {
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fichier.toStdString();
        f.write(tableau.join(u'\n').toUtf8() + '\n');
    }
}
