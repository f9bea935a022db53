#pragma once
// Waiting on the test thread's event loop for what workers post to it.
#include <functional>

namespace quelso::test {

// Runs this thread's event loop until `condition` holds or `ms` pass; whether
// it holds.
bool attendre(const std::function<bool()> &condition, int ms);

} // namespace quelso::test
