#pragma once
// Whether a metadata client found the account service unreachable during this
// run: the first request that cannot connect (no address, refused, no
// connection in time) marks it; from then on the client sends nothing and
// every fetch fails at once, and the enrichment worker lets its queue go. The
// next launch tries again.
namespace quelso {

class TmdbClient;

bool serviceInjoignable(const TmdbClient &client);

} // namespace quelso
