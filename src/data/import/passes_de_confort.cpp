#include "data/import/passes_de_confort.h"

#include "core/journal.h"
#include "core/registre_de_crochets.h"

namespace quelso {

namespace {

struct Crochet {
    PassesDeConfort passes;
};

Crochet provisoire() { return Crochet{&passesDeConfortProvisoires}; }

using Registre = RegistreDeCrochets<Crochet, &Crochet::passes>;

Registre &registre()
{
    static Registre r(&provisoire);
    return r;
}

} // namespace

void passesDeConfortProvisoires(TorvDb &, Etape &, qint64 sourceId, TrousDeLImport &)
{
    torvJournal(QStringLiteral("import: passes de confort absentes de cette version (source ")
                + QString::number(sourceId) + QStringLiteral(") - tables derivees a refaire"));
}

void poserPassesDeConfort(PassesDeConfort passes) { registre().poser(Crochet{std::move(passes)}); }

void retablirPassesDeConfort() { registre().retablir(); }

PassesDeConfort passesDeConfort() { return registre().copie().passes; }

} // namespace quelso
