/*
 * Forwards statements to the wrapped connection, reporting each to `signaler` first, so one that
 * then fails is still counted and shown to the hook.
 */
#include "support/connexion_epiee.h"

namespace quelso::test {

void ConnexionEpiee::signaler(const QString &sql, const Parametres &parametres)
{
    ++instructions;
    if (avant)
        avant(sql, parametres);
}

void ConnexionEpiee::executer(const QString &sql)
{
    signaler(sql, {});
    dedans_.executer(sql);
}

void ConnexionEpiee::executer(const QString &sql, const Parametres &parametres)
{
    signaler(sql, parametres);
    dedans_.executer(sql, parametres);
}

std::vector<LigneSql> ConnexionEpiee::lire(const QString &sql, const Parametres &parametres)
{
    signaler(sql, parametres);
    return dedans_.lire(sql, parametres);
}

Instruction ConnexionEpiee::preparer(const QString &sql)
{
    // Counted once, at preparation: later runs of the returned statement do not come back through
    // `signaler`.
    signaler(sql, {});
    return dedans_.preparer(sql);
}

} // namespace quelso::test
