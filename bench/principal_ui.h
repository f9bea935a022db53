#pragma once
// The main of the interface benchmarks: a GUI application with the program's
// fonts, numbers printed with a point, then Google Benchmark.
#include "design/polices.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <clocale>

namespace quelso::banc {

inline int principalUi(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    enregistrerPolices();
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quelso::banc
