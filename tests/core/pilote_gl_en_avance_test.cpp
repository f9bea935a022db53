// The OpenGL driver mapped ahead on a worker: the system's real Mesa driver
// ends up in the process, and names that are missing are skipped.
#include "platform/pilote_gl_en_avance.h"
#include "support/dossier_temporaire.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>

using namespace quelso;

namespace {

bool dejaCharge(const QString &nom)
{
    // `RTLD_NOLOAD` gives a handle only if the library is already in the process, so asking does
    // not load it. A successful call still takes a reference, which is given back below.
    void *poignee = ::dlopen(QFile::encodeName(nom).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!poignee)
        return false;
    ::dlclose(poignee);
    return true;
}

// Looks for the name anywhere in the text of the process's memory map, so a bare file name matches
// whatever its folder. A map that cannot be opened counts as not found.
bool dansLesProjections(const QString &fichier)
{
    QFile projections(QStringLiteral("/proc/self/maps"));
    return projections.open(QIODevice::ReadOnly) && projections.readAll().contains(QFile::encodeName(fichier));
}

// Sets an environment variable for one scope, or removes it (absent value).
class Variable
{
public:
    // The old value is saved before the body changes it. `qgetenv` gives an empty result for both
    // an unset and an empty variable, hence the separate test that keeps the two apart on
    // restoring.
    Variable(const char *nom, std::optional<QByteArray> valeur)
        : nom_(nom), avant_(qEnvironmentVariableIsSet(nom) ? std::optional(qgetenv(nom)) : std::nullopt)
    {
        poser(valeur);
    }
    ~Variable() { poser(avant_); }

private:
    void poser(const std::optional<QByteArray> &valeur)
    {
        if (valeur)
            qputenv(nom_, *valeur);
        else
            qunsetenv(nom_);
    }
    // The pointer is kept, not the text, so the name must outlive the object; the tests pass
    // literals.
    const char *nom_;
    std::optional<QByteArray> avant_;
};

class PiloteGlEnAvanceTest : public test::DossierTemporaire {};

} // namespace

TEST_F(PiloteGlEnAvanceTest, LeWorkerLaisseLeVendeurEtLePiloteDuSystemeEnPlace)
{
    Variable chemins("LIBGL_DRIVERS_PATH", std::nullopt);
    // The driver must not be mapped yet, or finding it afterwards would prove nothing.
    ASSERT_FALSE(dansLesProjections(QStringLiteral("swrast_dri.so"))) << "this test program links no OpenGL";

    // `result()` blocks until the worker has finished.
    const QStringList charges = PiloteGlEnAvance::lancer().result();

    // Stops the test before the two entries are indexed.
    ASSERT_EQ(charges.size(), 2) << charges.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(charges[0], QStringLiteral("libGLX_mesa.so.0"));
    EXPECT_TRUE(charges[1].endsWith(QStringLiteral("/dri/swrast_dri.so"))) << charges[1].toStdString();
    // Mapped and kept: the driver's own later open only counts a reference.
    EXPECT_TRUE(dejaCharge(charges[0]));
    EXPECT_TRUE(dejaCharge(charges[1]));
    EXPECT_TRUE(dansLesProjections(QStringLiteral("swrast_dri.so")));
}

TEST_F(PiloteGlEnAvanceTest, UnNomAbsentEstPasseSansEchec)
{
    struct Cas {
        const char *quoi;
        PiloteGlEnAvance::Noms noms;
        bool dossierVide; // LIBGL_DRIVERS_PATH names an empty folder
        QStringList attendu;
    };
    const QString vendeur = QStringLiteral("libGLX_mesa.so.0");
    // The vendor library comes first: if it is missing the driver is not loaded either, and if
    // only the driver is missing the vendor library is still reported.
    const std::vector<Cas> cas = {
        {"no vendor library, so no folder to look in",
         {QStringLiteral("libquelso-absente.so.0"), QStringLiteral("swrast_dri.so")}, false, {}},
        {"a driver name the folder does not hold", {vendeur, QStringLiteral("quelso_absent_dri.so")}, false, {vendeur}},
        {"LIBGL_DRIVERS_PATH names a folder without the driver", {vendeur, QStringLiteral("swrast_dri.so")}, true,
         {vendeur}},
        {"nothing asked", {QString(), QString()}, false, {}},
    };
    for (const Cas &c : cas) {
        // Lives for one turn of the loop, so the variable is restored before the next case.
        Variable chemins("LIBGL_DRIVERS_PATH",
                         c.dossierVide ? std::optional(QFile::encodeName(chemin())) : std::nullopt);
        EXPECT_EQ(PiloteGlEnAvance::charger(c.noms), c.attendu) << c.quoi;
    }
}
