/*
 * Sends the hero-facts read through a replaceable hook. Installing, resetting and reading share
 * one registry, which starts from a reader that answers an empty map.
 */
#include "data/metadata/fiches_heros.h"

#include "core/registre_de_crochets.h"

namespace quelso {

namespace {

CrochetsDesFichesHeros provisoires()
{
    return CrochetsDesFichesHeros{
        .fichesHeros = [](Repo &, const QStringList &, const QString &) { return QMap<QString, FaitsDeHeros>(); }};
}

RegistreDeCrochets<CrochetsDesFichesHeros, &CrochetsDesFichesHeros::fichesHeros> &registre()
{
    // Built on first use, so a hook can be installed during static initialisation whatever the
    // order of the files.
    static RegistreDeCrochets<CrochetsDesFichesHeros, &CrochetsDesFichesHeros::fichesHeros> r(&provisoires);
    return r;
}

} // namespace

void poserCrochetsDesFichesHeros(const CrochetsDesFichesHeros &crochets) { registre().poser(crochets); }
void retablirCrochetsDesFichesHeros() { registre().retablir(); }

QMap<QString, FaitsDeHeros> fichesHeros(Repo &repo, const QStringList &groupKeys, const QString &itemType)
{
    return registre().copie().fichesHeros(repo, groupKeys, itemType);
}

} // namespace quelso
