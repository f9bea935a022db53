#pragma once
// What the fuzz targets share: reading settings off the front of an input,
// and stopping loudly when two readers disagree.
#include "support/forme_json.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quelso::fuzz {

using test::forme;

// The input, read from its front: a few bytes of settings, then the body.
class Entree {
public:
    Entree(const std::uint8_t *data, std::size_t size) : p_(reinterpret_cast<const char *>(data)), n_(size) {}

    std::uint8_t octet()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return static_cast<std::uint8_t>(*p_++);
    }
    QByteArrayView reste() const { return {p_, qsizetype(n_)}; }

private:
    const char *p_;
    std::size_t n_;
};

// A disagreement is a finding: the input is kept by the fuzzer.
[[noreturn]] inline void desaccord(const char *quoi, const QString &a, const QString &b)
{
    std::fprintf(stderr, "DESACCORD %s\n  %s\n  %s\n", quoi, qPrintable(a.left(2000)), qPrintable(b.left(2000)));
    std::abort();
}

} // namespace quelso::fuzz
