#pragma once
// A catalogue file read back whole for comparison: every table as sorted
// lines of quoted values, the values that depend on when the test ran
// replaced by placeholders.
#include "core/sql.h"

#include <QString>
#include <QStringList>

#include <map>

namespace quelso::test {

// Each table as sorted lines of quoted values. Whole numbers that fall
// between `recentDe` and `recentA` (seconds since the epoch) are times of the
// run, such as the date an entry without one was first seen: they read
// "<recent>".
std::map<QString, QStringList> tablesTriees(Connexion &c, qint64 recentDe, qint64 recentA);

} // namespace quelso::test
