#pragma once
// Short facts the record pages, cards and player show, written in the user's
// language: pure functions of their arguments.
#include <QString>

#include <optional>

namespace quelso {

// A rating with exactly one decimal, the decimal point a comma in French
// ("7,8", "8,0"; "7.8" for any other language); nothing when the rating is
// missing or not above 0. Callers that know no language pass "fr".
std::optional<QString> noteDansLaLangue(std::optional<double> note, const QString &langue);

} // namespace quelso
